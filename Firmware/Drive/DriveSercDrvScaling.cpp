// The generic drive's unit factors and limits, all from its axis's
// parameters: the drive itself tells nothing of its feed, encoder or motor.
#include <cmath>
#include <cstring>

#include "Axis.h"
#include "DriveSercDrv.h"
#include "GlobalDebug.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3.h"
#include "TestIecPouCallContr.h"

namespace {

constexpr int kComp = 22;
constexpr int kMod = 1;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMaxPeakCurrent = 1000000;  // mA
constexpr float kMinJGesamt = 0.1f;
constexpr float kMaxJGesamt = 1000000.0f;

// The fallback of 1 keeps the divisions by the cycle time in CalculateParams defined before the
// registry exists.
double CycleTimeMs() {
  return g_pObjVerwObjektContr != nullptr ? static_cast<double>(CL_ObjVerwObjektContr::s_lSercosCycleTime) : 1.0;
}

// Without a master the answer is -1, which is neither 2 nor 3, so CalculateParams refuses.
int32_t MasterPhase() { return g_pSercos3 != nullptr ? g_pSercos3->m_lPhase : -1; }

// Copies byte by byte, so pBuffer needs no alignment but must hold sizeof(V) bytes; on null, rv
// stays unset and the caller must not read it.
template <class V>
bool Take(const void* pBuffer, V& rv) {
  if (pBuffer == nullptr) return false;
  std::memcpy(&rv, pBuffer, sizeof rv);
  return true;
}

}  // namespace

// T squared, 1 where the master or the registry does not exist.
double CL_DriveSercDrv::CycleFactor() const {
  if (g_pSercos3 == nullptr || g_pObjVerwObjektContr == nullptr) return 1.0;
  const double dT = CycleTimeMs();
  return dT * dT;
}

// Copies the user parameters into the working members, then derives factors and limits from them.
// The feed per motor revolution comes first, as everything after it builds on it. A refused call
// changes none of them.
int32_t CL_DriveSercDrv::CalculateParams() {
  const int32_t lPhase = MasterPhase();
  if (m_ParType <= 2 || (lPhase != 2 && lPhase != 3)) {
    if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(kComp, kMod, 3, __LINE__, "Error! Wrong Phase.\n");
    RecordCall("CalculateParams", -1);
    return -1;
  }
  const double dT = CycleTimeMs();
  m_dDirection = m_bDirectionUser ? 1.0 : -1.0;
  m_dFeedConstant = m_dFeedConstantUser;
  m_lGearIn = m_lGearInUser;
  m_lGearOut = m_lGearOutUser;
  m_ulFeedbackResolution = m_ulFeedbackResolutionUser;
  m_ulModuloValue = m_ulModuloValueUser;
  // Feed per motor revolution: gear 1 in, 4 out and a feed constant of 10 give 2.5.
  m_dIntFeedConstant = m_lGearIn * m_dFeedConstant / m_lGearOut;

  m_fMaxSpeed = m_uwNominalSpeed;
  m_fMaxVel = static_cast<float>(m_uwNominalSpeed * m_dIntFeedConstant / 60.0);
  // On an active drive the user limit can only lower the computed one; on a virtual drive it
  // replaces it, even upwards. 0 means no user limit.
  if (m_fMaxVelUser > 0.0f) {
    if (m_lSlaveType == SLAVETYPE_ACTIVE) {
      if (m_fMaxVelUser < m_fMaxVel) m_fMaxVel = m_fMaxVelUser;
    } else if (m_lSlaveType == SLAVETYPE_VIRTUAL) {
      m_fMaxVel = m_fMaxVelUser;
    }
  }
  m_fIntMaxVel = static_cast<float>(m_fMaxVel * dT / 100000.0);

  // The parameter's range keeps the resolution above 0; a value set by
  // hand to 0 must not give infinite factors.
  const uint32_t ulResolution = m_ulFeedbackResolution != 0 ? m_ulFeedbackResolution : 1u;
  m_dUnitsPerIncr = m_dIntFeedConstant / ulResolution;
  m_dUnitsPerIncrDirection = m_dUnitsPerIncr * m_dDirection;
  m_dIncr2Unit = 1000.0 / dT;
  // One increment per cycle as units per second: 0.01 units per increment at 2 ms gives 5.
  m_dUnitsSecPerIncrCyc = 1000.0 * m_dUnitsPerIncr / dT;
  m_dUnitsSecSecPerIncrCycCyc = 1000.0 * 1000.0 * m_dUnitsPerIncr / (dT * dT);
  m_dSpeedToUnitsSec = m_dUnitsPerIncr * m_dNormVelConst;

  // Must be set before the call below, because CalcMaxAcc does nothing while it is false.
  m_bCalculateParams = true;
  const int32_t lResult = CalcMaxAcc();
  // A run in phase 2 computes the same values but leaves m_ParType as it was.
  if (lPhase == 3) {
    m_ParType = E_PAR_TYPE_CALCULATED;
    m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
  }
  RecordCall("CalculateParams", lResult);
  return lResult;
}

