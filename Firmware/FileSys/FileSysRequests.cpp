// The file request handlers of the byte-oriented service protocol and
// the shell's FileRequest that drives them. Requests come from outside:
// every name is read only within the request's length, every reply is
// written only within the caller's capacity, and nothing of the system
// directory is changed.
#include <regex.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalDebug.h"
#include "card.h"
#include "semLib.h"
#include "sysLib.h"

namespace {

using D = CL_FileSysDir;

#define REQ_DEBUG(level, ...)                                                                              \
  do {                                                                                                     \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                    \
      CL_GlobalDebug::InsertM(D::kDebugComponent, D::kDebugModule, level, 0x80000000, __LINE__, __VA_ARGS__); \
  } while (0)

// Seconds between 1970 and 1980: the listing's times count from 1980.
constexpr uint32_t kDosEpochOffset = 315532800;
constexpr int kInfoReplyBytes = 20;
constexpr size_t kLineChars = 270;

// The reply under construction: every byte goes through Put, which
// refuses what does not fit.
class Reply {
 public:
  Reply(uint8_t* p, int lCapacity) : m_p(p), m_ulCap(p != nullptr && lCapacity > 0 ? static_cast<size_t>(lCapacity) : 0) {}
  bool U8(uint8_t by) { return Put(&by, 1); }
  bool U16(uint16_t uw) {
    const uint8_t ab[2] = {static_cast<uint8_t>(uw), static_cast<uint8_t>(uw >> 8)};
    return Put(ab, 2);
  }
  bool U32(uint32_t ul) {
    const uint8_t ab[4] = {static_cast<uint8_t>(ul), static_cast<uint8_t>(ul >> 8), static_cast<uint8_t>(ul >> 16),
                           static_cast<uint8_t>(ul >> 24)};
    return Put(ab, 4);
  }
  bool Text(const std::string& s) { return Put(reinterpret_cast<const uint8_t*>(s.c_str()), s.size() + 1); }
  bool Put(const uint8_t* pb, size_t n) {
    if (m_bFull || n > m_ulCap - m_ulLen) {
      m_bFull = true;
      return false;
    }
    memcpy(m_p + m_ulLen, pb, n);
    m_ulLen += n;
    return true;
  }
  void PutU16At(size_t ulAt, uint16_t uw) {
    if (ulAt + 2 > m_ulLen) return;
    m_p[ulAt] = static_cast<uint8_t>(uw);
    m_p[ulAt + 1] = static_cast<uint8_t>(uw >> 8);
  }
  size_t Length() const { return m_ulLen; }
  bool Full() const { return m_bFull; }
  // Only the status: the shortest reply; 0 when even that does not fit.
  int Status(uint16_t uwStatus) {
    m_ulLen = 0;
    m_bFull = false;
    return U16(uwStatus) ? 2 : 0;
  }

 private:
  uint8_t* m_p;
  size_t m_ulCap;
  size_t m_ulLen = 0;
  bool m_bFull = false;
};

// The request's bytes, each read only within its length.
class Request {
 public:
  Request(const uint8_t* p, int lLength) : m_p(p), m_ulLen(p != nullptr && lLength > 0 ? static_cast<size_t>(lLength) : 0) {}
  bool U8(size_t ulAt, uint8_t* pby) const {
    if (ulAt >= m_ulLen) return false;
    *pby = m_p[ulAt];
    return true;
  }
  bool I16(size_t ulAt, int* pl) const {
    if (ulAt + 2 > m_ulLen) return false;
    *pl = static_cast<int16_t>(static_cast<uint16_t>(m_p[ulAt] | (m_p[ulAt + 1] << 8)));
    return true;
  }
  // A zero-terminated name from ulAt; false without its terminator.
  bool Terminated(size_t ulAt, std::string* ps) const {
    for (size_t i = ulAt; i < m_ulLen; i++) {
      if (m_p[i] == '\0') {
        ps->assign(reinterpret_cast<const char*>(m_p + ulAt), i - ulAt);
        return true;
      }
    }
    return false;
  }
  // A name of lCount bytes, its terminator included, at ulAt; false for a
  // count below 1 or past the request.
  bool Counted(size_t ulAt, int lCount, std::string* ps) const {
    if (lCount < 1 || ulAt > m_ulLen || static_cast<size_t>(lCount) > m_ulLen - ulAt) return false;
    const char* pc = reinterpret_cast<const char*>(m_p + ulAt);
    ps->assign(pc, strnlen(pc, static_cast<size_t>(lCount)));
    return true;
  }

