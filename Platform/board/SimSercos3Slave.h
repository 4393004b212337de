#pragma once
// A Sercos III slave on the simulated bus: a drive, an I/O device or a
// power supply with
// two ports, its communication phases, its service channel, its parameter
// (IDN) store, its cyclic data, a small drive model and an IP host. It has
// no registers and no thread: the bus (or a test) passes every frame
// through it port by port, and it works while the frame passes, in the
// master core's tick. A new cycle starts with the first MDT0 after an AT.
//
// Passing frames. A Sercos telegram arriving at a port is handled on its
// way out (the first time it passes) and leaves at the other port while
// that port has a link and no loop-back towards the arrival port is
// commanded; otherwise the slave is a line end: the telegram goes back out
// of the port it came from, and a copy leaves the other port when it has a
// link (loop-back and forward). A telegram coming back at the other port
// (on its way back to the master) passes unchanged, except in CP0; one
// arriving at the outer port of a slave in loop-back is dropped (it only
// tells the port state of S-DEV bits 10..11: 1 link, 2 P, 3 S telegrams).
//
// Phases, from every MDT0's MST phase byte: bit 7 announces the phase in
// bits 0..3 and drops the sign of the old phase; the phase without bit 7
// shows the new sign: CP0 the address in AT0, CP1 service-channel status
// bits 0 and 3 (kept in CP2..CP4), CP2 S-DEV bit 8, CP3/CP4 S-DEV bit 8
// with cyclic data. A change to CP0 takes a new address written to
// S-0-1040 and forgets the topology position and all commands.
//
// CP0: on the way out the slave writes its address into AT0 at the word
// that bits 0..14 of AT0's first word name and adds 1 to that word; on the
// way back it adds 1 again, so a line of n slaves returns 2n + 1. The slot
// written is its topology position (the P telegram's when both reach it).
// CP1/CP2: position p uses telegram p / 128: service-channel field at
// 6 x (p mod 128), C-DEV (MDT) and S-DEV (AT) at 768 + 4 x (p mod 128).
// CP3/CP4: C-DEV, S-DEV and service channel at S-0-1009, 1011, 1013, 1014
// (telegram number in bits 12..15, byte offset in bits 0..11); telegrams
// whose length differs from S-0-1010/1012 are not used; connection x at
// S-0-1050.x.3 (bits 12..13 telegram, bit 11 MDT, bits 0..10 offset), set
// up by S-0-1050.x.1 (bit 15 active, bit 14 producer), carrying a 16-bit
// connection control word and then the IDNs of S-0-1050.x.6 in order.
// Offsets count in the telegram's data, after the MST.
//
// Service channel, per step (a changed MDT handshake bit 0): control bit 1
// write, bit 2 last transfer, bits 3..5 element; status bit 0 handshake,
// bit 1 busy, bit 2 error, bit 3 valid; two data words each way. Writing
// element 1 opens an IDN (32 bits). Reads deliver the element four bytes
// per step; a list's current and maximum length in bytes come first.
// Writes of element 7 are checked at the last transfer. An error shows
// bit 2 with the code in the first data word until the next step.
// Error codes: 0x1001 IDN missing, 0x1009 element 1 written over more
// than one step, 0x2001/0x4001/0x5001/0x6001 name, unit, minimum, maximum
// missing, 0x2004..0x6004 elements 2..6 written, 0x7002 too short, 0x7003
// too long (also a read step past the element's end), 0x7004 read only,
// 0x7005 protected in this phase, 0x7006/0x7007 below minimum / above
// maximum, 0x7008 invalid (a command value other than 0 and 3, a list
// length not a multiple of its element).
//
// Attribute (standard layout): bits 16..18 data length (1: 2 bytes, 2: 4,
// 3: 8, 4..7: list of 1-, 2-, 4-, 8-byte elements), bit 19 procedure
// command, bits 20..22 data type (2: signed), bits 28..30 write protected
// in CP2, CP3, CP4 (all three and the read-only mark: 0x7004).
// Procedure commands: writing 3 shows data status 7 for the command's
// cycles (3 by default), then 3; writing 0 shows the cleared status 0x100.
// S-0-0127 fails (0xF) unless S-0-1002 and 1009..1014 were written, and
// lists those missing in S-0-0021; S-0-0099 clears S-0-0011 and status
// bit 13.
// Other parameters show data status 0.
//
// Power supply: a drive's connections and identity with its own name and
// firmware, and the supply's parameters (device values, settings the
// master writes in CP3). In CP4 its status word P-0-1009 reads 0x4000,
// with bit 15 while its control word P-0-1008 has bit 15 (the group
// enable) and bit 0 while P-0-1008 has bit 0 (its DC bus). The DC-bus
// voltage S-0-0380 and current P-0-0639 are set from the test side.
//
// Integrated drive (the maker's drives with their I/O inside): a drive's
// connections and parameters, vendor code 1, and every parameter the
// drive object's run-up and its family read or write, with the drive's
// raw defaults. In CP4 its status word S-0-0135 reads 0x4000 and its ORIM
// status word P-0-0410 shows bit 0 (it asks for the DC bus); while the
// ORIM control word P-0-0409 carries bit 8 (the power supply's group
// enable) S-0-0135 reads 0x8000, and 0xC008 (ready, power on, brake
// released) while S-0-0134 also carries bits 15 and 14. Each falls back
// when its bits go. The acknowledged operation-mode bits stay beside.
//
// I/O station (the maker's bus coupler with modules plugged behind it):
// fixed configuration, vendor code 1, firmware "0.55" unless set. Its
// S-0-1500.0.3 lists the plugged modules' 64-bit type codes (8 bytes
// each, little-endian, at most 255), led by the coupler's own code when
// its vendor code is 1 and its firmware text reads above 0.54 (a text
// shorter than 6 characters "X.Y" as X x 100 + Y). Module s (1-based,
// the structure instance) has S-0-1507.s.2, .130, .131 and .132, and any
// other IDN of instance s is made on first use with the station's module
// attribute (2 bytes by default; a list with bit 18, variable length); an
// IDN of an instance past the last module is missing (0x1001). Its
// connections without configuration list (set-up bit 4) carry its
// images: the MDT its I/O control word and output bytes, the AT its I/O
// status word (bit 14 in CP4, bit 15 while the I/O control word has bit
// 15) and input bytes, each behind the connection's control word; their
// current lengths (S-0-1050.x.5) are 4 + the bytes, raised to even.
//
// Drive model: S-0-0051 follows S-0-0047 with a first-order lag (one step
// per cycle of S-0-1002 in CP3/CP4); S-0-0135 = S-0-0134's bits 8, 9, 11
// plus the bits the test side sets (class bits 11..13, an I/O device's
// bits 6 and 7); a drive adds 0x4000 in CP4, 0xC008 while S-0-0134 has
// bits 13..15 set. S-0-0011, S-0-0013 and S-0-0129 are set from the test
// side.
//
// IP host: MAC from S-0-1019, address, mask and gateway from S-0-1020..1022
// (bytes in network order). It answers ARP requests for its address and
// ICMP echo requests, and forwards frames not addressed to it. UDP to its
// address or a broadcast: port 69 is its TFTP server, 35021 takes reset
// telegrams, every other port is the test side's endpoint. A frame for it
// that is short or whose lengths or checksums do not hold is dropped and
// counted.
//
// Firmware. The TFTP server takes write requests for
// "OrimTftpCommand_Update" in octet mode only (another name: error 2;
// another mode: error 4), at most 16 MiB (error 3), one transfer at a
// time; 5 s without the next block ends it. A complete image is checked
// against the device's family before it is held: a drive, supply or
// integrated drive needs the drive file header (16-bit word count, then
// lines "Version: <hex>", "DevType: TVR48/" or "KMR48/" as its
// VendorDeviceId (else its kind) names, "Description: Drive Firmware"), an
// I/O device the XML header (element "Firmware" with "Ver", decimal, and
// "Mat" naming its VendorDeviceId) up to a NUL byte. A reset telegram (UDP
// 35021: 0x25418750, 97, 1000, a count n of MACs, 14 + 6n bytes, all
// little-endian) that names its MAC restarts a slave that holds a checked
// image (a new transfer drops the one held before): for the restart time (5000 ms by default) it answers no IP, then
// S-0-1300.0.9 reports the image's version ("V" or "T" and four two-digit
// groups). Whatever is not taken (cut, bad image, wrong family, time-out,
// a reset without image) leaves the installed firmware, and the console
// says "firmware kept: <reason>". With a store file the installed firmware
// (version text line, then the image) lives there: the image is written
// beside it first and takes its place only when the restart takes it; a
// new slave reads it.
//
// Hot-plug field (first 8 bytes of MDT0 and AT0 in CP3/CP4: address 16,
// control 16, info 32 bits): a slave plugged while the bus runs answers
// the scan (MDT address 0xnFFF: it writes its address and status
// 1 | n << 12 into AT0's field, once). Before that procedure runs
// (the master's control bit 9) it shows itself there to a master that
// takes slaves in (control bit 15): its address and status bit 1
// (waiting to be taken in). It acknowledges control 0x80 and
// 0x81 addressed to it (status 0x80/0x81, its MDT and AT service-channel
// offsets taken from the info); control bit 8 then opens its service
// channel as in CP2, and S-0-0128 done brings it to CP4.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SimDevice.h"

