#pragma once
// The IEC system library of the maker's firmware: functions exported by
// name that IEC programs declare as external library functions. Each
// takes one parameter record, calls a firmware operation and stores the
// result in the record's last field. The component holds no state.

#include <cstddef>

#include "CmpItf.h"
#include "CmpOrim.h"
#include "CmpOrimIecLib.h"
#include "Kel7LogicalAddress.h"
#include "Profil.h"
#include "Setpos.h"

#define CMPID_CmpOrimSystemInterfaceIec 0x10032001
#define CLASSID_CCmpOrimSystemInterfaceIec 0x2001
#define ITFID_ICmpOrimSystemInterfaceIec 0x2001
#define CMP_VERSION_CmpOrimSystemInterfaceIec 1

// Parameter records, a contract with compiled IEC code: each field at the
// next multiple of its size up to 4 (LREAL and ULINT at 4), STRING(n) n + 1
// bytes, a logical address 12 bytes, addresses 32 bits wide, the size a
// multiple of 4; the last field is the result.
typedef struct {
  Ptr32<IoExtendedConfiguration> pList;
  RTS_I32 diCount;
  RTS_UI8 bResult;
} UpdateIoExtendedConfiguration_struct;
static_assert(offsetof(UpdateIoExtendedConfiguration_struct, diCount) == 4, "IEC record");
static_assert(offsetof(UpdateIoExtendedConfiguration_struct, bResult) == 8, "IEC record");
static_assert(sizeof(UpdateIoExtendedConfiguration_struct) == 12, "IEC record");

// UpdateIoExtendedConfiguration takes over the program's extended I/O
// configuration: the names of its connectors' objects.

// Cam profiles through the profile table: LREAL fields are aligned to 4
// bytes, as IEC code lays them out.
#pragma pack(push, 4)
typedef struct {
  char sName[81];
  RTS_I32 diResult;
} ProfilLoad_struct;
static_assert(offsetof(ProfilLoad_struct, diResult) == 84, "IEC record");
static_assert(sizeof(ProfilLoad_struct) == 88, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  RTS_I32 diResult;
} ProfilDelete_struct;
static_assert(offsetof(ProfilDelete_struct, diResult) == 4, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrX;
  double lrX0;
  double lrY0;
  double lrXScale;
  double lrYScale;
  Ptr32<double> plrY;
  RTS_I32 diResult;
} ProfilCompute_struct;
static_assert(offsetof(ProfilCompute_struct, lrX) == 4, "IEC record");
static_assert(offsetof(ProfilCompute_struct, lrYScale) == 36, "IEC record");
static_assert(offsetof(ProfilCompute_struct, plrY) == 44, "IEC record");
static_assert(offsetof(ProfilCompute_struct, diResult) == 48, "IEC record");
static_assert(sizeof(ProfilCompute_struct) == 52, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrKoeff[5];
  RTS_I32 diResult;
} ProfilSetKoeff_struct;
static_assert(offsetof(ProfilSetKoeff_struct, lrKoeff) == 4, "IEC record");
static_assert(offsetof(ProfilSetKoeff_struct, diResult) == 44, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrC;
  RTS_I32 diResult;
} ProfilSetC_struct;
static_assert(offsetof(ProfilSetC_struct, diResult) == 12, "IEC record");
static_assert(sizeof(ProfilSetC_struct) == 16, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrLambda;
  RTS_I32 diResult;
} ProfilSetLambda_struct;
static_assert(offsetof(ProfilSetLambda_struct, diResult) == 12, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  RTS_I32 diMirror;
  RTS_I32 diParamCode;
  Ptr32<double> plrValue[7];
  RTS_I32 diResult;
} ProfilSetParam_struct;
static_assert(offsetof(ProfilSetParam_struct, plrValue) == 12, "IEC record");
static_assert(offsetof(ProfilSetParam_struct, diResult) == 40, "IEC record");
static_assert(sizeof(ProfilSetParam_struct) == 44, "IEC record");
#pragma pack(pop)

// Each profile function answers -90 while no profile table exists; these
// do more than hand on their fields.
RTS_I32 ProfilLoad(ProfilLoad_struct* p);
RTS_I32 ProfilSetKoeff(ProfilSetKoeff_struct* p);
RTS_I32 ProfilSetParam(ProfilSetParam_struct* p);

// The NVRAM's state: TRUE when the controller's active segment reports
// its state good. The call is recorded for the IEC call test.
typedef struct alignas(4) {
  RTS_UI8 bResult;
} GetNVRamStatus_struct;
static_assert(offsetof(GetNVRamStatus_struct, bResult) == 0 && sizeof(GetNVRamStatus_struct) == 4, "IEC record");
RTS_UI8 GetNVRamStatus(GetNVRamStatus_struct* p);

// Diagnosis messages, the message log and the front display. STRING
// fields are STRING(80), 81 bytes, unless the field says otherwise.
typedef struct {
  RTS_I32 diClass;
  char sText[81];
  RTS_I32 Result;
} DiagMsgWrite_struct;
static_assert(offsetof(DiagMsgWrite_struct, sText) == 4, "IEC record");
static_assert(offsetof(DiagMsgWrite_struct, Result) == 88 && sizeof(DiagMsgWrite_struct) == 92, "IEC record");

typedef struct {
  RTS_I32 diClass;
  RTS_I32 diNumber;
  char sText[81];
  RTS_I32 Result;
} DiagUserMsgWrite_struct;
static_assert(offsetof(DiagUserMsgWrite_struct, diNumber) == 4, "IEC record");
static_assert(offsetof(DiagUserMsgWrite_struct, sText) == 8, "IEC record");
static_assert(offsetof(DiagUserMsgWrite_struct, Result) == 92 && sizeof(DiagUserMsgWrite_struct) == 96, "IEC record");

