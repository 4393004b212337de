#pragma once
// A component manager for the device component tests that serves the
// instances registered at it.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CmpOrimTestDoubles.h"

namespace orimtest {

// A component manager with an instance list and component records; with
// bNoPool it answers as before it has its instance pool: null, the
// result left as it was.
struct InstanceCM final : public CMStub {
  RTS_RESULT ICMRegisterInstance(CLASSID ClassId, OBJID ObjId, IBase* pIBase) override {
    m_mInstances[{ClassId, ObjId}] = pIBase;
    return ERR_OK;
  }
  IBase* ICMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) override {
    m_vAsked.push_back(Hex(ClassId) + " " + std::to_string(static_cast<int>(ObjId)));
    if (m_bNoPool) return nullptr;
    auto it = m_mInstances.find({ClassId, ObjId});
    IBase* p = it != m_mInstances.end() ? it->second : nullptr;
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_FAILED;
    return p;
  }
  COMPONENT_ENTRY* ICMGetComponent(CMPID CmpId) override {
    auto it = m_mComponents.find(CmpId);
    return it != m_mComponents.end() ? &it->second : nullptr;
  }
  COMPONENT_ENTRY& Record(CMPID CmpId, const char* pszName, RTS_UI32 ulVersion) {
    COMPONENT_ENTRY& e = m_mComponents[CmpId];
    e = COMPONENT_ENTRY{};
    e.CmpId = CmpId;
    e.pszName = pszName;
    e.hModule = RTS_INVALID_HANDLE;
    e.ulVersion = ulVersion;
    e.iState = CM_STATE_INITIALISED;
    e.iOrigin = CM_ORIGIN_SYSTEM;
    e.bStaticName = 1;
    return e;
  }
  std::map<std::pair<CLASSID, OBJID>, IBase*> m_mInstances;
  std::map<CMPID, COMPONENT_ENTRY> m_mComponents;
  std::vector<std::string> m_vAsked;
  bool m_bNoPool = false;
};

}  // namespace orimtest
