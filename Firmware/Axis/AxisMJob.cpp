/*
 * Takes motion jobs from IEC tasks, checks them and hands the oldest one to a motion generator.
 * The queuing methods convert speeds and accelerations into the drive's units, refuse values out
 * of range, and pass a lambda to Queue that writes the record into the buffer's slot. Start later
 * takes the oldest slot, calls the generator that fits its type and releases the slot. Init has to
 * run first: until it has copied the drive and generator pointers from the axis, the positioning
 * calls answer -3 and Start finds no generator. Operations that go through Record or RecordValue
 * also leave their result as the axis's last call while recording is on.
 */
#include "AxisMJob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Axis.h"
#include "Diag.h"
#include "DriveOrim.h"
#include "Kel7Identifizierbar.h"
#include "ProfilContr.h"
#include "Sercos3.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "SgUser.h"
#include "TestIecPouCallContr.h"
#include "taskLib.h"

// The two lookups stay pointers so that the job code needs no encoder container itself; FindMaster
// tests each for null before calling it.
GLOBAL_SEAM_DEFINE(CL_AxisMJob, m_pfnLogGebFind, "logical encoders", 14, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_AxisMJob, m_pfnSumEncFind, "sum encoders", 14, E_SeamNeed::AtBootEnd);

namespace {

constexpr uint32_t kTypeLogGeb = 0x0D;
constexpr uint32_t kTypeSumEnc = 0x21;
// Above this the jerk cannot be planned (units/s³).
constexpr double kMaxJerk = 1e11;

// Bit 30, mask 0x40000000, of the global test switch; the check methods print their converted
// values only while it is set.
bool Tracing() { return (g_ulKel7TestSwitch & kAxisJobTraceBit) != 0; }

// The master's position value: 0, or -2 for another type or no object.
int32_t FindMaster(S_LogicalAddress stMaster, double** ppdPos) {
  const int32_t lLogAdr = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stMaster);
  // The cast to unsigned comes before the shift so that a type byte of 0x80 or more is not
  // sign-extended. Address 0x0D000003 gives 0x0D, a logical encoder.
  const uint32_t ulType = static_cast<uint32_t>(lLogAdr) >> 24;
  CL_SetposBasis* pMaster = nullptr;
  if (ulType == kTypeLogGeb && CL_AxisMJob::m_pfnLogGebFind != nullptr)
    pMaster = CL_AxisMJob::m_pfnLogGebFind(lLogAdr);
  else if (ulType == kTypeSumEnc && CL_AxisMJob::m_pfnSumEncFind != nullptr)
    pMaster = CL_AxisMJob::m_pfnSumEncFind(lLogAdr);
  // An unknown type, an unlinked lookup and an address without an object all end here, and *ppdPos
  // is left untouched. The cam methods subtract 5, so their caller sees -7.
  if (pMaster == nullptr) return -2;
  *ppdPos = pMaster->GetPositionRef();
  return 0;
}

}  // namespace

namespace axisjob {

bool BusInPhase4() { return g_pSercos3 != nullptr && g_pSercos3->m_lPhase == 4; }

// Id 0 and a missing table are refused before the index is computed. The final comparison is
// needed because an index only says where the profile would lie: the entry there may hold another
// id.
bool ProfileKnown(int32_t lProfilId) {
  if (lProfilId == 0 || g_pProfilContr == nullptr || g_pProfilContr->m_pProfileTable == nullptr) return false;
  // An index beyond the table names no profile.
  const int32_t lIndex = CL_ProfilContr::ProfilGetIndex(lProfilId);
  if (lIndex < 0) return false;
  return g_pProfilContr->m_pProfileTable[lIndex].lProfileID == lProfilId;
}

}  // namespace axisjob

CL_AxisMJob::CL_AxisMJob() : m_pBuf(new CL_AxisBuf<S_AxisMJobBuf>()) {}

CL_AxisMJob::~CL_AxisMJob() { delete m_pBuf; }