typedef struct {
  RTS_I32 diIndex;
  Ptr32<RTS_I32> pdiCode;
  Ptr32<RTS_I32> pdiClass;
  Ptr32<S_LogicalAddress> pstSource;
  RTS_I32 Result;
} DiagMsgRead_struct;
static_assert(offsetof(DiagMsgRead_struct, pdiCode) == 4, "IEC record");
static_assert(offsetof(DiagMsgRead_struct, pdiClass) == 8, "IEC record");
static_assert(offsetof(DiagMsgRead_struct, pstSource) == 12, "IEC record");
static_assert(offsetof(DiagMsgRead_struct, Result) == 16 && sizeof(DiagMsgRead_struct) == 20, "IEC record");

typedef struct {
  RTS_I32 Result;
} DiagQuit_struct, DiagFlush_struct, MsgLogReset_struct, DisplayModeGet_struct, DisplayClear_struct;
static_assert(sizeof(DiagQuit_struct) == 4, "IEC record");

typedef struct {
  RTS_I32 diCode;
  RTS_I32 Result;
} DiagNoQuitSet_struct, DiagNoQuitReset_struct, DiagNoQuitRead_struct, DiagConfigRead_struct;
static_assert(offsetof(DiagNoQuitSet_struct, Result) == 4 && sizeof(DiagNoQuitSet_struct) == 8, "IEC record");

typedef struct {
  RTS_I32 diCode;
  RTS_I32 diClass;
  RTS_I32 Result;
} DiagConfigSet_struct;
static_assert(offsetof(DiagConfigSet_struct, diClass) == 4, "IEC record");
static_assert(offsetof(DiagConfigSet_struct, Result) == 8 && sizeof(DiagConfigSet_struct) == 12, "IEC record");

typedef struct {
  RTS_I32 diCode;
  RTS_I32 diClass;
  S_LogicalAddress stObject;
  RTS_I32 diAdditional;
  RTS_I32 Result;
} DiagConfigSet2_struct;
static_assert(offsetof(DiagConfigSet2_struct, stObject) == 8, "IEC record");
static_assert(offsetof(DiagConfigSet2_struct, diAdditional) == 20, "IEC record");
static_assert(offsetof(DiagConfigSet2_struct, Result) == 24 && sizeof(DiagConfigSet2_struct) == 28, "IEC record");

typedef struct {
  RTS_I32 diCode;
  S_LogicalAddress stObject;
  Ptr32<RTS_I32> pdiClass;
  Ptr32<RTS_I32> pdiAdditional;
  RTS_I32 Result;
} DiagConfigRead2_struct;
static_assert(offsetof(DiagConfigRead2_struct, stObject) == 4, "IEC record");
static_assert(offsetof(DiagConfigRead2_struct, pdiClass) == 16, "IEC record");
static_assert(offsetof(DiagConfigRead2_struct, pdiAdditional) == 20, "IEC record");
static_assert(offsetof(DiagConfigRead2_struct, Result) == 24 && sizeof(DiagConfigRead2_struct) == 28, "IEC record");

// Diagnosis 26 with the value for the calling task, then its exception;
// the result is always FALSE.
typedef struct {
  RTS_I32 diValue;
  RTS_UI8 bResult;
} SysUserCallStack_struct;
static_assert(offsetof(SysUserCallStack_struct, bResult) == 4 && sizeof(SysUserCallStack_struct) == 8, "IEC record");

typedef struct {
  char sText[81];
  RTS_I32 Result;
} MsgLogInsert_struct, MsgLogDelete_struct;
static_assert(offsetof(MsgLogInsert_struct, Result) == 84 && sizeof(MsgLogInsert_struct) == 88, "IEC record");

typedef struct {
  char sName[81];
  RTS_UI8 bOption;
  RTS_I32 Result;
} MsgLogSave_struct;
static_assert(offsetof(MsgLogSave_struct, bOption) == 81, "IEC record");
static_assert(offsetof(MsgLogSave_struct, Result) == 84 && sizeof(MsgLogSave_struct) == 88, "IEC record");

typedef struct {
  RTS_I32 diMode;
  RTS_I32 Result;
} DisplayModeSet_struct;
static_assert(offsetof(DisplayModeSet_struct, Result) == 4 && sizeof(DisplayModeSet_struct) == 8, "IEC record");

typedef struct {
  RTS_I16 iLine;
  RTS_I32 Result;
} DisplayClearLine_struct;
static_assert(offsetof(DisplayClearLine_struct, Result) == 4 && sizeof(DisplayClearLine_struct) == 8, "IEC record");

typedef struct {
  RTS_I16 iLine;
  RTS_I16 iColumn;
  char sText[24];
  RTS_I32 Result;
} DisplayLineWrite_struct;
static_assert(offsetof(DisplayLineWrite_struct, iColumn) == 2, "IEC record");
static_assert(offsetof(DisplayLineWrite_struct, sText) == 4, "IEC record");
static_assert(offsetof(DisplayLineWrite_struct, Result) == 28 && sizeof(DisplayLineWrite_struct) == 32, "IEC record");

typedef struct {
  RTS_I16 iLine;
  RTS_I16 iColumn;
  char sText[201];
  RTS_UI8 byOption;
  RTS_I32 Result;
} DisplayMessageWrite_struct;
static_assert(offsetof(DisplayMessageWrite_struct, iColumn) == 2, "IEC record");
static_assert(offsetof(DisplayMessageWrite_struct, sText) == 4, "IEC record");
static_assert(offsetof(DisplayMessageWrite_struct, byOption) == 205, "IEC record");
static_assert(offsetof(DisplayMessageWrite_struct, Result) == 208 && sizeof(DisplayMessageWrite_struct) == 212,
              "IEC record");

typedef struct {
  Ptr32<RTS_UI8> pbyValue;
  RTS_I32 Result;
} DisplayRefreshed_struct, DisplayButtonsGet_struct;
static_assert(offsetof(DisplayRefreshed_struct, Result) == 4 && sizeof(DisplayRefreshed_struct) == 8, "IEC record");

