// The I/O system: drivers, devices and the descriptors of open devices.
// A device descriptor is a host descriptor of /dev/null held open as a
// placeholder, so device files, card files and sockets share one number
// space. The tables' lock is never held across a driver call, nor over
// a caller's bytes: names and records are copied first.
#include "iosLib.h"

#include "ipcomNet.h"

#include "checkedCopy.h"
#include "sockLib.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "cardInternal.h"
#include "kernelHost.h"

namespace {

constexpr int kMaxDrivers = 32;
// A device name's room: a name is matched against the devices by its
// first bytes, so no more of a caller's name is ever compared.
constexpr size_t kDevNameRoom = 256;

struct Driver {
  bool used = false;
  DRV_CREATE_PTR create = nullptr;
  DRV_REMOVE_PTR remove = nullptr;
  DRV_OPEN_PTR open = nullptr;
  DRV_CLOSE_PTR close = nullptr;
  DRV_READ_PTR read = nullptr;
  DRV_WRITE_PTR write = nullptr;
  DRV_IOCTL_PTR ioctl = nullptr;
};

struct DevFile {
  int drvNum;
  intptr_t value;
};

std::mutex s_lock;
Driver s_drivers[kMaxDrivers];
DEV_HDR* s_devices;
std::map<int, DevFile>* s_files;  // by placeholder descriptor

std::map<int, DevFile>& files() {
  if (!s_files) s_files = new std::map<int, DevFile>;
  return *s_files;
}

// An owner's descriptor: its calls in progress, and a close asked for
// while one was.
struct Owned {
  IOS_OWNER owner;
  int holds;
  bool closing;
};
std::map<int, Owned>* s_owned;  // by descriptor

std::map<int, Owned>& owned() {
  if (!s_owned) s_owned = new std::map<int, Owned>;
  return *s_owned;
}

// The host descriptors the layer handed out besides its devices: card
// files vx::open gave and sockets added (iosSocketAdd, iosOwnerAdopt).
// The stand-ins answer these, the devices and the standard streams only:
// every other host descriptor of talo4 (its NVRAM image, the shell's and
// the ports' own, the clock's) is refused with EBADF.
std::set<int>* s_handed;

std::set<int>& handed() {
  if (!s_handed) s_handed = new std::set<int>;
  return *s_handed;
}

bool isStdStream(int fd) { return fd >= STD_IN && fd <= STD_ERR; }

// A host descriptor the stand-ins answer (a card file, a socket or a
// standard stream); errno EBADF otherwise. Lock held.
bool hostFdLocked(int fd) {
  if (isStdStream(fd) || (s_handed && s_handed->count(fd) != 0)) return true;
  errno = EBADF;
  return false;
}

void handOut(int fd) {
  std::lock_guard<std::mutex> g(s_lock);
  handed().insert(fd);
}

// The driver behind a device descriptor; false for any other descriptor.
bool deviceFile(int fd, Driver* drv, DevFile* file) {
  std::lock_guard<std::mutex> g(s_lock);
  auto it = files().find(fd);
  if (it == files().end()) return false;
  *file = it->second;
  *drv = s_drivers[file->drvNum];
  return true;
}

}  // namespace

int iosDrvInstall(DRV_CREATE_PTR pCreate, DRV_REMOVE_PTR pRemove, DRV_OPEN_PTR pOpen,
                  DRV_CLOSE_PTR pClose, DRV_READ_PTR pRead, DRV_WRITE_PTR pWrite,
                  DRV_IOCTL_PTR pIoctl) {
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  // Number 0 stays unused, as on the target (no driver there).
  for (int i = 1; i < kMaxDrivers; ++i) {
    if (s_drivers[i].used) continue;
    s_drivers[i] = Driver{true, pCreate, pRemove, pOpen, pClose, pRead, pWrite, pIoctl};
    return i;
  }
  errno = ENOSPC;
  return -1;
}

