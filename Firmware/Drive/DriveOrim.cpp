/*
 * Sets and shifts the drive's positions, converts between user units and the drive's increments
 * and 24.8 words, and hands the reference position to other tasks. Init comes first: it stores the
 * axis, through which the Y-offset generator is reached, and loads the defaults. A position change
 * moves the reference, actual and shaft values together with the offsets, so the drive sees no
 * jump. The conversions use factors kept in members. Readers in other tasks take position and
 * velocity from a published record instead of the live members.
 */
#include "DriveOrim.h"

#include "Axis.h"
#include "DriveConvert.h"
#include "Kel7Par.h"
#include "PhaseSg.h"
#include "SercosSlaveExtDiag.h"
#include "TestIecPouCallContr.h"
#include "TimeDiff.h"
#include "intLib.h"
#include "taskLib.h"

CL_DriveOrim::CL_DriveOrim(int lLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
                           int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
                           E_SercosDeviceType eDeviceType, CL_SercosDevice* pSercosDevice)
    : CL_SercosSlave(lLogAdr, bRegisterWithSercosApp, pcExpectedVendorDeviceId, lExpectedVendorDeviceIdLength,
                     bCheckFirmwareVersion, bRejectBuildFirmware, eDeviceType, pSercosDevice) {
  // Owned by the drive and deleted in the destructor. It receives the drive while the derived
  // family is not yet constructed, so that family's overrides are not in force at this point.
  m_pExtDiag = new CL_SercosSlaveExtDiag(this);
}

CL_DriveOrim::~CL_DriveOrim() {
  for (int i = 0; i < m_nPar; i++) delete m_apPar[i];
  delete m_pExtDiag;
}

// ---------------------------------------------------------------------
// Position setting.

CL_PhaseSg* CL_DriveOrim::YOffsetSg() const { return m_pAxis != nullptr ? m_pAxis->m_pYOffsetSg : nullptr; }

bool CL_DriveOrim::YOffsetSgEnabled() const {
  const CL_PhaseSg* p = YOffsetSg();
  return p != nullptr && p->m_bEnable;
}

// The generator's position counts even while the generator is switched off.
double CL_DriveOrim::YOffset() const {
  const CL_PhaseSg* p = YOffsetSg();
  return p != nullptr ? p->m_dPosition : 0.0;
}

// The two offsets move in opposite senses, so m_dMechRefPos + m_dRefOffset and m_dMechPos -
// m_dOffset keep their values. With a shift of 10, a reference of 100 with offset 0 becomes 110
// with offset -10, and the sum stays 100.
void CL_DriveOrim::ShiftMechPositions(double dDelta) {
  m_dOffset += dDelta;
  m_dMechRefPos += dDelta;
  m_dMechPos += dDelta;
  m_dShaftMechRefPos += dDelta;
  m_dShaftMechPos += dDelta;
  m_dRefOffset -= dDelta;
}

// Two shifts are needed, because the mechanical positions contain the Y offset. For dPos 100 with
// m_dRefPos 40, Y offset 5 and m_dMechRefPos 44, d is 60 and e is 61: the references end at 100
// and 105. The actual positions move by the same amounts, so their distance to the reference is
// kept.
void CL_DriveOrim::SetPosAbs(double dPos) {
  const double d = dPos - m_dRefPos;
  const double e = dPos + YOffset() - m_dMechRefPos;
  m_dRefPos += d;
  // The previous values move too; otherwise the next difference between cycles would contain the
  // shift as if it were motion.
  m_dRefPosOld += d;
  m_dPosition += d;
  m_dRefPosLastCycle += d;
  ShiftMechPositions(e);
}

void CL_DriveOrim::SetPosRel(double dDelta) {
  m_dRefPos += dDelta;
  m_dRefPosOld += dDelta;
  m_dPosition += dDelta;
  m_dRefPosLastCycle += dDelta;
  ShiftMechPositions(dDelta);
}

void CL_DriveOrim::SetPosAbsVirtuell(double) {}

void CL_DriveOrim::SetPosAbsPhase(double dPos) {
  CL_PhaseSg* pSg = YOffsetSg();
  if (pSg == nullptr) return;
  // Taken before the generator is set, since it needs the old position: going from 5 to 8 shifts
  // the mechanical positions by 3.
  const double e = dPos - pSg->m_dPosition;
  pSg->SetPosAbs(dPos);
  ShiftMechPositions(e);
  // A running Y-offset move continues toward the shifted target.
  double dTarget = pSg->m_dRefPos;
  SetYOffsetRefPosition(&dTarget);
}

void CL_DriveOrim::SetPosRelPhase(double dDelta) {
  CL_PhaseSg* pSg = YOffsetSg();
  if (pSg == nullptr) return;
  pSg->SetPosRel(dDelta);
  ShiftMechPositions(dDelta);
  double dTarget = pSg->m_dRefPos;
  SetYOffsetRefPosition(&dTarget);
}

double* CL_DriveOrim::GetPositionRef() { return &m_dPosition; }

