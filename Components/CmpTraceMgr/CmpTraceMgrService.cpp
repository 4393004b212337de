// The trace manager's service handler: a request's tags read, the
// caller's rights on the packet's application checked, the reply's tags
// written.
#include "CmpTraceMgrPriv.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CmpApp.h"
#include "CmpBinTagUtil.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysInternalLib.h"
#include "SysMem.h"

// Answers the trace manager's online requests, numbered 1 to 16. TarceMgrServiceHandler reads all
// tags of a request into one TraceRequest, checks the session's rights, calls the function for the
// service number and sends the reply. Configurations passed on to the trace manager point at texts
// inside that TraceRequest, so it has to live until the service has returned. Services that name a
// packet by handle are checked centrally; list, create and open check rights themselves, because
// the application is known only inside them. Failures of a service travel as a result tag in the
// reply, not as the handler's return value.
#define TAG_TRACE_LIST_ENTRY 0x81
#define TAG_TRACE_LIST_NAME 0x01
#define TAG_TRACE_NAME 0x10
#define TAG_TRACE_APPLICATION 0x11
#define TAG_TRACE_TASK 0x12
#define TAG_TRACE_EVERY_N 0x13
#define TAG_TRACE_BUFFER_ENTRIES 0x14
#define TAG_TRACE_FLAGS 0x15
#define TAG_TRACE_COMMENT 0x16
#define TAG_TRACE_PACKET 0x40
#define TAG_TRACE_RECORD 0x41
#define TAG_TRACE_ENTRIES 0x42
#define TAG_TRACE_MORE 0x47
#define TAG_TRACE_STAMP_RECORD 0x48
#define TAG_TRACE_STAMP_OTHERS 0x4A
// 0x81 and 0x83 to 0x87 are containers: they are opened, filled with inner tags and closed. Inner
// tag numbers count only within their container, so 0x30 is the level in a trigger but the module
// type in an address.
#define TAG_TRACE_VARIABLE 0x83
#define TAG_TRACE_RECORD_CONFIG 0x84
#define TAG_TRACE_CONDITION 0x85
#define TAG_TRACE_TRIGGER 0x86
#define TAG_TRACE_STATE 0x87
// Carries a 16-bit result code.
#define TAG_TRACE_RESULT 0xFF7F
// Kept free at the end of a read reply for its closing tags, and for
// the head of each record's tags.
#define TRACE_READ_CLOSING 30
// Room takes this and TRACE_READ_CLOSING off the free space before it offers the rest to a
// record's entries.
#define TRACE_READ_RECORD_HEAD 16
// Longest text a request may carry (a file line must hold it).
#define TRACE_TEXT TRACE_FILE_LINE

struct TraceText {
  // Always ends in a null, so it can be used as a text even if the tag never came.
  char sz[TRACE_TEXT] = {0};
  // Tells an empty text that was sent from one that was not; SetText leaves the configuration's
  // pointer null for the latter.
  bool bSet = false;
};

// Everything a request can carry, whatever the service. Fields whose tag is missing keep these
// defaults, and each service looks only at those it needs.
struct TraceRequest {
  // Starts as the invalid handle, so a request without a packet tag does not fall on a real
  // packet.
  RTS_UI32 hPacket = RTS_IEC_INVALID_HANDLE;
  RTS_UI32 hRecord = RTS_IEC_INVALID_HANDLE;
  // Tells the read service whether to go on with a given record or start at the first.
  bool bRecord = false;
  RTS_UI32 ulStampRecord = 0;
  RTS_UI32 ulStampOthers = 0;
  TraceText name, app, task, comment, condName, trigName, recName;
  // One flag for all texts: if any of them was too long, creating a packet or adding a record
  // answers ERR_PARAMETER.
  bool bTooLong = false;
  TracePacketConfiguration cfg{};
  bool bCondition = false;
  TraceVariable cond{};
  bool bTrigger = false;
  TraceTrigger trig{};
  bool bRecordConfig = false;
  TraceRecordConfiguration rec{};
};

// A pointer to a tag's bytes and their count. It owns nothing, and p is null exactly when there is
// no content to use.
struct TagContent {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
};

static TagContent Content(BINTAGREADER* r) {
  TagContent c;
  // Clears both fields together, so a failed call cannot leave a length without a pointer.
  if (TraceMgrBinTagUtil()->IBTagReaderGetContent(r, &c.p, &c.n) != ERR_OK || c.p == nullptr) c = TagContent{};
  return c;
}

// Up to the field's width of the content, low byte first, into a zeroed field.
static void Copy(const TagContent& c, void* pField, size_t width) {
  // Zeroing first lets short content widen: one byte 0x05 read into a four-byte field gives 5.
  // Content longer than the field is cut at its width.
  memset(pField, 0, width);
  if (c.p != nullptr) memcpy(pField, c.p, c.n < width ? c.n : width);
}
static RTS_UI32 U32Of(const TagContent& c) {
  RTS_UI32 ul = 0;
  Copy(c, &ul, 4);
  return ul;
}

