// The trace manager's text files: a packet stored with its records and
// values, restored from its file, and the packets the settings name
// stored at the end and restored at the start.
#include "CmpTraceMgrPriv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpApp.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysFile.h"
#include "SysMem.h"

// Writes a packet as lines of "key; value" text, reads such a file back into a new packet, and
// keeps a numbered list of packet names in the settings so that packets can be stored and restored
// together. Both directions refuse a file name that is absolute, has a drive or steps up with
// "..". SerializePacket fixes the order of the lines and the restore takes them by position, so a
// line added, dropped or moved on one side needs the same change on the other. Storing serializes
// twice, first without a file to find unreadable lines, then into the file. Restoring pulls its
// lines through one LineIn that the scan helpers share and move forward.
bool TraceFileNameAllowed(const char* pszFileName) {
  if (pszFileName == nullptr || pszFileName[0] == 0) return false;
  // An absolute name or a drive could reach files of other components.
  if (pszFileName[0] == '/' || pszFileName[0] == '\\' || strchr(pszFileName, ':') != nullptr) return false;
  // Walks the name part by part, split at either slash. "a/../b" gives "a", then ".." and is
  // refused; "a..b" is one part of four characters and passes.
  for (const char* p = pszFileName; *p != 0;) {
    const char* pEnd = p;
    while (*pEnd != 0 && *pEnd != '/' && *pEnd != '\\') pEnd++;
    if (pEnd - p == 2 && p[0] == '.' && p[1] == '.') return false;
    // Steps over the separator but not over the terminating null, or the loop would read past the
    // end of the name.
    p = *pEnd != 0 ? pEnd + 1 : pEnd;
  }
  return true;
}

// The lines of a file, each written with one call. A dry run (no file)
// only finds lines the reader could not take back: longer than its
// read-ahead buffer, or with a line break of their own inside.
struct LineOut {
  // An invalid handle makes this a dry run: Line checks the text and writes nothing.
  RTS_HANDLE hFile = RTS_INVALID_HANDLE;
  // Set by the first bad line and not reset, so one look after a whole pass is enough.
  bool bBad = false;
};

static void Line(LineOut* o, const char* pszFormat, ...) {
  // Twice the longest line allowed, so that a line somewhat too long is still formatted whole;
  // what counts is the length vsnprintf reports, cut or not.
  char sz[TRACE_FILE_LINE * 2];
  va_list ap;
  va_start(ap, pszFormat);
  int n = vsnprintf(sz, sizeof(sz), pszFormat, ap);
  va_end(ap);
  // The length test has to come first: n may exceed the buffer, and memchr would then read past
  // it. The search for a line feed leaves out the last character, which is the format's own. A
  // line of exactly TRACE_FILE_LINE characters with its line feed passes, since the reader
  // replaces the line feed with a null.
  if (n <= 0 || n > TRACE_FILE_LINE || memchr(sz, '\n', static_cast<size_t>(n) - 1) != nullptr ||
      memchr(sz, '\r', static_cast<size_t>(n)) != nullptr) {
    o->bBad = true;
    return;
  }
  if (o->hFile != RTS_INVALID_HANDLE) SysFileWrite(o->hFile, reinterpret_cast<unsigned char*>(sz), static_cast<RTS_SIZE>(n), nullptr);
}

// The text of a value by class: "%u", "%i", "%f" or "0", as the format
// has it (an INT of -5 reads 65531).
static void ValueText(RTS_UI32 ulClass, const RTS_UI8* pv, char* psz, size_t size) {
  RTS_UI16 us = 0;
  RTS_UI32 ul = 0;
  float f = 0;
  double d = 0;
  // Four bytes are read whatever the class, and eight for VK_LREAL, so pv has to point at a buffer
  // of full value width, with zeros behind a narrow value.
  memcpy(&us, pv, 2);
  memcpy(&ul, pv, 4);
  switch (TraceMgrKindOf(ulClass)) {
    case VK_BOOL:
      // The byte is sign-extended: 0xFF is written as 4294967295. ScanValue reads that as
      // 0xFFFFFFFF, whose low byte is 0xFF again.
      snprintf(psz, size, "%u", static_cast<unsigned>(static_cast<int>(static_cast<RTS_I8>(pv[0]))));
      break;
    case VK_U8:
      snprintf(psz, size, "%u", static_cast<unsigned>(pv[0]));
      break;
    case VK_S8:  // its one byte as a 16-bit value with the high byte 0
      // A byte of 0xFB (-5) is written as 251. ScanValue reads it back as the 16-bit 0x00FB, whose
      // low byte is the old value.
      snprintf(psz, size, "%i", static_cast<int>(pv[0]));
      break;
    case VK_U16:
      snprintf(psz, size, "%u", static_cast<unsigned>(us));
      break;
    case VK_S16:
      snprintf(psz, size, "%i", static_cast<int>(us));
      break;
    case VK_U32:
      snprintf(psz, size, "%u", ul);
      break;
    case VK_S32:
      snprintf(psz, size, "%i", static_cast<int>(ul));
      break;
    case VK_REAL:
      memcpy(&f, pv, 4);
      snprintf(psz, size, "%f", static_cast<double>(f));
      break;
    case VK_LREAL:
      memcpy(&d, pv, 8);
      snprintf(psz, size, "%f", d);
      break;
    // Classes without a text form, the 64-bit integers among them, get a "0" to keep the line in
    // place. HasTextForm names the same classes, and the restore skips their samples.
    default:
      snprintf(psz, size, "0");
      break;
  }
}

