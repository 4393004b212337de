#pragma once
// The controller object: the one object that stands for the controller
// itself (0x3A010000). It carries the controller's parameters, the hooks
// the runtime calls around stopping and resetting the IEC program, the
// Sercos bus synchronisation flag, the controller's diagnosis state and
// its reset and shut-down. The board variants derive from it and fill in
// the hardware-dependent operations; the one created is g_pQuorvane.
//
// The hardware type, the system clock rate and the clock hook share this
// unit: QuorvaneHwType.h.

#include <cstddef>
#include <cstdint>

#include "DiagProperties.h"
#include "GlobalSeams.h"
#include "GlobalVersion.h"
#include "IOAreaReset.h"
#include "Kel7ObjMitPar.h"
#include "QuorvaneHwType.h"
#include "semLib.h"

class CL_Eeprom;
class CL_ErrorController;
class CL_Kel7BoolPar;
class CL_Kel7Int32Par;
class CL_Kel7Uint32Par;
class CL_Kel7StringPar;

// The firmware version, one byte per part in the order major, minor,
// third, fourth.
struct S_FWVersion {
  uint8_t ucMajor;
  uint8_t ucMinor;
  uint8_t ucThird;
  uint8_t ucFourth;
};
static_assert(sizeof(S_FWVersion) == 4, "four bytes");

// What the controller object calls in other managers. Each pointer is set
// by its manager once that exists; null means the manager does not exist
// and the step is skipped (or answers as the comment says).
class CL_QuorvaneNeighbours {
 public:
  // Sercos device registry ({0, 0xFFFFFFFF, 0}: all devices; 0: all axes).
  static void (*m_pfnSysResetControllerEnable)(S_LogicalAddress stLogAdr);
  static void (*m_pfnSysSetControllerEnable)(S_LogicalAddress stLogAdr);
  static int (*m_pfnSysResetControllerStop)(int lLogAdr);  // null: 0
  static void (*m_pfnUserResetControllerEnable)(S_LogicalAddress stLogAdr);
  static void (*m_pfnJobClearAllAxis)();
  static void (*m_pfnOverloadOffAll)();
  static bool (*m_pfnTestStateLTReady)(int lLogAdr);
  static void (*m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth)();
  static int (*m_pfnNumberOfSercosDevice)();  // null: 0

  // Register window of the board FPGA object; null or 0: no FPGA object.
  static uintptr_t (*m_pfnFpgaRegBase)();

  // Cam profiles: delete all data. File system: close the IEC programs'
  // files.
  static void (*m_pfnCamDeleteAll)();
  static void (*m_pfnIecCloseAllFiles)();

  // Legacy runtime layer: used retain size (null: 0), event, PLC stop.
  static uint32_t (*m_pfnVezUserGetIECRetainSizeUsed)();
  static void (*m_pfnEvtGenerateEvent)(int lEvent, int lFilter, int lSource);
  static void (*m_pfnVezUserStopProgramm)();

  // Runtime's IEC task watchdog.
  static void (*m_pfnSetIecTaskWatchDog)(bool bOn, bool bArg);

  // Tolbus: encoder terminals off, bus stopped.
  static void (*m_pfnTolbusEncoderDisable)();
  static void (*m_pfnTolbusStop)();
  // Sercos II application: request the permanent shut-down (false: no
  // application), and whether it has reported it done.
  static bool (*m_pfnSercos2ShutDownRequest)();
  static bool (*m_pfnSercos2ShutDownDone)();
  // Board event controller: clear its enable flag.
  static void (*m_pfnEventContrDisable)();
  // Board reset-and-watchdog object: switch the controller off (false: no
  // such object).
  static bool (*m_pfnShutdownM410610)();

  // LEDs: shut-down indication, new clock rate.
  static void (*m_pfnLedShutdown)();
  static void (*m_pfnLedSetSysClk)();
  // Front display: clear its diagnosis.
  static void (*m_pfnLcdResetDiag)();
  // Real-time cycle: recompute the semaphore time-outs.
  static void (*m_pfnRtpBerechneSemTimeOut)();
  // Sercos III cycle interrupt: its clock hook.
  static void (*m_pfnSercos3ClockHook)();
  // Real-time cycle: the addresses of its read and write reserves (null:
  // no cycle object, the parameters stay unbound).
  static int32_t* (*m_pfnRtpReadReserveRef)();
  static int32_t* (*m_pfnRtpWriteReserveRef)();

