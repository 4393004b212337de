#pragma once
// SYN_S, the clock slave: a controller that follows the clock of its
// group's master. It takes the master's configuration (MASTER_CONFIG),
// checks it against its own Sercos III cycle, joins the group, pings the
// master and answers with its own configuration. Once the master's clock
// runs, every real-time cycle takes the newest CLOCK_MASTER telegram,
// measures the master's time stamp against its own receive time stamp,
// smooths the difference, fixes a whole-cycle delay offset and keeps the
// rest small by lengthening or shortening single Sercos III cycles by
// 1 µs. It judges the synchronisation with a window test, derives the
// group's millisecond timer from the master's, follows the master's
// control word through the start-up with its data subscriber, watches
// the master's telegrams and reports its status in CLOCK_SLAVE telegrams.
//
// The slave is made by its device component for a 0x806E connector of
// the application's I/O configuration and sets g_pSync and g_pSyncSlave
// to itself.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Sync.h"
#include "SyncQueue.h"
#include "SyncTelegrams.h"

class CL_MovingAverage;

// What the receive task and the system functions hand the controller's
// clock slave: its short user data to the master and the master's user
// data it received last, the queue of its master's clock telegrams and
// the configuration and diagnosis its master sends. Without a slave no
// data moves (-1) and the hand-overs do nothing.
class CL_SyncSlaveHandOver {
 public:
  virtual ~CL_SyncSlaveHandOver() = default;
  virtual int32_t WriteSlaveUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }
  virtual int32_t ReadMasterUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }
  // A MASTER_CONFIG telegram of the master.
  virtual void SetMasterConfig(const SyncDataMasterConfig* pConfig) { (void)pConfig; }
  // A DIAGNOSIS telegram.
  virtual void SetDiagCode(const SyncSubTelDataDiagnosis* pDiag) { (void)pDiag; }

  // The master's CLOCK_MASTER telegrams, newest kept; null while none.
  CL_SyncQueue<SyncClockDataMaster>* m_pMasterClockQueue = nullptr;
};

// Null while the controller is no clock slave.
inline CL_SyncSlaveHandOver* g_pSyncSlave = nullptr;

// Tuning of the clock slave, settable from the shell: the residual that
// counts as one step (µs), the cycles in a row on one side before the
// cycle is trimmed by 1 µs (at a master cycle of 1 ms; halved per further
// ms) and the ns added to every reload of the cycle timer.
extern "C" {
extern uint16_t g_uwSyncSlaveMAX_SYNC_RESOLUTION_US;
extern uint16_t g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_POS;
extern uint16_t g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_NEG;
extern int32_t g_lSyncSlaveAddSercosCycleNS;
}

class CL_SyncSlave : public CL_Sync, public CL_SyncSlaveHandOver {
 public:
  static constexpr int kDebugSubmodule = 13;
  static constexpr unsigned short kSyncPort = 30000;
  static constexpr uint16_t kSettlingTelegrams = 1000;
  static constexpr uint16_t kStatisticsTelegrams = 500;
  static constexpr uint16_t kWindowFirstJudgement = 2000;
  static constexpr uint16_t kWindowLaterJudgement = 10000;
  static constexpr uint16_t kWindowFirstOutliers = 250;
  static constexpr uint16_t kWindowLaterOutliers = 1251;
  static constexpr int32_t kWindowOutlierUs = 400;
  static constexpr int32_t kWindowInlierUs = 199;
  static constexpr uint16_t kRowLimit = 10;
  static constexpr uint16_t kLostCyclesLimit = 1000;
  static constexpr uint32_t kSyncTimeoutMs = 300000;
  static constexpr uint32_t kDataTimeoutMs = 120000;
  static constexpr uint32_t kClockStopMs = 1000;
  // How long the configuration waits for the Sercos III master's phase 4.
  static constexpr uint32_t kSercosPhaseWaitMs = 60000;
  static constexpr unsigned short kMasterClockCells = 10;
  static constexpr unsigned short kClockDataCells = 10;
  static constexpr unsigned short kDelayWindow = 100;
  static constexpr unsigned short kQualityWindow = 8192;

  enum : int32_t {
    kErrCreate = -1,
    kErrClockTel = -4001,
    kErrNoIPAddress = -4003,
  };

  // Bits of the slave's own error controller.
  enum : unsigned int {
    kBitErr = 0,
    kBitWhat = 1,
    kBitSyncInit = 2,
    kBitProgress = 3,
    kBitSercosPhase = 5,
    kBitPing = 6,
    kBitWrongIP = 7,
    kBitConfig = 8,
    kBitSync = 9,
    kBitDataReady = 10,
    kBitDataEnable = 11,
    kBitWarning = 12,
  };