// Writes the flags first and then only the lines of one address form. DeserializeAddress picks the
// form from the flags it has read, so the tests here must stay in the same order as there: area,
// absolute, I/O parameter, property.
static void SerializeTraceVariableAddress(LineOut* o, const TracePacket* p, const char* pszA,
                                          const TraceVariableAddress* pAddr) {
  // Works on a copy, since flags and words are changed below while the packet keeps its absolute
  // address.
  TraceVariableAddress a = *pAddr;
  // An absolute address that is also marked for fetching goes to the file as area and offset
  // within the application. Without a loaded application the presets stay: APP_AREA_NONE and
  // offset 0xFFFFFFFF.
  if ((a.AddrFlags & TRACE_ADDR_ABSOLUTE) != 0 && (a.AddrFlags & TRACE_ADDR_FETCH) != 0) {
    RTS_UI16 usArea = APP_AREA_NONE;
    RTS_UI32 ulOffset = 0xFFFFFFFFu;
    APPLICATION* pApp = TraceMgrAppOf(p);
    if (pApp != nullptr)
      TraceMgrApp()->IAppGetAreaOffsetByAddress(
          pApp, reinterpret_cast<void*>(static_cast<uintptr_t>(a.Absolute.Address)), &usArea, &ulOffset);
    // The absolute address has been used by now; offset and address share the first word of the
    // structure, so storing the offset earlier would destroy it.
    a.AddrFlags = (a.AddrFlags & ~TRACE_ADDR_ABSOLUTE) | TRACE_ADDR_AREA;
    a.AreaOffset.Offset = ulOffset;
    a.AreaOffset.Area = usArea;
  }
  Line(o, "%s.AddrFlags; 0x%08x\n", pszA, a.AddrFlags);
  if ((a.AddrFlags & TRACE_ADDR_AREA) != 0) {
    Line(o, "%s.Area; %u\n", pszA, static_cast<unsigned>(a.AreaOffset.Area));
    Line(o, "%s.Offset; 0x%08x\n", pszA, a.AreaOffset.Offset);
  } else if ((a.AddrFlags & TRACE_ADDR_ABSOLUTE) != 0) {
    Line(o, "%s.Address; 0x%08x\n", pszA, a.Absolute.Address);
  } else if ((a.AddrFlags & TRACE_ADDR_IOPARAMETER) != 0) {
    Line(o, "%s.ParameterID; %u\n", pszA, a.IoParameter.ParameterID);
    Line(o, "%s.ModuleType; %u\n", pszA, a.IoParameter.ModuleType);
    Line(o, "%s.Instance; %u\n", pszA, a.IoParameter.Instance);
    Line(o, "%s.ByteOffset; 0x%08x\n", pszA, a.IoParameter.ByteOffset);
  } else if ((a.AddrFlags & TRACE_ADDR_PROPERTY) != 0) {
    Line(o, "%s.Instance.Area; %u\n", pszA, static_cast<unsigned>(a.Property.InstanceArea));
    Line(o, "%s.Instance.Offset; 0x%08x\n", pszA, a.Property.InstanceOffset);
    Line(o, "%s.PropertyFunction.Area; %u\n", pszA, static_cast<unsigned>(a.Property.PropertyFunctionArea));
    Line(o, "%s.PropertyFunction.Offset; 0x%08x\n", pszA, a.Property.PropertyFunctionOffset);
  }
}

// Five or more lines under one prefix: name, address, class and size. DeserializeVariable takes
// them in this order for both the trigger's variable and the condition.
static void SerializeTraceVariable(LineOut* o, const TracePacket* p, const char* pszP, const TraceVariable* v,
                                   const TraceName* pName) {
  Line(o, "%s.Name; %s\n", pszP, TraceMgrName(pName));
  SerializeTraceVariableAddress(o, p, pszP, &v->Address);
  Line(o, "%s.Class; %u\n", pszP, v->Class);
  Line(o, "%s.Size; %u\n", pszP, v->Size);
}

