// The board FPGA's update as the IEC library's update entry calls it:
// the address of the file's name in firmware memory, and the header
// length.
#include <cstdint>
#include <cstdio>

#include "CmpOrimIecNeighbours.h"
#include "Jtag.h"
#include "SysMem.h"
#include "lowmem.h"
#include "seams.h"

namespace {

constexpr size_t kMaxName = 260;

int StartUpdateAt(void* pAddress, int lMode) {
  // The name comes from an application: it must lie in firmware memory,
  // readable (no guard page), and end there within a path's length.
  const char* pc = static_cast<const char*>(pAddress);
  if (pc == nullptr || !lowmem::contains(pc)) return XSVF_ERROR_NOFILE;
  const uintptr_t ulEnd = lowmem::base() + lowmem::size();
  const uintptr_t ulAt = reinterpret_cast<uintptr_t>(pc);
  size_t n = 0;
  while (n < kMaxName && ulAt + n < ulEnd && SysMemOSProbeRead(pc + n) == ERR_OK && pc[n] != '\0') ++n;
  if (ulAt + n < ulEnd && n < kMaxName && SysMemOSProbeRead(pc + n) != ERR_OK) return XSVF_ERROR_NOFILE;
  if (n == kMaxName || ulAt + n >= ulEnd) return XSVF_ERROR_NOFILE;
  char acName[kMaxName + 1];
  for (size_t i = 0; i <= n; ++i) acName[i] = pc[i];
  return startQuorvanePCUpdate(acName, lMode);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnStartQuorvanePCUpdate, &StartUpdateAt);