class SimSercos3Slave final : public SimDevice {
 public:
  enum class Kind : uint8_t { Drive, Io, Supply, IntegratedDrive, IoStation, Safety };

  // IDN helpers: S/P, set, number, element and instance.
  static constexpr uint32_t S(uint32_t n, uint32_t instance = 0, uint32_t element = 0) {
    return n | element << 16 | instance << 24;
  }
  static constexpr uint32_t P(uint32_t n, uint32_t instance = 0, uint32_t element = 0) {
    return n | 0x8000 | element << 16 | instance << 24;
  }

  // Attribute bits.
  static constexpr uint32_t kAttrLength2 = 1u << 16;
  static constexpr uint32_t kAttrLength4 = 2u << 16;
  static constexpr uint32_t kAttrLength8 = 3u << 16;
  static constexpr uint32_t kAttrList1 = 4u << 16;
  static constexpr uint32_t kAttrList2 = 5u << 16;
  static constexpr uint32_t kAttrList4 = 6u << 16;
  static constexpr uint32_t kAttrList8 = 7u << 16;
  static constexpr uint32_t kAttrCommand = 1u << 19;
  static constexpr uint32_t kAttrSigned = 2u << 20;
  static constexpr uint32_t kAttrText = 4u << 20;
  static constexpr uint32_t kAttrProtCp2 = 1u << 28;
  static constexpr uint32_t kAttrProtCp3 = 1u << 29;
  static constexpr uint32_t kAttrProtCp4 = 1u << 30;
  static constexpr uint32_t kAttrProtected = kAttrProtCp2 | kAttrProtCp3 | kAttrProtCp4;

