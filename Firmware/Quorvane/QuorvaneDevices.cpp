// The controller object that its device component makes while the board
// classes are not in the image: the stand-in.
#include "CmpOrimQuorvane.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "QuorvaneStandIn.h"

namespace {

// The stand-in keeps the controller's own address.
CL_Kel7ObjMitPar* NewStandIn(S_LogicalAddress) { return NewQuorvaneStandIn(); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneStandIn, &NewStandIn);
