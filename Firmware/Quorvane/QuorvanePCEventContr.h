#pragma once
// The board FPGA's event register. Early in each real-time cycle the
// board reads it once and hands the error bit to the error register and
// the Tolbus service channel's bit to the Tolbus master; later in the same
// cycle the touch-probe bits latched by that read go to the board's
// touch-probe container (bit 0) and to the Tolbus terminals' touch probes
// (bits 8 to 15). Processing stays off until Init.

#include <cstdint>

// The Tolbus parts the event register hands its bits to. Each is set by
// its owner; null: that part is not in the image, its bits are skipped.
class CL_QuorvanePCEventContrNeighbours {
 public:
  // Tolbus master: a telegram of the service channel has come in (bit 5).
  static void (*m_pfnTelegrammReceived)();
  // Tolbus touch-probe inputs: an event of channel 0 or 1, module 0..3
  // (bits 8 to 15).
  static void (*m_pfnTb6MInReadTpEvent)(int32_t lChannel, int32_t lSlot);
  // Board touch-probe container: its evaluation of the flagged channels
  // (bit 0).
  static void (*m_pfnMInContrCycle)();
};

class CL_QuorvanePCEventContr {
 public:
  static constexpr uint16_t kEventTouchProbe = 0x0001;
  static constexpr uint16_t kEventError = 0x0008;
  static constexpr uint16_t kEventTelegramm = 0x0020;
  static constexpr uint16_t kEventTb6TpFirst = 0x0100;
  static constexpr int kDebugComponent = 9;
  static constexpr int kDebugModule = 23;

  // Publishes g_pQuorvanePCEventContr.
  CL_QuorvanePCEventContr();
  ~CL_QuorvanePCEventContr();
  CL_QuorvanePCEventContr(const CL_QuorvanePCEventContr&) = delete;
  CL_QuorvanePCEventContr& operator=(const CL_QuorvanePCEventContr&) = delete;

  // Switches processing on; 0.
  int Init();
  // Latches the event word and dispatches the error and telegram bits.
  void ReadEventRegister();
  // Dispatches the touch-probe bits latched by the last read.
  void ReadTpEvent();
  void Show();

  uint16_t m_uwEventFlags = 0;
  bool m_bActivateEventProcessing = false;
};

extern CL_QuorvanePCEventContr* g_pQuorvanePCEventContr;

// The controller's reset and shut-down: no more dispatch until the next
// Init.
void QuorvanePCEventDisable();
// The real-time cycle's board step: the event register's read, or
// without it the error register's on the FPGA's error event.
void QuorvanePCEventStep();
// The real-time cycle's step after the Sercos inputs: the touch-probe
// events of the board's event register, when it exists.
void QuorvanePCEventTpStep();

extern "C" {
// Shell: the event register's dump (-1 without it); the debug-log
// self-test.
int ShowQuorvanePCEventContr(void);
int DebugTestFuncQuorvanePCEventContr(int lValue, int lLevel);
}
