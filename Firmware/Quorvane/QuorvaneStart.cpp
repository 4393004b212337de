#include "QuorvaneStart.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "BootLine.h"
#include "CM.h"
#include "CMMain.h"
#include "Debug.h"
#include "Diag.h"
#include "DiagNeighbours.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "GlobalTask.h"
#include "I8250.h"
#include "IoDrvOrim.h"
#include "Kel7Parameter.h"
#include "Logger.h"
#include "NvramAppl.h"
#include "NvramController.h"
#include "NvramSegment.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvaneInternal.h"
#include "QuorvanePCIntContrEnable.h"
#include "QuorvanePCNvram.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvanePCResetWD.h"
#include "QuorvaneStandIn.h"
#include "RTC.h"
#include "TimeMs.h"
#include "Vez2.h"
#include "card.h"
#include "ipcomSysvar.h"
#include "kernelLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

using N = CL_QuorvaneStartNeighbours;

GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnFileSysDirInit, "file system", 20, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnFileSysCreate, "file system", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnRtcControllerCreate, "real-time clock controller", 18,
                   E_SeamNeed::AtBootEnd);
// The board's real-time clock gets its controller at the boot.
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnRtcControllerCreate, [] {
  if (g_pRTCController == nullptr) new (std::nothrow) CL_RTCController();
});
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnBatchManagerCreate, "batch manager", 20,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnBatchDoBeforeScandisk, "batch manager", 20,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnBatchDoAfterScandisk, "batch manager", 20,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnBatchDoLastWork, "batch manager", 20,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnBoardObjectsCreate, "board FPGA", 17, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnHardwareBusInit, "Sercos III IP channel", 10,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnFpgaExists, "board FPGA", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnFpgaResetNeeded, "board FPGA", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnFpgaSearchAndUpdate, "board FPGA", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnRtpCreate, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnFdrManagerCreate, "device replacement", 24,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnLedCreate, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnLedBootStart, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnLedBootEnd, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnLedSetBootFailure, "status LEDs", 19,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnPicCreate, "board microcontroller", 19,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnLcdCreate, "front display", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnPicInit, "board microcontroller", 19,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnPicSearchAndUpdate, "board microcontroller", 19,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnPicUpdated, "board microcontroller", 19,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnPicColdResetInBootloaderMode, "board microcontroller", 19,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnLcdMessage, "front display", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnInfoZipCreate, "firmware archive", 20,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnSercosDeviceStaticContrCreate, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnWatchdogEnable, "board reset and watchdog", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneStartNeighbours, m_pfnColdReset, "board reset and watchdog", 17,
                   E_SeamNeed::WhenProviderBuilt);

void N::ClearAll() { GlobalSeamsClearOwner("CL_QuorvaneStartNeighbours"); }

// The board FPGA object's answers to the boot: whether it exists, whether
// an FPGA update needs a cold reset, the watchdog armed at the boot's end,
// and the cold reset through the board microcontroller. The reset
// operations reach the microcontroller's boot-loader cold reset through
// the boot's seam, which the microcontroller links.
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnFpgaExists, QuorvanePCFpgaExists);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnFpgaResetNeeded, &CL_QuorvanePCFpga::ResetAfterFPGAUpdateNeeded);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnFpgaSearchAndUpdate,
                 &CL_QuorvanePCFpga::FPGASearchAndUpdate_M410M610N610);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnWatchdogEnable, EnableWD);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnColdReset, ColdReset);
GLOBAL_SEAM_LINK(CL_QuorvanePCResetWDNeighbours, m_pfnPicColdResetInBootloaderMode, [] {
  return N::m_pfnPicColdResetInBootloaderMode != nullptr ? N::m_pfnPicColdResetInBootloaderMode() : -1;
});

int g_lQuorvaneStartRuntimeWaitSeconds = 60;