static void TextOf(const TagContent& c, TraceText* t, TraceRequest* q) {
  // The search for the null stops at the tag's length, so a text sent without a terminator is
  // accepted too.
  size_t n = c.p != nullptr ? strnlen(reinterpret_cast<const char*>(c.p), c.n) : 0;
  // A text that leaves no place for its null is dropped and marked, not cut, since a shortened
  // name could stand for another packet or application.
  if (n >= sizeof(t->sz)) {
    q->bTooLong = true;
    n = 0;
  }
  if (n > 0) memcpy(t->sz, c.p, n);
  t->sz[n] = 0;
  t->bSet = true;
}

// A variable's sub-tag: the address tags count by the flags read so far.
static void VariableTag(RTS_UI32 ulTag, const TagContent& c, TraceVariableAddress* a, RTS_UI32* pClass,
                        RTS_UI32* pSize, TraceText* pName, TraceRequest* q) {
  // The flags as they were before this tag. The flags tag 0x21 therefore has to come before the
  // address tags; an address word that arrives earlier matches no form and is passed over.
  RTS_UI32 f = a->AddrFlags;
  switch (ulTag) {
    case 0x20:
      TextOf(c, pName, q);
      return;
    case 0x21:
      a->AddrFlags = U32Of(c);
      return;
    case 0x25:
      if (pClass != nullptr) *pClass = U32Of(c);
      return;
    case 0x26:
      if (pSize != nullptr) *pSize = U32Of(c);
      return;
    default:
      break;
  }
  if ((f & TRACE_ADDR_ABSOLUTE) != 0 && ulTag == 0x22) a->Absolute.Address = U32Of(c);
  if ((f & TRACE_ADDR_AREA) != 0 && ulTag == 0x23) Copy(c, &a->AreaOffset.Area, 2);
  if ((f & TRACE_ADDR_AREA) != 0 && ulTag == 0x24) a->AreaOffset.Offset = U32Of(c);
  // Tag 0x24 has two meanings: the offset within an area, or here the byte offset of an I/O
  // parameter. The flags decide between them.
  if ((f & (TRACE_ADDR_IOPARAMETER | TRACE_ADDR_IOPARAMETER2)) != 0) {
    if (ulTag == 0x29) a->IoParameter.ParameterID = U32Of(c);
    if (ulTag == 0x24) a->IoParameter.ByteOffset = U32Of(c);
    if (ulTag == 0x30) a->IoParameter.ModuleType = U32Of(c);
    if (ulTag == 0x31) a->IoParameter.Instance = U32Of(c);
  }
  if ((f & TRACE_ADDR_PROPERTY) != 0) {
    if (ulTag == 0x43) Copy(c, &a->Property.InstanceArea, 2);
    if (ulTag == 0x44) a->Property.InstanceOffset = U32Of(c);
    if (ulTag == 0x45) Copy(c, &a->Property.PropertyFunctionArea, 2);
    if (ulTag == 0x46) a->Property.PropertyFunctionOffset = U32Of(c);
  }
}

static void ReadCondition(BINTAGREADER* r, TraceRequest* q) {
  // Set even for an empty container, so the packet then gets a zeroed condition and not none.
  q->bCondition = true;
  RTS_UI32 ulTag = 0;
  // The number given to BTagEnterNext follows the nesting: 0 for the request's own tags, 1 inside
  // a container, 2 for the variable within the trigger.
  while (BTagEnterNext(TraceMgrBinTagUtil(), r, 1, &ulTag)) {
    TagContent c = Content(r);
    // In the condition 0x22 and 0x24 go to word 1 and 0x23 to word 2
    // first, whatever the flags.
    if (ulTag == 0x22 || ulTag == 0x24) q->cond.Address.aulWord[0] = U32Of(c);
    if (ulTag == 0x23) Copy(c, &q->cond.Address.aulWord[1], 2);
    // Comes after the words are stored, so where the flags name a form, its own field is written
    // last.
    VariableTag(ulTag, c, &q->cond.Address, &q->cond.Class, &q->cond.Size, &q->condName, q);
  }
}

// The order of the tags matters here, because three of them touch the flags and the last one wins.
static void ReadTrigger(BINTAGREADER* r, TraceRequest* q) {
  q->bTrigger = true;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(TraceMgrBinTagUtil(), r, 1, &ulTag)) {
    TagContent c = Content(r);
    switch (ulTag) {
      case 0x30:
        Copy(c, q->trig.Level.abyValue, TRACE_MAX_VALUE);
        break;
      case 0x31:
        Copy(c, &q->trig.Edge, 1);
        break;
      case 0x32:
        Copy(c, &q->trig.Position, 1);
        // Position and update count exclude each other: this tag clears the flag and 0x34 sets it.
        // 0x34 followed by 0x32 ends with the flag cleared, the other order with it set.
        q->trig.Flags &= ~TRACE_TRIGGER_FLAG_UPDATES;
        break;
      case 0x33:
        // Replaces all flags, including what 0x32 or 0x34 did before. The configuration reply
        // sends this tag after both, so reading such a trigger back ends with the flags as sent.
        q->trig.Flags = U32Of(c);
        break;
      case 0x34:
        q->trig.UpdatesAfterTrigger = U32Of(c);
        q->trig.Flags |= TRACE_TRIGGER_FLAG_UPDATES;
        break;
      case TAG_TRACE_VARIABLE: {
        RTS_UI32 ulSub = 0;
        // A second loop on the same reader, one level deeper; it uses up the variable's tags
        // before the outer loop goes on.
        while (BTagEnterNext(TraceMgrBinTagUtil(), r, 2, &ulSub)) {
          VariableTag(ulSub, Content(r), &q->trig.Variable.Address, &q->trig.Variable.Class, &q->trig.Variable.Size,
                      &q->trigName, q);
        }
        break;
      }
      default:
        break;
    }
  }
}

