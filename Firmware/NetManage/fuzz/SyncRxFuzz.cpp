// The synchronisation receive path on arbitrary frames: each goes into
// fei0 as its card receives it, through the receive routine into the
// queue, and the record taken out goes through the dispatcher.
// Properties: a frame of the bound type (0x9000, or 0x8100 with inner
// 0x9000) is queued once with at most 100 bytes, the frame's own, and any
// other is left; a telegram is handed over only when both length words
// give its type's size and the frame carries the payload, and what is
// handed over is that payload's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../test/SyncDoubles.h"
#include "SyncCommProt.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "taskLib.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

TestSync* g_pObject = nullptr;
ModulContrDouble g_modules;
SlaveDouble g_slave;
DataInDouble g_in;
CL_SyncMaster g_master;
CL_SyncQueue<SyncClockDataMaster>* g_pClocks = nullptr;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] {
    host::muxReset();
    g_pObject = new TestSync;
    g_pObject->InitAfterSetFatherObject();
    g_pClocks = new CL_SyncQueue<SyncClockDataMaster>(10, 1);
    g_pClocks->Init();
  });
  Check(g_pObject->GetSyncCommProt() != nullptr && g_pObject->GetSyncCommProt()->GetMuxCookie() != nullptr);
  g_slave.m_pMasterClockQueue = g_pClocks;
  g_in.m_bEnable = 1;
  g_pSyncModulContr = &g_modules;
  const uint8_t abGroup[6] = {0x01, 0x00, 0x5E, 0x64, 0x01, 0x00};
  std::memcpy(g_master.m_psz_MasterEtherGroupAdd, abGroup, 6);
  return 0;
}

// Byte 0 chooses the controller's part (bit 0: slave, bit 1: the frame's
// source is the slave's master, bit 2: a master exists); the rest is
// the frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pObject == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 1) return 0;
  const uint8_t ucRole = data[0];
  const uint8_t* f = data + 1;
  const size_t n = size - 1;
  CL_SyncCommProt* pProt = g_pObject->GetSyncCommProt();
  g_pObject->m_bIsSyncSlave = (ucRole & 1) != 0;
  g_pSyncSlave = (ucRole & 1) != 0 ? &g_slave : nullptr;
  g_pSyncDataIn = (ucRole & 1) != 0 ? &g_in : nullptr;
  g_pSyncMaster = (ucRole & 4) != 0 ? &g_master : nullptr;
  g_pObject->SetMasterStationAdd((ucRole & 2) != 0 && n >= 12 ? SyncEtherAddToNumber(f + 6) : 0x0102030405060708ull);
  handOvers().Clear();

  const int lBefore = g_CntReceive;
  host::runInTaskFn([&] { host::muxInject("fei", 0, f, n); });
  const long lType = n >= 14 ? (f[12] << 8 | f[13]) : -1;
  // A frame without data behind its header is taken and dropped.
  const bool bOurs = n > 14 && n <= 1518 &&
                     (lType == 0x9000 || (lType == 0x8100 && n >= 18 && (f[16] << 8 | f[17]) == 0x9000));
  Check(g_CntReceive == lBefore + (bOurs ? 1 : 0));
  RxUserTelegram st{};
  int lGot = -1;
  host::runInTaskFn([&] { lGot = pProt->GetRxQueue()->FIFOExtract(st); });
  Check((lGot == 0) == bOurs);
  if (!bOurs) return 0;
  const size_t ulData = n - 14 < 100 ? n - 14 : 100;
  Check(st.uwCopied == ulData && std::memcmp(st.abData, f + 14, ulData) == 0);
  Check(std::memcmp(st.abSource, f + 6, 6) == 0 && std::memcmp(st.abDestination, f, 6) == 0);

  uint16_t uwCode = 0;
  host::runInTaskFn([&] { uwCode = pProt->InterpretTelegram(st); });
  const size_t ulHeader = lType == 0x8100 ? 4 : 0;
  const std::vector<HandOver> h = handOvers().Get();
  if (uwCode == 0) {
    // Dropped or refused: at most the foreign-master note, nothing handed.
    Check(h.empty());
    return 0;
  }
  const uint16_t uwSize = SyncPayloadSize(uwCode);
  Check(uwSize != 0 && ulData >= ulHeader + 10 + uwSize);
  const uint8_t* pHeader = f + 14 + ulHeader;
  Check(Get16(pHeader + 6) == uwCode && Get16(pHeader + 4) == uwSize && Get16(pHeader + 8) == uwSize);
  const uint8_t* pPayload = pHeader + 10;
  for (const HandOver& o : h) {
    if (o.payload.empty()) continue;
    // The clock records carry the reception's three words in front.
    const size_t ulAt = o.payload.size() == uwSize + 12u ? 12 : 0;
    if (std::strcmp(o.pcWhat, "InsertData") == 0) {
      Check(std::memcmp(o.payload.data(), pPayload + 10, 16) == 0);
      continue;
    }
    Check(o.payload.size() == ulAt + uwSize && std::memcmp(o.payload.data() + ulAt, pPayload, uwSize) == 0);
  }
  if (uwCode == SYNC_CLOCK_MASTER_TEL_CODE && g_pClocks->GetNumUsedCells() != 0) {
    SyncClockDataMaster stClock{};
    host::runInTaskFn([&] { g_pClocks->LIFOExtract(stClock); });
    Check(std::memcmp(&stClock.stMaster, pPayload, sizeof stClock.stMaster) == 0);
  }
  if (uwCode == SYNC_CLOCK_MASTER_TEL_CODE) pProt->ClearForeignMasterSeen();
  return 0;
}
