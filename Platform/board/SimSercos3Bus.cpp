/*
 * Simulates the cabling between the master core's two ports and a row of slaves. A text
 * description from the card is parsed into specs, which configure() turns into slaves and cables.
 * Frames sent by the core enter at onFrame() and hop from slave to slave until they reach a core
 * port or an open cable; onTick() applies the shell's control words and sends the slaves' own
 * frames. With n slaves there are n + 1 cables: cable k joins slave k - 1 to slave k, and the
 * outer two end at the core.
 */
#include "SimSercos3Bus.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Board.h"
#include "card.h"

extern "C" {
// These words are shared with the shell. Most requests are swapped for 0 when taken, so one write
// acts once.
uint32_t g_ulSimSercos3LoseCycles = 0;
uint32_t g_ulSimSercos3DriveInAddress = 0;
// Read when the address word is found set, so it has to be written before
// g_ulSimSercos3DriveInAddress.
uint32_t g_ulSimSercos3DriveInBits = 0;
// Written by the bus on each tick, as are the Class1Word and IoOutWord words below.
uint32_t g_ulSimSercos3DriveOutBits = 0;
uint32_t g_ulSimSercos3DriveLatchAddress = 0;
uint32_t g_ulSimSercos3DriveLatchUs = 0;
// Class1Address and Class1Bits are not cleared when read; the bus acts when either differs from
// the last tick.
uint32_t g_ulSimSercos3Class1Address = 0;
uint32_t g_ulSimSercos3Class1Bits = 0;
uint32_t g_ulSimSercos3Class1Word = 0;
uint32_t g_ulSimSercos3NoAtDataAddress = 0;
// The count is the trigger here, not the address, so the address goes in first.
uint32_t g_ulSimSercos3NoAtDataCycles = 0;
uint32_t g_ulSimSercos3OpenLink = 0;
uint32_t g_ulSimSercos3CloseLink = 0;
uint32_t g_ulSimSercos3PullAddress = 0;
uint32_t g_ulSimSercos3PlugAddress = 0;
uint32_t g_ulSimSercos3IoAddress = 0;
// The byte number and the value are read after the address word, so they are set before it.
uint32_t g_ulSimSercos3IoByte = 0;
uint32_t g_ulSimSercos3IoValue = 0;
uint32_t g_ulSimSercos3IoOutWord = 0;
uint32_t g_ulSimSercos3TftpCutAddress = 0;
uint32_t g_ulSimSercos3LogbookAddress = 0;
}

