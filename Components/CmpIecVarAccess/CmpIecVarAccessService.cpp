// Service group 9: configurations, browsing, type descriptions, direct
// addresses, and the lists of a channel created, read, written and deleted.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "CmpApp.h"
#include "CmpIecHandle.h"
#include "CmpIecVarAccess.h"
#include "CmpIecVarAccessPriv.h"
#include "CmpSrv.h"
#include "SysMem.h"
#include "SysTime.h"
#include "SysTimeRtc.h"

// Request tags.
#define TAG_LIST 0x10
#define TAG_FLAGS 0x13
#define TAG_RESULT 0x14
#define TAG_CLIENT_VALUE 0x17
#define TAG_COUNT 0x18
#define TAG_NAME 0x19
#define TAG_VAR_INFO 0x1B
#define TAG_VAR_RESULT 0x1C
#define TAG_VALUE 0x1D
#define TAG_WRITE_VALUE 0x1E
#define TAG_VAR 0x1F
#define TAG_READ_RESULT 0x20
#define TAG_ADHOC 0x21
#define TAG_TIMESTAMP 0x22
#define TAG_USER_DATA 0x23
#define TAG_OPT_LIST 0x24
#define TAG_NODE_NAME 0x30
#define TAG_NODE_VAR 0x31
#define TAG_SKIP 0x32
#define TAG_TYPE 0x33
#define TAG_TYPE_CLASS 0x35
#define TAG_TYPE_WORDS 0x36
#define TAG_TYPE_RESULT 0x37
#define TAG_CONFIG 0x38
#define TAG_ITF 0x39
#define TAG_CHANGE_TS 0x3A
#define TAG_ADDRESS_TEXT 0x3B
#define TAG_SERVICE_FLAGS 0x40
#define TAG_BY_NODE 0x41
#define TAG_ADDRESS 0x42
#define TAG_SIZE 0x43
#define TAG_TYPE_DESC 0xB4

#define VARACC_ROOT_NODE "ROOT__NODE"
// The write mask holds the read bit too, so in Allowed a grant for writing also answers a later
// question for reading: 3 & 1 is 1. The reverse fails, as 1 & 3 is not 3, and the rights are asked
// for again.
#define VARACC_RIGHT_READ 0x1
#define VARACC_RIGHT_WRITE 0x3
// A structure's members asked at once; more is no type a controller keeps.
#define VARACC_MAX_MEMBERS 0x10000

namespace {

// Each use is a call that fetches the interface anew. The handler tests it for null before any
// service runs, so the code in between uses it unchecked.
#define bt VarAccBinTag()

// A request tag as Ctx::Next hands it out. p points into the request's own buffer and is not a
// copy, so it is good only as long as that buffer is.
struct TagIn {
  RTS_UI32 id = 0;
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  // A field past the content reads as the invalid handle: a short tag
  // names nothing.
  RTS_UI32 U32(RTS_UI32 off) const {
    // n is tested first because n - 4 would wrap for a shorter content. With n = 6 an offset of 2
    // still reads bytes 2 to 5, while 3 is refused.
    if (n < 4 || off > n - 4) return RTS_IEC_INVALID_HANDLE;
    RTS_UI32 v;
    memcpy(&v, p + off, 4);
    return v;
  }
  // The zero-terminated text from off, cut to the content.
  void Text(RTS_UI32 off, char* psz, RTS_SIZE size) const {
    // The loop leaves room for the closing zero, so size must be at least 1. A content that ends
    // before off gives an empty text. Names sent behind a 16-bit length are read with off = 2; the
    // length itself is not used, only the zero or the end of the content counts.
    RTS_UI32 len = 0;
    while (off + len < n && p[off + len] != 0 && len + 1 < size) len++;
    if (off < n) memcpy(psz, p + off, len);
    psz[off < n ? len : 0] = 0;
  }
};

// The state of one request, handed by reference through its service. The services return nothing;
// what they have to tell goes into the reply, into result or into bRefused.
struct Ctx {
  RTS_UI32 ulChannel = 0;
  HEADER_TAG* pHeader = nullptr;
  PROTOCOL_DATA_UNIT pduData{};
  PROTOCOL_DATA_UNIT pduReply{};
  BINTAGREADER rd{};
  BINTAGWRITER wr{};
  // It points at this object's own writer, so a copied Ctx would go on writing through the first
  // one's.
  BINTAGWRITER* w = &wr;
  RTS_RESULT result = ERR_OK;
  // Once set, Next gives no more tags and Allowed says no, so the service loops run out by
  // themselves. Nothing may be written to the reply after that, since it already holds the access
  // error.
  bool bRefused = false;
  // Rights already granted in this request, by configuration.
  RTS_HANDLE ahAllowed[8] = {};
  RTS_UI32 aulAllowed[8] = {};
  int nAllowed = 0;
  // The variables whose values this read sent, chained through
  // pNextPending: settling them costs what the request read, not what
  // the client holds.
  VarAccListVar* pPending = nullptr;

