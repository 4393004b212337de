// Links the cycle's DIV_CLK programming to the master's run-up, which
// lives in a module of its own below the cycle, and the cycle's write
// method to the master's CycleTime parameter.
#include "GlobalSeams.h"
#include "Sercos3.h"

namespace {

GLOBAL_SEAM_LINK(CL_Sercos3, m_pfnActivateDivClk, [](CL_Sercos3* p) { p->ActivateDivClk(); });
GLOBAL_SEAM_LINK(CL_Sercos3, m_pfnWriteCycleTimePar, Kel7Methode(&CL_Sercos3::WriteCycleTime));

}  // namespace
