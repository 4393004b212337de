/*
 * Simulates a Sercos III slave with two ports: pass() takes a frame arriving at one port, lets the
 * slave read and fill it, and appends the frames that leave to a list. Sercos telegrams run
 * through handleSercos(), which follows the master's phase, serves the service channel and moves
 * cyclic data to and from the IDN table m_idns, the state that nearly all parts share. The first
 * MDT0 after an AT starts a new cycle, in which newCycle() advances delays, commands, topology and
 * the device model. Other frames reach a small IP host with ARP, echo, UDP and a TFTP firmware
 * update. Frames the slave starts itself wait in m_own until takeOwn(), and tick() must supply the
 * time for transfer time-outs and restarts. Entry points that touch shared state take a Guard,
 * while the internal helpers work under their caller's.
 */
#include "SimSercos3Slave.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SimSercos3Core.h"

namespace {

constexpr size_t kHeader = SimSercos3Core::kHeaderBytes;  // Ethernet header and MST
// connections() scans the structure instances 1 to 32 of S-0-1050; a connection set up at a higher
// instance is not found.
constexpr unsigned kMaxConnections = 32;
// Once the log is full, further writes still take effect but are no longer recorded.
constexpr size_t kMaxWritten = 4096;  // entries of the write log

// Sercos fields and IDN data are little-endian; the "be" pair below serves the Ethernet, IP and
// TFTP fields in network order.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16be(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void put16be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
// An IPv4 address as a number with its first byte highest, so that masks can be applied to it and
// it can serve as a map key: bytes 1, 2, 3, 4 give 0x01020304.
uint32_t key4(const uint8_t* ip) { return uint32_t(ip[0]) << 24 | ip[1] << 16 | ip[2] << 8 | ip[3]; }
// The service channel moves four bytes per step, so lengths are compared after rounding up: 5
// becomes 8, and 8 stays 8.
size_t roundUp4(size_t n) { return (n + 3) & ~size_t(3); }

// The safety controller's safe channels and logbook telegrams.
constexpr uint32_t kSafeChannels = 100;
constexpr uint32_t kLogbookEntry = 0x53, kLogbookAck = 0x54;
constexpr size_t kLogbookEntryBytes = 52;

// Keeps the low bytes and drops the rest without notice: le(0x12345, 2) gives 45 23. Zero bytes
// give an empty vector; more than 8 would shift past the 64-bit value.
std::vector<uint8_t> le(uint64_t v, unsigned bytes) {
  std::vector<uint8_t> out(bytes);
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

// The Internet checksum (one's complement of the one's-complement sum).
uint16_t inetSum(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i + 1 < n; i += 2) s += get16be(p + i);
  // An odd last byte counts as the high half of a word padded with zero.
  if (n & 1) s += uint32_t(p[n - 1]) << 8;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  // Over a block that already contains its correct checksum the result is 0, which is how
  // handleIp() tests an IP header.
  return static_cast<uint16_t>(~s);
}

}  // namespace

SimSercos3Slave::SimSercos3Slave(Kind kind, uint16_t address, const uint8_t (&mac)[6])
    : SimDevice("sercos3-slave"), m_kind(kind), m_address(address) {
  std::memcpy(m_mac, mac, 6);
  addDefaults();
  // Must come after addDefaults(), because it fills in connection lengths and module codes only
  // where those IDNs already exist.
  if (m_kind == Kind::IoStation) stationLayout();
  if (m_kind == Kind::Safety) {
    // The safe channels of its nodes k = 1 to 100: the node's number, its
    // station's address and the station's channel IDN.
    for (uint32_t k = 1; k <= kSafeChannels; ++k)
      for (uint32_t e : {130u, 131u, 132u}) {
        Param p;
        p.def.attribute = e == 130 ? kAttrLength2 : kAttrLength4;
        p.def.name = "Safe channel";
        p.def.data = le(0, e == 130 ? 2 : 4);
        m_idns[S(1507, k, e)] = p;
      }
  }
}

SimSercos3Slave::~SimSercos3Slave() = default;

// The slave has no register window, so reads and writes both end in the handlers for undefined
// accesses.
uint32_t SimSercos3Slave::read(uint32_t off, unsigned width) { return undefinedRead(off, width); }
void SimSercos3Slave::write(uint32_t off, uint32_t val, unsigned width) { undefinedWrite(off, val, width); }