// The display fields of a record on the wire, in the order the
// configuration reply sends them.
static const struct {
  // Each row gives tag, place in TraceRecordConfiguration and width. ReadRecordConfig and
  // ConfigService both run over this table, so a field added here is read and sent alike.
  // ConfigService treats width 1 as a single byte to be padded.
  RTS_UI32 ulTag;
  size_t offset;
  RTS_UI32 ulWidth;
} s_aDisplayFields[] = {
    {0x27, offsetof(TraceRecordConfiguration, GraphType), 4},
    {0x28, offsetof(TraceRecordConfiguration, GraphColor), 4},
    {0x32, offsetof(TraceRecordConfiguration, ActivateMinWarning), 1},
    {0x33, offsetof(TraceRecordConfiguration, CriticalLowerLimit), 4},
    {0x34, offsetof(TraceRecordConfiguration, MinWarningColor), 4},
    {0x35, offsetof(TraceRecordConfiguration, ActivateMaxWarning), 1},
    {0x36, offsetof(TraceRecordConfiguration, CriticalUpperLimit), 4},
    {0x37, offsetof(TraceRecordConfiguration, MaxWarningColor), 4},
    {0x38, offsetof(TraceRecordConfiguration, YAxis), 1},
};

static void ReadRecordConfig(BINTAGREADER* r, TraceRequest* q) {
  q->bRecordConfig = true;
  TraceRecordConfiguration& k = q->rec;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(TraceMgrBinTagUtil(), r, 1, &ulTag)) {
    TagContent c = Content(r);
    bool bDisplay = false;
    for (const auto& f : s_aDisplayFields) {
      if (f.ulTag != ulTag) continue;
      // The row's width bounds the copy, so long content cannot run into the next field.
      Copy(c, reinterpret_cast<RTS_UI8*>(&k) + f.offset, f.ulWidth);
      bDisplay = true;
    }
    // Tags the table does not know belong to the variable: name, address, class and size.
    if (!bDisplay) VariableTag(ulTag, c, &k.Address, &k.Class, &k.Size, &q->recName, q);
  }
}

// One pass over the request. Tags may come in any order at this level, an unknown one is passed
// over, and a data tag sent twice keeps its last value.
static void ReadRequest(BINTAGREADER* r, TraceRequest* q) {
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(TraceMgrBinTagUtil(), r, 0, &ulTag)) {
    TagContent c;
    // Content is fetched for data tags only; containers are read by their own loops, and for other
    // tags c stays empty.
    if (BTagIsDataTag(ulTag)) c = Content(r);
    switch (ulTag) {
      case TAG_TRACE_NAME:
        TextOf(c, &q->name, q);
        break;
      case TAG_TRACE_APPLICATION:
        TextOf(c, &q->app, q);
        break;
      case TAG_TRACE_TASK:
        TextOf(c, &q->task, q);
        break;
      case TAG_TRACE_COMMENT:
        TextOf(c, &q->comment, q);
        break;
      case TAG_TRACE_EVERY_N:
        q->cfg.EveryNCycles = U32Of(c);
        break;
      case TAG_TRACE_BUFFER_ENTRIES:
        q->cfg.BufferEntries = U32Of(c);
        break;
      case TAG_TRACE_FLAGS:
        q->cfg.Flags = U32Of(c);
        break;
      case TAG_TRACE_PACKET:
        q->hPacket = U32Of(c);
        break;
      case TAG_TRACE_RECORD:
        q->hRecord = U32Of(c);
        q->bRecord = true;
        break;
      case TAG_TRACE_STAMP_RECORD:
        q->ulStampRecord = U32Of(c);
        break;
      case TAG_TRACE_STAMP_OTHERS:
        q->ulStampOthers = U32Of(c);
        break;
      case TAG_TRACE_CONDITION:
        ReadCondition(r, q);
        break;
      case TAG_TRACE_TRIGGER:
        ReadTrigger(r, q);
        break;
      case TAG_TRACE_RECORD_CONFIG:
        ReadRecordConfig(r, q);
        break;
      default:
        break;
    }
  }
}

// The field points into the request and is valid only as long as the TraceRequest lives.
static void SetText(Ptr32<char>* pField, TraceText* t) {
  if (t->bSet) pField->set(t->sz);
}

/* writing */