// Serial ports: the record's address names the IEC side of a port
// (0x8018, instance); -1 while no such object is configured or no port is
// bound to it.
typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_I32 Result;
} ComIecOpen_struct, ComIecClose_struct, ComIecGetReadCount_struct;
static_assert(offsetof(ComIecOpen_struct, Result) == 12 && sizeof(ComIecOpen_struct) == 16, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<RTS_UI8> pbyBuffer;
  RTS_I32 lLength;
  RTS_I32 Result;
} ComIecRead_struct, ComIecWrite_struct;
static_assert(offsetof(ComIecRead_struct, pbyBuffer) == 12, "IEC record");
static_assert(offsetof(ComIecRead_struct, lLength) == 16, "IEC record");
static_assert(offsetof(ComIecRead_struct, Result) == 20 && sizeof(ComIecRead_struct) == 24, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_I32 lRequest;
  RTS_I32 lArgument;
  RTS_I32 Result;
} ComIecIoctl_struct;
static_assert(offsetof(ComIecIoctl_struct, lRequest) == 12, "IEC record");
static_assert(offsetof(ComIecIoctl_struct, lArgument) == 16, "IEC record");
static_assert(offsetof(ComIecIoctl_struct, Result) == 20 && sizeof(ComIecIoctl_struct) == 24, "IEC record");

// Each flag 1 clears that buffer, in the order of the port's flush.
typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_UI8 byFirst;
  RTS_UI8 bySecond;
  RTS_I32 Result;
} ComIecFlush_struct;
static_assert(offsetof(ComIecFlush_struct, byFirst) == 12, "IEC record");
static_assert(offsetof(ComIecFlush_struct, bySecond) == 13, "IEC record");
static_assert(offsetof(ComIecFlush_struct, Result) == 16 && sizeof(ComIecFlush_struct) == 20, "IEC record");

RTS_I32 ComIecOpen(ComIecOpen_struct* p);
RTS_I32 ComIecClose(ComIecClose_struct* p);
RTS_I32 ComIecGetReadCount(ComIecGetReadCount_struct* p);
RTS_I32 ComIecRead(ComIecRead_struct* p);
RTS_I32 ComIecWrite(ComIecWrite_struct* p);
RTS_I32 ComIecIoctl(ComIecIoctl_struct* p);
RTS_I32 ComIecFlush(ComIecFlush_struct* p);

// Tasks, locks, the processor, memory, calls by name and system control.
// STRING fields are STRING(80), 81 bytes; LREAL at 4.
#pragma pack(push, 4)
typedef struct {
  RTS_I32 Result;
} VezTaskGetPriority_struct, VezTaskGetInterval_struct, VezTaskGetCurrentInterval_struct,
    VezTaskGetCycleCount_struct, FastTaskTimeout_struct, PrgResetAndStart_struct, SysIntLock_struct,
    GetCPUID_struct, GetTSC_struct, GetTimeOfDay_struct, SysReset_struct, SysShutdown_struct,
    GetQuorvaneBootState_struct;
static_assert(sizeof(VezTaskGetPriority_struct) == 4, "IEC record");

typedef struct {
  RTS_UI16 wTaskKind;
  RTS_I32 diPriority;
  RTS_I32 Result;
} SetTaskPriority_struct;
static_assert(offsetof(SetTaskPriority_struct, diPriority) == 4, "IEC record");
static_assert(offsetof(SetTaskPriority_struct, Result) == 8 && sizeof(SetTaskPriority_struct) == 12, "IEC record");

typedef struct {
  char sTask[81];
  RTS_UI8 byOption;
  RTS_I32 Result;
} TaskStop_struct;
static_assert(offsetof(TaskStop_struct, byOption) == 81, "IEC record");
static_assert(offsetof(TaskStop_struct, Result) == 84 && sizeof(TaskStop_struct) == 88, "IEC record");

typedef struct {
  char sName[81];
  RTS_I32 Result;
} TaskStopGet_struct, SysSymFindByName_struct;
static_assert(offsetof(TaskStopGet_struct, Result) == 84 && sizeof(TaskStopGet_struct) == 88, "IEC record");

// The watchdog of the calling IEC task, or of the named one.
typedef struct {
  RTS_UI8 byOn;  // 1: on, any other value: off
  RTS_I32 Result;
} CycleCheckSet_struct;
static_assert(offsetof(CycleCheckSet_struct, Result) == 4 && sizeof(CycleCheckSet_struct) == 8, "IEC record");

typedef struct {
  RTS_I32 diTime;
  RTS_I32 diSensitivity;
  RTS_I32 Result;
} CycleCheckTimeSet_struct;
static_assert(offsetof(CycleCheckTimeSet_struct, diSensitivity) == 4, "IEC record");
static_assert(offsetof(CycleCheckTimeSet_struct, Result) == 8, "IEC record");

typedef struct {
  Ptr32<RTS_I32> pdiTime;
  Ptr32<RTS_I32> pdiSensitivity;
  RTS_I32 Result;
} CycleCheckTimeGet_struct;
static_assert(offsetof(CycleCheckTimeGet_struct, pdiSensitivity) == 4, "IEC record");
static_assert(offsetof(CycleCheckTimeGet_struct, Result) == 8 && sizeof(CycleCheckTimeGet_struct) == 12, "IEC record");

typedef struct {
  char sTask[81];
  RTS_I32 diTime;
  RTS_I32 diSensitivity;
  RTS_I32 Result;
} CycleCheckTimeSetByName_struct;
static_assert(offsetof(CycleCheckTimeSetByName_struct, diTime) == 84, "IEC record");
static_assert(offsetof(CycleCheckTimeSetByName_struct, diSensitivity) == 88, "IEC record");
static_assert(offsetof(CycleCheckTimeSetByName_struct, Result) == 92, "IEC record");

typedef struct {
  char sTask[81];
  Ptr32<RTS_I32> pdiTime;
  Ptr32<RTS_I32> pdiSensitivity;
  RTS_I32 Result;
} CycleCheckTimeGetByName_struct;
static_assert(offsetof(CycleCheckTimeGetByName_struct, pdiTime) == 84, "IEC record");
static_assert(offsetof(CycleCheckTimeGetByName_struct, pdiSensitivity) == 88, "IEC record");
static_assert(offsetof(CycleCheckTimeGetByName_struct, Result) == 92, "IEC record");

