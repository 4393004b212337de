#pragma once
// The diagnosis monitor: a service engineer at the kernel shell talks to
// the command shell inside a Sercos II drive. Typed characters go to the
// drive and its output comes back through four of its parameters over the
// service channel; a status bit (or a parameter before phase 4) tells that
// output is waiting. Locally edited lines switch to another drive of the
// ring or list the drive firmware's symbols from its map file.
//
// One object, made by the object registry at start; a run ("diagmon")
// executes in the calling shell task and blocks it until "bye", an error
// or a bus phase without service channel ends it. One run at a time.

#include <cstdint>

#include "SercosApp.h"

class CL_SercosSlave;
class CL_SercosSlaveSymbolFile;

class CL_SercosSlaveShell {
 public:
  static constexpr int kCommandChars = 60;
  static constexpr int kResponseChars = 128;
  static constexpr int kMinResponseLength = 3;
  static constexpr int kMaxDevAddr = 99;
  static constexpr int kMapFileNameSize = 13;
  static constexpr int kAttempts = 5;
  // Service time-out of every transfer, in clock ticks.
  static constexpr int32_t kServiceTimeout = 5000;
  // The drive's parameters of the protocol (bit 15: a P parameter).
  static constexpr uint16_t kIdnStatusSource = 0x0131;    // S-0-0305
  static constexpr uint16_t kIdnStatusBit = 0x019F;       // S-0-0415
  static constexpr uint16_t kIdnInput = 0x8286;           // P-0-0646
  static constexpr uint16_t kIdnOutput = 0x8287;          // P-0-0647
  static constexpr uint16_t kIdnResponseLength = 0x8288;  // P-0-0648
  static constexpr uint16_t kIdnPending = 0x8289;         // P-0-0649
  // The drive's real-time status bit 1 in its status word.
  static constexpr uint16_t kStatusHasData = 0x0040;
  static const char BYE[];

  CL_SercosSlaveShell();
  ~CL_SercosSlaveShell();
  CL_SercosSlaveShell(const CL_SercosSlaveShell&) = delete;
  CL_SercosSlaveShell& operator=(const CL_SercosSlaveShell&) = delete;

  // Resets the whole state of a run.
  void Init();
  // The drive's Sercos address: the absolute value, 0 above 99.
  void SetDevAddr(int32_t lAddress);
  // Bytes per read of the drive's output: 3 to 128, else 3.
  void SetResponseBuffLength(int32_t lLength);
  // One run: banner, drive chosen and connected, the terminal loop.
  void StartSlaveShell();
  // Sets the drive up, waits for its answer and runs the terminal loop.
  void Connect();
  // The complete line "switch [address]" in the command buffer.
  void SwitchSlave();
  // The registered slave with the device address, active and with a
  // firmware that has the shell; false (and a line) when there is none.
  bool FindLogAddr();
  bool SlaveHasData();
  // The master's phase lets the service channel be used (2 to 4);
  // otherwise a line says so.
  bool SercosPhase0k();
  bool ShowSlaves() { return false; }
  // Transfers with the current slave, safe from deletion of the task;
  // -1 without a slave.
  int32_t ServiceDataWrite(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength);
  int32_t ServiceDataRead(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength);
  // The console delivers characters one by one, without echo.
  void SetIOCTLMode();
  void ClearCommandBuff();
  void ClearResponseBuff();
  // After a run: the console as a terminal again, the closing lines.
  void Onit();

  const char* GetMapFileName() const { return m_acMapFileName; }
  CL_SercosSlave* GetSlave() const { return m_pSlave; }
  uint16_t GetResponseLength() const { return m_uwResponseLength; }
  int32_t GetDevAddr() const { return m_lDevAddr; }
  int32_t GetLastServiceError() const { return m_lLastServiceError; }
  CL_SercosSlaveSymbolFile* GetSymbolFile() const { return m_pSymbolFile; }

 private:
  enum E_Step { STEP_GO_ON, STEP_LINE_MODE, STEP_CHAR_MODE, STEP_END };

  int32_t ClockRate() const;
  // The map file's name from the current slave's device type and five
  // characters of its firmware version text.
  void BuildMapFileName();
  // Up to five attempts to wake the drive's shell; true once it answers.
  bool MakeAttempts();
  bool WriteChar(char c);
  bool WriteWord(uint16_t uwIDN, uint16_t uwValue);
  // The drive's waiting output to the console; false when the read failed.
  bool PollOutput();
  void RunTerminal();
  E_Step CharacterModePass();
  E_Step LineModePass();
  E_Step CompleteLine();
  int32_t CommandLength() const;
  void RestoreSlave(int32_t lLogAddr, int32_t lDevAddr);

  CL_SercosSlaveSymbolFile* m_pSymbolFile;
  CL_SercosSlave* m_pSlave;
  const CL_SercosApp::S_RegisteredSlaves* m_pSlaveList;
  uint16_t m_uwTransferWord;
  char* m_pcCommandBuff;
  char* m_pcResponseBuff;
  char* m_pcWritePos;
  int m_iConsoleChar;
  int m_iWaitingChars;
  uint16_t m_uwResponseLength;
  int32_t m_lLogAddr;
  int32_t m_lDevAddr;
  uint16_t m_uwStatusWord;
  int32_t m_lConnected;
  int32_t m_lAttempts;
  char m_acMapFileName[kMapFileNameSize];
  int32_t m_lLastServiceError;
  char* m_pcEraseChar;
};

extern CL_SercosSlaveShell* g_pSercosSlaveShell;

extern "C" {
// Shell: one monitor run with the drive at rtb-addr (0: none) and the
// given bytes per read; -1 when the monitor does not exist.
int diagmon(int lAddress, int lSpeed);
int diagmonHelp();
}
