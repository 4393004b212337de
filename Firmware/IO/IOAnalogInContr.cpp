#include "IOAnalogInContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "GlobalShellShow.h"
#include "IOAnalogIn.h"
#include "ObjVerwTyp.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCFpga.h"

CL_IOAnalogInContr* g_pIOAnalogInContr = nullptr;

namespace {

constexpr uint32_t kInput0 = 0x10;
constexpr int32_t kCodeNoErrorController = 308;

}  // namespace

uintptr_t CL_IOAnalogInContr::InputRegister(int32_t lIndex) {
  if (!TestHwType(GLOBAL_HW_TYPE_0)) return 0;
  const uintptr_t ulBlock = CL_QuorvanePCFpga::GetAnalogReg();
  return ulBlock == 0 ? 0 : ulBlock + kInput0 + 4u * static_cast<uint32_t>(lIndex);
}

OBJVERW_TYPE(CL_IOAnalogInContr, CL_IOAnalogInContr::kLogAdr);

CL_IOAnalogInContr::CL_IOAnalogInContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, kAnzahlMax) {
  SchreibName(kLogAdr, "A_IN");
  g_pIOAnalogInContr = this;
  if (lAnzahl != Anzahl(lAnzahl, kAnzahlMax))
    printf("CL_IOAnalogInContr: %d analog inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  Anlegen("CL_IOAnalogInContr: no memory for an analog input\n", [this](int32_t lLogAdr, int32_t l) {
    return new (std::nothrow) CL_IOAnalogIn(lLogAdr, this, InputRegister(l));
  });
}

CL_IOAnalogInContr::~CL_IOAnalogInContr() {
  if (g_pIOAnalogInContr == this) g_pIOAnalogInContr = nullptr;
}

void CL_IOAnalogInContr::ProcessSpiError() {
  CL_ErrorController* pError = g_pQuorvane != nullptr ? g_pQuorvane->GetErrorControllerBaseRef() : nullptr;
  if (pError != nullptr) {
    pError->InsertMsg(kErrorBitSpi, kLogAdr);
  } else if (g_pDiag != nullptr) {
    g_pDiag->InsertMsgText(kCodeNoErrorController, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT,
                           "CL_IOAnalogInContr::ProcessSpiError(void) pErrorController=0");
  }
}

void CL_IOAnalogInContr::Show() {
  ForEach([](CL_IOAnalogIn* p) { p->Show(); });
}

namespace {

void AnalogInSpiError() {
  if (g_pIOAnalogInContr != nullptr) g_pIOAnalogInContr->ProcessSpiError();
}

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessAnalogInSpiError, &AnalogInSpiError);

int ShowIOAnalogIn(void) {
  return GlobalShellShow(g_pIOAnalogInContr, "g_pIOAnalogInContr");
}
