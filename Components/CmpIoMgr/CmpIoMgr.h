#pragma once
// The I/O manager: the registry of I/O drivers (component objects with
// ICmpIoDrv, registered automatically when the component manager reports
// a new instance), the I/O configuration and mapping an application hands
// over, the per-task copy of inputs and outputs through each task's
// drivers, bus-cycle starts, the drivers' periodic watchdog trigger, I/O
// parameters and their file "IoConfig.par"; its events (provider 18),
// settings (section "CmpIoMgr") and IEC externals.
//
// The configuration records are laid out by the programming system in
// the application's memory: every pointer field is 32 bits wide.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_CmpIoMgr 18
#define CLASSID_CCmpIoMgr 19
#define ITFID_ICmpIoMgr 15
#define ITFID_ICmpIoDrv 16
#define ITFID_ICmpIoDrvParameter 35
#define ITFID_ICmpIoDrvParameter2 57
#define ITFID_ICmpIoDrvProfinet 62
#define ITFID_ICmpIoDrvDPV1C1Master 44
#define ITFID_ICmpIoDrvDPV1C2Master 153
#define CMP_VERSION_CmpIoMgr 0x03040300
// Version of the externals registered with a signature.
#define IOMGR_EXTERNAL_VERSION 0x03040200

#define IOMGR_COMPONENT_NAME "CmpIoMgr"
#define IOMGR_SETTINGS_SECTION "CmpIoMgr"
#define IOMGR_KEY_DISABLE_SORTING "DisableTaskMapListSorting"
#define IOMGR_KEY_STORE_PARAMETERS "StoreChangedParameters"
#define IOMGR_PARAMETER_FILE "IoConfig.par"
#define IOMGR_WATCHDOG_TASK "IoMgrWatchdogTask"
#define IOMGR_WATCHDOG_PRIORITY 64
#define IOMGR_WATCHDOG_SLEEP_MS 100

#define IOMGR_CONFIG_APP_LEN 60
// The online service group; a request naming a connector that is not
// configured, or has no driver, is answered 23.
#define SRV_GROUP_IOMGR 11
#define IOMGR_ERR_NO_CONNECTOR 23
// A driver that answers this from its configuration or mapping update
// makes the configuration application take exception 0x12.
#define ERR_IODRV_EXCEPTION 29
#define IOMGR_EXCEPTION_CODE 0x12

// Driver properties.
#define DRVPROP_CONSISTENCY 0x1  // a second task may enter a running read or write
#define DRVPROP_WATCHDOG 0x2     // triggered periodically when configured

// Busy bits of a registry record.
#define IOMGR_BUSY_READ 0
#define IOMGR_BUSY_WRITE 1
#define IOMGR_BUSY_SECOND 2
#define IOMGR_BUSY_PENDING 3

// Connector flags the manager sets after a configuration update.
#define CF_ENABLE 0x10
#define CF_DRIVER_AVAILABLE 0x20
#define CF_CONNECTOR_FOUND 0x40
#define CF_CONNECTOR_VALID 0x80
#define CF_ROOT_FLAGS 0xF0u

// Parameter flags.
#define PVF_POINTER 0x2
#define PVF_VALUE 0x4

// The connector parameter that carries a driver's watchdog time (ms).
#define IOMGR_PARAM_WATCHDOG 0x70000001u
#define IOMGR_PARAM_WATCHDOG_TYPE 3

// Events of provider 18.
#define EVT_PrepareUpdateConfiguration 0x00010001
#define EVT_DoneUpdateConfiguration 0x00010002
#define EVT_ConfigAppStarted 0x00010003
#define EVT_ConfigAppStopped 0x00010004
#define EVT_PrepareUpdateMapping 0x00010005
#define EVT_DoneUpdateMapping 0x00010006
#define EVTPARAMID_CmpIoMgr 1
#define EVTPARAMID_CmpIoMgr_Mapping 2
#define EVTVERSION_CmpIoMgr 1

/* ---- configuration records ------------------------------------------------ */

typedef struct tagIoConfigParameter {
  RTS_UI32 dwParameterId;
  RTS_UI32 dwValue;  // the value (PVF_VALUE) or its address (PVF_POINTER)
  RTS_UI16 wType;
  RTS_UI16 wLen;     // bits
  RTS_UI32 dwFlags;
  RTS_UI32 dwDriverSpecific;
} IoConfigParameter;

