#include "CmpDevice.h"

#include <atomic>
#include <cstring>

#include "CmpLog.h"
#include "CmpRouter.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysSem.h"
#include "SysTarget.h"
#include "SysTime.h"

// The application manager, the scheduler and monitoring join the image
// later; until then reset answers 24 and their feature bits stay clear.
#if __has_include("CmpApp.h")
#include "CmpApp.h"
#define DEV_HAVE_APP 1
#endif
#if __has_include("CmpSchedule.h")
#include "CmpSchedule.h"
#define DEV_HAVE_SCHED 1
#endif
#if __has_include("CmpMonitor.h")
#include "CmpMonitor.h"
#define DEV_HAVE_MONITOR 1
#endif

CMP_CM_STATICS

#ifdef DEV_HAVE_APP
#define DEV_APP_IMPORT(I) I(CmpApp)
#else
#define DEV_APP_IMPORT(I)
#endif
#ifdef DEV_HAVE_SCHED
#define DEV_SCHED_IMPORT(I) I(CmpSchedule)
#else
#define DEV_SCHED_IMPORT(I)
#endif
#ifdef DEV_HAVE_MONITOR
#define DEV_MONITOR_IMPORT(I) I(CmpMonitor)
#else
#define DEV_MONITOR_IMPORT(I)
#endif
#define CMPDEVICE_IMPORTS(I) \
  I(CmpBinTagUtil)           \
  I(CmpLog)                  \
  I(CmpSettings)             \
  I(CmpSrv)                  \
  I(CmpUserMgr)              \
  I(SysTarget)               \
  DEV_APP_IMPORT(I)          \
  DEV_SCHED_IMPORT(I)        \
  DEV_MONITOR_IMPORT(I)
CMP_IMPORT_POINTERS(CMPDEVICE_IMPORTS)

static RTS_UI32 s_ulTargetVersionMask = DEV_TARGET_VERSION_MASK_DEFAULT;

#define DEV_TEXT_SIZE 256

// The challenges handed out in refused logins, the latest per channel. A
// scrambled login is unscrambled only with the one its own channel was
// given, and only once: a recorded login cannot be replayed, neither on
// another channel nor on its own. Requests of group 1 are served one at a
// time, so the table needs no lock of its own.
typedef struct {
  RTS_UI32 ulChannelId;
  RTS_UI32 ulChallenge;
  RTS_UI32 ulAge;  // 0: free
} DevChallenge;
static DevChallenge s_aChallenges[DEV_MAX_CHALLENGES];
static RTS_UI32 s_ulChallengeAge;

// Failed logins counted for a connection (its router instance) or for a
// user name; touched by logins only, which are served one at a time.
typedef struct {
  bool bUsed;
  bool bUser;
  RTS_HANDLE hRouter;
  char szUser[DEV_TEXT_SIZE];
  RTS_UI32 ulFailures;
  RTS_UI32 ulLastFailure;  // ms
} DevLoginCount;
static DevLoginCount s_aLoginCounts[DEV_MAX_LOGIN_COUNTS];

// Replies of braked logins, sent by the communication cycle when due.
// A reply stays in its channel's reply buffer meanwhile: the channel
// waits for it. Should the channel close first, its id is gone and the
// reply goes nowhere.
typedef struct {
  bool bUsed;
  RTS_UI32 ulChannelId;
  RTS_UI32 ulDue;  // ms
  PROTOCOL_DATA_UNIT pduReply;
} DevDelayedReply;
static DevDelayedReply s_aDelayed[DEV_MAX_DELAYED_REPLIES];
static RTS_HANDLE s_hDelayedSem = RTS_INVALID_HANDLE;
// Replies kept in s_aDelayed.
static std::atomic<int> s_nDelayed{0};

// Request and reply tags.
#define TAG_DEV_IDENT 1
#define TAG_DEV_DEVICE_NAME 2
#define TAG_DEV_VENDOR_NAME 3
#define TAG_DEV_NODE_NAME 4
#define TAG_DEV_CHECK_RESULT 5
#define TAG_DEV_LOGIN_USER 0x81
#define TAG_DEV_USER_NAME 0x10
#define TAG_DEV_PASSWORD 0x11
#define TAG_DEV_LOGIN_REPLY 0x82
#define TAG_DEV_LOGIN_RESULT 0x20
#define TAG_DEV_SESSION_ID 0x21
#define TAG_DEV_FEATURES 0x24
#define TAG_DEV_LOGOUT_SESSION 1
#define TAG_DEV_LOGOUT_RESULT 0
#define TAG_DEV_RESET_RESULT 1


/* ---- the API ---------------------------------------------------------- */

static RTS_UI32 NameLength(const RTS_WCHAR* pwsz, RTS_UI32 ulMax) {
  RTS_UI32 n = 0;
  while (pwsz != nullptr && n < ulMax && pwsz[n] != 0) n++;
  return n;
}

