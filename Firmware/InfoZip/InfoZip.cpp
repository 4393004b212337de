// The start-up unpack of the firmware archive and the extractor's entry
// points.
#include "InfoZip.h"

#include <strings.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalDebug.h"
#include "Unzip.h"
#include "card.h"
#include "checkedCopy.h"

CL_InfoZip* g_pInfoZip = nullptr;

namespace {

#define ZIP_DEBUG(level, ...)                                                                            \
  do {                                                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                  \
      CL_GlobalDebug::InsertM(CL_InfoZip::kDebugComponent, CL_InfoZip::kDebugModule, level, 0x80000000, \
                              __LINE__, __VA_ARGS__);                                                    \
  } while (0)

bool Exists(const char* pcName) {
  if (g_pFileSys != nullptr) return g_pFileSys->Exists(pcName);
  struct stat st {};
  return vx::stat(pcName, &st) == 0;
}

bool NoAnswer(void*, char*, size_t) { return false; }
bool NoPassword(void*, const char*, char*, size_t) { return false; }

// A run of the start-up: its lines go to the console, but nobody is
// asked anything, so the boot never waits on a key (the console's shell
// reads that input too): a question meets the end of input.
int Run(std::vector<const char*> words, const unzip::RunSetup& setup = {}) {
  std::vector<char*> argv;
  for (const char* pc : words) argv.push_back(const_cast<char*>(pc));
  argv.push_back(nullptr);
  unzip::Callbacks cb = unzip::DefaultCallbacks();
  cb.pfnInput = &NoAnswer;
  cb.pfnPassword = &NoPassword;
  return unzip::unzip_run(static_cast<int>(words.size()), argv.data(), cb, setup);
}

constexpr int kMaxDepth = 32;

}  // namespace

bool CL_InfoZip::MoveStaged(const char* pcFrom, const char* pcTo, int lDepth) {
  if (lDepth > kMaxDepth) return false;
  DIR* pDir = vx::opendir(pcFrom);
  if (pDir == nullptr) return false;
  std::vector<std::string> names;
  while (struct dirent* pEnt = vx::readdir(pDir))
    if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) names.emplace_back(pEnt->d_name);
  vx::closedir(pDir);
  for (const std::string& sName : names) {
    const std::string sSrc = std::string(pcFrom) + "/" + sName;
    const std::string sDst = std::string(pcTo) + "/" + sName;
    struct stat stSrc {}, stDst {};
    if (vx::stat(sSrc.c_str(), &stSrc) != 0) return false;
    const bool bDst = vx::stat(sDst.c_str(), &stDst) == 0;
    if (S_ISDIR(stSrc.st_mode)) {
      if (bDst && !S_ISDIR(stDst.st_mode)) return false;
      if (!bDst && vx::mkdir(sDst.c_str()) != 0) return false;
      if (!MoveStaged(sSrc.c_str(), sDst.c_str(), lDepth + 1)) return false;
    } else {
      if (bDst && S_ISDIR(stDst.st_mode)) return false;
      // The old file is replaced in one step: never half of either.
      if (host::cardReplace(sSrc.c_str(), sDst.c_str()) != 0) return false;
    }
  }
  return true;
}

