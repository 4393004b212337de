#pragma once
// The Sercos III master: the one object at the logical address of type
// 0x86 that owns the master driver's instance, the slave list, the cycle
// interrupt object and the application object, brings the master core up
// and keeps the bookkeeping of all slaves. One object, g_pSercos3; null
// while no master exists. It lives on the heap: the driver instance it
// embeds is megabytes.
//
// The cycle operations (CycleSync, CycleEnd, CycleWriteCheck) and the
// cycle's timing have their own source (module Sercos3Cycle), so test
// binaries can link a double of them instead.

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "QSMD.h"

class CL_ErrorController;
class CL_Sercos3App;
class CL_Sercos3Interrupt;
class CL_Sercos3Slave;
class CL_Sercos3SlaveList;
struct T_Sercos3SlaveListFind;
class CL_Sercos3ConfigInfo;
class CL_TimeDiff;
struct EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp;
struct S_NetCalculatorIPAddr;
class CL_Kel7Par;

// One entry of the AT and MDT management tables handed to the driver.
struct S_Sercos3TelMgmt {
  uint8_t* pucData;
  uint32_t ulLength;
};

// An IP address range of the bus network.
struct S_Sercos3IpRange {
  bool bValid;
  uint32_t ulFirst;
  uint32_t ulLast;
};

// Result codes of the master.
enum : int32_t {
  SERCOS3_ERR_WRONG_PHASE = -417,
  SERCOS3_ERR_NULL_SLAVE = -462,
  SERCOS3_ERR_SVC_TIMEOUT = -469,
  SERCOS3_ERR_NO_SLAVE_RECOGNIZED = -473,
};

class CL_Sercos3 : public CL_Kel7ObjMitPar {
 public:
  static constexpr uint32_t kModuleType = 0x8086;
  static constexpr int32_t kMaxParId = 0xDD;
  static constexpr int kFixAddressCount = 512;
  static constexpr int kMaxSlaves = 255;
  // The longest cycle the CycleTime parameter takes, and the master's
  // jitter handed to the timing.
  static constexpr int32_t kCycleTimeMaxNs = 4000000;
  static constexpr uint32_t kMasterJitterNs = 1000;
  static constexpr uint32_t kTelegramBufferSize = 0x6000;
  static constexpr uint32_t kTimer0Ns = 650000;

  // Throws when the slave list cannot be created (std::bad_alloc) or
  // initialised (its result as an int).
  explicit CL_Sercos3(S_LogicalAddress stLogAdr);
  ~CL_Sercos3() override;
  CL_Sercos3(const CL_Sercos3&) = delete;
  CL_Sercos3& operator=(const CL_Sercos3&) = delete;

  int32_t InitAfterNewObject() override;
  int32_t InitAfterIecProgLoaded() override;
  // Brings the master core up; 0, or -1 after a reported failure.
  int32_t InitSercon100M();

