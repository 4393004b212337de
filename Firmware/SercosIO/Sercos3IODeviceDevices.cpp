// The I/O stations that their device component makes, one per station
// connector of the I/O configuration, the component instance's diagnosis
// state the station sets, and the configuration's children it lays out.
#include "Sercos3IODevice.h"
#include "Sercos3IODeviceDevices.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CM.h"
#include "CmpOrimDevice.h"
#include "CmpOrimSercosDevices.h"
#include "GlobalSeams.h"
#include "IoDrvOrim.h"
#include "Vez2.h"

int32_t Sercos3SetResetDeviceDiagState(uint32_t ulClassId, uint32_t ulInstance, uint32_t ulState, bool bSet) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return 0;
  RTS_RESULT r = ERR_OK;
  IBase* pInstance = pCM->ICMGetInstance(static_cast<CLASSID>(ulClassId), static_cast<OBJID>(ulInstance), &r);
  if (pInstance == nullptr) return 0;
  auto* pItf = static_cast<ICmpOrimDeviceDiag*>(pInstance->QueryInterface(pInstance, ulClassId, &r));
  if (pItf == nullptr) return 0;
  const RTS_RESULT lResult = pItf->ISetResetDeviceDiagState(ulState, bSet);
  pItf->Release(pItf);
  return static_cast<int32_t>(lResult);
}

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewSercos3IODevice(S_LogicalAddress stLogAdr) {
  return new CL_Sercos3IODevice(stLogAdr, true, nullptr, 0, false, false, CL_Sercos3IODevice::kDeviceType, nullptr);
}

int32_t SetResetDeviceDiagState(uint32_t ulInstance, uint32_t ulState, bool bSet) {
  return Sercos3SetResetDeviceDiagState(CLASSID_CCmpOrimSercos3IODevice, ulInstance, ulState, bSet);
}

// The main component's driver object knows the configuration's children.
int32_t GetChildConnectorList(tagIoConfigConnector* pFather, std::vector<tagIoConfigConnector*>* pList) {
  if (g_pCIoDrvOrim == nullptr || pList == nullptr) return -1;
  return static_cast<int32_t>(g_pCIoDrvOrim->IGetChildConnectorList(pFather, pList));
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewSercos3IODevice, &NewSercos3IODevice);
GLOBAL_SEAM_LINK(CL_Sercos3IODeviceNeighbours, m_pfnSetResetDeviceDiagState, &SetResetDeviceDiagState);
GLOBAL_SEAM_LINK(CL_Sercos3IODeviceNeighbours, m_pfnGetChildConnectorList, &GetChildConnectorList);
