#pragma once
// The board's IDE channels: an ATA controller per channel with a master
// and a slave drive, on the PC ports (primary 0x1F0-0x1F7 with its control
// port 0x3F6 and IRQ 14, secondary 0x170-0x177, 0x376, IRQ 15).
//
// Task file: data (16 bits), error/features, sector count, sector number,
// cylinder low and high, drive/head (bit 4 selects the slave), status/
// command. Commands complete at once; the chip then shows DRQ while data
// is to move through the data port, else DRDY, with ERR and the error
// register on a failure:
//   0xEC IDENTIFY DEVICE  256 words; 1, 3 and 6 the geometry, 10-19 the
//                         serial text, the two characters of each word
//                         swapped as on the chip
//   0x20 READ SECTORS     CHS from the task file, count 0 = 256
//   0x30 WRITE SECTORS
// An unknown command ends with ABRT; a sector number 0 or a sector
// outside the geometry with IDNF (sectors before it have moved). The
// control port reads the alternate status; bit 1 written there (nIEN)
// keeps the interrupt line quiet.
//
// Drives come from "SIM/ATA.INI" on the card, one line per drive:
//   drive = CTRL DRIVE CYLINDERS HEADS SECTORS SERIAL
// (512 bytes per sector, the serial at most 20 characters, padded with
// spaces). A drive's sectors live beside the NVRAM image in
// "<image>.ata<CTRL><DRIVE>", never inside the card folder; a new image
// is created zero-filled (sparse) at its full size.
//
//   g_ulSimAtaFailCount   that many next commands end with ERR and ABRT
//                         (on any channel), then it reads 0 again

#include <cstdint>
#include <string>
#include <vector>

#include "SimDevice.h"

extern "C" uint32_t g_ulSimAtaFailCount;

class SimAtaController final : public SimDevice {
 public:
  static constexpr unsigned kPorts = 8;
  static constexpr unsigned kDrives = 2;
  static constexpr unsigned kSectorBytes = 512;
  // Port offsets.
  static constexpr uint32_t kData = 0, kError = 1, kFeatures = 1, kSectorCount = 2, kSectorNumber = 3,
                            kCylinderLow = 4, kCylinderHigh = 5, kDriveHead = 6, kStatus = 7, kCommand = 7;
  // Status bits.
  static constexpr uint8_t kBsy = 0x80, kDrdy = 0x40, kDsc = 0x10, kDrq = 0x08, kErr = 0x01;
  // Error bits.
  static constexpr uint8_t kIdnf = 0x10, kAbrt = 0x04;
  // Device control bits.
  static constexpr uint8_t kNien = 0x02, kSrst = 0x04;
  // Commands.
  static constexpr uint8_t kIdentify = 0xEC, kReadSectors = 0x20, kWriteSectors = 0x30;

  struct Drive {
    unsigned ctrl = 0, drive = 0;
    uint32_t cylinders = 0, heads = 0, sectors = 0;
    std::string serial;
  };
  static constexpr const char* kFileName = "SIM/ATA.INI";
  // The drives of the file's text; faults of its lines in *errors.
  static std::vector<Drive> parse(const std::string& text, std::string* errors);

  explicit SimAtaController(unsigned ctrl);
  ~SimAtaController() override;

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void keepStateBeside(const char* nvramPath) override;
  void boardBuilt() override;

  // The control port's side (alternate status, device control).
  uint8_t altStatus();
  void deviceControl(uint8_t val);

  // Test side: fits the drives of this channel out of the list, their
  // images "<imagePrefix><ctrl><drive>"; false with a text if an image
  // cannot be made.
  bool fit(const std::vector<Drive>& drives, const std::string& imagePrefix, std::string* error);
  unsigned controller() const { return m_ctrl; }
  // The image file of a drive ("" without one).
  std::string imagePath(unsigned drive);

 private:
  struct Unit {
    bool present = false;
    Drive geo;
    int fd = -1;
    std::string path;
  };
  void command(uint8_t cmd);
  void fail(uint8_t error);
  // The task file's sector as an image offset; false if outside.
  bool sectorOffset(uint64_t* pOffset) const;
  void nextSector();
  void startSector();
  void dataWord(uint16_t w);
  uint16_t readWord();
  void closeAll();

  unsigned m_ctrl;
  std::string m_nvramPath;
  Unit m_units[kDrives];
  uint8_t m_features = 0, m_count = 0, m_sector = 0, m_cylLow = 0, m_cylHigh = 0, m_driveHead = 0xA0;
  uint8_t m_status = 0, m_error = 0, m_control = 0;
  // The command moving data: 0 none, else its code; sectors left.
  uint8_t m_active = 0;
  unsigned m_left = 0;
  uint8_t m_buf[kSectorBytes] = {};
  unsigned m_pos = 0;
};

// The control port of a channel: one byte, reaching the channel's chip.
class SimAtaControlPort final : public SimDevice {
 public:
  explicit SimAtaControlPort(unsigned ctrl);
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void boardBuilt() override;

 private:
  unsigned m_ctrl;
  SimAtaController* m_chip = nullptr;
};