// Turns a description entry into the bytes stored for its IDN. Lists are kept without their length
// head, which readElement() adds on reading.
std::vector<uint8_t> SimSercos3Slave::entryData(const IdnEntry& e) {
  // Text takes precedence over the attribute and is stored without its terminating NUL.
  if (e.text) return {e.text, e.text + std::strlen(e.text)};
  if (!isList(e.attribute)) return le(e.value, dataBytes(e.attribute));
  std::vector<uint8_t> out;
  // Bounded by the array as well as by the count, so an entry that claims more items than it can
  // hold stays within it.
  for (unsigned i = 0; i < e.itemCount && i < e.items.size(); ++i) {
    auto b = le(e.items[i], elementBytes(e.attribute));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

SimSercos3Slave::Param SimSercos3Slave::delivered(const IdnEntry& e) const {
  Param p;
  p.def.attribute = e.attribute;
  p.def.name = e.name;
  // Without a unit the text stays empty, and reading element 4 is answered with 0x4001.
  if (e.unit) p.def.unit = e.unit;
  p.def.data = entryData(e);
  p.def.listMax = e.listMax;
  p.def.readOnly = e.readOnly;
  // Entries without limits leave min and max empty: finishWrite() then skips the range check, and
  // reading elements 5 and 6 gives 0x5001 and 0x6001.
  if (e.limits) {
    p.def.min = le(e.min, dataBytes(e.attribute));
    p.def.max = le(e.max, dataBytes(e.attribute));
  }
  // The MAC and the Sercos address belong to this instance and replace whatever the description
  // holds. Since m_address is read at the time of the call, restoring S-0-1040 later gives the
  // address then in use.
  if (e.idn == S(1019)) p.def.data.assign(m_mac, m_mac + 6);
  if (e.idn == S(1040)) p.def.data = le(m_address, 2);
  return p;
}

void SimSercos3Slave::addDefaults() {
  for (const IdnEntry& e : description(m_kind)) m_idns[e.idn] = delivered(e);
}

// Replaces the whole parameter, so status, injected errors and command settings go back to their
// defaults along with the data. An IDN that the description does not contain is removed.
void SimSercos3Slave::restoreIdn(uint32_t idn) {
  Guard g(*this);
  for (const IdnEntry& e : description(m_kind)) {
    if (e.idn != idn) continue;
    m_idns[idn] = delivered(e);
    return;
  }
  m_idns.erase(idn);
}

// The pointer refers to the entry inside m_idns and must not be used after that entry has been
// erased.
SimSercos3Slave::Param* SimSercos3Slave::find(uint32_t idn) {
  auto it = m_idns.find(idn);
  return it == m_idns.end() ? nullptr : &it->second;
}

// For IDNs the caller expects to exist. A miss is reported as a violation and answered with a
// static blank that is reset at each miss, so what a caller writes into it is not kept.
SimSercos3Slave::Param& SimSercos3Slave::must(uint32_t idn) {
  Param* p = find(idn);
  if (!p) {
    violation("IDN 0x%08x is not defined", idn);
    static Param none;
    none = Param();
    return none;
  }
  return *p;
}

// Attribute bits 16..18 hold the length code: 1, 2 and 3 mean 2, 4 and 8 bytes. Other codes give
// 0, which callers take as "no fixed length".
unsigned SimSercos3Slave::dataBytes(uint32_t attribute) {
  switch ((attribute >> 16) & 7) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 0;
  }
}

// Codes 4 to 7 are lists with elements of 1, 2, 4 or 8 bytes: code 6 gives 1 << 2 = 4. Lower codes
// fall back to the fixed length.
unsigned SimSercos3Slave::elementBytes(uint32_t attribute) {
  const unsigned code = (attribute >> 16) & 7;
  if (code >= 4) return 1u << (code - 4);
  return dataBytes(attribute);
}

// Uses at most the first eight bytes; empty data read as 0, so an empty value and a zero value
// look the same to callers.
uint64_t SimSercos3Slave::getLe(const std::vector<uint8_t>& v) const {
  uint64_t x = 0;
  for (size_t i = 0; i < v.size() && i < 8; ++i) x |= uint64_t(v[i]) << (8 * i);
  return x;
}

// A fixed-length value as a number, sign-extended for signed types.
static int64_t numberOf(const std::vector<uint8_t>& v, uint32_t attribute) {
  uint64_t x = 0;
  for (size_t i = 0; i < v.size() && i < 8; ++i) x |= uint64_t(v[i]) << (8 * i);
  // Attribute bits 20..22 equal to 2 mark a signed number.
  const bool isSigned = ((attribute >> 20) & 7) == 2;
  // Fills the bits above the value with its sign: the two bytes FE FF become -2. Eight-byte values
  // are left out because they need no extension and a shift by 64 would be undefined.
  if (isSigned && !v.empty() && v.size() < 8 && (v.back() & 0x80)) x |= ~uint64_t(0) << (8 * v.size());
  // Unsigned values beyond INT64_MAX are clamped, so that a very large one does not turn negative
  // and pass below a minimum in finishWrite().
  if (!isSigned) return static_cast<int64_t>(x > uint64_t(INT64_MAX) ? uint64_t(INT64_MAX) : x);
  return static_cast<int64_t>(x);
}

// Replaces an existing IDN completely, including its status, injected errors and command settings.
void SimSercos3Slave::defineIdn(uint32_t idn, const Idn& def) {
  Guard g(*this);
  Param p;
  p.def = def;
  m_idns[idn] = p;
}

void SimSercos3Slave::removeIdn(uint32_t idn) {
  Guard g(*this);
  m_idns.erase(idn);
}

bool SimSercos3Slave::hasIdn(uint32_t idn) {
  Guard g(*this);
  return find(idn) != nullptr;
}

// Stores the bytes as they are, without the read-only, length and limit checks that finishWrite()
// applies to the master. List data are given without the length head.
void SimSercos3Slave::setIdnData(uint32_t idn, const std::vector<uint8_t>& data) {
  Guard g(*this);
  must(idn).def.data = data;
}

void SimSercos3Slave::setIdnValue(uint32_t idn, uint64_t value) {
  Guard g(*this);
  Param& p = must(idn);
  // IDNs without a fixed length, such as lists, receive four bytes.
  p.def.data = le(value, dataBytes(p.def.attribute) ? dataBytes(p.def.attribute) : 4);
}

// Leaves the stored data and limits untouched, so after a change of the length code they still
// have their old size until they are set again.
void SimSercos3Slave::setIdnAttribute(uint32_t idn, uint32_t attribute) {
  Guard g(*this);
  must(idn).def.attribute = attribute;
}

void SimSercos3Slave::setIdnLimits(uint32_t idn, uint64_t min, uint64_t max) {
  Guard g(*this);
  Param& p = must(idn);
  // Limits take the width of one element, so a list gets limits as wide as its items.
  const unsigned n = elementBytes(p.def.attribute);
  p.def.min = le(min, n);
  p.def.max = le(max, n);
}

// Without a value the minimum is removed: element 5 then answers 0x5001, and writes are no longer
// checked against a lower limit.
void SimSercos3Slave::setIdnMinimum(uint32_t idn, std::optional<uint64_t> min) {
  Guard g(*this);
  Param& p = must(idn);
  if (min) {
    p.def.min = le(*min, elementBytes(p.def.attribute));
  } else {
    p.def.min.clear();
  }
}

// Counts the data bytes only; the four-byte length head comes on top of it in svcStep().
void SimSercos3Slave::setIdnListMax(uint32_t idn, uint16_t bytes) {
  Guard g(*this);
  must(idn).def.listMax = bytes;
}

std::vector<uint8_t> SimSercos3Slave::idnData(uint32_t idn) {
  Guard g(*this);
  return must(idn).def.data;
}

int64_t SimSercos3Slave::idnValue(uint32_t idn) {
  Guard g(*this);
  const Param& p = must(idn);
  return numberOf(p.def.data, p.def.attribute);
}

uint16_t SimSercos3Slave::dataStatus(uint32_t idn) {
  Guard g(*this);
  return must(idn).status;
}

// The number of newCycle() calls a command stays running. With 0 it ends within the service
// channel step that starts it.
void SimSercos3Slave::setCommandCycles(uint32_t idn, unsigned cycles) {
  Guard g(*this);
  must(idn).cmdCycles = cycles;
}

// Counts the runs that reached commandDone() without an injected failure. A run of S-0-0127 counts
// even if its check then finds missing parameters and sets status 0xF.
unsigned SimSercos3Slave::commandsDone(uint32_t idn) {
  Guard g(*this);
  auto it = m_commandsDone.find(idn);
  return it == m_commandsDone.end() ? 0 : it->second;
}

// ZeroStatus and Hang are looked at when the command is written, Fail when it ends, so a Fail set
// during a running command still affects it.
void SimSercos3Slave::setCommandFault(uint32_t idn, CommandFault fault) {
  Guard g(*this);
  must(idn).cmdFault = fault;
}

// --- test side -------------------------------------------------------------

void SimSercos3Slave::setLink(int port, bool up) {
  Guard g(*this);
  if (port != 1 && port != 2) return;
  m_link[port - 1] = up;
  // Past CP0 a lost link makes the slave a line end looping back towards
  // the port it still has; it stays so, also once the link returns, until
  // the master commands fast forward.
  if (!up && m_phase > 0 && m_topo == Topo::Forward && m_link[2 - port]) {
    // With port 2 lost, the index 2 - port picks port 1's link, the inner port becomes 1 and the
    // line loops at P1. If the other port has no link either, the topology stays as it was.
    m_innerPort = 3 - port;
    m_topo = m_innerPort == 1 ? Topo::LoopP1 : Topo::LoopP2;
  }
}

bool SimSercos3Slave::link(int port) {
  Guard g(*this);
  return (port == 1 || port == 2) && m_link[port - 1];
}

// Takes effect at once, unlike a write of S-0-1040 over the service channel, which waits for the
// next CP0.
void SimSercos3Slave::setAddress(uint16_t address) {
  Guard g(*this);
  m_address = address;
  m_idns[S(1040)].def.data = le(address, 2);
}

uint16_t SimSercos3Slave::address() {
  Guard g(*this);
  return m_address;
}

SimSercos3Slave::Kind SimSercos3Slave::kind() { return m_kind; }

void SimSercos3Slave::setFaults(const Faults& faults) {
  Guard g(*this);
  m_faults = faults;
}

SimSercos3Slave::Faults SimSercos3Slave::faults() {
  Guard g(*this);
  return m_faults;
}

// With a code other than 0, svcStep() answers steps on the opened IDN with it, for reads and
// writes alike; 0 removes the error. Opening the IDN still works.
void SimSercos3Slave::setIdnError(uint32_t idn, uint16_t code) {
  Guard g(*this);
  must(idn).error = code;
}

// Applies to the next read of element 7 and is then used up; other elements are not affected.
void SimSercos3Slave::setIdnReadErrorOnce(uint32_t idn, uint16_t code) {
  Guard g(*this);
  must(idn).readErrorOnce = code;
}

void SimSercos3Slave::setTimeConstantNs(uint64_t ns) {
  Guard g(*this);
  // newCycle() divides by the time constant, so 0 becomes 1 ns, which makes the shaft follow
  // practically at once.
  m_tauNs = ns ? ns : 1;
}

void SimSercos3Slave::setDriveInputs(uint16_t bits) {
  Guard g(*this);
  // The six input channels occupy bits 10 to 15, and the remaining bits are dropped.
  m_driveInputs = bits & 0xFC00;
}

uint16_t SimSercos3Slave::driveOutputs() {
  Guard g(*this);
  const Param* ctrl = m_kind == Kind::IntegratedDrive ? find(P(409)) : nullptr;
  // The outputs are bits 14 and 15 of P-0-0409. Other kinds of slave, or a missing P-0-0409, read
  // as 0.
  return ctrl ? static_cast<uint16_t>(getLe(ctrl->def.data) & 0xC000) : 0;
}

// Stores a latch time in the slots armed in P-0-0411. The result tells whether the device has that
// control word, not whether a slot was armed: with none armed it is still true.
bool SimSercos3Slave::latchRisingEdge(uint32_t us) {
  Guard g(*this);
  Param* ctrl = m_kind == Kind::IntegratedDrive ? find(P(411)) : nullptr;
  if (ctrl == nullptr) return false;
  const uint16_t arm = static_cast<uint16_t>(getLe(ctrl->def.data));
  // Slot 0 is armed by bit 0 and reports in P-0-0412, slot 1 by bit 2 in P-0-0413. A time of 0x123
  // is stored as 0xA123; larger times are cut to 12 bits.
  for (unsigned slot = 0; slot < 2; ++slot) {
    Param* word = find(P(412 + slot));
    // Valid (bit 15), rising (bit 13), the time in the cycle (bits 0..11).
    if (word != nullptr && ((arm >> (2 * slot)) & 1u) != 0) word->def.data = le(0xA000u | (us & 0x0FFFu), 2);
  }
  return true;
}

// The length of the modulo range in increments; 0 turns the modulo handling in newCycle() off.
void SimSercos3Slave::setModulo(uint32_t increments) {
  Guard g(*this);
  m_moduloIncrements = increments;
}

// These bits are ORed into the status word in newCycle(), so a change shows from the next cycle. A
// completed S-0-0099 takes 0x2000 out again.
void SimSercos3Slave::setStatusBits(uint16_t bits) {
  Guard g(*this);
  m_statusBits = bits;
}

// Starts the hot-plug handshake from its first state. While it is on and the state is below 4,
// handleSercos() does not follow the phase byte.
void SimSercos3Slave::setHotPlugged(bool on) {
  Guard g(*this);
  m_hotPlugged = on;
  m_hpState = 0;
  m_hpAck = 0;
  m_hpRunning = m_hpMasterOn = false;
}

int SimSercos3Slave::phase() {
  Guard g(*this);
  return m_phase;
}

bool SimSercos3Slave::announced() {
  Guard g(*this);
  return m_announced;
}

unsigned SimSercos3Slave::topologyPosition() {
  Guard g(*this);
  // The place counted in the P telegram comes first; the S telegram's is used when P gave none.
  return m_posP ? m_posP : m_posS;
}

bool SimSercos3Slave::identifying() {
  Guard g(*this);
  return m_cDev & 0x8000;
}

bool SimSercos3Slave::ringBit() {
  Guard g(*this);
  return m_cDev & 0x0800;
}

uint16_t SimSercos3Slave::cDev() {
  Guard g(*this);
  return m_cDev;
}

uint16_t SimSercos3Slave::sDev() {
  Guard g(*this);
  return sDevWord();
}

// S-DEV: bit 8 from CP2 on; a line end shows the state of its outer port
// in bits 10..11 (0 no link, 1 link, 2 P, 3 S telegrams seen) and its
// loop-back towards the inner port in bits 12..13 (1 P1, 2 P2; 0 fast
// forward), also when a lost link made it one; bit 14 echoes the last
// topology command's toggle.
uint16_t SimSercos3Slave::sDevWord() const {
  // The word stays 0 until the slave has signed CP2.
  if (m_sign < 2) return 0;
  uint16_t s = kSDevValid | m_echo;
  // Without a link at the far port the slave is a line end, even if its topology says forward.
  const bool forwarding = (m_topo == Topo::Auto || m_topo == Topo::Forward) && m_link[2 - m_innerPort];
  if (!forwarding) {
    const int outer = 3 - m_innerPort;
    // A linked outer port on which no telegram was seen counts as 1. With inner port 1 and P
    // telegrams seen outside, the word gets 2 << 10 | 0x1000 = 0x1800.
    const uint16_t state = m_link[outer - 1] ? (m_outerState ? m_outerState : 1) : 0;
    s |= static_cast<uint16_t>(state << 10 | (m_innerPort == 1 ? 0x1000 : 0x2000));
  }
  return s;
}

uint64_t SimSercos3Slave::cycles() {
  Guard g(*this);
  return m_cycles;
}

std::vector<SimSercos3Slave::Written> SimSercos3Slave::written() {
  Guard g(*this);
  return m_written;
}

void SimSercos3Slave::clearWritten() {
  Guard g(*this);
  m_written.clear();
}

// --- passing frames ----------------------------------------------------------

bool SimSercos3Slave::forwards(int port) const {
  // The argument is the arrival port and 2 - port is the index of the opposite one. Forwarding
  // needs a link there and no loop-back.
  return m_link[2 - port] && (m_topo == Topo::Auto || m_topo == Topo::Forward);
}

// Handles one frame arriving at a port and appends the frames that leave, with their ports, to
// out. The slave changes a telegram on its outbound pass only, apart from the CP0 count on the way
// back. With fcsKnownGood the caller vouches for the checksum and spares its computation.
void SimSercos3Slave::pass(int port, const std::vector<uint8_t>& frame, std::vector<Out>& out, bool fcsKnownGood) {
  Guard g(*this);
  if (port != 1 && port != 2) {
    violation("frame at port %d", port);
    return;
  }
  const int other = 3 - port;
  // 18 bytes are an Ethernet header and the FCS; anything shorter cannot be looked into.
  if (frame.size() < 18 || (!fcsKnownGood && !SimSercos3Core::fcsGood(frame))) {
    // A spoilt frame is passed on (or looped back) as it is; the receiver
    // counts it.
    if (forwards(port)) {
      out.push_back({other, frame});
    } else if (!((m_topo == Topo::LoopP1 && port == 2) || (m_topo == Topo::LoopP2 && port == 1))) {
      // Sent back unless it came in at the outer port of a commanded line end, where it is
      // dropped.
      out.push_back({port, frame});
    }
    return;
  }
  const bool sercos = get16be(frame.data() + 12) == SimSercos3Core::kEtherType;
  if (!sercos) {
    handleIp(port, frame, out);
    return;
  }
  if (frame.size() < kHeader + 4) return;
  // The first MST byte identifies the telegram: bit 7 is set for S and clear for P, bit 6 for an
  // AT, and bits 0..1 hold the number. As index into m_outbound it keeps the telegrams of a cycle
  // apart.
  const uint8_t key = frame[14];
  // Without its FCS, with room for the new one.
  std::vector<uint8_t> f;
  // Reserving the full size lets appendFcs() add its four bytes without a reallocation.
  f.reserve(frame.size());
  f.assign(frame.begin(), frame.end() - 4);
  // m_outbound holds the port at which this telegram came in on its way out. Stored as 1 and now
  // arriving at port 2, other is 1, so it is returning and must not be processed a second time.
  if (m_outbound[key] == other) {
    // On its way back to the master.
    m_outbound[key] = 0;
    // In CP0 the returning AT0 is counted on again, which changes its contents and so needs the
    // new FCS below.
    if (m_phase == 0 && (key & 0x40) && (key & 3) == 0) cp0(port, key >> 7, f.data() + kHeader, f.size() - kHeader, true);
    SimSercos3Core::appendFcs(f);
    out.push_back({other, std::move(f)});
    return;
  }
  if ((m_topo == Topo::LoopP1 && port == 2) || (m_topo == Topo::LoopP2 && port == 1)) {
    // Arrived at the outer port of a line end: only its port state notes it.
    m_outerSeen = (key & 0x80) ? 3 : 2;
    return;
  }
  // Must run before the frame leaves, because it writes this slave's answers into the AT.
  handleSercos(port, f, false);
  if (forwards(port)) {
    m_outbound[key] = static_cast<uint8_t>(port);
    SimSercos3Core::appendFcs(f);
    out.push_back({other, std::move(f)});
    return;
  }
  // Line end: back where it came from, and a copy out of a linked outer port.
  if (m_link[other - 1]) {
    // Taken before cp0() counts the returning telegram, so the copy leaves with the outbound
    // count.
    std::vector<uint8_t> copy;
    copy.reserve(frame.size());
    copy.assign(f.begin(), f.end());
    SimSercos3Core::appendFcs(copy);
    out.push_back({other, std::move(copy)});
  }
  // At a line end the way back starts here. An AT0 that arrives with count 3 is raised to 4 in
  // handleSercos() and to 5 here.
  if (m_phase == 0 && (key & 0x40) && (key & 3) == 0) cp0(port, key >> 7, f.data() + kHeader, f.size() - kHeader, true);
  SimSercos3Core::appendFcs(f);
  out.push_back({port, std::move(f)});
}

// Hands the slave's own frames over and empties the queue, so a frame goes out once.
void SimSercos3Slave::takeOwn(std::vector<Out>& out) {
  Guard g(*this);
  for (Out& o : m_own) out.push_back(std::move(o));
  m_own.clear();
}

// Runs once per bus cycle, before the new MDT0 is evaluated. Commands and drive values read from
// here on are therefore those of the cycle before.
void SimSercos3Slave::newCycle() {
  ++m_cycles;
  m_atSeen = false;
  // Shows what the outer port saw in the past cycle and starts collecting afresh, so S-DEV does
  // not change in mid-cycle.
  m_outerState = m_outerSeen;
  m_outerSeen = 0;
  // With a lag of 3 the new phase is signed in the third cycle after the change.
  if (m_signLag && --m_signLag == 0) m_sign = m_signTarget;
  if (m_busyLeft) --m_busyLeft;
  if (m_faults.noAtData) --m_faults.noAtData;
  m_toggle = !m_toggle;
  // The flag spares the walk through the whole IDN table in cycles without a running command.
  if (m_commandsRunning) {
    // A command that ends may start another one (which sets the flag again).
    m_commandsRunning = false;
    bool running = false;
    for (auto& [idn, p] : m_idns) {
      if (p.cmdLeft && !--p.cmdLeft) commandDone(idn, p);
      running = running || p.cmdLeft != 0;
    }
    m_commandsRunning = m_commandsRunning || running;
  }
  // A topology command read in the last cycle takes effect here. 0xFFFF means none is pending; a
  // real command holds only bits 12..14 and cannot equal it. With noEcho the command is discarded.
  if (m_pendingTopo != 0xFFFF && !m_faults.noEcho) {
    const int outer = 3 - m_innerPort;
    switch ((m_pendingTopo >> 12) & 3) {
      case 0:
        // Fast forward only towards a port with a link.
        if (m_link[outer - 1]) m_topo = Topo::Forward;
        break;
      case 1: m_topo = Topo::LoopP1; break;
      case 2: m_topo = Topo::LoopP2; break;
      default: break;
    }
    // The toggle is echoed even when fast forward was not possible for lack of a link; the master
    // sees the actual state in the other S-DEV bits.
    m_echo = m_pendingTopo & 0x4000;
  }
  m_pendingTopo = 0xFFFF;
  Param* cmd = find(S(47));
  Param* fb = find(S(51));
  Param* tcyc = find(S(1002));
  if (m_phase >= 3 && cmd && fb && tcyc) {
    // The shaft follows the command's path, which crosses the ends of the
    // 32-bit range and of the modulo range the shortest way, as a drive's
    // does; the feedback lies as far from the command as the shaft lags.
    const int32_t lCmd = static_cast<int32_t>(numberOf(cmd->def.data, cmd->def.attribute));
    // The difference is formed unsigned and then read as signed, so the step from 0x7FFFFFFF to
    // 0x80000000 counts as +1.
    int64_t d = static_cast<int32_t>(static_cast<uint32_t>(lCmd) - static_cast<uint32_t>(m_lastCommand));
    const int64_t m = m_moduloIncrements;
    // Takes the shorter way round the modulo range: with 3600 increments, going from 3590 to 10
    // gives -3580, which becomes +20. The first cycle has no earlier command to compare with and
    // skips this.
    if (m_following && m > 0) {
      if (d > m / 2) d -= m;
      if (d < -m / 2) d += m;
    }
    m_following = true;
    m_lastCommand = lCmd;
    m_commandPath += static_cast<double>(d);
    const double dt = static_cast<double>(getLe(tcyc->def.data));
    // First-order lag: a cycle time equal to the time constant closes about 63 % of the gap. Both
    // times must be in nanoseconds.
    m_position += (m_commandPath - m_position) * (1.0 - std::exp(-dt / static_cast<double>(m_tauNs)));
    // Only the lag is added to the command, so feedback stays in the command's range: command 1000
    // with a lag of -20 gives 980. Writing four bytes lets it wrap like the command.
    const int64_t llLag = std::llround(m_position - m_commandPath);
    fb->def.data = le(static_cast<uint64_t>(static_cast<int64_t>(lCmd) + llLag), 4);
  }
  if (Param* st = find(S(135))) {
    const uint16_t ctrl = find(S(134)) ? static_cast<uint16_t>(getLe(find(S(134))->def.data)) : 0;
    // A drive in CP4 is ready (bit 14); with drive on, enable and halt
    // released (0xE000) it follows its command in position control.
    uint16_t ready = 0;
    if (m_kind == Kind::Drive && m_phase == 4) ready = (ctrl & 0xE000) == 0xE000 ? 0xC008 : 0x4000;
    // Bits 8, 9 and 11 of the control word are mirrored. A drive in CP4 with control word 0xE100
    // reports 0xC008 | 0x0100 = 0xC108, plus the bits from setStatusBits().
    st->def.data = le(ready | (ctrl & 0x0B00) | m_statusBits, 2);
  }
  // Replaces the status word written just above, since this kind takes its readiness from P-0-0409
  // as well.
  if (m_kind == Kind::IntegratedDrive) {
    Param* st = find(S(135));
    Param* orim = find(P(410));
    const uint16_t ctrl = find(S(134)) ? static_cast<uint16_t>(getLe(find(S(134))->def.data)) : 0;
    const uint16_t orimCtrl = find(P(409)) ? static_cast<uint16_t>(getLe(find(P(409))->def.data)) : 0;
    uint16_t status = 0;
    if (m_phase == 4) {
      status = 0x4000;
      // Bit 8 of P-0-0409 raises the state from 0x4000 to 0x8000; control bits 14 and 15 together
      // raise it to 0xC008.
      if (orimCtrl & 0x0100) status = (ctrl & 0xC000) == 0xC000 ? 0xC008 : 0x8000;
    }
    if (st) st->def.data = le(status | (ctrl & 0x0B00) | m_statusBits, 2);
    if (orim) {
      const uint16_t o = static_cast<uint16_t>(getLe(orim->def.data));
      // A channel reads as input when its two bits in P-0-0702 have the
      // low one set (input or measuring input).
      const uint16_t ports = find(P(702)) ? static_cast<uint16_t>(getLe(find(P(702))->def.data)) : 0;
      uint16_t in = 0;
      // Channel 2, for example, tests bit 4 of P-0-0702 and passes on input bit 0x0400 << 2 =
      // 0x1000.
      for (unsigned ch = 0; ch < 6; ++ch)
        if ((ports >> (2 * ch)) & 1u) in |= static_cast<uint16_t>(m_driveInputs & (0x0400u << ch));
      // Bits 10..15 and bit 0 are rebuilt in each cycle; the remaining bits keep what was stored
      // before.
      const uint16_t kept = static_cast<uint16_t>(o & ~0xFC01u);
      orim->def.data = le(kept | in | (m_phase == 4 ? 1u : 0u), 2);
    }
  }
  if (m_kind == Kind::Supply) {
    Param* st = find(P(1009));
    Param* ctrl = find(P(1008));
    if (st && ctrl) {
      const uint16_t c = static_cast<uint16_t>(getLe(ctrl->def.data));
      // In CP4 the status repeats bits 0 and 15 of the control word beside 0x4000. Outside CP4 it
      // is 0, and the injected status bits do not show either.
      st->def.data = le(m_phase == 4 ? 0x4000u | (c & 0x8001u) | m_statusBits : 0u, 2);
    }
    Param* discharge = find(P(1063));
    Param* dischargeState = find(P(1067));
    if (discharge && dischargeState) dischargeState->def.data = le(getLe(discharge->def.data) != 0 ? 1u : 0u, 2);
  }
}

// Evaluates an outbound telegram: first the cycle and phase, then the hot-plug field, then the
// contents for the current phase. f comes without its FCS, so n is the length of the telegram's
// data.
void SimSercos3Slave::handleSercos(int port, std::vector<uint8_t>& f, bool back) {
  const uint8_t mst = f[14];
  const bool at = mst & 0x40;
  const unsigned number = mst & 3;
  uint8_t* d = f.data() + kHeader;
  const size_t n = f.size() - kHeader;
  if (!at && number == 0) {
    // On a ring the P and S copies of MDT0 both pass. The second one finds m_atSeen cleared and so
    // does not start another cycle.
    if (m_atSeen) {
      newCycle();
      m_innerPort = port;
    } else if (!(mst & 0x80)) {
      m_innerPort = port;  // the P telegram's port, when both come
    }
    // A slave being hot-plugged must not follow the running bus's phase before it has joined in
    // state 4.
    if (!(m_hotPlugged && m_hpState < 4)) phaseByte(f[15]);
  }
  if (at) m_atSeen = true;
  if (m_hotPlugged && m_hpState < 4) {
    // The hot-plug field takes the first eight bytes of telegram 0, so shorter data are left
    // alone.
    if (number == 0 && n >= 8) {
      if (at) {
        hotPlugAt(d, n);
      } else {
        hotPlugMdt(d, n);
      }
    }
    // From state 3 on the service channel is served too, at the places given by the hot-plug
    // words.
    if (m_hpState == 3) {
      if (at) {
        writeAt(number, d, n);
      } else {
        readMdt(number, d, n);
      }
    }
    return;
  }
  // enterPhase() sets phases from 0 to 15, so a negative value means that none has been entered
  // yet.
  if (m_phase < 0) return;
  if (m_phase == 0) {
    if (at && number == 0) cp0(port, mst >> 7, d, n, back);
    return;
  }
  // From CP3 on, a telegram whose length differs from the configured one is not evaluated; pass()
  // still sends it on.
  if (m_phase >= 3 && !telegramLengthOk(at, number, n)) return;
  if (at) {
    writeAt(number, d, n);
  } else {
    readMdt(number, d, n);
  }
}

// Bit 7 announces a phase change, and the low four bits name the phase. The change itself follows
// with the first byte whose bit 7 is clear, even if the number is the same as before.
void SimSercos3Slave::phaseByte(uint8_t b) {
  const int n = b & 0x0F;
  if (b & 0x80) {
    if (!m_announced) {
      m_announced = true;
      m_signLag = 0;
      // Withdrawing the sign also switches the service channel off, since svcOn() needs a sign of
      // at least 1 outside hot plug.
      if (m_faults.phase != PhaseFault::KeepOldSign) m_sign = -1;
    }
    return;
  }
  if (n != m_phase || m_announced) enterPhase(n);
}

// Takes up a new phase. m_phase changes at once; m_sign, which the service channel and the
// produced data depend on, can lag behind or stay away through the injected phase faults.
void SimSercos3Slave::enterPhase(int n) {
  const int old = m_phase;
  m_phase = n;
  m_announced = false;
  // The first C-DEV of the phase only sets the reference for its toggle bit and does not count as
  // a topology command.
  m_cDevSeen = false;
  m_echo = 0;
  if (n == 0) {
    // An address written to S-0-1040 is used from CP0 on, where the slaves report their addresses.
    if (m_pendingAddress >= 0) {
      m_address = static_cast<uint16_t>(m_pendingAddress);
      m_pendingAddress = -1;
    }
    m_posP = m_posS = 0;
    m_topo = Topo::Auto;
    // Clears the notes about telegrams under way, so one left over from the earlier phase is not
    // mistaken for a returning one.
    std::fill(std::begin(m_outbound), std::end(m_outbound), 0);
    // An IDN opened before CP0 must be opened again, and both handshake bits start from 0.
    m_open = false;
    m_rdElement = -1;
    m_writing = false;
    m_lastMhs = 0;
    m_ahs = 0;
    m_svcError = 0;
  } else if (old == 0) {
    // The line found in CP0 stays until the master commands otherwise.
    m_topo = m_link[2 - m_innerPort] ? Topo::Forward : (m_innerPort == 1 ? Topo::LoopP1 : Topo::LoopP2);
  }
  switch (m_faults.phase) {
    case PhaseFault::NeverNewSign: break;
    case PhaseFault::Lag:
      // A lag of 0 cycles signs the phase at once, as without the fault.
      if (m_faults.lagCycles) {
        m_signTarget = n;
        m_signLag = m_faults.lagCycles;
        break;
      }
      m_sign = n;
      break;
    default: m_sign = n; break;
  }
}

// CP0's address slots: on the way out the address goes into the slot the
// first word names and the word counts on; on the way back it counts once
// more. Bit 15 (the continuation of a double line's second port) stays.
void SimSercos3Slave::cp0(int port, uint8_t channel, uint8_t* d, size_t n, bool back) {
  if (n < 2) return;
  uint16_t w = get16(d);
  if (!back) {
    const unsigned slot = w & 0x7FFF;
    // Without the sign for CP0 the slave reports no address and notes no position, but it still
    // counts.
    if (m_sign == 0) {
      // -1 reports the true address; any other negative value leaves the slot untouched, and
      // values from 0 up are reported instead.
      const int fault = m_faults.address[port - 1];
      const int addr = fault == -1 ? m_address : fault;
      // Word 0 holds the counter, so slots start at 1. Slot 5 lies in bytes 10 and 11 and needs at
      // least 12 bytes of data.
      if (addr >= 0 && slot >= 1 && 2 * slot + 2 <= n) put16(d + 2 * slot, static_cast<uint16_t>(addr));
      if (channel == 0) {
        m_posP = slot;
      } else {
        m_posS = slot;
      }
    }
  }
  // The count stays within 15 bits, so an overflow cannot change bit 15.
  w = static_cast<uint16_t>((w & 0x8000) | ((w + 1) & 0x7FFF));
  put16(d, w);
}

// Tells where the slave's fields lie in the telegrams: by the hot-plug words while joining, by
// line position in CP1 and CP2, and otherwise by the configured IDNs. Fields without a place stay
// invalid and are skipped by readMdt() and writeAt().
SimSercos3Slave::Layout SimSercos3Slave::layout() const {
  Layout l;
  if (m_hotPlugged && m_hpState == 3) {
    l.svcMdt = {true, unsigned(m_hpMdtSvc >> 12) & 3, m_hpMdtSvc & 0xFFFu};
    l.svcAt = {true, unsigned(m_hpAtSvc >> 12) & 3, m_hpAtSvc & 0xFFFu};
    return l;
  }
  if (m_phase == 1 || m_phase == 2) {
    const unsigned p = m_posP ? m_posP : m_posS;
    // A slave that was given no position in CP0 has no slot to use.
    if (!p) return l;
    // A telegram serves 128 positions. Position 130 lies in telegram 1 at index 2: service channel
    // at 12, C-DEV and S-DEV at 768 + 8 = 776.
    const unsigned t = p / 128, i = p % 128;
    l.svcMdt = {true, t, 6 * i};
    l.svcAt = {true, t, 6 * i};
    l.cDev = {true, t, 768 + 4 * i};
    l.sDev = {true, t, 768 + 4 * i};
    return l;
  }
  auto place = [this](uint32_t idn) {
    auto it = m_idns.find(idn);
    Place pl;
    if (it == m_idns.end()) return pl;
    const uint16_t w = static_cast<uint16_t>(getLe(it->second.def.data));
    // A zero word means that the place has not been configured. Otherwise bits 12..13 give the
    // telegram and bits 0..11 the offset: 0x1020 is telegram 1, offset 32.
    if (!w) return pl;
    pl = {true, unsigned(w >> 12) & 3, w & 0xFFFu};
    return pl;
  };
  l.cDev = place(S(1009));
  l.sDev = place(S(1011));
  l.svcMdt = place(S(1013));
  l.svcAt = place(S(1014));
  return l;
}

bool SimSercos3Slave::telegramLengthOk(bool at, unsigned number, size_t length) const {
  auto it = m_idns.find(at ? S(1012) : S(1010));
  if (it == m_idns.end()) return false;
  const auto& v = it->second.def.data;
  // The IDN holds one 16-bit length per telegram; a telegram beyond the end of the list is
  // refused.
  if (v.size() < 2 * (number + 1)) return false;
  return get16(v.data() + 2 * number) == length;
}

// Takes this slave's parts out of an MDT: a service channel step, the device control word and,
// from CP3 on, the consumed connections. A field that does not fit into the data is skipped.
void SimSercos3Slave::readMdt(unsigned number, uint8_t* d, size_t n) {
  const Layout l = layout();
  if (l.svcMdt.valid && l.svcMdt.telegram == number && l.svcMdt.offset + 6 <= n) {
    const uint8_t* s = d + l.svcMdt.offset;
    svcStep(get16(s), get16(s + 2), get16(s + 4));
  }
  if (l.cDev.valid && l.cDev.telegram == number && l.cDev.offset + 2 <= n) {
    const uint16_t c = get16(d + l.cDev.offset);
    // A topology command counts only when bit 14 has changed since the last word. It is kept with
    // its toggle until newCycle() carries it out.
    if (m_cDevSeen && ((c ^ m_cDev) & 0x4000)) m_pendingTopo = c & 0x7000;
    m_cDev = c;
    m_cDevSeen = true;
  }
  if (m_phase < 3) return;
  // Consumed: the data after the connection's control word go into the
  // IDNs of its configuration list.
  for (const Connection& c : connections(false, number)) {
    if (c.image) {
      // Control word, I/O control word, output bytes.
      if (c.base + 4 > n) continue;
      m_ioControl = get16(d + c.base + 2);
      // If the telegram ends early, the bytes that are there are copied and the rest of the image
      // keeps its old contents.
      const size_t k = std::min(m_out.size(), n - c.base - 4);
      std::memcpy(m_out.data(), d + c.base + 4, k);
      continue;
    }
    size_t at = c.base + 2;
    for (Param* p : c.idns) {
      const unsigned len = dataBytes(p->def.attribute);
      // Stops at an IDN without a fixed length or at the end of the data, because the offsets of
      // those after it would no longer be known.
      if (!len || at + len > n) break;
      // Cyclic values go in directly, without the limit and write-protection checks of the service
      // channel.
      p->def.data.assign(d + at, d + at + len);
      at += len;
    }
  }
}

// The connections of this slave in one telegram, from S-0-1050.x: set-up
// (.1: bit 15 active, bit 14 producer), telegram assignment (.3: bits
// 12..13 telegram, bit 11 MDT, bits 0..10 offset) and IDN list (.6).
std::vector<SimSercos3Slave::Connection> SimSercos3Slave::connections(bool produced, unsigned number) {
  std::vector<Connection> v;
  for (unsigned x = 1; x <= kMaxConnections; ++x) {
    Param* setup = find(S(1050, x, 1));
    Param* assign = find(S(1050, x, 3));
    Param* list = find(S(1050, x, 6));
    if (!setup || !assign || !list) continue;
    const uint16_t su = static_cast<uint16_t>(getLe(setup->def.data));
    const uint16_t ta = static_cast<uint16_t>(getLe(assign->def.data));
    // A produced connection needs set-up bits 15 and 14 set and the MDT bit clear, a consumed one
    // bit 15 alone and the MDT bit set. An assignment of 0x1820 means MDT 1, offset 32.
    if ((su & 0xC000) != (produced ? 0xC000 : 0x8000) || bool(ta & 0x800) == produced || ((ta >> 12) & 3) != number) {
      continue;
    }
    Connection c{ta & 0x7FFu, {}};
    // For an I/O station, set-up bit 4 maps the whole input or output image, and the IDN list is
    // then not read.
    c.image = m_kind == Kind::IoStation && (su & 0x10) != 0;
    for (size_t i = 0; !c.image && i + 4 <= list->def.data.size(); i += 4) {
      Param* p = find(static_cast<uint32_t>(getLe({list->def.data.begin() + i, list->def.data.begin() + i + 4})));
      // An unknown IDN ends the list, since its length and so the offsets after it are unknown.
      // The pointers collected here are meant for immediate use, before m_idns can lose entries.
      if (!p) break;
      c.idns.push_back(p);
    }
    v.push_back(std::move(c));
  }
  return v;
}

// Writes this slave's parts into an AT. The service channel and S-DEV are filled in before the
// checks below, so they are present even when no cyclic data are produced.
void SimSercos3Slave::writeAt(unsigned number, uint8_t* d, size_t n) {
  const Layout l = layout();
  if (l.svcAt.valid && l.svcAt.telegram == number && l.svcAt.offset + 6 <= n) {
    uint8_t* s = d + l.svcAt.offset;
    const uint16_t st = svcStatus();
    put16(s, st);
    // While the slave is busy or its channel is off, both data words are sent as 0; an error code
    // does go out, as data.
    const bool answer = st && !(st & kSvcBusy);
    put16(s + 2, answer ? m_svcData[0] : 0);
    put16(s + 4, answer ? m_svcData[1] : 0);
  }
  if (l.sDev.valid && l.sDev.telegram == number && l.sDev.offset + 2 <= n) {
    put16(d + l.sDev.offset, sDevWord());
  }
  // Cyclic data need the sign for CP3 or higher as well as the phase itself. The noAtData fault
  // counts down once per cycle in newCycle().
  if (m_phase < 3 || m_sign < 3 || m_faults.noAtData) return;
  // Produced: control word (bit 0 valid, bit 1 toggling with every new
  // production), then the IDNs of the configuration list.
  for (const Connection& c : connections(true, number)) {
    if (c.base + 2 > n) continue;
    // The word alternates between 1 and 3 from cycle to cycle, by which a receiver can tell new
    // data.
    put16(d + c.base, static_cast<uint16_t>(1 | (m_toggle ? 2 : 0)));
    if (c.image) {
      // I/O status word, input bytes.
      if (c.base + 4 > n) continue;
      put16(d + c.base + 2, stationStatus());
      std::memcpy(d + c.base + 4, m_in.data(), std::min(m_in.size(), n - c.base - 4));
      continue;
    }
    size_t at = c.base + 2;
    for (const Param* p : c.idns) {
      const unsigned len = dataBytes(p->def.attribute);
      // Data shorter than the attribute demands also end the connection, so memcpy() does not read
      // past them.
      if (!len || at + len > n || p->def.data.size() < len) break;
      std::memcpy(d + at, p->def.data.data(), len);
      at += len;
    }
  }
}

// --- I/O station ----------------------------------------------------------------

int32_t SimSercos3Slave::versionNumber(const std::string& t) {
  // Reads n decimal digits starting at a position; false if they reach past the text, include
  // another character or exceed 99.
  const auto field = [&t](size_t at, size_t n, int32_t* out) {
    if (at + n > t.size() || n == 0) return false;
    int32_t v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    *out = v;
    return v <= 99;
  };
  int32_t f = 0, x = 0, y = 0, z = 0;
  // A short text is read as major.minor: "1.23" gives 1 * 100 + 23 = 123. -1 stands for a text
  // that cannot be read.
  if (t.size() < 6) {
    const size_t dot = t.find('.');
    if (dot == std::string::npos || !field(0, dot, &x) || !field(dot + 1, t.size() - dot - 1, &y)) return -1;
    return x * 100 + y;
  }
  if (!field(1, 2, &f) || !field(4, 2, &x) || !field(7, 2, &y) || !field(10, 2, &z)) return -1;
  return f * 1000000 + x * 10000 + y * 100 + z;
}

// Takes over a new set of plugged modules and rebuilds what depends on it. Excess modules are cut
// off, byte counts are limited, and both process images start again at 0.
void SimSercos3Slave::setStation(const Station& st) {
  Guard g(*this);
  if (m_kind != Kind::IoStation) return;
  m_station = st;
  if (m_station.modules.size() > kMaxStationModules) m_station.modules.resize(kMaxStationModules);
  m_station.inputBytes = static_cast<uint16_t>(std::min<size_t>(st.inputBytes, kMaxStationBytes));
  m_station.outputBytes = static_cast<uint16_t>(std::min<size_t>(st.outputBytes, kMaxStationBytes));
  stationLayout();
}

SimSercos3Slave::Station SimSercos3Slave::station() {
  Guard g(*this);
  return m_station;
}

// The modules' parameters, the images and the connections' lengths after
// a change of the plugged modules: the parameters of modules no longer
// plugged go.
void SimSercos3Slave::stationLayout() {
  const uint32_t n = static_cast<uint32_t>(m_station.modules.size());
  const std::vector<IdnEntry> own = description(m_kind);
  for (auto it = m_idns.begin(); it != m_idns.end();) {
    // The top byte of an IDN is its structure instance, here the module's slot. Entries above the
    // last plugged slot go unless the device's own description lists them.
    const uint32_t si = it->first >> 24;
    const bool delivered =
        std::any_of(own.begin(), own.end(), [&](const IdnEntry& e) { return e.idn == it->first; });
    it = si > n && !delivered ? m_idns.erase(it) : std::next(it);
  }
  for (uint32_t s = 1; s <= n; ++s) {
    Param setup;
    setup.def.name = "Module safety set-up";
    setup.def.attribute = kAttrLength2;
    setup.def.data = le(0, 2);
    // try_emplace() leaves an existing set-up word alone, so it survives a change of the other
    // modules.
    m_idns.try_emplace(S(1507, s, 2), setup);
    for (uint32_t e : {130u, 131u, 132u}) moduleIdn(S(1507, s, e));
  }
  m_in.assign(m_station.inputBytes, 0);
  m_out.assign(m_station.outputBytes, 0);
  // Control and status words take four bytes, and the data are padded to an even length: 5 bytes
  // give 4 + 5 + 1 = 10.
  const auto length = [](size_t bytes) { return le(4 + bytes + (bytes & 1), 2); };
  if (Param* p = find(S(1050, 1, 5))) p->def.data = length(m_station.inputBytes);
  if (Param* p = find(S(1050, 2, 5))) p->def.data = length(m_station.outputBytes);
  refreshStationCodes();
}

// Rebuilds the list of module codes. It also runs when the master opens S-0-1500.0.3, because the
// vendor and firmware IDNs it depends on can change in the meantime.
void SimSercos3Slave::refreshStationCodes() {
  Param* list = find(S(1500, 0, 3));
  if (!list) return;
  const Param* vendor = find(S(1300, 0, 3));
  const Param* fw = find(S(1300, 0, 9));
  // The coupler's own code leads the list only for vendor 1 with a version number above 54, so
  // "0.55" qualifies and "0.54" does not.
  const bool coupler = vendor && getLe(vendor->def.data) == 1 && fw &&
                       versionNumber(std::string(fw->def.data.begin(), fw->def.data.end())) > 54;
  std::vector<uint8_t> codes;
  if (coupler) codes = le(m_station.couplerCode, 8);
  for (uint64_t c : m_station.modules) {
    // Codes are eight bytes long and are added whole; the list ends before the first that would
    // exceed its maximum.
    if (codes.size() + 8 > list->def.listMax) break;
    const auto b = le(c, 8);
    codes.insert(codes.end(), b.begin(), b.end());
  }
  list->def.data = codes;
}

// Finds a module's parameter or creates it on demand, so a plugged module answers for IDNs nobody
// defined. Slots that are not plugged, slot 0 and other kinds of slave give nullptr.
SimSercos3Slave::Param* SimSercos3Slave::moduleIdn(uint32_t idn) {
  const uint32_t si = idn >> 24;
  if (m_kind != Kind::IoStation || si == 0 || si > m_station.modules.size()) return nullptr;
  if (Param* p = find(idn)) return p;
  Param p;
  p.def.attribute = m_station.moduleAttribute;
  p.def.name = "Module parameter";
  if (isList(p.def.attribute)) {
    p.def.listMax = kMaxStationBytes;
  } else {
    // An attribute without a fixed length that is not a list gets two zero bytes.
    p.def.data.assign(dataBytes(p.def.attribute) ? dataBytes(p.def.attribute) : 2, 0);
  }
  return &(m_idns[idn] = p);
}

uint16_t SimSercos3Slave::stationStatus() const {
  // Bit 14 shows CP4, and bit 15 repeats bit 15 of the I/O control word last received.
  return static_cast<uint16_t>((m_phase == 4 ? 0x4000 : 0) | (m_ioControl & 0x8000));
}

bool SimSercos3Slave::setInputByte(size_t index, uint8_t value) {
  Guard g(*this);
  if (index >= m_in.size()) return false;
  m_in[index] = value;
  return true;
}

std::vector<uint8_t> SimSercos3Slave::inputBytes() {
  Guard g(*this);
  return m_in;
}

std::vector<uint8_t> SimSercos3Slave::outputBytes() {
  Guard g(*this);
  return m_out;
}

uint16_t SimSercos3Slave::ioControlWord() {
  Guard g(*this);
  return m_ioControl;
}

uint16_t SimSercos3Slave::ioStatusWord() {
  Guard g(*this);
  return stationStatus();
}

// --- hot plug ------------------------------------------------------------------

void SimSercos3Slave::hotPlugMdt(const uint8_t* d, size_t) {
  // The field holds an address, a control word and 32 bits of information, in this order.
  const uint16_t addr = get16(d);
  const uint16_t ctrl = get16(d + 2);
  const uint32_t info = get16(d + 4) | uint32_t(get16(d + 6)) << 16;
  m_hpRunning = (ctrl & 0x200) != 0;
  m_hpMasterOn = (ctrl & 0x8000) != 0;
  // Twelve low bits set address no single slave; the top four then number the scan. 0x2FFF is scan
  // number 2, which hotPlugAt() answers with 0x2001.
  if ((addr & 0x0FFF) == 0x0FFF) {
    const uint8_t seq = static_cast<uint8_t>(addr >> 12);
    // A number that changes after the answer means that the master took it. Before an answer the
    // slave only follows the number.
    if (m_hpState == 0 && m_hpAck && seq != m_hpSeq) {
      m_hpState = 1;  // the master took the answer and scans on
      m_hpAck = 0;
    } else if (m_hpState == 0) {
      m_hpSeq = seq;
    }
    return;
  }
  if (addr != m_address) return;
  const uint8_t code = ctrl & 0xFF;
  if (code == 0x80) {
    m_hpMdtSvc = static_cast<uint16_t>(info);
    m_hpAck = 0x80;
    // A repeated 0x80 does not throw a slave in state 2 back to state 1.
    if (m_hpState < 2) m_hpState = 1;
  } else if (code == 0x81) {
    m_hpAtSvc = static_cast<uint16_t>(info);
    m_hpAck = 0x81;
    m_hpState = 2;
  }
  // State 2 is reached by code 0x81, which gives the service channel's place in the AT, so the
  // channel cannot open before that place is known.
  if ((ctrl & 0x100) && m_hpState == 2) {
    // Control bit 8: the service channel opens, as in CP2.
    m_hpState = 3;
    m_phase = 2;
    // Handshake and open IDN start from scratch, as on entering CP0. With m_phase at 2,
    // finishWrite() applies the write protection of CP2.
    m_sign = 1;
    m_lastMhs = 0;
    m_ahs = 0;
    m_open = false;
    m_hpAck = 0;
  }
}

void SimSercos3Slave::hotPlugAt(uint8_t* d, size_t) {
  if (m_hpState == 0) {
    if (get16(d) != 0) return;  // someone before answered
    // Without a running scan the slave only reports its address with code 2, and only if the
    // master's bit 15 is set. Its state does not advance.
    if (!m_hpRunning) {
      if (!m_hpMasterOn) return;
      put16(d, m_address);
      put16(d + 2, 0x0002);
      return;
    }
    put16(d, m_address);
    put16(d + 2, static_cast<uint16_t>(1 | m_hpSeq << 12));
    m_hpAck = 1;
    return;
  }
  // Parameters received are acknowledged by returning their code, 0x80 or 0x81, beside the
  // address.
  if (m_hpAck >= 0x80) {
    put16(d, m_address);
    put16(d + 2, m_hpAck);
    return;
  }
  // A scanned line end closes the scan when nobody behind it answered.
  if (m_hpState == 1 && !m_link[2 - m_innerPort] && get16(d) == 0) put16(d, 0x0FFD);
}

// --- service channel ----------------------------------------------------------------

bool SimSercos3Slave::svcOn() const { return m_sign >= 1 || (m_hotPlugged && m_hpState == 3); }

// Builds the status word: valid and handshake bits, then busy or error. Busy hides an error until
// the delay is over, and 0 means that the channel is off.
uint16_t SimSercos3Slave::svcStatus() const {
  if (!svcOn()) return 0;
  uint16_t s = static_cast<uint16_t>(m_ahs | kSvcValid);
  if (m_busyLeft) return static_cast<uint16_t>(s | kSvcBusy);
  if (m_svcError) s |= kSvcError;
  return s;
}

// Ends the running read or write and puts the code where the data would be. The IDN stays open, so
// the master can go on with another step.
void SimSercos3Slave::svcFail(uint16_t code) {
  m_svcError = code;
  m_svcData[0] = code;
  m_svcData[1] = 0;
  m_rdElement = -1;
  m_writing = false;
}

// Carries out one step of the service channel. The answer is left in m_ahs, m_svcError and
// m_svcData, from where writeAt() puts it into the next AT.
void SimSercos3Slave::svcStep(uint16_t control, uint16_t d0, uint16_t d1) {
  if (!svcOn()) return;
  const uint16_t mhs = control & kSvcHandshake;
  // The same words arrive again in each cycle until the master goes on; only a changed handshake
  // bit is a new step.
  if (mhs == m_lastMhs) return;
  m_lastMhs = mhs;
  // The change has been noted above, so the swallowed step is not made up for if the fault is
  // lifted later.
  if (m_faults.noHandshake) return;
  m_ahs = mhs;
  m_busyLeft = m_faults.busyCycles;
  m_svcError = 0;
  m_svcData[0] = m_svcData[1] = 0;
  // Control bits 3..5 select the element of the IDN.
  const unsigned el = (control >> 3) & 7;
  const bool wr = control & kSvcWrite;
  const bool last = control & kSvcLast;
  if (el == 0) return;  // an idle step: the handshake only
  if (el == 1 && wr) {
    // Element 1 written opens an IDN; its 32 bits fit one step.
    m_rdElement = -1;
    m_writing = false;
    m_open = false;
    if (!last) return svcFail(0x1009);
    m_idn = d0 | uint32_t(d1) << 16;
    // moduleIdn() may create the parameter here, so opening an unknown IDN of a plugged module
    // succeeds.
    if (!find(m_idn) && !moduleIdn(m_idn)) return svcFail(0x1001);
    if (m_kind == Kind::IoStation && m_idn == S(1500, 0, 3)) refreshStationCodes();
    m_open = true;
    return;
  }
  // Looked up again at each step, because the test side may have removed the IDN after it was
  // opened.
  Param* p = m_open ? find(m_idn) : nullptr;
  if (!p) return svcFail(0x1001);
  if (p->error) return svcFail(p->error);
  if (wr) {
    m_rdElement = -1;
    // Only the data element can be written; an attempt on element 3 is answered with 0x3004.
    if (el != 7) return svcFail(static_cast<uint16_t>(el << 12 | 4));
    if (!m_writing) {
      m_writing = true;
      m_wr.clear();
    }
    const uint8_t bytes[4] = {uint8_t(d0), uint8_t(d0 >> 8), uint8_t(d1), uint8_t(d1 >> 8)};
    m_wr.insert(m_wr.end(), bytes, bytes + 4);
    // For a list the head and the maximum data are allowed, rounded up to whole steps: a maximum
    // of 10 bytes gives 14 and thus 16. The check at each step keeps m_wr from growing without
    // bound.
    const size_t limit = isList(p->def.attribute) ? roundUp4(4 + p->def.listMax) : roundUp4(dataBytes(p->def.attribute));
    if (m_wr.size() > limit) return svcFail(0x7003);
    if (!last) return;
    m_writing = false;
    // The value is checked and stored as a whole after the last step, so an aborted write leaves
    // the old one in place.
    if (const uint16_t code = finishWrite()) return svcFail(code);
    // The log keeps the bytes as they were sent, including a list's head and the padding.
    if (m_written.size() < kMaxWritten) m_written.push_back({m_idn, m_wr});
    return;
  }
  m_writing = false;
  if (el == 7 && p->readErrorOnce) {
    const uint16_t code = p->readErrorOnce;
    p->readErrorOnce = 0;
    return svcFail(code);
  }
  // The first step on an element takes a copy of it. A long list is read from that copy, so
  // changes made between the steps do not mix into it.
  if (m_rdElement != static_cast<int>(el)) {
    if (const uint16_t code = readElement(el, m_rd)) return svcFail(code);
    m_rdElement = static_cast<int>(el);
    m_rdPos = 0;
  }
  // Asking for more after the end is an error; it also makes the next read start from the
  // beginning.
  if (m_rdPos >= m_rd.size()) return svcFail(0x7003);
  uint8_t b[4] = {};
  for (size_t i = 0; i < 4 && m_rdPos + i < m_rd.size(); ++i) b[i] = m_rd[m_rdPos + i];
  m_rdPos += 4;
  m_svcData[0] = get16(b);
  m_svcData[1] = get16(b + 2);
  if (last) m_rdElement = -1;
}

uint16_t SimSercos3Slave::readElement(unsigned element, std::vector<uint8_t>& out) {
  // The caller must have made sure that the IDN exists, because the result of find() is used
  // unchecked.
  const Param& p = *find(m_idn);
  auto list = [&out](const std::vector<uint8_t>& v, size_t max) {
    // Lists and texts start with their current and their maximum length in bytes, two bytes each:
    // a name of three letters reads 03 00 03 00 and then the letters.
    out = le(v.size(), 2);
    auto m = le(max, 2);
    out.insert(out.end(), m.begin(), m.end());
    out.insert(out.end(), v.begin(), v.end());
  };
  switch (element) {
    case 1: out = le(p.status, 2); return 0;
    case 2:
      if (p.def.name.empty()) return 0x2001;
      list({p.def.name.begin(), p.def.name.end()}, p.def.name.size());
      return 0;
    case 3: out = le(p.def.attribute, 4); return 0;
    case 4:
      if (p.def.unit.empty()) return 0x4001;
      list({p.def.unit.begin(), p.def.unit.end()}, p.def.unit.size());
      return 0;
    case 5:
      if (p.def.min.empty()) return 0x5001;
      out = p.def.min;
      return 0;
    case 6:
      if (p.def.max.empty()) return 0x6001;
      out = p.def.max;
      return 0;
    case 7:
      if (isList(p.def.attribute)) {
        list(p.def.data, p.def.listMax);
      } else {
        out = p.def.data;
      }
      return 0;
    default: return 0x1009;
  }
}

// Checks the collected bytes and stores them; 0 means success, anything else is the error code for
// svcFail(). Nothing is stored before the checks are passed.
uint16_t SimSercos3Slave::finishWrite() {
  Param& p = *find(m_idn);
  const uint32_t a = p.def.attribute;
  if (p.def.readOnly || (a & kAttrProtected) == kAttrProtected) return 0x7004;
  // The protection bits for CP2, CP3 and CP4 follow one another, so the phase selects one by
  // shifting: CP3 shifts by 1.
  if (m_phase >= 2 && m_phase <= 4 && (a & (kAttrProtCp2 << (m_phase - 2)))) return 0x7005;
  std::vector<uint8_t> value;
  if (isList(a)) {
    if (m_wr.size() < 4) return 0x7002;
    // Only the current length from the head is used; the maximum length sent beside it is ignored.
    const uint16_t cur = get16(m_wr.data());
    if (cur > p.def.listMax) return 0x7003;
    if (cur % elementBytes(a)) return 0x7008;
    if (4u + cur > m_wr.size()) return 0x7002;
    // Padding up to the next multiple of four is accepted and no more: 5 data bytes make 9, so 12
    // bytes pass and 16 are too many.
    if (roundUp4(4u + cur) < m_wr.size()) return 0x7003;
    value.assign(m_wr.begin() + 4, m_wr.begin() + 4 + cur);
  } else {
    const unsigned len = dataBytes(a);
    if (m_wr.size() < len) return 0x7002;
    if (m_wr.size() > roundUp4(len)) return 0x7003;
    value.assign(m_wr.begin(), m_wr.begin() + len);
    const int64_t v = numberOf(value, a);
    if (!p.def.min.empty() && v < numberOf(p.def.min, a)) return 0x7006;
    if (!p.def.max.empty() && v > numberOf(p.def.max, a)) return 0x7007;
  }
  if (a & kAttrCommand) {
    const uint64_t v = getLe(value);
    // A command takes 0 to clear it and 3 to start it.
    if (v != 0 && v != 3) return 0x7008;
    p.def.data = value;
    commandWritten(m_idn, p, static_cast<uint16_t>(v));
    return 0;
  }
  p.def.data = value;
  // The IDN reads the new address at once, while the slave keeps the old one until enterPhase()
  // reaches CP0.
  if (m_idn == S(1040) && !m_faults.ignoreNewAddress) m_pendingAddress = static_cast<int>(getLe(value));
  return 0;
}

// A procedure command ends: 3 done, 0xF failed. The CP3 transition check
// fails when the CP2 layout parameters were not all written, naming them
// in S-0-0021; resetting class 1 diagnostics clears them.
void SimSercos3Slave::commandDone(uint32_t idn, Param& p) {
  p.status = p.cmdFault == CommandFault::Fail ? 0xF : 3;
  // An injected failure is not counted and has none of the effects below.
  if (p.status != 3) return;
  m_commandsDone[idn]++;
  if (idn == S(127)) {
    std::vector<uint8_t> invalid;
    for (uint32_t need : {S(1002), S(1009), S(1010), S(1011), S(1012), S(1013), S(1014)}) {
      Param* q = find(need);
      // A parameter that is missing or still 0 counts as not written.
      if (q && getLe(q->def.data) != 0) continue;
      auto b = le(need, 4);
      invalid.insert(invalid.end(), b.begin(), b.end());
    }
    // An empty result is stored as well and so clears what an earlier failed check left.
    if (Param* list = find(S(21))) list->def.data = invalid;
    if (!invalid.empty()) p.status = 0xF;
  } else if (idn == S(99)) {
    if (Param* c1 = find(S(11))) c1->def.data = le(0, 2);
    if (Param* c1 = find(P(501))) c1->def.data = le(0, 4);  // a supply's own class-1 word
    m_statusBits &= static_cast<uint16_t>(~0x2000);
  } else if (idn == S(128) && m_hotPlugged && m_hpState == 3) {
    // A hot-plugged slave joins the running bus.
    m_hpState = 4;
    m_phase = 4;
    m_sign = 4;
  }
}

// Starts or clears a procedure command; the status goes to 7 while it runs. A new write first
// drops the countdown of a command still running, so that one does not end later.
void SimSercos3Slave::commandWritten(uint32_t idn, Param& p, uint16_t value) {
  p.cmdLeft = 0;
  if (p.cmdFault == CommandFault::ZeroStatus) {
    p.status = 0;
    return;
  }
  if (value == 0) {
    p.status = kCmdCleared;
    return;
  }
  p.status = 7;
  // Stays at 7, since no countdown is started that could end it.
  if (p.cmdFault == CommandFault::Hang) return;
  if (p.cmdCycles == 0) {
    commandDone(idn, p);
    return;
  }
  p.cmdLeft = p.cmdCycles;
  // Without this flag newCycle() would not look at the countdown.
  m_commandsRunning = true;
}

// --- IP host ---------------------------------------------------------------------------

void SimSercos3Slave::ipConfig(uint8_t (&ip)[4]) const {
  auto it = m_idns.find(S(1020));
  std::memset(ip, 0, 4);
  if (it != m_idns.end() && it->second.def.data.size() >= 4) std::memcpy(ip, it->second.def.data.data(), 4);
}

std::vector<uint8_t> SimSercos3Slave::ethFrame(const uint8_t* dst, uint16_t type,
                                               const std::vector<uint8_t>& payload) const {
  std::vector<uint8_t> f(14);
  std::memcpy(f.data(), dst, 6);
  std::memcpy(f.data() + 6, m_mac, 6);
  put16be(f.data() + 12, type);
  f.insert(f.end(), payload.begin(), payload.end());
  // 60 bytes are the smallest Ethernet frame without its FCS, so shorter ones are padded with
  // zeros before the checksum is added.
  if (f.size() < 60) f.resize(60, 0);
  SimSercos3Core::appendFcs(f);
  return f;
}

std::vector<uint8_t> SimSercos3Slave::arpFrame(uint16_t op, const uint8_t* tha, const uint8_t* tpa) const {
  std::vector<uint8_t> a(28);
  // Hardware type Ethernet, protocol type IPv4, then their address lengths of 6 and 4 bytes.
  put16be(a.data(), 1);
  put16be(a.data() + 2, 0x0800);
  a[4] = 6;
  a[5] = 4;
  put16be(a.data() + 6, op);
  std::memcpy(a.data() + 8, m_mac, 6);
  uint8_t ip[4];
  ipConfig(ip);
  std::memcpy(a.data() + 14, ip, 4);
  std::memcpy(a.data() + 18, tha, 6);
  std::memcpy(a.data() + 24, tpa, 4);
  static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // A request (op 1) goes to everyone, because the target's MAC is not known yet; a reply goes to
  // the asker alone.
  return ethFrame(op == 1 ? kBroadcast : tha, 0x0806, a);
}

std::vector<uint8_t> SimSercos3Slave::echoFrame(const uint8_t* dstMac, const uint8_t* dstIp, uint8_t type,
                                                uint16_t id, uint16_t seq, const uint8_t* payload,
                                                size_t n) const {
  std::vector<uint8_t> ipd(20 + 8 + n);
  ipd[0] = 0x45;
  put16be(ipd.data() + 2, static_cast<uint16_t>(ipd.size()));
  ipd[8] = 64;
  ipd[9] = 1;  // ICMP
  uint8_t ip[4];
  ipConfig(ip);
  std::memcpy(ipd.data() + 12, ip, 4);
  std::memcpy(ipd.data() + 16, dstIp, 4);
  // The checksum is formed while its own field is still 0; the same holds for the ICMP one below.
  put16be(ipd.data() + 10, inetSum(ipd.data(), 20));
  uint8_t* icmp = ipd.data() + 20;
  icmp[0] = type;
  put16be(icmp + 4, id);
  put16be(icmp + 6, seq);
  if (n) std::memcpy(icmp + 8, payload, n);
  put16be(icmp + 2, inetSum(icmp, 8 + n));
  return ethFrame(dstMac, 0x0800, ipd);
}

// Passes on frames meant for others and serves those for this slave. f still has its FCS, so what
// is passed on goes out unchanged.
void SimSercos3Slave::handleIp(int port, const std::vector<uint8_t>& f, std::vector<Out>& out) {
  const int other = 3 - port;
  const bool toMe = std::memcmp(f.data(), m_mac, 6) == 0;
  const bool broadcast = std::all_of(f.begin(), f.begin() + 6, [](uint8_t b) { return b == 0xFF; });
  // A broadcast is both passed on and evaluated here.
  if (!toMe && m_link[other - 1]) out.push_back({other, f});
  if (!toMe && !broadcast) return;
  if (m_restarting) return;  // its IP host is down while it restarts
  uint8_t myIp[4];
  ipConfig(myIp);
  if (!key4(myIp)) return;  // no address yet
  const uint16_t type = get16be(f.data() + 12);
  const uint8_t* pl = f.data() + 14;
  const size_t n = f.size() - 18;
  if ((type == 0x0806 && n < 28) || (type == 0x0800 && n < 20)) {
    ++m_ipDropped;
    return;
  }
  if (type == 0x0806) {
    if (get16be(pl) != 1 || get16be(pl + 2) != 0x0800 || pl[4] != 6 || pl[5] != 4) return;
    const uint16_t op = get16be(pl + 6);
    // The sender's address is learned from requests as well as replies, so an answer to it needs
    // no ARP exchange.
    m_arp[key4(pl + 14)] = std::vector<uint8_t>(pl + 8, pl + 14);
    if (op == 1 && std::memcmp(pl + 24, myIp, 4) == 0) out.push_back({port, arpFrame(2, pl + 8, pl + 14)});
    if (op == 2) {
      // Echo requests that waited for this address go out now.
      for (auto it = m_pendingEcho.begin(); it != m_pendingEcho.end();) {
        if (key4(it->hop) == key4(pl + 14)) {
          out.push_back({port, echoFrame(pl + 8, it->ip, 8, it->id, it->seq, nullptr, 0)});
          it = m_pendingEcho.erase(it);
        } else {
          ++it;
        }
      }
      for (auto it = m_pendingUdp.begin(); it != m_pendingUdp.end();) {
        // Entries are matched by next hop rather than by destination, since several destinations
        // can wait for the one gateway.
        if (key4(it->hop) == key4(pl + 14)) {
          out.push_back({port, udpFrame(pl + 8, it->ip, it->srcPort, it->dstPort, it->data.data(), it->data.size())});
          it = m_pendingUdp.erase(it);
        } else {
          ++it;
        }
      }
    }
    return;
  }
  if (type != 0x0800) return;
  const size_t ihl = size_t(pl[0] & 0x0F) * 4;
  const size_t total = get16be(pl + 2);
  // Requires IPv4, a header of at least 20 bytes, a total length within the frame, at least 8
  // bytes behind the header and a correct header checksum.
  if ((pl[0] >> 4) != 4 || ihl < 20 || total > n || total < ihl + 8 || inetSum(pl, ihl) != 0) {
    ++m_ipDropped;
    return;
  }
  // UDP is handled before the test for the own MAC and address, because handleUdp() also accepts
  // broadcasts.
  if (pl[9] == 17) {
    handleUdp(port, f.data() + 6, pl, ihl, total, out);
    return;
  }
  if (!toMe || std::memcmp(pl + 16, myIp, 4) != 0 || pl[9] != 1) return;
  const uint8_t* icmp = pl + ihl;
  const size_t icmpLen = total - ihl;
  m_arp[key4(pl + 12)] = std::vector<uint8_t>(f.begin() + 6, f.begin() + 12);
  if (icmp[0] == 8) {
    // The reply returns the request's identifier, sequence number and payload unchanged.
    out.push_back({port, echoFrame(f.data() + 6, pl + 12, 0, get16be(icmp + 4), get16be(icmp + 6), icmp + 8,
                                   icmpLen - 8)});
  } else if (icmp[0] == 0) {
    ++m_echoReplies;
  }
}

void SimSercos3Slave::sendEchoRequest(const uint8_t (&ip)[4], uint16_t id, uint16_t seq) {
  Guard g(*this);
  uint8_t myIp[4];
  ipConfig(myIp);
  // Off the subnet the frame goes to the gateway's MAC.
  uint8_t mask[4] = {}, gw[4] = {};
  if (Param* p = find(S(1021)); p && p->def.data.size() >= 4) std::memcpy(mask, p->def.data.data(), 4);
  if (Param* p = find(S(1022)); p && p->def.data.size() >= 4) std::memcpy(gw, p->def.data.data(), 4);
  // Both addresses must agree in the bits the mask sets. With a mask of 0 there is nothing to
  // compare, and each target counts as local.
  const bool local = ((key4(ip) ^ key4(myIp)) & key4(mask)) == 0;
  const uint8_t* hop = local ? ip : gw;
  auto it = m_arp.find(key4(hop));
  if (it != m_arp.end()) {
    m_own.push_back({m_innerPort, echoFrame(it->second.data(), ip, 8, id, seq, nullptr, 0)});
    return;
  }
  // With the MAC unknown the request waits here and an ARP request goes out instead; the reply
  // releases it in handleIp(). Nothing repeats the ARP request by itself.
  PendingEcho e{};
  std::memcpy(e.ip, ip, 4);
  std::memcpy(e.hop, hop, 4);
  e.id = id;
  e.seq = seq;
  m_pendingEcho.push_back(e);
  static const uint8_t kZero[6] = {};
  m_own.push_back({m_innerPort, arpFrame(1, kZero, hop)});
}

unsigned SimSercos3Slave::echoReplies() {
  Guard g(*this);
  return m_echoReplies;
}

// --- UDP endpoint and firmware ---------------------------------------------------------

namespace {

constexpr uint16_t kTftpPort = 69;
constexpr uint16_t kResetPort = 35021;
constexpr size_t kUdpKept = 64;
constexpr size_t kTftpBlock = 512;
// The block at which a transfer marked for cutting falls silent.
constexpr uint16_t kCutBlock = 64;
constexpr uint64_t kTftpTimeoutNs = 5000000000ull;
constexpr uint32_t kResetMagic = 0x25418750;
constexpr char kUpdateName[] = "OrimTftpCommand_Update";

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The sum of the UDP pseudo header (addresses, protocol, length).
uint32_t pseudoSum(const uint8_t* src, const uint8_t* dst, size_t udpLen) {
  return uint32_t(get16be(src)) + get16be(src + 2) + get16be(dst) + get16be(dst + 2) + 17 + uint32_t(udpLen);
}

uint16_t udpSum(const uint8_t* src, const uint8_t* dst, const uint8_t* u, size_t n) {
  uint32_t s = pseudoSum(src, dst, n);
  for (size_t i = 0; i + 1 < n; i += 2) s += get16be(u + i);
  if (n & 1) s += uint32_t(u[n - 1]) << 8;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<uint16_t>(~s);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The drive file header: "Key: value" lines, LF-ended, CR ending a value.
bool driveHeader(const std::vector<uint8_t>& image, std::string* pDesc, uint32_t* pVersion, std::string* pType) {
  if (image.size() < 2) return false;
  // The first word counts the header text in 16-bit words and must be positive. A count of 100
  // puts the text in bytes 2 to 201, and the file must go on after it.
  const int16_t words = static_cast<int16_t>(get16(image.data()));
  if (words <= 0 || 2 + 2 * size_t(words) >= image.size()) return false;
  const std::string text(image.begin() + 2, image.begin() + 2 + 2 * words);
  *pVersion = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon).c_str();  // up to a NUL
    // Skips the colon and the character after it; a line that ends at the colon has an empty
    // value.
    std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
    value = value.substr(0, value.find('\r'));
    if (key == "Description") {
      *pDesc = value;
    } else if (key == "DevType") {
      *pType = value.c_str();
    } else if (key == "Version") {
      char* stop = nullptr;
      // The version is hexadecimal. No digits, or more than 32 bits, give 0, which checkImage()
      // refuses.
      const unsigned long long v = std::strtoull(value.c_str(), &stop, 16);
      *pVersion = stop != value.c_str() && v <= 0xFFFFFFFFull ? static_cast<uint32_t>(v) : 0;
    }
  }
  return true;
}

// An attribute of the XML header's "Firmware" element (names without
// regard to case); false when the element or the attribute is missing.
bool xmlAttribute(const std::string& header, const char* name, std::string* out) {
  // The search runs on a lower-case copy of the same length, so positions found there also hold in
  // the original, from which the value is taken.
  const std::string low = lower(header);
  size_t at = 0;
  for (;;) {
    at = low.find("<firmware", at);
    if (at == std::string::npos) return false;
    // The name must end here, so that a longer one such as "<firmwareset" is not taken for the
    // element.
    const char next = at + 9 < low.size() ? low[at + 9] : 0;
    if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/') break;
    at += 9;
  }
  const size_t close = low.find('>', at);
  if (close == std::string::npos) return false;
  const std::string want = lower(name);
  size_t p = at + 9;
  while (p < close) {
    while (p < close && std::isspace(static_cast<unsigned char>(low[p]))) ++p;
    const size_t nameEnd = low.find_first_of("= \t\r\n/>", p);
    if (nameEnd == std::string::npos || nameEnd >= close || nameEnd == p) return false;
    const std::string attr = low.substr(p, nameEnd - p);
    size_t q = nameEnd;
    while (q < close && std::isspace(static_cast<unsigned char>(low[q]))) ++q;
    if (q >= close || low[q] != '=') return false;
    ++q;
    while (q < close && std::isspace(static_cast<unsigned char>(low[q]))) ++q;
    if (q >= close || (low[q] != '"' && low[q] != '\'')) return false;
    // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
    const size_t valueEnd = low.find(low[q], q + 1);
    if (valueEnd == std::string::npos || valueEnd >= close) return false;
    if (attr == want) {
      *out = header.substr(q + 1, valueEnd - q - 1);
      return true;
    }
    p = valueEnd + 1;
  }
  return false;
}

}  // namespace