static void SerializePacket(LineOut* o, const TracePacket* p) {
  Line(o, "[key]; [value]\n");
  Line(o, "Version; 0x%08x\n", TRACE_FILE_VERSION);
  Line(o, "Name; %s\n", TraceMgrName(&p->Name));
  Line(o, "ApplicationName; %s\n", TraceMgrName(&p->ApplicationName));
  // The GUID goes out as four 32-bit words in memory order, not in the usual grouped GUID form.
  // The restore reads four words the same way and compares them bytewise with the application's
  // GUID.
  RTS_UI32 aul[4];
  memcpy(aul, &p->DataGuid, sizeof(aul));
  Line(o, "ApplicationDataGuid; %08x-%08x-%08x-%08x\n", aul[0], aul[1], aul[2], aul[3]);
  Line(o, "IecTaskName; %s\n", TraceMgrName(&p->IecTaskName));
  Line(o, "Comment; %s\n", TraceMgrName(&p->Comment));
  Line(o, "Trigger.Flags; %u\n", p->Trigger.Flags);
  char szValue[TRACE_FILE_LINE * 2];
  // The trigger's details are written only with this flag. The flags line stands before them, so
  // the reader knows whether to expect them.
  if ((p->Trigger.Flags & TRACE_TRIGGER_FLAG_IN_FILE) != 0) {
    Line(o, "Trigger.Edge; %u\n", static_cast<unsigned>(p->Trigger.Edge));
    Line(o, "Trigger.Position; %u\n", static_cast<unsigned>(p->Trigger.Position));
    Line(o, "Trigger.UpdatesAfterTrigger; %u\n", p->Trigger.UpdatesAfterTrigger);
    SerializeTraceVariable(o, p, "Trigger.Variable", &p->Trigger.Variable, &p->TriggerVariableName);
    // The level has no class of its own; it is written, and later read, by the class of the
    // trigger's variable.
    ValueText(p->Trigger.Variable.Class, p->Trigger.Level.abyValue, szValue, sizeof(szValue));
    Line(o, "%s; %s\n", "Trigger.Level", szValue);
  }
  SerializeTraceVariable(o, p, "Condition", &p->Condition, &p->ConditionVariableName);
  Line(o, "EveryNCycles; %u\n", p->EveryNCycles);
  Line(o, "BufferEntries; %u\n", p->BufferEntries);
  Line(o, "Flags; %u\n", p->Flags);
  // Numbers the records from 0 in list order. RestoreRecords counts the same way and stops at the
  // first number it does not find.
  unsigned n = 0;
  FOR_RECORDS(p, r) {
    const TraceRecordConfiguration& c = r->Config;
    char szA[32];
    snprintf(szA, sizeof(szA), "%u.Address", n);
    Line(o, "%u.Variable; %s\n", n, TraceMgrName(&r->Name));
    SerializeTraceVariableAddress(o, p, szA, &c.Address);
    Line(o, "%u.Class; %lu\n", n, static_cast<unsigned long>(c.Class));
    Line(o, "%u.Size; %lu\n", n, static_cast<unsigned long>(c.Size));
    Line(o, "%u.GraphColor; %lu\n", n, static_cast<unsigned long>(c.GraphColor));
    Line(o, "%u.GraphType; %lu\n", n, static_cast<unsigned long>(c.GraphType));
    Line(o, "%u.MinWarningColor; %lu\n", n, static_cast<unsigned long>(c.MinWarningColor));
    Line(o, "%u.MaxWarningColor; %lu\n", n, static_cast<unsigned long>(c.MaxWarningColor));
    Line(o, "%u.CriticalLowerLimit; %f\n", n, static_cast<double>(c.CriticalLowerLimit));
    Line(o, "%u.CriticalUpperLimit; %f\n", n, static_cast<double>(c.CriticalUpperLimit));
    Line(o, "%u.ActivateMinWarning; %u\n", n, static_cast<unsigned>(c.ActivateMinWarning));
    Line(o, "%u.ActivateMaxWarning; %u\n", n, static_cast<unsigned>(c.ActivateMaxWarning));
    Line(o, "%u.YAxis; %u\n", n, static_cast<unsigned>(c.YAxis));
    // A marker without a value. The sample lines after it begin with "; " and have no key, which
    // is how the reader tells them from the next record's first line.
    Line(o, "%u.Data;\n", n);
    // While the ring has not wrapped, the entries run from 0 to the write offset. Once wrapped,
    // the write offset is where the oldest entry lies, so the walk starts there and covers the
    // whole buffer, which gives the samples oldest first.
    bool bWrapped = r->ulOldestOffset != NO_OFFSET;
    RTS_UI32 ulFirst = bWrapped ? r->ulWriteOffset : 0;
    RTS_UI32 ulAll = bWrapped ? r->ulBufferSize : r->ulWriteOffset;
    // Takes whole entries only. Wrapped, with a buffer of 40 bytes, entries of 8 and a write
    // offset of 16, the entries are read at 16, 24, 32, 0 and 8.
    for (RTS_UI32 ul = 0; ul + r->ulEntrySize <= ulAll; ul += r->ulEntrySize) {
      const RTS_UI8* pEntry = r->pBuffer + (ulFirst + ul) % r->ulBufferSize;
      RTS_UI32 ulStamp = 0;
      // Zeroed for each entry, because only c.Size bytes are copied in while ValueText reads at
      // least four.
      RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
      memcpy(&ulStamp, pEntry, 4);
      memcpy(aby, pEntry + 4, c.Size);
      ValueText(c.Class, aby, szValue, sizeof(szValue));
      Line(o, "; %lu; %s\n", static_cast<unsigned long>(ulStamp), szValue);
    }
    n++;
  }
}

