#pragma once
// An axis: a Sercos device that ties its drive to its controller-enable
// and stop logic, its state machine, its master and slave job buffers, its
// five set-point generators and its two phase-offset generators. The
// concrete axis types create the drive and the diagnosis object; the axis
// owns and destroys everything else it creates.
//
// Every override is defined here, so that CL_Axis has no key function:
// its type information is then emitted wherever it is asked (the device
// registry's casts), and the modules below the axis need not link it.

#include <cstdint>

#include "AxisSm.h"
#include "SercosDevice.h"

class CL_Axis;
class CL_AxisMJob;
class CL_AxisSJob;
class CL_AxisSm;
class CL_DriveOrim;
class CL_PhaseSg;
class CL_SgMCam;
class CL_SgPos;
class CL_SgPos3;
class CL_SgSCam;
class CL_SgUser;
struct HASH_TBL;
struct S_AxisIPAddrSubdevNode;

// The data of a subdevice table's entry: the letter of the subdevice that
// waits for its partner and its axis.
struct S_AxisIPAddrSubdev {
  char cSubdeviceId;
  CL_Axis* pAxis;
};

// The IEC interface handlers an axis serves itself, in the interface's
// slot order; enable, diagnosis configuration and service data stay the
// Sercos device's.
#define CL_AXIS_IEC_HANDLERS(X)                                                                    \
  X(AxisBufClear) X(AxisBufGetEmpty) X(AxisBufGetFull) X(AxisBufGetMaxEntries)                     \
  X(AxisBufGetNumberOfEntries) X(AxisBufSetMaxEntries) X(AxisYOffsetStart) X(AxisYOffsetStop)      \
  X(BrakeReleaseSet) X(CamMasterRSetXLim2) X(CamMasterRStartGroup) X(ControllerStopReset)          \
  X(ControllerStopSet2) X(FC_DcBusDischarge) X(FC_DcBusDischargeState) X(DrvEncPositionGetState)   \
  X(DrvEncSetPosition) X(FanTempGet) X(FanTempSet) X(GetAxisState) X(GetRefPosition) X(JobClear)   \
  X(OverloadState) X(OverloadLimit) X(OverloadOff) X(OverloadOn) X(OverloadErrorQuit)              \
  X(OverloadWithTime) X(PosStart3) X(PosStart4) X(PosTerminate2) X(PowerStageFrequencySet)         \
  X(SetRefPosFromPos) X(TestMasterBuffer) X(TorqueCamGet) X(TorqueCamSet) X(TorqueProfile)         \
  X(TorqueProfileLimit) X(TorqueProfileOff) X(TorqueProfileOn) X(TorqueProfileState)               \
  X(FC_UserRefGeneratorStart) X(GetRefPositionLastCycle)

class CL_Axis : public CL_SercosDevice {
 public:
  // The axis parameters' type byte, and the parameter-table size of every
  // concrete axis type.
  static constexpr uint32_t kParType = 0x39000000u;
  static constexpr int kParTableSize = 242;
  // Sercos III slaves below this firmware take the NRT IP settings in
  // high-byte-first order.
  static constexpr int32_t kNRTHSBOrderBelowFW = 1320201;
  // Debug switches of the axis module.
  static constexpr int kDebugComponent = 3;
  static constexpr int kDebugModule = 1;

  // Creates the controller logic, the state machine, the job buffers and
  // the generators; a failed allocation is a fatal assertion.
  CL_Axis(S_LogicalAddress stLogAdr, int iIndex, CL_ObjVerwIdContr* pObjVerwIdContr);
  ~CL_Axis() override { DestroyObjects(); }
  CL_Axis(const CL_Axis&) = delete;
  CL_Axis& operator=(const CL_Axis&) = delete;

  int32_t InitAfterSetFatherObject() override { return InitUserGenerator(); }
  // Diagnosis, state machine and the enabled phase generators; nothing
  // while the drive is disabled.
  void Cycle() override { CycleAxis(); }
  void Show() override { ShowAxis(); }
  void RegisterBaseParameter() override { RegisterAxisParameters(); }
  void ReInitObjParMembers() override { ReInitAxisMembers(); }
  // The drive's slave part, which the concrete type sets beside the
  // drive; none without a drive.
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  void TasksConnectSercosSlave() override { ConnectDrive(); }
  int32_t NeedsNRTHSBOrder() override { return HSBOrderNeeded() ? 1 : 0; }
  CL_SercosAxisSm* GetAxisSmRef() override { return m_pAxisSm; }

  // Hands the sub-objects their references; 0.
  virtual int32_t InitObjects() { return InitAxisObjects(); }