  // Answers of the window test.
  enum : int { kWindowCounting = 1, kWindowLost = 2, kWindowSynchronised = 3 };

  // Parameter numbers (low 16 bits of the logical address).
  enum : int {
    kParEnable = 0x01,
    kParState = 0x02,
    kParMasterCycleTime = 0x03,
    kParSlaveCycleTime = 0x04,
    kParGlobalTimer1 = 0x05,
    kParSyncQuality = 0x06,
    kParMasterIPAddress = 0x07,
    kParDiagCode = 0x08,
    kParDiagMsg = 0x0A,
    kParSlaveUserData = 0x0B,
    kParMasterUserData = 0x1B,
    kParMasterDataTimestamp = 0x2B,
    kParStatusWord = 0x2C,
    kParControlWord = 0x2D,
    kParMultiCastAddress = 0x2E,
    kParSyncSlaveDelay = 0x2F,
    kParSyncSlaveAvDelay = 0x30,
    kParSyncSlaveMinDelay = 0x31,
    kParSyncSlaveMaxDelay = 0x32,
    kParSyncLocalTS = 0x33,
    kParSyncRemoteTS = 0x34,
    kParSyncDiffCnt = 0x35,
    kParSyncSlaveDelayOffset = 0x36,
    kParSyncSerconAdj = 0x37,
    kParName = 0x38,
    kParDiagClass = 0x77,
    kParDiagSource = 0x78,
    kParDiagExtMsg = 0x79,
    kParSyncTimerCheckSyncWindow = 0x7A,
    kParSyncOutSyncWindowCnt = 0x7B,
    kParSyncTimer1Offset = 0x7C,
    kParSyncRecWindowBeforeRtp = 0x7D,
    kParTimeSinceSyncTel = 0x7E,
    kParMaxRtpDelay = 0x7F,
    kParMaxTimerAdjustClockPos = 0x80,
    kParMaxTimerAdjustClockNeg = 0x81,
    kParAvGradDrift = 0x82,
    kParTimerAdjustClockPos = 0x83,
    kParTimerAdjustClockNeg = 0x84,
    kParRemoteTSSercCycleOffsetAvg = 0x85,
    kParDiffRemoteTSSercCycleOff2RtpSt = 0x86,
    kParRcvRtnTimeStamp = 0x87,
  };

  explicit CL_SyncSlave(S_LogicalAddress stLogAdr);
  ~CL_SyncSlave() override;
  CL_SyncSlave(const CL_SyncSlave&) = delete;
  CL_SyncSlave& operator=(const CL_SyncSlave&) = delete;

