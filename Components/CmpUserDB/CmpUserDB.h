#pragma once
// The user database: users with password digests, groups with their
// members, and the object tree with each group's granted and denied
// rights; loaded from and stored to "UserMgmtDB.csv" and
// "UserMgmtRightsDB.csv". Only the user manager calls it.

#include "CmpItf.h"

#define CMPID_CmpUserDB 100
#define CLASSID_CCmpUserDB 54
#define ITFID_ICmpUserDB 56
#define CMP_VERSION_CmpUserDB 0x03040300

#define USERDB_FILE_USERS "UserMgmtDB.csv"
#define USERDB_FILE_RIGHTS "UserMgmtRightsDB.csv"

// Settings of section "CmpUserDB": the password that user "Owner" gets
// when the database has to create it. No default: while it is unset that
// user has no password that could match.
#define USERDB_SETTINGS_SECTION "CmpUserDB"
#define USERDB_KEY_OWNER_PASSWORD "InitialOwnerPassword"

#define USERDB_GROUP_EVERYONE "Everyone"
#define USERDB_GROUP_OWNER "Owner"
#define USERDB_USER_OWNER "Owner"
#define USERDB_USER_EVERYONE "Everyone"

#define USERDB_PROPERTY_DEFAULT 0x0FFFFF7Fu
#define USERDB_PROPERTY_OWNER_GROUP 0x8Fu
#define USERDB_PROPERTY_EVERYONE_GROUP 0x4Eu

#define USERDB_RIGHTS_ALL 0xFFFFFFFFu
#define USERDB_RIGHTS_NONE 0u

// Password digest text: 32 upper-case hexadecimal digits and a zero.
#define USERDB_MD5_SIZE 33

// A requested right met a denial before any level granted it.
#define ERR_USERDB_ACCESS_DENIED 25

