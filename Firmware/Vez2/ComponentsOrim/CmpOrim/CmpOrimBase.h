#pragma once
// What every maker device component and the real-time cycle component
// share: the driver instances made at CH_INIT_COMM with their event
// registrations, the binding of instance, connector and maker object,
// the start-up handshake and the cycle operations driven by events, the
// objects' parameters for the I/O manager, look-ups by logical address,
// name and type name, the device diagnosis marks on the connectors, and
// the watchdog and overrun check of the IEC tasks. Static only; a device
// component forwards its hook, driver, event and show operations here.

#include <cstdint>

#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpOrimRtp.h"
#include "Kel7LogicalAddress.h"
#include "Vez2Connector.h"

struct ICM;
struct tagTask_Desc;
class CL_Kel7ObjMitPar;

// The real-time cycle events a device component's instances take part in.
enum E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG : int {
  RTP_CYCLE_CONFIG_INCOUT = 0,
  RTP_CYCLE_CONFIG_SYNCMODUL = 1,
  RTP_CYCLE_CONFIG_INCIN = 2,
  RTP_CYCLE_CONFIG_NONE = 3,
  RTP_CYCLE_CONFIG_AXIS = 4,
  RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE = 5,
  RTP_CYCLE_CONFIG_AXIS_RTREAD = 6,
  RTP_CYCLE_CONFIG_AXIS_RTWRITE = 7,
  RTP_CYCLE_CONFIG_RTREAD_RTWRITE = 8,
  RTP_CYCLE_CONFIG_RTREAD = 9,
  RTP_CYCLE_CONFIG_RTWRITE = 10,
  RTP_CYCLE_CONFIG_PENC = 11,
  RTP_CYCLE_CONFIG_WAITRT = 12,
  RTP_CYCLE_CONFIG_VERIFYRT = 13,
  RTP_CYCLE_CONFIG_VERIFYRT_WAITRT = 14,
  RTP_CYCLE_CONFIG_IOMIN = 15,
  RTP_CYCLE_CONFIG_SYNC = 16,
};

class CL_CmpOrimBase : public CL_Vez2Connector {
 public:
  CL_CmpOrimBase() = delete;

  // Providers: the main component's life-cycle events, the real-time
  // cycle's events.
  static constexpr CMPID kProviderOrim = 0x2000;
  static constexpr CMPID kProviderRtp = CLASSID_CCmpOrimRtp;
  // Life-cycle events, in the order of the handshake's phases.
  static constexpr RTS_UI32 kEvtAfterCreateObject = 0x10001;
  static constexpr RTS_UI32 kEvtAfterSetFatherObject = 0x10002;
  static constexpr RTS_UI32 kEvtSetFatherObject = 0x10003;
  static constexpr RTS_UI32 kEvtSetPar = 0x10004;
  static constexpr RTS_UI32 kEvtAfterSetParFirst = 0x10005;
  static constexpr RTS_UI32 kEvtAfterSetPar = 0x10006;
  static constexpr RTS_UI32 kEvtAfterSetParEnd = 0x10007;
  // Real-time cycle events: the real-time cycle component's own ids.
#define CMPORIMBASE_RTP_EVT_(Name, id, kind, wait) static constexpr RTS_UI32 kEvt##Name = EVT_CmpOrimRtp_##Name;
  CMPORIMRTP_EVENTS(CMPORIMBASE_RTP_EVT_)
#undef CMPORIMBASE_RTP_EVT_

  // Connector parameters of the maker's objects.
  static constexpr RTS_UI32 kParIdLogAdrPacked = 0x10000000;
  static constexpr RTS_UI32 kParIdTypeName = 0x10000001;
  // Connector flags: bound to a driver (set in this order), device with
  // diagnosis, a device below with diagnosis.
  static constexpr RTS_UI32 kDiagBound[4] = {0x20, 0x40, 0x80, 0x10};
  static constexpr RTS_UI32 kDiagDevice = 0x200;
  static constexpr RTS_UI32 kDiagBelow = 0x400;
  // A configuration parameter missing or without value.
  static constexpr int32_t kErrNoConfigParameter = -219;
  // Source module type of the IEC tasks' messages and the codes used.
  static constexpr uint32_t kIecTaskModuleType = 0x8013;
  static constexpr int kDiagWatchdogSwitch = 20;
  static constexpr int kDiagWatchdogTime = 21;
  static constexpr int kDiagOverrun = 175;
  static constexpr const char* kVendorName = "ORIM";
  static constexpr const char* kDeviceName = "Quorvane3 Controller";
  static constexpr const char* kFirmwareVersion = "1.34.1.4";