  // The run-up, one step per call from the application task: 0 on
  // success, else the failing step's code (some failures return 0, the
  // bus then stays in the phase reached and the next step fails).
  int32_t ChangeToPhase0();
  int32_t ChangeToPhase1();
  // bNoConnectErrors: a scan; the devices report no connection errors.
  int32_t ChangeToPhase2(bool bNoConnectErrors);
  int32_t ChangeToPhase3();
  int32_t ChangeToPhase4();
  // The driver's phase-2 switch (only with recognised slaves); 0 or -1.
  int32_t Talvera_SetPhase2();
  // Every slave into the phase; m_lPhase follows only on 0.
  int32_t ChangePhase(int lPhase);
  // Posts the phase event of the kind to every Sercos device; -1 without
  // event manager or when the post fails, else 0.
  int32_t EventPostForAllDevices(uint16_t uwKind, uint16_t uwVersion, void* pRecord);
  // The devices connect to their slaves; 0, else the failure is thrown
  // as a CL_GlobalException with its code (a step of ChangeToPhase2,
  // which catches it).
  int32_t PostEvent_ConnectSlaves(bool bNoConnectErrors);
  // The connections of every slave with a device into the driver; 0.
  int32_t ConfigureConnections();
  // The slaves' own tasks for the phase (10: before phase 0); the first
  // slave's failure, or -467 for a phase without tasks.
  int32_t ExecuteAdditionalSlaveTasks(int lPreviousPhase, int lPhase);
  // New Sercos addresses for the slaves whose devices do not name one;
  // 0 or -1.
  int32_t ReconfigureSercosAddresses();
  // The Sercos source's controller enable of every device's axes, set at
  // the end of the run-up and withdrawn at its start, and the clearing of
  // all axes' job buffers in phase 0: the Sercos device registry's
  // operations for every device (tests put their own here; null leaves
  // the step out).
  static int32_t (*m_pfnSercosSetControllerEnable)();
  static int32_t (*m_pfnSercosResetControllerEnable)();
  static int32_t (*m_pfnAxisBufClearAllAxisBoth)();
  // The cycle's DIV_CLK programming for the change to phase 3; set by the
  // cycle's module when it is linked (a binary with a test double of the
  // cycle leaves it null).
  static void (*m_pfnActivateDivClk)(CL_Sercos3* pThis);

  // Calls a driver step function until it no longer answers "in
  // process", sleeping the wait it asks for (in whole ticks; one tick
  // more with bExtraTick); gives up after 60 s with the last result.
  // The hook sees the step record at every call that may end the loop.
  using StepFunction = uint32_t (*)(CL_Sercos3* pThis, QSMD_FUNC_STATE* prState, void* pArg);
  using StepHook = void (*)(CL_Sercos3* pThis, const QSMD_FUNC_STATE* prState, void* pArg);
  uint32_t CallUntilDone(StepFunction pfnStep, void* pArg, bool bExtraTick = false, StepHook pfnHook = nullptr);
  // Hot plug at the open end of the running line on the user's request,
  // then the newcomers' parameters; the driver's result (0 done), a
  // refusal logged with its code.
  uint32_t HotPlug();
  // Programs timer 0 of the core; the driver's result.
  uint32_t SetTimer0ToSercosFpga(uint32_t ulNs);

  // Slave bookkeeping.
  int32_t AddSlave(CL_Sercos3Slave* pSlave);
  int32_t RemoveSlave(CL_Sercos3Slave* pSlave);
  int32_t RemoveSlaves();
  int32_t RemoveAndDeleteSlaves();
  int32_t InitSlave(CL_Sercos3Slave* pSlave);
  int32_t InitSlaves();
  CL_Sercos3Slave* ExamineSlave(uint32_t ulMask);
  CL_Sercos3Slave* ExNextSlave(uint32_t ulMask, CL_Sercos3Slave* pSlave);
  CL_Sercos3Slave* FindSlave(T_Sercos3SlaveListFind* pFind);
  CL_Sercos3Slave* FindSlaveByTopologicalAddress(uint16_t usTAdr, int32_t* plIndex);
  CL_Sercos3Slave* FindSlaveBySerialNumberController(const char* pcText, int32_t* plIndex);
  CL_Sercos3Slave* GetSlaveFromTAdr(uint16_t usTAdr);
  // Steps every slave's service transfer; once per cycle.
  void ProcessServiceTransfers();
  int32_t ConfigInfoSave(const char* pcFileName);

  // Fixed Sercos addresses 0..511; others are never fixed.
  void SetFixSercosAddress(uint32_t ulAdr);
  int32_t GetFixSercosAddress(uint32_t ulAdr) const;
  void ResetFixSercosAddresses();

  // OR / AND-NOT into the device control word of every recognised slave;
  // -473 without one.
  int32_t SetDeviceControlBits(uint16_t uwBits);
  int32_t ClearDeviceControlBits(uint16_t uwBits);

  int32_t ServiceChannelEnable();
  int32_t ServiceChannelDisable();
  int32_t ServiceChannelReserveAll();
  int32_t ServiceChannelReleaseAll();

