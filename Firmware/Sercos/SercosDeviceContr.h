#pragma once
// The type controller of the Sercos device types that take part in
// controller enable and in the axis operations (the axis containers, the
// power supplies, the generic drives). Besides the framework's container
// it registers itself with the registry of all Sercos device containers,
// serves the operations addressed by a device's packed logical address
// (service data, the drive's service-channel log, controller enable by
// source, service-transfer settings, the info words of the Sercos II
// telegrams) and carries the long row of operations the derived
// containers implement. Their base versions report diagnosis 308 ("Wrong
// signature. Check method <name>") and answer with a neutral default.
//
// A packed address with instance byte 0 (or the address 0) stands for
// every device of the container.

#include <cstdint>

#include "ObjVerwIdContr.h"
#include "SetposBasis.h"

class CL_SercosDevice;
class CL_SercosSlave;
class CL_SercosDeviceCtrl;

// Limit mode of a cam's master range (32 bits); the cam code names the
// values.
enum E_CamLimitMode : int32_t;
// The encoder list of a cam group start (eight entries of 24 bytes).
struct __EncoderList;
// One point of a torque profile.
struct DRIVE_ORIM_TORQUE_PROFILE_POINTtag;

class CL_SercosDeviceContr : public CL_ObjVerwIdContr {
 public:
  // The result of an operation on an address outside the container.
  static constexpr int32_t kNotFound = -1;
  // The diagnosis an unsupported operation reports, and its message type.
  static constexpr int kDiagWrongSignature = 308;
  static constexpr int kDiagWrongSignatureType = 2;
  // The info words' answer for a device not in the container.
  static constexpr uint16_t kInfoWordNotFound = 0xFFFF;
  // Debug-log module and submodule of the container's show function.
  static constexpr int kDebugModule = 76;
  static constexpr int kDebugSubmodule = 2;

  // lTypeLogAdr: the packed address of the type (instance byte 0);
  // ulSelectionMask: the device kind's bit of the IEC function library's
  // selection table (0 for none).
  CL_SercosDeviceContr(int32_t lTypeLogAdr, int32_t lMaxAnzahl, uint32_t ulSelectionMask);
  ~CL_SercosDeviceContr() override;

  uint32_t GetSelectionMask() const { return m_ulSelectionMask; }
  // The device at a packed instance address, or null.
  CL_SercosDevice* GetSercosDevice(int lLogAdr);
  // The entry at an index (0 to GibLetzteObjIndex()) as a Sercos device;
  // null for an empty entry or an index outside the table.
  CL_SercosDevice* GetSercosDeviceAtIndex(int32_t lIndex) const;

  // Framework slot: reporting default.
  void Cycle() override;

  // Service data of the device's slave (outside its own tasks); -1 when
  // the device is not in the container, else the slave's result.
  int32_t SercosWriteServiceData(int lLogAdr, uint16_t uwIDN, uint16_t uwElement, uint16_t* puwData,
                                 uint16_t uwLength, int32_t lTimeout);
  int32_t SercosReadServiceData(int lLogAdr, uint16_t uwIDN, uint16_t uwElement, uint16_t* puwData, uint16_t uwLength,
                                uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout);
  // The service-channel log of the device's slave; -1 when not found.
  int32_t SercosStartLog(int lLogAdr, uint16_t uwFirstIdn, uint16_t uwLastIdn, char* pcFileName);
  int32_t SercosStopLog(int lLogAdr);

  // Controller enable by source, on the device's controller-enable logic:
  // one device: -1 when not found, else the logic's result; the whole
  // container: every device, 0.
  int32_t UserSetControllerEnable(int lLogAdr);
  int32_t UserResetControllerEnable(int lLogAdr);
  int32_t SysSetControllerEnable(int lLogAdr);
  int32_t SysResetControllerEnable(int lLogAdr);
  int32_t DiagSetControllerEnable(int lLogAdr);
  int32_t DiagResetControllerEnable(int lLogAdr);
  int32_t SercosSetControllerEnable(int lLogAdr);
  int32_t SercosResetControllerEnable(int lLogAdr);

