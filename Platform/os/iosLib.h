#pragma once
// The I/O system: the driver table, the device list and the file
// descriptors that device drivers (tty ports) and the card share.
//
// A name opened through vx::open goes to the device whose name is its
// longest prefix among the added devices ("/tyCo/0"); every other name is
// a file on the card. Names and records from callers are copied (checked,
// see checkedCopy.h) before a lock of the I/O system is taken. Device descriptors and the host descriptors of card
// files and sockets are one number space: a device descriptor holds a
// host descriptor of its own as a placeholder, so numbers never collide
// and vx::read/write/close/ioctl of a socket reach the host.

#include <cstddef>
#include <cstdint>
#include <sys/ioctl.h>
#include <sys/types.h>

#include "vxWorks.h"

// Head of a device record; a driver embeds it as the first member of its
// own device structure and casts back in its open routine.
struct DEV_HDR {
  DEV_HDR* next;  // device list, kept by the I/O system
  short drvNum;   // driver number from iosDrvInstall
  char* name;     // the device name as added (a copy in low memory)
};

// Driver routines. create and open return the driver's own value for the
// opened file, which close/read/write/ioctl then receive; -1 fails.
// Any routine may be null: the call then fails with ENOTSUP.
using DRV_CREATE_PTR = intptr_t (*)(DEV_HDR* pDevHdr, const char* nameTail, int flags);
using DRV_REMOVE_PTR = int (*)(DEV_HDR* pDevHdr, const char* nameTail);
using DRV_OPEN_PTR = intptr_t (*)(DEV_HDR* pDevHdr, const char* nameTail, int flags, int mode);
using DRV_CLOSE_PTR = int (*)(intptr_t devValue);
using DRV_READ_PTR = ssize_t (*)(intptr_t devValue, char* buffer, size_t maxBytes);
using DRV_WRITE_PTR = ssize_t (*)(intptr_t devValue, const char* buffer, size_t nBytes);
using DRV_IOCTL_PTR = int (*)(intptr_t devValue, int function, intptr_t arg);

// Stands in for iosDrvInstall: adds a driver, returns its number or -1.
int iosDrvInstall(DRV_CREATE_PTR pCreate, DRV_REMOVE_PTR pRemove, DRV_OPEN_PTR pOpen,
                  DRV_CLOSE_PTR pClose, DRV_READ_PTR pRead, DRV_WRITE_PTR pWrite,
                  DRV_IOCTL_PTR pIoctl);
// Stands in for iosDrvRemove: refuses (-1) while files are open unless
// forceClose, which closes them through the driver first.
int iosDrvRemove(int drvNum, bool forceClose);
// Stands in for iosDevAdd: 0, or -1 for an unknown driver, a name
// already added or longer than 255 characters, or a record that cannot
// be written (EFAULT).
int iosDevAdd(DEV_HDR* pDevHdr, const char* name, int drvNum);
// Stands in for iosDevDelete.
void iosDevDelete(DEV_HDR* pDevHdr);
// Stands in for iosDevFind: the device whose name is the longest prefix
// of name; *pNameTail (if given) points at the rest of name. Null when
// none matches.
DEV_HDR* iosDevFind(const char* name, const char** pNameTail);
// Stands in for iosFdValue: the driver value of a device descriptor, -1
// for any other descriptor.
intptr_t iosFdValue(int fd);

// True for a host descriptor the stand-ins answer: a card file vx::open
// gave, a socket added, a standard stream; false (errno EBADF) for any
// other number, a device's included.
bool iosHostFd(int fd);
// A socket the firmware made (its socket layer, a client of its own)
// joins the descriptors the stand-ins answer, until vx::close closes it;
// the descriptor, or -1 (EBADF) for a number that is no socket.
int iosSocketAdd(int fd);

namespace host {
// A descriptor on a driver's own value without a device (the stack's
// sockets that are no host sockets); -1 when no descriptor is free, the
// value then not kept (the caller closes it).
int iosDriverFdOpen(int drvNum, intptr_t value);
}  // namespace host

