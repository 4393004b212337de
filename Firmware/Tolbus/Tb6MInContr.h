#pragma once
// The type controller of the terminals' touch-probe inputs ("VQMIN",
// type byte 0x30, objects below VQMING groups of 0x802C terminals). The
// system functions offer it a probe's address to arm, re-arm or switch
// off; it answers -1 for an address that is not one of its inputs, so
// the next container can take it. The board's event evaluation hands it
// the latch events of a bus channel's terminal slot; the Sercos II
// master calls the phase callbacks.

#include <cstdint>

#include "IOMInContrBase.h"
#include "Tb6IOBasisContr.h"

class CL_Tb6MIn;

class CL_Tb6MInContr : public CL_Tb6IOBasisContr, public CL_IOMInContrBase {
 public:
  static constexpr int32_t kLogAdr = 0x30000000;
  static constexpr int32_t kParAnzahl = 25;

  // Inputs 1 to lAnzahl; publishes g_pTb6MInContr.
  explicit CL_Tb6MInContr(int32_t lAnzahl = 0, int32_t lTypLogAdr = kLogAdr, int32_t lParIdMax = kParAnzahl);
  ~CL_Tb6MInContr() override;

  using CL_Tb6IOBasisContr::Init;
  int32_t Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) override;
  // No flag register of its own: the events come through ReadTpEvent.
  void Cycle() override {}
  using CL_Tb6IOBasisContr::Cycle;

  // -1 for another type byte or no input at the address; else the
  // input's answer.
  int32_t TPEdge(int32_t lProbeAdr, int32_t lSourceAdr, int32_t lParVariant, bool bEdge, double dLow,
                 double dHigh) override;
  int32_t TPReset(int32_t lProbeAdr) override;
  int32_t TPOff(int32_t lProbeAdr) override;
  // The latch events of channel c, slot m: every input of a terminal
  // there whose bit is flagged evaluates its capture.
  void ReadTpEvent(int32_t lChannel, int32_t lSlot);
  // The bus left its operating phase: every input switched off and
  // blocked; it reached it again: every input ready.
  void ChangeToPhase0Callback();
  void ChangeToPhase4Callback();
  void Show();

  CL_Tb6MIn* Input(int32_t lProbeAdr) const;

 protected:
  int32_t ObjBusAddr(CL_Kel7ParZugriffe* pObj) override;
};

// Null while the configuration has no field-bus touch probes.
inline CL_Tb6MInContr* g_pTb6MInContr = nullptr;

extern "C" {
// Shell: the controller and every input, or "No g_pTb6MInContr!".
int ShowTb6MIn(void);
}
