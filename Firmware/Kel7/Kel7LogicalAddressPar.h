#pragma once
// A logical address as a parameter: 12 bytes in its own storage, the
// invalid address until written, no check.

#include "Kel7LogicalAddress.h"
#include "Kel7Par.h"

class CL_Kel7LogicalAddressPar : public CL_Kel7Par {
 public:
  CL_Kel7LogicalAddressPar(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                           Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                           CL_Kel7AnyObjekt* pSchreibInst);

  int32_t GibTypCode() const override { return KEL7PAR_TYP_LOGICAL_ADDRESS; }
  void* GibParAdr() const override { return m_pstPar; }
  int32_t GibGroesse() const override { return sizeof(S_LogicalAddress); }
  int32_t LesePar(void* pBuffer) override;
  int32_t SchreibPar(void* pBuffer) override;
  void SetParAdr(void* pVar) override;
  void ShowProperties() override;

 private:
  S_LogicalAddress m_stOwn = cstLogicalAddressInvalid;
  S_LogicalAddress* m_pstPar = &m_stOwn;
};