// Stores one packet, by default under its own name plus the suffix. The guard holds the packet
// through both passes, so what the dry run checked is what gets written.
RTS_RESULT TraceMgrPacketStore(RTS_HANDLE hPacket, const char* pszFileName) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  char szDefault[TRACE_FILE_LINE * 2];
  if (pszFileName == nullptr) {
    // snprintf returns the full length even when it cuts, so a name too long is refused here
    // instead of being stored in a file with a shortened name.
    if (snprintf(szDefault, sizeof(szDefault), "%s%s", TraceMgrName(&p->Name), TRACE_FILE_SUFFIX) >=
        static_cast<int>(sizeof(szDefault)))
      return ERR_PARAMETER;
    pszFileName = szDefault;
  }
  // The default name is checked too, since it comes from the packet's name.
  if (!TraceFileNameAllowed(pszFileName)) return ERR_PARAMETER;
  // This pass comes before the file is opened, so a packet that could not be read back returns
  // ERR_BUFFERSIZE without touching an existing file.
  LineOut dry;
  SerializePacket(&dry, p.get());
  if (dry.bBad) return ERR_BUFFERSIZE;
  RTS_RESULT r = ERR_OK;
  LineOut out;
  out.hFile = SysFileOpen(pszFileName, AM_WRITE, &r);
  if (out.hFile == RTS_INVALID_HANDLE) return r != ERR_OK ? r : ERR_NO_OBJECT;
  SerializePacket(&out, p.get());
  SysFileClose(out.hFile);
  return ERR_OK;
}

// Lines of a file through the reader's 256-byte read-ahead buffer; a
// line feed not found within it ends the file.
class LineIn {
 public:
  // Loads the first line at once, so Get can be used right after construction if Has is true. The
  // handle stays the caller's, who closes it after the last Advance.
  explicit LineIn(RTS_HANDLE h) : m_h(h) { Advance(); }
  bool Has() const { return m_bHas; }
  // Meaningful only while Has is true; after the end the buffer still holds whatever was there
  // before.
  const char* Get() const { return m_szLine; }
  void Advance() {
    m_bHas = false;
    if (m_bEnd) return;
    // Fills the free part of the buffer, then cuts one line off its front. With "ab\ncd\n" in the
    // buffer, len is 2, the line is "ab", and the three bytes "cd\n" move to the front.
    if (m_n < sizeof(m_ab)) {
      RTS_RESULT r = ERR_OK;
      m_n += SysFileRead(m_h, reinterpret_cast<unsigned char*>(m_ab + m_n), sizeof(m_ab) - m_n, &r);
    }
    char* pLf = static_cast<char*>(memchr(m_ab, '\n', m_n));
    if (pLf == nullptr) {
      // The end is final: later calls return before they read the file again. A last line without
      // a line feed is not delivered.
      m_bEnd = true;
      return;
    }
    size_t len = static_cast<size_t>(pLf - m_ab);
    memcpy(m_szLine, m_ab, len);
    // The line feed lies inside the buffer, so len is at most one less than its size and the null
    // fits.
    m_szLine[len] = 0;
    memmove(m_ab, pLf + 1, m_n - len - 1);
    m_n -= len + 1;
    m_bHas = true;
  }

 private:
  RTS_HANDLE m_h;
  char m_ab[TRACE_FILE_LINE];
  size_t m_n = 0;
  char m_szLine[TRACE_FILE_LINE];
  bool m_bHas = false;
  bool m_bEnd = false;
};

