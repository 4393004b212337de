#pragma once
// The base of every device object on a Sercos bus that has parameters and
// is reached by IEC programs (axes, power supplies, I/O stations, safety
// controllers). It holds the device's slave part, the Sercos III slave the
// run-up connected it to, the identification by which it is matched to a
// slave found on the bus, the IP settings it receives over the bus's IP
// channel, the diagnosis configuration and the IEC handlers that every
// device type shares. Derived types set the slave part, the diagnosis
// object and the controller-enable logic, and register the parameters
// bound to the members here (RegisterSercosDeviceParameters).

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Kel7ObjMitPar.h"
#include "NetCalculator.h"
#include "Sercos3DeviceSystemInterfaceIecItf.h"
#include "TestIecPouCall.h"

class CL_AxisCtrl;
class CL_Kel7Par;
class CL_SercosAxisSm;
class CL_SercosDeviceCtrl;
class CL_ObjVerwIdContr;
class CL_Sercos3Slave;
class CL_SercosDiag;
class CL_SercosSlave;
struct EVTPARAM_CmpOrimSercos3_ConnectSlaves;
struct EVTPARAM_CmpOrimSercos3_DisconnectSlaves;
struct EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp;
struct tagWSMD_Management;

// The I/O modules an I/O station reports for the configuration
// information: its list of module type codes (ulTypeCodes entries), the
// count of modules it holds, its firmware version, and whether its test
// switch keeps the first module in the list.
struct S_SercosDeviceIoModules {
  const uint64_t* paullTypeCodes;
  uint32_t ulTypeCodes;
  uint32_t ulCount;
  uint32_t ulFirmwareVersion;
  bool bKeepFirstModule;
};

// The subdevice address tables only the axes keep, which the run-up
// counts and clears after the IP settings of phase 2; linked by the
// tables' module.
struct CL_SercosDeviceNeighbours {
  static int32_t (*m_pfnCleanupSubdevices)();
  static int32_t (*m_pfnShowSubdeviceTblNodesCount)(int32_t bSilent);
};

