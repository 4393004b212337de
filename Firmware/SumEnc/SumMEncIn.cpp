#include "SumMEncIn.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7Identifizierbar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "SumMEnc.h"

namespace {

constexpr int32_t kTyp = 0x55000000;
constexpr unsigned kNameSize = 41;
constexpr uint32_t kTraceBit = 0x80;
constexpr int32_t kGearMax = 999999999;
constexpr int32_t kErrRange = -103;
constexpr int kDebugModule = 38;
constexpr int kDebugSubmodule = 5;
constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

bool Tracing() { return (g_ulKel7TestSwitch & kTraceBit) != 0; }

}  // namespace

CL_SumMEncIn::CL_SumMEncIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  const Kel7ParMethode kNone = nullptr;
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(1), "EF", "Enable", this, &m_bEnable, kNone,
                                        Kel7Methode(&CL_SumMEncIn::SchreibeParSMEncIn_Enable), nullptr, this));
  m_pInObject = new (std::nothrow) CL_Kel7StringPar(kNameSize, par(2), "AD", "InObject", this, kNone, kNone, nullptr,
                                                    nullptr);
  Neu(m_pInObject);
  // No range check on the numerator: the cycle's 64-bit product of two
  // 32-bit values cannot overflow.
  Neu(new (std::nothrow) CL_Kel7Int32Par(-kGearMax, kGearMax, 1, par(3), "EF", "GearIn", this, &m_lGearIn, kNone,
                                         Kel7Methode(&CL_SumMEncIn::SchreibeParSMEncIn_GearIn), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Int32Par(1, kGearMax, 1, par(4), "EF", "GearOut", this, &m_lGearOut, kNone,
                                         Kel7Methode(&CL_SumMEncIn::SchreibeParSMEncIn_GearOut), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e+308, 0.0, par(5), "AD", "InVelocity", this,
                                          &m_dInVelocityUnitsSec, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(6), "ED", "Name", this, const_cast<char*>(GibName()), kNone,
                                          kNone, nullptr, nullptr));
}

CL_SumMEncIn::~CL_SumMEncIn() = default;

CL_SumMEnc* CL_SumMEncIn::GetSumMEnc() const {
  // Any other father set from the configuration is not one.
  return dynamic_cast<CL_SumMEnc*>(GetObjParent());
}

int32_t CL_SumMEncIn::InitAfterSetFatherObject() {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 5, 0x80000000, __LINE__, "ENTRY %s\n",
                            __PRETTY_FUNCTION__);
  // Once only: a second call must not take a second slot.
  if (m_lIndex >= 0) return 0;
  CL_SumMEnc* pSumMEnc = GetSumMEnc();
  if (pSumMEnc == nullptr) {
    if (Tracing()) printf("CL_SumMEncIn:: GetSumMEnc() = 0\n");
    return 0;
  }
  const int32_t lIndex = pSumMEnc->GetNextFreeIndex();
  if (lIndex < 0) {
    printf("CL_SumMEncIn: %s (0x%x): its multi-input sum encoder has no free slot: left out\n", GibName(),
           static_cast<unsigned>(GibLogAdr()));
    return 0;
  }
  m_lIndex = lIndex;
  // What was written before (the defaults 1, 1/1 on a normal start-up)
  // is in force from the start.
  pSumMEnc->Set_Enable(m_bEnable, m_lIndex);
  pSumMEnc->Set_GearIn(m_lGearIn, m_lIndex);
  pSumMEnc->Set_GearOut(m_lGearOut, m_lIndex);
  return 0;
}

