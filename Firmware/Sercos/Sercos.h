#pragma once
// The master of the Sercos II fibre-optic ring: the object "SERC" at
// 0x02010000 with its parameters, g_pSercos from the boot on (hardware
// type 0), initialised on the board's chip or, without one, simulating its
// cycle. It owns the chip access, the master's MDT, the end marker, the
// slave list and the interrupt object; it sets the chip up (reset, baud
// rate, timing registers, phases, the ring checks), computes the timing of
// phases 3 and 4, prepares the telegram chains, lends the service channel
// of phase 2 and runs the drives' service-log writer. Its operations that
// reach into the slaves live with the slave base (SercosMasterSlaves.cpp);
// the slaves' share of a phase change still goes through the list's run-up
// step, and a derived test master may carry the run-up calls itself.

#include <cstddef>
#include <cstdint>

#include "Addr32.h"
#include "Kel7ObjMitPar.h"
#include "ObjVerwNContr.h"
#include "semLib.h"
#include "taskLib.h"

class CL_ErrorController;
class CL_Sercos;
class CL_SercosAddSlaveList;
class CL_SercosConfigInfo;
class CL_SercosExtDiag;
class CL_SercosEM;
class CL_SercosHAL;
class CL_SercosInterrupt;
class CL_SercosMaster;
class CL_SercosMDT;
class CL_SercosSlave;

// One drive of the master's slave list as the timing calculation reads it:
// its real-time data sizes (words) and the timing limits read in phase 2 (µs).
// One entry of an upload or download table: the second word the entry's
// own data buffer (a 32-bit field, as the board keeps it).
struct T_UploadDownload {
  uint32_t ulWord0;
  Ptr32<uint8_t> pucBuffer;
  uint32_t aulWords[4];
};
static_assert(sizeof(T_UploadDownload) == 24, "six 32-bit words");
static_assert(offsetof(T_UploadDownload, pucBuffer) == 4, "the buffer is the second word");

struct S_SercosDriveTiming {
  CL_SercosSlave* pSlave;
  uint16_t uwATWords;
  uint16_t uwMDTWords;
  uint16_t t_1min, t_atmt, t_atat, t_mtsy, t_mtsg, t_5;
};

// One drive of the master's slave list as the service-channel switch sees it.
struct S_SercosDriveChannel {
  SEM_ID pGate;       // the slave's service-channel gate
  uint32_t ulQueued;  // transfers waiting in its queue
  uint32_t ulAddress;
};

// What the master needs of its slave list. The slave code lies above this
// module and fills these once it exists (the slave list, the service-channel
// engine, the slave log); while one is null the list counts as empty.
struct CL_SercosListNeighbours {
  // Up to lMax drives (type mask 1) of the list, in list order; their count.
  static int (*m_pfnDriveChannels)(CL_SercosAddSlaveList* pList, S_SercosDriveChannel* pOut, int lMax);
  // One service-channel step for every drive of the list.
  static void (*m_pfnProcessServiceTransfers)(CL_SercosAddSlaveList* pList);
  static uint32_t (*m_pfnSlaveAddress)(const CL_SercosSlave* pSlave);
  // One pass of the log writer: the drives' queued log records into their files.
  static void (*m_pfnWriteDriveLogs)(CL_SercosAddSlaveList* pList);
  // The drives' logs written out and their files closed (no writer runs).
  static void (*m_pfnCloseDriveLogs)(CL_SercosAddSlaveList* pList);
  // The slaves' share of a run-up step (E_SercosRunUpStep) with its
  // argument (the phase), on every slave of the master's list or on pOnly
  // alone: 0 or the first failure.
  static int (*m_pfnRunUpStep)(CL_Sercos* pMaster, int lStep, int lArg, CL_SercosSlave* pOnly);
  // Up to lMax drives of the list with their timing data, in list order; their count.
  static int (*m_pfnDriveTimings)(CL_SercosAddSlaveList* pList, S_SercosDriveTiming* pOut, int lMax);
  // The master's slave list, made over its chip access (its Init's result
  // into *plResult); the list deleted with its slaves only taken out.
  static CL_SercosAddSlaveList* (*m_pfnNewList)(CL_ErrorController* pErrorController, CL_SercosHAL* pHAL,
                                                int32_t* plResult);
  static void (*m_pfnDeleteList)(CL_SercosAddSlaveList* pList);
  // The times a drive is given for phases 3 and 4 (µs).
  static void (*m_pfnSetDriveTiming)(CL_SercosSlave* pSlave, uint16_t uwT1, uint16_t uwT2, uint16_t uwT3,
                                     uint16_t uwT4);
};

