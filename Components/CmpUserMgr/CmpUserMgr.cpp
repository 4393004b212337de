#include "CmpUserMgr.h"

#include <cstdlib>
#include <cstring>

#include "CmpLog.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserDB.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"

CMP_CM_STATICS

#define CMPUSERMGR_IMPORTS(I) \
  I(CmpBinTagUtil)            \
  I(CmpLog)                   \
  I(CmpSettings)              \
  I(CmpSrv)                   \
  I(CmpUserDB)                \
  I(SysMem)                   \
  I(SysTime)
CMP_IMPORT_POINTERS(CMPUSERMGR_IMPORTS)

#define USERMGR_MEM_NAME "CmpUserMgr"
#define USERMGR_NAME_SIZE 256
#define USERMGR_TAG_ERROR 0xFF7F
#define USERMGR_DIGEST_ROOM 128

// One bound session. The user's name is kept so that the session can be
// bound again to the same user once a download has rebuilt the users.
typedef struct tagUserMgrSession {
  RTS_UI32 ulSessionId;
  RTS_HANDLE hUser;
  struct tagUserMgrSession* pNext;
  RTS_I32 iHeap;  // 0 static room, 1 from SysMem, 2 from the C heap
  char szUser[USERMGR_NAME_SIZE];
} UserMgrSession;

static UserMgrSession s_StaticSessions[USERMGR_STATIC_SESSIONS];
static UserMgrSession* s_pSessions;      // newest first
static UserMgrSession* s_pFreeSessions;
static RTS_I32 s_bSessionTable;

// One lock over the session table and every use of the database: a
// rights check never sees a database that a download is rebuilding.
static ISysSem* s_pLock;
static RTS_HANDLE s_hUserMgmtObject = RTS_INVALID_HANDLE;

namespace {
struct MgrLock {
  MgrLock() {
    if (s_pLock != nullptr) s_pLock->ISysSemEnter();
  }
  ~MgrLock() {
    if (s_pLock != nullptr) s_pLock->ISysSemLeave();
  }
  MgrLock(const MgrLock&) = delete;
  MgrLock& operator=(const MgrLock&) = delete;
};
}  // namespace

static RTS_HANDLE Fail(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return RTS_INVALID_HANDLE;
}

/* ---- session table ---------------------------------------------------- */

static UserMgrSession* FindSession(RTS_UI32 ulSessionId) {
  for (UserMgrSession* s = s_pSessions; s != nullptr; s = s->pNext)
    if (s->ulSessionId == ulSessionId) return s;
  return nullptr;
}

static UserMgrSession* TakeSession(void) {
  UserMgrSession* s = s_pFreeSessions;
  if (s != nullptr) {
    s_pFreeSessions = s->pNext;
    return s;
  }
  RTS_RESULT r = ERR_FAILED;
  if (pISysMem != nullptr) {
    s = static_cast<UserMgrSession*>(pISysMem->ISysMemAllocData(USERMGR_MEM_NAME, sizeof(UserMgrSession), &r));
    if (s != nullptr) s->iHeap = 1;
  } else {
    s = static_cast<UserMgrSession*>(calloc(1, sizeof(UserMgrSession)));
    if (s != nullptr) s->iHeap = 2;
  }
  return s;
}

static void FreeSessionMemory(UserMgrSession* s) {
  if (s->iHeap == 1 && pISysMem != nullptr)
    pISysMem->ISysMemFreeData(USERMGR_MEM_NAME, s);
  else if (s->iHeap == 2)
    free(s);
}

static void UnlinkSession(UserMgrSession* pGone) {
  for (UserMgrSession** pp = &s_pSessions; *pp != nullptr; pp = &(*pp)->pNext) {
    if (*pp == pGone) {
      *pp = pGone->pNext;
      break;
    }
  }
  memset(pGone->szUser, 0, sizeof(pGone->szUser));
  pGone->pNext = s_pFreeSessions;
  s_pFreeSessions = pGone;
}

static void CreateSessionTable(void) {
  s_pSessions = nullptr;
  s_pFreeSessions = nullptr;
  for (int i = USERMGR_STATIC_SESSIONS - 1; i >= 0; i--) {
    memset(&s_StaticSessions[i], 0, sizeof(s_StaticSessions[i]));
    s_StaticSessions[i].pNext = s_pFreeSessions;
    s_pFreeSessions = &s_StaticSessions[i];
  }
  s_bSessionTable = 1;
}

static void DeleteSessionTable(void) {
  s_bSessionTable = 0;
  UserMgrSession* lists[2] = {s_pSessions, s_pFreeSessions};
  for (UserMgrSession* s : lists) {
    while (s != nullptr) {
      UserMgrSession* next = s->pNext;
      FreeSessionMemory(s);
      s = next;
    }
  }
  s_pSessions = nullptr;
  s_pFreeSessions = nullptr;
}

// After the users were rebuilt, a session keeps its user only when a user
// of that name exists again; the others end. No session may keep the
// handle of a user that is gone: its memory may already hold another.
static void RebindSessions(void) {
  UserMgrSession* s = s_pSessions;
  while (s != nullptr) {
    UserMgrSession* next = s->pNext;
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = pICmpUserDB != nullptr && s->szUser[0] != '\0' ? pICmpUserDB->IUserDBOpen(s->szUser, &r)
                                                                  : RTS_INVALID_HANDLE;
    if (h == RTS_INVALID_HANDLE || r != ERR_OK)
      UnlinkSession(s);
    else
      s->hUser = h;
    s = next;
  }
}

// Whether the database holds no users at all: user management is then
// not in use, as a login reports with 12.
static bool UserManagementOff(void) {
  if (pICmpUserDB == nullptr) return true;
  RTS_RESULT r = ERR_OK;
  return pICmpUserDB->IUserDBGetFirst(&r) == RTS_INVALID_HANDLE;
}

/* ---- the transfer key ------------------------------------------------- */