typedef struct {
  float rMilliseconds;
  RTS_I32 Result;
} WaitTime_struct;
static_assert(offsetof(WaitTime_struct, Result) == 4 && sizeof(WaitTime_struct) == 8, "IEC record");

typedef struct {
  RTS_UI32 udiKey;
  RTS_I32 Result;
} SysIntUnLock_struct;
static_assert(offsetof(SysIntUnLock_struct, Result) == 4 && sizeof(SysIntUnLock_struct) == 8, "IEC record");

typedef struct {
  Ptr32<RTS_UI8> pbyFlag;
  RTS_UI8 bResult;
} TestAndSet_struct;
static_assert(offsetof(TestAndSet_struct, bResult) == 4 && sizeof(TestAndSet_struct) == 8, "IEC record");

typedef struct {
  double lrResult;
} GetNsPerCPUClockCycle_struct;
static_assert(offsetof(GetNsPerCPUClockCycle_struct, lrResult) == 0 && sizeof(GetNsPerCPUClockCycle_struct) == 8,
              "IEC record");

typedef struct {
  Ptr32<const void> p1;
  Ptr32<const void> p2;
  RTS_UI32 udiLength;
  RTS_I32 Result;
} MemoryCmp_struct;
static_assert(offsetof(MemoryCmp_struct, p2) == 4 && offsetof(MemoryCmp_struct, udiLength) == 8, "IEC record");
static_assert(offsetof(MemoryCmp_struct, Result) == 12 && sizeof(MemoryCmp_struct) == 16, "IEC record");

typedef struct {
  Ptr32<void> pDest;
  Ptr32<const void> pSrc;
  RTS_UI32 udiLength;
  RTS_I32 Result;
} MemoryMove_struct;
static_assert(offsetof(MemoryMove_struct, pSrc) == 4 && offsetof(MemoryMove_struct, udiLength) == 8, "IEC record");
static_assert(offsetof(MemoryMove_struct, Result) == 12 && sizeof(MemoryMove_struct) == 16, "IEC record");

typedef struct {
  Ptr32<void> pDest;
  RTS_UI8 byValue;
  RTS_UI32 udiLength;
  RTS_I32 Result;
} MemorySet_struct;
static_assert(offsetof(MemorySet_struct, byValue) == 4 && offsetof(MemorySet_struct, udiLength) == 8, "IEC record");
static_assert(offsetof(MemorySet_struct, Result) == 12 && sizeof(MemorySet_struct) == 16, "IEC record");

typedef struct {
  Ptr32<void> p;
  RTS_I32 diUnused;  // not read
  RTS_I32 diBytes;
  RTS_UI8 bResult;
} MemorySwap_struct;
static_assert(offsetof(MemorySwap_struct, diBytes) == 8, "IEC record");
static_assert(offsetof(MemorySwap_struct, bResult) == 12 && sizeof(MemorySwap_struct) == 16, "IEC record");

typedef struct {
  RTS_UI32 udiSize;
  RTS_I32 Result;  // the block's address, 0 when none
} DynIECDataAlloc_struct;
static_assert(offsetof(DynIECDataAlloc_struct, Result) == 4 && sizeof(DynIECDataAlloc_struct) == 8, "IEC record");

typedef struct {
  Ptr32<RTS_UI32> pudiBlock;  // the variable that holds the block's address
  RTS_UI8 bResult;
} DynIECDataFree_struct;
static_assert(offsetof(DynIECDataFree_struct, bResult) == 4 && sizeof(DynIECDataFree_struct) == 8, "IEC record");

// The marker area.
typedef struct {
  RTS_UI32 udiOffset;
  RTS_UI16 wLength;
  Ptr32<void> pData;  // destination of a read, source of a write
  RTS_I32 Result;
} MAreaRead_struct, MAreaWrite_struct;
static_assert(offsetof(MAreaRead_struct, wLength) == 4 && offsetof(MAreaRead_struct, pData) == 8, "IEC record");
static_assert(offsetof(MAreaRead_struct, Result) == 12 && sizeof(MAreaRead_struct) == 16, "IEC record");

typedef struct {
  Ptr32<RTS_UI32> pudiStart;
  Ptr32<RTS_UI32> pudiLength;
  RTS_I32 Result;
} MAreaWriteAccessGet_struct;
static_assert(offsetof(MAreaWriteAccessGet_struct, Result) == 8 && sizeof(MAreaWriteAccessGet_struct) == 12,
              "IEC record");

typedef struct {
  RTS_UI32 udiStart;
  RTS_UI32 udiLength;
  RTS_I32 Result;
} MAreaWriteAccessSet_struct;
static_assert(offsetof(MAreaWriteAccessSet_struct, Result) == 8 && sizeof(MAreaWriteAccessSet_struct) == 12,
              "IEC record");

typedef struct {
  char sName[81];
  RTS_I32 adiArgs[10];
  Ptr32<RTS_I32> pdiReturn;  // 0: not stored
  RTS_I32 Result;
} SysCallFuncByName_struct;
static_assert(offsetof(SysCallFuncByName_struct, adiArgs) == 84, "IEC record");
static_assert(offsetof(SysCallFuncByName_struct, adiArgs[9]) == 120, "IEC record");
static_assert(offsetof(SysCallFuncByName_struct, pdiReturn) == 124, "IEC record");
static_assert(offsetof(SysCallFuncByName_struct, Result) == 128 && sizeof(SysCallFuncByName_struct) == 132,
              "IEC record");

typedef struct {
  Ptr32<void> pFunction;
  RTS_I32 adiArgs[10];
  RTS_I32 Result;
} SysStartFunc_struct;
static_assert(offsetof(SysStartFunc_struct, adiArgs) == 4, "IEC record");
static_assert(offsetof(SysStartFunc_struct, adiArgs[9]) == 40, "IEC record");
static_assert(offsetof(SysStartFunc_struct, Result) == 44 && sizeof(SysStartFunc_struct) == 48, "IEC record");