namespace {

constexpr const char* kBuildDate = "Jul 12 2011";
constexpr const char* kBuildTime = "11:27:50";
constexpr int kClockRate = 4000;
constexpr int kLatePriority = 251;
constexpr int kRuntimeWaitStep = 10;
constexpr int32_t kNvramLogAdr = CL_NvramController::kLogAdrBoardNvram;
constexpr uint16_t kStateCardCheck = 31;
constexpr uint16_t kStateRuntimeStarted = 2;
constexpr uint16_t kStateTasksSet = 3;
constexpr uint16_t kStateArchive = 4;
constexpr uint16_t kStateRegistry = 5;
constexpr uint16_t kStateEnable = 6;
constexpr uint16_t kStatePicCreated = 133;
constexpr uint16_t kStateLcdCreated = 134;
constexpr uint16_t kStatePicInit = 135;
constexpr uint16_t kStatePicUpdate = 136;
constexpr int kBatchLevelStart = 500000;

// Diagnosis codes of the boot.
constexpr int kMsgVersion = 2;
constexpr int kMsgBootEnd = 3;
constexpr int kMsgControllerType = 50;
constexpr int kMsgLastBoot = 155;
constexpr int kMsgRamLow = 156;
constexpr int kMsgCard = 203;
constexpr int kMsgNoPic = 271;
constexpr int kControllerTypeShown = 52;
constexpr int kKernelVersionShown = 14;
constexpr int kLogWarning = 2;

// The card check: check only, then repair, both silent.
constexpr unsigned kChkdskCheck = 1;
constexpr unsigned kChkdskRepair = 2;
constexpr unsigned kChkdskSilent = 0xFF00;

// The second serial port of hardware type 0.
constexpr int kCom2Channel = 2;
constexpr int kCom2IoPort = 0x2F8;
constexpr int kCom2Irq = 3;
constexpr int kCom2BufSize = 5000;

// The block drivers, UDP first, then the maker's TCP driver.
constexpr const char* kBlockDrivers[] = {"CmpBlkDrvUdp", "CmpMXBlkDrvTcp"};

// What the boot keeps between its steps.
struct S_Boot {
  char acVersion[18] = "";
  bool bNoWatchdog = false;
  bool bBatchManager = false;
  bool bLed = false;
  CL_FastDeviceReplacementManager* pFdrManager = nullptr;
  // false: the runtime's start did not end within the wait of step 28.
  bool bRuntimeReady = true;
};

// Debug message of the boot (only while the debug switch is on).
void DebugMsg(int lLine, const char* pcFormat, ...) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  char ac[256];
  va_list ap;
  va_start(ap, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, ap);
  va_end(ap);
  CL_GlobalDebug::InsertM(quorvane::kDebugComponent, quorvane::kDebugModule, 8, quorvane::kDebugMask, lLine, "%s", ac);
}

void Diag(int lCode, E_GlobalMsgType eType, const char* pcText) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(lCode, CL_Quorvane::kLogAdr, eType, pcText);
}

void Diag(int lCode, const char* pcText) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(lCode, CL_Quorvane::kLogAdr, pcText);
}

void SetState(uint16_t uwState) {
  if (g_pObjVerwBootStatus != nullptr) g_pObjVerwBootStatus->Set(uwState);
}

int ClockRate() { return quorvane::rateOf(g_pQuorvane); }

// Waits (10 ticks a step) until the component manager's start has ended;
// false when the runtime did not start or the time ran out.
bool WaitRuntimeStarted() {
  if (!CL_Vez2::m_bIsStarted) return false;
  const long lLimit = static_cast<long>(g_lQuorvaneStartRuntimeWaitSeconds) * sysClkRateGet();
  for (long lWaited = 0; !CMIsStarted(); lWaited += kRuntimeWaitStep) {
    if (lWaited >= lLimit) return false;
    taskDelay(kRuntimeWaitStep);
  }
  return true;
}

// ---- the steps ---------------------------------------------------------------------

void Step01Banner(S_Boot& b) {
  snprintf(b.acVersion, sizeof b.acVersion, "%s", CL_Quorvane::kFWVersionText);
  printf("QuorvaneIII ORIM GmbH Version: %s %s %s\n", b.acVersion, kBuildDate, kBuildTime);
}