// Reads the key into pszKey (33 bytes); false while it is unset or not
// exactly 32 characters. The caller wipes the buffer after use.
static bool ReadTransferKey(char* pszKey) {
  memset(pszKey, 0, USERMGR_TRANSFER_KEY_LEN + 1);
  if (pICmpSettings == nullptr) return false;
  char szValue[USERMGR_TRANSFER_KEY_LEN + 8];
  int len = sizeof(szValue);
  bool bSet = pICmpSettings->ISettgGetStringValue(USERMGR_SETTINGS_SECTION, USERMGR_KEY_TRANSFER_KEY, szValue,
                                                   &len, nullptr, 0) == ERR_OK;
  szValue[sizeof(szValue) - 1] = '\0';
  bSet = bSet && strlen(szValue) == USERMGR_TRANSFER_KEY_LEN;
  if (bSet) memcpy(pszKey, szValue, USERMGR_TRANSFER_KEY_LEN);
  memset(szValue, 0, sizeof(szValue));
  return bSet;
}

static void Scramble(const RTS_UI8* pIn, RTS_UI8* pOut, RTS_UI32 n, const char* pszKey, RTS_UI32 ulChallenge) {
  const RTS_UI8 c[4] = {static_cast<RTS_UI8>(ulChallenge & 0xFF), 0, 0, 0};
  for (RTS_UI32 i = 0; i < n; i++)
    pOut[i] = static_cast<RTS_UI8>(pIn[i] ^ static_cast<RTS_UI8>(static_cast<RTS_UI8>(pszKey[i % 32]) + c[i % 4]));
}

/* ---- the API ---------------------------------------------------------- */

RTS_HANDLE UserMgrLogin(const char* pszUser, RTS_RESULT* pResult) {
  if (pICmpUserDB == nullptr) return Fail(pResult, ERR_NOTIMPLEMENTED);
  MgrLock lock;
  // No name at all logs in as "Everyone".
  const char* pszName = pszUser != nullptr && pszUser[0] != '\0' ? pszUser : USERDB_USER_EVERYONE;
  return pICmpUserDB->IUserDBOpen(pszName, pResult);
}