// The remote file access: user and password, or device and host. The
// password is never logged.
typedef struct {
  char sFirst[81];
  char sSecond[81];
  RTS_I32 Result;
} RemoteUserIdSet_struct, RemoteDeviceCreate_struct;
static_assert(offsetof(RemoteUserIdSet_struct, sSecond) == 81, "IEC record");
static_assert(offsetof(RemoteUserIdSet_struct, Result) == 164 && sizeof(RemoteUserIdSet_struct) == 168, "IEC record");
#pragma pack(pop)

// Logical addresses, objects and parameters, positions, encoders, touch
// probes, segmented profiles, splines and the synchronisation's user data.
// Buffers and cells are the program's, at the addresses it gives; a null
// address is refused where the callee would write through it.
#pragma pack(push, 4)
typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_I32 Result;
} StLogicalAddressToLogAdr_struct, GetActualCountByLogAddr_struct, SysSaveParByLogAddr_struct,
    GetPositionAddr_struct, TPOff_struct, TPReset_struct;
static_assert(offsetof(StLogicalAddressToLogAdr_struct, Result) == 12, "IEC record");
static_assert(sizeof(StLogicalAddressToLogAdr_struct) == 16, "IEC record");

typedef struct {
  RTS_I32 diLogAdr;
  S_LogicalAddress Result;
} LogAdrToStLogicalAddress_struct;
static_assert(offsetof(LogAdrToStLogicalAddress_struct, Result) == 4, "IEC record");
static_assert(sizeof(LogAdrToStLogicalAddress_struct) == 16, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_UI8 bResult;
} IsStLogicalAddressValid_struct, PhyEncGetType_struct, PhyEncGetPosition2_struct, PhyEncResetEncoder2_struct,
    PhyEncGetCmdState2_struct;
static_assert(offsetof(IsStLogicalAddressValid_struct, bResult) == 12, "IEC record");
static_assert(sizeof(IsStLogicalAddressValid_struct) == 16, "IEC record");

typedef struct {
  S_LogicalAddress stA;
  S_LogicalAddress stB;
  RTS_UI8 bResult;
} CompareStLogicalAddress_struct;
static_assert(offsetof(CompareStLogicalAddress_struct, stB) == 12, "IEC record");
static_assert(offsetof(CompareStLogicalAddress_struct, bResult) == 24, "IEC record");
static_assert(sizeof(CompareStLogicalAddress_struct) == 28, "IEC record");

typedef struct {
  char sName[81];
  S_LogicalAddress Result;
} GetObjLogAdrByName_struct, GetObjInstanceLogAdrByName_struct, GetParLogAdrByName_struct;
static_assert(offsetof(GetObjLogAdrByName_struct, Result) == 84, "IEC record");
static_assert(sizeof(GetObjLogAdrByName_struct) == 96, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_I32 diSize;
  Ptr32<char> pcBuffer;
  RTS_I32 Result;
} GetObjNameByLogAdr_struct;
static_assert(offsetof(GetObjNameByLogAdr_struct, diSize) == 12, "IEC record");
static_assert(offsetof(GetObjNameByLogAdr_struct, pcBuffer) == 16, "IEC record");
static_assert(offsetof(GetObjNameByLogAdr_struct, Result) == 20 && sizeof(GetObjNameByLogAdr_struct) == 24,
              "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  S_LogicalAddress Result;
} GetParentLogAdr_struct;
static_assert(offsetof(GetParentLogAdr_struct, Result) == 12 && sizeof(GetParentLogAdr_struct) == 24, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<S_LogicalAddress> pstChildren;  // 255 entries
  RTS_I32 Result;
} GetChildrenLogAdr_struct;
static_assert(offsetof(GetChildrenLogAdr_struct, pstChildren) == 12, "IEC record");
static_assert(offsetof(GetChildrenLogAdr_struct, Result) == 16 && sizeof(GetChildrenLogAdr_struct) == 20,
              "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<char> pcBuffer;
  RTS_I32 Result;
} GetParNameByLogAdr_struct;
static_assert(offsetof(GetParNameByLogAdr_struct, pcBuffer) == 12, "IEC record");
static_assert(offsetof(GetParNameByLogAdr_struct, Result) == 16 && sizeof(GetParNameByLogAdr_struct) == 20,
              "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<void> pBuffer;
  RTS_I32 diSize;
  RTS_I32 Result;
} GetParameter_struct, SetParameter_struct;
static_assert(offsetof(GetParameter_struct, pBuffer) == 12, "IEC record");
static_assert(offsetof(GetParameter_struct, diSize) == 16, "IEC record");
static_assert(offsetof(GetParameter_struct, Result) == 20 && sizeof(GetParameter_struct) == 24, "IEC record");

typedef struct {
  RTS_I32 Result;
} SysSaveParameter_struct;
static_assert(sizeof(SysSaveParameter_struct) == 4, "IEC record");

// The data address: the variable's address and its bit number. The
// methods: a method handle and its instance's address.
typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<RTS_UI32> pudiFirst;
  Ptr32<RTS_UI32> pudiSecond;
  RTS_I32 Result;
} GetParameterDataAddr_struct, GetParameterReadMethAddr_struct, GetParameterWriteMethAddr_struct;
static_assert(offsetof(GetParameterDataAddr_struct, pudiFirst) == 12, "IEC record");
static_assert(offsetof(GetParameterDataAddr_struct, pudiSecond) == 16, "IEC record");
static_assert(offsetof(GetParameterDataAddr_struct, Result) == 20 && sizeof(GetParameterDataAddr_struct) == 24,
              "IEC record");

typedef struct {
  RTS_UI32 udiMethod;
  RTS_UI32 udiInstance;
  Ptr32<void> pArgument;
  RTS_I32 Result;
} GetSetParameterWithAddr_struct;
static_assert(offsetof(GetSetParameterWithAddr_struct, udiInstance) == 4, "IEC record");
static_assert(offsetof(GetSetParameterWithAddr_struct, pArgument) == 8, "IEC record");
static_assert(offsetof(GetSetParameterWithAddr_struct, Result) == 12 && sizeof(GetSetParameterWithAddr_struct) == 16,
              "IEC record");

