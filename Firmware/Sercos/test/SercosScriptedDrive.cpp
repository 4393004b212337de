/*
 * Plays a drive's side of the service channel: it reads the master's control and info words from
 * the MDT and answers in the AT. Each Step is one cycle; a changed handshake bit marks a new
 * request, which Handle decodes and, for the data element, passes on to HandleData. These leave
 * their result in the status and answer members, and Step copies them into the AT at its end. A
 * parameter has to be stored with SetParam before the master selects it, or the selection fails.
 * Commands, busy cycles and a shell are played through counters and buffers that last from one
 * Step to the next.
 */
#include "SercosScriptedDrive.h"

#include <algorithm>
#include <cstddef>

namespace {

// The handshake has the same bit in the master's control word and in the drive's status word, so
// Step can copy it across unshifted.
constexpr uint16_t kHandshake = 0x0001;
constexpr uint16_t kBusy = 0x0002;
constexpr uint16_t kError = 0x0004;
constexpr uint16_t kCommandChange = 0x0020;
// This bit belongs to the command acknowledgement, not to the status word, where the same value is
// kError.
constexpr uint16_t kAckInProgress = 0x0004;
constexpr uint16_t kCodeNotOpen = 0x0001;
constexpr uint16_t kCodeNoIDN = 0x1001;
constexpr uint16_t kShellHasData = 0x0040;

}  // namespace

// Both telegrams are used again in every Step, so they must outlive the drive. The offset is added
// to each MDT read and picks this drive's part of the telegram.
CL_SercosScriptedDrive::CL_SercosScriptedDrive(const CL_SercosTelegram* pAT, const CL_SercosTelegram* pMDT,
                                               uint32_t ulMDTOffset)
    : m_pAT(pAT), m_pMDT(pMDT), m_ulMDTOffset(ulMDTOffset) {
  SetAT(SERCOS_AT_HEADER, static_cast<uint16_t>(AT(SERCOS_AT_HEADER) | SERCOS_AT_HDR_VAL));
  SetAT(SERCOS_AT_STATUS, m_uwStatus);
}

// An existing entry is replaced as a whole. The count of its selections is kept apart and goes on.
CL_SercosScriptedDrive::Param& CL_SercosScriptedDrive::SetParam(uint16_t uwIDN, const Param& rParam) {
  return m_params[uwIDN] = rParam;
}

// Looks the entry up without creating it; an unknown IDN gives null.
CL_SercosScriptedDrive::Param* CL_SercosScriptedDrive::GetParam(uint16_t uwIDN) {
  auto it = m_params.find(uwIDN);
  return it != m_params.end() ? &it->second : nullptr;
}

// Refused selections count too, because Handle raises the count before it looks for the parameter.
int CL_SercosScriptedDrive::Selections(uint16_t uwIDN) const {
  auto it = m_selections.find(uwIDN);
  return it != m_selections.end() ? it->second : 0;
}

std::vector<uint16_t> CL_SercosScriptedDrive::TraceEntry(int lIndex) {
  std::vector<uint16_t> v;
  // Each entry has its own range: index 0 gives 0x100 to 0x107, index 2 gives 0x300 to 0x307.
  for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint16_t>(0x100 * (lIndex + 1) + i));
  return v;
}

void CL_SercosScriptedDrive::HoldDiagnosisTrace(int lEntries) {
  Param command;
  command.auwData = {0xFFFF};
  SetParam(kIdnTraceCommand, command);
  Param count;
  count.auwData = {static_cast<uint16_t>(lEntries)};
  SetParam(kIdnTraceCount, count);
  Param entry;
  entry.bVariable = true;
  // 16 bytes are the eight words of one entry.
  entry.uwMaxLength = 16;
  // Each selection of the entry's IDN delivers the next element, so the master reads the trace by
  // selecting the same IDN again and again.
  for (int i = 0; i < lEntries; ++i) entry.aSequence.push_back(TraceEntry(i));
  SetParam(kIdnTraceEntry, entry);
  const uint16_t auwCounters[] = {kIdnRDIST, kIdnFIBBR, kIdnMSTEarly, kIdnMSTLate, kIdnRERR, kIdnRDISTS, kIdnFIBBRS};
  // The counters get 11 to 17 in the order of the list, so a mixed-up IDN shows in the value.
  uint16_t uwValue = 11;
  for (uint16_t uwIDN : auwCounters) {
    Param counter;
    counter.auwData = {uwValue++};
    SetParam(uwIDN, counter);
  }
}