RTS_RESULT UserMgrLogout(RTS_HANDLE hUser) {
  if (pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;
  MgrLock lock;
  return pICmpUserDB->IUserDBClose(hUser);
}

RTS_RESULT UserMgrCheckPassword(RTS_HANDLE hUser, const char* pszPassword) {
  if (pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;
  MgrLock lock;
  return pICmpUserDB->IUserDBCheckPassword(hUser, pszPassword != nullptr ? pszPassword : "");
}

RTS_RESULT UserMgrAddSessionId(RTS_HANDLE hUser, RTS_UI32* pulSessionId) {
  MgrLock lock;
  if (!s_bSessionTable || pulSessionId == nullptr) return ERR_NOTINITIALIZED;
  char szUser[USERMGR_NAME_SIZE];
  RTS_I32 len = sizeof(szUser);
  // Only a user of the database can be bound: its name lets the binding
  // survive a download that keeps the user.
  if (pICmpUserDB == nullptr || pICmpUserDB->IUserDBGetName(hUser, szUser, &len) != ERR_OK || szUser[0] == '\0')
    return ERR_PARAMETER;
  UserMgrSession* s = FindSession(*pulSessionId);
  if (s == nullptr) {
    s = TakeSession();
    if (s == nullptr) return ERR_NOMEMORY;
    s->ulSessionId = *pulSessionId;
    s->pNext = s_pSessions;
    s_pSessions = s;
  }
  s->hUser = hUser;
  memcpy(s->szUser, szUser, sizeof(s->szUser));
  return ERR_OK;
}

RTS_RESULT UserMgrRemoveSessionId(RTS_UI32 ulSessionId) {
  MgrLock lock;
  if (!s_bSessionTable) return ERR_NOTINITIALIZED;
  UserMgrSession* s = FindSession(ulSessionId);
  if (s == nullptr) return ERR_PARAMETER;
  UnlinkSession(s);
  return ERR_OK;
}

RTS_HANDLE UserMgrFindUserBySessionId(RTS_UI32 ulSessionId, RTS_RESULT* pResult) {
  MgrLock lock;
  if (!s_bSessionTable) return Fail(pResult, ERR_NOTINITIALIZED);
  UserMgrSession* s = FindSession(ulSessionId);
  if (s == nullptr) return Fail(pResult, ERR_PARAMETER);
  if (pResult != nullptr) *pResult = ERR_OK;
  return s->hUser;
}

RTS_RESULT UserMgrLogoutBySessionId(RTS_UI32 ulSessionId) {
  MgrLock lock;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hUser = UserMgrFindUserBySessionId(ulSessionId, &r);
  if (hUser == RTS_INVALID_HANDLE || r != ERR_OK) return r != ERR_OK ? r : ERR_PARAMETER;
  UserMgrRemoveSessionId(ulSessionId);
  return UserMgrLogout(hUser);
}

RTS_RESULT UserMgrHasAccessRights(const char* pszObject, RTS_UI32 ulSessionId, RTS_UI32 ulRequestedRights) {
  MgrLock lock;
  if (!s_bSessionTable) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hUser = UserMgrFindUserBySessionId(ulSessionId, &r);
  if (hUser == RTS_INVALID_HANDLE || r != ERR_OK) {
    // Where user management is not in use a login binds nothing, and
    // nothing may then be refused for it.
    if (UserManagementOff()) return ERR_OK;
    return r != ERR_OK ? r : ERR_PARAMETER;
  }
  if (pICmpUserDB == nullptr) return ERR_OK;
  return pICmpUserDB->IUserDBObjectHasRights(pszObject, hUser, ulRequestedRights);
}

RTS_RESULT UserMgrGetAccessRights(const char* pszObject, RTS_UI32 ulSessionId, RTS_UI32* pulRights,
                                  RTS_UI32* pulDeniedRights) {
  MgrLock lock;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hUser = UserMgrFindUserBySessionId(ulSessionId, &r);
  if (hUser == RTS_INVALID_HANDLE || r != ERR_OK) return r != ERR_OK ? r : ERR_PARAMETER;
  if (pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;
  return pICmpUserDB->IUserDBObjectGetRights(pszObject, hUser, pulRights, pulDeniedRights);
}

RTS_RESULT UserMgrHasUserAccessRights(const char* pszObject, RTS_HANDLE hUser, RTS_UI32 ulRequestedRights) {
  if (pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;
  MgrLock lock;
  return pICmpUserDB->IUserDBObjectHasRights(pszObject, hUser, ulRequestedRights);
}

RTS_RESULT UserMgrGetUserAccessRights(const char* pszObject, RTS_HANDLE hUser, RTS_UI32* pulRights,
                                      RTS_UI32* pulDeniedRights) {
  if (pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;
  MgrLock lock;
  return pICmpUserDB->IUserDBObjectGetRights(pszObject, hUser, pulRights, pulDeniedRights);
}

RTS_HANDLE UserMgrObjectAdd(const char* pszObject, RTS_RESULT* pResult) {
  if (pICmpUserDB == nullptr) return Fail(pResult, ERR_NOTIMPLEMENTED);
  MgrLock lock;
  return pICmpUserDB->IUserDBObjectAdd(pszObject, pResult);
}

RTS_HANDLE UserMgrObjectAddChild(RTS_HANDLE hFatherObject, const char* pszObject, RTS_RESULT* pResult) {
  if (pICmpUserDB == nullptr) return Fail(pResult, ERR_NOTIMPLEMENTED);
  MgrLock lock;
  return pICmpUserDB->IUserDBObjectAddChild(hFatherObject, pszObject, pResult);
}

RTS_RESULT UserMgrObjectRemove(RTS_HANDLE hObject) {
  if (pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;
  MgrLock lock;
  if (hObject == s_hUserMgmtObject) s_hUserMgmtObject = RTS_INVALID_HANDLE;
  return pICmpUserDB->IUserDBObjectRemove(hObject);
}

RTS_HANDLE UserMgrObjectOpen(const char* pszObject, RTS_RESULT* pResult) {
  if (pICmpUserDB == nullptr) return Fail(pResult, ERR_NOTIMPLEMENTED);
  MgrLock lock;
  return pICmpUserDB->IUserDBObjectOpen(pszObject, pResult);
}

RTS_RESULT UserMgrObjectClose(RTS_HANDLE hObject) {
  if (pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;
  MgrLock lock;
  return pICmpUserDB->IUserDBObjectClose(hObject);
}

// Challenges drawn so far: part of the seed, so that two challenges drawn
// in the same millisecond differ and a used one is not handed out again.
static RTS_UI32 s_ulChallenges;

RTS_RESULT UserMgrGetChallenge(RTS_UI32* pulChallenge) {
  if (pulChallenge == nullptr) return ERR_PARAMETER;
  RTS_UI32 ulCount = __atomic_fetch_add(&s_ulChallenges, 1u, __ATOMIC_RELAXED);
  // The count in the high bits: the seed repeats only when the clock
  // runs backwards (or wraps).
  srand((pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0) + (ulCount << 16));
  RTS_UI32 r1 = static_cast<RTS_UI32>(rand());
  RTS_UI32 r2 = static_cast<RTS_UI32>(rand());
  *pulChallenge = r1 + ((r1 * r2) << 16);
  return ERR_OK;
}

RTS_RESULT UserMgrCryptPassword(const char* pszPassword, RTS_UI8* pbyBuffer, RTS_UI32* pulLen, RTS_UI32 ulType,
                                RTS_UI32 ulChallenge) {
  if (pszPassword == nullptr || pbyBuffer == nullptr || pulLen == nullptr) return ERR_PARAMETER;
  if (ulType != USERMGR_CRYPT_TYPE_XOR) return ERR_NOT_SUPPORTED;
  RTS_SIZE len = strlen(pszPassword) + 1;
  if (len > 0x7FFFFFF0u) return ERR_PARAMETER;
  RTS_UI32 n = static_cast<RTS_UI32>(len);
  if (n < USERMGR_CRYPT_MIN_LEN) n = USERMGR_CRYPT_MIN_LEN;
  n = (n + 3u) & ~3u;
  if (*pulLen < n) {
    *pulLen = n;
    return ERR_BUFFERSIZE;
  }
  char szKey[USERMGR_TRANSFER_KEY_LEN + 1];
  if (!ReadTransferKey(szKey)) return ERR_NOT_SUPPORTED;
  memset(pbyBuffer, 0, *pulLen);
  // The password with zero bytes beyond its terminator, in place.
  memcpy(pbyBuffer, pszPassword, len);
  Scramble(pbyBuffer, pbyBuffer, n, szKey, ulChallenge);
  memset(szKey, 0, sizeof(szKey));
  *pulLen = n;
  return ERR_OK;
}

RTS_RESULT UserMgrDecryptPassword(const RTS_UI8* pbyData, RTS_UI32 ulCount, RTS_UI32 ulType, RTS_UI32 ulChallenge,
                                  char* pszBuffer, RTS_UI32* pulLen) {
  if (pbyData == nullptr || pulLen == nullptr) return ERR_PARAMETER;
  if (ulType != USERMGR_CRYPT_TYPE_XOR) return ERR_NOT_SUPPORTED;
  if (pszBuffer == nullptr) {
    *pulLen = ulCount;
    return ERR_OK;
  }
  if (*pulLen < ulCount) {
    *pulLen = ulCount;
    return ERR_BUFFERSIZE;
  }
  char szKey[USERMGR_TRANSFER_KEY_LEN + 1];
  if (!ReadTransferKey(szKey)) return ERR_NOT_SUPPORTED;
  memset(pszBuffer, 0, *pulLen);
  Scramble(pbyData, reinterpret_cast<RTS_UI8*>(pszBuffer), ulCount, szKey, ulChallenge);
  memset(szKey, 0, sizeof(szKey));
  return ERR_OK;
}

/* ---- binary tags ------------------------------------------------------ */

static RTS_RESULT PutU32(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 v) {
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 0), 0, &v, sizeof(v));
}

static RTS_RESULT PutU16(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI16 v) {
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, &v, sizeof(v));
}

// Bytes followed by zero bytes up to the next multiple of 4.
static RTS_RESULT PutFilled(BINTAGWRITER* w, RTS_UI32 ulTag, BTAG_ALIGNMENT align, const void* p, RTS_UI32 n) {
  return pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, align, 1, p, n);
}

static RTS_RESULT PutString(BINTAGWRITER* w, RTS_UI32 ulTag, const char* psz) {
  return PutFilled(w, ulTag, BTAG_ALIGN(4, 2), psz, static_cast<RTS_UI32>(strlen(psz) + 1));
}

static RTS_RESULT Open(BINTAGWRITER* w, RTS_UI32 ulTag) {
  return pICmpBinTagUtil->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 0), 0);
}

static RTS_RESULT Close(BINTAGWRITER* w, RTS_UI32 ulTag) { return pICmpBinTagUtil->IBTagWriterEndTag(w, ulTag); }

static RTS_RESULT PutError(BINTAGWRITER* w, RTS_RESULT r) {
  return PutU16(w, USERMGR_TAG_ERROR, static_cast<RTS_UI16>(r & 0xFFFF));
}

RTS_RESULT UserMgrAddOnlineAccessError(BINTAGWRITER* pWriter, RTS_RESULT Result, const char* pszObject,
                                       RTS_UI32 ulRequestedRights, RTS_UI32) {
  if (pWriter == nullptr || pICmpBinTagUtil == nullptr) return ERR_PARAMETER;
  RTS_UI32 ulChallenge = 0;
  UserMgrGetChallenge(&ulChallenge);
  RTS_RESULT r = PutU32(pWriter, TAG_USERMGR_CRYPT_TYPE, USERMGR_CRYPT_TYPE_XOR);
  if (r == ERR_OK) r = PutU32(pWriter, TAG_USERMGR_CHALLENGE, ulChallenge);
  if (r == ERR_OK) r = Open(pWriter, TAG_USERMGR_RESULT_CONTAINER);
  if (r == ERR_OK) r = PutU16(pWriter, TAG_USERMGR_RESULT, static_cast<RTS_UI16>(Result & 0xFFFF));
  if (r == ERR_OK) r = Close(pWriter, TAG_USERMGR_RESULT_CONTAINER);
  if (r == ERR_OK) r = Open(pWriter, TAG_USERMGR_OBJECT_CONTAINER);
  if (r == ERR_OK) r = PutString(pWriter, TAG_USERMGR_OBJECT, pszObject != nullptr ? pszObject : "");
  if (r == ERR_OK) r = PutU32(pWriter, TAG_USERMGR_RIGHTS, ulRequestedRights);
  if (r == ERR_OK) r = Close(pWriter, TAG_USERMGR_OBJECT_CONTAINER);
  return r;
}

static bool EnterNext(BINTAGREADER* pReader, RTS_I32 iLevel, RTS_UI32* pulTag) {
  return BTagEnterNext(pICmpBinTagUtil, pReader, iLevel, pulTag);
}

struct TagData {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
};

static TagData Content(BINTAGREADER* pReader) {
  TagData d;
  if (pICmpBinTagUtil->IBTagReaderGetContent(pReader, &d.p, &d.n) != ERR_OK) d = TagData{};
  return d;
}

// A text counts only with its terminator inside the tag.
static const char* TagText(const TagData& d) {
  if (d.p == nullptr || memchr(d.p, 0, d.n) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(d.p);
}

// A number shorter than 4 bytes is absent.
static bool TagU32(const TagData& d, RTS_UI32* pv) {
  if (d.p == nullptr || d.n < 4) return false;
  memcpy(pv, d.p, 4);
  return true;
}

/* ---- service group 12 ------------------------------------------------- */

static void LogStore(RTS_RESULT r, const char* pszOk, const char* pszFailed) {
  if (pICmpLog == nullptr) return;
  if (r == ERR_OK)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpUserMgr, LOG_INFO, ERR_OK, 0, pszOk);
  else
    pICmpLog->ILogAdd(nullptr, CMPID_CmpUserMgr, LOG_ERROR, r, 0, pszFailed);
}

// Service 1: the users and groups as they are.
static void ReadUsersAndGroups(BINTAGWRITER* w) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_UI32 ulUsers = 0, ulGroups = 0;
  db->IUserDBIsConfigurable(&ulUsers, &ulGroups);
  PutU32(w, 1, ulUsers);
  PutU32(w, 2, ulGroups);
  char szName[USERMGR_NAME_SIZE];
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE u = db->IUserDBGetFirst(&r); u != RTS_INVALID_HANDLE; u = db->IUserDBGetNext(u, &r)) {
    RTS_I32 len = sizeof(szName);
    db->IUserDBGetName(u, szName, &len);
    char szDigest[USERMGR_DIGEST_ROOM];
    memset(szDigest, 0, sizeof(szDigest));
    RTS_I32 lenDigest = sizeof(szDigest);
    db->IUserDBGetPasswordMD5(u, szDigest, &lenDigest);
    if (lenDigest < 0 || lenDigest > static_cast<RTS_I32>(sizeof(szDigest))) lenDigest = 0;
    RTS_UI32 ulProp = 0;
    db->IUserDBGetProperty(u, &ulProp);
    Open(w, 0x81);
    PutString(w, 3, szName);
    PutFilled(w, 5, BTAG_ALIGN(4, 0), szDigest, static_cast<RTS_UI32>(lenDigest));
    PutU32(w, 4, ulProp);
    Close(w, 0x81);
  }
  for (RTS_HANDLE g = db->IUserDBGroupGetFirst(&r); g != RTS_INVALID_HANDLE; g = db->IUserDBGroupGetNext(g, &r)) {
    RTS_I32 len = sizeof(szName);
    db->IUserDBGroupGetName(g, szName, &len);
    RTS_UI32 ulProp = 0;
    db->IUserDBGroupGetProperty(g, &ulProp);
    Open(w, 0x82);
    PutString(w, 3, szName);
    PutU32(w, 4, ulProp);
    for (RTS_HANDLE u = db->IUserDBGroupGetFirstUser(g, &r); u != RTS_INVALID_HANDLE;
         u = db->IUserDBGroupGetNextUser(g, u, &r)) {
      len = sizeof(szName);
      if (db->IUserDBGetName(u, szName, &len) == ERR_OK) PutString(w, 7, szName);
    }
    for (RTS_HANDLE m = db->IUserDBGroupGetFirstMember(g, &r); m != RTS_INVALID_HANDLE;
         m = db->IUserDBGroupGetNextMember(g, m, &r)) {
      len = sizeof(szName);
      if (db->IUserDBGroupGetName(m, szName, &len) == ERR_OK) PutString(w, 6, szName);
    }
    Close(w, 0x82);
  }
}