  // Shell and diagnostics (Sercos3Show.cpp, Sercos3DebugService.cpp).
  // The master's values, one "<name> = <value>" line each, to the console.
  void Show() override;
  // The writer of the slaves' service-channel logs, task "TskSerDbg": 0,
  // -1 when it runs already or cannot be spawned.
  int32_t StartDebugServiceTransfer();
  // -1 without writer; else ends it between two records and closes every
  // open log; 0.
  int32_t StopDebugServiceTransfer();
  // The writer's body: a pass every tenth of a second, for ever.
  void RunDebugServiceTransfer();
  // One pass: a queued record of every slave whose log runs.
  void DebugServiceTransferPass();
  bool DebugServiceTransferRunning() const;

  bool GetNRTChannelEnable() const { return m_bNRTChannelEnable != 0; }
  uint32_t GetATEndTimeNs() const { return m_QSMD_Instance.rConfiguration.rComTiming.ulEndofAT; }
  // When the last run-up entered phase 3, ms.
  int64_t GetCP3StartTimeMs() const { return m_llCP3StartTimeMs; }
  int32_t ResetDiag();
  CL_ErrorController* GetErrorController() const { return m_pErrorController; }
  bool IsSerconInitialised() const { return m_bSerconInitialised; }

  // Parameter Topology: the driver's topology word.
  int32_t ReadTopologyPar(void* pBuffer);

  // IP channel settings (own source): NRTChannelEnable, NRTChannelMTU,
  // NetID and the addresses derived from it.
  // Parameter NRTChannelEnable: 0 and nothing stored while the IP
  // channel's driver has not started; else brings serc0 up or down and
  // stores the flag, -488 when the interface refuses.
  int32_t WriteNRTChannelEnablePar(void* pBuffer);
  // serc0's MTU; stored on success; the calculator's result.
  int32_t SetNRTChannelMTU(uint16_t uwMTU);
  // The MTU into every slave; the number of slaves where that failed.
  int32_t SetSlavesMTU(uint16_t uwMTU);
  // Parameter NetID: always 0; an invalid text is reported (152) and not
  // stored.
  int32_t WriteNetIDPar(void* pBuffer);
  // The texts into a buffer of at least 16 bytes; -1 for a null buffer.
  int32_t GetNetID(char* pcBuffer) const;
  int32_t GetMasterIPAddress(char* pcBuffer) const;
  int32_t GetMasterSubnetmask(char* pcBuffer) const;
  // Phase 2: the master's address and the ranges from NetID, the bus
  // network moved off the Ethernet port's; 0, or -103 for invalid
  // settings.
  int32_t CalcIdentificationParams();
  // Phase 2: IP settings of the slaves no configured device claimed; 0.
  int32_t CalcIdentificationParamsNotUsedSlaves();
  void ShowIPParams();

  // Cycle operations (own source).
  // Waits for the end of the current cycle (one millisecond of ticks
  // while the core is not initialised) and reads the received telegrams;
  // stores the µs waited (0 without measurement) and 0.
  void CycleSync(bool bMeasure, uint32_t* pulWaitForEndOfMST, uint32_t* pulWaitForAT);
  // Writes the master's telegrams; the µs it waited.
  uint32_t CycleEnd(bool bMeasure);
  // The µs left in the cycle when the write was in time (negative when
  // late), 0 when the check is not armed.
  int32_t CycleWriteCheck(uint32_t ulInt0CountAtCycleStart);

  // The cycle time in force for the real-time task, set by every
  // CycleSync.
  static uint32_t m_ulActiveCycleTimeNs;

  // Hooks of an IEC-side master library that runs the bus instead of the
  // own run-up (bodies with their IEC wrappers in Sercos3IecHooks.cpp).
  int32_t WSMD_BeforeInitialize(int32_t lInstance);
  int32_t WSMD_AfterInitialize();
  int32_t WSMD_BeforeSercosDoCycle(uint16_t uwState);
  int32_t WSMD_AfterSercosDoCycle(uint16_t uwState);
  int32_t WSMD_FB_Exit();

