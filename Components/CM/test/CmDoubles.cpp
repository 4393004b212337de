#include "CmDoubles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SysMem.h"
#include "SysTime.h"
#if __has_include("semLib.h")
#include "semLib.h"
#define CM_POOL_LOCK_LAYER 1
#else
#include <mutex>
#endif

namespace cmtest {

static World* s_world;
World& world() {
  if (s_world == nullptr) s_world = new World();
  return *s_world;
}
static std::map<std::string, TestCmpBehaviour>* s_behaviour;
TestCmpBehaviour& behaviour(const std::string& cmp) {
  if (s_behaviour == nullptr) s_behaviour = new std::map<std::string, TestCmpBehaviour>();
  return (*s_behaviour)[cmp];
}
void resetWorld() {
  world() = World();
  if (s_behaviour != nullptr) s_behaviour->clear();
}

const LogLine* logFind(const std::string& text) {
  for (const LogLine& l : world().log)
    if (l.text == text) return &l;
  return nullptr;
}
bool logHas(const std::string& text) { return logFind(text) != nullptr; }

std::vector<RTS_UI32> hooksOf(const std::string& cmp) {
  std::vector<RTS_UI32> v;
  for (auto& h : world().hooks)
    if (h.first == cmp) v.push_back(h.second);
  return v;
}

void setting(const std::string& section, const std::string& key, const std::string& value) {
  world().settings[section + "|" + key] = value;
}

void exportedByA() {}
void exportedByB() {}

// The doubles' objects: one shared object each, every slot of the real
// interface present; each double answers the slots the manager calls.
struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};
struct MemStub : public CmpStubObject<ISysMem, ITFID_ISysMem> {
  CMP_STUBS(SYSMEM_API)
};
struct TimeStub : public CmpStubObject<ISysTime, ITFID_ISysTime> {
  CMP_STUBS(SYSTIME_API)
};
struct EventStub : public CmpStubObject<ICmpEventMgr, ITFID_ICmpEventMgr> {
  CMP_STUBS(CMPEVENTMGR_API)
};
struct PoolStub : public CmpStubObject<ICmpMemPool, ITFID_ICmpMemPool> {
  CMP_STUBS(CMPMEMPOOL_API)
};

// An entry function of a double: registers its class, keeps nothing else.
struct DoubleEntry {
  PF_CREATEINSTANCE pfCreate;
  PF_HOOK_FUNCTION pfHook;
};
static RTS_RESULT NoImport(void) { return ERR_OK; }
static RTS_RESULT NoExport(void) { return ERR_OK; }
static RTS_RESULT NoDelete(IBase*) { return ERR_OK; }
static RTS_UI32 DoubleVersion(void) { return 0x03040300; }
static RTS_RESULT DoubleEntryBody(INIT_STRUCT* s, CMPID cmp, CLASSID cls, PF_CREATEINSTANCE pfCreate,
                                  PF_HOOK_FUNCTION pfHook, const char* pszName) {
  world().entries.push_back(pszName);
  s->CmpId = cmp;
  s->pfCreateInstance = pfCreate;
  s->pfDeleteInstance = NoDelete;
  s->pfImportFunctions = NoImport;
  s->pfExportFunctions = NoExport;
  s->pfGetVersion = DoubleVersion;
  s->pfHookFunction = pfHook;
  return s->pfCMRegisterClass(cmp, cls) == RTS_INVALID_HANDLE ? ERR_FAILED : ERR_OK;
}

/* ----- logger ----- */
class CLogDouble final : public LogStub {
 public:
  RTS_RESULT ILogAdd(RTS_HANDLE h, CMPID id, int c, RTS_RESULT e, int i, const char* f, ...) override {
    va_list a;
    va_start(a, f);
    RTS_RESULT r = ILogAddArg(h, id, c, e, i, f, a);
    va_end(a);
    return r;
  }
  RTS_RESULT ILogAddArg(RTS_HANDLE, CMPID, int c, RTS_RESULT e, int i, const char* f, va_list a) override {
    char text[128];
    vsnprintf(text, sizeof(text), f, a);
    world().log.push_back({c, e, i, text});
    return ERR_OK;
  }
};

