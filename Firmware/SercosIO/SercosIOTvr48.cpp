#include "SercosIOTvr48.h"

#include <cstdio>
#include <new>

#include "DriveIntegrated.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "Sercos3.h"
#include "SercosDevice.h"
#include "SercosIODriveIO.h"
#include "SercosIOMIn.h"

using namespace sercos_io_drive;

namespace {

int32_t Own(S_LogicalAddress st) { return CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st); }

int32_t Par(int32_t lLogAdr, int32_t lId) {
  return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) | static_cast<uint32_t>(lId));
}

}  // namespace

CL_SercosIOTvr48::CL_SercosIOTvr48(S_LogicalAddress stLogAdr)
    : CL_IOModule(stLogAdr, kParAnzahl),
      CL_DiagProperties(Own(stLogAdr), this, true, INT32_MIN, INT32_MAX, 0, Par(Own(stLogAdr), kParDiagClass), "AD",
                        "DiagClass", INT32_MIN, INT32_MAX, 0, Par(Own(stLogAdr), kParDiagCode), "AD", "DiagCode", 40,
                        Par(Own(stLogAdr), kParDiagMsg), "AD", "DiagMsg", "", 15,
                        Par(Own(stLogAdr), kParDiagExtMsg), "AD", "DiagExtMsg", "",
                        Par(Own(stLogAdr), kParDiagSource), "AD", "DiagSource", io_module::kDiagMask),
      m_puwATStatusRef(&m_uwATSpare),
      m_puwMDTControlRef(&m_uwMDTSpare) {
  RegisterIOReset(Par(GibLogAdr(), kParIOReset), this);
  RegisterOwn();
}

CL_SercosIOTvr48::~CL_SercosIOTvr48() {
  // The drive keeps a plain reference to its drive I/O object.
  if (m_pDrive != nullptr && m_pDrive->m_pSercosIO == this) m_pDrive->m_pSercosIO = nullptr;
  for (CL_Kel7Par* p : m_apPar) delete p;
}

