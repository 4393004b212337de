#include "SyncModul.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7Parameter.h"
#include "Kel7StringPar.h"
#include "Quorvane.h"
#include "SyncCommProt.h"
#include "SyncMaster.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kContrDebugSubmodule = 19;
constexpr int kLogLevel = 2;

#define SYNC_MODUL_LOG(sub, level, ...) SYNC_OBJECT_LOG(sub, level, __VA_ARGS__)

// Bits 0 to 12; bit 1 with message type 0x4000.
const UserError ERROR_SYNC_MODUL[32] = {
    SYNC_CLOCK_USER_ERRORS_0_TO_12,
};

// No controller of a group uses it.
constexpr const char* kPlaceholder = "0.0.0.0";

CL_SyncModul* g_pFirstModul = nullptr;

using syncclock::NowMs;
using syncclock::PollTicks;

CL_SyncCommProt* Prot() { return g_pSync != nullptr ? g_pSync->GetSyncCommProt() : nullptr; }

uint32_t MasterCycleMs() { return g_pSyncMaster != nullptr ? g_pSyncMaster->m_ulMasterCycleTime : 1; }

// The Ethernet address of a dotted address as a number; 0 when it cannot
// be resolved.
uint64_t Resolve(const char* pcAddress) {
  CL_SyncCommProt* p = Prot();
  uint8_t ab[6] = {};
  if (p == nullptr || p->GetEtherAdd(pcAddress, ab) != 0) return 0;
  return SyncEtherAddToNumber(ab);
}

bool Valid(uint32_t ul) { return ul != 0 && ul != 0xFFFFFFFFu; }

void Dotted(uint32_t ulIPAdd, char (&ac)[16]) {
  in_addr st{};
  st.s_addr = ulIPAdd;
  std::snprintf(ac, sizeof ac, "%s", inet_ntoa(st));
}

int32_t SendRequest(const char* pcAddress, uint16_t uwCode) {
  CL_SyncCommProt* p = Prot();
  if (p == nullptr) return -1;
  SyncDataMasterRequest st{uwCode};
  return p->SendTelegram<SyncDataMasterRequest>(pcAddress, &st) == 0 ? 0 : -1;
}

template <class F>
void ForEnabled(F f) {
  for (CL_SyncModul* p = CL_SyncModul::First(); p != nullptr; p = p->Next())
    if (p->Enable != 0 && !f(p)) return;
}

void MasterReport(CL_SyncModul* p, const char* pcText) {
  if (g_pSyncMaster == nullptr || g_pSyncMaster->GetMasterErrorController() == nullptr) return;
  g_pSyncMaster->GetMasterErrorController()->InsertMsgNonBlock(CL_SyncMaster::kBitSlaveConfig, p->GibLogAdr(), "%s",
                                                               pcText);
}

}  // namespace

uint32_t SyncAddressNumber(const char* pcAddress) {
  in_addr st{};
  if (pcAddress == nullptr || inet_aton(pcAddress, &st) == 0) return 0xFFFFFFFFu;
  return st.s_addr;
}

CL_SyncModul* CL_SyncModul::First() { return g_pFirstModul; }

// The modules share one table of parameter names, made by the first
// module's instance. A module beyond it has no type controller to hand it
// that table, and its connector is bound only after construction: before
// the first parameter registers (the diagnosis base's), it takes the
// table of the first module that has one.
int32_t CL_SyncModul::ShareNames(CL_Kel7ObjMitPar* pSelf, int32_t lLogAdr) {
  for (CL_SyncModul* p = g_pFirstModul; p != nullptr && pSelf->m_pObjVerwParNameContr == nullptr; p = p->m_pNext)
    pSelf->m_pObjVerwParNameContr = p->GetNameContr();
  return lLogAdr;
}

CL_SyncModul::CL_SyncModul(S_LogicalAddress stLogAdr)
    : CL_Kel7ObjMitPar(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), kParTableSize, nullptr),
      CL_DiagProperties(
          ShareNames(this, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr)), this, true, INT32_MIN, INT32_MAX, 0,
          (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) | kParDiagClass,
          "AD", "DiagClass", INT32_MIN, INT32_MAX, 0,
          (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) | kParDiagCode,
          "AD", "DiagCode", 40,
          (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) | kParDiagMsg,
          "AD", "DiagMsg", "", 15,
          (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) |
              kParDiagExtMsg,
          "AD", "DiagExtMsg", "",
          (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) |
              kParDiagSource,
          "AD", "DiagSource", static_cast<int>(0xFFFF0000u)) {
  std::snprintf(m_psz_IPAddress, sizeof m_psz_IPAddress, "%s", kPlaceholder);
  std::snprintf(m_psz_UserIPAddress, sizeof m_psz_UserIPAddress, "%s", kPlaceholder);
  m_uiUserSlaveCycleErrorLimit = 10;
  m_uwPublisherID = 0;
  std::snprintf(m_acName, sizeof m_acName, "SYN_MOD%u", static_cast<unsigned>((GibLogAdr() >> 16) & 0xFF));
  SchreibName(m_acName);
  RegisterParameters(GibLogAdr() & static_cast<int>(0xFF000000u));
  m_pError = new (std::nothrow) CL_ErrorController(ERROR_SYNC_MODUL, GibLogAdr());
  taskLock();
  CL_SyncModul** pp = &g_pFirstModul;
  while (*pp != nullptr) pp = &(*pp)->m_pNext;
  *pp = this;
  g_pSyncModulContr = &CL_SyncModulList::Instance();
  taskUnlock();
  m_lUserSlaveCycleTime = 1;
  Enable = 0;
}