// Takes the current line and matches it against a format whose key
// begins with the prefix ("%s" in fmt stands for it).
static bool Scan(LineIn* in, const char* pszFormat, const char* pszPrefix, void* pv) {
  char szFormat[TRACE_FILE_LINE];
  // Formats go through two steps, so the value's conversion is written with a doubled percent
  // sign: "%s.Size; %%u" with prefix "Condition" becomes "Condition.Size; %u", which sscanf then
  // applies.
  snprintf(szFormat, sizeof(szFormat), pszFormat, pszPrefix);
  bool bOk = in->Has() && sscanf(in->Get(), szFormat, pv) == 1;
  // The line is used up even when it does not match, so one bad value does not shift the keys
  // behind it.
  in->Advance();
  return bOk;
}
// Returns 0 for a line that is missing or does not match, which the caller cannot tell from a
// stored 0. Where that matters, RestoreRecords calls Scan itself.
static RTS_UI32 ScanU32(LineIn* in, const char* pszFormat, const char* pszPrefix = "") {
  unsigned ul = 0;
  return Scan(in, pszFormat, pszPrefix, &ul) ? ul : 0;
}
static void ScanText(LineIn* in, const char* pszFormat, char* psz, const char* pszPrefix = "") {
  // An empty text leaves nothing for "%255s" to take, so the match fails and the result is the
  // empty text. The target must hold 256 bytes.
  psz[0] = 0;
  if (!Scan(in, pszFormat, pszPrefix, psz)) psz[0] = 0;
}

static bool HasTextForm(RTS_UI32 ulClass) {
  ValueKind k = TraceMgrKindOf(ulClass);
  return k != VK_NONE && k != VK_U64 && k != VK_S64;
}

// A value line ("<head>%u" and so on) by class into pv; false when the
// line does not match.
static bool ScanValue(const char* pszLine, const char* pszHead, RTS_UI32 ulClass, RTS_UI32* pulStamp, RTS_UI8* pv) {
  char szFormat[64];
  unsigned u = 0;
  short s = 0;
  int i = 0;
  float f = 0;
  unsigned long ulStamp = 0;
  bool bStamp = pulStamp != nullptr;
  // Joins head and conversion into one format. With a stamp the head brings its own "%lu": "; %lu;
  // " and "%u" applied to "; 100; 7" fill two values, and anything less counts as no match.
  auto Match = [&](const char* pszConv, void* pArg) {
    snprintf(szFormat, sizeof(szFormat), "%s%s", pszHead, pszConv);
    int n = bStamp ? sscanf(pszLine, szFormat, &ulStamp, pArg) : sscanf(pszLine, szFormat, pArg);
    return n == (bStamp ? 2 : 1);
  };
  bool bOk = false;
  switch (TraceMgrKindOf(ulClass)) {
    case VK_BOOL:
    case VK_U8:
    case VK_U16:
    case VK_U32:
      bOk = Match("%u", &u);
      // All four bytes are copied even for a one-byte class, so pv needs the full value width; the
      // caller uses only the low bytes.
      memcpy(pv, &u, 4);
      break;
    case VK_S8:
    case VK_S16:
      bOk = Match("%hi", &s);
      memcpy(pv, &s, 2);
      break;
    case VK_S32:
      bOk = Match("%i", &i);
      memcpy(pv, &i, 4);
      break;
    case VK_REAL:
      bOk = Match("%f", &f);
      memcpy(pv, &f, 4);
      break;
    case VK_LREAL: {
      // Read at full width: a float would cut the written digits.
      double d = 0;
      bOk = Match("%lf", &d);
      memcpy(pv, &d, 8);
      break;
    }
    default:
      return false;
  }
  // Written even when the line did not match, so the stamp counts only if the result is true.
  if (pulStamp != nullptr) *pulStamp = static_cast<RTS_UI32>(ulStamp);
  return bOk;
}

static void DeserializeAddress(LineIn* in, const char* pszA, TraceVariableAddress* a) {
  // Forms the flags do not name stay zero, as does the whole address when the flags line does not
  // match.
  memset(static_cast<void*>(a), 0, sizeof(*a));
  a->AddrFlags = ScanU32(in, "%s.AddrFlags; 0x%%x", pszA);
  if ((a->AddrFlags & TRACE_ADDR_AREA) != 0) {
    a->AreaOffset.Area = static_cast<RTS_UI16>(ScanU32(in, "%s.Area; %%u", pszA));
    a->AreaOffset.Offset = ScanU32(in, "%s.Offset; 0x%%x", pszA);
  } else if ((a->AddrFlags & TRACE_ADDR_ABSOLUTE) != 0) {
    a->Absolute.Address = ScanU32(in, "%s.Address; 0x%%x", pszA);
  } else if ((a->AddrFlags & TRACE_ADDR_IOPARAMETER) != 0) {
    a->IoParameter.ParameterID = ScanU32(in, "%s.ParameterID; %%u", pszA);
    a->IoParameter.ModuleType = ScanU32(in, "%s.ModuleType; %%u", pszA);
    a->IoParameter.Instance = ScanU32(in, "%s.Instance; %%u", pszA);
    a->IoParameter.ByteOffset = ScanU32(in, "%s.ByteOffset; 0x%%x", pszA);
  } else if ((a->AddrFlags & TRACE_ADDR_PROPERTY) != 0) {
    a->Property.InstanceArea = static_cast<RTS_UI16>(ScanU32(in, "%s.Instance.Area; %%u", pszA));
    a->Property.InstanceOffset = ScanU32(in, "%s.Instance.Offset; 0x%%x", pszA);
    a->Property.PropertyFunctionArea = static_cast<RTS_UI16>(ScanU32(in, "%s.PropertyFunction.Area; %%u", pszA));
    a->Property.PropertyFunctionOffset = ScanU32(in, "%s.PropertyFunction.Offset; 0x%%x", pszA);
  }
}

