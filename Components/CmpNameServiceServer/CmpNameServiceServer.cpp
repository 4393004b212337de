/*
 * Answers name-service requests from the router with this node's identification: its parent's
 * address, channel count, target numbers and names. NSServerHandleData checks the request,
 * compares the wanted name for a request by name, and picks the answer's form by the request's
 * version. Both forms take the same path: Room finds the space, StartAnswer fills the shared
 * fields, the names are fetched, PutFixed and PutName lay out the bytes and Answer sends them. The
 * node name is a shared buffer refreshed while requests are handled; the type name is set once in
 * Start, which runs at CH_INIT3.
 */
#include "CmpNameServiceServer.h"

#include <cstdarg>
#include <cstring>

#include "CmpChannelServer.h"
#include "CmpLog.h"
#include "SysTarget.h"

CMP_CM_STATICS

#define CMPNAMESERVICESERVER_IMPORTS(I) I(CmpLog) I(SysTarget) I(CmpChannelServer)
CMP_IMPORT_POINTERS(CMPNAMESERVICESERVER_IMPORTS)

// Address words asked of the router for the largest answer: the most a
// requester's address can have, both ways.
#define NS_ANSWER_ADDRESS_WORDS 30
#define NS_NAME_BUFFER_CHARS 128

static RTS_WCHAR s_wszNodeName[NS_NODE_NAME_CHARS + 1];
// Used by the first form only, and not read again after Start.
static RTS_WCHAR s_wszTypeName[NS_TYPE_NAME_CHARS + 1];

/* ---- helpers ------------------------------------------------------------- */

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpNameServiceServer, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

// Stops at ulMax, so a name without a terminator is not read past its buffer.
static RTS_UI32 WLen(const RTS_WCHAR* pwsz, RTS_UI32 ulMax) {
  RTS_UI32 n = 0;
  while (n < ulMax && pwsz[n] != 0) n++;
  return n;
}

static void Widen(const char* psz, RTS_WCHAR* pwsz, RTS_UI32 ulChars) {
  RTS_UI32 i = 0;
  // The cast to an unsigned byte keeps characters above 0x7F from being sign-extended: 0xE4
  // becomes 0x00E4, not 0xFFE4. One place is kept for the terminator, so ulChars must be at least
  // 1.
  for (; psz[i] != '\0' && i + 1 < ulChars; i++) pwsz[i] = static_cast<RTS_UI8>(psz[i]);
  pwsz[i] = 0;
}

// One name of the target into a buffer of ulChars characters; its length.
static RTS_UI32 TargetName(RTS_RESULT (ISysTarget::*pfGet)(RTS_WCHAR*, RTS_SIZE*), RTS_WCHAR* pwsz,
                           RTS_UI32 ulChars) {
  pwsz[0] = 0;
  RTS_SIZE n = ulChars;
  // A failed call may have left part of a name behind, so the buffer is emptied again and the
  // length is 0.
  if (pISysTarget == nullptr || (pISysTarget->*pfGet)(pwsz, &n) != ERR_OK) pwsz[0] = 0;
  // Ends the name even if the target filled the whole buffer, so the length is at most ulChars -
  // 1.
  pwsz[ulChars - 1] = 0;
  return WLen(pwsz, ulChars);
}

// 0 when there is no channel server or it reports an error; the answer is sent all the same.
static RTS_UI16 Channels(void) {
  RTS_UI16 w = 0;
  if (pICmpChannelServer == nullptr || pICmpChannelServer->INetServerGetMaxChannels(&w) != ERR_OK) return 0;
  return w;
}

static RTS_UI16 ParentAddress(RTS_HANDLE hRouter, NODEADDRESS* pParent) {
  memset(pParent, 0, sizeof(*pParent));
  // The count later sizes copies out of the address array, so one above its capacity is treated
  // like no parent.
  if (RouterGetParentAddress(hRouter, pParent) != ERR_OK || pParent->nCount > MAX_NODEADDR_LEN) pParent->nCount = 0;
  return static_cast<RTS_UI16>(pParent->nCount);
}

