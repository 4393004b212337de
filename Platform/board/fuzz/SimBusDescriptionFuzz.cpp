// The simulated bus's description file ("SIM/SERCOS3.INI") on arbitrary
// bytes. Properties: no more slaves than a bus can address, P2's first
// slave within them, every complaint names a line of the file; written
// back as a description and read again, it reads the same and without a
// complaint.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "SimSercos3Bus.h"

namespace {

using Bus = SimSercos3Bus;

// abort ends the process, which the fuzzer reports together with the input; unlike assert, it also
// works in builds with NDEBUG.
void Check(bool ok) {
  if (!ok) abort();
}

// These words must be the ones Bus::parse reads, or the topology comparison after the second
// reading fails.
const char* TopologyName(Bus::Topology t) {
  switch (t) {
    case Bus::Topology::LineP1: return "LineP1";
    case Bus::Topology::LineP2: return "LineP2";
    case Bus::Topology::DoubleLine: return "DoubleLine";
    case Bus::Topology::Ring: return "Ring";
    default: return "None";
  }
}

// P2's first slave can be named only when no slave before it carries the
// same section name (names compare without case).
bool P2Nameable(const Bus::Description& d) {
  // p2First may equal the number of slaves; there is then no section to name, and indexing with it
  // would run past the end.
  if (d.p2First >= d.slaves.size()) return false;
  // With sections "A", "b", "B" and p2First 2, "b" at index 1 matches "B", so the name would not
  // single out index 2 and the result is false.
  for (size_t i = 0; i < d.p2First; i++)
    if (strcasecmp(d.slaves[i].section.c_str(), d.slaves[d.p2First].section.c_str()) == 0) return false;
  return true;
}

// A value left out here has to come back from parse as the same default, because the fuzz entry
// compares the reread description with the first one.
std::string Write(const Bus::Description& d) {
  std::ostringstream o;
  o << "[Bus]\nTopology=" << TopologyName(d.topology) << "\nSlaveDelay=" << d.slaveDelayNs << "\n";
  if (!d.capture.empty()) o << "Capture=" << d.capture << "\n";
  o << "ClockPpm=" << d.clockPpm << "\n";
  if (P2Nameable(d)) o << "P2First=" << d.slaves[d.p2First].section << "\n";
  // Indexed by the numeric value of serconChip, so the order must follow that enumeration; the
  // null at 0 means that no Chip line is written.
  static const char* const kChips[] = {nullptr, "SERCON410B", "SERCON816", "SERCON816-2K"};
  o << "[Ring]\n";
  if (const char* pcChip = kChips[static_cast<int>(d.serconChip)]) o << "Chip=" << pcChip << "\n";
  o << "SlowClock=" << (d.serconSlowClock ? 1 : 0) << "\nRingDelay=" << d.serconRingDelayUs << "\n";
  // Slaves are written in their stored order, since the comparison afterwards goes index by index.
  for (const Bus::SlaveSpec& s : d.slaves) {
    o << "[" << s.section << "]\nAddress=" << s.address
      << "\nKind="
      << (s.kind == SimSercos3Slave::Kind::Io       ? "Io"
          : s.kind == SimSercos3Slave::Kind::Supply ? "Supply"
          : s.kind == SimSercos3Slave::Kind::IntegratedDrive ? "IntegratedDrive"
          : s.kind == SimSercos3Slave::Kind::IoStation ? "IoStation"
          : s.kind == SimSercos3Slave::Kind::Safety    ? "Safety"
                                                    : "Drive")
      << "\n";
    if (s.safeOut != 0) o << "SafeOut=" << s.safeOut << "\n";
    if (s.safeIn != 0) o << "SafeIn=" << s.safeIn << "\n";
    const SimSercos3Slave::Station& st = s.station;
    // This key is written even with no modules, so parse must take an empty list without a
    // complaint.
    o << "Modules=";
    for (size_t i = 0; i < st.modules.size(); i++) o << (i ? "," : "") << st.modules[i];
    o << "\nCouplerCode=" << st.couplerCode << "\nInputBytes=" << st.inputBytes << "\nOutputBytes=" << st.outputBytes
      << "\nModuleAttribute=" << st.moduleAttribute << "\n";
    // For these four fields a negative number means not given. Zero is a value of its own and is
    // written, unlike the time constant and command cycles below, where zero is the one left out.
    if (s.vendorCode >= 0) o << "VendorCode=" << s.vendorCode << "\n";
    if (s.fspType >= 0) o << "FspType=" << s.fspType << "\n";
    if (s.optionWord >= 0) o << "OptionWord=" << s.optionWord << "\n";
    if (s.connections >= 0) o << "Connections=" << s.connections << "\n";
    if (s.timeConstantNs != 0) o << "TimeConstant=" << s.timeConstantNs << "\n";
    if (s.commandCycles != 0) o << "CommandCycles=" << s.commandCycles << "\n";
    if (!s.scp.empty()) {
      o << "Scp=";
      for (size_t i = 0; i < s.scp.size(); i++) o << (i ? "," : "") << s.scp[i];
      o << "\n";
    }
    if (s.hasMac) {
      // Six pairs of hex digits, five colons and the terminating zero make 12 + 5 + 1 = 18 bytes.
      char mac[18];
      snprintf(mac, sizeof(mac), "%02x:%02x:%02x:%02x:%02x:%02x", s.mac[0], s.mac[1], s.mac[2], s.mac[3], s.mac[4],
               s.mac[5]);
      o << "Mac=" << mac << "\n";
    }
    const std::pair<const char*, const std::string*> texts[] = {
        {"DeviceName", &s.deviceName}, {"VendorDeviceId", &s.vendorDeviceId},
        {"HardwareRevision", &s.hardwareRevision}, {"Firmware", &s.firmware},
        {"LoaderRevision", &s.loaderRevision}, {"SerialNumber", &s.serialNumber}};
    for (const auto& [key, value] : texts)
      if (!value->empty()) o << key << "=" << *value << "\n";
  }
  return o.str();
}

// A new field of SlaveSpec must be added both here and in Write; missing here, its loss goes
// unnoticed. The MAC bytes count only when hasMac is set, as Write leaves them out otherwise.
bool SameSlave(const Bus::SlaveSpec& a, const Bus::SlaveSpec& b) {
  return a.section == b.section && a.kind == b.kind && a.address == b.address && a.vendorCode == b.vendorCode &&
         a.deviceName == b.deviceName && a.vendorDeviceId == b.vendorDeviceId &&
         a.hardwareRevision == b.hardwareRevision && a.firmware == b.firmware &&
         a.loaderRevision == b.loaderRevision && a.serialNumber == b.serialNumber && a.fspType == b.fspType &&
         a.optionWord == b.optionWord && a.scp == b.scp && a.connections == b.connections &&
         a.timeConstantNs == b.timeConstantNs && a.commandCycles == b.commandCycles && a.hasMac == b.hasMac &&
         (!a.hasMac || memcmp(a.mac, b.mac, 6) == 0) && a.station.modules == b.station.modules &&
         a.station.couplerCode == b.station.couplerCode && a.station.inputBytes == b.station.inputBytes &&
         a.station.outputBytes == b.station.outputBytes && a.station.moduleAttribute == b.station.moduleAttribute &&
         a.safeOut == b.safeOut && a.safeIn == b.safeIn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs above 256 KiB are skipped to bound the time of one run.
  if (size > 256 * 1024) return 0;
  // Built with an explicit length, so zero bytes inside the input reach the parser too.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> errors;
  Bus::Description d = Bus::parse(text, &errors);
  Check(d.slaves.size() <= Bus::kMaxSlaves);
  Check(d.p2First <= d.slaves.size());
  // Counting starts at 1 because the last line may lack a newline: "a\nb" has one newline and two
  // lines.
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const std::string& e : errors) {
    Check(e.compare(0, 5, "line ") == 0);
    // Parsing starts after the five characters of "line ". If no digits follow, strtoul returns 0,
    // which the lower bound rejects.
    unsigned long n = strtoul(e.c_str() + 5, nullptr, 10);
    Check(n >= 1 && n <= lines);
  }
  // Write puts the section name between brackets as a header, so an empty one could not be read
  // back as the same slave.
  for (const Bus::SlaveSpec& s : d.slaves) Check(!s.section.empty() && s.scp.size() <= 32);

  std::vector<std::string> errorsAgain;
  // The first reading may have complained, but d holds what the parser made of the input, and that
  // must read back without any complaint.
  Bus::Description again = Bus::parse(Write(d), &errorsAgain);
  Check(errorsAgain.empty());
  Check(again.topology == d.topology && again.slaveDelayNs == d.slaveDelayNs && again.capture == d.capture);
  Check(d.clockPpm >= -SimSercos3Core::kMaxClockPpm && d.clockPpm <= SimSercos3Core::kMaxClockPpm &&
        again.clockPpm == d.clockPpm);
  Check(again.serconChip == d.serconChip && again.serconSlowClock == d.serconSlowClock &&
        again.serconRingDelayUs == d.serconRingDelayUs);
  // The sizes must be compared first, since the loop below indexes both lists by d's count.
  Check(again.slaves.size() == d.slaves.size());
  for (size_t i = 0; i < d.slaves.size(); i++) Check(SameSlave(again.slaves[i], d.slaves[i]));
  // Without a nameable slave Write gave no P2First line, so the reread index is not compared.
  if (P2Nameable(d)) Check(again.p2First == d.p2First);
  return 0;
}