/* ----- settings ----- */
class CSettingsDouble final : public SettingsStub {
 public:
  RTS_RESULT ISettgSetDatabaseName(const char* pszName) override {
    world().settingsTried.push_back(pszName);
    return world().settingsFiles.count(pszName) ? ERR_OK : ERR_NO_OBJECT;
  }
  RTS_RESULT ISettgSetOptions(int) override { return ERR_OK; }
  int ISettgIsOptionSplitDatabases(void) override { return 0; }
  RTS_RESULT ISettgGetIntValue(const char* s, const char* k, RTS_I32* pi, int def, int) override {
    auto it = world().settings.find(std::string(s) + "|" + k);
    if (it == world().settings.end()) {
      if (pi) *pi = def;
      return ERR_FAILED;
    }
    if (pi) *pi = static_cast<RTS_I32>(strtol(it->second.c_str(), nullptr, 0));
    return ERR_OK;
  }
  RTS_RESULT ISettgGetStringValue(const char* s, const char* k, char* v, int* piLen, const char* def,
                                  int) override {
    auto it = world().settings.find(std::string(s) + "|" + k);
    const std::string& src = it != world().settings.end() ? it->second : std::string(def ? def : "");
    if (v && piLen && *piLen > 0) CMUtlSafeStrCpy(v, *piLen, src.c_str());
    if (piLen) *piLen = static_cast<int>(src.size());
    return it != world().settings.end() ? ERR_OK : ERR_FAILED;
  }
};

/* ----- memory ----- */
class CMemDouble final : public MemStub {
 public:
  void* ISysMemAllocData(const char*, RTS_SIZE n, RTS_RESULT* pr) override {
    world().iMemAllocs++;
    if (pr) *pr = ERR_OK;
    return calloc(1, n);
  }
  RTS_RESULT ISysMemFreeData(const char*, void* p) override {
    world().iMemFrees++;
    free(p);
    return ERR_OK;
  }
};

/* ----- time ----- */
class CTimeDouble final : public TimeStub {
 public:
  RTS_UI32 ISysTimeGetMs(void) override { return world().ulTimeMs; }
};

/* ----- events: records creations and posts ----- */
class CEventDouble final : public EventStub {
 public:
  RTS_HANDLE IEventCreate(RTS_UI32 id, CMPID, RTS_RESULT* pr) override {
    world().eventsCreated.push_back(id);
    if (pr) *pr = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(id));
  }
  RTS_RESULT IEventDelete(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT IEventPost2(RTS_HANDLE h, RTS_UI16, RTS_UI16, void* pParameter) override {
    RTS_UI32 id = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h));
    world().eventsPosted.push_back(id);
    // Among the hooks too, so a test sees what came before and after.
    world().hooks.emplace_back("event", id);
    if (world().pfOnPost != nullptr) world().pfOnPost(id, pParameter);
    return ERR_OK;
  }
};

/* ----- memory pools: blocks from the heap, a layer mutex per pool ----- */
struct Pool {
  RTS_SIZE blockSize;
  long capacity;
  long taken = 0;
#if CM_POOL_LOCK_LAYER
  SEM_ID lock;
#else
  std::recursive_mutex* lock;
#endif
  std::vector<void*> freeBlocks;
  std::vector<void*> used;
};
static std::map<void*, Pool*>* s_blockPool;

