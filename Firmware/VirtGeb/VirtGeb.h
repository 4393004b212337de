#pragma once
// A virtual encoder (type V_ENC, 0x0B): a master source without hardware.
// Its 24.8 velocity word follows the commanded reference velocity with the
// commanded acceleration, one ramp step per real-time cycle; consumers
// keep the word's address and read it every cycle. One revolution is one
// feed constant of user units.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_Kel7Par;
class CL_ObjVerwIdContr;
class CL_VirtGebPar;

class CL_VirtGeb final : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kParAnzahl = 6;

  CL_VirtGeb(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_VirtGeb() override;
  CL_VirtGeb(const CL_VirtGeb&) = delete;
  CL_VirtGeb& operator=(const CL_VirtGeb&) = delete;

  // One ramp step of the velocity word; integer work only.
  void Cycle() override;
  // Factors from the cycle time, start step for 1000 per 360, word 0.
  void Init();
  // The word in revolutions per second; inline, as the multi-input sum
  // encoder converts every input's word with it in the real-time cycle.
  double TransformVelocityToUnits(int32_t lVelocity24p8) const {
    return static_cast<double>(lVelocity24p8) / static_cast<double>(m_fVelocityFactor);
  }

  uint8_t m_ucEnable = 1;
  float m_fFeedConstant = 360.0f;
  double m_dRefVelocity = 0.0;
  float m_fAcceleration = 1000.0f;
  int32_t m_lRefVelocity24p8 = 0;
  int32_t m_lAcceleration24p8 = 0;
  int32_t m_lVelocity24p8 = 0;
  float m_fVelocityFactor = 0.0f;
  float m_fAccelerationFactor = 0.0f;

 private:
  friend class CL_VirtGebPar;

  CL_VirtGebPar* m_pPar = nullptr;
};
