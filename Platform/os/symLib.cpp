// The symbol table over the image's dynamic symbols. The image's own
// symbol list is read once from its file, to know each symbol's kind and
// to find C++ functions by their plain names; modules loaded with their
// symbols answer from their own lists. A name is found only there, among
// the layer's stand-ins and the few host library functions kept for the
// shell: calls by name reach the controller's own functions, never the
// rest of the host's C library (truncate, syscall, posix_spawn, chmod ...).
#include "symLib.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "checkedCopy.h"
#include "kernelHost.h"
#include "symInternal.h"

struct symtab {
  struct Added {
    std::string name;
    char* value;
    SYM_TYPE type;
  };
  std::vector<Added> added;
};

namespace {

symtab s_sysTable;
std::mutex s_lock;  // the added symbols
// A name's room: a longer one (no symbol is) is not found.
constexpr size_t kNameRoom = 1024;

struct Entry {
  char* value;
  SYM_TYPE type;
};

// The image's symbols: every defined one by exact name, the layer's
// stand-ins (namespace vx) and global C++ functions by plain name.
struct ImageIndex {
  std::unordered_map<std::string, Entry> exact;
  std::unordered_map<std::string, Entry> standIns;
  std::unordered_map<std::string, Entry> cxx;
};
ImageIndex* s_index;
std::once_flag s_indexOnce;

// Host functions that end or replace the process, or start others: the
// firmware must never reach them by name (exit ends a task, not talo4).
const char* const kRefused[] = {"exit",   "_exit", "_Exit",  "quick_exit", "abort",  "fork",
                                "vfork",  "system", "popen", "execl",      "execle", "execlp",
                                "execv",  "execve", "execvp", "execvpe",   "kill",   "raise"};

bool refused(const char* name) {
  for (const char* r : kRefused)
    if (std::strcmp(r, name) == 0) return true;
  return false;
}

// The host library functions kept by name besides the stand-ins: what the
// shell's users call on a buffer (its length, filling it, copying into
// it) and the console. The heap's functions (malloc, calloc, free) are the
// image's own.
const char* const kHostKept[] = {"memcpy", "memset", "puts", "strlen"};

bool hostKept(const char* name) {
  for (const char* k : kHostKept)
    if (std::strcmp(k, name) == 0) return true;
  return false;
}

// Reads "<digits><name>" at p; returns the end, or null.
const char* lengthName(const char* p, std::string* name) {
  if (*p < '1' || *p > '9') return nullptr;
  size_t n = 0;
  while (*p >= '0' && *p <= '9') n = n * 10 + static_cast<size_t>(*p++ - '0');
  if (std::strlen(p) < n) return nullptr;
  name->assign(p, n);
  return p + n;
}

void indexSymbol(ImageIndex* ix, const char* name, Entry e) {
  ix->exact.emplace(name, e);
  std::string plain;
  if (std::strncmp(name, "_ZN2vx", 6) == 0) {
    const char* end = lengthName(name + 6, &plain);
    if (end && *end == 'E') ix->standIns.emplace(plain, e);
  } else if (std::strncmp(name, "_ZN", 3) == 0) {
    // Members of a class by "Class::member", as the shell names them.
    std::string member;
    const char* end = lengthName(name + 3, &plain);
    if (end) end = lengthName(end, &member);
    if (end && *end == 'E') ix->cxx.emplace(plain + "::" + member, e);
  } else if (name[0] == '_' && name[1] == 'Z') {
    const char* end = lengthName(name + 2, &plain);
    if (end && *end) ix->cxx.emplace(plain, e);  // first of several overloads
  }
}

void buildIndex() {
  s_index = new ImageIndex;
  symbols::readDynamic(
      "/proc/self/exe", 0,
      [](void* ctx, const char* name, uintptr_t value, SYM_TYPE type) {
        indexSymbol(static_cast<ImageIndex*>(ctx), name, Entry{reinterpret_cast<char*>(value), type});
      },
      s_index);
}

ImageIndex& index() {
  std::call_once(s_indexOnce, buildIndex);
  return *s_index;
}

bool found(Entry e, char** pValue, SYM_TYPE* pType) {
  if (pValue) *pValue = e.value;
  if (pType) *pType = e.type;
  return true;
}

bool findInImage(const char* name, char** pValue, SYM_TYPE* pType) {
  ImageIndex& ix = index();
  auto it = ix.standIns.find(name);
  if (it != ix.standIns.end()) return found(it->second, pValue, pType);
  if (refused(name)) return false;
  auto ex = ix.exact.find(name);
  if (ex != ix.exact.end()) return found(ex->second, pValue, pType);
  if (loader::findSymbol(name, pValue, pType)) return true;
  // A kept host function. No module with symbols defines the name, so
  // this lookup pins none of them in memory.
  if (hostKept(name)) {
    dlerror();
    if (void* p = dlsym(RTLD_DEFAULT, name))
      return found(Entry{static_cast<char*>(p), SYM_GLOBAL | SYM_TEXT}, pValue, pType);
  }
  it = ix.cxx.find(name);
  if (it != ix.cxx.end()) return found(it->second, pValue, pType);
  return false;
}

}  // namespace

