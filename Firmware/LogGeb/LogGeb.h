#pragma once
// A logical encoder (type L_ENC, 0x0D): turns its master's 24.8 increment
// word into a position in user units. Each real-time cycle it applies the
// direction and a gear factor that ramps to its reference, adds an offset
// velocity with its own ramp, integrates into a 32.32 fixed-point position
// (2^51 units per master revolution), wraps it modulo a period and
// extrapolates it by the master's and a user delay.
//
// Without a period the 64-bit position wraps after 2^12 master
// revolutions; the wrap is well defined (two's complement arithmetic).

#include <cstdint>

#include "LogGebBasic.h"
#include "PosVelTsc.h"
#include "SetposBasis.h"
#include "Xchg1ToMany.h"

class CL_EncFilter;
class CL_Kel7Par;
class CL_LogGebEngage;
class CL_LogGebPar;
class CL_PhaseSg;

class CL_LogGeb final : public CL_LogGebBasic, public CL_SetposBasis {
 public:
  static constexpr int32_t kParAnzahl = 42;
  // The bound of a phase target, as "PhaseRefPosition" takes it.
  static constexpr double kPhaseRefPositionMax = 9999999.999;

  CL_LogGeb(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_LogGeb() override;
  CL_LogGeb(const CL_LogGeb&) = delete;
  CL_LogGeb& operator=(const CL_LogGeb&) = delete;

  void Cycle() override;
  void Show() override;
  void SetDelays(double dSamplingDelayMs, double dShaftDelayMs) override;

  double* GetPositionRef() override;
  void SetPosAbsPhase(double dPos) override;
  void SetPosRelPhase(double dDelta) override;
  void SetPosAbsCoupling(double dPos) override;
  void SetPosRelCoupling(double dDelta) override;
  void SetPosAbs(double dPos) override;
  void SetPosRel(double dDelta) override;
  void SetPosAbsVirtuell(double dPos) override;

  // Factors, accumulators and stages back to their start; once, before
  // the parameter file.
  void Init();
  // 0, or -1026, -1027, -1029 with nothing stored.
  int32_t BerechneFaktoren(double dFeedConstant, int32_t lGearIn, int32_t lGearOut);
  double GetVelocity() const;
  int32_t UnitsSecToVelocity24_8(float fUnitsPerSec) const;
  double TransformVelocityToUnits(int32_t lVelocity24p8) const;
  // The newest published snapshot; the age in microseconds.
  int32_t GetPosVelTime(double* pdPos, double* pdVel, uint32_t* pulTsc, double* pdAgeUs);
  int64_t GetTotzeitPos() const { return m_llDelayPos; }
  double GetPosDiffDelayMS(int32_t lMode) const;
  // Phase move: 0, -2 velocity, -3 acceleration or deceleration not above
  // 0, -4 mode outside 0..3, -103 a target beyond "PhaseRefPosition"'s
  // range (or NaN) or an infinite velocity, acceleration or deceleration,
  // -5 the phase generator not enabled; a refused move starts nothing.
  int32_t PhaseStart(double dPos, float fVel, float fAcc, float fDec, int32_t lMode);
  void PhaseStop(float fDec);
  // False when the phase generator or the engage stage could not be made:
  // such an encoder cannot work and its controller leaves it out.
  bool IsComplete() const { return m_pPhaseSg != nullptr && m_pEngage != nullptr; }
  CL_Xchg1ToMany<tPOS_VEL_TSC>& GetPosVelTscXchg() { return m_sPosVelTscXchg; }

  // The counter at the start of the current real-time cycle; linked by
  // the motion cycle.
  static uint32_t (*m_pfnRtpClockBegin)();

  CL_PhaseSg* m_pPhaseSg = nullptr;
  CL_LogGebEngage* m_pEngage = nullptr;
  double m_dGearRefFactor = 1.0;
  double m_dGearFactor = 0.0;
  double m_dGearChangeStep = 0.001;
  double m_dGearChangeRate = 1.0;
  double m_dFeedConstant = 360.0;
  int32_t m_lGearIn = 1;
  int32_t m_lGearOut = 1;
  uint8_t m_bEnable = 1;
  double m_dPeriode = 0.0;
  double m_dOffsetVelocity = 0.0;
  float m_fAcceleration = 1000.0f;
  double m_dDelay = 0.0;
  double m_dPositionWithoutDelay = 0.0;
  double m_dSamplingDelay = 0.0;
  double m_dShaftDelay = 0.0;
  uint8_t m_bDirection = 1;
  double m_dRest = 0.0;
  int32_t m_lOffsetVelocityRef24p8 = 0;
  int32_t m_lOffsetAcceleration24p8 = 0;
  int32_t m_lInterneVirtVelocity = 0;
  int32_t m_lPhaseVelocity24p8 = 0;
  float m_fVelFactor24p8 = 0.0f;
  double m_dPhaseFactor24p8 = 0.0;
  float m_fAccFactor24p8 = 0.0f;
  double m_dPosFactor = 0.0;
  double m_dPosFactorInv = 0.0;
  int64_t m_llPeriode = 0;
  int32_t m_lInterneVelocity = 0;
  int64_t m_llInterneVelocity = 0;
  int64_t m_llOffsetPosition = 0;
  int64_t m_llPosition = 0;
  int64_t m_llDelayPos = 0;
  int64_t m_llDelayPosWithoutUserDelay = 0;
  int32_t m_lEngageOutVelocity = 0;
  int32_t m_lEngageVelocity = 0;
  uint8_t m_bGearEnable = 0;
  bool m_bEngageActive = false;
  bool m_bPhaseActive = false;
  bool m_bGearActive = false;
  CL_Xchg1ToMany<tPOS_VEL_TSC> m_sPosVelTscXchg;
  // Entry 0 is the position with all delays, 2 without the user delay,
  // 4 the velocity; 1, 3 and 5 stay 0.
  tPOS_VEL_TSC m_tPosVelTsc = {};
  CL_LogGebPar* m_pLogGebPar = nullptr;
  CL_EncFilter* m_pEncFilter = nullptr;
  bool m_bFirstCycleAfterDisable = true;

 private:
  friend class CL_LogGebPar;
  void NeuPhaseEngage();
  // Runs the phase generator; its velocity as this cycle's 24.8
  // increment, the fraction carried in m_dRest.
  int32_t PhaseIncrement();
  // The generator's Start; an enable written since its last cycle is
  // taken first, so that taking it does not discard this request.
  int32_t PhaseSgStart(double dPos, double dVel, double dAcc, double dDec, int32_t lMode);
};
