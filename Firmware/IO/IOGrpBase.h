#pragma once
// The shared word of a digital output group: other objects (the cam
// tracks and their group) set and clear its bits and read its switching
// delays. The word is a register of the board FPGA or a word of a
// field-bus telegram; both are reached through the register layer.

#include <cstdint>

class CL_IOGrpBase {
 public:
  explicit CL_IOGrpBase(int32_t lWidth) : m_lWidth(lWidth) {}

  void SetGroupData(uint16_t* puwData) { m_puwGroupData = puwData; }
  void SetGroupLow2HighDelay(uint32_t ul) { m_ulLow2HighDelay = ul; }
  void SetGroupHigh2LowDelay(uint32_t ul) { m_ulHigh2LowDelay = ul; }
  // The same delay for every bit of the group.
  uint32_t GetLow2HighDelay(int32_t /*lBitNo*/) const { return m_ulLow2HighDelay; }
  uint32_t GetHigh2LowDelay(int32_t /*lBitNo*/) const { return m_ulHigh2LowDelay; }
  int32_t GetMaxBitNo() const { return m_lWidth - 1; }
  // Only a 16-bit group with its word set, at offset 0; anything else is
  // left unchanged. One read-modify-write under the task lock.
  void Set16Bits(uint16_t uwMask, int32_t lOffset);
  void Reset16Bits(uint16_t uwMask, int32_t lOffset);

  int32_t m_lWidth;
  uint16_t* m_puwGroupData = nullptr;
  uint32_t m_ulLow2HighDelay = 0;
  uint32_t m_ulHigh2LowDelay = 0;

 private:
  bool Usable(int32_t lOffset) const { return m_lWidth == 16 && m_puwGroupData != nullptr && lOffset == 0; }
};