std::string SimSercos3Slave::versionText(uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c%02u.%02u.%02u.%02u", v % 100 == 0 ? 'V' : 'T', uint16_t(v / 1000000),
                uint16_t(v % 1000000 / 10000), uint16_t(v % 10000 / 100), uint16_t(v % 100));
  return buf;
}

// Decides whether an image fits this device and reads its version. On refusal the reason is
// "image" for unreadable contents or "family" for another device's firmware.
bool SimSercos3Slave::checkImage(Kind kind, const std::string& id, const std::vector<uint8_t>& image,
                                 uint32_t* pVersion, std::string* pReason) {
  *pVersion = 0;
  if (kind == Kind::Io) {
    // The XML header ends at the first NUL, and at least one byte must follow it.
    const auto nul = std::find(image.begin(), image.end(), uint8_t{0});
    if (nul == image.end() || nul + 1 == image.end()) return *pReason = "image", false;
    const std::string header(image.begin(), nul);
    std::string ver, mat;
    if (!xmlAttribute(header, "Ver", &ver) || !xmlAttribute(header, "Mat", &mat)) return *pReason = "image", false;
    size_t k = ver.find_first_not_of(' ');
    uint64_t v = 0;
    bool digits = false;
    // Stops as soon as the value leaves 32 bits, so the 64-bit number cannot overflow on a long
    // row of digits.
    for (; k < ver.size() && std::isdigit(static_cast<unsigned char>(ver[k])) && v <= 0xFFFFFFFFull; ++k, digits = true)
      v = v * 10 + uint64_t(ver[k] - '0');
    if (!digits || v == 0 || v > 0xFFFFFFFFull) return *pReason = "image", false;
    if (id.empty() || mat != id) return *pReason = "family", false;
    *pVersion = static_cast<uint32_t>(v);
    return true;
  }
  std::string desc, type;
  uint32_t v = 0;
  if (!driveHeader(image, &desc, &v, &type) || desc != "Drive Firmware" || v == 0) return *pReason = "image", false;
  // The kind gives the expected family, and a device identifier with a known beginning overrides
  // it.
  const char* family = kind == Kind::IntegratedDrive ? "KMR48/" : "TVR48/";
  if (id.rfind("KMR48", 0) == 0) family = "KMR48/";
  if (id.rfind("TVR48", 0) == 0) family = "TVR48/";
  if (type != family) return *pReason = "family", false;
  *pVersion = v;
  return true;
}

