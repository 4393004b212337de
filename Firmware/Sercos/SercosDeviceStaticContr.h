#pragma once
// The registry of all Sercos device containers and the place through which
// the rest of the controller acts on Sercos devices without knowing their
// types: the device or axis at a logical address, whether axes are ready,
// controller enable and controller stop by source, the job buffers and
// overload monitoring of all axes, the priority of the device diagnosis
// tasks. Static members only; the boot makes the one instance (which does
// nothing) before the object registry creates the devices, and every
// container's constructor registers with it.
//
// The operations on devices walk the I/O configuration, not the table of
// containers: for each entry of the device-type table whose kind the
// operation selects and whose type the address admits, every connector of
// that type whose device object is bound to its parameter data. The IEC
// function library of the Sercos III devices walks the same way
// (WalkSercosDevices and the helpers below).

#include <cstdint>

#include "Kel7LogicalAddress.h"

class CL_Axis;
class CL_SercosAxisSm;
class CL_SercosDevice;
class CL_SercosDeviceCtrl;
class CL_SercosDeviceContr;
class CL_SercosDiag;
struct tagIoConfigConnector;

#define SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR 6

// One entry of the device-type table: the kind's selection bit, the packed
// address of its object type (instance byte 0), 0.
struct S_Sercos3DeviceTypeToSelectionMask {
  uint32_t ulSelectionMask;
  uint32_t ulTypeLogAdr;
  uint32_t ulReserved;
};
constexpr int kSercos3DeviceTypeCount = 6;
// Axes of double or single servo drives (0x10, type 0x84), of integrated
// servo motors (0x20, 0x97), of generic drives (0x4, 0x66), power supplies
// (0x40000, 0x87), I/O stations (0x10000000, 0x8C), safety controllers
// (0x20000000, 0x94); walked in this order.
extern const S_Sercos3DeviceTypeToSelectionMask g_arrSercos3DeviceTypeToSelectionMask[kSercos3DeviceTypeCount];

// Admission bits: one addressed device, every device of one type (instance
// -1), every device (the wildcard {0, -1, 0}).
constexpr uint32_t kSercosAdmitOne = 0x1;
constexpr uint32_t kSercosAdmitType = 0x2;
constexpr uint32_t kSercosAdmitAll = 0x4;
// Selections: the three axis kinds; axes, power supplies, I/O stations
// and safety controllers.
constexpr uint32_t kSercosSelectAxes = 0xFF;
constexpr uint32_t kSercosSelectAll = 0xF00F00FF;

// The module type under which the I/O configuration lists the devices of
// a table entry: its type byte + 0x8000; 0 for an entry outside the table.
uint32_t GetSercos3DeviceConnectorType(uint32_t ulEntry);
// Whether a function with these masks may act on table entry ulEntry for
// the address.
bool TestAccessMaskAndAllowedCall(S_LogicalAddress stLogAdr, uint32_t ulEntry, uint32_t ulAdmission,
                                  uint32_t ulSelection);
// The Sercos device behind a connector: its driver's object, bound to its
// parameter data and, unless the address's instance is -1, at the
// address; else null. bDebug logs the steps (module 76, submodule 4).
CL_SercosDevice* GetSercosDeviceFromConnector(tagIoConfigConnector* pConnector, S_LogicalAddress stLogAdr,
                                              bool bDebug);

class CL_SercosDeviceStaticContr {
 public:
  // Stands for every Sercos device.
  static const S_LogicalAddress cstLogicalAddressAllTypes;
  static constexpr int kDebugModule = 76;
  static constexpr int kDebugSubmoduleDevice = 1;
  static constexpr int kDebugSubmoduleRegistry = 4;
  static constexpr int kDebugLevelDevice = 8;
  static constexpr uint32_t kDebugMaskNRTIPAddr = 0xBFFFFFFF;

  CL_SercosDeviceStaticContr();

  // Called by every container's constructor: appended while fewer than six
  // are registered, else left out silently.
  static void RegisterSercosDeviceContr(CL_SercosDeviceContr* pContr);
  static int32_t GetNumberOfSercosDeviceContr() { return m_slNumberOfSercosDevice; }
  // The container in slot i (registration order), null outside.
  static CL_SercosDeviceContr* GetSercosDeviceContr(int32_t lSlot);
  // The registered container of a type byte (0x84, 0x87, ...), or of a
  // selection bit; null when none.
  static CL_SercosDeviceContr* GetSercosDeviceContrFromType(uint32_t ulTypeByte);
  static CL_SercosDeviceContr* GetSercosDeviceContrFromSelection(uint32_t ulSelectionMask);

  // The object at the address, as an axis (its type is not tested) or as
  // a Sercos device; null when there is none. The axis class lies above
  // the registry: the caller, which names it, completes the type.
  template <class Axis = CL_Axis>
  static Axis* GetAxisInstanceFromAllSercosDevices(S_LogicalAddress stLogAdr) {
    return static_cast<Axis*>(GetSercosDeviceInstanceFromAllSercosDevices(stLogAdr));
  }
  template <class Axis = CL_Axis>
  static Axis* GetAxisInstanceFromAllSercosDevices(int lLogAdr) {
    return static_cast<Axis*>(GetSercosDeviceInstanceFromAllSercosDevices(lLogAdr));
  }
  static CL_SercosDevice* GetSercosDeviceInstanceFromAllSercosDevices(S_LogicalAddress stLogAdr);
  // The same by the packed address.
  static CL_SercosDevice* GetSercosDeviceInstanceFromAllSercosDevices(int lLogAdr);
  // The drive delays of the axis at the address; 0.0 without object or drive.
  static double GetDrivePosDelayMS(S_LogicalAddress stLogAdr);
  static double GetDriveRefPosDelayMS(S_LogicalAddress stLogAdr);
  static int32_t GetMaxNumOfAxis() { return 0; }

