#include "LogGebContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "GlobalShellShow.h"
#include "Kel7Identifizierbar.h"
#include "LogGeb.h"
#include "ObjVerwTyp.h"

CL_LogGebContr* g_pLogGebContr = nullptr;
CL_LogGeb* g_pLogGeb[L_ENC_OBJ_ANZMAX] = {};
double* g_pLogGebPosition[L_ENC_OBJ_ANZMAX] = {};

OBJVERW_TYPE(CL_LogGebContr, CL_LogGebContr::kLogAdr, E_ObjVerwTypStart::NachNeuObjekt, 10,
             &ObjVerwTypInit<&g_pLogGebContr>);

CL_LogGebContr::CL_LogGebContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, L_ENC_OBJ_ANZMAX, g_pLogGeb, L_ENC_OBJ_ANZMAX) {
  g_pLogGebContr = this;
  SchreibName(kLogAdr, "L_ENC");
  if (lAnzahl > L_ENC_OBJ_ANZMAX)
    printf("CL_LogGebContr: %d logical encoders configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(L_ENC_OBJ_ANZMAX));
  Anlegen(
      "CL_LogGebContr: no memory for a logical encoder\n",
      [this](int32_t lLogAdr, int32_t) { return new (std::nothrow) CL_LogGeb(lLogAdr, this); },
      [](CL_LogGeb* p, int32_t l) {
        if (!p->IsComplete()) {
          // Without its phase generator or engage stage the encoder cannot
          // run its cycle: it is left out, its address finds nothing.
          printf("CL_LogGebContr: no memory for the phase generator or engage stage of logical encoder %d: left out\n",
                 static_cast<int>(l + 1));
          return false;
        }
        g_pLogGebPosition[l] = p->GetPositionRef();
        return true;
      });
}

CL_LogGebContr::~CL_LogGebContr() {
  if (g_pLogGebContr == this) g_pLogGebContr = nullptr;
  for (double*& pd : g_pLogGebPosition) pd = nullptr;
}

void CL_LogGebContr::Init() {
  ForEach([](CL_LogGeb* p) { p->Init(); });
}

void CL_LogGebContr::Cycle() {
  ForEach([](CL_LogGeb* p) { p->Cycle(); });
}

void CL_LogGebContr::Show() {
  ForEach([](CL_LogGeb* p) { p->Show(); });
}

CL_LogGeb* CL_LogGebContr::GetInstanz(int32_t lLogAdr) const {
  const uint32_t ul = static_cast<uint32_t>(lLogAdr);
  if ((ul & 0xFF000000u) != static_cast<uint32_t>(kLogAdr)) return nullptr;
  const int32_t lIndex = static_cast<int32_t>((ul >> 16) & 0xFF) - 1;
  if (lIndex < 0 || lIndex >= m_lMaxAnzahl) return nullptr;
  return g_pLogGeb[lIndex];
}

double* CL_LogGebContr::GetPositionRef(int32_t lLogAdr) const {
  CL_LogGeb* p = GetInstanz(lLogAdr);
  return p != nullptr ? p->GetPositionRef() : nullptr;
}

double CL_LogGebContr::GetPosDelayMS(int32_t lLogAdr) const {
  CL_LogGeb* p = GetInstanz(lLogAdr);
  return p != nullptr ? p->GetPosDelayMS() : 0.0;
}

int32_t CL_LogGebContr::SetMasterEncoder(int32_t lLogAdr, int32_t lMasterAdr) {
  CL_LogGeb* p = GetInstanz(lLogAdr);
  return p != nullptr ? p->SetMasterEncoder(lMasterAdr) : -1;
}

int32_t CL_LogGebContr::SetMasterEncoder2(int32_t lLogAdr, int32_t lMasterAdr, int32_t lMode) {
  CL_LogGeb* p = GetInstanz(lLogAdr);
  return p != nullptr ? p->SetMasterEncoder2(lMasterAdr, lMode) : -1;
}

int32_t CL_LogGebContr::LEncPhaseStart(int32_t lLogAdr, double dPos, float fVel, float fAcc, float fDec,
                                       int32_t lMode) {
  CL_LogGeb* p = GetInstanz(lLogAdr);
  return p != nullptr ? p->PhaseStart(dPos, fVel, fAcc, fDec, lMode) : -1;
}

int32_t CL_LogGebContr::LEncPhaseStop(int32_t lLogAdr, float fDec) {
  CL_LogGeb* p = GetInstanz(lLogAdr);
  if (p == nullptr) return -2;
  p->PhaseStop(fDec);
  return 0;
}

int32_t LEncPhaseStartIec(S_LogicalAddress stLogAdr, double dPos, float fVel, float fAcc, float fDec, uint16_t uwMode) {
  const int32_t lLogAdr = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr);
  // Another type is no logical encoder: refused like a missing instance.
  if ((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) != static_cast<uint32_t>(CL_LogGebContr::kLogAdr)) return -1;
  if (g_pLogGebContr == nullptr) return -2;
  return g_pLogGebContr->LEncPhaseStart(lLogAdr, dPos, fVel, fAcc, fDec, static_cast<int16_t>(uwMode));
}

int32_t LEncPhaseStopIec(S_LogicalAddress stLogAdr, float fDec) {
  const int32_t lLogAdr = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr);
  if ((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) != static_cast<uint32_t>(CL_LogGebContr::kLogAdr)) return -2;
  if (g_pLogGebContr == nullptr) return -2;
  return g_pLogGebContr->LEncPhaseStop(lLogAdr, fDec);
}

void CL_LogGebContr::PutMasterAdr(int32_t lIndex, int32_t* plWord) {
  if (lIndex < 0 || lIndex >= m_lMaxAnzahl || g_pLogGeb[lIndex] == nullptr) return;
  g_pLogGeb[lIndex]->PutMasterAdr(plWord);
}

int LogGebShow(void) {
  return GlobalShellShow(g_pLogGebContr, "g_pLogGebContr", -1);
}