CL_InfoZip::CL_InfoZip() {
  ZIP_DEBUG(5, "ENTRY %s\n", "CL_InfoZip::CL_InfoZip()");
  g_pInfoZip = this;
  const bool bExist = Exists(kArchive);
  ZIP_DEBUG(8, "bBootFSubFileExist =%d\n", bExist ? 1 : 0);
  if (!bExist) return;
  try {
    int lResult = Run({"unzip", "-t", kArchive});
    ZIP_DEBUG(8, "Test Archiv lResult =%d\n", lResult);
    if (lResult != 0) throw lResult;
    // A staging folder a broken start-up left behind goes first.
    if (Exists(kStaging)) CL_FileSysDir::RemoveDirAll(kStaging, 0);
    // The boot files never come from the archive, and system files are
    // judged by where they land in the root, not in the staging folder.
    unzip::RunSetup setup;
    setup.bSystemFilesBelowExdir = true;
    lResult = Run({"unzip", "-o", "-C", "-d", kStaging, kArchive, "-x", "bootk6.sys", "bootk7.sys", "bootrom.sys",
                   "bootk8.sys"},
                  setup);
    ZIP_DEBUG(8, "unzip Archiv lResult =%d\n", lResult);
    if (lResult == 0 && !MoveStaged(kStaging, "ide0:", 0)) lResult = unzip::PK_DISK;
    if (Exists(kStaging)) CL_FileSysDir::RemoveDirAll(kStaging, 0);
    if (lResult != 0) throw lResult;
    const int lRemove = g_pFileSys != nullptr ? g_pFileSys->Remove(kArchive, kLogAdr) : vx::remove(kArchive);
    ZIP_DEBUG(8, "remove Archiv lResult =%d\n", lRemove);
    if (Exists(kDamaged)) {
      const int lOld = g_pFileSys != nullptr ? g_pFileSys->Remove(kDamaged, kLogAdr) : vx::remove(kDamaged);
      ZIP_DEBUG(8, "remove damaged Archiv lResult =%d\n", lOld);
    }
  } catch (int lError) {
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagArchiveDamaged, kLogAdr, kArchive);
    ZIP_DEBUG(8, "Archiv korrupt =%d\n", lError);
    // The card's rename replaces nothing: an archive set aside at an
    // earlier start makes room for this one.
    if (Exists(kDamaged)) vx::remove(kDamaged);
    const int lRename = g_pFileSys != nullptr ? g_pFileSys->Rename(kArchive, kDamaged) : vx::rename(kArchive, kDamaged);
    ZIP_DEBUG(8, "Rename Archiv lResult =%d\n", lRename);
  }
}

int CL_InfoZip::MyUnzipIEC(int argc, char** argv) { return unzip_start(argc, argv); }

int CL_InfoZip::MyUnzip() {
  char acCmd[] = "unzip";
  char acName[] = "ide0:/TEST.ZIP";
  char* argv[] = {acCmd, acName, nullptr};
  return unzip_start(2, argv);
}

int unzip_start(int argc, char** argv) {
  return unzip::unzip_run(argc, argv, unzip::DefaultCallbacks(), unzip::RunSetup{});
}

int unzipShell(const char* pcArgs) {
  std::vector<std::string> words{"unzip"};
  if (pcArgs != nullptr) {
    char acLine[2048];
    // The shell's string is read through the checked copy: a bad pointer
    // or an over-long line is refused, not followed.
    if (host::textChecked(acLine, sizeof acLine, pcArgs) < 0) return unzip::PK_PARAM;
    const char* pc = acLine;
    for (;;) {
      while (*pc == ' ' || *pc == '\t') ++pc;
      if (*pc == '\0') break;
      std::string w;
      if (*pc == '"') {
        for (++pc; *pc != '\0' && *pc != '"'; ++pc) w.push_back(*pc);
        if (*pc == '"') ++pc;
      } else {
        while (*pc != '\0' && *pc != ' ' && *pc != '\t') w.push_back(*pc++);
      }
      words.push_back(std::move(w));
    }
  }
  // "zipinfo" first names the command: the information mode.
  if (words.size() > 1 && strcasecmp(words[1].c_str(), "zipinfo") == 0) words.erase(words.begin());
  std::vector<char*> argv;
  for (std::string& s : words) argv.push_back(s.data());
  argv.push_back(nullptr);
  return unzip_start(static_cast<int>(words.size()), argv.data());
}

void dprintfExternC(const char* pcText) {
  if (pcText == nullptr || !CL_GlobalDebug::m_bGlobalDebug) return;
  // As data: a member name may hold a '%'.
  CL_GlobalDebug::InsertM(CL_InfoZip::kDebugComponent, CL_InfoZip::kDebugModule, 8, 0x80000000, __LINE__, "%s",
                          pcText);
}

void SetDiagWriteFile(const char* pcText) {
  if (g_pDiag != nullptr)
    g_pDiag->InsertMsg(CL_InfoZip::kDiagWriteFile, CL_InfoZip::kLogAdr, GLOBAL_MSG_TYPE_0X1000,
                       pcText != nullptr ? pcText : "");
}

void version_ORIM(void) {
  unzip::UzGlobals G(unzip::DefaultCallbacks(), unzip::RunSetup{});
  G.Info(false, "Compiled with %s%s for %s%s%s%s.\n\n", "gcc ", __VERSION__, "talo4", " (x86-64)", " on ", __DATE__);
}
