// The physical encoders that the P_ENC device component makes, one per
// P_ENC connector of the I/O configuration, and their lookup as masters
// of the logical and the multi-input sum encoders.
#include "CmpOrimTolbus.h"
#include "GlobalSeams.h"
#include "LogGebBasic.h"
#include "PhyGeb.h"
#include "SumMEnc.h"

namespace {

// A failed allocation (or queue) throws; the component logs it and makes
// no object.
CL_Kel7ObjMitPar* NewPhyGeb(S_LogicalAddress stLogAdr) { return new CL_PhyGeb(stLogAdr); }

// The encoder of a packed master address (type and instance bytes).
CL_PhyGeb* Find(int32_t lLogAdr) { return CL_PhyGebContr::GetPhyGeb(lLogAdr); }

bool FindPhyGebMaster(int32_t lLogAdr, int32_t** pplWord, const char** ppcName) {
  CL_PhyGeb* p = Find(lLogAdr);
  if (p == nullptr) return false;
  *pplWord = p->GetVelocityRef();
  *ppcName = p->GibName();
  return true;
}

bool FindPhyGebSource(int32_t lLogAdr, S_SumMEncSource* pSource) {
  CL_PhyGeb* p = Find(lLogAdr);
  if (p == nullptr) return false;
  *pSource = {p->GetVelocityRef(), p};
  return true;
}

double PhyGebToUnits(void* pvObject, int32_t lWord) {
  return static_cast<const CL_PhyGeb*>(pvObject)->TransformVelocityToUnits(lWord);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimTolbusNeighbours, m_pfnNewPhyGeb, &NewPhyGeb);
GLOBAL_SEAM_LINK(CL_LogGebBasic, m_pfnFindPhyGeb, &FindPhyGebMaster);
GLOBAL_SEAM_LINK(CL_SumMEnc, m_pfnFindPhyGeb, &FindPhyGebSource);
GLOBAL_SEAM_LINK(CL_SumMEnc, m_pfnPhyGebToUnits, &PhyGebToUnits);
