#pragma once
// What a Tolbus participant's telegrams mean. The object holds the
// telegram views of one participant: up to four transmit and receive
// views, bound to FPGA slots later, each with a shadow view on a buffer of
// its own in memory. It builds and checks the service telegrams (the
// requests to a terminal and the reading of its reply), and reads and
// writes the encoder terminal's fields in its cyclic telegrams. The
// service channel serialises the service telegram; the object has no lock
// of its own.
//
// Service telegram: destination the terminal's bus address, source 0
// (the master), type = request type | 0x10, length field = data bytes - 1,
// the time-out byte 100 after the data; data byte 0 of a register request
// is its sub-command. The reply carries the same type, without the
// sub-command. 16-bit values go low byte first.
//
// Static part: the bit layout of an encoder terminal's registers for
// input n (1 to 3): decoders of its status bytes and builders of its
// control words. A builder sets or clears the input's bit in the given
// copy and returns the bit's mask, so the service channel's
// read-modify-write changes that bit only. An n outside 1 to 3 decodes
// false and builds mask 0 (the copy unchanged): a mask of all ones would
// rewrite the whole register from a stale copy.

#include <cstdint>

#include "TolbusTelegramStruct.h"

class CL_TolbusProtocol {
 public:
  static constexpr int32_t kMaxTelegrams = 4;
  // A reply whose type differs from the one expected.
  static constexpr int32_t kErrType = -1154;
  // The encoder terminal's request type.
  static constexpr uint8_t kTypeEnc1 = 2;
  // The identification request (0x9F on the bus).
  static constexpr uint8_t kTypeModuleIdent = 0x8F;
  static constexpr uint8_t kTypeReply = 0x10;
  static constexpr uint8_t kTypeJtag = 0x20;

  // n telegram pairs: n below 5, else 4 (none for a negative n).
  explicit CL_TolbusProtocol(int32_t lMaxTelCount);
  ~CL_TolbusProtocol();
  CL_TolbusProtocol(const CL_TolbusProtocol&) = delete;
  CL_TolbusProtocol& operator=(const CL_TolbusProtocol&) = delete;

  // Binds transmit view [transmit index] and receive view [receive index]
  // to the slots (each cleared); a view that does not exist is skipped.
  void SetTransmitReceiveTelegramStruct(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pTransmit,
                                        QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pReceive, int32_t lTransmitIndex,
                                        int32_t lReceiveIndex);

  // Builds a service request in transmit view 0 (with m_bPrioAccess or
  // direct set: the FPGA slot), else in shadow transmit view 0. -1 without
  // that view; -1150 for more data bytes than the slot holds (nothing
  // written).
  int32_t PrepareServiceChTelegram(uint8_t ucDestination, uint8_t ucType, int32_t lDataBytes,
                                   const uint8_t* pucData, bool bDirect);
  // Checks the reply in receive view 0 (with m_bPrioAccess set), else in
  // shadow receive view 0, and copies its data: -1 without that view;
  // -1154 for another type (the given one when exact, else type | 0x10);
  // -1150 for another number of data bytes.
  int32_t GetReceivedServiceChTelegram(uint8_t ucType, int32_t lDataBytes, uint8_t* pucBuffer, bool bExact);