// One name from the target identity; an unknown identity gives "".
static void GetName(RTS_RESULT (ISysTarget::*pfGet)(RTS_WCHAR*, RTS_SIZE*), RTS_WCHAR* pwsz, RTS_UI32* pulLen) {
  if (pwsz == nullptr || *pulLen == 0) return;
  pwsz[0] = 0;
  RTS_SIZE n = *pulLen;
  if (pISysTarget != nullptr) (pISysTarget->*pfGet)(pwsz, &n);
  pwsz[*pulLen - 1] = 0;
  *pulLen = static_cast<RTS_UI32>(n);
}

// The identity as last read, for callers whose buffers have the same
// sizes: identify is asked on every connect and scan, and its names come
// from the settings store and the host name. Read again once the store
// changed or the host name is another.
#define DEV_IDENT_CACHE_CHARS 128
#define DEV_IDENT_HOST_BYTES 64

typedef struct {
  RTS_UI32 ulCap;  // the caller's buffer, in characters; 0: no buffer
  RTS_UI32 ulLen;  // the length word handed back
  RTS_WCHAR awsz[DEV_IDENT_CACHE_CHARS];
} DevCachedName;

typedef struct {
  bool bValid;
  RTS_UI32 ulChanges;
  char szHost[DEV_IDENT_HOST_BYTES];
  RTS_UI32 ulType, ulId, ulVersion;
  DevCachedName aNames[3];
} DevIdentCache;

static DevIdentCache s_identCache;
static RTS_HANDLE s_hIdentSem = RTS_INVALID_HANDLE;

static void IdentHost(char* pszHost) {
  if (SysTargetOSGetHostName(pszHost, DEV_IDENT_HOST_BYTES) != ERR_OK) pszHost[0] = '\0';
}

static void ReadIdent(DeviceIdentification* pDevIdent) {
  pDevIdent->ulTargetType = 0;
  pDevIdent->ulTargetId = 0;
  pDevIdent->ulTargetVersion = 0;
  if (pISysTarget != nullptr) {
    pISysTarget->ISysTargetGetType(&pDevIdent->ulTargetType);
    pISysTarget->ISysTargetGetId(&pDevIdent->ulTargetId);
    pISysTarget->ISysTargetGetVersion(&pDevIdent->ulTargetVersion);
  }
  GetName(&ISysTarget::ISysTargetGetDeviceName, pDevIdent->pwszDeviceName, &pDevIdent->ulDeviceNameLength);
  GetName(&ISysTarget::ISysTargetGetVendorName, pDevIdent->pwszVendorName, &pDevIdent->ulVendorNameLength);
  GetName(&ISysTarget::ISysTargetGetNodeName, pDevIdent->pwszNodeName, &pDevIdent->ulNodeNameLength);
}

// The caller's three name buffers in order.
static void IdentNames(DeviceIdentification* p, RTS_WCHAR** apwsz, RTS_UI32** apulLen) {
  apwsz[0] = p->pwszDeviceName;
  apulLen[0] = &p->ulDeviceNameLength;
  apwsz[1] = p->pwszVendorName;
  apulLen[1] = &p->ulVendorNameLength;
  apwsz[2] = p->pwszNodeName;
  apulLen[2] = &p->ulNodeNameLength;
}

static RTS_UI32 NameCap(const RTS_WCHAR* pwsz, const RTS_UI32* pulLen) { return pwsz == nullptr ? 0 : *pulLen; }

// The name up to its terminator, which a cut name has in its last place.
static void CopyName(RTS_WCHAR* pwszTo, const RTS_WCHAR* pwszFrom, RTS_UI32 ulCap) {
  RTS_UI32 n = NameLength(pwszFrom, ulCap);
  memcpy(pwszTo, pwszFrom, (n < ulCap ? n + 1 : ulCap) * sizeof(RTS_WCHAR));
}