int32_t CL_SumMEncIn::SetMasterRef(int32_t lMasterId) {
  if (Tracing())
    printf("CL_SumMEncIn::SetMasterRef(lMasterId = 0x%x) m_lIndex = %d\n", static_cast<unsigned>(lMasterId),
           static_cast<int>(m_lIndex));
  CL_SumMEnc* pSumMEnc = GetSumMEnc();
  // Without a slot there is nothing to bind: no sum encoder changes.
  if (pSumMEnc == nullptr || m_lIndex < 0) return -1;
  const int32_t lResult = pSumMEnc->SetMasterRef(lMasterId, this, m_lIndex);
  // The name only of a source the slot now follows.
  if (lResult != 0 || m_pInObject == nullptr) return lResult;
  const char* pcName = nullptr;
  if (lMasterId != 0 && g_pObjVerwObjektContr != nullptr)
    pcName = g_pObjVerwObjektContr->LeseObjIdName(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lMasterId));
  char acName[kNameSize] = {};
  if (pcName != nullptr) snprintf(acName, sizeof acName, "%s", pcName);
  m_pInObject->SchreibPar(acName);
  return lResult;
}

int32_t CL_SumMEncIn::SchreibeParSMEncIn_Enable(void* pBuffer) {
  const uint8_t ucValue = *static_cast<const uint8_t*>(pBuffer);
  if (Tracing()) printf("CL_SumMEncIn::SchreibeParSMEncIn_Enable   %u\n", ucValue);
  m_bEnable = ucValue;
  CL_SumMEnc* pSumMEnc = GetSumMEnc();
  if (pSumMEnc != nullptr && m_lIndex >= 0) pSumMEnc->Set_Enable(ucValue, m_lIndex);
  return 0;
}

int32_t CL_SumMEncIn::SchreibeParSMEncIn_GearIn(void* pBuffer) {
  const int32_t lValue = *static_cast<const int32_t*>(pBuffer);
  if (Tracing()) printf("CL_SumMEncIn::SchreibeParSMEncIn_GearIn   %d\n", static_cast<int>(lValue));
  m_lGearIn = lValue;
  CL_SumMEnc* pSumMEnc = GetSumMEnc();
  if (pSumMEnc != nullptr && m_lIndex >= 0) pSumMEnc->Set_GearIn(lValue, m_lIndex);
  return 0;
}

int32_t CL_SumMEncIn::SchreibeParSMEncIn_GearOut(void* pBuffer) {
  const int32_t lValue = *static_cast<const int32_t*>(pBuffer);
  if (Tracing()) printf("CL_SumMEncIn::SchreibeParSMEncIn_GearOut   %d\n", static_cast<int>(lValue));
  if (lValue < 1 || lValue > kGearMax) return kErrRange;
  m_lGearOut = lValue;
  CL_SumMEnc* pSumMEnc = GetSumMEnc();
  if (pSumMEnc != nullptr && m_lIndex >= 0) pSumMEnc->Set_GearOut(lValue, m_lIndex);
  return 0;
}

void CL_SumMEncIn::Show() {
  printf("CL_SumMEncIn::Show\n");
  printf("--------------------------------------------------\n");
  printf("Log Addr = 0x%x\n", static_cast<unsigned>(GibLogAdr()));
  printf("Name = %s\n", GibName());
  printf("Index = %d\n", static_cast<int>(m_lIndex));
  CL_SumMEnc* pSumMEnc = GetSumMEnc();
  printf("GetSumMEnc() = %p\n", static_cast<void*>(pSumMEnc));
  if (pSumMEnc != nullptr) {
    printf("Parent Log Addr = 0x%x\n", static_cast<unsigned>(pSumMEnc->GibLogAdr()));
    printf("Parent Name = %s\n", pSumMEnc->GibName());
  }
  char acName[kNameSize] = {};
  if (m_pInObject != nullptr) m_pInObject->LesePar(acName);
  printf("m_lIndex = %d\n", static_cast<int>(m_lIndex));
  printf("m_bEnable = %u\n", m_bEnable);
  printf("m_pInObject = %s\n", acName);
  printf("m_lGearIn = %d\n", static_cast<int>(m_lGearIn));
  printf("m_lGearOut = %d\n", static_cast<int>(m_lGearOut));
  printf("m_dInVelocityUnitsSec = %f\n", m_dInVelocityUnitsSec);
}
