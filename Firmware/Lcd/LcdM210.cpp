#include "LcdM210.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Kel7Parameter.h"
#include "Quorvane.h"
#include "TimeDiff.h"
#include "ifLib.h"
#include "regAccess.h"

namespace {
constexpr uint8_t kFunctionSet = 0x38, kDisplayOn = 0x0C, kLine1 = 0x80, kLine2 = 0xC0;
constexpr uint32_t kByteUs = 39;
constexpr unsigned short kBootFinished = 0xF000;
}  // namespace

CL_LcdM210::CL_LcdM210(volatile uint8_t* pucCommandReg, volatile uint8_t* pucDataReg,
                       CL_FastDeviceReplacementManager* pFDR)
    : CL_Lcd(kWidth, kLines, pFDR), m_pucCommandReg(pucCommandReg), m_pucDataReg(pucDataReg) {
  Command(kFunctionSet);
  Command(kDisplayOn);
  ClearCompleteDisplay();
}

uint32_t CL_LcdM210::WaitUs(uint32_t ulUs) {
  const uint64_t ullStart = CL_TimeDiff::GetTsc64();
  const uint64_t ullNs = 2ull * ulUs * 1000ull;
  // Never endless: without the counter's calibration (at most 10 GHz
  // counts), or with a counter that stands still, the reads are counted;
  // that many reads take far longer than any wait asked for here.
  const uint64_t ullMaxCounts = ullNs * 10;
  constexpr unsigned kMaxReads = 100000;
  uint64_t ullDone = 0;
  for (unsigned i = 0; i < kMaxReads; ++i) {
    const uint64_t ullCounts = CL_TimeDiff::GetTsc64() - ullStart;
    ullDone = CL_TimeDiff::CalculateTimeDiffInt(ullCounts);
    if (ullDone >= ullNs || (ullDone == 0 && ullCounts >= ullMaxCounts)) break;
  }
  return static_cast<uint32_t>(ullDone / 1000);
}

void CL_LcdM210::Command(uint8_t uc) {
  regWrite8(m_pucCommandReg, uc);
  WaitUs(kByteUs);
}

void CL_LcdM210::Data(char c) {
  regWrite8(m_pucDataReg, static_cast<uint8_t>(GetDisplayHexCodeFromAsciiCode(c)));
  WaitUs(kByteUs);
}

void CL_LcdM210::SetPos(int lLine, int lColumn) {
  Command(static_cast<uint8_t>((lLine == 2 ? kLine2 : kLine1) + lColumn - 1));
}

void CL_LcdM210::ChangeMessageInLine(int lLine, int lColumn, const char* pcText, unsigned ulCount) {
  if (lColumn < 1 || lColumn > static_cast<int>(kWidth)) return;
  ulCount = std::min<unsigned>(ulCount, kWidth - lColumn + 1);
  SetPos(lLine, lColumn);
  for (unsigned i = 0; i < ulCount; ++i) Data(pcText[i]);
}

void CL_LcdM210::ChangeMessageOnDisplay(int lLine, int lColumn, const char* pcText, unsigned ulCount) {
  if (m_bNoMoreDisplayCommunication || pcText == nullptr) return;
  if (lColumn < 1 || lColumn > static_cast<int>(kWidth)) return;
  if (lLine == 1) {
    const unsigned ulFits = kWidth - lColumn + 1;
    if (ulCount > ulFits) {
      ChangeMessageInLine(1, lColumn, pcText, ulFits);
      ChangeMessageInLine(2, 1, pcText + ulFits, ulCount - ulFits);
    } else {
      ChangeMessageInLine(1, lColumn, pcText, ulCount);
    }
  } else if (lLine == 2) {
    ChangeMessageInLine(2, lColumn, pcText, ulCount);
  }
}

void CL_LcdM210::WriteImage(const char* pcImage) {
  if (m_bNoMoreDisplayCommunication) return;
  ChangeMessageInLine(1, 1, pcImage, kWidth);
  ChangeMessageInLine(2, 1, pcImage + kWidth, kWidth);
}