  // Service-channel bits.
  static constexpr uint16_t kSvcHandshake = 0x1;
  static constexpr uint16_t kSvcWrite = 0x2;  // MDT
  static constexpr uint16_t kSvcLast = 0x4;   // MDT
  static constexpr uint16_t kSvcBusy = 0x2;   // AT
  static constexpr uint16_t kSvcError = 0x4;  // AT
  static constexpr uint16_t kSvcValid = 0x8;  // AT

  static constexpr uint16_t kCmdCleared = 0x100;
  static constexpr uint16_t kSDevValid = 0x100;

  // A frame that leaves the slave (FCS included) and its port.
  struct Out {
    int port;
    std::vector<uint8_t> frame;
  };

  // Phase faults.
  enum class PhaseFault : uint8_t { None, KeepOldSign, NeverNewSign, Lag };
  // Procedure-command faults.
  enum class CommandFault : uint8_t { None, Fail, Hang, ZeroStatus };

  // One parameter of a kind of slave as delivered. A fixed-length value
  // in value; a list's elements in items (each of the attribute's element
  // size), a text's characters in text.
  struct IdnEntry {
    uint32_t idn = 0;
    uint32_t attribute = kAttrLength2;
    const char* name = "";
    uint64_t value = 0;
    std::array<uint32_t, 4> items{};
    uint8_t itemCount = 0;
    const char* text = nullptr;
    uint16_t listMax = 0;  // a list's maximum length in bytes
    bool readOnly = false;
    const char* unit = nullptr;
    bool limits = false;
    uint64_t min = 0, max = 0;
  };
  // The description of a kind of slave, and an entry's operation data.
  static std::vector<IdnEntry> description(Kind kind);
  static std::vector<uint8_t> entryData(const IdnEntry& entry);

  SimSercos3Slave(Kind kind, uint16_t address, const uint8_t (&mac)[6]);
  ~SimSercos3Slave() override;

