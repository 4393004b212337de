#pragma once
// The Sercos II ring controller, a SERCON410B or a SERCON816, in the
// board FPGA's communication window (hardware type 0 with a card file
// "SIM/SERCOS2.INI" that names one): its 16-bit registers 0 to 128, each
// at byte offset 2 x index of its range; its dual-port RAM is plain
// memory beside it.
//
// - Register 0 and 128 identify the chip: SERCON410B 2 and 0, SERCON816
//   2 and 16, SERCON816 with the large RAM (2048 words) 16 and 0.
// - Register 1: bit 4 reads 1 on the slow clock; a write with bit 1 (the
//   reset command) sets bit 0 at the next clock tick (within 1 ms), kept
//   until the master writes it 0.
// - Register 2 bit 13 reads 1 while the ring input sees no light (test
//   side), else 0; the other bits keep what is written.
// - Register 17 reads the ring delay of the card file (µs).
// - Every other register keeps what is written.
// The cycle, the telegrams and the interrupts are not simulated yet.
// Test side: every write in order (index, value), and a chip whose reset
// never completes.

#include <cstdint>
#include <vector>

#include "SimDevice.h"

enum class SimSerconChip : uint8_t { None, Sercon410B, Sercon816, Sercon816Large };

struct BoardVariant;
// The card file of the older bus.
inline constexpr const char* kSimSercos2FileName = "SIM/SERCOS2.INI";
// Whether the board fits a SERCON: hardware type 0 and a card file that
// names a chip. On hardware type 1 such a file is refused on the console.
bool simSerconFitted(const BoardVariant& v);
bool simSerconNotFitted(const BoardVariant& v);
bool simSerconRefused(const BoardVariant& v);

class SimSercon final : public SimDevice {
 public:
  static constexpr uint32_t kRegisters = 129;
  static constexpr uint16_t kRegId = 0, kRegMisc0 = 1, kRegRing = 2, kRegRingDelay = 17, kRegId816 = 128;
  // Its place in the board FPGA's communication window (BAR0 grows to
  // 128 KiB): the registers, then the dual-port RAM.
  static constexpr uint32_t kRegisterOffset = 0x10000;
  static constexpr uint32_t kDpmOffset = 0x11000;
  static constexpr uint32_t kWindowBytes = 0x20000;

  SimSercon(SimSerconChip chip, bool slowClock, uint16_t ringDelayUs);

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;

  // Test side.
  struct Write {
    uint16_t index, value;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes();
  void clearWrites();
  void setResetFault(bool never);
  // The ring input sees no light: register 2 bit 13 reads 1.
  void setNoLight(bool noLight);
  uint16_t reg(uint16_t index);
  SimSerconChip chip() const { return m_chip; }
  // The words of the chip's dual-port RAM.
  static uint16_t dpmWords(SimSerconChip chip) { return chip == SimSerconChip::Sercon816Large ? 2048 : 1024; }

 private:
  SimSerconChip m_chip;
  uint16_t m_reg[kRegisters] = {};
  bool m_resetPending = false;
  bool m_resetFault = false;
  bool m_noLight = false;
  std::vector<Write> m_writes;
};
