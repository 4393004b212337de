#include "SercosIODriveModule.h"

#include <climits>
#include <cstdio>
#include <new>

#include "DriveIntegrated.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "SercosDevice.h"

using namespace sercos_io_drive;

namespace {

int32_t Own(S_LogicalAddress st) { return CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st); }

int32_t Par(int32_t lLogAdr, int32_t lId) {
  return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) | static_cast<uint32_t>(lId));
}

}  // namespace

#define SERCOS_IO_DRIVE_DIAG(l, len)                                                                             \
  CL_DiagProperties((l), this, true, INT32_MIN, INT32_MAX, 0, Par((l), kParDiagClass), "AD", "DiagClass",       \
                    INT32_MIN, INT32_MAX, 0, Par((l), kParDiagCode), "AD", "DiagCode", (len),                     \
                    Par((l), kParDiagMsg), "AD", "DiagMsg", "", 15, Par((l), kParDiagExtMsg), "AD", "DiagExtMsg", \
                    "", Par((l), kParDiagSource), "AD", "DiagSource", io_module::kDiagMask)

CL_SercosIODriveModule::CL_SercosIODriveModule(int32_t lLogAdr, CL_ObjVerwIdContr* pContr,
                                               const S_SercosIODriveModuleKind& rKind, int32_t* palIOMode)
    : CL_IOModule(lLogAdr, kParAnzahl, pContr),
      SERCOS_IO_DRIVE_DIAG(lLogAdr, rKind.lDiagMsgLen),
      m_rKind(rKind),
      m_palIOMode(palIOMode) {}

CL_SercosIODriveModule::CL_SercosIODriveModule(S_LogicalAddress stLogAdr, const S_SercosIODriveModuleKind& rKind,
                                               int32_t* palIOMode)
    : CL_IOModule(stLogAdr, kParAnzahl),
      SERCOS_IO_DRIVE_DIAG(Own(stLogAdr), rKind.lDiagMsgLen),
      m_rKind(rKind),
      m_palIOMode(palIOMode) {}

#undef SERCOS_IO_DRIVE_DIAG

CL_SercosIODriveModule::~CL_SercosIODriveModule() {
  for (CL_Kel7Par* p : m_apPar) delete p;
}

// ---- parameters -----------------------------------------------------------------

CL_Kel7Par* CL_SercosIODriveModule::NewModePar(int32_t lChannel, int32_t lId, const char* pcName) {
  using Self = CL_SercosIODriveModule;
  static int32_t (Self::*const kModeWrites[kMaxChannels])(void*) = {
      &Self::SetParIO0_Mode, &Self::SetParIO1_Mode, &Self::SetParIO2_Mode, &Self::SetParIO3_Mode,
      &Self::SetParIO4_Mode, &Self::SetParIO5_Mode, &Self::SetParIO6_Mode, &Self::SetParIO7_Mode};
  return new (std::nothrow) CL_Kel7Int32Par(0, kModeMax, 0, Par(GibLogAdr(), lId), "EF", pcName, this,
                                            &m_palIOMode[lChannel], nullptr, Kel7Methode(kModeWrites[lChannel]),
                                            nullptr, this);
}

CL_Kel7Par* CL_SercosIODriveModule::NewFailSavePar() {
  return new (std::nothrow) CL_Kel7BoolPar(false, Par(GibLogAdr(), kParFailSave), "ES", "FailSave", this,
                                           &m_bFailSave, nullptr, Kel7Methode(&CL_SercosIODriveModule::SetParFailSafe),
                                           nullptr, this);
}

void CL_SercosIODriveModule::NewStatePars(CL_Kel7Par** ap) {
  const int32_t l = GibLogAdr();
  ap[0] = new (std::nothrow) CL_Kel7Int32Par(0, 6, 0, Par(l, kParState), "AD", "State", this, &m_lParState, nullptr,
                                             nullptr, nullptr, nullptr);
  ap[1] = new (std::nothrow) CL_Kel7StringPar(sizeof m_szName, Par(l, kParName), "ED", "Name", this, m_szName,
                                              nullptr, nullptr, nullptr, nullptr);
  ap[2] = new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, Par(l, kParInternalState), "AD", "InternalState", this,
                                             &m_eInternalState, nullptr, nullptr, nullptr, nullptr);
}