  // No registers: any access is a violation.
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;

  // Bus face: a frame (FCS included) arrives at port 1 or 2; what leaves
  // the slave is appended to out. With fcsKnownGood the caller vouches for
  // the frame's FCS (the bus: every frame on it was sealed by the core or a
  // slave), which is then not checked again.
  void pass(int port, const std::vector<uint8_t>& frame, std::vector<Out>& out, bool fcsKnownGood = false);
  // Frames the slave sends of its own accord (an echo request, its ARP),
  // on the port towards the master.
  void takeOwn(std::vector<Out>& out);

  // Test side. A link lost past CP0 leaves the slave looping back towards
  // its other port until the master commands fast forward.
  void setLink(int port, bool up);
  bool link(int port);
  void setAddress(uint16_t address);
  uint16_t address();
  Kind kind();

  // The IDN store. defineIdn makes or replaces a parameter.
  struct Idn {
    uint32_t attribute = kAttrLength2;
    std::string name;
    std::string unit;
    std::vector<uint8_t> min;  // empty: none
    std::vector<uint8_t> max;
    std::vector<uint8_t> data;  // a list's elements only
    uint16_t listMax = 0;       // a list's maximum length in bytes
    bool readOnly = false;
  };
  void defineIdn(uint32_t idn, const Idn& def);
  void removeIdn(uint32_t idn);
  bool hasIdn(uint32_t idn);
  void setIdnData(uint32_t idn, const std::vector<uint8_t>& data);
  void setIdnValue(uint32_t idn, uint64_t value);  // little-endian, attribute's length
  void setIdnAttribute(uint32_t idn, uint32_t attribute);
  void setIdnLimits(uint32_t idn, uint64_t min, uint64_t max);
  // The minimum alone (element 5); none: its read answers 0x5001 and a
  // write is not held to one.
  void setIdnMinimum(uint32_t idn, std::optional<uint64_t> min);
  // The parameter as this kind of slave is delivered (its description's
  // entry, the slave's own MAC and address); one the description does not
  // hold is removed.
  void restoreIdn(uint32_t idn);
  void setIdnListMax(uint32_t idn, uint16_t bytes);
  std::vector<uint8_t> idnData(uint32_t idn);
  int64_t idnValue(uint32_t idn);  // fixed length, sign by attribute
  uint16_t dataStatus(uint32_t idn);
  // Procedure commands: cycles until done, and faults; how often the
  // command ended successfully.
  void setCommandCycles(uint32_t idn, unsigned cycles);
  unsigned commandsDone(uint32_t idn);
  void setCommandFault(uint32_t idn, CommandFault fault);

  // Faults, all off by default.
  struct Faults {
    PhaseFault phase = PhaseFault::None;
    unsigned lagCycles = 0;                // with PhaseFault::Lag
    int address[2] = {-1, -1};             // per port in AT0: -1 the true one, -2 none
    unsigned busyCycles = 0;               // every service-channel step
    bool noHandshake = false;
    bool noEcho = false;                   // topology commands ignored, not echoed
    unsigned noAtData = 0;                 // cycles without produced connections
    bool ignoreNewAddress = false;         // S-0-1040
  };
  void setFaults(const Faults& faults);
  Faults faults();
  void setIdnError(uint32_t idn, uint16_t code);  // every access fails; 0 clears
  // The next read step of the IDN's operation data fails with code.
  void setIdnReadErrorOnce(uint32_t idn, uint16_t code);

  // Drive model and status.
  void setTimeConstantNs(uint64_t ns);
  // The modulo range of the drive's position in increments (0: none, the
  // 32-bit range only); one revolution of 524288 increments by default.
  void setModulo(uint32_t increments);
  // An integrated drive's digital inputs: bits 10 to 15 of its ORIM status
  // word for the channels P-0-0702 makes inputs; its outputs are bits 14
  // and 15 of its ORIM control word.
  void setDriveInputs(uint16_t bits);
  uint16_t driveOutputs();
  // One rising-edge capture at `us` of the drive's cycle, reported in the
  // P-0-0412/0413 word of each slot P-0-0411 arms for a rising edge;
  // false when the drive has no such words.
  bool latchRisingEdge(uint32_t us);
  void setStatusBits(uint16_t bits);  // into S-0-0135 (a supply's P-0-1009) beside the acknowledgement

