#include "LcdM410M610N610.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Kel7Parameter.h"
#include "PIC.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "ifLib.h"

namespace {

constexpr uint32_t kParDiagMsg = 0x3A00000B, kParSubNetMask = 0x3A000005, kParGateway = 0x3A000004,
                   kParHwCode = 0x3A000040, kParSerialNumber = 0x3A000041;
constexpr unsigned short kBootFinished = 0xF000;

}  // namespace

CL_LcdM410M610N610::CL_LcdM410M610N610(CL_FastDeviceReplacementManager* pFDRManager)
    : CL_Lcd(kWidth, kLines, pFDRManager) {
  for (char*& p : m_pMenuePage) {
    p = new char[kScreen];
    std::memset(p, ' ', kScreen);
  }
  std::memset(m_sDisplayBeforeMenue, ' ', kScreen);
  ClearAllMessages();
}

CL_LcdM410M610N610::~CL_LcdM410M610N610() {
  for (char* p : m_pMenuePage) delete[] p;
}

int CL_LcdM410M610N610::SendToDriver(const char* pcText, bool bSync) {
  return g_pPIC != nullptr ? g_pPIC->ChangeMessageOnDisplay(pcText, bSync) : 0;
}

int CL_LcdM410M610N610::Send(bool bSync) {
  if (!HasDriver() || m_bNoMoreDisplayCommunication) return 0;
  if (m_eDisplayMode == eIECMode) {
    if (g_pPIC != nullptr) g_pPIC->IncrementIECSetDisplayMessageCount();
    return SendToDriver(m_pIECDisplayText, false);
  }
  return SendToDriver(m_pSystemDisplayText, bSync);
}

int CL_LcdM410M610N610::ChangeMessageOnDisplay() { return Send(false); }
int CL_LcdM410M610N610::ChangeMessageOnDisplaySynchronous() {
  if (!HasDriver() || m_bNoMoreDisplayCommunication) return 0;
  return SendToDriver(m_pSystemDisplayText, true);
}

std::string CL_LcdM410M610N610::Param(uint32_t ulLogAdr) {
  char ac[256] = {};
  if (g_pQuorvane == nullptr || g_pQuorvane->LesePar(static_cast<int>(ulLogAdr), ac) != 0) return "";
  ac[sizeof ac - 1] = '\0';
  return ac;
}

std::string CL_LcdM410M610N610::IpAddress() {
  char ac[32] = {};
  if (ifAddrGet(g_pcEthernetContrName, ac) != OK) return "";
  ac[19] = '\0';
  return ac;
}

void CL_LcdM410M610N610::Line(int lLine, const char* pcText, int lColumn) {
  const size_t n = std::min<size_t>(std::strlen(pcText), kWidth - lColumn + 1);
  if (n != 0) SetMessage(lLine, lColumn, pcText, static_cast<unsigned>(n));
}

std::string CL_LcdM410M610N610::StatusLine1() {
  char ac[kWidth + 1];
  const char* pcModel = GetHwTypeString();
  snprintf(ac, sizeof ac, "%s %s", pcModel != nullptr ? pcModel : "", kFirmwareRelease);
  return ac;
}

int CL_LcdM410M610N610::BootMessage(const char* pcText) {
  if (pcText == nullptr) return kPosError;
  const std::string s = *pcText != '\0' ? std::string(pcText) : StatusLine1();
  return SetLine(1, s.c_str(), static_cast<unsigned>(std::min(s.size(), kWidth)));
}

void CL_LcdM410M610N610::WriteStatusScreen() {
  ClearAllMessages();
  Line(1, StatusLine1().c_str());
  Line(2, IpAddress().c_str());
  char ac[kWidth + 1];
  snprintf(ac, sizeof ac, "%.4X", g_pQuorvane != nullptr ? g_pQuorvane->GetConfigReg() : 0u);
  Line(4, ac);
  Line(4, "-", 5);
  if (g_pPIC != nullptr) {
    const char* pcVersion = g_pPIC->GetPICVersionString();
    char acVer[15] = {};
    if (g_pPIC->IsNewPinOutActive())
      snprintf(acVer, sizeof acVer, "%.9s", std::strlen(pcVersion) > 5 ? pcVersion + 5 : "");
    else
      snprintf(acVer, sizeof acVer, "%.14s", pcVersion);
    Line(4, acVer, 6);
  }
}

