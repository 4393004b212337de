#include "PciSMBusLM75.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "PciSMBus82801.h"
#include "PciSMBusPiix4.h"

namespace {

// The sensor's addresses; another falls back to the board's sensor.
UINT16 SensorAddress(UINT16 uwAddress, UINT16 uwDefault) {
  return uwAddress >= 0x48 && uwAddress <= 0x4F ? uwAddress : uwDefault;
}

INT32 SensorShow(CL_PciSMBus& rSMBus, UINT16 uwAddress) {
  printf("****************** LM75  -  Kenndaten ********************\n");
  return SMBusShellGuard([&] {
    CL_PciSMBusLM75 o(&rSMBus, uwAddress);
    printf("Aktuelle Temperatur             =%.1f Grad Celsius\n", 0.5 * o.GetDoubledTemperature());
    printf("OS (Overtemperature Shutdown)   =%.1f Grad Celsius\n", 0.5 * o.GetDoubledTemperature_OS());
    printf("HYST (Alarm Condition goes away)=%.1f Grad Celsius\n", 0.5 * o.GetDoubledTemperature_HYST());
    printf("Configuration=0x%X\n", static_cast<unsigned>(o.GetConfiguration()));
    return 0;
  });
}

}  // namespace

CL_PciSMBusLM75::CL_PciSMBusLM75(CL_PciSMBus* pPciSMBus, UINT16 uwAddress)
    : m_pPciSMBus(pPciSMBus), m_uwAddress(uwAddress) {}

CL_PciSMBusLM75::~CL_PciSMBusLM75() = default;

INT32 CL_PciSMBusLM75::GetDoubledTemperature() {
  if (m_pPciSMBus == nullptr) return -1;
  return FormatedTemperatureToInt32(m_pPciSMBus->ReadWord(m_uwAddress, kTemperature));
}

INT32 CL_PciSMBusLM75::GetDoubledTemperature_OS() {
  if (m_pPciSMBus == nullptr) return -1;
  return FormatedTemperatureToInt32(m_pPciSMBus->ReadWord(m_uwAddress, kOverTemperature));
}

INT32 CL_PciSMBusLM75::GetDoubledTemperature_HYST() {
  if (m_pPciSMBus == nullptr) return -1;
  return FormatedTemperatureToInt32(m_pPciSMBus->ReadWord(m_uwAddress, kHysteresis));
}

INT32 CL_PciSMBusLM75::GetConfiguration() {
  if (m_pPciSMBus == nullptr) return -1;
  return m_pPciSMBus->ReadByte(m_uwAddress, kConfiguration);
}

INT32 CL_PciSMBusLM75::SetConfiguration(INT32 lConfiguration) {
  if (m_pPciSMBus == nullptr) return -1;
  return m_pPciSMBus->WriteByte(m_uwAddress, kConfiguration, static_cast<UINT8>(lConfiguration & 0x1F));
}

void CL_PciSMBusLM75::SetTemperature_OS(INT32 lDegrees) {
  if (m_pPciSMBus != nullptr)
    m_pPciSMBus->WriteWord(m_uwAddress, kOverTemperature, Int32ToFormatedDoubledTemperature(lDegrees));
}

void CL_PciSMBusLM75::SetTemperature_HYST(INT32 lDegrees) {
  if (m_pPciSMBus != nullptr)
    m_pPciSMBus->WriteWord(m_uwAddress, kHysteresis, Int32ToFormatedDoubledTemperature(lDegrees));
}

INT32 CL_PciSMBusLM75::FormatedTemperatureToInt32(UINT16 uwFormated) {
  INT32 l = uwFormated & 0x1FF;
  if (l > 0xFF) l -= 0x200;
  return l;
}

UINT16 CL_PciSMBusLM75::Int32ToFormatedDoubledTemperature(INT32 lDegrees) {
  // Doubled in 32 bits as the sensor's range needs; wider values wrap.
  const INT32 lDoubled = static_cast<INT32>(static_cast<UINT32>(lDegrees) * 2u);
  return static_cast<UINT16>(lDoubled < 0 ? lDoubled & 0x1FE : lDoubled & 0xFE);
}

INT32 LM7582801DeviceShow(UINT16 uwAddress) {
  CL_PciSMBus82801 o;
  SMBusDeviceShow(o, 0, 0, 0);
  if (o.m_lFound != 1) return 0;
  return SensorShow(o, SensorAddress(uwAddress, 0x4A));
}

INT32 LM75DeviceShow(UINT16 uwAddress) {
  CL_PciSMBusPiix4 o;
  if (!SMBusInitShown(o)) return 0;
  return SensorShow(o, SensorAddress(uwAddress, 0x49));
}
