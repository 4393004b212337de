#pragma once
// A Sercos III I/O station: a Sercos device with the row of I/O modules
// plugged into its bus coupler. Its module list and bit layout are built
// from the station's connector in the I/O configuration: every channel
// starts on a byte of the station's data and takes whole bytes; the
// connection lengths follow from the bits of each direction, and a
// changed list of module type codes asks for a controller reset. The
// list of the module types the station reports is read by the
// configuration information.

#include <cstdint>

#include "GlobalArray.h"
#include "Sercos3IOModule.h"
#include "Sercos3ProcessData.h"
#include "SercosDevice.h"

class CL_Sercos3IODevice;
struct tagIoConfigConnector;

// Rebuilding the station's module list from the I/O configuration (each
// module channel's bit offset into its parameter's dwDriverSpecific, the
// connection sizes, the reset mark on a changed list): set by the I/O
// station module. Null until it is built: the list stays as it is.
struct CL_Sercos3IODeviceNeighbours {
  static int32_t (*m_pfnUpdateConfiguration)(CL_Sercos3IODevice* pDevice);
};

class CL_Sercos3IODevice : public CL_SercosDevice, public CL_Sercos3ProcessData {
 public:
  static constexpr int kMaxModules = 255;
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
  // TestSwitch3: the configuration information keeps the first module
  // type code.
  static constexpr uint32_t kTestSwitch3KeepFirstModule = 0x20;

  using CL_SercosDevice::CL_SercosDevice;
  ~CL_Sercos3IODevice() override;
  CL_Sercos3IODevice(const CL_Sercos3IODevice&) = delete;
  CL_Sercos3IODevice& operator=(const CL_Sercos3IODevice&) = delete;

  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // The shared device parameters: address 172.20.0.3, identified by the
  // controller's serial number by default.
  void RegisterBaseParameter() override;
  // Called when the I/O configuration is applied; 0.
  virtual int32_t UpdateConfiguration();

  // Rebuilds the module list and the bit layout from the station's
  // connector (m_pConnector): modules numbered from 1 over the station,
  // each module connector routed to the station's driver, each channel's
  // bit offset in its parameter's dwDriverSpecific; then the check word
  // (a changed list asks for a reset), the safety modules and the
  // connection lengths. A channel that passes the data area is left
  // unmapped and the lengths stop at the area. 0.
  int32_t LayOutModules();

  uint32_t GetNumberOfModules() const { return m_ModuleList.GetCount(); }
  // Module i from 0; null past the list.
  CL_Sercos3IOModule* GetModule(uint32_t ulIndex) const { return m_ModuleList[ulIndex]; }

  CL_GlobalArray<CL_Sercos3IOModule*> m_ModuleList;
  // CRC of the last non-empty list's type codes; 0 = none yet.
  uint32_t m_ulModuleListCheck = 0;
  uint32_t m_ulNumberOfInputBits = 0;
  uint32_t m_ulNumberOfOutputBits = 0;
  // ConnectionLengthAT, ConnectionLengthMDT.
  uint16_t m_uwByteSizeInputConnection = 0;
  uint16_t m_uwByteSizeOutputConnection = 0;
  uint16_t m_uwNumberOfSafetyModules = 0;

  uint64_t m_aullModuleTypeCodes[kMaxModules] = {};
  uint32_t m_ulModuleCount = 0;  // at most kMaxModules
  uint32_t m_ulTestSwitch3 = 0;
  uint32_t m_ulFirmwareVersion = 0;

 private:
  void DeleteModules();
  // Appends the module of one module connector with its number and lays
  // out its channels.
  void AddModule(tagIoConfigConnector* pModuleConnector, tagIoConfigConnector* pStation, uint16_t uwNumber);
  // The check word over the modules' type codes; 0 without modules.
  uint32_t ModuleListCheck() const;
  bool m_bUnmappedLogged = false;
};

extern "C" {
// Shell: the stations' debug log (module 108, submodule 1): off (level 0)
// or details (level 8), the global debug log switched with it.
int Sercos3IODeviceDebugOff();
int Sercos3IODeviceDebugLowOn();
}
