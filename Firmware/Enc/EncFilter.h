#pragma once
// The velocity filter of an encoder: a moving mean over 2^n samples, and
// half of the mean's recent change added back so the filtered velocity
// does not trail an accelerating encoder. A sample spanning U real-time
// cycles is spread over them. Input: whole increments since the previous
// sample; output: 24.8 velocity per cycle. 32-bit integer arithmetic only.
//
// Its owner passes the definitions of its six parameters; the filter
// registers them in the owner's table, the last three only when their
// number is not 0.

#include <cstdint>

#include "EncFilterWindow.h"
#include "Kel7AnyObjekt.h"
#include "PhyGebFilter.h"

class CL_Kel7BoolPar;
class CL_Kel7Int32Par;
class CL_Kel7ObjMitPar;

struct S_EncFilterParDef {
  int32_t lMin;
  int32_t lMax;
  int32_t lDefault;
  int32_t lLogAdr;  // packed parameter address; number 0: not registered
  const char* pcAccess;
  const char* pcName;
};

class CL_EncFilter : public CL_Kel7AnyObjekt {
 public:
  enum { kFilter, kPosCorrEnable, kUsedScanCycle, kAdjustVelocity, kLastMeanVelocity, kUsedScanCycleRest, kParCount };

  CL_EncFilter(CL_Kel7ObjMitPar* pOwner, const S_EncFilterParDef (&astPar)[kParCount]);
  ~CL_EncFilter() override;
  CL_EncFilter(const CL_EncFilter&) = delete;
  CL_EncFilter& operator=(const CL_EncFilter&) = delete;

  // Lengths from the filter time in ms: 0, or -103 (nothing changed) when
  // the window would pass 1024 elements.
  int32_t SetFilter(int32_t lFilterMs);
  // 1 once every U cycles: a new sample is due.
  int32_t GetUsedScanCycle() {
    if (m_lFilterActivCycle == m_lFilterUsedScanCycle) {
      m_lFilterActivCycle = 1;
      return 1;
    }
    m_lFilterActivCycle++;
    return 0;
  }
  int32_t GetVel24p8(int32_t lIncrements, bool bRestart);
  // Empties both windows and the last mean; lengths, U, counter and the
  // carried remainder stay.
  void Reset();
  int32_t SchreibeFilterPar(void* pBuffer);
  int32_t SchreibeFilterUsedScanCyclePar(void* pBuffer);
  void ShowFilter();

  CL_PhyGebFilter m_sVelocity;
  CL_EncFilterWindow m_sAccelerationKomp;
  int32_t m_lFilter = 0;
  int32_t m_lFilterUsedScanCycle = 1;
  int32_t m_lFilterActivCycle = 1;
  int32_t m_lLastVelocity24p8 = 0;
  int32_t m_lAdjustVelocity24p8 = 0;
  uint8_t m_iecboolEnableAdjustVelocity = 1;
  int32_t m_lNumberOfElementsInFilter = 1;
  int32_t m_lUsedScanCycleRest = 0;
  CL_Kel7Int32Par* m_pFilterPar = nullptr;
  CL_Kel7Int32Par* m_pUsedScanCyclePar = nullptr;

 private:
  // The exponent n of the moving mean for a filter time.
  static int32_t Exponent(int32_t lFilterMs);
  // The window length K for the exponent and U.
  static int32_t WindowLength(int32_t lExponent, int32_t lUsedScanCycle);

  CL_Kel7BoolPar* m_pPosCorrEnablePar = nullptr;
  CL_Kel7Int32Par* m_apViewPar[3] = {};
};