std::string SimSercos3Slave::deviceId() const {
  auto it = m_idns.find(S(1300, 0, 5));
  if (it == m_idns.end()) return {};
  // The detour through c_str() ends the text at the first NUL, so padding in the IDN does not
  // disturb comparisons.
  return std::string(it->second.def.data.begin(), it->second.def.data.end()).c_str();
}

std::vector<uint8_t> SimSercos3Slave::udpFrame(const uint8_t* dstMac, const uint8_t* dstIp, uint16_t srcPort,
                                               uint16_t dstPort, const uint8_t* data, size_t n) const {
  std::vector<uint8_t> ipd(20 + 8 + n);
  ipd[0] = 0x45;
  put16be(ipd.data() + 2, static_cast<uint16_t>(ipd.size()));
  ipd[8] = 64;
  ipd[9] = 17;
  uint8_t ip[4];
  ipConfig(ip);
  std::memcpy(ipd.data() + 12, ip, 4);
  std::memcpy(ipd.data() + 16, dstIp, 4);
  put16be(ipd.data() + 10, inetSum(ipd.data(), 20));
  uint8_t* u = ipd.data() + 20;
  put16be(u, srcPort);
  put16be(u + 2, dstPort);
  put16be(u + 4, static_cast<uint16_t>(8 + n));
  if (n) std::memcpy(u + 8, data, n);
  uint16_t sum = udpSum(ip, dstIp, u, 8 + n);
  // In UDP a checksum of 0 means that none was sent, so a computed 0 goes out as 0xFFFF.
  put16be(u + 6, sum == 0 ? 0xFFFF : sum);
  return ethFrame(dstMac, 0x0800, ipd);
}

