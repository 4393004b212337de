#pragma once
/*
 * Test doubles of a component interface, expanded from the component's
 * API list so that a double always has the real interface's slots:
 *
 *   struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
 *     CMP_STUBS(CMPLOG_API)
 *   };
 *   struct LogDouble final : public LogStub {
 *     RTS_RESULT ILogAddArg(...) override { ... }   // what the test needs
 *   };
 *
 * Every stub slot ignores its arguments and answers its type's zero value
 * (null for handles and pointers, 0 for results). The object is owned by
 * the test: references are counted but never delete it. Test binaries
 * only.
 */

#include "CmpItf.h"

template <class T>
inline T CmpStubResult() {
  return T();
}
template <class... A>
inline void CmpStubIgnore(const A&...) {}

#define CMP_STUB_FN(ret, name, params, args) \
  ret I##name params override {              \
    CmpStubIgnore args;                      \
    return CmpStubResult<ret>();             \
  }
#define CMP_STUB_VA(ret, name, params, args, vafn, last) CMP_STUB_FN(ret, name, params, args)
#define CMP_STUB(...) CMP_PP_DISPATCH(CMP_STUB, __VA_ARGS__)
#define CMP_STUBS(LIST) LIST(CMP_STUB)

// IBase of a double: answers interface ids 0 and ItfId.
template <class Itf, ITFID ItfId>
struct CmpStubObject : public Itf {
  RTS_I32 AddRef(IBase*) override { return ++m_iStubRefs; }
  RTS_I32 Release(IBase*) override { return --m_iStubRefs; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    if (iid != ITFID_IBase && iid != ItfId) {
      if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
      return nullptr;
    }
    ++m_iStubRefs;
    if (pResult != nullptr) *pResult = ERR_OK;
    return static_cast<Itf*>(this);
  }
  RTS_I32 m_iStubRefs = 0;
};