  // Readiness of the addressed axes (packed address; 0 or the wildcard:
  // all). True when there is none.
  static bool TestAxisReady(int lLogAdr);
  static bool TestStateLTReady(int lLogAdr);
  // False at the first ready axis.
  static bool TestNotAxisReady(int lLogAdr);
  // Controller stop by source on the addressed axes: the first non-zero
  // result, else 0.
  static int32_t SysSetControllerStop(int lLogAdr);
  static int32_t SysResetControllerStop(int lLogAdr);
  static int32_t DiagSetControllerStop(int lLogAdr);
  static int32_t DiagResetControllerStop(int lLogAdr);
  // Controller enable by source on the addressed axes, power supplies, I/O
  // stations and safety controllers: the first non-zero result, else 0.
  static int32_t SysSetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t SysResetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t DiagSetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t DiagResetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t UserSetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t UserResetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t SercosSetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t SercosResetControllerEnable(S_LogicalAddress stLogAdr);
  static int32_t ControllerEnableReset(int lLogAdr);
  // The priority of every axis's diagnosis task: true when every one took it.
  static bool SetPriority(int32_t lPriority);

  // On every axis, through its IEC handler: both job buffers cleared, both
  // limited to one entry, the jobs cleared, overload monitoring off. The
  // first non-zero result, else 0; -1 when there is no axis.
  static int32_t AxisBufClearAllAxisBoth();
  static int32_t AxisBufSetMaxEntriesTo1AllAxisBoth();
  static int32_t JobClearAllAxis();
  static int32_t OverloadOffAll();

  // The status word of the Sercos slave of the device at the address; -1
  // without such a device or slave.
  static int32_t GetSercosStatusWord(S_LogicalAddress stLogAdr);

  // Prints the table and calls each container's Show (console).
  static void Show();
  // Logs the table into the debug log (module 76, submodule 4 raised).
  static void ShowSercosDeviceStaticContr();

  // The walk: fnVisit(device, context) for every device the address
  // selects under the masks, in table order; a false answer ends it. The
  // number of devices visited. Nothing without the runtime's I/O manager.
  using PFN_VISIT = bool (*)(CL_SercosDevice* pDevice, void* pvContext);
  static int32_t WalkSercosDevices(S_LogicalAddress stLogAdr, uint32_t ulAdmission, uint32_t ulSelection,
                                   PFN_VISIT pfnVisit, void* pvContext);
  template <class F>
  static int32_t ForEachSercosDevice(S_LogicalAddress stLogAdr, uint32_t ulAdmission, uint32_t ulSelection, F&& fn) {
    return WalkSercosDevices(
        stLogAdr, ulAdmission, ulSelection,
        [](CL_SercosDevice* p, void* pv) { return (*static_cast<F*>(pv))(p); }, &fn);
  }

  // The walks of the registry's operations: an operation of the device's
  // controller-enable logic (first non-zero result, every device called),
  // of its diagnosis object (true when every call answered true), of the
  // axis's state machine (false at the first false, or at the first true;
  // devices that are no axes are skipped).
  static int32_t CallFuncInt32ResNoPar(int32_t (CL_SercosDeviceCtrl::*pfn)(), S_LogicalAddress stLogAdr,
                                       uint32_t ulAdmission, uint32_t ulSelection);
  static bool CallFuncBoolResParInt32(bool (CL_SercosDiag::*pfn)(int32_t), int32_t lPar, S_LogicalAddress stLogAdr,
                                      uint32_t ulAdmission, uint32_t ulSelection);
  static bool CallFuncBoolResFirstFalseNoPar(bool (CL_SercosAxisSm::*pfn)(), S_LogicalAddress stLogAdr,
                                             uint32_t ulAdmission, uint32_t ulSelection);
  static bool CallFuncBoolResFirsttrueAsFalseNoPar(bool (CL_SercosAxisSm::*pfn)(), S_LogicalAddress stLogAdr,
                                                   uint32_t ulAdmission, uint32_t ulSelection);

  // Boot step: makes the one instance and connects the controller's and
  // the diagnosis's calls to the registry.
  static void Create();

  static CL_SercosDeviceContr* m_spSercosDeviceContr[SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR];
  static int32_t m_slNumberOfSercosDevice;
};

extern CL_SercosDeviceStaticContr* g_pSercosDeviceStaticContr;

extern "C" {
// Shell functions.
void SercosDeviceContrShow(void);
void ShowSercosDeviceStaticContr(void);
void SercosDeviceDebugNRTIPAddrOn(void);
void SercosDeviceDebugLowOn(void);
void SercosDeviceDebugOff(void);
}
