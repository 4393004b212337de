#pragma once
// The board microcontroller. It has two faces.
//
// Its command interface sits on the SMBus at 0x5C: it acknowledges every
// byte and records each command (the first byte a transfer writes) with
// the bytes written after it; a byte read from it gives 0. A byte-data
// write of one of its power commands with the confirmation byte
// (boardMicro.h) acts on the board once the transfer ends: 0x34 switches
// the board off (the NVRAM window written back to its file, talo4 ends
// with status 0), 0x35 (cold reset) and 0x50 (warm start) restart it (the
// same, status 3, as a halted processor's). Each prints one line saying
// so.
//
// Its UART and record FIFO sit behind the board FPGA's block at 0xE30
// (hardware type 0; offsets from the block): ucTxRx (+0, a write sends a
// byte, a read takes the next received one, 0 when none), uwCtrlState
// (+1, 16 bits unaligned; its two bytes may be read alone), lKeyboard (+4,
// the three front keys in bits 0 to 2), ucPICEnvData (+8, the next record
// byte) and ucPICEnvState (+9: bit 1 a record byte waits, bit 0 the record
// FIFO is empty). Writing 2 to uwCtrlState stops cyclic traffic (bit 0
// set: direct mode), 0 starts it; the transmit side never fills (bit 1
// clear, bit 2 set), bit 3 tells the receive FIFO empty, bits 4 to 8 the
// power state: mains, battery connected, battery charging, battery
// shutdown timer running, shutdown timer running.
//
// In cyclic traffic it puts its 45-byte environmental record into the
// record FIFO every 100 ms of the board's clock, in place of one the host
// has not begun to read.
// In direct mode it echoes every byte; after the sync byte 0x55 it takes
// a command code, the code's bytes, and answers the code's bytes and the
// status 0x55. Code 0x30 answers the settings EEPROM's bytes 0 to 253,
// their 16-bit sum and the status; 0x31 takes 254 bytes and their sum and
// stores them (status 0x22 and nothing stored when the sum is wrong); 0x32
// restores the defaults: shutdown timer 0:24, battery shutdown timer 0:02,
// battery limits 21.0 to 28.8 V, battery shutdown level 20.0 V,
// temperature config #1 0x1F. An unknown code gets its echo and nothing
// more; a frame cut short by leaving direct mode is dropped.
//
// Power: on mains loss with a battery connected the battery shutdown
// timer runs for the EEPROM's battery seconds (bytes 143, 144), then the
// shutdown timer for its seconds (140, 141), then the power is cut as
// 0x34 cuts it (talo4 ends with status 0 and says "board power cut by the
// microcontroller"); without a battery the power goes at once. Mains back
// stops and reloads both timers.
//
// Code 0x60 answers the identification 05 12 01 03 05 20 00 01 (hardware
// index and version, boot loader, firmware, configuration, mode 1: the
// application runs; 0 while the boot loader runs) and the application
// image's size (7936 bytes as delivered).
//
// Its boot loader takes a new application: 0x61 (0x22, 0x55, size,
// version, 16-bit sum; also served by the application, which then hands
// over to the boot loader) opens a staging image of that size; 0x63
// (block number, 64 bytes, their sum) stores a block, 0x62 reads one back
// (64 bytes and two more); 0x64 (0x22, 0x55) makes the staging image the
// application only when every block arrived and its sum and size are
// those announced (status 0x55, else 0x22 and the staging image is
// dropped); 0x65 restarts the board as a cold reset does (talo4 ends with
// status 3); 0x66 shows one of its messages 1 to 10. Leaving direct mode
// before 0x64 drops the staging image: the previous application runs on.
// The application serves 0x71, 0x72 (a block of its image) and 0x73.
// Each side refuses the other's commands (their answer bytes 0, status
// 0x22). The application image and its version follow the external
// EEPROM in the file and survive a restart; SimPicBootloader 1 makes the
// next start come up in the boot loader (until an image is taken).
//
// Its external EEPROM holds the error area and the display message
// slots. The error area: 30 slots of 50 bytes used as a ring and the
// pointer to the newest; 0x50 answers the pointer, 0x51 (slot 0 to 29) a
// slot's 50 bytes and two check bytes and marks it read (bit 0 of byte
// 49 cleared), 0x52 clears the area. A record it logs has bit 0 of byte
// 49 set (unread) and its boot counter (bits 2 and 1) at 2, which every
// start counts down to 0. Message slots 1 to 32 of 80 characters: 0x41
// stores one (sum checked), 0x40 reads one, 0x42 shows one; 0x43 shows a
// text (sum checked). A slot outside gets status 0x22.
//
// The 256-byte settings EEPROM, followed by the error area and the
// message slots, lives in "<NVRAM file>.pic", made with the defaults when
// missing; a file of the settings alone is taken, the rest blank.
//
// Controls for a running talo4: g_ulSimPicIgnoreCommands (while not 0 the
// SMBus commands are recorded but not acted on) and the shell functions
// SimPicShow, SimPicMains, SimPicBattery, SimPicTemp, SimPicSilent,
// SimPicLogError.
//
// The front display: the 80 characters of the last accepted 0x43 (or the
// slot 0x42 shows), as the module's character codes; the test side reads
// them back as Latin-1 (displayLines) and keeps a log of every screen.
// The keys: lKeyboard holds what setKeys or SimPicKeys gave it, the
// latter for a time on the board's clock. Shell: SimLcdShow (0 the
// screen, 1 every screen logged) and SimPicKeys mask, ms.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "SimSmbus.h"
#include "boardMicro.h"