namespace symbols {

bool readDynamic(const char* path, uintptr_t bias, Visit visit, void* ctx) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
    ::close(fd);
    return false;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return false;
  // Every offset and count read from the file is checked against its size.
  auto* base = static_cast<const unsigned char*>(map);
  auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
  bool ok = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
            eh->e_shentsize == sizeof(Elf64_Shdr) && eh->e_shoff < size &&
            eh->e_shnum <= (size - eh->e_shoff) / sizeof(Elf64_Shdr);
  if (ok) {
    auto* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
    for (unsigned i = 0; i < eh->e_shnum; ++i) {
      if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
      const Elf64_Shdr& strs = sh[sh[i].sh_link];
      if (sh[i].sh_offset > size || sh[i].sh_size > size - sh[i].sh_offset || strs.sh_offset > size ||
          strs.sh_size > size - strs.sh_offset || strs.sh_size == 0)
        continue;
      auto* syms = reinterpret_cast<const Elf64_Sym*>(base + sh[i].sh_offset);
      auto* names = reinterpret_cast<const char*>(base + strs.sh_offset);
      if (names[strs.sh_size - 1] != '\0') continue;
      size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
      for (size_t k = 0; k < count; ++k) {
        const Elf64_Sym& s = syms[k];
        if (s.st_shndx == SHN_UNDEF || s.st_shndx >= eh->e_shnum || s.st_name >= strs.sh_size) continue;
        unsigned bind = ELF64_ST_BIND(s.st_info);
        if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
        const Elf64_Shdr& sec = sh[s.st_shndx];
        SYM_TYPE type = SYM_GLOBAL;
        if (ELF64_ST_TYPE(s.st_info) == STT_FUNC || (sec.sh_flags & SHF_EXECINSTR)) type |= SYM_TEXT;
        else if (sec.sh_type == SHT_NOBITS) type |= SYM_BSS;
        else type |= SYM_DATA;
        visit(ctx, names + s.st_name, bias + s.st_value, type);
      }
    }
  }
  munmap(map, size);
  return ok;
}

}  // namespace symbols

SYMTAB_ID sysSymTbl = &s_sysTable;