  // Requests of the encoder terminal (module = its bus address). Each
  // answers what PrepareServiceChTelegram answers; an interface (1, 2) or
  // channel (1 to 3) outside its range prepares nothing and answers -1.
  int32_t SetEnc1StatusReg1Request(uint8_t ucModule);
  int32_t SetEnc1BoardInfoRequest(uint8_t ucModule);
  int32_t SetEnc1ContrRegPosGatheringZeroTrackContrRequest(uint8_t ucModule);
  int32_t SetEnc1StatusReg3Request(uint8_t ucModule);
  int32_t SetEnc1ContrRegIncInIncOutRequest(uint8_t ucModule);
  int32_t SetEnc1IncOutIncPerRevInTel(uint8_t ucModule, uint16_t uwValue);
  int32_t SetEnc1IncOutDividerInTel(uint8_t ucModule, uint8_t ucDivider);
  int32_t SetEnc1ContrRegIncInIncOutInTel(uint8_t ucModule, uint16_t uwValue);
  int32_t SetEnc1ContrRegPosGatheringZeroTrackContrInTel(uint8_t ucModule, uint8_t ucValue);
  int32_t SetEnc1UartPkSetDataRequest(uint8_t ucModule, uint8_t ucData, int32_t lInterface);
  int32_t SetEnc1UartPkGetDataRequest(uint8_t ucModule, int32_t lInterface);
  int32_t SetEnc1UartPkGetLineStatusRequest(uint8_t ucModule, int32_t lInterface);
  int32_t SetEnc1TrackErrRegIncTrackARequest(uint8_t ucModule, int32_t lChannel);
  int32_t SetEnc1TrackErrRegIncTrackBRequest(uint8_t ucModule, int32_t lChannel);
  // Type 0x9F without data: the time-out byte lands in word 1 (0x649F).
  int32_t SetModuleIdentRequest(uint8_t ucModule);
  // The JTAG telegram in the FPGA slot itself: type = target type | 0x20,
  // one data byte (the pin pattern, set by SetJtagSignalSetValue with the
  // time-out byte in one word write). -1 without transmit view 0.
  int32_t SetJtagSignalPrepareTelegram(uint8_t ucModule, uint8_t ucTargetType);
  void SetJtagSignalSetValue(uint8_t ucValue);

  // Replies of type 2 to the requests above, into the caller's variable
  // (left unchanged on an error).
  int32_t GetEnc1StatusReg1FromTel(uint8_t* pucValue);
  int32_t GetEnc1BoardInfoFromTel(uint16_t* puwValue);
  int32_t GetEnc1ContrRegPosGatheringZeroTrackContrFromTel(uint8_t* pucValue);
  int32_t GetEnc1StatusReg3FromTel(uint16_t* puwValue);
  int32_t GetEnc1ContrRegPosIncInIncOutFromTel(uint16_t* puwValue);
  int32_t GetEnc1TrackErrRegFromTel(uint16_t* puwValue);
  int32_t GetEnc1UartPkDataFromTel(uint8_t* pucValue);
  int32_t GetEnc1UartPkLineStatusFromTel(uint8_t* pucValue);
  // The identification reply (exactly the type given, two bytes, first
  // the high byte); the output 0 on an error.
  int32_t GetModulFirmwareFromReg(uint16_t* puwIdent, uint8_t ucTypeCode);
  // The sampled JTAG bits from receive view 0: -1 without it, -1150 for a
  // reply of other than one byte; the type is not compared.
  int32_t GetJtagSignalFromReg(uint8_t* pucValue);

  // The encoder terminal's cyclic telegrams: counters and A/D bytes of
  // its receive telegrams, the incremental output's frequency in its
  // transmit telegrams 0 (high byte) and 1 (low byte).
  uint16_t GetEnc1IncCounter(int32_t lChannel);
  // The counter in the receive slot (channel 1 at data byte 1, an odd
  // address), for the register layer; null without it.
  volatile uint16_t* GetEnc1IncCounterRef(int32_t lChannel);
  void GetEnc1SinCosAdwReg(int32_t lInterface, uint8_t* pucA, uint8_t* pucB);
  // Status register 2 (data byte 3 of receive telegram 1), 0 without it.
  uint8_t GetEnc1StatusReg2();
  void SetEnc1IncOutFrequency(uint16_t uwFreq);
  // Data byte 0 of receive telegram 0, -1 without it.
  int8_t GetVQ5ReceivedModuleStatus();
  // The digital terminal's output status (data bytes 1, 2 of receive
  // telegram 0), 0xFFFF without it.
  uint16_t GetVQ5Dio1ReceivedOutputStatus();

  void Show();
  void ShowTransmitTelegram(int32_t lIndex);
  void ShowReceiveTelegram(int32_t lIndex);

