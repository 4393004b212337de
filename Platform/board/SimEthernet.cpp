/*
 * Joins the board's Ethernet port to a segment made of UDP datagrams on the loopback address, one
 * frame to a datagram. boardBuilt reads a description from the card, parse turns it into ports and
 * options, and configure opens the socket and hooks into the network layer. Outgoing frames enter
 * through wire and are sent to the peer ports; incoming ones are fetched by receivePending, run
 * either by the receive task or by a job that tick posts. leave takes the hooks out again before
 * it closes the socket. The descriptor, flags and counters are atomic because these contexts
 * overlap.
 */
#include "SimEthernet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>

#include "Board.h"
#include "card.h"
#include "ipcomNet.h"
#include "jobQueueLib.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "taskLib.h"

uint32_t g_ulSimEthernetLinkDown = 0;

namespace {

constexpr long kMaxDescriptionBytes = 64 * 1024;
// Bounds one run of receivePending, so a flood of datagrams cannot hold the network task; the next
// tick or the receive task's next round fetches the rest.
constexpr int kFramesPerJob = 64;

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool parsePort(const std::string& t, uint16_t* out) {
  // Digits only, because strtol would also take "+80" or leading blanks; five digits at most keep
  // the value far from overflow.
  if (t.empty() || t.size() > 5 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const long v = std::strtol(t.c_str(), nullptr, 10);
  if (v < 1 || v > 65535) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

// Seventeen characters are six digit pairs and five colons, so pair i starts at offset 3 x i. On
// failure some bytes of mac may already be written.
bool parseMac(const std::string& t, uint8_t* mac) {
  if (t.size() != 17) return false;
  for (int i = 0; i < 6; ++i) {
    const char* p = t.c_str() + i * 3;
    if (!std::isxdigit(static_cast<unsigned char>(p[0])) || !std::isxdigit(static_cast<unsigned char>(p[1])) ||
        (i < 5 && p[2] != ':'))
      return false;
    mac[i] = static_cast<uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16));
  }
  return true;
}

// The name must match the one the constructor gives SimDevice.
SimEthernet* current() {
  Board* b = Board::current();
  return b ? b->chip<SimEthernet>("Ethernet segment") : nullptr;
}

}  // namespace

// A bad line is reported and skipped, never fatal: the setting keeps its earlier value or default.
// errors may be null.
SimEthernet::Description SimEthernet::parse(const std::string& text, std::vector<std::string>* errors) {
  Description d;
  auto bad = [&](int line, const std::string& why) {
    if (errors) errors->push_back("line " + std::to_string(line) + ": " + why);
  };
  std::string section;
  size_t at = 0;
  int line = 0;
  std::vector<uint16_t> peers;
  bool hasSegment = false, hasPeers = false;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    // On the last line nl is the text's size, which puts at one past it and ends the loop.
    if (nl == std::string::npos) nl = text.size();
    std::string l = text.substr(at, nl - at);
    at = nl + 1;
    ++line;
    // The cut applies anywhere in a line, so no value, a capture name included, can contain ; or
    // #.
    const size_t c = l.find_first_of(";#");
    if (c != std::string::npos) l.resize(c);
    // Also removes the carriage return of a file with CR LF line ends.
    l = trim(l);
    if (l.empty()) continue;
    if (l.front() == '[') {
      if (l.back() != ']') {
        bad(line, "section not closed");
        section = "";
        continue;
      }
      section = lower(trim(l.substr(1, l.size() - 2)));
      if (section != "fei0") bad(line, "unknown section [" + section + "]");
      continue;
    }
    if (section != "fei0") {
      // Under an unknown section the keys pass silently, since its header was reported already;
      // outside any section each key is reported.
      if (section.empty()) bad(line, "key outside [fei0]");
      continue;
    }
    const size_t eq = l.find('=');
    if (eq == std::string::npos) {
      bad(line, "no key = value");
      continue;
    }
    const std::string key = lower(trim(l.substr(0, eq)));
    const std::string value = trim(l.substr(eq + 1));
    if (key == "mac") {
      uint8_t mac[6];
      // Bit 0 of the first byte marks a group address, so 01:... is refused and 02:... accepted.
      if (!parseMac(value, mac) || (mac[0] & 1)) {
        bad(line, "Mac \"" + value + "\" is no station address");
        continue;
      }
      std::memcpy(d.mac, mac, 6);
      d.hasMac = true;
    } else if (key == "segment") {
      uint16_t p;
      if (!parsePort(value, &p)) {
        bad(line, "Segment \"" + value + "\" is no port (1 to 65535)");
        continue;
      }
      d.segment = p;
      hasSegment = true;
    } else if (key == "peers") {
      std::vector<uint16_t> list;
      bool ok = true;
      size_t from = 0;
      // The <= makes a trailing comma count: after "5001," an empty entry is left, parsePort
      // refuses it, and the whole list is rejected.
      while (ok && from <= value.size()) {
        size_t comma = value.find(',', from);
        if (comma == std::string::npos) comma = value.size();
        uint16_t p;
        ok = parsePort(trim(value.substr(from, comma - from)), &p);
        // A repeated port is kept once; otherwise that peer would get each frame twice.
        if (ok && std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
        from = comma + 1;
      }
      if (!ok || list.empty() || list.size() > kMaxPeers) {
        bad(line, "Peers \"" + value + "\" is no list of ports (1 to 65535, at most 32)");
        continue;
      }
      peers = list;
      hasPeers = true;
    } else if (key == "capture") {
      if (value.empty() || value.size() > 200) {
        bad(line, "Capture \"" + value + "\" is no card name");
        continue;
      }
      d.capture = value;
    } else {
      bad(line, "unknown key " + key);
    }
  }
  // Done after the last line because Peers may stand before Segment.
  if (hasPeers && hasSegment && std::find(peers.begin(), peers.end(), d.segment) != peers.end()) {
    // The own port among the peers would carry each frame back to the sender.
    if (errors) errors->push_back("Peers: the own port " + std::to_string(d.segment) + " is no peer, left out");
    peers.erase(std::remove(peers.begin(), peers.end(), d.segment), peers.end());
  }
  d.peers = peers;
  return d;
}

