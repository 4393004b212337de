// The card side of the extractor: member names mapped to paths that stay
// inside the extraction directory, directories made on the way, the
// overwrite test, the output file and the times of files and
// directories.
#include "Unzip.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>

#include "FileSysDir.h"
#include "card.h"
#include "timeLib.h"

namespace unzip {

namespace {

bool IsDir(const std::string& sPath) {
  struct stat st {};
  return vx::stat(sPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool Exists(const std::string& sPath) {
  struct stat st {};
  return vx::stat(sPath.c_str(), &st) == 0;
}

int32_t Int32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
unsigned Word(const uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }

// Creates the directories of sDir below sBase one level at a time; a
// result code with its message.
int MakeDirs(UzGlobals& G, const std::string& sBase, const std::vector<std::string>& comps, size_t ulCount,
             std::string* psPath, bool* pbCreatedLast) {
  std::string sPath = sBase;
  *pbCreatedLast = false;
  for (size_t i = 0; i < ulCount; ++i) {
    sPath += comps[i];
    if (sPath.size() > kPathMax) {
      G.Info(true, "checkdir error:  path too long: %s\n", fnfilter(sPath).c_str());
      return MPN_ERR_TOOLONG;
    }
    struct stat st {};
    if (vx::stat(sPath.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        G.Info(true, "checkdir error:  %s exists but is not directory\n                 unable to process %s.\n",
               fnfilter(sPath).c_str(), fnfilter(G.sFilename).c_str());
        return MPN_ERR_SKIP | PK_ERR;
      }
      *pbCreatedLast = false;
    } else {
      if (!G.bCreateDirs && !G.bRenamed) return MPN_INF_SKIP;
      if (vx::mkdir(sPath.c_str()) != 0) {
        G.Info(true, "checkdir error:  cannot create %s\n                 unable to process %s.\n",
               fnfilter(sPath).c_str(), fnfilter(G.sFilename).c_str());
        return MPN_ERR_SKIP | PK_ERR;
      }
      *pbCreatedLast = true;
    }
    sPath += "/";
  }
  *psPath = sPath;
  return MPN_OK;
}

}  // namespace

bool IsProtectedTarget(UzGlobals& G, const std::string& sRelative) {
  const std::string sTarget = G.setup.bSystemFilesBelowExdir ? "ide0:/" + sRelative : G.sRoot + sRelative;
  std::string sCanon;
  if (!CL_FileSysDir::CanonicalCardPath(sTarget.c_str(), &sCanon)) return false;
  std::vector<char> ac(sCanon.begin(), sCanon.end());
  ac.push_back('\0');
  return CL_FileSysDir::IsFileSystemFile(ac.data(), 0);
}

int root_setup(UzGlobals& G) {
  size_t ulLen = G.sExdir.size();
  while (ulLen > 1 && (G.sExdir[ulLen - 1] == '/' || G.sExdir[ulLen - 1] == '\\')) --ulLen;
  const std::string sDir = ulLen == 0 ? std::string(".") : G.sExdir.substr(0, ulLen);
  if (sDir.size() > kPathMax - 2) {
    G.Info(true, "checkdir error:  path too long: %s\n", fnfilter(sDir).c_str());
    return PK_ERR;
  }
  if (!IsDir(sDir)) {
    // Made one level at a time, as a member's directories are.
    std::string sPath;
    for (size_t i = 0; i <= sDir.size(); ++i) {
      if (i < sDir.size() && sDir[i] != '/' && sDir[i] != '\\') continue;
      sPath = sDir.substr(0, i);
      if (sPath.empty() || sPath.back() == ':' || IsDir(sPath)) continue;
      if (vx::mkdir(sPath.c_str()) != 0) {
        G.Info(true, "checkdir:  cannot create extraction directory: %s\n", fnfilter(sDir).c_str());
        return PK_ERR;
      }
    }
  }
  G.sRoot = sDir == "." ? "" : sDir + "/";
  return PK_OK;
}

int mapname(UzGlobals& G, bool bRenamed) {
  std::string sName = G.sFilename;
  const bool bDirEntry = !sName.empty() && (sName.back() == '/' || sName.back() == '\\');
  if (G.jflag) {
    const size_t ul = sName.find_last_of("/\\", bDirEntry ? sName.size() - 2 : std::string::npos);
    if (bDirEntry) return MPN_INF_SKIP;
    if (ul != std::string::npos) sName.erase(0, ul + 1);
  }
  // Both separators split: the card takes "\" as one too, so a component
  // hidden behind it could otherwise climb out of the extraction
  // directory.
  std::vector<std::string> comps;
  bool bDotDot = false;
  std::string sComp;
  auto endComp = [&] {
    if (sComp.empty() || sComp == ".") {
    } else if (sComp == ".." && !G.ddotflag) {
      bDotDot = true;
    } else {
      comps.push_back(sComp);
    }
    sComp.clear();
  };
  for (unsigned char c : sName) {
    if (c == '/' || c == '\\') {
      endComp();
      continue;
    }
    // Control characters, DEL and 255 are dropped; a ':' would name a device
    // of its own (another volume, the card's root) and becomes '_'.
    if (c < 32 || c == 127 || c == 255) continue;
    sComp.push_back(c == ':' ? '_' : static_cast<char>(c));
  }
  endComp();
  int iWarn = PK_OK;
  if (bDotDot) {
    if (G.qflag == 0) G.Info(true, "warning:  skipped \"../\" path component(s) in %s\n", fnfilter(G.sFilename).c_str());
    iWarn = PK_WARN;
  }
  if (comps.empty()) {
    if (bDirEntry) return MPN_INF_SKIP | iWarn;
    G.Info(true, "mapname:  conversion of %s failed\n", fnfilter(G.sFilename).c_str());
    return MPN_ERR_SKIP | PK_ERR;
  }
  if (!G.V_flag && !bDirEntry) {
    std::string& sLast = comps.back();
    const size_t ul = sLast.rfind(';');
    if (ul != std::string::npos && ul + 1 < sLast.size() &&
        sLast.find_first_not_of("0123456789", ul + 1) == std::string::npos)
      sLast.erase(ul);
  }
  std::string sRel;
  for (size_t i = 0; i < comps.size(); ++i) sRel += (i ? "/" : "") + comps[i];
  if (IsProtectedTarget(G, sRel)) {
    G.Info(true, "warning:  %s is a protected system file; skipped\n", fnfilter(sRel).c_str());
    return MPN_INF_SKIP | PK_WARN;
  }
  const size_t ulDirs = bDirEntry ? comps.size() : comps.size() - 1;
  std::string sPath;
  bool bCreated = false;
  const int r = MakeDirs(G, G.sRoot, comps, ulDirs, &sPath, &bCreated);
  if (r != MPN_OK) return r | iWarn;
  if (bDirEntry) {
    if (!bCreated) return MPN_INF_SKIP | iWarn;
    sPath.pop_back();
    if (G.qflag == 0) G.Info(false, "   creating: %s\n", fnfilter(sPath).c_str());
    DirTime d{sPath, 0, 0, false, 0, 0};
    d.tModTime = member_mtime(G, &d.tAccTime, &d.bIds, &d.lUid, &d.lGid);
    G.dirTimes.push_back(std::move(d));
    return MPN_CREATED_DIR | iWarn;
  }
  std::string sFile = comps.back();
  if (sPath.size() + sFile.size() > kPathMax) {
    const size_t ulRoom = kPathMax > sPath.size() ? kPathMax - sPath.size() : 0;
    if (ulRoom == 0) {
      G.Info(true, "checkdir error:  path too long: %s\n", fnfilter(sPath).c_str());
      return MPN_ERR_TOOLONG | iWarn;
    }
    const std::string sOld = sPath + sFile;
    sFile.resize(ulRoom);
    G.Info(true, "checkdir warning:  path too long; truncating\n                   %s\n                -> %s\n",
           fnfilter(sOld).c_str(), fnfilter(sPath + sFile).c_str());
    iWarn = PK_WARN;
    G.sFilename = sPath + sFile;
    return MPN_INF_TRUNC | iWarn;
  }
  G.sFilename = sPath + sFile;
  (void)bRenamed;
  return MPN_OK | iWarn;
}

time_t dos_to_unix_time(uint32_t ulDosDateTime) {
  static const int kYdays[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  const int iYear = static_cast<int>((ulDosDateTime >> 25) & 0x7F) + 1980;
  int iMonth = static_cast<int>((ulDosDateTime >> 21) & 0x0F);
  if (iMonth < 1 || iMonth > 12) iMonth = 1;
  const int iDay = static_cast<int>((ulDosDateTime >> 16) & 0x1F);
  const uint32_t ulHour = (ulDosDateTime >> 11) & 0x1F, ulMin = (ulDosDateTime >> 5) & 0x3F,
                 ulSec = (ulDosDateTime & 0x1F) * 2;
  auto leap = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
  uint32_t ulDays = 0;
  for (int y = 1970; y < iYear; ++y) ulDays += leap(y) ? 366 : 365;
  ulDays += static_cast<uint32_t>(kYdays[iMonth - 1]);
  if (iMonth > 2 && leap(iYear)) ++ulDays;
  ulDays += static_cast<uint32_t>(iDay > 0 ? iDay - 1 : 0);
  uint32_t ulT = ulDays * 86400u + ulHour * 3600u + ulMin * 60u + ulSec;
  // The DOS fields hold local time as UTC; an hour goes when the layer
  // reports daylight saving for that instant.
  time_t t = static_cast<time_t>(ulT);
  struct tm tmLocal {};
  const LocaltimeFn pfn = g_pfnLocaltime != nullptr ? g_pfnLocaltime : &vx::localtime_r;
  if (pfn(&t, &tmLocal) != nullptr && tmLocal.tm_isdst > 0) ulT -= 3600u;
  if (iYear >= 2038 && ulT < 0x70000000u) ulT = 0xFFFFFFFFu;
  return static_cast<time_t>(ulT);
}

time_t member_mtime(UzGlobals& G, time_t* ptAccess, bool* pbIds, long* plUid, long* plGid, bool* pbFromExtra) {
  const MemberInfo& m = *G.pInfo;
  const uint32_t ulDos = (static_cast<uint32_t>(m.usDosDate) << 16) | m.usDosTime;
  const bool bLate = ((ulDos >> 25) & 0x7F) + 1980 >= 2038;
  *pbIds = false;
  bool bHaveM = false, bHaveA = false;
  time_t tM = 0, tA = 0;
  auto take = [bLate](int32_t l, time_t* pt) {
    if (l < 0 && !bLate) return false;
    *pt = static_cast<time_t>(static_cast<uint32_t>(l));
    return true;
  };
  const std::vector<uint8_t>& ef = m.extra;
  bool bUT = false;
  for (size_t i = 0; i + 4 <= ef.size();) {
    const unsigned uId = Word(&ef[i]), uLen = Word(&ef[i + 2]);
    const size_t ulData = i + 4;
    if (ulData + uLen > ef.size()) break;
    const uint8_t* p = &ef[ulData];
    if (uId == 0x5455 && uLen >= 1) {
      const unsigned uFlags = p[0];
      size_t ulAt = 1;
      if ((uFlags & 1) && uLen >= ulAt + 4) {
        if (take(Int32(p + ulAt), &tM)) bHaveM = bUT = true;
        ulAt += 4;
      }
      if ((uFlags & 2) && uLen >= ulAt + 4 && take(Int32(p + ulAt), &tA)) bHaveA = true;
    } else if ((uId == 0x5855 || uId == 0x000D) && uLen >= 8 && !bUT) {
      if (take(Int32(p), &tA)) bHaveA = true;
      if (take(Int32(p + 4), &tM)) bHaveM = true;
      if (uId == 0x5855 && uLen >= 12) {
        *pbIds = true;
        *plUid = static_cast<long>(Word(p + 8));
        *plGid = static_cast<long>(Word(p + 10));
      }
    } else if (uId == 0x7855 && uLen >= 4) {
      *pbIds = true;
      *plUid = static_cast<long>(Word(p));
      *plGid = static_cast<long>(Word(p + 2));
    }
    i = ulData + uLen;
  }
  if (pbFromExtra != nullptr) *pbFromExtra = bHaveM;
  if (!bHaveM) tM = dos_to_unix_time(ulDos);
  *ptAccess = bHaveA ? tA : tM;
  return tM;
}

int check_for_newer(UzGlobals& G, const char* pcPath) {
  struct stat st {};
  if (vx::stat(pcPath, &st) != 0) return -1;
  time_t tA;
  bool bIds;
  long lUid, lGid;
  const MemberInfo& m = *G.pInfo;
  bool bExact = false;
  for (size_t i = 0; i + 4 <= m.extra.size();) {
    const unsigned uId = Word(&m.extra[i]), uLen = Word(&m.extra[i + 2]);
    if (uId == 0x5455 || uId == 0x5855 || uId == 0x000D) bExact = true;
    i += 4 + uLen;
  }
  const time_t tMember = member_mtime(G, &tA, &bIds, &lUid, &lGid);
  time_t tFile = st.st_mtime;
  // A DOS time counts in two seconds: an odd file time goes up to the next.
  if (!bExact && (tFile & 1)) ++tFile;
  return tFile < tMember ? 0 : 1;
}

int open_outfile(UzGlobals& G) {
  if (Exists(G.sFilename)) {
    if (vx::remove(G.sFilename.c_str()) != 0) {
      G.Info(true, "error:  cannot delete old %s\n", fnfilter(G.sFilename).c_str());
      return PK_ERR;
    }
  }
  G.outfile = vx::fopen(G.sFilename.c_str(), "wb");
  if (G.outfile == nullptr) {
    G.Info(true, "error:  cannot create %s\n", fnfilter(G.sFilename).c_str());
    return PK_ERR;
  }
  return PK_OK;
}

int close_outfile(UzGlobals& G) {
  if (G.outfile == nullptr) return PK_OK;
  const bool bOk = fclose(G.outfile) == 0;
  G.outfile = nullptr;
  int r = PK_OK;
  if (!bOk && !G.bDiskFull) {
    G.bDiskFull = true;
    r = PK_DISK;
  }
  struct utimbuf ut {};
  bool bIds;
  long lUid, lGid;
  ut.modtime = member_mtime(G, &ut.actime, &bIds, &lUid, &lGid);
  // The time goes on the file just written, wherever -d put it.
  if (vx::utime(G.sFilename.c_str(), &ut) != 0) {
    if (G.qflag)
      G.Info(true, "warning:  cannot set times for %s\n", fnfilter(G.sFilename).c_str());
    else
      G.Info(true, " (warning) cannot set times");
    r = std::max(r, PK_WARN);
  }
  if (G.qflag == 0 && !G.bSol) G.Info(false, "\n");
  return r;
}

int set_direc_attribs(UzGlobals& G) {
  int error = PK_OK;
  // Deeper paths before their parents: a parent's time is set last.
  std::sort(G.dirTimes.begin(), G.dirTimes.end(),
            [](const DirTime& a, const DirTime& b) { return a.sPath > b.sPath; });
  for (const DirTime& d : G.dirTimes) {
    if (G.X_flag && d.bIds) {
      G.Info(true, "warning:  cannot set UID %ld and/or GID %ld for %s\n", d.lUid, d.lGid, fnfilter(d.sPath).c_str());
      error = std::max(error, PK_WARN);
    }
    struct utimbuf ut {};
    ut.actime = d.tAccTime;
    ut.modtime = d.tModTime;
    if (vx::utime(d.sPath.c_str(), &ut) != 0) {
      G.Info(true, "warning:  set times/attribs failed for %s\n", fnfilter(d.sPath).c_str());
      ++G.ulDirTimeFails;
      error = std::max(error, PK_WARN);
    }
  }
  if (G.ulDirTimeFails && !G.qflag && !G.tflag)
    G.Info(true, "     failed setting attrib/times for %lu dir entries", G.ulDirTimeFails);
  G.dirTimes.clear();
  return error;
}

}  // namespace unzip