int CL_LcdM210::ClearLine(int lLine) {
  if (m_bNoMoreDisplayCommunication) return 0;
  if (lLine < 1 || lLine > static_cast<int>(kLines)) return kPosError;
  SetPosLineBegin(lLine);
  for (uint32_t i = 0; i < kWidth; ++i) Data(' ');
  return ClearMessageLine(lLine);
}

int CL_LcdM210::ClearCompleteDisplay() {
  ClearLine(1);
  ClearLine(2);
  return 0;
}

int CL_LcdM210::Set(int lLine, int lColumn, const char* pcText, unsigned ulLength) {
  const int r = SetMessage(lLine, lColumn, pcText, ulLength);
  if (r == 0) ChangeMessageOnDisplay(lLine, lColumn, pcText, ulLength != 0 ? ulLength : std::strlen(pcText));
  return r;
}

int CL_LcdM210::SetLine(int lLine, const char* pcText, unsigned ulLength) {
  if (pcText == nullptr) return kPosError;
  if (ulLength == 0) ulLength = static_cast<unsigned>(std::strlen(pcText));
  ClearLine(lLine);
  return Set(lLine, 1, pcText, ulLength);
}

int CL_LcdM210::SetDisplayMessage(char cClearMask, const char* pcText, int lLine, int lColumn, unsigned ulLength) {
  if (pcText == nullptr) return kPosError;
  if (ulLength == 0) ulLength = static_cast<unsigned>(std::strlen(pcText));
  if (!Take(m_pSemDisplay)) return kSemError;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  if (cClearMask & 1) ClearLine(1);
  if (cClearMask & 2) ClearLine(2);
  if (CheckPositionInDisplay(lLine, lColumn, ulLength) != 0) {
    const int lRest = static_cast<int>(kWidth * kLines) - lColumn - static_cast<int>(kWidth) * (lLine - 1) + 1;
    ulLength = lRest > 0 ? static_cast<unsigned>(lRest) : 0;
  }
  // A text shorter than the cut length is written only as far as it goes.
  ulLength = static_cast<unsigned>(strnlen(pcText, ulLength));
  if (ulLength != 0) Set(lLine, lColumn, pcText, ulLength);
  semGive(m_pSemDisplay);
  return 0;
}

int CL_LcdM210::SetDisplayMessage(char cClearMask, char cWriteMask, const char* pcLine1, const char* pcLine2,
                                  const char*, const char*) {
  if (!Take(m_pSemDisplay)) return kSemError;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  const char* apc[2] = {pcLine1, pcLine2};
  for (int k = 1; k <= 2; ++k)
    if ((cClearMask | cWriteMask) & (1 << (k - 1))) ClearLine(k);
  for (int k = 1; k <= 2; ++k)
    if ((cWriteMask & (1 << (k - 1))) && apc[k - 1] != nullptr)
      SetLine(k, apc[k - 1], static_cast<unsigned>(strnlen(apc[k - 1], kWidth)));
  semGive(m_pSemDisplay);
  return 0;
}

int CL_LcdM210::ChangeDisplayMode_IEC(int lMode) {
  if (!Take(m_pSemDisplayMode)) return kSemError;
  int r = CL_Lcd::ChangeDisplayMode_IEC(lMode);
  if (r == 0) WriteImage(lMode == eIECMode ? m_pIECDisplayText : m_pSystemDisplayText);
  if (r == kAlreadySet) r = 0;
  semGive(m_pSemDisplayMode);
  return r;
}

int CL_LcdM210::ChangeDisplayMode_System(int lMode) {
  if (!Take(m_pSemDisplayMode)) return kSemError;
  int r = CL_Lcd::ChangeDisplayMode_System(lMode);
  if (r == 0) WriteImage(m_pSystemDisplayText);
  if (r == kAlreadySet) r = 0;
  semGive(m_pSemDisplayMode);
  return r;
}

int CL_LcdM210::ShiftOneLineDown() {
  ChangeMessageInLine(2, 1, m_pIECDisplayText, kWidth);
  ClearLine(1);
  return 0;
}

int CL_LcdM210::ShiftOneLineUp() {
  ChangeMessageInLine(1, 1, m_pIECDisplayText + kWidth, kWidth);
  ClearLine(2);
  return 0;
}