 private:
  const uint8_t* m_p;
  size_t m_ulLen;
};

// Completed to the card root with an empty extension, or unchanged
// without a file service; false for a name no path may have.
bool Completed(const std::string& s, std::string* psOut) {
  if (s.empty() || s.size() >= static_cast<size_t>(CL_FileSys::kPathChars)) return false;
  if (g_pFileSys == nullptr) {
    *psOut = s;
    return true;
  }
  char ac[CL_FileSys::kPathChars];
  CL_FileSys::PrepareFileNameWithoutLenTest(s.c_str(), "", ac, sizeof ac);
  *psOut = ac;
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Joined(const std::string& sDir, const std::string& sName) {
  if (sDir.empty() || sDir.back() == '\\' || sDir.back() == '/' || sDir.back() == ':') return sDir + sName;
  return sDir + "\\" + sName;
}

int Result(uint8_t* pbyReply, int lCapacity, bool bDone) {
  return Reply(pbyReply, lCapacity).Status(bDone ? D::kStatusDone : D::kStatusFailed);
}

}  // namespace

// ---- CL_FileSys --------------------------------------------------------------

int CL_FileSys::FileReadInformation(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength,
                                    int lReplyCapacity) {
  std::string sName, sPath;
  if (!Request(pbyRequest, lRequestLength).Terminated(2, &sName) || !Completed(sName, &sPath))
    return Result(pbyReply, lReplyCapacity, false);
  Reply r(pbyReply, lReplyCapacity);
  struct stat st;
  const bool bExists = vx::stat(sPath.c_str(), &st) == 0;
  r.U16(D::kStatusDone);
  r.U8(bExists ? 1 : 0);
  r.U8(bExists && S_ISDIR(st.st_mode) ? 1 : 0);
  r.U32(bExists ? static_cast<uint32_t>(st.st_size) : 0);
  r.U32(bExists ? static_cast<uint32_t>(st.st_atime) : 0);
  r.U32(bExists ? static_cast<uint32_t>(st.st_mtime) : 0);
  r.U32(bExists ? static_cast<uint32_t>(st.st_ctime) : 0);
  if (r.Full()) return r.Status(D::kStatusFailed);
  return kInfoReplyBytes;
}

int CL_FileSys::FileDelete(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity) {
  std::string sName;
  if (g_pFileSys == nullptr || !Request(pbyRequest, lRequestLength).Terminated(3, &sName) || sName.empty() ||
      sName.size() >= static_cast<size_t>(kPathChars))
    return Result(pbyReply, lReplyCapacity, false);
  char acDir[kPathChars], acFile[kPathChars];
  SeparateFullPath(sName.c_str(), nullptr, acDir, acFile, nullptr);
  const std::string sPath = acDir[0] != '\0' ? std::string(acDir) + "\\" + acFile : "ide0:" + sName;
  if (CL_FileSysDir::TouchesSystemDir(sPath.c_str())) return Result(pbyReply, lReplyCapacity, false);
  return Result(pbyReply, lReplyCapacity, g_pFileSys->Remove(sPath.c_str()) == ORIM_ERR_OK);
}

// ---- CL_FileSysDir -----------------------------------------------------------

int CL_FileSysDir::CopyFile(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity) {
  const Request q(pbyRequest, lRequestLength);
  int lSource = 0, lDest = 0;
  std::string sSource, sDest, sSourcePath, sDestPath;
  const bool bRead = q.I16(3, &lSource) && q.I16(5, &lDest) && q.Counted(7, lSource, &sSource) &&
                     q.Counted(7 + static_cast<size_t>(lSource), lDest, &sDest);
  if (!bRead || g_pFileSys == nullptr || !Completed(sSource, &sSourcePath) || !Completed(sDest, &sDestPath) ||
      TouchesSystemDir(sDestPath.c_str()))
    return Result(pbyReply, lReplyCapacity, false);
  return Result(pbyReply, lReplyCapacity, g_pFileSys->Copy(sDestPath.c_str(), sSourcePath.c_str()) == ORIM_ERR_OK);
}

int CL_FileSysDir::MakeDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity) {
  const Request q(pbyRequest, lRequestLength);
  int lName = 0;
  std::string sName, sPath;
  const bool bDone = q.I16(3, &lName) && q.Counted(5, lName, &sName) && Completed(sName, &sPath) &&
                     !TouchesSystemDir(sPath.c_str()) && vx::mkdir(sPath.c_str()) == 0;
  REQ_DEBUG(8, bDone ? "Verzeichnis konnte angelegt werden\n" : "Fehler\n");
  return Result(pbyReply, lReplyCapacity, bDone);
}

