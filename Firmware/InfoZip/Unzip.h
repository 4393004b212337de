#pragma once
// The archive extractor's run: one record per call of unzip_start, so
// that two runs in two tasks share nothing. The command interface
// (UnzipCmd.cpp), the archive side (UnzipArchive.cpp) and the card side
// (UnzipFile.cpp) work on it. An early end of a run (a read error, a stop
// from the shell) throws UzAbort, which the run's entry catches: nothing
// leaves the calling task.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace unzip {

// Result codes, combined by taking the largest.
constexpr int PK_OK = 0;
constexpr int PK_WARN = 1;
constexpr int PK_ERR = 2;
constexpr int PK_BADERR = 3;
constexpr int PK_MEM = 4;
constexpr int PK_NOPWD = 5;
constexpr int PK_NOZIP = 9;
constexpr int PK_PARAM = 10;
constexpr int PK_FIND = 11;
constexpr int PK_DISK = 50;
constexpr int PK_EOF = 51;
constexpr int IZ_DIR = 76;
constexpr int IZ_CTRLC = 80;
constexpr int IZ_UNSUP = 81;
constexpr int IZ_BADPWD = 82;

constexpr size_t kInBufSize = 8192;
constexpr size_t kOutBufSize = 65408;
constexpr size_t kPathMax = 1023;
constexpr size_t kPwdMax = 80;
constexpr size_t kDirBlock = 64;
constexpr long kEcRecSearch = 66000;

// Where a run's messages and answers go. The defaults (DefaultCallbacks)
// write to the caller's console and read its standard input only where it
// is a terminal: a run from a script or the boot never waits for a key.
struct Callbacks {
  // A piece of output; bError marks an error message (standard error).
  void (*pfnMessage)(void* pCtx, const char* pcText, size_t ulLen, bool bError);
  // One line of input without its newline; false at the end of input.
  bool (*pfnInput)(void* pCtx, char* pcBuf, size_t ulSize);
  // The password dialogue: the prompt shown, one line read without echo.
  // False when no terminal can be asked.
  bool (*pfnPassword)(void* pCtx, const char* pcPrompt, char* pcBuf, size_t ulSize);
  // True when the output is a terminal (the pager is kept only then).
  bool bTerminal;
  void* pCtx;
};
const Callbacks& DefaultCallbacks();

// Settings of a run that no command-line option gives.
struct RunSetup {
  // System files are judged by the member's path below the extraction
  // directory (a staging folder that is moved into the card's root).
  bool bSystemFilesBelowExdir = false;
};

struct UzAbort {
  int iCode;
};

// One central directory entry, as the member loop needs it.
struct MemberInfo {
  uint16_t usVersionMadeBy = 0;
  uint16_t usVersionNeeded = 0;
  uint16_t usFlags = 0;
  uint16_t usMethod = 0;
  uint16_t usDosTime = 0;
  uint16_t usDosDate = 0;
  uint32_t ulCrc = 0;
  uint32_t ulCsize = 0;
  uint32_t ulUcsize = 0;
  uint16_t usDiskStart = 0;
  uint16_t usIntAttr = 0;
  uint32_t ulExtAttr = 0;
  uint32_t ulOffset = 0;
  unsigned uHostNum = 0;
  unsigned uHostVer = 0;
  bool bEncrypted = false;
  bool bExtHeader = false;
  bool bTextfile = false;
  bool bLcflag = false;
  bool bVolLabel = false;
  bool bHasUnixAttr = false;
  bool bNameTooLong = false;
  bool bSkip = false;  // not selected, or not processable
  std::string sName;
  std::string sRawName;  // as stored, for the comparison with the local header
  std::vector<uint8_t> extra;
  std::string sComment;
};

// A directory the run created, whose times are set after the files.
struct DirTime {
  std::string sPath;
  time_t tModTime;
  time_t tAccTime;
  bool bIds;
  long lUid;
  long lGid;
};

struct Pattern {
  std::string sText;
  bool bMatched = false;
};

class UzGlobals {
 public:
  UzGlobals(const Callbacks& cb, const RunSetup& setup);
  UzGlobals(const UzGlobals&) = delete;
  UzGlobals& operator=(const UzGlobals&) = delete;
  ~UzGlobals();