int CL_LcdM210::ResetScreen(const char* pcText) {
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  m_bNoMoreDisplayCommunication = false;
  ClearCompleteDisplay();
  return SetLine(1, pcText, 0);
}

int CL_LcdM210::Softwarereset() { return ResetScreen("SoftwareReset"); }
int CL_LcdM210::Shutdown() { return ResetScreen("Shutdown"); }

int CL_LcdM210::RefreshBootState(unsigned short usState) {
  Set(1, 11, "      ", 6);
  if (usState != kBootFinished) SetInt32(1, 11, usState);
  return 0;
}

int CL_LcdM210::RefreshIpAddress() {
  char ac[32] = {};
  if (ifAddrGet(g_pcEthernetContrName, ac) != OK) ac[0] = '\0';
  ac[19] = '\0';
  return SetLine(2, ac[0] != '\0' ? ac : " ", static_cast<unsigned>(std::min<size_t>(std::strlen(ac), kWidth)));
}

std::string CL_LcdM210::FirmwareVersion9() const {
  constexpr uint32_t kParFwVersion = 0x3A000014;
  char ac[256] = {};
  if (g_pQuorvane == nullptr || g_pQuorvane->LesePar(static_cast<int>(kParFwVersion), ac) != 0) return "";
  return std::string(ac, strnlen(ac, 9));
}

int CL_LcdM210::SetDefaultDisplay() {
  CL_Lcd::SetDefaultDisplay();
  char ac[32] = {};
  if (ifAddrGet(g_pcEthernetContrName, ac) != OK) ac[0] = '\0';
  ac[19] = '\0';
  ClearCompleteDisplay();
  const std::string s = FirmwareVersion9();
  if (!s.empty()) SetLine(1, s.c_str(), 0);
  if (ac[0] != '\0') SetLine(2, ac, static_cast<unsigned>(std::min<size_t>(std::strlen(ac), kWidth)));
  return 0;
}

int CL_LcdM210::Init() {
  ClearLine(1);
  const std::string s = FirmwareVersion9();
  if (!s.empty()) SetLine(1, s.c_str(), 0);
  return CL_Lcd::Init();
}

int CL_LcdM210::BatteryEmptySync() {
  if (!Take(m_pSemDisplay)) return kSemError;
  m_bBatteryEmptyShown = true;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  m_bNoMoreDisplayCommunication = false;
  ClearCompleteDisplay();
  SetLine(1, "Empty Battery", 0);
  m_bDiagMessageActive = true;
  semGive(m_pSemDisplay);
  return 0;
}

int CL_LcdM210::SetPredefinedDisplayMessages(E_Display_PredefinedMessages eMessage, int lArgument,
                                             const char* pcText) {
  if (!Take(m_pSemDisplay)) return kSemError;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  switch (eMessage) {
    case eClearCompleteDisplay: ClearCompleteDisplay(); break;
    case eClearLine:
      for (int k = 1; k <= 2; ++k)
        if (lArgument & (1 << (k - 1))) ClearLine(k);
      break;
    case eDefaultDisplay: SetDefaultDisplay(); break;
    case eSoftwareReset: Softwarereset(); break;
    case eShutdown: Shutdown(); break;
    case eRefreshIpAdress: RefreshIpAddress(); break;
    case eRefreshBootState: RefreshBootState(static_cast<unsigned short>(lArgument & 0xFFFF)); break;
    case eBatteryEmpty: BatteryEmptyAsync(); break;
    case eTempWarning: TempWarning("", "     Temp < 5\xB0" "C"); break;
    case eFPGAUpdateStart: FGPAUpdateStart(pcText); break;
    case eFPGAUpdateEnd: FGPAUpdateEnd(); break;
    default: break;
  }
  semGive(m_pSemDisplay);
  return 0;
}

int CL_LcdM210::Show() {
  printf("CL_LcdM210::Show()\n");
  printf("==============\n");
  printf("m_pucCommandReg   =0x%lX\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pucCommandReg)));
  printf("m_pucDataReg      =0x%lX\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pucDataReg)));
  fflush(stdout);
  return CL_Lcd::Show();
}