static void PutConflict(BINTAGWRITER* w, RTS_UI32 ulContainer, const char* pszName, RTS_UI32 ulProp) {
  Open(w, ulContainer);
  PutString(w, 3, pszName);
  PutU32(w, 4, ulProp);
  Close(w, ulContainer);
}

// Steps 2 and 3 of a download of users and groups: the entries that the
// download may not replace. Named entries that may be replaced lose their
// bit 0x80000000 on the way.
static int FindConflicts(BINTAGREADER* pReader, BINTAGWRITER* w) {
  ICmpUserDB* db = pICmpUserDB;
  int nConflicts = 0;
  RTS_UI32 ulTag = 0;
  while (EnterNext(pReader, 0, &ulTag)) {
    if (ulTag != 0x81 && ulTag != 0x82) continue;
    RTS_UI32 ulEntry = ulTag;
    while (EnterNext(pReader, 1, &ulTag)) {
      if (ulTag != 3) continue;
      const char* pszName = TagText(Content(pReader));
      if (pszName == nullptr) continue;
      RTS_RESULT r = ERR_OK;
      RTS_UI32 ulProp = 0;
      if (ulEntry == 0x81) {
        RTS_HANDLE u = db->IUserDBOpen(pszName, &r);
        if (u == RTS_INVALID_HANDLE || db->IUserDBGetProperty(u, &ulProp) != ERR_OK) continue;
        if ((ulProp & 0x8u) == 0) {
          PutConflict(w, 0x81, pszName, ulProp);
          nConflicts++;
        } else {
          db->IUserDBSetProperty(u, ulProp & ~0x80000000u);
        }
      } else {
        RTS_HANDLE g = db->IUserDBGroupOpen(pszName, &r);
        if (g == RTS_INVALID_HANDLE || db->IUserDBGroupGetProperty(g, &ulProp) != ERR_OK) continue;
        bool bKept = (ulProp & 0x8u) != 0 && (ulProp & 0x2u) != 0 &&
                     (strcmp(pszName, USERDB_GROUP_EVERYONE) == 0 || (ulProp & 0x4u) != 0);
        if (bKept) {
          db->IUserDBGroupSetProperty(g, ulProp & ~0x80000000u);
        } else {
          PutConflict(w, 0x82, pszName, ulProp);
          nConflicts++;
        }
      }
    }
  }
  if (nConflicts > 0) return nConflicts;

  char szName[USERMGR_NAME_SIZE];
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE u = db->IUserDBGetFirst(&r); u != RTS_INVALID_HANDLE; u = db->IUserDBGetNext(u, &r)) {
    RTS_UI32 ulProp = 0;
    RTS_I32 len = sizeof(szName);
    db->IUserDBGetProperty(u, &ulProp);
    if ((ulProp & 0x08000000u) != 0 && (ulProp & 0x10u) == 0 && db->IUserDBGetName(u, szName, &len) == ERR_OK) {
      PutConflict(w, 0x81, szName, ulProp);
      nConflicts++;
    }
  }
  for (RTS_HANDLE g = db->IUserDBGroupGetFirst(&r); g != RTS_INVALID_HANDLE; g = db->IUserDBGroupGetNext(g, &r)) {
    RTS_UI32 ulProp = 0;
    RTS_I32 len = sizeof(szName);
    db->IUserDBGroupGetProperty(g, &ulProp);
    if ((ulProp & 0x08000000u) != 0 && (ulProp & 0x10u) == 0 &&
        db->IUserDBGroupGetName(g, szName, &len) == ERR_OK) {
      PutConflict(w, 0x82, szName, ulProp);
      nConflicts++;
    }
  }
  return nConflicts;
}

