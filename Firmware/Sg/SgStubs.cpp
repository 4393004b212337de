// The generators' operations until their motions are built: every start
// is refused, so the state machine never runs a generator that writes no
// reference; the rest change nothing.
#include "Axis.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgUser.h"


int32_t CL_SgCam::CamRSetXLim(double, double, E_CamLimitMode, E_CamLimitMode) { return 0; }
void CL_SgCam::ResetDiag() {}

int32_t CL_SgMCam::Cycle() { return 0; }
int32_t CL_SgMCam::CamMasterStart(const S_MJobCamMasterStart*) { return kSgNotStarted; }
int32_t CL_SgMCam::CamMasterStart2(const S_MJobCamMasterStart2*) { return kSgNotStarted; }

int32_t CL_SgSCam::Cycle() { return 0; }
void CL_SgSCam::Init(CL_Axis* pAxis) {
  CL_Sg::Init(pAxis);
  m_pMasterCam = (pAxis != nullptr) ? pAxis->m_pSgMCam : nullptr;
}
int32_t CL_SgSCam::CamSlaveStart(const S_SJobCamSlaveStart*) { return kSgNotStarted; }
int32_t CL_SgSCam::CamSlaveCorrect1(const S_SJobCamSlaveCorrect1*) { return kSgNotStarted; }

int32_t CL_SgUser::Cycle() { return 0; }
int32_t CL_SgUser::Initialize() { return 0; }
int32_t CL_SgUser::Start(const S_MJobUserRefGeneratorStart*) { return kSgNotStarted; }
int32_t CL_SgUser::Remove() { return 0; }
