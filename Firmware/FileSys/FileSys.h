#pragma once
// The firmware's one file service on the card "ide0:": completes bare
// names to card paths, splits paths, tests, copies, renames, removes and
// measures files. Every failure is a negative result code, never an
// exception. The boot creates the one instance; everybody else reaches it
// through g_pFileSys. The name handling keeps no state and is static.

#include <cstdint>

constexpr int32_t ORIM_ERR_OK = 0;
constexpr int32_t ERR_FILESYS_REMOVE = -304;
constexpr int32_t ERR_FILESYS_RENAME = -305;
constexpr int32_t ERR_FILESYS_DEST = -311;
constexpr int32_t ERR_FILESYS_SOURCE = -312;
constexpr int32_t ERR_FILESYS_WRITE = -313;
constexpr int32_t ERR_FILESYS_NO_USB = -315;
constexpr int32_t ERR_FILESYS_NO_SPACE = -316;
constexpr int32_t ERR_FILESYS_PARAMETER = -318;

class CL_FileSys {
 public:
  // Callers hand buffers of this many bytes to the name handling; longer
  // results are cut there, never written past.
  static constexpr int kPathChars = 1024;
  static constexpr int kStdNameCharsMax = 255;
  static constexpr int kCopyBlock = 1024;
  // Diagnosis codes: a file removed or copied on an object's behalf, a
  // file that could not be written.
  static constexpr int kDiagFileRemoved = 39;
  static constexpr int kDiagFileCopied = 40;
  static constexpr int kDiagFileWriteError = 45;
  // Debug switchboard pair of the file service.
  static constexpr int kDebugComponent = 14;
  static constexpr int kDebugModule = 1;

  // Stores itself in g_pFileSys.
  CL_FileSys();
  // Clears g_pFileSys when it still names this object.
  virtual ~CL_FileSys();
  CL_FileSys(const CL_FileSys&) = delete;
  CL_FileSys& operator=(const CL_FileSys&) = delete;

  // The root device name, "ide0:".
  const char* GibRoot() const { return m_pcRoot; }

  // A bare name of 1 to 255 characters without ':', '\' or '/'.
  static bool IsStdFileName(const char* pcName);
  // No ':', '\' or '/', whatever the length (the empty name too).
  static bool IsStdFileNameWithoutLenTest(const char* pcName);
  // A standard name becomes "ide0:\" + name + extension; any other name
  // is copied unchanged without the extension. pcOut holds lSize bytes.
  static void PrepareFileName(const char* pcName, const char* pcExt, char* pcOut, int lSize = kPathChars);
  static void PrepareFileNameWithoutLenTest(const char* pcName, const char* pcExt, char* pcOut,
                                            int lSize = kPathChars);
  // Splits a path into device ("ide0:"), directory ("ide0:\DIR"), file
  // ("FILE.TXT") and extension ("TXT"). Each output may be null and holds
  // kPathChars bytes; each is set to "" first.
  static void SeparateFullPath(const char* pcFull, char* pcDevice, char* pcDir, char* pcFile, char* pcExt);
  // pcOut = pcPath + "/" unless pcPath ends with '/' or '\'; pcOut holds
  // kPathChars bytes. -318 for a null pointer, else 0.
  static int AppendSlashIfNessacary(const char* pcPath, char* pcOut);

  // True when the name opens for reading (files and directories).
  bool Exists(const char* pcName);
  // True when exactly this device name ("ide0:") is installed.
  static bool deviceExists(const char* pcDevice);
  // 0, or -305.
  int Rename(const char* pcOld, const char* pcNew);
  // With a logical address, diagnosis 39 for it names the file first.
  // 0, or -304.
  int Remove(const char* pcName, int lLogAdr = 0);
  // Byte for byte in 1024-byte blocks; with a logical address, diagnosis
  // 40 for it names the copy. 0; -311 dest not created; -312 source not
  // opened or not read; -313 dest not written completely (dest stays as
  // far as written).
  int Copy(const char* pcDest, const char* pcSource, int lLogAdr = 0);
  // The file's size as a 32-bit count; 0 when it cannot be opened (or is
  // a directory), -1 when its size cannot be read.
  static int GibFileGroesse(const char* pcName);
  // Diagnosis 45 from logical address 0 with the name.
  void WriteMsgFileWriteError(const char* pcName);
  // 0 when the controller image "ide0:\kel7.out" exists, else -1.
  int SetFileAttribute();

