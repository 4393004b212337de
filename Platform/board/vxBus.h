#pragma once
// The device bus of the driver model over the board's simulated PCI space:
// a driver registers with a list of PCI ids; for every matching function a
// device is made and the driver's three instance steps run at once. Once
// the network stack is up (in the process it is from the start) the
// multiplexer-connect method of every device runs, at registration for
// devices that come later. Devices have one interrupt (index 0), the
// function's PCI interrupt line on the board's controller, and instance
// parameters: the driver's defaults, which the test side may override.
// An MII bus without PHY stands for the media of devices that have one.

#include <cstdint>

#include "vxWorks.h"

struct VXB_DEVICE;
using VXB_DEVICE_ID = VXB_DEVICE*;
using VXB_METHOD_ID = const char*;

// Method ids.
extern "C" {
extern const char miiRead_desc[];
extern const char miiWrite_desc[];
extern const char miiMediaUpdate_desc[];
extern const char muxDevConnect_desc[];
extern const char vxbDrvUnlink_desc[];
}
#define DEVMETHOD_CALL(name) (name##_desc)
#define DEVMETHOD_END {nullptr, nullptr}

struct DRIVER_METHOD {
  VXB_METHOD_ID devMethodId;
  FUNCPTR handler;
};

struct DRIVER_INITIALIZATION {
  void (*devInstanceInit)(VXB_DEVICE_ID pDev);
  void (*devInstanceInit2)(VXB_DEVICE_ID pDev);
  void (*devInstanceConnect)(VXB_DEVICE_ID pDev);
};

enum : int { VXB_PARAM_END_OF_LIST = 0, VXB_PARAM_INT32 = 1, VXB_PARAM_POINTER = 4 };
union VXB_INST_PARAM_VALUE {
  int32_t int32Val;
  void* pValue;
};
struct VXB_PARAMETERS {
  const char* paramName;
  int paramType;
  VXB_INST_PARAM_VALUE value;
};

enum : uint32_t {
  VXB_DEVID_DEVICE = 0,
  VXB_BUSID_PCI = 3,
  VXBUS_VERSION_4 = 0x40000,
  VXB_MAXNAMELEN = 32,
};

struct DRIVER_REGISTRATION {
  DRIVER_REGISTRATION* pNext;
  uint32_t devID;
  uint32_t busID;
  uint32_t vxbVersion;
  char drvName[VXB_MAXNAMELEN];
  DRIVER_INITIALIZATION* pDrvBusFuncs;
  DRIVER_METHOD* pMethods;
  FUNCPTR devProbe;  // null: every listed id is taken
  VXB_PARAMETERS* pParamDefaults;
};

struct PCI_DEVVEND {
  uint16_t pciDevId;
  uint16_t pciVendId;
};
struct PCI_DRIVER_REGISTRATION {
  DRIVER_REGISTRATION b;
  int idListLen;
  PCI_DEVVEND* idList;
};

struct VXB_DEVICE {
  VXB_DEVICE* pNext;
  VXB_DEVICE* pParentBus;
  int versionCounter;
  int unitNumber;
  void* pAccess;
  DRIVER_METHOD* pMethods;
  void* pRegBase[6];
  uint32_t regBaseFlags[6];
  void* pBusSpecificDevInfo;
  uint32_t busID;
  void* pIntrInfo;
  const char* pName;
  DRIVER_REGISTRATION* pDriver;
  void* pDrvCtrl;
  uint32_t flags;
  // The PCI function and its interrupt line.
  int pciBus, pciDevice, pciFunction;
  int irq;
};

// Media of an MII bus.
struct END_MEDIALIST {
  int endMediaListLen;
  uint32_t endMediaListDefault;
  uint32_t endMediaList[1];
};
enum : uint32_t {
  IFM_ETHER = 0x20,
  IFM_NONE = 0x2,
  IFM_100_TX = 0x6,
  IFM_TMASK = 0x1F,
  IFM_AVALID = 0x1,
  IFM_ACTIVE = 0x2,
};

using VXB_DMA_TAG_ID = void*;

extern "C" {

// Stands in for vxbDevRegister: ERROR for a null or unknown-bus record or
// a driver name registered already.
STATUS vxbDevRegister(DRIVER_REGISTRATION* pDriver);
// Stands in for vxbNextUnitGet: the device's unit among those of its
// driver.
STATUS vxbNextUnitGet(VXB_DEVICE_ID pDev);
// Stands in for vxbInstParamByNameGet: ERROR for an unknown name or type.
STATUS vxbInstParamByNameGet(VXB_DEVICE_ID pDev, const char* pName, int type, VXB_INST_PARAM_VALUE* pValue);
// Stand in for vxbIntConnect / vxbIntDisconnect / vxbIntEnable /
// vxbIntDisable: interrupt index 0 of the device only.
STATUS vxbIntConnect(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR pIsr, void* pArg);
STATUS vxbIntDisconnect(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR pIsr, void* pArg);
STATUS vxbIntEnable(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR pIsr, void* pArg);
STATUS vxbIntDisable(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR pIsr, void* pArg);
// Stands in for vxbDevMethodGet: the driver's handler, or null.
FUNCPTR vxbDevMethodGet(VXB_DEVICE_ID pDev, VXB_METHOD_ID method);
// Stands in for vxbDevMethodRun: the method on every device with it.
STATUS vxbDevMethodRun(VXB_METHOD_ID method, void* pArg);
// Stands in for vxbDmaBufTagParentGet: the device's parent tag.
VXB_DMA_TAG_ID vxbDmaBufTagParentGet(VXB_DEVICE_ID pDev, int pRes);
// Stands in for the network start's connection of the drivers: the
// network is up; every device's multiplexer-connect method runs.
STATUS usrNetEndDevStart(void);

// The MII bus of a device, without PHY: one medium, Ethernet with no
// media type (IFM_ETHER | IFM_NONE), always valid and active.
STATUS miiBusCreate(VXB_DEVICE_ID pDev, VXB_DEVICE_ID* ppMiiDev);
STATUS miiBusDelete(VXB_DEVICE_ID pMiiDev);
STATUS miiBusMediaListGet(VXB_DEVICE_ID pMiiDev, END_MEDIALIST** ppList);
STATUS miiBusModeSet(VXB_DEVICE_ID pMiiDev, uint32_t media);
STATUS miiBusModeGet(VXB_DEVICE_ID pMiiDev, uint32_t* pMedia, uint32_t* pStatus);

}  // extern "C"

namespace host {

// Test side: instance parameter of a driver's unit (overrides its
// default); the network not yet up (false) or up.
void vxbParamSet(const char* pDrvName, int unit, const char* pName, long value);
void vxbNetworkSetUp(bool bUp);
// Test side: the devices of a driver (its instances).
VXB_DEVICE_ID vxbDeviceOf(const char* pDrvName, int unit);
// Test side: registrations, devices and parameters forgotten, the network
// up. Devices must have been unlinked.
void vxbReset();
// Test side: the MII bus reports this status from now on.
void miiBusStatusSet(VXB_DEVICE_ID pMiiDev, uint32_t status);

}  // namespace host
