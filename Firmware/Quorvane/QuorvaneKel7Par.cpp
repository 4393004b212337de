// The controller parameters whose classes belong to the controller-level
// parameter module: timers, free memory and disk, IP settings, versions,
// system ticks and the load measurement. The module reaches the controller
// and the runtime adapter through its neighbour pointers, set here.
#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "Kel7ParCom1User.h"
#include "Kel7ParEnableLoadEff.h"
#include "Kel7ParEthernetAdr.h"
#include "Kel7ParFWVersion.h"
#include "Kel7ParIPAddress.h"
#include "Kel7ParIPGateway.h"
#include "Kel7ParIPSubNetMask.h"
#include "Kel7ParKernalVersion.h"
#include "Kel7ParSystemticks.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "Kel7TcpClient.h"
#include "Logger.h"
#include "NvramController.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "Vez2.h"
#include "sysLib.h"

namespace {


// The read methods keep no state: one holder serves every controller.
CL_Kel7Parameter s_Kel7Parameter;

Kel7ParMethode Lese(int32_t (CL_Kel7Parameter::*pfn)(void*)) { return Kel7Methode(pfn); }

// Each asks the controller object of the moment, so a pointer left behind
// by a deleted controller answers as none would.
void SetNeighbours() {
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnGetStringFWVersion, [](char* pc, int lSize) {
    if (g_pQuorvane != nullptr) g_pQuorvane->GetStringFWVersion(pc, static_cast<size_t>(lSize));
  });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnGetSysClkRate,
                   [] { return QuorvaneSysClkRate(sysClkRateGet()); });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnSetSysClockRate,
                   [](int lRate) { return g_pQuorvane != nullptr ? g_pQuorvane->SetSysClockRate(lRate) : -1; });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnGetAvailableLoadPeriod,
                   [] { return g_pQuorvane != nullptr ? static_cast<int>(g_pQuorvane->m_lAvailableLoadPeriod) : 100; });
  GLOBAL_SEAM_LINK(CL_Kel7Com1Neighbours, m_pfnTicksPerSecond,
                   [] { return QuorvaneSysClkRate(sysClkRateGet()); });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnVezIsStarted, [] { return CL_Vez2::m_bIsStarted; });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnVezIPAddrConf,
                   [] { return static_cast<const char*>(CL_Vez2::m_pcIPAddrConf); });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnVezIPAddrMaskConf,
                   [] { return static_cast<const char*>(CL_Vez2::m_pcIPAddrMaskConf); });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnVezGatwayIPAddrConf,
                   [] { return static_cast<const char*>(CL_Vez2::m_pcGatwayIPAddrConf); });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnVezGetIECRetainSizeFree,
                   [] { return static_cast<uint32_t>(CL_Vez2::GetIECRetainSizeFree()); });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnVezUserGetIECRetainSizeFree,
                   [] { return static_cast<uint32_t>(CL_Vez2::GetIECRetainSizeFree()); });
  // The message logger registers its parameters with the controller and
  // names the IEC task as the source of its entries; a double a test set
  // stays.
  using Q = CL_QuorvaneNeighbours;
  if (Q::m_pfnRegisterMsgFilter == nullptr)
    GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRegisterMsgFilter, CL_Logger::RegisterMsgFilter);
  if (Q::m_pfnRegisterMsgEntries == nullptr)
    GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRegisterMsgEntries, CL_Logger::RegisterMsgEntries);
  // The name of the active NVRAM segment, while there is a controller.
  if (Q::m_pfnIECRetainSourceRef == nullptr)
    GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnIECRetainSourceRef, [] {
      return g_pNvramController != nullptr ? g_pNvramController->GetActualSegmentName() : nullptr;
    });
  GLOBAL_SEAM_LINK(CL_Logger, m_spfnGetLogAddrOfIecTask,
                   [] { return g_pQuorvane != nullptr ? g_pQuorvane->GetLogAddrOfIecTask() : S_LogicalAddress{}; });
  GLOBAL_SEAM_LINK(CL_Kel7TcpClient, m_spfnGetUINT32FWVersion,
                   [] { return g_pQuorvane != nullptr ? g_pQuorvane->GetUINT32FWVersion() : CL_Quorvane::kFWVersion; });
  GLOBAL_SEAM_LINK(CL_Kel7TcpClient, m_spfnGetSysClkRate,
                   [] { return QuorvaneSysClkRate(0); });
}

}  // namespace

void CL_Quorvane::NewParEnableLoadEff(int lLogAdr) {
  SetNeighbours();
  m_pKel7Parameter = &s_Kel7Parameter;
  auto* pLoad = new (std::nothrow) CL_Kel7ParEnableLoadEff(false, lLogAdr | kParEnableLoadEff, "EF", "EnableLoadEff",
                                                            this);
  m_pKel7ParEnableLoadEff = Own(pLoad);
  if (pLoad == nullptr) return;
  m_iecbEnableLoadEff = 0;
  pLoad->SetParAdr(&m_iecbEnableLoadEff);
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParAvailableLoad, "AD", "AvailableLoad", this,
                                          pLoad->GibAvailableLoadAdr(), nullptr, nullptr, nullptr, nullptr));
}

