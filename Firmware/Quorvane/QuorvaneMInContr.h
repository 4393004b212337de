#pragma once
// The container of the board's touch-probe inputs (type byte 0x48,
// "M_IN1"): inputs 1 to 16, made by the object registry on a board with
// the touch-probe unit. The system functions offer it a probe's address
// to arm, re-arm or switch off; it answers -1 for an address that is not
// one of its inputs, so the next container can take it. In the real-time
// cycle the event register calls Cycle, which evaluates the channels the
// unit flagged; the Sercos II master calls the phase callbacks.

#include <cstdint>

#include "IOMInContrBase.h"
#include "ObjVerwNContr.h"

class CL_QuorvaneMIn;
struct S_OBJVERW_CONFIGABLE_OBJECT;
class CL_Kel7ParZugriffe;

class CL_QuorvaneMInContr : public TC_ObjVerwNContr<CL_QuorvaneMIn>, public CL_IOMInContrBase {
 public:
  static constexpr int32_t kLogAdr = 0x48000000;
  static constexpr int32_t kAnzahlMax = 16;

  // Inputs 1 to lAnzahl (none for a count outside 0 to 16); publishes
  // g_pQuorvaneMInContr.
  explicit CL_QuorvaneMInContr(int32_t lAnzahl = 0);
  ~CL_QuorvaneMInContr() override;

  int32_t InitAfterNewObject() override;
  // The flagged channels' evaluation, in channel order.
  void Cycle() override;
  // -1 for another type byte or no input of this container at the
  // address; else the input's answer.
  int32_t TPEdge(int32_t lProbeAdr, int32_t lSourceAdr, int32_t lParVariant, bool bPositiveEdge, double dLow,
                 double dHigh) override;
  int32_t TPReset(int32_t lProbeAdr) override;
  int32_t TPOff(int32_t lProbeAdr) override;
  // The bus left its operating phase: every input switched off and
  // blocked; it reached it again: every input ready.
  void ChangeToPhase0Callback();
  void ChangeToPhase4Callback();
  void ResetDiag();
  void Show();

  // The registry's factory: nothing on a board without the touch-probe
  // unit (the reason on the console).
  static CL_Kel7ParZugriffe* Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);

 private:
  CL_QuorvaneMIn* Input(int32_t lProbeAdr);
};

// Null while the board has no touch-probe inputs.
inline CL_QuorvaneMInContr* g_pQuorvaneMInContr = nullptr;

extern "C" {
// Shell: every touch-probe input, or "No g_pQuorvaneMInContr!".
int ShowQuorvaneMIn(void);
}