// Copies the pointers once, so the axis must have its drive and generators before this call; one
// that it creates later is not seen here. A null axis leaves the earlier drive and generator
// pointers as they were.
void CL_AxisMJob::Init(CL_Axis* pAxis) {
  m_pAxis = pAxis;
  if (pAxis == nullptr) return;
  m_pDriveOrim = pAxis->m_pDriveOrim;
  m_pSgPos = pAxis->m_pSgPos;
  m_pSgPos3 = pAxis->m_pSgPos3;
  m_pSgMCam = pAxis->m_pSgMCam;
  m_pSgUser = pAxis->m_pSgUser;
}

// Hands the result back unchanged, so that a return statement can wrap it around any outcome,
// refusals included.
int32_t CL_AxisMJob::Record(const char* pcName, int32_t lResult) {
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording())
    m_pAxis->SetLastIecPou(pcName, &lResult, sizeof lResult);
  return lResult;
}

// The fill functor writes only the job's own data; type, job id and the counter go to the buffer
// separately.
template <class F>
int32_t CL_AxisMJob::Queue(E_MJobType eType, int32_t lJobId, F fill) {
  return m_pBuf->Queue(eType, lJobId, &m_lJobIdCounter, fill);
}

// GetIntMaxVel and GetIntMaxAcc give a hundredth of the drive's limits, so multiplying by a
// percentage gives the absolute value. With 30 as the hundredth, 50 percent becomes 1500 against a
// limit of 3000.
int32_t CL_AxisMJob::PosStart(double dPos, double dVelPercent, double dAccPercent, int32_t lJobId) {
  if (m_pDriveOrim == nullptr) return Record("PosStart", -3);
  const double dIntMaxVel = m_pDriveOrim->GetIntMaxVel();
  const double dIntMaxAcc = m_pDriveOrim->GetIntMaxAcc();
  const double dVel = dIntMaxVel * dVelPercent;
  const double dAcc = dIntMaxAcc * dAccPercent;
  // Printed ahead of the checks, so that the values of a refused job can be seen too.
  if (Tracing())
    printf("CL_AxisMJob::PosStart\nMaxVel [U/T] = %f\nSetVel [U/T] = %f\nMaxAcc [U/T^2] = %f\nSetAcc [U/T^2] = %f\n",
           100.0 * dIntMaxVel, dVel, 100.0 * dIntMaxAcc, dAcc);
  // Written so that NaN fails every check; a target that is no finite
  // number is refused with the velocity's code, before anything moves.
  if (!CL_Sg::AllFinite({dPos})) return Record("PosStart", -3);
  if (!(dVel > 0.0 && dVel <= 100.0 * dIntMaxVel)) return Record("PosStart", -3);
  // Acceleration may reach 120 percent of the drive's maximum while velocity stops at 100: 110
  // percent is queued, 121 percent answers -4.
  if (!(dAcc > 0.0 && dAcc <= 120.0 * dIntMaxAcc)) return Record("PosStart", -4);
  if (!axisjob::BusInPhase4()) return Record("PosStart", -5);
  // The one acceleration serves for speeding up and braking, the end velocity is 0 and the
  // position mode is fixed at 2.
  return Record("PosStart", Queue(MJOB_POS_START, lJobId, [&](S_AxisMJobBuf& e) {
                  e.u.PosStart = {dPos, dVel, 0.0, dAcc, dAcc, 0.0, 2};
                }));
}

