#pragma once
// The card: dosFs volumes over host folders. "ide0:" and "/ata0a" both
// name the card; "\" and "/" both separate; names match case-blind as on
// dosFs (QSYSTEM is QSystem) and a new file takes the case of an entry
// that already exists. No name leaves its volume's folder: ".." above
// the root and symbolic links are refused, also a link swapped in while
// a call runs (every call goes through directory descriptors walked from
// the volume's root). A name without a device is
// taken relative to the current directory (cd).
//
// File stand-ins for the names the firmware calls; open, creat, close,
// read, write and ioctl are in iosLib.h.

#include <cstddef>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <utime.h>

namespace vx {

// Stands in for lseek; as vx::read, only a descriptor the layer handed
// out (iosHostFd).
off_t lseek(int fd, off_t offset, int whence);
// Stands in for remove: a file or an empty directory.
int remove(const char* name);
// Stands in for unlink.
int unlink(const char* name);
// Stands in for rename; as on dosFs, an existing target is not replaced
// (EEXIST) unless it is the same entry in another case.
int rename(const char* oldName, const char* newName);
// Stands in for stat.
int stat(const char* name, struct ::stat* pStat);
// Stands in for fstat.
int fstat(int fd, struct ::stat* pStat);
// Stands in for mkdir; dosFs has no modes, so mode is ignored.
int mkdir(const char* name, int mode = 0);
// Stands in for rmdir.
int rmdir(const char* name);
// Stands in for opendir; null, "" and "." are the current directory.
DIR* opendir(const char* name);
// Stands in for readdir; a volume's root lists no "." and "..", as on dosFs.
struct dirent* readdir(DIR* pDir);
// Stands in for rewinddir.
void rewinddir(DIR* pDir);
// Stands in for closedir.
int closedir(DIR* pDir);
// Stands in for fopen: a host stream on the card file.
FILE* fopen(const char* name, const char* mode);
// Stands in for fsync.
int fsync(int fd);
// Stands in for utime: access and modification time of a file or a
// directory (null: now).
int utime(const char* name, const struct ::utimbuf* pTimes);
// Stands in for ftruncate; only a descriptor the layer handed out.
int ftruncate(int fd, off_t length);
// Stands in for chkdsk: the host's file system needs no check. For a card
// volume the result the test side set for the check (repair level below
// 2) or the repair (level 2 and up), 0 by default; -1 for anything else.
int chkdsk(const char* devName, unsigned repairLevel, unsigned verbosity);
// Stands in for cd: the directory must exist.
int cd(const char* name);
// Stands in for getcwd: the current directory with its device name.
char* getcwd(char* buffer, size_t size);
// Stands in for ioDefPathGet; buffer holds at least PATH_MAX bytes.
void ioDefPathGet(char* buffer);
// Stands in for ioDefPathSet: the name must lie on a volume.
int ioDefPathSet(const char* name);

}  // namespace vx

namespace host {

// Makes the host folder dir the card ("ide0:", "/ata0a") and its root the
// current directory. False when dir is no folder.
bool cardSetRoot(const char* dir);
// The card's host folder (valid until the next cardSetRoot); empty before.
const char* cardRoot();
// Another dosFs volume (RAM disk, USB stick) named devName over a host
// folder; false when dir is no folder or the name is taken by a device.
// The label (at most 11 characters) is what FIOLABELGET reads; the card's
// is "TALO4".
bool volumeAdd(const char* devName, const char* dir, const char* label = "");
bool volumeRemove(const char* devName);
// Test side of chkdsk: the results of the check and of the repair, and
// how many checks and repairs ran since the last set.
void chkdskResultSet(int checkResult, int repairResult);
int chkdskChecks();
int chkdskRepairs();
// The host path of a card name, for the layer's own use; false with
// errno set when the name is refused or lies on no volume.
bool cardHostPath(const char* name, char* out, size_t outSize);
// Replaces the file newName by the file oldName in one step, as a POSIX
// rename within one volume does (dosFs's rename does not replace): at
// every moment newName names the whole old file or the whole new one,
// also when the process is killed. 0, or -1 with errno set.
int cardReplace(const char* oldName, const char* newName);
// For tests: no file may grow beyond bytes (the host's file size limit,
// for the whole process), so that writes fail as on a full card; a
// negative value lifts the limit.
void cardLimitFileSize(long long bytes);

}  // namespace host