namespace {

using Slave = SimSercos3Slave;
using Arrival = SimSercos3Core::Arrival;

// A description larger than this is no description.
constexpr std::streamsize kMaxDescriptionBytes = 1 << 20;
// A frame that keeps circling (slaves forwarding it round a ring that is
// never closed at the core) is given up after this many passes per slave.
constexpr size_t kPassesPerSlave = 8;
// A capture stops growing here rather than fill the host's disk.
constexpr uint64_t kMaxCaptureBytes = 1ull << 30;

// The carriage return is stripped too, so files with CR LF line ends read the same. Text of blanks
// only gives an empty string.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool sameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Reads one whole unsigned number up to max. On failure *out keeps its old value, which lets
// callers pass a field directly.
bool number(const std::string& s, uint64_t max, uint64_t* out) {
  // strtoull accepts a sign and would turn "-1" into the largest 64-bit value, so signs are
  // refused first.
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x10" is 16, "16" is 16 and "010" is octal 8.
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // errno catches a value beyond 64 bits, *end a rest such as the "ms" of "12ms".
  if (errno || *end || v > max) return false;
  *out = v;
  return true;
}

// One to 32 values of 16 bits, separated by commas. An empty item as in "1,,2" fails; out then
// holds the items before it, which does no harm because parse() drops the whole slave.
bool numberList(const std::string& s, std::vector<uint16_t>* out) {
  std::stringstream in(s);
  std::string item;
  out->clear();
  while (std::getline(in, item, ',')) {
    uint64_t v;
    if (!number(trim(item), 0xFFFF, &v)) return false;
    out->push_back(static_cast<uint16_t>(v));
  }
  return !out->empty() && out->size() <= 32;
}

// Unlike numberList(), an empty list is valid here and the values may use all 64 bits.
bool codeList(const std::string& s, std::vector<uint64_t>* out) {
  std::stringstream in(s);
  std::string item;
  out->clear();
  if (trim(s).empty()) return true;  // no module plugged
  while (std::getline(in, item, ',')) {
    uint64_t v;
    if (!number(trim(item), UINT64_MAX, &v)) return false;
    out->push_back(v);
  }
  return out->size() <= SimSercos3Slave::kMaxStationModules;
}

bool macOf(const std::string& s, uint8_t (&mac)[6]) {
  unsigned b[6];
  char tail;
  // The extra %c detects trailing text: a clean address converts 6 items, one with anything behind
  // it 7.
  if (std::sscanf(s.c_str(), "%x:%x:%x:%x:%x:%x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) return false;
  for (int i = 0; i < 6; ++i) {
    if (b[i] > 0xFF) return false;
    mac[i] = static_cast<uint8_t>(b[i]);
  }
  return true;
}

bool dotted(const std::string& s, uint8_t (&out)[4]) {
  unsigned b[4];
  char tail;
  // Same trailing-text check as in macOf(): exactly 4 conversions, not 5.
  if (std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &tail) != 4) return false;
  for (int i = 0; i < 4; ++i) {
    // A part of 300 is refused here, after the parts before it were stored; hasIp then stays
    // unset.
    if (b[i] > 0xFF) return false;
    out[i] = static_cast<uint8_t>(b[i]);
  }
  return true;
}

bool text(const std::string& v, std::string* out) {
  if (v.size() > 64) return false;  // the slaves' text parameters hold 64 bytes
  *out = v;
  return true;
}

// One key of a slave section; false when the key or its value is unknown.
bool setSlaveKey(SimSercos3Bus::SlaveSpec& s, const std::string& k, const std::string& v, bool* hasAddress) {
  uint64_t n = 0;
  if (sameText(k, "Address")) {
    // number() leaves n alone on failure, and hasAddress is set only after a good value, so
    // closeSlave can tell a missing address from address 0.
    if (!number(v, 0xFFFF, &n)) return false;
    s.address = static_cast<uint16_t>(n);
    *hasAddress = true;
    return true;
  }
  if (sameText(k, "Kind")) {
    if (sameText(v, "Drive")) {
      s.kind = Slave::Kind::Drive;
    } else if (sameText(v, "Io")) {
      s.kind = Slave::Kind::Io;
    } else if (sameText(v, "Supply")) {
      s.kind = Slave::Kind::Supply;
    } else if (sameText(v, "IntegratedDrive")) {
      s.kind = Slave::Kind::IntegratedDrive;
    } else if (sameText(v, "IoStation")) {
      s.kind = Slave::Kind::IoStation;
    } else if (sameText(v, "Safety")) {
      s.kind = Slave::Kind::Safety;
    } else {
      return false;
    }
    return true;
  }
  // The comma expression yields true whatever was assigned; without it a valid value of 0 would
  // count as a failure.
  if (sameText(k, "VendorCode")) return number(v, 0xFFFF, &n) && (s.vendorCode = static_cast<int32_t>(n), true);
  if (sameText(k, "FspType")) return number(v, 0xFFFF, &n) && (s.fspType = static_cast<int32_t>(n), true);
  // The field is wider than the value and signed, so the full 32-bit range fits and a negative can
  // stand for "not given", which makeSlave() tests.
  if (sameText(k, "OptionWord")) return number(v, 0xFFFFFFFF, &n) && (s.optionWord = static_cast<int64_t>(n), true);
  if (sameText(k, "Connections")) return number(v, 8, &n) && n >= 1 && (s.connections = static_cast<int>(n), true);
  // Zero is refused because makeSlave() takes a zero time constant as not given. The upper limit
  // is one hour in nanoseconds.
  if (sameText(k, "TimeConstant")) return number(v, 3600000000000ull, &n) && n && (s.timeConstantNs = n, true);
  if (sameText(k, "Modulo")) return number(v, 0xFFFFFFFF, &n) && (s.modulo = static_cast<int64_t>(n), true);
  if (sameText(k, "CommandCycles")) return number(v, 100000, &n) && (s.commandCycles = static_cast<unsigned>(n), true);
  if (sameText(k, "Scp")) return numberList(v, &s.scp);
  if (sameText(k, "Modules")) return codeList(v, &s.station.modules);
  // Stored straight into the spec, without n, since the code may use all 64 bits.
  if (sameText(k, "CouplerCode")) return number(v, UINT64_MAX, &s.station.couplerCode);
  constexpr uint64_t kBytes = SimSercos3Slave::kMaxStationBytes;
  if (sameText(k, "InputBytes")) return number(v, kBytes, &n) && (s.station.inputBytes = static_cast<uint16_t>(n), true);
  if (sameText(k, "OutputBytes")) return number(v, kBytes, &n) && (s.station.outputBytes = static_cast<uint16_t>(n), true);
  if (sameText(k, "ModuleAttribute"))
    return number(v, 0xFFFFFFFF, &n) && (s.station.moduleAttribute = static_cast<uint32_t>(n), true);
  if (sameText(k, "SafeOut")) return number(v, 0xFFFF, &n) && (s.safeOut = static_cast<uint16_t>(n), true);
  if (sameText(k, "SafeIn")) return number(v, 0xFFFF, &n) && (s.safeIn = static_cast<uint16_t>(n), true);
  if (sameText(k, "IoModuleVersion"))
    return number(v, 0xFFFF, &n) && (s.ioModuleVersion = static_cast<int32_t>(n), true);
  // The flag is set only when the whole address was read; without it makeSlave() builds an address
  // from the slave's index.
  if (sameText(k, "Mac")) return macOf(v, s.mac) && (s.hasMac = true);
  if (sameText(k, "IpAddress")) return dotted(v, s.ip) && (s.hasIp = true);
  // Sets no flag of its own: makeSlave() writes the mask only together with an IpAddress.
  if (sameText(k, "Subnetmask")) return dotted(v, s.mask);
  // At most ten minutes.
  if (sameText(k, "RestartMs")) return number(v, 600000, &n) && (s.restartMs = static_cast<uint32_t>(n), true);
  if (sameText(k, "DeviceName")) return text(v, &s.deviceName);
  if (sameText(k, "VendorDeviceId")) return text(v, &s.vendorDeviceId);
  if (sameText(k, "HardwareRevision")) return text(v, &s.hardwareRevision);
  if (sameText(k, "Firmware")) return text(v, &s.firmware);
  if (sameText(k, "LoaderRevision")) return text(v, &s.loaderRevision);
  if (sameText(k, "SerialNumber")) return text(v, &s.serialNumber);
  // An unknown key counts as an error, so a misspelt one costs the slave instead of passing
  // unnoticed.
  return false;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The EtherType follows the two 6-byte MAC addresses of an Ethernet frame, high byte first. The
// length is tested before any byte is read.
bool isSercos(const std::vector<uint8_t>& f) {
  return f.size() > SimSercos3Core::kHeaderBytes && f[12] == (SimSercos3Core::kEtherType >> 8) &&
         f[13] == (SimSercos3Core::kEtherType & 0xFF);
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  // Lowest byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

// Goes through the text line by line and does not stop at an error: a bad line is listed with its
// number and reading goes on. A slave is collected in cur and joins the description only when its
// section ends, because an error anywhere in the section leaves it out. errors may be null.
SimSercos3Bus::Description SimSercos3Bus::parse(const std::string& textIn, std::vector<std::string>* errors) {
  Description d;
  std::stringstream in(textIn);
  std::string raw;
  unsigned lineNo = 0;
  bool inBus = false, inRing = false, inSlave = false, slaveBad = false, hasAddress = false;
  std::string sectionLine;
  unsigned sectionLineNo = 0;
  SlaveSpec cur;
  std::string p2First;
  size_t p2FirstLine = 0;
  std::vector<std::pair<std::string, size_t>> sections;  // name, slaves kept before it
  auto fail = [&](unsigned n, const std::string& line, const char* why) {
    if (errors) errors->push_back("line " + std::to_string(n) + " (" + why + "): " + line);
  };
  // Runs at the next section header and at the end of the text. Clearing inSlave makes a second
  // call harmless. A slave already marked bad gets no further message about its address.
  auto closeSlave = [&] {
    if (!inSlave) return;
    if (!slaveBad && !hasAddress) fail(sectionLineNo, sectionLine, "slave without address, left out");
    if (!slaveBad && hasAddress) {
      if (d.slaves.size() < kMaxSlaves) {
        d.slaves.push_back(cur);
      } else {
        fail(sectionLineNo, sectionLine, "too many slaves, left out");
      }
    }
    inSlave = false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw);
    // A comment must start its line. In "Address = 5 ; left" the value is "5 ; left", which
    // number() refuses.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // Called before the name is checked, so even a malformed header ends the section above it.
      closeSlave();
      // A name of blanks only is no name: its slave could not be named.
      const std::string name = line.back() == ']' && line.size() >= 3 ? trim(line.substr(1, line.size() - 2)) : "";
      if (name.empty()) {
        fail(lineNo, line, "not a section");
        // Neither bus, ring nor slave is open now, so keys up to the next good header are reported
        // instead of landing in the previous section.
        inBus = inRing = false;
        continue;
      }
      inBus = sameText(name, "Bus");
      inRing = sameText(name, "Ring");
      if (!inBus && !inRing) {
        // Noted for each such section, even if its slave is later left out. If the second of
        // sections A, B and C is bad, they are noted with 0, 1 and 1.
        sections.emplace_back(name, d.slaves.size());
        inSlave = true;
        slaveBad = hasAddress = false;
        // Starts from the defaults, so that no key of the previous slave carries over.
        cur = SlaveSpec{};
        cur.section = name;
        sectionLine = line;
        sectionLineNo = lineNo;
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || (!inBus && !inRing && !inSlave)) {
      fail(lineNo, line, "not a key of a section");
      // A line without "=" spoils the slave it stands in, just as an unreadable value does.
      slaveBad = slaveBad || inSlave;
      if (inSlave) fail(sectionLineNo, sectionLine, "slave left out");
      continue;
    }
    // Only the first "=" separates: "DeviceName = a=b" gives the value "a=b".
    const std::string k = trim(line.substr(0, eq)), v = trim(line.substr(eq + 1));
    if (inSlave) {
      if (!setSlaveKey(cur, k, v, &hasAddress)) {
        fail(lineNo, line, "cannot read");
        // Each unreadable key is listed, but this message comes only with the one that turns the
        // slave bad.
        if (!slaveBad) fail(sectionLineNo, sectionLine, "slave left out");
        slaveBad = true;
      }
      continue;
    }
    uint64_t n = 0;
    bool ok = true;
    // The ring keys are only stored in the description; configure() uses none of them.
    if (inRing) {
      if (sameText(k, "Chip")) {
        static const std::pair<const char*, SimSerconChip> kChips[] = {{"SERCON410B", SimSerconChip::Sercon410B},
                                                                       {"SERCON816", SimSerconChip::Sercon816},
                                                                       {"SERCON816-2K", SimSerconChip::Sercon816Large}};
        // Only a match sets ok again; an unknown chip name is reported and the chip chosen before
        // stays.
        ok = false;
        for (const auto& [chip, c] : kChips) {
          if (sameText(v, chip)) {
            d.serconChip = c;
            ok = true;
          }
        }
      } else if (sameText(k, "SlowClock")) {
        // Only 0 and 1 pass.
        ok = number(v, 1, &n);
        if (ok) d.serconSlowClock = n != 0;
      } else if (sameText(k, "RingDelay")) {
        ok = number(v, 0xFFFF, &n);
        if (ok) d.serconRingDelayUs = static_cast<uint16_t>(n);
      } else {
        ok = false;
      }
      if (!ok) fail(lineNo, line, "cannot read");
      continue;
    }
    if (sameText(k, "Topology")) {
      static const std::pair<const char*, Topology> kNames[] = {
          {"LineP1", Topology::LineP1}, {"LineP2", Topology::LineP2}, {"DoubleLine", Topology::DoubleLine},
          {"Ring", Topology::Ring}, {"None", Topology::None}};
      ok = false;
      for (const auto& [name, t] : kNames) {
        if (sameText(v, name)) {
          d.topology = t;
          ok = true;
        }
      }
    } else if (sameText(k, "SlaveDelay")) {
      ok = number(v, 1000000, &n);
      if (ok) d.slaveDelayNs = static_cast<uint32_t>(n);
    } else if (sameText(k, "P2First")) {
      ok = !v.empty();
      // Kept as text until all sections are read, since the named slave usually stands further
      // down.
      p2First = v;
      p2FirstLine = lineNo;
    } else if (sameText(k, "Capture")) {
      ok = !v.empty() && v.size() < 256;
      if (ok) d.capture = v;
    } else if (sameText(k, "ClockPpm")) {
      // number() refuses signs, so the minus is cut off here and applied afterwards: "-50" is read
      // as 50 and stored as -50. "+50" and "--50" fail.
      const bool negative = !v.empty() && v[0] == '-';
      ok = number(negative ? v.substr(1) : v, SimSercos3Core::kMaxClockPpm, &n);
      if (ok) d.clockPpm = negative ? -static_cast<int32_t>(n) : static_cast<int32_t>(n);
    } else {
      ok = false;
    }
    if (!ok) fail(lineNo, line, "cannot read");
  }
  // The last section has no header after it to close it.
  closeSlave();
  // Has to follow closeSlave(), so that the last slave is counted. Without a P2First key the split
  // lies behind all slaves, and a double line equals a line at port 1.
  d.p2First = d.slaves.size();
  if (!p2First.empty()) {
    // With two sections of the same name the first one counts.
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const auto& s) { return sameText(s.first, p2First.c_str()); });
    if (it == sections.end()) {
      fail(static_cast<unsigned>(p2FirstLine), "P2First=" + p2First, "names no slave");
    } else {
      // The index among the kept slaves. If the named section was itself left out, the next kept
      // slave becomes the first on port 2's line.
      d.p2First = it->second;
    }
  }
  return d;
}

SimSercos3Bus::SimSercos3Bus() : SimDevice("Sercos III bus") {}

// The board takes the core down with the bus (its chips go in order, the
// core first): the core is not touched here.
SimSercos3Bus::~SimSercos3Bus() { closeCapture(); }

// The bus has no registers: reads and writes alike go to the undefined-access handlers.
uint32_t SimSercos3Bus::read(uint32_t off, unsigned width) { return undefinedRead(off, width); }

void SimSercos3Bus::write(uint32_t off, uint32_t val, unsigned width) { undefinedWrite(off, val, width); }

// False means that there is no card or the file cannot be opened. A file that is too large or has
// bad lines still returns true; when too large, it leaves *d as it was.
bool SimSercos3Bus::readCardFile(const char* name, Description* d, bool bPrint) {
  char path[PATH_MAX];
  const std::string card = std::string("/ata0a/") + name;
  if (!*host::cardRoot() || !host::cardHostPath(card.c_str(), path, sizeof path)) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // One byte more than the limit is requested: reading 1048577 bytes shows that the file is too
  // large without asking for its size.
  std::string text(static_cast<size_t>(kMaxDescriptionBytes) + 1, '\0');
  f.read(text.data(), kMaxDescriptionBytes + 1);
  text.resize(static_cast<size_t>(f.gcount()));
  std::vector<std::string> errors;
  if (text.size() > static_cast<size_t>(kMaxDescriptionBytes)) {
    if (bPrint) std::printf("%s: larger than %ld bytes, not read\n", name, static_cast<long>(kMaxDescriptionBytes));
  } else {
    *d = parse(text, &errors);
  }
  // Without bPrint the parse errors are dropped, although the caller still gets true.
  if (!bPrint) return true;
  for (const std::string& e : errors) std::printf("%s: %s\n", name, e.c_str());
  std::fflush(stdout);
  return true;
}

void SimSercos3Bus::boardBuilt() {
  // Without a core m_core stays null, and the public methods that need it return early.
  m_core = board() ? board()->chip<SimSercos3Core>("Sercos III master core") : nullptr;
  if (!m_core) return;
  Description d;
  // The result is not needed: without a file the default description is configured.
  readCardFile(kDescriptionName, &d);
  configure(d);
}

// makeSlave() reads the path while building a slave, so it affects only slaves made after this
// call. Null turns the stores off.
void SimSercos3Bus::keepStateBeside(const char* nvramPath) { m_nvramPath = nvramPath != nullptr ? nvramPath : ""; }

// Builds one slave from its spec. Fields left at "not given" (negative, zero or empty) are
// skipped, so the slave keeps its own default for them. The caller places the slave in m_slaves.
std::unique_ptr<Slave> SimSercos3Bus::makeSlave(const SlaveSpec& s, size_t index) {
  // 0x02 in the first byte marks a locally administered address. The last two bytes come from the
  // index: slave 0 ends in 00 01, slave 9 in 00 0A.
  uint8_t mac[6] = {0x02, 0x53, 0x33, 0x00, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index + 1)};
  if (s.hasMac) std::memcpy(mac, s.mac, 6);
  auto sl = std::make_unique<Slave>(s.kind, s.address, mac);
  if (s.vendorCode >= 0) sl->setIdnValue(Slave::S(1300, 0, 3), static_cast<uint64_t>(s.vendorCode));
  const std::pair<uint32_t, const std::string*> texts[] = {
      {Slave::S(1300, 0, 4), &s.deviceName},       {Slave::S(1300, 0, 5), &s.vendorDeviceId},
      {Slave::S(1300, 0, 8), &s.hardwareRevision}, {Slave::S(1300, 0, 9), &s.firmware},
      {Slave::S(1300, 0, 10), &s.loaderRevision},  {Slave::S(1300, 0, 12), &s.serialNumber}};
  for (const auto& [idn, t] : texts) {
    if (!t->empty()) sl->setIdnData(idn, bytesOf(*t));
  }
  if (s.fspType >= 0) sl->setIdnValue(Slave::S(1302, 0, 3), static_cast<uint64_t>(s.fspType));
  if (s.optionWord >= 0) sl->setIdnValue(Slave::P(1031), static_cast<uint64_t>(s.optionWord));
  if (!s.scp.empty()) {
    std::vector<uint8_t> b;
    for (uint16_t w : s.scp) {
      // List entries are 16-bit words, low byte first: 0x0102 is stored as 02 01.
      b.push_back(static_cast<uint8_t>(w));
      b.push_back(static_cast<uint8_t>(w >> 8));
    }
    // The maximum counts bytes, two per entry, so three entries give 6.
    sl->setIdnListMax(Slave::S(1000), static_cast<uint16_t>(b.size()));
    sl->setIdnData(Slave::S(1000), b);
  }
  if (s.connections > 0) {
    // Only connections the slave has can be listed.
    const std::vector<uint8_t> have = sl->idnData(Slave::S(1051));
    // Two bytes per connection: if the slave's list has 8 bytes, Connections = 6 still lists 4,
    // and Connections = 2 keeps the first 4 bytes.
    const size_t n = std::min<size_t>(static_cast<size_t>(s.connections), have.size() / 2);
    sl->setIdnData(Slave::S(1051), std::vector<uint8_t>(have.begin(), have.begin() + static_cast<long>(2 * n)));
  }
  if (s.hasIp) {
    sl->setIdnData(Slave::S(1020), std::vector<uint8_t>(s.ip, s.ip + 4));
    sl->setIdnData(Slave::S(1021), std::vector<uint8_t>(s.mask, s.mask + 4));
  }
  sl->setRestartMs(s.restartMs);
  // A serial number names the store; one that could leave the folder does not.
  if (!m_nvramPath.empty() && !s.serialNumber.empty() &&
      s.serialNumber.find_first_of("/\\") == std::string::npos && s.serialNumber != "." && s.serialNumber != "..")
    sl->setFirmwareStore(m_nvramPath + ".fw-" + s.serialNumber);
  if (s.timeConstantNs) sl->setTimeConstantNs(s.timeConstantNs);
  if (s.modulo >= 0) sl->setModulo(static_cast<uint32_t>(s.modulo));
  if (s.ioModuleVersion >= 0 && s.kind == Slave::Kind::IntegratedDrive)
    sl->setIdnValue(Slave::P(703), static_cast<uint64_t>(s.ioModuleVersion));
  if (s.commandCycles) {
    // The one CommandCycles value applies to all five commands.
    for (uint32_t idn : {Slave::S(99), Slave::S(127), Slave::S(128), Slave::S(1024), Slave::P(262)}) {
      sl->setCommandCycles(idn, s.commandCycles);
    }
  }
  // Last: its type-code list follows its vendor code and firmware.
  if (s.kind == Slave::Kind::IoStation) sl->setStation(s.station);
  if (s.kind == Slave::Kind::Safety) sl->setSafeSizes(s.safeOut, s.safeIn);
  return sl;
}

