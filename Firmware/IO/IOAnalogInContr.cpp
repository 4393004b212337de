#include "IOAnalogInContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "Global.h"
#include "IOAnalogIn.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"

CL_IOAnalogInContr* g_pIOAnalogInContr = nullptr;

namespace {

constexpr uint32_t kInput0 = 0x10;
constexpr int32_t kCodeNoErrorController = 308;

int32_t anzahl(int32_t l) { return l < 0 || l > CL_IOAnalogInContr::kAnzahlMax ? 0 : l; }

}  // namespace

uintptr_t CL_IOAnalogInContr::InputRegister(int32_t lIndex) {
  if (!TestHwType(GLOBAL_HW_TYPE_0)) return 0;
  const uintptr_t ulBlock = CL_QuorvanePCFpga::GetAnalogReg();
  return ulBlock == 0 ? 0 : ulBlock + kInput0 + 4u * static_cast<uint32_t>(lIndex);
}

CL_IOAnalogInContr::CL_IOAnalogInContr(int32_t lAnzahl) : CL_ObjVerwIdContr(kLogAdr, anzahl(lAnzahl)) {
  SchreibName(kLogAdr, "A_IN");
  g_pIOAnalogInContr = this;
  if (lAnzahl != anzahl(lAnzahl))
    printf("CL_IOAnalogInContr: %d analog inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  for (int32_t i = 0; i < m_lMaxAnzahl; i++) {
    auto* p = new (std::nothrow) CL_IOAnalogIn(kLogAdr + ((i + 1) << 16), this, InputRegister(i));
    if (p == nullptr) {
      _assert_suspend("CL_IOAnalogInContr: no memory for an analog input\n");
      return;
    }
    AddObjekt(p);
    m_apIn[i] = p;
  }
}

CL_IOAnalogInContr::~CL_IOAnalogInContr() {
  if (g_pIOAnalogInContr == this) g_pIOAnalogInContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < kAnzahlMax) m_apIn[i] = nullptr;
    DelObjekt(i);
  }
}

CL_IOAnalogIn* CL_IOAnalogInContr::Objekt(int32_t lIndex) const {
  return lIndex < 0 || lIndex >= kAnzahlMax ? nullptr : m_apIn[lIndex];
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
  for (CL_IOAnalogIn* p : m_apIn)
    if (p != nullptr) p->Show();
}

int ShowIOAnalogIn(void) {
  if (g_pIOAnalogInContr == nullptr)
    printf("No g_pIOAnalogInContr!\n");
  else
    g_pIOAnalogInContr->Show();
  return 0;
}
