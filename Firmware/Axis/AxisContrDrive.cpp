// The container's drive functions by axis address: each finds the axis,
// makes the container's own checks and hands the request to the axis's
// drive, its torque profile, its integrated-drive part or its Sercos
// slave. The drive functions check, convert, lock and record themselves.
#include <cstdint>

#include "Axis.h"
#include "AxisContr.h"
#include "AxisContrFrame.h"
#include "AxisCtrl.h"
#include "DriveIntegrated.h"
#include "DriveOrim.h"
#include "DriveOrimTorqueProfile.h"
#include "intLib.h"

using namespace axiscontr;

namespace {

// The results of the drive functions the container answers itself.
constexpr int32_t kErrLimitOrder = -2;
// Stands for three cases at once: an address that names no axis, an axis without a drive, and a
// drive without a torque profile. A caller cannot tell them apart by the result.
constexpr int32_t kNoTorqueProfile = -3;
// The type byte of a generic Sercos drive's axis, the only one whose
// control word and operation mode IEC programs may set.
constexpr uint32_t kGenericTypeByte = 0x66;
// Compared as an unsigned value, so this one upper bound also shuts out negative modes.
constexpr uint32_t kOperationModeMax = 7;

// IEC BOOL arguments reach the drive as 0 or 1.
uint8_t Bool01(uint32_t ul) { return ul != 0 ? 1 : 0; }

// Counterpart to the Entry trace, written at the same trace level; it changes no state and affects
// no result.
void Exit(const char* pcName) { AXISCONTR_DEBUG(kTraceLevel, "EXIT  %s\n", pcName); }

}  // namespace

// --- frame -------------------------------------------------------------------

template <class F>
int32_t CL_AxisContr::OnDrive(int lAxisId, int32_t lNone, F fn) {
  // An axis may exist without a drive, so both pointers are tested before fn runs. fn gets a
  // reference and needs no null test of its own, but the caller cannot see which of the two was
  // absent.
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pDriveOrim == nullptr) return lNone;
  return fn(*p->m_pDriveOrim);
}

// Being a template defined here, it can be instantiated only by code in this translation unit; a
// caller elsewhere would need the definition moved to a header.
template <class F>
int32_t CL_AxisContr::OnEveryDrive(int lAxisId, int32_t lNone, F fn) {
  // lNone counts only for a single address. With address 0, axes without a drive are skipped, and
  // a container where no drive is found answers 0, not lNone.
  if (lAxisId != 0) return OnDrive(lAxisId, lNone, fn);
  // Every axis is called; the first refusal is the answer.
  int32_t lResult = 0;
  // The walk must not stop at a refusal, or the axes behind it would keep their old setting. With
  // drive answers 0, -2, -1 all three drives are called and the result is -2.
  EachAxis([&](CL_Axis* p) {
    if (p->m_pDriveOrim == nullptr) return true;
    const int32_t l = fn(*p->m_pDriveOrim);
    if (lResult == 0) lResult = l;
    return true;
  });
  return lResult;
}

// Writes the exit trace only when there is no profile. When fn runs, an exit line appears only if
// fn writes it, as TorqueProfileOff does.
template <class F>
int32_t CL_AxisContr::OnTorqueProfile(int lAxisId, const char* pcName, F fn) {
  CL_Axis* p = Axis(lAxisId);
  // The tests run left to right, so the profile pointer is read only after axis and drive are
  // known to exist.
  CL_DriveOrimTorqueProfile* pProfile =
      p != nullptr && p->m_pDriveOrim != nullptr ? p->m_pDriveOrim->m_pTorqueProfile : nullptr;
  if (pProfile == nullptr) {
    Exit(pcName);
    return kNoTorqueProfile;
  }
  return fn(*pProfile);
}

template <class F>
int32_t CL_AxisContr::OnGenericSlave(int lAxisId, F fn) {
  // The cast to unsigned makes the shift fill with zeros: 0x66000001 gives 0x66 and 0x84000001
  // gives 0x84. Because Axis also wants the container's own type byte, fn can run only in a
  // container made for type 0x66.
  if (static_cast<uint32_t>(lAxisId) >> 24 != kGenericTypeByte) return kNotFound;
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pDriveOrim == nullptr) return kNotFound;
  // Presents the drive as its Sercos slave, so that fn works on the slave's mode and control word
  // directly. The axis goes along because SercosSetCtrlBits needs its controller-enable logic too.
  return fn(*p, static_cast<CL_SercosSlave&>(*p->m_pDriveOrim));
}

