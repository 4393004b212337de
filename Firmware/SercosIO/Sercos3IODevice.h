#pragma once
// A Sercos III I/O station: a Sercos device with the row of I/O modules
// plugged into its bus coupler, and the bus slave that exchanges the
// station's bits every cycle. Its module list and bit layout are built
// from the station's connector in the I/O configuration: every channel
// starts on a byte of the station's data and takes whole bytes; the
// connection lengths follow from the bits of each direction, and a
// changed list of module type codes asks for a controller reset. In the
// run-up it compares the type codes the station reports with the
// configured ones, writes the modules' parameters and the safety
// settings, and in phase 4 the IEC tasks copy their channels to and from
// the images the master moves.
//
// The images: AT = connection control word, I/O status word (bit 14
// inputs valid, bit 15 outputs active), 1500 data bytes; MDT = connection
// control word, I/O control word (bit 15 outputs active set), 1500 data
// bytes. Bit n of the data is bit n mod 8 of byte n div 8.

#include <cstdint>
#include <vector>

#include "GlobalArray.h"
#include "Sercos3IOModule.h"
#include "Sercos3ProcessData.h"
#include "SercosDevice.h"
#include "SercosDiag.h"
#include "SercosSlave.h"

class CL_Kel7Par;
class CL_Sercos3IODevice;
struct tagIoConfigConnector;

// Rebuilding the station's module list from the I/O configuration (each
// module channel's bit offset into its parameter's dwDriverSpecific, the
// connection sizes, the reset mark on a changed list): set by the I/O
// station module. Null until it is built: the list stays as it is.
// The diagnosis state of the station's device component instance, and
// the children of a connector in the I/O configuration (appended to the
// list; -1 without a list): set by the module that joins the station to
// its component. Null: nothing, and a station without modules.
struct CL_Sercos3IODeviceNeighbours {
  static int32_t (*m_pfnUpdateConfiguration)(CL_Sercos3IODevice* pDevice);
  static int32_t (*m_pfnSetResetDeviceDiagState)(uint32_t ulInstance, uint32_t ulState, bool bSet);
  static int32_t (*m_pfnGetChildConnectorList)(tagIoConfigConnector* pFather,
                                               std::vector<tagIoConfigConnector*>* pList);
};

// The station's diagnosis: S-0-0390 for all three classes, no code
// tables of its own; its properties live in the station's parameters.
class CL_Sercos3IODeviceDiag : public CL_SercosDiag {
 public:
  static constexpr uint16_t kIdnDiagnosis = 390;
  static constexpr int kFilterMask = static_cast<int>(0xFFFF0000u);
  enum : int32_t {
    PAR_DIAG_CODE = 0x0001,
    PAR_DIAG_MSG = 0x0003,
    PAR_DIAG_CLASS = 0x00CD,
    PAR_DIAG_SOURCE = 0x00CE,
    PAR_DIAG_EXT_MSG = 0x00CF,
  };

  CL_Sercos3IODeviceDiag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, CL_SercosSlave* pSlave);
  ~CL_Sercos3IODeviceDiag() override = default;
  // Remembers the station and starts the diagnosis task.
  void Init(CL_Sercos3IODevice* pDevice);
  void ResetDiagCallback() override;

  CL_Sercos3IODevice* m_pDevice = nullptr;
};

// An IDN of parameter set 0 in its 32-bit form (SI bits 31..24, SE
// 23..16, bit 15 P, the set in 14..12, the number in 11..0).
constexpr uint32_t Sercos3IODeviceIdn(uint32_t ulNumber, uint32_t ulSI = 0, uint32_t ulSE = 0, bool bP = false) {
  return ulSI << 24 | ulSE << 16 | (bP ? 0x8000u : 0u) | ulNumber;
}

