#pragma once
// Between the user database's records and operations (CmpUserDB.cpp) and
// its files (CmpUserDBFile.cpp).

#include "CmpUserDB.h"

// Records. Every list is singly linked with new elements at its head, so
// iteration yields the newest first.

struct UserDBUser {
  UserDBUser* pNext;
  char* pszName;
  RTS_UI32 ulPasswordType;  // 0 no digest set, 2 digest stored
  char szPasswordMD5[USERDB_MD5_SIZE];
  RTS_UI32 ulProperty;
};

// One member entry of a group: a user or a member group.
struct UserDBEntry {
  UserDBEntry* pNext;
  void* pItem;
};

struct UserDBGroup {
  UserDBGroup* pNext;
  char* pszName;
  UserDBEntry* pUsers;
  UserDBEntry* pMembers;
  RTS_UI32 ulProperty;
};

struct UserDBRights {
  UserDBRights* pNext;
  UserDBGroup* pGroup;
  RTS_UI32 ulRights;
  RTS_UI32 ulDeniedRights;
};

struct UserDBObject {
  UserDBObject* pNext;
  char* pszName;
  UserDBObject* pFather;
  UserDBRights* pRights;
  RTS_UI32 ulID;
  RTS_UI32 bMarked;  // set while a subtree is being removed
};

// Whether the pools exist to hold records.
bool UserDBIsReady(void);

// Holds the database lock for one operation; the lock is recursive, so an
// operation may call others.
class UserDBLock {
 public:
  UserDBLock();
  ~UserDBLock();
  UserDBLock(const UserDBLock&) = delete;
  UserDBLock& operator=(const UserDBLock&) = delete;

 private:
  bool m_bLocked;
};

// The newest record of each list; the database lock held.
UserDBUser* UserDBUsers(void);
UserDBGroup* UserDBGroups(void);
UserDBObject* UserDBObjects(void);
// The component manager's CreateInstance, kept by the entry.
PF_CREATEINSTANCE UserDBCMCreateInstance(void);
