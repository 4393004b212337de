#pragma once
// A sum encoder (type SENC, 0x21): adds the positions of up to eight
// logical encoders, one per slot, into one position and derives its
// velocity from it once per real-time cycle. Position setting is passed
// down to the encoders behind it: an absolute value lands wholly on the
// first slot, the others are set to 0.

#include <cstdint>

#include "EncSource.h"
#include "Kel7ObjMitPar.h"
#include "SetposBasis.h"
#include "SumEncContr.h"

class CL_Kel7Par;
class CL_LogGeb;
class CL_ObjVerwIdContr;

class CL_SumEnc final : public CL_Kel7ObjMitPar, public CL_SetposBasis {
 public:
  static constexpr int32_t kParAnzahl = 3;

  CL_SumEnc(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_SumEnc() override;
  CL_SumEnc(const CL_SumEnc&) = delete;
  CL_SumEnc& operator=(const CL_SumEnc&) = delete;

  // Sums the enabled slots; nothing at all while slot 0 is disabled.
  void Cycle() override;
  double* GetPositionRef() override;
  // The delay of the encoder in slot 0, else 0 ms.
  virtual double GetPosDelayMS();
  void SetPosAbs(double dPos) override;
  void SetPosRel(double dDelta) override;
  void SetPosAbsVirtuell(double dPos) override;
  void SetPosAbsPhase(double dPos) override;
  void SetPosRelPhase(double dDelta) override;
  void SetPosAbsCoupling(double dPos) override;
  void SetPosRelCoupling(double dDelta) override;

  // Re-sums the enabled slots and moves the previous position along, so
  // a position set between two cycles makes no velocity step.
  void Cycle2();
  // Connects the slot to the encoder, or frees it for null; a slot
  // outside 0..7 is ignored.
  void SetLEncInstanz(CL_LogGeb* pLogGeb, int32_t lSlot);
  // A slot outside 0..7 is ignored.
  void SetEnable(uint8_t ucEnable, int32_t lSlot);
  // The next free slot, -1 (nothing taken) once all eight are out.
  int32_t GetIndex();
  void Init();

  double m_dVelocity = 0.0;
  double m_dPosition = 0.0;
  double m_dPositionOld = 0.0;
  double* m_apdInPosition[SENCIN_OBJ_ANZMAX];
  double m_adInPosition[SENCIN_OBJ_ANZMAX] = {};
  CL_LogGeb* m_apLogGeb[SENCIN_OBJ_ANZMAX] = {};
  uint8_t m_AbInEnable[SENCIN_OBJ_ANZMAX] = {};
  int32_t m_lActInputs = 0;
  double m_dDummyPosition = 0.0;
  CL_EncSource* m_pPosDelaySource;
  CL_EncSource m_EncSource;

 private:
  // One operation to slot 0, its form with 0.0 (or nothing) to the rest.
  void Forward(void (CL_SetposBasis::*pfn)(double), double dValue, bool bZeroToOthers);
};