// Interface slot order is fixed; the user manager calls through it.
// UserDBSetInitialOwnerPassword, behind the fixed slots, gives a user the
// configured initial owner password (no password that could match while
// the setting is unset): for the "Owner" that a download of users lacks.
#define CMPUSERDB_API(X)                                                                          \
  X(RTS_RESULT, UserDBIsConfigurable, (RTS_UI32 * pulUsers, RTS_UI32* pulGroups),                \
    (pulUsers, pulGroups))                                                                        \
  X(RTS_RESULT, UserDBLoad, (void), ())                                                           \
  X(RTS_RESULT, UserDBStore, (void), ())                                                          \
  X(RTS_RESULT, UserDBRelease, (void), ())                                                        \
  X(RTS_RESULT, UserDBRightsLoad, (void), ())                                                     \
  X(RTS_RESULT, UserDBRightsStore, (void), ())                                                    \
  X(RTS_RESULT, UserDBRightsRelease, (void), ())                                                  \
  X(RTS_HANDLE, UserDBAdd, (const char* pszUser, RTS_RESULT* pResult), (pszUser, pResult))       \
  X(RTS_RESULT, UserDBRemove, (RTS_HANDLE hUser), (hUser))                                        \
  X(RTS_RESULT, UserDBSetPassword, (RTS_HANDLE hUser, const char* pszPassword),                  \
    (hUser, pszPassword))                                                                         \
  X(RTS_RESULT, UserDBGetPasswordMD5, (RTS_HANDLE hUser, char* pszMD5, RTS_I32* piMaxLen),       \
    (hUser, pszMD5, piMaxLen))                                                                    \
  X(RTS_RESULT, UserDBSetPasswordMD5,                                                             \
    (RTS_HANDLE hUser, const char* pszMD5, RTS_I32* piMaxLen), (hUser, pszMD5, piMaxLen))         \
  X(RTS_HANDLE, UserDBGetFirst, (RTS_RESULT * pResult), (pResult))                                \
  X(RTS_HANDLE, UserDBGetNext, (RTS_HANDLE hPrevUser, RTS_RESULT* pResult),                      \
    (hPrevUser, pResult))                                                                         \
  X(RTS_HANDLE, UserDBOpen, (const char* pszUser, RTS_RESULT* pResult), (pszUser, pResult))      \
  X(RTS_RESULT, UserDBClose, (RTS_HANDLE hUser), (hUser))                                         \
  X(RTS_RESULT, UserDBCheckPassword, (RTS_HANDLE hUser, const char* pszPassword),                \
    (hUser, pszPassword))                                                                         \
  X(RTS_RESULT, UserDBGetName, (RTS_HANDLE hUser, char* pszUser, RTS_I32* piMaxLen),             \
    (hUser, pszUser, piMaxLen))                                                                   \
  X(RTS_RESULT, UserDBGetProperty, (RTS_HANDLE hUser, RTS_UI32 * pulProperty),                   \
    (hUser, pulProperty))                                                                         \
  X(RTS_RESULT, UserDBSetProperty, (RTS_HANDLE hUser, RTS_UI32 ulProperty), (hUser, ulProperty)) \
  X(RTS_HANDLE, UserDBGetFirstGroup, (RTS_HANDLE hUser, RTS_RESULT * pResult), (hUser, pResult)) \
  X(RTS_HANDLE, UserDBGetNextGroup,                                                               \
    (RTS_HANDLE hUser, RTS_HANDLE hPrevGroup, RTS_RESULT * pResult),                              \
    (hUser, hPrevGroup, pResult))                                                                 \
  X(RTS_HANDLE, UserDBGroupAdd, (const char* pszGroup, RTS_RESULT* pResult),                     \
    (pszGroup, pResult))                                                                          \
  X(RTS_RESULT, UserDBGroupRemove, (RTS_HANDLE hGroup), (hGroup))                                 \
  X(RTS_HANDLE, UserDBGroupGetFirst, (RTS_RESULT * pResult), (pResult))                           \
  X(RTS_HANDLE, UserDBGroupGetNext, (RTS_HANDLE hPrevGroup, RTS_RESULT * pResult),               \
    (hPrevGroup, pResult))                                                                        \
  X(RTS_HANDLE, UserDBGroupOpen, (const char* pszGroup, RTS_RESULT* pResult),                    \
    (pszGroup, pResult))                                                                          \
  X(RTS_RESULT, UserDBGroupClose, (RTS_HANDLE hGroup), (hGroup))                                  \
  X(RTS_RESULT, UserDBGroupGetName, (RTS_HANDLE hGroup, char* pszGroup, RTS_I32* piMaxLen),      \
    (hGroup, pszGroup, piMaxLen))                                                                 \
  X(RTS_RESULT, UserDBGroupGetProperty, (RTS_HANDLE hGroup, RTS_UI32 * pulProperty),             \
    (hGroup, pulProperty))                                                                        \
  X(RTS_RESULT, UserDBGroupSetProperty, (RTS_HANDLE hGroup, RTS_UI32 ulProperty),                \
    (hGroup, ulProperty))                                                                         \
  X(RTS_RESULT, UserDBGroupAddUser, (RTS_HANDLE hGroup, RTS_HANDLE hUser), (hGroup, hUser))      \
  X(RTS_RESULT, UserDBGroupRemoveUser, (RTS_HANDLE hGroup, RTS_HANDLE hUser), (hGroup, hUser))   \
  X(RTS_RESULT, UserDBGroupHasUser, (RTS_HANDLE hGroup, RTS_HANDLE hUser), (hGroup, hUser))      \
  X(RTS_HANDLE, UserDBGroupGetFirstUser, (RTS_HANDLE hGroup, RTS_RESULT * pResult),              \
    (hGroup, pResult))                                                                            \
  X(RTS_HANDLE, UserDBGroupGetNextUser,                                                           \
    (RTS_HANDLE hGroup, RTS_HANDLE hPrevUser, RTS_RESULT * pResult),                              \
    (hGroup, hPrevUser, pResult))                                                                 \
  X(RTS_RESULT, UserDBGroupAddMember, (RTS_HANDLE hGroup, RTS_HANDLE hMember),                   \
    (hGroup, hMember))                                                                            \
  X(RTS_RESULT, UserDBGroupRemoveMember, (RTS_HANDLE hGroup, RTS_HANDLE hMember),                \
    (hGroup, hMember))                                                                            \
  X(RTS_RESULT, UserDBGroupHasMember, (RTS_HANDLE hGroup, RTS_HANDLE hMember),                   \
    (hGroup, hMember))                                                                            \
  X(RTS_HANDLE, UserDBGroupGetFirstMember, (RTS_HANDLE hGroup, RTS_RESULT * pResult),            \
    (hGroup, pResult))                                                                            \
  X(RTS_HANDLE, UserDBGroupGetNextMember,                                                         \
    (RTS_HANDLE hGroup, RTS_HANDLE hPrevMember, RTS_RESULT * pResult),                            \
    (hGroup, hPrevMember, pResult))                                                               \
  X(RTS_HANDLE, UserDBObjectAdd, (const char* pszObject, RTS_RESULT* pResult),                   \
    (pszObject, pResult))                                                                         \
  X(RTS_HANDLE, UserDBObjectAddChild,                                                             \
    (RTS_HANDLE hFatherObject, const char* pszObject, RTS_RESULT* pResult),                       \
    (hFatherObject, pszObject, pResult))                                                          \
  X(RTS_RESULT, UserDBObjectRemove, (RTS_HANDLE hObject), (hObject))                              \
  X(RTS_RESULT, UserDBObjectGetID, (RTS_HANDLE hObject, RTS_UI32 * pulID), (hObject, pulID))     \
  X(RTS_RESULT, UserDBObjectSetID, (RTS_HANDLE hObject, RTS_UI32 ulID), (hObject, ulID))         \
  X(RTS_HANDLE, UserDBObjectGetFirst, (RTS_RESULT * pResult), (pResult))                          \
  X(RTS_HANDLE, UserDBObjectGetNext, (RTS_HANDLE hPrevObject, RTS_RESULT * pResult),             \
    (hPrevObject, pResult))                                                                       \
  X(RTS_HANDLE, UserDBObjectGetFirstChild, (RTS_HANDLE hObject, RTS_RESULT * pResult),           \
    (hObject, pResult))                                                                           \
  X(RTS_HANDLE, UserDBObjectGetNextChild,                                                         \
    (RTS_HANDLE hObject, RTS_HANDLE hPrevChild, RTS_RESULT * pResult),                            \
    (hObject, hPrevChild, pResult))                                                               \
  X(RTS_HANDLE, UserDBObjectGetFather, (RTS_HANDLE hObject, RTS_RESULT * pResult),               \
    (hObject, pResult))                                                                           \
  X(RTS_HANDLE, UserDBObjectGetFirstGroup, (RTS_HANDLE hObject, RTS_RESULT * pResult),           \
    (hObject, pResult))                                                                           \
  X(RTS_HANDLE, UserDBObjectGetNextGroup,                                                         \
    (RTS_HANDLE hObject, RTS_HANDLE hPrevGroup, RTS_RESULT * pResult),                            \
    (hObject, hPrevGroup, pResult))                                                               \
  X(RTS_HANDLE, UserDBObjectOpen, (const char* pszObject, RTS_RESULT* pResult),                  \
    (pszObject, pResult))                                                                         \
  X(RTS_RESULT, UserDBObjectClose, (RTS_HANDLE hObject), (hObject))                               \
  X(RTS_RESULT, UserDBObjectGetName, (RTS_HANDLE hObject, char* pszObject, RTS_I32* piMaxLen),   \
    (hObject, pszObject, piMaxLen))                                                               \
  X(RTS_RESULT, UserDBObjectGetPath, (RTS_HANDLE hObject, char* pszPath, RTS_I32* piMaxLen),     \
    (hObject, pszPath, piMaxLen))                                                                 \
  X(RTS_RESULT, UserDBObjectAddGroup, (RTS_HANDLE hObject, RTS_HANDLE hGroup),                   \
    (hObject, hGroup))                                                                            \
  X(RTS_RESULT, UserDBObjectRemoveGroup, (RTS_HANDLE hObject, RTS_HANDLE hGroup),                \
    (hObject, hGroup))                                                                            \
  X(RTS_RESULT, UserDBObjectSetGroupRights,                                                       \
    (RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 ulRights), (hObject, hGroup, ulRights))      \
  X(RTS_RESULT, UserDBObjectSetGroupDeniedRights,                                                 \
    (RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 ulDeniedRights),                             \
    (hObject, hGroup, ulDeniedRights))                                                            \
  X(RTS_RESULT, UserDBObjectGetGroupRights,                                                       \
    (RTS_HANDLE hObject, RTS_HANDLE hGroup, RTS_UI32 * pulRights, RTS_UI32 * pulDeniedRights),    \
    (hObject, hGroup, pulRights, pulDeniedRights))                                                \
  X(RTS_RESULT, UserDBObjectHasRights,                                                            \
    (const char* pszObject, RTS_HANDLE hUser, RTS_UI32 ulRequestedRights),                        \
    (pszObject, hUser, ulRequestedRights))                                                        \
  X(RTS_RESULT, UserDBObjectGetRights,                                                            \
    (const char* pszObject, RTS_HANDLE hUser, RTS_UI32* pulRights, RTS_UI32* pulDeniedRights),    \
    (pszObject, hUser, pulRights, pulDeniedRights))                                               \
  X(RTS_RESULT, UserDBSetInitialOwnerPassword, (RTS_HANDLE hUser), (hUser))
CMP_DECLARE_API(CMPUSERDB_API)
CMP_DECLARE_ITF(ICmpUserDB, CMPUSERDB_API)
CMP_DECLARE_ENTRY(CmpUserDB)