static void PutU16(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 ul) {
  // Narrowed to 16 bits, which is the width result codes and areas have in the replies.
  RTS_UI16 us = static_cast<RTS_UI16>(ul);
  TraceMgrBinTagUtil()->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, &us, 2);
}
static void PutU32(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 ul) {
  TraceMgrBinTagUtil()->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 0), 0, &ul, 4);
}
static void PutU64(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI64 ull) {
  TraceMgrBinTagUtil()->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 0), 0, &ull, 8);
}
// The fill bytes bring the one-byte content up to a multiple of four before the tag is closed.
static void PutByte(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI8 by, BTAG_ALIGNMENT align) {
  ICmpBinTagUtil* bt = TraceMgrBinTagUtil();
  bt->IBTagWriterStartTag(w, ulTag, align, 0);
  bt->IBTagWriterAppendBlob(w, &by, 1);
  bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(w, ulTag);
}
static void PutText(BINTAGWRITER* w, RTS_UI32 ulTag, const char* psz) {
  ICmpBinTagUtil* bt = TraceMgrBinTagUtil();
  // A null text is sent as an empty one, which is still a tag with one null byte.
  if (psz == nullptr) psz = "";
  bt->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 2), 0);
  // The terminating null is sent as well: "abc" takes four bytes before the fill.
  bt->IBTagWriterAppendBlob(w, psz, static_cast<RTS_UI32>(strlen(psz) + 1));
  bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(w, ulTag);
}
static void Open(BINTAGWRITER* w, RTS_UI32 ulTag) {
  TraceMgrBinTagUtil()->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 0), 0);
}
static void Close(BINTAGWRITER* w, RTS_UI32 ulTag) { TraceMgrBinTagUtil()->IBTagWriterEndTag(w, ulTag); }

// An address as the configuration reply sends it: the words of area and
// absolute addresses only, then class and size.
static void PutConfigAddress(BINTAGWRITER* w, const TraceVariableAddress* a, RTS_UI32 ulClass, RTS_UI32 ulSize) {
  RTS_UI32 f = a->AddrFlags;
  PutU32(w, 0x21, f);
  // Absolute is tested before area here, while the file's address lines test area first. An I/O
  // parameter or property sends its flags without any address words.
  if ((f & TRACE_ADDR_ABSOLUTE) != 0) {
    PutU32(w, 0x22, a->aulWord[0]);
  } else if ((f & TRACE_ADDR_AREA) != 0) {
    PutU16(w, 0x23, a->AreaOffset.Area);
    PutU32(w, 0x24, a->aulWord[0]);
  }
  PutU32(w, 0x25, ulClass);
  PutU32(w, 0x26, ulSize);
}

// The variable as the configuration reply sends it (container 0x83 or 0x85).
static void PutVariable(BINTAGWRITER* w, RTS_UI32 ulContainer, const TraceVariable* v) {
  Open(w, ulContainer);
  const char* pszName = v->pszName.get();
  // An empty name is left out altogether, where PutText would send an empty text.
  if (pszName != nullptr && pszName[0] != 0) PutText(w, 0x20, pszName);
  PutConfigAddress(w, &v->Address, v->Class, v->Size);
  Close(w, ulContainer);
}

/* rights */

// The application of a packet whose handle came with the request; empty
// for no application or an unknown handle (which the API refuses).
static void AppOfHandle(RTS_UI32 hPacket, char* psz, size_t size) {
  // Set first, so that an unknown handle gives the empty text.
  psz[0] = 0;
  TracePacketGuard p(FromIecHandle(hPacket));
  // The name is copied because the guard lets go of the packet on return, after which the packet
  // may be deleted.
  if (p) snprintf(psz, size, "%s", TraceMgrName(&p->ApplicationName));
}

// The session's rights on the application's object, "Device.PlcLogic"
// for packets without one. A refusal with a writer writes the access
// error and nothing else.
static bool Allowed(BINTAGWRITER* w, const HEADER_TAG* pHeader, const char* pszApp, RTS_UI32 ulRights) {
  // Without a user manager there are no rights to check and each request passes.
  if (TraceMgrUserMgr() == nullptr) return true;
  // Holds the object's name, the dot and the longest application text a request can carry, so the
  // name is not cut and the check cannot fall on another object.
  char szObject[sizeof(APP_OBJECT_PLCLOGIC) + TRACE_TEXT + 2];
  if (pszApp != nullptr && pszApp[0] != 0)
    snprintf(szObject, sizeof(szObject), "%s.%s", APP_OBJECT_PLCLOGIC, pszApp);
  else
    snprintf(szObject, sizeof(szObject), "%s", APP_OBJECT_PLCLOGIC);
  RTS_RESULT r = TraceMgrUserMgr()->IUserMgrHasAccessRights(szObject, pHeader->ulSessionId, ulRights);
  if (r == ERR_OK) return true;
  // Without a writer a refusal stays silent, which ListService uses to leave packets out.
  if (w != nullptr) TraceMgrUserMgr()->IUserMgrAddOnlineAccessError(w, r, szObject, ulRights, pHeader->ulSessionId);
  return false;
}

#define TRACE_RIGHT_READ APP_RIGHT_LOGIN
// Changing needs both rights, so a session that may only modify is refused as well.
#define TRACE_RIGHT_CHANGE (APP_RIGHT_LOGIN | APP_RIGHT_MODIFY)