void CL_LcdM410M610N610::PutPage(size_t ulPage, int lLine, int lColumn, const char* pcText) {
  const size_t ulAt = static_cast<size_t>(lLine - 1) * kWidth + lColumn - 1;
  const size_t n = std::min(std::strlen(pcText), kWidth - lColumn + 1);
  std::memcpy(m_pMenuePage[ulPage] + ulAt, pcText, n);
}

void CL_LcdM410M610N610::FillPages() {
  for (char* p : m_pMenuePage) std::memset(p, ' ', kScreen);
  PutPage(0, 1, 1, ">");
  PutPage(0, 1, 3, "Versions");
  PutPage(0, 2, 3, "HCode/SerialNo");
  PutPage(0, 3, 3, "Diagnosis");
  PutPage(0, 4, 3, "IP-Address");
  char ac[kWidth + 1];
  snprintf(ac, sizeof ac, "FW   :%s", kFirmwareRelease);
  PutPage(1, 1, 1, ac);
  snprintf(ac, sizeof ac, "FPGA :%.4X", g_pQuorvane != nullptr ? g_pQuorvane->GetConfigReg() : 0u);
  PutPage(1, 2, 1, ac);
  if (g_pPIC != nullptr) {
    snprintf(ac, sizeof ac, "PIC  :%.14s", g_pPIC->GetPICVersionString());
    PutPage(1, 3, 1, ac);
  }
  PutPage(2, 1, 1, "SerialNo:");
  PutPage(2, 2, 1, Param(kParSerialNumber).c_str());
  PutPage(2, 3, 1, "HwCode:");
  PutPage(2, 4, 1, Param(kParHwCode).c_str());
  PutPage(3, 1, 1, "DiagMsg :");
  PutPage(3, 2, 1, Param(kParDiagMsg).c_str());
  PutPage(4, 1, 1, "IP  :");
  PutPage(4, 1, 6, IpAddress().c_str());
  PutPage(4, 2, 1, "Mask:");
  PutPage(4, 2, 6, Param(kParSubNetMask).c_str());
  PutPage(4, 3, 1, "GW  :");
  PutPage(4, 3, 6, Param(kParGateway).c_str());
}

int CL_LcdM410M610N610::Init() {
  m_cSelector = '>';
  WriteStatusScreen();
  ChangeMessageOnDisplay();
  std::memcpy(m_sDisplayBeforeMenue, m_pSystemDisplayText, kScreen);
  FillPages();
  return CL_Lcd::Init();
}

int CL_LcdM410M610N610::Show() {
  printf("CL_LcdM410M610N610::Show()\n");
  printf("==============\n");
  printf("Display-String:\n");
  printf("%.*s\n", static_cast<int>(kScreen), m_pSystemDisplayText);
  printf("m_lPositionMenue = %d\n", m_lPositionMenue);
  fflush(stdout);
  return CL_Lcd::Show();
}

// --- Text operations ------------------------------------------------------

int CL_LcdM410M610N610::Set(int lLine, int lColumn, const char* pcText, unsigned ulLength) {
  const int r = SetMessage(lLine, lColumn, pcText, ulLength);
  if (r == 0) ChangeMessageOnDisplay();
  return r;
}

int CL_LcdM410M610N610::SetLine(int lLine, const char* pcText, unsigned ulLength) {
  if (pcText == nullptr) return kPosError;
  if (ulLength == 0) ulLength = static_cast<unsigned>(std::strlen(pcText));
  if (ClearMessageLine(lLine) != 0) return kPosError;
  return Set(lLine, 1, pcText, ulLength);
}

