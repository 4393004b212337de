#pragma once
// The common base of the controller's synchronisation objects, the clock
// master and the clock slave: the status and control words exchanged in
// the clock telegrams, the clock state and configuration substate, the
// last diagnosis, the group address, the common time base, the telegram
// protocol and the application task TskSyncApp in which the derived
// classes run their configuration every 100 ms. In every real-time cycle
// it answers the REQUEST telegrams other controllers sent it. At most one
// per controller: g_pSync (set by the derived constructors).
//
// Words shared between the real-time task, TskSyncClk, TskSyncRx,
// TskSyncApp and the IEC tasks are written under the task lock.

#include <cstdint>

#include "AsyncJob.h"
#include "DiagProperties.h"
#include "Kel7ObjMitPar.h"
#include "SyncTelegrams.h"
#include "UserError.h"
#include "semLib.h"
#include "taskLib.h"

class CL_ErrorController;
class CL_SyncCommProt;

// Clock state of the master and slave state machines.
enum SYNC_CLOCK_STATE_States : int32_t {
  SYNC_CLOCK_STATE_IDLE = 0,
  SYNC_CLOCK_STATE_CONFIG = 1,
  SYNC_CLOCK_STATE_SYNC_COMMANDED = 2,
  SYNC_CLOCK_STATE_SYNCHRONISED = 3,
  SYNC_CLOCK_STATE_DATA_READY = 4,
  SYNC_CLOCK_STATE_RUNNING = 5,
  SYNC_CLOCK_STATE_ERROR = 6,
};

extern const UserError ERROR_SYNC_COMM[32];