  // Device component of the controller (class 0x200D): reset the device
  // diagnosis state; main component: reset the overrun diagnosis.
  static void (*m_pfnSetResetDeviceDiagState)(tagIoConfigConnector* pConnector, uint32_t ulState, bool bSet);
  static void (*m_pfnCmpOrimBaseResetOverrunDiag)();

  // Real-time clock controller: the two clock parameters' operations.
  static int32_t (*m_pfnSetRealTimeClockGet)(void* pBuffer);
  static int32_t (*m_pfnSetRealTimeClockSet)(void* pBuffer);
  static int32_t (*m_pfnGetRealTimeClock)(void* pBuffer);

  // Network management server: made just before its cycle-load parameter;
  // gives the address of that value (null: none made).
  static uint32_t* (*m_pfnNetManageServerCreate)();
  static void (*m_pfnNetManageServerInitAfterIecProgLoaded)();
  // The online-change counter of the main component's I/O driver.
  static int32_t* (*m_pfnOnlineChangeCounterRef)();

  // Owners of the optional parameters; null: the parameter is left out.
  // RAM disk: the address of its size value.
  static int32_t* (*m_pfnRamDiskSizeRef)();
  // NVRAM controller: its retain-source text (48 bytes).
  static char* (*m_pfnIECRetainSourceRef)();
  // Message logger and real-time cycle register their own parameters.
  static void (*m_pfnRegisterMsgFilter)(CL_Kel7ObjMitPar* pOwner, int lLogAdr);
  static void (*m_pfnRegisterMsgEntries)(CL_Kel7ObjMitPar* pOwner, int lLogAdr);
  static void (*m_pfnRegisterCycleLoad)(CL_Kel7ObjMitPar* pOwner, int lLogAdr);

  // BIOS version text ("" or null: none); processor identification.
  static const char* (*m_pfnBiosVersion)();
  static uint32_t (*m_pfnGetCPUIDIec)();
  // Board microcontroller: version bytes into the buffer, their count
  // (eight with the new pin-out, else five); 0 without microcontroller.
  static int (*m_pfnPicVersion)(uint8_t* pucVersion, int iSize);

  // Clears every pointer (tests).
  static void ClearAll();
};

class CL_Quorvane : public CL_Kel7ObjMitPar, public CL_DiagProperties, public CL_IOAreaReset {
 public:
  static constexpr int32_t kLogAdr = 0x3A010000;
  static constexpr int32_t kParLogAdr = 0x3A000000;  // type byte 0x3A, instance 0
  static constexpr int32_t kMaxParAnzahl = 121;
  static constexpr uint32_t kFWVersion = kGlobalFWVersion;
  static constexpr const char* kFWVersionText = "V01.34.01.04";
  static constexpr const char* kFWDate = "Jul 12 2011";
  static constexpr const char* kFWTime = "11:27:50";
  static constexpr const char* kRetainInitFile = "ide0:\\retinit.sav";

