#pragma once
// The engage stage of a logical encoder: couples the encoder to its
// master, or decouples it, at a wrap of a position counter of its own,
// scaling each cycle's master increment by a factor that ramps from 0 to
// 1 (or 1 to 0) over a number of periods. The fraction the scaling drops
// is carried to the next cycle, so no increment is lost.
//
// The stage follows its encoder's position factor: Init runs before the
// configuration writes FeedConstant and the gears, and either may change
// later. At a change the counter is rescaled, so that it keeps its
// position in user units.

#include <cstdint>

class CL_LogGeb;

class CL_LogGebEngage {
 public:
  enum : int32_t { STATE_DISENGAGED = 0, STATE_ENGAGING = 1, STATE_ENGAGED = 2, STATE_DISENGAGING = 3 };

  void Init(CL_LogGeb* pLogGeb);
  // Input and output are 24.8 increments of one cycle.
  int32_t Cycle(int32_t lIn);
  // User units of the owner, delay extrapolation included.
  void SetPosAbs(double dPos);
  void SetPosRel(double dDelta);
  // One period in internal units.
  int64_t PeriodLength() const;
  // Takes the encoder's factor when it changed since the last look.
  void FollowFactor();

  uint8_t m_bEngageStart = 1;
  double m_dEngagePeriode = 360.0;
  int32_t m_lEngageCount = 2;
  int32_t m_lEngageState = STATE_ENGAGED;
  double m_dEngagePosition = 0.0;
  uint8_t m_bEngageEnable = 0;
  int64_t m_llLength = 0;
  int64_t m_llPosition = 0;
  int64_t m_llVelocity = 0;
  int64_t m_llLastVelocity = 0;
  int64_t m_llTotzeitPos = 0;
  double m_dPosFactor = 0.0;
  double m_dEngageRest = 0.0;
  CL_LogGeb* m_pLogGeb = nullptr;

 private:
  int64_t RampLength() const;
  void UpdatePosition();
};