typedef struct tagIoConfigConnector {
  RTS_UI16 wType;
  RTS_UI16 wOptions;
  RTS_UI32 dwFlags;
  RTS_UI32 hIoDrv;  // the serving driver's IBase; 0 or all bits set: none
  RTS_UI32 dwNumOfParameters;
  Ptr32<IoConfigParameter> pParameterList;
  Ptr32<tagIoConfigConnector> pFather;
} IoConfigConnector;

typedef struct tagIoConfigChannelMap {
  Ptr32<IoConfigParameter> pParameter;
  Ptr32<RTS_UI8> pbyIecAddress;
  RTS_UI16 wParameterBitOffset;
  RTS_UI16 wIecAddressBitOffset;
  RTS_UI16 wSize;
  RTS_UI16 wBaseTypeClass;
  RTS_UI32 dwDriverSpecific;
} IoConfigChannelMap;

typedef struct tagIoConfigConnectorMap {
  Ptr32<IoConfigConnector> pConnector;
  RTS_UI32 dwIoMgrSpecific;  // group count in the first map of a group
  RTS_UI32 dwNumOfChannels;
  Ptr32<IoConfigChannelMap> pChannelMapList;
} IoConfigConnectorMap;

typedef struct tagIoConfigTaskMap {
  RTS_UI32 dwTaskId;
  RTS_UI16 wType;
  RTS_UI16 wNumOfConnectorMap;
  Ptr32<IoConfigConnectorMap> pConnectorMapList;
} IoConfigTaskMap;

static_assert(sizeof(IoConfigParameter) == 20, "I/O parameter");
static_assert(sizeof(IoConfigConnector) == 24, "I/O connector");
static_assert(offsetof(IoConfigConnector, hIoDrv) == 8, "I/O connector");
static_assert(sizeof(IoConfigChannelMap) == 20, "I/O channel map");
static_assert(sizeof(IoConfigConnectorMap) == 16, "I/O connector map");
static_assert(sizeof(IoConfigTaskMap) == 12, "I/O task map");

// A driver's information record.
typedef struct tagIoDrvInfo {
  RTS_UI16 wId;
  RTS_UI16 wModuleType;
  RTS_UI32 hSpecific;
  char szDriverName[32];
  char szVendorName[32];
  char szDeviceName[32];
  char szFirmwareVersion[8];
  char szIdentification[56];
  RTS_UI32 dwVersion;
} IoDrvInfo;
static_assert(sizeof(IoDrvInfo) == 172, "driver information");
static_assert(offsetof(IoDrvInfo, szDriverName) == 8, "driver information");
static_assert(offsetof(IoDrvInfo, dwVersion) == 168, "driver information");

/* ---- the interfaces a driver implements -------------------------------------
 * Called by the manager, implemented by each driver (no C functions here). */

#define CMPIODRV_API(X)                                                                          \
  X(RTS_HANDLE, IoDrvCreate, (RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult), \
    (hIoDrv, ClassId, iId, pResult))                                                             \
  X(RTS_RESULT, IoDrvDelete, (RTS_HANDLE hIoDrv), (hIoDrv))                                      \
  X(RTS_RESULT, IoDrvGetInfo, (IoDrvInfo * *ppInfo), (ppInfo))                                   \
  X(RTS_RESULT, IoDrvGetModuleDiagnosis, (IoConfigConnector * pConnector), (pConnector))         \
  X(RTS_RESULT, IoDrvIdentify, (IoConfigConnector * pConnector), (pConnector))                   \
  X(RTS_RESULT, IoDrvReadInputs, (IoConfigConnectorMap * pConnectorMapList, int nCount),         \
    (pConnectorMapList, nCount))                                                                 \
  X(RTS_RESULT, IoDrvScanModules,                                                                \
    (IoConfigConnector * pConnector, IoConfigConnector * *ppConnectorList, int* pnCount),        \
    (pConnector, ppConnectorList, pnCount))                                                      \
  X(RTS_RESULT, IoDrvStartBusCycle, (IoConfigConnector * pConnector), (pConnector))              \
  X(RTS_RESULT, IoDrvUpdateConfiguration, (IoConfigConnector * pConnectorList, int nCount),      \
    (pConnectorList, nCount))                                                                    \
  X(RTS_RESULT, IoDrvUpdateMapping, (IoConfigTaskMap * pTaskMapList, int nCount),                \
    (pTaskMapList, nCount))                                                                      \
  X(RTS_RESULT, IoDrvWatchdogTrigger, (IoConfigConnector * pConnector), (pConnector))            \
  X(RTS_RESULT, IoDrvWriteOutputs, (IoConfigConnectorMap * pConnectorMapList, int nCount),       \
    (pConnectorMapList, nCount))