CL_SyncModul::~CL_SyncModul() {
  taskLock();
  for (CL_SyncModul** pp = &g_pFirstModul; *pp != nullptr; pp = &(*pp)->m_pNext) {
    if (*pp == this) {
      *pp = m_pNext;
      break;
    }
  }
  if (g_pFirstModul == nullptr && g_pSyncModulContr == &CL_SyncModulList::Instance()) g_pSyncModulContr = nullptr;
  taskUnlock();
  delete m_pError;
  m_pError = nullptr;
}

void CL_SyncModul::RegisterParameters(int32_t lBase) {
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  auto par = [lBase](int l) { return lBase | l; };
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParEnable), "EF", "Enable", this, &Enable, kNone,
                                        Kel7Methode(&CL_SyncModul::SetParEnable), nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 6, 0, par(kParState), "AD", "State", this,
                                         reinterpret_cast<int32_t*>(&m_lState), kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof m_psz_UserIPAddress, par(kParSlaveIPAddress), "EF",
                                          "SlaveIPAddress", this, m_psz_UserIPAddress, kNone,
                                          Kel7Methode(&CL_SyncModul::SetIPAddressString), nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(1, 100, 10, par(kParSlaveCycleTime), "EF", "SlaveCycleTime", this,
                                          reinterpret_cast<uint32_t*>(&m_lUserSlaveCycleTime), kNone,
                                          Kel7Methode(&CL_SyncModul::SetSlaveCycleTime), nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 100, 10, par(kParSlaveCycleErrorLimit), "EF", "SlaveCycleErrorLimit",
                                          this, &m_uiUserSlaveCycleErrorLimit, kNone,
                                          Kel7Methode(&CL_SyncModul::SetParSlaveCycleErrorLimit), nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 100, 0, par(kParSyncQuality), "AD", "SyncQuality", this,
                                          &m_uwSyncQuality, kNone, kNone, nullptr, nullptr));
  for (int i = 0; i < 4; ++i)
    Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParSlaveUserData + i), "AD", "SlaveUserData",
                                            this, &SlaveUserData[i], kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParSlaveDataTimestamp), "AD",
                                          "SlaveDataTimestamp", this, &m_ulSlaveDataTimestamp, kNone, kNone, nullptr,
                                          nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, par(kParStatusWord), "AD", "StatusWord", this,
                                          &SyncStatusWord, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof m_acName, par(kParName), "ED", "Name", this, m_acName, kNone, kNone,
                                          nullptr, nullptr));
}

void CL_SyncModul::Report(unsigned int ulBit, const char* pcFormat, const char* pcText) {
  if (m_pError == nullptr) return;
  // Formed in full, then cut to the 15 bytes of an extended text.
  char acFull[64];
  std::snprintf(acFull, sizeof acFull, pcFormat, pcText);
  char ac[15] = {};
  std::memcpy(ac, acFull, strnlen(acFull, sizeof ac - 1));
  m_pError->InsertMsg(ulBit, GibLogAdr(), "%s", ac);
}

int32_t CL_SyncModul::SetEnable(unsigned char b) {
  Enable = b;
  return 0;
}

int32_t CL_SyncModul::SetParEnable(void* pValue) {
  if (pValue == nullptr) return -1;
  return SetEnable(*static_cast<unsigned char*>(pValue));
}

int32_t CL_SyncModul::SetSlaveCycleTime(void* pValue) {
  if (pValue == nullptr) return -1;
  int32_t l;
  std::memcpy(&l, pValue, sizeof l);
  if (l < 1 || l > 100) return -1;
  m_lUserSlaveCycleTime = l;
  return 0;
}

int32_t CL_SyncModul::SetParSlaveCycleErrorLimit(void* pValue) {
  if (pValue == nullptr) return -1;
  uint16_t uw;
  std::memcpy(&uw, pValue, sizeof uw);
  if (uw > 100) return -1;
  m_uiUserSlaveCycleErrorLimit = uw;
  return 0;
}