static void DeserializeVariable(LineIn* in, const char* pszP, TraceVariable* v, char* pszName) {
  ScanText(in, "%s.Name; %%255s", pszName, pszP);
  // The variable only points at the caller's buffer, which therefore has to live until the packet
  // has been created.
  v->pszName.set(pszName);
  DeserializeAddress(in, pszP, &v->Address);
  v->Class = ScanU32(in, "%s.Class; %%u", pszP);
  v->Size = ScanU32(in, "%s.Size; %%u", pszP);
}

// The texts of a packet read from a file; in a task's stack, so the
// configuration's 32-bit fields can point at them.
struct RestoreTexts {
  // One instance is allocated for each restore and freed at its end. The packet's texts each need
  // their own buffer because the configuration points at them all at once; szRecord is used again
  // for each record.
  char szName[TRACE_FILE_LINE];
  char szApp[TRACE_FILE_LINE];
  char szTask[TRACE_FILE_LINE];
  char szComment[TRACE_FILE_LINE];
  char szTrigger[TRACE_FILE_LINE];
  char szCondition[TRACE_FILE_LINE];
  char szRecord[TRACE_FILE_LINE];
};

// Adds records and their samples until a line does not fit, then returns without an error. Records
// added up to that point stay in the packet.
static void RestoreRecords(LineIn* in, RTS_HANDLE hPacket, char* pszName) {
  for (unsigned n = 0;; n++) {
    char szFormat[48], szA[32];
    snprintf(szFormat, sizeof(szFormat), "%u.Variable; %%255s", n);
    // Looks at the line before taking it: a line that is not the next record's name ends the list.
    if (!in->Has() || sscanf(in->Get(), szFormat, pszName) != 1) return;
    in->Advance();
    TraceRecordConfiguration c;
    memset(static_cast<void*>(&c), 0, sizeof(c));
    c.pszVariableName.set(pszName);
    snprintf(szA, sizeof(szA), "%u.Address", n);
    DeserializeAddress(in, szA, &c.Address);
    snprintf(szA, sizeof(szA), "%u", n);
    struct {
      const char* pszKey;
      RTS_UI32* pul;
    } aul[] = {{"Class", &c.Class},           {"Size", &c.Size},
               {"GraphColor", &c.GraphColor}, {"GraphType", &c.GraphType},
               {"MinWarningColor", &c.MinWarningColor}, {"MaxWarningColor", &c.MaxWarningColor}};
    for (const auto& k : aul) {
      // Three steps lead to the format: for "Class" this gives "%s.Class; %%lu", Scan with prefix
      // "3" makes "3.Class; %lu", and sscanf reads the number.
      snprintf(szFormat, sizeof(szFormat), "%%s.%s; %%%%lu", k.pszKey);
      // "%lu" writes an unsigned long, which can be wider than the 32-bit fields, so the value
      // takes a detour through a local variable.
      unsigned long ul = 0;
      if (!Scan(in, szFormat, szA, &ul)) return;
      *k.pul = static_cast<RTS_UI32>(ul);
    }
    if (!Scan(in, "%s.CriticalLowerLimit; %%f", szA, &c.CriticalLowerLimit) ||
        !Scan(in, "%s.CriticalUpperLimit; %%f", szA, &c.CriticalUpperLimit))
      return;
    // Byte fields; "%u" would write a whole unsigned over their neighbours, so they are read into
    // a local and narrowed.
    RTS_UI8* apby[] = {&c.ActivateMinWarning, &c.ActivateMaxWarning, &c.YAxis};
    const char* apszKey[] = {"%s.ActivateMinWarning; %%u", "%s.ActivateMaxWarning; %%u", "%s.YAxis; %%u"};
    for (int i = 0; i < 3; i++) {
      unsigned u = 0;
      if (!Scan(in, apszKey[i], szA, &u)) return;
      *apby[i] = static_cast<RTS_UI8>(u);
    }
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE hRecord = TraceMgrRecordAdd(hPacket, &c, &r);
    if (hRecord == RTS_INVALID_HANDLE) return;
    in->Advance();  // "<n>.Data;"
    // Runs until a line is not a sample. That line stays current, so the outer loop can test it as
    // the next record's name.
    for (; in->Has(); in->Advance()) {
      // Samples of a class without text form carry nothing to restore.
      if (!HasTextForm(c.Class)) {
        if (strncmp(in->Get(), "; ", 2) == 0) continue;
        break;
      }
      TraceRecordEntry e;
      RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
      if (!ScanValue(in->Get(), "; %lu; ", c.Class, &e.ulTimestamp, aby)) break;
      memcpy(e.abyValue, aby, c.Size);
      // An entry is the four-byte stamp followed directly by c.Size bytes of value, the same
      // layout SerializePacket reads from the ring.
      TraceMgrRecordUpdate2(hPacket, hRecord, reinterpret_cast<RTS_UI8*>(&e), 4 + c.Size);
    }
  }
}

