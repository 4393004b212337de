#pragma once
// One touch-probe input of a 0x802C digital terminal (type byte 0x30,
// "VQMIN"): object number k is input (k - 1) mod 16 of the terminal its
// parent group (VQMING) hangs below. The board FPGA keeps one 128-byte
// latch block per bus channel c and terminal slot m (block 4c + m): a
// capture counter per input, then the edge, start, flag and reset words.
// The touch-probe base keeps the capture; this class arms and disarms the
// input's latch and aligns its counter, in 10 us ticks, to the Sercos
// cycle. Without channel or slot every register reference is a dummy
// word, so the input never sees an event.

#include <cstdint>

#include "IOMInBase.h"
#include "QuorvanePCTpHwCounter.h"

class CL_ObjVerwIdContr;
struct S_QuorvanePCFpgaTolbusMessIn;
class CL_Tb6InG;
class CL_TolbusVq5Dio;

// What the register references of an input without block point at.
extern volatile uint32_t g_lTb6MInDummy;

class CL_Tb6MIn : public CL_IOMInBase, public CL_QuorvanePCTpHwCounter {
 public:
  static constexpr int32_t kTyp = 0x30000000;
  static constexpr int32_t kParAnzahl = 25;
  static constexpr int32_t kParValue = kTyp | 1;
  static constexpr double kIODelay = 0.00011;
  static constexpr double kCounterResolution = 0.00001;
  static constexpr uint32_t kCounterDivider = 10;
  static constexpr int32_t kErrNoBlock = -1152;
  static constexpr int32_t kInputs = 16;
  // Block offsets of the latch words.
  static constexpr uint32_t kOffEdge = 0x70;
  static constexpr uint32_t kOffStart = 0x74;
  static constexpr uint32_t kOffFlag = 0x78;
  static constexpr uint32_t kOffReset = 0x7C;

  CL_Tb6MIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_Tb6MIn() override;

  // Binds Value to bit lBit of the terminal's input word and the counter
  // to the capture counter of the input's bit; without group, terminal or
  // telegram Value keeps its own storage (-1).
  int32_t Init(int32_t lModule, int32_t lBit);

  // The aligned capture counter; 0 before Init.
  uint16_t GetCounter() override;
  // Whole-register writes of the mask.
  void SetTPStartReg(uint16_t uwMaske) override;
  void SetResetTPReg(uint16_t uwMaske) override;
  // Arms the input: the base's answer when it refuses (no register
  // touched), else the edge (true rising: bit cleared; false falling:
  // bit set) and the start written; 0.
  int32_t TPEdge(int32_t lIndex, int32_t lSourceAdr, int32_t lParVariant, bool bEdge, double dLowLimit,
                 double dHighLimit);
  // The base's capture evaluation when the input's bit is in the flags.
  void ProcessTP(uint16_t uwFlags);

  CL_Tb6InG* GetTb6InG() const;
  CL_TolbusVq5Dio* GetTerminal() const;
  // The terminal's bus address, -1 when the chain is broken.
  int32_t GetBusAddr() const;
  // The bus channel (0, 1) and terminal slot (0 to 3) of the latch
  // block; kErrNoBlock when either cannot be found.
  int32_t GetTolbusIndex() const;
  int32_t GetVq5ModulIndex() const;
  // The input's bit within its terminal.
  int32_t Bit() const { return m_lBitnumber; }

  // The latch block's registers; the dummy word without a block.
  volatile uint32_t* GetTolbusTPCaptureCounterRef(int32_t i) const;
  volatile uint32_t* GetTolbusTPFlankenRef() const { return Ref(kOffEdge); }
  volatile uint32_t* GetTolbusTPStartRef() const { return Ref(kOffStart); }
  volatile uint32_t* GetTolbusTPFlagRef() const { return Ref(kOffFlag); }
  volatile uint32_t* GetTolbusTPResetRef() const { return Ref(kOffReset); }

  void Show() override;

 private:
  // The block of channel c and slot m, null without one.
  S_QuorvanePCFpgaTolbusMessIn* Block() const;
  volatile uint32_t* Ref(uint32_t ulOff) const;
};
