#pragma once
// The controller enable and stop of an axis or a power supply. Several
// parties ask for them at once (the system, the user's program, the
// diagnosis, the Sercos run-up); each keeps one bit in the enable-block
// word and one in the stop-request word, so each withdraws only its own
// request. The drive is enabled only while no party blocks it, and a stop
// holds while any party requests it. The drive-enable bits of the slave's
// control word follow the enable word; the axis state machine reads the
// flags and the stop values every cycle and runs the ramp itself.
//
// An object never given Init has no slave: its words change, but it
// writes no control word and records nothing.

#include <cstdint>

#include "Kel7AnyObjekt.h"
#include "SercosDeviceLogic.h"

class CL_Axis;
class CL_DriveOrim;
class CL_PS;
class CL_Sercos3Slave;
class CL_SercosDevice;
class CL_SercosSlave;

enum E_AxisCtrlSource : uint32_t {
  AXISCTRL_SRC_SYS = 1,
  AXISCTRL_SRC_USER = 2,
  AXISCTRL_SRC_DIAG = 4,
  AXISCTRL_SRC_SERCOS = 8,
};

class CL_AxisCtrl : public CL_Kel7AnyObjekt, public CL_SercosDeviceCtrl {
 public:
  static constexpr int32_t ERR_KEL7_PAR_OUT_GRENZEN = -103;
  static constexpr int32_t kErrPercentLimited = -2;
  static constexpr double kMaxControllerStopDec = 1e8;
  static constexpr double kMaxControllerStopJerk = 1e11;
  // P-0-1064.0.1 and P-0-1064.0.2: the drive's own stop deceleration and
  // jerk; written only to drives whose firmware is above kStopValuesFromFW.
  static constexpr uint32_t kEidnStopDec = 0x00018428;
  static constexpr uint32_t kEidnStopJerk = 0x00028428;
  static constexpr int32_t kStopValuesFromFW = 1330006;
  // Debug switches of this module.
  static constexpr int kDebugComponent = 3;
  static constexpr int kDebugModule = 10;

  CL_AxisCtrl();
  ~CL_AxisCtrl() override;
  CL_AxisCtrl(const CL_AxisCtrl&) = delete;
  CL_AxisCtrl& operator=(const CL_AxisCtrl&) = delete;

  void Init(CL_Axis* pAxis);
  void Init(CL_PS* pPS);
  void ReInitObjParMembers();

  // Enable: Set releases the source's block, Reset blocks.
  int32_t UserSetControllerEnable() override;
  int32_t UserResetControllerEnable() override;
  int32_t SysSetControllerEnable() override;
  int32_t SysResetControllerEnable() override;
  int32_t DiagSetControllerEnable() override;
  // 0 without change when the slave refuses the diagnosis block.
  int32_t DiagResetControllerEnable() override;
  int32_t SercosSetControllerEnable() override;
  int32_t SercosResetControllerEnable() override;
  // Stop: Set requests, Reset withdraws.
  int32_t SysSetControllerStop() override;
  int32_t SysResetControllerStop() override;
  int32_t DiagSetControllerStop() override;
  int32_t DiagResetControllerStop() override;
  // Percent of the drive's maximum acceleration; outside 0.001..100 it is
  // limited and -2 answered, the stop requested all the same.
  int32_t UserSetControllerStop(float fPercent);
  // As above, with the ramp share in percent (limited to 0..100, no error).
  int32_t UserSetControllerStop2(double dPercent, double dSharePercent);
  // With the configured deceleration and jerk (0: the drive's maximum).
  int32_t UserSetControllerStopJerk();
  int32_t UserResetControllerStop();

  // Parameter methods.
  int32_t GetControllerEnable(void* pBuffer);
  int32_t GetControllerStop(void* pBuffer);
  int32_t SetControllerEnableSet(void* pBuffer);
  int32_t SetControllerStopDec(void* pBuffer);
  int32_t SetControllerStopJerk(void* pBuffer);

  // The drive-enable bits of the control word: a generic Sercos drive
  // uses drive on, enable and halt, and keeps enable when blocked.
  uint16_t GetControllerEnableSetBits() const;
  uint16_t GetControllerEnableResetBits() const;

  // The P-0-1064 write, a seam so tests can record it.
  static int32_t (*m_pfnWriteStopValue)(CL_Sercos3Slave* pSlave, uint32_t ulEidn, uint32_t ulValue,
                                        int32_t lTimeout);

  uint32_t m_ulEnable = AXISCTRL_SRC_SYS | AXISCTRL_SRC_USER | AXISCTRL_SRC_SERCOS;
  uint32_t m_ulStop = AXISCTRL_SRC_SYS;
  bool m_bStopActive = true;
  bool m_bEnableBlocked = true;
  bool m_bUserEnable = false;
  CL_SercosSlave* m_pSercosSlave = nullptr;
  float m_fStopDec = 100.0f;
  double m_dControllerStopDec = 0.0;
  double m_dControllerStopJerk = 0.0;
  float m_fActStopDec = 0.0f;
  double m_dStopShare = 0.0;
  double m_dActStopJerk = 0.0;
  float* m_pIntMaxAcc = nullptr;
  CL_SercosDevice* m_pSercosDevice = nullptr;
  bool m_bStopWithJerk = true;

 private:
  int32_t ReleaseEnable(uint32_t ulSource, const char* pcName);
  int32_t BlockEnable(uint32_t ulSource, const char* pcName);
  int32_t RequestStop(uint32_t ulSource);
  int32_t WithdrawStop(uint32_t ulSource);
  void Record(const char* pcName, int32_t lResult);
  CL_DriveOrim* Drive() const;
  // Algorithm of both setters: bJerk picks the jerk.
  int32_t SetStopValue(void* pBuffer, bool bJerk);
};

extern "C" {
// Shell: debug output of the controller enable and stop. Each "On" switches
// the global debug flag on and sets the level (8, 10 for CyclicHigh) with
// only the given mask bits passing; Off sets level and mask 0 and switches
// the global debug flag off.
int AxisCtrlDebugCyclicHighOn(void);
int AxisCtrlDebugGdmReadOn(void);
int AxisCtrlDebugGdmWriteOn(void);
int AxisCtrlDebugGdmDriveReadParOrSercosReadOn(void);
int AxisCtrlDebugGdmAxisWriteParOrSercosWriteOn(void);
int AxisCtrlDebugGdmSercosReadOn(void);
int AxisCtrlDebugGdmSercosWriteOn(void);
int AxisCtrlDebugOff(void);
}
