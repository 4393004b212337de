#include "SumMEnc.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "SumMEncContr.h"
#include "SumMEncIn.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"
#include "taskLib.h"

namespace {

constexpr int32_t kTyp = 0x54000000;
constexpr unsigned kNameSize = 41;
constexpr uint32_t kTraceBit = 0x80;
constexpr uint32_t kTypMask = 0xFF000000u;
constexpr int64_t kOutputMax = 2000000000;
constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

bool Tracing() { return (g_ulKel7TestSwitch & kTraceBit) != 0; }

bool SlotOk(int32_t lSlot) { return lSlot >= 0 && lSlot < SMENCIN_SLOT_ANZ; }

}  // namespace

GLOBAL_SEAM_DEFINE(CL_SumMEnc, m_pfnFindPhyGeb, "physical encoders", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SumMEnc, m_pfnPhyGebToUnits, "physical encoders", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SumMEnc, m_pfnFindIncIn, "incremental inputs", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SumMEnc, m_pfnIncInToUnits, "incremental inputs", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SumMEnc, m_pfnFindAxis, "multi-input sum encoders' axis sources", 14, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SumMEnc, m_pfnAxisToUnits, "multi-input sum encoders' axis sources", 14,
                   E_SeamNeed::AtBootEnd);

CL_SumMEnc::CL_SumMEnc(int32_t lLogAdr, CL_ObjVerwIdContr* pContr) : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  for (int32_t i = 0; i < SMENCIN_SLOT_ANZ; i++) {
    m_AbEnable[i] = 0;
    m_AplMEncVelocitySource[i] = &m_lDummyMaster;
    m_AlMEncVelocitySource[i] = 0;
    m_AlGearIn[i] = 1;
    m_AlGearOut[i] = 1;
    m_AlRemainder[i] = 0;
    m_pCLSumMEncInInstance[i] = nullptr;
    m_ulSumMEncInMasterType[i] = 0;
    m_pvSumMEncInMaster[i] = nullptr;
  }
  const Kel7ParMethode kNone = nullptr;
  // Read-only: the limits are only what a programming system shows.
  Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e+308, 0.0, par(1), "AD", "Velocity", this,
                                          &m_dVelocityUnitsSec, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(2), "ED", "Name", this, const_cast<char*>(GibName()), kNone,
                                          kNone, nullptr, nullptr));
}

CL_SumMEnc::~CL_SumMEnc() = default;

int32_t CL_SumMEnc::InitAfterNewObject() { return 0; }

void CL_SumMEnc::Cycle() {
  const int32_t lAct = m_lActInputs <= SMENCIN_SLOT_ANZ ? m_lActInputs : SMENCIN_SLOT_ANZ;
  if (lAct <= 0) {
    m_lVelocityOutput = 0;
    m_dVelocityUnitsSec = 0.0;
    return;
  }
  // Each term is an exact 64-bit quotient; 31 of them can pass 64 bits
  // before opposite ones cancel, so the sum is kept in 128.
  __int128 llSum = 0;
  double dSum = 0.0;
  for (int32_t i = 0; i < lAct; i++) {
    CL_SumMEncIn* pIn = m_pCLSumMEncInInstance[i];
    if (m_AbEnable[i] != 1) {
      if (pIn != nullptr) pIn->Set_InVelocity(0.0);
      continue;
    }
    const int32_t lWord = *m_AplMEncVelocitySource[i];
    m_AlMEncVelocitySource[i] = lWord;
    const int64_t llIn = m_AlGearIn[i];
    const int64_t llOut = m_AlGearOut[i] >= 1 ? m_AlGearOut[i] : 1;
    const int64_t llProduct = llIn * lWord;
    const int64_t llQuotient = llProduct / llOut;
    llSum += llQuotient;
    int64_t llRest = static_cast<int64_t>(m_AlRemainder[i]) + (llProduct - llQuotient * llOut);
    if (llRest >= llOut) {
      llRest -= llOut;
      llSum += 1;
    } else if (llRest <= -llOut) {
      llRest += llOut;
      llSum -= 1;
    }
    m_AlRemainder[i] = static_cast<int32_t>(llRest);
    const double dUnits = ConvertVelocity_24p8_to_UnitsSec(lWord, i);
    dSum += dUnits * static_cast<double>(llIn) / static_cast<double>(llOut);
    if (pIn != nullptr) pIn->Set_InVelocity(dUnits);
  }
  if (llSum > kOutputMax) llSum = kOutputMax;
  if (llSum < -kOutputMax) llSum = -kOutputMax;
  m_lVelocityOutput = static_cast<int32_t>(llSum);
  m_dVelocityUnitsSec = dSum;
}

