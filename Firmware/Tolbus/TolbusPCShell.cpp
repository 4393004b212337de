// The service engineer's words on the Tolbus master g_pTolbusPC: start
// and stop the bus, show the master, and exercise the service channel
// against an encoder terminal.
#include <cstdint>
#include <cstdio>

#include "GlobalDebug.h"
#include "QuorvanePCFpga.h"
#include "TolbusPC.h"
#include "regAccess.h"

namespace {

constexpr double kTimeOutUs = 200.0;
constexpr int kDebugModuleChildren = 25;
constexpr uint32_t kDisplayBytes = 32;

CL_TolbusPC* Master() {
  if (g_pTolbusPC == nullptr) printf("No g_pTolbusPC!\n");
  return g_pTolbusPC;
}

// Runs f on the master with the field bus's trace on.
template <class F>
int WithTrace(F&& f) {
  CL_TolbusPC* p = Master();
  if (p == nullptr) return -1;
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetComponentLevel(CL_TolbusPC::kDebugModule, 8);
  f(*p);
  CL_GlobalDebug::SetGlobalDebug(false);
  return 0;
}

// The bytes of one of channel 0's data areas, as the memory display
// shows them: sixteen a line behind the address.
void Display(const char* pcTitle, const volatile void* pArea) {
  printf("%s\n", pcTitle);
  if (pArea == nullptr) return;
  const auto* pb = static_cast<const volatile uint8_t*>(pArea);
  for (uint32_t i = 0; i < kDisplayBytes; i += 16) {
    printf("%08lx:  ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pb + i)));
    for (uint32_t k = 0; k < 16; ++k) printf("%02x ", regRead8(pb + i + k));
    printf("\n");
  }
}

void Displays() {
  const CL_QuorvanePCFpga* f = g_pQuorvanePCFpga;
  Display("ServiceCh0 SendData", f != nullptr ? f->m_pTolbus0DataTransmitReg : nullptr);
  Display("ServiceCh0 ReceiveData", f != nullptr ? f->m_pTolbus0DataReceiveReg : nullptr);
  fflush(stdout);
}

constexpr const char* kHelp = "SetTolbusSCEnc1Test(INT32 lFunctionNumber, INT32 lModuleAddress,INT32 lArg2, INT32 lArg3)";

void HelpGet() {
  printf("%s\n", kHelp);
  static const char* const apc[] = {
      " 0 GetEnc1StatusReg1",
      " 1 GetEnc1BoardInfo",
      " 2 GetEnc1ContrRegPosGatheringZeroTrackContr",
      " 3 GetEnc1TrackErrRegIncTrackA (lArg2 = channel)",
      " 4 GetEnc1TrackErrRegIncTrackB (lArg2 = channel)",
      " 5 SetEnc1IncOutIncPerRev (lArg2)",
      " 6 SetEnc1IncOutDivider (lArg2)",
      " 7 SetEnc1ContrRegIncInIncOut (lArg2)",
      " 8 SetEnc1ContrRegPosGathering (lArg2)",
      " 9 SetEnc1UartPkData (lArg2 = byte, lArg3 = interface)",
      "10 GetEnc1UartPkData (lArg2 = interface)",
      "11 GetEnc1UartPkGetLineStatus (lArg2 = interface)",
      "12 GetModulFirmware (lArg2 = type code)",
      "13 GetEnc1ContrRegIncInIncOutSave",
      "14 GetEnc1StatusReg3",
      "15 SetEnc1ContrRegZeroTrackContr (lArg2 = value, lArg3 = change mask)",
  };
  for (const char* pc : apc) printf("%s\n", pc);
}

void HelpSet() {
  printf("%s\n", kHelp);
  static const char* const apc[] = {
      " 0 SetEnc1StatusReg1Request",
      " 1 SetEnc1BoardInfoRequest",
      " 2 SetEnc1ContrRegPosGatheringZeroTrackContrRequest",
      " 3 SetEnc1TrackErrRegIncTrackARequest (lArg2 = channel)",
      " 4 SetEnc1TrackErrRegIncTrackBRequest (lArg2 = channel)",
      " 5 SetEnc1IncOutIncPerRev (lArg2)",
      " 6 SetEnc1IncOutDivider (lArg2)",
      " 7 SetEnc1ContrRegIncInIncOut (lArg2)",
      " 8 SetEnc1ContrRegPosGathering (lArg2)",
      " 9 SetEnc1UartPkSetDataRequest (lArg2 = byte, lArg3 = interface)",
      "10 SetEnc1UartPkGetDataRequest (lArg2 = interface)",
      "11 SetEnc1UartPkGetLineStatusRequest (lArg2 = interface)",
      "12 SetEnc1ContrRegZeroTrackContr (lArg2 = value, lArg3 = change mask)",
  };
  for (const char* pc : apc) printf("%s\n", pc);
}

void Value(const char* pcTransaction, const char* pcField, unsigned ulValue, int32_t lResult) {
  printf("%s\n%s=0x%x  lResult=%d\n", pcTransaction, pcField, ulValue, static_cast<int>(lResult));
}

void Result(const char* pcTransaction, int32_t lResult) {
  printf("%s\nlResult=%d\n", pcTransaction, static_cast<int>(lResult));
}

// One transaction of the reading list; false for a number outside it.
bool RunGet(CL_TolbusPC& p, int lFn, int32_t m, int lArg2, int lArg3) {
  uint8_t uc = 0;
  uint16_t uw = 0;
  switch (lFn) {
    case 0: {
      const int32_t l = p.GetEnc1StatusReg1(m, &uc, kTimeOutUs);
      Value("GetEnc1StatusReg1", "ucStatusReg1", uc, l);
      return true;
    }
    case 1: {
      const int32_t l = p.GetEnc1BoardInfo(m, &uw, kTimeOutUs);
      Value("GetEnc1BoardInfo", "uwBoardInfoReg1", uw, l);
      return true;
    }
    case 2: {
      const int32_t l = p.GetEnc1ContrRegPosGatheringZeroTrackContr(m, &uc, kTimeOutUs);
      Value("GetEnc1ContrRegPosGatheringZeroTrackContr", "ucRegPosGatheringZeroTrackContr", uc, l);
      return true;
    }
    case 3: {
      const int32_t l = p.GetEnc1TrackErrRegIncTrackA(m, lArg2, &uw, kTimeOutUs);
      Value("GetEnc1TrackErrRegIncTrackA", "uwTrackErrRegA", uw, l);
      return true;
    }
    case 4: {
      const int32_t l = p.GetEnc1TrackErrRegIncTrackB(m, lArg2, &uw, kTimeOutUs);
      Value("GetEnc1TrackErrRegIncTrackB", "uwTrackErrRegB", uw, l);
      return true;
    }
    case 5:
      Result("SetEnc1IncOutIncPerRev", p.SetEnc1IncOutIncPerRev(m, static_cast<uint16_t>(lArg2), kTimeOutUs));
      return true;
    case 6:
      Result("SetEnc1IncOutDivider", p.SetEnc1IncOutDivider(m, static_cast<uint8_t>(lArg2), kTimeOutUs));
      return true;
    case 7:
      Result("SetEnc1ContrRegIncInIncOut", p.SetEnc1ContrRegIncInIncOut(m, static_cast<uint16_t>(lArg2), kTimeOutUs));
      return true;
    case 8:
      Result("SetEnc1ContrRegPosGathering", p.SetEnc1ContrRegPosGathering(m, static_cast<uint8_t>(lArg2), kTimeOutUs));
      return true;
    case 9: {
      const int32_t l = p.SetEnc1UartPkData(m, static_cast<uint8_t>(lArg2), lArg3, &uc, kTimeOutUs);
      Value("SetEnc1UartPkData", "ucLineStatus", uc, l);
      return true;
    }
    case 10: {
      const int32_t l = p.GetEnc1UartPkData(m, lArg2, &uc, kTimeOutUs);
      Value("GetEnc1UartPkData", "ucData", uc, l);
      return true;
    }
    case 11: {
      const int32_t l = p.GetEnc1UartPkGetLineStatus(m, lArg2, &uc, kTimeOutUs);
      Value("GetEnc1UartPkGetLineStatus", "ucLineStatus", uc, l);
      return true;
    }
    case 12: {
      const int32_t l = p.GetModulFirmware(m, &uw, static_cast<uint8_t>(lArg2), kTimeOutUs);
      Value("GetModulFirmware", "lFirmwareNumber", uw, l);
      return true;
    }
    case 13: {
      const int32_t l = p.GetEnc1ContrRegIncInIncOutSave(m, &uw, kTimeOutUs);
      Value("GetEnc1ContrRegIncInIncOutSave", "uwRegIncInIncOut", uw, l);
      return true;
    }
    case 14: {
      const int32_t l = p.GetEnc1StatusReg3(m, &uw, kTimeOutUs);
      Value("GetEnc1StatusReg3", "uwStatusReg3", uw, l);
      return true;
    }
    case 15:
      Result("SetEnc1ContrRegZeroTrackContr",
             p.SetEnc1ContrRegZeroTrackContr(m, static_cast<uint8_t>(lArg2), static_cast<uint8_t>(lArg3), kTimeOutUs));
      return true;
    default:
      return false;
  }
}

// One request prepared, or one write run; false for a number outside
// the list. A request names its terminal in one byte: a module address
// that does not fit is no request.
bool RunSet(CL_TolbusPC& p, int lFn, int32_t m, int lArg2, int lArg3) {
  const bool bByte = m >= 0 && m <= 0xFF;
  const auto uc = static_cast<uint8_t>(m);
  switch (lFn) {
    case 0:
      if (bByte) printf("SetEnc1StatusReg1Request lResult=%d\n", static_cast<int>(p.SetEnc1StatusReg1Request(uc)));
      return bByte;
    case 1:
      if (bByte) printf("SetEnc1BoardInfoRequest lResult=%d\n", static_cast<int>(p.SetEnc1BoardInfoRequest(uc)));
      return bByte;
    case 2:
      if (bByte)
        printf("SetEnc1ContrRegPosGatheringZeroTrackContrRequest lResult=%d\n",
               static_cast<int>(p.SetEnc1ContrRegPosGatheringZeroTrackContrRequest(uc)));
      return bByte;
    case 3:
      if (bByte)
        printf("SetEnc1TrackErrRegIncTrackARequest lResult=%d\n",
               static_cast<int>(p.SetEnc1TrackErrRegIncTrackARequest(uc, lArg2)));
      return bByte;
    case 4:
      if (bByte)
        printf("SetEnc1TrackErrRegIncTrackBRequest lResult=%d\n",
               static_cast<int>(p.SetEnc1TrackErrRegIncTrackBRequest(uc, lArg2)));
      return bByte;
    case 5:
    case 6:
    case 7:
    case 8:
      return RunGet(p, lFn, m, lArg2, lArg3);
    case 9:
      if (bByte)
        printf("SetEnc1UartPkSetDataRequest lResult=%d\n",
               static_cast<int>(p.SetEnc1UartPkSetDataRequest(uc, static_cast<uint8_t>(lArg2), lArg3)));
      return bByte;
    case 10:
      if (bByte)
        printf("SetEnc1UartPkGetDataRequest lResult=%d\n", static_cast<int>(p.SetEnc1UartPkGetDataRequest(uc, lArg2)));
      return bByte;
    case 11:
      if (bByte)
        printf("SetEnc1UartPkGetLineStatusRequest lResult=%d\n",
               static_cast<int>(p.SetEnc1UartPkGetLineStatusRequest(uc, lArg2)));
      return bByte;
    case 12:
      return RunGet(p, 15, m, lArg2, lArg3);
    default:
      return false;
  }
}

}  // namespace

extern "C" {

int TestTolbus(void) {
  return WithTrace([](CL_TolbusPC& p) { p.TestModul(); });
}

int StartTolbusBus(void) {
  return WithTrace([](CL_TolbusPC& p) { p.StartTolbusBus(); });
}

int StopTolbusBus(void) {
  return WithTrace([](CL_TolbusPC& p) { p.StopTolbusBus(); });
}

int TestSetDiagToChildren(int lDiagCode) {
  CL_TolbusPC* p = Master();
  if (p == nullptr) return -1;
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetComponentLevel(kDebugModuleChildren, 8);
  p->SetDiagCodeToChildren(lDiagCode);
  CL_GlobalDebug::SetComponentLevel(kDebugModuleChildren, 0);
  CL_GlobalDebug::SetGlobalDebug(false);
  return 0;
}

int ShowTolbusPC(void) {
  CL_TolbusPC* p = Master();
  if (p == nullptr) return -1;
  p->Show();
  fflush(stdout);
  return 0;
}

int SetTolbusSCEnc1Test(int lFunctionNumber, int lModuleAddress, int lArg2, int lArg3) {
  CL_TolbusPC* p = Master();
  if (p == nullptr) return -1;
  if (lFunctionNumber == -1) HelpGet();
  RunGet(*p, lFunctionNumber, lModuleAddress, lArg2, lArg3);
  Displays();
  return 0;
}

int SetTolbusSCEnc1TestGetAll(int lModuleAddress) {
  if (Master() == nullptr) return -1;
  const int m = lModuleAddress == 0 ? 2 : lModuleAddress;
  const struct {
    int lFn, lArg2;
  } aCalls[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {3, 3}, {10, 1}, {10, 2},
                {11, 1}, {11, 2}, {12, 1}, {12, 2}, {13, 0}, {14, 0}};
  for (const auto& c : aCalls) {
    SetTolbusSCEnc1Test(c.lFn, m, c.lArg2, 0);
    printf("\n");
  }
  fflush(stdout);
  return 0;
}

int SetTolbusSetSCEnc1Test(int lFunctionNumber, int lModuleAddress, int lArg2, int lArg3) {
  CL_TolbusPC* p = Master();
  if (p == nullptr) return -1;
  if (lFunctionNumber == -1) HelpSet();
  RunSet(*p, lFunctionNumber, lModuleAddress, lArg2, lArg3);
  p->Show();
  fflush(stdout);
  return 0;
}

}  // extern "C"
