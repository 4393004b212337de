/*
 * Simulates a board microcontroller that takes power commands over SMBus and talks to the host
 * through UART registers. In direct mode each UART byte passes through received, which collects a
 * code and its data, and respond then queues the answer in m_rx. In cyclic traffic onTick queues a
 * measurement record in m_env instead; it also runs the two timers that end in a power cut.
 * Settings, error log, messages and firmware image are written together to one file by saveEeprom.
 * Helpers such as ctrl, toHost and saveEeprom take no Guard and are called with it held.
 */
#include "SimBoardMicro.h"

#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Board.h"
#include "SimCharLcd.h"
#include "SimImageFile.h"
#include "SimLm75.h"
#include "lowmem.h"
#include "sysLib.h"

// Non-zero makes onStop keep a confirmed power command in the record without acting on it.
uint32_t g_ulSimPicIgnoreCommands = 0;

namespace {

// The bytes each command code takes after it, and the bytes it answers
// before its status.
struct CodeRow {
  uint8_t code;
  uint8_t takes;
  // The count lets a refused or unmodelled command still answer at its full length, filled with
  // zeros, before the status.
  uint8_t answers;
};
constexpr CodeRow kCodes[] = {
    {0x20, 1, 0},   {0x21, 1, 0},  {0x22, 0, 0},  {0x23, 1, 0},  {0x24, 1, 0},   {0x25, 1, 0},
    {0x27, 0, 47},  {0x30, 0, 0},  {0x31, 0, 0},  {0x32, 0, 0},  {0x40, 1, 82},  {0x41, 83, 0},
    {0x42, 1, 0},   {0x43, 82, 0}, {0x50, 0, 1},  {0x51, 1, 52}, {0x52, 0, 0},   {0x60, 0, 10},
    {0x61, 8, 0},   {0x62, 2, 66}, {0x63, 68, 0}, {0x64, 2, 0},  {0x65, 0, 0},   {0x66, 1, 0},
    {0x71, 0, 0},   {0x72, 2, 66}, {0x73, 0, 0},
};
constexpr uint8_t kUpdateRequest = 0x61, kBlockRead = 0x62, kBlockWrite = 0x63, kFinalize = 0x64,
                  kColdResetCode = 0x65, kBootMessage = 0x66, kImageOpen = 0x71, kImageBlock = 0x72,
                  kImageClose = 0x73;
constexpr uint8_t kReadEeprom = 0x30;
constexpr uint8_t kWriteEeprom = 0x31;
constexpr uint8_t kDefaults = 0x32;
constexpr uint8_t kFullRecord = 0x27;
// Serves both as the number of bytes the checksum covers and as the offset where the two checksum
// bytes follow, high byte first.
constexpr size_t kEepromData = 254;

const CodeRow* findCode(uint8_t code) {
  for (const CodeRow& r : kCodes)
    if (r.code == code) return &r;
  return nullptr;
}

// The A/D value for a quantity, by the inverse of the firmware's
// conversion (the battery's reaches past 10 bits).
uint16_t ad(double x) {
  // The clamps come before the conversion because casting a negative or too large double to an
  // unsigned type is undefined.
  if (x < 0) return 0;
  if (x > 0xFFFF) return 0xFFFF;
  return static_cast<uint16_t>(std::lround(x));
}
uint8_t adByte(double x) { return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : std::lround(x)); }

double batteryTempOf(int x) { return 6232.0 / (37.0 + x) - 0.063 * x + 48.243; }

// The battery sensor's A/D value whose curve (falling with the value)
// lies closest to the middle of the degree, which the firmware's
// truncation then reads as that degree.
uint16_t batteryTempAd(int degrees) {
  uint16_t best = 1;
  double err = 1e9;
  // The half degree points away from zero, matching truncation towards zero: 25 aims at 25.5 and
  // -5 at -5.5.
  const double target = degrees >= 0 ? degrees + 0.5 : degrees - 0.5;
  // Between 1 and 1023 the curve falls from about 212 to about -10 degrees, so a colder request
  // ends at 1023 and a hotter one at 1.
  for (int x = 1; x <= 1023; ++x) {
    const double e = std::fabs(batteryTempOf(x) - target);
    if (e < err) {
      err = e;
      best = static_cast<uint16_t>(x);
    }
  }
  return best;
}

// High byte first, the order used for all two-byte values and sums in this protocol. The vector
// must already reach at + 1.
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x >> 8);
  v[at + 1] = static_cast<uint8_t>(x);
}

constexpr uint64_t kNsPerMs = 1000000;

}  // namespace

SimBoardMicro::SimBoardMicro()
    : SimSmbusSlave("board microcontroller", kAddress), m_eeprom(defaultEeprom()) {}

std::vector<uint8_t> SimBoardMicro::defaultEeprom() {
  std::vector<uint8_t> e(kEepromBytes, 0);
  e[0] = 0x01;  // board, boot loader and firmware versions
  e[2] = 0x01;
  e[4] = 0x01;
  e[37] = 0x1F;  // every low-temperature limit active
  // Voltages are stored in the battery's A/D scale, the one buildRecord uses for bytes 13 and 14:
  // 21.368 * 38.67 is 826.3, stored as 0x03 0x3A.
  put16(e, 47, ad((21.0 + 0.368) * 38.67));
  put16(e, 49, ad((20.0 + 0.368) * 38.67));
  put16(e, 51, ad((28.8 + 0.368) * 38.67));
  e[kShutdownMinutes] = 0;
  e[kShutdownSeconds] = 24;
  e[kBatteryMinutes] = 0;
  e[kBatterySeconds] = 2;
  // Must stay last: the sum covers the bytes set above.
  put16(e, kEepromData, eepromSum(e.data()));
  return e;
}

uint16_t SimBoardMicro::eepromSum(const uint8_t* p) {
  uint16_t s = 0;
  // Adds modulo 65536 and leaves out the two stored checksum bytes, so it can be compared with
  // them or replace them.
  for (size_t i = 0; i < kEepromData; ++i) s = static_cast<uint16_t>(s + p[i]);
  return s;
}

void SimBoardMicro::keepStateBeside(const char* nvramPath) {
  Guard g(*this);
  // The path has to be set before loadFile and saveEeprom use it. Loading comes before
  // restartSession, which takes the boot choice from the file, and before reloadTimers, which
  // takes the times from the loaded settings.
  m_file = std::string(nvramPath) + kFileSuffix;
  loadFile();
  restartSession();
  // A new start: every record's boot counter one down.
  for (size_t i = 0; i < kErrorSlots; ++i) {
    uint8_t& st = m_errors[i * kErrorRecordBytes + 49];
    // Bits 1 and 2 of byte 49 hold the counter and bit 0 the unread mark, which stays: 0x05
    // becomes 0x03, then 0x01, and a counter at 0 remains there.
    const unsigned counter = (st >> 1) & 3;
    if (counter > 0) st = static_cast<uint8_t>((st & ~0x06) | ((counter - 1) << 1));
  }
  saveEeprom();
  reloadTimers();
}

void SimBoardMicro::loadFile() {
  std::ifstream in(m_file, std::ios::binary);
  // A missing file reads as an empty vector, fits neither size test and leaves the state as
  // constructed.
  const std::vector<uint8_t> f(std::istreambuf_iterator<char>(in), {});
  if (f.size() >= kFileBytes) {
    m_eeprom.assign(f.begin(), f.begin() + kEepromBytes);
    // The pointer is used as a slot index, so a stored value out of range falls back to 0.
    m_errPointer = f[kFileErrorPointer] < kErrorSlots ? f[kFileErrorPointer] : 0;
    m_errors.assign(f.begin() + kFileErrorSlots, f.begin() + kFileMessages);
    m_messages.assign(f.begin() + kFileMessages, f.begin() + kFileBytes);
    // The firmware part, when whole; else the application as delivered.
    if (f.size() >= kFileBytes + kFileFirmwareHead) {
      const uint8_t* h = &f[kFileBytes];
      const size_t size = static_cast<size_t>(h[3] << 8 | h[4]);
      m_bootNext = (h[0] & 0x02) != 0;
      m_oldNext = (h[0] & 0x04) != 0;
      // The choice made with setOldFirmwareNextStart takes effect only here, on a load;
      // restartSession does not touch m_old.
      m_old = m_oldNext;
      // The file length must match the stored image size exactly, so a cut image is ignored. The
      // two start choices above are taken even then.
      if ((h[0] & 0x01) && size > 0 && f.size() == kFileBytes + kFileFirmwareHead + size) {
        m_appStored = true;
        m_ident[4] = h[1];
        m_ident[5] = h[2];
        m_app.assign(f.begin() + kFileBytes + kFileFirmwareHead, f.end());
      }
    }
    return;
  }
  // A file of the settings alone, from before the external EEPROM was kept.
  if (f.size() == kEepromBytes) m_eeprom = f;
}

