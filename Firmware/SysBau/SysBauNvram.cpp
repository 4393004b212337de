// The NVRAM test hooks: they judge, repair and reset the active segment,
// and deliberately damage its log's header and entries so that tests of
// a program can see the start-up check and the repair at work. Every
// write stays inside the log the segment holds.
#include "SysBauCtrl.h"

#include <cstddef>
#include <cstring>

#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "Nvram.h"
#include "NvramController.h"
#include "NvramEntry.h"
#include "NvramLog.h"
#include "NvramSecure.h"
#include "NvramSecureInt.h"
#include "NvramSegment.h"

namespace {

CL_NvramSegment* ActiveSegment() {
  CL_NvramController* p = g_pNvramController;
  return p != nullptr ? p->GetActualSegment() : nullptr;
}

// The log of the active segment, when it covers at least its header and
// one entry; null otherwise, so no hook writes past the segment.
CL_NvramLog* ActiveLog() {
  CL_NvramSegment* pSeg = ActiveSegment();
  CL_NvramLog* pLog = pSeg != nullptr ? pSeg->GetNvramLog() : nullptr;
  if (pLog == nullptr || pLog->m_pNvramSecure == nullptr || pLog->m_pNvramEntry == nullptr ||
      pLog->m_lMaxEntries <= 0)
    return nullptr;
  return pLog;
}

// The words of a record in NVRAM: at odd offsets, one byte copy each.
uint16_t Word(const unsigned char* p, int lWord) {
  uint16_t uw = 0;
  memcpy(&uw, p + 2 * lWord, sizeof uw);
  return uw;
}

void SetWord(unsigned char* p, int lWord, uint16_t uw) { memcpy(p + 2 * lWord, &uw, sizeof uw); }

// The read-index record at offset 0 of the header, the write-index
// record at 9; null without log.
unsigned char* IndexRecord(size_t ulOffset) {
  CL_NvramLog* p = ActiveLog();
  return p != nullptr ? p->m_pNvramSecure + ulOffset : nullptr;
}

int FirstWord(size_t ulOffset) {
  const unsigned char* p = IndexRecord(ulOffset);
  return p != nullptr ? static_cast<int16_t>(Word(p, 0)) : 0;
}

// Both copies of each pair disagree afterwards.
int DestroyRecord(size_t ulOffset) {
  unsigned char* p = IndexRecord(ulOffset);
  if (p == nullptr) return 0;
  SetWord(p, 0, static_cast<uint16_t>(Word(p, 1) + 1));
  SetWord(p, 2, static_cast<uint16_t>(Word(p, 3) + 1));
  return 0;
}

constexpr size_t kReadIndex = offsetof(S_NvramSecure, m_ReadIndex);
constexpr size_t kWriteIndex = offsetof(S_NvramSecure, m_WriteIndex);
static_assert(offsetof(S_NvramSecureInt, m_wValueA1) == 0 && offsetof(S_NvramSecureInt, m_wValueB1) == 4,
              "words 0 and 2 begin the two pairs");
static_assert(offsetof(S_NvramEntry, uwCheck) == 0, "an entry begins with its check word");

}  // namespace

extern "C" {

int NvramIsOK(void) {
  CL_NvramSegment* p = ActiveSegment();
  return p != nullptr && p->IsOK() ? 1 : 0;
}

int NvramReset(void) {
  if (CL_NvramSegment* p = ActiveSegment()) p->Reset();
  return 0;
}

int NvramRecover(void) {
  CL_NvramSegment* p = ActiveSegment();
  return p != nullptr && p->Recover() ? 1 : 0;
}

int NvramGetFirst(void) { return FirstWord(kReadIndex); }
int NvramGetNext(void) { return FirstWord(kWriteIndex); }
int NvramDestroyFirst(void) { return DestroyRecord(kReadIndex); }
int NvramDestroyNext(void) { return DestroyRecord(kWriteIndex); }

int NvramDestroyEntry(int lEntry) {
  if (ActiveSegment() == nullptr) return 0;
  CL_NvramLog* p = ActiveLog();
  // The number comes from a program: an entry the log does not have
  // would be a write into whatever follows the log.
  if (p == nullptr || lEntry < 0 || lEntry >= p->m_lMaxEntries) return -1;
  unsigned char* pucEntry = p->m_pNvramEntry + static_cast<size_t>(lEntry) * CL_NvramEntry::kSize;
  SetWord(pucEntry, 0, static_cast<uint16_t>(~Word(pucEntry, 0)));
  return 0;
}

}  // extern "C"

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramReset, &NvramReset);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramRecover, &NvramRecover);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramIsOK, &NvramIsOK);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramGetFirst, &NvramGetFirst);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramGetNext, &NvramGetNext);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramDestroyFirst, &NvramDestroyFirst);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramDestroyNext, &NvramDestroyNext);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnNvramDestroyEntry, &NvramDestroyEntry);
