/*
 * Packs and unpacks one telegram by reading, masking and writing 16-bit words. Header setters end
 * in MergeWord and getters in ReadWord, while the type and length setters also keep a copy in the
 * object. SetLengthField has to come before SetTimeOut, because the kept byte count decides where
 * the time-out byte goes. A merge is a read followed by a write, so tasks that change the same
 * word must be kept apart by their callers; CopyTo locks task switching itself.
 */
#include "TolbusTelegramStruct.h"

#include <cstdio>

#include "regAccess.h"
#include "taskLib.h"

namespace {

// Words of the record: the two header words, then the data words.
constexpr int32_t kHeaderWords = 2;
// Together with kFrameMask this covers the whole high byte of word 1, which is why a time-out byte
// stored there replaces both the length and the frame number.
constexpr uint16_t kLengthMask = 0x1F00;
constexpr uint16_t kFrameMask = 0xE000;

}  // namespace

// With bClear false the record keeps its contents, but the kept length and type still start at 0.
// SetTimeOut then takes the telegram for one without data until SetLengthField is called.
CL_TolbusTelegramStruct::CL_TolbusTelegramStruct(bool bTransmitTelegram, QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pData,
                                                 bool bClear)
    : m_pQuorvanePCFpgaTolbusData(pData), m_lDataWordsLengthInByte(0), m_ucTypeCode(0),
      m_bTransmitTelegram(bTransmitTelegram) {
  if (bClear) ClearTelegramStruct();
}

// The index counts from the start of the record, so data word 0 is word 2. There is no null test
// here; callers check the slot first.
uint16_t CL_TolbusTelegramStruct::ReadWord(int32_t lWord) const {
  const auto* p = reinterpret_cast<const volatile uint16_t*>(m_pQuorvanePCFpgaTolbusData);
  return regRead16(p + lWord);
}

void CL_TolbusTelegramStruct::WriteWord(int32_t lWord, uint16_t uwValue) {
  auto* p = reinterpret_cast<volatile uint16_t*>(m_pQuorvanePCFpgaTolbusData);
  regWrite16(p + lWord, uwValue);
}

// The null test makes the header setters leave memory alone without a slot. Bits outside the mask
// are dropped from uwBits: word 0x1234 with mask 0x00FF and bits 0x0056 becomes 0x1256.
void CL_TolbusTelegramStruct::MergeWord(int32_t lWord, uint16_t uwMask, uint16_t uwBits) {
  if (m_pQuorvanePCFpgaTolbusData == nullptr) return;
  const uint16_t uw = ReadWord(lWord);
  WriteWord(lWord, static_cast<uint16_t>((uw & ~uwMask) | (uwBits & uwMask)));
}

// Even bytes lie in the low half of a word. Byte 5 is in record word 2 + 5/2 = 4, in its high
// half.
uint8_t CL_TolbusTelegramStruct::DataByte(int32_t lByte) const {
  const uint16_t uw = ReadWord(kHeaderWords + lByte / 2);
  return static_cast<uint8_t>(lByte % 2 != 0 ? uw >> 8 : uw);
}

void CL_TolbusTelegramStruct::SetQuorvanePCFpgaTolbusData(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pData) {
  // Bound first, so that the clearing reaches the new record and the old one stays as it was.
  m_pQuorvanePCFpgaTolbusData = pData;
  ClearTelegramStruct();
}

void CL_TolbusTelegramStruct::ClearTelegramStruct() {
  SetDestinationAddress(0);
  SetSourceAddress(0);
  SetTypeField(0);
  SetLengthField(0);
  SetFrameNumField(0);
  // SetLengthField(0) has just set the count to 1, as a field of 0 means one byte. Putting it back
  // to 0 marks the telegram as having no data yet.
  m_lDataWordsLengthInByte = 0;
  m_ucTypeCode = 0;
}

void CL_TolbusTelegramStruct::SetDestinationAddress(uint8_t ucAddr) { MergeWord(0, 0x00FF, ucAddr); }

void CL_TolbusTelegramStruct::SetSourceAddress(uint8_t ucAddr) {
  MergeWord(0, 0xFF00, static_cast<uint16_t>(ucAddr << 8));
}

void CL_TolbusTelegramStruct::SetTypeField(uint8_t ucType) {
  m_ucTypeCode = ucType;
  MergeWord(1, 0x00FF, ucType);
}

// The count is kept unmasked. For three data bytes the caller passes 2: the field becomes 2, the
// count 3, and SetTimeOut then writes data byte 3. Passing -1 gives count 0, the telegram without
// data.
void CL_TolbusTelegramStruct::SetLengthField(int32_t lValue) {
  m_lDataWordsLengthInByte = lValue + 1;
  MergeWord(1, kLengthMask, static_cast<uint16_t>((lValue & 31) << 8));
}

void CL_TolbusTelegramStruct::SetFrameNumField(int32_t lValue) {
  MergeWord(1, kFrameMask, static_cast<uint16_t>((lValue & 7) << 13));
}

