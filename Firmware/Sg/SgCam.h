#pragma once
// The cam generators: the master cam follows a master position through a
// profile, the slave cam adds a second profile on top of a running master
// cam. Until their motion is built a start is refused and they stay idle.

#include "AxisJobRecords.h"
#include "Sg.h"

class CL_SgCam : public CL_Sg {
 public:
  using CL_Sg::CL_Sg;

  int32_t Cycle() override = 0;
  // The limits and their modes of the running cam: 0.
  int32_t CamRSetXLim(double dXMin, double dXMax, E_CamLimitMode eModeMin, E_CamLimitMode eModeMax);
  void ResetDiag();
};

class CL_SgMCam : public CL_SgCam {
 public:
  using CL_SgCam::CL_SgCam;

  int32_t Cycle() override;
  int32_t CamMasterStart(const S_MJobCamMasterStart* pJob);
  int32_t CamMasterStart2(const S_MJobCamMasterStart2* pJob);
};

class CL_SgSCam : public CL_SgCam {
 public:
  using CL_SgCam::CL_SgCam;

  int32_t Cycle() override;
  // As the base, and takes the axis's master cam.
  void Init(CL_Axis* pAxis);
  int32_t CamSlaveStart(const S_SJobCamSlaveStart* pJob);
  int32_t CamSlaveCorrect1(const S_SJobCamSlaveCorrect1* pJob);

  CL_SgMCam* m_pMasterCam = nullptr;
};
