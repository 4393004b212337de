#include "vxBus.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "intLib.h"
#include "pciConfigLib.h"

extern "C" {
const char miiRead_desc[] = "miiRead";
const char miiWrite_desc[] = "miiWrite";
const char miiMediaUpdate_desc[] = "miiMediaUpdate";
const char muxDevConnect_desc[] = "muxDevConnect";
const char vxbDrvUnlink_desc[] = "vxbDrvUnlink";
}

namespace {

constexpr int kPciInterruptLine = 0x3C;

struct MiiBus {
  VXB_DEVICE dev;  // first: the device id is the bus
  END_MEDIALIST media;
  uint32_t mode;
  uint32_t status;
};

std::recursive_mutex s_lock;
std::vector<DRIVER_REGISTRATION*> s_drivers;
std::vector<std::unique_ptr<VXB_DEVICE>> s_devices;
std::vector<std::unique_ptr<MiiBus>> s_miiBuses;
std::map<std::string, long> s_params;  // "drv/unit/name"
bool s_bNetworkUp = true;
int s_parentTag;

std::string ParamKey(const char* drv, int unit, const char* name) {
  return std::string(drv) + "/" + std::to_string(unit) + "/" + name;
}

MiiBus* MiiOf(VXB_DEVICE_ID p) {
  for (auto& m : s_miiBuses)
    if (&m->dev == p) return m.get();
  return nullptr;
}

void Connect(VXB_DEVICE_ID pDev) {
  using Fn = STATUS (*)(VXB_DEVICE_ID, void*);
  if (FUNCPTR f = vxbDevMethodGet(pDev, DEVMETHOD_CALL(muxDevConnect))) reinterpret_cast<Fn>(f)(pDev, nullptr);
}

bool Known(VXB_DEVICE_ID pDev) {
  for (auto& d : s_devices)
    if (d.get() == pDev) return true;
  return false;
}

}  // namespace

extern "C" {

STATUS vxbDevRegister(DRIVER_REGISTRATION* pDriver) {
  if (pDriver == nullptr || pDriver->busID != VXB_BUSID_PCI || pDriver->pDrvBusFuncs == nullptr) return ERROR;
  std::vector<VXB_DEVICE_ID> made;
  {
    std::lock_guard<std::recursive_mutex> l(s_lock);
    for (DRIVER_REGISTRATION* d : s_drivers)
      if (std::strcmp(d->drvName, pDriver->drvName) == 0) return ERROR;
    s_drivers.push_back(pDriver);
    auto* pci = reinterpret_cast<PCI_DRIVER_REGISTRATION*>(pDriver);
    for (int i = 0; i < pci->idListLen && pci->idList != nullptr; ++i) {
      int bus, dev, fn;
      for (int index = 0; pciFindDevice(pci->idList[i].pciVendId, pci->idList[i].pciDevId, index, &bus, &dev, &fn) == 0;
           ++index) {
        auto p = std::make_unique<VXB_DEVICE>();
        std::memset(p.get(), 0, sizeof(VXB_DEVICE));
        p->busID = VXB_BUSID_PCI;
        p->pName = pDriver->drvName;
        p->pDriver = pDriver;
        p->pMethods = pDriver->pMethods;
        p->pciBus = bus, p->pciDevice = dev, p->pciFunction = fn;
        uint8_t line = 0xFF;
        pciConfigInByte(bus, dev, fn, kPciInterruptLine, &line);
        p->irq = line == 0xFF ? -1 : line;
        p->unitNumber = -1;
        made.push_back(p.get());
        s_devices.push_back(std::move(p));
      }
    }
  }
  // The driver's steps run outside the bus's lock: they call back into it.
  const DRIVER_INITIALIZATION* f = pDriver->pDrvBusFuncs;
  for (VXB_DEVICE_ID p : made)
    if (f->devInstanceInit != nullptr) f->devInstanceInit(p);
  for (VXB_DEVICE_ID p : made)
    if (f->devInstanceInit2 != nullptr) f->devInstanceInit2(p);
  for (VXB_DEVICE_ID p : made)
    if (f->devInstanceConnect != nullptr) f->devInstanceConnect(p);
  bool bUp;
  {
    std::lock_guard<std::recursive_mutex> l(s_lock);
    bUp = s_bNetworkUp;
  }
  if (bUp)
    for (VXB_DEVICE_ID p : made) Connect(p);
  return OK;
}

STATUS vxbNextUnitGet(VXB_DEVICE_ID pDev) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  if (pDev == nullptr || !Known(pDev)) return ERROR;
  int unit = 0;
  for (auto& d : s_devices) {
    if (d.get() == pDev) break;
    if (d->pDriver == pDev->pDriver) unit++;
  }
  pDev->unitNumber = unit;
  return OK;
}

STATUS vxbInstParamByNameGet(VXB_DEVICE_ID pDev, const char* pName, int type, VXB_INST_PARAM_VALUE* pValue) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  if (pDev == nullptr || pName == nullptr || pValue == nullptr || pDev->pDriver == nullptr) return ERROR;
  for (VXB_PARAMETERS* p = pDev->pDriver->pParamDefaults; p != nullptr && p->paramName != nullptr; ++p) {
    if (std::strcmp(p->paramName, pName) != 0) continue;
    if (p->paramType != type) return ERROR;
    *pValue = p->value;
    auto it = s_params.find(ParamKey(pDev->pDriver->drvName, pDev->unitNumber, pName));
    if (it != s_params.end()) {
      if (type == VXB_PARAM_INT32)
        pValue->int32Val = static_cast<int32_t>(it->second);
      else
        pValue->pValue = reinterpret_cast<void*>(it->second);
    }
    return OK;
  }
  return ERROR;
}