CMP_DECLARE_ITF(ICmpIoDrv, CMPIODRV_API)

#define CMPIODRVPARAMETER_API(X)                                                                  \
  X(RTS_RESULT, IoDrvReadParameter,                                                               \
    (IoConfigConnector * pConnector, IoConfigParameter * pParameter, void* pData, RTS_UI32 dwBitSize, \
     RTS_UI32 dwBitOffset),                                                                       \
    (pConnector, pParameter, pData, dwBitSize, dwBitOffset))                                      \
  X(RTS_RESULT, IoDrvWriteParameter,                                                              \
    (IoConfigConnector * pConnector, IoConfigParameter * pParameter, void* pData, RTS_UI32 dwBitSize, \
     RTS_UI32 dwBitOffset),                                                                       \
    (pConnector, pParameter, pData, dwBitSize, dwBitOffset))
CMP_DECLARE_ITF(ICmpIoDrvParameter, CMPIODRVPARAMETER_API)

#define CMPIODRVPARAMETER2_API(X)                                                                \
  X(RTS_RESULT, IoDrvReadParameterById,                                                          \
    (IoConfigConnector * pConnector, RTS_UI32 dwParameterId, void* pData, RTS_UI32 dwBitSize,    \
     RTS_UI32 dwBitOffset),                                                                      \
    (pConnector, dwParameterId, pData, dwBitSize, dwBitOffset))                                  \
  X(RTS_RESULT, IoDrvWriteParameterById,                                                         \
    (IoConfigConnector * pConnector, RTS_UI32 dwParameterId, void* pData, RTS_UI32 dwBitSize,    \
     RTS_UI32 dwBitOffset),                                                                      \
    (pConnector, dwParameterId, pData, dwBitSize, dwBitOffset))
CMP_DECLARE_ITF(ICmpIoDrvParameter2, CMPIODRVPARAMETER2_API)

#define CMPIODRVPROFINET_API(X) \
  X(RTS_RESULT, IoDrvProfinet_Nominate, (IoConfigConnector * pConnector), (pConnector))
CMP_DECLARE_ITF(ICmpIoDrvProfinet, CMPIODRVPROFINET_API)

// The DP-V1 requests are records of the driver and its IEC library; the
// runtime only passes them on.
#define CMPIODRVDPV1C1_API(X)                                            \
  X(RTS_RESULT, IoDrvDPV1_C1_M_Read, (void* pRequest), (pRequest))       \
  X(RTS_RESULT, IoDrvDPV1_C1_M_Write, (void* pRequest), (pRequest))      \
  X(RTS_RESULT, IoDrvDPV1_C1_M_Alarm, (void* pRequest), (pRequest))      \
  X(RTS_RESULT, IoDrvDPV1_C1_M_AlarmAck, (void* pRequest), (pRequest))   \
  X(RTS_RESULT, IoDrvDPV1_C1_M_Status, (void* pRequest), (pRequest))
CMP_DECLARE_ITF(ICmpIoDrvDPV1C1Master, CMPIODRVDPV1C1_API)
#define CMPIODRVDPV1C2_API(X)                                              \
  X(RTS_RESULT, IoDrvDPV1_C2_M_Initiate, (void* pRequest), (pRequest))     \
  X(RTS_RESULT, IoDrvDPV1_C2_M_Abort, (void* pRequest), (pRequest))        \
  X(RTS_RESULT, IoDrvDPV1_C2_M_Read, (void* pRequest), (pRequest))         \
  X(RTS_RESULT, IoDrvDPV1_C2_M_Write, (void* pRequest), (pRequest))
CMP_DECLARE_ITF(ICmpIoDrvDPV1C2Master, CMPIODRVDPV1C2_API)

/* ---- the registry -------------------------------------------------------- */

struct ISysSem;

