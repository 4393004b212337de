// The controller parameters whose classes belong to the controller-level
// parameter module (timers, free memory and disk, IP settings, versions,
// system ticks, load measurement). Until those classes are linked in,
// plain typed parameters with the same numbers, sizes and access codes
// stand in for them: reads give 0 or the stored text.
#include <cstdio>
#include <cstring>
#include <new>

#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringIPPar.h"
#include "Kel7StringPar.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"

namespace {

// Read method of the stand-ins for computed values.
class CL_QuorvaneParStandIn : public CL_Kel7AnyObjekt {
 public:
  int32_t LeseNull(void* pBuffer) {
    memset(pBuffer, 0, sizeof(uint32_t));
    return 0;
  }
};

CL_QuorvaneParStandIn s_StandIn;

const Kel7ParMethode kLeseNull = Kel7Methode(&CL_QuorvaneParStandIn::LeseNull);
const Kel7ParMethode kLeseText = Kel7Methode(&CL_Kel7StringPar::LesePar);

}  // namespace

// The kernel version text; the parameter classes' module defines it once
// it is linked in.
const char g_szKernalVersion[] = "V01.00.00 Mx00 KEl7";

void CL_Quorvane::NewParEnableLoadEff(int lLogAdr) {
  m_pKel7ParEnableLoadEff = Own(new (std::nothrow) CL_Kel7BoolPar(false, lLogAdr | kParEnableLoadEff, "EF",
                                                                  "EnableLoadEff", this, &m_iecbEnableLoadEff,
                                                                  nullptr, nullptr, nullptr, nullptr));
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, 0, lLogAdr | kParAvailableLoad, "AD", "AvailableLoad", this,
                                          &m_ulAvailableLoad, nullptr, nullptr, nullptr, nullptr));
}

void CL_Quorvane::NewParIP(int lLogAdr) {
  auto ip = [&](int32_t lId, const char* pcName) {
    return static_cast<CL_Kel7StringPar*>(Own(new (std::nothrow) CL_Kel7StringIPPar(
        16, lLogAdr | lId, "AF", pcName, this, kLeseText, nullptr, nullptr, nullptr)));
  };
  m_pQuorvaneParIP_Address = ip(kParIP_Address, "IP_Address");
  m_pQuorvaneParIP_Gateway = ip(kParIP_Gateway, "IP_Gateway");
  m_pQuorvaneParIP_SubNetMask = ip(kParIP_SubNetMask, "IP_SubNetMask");
  Own(new (std::nothrow) CL_Kel7StringPar(20, lLogAdr | kParEthernetAdr, "AK", "EthernetAdr", this, nullptr, nullptr,
                                          nullptr, nullptr));
}

int32_t CL_Quorvane::EthernetParDirekt(int32_t lId, char* pcText) {
  CL_Kel7StringPar* pPar = lId == kParIP_SubNetMask ? m_pQuorvaneParIP_SubNetMask
                           : lId == kParIP_Address  ? m_pQuorvaneParIP_Address
                                                    : m_pQuorvaneParIP_Gateway;
  if (pPar == nullptr) return -105;
  // A mask of all ones is no mask (nor is text that converts to it).
  if (lId == kParIP_SubNetMask && CL_Kel7StringIPPar::IPString2Uint32(pcText) == 0xFFFFFFFF) return -1;
  return static_cast<CL_Kel7StringIPPar*>(pPar)->SchreibIPPar(pcText);
}

void CL_Quorvane::NewParTimers(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParFastTimer, "AF", "FastTimer", this, kLeseNull,
                                          nullptr, &s_StandIn, nullptr));
  Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, lLogAdr | kParTimer1, "AF", "Timer1", this, kLeseNull,
                                         nullptr, &s_StandIn, nullptr));
  Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, lLogAdr | kParTimer10, "AF", "Timer10", this,
                                         kLeseNull, nullptr, &s_StandIn, nullptr));
}

void CL_Quorvane::NewParMemory(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParDiskfree, "AF", "Diskfree", this, kLeseNull,
                                          nullptr, &s_StandIn, nullptr));
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParMemoryfree, "AF", "Memoryfree", this,
                                          kLeseNull, nullptr, &s_StandIn, nullptr));
}

void CL_Quorvane::NewParVersions(int lLogAdr) {
  CL_Kel7StringPar* pFW = static_cast<CL_Kel7StringPar*>(Own(new (std::nothrow) CL_Kel7StringPar(
      29, lLogAdr | kParFW_Version, "AK", "FW_Version", this, nullptr, nullptr, nullptr, nullptr)));
  if (pFW != nullptr) {
    char ac[29];
    snprintf(ac, sizeof ac, "%s %s", kFWVersionText, kFWDate);
    pFW->SchreibPar(ac);
  }
  m_pKel7ParFWVersion = pFW;
  CL_Kel7StringPar* pKernal = static_cast<CL_Kel7StringPar*>(Own(new (std::nothrow) CL_Kel7StringPar(
      22, lLogAdr | kParKernalVersion, "AK", "KernalVersion", this, nullptr, nullptr, nullptr, nullptr)));
  if (pKernal != nullptr) pKernal->SchreibPar(const_cast<char*>(g_szKernalVersion));
}

void CL_Quorvane::NewParRamDiskFree(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParRamDiskFree, "AF", "RamDiskFree", this,
                                          kLeseNull, nullptr, &s_StandIn, nullptr));
}

void CL_Quorvane::NewParDynIECData(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParDynIECDataFree, "AF", "DynIECDataFree", this,
                                          kLeseNull, nullptr, &s_StandIn, nullptr));
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParDynIECDataCounter, "AF", "DynIECDataCounter",
                                          this, kLeseNull, nullptr, &s_StandIn, nullptr));
}

void CL_Quorvane::NewParSystemticks(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Int32Par(10, 20000, 4000, lLogAdr | kParSystemticks, "ER", "Systemticks", this,
                                         nullptr, nullptr, nullptr, nullptr));
}

void CL_Quorvane::NewParIECRetainFree(int lLogAdr) {
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, lLogAdr | kParIECRetainFree, "AF", "IECRetainFree", this,
                                          kLeseNull, nullptr, &s_StandIn, nullptr));
}

// The system time through the controller-level parameter object; 0 while
// that object does not exist.
extern "C" int QuorvaneGetTimer1Iec(void) { return 0; }
extern "C" int QuorvaneGetTimer10Iec(void) { return 0; }