void CL_SercosScriptedDrive::PlayShell(int lWakeNewlines, const std::string& sPrompt, bool bEcho) {
  m_bShell = true;
  m_bShellEcho = bEcho;
  m_lWakeNewlines = lWakeNewlines;
  m_lNewlines = 0;
  m_sPrompt = sPrompt;
  // With no newline to wait for, the prompt is ready at once; otherwise ShellWritten adds it.
  if (lWakeNewlines == 0) m_sShellOutput += sPrompt;
  Param fixed;
  fixed.auwData = {0};
  SetParam(kIdnStatusSource, fixed);
  SetParam(kIdnStatusBit, fixed);
  SetParam(kIdnResponseLength, fixed);
  SetParam(kIdnShellPending, fixed);
  Param list;
  list.bVariable = true;
  list.uwMaxLength = 128;
  SetParam(kIdnShellInput, list);
  SetParam(kIdnShellOutput, list);
}

void CL_SercosScriptedDrive::ShellSelected(uint16_t uwIDN) {
  if (uwIDN == kIdnShellPending) {
    // The answer is fixed at the moment of selection: 1 while output is waiting, 0 when there is
    // none.
    m_auwSelected = {static_cast<uint16_t>(m_sShellOutput.empty() ? 0 : 1)};
  } else if (uwIDN == kIdnShellOutput) {
    // One read takes at most the response length; bytes low first.
    const size_t n = std::min<size_t>(m_uwResponseLength, m_sShellOutput.size());
    // An odd count is rounded up to whole words: "abc" becomes 0x6261 and 0x0063.
    m_auwSelected.assign((n + 1) / 2, 0);
    for (size_t i = 0; i < n; ++i)
      m_auwSelected[i / 2] |= static_cast<uint16_t>(static_cast<uint8_t>(m_sShellOutput[i]) << (8 * (i % 2)));
    // The text leaves the buffer on selection, not when its words are read, so a second selection
    // brings the part that follows.
    m_sShellOutput.erase(0, n);
  }
}

void CL_SercosScriptedDrive::ShellWritten(uint16_t uwIDN, const std::vector<uint16_t>& auwWords) {
  if (auwWords.empty()) return;
  if (uwIDN == kIdnResponseLength) {
    m_uwResponseLength = auwWords[0];
    m_auwResponseLengths.push_back(auwWords[0]);
  } else if (uwIDN == kIdnShellInput) {
    // Each write carries one character, the low byte of its first word.
    const char c = static_cast<char>(auwWords[0] & 0xFF);
    m_sShellInput += c;
    if (m_bShellEcho) m_sShellOutput += c;
    // From the given newline on, every further one brings a prompt too: with 2, the first newline
    // gives none, the second and third one each.
    if (c == '\n' && ++m_lNewlines >= m_lWakeNewlines) m_sShellOutput += m_sPrompt;
  }
}

// The error bit stays set until the next request, when Handle clears it.
void CL_SercosScriptedDrive::Fail(uint16_t uwCode) {
  m_uwStatus |= kError;
  m_uwAnswer = uwCode;
}

