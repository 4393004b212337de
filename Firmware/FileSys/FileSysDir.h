#pragma once
// Directories on the card: canonical paths, the system directories and
// files nobody else may touch, listings read by index, and the directory
// and file operations IEC programs call. Every IEC operation returns 0 or
// its negative code, never an exception.

#include <cstddef>
#include <cstdint>
#include <string>

#include "GlobalArray.h"
#include "semLib.h"

// One listing entry, as the IEC rows declare it.
struct DirListEntrytag {
  char sFileName[256];    // as the directory gives it, zero-terminated
  uint32_t ulFileSize;    // low 32 bits of the size
  uint32_t ulIsDirectory; // 1 for a directory
  uint32_t ulAttribute;   // 4 for a customer configuration file of the root
  uint32_t ulFileTime;    // always 0
};
static_assert(sizeof(DirListEntrytag) == 272, "IEC row");
static_assert(offsetof(DirListEntrytag, ulFileSize) == 256 && offsetof(DirListEntrytag, ulFileTime) == 268,
              "IEC row");

class CL_FileSysDir {
 public:
  static constexpr int kErrNotOpenable = -1;
  static constexpr int kErrDot = -2;
  static constexpr int kErrStar = -3;
  static constexpr int kErrNoFileSystem = -4;
  static constexpr int kErrSystem = -5;
  static constexpr int kAttributeCustomer = 4;
  static constexpr int kDebugComponent = 14;
  static constexpr int kDebugModule = 2;
  // Longest name component and whole path a caller may hand.
  static constexpr size_t kComponentMax = 255;
  static constexpr size_t kPathMax = 1023;

  CL_FileSysDir();
  ~CL_FileSysDir();
  CL_FileSysDir(const CL_FileSysDir&) = delete;
  CL_FileSysDir& operator=(const CL_FileSysDir&) = delete;

  // In place: upper case, '\' to '/', a leading "IDE0:" and then one
  // leading '/' removed. -318 for null, else 0.
  static int FormatPath(char* pcPath);
  // The card path a name denotes, for the protection tables: relative
  // names taken from the current directory, both card device spellings,
  // '.', '..' and repeated separators collapsed (never above the root),
  // upper case, no leading or trailing '/': "QSYSTEM/TALO4.CFG", "" for
  // the root. False for a name on another volume.
  static bool CanonicalCardPath(const char* pcName, std::string* psOut);
  // True when the name is one of the system directories; canonicalises
  // the caller's text in place (FormatPath).
  static bool IsFileSystemDir(char* pcPath);
  // True when the name is a system file of a protection level up to
  // lLevel; canonicalises in place.
  static bool IsFileSystemFile(char* pcPath, int lLevel);
  // True when the name is the system directory, lies in it, or contains
  // it (the card root): what no IEC program may delete or create.
  static bool TouchesSystemDir(const char* pcName);
  // Upper-cases in place; 4 for a customer configuration file, else 0.
  static int GetFileAttribute(char* pcPath);
  // Every occurrence of sFrom by sTo, searching on after each inserted text.
  static void Replace(std::string& sText, const std::string& sFrom, const std::string& sTo);
  // True when the directory that would hold the named entry exists.
  static bool ExistDirPath(const char* pcPath);

  // The listing of the pattern's directory into m_DirListEntries; the
  // count, or -1.
  static int DirListCreate(const char* pcPattern);
  // The same into m_DirListEntriesCom, the listing request handler's;
  // the caller holds pSemFileDir.
  static int DirListCreate2(const char* pcPattern);
  // Entry lIndex (1 = first) into the caller's entry; 0, or -1.
  static int DirListEntryGet(int lIndex, DirListEntrytag* pEntry);
  // Empties the caller's entry; true (a null entry is left alone).
  static bool DirListEntryinit(DirListEntrytag* pEntry, int lFlag);
  // The entries of the directory whose upper-cased name holds a match of
  // the regular expression (upper-cased in place); the count, or -1.
  int DirRegExp(char* pcSearch);
  int DirRegExp(const char* pcDevice, char* pcSearch);
  // "name size" lines of the directory's entries with the extension
  // (every entry for an extension starting with '*').
  const std::string& Dir(const char* pcDevice, const char* pcExt);
  const std::string& Dir(const char* pcExt);
  // Deletes the directory and everything below it; 0, -1 not opened, -2
  // a file not removed, -3 a sub-directory not removed, -4 the directory
  // itself not removed.
  static int RemoveDirAll(const char* pcPath, int lFlag);
  // The listing lock of the request handlers; throws CL_GlobalException
  // when it cannot be created.
  static void Init();

  // The IEC operations.
  static int ExistIECDir(const char* pcDir);
  static int ExistIECFile(const char* pcName);
  static int CopyIECFile(const char* pcSource, const char* pcDest);
  static int RenameIECFile(const char* pcOld, const char* pcNew);
  static int CreateDir(const char* pcName);
  static int DeleteDir(const char* pcName);

  // File request handlers: each reads its request (lRequestLength
  // bytes), acts on the card, writes its reply (little-endian, at most
  // lReplyCapacity bytes, a 16-bit status first) and returns the reply's
  // length; 0 when not even the status fits.
  static constexpr int kStatusDone = 0;
  static constexpr int kStatusFailed = 128;
  static constexpr int kStatusNoListing = 80;
  // Seconds FileDir waits for the listing.
  static constexpr int kListingWaitSeconds = 10;
  static int CopyFile(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity);
  static int MakeDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity);
  static int RenameDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity);
  static int RemoveDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity);
  static int FileDir(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity);
  static int FileReadList(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity);

  static CL_GlobalArray<DirListEntrytag*> m_DirListEntries;
  static CL_GlobalArray<DirListEntrytag*> m_DirListEntriesCom;
  static SEM_ID pSemFileDir;

 private:
  static int ListInto(CL_GlobalArray<DirListEntrytag*>& arr, const char* pcDir, char* pcExpression,
                      std::string* psText);
  // The pattern completed and split into its directory part and the
  // search part as a regular expression; false for an unusable pattern.
  static bool PrepareRegExp(const char* pcPattern, std::string* psDir, std::string* psExpression);
  static int DirListCreateInto(CL_GlobalArray<DirListEntrytag*>& arr, const char* pcPattern);
  std::string m_sText;
};

extern int lFileSysDirInstanzCount;

// The IEC operations and listings by their own names, for the shell.
int ExistIECDir(const char* pcDir);
int ExistIECFile(const char* pcName);
int CopyIECFile(const char* pcSource, const char* pcDest);
int RenameIECFile(const char* pcOld, const char* pcNew);
int CreateDir(const char* pcName);
int DeleteDir(const char* pcName);
int DirListCreate(const char* pcPattern);
int DirListEntryGet(int lIndex, DirListEntrytag* pEntry);

// Shell: the directory class's debug lines (component 14, module 2).
void FileSysDirDebugOn(void);
void FileSysDirDebugOff(void);
