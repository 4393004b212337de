// The boot's board objects: the board FPGA object, the address map over
// its windows, then the interrupt controller on its line. The
// controller's module, which runs the boot, reaches them through its seam.
#include "QuorvanePCFpga.h"
#include "QuorvanePCIntContr.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvaneStart.h"

namespace {
void BoardObjectsCreate(int32_t) {
  QuorvanePCFpgaCreate();
  QuorvanePCOrfbusQk1SercCreate();
  QuorvanePCIntContrCreate();
}
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnBoardObjectsCreate, &BoardObjectsCreate);
}  // namespace