// Checks the application the packet belongs to, not one named in the request, so a caller cannot
// pick the object that is checked.
static bool PacketAllowed(BINTAGWRITER* w, const HEADER_TAG* pHeader, RTS_UI32 hPacket, RTS_UI32 ulRights) {
  char szApp[TRACE_TEXT];
  AppOfHandle(hPacket, szApp, sizeof(szApp));
  return Allowed(w, pHeader, szApp, ulRights);
}

/* the services */

static void ListService(BINTAGWRITER* w, const HEADER_TAG* pHeader) {
  // The lock is held while the reply is written, because the names are taken straight from the
  // packets.
  TraceMgrListLock();
  FOR_PACKETS(p) {
    // Packets the session may not read are left out without a word; the caller gets a shorter
    // list, not an error.
    if (!Allowed(nullptr, pHeader, TraceMgrName(&p->ApplicationName), TRACE_RIGHT_READ)) continue;
    Open(w, TAG_TRACE_LIST_ENTRY);
    ICmpBinTagUtil* bt = TraceMgrBinTagUtil();
    // Like PutText, but with alignment (4, 0) in place of (4, 2), so PutText cannot stand in for
    // it.
    bt->IBTagWriterStartTag(w, TAG_TRACE_LIST_NAME, BTAG_ALIGN(4, 0), 0);
    bt->IBTagWriterAppendBlob(w, TraceMgrName(&p->Name), static_cast<RTS_UI32>(strlen(TraceMgrName(&p->Name)) + 1));
    bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
    bt->IBTagWriterEndTag(w, TAG_TRACE_LIST_NAME);
    Close(w, TAG_TRACE_LIST_ENTRY);
  }
  TraceMgrListUnlock();
}

static void CreateService(BINTAGWRITER* w, const HEADER_TAG* pHeader, TraceRequest* q) {
  // There is no packet yet whose application could be looked up, so the one named in the request
  // is checked. The new packet gets the same name.
  if (!Allowed(w, pHeader, q->app.sz, TRACE_RIGHT_CHANGE)) return;
  // The answer for a text too long, for which TraceMgrPacketCreate is not called.
  RTS_RESULT r = ERR_PARAMETER;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (!q->bTooLong) {
    SetText(&q->cfg.pszName, &q->name);
    SetText(&q->cfg.pszApplicationName, &q->app);
    SetText(&q->cfg.pszIecTaskName, &q->task);
    SetText(&q->cfg.pszComment, &q->comment);
    // Without its tag the condition's pointer stays null, and likewise the trigger's below.
    if (q->bCondition) {
      SetText(&q->cond.pszName, &q->condName);
      q->cfg.pCondition.set(&q->cond);
    }
    if (q->bTrigger) {
      SetText(&q->trig.Variable.pszName, &q->trigName);
      q->cfg.pTrigger.set(&q->trig);
    }
    h = TraceMgrPacketCreate(&q->cfg, &r);
  }
  // The reply is either the new handle or a result code, not both.
  if (h != RTS_INVALID_HANDLE)
    PutU32(w, TAG_TRACE_PACKET, ToIecHandle(h));
  else
    PutU16(w, TAG_TRACE_RESULT, r);
}

static void OpenService(BINTAGWRITER* w, const HEADER_TAG* pHeader, TraceRequest* q) {
  RTS_RESULT r = ERR_PARAMETER;
  RTS_HANDLE h = q->name.bSet ? TraceMgrPacketOpen(q->name.sz, &r) : RTS_INVALID_HANDLE;
  if (h != RTS_INVALID_HANDLE) {
    // Only the opened packet tells which application it belongs to, so the check stands here. On
    // refusal the reply holds the access error and neither handle nor result.
    if (!PacketAllowed(w, pHeader, ToIecHandle(h), TRACE_RIGHT_READ)) return;
    PutU32(w, TAG_TRACE_PACKET, ToIecHandle(h));
  }
  // Sent after the handle on success and alone on failure; a request without a name gives
  // ERR_PARAMETER.
  PutU16(w, TAG_TRACE_RESULT, r);
}

static void StateService(BINTAGWRITER* w, TraceRequest* q) {
  TraceState st;
  RTS_RESULT r = TraceMgrPacketGetState(FromIecHandle(q->hPacket), &st);
  if (r != ERR_OK) {
    PutU16(w, TAG_TRACE_RESULT, r);
    return;
  }
  // The read service sends the same container with its tags in another order and with the
  // trigger's clock time added.
  Open(w, TAG_TRACE_STATE);
  PutU32(w, 0x50, st.ulState);
  PutU64(w, 0x51, st.ullStartTime);
  PutU32(w, 0x52, st.ulTriggerState);
  PutU64(w, 0x53, st.ullTriggerTime);
  Close(w, TAG_TRACE_STATE);
}

