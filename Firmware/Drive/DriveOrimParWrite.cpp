// The write methods of the drive's settings: each checks its limits, keeps
// the value, turns it into the drive's raw word and, once the drive's data
// are calculated and its state and firmware allow, writes it over the
// service channel. Before that the run-up writes the kept values in phase
// 3 through the same methods.
#include <cmath>
#include <cstring>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisSm.h"
#include "DriveOrim.h"
#include "ObjVerwObjektContr.h"
#include "PhaseSg.h"
#include "Sercos3Slave.h"
#include "intLib.h"
#include "taskLib.h"

namespace {

constexpr uint16_t P(uint16_t n) { return static_cast<uint16_t>(0x8000u | n); }

// The drive's IDNs of these settings.
constexpr uint16_t kIdnTrackingDeviationLimit = P(1);
constexpr uint16_t kIdnPosPGain = P(2);
constexpr uint16_t kIdnCurrPGain = P(8);
constexpr uint16_t kIdnCurrIGain = P(10);
constexpr uint16_t kIdnCurrFeedForw = P(12);
constexpr uint16_t kIdnVelFilter = P(13);
constexpr uint16_t kIdnCurrRefFilter = P(14);
constexpr uint16_t kIdnVelLoad = P(19);
constexpr uint16_t kIdnStaticFriction = P(27);
constexpr uint16_t kIdnViscousFriction = P(28);
constexpr uint16_t kIdnPhaseCheck = P(606);
constexpr uint16_t kIdnTestSwitch = P(616);
constexpr uint16_t kIdnBrakeDisconnectionTime = P(621);
constexpr uint16_t kIdnBrakeCouplingTime = P(622);
constexpr uint16_t kIdnStopTimeLim = P(626);
constexpr uint16_t kIdnTestSwitch1 = P(627);
constexpr uint16_t kIdnTestSwitch2 = P(628);
constexpr uint16_t kIdnLoggerMask = P(1017);
constexpr uint16_t kIdnMainsVoltageMode = P(1021);
constexpr uint16_t kIdnMotorTemperatureMonitoring = P(1023);
constexpr uint16_t kIdnEnergyMeasurementEnable = P(1050);
constexpr uint16_t kIdnMotorConnectionTest = P(1057);
constexpr uint16_t kIdnVoltageFeedForwardMode = P(1068);
// P-0-1078.0.1: structure element 1 in bits 16 to 23.
constexpr uint32_t kEidnMotorCommutationControl = 0x00010000u | P(1078);

// The firmware each row needs, as the last version that lacks it.
constexpr int32_t kFWTestSwitch12 = 1011;
constexpr int32_t kFWStopTimeLim = 1011;
constexpr int32_t kFWCurrFeedForw = 1189;
constexpr int32_t kFWFriction = 1329999;
constexpr int32_t kFWBrakeTimes = 1329999;
constexpr int32_t kFWOptions = 1329999;
constexpr int32_t kFWMonitoring = 1339999;

constexpr int32_t kTrackingDeviationMaxIncr = 262144000;
constexpr double kYOffsetLimit = 9999999.999;

// The new value from the framework's buffer; false for none.
template <class V>
bool Take(const void* pBuffer, V& rv) {
  if (pBuffer == nullptr) return false;
  std::memcpy(&rv, pBuffer, sizeof rv);
  return true;
}

// Written so that NaN fails.
template <class V>
bool InRange(V v, V lo, V hi) {
  return v >= lo && v <= hi;
}

// d truncated into [-2^31, 2^31); false where it does not fit (NaN too).
bool Fits32(double d, int32_t& rl) {
  if (!(d >= -2147483648.0 && d < 2147483648.0)) return false;
  rl = static_cast<int32_t>(d);
  return true;
}

// 10^e x value / f as the drive's 32-bit raw word.
bool Raw32(double dValue, uint32_t ulFactor, int32_t lExponent, int32_t& rl) {
  S_SercParameterUINT32 st{0, ulFactor, lExponent, dValue};
  if (CL_DriveOrim::SetSercosUINT32Serc3Value(st) == 0) return false;
  rl = static_cast<int32_t>(st.ulSerc3Value);
  return true;
}

// A first-order filter of time constant p ms sampled every dTv ms, scaled
// to the drive's full scale; below 0.01 ms the filter is passed through.
double FilterCoefficient(double p, double dTv, uint32_t ulFullScale) {
  if (p < 0.01) return ulFullScale;
  return (1.0 - std::exp(-dTv / p)) * ulFullScale;
}

}  // namespace