double CL_DriveOrim::GetPositionData() { return m_dShaftMechPos; }

// ---------------------------------------------------------------------
// Life cycle and the drive's slots.

void CL_DriveOrim::Init(CL_Axis* pAxis) {
  m_pAxis = pAxis;
  m_bDirectionUser = true;
  m_dFeedConstantUser = 360.0;
  m_lGearInUser = m_lGearOutUser = 1;
  m_lMotorIdentification = 0;
  m_lTestSwitch3 = 0;
  m_fMaxAccUser = m_fMaxVelUser = 0.0f;
  m_bCurrFeedForw = true;
  m_fCurrIGain = m_fCurrPGain = 100.0f;
  m_fCurrRefFilter = 0.5f;
  m_dTrackingDeviationLimit = 10.0;
  m_fJ_Gear = m_fJLoad = 0.0f;
  m_fPosPGain = 1.0f;
  m_fStaticFriction = 0.0f;
  m_lStopTimeLim = 400;
  m_ulTestSwitch = 0;
  m_lTestSwitch1 = m_lTestSwitch2 = 0;
  m_fUserCurrentLimit = 100.0f;
  m_fVelFilter = 0.5f;
  m_fVelIGain = 5.0f;
  m_fVelPGain = 25.0f;
  m_fViscousFriction = 0.0f;
  m_lBrakeCouplingTime = m_lBrakeDisconnectionTime = 0;
  m_bBrakeIntegrated = 0;
  m_wSimulatedStatusWord = 0;
  m_wDeviceState = 0;
  // The working copies start out matching the user settings above: direction true as 1.0, feed
  // constant 360, gear 1:1.
  m_dDirection = 1.0;
  m_dFeedConstant = 360.0;
  m_lGearIn = m_lGearOut = 1;
  m_fMaxAcc = 3642805.0f;
  m_fMaxVel = 18000.0f;
  // A virtual call, made last: a family's override finds the axis stored and can replace the
  // defaults above.
  ReInitMembers();
}

int32_t CL_DriveOrim::BrakeReleaseSetInterface(uint8_t) { return 0; }
int32_t CL_DriveOrim::FanTempSet(int32_t) { return 0; }
int32_t CL_DriveOrim::FanTempGet() { return 0; }

double CL_DriveOrim::GetEncoderPositionValue() {
  // The unsigned cast and the mask fold a negative position into the encoder's range: with mask
  // 0x7FFFF, -1 becomes 524287 increments.
  return static_cast<double>(m_ulEncoderPositionMask & static_cast<uint32_t>(m_lPosition[0])) * m_dUnitsPerIncr;
}

int32_t CL_DriveOrim::ResetIdentifyDevice() {
  bool bOff = false;
  return SetIdentifyDevice(&bOff);
}

int32_t CL_DriveOrim::SetO_0Interface(int32_t) { return 0; }
int32_t CL_DriveOrim::SetFailSaveInterface(int32_t) { return 0; }
int32_t CL_DriveOrim::SetPhaseCheckInterface(int32_t) { return 0; }
int32_t CL_DriveOrim::SetBrakeCouplingTimeInterface(int32_t&) { return 0; }
int32_t CL_DriveOrim::SetBrakeDisconnectionTimeInterface(int32_t&) { return 0; }
double CL_DriveOrim::GetNormKIsqEffConst() { return 9.5367431640625e-07; }
double CL_DriveOrim::GetNormVelFFTtotConst() { return 3.0517578125e-05; }
uint16_t CL_DriveOrim::GetVirtualSercosStatusWord() { return 0; }
int32_t CL_DriveOrim::DiagResetControllerEnableBlocked() { return (m_wStopMode >> 3) & 1; }

// ---------------------------------------------------------------------
// Units (the cycle-time conversions: DriveUnits.cpp).

int32_t CL_DriveOrim::Units2Incr(double dUnits) { return DriveTruncate<int32_t>(dUnits / m_dUnitsPerIncrDirection); }

// Multiplies by the factor Units2Incr divides by, so the two undo each other except for the
// truncation: at 0.5 units per increment, 3.7 units give 7 increments, and these give 3.5 units.
double CL_DriveOrim::Incr2UnitsNoDir(int32_t lIncr) { return lIncr * m_dUnitsPerIncrDirection; }

// The word counts 1/256 increment per cycle. With 2 units/s per increment and cycle, 5 units/s are
// 2.5 increments per cycle, so the word is 640.
int32_t CL_DriveOrim::UnitsSecToVelocity24_8NoDir(float fUnitsPerS) {
  return DriveTruncate<int32_t>(fUnitsPerS / m_dUnitsSecPerIncrCyc * 256.0);
}

int32_t CL_DriveOrim::UnitsSecSecToAcceleration24_8NoDir(float fUnitsPerS2) {
  return DriveTruncate<int32_t>(fUnitsPerS2 / m_dUnitsSecSecPerIncrCycCyc * 256.0);
}

