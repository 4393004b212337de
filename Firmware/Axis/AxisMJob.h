#pragma once
// The master job buffer of an axis: positioning, jerk-limited
// positioning, master cam and user generator jobs. The queuing operations
// (IEC tasks) check a job, convert it into the drive's units and queue it
// under the task lock; the state machine (real-time task) starts the
// oldest job on its generator with Start and drops it.
//
// Results: 0 queued, 1 queued into a full buffer (the newest entry was
// replaced); -2 master, -3 velocity or profile, -4 acceleration or X
// scale, -5 bus not in phase 4, -6 jerk, r - 5 for a position-setting
// list's refusal r; -99 nothing to start.

#include <cstdint>

#include "AxisBuf.h"
#include "AxisJobRecords.h"
#include "Kel7LogicalAddress.h"

class CL_Axis;
class CL_DriveOrim;
class CL_SetposBasis;
class CL_Sg;
class CL_SgMCam;
class CL_SgPos;
class CL_SgPos3;
class CL_SgUser;

// Test-switch bit of the console lines of the positioning and cam checks.
constexpr uint32_t kAxisJobTraceBit = 1u << 30;

class CL_AxisMJob {
 public:
  CL_AxisMJob();
  virtual ~CL_AxisMJob();
  CL_AxisMJob(const CL_AxisMJob&) = delete;
  CL_AxisMJob& operator=(const CL_AxisMJob&) = delete;

  void Init(CL_Axis* pAxis);

  // Velocity and acceleration in percent of the drive's maxima.
  int32_t PosStart(double dPos, double dVelPercent, double dAccPercent, int32_t lJobId);
  // Velocities in units/s, accelerations in units/s², smoothing in percent.
  int32_t PosStart2(double dPos, double dVel, double dEndVel, double dAcc, double dDec, double dSmoothing,
                    int32_t lPosMode, int32_t lJobId);
  // Jerk in units/s³; velocities may be negative.
  int32_t PosStart3(double dPos, double dVel, double dEndVel, double dAcc, double dDec, double dEndAcc,
                    double dJerk, int32_t lPosMode, int32_t lJobId);
  // As PosStart3 with a smoothing in percent in place of the jerk.
  int32_t PosStart4(double dPos, double dVel, double dEndVel, double dAcc, double dDec, double dEndAcc,
                    double dSmoothing, int32_t lPosMode, int32_t lJobId);
  int32_t CamMasterStart(S_LogicalAddress stMaster, int32_t lProfilId, double dX0, double dY0, double dXScale,
                         double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                         E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                         E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId);
  int32_t CamMasterSlaveStart(S_LogicalAddress stMaster, int32_t lProfilId, double dX0, double dY0,
                              double dXScale, double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                              E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                              E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId, int32_t lSJobLink);
  int32_t CamMasterStart2(S_LogicalAddress stMaster, int32_t lProfilId, double dX0, double dY0, double dXScale,
                          double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                          E_CamLimitMode eLimitMax, __EncoderList* pStartList, int32_t lStartCount,
                          __EncoderList* pLimitList, int32_t lLimitCount, int32_t lJobId);
  // Mode 0 or 1 (the generator gives the acceleration word), no phase check.
  int32_t UserRefGeneratorStart(void* pCallback, int32_t lRefAccelerationMode, int32_t lJobId);

  // Real-time task: starts the oldest job on its generator and drops it.
  // The generator's answer, -99 when there is nothing to start.
  int32_t Start(CL_Sg** ppSg, E_MGenType* peGenType, int32_t* plJobId, int32_t* plSJobLink);
  int32_t Remove();
  // A test entry: positioning to 0 with velocity and acceleration 0.
  int32_t Insert();

  uint32_t GetActualEntries();
  uint32_t GetMaxEntries();
  bool GetFull();
  bool GetEmpty();
  void Show();

  // The logical and sum encoders' containers: the master at a packed
  // address, or null. Linked by the encoders; unlinked, no master is found.
  static CL_SetposBasis* (*m_pfnLogGebFind)(int32_t lLogAdr);
  static CL_SetposBasis* (*m_pfnSumEncFind)(int32_t lLogAdr);

  CL_AxisBuf<S_AxisMJobBuf>* m_pBuf;
  int32_t m_lJobIdCounter = 0;
  CL_Axis* m_pAxis = nullptr;
  CL_DriveOrim* m_pDriveOrim = nullptr;
  CL_SgPos* m_pSgPos = nullptr;
  CL_SgPos3* m_pSgPos3 = nullptr;
  CL_SgMCam* m_pSgMCam = nullptr;
  CL_SgUser* m_pSgUser = nullptr;

 private:
  int32_t CamStart(const char* pcName, S_LogicalAddress stMaster, int32_t lProfilId, double dX0, double dY0,
                   double dXScale, double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                   E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode, double dMasterPos, E_SetPosMode eSlaveMode,
                   double dSlavePos, int32_t lJobId, int32_t lSJobLink);
  // Velocity and acceleration checks of PosStart3 and PosStart4.
  int32_t CheckPos3(double dVel, double dEndVel, double dAcc, double dDec, double dEndAcc, double dAccFactor,
                    double* pdVel, double* pdEndVel, double* pdAcc, double* pdDec, double* pdEndAcc);
  // Queues the filled entry under the task lock: 1 when it replaced the
  // newest entry of a full buffer, else 0.
  template <class F>
  int32_t Queue(E_MJobType eType, int32_t lJobId, F fill);
  int32_t Record(const char* pcName, int32_t lResult);
};

// The shared checks of the job buffers.
namespace axisjob {
// The Sercos III master exists and is in phase 4.
bool BusInPhase4();
// The profile id is non-zero and is the id of its table entry.
bool ProfileKnown(int32_t lProfilId);
}  // namespace axisjob
