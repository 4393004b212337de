#pragma once
// The board's parallel port (0x378 data, 0x379 status, 0x37A control, no
// interrupt) with the configuration DataFlash and the FPGA's programming
// lines on it: a 4-Mbit serial DataFlash of 2048 pages of 264 bytes.
//
// Data register: bit 0 the flash's SI, bit 1 its clock, bit 2 its chip
// select (0 = selected), bit 3 its program enable (0 = enabled), bit 4
// the FPGA's PROG_B. Status register: bit 3 the FPGA's DONE (reads 1),
// bit 4 the flash's SO. Control register: bit 5 releases the data lines;
// released, the lines are pulled high (flash deselected, PROG_B high).
// Bits 6 and 7 of the data register, the status register's low bits and
// the control register's other bits are kept as written, as on a PC port.
//
// The flash works in SPI mode 0 while chip select and program enable are
// both low: it samples SI on the clock's rising edge and shifts SO out on
// the falling one, most significant bit first. Commands: 0x9F
// identification (1F 24 00 00), 0xD7 status (0x9C ready, repeated),
// 0xD2 main memory page read (address, four dummy bytes, then the page's
// bytes, wrapping at its end), 0x53 page to buffer 1, 0x82 write buffer 1
// and program the page from it, 0x58 auto page rewrite through buffer 1,
// 0x81 page erase, 0x50 block erase (8 pages). An address is page x 512 +
// byte. A program or rewrite keeps the chip busy (status bit 7 = 0) for
// 20 ms of the board's clock, an erase for 25 ms; busy, it answers only
// the status read. A command the chip does not know, or a byte address
// beyond the page, is recorded.
//
// The 540672 bytes live in "<NVRAM image>.dataflash", read when the board
// is built and written through page by page, so they survive a restart. A
// missing file, or one of another size, starts erased (0xFF) with the
// board's type plate in page 2044 and the built-in FPGA configuration in
// page 0; a file whose page 0 is erased gets that configuration written
// (and says so once); without an NVRAM image the flash is kept in memory
// only.
//
// The board FPGA loads its configuration from the flash (SimFpgaConfig.h):
// at board start, and 100 ms of the board's clock after PROG_B rises again
// once it was driven low; PROG_B low drops the configuration. DONE (status
// bit 3) reads 1 while the FPGA is configured. The board leaves an FPGA
// that holds no configuration at its start off PCI.
//
// Controls for a running talo4: plain words its shell sets by name
// ("name = n"); 0 leaves the flash alone.
//   g_ulSimDataFlashStuckBusy   while not 0, the chip stays busy: the
//                               status never shows ready
//   g_ulSimDataFlashAbsent      while not 0, no chip answers: SO floats
//                               high, commands do nothing
//   g_ulSimDataFlashFlipOffset  inverts the stored byte at that device
//                               address (page x 512 + byte) once, written
//                               through; the word goes back to 0
//   g_ulSimDataFlashBadReadPage while not 0, reads of that page give
//                               every byte inverted (the stored bytes stay)

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "SimDevice.h"

extern "C" {
extern uint32_t g_ulSimDataFlashStuckBusy;
extern uint32_t g_ulSimDataFlashAbsent;
extern uint32_t g_ulSimDataFlashFlipOffset;
extern uint32_t g_ulSimDataFlashBadReadPage;
}

class SimDataFlash final : public SimDevice {
 public:
  // Port offsets from 0x378.
  static constexpr uint32_t kData = 0;
  static constexpr uint32_t kStatus = 1;
  static constexpr uint32_t kControl = 2;
  static constexpr uint16_t kPorts = 3;

  // Data register lines.
  static constexpr uint8_t kSi = 0x01;
  static constexpr uint8_t kSck = 0x02;
  static constexpr uint8_t kChipSelect = 0x04;
  static constexpr uint8_t kProgEnable = 0x08;
  static constexpr uint8_t kProgB = 0x10;
  // Status register lines.
  static constexpr uint8_t kDone = 0x08;
  static constexpr uint8_t kSo = 0x10;
  // Control register: the data lines released.
  static constexpr uint8_t kReleased = 0x20;