// Sends the words of one form, the first whose flag is set, and nothing if none is. Unlike
// PutConfigAddress it covers I/O parameters and properties too, and it leaves flags, class and
// size to the caller.
static void PutRecordAddress(BINTAGWRITER* w, const TraceVariableAddress* a) {
  RTS_UI32 f = a->AddrFlags;
  if ((f & TRACE_ADDR_ABSOLUTE) != 0) {
    PutU32(w, 0x22, a->aulWord[0]);
  } else if ((f & TRACE_ADDR_AREA) != 0) {
    PutU16(w, 0x23, a->AreaOffset.Area);
    PutU32(w, 0x24, a->AreaOffset.Offset);
  } else if ((f & TRACE_ADDR_IOPARAMETER2) != 0) {
    PutU32(w, 0x29, a->IoParameter.ParameterID);
    PutU32(w, 0x30, a->IoParameter.ModuleType);
    PutU32(w, 0x31, a->IoParameter.Instance);
    PutU32(w, 0x24, a->IoParameter.ByteOffset);
  } else if ((f & TRACE_ADDR_PROPERTY) != 0) {
    PutU16(w, 0x43, a->Property.InstanceArea);
    PutU32(w, 0x44, a->Property.InstanceOffset);
    PutU16(w, 0x45, a->Property.PropertyFunctionArea);
    PutU32(w, 0x46, a->Property.PropertyFunctionOffset);
  }
}

static void ConfigService(BINTAGWRITER* w, TraceRequest* q) {
  // Held until the reply is complete, since the configuration's texts and the records are read
  // from the packet throughout.
  TracePacketGuard p(FromIecHandle(q->hPacket));
  TracePacketConfiguration c;
  RTS_RESULT r = TraceMgrPacketGetConfig(p.get(), &c);
  // Has to come before the first use of p, which is null for an unknown handle.
  if (r != ERR_OK) {
    PutU16(w, TAG_TRACE_RESULT, r);
    return;
  }
  PutText(w, TAG_TRACE_NAME, c.pszName.get());
  PutText(w, TAG_TRACE_COMMENT, c.pszComment.get());
  PutText(w, TAG_TRACE_APPLICATION, c.pszApplicationName.get());
  PutText(w, TAG_TRACE_TASK, c.pszIecTaskName.get());
  PutU32(w, TAG_TRACE_EVERY_N, c.EveryNCycles);
  PutU32(w, TAG_TRACE_BUFFER_ENTRIES, c.BufferEntries);
  PutU32(w, TAG_TRACE_FLAGS, c.Flags);
  const TraceTrigger* t = c.pTrigger.get();
  Open(w, TAG_TRACE_TRIGGER);
  TraceMgrBinTagUtil()->IBTagWriteSingleTag(w, 0x30, BTAG_ALIGN(4, 0), 0, t->Level.abyValue, TRACE_MAX_VALUE);
  PutByte(w, 0x31, t->Edge, BTAG_ALIGN(4, 2));
  PutByte(w, 0x32, t->Position, BTAG_ALIGN(4, 2));
  PutU32(w, 0x34, t->UpdatesAfterTrigger);
  PutU32(w, 0x33, t->Flags);
  PutVariable(w, TAG_TRACE_VARIABLE, &t->Variable);
  Close(w, TAG_TRACE_TRIGGER);
  // The condition is sent only if it names a variable, so a reader of the reply must accept its
  // absence.
  if (TraceMgrName(&p->ConditionVariableName)[0] != 0) PutVariable(w, TAG_TRACE_CONDITION, c.pCondition.get());
  FOR_RECORDS(p.get(), rec) {
    const TraceRecordConfiguration& k = rec->Config;
    Open(w, TAG_TRACE_RECORD_CONFIG);
    PutU32(w, TAG_TRACE_RECORD, ToIecHandle(rec));
    PutText(w, 0x20, k.pszVariableName.get());
    // The table's order is the order on the wire, so moving a row changes the reply.
    for (const auto& f : s_aDisplayFields) {
      const RTS_UI8* pField = reinterpret_cast<const RTS_UI8*>(&k) + f.offset;
      if (f.ulWidth == 1)
        PutByte(w, f.ulTag, *pField, BTAG_ALIGN(4, 0));
      else
        TraceMgrBinTagUtil()->IBTagWriteSingleTag(w, f.ulTag, BTAG_ALIGN(4, 0), 0, pField, f.ulWidth);
    }
    PutConfigAddress(w, &k.Address, k.Class, k.Size);
    Close(w, TAG_TRACE_RECORD_CONFIG);
  }
}

// Answers for one record with its tags directly in the reply, without a container and without the
// display fields.
static void RecordConfigService(BINTAGWRITER* w, TraceRequest* q) {
  TraceRecordConfiguration k;
  RTS_RESULT r = TraceMgrRecordGetConfig(FromIecHandle(q->hPacket), FromIecHandle(q->hRecord), &k);
  if (r != ERR_OK) {
    PutU16(w, TAG_TRACE_RESULT, r);
    return;
  }
  PutText(w, 0x20, k.pszVariableName.get());
  PutU32(w, 0x21, k.Address.AddrFlags);
  PutRecordAddress(w, &k.Address);
  PutU32(w, 0x25, k.Class);
  PutU32(w, 0x26, k.Size);
}