int CL_FileSysDir::RenameDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity) {
  const Request q(pbyRequest, lRequestLength);
  int lOld = 0, lNew = 0;
  std::string sOld, sNew, sOldPath, sNewPath;
  const bool bRead = q.I16(3, &lOld) && q.Counted(5, lOld, &sOld) &&
                     q.I16(5 + static_cast<size_t>(lOld), &lNew) &&
                     q.Counted(7 + static_cast<size_t>(lOld), lNew, &sNew);
  const bool bDone = bRead && g_pFileSys != nullptr && Completed(sOld, &sOldPath) && Completed(sNew, &sNewPath) &&
                     !TouchesSystemDir(sOldPath.c_str()) && !TouchesSystemDir(sNewPath.c_str()) &&
                     g_pFileSys->Rename(sOldPath.c_str(), sNewPath.c_str()) == ORIM_ERR_OK;
  return Result(pbyReply, lReplyCapacity, bDone);
}

int CL_FileSysDir::RemoveDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity) {
  const Request q(pbyRequest, lRequestLength);
  uint8_t byFlag = 0;
  int lPattern = 0;
  std::string sPattern, sDir, sExpression;
  if (!q.U8(2, &byFlag) || !q.I16(3, &lPattern) || !q.Counted(5, lPattern, &sPattern) ||
      !PrepareRegExp(sPattern.c_str(), &sDir, &sExpression))
    return Result(pbyReply, lReplyCapacity, false);
  // A directory in the system directory is no request's to empty; the
  // root's system directory is passed over below.
  std::string sCanon;
  if (CanonicalCardPath(sDir.c_str(), &sCanon) && !sCanon.empty() && TouchesSystemDir(sDir.c_str()))
    return Result(pbyReply, lReplyCapacity, false);
  const bool bRootMode = byFlag == 1 && Upper(sDir) == "IDE0:\\";
  // Matched as a whole, as the names are: anchored at both ends.
  regex_t re;
  if (regcomp(&re, ("^(" + Upper(sExpression) + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0)
    return Result(pbyReply, lReplyCapacity, false);
  DIR* pDir = vx::opendir(sDir.c_str());
  if (pDir == nullptr) {
    regfree(&re);
    return Result(pbyReply, lReplyCapacity, false);
  }
  // The names first: removing while reading would disturb the walk.
  std::vector<std::string> vecNames;
  while (struct dirent* pEnt = vx::readdir(pDir)) {
    const std::string sName = pEnt->d_name;
    if (sName != "." && sName != ".." && regexec(&re, Upper(sName).c_str(), 0, nullptr, 0) == 0)
      vecNames.push_back(sName);
  }
  vx::closedir(pDir);
  regfree(&re);
  for (const std::string& sName : vecNames) {
    const std::string sFull = Joined(sDir, sName);
    // The system directory and what lies in it stay, whatever matched.
    if (TouchesSystemDir(sFull.c_str())) continue;
    struct stat st;
    if (vx::stat(sFull.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (RemoveDirAll(sFull.c_str(), 0) != 0) return Result(pbyReply, lReplyCapacity, false);
    } else if (S_ISREG(st.st_mode)) {
      if (bRootMode && Upper(sName) == "KEL7.OUT") {
        REQ_DEBUG(8, "File: %s wird nicht geloescht\n", sFull.c_str());
        continue;
      }
      if (vx::remove(sFull.c_str()) != 0) return Result(pbyReply, lReplyCapacity, false);
    }
  }
  return Result(pbyReply, lReplyCapacity, true);
}

int CL_FileSysDir::FileDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity) {
  std::string sPattern;
  if (!Request(pbyRequest, lRequestLength).Terminated(4, &sPattern)) return Result(pbyReply, lReplyCapacity, false);
  Reply r(pbyReply, lReplyCapacity);
  if (pSemFileDir == nullptr || semTake(pSemFileDir, kListingWaitSeconds * sysClkRateGet()) != OK) {
    REQ_DEBUG(8, "Timeout bei Zugriff auf Semaphore\n");
    return r.Status(kStatusNoListing);
  }
  const int lCount = DirListCreate2(sPattern.c_str());
  if (lCount < 0 || lCount > 0xFFFF) {
    semGive(pSemFileDir);
    return r.Status(kStatusNoListing);
  }
  r.U16(kStatusDone);
  r.U16(static_cast<uint16_t>(lCount));
  for (int i = 0; i < lCount; i++) {
    const DirListEntrytag* p = m_DirListEntriesCom[static_cast<uint32_t>(i)];
    r.U8(p != nullptr && p->ulIsDirectory ? 1 : 0);
    r.Text(p != nullptr ? p->sFileName : "");
  }
  if (r.Length() % 2 != 0) r.U8(0);
  for (int i = 0; i < lCount; i++) {
    const DirListEntrytag* p = m_DirListEntriesCom[static_cast<uint32_t>(i)];
    r.U32(p != nullptr ? p->ulFileSize : 0);
    r.U32(0);
    r.U32(0);
    r.U32((p != nullptr ? p->ulFileTime : 0) + kDosEpochOffset);
    r.U32(p != nullptr ? p->ulAttribute : 0);
  }
  semGive(pSemFileDir);
  // A listing longer than the reply is no listing: never a cut one.
  if (r.Full()) return r.Status(kStatusNoListing);
  return static_cast<int>(r.Length());
}

int CL_FileSysDir::FileReadList(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength,
                                int lReplyCapacity) {
  std::string sPath;
  if (!Request(pbyRequest, lRequestLength).Terminated(3, &sPath) ||
      sPath.size() >= static_cast<size_t>(CL_FileSys::kPathChars))
    return Result(pbyReply, lReplyCapacity, false);
  char acDir[CL_FileSys::kPathChars], acFile[CL_FileSys::kPathChars];
  CL_FileSys::SeparateFullPath(sPath.c_str(), nullptr, acDir, acFile, nullptr);
  CL_FileSysDir dir;
  // Without a directory the filter is the text from request byte 5 on.
  const std::string& sText = acDir[0] != '\0' ? dir.Dir(acDir, acFile)
                                               : dir.Dir("ide0:", sPath.size() > 2 ? sPath.c_str() + 2 : "");
  Reply r(pbyReply, lReplyCapacity);
  r.U16(kStatusDone);
  r.U16(0);
  uint16_t uwCount = 0;
  for (size_t ulPos = 0; ulPos < sText.size() && uwCount < 0xFFFF;) {
    size_t ulEnd = sText.find('\n', ulPos);
    if (ulEnd == std::string::npos) ulEnd = sText.size();
    const std::string sLine = sText.substr(ulPos, ulEnd - ulPos);
    ulPos = ulEnd + 1;
    // A line the line buffer cannot hold with its terminator ends the list.
    if (sLine.size() + 1 > kLineChars) break;
    const size_t ulBlank = sLine.rfind(' ');
    const std::string sName = ulBlank == std::string::npos ? sLine : sLine.substr(0, ulBlank);
    r.U16(static_cast<uint16_t>(sName.size() + 1));
    r.Text(sName);
    uwCount++;
  }
  if (r.Full()) return r.Status(kStatusNoListing);
  r.PutU16At(2, uwCount);
  return static_cast<int>(r.Length());
}

// ---- shell -------------------------------------------------------------------

namespace {

using Handler = int (*)(uint8_t*, const uint8_t*, int, int);

struct S_Handler {
  const char* pcName;
  Handler pfn;
};

const S_Handler kHandlers[] = {
    {"FileReadInformation", &CL_FileSys::FileReadInformation},
    {"FileDelete", &CL_FileSys::FileDelete},
    {"CopyFile", &CL_FileSysDir::CopyFile},
    {"MakeDir", &CL_FileSysDir::MakeDir},
    {"RenameDir", &CL_FileSysDir::RenameDir},
    {"RemoveDir", &CL_FileSysDir::RemoveDir},
    {"FileDir", &CL_FileSysDir::FileDir},
    {"FileReadList", &CL_FileSysDir::FileReadList},
};

constexpr int kShellReplyBytes = 64 * 1024;

void PutLE16(std::vector<uint8_t>& v, size_t ulAt, size_t ulValue) {
  if (v.size() < ulAt + 2) v.resize(ulAt + 2);
  v[ulAt] = static_cast<uint8_t>(ulValue);
  v[ulAt + 1] = static_cast<uint8_t>(ulValue >> 8);
}

void PutText(std::vector<uint8_t>& v, size_t ulAt, const std::string& s) {
  if (v.size() < ulAt + s.size() + 1) v.resize(ulAt + s.size() + 1);
  memcpy(v.data() + ulAt, s.c_str(), s.size() + 1);
}

std::vector<uint8_t> BuildRequest(const std::string& sHandler, const std::string& sName, const std::string& sSecond) {
  std::vector<uint8_t> v;
  const size_t ulName = sName.size() + 1, ulSecond = sSecond.size() + 1;
  if (sHandler == "FileReadInformation") {
    PutText(v, 2, sName);
  } else if (sHandler == "FileDelete" || sHandler == "FileReadList") {
    PutText(v, 3, sName);
  } else if (sHandler == "CopyFile") {
    PutLE16(v, 3, ulName);
    PutLE16(v, 5, ulSecond);
    PutText(v, 7, sName);
    PutText(v, 7 + ulName, sSecond);
  } else if (sHandler == "MakeDir") {
    PutLE16(v, 3, ulName);
    PutText(v, 5, sName);
  } else if (sHandler == "RenameDir") {
    PutLE16(v, 3, ulName);
    PutText(v, 5, sName);
    PutLE16(v, 5 + ulName, ulSecond);
    PutText(v, 7 + ulName, sSecond);
  } else if (sHandler == "RemoveDir") {
    PutLE16(v, 3, ulName);
    PutText(v, 5, sName);
    v[2] = sSecond == "1" ? 1 : 0;
  } else if (sHandler == "FileDir") {
    PutText(v, 4, sName);
  }
  return v;
}

uint32_t LE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PrintReply(const std::string& sHandler, const uint8_t* p, size_t n) {
  const uint16_t uwStatus = n >= 2 ? LE16(p) : 0xFFFF;
  printf("%s: status %u, %zu bytes\n", sHandler.c_str(), uwStatus, n);
  if (uwStatus != 0) return;
  if (sHandler == "FileReadInformation" && n >= 20) {
    printf("exists %u directory %u size %u accessed %u modified %u changed %u\n", p[2], p[3], LE32(p + 4),
           LE32(p + 8), LE32(p + 12), LE32(p + 16));
  } else if (sHandler == "FileDir" && n >= 4) {
    const uint16_t uwCount = LE16(p + 2);
    std::vector<std::pair<std::string, uint8_t>> vecNames;
    size_t ul = 4;
    for (uint16_t i = 0; i < uwCount && ul < n; i++) {
      const uint8_t byDir = p[ul++];
      const size_t ulLen = strnlen(reinterpret_cast<const char*>(p + ul), n - ul);
      vecNames.emplace_back(std::string(reinterpret_cast<const char*>(p + ul), ulLen), byDir);
      ul += ulLen + 1;
    }
    if (ul % 2 != 0) ul++;
    printf("%u entries\n", uwCount);
    for (const auto& [sName, byDir] : vecNames) {
      if (ul + 20 > n) break;
      printf("%s%s size %u time %u attribute %u\n", sName.c_str(), byDir ? " <DIR>" : "", LE32(p + ul),
             LE32(p + ul + 12), LE32(p + ul + 16));
      ul += 20;
    }
  } else if (sHandler == "FileReadList" && n >= 4) {
    const uint16_t uwCount = LE16(p + 2);
    printf("%u names\n", uwCount);
    size_t ul = 4;
    for (uint16_t i = 0; i < uwCount && ul + 2 <= n; i++) {
      const uint16_t uwLen = LE16(p + ul);
      ul += 2;
      if (uwLen == 0 || ul + uwLen > n) break;
      printf("%.*s\n", static_cast<int>(uwLen - 1), reinterpret_cast<const char*>(p + ul));
      ul += uwLen;
    }
  }
}

}  // namespace

int FileRequest(const char* pcHandler, const char* pcName, const char* pcSecond) {
  const std::string sHandler = pcHandler != nullptr ? pcHandler : "";
  const S_Handler* pHandler = nullptr;
  for (const S_Handler& h : kHandlers)
    if (sHandler == h.pcName) pHandler = &h;
  if (pHandler == nullptr) {
    printf("FileRequest: no handler \"%s\"\n", sHandler.c_str());
    return -1;
  }
  const std::vector<uint8_t> vecRequest =
      BuildRequest(sHandler, pcName != nullptr ? pcName : "", pcSecond != nullptr ? pcSecond : "");
  std::vector<uint8_t> vecReply(kShellReplyBytes);
  const int lLength = pHandler->pfn(vecReply.data(), vecRequest.data(), static_cast<int>(vecRequest.size()),
                                    static_cast<int>(vecReply.size()));
  PrintReply(sHandler, vecReply.data(), lLength > 0 ? static_cast<size_t>(lLength) : 0);
  fflush(stdout);
  return lLength >= 2 ? LE16(vecReply.data()) : -1;
}
