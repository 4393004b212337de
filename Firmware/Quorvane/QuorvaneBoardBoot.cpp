// The boot's board objects: the board FPGA object and the address map
// over its windows. The controller's module, which runs the boot, reaches
// them through its seam. The interrupt controller is the board object's
// own; for the controller stand-in it is made with the stand-in.
#include "QuorvanePCFpga.h"
#include "QuorvanePCIntContr.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvaneStandIn.h"
#include "QuorvaneStart.h"

namespace {
void BoardObjectsCreate(int32_t) {
  QuorvanePCFpgaCreate();
  QuorvanePCOrfbusQk1SercCreate();
}
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnBoardObjectsCreate, &BoardObjectsCreate);
GLOBAL_SEAM_LINK(CL_QuorvaneStandInNeighbours, m_pfnIntContrCreate, &QuorvanePCIntContrCreate);
}  // namespace
