// The parameter table of a power supply.
#include <climits>
#include <new>

#include "AxisCtrl.h"
#include "Kel7BitPar.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "PS.h"
#include "SercosDiag.h"
#include "SercosSlaveExtDiag.h"

namespace {

uint8_t* Byte(bool* pb) { return reinterpret_cast<uint8_t*>(pb); }
uint16_t* Word(uint8_t* puc) { return reinterpret_cast<uint16_t*>(puc); }

}  // namespace

void CL_PS::RegisterBaseParameter() {
  // The device's IP block first: its defaults are stored as it registers.
  RegisterSercosDeviceParameters("172.20.0.4", kParMACAddress, true);

  const Kel7ParMethode kNone = nullptr;
  const int32_t lBase = static_cast<int32_t>(static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u);
  auto par = [lBase](int32_t lId) { return lBase | lId; };
  auto keep = [this](CL_Kel7Par* p) {
    if (p != nullptr && m_nPar < kOwnParameters) m_apPar[m_nPar++] = p;
  };
  auto m = [](int32_t (CL_PS::*pfn)(void*)) { return Kel7Methode(pfn); };
  constexpr int32_t kMin = INT32_MIN;
  constexpr int32_t kMax = INT32_MAX;

  // Controller enable, through the controller-enable logic.
  keep(new (std::nothrow) CL_Kel7BoolPar(false, par(0x04), "EF", "PowerSupplyCheckSet", this, kNone,
                                         Kel7Methode(&CL_AxisCtrl::SetControllerEnableSet), nullptr, m_pAxisCtrl));
  keep(new (std::nothrow) CL_Kel7BoolPar(false, par(0x05), "AF", "PowerSupplyCheck", this,
                                         Kel7Methode(&CL_AxisCtrl::GetControllerEnable), kNone, m_pAxisCtrl, nullptr));
  keep(new (std::nothrow) CL_Kel7BitPar(2, false, par(0x08), "AD", "Ready", this,
                                        reinterpret_cast<uint8_t*>(&m_ReceiveImage.uwDriveWord), kNone, kNone,
                                        nullptr, nullptr));
  // The class words the diagnosis object took over last; its own words
  // while the derived class has not made it.
  int32_t* aplClass[3] = {};
  if (m_pSercosDiag != nullptr) {
    aplClass[0] = reinterpret_cast<int32_t*>(&m_pSercosDiag->m_ulLastClass1);
    aplClass[1] = reinterpret_cast<int32_t*>(&m_pSercosDiag->m_ulLastClass2);
    aplClass[2] = reinterpret_cast<int32_t*>(&m_pSercosDiag->m_ulLastClass3);
  }
  const char* const apcClass[3] = {"Class1", "Class2", "Class3"};
  for (int i = 0; i < 3; ++i) {
    if (aplClass[i] != nullptr) {
      keep(new (std::nothrow) CL_Kel7Int32Par(kMin, kMax, 0, par(0x09 + i), "AD", apcClass[i], this, aplClass[i],
                                              kNone, kNone, nullptr, nullptr));
    } else {
      keep(new (std::nothrow)
               CL_Kel7Int32Par(kMin, kMax, 0, par(0x09 + i), "AD", apcClass[i], this, kNone, kNone, nullptr, nullptr));
    }
  }

  // Device values and settings with their methods.
  struct Int32Row {
    int32_t lId;
    const char* pcName;
    const char* pcAccess;
    int32_t lMin, lMax, lDefault;
    int32_t* plVar;  // null: read method only
    int32_t (CL_PS::*pfnRead)(void*);
    int32_t (CL_PS::*pfnWrite)(void*);
  };
  const Int32Row aInt32[] = {
      {0x0C, "Bleeder", "AS", kMin, kMax, 0, nullptr, &CL_PS::ReadBleeder, nullptr},
      {0x0D, "DC_BusVoltage", "AD", kMin, kMax, 0, &m_lDC_BusVoltage, &CL_PS::ReadDC_BusVoltage, nullptr},
      {0x0E, "DC_BusOverload", "AS", kMin, kMax, 0, nullptr, &CL_PS::ReadDC_BusOverload, nullptr},
      {0x0F, "GroupState", "AD", kMin, kMax, 0, reinterpret_cast<int32_t*>(&m_eGroupState), nullptr, nullptr},
      {0x10, "InternalDeviceState", "AS", kMin, kMax, 0, nullptr, &CL_PS::ReadDeviceState, nullptr},
      {0x11, "RectifierCurrent", "AD", kMin, kMax, 0, &m_lDC_BusCurrent, &CL_PS::ReadDC_BusCurrent, nullptr},
      {0x12, "PhaseCheckMode", "EF", 0, 2, 2, &m_lPhaseCheckMode, nullptr, &CL_PS::WritePhaseCheckMode},
      {0x13, "ControlSupplyCurrent", "AS", kMin, kMax, 0, nullptr, &CL_PS::ReadControlSupplyCurrent, nullptr},
      {0x14, "RealTimeBusAdr", "EF", 1, 199, 100, &m_lRealTimeBusAdr, nullptr, &CL_PS::WriteRealTimeBusAdr},
      {0x17, "TestSwitch", "EF", kMin, kMax, 0, &m_lTestSwitch, nullptr, &CL_PS::WriteTestSwitch},
      {0x18, "TestSwitch1", "EF", kMin, kMax, 0, &m_lTestSwitch1, nullptr, &CL_PS::WriteTestSwitch1},
      {0x19, "TestSwitch2", "EF", kMin, kMax, 0, &m_lTestSwitch2, nullptr, &CL_PS::WriteTestSwitch2},
      {0x1A, "TestSwitch3", "EF", kMin, kMax, 0, &m_lTestSwitch3, nullptr, &CL_PS::WriteTestSwitch3},
      {0xBE, "IdentificationMode", "ED", 0, 5, 2, &m_lIdentificationMode, nullptr, &CL_PS::SetIdentificationModeUser},
      {0xBF, "WorkingMode", "ED", 0, 3, 0, &m_lWorkingMode, nullptr, &CL_PS::SetWorkingModeUser},
      {0xC4, "WorkingState", "AD", 0, 2, 0, &m_lWorkingState, nullptr, nullptr},
      {0xC5, "OperationalHours", "AS", 0, static_cast<int32_t>(0xFFFFFFFFu), 0, nullptr, &CL_PS::ReadOperationalHours,
       nullptr},
      {0xC6, "DeviceStatusWord", "AF", 0, 65535, 0, nullptr, &CL_PS::GetDeviceStatusWord, nullptr},
      {0xC7, "DeviceControlWord", "AF", 0, 65535, 0, nullptr, &CL_PS::GetDeviceControlWord, nullptr},
      {0xD0, "MainsVoltageMode", "ES", 0, 2, 2, &m_lMainsVoltageMode, nullptr, &CL_PS::WriteParameterMainsVoltageMode},
      {0xD1, "ControlBoardTemp", "AS", -10, 150, 0, nullptr, &CL_PS::GetControlBoardTemp, nullptr},
      {0xD2, "RectifierTemp", "AS", -10, 150, 0, nullptr, &CL_PS::GetRectifierTemp, nullptr},
      {0xD4, "PowerSupplyOverload", "AS", -32768, 32767, 0, nullptr, &CL_PS::GetPowerSupplyOverload, nullptr},
      {0xE0, "LoggerMask", "ES", 0, static_cast<int32_t>(0xFFFFFFFFu), 0, reinterpret_cast<int32_t*>(&m_ulLoggerMask),
       nullptr, &CL_PS::SetLoggerMask},
  };
  for (const Int32Row& r : aInt32) {
    const Kel7ParMethode pfnRead = r.pfnRead != nullptr ? m(r.pfnRead) : kNone;
    const Kel7ParMethode pfnWrite = r.pfnWrite != nullptr ? m(r.pfnWrite) : kNone;
    CL_Kel7AnyObjekt* pRead = r.pfnRead != nullptr ? this : nullptr;
    CL_Kel7AnyObjekt* pWrite = r.pfnWrite != nullptr ? this : nullptr;
    if (r.plVar != nullptr) {
      keep(new (std::nothrow) CL_Kel7Int32Par(r.lMin, r.lMax, r.lDefault, par(r.lId), r.pcAccess, r.pcName, this,
                                              r.plVar, pfnRead, pfnWrite, pRead, pWrite));
    } else {
      keep(new (std::nothrow) CL_Kel7Int32Par(r.lMin, r.lMax, r.lDefault, par(r.lId), r.pcAccess, r.pcName, this,
                                              pfnRead, pfnWrite, pRead, pWrite));
    }
  }

  struct BoolRow {
    int32_t lId;
    const char* pcName;
    const char* pcAccess;
    bool bDefault;
    bool* pbVar;
    int32_t (CL_PS::*pfnWrite)(void*);
  };
  const BoolRow aBool[] = {
      {0x16, "DC_LowCheck", "EF", true, &m_bDC_LowCheck, &CL_PS::WriteDC_LowCheck},
      {0x20, "GroupReady", "AD", false, &m_bGroupReady, nullptr},
      {0x3E, "IdentifyDevice", "ES", false, &m_bIdentifyDevice, &CL_PS::SetIdentifyDevice},
      {0xD5, "AutoDischarge", "ES", true, &m_bAutoDischarge, &CL_PS::SetAutoDischarge},
      {0xDE, "EnergyMeasurementEnableSet", "ES", true, &m_bEnergyMeasurementEnableSet,
       &CL_PS::SetEnergyMeasurementEnableSet},
  };
  for (const BoolRow& r : aBool) {
    keep(new (std::nothrow) CL_Kel7BoolPar(r.bDefault, par(r.lId), r.pcAccess, r.pcName, this, Byte(r.pbVar), kNone,
                                           r.pfnWrite != nullptr ? m(r.pfnWrite) : kNone, nullptr,
                                           r.pfnWrite != nullptr ? this : nullptr));
  }

  struct Uint16Row {
    int32_t lId;
    const char* pcName;
    const char* pcAccess;
    uint16_t uwMin, uwMax, uwDefault;
    uint16_t* puwVar;
    int32_t (CL_PS::*pfnWrite)(void*);
  };
  const Uint16Row aUint16[] = {
      {0x28, "StatusWord", "AD", 0, 65535, 0, &m_ReceiveImage.uwDriveWord, nullptr},
      {0x29, "ControlWord", "AD", 0, 65535, 0, &m_SendImage.uwDriveWord, nullptr},
      {0x2C, "AT_0", "AD", 0, 65535, 0, Word(ATWordAddress(0)), nullptr},
      {0x2D, "AT_1", "AD", 0, 65535, 0, Word(ATWordAddress(1)), nullptr},
      {0x2E, "AT_2", "AD", 0, 65535, 0, Word(ATWordAddress(2)), nullptr},
      {0x2F, "AT_3", "AD", 0, 65535, 0, Word(ATWordAddress(3)), nullptr},
      {0x30, "MDT_0", "ED", 0, 65535, 0, Word(m_SendImage.aucData + 0), nullptr},
      {0x31, "MDT_1", "ED", 0, 65535, 0, Word(m_SendImage.aucData + 2), nullptr},
      {0x32, "MDT_2", "ED", 0, 65535, 0, Word(m_SendImage.aucData + 4), nullptr},
      {0x33, "MDT_3", "ED", 0, 65535, 0, Word(m_SendImage.aucData + 6), nullptr},
      {0x3A, "TopologyAddress", "AD", 0, 65535, 0, &m_uwPhysicalPosition, nullptr},
      {0xB5, "ConfiguredTopologyAddress", "ED", 1, 512, 1, &m_uwConfiguredTopologyAddress,
       &CL_PS::SetConfiguredRealTimeBusPosition},
      {0xB8, "SercosAddress", "AD", 1, 299, 1, &m_uwSercosAddress, nullptr},
      {0xB9, "ConfiguredSercosAddress", "ED", 1, 512, 100, &m_uwConfiguredSercosAddress,
       &CL_PS::SetParConfiguredSercosAddress},
      {0xBA, "VendorCode", "AD", 0, 65535, 0, &m_uwVendorCode, nullptr},
      {0xC3, "TraceDataSize", "AD", 0, kTraceSize, 0, &m_uwTraceDataSize, nullptr},
      {0xC8, "ConnectionControlMDT", "AD", 0, 65535, 0, &m_SendImage.uwConnectionControl, nullptr},
      {0xC9, "ConnectionControlAT", "AD", 0, 65535, 0, &m_ReceiveImage.uwConnectionControl, nullptr},
  };
  for (const Uint16Row& r : aUint16) {
    keep(new (std::nothrow) CL_Kel7Uint16Par(r.uwMin, r.uwMax, r.uwDefault, par(r.lId), r.pcAccess, r.pcName, this,
                                             r.puwVar, kNone, r.pfnWrite != nullptr ? m(r.pfnWrite) : kNone, nullptr,
                                             r.pfnWrite != nullptr ? this : nullptr));
  }
  // The vendor code reads 1 until the device's own is known.
  m_uwVendorCode = 1;

  // The extended diagnosis's counters, read by its own methods.
  struct CounterRow {
    int32_t lId;
    const char* pcName;
    uint16_t* puwVar;
    int32_t (CL_SercosSlaveExtDiag::*pfnRead)(void*);
  };
  if (m_pExtDiag != nullptr) {
    const CounterRow aCounter[] = {
        {0x35, "RDISTCounter", &m_pExtDiag->m_uwRDISTCounter, &CL_SercosSlaveExtDiag::ReadRDISTCounter},
        {0x36, "RERRCounter", &m_pExtDiag->m_uwRERRCounter, &CL_SercosSlaveExtDiag::ReadRERRCounter},
        {0x37, "FIBBRCounter", &m_pExtDiag->m_uwFIBBRCounter, &CL_SercosSlaveExtDiag::ReadFIBBRCounter},
        {0x38, "MSTLateCounter", &m_pExtDiag->m_uwMSTLateCounter, &CL_SercosSlaveExtDiag::ReadMSTLateCounter},
        {0x39, "MSTEarlyCounter", &m_pExtDiag->m_uwMSTEarlyCounter, &CL_SercosSlaveExtDiag::ReadMSTEarlyCounter},
    };
    for (const CounterRow& r : aCounter) {
      keep(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, par(r.lId), "AS", r.pcName, this, r.puwVar,
                                               Kel7Methode(r.pfnRead), kNone, m_pExtDiag, nullptr));
    }
  }

  struct Uint32Row {
    int32_t lId;
    const char* pcName;
    uint32_t* pulVar;
  };
  const Uint32Row aUint32[] = {
      {0xC2, "TraceDataAdr", &m_ulTraceDataAdr},
      {0xEB, "AdditionalIDNListATAdr", &m_ulAdditionalIDNListATAdr},
      {0xED, "AdditionalIDNListMDTAdr", &m_ulAdditionalIDNListMDTAdr},
  };
  for (const Uint32Row& r : aUint32) {
    keep(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(r.lId), "AD", r.pcName, this, r.pulVar, kNone,
                                             kNone, nullptr, nullptr));
  }

  // Texts. A text's size never exceeds its buffer: a read copies the
  // whole registered size.
  struct TextRow {
    int32_t lId;
    const char* pcName;
    const char* pcAccess;
    unsigned uSize;
    char* pcBuffer;
  };
  const TextRow aText[] = {
      {0x1B, "ControllerType", "AK", 21, m_szControllerType},
      {0x1C, "FW_Version", "AK", 21, m_szFW_Version},
      {0x1D, "HW_Version", "AK", 21, m_szHW_Version},
      {0x1E, "PartNumberController", "AK", 21, m_szPartNumberController},
      {0x1F, "SerialNumber", "AK", 81, m_szSerialNumber},
      {0x34, "BootloaderVersion", "AK", 21, m_szBootloaderVersion},
      {0x3B, "FPGA_Version", "AD", 21, m_szFPGA_Version},
      {0x3D, "Name", "ED", 41, const_cast<char*>(GibName())},
      {0xB4, "ConfiguredSerialNumber", "ED", 81, m_szConfiguredSerialNumber},
      {0xB6, "ApplicationType", "AD", 41, m_szApplicationType},
      {0xB7, "ConfiguredApplicationType", "ED", 41, m_szConfiguredApplicationType},
      {0xBC, "VendorDeviceId", "AD", sizeof m_szVendorDeviceId, m_szVendorDeviceId},
      {0xD3, "DeviceTypePlateVersion", "AK", 21, m_szDeviceTypePlateVersion},
      {0xEC, "AdditionalIDNListAT", "EF", 255, m_szAdditionalATList},
      {0xEE, "AdditionalIDNListMDT", "EF", 255, m_szAdditionalMDTList},
      {0xEF, "AdditionalIDNListATLength", "AD", 255, m_szAdditionalATListResult},
      {0xF0, "AdditionalIDNListMDTLength", "AD", 255, m_szAdditionalMDTListResult},
  };
  for (const TextRow& r : aText) {
    keep(new (std::nothrow)
             CL_Kel7StringPar(r.uSize, par(r.lId), r.pcAccess, r.pcName, this, r.pcBuffer, kNone, kNone, nullptr,
                              nullptr));
  }

  const struct {
    int32_t lId;
    const char* pcName;
    int32_t (CL_PS::*pfnRead)(void*);
  } aEnergy[] = {
      {0xDC, "VizurudialEnergyPowerSupply", &CL_PS::GetVizurudialEnergyPowerSupply},
      {0xDD, "DissipatedEnergyPowerSupply", &CL_PS::GetDissipatedEnergyPowerSupply},
  };
  for (const auto& r : aEnergy) {
    keep(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e+308, 0.0, par(r.lId), "AS", r.pcName, this, m(r.pfnRead),
                                             kNone, this, nullptr));
  }
}