void CL_SercosScriptedDrive::Step() {
  uint16_t uwHeader = AT(SERCOS_AT_HEADER);
  uwHeader = m_bWithholdVAL ? static_cast<uint16_t>(uwHeader & ~SERCOS_AT_HDR_VAL)
                            : static_cast<uint16_t>(uwHeader | SERCOS_AT_HDR_VAL);
  SetAT(SERCOS_AT_HEADER, uwHeader);

  const uint16_t uwControl = MDT(m_ulMDTOffset + SERCOS_MDT_CONTROL);
  const uint16_t uwInfo = MDT(m_ulMDTOffset + SERCOS_MDT_SERVICE_INFO);
  // The same words seen again with an unchanged handshake bit are still the old request and are
  // not handled twice.
  if ((uwControl & kHandshake) != m_uwMasterHandshake) {
    m_uwMasterHandshake = uwControl & kHandshake;
    m_aRequests.push_back({uwControl, uwInfo});
    Handle(uwControl, uwInfo);
    // With the handshake withheld the request is still carried out, but the master does not see it
    // acknowledged.
    if (!m_bWithholdHandshake)
      m_uwStatus = static_cast<uint16_t>((m_uwStatus & ~kHandshake) | m_uwMasterHandshake);
    // The count starts after the request is handled: with 2, this Step and the next show busy and
    // an info word of 0, and the third shows the answer.
    m_lBusyLeft = m_lBusyCycles;
  }
  // A running command reaches its end; a cleared one lets its bits go.
  if (m_pCommand != nullptr && m_lCommandLeft > 0 && --m_lCommandLeft == 0) {
    // The countdown runs in the same Step as the request, so a command of 1 cycle ends at once and
    // one of 2 in the next Step. The master sees the new acknowledgement when it selects the
    // command again.
    m_uwStatus |= kCommandChange;
    m_uwCommandAck = m_pCommand->uwCommandAck;
  }
  if (m_lClearLeft > 0 && --m_lClearLeft == 0) {
    m_uwStatus &= static_cast<uint16_t>(~kCommandChange);
    m_uwCommandAck = 0;
    m_pCommand = nullptr;
  }
  // The state is read before counting down, so that the last busy cycle is still shown as busy.
  const bool bBusy = m_lBusyLeft > 0;
  if (bBusy) --m_lBusyLeft;
  const uint16_t uwShell = m_bShell && !m_sShellOutput.empty() ? kShellHasData : 0;
  // Busy and shell bits are added only to the word sent; m_uwStatus itself does not keep them.
  SetAT(SERCOS_AT_STATUS, static_cast<uint16_t>((m_uwStatus & ~kBusy) | (bBusy ? kBusy : 0) | uwShell));
  SetAT(SERCOS_AT_SERVICE_INFO, bBusy ? 0 : m_uwAnswer);
}

// Bit 1 means write, bit 2 the last word and bits 3 to 5 the element: 0x3E is the last word of a
// write to element 7.
void CL_SercosScriptedDrive::Handle(uint16_t uwControl, uint16_t uwInfo) {
  const bool bWrite = (uwControl & 0x0002) != 0;
  const bool bLast = (uwControl & 0x0004) != 0;
  const int lElement = (uwControl >> 3) & 7;
  m_uwStatus &= static_cast<uint16_t>(~kError);
  if (lElement == m_lFailElement) {
    // The planned failure happens once; -1 matches none of the elements 0 to 7.
    m_lFailElement = -1;
    Fail(m_uwFailCode);
    return;
  }
  switch (lElement) {
    case 0:
      // Element 0 closes the parameter, and data requests are refused until another one is
      // selected.
      m_pCurrent = nullptr;
      m_uwAnswer = 0;
      return;
    case 1: {
      if (!bWrite) {
        m_uwAnswer = m_uwCurrentIDN;
        return;
      }
      m_uwCurrentIDN = uwInfo;
      m_pCurrent = nullptr;
      const int n = ++m_selections[uwInfo];
      // Only the chosen selection of this IDN fails; those before and after it go through.
      if (uwInfo == m_uwFailIDN && n == m_lFailNth) {
        Fail(m_uwFailCode);
        return;
      }
      auto it = m_params.find(uwInfo);
      if (it == m_params.end()) {
        Fail(kCodeNoIDN);
        return;
      }
      Param& p = it->second;
      m_pCurrent = &p;
      m_lIndex = 0;
      m_auwWriting.clear();
      // Selection n delivers element n - 1 of the sequence; once it is used up, the parameter
      // reads as an empty list.
      if (!p.aSequence.empty())
        m_auwSelected = static_cast<size_t>(n - 1) < p.aSequence.size() ? p.aSequence[static_cast<size_t>(n - 1)]
                                                                        : std::vector<uint16_t>();
      else
        m_auwSelected = p.auwData;
      // This must follow the lines above, because it replaces the words they selected.
      if (m_bShell) ShellSelected(uwInfo);
      // Only the command last started answers with its acknowledgement; other parameters answer 0.
      m_uwAnswer = p.bCommand && m_pCommand == &p ? m_uwCommandAck : 0;
      return;
    }
    case 7:
      if (m_pCurrent == nullptr) {
        Fail(kCodeNotOpen);
        return;
      }
      HandleData(bWrite, bLast, uwInfo);
      return;
    default:
      // Elements 2 to 6 answer 0 without an error.
      m_uwAnswer = 0;
      return;
  }
}

