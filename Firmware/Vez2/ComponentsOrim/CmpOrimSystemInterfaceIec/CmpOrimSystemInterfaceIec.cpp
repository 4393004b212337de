#include "CmpOrimSystemInterfaceIec.h"

#include <cstring>

#include "ComIec.h"
#include "IoDrvOrim.h"
#include "NvramController.h"
#include "ProfilContr.h"
#include "Sercos3DeviceIecLib.h"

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

RTS_UI8 GetNVRamStatus(GetNVRamStatus_struct* p) {
  // The controller records the call itself while recording is on.
  p->bResult = CL_NvramController::GetNVRamStatus() ? 1 : 0;
  return p->bResult;
}

/* ---- serial ports ------------------------------------------------------------------ */

namespace {

// The IEC side of the port at the record's address, or null; the result
// is preset to "none".
template <class R>
CL_ComIec* Port(R* p, const char* pcSignature) {
  const S_LogicalAddress stLogAdr = p->stLogAdr;
  p->Result = CL_ComIec::kNoneBound;
  return CmpOrimIecFindObject<CL_ComIec>(pcSignature, static_cast<RTS_UI16>(CL_ComIec::kModuleType), stLogAdr);
}

}  // namespace

RTS_I32 ComIecOpen(ComIecOpen_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecOpen();
  return p->Result;
}

RTS_I32 ComIecClose(ComIecClose_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecClose();
  return p->Result;
}

RTS_I32 ComIecGetReadCount(ComIecGetReadCount_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecGetReadCount();
  return p->Result;
}

RTS_I32 ComIecRead(ComIecRead_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecRead(p->pbyBuffer.get(), p->lLength);
  return p->Result;
}

RTS_I32 ComIecWrite(ComIecWrite_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecWrite(p->pbyBuffer.get(), p->lLength);
  return p->Result;
}

RTS_I32 ComIecIoctl(ComIecIoctl_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecIoctl(p->lRequest, p->lArgument);
  return p->Result;
}

RTS_I32 ComIecFlush(ComIecFlush_struct* p) {
  if (CL_ComIec* pCom = Port(p, __PRETTY_FUNCTION__)) p->Result = pCom->ComIecFlush(p->byFirst, p->bySecond);
  return p->Result;
}

/* ---- component ------------------------------------------------------------------- */

#define CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW(Name, Access, Selection, Combine) \
  CMP_ORIM_IEC_ROW(Name, Result, Forwarder),
static const S_CmpOrimIecRow s_aCmpOrimSystemInterfaceIecRows[] = {
    CMP_ORIM_IEC_ROW(UpdateIoExtendedConfiguration, bResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilLoad, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilDelete, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilCompute, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetKoeff, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetC, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetLambda, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(ProfilSetParam, diResult, Forwarder),
    CMP_ORIM_IEC_ROW(GetNVRamStatus, bResult, RecordedReader),
    CMP_ORIM_IEC_ROW(ComIecOpen, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecClose, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecGetReadCount, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecRead, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecWrite, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecIoctl, Result, ConnectorSearch),
    CMP_ORIM_IEC_ROW(ComIecFlush, Result, ConnectorSearch),
    SERCOS3_DEVICE_IEC_FUNCTIONS(CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW)};
#undef CMPORIMSYSTEMINTERFACEIEC_SERCOS3_ROW

CmpOrimIecRows CmpOrimSystemInterfaceIecRows() { return s_aCmpOrimSystemInterfaceIecRows; }

CMP_ORIM_IEC_LIBRARY(CmpOrimSystemInterfaceIec, CCmpOrimSystemInterfaceIec, ICmpOrimSystemInterfaceIec,
                     CmpOrimSystemInterfaceIecRows())
