#include "SercosIOModuleWbmDio8.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "DriveIntegrated.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "SercosDevice.h"
#include "SercosIODriveIO.h"

using namespace sercos_io_drive;

namespace {

int32_t Par(int32_t lLogAdr, int32_t lId) {
  return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) | static_cast<uint32_t>(lId));
}

void SetText(char* pc, const char* pcText) {
  std::snprintf(pc, CL_SercosIOModuleWbmDio8::kVersionSize, "%s", pcText);
}

}  // namespace

CL_SercosIOModuleWbmDio8::CL_SercosIOModuleWbmDio8(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOModule(lLogAdr, kParAnzahl, pContr),
      CL_DiagProperties(lLogAdr, this, true, INT32_MIN, INT32_MAX, 0, Par(lLogAdr, kParDiagClass), "AD", "DiagClass",
                        INT32_MIN, INT32_MAX, 0, Par(lLogAdr, kParDiagCode), "AD", "DiagCode", 68,
                        Par(lLogAdr, kParDiagMsg), "AD", "DiagMsg", "", 15, Par(lLogAdr, kParDiagExtMsg), "AD",
                        "DiagExtMsg", "", Par(lLogAdr, kParDiagSource), "AD", "DiagSource", io_module::kDiagMask),
      m_puwATStatusRef(&m_uwATSpare),
      m_puwMDTControlRef(&m_uwMDTSpare) {
  RegisterOwn();
}

CL_SercosIOModuleWbmDio8::~CL_SercosIOModuleWbmDio8() {
  if (m_pDrive != nullptr && m_pDrive->m_pSercosIOModule == this) m_pDrive->m_pSercosIOModule = nullptr;
  for (CL_Kel7Par* p : m_apPar) delete p;
}

void CL_SercosIOModuleWbmDio8::RegisterOwn() {
  using Self = CL_SercosIOModuleWbmDio8;
  const int32_t l = GibLogAdr();
  static const char* const kModeNames[kChannels] = {"IO0_Mode", "IO1_Mode", "IO2_Mode", "IO3_Mode",
                                                    "IO4_Mode", "IO5_Mode", "IO6_Mode", "IO7_Mode"};
  static int32_t (Self::*const kModeWrites[kChannels])(void*) = {
      &Self::SetParIO0_Mode, &Self::SetParIO1_Mode, &Self::SetParIO2_Mode, &Self::SetParIO3_Mode,
      &Self::SetParIO4_Mode, &Self::SetParIO5_Mode, &Self::SetParIO6_Mode, &Self::SetParIO7_Mode};
  int i = 0;
  m_apPar[i++] = new (std::nothrow) CL_Kel7BoolPar(false, Par(l, kParEnable), "EF", "Enable", this, &m_bEnable,
                                                   nullptr, Kel7Methode(&Self::SetParEnable), nullptr, this);
  for (int32_t n = 0; n < kChannels; n++)
    m_apPar[i++] = new (std::nothrow) CL_Kel7Int32Par(0, kModeMax, 0, Par(l, kParIO0Mode + n), "EF", kModeNames[n],
                                                      this, &m_alIOMode[n], nullptr, Kel7Methode(kModeWrites[n]),
                                                      nullptr, this);
  m_apPar[i++] = new (std::nothrow) CL_Kel7BoolPar(false, Par(l, kParFailSave), "ES", "FailSave", this, &m_bFailSave,
                                                   nullptr, Kel7Methode(&Self::SetParFailSafe), nullptr, this);
  m_apPar[i++] = new (std::nothrow)
      CL_Kel7BoolPar(true, Par(l, kParDiagPF0_7Enable), "ES", "DiagPF0_7Enable", this, &m_bDiagPF0_7Enable, nullptr,
                     Kel7Methode(&Self::SetParDiagPF0_7Enable), nullptr, this);
  m_apPar[i++] = new (std::nothrow) CL_Kel7StringPar(kVersionSize, Par(l, kParFPGAVersion), "AD", "FPGA_Version", this,
                                                     m_szFPGAVersion, nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7StringPar(kVersionSize, Par(l, kParHWVersion), "AD", "HW_Version", this,
                                                     m_szHWVersion, nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7BoolPar(false, Par(l, kParPowerSupply), "ED", "PowerSupply", this,
                                                   &m_bPowerSupply, nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7Int32Par(0, 6, 0, Par(l, kParState), "AD", "State", this, &m_lParState,
                                                    nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7StringPar(sizeof m_szName, Par(l, kParName), "ED", "Name", this, m_szName,
                                                     nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, Par(l, kParInternalState), "AD", "InternalState", this,
                                                    &m_eInternalState, nullptr, nullptr, nullptr, nullptr);
  for (int k = 0; k < i; k++)
    if (m_apPar[k] == nullptr) _assert_suspend("CL_SercosIOModuleWbmDio8: no memory for a parameter\n");
}

int32_t CL_SercosIOModuleWbmDio8::DriveType(const CL_SercosSlave* pSlave) {
  if (pSlave == nullptr) return 0;
  return pSlave->m_lType != 0 ? pSlave->m_lType : pSlave->m_lSlaveType;
}

bool CL_SercosIOModuleWbmDio8::Real() const { return DriveType(m_pDrive) == kRealDevice; }

// ---- attaching and run-up ---------------------------------------------------

int32_t CL_SercosIOModuleWbmDio8::InitAfterSetFatherObject() {
  auto* pAxis = dynamic_cast<CL_SercosDevice*>(GetObjParent());
  SERCOS_IO_DEBUG(kDebugModule, 3, "Nach Axis-Suche: pAxis=    0x%x LogAdr=0x%x\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(pAxis)),
                  pAxis != nullptr ? static_cast<unsigned>(pAxis->GibLogAdr()) : 0u);
  auto* pDrive = pAxis != nullptr ? dynamic_cast<CL_DriveIntegrated*>(pAxis->GetSercosSlaveRef()) : nullptr;
  if (pDrive == nullptr) return 0;
  if (m_pDrive != nullptr && m_pDrive != pDrive && m_pDrive->m_pSercosIOModule == this)
    m_pDrive->m_pSercosIOModule = nullptr;
  m_pDrive = pDrive;
  pDrive->m_pSercosIOModule = this;
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::TasksBeforePhase0() {
  m_eInternalState = kInternalPhase0;
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase0() {
  m_eInternalState = kInternalPhase0;
  m_uwErrorMask = 0;
  m_bEnabled = m_bEnable != 0;
  m_lParState = m_bEnabled ? 2 : 0;
  m_szFPGAVersion[0] = m_szHWVersion[0] = '\0';
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwInGActive = m_uwInGValue = m_uwMInGActive = m_uwMInGValue = m_uwOutGActive = 0;
  m_aucTouchProbeChannel[0] = m_aucTouchProbeChannel[1] = 0;
  m_puwATStatusRef = &m_uwATSpare;
  m_puwMDTControlRef = &m_uwMDTSpare;
  ReleaseTouchProbes(m_pDrive);
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase1() {
  m_eInternalState = kInternalPhase1;
  m_bEnabled = m_bEnable != 0;
  if (!m_bEnabled) {
    m_lParState = 0;
    return 0;
  }
  if (m_pDrive == nullptr) {
    m_lParState = 1;
    SetErrors(kErrNoDrive);
    return 0;
  }
  const int32_t lType = DriveType(m_pDrive);
  if (lType != kRealDevice && lType != kVirtualDevice) {
    m_lParState = 1;
    SetErrors(kErrDriveDisabled);
    return 0;
  }
  m_lParState = 2;
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwPortConfig = 0;
  m_bPowerSupplied = m_bPowerSupply != 0;
  uint8_t k = 0;
  bool bError = false;
  for (int32_t n = 0; n < kChannels; n++) {
    const auto b = static_cast<uint8_t>(1u << n);
    uint16_t uwCode = kPortUnused;
    switch (m_alIOMode[n]) {
      case 1:
        uwCode = kPortInput;
        m_uiConfiguredIn |= b;
        break;
      case 2:
        uwCode = kPortOutput;
        m_uiConfiguredOut |= b;
        break;
      case 3:
      case 4:
        if (k < 2) {
          uwCode = kPortTouchProbe;
          m_uiConfiguredMIn |= static_cast<uint8_t>(1u << k);
          if (AssignTouchProbe(m_pDrive, k, m_alIOMode[n] == 3 ? 1 : 2, n)) m_aucTouchProbeChannel[k] = b;
          k++;
        } else {
          bError = true;
        }
        break;
      default:
        break;
    }
    m_uwPortConfig |= static_cast<uint16_t>(uwCode << (2 * n));
  }
  if (!bError) return 0;
  SERCOS_IO_DEBUG(kDebugModule, 1, "ERROR in Config => disable Module\n");
  m_bEnabled = false;
  m_lParState = 1;
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwPortConfig = 0;
  m_aucTouchProbeChannel[0] = m_aucTouchProbeChannel[1] = 0;
  ReleaseTouchProbes(m_pDrive);
  SetErrors(kErrTooManyTouchProbes);
  return -1;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase3() {
  if (m_lParState != 2) return 0;
  if (!Real()) {
    m_eInternalState = kInternalConfigured;
    SetText(m_szFPGAVersion, "virtual");
    SetText(m_szHWVersion, "virtual");
    return 0;
  }
  uint16_t uwVersion = 0;
  const int32_t lRead = Read(m_pDrive, kIdnModuleVersion, &uwVersion);
  SERCOS_IO_DEBUG(kDebugModule, 3, "ServiceDataReadUser2-P(703) : version=%.4X result %d\n",
                  static_cast<unsigned>(uwVersion), static_cast<int>(lRead));
  char ac[8];
  std::snprintf(ac, sizeof ac, "%.2X", static_cast<unsigned>(uwVersion >> 8));
  SetText(m_szHWVersion, ac);
  std::snprintf(ac, sizeof ac, "%.2X", static_cast<unsigned>(uwVersion & 0xFF));
  SetText(m_szFPGAVersion, ac);
  if (uwVersion == 0) {
    m_lParState = 1;
    SetErrors(kErrVersion);
    return 0;
  }
  m_eInternalState = kInternalConfigured;
  WriteSercosParIOModuleConfig();
  const int32_t l = Write(m_pDrive, kIdnPortConfig, m_uwPortConfig);
  SERCOS_IO_DEBUG(kDebugModule, 3, "ServiceDataWriteUser2-P(702) : m_uwPortConfig=%.4X result %d\n",
                  static_cast<unsigned>(m_uwPortConfig), static_cast<int>(l));
  WriteSercosParInputFilter();
  WriteSercosParOpenOverloadMask();
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase4() {
  if (m_lParState != 2) return 0;
  m_lParState = Real() ? 4 : 3;
  m_eInternalState = kInternalRunning;
  m_uwInGActive = m_uiConfiguredIn;
  m_uwMInGActive = m_uiConfiguredMIn;
  m_uwOutGActive = m_uiConfiguredOut;
  return 0;
}

// ---- cyclic exchange ---------------------------------------------------------

void CL_SercosIOModuleWbmDio8::Cycle() {
  if (m_eInternalState != kInternalRunning) return;
  const uint16_t uwAT = *m_puwATStatusRef;
  m_uwInGValue = uwAT & m_uwInGActive;
  m_uwMInGValue = (uwAT >> 8) & m_uwMInGActive;
  *m_puwMDTControlRef = m_uwOutGValue & m_uwOutGActive;
}

int32_t CL_SercosIOModuleWbmDio8::SetVirtualIOStatus(uint16_t uwValue) {
  if (m_lParState != 3 || m_puwATStatusRef == nullptr) return -1;
  *m_puwATStatusRef = uwValue;
  return 0;
}

// ---- errors -------------------------------------------------------------------

int32_t CL_SercosIOModuleWbmDio8::CheckWiringError() {
  uint16_t uwNew = 0;
  if (m_eInternalState == kInternalRunning && Real()) Read(m_pDrive, kIdnWiringError, &uwNew);
  const auto uwFresh = static_cast<uint16_t>(uwNew & ~m_uwWiringErrors);
  if (uwFresh != 0 && m_lOutGChildMinLogAdr > 0) WiringErrors(uwFresh, m_lOutGChildMinLogAdr, kChannels);
  m_uwWiringErrors |= uwNew;
  m_uwOutGOpenloadStatus = uwNew & 0xFF;
  m_uwOutGOverloadStatus = uwNew >> 8;
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::CheckModuleError() {
  uint16_t uwNew = 0;
  if (m_eInternalState == kInternalRunning && Real()) Read(m_pDrive, kIdnModuleError, &uwNew);
  const auto uwFresh = static_cast<uint16_t>(uwNew & ~m_uwModuleErrors);
  static const struct {
    int32_t lCode;
    const char* pcText;
  } kBits[] = {{272, "Overload"}, {271, "PowerFail0-7"}, {274, "Com. IOModule"}, {274, "DIVCLK"}};
  for (unsigned u = 0; u < 4; u++)
    if ((uwFresh & (1u << u)) != 0) Message(kBits[u].lCode, GibLogAdr(), kBits[u].pcText);
  m_uwModuleErrors |= uwNew;
  return 0;
}

void CL_SercosIOModuleWbmDio8::SetErrors(uint16_t uwMask) {
  ConfigErrors(uwMask, GibLogAdr());
  m_uwErrorMask |= uwMask;
}

void CL_SercosIOModuleWbmDio8::ResetDiag() {
  m_uwWiringErrors = 0;
  m_uwModuleErrors = 0;
  m_uwOutGOpenloadStatus = m_uwOutGOverloadStatus = 0;
  CL_DiagProperties::ResetDiag();
  SetErrorsFromMask();
}

void CL_SercosIOModuleWbmDio8::ResetIO() { m_uwOutGValue = 0; }

// ---- configuration words --------------------------------------------------------

int32_t CL_SercosIOModuleWbmDio8::WriteSercosParIOModuleConfig() {
  m_uwIOModuleConfig = static_cast<uint16_t>((m_bPowerSupplied ? 0 : 1) | (m_bFailSave != 0 ? 2 : 0) |
                                             (m_bDiagPF0_7Enable != 0 ? 4 : 0));
  if (m_eInternalState < kInternalConfigured) return 0;
  const int32_t l = Write(m_pDrive, kIdnModuleConfig, m_uwIOModuleConfig);
  SERCOS_IO_DEBUG(kDebugModule, 3, "ServiceDataWriteUser2-P(701) : m_uwIOModuleConfig=%.4X result %d\n",
                  static_cast<unsigned>(m_uwIOModuleConfig), static_cast<int>(l));
  return l;
}

int32_t CL_SercosIOModuleWbmDio8::WriteSercosParInputFilter() {
  m_uwInputFilter = m_uwInGFilter & 0xFF;
  if (m_eInternalState < kInternalConfigured) return 0;
  const int32_t l = Write(m_pDrive, kIdnInputFilter, m_uwInputFilter);
  SERCOS_IO_DEBUG(kDebugModule, 3, "ServiceDataWriteUser2-P(704) : m_uwInputFilter=%.4X result %d\n",
                  static_cast<unsigned>(m_uwInputFilter), static_cast<int>(l));
  return l;
}

int32_t CL_SercosIOModuleWbmDio8::WriteSercosParOpenOverloadMask() {
  const uint16_t uwOut = m_uiConfiguredOut;
  m_uwOpenOverloadMask =
      static_cast<uint16_t>((m_uwOutGOpenloadDiagMask & uwOut) | ((m_uwOutGOverloadDiagMask & uwOut) << 8));
  if (m_eInternalState < kInternalConfigured) return 0;
  const int32_t l = Write(m_pDrive, kIdnOpenOverload, m_uwOpenOverloadMask);
  SERCOS_IO_DEBUG(kDebugModule, 3, "ServiceDataWriteUser2-P(705) : m_uwOpenOverloadMask=%.4X result %d\n",
                  static_cast<unsigned>(m_uwOpenOverloadMask), static_cast<int>(l));
  return l;
}

int32_t CL_SercosIOModuleWbmDio8::SetParIO_Mode(void* pvMode, int32_t lChannel) {
  if (pvMode == nullptr || lChannel < 0 || lChannel >= kChannels) return -1;
  const int32_t l = *static_cast<const int32_t*>(pvMode);
  if (l < 0 || l > kModeMax) return -103;
  m_alIOMode[lChannel] = l;
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::SetParFailSafe(void* pv) {
  if (pv == nullptr) return -1;
  m_bFailSave = *static_cast<const uint8_t*>(pv) != 0 ? 1 : 0;
  return WriteSercosParIOModuleConfig();
}

int32_t CL_SercosIOModuleWbmDio8::SetParDiagPF0_7Enable(void* pv) {
  if (pv == nullptr) return -1;
  m_bDiagPF0_7Enable = *static_cast<const uint8_t*>(pv) != 0 ? 1 : 0;
  return WriteSercosParIOModuleConfig();
}

int32_t CL_SercosIOModuleWbmDio8::SetParEnable(void* pv) {
  if (pv == nullptr) return -1;
  m_bEnable = *static_cast<const uint8_t*>(pv) != 0 ? 1 : 0;
  if (m_eInternalState == kInternalPhase0) m_lParState = m_bEnable != 0 ? 2 : 0;
  return 0;
}

void CL_SercosIOModuleWbmDio8::Show() {
  static const char kLine[] = "==================================\n";
  printf("CL_SercosIOModuleWbmDio8::Show\n%s", kLine);
  ShowParTab(0, kParAnzahl);
  printf("%s", kLine);
  printf("m_pDrive         = 0x%x LogAdr=0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pDrive)),
         m_pDrive != nullptr ? static_cast<unsigned>(m_pDrive->m_lLogAdr) : 0u);
  printf("In 0x%02x  MIn 0x%02x  Out 0x%02x  PortConfig 0x%04x  ErrorMask 0x%04x\n",
         static_cast<unsigned>(m_uiConfiguredIn), static_cast<unsigned>(m_uiConfiguredMIn),
         static_cast<unsigned>(m_uiConfiguredOut), static_cast<unsigned>(m_uwPortConfig),
         static_cast<unsigned>(m_uwErrorMask));
  CL_Kel7ObjMitPar::ShowProperties(GibLogAdr());
  printf("%s", kLine);
  CL_DiagProperties::ShowProperties();
}