int32_t CL_TolbusTelegramStruct::SetTimeOut(uint8_t ucValue) {
  const int32_t n = m_lDataWordsLengthInByte;
  if (n == 0) {
    // No data byte: the length and frame-number bits carry it.
    MergeWord(1, 0xFF00, static_cast<uint16_t>(ucValue << 8));
    return 0;
  }
  // The time-out byte goes to index n, so 27 data bytes are the most that leave room for it.
  if (n < 0 || n >= kDataBytes) return kErrLength;
  if (n % 2 == 0)
    MergeWord(kHeaderWords + n / 2, 0x00FF, ucValue);
  else
    MergeWord(kHeaderWords + n / 2, 0xFF00, static_cast<uint16_t>(ucValue << 8));
  return 0;
}

void CL_TolbusTelegramStruct::GetDestinationAddress(uint8_t* pucAddr) {
  if (m_pQuorvanePCFpgaTolbusData != nullptr && pucAddr != nullptr) *pucAddr = static_cast<uint8_t>(ReadWord(0));
}

void CL_TolbusTelegramStruct::GetSourceAddress(uint8_t* pucAddr) {
  if (m_pQuorvanePCFpgaTolbusData != nullptr && pucAddr != nullptr) *pucAddr = static_cast<uint8_t>(ReadWord(0) >> 8);
}

void CL_TolbusTelegramStruct::GetTypeField(uint8_t* pucType) {
  if (m_pQuorvanePCFpgaTolbusData != nullptr && pucType != nullptr) *pucType = static_cast<uint8_t>(ReadWord(1));
}

void CL_TolbusTelegramStruct::GetLengthField(uint8_t* pucLength) {
  if (m_pQuorvanePCFpgaTolbusData != nullptr && pucLength != nullptr)
    *pucLength = static_cast<uint8_t>((ReadWord(1) & kLengthMask) >> 8);
}

void CL_TolbusTelegramStruct::GetFrameNumField(uint8_t* pucFrameNum) {
  if (m_pQuorvanePCFpgaTolbusData != nullptr && pucFrameNum != nullptr)
    *pucFrameNum = static_cast<uint8_t>(ReadWord(1) >> 13);
}

void CL_TolbusTelegramStruct::GetTypeLengthField(uint16_t* puwTypeLength) {
  if (m_pQuorvanePCFpgaTolbusData != nullptr && puwTypeLength != nullptr) *puwTypeLength = ReadWord(1);
}

volatile uint16_t* CL_TolbusTelegramStruct::GetTypeLengthFieldRef() {
  return m_pQuorvanePCFpgaTolbusData != nullptr ? &m_pQuorvanePCFpgaTolbusData->uwTypeFieldLengthField : nullptr;
}

volatile uint16_t* CL_TolbusTelegramStruct::GetDataWordRef(int32_t lWordIndex) {
  if (m_pQuorvanePCFpgaTolbusData == nullptr || lWordIndex < 0 || lWordIndex >= kMaxReceiveWords) return nullptr;
  return &m_pQuorvanePCFpgaTolbusData->uwDataWord[lWordIndex];
}

volatile uint8_t* CL_TolbusTelegramStruct::GetDataWordRefWithByteOffset(int32_t lByteOffset) {
  if (m_pQuorvanePCFpgaTolbusData == nullptr || lByteOffset < 0 || lByteOffset >= kDataBytes) return nullptr;
  return reinterpret_cast<volatile uint8_t*>(m_pQuorvanePCFpgaTolbusData->uwDataWord) + lByteOffset;
}

// The last valid offset is 26, as two bytes are read. An odd offset spans two words: offset 3
// takes the high half of record word 3 as its low byte and the low half of word 4 as its high
// byte.
uint16_t CL_TolbusTelegramStruct::GetDataWord(int32_t lByteOffset) {
  if (m_pQuorvanePCFpgaTolbusData == nullptr || lByteOffset < 0 || lByteOffset > kDataBytes - 2) return 0;
  if (lByteOffset % 2 == 0) return ReadWord(kHeaderWords + lByteOffset / 2);
  return static_cast<uint16_t>(DataByte(lByteOffset) | DataByte(lByteOffset + 1) << 8);
}

int32_t CL_TolbusTelegramStruct::GetDataWords(uint16_t* puwBuffer, int32_t lWords) {
  // The count is checked before the slot, so a wrong one is refused without a slot too. With a
  // good count and no slot the answer is 0 and the buffer stays unchanged.
  if (!CheckDataLength(lWords, 0) || lWords < 0 || (puwBuffer == nullptr && lWords > 0)) return kErrLength;
  if (m_pQuorvanePCFpgaTolbusData == nullptr) return 0;
  for (int32_t i = 0; i < lWords; ++i) puwBuffer[i] = ReadWord(kHeaderWords + i);
  return 0;
}