void SimSercos3Slave::handleUdp(int port, const uint8_t* srcMac, const uint8_t* pl, size_t ihl, size_t total,
                                std::vector<Out>& out) {
  uint8_t myIp[4], mask[4] = {};
  ipConfig(myIp);
  if (Param* p = find(S(1021)); p && p->def.data.size() >= 4) std::memcpy(mask, p->def.data.data(), 4);
  const uint32_t dst = key4(pl + 16), me = key4(myIp);
  // The subnet's broadcast address has the host bits set: the own address ORed with the inverted
  // mask.
  const bool bcast = dst == 0xFFFFFFFFu || (key4(mask) != 0 && dst == (me | ~key4(mask)));
  if (dst != me && !bcast) return;
  const uint8_t* u = pl + ihl;
  const size_t n = total - ihl;
  const size_t len = get16be(u + 4);
  // A checksum of 0 was not formed by the sender and is not tested. The fragment mask leaves out
  // the "don't fragment" flag, so packets that carry it are accepted.
  if (len < 8 || len > n || (get16be(u + 6) != 0 && udpSum(pl + 12, pl + 16, u, len) != 0) ||
      (get16(pl + 6) & 0xFF3F) != 0) {  // fragments (flags and offset, network order read low-first)
    ++m_ipDropped;
    return;
  }
  const uint16_t srcPort = get16be(u), dstPort = get16be(u + 2);
  const uint8_t* d = u + 8;
  const size_t dn = len - 8;
  // Tested before the broadcast case, so a reset telegram sent to everyone is evaluated too. On a
  // safety controller a logbook acknowledgement uses the same port and is told apart by its 8
  // bytes and its type.
  if (dstPort == kResetPort) {
    if (m_kind == Kind::Safety && dn == 8 && get32(d + 4) == kLogbookAck) {
      ++m_logbookAcks;
      return;
    }
    resetTelegram(d, dn);
    return;
  }
  if (bcast) {
    // Broadcasts reach the endpoint; the servers answer only their own.
  } else if (dstPort == kTftpPort) {
    tftpRequest(port, srcMac, pl + 12, srcPort, d, dn, out);
    return;
  } else if (m_tftp.active && dstPort == m_tftp.tid) {
    // Data for the running transfer count only from the client that opened it; other senders are
    // dropped silently.
    if (key4(pl + 12) == key4(m_tftp.ip) && srcPort == m_tftp.clientPort) tftpData(port, d, dn, out);
    return;
  }
  m_arp[key4(pl + 12)] = std::vector<uint8_t>(srcMac, srcMac + 6);
  Datagram g{};
  std::memcpy(g.src, pl + 12, 4);
  g.srcPort = srcPort;
  g.dstPort = dstPort;
  g.data.assign(d, d + dn);
  m_udpIn.push_back(std::move(g));
  // Keeps the newest 64 datagrams; the oldest goes when nobody has fetched them with udpTaken().
  if (m_udpIn.size() > kUdpKept) m_udpIn.erase(m_udpIn.begin());
}

