/*
 * Builds an axis's helper objects, publishes their values as numbered parameters and passes each
 * cycle on to them. The constructor allocates the helpers without linking them. InitAxisObjects
 * then gives most of them a pointer to this axis and gives the drive its device.
 * RegisterAxisParameters stores raw pointers into the helpers and the diagnosis object, so both
 * must exist when it runs and the helpers must outlive the parameters. CycleAxis runs diagnosis,
 * state machine and phase generators in that order, while CycleWriteData separately triggers the
 * drive's output. Members are tested for null before use, because the drive and diagnosis object
 * come from the concrete type and a bare axis has no helpers.
 */
#include "Axis.h"

#include <cstdio>
#include <limits>
#include <new>

#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSJob.h"
#include "AxisSm.h"
#include "DriveOrim.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "PhaseSg.h"
#include "Sercos3Slave.h"
#include "SercosDiag.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "SgUser.h"

namespace {

constexpr int kComp = CL_Axis::kDebugComponent;
constexpr int kMod = CL_Axis::kDebugModule;
constexpr int kMaskEntry = static_cast<int>(0x80000000u);
constexpr const char* kSource = "Axis.cpp";

// The global flag is tested before the arguments are evaluated, so with debugging off a call costs
// one test. An argument must therefore have no side effect the axis relies on.
#define AXIS_DEBUG(level, ...)                                                     \
  do {                                                                             \
    if (CL_GlobalDebug::m_bGlobalDebug)                                            \
      CL_GlobalDebug::InsertM(kComp, kMod, level, kMaskEntry, __LINE__, __VA_ARGS__); \
  } while (0)

// snprintf cuts a long expression to fit the 200 bytes and still terminates the text, so the
// suspend call gets a valid string.
void AssertionFailed(const char* pcExpression, int lLine) {
  char acText[200];
  std::snprintf(acText, sizeof acText, "Assertion failed: %s, file %s, line %d\n", pcExpression, kSource, lLine);
  _assert_suspend(acText);
}

// Creates a sub-object; a failed allocation stops the constructing task
// with the expression that failed.
#define AXIS_NEW(member, type, args, text)             \
  do {                                                 \
    member = new (std::nothrow) type args;             \
    if (member == nullptr) AssertionFailed(text, __LINE__); \
  } while (0)

// A typed null marks the method positions in the parameter constructors. A bare nullptr would also
// convert to a data pointer and could match another overload.
const Kel7ParMethode kNone = nullptr;

// Uses lowest() because min() of a floating-point type is its smallest positive normal value. With
// min() as the lower limit, a position of -5.0 would be out of range.
template <class V>
constexpr V Lowest() {
  return std::numeric_limits<V>::lowest();
}
template <class V>
constexpr V Highest() {
  return std::numeric_limits<V>::max();
}

}  // namespace

CL_Axis::CL_Axis(S_LogicalAddress stLogAdr, int iIndex, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_SercosDevice(stLogAdr, iIndex, pObjVerwIdContr, 1) {
  // The inherited constructors leave this false, which makes DestroyObjects stop after the
  // parameters and leave the helper objects to whoever attached them.
  m_bOwnsObjects = true;
  m_uwZKFlags = 0;
  m_bConnectedWithHWAxisLimit = 1;
  CL_SercosDevice* pDevice = GetSercosDeviceRef();
  AXIS_NEW(m_pAxisCtrl, CL_AxisCtrl, (), "m_pAxisCtrl = new CL_AxisCtrl( )");
  AXIS_NEW(m_pAxisSm, CL_AxisSm, (), "m_pAxisSm = new CL_AxisSm( )");
  AXIS_NEW(m_pAxisMJob, CL_AxisMJob, (), "m_pAxisMJob = new CL_AxisMJob( )");
  AXIS_NEW(m_pAxisSJob, CL_AxisSJob, (), "m_pAxisSJob = new CL_AxisSJob( )");
  AXIS_NEW(m_pSgPos, CL_SgPos, (pDevice), "m_pSgPos = new CL_SgPos( GetSercosDeviceRef( ) )");
  AXIS_NEW(m_pSgPos3, CL_SgPos3, (pDevice), "m_pSgPos3 = new CL_SgPos3( GetSercosDeviceRef( ) )");
  AXIS_NEW(m_pSgMCam, CL_SgMCam, (pDevice), "m_pSgMCam = new CL_SgMCam( GetSercosDeviceRef( ) )");
  AXIS_NEW(m_pSgSCam, CL_SgSCam, (pDevice), "m_pSgSCam = new CL_SgSCam( GetSercosDeviceRef( ) )");
  AXIS_NEW(m_pSgUser, CL_SgUser, (pDevice), "m_pSgUser = new CL_SgUser( GetSercosDeviceRef( ) )");
  AXIS_NEW(m_pYOffsetSg, CL_PhaseSg, (), "m_pYOffsetSg = new CL_PhaseSg( )");
  AXIS_NEW(m_pYAmplSg, CL_PhaseSg, (), "m_pYAmplSg = new CL_PhaseSg( )");
  // The name registers under the axis parameter type, whatever type the
  // concrete axis's own address carries.
  const int32_t lOwn = m_lLogAdr;
  // Only the top byte changes: an address of 0x12000305 becomes 0x39000305 while the name
  // parameter is built. The parameter receives this axis, so the swap has to come before its
  // construction.
  m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(lOwn) & 0x00FFFFFFu) | kParType);
  Keep(new (std::nothrow) CL_Kel7StringPar(41, static_cast<int>(kParType | 0xADu), "ED", "Name", this,
                                           const_cast<char*>(GibName()), kNone, kNone, nullptr, nullptr),
       "Name");
  // Restored before the concrete type's constructor runs, since later code would otherwise see the
  // type byte 0x39 instead of the axis's own.
  m_lLogAdr = lOwn;
}