RTS_RESULT DevGetIdent(DeviceIdentification* pDevIdent) {
  if (pDevIdent == nullptr) return ERR_PARAMETER;
  RTS_WCHAR* apwsz[3];
  RTS_UI32* apulLen[3];
  IdentNames(pDevIdent, apwsz, apulLen);
  bool bCacheable = s_hIdentSem != RTS_INVALID_HANDLE;
  for (int i = 0; i < 3 && bCacheable; i++) bCacheable = NameCap(apwsz[i], apulLen[i]) <= DEV_IDENT_CACHE_CHARS;
  if (!bCacheable) {
    ReadIdent(pDevIdent);
    return ERR_OK;
  }
  char szHost[DEV_IDENT_HOST_BYTES];
  IdentHost(szHost);
  SysSemEnter(s_hIdentSem);
  DevIdentCache* c = &s_identCache;
  // Read before the names: a change while they are read leaves the count
  // behind, and the next call reads again.
  RTS_UI32 ulChanges = SettgChangeCount();
  bool bHit = c->bValid && c->ulChanges == ulChanges && strcmp(c->szHost, szHost) == 0;
  for (int i = 0; i < 3 && bHit; i++) bHit = c->aNames[i].ulCap == NameCap(apwsz[i], apulLen[i]);
  if (bHit) {
    pDevIdent->ulTargetType = c->ulType;
    pDevIdent->ulTargetId = c->ulId;
    pDevIdent->ulTargetVersion = c->ulVersion;
    for (int i = 0; i < 3; i++) {
      if (c->aNames[i].ulCap == 0) continue;
      CopyName(apwsz[i], c->aNames[i].awsz, c->aNames[i].ulCap);
      *apulLen[i] = c->aNames[i].ulLen;
    }
  } else {
    RTS_UI32 aulCap[3];
    for (int i = 0; i < 3; i++) aulCap[i] = NameCap(apwsz[i], apulLen[i]);
    ReadIdent(pDevIdent);
    c->ulType = pDevIdent->ulTargetType;
    c->ulId = pDevIdent->ulTargetId;
    c->ulVersion = pDevIdent->ulTargetVersion;
    for (int i = 0; i < 3; i++) {
      c->aNames[i].ulCap = aulCap[i];
      c->aNames[i].ulLen = *apulLen[i];
      if (aulCap[i] > 0) CopyName(c->aNames[i].awsz, apwsz[i], aulCap[i]);
    }
    memcpy(c->szHost, szHost, sizeof(szHost));
    c->ulChanges = ulChanges;
    c->bValid = true;
  }
  SysSemLeave(s_hIdentSem);
  return ERR_OK;
}

RTS_RESULT CheckTargetIdent(const TargetIdent* pRequested, const TargetIdent* pOwn) {
  if (pRequested == nullptr || pOwn == nullptr) return ERR_PARAMETER;
  if (pRequested->ulTargetType != 0 && pRequested->ulTargetType != pOwn->ulTargetType) return ERR_DEV_TYPE_MISMATCH;
  if (pRequested->ulTargetId != 0 && pRequested->ulTargetId != pOwn->ulTargetId) return ERR_DEV_ID_MISMATCH;
  if (pRequested->ulTargetVersion != 0 &&
      ((pRequested->ulTargetVersion ^ pOwn->ulTargetVersion) & s_ulTargetVersionMask) != 0)
    return ERR_DEV_VERSION_MISMATCH;
  return ERR_OK;
}

/* ---- binary tags ------------------------------------------------------ */

static void PutU32(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 v) {
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 0), 0, &v, sizeof(v));
}

static void PutU16(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI16 v) {
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, &v, sizeof(v));
}

// A name: its byte count with the terminator, the characters, a 16-bit
// zero and fill bytes.
static void PutName(BINTAGWRITER* w, RTS_UI32 ulTag, const RTS_WCHAR* pwsz, RTS_UI32 ulChars) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_UI32 ulBytes = ulChars * 2 + 2;
  const RTS_WCHAR wZero = 0;
  bt->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 0), 0);
  bt->IBTagWriterAppendBlob(w, &ulBytes, sizeof(ulBytes));
  bt->IBTagWriterAppendBlob(w, pwsz, ulChars * 2);
  bt->IBTagWriterAppendBlob(w, &wZero, sizeof(wZero));
  bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(w, ulTag);
}

static bool EnterNext(BINTAGREADER* pReader, RTS_I32 iLevel, RTS_UI32* pulTag) {
  return BTagEnterNext(pICmpBinTagUtil, pReader, iLevel, pulTag);
}

// A number tag shorter than its number counts as absent.
static bool ReadU32(BINTAGREADER* pReader, RTS_UI32* pv) {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  if (pICmpBinTagUtil->IBTagReaderGetContent(pReader, &p, &n) != ERR_OK || p == nullptr || n < 4) return false;
  memcpy(pv, p, 4);
  return true;
}

static RTS_RESULT Finish(RTS_UI32 ulChannelId, BINTAGWRITER* w, PROTOCOL_DATA_UNIT pduSendBuffer) {
  PROTOCOL_DATA_UNIT pdu = {pduSendBuffer.pData, 0};
  RTS_UI8* p = nullptr;
  pICmpBinTagUtil->IBTagWriterFinish(w, &p, &pdu.ulCount);
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pdu);
  return ERR_OK;
}

/* ---- challenges -------------------------------------------------------- */

static DevChallenge* ChallengeOf(RTS_UI32 ulChannelId) {
  for (DevChallenge& c : s_aChallenges)
    if (c.ulAge != 0 && c.ulChannelId == ulChannelId) return &c;
  return nullptr;
}

// Notes the challenge handed to the channel; the oldest entry of another
// channel makes room when all are taken.
static void NoteChallenge(RTS_UI32 ulChannelId, RTS_UI32 ulChallenge) {
  DevChallenge* e = ChallengeOf(ulChannelId);
  for (DevChallenge& c : s_aChallenges) {
    if (e != nullptr) break;
    if (c.ulAge == 0) e = &c;
  }
  if (e == nullptr) {
    e = &s_aChallenges[0];
    for (DevChallenge& c : s_aChallenges)
      if (c.ulAge < e->ulAge) e = &c;
  }
  e->ulChannelId = ulChannelId;
  e->ulChallenge = ulChallenge;
  e->ulAge = ++s_ulChallengeAge;
}