  // Options.
  std::string sExdir;
  bool bExdirSet = false;
  std::string sPwdArg;
  bool bPwdArgSet = false;
  int zipinfo_mode = 0;
  int aflag = 0, cflag = 0, C_flag = 0, fflag = 0, jflag = 0, K_flag = 0, L_flag = 0, M_flag = 0, noflag = 0,
      overwrite_all = 0, qflag = 0, tflag = 0, T_flag = 0, uflag = 0, vflag = 0, V_flag = 0, X_flag = 0, zflag = 0,
      ddotflag = 0, lflag = -1;
  // Information mode: header, totals and decimal-time switches.
  // -1 where not given.
  int hflag_zi = -1, tflag_zi = -1;
  int extract_flag = 0;
  enum OverwriteMode { kAsk = 0, kAlways = 1, kNever = 2 } overwrite_mode = kAsk;
  bool bNoArgs = false;
  Callbacks cb;
  RunSetup setup;

  // Patterns of members and of exclusions; empty lists select all.
  std::string sZipArg;
  std::vector<Pattern> pfnames;
  std::vector<Pattern> pxnames;

  // The archive.
  std::string sZipfn;
  int zipfd = -1;
  long ziplen = 0;
  long extra_bytes = 0;
  long old_extra_bytes = 0;
  struct {
    uint16_t usThisDisk, usDiskStartCdir, usEntriesThisDisk, usTotalEntries;
    uint32_t ulCdirSize, ulCdirOffset;
    uint16_t usCommentLen;
  } ecrec{};
  long real_ecrec_offset = 0;
  std::vector<uint8_t> inbuf;
  std::vector<uint8_t> outbuf;
  // Input of the current member: bytes still to read, and the buffer's
  // window.
  long csize = 0;
  size_t incnt = 0;
  size_t inptr = 0;
  long cur_zipfile_bufstart = 0;

  // The current member.
  MemberInfo* pInfo = nullptr;
  std::string sFilename;  // the name being written (mapped)
  FILE* outfile = nullptr;
  uint32_t ulCrc32val = 0;
  uint64_t ullOutWritten = 0;
  bool bSizeExceeded = false;
  bool bLastCR = false;
  bool bDiskFull = false;
  bool bRenamed = false;
  bool bDidBackslashWarn = false;
  bool bCreateDirs = true;
  std::string sRoot;  // the extraction directory with its "/"
  std::vector<DirTime> dirTimes;
  unsigned long ulDirTimeFails = 0;

  // Decryption: the password of the archive, and whether the user gave up.
  std::string sKey;
  bool bHaveKey = false;
  bool bNoPwdMore = false;
  uint32_t keys[3] = {0, 0, 0};

  // Counts of the member loop.
  unsigned long ulFilesTested = 0;
  unsigned long ulNumSkipped = 0;
  unsigned long ulNumBadPwd = 0;
  unsigned long ulSelected = 0;
  bool bSelectedAll = true;

  // Output state of the message callback.
  bool bSol = true;
  unsigned long ulLines = 0;
  unsigned uScreenHeight = 24, uScreenWidth = 80;
  unsigned uCol = 0;

  // Stop requests of the shell counted at the run's start.
  unsigned long ulStopSeen = 0;

  // Messages: through the callback, formatted.
  void Info(bool bError, const char* pcFmt, ...) __attribute__((format(printf, 3, 4)));
  void Out(const char* pcText, size_t ulLen, bool bError);
  // A line of input; false at the end.
  bool Input(char* pcBuf, size_t ulSize) { return cb.pfnInput != nullptr && cb.pfnInput(cb.pCtx, pcBuf, ulSize); }
  // UzAbort(80) when the shell asked the runs to stop.
  void CheckStop() const;
};

// The command interpreter and its pieces (UnzipCmd.cpp).
int unzip(UzGlobals& G, int argc, char** argv);
int uz_opts(UzGlobals& G, int* pargc, char*** pargv);
int usage(UzGlobals& G, int error);
int envargs(int* pargc, char*** pargv, const char* envstr, const char* envstr2, std::vector<std::string>* pStore,
            std::vector<char*>* pVec);
void version(UzGlobals& G);

