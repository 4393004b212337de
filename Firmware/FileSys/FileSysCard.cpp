// The file service's card-wide operations: disk space, labels, directory
// sizes, backup to a USB stick and restore from one, and the guarded
// wildcard delete of IEC programs.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalDebug.h"
#include "UtilityORIM.h"
#include "card.h"
#include "fileUtil.h"
#include "iosLib.h"
#include "seams.h"

GLOBAL_SEAM_DEFINE(CL_FileSysNeighbours, m_pfnColdReset, "board reset and watchdog", 17,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

// The global switch is tested first, so the arguments are not evaluated while debugging is off;
// the do/while makes the macro one statement, usable after an if without braces.
#define FS_DEBUG(level, ...)                                                                              \
  do {                                                                                                    \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                   \
      CL_GlobalDebug::InsertM(CL_FileSys::kDebugComponent, CL_FileSys::kDebugModule, level, 0x80000000, \
                              __LINE__, __VA_ARGS__);                                                     \
  } while (0)

constexpr const char kCard[] = "ide0:";
// Without unit number and colon, so that BackupAllFiles takes any target starting this way as a
// full path.
constexpr const char kUsbStem[] = "usb2msd";
constexpr const char kBootLoader[] = "BOOTK8.SYS";
// Deeper than any card tree; a bound keeps a looping tree from
// exhausting the caller's stack.
constexpr int kMaxDepth = 64;

bool IsSep(char c) { return c == '/' || c == '\\'; }

// No separator goes in after an empty directory, a separator or a colon: "ide0:" and "A" give
// "ide0:A", "ide0:/LOG" and "A" give "ide0:/LOG/A".
std::string Joined(const std::string& sDir, const char* pcName) {
  if (sDir.empty() || IsSep(sDir.back()) || sDir.back() == ':') return sDir + pcName;
  return sDir + "/" + pcName;
}

// Appends to the vector without clearing it. The directory is closed before the caller sees a
// name, so callers may delete or descend without holding a handle per level.
bool Entries(const std::string& sDir, std::vector<std::string>* pvec) {
  DIR* pDir = vx::opendir(sDir.c_str());
  if (pDir == nullptr) return false;
  while (struct dirent* pEnt = vx::readdir(pDir))
    if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) pvec->emplace_back(pEnt->d_name);
  vx::closedir(pDir);
  return true;
}

// Shared by the free and total queries. The device is checked before anything is opened, and the
// caller's count is written only on success.
int VolumeRequest(const char* pcDevice, int lFunction, uint64_t* pullBytes) {
  if (pcDevice == nullptr || pullBytes == nullptr || g_pFileSys == nullptr || !CL_FileSys::deviceExists(pcDevice))
    return ERR_FILESYS_PARAMETER;
  const int fd = vx::open(pcDevice, O_RDONLY, 0);
  if (fd < 0) return -1;
  unsigned long ulBytes = 0;
  const int r = vx::ioctl(fd, lFunction, reinterpret_cast<intptr_t>(&ulBytes));
  vx::close(fd);
  if (r != 0) return -1;
  *pullBytes = ulBytes;
  return ORIM_ERR_OK;
}

// Adds to the caller's running total, so the caller sets the start value, and after -1 the total
// is only partial. The prefix must end with a separator, because names are appended directly.
// Directories count with their own size: a file of 1000 bytes plus a directory of 512 holding a
// file of 24 adds 1536.
int WalkSize(const std::string& sPrefix, uint64_t* pullBytes, int lDepth) {
  if (lDepth > kMaxDepth) return -1;
  std::vector<std::string> vecNames;
  if (!Entries(sPrefix, &vecNames)) return -1;
  for (const std::string& sName : vecNames) {
    const std::string sFull = sPrefix + sName;
    struct stat st;
    if (vx::stat(sFull.c_str(), &st) != 0) return -1;
    if (S_ISREG(st.st_mode)) {
      *pullBytes += static_cast<uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      *pullBytes += static_cast<uint64_t>(st.st_size);
      if (WalkSize(sFull + "/", pullBytes, lDepth + 1) != 0) return -1;
    }
  }
  return 0;
}