// ---------------------------------------------------------------------
// Gates and writes.

CL_Sercos3Slave* CL_DriveOrim::AxisSercos3Slave() const {
  return m_pAxis != nullptr ? m_pAxis->m_pSercos3Slave : nullptr;
}

int32_t CL_DriveOrim::WriteWord(uint16_t uwIdn, uint16_t uwValue) {
  return ServiceData(S_DriveServiceData::WRITE, uwIdn, &uwValue, sizeof uwValue);
}

int32_t CL_DriveOrim::WriteLong(uint16_t uwIdn, uint32_t ulValue) {
  return ServiceData(S_DriveServiceData::WRITE, uwIdn, &ulValue, sizeof ulValue);
}

int32_t CL_DriveOrim::WriteVelLoad() {
  if (!Active()) return 0;
  // The three words as one set: an inertia change in another task must
  // not mix into them.
  int32_t al[3];
  taskLock();
  std::memcpy(al, m_plVelLoad, sizeof al);
  taskUnlock();
  return ServiceData(S_DriveServiceData::WRITE_VARIABLE, kIdnVelLoad, al, sizeof al);
}

// ---------------------------------------------------------------------
// Control loop.

int32_t CL_DriveOrim::SetPosPGain(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 100.0f)) return kErrOutOfLimits;
  m_fPosPGain = p;
  if (!Calculated()) return 0;
  int32_t lRaw;
  if (!Raw32(1000.0 * p / (524288.0 * m_dVelocityConversionFactor), 39063, 7, lRaw))
    return ERR_OBJVERW_INTERNAL_OVERFLOW;
  return Active() ? WriteLong(kIdnPosPGain, static_cast<uint32_t>(lRaw)) : 0;
}

int32_t CL_DriveOrim::SetCurrPGain(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 100.0f)) return kErrOutOfLimits;
  m_fCurrPGain = p;
  if (!Calculated()) return 0;
  int32_t lRaw;
  if (!Raw32(p * m_stMaxCurrentControlPGain.dNormValue / 100.0, 24414, 8, lRaw)) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  return Active() ? WriteLong(kIdnCurrPGain, static_cast<uint32_t>(lRaw)) : 0;
}

int32_t CL_DriveOrim::SetCurrIGain(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 100.0f)) return kErrOutOfLimits;
  m_fCurrIGain = p;
  if (!Calculated()) return 0;
  int32_t lRaw;
  const double d = p * m_stMaxCurrentControlIGain.dNormValue * m_stCycleTimeCurrentControl.dNormValue / 100.0;
  if (!Raw32(d, 15259, 9, lRaw)) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  return Active() ? WriteLong(kIdnCurrIGain, static_cast<uint32_t>(lRaw)) : 0;
}

// The drive takes the switch from firmware 1190 on; an older one keeps its
// own and the object keeps what it had.
int32_t CL_DriveOrim::SetCurrFeedForw(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  const bool b = uc == 1;
  if (!Calculated()) {
    m_bCurrFeedForw = b;
    return 0;
  }
  if (m_lFWVersion <= kFWCurrFeedForw) return 0;
  m_bCurrFeedForw = b;
  return Detected() ? WriteWord(kIdnCurrFeedForw, b ? 1 : 0) : 0;
}