void CL_Quorvane::NewParIP(int lLogAdr) {
  m_pQuorvaneParIP_Address = static_cast<CL_Kel7StringPar*>(
      Own(new (std::nothrow) CL_Kel7ParIPAddress(16, lLogAdr | kParIP_Address, "AF", "IP_Address", this)));
  m_pQuorvaneParIP_Gateway = static_cast<CL_Kel7StringPar*>(
      Own(new (std::nothrow) CL_Kel7ParIPGateway(16, lLogAdr | kParIP_Gateway, "AF", "IP_Gateway", this)));
  m_pQuorvaneParIP_SubNetMask = static_cast<CL_Kel7StringPar*>(
      Own(new (std::nothrow) CL_Kel7ParIPSubNetMask(16, lLogAdr | kParIP_SubNetMask, "AF", "IP_SubNetMask", this)));
  Own(new (std::nothrow) CL_Kel7ParEthernetAdr(20, lLogAdr | kParEthernetAdr, "AK", "EthernetAdr", this));
}

int32_t CL_Quorvane::EthernetParDirekt(int32_t lId, char* pcText) {
  switch (lId) {
    case kParIP_SubNetMask:
      return m_pQuorvaneParIP_SubNetMask == nullptr
                 ? -105
                 : static_cast<CL_Kel7ParIPSubNetMask*>(m_pQuorvaneParIP_SubNetMask)->SchreibIPSubNetMaskDirekt(pcText);
    case kParIP_Address:
      return m_pQuorvaneParIP_Address == nullptr
                 ? -105
                 : static_cast<CL_Kel7ParIPAddress*>(m_pQuorvaneParIP_Address)->SchreibIPAddressDirekt(pcText);
    default:
      return m_pQuorvaneParIP_Gateway == nullptr
                 ? -105
                 : static_cast<CL_Kel7ParIPGateway*>(m_pQuorvaneParIP_Gateway)->SchreibIPGatewayDirekt(pcText);
  }
}

void CL_Quorvane::NewParTimers(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParFastTimer, "AF", "FastTimer", this,
                                          Lese(&CL_Kel7Parameter::LeseFastTimer), nullptr, &s_Kel7Parameter, nullptr));
  Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, lLogAdr | kParTimer1, "AF", "Timer1", this,
                                         Lese(&CL_Kel7Parameter::LeseTimer1), nullptr, &s_Kel7Parameter, nullptr));
  Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, lLogAdr | kParTimer10, "AF", "Timer10", this,
                                         Lese(&CL_Kel7Parameter::LeseTimer10), nullptr, &s_Kel7Parameter, nullptr));
}

void CL_Quorvane::NewParMemory(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParDiskfree, "AF", "Diskfree", this,
                                          Lese(&CL_Kel7Parameter::LeseDiskFree), nullptr, &s_Kel7Parameter, nullptr));
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParMemoryfree, "AF", "Memoryfree", this,
                                          Lese(&CL_Kel7Parameter::LeseMemoryfree), nullptr, &s_Kel7Parameter,
                                          nullptr));
}

void CL_Quorvane::NewParVersions(int lLogAdr) {
  m_pKel7ParFWVersion =
      Own(new (std::nothrow) CL_Kel7ParFWVersion(29, lLogAdr | kParFW_Version, "AK", "FW_Version", this));
  Own(new (std::nothrow) CL_Kel7ParKernalVersion(22, lLogAdr | kParKernalVersion, "AK", "KernalVersion", this));
}

void CL_Quorvane::NewParRamDiskFree(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParRamDiskFree, "AF", "RamDiskFree", this,
                                          Lese(&CL_Kel7Parameter::LeseRamDiskFree), nullptr, &s_Kel7Parameter,
                                          nullptr));
}

void CL_Quorvane::NewParDynIECData(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParDynIECDataFree, "AF", "DynIECDataFree", this,
                                          Lese(&CL_Kel7Parameter::LeseDynIECDataFree), nullptr, &s_Kel7Parameter,
                                          nullptr));
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParDynIECDataCounter, "AF", "DynIECDataCounter",
                                          this, Lese(&CL_Kel7Parameter::LeseDynIECDataCounter), nullptr,
                                          &s_Kel7Parameter, nullptr));
}

void CL_Quorvane::NewParSystemticks(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7ParSystemticks(10, 20000, 4000, lLogAdr | kParSystemticks, "ER", "Systemticks", this));
}

void CL_Quorvane::NewParIECRetainFree(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParIECRetainFree, "AF", "IECRetainFree", this,
                                          Lese(&CL_Kel7Parameter::LeseIECRetainFree), nullptr, &s_Kel7Parameter,
                                          nullptr));
}

// The system time of the real-time cycle; 0 while there is none.
extern "C" int QuorvaneGetTimer1Iec(void) {
  int32_t l = 0;
  s_Kel7Parameter.LeseTimer1(&l);
  return l;
}

extern "C" int QuorvaneGetTimer10Iec(void) {
  int32_t l = 0;
  s_Kel7Parameter.LeseTimer10(&l);
  return l;
}