// Replaces the whole bus: the old slaves are destroyed, so pointers from slave() or hotPlug() end
// here. A capture already running goes on unless the description names a new one.
void SimSercos3Bus::configure(const Description& d) {
  if (!m_core) return;
  SimSercos3Core::setClockPpm(d.clockPpm);
  {
    // The block ends before the capture starts and the links are set, because startCapture() and
    // relink() take the Guard themselves.
    Guard g(*m_core);
    m_slaves.clear();
    m_specs.clear();
    // Slaves pulled from the old bus can no longer be plugged back.
    m_pulled.clear();
    // The limit is checked again because a description need not come from parse().
    for (size_t i = 0; i < d.slaves.size() && i < kMaxSlaves; ++i) {
      m_slaves.push_back(makeSlave(d.slaves[i], i));
      m_specs.push_back(d.slaves[i]);
    }
    const size_t n = m_slaves.size();
    // All cables are plugged first and the switch then opens at most one. Three slaves have cables
    // 0 to 3; with no slave the single entry is unplugged.
    m_plugged.assign(n + 1, n > 0);
    switch (d.topology) {
      // The last cable, between the last slave and core port 2.
      case Topology::LineP1: m_plugged[n] = false; break;
      case Topology::LineP2: m_plugged[0] = false; break;
      // With five slaves and p2First = 2, cable 2 opens: slaves 0 and 1 hang on port 1, slaves 2
      // to 4 on port 2. The minimum keeps a larger index inside the vector.
      case Topology::DoubleLine: m_plugged[std::min(d.p2First, n)] = false; break;
      case Topology::Ring: break;
      case Topology::None: m_plugged.assign(n + 1, false); break;
    }
    m_slaveDelayNs = d.slaveDelayNs;
    m_dropLeft[0] = m_dropLeft[1] = 0;
    m_dropping[0] = m_dropping[1] = false;
  }
  if (!d.capture.empty()) {
    char path[PATH_MAX];
    // A bare name is placed on the card's root; a name with a device prefix or a leading slash is
    // taken as it stands.
    const std::string name = d.capture.find(':') == std::string::npos && d.capture[0] != '/'
                                 ? "/ata0a/" + d.capture
                                 : d.capture;
    // The capture stays on the card: names that leave it are refused.
    if (!host::cardHostPath(name.c_str(), path, sizeof path) || !startCapture(path)) {
      std::printf("%s: capture file \"%s\" cannot be written\n", kDescriptionName, d.capture.c_str());
      std::fflush(stdout);
    }
  }
  // Both ports report to this one object; onFrame() tells them apart by its port argument.
  m_core->setPeer(1, this);
  m_core->setPeer(2, this);
  relink();
}