int32_t CL_DriveOrim::SetVelFilter(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 9.9f)) return kErrOutOfLimits;
  if (!Calculated()) {
    m_fVelFilter = p;
    return 0;
  }
  int32_t lRaw;
  if (!Fits32(FilterCoefficient(p, m_stCycleTimeVelocityControlMs.dNormValue, m_ulFilterConversionFactor), lRaw))
    return ERR_OBJVERW_INTERNAL_OVERFLOW;
  m_fVelFilter = p;
  return Active() ? WriteLong(kIdnVelFilter, static_cast<uint32_t>(lRaw)) : 0;
}

int32_t CL_DriveOrim::SetCurrRefFilter(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 9.9f)) return kErrOutOfLimits;
  if (!Calculated()) {
    m_fCurrRefFilter = p;
    return 0;
  }
  int32_t lRaw;
  if (!Fits32(FilterCoefficient(p, m_stCycleTimeVelocityControlMs.dNormValue, m_ulFilterConversionFactor), lRaw))
    return ERR_OBJVERW_INTERNAL_OVERFLOW;
  m_fCurrRefFilter = p;
  return Active() ? WriteLong(kIdnCurrRefFilter, static_cast<uint32_t>(lRaw)) : 0;
}

int32_t CL_DriveOrim::SetVelPGain(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 250.0f)) return kErrOutOfLimits;
  m_fVelPGain = p;
  if (!Calculated()) return 0;
  int32_t lRaw;
  const double d = p * m_stMaxVelocityContolPGain.dNormValue * m_dJLoadFactor * m_dVelocityConversionFactor / 100.0;
  if (!Raw32(d, 59605, 12, lRaw)) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  taskLock();
  m_plVelLoad[0] = lRaw;
  taskUnlock();
  return WriteVelLoad();
}

int32_t CL_DriveOrim::SetVelIGain(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 250.0f)) return kErrOutOfLimits;
  m_fVelIGain = p;
  if (!Calculated()) return 0;
  int32_t lRaw;
  const double d = p * m_stMaxVelocityContolIGain.dNormValue * m_dJLoadFactor * m_dVelocityConversionFactor *
                   m_stCycleTimeVelocityControlMs.dNormValue / 100.0;
  if (!Raw32(d, 37253, 13, lRaw)) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  taskLock();
  m_plVelLoad[1] = lRaw;
  taskUnlock();
  return WriteVelLoad();
}

int32_t CL_DriveOrim::SetJLoad(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 1000000.0f)) return kErrOutOfLimits;
  return SetJLoadAndJ_Gear(p, m_fJ_Gear);
}

int32_t CL_DriveOrim::SetJ_Gear(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 1000.0f)) return kErrOutOfLimits;
  return SetJLoadAndJ_Gear(m_fJLoad, p);
}

int32_t CL_DriveOrim::SetStaticFriction(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 1000.0f)) return kErrOutOfLimits;
  if (!Calculated()) {
    m_fStaticFriction = p;
    return 0;
  }
  // Torque into raw current, referred to the motor side.
  const float fRaw = static_cast<float>(p / m_stTorqueConstant.dNormValue /
                                        m_stEffectiveCurrentConversionFactor.dNormValue * m_lGearIn / m_lGearOut);
  int32_t lRaw;
  if (!Fits32(fRaw, lRaw)) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  m_fStaticFriction = p;
  if (!Active() || m_lFWVersion <= kFWFriction) return 0;
  return WriteLong(kIdnStaticFriction, static_cast<uint32_t>(lRaw));
}