  // ---- hooks and driver instances ----------------------------------------
  static RTS_RESULT HookFunction(PF_CREATEINSTANCE pfCreateInstance, CLASSID ClassId, RTS_UI16 usModuleType,
                                 ICM* pICM, ICmpEventMgr* pICmpEventMgr, CLASSID CmpClassId, RTS_UI32 ulHook,
                                 RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2,
                                 E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG eCycleConfig);
  static IoDrvInfo* IoDrvCreatePrepare(IoDrvInfo*& rpHandle, RTS_HANDLE hIoDrv, CLASSID ClassId, int iId,
                                       RTS_RESULT* pResult);
  static void IoDrvCreateEnd(IoDrvInfo* pInfo, CL_Kel7ObjMitPar* pObj, RTS_UI16 usModuleType, RTS_UI32 ulVersion,
                             const char* pcDriverName, ICmpIoMgr* pICmpIoMgr);
  // Binds the instance to its device's own connector (type 0xC0xx below
  // the device connector). With bDeviceConnector a device that has none
  // binds to its device connector (the module type) of its instance.
  static RTS_RESULT IIoDrvUpdateConfiguration(RTS_UI16 usModuleType, ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo,
                                              IBase* pIBase, IoConfigConnector* pConnectorList, int nCount,
                                              bool bDeviceConnector = false);
  static void EventCallback(EventParam* pEventParam, CLASSID ClassId, RTS_UI16 usModuleType, ICM* pICM,
                            IoDrvInfo* pInfo);
  static RTS_RESULT SetParent(IoDrvInfo* pInfo);
  static void SetParameter(CL_Kel7ObjMitPar* pObj, IoConfigConnector* pConnector);
  static RTS_RESULT SetConnectorParameterToKel7ObjMitPar(CL_Kel7ObjMitPar* pObj);

  // ---- parameters for the I/O manager ------------------------------------
  static RTS_RESULT IoDrvReadParameter(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo, IoConfigConnector* pConnector,
                                       IoConfigParameter* pParameter, void* pData, RTS_UI32 dwBitSize,
                                       RTS_UI32 dwBitOffset);
  static RTS_RESULT IoDrvWriteParameter(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo, IoConfigConnector* pConnector,
                                        IoConfigParameter* pParameter, void* pData, RTS_UI32 dwBitSize,
                                        RTS_UI32 dwBitOffset);
  static RTS_RESULT IoDrvReadWriteParameterById(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo,
                                                IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                                RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset, bool bRead);
  static RTS_RESULT IoMgrUpdateMapping(IoConfigTaskMap* pTaskMapList, int nCount);

  // ---- look-ups (the framework's are in CL_Vez2Connector) ----------------------
  static S_LogicalAddress GetLogicalAddressFromTypeName(const char* pcTypeName);
  static RTS_RESULT SetExtLogicalAddress(IoConfigConnector* pConnector, RTS_UI32 dwParameterId,
                                         ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo);

  // ---- device diagnosis -------------------------------------------------------
  static RTS_RESULT StoreDeviceDiagState(S_LogicalAddress stLogAdr);
  static RTS_RESULT SetDeviceDiagState(S_LogicalAddress stLogAdr);
  static RTS_RESULT SetResetDeviceDiagState(S_LogicalAddress stLogAdr, RTS_UI32 ulDiagFlag, bool bSet);
  static RTS_RESULT SetResetDeviceDiagState(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo, RTS_UI32 ulDiagFlag, bool bSet);
  static RTS_RESULT RestoreDeviceDiagState();
  // The recorded addresses, in order (tests and the shell).
  static int GetDeviceDiagStateCount();
  static S_LogicalAddress GetDeviceDiagState(int lIndex);

  // ---- IEC task watchdog ------------------------------------------------------
  static int GetIecTaskWatchDogTime(int* plTimeMs, int* plSensitivity);
  static int SetIecTaskWatchDogTime(int lTimeMs, int lSensitivity);
  static int GetIecTaskWatchDogTimeByName(const char* pcTaskName, int* plTimeMs, int* plSensitivity);
  static int SetIecTaskWatchDogTimeByName(const char* pcTaskName, int lTimeMs, int lSensitivity);
  static void SetIecTaskWatchDog(bool bOn, bool bReport);

  static void Show(IoDrvInfo* pInfo);

  // Copies bit size / 8 bytes between the data and the value at the byte
  // of the bit offset: 0; -219 without value; 2, nothing copied, for a
  // range beyond the value (size and offset come from clients).
  static RTS_RESULT CopyParameterValue(IoConfigParameter* pParameter, void* pData, RTS_UI32 dwBitSize,
                                       RTS_UI32 dwBitOffset, bool bRead);
  // Makes the framework's look-ups by address, name and type name, and
  // the diagnosis task's marks, answer through the device components.
  static void InstallLookups();
};

// The overrun check, run in each IEC task's cycle.
void CmpOrimBaseOverrunCheckCallback(tagTask_Desc* pTaskDesc);

// Set from the shell: the hooks print their names while not 0.
extern volatile int32_t g_CmpOrimBaseHookPrintFState;
// Overrun checks run; never reset.
extern volatile uint32_t g_CmpOrimBaseOverrunCheckCallbackCount;
