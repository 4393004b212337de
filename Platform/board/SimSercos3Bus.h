#pragma once
// The Sercos III bus of the board: the cables between the master core's
// two ports and the slaves, the slaves themselves, faults on the cables and
// a capture of every frame at the core's ports. It has no registers and no
// thread: a frame the core sends passes the slaves while the core sends it,
// in the core's tick, and comes back to the core in the same step. Its test
// side takes the core's lock, so runs on the virtual clock repeat.
//
// Cabling. The slaves sit in ring order: the core's P1 is cabled to the
// first slave's port 1, each slave's port 2 to the next one's port 1 and
// the last slave's port 2 to the core's P2. A topology is that ring with
// cables left out: a line on P1 lacks the last cable, a line on P2 the
// first one (its far end is listed first), a double line the cable before
// its first slave on P2's side. A cable is numbered by the slave before it
// in ring order: cable 0 leaves the core's P1, cable n (n slaves) reaches
// the core's P2. A plugged cable brings both ends' links up (the core's
// link bits, the slaves' port states); pulling it takes them down at once,
// so both sides become lines ending in loop-back. A slave past CP0 stays
// in loop-back after the cable is plugged again until the master commands
// fast forward through C-DEV.
//
// Timing. A frame arriving back at the core carries the time it spent on
// the bus: a fixed delay for every pass through a slave (a line of n
// slaves: 2n - 1 passes, the last one turning it round; a ring: n). The core's ring run-time register then
// holds the TCNT at which the port's synchronisation telegram came back.
//
// Description file, read when the board is built from "SIM/SERCOS3.INI" on
// the card, one key=value a line (";" or "#" starts a comment):
//   [Bus]   Topology = LineP1 | LineP2 | DoubleLine | Ring
//           SlaveDelay = ns per slave passed (default 700)
//           P2First = the section of the first slave on P2's side
//                     (double line; ring order as above)
//           Capture = card name of a capture file
//           ClockPpm = the master core's crystal against the layer's
//                     clock, ppm, -1000..1000 (default 0; see the core)
//   [Ring]  (the older bus's file, "SIM/SERCOS2.INI") Chip = SERCON410B |
//           SERCON816 | SERCON816-2K, SlowClock = 0|1, RingDelay = µs
//           (0..65535)
//   [<name>] one section per slave, in ring order from P1:
//           Address (required, 0..65535: out-of-range and duplicate
//           addresses are the master's to find), Kind = Drive | Io | Supply
//           | IntegratedDrive | IoStation | Safety,
//           VendorCode (S-0-1300.0.3), DeviceName (.0.4), VendorDeviceId
//           (.0.5), HardwareRevision (.0.8), Firmware (.0.9),
//           LoaderRevision (.0.10), SerialNumber (.0.12), FspType
//           (S-0-1302.0.3), OptionWord (P-0-1031), Scp = list of S-0-1000
//           words, Connections = entries of S-0-1051, TimeConstant (ns,
//           drive model), Modulo (increments of the drive's modulo range,
//           0: none; 524288 by default), CommandCycles (procedure
//           commands), Mac; an IoStation's plugged modules: Modules = list
//           of 64-bit type codes in plug order (at most 255), CouplerCode,
//           InputBytes and OutputBytes (its images, 0..256), ModuleAttribute
//           (of its modules' other IDNs; 2 bytes by default); a Safety
//           controller's safe data sizes: SafeOut (S-0-1500.0.130) and
//           SafeIn (.131), bytes.
// Numbers are decimal or 0x hex. A line that cannot be read is printed on
// the console and leaves its slave out (in [Bus]: that key). Without a file
// there is no slave and both links are down.
//
// Capture: a classic pcap file (link type Ethernet, nanosecond stamps, no
// FCS) of every frame at both core ports in both directions, stamped with
// the bus time.
//
// Controls for a running talo4: plain words its shell sets by name
// ("name = n"), looked at every tick; 0 leaves the bus alone. The class-1
// words act when they change, so what the master does afterwards (a
// diagnosis reset clearing S-0-0011) is not undone by the control.
//   g_ulSimSercos3LoseCycles      the telegrams of the next n cycles are
//                                 lost on both ports (an AT loss the master
//                                 counts); the bus sets the word back to 0
//   g_ulSimSercos3Class1Address   the slave of that address takes
//   g_ulSimSercos3Class1Bits      the bits as its class-1 diagnostic
//                                 (S-0-0011) and status bit 13 with them
//   g_ulSimSercos3Class1Word      read back every tick: that slave's
//                                 S-0-0011 now (S-0-0099 clears it)
//   g_ulSimSercos3NoAtDataAddress the slave of that address produces no
//   g_ulSimSercos3NoAtDataCycles  connection data for the next n cycles
//                                 (its telegrams still pass); the bus sets
//                                 the count back to 0
// The cable controls name a slave by its address; the bus acts once and
// sets the word back to 0. An address that is not on the bus (not pulled,
// for the last one) is printed on the console and changes nothing.
//   g_ulSimSercos3OpenLink        pulls the cable leaving that slave's
//                                 port 2 (towards the core's P2 in ring
//                                 order: the next slave, or the core)
//   g_ulSimSercos3CloseLink       plugs that cable again
//   g_ulSimSercos3PullAddress     takes the slave off the bus with both
//                                 its cables; its neighbours' ports go down
//   g_ulSimSercos3PlugAddress     plugs a pulled slave back at its place,
//                                 both cables in, as a device just powered
//                                 up (CP0)
//   g_ulSimSercos3TftpCutAddress  that slave stops answering partway
//                                 through its next firmware transfer
//   g_ulSimSercos3LogbookAddress  that safety controller sends one
//                                 logbook entry (format 3, its next entry
//                                 number) where its logbook parameters
//                                 point; one that is off is printed
// The I/O station controls: g_ulSimSercos3IoAddress names a station; the
// bus then sets its input byte g_ulSimSercos3IoByte to the low byte of
// g_ulSimSercos3IoValue once (set those two first) and sets the address
// back to 0. A station that is not on the bus, or a byte it does not
// have, is printed on the console and changes nothing.
//   g_ulSimSercos3IoOutWord       read back every tick: the first four
//                                 output bytes (little-endian) of the
//                                 station named last, else of the first
//                                 I/O station on the bus
// The integrated drive controls: g_ulSimSercos3DriveInAddress names an
// integrated drive; the bus then gives it g_ulSimSercos3DriveInBits (bits
// 10 to 15) as its digital inputs (set the bits first) and sets the
// address back to 0.
//   g_ulSimSercos3DriveOutBits    read back every tick: bits 14 and 15 of
//                                 the ORIM control word of the drive
//                                 named last, else of the first
//                                 integrated drive on the bus
//   g_ulSimSercos3DriveLatchAddress that integrated drive reports one
//                                 rising-edge capture at
//                                 g_ulSimSercos3DriveLatchUs of its cycle
//                                 in each slot armed for it (acting once)
//
// Firmware store: with an NVRAM file, a slave with a SerialNumber keeps
// its installed firmware in "<NVRAM file>.fw-<serial number>".

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SimSercon.h"
#include "SimSercos3Core.h"
#include "SimSercos3Slave.h"