void Step02HwType() {
  ErmittleHwType();
  g_lHwAdrBaseKel7 = sysIsaWindowBase();
  printf("HwType: %s\n", GetHwTypeString());
}

void Step03BootLine(S_Boot& b) {
  CL_BootLine::ReadBootLine();
  b.bNoWatchdog = CL_BootLine::IsSetWDDisabled();
}

void Step04DebugLog() { CL_GlobalDebug::SetupGlobalDebug(); }

void Step05WorkingDirectory() {
  if (vx::cd("ide0:") != 0) DebugMsg(__LINE__, "cd(\"ide0:\") == ERROR\n");
}

void Step06FileSysDir() {
  if (N::m_pfnFileSysDirInit != nullptr) N::m_pfnFileSysDirInit();
}

void Step07DebugAndDiag() {
  if (g_pDebug == nullptr) {
    g_pDebug = new (std::nothrow) CL_Debug();
    if (g_pDebug != nullptr) g_pDebug->Init();
  }
  GLOBAL_SEAM_LINK(CL_Debug, m_pfnTimeMs, [] { return CL_TimeMs().m_udlTimeMs; });
  CL_Diag::Create();
}

void Step08VersionMessage(const S_Boot& b) { Diag(kMsgVersion, GLOBAL_MSG_TYPE_1, b.acVersion); }

void Step09Managers(S_Boot& b) {
  if (N::m_pfnRtcControllerCreate != nullptr) N::m_pfnRtcControllerCreate();
  new CL_NvramController();
  // Retain image files take the program identity from the runtime.
  GLOBAL_SEAM_LINK(CL_NvramAppl, m_pfnGetICmpAppRef, &CL_Vez2::GetICmpAppRef);
  // The applications' retain memory is the first segment's area, taken
  // when the runtime starts (before the start-up check picks a segment).
  // A RAM fallback registered later sorts first; the runtime keeps the
  // area it took for the run.
  GLOBAL_SEAM_LINK(CL_IoDrvOrim, m_pfnAppRetainArea, [](uint8_t** ppStart) -> int32_t {
    CL_NvramSegment* pSeg = nullptr;
    for (int i = 0; g_pNvramController != nullptr && i < g_pNvramController->GetSegmentCount(); i++) {
      pSeg = g_pNvramController->At(i);
      if (pSeg->GetLogAdr() != 0) break;
    }
    *ppStart = pSeg != nullptr ? reinterpret_cast<uint8_t*>(pSeg->GetNvramAppl()->GetStartAdr()) : nullptr;
    return pSeg != nullptr ? pSeg->GetNvramAppl()->GetSize() : 0;
  });
  new CL_ObjVerwBootStatus();
  if (N::m_pfnFileSysCreate != nullptr) N::m_pfnFileSysCreate();
  b.bBatchManager = N::m_pfnBatchManagerCreate != nullptr && N::m_pfnBatchManagerCreate();
  if (b.bBatchManager && CL_ObjVerwBootStatus::m_pfnBatchManagerRun != nullptr)
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun(kBatchLevelStart);
}

void Step10EthernetName() {
  const char* pc = TestHwType(GLOBAL_HW_TYPE_0) ? "fei0" : TestHwType(GLOBAL_HW_TYPE_1) ? "gei0" : "";
  snprintf(g_pcEthernetContrName, sizeof g_pcEthernetContrName, "%s", pc);
}

void Step11BoardObjects() {
  if ((TestHwType(GLOBAL_HW_TYPE_0) || TestHwType(GLOBAL_HW_TYPE_1)) && N::m_pfnBoardObjectsCreate != nullptr)
    N::m_pfnBoardObjectsCreate(kNvramLogAdr);
  if (TestHwType(GLOBAL_HW_TYPE_0) && N::m_pfnHardwareBusInit != nullptr) N::m_pfnHardwareBusInit();
  // The board's NVRAM window registers its segment; the boot-state words
  // move into it before the boot state is read.
  if (TestHwType(GLOBAL_HW_TYPE_0) || TestHwType(GLOBAL_HW_TYPE_1)) new CL_QuorvanePCNvram(kNvramLogAdr);
  DebugMsg(__LINE__, "QuorvaneStart g_pcEthernetContrName=%s\n", g_pcEthernetContrName);
}