void CL_SumMEnc::Set_Enable(uint8_t ucValue, int32_t lSlot) {
  if (!SlotOk(lSlot)) return;
  m_AbEnable[lSlot] = ucValue;
  if (Tracing()) Show();
}

void CL_SumMEnc::Set_GearIn(int32_t lValue, int32_t lSlot) {
  if (!SlotOk(lSlot)) return;
  m_AlGearIn[lSlot] = lValue;
  if (Tracing()) Show();
}

void CL_SumMEnc::Set_GearOut(int32_t lValue, int32_t lSlot) {
  if (!SlotOk(lSlot) || lValue < 1) return;
  m_AlGearOut[lSlot] = lValue;
  m_AlRemainder[lSlot] = 0;
  if (Tracing()) Show();
}

int32_t CL_SumMEnc::GetNextFreeIndex() {
  if (m_lActInputs >= SMENCIN_SLOT_MAX) {
    if (Tracing())
      printf("CL_SumMEnc::GetNextFreeIndex   all %d slots taken\n", static_cast<int>(SMENCIN_SLOT_MAX));
    return -1;
  }
  return m_lActInputs++;
}

int32_t CL_SumMEnc::SetMasterRef(int32_t lMasterId, CL_SumMEncIn* pIn, int32_t lSlot) {
  if (Tracing())
    printf("CL_SumMEnc::SetMasterRef(lMasterId = 0x%x, pIn = %p, lSlot = %d)\n", static_cast<unsigned>(lMasterId),
           static_cast<void*>(pIn), static_cast<int>(lSlot));
  if (lSlot < 0 || lSlot >= SMENCIN_SLOT_MAX) return -1;
  const uint32_t ulAdr = static_cast<uint32_t>(lMasterId);
  if (ulAdr == 0) {
    if (Tracing()) printf("   Dummy als Quelle\n");
    PutMasterVelocityAdr(&m_lDummyMaster, pIn, m_pvDummyMaster, 0, lSlot);
    return 0;
  }
  const uint32_t ulTyp = ulAdr & kTypMask;
  S_SumMEncSource st = {nullptr, nullptr};
  switch (ulTyp) {
    case kTypVirtGeb: {
      if (g_pVirtGebContr == nullptr) return -2;
      auto* p = static_cast<CL_VirtGeb*>(g_pVirtGebContr->ErmittleInstanzVonLogAdr(lMasterId));
      if (p == nullptr) return -2;
      st = {&p->m_lVelocity24p8, p};
      break;
    }
    case kTypPhyGeb:
      if (m_pfnFindPhyGeb == nullptr || !m_pfnFindPhyGeb(lMasterId, &st) || st.plWord == nullptr) return -2;
      break;
    case kTypIncIn:
      if (m_pfnFindIncIn == nullptr || !m_pfnFindIncIn(lMasterId, &st) || st.plWord == nullptr) return -2;
      break;
    case kTypAxis84:
    case kTypAxis97:
    case kTypAxis66:
      if (m_pfnFindAxis == nullptr || !m_pfnFindAxis(lMasterId, &st) || st.pvObject == nullptr) return -2;
      // An axis without drive has no word: the slot reads 0.
      if (st.plWord == nullptr) st.plWord = &m_lDummyMaster;
      break;
    case kTypSumMEnc: {
      if (g_pSumMEncContr == nullptr) return -2;
      auto* p = static_cast<CL_SumMEnc*>(g_pSumMEncContr->ErmittleInstanzVonLogAdr(lMasterId));
      if (p == nullptr) return -2;
      st = {&p->m_lVelocityOutput, p};
      break;
    }
    default:
      return -2;
  }
  PutMasterVelocityAdr(st.plWord, pIn, st.pvObject, ulTyp, lSlot);
  return 0;
}