int32_t CL_DriveOrim::SetViscousFriction(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 100.0f)) return kErrOutOfLimits;
  if (!Calculated()) {
    m_fViscousFriction = p;
    return 0;
  }
  // Torque per velocity into raw current per raw velocity.
  const double d = p * 4294967296.0 * m_dIntFeedConstant * m_dVelocityConversionFactor * m_lGearIn / m_lGearOut /
                   (m_stTorqueConstant.dNormValue * m_stEffectiveCurrentConversionFactor.dNormValue * 60000.0);
  int32_t lRaw;
  if (!Fits32(d, lRaw)) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  m_fViscousFriction = p;
  if (!Active() || m_lFWVersion <= kFWFriction) return 0;
  return WriteLong(kIdnViscousFriction, static_cast<uint32_t>(lRaw));
}

int32_t CL_DriveOrim::SetTrackingDeviationLimit(void* pBuffer) {
  double p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0, 1000.0)) return kErrOutOfLimits;
  if (!Calculated()) {
    m_dTrackingDeviationLimit = p;
    return 0;
  }
  const double dIncr = p / m_dUnitsPerIncr;
  if (!InRange(dIncr, 0.0, static_cast<double>(kTrackingDeviationMaxIncr))) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  m_dTrackingDeviationLimit = p;
  return Active() ? WriteLong(kIdnTrackingDeviationLimit, static_cast<uint32_t>(dIncr)) : 0;
}

int32_t CL_DriveOrim::SetStopTimeLim(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 100, 10000)) return kErrOutOfLimits;
  m_lStopTimeLim = l;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWStopTimeLim) return 0;
  return WriteWord(kIdnStopTimeLim, static_cast<uint16_t>(l));
}

// ---------------------------------------------------------------------
// Options: the member takes every value within the limits; the gate
// decides whether the drive gets it.

int32_t CL_DriveOrim::SetTestSwitch(void* pBuffer) {
  if (!Take(pBuffer, m_ulTestSwitch)) return kErrOutOfLimits;
  return Calculated() && Active() ? WriteLong(kIdnTestSwitch, m_ulTestSwitch) : 0;
}

int32_t CL_DriveOrim::SetTestSwitch1(void* pBuffer) {
  if (!Take(pBuffer, m_lTestSwitch1)) return kErrOutOfLimits;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWTestSwitch12) return 0;
  return WriteLong(kIdnTestSwitch1, static_cast<uint32_t>(m_lTestSwitch1));
}

int32_t CL_DriveOrim::SetTestSwitch2(void* pBuffer) {
  if (!Take(pBuffer, m_lTestSwitch2)) return kErrOutOfLimits;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWTestSwitch12) return 0;
  return WriteLong(kIdnTestSwitch2, static_cast<uint32_t>(m_lTestSwitch2));
}

int32_t CL_DriveOrim::SetTestSwitch3(void* pBuffer) { return Take(pBuffer, m_lTestSwitch3) ? 0 : kErrOutOfLimits; }

int32_t CL_DriveOrim::SetBrakeDisconnectionTime(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 0, 1000)) return kErrOutOfLimits;
  m_lBrakeDisconnectionTime = l;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWBrakeTimes) return 0;
  return WriteWord(kIdnBrakeDisconnectionTime, static_cast<uint16_t>(l));
}

int32_t CL_DriveOrim::SetBrakeCouplingTime(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 0, 1000)) return kErrOutOfLimits;
  m_lBrakeCouplingTime = l;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWBrakeTimes) return 0;
  return WriteWord(kIdnBrakeCouplingTime, static_cast<uint16_t>(l));
}

int32_t CL_DriveOrim::SetVoltageFeedForwardMode(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 1, 3)) return kErrOutOfLimits;
  m_lVoltageFeedForwardMode = l;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWOptions) return 0;
  return WriteWord(kIdnVoltageFeedForwardMode, static_cast<uint16_t>(l));
}

int32_t CL_DriveOrim::SetEnergyMeasurementEnableSet(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  m_bEnergyMeasurementEnable = uc != 0;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWOptions) return 0;
  return WriteWord(kIdnEnergyMeasurementEnable, m_bEnergyMeasurementEnable ? 1 : 0);
}

