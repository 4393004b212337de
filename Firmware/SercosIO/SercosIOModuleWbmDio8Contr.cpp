/*
 * Creates the WBM_DIO8 modules and forwards life-cycle steps, the cycle and the listing to each of
 * them. The constructor publishes the controller in g_pSercosIOModuleWbmDio8Contr, which the two
 * shell functions use, and the destructor withdraws it. A virtual I/O status travels from the
 * shell function through the controller, which resolves the packed address, to a single module.
 */
#include <cstdio>
#include <new>

#include "GlobalDebug.h"
#include "GlobalShellShow.h"
#include "ObjVerwTyp.h"
#include "SercosIODriveIO.h"
#include "SercosIOModuleWbmDio8.h"

OBJVERW_TYPE(CL_SercosIOModuleWbmDio8Contr, CL_SercosIOModuleWbmDio8Contr::kLogAdr);

namespace {

// Compares the type byte alone, so an address with any instance or parameter id passes.
bool OwnType(int32_t lLogAdr) {
  return (static_cast<uint32_t>(lLogAdr) & 0xFF000000u) ==
         static_cast<uint32_t>(CL_SercosIOModuleWbmDio8Contr::kLogAdr);
}

// Instances count from 1 and objects from 0: 0x7B030000 gives index 2.
int32_t InstanceIndex(int32_t lLogAdr) {
  return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) >> 16) & 0xFF) - 1;
}

}  // namespace

CL_SercosIOModuleWbmDio8Contr::CL_SercosIOModuleWbmDio8Contr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : TC_ObjVerwNContr(lTypLogAdr, OwnType(lTypLogAdr) ? lAnzahl : 0, kAnzahlMax) {
  SERCOS_IO_DEBUG(sercos_io_drive::kDebugModuleContr, 8, "controller 0x%x: %d objects, parameters up to %d\n",
                  static_cast<unsigned>(lTypLogAdr), static_cast<int>(lAnzahl), static_cast<int>(lParIdMax));
  // For a foreign type byte the base got a count of 0, and the controller stays unnamed and
  // unpublished.
  if (!OwnType(lTypLogAdr)) return;
  SchreibName(kLogAdr, "WBM_DIO8");
  // Set before Anlegen, so the pointer is already valid while the modules are being constructed.
  g_pSercosIOModuleWbmDio8Contr = this;
  Anlegen("CL_SercosIOModuleWbmDio8Contr: no memory for an object\n", [this](int32_t lLogAdr, int32_t) {
    // A failed allocation gives Anlegen a null pointer instead of an exception.
    return new (std::nothrow) CL_SercosIOModuleWbmDio8(lLogAdr, this);
  });
}

CL_SercosIOModuleWbmDio8Contr::~CL_SercosIOModuleWbmDio8Contr() {
  // A controller published later keeps its entry when an older one is destroyed.
  if (g_pSercosIOModuleWbmDio8Contr == this) g_pSercosIOModuleWbmDio8Contr = nullptr;
}

int32_t CL_SercosIOModuleWbmDio8Contr::InitAfterNewObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject); }
int32_t CL_SercosIOModuleWbmDio8Contr::InitAfterSetFatherObject() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterSetFatherObject);
}
int32_t CL_SercosIOModuleWbmDio8Contr::InitAfterSetParFirst() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterSetParFirst);
}
int32_t CL_SercosIOModuleWbmDio8Contr::InitAfterSetPar() { return ForAll(&CL_Kel7ParZugriffe::InitAfterSetPar); }
int32_t CL_SercosIOModuleWbmDio8Contr::InitAfterIecProgLoaded() {
  return ForAll(&CL_Kel7ParZugriffe::InitAfterIecProgLoaded);
}

void CL_SercosIOModuleWbmDio8Contr::Cycle() {
  ForEach([](CL_SercosIOModuleWbmDio8* p) { p->Cycle(); });
}

void CL_SercosIOModuleWbmDio8Contr::Show() {
  ForEach([](CL_SercosIOModuleWbmDio8* p) { p->Show(); });
}

int32_t CL_SercosIOModuleWbmDio8Contr::SetVirtualIOStatus(int32_t lLogAdr, uint16_t uwValue) {
  // The type is tested first, so a foreign address with a matching instance byte cannot select a
  // module here.
  CL_SercosIOModuleWbmDio8* p = OwnType(lLogAdr) ? Objekt(InstanceIndex(lLogAdr)) : nullptr;
  return p != nullptr ? p->SetVirtualIOStatus(uwValue) : -1;
}

int ShowSercosIOModuleWbmDio8(void) {
  return GlobalShellShow(g_pSercosIOModuleWbmDio8Contr, "g_pSercosIOModuleWbmDio8Contr");
}

int WbmDio8SetVirtualIOStatus(int lLogAdr, unsigned short uwValue) {
  // A missing controller and an unknown address both give -1; only the former prints a message.
  if (g_pSercosIOModuleWbmDio8Contr == nullptr) {
    printf("No g_pSercosIOModuleWbmDio8Contr!\n");
    return -1;
  }
  return g_pSercosIOModuleWbmDio8Contr->SetVirtualIOStatus(lLogAdr, uwValue);
}
