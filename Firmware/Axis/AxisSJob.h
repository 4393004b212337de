#pragma once
// The slave job buffer of an axis: slave cams that run on top of a master
// cam. Queued in IEC tasks under the task lock, started by the state
// machine in the real-time task. No bus phase is checked: a slave job
// only starts beside a running master cam.

#include <cstdint>

#include "AxisBuf.h"
#include "AxisJobRecords.h"

class CL_Axis;
class CL_DriveOrim;
class CL_SgSCam;

class CL_AxisSJob {
 public:
  CL_AxisSJob();
  virtual ~CL_AxisSJob();
  CL_AxisSJob(const CL_AxisSJob&) = delete;
  CL_AxisSJob& operator=(const CL_AxisSJob&) = delete;

  void Init(CL_Axis* pAxis);

  // 0 or 1 queued; -3 |X scale| below 0.1; -2 unknown profile.
  int32_t CamSlaveStart(int32_t lProfilId, double dX0, double dY0, double dXScale, double dYScale, double dXMin,
                        double dXMax, bool bLimitMin, bool bLimitMax, int32_t lJobId);
  // 0 or 1 queued; -2 unknown profile.
  int32_t CamSlaveCorrect1(int32_t lProfilId, double dYScale, double dXMin, double dXMax, bool bLimitMin,
                           bool bLimitMax, int32_t lJobId);
  // The oldest entry's job id, -1 when empty.
  int32_t GetJobId();
  // Real-time task: the generator's answer; -99 nothing to start.
  int32_t Start();
  int32_t Remove();
  // A test entry: a correction with Y scale 1 and profile 0.
  int32_t Insert();

  uint32_t GetActualEntries();
  uint32_t GetMaxEntries();
  bool GetFull();
  bool GetEmpty();

  CL_AxisBuf<S_AxisSJobBuf>* m_pBuf;
  int32_t m_lJobIdCounter = 0;
  CL_Axis* m_pAxis = nullptr;
  CL_DriveOrim* m_pDriveOrim = nullptr;
  CL_SgSCam* m_pSgSCam = nullptr;

 private:
  template <class F>
  int32_t Queue(E_SJobType eType, int32_t lJobId, F fill);
  int32_t Record(const char* pcName, int32_t lResult);
  void RecordBytes(const char* pcName, const void* pValue, int32_t lSize);
};