// Appends a name with its terminator; the position after it.
static RTS_UI32 PutName(RTS_UI8* p, RTS_UI32 pos, const RTS_WCHAR* pwsz, RTS_UI32 ulChars) {
  // Characters go out low byte first, whatever the alignment of the position. The terminator is
  // added here and is not part of ulChars.
  for (RTS_UI32 i = 0; i < ulChars; i++) {
    p[pos++] = static_cast<RTS_UI8>(pwsz[i]);
    p[pos++] = static_cast<RTS_UI8>(pwsz[i] >> 8);
  }
  p[pos++] = 0;
  p[pos++] = 0;
  return pos;
}

static void Answer(RTS_HANDLE hRouter, PEERADDRESS addrSender, RTS_UI8* pAnswer, RTS_UI32 ulSize) {
  PROTOCOL_DATA_UNIT pdu = {pAnswer, ulSize};
  RouterSend2(hRouter, addrSender, ROUTER_PROTOCOL_NS_ANSWER, 0, RP_NORMAL, pdu, 1);
}

/* ---- answers --------------------------------------------------------------- */

// The bytes left for the names behind the fixed part and the parent's
// address words; false when the router cannot tell or not even the
// terminators fit.
static bool Room(RTS_HANDLE hRouter, RTS_UI32 ulFixed, RTS_UI32 nNames, NODEADDRESS* pParent, RTS_UI32* pulFree) {
  RTS_UI16 wMax = 0;
  if (RouterGetMaxMessageSizeByAddressLength(hRouter, NS_ANSWER_ADDRESS_WORDS, &wMax) != ERR_OK) return false;
  RTS_UI32 A = ParentAddress(hRouter, pParent);
  // Compared before subtracting, as the unsigned difference would wrap to a huge size. With wMax
  // 100, two parent words and a fixed part of 32, 100 - 4 - 32 = 64 bytes are free. That figure
  // still includes the terminators, so it is at least 2 * nNames.
  if (wMax < 2 * A + ulFixed + 2 * nNames) return false;
  *pulFree = wMax - 2 * A - ulFixed;
  return true;
}

// The fixed part and the parent's words; the position behind them.
static RTS_UI32 PutFixed(RTS_UI8* ab, const void* pFixed, RTS_UI32 ulFixed, const NODEADDRESS& parent) {
  memcpy(ab, pFixed, ulFixed);
  // The words follow the fixed part without a gap; ParentAddress has already bounded the count.
  memcpy(ab + ulFixed, parent.address, 2 * parent.nCount);
  return ulFixed + 2 * parent.nCount;
}

// The fields both forms share.
template <class H>
static void StartAnswer(H* h, RTS_UI32 ulRequestId, RTS_UI32 ulParentWords) {
  // Cleared first, because fields that are not filled in later go out as 0, such as the target
  // numbers when there is no target component.
  memset(h, 0, sizeof(*h));
  h->wMark = NS_IDENTIFICATION;
  h->wVersion = NS_VERSION;
  h->ulRequestId = ulRequestId;
  h->wChannels = Channels();
  h->byFlag = 1;
  h->wParentWords = static_cast<RTS_UI16>(ulParentWords);
}