void SimBoardMicro::saveEeprom() {
  // Until keepStateBeside has given a path, changes live in memory only.
  if (m_file.empty()) return;
  std::vector<uint8_t> f(m_eeprom);
  f.push_back(m_errPointer);
  f.insert(f.end(), m_errors.begin(), m_errors.end());
  f.insert(f.end(), m_messages.begin(), m_messages.end());
  // From here on comes the head that loadFile reads back through h: flags, two version bytes and
  // two size bytes. The order here and the offsets there have to change together.
  f.push_back(static_cast<uint8_t>((m_appStored ? 0x01 : 0) | (m_bootNext ? 0x02 : 0) | (m_oldNext ? 0x04 : 0)));
  f.push_back(m_ident[4]);
  f.push_back(m_ident[5]);
  // Without a stored image the size is 0, and a later load leaves m_app as it is.
  const size_t size = m_appStored ? m_app.size() : 0;
  f.push_back(static_cast<uint8_t>(size >> 8));
  f.push_back(static_cast<uint8_t>(size));
  if (m_appStored) f.insert(f.end(), m_app.begin(), m_app.end());
  sim::imageSaveAll(m_file, f);
}

std::vector<uint8_t> SimBoardMicro::deliveredImage() {
  std::vector<uint8_t> v(kDeliveredImageBytes);
  // The added i >> 8 makes 256-byte pages differ: byte 0 is 0 and byte 256 is 1, so blocks taken
  // from the wrong page do not compare equal.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return v;
}

// Compares the 16-bit sum of n bytes with the two bytes behind them, high byte first. The frame
// must already hold those n bytes, which received ensures by collecting the code's full length
// before it calls respond.
bool SimBoardMicro::sumOk(const std::vector<uint8_t>& data, size_t from, size_t n) const {
  uint16_t sum = 0;
  for (size_t i = from; i < from + n; ++i) sum = static_cast<uint16_t>(sum + data[i]);
  return data.size() >= from + n + 2 && data[from + n] == (sum >> 8) && data[from + n + 1] == (sum & 0xFF);
}

void SimBoardMicro::boardBuilt() {
  SimLm75* lm75 = board() != nullptr ? board()->chip<SimLm75>("temperature sensor") : nullptr;
  Guard g(*this);
  // May be null; the temperature then comes from m_temp instead of the chip.
  m_lm75 = lm75;
  reloadTimers();
}

// --- SMBus face -----------------------------------------------------------

bool SimBoardMicro::onStart(bool read) {
  // A start for reading inside an open transfer marks the command as a read, and onStop then does
  // not act on it.
  if (read && m_open) m_current.read = true;
  return true;
}

bool SimBoardMicro::onWrite(uint8_t byte) {
  // The transfer opens with its first written byte, the command code, and not with the start. An
  // address without any byte therefore leaves onStop nothing to record.
  if (!m_open) {
    m_open = true;
    m_current = Command{byte, {}, false};
  } else {
    m_current.data.push_back(byte);
  }
  return true;
}

uint8_t SimBoardMicro::onRead() { return 0; }

void SimBoardMicro::onStop() {
  if (!m_open) return;
  m_open = false;
  // Copied because m_current is moved into the record two lines further down while the checks
  // below still need it.
  const Command c = m_current;
  if (m_commands.size() >= SimSmbus::kKeptRecords) m_commands.erase(m_commands.begin());
  m_commands.push_back(std::move(m_current));
  // A power command counts only as a write with exactly one data byte, the confirmation. With no
  // byte, another value or a second byte it is recorded and nothing more.
  const bool confirmed = !c.read && c.data == std::vector<uint8_t>{boardmicro::kConfirmation};
  if (!confirmed || __atomic_load_n(&g_ulSimPicIgnoreCommands, __ATOMIC_RELAXED) != 0) return;
  if (c.command == boardmicro::kSwitchOff)
    m_power(Power::SwitchOff);
  else if (c.command == boardmicro::kColdReset || c.command == boardmicro::kWarmStart)
    m_power(Power::Restart);
}

// The board loses its power: what the battery keeps is written back, the
// tasks stop where they are.
void SimBoardMicro::powerOff(Power power) {
  Board* b = Board::current();
  // The NVRAM image is written back by hand, since the process ends below without any normal
  // shutdown.
  if (b != nullptr && b->nvram() != nullptr) lowmem::syncFile(b->nvram(), b->nvramBytes());
  if (power == Power::Cut)
    printf("board power cut by the microcontroller\n");
  else
    printf("board microcontroller: %s\n", power == Power::SwitchOff ? "the board is switched off" : "the board restarts");
  // _exit does not flush stdio buffers, so the message above could be lost without this.
  fflush(stdout);
  fflush(stderr);
  // Only a restart ends with kRestartExitStatus; a switch-off and a cut both end with 0, so the
  // parent process can tell whether to start the board again.
  _exit(power == Power::Restart ? kRestartExitStatus : 0);
}

// --- UART face --------------------------------------------------------------

uint16_t SimBoardMicro::ctrl() const {
  // The word is built anew from the state on each call. The transmitter reads as empty at all
  // times because uartWrite consumes a byte at once.
  uint16_t w = kTxEmpty;
  if (m_direct) w |= kDirectMode;
  if (m_rx.empty()) w |= kRxEmpty;
  if (m_mains) w |= kMains;
  if (m_batteryMv > 0) w |= kBatteryConnected;
  if (m_mains && m_batteryMv > 0) w |= kBatteryCharging;
  if (m_batteryTimer) w |= kBatteryTimerRunning;
  if (m_shutdownTimer) w |= kShutdownTimerRunning;
  return w;
}

void SimBoardMicro::log(Wire::Kind kind, uint16_t value) { simKeepRecord(m_wire, Wire{kind, value}); }

void SimBoardMicro::toHost(uint8_t byte) {
  if (m_rx.size() >= kRxFifoBytes) return;  // a full FIFO drops, as the FPGA's does
  m_rx.push_back(byte);
  // A byte dropped by the full FIFO is not logged, so m_wire shows only what the host could read.
  log(Wire::FromMicro, byte);
}

void SimBoardMicro::echo(uint8_t byte) {
  // The first m_failEchoSkip matches echo normally, the next m_failEchoCount come back inverted.
  // With value 0x55, skip 2 and count 1, the third 0x55 returns as 0xAA.
  if (m_failEchoCount > 0 && byte == m_failEchoValue && m_failEchoSkip > 0) {
    --m_failEchoSkip;
  } else if (m_failEchoCount > 0 && byte == m_failEchoValue) {
    --m_failEchoCount;
    toHost(static_cast<uint8_t>(~byte));
    return;
  }
  toHost(byte);
}

uint32_t SimBoardMicro::uartRead(uint32_t off, unsigned width) {
  Guard g(*this);
  if (off == kTxRx && width == 1) {
    // Reading takes the byte out of the FIFO. An empty FIFO also gives 0, so the host has to look
    // at kRxEmpty first to tell it from a real 0.
    if (m_rx.empty()) return 0;
    const uint8_t b = m_rx.front();
    m_rx.pop_front();
    return b;
  }
  if (off == kCtrlState && width == 2) return ctrl();
  if (off == kCtrlState && width == 1) return ctrl() & 0xFF;
  if (off == kCtrlState + 1 && width == 1) return ctrl() >> 8;
  if (off == kKeyboard && width == 4) return m_keys;
  if (off == kEnvData && width == 1) {
    if (m_env.empty()) return 0;
    const uint8_t b = m_env.front();
    m_env.pop_front();
    // A record counts as read when its last byte leaves. Until then a non-zero m_envTaken keeps
    // onTick from replacing it.
    if (++m_envTaken == m_recordBytes) ++m_recordsRead;
    return b;
  }
  if (off == kEnvState && width == 1) return m_env.empty() ? kEnvEmpty : kEnvByteWaiting;
  return undefinedRead(off, width);
}