int iosDrvRemove(int drvNum, bool forceClose) {
  host::preemptPoint();
  Driver drv;
  std::map<int, DevFile> open;
  {
    std::lock_guard<std::mutex> g(s_lock);
    if (drvNum <= 0 || drvNum >= kMaxDrivers || !s_drivers[drvNum].used) {
      errno = ENXIO;
      return -1;
    }
    for (auto& [fd, f] : files())
      if (f.drvNum == drvNum) open.emplace(fd, f);
    if (!open.empty() && !forceClose) {
      errno = EBUSY;
      return -1;
    }
    for (auto& [fd, f] : open) files().erase(fd);
    drv = s_drivers[drvNum];
    s_drivers[drvNum] = Driver{};
    for (DEV_HDR** pp = &s_devices; *pp;) {
      if ((*pp)->drvNum == drvNum) *pp = (*pp)->next;
      else pp = &(*pp)->next;
    }
  }
  for (auto& [fd, f] : open) {
    if (drv.close) drv.close(f.value);
    ::close(fd);
  }
  return 0;
}

int iosDevAdd(DEV_HDR* pDevHdr, const char* name, int drvNum) {
  host::preemptPoint();
  if (!pDevHdr || !name) {
    errno = EINVAL;
    return -1;
  }
  char acName[kDevNameRoom];
  DEV_HDR probe;
  // The caller's name and record before the lock: the record is read and
  // written back once, so that the writes below cannot fault.
  if (host::textChecked(acName, sizeof acName, name) < 0 || !host::copyChecked(&probe, pDevHdr, sizeof probe) ||
      !host::copyChecked(pDevHdr, &probe, sizeof probe))
    return -1;
  if (!acName[0]) {
    errno = EINVAL;
    return -1;
  }
  char* pcCopy = strdup(acName);
  if (!pcCopy) {
    errno = ENOMEM;
    return -1;
  }
  std::unique_lock<std::mutex> g(s_lock);
  int err = 0;
  if (drvNum <= 0 || drvNum >= kMaxDrivers || !s_drivers[drvNum].used) err = ENXIO;
  for (DEV_HDR* d = s_devices; d && !err; d = d->next)
    if (d == pDevHdr || std::strcmp(d->name, acName) == 0) err = EEXIST;
  if (err) {
    g.unlock();
    free(pcCopy);
    errno = err;
    return -1;
  }
  pDevHdr->name = pcCopy;
  pDevHdr->drvNum = static_cast<short>(drvNum);
  pDevHdr->next = s_devices;
  s_devices = pDevHdr;
  return 0;
}

void iosDevDelete(DEV_HDR* pDevHdr) {
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  for (DEV_HDR** pp = &s_devices; *pp; pp = &(*pp)->next) {
    if (*pp == pDevHdr) {
      *pp = pDevHdr->next;
      free(pDevHdr->name);
      pDevHdr->name = nullptr;
      pDevHdr->next = nullptr;
      return;
    }
  }
}

DEV_HDR* iosDevFind(const char* name, const char** pNameTail) {
  host::preemptPoint();
  if (!name) return nullptr;
  // Only the first bytes can match a device: a longer name is cut here.
  char acName[kDevNameRoom];
  if (host::textChecked(acName, sizeof acName, name) < 0 && errno == EFAULT) return nullptr;
  DEV_HDR* best = nullptr;
  size_t bestLen = 0;
  {
    std::lock_guard<std::mutex> g(s_lock);
    for (DEV_HDR* d = s_devices; d; d = d->next) {
      size_t n = std::strlen(d->name);
      if (n > bestLen && std::strncmp(d->name, acName, n) == 0) {
        best = d;
        bestLen = n;
      }
    }
  }
  if (best && pNameTail) *pNameTail = name + bestLen;
  return best;
}

int iosDevNames(char (*names)[256], int maxNames) {
  host::preemptPoint();
  int n = 0;
  std::lock_guard<std::mutex> g(s_lock);
  for (DEV_HDR* d = s_devices; d && n < maxNames; d = d->next) {
    if (names) snprintf(names[n], sizeof names[n], "%s", d->name);
    n++;
  }
  return n;
}