// Parameters go first because many hold pointers into the state machine, the controller logic and
// the Y offset generator deleted below.
void CL_Axis::DestroyObjects() {
  for (int i = 0; i < m_nPar; i++) delete m_apPar[i];
  m_nPar = 0;
  if (!m_bOwnsObjects) return;
  delete m_pDriveOrim;
  // Cleared without a delete: the slave is a part of the drive destroyed just above, so the
  // pointer must not outlive it.
  m_pSercosSlave = nullptr;
  delete m_pSgSCam;
  delete m_pSgMCam;
  delete m_pSgPos;
  delete m_pSgPos3;
  delete m_pSgUser;
  delete m_pAxisSJob;
  delete m_pAxisMJob;
  delete m_pAxisSm;
  delete m_pAxisCtrl;
  delete m_pYOffsetSg;
  delete m_pYAmplSg;
  m_pDriveOrim = nullptr;
  m_pAxisCtrl = nullptr;
}

// Stores the parameter for DestroyObjects. The name and one complete registration take 20 of the
// 26 slots, and a pointer beyond the last slot is not stored, so kOwnParameters has to grow along
// with the parameters.
void CL_Axis::Keep(CL_Kel7Par* pPar, const char* pcName) {
  if (pPar == nullptr) {
    char acText[80];
    std::snprintf(acText, sizeof acText, "new parameter %s", pcName);
    AssertionFailed(acText, __LINE__);
    return;
  }
  if (m_nPar < kOwnParameters) m_apPar[m_nPar++] = pPar;
}

// Second construction stage: the helpers are created without the axis pointer and receive it here.
// The two phase generators take no reference at all. The result is 0 whichever objects exist.
int32_t CL_Axis::InitAxisObjects() {
  AXIS_DEBUG(5, "ENTRY %s\n", "CL_Axis::InitObjects");
  if (m_pAxisCtrl != nullptr) m_pAxisCtrl->Init(this);
  if (m_pAxisMJob != nullptr) m_pAxisMJob->Init(this);
  if (m_pAxisSJob != nullptr) m_pAxisSJob->Init(this);
  if (m_pAxisSm != nullptr) m_pAxisSm->Init(this);
  if (m_pSgPos != nullptr) m_pSgPos->Init(this);
  if (m_pSgPos3 != nullptr) m_pSgPos3->Init(this);
  if (m_pSgMCam != nullptr) m_pSgMCam->Init(this);
  if (m_pSgSCam != nullptr) m_pSgSCam->Init(this);
  if (m_pSgUser != nullptr) m_pSgUser->Init(this);
  if (m_pYOffsetSg != nullptr) m_pYOffsetSg->Init();
  if (m_pYAmplSg != nullptr) m_pYAmplSg->Init();
  // The concrete type must have set the drive by now, since this is the step that hands it the
  // device.
  if (m_pDriveOrim != nullptr) m_pDriveOrim->m_pSercosDevice = GetSercosDeviceRef();
  AXIS_DEBUG(5, "EXIT  %s\n", "CL_Axis::InitObjects");
  return 0;
}

