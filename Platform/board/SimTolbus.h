#pragma once
// The board FPGA's two Tolbus channels (hardware type 0 only; the FPGA
// forwards the offsets of these blocks here, under its own lock), as
// storage: what the processor writes stays, what the test side sets is
// read. Per channel c (0, 1):
// - the transmit data area (256 bytes at 0x400, 0x900) and the receive
//   data area (256 bytes at 0x500, 0xA00): the telegram slots. The block
//   takes 16-bit writes at even offsets only; any other write is refused
//   (a violation, nothing stored). Reads of any width are answered, so a
//   dump may read them as it likes.
// - the register words (0x600, 0xB00): control (+0), error (+2), service
//   control (+4), service status (+6), then the configuration and error
//   words of module slot i at +8 + 4i and +10 + 4i (i = 0 to 3). 16-bit
//   writes only, like the areas; reads of any width.
// - the four touch-probe module blocks of 128 bytes (0x700 + 128m,
//   0xC00 + 128m): sixteen 32-bit capture counters (+0x00..+0x3F), then
//   the edge, start, flag and reset words (+0x70..+0x7C). 32-bit writes
//   only; reads of any width. The bytes between are not defined.
// Nothing else of the blocks is answered here. The bus itself does not
// run: nothing changes a word but a write.

#include <cstddef>
#include <cstdint>
#include <vector>

class SimTolbus {
 public:
  static constexpr unsigned kChannels = 2;
  static constexpr uint32_t kAreaBytes = 256;
  static constexpr uint32_t kRegisterBytes = 0x18;
  static constexpr unsigned kMessInModules = 4;
  static constexpr uint32_t kMessInBytes = 128;
  static constexpr uint32_t kMessInCounterBytes = 0x40;
  static constexpr uint32_t kMessInControl = 0x70;  // edge, start, flag, reset
  // Window offsets of channel 0 and 1.
  static constexpr uint32_t kTransmit[kChannels] = {0x400, 0x900};
  static constexpr uint32_t kReceive[kChannels] = {0x500, 0xA00};
  static constexpr uint32_t kRegisters[kChannels] = {0x600, 0xB00};
  static constexpr uint32_t kMessIn[kChannels] = {0x700, 0xC00};
  // Register words (offsets in the register area).
  static constexpr uint32_t kControl = 0x0;
  static constexpr uint32_t kError = 0x2;
  static constexpr uint32_t kServiceControl = 0x4;
  static constexpr uint32_t kServiceStatus = 0x6;
  static constexpr uint32_t kModuleConfig = 0x8;  // + 4i
  static constexpr uint32_t kModuleError = 0xA;   // + 4i

  enum class Area { Transmit, Receive, Registers, MessIn };

  // Driver side: true when the access is the block's; *bad when the block
  // refuses the write (nothing stored).
  bool read(uint32_t off, unsigned width, uint32_t* val) const;
  bool write(uint32_t off, uint32_t val, unsigned width, bool* bad);

  // Test side: a channel's bytes and words; off counts in the area (for
  // MessIn over the four module blocks, 128 bytes each). Offsets outside
  // the area read 0 and are not written.
  std::vector<uint8_t> bytes(unsigned ch, Area a, uint32_t off, size_t n) const;
  uint16_t word(unsigned ch, Area a, uint32_t off) const;
  void setBytes(unsigned ch, Area a, uint32_t off, const std::vector<uint8_t>& bytes);
  void setWord(unsigned ch, Area a, uint32_t off, uint16_t value);

 private:
  // The storage of a channel's area and its size; null for a bad channel.
  uint8_t* area(unsigned ch, Area a, uint32_t* pBytes);
  const uint8_t* area(unsigned ch, Area a, uint32_t* pBytes) const;
  // Where a window access lands: the bytes, the area, the offset in it.
  uint8_t* locate(uint32_t off, unsigned width, Area* pArea, uint32_t* pLocal);

  uint8_t m_transmit[kChannels][kAreaBytes] = {};
  uint8_t m_receive[kChannels][kAreaBytes] = {};
  uint8_t m_registers[kChannels][kRegisterBytes] = {};
  uint8_t m_messIn[kChannels][kMessInModules * kMessInBytes] = {};
};
