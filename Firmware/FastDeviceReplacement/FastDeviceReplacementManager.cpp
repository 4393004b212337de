// The replacement manager: the identity dialog, the phase hooks with the
// firmware check and the firmware replacement.
#include "FastDeviceReplacementManager.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "Diag.h"
#include "DiagMessage.h"
#include "FastDeviceReplacementBase.h"
#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementD1D2.h"
#include "FastDeviceReplacementD3D4.h"
#include "FastDeviceReplacementException.h"
#include "FastDeviceReplacementExchange.h"
#include "FastDeviceReplacementSlave.h"
#include "Frame.h"
#include "FrameHandlerMainDisplay.h"
#include "GlobalDebug.h"
#include "Lcd.h"
#include "ObjVerwBootStatus.h"
#include "PIC.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3ConfigInfo.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "sysLib.h"

namespace {

using E = CL_FastDeviceReplacementException;
constexpr int kDebugManager = 1;
// The progress line of the display: line 3, cleared by mask 4.
constexpr char kProgressClearMask = 4;
constexpr int kProgressLine = 3;

bool BootFinished() { return CL_ObjVerwBootStatus::GetQuorvaneBootState(); }

}  // namespace

CL_FastDeviceReplacementManager::CL_FastDeviceReplacementManager()
    : m_strFirmwareDatabasePath("ide0:\\QSYSTEM\\FirmwareDatabase"),
      m_vecVendorDeviceIdsD1{strVENDOR_DEVICE_ID_TESSAL_48_DRIVE, strVENDOR_DEVICE_ID_TESSAL_POWER_SUPPLY},
      m_vecVendorDeviceIdsD2{strVENDOR_DEVICE_ID_INTEGRATED_TESSAL_48_DRIVE},
      m_vecVendorDeviceIdsD3{strVENDOR_DEVICE_ID_RQ8KV47},
      m_vecVendorDeviceIdsD4{strVENDOR_DEVICE_ID_WTQ100},
      m_vecVendorDeviceIdsD5{strVENDOR_DEVICE_ID_WTQ200},
      m_pvDevicesLog(new std::vector<CL_SercosDevice*>()),
      m_pvDevicesPhy(new std::vector<S_FDRDevicePhy>()),
      m_pFDRMutex(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY)) {
  g_pFastDeviceReplacementManager = this;
}

CL_FastDeviceReplacementManager::~CL_FastDeviceReplacementManager() {
  if (g_pFastDeviceReplacementManager == this) g_pFastDeviceReplacementManager = nullptr;
  releaseFamilies({});
  delete m_pvDevicesLog;
  delete m_pvDevicesPhy;
  if (m_pFDRMutex != nullptr) semDelete(m_pFDRMutex);
}

int32_t CL_FastDeviceReplacementManager::internalError(const char* pcFunction, int lLine) {
  CL_GlobalDebug::InsertMsgInternalSoftwareError(pcFunction, lLine);
  return ERR_FDR_INTERNAL;
}

void CL_FastDeviceReplacementManager::progressLine(const char* pcText, int lColumn, unsigned ulLength) {
  // Without a display there is nowhere to show progress: the step goes on.
  if (m_pLcd == nullptr) return;
  m_pLcd->SetDisplayMessage(kProgressClearMask, pcText, kProgressLine, lColumn, ulLength);
}

void CL_FastDeviceReplacementManager::progressMessage(const char* pcText) {
  if (g_pDiag == nullptr || g_pQuorvane == nullptr) return;
  g_pDiag->InsertMsg(kDiagProgress, g_pQuorvane->GibStLogAdr(), GLOBAL_MSG_TYPE_1, pcText);
}

// --- the device lists -----------------------------------------------------------------

int32_t CL_FastDeviceReplacementManager::ClearUnconnectedDevicesLog() {
  if (m_pvDevicesLog == nullptr) return internalError("CL_FastDeviceReplacementManager::ClearUnconnectedDevicesLog", __LINE__);
  m_pvDevicesLog->clear();
  return 0;
}

