#include "SercosExtDiag.h"

#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "Sercos.h"
#include "SercosAT.h"
#include "SercosDPM.h"
#include "SercosInterrupt.h"
#include "SercosSlave.h"
#include "sysLib.h"

#define EXT_LOG(level, ...)                                                                                  \
  do {                                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                      \
      CL_GlobalDebug::Insert(CL_SercosExtDiag::kDebugModule, CL_SercosExtDiag::kDebugSubmodule, level,       \
                             __LINE__, __VA_ARGS__);                                                         \
  } while (0)

namespace {

TASK_ID SpawnTask(const char* pcName, int iPriority, int iOptions, size_t nStack, FUNCPTR pfnEntry,
                  _Vx_usr_arg_t arg) {
  return taskSpawn(pcName, iPriority, iOptions, nStack, pfnEntry, arg);
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_SercosExtDiag, m_pfnSpawn, SpawnTask, "Sercos II extended diagnosis", 9);

namespace {

constexpr uint32_t kMaskDrives = 1;
constexpr uint16_t kNERRWord = 4;

// The system time in ms, as the controller's Timer1 reads it.
uint32_t NowMs() {
  auto pfn = CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs;
  return pfn != nullptr ? static_cast<uint32_t>(pfn()) : 0;
}

uint32_t Now10Ms() { return static_cast<uint32_t>(CL_Kel7Parameter::Timer10()); }

// The interrupt object's seven counters in the sets' order; false
// without the master or its interrupt object.
bool ReadCounters(uint32_t (&aul)[S_CycleScanData::kCounters]) {
  if (g_pSercos == nullptr || g_pSercos->m_pInterrupt == nullptr) return false;
  const auto& c = g_pSercos->m_pInterrupt->m_Counters;
  aul[S_CycleScanData::kFIBBR] = c.ulFIBBR;
  aul[S_CycleScanData::kMSTEARLY] = c.ulMSTEARLY;
  aul[S_CycleScanData::kMSTLATE] = c.ulMSTLATE;
  aul[S_CycleScanData::kMSTMISS] = c.ulMSTMISS;
  aul[S_CycleScanData::kRERR] = c.ulRERR;
  aul[S_CycleScanData::kRMISS] = c.ulRMISS;
  aul[S_CycleScanData::kRDISTR] = c.ulRDISTR;
  return true;
}

void Message(uint32_t ulLogAdr, const char* pcFormat, long lValue) {
  if (g_pDiag == nullptr) return;
  char ac[16];
  std::snprintf(ac, sizeof ac, pcFormat, lValue);
  g_pDiag->InsertMsg(CL_SercosExtDiag::kDiagCode, static_cast<int>(ulLogAdr), GLOBAL_MSG_TYPE_16, ac);
}

}  // namespace

CL_SercosExtDiag::CL_SercosExtDiag() = default;

CL_SercosExtDiag::~CL_SercosExtDiag() {
  if (m_tidTask != TASK_ID_ERROR && taskIdVerify(m_tidTask) == OK) taskDelete(m_tidTask);
  m_tidTask = TASK_ID_ERROR;
  if (m_pDiagOutSemaphore != nullptr) semDelete(m_pDiagOutSemaphore);
  m_pDiagOutSemaphore = nullptr;
}

void CL_SercosExtDiag::SetUp(S_CycleScanData& r, const char* pcName, char cLetter) {
  std::snprintf(r.acName, sizeof r.acName, "%s", pcName);
  r.cLetter = cLetter;
  r.ulEntries = 0;
  StoreIntErrorCounter(&r);
}

void CL_SercosExtDiag::Init() {
  if (m_pDiagOutSemaphore == nullptr) {
    m_pDiagOutSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (m_pDiagOutSemaphore == nullptr) throw S_SercosSemaphoreError{errnoGet()};
  }
  if (m_tidTask == TASK_ID_ERROR) {
    const TASK_ID tid =
        m_pfnSpawn("TskSercosExtDiag", kTaskPriority, VX_FP_TASK, kTaskStack,
                   reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&CL_SercosExtDiag::SercosExtDiagTask)),
                   static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
    m_tidTask = tid == TASK_ID_NULL ? TASK_ID_ERROR : tid;
    if (m_tidTask == TASK_ID_ERROR) EXT_LOG(1, "ERROR: %s - taskSpawn failed\n", "Init");
  }
  m_ulOutputTime = 0;
  m_bHardErrorScan = false;
  ResetIntErrorCounter();
  SetUp(m_SoftErrorData, "Single", 'S');
  SetUp(m_HardErrorData, "Multi", 'M');
  SetUp(m_BeforeCP0Data, "BeforeCP0", '0');
}

void CL_SercosExtDiag::CycleSoftErrorScan() { CycleScan(&m_SoftErrorData, false); }

void CL_SercosExtDiag::CycleHardErrorScan() {
  m_bHardErrorScan = true;
  CycleScan(&m_HardErrorData, false);
}

void CL_SercosExtDiag::CycleChangeToCP0Scan() { CycleScan(&m_BeforeCP0Data, true); }