// Works on absolute values instead of percentages: everything is converted to the drive's time
// unit first, then compared with the full limits.
int32_t CL_AxisMJob::PosStart2(double dPos, double dVel, double dEndVel, double dAcc, double dDec, double dSmoothing,
                               int32_t lPosMode, int32_t lJobId) {
  if (m_pDriveOrim == nullptr) return Record("PosStart2", -3);
  const double dVmax = 100.0 * m_pDriveOrim->GetIntMaxVel();
  const double dAmax = 100.0 * m_pDriveOrim->GetIntMaxAcc();
  const double v = CL_DriveOrim::Vel_UpS2UpT(dVel);
  const double e = CL_DriveOrim::Vel_UpS2UpT(dEndVel);
  const double a = CL_DriveOrim::Acc_UpSS2UpTT(dAcc);
  const double d = CL_DriveOrim::Acc_UpSS2UpTT(dDec);
  // Brings the smoothing from percent to a share between 0 and 1: 50 gives 0.5, 150 gives 1.0, and
  // -5 or NaN gives 0. A bad smoothing is therefore corrected and does not refuse the job.
  double dShare = dSmoothing / 100.0;
  if (dSmoothing > 100.0) dShare = 1.0;
  if (!(dSmoothing >= 0.0) && !(dSmoothing > 100.0)) dShare = 0.0;
  if (Tracing())
    printf("CL_AxisMJob::PosStart2\nMaxVel [U/T] = %f\nSetVel [U/T] = %f\nSetEndVel [U/T] = %f\n"
           "MaxAcc [U/T^2] = %f\nSetAcc [U/T^2] = %f\nSetDec [U/T^2] = %f\ndVerschl = %f\n",
           dVmax, v, e, dAmax, a, d, dShare);
  if (!CL_Sg::AllFinite({dPos})) return Record("PosStart2", -3);
  if (!(v > 0.0 && v <= dVmax)) return Record("PosStart2", -3);
  // An end velocity of 0 is a normal stop and passes; a negative one is refused here, unlike in
  // PosStart3 and PosStart4.
  if (!(e >= 0.0 && e <= dVmax)) return Record("PosStart2", -3);
  if (!(a > 0.0 && a <= dAmax)) return Record("PosStart2", -4);
  if (!(d > 0.0 && d <= dAmax)) return Record("PosStart2", -4);
  if (!axisjob::BusInPhase4()) return Record("PosStart2", -5);
  return Record("PosStart2", Queue(MJOB_POS_START, lJobId, [&](S_AxisMJobBuf& en) {
                  en.u.PosStart = {dPos, v, e, a, d, dShare, lPosMode};
                }));
}

// Reads m_pDriveOrim without a test, so the caller must have checked it. The five outputs are
// written before the checks and hold converted values even when the result is -3 or -4; use them
// only after a 0.
int32_t CL_AxisMJob::CheckPos3(double dVel, double dEndVel, double dAcc, double dDec, double dEndAcc,
                               double dAccFactor, double* pdVel, double* pdEndVel, double* pdAcc, double* pdDec,
                               double* pdEndAcc) {
  const double dVmax = 100.0 * m_pDriveOrim->GetIntMaxVel();
  // The factor widens the acceleration limit: PosStart3 passes 1.0, PosStart4 passes 1.0001, which
  // turns a limit of 5000 into 5000.5.
  const double dAmax = 100.0 * m_pDriveOrim->GetIntMaxAcc() * dAccFactor;
  *pdVel = CL_DriveOrim::Vel_UpS2UpT(dVel);
  *pdEndVel = CL_DriveOrim::Vel_UpS2UpT(dEndVel);
  *pdAcc = CL_DriveOrim::Acc_UpSS2UpTT(dAcc);
  *pdDec = CL_DriveOrim::Acc_UpSS2UpTT(dDec);
  *pdEndAcc = CL_DriveOrim::Acc_UpSS2UpTT(dEndAcc);
  if (Tracing())
    printf("MaxVel [U/T] = %f\nSetVel [U/T] = %f\nSetEndVel [U/T] = %f\nMaxAcc [U/T^2] = %f\nSetAcc [U/T^2] = %f\n"
           "SetDec [U/T^2] = %f\n",
           dVmax, *pdVel, *pdEndVel, dAmax, *pdAcc, *pdDec);
  // Magnitudes are compared because the sign gives a direction. A velocity of exactly 0 is
  // refused, an end velocity of 0 is not. The negated form also catches NaN, for which each
  // comparison with <= is false.
  if (!(std::fabs(*pdVel) <= dVmax) || *pdVel == 0.0 || !(std::fabs(*pdEndVel) <= dVmax)) return -3;
  if (!(*pdAcc > 0.0 && *pdAcc <= dAmax)) return -4;
  if (!(*pdDec > 0.0 && *pdDec <= dAmax)) return -4;
  if (!(std::fabs(*pdEndAcc) <= dAmax)) return -4;
  return 0;
}

