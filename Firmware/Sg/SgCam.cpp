/*
 * Makes a drive follow a master position through a profile. Each start copies its job into the
 * fields and runs Cycle at once; after that, every Cycle reads the master position, checks the
 * limits, lets Compute turn X into Y and hands the result to the drive. The master cam can run
 * set-position lists at its start and at its limits, while the slave cam takes its position source
 * from the axis's master cam. Both keep the last good Y in m_dLastY and repeat it when the profile
 * gives no answer.
 */
#include "SgCam.h"

#include <cstdio>

#include "Axis.h"
#include "Diag.h"
#include "DriveOrim.h"
#include "GlobalDebug.h"
#include "ProfilContr.h"
#include "SercosDevice.h"
#include "TestIecPouCallContr.h"

namespace {

constexpr int kDbgComponent = 47;
constexpr int kDbgModuleMaster = 5;
constexpr int kDbgModuleSlave = 7;
constexpr int kDbgLevel = 7;
constexpr int kDbgMask = static_cast<int>(0x80000000u);

// The arguments are evaluated only while debugging is on, so they must not have side effects.
#define SGCAM_DEBUG(mod, ...)                                                                   \
  do {                                                                                          \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                         \
      CL_GlobalDebug::InsertM(kDbgComponent, mod, kDbgLevel, kDbgMask, __LINE__, __VA_ARGS__); \
  } while (0)

constexpr int32_t kCodeNoProfil = 176;
// The profile table's own address: the message names the table, not the axis.
constexpr int32_t kNoProfilLogAdr = 0x10000000;

// A flag can only choose between ending and ignoring; CAM_LIMIT_SETPOS cannot be reached this way.
E_CamLimitMode WatchedMode(bool b) { return b ? CAM_LIMIT_END : CAM_LIMIT_NOT_WATCHED; }

}  // namespace

// --- both cams ------------------------------------------------------------

void CL_SgCam::ResetDiag() { m_bNoProfilMsg = false; }

int32_t CL_SgCam::CamRSetXLim(double dXMin, double dXMax, E_CamLimitMode eModeMin, E_CamLimitMode eModeMax) {
  int32_t lResult = 0;
  // A range that is empty or not a number keeps the limits there are.
  if (dXMax > dXMin) {
    m_dXMin = dXMin;
    m_dXMax = dXMax;
  } else {
    lResult = -99;
  }
  // The modes are taken over even when the range was refused with -99.
  m_eLimitModeMin = eModeMin;
  m_eLimitModeMax = eModeMax;
  if (m_pSercosDevice != nullptr && CL_TestIecPouCallContr::Recording())
    m_pSercosDevice->SetLastIecPou("CamRSetXLim", &lResult, sizeof lResult);
  return lResult;
}

int32_t CL_SgCam::CamSetXLim(double dXMin, double dXMax, bool bMin, bool bMax) {
  return CamRSetXLim(dXMin, dXMax, WatchedMode(bMin), WatchedMode(bMax));
}

int32_t CL_SgCam::InsertNoProfilMsg(int32_t lProfilId) {
  // Five characters, eight hex digits and the terminator need 14 of the 20 bytes; id 0x1A gives
  // "Prof=0000001a".
  char acText[20];
  snprintf(acText, sizeof acText, "Prof=%08x", static_cast<unsigned>(lProfilId));
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeNoProfil, kNoProfilLogAdr, acText);
  return 0;
}

bool CL_SgCam::Compute(double dX, double* pdY) {
  if (g_pProfilContr != nullptr &&
      g_pProfilContr->ProfilCompute(m_lProfilId, dX, m_dX0, m_dY0, m_dXScale, m_dYScale, pdY) == 0)
    return true;
  // Compute runs in every cycle, so the flag limits a missing profile to one message per start; a
  // success in between does not rearm it.
  if (!m_bNoProfilMsg) {
    InsertNoProfilMsg(m_lProfilId);
    m_bNoProfilMsg = true;
  }
  return false;
}

int32_t CL_SgCam::End() {
  m_lState = 0;
  return 0;
}

// --- master cam -----------------------------------------------------------

