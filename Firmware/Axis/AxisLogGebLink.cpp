// The axes' side of the logical encoders: an encoder on an axis master
// reads the drive's mechanical 24.8 reference velocity word.
#include "Axis.h"
#include "GlobalSeams.h"
#include "LogGebBasic.h"

namespace {

int32_t* AxisVelocityRef(CL_Axis* pAxis) { return pAxis != nullptr ? pAxis->GetMechRefVelocity24_8Ref() : nullptr; }

}  // namespace

GLOBAL_SEAM_LINK(CL_LogGebBasic, m_pfnAxisVelocityRef, &AxisVelocityRef);