  // IP host.
  void sendEchoRequest(const uint8_t (&ip)[4], uint16_t id, uint16_t seq);
  unsigned echoReplies();
  // The UDP endpoint: a datagram from the slave's address (its MAC found
  // by ARP first where not known), and the datagrams that reached it,
  // oldest first, since the last call (the latest 64).
  struct Datagram {
    uint8_t src[4];
    uint16_t srcPort, dstPort;
    std::vector<uint8_t> data;
  };
  void sendUdp(const uint8_t (&dst)[4], uint16_t srcPort, uint16_t dstPort, const std::vector<uint8_t>& data);
  std::vector<Datagram> udpTaken();
  unsigned ipDropped();  // frames for it that were short or damaged

  // Safety controller (Kind::Safety; other kinds refuse). Its safe data
  // sizes S-0-1500.0.130 (out) and .131 (in); with P-0-1500.0.7 = 1 one
  // logbook entry (format 3, the next entry number) from its address and
  // port 35021 to the address in P-0-1500.0.8, port 35021, with
  // P-0-1500.0.9 as its station word: false (nothing sent) where the
  // logbook is off or the slave is no safety controller. The
  // acknowledgements ({first word, 0x54}) reaching its port 35021 are
  // counted.
  static constexpr uint16_t kLogbookPort = 35021;
  void setSafeSizes(uint16_t out, uint16_t in);
  bool sendLogbookEntry();
  unsigned logbookAcks();

  // Firmware (see above).
  static constexpr uint32_t kDefaultRestartMs = 5000;
  static constexpr size_t kMaxImageBytes = 16u << 20;
  // The store file of the installed firmware; an installed one found
  // there becomes S-0-1300.0.9.
  void setFirmwareStore(const std::string& path);
  void setRestartMs(uint32_t ms);
  // The next transfer (or the one under way, while short of the cut)
  // stops being answered partway: at block 64 or its last block,
  // whichever comes first.
  void cutNextTransfer();
  bool restarting();
  // The bus time, every tick: transfer time-outs and the restart.
  void tick(uint64_t nowNs);
  // The version text of a version number (F x 1000000 + X x 10000 +
  // Y x 100 + Z).
  static std::string versionText(uint32_t version);
  // Whether an image may be flashed into this kind of device with this
  // device id: its version, or the reason ("image", "family").
  static bool checkImage(Kind kind, const std::string& deviceId, const std::vector<uint8_t>& image,
                         uint32_t* pVersion, std::string* pReason);

  // I/O station (Kind::IoStation; other kinds ignore it). Modules past
  // the 255th and bytes past kMaxStationBytes are not taken.
  static constexpr size_t kMaxStationModules = 255;
  static constexpr size_t kMaxStationBytes = 256;
  struct Station {
    std::vector<uint64_t> modules;  // type codes in plug order
    uint64_t couplerCode = 0;
    uint16_t inputBytes = 0, outputBytes = 0;
    uint32_t moduleAttribute = kAttrLength2;
  };
  void setStation(const Station& station);
  Station station();
  // One input byte; false past the station's input bytes.
  bool setInputByte(size_t index, uint8_t value);
  std::vector<uint8_t> inputBytes();
  std::vector<uint8_t> outputBytes();  // as the last MDT left them
  uint16_t ioControlWord();
  uint16_t ioStatusWord();
  // The firmware version text as a number: "X.Y" X x 100 + Y, a longer
  // text's four two-digit fields; -1 when it cannot be read.
  static int32_t versionNumber(const std::string& text);

  // Hot plug: the slave was plugged while the bus runs.
  void setHotPlugged(bool on);

  // Observation.
  int phase();  // -1 before the first phase
  bool announced();
  unsigned topologyPosition();
  bool identifying();  // C-DEV bit 15: the LED blinks
  bool ringBit();      // C-DEV bit 11
  uint16_t cDev();
  uint16_t sDev();
  uint64_t cycles();
  // Every operation datum the master wrote over the service channel and
  // the slave took, in order (a list with its two length words).
  struct Written {
    uint32_t idn;
    std::vector<uint8_t> data;
  };
  std::vector<Written> written();
  void clearWritten();