int32_t CL_AxisMJob::PosStart3(double dPos, double dVel, double dEndVel, double dAcc, double dDec, double dEndAcc,
                               double dJerk, int32_t lPosMode, int32_t lJobId) {
  if (m_pDriveOrim == nullptr) return Record("PosStart3", -3);
  if (Tracing()) printf("CL_AxisMJob::PosStart3\n");
  if (!CL_Sg::AllFinite({dPos})) return Record("PosStart3", -3);
  double v, e, a, d, s;
  const int32_t r = CheckPos3(dVel, dEndVel, dAcc, dDec, dEndAcc, 1.0, &v, &e, &a, &d, &s);
  if (r != 0) return Record("PosStart3", r);
  // A jerk has the time unit to the third power: the velocity conversion handles one of them and
  // the acceleration conversion the other two. The limit takes the same path, so both sides of the
  // check are in the drive's units.
  const double j = CL_DriveOrim::Acc_UpSS2UpTT(CL_DriveOrim::Vel_UpS2UpT(dJerk));
  const double dJmax = CL_DriveOrim::Acc_UpSS2UpTT(CL_DriveOrim::Vel_UpS2UpT(kMaxJerk));
  if (Tracing()) printf("dJerk = %f\ndMaxJerk = %f\ndMinJerk = %f\n", j, dJmax, 0.0);
  if (!(j > 0.0 && j <= dJmax)) return Record("PosStart3", -6);
  if (!axisjob::BusInPhase4()) return Record("PosStart3", -5);
  return Record("PosStart3", Queue(MJOB_POS_START3, lJobId, [&](S_AxisMJobBuf& en) {
                  en.u.PosStart3 = {dPos, v, e, a, d, s, j, lPosMode};
                }));
}

// Shares the PosStart3 record: its seventh field holds the smoothing here and the jerk there. Only
// the job type tells them apart, which is why Start passes the type to the generator along with
// the record.
int32_t CL_AxisMJob::PosStart4(double dPos, double dVel, double dEndVel, double dAcc, double dDec, double dEndAcc,
                               double dSmoothing, int32_t lPosMode, int32_t lJobId) {
  if (m_pDriveOrim == nullptr) return Record("PosStart4", -3);
  if (Tracing()) printf("CL_AxisMJob::PosStart4\n");
  if (!CL_Sg::AllFinite({dPos})) return Record("PosStart4", -3);
  double v, e, a, d, s;
  const int32_t r = CheckPos3(dVel, dEndVel, dAcc, dDec, dEndAcc, 1.0001, &v, &e, &a, &d, &s);
  if (r != 0) return Record("PosStart4", r);
  // Limited to 0 to 100 and kept in percent, not turned into a share as PosStart2 does. NaN passes
  // the first test unchanged and becomes 0 in the second.
  double dSmooth = dSmoothing;
  if (dSmooth > 100.0) dSmooth = 100.0;
  if (!(dSmooth >= 0.0)) dSmooth = 0.0;
  if (Tracing()) printf("dSmooth = %f\n", dSmooth);
  if (!axisjob::BusInPhase4()) return Record("PosStart4", -5);
  return Record("PosStart4", Queue(MJOB_POS_START4, lJobId, [&](S_AxisMJobBuf& en) {
                  en.u.PosStart3 = {dPos, v, e, a, d, s, dSmooth, lPosMode};
                }));
}