static RTS_UI32 Room(BINTAGWRITER* w) {
  // Both reserves together are 46 bytes: with 100 bytes free a record may use 54, with 46 or fewer
  // it gets 0.
  RTS_UI32 ul = TraceMgrBinTagUtil()->IBTagWriterGetAvailableBuffer(w);
  return ul > TRACE_READ_CLOSING + TRACE_READ_RECORD_HEAD ? ul - TRACE_READ_CLOSING - TRACE_READ_RECORD_HEAD : 0;
}

// Tags 0x41 and 0x42 of one record: its entries from ulStamp on, as many
// as ulSize bytes.
static RTS_RESULT PutEntries(BINTAGWRITER* w, RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI32 ulStamp, RTS_UI32 ulSize) {
  RTS_RESULT r = ERR_OK;
  RTS_UI8* pData = nullptr;
  // With no bytes to read nothing is allocated, but the record's tags are still written, with
  // empty content.
  if (ulSize > 0) {
    pData = static_cast<RTS_UI8*>(SysMemAllocData(TRACE_COMPONENT_NAME, ulSize, &r));
    if (pData == nullptr) return ERR_NOBUFFER;
    // ulSize goes in as the size of the buffer and comes back as the number of bytes to send.
    r = TraceMgrPacketRead2(hPacket, hRecord, pData, ulStamp, &ulSize);
  }
  PutU32(w, TAG_TRACE_RECORD, ToIecHandle(hRecord));
  Open(w, TAG_TRACE_ENTRIES);
  // ERR_TRACE_MORE also brings data: the entries that fitted, with others left behind.
  if (r == ERR_OK || r == ERR_TRACE_MORE) {
    // A blob that does not fit replaces even ERR_TRACE_MORE, so the caller stops with an error and
    // does not announce a continuation.
    if (TraceMgrBinTagUtil()->IBTagWriterAppendBlob(w, pData, ulSize) != ERR_OK) r = ERR_NOBUFFER;
  }
  // Runs after a failed read too, so the opened tag is closed in each case.
  TraceMgrBinTagUtil()->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  Close(w, TAG_TRACE_ENTRIES);
  if (pData != nullptr) SysMemFreeData(TRACE_COMPONENT_NAME, pData);
  return r;
}

// Sends the packet's state and then, record by record, the entries that fit. Each record takes two
// calls: one with a null buffer to learn the size, then PutEntries to read that many bytes. If the
// reply fills up, the caller asks again with a record and stamps.
static void ReadService(BINTAGWRITER* w, TraceRequest* q) {
  RTS_HANDLE hPacket = FromIecHandle(q->hPacket);
  // Keeps the packet in place over the many calls that follow, each of which gets only its handle.
  TracePacketGuard p(hPacket);
  RTS_RESULT r = TraceMgrPacketReadBegin(hPacket);
  if (r == ERR_OK) {
    TraceState st;
    TraceMgrPacketGetState(hPacket, &st);
    Open(w, TAG_TRACE_STATE);
    PutU32(w, 0x50, st.ulState);
    PutU32(w, 0x52, st.ulTriggerState);
    PutU64(w, 0x51, st.ullStartTime);
    PutU64(w, 0x53, st.ullTriggerTime);
    PutU32(w, 0x54, st.ulTriggerClockTime);
    Close(w, TAG_TRACE_STATE);
    RTS_UI32 ulSize = Room(w);
    RTS_UI32 ulStamp = q->ulStampOthers;
    RTS_HANDLE hRecord = RTS_INVALID_HANDLE;
    if (!q->bRecord) {
      hRecord = TraceMgrPacketReadFirst2(hPacket, nullptr, ulStamp, &ulSize, &r);
    } else {
      // The record to go on with starts at the later of the two stamps, the following ones at
      // ulStampOthers. With 500 and 200 the named record is read from 500 and the next from 200;
      // with 100 and 200 both start at 200.
      ulStamp = q->ulStampRecord > q->ulStampOthers ? q->ulStampRecord : q->ulStampOthers;
      hRecord = FromIecHandle(q->hRecord);
      r = TraceMgrPacketRead2(hPacket, hRecord, nullptr, ulStamp, &ulSize);
    }
    while (hRecord != RTS_INVALID_HANDLE && (r == ERR_OK || r == ERR_TRACE_MORE)) {
      r = PutEntries(w, hPacket, hRecord, ulStamp, ulSize);
      if (r == ERR_TRACE_MORE) {
        // Says that this record was cut. The closing result repeats the same code.
        PutU16(w, TAG_TRACE_MORE, ERR_TRACE_MORE);
        break;
      }
      if (r != ERR_OK) break;
      // Below 46 bytes no further record is begun. The next one has not been looked for yet, so
      // this can announce more even after the last record.
      if (TraceMgrBinTagUtil()->IBTagWriterGetAvailableBuffer(w) < TRACE_READ_CLOSING + TRACE_READ_RECORD_HEAD) {
        PutU16(w, TAG_TRACE_MORE, ERR_TRACE_MORE);
        r = ERR_TRACE_MORE;
        break;
      }
      ulSize = Room(w);
      // A stamp meant for the named record must not carry over to the others.
      ulStamp = q->ulStampOthers;
      hRecord = TraceMgrPacketReadNext2(hPacket, hRecord, nullptr, ulStamp, &ulSize, &r);
      // Running out of records is the normal end, whatever code the search for the next one left.
      if (hRecord == RTS_INVALID_HANDLE) r = ERR_OK;
    }
  }
  TraceMgrPacketReadEnd(hPacket);
  // Comes last, in the space Room kept free for it.
  PutU16(w, TAG_TRACE_RESULT, r);
}