// What the ring's run-up reaches above it: the touch-probe inputs of the
// drives, whose controllers follow the phases 0, 1 and 4.
struct CL_SercosNeighbours {
  static void (*m_pfnIOMInPhaseCallback)(int32_t lPhase);
  // The ring's preparations withdraw the Sercos source's controller enable
  // of every Sercos device and take the controller out of its
  // bus-synchronised state.
  static void (*m_pfnResetControllerEnableAll)();
  static void (*m_pfnBusNotSync)();
  // The Sercos III cycle interrupt is on: its handler then stands in for
  // the simulated cycle of a master without a chip.
  static bool (*m_pfnSercos3IntEnabled)();
};

// The master's run-up record and extended diagnosis scan, made by their
// own module above the slave base: null until it is in the image.
struct CL_SercosCompanionNeighbours {
  // Makes m_pConfigInfo and m_pExtDiag of the master; deletes them.
  static void (*m_pfnCreate)(CL_Sercos* pMaster);
  static void (*m_pfnDelete)(CL_Sercos* pMaster);
  // The extended diagnosis' Init, and its output request (units of 10 ms).
  static void (*m_pfnExtDiagInit)(CL_Sercos* pMaster);
  static void (*m_pfnExtDiagToDiag)(CL_Sercos* pMaster, uint16_t uwDelay);
  // The run-up record into a card file: Save's result.
  static int32_t (*m_pfnConfigInfoSave)(CL_Sercos* pMaster, const char* pszFile);
};

// The run-up steps the master hands to its slaves.
enum E_SercosRunUpStep : int {
  SERCOS_RUNUP_INIT_SLAVE,
  SERCOS_RUNUP_CHANGE_PHASE,
  SERCOS_RUNUP_PREPARE_TELEGRAMS,
  SERCOS_RUNUP_SET_TELEGRAM,
  SERCOS_RUNUP_SET_TIMING,
  SERCOS_RUNUP_SET_CYCLE_TIME,
  SERCOS_RUNUP_GET_TIMING,
};

class CL_Sercos : public CL_Kel7ObjMitPar {
 public:
  static constexpr int kErrNoRing = -1;
  static constexpr int kErrChannel = -461;
  static constexpr int kErrTimeOut = -469;
  static constexpr int kMaxDrives = 254;
  static constexpr int kDebugTaskPriority = 251;
  static constexpr int32_t kLogicalAddress = 0x02010000;
  static constexpr int32_t kTypLogAdr = 0x02000000;
  static constexpr int32_t kParSlots = 143;
  static constexpr int32_t kErrReset = -401;
  static constexpr int32_t kErrBaud = -416;
  static constexpr int32_t kErrTiming = -433;
  static constexpr int32_t kErrLEDPower = -458;
  static constexpr int32_t kErrMode = -460;
  static constexpr int32_t kErrPhase = -461;
  static constexpr int32_t kErrRingCheck = -483;
  static constexpr int32_t kErrParLimits = -103;
  static constexpr int kPhases = 7;
  static constexpr int kStatusText = 41;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 1;

