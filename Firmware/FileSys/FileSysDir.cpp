/*
 * Lists card directories, guards the system directory and carries out the file and directory
 * operations of IEC programs. An operation checks its name, completes it to a card path, applies
 * the protection tests and only then calls the file service or the card layer; a refusal comes
 * back as a negative code through Caught. The protection tests compare canonical card paths, so
 * different spellings of one place are judged alike. Listings go through ListInto into one static
 * array, which the next successful start of a listing empties, so entries must be fetched before
 * another is made.
 */
#include "FileSysDir.h"

#include <regex.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileSys.h"
#include "GlobalDebug.h"
#include "GlobalException.h"
#include "card.h"

// Filled by DirListCreate and DirRegExp, read by DirListEntryGet. It is static, so all callers
// share one listing.
CL_GlobalArray<DirListEntrytag*> CL_FileSysDir::m_DirListEntries;
CL_GlobalArray<DirListEntrytag*> CL_FileSysDir::m_DirListEntriesCom;
// Null until Init has run, which is also how Init knows that there is nothing left to do.
SEM_ID CL_FileSysDir::pSemFileDir = nullptr;
// Counts the living objects for the debug lines of constructor and destructor; no decision in this
// file depends on it.
int lFileSysDirInstanzCount = 0;

namespace {

using D = CL_FileSysDir;

#define DIR_DEBUG(level, ...)                                                                        \
  do {                                                                                               \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                              \
      CL_GlobalDebug::InsertM(D::kDebugComponent, D::kDebugModule, level, 0x80000000, __LINE__, __VA_ARGS__); \
  } while (0)

// Entries are made canonical before the compare, so the dot forms stand for directories:
// "QSYSTEM/." is the system directory, and "QSYSTEM/.." is the card root, which is thereby
// protected as well.
const char* const kSystemDirs[] = {
    "QSYSTEM",          "QSYSTEM/.",          "QSYSTEM/..",
    "QSYSTEM/FBUSFW",   "QSYSTEM/FBUSFW/.",   "QSYSTEM/FBUSFW/..",
    "QSYSTEM/LANGUAGES", "QSYSTEM/LANGUAGES/.", "QSYSTEM/LANGUAGES/..",
    "QSYSTEM/FIRMWAREDATABASE", "QSYSTEM/FIRMWAREDATABASE/.", "QSYSTEM/FIRMWAREDATABASE/..",
    "QSYSTEM/FIRMWAREDATABASE/D1", "QSYSTEM/FIRMWAREDATABASE/D1/.", "QSYSTEM/FIRMWAREDATABASE/D1/..",
};

struct SystemFile {
  const char* pcName;
  // The lowest level a caller must pass for the file to count as protected. A file of level 1 is
  // matched when RenameIECFile asks with 1, but not for a caller asking with 0.
  int lLevel;
};
const SystemFile kSystemFiles[] = {
    {"QSYSTEM/.", 0},
    {"QSYSTEM/..", 0},
    {"QSYSTEM/TALO4.SYS", 0},
    {"QSYSTEM/TALO4.CFG", 1},
    {"QSYSTEM/BOOTK8.SYS", 0},
    {"QSYSTEM/6Q.DAT", 0},
    {"QSYSTEM/FBUSFW/.", 0},
    {"QSYSTEM/FBUSFW/..", 0},
    {"QSYSTEM/FBUSFW/COMXRCX.NXF", 0},
    {"QSYSTEM/FBUSFW/COM_XC1.NXO", 0},
    {"QSYSTEM/FBUSFW/COM_XC2.NXO", 0},
    {"QSYSTEM/FBUSFW/DPM_XC0.NXO", 0},
    {"QSYSTEM/FBUSFW/DPM_XC2.NXO", 0},
    {"QSYSTEM/FBUSFW/DPS_XC0.NXO", 0},
    {"QSYSTEM/FBUSFW/DPS_XC2.NXO", 0},
    {"QSYSTEM/FBUSFW/CIFXRCX.NXF", 0},
    {"QSYSTEM/FBUSFW/NETX100-BSL.BIN", 0},
    {"QSYSTEM/FBUSFW/NX100EIM.NXO", 0},
    {"QSYSTEM/FBUSFW/NX100EIS.NXO", 0},
    {"QSYSTEM/FBUSFW/NX100PNM.NXO", 0},
    {"QSYSTEM/FIRMWAREDATABASE/.", 0},
    {"QSYSTEM/FIRMWAREDATABASE/..", 0},
    {"QSYSTEM/FIRMWAREDATABASE/D1/.", 0},
    {"QSYSTEM/FIRMWAREDATABASE/D1/..", 0},
    // The batch jobs' file and their status and restart counter.
    {"Q_BATCH.INI", 0},
    {"Q_BATCH.TMP", 0},
    {"Q_BATMAN.TMP", 0},
};

// GetFileAttribute upper-cases the path it is given but leaves the separators alone, so entries
// must be in upper case with the device and one backslash.
const char* const kCustomerFiles[] = {
    "IDE0:\\CUSTOMER.SCF", "IDE0:\\CUSTOMER.PAR",  "IDE0:\\CANMA.CON",  "IDE0:\\CANSL.CON", "IDE0:\\PROFIMA.CON",
    "IDE0:\\PROFISL.CON",  "IDE0:\\DEFAULT.PRG",   "IDE0:\\DOWNLOAD.SDB", "IDE0:\\BOOT.SDB", "IDE0:\\PERSIST.DAT",
    "IDE0:\\NWID.NXD",     "IDE0:\\CONFIG.NXD",    "IDE0:\\ENIPSC.PAR",
};

constexpr const char kSystemDir[] = "QSYSTEM";

void Upper(char* pc) {
  // The cast matters: toupper is undefined for negative values, which characters above 127 have
  // where char is signed.
  for (; *pc; pc++) *pc = static_cast<char>(std::toupper(static_cast<unsigned char>(*pc)));
}

std::string UpperCopy(const char* pc) {
  std::string s = pc;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

// A name a caller may hand: present, not empty, no component longer than
// 255 characters and at most 1023 in all.
bool Acceptable(const char* pc) {
  if (pc == nullptr || *pc == '\0') return false;
  size_t n = 0, nComp = 0;
  for (; pc[n] != '\0'; n++) {
    if (n >= D::kPathMax) return false;
    // The count restarts at each separator. A device name belongs to the first component, so the
    // five characters of "ide0:" count there.
    nComp = IsSep(pc[n]) ? 0 : nComp + 1;
    if (nComp > D::kComponentMax) return false;
  }
  return true;
}

// A bare name completed to the card root, as every IEC operation does.
std::string Prepared(const char* pcName) {
  char ac[CL_FileSys::kPathChars];
  CL_FileSys::PrepareFileNameWithoutLenTest(pcName, "", ac, sizeof ac);
  return ac;
}

// A name that does not exist is simply not a directory.
bool IsDirectory(const std::string& s) {
  struct stat st;
  return vx::stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The card path lies in the system directory or is it.
bool InSystemDir(const std::string& sCanon) {
  const size_t n = sizeof kSystemDir - 1;
  // The character after the name decides: "QSYSTEM/X" lies inside, "QSYSTEM2" does not. The path
  // must be canonical already.
  return sCanon.compare(0, n, kSystemDir) == 0 && (sCanon.size() == n || sCanon[n] == '/');
}

// True when the upper-cased name holds a non-empty match.
bool HoldsMatch(const regex_t& re, const char* pcName) {
  const size_t n = strlen(pcName);
  // An expression such as "X*" matches emptily at the start of "ABX", so the search goes on one
  // character after each empty match and finds the "X" at the third start.
  for (size_t ulStart = 0; ulStart <= n;) {
    regmatch_t m;
    // From the second start on, '^' must not match, since the text no longer begins there.
    if (regexec(&re, pcName + ulStart, 1, &m, ulStart ? REG_NOTBOL : 0) != 0) return false;
    if (m.rm_eo > m.rm_so) return true;
    ulStart += static_cast<size_t>(m.rm_so) + 1;
  }
  return false;
}

std::string Joined(const char* pcDir, const char* pcName) {
  // The separator is a backslash because the customer file table is spelled that way.
  std::string s = pcDir;
  if (!s.empty() && !IsSep(s.back()) && s.back() != ':') s += '\\';
  return s + pcName;
}

}  // namespace

CL_FileSysDir::CL_FileSysDir() {
  lFileSysDirInstanzCount++;
  DIR_DEBUG(7, "%s -> %i / %i\n", __PRETTY_FUNCTION__, static_cast<int>(reinterpret_cast<intptr_t>(this)),
            lFileSysDirInstanzCount);
}

CL_FileSysDir::~CL_FileSysDir() {
  lFileSysDirInstanzCount--;
  DIR_DEBUG(7, "%s -> %i / %i\n", __PRETTY_FUNCTION__, static_cast<int>(reinterpret_cast<intptr_t>(this)),
            lFileSysDirInstanzCount);
}

// ---- paths and protection ---------------------------------------------------

int CL_FileSysDir::FormatPath(char* pcPath) {
  // For example "ide0:\qsystem\a" becomes "QSYSTEM/A". The text never grows, so the caller's
  // buffer is always large enough.
  if (pcPath == nullptr) return ERR_FILESYS_PARAMETER;
  Upper(pcPath);
  for (char* pc = pcPath; *pc; pc++)
    if (*pc == '\\') *pc = '/';
  char* pc = pcPath;
  if (strncmp(pc, "IDE0:", 5) == 0) pc += 5;
  if (*pc == '/') pc++;
  // Source and destination overlap, hence memmove; the extra byte carries the terminator along.
  memmove(pcPath, pc, strlen(pc) + 1);
  return 0;
}

// Gives the upper-case path below the card root with '/' between the parts; the root itself is the
// empty string. "ide0:\QSystem\..\log\.\a.txt" gives "LOG/A.TXT". The output is written only on
// success; false means a null argument, another device or no usable current directory.
bool CL_FileSysDir::CanonicalCardPath(const char* pcName, std::string* psOut) {
  if (pcName == nullptr || psOut == nullptr) return false;
  std::string s = UpperCopy(pcName);
  for (char& c : s)
    if (c == '\\') c = '/';
  std::string sRest;
  if (s.compare(0, 5, "IDE0:") == 0) {
    sRest = s.substr(5);
  } else if (s.compare(0, 6, "/ATA0A") == 0 && (s.size() == 6 || s[6] == '/')) {
    // A second spelling of the card. The test of the next character keeps a longer name such as
    // "/ATA0AB" from passing as the card.
    sRest = s.substr(6);
  } else if (s.find(':') != std::string::npos) {
    return false;  // another device
  } else {
    // Relative to the current directory (a leading '/': its volume's root).
    char acCwd[CL_FileSys::kPathChars] = "";
    if (vx::getcwd(acCwd, sizeof acCwd) == nullptr) return false;
    std::string sCwd;
    // The current directory goes through the same steps; if it is not on the card, a relative name
    // is not either.
    if (!CanonicalCardPath(acCwd, &sCwd)) return false;
    sRest = s[0] == '/' ? s : sCwd + "/" + s;
  }
  std::vector<std::string> vecParts;
  size_t ulPos = 0;
  // The bound includes the size, so an empty rest still makes one pass and the loop ends once the
  // position is past the end.
  while (ulPos <= sRest.size()) {
    size_t ulEnd = sRest.find('/', ulPos);
    if (ulEnd == std::string::npos) ulEnd = sRest.size();
    const std::string sPart = sRest.substr(ulPos, ulEnd - ulPos);
    if (sPart == "..") {
      // A step up from the root stays at the root.
      if (!vecParts.empty()) vecParts.pop_back();
    } else if (!sPart.empty() && sPart != ".") {
      vecParts.push_back(sPart);
    }
    ulPos = ulEnd + 1;
  }
  psOut->clear();
  for (const std::string& sPart : vecParts) *psOut += (psOut->empty() ? "" : "/") + sPart;
  return true;
}

bool CL_FileSysDir::IsFileSystemDir(char* pcPath) {
  if (pcPath == nullptr) return false;
  std::string sCanon;
  const bool bCard = CanonicalCardPath(pcPath, &sCanon);
  // Overwrites the caller's text and drops the device from it, so it must come after the canonical
  // path is taken. Callers who still need the name pass a copy.
  FormatPath(pcPath);
  if (!bCard) return false;
  for (const char* pcDir : kSystemDirs) {
    std::string sDir;
    // The explicit device makes the result independent of the current directory.
    CanonicalCardPath((std::string("ide0:/") + pcDir).c_str(), &sDir);
    if (sCanon == sDir) {
      DIR_DEBUG(8, "Directory is a systemdirectory!!! Do not touch!!\n");
      return true;
    }
  }
  return false;
}

bool CL_FileSysDir::IsFileSystemFile(char* pcPath, int lLevel) {
  if (pcPath == nullptr) return false;
  std::string sCanon;
  const bool bCard = CanonicalCardPath(pcPath, &sCanon);
  // Changes the caller's text just as IsFileSystemDir does.
  FormatPath(pcPath);
  if (!bCard) return false;
  for (const SystemFile& f : kSystemFiles) {
    std::string sFile;
    CanonicalCardPath((std::string("ide0:/") + f.pcName).c_str(), &sFile);
    if (f.lLevel <= lLevel && sCanon == sFile) {
      DIR_DEBUG(8, "File is a systemfile!!! Do not touch!!\n");
      return true;
    }
  }
  return false;
}

bool CL_FileSysDir::TouchesSystemDir(const char* pcName) {
  std::string sCanon;
  if (!CanonicalCardPath(pcName, &sCanon)) return false;
  // The card root is an empty path and counts, because it holds the system directory. Names on
  // other devices give false.
  return sCanon.empty() || InSystemDir(sCanon);
}

int CL_FileSysDir::GetFileAttribute(char* pcPath) {
  if (pcPath == nullptr) return 0;
  Upper(pcPath);
  for (const char* pc : kCustomerFiles)
    if (strcmp(pcPath, pc) == 0) return kAttributeCustomer;
  return 0;
}

void CL_FileSysDir::Replace(std::string& sText, const std::string& sFrom, const std::string& sTo) {
  // An empty search text would be found at every position and the loop would not end.
  if (sFrom.empty()) return;
  // The search goes on behind the inserted text. Replacing "." by "\." would otherwise find its
  // own dot again without end.
  for (size_t pos = sText.find(sFrom); pos != std::string::npos; pos = sText.find(sFrom, pos + sTo.size()))
    sText.replace(pos, sFrom.size(), sTo);
}

bool CL_FileSysDir::ExistDirPath(const char* pcPath) {
  if (pcPath == nullptr) return false;
  std::string s = pcPath;
  Replace(s, "/", "\\");
  // Tests the parent, not the name itself: for "ide0:\A\B" the directory "ide0:\A" is opened. Text
  // without a separator is opened whole, and "\B" is refused since nothing would remain.
  const size_t ulLast = s.rfind('\\');
  if (ulLast == 0) return false;
  if (ulLast != std::string::npos) s.erase(ulLast);
  DIR* pDir = vx::opendir(s.c_str());
  if (pDir == nullptr) return false;
  vx::closedir(pDir);
  return true;
}

// ---- listings ---------------------------------------------------------------

int CL_FileSysDir::ListInto(CL_GlobalArray<DirListEntrytag*>& arr, const char* pcDir, char* pcExpression,
                            std::string* psText) {
  // Cleared before any check, so a failed call leaves no earlier text behind.
  if (psText) psText->clear();
  if (pcDir == nullptr || pcExpression == nullptr || *pcDir == '\0') return -1;
  DIR* pDir = vx::opendir(pcDir);
  if (pDir == nullptr) return -1;
  // Changes the caller's expression; the names are upper-cased as well, which makes the match
  // independent of case.
  Upper(pcExpression);
  // POSIX extended expressions: no back-references, so matching stays
  // polynomial whatever a program hands.
  regex_t re;
  if (regcomp(&re, pcExpression, REG_EXTENDED) != 0) {
    vx::closedir(pDir);
    return -1;
  }
  // Only now is the old listing given up; a call that failed above leaves it readable.
  arr.DeleteWithAllObjects();
  while (struct dirent* pEnt = vx::readdir(pDir)) {
    if (!HoldsMatch(re, UpperCopy(pEnt->d_name).c_str())) continue;
    // Zeroed memory, so an entry whose stat fails still shows size 0 and no directory.
    auto* pEntry = static_cast<DirListEntrytag*>(calloc(1, sizeof(DirListEntrytag)));
    if (pEntry == nullptr) break;
    snprintf(pEntry->sFileName, sizeof pEntry->sFileName, "%s", pEnt->d_name);
    std::string sFull = Joined(pcDir, pEnt->d_name);
    struct stat st;
    if (vx::stat(sFull.c_str(), &st) == 0) {
      pEntry->ulFileSize = static_cast<uint32_t>(st.st_size);
      pEntry->ulIsDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    }
    // Upper-cases the path in place, so it has to follow the stat.
    pEntry->ulAttribute = static_cast<uint32_t>(GetFileAttribute(sFull.data()));
    // An entry the array did not take is still owned here. The listing then ends early, and the
    // count covers what was stored.
    if ((arr += pEntry) != 0) {
      free(pEntry);
      break;
    }
  }
  regfree(&re);
  vx::closedir(pDir);
  return static_cast<int>(arr.GetCount());
}

int CL_FileSysDir::DirListCreate(const char* pcPattern) {
  if (!Acceptable(pcPattern)) return -1;
  // For "*.TXT" this gives "ide0:\*.TXT", which splits into "ide0:\" and "*.TXT"; the search part
  // ends up as the expression "[^|]*\.TXT".
  std::string s = g_pFileSys != nullptr ? Prepared(pcPattern) : std::string(pcPattern);
  std::string sDir, sSearch;
  const size_t ulLast = s.rfind('\\');
  if (ulLast != std::string::npos) {
    sDir = s.substr(0, ulLast + 1);
    sSearch = s.substr(ulLast + 1);
    if (!sSearch.empty() && sSearch[0] == '/') sSearch.erase(0, 1);
  } else if (!s.empty() && s[0] == '/') {
    sDir = "/";
    sSearch = s.substr(1);
  }
  // A pattern that ends with its directory, such as "ide0:\LOG\", lists everything in it.
  if (sSearch.empty()) sSearch = "*";
  Replace(sSearch, "*", "[^|]*");
  Replace(sSearch, ".", "\\.");
  CL_FileSysDir dir;
  return ListInto(m_DirListEntries, sDir.c_str(), sSearch.data(), &dir.m_sText);
}

int CL_FileSysDir::DirListEntryGet(int lIndex, DirListEntrytag* pEntry) {
  // Indexes start at 1. The lower bound is tested first, because a negative number would become a
  // huge one in the unsigned compare.
  if (pEntry == nullptr || lIndex < 1 || static_cast<uint32_t>(lIndex) > m_DirListEntries.GetCount()) return -1;
  const DirListEntrytag* p = m_DirListEntries[static_cast<uint32_t>(lIndex - 1)];
  if (p == nullptr) return -1;
  *pEntry = *p;
  return 0;
}

bool CL_FileSysDir::DirListEntryinit(DirListEntrytag* pEntry, int) {
  if (pEntry == nullptr) return true;
  pEntry->sFileName[0] = '\0';
  pEntry->ulFileSize = pEntry->ulIsDirectory = pEntry->ulAttribute = pEntry->ulFileTime = 0;
  return true;
}

int CL_FileSysDir::DirRegExp(char* pcSearch) { return DirRegExp("ide0:", pcSearch); }

int CL_FileSysDir::DirRegExp(const char* pcDevice, char* pcSearch) {
  return ListInto(m_DirListEntries, pcDevice, pcSearch, &m_sText);
}

const std::string& CL_FileSysDir::Dir(const char* pcExt) { return Dir("ide0:", pcExt); }

// The reference names this object's text, which the next Dir or DirRegExp call on the same object
// overwrites.
const std::string& CL_FileSysDir::Dir(const char* pcDevice, const char* pcExt) {
  m_sText.clear();
  if (pcDevice == nullptr || pcExt == nullptr) return m_sText;
  DIR* pDir = vx::opendir(pcDevice);
  if (pDir == nullptr) return m_sText;
  const bool bAll = pcExt[0] == '*';
  std::string sFilter = ".*\\." + UpperCopy(pcExt);
  regex_t re;
  // Also records whether there is an expression to free. If it does not compile, no name passes
  // and the text stays empty.
  const bool bRe = !bAll && regcomp(&re, sFilter.c_str(), REG_EXTENDED | REG_NOSUB) == 0;
  while (struct dirent* pEnt = vx::readdir(pDir)) {
    if (!bAll && (!bRe || regexec(&re, UpperCopy(pEnt->d_name).c_str(), 0, nullptr, 0) != 0)) continue;
    struct stat st;
    const long long llSize = vx::stat(Joined(pcDevice, pEnt->d_name).c_str(), &st) == 0 ? st.st_size : 0;
    // One line per entry, name and size: "A.TXT 120".
    m_sText += std::string(pEnt->d_name) + " " + std::to_string(llSize) + "\n";
  }
  if (bRe) regfree(&re);
  vx::closedir(pDir);
  return m_sText;
}

namespace {

// Deeper than any card tree: a bound keeps a looping tree from
// exhausting the caller's stack.
constexpr int kMaxDepth = 64;

// Works depth first, since a directory must be empty before it can go. It stops at the first
// failure, and what was removed until then stays removed: -1 not opened or too deep, -2 a file, -3
// something in a subdirectory, -4 the directory itself.
int RemoveDirAllDepth(const char* pcPath, int lFlag, int lDepth) {
  if (pcPath == nullptr || lDepth > kMaxDepth) return -1;
  DIR* pDir = vx::opendir(pcPath);
  if (pDir == nullptr) {
    DIR_DEBUG(8, "Fehler in opendir %s\n", pcPath);
    return -1;
  }
  // The names first: removing while reading would disturb the walk.
  std::vector<std::string> vecNames;
  while (struct dirent* pEnt = vx::readdir(pDir))
    if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) vecNames.emplace_back(pEnt->d_name);
  vx::closedir(pDir);
  for (const std::string& sName : vecNames) {
    const std::string sFull = Joined(pcPath, sName.c_str());
    struct stat st;
    // An entry without status is passed over; if it is still there, the rmdir at the end fails and
    // reports -4.
    if (vx::stat(sFull.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (RemoveDirAllDepth(sFull.c_str(), lFlag, lDepth + 1) != 0) return -3;
    } else if (S_ISREG(st.st_mode)) {
      DIR_DEBUG(8, "Loesche File: %s\n", sFull.c_str());
      if (vx::remove(sFull.c_str()) != 0) return -2;
    }
  }
  DIR_DEBUG(8, "Loesche Directory: %s\n", pcPath);
  return vx::rmdir(pcPath) == 0 ? 0 : -4;
}

}  // namespace

// Does not ask whether the path is protected; that is up to the caller.
int CL_FileSysDir::RemoveDirAll(const char* pcPath, int lFlag) { return RemoveDirAllDepth(pcPath, lFlag, 0); }

void CL_FileSysDir::Init() {
  if (pSemFileDir != nullptr) return;
  // Created full, so the first task to take it does not wait; waiting tasks are served by
  // priority.
  pSemFileDir = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  if (pSemFileDir == nullptr)
    throw CL_GlobalException(errno, "semBCreate failed", __PRETTY_FUNCTION__, __LINE__, "pSemFileDir");
}

// ---- IEC operations ---------------------------------------------------------

namespace {

// Logs the code and hands it back, so that a refusal is a single return statement.
int Caught(int lError) {
  DIR_DEBUG(8, "catch lError =%d\n", lError);
  return lError;
}

bool HasStar(const std::string& s) { return s.find('*') != std::string::npos; }

}  // namespace

int CL_FileSysDir::ExistIECDir(const char* pcDir) {
  if (g_pFileSys == nullptr) return kErrNoFileSystem;
  if (!Acceptable(pcDir)) return Caught(kErrNotOpenable);
  const std::string s = Prepared(pcDir);
  // IEC programs get no relative steps and no wildcards in a directory.
  if (HasStar(s)) return Caught(kErrStar);
  // The dot is looked for in the whole completed path, so a directory named "LOG.OLD" is refused
  // too.
  if (s.find('.') != std::string::npos) return Caught(kErrDot);
  DIR* pDir = vx::opendir(s.c_str());
  if (pDir == nullptr) return Caught(kErrNotOpenable);
  vx::closedir(pDir);
  return 0;
}

int CL_FileSysDir::ExistIECFile(const char* pcName) {
  if (g_pFileSys == nullptr) return Caught(-3);
  if (!Acceptable(pcName)) return Caught(-1);
  const std::string s = Prepared(pcName);
  if (HasStar(s)) return Caught(-2);
  if (!g_pFileSys->Exists(s.c_str())) return Caught(-1);
  return 0;
}

int CL_FileSysDir::CopyIECFile(const char* pcSource, const char* pcDest) {
  if (g_pFileSys == nullptr) return Caught(-6);
  if (!Acceptable(pcSource)) return Caught(-2);
  if (!Acceptable(pcDest)) return Caught(-6);
  const std::string sSource = Prepared(pcSource), sDest = Prepared(pcDest);
  // The order decides the code: an existing destination gives -1 even when the source is missing.
  if (g_pFileSys->Exists(sDest.c_str())) return Caught(-1);
  if (!g_pFileSys->Exists(sSource.c_str())) return Caught(-2);
  if (HasStar(sSource) || HasStar(sDest)) return Caught(-4);
  // No new files in the system directory.
  if (TouchesSystemDir(sDest.c_str())) return Caught(kErrSystem);
  // The file service takes the destination first, the reverse of this method's parameters.
  if (g_pFileSys->Copy(sDest.c_str(), sSource.c_str()) != 0) return Caught(-6);
  return 0;
}

int CL_FileSysDir::RenameIECFile(const char* pcOld, const char* pcNew) {
  if (g_pFileSys == nullptr) return Caught(kErrSystem);
  if (!Acceptable(pcOld)) return Caught(-1);
  if (!Acceptable(pcNew)) return Caught(kErrSystem);
  const std::string sOld = Prepared(pcOld), sNew = Prepared(pcNew);
  // The tests rewrite their argument, so each gets a fresh copy of the name.
  std::string sProbe = sOld;
  if (IsFileSystemFile(sProbe.data(), 1)) return Caught(kErrSystem);
  sProbe = sOld;
  if (IsFileSystemDir(sProbe.data())) return Caught(kErrSystem);
  if (!g_pFileSys->Exists(sOld.c_str())) return Caught(-1);
  // Asked before the general test, because Exists is also true for directories and would report -2
  // instead of -3.
  if (IsDirectory(sNew)) return Caught(-3);
  if (g_pFileSys->Exists(sNew.c_str())) return Caught(-2);
  if (HasStar(sOld) || HasStar(sNew)) return Caught(-4);
  if (TouchesSystemDir(sNew.c_str())) return Caught(kErrSystem);
  if (g_pFileSys->Rename(sOld.c_str(), sNew.c_str()) != 0) return Caught(kErrSystem);
  return 0;
}

namespace {

// Completed, '/' as '\', one trailing '\' removed.
std::string DirName(const char* pcName) {
  std::string s = Prepared(pcName);
  D::Replace(s, "/", "\\");
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

}  // namespace

int CL_FileSysDir::CreateDir(const char* pcName) {
  if (g_pFileSys == nullptr) return Caught(-4);
  if (!Acceptable(pcName)) return Caught(-2);
  const std::string s = DirName(pcName);
  if (HasStar(s)) return Caught(-3);
  // An existing directory gives -1; a missing parent below gives -2, the same code as an
  // unacceptable name.
  if (IsDirectory(s)) return Caught(-1);
  if (!ExistDirPath(s.c_str())) {
    DIR_DEBUG(8, "SubDir not exist \n");
    return Caught(-2);
  }
  if (vx::mkdir(s.c_str()) != 0) return Caught(-4);
  return 0;
}

int CL_FileSysDir::DeleteDir(const char* pcName) {
  if (g_pFileSys == nullptr) return Caught(-4);
  if (!Acceptable(pcName)) return Caught(-1);
  const std::string s = DirName(pcName);
  if (HasStar(s)) return Caught(-3);
  std::string sProbe = pcName;
  // The name is judged twice: as handed in, where a bare name is relative to the current
  // directory, and completed to the card root, which is the path removed below.
  if (IsFileSystemDir(sProbe.data()) || TouchesSystemDir(s.c_str())) {
    DIR_DEBUG(8, "Directory is a system directory!\n");
    return Caught(kErrSystem);
  }
  DIR* pDir = vx::opendir(s.c_str());
  if (pDir == nullptr) return Caught(-1);
  bool bEmpty = true;
  while (struct dirent* pEnt = vx::readdir(pDir)) {
    if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
      bEmpty = false;
      break;
    }
  }
  vx::closedir(pDir);
  // Only an empty directory is removed; the first real entry is enough to refuse with -2.
  if (!bEmpty) return Caught(-2);
  if (vx::rmdir(s.c_str()) != 0) return Caught(-4);
  return 0;
}

void FileSysDirDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(D::kDebugComponent, D::kDebugModule, 8);
}

void FileSysDirDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(D::kDebugComponent, D::kDebugModule, 0);
}

// Plain functions of the same names, which add no checks of their own.
int ExistIECDir(const char* pcDir) { return D::ExistIECDir(pcDir); }
int ExistIECFile(const char* pcName) { return D::ExistIECFile(pcName); }
int CopyIECFile(const char* pcSource, const char* pcDest) { return D::CopyIECFile(pcSource, pcDest); }
int RenameIECFile(const char* pcOld, const char* pcNew) { return D::RenameIECFile(pcOld, pcNew); }
int CreateDir(const char* pcName) { return D::CreateDir(pcName); }
int DeleteDir(const char* pcName) { return D::DeleteDir(pcName); }
int DirListCreate(const char* pcPattern) { return D::DirListCreate(pcPattern); }
int DirListEntryGet(int lIndex, DirListEntrytag* pEntry) { return D::DirListEntryGet(lIndex, pEntry); }
