#pragma once
// The board FPGA's error register: read when the FPGA signals its error
// event, it latches the board's hardware faults. The SPI errors of the
// digital inputs and outputs and the inputs' reverse-power error are
// debounced over a time-out and reported only while the controller's
// power is good; every other bit goes to the owner of the device it
// concerns. The one instance is a base of the controller's board object.

#include <cstdint>

#include "QuorvanePCErrorContrEnable.h"

class CL_ErrorController;
class CL_TimeDiff;

// What the error register hands its bits to. Each is set by its owner;
// null: that owner is not in the image (or does not exist), the step is
// skipped (or answers as the comment says).
class CL_QuorvanePCErrorContrNeighbours {
 public:
  // Tolbus master: its own error register, after the bits given (0x60000).
  static void (*m_pfnAnalyzeTolbusRegister)(uint32_t ulBits);
  // Bus terminals: their errors; the terminal outputs' bus state (true:
  // a terminal error bit was set).
  static void (*m_pfnAnalyzeVQ5ErrorS)();
  static void (*m_pfnAnalyzeTolbusOutputState)(bool bError);
  // Analog inputs: their SPI error; master-encoder input: its track and
  // power status.
  static void (*m_pfnProcessAnalogInSpiError)();
  static void (*m_pfnProcessTrackPowerStatus)();
  // On-board outputs: their overload and open-load status, their supply.
  static void (*m_pfnProcessOutputStatus)();
  static void (*m_pfnProcessPowerFail)();
  // Whether the on-board input group and the output group exist (null:
  // they do not).
  static bool (*m_pfnDigInGrpExists)();
  static bool (*m_pfnDigOutGrpExists)();
  // Controller object: power good (null: not good), the Sercos bus
  // synchronisation flag (null: not set), its error controller (null:
  // none), the battery-state register of the board object.
  static bool (*m_pfnGetPowerOk)();
  static bool (*m_pfnGetSercosSyncState)();
  static CL_ErrorController* (*m_pfnErrorController)();
  static void (*m_pfnAnalyzeBatteryStatRegister)();
};

class CL_QuorvanePCErrorContr : public CL_QuorvanePCErrorContrEnable {
 public:
  static constexpr int kDebugComponent = 9;
  static constexpr int kDebugModule = 15;
  static constexpr int32_t kPowerOffTimeOutMs = 500;
  // Error bits of the register beyond the enable sources.
  static constexpr uint32_t kOutputStatus = 0x00010000;
  static constexpr uint32_t kTolbusMaster = 0x00060000;
  static constexpr uint32_t kTolbusTerminal = 0x00180000;
  static constexpr uint32_t kSercosAsync = 0x00200000;
  static constexpr uint32_t kBatteryState = 0x00400000;
  // The FPGA's event word: the error register holds a bit.
  static constexpr uint32_t kEventError = 0x8;
  // User errors of the controller's error controller.
  static constexpr unsigned kUserErrorDigInSpi = 0;
  static constexpr unsigned kUserErrorDigOutSpi = 1;
  static constexpr unsigned kUserErrorRevPowerFail = 3;
  static constexpr unsigned kUserErrorSercosAsync = 11;
  // The groups the debounced errors are reported for.
  static constexpr int32_t kDigInGrpLogAdr = 0x42010000;
  static constexpr int32_t kDigOutGrpLogAdr = 0x3E010000;
  static constexpr int kCodeNoErrorController = 308;

  // Publishes g_pQuorvanePCErrorContr; processing stays off until Init.
  CL_QuorvanePCErrorContr();
  ~CL_QuorvanePCErrorContr();
  CL_QuorvanePCErrorContr(const CL_QuorvanePCErrorContr&) = delete;
  CL_QuorvanePCErrorContr& operator=(const CL_QuorvanePCErrorContr&) = delete;

  int Init();
  // Reads and evaluates the register; 0.
  int ReadErrorRegister();
  // Decides a debounce episode whose bit is still set: reported once the
  // time-out has passed, if power is good.
  void ProcessSpiError(bool* pbCheckComplete, CL_TimeDiff* pTimeDiff, unsigned ulUserError, int32_t lLogAdr);
  void Show();

  int32_t m_lPowerOffTimeOut = kPowerOffTimeOutMs;
  uint32_t m_ulErrorFlags = 0;
  bool m_bActivateErrorProcessing = false;
  bool m_bDigOutSpiFirstCheck = true;
  bool m_bDigInSpiFirstCheck = true;
  bool m_bDigInRevPowerFailFirstCheck = true;
  bool m_bDigOutSpiErrorCheckComplete = false;
  bool m_bDigInSpiErrorCheckComplete = false;
  bool m_bDigInRevPowerFailCheckComplete = false;
  CL_TimeDiff* m_pDigOutSpiTimeDiff;
  CL_TimeDiff* m_pDigInSpiTimeDiff;
  CL_TimeDiff* m_pDigInRevPowerFailTimeDiff;

 private:
  // One debounced source at a read that found some bit set.
  void Debounce(uint32_t ulBit, bool* pbFirstCheck, bool* pbCheckComplete, CL_TimeDiff* pTimeDiff,
                unsigned ulUserError, int32_t lLogAdr, bool (*pfnGroupExists)());
};

extern CL_QuorvanePCErrorContr* g_pQuorvanePCErrorContr;

// The real-time cycle's step while the board object's own is missing:
// the register is read when the FPGA's event word has its error bit.
void QuorvanePCErrorEvent();

extern "C" {
// Shell: the debounce time-out of the board's error object (-1 without
// it, else 0); its dump; the debug-log self-test.
int SetPowerOffTimeOut(int lMs);
int QvpErrorDebug(void);
int DebugTestFuncQuorvanePCErrorContr(int lValue, int lLevel);
}