class CL_Sercos3IODevice : public CL_SercosDevice, public CL_SercosSlave, public CL_Sercos3ProcessData {
 public:
  static constexpr int kMaxModules = 255;
  static constexpr int kMaxParameter = 220;
  static constexpr uint32_t kModuleType = 0x808C;
  static constexpr int32_t kTypeByte = static_cast<int32_t>(0x8C000000u);
  static constexpr E_SercosDeviceType kDeviceType = static_cast<E_SercosDeviceType>(9);
  // The data area of each connection and the words before it.
  static constexpr uint32_t kDataBytes = 1500;
  static constexpr uint32_t kDataBits = kDataBytes * 8;
  static constexpr uint16_t kConnectionHeaderBytes = 4;
  // The offset of a channel that does not fit the data area: beyond it,
  // so that the channel copy refuses it.
  static constexpr uint32_t kUnmappedOffset = kDataBits;
  // Connector types of the station's module groups and modules.
  static constexpr uint16_t kConnectorModuleGroup = 74;
  static constexpr uint16_t kConnectorModule = 72;
  // Debug log: module 108, submodule 1 (device).
  static constexpr int kDebugModule = 108;
  static constexpr int kDebugSubmodule = 1;
  static constexpr int32_t kParMACAddress = 0xDC;
  static constexpr int32_t kErrOutOfLimits = -103;

  // TestSwitch3 bits.
  static constexpr uint32_t kTestSwitch3OneIdnLists = 0x1;
  static constexpr uint32_t kTestSwitch3KeepMasterFlag = 0x2;
  static constexpr uint32_t kTestSwitch3TypeCodeLogOnly = 0x4;
  static constexpr uint32_t kTestSwitch3NoConfigCommand = 0x8;
  // The type-code list never holds the coupler's own code.
  static constexpr uint32_t kTestSwitch3KeepFirstModule = 0x20;
  static constexpr uint32_t kTestSwitch3ShortCommandAlways = 0x40;
  static constexpr uint32_t kTestSwitch3NoStartTimeCP2 = 0x100;
  static constexpr uint32_t kTestSwitch3NoStartTimeCP3 = 0x200;

  // Progress of the phase tasks (m_eParaState).
  enum E_ParaState : int32_t {
    eParaStateUndefined = 0,
    eParaStatePhase2Done = 3,
    eParaStatePhase3Begun = 4,
    eParaStateReadPartNumber = 5,
    eParaStateIdentified = 6,
    eParaStatePhase3Done = 7,
  };

  // The station's IDNs.
  static constexpr uint32_t kIdnStartTimeCP2 = Sercos3IODeviceIdn(1305, 0, 128);
  static constexpr uint32_t kIdnStartTimeCP3 = Sercos3IODeviceIdn(1305, 0, 129);
  static constexpr uint32_t kIdnTypeCodes = Sercos3IODeviceIdn(1500, 0, 3);
  static constexpr uint32_t kIdnMDTList = Sercos3IODeviceIdn(1500, 0, 5);
  static constexpr uint32_t kIdnATList = Sercos3IODeviceIdn(1500, 0, 9);
  static constexpr uint32_t kIdnConfigCommand = Sercos3IODeviceIdn(1500, 0, 12);
  static constexpr uint32_t kIdnLogbookEnable = Sercos3IODeviceIdn(1500, 0, 7, true);
  static constexpr uint32_t kIdnLogbookAddress = Sercos3IODeviceIdn(1500, 0, 8, true);
  static constexpr uint32_t kIdnLogbookTag = Sercos3IODeviceIdn(1500, 0, 9, true);
  static constexpr uint32_t kIdnPartNumber = Sercos3IODeviceIdn(1300, 0, 11);
  static constexpr uint32_t kIdnOperationalHours = Sercos3IODeviceIdn(1300, 0, 20);
  static constexpr uint32_t kIdnDiagnosticNumber = Sercos3IODeviceIdn(390);
  static constexpr uint32_t kIdnResetClass1 = Sercos3IODeviceIdn(99);
  // The logbook address when the master's is not to be had: 172.20.0.1.
  static constexpr uint32_t kDefaultLogbookAddress = 0xAC140001u;
  static constexpr uint32_t kLogbookTagLow = 0x0385DCu;
  static constexpr uint32_t kTypeCodeListBytes = 8u * kMaxModules;

  // Made by the station's device component: the address, registration
  // with the Sercos application, no name, 0, false, false, device type 9,
  // no type controller. The slave base always expects "S3IO" (4
  // characters compared).
  CL_Sercos3IODevice(S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp, const char* pcName, int lNameLength,
                     bool bCheckFirmwareVersion, bool bRejectBuildFirmware, E_SercosDeviceType eDeviceType,
                     CL_ObjVerwIdContr* pObjVerwIdContr);
  // A station that is not registered with the Sercos application (the
  // device layer's tests).
  CL_Sercos3IODevice(S_LogicalAddress stLogAdr, int iUnused, CL_ObjVerwIdContr* pObjVerwIdContr, int iUnused2);
  ~CL_Sercos3IODevice() override;