// Null comes back for a missing axis, for an axis without a drive and for a drive of another kind,
// since dynamic_cast passes a null pointer through and fails to null on a pointer. Callers
// therefore need just one test.
CL_DriveIntegrated* CL_AxisContr::IntegratedDrive(CL_Axis* pAxis) {
  return pAxis != nullptr ? dynamic_cast<CL_DriveIntegrated*>(pAxis->m_pDriveOrim) : nullptr;
}

// --- overload monitoring ---------------------------------------------------------

int32_t CL_AxisContr::OverloadOn(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::OverloadOn(INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [](CL_DriveOrim& d) { return d.OverloadOn(); });
}

int32_t CL_AxisContr::OverloadOff(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::OverloadOff(INT32)");
  AXISCONTR_DEBUG(kTraceLevel, "lAxisId 0x%X\n", static_cast<unsigned>(lAxisId));
  // The drives' answers are dropped on purpose of the fixed result: 0 comes back even if a drive
  // refused or the address names no axis. OverloadState gives a single drive's state.
  OnEveryDrive(lAxisId, 0, [](CL_DriveOrim& d) { return d.OverloadOff(); });
  return 0;
}

int32_t CL_AxisContr::OverloadState(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::OverloadState(INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [](CL_DriveOrim& d) { return d.OverloadState(); });
}

int32_t CL_AxisContr::OverloadErrorQuit(int lAxisId, uint8_t ucQuit) {
  Entry("virtual INT32 CL_AxisContr::OverloadErrorQuit(INT32, BOOL)", lAxisId);
  // Any non-zero byte counts as true: 2 and 255 both reach the drive as 1.
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.SetOverloadQuit(Bool01(ucQuit)); });
}

// The drive has no switchable overload error: nothing to do.
int32_t CL_AxisContr::OverloadErrorOn(int) { return kNotFound; }

int32_t CL_AxisContr::OverloadErrorOff(int) {
  Entry("virtual INT32 CL_AxisContr::OverloadErrorOff(INT32)");
  return kNotFound;
}

int32_t CL_AxisContr::OverloadLimit(int lAxisId, double dLow, double dHigh) {
  Entry("virtual INT32 CL_AxisContr::OverloadLimit(INT32, DFLOAT, DFLOAT)", lAxisId);
  // Looked up here and not through OnDrive, because a refused limit pair is recorded against the
  // axis and OnDrive would hand over only the drive.
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pDriveOrim == nullptr) return kNotFound;
  // Equal limits are refused as well: 50.0 and 50.0 give -2, while 49.0 and 50.0 go on to the
  // drive.
  if (dLow >= dHigh) {
    Record(p, "OverloadLimit", kErrLimitOrder);
    return kErrLimitOrder;
  }
  return p->m_pDriveOrim->OverloadLimit(dLow, dHigh);
}

