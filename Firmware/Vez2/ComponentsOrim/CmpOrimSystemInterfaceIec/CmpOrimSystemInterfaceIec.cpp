#include "CmpOrimSystemInterfaceIec.h"

#include <cstring>

#include "IoDrvOrim.h"
#include "ProfilContr.h"
#include "Sercos3DeviceIecLib.h"

CMP_CM_STATICS

RTS_UI8 UpdateIoExtendedConfiguration(UpdateIoExtendedConfiguration_struct* p) {
  p->bResult = static_cast<RTS_UI8>(CL_IoDrvOrim::UpdateIoExtendedConfigurationIec(p->pList.get(), p->diCount));
  return p->bResult;
}

RTS_I32 ProfilLoad(ProfilLoad_struct* p) {
  // The program's text need not end inside its field.
  char acName[sizeof p->sName + 1];
  memcpy(acName, p->sName, sizeof p->sName);
  acName[sizeof p->sName] = '\0';
  p->diResult = CL_ProfilContr::IecProfilLoad(acName);
  return p->diResult;
}

RTS_I32 ProfilDelete(ProfilDelete_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilDelete(p->diProfileID);
  return p->diResult;
}

RTS_I32 ProfilCompute(ProfilCompute_struct* p) {
  p->diResult =
      CL_ProfilContr::IecProfilCompute(p->diProfileID, p->lrX, p->lrX0, p->lrY0, p->lrXScale, p->lrYScale, p->plrY.get());
  return p->diResult;
}

RTS_I32 ProfilSetKoeff(ProfilSetKoeff_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilSetKoeff(p->diProfileID, p->lrKoeff[0], p->lrKoeff[1], p->lrKoeff[2],
                                                  p->lrKoeff[3], p->lrKoeff[4]);
  return p->diResult;
}

RTS_I32 ProfilSetC(ProfilSetC_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilSetC(p->diProfileID, p->lrC);
  return p->diResult;
}

RTS_I32 ProfilSetLambda(ProfilSetLambda_struct* p) {
  p->diResult = CL_ProfilContr::IecProfilSetLambda(p->diProfileID, p->lrLambda);
  return p->diResult;
}

RTS_I32 ProfilSetParam(ProfilSetParam_struct* p) {
  Ptr32<double>* v = p->plrValue;
  p->diResult = CL_ProfilContr::IecProfilSetParam(p->diProfileID, p->diMirror, p->diParamCode, v[0].get(),
                                                  v[1].get(), v[2].get(), v[3].get(), v[4].get(), v[5].get(),
                                                  v[6].get());
  return p->diResult;
}

/* ---- component ------------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Its own functions, then those of the Sercos III devices, each by its
// name.
#define CMPORIMSYSTEMINTERFACEIEC_SERCOS3_EXPORT(Name, Access, Selection, Combine) CMP_EXPORT_ONE(Name, 0, 0)
static RTS_RESULT ExportFunctions(void) {
  CMPORIMSYSTEMINTERFACEIEC_EXPORTS(CMP_EXPORT_ONE)
  SERCOS3_DEVICE_IEC_FUNCTIONS(CMPORIMSYSTEMINTERFACEIEC_SERCOS3_EXPORT)
  return ERR_OK;
}
#undef CMPORIMSYSTEMINTERFACEIEC_SERCOS3_EXPORT
CMP_WRAPPER_CLASS(CCmpOrimSystemInterfaceIec, ICmpOrimSystemInterfaceIec, ITFID_ICmpOrimSystemInterfaceIec,
                  CMPORIMSYSTEMINTERFACEIEC_API)
CMP_SINGLETON(CCmpOrimSystemInterfaceIec, ICmpOrimSystemInterfaceIec, CLASSID_CCmpOrimSystemInterfaceIec)
CMP_VERSION(CMP_VERSION_CmpOrimSystemInterfaceIec)
CMP_ENTRY(CmpOrimSystemInterfaceIec, CMPID_CmpOrimSystemInterfaceIec, CLASSID_CCmpOrimSystemInterfaceIec)