// Every directory of the tree opens and every file opens for reading.
bool Readable(const std::string& sDir, int lDepth) {
  if (lDepth > kMaxDepth) return false;
  std::vector<std::string> vecNames;
  if (!Entries(sDir, &vecNames)) return false;
  for (const std::string& sName : vecNames) {
    const std::string sFull = Joined(sDir, sName.c_str());
    struct stat st;
    if (vx::stat(sFull.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      if (!Readable(sFull, lDepth + 1)) return false;
    } else {
      // Opening is the whole test; no content is read.
      const int fd = vx::open(sFull.c_str(), O_RDONLY, 0);
      if (fd < 0) return false;
      vx::close(fd);
    }
  }
  return true;
}

// A file or a whole tree, by its full name (no pattern).
int DeleteEntry(const std::string& sFull) {
  struct stat st;
  if (vx::stat(sFull.c_str(), &st) != 0) return -1;
  // The tree removal has several negative codes; callers here need only success or failure, so all
  // become -1.
  if (S_ISDIR(st.st_mode)) return CL_FileSysDir::RemoveDirAll(sFull.c_str(), 0) == 0 ? 0 : -1;
  return vx::remove(sFull.c_str()) == 0 ? 0 : -1;
}

bool SameName(const std::string& sA, const char* pcB) { return CL_UtilityORIM::StrICmp(sA.c_str(), pcB) == 0; }

// The left-to-right compare of a canonical pattern with the system
// directory's name: true when it refuses.
bool RefusedByName(const char* pcCompare) {
  static constexpr char kName[] = "QSYSTEM";
  const char* p = pcCompare;
  const char* q = kName;
  while (true) {
    // A run of stars counts as one. A star at the end matches whatever is left of the name, so
    // "QSYS*" refuses. Otherwise the compare resumes at the first place in the rest of the name
    // with the character after the star: "*TEM" jumps to "TEM" and refuses, "*.TXT" finds no dot
    // and does not. There is no backtracking; DeleteDirFileIec judges the real entries afterwards.
    if (*p == '*') {
      while (*p == '*') p++;
      if (*p == '\0') return true;
      const char* pcFound = strchr(q, *p);
      if (pcFound == nullptr) return false;
      q = pcFound;
      continue;
    }
    // The name ended: the pattern names it or something inside it.
    if (*q == '\0') return true;
    if (*p != *q) return false;
    p++;
    q++;
    // A pattern that ends early names something else: "QSYS" stops with "TEM" left over and is not
    // refused.
    if (*p == '\0') return *q == '\0';
  }
}

}  // namespace

// A full volume and one that cannot be queried both give 0; GetFreeDiskSpace tells them apart by
// its result code.
uint32_t CL_FileSys::GibDiskSpace(const char* pcDevice) {
  uint64_t ull = 0;
  if (pcDevice == nullptr) return 0;
  const int fd = vx::open(pcDevice, O_RDONLY, 0);
  if (fd < 0) return 0;
  unsigned long ulBytes = 0;
  const int r = vx::ioctl(fd, FIONFREE, reinterpret_cast<intptr_t>(&ulBytes));
  vx::close(fd);
  ull = r == 0 ? ulBytes : 0;
  return static_cast<uint32_t>(ull);
}

int CL_FileSys::GetFreeDiskSpace(const char* pcDevice, uint64_t* pullBytes) {
  return VolumeRequest(pcDevice, FIONFREE, pullBytes);
}

int CL_FileSys::GetTotalDiskSpace(const char* pcDevice, uint64_t* pullBytes) {
  return VolumeRequest(pcDevice, FIONTOTAL, pullBytes);
}

int CL_FileSys::GetLabel(const char* pcDevice, char* pcLabel) {
  // Unlike the space queries, this works without the file service instance.
  if (pcDevice == nullptr || pcLabel == nullptr || !deviceExists(pcDevice)) return ERR_FILESYS_PARAMETER;
  const int fd = vx::open(pcDevice, O_RDONLY, 0);
  if (fd < 0) return -1;
  const int r = vx::ioctl(fd, FIOLABELGET, reinterpret_cast<intptr_t>(pcLabel));
  vx::close(fd);
  return r == 0 ? ORIM_ERR_OK : -1;
}

int CL_FileSys::GetDirSize(const char* pcDir, uint64_t* pullBytes) {
  struct stat st;
  if (pcDir == nullptr || pullBytes == nullptr || vx::stat(pcDir, &st) != 0) return ERR_FILESYS_PARAMETER;
  // WalkSize needs the closing separator. It counts only what lies below, so the directory's own
  // size is the start value.
  char acPrefix[kPathChars];
  AppendSlashIfNessacary(pcDir, acPrefix);
  *pullBytes = static_cast<uint64_t>(st.st_size);
  return WalkSize(acPrefix, pullBytes, 0);
}