// The user errors (bit, code) the tables of the clock master, the clock
// slave and the remote controller modules start with.
#define SYNC_CLOCK_USER_ERRORS_0_TO_12 \
    {0, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {1, 57, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_0X4000}, \
    {2, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {3, 57, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {4, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {5, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {6, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {7, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {8, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {9, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {10, 191, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {11, 191, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}, \
    {12, 194, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT}

// A debug line of a synchronisation object's submodule, while debugging is
// on.
#define SYNC_OBJECT_LOG(submodule, level, ...)                                                     \
  do {                                                                                             \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                            \
      CL_GlobalDebug::Insert(CL_Sync::kDebugModule, submodule, level, __LINE__, __VA_ARGS__);      \
  } while (0)

// What the clock objects' configuration steps share: the group's
// millisecond time, the poll interval of their waits (10 ms, at least a
// tick), and a data object's status, where a missing or disabled object
// counts as agreeing with everything.
namespace syncclock {
uint32_t NowMs();
int PollTicks();
inline uint16_t DataStatus(bool bPresent, uint8_t bEnable, uint16_t uwStatus) {
  return bPresent && bEnable != 0 ? uwStatus : 7;
}
}  // namespace syncclock

class CL_Sync : public CL_Kel7ObjMitPar, public CL_DiagProperties, public CL_AsyncJob {
 public:
  enum E_SYNC_CONFIG_STATES : int32_t {
    eInitSyncState = 0,
    ePingSyncState = 1,
    eSlaveConfigState = 2,
    eMasterConfigState = 3,
    eSercosPhaseState = 5,
    eEnableSyncState = 6,
    eErrorConfigState = 9,
  };

  static constexpr int kDebugModule = 68;
  static constexpr int kDebugSubmodule = 1;
  static constexpr int32_t kErrSyncExists = -210;
  static constexpr int kAppTaskPriority = 254;
  static constexpr uint32_t kAppTaskDelayMs = 100;
  static constexpr int32_t kAppTaskStack = 10000;
  // Ticks InitSyncApp waits at most for the task's first step.
  static constexpr int kAppTaskStartTicks = 100;
  static constexpr const char* kGroupBase = "224.100.000.000";
  // No controller of a group uses it.
  static constexpr const char* kPlaceholderIPAddress = "0.0.0.0";

  CL_Sync(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin, int lClassMax, int lClassInit,
          int lClassAdr, const char* pcClassAccess, const char* pcClassName, int lCodeMin, int lCodeMax,
          int lCodeInit, int lCodeAdr, const char* pcCodeAccess, const char* pcCodeName, int lMsgLen, int lMsgAdr,
          const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit, int lExtLen, int lExtAdr,
          const char* pcExtAccess, const char* pcExtName, const char* pcExtInit, int lSourceAdr,
          const char* pcSourceAccess, const char* pcSourceName, int lParTableSize);
  ~CL_Sync() override;

  int32_t InitAfterSetFatherObject() override;
  void Cycle() override;
  void Show() override;
  virtual int32_t Init();
  void ResetDiag() override;
  // µs added to the time stamp of every received telegram.
  virtual int32_t GetDiffRemoteTimeStampSercosCycleOffsetToRtpStart() { return 0; }

  int32_t InitSyncCommProtInterface();
  int32_t InitSyncApp();
  int32_t InitSyncCommProtVars();

  int32_t SetEnable(unsigned char bEnable);
  int32_t SetParEnable(void* pValue);
  void SetSubstate(E_SYNC_CONFIG_STATES eSubstate);
  void SetSyncStatus(unsigned short uw);
  void SetSyncControl(unsigned short uw);
  void SetSyncStatusBit(unsigned short uwMask);
  void SetSyncControlBit(unsigned short uwMask);
  void ClearSyncStatusBit(unsigned short uwMask);
  void ClearSyncControlBit(unsigned short uwMask);
  void SetActualSyncStatusBit(unsigned short uwMask);
  void ClearActualSyncStatusBit(unsigned short uwMask);
  void SetActualSyncControlBit(unsigned short uwMask);
  void ClearActualSyncControlBit(unsigned short uwMask);
  void RequestTel(unsigned short uwCode, const unsigned char* pAddress);
  void GetLastDiagCode(unsigned short& ruwCode, char* pcText);
  void SetLastDiagCode(unsigned short uwCode, const char* pcText);
  void SetErrorState(CL_ErrorController* pError, unsigned int ulBit, int lCode, int bBlocking, const char* pcText);
  static int32_t GetGroupAdd(unsigned short uwGroup, char* pcAddress);
  uint32_t UpdateCrtTimeStamp();
  uint32_t GetLocalSercosCycles() const;
  void SetMasterStationAdd(uint64_t udlAdd);
  void SetClockState(SYNC_CLOCK_STATE_States eState);

  // µs elapsed in the current Sercos III cycle, 16 bits; 0 while the
  // master core is not initialised.
  static uint16_t GetRelOffsetUs();
  // The phase-4 Sercos III cycle time in µs.
  static uint16_t GetCycleTimeUs();

  CL_SyncCommProt* GetSyncCommProt() const { return m_pSyncCommProt; }
  CL_ErrorController* GetErrorController() const { return m_pErrorController; }

  bool m_bIsSyncSlave = false;
  CL_ErrorController* m_pErrorController = nullptr;
  E_SYNC_CONFIG_STATES m_eSubstate = eInitSyncState;
  uint16_t m_uwRequestedTel = 0;
  uint8_t m_abRequesterAdd[6] = {};
  uint16_t m_uwLastDiagCode = 0;
  char m_acLastDiagText[15] = {};
  uint64_t m_udlMasterStationAdd = 0;
  int32_t m_Sync_Timer1Offset = 0;
  uint8_t m_bActive = 0;
  uint8_t m_bEnable = 0;
  SYNC_CLOCK_STATE_States State = SYNC_CLOCK_STATE_IDLE;
  uint16_t m_uwStatusWord = 0;
  uint16_t m_uwControlWord = 0;
  uint16_t m_uwActualStatusWord = 0;
  uint16_t m_uwActualControlWord = 0;
  CL_SyncCommProt* m_pSyncCommProt = nullptr;
  uint32_t m_ulClockCount = 0;
  uint32_t m_ulCrtTimeStamp = 0;
  uint32_t m_ulClockRunning = 0;
  SEM_ID m_pAppSem = nullptr;
  uint16_t m_uwSyncQuality = 0;
  uint32_t m_ulMasterCycleTime = 1;
  uint32_t m_ulSlaveCycleTime = 1;
  uint8_t m_bTimerOffsetValid = 0;
  uint32_t GlobalTimer1 = 0;
  uint16_t m_uwLocalProtVersion = kSyncProtocolVersion;
  uint16_t m_uwRemoteProtVersion = 0;
  char MultiCastAddress[16] = {};
  uint16_t m_uwGroup = 0;
  uint16_t m_uwMasterID = 1;
  char m_psz_LocalIPAddress[16] = {};
  uint32_t m_ulSercosCycleRef = 0;
  uint32_t m_ulDebug = 0;
  uint32_t m_ulRead = 1;
  // The clock's own words, cleared with the protocol variables; their
  // use is the master's and the slave's.
  uint16_t m_wLocalSyncCnt = 0;
  uint16_t m_uwRemoteSyncCnt = 0;
  uint16_t m_uwLostTelCnt = 0;
  uint32_t m_ulLastClockTelTimeStamp = 0;
  uint32_t m_ulErrorTime = 0;
  uint32_t m_ulSyncStarted = 0;
  uint32_t m_ulClockWithoutTel = 0;
  uint32_t m_ulLocalTimeBase = 0;
  uint32_t m_ulRemoteTimeBase = 0;

 protected:
  // The application task's first step. A derived OnInit calls it: it
  // tells InitSyncApp that the task runs.
  void OnInit(int32_t* plError) override;

  // The application task's wait, polled every 10 ms: 1 once fnReached()
  // holds, 0 when the clock is no longer active or in state 6, -1 when
  // the master's control bit 15 comes without bit 0 or ulTimeoutMs pass.
  template <class F>
  int AwaitClock(F fnReached, uint32_t ulTimeoutMs) {
    const uint32_t ulStart = syncclock::NowMs();
    for (;;) {
      if (fnReached()) return 1;
      if (m_bActive == 0 || State == SYNC_CLOCK_STATE_ERROR) return 0;
      const uint16_t c = m_uwControlWord;
      if (((c & 0x8000u) != 0 && (c & 1u) == 0) || syncclock::NowMs() - ulStart > ulTimeoutMs) return -1;
      taskDelay(syncclock::PollTicks());
    }
  }
  // Back to the group base address; a failed close is a debug line of
  // iSubmodule.
  void LeaveGroup(int iSubmodule);

 private:
  void Report(int32_t lCode, const char* pcWhat);
  // Given by the application task once it has taken its id: from then on
  // the job base can delete it.
  SEM_ID m_pAppStarted = nullptr;
  void Answer(uint16_t uwCode);
};

extern CL_Sync* g_pSync;

extern "C" {
int SyncShow(void);
int GetStatus(void);
int GetControl(void);
int SetStatus(unsigned short uw);
int SetStatusBit(unsigned short uw);
int ResetStatusBit(unsigned short uw);
int SetControl(unsigned short uw);
int SetControlBit(unsigned short uw);
int ResetControlBit(unsigned short uw);
int SendDataOut(int lOn);
int ReadDataIn(int lOn);
int ReadSync(int lOn);
int SendSync(int lOn);
short GetRelOffset(void);
}