class CPoolDouble final : public PoolStub {
 public:
  RTS_HANDLE IMemPoolCreateDynamic(const char*, RTS_UI32 n, RTS_SIZE b, RTS_RESULT* pr) override {
    return Make(b, n, pr);
  }
  RTS_HANDLE IMemPoolCreateStatic(RTS_SIZE b, RTS_SIZE memSize, void*, RTS_RESULT* pr) override {
    return Make(b, static_cast<long>(b == 0 ? 0 : (memSize - 20) / (b + 8)), pr);
  }
  RTS_RESULT IMemPoolExtendDynamic(RTS_HANDLE h, const char*, RTS_UI32 n) override {
    static_cast<Pool*>(h)->capacity += n;
    return ERR_OK;
  }
  RTS_RESULT IMemPoolDelete(RTS_HANDLE h, const char*) override {
    Pool* p = static_cast<Pool*>(h);
#if CM_POOL_LOCK_LAYER
    semDelete(p->lock);
#else
    delete p->lock;
#endif
    delete p;
    return ERR_OK;
  }
  void* IMemPoolGetBlock(RTS_HANDLE h, RTS_RESULT* pr) override {
    Pool* p = static_cast<Pool*>(h);
    void* b = nullptr;
    if (!p->freeBlocks.empty()) {
      b = p->freeBlocks.back();
      p->freeBlocks.pop_back();
      memset(b, 0, p->blockSize);
    } else if (p->taken < p->capacity) {
      b = calloc(1, p->blockSize);
      p->taken++;
      if (s_blockPool == nullptr) s_blockPool = new std::map<void*, Pool*>();
      (*s_blockPool)[b] = p;
    }
    if (pr) *pr = b ? ERR_OK : ERR_INVALID_HANDLE;
    return b;
  }
  RTS_RESULT IMemPoolPutBlock(void* b) override {
    Pool* p = (*s_blockPool)[b];
    memset(b, 0xAA, p->blockSize);
    p->freeBlocks.push_back(b);
    return ERR_OK;
  }
  RTS_RESULT IMemPoolAppendUsedBlock(void* b) override {
    (*s_blockPool)[b]->used.push_back(b);
    return ERR_OK;
  }
  RTS_RESULT IMemPoolLock(RTS_HANDLE h) override {
#if CM_POOL_LOCK_LAYER
    return semTake(static_cast<Pool*>(h)->lock, WAIT_FOREVER) == OK ? ERR_OK : ERR_FAILED;
#else
    static_cast<Pool*>(h)->lock->lock();
    return ERR_OK;
#endif
  }
  RTS_RESULT IMemPoolUnlock(RTS_HANDLE h) override {
#if CM_POOL_LOCK_LAYER
    return semGive(static_cast<Pool*>(h)->lock) == OK ? ERR_OK : ERR_FAILED;
#else
    static_cast<Pool*>(h)->lock->unlock();
    return ERR_OK;
#endif
  }

 private:
  static RTS_HANDLE Make(RTS_SIZE b, long n, RTS_RESULT* pr) {
    Pool* p = new Pool();
    p->blockSize = b;
    p->capacity = n;
#if CM_POOL_LOCK_LAYER
    p->lock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
#else
    p->lock = new std::recursive_mutex();
#endif
    if (pr) *pr = ERR_OK;
    return p;
  }
};

}  // namespace cmtest

using namespace cmtest;

// The doubles' entry functions, under the system components' names.
template <class Obj, CLASSID Cls>
static IBase* CreateDouble(CLASSID cid, RTS_RESULT* pr) {
  static Obj* s_obj;
  if (cid != Cls) return nullptr;
  if (s_obj == nullptr) s_obj = new Obj();
  return static_cast<IBase*>(s_obj->QueryInterface(s_obj, 0, pr));
}
template <const char* Name>
static RTS_RESULT RecordHook(RTS_UI32 h, RTS_UINTPTR, RTS_UINTPTR) {
  world().hooks.emplace_back(Name, h);
  return ERR_OK;
}
static constexpr char kSysMem[] = "SysMem";
static constexpr char kCmpMemPool[] = "CmpMemPool";
static constexpr char kCmpSettings[] = "CmpSettings";
static constexpr char kCmpLog[] = "CmpLog";
static constexpr char kSysTime[] = "SysTime";

RTS_RESULT SysMem__Entry(INIT_STRUCT* s) {
  return DoubleEntryBody(s, 264, 264, CreateDouble<CMemDouble, 264>, RecordHook<kSysMem>, kSysMem);
}
RTS_RESULT CmpMemPool__Entry(INIT_STRUCT* s) {
  return DoubleEntryBody(s, 30, 39, CreateDouble<CPoolDouble, 39>, RecordHook<kCmpMemPool>, kCmpMemPool);
}
RTS_RESULT CmpSettings__Entry(INIT_STRUCT* s) {
  return DoubleEntryBody(s, 26, 28, CreateDouble<CSettingsDouble, 28>, RecordHook<kCmpSettings>,
                         kCmpSettings);
}
RTS_RESULT CmpLog__Entry(INIT_STRUCT* s) {
  return DoubleEntryBody(s, 19, 21, CreateDouble<CLogDouble, 21>, RecordHook<kCmpLog>, kCmpLog);
}
RTS_RESULT SysTime__Entry(INIT_STRUCT* s) {
  return DoubleEntryBody(s, 277, 277, CreateDouble<CTimeDouble, 277>, RecordHook<kSysTime>, kSysTime);
}
// The event manager is not a system component: it is listed in the
// settings when a test wants it.
static constexpr char kCmpEventMgr[] = "CmpEventMgr";
RTS_RESULT CmpEventMgr__Entry(INIT_STRUCT* s) {
  return DoubleEntryBody(s, 91, 45, CreateDouble<CEventDouble, 45>, RecordHook<kCmpEventMgr>,
                         kCmpEventMgr);
}