  // Timing of the cycle (own source).
  // (configured cycle time - AT end time) / 1000, in whole µs.
  double GetDeadTimeUs() const;
  // The cycle time of a phase in µs; 0 with a report for an unknown phase.
  uint16_t GetCycleTime(int lPhase);
  // Write method of the parameter CycleTime: within its range (1..4 ms)
  // the corrected value is stored; outside it -103, nothing stored.
  int32_t WriteCycleTime(void* pValue);
  // The parameter CycleTime's write method as the cycle's module sets it
  // (WriteCycleTime); null without that module: the parameter stores the
  // value as given within its range.
  static Kel7ParMethode m_pfnWriteCycleTimePar;
  // Whole milliseconds, 1, 2 or 4 (3 becomes 2, any other 1); 0.
  static int32_t CorrectCycleTime(int32_t& rlNs);
  static uint32_t GetCycleCounter();
  void SetEventReloadTCNT(uint32_t ulNs);
  // Programs the DIV_CLK output (or the board's synchronisation block).
  void ActivateDivClk();
  // Busy-waits until lDelayUs after the CON_CLK point; false when not in
  // phase 4 (with bOnlyPhase4) or after a time-out (reported).
  bool WaitAfterConClk(int32_t lDelayUs, int32_t lTimeOutUs, bool bOnlyPhase4, S_LogicalAddress stCaller);
  // The configured cycle time in ns (the registry's; 1 ms without one).
  static uint32_t ConfiguredCycleTimeNs();
  // One step of the ring recovery, once per cycle from CycleSync.
  void StepRingRecovery();

  bool m_bCycleWriteCheckArmed = false;
  bool m_bWriteCheckErrorReported = false;
  bool m_bServiceChannelUsable = false;
  uint8_t m_bNRTChannelEnable = 1;
  uint32_t m_ulConClkTimeSetNs = 0;
  uint32_t m_ulConClkTimeResetNs = 0;
  uint32_t m_ulDivClkBase = 10000;
  bool m_bServiceChannelEnabled = false;
  uint16_t m_uwPChannelBandwidth = 1;
  uint32_t m_ulTimer0Ns = 0;
  uint32_t m_ulTimer0Us = 0;
  QSMD_INSTANCE m_QSMD_Instance;
  S_Sercos3TelMgmt m_arATMgmt[kMaxSlaves];
  S_Sercos3TelMgmt m_arMDTMgmt[kMaxSlaves];
  QSMD_FUNC_STATE m_arSvcFuncState[kMaxSlaves];
  // The slaves' service-channel requests, by topological address - 1.
  QSMD_SVCH_MACRO_STRUCT m_arSvcMacro[kMaxSlaves] = {};
  QSMD_FUNC_STATE m_rRingRecoveryState;
  int32_t m_lRingRecoveryResult = 0;
  CL_ErrorController* m_pErrorController = nullptr;
  CL_Sercos3SlaveList* m_pSlaveList = nullptr;
  CL_Sercos3Interrupt* m_pSercos3Interrupt = nullptr;
  bool m_bSerconInitialised = false;
  bool m_bReadAT = true;
  int32_t m_lSlaveListInitResult = 0;
  uint16_t uwBeforeSercosDoCycleState = 0;
  uint16_t* m_pusRecognizedDeviceList = nullptr;
  // The configured cycle time.
  int32_t m_lCycleTimeNs = 1000000;
  // The communication phase reached, 0 to 4.
  int32_t m_lPhase = 0;
  int32_t m_lRecognizedDevices = 0;
  int32_t m_lConfiguredSlaves = 0;
  // The result of the last wait for the end of a cycle.
  bool m_bCycleReceived = true;
  bool m_bCycleExpected = false;
  int32_t m_lMaxRealTimeCycleJitter = 0;
  int32_t m_lMinRealTimeCycleJitter = 0;
  int m_tidSerDbg = 0;
  bool m_bVirtualRunUp = false;
  bool m_bPhase4Reached = false;
  int64_t m_llCP2StartTimeMs = 0;
  int64_t m_llCP3StartTimeMs = 0;
  CL_Sercos3ConfigInfo* m_pConfigInfo = nullptr;
  uint32_t m_ulReconfRetryCount = 0;
  uint16_t m_uwStaticAddressCount = 0;
  char m_szNetID[16] = {};
  CL_Kel7Par* m_pNetIDPar = nullptr;
  char m_szMasterIPAddress[16] = {};
  char m_szMasterSubnetmask[16] = {};
  S_Sercos3IpRange m_rStaticRange{};
  char m_szIPAddressRangeStatic[32] = {};
  S_Sercos3IpRange m_rDynamicRange{};
  char m_szIPAddressRangeDynamic[32] = {};
  uint16_t m_uwNRTChannelMTU = 576;
  QSMD_HW_INIT m_rHwInit{};
  CL_TimeDiff* m_pTimeDiff = nullptr;
  uint8_t* m_pucTelegramBuffer = nullptr;
  // What the devices answered to the preparation of the last run-up: the
  // run-up's record, kept for the show; null until a run-up has posted it.
  EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp* m_pEvtParPreparePhaseRunUp = nullptr;
  bool m_abFixSercosAddress[kFixAddressCount] = {};

