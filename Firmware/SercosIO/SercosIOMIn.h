#pragma once
// A touch-probe input of a drive with its I/O inside (the drive's module
// input, IM0 or IM1). It attaches itself to its drive, which hands it a
// slot, and the drive's connection configuration gives it its words in
// the drive's telegram images: one MDT control word shared by both slots
// (each object changes only its own bits) and one AT word of its own.
//
// In touch-probe mode (1) the drive latches the commanded edge within its
// cycle and reports it in the AT word; the input checks that the report
// belongs to the current arming and hands it to the base, which turns the
// capture's age into a position. In counter mode (2) the drive counts
// edges in 16 bits and the input keeps a 32-bit count of them.
//
// MDT control word, per slot (slot 0 | slot 1): edge command bits 0-1 |
// 2-3 (1 rising, 2 falling), counter command bits 4-5 | 6-7 (1 start, 2
// stop, 0 off). AT word in touch-probe mode: bit 15 a capture, bit 14 it
// came one cycle earlier, bit 13 a rising edge, bits 0-11 its instant in
// microseconds within the drive's cycle.

#include <cstdint>

#include "IOMInBase.h"

class CL_DriveIntegrated;
class CL_IOModule;
class CL_Kel7Uint32Par;

// What the inputs take from the real-time cycle, which lies above them.
struct CL_SercosIOMInNeighbours {
  // The time-stamp counter's low 32 bits taken at the start of the
  // current cycle; null before the cycle exists.
  static const uint32_t* m_pulCycleStartTsc;
};

class CL_SercosIOMIn : public CL_IOMInBase {
 public:
  // Modes that take words in the telegrams; other modes take none.
  static constexpr int32_t kModeTouchProbe = 1;
  static constexpr int32_t kModePositionCapture = 2;
  // The module type of the inputs of the I/O configuration.
  static constexpr uint32_t kModuleType = 0x8093;
  static constexpr int32_t kParAnzahl = 25;
  // Own parameters, under the input class.
  static constexpr int32_t kParCounterState = 0x12;
  static constexpr int32_t kParCounterValue = 0x13;
  static constexpr int32_t kParCounterStart = 0x14;
  static constexpr int32_t kParCounterEdge = 0x15;
  static constexpr int32_t kParActive = 0x17;
  static constexpr int32_t kParInIOx = 0x19;
  // States beside the base's (CaptureState and CounterState alike).
  enum : int32_t { kStateNotInMode = 4, kStateWaitPhase4 = 5, kStateVirtual = 6 };
  // m_eInternalState.
  enum : int32_t { kInternalPhase0 = 0, kInternalPhase1 = 1, kInternalOperational = 2 };
  // Edge and counter commands.
  static constexpr uint16_t kEdgeRising = 1;
  static constexpr uint16_t kEdgeFalling = 2;
  static constexpr uint16_t kCounterOff = 0;
  static constexpr uint16_t kCounterStart = 1;
  static constexpr uint16_t kCounterStop = 2;
  // Cycles after an arming in which a report is checked against the
  // arming time; cycles after a counter start before counting.
  static constexpr uint16_t kValidityCycles = 4;
  static constexpr uint16_t kStartDelayCycles = 5;

