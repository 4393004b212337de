#pragma once
// A boolean: one byte of the owner (or its own) copied unchanged both
// ways. Forms as the numeric parameters without limits: (def, var),
// (def), (var), (), and the registering forms with lLogAdr, access,
// name, owner before the variable and the methods.

#include <cstdint>

#include "Kel7Par.h"

class CL_Kel7BoolPar : public CL_Kel7Par {
 public:
  CL_Kel7BoolPar(bool bDefault, uint8_t* pucVar);
  explicit CL_Kel7BoolPar(bool bDefault);
  explicit CL_Kel7BoolPar(uint8_t* pucVar);
  CL_Kel7BoolPar();
  CL_Kel7BoolPar(bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                 uint8_t* pucVar, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                 CL_Kel7AnyObjekt* pSchreibInst);
  CL_Kel7BoolPar(bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                 Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                 CL_Kel7AnyObjekt* pSchreibInst);
  CL_Kel7BoolPar(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner, uint8_t* pucVar,
                 Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                 CL_Kel7AnyObjekt* pSchreibInst);
  CL_Kel7BoolPar(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                 Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                 CL_Kel7AnyObjekt* pSchreibInst);

  int32_t GibTypCode() const override { return KEL7PAR_TYP_BOOL; }
  void* GibParAdr() const override { return m_pucPar; }
  int32_t GibGroesse() const override { return 1; }
  int32_t LesePar(void* pBuffer) override;
  int32_t SchreibPar(void* pBuffer) override;
  void SetParAdr(void* pVar) override { m_pucPar = static_cast<uint8_t*>(pVar); }
  void ShowProperties() override;

 private:
  uint8_t m_ucOwn = 0;
  uint8_t* m_pucPar = &m_ucOwn;
};