class SimLm75;

extern "C" {
extern uint32_t g_ulSimPicIgnoreCommands;
// Shell: the state; mains 0 or 1; battery voltage (0: disconnected);
// a temperature (0 battery, 1 the I/O board's LM75, 2 CPU, 3 and 4 the
// PC board's sensors); silence (1: neither echo, answer nor record).
int SimPicShow(void);
int SimPicMains(int on);
int SimPicBattery(int millivolts);
int SimPicTemp(int sensor, int degrees);
int SimPicSilent(int on);
// Logs an error record as the microcontroller does on an error: its
// global byte, the first voltage byte and the environmental byte.
int SimPicLogError(int byte0, int byte1, int byte10);
int SimLcdShow(int all);
int SimPicKeys(int mask, int ms);
// 1: the next start comes up in the boot loader; 0: in the application.
int SimPicBootloader(int on);
// 1: the next start runs the older firmware and its protocol; 0: the
// current one.
int SimPicOldFirmware(int on);
}

class SimBoardMicro final : public SimSmbusSlave {
 public:
  static constexpr uint8_t kAddress = boardmicro::kAddress;
  // talo4's exit status when the board restarts.
  static constexpr int kRestartExitStatus = 3;

  // The UART block, offsets from the FPGA's 0xE30.
  static constexpr uint32_t kTxRx = 0;
  static constexpr uint32_t kCtrlState = 1;
  static constexpr uint32_t kKeyboard = 4;
  static constexpr uint32_t kEnvData = 8;
  static constexpr uint32_t kEnvState = 9;
  static constexpr uint32_t kBlockBytes = 10;
  static constexpr uint16_t kDirectMode = 0x001;
  static constexpr uint16_t kTxFull = 0x002;
  static constexpr uint16_t kTxEmpty = 0x004;
  static constexpr uint16_t kRxEmpty = 0x008;
  static constexpr uint16_t kMains = 0x010;
  static constexpr uint16_t kBatteryConnected = 0x020;
  static constexpr uint16_t kBatteryCharging = 0x040;
  static constexpr uint16_t kBatteryTimerRunning = 0x080;
  static constexpr uint16_t kShutdownTimerRunning = 0x100;
  static constexpr uint8_t kEnvByteWaiting = 0x02;
  static constexpr uint8_t kEnvEmpty = 0x01;
  static constexpr uint8_t kSync = 0x55;
  static constexpr uint8_t kAccepted = 0x55;
  static constexpr uint8_t kRefused = 0x22;
  static constexpr size_t kEepromBytes = 256;
  static constexpr size_t kRecordBytes = 45;
  static constexpr size_t kFullRecordBytes = 47;
  static constexpr uint64_t kRecordPeriodMs = 100;
  // The FPGA's record FIFO; the UART's receive FIFO keeps at most this.
  static constexpr size_t kRecordFifoBytes = 64;
  static constexpr size_t kRxFifoBytes = 1024;
  // EEPROM addresses the microcontroller itself acts on.
  static constexpr size_t kShutdownMinutes = 140, kShutdownSeconds = 141;
  static constexpr size_t kBatteryMinutes = 143, kBatterySeconds = 144;
  static constexpr const char* kFileSuffix = ".pic";
  static constexpr size_t kErrorSlots = 30;
  static constexpr size_t kErrorRecordBytes = 50;
  static constexpr size_t kMessageSlots = 32;
  static constexpr size_t kDisplayChars = 80;
  // The file: settings, the error pointer, the error slots, the message
  // slots 1 to 32.
  static constexpr size_t kFileErrorPointer = kEepromBytes;
  static constexpr size_t kFileErrorSlots = kFileErrorPointer + 1;
  static constexpr size_t kFileMessages = kFileErrorSlots + kErrorSlots * kErrorRecordBytes;
  static constexpr size_t kFileBytes = kFileMessages + kMessageSlots * kDisplayChars;
  // Then the firmware: flags (bit 0 an image follows, bit 1 start in the
  // boot loader), the version and the size (MSB first), the image.
  static constexpr size_t kFileFirmwareHead = 5;
  static constexpr size_t kImageBlockBytes = 64;
  static constexpr size_t kDeliveredImageBytes = 0x1F00;