int32_t CL_SyncModul::SetIPAddressString(void* pValue) {
  if (pValue == nullptr) return -1;
  const char* pc = static_cast<const char*>(pValue);
  const size_t n = strnlen(pc, sizeof m_psz_UserIPAddress);
  if (n >= sizeof m_psz_UserIPAddress) return -1;
  const uint32_t ul = SyncAddressNumber(pc);
  if (!Valid(ul)) return -1;
  char ac[16] = {};
  std::memcpy(ac, pc, n);
  m_ulIPAddress = ul;
  std::memcpy(m_psz_UserIPAddress, ac, sizeof ac);
  m_udlEtherAddress = 0;
  m_udlEtherAddress = Resolve(ac);
  return 0;
}

int32_t CL_SyncModul::GetIPAddress(char* pcAddress) const {
  if (pcAddress != nullptr) std::memcpy(pcAddress, m_psz_IPAddress, sizeof m_psz_IPAddress);
  return 0;
}

uint32_t CL_SyncModul::GetIPAddress() const {
  const uint32_t ul = SyncAddressNumber(m_psz_IPAddress);
  return ul == 0xFFFFFFFFu ? 0 : ul;
}

int32_t CL_SyncModul::InitModule() {
  if (m_pError != nullptr) m_pError->Reset();
  taskLock();
  m_lState = SYNC_CLOCK_STATE_IDLE;
  m_uwSyncQuality = 0;
  SyncStatusWord = 0;
  std::memset(SlaveUserData, 0, sizeof SlaveUserData);
  m_uwPublisherID = 0;
  m_psz_SlaveFW_Version[0] = '\0';
  m_bUpdateSlaveConfig = 0;
  m_ulSlaveDataTimestamp = 0;
  m_ulLastTS = 0;
  m_udlEtherAddress = 0;
  std::memcpy(m_psz_IPAddress, m_psz_UserIPAddress, sizeof m_psz_IPAddress);
  m_psz_IPAddress[sizeof m_psz_IPAddress - 1] = '\0';
  m_ulIPAddress = SyncAddressNumber(m_psz_IPAddress);
  m_uwTimerUpdateDiag = 0;
  m_uwModuleTimerDiag = 0;
  m_ulReceivedTimer1 = 0;
  m_lCopyUserSlaveCycleTime = m_lUserSlaveCycleTime;
  m_uiCopyUserSlaveCycleErrorLimit = m_uiUserSlaveCycleErrorLimit;
  taskUnlock();
  SetUserSlaveCycleTime(0);
  m_bActualizeDataErr = 1;
  m_bActualizeDataWarning = 1;
  m_uiLocalProtocolVersion = kLocalProtVersion;
  taskLock();
  m_uiRemoteProtocolVersion = 0;
  m_eRemoteCrtState = 0;
  taskUnlock();
  return 0;
}

int32_t CL_SyncModul::SetUserSlaveCycleTime(unsigned int ulMs) {
  taskLock();
  m_lSlaveCycleTime = ulMs != 0 ? static_cast<int32_t>(ulMs) : m_lCopyUserSlaveCycleTime;
  // Kept at least 1: the supervision divides by it.
  if (m_lSlaveCycleTime < 1) m_lSlaveCycleTime = 1;
  m_uiSlaveCycleErrorLimit = static_cast<uint16_t>(m_lSlaveCycleTime * m_uiCopyUserSlaveCycleErrorLimit);
  m_uiSlaveCycleWarningLimit = static_cast<uint16_t>(m_uiSlaveCycleErrorLimit / 2);
  taskUnlock();
  return 0;
}

int32_t CL_SyncModul::ReadSlaveUserData(unsigned int* pulBuffer, unsigned short usLength) {
  if (pulBuffer == nullptr || usLength == 0 || usLength > sizeof SlaveUserData) return -1;
  taskLock();
  std::memcpy(pulBuffer, SlaveUserData, usLength);
  taskUnlock();
  return 0;
}

int32_t CL_SyncModul::SetSyncSlaveClock(const SyncClockDataSlave* pClock) {
  if (pClock == nullptr || m_udlEtherAddress == 0) return 0;
  taskLock();
  m_ulLastTS = pClock->stSlave.ulTimeStamp;
  SyncStatusWord = pClock->stSlave.uwStatusWord;
  m_lState = static_cast<SYNC_CLOCK_STATE_States>(pClock->stSlave.ulState);
  m_uwSyncQuality = static_cast<uint16_t>(pClock->stSlave.ulSyncQuality);
  std::memcpy(SlaveUserData, pClock->stSlave.aulUserData, sizeof SlaveUserData);
  m_ulSlaveDataTimestamp = pClock->stSlave.ulGlobalTimer1;
  m_ulReceivedTimer1 = pClock->ulLocalTimer1;
  taskUnlock();
  return 0;
}