  // The object "SERC" at 0x02010000 with its parameters; registers
  // itself as g_pSercos. Its messages go to pErrorContr, or to a
  // controller of its own error table without one.
  explicit CL_Sercos(CL_ErrorController* pErrorContr = nullptr, CL_ObjVerwIdContr* pContr = nullptr);
  ~CL_Sercos() override;
  CL_Sercos(const CL_Sercos&) = delete;
  CL_Sercos& operator=(const CL_Sercos&) = delete;

  int GetPhase() const { return m_lPhase; }
  void SetPhase(int lPhase) { m_lPhase = lPhase; }

  // The run-up: binds the slaves of the list to the chip, changes their
  // phase, lays out and starts the telegrams, writes and reads their
  // timing. The ring's own share (binding, layout) is the ring master's;
  // the slaves' share goes to the list: the phase change of every slave,
  // the telegram words of the slaves on the ring (only pOnly when given),
  // the timing values of the drives. kErrNoRing without a list.
  // InitSlave binds every slave to the chip access and error controller.
  virtual int InitSlave() { return RunUpStep(SERCOS_RUNUP_INIT_SLAVE); }
  virtual int ChangePhase(int lPhase) { return RunUpStep(SERCOS_RUNUP_CHANGE_PHASE, lPhase); }
  virtual int ChangeToPhase2() { return kErrNoRing; }
  virtual int ChangeToPhase3() { return kErrNoRing; }
  virtual int PrepareTelegramProcessing(CL_SercosSlave* pOnly = nullptr) {
    return RunUpStep(SERCOS_RUNUP_PREPARE_TELEGRAMS, 0, pOnly);
  }
  virtual int SetTelegramParameters() { return RunUpStep(SERCOS_RUNUP_SET_TELEGRAM); }
  virtual int SetTimingParameters() { return RunUpStep(SERCOS_RUNUP_SET_TIMING); }
  virtual int SetCycleTimeParameters() { return RunUpStep(SERCOS_RUNUP_SET_CYCLE_TIME); }
  virtual int GetTimingParameters() { return RunUpStep(SERCOS_RUNUP_GET_TIMING); }
  // Starts the prepared telegram processing: sets both processing flags
  // of the interrupt object.
  virtual void StartTelegramProcessing();

  // From the cycle end: one service-channel step of the drives, while the
  // dual-port memory is set up and the telegram processing runs.
  void ProcessServiceTransfers();
  // Gives every drive's gate and opens the channel; 0.
  int ServiceChannelEnable();
  // Closes an open channel and takes every drive's gate, waiting 10 s for
  // each: 0, or kErrTimeOut when a gate could not be taken in time.
  int ServiceChannelDisable();
  bool IsServiceChannelEnabled() const { return m_bServiceChannelEnabled; }

  // Reserves the extern service channel of phase 2, waiting at most lMs
  // (negative: for ever): 0, -461 while it is not enabled or when it was
  // disabled during the wait, else the wait's error.
  int ServiceChannelExternCP2Reserve(int32_t lMs);
  // Gives it back, unless the channel has been closed since.
  void ServiceChannelExternCP2Release();
  // The run-up lends the channel in phase 2: the token is given.
  void ServiceChannelExternCP2Enable();
  // Closes it, waiting up to 5 s for the holder: 0, -1 when it kept it.
  int ServiceChannelExternCP2Disable();
  // On: as Enable; off: closed at once (a waiting user is refused once
  // the holder gives the token back).
  void ServiceChannelExternCP2Enable(bool bOn);