  // Back to the first request tag and an empty reply. The rights granted so far stay, so a
  // repeated read does not ask for them again. Pending values point into the reply and must be
  // settled before this.
  void Restart() {
    bt->IBTagReaderInit(&rd, pduData.pData, pHeader->ulContentSize);
    ResetReply();
  }
  void ResetReply() { bt->IBTagWriterInit(w, pduReply.pData, pduReply.ulCount); }
  bool Next(TagIn* t) {
    if (bRefused || !BTagEnterNext(bt, &rd, 0, &t->id)) return false;
    // A tag that carries no data, or whose content cannot be had, is still returned, but with
    // empty content. U32 then gives the invalid handle and Text an empty string, so the services
    // need no test of their own.
    if (!BTagIsDataTag(t->id) || bt->IBTagReaderGetContent(&rd, &t->p, &t->n) != ERR_OK) {
      t->p = nullptr;
      t->n = 0;
    }
    return true;
  }
};

/* ---- writing ---------------------------------------------------------- */

void PutTag(Ctx& c, RTS_UI32 ulTag, BTAG_ALIGNMENT align, const void* p, RTS_UI32 n) {
  bt->IBTagWriteSingleTag(c.w, ulTag, align, 1, p, n);
}
// Results go out as 16 bits. Contents that begin with a 16-bit word are written with BTAG_ALIGN(4,
// 2), those that begin with a 32-bit word with BTAG_ALIGN(4, 0).
void PutU16(Ctx& c, RTS_UI32 ulTag, RTS_RESULT r) {
  RTS_UI16 us = static_cast<RTS_UI16>(r);
  PutTag(c, ulTag, BTAG_ALIGN(4, 2), &us, 2);
}
void PutU32(Ctx& c, RTS_UI32 ulTag, RTS_UI32 ul) { PutTag(c, ulTag, BTAG_ALIGN(4, 0), &ul, 4); }
void PutWords(Ctx& c, RTS_UI32 ulTag, std::initializer_list<RTS_UI32> words) {
  // Room for eight words. The number passed is not checked here, so a caller must keep to that.
  RTS_UI32 aul[8];
  RTS_UI32 n = 0;
  for (RTS_UI32 ul : words) aul[n++] = ul;
  PutTag(c, ulTag, BTAG_ALIGN(4, 0), aul, n * 4);
}
// A u16 length with the zero, the text, its zero, fill to 4.
void PutName(Ctx& c, RTS_UI32 ulTag, const char* psz) {
  // The length counts the closing zero: "abc" gives 4, an empty name 1. The same count is then
  // used to append the text with its zero.
  RTS_UI16 us = static_cast<RTS_UI16>(strlen(psz) + 1);
  bt->IBTagWriterStartTag(c.w, ulTag, BTAG_ALIGN(4, 2), 0);
  bt->IBTagWriterAppendBlob(c.w, &us, 2);
  bt->IBTagWriterAppendBlob(c.w, psz, us);
  bt->IBTagWriterAppendFillBytes(c.w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(c.w, ulTag);
}
RTS_UI32 Free(Ctx& c) { return bt->IBTagWriterGetAvailableBuffer(c.w); }

/* ---- rights ----------------------------------------------------------- */

// The session's rights on the application of a configuration. A refusal
// makes the whole reply the user manager's access error and ends the
// request.
bool Allowed(Ctx& c, RTS_HANDLE hItf, RTS_UI32 ulRights) {
  if (c.bRefused) return false;
  if (VarAccApp() == nullptr) return true;
  for (int i = 0; i < c.nAllowed; i++)
    if (c.ahAllowed[i] == hItf && (c.aulAllowed[i] & ulRights) == ulRights) return true;
  // A configuration of no loaded application (a library's) is the PLC
  // logic's as a whole.
  APPLICATION* pApp = VarAccApplicationOf(hItf);
  RTS_RESULT r = VarAccApp()->IAppHasAccessRights(pApp != nullptr ? pApp->szName : "", nullptr, ulRights,
                                                  c.pHeader->ulSessionId, c.w);
  if (r != ERR_OK) {
    c.bRefused = true;
    return false;
  }
  // The table is only a shortcut. When its eight places are taken, a further grant still holds for
  // this call but is asked for again the next time.
  if (c.nAllowed < 8) {
    c.ahAllowed[c.nAllowed] = hItf;
    c.aulAllowed[c.nAllowed++] = ulRights;
  }
  return true;
}

/* ---- service 1: create a list -------------------------------------------- */

// rAppend: why the append failed; a refusal for want of memory is told
// as such, anything else as a variable not found.
void RegisterVarResult(Ctx& c, VarAccList* l, RTS_HANDLE hVar, RTS_UI32 ulSize, RTS_RESULT rAppend = ERR_OK) {
  VarAccListVar* v = static_cast<VarAccListVar*>(hVar == RTS_INVALID_HANDLE ? nullptr : hVar);
  if (l == nullptr || v == nullptr) return PutU16(c, TAG_VAR_RESULT, rAppend == ERR_NOMEMORY ? ERR_NOMEMORY : ERR_NO_OBJECT);
  // Variables appended by name come with 0 and get the configuration's size, while those appended
  // by node keep the size the client named.
  if (ulSize == 0) ulSize = VarAccSizeOf(&v->v);
  RTS_UI32 ulClass = IecVarAccGetTypeClass(v->v.hItf, v->v.hNode, nullptr);
  // The value is measured against the whole reply buffer, not the room left, because it must fit a
  // later read on its own. The sum is made in 64 bits, since a size of 0xFFFFFFFF plus 56 would
  // wrap to 55 in 32 bits and pass.
  if (static_cast<RTS_UI64>(c.w->ulCapacity) < static_cast<RTS_UI64>(ulSize) + 56) {
    IecVarAccRemoveVar(l, v);
    return PutU16(c, TAG_VAR_RESULT, ERR_BUFFERSIZE);
  }
  // Here the limit is the room left for this answer, or the list as a whole against one reply. The
  // variable is taken out before the answer, so the list keeps none whose handle the client was
  // not told.
  if (Free(c) < 26 || c.w->ulCapacity < l->ulEstimate) {
    IecVarAccRemoveVar(l, v);
    return PutU16(c, TAG_RESULT, 27);
  }
  PutWords(c, TAG_VAR_INFO, {ulClass, ulSize, ToIecHandle(v)});
}

// A data GUID that names another layout than the configuration's
// application has gives up the handle.
RTS_HANDLE CheckConfig(Ctx& c, const TagIn& t) {
  RTS_HANDLE hItf = FromIecHandle(t.U32(0));
  char szApp[APP_NAME_LEN];
  RTS_RESULT r = IecVarAccGetApplicationName(hItf, szApp, sizeof(szApp));
  // The outcome becomes the request's result, and the handler finishes a reply only for ERR_OK. A
  // later configuration tag overwrites it.
  c.result = r;
  if (r != ERR_OK) return RTS_INVALID_HANDLE;
  APPLICATION* pApp = VarAccApp() != nullptr ? VarAccApp()->IAppFindApplicationByName(szApp, nullptr) : nullptr;
  // The tag holds the handle in 4 bytes and the GUID in 16, hence 20. A shorter tag, or a
  // configuration without a loaded application, goes without the comparison. On a mismatch the
  // result stays ERR_OK, and each node tag that follows is answered with ERR_NO_OBJECT.
  if (pApp != nullptr && t.n >= 20) {
    RTS_GUID guid;
    VarAccApp()->IAppGetDataGuid(pApp, &guid);
    if (memcmp(&guid, t.p + 4, sizeof(guid)) != 0) return RTS_INVALID_HANDLE;
  }
  return hItf;
}

// The order of the tags matters. Flags, client value and timestamp must come before the count tag,
// which creates the list from them; names and nodes need the list and come after it. User data and
// size hold for every later variable until another tag replaces them.
void CreateListService(Ctx& c) {
  VarAccList* l = nullptr;
  RTS_HANDLE hItf = RTS_INVALID_HANDLE;
  RTS_UI32 ulFlags = 0, ulClient = 0, ulUserData = 0xFFFFFFFF, ulSize = 0xFFFFFFFF, ulTs = 0, ulNumber = 0, nAppended = 0;
  bool bTs = false, bNumber = false;
  TagIn t;
  while (c.Next(&t)) {
    bool bStop = false;
    switch (t.id) {
      case TAG_FLAGS:
        ulFlags = t.U32(0);
        break;
      case TAG_CLIENT_VALUE:
        ulClient = t.U32(0);
        break;
      case TAG_CHANGE_TS:
        ulTs = t.U32(0);
        bTs = true;
        // Nodes the client learned under another configuration may no longer mean the same, so a
        // differing timestamp ends the request here.
        if (ulTs != IecVarAccGetConfigChangedTimestamp()) {
          PutU16(c, TAG_RESULT, ERR_VARACC_CONFIG_CHANGED);
          bStop = true;
        }
        break;
      case TAG_COUNT: {
        RTS_RESULT r = ERR_OK;
        RTS_HANDLE h = IecVarAccCreateVarList(c.ulChannel, ulFlags, ulClient, &r);
        if (h == RTS_INVALID_HANDLE) {
          PutU16(c, TAG_RESULT, r);
          break;
        }
        l = static_cast<VarAccList*>(h);
        if (bTs) IecVarAccVarListSetConfigChangedTimestamp(l, ulTs);
        PutU32(c, TAG_LIST, ToIecHandle(l));
        // The flags are answered from the list itself and not from the request, so the client sees
        // what the list really holds.
        PutU32(c, TAG_FLAGS, l->ulFlags);
        ulNumber = t.U32(0);
        bNumber = true;
        break;
      }
      case TAG_USER_DATA:
        ulUserData = t.U32(0);
        break;
      case TAG_SIZE:
        ulSize = t.U32(0);
        break;
      case TAG_NAME: {
        if (l == nullptr) {
          PutU16(c, TAG_VAR_RESULT, ERR_NO_OBJECT);
          break;
        }
        char szName[OPTVAR_NAME_LEN];
        t.Text(2, szName, sizeof(szName));
        // The pool grows by the variables still announced, but never by
        // more than the request can name: the count comes from outside.
        RTS_UI32 ulGrowth = ulNumber > nAppended ? ulNumber - nAppended : 1;
        // Example: a request of 800 bytes that announces 1000000 variables gets a growth of 101.
        if (ulGrowth > c.pHeader->ulContentSize / 8 + 1) ulGrowth = c.pHeader->ulContentSize / 8 + 1;
        RTS_RESULT rAppend = ERR_OK;
        RTS_HANDLE hVar = bNumber ? IecVarAccAppendVar3(l, szName, ulSize, ulUserData, ulGrowth, &rAppend)
                                  : IecVarAccAppendVar(l, szName, ulSize, ulUserData, &rAppend);
        // Names that fail are counted too, because the growth is reckoned from the names still to
        // come and not from the variables the list holds.
        nAppended++;
        // A name tells its configuration only once it is found, so the rights are asked for after
        // the append. A refused variable stays in the list for the moment and goes with it at the
        // end of the service.
        if (hVar != RTS_INVALID_HANDLE && !Allowed(c, static_cast<VarAccListVar*>(hVar)->v.hItf, VARACC_RIGHT_READ))
          break;
        RegisterVarResult(c, l, hVar, 0, rAppend);
        break;
      }
      case TAG_CONFIG:
        hItf = CheckConfig(c, t);
        break;
      case TAG_BY_NODE: {
        RTS_HANDLE hVar = RTS_INVALID_HANDLE;
        RTS_RESULT rAppend = ERR_OK;
        RTS_UI32 ulVarSize = t.U32(8);
        if (hItf != RTS_INVALID_HANDLE && l != nullptr) {
          // The configuration is known beforehand here, so the rights are asked for before
          // anything is appended.
          if (!Allowed(c, hItf, VARACC_RIGHT_READ)) break;
          hVar = IecVarAccAppendVar2(l, hItf, t.U32(0), t.U32(4), ulVarSize, ulUserData, &rAppend);
          nAppended++;
        }
        RegisterVarResult(c, l, hVar, ulVarSize, rAppend);
        break;
      }
      default:
        break;
    }
    // Runs after every tag, whichever way its case was left, and before bStop is looked at.
    IecVarAccEndAppend();
    if (bStop) break;
  }
  // A refused request leaves no list behind: its handle never reached the
  // client.
  if (c.bRefused && l != nullptr) IecVarAccDeleteVarList(l);
}

/* ---- service 2: delete lists ---------------------------------------------- */

void DeleteListsService(Ctx& c) {
  TagIn t;
  while (c.Next(&t)) {
    if (t.id != TAG_LIST) continue;
    RTS_UI32 ul = t.U32(0);
    RTS_RESULT r = ERR_INVALID_HANDLE;
    if (ul != RTS_IEC_INVALID_HANDLE) {
      // The list is looked up among the channel's own, so a handle of another channel's list is
      // answered with ERR_PARAMETER and that list stays.
      VarAccList* l = VarAccFindList(FromIecHandle(ul), c.ulChannel);
      r = l != nullptr ? IecVarAccDeleteVarList(l) : ERR_PARAMETER;
    }
    PutU16(c, TAG_RESULT, r);
    c.result = r;
  }
}

/* ---- service 3: read values ------------------------------------------------ */

struct ReadPass {
  RTS_UI32 ulFlags = 0;
  // Set when the reply is full or a list is out of date; the pass then takes no further tag.
  bool bStopped = false;
  // At least one application's consistency check was begun in this pass, so ReadService has to ask
  // for the outcome afterwards.
  bool bWindow = false;
  RTS_UI32 nValues = 0;
};

void PutTimestamp(Ctx& c, RTS_UI32 ulFlags) {
  // The flags come first, then the time: one word for seconds or milliseconds, 8 bytes in all, or
  // two words for the 64-bit clocks, 12 bytes. When several clock flags are set, the first one
  // tested wins; with none set no tag is written.
  RTS_UI32 aul[3] = {ulFlags, 0, 0};
  RTS_UI32 n = 8;
  if (ulFlags & VARACC_FLAG_TS_RTC) {
    aul[1] = SysTimeRtcGet(nullptr);
  } else if (ulFlags & VARACC_FLAG_TS_MS) {
    aul[1] = SysTimeGetMs();
  } else {
    RTS_UI64 ull = 0;
    if (ulFlags & VARACC_FLAG_TS_RTC_MS) SysTimeRtcHighResGet(&ull);
    else if (ulFlags & VARACC_FLAG_TS_US) SysTimeGetUs(&ull);
    else if (ulFlags & VARACC_FLAG_TS_NS) SysTimeGetNs(&ull);
    else return;
    memcpy(&aul[1], &ull, 8);
    n = 12;
  }
  PutTag(c, TAG_TIMESTAMP, BTAG_ALIGN(4, 0), aul, n);
}

RTS_UI8* CopyOf(VarAccListVar* v) { return v->usBuffer ? v->pCopy : v->abyCopy; }
// The number of bytes that may be compared or copied at CopyOf. A value of 8 bytes fits abyCopy;
// one of 12 without a buffer of its own gives 0, so that nothing past abyCopy is touched.
RTS_UI32 CopySize(const VarAccListVar* v) {
  return v->usBuffer || v->v.ulSize <= sizeof(v->abyCopy) ? v->v.ulSize : 0;
}

// One value into the reply; false when the reply is full.
bool ReadOne(Ctx& c, ReadPass& s, IecVarAccVar* v, VarAccListVar* pListVar) {
  if (v->hItf != RTS_INVALID_HANDLE && !Allowed(c, v->hItf, VARACC_RIGHT_READ)) return false;
  // Written before the savepoint, so it stays in the reply when the value behind it is taken back
  // and an error takes its place.
  if (v->ulUserData != 0xFFFFFFFF) PutU32(c, TAG_USER_DATA, v->ulUserData);
  BINTAGSAVEPOINT save;
  bt->IBTagWriterCreateSavepoint(c.w, &save);
  if (s.ulFlags & VARACC_FLAG_CHANGED_ONLY)
    PutU32(c, TAG_VAR, pListVar != nullptr ? ToIecHandle(pListVar) : RTS_IEC_INVALID_HANDLE);
  RTS_UI8* pState = nullptr;
  RTS_UI8* pValue = nullptr;
  bt->IBTagWriterStartTag(c.w, TAG_VALUE, BTAG_ALIGN(4, 0), 0);
  // Keeps 4 bytes for the state word, which is known only after the value has been read; pState is
  // filled in further down.
  bt->IBTagWriterAppendRaw(c.w, &pState, 4);
  // The room is compared with 6 first, so that the subtraction cannot wrap, and the size is never
  // added to, so a huge one cannot wrap either. With 20 bytes left a value of up to 14 fits.
  if (pState == nullptr || Free(c) < 6 || Free(c) - 6 < v->ulSize) {
    bt->IBTagWriterRestoreSavepoint(c.w, &save);
    PutU16(c, TAG_VAR_RESULT, ERR_BUFFERSIZE);
    s.bStopped = true;
    return false;
  }
  // The value is read straight into its place in the reply, with no buffer in between. A failure
  // after this point must go back to the savepoint, or a half-made tag would remain.
  bt->IBTagWriterAppendRaw(c.w, &pValue, v->ulSize);
  // A name that was not found is answered with its lookup error. The return is true, so the
  // variables after it are still read.
  if (v->hItf == RTS_INVALID_HANDLE) {
    bt->IBTagWriterRestoreSavepoint(c.w, &save);
    PutU16(c, TAG_READ_RESULT, v->lookupResult != ERR_OK ? v->lookupResult : ERR_NO_OBJECT);
    return true;
  }
  // The application is looked up only for a consistent read.
  APPLICATION* pApp = VarAccApp() != nullptr && ((s.ulFlags & VARACC_FLAG_CONSISTENT) || VarAccConsistencyEnabled())
                          ? VarAccApplicationOf(v->hItf)
                          : nullptr;
  if (pApp != nullptr) {
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE h = VarAccApp()->IAppConsistencyCheckBegin(pApp, &r);
    // ERR_DUPLICATE counts as a window just as a new handle does. The handle is not kept, because
    // ReadService asks about all checks at once after the pass.
    if (h != RTS_INVALID_HANDLE || r == ERR_DUPLICATE) s.bWindow = true;
  }
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ulState = 0;
  RTS_UI32 n = VarAccReadCore(v, pValue, v->ulSize, &ulState, (s.ulFlags & VARACC_FLAG_SWAP) != 0, &r);
  // Fewer bytes than the variable's size count as a failure even when the read reports none, and
  // are then told as ERR_FAILED. Otherwise an error from the lookup goes before that of the read.
  if (r != ERR_OK || n < v->ulSize) {
    bt->IBTagWriterRestoreSavepoint(c.w, &save);
    PutU16(c, TAG_READ_RESULT, r == ERR_OK ? ERR_FAILED : v->lookupResult != ERR_OK ? v->lookupResult : r);
    return true;
  }
  memcpy(pState, &ulState, 4);
  bt->IBTagWriterAppendFillBytes(c.w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(c.w, TAG_VALUE);
  s.nValues++;
  // The list's flag tells whether copies are kept, the pass's flag whether unchanged values are
  // left out. A changed-only list read with other flags therefore sends all its values and still
  // renews its copies.
  if (pListVar != nullptr && pListVar->pList != nullptr && (pListVar->pList->ulFlags & VARACC_FLAG_CHANGED_ONLY)) {
    if ((s.ulFlags & VARACC_FLAG_CHANGED_ONLY) && memcmp(CopyOf(pListVar), pValue, CopySize(pListVar)) == 0) {
      bt->IBTagWriterRestoreSavepoint(c.w, &save);
      s.nValues--;
    } else {
      // A variable read twice in one request is already in the chain the second time. Linking it
      // again would make the chain loop, so only its pointer moves on to the later value.
      if (pListVar->pPending == nullptr) {
        pListVar->pNextPending = c.pPending;
        c.pPending = pListVar;
      }
      pListVar->pPending = pValue;
    }
  }
  return true;
}

// The copies take the values sent only once the reply stands: a pass
// that is repeated for consistency, or a reply that says the read was
// not consistent, must not leave copies the client never saw.
void SettleCopies(Ctx& c, bool bTake) {
  while (c.pPending != nullptr) {
    // The next link is taken before it is cleared. Both pointers end as null, so no variable keeps
    // an address in a reply buffer beyond this request.
    VarAccListVar* v = c.pPending;
    c.pPending = v->pNextPending;
    if (bTake && v->pPending != nullptr) memcpy(CopyOf(v), v->pPending, CopySize(v));
    v->pPending = nullptr;
    v->pNextPending = nullptr;
  }
}

void ReadPassRun(Ctx& c, ReadPass& s, OptVarListParser* pParser) {
  // True while a flags tag waits for its list. Flags sent before a list replace the list's own for
  // that list only; a second list without a flags tag of its own is read with the flags it was
  // created with.
  bool bPending = false;
  VarAccList* l = nullptr;
  IecVarAccVar adhoc;
  TagIn t;
  while (!s.bStopped && c.Next(&t)) {
    IecVarAccVar* v = nullptr;
    VarAccListVar* pListVar = nullptr;
    bool bParser = false;
    switch (t.id) {
      case TAG_FLAGS:
        s.ulFlags = t.U32(0);
        bPending = true;
        continue;
      case TAG_LIST:
        l = VarAccFindList(FromIecHandle(t.U32(0)), c.ulChannel);
        if (l == nullptr) {
          PutU16(c, TAG_RESULT, ERR_INVALID_HANDLE);
          break;
        }
        if (!bPending) s.ulFlags = l->ulFlags;
        bPending = false;
        PutTimestamp(c, s.ulFlags);
        if (l->ulTimestamp != IecVarAccGetConfigChangedTimestamp()) {
          PutU16(c, TAG_RESULT, ERR_VARACC_CONFIG_CHANGED);
          s.bStopped = true;
          return;
        }
        pListVar = l->pFirst;
        break;
      case TAG_VAR:
        pListVar = VarAccFindVar(t.U32(0), c.ulChannel);
        break;
      case TAG_ADHOC: {
        // The first 4 bytes are the user data, so a tag no longer than that has no name and is
        // answered as an invalid handle.
        if (t.n <= 4) break;
        char szName[OPTVAR_NAME_LEN];
        t.Text(4, szName, sizeof(szName));
        VarAccLookUp(&adhoc, szName, t.U32(0));
        v = &adhoc;
        break;
      }
      case TAG_OPT_LIST:
        if (t.n == 0 || t.p[0] == 0) break;
        // The text must end inside its tag: the parser reads up to the zero.
        if (memchr(t.p, 0, t.n) == nullptr) break;
        memset(pParser, 0, sizeof(*pParser));
        IecVarAccessOptVarListParserInit(pParser, reinterpret_cast<const char*>(t.p));
        v = IecVarAccessOptVarListParserGetNext(pParser);
        bParser = true;
        break;
      default:
        continue;
    }
    if (pListVar != nullptr) v = &pListVar->v;
    // Also reached for a list without variables, since its first variable is null.
    if (v == nullptr && !bPending) PutU16(c, TAG_READ_RESULT, ERR_INVALID_HANDLE);
    while (v != nullptr && ReadOne(c, s, v, pListVar)) {
      if (bParser) {
        v = IecVarAccessOptVarListParserGetNext(pParser);
      } else if (pListVar != nullptr && (t.id == TAG_LIST || l != nullptr)) {
        // A list tag reads from the first variable to the last. A variable tag that follows a
        // valid list tag reads on from that variable to the end of its list; without such a list
        // it reads the one variable alone.
        pListVar = pListVar->pNext;
        v = pListVar != nullptr ? &pListVar->v : nullptr;
      } else {
        v = nullptr;
      }
    }
  }
}

// The parser of the read service, one for all its requests.
OptVarListParser s_parser;

void ReadService(Ctx& c) {
  RTS_UI32 ulStart = SysTimeGetMs();
  ReadPass s;
  for (;;) {
    // Each repetition starts with fresh flags and counters, because the whole request is gone
    // through again.
    s = ReadPass();
    {
      // The values of a pass are read under one hold of the registrations.
      VarAccGuard regs(VARACC_LOCK_REGISTRATIONS);
      ReadPassRun(c, s, &s_parser);
    }
    // The windows are closed whatever came of the pass.
    bool bDisturbed = s.bWindow && VarAccApp() != nullptr && VarAccApp()->IAppConsistencyCheckAll() != 0;
    if (c.bRefused || !bDisturbed) break;
    SettleCopies(c, false);
    // The unsigned difference holds across a wrap of the clock: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. A timeout of 0 allows one pass only, and a pass that stopped early is not repeated.
    if (s.bStopped || SysTimeGetMs() - ulStart >= static_cast<RTS_UI32>(VarAccConsistencyTimeout())) {
      // Consistency asked for and not reached.
      c.ResetReply();
      PutU16(c, TAG_RESULT, ERR_VARACC_CONSISTENCY);
      return;
    }
    c.Restart();
  }
  // This must come before the handler lets go of the lists lock, as the chained variables belong
  // to lists.
  SettleCopies(c, !c.bRefused);
  // Without this a read in which nothing changed would give the client no result at all.
  if (!c.bRefused && (s.ulFlags & VARACC_FLAG_CHANGED_ONLY) && s.nValues == 0) PutU16(c, TAG_RESULT, ERR_OK);
}

/* ---- service 4: write values ------------------------------------------------- */

void WriteService(Ctx& c) {
  RTS_UI32 ulFlags = 0;
  IecVarAccVar adhoc;
  // The variable the next value tag writes to. A list tag sets it to the list's first variable and
  // each value moves it on, so three values after a list go to its first three variables. A value
  // beyond the last one is answered with ERR_INVALID_HANDLE.
  IecVarAccVar* v = nullptr;
  VarAccListVar* pListVar = nullptr;
  TagIn t;
  while (c.Next(&t)) {
    switch (t.id) {
      case TAG_LIST: {
        VarAccList* l = VarAccFindList(FromIecHandle(t.U32(0)), c.ulChannel);
        // Cleared before the check, so that values behind a bad list handle do not land in the
        // list named before it.
        v = nullptr;
        pListVar = nullptr;
        if (l == nullptr) {
          PutU16(c, TAG_RESULT, ERR_INVALID_HANDLE);
          break;
        }
        // A list tag overwrites the flags, so here a flags tag takes effect only after the list,
        // whereas the read service wants it before.
        ulFlags = l->ulFlags;
        pListVar = l->pFirst;
        v = pListVar != nullptr ? &pListVar->v : nullptr;
        if (l->ulTimestamp != IecVarAccGetConfigChangedTimestamp()) {
          PutU16(c, TAG_RESULT, ERR_VARACC_CONFIG_CHANGED);
          return;
        }
        break;
      }
      case TAG_FLAGS:
        ulFlags = t.U32(0);
        break;
      case TAG_VAR:
        pListVar = VarAccFindVar(t.U32(0), c.ulChannel);
        v = pListVar != nullptr ? &pListVar->v : nullptr;
        break;
      case TAG_ADHOC: {
        char szName[OPTVAR_NAME_LEN];
        t.Text(0, szName, sizeof(szName));
        VarAccLookUp(&adhoc, szName, 0xFFFFFFFF);
        v = &adhoc;
        pListVar = nullptr;
        break;
      }
      case TAG_WRITE_VALUE: {
        RTS_UI32 ulSize = t.U32(0);
        // Stays as it is when there is no variable or its name was not found.
        RTS_RESULT r = ERR_INVALID_HANDLE;
        // The value must be all there: its size word comes from outside.
        if (t.n < 4 || ulSize > t.n - 4) r = ERR_PARAMETER;
        else if (v != nullptr && (v->hItf == RTS_INVALID_HANDLE || Allowed(c, v->hItf, VARACC_RIGHT_WRITE)))
          VarAccWriteCore(v, t.p + 4, ulSize, (ulFlags & VARACC_FLAG_SWAP) != 0, &r);
        if (c.bRefused) return;
        PutU16(c, TAG_READ_RESULT, r);
        // The step is taken after a failed write too, which keeps the values in line with the
        // variables. A variable given by name has no successor, so a second value needs a new tag.
        pListVar = pListVar != nullptr ? pListVar->pNext : nullptr;
        v = pListVar != nullptr ? &pListVar->v : nullptr;
        break;
      }
      default:
        break;
    }
  }
}

/* ---- service 7: configurations -------------------------------------------------- */

void ReportNode(Ctx& c, RTS_HANDLE hItf, RTS_UI32 hNode) {
  if (!Allowed(c, hItf, VARACC_RIGHT_READ)) return;
  RTS_RESULT r = ERR_OK;
  const char* psz = IecVarAccGetNodeName(hItf, hNode, &r);
  if (psz == nullptr) return PutU16(c, TAG_RESULT, r);
  PutName(c, TAG_NODE_NAME, psz);
  // The handle in 4 bytes, then the data GUID in 16, the layout CheckConfig reads back. The GUID
  // bytes stay 0 when no application of that name is loaded.
  RTS_UI8 ab[20] = {};
  RTS_UI32 ul = ToIecHandle(hItf);
  memcpy(ab, &ul, 4);
  APPLICATION* pApp = VarAccApp() != nullptr ? VarAccApp()->IAppFindApplicationByName(psz, nullptr) : nullptr;
  if (pApp != nullptr) {
    RTS_GUID guid;
    if (VarAccApp()->IAppGetDataGuid(pApp, &guid) == ERR_OK) memcpy(ab + 4, &guid, 16);
  }
  PutTag(c, TAG_CONFIG, BTAG_ALIGN(4, 0), ab, sizeof(ab));
  // A client can send this value back when it creates a list, and CreateListService then notices a
  // change in between.
  PutU32(c, TAG_CHANGE_TS, IecVarAccGetConfigChangedTimestamp());
}

void ConfigurationsService(Ctx& c) {
  bool bAny = false;
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE h = IecVarAccGetFirstInterface(&r); h != RTS_INVALID_HANDLE && !c.bRefused;
       h = IecVarAccGetNextInterface(h, &r)) {
    RTS_UI32 hRoot = IecVarAccBrowseGetRoot(h, &r);
    if (hRoot == RTS_IEC_INVALID_HANDLE) continue;
    const char* psz = IecVarAccGetNodeName(h, hRoot, &r);
    // A root of this name only gathers configurations, so its children are reported one by one.
    // Any other root is a configuration itself; one without a name also goes to ReportNode, which
    // answers with the error.
    if (psz == nullptr || strcmp(psz, VARACC_ROOT_NODE) != 0) {
      ReportNode(c, h, hRoot);
      bAny = true;
      continue;
    }
    for (RTS_UI32 n = IecVarAccBrowseDown(h, hRoot, &r); n != RTS_IEC_INVALID_HANDLE && !c.bRefused;
         n = IecVarAccBrowseGetNext(h, n, &r)) {
      ReportNode(c, h, n);
      bAny = true;
    }
  }
  if (bAny || c.bRefused) return;
  void* pSrv = nullptr;
  if (VarAccApp() == nullptr || VarAccApp()->IAppGetFirstAddrDataSrv(&pSrv, &r) == RTS_INVALID_HANDLE || pSrv == nullptr)
    PutU16(c, TAG_RESULT, ERR_NOT_SUPPORTED);
}

/* ---- services 8 and 9: browsing and types ----------------------------------------- */

// 0x31 of a variable node: name, class, rights, size, handle, type node.
void PutVarNode(Ctx& c, RTS_HANDLE hItf, RTS_UI32 hNode) {
  const char* psz = IecVarAccGetNodeName(hItf, hNode, nullptr);
  if (psz == nullptr) psz = "";
  RTS_UI16 us = static_cast<RTS_UI16>(strlen(psz) + 1);
  RTS_UI32 aul[3] = {IecVarAccGetTypeClass(hItf, hNode, nullptr), IecVarAccGetAccessRights(hItf, hNode, nullptr),
                     IecVarAccGetSize(hItf, hNode, nullptr)};
  RTS_UI32 aulTail[2] = {ToIecHandle(hItf), IecVarAccGetTypeNode(hItf, hNode, nullptr)};
  bt->IBTagWriterStartTag(c.w, TAG_NODE_VAR, BTAG_ALIGN(4, 2), 0);
  bt->IBTagWriterAppendBlob(c.w, &us, 2);
  bt->IBTagWriterAppendBlob(c.w, aul, sizeof(aul));
  bt->IBTagWriterAppendBlob(c.w, psz, us);
  // The name has any length, so the fill brings the two words behind it back to a multiple of 4.
  bt->IBTagWriterAppendFillBytes(c.w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterAppendBlob(c.w, aulTail, sizeof(aulTail));
  bt->IBTagWriterEndTag(c.w, TAG_NODE_VAR);
}

void BrowseService(Ctx& c) {
  RTS_UI32 ulSkip = 0, ulFlags = 0;
  RTS_HANDLE hItf = RTS_INVALID_HANDLE;
  TagIn t;
  while (c.Next(&t)) {
    switch (t.id) {
      // Skip count, interface and flags act on the names that come after them in the request.
      case TAG_SKIP:
        ulSkip = t.U32(0);
        continue;
      case TAG_ITF:
        hItf = FromIecHandle(t.U32(0));
        continue;
      case TAG_SERVICE_FLAGS:
        ulFlags = t.U32(0);
        continue;
      case TAG_NODE_NAME:
        break;
      default:
        continue;
    }
    char szName[OPTVAR_NAME_LEN];
    t.Text(2, szName, sizeof(szName));
    RTS_UI32 ulOffset = 0;
    RTS_RESULT r = ERR_OK;
    RTS_UI32 hNode = IecVarAccGetNode(szName, &ulOffset, &hItf, &r);
    if (hNode == RTS_IEC_INVALID_HANDLE) {
      PutU16(c, TAG_RESULT, ERR_NO_OBJECT);
      continue;
    }
    if (!Allowed(c, hItf, VARACC_RIGHT_READ)) return;
    RTS_UI32 hChild = IecVarAccBrowseDown(hItf, hNode, &r);
    if (hChild == RTS_IEC_INVALID_HANDLE) {
      PutU16(c, TAG_RESULT, ERR_VARACC_NO_CHILDREN);
      continue;
    }
    for (RTS_UI32 i = 0; hChild != RTS_IEC_INVALID_HANDLE; hChild = IecVarAccBrowseGetNext(hItf, hChild, &r), i++) {
      // The count runs over all children, including those answered with ERR_VARACC_OTHER_NODE. A
      // skip of 40 starts at the 41st child, so a client can go on where a full reply ended.
      if (i < ulSkip) continue;
      BINTAGSAVEPOINT save;
      bt->IBTagWriterCreateSavepoint(c.w, &save);
      RTS_UI32 ulKind = IecVarAccGetNodeType(hItf, hChild, nullptr);
      if (ulKind == VARACC_NODE_STRUCT) {
        const char* psz = IecVarAccGetNodeName(hItf, hChild, nullptr);
        PutName(c, TAG_NODE_NAME, psz != nullptr ? psz : "");
      } else if (ulKind == VARACC_NODE_VARIABLE) {
        PutVarNode(c, hItf, hChild);
        if (ulFlags & 0x1) PutU32(c, TAG_VAR, hChild);
      } else {
        PutU16(c, TAG_RESULT, ERR_VARACC_OTHER_NODE);
      }
      // Tested after the child has been written. If too little room is left, the child is taken
      // back as a whole, so the reply does not end in a partial one, and the result tells the
      // client that there is more.
      if (Free(c) < 4) {
        bt->IBTagWriterRestoreSavepoint(c.w, &save);
        PutU16(c, TAG_RESULT, 27);
        return;
      }
    }
  }
}

// Structure members: their nodes written into a table the description
// points to. False when the table cannot be had.
bool PutMembers(Ctx& c, RTS_HANDLE hItf, RTS_UI32 hType, TypeDescAsUnion* d, RTS_UI32 ulFlags) {
  RTS_UI32 ulCount;
  memcpy(&ulCount, d->aby + 12, 4);
  // A structure without members needs no table; its words go out as 12 zero bytes, the same length
  // as otherwise.
  if (ulCount == 0) {
    RTS_UI8 ab[12] = {};
    PutTag(c, TAG_TYPE_WORDS, BTAG_ALIGN(4, 0), ab, sizeof(ab));
    return true;
  }
  RTS_RESULT r = ERR_OK;
  auto* pTable = ulCount <= VARACC_MAX_MEMBERS
                     ? static_cast<RTS_UI32*>(SysMemAllocData(VARACC_COMPONENT_NAME, ulCount * 4, &r))
                     : nullptr;
  RTS_UI32 ulTable = 0;
  // The description has only 32 bits for the table's address, so a table whose address cannot be
  // given that way is freed and treated as not had.
  if (pTable == nullptr || !Addr32From(pTable, &ulTable)) {
    if (pTable != nullptr) SysMemFreeData(VARACC_COMPONENT_NAME, pTable);
    return false;
  }
  // Entries the configuration does not fill in are then 0 and not whatever the memory held before.
  memset(pTable, 0, ulCount * 4);
  memcpy(d->aby + 16, &ulTable, 4);
  // The second call for the same type. The first, in TypeService, gave the member count; this one
  // finds the table's address in the description, so the address must be set before it.
  IecVarAccGetTypeDesc(hItf, hType, d);
  PutTag(c, TAG_TYPE_WORDS, BTAG_ALIGN(4, 0), d->aby + 4, 12);
  for (RTS_UI32 i = 0; i < ulCount; i++) {
    PutVarNode(c, hItf, pTable[i]);
    if (ulFlags & 0x1) {
      PutU32(c, TAG_VAR, pTable[i]);
      RTS_UI32 ulAddr = 0;
      Addr32From(IecVarAccGetAddress(hItf, pTable[i], nullptr), &ulAddr);
      PutU32(c, TAG_ADDRESS, ulAddr);
    }
  }
  SysMemFreeData(VARACC_COMPONENT_NAME, pTable);
  return true;
}

void TypeService(Ctx& c) {
  RTS_UI32 ulFlags = 0;
  TagIn t;
  while (c.Next(&t)) {
    if (t.id == TAG_SERVICE_FLAGS) ulFlags = t.U32(0);
    if (t.id != TAG_TYPE) continue;
    RTS_UI32 ulItf = t.U32(0), hType = t.U32(4);
    if (ulItf == RTS_IEC_INVALID_HANDLE) {
      PutU16(c, TAG_RESULT, ERR_INVALID_HANDLE);
      return;
    }
    RTS_HANDLE hItf = FromIecHandle(ulItf);
    if (!Allowed(c, hItf, VARACC_RIGHT_READ)) return;
    TypeDescAsUnion d;
    // The description is passed in as well as out, so the table address in it must not be left to
    // chance on the first call.
    memset(&d, 0, sizeof(d));
    c.result = IecVarAccGetTypeDesc(hItf, hType, &d);
    if (c.result != ERR_OK) {
      PutU16(c, TAG_TYPE_RESULT, ERR_NO_OBJECT);
      continue;
    }
    BINTAGSAVEPOINT save;
    bt->IBTagWriterCreateSavepoint(c.w, &save);
    bt->IBTagWriterStartTag(c.w, TAG_TYPE_DESC, BTAG_ALIGN(4, 0), 0);
    RTS_UI16 usClass;
    memcpy(&usClass, d.aby, 2);
    PutU32(c, TAG_TYPE_CLASS, usClass);
    if (usClass == 26) {
      // The fields are moved together for the reply: 8 bytes from 4, 4 from 40, 2 from 12 and 24
      // from 16, which makes the 38 bytes sent. Bytes 14 and 15 of the description are left out.
      RTS_UI8 ab[40] = {};
      memcpy(ab, d.aby + 4, 8);
      memcpy(ab + 8, d.aby + 40, 4);
      memcpy(ab + 12, d.aby + 12, 2);
      memcpy(ab + 14, d.aby + 16, 24);
      PutTag(c, TAG_TYPE_WORDS, BTAG_ALIGN(4, 0), ab, 38);
    } else if (usClass == 28) {
      if (!PutMembers(c, hItf, hType, &d, ulFlags)) {
        bt->IBTagWriterRestoreSavepoint(c.w, &save);
        PutU16(c, TAG_VAR_RESULT, ERR_NOMEMORY);
        return;
      }
    } else {
      PutTag(c, TAG_TYPE_WORDS, BTAG_ALIGN(4, 0), d.aby + 4, 8);
    }
    bt->IBTagWriterEndTag(c.w, TAG_TYPE_DESC);
    // As in browsing, the room is tested once the description is complete, and a description that
    // leaves too little is taken back whole.
    if (Free(c) < 4) {
      bt->IBTagWriterRestoreSavepoint(c.w, &save);
      PutU16(c, TAG_VAR_RESULT, 27);
      return;
    }
  }
}

/* ---- service 10: direct addresses ----------------------------------------------- */

void AddressService(Ctx& c) {
  TagIn t;
  while (c.Next(&t)) {
    IecVarAccVar adhoc;
    IecVarAccVar* v = nullptr;
    if (t.id == TAG_VAR) {
      VarAccListVar* p = VarAccFindVar(t.U32(0), c.ulChannel);
      v = p != nullptr ? &p->v : nullptr;
    } else if (t.id == TAG_ADHOC) {
      char szName[OPTVAR_NAME_LEN];
      t.Text(0, szName, sizeof(szName));
      VarAccLookUp(&adhoc, szName, 0xFFFFFFFF);
      v = &adhoc;
    } else {
      continue;
    }
    char szText[10];
    // Goes in as the buffer's size and is passed by address.
    RTS_UI32 ulLen = sizeof(szText);
    if (v != nullptr && v->hItf != RTS_INVALID_HANDLE && !Allowed(c, v->hItf, VARACC_RIGHT_READ)) return;
    if (v != nullptr && IecVarAccGetAddressInfo(v->hItf, v->hNode, &v->info, szText, &ulLen) == ERR_OK) {
      PutName(c, TAG_ADDRESS_TEXT, szText);
    } else {
      // One variable without an address discards the addresses already in the reply, leaving the
      // error in their place.
      c.ResetReply();
      PutU16(c, TAG_RESULT, ERR_NO_OBJECT);
    }
  }
}

}  // namespace

RTS_RESULT IecVarAccessServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData,
                                      PROTOCOL_DATA_UNIT pduSendBuffer) {
  // The tag reader is given ulContentSize and not the buffer's count, so the content must lie
  // within the buffer.
  if (pHeader == nullptr || pHeader->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  if (bt == nullptr) return ERR_NOTIMPLEMENTED;
  Ctx c;
  c.ulChannel = ulChannelId;
  c.pHeader = pHeader;
  c.pduData = pduData;
  c.pduReply = pduSendBuffer;
  c.Restart();
  {
    // Taken in the order the locks demand; the read service adds the registrations inside them.
    // The block ends before the reply is sent, so sending does not hold them, and the early return
    // for an unknown service releases them too.
    VarAccGuard symbols(VARACC_LOCK_SYMBOLS);
    VarAccGuard lists(VARACC_LOCK_LISTS);
    switch (pHeader->usServiceId) {
      case 1:
        CreateListService(c);
        break;
      case 2:
        DeleteListsService(c);
        break;
      case 3:
        ReadService(c);
        break;
      case 4:
        WriteService(c);
        break;
      case 7:
        ConfigurationsService(c);
        break;
      case 8:
        BrowseService(c);
        break;
      case 9:
        TypeService(c);
        break;
      case 10:
        AddressService(c);
        break;
      default:
        return ERR_NO_APPLICATION_SERVICE;
    }
  }
  // A refusal is answered with the access error, whatever the service's
  // own result.
  if (c.bRefused) c.result = ERR_OK;
  RTS_UI8* p = nullptr;
  // The same buffer, but with the count replaced by the length actually written.
  PROTOCOL_DATA_UNIT pduReply = pduSendBuffer;
  pduReply.ulCount = 0;
  bt->IBTagWriterFinish(c.w, &p, &pduReply.ulCount);
  // For any other result no reply is sent from here, and the caller gets the error to deal with.
  if (c.result == ERR_OK && VarAccSrv() != nullptr) VarAccSrv()->IServerFinishRequest(ulChannelId, pduReply);
  return c.result;
}
