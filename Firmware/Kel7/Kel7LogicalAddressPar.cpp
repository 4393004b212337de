#include "Kel7LogicalAddressPar.h"

#include <cstring>

CL_Kel7LogicalAddressPar::CL_Kel7LogicalAddressPar(int lLogAdr, const char* pcAccess, const char* pcName,
                                                   CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese,
                                                   Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                                                   CL_Kel7AnyObjekt* pSchreibInst) {
  Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

int32_t CL_Kel7LogicalAddressPar::LesePar(void* pBuffer) {
  memcpy(pBuffer, m_pstPar, sizeof(S_LogicalAddress));
  return 0;
}

int32_t CL_Kel7LogicalAddressPar::SchreibPar(void* pBuffer) {
  memcpy(m_pstPar, pBuffer, sizeof(S_LogicalAddress));
  return 0;
}

void CL_Kel7LogicalAddressPar::SetParAdr(void* pVar) { m_pstPar = static_cast<S_LogicalAddress*>(pVar); }

void CL_Kel7LogicalAddressPar::ShowProperties() { ShowKopf("CL_Kel7LogicalAddressPar "); }