void CL_SercosIODriveModule::CheckPars(int iCount) const {
  for (int k = 0; k < iCount; k++)
    if (m_apPar[k] == nullptr) {
      char ac[80];
      std::snprintf(ac, sizeof ac, "%s: no memory for a parameter\n", m_rKind.pcClass);
      _assert_suspend(ac);
    }
}

int32_t CL_SercosIODriveModule::SetParIO_Mode(void* pvMode, int32_t lChannel) {
  if (pvMode == nullptr || lChannel < 0 || lChannel >= m_rKind.lChannels) return -1;
  const int32_t l = *static_cast<const int32_t*>(pvMode);
  if (l < 0 || l > kModeMax) return -103;
  m_palIOMode[lChannel] = l;
  return 0;
}

int32_t CL_SercosIODriveModule::SetParFailSafe(void* pv) {
  if (pv == nullptr) return -1;
  m_bFailSave = *static_cast<const uint8_t*>(pv) != 0 ? 1 : 0;
  return WriteSercosParIOModuleConfig();
}

// ---- attaching and run-up ---------------------------------------------------

CL_DriveIntegrated* CL_SercosIODriveModule::FindDrive() {
  auto* pAxis = dynamic_cast<CL_SercosDevice*>(GetObjParent());
  SERCOS_IO_DEBUG(m_rKind.iDebug, 3, "Nach Axis-Suche: pAxis=    0x%x LogAdr=0x%x\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(pAxis)),
                  pAxis != nullptr ? static_cast<unsigned>(pAxis->GibLogAdr()) : 0u);
  return pAxis != nullptr ? dynamic_cast<CL_DriveIntegrated*>(pAxis->GetSercosSlaveRef()) : nullptr;
}

int32_t CL_SercosIODriveModule::TasksBeforePhase0() {
  m_eInternalState = kInternalPhase0;
  return 0;
}

void CL_SercosIODriveModule::ResetRunUp(int32_t lParState) {
  m_eInternalState = kInternalPhase0;
  m_uwErrorMask = 0;
  m_lParState = lParState;
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwInGActive = m_uwInGValue = m_uwMInGActive = m_uwMInGValue = m_uwOutGActive = 0;
  m_aucTouchProbeChannel[0] = m_aucTouchProbeChannel[1] = 0;
  m_puwATStatusRef = &m_uwATSpare;
  m_puwMDTControlRef = &m_uwMDTSpare;
}

bool CL_SercosIODriveModule::CheckDrive() {
  if (m_pDrive == nullptr) {
    m_lParState = 1;
    SetErrors(kErrNoDrive);
    return false;
  }
  const int32_t lType = DriveKind();
  if (lType != kRealDevice && lType != kVirtualDevice) {
    m_lParState = 1;
    SetErrors(kErrDriveDisabled);
    return false;
  }
  m_lParState = 2;
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwPortConfig = 0;
  return true;
}

void CL_SercosIODriveModule::WriteConfiguration() {
  WriteSercosParIOModuleConfig();
  WriteWord(kIdnPortConfig, m_uwPortConfig, "m_uwPortConfig");
  WriteSercosParInputFilter();
  WriteSercosParOpenOverloadMask();
}

void CL_SercosIODriveModule::Activate() {
  if (m_lParState != 2) return;
  m_lParState = Real() ? 4 : 3;
  m_eInternalState = kInternalRunning;
  m_uwInGActive = m_uiConfiguredIn;
  m_uwMInGActive = m_uiConfiguredMIn;
  m_uwOutGActive = m_uiConfiguredOut;
}

int32_t CL_SercosIODriveModule::SetVirtualIOStatus(uint16_t uwValue) {
  if (m_lParState != 3 || m_puwATStatusRef == nullptr) return -1;
  *m_puwATStatusRef = uwValue;
  return 0;
}

// ---- errors -------------------------------------------------------------------