// True when the channel was given this challenge and has not used it;
// it is used up either way.
static bool TakeChallenge(RTS_UI32 ulChannelId, RTS_UI32 ulChallenge) {
  DevChallenge* e = ChallengeOf(ulChannelId);
  if (e == nullptr) return false;
  bool bIssued = e->ulChallenge == ulChallenge;
  memset(e, 0, sizeof(*e));
  return bIssued;
}

// The challenge of the access-error fragment just written to the reply.
static bool WrittenChallenge(const BINTAGWRITER* w, RTS_UI32* pulChallenge) {
  BINTAGREADER reader;
  if (pICmpBinTagUtil->IBTagReaderInit(&reader, w->pBuffer.get(), w->ulPos) != ERR_OK) return false;
  RTS_UI32 ulTag = 0;
  while (EnterNext(&reader, 0, &ulTag))
    if (ulTag == TAG_USERMGR_CHALLENGE) return ReadU32(&reader, pulChallenge);
  return false;
}

/* ---- services --------------------------------------------------------- */

static void Identification(BINTAGREADER* pReader, BINTAGWRITER* w) {
  TargetIdent requested = {0, 0, 0};
  RTS_UI32 ulTag = 0;
  while (EnterNext(pReader, 0, &ulTag)) {
    RTS_UI8* p = nullptr;
    RTS_UI32 n = 0;
    if (ulTag == TAG_DEV_IDENT && pICmpBinTagUtil->IBTagReaderGetContent(pReader, &p, &n) == ERR_OK &&
        n >= sizeof(requested))
      memcpy(&requested, p, sizeof(requested));
  }
  RTS_WCHAR wszDevice[DEV_NAME_CHARS], wszVendor[DEV_NAME_CHARS], wszNode[DEV_NAME_CHARS];
  DeviceIdentification ident = {0, 0, 0, wszDevice, DEV_NAME_CHARS, wszVendor, DEV_NAME_CHARS, wszNode, DEV_NAME_CHARS};
  RTS_RESULT r = DevGetIdent(&ident);
  if (r != ERR_OK) {
    PutU16(w, TAG_DEV_CHECK_RESULT, static_cast<RTS_UI16>(r));
    return;
  }
  TargetIdent own = {ident.ulTargetType, ident.ulTargetId, ident.ulTargetVersion};
  PutU16(w, TAG_DEV_CHECK_RESULT, static_cast<RTS_UI16>(CheckTargetIdent(&requested, &own)));
  pICmpBinTagUtil->IBTagWriteSingleTag(w, TAG_DEV_IDENT, BTAG_ALIGN(4, 0), 0, &own, sizeof(own));
  PutName(w, TAG_DEV_DEVICE_NAME, wszDevice, NameLength(wszDevice, DEV_NAME_CHARS));
  PutName(w, TAG_DEV_VENDOR_NAME, wszVendor, NameLength(wszVendor, DEV_NAME_CHARS));
  PutName(w, TAG_DEV_NODE_NAME, wszNode, NameLength(wszNode, DEV_NAME_CHARS));
}

static RTS_UI32 Features(void) {
  RTS_UI32 ulFeatures = 0;
#ifdef DEV_HAVE_SCHED
  if (pICmpSchedule != nullptr && pICmpSchedule->ISchedHasFeature(1) == ERR_OK) ulFeatures |= 0x1;
#endif
#ifdef DEV_HAVE_MONITOR
  if (pICmpMonitor != nullptr && pICmpMonitor->IMonitoringHasFeature(1) == ERR_OK) ulFeatures |= 0x2;
#endif
  return ulFeatures;
}

// What a login request holds.
struct LoginRequest {
  bool bType = false;
  RTS_UI32 ulType = 0;
  bool bChallenge = false;
  RTS_UI32 ulChallenge = 0;
  char szUser[DEV_TEXT_SIZE] = {0};
  const RTS_UI8* pPassword = nullptr;
  RTS_UI32 ulPasswordLen = 0;
};

static void ReadLogin(BINTAGREADER* pReader, LoginRequest* pReq) {
  RTS_UI32 ulTag = 0;
  while (EnterNext(pReader, 0, &ulTag)) {
    if (ulTag == TAG_USERMGR_CRYPT_TYPE) pReq->bType = ReadU32(pReader, &pReq->ulType);
    if (ulTag == TAG_USERMGR_CHALLENGE) pReq->bChallenge = ReadU32(pReader, &pReq->ulChallenge);
    if (ulTag != TAG_DEV_LOGIN_USER) continue;
    while (EnterNext(pReader, 1, &ulTag)) {
      RTS_UI8* p = nullptr;
      RTS_UI32 n = 0;
      if (pICmpBinTagUtil->IBTagReaderGetContent(pReader, &p, &n) != ERR_OK || p == nullptr) continue;
      if (ulTag == TAG_DEV_USER_NAME) {
        // The name is copied and always terminated, whatever the tag holds.
        RTS_UI32 k = n < sizeof(pReq->szUser) - 1 ? n : static_cast<RTS_UI32>(sizeof(pReq->szUser) - 1);
        memcpy(pReq->szUser, p, k);
        pReq->szUser[k] = '\0';
      } else if (ulTag == TAG_DEV_PASSWORD) {
        pReq->pPassword = p;
        pReq->ulPasswordLen = n;
      }
    }
    // Tags behind the user container are not read.
    return;
  }
}

