/*
 * Creates the cam switch groups and forwards start-up, diagnosis and timing requests to those that
 * exist. The constructor first publishes itself in g_pCamSwitchGroupContr and links the reset and
 * first-start hooks, then builds the groups. All functions here share the array g_pCamSwitchGroup,
 * in which an entry stays null when its group is not configured or cannot run, so each access
 * tests the entry first.
 */
#include "CamSwitchGroupContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "DiagNeighbours.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "GlobalTask.h"
#include "ObjVerwTyp.h"
#include "TimeMess.h"

CL_CamSwitchGroupContr* g_pCamSwitchGroupContr = nullptr;
CL_CamSwitchGroup* g_pCamSwitchGroup[CAMGRP_OBJ_ANZMAX] = {};

namespace {

// The switch hook's activation: the groups' first measured cycles would
// be incomplete.
void FirstStart() {
  for (CL_CamSwitchGroup* p : g_pCamSwitchGroup)
    if (p != nullptr && p->m_pTimeMess != nullptr) p->m_pTimeMess->FirstStartCallBack();
}

}  // namespace

OBJVERW_TYPE(CL_CamSwitchGroupContr, CL_CamSwitchGroupContr::kLogAdr, E_ObjVerwTypStart::NachSetPar, 50,
             &ObjVerwTypInit<&g_pCamSwitchGroupContr>);

CL_CamSwitchGroupContr::CL_CamSwitchGroupContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, CAMGRP_OBJ_ANZMAX, g_pCamSwitchGroup, CAMGRP_OBJ_ANZMAX) {
  if (lAnzahl > CAMGRP_OBJ_ANZMAX)
    printf("CL_CamSwitchGroupContr: %d cam switch groups configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(CAMGRP_OBJ_ANZMAX));
  g_pCamSwitchGroupContr = this;
  SchreibName(kLogAdr, "CAMGRP");
  // The lambda looks up the container when it is called instead of capturing this, so a call after
  // the container's destruction does nothing.
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnCamSwitchGroupResetDiag, [] {
    if (g_pCamSwitchGroupContr != nullptr) g_pCamSwitchGroupContr->ResetDiag();
  });
  // The hook's client table is never emptied: one entry serves every
  // container of the process's life.
  static const bool s_bFirstStartAdded = GlobalTaskFirstStartClientAdd(&FirstStart) == 0;
  (void)s_bFirstStartAdded;
  Anlegen(
      "CL_CamSwitchGroupContr: no memory for a cam switch group\n",
      [this](int32_t lLogAdr, int32_t l) { return new (std::nothrow) CL_CamSwitchGroup(lLogAdr, l, this); },
      // Without its semaphores or measurement the group cannot run: it is
      // left out, and its tracks find no group.
      [](CL_CamSwitchGroup* p, int32_t) {
        if (p->Usable()) return true;
        const int32_t lLogAdr = p->GibLogAdr();
        printf("CL_CamSwitchGroupContr: cam switch group 0x%08x cannot run (no memory): not created\n",
               static_cast<unsigned>(lLogAdr));
        if (g_pDiag != nullptr) g_pDiag->InsertMsg(307, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr));
        return false;
      });
}

CL_CamSwitchGroupContr::~CL_CamSwitchGroupContr() {
  // Clears the pointer only if it still names this object: a container created later has already
  // put itself there and must stay reachable.
  if (g_pCamSwitchGroupContr == this) g_pCamSwitchGroupContr = nullptr;
}

int32_t CL_CamSwitchGroupContr::InitAfterSetPar() {
  for (CL_CamSwitchGroup* p : g_pCamSwitchGroup)
    if (p != nullptr) p->InitAfterSetPar();
  return 0;
}

void CL_CamSwitchGroupContr::Init() {
  for (CL_CamSwitchGroup* p : g_pCamSwitchGroup)
    if (p != nullptr) p->Init();
}

void CL_CamSwitchGroupContr::ResetDiag() {
  for (CL_CamSwitchGroup* p : g_pCamSwitchGroup)
    if (p != nullptr) p->ResetDiag();
}

bool CL_CamSwitchGroupContr::TaskIntervalTicks(int lGroup, int32_t* plTicks) {
  // The index is tested before it is used on the array: with two entries, 0 and 1 pass while -1
  // and 2 are refused. On false *plTicks keeps its old value. A true answer can still deliver 0,
  // the value a group's interval starts with.
  if (lGroup < 0 || lGroup >= CAMGRP_OBJ_ANZMAX || g_pCamSwitchGroup[lGroup] == nullptr || plTicks == nullptr)
    return false;
  *plTicks = static_cast<int32_t>(g_pCamSwitchGroup[lGroup]->m_ulTaskIntervalTicks);
  return true;
}
