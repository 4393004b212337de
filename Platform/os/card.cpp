// The card and other dosFs volumes over host folders. Every name is
// resolved here, component by component, against the volume's folder:
// separators of both kinds, case-blind matching, no way out of the folder.
#include "card.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "cardInternal.h"
#include "dosFsLib.h"
#include "iosLib.h"
#include "kernelHost.h"

namespace {

struct Volume;

// A device name of a volume; the device list holds hdr.
struct VolumeDev {
  DEV_HDR hdr{};
  Volume* vol = nullptr;
};

struct Volume {
  std::string root;  // host folder, without a trailing "/"
  std::string label; // the volume label FIOLABELGET reads
  std::vector<VolumeDev*> devs;
};

// A name resolved on its volume, walked from the volume's root through
// directory descriptors: every call on it goes through dir, so an entry
// swapped with a link meanwhile leads nowhere outside the volume.
struct Path {
  std::string dev;                 // the device name as written
  std::string root;                // the volume's host folder
  std::vector<std::string> comps;  // components, in the case found on disk
  std::string host;                // the host path
  bool exists = false;
  int dir = -1;     // the directory holding the last component (the root for the root)
  int dirErr = 0;   // why dir is -1: a directory on the way is missing or none

  Path() = default;
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
  Path& operator=(Path&& o) noexcept {
    if (this != &o) {
      if (dir >= 0) ::close(dir);
      dev = std::move(o.dev);
      root = std::move(o.root);
      comps = std::move(o.comps);
      host = std::move(o.host);
      exists = o.exists;
      dir = o.dir;
      dirErr = o.dirErr;
      o.dir = -1;
    }
    return *this;
  }
  ~Path() {
    if (dir >= 0) ::close(dir);
  }