// Step 5b: the users and groups of the request, element by element.
static void BuildUsersAndGroups(BINTAGREADER* pReader, BINTAGWRITER* w) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_UI32 ulTag = 0;
  while (EnterNext(pReader, 0, &ulTag)) {
    if (ulTag != 0x81 && ulTag != 0x82) continue;
    RTS_UI32 ulEntry = ulTag;
    RTS_HANDLE hCurrent = RTS_INVALID_HANDLE;
    while (EnterNext(pReader, 1, &ulTag)) {
      TagData d = Content(pReader);
      const char* pszText = TagText(d);
      RTS_UI32 v = 0;
      RTS_RESULT r = ERR_OK;
      if (ulEntry == 0x81) {
        switch (ulTag) {
          case 3:
            hCurrent = pszText != nullptr ? db->IUserDBAdd(pszText, &r) : Fail(&r, ERR_PARAMETER);
            break;
          case 5: {
            RTS_I32 len = static_cast<RTS_I32>(d.n);
            r = d.p != nullptr ? db->IUserDBSetPasswordMD5(hCurrent, reinterpret_cast<const char*>(d.p), &len)
                               : ERR_PARAMETER;
            break;
          }
          case 4:
            r = TagU32(d, &v) ? db->IUserDBSetProperty(hCurrent, v) : ERR_PARAMETER;
            break;
          default:
            break;
        }
      } else {
        switch (ulTag) {
          case 3:
            hCurrent = pszText != nullptr ? db->IUserDBGroupAdd(pszText, &r) : Fail(&r, ERR_PARAMETER);
            if (r == ERR_DUPLICATE) r = ERR_OK;
            break;
          case 4:
            r = TagU32(d, &v) ? db->IUserDBGroupSetProperty(hCurrent, v) : ERR_PARAMETER;
            break;
          case 6: {
            RTS_HANDLE m = pszText != nullptr ? db->IUserDBGroupAdd(pszText, &r) : Fail(&r, ERR_PARAMETER);
            if (r == ERR_DUPLICATE) r = ERR_OK;
            if (m != RTS_INVALID_HANDLE) r = db->IUserDBGroupAddMember(hCurrent, m);
            break;
          }
          case 7: {
            RTS_HANDLE u = RTS_INVALID_HANDLE;
            if (pszText == nullptr) {
              r = ERR_PARAMETER;
            } else {
              u = db->IUserDBOpen(pszText, &r);
              if (u == RTS_INVALID_HANDLE) u = db->IUserDBAdd(pszText, &r);
            }
            if (u != RTS_INVALID_HANDLE) r = db->IUserDBGroupAddUser(hCurrent, u);
            break;
          }
          default:
            break;
        }
      }
      if (r != ERR_OK) PutError(w, r);
    }
  }
}