void CL_SumMEnc::PutMasterVelocityAdr(int32_t* plWord, CL_SumMEncIn* pIn, void* pvMaster, uint32_t ulType,
                                      int32_t lSlot) {
  if (!SlotOk(lSlot)) return;
  taskCpuLock();
  m_AplMEncVelocitySource[lSlot] = plWord != nullptr ? plWord : &m_lDummyMaster;
  m_pCLSumMEncInInstance[lSlot] = pIn;
  m_pvSumMEncInMaster[lSlot] = pvMaster;
  m_ulSumMEncInMasterType[lSlot] = ulType;
  taskCpuUnlock();
}

double CL_SumMEnc::ConvertVelocity_24p8_to_UnitsSec(int32_t lWord, int32_t lSlot) const {
  if (!SlotOk(lSlot)) return 0.0;
  void* pv = m_pvSumMEncInMaster[lSlot];
  if (pv == nullptr) return 0.0;
  switch (m_ulSumMEncInMasterType[lSlot]) {
    case kTypVirtGeb: {
      const auto* p = static_cast<const CL_VirtGeb*>(pv);
      // Before its factors are set the encoder's word has no unit.
      if (p->m_fVelocityFactor == 0.0f) return 0.0;
      return p->TransformVelocityToUnits(lWord) * static_cast<double>(p->m_fFeedConstant);
    }
    case kTypPhyGeb:
      return m_pfnPhyGebToUnits != nullptr ? m_pfnPhyGebToUnits(pv, lWord) : 0.0;
    case kTypIncIn:
      return m_pfnIncInToUnits != nullptr ? m_pfnIncInToUnits(pv, lWord) : 0.0;
    case kTypAxis84:
    case kTypAxis97:
    case kTypAxis66:
      return m_pfnAxisToUnits != nullptr ? m_pfnAxisToUnits(pv, lWord) : 0.0;
    case kTypSumMEnc:
      return static_cast<const CL_SumMEnc*>(pv)->m_dVelocityUnitsSec;
    default:
      return 0.0;
  }
}

void CL_SumMEnc::Show() {
  printf("CL_SumMEnc::Show\n");
  printf("--------------------------------------------------\n");
  printf("Log Addr = 0x%x\n", static_cast<unsigned>(GibLogAdr()));
  printf("Name = %s\n", GibName());
  printf("m_lVelocityOutput = %d\n", static_cast<int>(m_lVelocityOutput));
  printf("m_dVelocityUnitsSec = %f\n", m_dVelocityUnitsSec);
  printf("m_lActInputs = %d\n", static_cast<int>(m_lActInputs));
  printf("m_lDummyMaster = %d\n", static_cast<int>(m_lDummyMaster));
  for (int32_t i = 0; i < m_lActInputs && i < SMENCIN_SLOT_ANZ; i++) {
    printf("m_AbEnable[%d] = %u\n", static_cast<int>(i), m_AbEnable[i]);
    printf("m_AplMEncVelocitySource[%d] = %p\n", static_cast<int>(i), static_cast<void*>(m_AplMEncVelocitySource[i]));
    printf("m_AlMEncVelocitySource[%d] = %d\n", static_cast<int>(i), static_cast<int>(m_AlMEncVelocitySource[i]));
    printf("m_AlGearIn[%d] = %d\n", static_cast<int>(i), static_cast<int>(m_AlGearIn[i]));
    printf("m_AlGearOut[%d] = %d\n", static_cast<int>(i), static_cast<int>(m_AlGearOut[i]));
    printf("m_AlRemainder[%d] = %d\n", static_cast<int>(i), static_cast<int>(m_AlRemainder[i]));
    printf("m_pCLSumMEncInInstance[%d] = %p\n", static_cast<int>(i), static_cast<void*>(m_pCLSumMEncInInstance[i]));
    printf("m_ulSumMEncInMasterType[%d] = 0x%x\n", static_cast<int>(i),
           static_cast<unsigned>(m_ulSumMEncInMasterType[i]));
    printf("m_pvSumMEncInMaster[%d] = %p\n", static_cast<int>(i), m_pvSumMEncInMaster[i]);
  }
}