int32_t CL_SyncModul::SetSlaveConfig(const SyncDataSlaveConfig* pConfig) {
  if (pConfig == nullptr) return 0;
  std::memcpy(m_psz_SlaveFW_Version, pConfig->acFWVersion, sizeof m_psz_SlaveFW_Version);
  m_psz_SlaveFW_Version[sizeof m_psz_SlaveFW_Version - 1] = '\0';
  m_uwPublisherID = pConfig->uwDataID;
  if (m_udlEtherAddress == 0) m_udlEtherAddress = Resolve(m_psz_IPAddress);
  m_bUpdateSlaveConfig = 1;
  return 0;
}

int32_t CL_SyncModul::SetDiagCode(const SyncSubTelDataDiagnosis& stDiag) {
  char ac[sizeof stDiag.acDiagText + 1] = {};
  std::memcpy(ac, stDiag.acDiagText, sizeof stDiag.acDiagText);
  const S_LogicalAddress stSource = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(GibLogAdr());
  taskLock();
  switch (stDiag.uwDiagCode) {
    case 57: Report(kBitDiag57, "%s", ac); break;
    case 191:
      if (m_bActualizeDataErr == 1) {
        if (g_pDiag != nullptr) g_pDiag->InsertMsg(191, stSource, ac);
        m_bActualizeDataErr = 0;
      }
      break;
    case 192:
      if (m_bActualizeDataWarning == 1) {
        if (g_pDiag != nullptr) g_pDiag->InsertMsg(192, stSource, ac);
        m_bActualizeDataWarning = 0;
      }
      break;
    case 193: Report(kBitSync, "%s", ac); break;
    case 194: Report(kBitDisturbance, "%s", ac); break;
    default: break;
  }
  taskUnlock();
  return 0;
}

bool CL_SyncModul::VerifyModuleProtVersion(unsigned short uwVersion) {
  if (m_uiRemoteProtocolVersion == uwVersion) return true;
  char ac[12];
  std::snprintf(ac, sizeof ac, "%x", static_cast<unsigned>(uwVersion));
  Report(kBitState, "ProtVer %s", ac);
  return false;
}

bool CL_SyncModul::VerifyModuleCrtState(SYNC_CLOCK_STATE_States eState) {
  taskLock();
  const uint32_t ul = m_eRemoteCrtState;
  taskUnlock();
  if (ul == 0) return false;
  if (ul == static_cast<uint32_t>(eState)) return true;
  Report(kBitState, "%s", "Wrong State");
  return false;
}

void CL_SyncModul::SetDiagDuplicateAddress() { Report(kBitState, "%s", "Dupl. Slave IP"); }

int32_t CL_SyncModul::SupervizeSlaveTelegrams() {
  // Only a step that checks takes the lock: one word tells whether it is
  // due, the telegram's time and the limits are then read together.
  const int32_t lDue = m_lSlaveCycleTime > 0 ? m_lSlaveCycleTime : 1;
  uint32_t r = 0;
  int32_t lCycle = lDue;
  uint16_t uwError = 0, uwWarning = 0;
  if (m_uwModuleTimerDiag % lDue == 0) {
    taskLock();
    r = m_ulReceivedTimer1;
    lCycle = m_lSlaveCycleTime > 0 ? m_lSlaveCycleTime : 1;
    uwError = m_uiSlaveCycleErrorLimit;
    uwWarning = m_uiSlaveCycleWarningLimit;
    taskUnlock();
  }
  if (r != 0) {
    const uint32_t e = NowMs() - r;
    char ac[12];
    std::snprintf(ac, sizeof ac, "%u", static_cast<unsigned>(e / static_cast<uint32_t>(lCycle)));
    if (e >= uwError) {
      Report(kBitSync, "No Sync:%s", ac);
      taskLock();
      if (g_pSyncMaster != nullptr)
        g_pSyncMaster->m_uwControlWord = static_cast<uint16_t>((g_pSyncMaster->m_uwControlWord & 0xFFF8) | 0x8000);
      SyncStatusWord = static_cast<uint16_t>((SyncStatusWord & 0xFFF8) | 0x8000);
      taskUnlock();
    } else if (e >= uwWarning) {
      Report(kBitDisturbance, "No Sync:%s", ac);
    }
  }
  m_uwModuleTimerDiag = static_cast<uint16_t>(m_uwModuleTimerDiag + MasterCycleMs());
  return 0;
}