 private:
  void RegisterParameters();
  void Report(unsigned int ulBit, const char* pcFormat, ...);
  // Phase 3 refused by a slave's transition check: the IDNs it names
  // (S-0-0021) as diagnosis messages.
  void ReportTransitionCheckIdns();
  CL_Sercos3App* m_pApp = nullptr;
  CL_Kel7Par* m_apPar[14] = {};
  int m_nPar = 0;
};

extern CL_Sercos3* g_pSercos3;
// Ring recovery results, counted by the cycle; shell variables, so with
// the shell's linkage.
extern "C" {
extern uint32_t g_ulRecoverRingResultWrongPhase, g_ulRecoverRingResultWrongTopology, g_ulRecoverRingResultError,
    g_ulRecoverRingResultOK, g_ulRecoverRingResult1024Error, g_ulRecoverRingResultIllegalCase,
    g_ulRecoverRingResultUnknown;
}
// AT errors, counted by the cycle.
extern uint32_t g_ulTopologyChangeCount, g_ulDoubleATFaultCount, g_ulDoubleATFaultContCount;
// The driver instance as the IP channel's driver reaches it; null until
// the master core is initialised.
extern QSMD_INSTANCE* g_pQSMD_InstanceForNrtDriver;

// The IP channel's network driver as the master reaches it: its channel
// configuration, run once the core is initialised, and the interface's
// reconfiguration from the settings. Set by that driver's module; null
// while there is no IP channel driver.
struct CL_Sercos3Neighbours {
  static int32_t (*m_pfnNrtConfig)();
  static int32_t (*m_pfnNrtConfigIf)();
  // The Sercos device layer's writing of a slave's IP settings (address,
  // mask and gateway from the bus network), as the master reaches it for
  // the slaves no configured device claimed: the device layer builds on
  // the master, not the other way round. Set by the device layer's
  // module; null while there is no device layer (nothing is written
  // then). Its result is the device layer's (0 written).
  static int32_t (*m_pfnSetNotUsedSlaveIPSettings)(CL_Sercos3Slave* pSlave, int32_t lLogAdr,
                                                   S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask);
};
// The IP channel's interface exists (set once by the driver's channel
// configuration, never cleared).
extern bool g_bSercos3NrtStarted;

// Shell: the IP settings; -1 without master.
extern "C" int s3ShowIPParams();
// Shell: NRTChannelEnable and the channel MTU written on the master; -2
// without master.
extern "C" int s3WriteNRTChannelEnablePar(bool bEnable);
extern "C" int s3SetNRTChannelMTUPar(uint16_t uwMTU);