 private:
  struct Param {
    Idn def;
    uint16_t status = 0;
    unsigned cmdCycles = 3;
    unsigned cmdLeft = 0;
    CommandFault cmdFault = CommandFault::None;
    uint16_t error = 0;  // fault: every access fails with it
    uint16_t readErrorOnce = 0;  // fault: the next read step of element 7 fails with it
  };
  struct Place {
    bool valid = false;
    unsigned telegram = 0;
    uint32_t offset = 0;
  };
  struct Layout {
    Place cDev, sDev, svcMdt, svcAt;
  };
  struct Connection {
    size_t base;  // offset of its control word in the telegram's data
    std::vector<Param*> idns;
    bool image = false;  // an I/O station's image in place of a list
  };
  enum class Topo : uint8_t { Auto, Forward, LoopP1, LoopP2 };

  void addDefaults();
  Param delivered(const IdnEntry& e) const;
  Param* find(uint32_t idn);
  Param& must(uint32_t idn);
  static unsigned dataBytes(uint32_t attribute);  // fixed length, 0 for a list
  static unsigned elementBytes(uint32_t attribute);
  static bool isList(uint32_t attribute) { return ((attribute >> 16) & 7) >= 4; }
  uint64_t getLe(const std::vector<uint8_t>& v) const;

  bool forwards(int port) const;
  void newCycle();
  void handleSercos(int port, std::vector<uint8_t>& f, bool back);
  void phaseByte(uint8_t b);
  void enterPhase(int n);
  Layout layout() const;
  bool telegramLengthOk(bool at, unsigned number, size_t length) const;
  std::vector<Connection> connections(bool produced, unsigned number);
  void readMdt(unsigned number, uint8_t* d, size_t n);
  void writeAt(unsigned number, uint8_t* d, size_t n);
  void cp0(int port, uint8_t channel, uint8_t* d, size_t n, bool back);
  void hotPlugMdt(const uint8_t* d, size_t n);
  void hotPlugAt(uint8_t* d, size_t n);

  void svcStep(uint16_t control, uint16_t d0, uint16_t d1);
  uint16_t svcStatus() const;
  uint16_t sDevWord() const;
  bool svcOn() const;
  void svcFail(uint16_t code);
  uint16_t readElement(unsigned element, std::vector<uint8_t>& out);
  uint16_t finishWrite();
  void afterWrite(uint32_t idn, Param& p);
  void commandWritten(uint32_t idn, Param& p, uint16_t value);
  void commandDone(uint32_t idn, Param& p);

  // The I/O station's parts.
  void stationLayout();
  void refreshStationCodes();
  // A module's IDN made on first use; null when it names no module.
  Param* moduleIdn(uint32_t idn);
  uint16_t stationStatus() const;

  void handleIp(int port, const std::vector<uint8_t>& f, std::vector<Out>& out);
  std::vector<uint8_t> ethFrame(const uint8_t* dst, uint16_t type, const std::vector<uint8_t>& payload) const;
  std::vector<uint8_t> arpFrame(uint16_t op, const uint8_t* tha, const uint8_t* tpa) const;
  std::vector<uint8_t> echoFrame(const uint8_t* dstMac, const uint8_t* dstIp, uint8_t type, uint16_t id,
                                 uint16_t seq, const uint8_t* payload, size_t n) const;
  std::vector<uint8_t> udpFrame(const uint8_t* dstMac, const uint8_t* dstIp, uint16_t srcPort, uint16_t dstPort,
                                const uint8_t* data, size_t n) const;
  void ipConfig(uint8_t (&ip)[4]) const;
  // A UDP datagram for the slave: ports, lengths and checksum checked.
  void handleUdp(int port, const uint8_t* srcMac, const uint8_t* ip, size_t ihl, size_t total, std::vector<Out>& out);
  void tftpRequest(int port, const uint8_t* srcMac, const uint8_t* srcIp, uint16_t srcPort, const uint8_t* d,
                   size_t n, std::vector<Out>& out);
  void tftpData(int port, const uint8_t* d, size_t n, std::vector<Out>& out);
  void tftpDone();
  void resetTelegram(const uint8_t* d, size_t n);
  void firmwareKept(const char* reason);
  std::string deviceId() const;

  Kind m_kind;
  uint32_t m_logbookNumber = 0;  // the last entry sent
  unsigned m_logbookAcks = 0;
  uint16_t m_driveInputs = 0;
  uint16_t m_address;
  uint8_t m_mac[6];
  bool m_link[2] = {true, false};
  std::map<uint32_t, Param> m_idns;
  bool m_commandsRunning = false;  // some parameter's command counts cycles

