#include "CmpUserDBPriv.h"

#include <cstdio>
#include <cstring>

#include "CmpCryptMD5.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysMem.h"

CMP_CM_STATICS

#define CMPUSERDB_IMPORTS(I) I(CmpCryptMD5) I(CmpSettings) I(CmpMemPool) I(SysMem)
CMP_IMPORT_POINTERS(CMPUSERDB_IMPORTS)

#define USERDB_CMP_NAME "CmpUserDB"

#define PASSWORD_TYPE_NONE 0
#define PASSWORD_TYPE_MD5 2

// Initial room of the record pools; each grows one block at a time.
#define POOL_USERS 8
#define POOL_GROUPS 4
#define POOL_ENTRIES 12
#define POOL_OBJECTS 6
#define POOL_RIGHTS 10

#define POOL_BYTES(n, rec) (20 + (n) * (((sizeof(rec) + 3) & ~size_t(3)) + 8) + 8)

static RTS_UI8 s_abyUserPool[POOL_BYTES(POOL_USERS, UserDBUser)];
static RTS_UI8 s_abyGroupPool[POOL_BYTES(POOL_GROUPS, UserDBGroup)];
static RTS_UI8 s_abyEntryPool[POOL_BYTES(POOL_ENTRIES, UserDBEntry)];
static RTS_UI8 s_abyObjectPool[POOL_BYTES(POOL_OBJECTS, UserDBObject)];
static RTS_UI8 s_abyRightsPool[POOL_BYTES(POOL_RIGHTS, UserDBRights)];
static RTS_UI8 s_abyLockPool[20 + 8];

static RTS_HANDLE s_hUserPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hGroupPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEntryPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hObjectPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hRightsPool = RTS_INVALID_HANDLE;
// An empty pool used only for its lock: one recursive lock over the whole
// database, held for each operation as a whole, so that a rights check
// never walks an object or group that another task is freeing.
static RTS_HANDLE s_hLockPool = RTS_INVALID_HANDLE;

static UserDBUser* s_pUsers = nullptr;
static UserDBGroup* s_pGroups = nullptr;
static UserDBObject* s_pObjects = nullptr;
static RTS_UI32 s_ulNextObjectID = 0;

// Longest names the files can hold: every element must stay within the
// 254 characters that the entry reader accepts, or loading would stop
// there and lose the rest of the file.
//   <user name="N" password="32 digits" property=0x00000000/>  79 + N
//   <group name="N" rights=0x00000000 deniedrights=0x00000000/>  58 + N
//   <object name="P"/>  17 + P
#define MAX_ENTRY_CHARS 254
#define MAX_USER_NAME (MAX_ENTRY_CHARS - 79)
#define MAX_GROUP_NAME (MAX_ENTRY_CHARS - 58)
#define MAX_OBJECT_PATH (MAX_ENTRY_CHARS - 17)
#define MAX_PATH_SEGMENTS 128

// ---------------------------------------------------------------------
// Helpers: pools, names, lock.

bool UserDBIsReady(void) { return s_hUserPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr; }

UserDBLock::UserDBLock() : m_bLocked(false) {
  if (pICmpMemPool != nullptr && s_hLockPool != RTS_INVALID_HANDLE)
    m_bLocked = pICmpMemPool->IMemPoolLock(s_hLockPool) == ERR_OK;
}
UserDBLock::~UserDBLock() {
  if (m_bLocked) pICmpMemPool->IMemPoolUnlock(s_hLockPool);
}

UserDBUser* UserDBUsers(void) { return s_pUsers; }
UserDBGroup* UserDBGroups(void) { return s_pGroups; }
UserDBObject* UserDBObjects(void) { return s_pObjects; }
PF_CREATEINSTANCE UserDBCMCreateInstance(void) { return s_pfCMCreateInstance; }

template <class T>
static T* BlockGet(RTS_HANDLE hPool) {
  if (pICmpMemPool == nullptr || hPool == RTS_INVALID_HANDLE) return nullptr;
  return static_cast<T*>(pICmpMemPool->IMemPoolGetBlock2(hPool, 1, USERDB_CMP_NAME, nullptr));
}

static void BlockPut(void* pBlock) {
  if (pBlock != nullptr && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolPutBlock(pBlock);
}

static char* NameCopy(const char* pszName) {
  if (pISysMem == nullptr) return nullptr;
  size_t len = strlen(pszName) + 1;
  char* p = static_cast<char*>(pISysMem->ISysMemAllocData(USERDB_CMP_NAME, len, nullptr));
  if (p != nullptr) memcpy(p, pszName, len);
  return p;
}

static void NameFree(char* pszName) {
  if (pszName != nullptr && pISysMem != nullptr) pISysMem->ISysMemFreeData(USERDB_CMP_NAME, pszName);
}

static RTS_HANDLE Fail(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

static RTS_HANDLE Give(RTS_RESULT* pResult, void* p, RTS_RESULT r = ERR_OK) {
  if (pResult != nullptr) *pResult = r;
  return static_cast<RTS_HANDLE>(p);
}

// Characters that the file format cannot carry inside a quoted value: a
// quote ends the value, a comma ends the entry, '#' and ';' start a
// comment, line ends end the line and 0xFF ends the data.
static bool IsStorableText(const char* psz, size_t maxLen) {
  size_t n = 0;
  for (const char* p = psz; *p != '\0'; ++p, ++n) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == ',' || c == '#' || c == ';' || c == '\r' || c == '\n' || c == 0xFF)
      return false;
  }
  return n > 0 && n <= maxLen;
}

// Copies a name as the GetName operations do: the length out includes the
// terminator; a cut copy is still terminated and gives 15.
static RTS_RESULT CopyName(const char* pszName, char* pszBuffer, RTS_I32* piMaxLen) {
  RTS_I32 need = static_cast<RTS_I32>(strlen(pszName)) + 1;
  if (pszBuffer == nullptr) {
    *piMaxLen = need;
    return ERR_OK;
  }
  RTS_I32 size = *piMaxLen;
  *piMaxLen = need;
  if (size <= 0) return ERR_BUFFERSIZE;
  if (need <= size) {
    memcpy(pszBuffer, pszName, static_cast<size_t>(need));
    return ERR_OK;
  }
  memcpy(pszBuffer, pszName, static_cast<size_t>(size - 1));
  pszBuffer[size - 1] = '\0';
  return ERR_BUFFERSIZE;
}

static RTS_RESULT BadNameHandle(char* pszBuffer, RTS_I32* piMaxLen) {
  if (pszBuffer != nullptr && piMaxLen != nullptr && *piMaxLen > 0)
    memset(pszBuffer, 0, static_cast<size_t>(*piMaxLen));
  return ERR_PARAMETER;
}

// ---------------------------------------------------------------------
// Look-ups. A handle is used only once it is found in its list.

// The first node of the list that matches.
template <class T, class Match>
static T* FindIn(T* pList, Match match) {
  for (T* p = pList; p != nullptr; p = p->pNext)
    if (match(p)) return p;
  return nullptr;
}

template <class T>
static T* FindHandle(T* pList, RTS_HANDLE h) {
  return FindIn(pList, [h](T* p) { return static_cast<RTS_HANDLE>(p) == h; });
}

template <class T>
static T* FindName(T* pList, const char* pszName) {
  return FindIn(pList, [pszName](const T* p) { return strcmp(p->pszName, pszName) == 0; });
}

