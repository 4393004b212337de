#include "PSTvr48Diag.h"

#include <climits>

#include "PSTvr48.h"

// Entry i: the message raised when bit i of the class word becomes set;
// 0 raises the diagnosis base's message for an unconfigured bit.
const int lZK1PSTvr48ErrTab[32] = {0,   0,   0,   103, 0,   0,   0,   68,  69,  70,  0,
                                   0,   73,  0,   0,   0,   75,  137, 106, 105, 100, 111,
                                   112, 113, 144, 107, 336, 67,  114, 145, 319, 143};
const int lZK2PSTvr48ErrTab[32] = {0,   0,   0,   122, 0,   0,   0,   0,   0,   96,  0,
                                   0,   130, 0,   0,   0,   0,   140, 139, 0,   0,   115,
                                   116, 117, 141, 118, 146, 320, 120, 142, 95,  321};
const int lZK3PSTvr48ErrTab[1] = {0};

namespace {

// A parameter is registered by its type byte alone; the owner adds its
// instance.
int Par(int lLogAdr, int32_t lId) { return static_cast<int>((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) | lId); }

}  // namespace

CL_PSTvr48Diag::CL_PSTvr48Diag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, CL_SercosSlave* pSlave)
    : CL_SercosDiag(lLogAdr, pOwner, true, INT_MIN, INT_MAX, 0, Par(lLogAdr, PAR_DIAG_CLASS), "AD", "DiagClass",
                    INT_MIN, INT_MAX, 0, Par(lLogAdr, PAR_DIAG_CODE), "AD", "DiagCode", kDiagMsgLength,
                    Par(lLogAdr, PAR_DIAG_MSG), "AD", "DiagMsg", "", kDiagExtMsgLength,
                    Par(lLogAdr, PAR_DIAG_EXT_MSG), "AD", "DiagExtMsg", "", Par(lLogAdr, PAR_DIAG_SOURCE), "AD",
                    "DiagSource", kFilterMask, pSlave, lZK1PSTvr48ErrTab, lZK2PSTvr48ErrTab, lZK3PSTvr48ErrTab, 32,
                    32, 1, kIdnClass1, kIdnClass2, kIdnClass3, false) {}

void CL_PSTvr48Diag::Init(CL_PSTvr48* pPS) {
  m_pPSTvr48 = pPS;
  CL_SercosDiag::Init();
}

void CL_PSTvr48Diag::ResetDiagCallback() {
  if (m_pPSTvr48 != nullptr) m_pPSTvr48->ResetDiag();
}