// Handle has already refused the request if no parameter is open, so m_pCurrent is valid here.
void CL_SercosScriptedDrive::HandleData(bool bWrite, bool bLast, uint16_t uwInfo) {
  Param& p = *m_pCurrent;
  m_uwAnswer = 0;
  if (p.bCommand && bWrite) {
    if (uwInfo == 3) {
      m_pCommand = &p;
      // Starting again cancels a clearing still under way; Step counts only values above 0, so -1
      // means idle.
      m_lClearLeft = -1;
      m_uwStatus &= static_cast<uint16_t>(~kCommandChange);
      m_uwCommandAck = 0x0007;
      m_lCommandLeft = p.lCommandCycles;
      // Step would not count a value of 0 down, so such a command has to end here.
      if (m_lCommandLeft == 0) {
        m_uwStatus |= kCommandChange;
        m_uwCommandAck = p.uwCommandAck;
      }
    } else if (uwInfo == 0) {
      m_lCommandLeft = -1;
      if (p.lClearCycles > 0) {
        m_lClearLeft = p.lClearCycles;
        // m_pCommand stays set while the clearing runs, so a selection can still read this
        // acknowledgement; Step drops both at the end.
        m_uwCommandAck |= kAckInProgress;
      } else {
        m_uwStatus &= static_cast<uint16_t>(~kCommandChange);
        m_uwCommandAck = 0;
        m_pCommand = nullptr;
      }
    }
    return;
  }
  if (bWrite) {
    // A list's two length words come first.
    if (!(p.bVariable && m_lIndex < 2)) m_auwWriting.push_back(uwInfo);
    // The index also counts the two length words, which are not stored: a list written as five
    // words keeps the last three.
    ++m_lIndex;
    if (bLast) {
      // The parameter changes only with the last word, so an unfinished write leaves its old data
      // in place.
      p.auwData = m_auwWriting;
      m_aWrites.push_back({m_uwCurrentIDN, m_auwWriting});
      if (m_bShell) ShellWritten(m_uwCurrentIDN, m_auwWriting);
    }
    return;
  }
  const std::vector<uint16_t>& d = m_auwSelected;
  const uint16_t uwBytes = static_cast<uint16_t>(2 * d.size());
  size_t k = static_cast<size_t>(m_lIndex);
  if (p.bVariable) {
    if (m_lIndex == 0) {
      // A list is read as its length in bytes, its maximum length, then its data. A report length
      // of 0 or more replaces the true length, so the two can be made to differ.
      m_uwAnswer = p.lReportLength >= 0 ? static_cast<uint16_t>(p.lReportLength) : uwBytes;
      ++m_lIndex;
      return;
    }
    if (m_lIndex == 1) {
      // A maximum of 0 stands for none given, and the actual length is reported in its place.
      m_uwAnswer = p.uwMaxLength != 0 ? p.uwMaxLength : uwBytes;
      ++m_lIndex;
      return;
    }
    // Behind the two length words, index 2 is the first data word.
    k -= 2;
  }
  // Reading past the end gives 0 and no error.
  m_uwAnswer = k < d.size() ? d[k] : 0;
  ++m_lIndex;
}
