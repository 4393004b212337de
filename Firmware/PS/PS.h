#pragma once
// A power supply on the Sercos bus: the device that feeds the DC bus of a
// group of drives. One object is the Sercos device (parameters, logical
// address, IEC handlers) and, as its second base, the slave part (bus
// address, telegram images, service channel, phase tasks). It lays out
// its telegrams, writes its stored settings to the device in phase 3,
// reads the DC-bus voltage and current each cycle, and offers the
// device's values as parameters read on demand over the service channel.
// The concrete supply switches the cyclic data on and simulates the
// device while it is not on the bus (VirtualDevice).

#include <cstddef>
#include <cstdint>

#include "GlobalArray.h"
#include "SercosDevice.h"
#include "SercosSlave.h"

class CL_DriveIntegrated;
class CL_Kel7Par;
class CL_ObjVerwIdContr;
class CL_SercosSlaveExtDiag;

class CL_PS : public CL_SercosDevice, public CL_SercosSlave {
 public:
  // The parameter type byte of the power supplies' parameters.
  static constexpr int32_t kParType = 0x76000000;
  static constexpr int kMaxParameter = 240;
  static constexpr int32_t kParMACAddress = 0xDF;

  // Parameterisation progress of the run-up (m_eParaState).
  enum E_ParaState : int32_t {
    eParaStateUndefined = 0,
    eParaStatePhase2Done = 3,
    eParaStatePhase3Begun = 5,
    eParaStateIdentified = 6,
    eParaStatePhase3Done = 7,
  };
  // The states of the drive group, from the supply's status bits 15 and
  // 14: initial, waiting for bit 15, waiting for both bits, group enabled
  // (waiting for every drive to be ready), group ready.
  enum GROUPSTATE_States : int32_t {
    GROUPSTATE_0 = 0,
    GROUPSTATE_WAIT_BIT15 = 1,
    GROUPSTATE_WAIT_BOTH = 2,
    GROUPSTATE_ENABLED = 3,
    GROUPSTATE_READY = 4,
  };
  // The axis types whose drives can hang on a supply's DC bus, in the
  // order the registration takes them.
  static constexpr uint32_t arrConnectableDrivesType[] = {0x8084, 0x8097};
  // Debug output of the power supplies: module, submodule.
  static constexpr int kDebugModule = 18;
  static constexpr int kDebugPS = 7;

  // Result codes.
  enum : int32_t {
    kErrOutOfLimits = -103,
    kErrFirmwareTooOld = -472,
    kErrMeasureTimeAdjusted = -620,
    kErrTooManyTacts = -621,
    kErrMeasureTimeWrite = -622,
    kErrChannel = -3,
    kErrNotSupported = -4,
    // The final check before phase 3: a drive off its place next to the
    // supply; an empty slot of the container.
    kErrDrivePosition = -601,
    kErrEmptySlot = -600,
  };
  // The message of a drive off its place, on the drive slave's errors.
  static constexpr unsigned kUserErrorDrivePosition = 15;

  // The device's IDNs as sent over the 16-bit channel; the extended ones
  // carry their element in bits 16..23.
  enum : uint32_t {
    IDN_CONTROL_WORD = 0x8000u | 1008u,
    IDN_STATUS_WORD = 0x8000u | 1009u,
    IDN_DC_BUS_VOLTAGE = 380u,
    IDN_DC_BUS_CURRENT = 0x8000u | 639u,
    IDN_TRACE_BLOCK = 0x8000u | 684u | (10u << 16),
    IDN_TYPE_PLATE_VERSION = 0x8000u | 1025u,
    IDN_PART_NUMBER = 1300u | (11u << 16),
    IDN_OPERATIONAL_HOURS = 1300u | (20u << 16),
    IDN_POWER_SUPPLY_OVERLOAD = 0x8000u | 1024u,
    IDN_CONTROL_BOARD_TEMP = 0x8000u | 640u,
    IDN_RECTIFIER_TEMP = 0x8000u | 1022u,
    IDN_CONTROL_SUPPLY_CURRENT = 0x8000u | 232u,
    IDN_DEVICE_STATE = 0x8000u | 615u,
    IDN_DC_BUS_OVERLOAD = 387u,
    IDN_BLEEDER = 0x8000u | 602u,
    IDN_DISSIPATED_ENERGY = 0x8000u | 1043u | (2u << 16),
    IDN_VIZURUDIAL_ENERGY = 0x8000u | 1033u | (2u << 16),
    IDN_PHASE_CHECK_MODE = 0x8000u | 638u,
    IDN_LOGGER_MASK = 0x8000u | 1017u,
    IDN_AUTO_DISCHARGE = 0x8000u | 1001u,
    IDN_ENERGY_MEASUREMENT = 0x8000u | 1050u,
    IDN_DC_LOW_CHECK = 0x8000u | 605u,
    IDN_TEST_SWITCH = 0x8000u | 616u,
    IDN_TEST_SWITCH1 = 0x8000u | 627u,
    IDN_TEST_SWITCH2 = 0x8000u | 628u,
    IDN_SIGNAL_BUFFER1 = 0x8000u | 609u,
    IDN_SIGNAL_BUFFER2 = 0x8000u | 610u,
    IDN_READY_OPTION = 0x8000u | 624u,
    IDN_MEASURE_TIME = 0x8000u | 613u,
    IDN_MAINS_VOLTAGE_MODE = 0x8000u | 1021u,
  };

