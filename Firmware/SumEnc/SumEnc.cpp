#include "SumEnc.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "LogGeb.h"

namespace {

constexpr int32_t kTyp = 0x21000000;
constexpr unsigned kNameSize = 41;
constexpr uint32_t kTraceBit = 0x80;
constexpr double kDMin = 2.2e-308;
constexpr double kDMax = 1.7e+308;
constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

bool Tracing() { return (g_ulKel7TestSwitch & kTraceBit) != 0; }

bool SlotOk(int32_t lSlot) { return lSlot >= 0 && lSlot < SENCIN_OBJ_ANZMAX; }

}  // namespace

CL_SumEnc::CL_SumEnc(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr), m_pPosDelaySource(&m_EncSource) {
  for (double*& pd : m_apdInPosition) pd = &m_dDummyPosition;
  const Kel7ParMethode kNone = nullptr;
  // Read-only: the limits are only what a programming system shows.
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(1), "AD", "Position", this, &m_dPosition, kNone,
                                          kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(2), "AD", "Velocity", this, &m_dVelocity, kNone,
                                          kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(3), "ED", "Name", this, const_cast<char*>(GibName()), kNone,
                                          kNone, nullptr, nullptr));
}

CL_SumEnc::~CL_SumEnc() = default;

void CL_SumEnc::Cycle() {
  if (m_AbInEnable[0] == 0) return;
  double dSum = 0.0;
  for (int32_t i = 0; i < m_lActInputs; i++) {
    if (m_AbInEnable[i] == 0) continue;
    m_adInPosition[i] = *m_apdInPosition[i];
    dSum += m_adInPosition[i];
  }
  m_dPosition = dSum;
  m_dVelocity = (m_dPosition - m_dPositionOld) * 1000.0 / EncCycleTimeMs();
  m_dPositionOld = m_dPosition;
}

void CL_SumEnc::Cycle2() {
  double dSum = 0.0;
  for (int32_t i = 0; i < m_lActInputs; i++)
    if (m_AbInEnable[i] != 0) dSum += *m_apdInPosition[i];
  m_dPosition = dSum;
  m_dPositionOld = dSum;
}

double* CL_SumEnc::GetPositionRef() { return &m_dPosition; }

double CL_SumEnc::GetPosDelayMS() { return m_pPosDelaySource->GetPosDelayMS(); }

void CL_SumEnc::Forward(void (CL_SetposBasis::*pfn)(double), double dValue, bool bZeroToOthers) {
  if (m_apLogGeb[0] != nullptr) (static_cast<CL_SetposBasis*>(m_apLogGeb[0])->*pfn)(dValue);
  if (!bZeroToOthers) return;
  for (int32_t i = 1; i < m_lActInputs; i++)
    if (m_apLogGeb[i] != nullptr) (static_cast<CL_SetposBasis*>(m_apLogGeb[i])->*pfn)(0.0);
}

void CL_SumEnc::SetPosAbs(double dPos) {
  if (Tracing()) printf("CL_SumEnc::SetPosAbs   dPos = %f\n", dPos);
  Forward(&CL_SetposBasis::SetPosAbs, dPos, true);
  Cycle2();
}

void CL_SumEnc::SetPosRel(double dDelta) {
  if (Tracing()) printf("CL_SumEnc::SetPosRel   dDelta = %f\n", dDelta);
  Forward(&CL_SetposBasis::SetPosRel, dDelta, false);
  Cycle2();
}

void CL_SumEnc::SetPosAbsVirtuell(double dPos) {
  if (Tracing()) printf("CL_SumEnc::SetPosAbsVirtuell   dPos = %f\n", dPos);
  Forward(&CL_SetposBasis::SetPosAbsVirtuell, dPos, true);
  Cycle2();
}

void CL_SumEnc::SetPosAbsPhase(double dPos) {
  if (Tracing()) printf("CL_SumEnc::SetPosAbsPhase   dPos = %f\n", dPos);
  Forward(&CL_SetposBasis::SetPosAbsPhase, dPos, true);
}

void CL_SumEnc::SetPosRelPhase(double dDelta) {
  if (Tracing()) printf("CL_SumEnc::SetPosRelPhase   dDelta = %f\n", dDelta);
  Forward(&CL_SetposBasis::SetPosRelPhase, dDelta, false);
}

void CL_SumEnc::SetPosAbsCoupling(double dPos) {
  if (Tracing()) printf("CL_SumEnc::SetPosAbsCoupling   dPos = %f\n", dPos);
  Forward(&CL_SetposBasis::SetPosAbsCoupling, dPos, true);
}

void CL_SumEnc::SetPosRelCoupling(double dDelta) {
  if (Tracing()) printf("CL_SumEnc::SetPosRelCoupling   dDelta = %f\n", dDelta);
  Forward(&CL_SetposBasis::SetPosRelCoupling, dDelta, false);
}

void CL_SumEnc::SetLEncInstanz(CL_LogGeb* pLogGeb, int32_t lSlot) {
  if (Tracing())
    printf("CL_SumEnc::SetLEncInstanz   pLogGeb = %p lSlot = %d\n", static_cast<void*>(pLogGeb),
           static_cast<int>(lSlot));
  if (!SlotOk(lSlot)) return;
  if (pLogGeb == nullptr) {
    // The slot reads 0.0 before it forgets the encoder: the cycle never
    // follows a pointer into an encoder it no longer has.
    m_apdInPosition[lSlot] = &m_dDummyPosition;
    m_apLogGeb[lSlot] = nullptr;
    if (lSlot == 0) m_pPosDelaySource = &m_EncSource;
    return;
  }
  if (lSlot == 0) m_pPosDelaySource = static_cast<CL_EncSource*>(pLogGeb);
  m_apLogGeb[lSlot] = pLogGeb;
  double* pd = pLogGeb->GetPositionRef();
  m_apdInPosition[lSlot] = pd != nullptr ? pd : &m_dDummyPosition;
}

void CL_SumEnc::SetEnable(uint8_t ucEnable, int32_t lSlot) {
  if (Tracing()) printf("CL_SumEnc::SetEnable   ucEnable = %u lSlot = %d\n", ucEnable, static_cast<int>(lSlot));
  if (!SlotOk(lSlot)) return;
  m_AbInEnable[lSlot] = ucEnable;
}

int32_t CL_SumEnc::GetIndex() {
  // Eight slots: a ninth input gets none, and the cycle never reads past
  // the slot tables.
  if (m_lActInputs >= SENCIN_OBJ_ANZMAX) {
    if (Tracing()) printf("CL_SumEnc::GetIndex   all %d slots taken\n", static_cast<int>(SENCIN_OBJ_ANZMAX));
    return -1;
  }
  const int32_t lIndex = m_lActInputs++;
  if (Tracing()) printf("CL_SumEnc::GetIndex   m_lActInputs = %d\n", static_cast<int>(m_lActInputs));
  return lIndex;
}

void CL_SumEnc::Init() {
  if (Tracing()) printf("CL_SumEnc::Init   0x%x\n", static_cast<unsigned>(GibLogAdr()));
}
