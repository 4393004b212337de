#pragma once
// One digital input point of an I/O module: "Value", "Filter" and
// "Active" are bits of the module's input-group words, the bit given by
// the point's place among its group's inputs.

#include <cstdint>

#include "DiagProperties.h"
#include "IOGBase.h"

class CL_IOModule;
class CL_Kel7BitPar;

class CL_IOModuleIn : public CL_IOGIn, public CL_DiagProperties {
 public:
  static constexpr int32_t kParAnzahl = 25;
  static constexpr int32_t kParValue = 1;
  static constexpr int32_t kParFilter = 11;
  static constexpr int32_t kParActive = 23;

  explicit CL_IOModuleIn(S_LogicalAddress stLogAdr);
  CL_IOModuleIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_IOModuleIn() override;

  void RegisterBaseParameter() override;
  // Binds the bits once the group and its module are known; -1 (unbound
  // for good) without them or for a bit beyond the parameters' byte.
  int32_t InitAfterSetFatherObject() override;
  void ResetDiag() override;
  void Show() override;

  CL_Kel7BitPar* m_pKel7BitParValue = nullptr;
  CL_Kel7BitPar* m_pKel7BitParActive = nullptr;
  CL_Kel7BitPar* m_pKel7BitParFilter = nullptr;
  CL_IOModule* m_pIOModule = nullptr;
};
