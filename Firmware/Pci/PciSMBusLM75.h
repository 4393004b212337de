#pragma once
// An LM75 temperature sensor on the SMBus, through a controller object it
// borrows (which may be null: every getter then answers -1 and nothing is
// sent). Its temperatures travel as words whose bits 8 to 0 are half
// degrees Celsius in 9-bit two's complement; the getters give half
// degrees, the setters take whole degrees. A failed transfer leaves a
// getter or a temperature setter with the controller's INT32.

#include "vxWorks.h"

class CL_PciSMBus;

class CL_PciSMBusLM75 {
 public:
  // Commands selecting the sensor's registers.
  static constexpr UINT16 kTemperature = 0;
  static constexpr UINT16 kConfiguration = 1;
  static constexpr UINT16 kHysteresis = 2;
  static constexpr UINT16 kOverTemperature = 3;

  CL_PciSMBusLM75(CL_PciSMBus* pPciSMBus, UINT16 uwAddress);
  virtual ~CL_PciSMBusLM75();

  INT32 GetDoubledTemperature();
  INT32 GetDoubledTemperature_OS();
  INT32 GetDoubledTemperature_HYST();
  INT32 GetConfiguration();
  // Writes the five configuration bits; 0, or -1 without a controller.
  INT32 SetConfiguration(INT32 lConfiguration);
  void SetTemperature_OS(INT32 lDegrees);
  void SetTemperature_HYST(INT32 lDegrees);

  static INT32 FormatedTemperatureToInt32(UINT16 uwFormated);
  // Whole degrees as the sensor's word (bit 0 clear); beyond -128 to 127
  // degrees the value wraps within the word's bits.
  static UINT16 Int32ToFormatedDoubledTemperature(INT32 lDegrees);

  CL_PciSMBus* m_pPciSMBus;
  UINT16 m_uwAddress;
};

// Shell: the 82801 controller's dump and the sensor at that address (0x4A
// for one outside 0x48 to 0x4F); 0, or the code of a failed read.
INT32 LM7582801DeviceShow(UINT16 uwAddress);
// Shell: the sensor at that address (0x49 for one outside 0x48 to 0x4F)
// on a PIIX4 controller; 0, or the code of a failed read.
INT32 LM75DeviceShow(UINT16 uwAddress);