  // The last component as the *at calls take it.
  const char* leaf() const { return comps.empty() ? "." : comps.back().c_str(); }
  // False with errno set when no directory holds the last component.
  bool usable() const {
    if (dir >= 0) return true;
    errno = dirErr ? dirErr : ENOENT;
    return false;
  }
  std::string canonical() const {
    std::string s = dev + "/";
    for (size_t i = 0; i < comps.size(); ++i) {
      if (i) s += "/";
      s += comps[i];
    }
    return s;
  }
};

// Guards the volumes, the current directory and the set of root listings;
// never held across a layer call.
std::mutex s_lock;
std::vector<Volume*> s_volumes;
std::string s_cwd;
std::set<DIR*> s_rootDirs;
Volume* s_card;
std::atomic<int> s_drvNum{-1};

// A call into the host's file system may wait on the disk for
// milliseconds: the task gives the processor up for it, as a task
// waiting on a device does, so that higher tasks (the motion cycle) are
// not held back by a lower one saving a file. Only the host call itself
// runs outside the layer; no lock of this file is held across it. On the
// virtual clock a file call takes no time, as before: time does not move
// on while a task is in one, so tests stay exact.
template <class F>
auto hostFileCall(F f) {
  if (!host::kernelStarted() || host::kernelClockMode() != host::ClockMode::Real) return f();
  host::hostWaitBegin();
  auto r = f();
  int e = errno;
  host::hostWaitEnd();
  errno = e;
  return r;
}

bool isSep(char c) { return c == '/' || c == '\\'; }

// The card volumes' driver: it has no routines, names on its devices are
// resolved here and opened as host files.
int volumeDriver() { return s_drvNum.load(std::memory_order_acquire); }

bool folder(const char* dir, std::string* real) {
  if (!dir) return false;
  char buf[PATH_MAX];
  struct stat st;
  if (!realpath(dir, buf) || ::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *real = buf;
  if (real->size() > 1 && real->back() == '/') real->pop_back();
  return true;
}

// The entry of the directory dir whose name equals comp, exactly or else
// ignoring case, with its type (links not followed).
bool findEntry(int dir, const std::string& comp, std::string* actual, mode_t* mode) {
  struct stat st;
  if (::fstatat(dir, comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *actual = comp;
    *mode = st.st_mode;
    return true;
  }
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool found = false;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (strcasecmp(e->d_name, comp.c_str()) == 0) {
      found = ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (found) {
        *actual = e->d_name;
        *mode = st.st_mode;
      }
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool resolve(const char* name, Path* out, int depth = 0) {
  if (!name) {
    errno = EINVAL;
    return false;
  }
  if (std::strlen(name) >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  const char* tail = name;
  DEV_HDR* dev = iosDevFind(name, &tail);
  // "/ata0a" names the card only when a separator or the end follows;
  // a name ending in ":" may be followed by anything.
  if (dev && card::isVolume(dev)) {
    size_t n = std::strlen(dev->name);
    if (n && dev->name[n - 1] != ':' && *tail && !isSep(*tail)) dev = nullptr;
  }
  if (dev && !card::isVolume(dev)) {
    errno = ENODEV;
    return false;
  }
  if (!dev) {
    // Relative to the current directory; a leading separator means its
    // volume's root.
    if (depth > 0) {
      errno = ENODEV;
      return false;
    }
    std::string cwd;
    {
      std::lock_guard<std::mutex> g(s_lock);
      cwd = s_cwd;
    }
    if (cwd.empty()) {
      errno = ENODEV;
      return false;
    }
    std::string full;
    if (isSep(name[0])) {
      const char* cwdTail = cwd.c_str();
      DEV_HDR* cwdDev = iosDevFind(cwd.c_str(), &cwdTail);
      if (!cwdDev) {
        errno = ENODEV;
        return false;
      }
      full = std::string(cwdDev->name) + name;
    } else {
      full = cwd + "/" + name;
    }
    return resolve(full.c_str(), out, depth + 1);
  }

  Path p;
  p.dev = dev->name;
  {
    std::lock_guard<std::mutex> g(s_lock);
    p.root = reinterpret_cast<VolumeDev*>(dev)->vol->root;
  }
  std::vector<std::string> lexical;
  for (const char* s = tail; *s;) {
    while (isSep(*s)) ++s;
    const char* e = s;
    while (*e && !isSep(*e)) ++e;
    std::string c(s, e);
    s = e;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // Above the volume's root is outside the card: refused.
      if (lexical.empty()) {
        errno = EACCES;
        return false;
      }
      lexical.pop_back();
      continue;
    }
    lexical.push_back(c);
  }

  // Walked one directory at a time; a link anywhere is refused (the
  // card's file system has none), also one swapped in during the walk.
  p.host = p.root;
  p.dir = ::open(p.root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (p.dir < 0) return false;
  p.exists = true;
  for (size_t i = 0; i < lexical.size(); ++i) {
    const std::string& c = lexical[i];
    std::string actual = c;
    mode_t mode = 0;
    if (p.exists) {
      if (!findEntry(p.dir, c, &actual, &mode)) {
        p.exists = false;
      } else if (S_ISLNK(mode)) {
        errno = ELOOP;
        return false;
      }
    }
    p.host += "/" + actual;
    p.comps.push_back(actual);
    if (i + 1 == lexical.size()) break;
    int next = -1;
    int err = ENOENT;
    if (p.exists) {
      next = ::openat(p.dir, actual.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ELOOP) return false;
      if (next < 0 && errno != ENOENT) err = ENOTDIR;
    }
    if (p.dir >= 0) ::close(p.dir);
    p.dir = next;
    if (next < 0) {
      if (!p.dirErr) p.dirErr = err;
      p.exists = false;
    }
  }
  if (p.host.size() >= PATH_MAX || p.canonical().size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  *out = std::move(p);
  return true;
}

bool isRoot(const Path& p) { return p.comps.empty(); }

// The entry's status; a link is refused.
int statEntry(const Path& p, struct ::stat* st) {
  if (::fstatat(p.dir, p.leaf(), st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISLNK(st->st_mode)) {
    errno = ELOOP;
    return -1;
  }
  return 0;
}

// open's flags for an fopen mode; false for a mode fopen refuses.
bool openFlags(const char* mode, int* flags) {
  int f;
  switch (mode[0]) {
    case 'r':
      f = O_RDONLY;
      break;
    case 'w':
      f = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      f = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+') f = (f & ~O_ACCMODE) | O_RDWR;
    if (*m == 'x') f |= O_EXCL;
  }
  *flags = f;
  return true;
}

// Resolves a name whose entry is to go: a volume's root never does.
bool resolveRemovable(const char* name, Path* out) {
  if (!resolve(name, out)) return false;
  if (isRoot(*out)) {
    errno = EACCES;
    return false;
  }
  return true;
}

void addDevice(Volume* v, const char* devName) {
  auto* d = new VolumeDev;
  d->vol = v;
  if (iosDevAdd(&d->hdr, devName, volumeDriver()) != 0) {
    delete d;
    return;
  }
  v->devs.push_back(d);
}

// Installed outside any lock (installing is a layer call); of two racing
// installs the later one is taken back.
bool ensureDriver() {
  if (volumeDriver() > 0) return true;
  int n = iosDrvInstall(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (n <= 0) return false;
  int none = -1;
  if (!s_drvNum.compare_exchange_strong(none, n)) iosDrvRemove(n, false);
  return true;
}

}  // namespace

namespace card {

bool isVolume(const DEV_HDR* dev) {
  int n = volumeDriver();
  return dev && n > 0 && dev->drvNum == n;
}

int volumeLabel(int fd, char* out, size_t outSize) {
  if (!out || outSize == 0) {
    errno = EINVAL;
    return -1;
  }
  // The host path behind the descriptor tells its volume.
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n < 0) return -1;
  target[n] = '\0';
  std::lock_guard<std::mutex> g(s_lock);
  const Volume* best = nullptr;
  for (const Volume* v : s_volumes) {
    size_t len = v->root.size();
    if (v->root.compare(0, len, target, 0, len) == 0 && (target[len] == '\0' || target[len] == '/') &&
        (!best || len > best->root.size()))
      best = v;
  }
  if (!best) {
    errno = ENODEV;
    return -1;
  }
  snprintf(out, outSize, "%s", best->label.c_str());
  return 0;
}

int openFile(const char* name, int flags, int mode) {
  (void)mode;  // dosFs has no modes
  Path p;
  if (!resolve(name, &p) || !p.usable()) return -1;
  return hostFileCall([&] { return ::openat(p.dir, p.leaf(), flags | O_CLOEXEC | O_NOFOLLOW, 0666); });
}

}  // namespace card

namespace vx {

off_t lseek(int fd, off_t offset, int whence) {
  host::preemptPoint();
  if (iosFdValue(fd) != -1) {
    errno = ESPIPE;
    return -1;
  }
  if (!iosHostFd(fd)) return -1;
  return ::lseek(fd, offset, whence);
}

int remove(const char* name) {
  host::preemptPoint();
  Path p;
  if (!resolveRemovable(name, &p) || !p.usable()) return -1;
  return hostFileCall([&] {
    if (::unlinkat(p.dir, p.leaf(), 0) == 0) return 0;
    return errno == EISDIR ? ::unlinkat(p.dir, p.leaf(), AT_REMOVEDIR) : -1;
  });
}

int unlink(const char* name) {
  host::preemptPoint();
  Path p;
  if (!resolveRemovable(name, &p) || !p.usable()) return -1;
  return hostFileCall([&] { return ::unlinkat(p.dir, p.leaf(), 0); });
}

}  // namespace vx

namespace {

// Both names on one volume, neither its root.
bool resolvePair(const char* oldName, const char* newName, Path* from, Path* to) {
  if (!resolve(oldName, from) || !resolve(newName, to)) return false;
  if (from->root != to->root) {
    errno = EXDEV;
    return false;
  }
  if (isRoot(*from) || isRoot(*to)) {
    errno = EACCES;
    return false;
  }
  return from->usable() && to->usable();
}

}  // namespace

namespace vx {

int rename(const char* oldName, const char* newName) {
  host::preemptPoint();
  Path from, to;
  if (!resolvePair(oldName, newName, &from, &to)) return -1;
  std::string target = to.leaf();
  if (to.exists) {
    struct stat a, b;
    if (::fstatat(from.dir, from.leaf(), &a, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (::fstatat(to.dir, to.leaf(), &b, AT_SYMLINK_NOFOLLOW) == 0 && (a.st_dev != b.st_dev || a.st_ino != b.st_ino)) {
      errno = EEXIST;
      return -1;
    }
    // The same entry in another case: take the case asked for.
    const char* asked = newName + std::strlen(newName);
    while (asked > newName && !isSep(asked[-1]) && asked[-1] != ':') --asked;
    if (*asked && std::strcmp(asked, ".") != 0 && std::strcmp(asked, "..") != 0) target = asked;
  }
  return hostFileCall([&] { return ::renameat(from.dir, from.leaf(), to.dir, target.c_str()); });
}

int stat(const char* name, struct ::stat* pStat) {
  host::preemptPoint();
  Path p;
  if (!pStat) {
    errno = EINVAL;
    return -1;
  }
  if (!resolve(name, &p) || !p.usable()) return -1;
  return statEntry(p, pStat);
}

int fstat(int fd, struct ::stat* pStat) {
  host::preemptPoint();
  if (!pStat) {
    errno = EINVAL;
    return -1;
  }
  if (iosFdValue(fd) != -1) {
    std::memset(pStat, 0, sizeof *pStat);
    pStat->st_mode = S_IFCHR | 0666;
    return 0;
  }
  return ::fstat(fd, pStat);
}

int utime(const char* name, const struct ::utimbuf* pTimes) {
  host::preemptPoint();
  Path p;
  if (!resolve(name, &p) || !p.usable()) return -1;
  if (!p.exists) {
    errno = ENOENT;
    return -1;
  }
  struct timespec ts[2];
  if (pTimes != nullptr) {
    ts[0] = {pTimes->actime, 0};
    ts[1] = {pTimes->modtime, 0};
  } else {
    ts[0] = ts[1] = {0, UTIME_NOW};
  }
  return hostFileCall([&] { return ::utimensat(p.dir, p.leaf(), ts, AT_SYMLINK_NOFOLLOW); });
}

int mkdir(const char* name, int mode) {
  (void)mode;
  host::preemptPoint();
  Path p;
  if (!resolve(name, &p)) return -1;
  if (p.exists) {
    errno = EEXIST;
    return -1;
  }
  if (!p.usable()) return -1;
  return hostFileCall([&] { return ::mkdirat(p.dir, p.leaf(), 0777); });
}

int rmdir(const char* name) {
  host::preemptPoint();
  Path p;
  if (!resolveRemovable(name, &p) || !p.usable()) return -1;
  return hostFileCall([&] { return ::unlinkat(p.dir, p.leaf(), AT_REMOVEDIR); });
}

DIR* opendir(const char* name) {
  host::preemptPoint();
  if (!name || !*name) name = ".";
  Path p;
  if (!resolve(name, &p) || !p.usable()) return nullptr;
  int fd = ::openat(p.dir, p.leaf(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = ::fdopendir(fd);
  if (!d) ::close(fd);
  if (d && isRoot(p)) {
    std::lock_guard<std::mutex> g(s_lock);
    s_rootDirs.insert(d);
  }
  return d;
}

struct dirent* readdir(DIR* pDir) {
  host::preemptPoint();
  if (!pDir) {
    errno = EBADF;
    return nullptr;
  }
  bool root;
  {
    std::lock_guard<std::mutex> g(s_lock);
    root = s_rootDirs.count(pDir) != 0;
  }
  for (;;) {
    struct dirent* e = ::readdir(pDir);
    if (!e) return nullptr;
    // The host lists "." and ".." everywhere; a dosFs root has neither.
    if (root && (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)) continue;
    return e;
  }
}

void rewinddir(DIR* pDir) {
  host::preemptPoint();
  if (pDir) ::rewinddir(pDir);
}

int closedir(DIR* pDir) {
  host::preemptPoint();
  if (!pDir) {
    errno = EBADF;
    return -1;
  }
  {
    std::lock_guard<std::mutex> g(s_lock);
    s_rootDirs.erase(pDir);
  }
  return ::closedir(pDir);
}

FILE* fopen(const char* name, const char* mode) {
  host::preemptPoint();
  if (!mode || !*mode || std::strlen(mode) > 8) {
    errno = EINVAL;
    return nullptr;
  }
  int flags;
  if (!openFlags(mode, &flags)) {
    errno = EINVAL;
    return nullptr;
  }
  Path p;
  if (!resolve(name, &p) || !p.usable()) return nullptr;
  int fd = hostFileCall([&] { return ::openat(p.dir, p.leaf(), flags | O_CLOEXEC | O_NOFOLLOW, 0666); });
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, mode);
  if (!f) ::close(fd);
  return f;
}

int fsync(int fd) {
  host::preemptPoint();
  if (iosFdValue(fd) != -1) {
    // A device without buffers to write out has nothing to sync.
    int r = vx::ioctl(fd, FIOSYNC, 0);
    return r == 0 || errno == ENOTSUP ? 0 : -1;
  }
  return hostFileCall([&] { return ::fsync(fd); });
}

int ftruncate(int fd, off_t length) {
  host::preemptPoint();
  if (iosFdValue(fd) != -1) {
    errno = EINVAL;
    return -1;
  }
  if (!iosHostFd(fd)) return -1;
  return hostFileCall([&] { return ::ftruncate(fd, length); });
}

namespace {
std::atomic<int> s_chkdskCheckResult{0};
std::atomic<int> s_chkdskRepairResult{0};
std::atomic<int> s_chkdskChecks{0};
std::atomic<int> s_chkdskRepairs{0};
}  // namespace

int chkdsk(const char* devName, unsigned repairLevel, unsigned verbosity) {
  (void)verbosity;
  host::preemptPoint();
  Path p;
  if (!resolve(devName, &p) || !p.exists) return -1;
  if (repairLevel >= 2) {
    ++s_chkdskRepairs;
    return s_chkdskRepairResult;
  }
  ++s_chkdskChecks;
  return s_chkdskCheckResult;
}

int cd(const char* name) {
  host::preemptPoint();
  Path p;
  if (!resolve(name, &p) || !p.usable()) return -1;
  struct stat st;
  if (statEntry(p, &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  std::lock_guard<std::mutex> g(s_lock);
  s_cwd = p.canonical();
  return 0;
}

char* getcwd(char* buffer, size_t size) {
  host::preemptPoint();
  if (!buffer || size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  // The caller's buffer is written after the lock.
  std::string cwd;
  {
    std::lock_guard<std::mutex> g(s_lock);
    cwd = s_cwd;
  }
  if (cwd.size() + 1 > size) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return buffer;
}

void ioDefPathGet(char* buffer) {
  host::preemptPoint();
  if (!buffer) return;
  std::string cwd;
  {
    std::lock_guard<std::mutex> g(s_lock);
    cwd = s_cwd;
  }
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
}

int ioDefPathSet(const char* name) {
  host::preemptPoint();
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  // Only a name with its device: a relative one would depend on itself.
  const char* tail = name;
  DEV_HDR* dev = iosDevFind(name, &tail);
  if (!dev || !card::isVolume(dev)) {
    errno = ENODEV;
    return -1;
  }
  Path p;
  if (!resolve(name, &p)) return -1;
  std::lock_guard<std::mutex> g(s_lock);
  s_cwd = p.canonical();
  return 0;
}

}  // namespace vx

namespace {
std::atomic<int> s_unmounts{0};
}  // namespace

int dosFsVolUnmount(DEV_HDR* pDev) {
  host::preemptPoint();
  if (pDev == nullptr || !card::isVolume(pDev)) return -1;
  s_unmounts.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

namespace host {

int cardUnmountCount() { return s_unmounts.load(std::memory_order_relaxed); }

bool cardSetRoot(const char* dir) {
  std::string real;
  if (!folder(dir, &real) || !ensureDriver()) return false;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> g(s_lock);
    if (s_card) {
      s_card->root = real;
    } else {
      s_card = new Volume;
      s_card->root = real;
      s_card->label = "TALO4";
      s_volumes.push_back(s_card);
      fresh = true;
    }
    s_cwd = "ide0:/";
  }
  if (fresh) {
    addDevice(s_card, "ide0:");
    addDevice(s_card, "/ata0a");
  }
  return true;
}

const char* cardRoot() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_card ? s_card->root.c_str() : "";
}

bool volumeAdd(const char* devName, const char* dir, const char* label) {
  std::string real;
  if (!devName || !*devName || !folder(dir, &real) || !ensureDriver()) return false;
  auto* v = new Volume;
  v->root = real;
  v->label = label ? std::string(label).substr(0, 11) : std::string();
  addDevice(v, devName);
  if (v->devs.empty()) {
    delete v;
    return false;
  }
  std::lock_guard<std::mutex> g(s_lock);
  s_volumes.push_back(v);
  return true;
}

bool volumeRemove(const char* devName) {
  if (!devName) return false;
  const char* tail = devName;
  DEV_HDR* dev = iosDevFind(devName, &tail);
  if (!dev || *tail || !card::isVolume(dev)) return false;
  Volume* v = reinterpret_cast<VolumeDev*>(dev)->vol;
  if (v == s_card) return false;
  for (VolumeDev* d : v->devs) {
    iosDevDelete(&d->hdr);
    delete d;
  }
  std::lock_guard<std::mutex> g(s_lock);
  for (auto it = s_volumes.begin(); it != s_volumes.end(); ++it) {
    if (*it == v) {
      s_volumes.erase(it);
      break;
    }
  }
  delete v;
  return true;
}

void chkdskResultSet(int checkResult, int repairResult) {
  vx::s_chkdskCheckResult = checkResult;
  vx::s_chkdskRepairResult = repairResult;
  vx::s_chkdskChecks = 0;
  vx::s_chkdskRepairs = 0;
}

int chkdskChecks() { return vx::s_chkdskChecks; }
int chkdskRepairs() { return vx::s_chkdskRepairs; }

bool cardHostPath(const char* name, char* out, size_t outSize) {
  Path p;
  if (!out || !resolve(name, &p)) return false;
  if (p.host.size() + 1 > outSize) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(out, p.host.c_str(), p.host.size() + 1);
  return true;
}

}  // namespace host

namespace host {

int cardReplace(const char* oldName, const char* newName) {
  host::preemptPoint();
  Path from, to;
  if (!resolvePair(oldName, newName, &from, &to)) return -1;
  struct stat st;
  if (::fstatat(from.dir, from.leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  // The target keeps the case it has on the card.
  return hostFileCall([&] { return ::renameat(from.dir, from.leaf(), to.dir, to.leaf()); });
}

void cardLimitFileSize(long long bytes) {
  // A write past the limit then fails (EFBIG) instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit rl;
  if (::getrlimit(RLIMIT_FSIZE, &rl) != 0) return;
  rl.rlim_cur = bytes < 0 ? rl.rlim_max : static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &rl);
}

}  // namespace host