int32_t CL_SgMCam::CamMasterStart(const S_MJobCamMasterStart* pJob) {
  if (pJob == nullptr) return kSgNotStarted;
  ResetDiag();
  m_dX0 = pJob->dX0;
  m_dY0 = pJob->dY0;
  m_dXScale = pJob->dXScale;
  m_dYScale = pJob->dYScale;
  m_dXMin = pJob->dXMin;
  m_dXMax = pJob->dXMax;
  m_eLimitModeMin = pJob->eLimitModeMin;
  m_eLimitModeMax = pJob->eLimitModeMax;
  m_lProfilId = pJob->lProfilId;
  SGCAM_DEBUG(kDbgModuleMaster, "CL_SgMCam::CamMasterStart: lProfilId = 0x%X\n", static_cast<unsigned>(m_lProfilId));
  // The address is kept, not the value: Cycle reads through it each time, so the variable must
  // outlive the running cam.
  m_pdMasterPos = pJob->pdMasterPos;
  m_SetposStart = pJob->SetposJobList;
  // This job has no limit list: a list left from an earlier cam must not
  // run at this one's limits.
  m_SetposLimit = tSETPOS_JOB_LIST{};
  return Start();
}

int32_t CL_SgMCam::CamMasterStart2(const S_MJobCamMasterStart2* pJob) {
  if (pJob == nullptr) return kSgNotStarted;
  ResetDiag();
  m_dX0 = pJob->dX0;
  m_dY0 = pJob->dY0;
  m_dXScale = pJob->dXScale;
  m_dYScale = pJob->dYScale;
  m_dXMin = pJob->dXMin;
  m_dXMax = pJob->dXMax;
  m_eLimitModeMin = pJob->eLimitModeMin;
  m_eLimitModeMax = pJob->eLimitModeMax;
  m_lProfilId = pJob->lProfilId;
  SGCAM_DEBUG(kDbgModuleMaster, "CL_SgMCam::CamMasterStart2: lProfilId = 0x%X\n", static_cast<unsigned>(m_lProfilId));
  m_pdMasterPos = pJob->pdMasterPos;
  m_SetposStart = pJob->SetposStartList;
  m_SetposLimit = pJob->SetposLimitList;
  return Start();
}

int32_t CL_SgMCam::Start() {
  // A request left from an earlier cam would end this one in its first Cycle.
  m_bTerminate.store(0, std::memory_order_relaxed);
  CL_Setpos::SetposGroupSet(&m_SetposStart, false);
  // Until the profile answers, the cam holds the reference it finds (after
  // the start list has set it): a missing profile moves nothing.
  m_dLastY = (m_pDriveOrim != nullptr) ? *m_pDriveOrim->GetRefPositionRef() : 0.0;
  m_lState = 1;
  // The start cycle's reference is already the cam's.
  Cycle();
  // The Cycle above may already have ended the cam, at a limit or for want of a master position or
  // drive. The answer is 0 even then; m_lState tells the difference.
  return 0;
}

int32_t CL_SgMCam::Cycle() {
  // Without a master position or a drive there is nothing to follow.
  if (m_pdMasterPos == nullptr || m_pDriveOrim == nullptr) return End();
  if (m_bTerminate.load(std::memory_order_relaxed) != 0) return End();
  double dX = *m_pdMasterPos;
  if (dX > m_dXMax) {
    if (m_eLimitModeMax == CAM_LIMIT_END) return End();
    if (m_eLimitModeMax == CAM_LIMIT_SETPOS) {
      // The list may move the master position, so it is read again, and the minimum test below
      // sees the new value: 361 set back by 360 goes on as 1. If the position stays beyond the
      // limit, the list runs again in the next cycle.
      CL_Setpos::SetposGroupSet(&m_SetposLimit, false);
      dX = *m_pdMasterPos;
    }
  }
  if (dX < m_dXMin) {
    if (m_eLimitModeMin == CAM_LIMIT_END) return End();
    if (m_eLimitModeMin == CAM_LIMIT_SETPOS) {
      CL_Setpos::SetposGroupSet(&m_SetposLimit, true);
      dX = *m_pdMasterPos;
    }
  }
  double dY = m_dLastY;
  if (Compute(dX, &dY)) m_dLastY = dY;
  // Written even when Compute failed: after a last Y of 12.5 the drive gets 12.5 again.
  m_pDriveOrim->SetMasterRefPos(m_dLastY);
  m_lState = 1;
  return 1;
}

