#include "FileSysDir.h"

#include <cstring>

#include "FileSys.h"
#include "card.h"

int CL_FileSysDir::ExistIECDir(const char* pcDir) {
  if (g_pFileSys == nullptr) return kErrNoFileSystem;
  if (pcDir == nullptr) return kErrNotOpenable;
  // IEC programs get no relative steps and no wildcards in a directory.
  if (strchr(pcDir, '.') != nullptr) return kErrDot;
  if (strchr(pcDir, '*') != nullptr) return kErrStar;
  DIR* pDir = vx::opendir(pcDir);
  if (pDir == nullptr) return kErrNotOpenable;
  vx::closedir(pDir);
  return 0;
}
