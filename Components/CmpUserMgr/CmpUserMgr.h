#pragma once
// The user manager: logins and password checks, online sessions bound to
// users, rights checks on object paths by session or by user, objects
// registered by other components, password scrambling for the transfer,
// and the access-error fragment a service answers with when a rights
// check fails. The only way to the user database.

#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpUserMgr 97
#define CLASSID_CCmpUserMgr 53
#define ITFID_ICmpUserMgr 47
#define CMP_VERSION_CmpUserMgr 0x03040300

// Rights masks the services ask for.
#define USERDB_RIGHT_VIEW 0x1u
#define USERDB_RIGHT_MODIFY 0x2u

// The service group of user management.
#define SRV_GROUP_USERMGMT 12

// The object of user management itself.
#define USERMGR_OBJECT_USERMGMT "Device.UserManagement"

// The only password scrambling there is.
#define USERMGR_CRYPT_TYPE_XOR 1u
// Characters of the transfer key, and the shortest scrambled password.
#define USERMGR_TRANSFER_KEY_LEN 32
#define USERMGR_CRYPT_MIN_LEN 32u

// Settings of section "CmpUserMgr": the transfer key that scrambled
// passwords are made with. No default and never logged: while it is
// unset, scrambled logins are refused and plain ones still work.
#define USERMGR_SETTINGS_SECTION "CmpUserMgr"
#define USERMGR_KEY_TRANSFER_KEY "PasswordTransferKey"

// Session table: static room, then one heap entry at a time.
#define USERMGR_STATIC_SESSIONS 8

// Tags of the access-error fragment.
#define TAG_USERMGR_CRYPT_TYPE 0x22
#define TAG_USERMGR_CHALLENGE 0x23
#define TAG_USERMGR_RESULT_CONTAINER 0x82
#define TAG_USERMGR_RESULT 0x20
#define TAG_USERMGR_OBJECT_CONTAINER 0x83
#define TAG_USERMGR_OBJECT 3
#define TAG_USERMGR_RIGHTS 8

// Other components call through the interface: the slot order is fixed.
#define CMPUSERMGR_API(X)                                                                         \
  X(RTS_HANDLE, UserMgrLogin, (const char* pszUser, RTS_RESULT* pResult), (pszUser, pResult))    \
  X(RTS_RESULT, UserMgrLogout, (RTS_HANDLE hUser), (hUser))                                       \
  X(RTS_RESULT, UserMgrCheckPassword, (RTS_HANDLE hUser, const char* pszPassword),               \
    (hUser, pszPassword))                                                                         \
  X(RTS_RESULT, UserMgrLogoutBySessionId, (RTS_UI32 ulSessionId), (ulSessionId))                  \
  X(RTS_RESULT, UserMgrHasAccessRights,                                                           \
    (const char* pszObject, RTS_UI32 ulSessionId, RTS_UI32 ulRequestedRights),                    \
    (pszObject, ulSessionId, ulRequestedRights))                                                  \
  X(RTS_RESULT, UserMgrGetAccessRights,                                                           \
    (const char* pszObject, RTS_UI32 ulSessionId, RTS_UI32* pulRights,                            \
     RTS_UI32* pulDeniedRights),                                                                  \
    (pszObject, ulSessionId, pulRights, pulDeniedRights))                                         \
  X(RTS_RESULT, UserMgrHasUserAccessRights,                                                       \
    (const char* pszObject, RTS_HANDLE hUser, RTS_UI32 ulRequestedRights),                        \
    (pszObject, hUser, ulRequestedRights))                                                        \
  X(RTS_RESULT, UserMgrGetUserAccessRights,                                                       \
    (const char* pszObject, RTS_HANDLE hUser, RTS_UI32* pulRights, RTS_UI32* pulDeniedRights),    \
    (pszObject, hUser, pulRights, pulDeniedRights))                                               \
  X(RTS_RESULT, UserMgrAddSessionId, (RTS_HANDLE hUser, RTS_UI32 * pulSessionId),                \
    (hUser, pulSessionId))                                                                        \
  X(RTS_RESULT, UserMgrRemoveSessionId, (RTS_UI32 ulSessionId), (ulSessionId))                    \
  X(RTS_HANDLE, UserMgrFindUserBySessionId, (RTS_UI32 ulSessionId, RTS_RESULT * pResult),        \
    (ulSessionId, pResult))                                                                       \
  X(RTS_RESULT, UserMgrAddOnlineAccessError,                                                      \
    (BINTAGWRITER * pWriter, RTS_RESULT Result, const char* pszObject,                            \
     RTS_UI32 ulRequestedRights, RTS_UI32 ulSessionId),                                           \
    (pWriter, Result, pszObject, ulRequestedRights, ulSessionId))                                 \
  X(RTS_HANDLE, UserMgrObjectAdd, (const char* pszObject, RTS_RESULT* pResult),                  \
    (pszObject, pResult))                                                                         \
  X(RTS_HANDLE, UserMgrObjectAddChild,                                                            \
    (RTS_HANDLE hFatherObject, const char* pszObject, RTS_RESULT* pResult),                       \
    (hFatherObject, pszObject, pResult))                                                          \
  X(RTS_RESULT, UserMgrObjectRemove, (RTS_HANDLE hObject), (hObject))                             \
  X(RTS_HANDLE, UserMgrObjectOpen, (const char* pszObject, RTS_RESULT* pResult),                 \
    (pszObject, pResult))                                                                         \
  X(RTS_RESULT, UserMgrObjectClose, (RTS_HANDLE hObject), (hObject))                              \
  X(RTS_RESULT, UserMgrGetChallenge, (RTS_UI32 * pulChallenge), (pulChallenge))                   \
  X(RTS_RESULT, UserMgrCryptPassword,                                                             \
    (const char* pszPassword, RTS_UI8* pbyBuffer, RTS_UI32* pulLen, RTS_UI32 ulType,              \
     RTS_UI32 ulChallenge),                                                                       \
    (pszPassword, pbyBuffer, pulLen, ulType, ulChallenge))                                        \
  X(RTS_RESULT, UserMgrDecryptPassword,                                                           \
    (const RTS_UI8* pbyData, RTS_UI32 ulCount, RTS_UI32 ulType, RTS_UI32 ulChallenge,             \
     char* pszBuffer, RTS_UI32* pulLen),                                                          \
    (pbyData, ulCount, ulType, ulChallenge, pszBuffer, pulLen))

CMP_DECLARE_API(CMPUSERMGR_API)
CMP_DECLARE_ITF(ICmpUserMgr, CMPUSERMGR_API)
CMP_DECLARE_ENTRY(CmpUserMgr)

// The handler of service group 12, registered with the service server.
RTS_RESULT UserMgrServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                 PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer);