// The far end of the cable at a port; false when no cable is plugged there.
bool SimSercos3Bus::peerOf(End e, End* out) const {
  // A node of -1 is the core; 0 to n - 1 are the slaves in ring order. A slave's port 1 faces core
  // port 1, its port 2 faces core port 2.
  const int n = static_cast<int>(m_slaves.size());
  // An empty bus still has one entry in m_plugged, but nothing to connect.
  if (n == 0) return false;
  int k;  // the cable
  if (e.node < 0) {
    // The core's port 1 holds cable 0 and its port 2 cable n. Slave i holds cable i at port 1 and
    // cable i + 1 at port 2.
    k = e.port == 1 ? 0 : n;
  } else {
    k = e.port == 1 ? e.node : e.node + 1;
  }
  if (!m_plugged[static_cast<size_t>(k)]) return false;
  // Taken when leaving towards core port 2. With three slaves, slave 1's port 2 uses cable 2 and
  // reaches slave 2's port 1; slave 2's port 2 uses cable 3 and reaches the core.
  if (e.node < 0 ? e.port == 1 : e.port == 2) {
    *out = k == n ? End{-1, 2} : End{k, 1};  // towards P2 in ring order
  } else {
    *out = k == 0 ? End{-1, 1} : End{k - 1, 2};
  }
  return true;
}

