#pragma once
// What the JTAG player needs of the field bus for a terminal's update:
// the bus master, a terminal's firmware word and the exchange of one pin
// byte. The bus master provides it through the seam below (it owns its
// terminals); null until then.

#include <cstdint>

class CL_TolbusPC;

class IJtagBusTerminals {
 public:
  virtual ~IJtagBusTerminals() = default;
  // The master whose service channel carries the telegrams; null when
  // none exists and none could be made.
  virtual CL_TolbusPC* BusMaster() = 0;
  // The master's bus interface number (1 for channel 0).
  virtual int BusInterface() = 0;
  // The firmware word of the terminal at the address, asked with the
  // type code; 0 or the service channel's error.
  virtual int32_t GetModulFirmware(int32_t lModule, uint16_t* puwFirmware, uint8_t ucTypeCode, double dTimeOutUs) = 0;
  // One pin byte to the terminal, its sampled pins back; 0 or the
  // service channel's error (-1151 no reply, -1150 wrong length).
  virtual int32_t SendJtagSignal(int32_t lModule, uint8_t ucPins, uint8_t ucTypeCode, uint8_t* pucReturn) = 0;
};

class CL_JtagNeighbours {
 public:
  // The field bus's terminals, made on first use (null: no field bus).
  static IJtagBusTerminals* (*m_pfnJtagBusTerminals)();
};