  // Parameter ids (0x3A0000xx).
  enum : int32_t {
    kParAutoRun = 0x01,
    kParLanguage = 0x02,
    kParIP_Address = 0x03,
    kParIP_Gateway = 0x04,
    kParIP_SubNetMask = 0x05,
    kParEthernetAdr = 0x06,
    kParTestSwitch = 0x07,
    kParMsgFilter = 0x08,
    kParDiagCode = 0x09,
    kParDiagMsg = 0x0B,
    kParMsgEntries = 0x0C,
    kParTimer1 = 0x0D,
    kParTimer10 = 0x0E,
    kParCycleLoad = 0x0F,
    kParRTBReadRes = 0x10,
    kParRTBWriteRes = 0x11,
    kParDiskfree = 0x12,
    kParMemoryfree = 0x13,
    kParFW_Version = 0x14,
    kParKernalVersion = 0x15,
    kParOptRight = 0x17,
    kParOptLeft = 0x18,
    kParRetainInit = 0x1B,
    kParRamDiskSize = 0x1C,
    kParRamDiskFree = 0x1D,
    kParSystemticks = 0x1F,
    kParIOReset = 0x25,
    kParEnableLoadEff = 0x27,
    kParAvailableLoad = 0x28,
    kParAvailableLoadPeriod = 0x29,
    kParSetRealTimeClock = 0x2A,
    kParRealTimeClock = 0x2B,
    kParTestSwitch1 = 0x2C,
    kParIECRetainSource = 0x2E,
    kParIECRetainFree = 0x2F,
    kParProjectDate = 0x32,
    kParProjectName = 0x33,
    kParProjectTitle = 0x34,
    kParProjectVersion = 0x35,
    kParProjectAuthor = 0x36,
    kParProjectDescription = 0x37,
    kParControllerType = 0x3D,
    kParFastTimer = 0x3E,
    kParRemoteCommunicationAccess = 0x4D,
    kParNetManageServerCycleLoad = 0x4E,
    kParControllerReset = 0x4F,
    kParControllerType1 = 0x50,
    kParProgrammingSystem = 0x6B,
    kParDynIECDataSize = 0x6C,
    kParDynIECDataFree = 0x6D,
    kParDynIECDataCounter = 0x6E,
    kParOnlineChangeCounter = 0x6F,
    kParDiagExtMsg = 0x74,
    kParDiagClass = 0x75,
    kParDiagSource = 0x76,
    kParFDRStartMode = 0x77,
    kParFDRState = 0x78,
    kParFDRConfirmationMode = 0x79,
    kParName = 0x73,
  };

  // Constructs the bases, takes the clock rate, registers the first
  // parameters, reads the boot line and becomes g_pQuorvane. Raises
  // std::system_error when the controller-enable mutex cannot be made.
  CL_Quorvane(int32_t lLogAdr, const char* pcName);
  ~CL_Quorvane() override;
  CL_Quorvane(const CL_Quorvane&) = delete;
  CL_Quorvane& operator=(const CL_Quorvane&) = delete;

  // The object framework's operations this class overrides.
  int32_t InitAfterNewObject() override;
  int32_t InitAfterIecProgLoaded() override;
  void Show() override;

  // Own virtual operations, in this order.
  virtual void DiskUnmount();
  virtual int GetAxisMaxCount(int iCycleTimeCode);
  virtual bool GetSercosCycleTimeValid(int iCycleTimeCode);
  virtual int GetNVMemSize();
  virtual uint16_t GetConfigReg();
  virtual const char* GetTypeName() = 0;
  virtual uintptr_t GetSerconRegBaseAddress() = 0;
  virtual uintptr_t GetSerconDPMBaseAddress() = 0;
  virtual int GetSerconIRQ() = 0;
  virtual void EnableQuorvanePCSercosInt();
  virtual void DisableQuorvanePCSercosInt();
  // The board's type-plate EEPROM; null on the base.
  virtual CL_Eeprom* GetEepromRef();
  void ResetIO() override;
  void ResetDiag() override;
  virtual void ResetOrShutDown(int iMode);
  virtual void ResetHardware() = 0;
  virtual void ShutDownHardware();
  // The board variant's error controller; null on the base.
  virtual CL_ErrorController* GetErrorControllerBaseRef();

  int32_t AutoEnable();
  // 0; -1 while another holds the mutex; -2 without mutex.
  int32_t SysResetControllerEnable();
  int32_t SysSetControllerEnable();
  int32_t StopIECPrgBegin();
  int32_t StopIECPrgEnd();
  int32_t ResetIECPrgBegin();
  int32_t ResetIECPrgEnd();
  // bAxes false: an application that drives no axis was reset or
  // downloaded; only its files are closed, the axes' enables, jobs, cams
  // and buffers stay as they are.
  int32_t ResetIECPrgEnd(bool bAxes);
  int32_t StopIECTask(int iUnused, int lTaskId);
  int32_t ResetIECTask(int iUnused, int iFlag);
  int32_t IECPrgOkCodeInitNoDataReloc();