// One registered driver instance; its address is the registration handle.
typedef struct {
  Ptr32<IBase> pIBase;
  Ptr32<ICmpIoDrv> pIIoDrv;
  Ptr32<IoConfigConnector> pBusCycleConnector;
  RTS_UI32 ulBusy;        // IOMGR_BUSY_* bits, changed atomically only
  RTS_UI32 ulProperties;  // DRVPROP_*
  RTS_UI32 ulLastWatchdogTrigger;
  Ptr32<RTS_UI16> pusWatchdogTime;
  Ptr32<ISysSem> pSem;
  RTS_UI32 bIecDriver;
} IoMgrDriverEntry;
static_assert(sizeof(IoMgrDriverEntry) == 36, "registry record");

// One remembered parameter write.
typedef struct {
  RTS_UI32 ulModuleType;
  RTS_UI32 ulInstance;
  RTS_UI32 ulParameterId;
  RTS_UI32 ulBitSize;
  RTS_UI32 ulBitOffset;
  RTS_UI32 ulValue;  // the bytes of up to 32 bits, else the address of a heap buffer
} IoMgrParameterEntry;
static_assert(sizeof(IoMgrParameterEntry) == 24, "parameter list entry");

// Static room: five registry records, ten parameter entries.
#define IOMGR_DRIVER_POOL_LEN 248
#define IOMGR_PARAMETER_POOL_LEN 348

// Records of the events.
typedef struct {
  Ptr32<IoConfigConnector> pConnectorList;
  RTS_I32 nCount;
} EVTPARAM_CmpIoMgr;
typedef struct {
  Ptr32<IoConfigTaskMap> pTaskMapList;
  RTS_I32 nCount;
  Ptr32<char> pszConfigApplication;
} EVTPARAM_CmpIoMgr_Mapping;
static_assert(sizeof(EVTPARAM_CmpIoMgr) == 8, "configuration event record");
static_assert(sizeof(EVTPARAM_CmpIoMgr_Mapping) == 12, "mapping event record");

struct tagEventParam;

