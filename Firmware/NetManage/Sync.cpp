#include "Sync.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "QSMD.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "SyncCommProt.h"
#include "SyncDataIn.h"
#include "SyncDataOut.h"
#include "sysLib.h"
#include "taskLib.h"

CL_Sync* g_pSync = nullptr;

const UserError ERROR_SYNC_COMM[32] = {
    {0, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {1, 57, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_0X4000},
    {2, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {3, 57, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
};

#define SYNC_BASE_LOG(level, ...)                                                                            \
  do {                                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                      \
      CL_GlobalDebug::Insert(CL_Sync::kDebugModule, CL_Sync::kDebugSubmodule, level, __LINE__, __VA_ARGS__); \
  } while (0)

namespace {

constexpr int kLogLevel = 2;

}  // namespace

uint32_t syncclock::NowMs() { return static_cast<uint32_t>(QuorvaneGetTimer1Iec()); }

int syncclock::PollTicks() {
  const int l = sysClkRateGet() / 100;
  return l > 0 ? l : 1;
}

CL_Sync::CL_Sync(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin, int lClassMax,
                 int lClassInit, int lClassAdr, const char* pcClassAccess, const char* pcClassName, int lCodeMin,
                 int lCodeMax, int lCodeInit, int lCodeAdr, const char* pcCodeAccess, const char* pcCodeName,
                 int lMsgLen, int lMsgAdr, const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit,
                 int lExtLen, int lExtAdr, const char* pcExtAccess, const char* pcExtName, const char* pcExtInit,
                 int lSourceAdr, const char* pcSourceAccess, const char* pcSourceName, int lParTableSize)
    : CL_Kel7ObjMitPar(lLogAdr, lParTableSize, nullptr),
      CL_DiagProperties(lLogAdr, pOwner != nullptr ? pOwner : this, bSetDiagInfo, lClassMin, lClassMax, lClassInit,
                        lClassAdr, pcClassAccess, pcClassName, lCodeMin, lCodeMax, lCodeInit, lCodeAdr, pcCodeAccess,
                        pcCodeName, lMsgLen, lMsgAdr, pcMsgAccess, pcMsgName, pcMsgInit, lExtLen, lExtAdr,
                        pcExtAccess, pcExtName, pcExtInit, lSourceAdr, pcSourceAccess, pcSourceName,
                        static_cast<int>(0xFFFF0000u)) {
  std::snprintf(m_psz_LocalIPAddress, sizeof m_psz_LocalIPAddress, "%s", kPlaceholderIPAddress);
  m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_SYNC_COMM, GibLogAdr());
  if (m_pErrorController == nullptr) return;
  if (g_pSync != nullptr) {
    m_pErrorController->InsertMsgNonBlock(0, GibLogAdr(), "Err %d", static_cast<int>(kErrSyncExists));
    m_pErrorController->InsertMsgNonBlock(1, GibLogAdr(), "Sync Exist");
    SYNC_BASE_LOG(kLogLevel, "Sync-Objekt existiert schon. \n");
    return;
  }
  std::snprintf(MultiCastAddress, sizeof MultiCastAddress, "%s", kGroupBase);
  SetMasterStationAdd(0);
  m_uwMasterID = 1;
  m_pAppSem = nullptr;
  m_uwSyncQuality = 0;
  m_ulMasterCycleTime = 1;
  m_ulSlaveCycleTime = 1;
  InitSyncCommProtVars();
  m_ulDebug = 0;
  m_ulRead = 1;
}

CL_Sync::~CL_Sync() {
  if (g_pSync == this) g_pSync = nullptr;
  delete m_pSyncCommProt;
  m_pSyncCommProt = nullptr;
  if (m_pAppSem != nullptr) semDelete(m_pAppSem);
  m_pAppSem = nullptr;
  if (m_pAppStarted != nullptr) semDelete(m_pAppStarted);
  m_pAppStarted = nullptr;
  delete m_pErrorController;
  m_pErrorController = nullptr;
}

int32_t CL_Sync::InitAfterSetFatherObject() {
  Init();
  return 0;
}

int32_t CL_Sync::Init() {
  SYNC_BASE_LOG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  return 0;
}

void CL_Sync::Report(int32_t lCode, const char* pcWhat) {
  if (m_pErrorController != nullptr) {
    m_pErrorController->InsertMsgNonBlock(0, GibLogAdr(), "Err %d", static_cast<int>(lCode));
    m_pErrorController->InsertMsgNonBlock(1, GibLogAdr(), "%s", pcWhat);
  }
}

int32_t CL_Sync::InitSyncCommProtInterface() {
  int32_t lResult = 0;
  bool bCreated = false;
  if (m_pSyncCommProt != nullptr) {
    lResult = -1;
  } else {
    m_pSyncCommProt = new (std::nothrow) CL_SyncCommProt;
    bCreated = m_pSyncCommProt != nullptr;
    if (!bCreated) lResult = -1;
  }
  if (lResult == 0) {
    // A failed start leaves the protocol unbound: every send then fails.
    m_pSyncCommProt->Init();
    lResult = InitSyncApp();
  }
  if (lResult != 0) {
    // Only the object made here goes: one made before keeps serving.
    if (bCreated) {
      delete m_pSyncCommProt;
      m_pSyncCommProt = nullptr;
    }
    Report(lResult, "InitSyncProt");
    SYNC_BASE_LOG(kLogLevel, "%s Error lResult=%d\n", "CL_Sync::InitSyncCommProtInterface", static_cast<int>(lResult));
  }
  return lResult;
}

int32_t CL_Sync::InitSyncApp() {
  SetClockState(SYNC_CLOCK_STATE_IDLE);
  m_pAppSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
  if (m_pAppStarted == nullptr) m_pAppStarted = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  char acName[] = "TskSyncApp";
  int32_t lResult = StartInInstance(0, acName, kAppTaskPriority, kAppTaskDelayMs, kAppTaskStack, nullptr, 0, false);
  SYNC_BASE_LOG(kLogLevel, "%s Start SyncApp \n", "CL_Sync::InitSyncApp");
  if (lResult >= 0) {
    // The job's task takes its id in its first step; only then can the
    // job base delete it. An object destroyed before would leave the task
    // running on freed memory.
    if (m_pAppStarted != nullptr) semTake(m_pAppStarted, kAppTaskStartTicks);
    return 0;
  }
  if (m_pAppSem != nullptr) semDelete(m_pAppSem);
  m_pAppSem = nullptr;
  Report(lResult, "SyncApp failed");
  return lResult;
}

void CL_Sync::OnInit(int32_t* plError) {
  CL_AsyncJob::OnInit(plError);
  if (m_pAppStarted != nullptr) semGive(m_pAppStarted);
}

void CL_Sync::LeaveGroup(int iSubmodule) {
  if (std::strncmp(MultiCastAddress, kGroupBase, sizeof MultiCastAddress) == 0) return;
  if (m_pSyncCommProt == nullptr || m_pSyncCommProt->CloseSyncSocket() != 0)
    SYNC_OBJECT_LOG(iSubmodule, kLogLevel, "error: Cannot disjoin group=%s\n", MultiCastAddress);
  taskLock();
  std::snprintf(MultiCastAddress, sizeof MultiCastAddress, "%s", kGroupBase);
  taskUnlock();
}

int32_t CL_Sync::InitSyncCommProtVars() {
  taskLock();
  m_ulCrtTimeStamp = 0;
  m_Sync_Timer1Offset = 0;
  m_uwStatusWord = 0;
  m_uwControlWord = 0;
  m_ulClockCount = 0;
  m_ulLocalTimeBase = 0;
  m_ulRemoteTimeBase = 0;
  m_ulLastClockTelTimeStamp = 0;
  m_wLocalSyncCnt = 0;
  m_uwRemoteSyncCnt = 0;
  m_uwLostTelCnt = 0;
  m_ulClockRunning = 0;
  m_bTimerOffsetValid = 0;
  m_uwRequestedTel = 0;
  m_ulErrorTime = 0;
  GlobalTimer1 = 0;
  m_uwLocalProtVersion = kSyncProtocolVersion;
  m_uwRemoteProtVersion = 0;
  taskUnlock();
  if (m_pSyncCommProt != nullptr) m_pSyncCommProt->ClearRxCircularQueue();
  SYNC_BASE_LOG(kLogLevel, "InitSyncCommProt()\n");
  return 1;
}

void CL_Sync::Answer(uint16_t uwCode) {
  CL_SyncCommProt* pProt = m_pSyncCommProt;
  uint8_t abTo[6];
  taskLock();
  std::memcpy(abTo, m_abRequesterAdd, 6);
  taskUnlock();
  bool bSent = false;
  M_BLK_ID pFrame = nullptr;
  if (pProt != nullptr) {
    const uint16_t uwCounter = pProt->IncTelCnt();
    switch (uwCode) {
      case SYNC_DIAGNOSIS_TEL_CODE: {
        SyncSubTelDataDiagnosis st{};
        GetLastDiagCode(st.uwDiagCode, st.acDiagText);
        pFrame = pProt->Prepare<SyncSubTelDataDiagnosis>(abTo, uwCounter);
        bSent = pFrame != nullptr && pProt->Send(pFrame, &st) == 0;
        break;
      }
      case SYNC_PROT_VER_TEL_CODE: {
        const SyncDataProtocolVersion st{m_uwLocalProtVersion};
        pFrame = pProt->Prepare<SyncDataProtocolVersion>(abTo, uwCounter);
        bSent = pFrame != nullptr && pProt->Send(pFrame, &st) == 0;
        break;
      }
      default: {
        const SyncDataCrtState st{static_cast<uint32_t>(State)};
        pFrame = pProt->Prepare<SyncDataCrtState>(abTo, uwCounter);
        bSent = pFrame != nullptr && pProt->Send(pFrame, &st) == 0;
        break;
      }
    }
  }
  if (pProt != nullptr && pFrame == nullptr) {
    SYNC_BASE_LOG(kLogLevel, "pTmpMblk=%d\n", 0);
  } else if (!bSent) {
    SYNC_BASE_LOG(kLogLevel, uwCode == SYNC_DIAGNOSIS_TEL_CODE ? "Cannot SendDiagnosisTelegram\n"
                             : uwCode == SYNC_PROT_VER_TEL_CODE ? "Cannot ProtVers\n"
                                                                 : "Cannot SendCRT_STATEMblk\n");
  }
  if (uwCode == SYNC_CRT_STATE_TEL_CODE && !bSent) return;  // tried again next cycle
  taskLock();
  // A request that arrived meanwhile stays.
  if (m_uwRequestedTel == uwCode) m_uwRequestedTel = 0;
  taskUnlock();
  if (uwCode == SYNC_DIAGNOSIS_TEL_CODE) {
    taskLock();
    if (g_pSyncDataIn != nullptr) g_pSyncDataIn->m_uwStatusWord &= static_cast<uint16_t>(~0xE000u);
    m_uwStatusWord &= static_cast<uint16_t>(~0xE000u);
    taskUnlock();
  }
}

void CL_Sync::Cycle() {
  if (m_bActive == 1) {
    GlobalTimer1 = m_bTimerOffsetValid && m_ulClockRunning == 1
                       ? static_cast<uint32_t>(QuorvaneGetTimer1Iec()) -
                             static_cast<uint32_t>(g_pSync != nullptr ? g_pSync->m_Sync_Timer1Offset : m_Sync_Timer1Offset)
                       : 0;
    if (m_uwRequestedTel == SYNC_DIAGNOSIS_TEL_CODE) Answer(SYNC_DIAGNOSIS_TEL_CODE);
  }
  const uint16_t uwRequested = m_uwRequestedTel;
  if (uwRequested == SYNC_PROT_VER_TEL_CODE || uwRequested == SYNC_CRT_STATE_TEL_CODE) Answer(uwRequested);
}

void CL_Sync::Show() {
  std::printf("CL_Sync::Show\n");
  std::printf("==================================\n");
  std::printf("m_bIsSyncSlave:        %d\n", m_bIsSyncSlave ? 1 : 0);
  std::printf("$m_bIsSyncSlave:       %lx\n", reinterpret_cast<unsigned long>(&m_bIsSyncSlave));
  std::printf("$m_bIsSyncSlave offset:%lx\n",
              static_cast<unsigned long>(reinterpret_cast<const char*>(&m_bIsSyncSlave) -
                                         reinterpret_cast<const char*>(static_cast<const CL_Kel7ObjMitPar*>(this))));
}

void CL_Sync::ResetDiag() {
  if (g_pSyncDataIn != nullptr) g_pSyncDataIn->ResetDiag();
  if (g_pSyncDataOut != nullptr) g_pSyncDataOut->ResetDiag();
  CL_DiagProperties::ResetDiag();
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  SetLastDiagCode(0, nullptr);
}

int32_t CL_Sync::SetEnable(unsigned char bEnable) {
  taskLock();
  m_bEnable = bEnable;
  if (bEnable == 0) m_bActive = 0;
  taskUnlock();
  return 0;
}

int32_t CL_Sync::SetParEnable(void* pValue) {
  if (pValue != nullptr) SetEnable(*static_cast<const unsigned char*>(pValue));
  return 0;
}

namespace {

template <class T, class F>
void Locked(T& r, F f) {
  taskLock();
  r = f(r);
  taskUnlock();
}

}  // namespace

void CL_Sync::SetSubstate(E_SYNC_CONFIG_STATES e) { Locked(m_eSubstate, [e](E_SYNC_CONFIG_STATES) { return e; }); }
void CL_Sync::SetSyncStatus(unsigned short uw) { Locked(m_uwStatusWord, [uw](uint16_t) { return uw; }); }
void CL_Sync::SetSyncControl(unsigned short uw) { Locked(m_uwControlWord, [uw](uint16_t) { return uw; }); }
void CL_Sync::SetSyncStatusBit(unsigned short uw) {
  Locked(m_uwStatusWord, [uw](uint16_t v) { return static_cast<uint16_t>(v | uw); });
}
void CL_Sync::SetSyncControlBit(unsigned short uw) {
  Locked(m_uwControlWord, [uw](uint16_t v) { return static_cast<uint16_t>(v | uw); });
}
void CL_Sync::ClearSyncStatusBit(unsigned short uw) {
  Locked(m_uwStatusWord, [uw](uint16_t v) { return static_cast<uint16_t>(v & ~uw); });
}
void CL_Sync::ClearSyncControlBit(unsigned short uw) {
  Locked(m_uwControlWord, [uw](uint16_t v) { return static_cast<uint16_t>(v & ~uw); });
}
void CL_Sync::SetActualSyncStatusBit(unsigned short uw) {
  Locked(m_uwActualStatusWord, [uw](uint16_t v) { return static_cast<uint16_t>(v | uw); });
}
void CL_Sync::ClearActualSyncStatusBit(unsigned short uw) {
  Locked(m_uwActualStatusWord, [uw](uint16_t v) { return static_cast<uint16_t>(v & ~uw); });
}
void CL_Sync::SetActualSyncControlBit(unsigned short uw) {
  Locked(m_uwActualControlWord, [uw](uint16_t v) { return static_cast<uint16_t>(v | uw); });
}
void CL_Sync::ClearActualSyncControlBit(unsigned short uw) {
  Locked(m_uwActualControlWord, [uw](uint16_t v) { return static_cast<uint16_t>(v & ~uw); });
}
void CL_Sync::SetMasterStationAdd(uint64_t udl) { Locked(m_udlMasterStationAdd, [udl](uint64_t) { return udl; }); }
void CL_Sync::SetClockState(SYNC_CLOCK_STATE_States e) { Locked(State, [e](SYNC_CLOCK_STATE_States) { return e; }); }

void CL_Sync::RequestTel(unsigned short uwCode, const unsigned char* pAddress) {
  taskLock();
  m_uwRequestedTel = uwCode;
  if (pAddress != nullptr) std::memcpy(m_abRequesterAdd, pAddress, 6);
  taskUnlock();
}

void CL_Sync::GetLastDiagCode(unsigned short& ruwCode, char* pcText) {
  taskLock();
  ruwCode = m_uwLastDiagCode;
  if (pcText != nullptr) std::memcpy(pcText, m_acLastDiagText, sizeof m_acLastDiagText);
  taskUnlock();
}

void CL_Sync::SetLastDiagCode(unsigned short uwCode, const char* pcText) {
  char ac[sizeof m_acLastDiagText] = {};
  // At most 15 bytes, without terminator when the text fills them.
  for (size_t i = 0; pcText != nullptr && i < sizeof ac && pcText[i] != '\0'; ++i) ac[i] = pcText[i];
  taskLock();
  m_uwLastDiagCode = uwCode;
  std::memcpy(m_acLastDiagText, ac, sizeof ac);
  taskUnlock();
}

void CL_Sync::SetErrorState(CL_ErrorController* pError, unsigned int ulBit, int lCode, int bBlocking,
                            const char* pcText) {
  if (pError == nullptr) return;
  const char* pc = pcText != nullptr ? pcText : "";
  if (bBlocking) pError->InsertMsg(ulBit, GibLogAdr(), "%s", pc);
  else pError->InsertMsgNonBlock(ulBit, GibLogAdr(), "%s", pc);
  SetLastDiagCode(static_cast<unsigned short>(lCode), pcText);
}

int32_t CL_Sync::GetGroupAdd(unsigned short uwGroup, char* pcAddress) {
  in_addr st{};
  if (inet_aton(kGroupBase, &st) == 0) return -1;
  uint8_t* pb = reinterpret_cast<uint8_t*>(&st.s_addr);
  pb[2] = static_cast<uint8_t>(uwGroup);
  pb[3] = static_cast<uint8_t>(uwGroup >> 8);
  std::snprintf(pcAddress, 16, "%u.%u.%u.%u", pb[0], pb[1], pb[2], pb[3]);
  return 0;
}

uint16_t CL_Sync::GetRelOffsetUs() {
  CL_Sercos3* pMaster = g_pSercos3;
  uint32_t ulNs = 0;
  if (pMaster != nullptr && pMaster->IsSerconInitialised()) QSMD_Get_TCNT(&pMaster->m_QSMD_Instance, &ulNs);
  return static_cast<uint16_t>(ulNs / 1000u);
}

uint16_t CL_Sync::GetCycleTimeUs() { return g_pSercos3 != nullptr ? g_pSercos3->GetCycleTime(4) : 0; }

uint32_t CL_Sync::UpdateCrtTimeStamp() {
  taskLock();
  m_ulCrtTimeStamp = m_ulClockCount * GetCycleTimeUs() + GetRelOffsetUs();
  const uint32_t ul = m_ulCrtTimeStamp;
  taskUnlock();
  return ul;
}

uint32_t CL_Sync::GetLocalSercosCycles() const { return CL_Sercos3::GetCycleCounter() - m_ulSercosCycleRef; }

namespace {

int OnWord(void (CL_Sync::*pfn)(unsigned short), unsigned short uw) {
  if (g_pSync == nullptr) return 0;
  (g_pSync->*pfn)(uw);
  std::printf("uwNewRTMask=%x\n", uw);
  return 0;
}
int Debug(int lOn) {
  if (g_pSync == nullptr) return 0;
  g_pSync->m_ulDebug = lOn != 0 ? 1 : 0;
  bEnableDbg = lOn != 0 ? 1 : 0;
  return 0;
}
int SyncDebug(int lOn) {
  if (g_pSync == nullptr) return 0;
  if (lOn != 0) g_pSync->SetEnable(1);
  return Debug(lOn);
}
}  // namespace

extern "C" {

int SyncShow(void) {
  if (g_pSync != nullptr) g_pSync->Show();
  return 0;
}

int GetStatus(void) {
  if (g_pSync != nullptr) std::printf("uwRT=%x\n", g_pSync->m_uwStatusWord);
  return 0;
}

int GetControl(void) {
  if (g_pSync != nullptr) std::printf("uwRT=%x\n", g_pSync->m_uwControlWord);
  return 0;
}


int SetStatus(unsigned short uw) { return OnWord(&CL_Sync::SetSyncStatus, uw); }
int SetStatusBit(unsigned short uw) { return OnWord(&CL_Sync::SetSyncStatusBit, uw); }
int ResetStatusBit(unsigned short uw) {
  if (g_pSync != nullptr) g_pSync->ClearActualSyncStatusBit(uw);
  return OnWord(&CL_Sync::ClearSyncStatusBit, uw);
}
int SetControl(unsigned short uw) { return OnWord(&CL_Sync::SetSyncControl, uw); }
int SetControlBit(unsigned short uw) { return OnWord(&CL_Sync::SetSyncControlBit, uw); }
int ResetControlBit(unsigned short uw) { return OnWord(&CL_Sync::ClearSyncControlBit, uw); }
int SendDataOut(int lOn) { return Debug(lOn); }
int ReadDataIn(int lOn) { return Debug(lOn); }
int ReadSync(int lOn) { return SyncDebug(lOn); }
int SendSync(int lOn) { return SyncDebug(lOn); }
short GetRelOffset(void) { return static_cast<short>(CL_Sync::GetRelOffsetUs()); }

}  // extern "C"
