/*
 * Creates the point or group objects of one type and passes the life-cycle phases, the cycle and
 * the dump on to them. The constructor reports a refused count and then creates the objects; the
 * remaining methods walk the container that the base class keeps.
 */
#include "IOModuleContr.h"

#include <cstdio>

#include "Global.h"
#include "IOModule.h"
#include "IOModuleIn.h"
#include "IOModuleInG.h"
#include "IOModuleOut.h"
#include "IOModuleOutG.h"

template <class Obj>
TC_IOModuleContr<Obj>::TC_IOModuleContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : TC_ObjVerwNContr<Obj>(lTypLogAdr, lAnzahl, kAnzahlMax) {
  io_module::Log(__LINE__, "controller 0x%x: %d objects, parameters up to %d", static_cast<unsigned>(lTypLogAdr),
                 static_cast<int>(lAnzahl), static_cast<int>(lParIdMax));
  // The base class has settled its count by now, so a difference means that the requested one was
  // refused. With 300 requested the message appears and no object is created.
  if (lAnzahl != this->m_lMaxAnzahl)
    printf("I/O module controller 0x%x: %d objects configured, 0 to %d allowed: none created\n",
           static_cast<unsigned>(lTypLogAdr), static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  this->Anlegen("I/O module controller: no memory for an object\n");
}

template <class Obj>
bool TC_IOModuleContr<Obj>::Publish(int32_t lTypLogAdr, int32_t lOwnTyp, const char* pcName) {
  // Just the type byte is compared, so 0x41050000 matches 0x41000000. On false neither the name
  // nor the caller's global pointer is touched, and a controller built under another type byte
  // does not take the place of the regular one.
  if ((static_cast<uint32_t>(lTypLogAdr) & 0xFF000000u) != static_cast<uint32_t>(lOwnTyp)) return false;
  this->SchreibName(lOwnTyp, pcName);
  return true;
}

template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterNewObject() {
  return this->ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterSetFatherObject() {
  return this->ForAll(&CL_Kel7ParZugriffe::InitAfterSetFatherObject);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterSetParFirst() {
  return this->ForAll(&CL_Kel7ParZugriffe::InitAfterSetParFirst);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterSetPar() {
  return this->ForAll(&CL_Kel7ParZugriffe::InitAfterSetPar);
}
template <class Obj>
int32_t TC_IOModuleContr<Obj>::InitAfterIecProgLoaded() {
  return this->ForAll(&CL_Kel7ParZugriffe::InitAfterIecProgLoaded);
}

template <class Obj>
void TC_IOModuleContr<Obj>::Cycle() {
  this->ForEach([](Obj* p) { p->Cycle(); });
}

template <class Obj>
void TC_IOModuleContr<Obj>::Show() {
  this->ForEach([](Obj* p) { p->Show(); });
}

// The template bodies are in this source file, so other sources can link only against the types
// instantiated here; a further object type needs its own line.
template class TC_IOModuleContr<CL_IOModuleIn>;
template class TC_IOModuleContr<CL_IOModuleInG>;
template class TC_IOModuleContr<CL_IOModuleOut>;
template class TC_IOModuleContr<CL_IOModuleOutG>;