void CL_SercosExtDiag::CycleErrorScanDataToDiag(uint16_t uwDelay) {
  if (!IsInitialised()) {
    EXT_LOG(8, "EXIT %s - not initialised\n", "CycleErrorScanDataToDiag");
    return;
  }
  m_ulOutputTime = Now10Ms() + uwDelay;
  semFlush(m_pDiagOutSemaphore);
}

void CL_SercosExtDiag::ResetIntErrorCounter() {
  uint32_t aul[S_CycleScanData::kCounters];
  if (!ReadCounters(aul)) return;
  std::memcpy(m_aulReferenceCounters, aul, sizeof aul);
}

void CL_SercosExtDiag::StoreIntErrorCounter(S_CycleScanData* pData) {
  uint32_t aul[S_CycleScanData::kCounters];
  if (pData == nullptr || !ReadCounters(aul)) return;
  for (int i = 0; i < S_CycleScanData::kCounters; i++)
    pData->alCounterIncrease[i] = static_cast<int32_t>(aul[i] - m_aulReferenceCounters[i]);
}

void CL_SercosExtDiag::CycleScan(S_CycleScanData* pData, bool bEveryDrive) {
  if (!IsInitialised() || pData == nullptr) {
    EXT_LOG(8, "EXIT %s - not initialised\n", "CycleScan");
    return;
  }
  if (pData->ulEntries != 0) {
    EXT_LOG(8, "EXIT %s for %s-Data with QueueFull\n", "CycleScan", pData->acName);
    return;
  }
  pData->ulTimeStampMs = NowMs();
  uint16_t uwEntries = 0;
  for (CL_SercosSlave* p = g_pSercos != nullptr ? g_pSercos->ExamineSlave(kMaskDrives) : nullptr;
       p != nullptr && uwEntries < S_CycleScanData::kEntries; p = g_pSercos->ExNextSlave(kMaskDrives, p)) {
    CL_SercosAT* pAT = p->GetTelegram();
    if (!bEveryDrive) {
      const CL_SercosDPMBlock* pBlock = pAT != nullptr ? pAT->GetDPMBlock() : nullptr;
      if (pBlock == nullptr || pBlock->m_uwSize == 0 || (pAT->ReadWord(0) & kErrorBit) == 0) continue;
    }
    pData->aEntry[uwEntries].ulLogAdr = static_cast<uint32_t>(p->m_lLogAdr);
    pData->aEntry[uwEntries].uwNERR = pAT != nullptr ? pAT->ReadWord(kNERRWord) : 0;
    ++uwEntries;
  }
  StoreIntErrorCounter(pData);
  // Last: from here on the set belongs to the output.
  pData->ulEntries = uwEntries;
}

void CL_SercosExtDiag::DataToDiag(S_CycleScanData* pData) {
  if (!IsInitialised() || pData == nullptr) return;
  const uint16_t uwEntries = pData->ulEntries;
  if (uwEntries == 0) return;
  const uint32_t ulMaster = static_cast<uint32_t>(CL_Sercos::kLogicalAddress);
  if (g_pDiag != nullptr) {
    char ac[16];
    std::snprintf(ac, sizeof ac, "%c:%ums", pData->cLetter, pData->ulTimeStampMs);
    g_pDiag->InsertMsg(kDiagCode, static_cast<int>(ulMaster), GLOBAL_MSG_TYPE_16, ac);
  }
  const int iEntries = uwEntries < S_CycleScanData::kEntries ? uwEntries : S_CycleScanData::kEntries;
  for (int i = 0; i < iEntries; i++) Message(pData->aEntry[i].ulLogAdr, "nerr=%ld", pData->aEntry[i].uwNERR);
  static const struct {
    int iCounter;
    const char* pcFormat;
  } s_aOrder[] = {{S_CycleScanData::kRMISS, "R=%ld"},    {S_CycleScanData::kMSTMISS, "M=%ld"},
                  {S_CycleScanData::kFIBBR, "F=%ld"},    {S_CycleScanData::kMSTLATE, "l=%ld"},
                  {S_CycleScanData::kMSTEARLY, "e=%ld"}, {S_CycleScanData::kRDISTR, "d=%ld"},
                  {S_CycleScanData::kRERR, "r=%ld"}};
  for (const auto& o : s_aOrder)
    if (pData->alCounterIncrease[o.iCounter] != 0) Message(ulMaster, o.pcFormat, pData->alCounterIncrease[o.iCounter]);
  // Last: the set is free for the next scan.
  pData->ulEntries = 0;
}

int CL_SercosExtDiag::SercosExtDiagTask(CL_SercosExtDiag* pThis) {
  if (pThis == nullptr) return 0;
  while (pThis->m_pDiagOutSemaphore != nullptr) {
    if (semTake(pThis->m_pDiagOutSemaphore, WAIT_FOREVER) != OK) break;
    while (static_cast<int32_t>(Now10Ms() - pThis->m_ulOutputTime.load()) < 0) {
      const int iTicks = sysClkRateGet() / 20;
      taskDelay(iTicks > 0 ? iTicks : 1);
    }
    pThis->DataToDiag(&pThis->m_SoftErrorData);
    pThis->DataToDiag(&pThis->m_HardErrorData);
    pThis->DataToDiag(&pThis->m_BeforeCP0Data);
  }
  return 0;
}