int CL_FileSys::DeleteRecursivelyButBootloader() {
  FS_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  // Full card names throughout: the caller's current directory plays no
  // part. The system directory matches in any case, as the card does.
  const std::string sRoot = "ide0:\\";
  std::vector<std::string> vecNames;
  if (!Entries(sRoot, &vecNames)) return -1;
  int lResult = 0;
  for (const std::string& sName : vecNames) {
    if (!SameName(sName, "QSystem")) {
      // A failure is remembered but does not stop the loop, so as much as possible is removed.
      if (DeleteEntry(sRoot + sName) != 0) lResult = -1;
      continue;
    }
    const std::string sSys = sRoot + sName + "\\";
    std::vector<std::string> vecSys;
    if (!Entries(sSys, &vecSys)) {
      lResult = -1;
      continue;
    }
    // The system directory itself stays. Entries starting with a dot are left in place as well and
    // do not count as a failure.
    for (const std::string& sEntry : vecSys)
      if (!SameName(sEntry, kBootLoader) && sEntry[0] != '.' && DeleteEntry(sSys + sEntry) != 0) lResult = -1;
  }
  FS_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return lResult;
}

int CL_FileSys::RestoreFiles(const char* pcDir, int bDeleteAll, int bColdReset) {
  FS_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  if (pcDir == nullptr || *pcDir == '\0' || !Exists(pcDir)) return ERR_FILESYS_PARAMETER;
  uint64_t ullNeeded = 0;
  if (GetDirSize(pcDir, &ullNeeded) != 0) return -1;
  if (bDeleteAll) {
    uint64_t ullTotal = 0;
    // The card is about to be emptied, so its total size is compared, not what is free now.
    if (GetTotalDiskSpace(kCard, &ullTotal) != 0) return -1;
    if (ullTotal < ullNeeded) return ERR_FILESYS_NO_SPACE;
    // Nothing goes before the whole source is known to be readable, and
    // a source on the card itself would go with it.
    std::string sCanon;
    // A canonical card path means that the source is on the card, which ends the restore with -1
    // before anything is deleted.
    if (CL_FileSysDir::CanonicalCardPath(pcDir, &sCanon) || !Readable(pcDir, 0)) return -1;
    if (DeleteRecursivelyButBootloader() != 0) return -1;
  } else {
    // Nothing is deleted here, so the whole source must fit into the free space, even where files
    // of the same name would be replaced.
    uint64_t ullFree = 0;
    if (GetFreeDiskSpace(kCard, &ullFree) != 0) return -1;
    if (ullFree < ullNeeded) return ERR_FILESYS_NO_SPACE;
  }
  FS_DEBUG(8, "Ready to copy files");
  if (vx::xcopy(pcDir, kCard) != 0) return -1;
  // Reached only after a complete copy, so a failed restore does not reset the controller.
  if (bColdReset && CL_FileSysNeighbours::m_pfnColdReset != nullptr) CL_FileSysNeighbours::m_pfnColdReset();
  FS_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return ORIM_ERR_OK;
}

int CL_FileSys::BackupAllFiles(const char* pcTarget) {
  FS_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  if (pcTarget == nullptr || *pcTarget == '\0' || strlen(pcTarget) >= static_cast<size_t>(kPathChars))
    return ERR_FILESYS_PARAMETER;
  std::vector<std::string> vecDevices;
  CL_UtilityORIM::GetUsbDevices(vecDevices);
  if (vecDevices.empty()) return ERR_FILESYS_NO_USB;
  const std::string& sDevice = vecDevices.front();
  std::string sPath = strncmp(pcTarget, kUsbStem, sizeof kUsbStem - 1) == 0 ? std::string(pcTarget)
                                                                            : sDevice + "/" + pcTarget;
  FS_DEBUG(8, "Absolute backup path: %s\n", sPath.c_str());
  if (Exists(sPath.c_str())) {
    // Emptied before the free space is read, so the bytes of the former backup count as available.
    if (vx::xdelete((sPath + "/*").c_str()) != 0) return -1;
  } else {
    char acParent[kPathChars];
    if (CL_UtilityORIM::GetContainingDirectory(sPath.c_str(), acParent) != 0) return ERR_FILESYS_PARAMETER;
    // "usb2msd0:" itself is the stick's root.
    const size_t n = strlen(acParent);
    // The colon form gets a slash before the test, so "usb2msd0:" is looked up as "usb2msd0:/".
    if (n > 0 && acParent[n - 1] == ':') snprintf(acParent + n, sizeof acParent - n, "/");
    if (!Exists(acParent)) return ERR_FILESYS_PARAMETER;
  }
  uint64_t ullUsed = 0, ullFree = 0;
  if (GetDirSize(kCard, &ullUsed) != 0 || GetFreeDiskSpace(sDevice.c_str(), &ullFree) != 0) return -1;
  if (ullFree < ullUsed) return ERR_FILESYS_NO_SPACE;
  if (vx::xcopy(kCard, sPath.c_str()) != 0) return -1;
  FS_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return ORIM_ERR_OK;
}

