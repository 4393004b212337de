#pragma once
// The board's battery-backed CMOS clock, an MC146818-compatible chip on
// the PC ports 0x70 (register index, write only) and 0x71 (data), IRQ 8.
//
// The chip keeps its own time: it starts from the host clock (UTC) when
// the board is built and then counts the layer's clock ticks, so the
// virtual clock steps it exactly and nothing here ever sets the host
// clock. Its date registers hold whatever format status B selects (BCD or
// binary, 12 or 24 hours) and are not converted when that changes, as on
// the chip. Once a second the update cycle advances the date, unless
// status B's SET bit halts it; status A's update-in-progress bit is set
// from 244 us before until 1984 us after each update. Registers 0x0E to
// 0x7F are the battery-backed RAM.
//
// On a board with an NVRAM image the battery's state lives in
// "<image>.cmos": the date as an offset from the host clock, the status
// registers and the RAM, written after every register write and when the
// board goes, read when the board is built. A missing or unreadable file
// starts from the host clock.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SimDevice.h"

class SimCmosRtc final : public SimDevice {
 public:
  // Port offsets from 0x70.
  static constexpr uint32_t kIndexPort = 0;
  static constexpr uint32_t kDataPort = 1;

  // Register indexes.
  static constexpr uint8_t kSeconds = 0x00;
  static constexpr uint8_t kSecondsAlarm = 0x01;
  static constexpr uint8_t kMinutes = 0x02;
  static constexpr uint8_t kMinutesAlarm = 0x03;
  static constexpr uint8_t kHours = 0x04;
  static constexpr uint8_t kHoursAlarm = 0x05;
  static constexpr uint8_t kDayOfWeek = 0x06;  // 1 = Sunday
  static constexpr uint8_t kDayOfMonth = 0x07;
  static constexpr uint8_t kMonth = 0x08;
  static constexpr uint8_t kYear = 0x09;  // within the century
  static constexpr uint8_t kStatusA = 0x0A;
  static constexpr uint8_t kStatusB = 0x0B;
  static constexpr uint8_t kStatusC = 0x0C;
  static constexpr uint8_t kStatusD = 0x0D;
  static constexpr unsigned kRegisterCount = 128;

  // Status A.
  static constexpr uint8_t kAUpdateInProgress = 0x80;
  static constexpr uint8_t kADividerMask = 0x70;
  static constexpr uint8_t kADividerRun = 0x20;  // 32.768 kHz time base
  // Status B.
  static constexpr uint8_t kBSet = 0x80;  // halts updates
  static constexpr uint8_t kBPeriodicIrq = 0x40;
  static constexpr uint8_t kBAlarmIrq = 0x20;
  static constexpr uint8_t kBUpdateIrq = 0x10;
  static constexpr uint8_t kBSquareWave = 0x08;
  static constexpr uint8_t kBBinary = 0x04;
  static constexpr uint8_t kB24Hour = 0x02;
  static constexpr uint8_t kBDaylightSaving = 0x01;
  // Status C (read clears it).
  static constexpr uint8_t kCIrq = 0x80;
  static constexpr uint8_t kCPeriodic = 0x40;
  static constexpr uint8_t kCAlarm = 0x20;
  static constexpr uint8_t kCUpdate = 0x10;
  // Status D.
  static constexpr uint8_t kDValidTime = 0x80;  // battery good

  // A date as values (not register bytes).
  struct Date {
    int year;  // within the century, 0 to 99
    int month;  // 1 to 12
    int day;
    int hour;  // 0 to 23
    int minute;
    int second;
    int dayOfWeek;  // 1 = Sunday to 7
    bool operator==(const Date&) const = default;
  };

  // Starts from the host clock (UTC), BCD and 24-hour mode, battery good.
  SimCmosRtc();

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;
  void keepStateBeside(const char* nvramPath) override;
  ~SimCmosRtc() override;

  // Test side.
  // Writes the date in the current format and restarts the second: the
  // next update comes one second of ticks later.
  void setDate(const Date& d);
  // The date registers decoded in the current format.
  Date date();
  uint8_t reg(uint8_t index);
  // A register as the battery kept it (status A to D keep their rules).
  void setReg(uint8_t index, uint8_t value);
  void setBatteryGood(bool good);
  bool updateInProgress();
  // Update cycles run since the board was built.
  uint64_t updates();
  // The data-port writes (register index, byte) since the last take, and
  // the reads of status A.
  std::vector<std::pair<uint8_t, uint8_t>> takeWrites();
  uint64_t statusAReads();

 private:
  uint8_t readRegister(uint8_t index);
  void writeRegister(uint8_t index, uint8_t value);
  bool running() const;
  bool uip() const;
  void update();
  Date decodeDate() const;
  void encodeDate(const Date& d);
  uint8_t encode(int v) const;
  int decode(uint8_t b) const;
  uint8_t encodeHour(int h) const;
  int decodeHour(uint8_t b) const;

  uint8_t m_regs[kRegisterCount] = {};
  uint8_t m_index = 0;
  bool m_battery = true;
  uint64_t m_phaseNs = 0;  // time since the last second boundary
  uint64_t m_phaseRem = 0;  // remainder of 1e9 / rate, in 1/rate ns
  bool m_afterUpdate = false;  // within 1984 us after an update
  uint64_t m_updates = 0;
  std::string m_stateFile;  // empty: nothing kept
  std::vector<std::pair<uint8_t, uint8_t>> m_writes;
  uint64_t m_statusAReads = 0;
  void saveState();
  bool loadState();
};
