// Common part of the module component: the object per module and the
// entry. No IEC functions, no imports; the hook does nothing.
#include "SysModule.h"

CMP_CM_STATICS

static RTS_RESULT DeleteInstance(IBase* pIBase);

class CSysModule final : public ISysModule {
 public:
  CSysModule() : m_hInstance(RTS_INVALID_HANDLE), m_hModule(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysModule, ITFID_ISysModule)

  ISysModule* ISysModuleLoad(const char* pszModuleName, RTS_RESULT* pResult) override {
    m_hModule = SysModuleLoad(pszModuleName, pResult);
    return this;
  }
  RTS_RESULT ISysModuleUnload(void) override {
    RTS_RESULT r = SysModuleUnload(m_hModule);
    m_hModule = RTS_INVALID_HANDLE;
    DeleteInstance(this);
    return r;
  }
  RTS_RESULT ISysModuleGetFunctionPointer(const char* pszFunctionName, RTS_VOID_FCTPTR* ppfFunction) override {
    return SysModuleGetFunctionPointer(m_hModule, pszFunctionName, ppfFunction);
  }

  RTS_HANDLE m_hInstance;
  RTS_HANDLE m_hModule;
};

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Every request makes a new object.
CMP_OBJECT_PER_INSTANCE(CSysModule, ISysModule, CLASSID_CSysModule)

CMP_NO_EXPORTS
CMP_VERSION(CMP_VERSION_SysModule)
CMP_ENTRY(SysModule, CMPID_SysModule, CLASSID_CSysModule)
