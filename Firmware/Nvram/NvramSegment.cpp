/*
 * Divides one block of NVRAM between a log at its start and an application area behind it, and
 * tests, compares and prints the block. The constructor and the size setters hand new start
 * addresses and sizes to the log and area objects, which are reached through pointers held by the
 * CL_Nvram base. At start-up NvramSegTestnReset checks and repairs the contents. compareTo asks
 * isEqual first, so overlap is decided before priority and size.
 */
#include "NvramSegment.h"

#include <cstdio>

#include "Diag.h"
#include "NvramAppl.h"
#include "NvramLog.h"
#include "NvramNeighbours.h"

namespace {

constexpr int kMsgNvramDamaged = 174;
// From this size on the log keeps its 500 entries; below it, the area
// keeps about 1 KB and the log takes the rest in whole entries.
constexpr int kSmallSplitMin = 1044;
constexpr int kSmallApplBytes = 1043;

}  // namespace

CL_NvramSegment::CL_NvramSegment(char* pcStart, int lSize, int lPriority, int32_t lLogAdr)
    : m_pcStartAddr(pcStart), m_lSize(lSize), m_lPriority(lPriority), m_lLogAdr(lLogAdr) {
  SetNvramLogSizeDefault();
  m_ulActive = 0;
}

CL_NvramSegment::CL_NvramSegment() { m_bNvramOK = true; }

// The pointers are copied, not the objects: a split made through either segment moves the log and
// area of both, while each keeps its own m_lSize.
CL_NvramSegment::CL_NvramSegment(const CL_NvramSegment& o)
    : RWCollectable(),
      CL_Nvram(o.m_pNvramLog, o.m_pNvramAppl),
      m_pcStartAddr(o.m_pcStartAddr),
      m_lSize(o.m_lSize),
      m_lPriority(o.m_lPriority),
      m_lLogAdr(o.m_lLogAdr),
      m_ulActive(o.m_ulActive),
      m_bBootState(o.m_bBootState),
      m_bNvramOK(o.m_bNvramOK),
      m_pSavedNvramLog(o.m_pSavedNvramLog),
      m_lLogAdrNewNvramLog(o.m_lLogAdrNewNvramLog) {}

RWCollectable* CL_NvramSegment::newSpecies() const { return new CL_NvramSegment(); }

RWCollectable* CL_NvramSegment::copy() const { return new CL_NvramSegment(*this); }

void CL_NvramSegment::RegisterClass() {
  RWFactoryAddCreator(kClassId, []() -> RWCollectable* { return new CL_NvramSegment(); });
}

void CL_NvramSegment::Split(int lLogBytes, int lApplOffset, int lApplBytes) {
  m_pNvramLog->SetSize(lLogBytes);
  m_pNvramLog->SetStartAddr(m_pcStartAddr);
  // Without memory the area gets null too; adding the offset to a null start would give a bogus,
  // non-null address.
  m_pNvramAppl->SetStartAddr(m_pcStartAddr != nullptr ? m_pcStartAddr + lApplOffset : nullptr);
  m_pNvramAppl->SetSize(lApplBytes);
}

void CL_NvramSegment::SetNvramLogSizeDefault() {
  // The fixed 500-entry log is taken only where it fits whole, so no
  // size leaves the area negative.
  if (m_lSize >= kLogDefaultBytes) {
    Split(kLogDefaultBytes, kLogDefaultBytes, m_lSize - kLogDefaultBytes);
  } else if (m_lSize >= kSmallSplitMin) {
    // 1043 is the 19-byte header plus 1024, so the division counts the whole entries that fit
    // beside 1024 area bytes. For 2000 bytes: 957 / 93 = 10 entries, log 19 + 930 = 949, area
    // 1051. The remainder goes to the area, which gets 1024 to 1116 bytes.
    const int lLog = kLogHeaderBytes + ((m_lSize - kSmallApplBytes) / kLogEntryBytes) * kLogEntryBytes;
    Split(lLog, lLog, m_lSize - lLog);
  } else {
    // Both halves round down: 39 bytes give 19 and 19, and the last byte stays unused.
    Split(m_lSize / 2, m_lSize / 2, m_lSize / 2);
  }
}

int CL_NvramSegment::SetNvramSize(int lSize) {
  // Below this the log's header has no room.
  if (lSize < kMinSize) return kErrSize;
  m_lSize = lSize;
  SetNvramLogSizeDefault();
  return 0;
}

int CL_NvramSegment::SetNvramLogSize(int lLogSize) {
  if (lLogSize > m_lSize || lLogSize < kLogHeaderBytes) return kErrLogSize;
  Split(lLogSize, lLogSize, m_lSize - lLogSize);
  return 0;
}