int32_t CL_DriveOrim::SetMotorTemperatureMonitoring(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 1, 2)) return kErrOutOfLimits;
  m_lMotorTemperatureMonitoring = l;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWMonitoring) return 0;
  return WriteWord(kIdnMotorTemperatureMonitoring, static_cast<uint16_t>(l));
}

// The mask's whole 32-bit range is valid; its signed limits would refuse
// every value above 0x7FFFFFFF.
int32_t CL_DriveOrim::SetLoggerMask(void* pBuffer) {
  if (!Take(pBuffer, m_ulLoggerMask)) return kErrOutOfLimits;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWMonitoring) return 0;
  return WriteLong(kIdnLoggerMask, m_ulLoggerMask);
}

int32_t CL_DriveOrim::SetMotorConnectionTest(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  m_bMotorConnectionTest = uc != 0;
  if (!Calculated() || !Active() || m_lFWVersion <= kFWMonitoring) return 0;
  return WriteWord(kIdnMotorConnectionTest, m_bMotorConnectionTest ? 1 : 0);
}

// An extended IDN: only the axis's Sercos III slave carries it.
int32_t CL_DriveOrim::SetMotorCommutationControl(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 0, 4)) return kErrOutOfLimits;
  m_lMotorCommutationControl = l;
  CL_Sercos3Slave* pSlave = AxisSercos3Slave();
  if (!Calculated() || !Active() || m_lFWVersion <= kFWMonitoring || pSlave == nullptr) return 0;
  uint16_t uw = static_cast<uint16_t>(l);
  return ServiceData(S_DriveServiceData::WRITE, kEidnMotorCommutationControl, &uw, sizeof uw, true);
}

int32_t CL_DriveOrim::WriteMainsVoltageMode(int32_t lMode) {
  m_lMainsVoltageMode = lMode;
  if (Active()) WriteWord(kIdnMainsVoltageMode, static_cast<uint16_t>(lMode));
  return 0;
}

// ---------------------------------------------------------------------
// Settings with their own behaviour.

int32_t CL_DriveOrim::SetUserCurrentLimit(void* pBuffer) {
  float p;
  if (!Take(pBuffer, p) || !InRange(p, 0.0f, 100.0f)) return kErrOutOfLimits;
  if (m_puwUserCurrentLimitRef == nullptr) {
    m_fUserCurrentLimit = p;
    return 0;
  }
  // The MDT word of the limit: the next cycle sends it.
  const double dRaw = p * m_dDrivePeakCurrentDigit / 100.0;
  if (!(dRaw >= 0.0 && dRaw < 65536.0)) return ERR_OBJVERW_INTERNAL_OVERFLOW;
  m_fUserCurrentLimit = p;
  *m_puwUserCurrentLimitRef = static_cast<uint16_t>(dRaw);
  return 0;
}

int32_t CL_DriveOrim::SetUserDrivePeakC(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 0, 1000000)) return kErrOutOfLimits;
  m_lDrivePeakCUser = l;
  return 0;
}

int32_t CL_DriveOrim::SetIdentificationModeUser(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 0, 5)) return kErrOutOfLimits;
  if (m_pAxis != nullptr) m_pAxis->m_lIdentificationMode = l;
  return 0;
}

int32_t CL_DriveOrim::SetWorkingModeUser(void* pBuffer) {
  int32_t l;
  if (!Take(pBuffer, l) || !InRange(l, 0, 3)) return kErrOutOfLimits;
  if (m_pAxis != nullptr) m_pAxis->m_lWorkingMode = l;
  return 0;
}

int32_t CL_DriveOrim::SetControllerStopSet(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  CL_AxisCtrl* pCtrl = m_pAxis != nullptr ? m_pAxis->m_pAxisCtrl : nullptr;
  m_bControllerStopSet = uc == 1;
  if (pCtrl != nullptr) {
    if (uc == 1)
      pCtrl->UserSetControllerStopJerk();
    else
      pCtrl->UserResetControllerStop();
  }
  return 0;
}