void Step12BootState() {
  g_pObjVerwBootStatus->DetectBootState();
  SetState(CL_ObjVerwBootStatus::kStateStart);
}

void Step13TaskHooks() { TcbCDHookAktivate(); }

// The message logger; the object registry gives it the active NVRAM
// segment's log once the start-up check has chosen one.
void StepMessageLogger() { new CL_Logger(); }

void Step14CycleFdrLeds(S_Boot& b) {
  if (N::m_pfnRtpCreate != nullptr) N::m_pfnRtpCreate();
  if (N::m_pfnFdrManagerCreate != nullptr) b.pFdrManager = N::m_pfnFdrManagerCreate();
  b.bLed = N::m_pfnLedCreate != nullptr && N::m_pfnLedCreate();
  if (b.bLed && N::m_pfnLedBootStart != nullptr) N::m_pfnLedBootStart();
}

void Step15PicLcdFpga(const S_Boot& b) { InitPicLcdUpdateFpga(b.pFdrManager); }

void Step16BeforeCardCheck(const S_Boot& b) {
  if (b.bBatchManager && N::m_pfnBatchDoBeforeScandisk != nullptr) N::m_pfnBatchDoBeforeScandisk();
}

void LcdText(const char* pcText) {
  if (N::m_pfnLcdMessage != nullptr) N::m_pfnLcdMessage(pcText);
}

void Step17CardCheck() {
  // The state stored by the last boot: 31 means its check never ended.
  if (g_pObjVerwBootStatus->GetInit() == kStateCardCheck) return;
  SetState(kStateCardCheck);
  if (CL_BootLine::IsSetOther("noSD")) return;
  const char* pcRoot = "ide0:";
  if (N::m_pfnLcdMessage != nullptr) {
    LcdText("check disk");
    taskDelay(ClockRate() / 4);
  }
  if (vx::chkdsk(pcRoot, kChkdskCheck, kChkdskSilent) != 0) {
    LcdText("CF-Card Failure");
    Diag(kMsgCard, "Failure CF-Card");
    if (vx::chkdsk(pcRoot, kChkdskRepair, kChkdskSilent) != 0) Diag(kMsgCard, "Could not repair CF-Card");
  }
  LcdText("");
}

void Step18AfterCardCheck(const S_Boot& b) {
  if (b.bBatchManager && N::m_pfnBatchDoAfterScandisk != nullptr) N::m_pfnBatchDoAfterScandisk();
}

void Step19SystemClock() {
  sysClkDisable();
  sysClkConnect(reinterpret_cast<FUNCPTR>(QuorvaneClockHook), 0);
  sysClkEnable();
  sysClkRateSet(kClockRate);
  kernelTimeSlice(1);
}

void Step20KeepAlive() {
  static const struct {
    const char* pcName;
    const char* pcValue;
    const char* pcSetText;
    const char* pcGetText;
  } kVars[] = {
      {"iptcp.KeepIdle", "20", "iptcp.KeepIdle  set to", "ipcom_sysvar_get_as_int0(\"iptcp.KeepIdle\",  0)"},
      {"iptcp.KeepIntvl", "1", "iptcp.KeepIntvl set to", "ipcom_sysvar_get_as_int0(\"iptcp.KeepIntvl\", 0)"},
      {"iptcp.KeepCnt", "3", "iptcp.KeepCnt   set to", "ipcom_sysvar_get_as_int0(\"iptcp.KeepCnt\",   0)"},
  };
  for (const auto& v : kVars) {
    const int r = ipcom_sysvar_set(v.pcName, v.pcValue, IPCOM_SYSVAR_FLAG_OVERWRITE);
    DebugMsg(__LINE__, "QuorvaneStart(): %s %s (ipcom_sysvar_set() returned %d) %s;\n", v.pcSetText, v.pcValue, r,
             r == 0 ? "OK" : "FAILED");
  }
  for (const auto& v : kVars)
    DebugMsg(__LINE__, "QuorvaneStart(): %s = %d;\n", v.pcGetText, ipcom_sysvar_get_as_int0(v.pcName, 0));
}

