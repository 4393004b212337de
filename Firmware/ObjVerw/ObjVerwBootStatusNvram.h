#pragma once
// Stands in for the NVRAM controller's two boot-state words until that
// controller exists: the 16-bit state word and its check word in the
// last four bytes of the board's NVRAM segment (128 KB, 384 KB into the
// NVRAM window, as for a board whose type plate gives no size). The boot
// status reaches them only through the two pointers. Without a window
// they point at two inner words holding 0xEEEE.

#include <cstdint>

class CL_ObjVerwBootStatusNvram {
 public:
  static constexpr uint32_t kSegmentOffset = 0x60000;
  static constexpr uint32_t kSegmentBytes = 0x20000;
  static constexpr uint32_t kBootStateOffset = kSegmentOffset + kSegmentBytes - 4;

  // Points the words into the NVRAM window (BAR2). A window whose file
  // was new gets the state the board's NVRAM initialisation writes: boot
  // finished (0xF000) with its check word.
  static void Init();
  // Back to the inner words (tests).
  static void Reset();

  static uint16_t* m_pwNvramBootState;
  static uint16_t* m_pwNvramBootStateCRC;
};