// Steps 5c and 5d: the built-in groups and the owner are always there.
static void EnsureBuiltIns(void) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hOwners = db->IUserDBGroupAdd(USERDB_GROUP_OWNER, &r);
  if (hOwners != RTS_INVALID_HANDLE) db->IUserDBGroupSetProperty(hOwners, USERDB_PROPERTY_OWNER_GROUP);
  RTS_HANDLE hOwner = db->IUserDBOpen(USERDB_USER_OWNER, &r);
  if (hOwner == RTS_INVALID_HANDLE) {
    hOwner = db->IUserDBAdd(USERDB_USER_OWNER, &r);
    if (hOwner != RTS_INVALID_HANDLE) {
      db->IUserDBSetProperty(hOwner, USERDB_PROPERTY_DEFAULT);
      db->IUserDBSetInitialOwnerPassword(hOwner);
      if (hOwners != RTS_INVALID_HANDLE) db->IUserDBGroupAddUser(hOwners, hOwner);
    }
  }
  RTS_HANDLE hEveryone = db->IUserDBGroupOpen(USERDB_GROUP_EVERYONE, &r);
  bool bCreated = hEveryone == RTS_INVALID_HANDLE;
  if (bCreated) hEveryone = db->IUserDBGroupAdd(USERDB_GROUP_EVERYONE, &r);
  if (hEveryone == RTS_INVALID_HANDLE) return;
  db->IUserDBGroupSetProperty(hEveryone, USERDB_PROPERTY_EVERYONE_GROUP);
  if (bCreated) {
    for (RTS_HANDLE u = db->IUserDBGetFirst(&r); u != RTS_INVALID_HANDLE; u = db->IUserDBGetNext(u, &r))
      db->IUserDBGroupAddUser(hEveryone, u);
  }
}

// Service 2: replaces users and groups unless an entry conflicts.
static void WriteUsersAndGroups(const PROTOCOL_DATA_UNIT& pduContent, BINTAGWRITER* w) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_UI32 ulUsers = 0, ulGroups = 0;
  db->IUserDBIsConfigurable(&ulUsers, &ulGroups);
  if ((ulUsers & 0x8u) == 0 || (ulGroups & 0x8u) == 0) {
    PutError(w, ERR_NOT_SUPPORTED);
    return;
  }
  RTS_RESULT rStore = ERR_OK;
  {
    MgrLock lock;
    BINTAGREADER reader;
    pICmpBinTagUtil->IBTagReaderInit(&reader, pduContent.pData, pduContent.ulCount);
    if (FindConflicts(&reader, w) > 0) return;

    db->IUserDBRightsStore();
    db->IUserDBRightsRelease();
    db->IUserDBRelease();
    s_hUserMgmtObject = RTS_INVALID_HANDLE;
    pICmpBinTagUtil->IBTagReaderInit(&reader, pduContent.pData, pduContent.ulCount);
    BuildUsersAndGroups(&reader, w);
    EnsureBuiltIns();
    rStore = db->IUserDBStore();
    db->IUserDBRightsLoad();
    RTS_RESULT r = ERR_OK;
    s_hUserMgmtObject = db->IUserDBObjectOpen(USERMGR_OBJECT_USERMGMT, &r);
    RebindSessions();
  }
  LogStore(rStore, "User database stored successfully", "Storing user database failed");
}