static UserDBUser* FindUser(RTS_HANDLE h) { return FindHandle(s_pUsers, h); }
static UserDBUser* FindUserByName(const char* pszName) { return FindName(s_pUsers, pszName); }
static UserDBGroup* FindGroup(RTS_HANDLE h) { return FindHandle(s_pGroups, h); }
static UserDBGroup* FindGroupByName(const char* pszName) { return FindName(s_pGroups, pszName); }
static UserDBObject* FindObject(RTS_HANDLE h) { return FindHandle(s_pObjects, h); }

static UserDBEntry* FindEntry(UserDBEntry* pList, const void* pItem) {
  return FindIn(pList, [pItem](const UserDBEntry* p) { return p->pItem == pItem; });
}

static UserDBRights* FindRights(UserDBObject* pObj, const UserDBGroup* pGroup) {
  return FindIn(pObj->pRights, [pGroup](const UserDBRights* p) { return p->pGroup == pGroup; });
}

// Unlinks the nodes that match, the first only unless bAll, and hands
// each to free; false when none matched.
template <class T, class Match, class Free>
static bool Unlink(T** ppList, Match match, bool bAll, Free free) {
  bool bFound = false;
  for (T** pp = ppList; *pp != nullptr;) {
    T* p = *pp;
    if (!match(p)) {
      pp = &p->pNext;
      continue;
    }
    *pp = p->pNext;
    free(p);
    bFound = true;
    if (!bAll) break;
  }
  return bFound;
}

template <class T>
static void FreeAll(T** ppList) {
  Unlink(ppList, [](const T*) { return true; }, true, [](T* p) { BlockPut(p); });
}

// Unlinks and frees the first entry of the item; false when there is none.
static bool RemoveEntry(UserDBEntry** ppList, const void* pItem) {
  return Unlink(ppList, [pItem](const UserDBEntry* p) { return p->pItem == pItem; }, false,
                [](UserDBEntry* p) { BlockPut(p); });
}

// Takes the record out of its list; it stays allocated.
template <class T>
static void Detach(T** ppList, const T* pRec) {
  Unlink(ppList, [pRec](const T* p) { return p == pRec; }, false, [](T*) {});
}

static RTS_RESULT AddEntry(UserDBEntry** ppList, void* pItem) {
  UserDBEntry* p = BlockGet<UserDBEntry>(s_hEntryPool);
  if (p == nullptr) return ERR_NOMEMORY;
  p->pItem = pItem;
  p->pNext = *ppList;
  *ppList = p;
  return ERR_OK;
}

static void FreeEntries(UserDBEntry** ppList) { FreeAll(ppList); }

static void FreeRightsList(UserDBObject* pObj) { FreeAll(&pObj->pRights); }

// A group's rights at an object, in front of the object's list.
static bool AddRights(UserDBObject* pObj, UserDBGroup* pGroup, RTS_UI32 ulRights, RTS_UI32 ulDenied) {
  UserDBRights* p = BlockGet<UserDBRights>(s_hRightsPool);
  if (p == nullptr) return false;
  p->pGroup = pGroup;
  p->ulRights = ulRights;
  p->ulDeniedRights = ulDenied;
  p->pNext = pObj->pRights;
  pObj->pRights = p;
  return true;
}

// A user or group record with its name and the default property; none
// without memory.
template <class T>
static T* NewNamed(RTS_HANDLE hPool, const char* pszName) {
  T* p = BlockGet<T>(hPool);
  if (p == nullptr) return nullptr;
  memset(p, 0, sizeof *p);
  p->ulProperty = USERDB_PROPERTY_DEFAULT;
  p->pszName = NameCopy(pszName);
  if (p->pszName != nullptr) return p;
  BlockPut(p);
  return nullptr;
}

// The walks over a whole list: its head, and the record after one.
template <class T>
static RTS_HANDLE ListFirst(T* const* ppHead, RTS_RESULT* pResult) {
  UserDBLock lock;
  if (*ppHead == nullptr) return Fail(pResult, ERR_PARAMETER);
  return Give(pResult, *ppHead);
}

template <class T>
static RTS_HANDLE ListNext(T* (*find)(RTS_HANDLE), RTS_HANDLE hPrev, RTS_RESULT* pResult) {
  UserDBLock lock;
  T* pPrev = find(hPrev);
  if (pPrev == nullptr || pPrev->pNext == nullptr) return Fail(pResult, ERR_NO_OBJECT);
  return Give(pResult, pPrev->pNext);
}

// The walks over the records that belong to an owner: next gives the
// first such record at or after one; the walk starts at the list's head,
// or after the previous record where phPrev names one.
template <class O, class I>
static RTS_HANDLE OwnedWalk(O* (*findOwner)(RTS_HANDLE), I* (*findItem)(RTS_HANDLE), I* (*next)(I*, const O*),
                            I* const* ppHead, RTS_HANDLE hOwner, const RTS_HANDLE* phPrev, RTS_RESULT* pResult) {
  UserDBLock lock;
  O* pOwner = findOwner(hOwner);
  if (pOwner == nullptr) return Fail(pResult, ERR_PARAMETER);
  I* pFrom = *ppHead;
  if (phPrev != nullptr) {
    I* pPrev = findItem(*phPrev);
    if (pPrev == nullptr) return Fail(pResult, ERR_NO_OBJECT);
    pFrom = pPrev->pNext;
  }
  I* pItem = next(pFrom, pOwner);
  if (pItem == nullptr) return Fail(pResult, ERR_NO_OBJECT);
  return Give(pResult, pItem);
}

// ---------------------------------------------------------------------
// Passwords.

