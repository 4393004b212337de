#include "Kel7BoolPar.h"

#include <cstdio>

CL_Kel7BoolPar::CL_Kel7BoolPar(bool bDefault, uint8_t* pucVar) : m_pucPar(pucVar) { *m_pucPar = bDefault ? 1 : 0; }

CL_Kel7BoolPar::CL_Kel7BoolPar(bool bDefault) : m_ucOwn(bDefault ? 1 : 0) {}

CL_Kel7BoolPar::CL_Kel7BoolPar(uint8_t* pucVar) : m_pucPar(pucVar) {}

CL_Kel7BoolPar::CL_Kel7BoolPar() {}

CL_Kel7BoolPar::CL_Kel7BoolPar(bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName,
                               CL_Kel7ObjMitPar* pOwner, uint8_t* pucVar, Kel7ParMethode pfnLese,
                               Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7BoolPar(bDefault, pucVar) {
  Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7BoolPar::CL_Kel7BoolPar(bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName,
                               CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                               CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7BoolPar(bDefault) {
  Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7BoolPar::CL_Kel7BoolPar(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                               uint8_t* pucVar, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                               CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7BoolPar(pucVar) {
  Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7BoolPar::CL_Kel7BoolPar(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                               Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                               CL_Kel7AnyObjekt* pSchreibInst) {
  Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

int32_t CL_Kel7BoolPar::LesePar(void* pBuffer) {
  *static_cast<uint8_t*>(pBuffer) = *m_pucPar;
  return 0;
}

int32_t CL_Kel7BoolPar::SchreibPar(void* pBuffer) {
  *m_pucPar = *static_cast<const uint8_t*>(pBuffer);
  return 0;
}

void CL_Kel7BoolPar::ShowProperties() {
  ShowKopf("CL_Kel7BoolPar");
  printf("Par content %u\n", *m_pucPar);
}
