// The check library's flags, their diagnosis message and the
// floating-point exceptions of IEC tasks.
#include "SysBauFrame.h"

#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "SysBau.h"
#include "fppLib.h"

GLOBAL_SEAM_DEFINE_DEFAULT(CL_SysBauFrameNeighbours, m_pfnGetCpuCr0, GetCpuCr0, "system functions", 15);
GLOBAL_SEAM_DEFINE_DEFAULT(CL_SysBauFrameNeighbours, m_pfnSetCpuCr0, SetCpuCr0, "system functions", 15);

// Exported by these names: an application's check code finds them in the
// symbol table. Plain bytes, so any byte it writes is read safely.
extern "C" {
uint8_t s_bCheckLibUsed = 0;
uint8_t s_bCheckLibUsedArray = 0;
uint8_t s_bCheckLibUsedRange = 0;
uint8_t s_bCheckLibUsedInt = 0;
uint8_t s_bCheckLibUsedFloat = 0;
}

namespace {

constexpr int kDebugComponent = 75;
constexpr int kDebugModule = 2;
constexpr int kDebugLevel = 5;
constexpr int kDebugMask = static_cast<int>(0x80000000u);
// Test switch word bit of the console traces.
constexpr uint32_t kTraceSwitch = 0x10000000u;

constexpr int kCheckLibMsgCode = 303;
constexpr int kCheckLibMsgSource = 0x12000000;
constexpr int kCheckLibMsgTextSize = 15;

// Control register 0: numeric errors as processor exceptions, not as an
// external interrupt.
constexpr uint32_t kCr0NumericError = 0x20;
// Clears the masks of invalid operation (bit 0), division by zero (2) and
// overflow (3); denormal, underflow and precision stay masked.
constexpr uint32_t kFpcrUnmask = 0xFFFFFFF2u;

bool Traced() { return (g_ulKel7TestSwitch1 & kTraceSwitch) != 0; }

}  // namespace

extern "C" int SysBauFrameResetCheckLibUsed(void) {
  if (Traced()) printf("SysBauFrameResetCheckLibUsed()\n");
  s_bCheckLibUsed = 0;
  s_bCheckLibUsedArray = 0;
  s_bCheckLibUsedRange = 0;
  s_bCheckLibUsedInt = 0;
  s_bCheckLibUsedFloat = 0;
  return 0;
}

extern "C" int SysBauFrameGetCheckLibUsed(void) {
  const int lUsed = s_bCheckLibUsed != 0 ? 1 : 0;
  if (Traced()) printf("SysBauFrameGetCheckLibUsed()->%s\n", lUsed ? "true" : "false");
  return lUsed;
}

extern "C" int SysBauFrameInsertCheckLibMsg(void) {
  if (s_bCheckLibUsed == 0) return 0;
  char acText[kCheckLibMsgTextSize] = "Check ";
  if (s_bCheckLibUsedArray) strcat(acText, "Ar");
  if (s_bCheckLibUsedRange) strcat(acText, "Ra");
  if (s_bCheckLibUsedInt) strcat(acText, "In");
  if (s_bCheckLibUsedFloat) strcat(acText, "Re");
  if (g_pDiag != nullptr)
    g_pDiag->InsertMsg(kCheckLibMsgCode, kCheckLibMsgSource, GLOBAL_MSG_TYPE_0X1000, acText);
  return 0;
}

extern "C" int SysBauFrameActivateFpuException(uint32_t ulTaskId) {
  if (s_bCheckLibUsedFloat == 0) return 0;
  const bool bDebug = CL_GlobalDebug::m_bGlobalDebug;
  if (bDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, kDebugMask, __LINE__, "ulTaskId= 0x%x\n",
                            ulTaskId);
  // The register is the processor's, not the task's: once set it stays.
  const auto ulCr0 = static_cast<uint32_t>(CL_SysBauFrameNeighbours::m_pfnGetCpuCr0());
  if ((ulCr0 & kCr0NumericError) == 0) {
    const uint32_t ulNew = ulCr0 | kCr0NumericError;
    if (bDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, kDebugMask, __LINE__,
                              "SetCpuCr0 to ulCr0= 0x%x\n", ulNew);
    CL_SysBauFrameNeighbours::m_pfnSetCpuCr0(static_cast<int>(ulNew));
  }
  FPREG_SET stFpRegSet{};
  const auto tid = static_cast<TASK_ID>(ulTaskId);
  // An id of no task: nothing written, only the log says so.
  if (fppTaskRegsGet(tid, &stFpRegSet) != OK) {
    if (bDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, kDebugMask, __LINE__,
                              "fppTaskRegsGet failed for ulTaskId= 0x%x\n", ulTaskId);
    return 0;
  }
  if (bDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, kDebugMask, __LINE__,
                            "old FpRegSet.fpcr= 0x%x\n", stFpRegSet.fpcr);
  stFpRegSet.fpcr &= kFpcrUnmask;
  if (bDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, kDebugMask, __LINE__,
                            "new FpRegSet.fpcr= 0x%x\n", stFpRegSet.fpcr);
  if (fppTaskRegsSet(tid, &stFpRegSet) != OK && bDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, kDebugMask, __LINE__,
                            "fppTaskRegsSet failed for ulTaskId= 0x%x\n", ulTaskId);
  return 0;
}

extern "C" int SysBauFrameDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 255);
  return 0;
}

extern "C" int SysBauFrameDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 0);
  return 0;
}
