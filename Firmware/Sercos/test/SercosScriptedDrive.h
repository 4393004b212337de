#pragma once
// A Sercos II drive for tests, scripted on the dual-port words of its AT
// and of its part of the MDT: once per simulated cycle (Step) it reads the
// master's service-channel request and answers it in its AT the way a
// drive would: handshake, busy, error bit with a code, lengths and data of
// its parameters, procedure commands with their change bit and
// acknowledgement. It can withhold VAL or its handshake, stay busy, and
// fail chosen requests.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SercosTelegram.h"

class CL_SercosScriptedDrive {
 public:
  // One parameter (IDN) of the drive.
  struct Param {
    std::vector<uint16_t> auwData;  // operation data, also what a write leaves
    bool bVariable = false;         // a list: current and maximum length come first
    int lReportLength = -1;         // current length reported (bytes); -1: the data's
    uint16_t uwMaxLength = 0;       // maximum length reported (bytes); 0: the data's
    // Each selection of the IDN delivers the next of these as its data
    // (a diagnosis trace read entry by entry); empty once they run out.
    std::vector<std::vector<uint16_t>> aSequence;
    // A procedure command: writing 3 starts it, 0 clears it.
    bool bCommand = false;
    int lCommandCycles = 1;          // cycles until the change bit; -1 never
    uint16_t uwCommandAck = 0x0003;  // acknowledgement once the change bit is up
    int lClearCycles = 0;            // cycles the change and in-progress bits stay after the clear
  };
  struct Request {
    uint16_t uwControl;  // the MDT control word as the drive saw it
    uint16_t uwInfo;
  };
  struct Write {
    uint16_t uwIDN;
    std::vector<uint16_t> auwWords;  // operation data written (lengths not included)
  };

  static constexpr uint16_t kIdnTraceCommand = 0x828F;  // P-0-0655
  static constexpr uint16_t kIdnTraceCount = 0x8290;    // P-0-0656
  static constexpr uint16_t kIdnTraceEntry = 0x8292;    // P-0-0658
  static constexpr uint16_t kIdnRDIST = 0x8293;         // P-0-0659
  static constexpr uint16_t kIdnFIBBR = 0x8294;         // P-0-0660
  static constexpr uint16_t kIdnMSTEarly = 0x8295;      // P-0-0661
  static constexpr uint16_t kIdnMSTLate = 0x8296;       // P-0-0662
  static constexpr uint16_t kIdnRERR = 0x8297;          // P-0-0663
  static constexpr uint16_t kIdnRDISTS = 0x82A0;        // P-0-0672
  static constexpr uint16_t kIdnFIBBRS = 0x82A1;        // P-0-0673

  // The drive's AT and the MDT with its container's offset, as the slave
  // holds them; the drive reads and writes their words in the shadow, as
  // the slave's engine sees them without a cycle. Its handshake starts
  // equal to the master's after the telegram preparation (1), and its AT
  // is valid.
  CL_SercosScriptedDrive(const CL_SercosTelegram* pAT, const CL_SercosTelegram* pMDT, uint32_t ulMDTOffset);

  Param& SetParam(uint16_t uwIDN, const Param& rParam);
  Param* GetParam(uint16_t uwIDN);
  // The diagnosis parameters: trace command word, lEntries trace entries
  // (entry k: words 0x1000·(k+1) + 0..7), the counters 11, 12, 13, 14, 15
  // (RDIST, FIBBR, MST early, MST late, RERR) and 16, 17 (RDIST S, FIBBR S).
  void HoldDiagnosisTrace(int lEntries);
  static std::vector<uint16_t> TraceEntry(int lIndex);

  void WithholdVAL(bool bOn) { m_bWithholdVAL = bOn; }
  void WithholdHandshake(bool bOn) { m_bWithholdHandshake = bOn; }
  // Every later request is answered busy for n cycles first.
  void BusyCycles(int n) { m_lBusyCycles = n; }
  // The next request of this element (0 close, 1 IDN, 7 data) raises the
  // error bit with uwCode (lElement -1: no more).
  void FailElement(int lElement, uint16_t uwCode) {
    m_lFailElement = lElement;
    m_uwFailCode = uwCode;
  }
  // The lNth selection (1 ..) of uwIDN raises the error bit with uwCode.
  void FailSelection(uint16_t uwIDN, int lNth, uint16_t uwCode) {
    m_uwFailIDN = uwIDN;
    m_lFailNth = lNth;
    m_uwFailCode = uwCode;
  }