// Common path of CamMasterStart and CamMasterSlaveStart; pcName is the name under which the result
// is recorded. The first failing check decides the code, so changing their order changes what a
// caller sees for a job with several errors.
int32_t CL_AxisMJob::CamStart(const char* pcName, S_LogicalAddress stMaster, int32_t lProfilId, double dX0,
                              double dY0, double dXScale, double dYScale, double dXMin, double dXMax,
                              E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode,
                              double dMasterPos, E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId,
                              int32_t lSJobLink) {
  __EncoderList stList{};
  // Entry 0 sets the master's position and entry 1 this axis's own. Both are prepared now, in the
  // calling task, and travel with the job as a ready list.
  stList.Encoder[0] = {stMaster, static_cast<int16_t>(eMasterMode), dMasterPos};
  const S_LogicalAddress stOwn = (m_pAxis != nullptr) ? CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(
                                                            m_pAxis->GibLogAdr())
                                                      : S_LogicalAddress{};
  stList.Encoder[1] = {stOwn, static_cast<int16_t>(eSlaveMode), dSlavePos};
  tSETPOS_JOB_LIST stJobs{};
  int32_t r = CL_Setpos::SetposGroupPrep(&stList, 2, &stJobs);
  // Subtracting 5 moves the list's codes below the cam's own: -1 becomes -6, -3 becomes -8.
  if (r != 0) return Record(pcName, r - 5);
  // Offsets, scales, limits and set positions that are no finite numbers
  // are refused with the scale's code: the cam would write them.
  if (!CL_Sg::AllFinite({dX0, dY0, dXScale, dYScale, dXMin, dXMax, dMasterPos, dSlavePos}))
    return Record(pcName, -4);
  // The magnitude counts, so a mirrored cam with -0.5 passes while 0.05 and 0 answer -4.
  if (!(std::fabs(dXScale) >= 0.1)) return Record(pcName, -4);
  if (!axisjob::ProfileKnown(lProfilId)) {
    if (Tracing()) printf("%s : lProfilId not OK!\n", pcName);
    return Record(pcName, -3);
  }
  double* pdMasterPos = nullptr;
  r = FindMaster(stMaster, &pdMasterPos);
  if (r != 0) return Record(pcName, r - 5);
  if (!axisjob::BusInPhase4()) return Record(pcName, -5);
  // The job carries a pointer to the master's position, not its present value, so the master
  // object has to outlive the queued job and the cam that follows it.
  return Record(pcName, Queue(MJOB_CAM_MASTER_START, lJobId, [&](S_AxisMJobBuf& e) {
                  S_MJobCamMasterStart& c = e.u.CamMasterStart;
                  c = {dX0, dY0, dXScale, dYScale, dXMin, dXMax, eLimitMin, eLimitMax, lProfilId, pdMasterPos,
                       lSJobLink, stJobs};
                }));
}

// Passes 0 as link to a slave job, the same value Start reports for jobs that carry no link.
int32_t CL_AxisMJob::CamMasterStart(S_LogicalAddress stMaster, int32_t lProfilId, double dX0, double dY0,
                                    double dXScale, double dYScale, double dXMin, double dXMax,
                                    E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode,
                                    double dMasterPos, E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId) {
  return CamStart("CamMasterStart", stMaster, lProfilId, dX0, dY0, dXScale, dYScale, dXMin, dXMax, eLimitMin,
                  eLimitMax, eMasterMode, dMasterPos, eSlaveMode, dSlavePos, lJobId, 0);
}

int32_t CL_AxisMJob::CamMasterSlaveStart(S_LogicalAddress stMaster, int32_t lProfilId, double dX0, double dY0,
                                         double dXScale, double dYScale, double dXMin, double dXMax,
                                         E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax,
                                         E_SetPosMode eMasterMode, double dMasterPos, E_SetPosMode eSlaveMode,
                                         double dSlavePos, int32_t lJobId, int32_t lSJobLink) {
  return CamStart("CamMasterSlaveStart", stMaster, lProfilId, dX0, dY0, dXScale, dYScale, dXMin, dXMax, eLimitMin,
                  eLimitMax, eMasterMode, dMasterPos, eSlaveMode, dSlavePos, lJobId, lSJobLink);
}

