#pragma once
// The cam generators: the master cam sets the drive's reference position
// to a cam profile of a master position each cycle; the slave cam adds a
// second profile of the same master on top of it in the same cycle.
//
// y = Y0 + YScale * f((x - X0) / XScale), x the master position, f the
// profile of the profile table. A limit of the master range in mode 1
// ends the cam when the master passes it (strictly); in mode 2 the master
// cam runs its limit list each cycle the master is beyond it. A profile
// that cannot be evaluated (missing, busy, X scale 0) is reported once
// per start, and the cam keeps its last output meanwhile.

#include <atomic>

#include "AxisJobRecords.h"
#include "Sg.h"

class CL_SgCam : public CL_Sg {
 public:
  explicit CL_SgCam(CL_SercosDevice* pSercosDevice) : CL_Sg(pSercosDevice) {}

  int32_t Cycle() override = 0;
  // 0, or -99 when xMax <= xMin: then the limits stay as they were; the
  // modes are taken in either case. Recorded as an IEC call.
  int32_t CamRSetXLim(double dXMin, double dXMax, E_CamLimitMode eModeMin, E_CamLimitMode eModeMax);
  // As CamRSetXLim, a limit watched (mode 1) or not (mode 0).
  int32_t CamSetXLim(double dXMin, double dXMax, bool bMin, bool bMax);
  // The missing-profile message may be sent again.
  void ResetDiag();
  // Diagnosis 176 "Prof=<id in 8 hex digits>" from the profile table; 0.
  int32_t InsertNoProfilMsg(int32_t lProfilId);
  // Ends the running cam at its next cycle, which writes nothing: the
  // reference stays where the cam left it, as a terminated positioning's
  // does. From IEC tasks; the next start clears it.
  void Terminate() { m_bTerminate.store(1, std::memory_order_relaxed); }

  double* m_pdMasterPos = nullptr;
  int32_t m_lProfilId = 0;
  double m_dX0 = 0.0;
  double m_dY0 = 0.0;
  double m_dXScale = 0.0;
  double m_dYScale = 0.0;
  double m_dXMin = 0.0;
  double m_dXMax = 0.0;
  E_CamLimitMode m_eLimitModeMin = CAM_LIMIT_NOT_WATCHED;
  E_CamLimitMode m_eLimitModeMax = CAM_LIMIT_NOT_WATCHED;
  tSETPOS_JOB_LIST m_SetposStart{};
  tSETPOS_JOB_LIST m_SetposLimit{};
  bool m_bNoProfilMsg = false;
  // What the cam wrote last (the master: the reference it set; the slave:
  // the amount it added). A cycle whose profile fails writes it again, so
  // that a profile busy for one cycle moves nothing.
  double m_dLastY = 0.0;
  std::atomic<int32_t> m_bTerminate{0};

 protected:
  // The profile at x into *pdY: true, or false (reported once per start).
  bool Compute(double dX, double* pdY);
  // Ends the cam: 0, nothing written.
  int32_t End();
};

class CL_SgMCam : public CL_SgCam {
 public:
  using CL_SgCam::CL_SgCam;

  int32_t Cycle() override;
  // Start and run the first cycle at once; 0.
  int32_t CamMasterStart(const S_MJobCamMasterStart* pJob);
  int32_t CamMasterStart2(const S_MJobCamMasterStart2* pJob);

 private:
  // What both starts share, once the record's values are taken.
  int32_t Start();
};

class CL_SgSCam : public CL_SgCam {
 public:
  using CL_SgCam::CL_SgCam;

  int32_t Cycle() override;
  // As the base, and takes the axis's master cam.
  void Init(CL_Axis* pAxis);
  // Start on the master cam's master and run the first cycle at once; 0.
  int32_t CamSlaveStart(const S_SJobCamSlaveStart* pJob);
  // The stroke over the rest of the master cam's range, from the master
  // position now to its upper limit; 0.
  int32_t CamSlaveCorrect1(const S_SJobCamSlaveCorrect1* pJob);
  // Accepted; changes nothing. 0.
  int32_t CamSlaveCorrect2(const S_SJobCamSlaveCorrect2* pJob);

  CL_SgMCam* m_pMasterCam = nullptr;
};
