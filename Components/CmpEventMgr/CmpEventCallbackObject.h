#pragma once
// The object of a component that is an event callback and offers one
// interface of its own: its reference count and the look-up of the
// callback, the base and its interface (each found one counts a
// reference). The component gives Release, IEventCallback and the
// interface's functions.

#include "CmpEventMgr.h"
#include "CmpItf.h"

template <class Itf, ITFID kItfId>
class TC_CmpEventCallbackObject : public ICmpEventCallback, public Itf {
 public:
  TC_CmpEventCallbackObject() = default;
  TC_CmpEventCallbackObject(const TC_CmpEventCallbackObject&) = delete;
  TC_CmpEventCallbackObject& operator=(const TC_CmpEventCallbackObject&) = delete;

  RTS_I32 AddRef(IBase*) override { return ++m_iRefCount; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    if (iid == ITFID_IBase || iid == ITFID_ICmpEventCallback)
      p = static_cast<ICmpEventCallback*>(this);
    else if (iid == kItfId)
      p = static_cast<Itf*>(this);
    if (p != nullptr) AddRef(nullptr);
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    return p;
  }

  RTS_UI32 m_ulHandle = 0xFFFFFFFFu;
  RTS_I32 m_iRefCount = 0;
};