// 0.00390625 is 1/256 and removes the 8 fractional bits: 640 at a factor of 2 gives 5 units/s
// again.
double CL_DriveOrim::Velocity24_8ToUnitsSecNoDir(int32_t lVel24_8) {
  return lVel24_8 * m_dUnitsSecPerIncrCyc * 0.00390625;
}

double CL_DriveOrim::Velocity24_8ToUnitsSecDir(int32_t lVel24_8) {
  return lVel24_8 * m_dUnitsSecPerIncrCyc * 0.00390625 * m_dDirection;
}

double CL_DriveOrim::Acceleration24_8ToUnitsSecSecNoDir(int32_t lAcc24_8) {
  return lAcc24_8 * m_dUnitsSecSecPerIncrCycCyc * 0.00390625;
}

double CL_DriveOrim::Acceleration24_8ToUnitsSecSecDir(int32_t lAcc24_8) {
  return lAcc24_8 * m_dUnitsSecSecPerIncrCycCyc * 0.00390625 * m_dDirection;
}

// The word already counts per cycle, so the plain position factor is enough and no cycle time
// enters: 512 is 2 increments per cycle.
double CL_DriveOrim::Velocity24_8ToUnitsCycle(int32_t lVel24_8) { return lVel24_8 * m_dUnitsPerIncr * 0.00390625; }

double CL_DriveOrim::Acceleration24_8ToUnitsCycleCycle(int32_t lAcc24_8) {
  return lAcc24_8 * m_dUnitsPerIncr * 0.00390625;
}

// The argument is in whole increments per cycle, hence no division by 256.
float CL_DriveOrim::VelocityIncrToUnits(int16_t wIncrPerCycle) {
  return static_cast<float>(wIncrPerCycle * m_dUnitsSecPerIncrCyc * m_dDirection);
}

float CL_DriveOrim::SpeedToUnitsSecDir(int16_t wSpeed) {
  double d = wSpeed * m_dSpeedToUnitsSec * m_dDirection;
  // From this firmware on a drive of kind 1 (the device type the slave was
  // made for, not the address class a Sercos II master detects) sends its
  // speed word at half scale.
  if (m_eDeviceType == 1 && m_lFWVersion >= kSpeedWordDoubledFromFW) d *= 2.0;
  return static_cast<float>(d);
}

// ---------------------------------------------------------------------
// Reference position.

void CL_DriveOrim::SetMasterRefPos(double dPos) {
  m_dRefPosLastCycle = m_dRefPosOld;
  // Overwrites the reference, so the slave generators must add their parts afterwards: 100 from
  // the master, then 2 and 3, gives 105.
  m_dRefPos = dPos;
}

void CL_DriveOrim::SetSlaveRefPos(double dDelta) { m_dRefPos += dDelta; }

void CL_DriveOrim::SetRefPosFromPos() {
  if (m_lSlaveType == SLAVETYPE_ACTIVE) m_dRefPos = m_dPosition;
}

void CL_DriveOrim::SetRefPosFromPosLock() {
  // With interrupts locked, no interrupt handler can change either position between the read and
  // the write. The key restores the state found on entry.
  const int iKey = intLock();
  SetRefPosFromPos();
  intUnlock(iKey);
}

double CL_DriveOrim::GetRefPosition() {
  // One copy serves both the recording and the result, so the two cannot differ if the reference
  // moves in between.
  const double d = m_dRefPos;
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording()) m_pAxis->SetLastIecPou("GetRefPosition", &d, sizeof d);
  return d;
}

double CL_DriveOrim::PosVelAgeUs(uint32_t ulTscNow, uint32_t ulTscRecord) {
  // The 32-bit difference stays right across a wrap: from 0xFFFFFFF0 to 0x10 it is 32 counts,
  // 0.016 µs at 0.5 ns each. Ages of 2^32 counts or more come out too short.
  return static_cast<uint32_t>(ulTscNow - ulTscRecord) * CL_TimeDiff::GetNsPerClock() / 1000.0;
}

int32_t CL_DriveOrim::GetPosVelTime(double* pdPos, double* pdVel, uint32_t* pulTsc, double* pdAgeUs) {
  tPOS_VEL_TSC st;
  // No other task can run between copying the record and reading the counter, so the age belongs
  // to the record as it was fetched.
  taskLock();
  m_PosVelXchg.Get(st);
  const uint32_t ulNow = CL_TimeDiff::GetTsc();
  taskUnlock();
  // The pointers come from an IEC program: an output it left out is skipped.
  if (pdPos != nullptr) *pdPos = st.dMechRefPos;
  if (pdVel != nullptr) *pdVel = st.dRefVelocity;
  // This is the counter reading of the call, not the record's stamp; the age tells how far the
  // stamp lies before it.
  if (pulTsc != nullptr) *pulTsc = ulNow;
  if (pdAgeUs != nullptr) *pdAgeUs = PosVelAgeUs(ulNow, st.ulTsc);
  return 0;
}
