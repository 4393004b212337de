#pragma once
// The IEC function library of the Sercos III devices. Each function takes
// its parameter record, finds the devices the record's logical address
// names by walking the I/O configuration's connectors of the Sercos
// device types, and calls the handler of its name on each device found.
// Without a device the record keeps the failure value.
//
// Addresses: {type, instance} one device; {type, -1} every device of the
// type; {0, -1} every device the function's selection serves. Each
// function admits some of these kinds (admission bits 1, 2, 4) and serves
// some device types (selection bits of the table below).
//
// The same walk, with a member operation in place of a handler, serves
// the system-wide operations of the device registry.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Sercos3DeviceSystemInterfaceIecItf.h"

class CL_AxisCtrl;
class CL_AxisSm;
class CL_SercosDevice;
class CL_SercosDiag;
struct tagIoConfigConnector;

// Every Sercos device.
static constexpr S_LogicalAddress cstLogicalAddressAllTypes = {0, 0xFFFFFFFF, 0};

// Admission bits.
enum : uint32_t {
  SERCOS3_IEC_ACCESS_ONE = 0x1,       // one addressed device
  SERCOS3_IEC_ACCESS_TYPE = 0x2,      // every device of one type
  SERCOS3_IEC_ACCESS_ALLTYPES = 0x4,  // the wildcard
};

// One device type: its selection bit and its packed type address.
struct S_Sercos3DeviceTypeToSelectionMask {
  uint32_t ulSelectionMask;
  uint32_t ulLogAdr;
  uint32_t ulReserved;
};
constexpr int SERCOS3_DEVICE_TYPE_COUNT = 6;
extern const S_Sercos3DeviceTypeToSelectionMask g_arrSercos3DeviceTypeToSelectionMask[SERCOS3_DEVICE_TYPE_COUNT];

// The module type under which the I/O configuration lists the connectors
// of the entry's devices (0x8000 + type byte); 0 outside the table.
uint32_t GetSercos3DeviceConnectorType(uint32_t ulEntry);
// Whether a function with these masks may act on the entry's devices for
// the address.
bool TestAccessMaskAndAllowedCall(S_LogicalAddress stLogAdr, uint32_t ulEntry, uint32_t ulAccessMask,
                                  uint32_t ulSelectionMask);
// The Sercos device of the connector's driver, when it is bound to its
// connector and, unless the address names a whole type, is the addressed
// one; else null. With bDebug the steps go to the debug log.
CL_SercosDevice* GetSercosDeviceFromConnector(tagIoConfigConnector* pConnector, S_LogicalAddress stLogAdr,
                                              bool bDebug);

// The registry's walks.
// The first non-zero result of the controller-enable logic's operation
// (every device is called); 0 when all answered 0 or none was found.
int32_t CallFuncInt32ResNoPar(int32_t (CL_AxisCtrl::*pfn)(), S_LogicalAddress stLogAdr, uint32_t ulAccessMask,
                              uint32_t ulSelectionMask);
// True when the diagnosis object of every device found answered true
// (every one is called); true when none was found.
bool CallFuncBoolResParInt32(bool (CL_SercosDiag::*pfn)(int32_t), int32_t lPar, S_LogicalAddress stLogAdr,
                             uint32_t ulAccessMask, uint32_t ulSelectionMask);
// On the axes' state machines (other devices are skipped): false at the
// first false, else true.
bool CallFuncBoolResFirstFalseNoPar(bool (CL_AxisSm::*pfn)(), S_LogicalAddress stLogAdr, uint32_t ulAccessMask,
                                    uint32_t ulSelectionMask);
// False at the first true, else true.
bool CallFuncBoolResFirsttrueAsFalseNoPar(bool (CL_AxisSm::*pfn)(), S_LogicalAddress stLogAdr,
                                          uint32_t ulAccessMask, uint32_t ulSelectionMask);

