#pragma once
// The runtime adapter: the one place through which the maker's firmware
// reaches the PLC runtime. Static only, never instantiated. It starts the
// runtime, tells whether the runtime came up, sets the device identity
// the runtime reports, and forwards: to the main component's I/O driver
// (neutral answers while it does not exist, so callers may ask before
// the runtime is up), to the application manager for the marker area,
// and to the legacy server for its marker-area write window.

#include <cstdint>

#include "IoDrvOrim.h"

struct tagAPPLICATION;
class CL_Kel7ObjMitPar;

class CL_Vez2 {
 public:
  static constexpr const char* kSettingsFile = "ide0:\\QSYSTEM\\talo4.cfg";
  static constexpr int kIPAddrConfSize = 50;
  static constexpr int kDeviceNameSize = 100;
  static constexpr int32_t kDeviceId = 130;
  static constexpr int32_t kVendorId = 0x1003;
  static constexpr int kReadyTimeoutUs = 60000000;
  static constexpr int kErrNotReady = -2500;
  // Area type of the marker area.
  static constexpr uint16_t kMAreaType = 16;
  // Priority of a marker copy asked to run raised.
  static constexpr int kMAreaPriority = 252;

  CL_Vez2() = delete;

  // Start and readiness.
  static void StartVez2();
  static int StartVez2Tsk();
  static int WaitOnVezReady();
  static void Show();
  static int GetIPData(char* pcIPAddr, int lIPAddrSize, char* pcMask, int lMaskSize, char* pcGateway,
                       int lGatewaySize, int lLogAdr1, int lLogAdr2, int lLogAdr3);
  static int GetIPAddrConfSize() { return kIPAddrConfSize; }

  // The runtime's interfaces held by the main component; null without it.
  static ICmpOrim* GetICmpOrimRef();
  static ICM* GetIComponentManagerRef();
  static ICmpIoMgr* GetICmpIoMgrRef();
  static ICmpEventMgr* GetICmpEventMgrRef();
  static ICmpApp* GetICmpAppRef();
  static ICmpSettings* GetCmpSettingsRef();
  static ICmpIecTask* GetICmpIecTask();
  static ISysTask* GetISysTaskRef();
  static ICmpLog* GetICmpLogOrimRef();
  static bool CreateInstance(CLASSID ClassId, IBase** ppInstance);
  // The object that driver instance i of the component class made (the
  // specific handle of its driver information); null without such an
  // instance, without its driver interface or before the driver was made.
  static CL_Kel7ObjMitPar* GetDriverInstanceObject(ICM* pCM, CLASSID ClassId, int i);

  // The I/O configuration and the task maps.
  static int GetConnectorCount();
  static IoConfigConnector* GetConnentorList();
  static bool GetConnectorCountWithType(uint16_t usModuleType, int* plCount);
  static bool GetObjIndexFromConnector(IoConfigConnector* pConnector, uint32_t* pulIndex);
  // The object type name the I/O driver gives a connector.
  static bool GetObjTypeNameFromConnector(IoConfigConnector* pConnector, char** ppcName);
  static int GetTaskMapListCount();
  static IoConfigTaskMap* GetTaskMapList();
  static uint32_t GetCrcConfigAll();
  static void* GetExtendedConfigList();
  static int GetExtendedConfigCount();
  static bool ConfigChangeNeedsReset();
  static void SetResetRelevant(bool bRelevant);
  static void ResetReadObjAndParentObjIndex();
  static void ResetReadObjCountIndex();
  static void ResetReadObjNameIndex();
  static bool GetObjAndParentObjWithLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent);
  static bool GetObjNameWithLogAdr(S_LogicalAddress* pstObj, char** ppcName, int* plLength);
  static void ResetReadParameterIndex();
  static int GetParameterWithLogAdr(S_LogicalAddress* pstPar, void** ppValue, uint16_t* pusSize,
                                    uint16_t* pusType);
  // The driver's result; the value is copied only when it fits the buffer.
  static int GetParameterFromLogAdr(S_LogicalAddress stPar, void* pBuffer, uint32_t ulBufferSize,
                                    uint16_t* pusSize, uint16_t* pusType);

  // IEC tasks and their events.
  static int VezTaskGetCycleCountIec();
  static int VezTaskGetPriorityIec();
  static int VezTaskGetCurrentIntervalIec();
  static int VezTaskGetIntervalIec();
  static SYS_TASK_INFO* GetCurrentSysTaskInfo();
  static int SetExternalEvent(EVTPARAM_CmpSchedule* pEvent, int lTrigger, int lArgument);
  static void ReplaceExternVezEvents();

  // Keys of the main component's section "CmpOrim".
  static int GetCmpOrimKey(const char* pcKey, char* pcValue, int* plSize);
  static int SetCmpOrimKey(const char* pcValue, int lValueSize, const char* pcKey);

  // The marker area of the configuration application: 0, or -1 when the
  // range is not inside the area (or, checked, not inside the legacy
  // write window) and nothing is copied.
  static int M_Area_Read(uint32_t ulOffset, uint16_t usCount, void* pDest, bool bPriority);
  static int M_Area_Write(uint32_t ulOffset, uint16_t usCount, const void* pSrc, bool bPriority,
                          bool bCheckWindow);
  static int MAreaRead(uint32_t ulOffset, uint16_t usCount, void* pDest);
  static int MAreaWrite(uint32_t ulOffset, uint16_t usCount, const void* pSrc);
  static int IecMAreaWriteAccessGet(unsigned* pulStart, unsigned* pulLength);
  static int MAreaWriteAccessSet(unsigned ulStart, unsigned ulLength);
  static int GetIECRetainSizeFree();
  static tagAPPLICATION* GetApplicationWithConfig();

  // Kept for callers of the legacy layer; they do nothing.
  static int GetIECDataSizeFree();
  static int GetIECCodeSizeFree();
  static int StopProgramm();
  static int GetNumOfLoadedSymbols();
  static void* GetLoadSymbolsRef();
  static int SysCallFunctionBlockByIndex();
  static int SysCallFunctionByIndex();
  static void SetLoadSymbols(bool bLoad);
  static void SaveProtokoll2File(const char* pcName, const void* pData, int lLength);

  // Set only ever from false to true, by the boot task.
  static bool m_bIsStarted;
  static bool m_bIsActiv;
  static bool m_bIsConfigOK;
  static char m_pcIPAddrConf[kIPAddrConfSize];
  static char m_pcIPAddrMaskConf[kIPAddrConfSize];
  static char m_pcGatwayIPAddrConf[kIPAddrConfSize];

 private:
  static int MAreaCopy(uint32_t ulOffset, uint16_t usCount, void* pIec, const void* pSrc, bool bToArea,
                       bool bPriority, bool bCheckWindow);
};
