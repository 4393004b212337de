#include "CmpOrimSystemInterfaceIec.h"

#include "IoDrvOrim.h"

CMP_CM_STATICS

RTS_UI8 UpdateIoExtendedConfiguration(UpdateIoExtendedConfiguration_struct* p) {
  p->bResult = static_cast<RTS_UI8>(CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(p->pList.get(), p->diCount));
  return p->bResult;
}

/* ---- component ------------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(CMPORIMSYSTEMINTERFACEIEC_EXPORTS)
CMP_WRAPPER_CLASS(CCmpOrimSystemInterfaceIec, ICmpOrimSystemInterfaceIec, ITFID_ICmpOrimSystemInterfaceIec,
                  CMPORIMSYSTEMINTERFACEIEC_API)
CMP_SINGLETON(CCmpOrimSystemInterfaceIec, ICmpOrimSystemInterfaceIec, CLASSID_CCmpOrimSystemInterfaceIec)
CMP_VERSION(CMP_VERSION_CmpOrimSystemInterfaceIec)
CMP_ENTRY(CmpOrimSystemInterfaceIec, CMPID_CmpOrimSystemInterfaceIec, CLASSID_CCmpOrimSystemInterfaceIec)