int32_t CL_FastDeviceReplacementManager::ClearUnconnectedDevicesPhy() {
  if (m_pvDevicesPhy == nullptr) return internalError("CL_FastDeviceReplacementManager::ClearUnconnectedDevicesPhy", __LINE__);
  m_pvDevicesPhy->clear();
  return 0;
}

int32_t CL_FastDeviceReplacementManager::AddUnconnectedDeviceLog(CL_SercosDevice* pDevice) {
  if (pDevice == nullptr) return ERR_FDR_NULLPOINTER;
  if (m_pvDevicesLog == nullptr) return internalError("CL_FastDeviceReplacementManager::AddUnconnectedDeviceLog", __LINE__);
  m_pvDevicesLog->push_back(pDevice);
  fdr::Trace(kDebugManager, 8, __LINE__, "AddUnconnectedDeviceLog: %p, %zu in the list\n", static_cast<void*>(pDevice),
             m_pvDevicesLog->size());
  return 0;
}

int32_t CL_FastDeviceReplacementManager::AddUnconnectedDevicePhy(CL_Sercos3Slave* pSlave) {
  if (pSlave == nullptr) return ERR_FDR_NULLPOINTER;
  if (m_pvDevicesPhy == nullptr) return internalError("CL_FastDeviceReplacementManager::AddUnconnectedDevicePhy", __LINE__);
  S_FDRDevicePhy st;
  st.pSlave = pSlave;
  const size_t n = strnlen(pSlave->m_szSerialNumberController, sizeof pSlave->m_szSerialNumberController);
  std::memcpy(st.acSerialNumber, pSlave->m_szSerialNumberController, std::min(n, kSerialNumberChars));
  m_pvDevicesPhy->push_back(st);
  fdr::Trace(kDebugManager, 8, __LINE__, "AddUnconnectedDevicePhy: taddr %u SRNC \"%s\"\n",
             static_cast<unsigned>(pSlave->m_uwTopologicalAddress), st.acSerialNumber);
  return 0;
}

int32_t CL_FastDeviceReplacementManager::AddUnconnectedDevicePhyNotUsedSlaves(CL_Sercos3* pSercos3) {
  if (pSercos3 == nullptr) return ERR_FDR_NULLPOINTER;
  for (CL_Sercos3Slave* p = pSercos3->ExamineSlave(0xFFFFFFFF); p != nullptr;
       p = pSercos3->ExNextSlave(0xFFFFFFFF, p))
    if (p->m_pDevice == nullptr && !p->m_bMatched) AddUnconnectedDevicePhy(p);
  return 0;
}

// --- the identity dialog --------------------------------------------------------------

