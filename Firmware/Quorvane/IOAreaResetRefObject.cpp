/*
 * Implements the registry's entry for one object. The constructor that takes the object enters the
 * new entry into the registry if there is one, and the destructor takes it out again. A walk calls
 * one of three operations, each of which writes a trace line, gets the object through Own and
 * resets it when its mode fits the occasion. Entries made by the factory or by copy get null from
 * Own.
 */
#include "IOAreaResetRefObject.h"

#include <cstdint>
#include <functional>
#include <new>

#include "GlobalDebug.h"
#include "IOAreaReset.h"
#include "IOAreaResetController.h"

namespace {

constexpr int kSubmodule = 3;
constexpr int kLevel = 8;

RWCollectable* createEmptyEntry() { return new (std::nothrow) CL_IOAreaResetRefObject(); }

// The entry's creator is in the factory while the firmware runs.
struct EntryCreatorRegistration {
  // Runs with the static objects at program start, so the factory knows the class id before main
  // code asks for it; the destructor takes it back.
  EntryCreatorRegistration() { RWFactoryAddCreator(CLASSID_IOAREARESETREFOBJECT, createEmptyEntry); }
  ~EntryCreatorRegistration() { RWFactoryRemoveCreator(CLASSID_IOAREARESETREFOBJECT); }
} s_registration;

}  // namespace

#define IOAREARESET_ENTRY()                                                                                   \
  do {                                                                                                        \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                       \
      CL_GlobalDebug::InsertM(kIOAreaResetDebugComponent, kSubmodule, kLevel, 0x80000000, __LINE__, "ENTRY %s\n", \
                              __PRETTY_FUNCTION__);                                                           \
  } while (0)

CL_IOAreaResetRefObject::CL_IOAreaResetRefObject(CL_IOAreaReset* pIOAreaReset)
    : m_pIOAreaResetRef(pIOAreaReset), m_bOwn(pIOAreaReset != nullptr) {
  // Without a registry at this moment the entry stays out for good: nothing enters it later.
  if (g_pIOAreaResetController != nullptr && m_pIOAreaResetRef != nullptr)
    m_bRegistered = g_pIOAreaResetController->Register(this);
}

CL_IOAreaResetRefObject::~CL_IOAreaResetRefObject() {
  // m_bRegistered is also false when Register ran out of memory, and then there is nothing to
  // remove.
  if (m_bRegistered && g_pIOAreaResetController != nullptr) g_pIOAreaResetController->UnRegister(this);
}

RWCollectable* CL_IOAreaResetRefObject::newSpecies() const { return createEmptyEntry(); }

RWCollectable* CL_IOAreaResetRefObject::copy() const {
  // The S_Copy constructor leaves m_bOwn false and does not touch the registry.
  return new (std::nothrow) CL_IOAreaResetRefObject(m_pIOAreaResetRef, S_Copy{});
}

RWClassID CL_IOAreaResetRefObject::isA() const { return CLASSID_IOAREARESETREFOBJECT; }

int CL_IOAreaResetRefObject::compareTo(const RWCollectable* pOther) const {
  if (pOther == this) return 0;
  // std::less orders unrelated pointers consistently, which a plain < does not promise.
  return std::less<const void*>()(this, pOther) ? -1 : 1;
}

bool CL_IOAreaResetRefObject::isEqual(const RWCollectable* pOther) const { return pOther == this; }

unsigned CL_IOAreaResetRefObject::hash() const {
  // The lowest three address bits vary little between aligned objects, so they are dropped.
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) >> 3);
}

// The trace comes before the mode test, so the log shows an entry that was visited even if its
// object was not reset.
void CL_IOAreaResetRefObject::ResetIO() {
  IOAREARESET_ENTRY();
  CL_IOAreaReset* p = Own();
  if (p != nullptr && (p->TestModePrgDownReset() || p->TestModePrgDownResetStop())) p->ResetIO();
}

void CL_IOAreaResetRefObject::DownloadIECPrg() {
  IOAREARESET_ENTRY();
  CL_IOAreaReset* p = Own();
  // The widest of the three: mode 2, for example, resets here and in ResetIO but not in
  // StopIECPrgEnd, and mode 0 nowhere.
  if (p != nullptr && (p->TestModePrgDown() || p->TestModePrgDownReset() || p->TestModePrgDownResetStop()))
    p->ResetIO();
}

void CL_IOAreaResetRefObject::StopIECPrgEnd() {
  IOAREARESET_ENTRY();
  CL_IOAreaReset* p = Own();
  if (p != nullptr && p->TestModePrgDownResetStop()) p->ResetIO();
}

void CL_IOAreaResetRefObject::ShowIOAreaResetRefObjectProperties() const {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  CL_GlobalDebug::InsertM(kIOAreaResetDebugComponent, kSubmodule, kLevel, 0x80000000, __LINE__,
                          "CL_IOAreaResetRefObject::this 0x%lX\n",
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  CL_GlobalDebug::InsertM(kIOAreaResetDebugComponent, kSubmodule, kLevel, 0x80000000, __LINE__,
                          "m_pIOAreaResetRef 0x%lX\n",
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pIOAreaResetRef)));
  // Continues with the object's own line. A copy prints here too, since this reads the pointer
  // itself and not Own.
  if (m_pIOAreaResetRef != nullptr) m_pIOAreaResetRef->ShowIOAreaReset();
}