  // The drive's command shell on its parameters: S-0-0305 and S-0-0415
  // accepted, every character written to P-0-0646 recorded (and echoed
  // into the output when bEcho), P-0-0648 stored, output waiting in
  // P-0-0647 (each read takes at most the stored length, 128 until one is
  // written), P-0-0649 and status bit 6 set while output waits. The shell
  // wakes with the prompt once lWakeNewlines newlines came in (0: it has
  // the prompt waiting from the start) and answers every later newline
  // with it.
  static constexpr uint16_t kIdnStatusSource = 0x0131;    // S-0-0305
  static constexpr uint16_t kIdnStatusBit = 0x019F;       // S-0-0415
  static constexpr uint16_t kIdnShellInput = 0x8286;      // P-0-0646
  static constexpr uint16_t kIdnShellOutput = 0x8287;     // P-0-0647
  static constexpr uint16_t kIdnResponseLength = 0x8288;  // P-0-0648
  static constexpr uint16_t kIdnShellPending = 0x8289;    // P-0-0649
  void PlayShell(int lWakeNewlines, const std::string& sPrompt = "> ", bool bEcho = false);
  // A parameter the drive does not know any more: its selection fails.
  void Refuse(uint16_t uwIDN) { m_params.erase(uwIDN); }
  void ShellOutput(const std::string& s) { m_sShellOutput += s; }
  const std::string& ShellInput() const { return m_sShellInput; }
  void ClearShellInput() { m_sShellInput.clear(); }
  bool ShellPending() const { return !m_sShellOutput.empty(); }
  // The P-0-0648 values written, in order.
  const std::vector<uint16_t>& ResponseLengths() const { return m_auwResponseLengths; }

  // One bus cycle: the master's request of the last cycle, then the AT.
  void Step();

  const std::vector<Request>& Requests() const { return m_aRequests; }
  const std::vector<Write>& Writes() const { return m_aWrites; }
  // How often each IDN was selected.
  int Selections(uint16_t uwIDN) const;
  void ClearLog() {
    m_aRequests.clear();
    m_aWrites.clear();
  }

 private:
  void Handle(uint16_t uwControl, uint16_t uwInfo);
  void HandleData(bool bWrite, bool bLast, uint16_t uwInfo);
  void Fail(uint16_t uwCode);
  void ShellSelected(uint16_t uwIDN);
  void ShellWritten(uint16_t uwIDN, const std::vector<uint16_t>& auwWords);

  uint16_t AT(uint16_t uwWord) const { return m_pAT->ReadWord(uwWord); }
  void SetAT(uint16_t uwWord, uint16_t uw) const { m_pAT->WriteWord(uwWord, uw); }
  uint16_t MDT(uint32_t ulWord) const { return m_pMDT->ReadWord(static_cast<uint16_t>(ulWord)); }

  const CL_SercosTelegram* m_pAT;
  const CL_SercosTelegram* m_pMDT;
  uint32_t m_ulMDTOffset;
  std::map<uint16_t, Param> m_params;
  std::map<uint16_t, int> m_selections;

  bool m_bWithholdVAL = false;
  bool m_bWithholdHandshake = false;
  int m_lBusyCycles = 0;
  int m_lFailElement = -1;
  uint16_t m_uwFailIDN = 0;
  int m_lFailNth = 0;
  uint16_t m_uwFailCode = 0;

  uint16_t m_uwMasterHandshake = 1;
  uint16_t m_uwStatus = 1;
  uint16_t m_uwAnswer = 0;
  int m_lBusyLeft = 0;
  Param* m_pCurrent = nullptr;
  uint16_t m_uwCurrentIDN = 0;
  std::vector<uint16_t> m_auwSelected;  // the data of this selection
  int m_lIndex = 0;                     // element-7 words exchanged since the selection
  std::vector<uint16_t> m_auwWriting;
  // The running command.
  Param* m_pCommand = nullptr;
  int m_lCommandLeft = -1;
  int m_lClearLeft = -1;
  uint16_t m_uwCommandAck = 0;

  std::vector<Request> m_aRequests;
  std::vector<Write> m_aWrites;

  // The shell.
  bool m_bShell = false;
  bool m_bShellEcho = false;
  int m_lWakeNewlines = 0;
  int m_lNewlines = 0;
  std::string m_sPrompt;
  std::string m_sShellInput;
  std::string m_sShellOutput;
  uint16_t m_uwResponseLength = 128;
  std::vector<uint16_t> m_auwResponseLengths;
};
