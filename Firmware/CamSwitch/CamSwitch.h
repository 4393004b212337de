#pragma once
// A cam switch: one switching window (or one pulse per entry into it) on
// a cam track. The track evaluates its enabled switches every cycle of
// its group and combines them into its output bit.

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "ObjVerwIdContr.h"

class CL_CamTrack;

constexpr int32_t CAMSWI_OBJ_ANZMAXMAX = 255;

// What the track hands each switch for one cycle.
struct S_CamSwitchInput {
  double dPos;     // position at the cycle's start, reduced into the period
  double dVel;     // units per second
  double dOnDelay;   // compensation time of switching on, seconds
  double dOffDelay;  // of switching off, seconds
  double dPeriode;   // 0: linear
  double dT;         // the group's interval, seconds
};

class CL_CamSwitch : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kTyp = 0x35000000;
  static constexpr int kParAnzahl = 6;

  CL_CamSwitch(int32_t lLogAdr, int32_t lIndex, CL_ObjVerwIdContr* pContr);
  ~CL_CamSwitch() override;

  int32_t InitAfterSetFatherObject() override;
  void Show() override;
  void Init();
  // "Enable": buffered before Init; after it sets or clears this
  // switch's bit of the track's mask.
  int32_t SchreibParEnable(void* pBuffer);
  void SchreibEnable(uint32_t ulValue);
  void Reinit() { m_bPulseActive = false; }
  // The switching rule for one cycle; bActive is the track's combined
  // value so far. Returns the combined value afterwards.
  bool Evaluate(const S_CamSwitchInput& in, bool bActive);
  // A track's cycle: the registered switches of ulMask in list order,
  // from the inactive level; the combined value.
  static bool EvaluateAll(CL_CamSwitch* const* apSwitch, int32_t lCount, uint32_t ulMask,
                          const S_CamSwitchInput& in);
  // Group cycles a pulse of ulPulseMs lasts at an interval of dT seconds
  // plus one (the count N of the start).
  static int32_t PulseCount(uint16_t uwPulseMs, double dT);

  bool m_bInitDone = false;
  uint8_t m_ucBufferedEnable = 0;
  uint8_t m_ucEnable = 0;
  int32_t m_lMode = 0;
  double m_dOnPosition = 0.0;
  double m_dOffPosition = 0.0;
  uint16_t m_uwPulseDuration = 10;
  bool m_bPulseActive = false;
  int32_t m_lPulseCounter = 0;
  bool m_bArmed = true;
  CL_CamTrack* m_pCamTrack = nullptr;
  int32_t m_lIndex = -1;

 private:
  bool Rule(const S_CamSwitchInput& in, bool bActive);
};