SimEthernet::SimEthernet() : SimDevice("Ethernet segment") {}

SimEthernet::~SimEthernet() { leave(); }

uint32_t SimEthernet::read(uint32_t off, unsigned width) { return undefinedRead(off, width); }

void SimEthernet::write(uint32_t off, uint32_t val, unsigned width) { undefinedWrite(off, val, width); }

void SimEthernet::boardBuilt() {
  char path[PATH_MAX];
  const std::string name = std::string("/ata0a/") + kDescriptionName;
  if (!*host::cardRoot() || !host::cardHostPath(name.c_str(), path, sizeof path)) return;
  std::ifstream f(path, std::ios::binary);
  if (!f) return;
  // Room for one byte above the limit tells a file of exactly 64 KiB, which is accepted, from a
  // larger one.
  std::string text(static_cast<size_t>(kMaxDescriptionBytes) + 1, '\0');
  f.read(text.data(), kMaxDescriptionBytes + 1);
  text.resize(static_cast<size_t>(f.gcount()));
  if (text.size() > static_cast<size_t>(kMaxDescriptionBytes)) {
    std::printf("%s: larger than %ld bytes, not read\n", kDescriptionName, kMaxDescriptionBytes);
    std::fflush(stdout);
    return;
  }
  std::vector<std::string> errors;
  const Description d = parse(text, &errors);
  for (const std::string& e : errors) std::printf("%s: %s\n", kDescriptionName, e.c_str());
  // Without a segment port the other settings have no effect, and the board stays off the segment.
  if (d.segment != 0 && !configure(d))
    std::printf("%s: segment port %u on 127.0.0.1 cannot be taken\n", kDescriptionName, d.segment);
  std::fflush(stdout);
}

void SimEthernet::leave() {
  // Makes a second call harmless, as when the destructor follows an earlier leave.
  if (m_fd < 0) return;
  host::ipDetachEthernetPort();
  host::muxSetWire(m_if.name, m_if.unit, nullptr, nullptr);
  host::tickHookRemove(&SimEthernet::tick, this);
  // Cleared before the close, so carry, tick and receivePending see -1 from here on and start
  // nothing new on this descriptor.
  const int fd = m_fd.exchange(-1);
  // The shutdown wakes the receive task; the port is closed once it is out.
  ::shutdown(fd, SHUT_RDWR);
  // Waits at most 2000 x 1 ms, about two seconds, for the receive task to clear its flag.
  for (int i = 0; i < 2000 && m_receiver.load(); ++i) ::usleep(1000);
  ::close(fd);
  m_port = 0;
  // record may be writing a frame from another task, so the file is closed under the same lock.
  std::lock_guard<std::mutex> l(m_captureLock);
  if (m_capture) std::fclose(m_capture);
  m_capture = nullptr;
}