// Service 3: one object entry; false when the reply is full (the entry
// then ends with the error tag 27 and the continuation token).
static bool PutObject(BINTAGWRITER* w, RTS_HANDLE hObj, RTS_UI32 ulToken) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  ICmpUserDB* db = pICmpUserDB;
  // Room for the name, the entry's numbers and the continuation.
  const RTS_UI32 ulReserve = 18 + 24;
  char szName[USERMGR_NAME_SIZE];
  RTS_I32 len = sizeof(szName);
  if (db->IUserDBObjectGetName(hObj, szName, &len) != ERR_OK) szName[0] = '\0';
  Open(w, 0x83);
  if (bt->IBTagWriterGetAvailableBuffer(w) < strlen(szName) + 1 + ulReserve) {
    PutError(w, 27);
    PutU32(w, 12, ulToken);
    Close(w, 0x83);
    return false;
  }
  PutString(w, 3, szName);
  RTS_UI32 ulId = 0, ulFatherId = 0xFFFFFFFFu;
  db->IUserDBObjectGetID(hObj, &ulId);
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hFather = db->IUserDBObjectGetFather(hObj, &r);
  if (hFather != RTS_INVALID_HANDLE) db->IUserDBObjectGetID(hFather, &ulFatherId);
  PutU32(w, 10, ulId);
  PutU32(w, 11, ulFatherId);
  for (RTS_HANDLE g = db->IUserDBObjectGetFirstGroup(hObj, &r); g != RTS_INVALID_HANDLE;
       g = db->IUserDBObjectGetNextGroup(hObj, g, &r)) {
    len = sizeof(szName);
    if (db->IUserDBGroupGetName(g, szName, &len) != ERR_OK) continue;
    RTS_UI32 ulRights = 0, ulDenied = 0;
    db->IUserDBObjectGetGroupRights(hObj, g, &ulRights, &ulDenied);
    Open(w, 0x82);
    if (bt->IBTagWriterGetAvailableBuffer(w) < strlen(szName) + 1 + ulReserve) {
      PutError(w, 27);
      PutU32(w, 12, ulToken);
      Close(w, 0x82);
      Close(w, 0x83);
      return false;
    }
    PutString(w, 3, szName);
    PutU32(w, 8, ulRights);
    PutU32(w, 9, ulDenied);
    Close(w, 0x82);
  }
  Close(w, 0x83);
  return true;
}

// The object after hObj in a depth-first walk of all roots in list order,
// children in child order; without recursion, as trees may be deep.
static RTS_HANDLE NextInWalk(RTS_HANDLE hObj) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = db->IUserDBObjectGetFirstChild(hObj, &r);
  if (h != RTS_INVALID_HANDLE) return h;
  for (RTS_HANDLE cur = hObj;;) {
    RTS_HANDLE hFather = db->IUserDBObjectGetFather(cur, &r);
    if (hFather != RTS_INVALID_HANDLE) {
      h = db->IUserDBObjectGetNextChild(hFather, cur, &r);
      if (h != RTS_INVALID_HANDLE) return h;
      cur = hFather;
      continue;
    }
    // A root: the next root in object-list order.
    for (h = db->IUserDBObjectGetNext(cur, &r); h != RTS_INVALID_HANDLE; h = db->IUserDBObjectGetNext(h, &r))
      if (db->IUserDBObjectGetFather(h, &r) == RTS_INVALID_HANDLE) return h;
    return RTS_INVALID_HANDLE;
  }
}

static RTS_HANDLE FirstInWalk(void) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE h = db->IUserDBObjectGetFirst(&r); h != RTS_INVALID_HANDLE; h = db->IUserDBObjectGetNext(h, &r))
    if (db->IUserDBObjectGetFather(h, &r) == RTS_INVALID_HANDLE) return h;
  return RTS_INVALID_HANDLE;
}

// Service 3: the object tree with the rights of the groups. The token is
// the position of an object in the walk.
static void ReadRights(BINTAGREADER* pReader, BINTAGWRITER* w) {
  RTS_UI32 ulStart = 0;
  RTS_UI32 ulTag = 0;
  while (EnterNext(pReader, 0, &ulTag)) {
    RTS_UI32 v = 0;
    if (ulTag == 12 && TagU32(Content(pReader), &v)) ulStart = v;
  }
  MgrLock lock;
  RTS_UI32 ulPos = 0;
  for (RTS_HANDLE h = FirstInWalk(); h != RTS_INVALID_HANDLE; h = NextInWalk(h), ulPos++) {
    if (ulPos < ulStart) continue;
    if (!PutObject(w, h, ulPos)) return;
  }
}

static RTS_HANDLE FindObjectById(RTS_UI32 ulId) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE h = db->IUserDBObjectGetFirst(&r); h != RTS_INVALID_HANDLE; h = db->IUserDBObjectGetNext(h, &r)) {
    RTS_UI32 ulObjId = 0;
    if (db->IUserDBObjectGetID(h, &ulObjId) == ERR_OK && ulObjId == ulId) return h;
  }
  return RTS_INVALID_HANDLE;
}

// One group container inside an object entry of service 4.
static RTS_RESULT BuildGroupRights(BINTAGREADER* pReader, RTS_HANDLE hObj) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_UI32 ulRights = 0, ulDenied = 0;
  const char* pszGroup = nullptr;
  RTS_UI32 ulTag = 0;
  while (EnterNext(pReader, 2, &ulTag)) {
    TagData d = Content(pReader);
    if (ulTag == 8) TagU32(d, &ulRights);
    if (ulTag == 9) TagU32(d, &ulDenied);
    if (ulTag == 3) pszGroup = TagText(d);
  }
  if (pszGroup == nullptr) return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE g = db->IUserDBGroupOpen(pszGroup, &r);
  if (g == RTS_INVALID_HANDLE) g = db->IUserDBGroupAdd(pszGroup, &r);
  if (g == RTS_INVALID_HANDLE) return r != ERR_OK ? r : ERR_FAILED;
  r = db->IUserDBObjectAddGroup(hObj, g);
  if (r == ERR_OK) r = db->IUserDBObjectSetGroupRights(hObj, g, ulRights);
  if (r == ERR_OK) r = db->IUserDBObjectSetGroupDeniedRights(hObj, g, ulDenied);
  return r;
}