void SimBoardMicro::uartWrite(uint32_t off, uint32_t val, unsigned width) {
  Guard g(*this);
  if (off == kTxRx && width == 1) {
    log(Wire::ToMicro, static_cast<uint8_t>(val));
    // In cyclic traffic the microcontroller does not listen on the UART.
    if (m_direct && !m_off) received(static_cast<uint8_t>(val));
    return;
  }
  if (off == kCtrlState && width == 2) {
    // The older firmware's FPGA stops cyclic traffic with 1.
    if (val != 0 && val != 2 && !(m_old && val == 1)) {
      violation("write of 0x%x to uwCtrlState: 2 stops and 0 starts cyclic traffic", val);
      return;
    }
    writeCtrl(static_cast<uint16_t>(val));
    return;
  }
  undefinedWrite(off, val, width);
}

void SimBoardMicro::writeCtrl(uint16_t val) {
  // Logged before it acts. Any accepted mode write, even one that repeats the present mode, resets
  // both parsers and drops a half-received frame.
  log(Wire::Control, val);
  m_direct = val == 2 || (m_old && val == 1);
  // An update cut before its end leaves the application as it was.
  if (!m_direct && m_stagingOpen) dropStaging();
  // A frame not finished when the mode changes is dropped.
  m_parse = Parse::Idle;
  m_oldParse = OldParse::Idle;
  m_data.clear();
  // This ends the silence begun by silenceAfterSync; m_silent is separate and stays until
  // setSilent clears it.
  m_muted = false;
}

void SimBoardMicro::received(uint8_t byte) {
  // Bytes that arrive during silence vanish without an echo and leave the parser where it stands.
  if (m_silent || m_muted) return;
  if (m_old) {
    receivedOld(byte);
    return;
  }
  switch (m_parse) {
    case Parse::Idle:
      echo(byte);
      if (byte == kSync) {
        // The sync itself has been echoed by now, so a pending silenceAfterSync goes mute from the
        // code byte on.
        m_parse = Parse::Code;
        if (m_muteAfterSync) {
          m_muteAfterSync = false;
          m_muted = true;
        }
      }
      return;
    case Parse::Code: {
      echo(byte);
      if (byte == kSync) return;  // a repeated sync
      m_code = byte;
      m_data.clear();
      // The length of a settings frame, 254 bytes and a two-byte sum, does not fit the table's
      // uint8_t, so it is set here and the 0 in its row is not used.
      if (byte == kWriteEeprom) {
        m_need = kEepromBytes;
      } else if (const CodeRow* r = findCode(byte)) {
        m_need = r->takes;
      } else {
        m_parse = Parse::Idle;  // not a command: no answer
        return;
      }
      if (m_need == 0)
        respond();
      else
        m_parse = Parse::Data;
      return;
    }
    case Parse::Data:
      echo(byte);
      m_data.push_back(byte);
      // m_data holds the bytes after the code; the sync and the code are not in it.
      if (m_data.size() >= m_need) respond();
      return;
  }
}

void SimBoardMicro::respond() {
  // The answer bytes go out first and the status last. A handler reports failure by setting
  // status, and it still sends its usual number of bytes, so the host can read a fixed length.
  m_parse = Parse::Idle;
  uint8_t status = kAccepted;
  switch (m_code) {
    case kReadEeprom: {
      // The sum is computed anew for the answer instead of sending the two stored bytes.
      // corruptNextSum makes it one too high, once.
      uint16_t sum = eepromSum(m_eeprom.data());
      if (m_badSum) {
        m_badSum = false;
        sum = static_cast<uint16_t>(sum + 1);
      }
      for (size_t i = 0; i < kEepromData; ++i) toHost(m_eeprom[i]);
      toHost(static_cast<uint8_t>(sum >> 8));
      toHost(static_cast<uint8_t>(sum));
      break;
    }
    case kWriteEeprom: {
      const uint16_t sum = static_cast<uint16_t>(m_data[kEepromData] << 8 | m_data[kEepromData + 1]);
      // A frame with a wrong sum leaves the settings, the file and the timers untouched.
      if (sum != eepromSum(m_data.data())) {
        status = kRefused;
        break;
      }
      m_eeprom.assign(m_data.begin(), m_data.begin() + kEepromBytes);
      ++m_settingsWrites;
      saveEeprom();
      // Timers not running take the new settings at once.
      if (!m_batteryTimer && !m_shutdownTimer) reloadTimers();
      break;
    }
    case kDefaults:
      m_eeprom = defaultEeprom();
      saveEeprom();
      if (!m_batteryTimer && !m_shutdownTimer) reloadTimers();
      break;
    case kFullRecord: {
      std::vector<uint8_t> r = buildRecord(lm75Degrees());
      uint16_t sum = 0;
      // Summed over the record alone, before the two sum bytes are appended; 45 bytes and the sum
      // make the 47 the table lists.
      for (uint8_t b : r) sum = static_cast<uint16_t>(sum + b);
      r.push_back(static_cast<uint8_t>(sum >> 8));
      r.push_back(static_cast<uint8_t>(sum));
      for (uint8_t b : r) toHost(b);
      break;
    }
    case 0x60:
      for (size_t i = 0; i < 7; ++i) toHost(m_ident[i]);
      // Byte 7 tells which part runs: 0 while the boot loader does, else the stored value. With
      // the two size bytes the answer has ten bytes.
      toHost(m_inBootloader ? 0x00 : m_ident[7]);
      toHost(static_cast<uint8_t>(m_app.size() >> 8));
      toHost(static_cast<uint8_t>(m_app.size()));
      break;
    case 0x50:
      toHost(m_errPointer);
      break;
    case 0x51: {
      const size_t slot = m_data[0];
      if (slot >= kErrorSlots) {
        // Keeps the length of a valid answer, 50 record bytes and the sum, before the refusal.
        for (size_t i = 0; i < kErrorRecordBytes + 2; ++i) toHost(0);
        status = kRefused;
        break;
      }
      uint8_t* r = &m_errors[slot * kErrorRecordBytes];
      uint16_t sum = 0;
      for (size_t i = 0; i < kErrorRecordBytes; ++i) {
        toHost(r[i]);
        sum = static_cast<uint16_t>(sum + r[i]);
      }
      toHost(static_cast<uint8_t>(sum >> 8));
      toHost(static_cast<uint8_t>(sum));
      // The unread mark is cleared only after the bytes are queued, so the host sees it once and
      // the sum fits what was sent. The file is written only if the mark changed.
      if (r[49] & 0x01) {
        r[49] = static_cast<uint8_t>(r[49] & ~0x01);
        saveEeprom();
      }
      break;
    }
    case 0x52:
      std::fill(m_errors.begin(), m_errors.end(), 0);
      m_errPointer = 0;
      saveEeprom();
      break;
    case 0x40: {
      const size_t slot = m_data[0];
      // Slots count from 1 on the wire and from 0 in m_messages: slot 1 starts at offset 0 and
      // slot 2 at kDisplayChars. A bad number answers zeros with sum 0 and a refusal.
      const bool ok = slot >= 1 && slot <= kMessageSlots;
      uint16_t sum = 0;
      for (size_t i = 0; i < kDisplayChars; ++i) {
        const uint8_t c = ok ? m_messages[(slot - 1) * kDisplayChars + i] : 0;
        toHost(c);
        sum = static_cast<uint16_t>(sum + c);
      }
      toHost(static_cast<uint8_t>(sum >> 8));
      toHost(static_cast<uint8_t>(sum));
      if (!ok) status = kRefused;
      break;
    }
    case 0x41: {
      const size_t slot = m_data[0];
      // The frame is slot, text, sum. The sum starts at index 1, so it does not cover the slot
      // number.
      if (slot < 1 || slot > kMessageSlots || !sumOk(m_data, 1, kDisplayChars)) {
        status = kRefused;
        break;
      }
      std::copy(m_data.begin() + 1, m_data.begin() + 1 + kDisplayChars,
                m_messages.begin() + static_cast<long>((slot - 1) * kDisplayChars));
      saveEeprom();
      break;
    }
    case 0x42: {
      const size_t slot = m_data[0];
      if (slot < 1 || slot > kMessageSlots) {
        status = kRefused;
        break;
      }
      const auto at = m_messages.begin() + static_cast<long>((slot - 1) * kDisplayChars);
      // m_display is replaced before shown is called, because shown translates and logs what it
      // finds there.
      m_display.assign(at, at + kDisplayChars);
      shown();
      break;
    }
    case 0x43:
      if (!sumOk(m_data, 0, kDisplayChars)) {
        status = kRefused;
        break;
      }
      m_display.assign(m_data.begin(), m_data.begin() + kDisplayChars);
      shown();
      break;
    default: {
      bool restart = false;
      // Firmware commands handle their answer bytes themselves and leave the status to this block.
      // False means that the code is a known one without a model here.
      if (firmwareCommand(status, restart)) {
        if (m_statusCode == m_code) {
          status = m_status;
          if (--m_statusCount == 0) m_statusCode = -1;
        }
        // The status is queued before the restart, because m_power may end the process and not
        // return.
        toHost(status);
        m_data.clear();
        if (restart) {
          restartSession();
          m_power(Power::Restart);
        }
        return;
      }
      // Such a command has no effect here: it answers its listed number of zeros and is accepted.
      if (const CodeRow* row = findCode(m_code))
        for (unsigned i = 0; i < row->answers; ++i) toHost(0);
      break;
    }
  }
  // The status from setStatusFor replaces the real one for m_statusCount answers. By now the
  // command has taken effect, unlike a forced refusal of a firmware command. Back at -1,
  // m_statusCode matches no code.
  if (m_statusCode == m_code) {
    status = m_status;
    if (--m_statusCount == 0) m_statusCode = -1;
  }
  toHost(status);
  m_data.clear();
}