  // One command as it came over the SMBus: the command byte, the bytes
  // written after it, and whether the host then read from it.
  struct Command {
    uint8_t command;
    std::vector<uint8_t> data;
    bool read;
    bool operator==(const Command&) const = default;
  };
  // One event on the UART side: a write of the control word, a byte the
  // host sent, a byte the microcontroller put into the receive FIFO.
  struct Wire {
    enum Kind : uint8_t { Control, ToMicro, FromMicro } kind;
    uint16_t value;
    bool operator==(const Wire&) const = default;
  };
  enum class Power { SwitchOff, Restart, Cut };
  // What the board does on a power command; the default ends the process.
  using PowerAction = void (*)(Power);
  // The sensors of the record (SimPicTemp's numbers).
  enum Sensor { kBatterySensor = 0, kLm75Sensor = 1, kCpuSensor = 2, kBoardSensor1 = 3, kBoardSensor2 = 4 };

  SimBoardMicro();

  // The FPGA of hardware type 0 wires the UART block and with it the
  // power supervision; elsewhere only the SMBus face acts.
  void wireUart();
  bool uartWired();
  // The UART block as the FPGA forwards it (its lock held): a defined
  // access; anything else is a violation.
  uint32_t uartRead(uint32_t off, unsigned width);
  void uartWrite(uint32_t off, uint32_t val, unsigned width);
  void onTick(uint64_t tick) override;
  void keepStateBeside(const char* nvramPath) override;
  void boardBuilt() override;