void CL_SyncModul::Cycle() {
  if (g_pSyncMaster == nullptr || g_pSyncMaster->State != SYNC_CLOCK_STATE_ERROR) SupervizeSlaveTelegrams();
  const int32_t lCycle = m_lSlaveCycleTime > 0 ? m_lSlaveCycleTime : 1;
  const uint16_t uwStatus = SyncStatusWord;
  const uint16_t uwStep = static_cast<uint16_t>(MasterCycleMs());
  if (m_uwTimerUpdateDiag % lCycle != 0 || (uwStatus & 0xE000) == 0) {
    m_uwTimerUpdateDiag = static_cast<uint16_t>(m_uwTimerUpdateDiag + uwStep);
    return;
  }
  if ((uwStatus & 0x8000) != 0 && (uwStatus & 0x0001) == 0) {
    Report(kBitSync, "%s", "Sync Err CtrlN");
    m_uwTimerUpdateDiag = static_cast<uint16_t>(m_uwTimerUpdateDiag + uwStep);
    return;
  }
  // Sent: the counter is back at 0 and the next step asks again while the
  // error lasts. Not sent: it stays where it is, so the next step tries
  // again.
  if (Enable != 0 && SendRequest(m_psz_IPAddress, 11) == 0) m_uwTimerUpdateDiag = 0;
}

void CL_SyncModul::ResetDiag() {
  m_bActualizeDataErr = 1;
  m_bActualizeDataWarning = 1;
  if (m_pError != nullptr) m_pError->Reset();
  CL_DiagProperties::ResetDiag();
}

void CL_SyncModul::Show() {
  const std::string sLine(34, '=');
  std::printf("CL_SyncModul::Show\n%s\n", sLine.c_str());
  std::printf("IP-Adresse:        %s\n", m_psz_IPAddress);
  std::printf("IP-Adresse(hex):   0x%x\n", m_ulIPAddress);
  std::printf("Hi MAC-Adresse(hex):  0x%x\n", static_cast<unsigned>(m_udlEtherAddress >> 32));
  std::printf("Lo MAC-Adresse(hex):  0x%x\n", static_cast<unsigned>(m_udlEtherAddress & 0xFFFFFFFFu));
  std::printf("State:             %d\n", static_cast<int>(m_lState));
  std::printf("m_uwSyncQuality:   %u\n", m_uwSyncQuality);
  std::printf("SyncStatusWord:    0x%x\n", SyncStatusWord);
  for (int i = 0; i < 4; ++i) std::printf("SlaveUserData[%d]:          0x%x\n", i, SlaveUserData[i]);
  std::printf("m_psz_UserIPAddress: %s\n", m_psz_UserIPAddress);
  std::printf("m_ulLastTS: %u\n", m_ulLastTS);
  std::printf("m_uwPublisherID: %u\n", m_uwPublisherID);
  std::printf("m_psz_SlaveFW_Version: %s\n", m_psz_SlaveFW_Version);
  std::printf("m_lSlaveCycleTime: %d\n", m_lSlaveCycleTime);
  std::printf("m_lUserSlaveCycleTime: %d\n", m_lUserSlaveCycleTime);
  std::printf("m_lCopyUserSlaveCycleTime: %d\n", m_lCopyUserSlaveCycleTime);
  std::printf("m_bUpdateSlaveConfig: %u\n", m_bUpdateSlaveConfig);
  std::printf("m_ulSlaveDataTimestamp: %u\n", m_ulSlaveDataTimestamp);
  std::printf("m_uiLocalProtocolVersion: %u\n", m_uiLocalProtocolVersion);
  std::printf("m_uiRemoteProtocolVersion: %u\n", m_uiRemoteProtocolVersion);
  std::printf("m_eRemoteCrtState: %u\n", m_eRemoteCrtState);
  std::printf("m_uwTimerUpdateDiag: %u\n", m_uwTimerUpdateDiag);
  std::printf("m_uwModuleTimerDiag: %u\n", m_uwModuleTimerDiag);
  std::printf("m_ulReceivedTimer1: %u\n", m_ulReceivedTimer1);
  std::printf("m_uiSlaveCycleErrorLimit: %u\n", m_uiSlaveCycleErrorLimit);
  std::printf("m_uiSlaveCycleWarningLimit: %u\n", m_uiSlaveCycleWarningLimit);
  std::printf("m_uiUserSlaveCycleErrorLimit: %u\n", m_uiUserSlaveCycleErrorLimit);
  std::printf("m_uiCopyUserSlaveCycleErrorLimit: %u\n", m_uiCopyUserSlaveCycleErrorLimit);
  std::printf("m_bActualizeDataErr: %u\n", m_bActualizeDataErr);
  std::printf("m_bActualizeDataWarning: %u\n", m_bActualizeDataWarning);
  std::printf("&Enable: %p\n&m_psz_IPAddress: %p\n&m_psz_UserIPAddress: %p\n&SyncStatusWord: %p\n"
              "&SlaveUserData: %p\n&m_lSlaveCycleTime: %p\n&m_ulReceivedTimer1: %p\n",
              static_cast<void*>(&Enable), static_cast<void*>(m_psz_IPAddress),
              static_cast<void*>(m_psz_UserIPAddress), static_cast<void*>(&SyncStatusWord),
              static_cast<void*>(SlaveUserData), static_cast<void*>(&m_lSlaveCycleTime),
              static_cast<void*>(&m_ulReceivedTimer1));
  std::fflush(stdout);
}

