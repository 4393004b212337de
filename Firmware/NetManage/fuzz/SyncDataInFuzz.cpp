// The encoder data subscriber's queue on arbitrary records: the group's
// time, the data delay and cycle, then records of five bytes each (bit 0
// of the first: take one out at the time the other four give, else a
// record with them as its time stamp). Properties: the queue always
// holds its 101 records, the filled ones in front ordered by their time
// stamps as the window of the group's time sees them, the empty ones
// behind; nothing outside the window is taken in.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../test/SyncDoubles.h"
#include "SyncDataIn.h"
#include "SyncDataSet.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

TestSync* g_pObject = nullptr;
CL_SyncDataIn* g_pIn = nullptr;

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int64_t Key(uint32_t ul, uint32_t ulMax) {
  return ul <= ulMax ? static_cast<int64_t>(ul) : static_cast<int64_t>(ul) - (int64_t{1} << 32);
}

bool InWindow(uint32_t ul, uint32_t ulMin, uint32_t ulMax) {
  return ulMin < ulMax ? ul >= ulMin && ul <= ulMax : ul >= ulMin || ul <= ulMax;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] {
    g_pObject = new TestSync;
    g_pIn = new CL_SyncDataIn();
    g_pIn->Init();
  });
  Check(g_pSyncDataIn == g_pIn);
  g_pObject->State = SYNC_CLOCK_STATE_RUNNING;
  g_pObject->m_uwControlWord = 3;
  g_pObject->m_bTimerOffsetValid = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pIn == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 6) return 0;
  host::runInTaskFn([&] {
    // From empty at every input.
    g_pIn->SetEnable(0);
    g_pIn->Cycle();
    g_pIn->SetEnable(1);
    g_pIn->Cycle();
    Check(g_pIn->List()->CountNotEmpty() == 0);
    const uint32_t ulNow = Get32(data);
    g_pObject->GlobalTimer1 = ulNow;
    const int32_t lCycle = 1 + data[5] % 8;
    g_pIn->m_lCycleTime = 1;
    Check(g_pIn->SetSyncDataOutInfo(lCycle, data[4] % 101) == 0);
    g_pIn->m_lState = eSyncDataState_active;
    const uint32_t ulMax = ulNow + static_cast<uint32_t>(g_pIn->m_lDataCycleTime);
    const uint32_t ulMin = ulMax - static_cast<uint32_t>(g_pIn->m_lDataCycleTime * g_pIn->m_lDataDelay);
    const uint32_t aulUser[4] = {1, 2, 3, 4};
    for (size_t i = 6; i + 5 <= size; i += 5) {
      const uint32_t ul = Get32(data + i + 1);
      if ((data[i] & 1) != 0) {
        uint32_t ulPos = 0;
        g_pIn->GetEncoderData(ul, &ulPos, nullptr);
      } else {
        g_pIn->InsertData(1, ul, ul, aulUser);
      }
      Check(g_pIn->m_lState == eSyncDataState_active);
    }
    // 101 records; the filled ones first, in the window and in order.
    size_t nAll = 0, nFilled = 0;
    bool bEmptySeen = false;
    int64_t dlLast = INT64_MIN;
    const CL_SyncDataSet* pPrev = nullptr;
    for (CL_SyncDataSet* p = g_pIn->List()->head(); p != nullptr; p = CL_SyncDataSetDList::next(p)) {
      Check(p->m_pPrevious == pPrev);
      pPrev = p;
      ++nAll;
      Check(nAll <= CL_SyncDataIn::kRecords);
      if (p->IsEmpty()) {
        bEmptySeen = true;
        continue;
      }
      Check(!bEmptySeen);
      ++nFilled;
      Check(InWindow(p->m_ulTimeStamp, ulMin, ulMax));
      const int64_t dl = Key(p->m_ulTimeStamp, ulMax);
      Check(dl >= dlLast);
      dlLast = dl;
    }
    Check(g_pIn->List()->tail() == pPrev);
    Check(nAll == CL_SyncDataIn::kRecords);
    Check(nFilled == g_pIn->List()->CountNotEmpty());
  });
  return 0;
}