// --- Firmware: boot loader and image ---------------------------------------

void SimBoardMicro::dropStaging() {
  m_stagingOpen = false;
  m_staging.clear();
  m_stagingHave.clear();
  m_stagingSize = 0;
  // An update begun from the application returns to it when dropped. After a successful finalize,
  // or with the boot loader chosen for the next start, the boot loader stays.
  m_inBootloader = m_bootNext || m_finalized;
}

// A start of the microcontroller: what the file says runs.
void SimBoardMicro::restartSession() {
  // A start forgets a finished update and loses an open one; m_bootNext alone then decides which
  // part runs.
  m_finalized = false;
  dropStaging();
  m_inBootloader = m_bootNext;
}

// The firmware commands, answers put out but the status; false for a code
// that is none of them.
bool SimBoardMicro::firmwareCommand(uint8_t& status, bool& restart) {
  // The codes fall into three groups: 0x61 works in either part, 0x62 to 0x66 only in the boot
  // loader and 0x71 to 0x73 only in the application.
  const bool bootOnly = m_code >= kBlockRead && m_code <= kBootMessage;
  const bool appOnly = m_code >= kImageOpen && m_code <= kImageClose;
  if (m_code != kUpdateRequest && !bootOnly && !appOnly) return false;
  // Not null: each code that gets this far has a row in kCodes. A new firmware code needs one too,
  // since the refusal below reads it unchecked.
  const CodeRow* row = findCode(m_code);
  // A status set for the code refuses it before it acts.
  const bool forced = m_statusCode == m_code && m_status != kAccepted;
  if ((bootOnly && !m_inBootloader) || (appOnly && m_inBootloader) || forced) {
    // A forced refusal of finalize ends the update just as a real one does.
    if (forced && m_code == kFinalize) dropStaging();
    for (unsigned i = 0; i < row->answers; ++i) toHost(0);
    status = kRefused;
    return true;
  }
  auto block = [&]() { return static_cast<size_t>(m_data[0] << 8 | m_data[1]); };
  auto sendBlock = [&](const std::vector<uint8_t>& image, size_t b) {
    // With 64-byte blocks, a 100-byte image gives block 1 as 36 image bytes and 28 of 0xFF,
    // accepted. Block 2 lies outside: it is sent as 0xFF throughout and refused. The sum includes
    // the filler.
    const bool inside = b * kImageBlockBytes < image.size();
    uint16_t sum = 0;
    for (size_t i = 0; i < kImageBlockBytes; ++i) {
      const size_t at = b * kImageBlockBytes + i;
      const uint8_t c = inside && at < image.size() ? image[at] : 0xFF;
      toHost(c);
      sum = static_cast<uint16_t>(sum + c);
    }
    toHost(static_cast<uint8_t>(sum >> 8));
    toHost(static_cast<uint8_t>(sum));
    if (!inside) status = kRefused;
  };
  switch (m_code) {
    case kUpdateRequest: {
      // The eight data bytes are a fixed pair, then size, version and the sum of the whole image,
      // each high byte first.
      const size_t size = static_cast<size_t>(m_data[2] << 8 | m_data[3]);
      if (m_data[0] != 0x22 || m_data[1] != 0x55 || size == 0) {
        status = kRefused;
        break;
      }
      m_stagingOpen = true;
      m_stagingSize = size;
      m_stagingVersion = static_cast<uint16_t>(m_data[4] << 8 | m_data[5]);
      m_stagingSum = static_cast<uint16_t>(m_data[6] << 8 | m_data[7]);
      // Rounded up to whole blocks: 100 bytes need 2 blocks of 64, and the unused end stays 0xFF.
      // A second request starts over with an empty map.
      const size_t blocks = (size + kImageBlockBytes - 1) / kImageBlockBytes;
      m_staging.assign(blocks * kImageBlockBytes, 0xFF);
      m_stagingHave.assign(blocks, false);
      // Lets the block commands through the boot-loader check from now on.
      m_inBootloader = true;
      break;
    }
    case kBlockWrite: {
      const size_t b = block();
      uint16_t sum = 0;
      for (size_t i = 0; i < kImageBlockBytes; ++i) sum = static_cast<uint16_t>(sum + m_data[2 + i]);
      const uint16_t sent = static_cast<uint16_t>(m_data[2 + kImageBlockBytes] << 8 | m_data[3 + kImageBlockBytes]);
      // The refusal set with refuseBlock comes before the checks and stores nothing, so the host
      // has to send the block again; each try uses up one count.
      if (m_refuseBlock >= 0 && b == static_cast<size_t>(m_refuseBlock)) {
        if (--m_refuseBlockCount == 0) m_refuseBlock = -1;
        status = kRefused;
        break;
      }
      // Refused with no block stored: no open update, a number past the end or a wrong sum. The
      // update stays open, so the block can be sent again.
      if (!m_stagingOpen || b >= m_stagingHave.size() || sum != sent) {
        status = kRefused;
        break;
      }
      std::copy(m_data.begin() + 2, m_data.begin() + 2 + static_cast<long>(kImageBlockBytes),
                m_staging.begin() + static_cast<long>(b * kImageBlockBytes));
      // Blocks may come in any order, and a repeated one overwrites the earlier copy.
      m_stagingHave[b] = true;
      break;
    }
    case kBlockRead:
      // During an update this reads back the staged bytes, 0xFF where a block has not come yet;
      // otherwise the installed image.
      sendBlock(m_stagingOpen ? m_staging : m_app, block());
      break;
    case kFinalize: {
      // Needs the same fixed pair as the request and each block received at least once.
      bool ok = m_stagingOpen && m_data[0] == 0x22 && m_data[1] == 0x55 &&
                std::all_of(m_stagingHave.begin(), m_stagingHave.end(), [](bool x) { return x; });
      if (ok) {
        uint16_t sum = 0;
        // Sums the image's real length only, so the 0xFF filler of the last block does not count.
        for (size_t i = 0; i < m_stagingSize; ++i) sum = static_cast<uint16_t>(sum + m_staging[i]);
        ok = sum == m_stagingSum;
      }
      if (!ok) {
        // A failed finalize discards the whole update, and the host has to begin again with 0x61.
        dropStaging();
        status = kRefused;
        break;
      }
      m_app.assign(m_staging.begin(), m_staging.begin() + static_cast<long>(m_stagingSize));
      m_ident[4] = static_cast<uint8_t>(m_stagingVersion >> 8);
      m_ident[5] = static_cast<uint8_t>(m_stagingVersion);
      m_appStored = true;
      // The next start runs the new application. Until then m_finalized keeps the boot loader in
      // place, so dropStaging does not fall back to the application.
      m_bootNext = false;
      m_finalized = true;
      m_stagingOpen = false;
      m_staging.clear();
      m_stagingHave.clear();
      // Saved once the image, its version and the start choice are all set, so the file gets them
      // together.
      saveEeprom();
      break;
    }
    case kColdResetCode:
      // Only noted here; respond restarts after it has queued the status.
      restart = true;
      break;
    case kBootMessage: {
      const int n = m_data[0];
      if (n < 1 || n > 10) {
        status = kRefused;
        break;
      }
      m_bootMessage = n;
      char ac[kDisplayChars + 1];
      // The two padded fields fill the whole display of 80 characters, and the extra byte of the
      // buffer holds snprintf's terminator.
      snprintf(ac, sizeof ac, "%-20s%-60s", "BOOTLOADER", ("message " + std::to_string(n)).c_str());
      m_display.assign(ac, kDisplayChars);
      shown();
      break;
    }
    case kImageOpen:
    case kImageClose:
      break;
    case kImageBlock:
      sendBlock(m_app, block());
      break;
    default:
      return false;
  }
  return true;
}

