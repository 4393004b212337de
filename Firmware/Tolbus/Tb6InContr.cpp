/*
 * Creates the digital inputs and their groups and passes the base class's binding and bus-address
 * calls on to them. Each constructor hands Anlegen a function that makes one object, and since
 * only that class is made, the later casts from the general object type hold. Two shell functions
 * print the inputs and the properties of the groups.
 */
#include "Tb6InContr.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "ObjVerwObjektContr.h"
#include "ObjVerwTyp.h"
#include "Tb6In.h"
#include "Tb6InG.h"

// Points to the input controller made last, whereas tb6_io::Controller gives the first one of a
// type.
CL_Tb6InContr* g_pTb6InContr = nullptr;

OBJVERW_TYPE(CL_Tb6InContr, CL_Tb6InContr::kLogAdr);
// One class is entered under two type codes, and the code it is constructed with decides its name.
OBJVERW_TYPE(CL_Tb6InGContr, CL_Tb6InGContr::kLogAdrVQING);
OBJVERW_TYPE(CL_Tb6InGContr, CL_Tb6InGContr::kLogAdrVQMING);

CL_Tb6InContr::CL_Tb6InContr(int32_t lAnzahl, int32_t, int32_t lParIdMax)
    : CL_Tb6IOBasisContr(lAnzahl, kLogAdr, "VQIN", std::max(lParIdMax, CL_Tb6In::kParAnzahl)) {
  // The parameter count given to each object is at least the object's own: 10 is raised to 25,
  // while 40 stays. When memory runs out the controller keeps the objects made so far.
  Anlegen([this](int32_t lLogAdr) -> CL_Kel7ObjMitPar* {
    return new (std::nothrow) CL_Tb6In(lLogAdr, GetParAnzahl(), this);
  });
  g_pTb6InContr = this;
}

CL_Tb6InContr::~CL_Tb6InContr() {
  // A newer controller may have taken over the pointer, which must then survive this destructor.
  if (g_pTb6InContr == this) g_pTb6InContr = nullptr;
}

int32_t CL_Tb6InContr::Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) {
  auto* p = static_cast<CL_Tb6In*>(pObj);
  // A null object stays null through the cast and gives -1.
  return p != nullptr ? p->Init(lModule, lBit) : -1;
}

int32_t CL_Tb6InContr::ObjBusAddr(CL_Kel7ParZugriffe* pObj) { return static_cast<CL_Tb6In*>(pObj)->GetBusAddr(); }

void CL_Tb6InContr::Show() {
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (auto* p = static_cast<CL_Tb6In*>(Objekt(i))) p->Show();
}

// The group types share one class; the type code names the one made.
CL_Tb6InGContr::CL_Tb6InGContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : CL_Tb6IOBasisContr(lAnzahl, lTypLogAdr, (static_cast<uint32_t>(lTypLogAdr) >> 24) == 0x2F ? "VQMING" : "VQING",
                         std::max(lParIdMax, CL_Tb6InG::kParAnzahl)) {
  Anlegen([this](int32_t lLogAdr) -> CL_Kel7ObjMitPar* {
    return new (std::nothrow) CL_Tb6InG(lLogAdr, GetParAnzahl(), this);
  });
}

int32_t CL_Tb6InGContr::Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) {
  auto* p = static_cast<CL_Tb6InG*>(pObj);
  return p != nullptr ? p->Init(lModule, lBit) : -1;
}

int32_t CL_Tb6InGContr::ObjBusAddr(CL_Kel7ParZugriffe* pObj) { return static_cast<CL_Tb6InG*>(pObj)->GetBusAddr(); }

void CL_Tb6InGContr::ShowTb6Ing() {
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (auto* p = static_cast<CL_Tb6InG*>(Objekt(i))) p->ShowTb6Ing();
}

int Tb6InShow(void) {
  if (g_pTb6InContr == nullptr) {
    printf("g_pTb6InContr = 0\n");
    fflush(stdout);
    return 0;
  }
  g_pTb6InContr->Show();
  return 0;
}

int ShowTb6IngProperties(void) {
  // The cast relies on type 0x2D being served by the group controller class. Groups of type 0x2F
  // belong to another controller and are not printed.
  auto* p = static_cast<CL_Tb6InGContr*>(tb6_io::Controller(0x2D));
  if (p == nullptr) {
    printf("No VQING controller\n");
    fflush(stdout);
    return 0;
  }
  p->ShowTb6Ing();
  return 0;
}
