#include "IOAnalogOutPCContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "IOAnalogOutPC.h"
#include "QuorvanePCFpga.h"

CL_IOAnalogOutPCContr* g_pIOAnalogOutPCContr = nullptr;

namespace {

constexpr uint32_t kOutput0 = 0x18;

int32_t anzahl(int32_t l) { return l < 0 || l > CL_IOAnalogOutPCContr::kAnzahlMax ? 0 : l; }

}  // namespace

uintptr_t CL_IOAnalogOutPCContr::OutputRegister(int32_t lIndex) {
  const uintptr_t ulBlock = CL_QuorvanePCFpga::GetAnalogReg();
  return ulBlock == 0 ? 0 : ulBlock + kOutput0 + 4u * static_cast<uint32_t>(lIndex);
}

CL_IOAnalogOutPCContr::CL_IOAnalogOutPCContr(int32_t lAnzahl) : CL_ObjVerwIdContr(kLogAdr, anzahl(lAnzahl)) {
  SchreibName(kLogAdr, "A_OUT");
  g_pIOAnalogOutPCContr = this;
  if (lAnzahl != anzahl(lAnzahl))
    printf("CL_IOAnalogOutPCContr: %d analog outputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  if (CL_QuorvanePCFpga::GetAnalogReg() == 0) return;
  for (int32_t i = 0; i < m_lMaxAnzahl; i++) {
    auto* p = new (std::nothrow) CL_IOAnalogOutPC(kLogAdr + ((i + 1) << 16), this, OutputRegister(i));
    if (p == nullptr) {
      _assert_suspend("CL_IOAnalogOutPCContr: no memory for an analog output\n");
      return;
    }
    AddObjekt(p);
    m_apOut[i] = p;
  }
}

CL_IOAnalogOutPCContr::~CL_IOAnalogOutPCContr() {
  if (g_pIOAnalogOutPCContr == this) g_pIOAnalogOutPCContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < kAnzahlMax) m_apOut[i] = nullptr;
    DelObjekt(i);
  }
}

int32_t CL_IOAnalogOutPCContr::InitAfterNewObject() {
  int32_t lResult = 0;
  for (CL_IOAnalogOutPC* p : m_apOut) {
    if (p == nullptr) continue;
    const int32_t l = p->InitAfterNewObject();
    if (lResult == 0) lResult = l;
  }
  return lResult;
}

void CL_IOAnalogOutPCContr::Cycle() {
  for (CL_IOAnalogOutPC* p : m_apOut)
    if (p != nullptr) p->Cycle();
}

CL_IOAnalogOutPC* CL_IOAnalogOutPCContr::Objekt(int32_t lIndex) const {
  return lIndex < 0 || lIndex >= kAnzahlMax ? nullptr : m_apOut[lIndex];
}

void CL_IOAnalogOutPCContr::Show() {
  for (CL_IOAnalogOutPC* p : m_apOut)
    if (p != nullptr) p->Show();
}

int ShowIOAnalogOutPC(void) {
  if (g_pIOAnalogOutPCContr == nullptr)
    printf("No g_pIOAnalogOutPContr!\n");
  else
    g_pIOAnalogOutPCContr->Show();
  return 0;
}
