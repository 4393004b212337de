#include "Kel7TSCPar.h"

#include <cstring>

#include "TimeDiff.h"

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init, uint64_t* pudlTicks)
    : CL_Kel7Uint32Par(min, max, init), m_pudlTicks(pudlTicks) {}

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init) : CL_Kel7Uint32Par(min, max, init) {}

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max, uint64_t* pudlTicks)
    : CL_Kel7Uint32Par(min, max), m_pudlTicks(pudlTicks) {}

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max) : CL_Kel7Uint32Par(min, max) {}

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init, int lLogAdr, const char* pcAccess,
                             const char* pcName, CL_Kel7ObjMitPar* pOwner, uint64_t* pudlTicks,
                             Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                             CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7Uint32Par(min, max, init), m_pudlTicks(pudlTicks) {
  RegistriereTSC(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init, int lLogAdr, const char* pcAccess,
                             const char* pcName, CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese,
                             Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7Uint32Par(min, max, init) {
  RegistriereTSC(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max, int lLogAdr, const char* pcAccess, const char* pcName,
                             CL_Kel7ObjMitPar* pOwner, uint64_t* pudlTicks, Kel7ParMethode pfnLese,
                             Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7Uint32Par(min, max), m_pudlTicks(pudlTicks) {
  RegistriereTSC(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7TSCPar::CL_Kel7TSCPar(uint32_t min, uint32_t max, int lLogAdr, const char* pcAccess, const char* pcName,
                             CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                             CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7Uint32Par(min, max) {
  RegistriereTSC(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

void CL_Kel7TSCPar::RegistriereTSC(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                                   Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                                   CL_Kel7AnyObjekt* pSchreibInst) {
  bool bNoSchreib = pfnSchreib == nullptr;
  if (pfnLese == nullptr) pfnLese = Kel7Methode(&CL_Kel7Par::LesePar);
  if (bNoSchreib) pfnSchreib = Kel7Methode(&CL_Kel7Par::SchreibPar);
  RegisterParameter(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, false, bNoSchreib, pLeseInst,
                    pSchreibInst);
}

void* CL_Kel7TSCPar::GibParAdr() const {
  return m_pudlTicks != nullptr ? static_cast<void*>(m_pudlTicks) : CL_Kel7Uint32Par::GibParAdr();
}

int32_t CL_Kel7TSCPar::LesePar(void* pBuffer) {
  if (m_pudlTicks == nullptr) return CL_Kel7Uint32Par::LesePar(pBuffer);
  uint32_t ulUs = static_cast<uint32_t>(CL_TimeDiff::CalculateTimeDiffInt(*m_pudlTicks) / 1000);
  memcpy(pBuffer, &ulUs, sizeof ulUs);
  return 0;
}
