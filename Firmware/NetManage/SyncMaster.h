#pragma once
// SYN_M, the clock master of a group of controllers synchronised over
// Ethernet. Once per Sercos III cycle its clock task TskSyncClk sends a
// CLOCK_MASTER telegram to the group (cycle count, time stamp, control
// word, 16 bytes of user data, global millisecond timer). In TskSyncApp
// it configures the group (ping, protocol versions, no second master on
// the group, master and slave configuration) and commands the start-up
// through its control word (synchronised, data ready, data enabled),
// following the combined status of the remote controllers and of the
// local data publisher and subscriber, which its real-time step builds.
//
// The master is made by its device component for a 0x806D connector of
// the application's I/O configuration and sets g_pSync and
// g_pSyncMaster to itself.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Sync.h"
#include "semLib.h"

class CL_SyncMaster : public CL_Sync {
 public:
  static constexpr int kDebugSubmodule = 12;
  static constexpr int kClockTaskPriority = 10;
  static constexpr int32_t kClockTaskStack = 10000;
  static constexpr uint16_t kMaxCycleErrorLimit = 100;
  static constexpr uint16_t kDefaultCycleErrorLimit = 20;
  static constexpr uint32_t kSyncTimeoutMs = 300000;
  static constexpr uint32_t kDataTimeoutMs = 65000;
  static constexpr uint32_t kGroupWatchMs = 1000;
  static constexpr uint32_t kClockStopMs = 1000;
  static constexpr uint32_t kCrtStateTimeoutMs = 10000;
  static constexpr uint32_t kSlaveConfigTimeoutMs = 30000;
  static constexpr unsigned short kSyncPort = 30000;

  enum : int32_t {
    kErrDoubleIP = -1,
    kErrClockTel = -4001,
    kErrNoIPAddress = -4003,
    kErrClockTask = -4004,
    kErrJoinGroup = -4005,
    kErrGroupAddress = -4007,
  };

  // Bits of the master's own error controller.
  enum : unsigned int {
    kBitErr = 0,
    kBitWhat = 1,
    kBitSyncInit = 2,
    kBitProgress = 3,
    kBitSercosPhase = 5,
    kBitWrongIP = 7,
    kBitSlaveConfig = 8,
    kBitSync = 9,
    kBitDataReady = 10,
    kBitDataEnable = 11,
    kBitDuplMaster = 13,
    kBitNoData = 14,
  };

  // Parameter numbers (low 16 bits of the logical address).
  enum : int {
    kParEnable = 0x01,
    kParState = 0x02,
    kParMasterCycleTime = 0x03,
    kParMasterID = 0x04,
    kParGlobalTimer1 = 0x05,
    kParMasterCycleErrorLimit = 0x06,
    kParDiagCode = 0x07,
    kParDiagMsg = 0x09,
    kParMasterUserData = 0x0A,
    kParStatusWord = 0x1A,
    kParControlWord = 0x1B,
    kParMultiCastAddress = 0x1C,
    kParName = 0x1D,
    kParDiagClass = 0x77,
    kParDiagSource = 0x78,
    kParDiagExtMsg = 0x79,
  };

  explicit CL_SyncMaster(S_LogicalAddress stLogAdr);
  ~CL_SyncMaster() override;
  CL_SyncMaster(const CL_SyncMaster&) = delete;
  CL_SyncMaster& operator=(const CL_SyncMaster&) = delete;

  void Cycle() override;
  int32_t Init() override;
  void ResetDiag() override;
  void OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwStatus) override;

  // Copies 1 to 16 bytes to the start of the master user data: 0, or -1
  // for a null buffer or a length of 0 or above 16.
  virtual int32_t WriteMasterUserData(void* pBuffer, uint16_t usLength);
  int32_t SendSyncMasterClock();
  int32_t InitMasterSync();
  void SyncClockStateInitialization();
  void SyncMasterClockInterpreterRun();
  int32_t SetParMasterCycleErrorLimit(void* pValue);

  CL_ErrorController* GetMasterErrorController() const { return m_pMasterError; }
  int32_t GetClockTaskId() const { return m_lClockTaskId; }
  void GetMasterUserData(uint32_t (&raul)[4]) const;

  // The real-time cycle's hooks, linked by the master's device module:
  // posts the remote-controller modules' cycle event; the semaphore the
  // motion cycle gives once per cycle after the synchronisation step.
  static void (*m_pfnPostSyncModulCycle)();
  static SEM_ID (*m_pfnClockSemaphore)();

  // The Ethernet multicast address of the master's group: a clock
  // telegram sent to it by another controller means the group number is
  // used twice.
  uint8_t m_psz_MasterEtherGroupAdd[6] = {};
  uint16_t MasterCycleErrorLimit = kDefaultCycleErrorLimit;
  uint16_t m_uwDeltaTimeStamp = 0;
  uint32_t m_ulSyncTimerShutDown = 0;
  uint32_t m_ulSercosPhaseLatched = 0;
  uint32_t m_aulMasterUserData[4] = {};

 protected:
  void OnInit(int32_t* plError) override;

 private:
  void RegisterParameters(int32_t lBase);
  // Until the status word has uwBit (see AwaitClock).
  int Await(uint16_t uwBit, uint32_t ulTimeoutMs) {
    return AwaitClock([this, uwBit] { return (m_uwStatusWord & uwBit) != 0; }, ulTimeoutMs);
  }
  void Fail(unsigned int ulBit, int lCode, int bBlocking, const char* pcText);
  void Progress(const char* pcText);
  void ConfigError() { SetSubstate(eErrorConfigState); }
  void MasterConfigStep();
  void PingStep();

  CL_ErrorController* m_pMasterError = nullptr;
  int32_t m_lClockTaskId = -1;
  char m_acName[41] = {};
};

// Null while the controller is no synchronisation master; the motion
// cycle, which gives the master's clock semaphore, holds it.
extern CL_SyncMaster* g_pSyncMaster;

extern "C" {
int SyncMasterClockInterpreterFunc(CL_SyncMaster* pThis);
int ShowMClock(void);
}
