#pragma once
// A zero-terminated text of at most size - 1 characters in a buffer of
// the owner or of its own. A longer text is stored cut with -103; the
// bytes behind the terminator are zero.

#include <cstdint>

#include "Kel7Par.h"

class CL_Kel7StringPar : public CL_Kel7Par {
 public:
  CL_Kel7StringPar(unsigned int ulSize, char* pcBuffer);
  explicit CL_Kel7StringPar(unsigned int ulSize);
  CL_Kel7StringPar(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                   CL_Kel7ObjMitPar* pOwner, char* pcBuffer, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                   CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst);
  CL_Kel7StringPar(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                   CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                   CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst);
  ~CL_Kel7StringPar() override;
  CL_Kel7StringPar(const CL_Kel7StringPar&) = delete;
  CL_Kel7StringPar& operator=(const CL_Kel7StringPar&) = delete;

  int32_t GibTypCode() const override { return KEL7PAR_TYP_STRING; }
  void* GibParAdr() const override { return m_pcPar; }
  int32_t GibGroesse() const override { return static_cast<int32_t>(m_ulMaxLen + 1); }
  // The whole buffer, GibGroesse() bytes.
  int32_t LesePar(void* pBuffer) override;
  int32_t SchreibPar(void* pText) override;
  void SetParAdr(void* pBuffer) override { m_pcPar = static_cast<char*>(pBuffer); }
  void ShowProperties() override;

 private:
  uint32_t m_ulMaxLen;
  char* m_pcPar;
  char* m_pcOwn = nullptr;
};
