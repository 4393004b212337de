/*
 * Stands in for the components the user database depends on: pools and plain memory come from the
 * heap, files and settings from maps held in memory. CreateInstance hands out the doubles by class
 * ID, while the MD5 component is the real one, reached through its own entry function. The state
 * lives in globals that tests can set or read, such as the block budget, so it outlasts a single
 * double and has to be reset between tests.
 */
#include "UserDBDoubles.h"

#include <cstdlib>
#include <cstring>

#include "CmpCryptMD5.h"
#include "CmpStubs.h"

namespace userdbtest {

// Contents by file name. A written file appears here only when it is closed.
std::map<std::string, std::string> g_files;
// A name listed here cannot be opened for writing. Only its presence counts; the bool is not
// looked at.
std::map<std::string, bool> g_readOnly;
// Keyed by section and key joined with a dot.
std::map<std::string, std::string> g_settings;
// How many pool blocks may still be handed out: negative means no limit, 0 makes the next request
// fail, and a positive value counts down to 0.
int g_blockBudget = -1;
// Counts pool blocks and plain allocations together, so a value above 0 after a full release
// points to a leak.
int g_blocksInUse = 0;
// One depth for all pools; it is back at 0 when each lock has had its unlock.
int g_lockDepth = 0;
int g_fileObjects = 0;

namespace {

// Bases that fill in the whole interface, so that the doubles below override only the functions
// the database needs.
struct PoolStub : public CmpStubObject<ICmpMemPool, ITFID_ICmpMemPool> {
  CMP_STUBS(CMPMEMPOOL_API)
};
struct MemStub : public CmpStubObject<ISysMem, ITFID_ISysMem> {
  CMP_STUBS(SYSMEM_API)
};
struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};

// The file interface is written out by hand (it also carries the log
// back end): every operation the database does not use refuses.
struct FileStub : public ISysFile {
  // Even a refused open returns the object, so a caller has to go by the result and not by the
  // pointer.
  ISysFile* ISysFileOpen_(const char*, RTS_ACCESS_MODE, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
    return this;
  }
  RTS_I32 ISysFileGetStatus(RTS_RESULT*) override { return 0; }
  char* ISysFileGetName(RTS_RESULT*) override { return nullptr; }
  RTS_RESULT ISysFileDelete(const char*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileDelete_(const char*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileDeleteByHandle(void) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileRename(const char*, const char*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileRename_(const char*, const char*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileSetPos(RTS_SIZE) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileGetPos(RTS_SIZE*) override { return ERR_NOTIMPLEMENTED; }
  RTS_SIZE ISysFileGetSize(const char*, RTS_RESULT*) override { return 0; }
  RTS_SIZE ISysFileGetSize_(const char*, RTS_RESULT*) override { return 0; }
  RTS_SIZE ISysFileGetSizeByHandle(RTS_RESULT*) override { return 0; }
  RTS_RESULT ISysFileGetTime(const char*, SYS_FILETIME*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileGetTime_(const char*, SYS_FILETIME*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileEOF(void) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileCopy(const char*, const char*, RTS_SIZE*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileCopy_(const char*, const char*, RTS_SIZE*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileGetPath(const char*, char*, RTS_SIZE) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileGetIecPath(const char*, char*, RTS_SIZE) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileGenerateCRC(const char*, RTS_SIZE, RTS_UI32*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileGenerateCRC2(const char*, RTS_SIZE, RTS_UI32*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileGenerateCRC2_(const char*, RTS_SIZE, RTS_UI32*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysFileFlush(void) override { return ERR_NOTIMPLEMENTED; }
  RTS_HANDLE ILogBackendCreate(IBase*, CLASSID, tagLogOptions*) override { return RTS_INVALID_HANDLE; }
  RTS_RESULT ILogBackendDelete(void) override { return ERR_NOTIMPLEMENTED; }
  RTS_HANDLE ILogBackendAdd(tagLogOptions*, tagLogEntry*, RTS_RESULT*) override { return RTS_INVALID_HANDLE; }
};

// Pools over the heap: each block remembers its size so it can be
// poisoned on return, as the real pools do.
struct PoolDouble final : public PoolStub {
  // Only the block size is kept. The block count and the static memory passed at creation are
  // ignored, so g_blockBudget is what limits a pool.
  struct Pool {
    RTS_SIZE blockSize;
  };
  RTS_HANDLE IMemPoolCreateStatic(RTS_SIZE ulBlockSize, RTS_SIZE, void*, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return new Pool{ulBlockSize};
  }
  RTS_RESULT IMemPoolDelete(RTS_HANDLE hPool, const char*) override {
    // Blocks still out are not freed with the pool; they stay in g_blocksInUse.
    delete static_cast<Pool*>(hPool);
    return ERR_OK;
  }
  void* IMemPoolGetBlock2(RTS_HANDLE hPool, int, const char*, RTS_RESULT* pResult) override {
    if (g_blockBudget == 0) {
      if (pResult != nullptr) *pResult = ERR_NOMEMORY;
      return nullptr;
    }
    if (g_blockBudget > 0) --g_blockBudget;
    RTS_SIZE size = static_cast<Pool*>(hPool)->blockSize;
    // Zeroed memory with the size stored in front: for 24 bytes and an 8-byte RTS_SIZE, 32 are
    // allocated and the caller gets the address behind the first 8.
    auto* p = static_cast<RTS_SIZE*>(calloc(1, size + sizeof(RTS_SIZE)));
    *p = size;
    ++g_blocksInUse;
    if (pResult != nullptr) *pResult = ERR_OK;
    return p + 1;
  }
  RTS_RESULT IMemPoolPutBlock(void* pBlock) override {
    // Steps back to the stored size, so the pointer must be exactly the one that was handed out.
    RTS_SIZE* p = static_cast<RTS_SIZE*>(pBlock) - 1;
    // Code that still uses a returned record reads 0xAA bytes instead of values that look right.
    // The size in front is not overwritten.
    memset(pBlock, 0xAA, *p);
    free(p);
    --g_blocksInUse;
    return ERR_OK;
  }
  RTS_RESULT IMemPoolLock(RTS_HANDLE) override {
    // Nothing is really locked; only the balance of the calls is recorded.
    ++g_lockDepth;
    return ERR_OK;
  }
  RTS_RESULT IMemPoolUnlock(RTS_HANDLE) override {
    --g_lockDepth;
    return ERR_OK;
  }
};

struct MemDouble final : public MemStub {
  void* ISysMemAllocData(const char*, RTS_SIZE ulSize, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    ++g_blocksInUse;
    return calloc(1, ulSize);
  }
  RTS_RESULT ISysMemFreeData(const char*, void* p) override {
    --g_blocksInUse;
    free(p);
    return ERR_OK;
  }
};

// One object per open file, as the file component makes them: the open
// returns the object itself, its operations work on that file, the close
// closes it and gives the object's reference back.
struct FileDouble final : public FileStub {
  FileDouble() { ++g_fileObjects; }
  ~FileDouble() { --g_fileObjects; }
  RTS_I32 AddRef(IBase*) override { return ++m_refs; }
  // The last reference deletes the object, so no member may be touched after that; this is why a
  // plain 0 is returned.
  RTS_I32 Release(IBase*) override {
    if (--m_refs > 0) return m_refs;
    delete this;
    return 0;
  }
  // A successful query takes a reference for the caller, who has to release it.
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    if (iid != ITFID_IBase && iid != ITFID_ISysFile) {
      if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
      return nullptr;
    }
    AddRef(this);
    if (pResult != nullptr) *pResult = ERR_OK;
    return static_cast<ISysFile*>(this);
  }
  ISysFile* ISysFileOpen(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult) override {
    m_name = pszFile;
    // Any mode other than reading counts as writing and starts with empty data, so the old content
    // is replaced at the close.
    m_bWrite = am != AM_READ;
    RTS_RESULT r = ERR_OK;
    if (!m_bWrite) {
      auto it = g_files.find(m_name);
      if (it == g_files.end()) r = ERR_NO_OBJECT;
      else m_data = it->second;
    } else if (g_readOnly.count(m_name) != 0) {
      r = ERR_NO_OBJECT;
    }
    // After a failed open the close refuses and releases nothing, so the caller has to give the
    // object back itself.
    m_bOpen = r == ERR_OK;
    if (pResult != nullptr) *pResult = r;
    return this;
  }
  RTS_RESULT ISysFileClose(void) override {
    if (!m_bOpen) return ERR_PARAMETER;
    // The content is published in one step here; a file that is never closed leaves the old one as
    // it was.
    if (m_bWrite) g_files[m_name] = m_data;
    m_bOpen = false;
    // Must be the last use of the object, since this may delete it.
    Release(this);
    return ERR_OK;
  }
  RTS_SIZE ISysFileRead(unsigned char* pBuf, RTS_SIZE ulSize, RTS_RESULT* pResult) override {
    if (!m_bOpen || m_bWrite) {
      if (pResult != nullptr) *pResult = ERR_PARAMETER;
      return 0;
    }
    // m_pos never passes the end, so the difference cannot wrap. With 10 bytes and reads of 4 the
    // results are 4, 4, 2 and then 0, the end of the file, still with ERR_OK.
    RTS_SIZE n = std::min<RTS_SIZE>(ulSize, m_data.size() - m_pos);
    memcpy(pBuf, m_data.data() + m_pos, n);
    m_pos += n;
    if (pResult != nullptr) *pResult = ERR_OK;
    return n;
  }
  RTS_SIZE ISysFileWrite(const unsigned char* pBuf, RTS_SIZE ulSize, RTS_RESULT* pResult) override {
    if (!m_bOpen || !m_bWrite) {
      if (pResult != nullptr) *pResult = ERR_PARAMETER;
      return 0;
    }
    m_data.append(reinterpret_cast<const char*>(pBuf), ulSize);
    if (pResult != nullptr) *pResult = ERR_OK;
    return ulSize;
  }

  RTS_I32 m_refs = 0;
  std::string m_name;
  bool m_bWrite = false;
  bool m_bOpen = false;
  // When reading, a copy taken at the open; when writing, what has been collected so far.
  std::string m_data;
  size_t m_pos = 0;
};

struct SettingsDouble final : public SettingsStub {
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue, int* piLen,
                                  const char* pszDefault, int) override {
    auto it = g_settings.find(std::string(pszSection) + "." + pszKey);
    if (it == g_settings.end()) {
      const char* d = pszDefault != nullptr ? pszDefault : "";
      if (pszValue != nullptr && *piLen > 0) {
        // strncpy sets no terminator when the text fills the space, so the last byte is set by
        // hand. A missing key still ends in ERR_FAILED, although the default has been copied.
        strncpy(pszValue, d, static_cast<size_t>(*piLen - 1));
        pszValue[*piLen - 1] = '\0';
      }
      *piLen = pszDefault != nullptr ? static_cast<int>(strlen(d)) + 1 : 0;
      return ERR_FAILED;
    }
    if (pszValue != nullptr && *piLen > 0) {
      // A value that is too long is cut without an error: "abcdef" with a length of 4 becomes
      // "abc".
      strncpy(pszValue, it->second.c_str(), static_cast<size_t>(*piLen - 1));
      pszValue[*piLen - 1] = '\0';
    }
    *piLen = static_cast<int>(it->second.size());
    return ERR_OK;
  }
};

// One instance of each serves all callers. They hold no state of their own, so sharing them does
// no harm.
PoolDouble s_pool;
MemDouble s_mem;
SettingsDouble s_settings;

}  // namespace

RTS_HANDLE RegisterClass(CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); }

IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  static PF_CREATEINSTANCE pfMd5 = nullptr;
  // The entry function is run once, on the first call. It receives the registration callback in
  // the structure and leaves its create function there, which later calls reuse.
  if (pfMd5 == nullptr) {
    INIT_STRUCT is{};
    is.pfCMRegisterClass = RegisterClass;
    CmpCryptMD5__Entry(&is);
    pfMd5 = is.pfCreateInstance;
  }
  switch (cid) {
    case CLASSID_CCmpCryptMD5:
      return pfMd5(cid, pResult);
    case CLASSID_CCmpMemPool:
      return static_cast<ICmpMemPool*>(&s_pool);
    case CLASSID_CSysMem:
      return static_cast<ISysMem*>(&s_mem);
    case CLASSID_CSysFile: {
      // A new object per file, handed out with one reference.
      auto* p = new FileDouble();
      // The object starts with 0 references and the query takes the first. The void pointer was
      // made from an ISysFile pointer, so it has to be cast back to that type before it becomes an
      // IBase.
      return static_cast<IBase*>(static_cast<ISysFile*>(p->QueryInterface(p, 0, pResult)));
    }
    case CLASSID_CCmpSettings:
      return static_cast<ICmpSettings*>(&s_settings);
    default:
      return nullptr;
  }
}

}  // namespace userdbtest
