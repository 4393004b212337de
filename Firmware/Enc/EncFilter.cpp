#include "EncFilter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "EncSource.h"
#include "Global.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "UtilityORIM.h"
#include "taskLib.h"

namespace {

bool registered(const S_EncFilterParDef& st) { return (st.lLogAdr & 0xFFFF) != 0; }

}  // namespace

CL_EncFilter::CL_EncFilter(CL_Kel7ObjMitPar* pOwner, const S_EncFilterParDef (&a)[kParCount]) {
  const Kel7ParMethode kNone = nullptr;
  const S_EncFilterParDef& f = a[kFilter];
  m_pFilterPar = new (std::nothrow) CL_Kel7Int32Par(f.lMin, f.lMax, f.lDefault, f.lLogAdr, f.pcAccess, f.pcName,
                                                    pOwner, &m_lFilter, kNone,
                                                    Kel7Methode(&CL_EncFilter::SchreibeFilterPar), nullptr, this);
  const S_EncFilterParDef& e = a[kPosCorrEnable];
  m_pPosCorrEnablePar = new (std::nothrow) CL_Kel7BoolPar(true, e.lLogAdr, e.pcAccess, e.pcName, pOwner,
                                                          &m_iecboolEnableAdjustVelocity, kNone, kNone, nullptr,
                                                          nullptr);
  const S_EncFilterParDef& u = a[kUsedScanCycle];
  m_pUsedScanCyclePar = new (std::nothrow)
      CL_Kel7Int32Par(u.lMin, u.lMax, u.lDefault, u.lLogAdr, u.pcAccess, u.pcName, pOwner, &m_lFilterUsedScanCycle,
                      kNone, Kel7Methode(&CL_EncFilter::SchreibeFilterUsedScanCyclePar), nullptr, this);
  int32_t* const apView[3] = {&m_lAdjustVelocity24p8, &m_lLastVelocity24p8, &m_lUsedScanCycleRest};
  for (int i = 0; i < 3; i++) {
    const S_EncFilterParDef& v = a[kAdjustVelocity + i];
    if (!registered(v)) continue;
    m_apViewPar[i] = new (std::nothrow)
        CL_Kel7Int32Par(v.lMin, v.lMax, v.lLogAdr, v.pcAccess, v.pcName, pOwner, apView[i], kNone, kNone, nullptr,
                        nullptr);
    if (m_apViewPar[i] == nullptr) _assert_suspend("CL_EncFilter: no memory for a parameter\n");
  }
  if (m_pFilterPar == nullptr || m_pPosCorrEnablePar == nullptr || m_pUsedScanCyclePar == nullptr)
    _assert_suspend("CL_EncFilter: no memory for a parameter\n");
  // Never configured: the input passes through (filter time 0, U 1).
  m_sAccelerationKomp.SetElementCount(0);
}

CL_EncFilter::~CL_EncFilter() {
  delete m_pFilterPar;
  delete m_pPosCorrEnablePar;
  delete m_pUsedScanCyclePar;
  for (CL_Kel7Int32Par* p : m_apViewPar) delete p;
}

int32_t CL_EncFilter::Exponent(int32_t lFilterMs) {
  const int32_t q = static_cast<int32_t>(lFilterMs / EncCycleTimeMs());
  int32_t n = 0;
  for (int32_t b = 0; b <= 30; b++)
    if ((q >> b) & 1) n = b;
  return n > CL_PhyGebFilter::mc_lMaxFilter ? CL_PhyGebFilter::mc_lMaxFilter : n;
}

int32_t CL_EncFilter::WindowLength(int32_t lExponent, int32_t lUsedScanCycle) {
  return (1 << lExponent) + 2 * lUsedScanCycle - 3;
}

int32_t CL_EncFilter::SetFilter(int32_t lFilterMs) {
  const int32_t n = Exponent(lFilterMs);
  const int32_t k = WindowLength(n, m_lFilterUsedScanCycle);
  // The ring holds 1024 samples: a longer window would overrun it.
  if (k > CL_EncFilterWindow::mc_lMaxElementCount) return -103;
  taskLock();
  m_lFilter = lFilterMs;
  m_lNumberOfElementsInFilter = 1 << n;
  m_sAccelerationKomp.SetElementCount(k);
  m_sAccelerationKomp.m_lDivisor = 2;
  m_sVelocity.SetFilter(n);
  taskUnlock();
  return 0;
}