int32_t CL_FastDeviceReplacementManager::StartFDR(CL_Sercos3* pSercos3) {
  static constexpr const char* kFn = "CL_FastDeviceReplacementManager::StartFDR";
  if (pSercos3 == nullptr) return ERR_FDR_NULLPOINTER;
  CL_Lcd* pLcd = m_pLcd;
  if (m_pvDevicesLog == nullptr || m_pvDevicesPhy == nullptr || m_pFDRMutex == nullptr || pLcd == nullptr ||
      pLcd->GetFrameHandler() == nullptr || g_pQuorvane == nullptr || g_pPIC == nullptr)
    return internalError(kFn, __LINE__);
  m_bFDRDone = 0;
  m_bFDRError = 0;
  AddUnconnectedDevicePhyNotUsedSlaves(pSercos3);
  if (m_pvDevicesLog->empty() || m_pvDevicesPhy->size() < m_pvDevicesLog->size()) {
    fdr::Trace(kDebugManager, 8, __LINE__, "StartFDR: nothing to replace (%zu configured, %zu on the bus)\n",
               m_pvDevicesLog->size(), m_pvDevicesPhy->size());
    m_bFDRDone = 1;
    m_bFDRError = 0;
    return ERR_FDR_NOTHINGTOREPLACE;
  }
  CL_FrameHandler* pHandler = pLcd->GetFrameHandler();
  CL_Frame* pFrameFdr = nullptr;
  CL_Frame* pFrameExit = nullptr;
  CL_Frame* pFrameStart = nullptr;
  // The frames are shared with the display's key task: set up under its
  // frame lock.
  if (!pLcd->TakeFrameLock()) return internalError(kFn, __LINE__);
  pHandler->GetFrame(DISPLAY_FRAMEID_FDR, &pFrameFdr);
  pHandler->GetFrame(DISPLAY_FRAMEID_FDREXIT, &pFrameExit);
  pHandler->GetFrame(DISPLAY_FRAMEID_FDRSTART, &pFrameStart);
  auto* pInfoFdr = pFrameFdr != nullptr ? dynamic_cast<CL_InfoTextFDR*>(pFrameFdr->GetInfoText()) : nullptr;
  auto* pInfoExit = pFrameExit != nullptr ? dynamic_cast<CL_InfoTextFDRExit*>(pFrameExit->GetInfoText()) : nullptr;
  auto* pInfoStart =
      pFrameStart != nullptr ? dynamic_cast<CL_InfoTextFDRStart*>(pFrameStart->GetInfoText()) : nullptr;
  if (pInfoFdr == nullptr || pInfoExit == nullptr || pInfoStart == nullptr) {
    pLcd->GiveFrameLock();
    return internalError(kFn, __LINE__);
  }
  g_pQuorvane->m_lFDRState = kStateInProgress;
  pInfoFdr->SetFDRManager(this);
  pInfoFdr->ulCurrentDevLog = 0;
  pInfoFdr->ulCurrentDevPhy = 0;
  pInfoExit->SetFDRManager(this);
  pInfoStart->SetFDRManager(this);
  m_ulDevicesTotal = static_cast<uint32_t>(m_pvDevicesLog->size());
  m_ulDeviceCurrent = 1;
  pFrameStart->ResetViewPosition();
  pLcd->SetCurrentFrame(pFrameStart);
  if (!BootFinished()) g_pPIC->SetForceAsyncOutput(1);
  pLcd->SetFDRInProgress(true);
  const int r = pLcd->ShowCurrentFrame();
  pLcd->GiveFrameLock();
  if (r != 0) return r;
  fdr::Trace(kDebugManager, 8, __LINE__, "StartFDR: dialog for %u devices\n", static_cast<unsigned>(m_ulDevicesTotal));

  // Each key (and the dialog's end) gives the semaphore: the wait for the
  // operator starts anew after every key.
  const int lTimeout = kDialogTimeoutS * sysClkRateGet();
  while (!m_bFDRDone) {
    if (semTake(m_pFDRMutex, lTimeout) == OK) continue;
    // The time-out; a semaphore that cannot be waited on any more ends
    // the dialog the same way rather than spin.
    fdr::Trace(kDebugManager, 8, __LINE__, "StartFDR: no key for %d s (errno 0x%x)\n", kDialogTimeoutS, errno);
    StopFDR(m_bFDRDone, 1, 1);
    break;
  }
  return 0;
}

int32_t CL_FastDeviceReplacementManager::StopFDR(BOOL bDone, BOOL bError, BOOL bNoSemaTrigger) {
  CL_Lcd* pLcd = m_pLcd;
  if (m_pFDRMutex == nullptr || pLcd == nullptr || g_pQuorvane == nullptr || g_pPIC == nullptr)
    return internalError("CL_FastDeviceReplacementManager::StopFDR", __LINE__);
  g_pQuorvane->m_lFDRState = kStateIdle;
  m_bFDRDone = bDone;
  m_bFDRError = bError;
  fdr::Trace(kDebugManager, 8, __LINE__, "StopFDR: done %d error %d\n", bDone, bError);
  if (!pLcd->TakeFrameLock()) return internalError("CL_FastDeviceReplacementManager::StopFDR", __LINE__);
  pLcd->SetFDRInProgress(false);
  int r = pLcd->ShowCurrentFrame();
  pLcd->GiveFrameLock();
  if (r != 0) return r;
  if (!bNoSemaTrigger) {
    r = FDRTimeoutTrigger();
    if (r != 0) return r;
  }
  if (!BootFinished()) g_pPIC->SetForceAsyncOutput(0);
  return 0;
}

int32_t CL_FastDeviceReplacementManager::FDRTimeoutTrigger() {
  if (m_pFDRMutex == nullptr) return internalError("CL_FastDeviceReplacementManager::FDRTimeoutTrigger", __LINE__);
  return semGive(m_pFDRMutex) == OK ? 0 : ERR_FDR_SEMGIVE;
}

