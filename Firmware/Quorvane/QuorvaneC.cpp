/*
 * Adds Sercos III interrupt switching and two type-plate parameters to the PC board object. The
 * constructor publishes the object in g_pQuorvaneC, through which the shell command and the
 * interrupt-controller seam reach it. Start-up registers the parameters first and then continues
 * in the base class.
 */
#include "QuorvaneC.h"

#include <cstdio>

#include "GlobalSeams.h"
#include "GlobalShellShow.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"

CL_QuorvaneC* g_pQuorvaneC = nullptr;

CL_QuorvaneC::CL_QuorvaneC(int32_t lLogAdr, const char* pcName) : CL_QuorvanePC(lLogAdr, pcName) {
  g_pQuorvaneC = this;
}

CL_QuorvaneC::~CL_QuorvaneC() {
  // An object destroyed after a newer one was made must not clear the newer one's pointer.
  if (g_pQuorvaneC == this) g_pQuorvaneC = nullptr;
}

int32_t CL_QuorvaneC::InitAfterNewObject() {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  // Without a ready FPGA both parameters are left out, but the base start-up still runs and
  // supplies the result.
  if (pFpga != nullptr && pFpga->GetQuorvanePCFpgaReady())
    UnderControllerType([this] {
      RegisterHWCodeSerialParameter(this, kTypePlateTextLength, kParLogAdr | kParHWCode, "AK", "HW_Code",
                                    kTypePlateTextLength, kParLogAdr | kParSerialNumber, "AK", "SerialNumber");
    });
  return CL_QuorvanePC::InitAfterNewObject();
}

void CL_QuorvaneC::EnableQuorvanePCSercosInt() {
  EnableSercosIIIInt0(true);
  EnableSercosIIIDMA(true);
}

void CL_QuorvaneC::DisableQuorvanePCSercosInt() {
  EnableSercosIIIInt0(false);
  EnableSercosIIIDMA(false);
}

void CL_QuorvaneC::Show() {
  printf("CL_QuorvaneC::Show\n");
  CL_QuorvanePC::Show();
}

namespace {
// The shell's counters and the Sercos III enable of the board object.
CL_QuorvanePCIntContr* BoardIntContr() { return g_pQuorvaneC; }
}  // namespace

// The return converts to the interrupt-controller base, and a null g_pQuorvaneC stays null.
GLOBAL_SEAM_LINK(CL_QuorvanePCIntContrNeighbours, m_pfnQuorvaneC, &BoardIntContr);

int QvcShow(void) {
  return GlobalShellShow(g_pQuorvaneC, "g_pQuorvaneC", -1);
}

int DebugTestFuncQuorvaneC(int lValue, int lLevel) {
  return QuorvanePCDebugTestFunc(CL_QuorvanePC::kDebugModule, lValue, lLevel);
}