void SimSercos3Slave::tftpRequest(int port, const uint8_t* srcMac, const uint8_t* srcIp, uint16_t srcPort,
                                  const uint8_t* d, size_t n, std::vector<Out>& out) {
  // An error packet is opcode 5, a code and a NUL-ended text. It leaves from the next transfer
  // port without using that port up.
  auto error = [&](uint16_t code, const char* text) {
    std::vector<uint8_t> e = {0, 5, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    e.insert(e.end(), text, text + std::strlen(text) + 1);
    out.push_back({port, udpFrame(srcMac, srcIp, m_nextTid, srcPort, e.data(), e.size())});
  };
  // Opcode 2 is a write request, the one operation that opens a transfer here.
  if (n < 4 || get16be(d) != 2) {
    error(4, "Illegal TFTP operation");
    return;
  }
  // File name and mode: two NUL-ended texts within the packet.
  const char* p = reinterpret_cast<const char*>(d + 2);
  const size_t left = n - 2;
  // strnlen() stops at the end of the packet; a length equal to what is left means that the NUL is
  // missing.
  const size_t nameLen = strnlen(p, left);
  if (nameLen == left) return error(4, "Illegal TFTP operation");
  const size_t modeLen = strnlen(p + nameLen + 1, left - nameLen - 1);
  if (nameLen + 1 + modeLen == left) return error(4, "Illegal TFTP operation");
  const std::string name(p, nameLen), mode(p + nameLen + 1, modeLen);
  // One transfer runs at a time, and another client gets an error until it ends or times out. The
  // same client may start over.
  if (m_tftp.active && (key4(m_tftp.ip) != key4(srcIp) || m_tftp.clientPort != srcPort))
    return error(0, "Busy");
  if (m_tftp.active && m_tftp.block == 0) {
    // The request again (our acknowledgement was lost): the same answer.
    const uint8_t ack[4] = {0, 4, 0, 0};
    out.push_back({port, udpFrame(srcMac, srcIp, m_tftp.tid, srcPort, ack, 4)});
    return;
  }
  if (name != kUpdateName) return error(2, "Access violation");
  if (lower(mode) != "octet") return error(4, "Illegal TFTP operation");
  // A new transfer takes the place of an image still held.
  m_holding = false;
  m_heldImage.clear();
  // The file set aside for the old image goes too, so a restart cannot install it.
  if (!m_store.empty()) std::remove((m_store + ".new").c_str());
  m_tftp = Transfer{};
  m_tftp.active = true;
  std::memcpy(m_tftp.ip, srcIp, 4);
  std::memcpy(m_tftp.mac, srcMac, 6);
  m_tftp.port = port;
  m_tftp.clientPort = srcPort;
  m_tftp.tid = m_nextTid;
  // Transfer ports run from 0xC000 to 0xFFFF and then start again; a fresh one keeps late packets
  // of an earlier transfer out.
  m_nextTid = m_nextTid == 0xFFFF ? 0xC000 : static_cast<uint16_t>(m_nextTid + 1);
  m_tftp.lastNs = m_nowNs;
  // An armed cut applies to this transfer and is used up by it.
  m_tftp.cut = m_cutArmed;
  m_cutArmed = false;
  const uint8_t ack[4] = {0, 4, 0, 0};
  out.push_back({port, udpFrame(srcMac, srcIp, m_tftp.tid, srcPort, ack, 4)});
}

void SimSercos3Slave::tftpData(int port, const uint8_t* d, size_t n, std::vector<Out>& out) {
  if (n < 4 || get16be(d) != 3 || n > 4 + kTftpBlock || m_tftp.silent) return;
  const uint16_t block = get16be(d + 2);
  // Block numbers are 16 bits wide and go from 65535 on to 0, so long images are possible.
  const uint16_t next = static_cast<uint16_t>(m_tftp.block + 1);
  auto ack = [&](uint16_t b) {
    const uint8_t a[4] = {0, 4, static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)};
    out.push_back({port, udpFrame(m_tftp.mac, m_tftp.ip, m_tftp.tid, m_tftp.clientPort, a, 4)});
  };
  if (block == m_tftp.block) {
    ack(block);  // our acknowledgement was lost: once more
    return;
  }
  if (block != next) return;
  // A block with fewer than 512 data bytes ends the file; an image of exactly 1024 bytes therefore
  // needs a third, empty block.
  const bool last = n - 4 < kTftpBlock;
  // A file shorter than 64 blocks is cut at its last one, so a marked transfer does not complete.
  if (m_tftp.cut && (block == kCutBlock || last)) {
    m_tftp.silent = true;  // the transfer is cut: no more answers
    return;
  }
  if (m_tftp.image.size() + (n - 4) > kMaxImageBytes) {
    const char text[] = "Disk full";
    std::vector<uint8_t> e = {0, 5, 0, 3};
    e.insert(e.end(), text, text + sizeof text);
    out.push_back({port, udpFrame(m_tftp.mac, m_tftp.ip, m_tftp.tid, m_tftp.clientPort, e.data(), e.size())});
    // Dropping the transfer frees its data; the installed firmware is not touched.
    m_tftp = Transfer{};
    firmwareKept("too large");
    return;
  }
  m_tftp.image.insert(m_tftp.image.end(), d + 4, d + n);
  m_tftp.block = block;
  // Only a new block renews the time-out; repeated ones do not.
  m_tftp.lastNs = m_nowNs;
  // The last block is acknowledged before the image is checked, so the client sees a finished
  // transfer even if the image is then refused.
  ack(block);
  if (last) tftpDone();
}