  static bool GetEnc1PowerOk(uint8_t ucStatus1, int32_t n);
  // Always false for input 3.
  static bool GetEnc1SinCosDetected(uint8_t ucStatus1, int32_t n);
  static bool GetEnc1TrackError(uint8_t ucStatus1, int32_t n);
  static bool GetEnc1ZeroTrack(uint8_t ucStatus2, int32_t n);
  static bool GetEnc1Activ(uint16_t uwContr, int32_t n);
  // Status register 3: the A/D converter of interface n (1, 2) failed;
  // false for any other n.
  static bool GetEnc1ADConverterError(uint16_t uwStatus3, int32_t n);
  // Position synchronisation of channel 1 or 2 in the gathering register.
  static bool GetEnc1PosSync(uint8_t ucGathering, int32_t n);
  // Summary bits in the low byte of a terminal's error word: some track
  // error, an error in status register 3, some power error.
  static bool GetEnc1GlobalTrackError(uint16_t uwError);
  static bool GetEnc1GlobalStatus3Error(uint16_t uwError);
  static bool GetEnc1GlobalPowerError(uint16_t uwError);

  static uint16_t SetEnc1IncActiv(uint16_t& ruwContr, bool b, int32_t n);
  // Type 0 clears; input 3 has no type bit.
  static uint16_t SetEnc1IncType(uint16_t& ruwContr, int32_t lType, int32_t n);
  static uint16_t SetEnc1IncZeroTrackActiv(uint16_t& ruwContr, bool b, int32_t n);
  static uint16_t SetEnc1IncTrackErrorActiv(uint16_t& ruwContr, bool b, int32_t n);
  // The encoder supply (bit 8): 1 on, 0 off; any other value leaves the
  // copy. Always the mask 0x100.
  static uint16_t SetEnc1Power(uint16_t& ruwContr, int32_t lPower);
  // The zero-track control word is inverted: true clears, false sets.
  static uint8_t SetEnc1ZeroTrackContr(uint8_t& rucContr, bool b, int32_t n);
  // The position-synchronisation bit of channel 1 or 2 in a copy of the
  // position-gathering register (bit 0, 1); 0xFF and the copy unchanged
  // for another channel.
  static uint8_t SetEnc1PosSync(uint8_t& rucGathering, bool b, int32_t n);
  // The incremental output's bits of the in/out control word: the output
  // on, input 2 copied to the output, the output counted on input 3.
  static uint16_t SetEnc1IncOutActiv(uint16_t& ruwContr, bool b);
  static uint16_t SetEnc1IncIn2ToIncOut(uint16_t& ruwContr, bool b);
  static uint16_t SetEnc1IncOutToIncIn3(uint16_t& ruwContr, bool b);
  // Clears the three track-error bits of a status-register-1 copy;
  // answers the new copy.
  static uint8_t ClearAllTrackErrors(uint8_t& rucStatus1);

  // Set while the service channel's caller holds the priority lock: the
  // service telegram is then built in and read from the FPGA slot.
  bool m_bPrioAccess;
  CL_TolbusTelegramStruct* m_pTransmitTelegramStruct[kMaxTelegrams];
  CL_TolbusTelegramStruct* m_pReceiveTelegramStruct[kMaxTelegrams];
  CL_TolbusTelegramStruct* m_pShadowTransmitTelegramStruct[kMaxTelegrams];
  CL_TolbusTelegramStruct* m_pShadowReceiveTelegramStruct[kMaxTelegrams];
  int32_t m_lMaxTelCount;

 private:
  // A register request: the sub-command and up to two value bytes.
  int32_t Request(uint8_t ucModule, const uint8_t* pucData, int32_t lBytes);
  int32_t Reply16(uint16_t* puwValue);
  // View j when it exists and is bound to a slot, else null.
  CL_TolbusTelegramStruct* Transmit(int32_t j) const;
  CL_TolbusTelegramStruct* Receive(int32_t j) const;

  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* m_pShadowTransmitData[kMaxTelegrams];
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* m_pShadowReceiveData[kMaxTelegrams];
};