// Runs from InitAfterSetFatherObject, apart from the Init(this) call that InitAxisObjects makes on
// the same generator.
int32_t CL_Axis::InitUserGenerator() {
  if (m_pSgUser != nullptr) m_pSgUser->Initialize();
  return 0;
}

void CL_Axis::ReInitAxisMembers() {
  CL_SercosDevice::ReInitObjParMembers();
  if (m_pAxisCtrl != nullptr) m_pAxisCtrl->ReInitObjParMembers();
  // Both YOffsetPos and YOffsetPosition point at this value, so both read 0 afterwards. The
  // generator's velocity, state and limits are not touched here.
  if (m_pYOffsetSg != nullptr) m_pYOffsetSg->m_dPosition = 0.0;
}

// Builds each parameter number from the type byte and a low number, so 0x45 becomes 0x39000045.
// Values are bound by address or through get and set methods of the controller logic. The
// diagnosis object has to be attached beforehand for Class1 and Class2 to be bound to its fields.
void CL_Axis::RegisterAxisParameters() {
  RegisterSercosDeviceParameters("172.20.0.5", 0xE4, true);
  m_lIPConfigMode = 0;
  auto id = [](uint32_t ulNumber) { return static_cast<int>(kParType | ulNumber); };

  // The state machine's and the diagnosis object's values: read-only.
  int32_t* plState = m_pAxisSm != nullptr ? reinterpret_cast<int32_t*>(&m_pAxisSm->m_eState) : nullptr;
  // The casts here view enum, bool and unsigned fields as the parameter classes' plain types, so
  // the field sizes must stay equal: four bytes for an int32_t view, one for a uint8_t view.
  uint8_t* pucReady = m_pAxisSm != nullptr ? reinterpret_cast<uint8_t*>(&m_pAxisSm->m_bAxisReady) : nullptr;
  int32_t* plJobId = m_pAxisSm != nullptr ? &m_pAxisSm->m_lMJobId : nullptr;
  int32_t* plClass1 = m_pSercosDiag != nullptr ? reinterpret_cast<int32_t*>(&m_pSercosDiag->m_ulLastClass1) : nullptr;
  int32_t* plClass2 = m_pSercosDiag != nullptr ? reinterpret_cast<int32_t*>(&m_pSercosDiag->m_ulLastClass2) : nullptr;
  auto intAD = [&](uint32_t ulNumber, const char* pcName, int32_t* pl, int32_t lMin, int32_t lMax) {
    // A missing source still yields a parameter under its number, built by the overload without a
    // value pointer. AxisReady differs: without a state machine it is not created.
    CL_Kel7Par* p = pl != nullptr
                        ? new (std::nothrow) CL_Kel7Int32Par(lMin, lMax, id(ulNumber), "AD", pcName, this, pl, kNone,
                                                             kNone, nullptr, nullptr)
                        : new (std::nothrow)
                              CL_Kel7Int32Par(lMin, lMax, id(ulNumber), "AD", pcName, this, kNone, kNone, nullptr,
                                              nullptr);
    Keep(p, pcName);
  };
  if (pucReady != nullptr)
    Keep(new (std::nothrow)
             CL_Kel7BoolPar(id(0x45), "AD", "AxisReady", this, pucReady, kNone, kNone, nullptr, nullptr),
         "AxisReady");
  intAD(0x0F, "AxisState", plState, Lowest<int32_t>(), Highest<int32_t>());
  intAD(0x08, "Class1", plClass1, Lowest<int32_t>(), Highest<int32_t>());
  intAD(0x09, "Class2", plClass2, Lowest<int32_t>(), Highest<int32_t>());
  intAD(0x43, "CurrentJobId", plJobId, Lowest<int32_t>(), Highest<int32_t>());

  if (CL_PhaseSg* pY = m_pYOffsetSg) {
    Keep(new (std::nothrow) CL_Kel7FloatPar(Lowest<float>(), Highest<float>(), id(0x5A), "AD", "YOffsetAcceleration",
                                            this, &pY->m_fActAcc, kNone, kNone, nullptr, nullptr),
         "YOffsetAcceleration");
    Keep(new (std::nothrow) CL_Kel7DFloatPar(Lowest<double>(), Highest<double>(), id(0x64), "AD", "YOffsetPos", this,
                                             &pY->m_dPosition, kNone, kNone, nullptr, nullptr),
         "YOffsetPos");
    // A second number for the same field as YOffsetPos: 0x64 and 0x55 both show m_dPosition.
    Keep(new (std::nothrow) CL_Kel7DFloatPar(Lowest<double>(), Highest<double>(), id(0x55), "AD", "YOffsetPosition",
                                             this, &pY->m_dPosition, kNone, kNone, nullptr, nullptr),
         "YOffsetPosition");
    intAD(0x5B, "YOffsetState", &pY->m_lState, 0, 3);
    Keep(new (std::nothrow) CL_Kel7DFloatPar(Lowest<double>(), Highest<double>(), id(0x57), "AD", "YOffsetVelocity",
                                             this, &pY->m_dActVel, kNone, kNone, nullptr, nullptr),
         "YOffsetVelocity");
  }

  if (CL_AxisCtrl* pC = m_pAxisCtrl) {
    // Has no value pointer: the state comes from a get method called on pC, the object passed next
    // to last.
    Keep(new (std::nothrow) CL_Kel7BoolPar(id(0x03), "AF", "ControllerEnable", this,
                                           Kel7Methode(&CL_AxisCtrl::GetControllerEnable), kNone, pC, nullptr),
         "ControllerEnable");
    Keep(new (std::nothrow) CL_Kel7BoolPar(id(0x06), "AF", "ControllerStop", this,
                                           Kel7Methode(&CL_AxisCtrl::GetControllerStop), kNone, pC, nullptr),
         "ControllerStop");
    // Bound to the field directly but with a set method, whose object pC is passed last. StopDec
    // below has no method, so a write there does not notify the controller logic.
    Keep(new (std::nothrow) CL_Kel7BoolPar(false, id(0x71), "EF", "ControllerEnableSet", this,
                                           reinterpret_cast<uint8_t*>(&pC->m_bUserEnable), kNone,
                                           Kel7Methode(&CL_AxisCtrl::SetControllerEnableSet), nullptr, pC),
         "ControllerEnableSet");
    Keep(new (std::nothrow) CL_Kel7DFloatPar(0.0, CL_AxisCtrl::kMaxControllerStopDec, 0.0, id(0xDC), "ES",
                                             "ControllerStopDec", this, &pC->m_dControllerStopDec, kNone,
                                             Kel7Methode(&CL_AxisCtrl::SetControllerStopDec), nullptr, pC),
         "ControllerStopDec");
    Keep(new (std::nothrow) CL_Kel7DFloatPar(0.0, CL_AxisCtrl::kMaxControllerStopJerk, 0.0, id(0xE3), "ES",
                                             "ControllerStopJerk", this, &pC->m_dControllerStopJerk, kNone,
                                             Kel7Methode(&CL_AxisCtrl::SetControllerStopJerk), nullptr, pC),
         "ControllerStopJerk");
    Keep(new (std::nothrow) CL_Kel7FloatPar(0.0f, 120.0f, 100.0f, id(0x1D), "EF", "StopDec", this, &pC->m_fStopDec,
                                            kNone, kNone, nullptr, nullptr),
         "StopDec");
  }

  if (CL_PhaseSg* pY = m_pYOffsetSg) {
    // The lower limits of these three reference values lie above zero, so no value within range
    // gives the offset a zero rate.
    Keep(new (std::nothrow) CL_Kel7FloatPar(1.0f, 1e6f, 1000.0f, id(0x58), "EF", "YOffsetRefAcceleration", this,
                                            &pY->m_fAccPar, kNone, kNone, nullptr, nullptr),
         "YOffsetRefAcceleration");
    Keep(new (std::nothrow) CL_Kel7FloatPar(1.0f, 1e6f, 1000.0f, id(0x59), "EF", "YOffsetRefDeceleration", this,
                                            &pY->m_fDecPar, kNone, kNone, nullptr, nullptr),
         "YOffsetRefDeceleration");
    Keep(new (std::nothrow) CL_Kel7DFloatPar(0.1, 99999.9, 100.0, id(0x56), "EF", "YOffsetRefVelocity", this,
                                             &pY->m_dVelPar, kNone, kNone, nullptr, nullptr),
         "YOffsetRefVelocity");
  }

  if (m_pDriveOrim != nullptr) m_pDriveOrim->RegisterParameter();
}

