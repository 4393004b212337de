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
// - Register 17 reads the ring delay of the card file plus a delay per
//   station on the ring (µs).
// - The cycle: while register 3 bit 8 and register 12 bits 12-15 are set,
//   one cycle every register 15 µs (whole clock ticks, at least one). It
//   starts with the master-sync telegram of register 10's phase (bits
//   0-2), then walks the telegram list from the dual-port RAM's word 0 by
//   each entry's word 3 (64 entries at most; a loop or an index outside the
//   RAM ends the walk). An AT (word 0 bits 14-15 00) answered on the
//   closed ring gets VAL set, RERR clear and the station's words from word
//   7 on (word 2 of them); unanswered, VAL is cleared and word 4 counts
//   up. An MDT hands its containers' data, headers left out, to the
//   stations; the EM ends the walk.
// - Registers 4 and 5 hold the interrupt flags (a 1 written clears):
//   COMBLK0 at the cycle's start, TEND after the MDT, COMEND at the EM,
//   RMISS per missing AT, FIBBR every cycle the ring is open, NEWADDR in
//   fibre-break location mode (register 12 = 0x21, no cycle) with the
//   address of the first station behind the break in register 11's low
//   byte. The line rises while register 3 bit 1 and a flag enabled in
//   registers 6/7 (NEWADDR always) are set.
// - Every other register keeps what is written.
// Test side: every write in order (index, value), a chip whose reset
// never completes, the stations on the ring and the line's rises.

#include <cstdint>
#include <memory>
#include <vector>

#include "SimDevice.h"

enum class SimSerconChip : uint8_t { None, Sercon410B, Sercon816, Sercon816Large };

struct BoardVariant;

// A station on the fibre ring: it hears the master-sync telegram and the
// MDT and answers its AT. Called with the chip's lock held.
class SimSercos2Station {
 public:
  virtual ~SimSercos2Station() = default;
  virtual uint8_t address() const = 0;
  // The master-sync telegram of a cycle with its phase (0 to 7).
  virtual void masterSync(uint8_t phase) = 0;
  // The MDT: its address byte and its containers' data, headers left out.
  virtual void mdt(uint8_t address, const uint16_t* data, unsigned words) = 0;
  // The AT addressed to it: its words from word 7 on; false: no answer.
  virtual bool at(uint16_t* data, unsigned words) = 0;
};

// Shell controls of the ring, read every tick: the fibre is broken before
// that station's address (0: closed); no AT for so many cycles; the
// station at that address answers nothing.
extern "C" {
extern uint32_t g_ulSimSercos2BreakBefore;
extern uint32_t g_ulSimSercos2LoseCycles;
extern uint32_t g_ulSimSercos2MuteAddress;
}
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
  static constexpr uint16_t kRegId = 0, kRegMisc0 = 1, kRegRing = 2, kRegControl = 3, kRegInt04 = 4, kRegInt05 = 5,
                            kRegEn04 = 6, kRegEn05 = 7, kRegPhase = 10, kRegAddress = 11, kRegCycle = 12,
                            kRegCycleTime = 15, kRegRingDelay = 17, kRegId816 = 128;
  // Flags of register 4 and 5.
  static constexpr uint16_t kFIBBR = 0x0002, kCOMBLK0 = 0x0004, kCOMEND = 0x0010, kTEND = 0x0800;
  static constexpr uint16_t kRMISS = 0x0100, kNEWADDR = 0x8000;
  // Each station on the ring adds this to the ring delay (µs).
  static constexpr uint16_t kStationDelayUs = 1;
  static constexpr unsigned kMaxEntries = 64;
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
  // The stations in ring order (not owned; they must outlive the chip or
  // be taken off first).
  void setStations(std::vector<SimSercos2Station*> stations);
  // The chip keeps these stations and puts them on the ring.
  void ownStations(std::vector<std::unique_ptr<SimSercos2Station>> stations);
  // How often the interrupt line rose; the cycles the chip ran.
  uint32_t lineRises();
  uint32_t cycles();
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
  std::vector<SimSercos2Station*> m_stations;
  std::vector<std::unique_ptr<SimSercos2Station>> m_owned;
  uint64_t m_nextCycleTick = 0;
  bool m_cycling = false;
  uint32_t m_lineRises = 0;
  uint32_t m_cycles = 0;
  uint32_t m_lostCycles = 0;
  uint16_t* m_dpm = nullptr;

  bool ringOpen() const;
  uint16_t* dpm();
  void runCycle();
  void locateBreak();
  void raiseFlags(uint16_t int04, uint16_t int05);
  void updateLine();
};
