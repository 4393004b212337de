// The controller object that its device component makes: the board
// object; the stand-in stays for an image without the board classes.
#include "CmpOrimQuorvane.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "QuorvaneMx03.h"
#include "QuorvaneStandIn.h"

namespace {

// The stand-in keeps the controller's own address.
CL_Kel7ObjMitPar* NewStandIn(S_LogicalAddress) { return NewQuorvaneStandIn(); }

// The board object answers at the controller's own address, as every
// client and the configuration's parameters name it.
CL_Kel7ObjMitPar* NewMx03(S_LogicalAddress) { return NewQuorvaneMx03(CL_Quorvane::kLogAdr); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneStandIn, &NewStandIn);
GLOBAL_SEAM_LINK(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneMx03, &NewMx03);