int32_t CL_AxisContr::Overload(int lAxisId, double dTorqueLimit, double dLow, double dHigh, uint16_t uwTime) {
  Entry("virtual INT32 CL_AxisContr::Overload(INT32, DFLOAT, DFLOAT, DFLOAT, UINT16)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pDriveOrim == nullptr) return kNotFound;
  // Tested before the drive is called, so a bad pair of limits also keeps the torque limit and the
  // time from being applied; the four values take effect together or not at all.
  if (dLow >= dHigh) {
    Record(p, "Overload", kErrLimitOrder);
    return kErrLimitOrder;
  }
  return p->m_pDriveOrim->Overload(dTorqueLimit, dLow, dHigh, uwTime);
}

// --- speed-torque curve and torque cam ------------------------------------------------

int32_t CL_AxisContr::SpeedTorqueCurveOn(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::SpeedTorqueCurveOn(INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [](CL_DriveOrim& d) { return d.SpeedTorqueCurveOn(); });
}

int32_t CL_AxisContr::SpeedTorqueCurveOff(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::SpeedTorqueCurveOff(INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [](CL_DriveOrim& d) { return d.SpeedTorqueCurveOff(); });
}

int32_t CL_AxisContr::SpeedTorqueCurve(int lAxisId, double dTe, double dVe, double dTc, double dVc) {
  Entry("virtual INT32 CL_AxisContr::SpeedTorqueCurve(INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.SpeedTorqueCurve(dTe, dVe, dTc, dVc); });
}

int32_t CL_AxisContr::SpeedTorqueCurveSet(int lAxisId, int32_t lOn, double dTe, double dVe, double dTc, double dVc) {
  Entry("virtual INT32 CL_AxisContr::SpeedTorqueCurveSet(INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT)", lAxisId);
  // The cast keeps the low byte and does not normalise as Bool01 does: 0x101 arrives as 1, 0x100
  // as 0 and 2 as 2.
  return OnDrive(lAxisId, kNotFound,
                 [&](CL_DriveOrim& d) { return d.SetSpeedTorqueCurve(static_cast<uint8_t>(lOn), dTe, dVe, dTc, dVc); });
}

int32_t CL_AxisContr::TorqueCamGet(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::TorqueCamGet(INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [](CL_DriveOrim& d) { return d.TorqueCamGet(); });
}

int32_t CL_AxisContr::TorqueCamSet(int lAxisId, double dTorque1, double dTorque2, double dTorque3) {
  Entry("virtual INT32 CL_AxisContr::TorqueCamSet(INT32, DFLOAT, DFLOAT, DFLOAT)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.TorqueCamSet(dTorque1, dTorque2, dTorque3); });
}

// --- torque profile ---------------------------------------------------------------------

int32_t CL_AxisContr::TorqueProfile(int lAxisId, int32_t lCount, DRIVE_ORIM_TORQUE_PROFILE_POINTtag* pPoints,
                                    double dLow, double dHigh) {
  Entry("virtual INT32 CL_AxisContr::TorqueProfile(INT32, INT32, DRIVE_ORIM_TORQUE_PROFILE_POINT*, DFLOAT, DFLOAT)");
  AXISCONTR_DEBUG(kTraceLevel, "\nlAxisId: %d\n", lAxisId);
  return OnTorqueProfile(lAxisId, "TorqueProfile",
                         [&](CL_DriveOrimTorqueProfile& t) { return t.TorqueProfile(lCount, pPoints, dLow, dHigh); });
}

int32_t CL_AxisContr::TorqueProfileOn(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::TorqueProfileOn(INT32)");
  return OnTorqueProfile(lAxisId, "TorqueProfileOn", [](CL_DriveOrimTorqueProfile& t) { return t.TorqueProfileOn(); });
}

int32_t CL_AxisContr::TorqueProfileOff(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::TorqueProfileOff(INT32)");
  AXISCONTR_DEBUG(kTraceLevel, "\nlAxisId: %d\n", lAxisId);
  // Address 0 must be handled before the lookup, since it names no single axis and OnTorqueProfile
  // would answer -3 for it.
  if (lAxisId == 0) {
    EachAxis([](CL_Axis* p) {
      // A drive without a torque profile is normal here: it is passed over and the walk goes on,
      // so the answer for all axes stays 0.
      if (p->m_pDriveOrim != nullptr && p->m_pDriveOrim->m_pTorqueProfile != nullptr)
        p->m_pDriveOrim->m_pTorqueProfile->TorqueProfileOff();
      return true;
    });
    Exit("TorqueProfileOff");
    return 0;
  }
  // The exit line is written inside the function passed in, because OnTorqueProfile traces the
  // exit itself when no profile exists. Either way exactly one exit line appears, with 0 or -3 as
  // the result.
  const int32_t l = OnTorqueProfile(lAxisId, "TorqueProfileOff", [](CL_DriveOrimTorqueProfile& t) {
    t.TorqueProfileOff();
    Exit("TorqueProfileOff");
    return 0;
  });
  return l;
}

int32_t CL_AxisContr::TorqueProfileState(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::TorqueProfileState(INT32)");
  return OnTorqueProfile(lAxisId, "TorqueProfileState",
                         [](CL_DriveOrimTorqueProfile& t) { return t.TorqueProfileState(); });
}

int32_t CL_AxisContr::TorqueProfileLimit(int lAxisId, double dLow, double dHigh) {
  Entry("virtual INT32 CL_AxisContr::TorqueProfileLimit(INT32, DFLOAT, DFLOAT)");
  AXISCONTR_DEBUG(kTraceLevel, "\nlAxisId: %d; dLowLimit: %f ; dHighLimit: %f \n", lAxisId, dLow, dHigh);
  // The order of the two limits is not judged here, unlike in OverloadLimit; the profile gets both
  // as given and its answer is passed on.
  return OnTorqueProfile(lAxisId, "TorqueProfileLimit",
                         [&](CL_DriveOrimTorqueProfile& t) { return t.TorqueProfileLimit(dLow, dHigh); });
}

// --- brake, stop and options -------------------------------------------------------------

int32_t CL_AxisContr::BrakeReleaseSet(int lAxisId, uint8_t ucRelease) {
  Entry("virtual INT32 CL_AxisContr::BrakeReleaseSet(INT32, BOOL)", lAxisId);
  // The drive's answer is passed on: a brake the drive did not release
  // must not look released.
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.BrakeReleaseSetInterface(Bool01(ucRelease)); });
}

int32_t CL_AxisContr::BrakingJerkLimitSet(int lAxisId, uint8_t ucOn, uint32_t ulLimit) {
  Entry("virtual INT32 CL_AxisContr::BrakingJerkLimitSet(INT32, BOOL, UINT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.BrakingJerkLimitSet(Bool01(ucOn), ulLimit); });
}

int32_t CL_AxisContr::CoastOptionSet(int lAxisId, int32_t lMode, int32_t lOption1, int32_t lOption2) {
  Entry("virtual INT32 CL_AxisContr::CoastOptionSet(INT32, INT32, INT32, INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) {
    // Each value is cut to its low byte, so 0x1FF arrives as 0xFF. A caller must keep mode and
    // options within 0 to 255 for them to arrive unchanged.
    return d.SetCoastOption(static_cast<uint8_t>(lMode), static_cast<uint8_t>(lOption1),
                            static_cast<uint8_t>(lOption2));
  });
}

int32_t CL_AxisContr::DriveStopModeSet(int lAxisId, uint16_t uwMode, uint16_t uwOption1, uint16_t uwOption2) {
  Entry("virtual INT32 CL_AxisContr::DriveStopModeSet(INT32, UINT16, UINT16, UINT16)");
  int32_t lResult = 0;
  // Two addresses mean the whole container, and each axis is traced with its index, which is why
  // OnEveryDrive, knowing only address 0, does not serve here.
  if (lAxisId == 0 || lAxisId == GibLogAdr()) {
    AXISCONTR_DEBUG(kTraceLevel, "Alle Achsen (0x%X)\n", static_cast<unsigned>(lAxisId));
    // Every axis is called; the first drive that refuses the values gives
    // the answer, so a refusal is not reported as success.
    EachAxis([&](CL_Axis* p, int32_t lIndex) {
      if (p->m_pDriveOrim != nullptr) {
        const int32_t l = p->m_pDriveOrim->SetStopMode(uwMode, uwOption1, uwOption2);
        // Keeps the first non-zero answer: once set, later drives are still called but cannot
        // overwrite it, not even with 0.
        if (lResult == 0) lResult = l;
      }
      // Outside the drive test, so an axis without a drive is listed in the trace too although no
      // stop mode was set on it.
      AXISCONTR_DEBUG(kTraceLevel, "l: %d gef. Achsen LogAdr: 0x%X\n", static_cast<int>(lIndex),
                      static_cast<unsigned>(p->GibLogAdr()));
      return true;
    });
  } else {
    AXISCONTR_DEBUG(kTraceLevel, "Eine Achse: 0x%X\n", static_cast<unsigned>(lAxisId));
    CL_Axis* p = Axis(lAxisId);
    // An axis that exists but has no drive takes this path as well, so the "not found" trace can
    // also mean a missing drive.
    if (p == nullptr || p->m_pDriveOrim == nullptr) {
      AXISCONTR_DEBUG(kTraceLevel, "Axis with lAxisId 0x%X not found\n", static_cast<unsigned>(lAxisId));
      lResult = kNotFound;
    } else {
      AXISCONTR_DEBUG(kTraceLevel, "Axis with lAxisId 0x%X was found\n", static_cast<unsigned>(lAxisId));
      lResult = p->m_pDriveOrim->SetStopMode(uwMode, uwOption1, uwOption2);
    }
  }
  // All paths meet here, so the exit trace is written for success, refusal and an unknown address
  // alike. An early return above would lose it.
  Exit("DriveStopModeSet");
  return lResult;
}

int32_t CL_AxisContr::SetReadyOption(int lAxisId, bool bOption) {
  Entry("virtual INT32 CL_AxisContr::SetReadyOption(INT32, bool)", lAxisId);
  // The 0 covers only an address without axis or drive; a drive's own refusal is passed on, unlike
  // in OverloadOff.
  return OnEveryDrive(lAxisId, 0, [&](CL_DriveOrim& d) { return d.SetReadyOption(bOption); });
}

int32_t CL_AxisContr::UzkInfluenceSet(int lAxisId, bool bOn) {
  Entry("virtual INT32 CL_AxisContr::UzkInfluenceSet(INT32, bool)", lAxisId);
  return OnEveryDrive(lAxisId, 0, [&](CL_DriveOrim& d) { return d.UzkInfluenceSet(bOn); });
}

// --- integrated drives ---------------------------------------------------------------------

int32_t CL_AxisContr::MotorlessSet(int lAxisId, uint8_t ucOn) {
  AXISCONTR_DEBUG(kTraceLevel, "ENTER %s lAxisId: 0x%X\n", "virtual INT32 CL_AxisContr::MotorlessSet(INT32, BOOL)",
                  static_cast<unsigned>(lAxisId));
  CL_DriveIntegrated* pDrive = IntegratedDrive(Axis(lAxisId));
  // Another kind of drive is refused without a record, whereas DriveTemperature records the same
  // refusal.
  if (pDrive == nullptr) return kNotFound;
  return pDrive->MotorlessUserSet(Bool01(ucOn));
}

int32_t CL_AxisContr::DriveTemperature(int lAxisId, int16_t* pwTemp, const char* pcName, const char* pcSignature,
                                       int32_t (CL_DriveOrim::*pfnGet)(void*)) {
  AXISCONTR_DEBUG(kTraceLevel, "ENTER %s lAxisId: 0x%X\n", pcSignature, static_cast<unsigned>(lAxisId));
  CL_Axis* p = Axis(lAxisId);
  // Without an axis there is nothing to record the refusal against, so this case leaves before the
  // recorded one below.
  if (p == nullptr) return kNotFound;
  CL_DriveIntegrated* pDrive = IntegratedDrive(p);
  // The getter writes through the pointer: without one nothing is read.
  if (pDrive == nullptr || pwTemp == nullptr) {
    Record(p, pcName, kNotFound);
    return kNotFound;
  }
  // The getter is named through the base drive class but called on the integrated drive. It takes
  // a void pointer, so the compiler does not check the width: a getter passed in here must write
  // 16 bits.
  return (pDrive->*pfnGet)(pwTemp);
}

int32_t CL_AxisContr::EncoderTempGet(int lAxisId, int16_t* pwTemp) {
  return DriveTemperature(lAxisId, pwTemp, "EncoderTempGet",
                          "virtual INT32 CL_AxisContr::EncoderTempGet(INT32, INT16*)", &CL_DriveOrim::GetEncoderTemp);
}

int32_t CL_AxisContr::PATempGet(int lAxisId, int16_t* pwTemp) {
  return DriveTemperature(lAxisId, pwTemp, "PATempGet", "virtual INT32 CL_AxisContr::PATempGet(INT32, INT16*)",
                          &CL_DriveOrim::GetPaTemp);
}

int32_t CL_AxisContr::BoardTempGet(int lAxisId, int16_t* pwTemp) {
  return DriveTemperature(lAxisId, pwTemp, "BoardTempGet", "virtual INT32 CL_AxisContr::BoardTempGet(INT32, INT16*)",
                          &CL_DriveOrim::GetBoardTemp);
}

// --- real-time drive data, drive encoder, motor current ---------------------------------------

int32_t CL_AxisContr::RtDriveDataDintGet(int lAxisId, int32_t lChannel, int32_t* plValue) {
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.GetRtDriveDataDint(lChannel, plValue); });
}