bool SimEthernet::configure(const Description& d) {
  // A new description replaces the old one completely; if the bind then fails, the board is left
  // off the segment.
  leave();
  if (d.segment == 0) return true;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(d.segment);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_port = d.segment;
  // The board's first Ethernet port, by the name its driver gives it.
  m_if = host::netIfList().front();
  m_peers = d.peers;
  if (d.hasMac) host::netIfSetMac(host::netEthernetIfName().c_str(), d.mac);
  if (!d.capture.empty()) {
    char path[PATH_MAX];
    const std::string name = "/ata0a/" + d.capture;
    std::FILE* cf = nullptr;
    // Mode "wb" empties an earlier capture of the same name. If the file cannot be opened, the
    // segment still works, just without a capture.
    if (host::cardHostPath(name.c_str(), path, sizeof path)) cf = std::fopen(path, "wb");
    if (cf) {
      // pcap: microsecond stamps, Ethernet frames.
      const uint32_t hdr[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 1};
      std::fwrite(hdr, sizeof hdr, 1, cf);
      std::fflush(cf);
      std::lock_guard<std::mutex> l(m_captureLock);
      m_capture = cf;
    } else {
      std::printf("%s: capture file \"%s\" cannot be written\n", kDescriptionName, d.capture.c_str());
    }
  }
  // Hooked in only now, because wire and tick can be called at once and use the descriptor, the
  // interface and the peer list set above.
  host::muxSetWire(m_if.name, m_if.unit, &SimEthernet::wire, this);
  host::tickHookAdd(&SimEthernet::tick, this);
  // The stack speaks on the segment for the port's table address.
  if (!host::ipAttachEthernetPort())
    std::printf("%s: the network stack cannot bind %s\n", kDescriptionName, host::netEthernetIfName().c_str());
  return true;
}

void SimEthernet::startReceiving() {
  netJobQueueInit();
  SimEthernet* e = current();
  // The exchange claims the receiver role in one step, so a second call spawns no second task.
  if (!e || e->m_fd < 0 || e->m_receiver.exchange(true)) return;
  auto body = [](_Vx_usr_arg_t a, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                 _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t) -> int {
    auto* self = reinterpret_cast<SimEthernet*>(a);
    for (;;) {
      // Read anew each round: leave sets it to -1, and that is what ends the loop.
      const int fd = self->m_fd;
      if (fd < 0) break;
      host::hostWaitBegin();
      const bool ready = host::hostInputReady(fd);
      host::hostWaitEnd();
      if (!ready) break;
      self->receivePending();
    }
    // Must be the last use of the object here, since leave closes the socket once it sees this
    // flag cleared.
    self->m_receiver = false;
    return 0;
  };
  // If the spawn fails, the flag is taken back, and tick goes on posting jobs to the network task
  // instead.
  if (taskSpawn("tSimEthRx", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+body), reinterpret_cast<_Vx_usr_arg_t>(e),
                0, 0, 0, 0, 0, 0, 0, 0, 0) == TASK_ID_ERROR)
    e->m_receiver = false;
}

bool SimEthernet::onSegment() {
  SimEthernet* e = current();
  return e && e->m_port != 0;
}

SimEthernet::Counts SimEthernet::counts() const {
  return Counts{m_sent.load(), m_received.load(), m_filtered.load(), m_dropped.load()};
}

void SimEthernet::record(const uint8_t* frame, size_t bytes) {
  // Sent and received frames are recorded from different contexts; the lock keeps each record
  // header next to its frame.
  std::lock_guard<std::mutex> l(m_captureLock);
  if (!m_capture) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds, microseconds, then the stored and the original length, which are equal because frames
  // are not shortened.
  const uint32_t rec[4] = {static_cast<uint32_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec / 1000),
                           static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes)};
  std::fwrite(rec, sizeof rec, 1, m_capture);
  std::fwrite(frame, bytes, 1, m_capture);
  std::fflush(m_capture);
}