// The functions: name, admission, selection, and how a group call
// combines the devices' results: ERRORCODE keeps the first non-zero
// result (every device is still called), VALUE leaves what the last
// device wrote.
#define SERCOS3_DEVICE_IEC_FUNCTIONS(X)                          \
  X(AxisBufClear, 5, 0xFF, ERRORCODE)                            \
  X(AxisBufGetEmpty, 5, 0xFF, VALUE)                             \
  X(AxisBufGetFull, 5, 0xFF, VALUE)                              \
  X(AxisBufGetMaxEntries, 5, 0xFF, VALUE)                        \
  X(AxisBufGetNumberOfEntries, 5, 0xFF, VALUE)                   \
  X(AxisBufSetMaxEntries, 5, 0xFF, ERRORCODE)                    \
  X(AxisYOffsetStart, 1, 0xFF, VALUE)                            \
  X(AxisYOffsetStop, 1, 0xFF, VALUE)                             \
  X(BrakeReleaseSet, 1, 0xFF, VALUE)                             \
  X(CamMasterRSetXLim2, 1, 0xFF, VALUE)                          \
  X(CamMasterRStartGroup, 1, 0xFF, VALUE)                        \
  X(ControllerEnableReset, 7, 0xF00FF, ERRORCODE)                \
  X(ControllerEnableSet, 7, 0xF00FF, ERRORCODE)                  \
  X(ControllerStopReset, 7, 0xFF, ERRORCODE)                     \
  X(ControllerStopSet2, 7, 0xFF, ERRORCODE)                      \
  X(FC_DcBusDischarge, 1, 0xF0000, VALUE)                        \
  X(FC_DcBusDischargeState, 1, 0xF0000, VALUE)                   \
  X(DiagConfigFatalErrorRead, 5, 0xF00FF, VALUE)                 \
  X(DiagConfigFatalErrorSet, 5, 0xF00FF, ERRORCODE)              \
  X(DiagConfigSubClassRead, 5, 0xF00FF, VALUE)                   \
  X(DiagConfigSubClassSet, 7, 0xF00FF, ERRORCODE)                \
  X(DrvEncPositionGetState, 1, 0xFF, VALUE)                      \
  X(DrvEncSetPosition, 1, 0xFF, VALUE)                           \
  X(FanTempGet, 7, 0xF00FF, VALUE)                               \
  X(FanTempSet, 7, 0xF00FF, ERRORCODE)                           \
  X(GetAxisState, 1, 0xFF, VALUE)                                \
  X(GetRefPosition, 1, 0xFF, VALUE)                              \
  X(JobClear, 1, 0xFF, VALUE)                                    \
  X(OverloadState, 1, 0xFF, VALUE)                               \
  X(OverloadLimit, 1, 0xFF, VALUE)                               \
  X(OverloadOff, 1, 0xFF, VALUE)                                 \
  X(OverloadOn, 1, 0xFF, VALUE)                                  \
  X(OverloadErrorQuit, 1, 0xFF, VALUE)                           \
  X(OverloadWithTime, 1, 0xFF, VALUE)                            \
  X(PosStart3, 1, 0xFF, VALUE)                                   \
  X(PosStart4, 1, 0xFF, VALUE)                                   \
  X(PosTerminate2, 1, 0xFF, VALUE)                               \
  X(PowerStageFrequencySet, 7, 0xFF, ERRORCODE)                  \
  X(FC_SercosReadServiceData, 1, 0xF00F00FF, VALUE)              \
  X(FC_SercosWriteServiceData, 1, 0xF00F00FF, VALUE)             \
  X(SetRefPosFromPos, 1, 0xFF, VALUE)                            \
  X(TestMasterBuffer, 1, 0xFF, VALUE)                            \
  X(TorqueCamGet, 1, 0xFF, VALUE)                                \
  X(TorqueCamSet, 1, 0xFF, VALUE)                                \
  X(TorqueProfile, 1, 0xFF, VALUE)                               \
  X(TorqueProfileLimit, 1, 0xFF, VALUE)                          \
  X(TorqueProfileOff, 1, 0xFF, VALUE)                            \
  X(TorqueProfileOn, 1, 0xFF, VALUE)                             \
  X(TorqueProfileState, 1, 0xFF, VALUE)                          \
  X(FC_UserRefGeneratorStart, 1, 0xFF, VALUE)                    \
  X(GetRefPositionLastCycle, 1, 0xFF, VALUE)

// The IEC functions; the outcome is in the record.
#define SERCOS3_DEVICE_IEC_DECLARE(Name, Access, Selection, Combine) void Name(Name##_struct* p);
SERCOS3_DEVICE_IEC_FUNCTIONS(SERCOS3_DEVICE_IEC_DECLARE)
#undef SERCOS3_DEVICE_IEC_DECLARE

// The diagnosis manager's per-object sub-class of a display number on the
// devices the address names: the record's result (-1 when no device took
// it, else 0 or the first error).
int Sercos3DeviceDiagConfigSubClassSet(S_LogicalAddress stLogAdr, int lDisplayNumber, int lSubClass);
int Sercos3DeviceDiagConfigSubClassRead(S_LogicalAddress stLogAdr, int lDisplayNumber, int* plSubClass);