  // Cycle and phase.
  uint64_t m_cycles = 0;
  bool m_atSeen = true;  // an AT passed since the cycle began
  int m_phase = -1;
  bool m_announced = false;
  int m_sign = -1;  // the phase whose sign is shown; -1 none
  int m_signTarget = -1;
  unsigned m_signLag = 0;
  Faults m_faults;
  int m_pendingAddress = -1;
  unsigned m_posP = 0, m_posS = 0;
  uint8_t m_outbound[256] = {};  // MST byte 0 -> port it came in at on its way out (0 none)
  int m_innerPort = 1;
  uint8_t m_outerSeen = 0;  // this cycle: 2 P, 3 S telegrams at the outer port
  uint8_t m_outerState = 0;

  // Device words and topology.
  uint16_t m_cDev = 0;
  bool m_cDevSeen = false;
  uint16_t m_pendingTopo = 0xFFFF;  // command to follow at the next cycle
  uint16_t m_echo = 0;              // S-DEV bit 14
  Topo m_topo = Topo::Auto;

  // Service channel.
  uint16_t m_lastMhs = 0;
  uint16_t m_ahs = 0;
  unsigned m_busyLeft = 0;
  uint16_t m_svcError = 0;
  uint16_t m_svcData[2] = {};
  bool m_open = false;
  uint32_t m_idn = 0;
  int m_rdElement = -1;
  std::vector<uint8_t> m_rd;
  size_t m_rdPos = 0;
  bool m_writing = false;
  std::vector<uint8_t> m_wr;
  std::vector<Written> m_written;
  std::map<uint32_t, unsigned> m_commandsDone;

  // Cyclic data.
  bool m_toggle = false;
  double m_position = 0;     // the shaft, on the command's path
  double m_commandPath = 0;  // the command with its range crossings undone
  int32_t m_lastCommand = 0;
  bool m_following = false;
  uint32_t m_moduloIncrements = 524288;
  uint64_t m_tauNs = 10000000;
  uint16_t m_statusBits = 0;

  // IP host.
  struct PendingEcho {
    uint8_t ip[4];
    uint8_t hop[4];  // whose MAC it waits for
    uint16_t id, seq;
  };
  std::vector<PendingEcho> m_pendingEcho;
  std::map<uint32_t, std::vector<uint8_t>> m_arp;  // IP -> MAC
  std::vector<Out> m_own;
  unsigned m_echoReplies = 0;
  struct PendingUdp {
    uint8_t ip[4], hop[4];
    uint16_t srcPort, dstPort;
    std::vector<uint8_t> data;
  };
  std::vector<PendingUdp> m_pendingUdp;
  std::vector<Datagram> m_udpIn;
  unsigned m_ipDropped = 0;

  // Firmware.
  struct Transfer {
    bool active = false;
    uint8_t ip[4] = {}, mac[6] = {};
    int port = 1;  // the bus port it came in at
    uint16_t clientPort = 0, tid = 0, block = 0;
    std::vector<uint8_t> image;
    uint64_t lastNs = 0;
    bool cut = false;    // stops answering at the cut block
    bool silent = false;  // cut: no more answers
  };
  Transfer m_tftp;
  uint16_t m_nextTid = 0xC000;
  bool m_cutArmed = false;
  bool m_holding = false;  // a checked image waits for the reset telegram
  std::vector<uint8_t> m_heldImage;
  uint32_t m_heldVersion = 0;
  std::string m_store;
  uint32_t m_restartMs = kDefaultRestartMs;
  bool m_restarting = false;
  uint64_t m_restartEndNs = 0;
  uint64_t m_nowNs = 0;

  // I/O station.
  Station m_station;
  std::vector<uint8_t> m_in, m_out;
  uint16_t m_ioControl = 0;

  // Hot plug.
  bool m_hotPlugged = false;
  uint8_t m_hpState = 0;  // 0 waiting, 1 scanned, 2 addressed, 3 channel open
  uint8_t m_hpSeq = 0;
  bool m_hpRunning = false;  // the master's field shows its procedure (control bit 9)
  bool m_hpMasterOn = false;  // ... and that it takes slaves in (control bit 15)
  uint16_t m_hpAck = 0;  // status to answer, 0 none
  uint16_t m_hpMdtSvc = 0, m_hpAtSvc = 0;
};