static void PutLoginReply(BINTAGWRITER* w, RTS_RESULT r, RTS_UI32 ulSessionId) {
  pICmpBinTagUtil->IBTagWriterStartTag(w, TAG_DEV_LOGIN_REPLY, BTAG_ALIGN(4, 0), 0);
  PutU16(w, TAG_DEV_LOGIN_RESULT, static_cast<RTS_UI16>(r));
  PutU32(w, TAG_DEV_FEATURES, Features());
  PutU32(w, TAG_DEV_SESSION_ID, ulSessionId);
  pICmpBinTagUtil->IBTagWriterEndTag(w, TAG_DEV_LOGIN_REPLY);
}

// A new session id: always drawn by the server, never the client's own,
// so that a session cannot be claimed by naming it. The server refuses
// one when the channel holds as many sessions as it may.
static RTS_RESULT NewSessionId(RTS_UI32* pulSessionId) {
  *pulSessionId = 0;
  if (pICmpSrv == nullptr) return ERR_OK;
  RTS_RESULT r = pICmpSrv->IServerGenerateSessionId(pulSessionId);
  if (r != ERR_OK) *pulSessionId = 0;
  return r;
}

// A session that was drawn and is not kept (its login failed, or it
// logged out) gives its place on the channel back.
static void ReleaseSessionId(RTS_UI32 ulChannelId, RTS_UI32 ulSessionId) {
  if (pICmpSrv != nullptr && ulSessionId != 0) pICmpSrv->IServerReleaseSessionId(ulChannelId, ulSessionId);
}

/* ---- the brake on password guessing ----------------------------------- */

static bool Later(RTS_UI32 a, RTS_UI32 b) { return a - b - 1 < 0x7FFFFFFFu; }

// The count of a connection or a user name; a new one takes a free entry
// or the one whose last failure is oldest.
static DevLoginCount* LoginCountOf(bool bUser, RTS_HANDLE hRouter, const char* pszUser, bool bCreate) {
  DevLoginCount* pOldest = nullptr;
  for (DevLoginCount& c : s_aLoginCounts) {
    if (c.bUsed && c.bUser == bUser &&
        (bUser ? strncmp(c.szUser, pszUser, sizeof(c.szUser)) == 0 : c.hRouter == hRouter))
      return &c;
    if (!bCreate) continue;
    if (!c.bUsed) {
      if (pOldest == nullptr || pOldest->bUsed) pOldest = &c;
    } else if (pOldest == nullptr || (pOldest->bUsed && Later(pOldest->ulLastFailure, c.ulLastFailure))) {
      pOldest = &c;
    }
  }
  if (pOldest == nullptr) return nullptr;
  memset(pOldest, 0, sizeof(*pOldest));
  pOldest->bUsed = true;
  pOldest->bUser = bUser;
  pOldest->hRouter = hRouter;
  if (bUser) strncpy(pOldest->szUser, pszUser, sizeof(pOldest->szUser) - 1);
  return pOldest;
}

// Counts one failure; the delay its answer waits.
static RTS_UI32 CountFailure(DevLoginCount* c, RTS_UI32 now) {
  if (c == nullptr) return 0;
  if (c->ulFailures > 0 && now - c->ulLastFailure >= DEV_LOGIN_QUIET_MS) c->ulFailures = 0;
  if (c->ulFailures < 0xFFFF) c->ulFailures++;
  c->ulLastFailure = now;
  if (c->ulFailures <= DEV_LOGIN_FREE_FAILURES) return 0;
  RTS_UI32 ulDelay = DEV_LOGIN_FIRST_DELAY_MS;
  for (RTS_UI32 n = DEV_LOGIN_FREE_FAILURES + 1; n < c->ulFailures && ulDelay < DEV_LOGIN_MAX_DELAY_MS; n++)
    ulDelay *= 2;
  return ulDelay < DEV_LOGIN_MAX_DELAY_MS ? ulDelay : DEV_LOGIN_MAX_DELAY_MS;
}

// A user name as a log shows it: what is not printable becomes '?', so
// that a name cannot forge lines.
static void PrintableName(const char* pszUser, char* psz, size_t size) {
  size_t i = 0;
  for (; pszUser[i] != 0 && i + 1 < size; i++)
    psz[i] = pszUser[i] >= 0x20 && pszUser[i] < 0x7F ? pszUser[i] : '?';
  psz[i] = 0;
}

