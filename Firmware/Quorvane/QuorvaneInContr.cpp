#include "QuorvaneInContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalShellShow.h"
#include "ObjVerwTyp.h"
#include "Quorvane.h"
#include "QuorvaneIn.h"
#include "QuorvanePCFpga.h"

CL_QuorvaneInContr* g_pQuorvaneInContr = nullptr;

OBJVERW_TYPE_NEU(CL_QuorvaneInContr, CL_QuorvaneInContr::kLogAdr, &CL_QuorvaneInContr::Neu);

// No diagnosis parameters: the container only takes the acknowledgement.
CL_QuorvaneInContr::CL_QuorvaneInContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, kAnzahlMax),
      CL_DiagProperties(kLogAdr, nullptr, false, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, 0,
                        nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                        static_cast<int>(0xFFFF0000u)) {
  g_pQuorvaneInContr = this;
  SchreibName(kLogAdr, "D_IN1");
  if (lAnzahl != Anzahl(lAnzahl, kAnzahlMax))
    printf("CL_QuorvaneInContr: %d digital inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  Anlegen("CL_QuorvaneInContr: no memory for a digital input\n");
}

CL_QuorvaneInContr::~CL_QuorvaneInContr() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
  if (g_pQuorvaneInContr == this) g_pQuorvaneInContr = nullptr;
}

CL_Kel7ParZugriffe* CL_QuorvaneInContr::Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow) {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pDigInReg == nullptr) {
    printf("CL_QuorvaneInContr: %u digital inputs configured, the board has no digital-input block: none created\n",
           static_cast<unsigned>(stRow.ulActualCount));
    fflush(stdout);
    return nullptr;
  }
  return new (std::nothrow) CL_QuorvaneInContr(static_cast<int32_t>(stRow.ulActualCount));
}

int32_t CL_QuorvaneInContr::InitAfterNewObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject); }

void CL_QuorvaneInContr::Cycle() {
  ForEach([](CL_QuorvaneIn* p) { p->Cycle(); });
}

void CL_QuorvaneInContr::ResetDiag() {
  ForEach([](CL_QuorvaneIn* p) { p->ResetDiag(); });
  CL_ErrorController* pError = g_pQuorvane != nullptr ? g_pQuorvane->GetErrorControllerBaseRef() : nullptr;
  if (pError != nullptr) {
    pError->Reset();
  } else if (g_pDiag != nullptr) {
    g_pDiag->InsertMsgText(kCodeNoErrorController, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT,
                           "CL_QuorvaneInContr::ResetDiag(void) pErrorController=0");
  }
}

void CL_QuorvaneInContr::Show() {
  ForEach([](CL_QuorvaneIn* p) { p->Show(); });
}

int ShowQuorvaneIn(void) {
  return GlobalShellShow(g_pQuorvaneInContr, "g_pQuorvaneInContr");
}