  // The IEC interface handlers (AxisIecItf.cpp): each reads its record's
  // arguments and writes its result, or leaves the result the IEC
  // function preset where the axis has nothing to answer.
#define CL_AXIS_IEC_OVERRIDE(Name) \
  void Name(Name##_struct* p) override { Iec(p); }
  CL_AXIS_IEC_HANDLERS(CL_AXIS_IEC_OVERRIDE)
#undef CL_AXIS_IEC_OVERRIDE

  // Moves the Y offset to a target (mode: 0 and 2 absolute, 1 relative
  // to the offset, 3 relative to the last target). 0; -5 axis not ready
  // (states 3..6), -6 generator not enabled, -2 velocity, -3 acceleration
  // or deceleration not above 0, -4 another mode. Recorded every time.
  int32_t YOffsetStart(double dPos, float fVel, float fAcc, float fDec, int32_t lMode);
  // Brakes the Y offset with dec above 0 (else nothing); recorded with 0.
  void YOffsetStop(float fDec);

  void CycleWriteData();
  CL_AxisCtrl* GetAxisCtrlRef() { return m_pAxisCtrl; }
  // The drive's mechanical and plain 24.8 reference velocity words; null
  // without a drive.
  int32_t* GetMechRefVelocity24_8Ref();
  int32_t* GetRefVelocity24_8Ref();
  void ResetDiag();

  // Double drives: the two axes of one device (serial numbers "<serial>-A"
  // and "<serial>-B") share its IP interface. The first of the two to
  // arrive waits in a class-wide table, keyed by the serial, for the
  // second (AxisSubdevice.cpp).
  static constexpr int kSerialSize = 81;  // the slave record's serial number
  enum : int32_t {
    kErrSubdevKeyExists = -6012,
    kErrSubdevKeyMissing = -6013,
    kErrSubdevNoSuffix = -6020,
    kErrSubdevNotFinishable = -6021,
    kErrSubdevNoSlave = -468,
  };
  static HASH_TBL* s_pAxisIPAddrSubdevTblAutoconfig;
  static HASH_TBL* s_pAxisIPAddrSubdevTblSettings;
  static int32_t s_lNodesCount;
  using CL_SercosDevice::SetSubdeviceIPSettings;
  int32_t SetSubdeviceIPSettings(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask) override {
    return PairSubdeviceIPSettings(pNetID, pMask);
  }
  int32_t HandleSubdeviceSettings() override { return CompareSubdeviceSettings(); }
  int32_t IsLastSubdevice() override { return LastSubdevice() ? 1 : 0; }
  // Sets the configuration-finished flag and computes the settings with
  // the topology offset 1; the device base's result.
  virtual int32_t FinishConfiguration() { return FinishSubdeviceConfiguration(); }
  static int32_t SubdeviceTblsCreate();
  static int32_t SubdeviceTblFind(HASH_TBL* pTbl, const char* pcKey, S_AxisIPAddrSubdevNode** ppNode);
  static int32_t SubdeviceTblFind(HASH_TBL* pTbl, const char* pcKey, S_AxisIPAddrSubdev** ppData);
  // The out texts hold kSerialSize bytes.
  static int32_t GetSubdeviceSerialnumberInfo(const char* pcFull, char* pcId, char* pcSerial);
  int32_t GetSubdeviceSerialnumberInfo(char* pcId, char* pcSerial);
  static int32_t SubdeviceTblInsert(HASH_TBL* pTbl, const char* pcFull, CL_Axis* pAxis);
  static int32_t SubdeviceTblDeleteNode(HASH_TBL* pTbl, const char* pcKey);
  static int32_t SubdeviceTblFinishConfig(HASH_TBL* pTbl, const char* pcKey);
  // Finishes the partners that never came and deletes both tables; 0.
  static int32_t CleanupSubdevices();
  // The entries of each table: printed, or into the debug log when silent.
  static int32_t ShowSubdeviceTblNodesCount(int32_t bSilent);

  CL_PhaseSg* m_pYOffsetSg = nullptr;
  CL_PhaseSg* m_pYAmplSg = nullptr;
  CL_AxisMJob* m_pAxisMJob = nullptr;
  CL_AxisSJob* m_pAxisSJob = nullptr;
  CL_AxisSm* m_pAxisSm = nullptr;
  CL_SgPos* m_pSgPos = nullptr;
  CL_SgPos3* m_pSgPos3 = nullptr;
  CL_SgMCam* m_pSgMCam = nullptr;
  CL_SgSCam* m_pSgSCam = nullptr;
  CL_SgUser* m_pSgUser = nullptr;
  CL_DriveOrim* m_pDriveOrim = nullptr;
  uint16_t m_uwZKFlags = 0;

 protected:
  // A bare axis of the device layer's tests: no sub-objects, and it owns
  // whatever a test hangs into it none of.
  using CL_SercosDevice::CL_SercosDevice;

 private:
  void DestroyObjects();
  int32_t InitUserGenerator();
  void CycleAxis();
  void ShowAxis();
  void RegisterAxisParameters();
  void ReInitAxisMembers();
  void ConnectDrive();
  bool HSBOrderNeeded() const;
  int32_t InitAxisObjects();
  int32_t PairSubdeviceIPSettings(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask);
  int32_t CompareSubdeviceSettings();
  bool LastSubdevice();
  int32_t FinishSubdeviceConfiguration();
#define CL_AXIS_IEC_HANDLER(Name) void Iec(Name##_struct* p);
  CL_AXIS_IEC_HANDLERS(CL_AXIS_IEC_HANDLER)
#undef CL_AXIS_IEC_HANDLER
  // Keeps a parameter object for destruction; an allocation that failed
  // is a fatal assertion naming the parameter.
  void Keep(CL_Kel7Par* pPar, const char* pcName);

  static constexpr int kOwnParameters = 26;
  CL_Kel7Par* m_apPar[kOwnParameters] = {};
  int m_nPar = 0;
  // Only an axis built by the full constructor owns its sub-objects.
  bool m_bOwnsObjects = false;
};

extern "C" {
// Shell: debug output of the axes. LowOn switches the global debug flag
// on with the axis module at level 8; NRTIPAddrOn also sets the module's
// mask to 0xBFFFFFFF; Off sets the level to 0 and the global flag off.
int AxisDebugLowOn(void);
int AxisDebugOff(void);
int AxisDebugNRTIPAddrOn(void);
// Shell: the entries of the automatic-configuration subdevice table.
int AxisSubdeviceTblShow(void);
}