// A failed login: logged with the user name and the peer, counted for
// both; the delay its answer waits.
static RTS_UI32 LoginFailed(RTS_HANDLE hRouter, const char* pszUser, RTS_RESULT r) {
  const RTS_UI32 now = SysTimeGetMs();
  RTS_UI32 ulDelay = CountFailure(LoginCountOf(false, hRouter, pszUser, true), now);
  RTS_UI32 ulUserDelay = CountFailure(LoginCountOf(true, hRouter, pszUser, true), now);
  if (ulUserDelay > ulDelay) ulDelay = ulUserDelay;
  char szPeer[ROUTER_PEER_NAME_SIZE];
  if (RouterGetPeerName(hRouter, szPeer, sizeof(szPeer)) != ERR_OK) strcpy(szPeer, "?");
  char szUser[64];
  PrintableName(pszUser, szUser, sizeof(szUser));
  if (pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpDevice, LOG_WARNING, r, 0,
                      "Login failed for user <user>%s</user> from <peer>%s</peer>, answered after %u ms", szUser,
                      szPeer, static_cast<unsigned>(ulDelay));
  return ulDelay;
}

static void LoginSucceeded(RTS_HANDLE hRouter, const char* pszUser) {
  DevLoginCount* c = LoginCountOf(false, hRouter, pszUser, false);
  if (c != nullptr) c->bUsed = false;
  c = LoginCountOf(true, hRouter, pszUser, false);
  if (c != nullptr) c->bUsed = false;
}

static void DelayedLock(void) {
  if (s_hDelayedSem != RTS_INVALID_HANDLE) SysSemEnter(s_hDelayedSem);
}
static void DelayedUnlock(void) {
  if (s_hDelayedSem != RTS_INVALID_HANDLE) SysSemLeave(s_hDelayedSem);
}

// Keeps a finished reply to be sent after the delay; false when it cannot
// be kept (then it goes at once).
static bool DelayReply(RTS_UI32 ulChannelId, BINTAGWRITER* w, PROTOCOL_DATA_UNIT pduSendBuffer, RTS_UI32 ulDelay) {
  RTS_UI8* p = nullptr;
  PROTOCOL_DATA_UNIT pdu = {pduSendBuffer.pData, 0};
  pICmpBinTagUtil->IBTagWriterFinish(w, &p, &pdu.ulCount);
  bool bKept = false;
  DelayedLock();
  for (DevDelayedReply& d : s_aDelayed) {
    if (d.bUsed) continue;
    d.bUsed = true;
    s_nDelayed.fetch_add(1, std::memory_order_release);
    d.ulChannelId = ulChannelId;
    d.ulDue = SysTimeGetMs() + ulDelay;
    d.pduReply = pdu;
    bKept = true;
    break;
  }
  DelayedUnlock();
  return bKept;
}