// --- Power, record and timers -------------------------------------------

int SimBoardMicro::lm75Degrees() {
  if (m_lm75 == nullptr) return m_temp[kLm75Sensor];
  // The reading is nine bits of two's complement in half degrees: 0x032 is 50 and gives 25, 0x1CE
  // is 462, becomes -50 and gives -25. The division truncates towards zero.
  int h = m_lm75->reg(SimLm75::kTemperature) & 0x1FF;
  if (h & 0x100) h -= 0x200;
  return h / 2;
}

std::vector<uint8_t> SimBoardMicro::buildRecord(int lm75) const {
  std::vector<uint8_t> r(kRecordBytes, 0);
  r[0] = m_mains ? 1 : 2;  // on mains, on battery
  auto timer = [&](size_t at, bool running, uint64_t leftNs) {
    // Rounded up to whole seconds, so a timer shows 0 only when its time is used up: 90.2 s reads
    // as 1 minute 31.
    const uint64_t s = (leftNs + 999999999ull) / 1000000000ull;
    r[at] = running ? 1 : 0;
    r[at + 1] = static_cast<uint8_t>(s / 60);
    r[at + 2] = static_cast<uint8_t>(s % 60);
  };
  timer(5, m_shutdownTimer, m_shutdownLeftNs);
  timer(8, m_batteryTimer, m_batteryLeftNs);
  // Each voltage is turned into the raw value the host's conversion maps back to it: 24 V gives
  // 24.342 * 24.88, rounded to 606. Without mains it is 0.
  put16(r, 11, m_mains ? ad((24.0 * 1.009 + 0.126) * 24.88) : 0);
  put16(r, 13, m_batteryMv > 0 ? ad((m_batteryMv / 1000.0 + 0.368) * 38.67) : 0);
  put16(r, 15, ad((3.3 + 0.064) * 251.1));
  put16(r, 17, ad((5.0 + 0.12) * 150.66));
  put16(r, 19, ad((12.0 + 0.278) * 63.71));
  put16(r, 21, ad(985.37 - 58.4 * 12.0));
  r[23] = adByte(1.5 * 62.5);
  r[24] = adByte(3.3 * 62.5);
  r[25] = adByte(2.5 * 62.5);
  r[26] = adByte(3.3 * 62.5);
  r[27] = adByte(5.0 * 37.2024);
  r[28] = adByte(12.0 * 16.447);
  r[29] = adByte((-12.0 + 14.909) / 0.0823);
  put16(r, 30, batteryTempAd(m_temp[kBatterySensor]));
  // Temperatures are signed bytes, so -5 goes out as 0xFB.
  r[32] = static_cast<uint8_t>(static_cast<int8_t>(lm75));
  r[33] = static_cast<uint8_t>(static_cast<int8_t>(m_temp[kCpuSensor]));
  r[34] = static_cast<uint8_t>(static_cast<int8_t>(m_temp[kBoardSensor1]));
  r[35] = static_cast<uint8_t>(static_cast<int8_t>(m_temp[kBoardSensor2]));
  r[36] = m_monitorValid ? 0x01 : 0x00;  // the hardware monitor's values
  r[37] = 0x80;  // fan speeds and modes
  r[38] = 0x60;
  r[39] = 0x60;
  r[40] = 0x44;
  r[41] = 0x22;
  r[42] = 0x22;
  r[43] = 0x50;
  r[44] = 0x50;
  return r;
}

unsigned SimBoardMicro::eepromSeconds(size_t minutes, size_t seconds) const {
  // Both bytes are signed: minutes 1 with seconds -10 make 50 s. A total of zero or less counts as
  // no time.
  const int s = static_cast<int8_t>(m_eeprom[minutes]) * 60 + static_cast<int8_t>(m_eeprom[seconds]);
  return s > 0 ? static_cast<unsigned>(s) : 0;
}

void SimBoardMicro::reloadTimers() {
  // Stops both timers and refills them with the stored times. Callers that need one running start
  // it afterwards.
  m_batteryTimer = false;
  m_shutdownTimer = false;
  m_batteryLeftNs = eepromSeconds(kBatteryMinutes, kBatterySeconds) * 1000 * kNsPerMs;
  m_shutdownLeftNs = eepromSeconds(kShutdownMinutes, kShutdownSeconds) * 1000 * kNsPerMs;
}

void SimBoardMicro::wireUart() {
  Guard g(*this);
  m_wired = true;
}

bool SimBoardMicro::uartWired() {
  Guard g(*this);
  return m_wired;
}

void SimBoardMicro::onTick(uint64_t) {
  // Without a wired UART, or once off, the clock, the timers and the records all stand still.
  if (m_off || !m_wired) return;
  const int rate = sysClkRateGet();
  if (rate <= 0) return;
  // One tick in ns, rounded down: at 100 ticks a second it is 10 ms.
  const uint64_t step = 1000000000ull / static_cast<uint64_t>(rate);
  m_nowNs += step;
  // Zero means that no release is pending, so keys set by setKeys stay down.
  if (m_keysLeftNs != 0) {
    if (m_keysLeftNs > step) {
      m_keysLeftNs -= step;
    } else {
      m_keysLeftNs = 0;
      m_keys = 0;
    }
  }
  if (m_batteryTimer) {
    if (m_batteryLeftNs > step) {
      m_batteryLeftNs -= step;
    } else {
      m_batteryLeftNs = 0;
      m_batteryTimer = false;
      // The shutdown timer starts when the battery timer ends and, through the else-if, first
      // counts on the next tick. With the default 2 s and 24 s the cut comes about 26 s after the
      // mains fail.
      m_shutdownTimer = true;
    }
  } else if (m_shutdownTimer) {
    if (m_shutdownLeftNs > step) {
      m_shutdownLeftNs -= step;
    } else {
      m_shutdownLeftNs = 0;
      m_shutdownTimer = false;
      // Set before the action, because an action that returns must find the board off: later ticks
      // and UART bytes are then ignored.
      m_off = true;
      m_power(Power::Cut);
      return;
    }
  }
  if (m_nowNs < m_nextRecordNs) return;
  // The next time is set before the checks below, so a record that is held back is skipped and not
  // sent late.
  m_nextRecordNs = m_nowNs + kRecordPeriodMs * kNsPerMs;
  // A new record replaces one the host has not begun to read; one being
  // read is left whole.
  if (m_direct || m_silent || m_inBootloader || (!m_env.empty() && m_envTaken != 0)) return;
  std::vector<uint8_t> r = buildRecord(lm75Degrees());
  // Cut or filled with zeros to the length from setRecordBytes, which uartRead compares against to
  // see when a record is fully read.
  r.resize(m_recordBytes, 0);
  m_env.clear();
  m_envTaken = 0;
  for (uint8_t b : r)
    if (m_env.size() < kRecordFifoBytes) m_env.push_back(b);
  ++m_recordsSent;
}

// --- Test side ----------------------------------------------------------------

std::vector<SimBoardMicro::Command> SimBoardMicro::takeCommands() {
  Guard g(*this);
  std::vector<Command> v;
  // The swap hands over the kept commands and leaves the list empty, so a second call returns only
  // newer ones.
  v.swap(m_commands);
  return v;
}