typedef struct {
  RTS_UI32 udiMethod;
  RTS_UI32 udiInstance;
  RTS_I32 Result;
} SetParameterReferenzPointerMeth_struct;
static_assert(offsetof(SetParameterReferenzPointerMeth_struct, udiInstance) == 4, "IEC record");
static_assert(offsetof(SetParameterReferenzPointerMeth_struct, Result) == 8, "IEC record");
static_assert(sizeof(SetParameterReferenzPointerMeth_struct) == 12, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  double lrResult;
} GetPosition_struct, GetVelocity_struct;
static_assert(offsetof(GetPosition_struct, lrResult) == 12 && sizeof(GetPosition_struct) == 20, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_UI8 byEnable;  // 1: on, any other value: off
  RTS_I32 Result;
} PosVelTimeEnable_struct;
static_assert(offsetof(PosVelTimeEnable_struct, byEnable) == 12, "IEC record");
static_assert(offsetof(PosVelTimeEnable_struct, Result) == 16 && sizeof(PosVelTimeEnable_struct) == 20, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<double> plrPosition;
  Ptr32<double> plrVelocity;
  Ptr32<RTS_UI32> pudiTsc;
  Ptr32<double> plrAge;
  RTS_I32 Result;
} PosVelTimeGet_struct;
static_assert(offsetof(PosVelTimeGet_struct, plrPosition) == 12, "IEC record");
static_assert(offsetof(PosVelTimeGet_struct, plrVelocity) == 16, "IEC record");
static_assert(offsetof(PosVelTimeGet_struct, pudiTsc) == 20, "IEC record");
static_assert(offsetof(PosVelTimeGet_struct, plrAge) == 24, "IEC record");
static_assert(offsetof(PosVelTimeGet_struct, Result) == 28 && sizeof(PosVelTimeGet_struct) == 32, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_UI16 wMode;
  double lrValue;
  RTS_I32 Result;
} Setpos1_struct;
static_assert(offsetof(Setpos1_struct, wMode) == 12, "IEC record");
static_assert(offsetof(Setpos1_struct, lrValue) == 16, "IEC record");
static_assert(offsetof(Setpos1_struct, Result) == 24 && sizeof(Setpos1_struct) == 28, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr1;
  RTS_UI16 wMode1;
  double lrValue1;
  S_LogicalAddress stLogAdr2;
  RTS_UI16 wMode2;
  double lrValue2;
  RTS_I32 Result;
} Setpos2_struct;
static_assert(offsetof(Setpos2_struct, lrValue1) == 16, "IEC record");
static_assert(offsetof(Setpos2_struct, stLogAdr2) == 24, "IEC record");
static_assert(offsetof(Setpos2_struct, wMode2) == 36, "IEC record");
static_assert(offsetof(Setpos2_struct, lrValue2) == 40, "IEC record");
static_assert(offsetof(Setpos2_struct, Result) == 48 && sizeof(Setpos2_struct) == 52, "IEC record");

typedef struct {
  __EncoderList stList;
  RTS_I32 diCount;
  RTS_I32 Result;
} SetposGroup_struct;
static_assert(offsetof(SetposGroup_struct, diCount) == 192, "IEC record");
static_assert(offsetof(SetposGroup_struct, Result) == 196 && sizeof(SetposGroup_struct) == 200, "IEC record");

// The slave's (or input's) address, then the master's.
typedef struct {
  S_LogicalAddress stSlave;
  S_LogicalAddress stMaster;
  RTS_I32 Result;
} SetMasterEncoder_struct, SetSEncIn_struct, SetSMEncIn_struct;
static_assert(offsetof(SetMasterEncoder_struct, stMaster) == 12, "IEC record");
static_assert(offsetof(SetMasterEncoder_struct, Result) == 24 && sizeof(SetMasterEncoder_struct) == 28, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  double lrDistance;
  float rVelocity;
  float rAcceleration;
  float rDeceleration;
  RTS_UI16 wMode;
  RTS_I32 Result;
} LEncPhaseStart_struct;
static_assert(offsetof(LEncPhaseStart_struct, lrDistance) == 12, "IEC record");
static_assert(offsetof(LEncPhaseStart_struct, rVelocity) == 20, "IEC record");
static_assert(offsetof(LEncPhaseStart_struct, rAcceleration) == 24, "IEC record");
static_assert(offsetof(LEncPhaseStart_struct, rDeceleration) == 28, "IEC record");
static_assert(offsetof(LEncPhaseStart_struct, wMode) == 32, "IEC record");
static_assert(offsetof(LEncPhaseStart_struct, Result) == 36 && sizeof(LEncPhaseStart_struct) == 40, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  float rDeceleration;
  RTS_I32 Result;
} LEncPhaseStop_struct;
static_assert(offsetof(LEncPhaseStop_struct, rDeceleration) == 12, "IEC record");
static_assert(offsetof(LEncPhaseStop_struct, Result) == 16 && sizeof(LEncPhaseStop_struct) == 20, "IEC record");

typedef struct {
  S_LogicalAddress stProbe;
  S_LogicalAddress stSource;
  RTS_I32 diEdge;  // 1 rising, 2 falling
  RTS_UI8 byVariant;
  double lrLow;
  double lrHigh;
  RTS_I32 Result;
} TPEdge_struct;
static_assert(offsetof(TPEdge_struct, stSource) == 12, "IEC record");
static_assert(offsetof(TPEdge_struct, diEdge) == 24, "IEC record");
static_assert(offsetof(TPEdge_struct, byVariant) == 28, "IEC record");
static_assert(offsetof(TPEdge_struct, lrLow) == 32, "IEC record");
static_assert(offsetof(TPEdge_struct, lrHigh) == 40, "IEC record");
static_assert(offsetof(TPEdge_struct, Result) == 48 && sizeof(TPEdge_struct) == 52, "IEC record");