// Takes two position-setting lists from the caller where CamStart builds one itself, and checks
// scale, profile and master before them.
int32_t CL_AxisMJob::CamMasterStart2(S_LogicalAddress stMaster, int32_t lProfilId, double dX0, double dY0,
                                     double dXScale, double dYScale, double dXMin, double dXMax,
                                     E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax, __EncoderList* pStartList,
                                     int32_t lStartCount, __EncoderList* pLimitList, int32_t lLimitCount,
                                     int32_t lJobId) {
  if (Tracing()) printf("CL_AxisMJob::CamMasterStart2  ProfilId = %d\n", lProfilId);
  if (!CL_Sg::AllFinite({dX0, dY0, dXScale, dYScale, dXMin, dXMax})) return Record("CamMasterStart2", -4);
  if (!(std::fabs(dXScale) >= 0.1)) return Record("CamMasterStart2", -4);
  if (!axisjob::ProfileKnown(lProfilId)) return Record("CamMasterStart2", -3);
  double* pdMasterPos = nullptr;
  int32_t r = FindMaster(stMaster, &pdMasterPos);
  if (r != 0) return Record("CamMasterStart2", r - 5);
  // A missing list is a list without entries.
  tSETPOS_JOB_LIST stStart{}, stLimit{};
  // A null list gets -3 without a call, which reaches the caller as -8.
  r = (pStartList == nullptr) ? -3 : CL_Setpos::SetposGroupPrep(pStartList, lStartCount, &stStart);
  if (r != 0) return Record("CamMasterStart2", r - 5);
  r = (pLimitList == nullptr) ? -3 : CL_Setpos::SetposGroupPrep(pLimitList, lLimitCount, &stLimit);
  if (r != 0) return Record("CamMasterStart2", r - 5);
  // The lists' values are tested after the preparation, up to the prepared lCount; a single value
  // that is not finite refuses the whole job with -4.
  for (const tSETPOS_JOB_LIST* pJobs : {&stStart, &stLimit})
    for (int32_t i = 0; i < pJobs->lCount; i++)
      if (!CL_Sg::AllFinite({pJobs->Value[i]})) return Record("CamMasterStart2", -4);
  if (!axisjob::BusInPhase4()) return Record("CamMasterStart2", -5);
  return Record("CamMasterStart2", Queue(MJOB_CAM_MASTER_START2, lJobId, [&](S_AxisMJobBuf& e) {
                  e.u.CamMasterStart2 = {dX0,       dY0,       dXScale,   dYScale,     dXMin,   dXMax,
                                         eLimitMin, eLimitMax, lProfilId, pdMasterPos, stStart, stLimit};
                }));
}

int32_t CL_AxisMJob::UserRefGeneratorStart(void* pCallback, int32_t lRefAccelerationMode, int32_t lJobId) {
  // The cast turns negative modes into large numbers, so one comparison covers both ends: -1
  // becomes 4294967295 and is refused.
  if (static_cast<uint32_t>(lRefAccelerationMode) >= 2) return -2;
  if (pCallback == nullptr) return -3;
  return Queue(MJOB_USER_REF_GENERATOR_START, lJobId, [&](S_AxisMJobBuf& e) {
    // The mode lies outside the union, next to the job's type, because Start needs it for the
    // drive before the generator runs.
    e.lRefAccelerationMode = lRefAccelerationMode;
    e.u.UserRefGeneratorStart.pCallback = pCallback;
  });
}

// Returns -99 without touching the outputs when the buffer is empty or the type unknown. If only
// the generator is missing, the result is also -99, but the outputs are set, with a null
// generator, and the job is dropped.
int32_t CL_AxisMJob::Start(CL_Sg** ppSg, E_MGenType* peGenType, int32_t* plJobId, int32_t* plSJobLink) {
  // Done before looking for a job, so that an external mode left by an earlier user generator ends
  // even if nothing is queued.
  if (m_pDriveOrim != nullptr) m_pDriveOrim->SetRefAccelerationMode(REF_ACCELERATION_MODE_INTERNAL);
  S_AxisMJobBuf* p = m_pBuf->RemoveBegin();
  if (p == nullptr) return -99;
  int32_t lResult = -99;
  CL_Sg* pSg = nullptr;
  // Only the two cam jobs change this to MGEN_CAM.
  E_MGenType eGen = MGEN_OTHER;
  int32_t lLink = 0;
  switch (p->eType) {
    case MJOB_CAM_MASTER_START:
      pSg = m_pSgMCam;
      eGen = MGEN_CAM;
      lLink = p->u.CamMasterStart.lSJobLink;
      if (m_pSgMCam != nullptr) lResult = m_pSgMCam->CamMasterStart(&p->u.CamMasterStart);
      break;
    case MJOB_CAM_MASTER_START2:
      pSg = m_pSgMCam;
      eGen = MGEN_CAM;
      if (m_pSgMCam != nullptr) lResult = m_pSgMCam->CamMasterStart2(&p->u.CamMasterStart2);
      break;
    case MJOB_POS_START:
      pSg = m_pSgPos;
      if (m_pSgPos != nullptr) lResult = m_pSgPos->StartPosStart(&p->u.PosStart);
      break;
    // Both types use the same record and generator; p->eType says whether the seventh field is a
    // jerk or a smoothing.
    case MJOB_POS_START3:
    case MJOB_POS_START4:
      pSg = m_pSgPos3;
      if (m_pSgPos3 != nullptr) lResult = m_pSgPos3->StartPosStart(&p->u.PosStart3, p->eType);
      break;
    case MJOB_USER_REF_GENERATOR_START:
      pSg = m_pSgUser;
      // Set ahead of the generator's start, so the drive already has the right acceleration source
      // when the generator begins. Mode 1 selects external, mode 0 internal.
      if (m_pDriveOrim != nullptr)
        m_pDriveOrim->SetRefAccelerationMode(p->lRefAccelerationMode == 1 ? REF_ACCELERATION_MODE_EXTERNAL
                                                                          : REF_ACCELERATION_MODE_INTERNAL);
      if (m_pSgUser != nullptr) lResult = m_pSgUser->Start(&p->u.UserRefGeneratorStart);
      break;
    default:
      // An entry of no known type is dropped, nothing started.
      m_pBuf->RemoveEnd();
      return -99;
  }
  if (ppSg != nullptr) *ppSg = pSg;
  if (peGenType != nullptr) *peGenType = eGen;
  if (plSJobLink != nullptr) *plSJobLink = lLink;
  // p points into the buffer's slot, so the job id must be read before RemoveEnd releases it.
  if (plJobId != nullptr) *plJobId = p->lJobId;
  m_pBuf->RemoveEnd();
  return lResult;
}