// Returns 0 before the first CalculateParams, so the setters can store values early without
// reporting an error.
int32_t CL_DriveSercDrv::CalcMaxAcc() {
  if (!m_bCalculateParams) return 0;
  m_fTorqueConstant = static_cast<float>(m_stTorqueConstant.dNormValue);
  m_lDrivePeakCurrentmA = m_lMotorPeakC < m_lControllerPeakC ? m_lMotorPeakC : m_lControllerPeakC;
  m_dMaxTorqueLimit = m_lDrivePeakCurrentmA * static_cast<double>(m_fTorqueConstant);
  const double dJ = 0.0001 * static_cast<double>(m_fJGesamt);
  m_dTotalReducedInertia = dJ;
  const double c = CycleFactor();
  // Both are divisors below. On -1 the acceleration limits keep their previous values.
  if (dJ == 0.0 || c == 0.0) return -1;
  // Current times torque constant is torque; divided by inertia and 2 pi it is revolutions per
  // second squared, and the feed turns that into units. The 1000 converts mA to A, and 0.8 uses
  // only four fifths of the peak current.
  m_dIntMaxAcc = static_cast<float>((0.8 * m_lDrivePeakCurrentmA * m_dIntFeedConstant * c * m_fTorqueConstant) /
                                    (dJ * 1000.0 * 100000000.0 * 2.0 * kPi));
  m_fMaxAcc = static_cast<float>(m_dIntMaxAcc * 100000000.0 / c);
  if (m_fMaxAccUser > 0.0f) {
    const bool bActiveAndBelow = m_lSlaveType == SLAVETYPE_ACTIVE && m_fMaxAcc > m_fMaxAccUser;
    if (bActiveAndBelow || m_lSlaveType == SLAVETYPE_VIRTUAL) {
      m_fMaxAcc = m_fMaxAccUser;
      // Inverse of the scaling above, so both forms of the limit stay in step.
      m_dIntMaxAcc = static_cast<float>(m_fMaxAccUser * c / 100000000.0);
    }
  }
  return 0;
}

int32_t CL_DriveSercDrv::SetNominalSpeed(void* pBuffer) {
  uint16_t uw;
  if (!Take(pBuffer, uw)) return -1;
  m_uwNominalSpeed = uw;
  // Before the first CalculateParams there is no feed per revolution to use, so the speed is only
  // stored for that run.
  if (m_bCalculateParams) {
    m_fMaxSpeed = uw;
    m_fMaxVel = static_cast<float>(uw * m_dIntFeedConstant / 60.0);
    m_fIntMaxVel = static_cast<float>(m_fMaxVel * CycleTimeMs() / 100000.0);
  }
  return 0;
}

int32_t CL_DriveSercDrv::SetTorqueConstantSet(void* pBuffer) {
  uint16_t uw;
  if (!Take(pBuffer, uw)) return -1;
  m_stTorqueConstant.uwSerc3Value = uw;
  // CalcMaxAcc reads the normalised value, not the raw word.
  SetSercosUINT16NormValue(m_stTorqueConstant);
  return 0;
}

// The write methods run without the framework's range check: each checks
// its own limits.
int32_t CL_DriveSercDrv::SetMotorPeakC(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || l < 0 || l > kMaxPeakCurrent) return ERR_KEL7_PAR_OUT_GRENZEN;
  m_lMotorPeakC = l;
  // Set here as well, because CalcMaxAcc returns early before the first CalculateParams.
  m_lDrivePeakCurrentmA = l < m_lControllerPeakC ? l : m_lControllerPeakC;
  return CalcMaxAcc();
}

int32_t CL_DriveSercDrv::SetControllerPeakC(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || l < 0 || l > kMaxPeakCurrent) return ERR_KEL7_PAR_OUT_GRENZEN;
  m_lControllerPeakC = l;
  m_lDrivePeakCurrentmA = l < m_lMotorPeakC ? l : m_lMotorPeakC;
  return 0;
}

int32_t CL_DriveSercDrv::SetJGesamt(void* pBuffer) {
  float f;
  // Written so that NaN is refused too.
  if (!Take(pBuffer, f) || !(f >= kMinJGesamt && f <= kMaxJGesamt)) return ERR_KEL7_PAR_OUT_GRENZEN;
  // At least 0.1 here, so the inertia cannot be the zero divisor that CalcMaxAcc rejects.
  m_fJGesamt = f;
  return CalcMaxAcc();
}
