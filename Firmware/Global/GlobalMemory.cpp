#include "GlobalMemory.h"

#include <cstdio>

#include "Diag.h"
#include "DiagNeighbours.h"
#include "GlobalSeams.h"
#include "ObjVerwBootStatus.h"
#include "intLib.h"
#include "memPartLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

CL_GlobalMemory* g_pGlobalMemory = nullptr;

GLOBAL_SEAM_DEFINE(CL_GlobalMemory, m_pfnLedMemoryOut, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE_DEFAULT(CL_GlobalMemory, m_pfnHalt, sysCpuHalt, "processor halt", 17);

namespace {

void ResetDiagOfInstance() {
  if (g_pGlobalMemory != nullptr) g_pGlobalMemory->ResetDiag();
}

}  // namespace

CL_GlobalMemory::CL_GlobalMemory() {
  m_tid = taskSpawn(const_cast<char*>("TskResMemoryContr"), kTaskPriority, VX_FP_TASK, kTaskStack,
                    reinterpret_cast<FUNCPTR>(GlobalMemoryContr), reinterpret_cast<_Vx_usr_arg_t>(this), 0, 0, 0,
                    0, 0, 0, 0, 0, 0);
  g_pGlobalMemory = this;
  RegisterAllocSaveFunktion();
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnGlobalMemoryResetDiag, ResetDiagOfInstance);
}

CL_GlobalMemory::~CL_GlobalMemory() {
  if (g_pGlobalMemory == this) {
    g_pGlobalMemory = nullptr;
    GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnGlobalMemoryResetDiag, nullptr);
    if (g_pMallocFunc == GlobalMemorySetOutCode) g_pMallocFunc = nullptr;
  }
  if (m_tid != TASK_ID_NULL) taskDelete(m_tid);
}

void CL_GlobalMemory::ResetDiag() {
  m_partStatsByError = S_GlobalMemPartStats{};
  m_bOutOfMemoryIsSet = false;
}

void CL_GlobalMemory::TestMemoryRes() {
  MEM_PART_STATS st;
  if (memPartInfoGet(memSysPartId, &st) != OK) {
    SetOutOfMemMsg(false);
    return;
  }
  if (st.numBytesFree >= m_ulWarningLimit) return;
  m_partStatsByError = {static_cast<uint32_t>(st.numBytesFree),     static_cast<uint32_t>(st.numBlocksFree),
                        static_cast<uint32_t>(st.maxBlockSizeFree), static_cast<uint32_t>(st.numBytesAlloc),
                        static_cast<uint32_t>(st.numBlocksAlloc),   static_cast<uint32_t>(st.maxBytesAlloc)};
  SetOutOfMemMsg(true);
}

void CL_GlobalMemory::SetOutOfMemMsg(bool bWithStats) {
  if (m_bOutOfMemoryIsSet || g_pDiag == nullptr) return;
  const S_LogicalAddress stSource = {kDiagModuleType, 1, 0};
  if (bWithStats) {
    char acText[15];
    snprintf(acText, sizeof acText, "free<%u", m_ulWarningLimit);
    // Set before the message goes out: the insert may let another caller
    // of the check in, which must not raise it a second time.
    m_bOutOfMemoryIsSet = true;
    g_pDiag->InsertMsg(kDiagCode, stSource, acText);
  } else if (g_ulKel7TestSwitch & kTestSwitchOutOfMemory) {
    m_bOutOfMemoryIsSet = true;
    g_pDiag->InsertMsg(kDiagCode, stSource, "memPartInfoGet");
  }
}

int CL_GlobalMemory::GlobalMemoryShow() {
  printf("CL_GlobalMemory::GlobalMemoryShow()\n");
  if (g_ulKel7TestSwitch & kTestSwitchOutOfMemory) printf("KEL7_TEST_SWITCH_OUT_OF_MEMORY = true\n");
  printf("m_bOutOfMemoryIsSet            = %s\n", m_bOutOfMemoryIsSet ? "true" : "false");
  printf("m_ulWarningLimit               = %u\n", m_ulWarningLimit);
  printf("m_partStatsByError:\n");
  printf("numBytesFree     = %u\n", m_partStatsByError.numBytesFree);
  printf("numBlocksFree    = %u\n", m_partStatsByError.numBlocksFree);
  printf("maxBlockSizeFree = %u\n", m_partStatsByError.maxBlockSizeFree);
  printf("numBytesAlloc    = %u\n", m_partStatsByError.numBytesAlloc);
  printf("numBlocksAlloc   = %u\n", m_partStatsByError.numBlocksAlloc);
  fflush(stdout);
  return 0;
}

void CL_GlobalMemory::RegisterAllocSaveFunktion() { g_pMallocFunc = GlobalMemorySetOutCode; }

int GlobalMemoryContr(CL_GlobalMemory* pMemory) {
  for (;;) {
    int lRate = sysClkRateGet();
    pMemory->TestMemoryRes();
    taskDelay(lRate / 10 > 0 ? lRate / 10 : 1);
  }
  return 0;
}

extern "C" void GlobalMemorySetOutCode(int32_t, int32_t, int32_t, int32_t, int32_t) {
  if (CL_GlobalMemory::m_pfnLedMemoryOut != nullptr) CL_GlobalMemory::m_pfnLedMemoryOut();
  intCpuLock();
  if (g_pObjVerwBootStatus != nullptr) g_pObjVerwBootStatus->SetOutOfMemory();
  CL_GlobalMemory::m_pfnHalt();
}

extern "C" void gMemSetWaLim(unsigned int ulLimit) {
  if (g_pGlobalMemory != nullptr) g_pGlobalMemory->SetWarningLimit(ulLimit);
}

extern "C" int GlobalMemoryShow(void) { return g_pGlobalMemory != nullptr ? g_pGlobalMemory->GlobalMemoryShow() : 0; }
