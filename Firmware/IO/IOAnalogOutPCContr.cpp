#include "IOAnalogOutPCContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "GlobalShellShow.h"
#include "IOAnalogOutPC.h"
#include "ObjVerwTyp.h"
#include "QuorvanePCFpga.h"

CL_IOAnalogOutPCContr* g_pIOAnalogOutPCContr = nullptr;

namespace {

constexpr uint32_t kOutput0 = 0x18;

}  // namespace

uintptr_t CL_IOAnalogOutPCContr::OutputRegister(int32_t lIndex) {
  const uintptr_t ulBlock = CL_QuorvanePCFpga::GetAnalogReg();
  return ulBlock == 0 ? 0 : ulBlock + kOutput0 + 4u * static_cast<uint32_t>(lIndex);
}

OBJVERW_TYPE(CL_IOAnalogOutPCContr, CL_IOAnalogOutPCContr::kLogAdr);

CL_IOAnalogOutPCContr::CL_IOAnalogOutPCContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, kAnzahlMax) {
  SchreibName(kLogAdr, "A_OUT");
  g_pIOAnalogOutPCContr = this;
  if (lAnzahl != Anzahl(lAnzahl, kAnzahlMax))
    printf("CL_IOAnalogOutPCContr: %d analog outputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  if (CL_QuorvanePCFpga::GetBaseAddr() == 0) return;
  Anlegen("CL_IOAnalogOutPCContr: no memory for an analog output\n", [this](int32_t lLogAdr, int32_t l) {
    return new (std::nothrow) CL_IOAnalogOutPC(lLogAdr, this, OutputRegister(l));
  });
}

CL_IOAnalogOutPCContr::~CL_IOAnalogOutPCContr() {
  if (g_pIOAnalogOutPCContr == this) g_pIOAnalogOutPCContr = nullptr;
}

int32_t CL_IOAnalogOutPCContr::InitAfterNewObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject); }

void CL_IOAnalogOutPCContr::Cycle() {
  ForEach([](CL_IOAnalogOutPC* p) { p->Cycle(); });
}

void CL_IOAnalogOutPCContr::Show() {
  ForEach([](CL_IOAnalogOutPC* p) { p->Show(); });
}

int ShowIOAnalogOutPC(void) {
  return GlobalShellShow(g_pIOAnalogOutPCContr, "g_pIOAnalogOutPContr");
}