  // Phase 2: the telegram processing of this one slave. -1 for a null
  // slave; a failed preparation is reported ("Err %d", "St %d" with the
  // slave's address) and returned; else 0.
  virtual int SercosPhase2StartTelegramProcessing(CL_SercosSlave* pSlave);
  // Stops the telegram processing (with the dual-port memory set up),
  // resets the interrupt diagnosis and waits up to a tenth of a second
  // for the interrupt's dual-port-memory pass to end.
  virtual void SercosPhase2StopTelegramProcessing();
  // Spawns the drives' log writer "TskSerDbg" unless it runs: 0, -1 when
  // it cannot be spawned.
  int StartDebugServiceTransfer();
  // Deletes the log writer between two passes, then writes out and closes
  // the drives' logs: 0, -1 when it does not run.
  int StopDebugServiceTransfer();
  // The IEC functions' and the shell's: -1 without a master.
  static int SercosEnableDbg();
  static int SercosDisableDbg();
  // One service-transfer record of a slave's debug queue (520 bytes: the
  // IDN, the flags, a value, the length in bytes, 256 data words) as its
  // log line with CR LF into pcLine (kDebugLineMax + 1 bytes); 0 for a
  // record of another size.
  static constexpr size_t kDebugMsgBytes = 520;
  static constexpr size_t kDebugLineMax = 511;
  static size_t DebugServiceLine(const void* pvMsg, size_t nBytes, char* pcLine);
  // Busy-waits 30 µs on the time-stamp counter; 1.
  static int WaitAfterConClk();

  // Makes the chip access, the master's MDT, the end marker and the slave
  // list and starts the chip (without one: the cycle simulation). A
  // failure is kept in m_lInitError and reported ("Err %d", "SERC con");
  // the result is -478 with the simulation, else 0.
  int32_t Init(void* pRegisterBase, void* pDPMBase, int iIrq);
  // Switches the chip, the master's MDT and the slaves to a phase.
  int32_t ChangePhase(int iPhase, uint16_t uwEndTime);
  // The cycle: after the ATs arrived, and after the real-time data were
  // written (the µs waited for the end of the MDT, else 0).
  // The master's cycle task "TskSercosCycle": waits for the cycle's end,
  // then runs CycleBegin and CycleEnd.
  static int CycleTask(CL_Sercos* pThis);
  // The end of a cycle, two cycles at most: the interrupt object's with a
  // chip, the cycle simulation's without one.
  bool WaitEndOfCycle();
  // From the system clock: the interrupt object's clock hook.
  void ClockHook();
  static constexpr int kCycleTaskPriority = 32;
  TASK_ID m_tidCycle = TASK_ID_NULL;
  void CycleBegin(bool bMeasure);
  int32_t CycleEnd(bool bMeasure);
  // The slack of the write and read steps of phase 4 (µs); an overrun is
  // reported once until ResetDiag.
  int32_t CycleWriteCheck(uint32_t ulStartTsc);
  int32_t CycleReadCheck(uint32_t ulStartTsc);
  void CycleSync(uint8_t, uint32_t*, uint32_t*) {}
  void ResetDiag();

  static constexpr int32_t kErrSpawn = -447;
  static constexpr int32_t kErrAlloc = -467;
  static constexpr int32_t kErrSimulation = -478;
  static constexpr int32_t kErrCycleMinimum = 500;

  // The slave list (only in phase 0); the slaves belong to their devices.
  // Defined with the slave base.
  static constexpr int32_t kErrSlavePhase = -417;
  static constexpr int32_t kErrNullSlave = -462;
  static constexpr int32_t kErrTaskPhase = -453;
  int32_t AddSlave(CL_SercosSlave* pSlave, uint32_t ulAddress);
  int32_t RemoveSlave(CL_SercosSlave* pSlave);
  int32_t RemoveSlaves();
  CL_SercosSlave* FindSlave(uint32_t ulAddress);
  CL_SercosSlave* ExamineSlave(uint32_t ulTypeMask);
  CL_SercosSlave* ExNextSlave(uint32_t ulTypeMask, CL_SercosSlave* pPrevious);
  int32_t InitSlave(CL_SercosSlave* pSlave);
  int32_t InitSlaves();
  int32_t CheckSlaves();
  int32_t CheckAndInitSlaves();
  int32_t ExecuteAdditionalSlaveTasks(int iPreviousPhase, int iPhase);
  // The telegram chains: every drive's AT, the MDT, the end marker; one
  // slave's AT and the MDT to it (a null slave: the MDT to 255).
  int32_t PrepareTelegramProcessing(uint16_t* puwIndex, bool* pbAT, bool* pbMDT);
  int32_t PrepareSingleSlaveTelegramProcessing(CL_SercosSlave* pSlave, uint16_t* puwATIndex, bool* pbAT, bool* pbMDT,
                                               uint16_t* puwMDTIndex);
  int16_t m_wNumberOfActiveSlaves = 0;
  // The drives' cyclic data on and off (defined with the slave base).
  int32_t EnableRealTimeDataAccess();
  int32_t DisableRealTimeDataAccess();
  // Before the application looks for a fibre break, checks the ring, or
  // runs the ring up again from phase 0.
  int32_t PrepareDetectFIBBR();
  int32_t PrepareCheckFIBBR();
  void ReconfigSercosDriver4Phase0();
  bool m_bRingCheckPrepared = false;
  bool m_bRingDetectionPrepared = false;
  bool m_bPhase4Reached = false;
  bool m_bServiceChannelAllowed = false;
  int32_t m_lCP2DetectedCount = 0;