// Descriptors of an owner: an application (its handle), or 0 for the
// callers outside applications (the shell, the firmware's own tasks).
// A program reaches only the descriptors opened on its behalf; any other
// number is refused with EBADF, so a guessed or stale number never
// reaches talo4's own files, sockets or devices.
using IOS_OWNER = uintptr_t;
// Opens as vx::open does; the descriptor is the owner's.
int iosOwnerOpen(IOS_OWNER owner, const char* name, int flags, int mode);
// A descriptor the host handed out otherwise (a socket) becomes the
// owner's; -1 (EBADF) for a negative one or one already held.
int iosOwnerAdopt(IOS_OWNER owner, int fd);
// Closes the owner's descriptor: 0 (at once, or once a call of the
// owner's other tasks still using it has ended), -1 with EBADF for any
// other number.
int iosOwnerClose(IOS_OWNER owner, int fd);
// Closes every descriptor the owner still holds; how many.
int iosOwnerCloseAll(IOS_OWNER owner);

// Holds an owner's descriptor for one call: false when fd is not the
// owner's (errno EBADF). While held, the number stays the owner's: a
// close meanwhile takes effect once the hold ends, so the number is never
// handed to another opener in between.
class IosOwnerHold {
 public:
  IosOwnerHold(IOS_OWNER owner, int fd);
  ~IosOwnerHold();
  IosOwnerHold(const IosOwnerHold&) = delete;
  IosOwnerHold& operator=(const IosOwnerHold&) = delete;
  explicit operator bool() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// Global standard input, output and error (0, 1, 2).
#define STD_IN 0
#define STD_OUT 1
#define STD_ERR 2
// Stands in for ioGlobalStdSet: the firmware's standard stream stdFd (its
// printf and the console output included) goes to newFd from now on;
// newFd == stdFd gives the console back. Only card files, sockets and
// the console can take a standard stream; a device descriptor is refused.
STATUS ioGlobalStdSet(int stdFd, int newFd);
// Stands in for ioGlobalStdGet: the descriptor stdFd goes to (stdFd
// itself for the console), or -1 for a number that is no standard stream.
int ioGlobalStdGet(int stdFd);

// ioctl functions. FIONREAD and FIONBIO are the host's own (from
// <sys/ioctl.h>), so they pass unchanged to sockets and card files; the
// others are small numbers no host descriptor answers. Drivers answer
// those they know and fail the rest with ENOTSUP.
enum : int {
  FIOFLUSH = 2,
  FIOOPTIONS = 3,
  FIOSETOPTIONS = 3,
  FIOBAUDRATE = 4,
  FIOSEEK = 7,
  FIOWHERE = 8,
  FIONWRITE = 12,
  FIOCANCEL = 14,
  FIONMSGS = 17,
  FIOGETNAME = 18,
  FIOGETOPTIONS = 19,
  FIOISATTY = 20,
  FIOSYNC = 21,
  FIORBUFSET = 24,
  FIOWBUFSET = 25,
  FIORFLUSH = 26,
  FIOWFLUSH = 27,
  FIOSELECT = 28,
  FIOUNSELECT = 29,
  FIONFREE = 30,
  FIOLABELGET = 33,  // the volume label, at most 11 characters, into a 12-byte buffer
  FIOFSTATGET = 38,
  FIOTRUNC = 42,
  // The volume's size in bytes into an unsigned long, beside FIONFREE; a
  // size-limited volume's driver answers its own limit.
  FIONTOTAL = 43,
};

// Stands in for iosDvList: prints the device list, one "%3d %s" line of
// driver number and name per device, under a "drv name" heading.
void iosDvList();
// The names of the installed devices, in the order of the device list.
int iosDevNames(char (*names)[256], int maxNames);

namespace vx {

// Stands in for open: a device by name prefix, else a file on the card.
int open(const char* name, int flags, int mode = 0);
// Stands in for creat: open with O_CREAT|O_TRUNC.
int creat(const char* name, int flags);
// Stands in for close. The standard streams are the console's: closing
// one is refused (EBADF), as is every number the layer did not hand out.
int close(int fd);
// Stands in for read.
ssize_t read(int fd, void* buffer, size_t maxBytes);
// Stands in for write.
ssize_t write(int fd, const void* buffer, size_t nBytes);
// Stands in for ioctl.
int ioctl(int fd, int function, intptr_t arg = 0);

}  // namespace vx