  // Retain initialisation by RetainInit (0 to 3).
  bool GetRetainInitPrgDownload();
  bool GetRetainInitPrgReset();
  bool GetRetainInitControllerBoot();
  bool GetRetainInitSingularInitialisation();
  void InsertMsgRetainInit();
  void InsertMsgRetainInitReset();
  // 0 when the file names this project and controller, -2 when not (or
  // no file), -1 without registry, else the parser's code.
  int32_t ReadRetainInitFile();
  // 0, -1 without registry, else the writer's code.
  int32_t WriteRetainInitFile();

  // Project information, cut to 67, 40, 40, 40, 128 and 128 characters
  // (the terminator is written into the caller's text).
  void SetProjectInfoName(char* pcText);
  void SetProjectInfoTitle(char* pcText);
  void SetProjectInfoVersion(char* pcText);
  void SetProjectInfoAuthor(char* pcText);
  void SetProjectInfoDescription(char* pcText);
  void SetProjectInfoPrgSystem(char* pcText);
  void SetProjectDate(int lDate);
  void SetOptRight(const char* pcText);
  void SetOptLeft(const char* pcText);

  void GetStringFWVersion(char* pcBuffer, size_t ulSize);
  uint32_t GetUINT32FWVersion();
  uint32_t GetUINT32FWVersionDecFormat();
  S_FWVersion* GetStructFWVersionRef();
  CL_Kel7Par* GetFWVersionRef();

  S_LogicalAddress GetLogAddrOfIecTask();
  bool compareTaskNameSelf(const char* pcName);
  // Addresses with the first octet in the most significant byte.
  int32_t SetEthernetPar(int iUnused, uint32_t ulIPAddress, uint32_t ulGateway, uint32_t ulMask);

  static void SercosBusSync();
  static bool SercosSyncIISupported();
  static bool GetSercosSyncState();
  static void SercosBusSyncActivateDiag();
  static void SercosBusNotSync();
  // Read method: bit 4 of the FPGA status register's second byte.
  int32_t GetPowerOk_N610M410M610(void* pBuffer);

  int GetCPUType();
  int GetDiskType();
  int GetMemSize();
  void ResetDiagVez2();

  // System clock: -1 below 1000 ticks per second or when refused.
  int SetSysClockRate(int lRate);
  static int IecSetSysClockRate(int lRate);
  int32_t GetSysClkRate() const { return m_lSysClkRate; }

  // Reset and shut-down.
  void SysReset();
  void ShutDown();
  // Spawns TskContrReset, which resets after lDelay ms; its id or ERROR.
  int SysResetDelayedAsync(int lDelay);
  static int SysResetDelayedHandler(CL_Quorvane* pThis, int lDelay);
  static int IecSysReset();

  // Parameter operations.
  int32_t ReadParFDRStartMode(void* pBuffer);
  int32_t WriteParFDRStartMode(void* pBuffer);
  int32_t ReadParFDRState(void* pBuffer);
  int32_t WriteParFDRState(void* pBuffer);
  int32_t SetRealTimeClockGet(void* pBuffer);
  int32_t SetRealTimeClockSet(void* pBuffer);
  int32_t GetRealTimeClock(void* pBuffer);

  // Texts of ControllerType and ControllerType1.
  const char* GetControllerType() const;
  const char* GetControllerType1() const;
  bool GetControllerReset() const { return m_ucControllerReset != 0; }
  int32_t GetRetainInit() const { return m_lRetainInit; }
  const char* GetProjectName() const;

  // How long the stop and reset hooks wait for the axes at most, in
  // seconds of the controller's clock.
  static constexpr int kWaitAxesSeconds = 10;

  static bool m_bSercosSyncState;
  static uint32_t m_ulInt0StartTsc;
  static S_FWVersion s_sFWVersion;