  void Cycle() override;
  int32_t Init() override;
  void ResetDiag() override;
  int32_t GetDiffRemoteTimeStampSercosCycleOffsetToRtpStart() override;
  void OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwStatus) override;

  // 1 to 16 bytes: 0, or -1 for a null buffer or a length of 0 or above 16.
  int32_t WriteSlaveUserData(void* pBuffer, uint16_t usLength) override;
  int32_t ReadMasterUserData(void* pBuffer, uint16_t usLength) override;
  // Taken only while the configuration waits for it; any other is logged
  // and dropped, so a running clock keeps its master.
  void SetMasterConfig(const SyncDataMasterConfig* pConfig) override;
  void SetDiagCode(const SyncSubTelDataDiagnosis* pDiag) override;
  void SetMasterIPAddress(const char* pcAddress);

  int32_t InitSlaveSync();
  void SyncClockStateInitialization();
  // The newest master telegram: 0, or -1 when none waits.
  int32_t GetSyncTelegram(uint32_t& rulLocal, uint32_t& rulRemote, uint16_t& ruwCount);
  void SyncAlgo(uint32_t ulLocal, uint32_t ulRemote, uint16_t uwCount);
  int CheckSyncWindow();
  void CompensateSercosClockDrift(bool bApply);
  void CalculateSync_Timer1Offset();
  void SupervizeMasterTelegrams();
  int32_t SyncLostCycles();
  int32_t SendSyncSlaveClock();
  void ShowSlave();

  CL_ErrorController* GetSlaveErrorController() const { return m_pSlaveError; }
  uint32_t GetLastReload() const { return m_ulLastReloadNs; }
  bool ConfigReceived() const { return m_ulConfigReceived != 0; }
  void GetSlaveUserData(uint32_t (&raul)[4]) const;

  // What the slave reads of the motion cycle, linked by the slave's device
  // module: the time-stamp counter at the start of the current real-time
  // cycle, the cycle's measured work time in µs, and the reload of the
  // Sercos III master's cycle timer (ns).
  static const uint32_t* m_pulCycleStartTsc;
  static uint32_t (*m_pfnCycleWorkUs)();
  static void (*m_pfnSetReload)(uint32_t ulNs);

  // Clock and estimation.
  uint32_t m_dwLocalTimeStamp = 0;
  uint32_t m_dwRemoteTimeStamp = 0;
  uint32_t m_dwRemoteTimeOffset = 0;
  uint16_t m_uwLastMasterCnt = 0;
  int16_t m_wDiffSyncCnt = 0;
  int32_t m_lSyncDelay = 0;
  int32_t SyncSlaveDelay = 0;
  int32_t SyncSlaveMinDelay = 0;
  int32_t SyncSlaveMaxDelay = 0;
  int32_t m_dwAverageDelay = 0;
  int32_t m_dwDelayOffset = 0;
  bool m_bDelayOffsetFixed = false;
  uint16_t m_uwSettlingCount = kSettlingTelegrams;
  uint16_t m_uwAcceptanceBand = 0;
  uint16_t m_uwAcceptedInRow = 0;
  uint16_t m_uwRejectedInRow = 0;
  bool m_bWideAcceptance = false;
  bool m_bWindowSynchronised = false;
  uint16_t m_uwResolution = 50;
  uint16_t m_uwCycleTimeUs = 0;
  uint16_t SyncOutSyncWindowCnt = 0;
  uint16_t SyncTimerCheckSyncWindow = 0;
  uint16_t TimerAdjustClockPos = 0;
  uint16_t TimerAdjustClockNeg = 0;
  int16_t SyncSerconAdj = 0;
  int32_t AvGradDrift = 0;
  uint16_t m_wSyncLostCycles = 0;
  uint32_t m_ulLostCyclesLatch = 0;
  uint32_t m_ulFirstTelegramSeen = 0;
  uint32_t m_ulMasterDataTimestamp = 0;
  uint32_t m_ulReceiveTimer = 0;
  uint32_t m_ulReceiveTsc = 0;
  int32_t m_lTimeSinceSyncTelUS = 0;
  int32_t SyncRecWindowBeforeRtp = 0;
  int32_t m_lTimerOffsetCount = 0;
  int32_t m_lRemoteTimeStampSercosCycleOffsetAverage = 0;
  int32_t m_lRemoteTimeStampSercosCycleOffsetAverageCount = 0;
  int32_t m_lRemoteTimeStampSercosCycleOffsetAverageSum = 0;
  // Read by the receive routine in the network task: one aligned word.
  int32_t m_lDiffRemoteTimeStampSercosCycleOffsetToRtpStart = 0;
  // Configuration.
  uint16_t m_uiMasterCycleErrorLimit = 1;
  uint16_t m_uiMasterCycleWarningLimit = 1;
  uint16_t m_uwSlaveUpdateRate = 4;
  uint32_t m_ulSyncTimerShutDown = 0;
  uint32_t m_ulConfigReceived = 0;
  char MasterIPAddress[16] = {};
  uint32_t m_ulSercosPhaseLatched = 0;
  uint32_t m_ulPhaseWaitStart = 0;
  uint16_t m_uwLastSentStatus = 0;
  uint32_t m_aulSlaveUserData[4] = {};
  uint32_t m_aulMasterUserData[4] = {};

 protected:
  void OnInit(int32_t* plError) override;

 private:
  void RegisterParameters(int32_t lBase);
  void Fail(unsigned int ulBit, int lCode, int bBlocking, const char* pcText);
  void Progress(const char* pcText);
  void ConfigError() { SetSubstate(eErrorConfigState); }
  void MasterConfigStep();
  void PingStep();
  void SlaveConfigStep();
  void DeleteQueues();
  void ErrorBitInStatus(uint16_t uwKeep);

  CL_ErrorController* m_pSlaveError = nullptr;
  CL_MovingAverage* m_pDelayAverage = nullptr;
  CL_MovingAverage* m_pDelayAverage2 = nullptr;
  CL_MovingAverage* m_pQualityAverage = nullptr;
  CL_SyncQueue<SyncClockData>* m_pClockDataQueue = nullptr;
  uint32_t m_ulLastReloadNs = 0;
  char m_acName[41] = {};
};

extern "C" {
int ShowSyncSlave(void);
int SyncSlaveDebugHighOn(void);
int SyncSlaveDebugLowOn(void);
int SyncSlaveDebugOff(void);
int SyncCommProtDebugHighOn(void);
int SyncCommProtDebugLowOn(void);
int SyncCommProtDebugOff(void);
}