  // The dumps of the shell: the master's state ("Phase   : PHASE<n>" or
  // "unknown", counters, times); its MDT, the chip's RAM, the interrupt
  // object (-1 or -2 without them).
  void Show() override;
  int32_t MasterShow();
  int32_t MasterMDTShow();
  int32_t MasterDCLShow();
  int32_t DPMShow(bool bFlags);
  int32_t InterruptShow();
  int32_t InterruptShowClear();
  void BugfixSet();
  void BugfixReset();
  int32_t BugfixShow();
  void ResetRealTimeBusAdrList();
  uint32_t FreeDPMSpace();
  // The run-up record into a card file: -2 without the record, else its
  // Save's result.
  int32_t ConfigInfoSave(const char* pszFile);
  static constexpr int32_t kErrSlaveCheck = -477;
  // Owned: the run-up record and the extended diagnosis scan.
  CL_SercosConfigInfo* m_pConfigInfo = nullptr;
  CL_SercosExtDiag* m_pExtDiag = nullptr;
  // When the ring reached phase 3 (ms of the controller clock).
  uint64_t m_ullCP3StartTimeMs = 0;
  int32_t UploadFile() { return -1; }
  uint32_t ulAllowedCommand128Retries = 0, ulActualAllowedCommand128Retries = 0;
  uint32_t ulAllowedPhase2SlaveDetectRetries = 0, ulActualAllowedPhase2SlaveDetectRetries = 0;
  int32_t m_alRealTimeBusAdrList[100] = {};

  // Baud rate and timing of the chip. Without a chip (or its access
  // layer) only the master's own values change.
  bool HasChip() const;
  double GetTBIT() const;
  double CalculateDAT(int iWords1, int iWords2) const;
  // The rate of m_lBaudRate differs from the one the chip runs.
  bool NeuSercosBaudrate() const;
  int32_t SetBaudrate(uint32_t ulBaud);
  // Write method of BaudRate: before Init the code waits for it; after,
  // a code the chip cannot run is refused (-103, entry 12).
  int32_t WriteBaudRate(void* pValue);
  int32_t WriteCycleTime(void*) { return 0; }
  void SetSamplingMode();
  void SetSercosTimingRegisters();
  uint16_t GetCycleTime(int iPhase);
  void InitCycleTime(uint16_t uwCycleTime);
  int32_t SetTSCYC0(uint16_t uwCycleTime, bool bUpdateMs);
  void InitMSTWindow(int iPhase);
  void InitATWindow(int iPhase);
  void CalculateJitterTime(int iPhase, double& dJ1, double& dJ2) const;
  int32_t CalculateTimingParameters();
  void ActivateDivClk();
  uint32_t GetMaximalSercosSynchronizationTime(bool bScanDownloadActive);