int32_t CL_AxisContr::RtDriveDataTypeGet(int lAxisId, int32_t lChannel, int16_t* pwType) {
  // The drive writes through the pointer: without one nothing is read.
  if (pwType == nullptr) return kNotFound;
  // The pointer test above comes before the lookup, so a null pointer gives -1 even for a valid
  // axis.
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.GetRtDriveDataType(lChannel, pwType); });
}

int32_t CL_AxisContr::RtDriveDataTypeSet(int lAxisId, int32_t lChannel, int16_t wType) {
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.SetRtDriveDataType(lChannel, wType); });
}

int32_t CL_AxisContr::DrvEncPositionGetState(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::DrvEncPositionGetState(INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound,
                 [](CL_DriveOrim& d) { return static_cast<int32_t>(d.GetDrvEncPositionGetState()); });
}

int32_t CL_AxisContr::DrvEncSetPosition(int lAxisId, double dPos) {
  Entry("virtual INT32 CL_AxisContr::DrvEncSetPosition(INT32, DFLOAT)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.SetDrvEncSetPosition(dPos); });
}

int32_t CL_AxisContr::SetMotorNomCurrFactor(int lAxisId, int32_t lFactor) {
  Entry("virtual INT32 CL_AxisContr::SetMotorNomCurrFactor(INT32, INT32)", lAxisId);
  return OnDrive(lAxisId, kNotFound, [&](CL_DriveOrim& d) { return d.SetMotorNomCurrFactor(lFactor); });
}

// --- Sercos control word and operation mode of a generic drive -------------------------------

int32_t CL_AxisContr::SercosGetOperationMode(int lAxisId) {
  return OnGenericSlave(lAxisId,
                        [](CL_Axis&, CL_SercosSlave& s) { return static_cast<int32_t>(s.GetOperationMode()); });
}

int32_t CL_AxisContr::SercosSetOperationMode(int lAxisId, int32_t lMode) {
  // As unsigned, -1 becomes 0xFFFFFFFF and fails the same comparison as 8; only 0 to 7 pass. The
  // test precedes the lookup, so a bad mode never reaches a slave.
  if (static_cast<uint32_t>(lMode) > kOperationModeMax) return kNotFound;
  return OnGenericSlave(lAxisId, [&](CL_Axis&, CL_SercosSlave& s) {
    s.SetOperationMode(lMode);
    return 0;
  });
}

int32_t CL_AxisContr::SercosSetCtrlBits(int lAxisId, uint16_t uwBits) {
  return OnGenericSlave(lAxisId, [&](CL_Axis& a, CL_SercosSlave& s) {
    const CL_AxisCtrl* pCtrl = a.m_pAxisCtrl;
    // Fetched before the lock, which keeps the time with interrupts off short. Without
    // controller-enable logic the mask is 0 and no request is refused.
    const uint16_t uwEnableBits = pCtrl != nullptr ? pCtrl->GetControllerEnableResetBits() : 0;
    // The block's check and the bits' change in one interrupt lock, so
    // that no block can slip in between: while a party blocks the
    // enable, an IEC program must not switch the drive on behind it.
    const int iKey = intLock();
    // One enable bit is enough to refuse the whole request. If the mask were 0x8000, a blocked
    // axis would refuse 0x8001 entirely, leaving bit 0 unset too, but would accept 0x0001.
    const bool bRefused = pCtrl != nullptr && pCtrl->m_bEnableBlocked && (uwBits & uwEnableBits) != 0;
    if (!bRefused) s.SetCtrlBits(uwBits);
    // Restores the interrupt state saved in the key, so the function also works when called with
    // interrupts already locked. No return may be added between lock and unlock.
    intUnlock(iKey);
    return bRefused ? kNotFound : 0;
  });
}

int32_t CL_AxisContr::SercosClearCtrlBits(int lAxisId, uint16_t uwBits) {
  return OnGenericSlave(lAxisId, [&](CL_Axis&, CL_SercosSlave& s) {
    // Not tied to the enable block: bits can be cleared while a party blocks the enable, which the
    // check in SercosSetCtrlBits would refuse for setting.
    s.ClearCtrlBits(uwBits);
    return 0;
  });
}

int32_t CL_AxisContr::SercosCalculateParams(int) { return kNotFound; }

// --- position delays ----------------------------------------------------------------------------

double CL_AxisContr::OnDriveDelay(int lAxisId, double (CL_DriveOrim::*pfn)()) {
  // Does its own lookup because OnDrive returns an int32_t, which would cut a delay of 1.5 ms to
  // 1. The 0.0 for a missing axis or drive looks the same as a true delay of zero.
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pDriveOrim == nullptr) return 0.0;
  return (p->m_pDriveOrim->*pfn)();
}

// This getter and the two after it differ only in the drive function they name; the null handling
// for them sits in OnDriveDelay.
double CL_AxisContr::GetPosDelayMS(int lAxisId) { return OnDriveDelay(lAxisId, &CL_DriveOrim::GetPosDelayMS); }
double CL_AxisContr::GetDrivePosDelayMS(int lAxisId) {
  return OnDriveDelay(lAxisId, &CL_DriveOrim::GetDrivePosDelayMS);
}
double CL_AxisContr::GetDriveRefPosDelayMS(int lAxisId) {
  return OnDriveDelay(lAxisId, &CL_DriveOrim::GetDriveRefPosDelayMS);
}