void SimBoardMicro::setPowerAction(PowerAction action) {
  Guard g(*this);
  // Null brings back powerOff, which ends the process.
  m_power = action != nullptr ? action : &SimBoardMicro::powerOff;
}

std::vector<SimBoardMicro::Wire> SimBoardMicro::takeWire() {
  Guard g(*this);
  std::vector<Wire> v;
  v.swap(m_wire);
  return v;
}

void SimBoardMicro::setMains(bool on) {
  Guard g(*this);
  // Without a change, with the board off or without a wired UART, only the level is kept: no timer
  // starts and no power is cut.
  if (on == m_mains || m_off || !m_wired) {
    m_mains = on;
    return;
  }
  m_mains = on;
  if (on) {
    // Returning mains stop both timers and restore their full time.
    reloadTimers();
    return;
  }
  if (m_batteryMv <= 0) {
    // Nothing holds the board up.
    m_off = true;
    m_power(Power::Cut);
    return;
  }
  // Each mains failure starts from the full stored times. A battery time of 0 skips straight to
  // the shutdown timer.
  reloadTimers();
  if (m_batteryLeftNs > 0)
    m_batteryTimer = true;
  else
    m_shutdownTimer = true;
}

void SimBoardMicro::setBatteryMillivolts(int mv) {
  Guard g(*this);
  // Zero stands for a disconnected battery; ctrl, buildRecord and setMains all test for more than
  // 0.
  m_batteryMv = mv > 0 ? mv : 0;
}

void SimBoardMicro::setTemperature(int sensor, int degrees) {
  SimLm75* lm75 = nullptr;
  {
    Guard g(*this);
    if (sensor < 0 || sensor > kBoardSensor2) return;
    m_temp[sensor] = degrees;
    if (sensor == kLm75Sensor) lm75 = m_lm75;
  }
  // The chip is called after the Guard is released. It takes half degrees, so 25 is passed as 50,
  // and lm75Degrees halves the reading again.
  if (lm75 != nullptr) lm75->setTemperature(degrees * 2);
}

void SimBoardMicro::setKeys(uint32_t keys) {
  Guard g(*this);
  m_keys = keys;
  m_keysLeftNs = 0;
}

void SimBoardMicro::holdKeys(uint32_t keys, unsigned ms) {
  Guard g(*this);
  m_keys = keys;
  // With 0 ms the keys stay down until the next call, as after setKeys.
  m_keysLeftNs = ms != 0 ? static_cast<uint64_t>(ms) * 1000000ull : 0;
}

// The module's character set back to Latin-1: its own codes for the
// characters it has at other places than ASCII.
char SimBoardMicro::fromModule(uint8_t code) {
  // Each row is the module's code and the Latin-1 code it stands for. A code in no row passes
  // through unchanged.
  static constexpr uint8_t kBack[][2] = {
      {0xA2, 0x24}, {0xA0, 0x40}, {0xFA, 0x5B}, {0xFB, 0x5C}, {0xFC, 0x5D}, {0x1D, 0x5E}, {0xC4, 0x5F},
      {0xFD, 0x7B}, {0xFE, 0x7C}, {0xFF, 0x7D}, {0xCE, 0x7E}, {0x5F, 0xA7}, {0x80, 0xB0}, {0x82, 0xB2},
      {0x83, 0xB3}, {0x8F, 0xB5}, {0x5B, 0xC4}, {0x5C, 0xD6}, {0x5E, 0xDC}, {0x7B, 0xE4}, {0x7C, 0xF6},
      {0x7E, 0xFC},
  };
  for (const auto& row : kBack)
    if (row[0] == code) return static_cast<char>(row[1]);
  return static_cast<char>(code);
}

void SimBoardMicro::shown() {
  std::string s;
  // m_display keeps the module's own codes, which displayText returns; only the copy kept for
  // displayLines and screenLog is translated.
  for (char c : m_display) s += fromModule(static_cast<uint8_t>(c));
  m_screens.push_back(s);
  if (m_screens.size() > kScreenLog) m_screens.pop_front();
}

std::vector<std::string> SimBoardMicro::displayLines() {
  Guard g(*this);
  // Before anything was shown, a full screen of blanks stands in, because substr throws when its
  // start lies beyond the end.
  std::string s = m_screens.empty() ? std::string(kDisplayChars, ' ') : m_screens.back();
  std::vector<std::string> v;
  for (size_t i = 0; i < kDisplayLines; ++i) v.push_back(s.substr(i * kDisplayWidth, kDisplayWidth));
  return v;
}

std::vector<std::string> SimBoardMicro::screenLog() {
  Guard g(*this);
  return {m_screens.begin(), m_screens.end()};
}

int SimBoardMicro::showDisplay(bool all) {
  // screenLog and displayLines each take the Guard, so none is held here while printing.
  std::vector<std::string> screens = all ? screenLog() : std::vector<std::string>{};
  if (!all) {
    std::string s;
    for (const std::string& l : displayLines()) s += l;
    screens.push_back(s);
  }
  const std::string ruler = "+" + std::string(kDisplayWidth, '-') + "+";
  for (const std::string& s : screens) {
    printf("%s\n", ruler.c_str());
    for (size_t i = 0; i < kDisplayLines; ++i) printf("|%s|\n", s.substr(i * kDisplayWidth, kDisplayWidth).c_str());
  }
  printf("%s\n", ruler.c_str());
  fflush(stdout);
  return 0;
}

void SimBoardMicro::setSilent(bool on) {
  Guard g(*this);
  m_silent = on;
}

void SimBoardMicro::failEcho(uint8_t value, unsigned count, unsigned skip) {
  Guard g(*this);
  m_failEchoValue = value;
  m_failEchoCount = count;
  m_failEchoSkip = skip;
}

void SimBoardMicro::silenceAfterSync() {
  Guard g(*this);
  m_muteAfterSync = true;
}

void SimBoardMicro::setStatusFor(uint8_t code, uint8_t status, unsigned count) {
  Guard g(*this);
  // With a count of 0 the code becomes -1, which matches no command and cancels an earlier
  // setting.
  m_statusCode = count > 0 ? code : -1;
  m_status = status;
  m_statusCount = count;
}

void SimBoardMicro::corruptNextSum() {
  Guard g(*this);
  m_badSum = true;
}

void SimBoardMicro::setMonitorValid(bool on) {
  Guard g(*this);
  m_monitorValid = on;
}

void SimBoardMicro::setRecordBytes(size_t n) {
  Guard g(*this);
  // Limited to the FIFO's size, since onTick queues no more than that and a longer record would
  // never count as read.
  m_recordBytes = n < kRecordFifoBytes ? n : kRecordFifoBytes;
}

void SimBoardMicro::injectRx(const std::vector<uint8_t>& bytes) {
  Guard g(*this);
  // Goes through toHost, so the FIFO limit and the wire log apply as for real answers.
  for (uint8_t b : bytes) toHost(b);
}

std::vector<uint8_t> SimBoardMicro::eeprom() {
  Guard g(*this);
  return m_eeprom;
}

void SimBoardMicro::setIdentification(const std::vector<uint8_t>& ident) {
  Guard g(*this);
  // A short vector changes only the leading bytes and keeps the rest.
  for (size_t i = 0; i < sizeof m_ident && i < ident.size(); ++i) m_ident[i] = ident[i];
  // As at a new start of the microcontroller.
  restartSession();
  // A byte 7 other than 1 asks for the boot loader. It is then set to 1, the value command 0x60
  // reports once the application runs.
  if (m_ident[7] != 1) m_inBootloader = true;
  m_ident[7] = 1;
}

std::vector<uint8_t> SimBoardMicro::applicationImage() {
  Guard g(*this);
  return m_app;
}

uint16_t SimBoardMicro::applicationVersion() {
  Guard g(*this);
  return static_cast<uint16_t>(m_ident[4] << 8 | m_ident[5]);
}

void SimBoardMicro::setApplicationImage(const std::vector<uint8_t>& image) {
  Guard g(*this);
  m_app = image;
  // Without this mark saveEeprom would write size 0 and leave the image out.
  m_appStored = true;
  saveEeprom();
}

bool SimBoardMicro::bootloaderRunning() {
  Guard g(*this);
  return m_inBootloader;
}