// The stored form: the MD5 text of the password's bytes in upper case.
static RTS_RESULT PasswordDigest(const char* pszPassword, char szDigest[USERDB_MD5_SIZE]) {
  memset(szDigest, 0, USERDB_MD5_SIZE);
  if (pICmpCryptMD5 == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT r = pICmpCryptMD5->ICryptMD5Calculate(reinterpret_cast<const RTS_UI8*>(pszPassword),
                                                   static_cast<RTS_I32>(strlen(pszPassword)),
                                                   szDigest, USERDB_MD5_SIZE);
  if (r != ERR_OK) return r;
  for (int i = 0; i < USERDB_MD5_SIZE - 1; ++i)
    if (szDigest[i] >= 'a' && szDigest[i] <= 'z') szDigest[i] = static_cast<char>(szDigest[i] - 'a' + 'A');
  return ERR_OK;
}

// ---------------------------------------------------------------------
// Whole database.

RTS_RESULT UserDBIsConfigurable(RTS_UI32* pulUsers, RTS_UI32* pulGroups) {
  if (pulUsers != nullptr) *pulUsers = USERDB_PROPERTY_DEFAULT;
  if (pulGroups != nullptr) *pulGroups = USERDB_PROPERTY_DEFAULT;
  return ERR_OK;
}

RTS_RESULT UserDBRelease(void) {
  UserDBLock lock;
  while (s_pGroups != nullptr) UserDBGroupRemove(s_pGroups);
  while (s_pUsers != nullptr) UserDBRemove(s_pUsers);
  return ERR_OK;
}

RTS_RESULT UserDBRightsRelease(void) {
  UserDBLock lock;
  while (s_pObjects != nullptr) UserDBObjectRemove(s_pObjects);
  s_ulNextObjectID = 0;
  return ERR_OK;
}

// ---------------------------------------------------------------------
// Users.

RTS_HANDLE UserDBAdd(const char* pszUser, RTS_RESULT* pResult) {
  if (pszUser == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBLock lock;
  if (!UserDBIsReady()) return Fail(pResult, ERR_NOTINITIALIZED);
  UserDBUser* pUser = FindUserByName(pszUser);
  if (pUser != nullptr) return Give(pResult, pUser, ERR_DUPLICATE);
  // A name the users file could not carry would corrupt it on the next store.
  if (!IsStorableText(pszUser, MAX_USER_NAME)) return Fail(pResult, ERR_PARAMETER);

  pUser = NewNamed<UserDBUser>(s_hUserPool, pszUser);
  if (pUser == nullptr) return Fail(pResult, ERR_NOMEMORY);
  RTS_HANDLE hEveryone = UserDBGroupAdd(USERDB_GROUP_EVERYONE, nullptr);
  UserDBGroup* pEveryone = FindGroup(hEveryone);
  if (pEveryone == nullptr || AddEntry(&pEveryone->pUsers, pUser) != ERR_OK) {
    NameFree(pUser->pszName);
    BlockPut(pUser);
    return Fail(pResult, ERR_NOMEMORY);
  }
  pEveryone->ulProperty = USERDB_PROPERTY_EVERYONE_GROUP;
  pUser->pNext = s_pUsers;
  s_pUsers = pUser;
  return Give(pResult, pUser);
}

RTS_RESULT UserDBRemove(RTS_HANDLE hUser) {
  UserDBLock lock;
  UserDBUser* pUser = FindUser(hUser);
  if (pUser == nullptr) return ERR_PARAMETER;
  Detach(&s_pUsers, pUser);
  for (UserDBGroup* g = s_pGroups; g != nullptr; g = g->pNext)
    while (RemoveEntry(&g->pUsers, pUser)) {
    }
  NameFree(pUser->pszName);
  BlockPut(pUser);
  return ERR_OK;
}

RTS_RESULT UserDBSetPassword(RTS_HANDLE hUser, const char* pszPassword) {
  if (pszPassword == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  if (FindUser(hUser) == nullptr) return ERR_PARAMETER;
  char szDigest[USERDB_MD5_SIZE];
  RTS_RESULT r = PasswordDigest(pszPassword, szDigest);
  if (r != ERR_OK) return r;
  RTS_I32 len = USERDB_MD5_SIZE;
  return UserDBSetPasswordMD5(hUser, szDigest, &len);
}

RTS_RESULT UserDBGetPasswordMD5(RTS_HANDLE hUser, char* pszMD5, RTS_I32* piMaxLen) {
  if (pszMD5 == nullptr || piMaxLen == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  UserDBUser* pUser = FindUser(hUser);
  if (pUser == nullptr) return ERR_PARAMETER;
  if (*piMaxLen <= USERDB_MD5_SIZE - 1) {
    *piMaxLen = USERDB_MD5_SIZE;
    return ERR_BUFFERSIZE;
  }
  memcpy(pszMD5, pUser->szPasswordMD5, USERDB_MD5_SIZE);
  *piMaxLen = USERDB_MD5_SIZE;
  return ERR_OK;
}

RTS_RESULT UserDBSetPasswordMD5(RTS_HANDLE hUser, const char* pszMD5, RTS_I32* piMaxLen) {
  if (pszMD5 == nullptr || piMaxLen == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  UserDBUser* pUser = FindUser(hUser);
  if (pUser == nullptr) return ERR_PARAMETER;
  if (*piMaxLen <= USERDB_MD5_SIZE - 1) {
    *piMaxLen = USERDB_MD5_SIZE;
    return ERR_BUFFERSIZE;
  }
  // The digest is written into the users file as a quoted value: bytes
  // that would end the value, the entry or the data there are refused.
  for (int i = 0; i < USERDB_MD5_SIZE - 1 && pszMD5[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(pszMD5[i]);
    if (c == '"' || c == ',' || c == '#' || c == ';' || c == '\r' || c == '\n' || c == 0xFF)
      return ERR_PARAMETER;
  }
  memcpy(pUser->szPasswordMD5, pszMD5, USERDB_MD5_SIZE - 1);
  pUser->szPasswordMD5[USERDB_MD5_SIZE - 1] = '\0';
  pUser->ulPasswordType = PASSWORD_TYPE_MD5;
  *piMaxLen = USERDB_MD5_SIZE;
  return ERR_OK;
}

RTS_HANDLE UserDBGetFirst(RTS_RESULT* pResult) { return ListFirst(&s_pUsers, pResult); }

RTS_HANDLE UserDBGetNext(RTS_HANDLE hPrevUser, RTS_RESULT* pResult) { return ListNext(FindUser, hPrevUser, pResult); }

RTS_HANDLE UserDBOpen(const char* pszUser, RTS_RESULT* pResult) {
  if (pszUser == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBLock lock;
  // No users at all tells the user manager that user management is off.
  if (!UserDBIsReady() || s_pUsers == nullptr) return Fail(pResult, ERR_NOTIMPLEMENTED);
  UserDBUser* pUser = FindUserByName(pszUser);
  if (pUser == nullptr) return Fail(pResult, ERR_PARAMETER);
  return Give(pResult, pUser);
}

RTS_RESULT UserDBClose(RTS_HANDLE hUser) {
  UserDBLock lock;
  return FindUser(hUser) != nullptr ? ERR_OK : ERR_PARAMETER;
}

RTS_RESULT UserDBCheckPassword(RTS_HANDLE hUser, const char* pszPassword) {
  if (pszPassword == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  UserDBUser* pUser = FindUser(hUser);
  if (pUser == nullptr) return ERR_PARAMETER;
  // A user whose digest was never set matches nothing, the empty password
  // included.
  if (pUser->ulPasswordType == PASSWORD_TYPE_NONE || pUser->szPasswordMD5[0] == '\0')
    return ERR_FAILED;
  char szDigest[USERDB_MD5_SIZE];
  if (PasswordDigest(pszPassword, szDigest) != ERR_OK) return ERR_FAILED;
  return memcmp(szDigest, pUser->szPasswordMD5, USERDB_MD5_SIZE) == 0 ? ERR_OK : ERR_FAILED;
}

// Users and groups share their name and property accessors.
template <class Rec>
static RTS_RESULT RecordGetName(Rec* (*find)(RTS_HANDLE), RTS_HANDLE h, char* pszBuffer, RTS_I32* piMaxLen) {
  if (piMaxLen == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  Rec* pRec = find(h);
  if (pRec == nullptr) return BadNameHandle(pszBuffer, piMaxLen);
  return CopyName(pRec->pszName, pszBuffer, piMaxLen);
}

template <class Rec>
static RTS_RESULT RecordGetProperty(Rec* (*find)(RTS_HANDLE), RTS_HANDLE h, RTS_UI32* pulProperty) {
  if (pulProperty == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  Rec* pRec = find(h);
  if (pRec == nullptr) return ERR_PARAMETER;
  *pulProperty = pRec->ulProperty;
  return ERR_OK;
}

template <class Rec>
static RTS_RESULT RecordSetProperty(Rec* (*find)(RTS_HANDLE), RTS_HANDLE h, RTS_UI32 ulProperty) {
  UserDBLock lock;
  Rec* pRec = find(h);
  if (pRec == nullptr) return ERR_PARAMETER;
  pRec->ulProperty = ulProperty;
  return ERR_OK;
}

RTS_RESULT UserDBGetName(RTS_HANDLE hUser, char* pszUser, RTS_I32* piMaxLen) {
  return RecordGetName(FindUser, hUser, pszUser, piMaxLen);
}

RTS_RESULT UserDBGetProperty(RTS_HANDLE hUser, RTS_UI32* pulProperty) {
  return RecordGetProperty(FindUser, hUser, pulProperty);
}

RTS_RESULT UserDBSetProperty(RTS_HANDLE hUser, RTS_UI32 ulProperty) {
  return RecordSetProperty(FindUser, hUser, ulProperty);
}

// First group at or after pFrom that has the user as a direct member.
static UserDBGroup* NextGroupOfUser(UserDBGroup* pFrom, const UserDBUser* pUser) {
  for (UserDBGroup* g = pFrom; g != nullptr; g = g->pNext)
    if (FindEntry(g->pUsers, pUser) != nullptr) return g;
  return nullptr;
}

RTS_HANDLE UserDBGetFirstGroup(RTS_HANDLE hUser, RTS_RESULT* pResult) {
  return OwnedWalk(FindUser, FindGroup, NextGroupOfUser, &s_pGroups, hUser, nullptr, pResult);
}

RTS_HANDLE UserDBGetNextGroup(RTS_HANDLE hUser, RTS_HANDLE hPrevGroup, RTS_RESULT* pResult) {
  return OwnedWalk(FindUser, FindGroup, NextGroupOfUser, &s_pGroups, hUser, &hPrevGroup, pResult);
}

// ---------------------------------------------------------------------
// Groups.

RTS_HANDLE UserDBGroupAdd(const char* pszGroup, RTS_RESULT* pResult) {
  if (pszGroup == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBLock lock;
  if (!UserDBIsReady()) return Fail(pResult, ERR_NOTINITIALIZED);
  UserDBGroup* pGroup = FindGroupByName(pszGroup);
  if (pGroup != nullptr) return Give(pResult, pGroup, ERR_DUPLICATE);
  if (!IsStorableText(pszGroup, MAX_GROUP_NAME)) return Fail(pResult, ERR_PARAMETER);
  pGroup = NewNamed<UserDBGroup>(s_hGroupPool, pszGroup);
  if (pGroup == nullptr) return Fail(pResult, ERR_NOMEMORY);
  pGroup->pNext = s_pGroups;
  s_pGroups = pGroup;
  return Give(pResult, pGroup);
}

RTS_RESULT UserDBGroupRemove(RTS_HANDLE hGroup) {
  UserDBLock lock;
  UserDBGroup* pGroup = FindGroup(hGroup);
  if (pGroup == nullptr) return ERR_PARAMETER;
  Detach(&s_pGroups, pGroup);
  // Every reference goes, not only the first: a member listed twice would
  // otherwise be left pointing at freed memory.
  for (UserDBGroup* g = s_pGroups; g != nullptr; g = g->pNext)
    while (RemoveEntry(&g->pMembers, pGroup)) {
    }
  for (UserDBObject* o = s_pObjects; o != nullptr; o = o->pNext)
    Unlink(&o->pRights, [pGroup](const UserDBRights* p) { return p->pGroup == pGroup; }, true,
           [](UserDBRights* p) { BlockPut(p); });
  FreeEntries(&pGroup->pUsers);
  FreeEntries(&pGroup->pMembers);
  NameFree(pGroup->pszName);
  BlockPut(pGroup);
  return ERR_OK;
}

RTS_HANDLE UserDBGroupGetFirst(RTS_RESULT* pResult) { return ListFirst(&s_pGroups, pResult); }

RTS_HANDLE UserDBGroupGetNext(RTS_HANDLE hPrevGroup, RTS_RESULT* pResult) {
  return ListNext(FindGroup, hPrevGroup, pResult);
}

RTS_HANDLE UserDBGroupOpen(const char* pszGroup, RTS_RESULT* pResult) {
  if (pszGroup == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBLock lock;
  if (!UserDBIsReady()) return Fail(pResult, ERR_NOTIMPLEMENTED);
  UserDBGroup* pGroup = FindGroupByName(pszGroup);
  if (pGroup == nullptr) return Fail(pResult, ERR_PARAMETER);
  return Give(pResult, pGroup);
}

RTS_RESULT UserDBGroupClose(RTS_HANDLE hGroup) {
  UserDBLock lock;
  return FindGroup(hGroup) != nullptr ? ERR_OK : ERR_PARAMETER;
}

RTS_RESULT UserDBGroupGetName(RTS_HANDLE hGroup, char* pszGroup, RTS_I32* piMaxLen) {
  return RecordGetName(FindGroup, hGroup, pszGroup, piMaxLen);
}

RTS_RESULT UserDBGroupGetProperty(RTS_HANDLE hGroup, RTS_UI32* pulProperty) {
  return RecordGetProperty(FindGroup, hGroup, pulProperty);
}

RTS_RESULT UserDBGroupSetProperty(RTS_HANDLE hGroup, RTS_UI32 ulProperty) {
  return RecordSetProperty(FindGroup, hGroup, ulProperty);
}

// A group's two entry lists, its users and its member groups, are
// searched, trimmed and walked alike.
typedef UserDBEntry* UserDBGroup::*GroupList;

static RTS_RESULT GroupListRemove(RTS_HANDLE hGroup, GroupList list, RTS_HANDLE hItem) {
  UserDBLock lock;
  UserDBGroup* pGroup = FindGroup(hGroup);
  if (pGroup == nullptr || hItem == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  return RemoveEntry(&(pGroup->*list), hItem) ? ERR_OK : ERR_PARAMETER;
}

static RTS_RESULT GroupListHas(RTS_HANDLE hGroup, GroupList list, RTS_HANDLE hItem) {
  UserDBLock lock;
  UserDBGroup* pGroup = FindGroup(hGroup);
  if (pGroup == nullptr || hItem == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  return FindEntry(pGroup->*list, hItem) != nullptr ? ERR_OK : ERR_PARAMETER;
}

static RTS_HANDLE GroupListFirst(RTS_HANDLE hGroup, GroupList list, RTS_RESULT* pResult) {
  UserDBLock lock;
  UserDBGroup* pGroup = FindGroup(hGroup);
  if (pGroup == nullptr) return Fail(pResult, ERR_PARAMETER);
  if (pGroup->*list == nullptr) return Fail(pResult, ERR_NO_OBJECT);
  return Give(pResult, (pGroup->*list)->pItem);
}

static RTS_HANDLE GroupListNext(RTS_HANDLE hGroup, GroupList list, RTS_HANDLE hPrev, RTS_RESULT* pResult) {
  UserDBLock lock;
  UserDBGroup* pGroup = FindGroup(hGroup);
  if (pGroup == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBEntry* pPrev = FindEntry(pGroup->*list, hPrev);
  if (pPrev == nullptr) return Fail(pResult, ERR_NO_OBJECT);
  // A member may be listed more than once, and the previous item is
  // found by its first entry: step only to items not seen before, or a
  // caller's walk would come back to the same entry for ever.
  for (UserDBEntry* p = pPrev->pNext; p != nullptr; p = p->pNext)
    if (FindEntry(pGroup->*list, p->pItem) == p) return Give(pResult, p->pItem);
  return Fail(pResult, ERR_NO_OBJECT);
}

RTS_RESULT UserDBGroupAddUser(RTS_HANDLE hGroup, RTS_HANDLE hUser) {
  UserDBLock lock;
  UserDBGroup* pGroup = FindGroup(hGroup);
  UserDBUser* pUser = FindUser(hUser);
  if (pGroup == nullptr || pUser == nullptr) return ERR_PARAMETER;
  if (FindEntry(pGroup->pUsers, pUser) != nullptr) return ERR_OK;
  return AddEntry(&pGroup->pUsers, pUser);
}

RTS_RESULT UserDBGroupRemoveUser(RTS_HANDLE hGroup, RTS_HANDLE hUser) {
  return GroupListRemove(hGroup, &UserDBGroup::pUsers, hUser);
}

RTS_RESULT UserDBGroupHasUser(RTS_HANDLE hGroup, RTS_HANDLE hUser) {
  return GroupListHas(hGroup, &UserDBGroup::pUsers, hUser);
}

RTS_HANDLE UserDBGroupGetFirstUser(RTS_HANDLE hGroup, RTS_RESULT* pResult) {
  return GroupListFirst(hGroup, &UserDBGroup::pUsers, pResult);
}

RTS_HANDLE UserDBGroupGetNextUser(RTS_HANDLE hGroup, RTS_HANDLE hPrevUser, RTS_RESULT* pResult) {
  return GroupListNext(hGroup, &UserDBGroup::pUsers, hPrevUser, pResult);
}

RTS_RESULT UserDBGroupAddMember(RTS_HANDLE hGroup, RTS_HANDLE hMember) {
  UserDBLock lock;
  UserDBGroup* pGroup = FindGroup(hGroup);
  UserDBGroup* pMember = FindGroup(hMember);
  if (pGroup == nullptr || pMember == nullptr) return ERR_PARAMETER;
  return AddEntry(&pGroup->pMembers, pMember);
}

RTS_RESULT UserDBGroupRemoveMember(RTS_HANDLE hGroup, RTS_HANDLE hMember) {
  return GroupListRemove(hGroup, &UserDBGroup::pMembers, hMember);
}

RTS_RESULT UserDBGroupHasMember(RTS_HANDLE hGroup, RTS_HANDLE hMember) {
  return GroupListHas(hGroup, &UserDBGroup::pMembers, hMember);
}

RTS_HANDLE UserDBGroupGetFirstMember(RTS_HANDLE hGroup, RTS_RESULT* pResult) {
  return GroupListFirst(hGroup, &UserDBGroup::pMembers, pResult);
}

RTS_HANDLE UserDBGroupGetNextMember(RTS_HANDLE hGroup, RTS_HANDLE hPrevMember, RTS_RESULT* pResult) {
  return GroupListNext(hGroup, &UserDBGroup::pMembers, hPrevMember, pResult);
}

// ---------------------------------------------------------------------
// Objects and paths.

static bool InFileTree(const UserDBObject* pObj) {
  while (pObj->pFather != nullptr) pObj = pObj->pFather;
  return strcmp(pObj->pszName, "/") == 0;
}

namespace {
struct PathSegments {
  const char* apSeg[MAX_PATH_SEGMENTS];
  size_t aLen[MAX_PATH_SEGMENTS];
  int count;
};
}  // namespace

// Splits a path into its segments: a file path (leading '/', or below a
// start object in the "/" tree) at '/', with the root "/" as its first
// segment when it begins with '/' and no start object is given; any other
// path at '.'. Empty segments are skipped. False when there are none or
// too many.
static bool SplitPath(const char* pszPath, const UserDBObject* pStart, PathSegments* pSegs) {
  bool bFile = pszPath[0] == '/' || (pStart != nullptr && InFileTree(pStart));
  char sep = bFile ? '/' : '.';
  pSegs->count = 0;
  const char* p = pszPath;
  if (pszPath[0] == '/' && pStart == nullptr) {
    pSegs->apSeg[0] = pszPath;
    pSegs->aLen[0] = 1;
    pSegs->count = 1;
    ++p;
  }
  while (*p != '\0') {
    const char* e = strchr(p, sep);
    size_t n = e != nullptr ? static_cast<size_t>(e - p) : strlen(p);
    if (n > 0) {
      if (pSegs->count == MAX_PATH_SEGMENTS) return false;
      pSegs->apSeg[pSegs->count] = p;
      pSegs->aLen[pSegs->count] = n;
      pSegs->count++;
    }
    if (e == nullptr) break;
    p = e + 1;
  }
  return pSegs->count > 0;
}

static bool NameIs(const UserDBObject* pObj, const char* pSeg, size_t len) {
  return strncmp(pObj->pszName, pSeg, len) == 0 && pObj->pszName[len] == '\0';
}

// The first object named so among the children of pFather, or among the
// root objects when pFather is null. Only roots may match a path's first
// segment: were every object searched, a directory "/Device" made by a
// file transfer would stand in for the object "Device" in every rights
// check, and a stored root named like some child would not come back.
static UserDBObject* FindChild(const UserDBObject* pFather, const char* pSeg, size_t len) {
  for (UserDBObject* o = s_pObjects; o != nullptr; o = o->pNext)
    if (o->pFather == pFather && NameIs(o, pSeg, len)) return o;
  return nullptr;
}

// Resolves the first n segments; the first match of each segment is
// taken, without trying other candidates.
static UserDBObject* ResolveSegments(const PathSegments& segs, int n, const UserDBObject* pStart) {
  const UserDBObject* pCur = pStart;
  UserDBObject* pFound = nullptr;
  for (int i = 0; i < n; ++i) {
    pFound = FindChild(pCur, segs.apSeg[i], segs.aLen[i]);
    if (pFound == nullptr) return nullptr;
    pCur = pFound;
  }
  return pFound;
}

static UserDBObject* ResolvePath(const char* pszPath, const UserDBObject* pStart) {
  PathSegments segs;
  if (!SplitPath(pszPath, pStart, &segs)) return nullptr;
  return ResolveSegments(segs, segs.count, pStart);
}

// The object of the longest leading part of the path, its last segment
// excluded, that exists; none for a path of one segment.
static UserDBObject* NearestAncestor(const PathSegments& segs) {
  for (int n = segs.count - 1; n >= 1; --n) {
    UserDBObject* o = ResolveSegments(segs, n, nullptr);
    if (o != nullptr) return o;
  }
  return nullptr;
}

// Length of the rendered path without terminator.
static size_t RenderedPathLen(const UserDBObject* pObj) {
  size_t len = 0;
  for (const UserDBObject* o = pObj; o != nullptr; o = o->pFather) {
    len += strlen(o->pszName);
    // Every name below the root has a separator, except a child of "/".
    if (o->pFather != nullptr && !(o->pFather->pFather == nullptr && strcmp(o->pFather->pszName, "/") == 0))
      len += 1;
  }
  return len;
}

// A name that renders and reads back as the same single segment.
static bool IsValidObjectName(const UserDBObject* pFather, const char* pszName) {
  if (!IsStorableText(pszName, MAX_OBJECT_PATH)) return false;
  if (pFather == nullptr) return strcmp(pszName, "/") == 0 || (pszName[0] != '/' && strchr(pszName, '.') == nullptr);
  return strchr(pszName, InFileTree(pFather) ? '/' : '.') == nullptr;
}

static UserDBObject* CreateChild(UserDBObject* pFather, const char* pszName, RTS_RESULT* pResult) {
  size_t fatherLen = pFather != nullptr ? RenderedPathLen(pFather) + 1 : 0;
  if (fatherLen + strlen(pszName) > MAX_OBJECT_PATH) {
    *pResult = ERR_BUFFERSIZE;
    return nullptr;
  }
  if (!IsValidObjectName(pFather, pszName)) {
    *pResult = ERR_PARAMETER;
    return nullptr;
  }
  UserDBObject* pObj = BlockGet<UserDBObject>(s_hObjectPool);
  if (pObj == nullptr) {
    *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  memset(pObj, 0, sizeof *pObj);
  pObj->pFather = pFather;
  pObj->pszName = NameCopy(pszName);
  bool bOk = pObj->pszName != nullptr;
  // A new object starts with its father's rights as they are now.
  for (UserDBRights* r = pFather != nullptr ? pFather->pRights : nullptr; bOk && r != nullptr; r = r->pNext)
    bOk = AddRights(pObj, r->pGroup, r->ulRights, r->ulDeniedRights);
  UserDBGroup* pEveryone = nullptr;
  if (bOk) {
    pEveryone = FindGroup(UserDBGroupAdd(USERDB_GROUP_EVERYONE, nullptr));
    bOk = pEveryone != nullptr;
  }
  if (bOk && FindRights(pObj, pEveryone) == nullptr)
    bOk = AddRights(pObj, pEveryone, USERDB_RIGHTS_ALL, USERDB_RIGHTS_NONE);
  if (!bOk) {
    FreeRightsList(pObj);
    NameFree(pObj->pszName);
    BlockPut(pObj);
    *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  pObj->ulID = s_ulNextObjectID++;
  pObj->pNext = s_pObjects;
  s_pObjects = pObj;
  *pResult = ERR_OK;
  return pObj;
}

RTS_HANDLE UserDBObjectAdd(const char* pszObject, RTS_RESULT* pResult) {
  if (pszObject == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBLock lock;
  if (!UserDBIsReady()) return Fail(pResult, ERR_NOTINITIALIZED);
  if (strlen(pszObject) > MAX_ENTRY_CHARS) return Fail(pResult, ERR_BUFFERSIZE);
  PathSegments segs;
  if (!SplitPath(pszObject, nullptr, &segs)) return Fail(pResult, ERR_PARAMETER);
  UserDBObject* pObj = ResolveSegments(segs, segs.count, nullptr);
  if (pObj != nullptr) return Give(pResult, pObj);

  UserDBObject* pPrev = nullptr;
  for (int i = 0; i < segs.count; ++i) {
    UserDBObject* pCur = i < segs.count - 1 ? FindChild(pPrev, segs.apSeg[i], segs.aLen[i]) : nullptr;
    if (pCur == nullptr) {
      char szName[MAX_ENTRY_CHARS + 1];
      memcpy(szName, segs.apSeg[i], segs.aLen[i]);
      szName[segs.aLen[i]] = '\0';
      RTS_RESULT r = ERR_OK;
      pCur = CreateChild(pPrev, szName, &r);
      if (pCur == nullptr) return Fail(pResult, r);
    }
    pPrev = pCur;
  }
  return Give(pResult, pPrev);
}

RTS_HANDLE UserDBObjectAddChild(RTS_HANDLE hFatherObject, const char* pszObject, RTS_RESULT* pResult) {
  if (pszObject == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBLock lock;
  if (!UserDBIsReady()) return Fail(pResult, ERR_NOTINITIALIZED);
  UserDBObject* pFather = nullptr;
  if (hFatherObject != RTS_INVALID_HANDLE) {
    pFather = FindObject(hFatherObject);
    if (pFather == nullptr) return Fail(pResult, ERR_PARAMETER);
  }
  UserDBObject* pObj = ResolvePath(pszObject, pFather);
  if (pObj != nullptr) return Give(pResult, pObj);
  RTS_RESULT r = ERR_OK;
  pObj = CreateChild(pFather, pszObject, &r);
  if (pObj == nullptr) return Fail(pResult, r);
  return Give(pResult, pObj);
}

RTS_RESULT UserDBObjectRemove(RTS_HANDLE hObject) {
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return ERR_PARAMETER;
  // Mark the whole subtree first, level by level, without recursion: the
  // tree may be deeper than a task's stack would allow.
  for (UserDBObject* o = s_pObjects; o != nullptr; o = o->pNext) o->bMarked = 0;
  pObj->bMarked = 1;
  for (bool bMore = true; bMore;) {
    bMore = false;
    for (UserDBObject* o = s_pObjects; o != nullptr; o = o->pNext) {
      if (!o->bMarked && o->pFather != nullptr && o->pFather->bMarked) {
        o->bMarked = 1;
        bMore = true;
      }
    }
  }
  Unlink(&s_pObjects, [](const UserDBObject* o) { return o->bMarked != 0; }, true, [](UserDBObject* o) {
    FreeRightsList(o);
    NameFree(o->pszName);
    BlockPut(o);
  });
  return ERR_OK;
}

RTS_RESULT UserDBObjectGetID(RTS_HANDLE hObject, RTS_UI32* pulID) {
  if (pulID == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return ERR_PARAMETER;
  *pulID = pObj->ulID;
  return ERR_OK;
}

RTS_RESULT UserDBObjectSetID(RTS_HANDLE hObject, RTS_UI32 ulID) {
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return ERR_PARAMETER;
  pObj->ulID = ulID;
  return ERR_OK;
}

RTS_HANDLE UserDBObjectGetFirst(RTS_RESULT* pResult) { return ListFirst(&s_pObjects, pResult); }

RTS_HANDLE UserDBObjectGetNext(RTS_HANDLE hPrevObject, RTS_RESULT* pResult) {
  return ListNext(FindObject, hPrevObject, pResult);
}

static UserDBObject* NextChild(UserDBObject* pFrom, const UserDBObject* pFather) {
  for (UserDBObject* o = pFrom; o != nullptr; o = o->pNext)
    if (o->pFather == pFather) return o;
  return nullptr;
}

RTS_HANDLE UserDBObjectGetFirstChild(RTS_HANDLE hObject, RTS_RESULT* pResult) {
  return OwnedWalk(FindObject, FindObject, NextChild, &s_pObjects, hObject, nullptr, pResult);
}

RTS_HANDLE UserDBObjectGetNextChild(RTS_HANDLE hObject, RTS_HANDLE hPrevChild, RTS_RESULT* pResult) {
  return OwnedWalk(FindObject, FindObject, NextChild, &s_pObjects, hObject, &hPrevChild, pResult);
}

RTS_HANDLE UserDBObjectGetFather(RTS_HANDLE hObject, RTS_RESULT* pResult) {
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return Fail(pResult, ERR_PARAMETER);
  if (pObj->pFather == nullptr) return Give(pResult, RTS_INVALID_HANDLE);
  return Give(pResult, pObj->pFather);
}

RTS_HANDLE UserDBObjectGetFirstGroup(RTS_HANDLE hObject, RTS_RESULT* pResult) {
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return Fail(pResult, ERR_PARAMETER);
  if (pObj->pRights == nullptr) return Fail(pResult, ERR_NO_OBJECT);
  return Give(pResult, pObj->pRights->pGroup);
}

RTS_HANDLE UserDBObjectGetNextGroup(RTS_HANDLE hObject, RTS_HANDLE hPrevGroup, RTS_RESULT* pResult) {
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBRights* pPrev = FindRights(pObj, static_cast<UserDBGroup*>(hPrevGroup));
  if (pPrev == nullptr || pPrev->pNext == nullptr) return Fail(pResult, ERR_NO_OBJECT);
  return Give(pResult, pPrev->pNext->pGroup);
}

RTS_HANDLE UserDBObjectOpen(const char* pszObject, RTS_RESULT* pResult) {
  if (pszObject == nullptr) return Fail(pResult, ERR_PARAMETER);
  UserDBLock lock;
  UserDBObject* pObj = ResolvePath(pszObject, nullptr);
  if (pObj == nullptr) return Fail(pResult, ERR_PARAMETER);
  return Give(pResult, pObj);
}

RTS_RESULT UserDBObjectClose(RTS_HANDLE) { return ERR_OK; }

RTS_RESULT UserDBObjectGetName(RTS_HANDLE hObject, char* pszObject, RTS_I32* piMaxLen) {
  return RecordGetName(FindObject, hObject, pszObject, piMaxLen);
}

RTS_RESULT UserDBObjectGetPath(RTS_HANDLE hObject, char* pszPath, RTS_I32* piMaxLen) {
  if (piMaxLen == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return BadNameHandle(pszPath, piMaxLen);
  if (pszPath == nullptr) {
    // A size that always suffices: every name, a separator for each name
    // below the root, and the terminator.
    RTS_I32 len = 1;
    for (const UserDBObject* o = pObj; o != nullptr; o = o->pFather)
      len += static_cast<RTS_I32>(strlen(o->pszName)) + (o->pFather != nullptr ? 1 : 0);
    *piMaxLen = len;
    return ERR_OK;
  }
  RTS_I32 size = *piMaxLen;
  if (size > 0) memset(pszPath, 0, static_cast<size_t>(size));
  size_t need = RenderedPathLen(pObj) + 1;
  *piMaxLen = static_cast<RTS_I32>(need);
  if (size <= 0 || need > static_cast<size_t>(size)) return ERR_BUFFERSIZE;
  // Written from the end backwards: the object's own name last.
  size_t pos = need - 1;
  for (const UserDBObject* o = pObj; o != nullptr; o = o->pFather) {
    size_t n = strlen(o->pszName);
    pos -= n;
    memcpy(pszPath + pos, o->pszName, n);
    if (o->pFather != nullptr) {
      bool bUnderFileRoot = o->pFather->pFather == nullptr && strcmp(o->pFather->pszName, "/") == 0;
      if (!bUnderFileRoot) pszPath[--pos] = InFileTree(o) ? '/' : '.';
    }
  }
  return ERR_OK;
}

RTS_RESULT UserDBObjectAddGroup(RTS_HANDLE hObject, RTS_HANDLE hGroup) {
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  UserDBGroup* pGroup = FindGroup(hGroup);
  if (pObj == nullptr || pGroup == nullptr) return ERR_PARAMETER;
  if (FindRights(pObj, pGroup) != nullptr) return ERR_OK;
  return AddRights(pObj, pGroup, USERDB_RIGHTS_ALL, USERDB_RIGHTS_NONE) ? ERR_OK : ERR_NOMEMORY;
}

RTS_RESULT UserDBObjectRemoveGroup(RTS_HANDLE hObject, RTS_HANDLE hGroup) {
  UserDBLock lock;
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return ERR_PARAMETER;
  const bool bFound =
      Unlink(&pObj->pRights, [hGroup](const UserDBRights* p) { return static_cast<RTS_HANDLE>(p->pGroup) == hGroup; },
             false, [](UserDBRights* p) { BlockPut(p); });
  return bFound ? ERR_OK : ERR_PARAMETER;
}

static UserDBRights* FindRightsByHandles(RTS_HANDLE hObject, RTS_HANDLE hGroup) {
  UserDBObject* pObj = FindObject(hObject);
  if (pObj == nullptr) return nullptr;
  return FindRights(pObj, static_cast<UserDBGroup*>(hGroup));
}

RTS_RESULT UserDBObjectSetGroupRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 ulRights) {
  UserDBLock lock;
  UserDBRights* p = FindRightsByHandles(hObject, hGroup);
  if (p == nullptr) return ERR_PARAMETER;
  p->ulRights = ulRights;
  return ERR_OK;
}

RTS_RESULT UserDBObjectSetGroupDeniedRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 ulDeniedRights) {
  UserDBLock lock;
  UserDBRights* p = FindRightsByHandles(hObject, hGroup);
  if (p == nullptr) return ERR_PARAMETER;
  p->ulDeniedRights = ulDeniedRights;
  return ERR_OK;
}

RTS_RESULT UserDBObjectGetGroupRights(RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32* pulRights,
                                      RTS_UI32* pulDeniedRights) {
  UserDBLock lock;
  UserDBRights* p = FindRightsByHandles(hObject, hGroup);
  if (p == nullptr) return ERR_PARAMETER;
  if (pulRights != nullptr) *pulRights = p->ulRights;
  if (pulDeniedRights != nullptr) *pulDeniedRights = p->ulDeniedRights;
  return ERR_OK;
}

// ---------------------------------------------------------------------
// Rights.

static bool IsOwner(const UserDBUser* pUser) {
  for (UserDBGroup* g = s_pGroups; g != nullptr; g = g->pNext)
    if (strcmp(g->pszName, USERDB_GROUP_OWNER) == 0 && FindEntry(g->pUsers, pUser) != nullptr) return true;
  return false;
}

// The user's rights at one object from the groups it belongs to directly
// (member groups are not followed); "Everyone" counts only where no other
// group of the user says anything.
static void EffectiveRights(const UserDBObject* pObj, const UserDBUser* pUser, RTS_UI32* pulRights,
                            RTS_UI32* pulDenied) {
  RTS_UI32 ulRights = 0, ulDenied = 0;
  const UserDBRights* pEveryone = nullptr;
  for (const UserDBRights* r = pObj->pRights; r != nullptr; r = r->pNext) {
    if (FindEntry(r->pGroup->pUsers, pUser) == nullptr) continue;
    if (strcmp(r->pGroup->pszName, USERDB_GROUP_EVERYONE) == 0) {
      pEveryone = r;
      continue;
    }
    ulRights |= r->ulRights;
    ulDenied |= r->ulDeniedRights;
  }
  if (ulRights == 0 && ulDenied == 0 && pEveryone != nullptr) {
    ulRights = pEveryone->ulRights;
    ulDenied = pEveryone->ulDeniedRights;
  }
  *pulRights = ulRights;
  *pulDenied = ulDenied;
}

// Rights at the path: the object's, else its nearest existing ancestor's.
// *ppAt gets the object that gave them (none for the owner or a path of
// one segment that names nothing).
static RTS_RESULT PathRights(const char* pszObject, const UserDBUser* pUser, RTS_UI32* pulRights,
                             RTS_UI32* pulDenied, PathSegments* pSegs, const UserDBObject** ppAt) {
  *ppAt = nullptr;
  pSegs->count = 0;
  if (IsOwner(pUser)) {
    *pulRights = USERDB_RIGHTS_ALL;
    *pulDenied = USERDB_RIGHTS_NONE;
    return ERR_OK;
  }
  if (!SplitPath(pszObject, nullptr, pSegs)) return ERR_PARAMETER;
  const UserDBObject* pObj = ResolveSegments(*pSegs, pSegs->count, nullptr);
  if (pObj == nullptr) {
    if (pSegs->count == 1) {
      *pulRights = 0;
      *pulDenied = 0;
      return ERR_OK;
    }
    pObj = NearestAncestor(*pSegs);
    if (pObj == nullptr) return ERR_PARAMETER;
  }
  EffectiveRights(pObj, pUser, pulRights, pulDenied);
  *ppAt = pObj;
  return ERR_OK;
}

RTS_RESULT UserDBObjectGetRights(const char* pszObject, RTS_HANDLE hUser, RTS_UI32* pulRights,
                                 RTS_UI32* pulDeniedRights) {
  if (pszObject == nullptr || hUser == RTS_INVALID_HANDLE || pulRights == nullptr) return ERR_PARAMETER;
  UserDBLock lock;
  const UserDBUser* pUser = FindUser(hUser);
  if (pUser == nullptr) return ERR_PARAMETER;
  PathSegments segs;
  const UserDBObject* pAt = nullptr;
  RTS_UI32 ulDenied = 0;
  RTS_RESULT r = PathRights(pszObject, pUser, pulRights, &ulDenied, &segs, &pAt);
  if (r == ERR_OK && pulDeniedRights != nullptr) *pulDeniedRights = ulDenied;
  return r;
}

// 0 granted, ERR_USERDB_ACCESS_DENIED refused, ERR_PENDING undecided.
static RTS_RESULT Decide(RTS_UI32 ulRequested, RTS_UI32 ulRights, RTS_UI32 ulDenied) {
  if ((ulRequested & ulRights) == ulRequested) return ERR_OK;
  if ((ulRequested & ulDenied) != 0) return ERR_USERDB_ACCESS_DENIED;
  return ERR_PENDING;
}

RTS_RESULT UserDBObjectHasRights(const char* pszObject, RTS_HANDLE hUser, RTS_UI32 ulRequestedRights) {
  if (pszObject == nullptr || hUser == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  UserDBLock lock;
  const UserDBUser* pUser = FindUser(hUser);
  if (pUser == nullptr) return ERR_PARAMETER;
  PathSegments segs;
  const UserDBObject* pAt = nullptr;
  RTS_UI32 ulRights = 0, ulDenied = 0;
  RTS_RESULT r = PathRights(pszObject, pUser, &ulRights, &ulDenied, &segs, &pAt);
  if (r != ERR_OK) return r;
  r = Decide(ulRequestedRights, ulRights, ulDenied);
  if (r != ERR_PENDING || pAt == nullptr) return r == ERR_PENDING ? ERR_OK : r;
  // Upwards: the nearest existing ancestor of the path (unless that gave
  // the rights just decided), then father by father.
  const UserDBObject* pNext = NearestAncestor(segs);
  if (pNext == pAt) pNext = pAt->pFather;
  for (const UserDBObject* o = pNext; o != nullptr; o = o->pFather) {
    EffectiveRights(o, pUser, &ulRights, &ulDenied);
    r = Decide(ulRequestedRights, ulRights, ulDenied);
    if (r != ERR_PENDING) return r;
  }
  return ERR_OK;
}

// The initial owner password.

RTS_RESULT UserDBSetInitialOwnerPassword(RTS_HANDLE hUser) {
  UserDBLock lock;
  UserDBUser* pUser = FindUser(hUser);
  if (pUser == nullptr) return ERR_PARAMETER;
  char szPassword[256];
  int len = sizeof szPassword;
  bool bSet = pICmpSettings != nullptr &&
              pICmpSettings->ISettgGetStringValue(USERDB_SETTINGS_SECTION, USERDB_KEY_OWNER_PASSWORD, szPassword,
                                                  &len, nullptr, 0) == ERR_OK;
  szPassword[sizeof szPassword - 1] = '\0';
  // Unset (or empty) leaves no password that could match: nobody logs in
  // as the owner until the setting is made.
  if (!bSet || szPassword[0] == '\0') {
    memset(pUser->szPasswordMD5, 0, sizeof pUser->szPasswordMD5);
    pUser->ulPasswordType = PASSWORD_TYPE_NONE;
    memset(szPassword, 0, sizeof szPassword);
    return ERR_OK;
  }
  RTS_RESULT r = UserDBSetPassword(hUser, szPassword);
  memset(szPassword, 0, sizeof szPassword);
  return r;
}

// ---------------------------------------------------------------------
// Life cycle.

static RTS_RESULT CreatePools(void) {
  if (pICmpMemPool == nullptr) return ERR_NOTINITIALIZED;
  s_hUserPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(UserDBUser), sizeof s_abyUserPool, s_abyUserPool, nullptr);
  s_hGroupPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(UserDBGroup), sizeof s_abyGroupPool, s_abyGroupPool, nullptr);
  s_hEntryPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(UserDBEntry), sizeof s_abyEntryPool, s_abyEntryPool, nullptr);
  s_hObjectPool =
      pICmpMemPool->IMemPoolCreateStatic(sizeof(UserDBObject), sizeof s_abyObjectPool, s_abyObjectPool, nullptr);
  s_hRightsPool =
      pICmpMemPool->IMemPoolCreateStatic(sizeof(UserDBRights), sizeof s_abyRightsPool, s_abyRightsPool, nullptr);
  s_hLockPool = pICmpMemPool->IMemPoolCreateStatic(0, sizeof s_abyLockPool, s_abyLockPool, nullptr);
  return ERR_OK;
}

static void DeletePools(void) {
  RTS_HANDLE* ahPools[] = {&s_hUserPool, &s_hGroupPool, &s_hEntryPool, &s_hObjectPool, &s_hRightsPool, &s_hLockPool};
  for (RTS_HANDLE* ph : ahPools) {
    if (*ph != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolDelete(*ph, USERDB_CMP_NAME);
    *ph = RTS_INVALID_HANDLE;
  }
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      // The users first, so that the rights file finds its groups.
      if (CreatePools() == ERR_OK) {
        UserDBLoad();
        UserDBRightsLoad();
      }
      break;
    case CH_EXIT:
      UserDBRelease();
      UserDBRightsRelease();
      DeletePools();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPUSERDB_IMPORTS);
  return ERR_OK;
}

// The entry may run again after a restart of the runtime: start empty.
static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPUSERDB_IMPORTS);
  s_hUserPool = s_hGroupPool = s_hEntryPool = s_hObjectPool = s_hRightsPool = s_hLockPool = RTS_INVALID_HANDLE;
  s_pUsers = nullptr;
  s_pGroups = nullptr;
  s_pObjects = nullptr;
  s_ulNextObjectID = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpUserDB, ICmpUserDB, ITFID_ICmpUserDB, CMPUSERDB_API)
CMP_SINGLETON(CCmpUserDB, ICmpUserDB, CLASSID_CCmpUserDB)
CMP_VERSION(CMP_VERSION_CmpUserDB)
CMP_ENTRY_WITH(CmpUserDB, CMPID_CmpUserDB, CLASSID_CCmpUserDB, EntryInit)
