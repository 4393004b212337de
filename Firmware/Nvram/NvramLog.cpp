/*
 * Keeps a ring of log entries directly in NVRAM. SetSize and SetStartAddr lay the log over a
 * segment; from then on the header in NVRAM holds the state of the ring, and the methods read it
 * afresh through Header. Append moves the indices, GetNumberOfEntries turns them into a count, and
 * UsedEntriesOK and Save walk that many slots from the read index on, wrapping at the capacity.
 * IsOK and Recover judge the header, the index range and the used entries in that order, since
 * each step relies on the one before.
 */
#include "NvramLog.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "NvramSecure.h"
#include "NvramTest.h"
#include "card.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kDebugComponent = 26;
constexpr int kDebugModule = 3;
// An entry's line has five fields and then its text unchanged, so semicolons inside the text
// spread it over the last columns.
constexpr const char* kColumns = "No;Timestamp;Type;Object;Instance;Code;Message1;Message2\n";

// The arguments are evaluated only while global debugging is on, so they must not have side
// effects the log needs.
#define NVRAMLOG_DEBUG(lLevel, ...)                                                        \
  do {                                                                                     \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                    \
      CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, lLevel, __LINE__, __VA_ARGS__); \
  } while (0)

// The controller object keeps the operating system's rate equal to its
// own, so this is its rate too.
int ClockRate() { return sysClkRateGet(); }

}  // namespace

void CL_NvramLog::SetSize(int lBytes) {
  // 1000 bytes leave 981 behind the header: room for 10 entries, with 51 bytes unused.
  const int32_t lCapacity = lBytes > static_cast<int>(CL_NvramSecure::kSize)
                                ? (lBytes - static_cast<int32_t>(CL_NvramSecure::kSize)) / static_cast<int32_t>(CL_NvramEntry::kSize)
                                : 0;
  // Indices beyond a signed 16-bit value could not be stored.
  m_lMaxEntries = lCapacity < kMaxCapacity ? lCapacity : kMaxCapacity;
  NVRAMLOG_DEBUG(5, "CL_NvramLog::SetSize %d bytes, %d entries\n", lBytes, m_lMaxEntries);
}

void CL_NvramLog::SetStartAddr(char* pcStart) {
  m_pNvramSecure = reinterpret_cast<unsigned char*>(pcStart);
  m_pNvramEntry = pcStart != nullptr ? m_pNvramSecure + CL_NvramSecure::kSize : nullptr;
}

// Counts whole entries only: with 10 entries it is 949, even if SetSize was given 1000.
int CL_NvramLog::GetSize() const {
  return m_lMaxEntries > 0 ? m_lMaxEntries * static_cast<int>(CL_NvramEntry::kSize) + static_cast<int>(CL_NvramSecure::kSize)
                           : 0;
}

// A null argument leaves an earlier test in place.
void CL_NvramLog::SetNvramTest(CL_NvramTest* pTest) {
  if (pTest != nullptr) m_pNvramTestLog = pTest;
}

CL_NvramSecure CL_NvramLog::Header() const { return CL_NvramSecure(m_pNvramSecure); }

// Does not check lSlot: callers must keep it from 0 to m_lMaxEntries - 1.
unsigned char* CL_NvramLog::Slot(int lSlot) const { return m_pNvramEntry + lSlot * CL_NvramEntry::kSize; }

short CL_NvramLog::GetReadIndex() const { return Header().ReadIndex().Get(); }
short CL_NvramLog::GetWriteIndex() const { return Header().WriteIndex().Get(); }

CL_NvramEntry CL_NvramLog::GetEntry(int lSlot) const { return CL_NvramEntry(Slot(lSlot)); }

bool CL_NvramLog::IndicesInRange() const {
  // A damaged header whose copies agree on a negative index would
  // otherwise read and write in front of the first slot.
  const short r = GetReadIndex();
  const short w = GetWriteIndex();
  // With capacity 0 no index passes.
  return m_pNvramSecure != nullptr && r >= 0 && w >= 0 && r < m_lMaxEntries && w < m_lMaxEntries;
}

void CL_NvramLog::Append(CL_NvramTime& rTime, CL_NvramInstance& rInstance, CL_NvramMsg& rMsg, CL_NvramType rType) {
  const CL_NvramEntry entry(rTime, rInstance, rMsg, rType);
  if (m_lMaxEntries <= 0 || !IndicesInRange()) {
    NVRAMLOG_DEBUG(1, "CL_NvramLog::Append refused: %d entries, r %d, w %d\n", m_lMaxEntries,
                   m_pNvramSecure != nullptr ? GetReadIndex() : -1, m_pNvramSecure != nullptr ? GetWriteIndex() : -1);
    return;
  }
  CL_NvramSecure header = Header();
  const short r = GetReadIndex();
  const short w = GetWriteIndex();
  // Equal indices alone could mean empty or full; only the flag tells them apart.
  const bool bFull = !IsEmpty() && r == w;
  const short next = static_cast<short>(w + 1 == m_lMaxEntries ? 0 : w + 1);
  // With ten slots and r = w = 3, the read index goes to 4 first, which takes slot 3 out of the
  // used range before its bytes are overwritten. A power loss during the copy then costs only the
  // oldest entry.
  if (bFull) header.ReadIndex().Set(next);
  // The slot lies outside [r, w) until the write index moves past it: a
  // torn copy is never taken for an entry.
  entry.StoreTo(Slot(w));
  // The index must move before the flag is cleared. In an empty log both indices are equal, so
  // clearing the flag first would make it look full for a moment, with every slot counted as used.
  header.WriteIndex().Set(next);
  header.Empty().Set(false);
  NVRAMLOG_DEBUG(8, "CL_NvramLog::Append slot %d, next %d%s\n", w, next, bFull ? ", oldest dropped" : "");
}