int CL_LcdM410M610N610::ClearLine(int lLine) {
  const int r = ClearMessageLine(lLine);
  if (r == 0) ChangeMessageOnDisplay();
  return r;
}

int CL_LcdM410M610N610::ClearCompleteDisplay() {
  ClearAllMessages();
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::SetCharsFromLine(int lLine, int lColumn, const char* pcText, int lCount) {
  if (pcText == nullptr || lColumn < 1 || lCount < 0 || lColumn + lCount > static_cast<int>(kWidth)) return -1;
  if (lLine >= 1 && lLine <= static_cast<int>(kLines)) {
    const size_t ulText = strnlen(pcText, static_cast<size_t>(lCount));
    char* p = m_pSystemDisplayText + (lLine - 1) * kWidth + lColumn - 1;
    std::memcpy(p, pcText, ulText);
  }
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::SetOneCharFromLine(int lLine, int lColumn, char cChar) {
  // The column counts from 0 here, so the last one is 19.
  if (lColumn < 0 || lColumn >= static_cast<int>(kWidth)) return -1;
  if (lLine >= 1 && lLine <= static_cast<int>(kLines)) m_pSystemDisplayText[(lLine - 1) * kWidth + lColumn] = cChar;
  ChangeMessageOnDisplay();
  return 0;
}

// In IEC mode the shifts act on the IEC image, the one on the screen.
int CL_LcdM410M610N610::ShiftOneLineUp() {
  char* p = CurrentText();
  std::memmove(p, p + kWidth, 3 * kWidth);
  std::memset(p + 3 * kWidth, ' ', kWidth);
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::ShiftOneLineDown() {
  char* p = CurrentText();
  std::memmove(p + kWidth, p, 3 * kWidth);
  std::memset(p, ' ', kWidth);
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::RotateOneLineUp() {
  std::rotate(m_pSystemDisplayText, m_pSystemDisplayText + kWidth, m_pSystemDisplayText + kScreen);
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::RotateOneLineDown() {
  std::rotate(m_pSystemDisplayText, m_pSystemDisplayText + 3 * kWidth, m_pSystemDisplayText + kScreen);
  ChangeMessageOnDisplay();
  return 0;
}

// --- System messages ------------------------------------------------------

int CL_LcdM410M610N610::SetDisplayMessage(char cClearMask, const char* pcText, int lLine, int lColumn,
                                          unsigned ulLength) {
  if (pcText == nullptr) return kPosError;
  if (ulLength == 0) ulLength = static_cast<unsigned>(std::strlen(pcText));
  if (!Take(m_pSemDisplay)) return kSemError;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  const uint8_t by = static_cast<uint8_t>(cClearMask);
  if ((by & 0x0F) == 0x0F) {
    ClearAllMessages();
  } else {
    for (int k = 1; k <= 4; ++k)
      if (by & (1u << (k - 1))) ClearMessageLine(k);
  }
  int r = 0;
  if (CheckPositionInDisplay(lLine, lColumn, ulLength) != 0) {
    const int lRest = static_cast<int>(kScreen) - lColumn - static_cast<int>(kWidth) * (lLine - 1) + 1;
    ulLength = lRest > 0 ? static_cast<unsigned>(lRest) : 0;
  }
  if (ulLength != 0) r = SetMessage(lLine, lColumn, pcText, ulLength);
  ChangeMessageOnDisplay();
  semGive(m_pSemDisplay);
  return r == 0 ? 0 : r;
}

int CL_LcdM410M610N610::SetDisplayMessage(char cClearMask, char cWriteMask, const char* pcLine1,
                                          const char* pcLine2, const char* pcLine3, const char* pcLine4) {
  if (!Take(m_pSemDisplay)) return kSemError;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  const uint8_t byClear = static_cast<uint8_t>(cClearMask), byWrite = static_cast<uint8_t>(cWriteMask);
  const char* apc[4] = {pcLine1, pcLine2, pcLine3, pcLine4};
  for (int k = 1; k <= 4; ++k)
    if ((byClear & 0x0F) == 0x0F || ((byClear | byWrite) & (1u << (k - 1)))) ClearMessageLine(k);
  for (int k = 1; k <= 4; ++k)
    if ((byWrite & (1u << (k - 1))) && apc[k - 1] != nullptr) Line(k, apc[k - 1]);
  ChangeMessageOnDisplay();
  semGive(m_pSemDisplay);
  return 0;
}

int CL_LcdM410M610N610::ChangeDisplayMode_IEC(int lMode) {
  if (!Take(m_pSemDisplayMode)) return kSemError;
  int r = CL_Lcd::ChangeDisplayMode_IEC(lMode);
  if (r == 0) ChangeMessageOnDisplay();
  if (r == kAlreadySet) r = 0;
  semGive(m_pSemDisplayMode);
  return r;
}

int CL_LcdM410M610N610::ChangeDisplayMode_System(int lMode) {
  if (!Take(m_pSemDisplayMode)) return kSemError;
  int r = CL_Lcd::ChangeDisplayMode_System(lMode);
  if (r == 0) ChangeMessageOnDisplay();
  if (r == kAlreadySet) r = 0;
  semGive(m_pSemDisplayMode);
  return r;
}

int CL_LcdM410M610N610::SetPredefinedDisplayMessages(E_Display_PredefinedMessages eMessage, int lArgument,
                                                     const char* pcText) {
  if (!Take(m_pSemDisplay)) return kSemError;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  switch (eMessage) {
    case eClearCompleteDisplay: ClearCompleteDisplay(); break;
    case eClearLine:
      for (int k = 1; k <= 4; ++k)
        if (lArgument & (1 << (k - 1))) ClearMessageLine(k);
      if (lArgument != 0) ChangeMessageOnDisplay();
      break;
    case eDefaultDisplay: SetDefaultDisplay(); break;
    case eSoftwareReset: Softwarereset(); break;
    case eShutdown: Shutdown(); break;
    case eRefreshIpAdress: RefreshIpAddress(); break;
    case eRefreshBootState: RefreshBootState(static_cast<unsigned short>(lArgument & 0xFFFF)); break;
    case eBatteryEmpty: BatteryEmptyAsync(); break;
    case eTempWarning: TempWarning("", "     Temp < 5\xB0" "C"); break;
    case eFPGAUpdateStart: FGPAUpdateStart(pcText != nullptr ? pcText : ""); break;
    case eFPGAUpdateEnd: FGPAUpdateEnd(); break;
    case eFPGAUpdateFailed: FGPAUpdateFailed(lArgument); break;
    default: break;
  }
  ChangeMessageOnDisplay();
  semGive(m_pSemDisplay);
  return 0;
}

// --- Screens --------------------------------------------------------------

int CL_LcdM410M610N610::SetDefaultDisplay() {
  CL_Lcd::SetDefaultDisplay();
  WriteStatusScreen();
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::RefreshBootState(unsigned short usState) {
  std::memset(m_pSystemDisplayText + 2 * kWidth, ' ', 4);
  if (usState != kBootFinished) {
    char ac[8];
    snprintf(ac, sizeof ac, "%u", static_cast<unsigned>(usState));
    std::memcpy(m_pSystemDisplayText + 2 * kWidth, ac, std::strlen(ac));
  }
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::RefreshIpAddress() {
  const std::string sIp = IpAddress();
  std::memset(m_pMenuePage[4], ' ', kScreen);
  PutPage(4, 1, 1, "IP  :");
  PutPage(4, 1, 6, sIp.c_str());
  PutPage(4, 2, 1, "Mask:");
  PutPage(4, 2, 6, Param(kParSubNetMask).c_str());
  PutPage(4, 3, 1, "GW  :");
  PutPage(4, 3, 6, Param(kParGateway).c_str());
  std::memset(m_sDisplayBeforeMenue + kWidth, ' ', kWidth);
  std::memcpy(m_sDisplayBeforeMenue + kWidth, sIp.data(), std::min(sIp.size(), kWidth));
  if (m_lPositionMenue == 0) {
    if (m_eDisplayMode == eSystemMode) SetLine(2, sIp.empty() ? " " : sIp.c_str(), 0);
  } else if (m_lPositionMenue == 41) {
    ShowPage(4);
  }
  return 0;
}

int CL_LcdM410M610N610::RefreshDiagMessage() {
  std::memset(m_pMenuePage[3] + kWidth, ' ', kWidth);
  PutPage(3, 2, 1, Param(kParDiagMsg).c_str());
  if (m_lPositionMenue == 31) ShowPage(3);
  return 0;
}

int CL_LcdM410M610N610::ResetOrShutdownScreen(const char* pcText) {
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  m_bNoMoreDisplayCommunication = false;
  ClearAllMessages();
  Line(2, pcText);
  ChangeMessageOnDisplaySynchronous();
  return 0;
}

int CL_LcdM410M610N610::Softwarereset() { return ResetOrShutdownScreen("SoftwareReset"); }
int CL_LcdM410M610N610::Shutdown() { return ResetOrShutdownScreen("Shutdown"); }

int CL_LcdM410M610N610::BatteryEmptySync() {
  if (!Take(m_pSemDisplay)) return kSemError;
  m_bBatteryEmptyShown = true;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  m_bNoMoreDisplayCommunication = false;
  ClearAllMessages();
  Line(1, "Empty Battery");
  ChangeMessageOnDisplay();
  m_bDiagMessageActive = true;
  m_bNoMoreDisplayCommunication = true;
  semGive(m_pSemDisplay);
  return 0;
}

int CL_LcdM410M610N610::TempWarning(const char* pcText1, const char* pcText2) {
  if (m_bTempWarningShown) return 0;
  m_bTempWarningShown = true;
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  m_bNoMoreDisplayCommunication = false;
  ClearAllMessages();
  Line(1, "temperature warning");
  Line(2, pcText1 != nullptr ? pcText1 : "");
  Line(3, pcText2 != nullptr ? pcText2 : "");
  ChangeMessageOnDisplay();
  m_bDiagMessageActive = true;
  m_bNoMoreDisplayCommunication = true;
  return 0;
}

int CL_LcdM410M610N610::FGPAUpdateStart(const char* pcFile) {
  ClearAllMessages();
  Line(1, "FPGA-Update");
  Line(2, "in process");
  Line(3, "File:");
  Line(3, pcFile != nullptr ? pcFile : "", 7);
  Line(4, "please wait...");
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::PICUpdateStart(const char* pcFile) {
  ClearAllMessages();
  Line(1, "PIC-Update");
  Line(2, "in process");
  Line(3, "File:");
  Line(3, pcFile != nullptr ? pcFile : "", 7);
  Line(4, "please wait...");
  ChangeMessageOnDisplay();
  return 0;
}

int CL_LcdM410M610N610::UpdateEnd(const char* pcWhat, bool bReset) {
  ClearAllMessages();
  Line(1, pcWhat);
  Line(2, "successful");
  Line(3, bReset ? "System-Reset" : "Please reboot your");
  Line(4, bReset ? "please wait..." : "Controller!");
  ChangeMessageOnDisplay();
  m_bNoMoreDisplayCommunication = true;
  return 0;
}

int CL_LcdM410M610N610::FGPAUpdateEnd() {
  return UpdateEnd("FPGA-Update", CL_QuorvanePCFpga::ResetAfterFPGAUpdateNeeded());
}

// The microcontroller's own update does not yet ask for a reset here.
int CL_LcdM410M610N610::PICUpdateEnd() { return UpdateEnd("PIC-Update", false); }

int CL_LcdM410M610N610::FGPAUpdateFailed(int lError) {
  ClearAllMessages();
  Line(1, "FPGA-Update");
  char ac[kWidth + 1];
  snprintf(ac, sizeof ac, "Error %d", lError);
  Line(2, ac);
  ChangeMessageOnDisplay();
  return 0;
}

// --- Keys -----------------------------------------------------------------

void CL_LcdM410M610N610::ShowPage(size_t ulPage) {
  std::memcpy(m_pSystemDisplayText, m_pMenuePage[ulPage], kScreen);
  ChangeMessageOnDisplay();
}

int CL_LcdM410M610N610::ButtonEnterClick() {
  if (m_bFDRInProgress) return CL_Lcd::ButtonEnterClick();
  if (m_eDisplayMode != eSystemMode || m_bNoMoreDisplayCommunication) return 0;
  if (m_lPositionMenue == 0) {
    std::memcpy(m_sDisplayBeforeMenue, m_pSystemDisplayText, kScreen);
    for (int p = 1; p <= 4; ++p) m_pMenuePage[0][(p - 1) * kWidth] = p == 1 ? m_cSelector : ' ';
    m_lPositionMenue = 1;
    ShowPage(0);
  } else if (m_lPositionMenue >= 1 && m_lPositionMenue <= 4) {
    const int32_t p = m_lPositionMenue;
    m_lPositionMenue = p * 10 + 1;
    ShowPage(static_cast<size_t>(p));
  }
  return 0;
}

int CL_LcdM410M610N610::ButtonUpClick() {
  if (m_eDisplayMode == eIECMode) return 0;
  if (m_bFDRInProgress) return CL_Lcd::ButtonUpClick();
  if (m_lPositionMenue >= 2 && m_lPositionMenue <= 4) {
    m_pSystemDisplayText[(m_lPositionMenue - 1) * kWidth] = ' ';
    m_pMenuePage[0][(m_lPositionMenue - 1) * kWidth] = ' ';
    --m_lPositionMenue;
    m_pSystemDisplayText[(m_lPositionMenue - 1) * kWidth] = m_cSelector;
    m_pMenuePage[0][(m_lPositionMenue - 1) * kWidth] = m_cSelector;
    ChangeMessageOnDisplay();
  }
  return 0;
}

int CL_LcdM410M610N610::ButtonDownClick() {
  if (m_eDisplayMode == eIECMode) return 0;
  if (m_bFDRInProgress) return CL_Lcd::ButtonDownClick();
  if (m_lPositionMenue >= 1 && m_lPositionMenue <= 3) {
    m_pSystemDisplayText[(m_lPositionMenue - 1) * kWidth] = ' ';
    m_pMenuePage[0][(m_lPositionMenue - 1) * kWidth] = ' ';
    ++m_lPositionMenue;
    m_pSystemDisplayText[(m_lPositionMenue - 1) * kWidth] = m_cSelector;
    m_pMenuePage[0][(m_lPositionMenue - 1) * kWidth] = m_cSelector;
    ChangeMessageOnDisplay();
  }
  return 0;
}

int CL_LcdM410M610N610::ButtonEnterAndUpClick() {
  if (m_eDisplayMode == eIECMode) return 0;
  if (m_lPositionMenue >= 1 && m_lPositionMenue <= 4) {
    m_pMenuePage[0][(m_lPositionMenue - 1) * kWidth] = ' ';
    std::memcpy(m_pSystemDisplayText, m_sDisplayBeforeMenue, kScreen);
    m_lPositionMenue = 0;
    ChangeMessageOnDisplay();
  } else if (m_lPositionMenue >= 10 && m_lPositionMenue <= 49) {
    const int32_t p = m_lPositionMenue / 10;
    m_lPositionMenue = p;
    ShowPage(0);
    m_pMenuePage[0][(p - 1) * kWidth] = ' ';
  }
  return 0;
}