int32_t CL_EncFilter::GetVel24p8(int32_t lIncrements, bool bRestart) {
  int32_t d = m_lFilterActivCycle - 1;
  if (d == 0) d = m_lFilterUsedScanCycle;
  int32_t v;
  if (m_lNumberOfElementsInFilter > 1 || m_sAccelerationKomp.m_lTopIndex > 0) {
    m_sVelocity.Append(lIncrements);
    const int32_t lMean = m_sVelocity.CalcMean24p8();
    const int32_t lDiff = static_cast<int32_t>(static_cast<uint32_t>(lMean) - static_cast<uint32_t>(m_lLastVelocity24p8));
    m_lLastVelocity24p8 = lMean;
    m_sAccelerationKomp.Append(lDiff);
    const int32_t lWindowMean = m_sAccelerationKomp.CalcMean();
    const int32_t lAdjust =
        m_iecboolEnableAdjustVelocity != 0
            ? static_cast<int32_t>(static_cast<uint32_t>(lWindowMean) + static_cast<uint32_t>(m_lUsedScanCycleRest))
            : 0;
    m_lAdjustVelocity24p8 = lAdjust;
    v = static_cast<int32_t>(static_cast<uint32_t>(lAdjust) + static_cast<uint32_t>(lMean));
  } else {
    v = static_cast<int32_t>(static_cast<uint32_t>(lIncrements) << 8);
  }
  if (m_lFilterUsedScanCycle > 1) {
    // In 64 bits: the smallest value divided by -1 would overflow.
    m_lUsedScanCycleRest = static_cast<int32_t>(static_cast<int64_t>(v) % d);
    v = v / m_lFilterUsedScanCycle;
    if (bRestart) m_lFilterActivCycle = 1;
  }
  return v;
}

void CL_EncFilter::Reset() {
  m_sAccelerationKomp.Reset();
  m_sVelocity.Reset();
  m_lLastVelocity24p8 = 0;
}

int32_t CL_EncFilter::SchreibeFilterPar(void* pBuffer) {
  if (m_pFilterPar == nullptr) return -103;
  int32_t l;
  memcpy(&l, pBuffer, sizeof l);
  if (l < m_pFilterPar->GibMin() || l > m_pFilterPar->GibMax()) return -103;
  if (WindowLength(Exponent(l), m_lFilterUsedScanCycle) > CL_EncFilterWindow::mc_lMaxElementCount) return -103;
  const int32_t r = m_pFilterPar->SchreibPar(&l);
  if (r == 0) SetFilter(l);
  return r;
}

int32_t CL_EncFilter::SchreibeFilterUsedScanCyclePar(void* pBuffer) {
  if (m_pUsedScanCyclePar == nullptr) return -103;
  uint32_t ul;
  memcpy(&ul, pBuffer, sizeof ul);
  int32_t l = static_cast<int32_t>(CL_UtilityORIM::Value2ModuloPow2(ul));
  if (l < m_pUsedScanCyclePar->GibMin() || l > m_pUsedScanCyclePar->GibMax()) return -103;
  if (WindowLength(Exponent(m_lFilter), l) > CL_EncFilterWindow::mc_lMaxElementCount) return -103;
  const int32_t r = m_pUsedScanCyclePar->SchreibPar(&l);
  if (r != 0) return r;
  m_lFilterActivCycle = 0;
  SetFilter(m_lFilter);
  return 0;
}

void CL_EncFilter::ShowFilter() {
  printf("CL_EncFilter::ShowFilter\n");
  printf("m_lFilter=%d m_lFilterUsedScanCycle=%d m_lFilterActivCycle=%d\n", m_lFilter, m_lFilterUsedScanCycle,
         m_lFilterActivCycle);
  printf("m_lLastVelocity24p8=%d m_lAdjustVelocity24p8=%d m_iecboolEnableAdjustVelocity=%d\n", m_lLastVelocity24p8,
         m_lAdjustVelocity24p8, m_iecboolEnableAdjustVelocity);
  printf("m_lNumberOfElementsInFilter=%d m_lUsedScanCycleRest=%d\n", m_lNumberOfElementsInFilter,
         m_lUsedScanCycleRest);
  m_sVelocity.Show();
  m_sAccelerationKomp.Show();
}