// ---- all modules ------------------------------------------------------------

CL_SyncModulList& CL_SyncModulList::Instance() {
  static CL_SyncModulList s;
  return s;
}

void CL_SyncModulList::SetSyncSlaveClock(const SyncClockDataSlave* pClock, uint64_t udlSource) {
  if (udlSource == 0) return;
  ForEnabled([&](CL_SyncModul* p) {
    if (p->m_udlEtherAddress == udlSource) p->SetSyncSlaveClock(pClock);
    return true;
  });
}

void CL_SyncModulList::SetSlaveConfig(const SyncDataSlaveConfig* pConfig, uint32_t ulLocalTimeStamp) {
  (void)ulLocalTimeStamp;
  if (pConfig == nullptr) return;
  char ac[sizeof pConfig->acIPAdd + 1] = {};
  std::memcpy(ac, pConfig->acIPAdd, sizeof pConfig->acIPAdd);
  bool bTaken = false;
  ForEnabled([&](CL_SyncModul* p) {
    if (std::strcmp(p->m_psz_IPAddress, ac) == 0) {
      p->SetSlaveConfig(pConfig);
      bTaken = true;
    }
    return true;
  });
  if (!bTaken) SYNC_MODUL_LOG(kContrDebugSubmodule, kLogLevel, "SetSlaveConfig: no module for %s\n", ac);
}

void CL_SyncModulList::SetDiagCode(const SyncSubTelDataDiagnosis* pDiag, uint64_t udlSource) {
  if (pDiag == nullptr || udlSource == 0) return;
  ForEnabled([&](CL_SyncModul* p) {
    if (p->m_udlEtherAddress == udlSource) p->SetDiagCode(*pDiag);
    return true;
  });
}

void CL_SyncModulList::SetProtVersion(uint64_t udlSource, uint16_t uwVersion) {
  if (udlSource == 0) return;
  taskLock();
  ForEnabled([&](CL_SyncModul* p) {
    if (p->m_udlEtherAddress == udlSource) p->m_uiRemoteProtocolVersion = uwVersion;
    return true;
  });
  taskUnlock();
}

void CL_SyncModulList::SetCrtState(uint64_t udlSource, uint32_t ulState) {
  if (udlSource == 0) return;
  taskLock();
  ForEnabled([&](CL_SyncModul* p) {
    if (p->m_udlEtherAddress == udlSource) p->m_eRemoteCrtState = ulState;
    return true;
  });
  taskUnlock();
}

int32_t CL_SyncModulList::Init() {
  for (CL_SyncModul* p = CL_SyncModul::First(); p != nullptr; p = p->Next()) p->InitModule();
  return 0;
}

void CL_SyncModulList::ResetDiag() {
  for (CL_SyncModul* p = CL_SyncModul::First(); p != nullptr; p = p->Next()) p->ResetDiag();
}

bool CL_SyncModulList::CheckModEnable() {
  bool b = false;
  ForEnabled([&](CL_SyncModul*) { return !(b = true); });
  return b;
}

bool CL_SyncModulList::CheckDoubleIPAddress() {
  bool bOk = true;
  for (CL_SyncModul* p = CL_SyncModul::First(); p != nullptr && bOk; p = p->Next()) {
    if (p->Enable == 0) continue;
    for (CL_SyncModul* q = CL_SyncModul::First(); q != p; q = q->Next()) {
      if (q->Enable != 0 && q->GetIPAddress() == p->GetIPAddress()) {
        p->SetDiagDuplicateAddress();
        bOk = false;
        break;
      }
    }
  }
  return bOk;
}

int32_t CL_SyncModulList::PingModule(unsigned int ulIPAdd) {
  CL_SyncCommProt* pProt = Prot();
  int32_t lResult = 0;
  ForEnabled([&](CL_SyncModul* p) {
    const uint32_t ul = p->GetIPAddress();
    if (ulIPAdd != 0) {
      if (ul == ulIPAdd) lResult = pProt != nullptr ? pProt->PingTarget(p->m_psz_IPAddress) : -1;
      return true;
    }
    if (!Valid(ul)) return true;
    if (pProt == nullptr || pProt->PingTarget(p->m_psz_IPAddress) != 0) {
      lResult = -1;
      return false;
    }
    return true;
  });
  return lResult != 0 ? -1 : 0;
}