void iosDvList() {
  std::vector<std::pair<int, std::string>> list;
  {
    std::lock_guard<std::mutex> g(s_lock);
    for (DEV_HDR* d = s_devices; d; d = d->next) list.emplace_back(d->drvNum, d->name);
  }
  printf("drv name\n");
  for (const auto& e : list) printf("%3d %s\n", e.first, e.second.c_str());
}

intptr_t iosFdValue(int fd) {
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  auto it = files().find(fd);
  if (it == files().end()) {
    errno = EBADF;
    return -1;
  }
  return it->second.value;
}

bool iosHostFd(int fd) {
  std::lock_guard<std::mutex> g(s_lock);
  return hostFdLocked(fd);
}

int iosSocketAdd(int fd) {
  if (fd < 0 || isStdStream(fd) || !host::isSocket(fd)) {
    errno = EBADF;
    return -1;
  }
  handOut(fd);
  return fd;
}

namespace {

// Where each standard stream goes (its own number for the console) and
// the console's host descriptor kept aside while it is redirected.
int s_globalStd[3] = {STD_IN, STD_OUT, STD_ERR};
int s_consoleStd[3] = {-1, -1, -1};

}  // namespace

STATUS ioGlobalStdSet(int stdFd, int newFd) {
  host::preemptPoint();
  if (stdFd < STD_IN || stdFd > STD_ERR || newFd < 0) {
    errno = EINVAL;
    return ERROR;
  }
  std::lock_guard<std::mutex> g(s_lock);
  if (files().count(newFd) != 0) {
    // A device's descriptor is a placeholder the host cannot write to.
    errno = ENOTSUP;
    return ERROR;
  }
  // What the C library holds for the old target leaves before the switch.
  fflush(stdFd == STD_ERR ? stderr : stdout);
  if (s_consoleStd[stdFd] < 0) {
    s_consoleStd[stdFd] = ::fcntl(stdFd, F_DUPFD_CLOEXEC, 10);
    if (s_consoleStd[stdFd] < 0) return ERROR;
  }
  int from = newFd == stdFd ? s_consoleStd[stdFd] : newFd;
  if (::dup2(from, stdFd) < 0) return ERROR;
  s_globalStd[stdFd] = newFd;
  return OK;
}

int ioGlobalStdGet(int stdFd) {
  if (stdFd < STD_IN || stdFd > STD_ERR) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> g(s_lock);
  return s_globalStd[stdFd];
}

namespace vx {

int open(const char* name, int flags, int mode) {
  host::preemptPoint();
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  // The caller's name is read once, here: every later step (the device
  // list's lock among them) works on this copy.
  char acName[PATH_MAX];
  if (host::textChecked(acName, sizeof acName, name) < 0) return -1;
  const char* tail = acName;
  DEV_HDR* dev = iosDevFind(acName, &tail);
  if (!dev || card::isVolume(dev)) {
    const int fd = card::openFile(acName, flags, mode);
    if (fd >= 0) handOut(fd);
    return fd;
  }

  Driver drv;
  {
    std::lock_guard<std::mutex> g(s_lock);
    drv = s_drivers[dev->drvNum];
  }
  intptr_t value = -1;
  errno = 0;
  if ((flags & O_CREAT) && drv.create) value = drv.create(dev, tail, flags);
  else if (drv.open) value = drv.open(dev, tail, flags, mode);
  else errno = ENOTSUP;
  if (value == -1) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (drv.close) drv.close(value);
    errno = e;
    return -1;
  }
  std::lock_guard<std::mutex> g(s_lock);
  files()[fd] = DevFile{dev->drvNum, value};
  return fd;
}

}  // namespace vx

int host::iosDriverFdOpen(int drvNum, intptr_t value) {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> g(s_lock);
  files()[fd] = DevFile{drvNum, value};
  return fd;
}

