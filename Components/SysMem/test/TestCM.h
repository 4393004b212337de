#pragma once
// A minimal component manager for the tests of the memory, semaphore,
// pool, tracker, checksum and file components: runs entry and import
// functions, delivers hooks, creates objects by class id and collects the
// functions a component offers by name. Test binaries only.

#include <string>
#include <vector>

#include "CmpStd.h"
#include "kernelHost.h"

namespace testcm {

struct Offer {
  std::string name;
  RTS_VOID_FCTPTR fn;
  int ext;
  RTS_UI32 sig;
  RTS_UI32 ver;
};

// Forgets every component and class (the components' statics stay).
void Reset();

// Calls each entry function in order, then each import function. Returns
// the first non-zero result.
RTS_RESULT Load(const std::vector<PF_COMPONENT_ENTRY>& entries);

// Adds a class served by a test double's create function.
void AddClass(CLASSID cid, PF_CREATEINSTANCE pfCreate);

// Delivers a hook to every loaded component in load order (or reverse).
void CallHook(RTS_UI32 ulHook, RTS_UINTPTR p1 = 0, RTS_UINTPTR p2 = 0, bool bReverse = false);

// The runtime's start-up hooks from CH_INIT_SYSTEM up to and including
// ulLast (CH_INIT_SYSTEM2, CH_INIT ... CH_INIT_TASKS), the settings
// component (pfSetDatabase: its SettgSetDatabaseName) reading the card's
// "ide0:/QSYSTEM/talo4.cfg" from CH_INIT_SYSTEM2 on. In a task.
void StartUp(RTS_RESULT (*pfSetDatabase)(const char*), RTS_UI32 ulLast);

// The manager's CMCreateInstance.
IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult);

// Creates an object of the class and queries the interface.
template <class Itf>
Itf* Get(CLASSID cid, ITFID iid) {
  IBase* p = CreateInstance(cid, nullptr);
  return p != nullptr ? static_cast<Itf*>(p->QueryInterface(p, iid, nullptr)) : nullptr;
}

// Runs the export function of the loaded component with that id and
// returns its offers; *pResult gets the export function's result.
std::vector<Offer> Exports(CMPID cmpId, RTS_RESULT* pResult = nullptr);

// The function offered under that name by the component, or null.
RTS_VOID_FCTPTR Export(CMPID cmpId, const char* pszName);

// Calls the IEC function the component offers under that name with its
// record; false when it offers none.
template <class R>
bool CallExport(CMPID cmpId, const char* pszName, R* pRecord) {
  RTS_VOID_FCTPTR pf = Export(cmpId, pszName);
  if (pf == nullptr) return false;
  reinterpret_cast<void (*)(R*)>(pf)(pRecord);
  return true;
}

// Makes the next n offers (counted over all components) succeed and the
// one after fail; -1 switches failing off.
void FailOfferAfter(int n);

// Runs f in a layer task, as firmware code runs; starts the kernel on the
// virtual clock first when the test binary has not.
void EnsureKernel();
template <class F>
void InTask(F f) {
  EnsureKernel();
  host::runInTask([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace testcm