  // The ring, the transmitter and the chip's reset.
  void SetRingStatus(const char* pszText, int16_t wCode);
  void SetScanStatus(const char* pszText);
  int32_t SetLEDPower(int iPower);
  int32_t WriteIntensity(void* pValue);
  int32_t SetMode(int iMode);
  void TimerCheckPhase0SetMax();
  int32_t CheckPhase0Set(uint32_t ulTimeOutMs);
  bool CheckFiberOpticRing(int iRetries);
  void ResetDiagFibreBreak();
  int32_t Reset();
  void ReinitBaudRate(int32_t lBaud, uint16_t uwCycleTime);
  void ReinitSercon();
  // The telegram sets of the interrupt object: the next one, and the
  // current one cleared.
  void StartTelegramProcessing(uint16_t uwIndex, bool bAT, bool bMDT, bool bFlag, uint16_t uwIndex2);
  void StopTelegramProcessing();
  bool ProcessingActive() const;

  // A zeroed table of uwCount entries, each with a zeroed buffer of uwSize
  // bytes; null (nothing kept) when an allocation fails.
  static T_UploadDownload* InitUploadDownload(const uint16_t* puwIdns, uint16_t uwCount, uint16_t uwSize);
  // Frees the buffers of the first ulCount entries, then the table.
  static void DoneUploadDownload(uint32_t ulCount, T_UploadDownload* pTable);
  // How the buffers are had (a test makes one fail).
  static uint8_t* (*m_pfnNewUploadBuffer)(uint16_t uwSize);

  // The bit rate of a BaudRate code: 0 2 MBd ... 3 16 MBd, else 0.
  static uint32_t BaudRateBps(int32_t lCode);

  // The cycle time in use, in ms, for every master.
  static int32_t m_lActiveCycleTimeMs;
  // Flushed once per cycle (created empty).
  SEM_ID m_pSimulationSem = nullptr;

  CL_ErrorController* m_pErrorController;
  CL_SercosHAL* m_pHAL = nullptr;
  CL_SercosMDT* m_pMDT = nullptr;
  CL_SercosInterrupt* m_pInterrupt = nullptr;
  CL_SercosAddSlaveList* m_pAddSlaveList = nullptr;
  // The dual-port memory is laid out (the telegram processing may run).
  bool m_bDPMInitialised = false;
  CL_SercosEM* m_pEM = nullptr;
  SEM_ID m_pCycleBeginSem = nullptr;
  SEM_ID m_pCycleEndSem = nullptr;
  TASK_ID m_tidSimulation = TASK_ID_NULL;
  int32_t m_lInitError = 0;
  bool m_bWaitEndOfMDT = true;
  bool m_bCycleCheck = false;
  bool m_bReadCheckReported = false;
  bool m_bWriteCheckReported = false;
  uint32_t m_ulSyncCount = 0, m_ulBeginCount = 0, m_ulEndCount = 0;
  uint32_t m_ulLastCycleStartTsc = 0;
  CL_SercosMaster* m_pMaster = nullptr;
  SEM_ID m_pRingCheckWaitSem = nullptr;