// A disabled drive skips everything, diagnosis included. With no drive at all, diagnosis and state
// machine still run, but the phase generators do not, because their enable flags are read from the
// drive.
void CL_Axis::CycleAxis() {
  CL_DriveOrim* pDrive = m_pDriveOrim;
  if (pDrive != nullptr && pDrive->m_lSlaveType == CL_SercosSlave::SLAVETYPE_DISABLED) return;
  if (m_pSercosDiag != nullptr) m_pSercosDiag->Cycle();
  // Placed after the diagnosis, so the state machine works with what this cycle's diagnosis left
  // behind.
  if (m_pAxisSm != nullptr) m_pAxisSm->Cycle();
  if (pDrive == nullptr) return;
  if (*pDrive->GetYAmplEnableReference() && m_pYAmplSg != nullptr) m_pYAmplSg->Cycle();
  if (*pDrive->GetYOffsetEnableReference() && m_pYOffsetSg != nullptr) m_pYOffsetSg->Cycle();
}

// Does not test for the disabled slave type as CycleAxis does, so CycleWrite is also called for a
// disabled drive.
void CL_Axis::CycleWriteData() {
  if (m_pDriveOrim != nullptr) m_pDriveOrim->CycleWrite();
}

void CL_Axis::ConnectDrive() {
  AXIS_DEBUG(5, "ENTRY %s\n", "CL_Axis::TasksConnectSercosSlave");
  if (m_pDriveOrim != nullptr) m_pDriveOrim->TasksConnectSercosSlave();
  AXIS_DEBUG(5, "EXIT  %s\n", "CL_Axis::TasksConnectSercosSlave");
}