namespace vx {

int creat(const char* name, int flags) { return vx::open(name, O_CREAT | O_TRUNC | flags, 0644); }

int close(int fd) {
  host::preemptPoint();
  host::ipSocketClosing(fd);
  Driver drv;
  DevFile f;
  {
    std::lock_guard<std::mutex> g(s_lock);
    // Closed behind its owner's back: the number must not stay the owner's
    // once the host hands it to the next opener.
    if (s_owned) s_owned->erase(fd);
    auto it = files().find(fd);
    if (it == files().end()) {
      // The console's streams stay: no caller closes talo4's terminal.
      if (isStdStream(fd) || !s_handed || s_handed->erase(fd) == 0) {
        errno = EBADF;
        return -1;
      }
      return ::close(fd);
    }
    f = it->second;
    drv = s_drivers[f.drvNum];
    files().erase(it);
  }
  int r = drv.close ? drv.close(f.value) : 0;
  int e = errno;
  ::close(fd);
  errno = e;
  return r == -1 ? -1 : 0;
}

ssize_t read(int fd, void* buffer, size_t maxBytes) {
  host::preemptPoint();
  Driver drv;
  DevFile f;
  if (!deviceFile(fd, &drv, &f)) {
    if (!iosHostFd(fd)) return -1;
    return host::isSocket(fd) ? host::socketRead(fd, buffer, maxBytes) : ::read(fd, buffer, maxBytes);
  }
  if (!drv.read) {
    errno = ENOTSUP;
    return -1;
  }
  return drv.read(f.value, static_cast<char*>(buffer), maxBytes);
}

ssize_t write(int fd, const void* buffer, size_t nBytes) {
  host::preemptPoint();
  Driver drv;
  DevFile f;
  if (!deviceFile(fd, &drv, &f)) {
    if (!iosHostFd(fd)) return -1;
    if (host::isSocket(fd)) return host::socketWrite(fd, buffer, nBytes);
    ssize_t r;
    if (card::limitedWrite(fd, buffer, nBytes, &r)) return r;
    return ::write(fd, buffer, nBytes);
  }
  if (!drv.write) {
    errno = ENOTSUP;
    return -1;
  }
  return drv.write(f.value, static_cast<const char*>(buffer), nBytes);
}

int ioctl(int fd, int function, intptr_t arg) {
  host::preemptPoint();
  Driver drv;
  DevFile f;
  if (deviceFile(fd, &drv, &f)) {
    if (!drv.ioctl) {
      errno = ENOTSUP;
      return -1;
    }
    return drv.ioctl(f.value, function, arg);
  }
  // A card file, a socket or a host terminal.
  if (!iosHostFd(fd)) return -1;
  switch (function) {
    case FIONREAD:
    case FIONBIO:
      return ::ioctl(fd, static_cast<unsigned long>(function), reinterpret_cast<int*>(arg));
    case FIOSYNC:
    case FIOFLUSH:
      return ::fsync(fd) == 0 || errno == EINVAL ? 0 : -1;
    case FIOWHERE: {
      off_t pos = ::lseek(fd, 0, SEEK_CUR);
      return pos < 0 ? -1 : static_cast<int>(pos);
    }
    case FIOSEEK:
      return ::lseek(fd, static_cast<off_t>(arg), SEEK_SET) < 0 ? -1 : 0;
    case FIOTRUNC:
      return ::ftruncate(fd, static_cast<off_t>(arg));
    case FIOFSTATGET:
      return ::fstat(fd, reinterpret_cast<struct stat*>(arg));
    case FIONFREE: {
      unsigned long limited;
      if (card::limitedSpace(fd, &limited, nullptr))
        return host::copyChecked(reinterpret_cast<void*>(arg), &limited, sizeof limited) ? 0 : -1;
      struct statvfs sv;
      if (::fstatvfs(fd, &sv) != 0) return -1;
      const unsigned long bytes = sv.f_bavail * sv.f_frsize;
      return host::copyChecked(reinterpret_cast<void*>(arg), &bytes, sizeof bytes) ? 0 : -1;
    }
    case FIONTOTAL: {
      unsigned long limited;
      if (card::limitedSpace(fd, nullptr, &limited))
        return host::copyChecked(reinterpret_cast<void*>(arg), &limited, sizeof limited) ? 0 : -1;
      struct statvfs sv;
      if (::fstatvfs(fd, &sv) != 0) return -1;
      const unsigned long bytes = sv.f_blocks * sv.f_frsize;
      return host::copyChecked(reinterpret_cast<void*>(arg), &bytes, sizeof bytes) ? 0 : -1;
    }
    case FIOLABELGET: {
      char label[12];
      if (card::volumeLabel(fd, label, sizeof label) != 0) return -1;
      return host::copyChecked(reinterpret_cast<void*>(arg), label, std::strlen(label) + 1) ? 0 : -1;
    }
    case FIOISATTY:
      return ::isatty(fd) ? 1 : 0;
    default:
      break;
  }
  // Interface requests on the stack's raw sockets are the stack's.
  int r;
  if (host::ipSocketIfRequest(fd, function, arg, &r)) return r;
  // The host's own requests (sockets, interfaces) pass through; the small
  // numbers of the driver requests mean nothing to a host descriptor.
  if (function >= 0x100)
    return ::ioctl(fd, static_cast<unsigned long>(function), reinterpret_cast<void*>(arg));
  errno = ENOTSUP;
  return -1;
}

}  // namespace vx