// The runtime starts its boot projects before the object registry makes
// its objects; their programs find the profile table from their first
// cycle on.
void Step21StartRuntime() {
  CL_ObjVerwObjektContr::ProfilContrErzeugen();
  CL_Vez2::StartVez2();
}

void Step22PlatformPriorities() {
  static const struct {
    const char* pcTask;
    int iPriority;
    bool bShellHighOnly;
  } kTasks[] = {
      {"ipcom_telnetd", 235, false}, {"tShell0", 1, true},   {"tRlogind", 235, false}, {"tExcTask", 251, false},
      {"tLogTask", 251, false},      {"tWdbTask", 33, false}, {"tAtaSvc0", 251, false},
  };
  const bool bShellHigh = CL_BootLine::IsSetShellHigh();
  for (const auto& t : kTasks) {
    if (t.bShellHighOnly && !bShellHigh) continue;
    // A task this platform does not have is left out.
    const TASK_ID tid = taskNameToId(t.pcTask);
    if (tid != static_cast<TASK_ID>(ERROR)) taskPrioritySet(tid, t.iPriority);
  }
}

void Step23RuntimeStates() {
  SetState(kStateRuntimeStarted);
  SetState(kStateTasksSet);
}

void Step24SecondSerialPort() {
  if (TestHwType(GLOBAL_HW_TYPE_0)) I8250Init(kCom2Channel, kCom2IoPort, kCom2Irq, kCom2BufSize);
}

void Step25LastBootReport(const S_Boot& b) {
  const bool bLed = b.bLed && N::m_pfnLedSetBootFailure != nullptr;
  if (g_pObjVerwBootStatus->GetOutOfMemory()) {
    Diag(kMsgLastBoot, "out of memory");
    if (bLed) N::m_pfnLedSetBootFailure();
  } else if (!g_pObjVerwBootStatus->MinimalBootNotActive()) {
    if (g_pObjVerwBootStatus->GetMemSizeLow()) {
      Diag(kMsgRamLow, "RAM < 32MB");
    } else {
      char ac[16];
      snprintf(ac, sizeof ac, "%d", g_pObjVerwBootStatus->GetInit());
      Diag(kMsgLastBoot, ac);
    }
    if (bLed) N::m_pfnLedSetBootFailure();
  }
}

void Step26FirmwareArchive() {
  if (N::m_pfnInfoZipCreate != nullptr) N::m_pfnInfoZipCreate();
  SetState(kStateArchive);
}

void Step27SercosDevices() {
  if (N::m_pfnSercosDeviceStaticContrCreate != nullptr) N::m_pfnSercosDeviceStaticContrCreate();
}

// The controller object comes from its device component; on a card
// without that component the boot makes the stand-in and runs its first
// start-up step as that component would.
void ControllerStandIn() {
  if (g_pQuorvane != nullptr || CL_Vez2::GetICmpOrimRef() == nullptr) return;
  CL_Quorvane* p = NewQuorvaneStandIn();
  if (p == nullptr) return;
  p->InitAfterNewObject();
  p->m_bInitAfterNewObjectDone = true;
}

void Step28ObjectRegistry(S_Boot& b) {
  if (CL_Vez2::m_bIsStarted) {
    b.bRuntimeReady = WaitRuntimeStarted();
    if (b.bRuntimeReady) ControllerStandIn();
  }
  // Without a runtime that finished its start, or without the main
  // component in it (a card whose list lacks it), nobody plays the other
  // side: the registry runs without it.
  CL_ObjVerwObjektContr::m_bNoHandshake =
      !CL_Vez2::m_bIsStarted || !b.bRuntimeReady || CL_Vez2::GetICmpOrimRef() == nullptr;
  new CL_ObjVerwObjektContr(0);
  // The diagnosis task is started by the board FPGA object's start-up;
  // without that object the boot starts it.
  if (g_pDiag != nullptr && (N::m_pfnFpgaExists == nullptr || !N::m_pfnFpgaExists())) g_pDiag->Init();
}