void SimBoardMicro::setBootloaderNextStart(bool on) {
  Guard g(*this);
  // The part running now stays until restartSession or dropStaging takes the choice over.
  m_bootNext = on;
  saveEeprom();
}

bool SimBoardMicro::bootloaderNextStart() {
  Guard g(*this);
  return m_bootNext;
}

SimBoardMicro::Staging SimBoardMicro::staging() {
  Guard g(*this);
  if (!m_stagingOpen) return {0, 0};
  return {static_cast<unsigned>(std::count(m_stagingHave.begin(), m_stagingHave.end(), true)),
          static_cast<unsigned>(m_stagingHave.size())};
}

int SimBoardMicro::bootloaderMessage() {
  Guard g(*this);
  return m_bootMessage;
}

void SimBoardMicro::refuseBlock(unsigned block, unsigned count) {
  Guard g(*this);
  m_refuseBlock = count > 0 ? static_cast<int>(block) : -1;
  m_refuseBlockCount = count;
}

void SimBoardMicro::logError(std::vector<uint8_t> record) {
  // Taken before the Guard below, because record takes the Guard itself.
  const std::vector<uint8_t> now = this->record();
  Guard g(*this);
  // Has to be checked before resize, which would make every record long enough.
  const bool statusGiven = record.size() > 49;
  record.resize(kErrorRecordBytes, 0);
  // The values measured when the error came: mains and battery, the ATX
  // supplies as the cyclic record carries them.
  for (size_t i = 11; i <= 22; ++i) record[i] = now[i];
  if (!statusGiven) record[49] = 0x05;  // unread, boot counter 2
  // The pointer moves first, so it names the newest record: from 0 the next error goes into slot
  // 1, and after the last slot it wraps to 0.
  m_errPointer = static_cast<uint8_t>((m_errPointer + 1) % kErrorSlots);
  std::copy(record.begin(), record.end(), m_errors.begin() + static_cast<long>(m_errPointer * kErrorRecordBytes));
  saveEeprom();
}

void SimBoardMicro::putErrorRecord(size_t slot, const std::vector<uint8_t>& record) {
  Guard g(*this);
  if (slot >= kErrorSlots) return;
  for (size_t i = 0; i < kErrorRecordBytes; ++i)
    m_errors[slot * kErrorRecordBytes + i] = i < record.size() ? record[i] : 0;
  saveEeprom();
}

void SimBoardMicro::setErrorPointer(uint8_t pointer) {
  Guard g(*this);
  m_errPointer = pointer;
  saveEeprom();
}

std::vector<uint8_t> SimBoardMicro::errorRecord(size_t slot) {
  Guard g(*this);
  if (slot >= kErrorSlots) return {};
  const auto at = m_errors.begin() + static_cast<long>(slot * kErrorRecordBytes);
  return std::vector<uint8_t>(at, at + kErrorRecordBytes);
}

uint8_t SimBoardMicro::errorPointer() {
  Guard g(*this);
  return m_errPointer;
}

std::string SimBoardMicro::messageSlot(size_t slot) {
  Guard g(*this);
  if (slot < 1 || slot > kMessageSlots) return {};
  const auto at = m_messages.begin() + static_cast<long>((slot - 1) * kDisplayChars);
  return std::string(at, at + kDisplayChars);
}

std::string SimBoardMicro::displayText() {
  Guard g(*this);
  return m_display;
}

unsigned SimBoardMicro::recordsSent() {
  Guard g(*this);
  return m_recordsSent;
}

unsigned SimBoardMicro::recordsRead() {
  Guard g(*this);
  return m_recordsRead;
}

unsigned SimBoardMicro::settingsWrites() {
  Guard g(*this);
  return m_settingsWrites;
}

uint16_t SimBoardMicro::ctrlState() {
  Guard g(*this);
  return ctrl();
}

std::vector<uint8_t> SimBoardMicro::record() {
  SimLm75* lm75 = nullptr;
  {
    // The Guard covers only the copy of the pointer. The chip is read without it, and buildRecord
    // then runs under a new one.
    Guard g(*this);
    lm75 = m_lm75;
  }
  int h = lm75 != nullptr ? lm75->reg(SimLm75::kTemperature) & 0x1FF : 0;
  if (h & 0x100) h -= 0x200;
  Guard g(*this);
  return buildRecord(lm75 != nullptr ? h / 2 : m_temp[kLm75Sensor]);
}

SimBoardMicro::Timers SimBoardMicro::timers() {
  Guard g(*this);
  auto s = [](uint64_t ns) { return static_cast<unsigned>((ns + 999999999ull) / 1000000000ull); };
  return {m_batteryTimer, s(m_batteryLeftNs), m_shutdownTimer, s(m_shutdownLeftNs)};
}

bool SimBoardMicro::poweredOff() {
  Guard g(*this);
  return m_off;
}

int SimBoardMicro::show() {
  // record and timers take the Guard themselves and so stay outside the block below. The printed
  // values come from several separate looks and may differ by a tick.
  const std::vector<uint8_t> r = record();
  const Timers t = timers();
  uint16_t w;
  std::vector<uint8_t> e;
  int batteryMv;
  int temp[5];
  {
    Guard g(*this);
    w = ctrl();
    e = m_eeprom;
    batteryMv = m_batteryMv;
    for (int i = 0; i < 5; ++i) temp[i] = m_temp[i];
  }
  printf("board microcontroller: %s\n", (w & kDirectMode) ? "direct mode" : "cyclic traffic");
  printf("  mains:        %s\n", (w & kMains) ? "on" : "off");
  if (batteryMv > 0)
    printf("  battery:      %d mV%s\n", batteryMv, (w & kBatteryCharging) ? ", charging" : "");
  else
    printf("  battery:      disconnected\n");
  // The LM75 value comes from the record, because the chip, when present, holds the true reading
  // and m_temp only the last one set.
  printf("  temperatures: battery %d C, LM75 %d C, CPU %d C, PC board %d C and %d C\n", temp[kBatterySensor],
         static_cast<int8_t>(r[32]), temp[kCpuSensor], temp[kBoardSensor1], temp[kBoardSensor2]);
  printf("  battery shutdown timer: %s %u:%02u\n", t.batteryRunning ? "running," : "stopped,", t.batteryLeftS / 60,
         t.batteryLeftS % 60);
  printf("  shutdown timer:         %s %u:%02u\n", t.shutdownRunning ? "running," : "stopped,", t.shutdownLeftS / 60,
         t.shutdownLeftS % 60);
  printf("  records sent: %u, read: %u, settings written: %u\n", recordsSent(), recordsRead(), settingsWrites());
  printf("  error log: newest slot %u\n", errorPointer());
  const Staging st = staging();
  printf("  firmware: version 0x%04X, %zu bytes, %s%s\n", applicationVersion(), applicationImage().size(),
         bootloaderRunning() ? "boot loader running" : "application running",
         bootloaderNextStart() ? ", next start in the boot loader" : "");
  if (st.blocks > 0) printf("  update: %u of %u blocks received\n", st.received, st.blocks);
  printf("  EEPROM checksum: 0x%04X\n", static_cast<unsigned>(e[kEepromData] << 8 | e[kEepromData + 1]));
  fflush(stdout);
  return 0;
}

// --- Shell ----------------------------------------------------------------------

namespace {

SimBoardMicro* shellMicro() {
  Board* b = Board::current();
  SimBoardMicro* m = b != nullptr ? b->chip<SimBoardMicro>("board microcontroller") : nullptr;
  if (m == nullptr || !m->uartWired()) {
    printf("no board microcontroller's UART on this board\n");
    fflush(stdout);
  }
  return m;
}

}  // namespace

int SimPicShow(void) {
  SimBoardMicro* m = shellMicro();
  return m != nullptr ? m->show() : -1;
}

int SimPicMains(int on) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  m->setMains(on != 0);
  return 0;
}

int SimPicBattery(int millivolts) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  m->setBatteryMillivolts(millivolts);
  return 0;
}

int SimPicTemp(int sensor, int degrees) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  if (sensor < 0 || sensor > SimBoardMicro::kBoardSensor2) {
    printf("sensor 0 to 4: battery, LM75, CPU, PC board 1 and 2\n");
    fflush(stdout);
    return -1;
  }
  // A temperature byte of the record holds -128 to 127.
  if (degrees < -128 || degrees > 127) {
    printf("degrees -128 to 127\n");
    fflush(stdout);
    return -1;
  }
  m->setTemperature(sensor, degrees);
  return 0;
}