// The physical encoder's operations: one byte, 0xFF while no physical
// encoder has the address.
typedef struct {
  S_LogicalAddress stLogAdr;
  double lrPosition;
  RTS_UI8 bResult;
} PhyEncSetPosition2_struct;
static_assert(offsetof(PhyEncSetPosition2_struct, lrPosition) == 12, "IEC record");
static_assert(offsetof(PhyEncSetPosition2_struct, bResult) == 20 && sizeof(PhyEncSetPosition2_struct) == 24,
              "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<RTS_UI8> pbyMessage;
  RTS_UI8 bResult;
} PhyEncGetErrorMessage_struct;
static_assert(offsetof(PhyEncGetErrorMessage_struct, pbyMessage) == 12, "IEC record");
static_assert(offsetof(PhyEncGetErrorMessage_struct, bResult) == 16 && sizeof(PhyEncGetErrorMessage_struct) == 20,
              "IEC record");

#pragma pack(pop)
RTS_UI8 PhyEncGetType(PhyEncGetType_struct* p);
RTS_UI8 PhyEncGetPosition2(PhyEncGetPosition2_struct* p);
RTS_UI8 PhyEncSetPosition2(PhyEncSetPosition2_struct* p);
RTS_UI8 PhyEncResetEncoder2(PhyEncResetEncoder2_struct* p);
RTS_UI8 PhyEncGetErrorMessage(PhyEncGetErrorMessage_struct* p);
RTS_UI8 PhyEncGetCmdState2(PhyEncGetCmdState2_struct* p);
#pragma pack(push, 4)

// Segmented profiles: -90 without profile table, -1 for a null address.
typedef struct {
  Ptr32<RTS_I32> pdiProfileID;
  Ptr32<RTS_I32> pdiCount;
  Ptr32<__taProfilSegPar> paPar;
  RTS_I32 Result;
} ProfilSegSetData_struct;
static_assert(offsetof(ProfilSegSetData_struct, pdiCount) == 4, "IEC record");
static_assert(offsetof(ProfilSegSetData_struct, paPar) == 8, "IEC record");
static_assert(offsetof(ProfilSegSetData_struct, Result) == 12 && sizeof(ProfilSegSetData_struct) == 16, "IEC record");

typedef struct {
  Ptr32<RTS_I32> pdiCount;
  Ptr32<__talProfilSegId> palIds;
  Ptr32<__taProfilSegPar> paPar;
  RTS_I32 Result;  // the new profile's id or the refusal
} ProfilSegLoadById_struct;
static_assert(offsetof(ProfilSegLoadById_struct, palIds) == 4, "IEC record");
static_assert(offsetof(ProfilSegLoadById_struct, paPar) == 8, "IEC record");
static_assert(offsetof(ProfilSegLoadById_struct, Result) == 12 && sizeof(ProfilSegLoadById_struct) == 16,
              "IEC record");

typedef struct {
  char sInput[81];
  char sOutput[81];
  RTS_I32 Result;
} CSpline2_struct;
static_assert(offsetof(CSpline2_struct, sOutput) == 81, "IEC record");
static_assert(offsetof(CSpline2_struct, Result) == 164 && sizeof(CSpline2_struct) == 168, "IEC record");

typedef struct {
  RTS_I32 diType;
  RTS_I32 diN;
  double lrStartSlope;
  double lrEndSlope;
  Ptr32<double> plrX;
  Ptr32<double> plrY;
  RTS_I32 Result;
} CSpline3_struct;
static_assert(offsetof(CSpline3_struct, diN) == 4, "IEC record");
static_assert(offsetof(CSpline3_struct, lrStartSlope) == 8, "IEC record");
static_assert(offsetof(CSpline3_struct, lrEndSlope) == 16, "IEC record");
static_assert(offsetof(CSpline3_struct, plrX) == 24, "IEC record");
static_assert(offsetof(CSpline3_struct, plrY) == 28, "IEC record");
static_assert(offsetof(CSpline3_struct, Result) == 32 && sizeof(CSpline3_struct) == 36, "IEC record");

typedef struct {
  S_LogicalAddress stModule;
  Ptr32<void> pBuffer;
  RTS_UI16 wLength;
  RTS_I32 Result;
} SyncReadSlaveUserData_struct;
static_assert(offsetof(SyncReadSlaveUserData_struct, pBuffer) == 12, "IEC record");
static_assert(offsetof(SyncReadSlaveUserData_struct, wLength) == 16, "IEC record");
static_assert(offsetof(SyncReadSlaveUserData_struct, Result) == 20 && sizeof(SyncReadSlaveUserData_struct) == 24,
              "IEC record");

typedef struct {
  Ptr32<void> pBuffer;
  RTS_UI16 wLength;
  RTS_I32 Result;
} SyncReadMasterUserData_struct, SyncReadDataInUserData_struct, SyncWriteSlaveUserData_struct,
    SyncWriteMasterUserData_struct, SyncWriteDataOutUserData_struct;
static_assert(offsetof(SyncReadMasterUserData_struct, wLength) == 4, "IEC record");
static_assert(offsetof(SyncReadMasterUserData_struct, Result) == 8 && sizeof(SyncReadMasterUserData_struct) == 12,
              "IEC record");
#pragma pack(pop)

// IEC data files, directories and disks, retain images. STRING fields
// are STRING(80), 81 bytes, unless the field says otherwise. Addresses
// are the program's, passed on unchecked: what lies behind them is the
// callee's type (a directory entry, a ULINT, a retain image's header).
struct DirListEntrytag;
struct S_RetainImageInfoIEC;
#pragma pack(push, 4)
typedef struct {
  char sName[81];
  RTS_I32 Result;
} Open_ReadFile_struct, Open_WriteFile_struct, AppendToWriteFile_struct, DeleteFile_struct, ExistsFile_struct,
    ExistsDir_struct, CreateDir_struct, DeleteDir_struct, DirListCreate_struct, CheckProgramIdent_struct;
static_assert(offsetof(Open_ReadFile_struct, Result) == 84 && sizeof(Open_ReadFile_struct) == 88, "IEC record");