/* ----- recording test components ----- */

template <int N>
struct TestCmp {
  static inline const char* name;
  static inline PF_REGISTER_API2 pfRegisterAPI2;
  static inline PF_CREATEINSTANCE pfCreate;
  static inline IBase* pObject;

  struct Obj final : public IBase {
    RTS_I32 AddRef(IBase*) override { return ++n; }
    RTS_I32 Release(IBase*) override { return --n; }
    void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pr) override {
      if (iid == 0 || iid == 0x7000u + N) {
        ++n;
        if (pr) *pr = ERR_OK;
        return this;
      }
      if (pr) *pr = ERR_NOTIMPLEMENTED;
      return nullptr;
    }
    RTS_I32 n = 0;
  };

  static RTS_RESULT Hook(RTS_UI32 h, RTS_UINTPTR p1, RTS_UINTPTR p2) {
    world().hooks.emplace_back(name, h);
    TestCmpBehaviour& b = behaviour(name);
    if (h == CH_INIT && b.takeOverInitEnd) *reinterpret_cast<RTS_UI32*>(p1) = 1;
    if (h == CH_INIT && b.registerInstanceAtInit) {
      if (pObject == nullptr) pObject = new Obj();
      CMRegisterInstance(0x7000u + N, 1, pObject);
    }
    if (h == CH_ON_REGISTER_INSTANCE) world().hooks.back().second = h | (static_cast<RTS_UI32>(p1) << 16);
    (void)p2;
    return h == CH_COMM_CYCLE ? b.commCycleResult : ERR_OK;
  }
  static RTS_RESULT Import() { return behaviour(name).importResult; }
  static RTS_RESULT Export() {
    TestCmpBehaviour& b = behaviour(name);
    if (b.exportName == nullptr) return ERR_OK;
    RTS_VOID_FCTPTR fn = N == 0 ? exportedByA : exportedByB;
    return pfRegisterAPI2(b.exportName, fn, 1, b.exportSignature, b.exportVersion);
  }
  static RTS_UI32 Version() { return 0x01020304; }
  static IBase* Create(CLASSID cid, RTS_RESULT* pr) {
    if (cid != 0x7000u + N) return nullptr;
    if (pObject == nullptr) pObject = new Obj();
    return static_cast<IBase*>(pObject->QueryInterface(pObject, 0, pr));
  }
  static RTS_RESULT Delete(IBase* p) {
    if (p->Release(p) == 0) pObject = nullptr;
    return ERR_OK;
  }
  static RTS_RESULT Entry(INIT_STRUCT* s, const char* pszName) {
    name = pszName;
    world().entries.push_back(pszName);
    TestCmpBehaviour& b = behaviour(pszName);
    if (b.entryResult != ERR_OK) return b.entryResult;
    s->CmpId = 0x7000u + N;
    s->pfHookFunction = Hook;
    s->pfImportFunctions = Import;
    s->pfExportFunctions = Export;
    s->pfGetVersion = Version;
    s->pfCreateInstance = Create;
    s->pfDeleteInstance = Delete;
    pfRegisterAPI2 = s->pfCMRegisterAPI2;
    pfCreate = s->pfCMCreateInstance;
    return s->pfCMRegisterClass(0x7000u + N, 0x7000u + N) == RTS_INVALID_HANDLE ? ERR_FAILED : ERR_OK;
  }
};

RTS_RESULT CmpTestA__Entry(INIT_STRUCT* s) { return TestCmp<0>::Entry(s, "CmpTestA"); }
RTS_RESULT CmpTestB__Entry(INIT_STRUCT* s) { return TestCmp<1>::Entry(s, "CmpTestB"); }
RTS_RESULT CmpTestC__Entry(INIT_STRUCT* s) { return TestCmp<2>::Entry(s, "CmpTestC"); }
RTS_RESULT CmpTestD__Entry(INIT_STRUCT* s) { return TestCmp<3>::Entry(s, "CmpTestD"); }