void Step29AfterRegistry() {
  taskDelay(ClockRate() / 200);
  SetState(kStateRegistry);
}

void Step30AutoEnable() {
  if (g_pQuorvane != nullptr) g_pQuorvane->AutoEnable();
  SetState(kStateEnable);
}

void Step31Watchdog(const S_Boot& b) {
  if (N::m_pfnWatchdogEnable != nullptr && !b.bNoWatchdog) N::m_pfnWatchdogEnable();
}

void Step32ControllerTypeMessage() {
  if (g_pQuorvane == nullptr) return;
  char acType[256];
  snprintf(acType, sizeof acType, "%s", g_pQuorvane->GetControllerType());
  char acMsg[256];
  if (strlen(acType) > kControllerTypeShown)
    snprintf(acMsg, sizeof acMsg, "%.*s...", kControllerTypeShown, acType);
  else
    snprintf(acMsg, sizeof acMsg, "%s", acType);
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kMsgControllerType, CL_Quorvane::kLogAdr, GLOBAL_MSG_TYPE_1, acMsg);
}

void Step33LowerPriority() {
  taskPrioritySet(taskIdSelf(), kLatePriority);
  // The runtime, the IEC tasks and the block-driver tasks run first; the
  // drivers wait below for the end of the runtime's start itself.
  taskDelay(0);
}

// Loud as well as in the debug log: without the drivers no programming
// system can connect.
void BlockDriverFailure(int lLine, const char* pcText) {
  printf("%s\n", pcText);
  fflush(stdout);
  DebugMsg(lLine, "%s", pcText);
}

void Step34BlockDrivers(const S_Boot& b) {
  if (!CL_Vez2::m_bIsStarted || (!b.bRuntimeReady && !WaitRuntimeStarted())) {
    printf("Runtime not ready: block drivers not loaded\n");
    fflush(stdout);
    return;
  }
  RTS_HANDLE hDriver[2] = {RTS_INVALID_HANDLE, RTS_INVALID_HANDLE};
  RTS_RESULT rLoad[2] = {ERR_FAILED, ERR_FAILED};
  char ac[160];
  for (int i = 0; i < 2; i++) {
    // A driver that the image does not hold is left out.
    if (MainGetComponentEntry(kBlockDrivers[i], nullptr) != ERR_OK) continue;
    hDriver[i] = CMLoadComponent(kBlockDrivers[i], &rLoad[i]);
    if (rLoad[i] != ERR_OK) {
      snprintf(ac, sizeof ac, "CMLoadComponent(\"%s\", lResLoad%s) failed... ret=0x%x;", kBlockDrivers[i],
               kBlockDrivers[i], static_cast<unsigned>(rLoad[i]));
      BlockDriverFailure(__LINE__, ac);
    }
  }
  for (int i = 0; i < 2; i++) {
    if (rLoad[i] != ERR_OK) continue;
    const RTS_RESULT r = CMInitComponent(hDriver[i]);
    if (r != ERR_OK) {
      snprintf(ac, sizeof ac, "CMInitComponent(lh%s=0x%x) failed... ret=0x%x;", kBlockDrivers[i],
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(hDriver[i])), static_cast<unsigned>(r));
      BlockDriverFailure(__LINE__, ac);
    }
  }
}

// A warning in the runtime log; on the console while there is none.
void ReportUnlinkedSeam(const char* pcLine) {
  if (CL_DiagNeighbours::m_pfnRuntimeLogAdd != nullptr) {
    CL_DiagNeighbours::m_pfnRuntimeLogAdd(kLogWarning, 0, 0, "%s", pcLine);
  } else {
    printf("%s\n", pcLine);
    fflush(stdout);
  }
}

void Step35EndState() { g_pObjVerwBootStatus->SetEnd(); }

