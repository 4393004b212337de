#include "SysDoubles.h"

#include <cstring>

#include "CmpEventMgr.h"
#include "CmpSettings.h"
#include "SysTime.h"
#include "TestCM.h"
#include "sysLib.h"
#include "tickLib.h"

namespace sysdbl {
namespace {

SettingsState s_settings;
std::vector<PF_EXCPT_HANDLER> s_handlers;
TimeState s_time;
EventState s_events;

std::string Key(const char* pszSection, const char* pszKey) {
  return std::string(pszSection != nullptr ? pszSection : "") + "/" + (pszKey != nullptr ? pszKey : "");
}

#define DBL_IBASE(Itf, ItfId)                                                      \
  RTS_I32 AddRef(IBase*) override { return 1; }                                    \
  RTS_I32 Release(IBase*) override { return 1; }                                   \
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {          \
    if (iid == ITFID_IBase || iid == static_cast<ITFID>(ItfId)) {                  \
      if (pResult != nullptr) *pResult = ERR_OK;                                   \
      return static_cast<Itf*>(this);                                              \
    }                                                                              \
    if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;                         \
    return nullptr;                                                                \
  }

struct SettingsDouble final : public ICmpSettings {
  DBL_IBASE(ICmpSettings, ITFID_ICmpSettings)
  RTS_RESULT ISettgSetDatabaseName(const char*) override { return ERR_OK; }
  RTS_RESULT ISettgSetOptions(int) override { return ERR_OK; }
  int ISettgIsOptionSplitDatabases(void) override { return 0; }
  RTS_RESULT ISettgGetIntValue(const char* s, const char* k, RTS_I32* pi, int iDefault, int) override {
    auto it = s_settings.ints.find(Key(s, k));
    if (it == s_settings.ints.end()) {
      if (pi != nullptr) *pi = iDefault;
      return ERR_FAILED;
    }
    if (pi != nullptr) *pi = it->second;
    return ERR_OK;
  }
  RTS_RESULT ISettgSetIntValue(const char*, const char*, RTS_I32, int) override { return ERR_FAILED; }
  RTS_RESULT ISettgGetStringValue(const char* s, const char* k, char* psz, int* piLen,
                                  const char* pszDefault, int) override {
    auto it = s_settings.strings.find(Key(s, k));
    const char* v = it != s_settings.strings.end() ? it->second.c_str() : pszDefault;
    if (psz != nullptr && piLen != nullptr && *piLen > 0) {
      strncpy(psz, v != nullptr ? v : "", static_cast<size_t>(*piLen) - 1);
      psz[*piLen - 1] = 0;
    }
    return it != s_settings.strings.end() ? ERR_OK : ERR_FAILED;
  }
  RTS_RESULT ISettgSetStringValue(const char*, const char*, const char*, int) override { return ERR_FAILED; }
  RTS_RESULT ISettgGetWStringValue(const char*, const char*, RTS_WCHAR*, int*, const RTS_WCHAR*, int) override {
    return ERR_FAILED;
  }
  RTS_RESULT ISettgSetWStringValue(const char*, const char*, const RTS_WCHAR*, int) override { return ERR_FAILED; }
  RTS_RESULT ISettgRemoveKey(const char*, const char*) override { return ERR_FAILED; }
};

struct ExceptDouble final : public ISysExcept {
  DBL_IBASE(ISysExcept, ITFID_ISysExcept)
  RTS_UI32 ISysExceptMapException(RTS_UI32) override { return RTSEXCPT_UNKNOWN; }
  RTS_RESULT ISysExceptGenerateException(RTS_UI32, ExceptionCode, RegContext) override { return ERR_OK; }
  RTS_RESULT ISysExceptGenerateException2(RTS_UI32, ExceptionCode, RegContext, RTS_I32) override {
    return ERR_OK;
  }
  RTS_RESULT ISysExceptRegisterInterface(PF_EXCPT_HANDLER pf) override {
    s_handlers.push_back(pf);
    return ERR_OK;
  }
  RTS_RESULT ISysExceptUnregisterInterface(PF_EXCPT_HANDLER pf) override {
    for (auto it = s_handlers.begin(); it != s_handlers.end(); ++it) {
      if (*it == pf) {
        s_handlers.erase(it);
        return ERR_OK;
      }
    }
    return ERR_FAILED;
  }
  RTS_RESULT ISysExceptConvertToString(RTS_UI32, char*, RTS_I32) override { return ERR_PARAMETER; }
  RTS_RESULT ISysExceptRegisterJmpBuf(void*, RTS_I32) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT ISysExceptUnregisterJmpBuf(void*) override { return ERR_OK; }
  void* ISysExceptGetCurrentJmpBuf(void) override { return nullptr; }
  RTS_RESULT ISysExceptCatch(void*, RTS_UI32*, RegContext*) override { return ERR_OK; }
  RTS_RESULT ISysExceptEnableSEH(void) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ISysExceptDisableSEH(void) override { return ERR_FAILED; }
  RTS_RESULT ISysExceptEnableSEH2(void*, RTS_I32) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ISysExceptDisableSEH2(void*, RTS_I32) override { return ERR_OK; }
};

struct TimeDouble final : public ISysTime {
  DBL_IBASE(ISysTime, ITFID_ISysTime)
  RTS_UI32 ISysTimeGetMs(void) override { return static_cast<RTS_UI32>(TimeNowUs() / 1000); }
  RTS_RESULT ISysTimeGetUs(RTS_UI64* p) override {
    if (p == nullptr) return ERR_PARAMETER;
    *p = TimeNowUs();
    return ERR_OK;
  }
  RTS_RESULT ISysTimeGetNs(RTS_UI64* p) override {
    if (p == nullptr) return ERR_PARAMETER;
    *p = TimeNowUs() * 1000;
    return ERR_OK;
  }
};

struct EventMgrDouble final : public ICmpEventMgr {
  DBL_IBASE(ICmpEventMgr, ITFID_ICmpEventMgr)
  // The handle of an event is its id.
  RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID CmpId, RTS_RESULT* pResult) override {
    s_events.created.push_back(ulEventId);
    if (pResult != nullptr) *pResult = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ulEventId) | (uintptr_t(CmpId) << 32));
  }
  RTS_HANDLE IEventCreate2(RTS_UI32 ulEventId, CMPID CmpId, RTS_I32, RTS_RESULT* pResult) override {
    return IEventCreate(ulEventId, CmpId, pResult);
  }
  RTS_RESULT IEventDelete(RTS_HANDLE h) override {
    s_events.deleted.push_back(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h)));
    return ERR_OK;
  }
  RTS_RESULT IEventDeleteAll(void) override { return ERR_OK; }
  RTS_HANDLE IEventOpen(RTS_UI32, CMPID, RTS_RESULT*) override { return RTS_INVALID_HANDLE; }
  RTS_RESULT IEventClose(RTS_HANDLE) override { return ERR_OK; }
  RTS_UI16 IEventGetEvent(RTS_UI32 id) override { return static_cast<RTS_UI16>(id); }
  RTS_UI16 IEventGetClass(RTS_UI32 id) override { return static_cast<RTS_UI16>(id >> 16); }
  RTS_RESULT IEventRegisterCallback(RTS_HANDLE, ICmpEventCallback*) override { return ERR_OK; }
  RTS_RESULT IEventRegisterCallback2(RTS_HANDLE, ICmpEventCallback*, void*) override { return ERR_OK; }
  RTS_RESULT IEventRegisterCallback3(RTS_HANDLE, ICmpEventCallback*, int, void*) override { return ERR_OK; }
  RTS_RESULT IEventUnregisterCallback(RTS_HANDLE, ICmpEventCallback*) override { return ERR_OK; }
  RTS_RESULT IEventRegisterCallbackFunction(RTS_HANDLE, PF_EVENTCALLBACK, int) override { return ERR_OK; }
  RTS_RESULT IEventRegisterCallbackFunction2(RTS_HANDLE, PF_EVENTCALLBACK, int, void*) override {
    return ERR_OK;
  }
  RTS_RESULT IEventUnregisterCallbackFunction(RTS_HANDLE, PF_EVENTCALLBACK) override { return ERR_OK; }
  RTS_I32 IEventRegisteredCallbacks(RTS_HANDLE, RTS_RESULT*) override { return 0; }
  RTS_RESULT IEventPost(RTS_HANDLE, EventParam*) override { return ERR_OK; }
  RTS_RESULT IEventPost2(RTS_HANDLE h, RTS_UI16 usParamId, RTS_UI16 usVersion, void* pData) override {
    uintptr_t u = reinterpret_cast<uintptr_t>(h);
    s_events.posted.push_back({static_cast<RTS_UI32>(u), static_cast<RTS_UI32>(u >> 32), usParamId,
                               usVersion, pData != nullptr ? *static_cast<RTS_HANDLE*>(pData) : nullptr});
    return ERR_OK;
  }
  RTS_RESULT IEventPostByEvent(RTS_UI32, CMPID, EventParam*) override { return ERR_OK; }
};