static void AnswerForm2(RTS_HANDLE hRouter, PEERADDRESS addrSender, RTS_UI32 ulRequestId, RTS_UI16 wVersion) {
  NODEADDRESS parent;
  RTS_UI32 F = 0;
  // Without room nothing is sent, so the requester simply hears no answer from this node.
  if (!Room(hRouter, sizeof(NSIDENTIFICATIONPKG2), 3, &parent, &F)) return;
  const RTS_UI32 A = parent.nCount;

  NSIDENTIFICATIONPKG2 h;
  StartAnswer(&h, ulRequestId, A);
  if (pISysTarget != nullptr) {
    pISysTarget->ISysTargetGetType(&h.ulTargetType);
    pISysTarget->ISysTargetGetId(&h.ulTargetId);
    pISysTarget->ISysTargetGetVersion(&h.ulTargetVersion);
  }
  NODEADDRESS own;
  memset(&own, 0, sizeof(own));
  // The number of words this node's address adds to its parent's: own address of 5 words, parent
  // of 2, gives 3. It is given only to requesters of version NS_VERSION or later, with a known
  // parent and a difference of 1 to 14; otherwise the field stays 0.
  if (wVersion >= NS_VERSION && A > 0 && RouterGetHostAddress(hRouter, &own) == ERR_OK && own.nCount > A &&
      own.nCount - A < 15)
    h.byOwnWords = static_cast<RTS_UI8>(own.nCount - A);

  RTS_WCHAR wszDevice[NS_NAME_BUFFER_CHARS], wszVendor[NS_NAME_BUFFER_CHARS];
  // Also refreshes the shared node name, so a request by address reports the current name too.
  RTS_UI32 N = TargetName(&ISysTarget::ISysTargetGetNodeName, s_wszNodeName, NS_NODE_NAME_CHARS + 1);
  RTS_UI32 D = TargetName(&ISysTarget::ISysTargetGetDeviceName, wszDevice, NS_NAME_BUFFER_CHARS);
  RTS_UI32 V = TargetName(&ISysTarget::ISysTargetGetVendorName, wszVendor, NS_NAME_BUFFER_CHARS);
  RTS_UI32 C = ((F / 2) - 1) / 3;
  if (2 * (N + D + V + 3) > F) {
    if (N > C) N = C;
    if (D > C) D = C;
    if (V > C) V = C;
  }
  h.wNodeNameLength = static_cast<RTS_UI16>(N);
  h.wDeviceNameLength = static_cast<RTS_UI16>(D);
  h.wVendorNameLength = static_cast<RTS_UI16>(V);

  RTS_UI8 ab[ROUTER_MAX_PACKAGE];
  // Copies h as it stands, so each header field has to be set before this line.
  RTS_UI32 pos = PutFixed(ab, &h, sizeof(h), parent);
  // The names follow in the order of their length fields, which is how a reader finds where each
  // one starts.
  pos = PutName(ab, pos, s_wszNodeName, N);
  pos = PutName(ab, pos, wszDevice, D);
  pos = PutName(ab, pos, wszVendor, V);
  Answer(hRouter, addrSender, ab, pos);
}

static void AnswerForm1(RTS_HANDLE hRouter, PEERADDRESS addrSender, RTS_UI32 ulRequestId) {
  NODEADDRESS parent;
  RTS_UI32 F = 0;
  if (!Room(hRouter, sizeof(NSIDENTIFICATIONPKG), 2, &parent, &F)) return;
  const RTS_UI32 A = parent.nCount;

  NSIDENTIFICATIONPKG h;
  StartAnswer(&h, ulRequestId, A);
  RTS_UI32 ulTargetId = 0;
  if (pISysTarget != nullptr) pISysTarget->ISysTargetGetId(&ulTargetId);
  h.ulTargetId = ulTargetId;

  RTS_UI32 N = TargetName(&ISysTarget::ISysTargetGetNodeName, s_wszNodeName, NS_NODE_NAME_CHARS + 1);
  // The copy made in Start, unlike the node name, which has just been read again.
  RTS_UI32 T = WLen(s_wszTypeName, NS_TYPE_NAME_CHARS);
  RTS_UI32 C = ((F / 2) - 1) / 2;
  if (T < C) {
    if (N > 2 * C - T) N = 2 * C - T;
  } else if (N < C) {
    if (T > 2 * C - N) T = 2 * C - N;
  } else {
    N = C;
    T = C;
  }
  h.wNodeNameLength = static_cast<RTS_UI16>(N);
  h.wTypeNameLength = static_cast<RTS_UI16>(T);

  RTS_UI8 ab[ROUTER_MAX_PACKAGE];
  RTS_UI32 pos = PutFixed(ab, &h, sizeof(h), parent);
  pos = PutName(ab, pos, s_wszNodeName, N);
  pos = PutName(ab, pos, s_wszTypeName, T);
  Answer(hRouter, addrSender, ab, pos);
}

/* ---- requests ---------------------------------------------------------------- */

// The wanted name of a resolve-name request against the own node name,
// character for character: another letter case is another name.
static bool NameMatches(const RTS_UI8* pName, RTS_UI32 ulBytes) {
  // With the own name "abc", N is 3: a wanted name of 6 bytes matches, and so does one of 8 bytes
  // ending in a zero character, but "abcd" does not. An empty own name matches only an empty
  // wanted name.
  RTS_UI32 N = WLen(s_wszNodeName, NS_NODE_NAME_CHARS);
  // Also keeps the loop below inside the request's bytes.
  if (ulBytes < 2 * N) return false;
  for (RTS_UI32 i = 0; i < N; i++) {
    RTS_WCHAR c = static_cast<RTS_WCHAR>(pName[2 * i] | (pName[2 * i + 1] << 8));
    if (c != s_wszNodeName[i]) return false;
  }
  // A longer wanted name is another name.
  return ulBytes < 2 * N + 2 || (pName[2 * N] == 0 && pName[2 * N + 1] == 0);
}

