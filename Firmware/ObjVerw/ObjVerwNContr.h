#pragma once
// The type controller of a type whose objects are all made at start-up:
// instances 1 to N under its type byte, at indexes 0 to N - 1, N the
// configured count when it lies within 0 and the type's maximum, else
// none. A table of the type's own (g_pCamSwitch[]) may mirror the objects
// at instance - 1; it is cleared with them. The controller passes on to
// its objects, in index order, only the steps it overrides, each with
// one of ForAll or ForEach.

#include <cstdint>
#include <new>

#include "Global.h"
#include "ObjVerwIdContr.h"

template <class Obj>
class TC_ObjVerwNContr : public CL_ObjVerwIdContr {
 public:
  // Clears the table and deletes the objects.
  ~TC_ObjVerwNContr() override {
    for (int32_t i = 0; i < m_lTabLaenge; i++) m_ppTab[i] = nullptr;
    for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
  }

  // The object at the index, null outside the used ones.
  Obj* Objekt(int32_t lIndex) const {
    if (lIndex < 0 || lIndex > m_lLetzteObjIndex) return nullptr;
    return static_cast<Obj*>(ErmittleInstanzVonIndexOT(lIndex));
  }

  template <class F>
  void ForEach(F f) const {
    for (int32_t i = 0; i <= m_lLetzteObjIndex; i++)
      if (Obj* p = Objekt(i); p != nullptr) f(p);
  }

  // A step of every object: the first non-zero result, else 0.
  int32_t ForAll(int32_t (CL_Kel7ParZugriffe::*pfnStep)()) const {
    int32_t lResult = 0;
    ForEach([&](Obj* p) {
      const int32_t l = (p->*pfnStep)();
      if (lResult == 0) lResult = l;
    });
    return lResult;
  }

  // The count the controller makes of a configured one.
  static int32_t Anzahl(int32_t lAnzahl, int32_t lAnzahlMax) {
    return lAnzahl < 0 || lAnzahl > lAnzahlMax ? 0 : lAnzahl;
  }

 protected:
  // ppTab, of lTabLaenge entries, mirrors the objects; null for none.
  TC_ObjVerwNContr(int32_t lTypLogAdr, int32_t lAnzahl, int32_t lAnzahlMax, Obj** ppTab = nullptr,
                   int32_t lTabLaenge = 0)
      : CL_ObjVerwIdContr(lTypLogAdr, Anzahl(lAnzahl, lAnzahlMax)),
        m_ppTab(ppTab),
        m_lTabLaenge(ppTab ? lTabLaenge : 0) {}

  // Makes the objects, from the derived constructor's body: neu(address,
  // instance - 1) makes one; null is no memory: pcNoMemory suspends the
  // task and no more are made. aufnehmen(object, instance - 1) false
  // leaves an object that cannot run out (deleted, its address finds
  // nothing); true enters it.
  template <class Neu, class Aufnehmen>
  void Anlegen(const char* pcNoMemory, Neu neu, Aufnehmen aufnehmen) {
    const uint32_t ulTyp = static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u;
    for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
      Obj* p = neu(static_cast<int32_t>(ulTyp | (static_cast<uint32_t>(l + 1) << 16)), l);
      if (p == nullptr) {
        _assert_suspend(pcNoMemory);
        return;
      }
      if (!aufnehmen(p, l)) {
        delete p;
        continue;
      }
      AddObjekt(p);
      if (l < m_lTabLaenge) m_ppTab[l] = p;
    }
  }
  // Every object entered.
  template <class Neu>
  void Anlegen(const char* pcNoMemory, Neu neu) {
    Anlegen(pcNoMemory, neu, [](Obj*, int32_t) { return true; });
  }
  // Objects made as Obj(address, this), every one entered.
  void Anlegen(const char* pcNoMemory) {
    Anlegen(pcNoMemory, [this](int32_t lLogAdr, int32_t) { return new (std::nothrow) Obj(lLogAdr, this); });
  }

 private:
  Obj** m_ppTab;
  int32_t m_lTabLaenge;
};