extern "C" {
extern uint32_t g_ulSimSercos3LoseCycles;
extern uint32_t g_ulSimSercos3Class1Address;
extern uint32_t g_ulSimSercos3Class1Bits;
extern uint32_t g_ulSimSercos3Class1Word;
extern uint32_t g_ulSimSercos3NoAtDataAddress;
extern uint32_t g_ulSimSercos3NoAtDataCycles;
extern uint32_t g_ulSimSercos3OpenLink;
extern uint32_t g_ulSimSercos3CloseLink;
extern uint32_t g_ulSimSercos3PullAddress;
extern uint32_t g_ulSimSercos3PlugAddress;
extern uint32_t g_ulSimSercos3IoAddress;
extern uint32_t g_ulSimSercos3IoByte;
extern uint32_t g_ulSimSercos3IoValue;
extern uint32_t g_ulSimSercos3IoOutWord;
extern uint32_t g_ulSimSercos3TftpCutAddress;
extern uint32_t g_ulSimSercos3LogbookAddress;
extern uint32_t g_ulSimSercos3DriveInAddress;
extern uint32_t g_ulSimSercos3DriveInBits;
extern uint32_t g_ulSimSercos3DriveOutBits;
extern uint32_t g_ulSimSercos3DriveLatchAddress;
extern uint32_t g_ulSimSercos3DriveLatchUs;
}

class SimSercos3Bus final : public SimDevice, public SimSercos3Core::Peer {
 public:
  enum class Topology : uint8_t { None, LineP1, LineP2, DoubleLine, Ring };

  static constexpr uint32_t kDefaultSlaveDelayNs = 700;
  // More slaves than a bus can address are refused.
  static constexpr size_t kMaxSlaves = 511;
  static constexpr const char* kDescriptionName = "SIM/SERCOS3.INI";

