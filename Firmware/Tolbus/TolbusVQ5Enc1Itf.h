#pragma once
// What the encoder objects use of an encoder terminal on the Tolbus field
// bus: its state, bus address, error controller, the status copies of its
// cyclic data, its counters, and the service-channel transactions its
// master carries. The terminal object (CL_TolbusVQ5Enc1) implements it;
// the encoder objects find it as the parent of a connector (X2, X3, X4).
// Every transaction takes a time-out in microseconds and returns 0 or a
// negative code.

#include <cstdint>

class CL_ErrorController;

class CL_TolbusVQ5Enc1Itf {
 public:
  virtual ~CL_TolbusVQ5Enc1Itf() = default;

  // The terminal's state word: 3 running, 0 not running.
  virtual int32_t GetState() = 0;
  // Marked present on the bus, with a bus address of 1 to 99.
  virtual bool TestIsRealBusAddr() = 0;
  virtual int32_t GetBusAddr() = 0;
  // The Tolbus master with its service channel exists.
  virtual bool HasMaster() = 0;
  // The bus state of the Tolbus master: 0 bus not running, also without
  // a master.
  virtual int32_t GetMasterBusState() = 0;
  // May be null.
  virtual CL_ErrorController* GetErrorController() = 0;
  // The counter word of input n in the cyclic receive data; null without it.
  virtual volatile uint16_t* GetEnc1IncCounterRef(int32_t n) = 0;

  virtual int32_t GetEnc1StatusReg1(uint8_t* pucStatus, uint32_t ulTimeoutUs) = 0;
  virtual int32_t GetEnc1ContrRegIncInIncOutSave(uint16_t* puwContr, uint32_t ulTimeoutUs) = 0;
  // Read-modify-write: the bits under the mask.
  virtual int32_t ResetEnc1ContrRegIncInIncOut(uint16_t uwBits, uint16_t uwMask, uint32_t ulTimeoutUs) = 0;
  virtual int32_t SetEnc1ContrRegZeroTrackContr(uint8_t ucBits, uint8_t ucMask, uint32_t ulTimeoutUs) = 0;
  // Writes the position-gathering register.
  virtual int32_t SetEnc1ContrRegPosGathering(uint8_t ucValue, uint32_t ulTimeoutUs) = 0;
  // The incremental output's increments per revolution and divider.
  virtual int32_t SetEnc1IncOutIncPerRev(uint16_t uwIncPerRev, uint32_t ulTimeoutUs) = 0;
  virtual int32_t SetEnc1IncOutDivider(uint8_t ucDivider, uint32_t ulTimeoutUs) = 0;
  // The output's frequency word in the cyclic transmit data, in 1/8.192
  // counts a millisecond (signed); it stays until written again.
  virtual void SetEnc1IncOutFrequency(uint16_t uwFreq) = 0;

  // The terminal's configuration reports the module active.
  virtual bool IsModuleActiv() = 0;
  // This cycle's cyclic receive telegram has arrived.
  virtual bool GetRealtimeDataReceived() = 0;
  // The terminal's two steps in every real-time cycle, after the cyclic
  // read: wait, boundedly, until this cycle's telegram has arrived (0, or
  // the negative code of what stopped it), then check what it brought.
  virtual int32_t WaitOnRealtimeDataReceivied() = 0;
  virtual void VerifyRealtimeData() = 0;
  // Channel n's counter and A/D bytes from this cycle's receive telegram.
  virtual uint16_t GetEnc1IncCounter(int32_t n) = 0;
  virtual void GetEnc1SinCosAdwReg(int32_t n, uint8_t* pucSin, uint8_t* pucCos) = 0;
  // One byte or the line status of channel n's UART.
  virtual int32_t GetEnc1UartPkData(int32_t n, uint8_t* pucByte, uint32_t ulTimeoutUs) = 0;
  virtual int32_t SetEnc1UartPkData(uint8_t ucByte, int32_t n, uint8_t* pucLineStatus, uint32_t ulTimeoutUs) = 0;
  virtual int32_t GetEnc1UartPkGetLineStatus(int32_t n, uint8_t* pucLineStatus, uint32_t ulTimeoutUs) = 0;

  // Whether the terminal runs: set after initialisation and at the
  // acknowledgement, cleared on errors and at a controller reset.
  virtual bool GetTolbusActiv() = 0;

  // The terminal's copies of its status registers: status register 1
  // (also written by the incremental inputs), status register 2 (the
  // cyclic status byte, refreshed in every real-time cycle) and status
  // register 3 (the inputs' A/D-converter error bits). The terminal's
  // parameters read these very fields.
  uint8_t m_ucStatusReg1 = 0;
  uint8_t m_ucStatusReg2 = 0;
  uint16_t m_uwStatusReg3 = 0;
};