  static constexpr unsigned kPages = 2048;
  static constexpr unsigned kPageBytes = 264;
  static constexpr unsigned kBytes = kPages * kPageBytes;
  static constexpr unsigned kTypePlatePage = 2044;
  static constexpr uint8_t kStatusReady = 0x9C;
  // The 8-Mbit part of the family: 4096 pages, identification 1F 25 00 00,
  // status 0xA4.
  static constexpr unsigned kPages8Mbit = 4096;
  static constexpr uint32_t kProgramNs = 20000000;
  static constexpr uint32_t kEraseNs = 25000000;

  // A command as the chip executed it: opcode, address, the data bytes
  // of a buffer write.
  struct Command {
    uint8_t opcode;
    uint32_t address;
    std::vector<uint8_t> data;
  };

  // fitted false: a board without the chip (SO floats high). pages:
  // kPages, or kPages8Mbit for the larger part (its plate in page 4092).
  explicit SimDataFlash(bool fitted = true, unsigned pages = kPages);
  ~SimDataFlash() override;

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;
  void keepStateBeside(const char* nvramPath) override;

  // The type plate a new flash carries, 67 bytes with its check word
  // behind them, as the words of page 2044 hold them.
  static std::vector<uint8_t> defaultTypePlatePage();
  // The plate's check word over n bytes, as the factory's programmer
  // computes it.
  static uint16_t plateCheckWord(const uint8_t* p, size_t n);

  // Test side.
  std::vector<uint8_t> page(unsigned page);
  void setPage(unsigned page, const std::vector<uint8_t>& bytes);
  bool busy();
  // Commands executed since the last take (status reads left out).
  std::vector<Command> takeCommands();
  // Status reads since the board was built.
  uint64_t statusReads();
  // Falling edges of PROG_B, and its level now.
  uint64_t progbPulses();
  bool progb();
  // Whether the board FPGA holds a configuration (DONE high).
  bool fpgaConfigured();
  // Bytes clocked in with the chip selected since the last take, the last
  // 4096 of them; a run of status reads counts once (statusReads counts
  // them all).
  std::vector<uint8_t> takeWire();

 private:
  uint8_t lines() const;
  bool selected(uint8_t l) const;
  void lineChange(uint8_t before, uint8_t after);
  void byteIn(uint8_t b);
  void record(uint8_t b);
  void deselect();
  void startOutput();
  uint8_t nextOutput();
  void applyFaults();
  bool isBusy() const;
  void programPage(unsigned page);
  void savePage(unsigned page);
  void saveAll();
  uint32_t pageOf(uint32_t address) const { return (address >> 9) & (m_pages - 1); }
  uint8_t statusByte() const { return m_pages == kPages ? kStatusReady : 0xA4; }
  bool byteOf(uint32_t address, unsigned* pByte);

  const bool m_fitted;
  const unsigned m_pages;
  uint8_t m_data = 0;
  uint8_t m_status = 0x07;  // the PC port's reserved bits
  uint8_t m_control = 0;
  std::vector<uint8_t> m_flash;
  uint8_t m_buffer1[kPageBytes];
  // The transfer in progress.
  bool m_selected = false;
  uint8_t m_inByte = 0;
  unsigned m_inBits = 0;
  std::vector<uint8_t> m_cmd;  // opcode, address, data
  bool m_outputting = false;
  uint8_t m_outByte = 0;
  unsigned m_outBits = 0;
  uint32_t m_readPos = 0;  // 0xD2: byte within the page
  bool m_so = true;
  uint64_t m_busyNs = 0;
  std::vector<Command> m_commands;
  std::deque<uint8_t> m_wire;  // the last 4096
  bool m_lastPoll = false;
  uint64_t m_statusReads = 0;
  uint64_t m_progbPulses = 0;
  std::string m_file;  // empty: memory only
  // The board FPGA: configured; PROG_B driven low since; load time left.
  bool m_fpgaConfigured = false;
  bool m_fpgaHeld = false;
  uint64_t m_fpgaLoadNs = 0;
};
