#pragma once
// The encoder's parameter channel: framed commands over the byte
// transport. A request is 0xFF, the message (command and data) and an
// XOR check byte starting from 0xFF; an answer is the encoder's address,
// the command echoed, its data and an XOR check byte over all before it.
// Positions go on the line in the encoder's serial steps, most
// significant byte first, and are held in the 19-bit scale. Every
// operation blocks (up to several hundred ms): job server and start-up
// only, never the real-time cycle.

#include <cstdint>

#include "PhyGebSerial.h"

class CL_PhyGebProtocol : public CL_PhyGebSerial {
 public:
  static constexpr int32_t kMaxMsg = 37;
  // The byte the encoder checks before it takes a new position.
  static constexpr uint8_t kAccessCode = 0x55;
  static constexpr uint8_t kCmdReadPosition = 0x42;
  static constexpr uint8_t kCmdWritePosition = 0x43;
  static constexpr uint8_t kCmdReadErrorMsg = 0x50;
  static constexpr uint8_t kCmdReadSettings = 0x52;
  static constexpr uint8_t kCmdResetEncoder = 0x53;
  static constexpr int kDebugSubmodule = 5;

  explicit CL_PhyGebProtocol(CL_PhyGeb* pPhyGeb);

  bool SendMsg(const uint8_t* pucMsg, int32_t lLength);
  // *plLength in: message bytes expected (echo and data); out: received.
  bool RecvMsg(uint8_t* pucBuffer, int32_t* plLength);
  bool ReadPosition(uint32_t* pulPosition);
  bool ReadInitialPosition();
  bool WritePosition(uint32_t ulPosition);
  bool ReadErrorMsg(uint8_t* pucCode);
  bool ReadSettings(uint8_t* pucType);
  bool ResetEncoder();
  // The start-up test: reset until the encoder reports no error, then
  // read its type.
  bool Check();

  uint32_t InitialPosition() const { return static_cast<uint32_t>(m_lInitPositionIncr); }
  // Line steps to the 19-bit scale and back, by the owner's serial shift.
  uint32_t LineToSystem(uint32_t ulLine) const;
  uint32_t SystemToLine(uint32_t ulSystem) const;
  // XOR of the bytes, starting from ucStart.
  static uint8_t Xor(const uint8_t* puc, int32_t n, uint8_t ucStart);

  int32_t m_lInitPositionIncr = 0;
  uint8_t m_cEncoderType = 0;
  int32_t m_lInitPositionIncrDiff = 0;
};

extern "C" {
// Shell: the protocol's trace (debug module 17, submodule 5) on or off.
int PhyGebProtocolDebugLowOn(void);
int PhyGebProtocolDebugOff(void);
int DebugTestFuncPhyGebProtocol(int lValue, int lLevel);
}