  uint32_t m_ulDivClkPeriod = 20;
  uint32_t m_ulTimerCheckPhase0 = 0;
  // What a fibre break sets the count-down back to.
  uint32_t m_ulTimerCheckPhase0Max = 100;
  char m_szScanStatus[kStatusText] = "idle";
  char m_szRingStatus[kStatusText] = "OK";
  int16_t m_wRingStatusCode = 0;
  uint32_t m_ulBaudRateBps = 0;
  uint32_t m_ulFmclk = 32;
  uint16_t m_uwRegister13 = 0;
  uint16_t m_uwCycleTimes[kPhases] = {4000, 4000, 4000, 2000, 2000, 1000, 1000};
  uint16_t m_uwT_2 = 0, m_uwT_3 = 0, m_uwT_ATEnd = 0, m_uwT_MDTEnd = 0, m_uwT_EM = 0, m_uwLoad = 0;
  int32_t m_lIntensity = 1;
  int32_t m_lBaudRate = 1;
  bool m_bInitialized = false;
  int32_t m_lBaudRateInit = 1;
  int32_t m_lIntensityInit = 1;
  int32_t m_lMaxPhysicalSlaves = 0;
  double m_dSercosCycleDelay = 0;
  int32_t m_lCycleTime = 1;
  int32_t m_lStartAddress = 1;
  int32_t m_lEndAddress = 25;
  uint8_t m_bIdentifyDeviceReset = 0;
  uint8_t m_bScan = 0;
  uint8_t m_bFastBootUp = 0;
  uint8_t m_bEnableTimeMeasurement = 0;
  int32_t m_lRealTimeCycleJitter = 0, m_lMaxRealTimeCycleJitter = 0, m_lMinRealTimeCycleJitter = 0;
  // The time measurements of the real-time cycle, as the master shows them.
  enum E_TimeMeasurement : int {
    kTSCStartOfRealTimeCycle, kStartOfRealTimeCycle, kATDataRead, kEndOfReadProcessing,
    kEndOfMasterEncoderProcessing, kEndOfSlaveEncoderProcessing, kEndOfAxisProcessing, kMDTReceived,
    kEndOfSCProcessing, kMDTDataWritten, kEndOfFieldbusProcessing, kEndOfRealTimeCycle, kWaitForEndOfMST,
    kWaitForAT, kWaitForMDT, kTimeMeasurements
  };
  uint32_t m_aulTimeMeasurement[kTimeMeasurements] = {};
  uint16_t m_uwComBlk0IntDelay = 0;

 private:
  int DriveChannels(S_SercosDriveChannel* pOut) const;
  void Report(unsigned int ulBit, const char* pcFormat, ...) __attribute__((format(printf, 3, 4)));
  void ReportCode(int32_t lCode, const char* pcFormat, ...) __attribute__((format(printf, 3, 4)));
  bool m_bOwnErrorController = false;
  CL_ObjVerwParNameContr* m_pOwnNameContr = nullptr;
  int RunUpStep(E_SercosRunUpStep eStep, int lArg = 0, CL_SercosSlave* pOnly = nullptr);
  static int DebugTask(CL_Sercos* pThis);
  static int CycleSimulationTask(CL_Sercos* pThis);
  void InitSteps(void* pRegisterBase, void* pDPMBase, int iIrq);
  void ReleaseParts();
  bool m_bOwnParts = false;

  void RegisterParameters();
  int32_t WriteBaudRatePar(void* pValue);
  int32_t WriteIntensityPar(void* pValue);
  int32_t WriteCycleTimePar(void* pValue) { return WriteCycleTime(pValue); }
  int32_t WriteIdentifyDeviceReset(void* pValue);

  int m_lPhase = -1;
  volatile bool m_bServiceChannelEnabled = false;
  volatile bool m_bExternCP2Enabled = false;
  volatile bool m_bExternCP2Idle = true;
  SEM_ID m_semExternCP2 = nullptr;
  TASK_ID m_tidDebug = TASK_ID_NULL;
};

extern CL_Sercos* g_pSercos;

// The type controller of row 0x02 "SERC": the one master, instance 1. The
// registry makes it for a configured row and on hardware type 0 always.
class CL_SercosContr : public TC_ObjVerwNContr<CL_Sercos> {
 public:
  static constexpr int32_t kLogAdr = CL_Sercos::kTypLogAdr;
  explicit CL_SercosContr(int32_t lAnzahl);
};
// Write overruns of the cycle's write check.
extern uint32_t g_ulSercosCountWOverflow;
// The microseconds WaitAfterConClk has waited.
extern int32_t g_lWaittimeSercos;

// A debug line of the master, while debugging is on (with GlobalDebug.h).
#define SERC_LOG(level, ...)                                                                                  \
  do {                                                                                                        \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                       \
      CL_GlobalDebug::Insert(CL_Sercos::kDebugModule, CL_Sercos::kDebugSubmodule, level, __LINE__, __VA_ARGS__); \
  } while (0)
