// The module loader over the dynamic linker. A module record lives in
// the low heap, so a MODULE_ID fits 32 bits like on the target.
#include "loadLib.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <unordered_map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "checkedCopy.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "symInternal.h"

// One loaded shared object. The record owns the dynamic linker's handle: unload() closes the
// handle and deletes the record, and its address is the MODULE_ID callers hold.
struct module {
  std::string name;  // file name without its directory
  void* handle;
  struct Symbol {
    char* value;
    SYM_TYPE type;
  };
  std::unordered_map<std::string, Symbol> symbols;  // empty when loaded without
};

namespace {

std::mutex s_lock;
// In load order, guarded by s_lock; findSymbol() depends on that order.
std::vector<module*> s_modules;

// Both spellings reach loadModule(): 0x2, and -1, which as an unsigned value is 0xFFFFFFFF and so
// needs the cast.
bool noSymbols(unsigned int symFlag) {
  return symFlag == LOAD_NO_SYMBOLS || symFlag == static_cast<unsigned int>(NO_SYMBOLS);
}

// Takes the record out of the list; null when it is not a loaded module.
module* take(const void* nameOrId, bool byName) {
  std::lock_guard<std::mutex> g(s_lock);
  for (auto it = s_modules.begin(); it != s_modules.end(); ++it) {
    // The pointer is compared first and read as text only with byName, so an arbitrary id is never
    // followed here.
    if (*it == nameOrId || (byName && (*it)->name == static_cast<const char*>(nameOrId))) {
      module* m = *it;
      s_modules.erase(it);
      return m;
    }
  }
  return nullptr;
}

// Expects a record already taken out of the list, so that no lookup can still find it. The record
// is deleted even when dlclose() fails; null means that the module was not found.
STATUS unload(module* m) {
  if (!m) {
    errno = S_moduleLib_MODULE_NOT_FOUND;
    return ERROR;
  }
  int r = dlclose(m->handle);
  delete m;
  return r == 0 ? OK : ERROR;
}

}  // namespace

MODULE_ID loadModule(int fd, unsigned int symFlag) {
  host::preemptPoint();
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EBADF;
    return nullptr;
  }
  // The dynamic linker opens the file again through the descriptor's
  // entry, so the module is exactly the file the caller opened.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  char real[PATH_MAX];
  ssize_t n = readlink(path, real, sizeof real - 1);
  std::string name = "module";
  if (n > 0) {
    real[n] = '\0';
    const char* slash = std::strrchr(real, '/');
    name = slash ? slash + 1 : real;
  }
  // RTLD_NOW binds the references during the load, so a missing one fails here and not at a later
  // call. RTLD_GLOBAL lets modules loaded afterwards bind to this one's symbols.
  int mode = RTLD_NOW | (noSymbols(symFlag) ? RTLD_LOCAL : RTLD_GLOBAL);
  void* handle = dlopen(path, mode);
  if (!handle) {
    errno = ENOEXEC;
    return nullptr;
  }
  auto* m = new module{name, handle, {}};
  struct link_map* lm = nullptr;
  // When the link map cannot be had, the module still counts as loaded, with an empty symbol
  // table.
  if (!noSymbols(symFlag) && dlinfo(handle, RTLD_DI_LINKMAP, &lm) == 0 && lm) {
    symbols::readDynamic(
        path, lm->l_addr,
        [](void* ctx, const char* sym, uintptr_t value, SYM_TYPE type) {
          // emplace() keeps the first entry when a name comes up twice.
          static_cast<module*>(ctx)->symbols.emplace(sym, module::Symbol{reinterpret_cast<char*>(value), type});
        },
        m);
  }
  std::lock_guard<std::mutex> g(s_lock);
  s_modules.push_back(m);
  return m;
}

MODULE_ID ld(int syms, BOOL noAbort, const char* name) {
  (void)noAbort;
  host::preemptPoint();
  unsigned int symFlag;
  switch (syms) {
    case GLOBAL_SYMBOLS: symFlag = LOAD_GLOBAL_SYMBOLS; break;
    case ALL_SYMBOLS: symFlag = LOAD_ALL_SYMBOLS; break;
    case NO_SYMBOLS: symFlag = LOAD_NO_SYMBOLS; break;
    default: errno = EINVAL; return nullptr;
  }
  if (!name || !*name) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = vx::open(name, O_RDONLY, 0);
  if (fd < 0) return nullptr;
  MODULE_ID m = loadModule(fd, symFlag);
  // Closing the descriptor may change errno, so the loader's error is kept across it.
  int e = errno;
  vx::close(fd);
  if (!m) errno = e;
  return m;
}

STATUS unld(void* nameOrId, int options) {
  (void)options;
  host::preemptPoint();
  if (!nameOrId) {
    errno = S_moduleLib_MODULE_NOT_FOUND;
    return ERROR;
  }
  // Tried as an id first, which needs no read through the pointer; only when that finds nothing is
  // the argument taken as text.
  module* m = take(nameOrId, false);
  // Not a module's id: a name, read before the list's lock.
  char acName[PATH_MAX];
  if (!m && host::textChecked(acName, sizeof acName, static_cast<const char*>(nameOrId)) >= 0) m = take(acName, true);
  return unload(m);
}

STATUS unldByModuleId(MODULE_ID moduleId, int options) {
  (void)options;
  host::preemptPoint();
  return unload(moduleId ? take(moduleId, false) : nullptr);
}

MODULE_ID moduleFindByName(const char* moduleName) {
  host::preemptPoint();
  char acName[PATH_MAX];
  if (!moduleName || host::textChecked(acName, sizeof acName, moduleName) < 0) return nullptr;
  std::lock_guard<std::mutex> g(s_lock);
  for (module* m : s_modules)
    if (m->name == acName) return m;
  errno = S_moduleLib_MODULE_NOT_FOUND;
  return nullptr;
}

namespace loader {

bool findSymbol(const char* name, char** pValue, SYM_TYPE* pType) {
  std::lock_guard<std::mutex> g(s_lock);
  // Searched from the newest module back, so when two modules define the same name the one loaded
  // last wins.
  for (auto it = s_modules.rbegin(); it != s_modules.rend(); ++it) {
    auto f = (*it)->symbols.find(name);
    if (f == (*it)->symbols.end()) continue;
    if (pValue) *pValue = f->second.value;
    if (pType) *pType = f->second.type;
    return true;
  }
  return false;
}

}  // namespace loader