// Service 4: rebuilds the object tree with the IDs the client gives.
static void WriteRights(BINTAGREADER* pReader, BINTAGWRITER* w) {
  ICmpUserDB* db = pICmpUserDB;
  RTS_RESULT rStore = ERR_OK;
  {
    MgrLock lock;
    s_hUserMgmtObject = RTS_INVALID_HANDLE;
    db->IUserDBRightsRelease();
    RTS_HANDLE hLast = RTS_INVALID_HANDLE;
    RTS_UI32 ulTag = 0;
    while (EnterNext(pReader, 0, &ulTag)) {
      if (ulTag != 0x83) continue;
      RTS_UI32 ulId = 0;
      const char* pszName = nullptr;
      while (EnterNext(pReader, 1, &ulTag)) {
        RTS_RESULT r = ERR_OK;
        if (ulTag == 0x82) {
          r = hLast != RTS_INVALID_HANDLE ? BuildGroupRights(pReader, hLast) : ERR_PARAMETER;
          if (r != ERR_OK) PutError(w, r);
          continue;
        }
        TagData d = Content(pReader);
        RTS_UI32 ulFatherId = 0;
        if (ulTag == 10) {
          TagU32(d, &ulId);
        } else if (ulTag == 3) {
          pszName = TagText(d);
        } else if (ulTag == 11 && TagU32(d, &ulFatherId)) {
          RTS_HANDLE hFather = ulFatherId == 0xFFFFFFFFu ? RTS_INVALID_HANDLE : FindObjectById(ulFatherId);
          hLast = pszName != nullptr ? db->IUserDBObjectAddChild(hFather, pszName, &r) : Fail(&r, ERR_PARAMETER);
          if (hLast != RTS_INVALID_HANDLE) r = db->IUserDBObjectSetID(hLast, ulId);
        }
        if (r != ERR_OK) PutError(w, r);
      }
    }
    RTS_RESULT r = ERR_OK;
    s_hUserMgmtObject = UserMgrObjectOpen(USERMGR_OBJECT_USERMGMT, &r);
    rStore = db->IUserDBRightsStore();
  }
  LogStore(rStore, "User rights database stored successfully", "Storing user rights database failed");
}

// Finishes the reply; a reply that overran the buffer is answered with
// the error tag rather than an empty reply that reads as an empty
// database.
static RTS_RESULT FinishReply(RTS_UI32 ulChannelId, BINTAGWRITER* w, PROTOCOL_DATA_UNIT pduSendBuffer) {
  PROTOCOL_DATA_UNIT pdu = {pduSendBuffer.pData, 0};
  RTS_UI8* p = nullptr;
  if (pICmpBinTagUtil->IBTagWriterFinish(w, &p, &pdu.ulCount) != ERR_OK) {
    pICmpBinTagUtil->IBTagWriterInit(w, pduSendBuffer.pData, pduSendBuffer.ulCount);
    PutError(w, ERR_BUFFERSIZE);
    pdu.ulCount = 0;
    pICmpBinTagUtil->IBTagWriterFinish(w, &p, &pdu.ulCount);
  }
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pdu);
  return ERR_OK;
}

RTS_RESULT UserMgrServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                 PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pHeaderTag == nullptr || pHeaderTag->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  RTS_UI16 usService = pHeaderTag->usServiceId;
  if (usService < 1 || usService > 4) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpBinTagUtil == nullptr || pICmpUserDB == nullptr) return ERR_NOTIMPLEMENTED;

  BINTAGWRITER writer;
  BINTAGREADER reader;
  PROTOCOL_DATA_UNIT pduContent = {pduData.pData, pHeaderTag->ulContentSize};
  pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&reader, pduContent.pData, pduContent.ulCount);

  RTS_UI32 ulRights = usService == 1 || usService == 3 ? USERDB_RIGHT_VIEW : USERDB_RIGHT_MODIFY;
  RTS_RESULT r = UserMgrHasAccessRights(USERMGR_OBJECT_USERMGMT, pHeaderTag->ulSessionId, ulRights);
  if (r != ERR_OK) {
    UserMgrAddOnlineAccessError(&writer, r, USERMGR_OBJECT_USERMGMT, ulRights, pHeaderTag->ulSessionId);
    return FinishReply(ulChannelId, &writer, pduSendBuffer);
  }
  switch (usService) {
    case 1: {
      MgrLock lock;
      ReadUsersAndGroups(&writer);
      break;
    }
    case 2:
      WriteUsersAndGroups(pduContent, &writer);
      break;
    case 3:
      ReadRights(&reader, &writer);
      break;
    default:
      WriteRights(&reader, &writer);
      break;
  }
  return FinishReply(ulChannelId, &writer, pduSendBuffer);
}

/* ---- hooks ------------------------------------------------------------ */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      if (s_pLock == nullptr) s_pLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
      break;
    case CH_INIT2: {
      MgrLock lock;
      CreateSessionTable();
      if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_USERMGMT, UserMgrServiceHandler);
      break;
    }
    case CH_INIT3: {
      RTS_RESULT r = ERR_OK;
      RTS_HANDLE h = UserMgrObjectAdd(USERMGR_OBJECT_USERMGMT, &r);
      MgrLock lock;
      s_hUserMgmtObject = h;
      break;
    }
    case CH_EXIT3: {
      MgrLock lock;
      if (s_hUserMgmtObject != RTS_INVALID_HANDLE) UserMgrObjectRemove(s_hUserMgmtObject);
      s_hUserMgmtObject = RTS_INVALID_HANDLE;
      break;
    }
    case CH_EXIT2: {
      if (pICmpSrv != nullptr) pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_USERMGMT, UserMgrServiceHandler);
      MgrLock lock;
      DeleteSessionTable();
      break;
    }
    case CH_EXIT:
      if (s_pLock != nullptr) s_pLock->ISysSemDelete();
      s_pLock = nullptr;
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPUSERMGR_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPUSERMGR_IMPORTS);
  s_pLock = nullptr;
  s_bSessionTable = 0;
  s_pSessions = nullptr;
  s_pFreeSessions = nullptr;
  s_hUserMgmtObject = RTS_INVALID_HANDLE;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpUserMgr, ICmpUserMgr, ITFID_ICmpUserMgr, CMPUSERMGR_API)
CMP_SINGLETON(CCmpUserMgr, ICmpUserMgr, CLASSID_CCmpUserMgr)
CMP_VERSION(CMP_VERSION_CmpUserMgr)
CMP_ENTRY_WITH(CmpUserMgr, CMPID_CmpUserMgr, CLASSID_CCmpUserMgr, EntryInit)