// The interface, in slot order.
#define CMPIOMGR_API(X)                                                                              \
  X(RTS_RESULT, IoMgrExceptionHandler, (char* pszAppName, RTS_UI32 ulException), (pszAppName, ulException)) \
  X(RTS_HANDLE, IoMgrRegisterInstance, (IBase * pIBase, RTS_RESULT * pResult), (pIBase, pResult))          \
  X(RTS_HANDLE, IoMgrRegisterInstance2, (IBase * pIBase, int bIecDriver, RTS_RESULT* pResult),              \
    (pIBase, bIecDriver, pResult))                                                                          \
  X(RTS_RESULT, IoMgrUnregisterInstance, (IBase * pIBase), (pIBase))                                        \
  X(IBase*, IoMgrGetFirstDriverInstance, (int* pbIecDriver, RTS_RESULT* pResult), (pbIecDriver, pResult))   \
  X(IBase*, IoMgrGetNextDriverInstance, (IBase * pIBasePrev, int* pbIecDriver, RTS_RESULT* pResult),        \
    (pIBasePrev, pbIecDriver, pResult))                                                                     \
  X(RTS_RESULT, IoMgrSetDriverProperties, (IBase * pIBase, RTS_UI32 ulProperties), (pIBase, ulProperties))  \
  X(RTS_RESULT, IoMgrGetDriverProperties, (IBase * pIBase, RTS_UI32 * *ppulProperties),                     \
    (pIBase, ppulProperties))                                                                               \
  X(RTS_RESULT, IoMgrSetDriverProperty, (IBase * pIBase, RTS_UI32 ulProperty, int bSet),                    \
    (pIBase, ulProperty, bSet))                                                                             \
  X(RTS_RESULT, IoMgrRegisterConfigApplication, (char* pszAppName), (pszAppName))                           \
  X(RTS_RESULT, IoMgrUnregisterConfigApplication, (char* pszAppName), (pszAppName))                         \
  X(RTS_RESULT, IoMgrGetConfigApplication, (char* pszAppName, int* piLen), (pszAppName, piLen))             \
  X(RTS_RESULT, IoMgrUpdateConfiguration, (IoConfigConnector * pConnectorList, int nCount),                 \
    (pConnectorList, nCount))                                                                               \
  X(RTS_RESULT, IoMgrUpdateConfiguration2,                                                                  \
    (IoConfigConnector * pConnectorList, int nCount, char* pszConfigApplication),                           \
    (pConnectorList, nCount, pszConfigApplication))                                                         \
  X(RTS_RESULT, IoMgrUpdateMapping, (IoConfigTaskMap * pTaskMapList, int nCount), (pTaskMapList, nCount))   \
  X(RTS_RESULT, IoMgrUpdateMapping2, (IoConfigTaskMap * pTaskMapList, int nCount, char* pszConfigApplication), \
    (pTaskMapList, nCount, pszConfigApplication))                                                           \
  X(RTS_RESULT, IoMgrReadInputs, (IoConfigTaskMap * pTaskMap), (pTaskMap))                                  \
  X(RTS_RESULT, IoMgrWriteOutputs, (IoConfigTaskMap * pTaskMap), (pTaskMap))                                \
  X(RTS_RESULT, IoMgrStartBusCycle, (IoConfigConnector * pConnector), (pConnector))                         \
  X(RTS_RESULT, IoMgrScanModules,                                                                           \
    (IoConfigConnector * pConnector, IoConfigConnector * *ppConnectorList, int* pnCount),                   \
    (pConnector, ppConnectorList, pnCount))                                                                 \
  X(RTS_RESULT, IoMgrGetModuleDiagnosis, (IoConfigConnector * pConnector), (pConnector))                    \
  X(RTS_RESULT, IoMgrIdentify, (IoConfigConnector * pConnector), (pConnector))                              \
  X(RTS_RESULT, IoMgrNominate, (IoConfigConnector * pConnector), (pConnector))                              \
  X(RTS_RESULT, IoMgrWatchdogTrigger, (IoConfigConnector * pConnector), (pConnector))                       \
  X(IoConfigParameter*, IoMgrConfigGetParameter, (IoConfigConnector * pConnector, RTS_UI32 dwParameterId),  \
    (pConnector, dwParameterId))                                                                            \
  X(RTS_UI32, IoMgrConfigGetParameterValueDword, (IoConfigParameter * pParameter, RTS_RESULT * pResult),    \
    (pParameter, pResult))                                                                                  \
  X(RTS_UI16, IoMgrConfigGetParameterValueWord, (IoConfigParameter * pParameter, RTS_RESULT * pResult),     \
    (pParameter, pResult))                                                                                  \
  X(RTS_UI8, IoMgrConfigGetParameterValueByte, (IoConfigParameter * pParameter, RTS_RESULT * pResult),      \
    (pParameter, pResult))                                                                                  \
  X(void*, IoMgrConfigGetParameterValuePointer, (IoConfigParameter * pParameter, RTS_RESULT * pResult),     \
    (pParameter, pResult))                                                                                  \
  X(IoConfigConnector*, IoMgrConfigGetFirstConnector,                                                       \
    (IoConfigConnector * pConnectorList, int* pnCount, RTS_UI16 wType), (pConnectorList, pnCount, wType))   \
  X(IoConfigConnector*, IoMgrConfigGetNextConnector,                                                        \
    (IoConfigConnector * pConnectorList, int* pnCount, RTS_UI16 wType), (pConnectorList, pnCount, wType))   \
  X(IoConfigConnector*, IoMgrConfigGetFirstChild,                                                           \
    (IoConfigConnector * pConnectorList, int* pnCount, IoConfigConnector* pFather),                         \
    (pConnectorList, pnCount, pFather))                                                                     \
  X(IoConfigConnector*, IoMgrConfigGetNextChild,                                                            \
    (IoConfigConnector * pConnectorList, int* pnCount, IoConfigConnector* pFather),                         \
    (pConnectorList, pnCount, pFather))                                                                     \
  X(RTS_RESULT, IoMgrConfigGetConnectorList, (IoConfigConnector * *ppConnectorList, int* pnCount),          \
    (ppConnectorList, pnCount))                                                                             \
  X(IoConfigConnector*, IoMgrConfigGetConnector,                                                            \
    (IoConfigConnector * pConnectorList, int* pnCount, RTS_UI16 wType, int nIndex),                         \
    (pConnectorList, pnCount, wType, nIndex))                                                               \
  X(RTS_RESULT, IoMgrConfigSetDiagnosis, (IoConfigConnector * pConnector, RTS_UI32 dwFlags),                \
    (pConnector, dwFlags))                                                                                  \
  X(RTS_RESULT, IoMgrConfigResetDiagnosis, (IoConfigConnector * pConnector, RTS_UI32 dwFlags),              \
    (pConnector, dwFlags))                                                                                  \
  X(RTS_RESULT, IoMgrReadParameter,                                                                         \
    (RTS_UI16 wModuleType, RTS_UI32 dwInstance, RTS_UI32 dwParameterId, void* pData, RTS_UI32 dwBitSize,    \
     RTS_UI32 dwBitOffset),                                                                                 \
    (wModuleType, dwInstance, dwParameterId, pData, dwBitSize, dwBitOffset))                                \
  X(RTS_RESULT, IoMgrWriteParameter,                                                                        \
    (RTS_UI16 wModuleType, RTS_UI32 dwInstance, RTS_UI32 dwParameterId, void* pData, RTS_UI32 dwBitSize,    \
     RTS_UI32 dwBitOffset),                                                                                 \
    (wModuleType, dwInstance, dwParameterId, pData, dwBitSize, dwBitOffset))                                \
  X(IBase*, IoMgrConfigGetDriver, (IoConfigConnector * pConnector, RTS_RESULT * pResult), (pConnector, pResult)) \
  X(IoConfigConnector*, IoMgrConfigGetConnectorByDriver, (IBase * pIBase, int nIndex, RTS_RESULT* pResult), \
    (pIBase, nIndex, pResult))                                                                              \
  X(void, IoMgrCopyInputLE, (IoConfigChannelMap * pChannel, void* pAddress), (pChannel, pAddress))          \
  X(void, IoMgrCopyInputBE, (IoConfigChannelMap * pChannel, void* pAddress), (pChannel, pAddress))          \
  X(void, IoMgrCopyOutputLE, (IoConfigChannelMap * pChannel, void* pAddress), (pChannel, pAddress))         \
  X(void, IoMgrCopyOutputBE, (IoConfigChannelMap * pChannel, void* pAddress), (pChannel, pAddress))

