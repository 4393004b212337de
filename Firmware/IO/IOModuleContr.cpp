#include "IOModuleContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "IOModule.h"
#include "IOModuleIn.h"
#include "IOModuleInG.h"
#include "IOModuleOut.h"
#include "IOModuleOutG.h"

namespace {

int32_t anzahl(int32_t l, int32_t lMax) { return l < 0 || l > lMax ? 0 : l; }

}  // namespace

template <class Obj>
TC_IOModuleContr<Obj>::TC_IOModuleContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : CL_ObjVerwIdContr(lTypLogAdr, anzahl(lAnzahl, kAnzahlMax)) {
  io_module::Log(__LINE__, "controller 0x%x: %d objects, parameters up to %d", static_cast<unsigned>(lTypLogAdr),
                 static_cast<int>(lAnzahl), static_cast<int>(lParIdMax));
  if (lAnzahl != m_lMaxAnzahl)
    printf("I/O module controller 0x%x: %d objects configured, 0 to %d allowed: none created\n",
           static_cast<unsigned>(lTypLogAdr), static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  const uint32_t ulTyp = static_cast<uint32_t>(lTypLogAdr) & 0xFF000000u;
  for (int32_t n = 1; n <= m_lMaxAnzahl; n++) {
    auto* p = new (std::nothrow) Obj(static_cast<int32_t>(ulTyp | (static_cast<uint32_t>(n) << 16)), this);
    if (p == nullptr) {
      _assert_suspend("I/O module controller: no memory for an object\n");
      return;
    }
    AddObjekt(p);
  }
}

template <class Obj>
TC_IOModuleContr<Obj>::~TC_IOModuleContr() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
}

template <class Obj>
bool TC_IOModuleContr<Obj>::Publish(int32_t lTypLogAdr, int32_t lOwnTyp, const char* pcName) {
  if ((static_cast<uint32_t>(lTypLogAdr) & 0xFF000000u) != static_cast<uint32_t>(lOwnTyp)) return false;
  SchreibName(lOwnTyp, pcName);
  return true;
}

template <class Obj>
Obj* TC_IOModuleContr<Obj>::Objekt(int32_t lIndex) const {
  if (lIndex < 0 || lIndex > m_lLetzteObjIndex) return nullptr;
  return static_cast<Obj*>(ErmittleInstanzVonIndexOT(lIndex));
}

template <class Obj>
int32_t TC_IOModuleContr<Obj>::ForAll(int32_t (CL_Kel7ParZugriffe::*pfnStep)()) {
  int32_t lResult = 0;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    Obj* p = Objekt(i);
    if (p == nullptr) continue;
    const int32_t l = (p->*pfnStep)();
    if (lResult == 0) lResult = l;
  }
  return lResult;
}

template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterNewObject() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterSetFatherObject() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterSetFatherObject);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterSetParFirst() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterSetParFirst);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterSetPar() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterSetPar);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterIecProgLoaded() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterIecProgLoaded);
}

template <class Obj>
void TC_IOModuleContr<Obj>::Cycle() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++)
    if (Obj* p = Objekt(i); p != nullptr) p->Cycle();
}

template <class Obj>
void TC_IOModuleContr<Obj>::Show() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++)
    if (Obj* p = Objekt(i); p != nullptr) p->Show();
}

template class TC_IOModuleContr<CL_IOModuleIn>;
template class TC_IOModuleContr<CL_IOModuleInG>;
template class TC_IOModuleContr<CL_IOModuleOut>;
template class TC_IOModuleContr<CL_IOModuleOutG>;