STATUS vxbIntConnect(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR pIsr, void* pArg) {
  if (pDev == nullptr || index != 0 || pIsr == nullptr || pDev->irq < 0) return ERROR;
  return intConnect(INUM_TO_IVEC(sysVectorIRQ0 + pDev->irq), pIsr, reinterpret_cast<_Vx_usr_arg_t>(pArg));
}

STATUS vxbIntDisconnect(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR pIsr, void* pArg) {
  if (pDev == nullptr || index != 0 || pIsr == nullptr || pDev->irq < 0) return ERROR;
  return intDisconnect(INUM_TO_IVEC(sysVectorIRQ0 + pDev->irq), pIsr, reinterpret_cast<_Vx_usr_arg_t>(pArg));
}

STATUS vxbIntEnable(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR, void*) {
  if (pDev == nullptr || index != 0 || pDev->irq < 0) return ERROR;
  return sysIntEnablePIC(pDev->irq);
}

STATUS vxbIntDisable(VXB_DEVICE_ID pDev, int index, VOIDFUNCPTR, void*) {
  if (pDev == nullptr || index != 0 || pDev->irq < 0) return ERROR;
  // The line is shared with the board's other sources: it stays on.
  return OK;
}

FUNCPTR vxbDevMethodGet(VXB_DEVICE_ID pDev, VXB_METHOD_ID method) {
  if (pDev == nullptr || method == nullptr) return nullptr;
  for (DRIVER_METHOD* m = pDev->pMethods; m != nullptr && m->devMethodId != nullptr; ++m)
    if (std::strcmp(m->devMethodId, method) == 0) return m->handler;
  return nullptr;
}

STATUS vxbDevMethodRun(VXB_METHOD_ID method, void* pArg) {
  std::vector<VXB_DEVICE_ID> all;
  {
    std::lock_guard<std::recursive_mutex> l(s_lock);
    for (auto& d : s_devices) all.push_back(d.get());
  }
  using Fn = STATUS (*)(VXB_DEVICE_ID, void*);
  for (VXB_DEVICE_ID p : all)
    if (FUNCPTR f = vxbDevMethodGet(p, method)) reinterpret_cast<Fn>(f)(p, pArg);
  return OK;
}

VXB_DMA_TAG_ID vxbDmaBufTagParentGet(VXB_DEVICE_ID pDev, int) { return pDev != nullptr ? &s_parentTag : nullptr; }

STATUS usrNetEndDevStart(void) {
  {
    std::lock_guard<std::recursive_mutex> l(s_lock);
    s_bNetworkUp = true;
  }
  return vxbDevMethodRun(DEVMETHOD_CALL(muxDevConnect), nullptr);
}

STATUS miiBusCreate(VXB_DEVICE_ID pDev, VXB_DEVICE_ID* ppMiiDev) {
  if (pDev == nullptr || ppMiiDev == nullptr) return ERROR;
  auto m = std::make_unique<MiiBus>();
  std::memset(&m->dev, 0, sizeof m->dev);
  m->dev.pName = "miiBus";
  m->dev.pParentBus = pDev;
  m->dev.irq = -1;
  m->media = END_MEDIALIST{1, IFM_ETHER | IFM_NONE, {IFM_ETHER | IFM_NONE}};
  m->mode = IFM_ETHER | IFM_NONE;
  m->status = IFM_AVALID | IFM_ACTIVE;
  std::lock_guard<std::recursive_mutex> l(s_lock);
  *ppMiiDev = &m->dev;
  s_miiBuses.push_back(std::move(m));
  return OK;
}

STATUS miiBusDelete(VXB_DEVICE_ID pMiiDev) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  for (auto it = s_miiBuses.begin(); it != s_miiBuses.end(); ++it) {
    if (&(*it)->dev == pMiiDev) {
      s_miiBuses.erase(it);
      return OK;
    }
  }
  return ERROR;
}

STATUS miiBusMediaListGet(VXB_DEVICE_ID pMiiDev, END_MEDIALIST** ppList) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  MiiBus* m = MiiOf(pMiiDev);
  if (m == nullptr || ppList == nullptr) return ERROR;
  *ppList = &m->media;
  return OK;
}

STATUS miiBusModeSet(VXB_DEVICE_ID pMiiDev, uint32_t media) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  MiiBus* m = MiiOf(pMiiDev);
  if (m == nullptr) return ERROR;
  m->mode = media;
  return OK;
}

STATUS miiBusModeGet(VXB_DEVICE_ID pMiiDev, uint32_t* pMedia, uint32_t* pStatus) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  MiiBus* m = MiiOf(pMiiDev);
  if (m == nullptr || pMedia == nullptr || pStatus == nullptr) return ERROR;
  *pMedia = m->mode;
  *pStatus = m->status;
  return OK;
}

}  // extern "C"

namespace host {

void vxbParamSet(const char* pDrvName, int unit, const char* pName, long value) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  s_params[ParamKey(pDrvName, unit, pName)] = value;
}

void vxbNetworkSetUp(bool bUp) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  s_bNetworkUp = bUp;
}

VXB_DEVICE_ID vxbDeviceOf(const char* pDrvName, int unit) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  for (auto& d : s_devices)
    if (pDrvName != nullptr && std::strcmp(d->pName, pDrvName) == 0 && d->unitNumber == unit) return d.get();
  return nullptr;
}

void vxbReset() {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  s_drivers.clear();
  s_devices.clear();
  s_miiBuses.clear();
  s_params.clear();
  s_bNetworkUp = true;
}

void miiBusStatusSet(VXB_DEVICE_ID pMiiDev, uint32_t status) {
  std::lock_guard<std::recursive_mutex> l(s_lock);
  if (MiiBus* m = MiiOf(pMiiDev)) m->status = status;
}

}  // namespace host