  // Test side. A null action restores the board's own.
  std::vector<Command> takeCommands();
  void setPowerAction(PowerAction action);
  std::vector<Wire> takeWire();
  void setMains(bool on);
  void setBatteryMillivolts(int mv);
  // Degrees Celsius; the LM75's goes to the sensor model.
  void setTemperature(int sensor, int degrees);
  void setKeys(uint32_t keys);
  void setSilent(bool on);
  // Echoes count bytes of that value wrongly (inverted), after skip
  // right echoes of it.
  void failEcho(uint8_t value, unsigned count, unsigned skip = 0);
  // After the next sync byte nothing more comes until direct mode ends.
  void silenceAfterSync();
  // The next count answers to that code carry this status; a firmware
  // command refused so does not act.
  void setStatusFor(uint8_t code, uint8_t status, unsigned count = 1);
  // The next answer to 0x30 carries a wrong sum.
  void corruptNextSum();
  // Whether the record marks the PC board's monitor values valid.
  void setMonitorValid(bool on);
  // The cyclic record carries this many bytes (45 when as built).
  void setRecordBytes(size_t n);
  // Bytes put into the receive FIFO as if the microcontroller sent them.
  void injectRx(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> eeprom();
  // The identification 0x60 answers (eight bytes); byte 7 other than 1
  // puts the microcontroller into its boot loader for this start.
  void setIdentification(const std::vector<uint8_t>& ident);
  // The firmware side: the application's image and version, whether the
  // boot loader runs now and at the next start, the staging image's
  // blocks received and its block count (0 when none is open), the last
  // boot-loader message shown.
  std::vector<uint8_t> applicationImage();
  uint16_t applicationVersion();
  void setApplicationImage(const std::vector<uint8_t>& image);
  bool bootloaderRunning();
  void setBootloaderNextStart(bool on);
  // The older firmware (at once for tests; SimPicOldFirmware for the next
  // start): 1 written to uwCtrlState stops cyclic traffic, 0 starts it;
  // in direct mode nothing is echoed, 0x00 switches into it (nothing
  // answered), a request is 0x31 0x31 and its code, 0x31 0x31 0x60 leaves
  // (status 0x55, then 0x01 answered by one byte). 0x20, 0x21, 0x22, 0x32
  // (defaults), 0x42 (slot), 0x52 (one byte), 0x53 (two), 0x54 (one) answer
  // the status; 0x27 the record (45 bytes, mains and battery as 10-bit
  // values in the high byte and the top two bits of the low one) and its
  // sum; 0x30 the settings' 254 bytes and their sum; 0x31 takes 254 bytes
  // and their sum (status); 0x40, 0x41, 0x43 as the current firmware's
  // without echo; 0x50 answers the first five identification bytes; 0x51
  // (64 bytes) 66 zeros and the status. The host's closing 0x32 is
  // ignored.
  void setOldFirmware(bool on);
  bool oldFirmware();
  void setOldFirmwareNextStart(bool on);
  bool bootloaderNextStart();
  struct Staging {
    unsigned received;
    unsigned blocks;
  };
  Staging staging();
  int bootloaderMessage();
  // The next count writes (0x63) of that block are refused.
  void refuseBlock(unsigned block, unsigned count);
  // Logs a record as on an error (bytes 0 to 49; byte 49 as the
  // microcontroller sets it unless given).
  void logError(std::vector<uint8_t> record);
  // Puts a record into a slot as it stands and the pointer where given.
  void putErrorRecord(size_t slot, const std::vector<uint8_t>& record);
  void setErrorPointer(uint8_t pointer);
  std::vector<uint8_t> errorRecord(size_t slot);
  uint8_t errorPointer();
  // A message slot (1 to 32) and the text the display shows last.
  std::string messageSlot(size_t slot);
  std::string displayText();
  // The screen as Latin-1 text, four lines of 20, and every screen shown
  // since start (the oldest dropped past kScreenLog).
  static constexpr size_t kScreenLog = 1024, kDisplayWidth = 20, kDisplayLines = 4;
  std::vector<std::string> displayLines();
  std::vector<std::string> screenLog();
  // Holds the keys for that long on the board's clock, then releases them.
  void holdKeys(uint32_t keys, unsigned ms);
  static char fromModule(uint8_t code);
  int showDisplay(bool all);
  // Cyclic records sent, records the host read whole, and settings
  // writes (0x31) accepted since start.
  unsigned recordsSent();
  unsigned recordsRead();
  unsigned settingsWrites();
  uint16_t ctrlState();
  // The record the microcontroller would send now (45 bytes).
  std::vector<uint8_t> record();
  // Seconds left on the battery shutdown and the shutdown timer, and
  // whether each runs.
  struct Timers {
    bool batteryRunning;
    unsigned batteryLeftS;
    bool shutdownRunning;
    unsigned shutdownLeftS;
  };
  Timers timers();
  bool poweredOff();
  int show();
  static std::vector<uint8_t> defaultEeprom();
  static uint16_t eepromSum(const uint8_t* p);

 protected:
  bool onStart(bool read) override;
  bool onWrite(uint8_t byte) override;
  uint8_t onRead() override;
  void onStop() override;

 private:
  static void powerOff(Power power);
  uint16_t ctrl() const;
  void log(Wire::Kind kind, uint16_t value);
  void toHost(uint8_t byte);
  void echo(uint8_t byte);
  void received(uint8_t byte);
  void respond();
  void writeCtrl(uint16_t val);
  std::vector<uint8_t> buildRecord(int lm75Degrees) const;
  unsigned eepromSeconds(size_t minutes, size_t seconds) const;
  void reloadTimers();
  void saveEeprom();
  void loadFile();
  bool sumOk(const std::vector<uint8_t>& data, size_t from, size_t n) const;
  int lm75Degrees();

  bool m_open = false;  // a command of this transfer is being recorded
  Command m_current{};
  std::vector<Command> m_commands;
  PowerAction m_power = &SimBoardMicro::powerOff;

  SimLm75* m_lm75 = nullptr;
  bool m_wired = false;
  std::string m_file;
  std::vector<uint8_t> m_eeprom;
  uint8_t m_ident[8] = {0x05, 0x12, 0x01, 0x03, 0x05, 0x20, 0x00, 0x01};
  uint8_t m_errPointer = 0;
  std::vector<uint8_t> m_errors = std::vector<uint8_t>(kErrorSlots * kErrorRecordBytes, 0);
  std::vector<uint8_t> m_messages = std::vector<uint8_t>(kMessageSlots * kDisplayChars, ' ');
  std::string m_display;
  unsigned m_recordsSent = 0;
  unsigned m_recordsRead = 0;
  unsigned m_settingsWrites = 0;
  bool m_direct = false;
  std::deque<uint8_t> m_rx;
  std::deque<uint8_t> m_env;
  size_t m_envTaken = 0;  // bytes of the record in the FIFO read so far
  std::vector<Wire> m_wire;
  enum class Parse { Idle, Code, Data } m_parse = Parse::Idle;
  uint8_t m_code = 0;
  size_t m_need = 0;
  std::vector<uint8_t> m_data;
  bool m_silent = false;
  bool m_muteAfterSync = false;
  bool m_muted = false;
  uint8_t m_failEchoValue = 0;
  unsigned m_failEchoCount = 0;
  unsigned m_failEchoSkip = 0;
  int m_statusCode = -1;
  uint8_t m_status = 0;
  unsigned m_statusCount = 0;
  bool m_badSum = false;
  size_t m_recordBytes = kRecordBytes;
  bool m_monitorValid = true;
  bool m_mains = true;
  int m_batteryMv = 27000;
  int m_temp[5] = {25, 35, 45, 40, 38};
  uint32_t m_keys = 0;
  uint64_t m_keysLeftNs = 0;  // 0: held until changed
  std::deque<std::string> m_screens;
  void shown();
  // The firmware side.
  bool firmwareCommand(uint8_t& status, bool& restart);
  void dropStaging();
  void restartSession();
  std::vector<uint8_t> m_app = deliveredImage();
  static std::vector<uint8_t> deliveredImage();
  bool m_appStored = false;  // the image is one a 0x64 took
  bool m_bootNext = false;
  bool m_old = false;
  bool m_oldNext = false;
  enum class OldParse { Idle, Header, Code, Data, Leave } m_oldParse = OldParse::Idle;
  void receivedOld(uint8_t byte);
  void respondOld();
  bool m_inBootloader = false;
  bool m_finalized = false;
  bool m_stagingOpen = false;
  std::vector<uint8_t> m_staging;
  std::vector<bool> m_stagingHave;
  size_t m_stagingSize = 0;
  uint16_t m_stagingVersion = 0;
  uint16_t m_stagingSum = 0;
  int m_refuseBlock = -1;
  unsigned m_refuseBlockCount = 0;
  int m_bootMessage = 0;
  uint64_t m_nowNs = 0;
  uint64_t m_nextRecordNs = 0;
  bool m_batteryTimer = false;
  bool m_shutdownTimer = false;
  uint64_t m_batteryLeftNs = 0;
  uint64_t m_shutdownLeftNs = 0;
  bool m_off = false;
};