  // Free bytes of the volume as a 32-bit count; 0 when unknown.
  uint32_t GibDiskSpace(const char* pcDevice = "ide0:");
  // Free and total bytes of an installed volume ("ide0:", "usb2msd0:"):
  // 0; -318 for a missing argument, no file service or a device that is
  // not installed (nothing is touched then); -1 when the volume does not
  // answer.
  static int GetFreeDiskSpace(const char* pcDevice, uint64_t* pullBytes);
  static int GetTotalDiskSpace(const char* pcDevice, uint64_t* pullBytes);
  // The volume label into pcLabel (12 bytes); 0, -318, or -1 when the
  // device does not open.
  static int GetLabel(const char* pcDevice, char* pcLabel);
  // The bytes of a directory and everything below it; 0, -318 for a
  // missing argument or directory, -1 when an entry cannot be read.
  static int GetDirSize(const char* pcDir, uint64_t* pullBytes);
  // Empties the card except the system directory's boot loader; 0, or -1
  // when an entry could not be deleted.
  int DeleteRecursivelyButBootloader();
  // Copies the tree pcDir onto the card; with bDeleteAll the card is
  // emptied first (boot loader kept), after the whole source was found
  // readable; with bColdReset the controller is reset afterwards. 0;
  // -318 no such source; -316 the card has not room; -1 a failure.
  int RestoreFiles(const char* pcDir, int bDeleteAll, int bColdReset);
  // Copies the card to the first USB stick, into pcTarget there ("backup"
  // gives "usb2msd0:/backup"), replacing what the folder held. 0; -318
  // no target or its parent is missing; -315 no stick; -316 no room; -1.
  int BackupAllFiles(const char* pcTarget);
  // Deletes the files and trees the pattern names, refusing (-5, nothing
  // deleted) when any of them is, lies in or holds the system directory
  // or one of its files. 0; -318 no pattern; -1 an entry stayed.
  static int DeleteDirFileIec(const char* pcPattern);

  static constexpr int kErrSystem = -5;

  // File request handlers (see CL_FileSysDir for the common form): the
  // 20-byte status of a file, and the removal of one.
  static int FileReadInformation(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength,
                                 int lReplyCapacity);
  static int FileDelete(uint8_t* pbyReply, const uint8_t* pbyRequest, int lRequestLength, int lReplyCapacity);

 private:
  char* m_pcRoot;
};

extern CL_FileSys* g_pFileSys;

// The board's cold reset, which the board devices own: null until they
// are built. RestoreFiles calls it when asked to.
class CL_FileSysNeighbours {
 public:
  static void (*m_pfnColdReset)();
};

// IEC entries: forward to the service, -318 without it.
int GetDirSizeIec(const char* pcDir, uint64_t* pullBytes);
int GetLabelIec(const char* pcDevice, char* pcLabel);
int GetFreeDiskSpaceIec(const char* pcDevice, uint64_t* pullBytes);
int GetTotalDiskSpaceIec(const char* pcDevice, uint64_t* pullBytes);
int RestoreFilesIec(const char* pcDir, uint8_t byDeleteAll, uint8_t byColdReset);
int BackupAllFilesIec(const char* pcTarget);
int DeleteDirFileIec(const char* pcPattern);

// Shell: builds the request of the named handler ("FileDir", ...) from
// the name and the second name (RemoveDir: the flag, "1" keeps the
// controller image), calls the handler and prints its reply decoded; the
// reply's status, or -1 for an unknown handler.
int FileRequest(const char* pcHandler, const char* pcName, const char* pcSecond);

// Shell: the file service's debug lines (component 14, module 1).
void FileSysDebugOn(void);
void FileSysDebugOff(void);