// Sends the delayed replies that are due (all of them when bAll).
static void SendDueReplies(bool bAll) {
  // Every communication cycle asks: most find none kept.
  if (s_nDelayed.load(std::memory_order_acquire) == 0) return;
  const RTS_UI32 now = SysTimeGetMs();
  for (DevDelayedReply& d : s_aDelayed) {
    DevDelayedReply due;
    DelayedLock();
    bool bDue = d.bUsed && (bAll || !Later(d.ulDue, now));
    if (bDue) {
      due = d;
      d.bUsed = false;
      s_nDelayed.fetch_sub(1, std::memory_order_relaxed);
    }
    DelayedUnlock();
    if (bDue && pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(due.ulChannelId, due.pduReply);
  }
}

// The login; returns how long its answer is to wait.
static RTS_UI32 Login(BINTAGREADER* pReader, BINTAGWRITER* w, const HEADER_TAG* pHeader, RTS_UI32 ulChannelId,
                      RTS_HANDLE hRouter) {
  LoginRequest req;
  ReadLogin(pReader, &req);
  RTS_UI32 ulSessionId = 0;
  if (pICmpUserMgr == nullptr) {
    RTS_RESULT r = NewSessionId(&ulSessionId);
    PutLoginReply(w, r, ulSessionId);
    return 0;
  }
  // Any other challenge than the one this channel holds is replaced by a
  // fresh one, and the password then counts as wrong: a fresh challenge
  // shares the lowest byte, all the scrambling uses, with the recorded
  // one in one case of 256.
  bool bScrambled = req.pPassword != nullptr && req.bType;
  bool bIssued = req.bChallenge && TakeChallenge(ulChannelId, req.ulChallenge);
  RTS_UI32 ulChallenge = req.ulChallenge;
  if (bScrambled && !bIssued) pICmpUserMgr->IUserMgrGetChallenge(&ulChallenge);

  char szPassword[DEV_TEXT_SIZE];
  memset(szPassword, 0, sizeof(szPassword));
  RTS_RESULT r = ERR_OK;
  if (bScrambled) {
    RTS_UI32 ulLen = sizeof(szPassword) - 1;
    r = pICmpUserMgr->IUserMgrDecryptPassword(req.pPassword, req.ulPasswordLen, req.ulType, ulChallenge, szPassword,
                                             &ulLen);
  } else if (req.pPassword != nullptr) {
    RTS_UI32 k = req.ulPasswordLen < sizeof(szPassword) - 1 ? req.ulPasswordLen
                                                            : static_cast<RTS_UI32>(sizeof(szPassword) - 1);
    memcpy(szPassword, req.pPassword, k);
  }
  szPassword[sizeof(szPassword) - 1] = '\0';

  RTS_HANDLE hUser = RTS_INVALID_HANDLE;
  if (r == ERR_OK) {
    hUser = pICmpUserMgr->IUserMgrLogin(req.szUser, &r);
    if (r == ERR_NOTIMPLEMENTED) {
      // User management is not in use: a session without a user. A
      // binding left behind under the new id must not give it one.
      memset(szPassword, 0, sizeof(szPassword));
      r = NewSessionId(&ulSessionId);
      if (r == ERR_OK) pICmpUserMgr->IUserMgrRemoveSessionId(ulSessionId);
      PutLoginReply(w, r, ulSessionId);
      return 0;
    }
    if (hUser != RTS_INVALID_HANDLE && r == ERR_OK)
      r = bScrambled && !bIssued ? ERR_FAILED : pICmpUserMgr->IUserMgrCheckPassword(hUser, szPassword);
    else if (r == ERR_OK)
      r = ERR_PARAMETER;
  }
  memset(szPassword, 0, sizeof(szPassword));
  if (r == ERR_OK) r = pICmpUserMgr->IUserMgrHasUserAccessRights(DEV_OBJECT_DEVICE, hUser, USERDB_RIGHT_VIEW);
  if (r != ERR_OK) {
    // A refused login, scrambled without a transfer key included: the
    // client gets the scrambling type and a fresh challenge.
    pICmpUserMgr->IUserMgrAddOnlineAccessError(w, r, DEV_OBJECT_DEVICE, USERDB_RIGHT_VIEW, pHeader->ulSessionId);
    RTS_UI32 ulIssued = 0;
    if (WrittenChallenge(w, &ulIssued)) NoteChallenge(ulChannelId, ulIssued);
    return LoginFailed(hRouter, req.szUser, r);
  }
  LoginSucceeded(hRouter, req.szUser);
  r = NewSessionId(&ulSessionId);
  if (r == ERR_OK) r = pICmpUserMgr->IUserMgrAddSessionId(hUser, &ulSessionId);
  if (r != ERR_OK) {
    ReleaseSessionId(ulChannelId, ulSessionId);
    ulSessionId = 0;
  }
  PutLoginReply(w, r, ulSessionId);
  return 0;
}

// Only the session of the request itself can be logged out: the server
// has checked that the header's id was drawn on this channel, while an id
// in the content is unchecked and may be another client's.
static void Logout(BINTAGREADER* pReader, BINTAGWRITER* w, const HEADER_TAG* pHeader, RTS_UI32 ulChannelId) {
  RTS_UI32 ulSessionId = 0;
  bool bSession = false;
  RTS_UI32 ulTag = 0;
  while (EnterNext(pReader, 0, &ulTag))
    if (ulTag == TAG_DEV_LOGOUT_SESSION) bSession = ReadU32(pReader, &ulSessionId);
  RTS_RESULT r = ERR_OK;
  if (bSession && ulSessionId != 0 && ulSessionId == pHeader->ulSessionId) {
    if (pICmpUserMgr != nullptr) r = pICmpUserMgr->IUserMgrLogoutBySessionId(ulSessionId);
    ReleaseSessionId(ulChannelId, ulSessionId);
  } else if (pICmpUserMgr != nullptr && bSession && ulSessionId != 0) {
    r = ERR_PARAMETER;
  }
  PutU16(w, TAG_DEV_LOGOUT_RESULT, static_cast<RTS_UI16>(r));
}

// Deleting every application asks what deleting one asks: the right to
// change on the applications' object.
static void ResetOrigin(BINTAGWRITER* w, const HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pICmpUserMgr != nullptr) {
    RTS_RESULT r = pICmpUserMgr->IUserMgrHasAccessRights(DEV_OBJECT_PLCLOGIC, pHeader->ulSessionId,
                                                        USERDB_RIGHT_MODIFY);
    if (r != ERR_OK) {
      pICmpBinTagUtil->IBTagWriterInit(w, pduSendBuffer.pData, pduSendBuffer.ulCount);
      pICmpUserMgr->IUserMgrAddOnlineAccessError(w, r, DEV_OBJECT_PLCLOGIC, USERDB_RIGHT_MODIFY,
                                                 pHeader->ulSessionId);
      return;
    }
  }
  RTS_RESULT r = ERR_NOT_SUPPORTED;
#ifdef DEV_HAVE_APP
  if (pICmpApp != nullptr) r = pICmpApp->IAppDeleteApplications(0);
#endif
  PutU16(w, TAG_DEV_RESET_RESULT, static_cast<RTS_UI16>(r));
}