void Step36EndMessage(const S_Boot& b) {
  char ac[kKernelVersionShown + 1];
  snprintf(ac, sizeof ac, "%s", g_szKernalVersion);
  Diag(kMsgBootEnd, GLOBAL_MSG_TYPE_1, ac);
  if (b.bLed && N::m_pfnLedBootEnd != nullptr) N::m_pfnLedBootEnd();
  // Every seam the boot must have linked by now and has not.
  GlobalSeamsCheckImageAtBootEnd(ReportUnlinkedSeam);
}

void Step37ResetAfterUpdates() {
  if (!TestHwType(GLOBAL_HW_TYPE_0)) return;
  if (N::m_pfnFpgaResetNeeded != nullptr && N::m_pfnFpgaResetNeeded() && N::m_pfnColdReset != nullptr)
    N::m_pfnColdReset();
  if (N::m_pfnPicUpdated != nullptr && N::m_pfnPicUpdated() && N::m_pfnColdReset != nullptr) {
    printf("Reset M410/M610 after Pic-Update\n");
    if (N::m_pfnPicColdResetInBootloaderMode != nullptr) N::m_pfnPicColdResetInBootloaderMode();
  }
}

void Step38BatchLastWork(const S_Boot& b) {
  if (b.bBatchManager && N::m_pfnBatchDoLastWork != nullptr) N::m_pfnBatchDoLastWork();
}

}  // namespace

int InitPicLcdUpdateFpga(CL_FastDeviceReplacementManager* pFdrManager) {
  if (!TestHwType(GLOBAL_HW_TYPE_0)) return 0;
  struct stat st;
  if (vx::stat("ide0:NoPic", &st) == 0) Diag(kMsgNoPic, "PIC disabled");
  // The microcontroller and the display come with their own part of the
  // firmware; until then no states 133 to 136, and nothing updated it.
  if (N::m_pfnPicCreate == nullptr) return N::m_pfnFpgaSearchAndUpdate != nullptr ? N::m_pfnFpgaSearchAndUpdate() : 0;
  if (!N::m_pfnPicCreate()) {
    printf("QuorvaneStart: board microcontroller not created\n");
    fflush(stdout);
    taskSuspend(taskIdSelf());
  }
  SetState(kStatePicCreated);
  if (N::m_pfnLcdCreate != nullptr) N::m_pfnLcdCreate(pFdrManager);
  SetState(kStateLcdCreated);
  if (N::m_pfnPicInit != nullptr) N::m_pfnPicInit();
  SetState(kStatePicInit);
  if (N::m_pfnPicSearchAndUpdate != nullptr) N::m_pfnPicSearchAndUpdate();
  SetState(kStatePicUpdate);
  if (N::m_pfnPicUpdated != nullptr && N::m_pfnPicUpdated()) return 1;
  return N::m_pfnFpgaSearchAndUpdate != nullptr ? N::m_pfnFpgaSearchAndUpdate() : 0;
}

extern "C" void QuorvaneStart(void) {
  S_Boot b;
  Step01Banner(b);
  Step02HwType();
  Step03BootLine(b);
  Step04DebugLog();
  Step05WorkingDirectory();
  Step06FileSysDir();
  Step07DebugAndDiag();
  Step08VersionMessage(b);
  Step09Managers(b);
  Step10EthernetName();
  Step11BoardObjects();
  Step12BootState();
  Step13TaskHooks();
  StepMessageLogger();
  Step14CycleFdrLeds(b);
  Step15PicLcdFpga(b);
  Step16BeforeCardCheck(b);
  Step17CardCheck();
  Step18AfterCardCheck(b);
  Step19SystemClock();
  Step20KeepAlive();
  Step21StartRuntime();
  Step22PlatformPriorities();
  Step23RuntimeStates();
  Step24SecondSerialPort();
  Step25LastBootReport(b);
  Step26FirmwareArchive();
  Step27SercosDevices();
  Step28ObjectRegistry(b);
  Step29AfterRegistry();
  Step30AutoEnable();
  Step31Watchdog(b);
  Step32ControllerTypeMessage();
  Step33LowerPriority();
  Step34BlockDrivers(b);
  Step35EndState();
  Step36EndMessage(b);
  Step37ResetAfterUpdates();
  Step38BatchLastWork(b);
  fflush(stdout);
}