SettingsDouble s_settingsObj;
ExceptDouble s_exceptObj;
TimeDouble s_timeObj;
EventMgrDouble s_eventObj;

IBase* CreateSettings(CLASSID, RTS_RESULT*) { return static_cast<ICmpSettings*>(&s_settingsObj); }
IBase* CreateExcept(CLASSID, RTS_RESULT*) { return static_cast<ISysExcept*>(&s_exceptObj); }
IBase* CreateTime(CLASSID, RTS_RESULT*) { return static_cast<ISysTime*>(&s_timeObj); }
IBase* CreateEventMgr(CLASSID, RTS_RESULT*) { return static_cast<ICmpEventMgr*>(&s_eventObj); }

}  // namespace

SettingsState& Settings() { return s_settings; }
std::vector<PF_EXCPT_HANDLER>& ExceptHandlers() { return s_handlers; }
TimeState& Time() { return s_time; }
EventState& Events() { return s_events; }

RTS_UI64 TimeNowUs() {
  RTS_I64 ll = static_cast<RTS_I64>(tick64Get() * 1000000ull / static_cast<RTS_UI64>(sysClkRateGet()));
  return static_cast<RTS_UI64>(ll + s_time.llOffsetUs);
}

void AddDoubles() {
  bool bTime = s_time.bUse, bEvents = s_events.bUse;
  s_settings = SettingsState();
  s_handlers.clear();
  s_time = TimeState();
  s_time.bUse = bTime;
  s_events = EventState();
  s_events.bUse = bEvents;
  testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
  testcm::AddClass(CLASSID_CSysExcept, CreateExcept);
  if (bTime) testcm::AddClass(CLASSID_CSysTime, CreateTime);
  if (bEvents) testcm::AddClass(CLASSID_CCmpEventMgr, CreateEventMgr);
}

}  // namespace sysdbl
