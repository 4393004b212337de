#pragma once
// The records of the axes' job buffers: what a queuing operation has
// checked and converted into the drive's units (velocities per cycle,
// accelerations per cycle², jerks per cycle³), read by the generator that
// starts the job.

#include <cstdint>

#include "Setpos.h"

// What happens when the master of a cam passes a limit of its X range.
enum E_CamLimitMode : int32_t {
  CAM_LIMIT_NOT_WATCHED = 0,
  CAM_LIMIT_END = 1,      // the cam ends
  CAM_LIMIT_SETPOS = 2,   // the limit's position-setting list runs
};

enum E_MJobType : int32_t {
  MJOB_CAM_MASTER_START = 0,
  MJOB_CAM_MASTER_START2 = 1,
  MJOB_POS_START = 2,
  MJOB_POS_START3 = 3,
  MJOB_POS_START4 = 4,
  MJOB_USER_REF_GENERATOR_START = 5,
};

enum E_SJobType : int32_t {
  SJOB_CAM_SLAVE_START = 0,
  SJOB_CAM_SLAVE_CORRECT1 = 1,
};

// The kind of generator a master job started: the state machine runs a
// slave cam only beside a master cam. The value is shown in the diagnosis
// of a refused start; MGEN_NONE marks that nothing was started.
enum E_MGenType : int32_t {
  MGEN_NONE = -1,
  MGEN_CAM = 0,
  MGEN_OTHER = 1,
};

struct S_MJobPosStart {
  double dPos;
  double dVel;
  double dEndVel;
  double dAcc;
  double dDec;
  double dVerschl;  // smoothing share 0..1
  int32_t lPosMode; // 1 relative distance, 2 absolute target
};

struct S_MJobPosStart3 {
  double dPos;
  double dVel;
  double dEndVel;
  double dAcc;
  double dDec;
  double dEndAcc;
  double dJerk;  // type 3: jerk; type 4: smoothing in percent 0..100
  int32_t lPosMode;
};

struct S_MJobCamMasterStart {
  double dX0;
  double dY0;
  double dXScale;
  double dYScale;
  double dXMin;
  double dXMax;
  E_CamLimitMode eLimitModeMin;
  E_CamLimitMode eLimitModeMax;
  int32_t lProfilId;
  double* pdMasterPos;
  // 0: any slave job may start beside it; > 0 only that job id; < 0 none.
  int32_t lSJobLink;
  tSETPOS_JOB_LIST SetposJobList;
};

struct S_MJobCamMasterStart2 {
  double dX0;
  double dY0;
  double dXScale;
  double dYScale;
  double dXMin;
  double dXMax;
  E_CamLimitMode eLimitModeMin;
  E_CamLimitMode eLimitModeMax;
  int32_t lProfilId;
  double* pdMasterPos;
  tSETPOS_JOB_LIST SetposStartList;
  tSETPOS_JOB_LIST SetposLimitList;
};

// The user generator's event callback instance.
struct S_MJobUserRefGeneratorStart {
  void* pCallback;
};

struct S_AxisMJobBuf {
  E_MJobType eType;
  int32_t lJobId;
  int32_t lRefAccelerationMode;  // type 5 only: 0 or 1
  union {
    S_MJobCamMasterStart CamMasterStart;
    S_MJobCamMasterStart2 CamMasterStart2;
    S_MJobPosStart PosStart;
    S_MJobPosStart3 PosStart3;
    S_MJobUserRefGeneratorStart UserRefGeneratorStart;
  } u;
};

struct S_SJobCamSlaveStart {
  double dX0;  // added to the running master cam's X offset
  double dY0;
  double dXScale;
  double dYScale;
  double dXMin;
  double dXMax;
  bool bLimitMin;  // the cam ends when the master passes the limit
  bool bLimitMax;
  int32_t lProfilId;
};

struct S_SJobCamSlaveCorrect1 {
  double dYScale;  // the correction stroke
  double dXMin;
  double dXMax;
  bool bLimitMin;
  bool bLimitMax;
  int32_t lProfilId;
};

// Argument of a slave cam operation that does nothing; never queued.
struct S_SJobCamSlaveCorrect2 {
  double dYScale;
  double dXMin;
  double dXMax;
  bool bLimitMin;
  bool bLimitMax;
  int32_t lProfilId;
};

struct S_AxisSJobBuf {
  E_SJobType eType;
  int32_t lJobId;
  union {
    S_SJobCamSlaveStart CamSlaveStart;
    S_SJobCamSlaveCorrect1 CamSlaveCorrect1;
  } u;
};
