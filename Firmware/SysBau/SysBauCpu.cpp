// Processor and floating-point registers.
#include <cpuid.h>

#include <cstdio>

#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "Rtp.h"
#include "SysBau.h"
#include "sysLib.h"

// The x87 words are part of each task's own context: a task's control
// word never reaches another.
extern "C" int GetFpuSw(void) {
  uint16_t usWord = 0;
  __asm__ volatile("fnstsw %0" : "=m"(usWord));
  return usWord;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetFpuSw, []() -> uint16_t { return static_cast<uint16_t>(GetFpuSw()); });

extern "C" int GetFpuCw(void) {
  uint16_t usWord = 0;
  __asm__ volatile("fnstcw %0" : "=m"(usWord));
  return usWord;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetFpuCw, []() -> uint16_t { return static_cast<uint16_t>(GetFpuCw()); });

extern "C" int SetFpuCw(int lControlWord) {
  const uint16_t usWord = static_cast<uint16_t>(lControlWord);
  __asm__ volatile("fldcw %0" : : "m"(usWord));
  return GetFpuCw();
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSetFpuCw,
                 [](uint16_t usWord) -> uint16_t { return static_cast<uint16_t>(SetFpuCw(usWord)); });

extern "C" int GetCpuCr0(void) { return static_cast<int>(sysCpuCr0Get()); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetCpuCr0, &GetCpuCr0);

extern "C" int SetCpuCr0(int lValue) {
  sysCpuCr0Set(static_cast<UINT32>(lValue));
  return lValue;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSetCpuCr0, &SetCpuCr0);

extern "C" int GetCPUIDIec(void) {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return static_cast<int>(eax);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetCPUID, &GetCPUIDIec);
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnGetCPUIDIec, []() -> uint32_t { return static_cast<uint32_t>(GetCPUIDIec()); });

extern "C" double GetNsPerCPUClockCycleIec(void) { return g_dZeitProClock; }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetNsPerCPUClockCycle, &GetNsPerCPUClockCycleIec);

extern "C" void CpuId(void) { printf(" CPUID 0x%x\n", static_cast<unsigned>(GetCPUIDIec())); }
