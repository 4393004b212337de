// talo4-netmanage: the management tool of the controllers on an Ethernet
// network. It sends one request (find every controller, make one signal,
// hand it info texts, set its address) and prints the announcements the
// controllers send back on the publish port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NetManageTool.h"

using namespace netmanage;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: talo4-netmanage (--key HEX | --card DIR) [--to ADDRESS] [--port N] [--publish-port N]\n"
               "                       [--wait MS] [--count N] COMMAND\n"
               "  find                              every controller announces itself\n"
               "  signal MAC MODE MS                mode 0 stop, 1 lamp, 2 lamp and beeper, for MS ms\n"
               "  info MAC TEXT1 ... TEXT6          hands the controller six info texts\n"
               "  set MAC ADDRESS MASK GATEWAY [MODE]  new IP settings (mode 1 change, 2 change and store; 2)\n"
               "  listen                            only prints the announcements heard\n"
               "MAC is the controller's (lower case, with colons) or \"all\". Requests go to ADDRESS\n"
               "(255.255.255.255) port N (27127); announcements are heard on --publish-port (27126)\n"
               "for --wait ms (1000) or until --count of them came.\n");
  return 2;
}

bool Number(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint8_t> key;
  std::string to = "255.255.255.255";
  long port = 27127, publishPort = 27126, waitMs = 1000, count = 0;
  int a = 1;
  for (; a + 1 < argc && std::strncmp(argv[a], "--", 2) == 0; a += 2) {
    const std::string o = argv[a];
    const char* v = argv[a + 1];
    std::string why;
    if (o == "--key") {
      if (!ParseKey(v, &key)) return std::fprintf(stderr, "talo4-netmanage: --key takes 118 hex digits\n"), 2;
    } else if (o == "--card") {
      if (!CardKey(v, &key, &why)) return std::fprintf(stderr, "talo4-netmanage: %s\n", why.c_str()), 2;
    } else if (o == "--to") {
      to = v;
    } else if (!((o == "--port" && Number(v, 1, 65535, &port)) ||
                 (o == "--publish-port" && Number(v, 1, 65535, &publishPort)) ||
                 (o == "--wait" && Number(v, 0, 600000, &waitMs)) || (o == "--count" && Number(v, 0, 100000, &count)))) {
      return Usage();
    }
  }
  if (key.empty() || a >= argc) return Usage();
  const std::string cmd = argv[a];
  const std::vector<std::string> args(argv + a + 1, argv + argc);
  auto mac = [](const std::string& s) { return s == "all" ? std::string(kEveryController) : s; };
  std::vector<uint8_t> request;
  if (cmd == "find" && args.empty()) {
    request = Request(key, kEveryController, kPublish, {});
  } else if (cmd == "signal" && args.size() == 3) {
    request = Request(key, mac(args[0]), kSignal, {args[1], args[2]});
  } else if (cmd == "info" && args.size() == 7) {
    request = Request(key, mac(args[0]), kInfo, std::vector<std::string>(args.begin() + 1, args.end()));
  } else if (cmd == "set" && (args.size() == 4 || args.size() == 5)) {
    const std::string m = args.size() == 5 ? args[4] : "2";
    request = Request(key, mac(args[0]), kEditCommunication, {"", "", args[1], m, args[2], m, args[3], m, "", "0"});
  } else if (cmd != "listen" || !args.empty()) {
    return Usage();
  }

  // Announcements are limited broadcasts: heard on every address.
  const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(rx, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(rx, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_port = htons(static_cast<uint16_t>(publishPort));
  here.sin_addr.s_addr = htonl(INADDR_ANY);
  if (rx < 0 || ::bind(rx, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0) {
    std::fprintf(stderr, "talo4-netmanage: publish port %ld: %s\n", publishPort, std::strerror(errno));
    return 1;
  }
  const auto t0 = std::chrono::steady_clock::now();
  if (!request.empty()) {
    const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    ::setsockopt(tx, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in there{};
    there.sin_family = AF_INET;
    there.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, to.c_str(), &there.sin_addr) != 1) return Usage();
    if (::sendto(tx, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&there), sizeof there) < 0) {
      std::fprintf(stderr, "talo4-netmanage: sending to %s:%ld: %s\n", to.c_str(), port, std::strerror(errno));
      return 1;
    }
    ::close(tx);
    std::printf("sent %s (%zu bytes) to %s:%ld\n", cmd.c_str(), request.size(), to.c_str(), port);
  }
  long heard = 0;
  const auto until = t0 + std::chrono::milliseconds(waitMs);
  while (count == 0 || heard < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{rx, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    std::vector<uint8_t> d(2048);
    char ctl[64];
    iovec io{d.data(), d.size()};
    sockaddr_in from{};
    msghdr m{};
    m.msg_name = &from, m.msg_namelen = sizeof from, m.msg_iov = &io, m.msg_iovlen = 1;
    m.msg_control = ctl, m.msg_controllen = sizeof ctl;
    const ssize_t n = ::recvmsg(rx, &m, 0);
    if (n < 0) continue;
    d.resize(static_cast<size_t>(n));
    int ttl = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c))
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    char acFrom[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &from.sin_addr, acFrom, sizeof acFrom);
    const long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    Announcement an;
    std::string why;
    if (!ParseAnnouncement(key, d, &an, &why)) {
      std::printf("dropped %zd bytes from %s:%u: %s\n", n, acFrom, ntohs(from.sin_port), why.c_str());
      continue;
    }
    ++heard;
    std::printf("announcement %ld from %s:%u ttl %d after %ld ms\n", heard, acFrom, ntohs(from.sin_port), ttl, ms);
    for (size_t i = 1; i < an.cells.size(); ++i) std::printf("  %2zu %s=%s\n", i, CellName(i), an.cells[i].c_str());
    std::fflush(stdout);
  }
  ::close(rx);
  std::printf("%ld announcement(s)\n", heard);
  return heard > 0 && (count == 0 || heard >= count) ? 0 : 1;
}