int SimPicLogError(int byte0, int byte1, int byte10) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  for (int b : {byte0, byte1, byte10})
    if (b < 0 || b > 0xFF) {
      printf("bytes 0 to 0xff\n");
      fflush(stdout);
      return -1;
    }
  // Only the bytes up to 10 are given; logError fills in the measured values and, as byte 49 is
  // absent, the default status.
  std::vector<uint8_t> r(11, 0);
  r[0] = static_cast<uint8_t>(byte0);
  r[1] = static_cast<uint8_t>(byte1);
  r[10] = static_cast<uint8_t>(byte10);
  m->logError(r);
  return 0;
}

int SimLcdShow(int all) {
  // Hardware type 1 has the character module instead.
  Board* b = Board::current();
  SimCharLcd* c = b != nullptr ? b->chip<SimCharLcd>("character display") : nullptr;
  if (c != nullptr) return c->show();
  SimBoardMicro* m = shellMicro();
  return m != nullptr ? m->showDisplay(all != 0) : -1;
}

int SimPicKeys(int mask, int ms) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  if (mask < 0 || mask > 7 || ms < 0) {
    printf("mask 0 to 7 (bit 0 up, 1 down, 2 enter), ms 0 or more\n");
    fflush(stdout);
    return -1;
  }
  m->holdKeys(static_cast<uint32_t>(mask), static_cast<unsigned>(ms));
  return 0;
}

int SimPicSilent(int on) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  m->setSilent(on != 0);
  return 0;
}

int SimPicBootloader(int on) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  if (on != 0 && on != 1) {
    printf("1: the next start in the boot loader, 0: in the application\n");
    fflush(stdout);
    return -1;
  }
  m->setBootloaderNextStart(on == 1);
  return 0;
}

// --- The older firmware ----------------------------------------------------

namespace {

// The payload each request of the older firmware takes.
int OldTakes(uint8_t code) {
  // The lengths differ from kCodes for some codes: 0x51 takes 64 bytes here and 1 there. -1 marks
  // an unknown code, because 0 is a valid length.
  switch (code) {
    case 0x20: case 0x21: case 0x22: case 0x27: case 0x30: case 0x32: case 0x50: return 0;
    case 0x31: return static_cast<int>(SimBoardMicro::kEepromBytes);
    case 0x40: case 0x42: case 0x52: case 0x54: return 1;
    case 0x41: return static_cast<int>(1 + SimBoardMicro::kDisplayChars + 2);
    case 0x43: return static_cast<int>(SimBoardMicro::kDisplayChars + 2);
    case 0x51: return 64;
    case 0x53: return 2;
    default: return -1;
  }
}

}  // namespace

void SimBoardMicro::setOldFirmware(bool on) {
  Guard g(*this);
  // Switches at once, in contrast to setOldFirmwareNextStart, which only saves the choice for the
  // next load.
  m_old = on;
  m_oldParse = OldParse::Idle;
}

void SimBoardMicro::setOldFirmwareNextStart(bool on) {
  Guard g(*this);
  m_oldNext = on;
  saveEeprom();
}

bool SimBoardMicro::oldFirmware() {
  Guard g(*this);
  return m_old;
}

void SimBoardMicro::receivedOld(uint8_t byte) {
  switch (m_oldParse) {
    case OldParse::Idle:
      // 0x00 asks for direct mode, 0x32 closes a request: nothing to say.
      if (byte == 0x31) m_oldParse = OldParse::Header;
      return;
    case OldParse::Header:
      // A request begins with 0x31 twice, then the code and its data. None of these bytes is
      // echoed, and any other second byte drops the frame.
      m_oldParse = byte == 0x31 ? OldParse::Code : OldParse::Idle;
      return;
    case OldParse::Code: {
      // This code is answered at once and then waits for one more byte: 0x01 brings a second
      // acceptance, anything else silence. It does not pass through respondOld.
      if (byte == 0x60) {
        toHost(kAccepted);
        m_oldParse = OldParse::Leave;
        return;
      }
      const int takes = OldTakes(byte);
      if (takes < 0) {
        m_oldParse = OldParse::Idle;
        return;
      }
      m_code = byte;
      m_data.clear();
      m_need = static_cast<size_t>(takes);
      if (m_need == 0)
        respondOld();
      else
        m_oldParse = OldParse::Data;
      return;
    }
    case OldParse::Data:
      m_data.push_back(byte);
      if (m_data.size() >= m_need) respondOld();
      return;
    case OldParse::Leave:
      if (byte == 0x01) toHost(kAccepted);
      m_oldParse = OldParse::Idle;
      return;
  }
}

void SimBoardMicro::respondOld() {
  m_oldParse = OldParse::Idle;
  uint8_t status = kAccepted;
  // The record, the settings and the version bytes go out without a status; the other answers end
  // with one.
  bool withStatus = true;
  switch (m_code) {
    case 0x27: {
      std::vector<uint8_t> r = buildRecord(lm75Degrees());
      r.resize(kRecordBytes);
      // Mains and battery as the older converter gives them.
      const unsigned mains = m_mains ? static_cast<unsigned>(24.0 / 0.04484) : 0;
      // Ten bits: a voltage beyond the converter's range reads its top.
      const unsigned battery = std::min(1023u, static_cast<unsigned>(m_batteryMv / 1000.0 / 0.02547));
      // Ten bits, left-aligned over two bytes: 24.0 / 0.04484 truncates to 535, stored as 0x85 and
      // 0xC0.
      r[11] = static_cast<uint8_t>(mains >> 2);
      r[12] = static_cast<uint8_t>((mains & 3) << 6);
      r[13] = static_cast<uint8_t>(battery >> 2);
      r[14] = static_cast<uint8_t>((battery & 3) << 6);
      // Summed after the four bytes above are replaced, or the host's check would fail.
      uint16_t sum = 0;
      for (uint8_t b : r) sum = static_cast<uint16_t>(sum + b);
      for (uint8_t b : r) toHost(b);
      toHost(static_cast<uint8_t>(sum >> 8));
      toHost(static_cast<uint8_t>(sum));
      withStatus = false;
      break;
    }
    case 0x30: {
      uint16_t sum = eepromSum(m_eeprom.data());
      if (m_badSum) {
        m_badSum = false;
        sum = static_cast<uint16_t>(sum + 1);
      }
      for (size_t i = 0; i < kEepromData; ++i) toHost(m_eeprom[i]);
      toHost(static_cast<uint8_t>(sum >> 8));
      toHost(static_cast<uint8_t>(sum));
      withStatus = false;
      break;
    }
    case 0x31: {
      const uint16_t sum = static_cast<uint16_t>(m_data[kEepromData] << 8 | m_data[kEepromData + 1]);
      if (sum != eepromSum(m_data.data())) {
        status = kRefused;
        break;
      }
      m_eeprom.assign(m_data.begin(), m_data.begin() + kEepromBytes);
      ++m_settingsWrites;
      saveEeprom();
      if (!m_batteryTimer && !m_shutdownTimer) reloadTimers();
      break;
    }
    case 0x32:
      m_eeprom = defaultEeprom();
      saveEeprom();
      break;
    case 0x50:
      for (size_t i = 0; i < 5; ++i) toHost(m_ident[i]);
      withStatus = false;
      break;
    case 0x51:
      for (size_t i = 0; i < 66; ++i) toHost(0);
      break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      // The message slots and the display as the current firmware keeps
      // them, its status included.
      respond();
      // respond has already sent the status and cleared m_data, so the common end below must not
      // run as well.
      return;
    default:
      break;
  }
  if (withStatus) {
    // Uses the same setting as respond, but answers without a status neither show it nor use up
    // its count.
    if (m_statusCode == m_code) {
      status = m_status;
      if (--m_statusCount == 0) m_statusCode = -1;
    }
    toHost(status);
  }
  m_data.clear();
}

int SimPicOldFirmware(int on) {
  SimBoardMicro* m = shellMicro();
  if (m == nullptr) return -1;
  if (on != 0 && on != 1) {
    printf("1: the next start runs the older firmware, 0: the current one\n");
    fflush(stdout);
    return -1;
  }
  m->setOldFirmwareNextStart(on == 1);
  return 0;
}