  int32_t m_lObjTypAddr = kLogAdr;
  uint32_t m_lIPAdrHost = 0;
  uint32_t m_llokalIPAdr = 0;
  char m_pcIPAdrHost[20] = {};
  char m_pclokalIPAdr[20] = {};
  int32_t m_lSysClkRate = 0;
  char m_pcOptRight[31] = {};
  char m_pcOptLeft[31] = {};
  int32_t m_lRetainInit = 0;
  void* m_pIECOutBereichAlt = reinterpret_cast<void*>(-1);
  void* m_pIECInBereichAlt = reinterpret_cast<void*>(-1);
  uint8_t m_iecbEnableLoadEff = 0;
  uint32_t m_ulAvailableLoad = 0;
  int32_t m_lAvailableLoadPeriod = 100;
  SEM_ID m_pVXWMSemControllerEnable = nullptr;
  CL_Kel7AnyObjekt* m_pKel7Parameter = nullptr;
  CL_Kel7Par* m_pKel7ParEnableLoadEff = nullptr;
  CL_Kel7Par* m_pKel7ParFWVersion = nullptr;
  CL_Kel7Uint32Par* m_pQuorvaneParProjectDate = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParProjectName = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParProjectTitle = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParProjectVersion = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParProjectAuthor = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParProjectDescription = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParProgrammingSystem = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParControllerType = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParControllerType1 = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParIP_Address = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParIP_Gateway = nullptr;
  CL_Kel7StringPar* m_pQuorvaneParIP_SubNetMask = nullptr;
  uint8_t m_ucControllerReset = 1;
  int32_t m_lDynIECDataSize = 10000000;
  int32_t m_lFDRStartMode = 1;
  int32_t m_lFDRState = 0;
  int32_t m_lFDRConfirmationMode = 0;

 private:
  void RegisterConstructionParameters();
  void RegisterControllerParameters();
  // The controller-level parameters of the parameter classes' module,
  // made in QuorvaneKel7Par.cpp.
  void NewParEnableLoadEff(int lLogAdr);
  void NewParIP(int lLogAdr);
  void NewParTimers(int lLogAdr);
  void NewParMemory(int lLogAdr);
  void NewParVersions(int lLogAdr);
  void NewParRamDiskFree(int lLogAdr);
  void NewParDynIECData(int lLogAdr);
  void NewParSystemticks(int lLogAdr);
  void NewParIECRetainFree(int lLogAdr);
  // The direct write of an IP parameter (mask, address, gateway).
  int32_t EthernetParDirekt(int32_t lId, char* pcText);
  void WriteControllerTypes();
  void SetAchsAnzControllerTypeString(char* pcBuffer, size_t ulSize);
  void SetProjectInfo(CL_Kel7StringPar* pPar, char* pcText, size_t ulMax);
  // Waits until every axis is below ready, at most kWaitAxesSeconds;
  // diagnosis 307 with pcFunction when the bound is reached.
  void WaitAxesBelowReady(const char* pcFunction);
  // The second retain-init element: its name and the current value.
  int32_t RetainInitIdentity(const char** ppcElement, char* pcValue, size_t ulSize);

  // Every parameter object the controller made, deleted with it.
  static constexpr int kMaxOwnPar = 64;
  CL_Kel7Par* m_apOwnPar[kMaxOwnPar] = {};
  int m_iOwnPar = 0;
  CL_Kel7Par* Own(CL_Kel7Par* pPar);
};

extern CL_Quorvane* g_pQuorvane;

extern "C" {
// IEC and shell entries.
int QuorvaneGetTimer1Iec(void);
int QuorvaneGetTimer10Iec(void);
int QuorvaneGetDiagCodeIec(void);
int SetQuorvaneEthernet(uint32_t ulIPAddress, uint32_t ulGateway, uint32_t ulMask);
void ShowQuorvane(void);
void ShowRTCObjParTab(void);
void ShowVersion(void);
void ExecMemPerfTest(char* pcSource, char* pcDestination, int iSize);
void TestAsyncReset(int lDelay);
// Every seam of the firmware: set or null, and its provider.
int NeighboursShow(void);
}