class CL_SercosDevice : public CL_Kel7ObjMitPar,
                        public CL_TestIecPouCall,
                        public CL_Sercos3DeviceSystemInterfaceIecItf {
 public:
  // Working modes.
  enum : int32_t { WORKINGMODE_VIRTUAL = 0, WORKINGMODE_REAL = 1, WORKINGMODE_DISABLED = 2, WORKINGMODE_OPTIONAL = 3 };
  // Identification modes.
  enum : int32_t {
    IDENTMODE_SERIALNUMBER_CONTROLLER = 0,
    IDENTMODE_SERIALNUMBER_MOTOR = 1,
    IDENTMODE_TOPOLOGY_ADDRESS = 2,
    IDENTMODE_APPLICATION_TYPE = 3,
    IDENTMODE_SERCOS_ADDRESS = 4,
  };
  // IP configuration modes.
  enum : int32_t { IPCONFIG_AUTOCONFIG = 0, IPCONFIG_MANUALHW = 1, IPCONFIG_MANUALSW = 2 };
  // Result codes.
  enum : int32_t {
    kErrSubClass = -4,
    kErrNoMaster = -461,
    kErrNotConnected = -462,
    kErrNoScpNrt = -472,
    kErrSlaveNotActive = -476,
    kErrNullArgument = -6000,
    kErrOutsideDynamicRange = -6208,
    kErrBeyondNetwork = -6210,
  };
  // The parameter numbers every device type shares; the MAC address has
  // its number per type.
  enum : int32_t {
    PAR_CONFIGURED_SERIALNUMBER = 0xB4,
    PAR_CONFIGURED_TOPOLOGY_ADDRESS = 0xB5,
    PAR_APPLICATION_TYPE = 0xB6,
    PAR_CONFIGURED_APPLICATION_TYPE = 0xB7,
    PAR_SERCOS_ADDRESS = 0xB8,
    PAR_CONFIGURED_SERCOS_ADDRESS = 0xB9,
    PAR_IDENTIFICATION_MODE = 0xBE,
    PAR_WORKING_MODE = 0xBF,
    PAR_WORKING_STATE = 0xC4,
    PAR_IP_CONFIG_MODE = 0xD8,
    PAR_IP_ADDRESS = 0xD9,
    PAR_SUBNETMASK = 0xDA,
    PAR_GATEWAY = 0xDB,
  };
  // The IP IDNs of a slave (S-0-1019 to S-0-1022) and the diagnosis
  // configuration (P-0-1002, P-0-1003).
  static constexpr uint32_t kIdnMACAddress = 1019;
  static constexpr uint32_t kIdnIPAddress = 1020;
  static constexpr uint32_t kIdnSubnetmask = 1021;
  static constexpr uint32_t kIdnGateway = 1022;
  static constexpr uint32_t kIdnDiagNumber = 0x8000u | 1002u;
  static constexpr uint32_t kIdnDiagConfig = 0x8000u | 1003u;
  // The lowest slave firmware that takes the IP IDNs (logged only).
  static constexpr uint32_t kMinNrtFirmwareVersion = 1320000;
  // Host addresses held back at the top of the bus network.
  static constexpr uint32_t kHostReserve = 14;
  static constexpr int kIPTextSize = 16;

  CL_SercosDevice(S_LogicalAddress stLogAdr, int iIndex, CL_ObjVerwIdContr* pObjVerwIdContr, int bSCPNRTSupported);
  ~CL_SercosDevice() override;
  CL_SercosDevice(const CL_SercosDevice&) = delete;
  CL_SercosDevice& operator=(const CL_SercosDevice&) = delete;

  CL_SercosDevice* GetSercosDeviceRef() { return this; }
  using CL_Kel7Identifizierbar::GibLogAdr;

  virtual void ReInitObjParMembers();
  virtual CL_SercosSlave* GetSercosSlaveRef() = 0;
  void ControllerEnableReset(ControllerEnableReset_struct* p) override;
  void ControllerEnableSet(ControllerEnableSet_struct* p) override;
  void FC_SercosReadServiceData(FC_SercosReadServiceData_struct* p) override;
  void FC_SercosWriteServiceData(FC_SercosWriteServiceData_struct* p) override;
  void DiagConfigSubClassSet(DiagConfigSubClassSet_struct* p) override;
  void DiagConfigSubClassRead(DiagConfigSubClassRead_struct* p) override;
  void DiagConfigFatalErrorRead(DiagConfigFatalErrorRead_struct* p) override;
  void DiagConfigFatalErrorSet(DiagConfigFatalErrorSet_struct* p) override;
  // After a connection; nothing in the base.
  virtual void TasksConnectSercosSlave() {}
  virtual int32_t WriteNRTParamIDNs();
  virtual int32_t SetSubdeviceIPSettings(uint16_t uwSubdevice);
  virtual int32_t SetSubdeviceIPSettings(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask);
  virtual int32_t SetSubdeviceIPSettings(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask,
                                         uint16_t uwSubdevice);
  virtual int32_t IsLastSubdevice() { return 1; }
  virtual int32_t NeedsNRTHSBOrder() { return 0; }
  virtual int32_t WriteParameterBootValues();
  // Non-zero: the device handled its subdevices' settings itself.
  virtual int32_t HandleSubdeviceSettings() { return 0; }
  // An axis's state machine; none for every other device.
  virtual CL_SercosAxisSm* GetAxisSmRef() { return nullptr; }
  // An IEC-side master library offers the device its cyclic buffers: a
  // device that runs its slave on buffers of its own (a Dx9 axis's drive)
  // puts them in the library's place and answers true; every other device
  // leaves the library's and answers false.
  virtual bool TakeIecLibBuffers(tagWSMD_Management* /*pAT*/, tagWSMD_Management* /*pMDT*/) { return false; }
  // An I/O station's modules into *p, true; false, *p untouched, for
  // every other device.
  virtual bool GetIoModules(S_SercosDeviceIoModules* /*p*/) const { return false; }
  // The controller logic as the device layer drives it: m_pAxisCtrl's;
  // null without logic.
  CL_SercosDeviceCtrl* GetControllerLogic() const;

  // Run-up handlers, called by the device type's component for the
  // master's phase event.
  void PreparePhaseRunUp(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp* p);
  void ConnectSercosSlave(EVTPARAM_CmpOrimSercos3_ConnectSlaves* p);
  void DisconnectSercosSlave(EVTPARAM_CmpOrimSercos3_DisconnectSlaves* p);
  // The IP settings step of phase 2; 0, or -1 when no dynamic address is
  // left for an automatically configured device.
  virtual int32_t CalcIdentificationParams();

  // The IP settings as the device and the master (for slaves no device
  // claimed, bNoDevice 1) write them. The texts are 16-byte buffers.
  static int32_t SetSubdeviceIPSettings(int32_t bNoDevice, CL_SercosSlave* pSlave, CL_Sercos3Slave* pSercos3Slave,
                                        int32_t bHSBOrder, int32_t bLastSubdevice, int32_t bFinishing,
                                        int32_t lLogAdr, char* pcIPAddress, char* pcSubnetmask, char* pcGateway,
                                        S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask,
                                        uint16_t uwSubdevice);
  static int32_t WriteNRTParamIDNs(int32_t bNoDevice, CL_SercosSlave* pSlave, CL_Sercos3Slave* pSercos3Slave,
                                   int32_t bHSBOrder, int32_t bLastSubdevice, int32_t bFinishing, int32_t lLogAdr,
                                   const char* pcIPAddress, const char* pcSubnetmask, const char* pcGateway,
                                   int32_t bIPAddress, int32_t bSubnetmask, int32_t bGateway);
  static int32_t WriteNRTIPParamIDN(int32_t bNoDevice, CL_SercosSlave* pSlave, CL_Sercos3Slave* pSercos3Slave,
                                    int32_t bHSBOrder, uint32_t ulMinFirmwareVersion, uint32_t ulIDN,
                                    const char* pcText);
  int32_t WriteNRTIPParamIDN(uint32_t ulIDN, const char* pcText);
  int32_t ReadNRTParamIDNs();
  int32_t CheckIPParams(const char* pcIPAddress, const char* pcGateway, bool* pbInRange, bool* pbInNet);

  // Parameter methods (the framework passes the new text or the buffer).
  int32_t WriteIPAddressPar(void* pBuffer);
  int32_t WriteSubnetmaskPar(void* pBuffer);
  int32_t WriteGatewayPar(void* pBuffer);
  int32_t ReadMACAddressPar(void* pBuffer);

  // 0: to the console; else into the debug log.
  void ShowIPParams(int iDebugLog);
  // The subdevice address tables of all devices; 0. Their entry count,
  // 0 (bSilent): into the debug log only.
  static int32_t CleanupSubdevices();
  static int32_t ShowSubdeviceTblNodesCount(int32_t bSilent);

  // Service-channel time-out of the device's own accesses, in ticks.
  static int32_t ServiceTimeout();

  CL_SercosDiag* m_pSercosDiag = nullptr;
  CL_SercosSlave* m_pSercosSlave = nullptr;
  CL_Sercos3Slave* m_pSercos3Slave = nullptr;
  CL_AxisCtrl* m_pAxisCtrl = nullptr;
  uint16_t m_uwConfiguredTopologyAddress = 0;
  uint16_t m_uwConfiguredSercosAddress = 0;
  char m_szConfiguredSerialNumber[81] = {};
  char m_szText21[21] = {};
  char m_szConfiguredApplicationType[41] = {};
  uint16_t m_uwSercosAddress = 0;
  char m_szApplicationType[41] = {};
  int32_t m_lDiagConfigFatalError = 5;
  int32_t m_lWorkingMode = 0;
  int32_t m_lWorkingModeActive = 0;
  int32_t m_lWorkingState = 0;
  int32_t m_lIdentificationMode = 0;
  int32_t m_lIdentificationModeActive = 0;
  int32_t m_bSCPNRTSupported;
  int32_t m_lIPConfigMode = 0;
  char m_szIPAddress[kIPTextSize] = {};
  char m_szIPAddressBoot[kIPTextSize] = {};
  int32_t m_bIPAddressBootStored = 0;
  CL_Kel7Par* m_pIPAddressPar = nullptr;
  char m_szSubnetmask[kIPTextSize] = {};
  char m_szSubnetmaskBoot[kIPTextSize] = {};
  int32_t m_bSubnetmaskBootStored = 0;
  CL_Kel7Par* m_pSubnetmaskPar = nullptr;
  char m_szGateway[kIPTextSize] = {};
  char m_szGatewayBoot[kIPTextSize] = {};
  int32_t m_bGatewayBootStored = 0;
  CL_Kel7Par* m_pGatewayPar = nullptr;
  int32_t m_bBootValuesWritten = 0;
  CL_Kel7Par* m_pMACAddressPar = nullptr;
  char m_szMACAddress[18] = "00:00:00:00:00:00";
  int32_t m_bFinishConfigurationActive = 0;
  int32_t m_bConnectedWithHWAxisLimit = 0;

 protected:
  // A device of the I/O configuration: its object is made for its
  // connector, under the connector's logical address, and belongs to no
  // type container.
  CL_SercosDevice(S_LogicalAddress stLogAdr, int iMaxParameter, int bSCPNRTSupported);

  // Registers the parameters every device type shares, bound to the
  // members above: the IP block with the given default address and the
  // MAC address under its type's number, and, unless bIPOnly, the
  // identification block. Keeps the IP parameter objects.
  void RegisterSercosDeviceParameters(const char* pcDefaultIPAddress, int32_t lMACAddressParId, bool bIPOnly,
                                      int32_t lIdentificationModeDefault = 2, int32_t lIPConfigModeMin = 0,
                                      int32_t lIPConfigModeDefault = 0);

 private:
  static constexpr int kSharedParameters = 16;
  CL_Kel7Par* m_apSharedPar[kSharedParameters] = {};
  int m_nSharedPar = 0;

  int32_t WriteIPPar(void* pBuffer, char* pcBoot, int32_t* pbBootStored, CL_Kel7Par* pPar, const char* pcName,
                     bool bMask);
  int32_t ReadNRTIPParamIDN(uint32_t ulIDN, char* pcText);
  // -461 or -462 when the device's service data cannot go out; else 0.
  int32_t ServiceAccessCheck() const;
  // The diagnosis number into P-0-1002, then P-0-1003 read: the first
  // failing access's result, else 0.
  int32_t ReadDiagConfig(uint16_t uwDiagNumber, uint32_t* pulConfig);
  bool IsDriveWithoutDeviceTypeCheck() const;
  int32_t ParseMasterNet(S_NetCalculatorIPAddr* pNetID, S_NetCalculatorIPAddr* pMask) const;
};