void SimEthernet::wire(const uint8_t* frame, size_t bytes, void* arg) {
  static_cast<SimEthernet*>(arg)->carry(frame, bytes);
}

void SimEthernet::carry(const uint8_t* frame, size_t bytes) {
  const int fd = m_fd.load();
  if (__atomic_load_n(&g_ulSimEthernetLinkDown, __ATOMIC_RELAXED) != 0 || fd < 0) {
    m_dropped++;
    return;
  }
  record(frame, bytes);
  for (uint16_t p : m_peers) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(p);
    // A peer not (yet) there is as a cable without station: nothing waits.
    ::sendto(fd, frame, bytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // Counts the frame once, however many peers there are and whether or not a sendto succeeded.
  m_sent++;
}

// Once a tick, in interrupt context: when datagrams wait, the network
// task takes them (one job at a time).
void SimEthernet::tick(uint64_t, void* arg) {
  auto* self = static_cast<SimEthernet*>(arg);
  // Leaves the socket alone while the receive task owns it or a posted job has not started yet.
  if (self->m_fd < 0 || self->m_receiver.load() || self->m_jobPosted.load() || netJobQueueId == nullptr) return;
  pollfd p{self->m_fd.load(), POLLIN, 0};
  // A timeout of 0 only looks, as an interrupt context must not block.
  if (::poll(&p, 1, 0) <= 0) return;
  // Set before posting: the job may run before the post returns, and a flag set after that would
  // stay true and stop further jobs.
  self->m_jobPosted = true;
  if (jobQueueStdPost(netJobQueueId, NET_TASK_QJOB_PRI,
                      [](void* a) {
                        auto* s = static_cast<SimEthernet*>(a);
                        // Cleared before receiving, so a datagram that arrives during or after
                        // this run can get a job of its own.
                        s->m_jobPosted = false;
                        s->receivePending();
                      },
                      self) != OK)
    self->m_jobPosted = false;
}

void SimEthernet::receivePending() {
  uint8_t buf[kMaxFrame + 1];
  for (int i = 0; i < kFramesPerJob; ++i) {
    const int fd = m_fd.load();
    if (fd < 0) return;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    // MSG_TRUNC returns the datagram's real length even if it exceeds buf, so the size test below
    // catches every oversized frame.
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) return;
    const uint16_t port = ntohs(from.sin_port);
    // The sender's port must be in the peer list, so a peer has to send from the port it is listed
    // under.
    const bool listed = from.sin_family == AF_INET && from.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
                        std::find(m_peers.begin(), m_peers.end(), port) != m_peers.end();
    const size_t bytes = static_cast<size_t>(n);
    // With the link down, datagrams are still taken off the socket and counted as dropped, so no
    // backlog is delivered when it comes up again.
    if (!listed || bytes < kMinFrame || bytes > kMaxFrame ||
        __atomic_load_n(&g_ulSimEthernetLinkDown, __ATOMIC_RELAXED) != 0) {
      m_dropped++;
      continue;
    }
    record(buf, bytes);
    switch (host::muxReceive(m_if.name, m_if.unit, buf, bytes)) {
      case host::MuxRx::Delivered:
        m_received++;
        break;
      case host::MuxRx::Filtered:
        m_filtered++;
        break;
      default:
        m_dropped++;
        break;
    }
  }
}

int SimEthernetShow(void) {
  SimEthernet* e = current();
  if (!e || e->segmentPort() == 0) {
    std::printf("SimEthernetShow: fei0 is on no segment (no %s)\n", SimEthernet::kDescriptionName);
    return -1;
  }
  uint8_t mac[6] = {};
  std::memcpy(mac, host::netIfList().front().mac, 6);
  const SimEthernet::Counts c = e->counts();
  std::printf("%s %02x:%02x:%02x:%02x:%02x:%02x, segment port %u, link %s\n", host::netEthernetIfName().c_str(), mac[0],
              mac[1], mac[2], mac[3], mac[4], mac[5], e->segmentPort(), g_ulSimEthernetLinkDown ? "down" : "up");
  std::printf("frames sent %llu, received %llu, filtered %llu, dropped %llu\n",
              static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.received),
              static_cast<unsigned long long>(c.filtered), static_cast<unsigned long long>(c.dropped));
  return 0;
}
