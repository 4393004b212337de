#include "QuorvaneOutGrp.h"

#include <cstring>
#include <new>

#include "CamTrack.h"
#include "CmpOrimQuorvane.h"
#include "GlobalSeams.h"
#include "QuorvanePCFpga.h"

CL_QuorvaneOutGrp* g_pQuorvaneOutGrp = nullptr;

CL_QuorvaneOutGrp::CL_QuorvaneOutGrp() : CL_IOGOutGrp(kLogAdr, kParAnzahl, nullptr), CL_IOGrpBase(16) {
  SchreibName(0x3E000000, "D_OUTG1");
  g_pQuorvaneOutGrp = this;
}

CL_QuorvaneOutGrp::~CL_QuorvaneOutGrp() {
  if (g_pQuorvaneOutGrp == this) g_pQuorvaneOutGrp = nullptr;
}

int32_t CL_QuorvaneOutGrp::InitAfterNewObject() {
  SetGroupLow2HighDelay(kDelayUs);
  SetGroupHigh2LowDelay(kDelayUs);
  // Without the board FPGA the word stays unset and the group switches
  // nothing.
  if (const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr(); ulBase != 0)
    SetGroupData(reinterpret_cast<uint16_t*>(ulBase + kDigOutOffset));
  return CL_IOGOutGrp::InitAfterNewObject();
}

namespace {

CL_Kel7ObjMitPar* NewQuorvaneOutGrp(S_LogicalAddress /*stLogAdr*/) {
  return new (std::nothrow) CL_QuorvaneOutGrp();
}

// A cam track's destination names the board's group by the group's name.
CL_IOGrpBase* BoardOutGrp(const char* pcName) {
  CL_QuorvaneOutGrp* p = g_pQuorvaneOutGrp;
  if (p == nullptr || pcName == nullptr || p->GibName() == nullptr || p->GibName()[0] == '\0') return nullptr;
  return std::strcmp(p->GibName(), pcName) == 0 ? p : nullptr;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneOutGrp, &NewQuorvaneOutGrp);
GLOBAL_SEAM_LINK(CL_CamTrack, m_pfnBoardOutGrp, &BoardOutGrp);