  // Made by the type controller (lLogAdr its type byte and instance).
  CL_SercosIOMIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr, bool bIntegrated);
  // Made by the device component for a connector of the I/O configuration.
  CL_SercosIOMIn(S_LogicalAddress stLogAdr, bool bIntegrated);
  ~CL_SercosIOMIn() override;

  int32_t InitAfterNewObject() override { return 0; }
  // Attaches to the drive of the axis above: 0, or -1 without an axis, a
  // drive or a free slot.
  int32_t InitAfterSetFatherObject() override;
  void Cycle() override;
  using CL_IOMInBase::Cycle;
  // Cycle while the Sercos III master's hardware runs.
  void IOMInCycle() override;
  void Show() override;

  // The capture age in microseconds from the AT copy.
  uint16_t GetCounter() override;
  // The drive is commanded through the MDT word: nothing to do.
  void SetTPStartReg(uint16_t) override {}
  void SetResetTPReg(uint16_t) override {}

  void ChangeToPhase0Callback();
  void ChangeToPhase1Callback();
  void ChangeToPhase4Callback();
  void SetStatesCP0();

  // Parameter writes (and the drive I/O's settings): 0, -1 for null.
  int32_t SetUserMode(void* pvMode);
  int32_t SetCounterStart(void* pvStart);
  int32_t SetCounterEdge(void* pvEdge);

  // Arms a capture of the edge (bPositive rising) of the source's value
  // of lParType: 0 or the base's result; -7 (no touch-probe mode), -6
  // (virtual drive) or -5 (not operational) when it cannot capture.
  virtual int32_t TPEdge(int32_t lIndex, int32_t lSource, int32_t lParType, bool bPositive, double dLow,
                         double dHigh);
  virtual int32_t TPReset(int32_t lIndex);
  virtual int32_t TPOff(int32_t lIndex);

  // 1, or 0 without the AT (MDT) word.
  int32_t GetATData();
  int32_t SetMDTData();
  void SetCmdIMEdge(uint16_t uwEdge);
  bool TestIMEdge(uint16_t uwEdge) const;
  void SetCmdPCStart() { SetCmdPC(kCounterStart); }
  void SetCmdPCStop() { SetCmdPC(kCounterStop); }
  void SetCmdPCOff() { SetCmdPC(kCounterOff); }
  // Whether the AT copy reports a capture of the armed edge no earlier
  // than the arming.
  bool ValidateCaptureResult();

  int32_t GetMode() const { return m_lMode; }
  int32_t GetInternalState() const { return m_eInternalState; }
  bool IsIM1() const { return m_bIM1; }

  CL_DriveIntegrated* m_pDriveIntegrated = nullptr;
  CL_IOModule* m_pIOModule = nullptr;
  CL_Kel7Bit16Par* m_pParActive = nullptr;
  int32_t m_lUserMode = 0;
  // The active mode, read by the drive's connection configuration.
  int32_t m_lMode = 0;
  // Its AT word and the MDT control word in the drive's images; null
  // until the drive's connection gives them.
  uint16_t* m_puwATRef = nullptr;
  uint16_t m_uwATData = 0;
  uint16_t* m_puwMDTControlRef = nullptr;
  uint16_t m_uwMDTData = 0;
  bool m_bIM1 = false;
  bool m_bIntegrated;
  int32_t m_lCounterState = kStateNotInMode;
  uint16_t m_uwLastCount = 0;
  uint16_t m_uwWrapCount = 0;
  uint32_t m_ulCounterValue = 0;
  uint8_t m_bCounterStart = 0;
  uint16_t m_uwStartDelay = 0;
  uint8_t m_bCounterEdge = 1;
  uint16_t m_uwValidityCountdown = 0;
  uint32_t m_ulArmingTsc = 0;
  int32_t m_eInternalState = kInternalPhase0;
  // The drive I/O channel that feeds the slot (In_IOx); -1 none.
  int32_t m_lChannel = -1;

 private:
  void RegisterOwn();
  void SetCmdPC(uint16_t uwCmd);
  // The Sercos cycle time in microseconds.
  static uint32_t CycleTimeUs();
  // The drive's position delay in whole microseconds; 0 without a drive.
  int32_t PosDelayUs() const;

  CL_Kel7Int32Par* m_pParCounterState = nullptr;
  CL_Kel7Uint32Par* m_pParCounterValue = nullptr;
  CL_Kel7BoolPar* m_pParCounterStart = nullptr;
  CL_Kel7BoolPar* m_pParCounterEdge = nullptr;
  CL_Kel7Int32Par* m_pParInIOx = nullptr;
  bool m_bReplaceClass;
};