// The archive side (UnzipArchive.cpp).
int process_zipfiles(UzGlobals& G);
// Reads exactly n bytes at the archive position; false at its end.
bool ReadAt(UzGlobals& G, long lOffset, void* p, size_t n);
// Whether the member is selected by the patterns and exclusions; bMark
// records the patterns it matched.
bool Selected(UzGlobals& G, const std::string& sName, bool bMark);
// Reads one central directory entry at *plPos; 1 entry read, 0 the
// signature is not there (the directory's end), -1 a broken entry.
int get_cdir_ent(UzGlobals& G, long* plPos, MemberInfo* pm, bool bReport = true);
// After the last entry at lPos: the count against the end record's and
// the end record's signature; a result code.
int CheckDirEnd(UzGlobals& G, unsigned long ulEntries, long lPos);
// The caution lines of patterns and exclusions nothing matched; the
// result raised to 11 where an unmatched pattern is the worst.
int ReportUnmatched(UzGlobals& G, int error);
bool match(const char* pcString, const char* pcPattern, bool bIgnoreCase);
bool iswild(const char* pcPattern);
uint32_t crc32(uint32_t ulCrc, const uint8_t* p, size_t n);
std::string fnfilter(const std::string& s);
// Names of code page 850 hosts in Latin-1, and back (for passwords).
void oem2iso(std::string* ps);
std::string str2oem(const std::string& s);
// Writes out the decoded bytes: to the file, the console (-c) or nowhere
// (test), with the CRC and the size check. Throws nothing; sets
// bDiskFull on a short write.
int flush(UzGlobals& G, const uint8_t* p, size_t n, bool bUnshrink);

// The listings (UnzipList.cpp): the extract mode's -l/-v list, the -T
// time stamp of the archive, and the information mode's options and
// member loop.
int list_files(UzGlobals& G);
int get_time_stamp(UzGlobals& G, time_t* ptLast, unsigned long* pulCount);
int TimeStampMode(UzGlobals& G);
int zi_opts(UzGlobals& G, int* pargc, char*** pargv);
int zipinfo(UzGlobals& G);
// Compression ratio in tenths of a percent, negative when the data grew.
int ratio(uint32_t ulUc, uint32_t ulC);

// Where a decoder reads the member's compressed bytes: up to n of them,
// 0 at their end.
struct DecoderInput {
  size_t (*pfnRead)(void* pCtx, uint8_t* p, size_t n);
  void* pCtx;
};
// Deflate64 (UnzipInflate64.cpp): PK_OK (the output may have stopped at
// the declared size or a full card; flush has said so), PK_ERR bad data,
// PK_MEM when its tables cannot be had.
int inflate64(UzGlobals& G, const DecoderInput& in);
// Shrink (UnzipUnshrink.cpp), up to the member's declared size; results
// as inflate64's.
int unshrink(UzGlobals& G, const DecoderInput& in, uint32_t ulUcsize);
// Implode (UnzipExplode.cpp): window and trees from the member's general
// purpose bits 1 and 2; results as inflate64's.
int explode(UzGlobals& G, const DecoderInput& in, uint16_t usFlags, uint32_t ulUcsize);
// The bytes a decoder may allocate, when a test limits them.
extern size_t (*g_pfnDecoderAllocLimit)();

// The card side (UnzipFile.cpp).
constexpr int MPN_OK = 0;
constexpr int MPN_INF_TRUNC = 1 << 8;
constexpr int MPN_INF_SKIP = 2 << 8;
constexpr int MPN_ERR_SKIP = 3 << 8;
constexpr int MPN_ERR_TOOLONG = 4 << 8;
constexpr int MPN_NOMEM = 10 << 8;
constexpr int MPN_CREATED_DIR = 16 << 8;
constexpr int MPN_VOL_LABEL = 17 << 8;
constexpr int MPN_MASK = 0x7F00;
int mapname(UzGlobals& G, bool bRenamed);
// The extraction directory of -d, made where missing; a result code.
int root_setup(UzGlobals& G);
// -1 no such file, 0 older than the member, 1 not older.
int check_for_newer(UzGlobals& G, const char* pcPath);
int open_outfile(UzGlobals& G);
int close_outfile(UzGlobals& G);
int set_direc_attribs(UzGlobals& G);
// The member's time: the extra fields' when present, else its DOS time.
// pbFromExtra, when given, tells whether an extra field gave the time.
time_t member_mtime(UzGlobals& G, time_t* ptAccess, bool* pbIds, long* plUid, long* plGid,
                    bool* pbFromExtra = nullptr);
time_t dos_to_unix_time(uint32_t ulDosDateTime);
// The layer's local time, for the daylight-saving question; a test may
// put another in.
using LocaltimeFn = struct tm* (*)(const time_t*, struct tm*);
extern LocaltimeFn g_pfnLocaltime;
// Whether the member's final path is a protected system file.
bool IsProtectedTarget(UzGlobals& G, const std::string& sPath);

// The shell's stop requests, counted.
unsigned long StopCount();

int unzip_run(int argc, char** argv, const Callbacks& cb, const RunSetup& setup);

}  // namespace unzip