  // Firmware versions from which the device knows a parameter.
  static constexpr int32_t kFwAutoDischarge = 1320000;
  static constexpr int32_t kFwNoHSBOrder = 1320201;
  static constexpr int32_t kFwEnergyMeasurement = 1330000;
  static constexpr int32_t kFwLoggerAndEnergies = 1340000;
  static constexpr int32_t kFwReadyOption = 2303;

  // Bits of m_lTestSwitch3 (local, never sent).
  static constexpr int32_t kTestSkipDrivePositionCheck = 0x1;
  static constexpr int32_t kTestNoStartTimeWrite = 0x2;
  static constexpr int32_t kTestTraceBlock = 0x10;

  static constexpr uint16_t kATSize = 8;
  static constexpr uint16_t kATSizeWithTrace = 136;
  static constexpr uint16_t kTraceSize = 128;
  static constexpr uint16_t kMDTSize = 4;
  static constexpr uint16_t kCtrlGroupBits = 0xC000;
  static constexpr uint16_t kStatusGroupBits = 0xC000;
  static constexpr uint16_t kStatusBit15 = 0x8000;
  // Status bit 0: the DC bus is up; control bit 0: a drive asks for it.
  static constexpr uint16_t kStatusDcBus = 0x0001;
  static constexpr uint16_t kCtrlDriveRequest = 0x0001;
  // The drives' words the group uses: the drive-enable bit of the control
  // word, the group-enabled bit (and the two cleared with it) of MDT_3,
  // the request bit of AT_2.
  static constexpr uint16_t kDriveEnable = 0x4000;
  static constexpr uint16_t kMdt3GroupEnabled = 0x0100;
  static constexpr uint16_t kMdt3GroupBits = 0x0700;
  static constexpr uint16_t kAt2Request = 0x0001;
  static constexpr uint16_t kMdt3Offset = 8;
  static constexpr uint16_t kAt2Offset = 6;
  // Sercos addresses up to this one belong to drives of the old address
  // range; a supply above it cannot group them.
  static constexpr uint32_t kLastLowAddress = 99;
  // The supply's name as its drives show it (the drive's name field).
  static constexpr int kNameSize = 80;
  static constexpr uint32_t kMaxTacts = 65534;

  static constexpr int kTextSize21 = 21;
  static constexpr int kTextSize81 = 81;

  // The slave arguments after the packed address: a flag, the expected
  // device identification and its length, two flags, the device type;
  // their meaning is the slave part's.
  CL_PS(S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
        int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
        CL_SercosSlave::E_SercosDeviceType eDeviceType, CL_ObjVerwIdContr* pObjVerwIdContr);
  ~CL_PS() override;
  CL_PS(const CL_PS&) = delete;
  CL_PS& operator=(const CL_PS&) = delete;

  // Object life cycle.
  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetPar() override;
  void RTDataReadCycle() override;
  void RTDataWriteCycle() override;
  void Show() override;
  void RegisterBaseParameter() override;

  // The Sercos device's operations.
  CL_SercosSlave* GetSercosSlaveRef() override { return this; }
  void TasksConnectSercosSlave() override;
  int32_t NeedsNRTHSBOrder() override;

