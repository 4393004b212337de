#pragma once
// The byte transport of a physical encoder's parameter channel: one
// register model of a 16550 UART (data at offset 0, line status at 5)
// over either the board FPGA's master-encoder UART or a terminal
// channel's UART through the terminal's service channel. Every wait
// polls once a tick on the tick counter, so it ends on either clock.

#include <cstdint>

class CL_PhyGeb;

class CL_PhyGebSerial {
 public:
  static constexpr uint16_t kData = 0;
  static constexpr uint16_t kModemControl = 4;
  static constexpr uint16_t kLineStatus = 5;
  static constexpr uint8_t kLsrReady = 0x01;
  static constexpr uint8_t kLsrErrors = 0x1E;
  static constexpr uint8_t kLsrThre = 0x20;
  static constexpr uint8_t kLsrTemt = 0x40;
  static constexpr uint8_t kMcrDirection = 0x02;
  static constexpr uint32_t kServiceTimeoutUs = 8000;
  static constexpr int kDebugSubmodule = 4;

  explicit CL_PhyGebSerial(CL_PhyGeb* pPhyGeb);

  uint8_t Inp(uint16_t uwOffset);
  void Outp(uint16_t uwOffset, uint8_t ucByte);
  void SetMask(uint16_t uwOffset, uint8_t ucMask);
  void ResetMask(uint16_t uwOffset, uint8_t ucMask);

  bool SendPoll();
  bool SendByte(uint8_t ucByte);
  bool SendFinishPoll();
  bool SendBlock(const uint8_t* pucBytes, int32_t lCount);
  bool RecvByte(uint8_t* pucByte);
  // *plCount in: bytes wanted; out: bytes received.
  bool RecvBlock(uint8_t* pucBuffer, int32_t* plCount);

  // The controller object's clock rate, the system's without it.
  static int ClockRate();

 protected:
  CL_PhyGeb* m_pPhyGeb;

 private:
  bool OnTerminal() const;
  // Polls the line status for the bit for at most the ticks; the last
  // status read in *pucStatus.
  bool WaitForStatus(uint8_t ucBit, int lTicks, uint8_t* pucStatus);
};

extern "C" {
// Shell: the transport's trace (debug module 17, submodule 4) on or off.
int PhyGebSerialDebugLowOn(void);
int PhyGebSerialDebugOff(void);
// Logs the value as a character when tracing; yields a tick every third
// call of either channel test function. Returns the value.
int DebugTestFuncPhyGebSerial(int lValue, int lLevel);
}