int32_t CL_SercosIODriveModule::CheckWiringError() {
  uint16_t uwNew = 0;
  if (m_eInternalState == kInternalRunning && Real()) Read(m_pDrive, kIdnWiringError, &uwNew);
  const auto uwFresh = static_cast<uint16_t>(uwNew & ~m_uwWiringErrors);
  if (uwFresh != 0 && m_lOutGChildMinLogAdr != 0) WiringErrors(uwFresh, m_lOutGChildMinLogAdr, m_rKind.lChannels);
  m_uwWiringErrors |= uwNew;
  m_uwOutGOpenloadStatus = uwNew & 0xFF;
  m_uwOutGOverloadStatus = uwNew >> 8;
  return 0;
}

void CL_SercosIODriveModule::SetErrors(uint16_t uwMask) {
  ConfigErrors(uwMask, GibLogAdr());
  m_uwErrorMask |= uwMask;
}

void CL_SercosIODriveModule::ResetDiag() {
  m_uwWiringErrors = 0;
  m_uwOutGOpenloadStatus = m_uwOutGOverloadStatus = 0;
  CL_DiagProperties::ResetDiag();
  SetErrorsFromMask();
}

// ---- configuration words --------------------------------------------------------

int32_t CL_SercosIODriveModule::WriteWord(uint16_t uwIdn, uint16_t uwValue, const char* pcWhat) {
  const int32_t l = Write(m_pDrive, uwIdn, uwValue);
  SERCOS_IO_DEBUG(m_rKind.iDebug, 3, "ServiceDataWriteUser2-P(%d) : %s=%.4X result %d\n",
                  static_cast<int>(uwIdn - 0x8000u), pcWhat, static_cast<unsigned>(uwValue), static_cast<int>(l));
  return l;
}

int32_t CL_SercosIODriveModule::WriteSercosParIOModuleConfig() {
  m_uwIOModuleConfig = IOModuleConfigWord();
  if (m_eInternalState < kInternalConfigured) return 0;
  return WriteWord(kIdnModuleConfig, m_uwIOModuleConfig, "m_uwIOModuleConfig");
}

int32_t CL_SercosIODriveModule::WriteSercosParInputFilter() {
  m_uwInputFilter = m_uwInGFilter & m_rKind.uwInputFilterMask;
  if (m_eInternalState < kInternalConfigured) return 0;
  return WriteWord(kIdnInputFilter, m_uwInputFilter, "m_uwInputFilter");
}

int32_t CL_SercosIODriveModule::WriteSercosParOpenOverloadMask() {
  const uint16_t uwOut = m_uiConfiguredOut & m_rKind.uwDiagOutMask;
  m_uwOpenOverloadMask =
      static_cast<uint16_t>((m_uwOutGOpenloadDiagMask & uwOut) | ((m_uwOutGOverloadDiagMask & uwOut) << 8));
  if (m_eInternalState < kInternalConfigured) return 0;
  return WriteWord(kIdnOpenOverload, m_uwOpenOverloadMask, "m_uwOpenOverloadMask");
}

void CL_SercosIODriveModule::Show() {
  static const char kLine[] = "==================================\n";
  printf("%s::Show\n%s", m_rKind.pcClass, kLine);
  ShowParTab(0, kParAnzahl);
  printf("%s", kLine);
  printf("m_pDrive         = 0x%x LogAdr=0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pDrive)),
         m_pDrive != nullptr ? static_cast<unsigned>(m_pDrive->m_lLogAdr) : 0u);
  printf("In 0x%02x  MIn 0x%02x  Out 0x%02x  PortConfig 0x%04x  ErrorMask 0x%04x\n",
         static_cast<unsigned>(m_uiConfiguredIn), static_cast<unsigned>(m_uiConfiguredMIn),
         static_cast<unsigned>(m_uiConfiguredOut), static_cast<unsigned>(m_uwPortConfig),
         static_cast<unsigned>(m_uwErrorMask));
  if (m_rKind.bShowTelegram)
    printf("AT 0x%04x  MDT 0x%04x\n", static_cast<unsigned>(*m_puwATStatusRef),
           static_cast<unsigned>(*m_puwMDTControlRef));
  CL_Kel7ObjMitPar::ShowProperties(GibLogAdr());
  printf("%s", kLine);
  CL_DiagProperties::ShowProperties();
}