CMP_DECLARE_API(CMPIOMGR_API)
CMP_DECLARE_ITF(ICmpIoMgr, CMPIOMGR_API)
CMP_DECLARE_ENTRY(CmpIoMgr)

/* ---- not in the interface ---------------------------------------------- */

// The registry record of the driver, null (result 1 without pool, 16 when
// it is not registered).
IoMgrDriverEntry* FindDriverEntry(IBase* pIBase, RTS_RESULT* pResult);
// One pass of the periodic watchdog trigger; 1 without driver pool.
RTS_RESULT TriggerWatchdog(void);
// The watchdog task's current sleep time in ms, and whether it runs.
RTS_UI32 IoMgrGetWatchdogSleepTime(void);
int IoMgrWatchdogTaskRunning(void);
void IoMgrEventCallback(tagEventParam* pEventParam);
// 0 when no configuration application is set or it is that one; else 18.
RTS_RESULT CheckConfigApplication(const char* pszAppName);

/* ---- IEC externals: arguments as 32-bit fields, then the result ---------- */

// Registration through the IEC driver adapter: {unused, interface id,
// interface, result pointer, handle} and {unused, interface, result
// pointer, handle}; unregistration {handle, result}.
typedef struct {
  RTS_UI32 ulUnused;
  RTS_UI32 ItfId;
  RTS_UI32 pItf;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hIoDrv;
} iomgrregisterinstance_struct;
typedef struct {
  RTS_UI32 ulUnused;
  RTS_UI32 pItf;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hIoDrv;
} iomgrregisterinstance2_struct;
typedef struct {
  RTS_UI32 hIoDrv;
  RTS_RESULT Result;
} iomgrunregisterinstance_struct;
typedef struct {
  Ptr32<RTS_UI32> pbIecDriver;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<IBase> Result;
} iomgrgetfirstdriverinstance_struct;
typedef struct {
  Ptr32<IBase> pIBasePrev;
  Ptr32<RTS_UI32> pbIecDriver;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<IBase> Result;
} iomgrgetnextdriverinstance_struct;
typedef struct {
  Ptr32<IBase> pIBase;
  RTS_UI32 ulProperties;
  RTS_RESULT Result;
} iomgrsetdriverproperties_struct;
typedef struct {
  Ptr32<IBase> pIBase;
  Ptr32<Ptr32<RTS_UI32>> ppulProperties;
  RTS_RESULT Result;
} iomgrgetdriverproperties_struct;
typedef struct {
  Ptr32<IBase> pIBase;
  RTS_UI32 ulProperty;
  RTS_I32 bSet;
  RTS_RESULT Result;
} iomgrsetdriverproperty_struct;
typedef struct {
  Ptr32<char> pszAppName;
  RTS_RESULT Result;
} iomgrconfigapplication_struct;  // register, unregister
typedef struct {
  Ptr32<char> pszAppName;
  Ptr32<RTS_I32> piLen;
  RTS_RESULT Result;
} iomgrgetconfigapplication_struct;
typedef struct {
  Ptr32<IoConfigConnector> pConnectorList;
  RTS_I32 nCount;
  RTS_RESULT Result;
} iomgrupdateconfiguration_struct;
typedef struct {
  Ptr32<IoConfigConnector> pConnectorList;
  RTS_I32 nCount;
  Ptr32<char> pszConfigApplication;
  RTS_RESULT Result;
} iomgrupdateconfiguration2_struct;
typedef struct {
  Ptr32<IoConfigTaskMap> pTaskMapList;
  RTS_I32 nCount;
  RTS_RESULT Result;
} iomgrupdatemapping_struct;
typedef struct {
  Ptr32<IoConfigTaskMap> pTaskMapList;
  RTS_I32 nCount;
  Ptr32<char> pszConfigApplication;
  RTS_RESULT Result;
} iomgrupdatemapping2_struct;
typedef struct {
  Ptr32<IoConfigTaskMap> pTaskMap;
  RTS_RESULT Result;
} iomgrtaskmap_struct;  // readinputs, writeoutputs
typedef struct {
  Ptr32<IoConfigConnector> pConnector;
  RTS_RESULT Result;
} iomgrconnector_struct;  // startbuscycle, getmodulediagnosis, identify, watchdogtrigger
typedef struct {
  Ptr32<IoConfigConnector> pConnector;
  Ptr32<Ptr32<IoConfigConnector>> ppConnectorList;
  Ptr32<RTS_I32> pnCount;
  RTS_RESULT Result;
} iomgrscanmodules_struct;
typedef struct {
  Ptr32<IoConfigConnector> pConnector;
  RTS_UI32 dwParameterId;
  Ptr32<IoConfigParameter> Result;
} iomgrconfiggetparameter_struct;
typedef struct {
  Ptr32<IoConfigParameter> pParameter;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 Result;
} iomgrconfiggetparametervalue_struct;  // dword, word, byte, pointer
typedef struct {
  Ptr32<IoConfigConnector> pConnectorList;
  Ptr32<RTS_I32> pnCount;
  RTS_UI16 wType;
  Ptr32<IoConfigConnector> Result;
} iomgrconfiggetconnectorbytype_struct;  // first, next connector
typedef struct {
  Ptr32<IoConfigConnector> pConnectorList;
  Ptr32<RTS_I32> pnCount;
  Ptr32<IoConfigConnector> pFather;
  Ptr32<IoConfigConnector> Result;
} iomgrconfiggetchild_struct;  // first, next child
typedef struct {
  Ptr32<Ptr32<IoConfigConnector>> ppConnectorList;
  Ptr32<RTS_I32> pnCount;
  RTS_RESULT Result;
} iomgrconfiggetconnectorlist_struct;
typedef struct {
  Ptr32<IoConfigConnector> pConnectorList;
  Ptr32<RTS_I32> pnCount;
  RTS_UI16 wType;
  RTS_I32 nIndex;
  Ptr32<IoConfigConnector> Result;
} iomgrconfiggetconnector_struct;
typedef struct {
  Ptr32<IoConfigConnector> pConnector;
  RTS_UI32 dwFlags;
  RTS_RESULT Result;
} iomgrconfigdiagnosis_struct;  // set, reset
typedef struct {
  RTS_UI16 wModuleType;
  RTS_UI32 dwInstance;
  RTS_UI32 dwParameterId;
  Ptr32<void> pData;
  RTS_UI32 dwBitSize;
  RTS_UI32 dwBitOffset;
  RTS_RESULT Result;
} iomgrparameter_struct;  // read, write
typedef struct {
  Ptr32<IoConfigConnector> pConnector;
  Ptr32<RTS_UI32> pbIecDriver;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<IBase> Result;
} iomgrconfiggetdriver_struct;  // also iomgrconfiggetiodriver
typedef struct {
  Ptr32<IBase> pIBase;
  RTS_UI32 bIecDriver;
  RTS_I32 nIndex;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<IoConfigConnector> Result;
} iomgrconfiggetconnectorbydriver_struct;
typedef struct {
  Ptr32<IoConfigChannelMap> pChannel;
  Ptr32<void> pAddress;
  RTS_RESULT Result;
} iomgrcopy_struct;
static_assert(sizeof(iomgrparameter_struct) == 28, "IEC record of iomgrreadparameter");
static_assert(sizeof(iomgrconfiggetconnector_struct) == 20, "IEC record of iomgrconfiggetconnector");
static_assert(sizeof(iomgrconfiggetconnectorbydriver_struct) == 20, "IEC record");