// Drops the oldest job without starting it and answers 0 even when the buffer was empty. The task
// lock keeps other tasks from running between taking the slot and releasing it.
int32_t CL_AxisMJob::Remove() {
  taskLock();
  if (m_pBuf->RemoveBegin() != nullptr) m_pBuf->RemoveEnd();
  if (m_pDriveOrim != nullptr) m_pDriveOrim->SetRefAccelerationMode(REF_ACCELERATION_MODE_INTERNAL);
  taskUnlock();
  return Record("Remove", 0);
}

int32_t CL_AxisMJob::Insert() {
  taskLock();
  // Read before the insertion, which may itself fill the buffer; afterwards a job that took the
  // last free slot could not be told from one that replaced an entry.
  const bool bFull = m_pBuf->GetFull();
  S_AxisMJobBuf* p = m_pBuf->InsertBegin();
  // Bypasses the checks of PosStart, which would refuse a velocity of 0 with -3. Fields not
  // written here keep what the slot last held.
  p->eType = MJOB_POS_START;
  p->u.PosStart.dPos = 0.0;
  p->u.PosStart.dVel = 0.0;
  p->u.PosStart.dAcc = 0.0;
  m_pBuf->InsertEnd();
  taskUnlock();
  return Record("Insert", bFull ? 1 : 0);
}

namespace {
// A template because the queries return both uint32_t and bool, and the recorded size has to match
// the type.
template <class V>
V RecordValue(CL_Axis* pAxis, const char* pcName, V v) {
  if (pAxis != nullptr && CL_TestIecPouCallContr::Recording()) pAxis->SetLastIecPou(pcName, &v, sizeof v);
  return v;
}
}  // namespace

uint32_t CL_AxisMJob::GetActualEntries() { return RecordValue(m_pAxis, "GetActualEntries", m_pBuf->GetActualEntries()); }
uint32_t CL_AxisMJob::GetMaxEntries() { return RecordValue(m_pAxis, "GetMaxEntries", m_pBuf->GetMaxEntries()); }
bool CL_AxisMJob::GetFull() { return RecordValue(m_pAxis, "GetFull", m_pBuf->GetFull()); }
bool CL_AxisMJob::GetEmpty() { return RecordValue(m_pAxis, "GetEmpty", m_pBuf->GetEmpty()); }

void CL_AxisMJob::Show() {
  printf("CL_AxisMJob m_pAxis = %p\n", static_cast<void*>(m_pAxis));
  printf("CL_AxisMJob m_pSgPos = %p\n", static_cast<void*>(m_pSgPos));
  printf("CL_AxisMJob m_pSgPos3 = %p\n", static_cast<void*>(m_pSgPos3));
  printf("CL_AxisMJob m_pSgMCam = %p\n", static_cast<void*>(m_pSgMCam));
  printf("CL_AxisMJob m_pDriveOrim = %p\n", static_cast<void*>(m_pDriveOrim));
  printf("CL_AxisMJob this = %p\n", static_cast<void*>(this));
  m_pBuf->BufShow();
}