// Builds a new packet from a file. The header decides whether it may be built at all; the records
// follow only once the packet exists. File and texts are released on every path after the
// allocation.
RTS_HANDLE TraceMgrPacketRestore(const char* pszFileName, RTS_RESULT* pResult) {
  if (!TraceFileNameAllowed(pszFileName)) return TraceMgrResult(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hFile = SysFileOpen(pszFileName, AM_READ, &r);
  if (hFile == RTS_INVALID_HANDLE) return TraceMgrResult(pResult, r != ERR_OK ? r : ERR_NO_OBJECT, RTS_INVALID_HANDLE);
  auto* t = static_cast<RestoreTexts*>(SysMemAllocData(TRACE_COMPONENT_NAME, sizeof(RestoreTexts), &r));
  if (t == nullptr) {
    SysFileClose(hFile);
    return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  LineIn in(hFile);
  TracePacketConfiguration cfg;
  TraceTrigger trig;
  TraceVariable cond;
  memset(static_cast<void*>(&cfg), 0, sizeof(cfg));
  memset(static_cast<void*>(&trig), 0, sizeof(trig));
  memset(static_cast<void*>(&cond), 0, sizeof(cond));
  // LineIn has already loaded the header, so this drops it and makes the version line current.
  in.Advance();  // the header line
  ScanU32(&in, "Version; 0x%%x");
  ScanText(&in, "Name; %%255s", t->szName);
  ScanText(&in, "ApplicationName; %%255s", t->szApp);
  unsigned aul[4] = {0, 0, 0, 0};
  if (in.Has()) sscanf(in.Get(), "ApplicationDataGuid; %x-%x-%x-%x", &aul[0], &aul[1], &aul[2], &aul[3]);
  in.Advance();
  RTS_RESULT res = ERR_OK;
  // A packet bound to an application comes back only if that application is found and its data
  // GUID equals the stored one. Either failure is logged and leaves the packet uncreated; a packet
  // without an application skips both checks.
  if (t->szApp[0] != 0) {
    RTS_RESULT rApp = ERR_FAILED;
    APPLICATION* pApp = TraceMgrApp() != nullptr ? TraceMgrApp()->IAppFindApplicationByName(t->szApp, &rApp) : nullptr;
    RTS_GUID guid;
    memset(static_cast<void*>(&guid), 0, sizeof(guid));
    if (pApp == nullptr) {
      TraceMgrLog(LOG_ERROR, rApp, 3, "Restoring Trace Packet failed. Application not found");
      res = ERR_FAILED;
    } else if (TraceMgrApp()->IAppGetDataGuid(pApp, &guid), memcmp(&guid, aul, sizeof(guid)) != 0) {
      TraceMgrLog(LOG_ERROR, ERR_OK, 2, "Restoring Trace Packet failed. Invalid Data Guid");
      res = ERR_FAILED;
    }
  }
  RTS_HANDLE hPacket = RTS_INVALID_HANDLE;
  if (res == ERR_OK) {
    ScanText(&in, "IecTaskName; %%255s", t->szTask);
    ScanText(&in, "Comment; %%255s", t->szComment);
    trig.Flags = ScanU32(&in, "Trigger.Flags; %%u");
    if ((trig.Flags & TRACE_TRIGGER_FLAG_IN_FILE) != 0) {
      trig.Edge = static_cast<RTS_UI8>(ScanU32(&in, "Trigger.Edge; %%u"));
      trig.Position = static_cast<RTS_UI8>(ScanU32(&in, "Trigger.Position; %%u"));
      trig.UpdatesAfterTrigger = ScanU32(&in, "Trigger.UpdatesAfterTrigger; %%u");
      DeserializeVariable(&in, "Trigger.Variable", &trig.Variable, t->szTrigger);
      // ScanValue only looks at a line, unlike the Scan helpers, so the line has to be passed by
      // hand afterwards.
      if (in.Has()) ScanValue(in.Get(), "Trigger.Level; ", trig.Variable.Class, nullptr, trig.Level.abyValue);
      in.Advance();
    }
    DeserializeVariable(&in, "Condition", &cond, t->szCondition);
    cfg.EveryNCycles = ScanU32(&in, "EveryNCycles; %%u");
    cfg.BufferEntries = ScanU32(&in, "BufferEntries; %%u");
    cfg.Flags = ScanU32(&in, "Flags; %%u");
    // The configuration points into t, trig and cond, so all three have to stay in place across
    // TraceMgrPacketCreate.
    cfg.pszName.set(t->szName);
    cfg.pszApplicationName.set(t->szApp);
    cfg.pszIecTaskName.set(t->szTask);
    cfg.pszComment.set(t->szComment);
    cfg.pTrigger.set(&trig);
    cfg.pCondition.set(&cond);
    hPacket = TraceMgrPacketCreate(&cfg, &res);
  }
  if (hPacket != RTS_INVALID_HANDLE) {
    // The samples are fed in through TraceMgrRecordUpdate2 between start and stop, so the stop has
    // to follow the last record.
    TraceMgrPacketComplete(hPacket);
    TraceMgrPacketStart(hPacket);
    RestoreRecords(&in, hPacket, t->szRecord);
    TraceMgrPacketStop(hPacket);
  }
  // Only now, as LineIn reads from the handle until the last record is done.
  SysFileClose(hFile);
  SysMemFreeData(TRACE_COMPONENT_NAME, t);
  // Once the packet exists the result is ERR_OK, even if the records broke off early.
  return TraceMgrResult(pResult, hPacket != RTS_INVALID_HANDLE ? ERR_OK : res, hPacket);
}

// Shared by TraceStoreAll and TraceRestoreAll, which must agree on the key.
#define TRACE_KEY_PACKET "Packet.%u"

// Keys missing in a row after which the restore takes the list as ended:
// a key the settings refused leaves a gap, and the packets behind it
// must not be lost with it.
#define TRACE_RESTORE_GAP 16

// Stores each packet under its own name and lists the names in the settings for the next start.
// TraceMgrPacketStore takes the list again through its guard while it is locked here, so the lock
// has to allow nesting in one task.
RTS_RESULT TraceStoreAll(void) {
  unsigned k = 0;
  TraceMgrListLock();
  FOR_PACKETS(p) {
    TraceMgrPacketStore(p, nullptr);
    char szKey[32];
    snprintf(szKey, sizeof(szKey), TRACE_KEY_PACKET, k);
    const char* pszName = TraceMgrName(&p->Name);
    // A name the settings refused takes no number: the list stays
    // without gaps.
    if (TraceMgrSettings() != nullptr &&
        TraceMgrSettings()->ISettgSetStringValue(TRACE_SETTINGS_SECTION, szKey, pszName,
                                                 static_cast<int>(strlen(pszName))) == ERR_OK)
      k++;
  }
  TraceMgrListUnlock();
  return ERR_OK;
}

RTS_RESULT TraceRestoreAll(void) {
  if (TraceMgrSettings() == nullptr) return ERR_NOTINITIALIZED;
  // Only misses in a row count. With keys 0, 1 and 3 present, key 2 counts one miss, key 3 resets
  // the count, and the loop ends after keys 4 to 19 are missing.
  for (unsigned n = 0, nMissing = 0; nMissing < TRACE_RESTORE_GAP; n++) {
    char szKey[32], szName[TRACE_FILE_LINE], szFile[TRACE_FILE_LINE + sizeof(TRACE_FILE_SUFFIX)];
    snprintf(szKey, sizeof(szKey), TRACE_KEY_PACKET, n);
    // Set anew in each round, because the call gets its address and may change it.
    int iLen = sizeof(szName);
    if (TraceMgrSettings()->ISettgGetStringValue(TRACE_SETTINGS_SECTION, szKey, szName, &iLen, "", 0) != ERR_OK) {
      nMissing++;
      continue;
    }
    nMissing = 0;
    snprintf(szFile, sizeof(szFile), "%s%s", szName, TRACE_FILE_SUFFIX);
    RTS_RESULT r = ERR_OK;
    TraceMgrPacketRestore(szFile, &r);
    // Removed whether or not the restore worked, so a packet that fails is not tried again at each
    // start.
    TraceMgrSettings()->ISettgRemoveKey(TRACE_SETTINGS_SECTION, szKey);
    if (r == ERR_OK)
      TraceMgrLog(LOG_INFO, ERR_OK, 6, "Packet <packet>%s</packet> restored.", szFile);
    else
      TraceMgrLog(LOG_ERROR, r, 5, "Restoring of Trace Packet failed");
  }
  return ERR_OK;
}
