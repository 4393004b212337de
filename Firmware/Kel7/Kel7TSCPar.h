#pragma once
// A duration in time-stamp-counter ticks of the owner, read as unsigned
// 32-bit microseconds (low 32 bits). Limits, writes and the dump are
// those of the unsigned 32-bit parameter, on its own storage; without a
// tick variable it reads that storage.

#include <cstdint>

#include "Kel7NumPar.h"

class CL_Kel7TSCPar : public CL_Kel7Uint32Par {
 public:
  CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init, uint64_t* pudlTicks);
  CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init);
  CL_Kel7TSCPar(uint32_t min, uint32_t max, uint64_t* pudlTicks);
  CL_Kel7TSCPar(uint32_t min, uint32_t max);
  CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init, int lLogAdr, const char* pcAccess, const char* pcName,
                CL_Kel7ObjMitPar* pOwner, uint64_t* pudlTicks, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst);
  CL_Kel7TSCPar(uint32_t min, uint32_t max, uint32_t init, int lLogAdr, const char* pcAccess, const char* pcName,
                CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst);
  CL_Kel7TSCPar(uint32_t min, uint32_t max, int lLogAdr, const char* pcAccess, const char* pcName,
                CL_Kel7ObjMitPar* pOwner, uint64_t* pudlTicks, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst);
  CL_Kel7TSCPar(uint32_t min, uint32_t max, int lLogAdr, const char* pcAccess, const char* pcName,
                CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst);

  void* GibParAdr() const override;
  int32_t LesePar(void* pBuffer) override;

 private:
  // Its own converting LesePar counts as the read method "AF" and "AS" ask for.
  void RegistriereTSC(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                      Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                      CL_Kel7AnyObjekt* pSchreibInst);

  uint64_t* m_pudlTicks = nullptr;
};
