#pragma once
// An object without parameters: every parameter operation is refused
// with -106 (and a diagnosis message, so a wrong address shows).

#include <cstdint>

#include "GlobalSeams.h"
#include "Kel7ParZugriffe.h"

class CL_Kel7ObjOhnePar : public CL_Kel7ParZugriffe {
 public:
  explicit CL_Kel7ObjOhnePar(int32_t lLogAdr);
  ~CL_Kel7ObjOhnePar() override;

  int32_t SchreibName(int lLogAdr, const char* pcName) override;
  const char* LeseName(S_LogicalAddress stLogAdr) const override;
  using CL_Kel7Identifizierbar::LeseName;

  int32_t SchreibPar(int lPar, void* pBuffer) override;
  int32_t LesePar(int lPar, void* pBuffer) override;
  int32_t SchreibParCom(int lPar, void* pBuffer, int* plSize) override;
  int32_t LeseParCom(int lPar, void* pBuffer, int* plSize) override;
  void* ErmittleParAdr(int lPar) const override;
  int32_t ErmittleParTypCode(int lPar) const override;
  Kel7ParMethode ErmittleSchreibParMethAdr(int lPar) const override;
  Kel7ParMethode ErmittleLeseParMethAdr(int lPar) const override;
  CL_Kel7Par* ErmittleParInstanz(int lPar) const override;
  CL_Kel7AnyObjekt* ErmittleLeseMethInstanz(int lPar) const override;
  CL_Kel7AnyObjekt* ErmittleSchreibMethInstanz(int lPar) const override;

  // Reports diagnosis 307 "UA L=<l in 8 hex digits>" from the object
  // once the diagnosis manager exists; -106.
  int32_t UnzulaessigerAufruf(int lPar) const;

  // Set by the diagnosis manager while it exists: queues a code with an
  // extended message from a packed address.
  using PFN_INSERT_MSG = int (*)(int lCode, int32_t lLogAdr, const char* pcExtMsg);
  static PFN_INSERT_MSG m_spfnInsertMsg;

  const char* GibTypName() const;

  CL_Kel7Name* m_pKel7TypName;
};