// The handle is one of the file object's, 1000000 to 1000009.
typedef struct {
  RTS_I32 diHandle;
  Ptr32<void> pBuffer;
  RTS_I32 diLength;
  RTS_I32 Result;
} ReadFromFile_struct, ReadFromFileWithLen_struct, WriteToFile_struct;
static_assert(offsetof(ReadFromFile_struct, pBuffer) == 4, "IEC record");
static_assert(offsetof(ReadFromFile_struct, diLength) == 8, "IEC record");
static_assert(offsetof(ReadFromFile_struct, Result) == 12 && sizeof(ReadFromFile_struct) == 16, "IEC record");

// Origin 0 the start, 1 the current position, 2 the end.
typedef struct {
  RTS_I32 diHandle;
  RTS_UI32 udiOffset;
  RTS_I32 diOrigin;
  RTS_I32 Result;
} FileSeek_struct;
static_assert(offsetof(FileSeek_struct, udiOffset) == 4, "IEC record");
static_assert(offsetof(FileSeek_struct, diOrigin) == 8, "IEC record");
static_assert(offsetof(FileSeek_struct, Result) == 12 && sizeof(FileSeek_struct) == 16, "IEC record");

typedef struct {
  RTS_I32 diHandle;
  RTS_I32 Result;
} CloseFile_struct;
static_assert(offsetof(CloseFile_struct, Result) == 4 && sizeof(CloseFile_struct) == 8, "IEC record");

typedef struct {
  char sFirst[81];   // source, or old name
  char sSecond[81];  // destination, or new name
  RTS_I32 Result;
} CopyFile_struct, RenameFile_struct;
static_assert(offsetof(CopyFile_struct, sSecond) == 81, "IEC record");
static_assert(offsetof(CopyFile_struct, Result) == 164 && sizeof(CopyFile_struct) == 168, "IEC record");

// STRING(1023).
typedef struct {
  char sPath[1024];
  RTS_I32 Result;
} DeleteDirFile_struct, BackupAllFiles_struct;
static_assert(offsetof(DeleteDirFile_struct, Result) == 1024 && sizeof(DeleteDirFile_struct) == 1028, "IEC record");

typedef struct {
  RTS_I32 diIndex;
  Ptr32<DirListEntrytag> pEntry;
  RTS_I32 Result;
} DirListEntryGet_struct;
static_assert(offsetof(DirListEntryGet_struct, pEntry) == 4, "IEC record");
static_assert(offsetof(DirListEntryGet_struct, Result) == 8 && sizeof(DirListEntryGet_struct) == 12, "IEC record");

typedef struct {
  char sPath[1024];  // STRING(1023)
  Ptr32<RTS_UI64> pullSize;
  RTS_I32 Result;
} GetDirSize_struct;
static_assert(offsetof(GetDirSize_struct, pullSize) == 1024, "IEC record");
static_assert(offsetof(GetDirSize_struct, Result) == 1028 && sizeof(GetDirSize_struct) == 1032, "IEC record");

typedef struct {
  char sDevice[81];
  Ptr32<RTS_UI64> pullSize;
  RTS_I32 Result;
} GetFreeDiskSpace_struct, GetTotalDiskSpace_struct;
static_assert(offsetof(GetFreeDiskSpace_struct, pullSize) == 84, "IEC record");
static_assert(offsetof(GetFreeDiskSpace_struct, Result) == 88 && sizeof(GetFreeDiskSpace_struct) == 92, "IEC record");

typedef struct {
  char sDevice[81];
  Ptr32<char> pcLabel;
  RTS_I32 Result;
} GetLabel_struct;
static_assert(offsetof(GetLabel_struct, pcLabel) == 84, "IEC record");
static_assert(offsetof(GetLabel_struct, Result) == 88 && sizeof(GetLabel_struct) == 92, "IEC record");

// Both option bytes go to the restore unchanged, first then second.
typedef struct {
  char sPath[1024];  // STRING(1023)
  RTS_UI8 byFirst;
  RTS_UI8 bySecond;
  RTS_I32 Result;
} RestoreFiles_struct;
static_assert(offsetof(RestoreFiles_struct, byFirst) == 1024, "IEC record");
static_assert(offsetof(RestoreFiles_struct, bySecond) == 1025, "IEC record");
static_assert(offsetof(RestoreFiles_struct, Result) == 1028 && sizeof(RestoreFiles_struct) == 1032, "IEC record");

typedef struct {
  char sName[81];
  char sUserInfo[256];  // STRING(255)
  RTS_I32 Result;
} RetainImageSave_struct;
static_assert(offsetof(RetainImageSave_struct, sUserInfo) == 81, "IEC record");
static_assert(offsetof(RetainImageSave_struct, Result) == 340 && sizeof(RetainImageSave_struct) == 344, "IEC record");

// Check 1: the image's program identity must match the loaded
// application before anything is loaded.
typedef struct {
  char sName[81];
  RTS_UI8 bCheck;
  RTS_I32 Result;
} RetainImageLoad_struct;
static_assert(offsetof(RetainImageLoad_struct, bCheck) == 81, "IEC record");
static_assert(offsetof(RetainImageLoad_struct, Result) == 84 && sizeof(RetainImageLoad_struct) == 88, "IEC record");

typedef struct {
  char sName[81];
  Ptr32<S_RetainImageInfoIEC> pInfo;
  RTS_I32 Result;
} GetRetainImageInfo_struct;
static_assert(offsetof(GetRetainImageInfo_struct, pInfo) == 84, "IEC record");
static_assert(offsetof(GetRetainImageInfo_struct, Result) == 88 && sizeof(GetRetainImageInfo_struct) == 92,
              "IEC record");
#pragma pack(pop)

// The library's export table: its own functions, then those of the
// Sercos III devices.
CmpOrimIecRows CmpOrimSystemInterfaceIecRows();

// No operations of its own.
#define CMPORIMSYSTEMINTERFACEIEC_API(X)
CMP_DECLARE_ITF(ICmpOrimSystemInterfaceIec, CMPORIMSYSTEMINTERFACEIEC_API)
CMP_DECLARE_ENTRY(CmpOrimSystemInterfaceIec)

class CCmpOrimSystemInterfaceIec final
    : public CCmpOrimIecObject<ICmpOrimSystemInterfaceIec, ITFID_ICmpOrimSystemInterfaceIec> {};