// Tells both ends of each cable whether they have a link. Needed after any change to m_plugged or
// m_slaves, and called with the Guard released.
void SimSercos3Bus::relink() {
  bool core[2] = {};
  {
    Guard g(*m_core);
    End far;
    for (size_t i = 0; i < m_slaves.size(); ++i) {
      // A slave's link depends only on its own cable being plugged, not on a path to the core.
      for (int port = 1; port <= 2; ++port) m_slaves[i]->setLink(port, peerOf({static_cast<int>(i), port}, &far));
    }
    core[0] = peerOf({-1, 1}, &far);
    core[1] = peerOf({-1, 2}, &far);
  }
  // The core's test side takes its own lock.
  m_core->setLink(1, core[0]);
  m_core->setLink(2, core[1]);
}

// One frame arriving at a place: handed to the core (into back) or passed
// through the slave there, whose outputs go on the work list.
void SimSercos3Bus::arrive(End at, const std::vector<uint8_t>& frame, unsigned passes, size_t& budget,
                           std::vector<Hop>& work, std::vector<Arrival>& back) {
  if (at.node < 0) {
    // The delay grows with the slaves passed: three slaves at 1000 ns each give 3000 ns.
    back.push_back({at.port, frame, static_cast<int64_t>(passes) * m_slaveDelayNs, true});
    return;
  }
  // Once the budget is used up the frame is dropped without a message, which ends endless
  // circling.
  if (budget == 0) return;
  --budget;
  // A member reused between calls, so that not every pass allocates a new list.
  m_out.clear();
  // Every frame on the bus was sealed by the core or a slave.
  m_slaves[static_cast<size_t>(at.node)]->pass(at.port, frame, m_out, true);
  for (Slave::Out& o : m_out) {
    End far;
    // Output at a port without a cable is lost here.
    if (peerOf({at.node, o.port}, &far)) work.push_back({far, std::move(o.frame), passes + 1});
  }
}

// Counts slave passes for all frames of one call together: four slaves give 8 * 5 * 16 = 640.
size_t SimSercos3Bus::passBudget() const { return kPassesPerSlave * (m_slaves.size() + 1) * 16; }

// Works without recursion: arrive() adds further hops to the same list until none is left. The
// newest hop is followed first, so the order in back is not an order of time.
void SimSercos3Bus::route(std::vector<Hop>& work, std::vector<Arrival>& back, size_t& budget) {
  while (!work.empty()) {
    // Taken out of the list first, because arrive() may grow the list and so move its elements.
    Hop h = std::move(work.back());
    work.pop_back();
    if (h.at.node < 0) {
      // Handled here rather than in arrive() so that the frame can be moved instead of copied.
      back.push_back({h.at.port, std::move(h.frame), static_cast<int64_t>(h.passes) * m_slaveDelayNs, true});
      continue;
    }
    arrive(h.at, h.frame, h.passes, budget, work, back);
  }
}

void SimSercos3Bus::onFrame(int port, const std::vector<uint8_t>& frame, std::vector<Arrival>& back) {
  const uint64_t now = m_core->busTimeNs();
  // Recorded before the loss check, so the capture also shows telegrams that the slaves do not
  // get.
  record(now, frame);
  if (isSercos(frame)) {
    // A port's telegrams are lost from one synchronisation telegram on.
    if ((frame[14] & 0x43) == 0) {
      // The decision holds until the port's next synchronisation telegram, so whole cycles are
      // lost. With a count of 2, the first two such telegrams set the flag and the third clears
      // it.
      m_dropping[port - 1] = m_dropLeft[port - 1] > 0;
      if (m_dropping[port - 1]) --m_dropLeft[port - 1];
      // Flushing at this telegram instead of at each frame keeps the file current at less cost.
      if (m_capture) std::fflush(m_capture);
    }
    // Other Ethernet frames do not come here, so they still pass while telegrams are being lost.
    if (m_dropping[port - 1]) return;
  }
  End far;
  if (!peerOf({-1, port}, &far)) return;
  // The first place is passed the core's frame itself.
  m_work.clear();
  // back may already hold arrivals from earlier calls; only those added from here on are recorded
  // below.
  const size_t first = back.size();
  if (far.node < 0) {
    back.push_back({far.port, frame, 0, true});
  } else {
    size_t budget = passBudget();
    arrive(far, frame, 0, budget, m_work, back);
    route(m_work, back, budget);
  }
  // Stamped with the sending time plus the slaves' delay: two slaves at 1000 ns put the frame 2000
  // ns after its original.
  for (size_t i = first; i < back.size(); ++i) record(now + static_cast<uint64_t>(back[i].delayNs), back[i].frame);
}