int32_t CL_SyncModulList::SetModuleEtherAdd() {
  ForEnabled([&](CL_SyncModul* p) {
    if (p->m_udlEtherAddress == 0) {
      const uint64_t udl = Resolve(p->m_psz_IPAddress);
      taskLock();
      p->m_udlEtherAddress = udl;
      taskUnlock();
    }
    return true;
  });
  return 0;
}

int32_t CL_SyncModulList::AskModuleProtVersion(unsigned int ulIPAdd) {
  int32_t lResult = 0;
  ForEnabled([&](CL_SyncModul* p) {
    const uint32_t ul = p->GetIPAddress();
    if (p->m_uiRemoteProtocolVersion == 0 && (ulIPAdd != 0 ? ul == ulIPAdd : Valid(ul)))
      lResult = SendRequest(p->m_psz_IPAddress, 12);
    return true;
  });
  return lResult;
}

bool CL_SyncModulList::CheckModuleProtVersion() {
  bool b = true;
  ForEnabled([&](CL_SyncModul* p) { return (b = p->m_uiRemoteProtocolVersion != 0); });
  return b;
}

bool CL_SyncModulList::VerifyModuleProtVersion(unsigned short uwVersion) {
  bool b = true;
  ForEnabled([&](CL_SyncModul* p) {
    if (!p->VerifyModuleProtVersion(uwVersion)) b = false;
    return true;
  });
  return b;
}

int32_t CL_SyncModulList::SetUserSlaveCycleTime(unsigned int ulMs) {
  ForEnabled([&](CL_SyncModul* p) { return p->SetUserSlaveCycleTime(ulMs), true; });
  return 0;
}

int32_t CL_SyncModulList::CheckSlaveConfiguration() {
  const uint32_t ulMaster = MasterCycleMs();
  int32_t lResult = 0;
  ForEnabled([&](CL_SyncModul* p) {
    // A master cycle below 1 ms divides nothing: every slave cycle fits.
    if (ulMaster == 0 || static_cast<uint32_t>(p->m_lSlaveCycleTime) % ulMaster == 0) return true;
    MasterReport(p, "SlaveCycleTime");
    lResult = -1;
    return false;
  });
  return lResult;
}

int32_t CL_SyncModulList::CheckSlaveCrtState(CL_SyncModul* pModul, unsigned int ulTimeoutMs) {
  if (pModul == nullptr) return -1;
  taskLock();
  pModul->m_eRemoteCrtState = 0;
  taskUnlock();
  for (int i = 0; i < 3; ++i) {
    if (SendRequest(pModul->m_psz_IPAddress, 13) != 0) continue;
    const uint32_t t0 = NowMs();
    for (;;) {
      if (pModul->VerifyModuleCrtState(SYNC_CLOCK_STATE_CONFIG)) return 0;
      if (NowMs() - t0 >= ulTimeoutMs) break;
      taskDelay(PollTicks());
    }
  }
  return -1;
}

int32_t CL_SyncModulList::CheckSlaveCrtState(unsigned int ulTimeoutMs) {
  int32_t lResult = -1;
  ForEnabled([&](CL_SyncModul* p) { return (lResult = CheckSlaveCrtState(p, ulTimeoutMs)) == 0; });
  return lResult;
}

int32_t CL_SyncModulList::SendMasterConfig(unsigned int ulIPAdd, SyncDataMasterConfig& rstConfig) {
  CL_SyncCommProt* p = Prot();
  if (p == nullptr) return -1;
  char ac[16];
  Dotted(ulIPAdd, ac);
  return p->SendTelegram<SyncDataMasterConfig>(ac, &rstConfig) == 0 ? 0 : -1;
}

int32_t CL_SyncModulList::AskSlaveConfiguration(CL_SyncModul* pModul, unsigned int ulTimeoutMs) {
  int32_t lResult = 0;
  if (pModul == nullptr) {
    lResult = -1;
  } else {
    m_MasterConfig.uwSlaveCycleTime = static_cast<uint16_t>(pModul->m_lSlaveCycleTime);
    if (SendMasterConfig(pModul->GetIPAddress(), m_MasterConfig) != 0) {
      lResult = -1;
    } else {
      const uint32_t t0 = NowMs();
      for (;;) {
        if (pModul->m_bUpdateSlaveConfig != 0) {
          taskLock();
          pModul->m_bUpdateSlaveConfig = 0;
          taskUnlock();
          break;
        }
        if (NowMs() - t0 >= ulTimeoutMs) {
          lResult = -1;
          break;
        }
        taskDelay(PollTicks());
      }
    }
  }
  if (lResult != 0) SYNC_MODUL_LOG(kContrDebugSubmodule, kLogLevel, "%s Error lResult=%d\n", __func__, lResult);
  return lResult;
}