// Called by the router for each request. ERR_OK does not mean that an answer went out: a name that
// is not ours, an unknown kind or a lack of room also ends with it.
RTS_RESULT NSServerHandleData(RTS_HANDLE hRouter, int nProtocolId, PEERADDRESS addrSender, PEERADDRESS,
                              PROTOCOL_DATA_UNIT pduData, RTS_UI8, RTS_UI32) {
  if (nProtocolId != ROUTER_PROTOCOL_NS_REQUEST) return ERR_PARAMETER;
  // The length is checked before the header is copied and before NS_REQUEST_SIZE is subtracted
  // below, where a shorter request would wrap.
  if (pduData.pData == nullptr || pduData.ulCount < NS_REQUEST_SIZE) return ERR_FAILED;
  NSREQUEST req;
  // Copied out because the router's data need not be aligned for the structure.
  memcpy(&req, pduData.pData, sizeof(req));
  if (req.wKind == NS_RESOLVE_NAME) {
    // The node name is read anew for each request: it may follow the settings.
    TargetName(&ISysTarget::ISysTargetGetNodeName, s_wszNodeName, NS_NODE_NAME_CHARS + 1);
    // Silence is the reply to a name that belongs to another node.
    if (!NameMatches(pduData.pData + NS_REQUEST_SIZE, pduData.ulCount - NS_REQUEST_SIZE)) return ERR_OK;
  } else if (req.wKind != NS_RESOLVE_ADDRESS) {
    Log(LOG_ERROR, ERR_PARAMETER, "Unexpected package type <type>%d</type> in NameService server::HandleData",
        static_cast<int>(req.wKind));
    return ERR_OK;
  }
  // An older requester knows only the first form, so its own version decides, not this node's.
  if (req.wVersion < NS_VERSION_FORM2) AnswerForm1(hRouter, addrSender, req.ulRequestId);
  else AnswerForm2(hRouter, addrSender, req.ulRequestId, req.wVersion);
  return ERR_OK;
}

/* ---- life cycle ---------------------------------------------------------------- */

static void Start(void) {
  TargetName(&ISysTarget::ISysTargetGetNodeName, s_wszNodeName, NS_NODE_NAME_CHARS + 1);
  // The default, kept when the target has no device name.
  Widen(NS_DUMMY_TYPE_NAME, s_wszTypeName, NS_TYPE_NAME_CHARS + 1);
  if (pISysTarget != nullptr) {
    // Read into a buffer of its own, because TargetName empties its target on failure and would
    // wipe out the default.
    RTS_WCHAR wsz[NS_TYPE_NAME_CHARS + 1];
    if (TargetName(&ISysTarget::ISysTargetGetDeviceName, wsz, NS_TYPE_NAME_CHARS + 1) > 0)
      memcpy(s_wszTypeName, wsz, sizeof(wsz));
  }
  // Registered last, so both names are in place when the first request arrives.
  RouterRegisterProtocolHandler(ROUTER_PROTOCOL_NS_REQUEST, NSServerHandleData);
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT3:
      Start();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPNAMESERVICESERVER_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPNAMESERVICESERVER_IMPORTS);
  // Until Start has run both names are empty, also when the component is entered a second time.
  memset(s_wszNodeName, 0, sizeof(s_wszNodeName));
  memset(s_wszTypeName, 0, sizeof(s_wszTypeName));
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpNameServiceServer, ICmpNameServiceServer, ITFID_ICmpNameServiceServer,
                  CMPNAMESERVICESERVER_API)
CMP_SINGLETON(CCmpNameServiceServer, ICmpNameServiceServer, CLASSID_CCmpNameServiceServer)
CMP_VERSION(CMP_VERSION_CmpNameServiceServer)
CMP_ENTRY_WITH(CmpNameServiceServer, CMPID_CmpNameServiceServer, CLASSID_CCmpNameServiceServer, EntryInit)