// If two slaves share an address, the first in ring order is found. The pointer holds only while
// that slave stays on the bus.
SimSercos3Slave* SimSercos3Bus::slaveAt(uint32_t address) {
  for (auto& s : m_slaves)
    if (s->address() == address) return s.get();
  return nullptr;
}

int SimSercos3Bus::indexOf(uint32_t address) const {
  for (size_t i = 0; i < m_slaves.size(); ++i)
    if (m_slaves[i]->address() == address) return static_cast<int>(i);
  return -1;
}

// Runs under the caller's Guard and does not set the links itself; a true result asks the caller
// to relink() once the Guard is released. Refused requests are used up as well.
bool SimSercos3Bus::applyCableControls() {
  bool changed = false;
  const auto refused = [](const char* control, uint32_t address, const char* why) {
    std::printf("Sercos III bus: %s = %u: %s, bus left as it is\n", control, address, why);
    std::fflush(stdout);
  };
  // Cable k leaves slave k - 1's port 2.
  for (const bool open : {true, false}) {
    uint32_t* word = open ? &g_ulSimSercos3OpenLink : &g_ulSimSercos3CloseLink;
    const uint32_t a = __atomic_exchange_n(word, 0, __ATOMIC_RELAXED);
    if (a == 0) continue;
    const int i = indexOf(a);
    if (i < 0) {
      refused(open ? "g_ulSimSercos3OpenLink" : "g_ulSimSercos3CloseLink", a, "no slave of that address");
      continue;
    }
    const size_t k = static_cast<size_t>(i) + 1;
    // The cable changes only if its state equals open: a plugged one (true) being opened, or an
    // unplugged one (false) being closed.
    changed = changed || m_plugged[k] == open;
    m_plugged[k] = !open;
  }
  if (const uint32_t a = __atomic_exchange_n(&g_ulSimSercos3PullAddress, 0, __ATOMIC_RELAXED); a != 0) {
    const int i = indexOf(a);
    if (i < 0) {
      refused("g_ulSimSercos3PullAddress", a, "no slave of that address");
    } else {
      // Its two cables become one gap between its neighbours.
      const size_t k = static_cast<size_t>(i);
      // Spec, place and current address are saved before the slave is destroyed. The address is
      // kept separately because it may differ from the spec's.
      m_pulled.push_back({m_specs[k], k, static_cast<uint16_t>(a)});
      m_slaves.erase(m_slaves.begin() + i);
      m_specs.erase(m_specs.begin() + i);
      // Pulling B from A, B, C (k = 1) removes cable 2 and unplugs cable 1: cables 0 to 2 remain,
      // with the gap between A and C.
      m_plugged.erase(m_plugged.begin() + i + 1);
      m_plugged[k] = false;
      if (m_slaves.empty()) m_plugged.assign(1, false);
      changed = true;
    }
  }
  if (const uint32_t a = __atomic_exchange_n(&g_ulSimSercos3PlugAddress, 0, __ATOMIC_RELAXED); a != 0) {
    auto p = std::find_if(m_pulled.begin(), m_pulled.end(), [a](const Pulled& x) { return x.address == a; });
    if (p == m_pulled.end()) {
      refused("g_ulSimSercos3PlugAddress", a, "no pulled slave of that address");
    } else if (indexOf(a) >= 0) {
      refused("g_ulSimSercos3PlugAddress", a, "a slave of that address is on the bus");
    } else {
      // The bus may have become shorter since the slave was pulled, so its old place is limited to
      // the end.
      const size_t k = std::min(p->place, m_slaves.size());
      // Not marked hot plugged: the master's tasks run no hot plug, the
      // device joins at the master's next run-up from CP0.
      auto sl = makeSlave(p->spec, k);
      sl->setAddress(p->address);  // kept by the device, as S-0-1040
      m_slaves.insert(m_slaves.begin() + static_cast<long>(k), std::move(sl));
      m_specs.insert(m_specs.begin() + static_cast<long>(k), p->spec);
      // Putting B back between A and C inserts a plugged cable 1; the former gap moves to 2 and is
      // plugged by the next line. Both cables of the slave are then in, whatever they were before
      // the pull.
      m_plugged.insert(m_plugged.begin() + static_cast<long>(k), true);
      m_plugged[k + 1] = true;
      m_pulled.erase(p);
      changed = true;
    }
  }
  return changed;
}

// Takes the shell's requests once per tick, under the Guard held by onTick(). The result is that
// of applyCableControls().
bool SimSercos3Bus::applyControls() {
  // The shell writes the words from its own task.
  const uint32_t lose = __atomic_exchange_n(&g_ulSimSercos3LoseCycles, 0, __ATOMIC_RELAXED);
  if (lose != 0) m_dropLeft[0] = m_dropLeft[1] = lose;
  // Swapped to 0 before the address is looked up, so a request for an unknown address is used up
  // without a message.
  const uint32_t noAt = __atomic_exchange_n(&g_ulSimSercos3NoAtDataCycles, 0, __ATOMIC_RELAXED);
  if (noAt != 0) {
    if (Slave* s = slaveAt(__atomic_load_n(&g_ulSimSercos3NoAtDataAddress, __ATOMIC_RELAXED)); s != nullptr) {
      // The present faults are read and written back, so that only noAtData changes.
      Slave::Faults f = s->faults();
      f.noAtData = noAt;
      s->setFaults(f);
    }
  }
  const uint32_t c1Address = __atomic_load_n(&g_ulSimSercos3Class1Address, __ATOMIC_RELAXED);
  const uint32_t c1Bits = __atomic_load_n(&g_ulSimSercos3Class1Bits, __ATOMIC_RELAXED);
  Slave* c1 = c1Address != 0 ? slaveAt(c1Address) : nullptr;
  // Acts on a change only. Writing on each tick would overwrite whatever the slave's value has
  // become in the meantime.
  if (c1Address != m_class1Address || c1Bits != m_class1Bits) {
    if (c1 != nullptr) {
      c1->setIdnValue(Slave::S(11), c1Bits & 0xFFFF);
      // Any bit set raises bit 13 of the status; clearing all of them takes it back.
      c1->setStatusBits(c1Bits != 0 ? 0x2000 : 0);
    }
    m_class1Address = c1Address;
    m_class1Bits = c1Bits;
  }
  // Refreshed on each tick while the address names a slave, so the shell sees the slave's present
  // value and not just what it wrote.
  if (c1 != nullptr)
    __atomic_store_n(&g_ulSimSercos3Class1Word, static_cast<uint32_t>(c1->idnValue(Slave::S(11))), __ATOMIC_RELAXED);
  applyIoControls();
  applyDriveControls();
  if (const uint32_t cut = __atomic_exchange_n(&g_ulSimSercos3TftpCutAddress, 0, __ATOMIC_RELAXED); cut != 0) {
    if (Slave* s = slaveAt(cut)) {
      s->cutNextTransfer();
    } else {
      std::printf("Sercos III bus: g_ulSimSercos3TftpCutAddress = %u: no such slave\n", cut);
      std::fflush(stdout);
    }
  }
  if (const uint32_t a = __atomic_exchange_n(&g_ulSimSercos3LogbookAddress, 0, __ATOMIC_RELAXED); a != 0) {
    Slave* s = slaveAt(a);
    // The order matters: the pointer is tested before the kind, and the entry is sent by the last
    // test, so only for a safety controller.
    const char* why = s == nullptr ? "no such slave"
                      : s->kind() != Slave::Kind::Safety ? "no safety controller"
                      : !s->sendLogbookEntry() ? "its logbook is off"
                                              : nullptr;
    if (why != nullptr) {
      std::printf("Sercos III bus: g_ulSimSercos3LogbookAddress = %u: %s\n", a, why);
      std::fflush(stdout);
    }
  }
  // Comes last because pulling destroys a slave; requests for it in the same tick are served
  // first.
  return applyCableControls();
}