  // Service-transfer settings of the device's slave: one device: -1 when
  // not found, else the slave's result; the whole container: every
  // device, 0 (the getter's values are dropped).
  virtual int32_t SercosSlaveShutdownModeSet(int lLogAdr, uint16_t uwMode, uint32_t ulParameter);
  virtual int32_t SercosSlaveServiceTransferTimeoutSet(int lLogAdr, int32_t lCycles);
  virtual int32_t SercosSlaveServiceTransferTimeoutGet(int lLogAdr);

  // Implemented by the derived containers; here reporting defaults.
  virtual int32_t AxisYOffsetStart(int lLogAdr, double dOffset, float fVelocity, float fAcceleration,
                                   float fDeceleration, int32_t lMode);
  virtual int32_t AxisYOffsetStop(int lLogAdr, float fDeceleration);
  virtual bool TestMasterBuffer(int lLogAdr);
  virtual bool TestSlaveBuffer(int lLogAdr);
  virtual double GetRefPosition(int lLogAdr);
  virtual int32_t BrakeReleaseSet(int lLogAdr, uint8_t ucOn);
  virtual int32_t FanTempSet(int lLogAdr, int32_t lTemp);
  virtual int32_t FanTempGet(int lLogAdr);
  virtual bool AxisBufGetFull(int lLogAdr, int32_t lBuffer);
  virtual bool AxisBufGetEmpty(int lLogAdr, int32_t lBuffer);
  virtual int32_t SetMdt3(int lLogAdr, uint16_t uwValue);
  virtual int32_t SetReadyOption(int lLogAdr, bool bOption);
  virtual int32_t UserSetControllerStop(int lLogAdr, float fDeceleration);
  virtual int32_t UserSetControllerStop2(int lLogAdr, double dDeceleration, double dJerk);
  virtual int32_t JobClear(int lLogAdr, bool bMasterBuffer, bool bSlaveBuffer);
  virtual int32_t CamMasterStart(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset, double dYOffset,
                                 double dXScale, double dYScale, double dXMin, double dXMax, bool bLimitMin,
                                 bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos, E_SetPosMode eSlaveMode,
                                 double dSlavePos);
  virtual int32_t CamMasterRStart(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset, double dYOffset,
                                  double dXScale, double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                                  E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                                  E_SetPosMode eSlaveMode, double dSlavePos);
  virtual int32_t CamMasterStartTest(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset,
                                     double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                     bool bLimitMin, bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                                     E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId);
  virtual int32_t CamMasterRStartTest(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset,
                                      double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                      E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode,
                                      double dMasterPos, E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId);
  virtual int32_t CamMasterSlaveStart(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset,
                                      double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                      bool bLimitMin, bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                                      E_SetPosMode eSlaveMode, double dSlavePos, int32_t lSlaveJob);
  virtual int32_t CamMasterRSlaveStart(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset,
                                       double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                       E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode,
                                       double dMasterPos, E_SetPosMode eSlaveMode, double dSlavePos,
                                       int32_t lSlaveJob);
  virtual int32_t CamMasterStartGroup(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset,
                                      double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                      bool bLimitMin, bool bLimitMax, __EncoderList* pStartList, int32_t lStartCount,
                                      __EncoderList* pLimitList, int32_t lLimitCount);
  virtual int32_t CamMasterRStartGroup(int lLogAdr, int32_t lMaster, int32_t lProfil, double dXOffset,
                                       double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                       E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax, __EncoderList* pStartList,
                                       int32_t lStartCount, __EncoderList* pLimitList, int32_t lLimitCount);
  virtual int32_t CamMasterSetXLim(int lLogAdr, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax);
  virtual int32_t CamMasterSetXLim2(int lLogAdr, int32_t lJobId, double dXMin, double dXMax, bool bLimitMin,
                                    bool bLimitMax);
  virtual int32_t CamMasterRSetXLim(int lLogAdr, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                                    E_CamLimitMode eLimitMax);
  virtual int32_t CamMasterRSetXLim2(int lLogAdr, int32_t lJobId, double dXMin, double dXMax,
                                     E_CamLimitMode eLimitMin, E_CamLimitMode eLimitMax);
  virtual int32_t CamSlaveSetXLim(int lLogAdr, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax);
  virtual int32_t UserRefGeneratorRemove(int lLogAdr);
  virtual int32_t UzkInfluenceSet(int lLogAdr, bool bOn);
  virtual int32_t AxisBufSetMaxEntries(int lLogAdr, int32_t lBuffer, int32_t lEntries);
  virtual int32_t AxisBufClear(int lLogAdr, int32_t lBuffer);
  virtual int32_t OverloadOff(int lLogAdr);
  virtual int32_t UserResetControllerStop(int lLogAdr);
  virtual void DiagResetControllerStop(int lLogAdr);
  virtual void DiagSetControllerStop(int lLogAdr);
  virtual void SysSetControllerStop(int lLogAdr);
  virtual void SysResetControllerStop(int lLogAdr);
  virtual bool TestStateLTReady(int lLogAdr);
  virtual bool TestAxisReady(int lLogAdr);
  virtual bool TestNotAxisReady(int lLogAdr);
  virtual int32_t GetAxisState(int lLogAdr);
  virtual int32_t DrvEncPositionGetState(int lLogAdr);
  virtual int32_t OverloadOn(int lLogAdr);
  virtual int32_t OverloadErrorOn(int lLogAdr);
  virtual int32_t OverloadErrorOff(int lLogAdr);
  virtual int32_t OverloadState(int lLogAdr);
  virtual int32_t TorqueCamGet(int lLogAdr);
  virtual double SetRefPosFromPos(int lLogAdr);
  virtual int32_t PosStart(int lLogAdr, double dPos, double dVelocity, double dAcceleration);
  virtual int32_t PosStartTest(int lLogAdr, double dPos, double dVelocity, double dAcceleration, int32_t lJobId);
  virtual int32_t PosStartNew(int lLogAdr, double dPos, float fVelocity, float fAcceleration, float fDeceleration,
                              float fJerkAcc, float fJerkDec, int32_t lMode, int32_t lJobId);
  virtual int32_t PosStart3(int lLogAdr, double dPos, double dVelocity, double dAcceleration, double dDeceleration,
                            double dJerkAcc, double dJerkDec, double dEndVelocity, int32_t lMode, int32_t lJobId);
  virtual int32_t PosStart4(int lLogAdr, double dPos, float fVelocity, float fAcceleration, float fDeceleration,
                            float fJerkAcc, float fJerkDec, float fEndVelocity, int32_t lMode, int32_t lJobId);
  virtual int32_t PosTerminate(int lLogAdr);
  virtual int32_t CamSlaveStart(int lLogAdr, int32_t lProfil, double dXOffset, double dYOffset, double dXScale,
                                double dYScale, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax);
  virtual int32_t CamSlaveStartTest(int lLogAdr, int32_t lProfil, double dXOffset, double dYOffset, double dXScale,
                                    double dYScale, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax,
                                    int32_t lJobId);
  virtual int32_t CamSlaveCorrect1(int lLogAdr, int32_t lProfil, double dDistance, double dXStart, double dXLength,
                                   bool bRelative, bool bOnce);
  virtual int32_t CamSlaveCorrect1Test(int lLogAdr, int32_t lProfil, double dDistance, double dXStart,
                                       double dXLength, bool bRelative, bool bOnce, int32_t lJobId);
  virtual int32_t CoastOptionSet(int lLogAdr, int32_t lOption, int32_t lTime, int32_t lMode);
  virtual int32_t DriveStopModeSet(int lLogAdr, uint16_t uwMode, uint16_t uwTime, uint16_t uwOption);
  virtual int32_t SpeedTorqueCurveSet(int lLogAdr, int32_t lCurve, double d1, double d2, double d3, double d4);
  virtual int32_t SpeedTorqueCurve(int lLogAdr, double d1, double d2, double d3, double d4);
  virtual int32_t SpeedTorqueCurveOn(int lLogAdr);
  virtual int32_t SpeedTorqueCurveOff(int lLogAdr);
  virtual int32_t DrvEncSetPosition(int lLogAdr, double dPos);
  virtual int32_t Overload(int lLogAdr, double d1, double d2, double d3, uint16_t uwMode);
  virtual int32_t OverloadWithTime(int lLogAdr, double d1, double d2, double d3, uint16_t uwMode);
  virtual int32_t OverloadLimit(int lLogAdr, double dLow, double dHigh);
  virtual int32_t OverloadErrorQuit(int lLogAdr, uint8_t ucQuit);
  virtual int32_t BrakingJerkLimitSet(int lLogAdr, uint8_t ucOn, uint32_t ulLimit);
  virtual int32_t TorqueCamSet(int lLogAdr, double d1, double d2, double d3);
  virtual int32_t AxisBufGetMaxEntries(int lLogAdr, int32_t lBuffer);
  virtual int32_t AxisBufGetActualEntries(int lLogAdr, int32_t lBuffer);
  virtual int32_t AxisBufInsert(int lLogAdr, int32_t lBuffer);
  virtual int32_t AxisBufRemove(int lLogAdr, int32_t lBuffer);
  virtual int32_t SetMotorNomCurrFactor(int lLogAdr, int32_t lFactor);
  virtual int32_t RtDriveDataTypeSet(int lLogAdr, int32_t lChannel, int16_t wType);
  virtual int32_t RtDriveDataTypeGet(int lLogAdr, int32_t lChannel, int16_t* pwType);
  virtual int32_t RtDriveDataDintGet(int lLogAdr, int32_t lChannel, int32_t* plValue);
  virtual int32_t BoardTempGet(int lLogAdr, int16_t* pwTemp);
  virtual int32_t PATempGet(int lLogAdr, int16_t* pwTemp);
  virtual int32_t EncoderTempGet(int lLogAdr, int16_t* pwTemp);
  virtual int32_t MotorlessSet(int lLogAdr, uint8_t ucOn);
  virtual int32_t SercosSetCtrlBits(int lLogAdr, uint16_t uwBits);
  virtual int32_t SercosClearCtrlBits(int lLogAdr, uint16_t uwBits);
  virtual int32_t SercosSetOperationMode(int lLogAdr, int32_t lMode);
  virtual int32_t SercosGetOperationMode(int lLogAdr);
  virtual int32_t SercosCalculateParams(int lLogAdr);