int32_t CL_SyncModulList::GetSlaveConfiguration(unsigned int ulTimeoutMs, unsigned int* pulIPAdd) {
  const unsigned int ulWanted = pulIPAdd != nullptr ? *pulIPAdd : 0;
  int32_t lResult = 0;
  ForEnabled([&](CL_SyncModul* p) {
    if (ulWanted != 0 && p->GetIPAddress() != ulWanted) return true;
    if (AskSlaveConfiguration(p, ulTimeoutMs) == 0) return true;
    lResult = -1;
    if (CheckSlaveCrtState(p, ulTimeoutMs) == 0) {
      if (ulWanted == 0 && pulIPAdd != nullptr) *pulIPAdd = p->GetIPAddress();
      MasterReport(p, "Wrong config");
    } else {
      SYNC_MODUL_LOG(kContrDebugSubmodule, kLogLevel, "%s AskSlaveConfiguration: Wrong state\n", __func__);
    }
    return false;
  });
  return lResult;
}

int32_t CL_SyncModulList::GetSlaveStatus(unsigned short& ruwStatus) {
  uint16_t a = 7, o = 0;
  ForEnabled([&](CL_SyncModul* p) {
    taskLock();
    const uint16_t uw = p->SyncStatusWord;
    taskUnlock();
    a &= uw;
    o |= uw;
    return true;
  });
  ruwStatus = static_cast<unsigned short>(a | (o & 0xE000));
  return 0;
}

int32_t CL_SyncModulList::ReadSlaveUserData(S_LogicalAddress stLogAdr, unsigned int* pulBuffer,
                                            unsigned short usLength) {
  const int32_t lWanted = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFFFF0000u);
  for (CL_SyncModul* p = CL_SyncModul::First(); p != nullptr; p = p->Next()) {
    if ((p->GibLogAdr() & static_cast<int>(0xFFFF0000u)) == lWanted && p->Enable != 0)
      return p->ReadSlaveUserData(pulBuffer, usLength);
  }
  SYNC_MODUL_LOG(kContrDebugSubmodule, kLogLevel, "%s pSyncModul == 0 \n", __func__);
  return -1;
}

int32_t CL_SyncModulList::GetDiagTimers() {
  ForEnabled([](CL_SyncModul* p) {
    std::printf("GetTimerUpdateDiag:  %u\n", p->m_uwTimerUpdateDiag);
    std::printf("GetModuleUpdateDiag: %u\n", p->m_uwModuleTimerDiag);
    std::printf("GetReceivedTimer1:      %u\n", static_cast<unsigned>(p->m_ulReceivedTimer1 & 0xFFFF));
    return true;
  });
  std::fflush(stdout);
  return 0;
}

int32_t CL_SyncModulList::Show() {
  const std::string sHash(34, '#'), sLine(34, '=');
  std::printf("%s\nCL_SyncModulContr::Show\n%s\n", sHash.c_str(), sHash.c_str());
  int n = 0;
  for (CL_SyncModul* p = CL_SyncModul::First(); p != nullptr; p = p->Next()) {
    ++n;
    if (p->Enable == 0) continue;
    std::printf("%s\nModul %d: ", sLine.c_str(), n);
    p->Show();
  }
  std::printf("Anzahl Module: %d\n%s\n", n, sHash.c_str());
  std::fflush(stdout);
  return 0;
}

namespace {

int DebugSwitch(int lSubmodule, bool bOn, unsigned char ucLevel) {
  CL_GlobalDebug::m_bGlobalDebug = bOn;
  CL_GlobalDebug::SetModuleLevel(CL_Sync::kDebugModule, static_cast<unsigned char>(lSubmodule), bOn ? ucLevel : 0);
  return 0;
}

}  // namespace

extern "C" {

int PingSyncModule(unsigned int ulIPAdd) { return CL_SyncModulList::Instance().PingModule(ulIPAdd); }
int DiagTimers(void) { return CL_SyncModulList::GetDiagTimers(); }
int ShowSyncModul(void) { return CL_SyncModulList::Show(); }
int SyncModulDebugHighOn(void) { return DebugSwitch(CL_SyncModul::kDebugSubmodule, true, 2); }
int SyncModulDebugLowOn(void) { return DebugSwitch(CL_SyncModul::kDebugSubmodule, true, 8); }
int SyncModulDebugOff(void) { return DebugSwitch(CL_SyncModul::kDebugSubmodule, false, 0); }
int SyncModulContrDebugHighOn(void) { return DebugSwitch(kContrDebugSubmodule, true, 2); }
int SyncModulContrDebugLowOn(void) { return DebugSwitch(kContrDebugSubmodule, true, 8); }
int SyncModulContrDebugOff(void) { return DebugSwitch(kContrDebugSubmodule, false, 0); }
}