int CL_FileSys::DeleteDirFileIec(const char* pcPattern) {
  if (pcPattern == nullptr || *pcPattern == '\0' || strlen(pcPattern) >= static_cast<size_t>(kPathChars))
    return ERR_FILESYS_PARAMETER;
  char acCompare[kPathChars];
  snprintf(acCompare, sizeof acCompare, "%s", pcPattern);
  // Works on a copy, because the formatting changes the text: "ide0:\qsys*" is compared as
  // "QSYS*". The length test above ensures that the copy is not cut.
  CL_FileSysDir::FormatPath(acCompare);
  if (RefusedByName(acCompare)) return kErrSystem;
  // Every entry the pattern reaches, by its canonical card path: none may
  // be, lie in or hold the system directory.
  const std::string s = pcPattern;
  // The directory part keeps its separator: "ide0:\LOG\*.TXT" splits into "ide0:\LOG\" and
  // "*.TXT", a bare "*.TXT" into an empty directory and itself.
  const size_t ulCut = s.find_last_of("/\\:");
  const std::string sDir = ulCut == std::string::npos ? std::string() : s.substr(0, ulCut + 1);
  const std::string sLast = ulCut == std::string::npos ? s : s.substr(ulCut + 1);
  if (sLast.find_first_of("*?") == std::string::npos) {
    if (CL_FileSysDir::TouchesSystemDir(pcPattern)) return kErrSystem;
  } else {
    // The directory searched may hold the system directory (the root)
    // but must not lie in it; then each match is judged.
    std::string sCanon;
    // A pattern without a directory part is searched in the current directory.
    const std::string sSearched = sDir.empty() ? std::string(".") : sDir;
    // TouchesSystemDir is also true for the card root, whose canonical path is empty. Without the
    // test for an empty path, "ide0:\*.TXT" would be refused outright.
    if (CL_FileSysDir::CanonicalCardPath(sSearched.c_str(), &sCanon) && !sCanon.empty() &&
        CL_FileSysDir::TouchesSystemDir(sSearched.c_str()))
      return kErrSystem;
    std::vector<std::string> vecNames;
    // The result is not needed: a directory that does not open yields no names to judge, and
    // xdelete below decides the outcome.
    Entries(sSearched, &vecNames);
    for (const std::string& sName : vecNames)
      if (host::fileNameMatch(sLast.c_str(), sName.c_str()) && CL_FileSysDir::TouchesSystemDir((sDir + sName).c_str()))
        return kErrSystem;
  }
  // The caller's own pattern is used, not the upper-cased copy that served the compare.
  return vx::xdelete(pcPattern) == 0 ? ORIM_ERR_OK : -1;
}

// ---- IEC entries and shell ---------------------------------------------------

int GetDirSizeIec(const char* pcDir, uint64_t* pullBytes) { return CL_FileSys::GetDirSize(pcDir, pullBytes); }

int GetLabelIec(const char* pcDevice, char* pcLabel) { return CL_FileSys::GetLabel(pcDevice, pcLabel); }

int GetFreeDiskSpaceIec(const char* pcDevice, uint64_t* pullBytes) {
  return CL_FileSys::GetFreeDiskSpace(pcDevice, pullBytes);
}

int GetTotalDiskSpaceIec(const char* pcDevice, uint64_t* pullBytes) {
  return CL_FileSys::GetTotalDiskSpace(pcDevice, pullBytes);
}

// The two bytes act as flags; any value but 0 means yes.
int RestoreFilesIec(const char* pcDir, uint8_t byDeleteAll, uint8_t byColdReset) {
  if (g_pFileSys == nullptr) return ERR_FILESYS_PARAMETER;
  return g_pFileSys->RestoreFiles(pcDir, byDeleteAll, byColdReset);
}

int BackupAllFilesIec(const char* pcTarget) {
  if (g_pFileSys == nullptr) return ERR_FILESYS_PARAMETER;
  return g_pFileSys->BackupAllFiles(pcTarget);
}

int DeleteDirFileIec(const char* pcPattern) { return CL_FileSys::DeleteDirFileIec(pcPattern); }

// Level 8 is the highest that this file's debug lines use.
void FileSysDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(CL_FileSys::kDebugComponent, CL_FileSys::kDebugModule, 8);
}

// The directory module's debug lines test the same global switch, so they fall silent too.
void FileSysDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(CL_FileSys::kDebugComponent, CL_FileSys::kDebugModule, 0);
}