STATUS symFindByName(SYMTAB_ID symTblId, const char* name, char** pValue, SYM_TYPE* pType) {
  host::preemptPoint();
  if (symTblId != &s_sysTable) {
    errno = S_symLib_INVALID_SYMTAB_ID;
    return ERROR;
  }
  // The caller's name, read before any lock of the table or the loader.
  char acName[kNameRoom];
  if (!name || host::textChecked(acName, sizeof acName, name) <= 0) {
    errno = S_symLib_SYMBOL_NOT_FOUND;
    return ERROR;
  }
  Entry e{};
  bool bAdded = false;
  {
    std::lock_guard<std::mutex> g(s_lock);
    for (auto it = s_sysTable.added.rbegin(); it != s_sysTable.added.rend() && !bAdded; ++it) {
      if (it->name == acName) {
        e = Entry{it->value, it->type};
        bAdded = true;
      }
    }
  }
  if (bAdded) {
    found(e, pValue, pType);
    return OK;
  }
  Entry image{};
  if (findInImage(acName, &image.value, &image.type)) {
    found(image, pValue, pType);
    return OK;
  }
  errno = S_symLib_SYMBOL_NOT_FOUND;
  return ERROR;
}

STATUS symByValueFind(SYMTAB_ID symTblId, UINT value, char** pName, UINT* pValue, SYM_TYPE* pType) {
  host::preemptPoint();
  if (symTblId != &s_sysTable) {
    errno = S_symLib_INVALID_SYMTAB_ID;
    return ERROR;
  }
  auto* addr = reinterpret_cast<char*>(static_cast<uintptr_t>(value));
  std::string name;
  char* start = nullptr;
  {
    std::lock_guard<std::mutex> g(s_lock);
    for (auto it = s_sysTable.added.rbegin(); it != s_sysTable.added.rend(); ++it) {
      if (it->value <= addr && (name.empty() || it->value > start)) {
        name = it->name;
        start = it->value;
      }
    }
  }
  Dl_info info;
  if (value != 0 && dladdr(addr, &info) != 0 && info.dli_sname && info.dli_saddr &&
      (name.empty() || static_cast<char*>(info.dli_saddr) > start)) {
    name = info.dli_sname;
    start = static_cast<char*>(info.dli_saddr);
  }
  // The name must lead back to the same address: a name that a later
  // symbol hides, or one the table refuses, is no symbol of that value.
  char* back = nullptr;
  SYM_TYPE type = 0;
  if (name.empty() || symFindByName(symTblId, name.c_str(), &back, &type) != OK || back != start ||
      reinterpret_cast<uintptr_t>(start) > 0xFFFFFFFFu) {
    errno = S_symLib_SYMBOL_NOT_FOUND;
    return ERROR;
  }
  if (pName) {
    *pName = strdup(name.c_str());
    if (!*pName) {
      errno = ENOMEM;
      return ERROR;
    }
  }
  if (pValue) *pValue = static_cast<UINT>(reinterpret_cast<uintptr_t>(start));
  if (pType) *pType = type;
  return OK;
}

STATUS symAdd(SYMTAB_ID symTblId, const char* name, char* value, SYM_TYPE type, SYM_GROUP group) {
  (void)group;
  host::preemptPoint();
  if (symTblId != &s_sysTable) {
    errno = S_symLib_INVALID_SYMTAB_ID;
    return ERROR;
  }
  char acName[kNameRoom];
  if (!name || host::textChecked(acName, sizeof acName, name) <= 0) {
    errno = EINVAL;
    return ERROR;
  }
  symtab::Added a{acName, value, type};
  std::lock_guard<std::mutex> g(s_lock);
  s_sysTable.added.push_back(std::move(a));
  return OK;
}

STATUS symRemove(SYMTAB_ID symTblId, const char* name, SYM_TYPE type) {
  host::preemptPoint();
  if (symTblId != &s_sysTable) {
    errno = S_symLib_INVALID_SYMTAB_ID;
    return ERROR;
  }
  char acName[kNameRoom];
  if (!name || host::textChecked(acName, sizeof acName, name) < 0) {
    errno = S_symLib_SYMBOL_NOT_FOUND;
    return ERROR;
  }
  std::lock_guard<std::mutex> g(s_lock);
  auto& v = s_sysTable.added;
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    if (it->name == acName && it->type == type) {
      v.erase(std::next(it).base());
      return OK;
    }
  }
  errno = S_symLib_SYMBOL_NOT_FOUND;
  return ERROR;
}
