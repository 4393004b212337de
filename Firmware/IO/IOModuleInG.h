#pragma once
// A digital input group of an I/O module: "Bit0_7" and "Active0_7" are
// the low bytes of the module's input-group words, or of its touch-probe
// words for a group made under the touch-probe type byte 0x7E. The
// group's point children find their bit numbers through it.

#include <cstdint>

#include "DiagProperties.h"
#include "IOGBase.h"

class CL_Kel7Uint8Par;

class CL_IOModuleInG : public CL_IOGInGrp, public CL_DiagProperties {
 public:
  static constexpr int32_t kParAnzahl = 19;
  static constexpr int32_t kParBit07 = 1;
  static constexpr int32_t kParActive07 = 18;
  static constexpr uint32_t kTypMInG = 0x7E;

  explicit CL_IOModuleInG(S_LogicalAddress stLogAdr);
  CL_IOModuleInG(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_IOModuleInG() override;

  void RegisterBaseParameter() override;
  int32_t InitAfterSetFatherObject() override;
  void ResetDiag() override;
  void Show() override;
  // The lowest packed address among the children of type lTyp (type byte
  // << 24), computed once; 0 when none matches.
  int32_t GetChildMinLogAdr(int32_t lTyp);

  int32_t m_lChildMinLogAdr = 0;
  bool m_bMInG;  // a touch-probe group
  CL_Kel7Uint8Par* m_pParActive07 = nullptr;
  CL_Kel7Uint8Par* m_pParBit07 = nullptr;
};

// What input and touch-probe input groups share.
namespace io_module {
// Registers "Bit0_7" (read through the parameter's own read operation)
// and "Active0_7" in the input-group class.
void RegisterInGroup(CL_Kel7ObjMitPar* pObj, CL_Kel7Uint8Par*& rpActive, CL_Kel7Uint8Par*& rpBit);
// Binds both to the module that is the group's father: the touch-probe
// words with bMInG; -1 without module.
int32_t BindInGroup(CL_Kel7ObjMitPar* pObj, CL_Kel7Uint8Par* pActive, CL_Kel7Uint8Par* pBit, bool bMInG);
// GetChildMinLogAdr of a group, with its kept result.
int32_t KeptChildMinLogAdr(const CL_Kel7ParZugriffe* pGroup, int32_t& rlKept, int32_t lTyp);
}  // namespace io_module