RTS_RESULT DeviceServiceHandler(RTS_HANDLE hRouter, RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pHeaderTag == nullptr || pHeaderTag->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  RTS_UI16 usService = pHeaderTag->usServiceId;
  if (usService < DEV_SRV_IDENTIFICATION || usService > DEV_SRV_RESET_ORIGIN) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  BINTAGREADER reader;
  BINTAGWRITER writer;
  pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&reader, pduData.pData, pHeaderTag->ulContentSize);
  switch (usService) {
    case DEV_SRV_IDENTIFICATION:
      Identification(&reader, &writer);
      break;
    case DEV_SRV_LOGIN: {
      RTS_UI32 ulDelay = Login(&reader, &writer, pHeaderTag, ulChannelId, hRouter);
      if (ulDelay > 0 && DelayReply(ulChannelId, &writer, pduSendBuffer, ulDelay)) return ERR_OK;
      break;
    }
    case DEV_SRV_LOGOUT:
      Logout(&reader, &writer, pHeaderTag, ulChannelId);
      break;
    default:
      ResetOrigin(&writer, pHeaderTag, pduSendBuffer);
      break;
  }
  return Finish(ulChannelId, &writer, pduSendBuffer);
}

RTS_RESULT DeviceInitServer(void) {
  RTS_I32 iMask = static_cast<RTS_I32>(DEV_TARGET_VERSION_MASK_DEFAULT);
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(DEV_SETTINGS_SECTION, DEV_KEY_TARGET_VERSION_MASK, &iMask,
                                     static_cast<RTS_I32>(DEV_TARGET_VERSION_MASK_DEFAULT), 0);
  s_ulTargetVersionMask = static_cast<RTS_UI32>(iMask);
  if (pICmpSrv == nullptr) return ERR_FAILED;
  return pICmpSrv->IServerRegisterServiceHandler3(SRV_GROUP_DEVICE, DeviceServiceHandler);
}

RTS_RESULT DeviceExitServer(void) {
  if (pICmpSrv == nullptr) return ERR_OK;
  // The server matches the extended handler by its address.
  PFServiceHandler pf =
      reinterpret_cast<PFServiceHandler>(reinterpret_cast<RTS_VOID_FCTPTR>(DeviceServiceHandler));
  return pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_DEVICE, pf);
}

/* ---- hooks ------------------------------------------------------------ */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  RTS_RESULT r = ERR_OK;
  switch (ulHook) {
    case CH_INIT2:
      if (s_hDelayedSem == RTS_INVALID_HANDLE) s_hDelayedSem = SysSemCreate(nullptr);
      if (s_hIdentSem == RTS_INVALID_HANDLE) s_hIdentSem = SysSemCreate(nullptr);
      s_identCache.bValid = false;
      DeviceInitServer();
      if (pICmpUserMgr != nullptr && pICmpUserMgr->IUserMgrObjectAdd(DEV_OBJECT_DEVICE, &r) == RTS_INVALID_HANDLE)
        return ERR_FAILED;
      return ERR_OK;
    case CH_COMM_CYCLE:
      SendDueReplies(false);
      return ERR_OK;
    case CH_EXIT_COMM:
      DeviceExitServer();
      SendDueReplies(true);
      if (s_hDelayedSem != RTS_INVALID_HANDLE) SysSemDelete(s_hDelayedSem);
      s_hDelayedSem = RTS_INVALID_HANDLE;
      if (s_hIdentSem != RTS_INVALID_HANDLE) SysSemDelete(s_hIdentSem);
      s_hIdentSem = RTS_INVALID_HANDLE;
      return ERR_OK;
    case CH_EXIT2: {
      if (pICmpUserMgr == nullptr) return ERR_OK;
      RTS_HANDLE h = pICmpUserMgr->IUserMgrObjectOpen(DEV_OBJECT_DEVICE, &r);
      if (h == RTS_INVALID_HANDLE || pICmpUserMgr->IUserMgrObjectRemove(h) != ERR_OK) return ERR_FAILED;
      return ERR_OK;
    }
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPDEVICE_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPDEVICE_IMPORTS);
  s_ulTargetVersionMask = DEV_TARGET_VERSION_MASK_DEFAULT;
  memset(s_aChallenges, 0, sizeof(s_aChallenges));
  s_ulChallengeAge = 0;
  memset(s_aLoginCounts, 0, sizeof(s_aLoginCounts));
  memset(s_aDelayed, 0, sizeof(s_aDelayed));
  s_nDelayed.store(0);
  s_hDelayedSem = RTS_INVALID_HANDLE;
  s_hIdentSem = RTS_INVALID_HANDLE;
  s_identCache.bValid = false;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpDevice, ICmpDevice, ITFID_ICmpDevice, CMPDEVICE_API)
CMP_SINGLETON(CCmpDevice, ICmpDevice, CLASSID_CCmpDevice)
CMP_VERSION(CMP_VERSION_CmpDevice)
CMP_ENTRY_WITH(CmpDevice, CMPID_CmpDevice, CLASSID_CCmpDevice, EntryInit)