void CL_SercosIOTvr48::RegisterOwn() {
  const int32_t l = GibLogAdr();
  struct ModePar {
    int32_t lId, lChannel;
    const char* pcName;
    int32_t (CL_SercosIOTvr48::*pfn)(void*);
  };
  static const ModePar kModes[] = {{kParIO0Mode, 0, "IO0_Mode", &CL_SercosIOTvr48::SetParIO0_Mode},
                                   {kParIO1Mode, 1, "IO1_Mode", &CL_SercosIOTvr48::SetParIO1_Mode},
                                   {kParIO4Mode, 4, "IO4_Mode", &CL_SercosIOTvr48::SetParIO4_Mode},
                                   {kParIO5Mode, 5, "IO5_Mode", &CL_SercosIOTvr48::SetParIO5_Mode}};
  int i = 0;
  for (const ModePar& m : kModes)
    m_apPar[i++] = new (std::nothrow) CL_Kel7Int32Par(0, kModeMax, 0, Par(l, m.lId), "EF", m.pcName, this,
                                                      &m_alIOMode[m.lChannel], nullptr, Kel7Methode(m.pfn), nullptr,
                                                      this);
  m_apPar[i++] = new (std::nothrow) CL_Kel7BoolPar(false, Par(l, kParFailSave), "ES", "FailSave", this, &m_bFailSave,
                                                   nullptr, Kel7Methode(&CL_SercosIOTvr48::SetParFailSafe), nullptr,
                                                   this);
  m_apPar[i++] = new (std::nothrow) CL_Kel7Int32Par(0, 6, 0, Par(l, kParState), "AD", "State", this, &m_lParState,
                                                    nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7StringPar(sizeof m_szName, Par(l, kParName), "ED", "Name", this, m_szName,
                                                     nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, Par(l, kParInternalState), "AD", "InternalState", this,
                                                    &m_eInternalState, nullptr, nullptr, nullptr, nullptr);
  for (int k = 0; k < i; k++)
    if (m_apPar[k] == nullptr) _assert_suspend("CL_SercosIOTvr48: no memory for a parameter\n");
}

bool CL_SercosIOTvr48::Real() const { return m_pDrive != nullptr && m_pDrive->m_lSlaveType == kRealDevice; }

// ---- attaching and run-up ---------------------------------------------------

int32_t CL_SercosIOTvr48::InitAfterSetFatherObject() {
  CL_Kel7ParZugriffe* pParent = GetObjParent();
  auto* pAxis = dynamic_cast<CL_SercosDevice*>(pParent);
  SERCOS_IO_DEBUG(kDebugDriveIO, 3, "Nach Axis-Suche: pAxis=    0x%x LogAdr=0x%x\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(pAxis)),
                  pAxis != nullptr ? static_cast<unsigned>(pAxis->GibLogAdr()) : 0u);
  auto* pDrive = pAxis != nullptr ? dynamic_cast<CL_DriveIntegrated*>(pAxis->GetSercosSlaveRef()) : nullptr;
  if (pDrive == nullptr) return 0;
  if (m_pDrive != nullptr && m_pDrive != pDrive && m_pDrive->m_pSercosIO == this) m_pDrive->m_pSercosIO = nullptr;
  m_pDrive = pDrive;
  pDrive->m_pSercosIO = this;
  return 0;
}

int32_t CL_SercosIOTvr48::TasksBeforePhase0() {
  m_eInternalState = kInternalPhase0;
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase0() {
  m_eInternalState = kInternalPhase0;
  m_uwErrorMask = 0;
  m_lParState = 2;
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwInGActive = m_uwInGValue = m_uwMInGActive = m_uwMInGValue = m_uwOutGActive = 0;
  m_aucTouchProbeChannel[0] = m_aucTouchProbeChannel[1] = 0;
  m_puwATStatusRef = &m_uwATSpare;
  m_puwMDTControlRef = &m_uwMDTSpare;
  for (uint8_t uc = 0; uc < 2; uc++) {
    CL_SercosIOMIn* pMIn = m_pDrive != nullptr ? m_pDrive->GetSercosMIn(uc) : nullptr;
    if (pMIn == nullptr) continue;
    AssignTouchProbe(m_pDrive, uc, 0, -1);
    pMIn->ChangeToPhase0Callback();
  }
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase1() {
  m_eInternalState = kInternalPhase1;
  if (m_pDrive == nullptr) {
    m_lParState = 1;
    SetErrors(kErrNoDrive);
    return 0;
  }
  if (m_pDrive->m_lSlaveType != kRealDevice && m_pDrive->m_lSlaveType != kVirtualDevice) {
    m_lParState = 1;
    SetErrors(kErrDriveDisabled);
    return 0;
  }
  m_lParState = 2;
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwPortConfig = 0;
  for (int32_t n = 0; n < kChannels; n++) {
    const auto b = static_cast<uint8_t>(1u << n);
    const int32_t lMode = m_alIOMode[n];
    uint16_t uwCode;
    if (n < 2 && (lMode == 1 || lMode == 2)) {
      uwCode = kPortTouchProbe;
      m_uiConfiguredMIn |= b;
      if (AssignTouchProbe(m_pDrive, static_cast<uint8_t>(n), lMode, n)) m_aucTouchProbeChannel[n] = b;
    } else if (n >= 4 && lMode == 1) {
      uwCode = kPortOutput;
      m_uiConfiguredOut |= static_cast<uint8_t>(b >> 4);
    } else {
      uwCode = kPortInput;
      m_uiConfiguredIn |= b;
    }
    m_uwPortConfig |= static_cast<uint16_t>(uwCode << (2 * n));
  }
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase3() {
  if (m_lParState != 2) return 0;
  for (uint8_t uc = 0; uc < 2; uc++)
    if (CL_SercosIOMIn* p = m_pDrive != nullptr ? m_pDrive->GetSercosMIn(uc) : nullptr) p->ChangeToPhase1Callback();
  m_eInternalState = kInternalConfigured;
  if (!Real()) {
    SERCOS_IO_DEBUG(kDebugDriveIO, 3, "virtual drive: no configuration written\n");
    return 0;
  }
  WriteSercosParIOModuleConfig();
  const int32_t l = Write(m_pDrive, kIdnPortConfig, m_uwPortConfig);
  SERCOS_IO_DEBUG(kDebugDriveIO, 3, "ServiceDataWriteUser2-P(702) : m_uwPortConfig=%.4X result %d\n",
                  static_cast<unsigned>(m_uwPortConfig), static_cast<int>(l));
  WriteSercosParInputFilter();
  WriteSercosParOpenOverloadMask();
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase4() {
  if (m_lParState == 2) {
    m_lParState = Real() ? 4 : 3;
    m_eInternalState = kInternalRunning;
    m_uwInGActive = m_uiConfiguredIn;
    m_uwMInGActive = m_uiConfiguredMIn;
    m_uwOutGActive = m_uiConfiguredOut;
  }
  for (uint8_t uc = 0; uc < 2; uc++)
    if (CL_SercosIOMIn* p = m_pDrive != nullptr ? m_pDrive->GetSercosMIn(uc) : nullptr) p->ChangeToPhase4Callback();
  return 0;
}

// ---- cyclic exchange ---------------------------------------------------------

void CL_SercosIOTvr48::Cycle() {
  uint16_t& ruwMDT = *m_puwMDTControlRef;
  if (m_eInternalState == kInternalConfigured) {
    ruwMDT = static_cast<uint16_t>((ruwMDT & 0x3FFF) | ((m_uwOutGValue & m_uiConfiguredOut) << 14));
  } else if (m_eInternalState == kInternalRunning) {
    const auto uwIn = static_cast<uint16_t>(*m_puwATStatusRef >> 10);
    m_uwInGValue = uwIn & m_uwInGActive;
    m_uwMInGValue = uwIn & m_uwMInGActive;
    ruwMDT = static_cast<uint16_t>((ruwMDT & 0x3FFF) | ((m_uwOutGValue & m_uwOutGActive) << 14));
  }
}

void CL_SercosIOTvr48::RTDataReadCycle() {
  if (g_pSercos3 != nullptr && g_pSercos3->IsSerconInitialised()) Cycle();
}

int32_t CL_SercosIOTvr48::SetVirtualIOStatus(uint16_t uwValue) {
  if (m_lParState != 3 || m_puwATStatusRef == nullptr) return -1;
  *m_puwATStatusRef = uwValue;
  return 0;
}

// ---- errors -------------------------------------------------------------------

int32_t CL_SercosIOTvr48::CheckWiringError() {
  uint16_t uwNew = 0;
  if (m_eInternalState == kInternalRunning && Real()) Read(m_pDrive, kIdnWiringError, &uwNew);
  const auto uwFresh = static_cast<uint16_t>(uwNew & ~m_uwWiringErrors);
  if (uwFresh != 0 && m_lOutGChildMinLogAdr != 0) WiringErrors(uwFresh, m_lOutGChildMinLogAdr, kChannels);
  m_uwWiringErrors |= uwNew;
  m_uwOutGOpenloadStatus = uwNew & 0xFF;
  m_uwOutGOverloadStatus = uwNew >> 8;
  return 0;
}

void CL_SercosIOTvr48::SetErrors(uint16_t uwMask) {
  ConfigErrors(uwMask, GibLogAdr());
  m_uwErrorMask |= uwMask;
}

void CL_SercosIOTvr48::ResetDiag() {
  m_uwWiringErrors = 0;
  m_uwOutGOpenloadStatus = m_uwOutGOverloadStatus = 0;
  CL_DiagProperties::ResetDiag();
  SetErrorsFromMask();
}

void CL_SercosIOTvr48::ResetIO() { m_uwOutGValue = 0; }

// ---- configuration words --------------------------------------------------------

int32_t CL_SercosIOTvr48::WriteSercosParIOModuleConfig() {
  m_uwIOModuleConfig = m_bFailSave != 0 ? 2 : 0;
  if (m_eInternalState < kInternalConfigured) return 0;
  const int32_t l = Write(m_pDrive, kIdnModuleConfig, m_uwIOModuleConfig);
  SERCOS_IO_DEBUG(kDebugDriveIO, 3, "ServiceDataWriteUser2-P(701) : m_uwIOModuleConfig=%.4X result %d\n",
                  static_cast<unsigned>(m_uwIOModuleConfig), static_cast<int>(l));
  return l;
}

int32_t CL_SercosIOTvr48::WriteSercosParInputFilter() {
  m_uwInputFilter = m_uwInGFilter & 0x3F;
  if (m_eInternalState < kInternalConfigured) return 0;
  const int32_t l = Write(m_pDrive, kIdnInputFilter, m_uwInputFilter);
  SERCOS_IO_DEBUG(kDebugDriveIO, 3, "ServiceDataWriteUser2-P(704) : m_uwInputFilter=%.4X result %d\n",
                  static_cast<unsigned>(m_uwInputFilter), static_cast<int>(l));
  return l;
}

int32_t CL_SercosIOTvr48::WriteSercosParOpenOverloadMask() {
  const uint16_t uwOut = m_uiConfiguredOut & 3;
  m_uwOpenOverloadMask =
      static_cast<uint16_t>((m_uwOutGOpenloadDiagMask & uwOut) | ((m_uwOutGOverloadDiagMask & uwOut) << 8));
  if (m_eInternalState < kInternalConfigured) return 0;
  const int32_t l = Write(m_pDrive, kIdnOpenOverload, m_uwOpenOverloadMask);
  SERCOS_IO_DEBUG(kDebugDriveIO, 3, "ServiceDataWriteUser2-P(705) : m_uwOpenOverloadMask=%.4X result %d\n",
                  static_cast<unsigned>(m_uwOpenOverloadMask), static_cast<int>(l));
  return l;
}

int32_t CL_SercosIOTvr48::SetParIO_Mode(void* pvMode, int32_t lChannel) {
  if (pvMode == nullptr || lChannel < 0 || lChannel >= kChannels) return -1;
  const int32_t l = *static_cast<const int32_t*>(pvMode);
  if (l < 0 || l > kModeMax) return -103;
  m_alIOMode[lChannel] = l;
  return 0;
}

int32_t CL_SercosIOTvr48::SetParFailSafe(void* pv) {
  if (pv == nullptr) return -1;
  m_bFailSave = *static_cast<const uint8_t*>(pv) != 0 ? 1 : 0;
  return WriteSercosParIOModuleConfig();
}

void CL_SercosIOTvr48::Show() {
  static const char kLine[] = "==================================\n";
  printf("CL_SercosIOTvr48::Show\n%s", kLine);
  ShowParTab(0, kParAnzahl);
  printf("%s", kLine);
  printf("m_pDrive         = 0x%x LogAdr=0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pDrive)),
         m_pDrive != nullptr ? static_cast<unsigned>(m_pDrive->m_lLogAdr) : 0u);
  printf("In 0x%02x  MIn 0x%02x  Out 0x%02x  PortConfig 0x%04x  ErrorMask 0x%04x\n",
         static_cast<unsigned>(m_uiConfiguredIn), static_cast<unsigned>(m_uiConfiguredMIn),
         static_cast<unsigned>(m_uiConfiguredOut), static_cast<unsigned>(m_uwPortConfig),
         static_cast<unsigned>(m_uwErrorMask));
  printf("AT 0x%04x  MDT 0x%04x\n", static_cast<unsigned>(*m_puwATStatusRef),
         static_cast<unsigned>(*m_puwMDTControlRef));
  CL_Kel7ObjMitPar::ShowProperties(GibLogAdr());
  printf("%s", kLine);
  CL_DiagProperties::ShowProperties();
}