// --- the phase hooks ------------------------------------------------------------------

void CL_FastDeviceReplacementManager::CallBackPhase2() {
  CL_Quorvane* pController = g_pQuorvane;
  if (pController == nullptr) return;
  try {
    switch (pController->m_lFDRStartMode) {
      case kStartModeBoot:
        if (g_pObjVerwBootStatus == nullptr) return;
        if (BootFinished()) {
          pController->m_lFDRState = kStateIdle;
          return;
        }
        break;
      case kStartModeAlways:
        break;
      default:
        return;
    }
    if (m_bFastDeviceReplacementExecuted) {
      // The run-up that follows a replacement: checked once already.
      m_bFastDeviceReplacementExecuted = false;
      fdr::Trace(kDebugManager, 8, __LINE__, "CallBackPhase2: run-up after a replacement, no check\n");
      return;
    }
    startFastDeviceReplacementPhase2();
  } catch (const E& e) {
    e.InsertErrorInMsgLogger();
  }
}

void CL_FastDeviceReplacementManager::CallBackPhase0() {
  CL_Quorvane* pController = g_pQuorvane;
  if (pController == nullptr) return;
  const int32_t lMode = pController->m_lFDRStartMode;
  if ((lMode != kStartModeBoot && lMode != kStartModeAlways) || !m_bFastDeviceReplacementPending) return;
  m_bFastDeviceReplacementPending = false;
  try {
    startFastDeviceReplacementPhase0();
  } catch (const E& e) {
    e.InsertErrorInMsgLogger();
    insertEndMessages();
  }
}

void CL_FastDeviceReplacementManager::startFastDeviceReplacementPhase2() {
  if (g_pDiag == nullptr || g_pQuorvane == nullptr) return;
  progressMessage("start");
  g_pQuorvane->m_lFDRState = kStateChecking;
  progressLine("FDR checking", 5, 12);
  std::unique_ptr<tSercos3ConfigInfo> pSCI;
  try {
    pSCI = std::make_unique<tSercos3ConfigInfo>();
    readConfig(pSCI.get());
    // The families of the last check were released after their
    // replacement; any left by a replacement cut short are dropped here.
    m_vecFastDeviceReplacementBases.clear();
    struct Family {
      const char* pcDir;
      bool bDrive;
      const std::string* pDevType;
      std::vector<std::string>* pIds;
    };
    const Family aFamilies[] = {
        {"/D1", true, &strDEV_TYPE_IN_FW_FILE_TVR48, &m_vecVendorDeviceIdsD1},
        {"/D2", true, &strDEV_TYPE_IN_FW_FILE_KMR48, &m_vecVendorDeviceIdsD2},
        {"/D3", false, &strDEV_TYPE_IN_FW_FILE_RQ8KV47, &m_vecVendorDeviceIdsD3},
        {"/D4", false, &strDEV_TYPE_IN_FW_FILE_WTQ100, &m_vecVendorDeviceIdsD4},
        {"/D5", false, &strDEV_TYPE_IN_FW_FILE_WTQ200, &m_vecVendorDeviceIdsD5},
    };
    for (const Family& f : aFamilies) {
      const std::string strDir = m_strFirmwareDatabasePath + f.pcDir;
      if (f.bDrive)
        executeOnPhase2(
            new CL_FastDeviceReplacementD1D2(strDir, *f.pDevType, strD1D2_FILE_SUFFIX, *f.pIds, pSCI.get()));
      else
        executeOnPhase2(
            new CL_FastDeviceReplacementD3D4(strDir, *f.pDevType, strD3D4_FILE_SUFFIX, *f.pIds, pSCI.get()));
    }
    pSCI.reset();
    if (!m_vecFastDeviceReplacementBases.empty()) {
      prepare();
      m_bFastDeviceReplacementPending = true;
      g_pQuorvane->m_lFDRState = kStatePending;
    } else {
      progressLine("", 1, 1);
      progressMessage("end");
      g_pQuorvane->m_lFDRState = kStateIdle;
    }
  } catch (const E& e) {
    e.InsertErrorInMsgLogger();
  } catch (const std::exception&) {
    pSCI.reset();
    throw E(E::E_FDR_ERROR_STD_EXCEPTION);
  }
}