  struct SlaveSpec {
    std::string section;
    SimSercos3Slave::Kind kind = SimSercos3Slave::Kind::Drive;
    uint16_t address = 0;
    int32_t vendorCode = -1;  // -1: the slave's own
    std::string deviceName, vendorDeviceId, hardwareRevision, firmware, loaderRevision, serialNumber;
    int32_t fspType = -1;
    int64_t optionWord = -1;
    std::vector<uint16_t> scp;  // empty: the slave's own
    int connections = -1;
    uint64_t timeConstantNs = 0;  // 0: the slave's own
    int64_t modulo = -1;          // -1: the slave's own
    unsigned commandCycles = 0;
    bool hasMac = false;
    uint8_t mac[6] = {};
    SimSercos3Slave::Station station;  // an IoStation's
    uint16_t safeOut = 0, safeIn = 0;  // a Safety controller's data sizes
    bool hasIp = false;
    uint8_t ip[4] = {}, mask[4] = {};
    uint32_t restartMs = SimSercos3Slave::kDefaultRestartMs;
    int32_t ioModuleVersion = -1;  // an integrated drive's P-0-0703; -1 its own
  };
  struct Description {
    Topology topology = Topology::None;
    uint32_t slaveDelayNs = kDefaultSlaveDelayNs;
    size_t p2First = 0;   // double line: index of P2's first slave
    std::string capture;  // card name; empty: none
    int32_t clockPpm = 0;  // the master core's crystal
    std::vector<SlaveSpec> slaves;
    // [Ring] of the older bus's file: its ring controller chip.
    SimSerconChip serconChip = SimSerconChip::None;
    bool serconSlowClock = false;
    uint16_t serconRingDelayUs = 0;
  };
  // Reads a description; each line it cannot read is added to *errors.
  static Description parse(const std::string& text, std::vector<std::string>* errors);
  // The card file's description (name below the card root, as
  // kDescriptionName); false without a card or file. Each line it cannot
  // read (and a file too large) is printed on the console.
  static bool readCardFile(const char* name, Description* d, bool bPrint = true);

  SimSercos3Bus();
  ~SimSercos3Bus() override;

  // No registers: any access is a violation.
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  // Frames the slaves send of their own accord go to the core.
  void onTick(uint64_t tick) override;
  // Finds the core and builds the bus from the card's description.
  void boardBuilt() override;
  // The slaves' firmware stores go beside the NVRAM file.
  void keepStateBeside(const char* nvramPath) override;

  // The core's side (its lock held).
  void onFrame(int port, const std::vector<uint8_t>& frame, std::vector<SimSercos3Core::Arrival>& back) override;

  // Test side.
  // Replaces the slaves and cables; the capture named there is opened on
  // the card.
  void configure(const Description& d);
  size_t slaveCount();
  // The slave at a place in ring order (0-based); null past the end.
  SimSercos3Slave* slave(size_t index);
  // Pulls or plugs cable k (see above); false when there is none.
  bool setCable(size_t k, bool plugged);
  bool cable(size_t k);
  // The next k cycles' telegrams sent on a port are lost on the cable.
  void dropTelegrams(int port, unsigned cycles);
  // Plugs a slave at the end of the line on a core port (hot plug); null
  // when that port's side is closed (a ring).
  SimSercos3Slave* hotPlug(int port, const SlaveSpec& spec);
  // Captures into a host file; false when it cannot be written.
  bool startCapture(const std::string& hostPath);
  void stopCapture();
  uint64_t captured();  // frames written

 private:
  struct End {
    int node;  // -1 the core, else the slave's index
    int port;
  };
  struct Hop {
    End at;
    std::vector<uint8_t> frame;
    unsigned passes;
  };

  std::unique_ptr<SimSercos3Slave> makeSlave(const SlaveSpec& spec, size_t index);
  bool peerOf(End e, End* out) const;
  // Passes every frame of the work list on until it reaches the core or
  // ends; each slave pass takes one of the budget.
  size_t passBudget() const;
  void route(std::vector<Hop>& work, std::vector<SimSercos3Core::Arrival>& back, size_t& budget);
  void arrive(End at, const std::vector<uint8_t>& frame, unsigned passes, size_t& budget, std::vector<Hop>& work,
              std::vector<SimSercos3Core::Arrival>& back);
  void relink();
  void record(uint64_t ns, const std::vector<uint8_t>& frame);
  // The shell's controls (above), the core's lock held; true when a cable
  // changed (the links are then set again, without the lock).
  bool applyControls();
  bool applyCableControls();
  void applyIoControls();
  void applyDriveControls();
  // The slave of an address; -1 when none.
  int indexOf(uint32_t address) const;
  SimSercos3Slave* slaveAt(uint32_t address);
  bool openCapture(const std::string& hostPath);
  void closeCapture();

  SimSercos3Core* m_core = nullptr;
  std::string m_nvramPath;
  std::vector<std::unique_ptr<SimSercos3Slave>> m_slaves;  // ring order
  std::vector<bool> m_plugged;                              // cables, slaves + 1
  std::vector<SlaveSpec> m_specs;                           // as m_slaves
  struct Pulled {
    SlaveSpec spec;
    size_t place;      // its index in ring order when pulled
    uint16_t address;  // its address then
  };
  std::vector<Pulled> m_pulled;
  uint32_t m_slaveDelayNs = kDefaultSlaveDelayNs;
  unsigned m_dropLeft[2] = {};
  bool m_dropping[2] = {};
  FILE* m_capture = nullptr;
  uint64_t m_captured = 0;
  uint64_t m_captureBytes = 0;
  uint32_t m_class1Address = 0, m_class1Bits = 0;
  uint32_t m_ioAddress = 0;  // the station the out word reads; 0 the first
  uint32_t m_driveAddress = 0;  // the drive the out bits read; 0 the first
  // Kept between frames for their room (the core's lock held).
  std::vector<Hop> m_work;
  std::vector<SimSercos3Slave::Out> m_out;
};
