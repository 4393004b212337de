// The I/O stations' shell words: the listing of a station's modules and
// sizes, every station on the bus, and the stations' debug log.
#include <cstdio>

#include "GlobalDebug.h"
#include "Sercos3.h"
#include "Sercos3IODevice.h"
#include "Sercos3SafePLC.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"

void CL_Sercos3IODevice::Show() {
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++) {
    CL_Sercos3IOModule* pModule = m_ModuleList[i];
    std::printf("-Modul %d\n", static_cast<int>(i));
    const uint16_t uwInputs = pModule->GetNumberOfInputs();
    std::printf("--Inputs %d\n", static_cast<int>(uwInputs));
    for (uint32_t n = 1; n <= uwInputs; n++)
      std::printf("  Input[%d] %d Bit\n", static_cast<int>(n - 1),
                  static_cast<int>(pModule->GetInputChannelLen(static_cast<uint16_t>(n))));
    const uint16_t uwOutputs = pModule->GetNumberOfOutputs();
    std::printf("--Outputs %d\n", static_cast<int>(uwOutputs));
    for (uint32_t n = 1; n <= uwOutputs; n++)
      std::printf("  Output[%d] %d Bit\n", static_cast<int>(n - 1),
                  static_cast<int>(pModule->GetOutputChannelLen(static_cast<uint16_t>(n))));
    if (pModule->SafeNode().GetSafeLogicID() != 0)
      std::printf("--SAFE-MODULE with SafeLogicId %d\n", static_cast<int>(pModule->SafeNode().GetSafeLogicID()));
  }
  std::printf("===>GetRealTimeDataSize    = %d Byte\n", static_cast<int>(GetRealTimeDataSize()));
  std::printf("===>GetMDTRealTimeDataSize = %d Byte\n", static_cast<int>(GetMDTRealTimeDataSize()));
}

namespace {

const char kRule[] = "################################################\n";

void SetStationDebug(bool bOn, unsigned char ucLevel) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  CL_GlobalDebug::SetModuleLevel(CL_Sercos3IODevice::kDebugModule, CL_Sercos3IODevice::kDebugSubmodule, ucLevel);
}

// Every slave whose device is a station (or a safety controller) with its
// listing; the counts of slaves and of such devices.
int ShowDevices(bool bSafety) {
  if (g_pSercos3 == nullptr || g_pSercos3->m_pSlaveList == nullptr) return 0;
  const CL_Sercos3SlaveList* pList = g_pSercos3->m_pSlaveList;
  int iSlaves = 0;
  int iDevices = 0;
  for (CL_Sercos3Slave* p = pList->Examine(); p != nullptr; p = pList->ExNext(0, p)) {
    iSlaves++;
    auto* pDevice = dynamic_cast<CL_Sercos3IODevice*>(p->m_pDevice);
    if (pDevice == nullptr || pDevice->IsSafetyController() != bSafety) continue;
    iDevices++;
    std::printf("%s", kRule);
    std::printf("Device %d / %s\n", iSlaves, pDevice->m_szExpectedVendorDeviceId);
    std::printf("%s", kRule);
    pDevice->Show();
  }
  std::printf("%s", kRule);
  std::printf("uiNumberOfSlaves = %d\n", iSlaves);
  std::printf("uiNumberOfIODevs = %d\n", iDevices);
  std::printf("%s", kRule);
  return 0;
}

}  // namespace

extern "C" {

int s3ShowIODev() { return ShowDevices(false); }

int s3ShowSafeDev() { return ShowDevices(true); }

int Sercos3IODeviceDebugOff() {
  SetStationDebug(false, 0);
  return 0;
}

int Sercos3IODeviceDebugLowOn() {
  SetStationDebug(true, 8);
  return 0;
}

}  // extern "C"
