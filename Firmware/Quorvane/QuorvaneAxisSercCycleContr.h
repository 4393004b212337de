#pragma once
// How many axes the controller model may drive per Sercos cycle time
// (1, 2 and 4 ms): 99 each unless the type plate sets a count.

#include <cstdint>

class CL_QuorvaneAxisSercCycleContr {
 public:
  static constexpr int kTypePlateBytes = 67;
  // Offsets of the 16-bit counts for 1, 2 and 4 ms in the type plate;
  // 0xFFFF there leaves the default.
  static constexpr int kTypePlateAxisOffsets[3] = {23, 25, 27};
  static constexpr uint32_t kDefaultAxes = 99;

  // pucTypePlate: the type-plate EEPROM's 67-byte record, or null.
  explicit CL_QuorvaneAxisSercCycleContr(const uint8_t* pucTypePlate);

  // Codes 0 and 1 the 1-ms count, 2 and 4 theirs, any other 0.
  uint32_t GetAxisMaxCount(int lCycleTimeCode) const;
  // Codes 1, 2 and 4 are valid with a count; any other code is valid.
  bool GetSercosCycleTimeValid(int lCycleTimeCode) const;
  void SetAxisMaxCountFromN610ToM610();

 private:
  uint32_t m_ulAxisMaxCount1ms;
  uint32_t m_ulAxisMaxCount2ms;
  uint32_t m_ulAxisMaxCount4ms;
};
