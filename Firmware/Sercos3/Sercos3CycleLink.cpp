// Links the cycle's DIV_CLK programming to the master's run-up, which
// lives in a module of its own below the cycle.
#include "Sercos3.h"

namespace {

const bool s_bLinked = [] {
  CL_Sercos3::m_pfnActivateDivClk = [](CL_Sercos3* p) { p->ActivateDivClk(); };
  return true;
}();

}  // namespace