int32_t CL_DriveOrim::SetTorqueEnable(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  if (uc == 1) {
    m_bNoDriveEnableBit = false;
    m_bTorqueEnable = true;
    return 0;
  }
  // The real-time task forms the control word: lock, flag and bit change
  // together, so no cycle sends the drive enabled after the lock is on.
  taskLock();
  m_bNoDriveEnableBit = true;
  m_bTorqueEnable = false;
  m_uwCtrlWord = static_cast<uint16_t>(m_uwCtrlWord & ~kDriveEnable);
  taskUnlock();
  return 0;
}

int32_t CL_DriveOrim::GetTorqueEnable(void* pBuffer) {
  if (pBuffer != nullptr) *static_cast<uint8_t*>(pBuffer) = m_bTorqueEnable ? 1 : 0;
  return 0;
}

int32_t CL_DriveOrim::SetIdentifyDevice(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  const bool b = uc != 0;
  if (b == m_bIdentifyDevice) return 0;
  CL_Sercos3Slave* pSlave = AxisSercos3Slave();
  if (pSlave == nullptr) return 0;
  pSlave->Identify(b);
  m_bIdentifyDevice = b;
  return 0;
}

// The real-time task cycles the generator: its fields change together.
int32_t CL_DriveOrim::SetYOffsetEnable(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  CL_PhaseSg* pSg = YOffsetSg();
  const int iKey = intLock();
  if (pSg != nullptr) {
    pSg->m_bEnable = uc != 0;
    pSg->m_lState = 0;
  }
  if (uc == 1) {
    m_bYOffsetEnable = true;
  } else {
    m_bYOffsetEnable = false;
    if (pSg != nullptr) pSg->m_dPosition = pSg->m_dRefPos = 0.0;
    m_dYOffsetRefPosition = 0.0;
  }
  intUnlock(iKey);
  return 0;
}

int32_t CL_DriveOrim::SetYOffsetRefPosition(void* pBuffer) {
  double d;
  if (!Take(pBuffer, d) || !InRange(d, -kYOffsetLimit, kYOffsetLimit)) return kErrOutOfLimits;
  m_dYOffsetRefPosition = d;
  CL_PhaseSg* pSg = YOffsetSg();
  const int32_t lState = AxisState();
  if (pSg == nullptr || lState < 3 || lState > 6 || !pSg->m_bEnable) return 0;
  if (pSg->m_dVelPar > 0.0 && pSg->m_fAccPar > 0.0f && pSg->m_fDecPar > 0.0f)
    pSg->Start(d, pSg->m_dVelPar, pSg->m_fAccPar, pSg->m_fDecPar, 2);
  return 0;
}

// ---------------------------------------------------------------------
// Bound to no parameter.

int32_t CL_DriveOrim::SetEnableAdditionalLoad(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  m_ucAdditionalLoad = uc;
  taskLock();
  if (uc == 1)
    m_wOrimControlWord = static_cast<uint16_t>(m_wOrimControlWord | 0x0040u);
  else
    m_wOrimControlWord = static_cast<uint16_t>(m_wOrimControlWord & ~0x0040u);
  taskUnlock();
  return 0;
}

int32_t CL_DriveOrim::SetDCLowCheck(void*) { return 0; }

// Only a drive a Sercos II master detected is written; on Sercos III the
// flag is kept and 0 answered.
int32_t CL_DriveOrim::SetPhaseCheck(void* pBuffer) {
  uint8_t uc;
  if (!Take(pBuffer, uc)) return kErrOutOfLimits;
  m_ucPhaseCheck = uc;
  if (!Calculated() || !Detected()) return 0;
  return WriteWord(kIdnPhaseCheck, uc != 0 ? 1 : 0);
}