void SimSercos3Slave::tftpDone() {
  // The image must be moved out before the transfer is reset, which would discard it.
  std::vector<uint8_t> image = std::move(m_tftp.image);
  m_tftp = Transfer{};
  uint32_t version = 0;
  std::string reason;
  if (!checkImage(m_kind, deviceId(), image, &version, &reason)) {
    firmwareKept(reason.c_str());
    return;
  }
  m_holding = true;
  m_heldImage = std::move(image);
  m_heldVersion = version;
  if (!m_store.empty()) {
    // Beside the installed one: it takes that one's place only at the restart.
    const std::string aside = m_store + ".new";
    FILE* f = std::fopen(aside.c_str(), "wb");
    // The version stands in the first line ahead of the image, where setFirmwareStore() reads it.
    const std::string line = versionText(version) + "\n";
    bool ok = f != nullptr && std::fwrite(line.data(), 1, line.size(), f) == line.size() &&
              std::fwrite(m_heldImage.data(), 1, m_heldImage.size(), f) == m_heldImage.size();
    // fclose() writes what is still buffered and can fail on it, so its result counts as well.
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::remove(aside.c_str());
      m_holding = false;
      m_heldImage.clear();
      firmwareKept("store");
      return;
    }
  }
  std::printf("Sercos III slave %u: firmware %s received, taken at the next reset\n", m_address,
              versionText(version).c_str());
  std::fflush(stdout);
}