  // What sets a device of the station's mechanics apart: its parameters'
  // type byte (bits 31..24), the size of its parameter table and the
  // text its vendor device identification begins with.
  struct S_Kind {
    int32_t lTypeByte;
    int lMaxParameter;
    const char* pcDeviceText;
    int lDeviceTextLength;
  };
  static constexpr S_Kind kStationKind = {kTypeByte, kMaxParameter, "S3IO", 4};
  CL_Sercos3IODevice(const S_Kind& stKind, S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp,
                     bool bCheckFirmwareVersion, bool bRejectBuildFirmware, E_SercosDeviceType eDeviceType,
                     CL_ObjVerwIdContr* pObjVerwIdContr);
  CL_Sercos3IODevice(const CL_Sercos3IODevice&) = delete;
  CL_Sercos3IODevice& operator=(const CL_Sercos3IODevice&) = delete;

  // Object life cycle.
  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetPar() override;
  void RTDataReadCycle() override;
  void RTDataWriteCycle() override;
  void Show() override;
  // The parameter table in its order, the IP defaults, the member reset.
  bool GetIoModules(S_SercosDeviceIoModules* p) const override {
    *p = {m_aullModuleTypeCodes, kMaxModules, m_ulModuleCount, m_ulFirmwareVersion,
          (m_ulTestSwitch3 & kTestSwitch3KeepFirstModule) != 0};
    return true;
  }
  void RegisterBaseParameter() override;
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // Hardware revision and serial number of the connected station.
  void TasksConnectSercosSlave() override;

  // Called when the I/O configuration is applied; 0.
  virtual int32_t UpdateConfiguration();

  // The slave part's operations.
  int32_t TasksBeforePhase0(int lPreviousPhase) override;
  int32_t TasksPhase0(int lPreviousPhase) override;
  int32_t TasksPhase1() override;
  int32_t TasksPhase2() override;
  int32_t TasksPhase3() override;
  int32_t TasksPhase4() override;
  using CL_SercosSlave::TasksBeforePhase0;
  using CL_SercosSlave::TasksPhase0;
  using CL_SercosSlave::TasksPhase1;
  using CL_SercosSlave::TasksPhase2;
  using CL_SercosSlave::TasksPhase3;
  using CL_SercosSlave::TasksPhase4;
  // The two connection records: fixed control word, the lengths of the
  // slave's sizes, the producer cycle time; with TestSwitch3 bit 0 one
  // IDN in each list.
  int32_t ConfigureConnection(bool bSync, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT, bool* pbMasterFirst) override;
  // Sizes from the modules' channels (the connection set-up does not use it).
  void CalculateRealTimeDataSize() override;
  void CycleRead() override;
  void CycleWrite() override;
  virtual void ResetDiag() {}
  void SetResetDeviceDiagState(bool bSet) override;
  uint16_t GetVirtualSercosStatusWord() override { return m_uwVirtualStatusWord; }
  int32_t ResetIdentifyDevice() override;
  // The station's status while no station is connected.
  virtual void VirtualDevice();

  // Rebuilds the module list and the bit layout from the station's
  // connector (m_pConnector): modules numbered from 1 over the station,
  // each module connector routed to the station's driver, each channel's
  // bit offset in its parameter's dwDriverSpecific; then the check word
  // (a changed list asks for a reset), the safety modules and the
  // connection lengths. A channel that passes the data area is left
  // unmapped and the lengths stop at the area. 0.
  int32_t LayOutModules();
  // A safety logic controller rather than a station.
  virtual bool IsSafetyController() const { return false; }

  uint32_t GetNumberOfModules() const { return m_ModuleList.GetCount(); }
  // Module i from 0; null past the list.
  CL_Sercos3IOModule* GetModule(uint32_t ulIndex) const { return m_ModuleList[ulIndex]; }