  // The info words of the device's Sercos II telegrams: the service info
  // of its AT (word 8) and of its place in the MDT. 0xFFFF for a device
  // not in the container; 0 (reported on the block's error controller)
  // for a block without memory or a word past it.
  virtual uint16_t SercosReadSlaveInfoWord(int lLogAdr);
  virtual uint16_t SercosReadMasterInfoWord(int lLogAdr);

  virtual double SetMasterRefPos(int lLogAdr, double dPos);
  virtual double SetSlaveRefPos(int lLogAdr, double dPos);
  virtual int32_t TorqueProfileOn(int lLogAdr);
  virtual int32_t TorqueProfileState(int lLogAdr);
  virtual int32_t TorqueProfile(int lLogAdr, int32_t lCount, DRIVE_ORIM_TORQUE_PROFILE_POINTtag* pPoints,
                                double dScaleX, double dScaleY);
  virtual int32_t TorqueProfileOff(int lLogAdr);
  virtual int32_t TorqueProfileLimit(int lLogAdr, double dLow, double dHigh);
  virtual void ResetIECTasks();
  virtual void CycleRead();
  virtual void CycleWriteData();
  virtual bool SetPriority(int32_t lPriority);
  virtual int32_t PosTerminate2(int lLogAdr, int32_t lMode);
  virtual int32_t BleederThermalParametersSet(int lLogAdr, float f1, float f2, float f3);
  virtual int32_t BleederThermalParametersGet(int lLogAdr, float* pf1, float* pf2, float* pf3);

  // The derived containers print their devices; nothing here.
  virtual void Show();

 protected:
  // Reports diagnosis 308 for the operation's name.
  void ReportWrongSignature(const char* pcMethod) const;
  // Prints one line per device: index, packed address, name.
  void ShowDevices(const char* pcClass);

 private:
  // True when the address names one device (not 0, instance byte set).
  static bool IsSingleDevice(int lLogAdr);
  int32_t ControllerEnableBySource(int lLogAdr, int32_t (CL_SercosDeviceCtrl::*pfn)());
  // Applies the slave operation to one device or to every device.
  template <class F>
  int32_t SlaveOperation(int lLogAdr, F fnOnSlave);
  CL_SercosSlave* SlaveOf(int lLogAdr, bool* pbFound);
  // fn(slave) of the device at the address; -1 without device or slave.
  template <class F>
  int32_t OnSlave(int lLogAdr, F fnOnSlave);

  uint32_t m_ulSelectionMask;
};

extern "C" {
// Shell: the entry and exit lines of the containers' show function, with
// the debug log switched on for them.
void ShowSercosDeviceContr(void);
}