// Signatures of the four copy functions.
#define IOMGR_SIG_COPYOUTPUTLE 0x97406798u
#define IOMGR_SIG_COPYOUTPUTBE 0x053FCD9Au
#define IOMGR_SIG_COPYINPUTLE 0xE5A90935u
#define IOMGR_SIG_COPYINPUTBE 0x367E29F2u

#define CMPIOMGR_EXPORTS(E)                                                \
  E(iomgrregisterinstance, 0, 0)                                           \
  E(iomgrconfiggetiodriver, 0, 0)                                          \
  E(iomgrcopyoutputle, IOMGR_SIG_COPYOUTPUTLE, IOMGR_EXTERNAL_VERSION)     \
  E(iomgrcopyoutputbe, IOMGR_SIG_COPYOUTPUTBE, IOMGR_EXTERNAL_VERSION)     \
  E(iomgrcopyinputle, IOMGR_SIG_COPYINPUTLE, IOMGR_EXTERNAL_VERSION)       \
  E(iomgrcopyinputbe, IOMGR_SIG_COPYINPUTBE, IOMGR_EXTERNAL_VERSION)       \
  E(iomgrgetnextdriverinstance, 0, 0)                                      \
  E(iomgridentify, 0, 0)                                                   \
  E(iomgrconfiggetparametervaluedword, 0, 0)                               \
  E(iomgrreadinputs, 0, 0)                                                 \
  E(iomgrregisterinstance2, 0, 0)                                          \
  E(iomgrunregisterconfigapplication, 0, 0)                                \
  E(iomgrconfiggetparametervaluebyte, 0, 0)                                \
  E(iomgrwriteoutputs, 0, 0)                                               \
  E(iomgrconfiggetparametervalueword, 0, 0)                                \
  E(iomgrconfiggetfirstchild, 0, 0)                                        \
  E(iomgrgetconfigapplication, 0, 0)                                       \
  E(iomgrupdateconfiguration, 0, 0)                                        \
  E(iomgrwriteparameter, 0, 0)                                             \
  E(iomgrupdatemapping2, 0, 0)                                             \
  E(iomgrconfiggetparameter, 0, 0)                                         \
  E(iomgrconfiggetnextchild, 0, 0)                                         \
  E(iomgrunregisterinstance, 0, 0)                                         \
  E(iomgrgetmodulediagnosis, 0, 0)                                         \
  E(iomgrscanmodules, 0, 0)                                                \
  E(iomgrconfiggetparametervaluepointer, 0, 0)                             \
  E(iomgrgetdriverproperties, 0, 0)                                        \
  E(iomgrsetdriverproperty, 0, 0)                                          \
  E(iomgrsetdriverproperties, 0, 0)                                        \
  E(iomgrregisterconfigapplication, 0, 0)                                  \
  E(iomgrgetfirstdriverinstance, 0, 0)                                     \
  E(iomgrupdatemapping, 0, 0)                                              \
  E(iomgrconfiggetnextconnector, 0, 0)                                     \
  E(iomgrconfigresetdiagnosis, 0, 0)                                       \
  E(iomgrwatchdogtrigger, 0, 0)                                            \
  E(iomgrreadparameter, 0, 0)                                              \
  E(iomgrconfigsetdiagnosis, 0, 0)                                         \
  E(iomgrconfiggetfirstconnector, 0, 0)                                    \
  E(iomgrconfiggetconnectorbydriver, 0, 0)                                 \
  E(iomgrconfiggetconnectorlist, 0, 0)                                     \
  E(iomgrconfiggetdriver, 0, 0)                                            \
  E(iomgrconfiggetconnector, 0, 0)                                         \
  E(iomgrupdateconfiguration2, 0, 0)                                       \
  E(iomgrstartbuscycle, 0, 0)