int32_t CL_TolbusTelegramStruct::SetDataWord(const uint16_t* puwBuffer, int32_t lWords) {
  if (!CheckDataLength(lWords, kCheckTransmit) || lWords < 0 || (puwBuffer == nullptr && lWords > 0))
    return kErrLength;
  if (m_pQuorvanePCFpgaTolbusData == nullptr) return 0;
  for (int32_t i = 0; i < lWords; ++i) WriteWord(kHeaderWords + i, puwBuffer[i]);
  return 0;
}

int32_t CL_TolbusTelegramStruct::SetDataByte(const uint8_t* pucBuffer, int32_t lBytes) {
  if (lBytes < 0 || lBytes / 2 > kMaxTransmitWords || (pucBuffer == nullptr && lBytes > 0)) return kErrLength;
  if (m_pQuorvanePCFpgaTolbusData == nullptr) return 0;
  const int32_t lWords = lBytes / 2;
  for (int32_t i = 0; i < lWords; ++i)
    WriteWord(kHeaderWords + i, static_cast<uint16_t>(pucBuffer[2 * i] | pucBuffer[2 * i + 1] << 8));
  if (lBytes % 2 != 0) MergeWord(kHeaderWords + lWords, 0x00FF, pucBuffer[lBytes - 1]);
  return 0;
}

int32_t CL_TolbusTelegramStruct::GetDataByte(uint8_t* pucBuffer, int32_t lOffset, int32_t lBytes) {
  // The limit is written as a difference, so that a large offset and count cannot overflow in a
  // sum; the count is already known not to be negative at that point.
  if (lOffset < 0 || lBytes < 0 || lOffset > kDataBytes - lBytes || (pucBuffer == nullptr && lBytes > 0))
    return kErrLength;
  if (m_pQuorvanePCFpgaTolbusData == nullptr) return 0;
  for (int32_t i = 0; i < lBytes; ++i) pucBuffer[i] = DataByte(lOffset + i);
  return 0;
}

// Tests the upper limit alone. A negative count passes, so the callers check for it themselves.
bool CL_TolbusTelegramStruct::CheckDataLength(int32_t lWords, int32_t lMode) {
  if (lMode == kCheckAny) return true;
  return lWords <= (lMode == kCheckTransmit ? kMaxTransmitWords : kMaxReceiveWords);
}

void CL_TolbusTelegramStruct::CopyTo(CL_TolbusTelegramStruct* pDest) {
  if (pDest == nullptr || m_pQuorvanePCFpgaTolbusData == nullptr) return;
  taskLock();
  uint8_t ucDest = 0, ucSource = 0, ucType = 0, ucLength = 0, ucFrame = 0;
  GetDestinationAddress(&ucDest);
  GetSourceAddress(&ucSource);
  GetTypeField(&ucType);
  GetLengthField(&ucLength);
  GetFrameNumField(&ucFrame);
  // The length field counts up to 32 bytes, the slot holds 28: what lies
  // past them is not read, and such a copy writes no data.
  const int32_t lBytes = ucLength + 1;
  uint8_t auc[kDataBytes] = {};
  GetDataByte(auc, 0, lBytes < kDataBytes ? lBytes : kDataBytes);
  pDest->SetDestinationAddress(ucDest);
  pDest->SetSourceAddress(ucSource);
  pDest->SetTypeField(ucType);
  // Also sets the destination's byte count, from which SetTimeOut below finds its place.
  pDest->SetLengthField(ucLength);
  pDest->SetFrameNumField(ucFrame);
  if (lBytes < kDataBytes) pDest->SetDataByte(auc, lBytes);
  if (m_bTransmitTelegram) pDest->SetTimeOut(kTimeOut);
  taskUnlock();
}

void CL_TolbusTelegramStruct::ShowActualTelegram() {
  uint8_t ucDest = 0, ucSource = 0, ucType = 0, ucLength = 0, ucFrame = 0;
  GetDestinationAddress(&ucDest);
  GetSourceAddress(&ucSource);
  GetTypeField(&ucType);
  GetLengthField(&ucLength);
  GetFrameNumField(&ucFrame);
  printf("Destination Address: 0x%X\n", ucDest);
  printf("Source Address: 0x%X\n", ucSource);
  printf("Type Field: 0x%X\n", ucType);
  printf("Length Field: 0x%X\n", ucLength);
  printf("FrameNum Field: 0x%X\n", ucFrame);
  printf("m_lDataWordsLengthInByte = %d\n", static_cast<int>(m_lDataWordsLengthInByte));
  printf("m_ucTypeCode = 0x%X\n", m_ucTypeCode);
  printf("m_pQuorvanePCFpgaTolbusData = %p\n", static_cast<void*>(m_pQuorvanePCFpgaTolbusData));
  if (m_pQuorvanePCFpgaTolbusData == nullptr) return;
  // The data bytes the length field gives, then the time-out byte, as far
  // as the slot reaches.
  int32_t lBytes = ucLength + 2;
  if (lBytes > kDataBytes) lBytes = kDataBytes;
  for (int32_t i = 0; i < lBytes; ++i) printf("DataBytes[%x] 0x%X\n", static_cast<unsigned>(i), DataByte(i));
}