// Services whose whole reply is a result code. The handler sends only numbers it does not treat
// itself, so default stands for 16 alone.
static RTS_RESULT CallPacketService(RTS_UI16 usService, RTS_HANDLE h, TraceRequest* q) {
  switch (usService) {
    case 3:
      return TraceMgrPacketDelete(h);
    case 4:
      return TraceMgrPacketComplete(h);
    case 6:
      return TraceMgrPacketClose(h);
    case 10:
      return TraceMgrPacketStart(h);
    case 11:
      return TraceMgrPacketStop(h);
    case 12:
      return TraceMgrPacketRestart(h);
    case 14:
      return TraceMgrRecordRemove(h, FromIecHandle(q->hRecord));
    default:
      return TraceMgrPacketResetTrigger(h);
  }
}

static void AddRecordService(BINTAGWRITER* w, TraceRequest* q) {
  RTS_RESULT r = ERR_PARAMETER;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  // Without a record configuration, or with a text too long, the answer is ERR_PARAMETER and no
  // record is added.
  if (q->bRecordConfig && !q->bTooLong) {
    SetText(&q->rec.pszVariableName, &q->recName);
    h = TraceMgrRecordAdd(FromIecHandle(q->hPacket), &q->rec, &r);
  }
  if (h != RTS_INVALID_HANDLE)
    PutU32(w, TAG_TRACE_RECORD, ToIecHandle(h));
  else
    PutU16(w, TAG_TRACE_RESULT, r);
}

// Services that need the right to modify. One not listed passes with the read right alone, so a
// new service that changes a packet has to be entered here. Closing, 6, counts as reading.
static bool Changes(RTS_UI16 usService) {
  switch (usService) {
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
      return true;
    default:
      return false;
  }
}

RTS_RESULT TarceMgrServiceHandler(RTS_HANDLE, RTS_UI32 ulChannelId, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData,
                                  PROTOCOL_DATA_UNIT pduSendBuffer) {
  // The reader is set up with the size from the header, so that size must not exceed the bytes
  // received.
  if (pHeader == nullptr || pHeader->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  RTS_UI16 usService = pHeader->usServiceId;
  // Keeps unknown numbers out of the switch below, whose default would otherwise take them for
  // packet services.
  if (usService < 1 || usService > 16) return ERR_NO_APPLICATION_SERVICE;
  if (TraceMgrBinTagUtil() == nullptr) return ERR_NOTIMPLEMENTED;
  BINTAGREADER reader;
  BINTAGWRITER writer;
  // Set up before the rights are checked, because a refusal already writes into the reply.
  TraceMgrBinTagUtil()->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  TraceMgrBinTagUtil()->IBTagReaderInit(&reader, pduData.pData, pHeader->ulContentSize);
  // Large: kept off the stack of the communication task.
  auto* q = new (std::nothrow) TraceRequest();
  if (q == nullptr) return ERR_NOMEMORY;
  // The whole request is read before the rights check, which needs the packet handle from it.
  ReadRequest(&reader, q);
  BINTAGWRITER* w = &writer;
  // Services 1, 2 and 5 come without a packet handle and check rights themselves; the others are
  // checked by the packet's application.
  bool bAllowed = usService == 1 || usService == 2 || usService == 5 ||
                  PacketAllowed(w, pHeader, q->hPacket, Changes(usService) ? TRACE_RIGHT_CHANGE : TRACE_RIGHT_READ);
  if (bAllowed) {
    switch (usService) {
      case 1:
        ListService(w, pHeader);
        break;
      case 2:
        CreateService(w, pHeader, q);
        break;
      case 5:
        OpenService(w, pHeader, q);
        break;
      case 7:
        ReadService(w, q);
        break;
      case 8:
        StateService(w, q);
        break;
      case 9:
        ConfigService(w, q);
        break;
      case 13:
        AddRecordService(w, q);
        break;
      case 15:
        RecordConfigService(w, q);
        break;
      default:
        PutU16(w, TAG_TRACE_RESULT, CallPacketService(usService, FromIecHandle(q->hPacket), q));
        break;
    }
  }
  delete q;
  RTS_UI8* p = nullptr;
  PROTOCOL_DATA_UNIT pduReply = pduSendBuffer;
  // The reply uses the send buffer, but its count becomes the length written, not the buffer's
  // size.
  pduReply.ulCount = 0;
  TraceMgrBinTagUtil()->IBTagWriterFinish(&writer, &p, &pduReply.ulCount);
  if (TraceMgrSrv() != nullptr) TraceMgrSrv()->IServerFinishRequest(ulChannelId, pduReply);
  // Also returned when the service failed or was refused, since the reply already says so.
  return ERR_OK;
}