// ---- descriptors of owners ----------------------------------------------

int iosOwnerAdopt(IOS_OWNER owner, int fd) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  std::lock_guard<std::mutex> g(s_lock);
  if (!owned().emplace(fd, Owned{owner, 0, false}).second) {
    errno = EBADF;
    return -1;
  }
  // A socket the owner made: the stand-ins answer it from now on.
  if (files().count(fd) == 0) handed().insert(fd);
  return fd;
}

int iosOwnerOpen(IOS_OWNER owner, const char* name, int flags, int mode) {
  const int fd = vx::open(name, flags, mode);
  if (fd < 0 || iosOwnerAdopt(owner, fd) >= 0) return fd;
  vx::close(fd);
  errno = EBADF;
  return -1;
}

int iosOwnerClose(IOS_OWNER owner, int fd) {
  host::preemptPoint();
  {
    std::lock_guard<std::mutex> g(s_lock);
    auto it = owned().find(fd);
    if (it == owned().end() || it->second.owner != owner || it->second.closing) {
      errno = EBADF;
      return -1;
    }
    // A call of the owner's still using it closes it as it ends.
    if (it->second.holds > 0) {
      it->second.closing = true;
      return 0;
    }
    owned().erase(it);
  }
  return vx::close(fd);
}

int iosOwnerCloseAll(IOS_OWNER owner) {
  std::vector<int> now;
  int n = 0;
  {
    std::lock_guard<std::mutex> g(s_lock);
    for (auto it = owned().begin(); it != owned().end();) {
      if (it->second.owner != owner || it->second.closing) {
        ++it;
        continue;
      }
      ++n;
      if (it->second.holds > 0) {
        it->second.closing = true;
        ++it;
      } else {
        now.push_back(it->first);
        it = owned().erase(it);
      }
    }
  }
  for (int fd : now) vx::close(fd);
  return n;
}

IosOwnerHold::IosOwnerHold(IOS_OWNER owner, int fd) : m_fd(-1) {
  std::lock_guard<std::mutex> g(s_lock);
  auto it = owned().find(fd);
  if (it == owned().end() || it->second.owner != owner || it->second.closing) {
    errno = EBADF;
    return;
  }
  ++it->second.holds;
  m_fd = fd;
}

IosOwnerHold::~IosOwnerHold() {
  if (m_fd < 0) return;
  bool bClose = false;
  {
    std::lock_guard<std::mutex> g(s_lock);
    auto it = owned().find(m_fd);
    if (it == owned().end()) return;
    if (--it->second.holds == 0 && it->second.closing) {
      owned().erase(it);
      bClose = true;
    }
  }
  if (bClose) {
    const int e = errno;
    vx::close(m_fd);
    errno = e;
  }
}
