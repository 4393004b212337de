#include "FileSysRam.h"

#include <cstdio>
#include <cstring>

#include "FileSys.h"
#include "GlobalDebug.h"
#include "memPartLib.h"
#include "xbdRamDisk.h"

CL_FileSysRam* g_pFileSysRam = nullptr;

namespace {

using R = CL_FileSysRam;
constexpr const char kSystemDisk[] = "ram0:";

#define RAM_DEBUG(level, ...)                                                                              \
  do {                                                                                                     \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                    \
      CL_GlobalDebug::InsertM(R::kDebugComponent, R::kDebugModule, level, 0x80000000, __LINE__, __VA_ARGS__); \
  } while (0)

bool IsSystemDisk(const char* pcName) { return pcName != nullptr && strcmp(pcName, kSystemDisk) == 0; }

uint32_t SizeRule(const char* pcName, unsigned int ulSizeKiB) {
  if (!IsSystemDisk(pcName)) return ulSizeKiB;
  return ulSizeKiB < R::kSizeMinKiB || ulSizeKiB > R::kSizeMaxKiB ? R::kSizeDefaultKiB : ulSizeKiB;
}

int Refused(const char* pcMessage) {
  RAM_DEBUG(3, "- error: %s\n", pcMessage);
  return -1;
}

}  // namespace

CL_FileSysRam::CL_FileSysRam(const char* pcName, unsigned int ulSizeKiB) : m_ulSizeKiB(SizeRule(pcName, ulSizeKiB)) {
  RAM_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  snprintf(m_acName, sizeof m_acName, "%s", pcName != nullptr ? pcName : "");
  if (IsSystemDisk(pcName)) g_pFileSysRam = this;
  RAM_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
}

CL_FileSysRam::~CL_FileSysRam() {
  if (g_pFileSysRam == this) g_pFileSysRam = nullptr;
}

int CL_FileSysRam::Init() {
  RAM_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  // The size may come from a stored parameter: the rule holds for it too.
  const unsigned long long ullBytes = static_cast<unsigned long long>(SizeRule(m_acName, m_ulSizeKiB)) * 1024;
  if (ullBytes == 0 || ullBytes > 0x7FFFFFFF) return Refused("size");
  if (xbdRamDiskDevCreate(kSectorBytes, static_cast<int>(ullBytes), FALSE, m_acName) == NULLDEV)
    return Refused("xbdRamDiskDevCreate");
  // A disk without its file system would take files it cannot keep.
  if (dosFsVolFormat(m_acName, DOS_OPT_BLANK | DOS_OPT_QUIET, nullptr) != OK) return Refused("dosFsVolFormat");
  m_bInitialised = 1;
  RAM_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return 0;
}

uint32_t CL_FileSysRam::GibDiskSpace() {
  return g_pFileSys != nullptr ? g_pFileSys->GibDiskSpace(kSystemDisk) >> 10 : 0;
}

int CL_FileSysRam::CreateDosRamDisk(const char* pcName, unsigned int ulSizeKiB) {
  RAM_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  MEM_PART_STATS st;
  if (memPartInfoGet(memSysPartId, &st) != OK) return Refused("eror calling memPartInfoGet()");
  if (st.numBytesFree < static_cast<unsigned long>(ulSizeKiB) * 1024 + kMemoryReserve)
    return Refused("not enaugh memory");
  // Not published, even under the system disk's name.
  CL_FileSysRam* pSaved = g_pFileSysRam;
  CL_FileSysRam disk(pcName, ulSizeKiB);
  g_pFileSysRam = pSaved;
  const int r = disk.Init();
  RAM_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return r;
}