  // The slave part's operations, in slot order.
  int32_t TasksBeforePhase0(int lPreviousPhase) override;
  int32_t TasksPhase0(int lPreviousPhase) override;
  int32_t TasksPhase1() override;
  int32_t TasksPhase2() override;
  // The group's address check on the slaves bound in this run-up.
  void CheckGroupAddresses();
  int32_t TasksPhase3() override;
  int32_t TasksPhase4() override;
  void CalculateRealTimeDataSize() override;
  int32_t ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                              bool* pbMasterFirst) override;
  void CycleRead() override;
  void CycleWrite() override;
  virtual void ResetDiag() {}
  uint16_t GetVirtualSercosStatusWord() override { return m_uwVirtualStatusWord; }
  int32_t SetMeasureTime(uint32_t& rulTime, bool bUnused) override;
  int32_t SetSignalBuffer1(int lValue) override;
  int32_t SetSignalBuffer2(int lValue) override;
  int32_t ResetIdentifyDevice() override;
  // Simulates the device while it is not on the bus.
  virtual void VirtualDevice() = 0;

  // The phase-0 reset of the members (also run by a derived class after
  // it registered its parameters).
  void ReInitPSMembers();
  using CL_SercosSlave::TasksBeforePhase0;
  using CL_SercosSlave::TasksPhase0;
  using CL_SercosSlave::TasksPhase1;
  using CL_SercosSlave::TasksPhase2;
  using CL_SercosSlave::TasksPhase3;
  using CL_SercosSlave::TasksPhase4;

  // Device values (parameter read methods: the value into pBuffer; 0).
  int32_t GetPowerSupplyOverload(void* pBuffer);
  int32_t GetControlBoardTemp(void* pBuffer);
  int32_t GetRectifierTemp(void* pBuffer);
  int32_t ReadOperationalHours(void* pBuffer);
  int32_t ReadControlSupplyCurrent(void* pBuffer);
  int32_t ReadDeviceState(void* pBuffer);
  int32_t ReadDC_BusOverload(void* pBuffer);
  int32_t ReadBleeder(void* pBuffer);
  int32_t ReadDC_BusVoltage(void* pBuffer);
  int32_t ReadDC_BusCurrent(void* pBuffer);
  int32_t GetDissipatedEnergyPowerSupply(void* pBuffer);
  int32_t GetVizurudialEnergyPowerSupply(void* pBuffer);
  int32_t GetDeviceStatusWord(void* pBuffer);
  int32_t GetDeviceControlWord(void* pBuffer);

  // Settings (parameter write methods: the new value in pBuffer).
  int32_t WritePhaseCheckMode(void* pBuffer);
  int32_t WriteParameterMainsVoltageMode(void* pBuffer);
  int32_t SetLoggerMask(void* pBuffer);
  int32_t SetAutoDischarge(void* pBuffer);
  int32_t SetEnergyMeasurementEnableSet(void* pBuffer);
  int32_t WriteDC_LowCheck(void* pBuffer);
  int32_t WriteTestSwitch(void* pBuffer);
  int32_t WriteTestSwitch1(void* pBuffer);
  int32_t WriteTestSwitch2(void* pBuffer);
  int32_t WriteTestSwitch3(void* pBuffer);
  int32_t WriteRealTimeBusAdr(void* pBuffer);
  int32_t SetConfiguredRealTimeBusPosition(void* pBuffer);
  int32_t SetParConfiguredSercosAddress(void* pBuffer);
  int32_t SetWorkingModeUser(void* pBuffer);
  int32_t SetIdentificationModeUser(void* pBuffer);
  int32_t SetIdentifyDevice(void* pBuffer);
  // The stored mains-voltage mode to the device (connected, parameter
  // state 4 on), the argument to every connected drive; 0 (transfers not
  // used).
  virtual int32_t WriteMainsVoltageMode(int32_t lMode);

  // The drive group (PSGroup.cpp).
  // Appends the drive; a drive already in the group is not added again.
  void RegisterDrive(CL_DriveIntegrated* pDrive);
  // One step of the group's state machine, each cycle after the DC-bus
  // values.
  void StateMachine();
  void SetNextState(GROUPSTATE_States eState);
  // Bits 8..10 of every drive's MDT_3 cleared, bit 8 set when bEnabled.
  void CopyInfoToDrives(bool bEnabled);
  // The drive-enable bit to the drives while the DC bus is up (withdrawn
  // while it is down), the supply's request bit while a connected drive
  // asks for it.
  void CheckAndSetDrivesReady();
  // True when every drive's axis is ready or its slave is disabled; false
  // for an empty group.
  bool CheckDrivesDeviceReady();
  // 0, or -601 when a connected drive is not next to the supply on the
  // bus (message 15 on that drive).
  int32_t SercosChangeToPhase3FinalCheck();
  int32_t SetReadyOption(bool bOption);

  // Real-time drive data (IEC functions through the container).
  int32_t SetRtDriveDataType(int lChannel, short wType);
  int32_t GetRtDriveDataType(int lChannel, short* pwType);
  int32_t GetRtDriveDataDint(int lChannel, int* plValue);

  // The answer telegram's words as the supply uses them.
  int16_t ATWord(unsigned uIndex) const;
  uint8_t* ATWordAddress(unsigned uIndex);

  CL_SercosSlaveExtDiag* m_pExtDiag = nullptr;
  CL_GlobalArray<CL_DriveIntegrated*> m_DriveList;

  int32_t m_lRealTimeBusAdr = 100;
  bool m_bDC_LowCheck = true;
  int32_t m_lTestSwitch = 0;
  int32_t m_lTestSwitch1 = 0;
  int32_t m_lTestSwitch2 = 0;
  int32_t m_lTestSwitch3 = 0;
  // The supply's connector name, which its drives show as PowerSupply.
  char m_szName[kNameSize] = {};
  bool m_bAutoDischarge = true;
  bool m_bGroupReady = false;
  bool m_bEnergyMeasurementEnableSet = true;
  int32_t m_lBleeder = 0;
  int32_t m_lControlSupplyCurrent = 0;
  int32_t m_lDC_BusCurrent = 0;
  int32_t m_lDC_BusOverload = 0;
  int32_t m_lDC_BusVoltage = 0;
  uint32_t m_ulLoggerMask = 0;
  uint16_t m_uwRtDriveDataType = 0;
  bool m_bIdentifyDevice = false;
  bool m_bCyclicDataEnabled = false;
  uint16_t m_uwVirtualStatusWord = 0;
  int32_t m_eParaState = eParaStateUndefined;
  char m_szFPGA_Version[kTextSize21] = {};
  bool m_bDrivesAfterSupply = false;
  GROUPSTATE_States m_eGroupState = GROUPSTATE_0;
  int32_t m_lDeviceState = 1;
  int32_t m_lPhaseCheckMode = 2;
  int32_t m_lMainsVoltageMode = 2;
  bool m_bDeviceTypesValid = false;
  char m_szHW_Version[kTextSize21] = {};
  char m_szPartNumberController[kTextSize21] = {};
  char m_szSerialNumber[kTextSize81] = {};
  char m_szDeviceTypePlateVersion[kTextSize81] = {};
  uint16_t m_uwMaxSamplingFrequency = 1;
  // The trace block in the answer telegram: noted when the sizes are
  // calculated, configured with the connection, published in phase 4.
  uint16_t m_uwTraceSizeNoted = 0;
  bool m_bTraceBlockConfigured = false;
  uint32_t m_ulTraceDataAdr = 0;
  uint16_t m_uwTraceDataSize = 0;
  uint16_t m_uwVendorCode = 0;
  // Where the additional IDN lists' data lie in the images (32 bits, as
  // the tools read them).
  uint32_t m_ulAdditionalIDNListATAdr = 0;
  uint32_t m_ulAdditionalIDNListMDTAdr = 0;

 protected:
  // Whether the device is talked to: connected on the Sercos III bus, or
  // the type code of an address 1..99.
  bool Connected() const { return m_lSlaveType == SLAVETYPE_ACTIVE; }
  bool TypeCode1() const { return m_lType == 1; }
  bool StateAtLeast(int32_t lState) const { return m_eParaState >= lState; }
  uint16_t StatusWord() const { return GetSercosStatusWord(); }

 private:
  int32_t Read2(uint32_t ulIDN, uint16_t* puwValue);
  int32_t Write2(uint32_t ulIDN, uint16_t uwValue);
  int32_t Write4(uint32_t ulIDN, uint32_t ulValue);
  // A text of variable length into a buffer of ulSize bytes, always
  // terminated; extended IDNs through the Sercos III record.
  int32_t ReadText(uint32_t ulIDN, bool bExtended, char* pcText, size_t ulSize);
  // An energy (8-byte float of an extended IDN, through the Sercos III
  // record) into pBuffer; 0.0 unless the device is talked to and answers.
  int32_t ReadEnergy(void* pBuffer, uint32_t ulIDN);
  int32_t ReadSigned2(void* pBuffer, uint32_t ulIDN, bool bTalk);
  // A test switch stored, and written when the device takes it.
  int32_t WriteTestSwitchTo(void* pBuffer, int32_t* plSwitch, uint32_t ulIDN);
  // A range-checked setter of a 32-bit variable: -103 outside, else stored.
  static int32_t StoreInRange(void* pBuffer, int32_t lMin, int32_t lMax, int32_t* plTarget);
  void RecordIecCall(const char* pcName, int32_t lResult);
  // The registration walk over the connectors of one axis type.
  void RegisterDrivesOfType(uint32_t ulModuleType);
  // The group's steps on the way down: bit 8 withdrawn, not ready.
  void GroupDown(GROUPSTATE_States eState);

  static constexpr int kOwnParameters = 84;
  CL_Kel7Par* m_apPar[kOwnParameters] = {};
  int m_nPar = 0;
};

extern "C" {
// Shell: the power supplies' container's Show; "No g_pPSContr!" without one.
int ShowPS(void);
}
