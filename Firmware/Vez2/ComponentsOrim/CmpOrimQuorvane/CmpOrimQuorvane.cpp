#include "CmpOrimQuorvane.h"

#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneMx03, "CL_QuorvaneMx03", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneOut, "CL_QuorvaneOut", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneOutGrp, "CL_QuorvaneOutGrp", 17,
                   E_SeamNeed::WhenProviderBuilt);

S_LogicalAddress S_CmpOrimQuorvaneOutGrpRow::Address(int) {
  return CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kLogAdr);
}

CMP_ORIM_DEVICE_ENTRY(CmpOrimQuorvane, S_CmpOrimQuorvaneRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimQuorvaneOut, S_CmpOrimQuorvaneOutRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimQuorvaneOutGrp, S_CmpOrimQuorvaneOutGrpRow)