// Starts the restart when the telegram is well formed, names this slave's MAC and an image is
// held. Telegrams that fail the first two tests are ignored without a message.
void SimSercos3Slave::resetTelegram(const uint8_t* d, size_t n) {
  if (n < 14 || get32(d) != kResetMagic || get32(d + 4) != 97 || get32(d + 8) != 1000) return;
  const size_t count = get16(d + 12);
  // The length must fit the number of MACs exactly: two of them give 14 + 12 = 26 bytes.
  if (count > 85 || n != 14 + 6 * count) return;
  bool named = false;
  for (size_t k = 0; k < count && !named; ++k) named = std::memcmp(d + 14 + 6 * k, m_mac, 6) == 0;
  if (!named) return;
  if (!m_holding) {
    firmwareKept("no image");
    return;
  }
  // From here until tick() ends the restart the IP host does not answer; Sercos telegrams are
  // still served.
  m_restarting = true;
  m_restartEndNs = m_nowNs + uint64_t(m_restartMs) * 1000000ull;
  m_tftp = Transfer{};
  std::printf("Sercos III slave %u: restarting with firmware %s\n", m_address, versionText(m_heldVersion).c_str());
  std::fflush(stdout);
}

void SimSercos3Slave::firmwareKept(const char* reason) {
  std::printf("Sercos III slave %u: firmware kept: %s\n", m_address, reason);
  std::fflush(stdout);
}

void SimSercos3Slave::tick(uint64_t nowNs) {
  Guard g(*this);
  // Transfers, restarts and logbook time stamps use this value, so they advance only as fast as
  // tick() is called.
  m_nowNs = nowNs;
  if (m_tftp.active && nowNs - m_tftp.lastNs >= kTftpTimeoutNs) {
    m_tftp = Transfer{};
    firmwareKept("time-out");
  }
  if (!m_restarting || nowNs < m_restartEndNs) return;
  m_restarting = false;
  const std::string text = versionText(m_heldVersion);
  // The new file takes the installed one's place in one step. If that fails, the version IDN keeps
  // its old text; without a store only the IDN changes.
  if (!m_store.empty() && std::rename((m_store + ".new").c_str(), m_store.c_str()) != 0) {
    std::printf("Sercos III slave %u: firmware store not written, firmware kept\n", m_address);
  } else {
    must(S(1300, 0, 9)).def.data.assign(text.begin(), text.end());
    std::printf("Sercos III slave %u: firmware %s taken\n", m_address, text.c_str());
  }
  std::fflush(stdout);
  // The held image is given up in either case, so another reset needs a new transfer.
  m_holding = false;
  m_heldImage.clear();
}

void SimSercos3Slave::setFirmwareStore(const std::string& path) {
  Guard g(*this);
  m_store = path;
  FILE* f = std::fopen(path.c_str(), "rb");
  // Without a file yet the version from the description stays, and the path is kept for later
  // transfers.
  if (f == nullptr) return;
  char line[80] = {};
  if (std::fgets(line, sizeof line, f) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Empty lines and versions of more than 64 characters are not taken over.
    if (!text.empty() && text.size() <= 64) {
      must(S(1300, 0, 9)).def.data.assign(text.begin(), text.end());
      std::printf("Sercos III slave %u: installed firmware %s\n", m_address, text.c_str());
      std::fflush(stdout);
    }
  }
  std::fclose(f);
}

void SimSercos3Slave::setRestartMs(uint32_t ms) {
  Guard g(*this);
  m_restartMs = ms;
}

void SimSercos3Slave::cutNextTransfer() {
  Guard g(*this);
  // A transfer that began just before the word was seen is still short of
  // its cut: it is the one cut.
  if (m_tftp.active && !m_tftp.cut && m_tftp.block < kCutBlock)
    m_tftp.cut = true;
  else
    m_cutArmed = true;
}

bool SimSercos3Slave::restarting() {
  Guard g(*this);
  return m_restarting;
}

void SimSercos3Slave::sendUdp(const uint8_t (&dst)[4], uint16_t srcPort, uint16_t dstPort,
                              const std::vector<uint8_t>& data) {
  Guard g(*this);
  // 1472 bytes are what a 1500-byte packet leaves after the IP and UDP headers. Larger data, and
  // data sent during a restart, are dropped without a report.
  if (m_restarting || data.size() > 1472) return;
  uint8_t myIp[4], mask[4] = {}, gw[4] = {};
  ipConfig(myIp);
  if (Param* p = find(S(1021)); p && p->def.data.size() >= 4) std::memcpy(mask, p->def.data.data(), 4);
  if (Param* p = find(S(1022)); p && p->def.data.size() >= 4) std::memcpy(gw, p->def.data.data(), 4);
  const bool bcast = key4(dst) == 0xFFFFFFFFu || (key4(mask) != 0 && key4(dst) == (key4(myIp) | ~key4(mask)));
  // Broadcasts need no ARP and go straight to the broadcast MAC.
  if (bcast) {
    static const uint8_t kAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    m_own.push_back({m_innerPort, udpFrame(kAll, dst, srcPort, dstPort, data.data(), data.size())});
    return;
  }
  const bool local = ((key4(dst) ^ key4(myIp)) & key4(mask)) == 0;
  const uint8_t* hop = local ? dst : gw;
  auto it = m_arp.find(key4(hop));
  if (it != m_arp.end()) {
    m_own.push_back({m_innerPort, udpFrame(it->second.data(), dst, srcPort, dstPort, data.data(), data.size())});
    return;
  }
  // The data are copied into the queue and sent by handleIp() once the next hop's MAC arrives.
  PendingUdp u{};
  std::memcpy(u.ip, dst, 4);
  std::memcpy(u.hop, hop, 4);
  u.srcPort = srcPort;
  u.dstPort = dstPort;
  u.data = data;
  m_pendingUdp.push_back(std::move(u));
  static const uint8_t kZero[6] = {};
  m_own.push_back({m_innerPort, arpFrame(1, kZero, hop)});
}

std::vector<SimSercos3Slave::Datagram> SimSercos3Slave::udpTaken() {
  Guard g(*this);
  std::vector<Datagram> v = std::move(m_udpIn);
  // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
  m_udpIn.clear();
  return v;
}

unsigned SimSercos3Slave::ipDropped() {
  Guard g(*this);
  return m_ipDropped;
}

// Takes no Guard of its own, since setIdnData() takes one for each value; the two sizes are thus
// not set as one step.
void SimSercos3Slave::setSafeSizes(uint16_t out, uint16_t in) {
  if (m_kind != Kind::Safety) return;
  setIdnData(S(1500, 0, 130), le(out, 2));
  setIdnData(S(1500, 0, 131), le(in, 2));
}

bool SimSercos3Slave::sendLogbookEntry() {
  std::vector<uint8_t> v(kLogbookEntryBytes, 0);
  uint8_t dst[4];
  {
    Guard g(*this);
    const auto value = [this](uint32_t idn) {
      const Param& p = must(idn);
      return static_cast<uint32_t>(numberOf(p.def.data, p.def.attribute));
    };
    // Entries are sent only while P-0-1500.0.7 holds 1.
    if (m_kind != Kind::Safety || value(P(1500, 0, 7)) != 1) return false;
    const uint32_t to = value(P(1500, 0, 8));
    // The target address is stored as a number with its first byte highest, so it is unpacked from
    // the top.
    for (int i = 0; i < 4; ++i) dst[i] = static_cast<uint8_t>(to >> (24 - 8 * i));
    const uint32_t number = ++m_logbookNumber;
    const auto put = [&v](size_t off, uint64_t x, unsigned bytes) {
      const std::vector<uint8_t> b = le(x, bytes);
      std::memcpy(v.data() + off, b.data(), bytes);
    };
    // Head: first word, type, 0, station word, entry length; then the
    // entry: time stamp (seconds, ticks), message ident, SI, format, its
    // number and an error code.
    put(0, number, 4);
    put(4, kLogbookEntry, 4);
    put(12, value(P(1500, 0, 9)), 4);
    put(16, 32, 4);
    // Seconds go into the upper 32 bits and microseconds into the lower: 1.5 s gives 1 << 32 |
    // 500000.
    put(20, uint64_t{m_nowNs / 1000000000ull} << 32 | (m_nowNs % 1000000000ull) / 1000ull, 8);
    v[28] = 1;
    v[29] = 1;
    v[31] = 3;
    put(34, number & 0xFFFF, 2);
    put(44, 0x1F, 2);
  }
  sendUdp(dst, kLogbookPort, kLogbookPort, v);
  // True means that the entry was handed to sendUdp(), not that it has left: it may still wait for
  // an ARP reply.
  return true;
}

unsigned SimSercos3Slave::logbookAcks() {
  Guard g(*this);
  return m_logbookAcks;
}
