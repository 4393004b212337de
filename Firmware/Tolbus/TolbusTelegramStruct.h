#pragma once
// One Tolbus telegram: the 32-byte record as it lies in a slot of the
// board FPGA's transmit or receive data area (or in a buffer in memory
// with the same layout), and the view through which every reader and
// writer of a telegram goes.
//
// The FPGA areas sit in the board's register window, where only 16-bit
// accesses are allowed: every access of the view is one 16-bit access
// through the register layer, and a single byte is changed by reading its
// word, masking and writing the word back. A buffer in memory goes through
// the same calls.
//
// Record (little-endian words): word 0 destination (bits 0-7) and source
// (bits 8-15); word 1 type (bits 0-7), length field = data bytes - 1
// (bits 8-12), frame number (bits 13-15); data byte k at byte 4 + k. A
// transmit telegram carries its time-out byte right after its last data
// byte; one without data bytes carries it in bits 8-15 of word 1.

#include <cstddef>
#include <cstdint>

constexpr int QUORVANE_PC_FPGA_TOLBUS_NUMOF_DATAWORDS = 14;

struct QUORVANE_P_C_FPGA_TOLBUS_DATA_tag {
  uint16_t uwDestAddSourceAdd;
  uint16_t uwTypeFieldLengthField;
  uint16_t uwDataWord[QUORVANE_PC_FPGA_TOLBUS_NUMOF_DATAWORDS];
};
static_assert(sizeof(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag) == 32);
static_assert(offsetof(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag, uwTypeFieldLengthField) == 2 &&
              offsetof(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag, uwDataWord) == 4);

class CL_TolbusTelegramStruct {
 public:
  // A count beyond what the slot holds.
  static constexpr int32_t kErrLength = -1150;
  // The value every writer puts into the time-out byte.
  static constexpr uint8_t kTimeOut = 100;
  // Data words a transmit telegram carries (its time-out byte must still
  // fit), data words a received one carries, data bytes of a slot.
  static constexpr int32_t kMaxTransmitWords = 13;
  static constexpr int32_t kMaxReceiveWords = QUORVANE_PC_FPGA_TOLBUS_NUMOF_DATAWORDS;
  static constexpr int32_t kDataBytes = 2 * QUORVANE_PC_FPGA_TOLBUS_NUMOF_DATAWORDS;
  // CheckDataLength modes: any number; writing a transmit telegram.
  static constexpr int32_t kCheckAny = 3;
  static constexpr int32_t kCheckTransmit = 2;

  // The slot is not owned; null makes every operation a no-op.
  CL_TolbusTelegramStruct(bool bTransmitTelegram, QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pData, bool bClear);

  // Rebinds the view and clears the telegram.
  void SetQuorvanePCFpgaTolbusData(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pData);
  // Header 0 (destination, source, type, length, frame number, in this
  // order), the length and type kept here 0; the data bytes stay.
  void ClearTelegramStruct();

  // Each setter changes its own bits of the header only. The type and the
  // length are kept here also without a slot.
  void SetDestinationAddress(uint8_t ucAddr);
  void SetSourceAddress(uint8_t ucAddr);
  void SetTypeField(uint8_t ucType);
  // Bits 8-12 = value & 31; the telegram then has value + 1 data bytes.
  void SetLengthField(int32_t lValue);
  // Bits 13-15 = value.
  void SetFrameNumField(int32_t lValue);
  // The time-out byte after the data bytes counted by SetLengthField (in
  // bits 8-15 of word 1 without any); -1150 where it would leave the slot.
  int32_t SetTimeOut(uint8_t ucValue);

  // Getters leave their output unchanged without a slot.
  void GetDestinationAddress(uint8_t* pucAddr);
  void GetSourceAddress(uint8_t* pucAddr);
  void GetTypeField(uint8_t* pucType);
  void GetLengthField(uint8_t* pucLength);
  void GetFrameNumField(uint8_t* pucFrameNum);
  void GetTypeLengthField(uint16_t* puwTypeLength);
  // Addresses in the slot, for the register layer; null without a slot
  // or outside its data bytes.
  volatile uint16_t* GetTypeLengthFieldRef();
  volatile uint16_t* GetDataWordRef(int32_t lWordIndex);
  volatile uint8_t* GetDataWordRefWithByteOffset(int32_t lByteOffset);

  // Data bytes b and b + 1 (b may be odd); 0 without a slot or past the
  // record.
  uint16_t GetDataWord(int32_t lByteOffset);
  // Data words 0 .. n-1; -1150 above 14 words (read), 13 (written).
  int32_t GetDataWords(uint16_t* puwBuffer, int32_t lWords);
  int32_t SetDataWord(const uint16_t* puwBuffer, int32_t lWords);
  // n/2 whole words, then an odd last byte into the low byte of the next
  // word, keeping its high byte (where the time-out byte may already
  // stand); -1150 above 27 bytes.
  int32_t SetDataByte(const uint8_t* pucBuffer, int32_t lBytes);
  // n bytes from data byte offset; -1150 where they would leave the slot.
  int32_t GetDataByte(uint8_t* pucBuffer, int32_t lOffset, int32_t lBytes);
  // Whether n data words fit: mode 3 any, mode 2 a transmit telegram,
  // every other mode a received one.
  static bool CheckDataLength(int32_t lWords, int32_t lMode);

  // Copies this telegram into the destination view with task switching
  // locked; from a transmit view the copy gets its time-out byte.
  void CopyTo(CL_TolbusTelegramStruct* pDest);

  void ShowActualTelegram();

  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* m_pQuorvanePCFpgaTolbusData;
  int32_t m_lDataWordsLengthInByte;
  uint8_t m_ucTypeCode;
  bool m_bTransmitTelegram;

 private:
  uint16_t ReadWord(int32_t lWord) const;
  void WriteWord(int32_t lWord, uint16_t uwValue);
  // Record word lWord: (word & ~mask) | bits.
  void MergeWord(int32_t lWord, uint16_t uwMask, uint16_t uwBits);
  uint8_t DataByte(int32_t lByte) const;
};