int CL_NvramLog::GetNumberOfEntries() const {
  if (m_lMaxEntries <= 0 || m_pNvramSecure == nullptr || IsEmpty() || !IndicesInRange()) return 0;
  const short r = GetReadIndex();
  const short w = GetWriteIndex();
  if (r == w) return m_lMaxEntries;
  if (w > r) return w - r;
  // Wrapped: ten slots with r = 7 and w = 2 hold 10 - 7 + 2 = 5 entries, in slots 7, 8, 9, 0 and
  // 1.
  return m_lMaxEntries - r + w;
}

// A damaged flag counts as not empty here; IsOK finds the damage through the header check.
bool CL_NvramLog::IsEmpty() const { return Header().Empty().GetRaw() == CL_NvramSecureBool::kTrue; }

bool CL_NvramLog::IsOneBlock() const { return GetReadIndex() < GetWriteIndex(); }

void CL_NvramLog::Clear() {
  if (m_pNvramSecure == nullptr) return;
  Header().Reset();
  NVRAMLOG_DEBUG(5, "CL_NvramLog::Clear\n");
}

void CL_NvramLog::Reset() {
  if (m_pNvramSecure == nullptr) return;
  Header().Reset();
  // Slots outside the used range get a matching check value too, whatever bytes they hold.
  for (int i = 0; i < m_lMaxEntries; i++) CL_NvramEntry::ResetSlot(Slot(i));
  NVRAMLOG_DEBUG(5, "CL_NvramLog::Reset %d entries\n", m_lMaxEntries);
}

bool CL_NvramLog::UsedEntriesOK() const {
  // Exactly the used entries: the newest one and the last slot included.
  const int lCount = GetNumberOfEntries();
  const short r = GetReadIndex();
  for (int i = 0; i < lCount; i++) {
    const int lSlot = (r + i) % m_lMaxEntries;
    if (!CL_NvramEntry::IsOKSlot(Slot(lSlot))) {
      NVRAMLOG_DEBUG(1, "CL_NvramLog: entry %d damaged\n", lSlot);
      return false;
    }
  }
  return true;
}

bool CL_NvramLog::IsOK() {
  bool bOk = m_pNvramSecure != nullptr && Header().IsOK();
  if (bOk) bOk = IndicesInRange();
  if (bOk) bOk = UsedEntriesOK();
  // Kept out of the chain above, so the memory test is asked even when the log has already failed.
  const bool bMemory = m_pNvramTestLog == nullptr || m_pNvramTestLog->MemTestOk();
  NVRAMLOG_DEBUG(5, "CL_NvramLog::IsOK %d, memory test %d\n", bOk, bMemory);
  return bOk && bMemory;
}

bool CL_NvramLog::Recover() {
  if (m_pNvramSecure == nullptr) return false;
  CL_NvramSecure header = Header();
  // The indices are judged only after the header's repair, as before it they may come from damaged
  // copies.
  const bool bOk = header.Recover() && IndicesInRange() && UsedEntriesOK();
  NVRAMLOG_DEBUG(5, "CL_NvramLog::Recover %d\n", bOk);
  return bOk;
}

int CL_NvramLog::Save(const char* pcFileName, const char* pcHeading) const {
  if (pcFileName == nullptr || pcHeading == nullptr) return -1;
  FILE* pFile = vx::fopen(pcFileName, "w");
  if (pFile == nullptr) return -1;
  bool bOk = fputs(pcHeading, pFile) >= 0 && fputs(kColumns, pFile) >= 0;
  // With indices out of range the file still gets its heading and column line, but no entries.
  const int lCount = m_lMaxEntries > 0 && m_pNvramSecure != nullptr && IndicesInRange() ? GetNumberOfEntries() : 0;
  const short r = lCount > 0 ? GetReadIndex() : 0;
  // Ticks in one millisecond: a rate of 2000 gives 2.
  const int lTicks = ClockRate() / 1000;
  for (int i = 0; bOk && i < lCount; i++) {
    // The check value is not asked here, so a damaged entry is written as it stands.
    bOk = GetEntry((r + i) % m_lMaxEntries).Save(pFile, static_cast<short>(i + 1)) == 0;
    // Up to a few hundred entries go to the card: let other tasks run.
    taskDelay(lTicks);
  }
  // Closing writes out what is still buffered, so a write error may show only here. It also runs
  // after an earlier failure, to release the file.
  if (fclose(pFile) != 0) bOk = false;
  NVRAMLOG_DEBUG(5, "CL_NvramLog::Save %s: %d entries, %s\n", pcFileName, lCount, bOk ? "done" : "failed");
  return bOk ? 0 : -1;
}

void CL_NvramLog::Show() const {
  printf("NvramLog::Show()\n");
  printf("  m_lMaxEntries   = %d\n", m_lMaxEntries);
  printf("  m_pNvramSecure  = %p\n", static_cast<void*>(m_pNvramSecure));
  printf("  m_pNvramEntry   = %p\n", static_cast<void*>(m_pNvramEntry));
  printf("  m_pNvramTestLog = %p\n", static_cast<void*>(m_pNvramTestLog));
  if (m_pNvramSecure != nullptr) Header().Show();
}

int NvramLogDebugLowOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 255);
  return 0;
}

// The global switch is shared with NvramApplDebugOn and NvramApplDebugOff, so clearing it reaches
// beyond the log's own traces.
int NvramLogDebugLowOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 0);
  return 0;
}