void CL_FastDeviceReplacementManager::executeOnPhase2(CL_FastDeviceReplacementBase* pFamily) {
  if (pFamily == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
  if (pFamily->OnPhase2()) {
    m_vecFastDeviceReplacementBases.push_back(pFamily);
    return;
  }
  // A family without downloads made no slaves.
  delete pFamily;
}

void CL_FastDeviceReplacementManager::readConfig(tSercos3ConfigInfo* pSCI) {
  if (pSCI == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
  *pSCI = tSercos3ConfigInfo{};
  CL_Sercos3* pMaster = g_pSercos3;
  if (pMaster == nullptr || pMaster->m_pConfigInfo == nullptr) return;
  if (!pMaster->m_pConfigInfo->GetSercos3ConfigInfo(pSCI)) throw E(E::E_FDR_ERROR_CONFIG_INFO);
}

void CL_FastDeviceReplacementManager::prepare() {
  CL_Sercos3App* pApp = g_pSercos3App;
  if (pApp == nullptr) return;
  m_ulPhaseSetBeforePrepare = pApp->m_ulPhaseSet;
  uint32_t ulPhase = 0;
  pApp->WritePhaseSetPar(&ulPhase);
  fdr::Trace(kDebugManager, 8, __LINE__, "prepare: phase %u saved, phase 0 requested\n",
             static_cast<unsigned>(m_ulPhaseSetBeforePrepare));
}

void CL_FastDeviceReplacementManager::cleanup() {
  CL_Sercos3App* pApp = g_pSercos3App;
  if (pApp == nullptr) return;
  uint32_t ulPhase = m_ulPhaseSetBeforePrepare;
  pApp->WritePhaseSetPar(&ulPhase);
}

void CL_FastDeviceReplacementManager::insertEndMessages() {
  progressLine("", 1, 1);
  progressMessage("end");
}

void CL_FastDeviceReplacementManager::startFastDeviceReplacementPhase0() {
  if (g_pDiag == nullptr) throw E(E::E_FDR_ERROR_NO_DIAG);
  progressLine("FDR in progress", 5, 15);
  if (g_pQuorvane != nullptr) g_pQuorvane->m_lFDRState = kStateInProgress;
  std::vector<CL_FastDeviceReplacementSlave*> vecSlaves;
  for (size_t i = m_vecFastDeviceReplacementBases.size(); i-- > 0;) {
    CL_FastDeviceReplacementBase* pFamily = m_vecFastDeviceReplacementBases[i];
    if (pFamily == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
    const std::vector<CL_FastDeviceReplacementSlave*> v = pFamily->GetSlaves();
    vecSlaves.insert(vecSlaves.end(), v.begin(), v.end());
  }
  CL_FastDeviceReplacementExchange exchange;
  if (exchange.OnPhase0(vecSlaves)) m_bFastDeviceReplacementExecuted = true;
  if (g_pQuorvane != nullptr) g_pQuorvane->m_lFDRState = exchange.GetSuccess() ? kStateDone : kStateFailed;
  // The slaves and their families are done with once no job task runs on
  // them any more; a job still running keeps them (and leaks them) rather
  // than leave it on freed memory.
  bool bJobRunning = false;
  for (const int32_t lJobId : exchange.GetJobIds())
    bJobRunning = bJobRunning || CL_AsyncJob::GetState(lJobId, nullptr) == 0;
  if (!bJobRunning)
    releaseFamilies(vecSlaves);
  else
    m_vecFastDeviceReplacementBases.clear();
  cleanup();
  insertEndMessages();
}

void CL_FastDeviceReplacementManager::releaseFamilies(const std::vector<CL_FastDeviceReplacementSlave*>& vecSlaves) {
  // The slaves use their family's files and transfer semaphore: first.
  for (CL_FastDeviceReplacementSlave* p : vecSlaves) delete p;
  for (CL_FastDeviceReplacementBase* p : m_vecFastDeviceReplacementBases) delete p;
  m_vecFastDeviceReplacementBases.clear();
}