int32_t* CL_Axis::GetMechRefVelocity24_8Ref() {
  return m_pDriveOrim != nullptr ? m_pDriveOrim->GetMechRefVelocity24_8Ref() : nullptr;
}

int32_t* CL_Axis::GetRefVelocity24_8Ref() {
  return m_pDriveOrim != nullptr ? m_pDriveOrim->GetRefVelocity24_8Ref() : nullptr;
}

// Covers just the two cam generators; the position and user generators are not involved.
void CL_Axis::ResetDiag() {
  if (m_pSgSCam != nullptr) m_pSgSCam->ResetDiag();
  if (m_pSgMCam != nullptr) m_pSgMCam->ResetDiag();
}

// The comparison is strict: firmware 1320200 needs the order, 1320201 does not. An axis without a
// Sercos III slave answers false.
bool CL_Axis::HSBOrderNeeded() const {
  return m_pSercos3Slave != nullptr && m_pSercos3Slave->m_lFWVersion < kNRTHSBOrderBelowFW;
}

// Pointers are printed even when null, which shows which helpers are absent. The state machine and
// master job buffer then print their own details if present.
void CL_Axis::ShowAxis() {
  auto ptr = [](const char* pcName, const void* p) { printf("CL_Axis %s = %p\n", pcName, p); };
  printf("-------------------------------------------------------------\n");
  printf("CL_Axis LogAdr = 0x%X\n", static_cast<unsigned>(GibLogAdr()));
  printf("-------------------------------------------------------------\n");
  printf("CL_Axis m_uwZKFlags = %u\n", static_cast<unsigned>(m_uwZKFlags));
  ptr("m_pSercosDiag", m_pSercosDiag);
  ptr("m_pAxisCtrl", m_pAxisCtrl);
  ptr("m_pAxisSm", m_pAxisSm);
  ptr("m_pAxisMJob", m_pAxisMJob);
  ptr("m_pAxisSJob", m_pAxisSJob);
  ptr("m_pSgPos", m_pSgPos);
  ptr("m_pSgPos3", m_pSgPos3);
  ptr("m_pSgMCam", m_pSgMCam);
  ptr("m_pSgSCam", m_pSgSCam);
  ptr("m_pSgUser", m_pSgUser);
  ptr("m_pDriveOrim", m_pDriveOrim);
  ptr("m_pYOffsetSg", m_pYOffsetSg);
  ptr("m_pYAmplSg", m_pYAmplSg);
  ptr("this", this);
  if (m_pAxisSm != nullptr) m_pAxisSm->Show();
  if (m_pAxisMJob != nullptr) m_pAxisMJob->Show();
}

// Both settings matter: AXIS_DEBUG tests the global flag first, and the level applies to the axis
// module alone.
int AxisDebugLowOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, 8);
  return 0;
}

// The global flag is shared, so switching it off also silences other modules that depend on it.
int AxisDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, 0);
  return 0;
}

int AxisDebugNRTIPAddrOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, 8);
  // All bits except bit 30 are set, so bit 31, which kMaskEntry carries, is included.
  // AxisDebugLowOn and AxisDebugOff make no mask call of their own.
  CL_GlobalDebug::SetModuleMask(kComp, kMod, 0xBFFFFFFFu);
  return 0;
}