int CL_NvramSegment::SetNvramApplSize(int lApplSize) {
  if (lApplSize > m_lSize || lApplSize < 0 || m_lSize - lApplSize < kLogHeaderBytes) return kErrApplSize;
  const int lLogPart = m_lSize - lApplSize;
  // The size is set first and read back below, because the area has to start where the log really
  // ends, which may differ from the size asked for.
  m_pNvramLog->SetSize(lLogPart);
  m_pNvramLog->SetStartAddr(m_pcStartAddr);
  // A log without a whole entry still has its header at the start: the
  // area then begins behind the log part, never under the header.
  const int lOffset = m_pNvramLog->GetSize() > 0 ? m_pNvramLog->GetSize() : lLogPart;
  m_pNvramAppl->SetStartAddr(m_pcStartAddr != nullptr ? m_pcStartAddr + lOffset : nullptr);
  m_pNvramAppl->SetSize(lApplSize);
  return 0;
}

int CL_NvramSegment::SetNvramSegStartAddress(char* pcStart) {
  // Only the segment's own address changes; the log and area follow at the next call that sets a
  // size.
  m_pcStartAddr = pcStart;
  return 0;
}

void CL_NvramSegment::SetNvramApplRef(CL_NvramAppl* pAppl) {
  if (pAppl != nullptr) m_pNvramAppl = pAppl;
}

void CL_NvramSegment::SetNvramLogRef(CL_NvramLog* pLog) {
  // A non-null saved pointer means a log is on loan. The call then only forgets it and takes pLog
  // as it stands, so the caller must pass GetSavedNvramLog's value, fetched before this call.
  if (m_pSavedNvramLog != nullptr)
    m_pSavedNvramLog = nullptr;
  else
    m_pSavedNvramLog = m_pNvramLog;
  if (pLog != nullptr) m_pNvramLog = pLog;
}

bool CL_NvramSegment::NvramSegTestnReset() {
  // The flag keeps this first verdict: after a successful repair the method returns true while
  // GetNvramStateOk still says false.
  m_bNvramOK = IsOK();
  if (m_bNvramOK) return true;
  if (!Recover()) Reset();
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kMsgNvramDamaged, m_lLogAdr);
  if (IsOK()) return true;
  if (g_pDiag != nullptr)
    g_pDiag->InsertMsg(kMsgNvramDamaged, m_lLogAdrNewNvramLog != 0 ? m_lLogAdrNewNvramLog : m_lLogAdr,
                       "Nvram damaged");
  return false;
}

int CL_NvramSegment::compareTo(const RWCollectable* pOther) const {
  if (pOther == nullptr || pOther->isA() != kClassId) return -2;
  if (isEqual(pOther)) return 0;
  const auto* p = static_cast<const CL_NvramSegment*>(pOther);
  if (m_lPriority != p->m_lPriority) return m_lPriority > p->m_lPriority ? 1 : -1;
  if (m_lSize != p->m_lSize) return m_lSize > p->m_lSize ? 1 : -1;
  // Two separate ranges of equal priority and size also end here, so 0 alone does not prove an
  // overlap; isEqual does.
  return 0;
}

bool CL_NvramSegment::isEqual(const RWCollectable* pOther) const {
  if (pOther == nullptr || pOther->isA() != kClassId) return false;
  const auto* p = static_cast<const CL_NvramSegment*>(pOther);
  // In 64 bits: a range near the top of the 32-bit space must not wrap.
  const int64_t llStart = reinterpret_cast<intptr_t>(m_pcStartAddr);
  const int64_t llOtherStart = reinterpret_cast<intptr_t>(p->m_pcStartAddr);
  // Start 1000 with size 100 meets a start of 1100 (1100 <= 1100) but not 1101.
  return llStart <= llOtherStart + p->m_lSize && llOtherStart <= llStart + m_lSize;
}

unsigned CL_NvramSegment::hash() const {
  return static_cast<unsigned>(m_pcStartAddr != nullptr ? static_cast<signed char>(*m_pcStartAddr) : 0);
}

void CL_NvramSegment::Show(int lNumber) const {
  const S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(m_lLogAdr);
  const char* pcType = nullptr;
  const char* pcName = nullptr;
  CL_NvramNeighbours::ObjNames(st, &pcType, &pcName);
  // Either name may still be null here, and %s must not get a null pointer.
  printf("Segment %d: %s.%s\n", lNumber, pcType != nullptr ? pcType : "", pcName != nullptr ? pcName : "");
  printf("  Address           = %p\n", static_cast<const void*>(this));
  printf("  Priority          = %d\n", m_lPriority);
  printf("  LogAdr            = 0x%08x\n", static_cast<unsigned>(m_lLogAdr));
  printf("  Size              = %d\n", m_lSize);
  printf("  StartAddress      = %p\n", static_cast<void*>(m_pcStartAddr));
  printf("  LogSize           = %d\n", m_pNvramLog->GetSize());
  printf("  LogAddress        = %p\n", static_cast<void*>(m_pNvramLog->m_pNvramSecure));
  printf("  EntryAddress      = %p\n", static_cast<void*>(m_pNvramLog->m_pNvramEntry));
  printf("  MaxEntries        = %d\n", m_pNvramLog->m_lMaxEntries);
  printf("  ApplSize          = %d\n", m_pNvramAppl->GetSize());
  printf("  ApplAddress       = %p\n", static_cast<void*>(m_pNvramAppl->GetStartAdr()));
  printf("  NvramOK           = %d\n", m_bNvramOK ? 1 : 0);
  m_pNvramLog->Show();
}