// --- slave cam ------------------------------------------------------------

void CL_SgSCam::Init(CL_Axis* pAxis) {
  CL_Sg::Init(pAxis);
  // Copied once, so the axis must have its master cam before this call.
  m_pMasterCam = (pAxis != nullptr) ? pAxis->m_pSgMCam : nullptr;
}

int32_t CL_SgSCam::CamSlaveStart(const S_SJobCamSlaveStart* pJob) {
  if (pJob == nullptr) return kSgNotStarted;
  ResetDiag();
  m_lProfilId = pJob->lProfilId;
  SGCAM_DEBUG(kDbgModuleSlave, "CL_SgSCam::CamSlaveStart: lProfilId = 0x%X\n", static_cast<unsigned>(m_lProfilId));
  // Taken once per start: if the master cam later changes its source, this cam keeps the old one
  // until its next start. Without a master cam the pointer is null and the Cycle below ends the
  // cam.
  m_pdMasterPos = (m_pMasterCam != nullptr) ? m_pMasterCam->m_pdMasterPos : nullptr;
  // The job's offset counts from the master cam's own: 100 there and 20 here give 120.
  m_dX0 = ((m_pMasterCam != nullptr) ? m_pMasterCam->m_dX0 : 0.0) + pJob->dX0;
  m_dY0 = pJob->dY0;
  m_dXScale = pJob->dXScale;
  m_dYScale = pJob->dYScale;
  m_dXMin = pJob->dXMin;
  m_dXMax = pJob->dXMax;
  m_eLimitModeMin = WatchedMode(pJob->bLimitMin);
  m_eLimitModeMax = WatchedMode(pJob->bLimitMax);
  // Unlike the master cam, this one holds 0, not the drive's reference, until the profile answers.
  m_dLastY = 0.0;
  m_lState = 1;
  Cycle();
  return 0;
}

int32_t CL_SgSCam::CamSlaveCorrect1(const S_SJobCamSlaveCorrect1* pJob) {
  if (pJob == nullptr) return kSgNotStarted;
  ResetDiag();
  m_lProfilId = pJob->lProfilId;
  SGCAM_DEBUG(kDbgModuleSlave, "CL_SgSCam::CamSlaveCorrect1: lProfilId = 0x%X\n", static_cast<unsigned>(m_lProfilId));
  m_pdMasterPos = (m_pMasterCam != nullptr) ? m_pMasterCam->m_pdMasterPos : nullptr;
  m_dXMin = pJob->dXMin;
  m_dXMax = pJob->dXMax;
  m_eLimitModeMin = WatchedMode(pJob->bLimitMin);
  m_eLimitModeMax = WatchedMode(pJob->bLimitMax);
  // The profile starts where the master is now and is stretched to the master cam's maximum: at
  // 300 with a maximum of 360, m_dX0 is 300 and m_dXScale 60. The scale uses m_dX0, so this line
  // comes first.
  m_dX0 = (m_pdMasterPos != nullptr) ? *m_pdMasterPos : 0.0;
  m_dY0 = 0.0;
  m_dXScale = ((m_pMasterCam != nullptr) ? m_pMasterCam->m_dXMax : 0.0) - m_dX0;
  m_dYScale = pJob->dYScale;
  m_dLastY = 0.0;
  m_lState = 1;
  Cycle();
  return 0;
}

int32_t CL_SgSCam::CamSlaveCorrect2(const S_SJobCamSlaveCorrect2*) { return 0; }

int32_t CL_SgSCam::Cycle() {
  if (m_pdMasterPos == nullptr || m_pDriveOrim == nullptr) return End();
  // Read once, so that both limit tests and the profile work with the same value.
  const double dX = *m_pdMasterPos;
  // Mode 2 has no list here: only an ending limit is acted on.
  if (m_eLimitModeMax == CAM_LIMIT_END && dX > m_dXMax) return End();
  if (m_eLimitModeMin == CAM_LIMIT_END && dX < m_dXMin) return End();
  double dY = m_dLastY;
  if (Compute(dX, &dY)) m_dLastY = dY;
  m_pDriveOrim->SetSlaveRefPos(m_dLastY);
  m_lState = 1;
  return 1;
}
