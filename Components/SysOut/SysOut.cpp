#include "SysOut.h"

#include <cstdio>
#include <cstring>

#include "CM.h"

CMP_CM_STATICS

/* ---- the console back-end ------------------------------------------------- */

int SysOutFormatLogEntry(const LogOptions* pOptions, const LogEntry* pEntry, char* pszLine,
                         RTS_SIZE nSize) {
  if (pEntry == nullptr || pszLine == nullptr || nSize == 0) return 0;
  char szInfo[LOG_INFO_LEN + 1];
  memcpy(szInfo, pEntry->szInfo, LOG_INFO_LEN);
  szInfo[LOG_INFO_LEN] = '\0';
  int n;
  if (pEntry->iClassId == LOG_PRINT) {
    n = snprintf(pszLine, nSize, "%s\n", szInfo);
  } else {
    char szCmp[30];
    if (CMGetCmpName(pEntry->CmpId, szCmp, sizeof(szCmp)) != ERR_OK) strcpy(szCmp, "***");
    char szTime[32];
    if (pOptions != nullptr && (pOptions->uiType & LT_TIMESTAMP_RTC_HIGHRES))
      snprintf(szTime, sizeof(szTime), "%020llu:",
               static_cast<unsigned long long>(pEntry->tTimestamp));
    else
      snprintf(szTime, sizeof(szTime), "%08lu:",
               static_cast<unsigned long>(static_cast<RTS_UI32>(pEntry->tTimestamp)));
    const char* pszMark = (pEntry->iClassId & LOG_ERROR)       ? "**** "
                          : (pEntry->iClassId & LOG_EXCEPTION) ? "#### "
                          : (pEntry->iClassId & LOG_WARNING)   ? "!!!! "
                                                               : " ";
    n = snprintf(pszLine, nSize, "%s Cmp=%s, Class=%ld, Error=%ld, Info=%ld, pszInfo=%s%s\n",
                 szTime, szCmp, static_cast<long>(pEntry->iClassId),
                 static_cast<long>(static_cast<RTS_I32>(pEntry->iErrorId)),
                 static_cast<long>(pEntry->iInfoId), pszMark, szInfo);
  }
  if (n < 0) return 0;
  return n < static_cast<int>(nSize) ? n : static_cast<int>(nSize) - 1;
}

/* ---- the component object: console output and log back-end ------------------- */

class CSysOut;
static CSysOut* s_pSysOut = nullptr;
static RTS_RESULT DeleteInstance(IBase* pIBase);

class CSysOut final : public ISysOut, public ICmpLogBackend {
 public:
  CSysOut() : m_hInstance(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING2(ISysOut, ITFID_ISysOut, ICmpLogBackend, ITFID_ICmpLogBackend)
  CMP_FORWARDERS(SYSOUT_API)

  RTS_HANDLE ILogBackendCreate(IBase*, CLASSID, LogOptions*) override {
    m_hInstance = reinterpret_cast<RTS_HANDLE>(1);
    return static_cast<ISysOut*>(this);
  }
  RTS_RESULT ILogBackendDelete(void) override {
    DeleteInstance(static_cast<ISysOut*>(this));
    return ERR_OK;
  }
  RTS_HANDLE ILogBackendAdd(LogOptions* pOptions, LogEntry* pEntry, RTS_RESULT* pResult) override {
    char szLine[256];
    SysOutFormatLogEntry(pOptions, pEntry, szLine, sizeof(szLine));
    SysOutPrintf("%s", szLine);
    if (pResult != nullptr) *pResult = ERR_OK;
    return m_hInstance;
  }

  RTS_HANDLE m_hInstance;
};

static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CSysOut) {
    if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
    return nullptr;
  }
  if (s_pSysOut == nullptr) s_pSysOut = new CSysOut();
  ISysOut* p = s_pSysOut;
  return static_cast<IBase*>(static_cast<ISysOut*>(p->QueryInterface(p, ITFID_IBase, pResult)));
}

static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase != nullptr && pIBase->Release(pIBase) == 0) s_pSysOut = nullptr;
  return ERR_OK;
}

/* ---- hooks and the component's frame -------------------------------------------- */

// The console is announced as instance 0 of its class: the logger takes
// it up as the back-end of the loggers that name it.
static RTS_RESULT sysOutRegisterInstance(void) {
  RTS_RESULT r = ERR_OK;
  IBase* pBase = CreateInstance(CLASSID_CSysOut, &r);
  if (pBase == nullptr) return ERR_FAILED;
  return CMRegisterInstance(CLASSID_CSysOut, 0, pBase);
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      return SysOutOSHookFunction(ulHook, ulParam1, ulParam2);
    case CH_INIT:
      sysOutRegisterInstance();
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_NO_EXPORTS
CMP_VERSION(CMP_VERSION_SysOut)

RTS_RESULT SysOut__Entry(INIT_STRUCT* pInitStruct) {
  SysOutOSInit(pInitStruct);
  CMP_ENTRY_BODY(CMPID_SysOut, CLASSID_CSysOut, (void)0)
}
