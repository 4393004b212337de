#include "TestCM.h"

#include <cstring>

namespace testcm {
namespace {

struct Component {
  CMPID id;
  INIT_STRUCT init;
};
struct Class {
  CLASSID cid;
  CMPID owner;  // 0: a double
  PF_CREATEINSTANCE pfCreate;
};

std::vector<Component> s_components;
std::vector<Class> s_classes;
std::vector<Offer>* s_pCollect = nullptr;
int s_iFailAfter = -1;

RTS_RESULT RegisterAPI2(const char* pszName, RTS_VOID_FCTPTR pf, int ext, RTS_UI32 sig,
                        RTS_UI32 ver) {
  if (s_iFailAfter == 0) return ERR_FAILED;
  if (s_iFailAfter > 0) s_iFailAfter--;
  if (s_pCollect != nullptr) s_pCollect->push_back({pszName, pf, ext, sig, ver});
  return ERR_OK;
}

RTS_RESULT RegisterAPI(const char* pszName, RTS_VOID_FCTPTR pf, int ext, RTS_UI32 sig) {
  return RegisterAPI2(pszName, pf, ext, sig, 0);
}

RTS_HANDLE RegisterClass(CMPID cmpId, CLASSID cid) {
  RTS_HANDLE hRecord = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(cid) + 1);
  for (auto& c : s_classes) {
    if (c.cid == cid) {
      c.owner = cmpId;
      c.pfCreate = nullptr;
      return hRecord;
    }
  }
  s_classes.push_back({cid, cmpId, nullptr});
  return hRecord;
}

RTS_RESULT CallHookFn(RTS_UI32 ulHook, RTS_UINTPTR p1, RTS_UINTPTR p2, int bReverse) {
  CallHook(ulHook, p1, p2, bReverse != 0);
  return ERR_OK;
}

const Component* Find(CMPID id) {
  for (auto& c : s_components)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

void Reset() {
  s_components.clear();
  s_classes.clear();
  s_iFailAfter = -1;
}

RTS_RESULT Load(const std::vector<PF_COMPONENT_ENTRY>& entries) {
  size_t first = s_components.size();
  for (PF_COMPONENT_ENTRY pf : entries) {
    INIT_STRUCT s;
    memset(&s, 0, sizeof(s));
    s.pfCMRegisterAPI = RegisterAPI;
    s.pfCMRegisterAPI2 = RegisterAPI2;
    s.pfCMRegisterClass = RegisterClass;
    s.pfCMCreateInstance = CreateInstance;
    s.pfCMCallHook = CallHookFn;
    RTS_RESULT r = pf(&s);
    if (r != ERR_OK) return r;
    s_components.push_back({s.CmpId, s});
  }
  for (size_t i = first; i < s_components.size(); i++) {
    if (s_components[i].init.pfImportFunctions == nullptr) continue;
    RTS_RESULT r = s_components[i].init.pfImportFunctions();
    if (r != ERR_OK) return r;
  }
  return ERR_OK;
}

void AddClass(CLASSID cid, PF_CREATEINSTANCE pfCreate) {
  for (auto& c : s_classes) {
    if (c.cid == cid) {
      c.owner = 0;
      c.pfCreate = pfCreate;
      return;
    }
  }
  s_classes.push_back({cid, 0, pfCreate});
}

void CallHook(RTS_UI32 ulHook, RTS_UINTPTR p1, RTS_UINTPTR p2, bool bReverse) {
  size_t n = s_components.size();
  for (size_t k = 0; k < n; k++) {
    const Component& c = s_components[bReverse ? n - 1 - k : k];
    if (c.init.pfHookFunction != nullptr) c.init.pfHookFunction(ulHook, p1, p2);
  }
}

void StartUp(RTS_RESULT (*pfSetDatabase)(const char*), RTS_UI32 ulLast) {
  CallHook(CH_INIT_SYSTEM);
  pfSetDatabase("ide0:/QSYSTEM/talo4.cfg");
  for (RTS_UI32 ulHook : {CH_INIT_SYSTEM2, CH_INIT, CH_INIT2, CH_INIT3, CH_INIT_TASKS}) {
    CallHook(ulHook);
    if (ulHook == ulLast) return;
  }
}

IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  for (auto& c : s_classes) {
    if (c.cid != cid) continue;
    if (c.pfCreate != nullptr) return c.pfCreate(cid, pResult);
    const Component* comp = Find(c.owner);
    if (comp == nullptr || comp->init.pfCreateInstance == nullptr) return nullptr;
    return comp->init.pfCreateInstance(cid, pResult);
  }
  return nullptr;
}

std::vector<Offer> Exports(CMPID cmpId, RTS_RESULT* pResult) {
  std::vector<Offer> offers;
  const Component* c = Find(cmpId);
  RTS_RESULT r = ERR_FAILED;
  if (c != nullptr && c->init.pfExportFunctions != nullptr) {
    s_pCollect = &offers;
    r = c->init.pfExportFunctions();
    s_pCollect = nullptr;
  }
  if (pResult != nullptr) *pResult = r;
  return offers;
}

RTS_VOID_FCTPTR Export(CMPID cmpId, const char* pszName) {
  for (const Offer& o : Exports(cmpId))
    if (o.name == pszName) return o.fn;
  return nullptr;
}

void FailOfferAfter(int n) { s_iFailAfter = n; }

void EnsureKernel() {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
}

}  // namespace testcm