void SimSercos3Bus::applyIoControls() {
  if (const uint32_t a = __atomic_exchange_n(&g_ulSimSercos3IoAddress, 0, __ATOMIC_RELAXED); a != 0) {
    Slave* s = slaveAt(a);
    const uint32_t byte = __atomic_load_n(&g_ulSimSercos3IoByte, __ATOMIC_RELAXED);
    const uint32_t value = __atomic_load_n(&g_ulSimSercos3IoValue, __ATOMIC_RELAXED);
    const char* why = nullptr;
    if (s == nullptr || s->kind() != Slave::Kind::IoStation) {
      why = "no I/O station of that address";
    } else if (!s->setInputByte(byte, static_cast<uint8_t>(value))) {
      why = "the station has no such input byte";
    }
    if (why != nullptr) {
      std::printf("Sercos III bus: g_ulSimSercos3IoAddress = %u (byte %u): %s, bus left as it is\n", a, byte, why);
      std::fflush(stdout);
    } else {
      // A successful write also selects the station whose outputs are shown below; a refused one
      // leaves the selection alone.
      m_ioAddress = a;
    }
  }
  Slave* io = m_ioAddress != 0 ? slaveAt(m_ioAddress) : nullptr;
  // Without a selected station, or when it has left the bus, the first one in ring order is shown.
  for (size_t i = 0; io == nullptr && i < m_slaves.size(); ++i)
    if (m_slaves[i]->kind() == Slave::Kind::IoStation) io = m_slaves[i].get();
  uint32_t word = 0;
  if (io != nullptr) {
    const std::vector<uint8_t> out = io->outputBytes();
    // The first four output bytes, byte 0 lowest: 0x01 followed by 0x80 gives 0x8001. Without a
    // station the word is 0.
    for (size_t i = 0; i < out.size() && i < 4; ++i) word |= uint32_t(out[i]) << (8 * i);
  }
  __atomic_store_n(&g_ulSimSercos3IoOutWord, word, __ATOMIC_RELAXED);
}

void SimSercos3Bus::applyDriveControls() {
  if (const uint32_t a = __atomic_exchange_n(&g_ulSimSercos3DriveInAddress, 0, __ATOMIC_RELAXED); a != 0) {
    Slave* s = slaveAt(a);
    if (s == nullptr || s->kind() != Slave::Kind::IntegratedDrive) {
      std::printf("Sercos III bus: g_ulSimSercos3DriveInAddress = %u: no integrated drive of that address\n", a);
      std::fflush(stdout);
    } else {
      s->setDriveInputs(static_cast<uint16_t>(__atomic_load_n(&g_ulSimSercos3DriveInBits, __ATOMIC_RELAXED)));
      // Only setting inputs selects the drive whose outputs are shown; a latch request does not.
      m_driveAddress = a;
    }
  }
  if (const uint32_t a = __atomic_exchange_n(&g_ulSimSercos3DriveLatchAddress, 0, __ATOMIC_RELAXED); a != 0) {
    Slave* s = slaveAt(a);
    // The microseconds are read only once a slave was found; a false result is reported like a
    // missing slave.
    if (s == nullptr || !s->latchRisingEdge(__atomic_load_n(&g_ulSimSercos3DriveLatchUs, __ATOMIC_RELAXED))) {
      std::printf("Sercos III bus: g_ulSimSercos3DriveLatchAddress = %u: no integrated drive of that address\n", a);
      std::fflush(stdout);
    }
  }
  Slave* d = m_driveAddress != 0 ? slaveAt(m_driveAddress) : nullptr;
  // The same fallback as for the stations: the first integrated drive in ring order.
  for (size_t i = 0; d == nullptr && i < m_slaves.size(); ++i)
    if (m_slaves[i]->kind() == Slave::Kind::IntegratedDrive) d = m_slaves[i].get();
  __atomic_store_n(&g_ulSimSercos3DriveOutBits, d != nullptr ? uint32_t{d->driveOutputs()} : 0u, __ATOMIC_RELAXED);
}

// Under the Guard it applies the controls, collects the slaves' own frames, ticks the slaves and
// routes the frames. Links and arrivals are handed to the core only after the Guard is released.
void SimSercos3Bus::onTick(uint64_t) {
  if (!m_core) return;
  // Declared outside the locked block because the arrivals are injected after it.
  std::vector<Arrival> back;
  bool cableChanged = false;
  {
    Guard g(*m_core);
    cableChanged = applyControls();
    std::vector<Hop> work;
    for (size_t i = 0; i < m_slaves.size(); ++i) {
      std::vector<Slave::Out> own;
      m_slaves[i]->takeOwn(own);
      for (Slave::Out& o : own) {
        End far;
        // Starts at one pass, so a slave's own frame carries the delay of its sender.
        if (peerOf({static_cast<int>(i), o.port}, &far)) work.push_back({far, std::move(o.frame), 1});
      }
    }
    const uint64_t now = m_core->busTimeNs();
    // Comes after the collection, so a frame that a slave queues while ticking waits for the next
    // onTick().
    for (auto& sl : m_slaves) sl->tick(now);
    size_t budget = passBudget();
    route(work, back, budget);
    for (const Arrival& a : back) record(now + static_cast<uint64_t>(a.delayNs), a.frame);
  }
  // The links are updated first, so the core knows the new cabling before it gets the frames.
  if (cableChanged) relink();
  // Only port and frame are passed on; the delay serves the capture's time stamp alone.
  for (const Arrival& a : back) m_core->inject(a.port, a.frame);
}