  // Parameter methods: 0, or -103 outside the limits (value unchanged).
  int32_t SetIdentificationModeUser(void* pBuffer);
  int32_t SetWorkingModeUser(void* pBuffer);
  int32_t SetConfiguredRealTimeBusPosition(void* pBuffer);
  int32_t SetParConfiguredSercosAddress(void* pBuffer);
  int32_t WriteTestSwitch3(void* pBuffer);
  int32_t SetIdentifyDevice(void* pBuffer);
  int32_t ReadDiagnosticNumber(void* pBuffer);
  int32_t ReadOperationalHours(void* pBuffer);
  int32_t GetDeviceStatusWord(void* pBuffer);
  int32_t GetDeviceControlWord(void* pBuffer);

  // The Sercos cycle in ns; 1000000 without the object registry.
  static uint32_t SercosCycleTimeNs();
  // Service-channel time-out T1 in ticks.
  static int32_t TimeoutT1() { return ServiceTimeout(); }
  // Parameters of the type byte with this device's instance.
  int32_t TypeByte() const { return m_lTypeByte; }

  CL_GlobalArray<CL_Sercos3IOModule*> m_ModuleList;
  // CRC of the last non-empty list's type codes; 0 = none yet.
  uint32_t m_ulModuleListCheck = 0;
  bool m_bInitialised = false;
  bool m_bIdentifyDevice = false;
  uint16_t m_uwVirtualStatusWord = 0;
  int32_t m_eParaState = eParaStateUndefined;
  uint32_t m_ulNumberOfInputBits = 0;
  uint32_t m_ulNumberOfOutputBits = 0;
  // ConnectionLengthAT, ConnectionLengthMDT.
  uint16_t m_uwByteSizeInputConnection = 0;
  uint16_t m_uwByteSizeOutputConnection = 0;
  uint16_t m_uwNumberOfSafetyModules = 0;
  uint32_t m_ulProducerCycleTime = 1000000;
  uint32_t m_ulCycleDivider = 1;
  uint32_t m_ulCycleCounter = 0;

  // The type codes the station reported (S-0-1500.0.3) and their count.
  uint64_t m_aullModuleTypeCodes[kMaxModules] = {};
  uint32_t m_ulModuleCount = 0;  // at most kMaxModules
  uint32_t m_ulTestSwitch3 = 0;
  // The station's firmware version number of the last phase 2.
  uint32_t m_ulFirmwareVersion = 0;
  uint16_t m_uwVendorCode = 0;
  char m_szHW_Version[21] = {};
  char m_szPartNumber[21] = {};
  char m_szSerialNumber[81] = {};

 protected:
  // The device's own parameters, registered right after SercosAddress.
  virtual void RegisterOwnParameters() {}
  // The station's defaults of the shared parameters.
  virtual void RegisterSharedParameters();
  virtual int32_t IdentificationModeDefault() const { return 0; }
  // The phase-2 start time CP2, and P-0-1500.0.7 to .9 pointing the
  // device's logbook at the controller.
  void WriteStartTimeCP2();
  void WriteLogbookSettings(CL_Sercos3Slave* pSlave);
  // The Sercos III slave of a connected device, or null.
  CL_Sercos3Slave* Station() const { return m_pSercos3Slave; }

 private:
  void DeleteModules();
  // Appends the module of one module connector with its number and lays
  // out its channels.
  void AddModule(tagIoConfigConnector* pModuleConnector, tagIoConfigConnector* pStation, uint16_t uwNumber);
  // The check word over the modules' type codes; 0 without modules.
  uint32_t ModuleListCheck() const;
  // The member reset of the parameter registration and phase 0.
  void ReInitMembers();
  // The number a module's phase operations get: its position, from 1
  // with vendor code 1.
  uint16_t ModuleNumber(uint32_t ulIndex) const;
  // The phase-2 type-code comparison (steps 5 to 7): the result.
  int32_t CompareTypeCodes(CL_Sercos3Slave* pSlave, int32_t lResult);
  void WriteStartTime(uint32_t ulIdn, int64_t llMs);
  bool m_bUnmappedLogged = false;
  int32_t m_lTypeByte = kTypeByte;
};

extern "C" {
// Shell: the stations' debug log (module 108, submodule 1): off (level 0)
// or details (level 8), the global debug log switched with it.
int Sercos3IODeviceDebugOff();
int Sercos3IODeviceDebugLowOn();
// Shell: every I/O station on the bus with its modules.
int s3ShowIODev();
}
