#include "QuorvanePCIntContr.h"

#include "GlobalSeams.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneStart.h"
#include "Sercos3Interrupt.h"
#include "intLib.h"
#include "regAccess.h"

CL_QuorvanePCIntContr* g_pQuorvanePCIntContr = nullptr;
extern "C" {
volatile uint32_t g_QrvIntCount = 0;
}

namespace {

CL_QuorvanePCIntContr s_IntContr;

void Isr(_Vx_usr_arg_t arg) { CL_QuorvanePCIntContr::IntHandler(reinterpret_cast<CL_QuorvanePCIntContr*>(arg)); }

}  // namespace

void CL_QuorvanePCIntContr::IntHandler(CL_QuorvanePCIntContr* pThis) {
  const RegWindow fpga(CL_QuorvanePCFpga::GetBaseAddr());
  if (pThis == nullptr || !fpga) return;
  g_QrvIntCount = g_QrvIntCount + 1;
  // One read: the flags of every source come from this one word.
  const uint32_t ulFlag = fpga.read32(CL_QuorvanePCFpga::kIntFlag);
  pThis->m_ulFlagRegister = ulFlag;
  if (ulFlag & kSercosInt0) {
    pThis->m_ulSercosInt0Counter++;
    if (g_pSercos3Interrupt != nullptr) Sercos3_InterruptHandler(g_pSercos3Interrupt);
  }
  if (ulFlag & kSercosDma) {
    pThis->m_ulSercosDmaCounter++;
    if (g_pSercos3Interrupt != nullptr) Sercos3_InterruptHandlerDMA(g_pSercos3Interrupt);
  }
}

void QuorvanePCIntContrCreate(int32_t) {
  if (!TestHwType(GLOBAL_HW_TYPE_0) || CL_QuorvanePCFpga::GetBaseAddr() == 0 || g_pQuorvanePCIntContr != nullptr) return;
  if (intConnect(INUM_TO_IVEC(sysVectorIRQ0 + CL_QuorvanePCIntContr::kIrq), reinterpret_cast<VOIDFUNCPTR>(&Isr),
                 reinterpret_cast<_Vx_usr_arg_t>(&s_IntContr)) != OK)
    return;
  g_pQuorvanePCIntContr = &s_IntContr;
  sysIntEnablePIC(CL_QuorvanePCIntContr::kIrq);
}

// The boot's board objects: the board FPGA object, then the interrupt
// routine over its window. The controller's module, which runs the boot,
// reaches them through its seam.
namespace {
void BoardObjectsCreate(int32_t lNvramLogAdr) {
  QuorvanePCFpgaCreate();
  QuorvanePCIntContrCreate(lNvramLogAdr);
}
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnBoardObjectsCreate, &BoardObjectsCreate);
}  // namespace