size_t SimSercos3Bus::slaveCount() {
  if (!m_core) return 0;
  Guard g(*m_core);
  return m_slaves.size();
}

// The pointer is used after the Guard is released, so it must not be kept across configure() or a
// pull, which destroy slaves.
SimSercos3Slave* SimSercos3Bus::slave(size_t index) {
  if (!m_core) return nullptr;
  Guard g(*m_core);
  return index < m_slaves.size() ? m_slaves[index].get() : nullptr;
}

// k runs from 0 to the number of slaves: three slaves have cables 0 to 3. An empty bus refuses any
// change.
bool SimSercos3Bus::setCable(size_t k, bool plugged) {
  if (!m_core) return false;
  {
    Guard g(*m_core);
    if (m_slaves.empty() || k >= m_plugged.size()) return false;
    m_plugged[k] = plugged;
  }
  relink();
  return true;
}

bool SimSercos3Bus::cable(size_t k) {
  if (!m_core) return false;
  Guard g(*m_core);
  return k < m_plugged.size() && m_plugged[k];
}

void SimSercos3Bus::dropTelegrams(int port, unsigned cycles) {
  if (!m_core || (port != 1 && port != 2)) return;
  Guard g(*m_core);
  // Replaces a count still running instead of adding to it. It takes effect at the port's next
  // synchronisation telegram, and 0 ends the loss there.
  m_dropLeft[port - 1] = cycles;
}

// Adds a slave at the open end of the line on the given port. Null means no core, a wrong port, a
// full bus or no open cable, as in a closed ring. The bus owns the returned slave.
SimSercos3Slave* SimSercos3Bus::hotPlug(int port, const SlaveSpec& spec) {
  if (!m_core || (port != 1 && port != 2)) return nullptr;
  Slave* added = nullptr;
  {
    Guard g(*m_core);
    if (m_slaves.size() >= kMaxSlaves) return nullptr;
    if (m_slaves.empty()) m_plugged.assign(1, false);
    // The open cable nearest the port along its line.
    const size_t n = m_slaves.size();
    // One past the last cable stands for "none open".
    size_t k = n + 1;
    for (size_t i = 0; i <= n; ++i) {
      // Port 1 searches upwards from cable 0, port 2 downwards from cable n, each starting at its
      // own end.
      const size_t c = port == 1 ? i : n - i;
      if (!m_plugged[c]) {
        k = c;
        break;
      }
    }
    if (k > n) return nullptr;
    auto sl = makeSlave(spec, n);
    sl->setHotPlugged(true);
    // The pointer is taken before the move, which leaves sl empty.
    added = sl.get();
    m_slaves.insert(m_slaves.begin() + static_cast<long>(k), std::move(sl));
    m_specs.insert(m_specs.begin() + static_cast<long>(k), spec);
    if (port == 1) {
      // The gap moves behind the new slave: two slaves on port 1 have plugged, plugged, open, and
      // after the insertion at 2 plugged three times, then open.
      m_plugged.insert(m_plugged.begin() + static_cast<long>(k), true);
    } else {
      // Mirrored for port 2: the gap stays at k and the new cable follows it, so open, plugged,
      // plugged becomes open and plugged three times.
      m_plugged.insert(m_plugged.begin() + static_cast<long>(k) + 1, true);
    }
    // A bus that had no slave had no cable at the other port either.
    if (n == 0) m_plugged[port == 1 ? 1 : 0] = false;
  }
  relink();
  return added;
}

// Takes no Guard itself; startCapture() holds it. An existing file is overwritten, and a capture
// still running is closed first.
bool SimSercos3Bus::openCapture(const std::string& hostPath) {
  closeCapture();
  m_capture = std::fopen(hostPath.c_str(), "wb");
  if (!m_capture) return false;
  m_captured = m_captureBytes = 0;
  std::vector<uint8_t> h;
  put32(h, 0xA1B23C4D);  // nanosecond stamps
  // Format version 2.4 of the pcap header, as two 16-bit numbers, low byte first.
  h.push_back(2);
  h.push_back(0);
  h.push_back(4);
  h.push_back(0);
  put32(h, 0);
  put32(h, 0);
  // The longest packet stored; record() cuts frames to the same length.
  put32(h, 65535);
  put32(h, 1);  // Ethernet
  if (std::fwrite(h.data(), 1, h.size(), m_capture) != h.size()) {
    closeCapture();
    return false;
  }
  // Puts the header on disk at once, so the file can be opened before the first frame arrives.
  std::fflush(m_capture);
  return true;
}

// May be called with no capture open, as the destructor and openCapture() do.
void SimSercos3Bus::closeCapture() {
  if (m_capture) std::fclose(m_capture);
  m_capture = nullptr;
}

bool SimSercos3Bus::startCapture(const std::string& hostPath) {
  if (!m_core) return false;
  Guard g(*m_core);
  return openCapture(hostPath);
}

void SimSercos3Bus::stopCapture() {
  if (!m_core) return;
  Guard g(*m_core);
  closeCapture();
}

uint64_t SimSercos3Bus::captured() {
  if (!m_core) return 0;
  Guard g(*m_core);
  return m_captured;
}

void SimSercos3Bus::record(uint64_t ns, const std::vector<uint8_t>& frame) {
  // A frame under 4 bytes would make the subtraction below wrap round. The size is checked before
  // writing, so the last record may go beyond the limit.
  if (!m_capture || frame.size() < 4 || m_captureBytes > kMaxCaptureBytes) return;
  const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(frame.size() - 4, 65535));  // without the FCS
  std::vector<uint8_t> r;
  // Seconds and nanoseconds are stored apart: 2500000000 ns becomes 2 and 500000000.
  put32(r, static_cast<uint32_t>(ns / 1000000000ull));
  put32(r, static_cast<uint32_t>(ns % 1000000000ull));
  // The stored and the original length, both the shortened value.
  put32(r, bytes);
  put32(r, bytes);
  r.insert(r.end(), frame.begin(), frame.begin() + bytes);
  // Only complete records count towards captured(); the size below grows even when a write fails,
  // so the limit is still reached.
  if (std::fwrite(r.data(), 1, r.size(), m_capture) == r.size()) ++m_captured;
  m_captureBytes += r.size();
}
