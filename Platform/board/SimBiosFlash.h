#pragma once
// The board's BIOS flash: a 2-Mbit page-write flash EEPROM of 2048 pages
// of 128 bytes at the top of the processor's address space (physical
// 0xFFFC0000 to 0xFFFFFFFF), its top 64 KiB also decoded in the legacy
// ROM area 0xF0000 to 0xFFFFF (read only there).
//
// Reads in normal mode give the stored bytes. Commands are byte writes:
// AA at 0x5555, 55 at 0x2AAA, then at 0x5555 90 (software ID: byte 0
// reads 0xBF, byte 1 0x10, every other byte 0xFF), F0 (back to normal
// mode; a single F0 anywhere does that too) or A0 (protected page write:
// the following byte writes load one page, which the chip then programs).
// The load ends with the 128th byte, a byte of another page, or a clock
// tick without a write; bytes of the page not loaded read 0xFF after it.
// Programming keeps the chip busy for 1 ms of the board's clock (at least
// until the next tick): meanwhile a read gives the toggle bit (bit 6
// changes with every read, bit 7 the complement of the last byte loaded)
// and writes are ignored. Writes without the command are ignored.
//
// The chipset forwards writes to the flash only while the BIOS write
// enable (bit 0 of configuration byte 0xDC of the LPC bridge 0:31:0) is
// set; with it clear every write is dropped.
//
// The 262144 bytes live in "<NVRAM image>.bios", read when the board is
// built and written through page by page; a missing file, or one of
// another size, starts with the board's built-in image (biosImage()).
// Without an NVRAM image the flash is kept in memory only.
//
// Control for a running talo4: a plain word its shell sets by name.
//   g_ulSimBiosFailPage   while not 0, the next page programmed is
//                         dropped (it keeps its old bytes) and the word
//                         counts down by one: that page fails that many
//                         times to verify

#include <cstdint>
#include <string>
#include <vector>

#include "SimDevice.h"

extern "C" {
extern uint32_t g_ulSimBiosFailPage;
}

class SimBiosFlash final : public SimDevice {
 public:
  static constexpr uint32_t kBytes = 0x40000;
  static constexpr uint32_t kPageBytes = 128;
  static constexpr uint32_t kPhysBase = 0xFFFC0000u;
  // The legacy ROM area shows the flash's top 64 KiB.
  static constexpr uint32_t kRomPhysBase = 0xF0000;
  static constexpr uint32_t kRomBytes = 0x10000;
  static constexpr uint32_t kRomFlashOffset = kBytes - kRomBytes;
  static constexpr uint8_t kManufacturerId = 0xBF;
  static constexpr uint8_t kDeviceId = 0x10;
  static constexpr uint32_t kProgramNs = 1000000;
  // The built-in image's version text, 12 bytes at this flash offset.
  static constexpr uint32_t kVersionOffset = 0x3E0D0;
  static constexpr const char* kVersionText = "V1.20 280307";

  SimBiosFlash();

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;
  void keepStateBeside(const char* nvramPath) override;

  // The image a new board carries.
  static std::vector<uint8_t> biosImage();

  // Test side.
  std::vector<uint8_t> contents();
  void setContents(const std::vector<uint8_t>& bytes);
  bool busy();
  // Pages programmed since the board was built.
  uint64_t pagesProgrammed();

  // The legacy ROM area's read (off from 0xF0000).
  uint32_t romRead(uint32_t off, unsigned width);

 private:
  enum class Cmd : uint8_t { Idle, Aa, Aa55, Load };
  bool writeEnabled();
  void command(uint32_t off, uint8_t b);
  void finishLoad();
  uint8_t readByte(uint32_t off);
  void savePage(uint32_t page);
  void saveAll();

  std::vector<uint8_t> m_flash;
  Cmd m_cmd = Cmd::Idle;
  bool m_idMode = false;
  // The page being loaded.
  uint32_t m_loadPage = 0;
  unsigned m_loaded = 0;
  bool m_loadedMask[kPageBytes] = {};
  uint8_t m_loadBytes[kPageBytes] = {};
  bool m_loadWrote = false;  // a byte since the last tick
  uint8_t m_lastByte = 0;
  uint64_t m_busyNs = 0;
  bool m_busyTick = false;  // at least until the next tick
  uint8_t m_toggle = 0;
  uint64_t m_pagesProgrammed = 0;
  std::string m_file;  // empty: memory only
};

// The legacy ROM area: reads forward to the BIOS flash; writes to the
// ROM are not decoded (recorded as the board's other undefined accesses).
class SimBiosRom final : public SimDevice {
 public:
  SimBiosRom();
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void boardBuilt() override;

 private:
  SimBiosFlash* m_flash = nullptr;
};
