#pragma once
// A member of fei0's segment as a test scripts it: a plain UDP socket on
// loopback that sends frames and records what reaches it, and on demand
// answers ARP and echo requests for an address of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

class Member {
 public:
  // Answers ARP and echo requests for ip (host order) with mac, sending
  // to port, until the member goes.
  void serve(uint32_t ip, const uint8_t (&mac)[6], uint16_t port) {
    std::memcpy(m_mac, mac, 6);
    m_serving = std::thread([this, ip, port] {
      while (!m_stop) {
        std::vector<uint8_t> f = next(20);
        if (f.empty()) continue;
        if (f.size() < 42) {
          std::lock_guard<std::mutex> l(m_lock);
          m_others.push_back(std::move(f));
          continue;
        }
        auto get32 = [&](size_t at) { return uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3]; };
        std::vector<uint8_t> r = f;
        std::memcpy(&r[0], &f[6], 6);
        std::memcpy(&r[6], m_mac, 6);
        if (f[12] == 0x08 && f[13] == 0x06 && f[21] == 1 && get32(38) == ip) {
          r[21] = 2;
          std::memcpy(&r[22], m_mac, 6);
          std::memcpy(&r[28], &f[38], 4);
          std::memcpy(&r[32], &f[22], 10);
          sendTo(port, r);
        } else if (f[12] == 0x08 && f[13] == 0x00 && f[23] == 1 && get32(30) == ip && f[34] == 8) {
          std::memcpy(&r[26], &f[30], 4);
          std::memcpy(&r[30], &f[26], 4);
          r[34] = 0;
          // Type 8 to 0: the checksum rises by 0x0800 (ones' complement).
          uint32_t sum = (uint32_t(r[36]) << 8 | r[37]) + 0x0800;
          sum = (sum & 0xFFFF) + (sum >> 16);
          r[36] = uint8_t(sum >> 8), r[37] = uint8_t(sum);
          sendTo(port, r);
        } else {
          std::lock_guard<std::mutex> l(m_lock);
          m_others.push_back(std::move(f));
        }
      }
    });
  }
  Member() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &l);
    m_port = ntohs(a.sin_port);
  }
  ~Member() {
    m_stop = true;
    if (m_serving.joinable()) m_serving.join();
    ::close(m_fd);
  }
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;
  uint16_t port() const { return m_port; }
  void sendTo(uint16_t port, const std::vector<uint8_t>& frame) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram, waited for up to ms; empty when none. Not while
  // the member serves: its thread reads then.
  std::vector<uint8_t> next(int ms) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    std::vector<uint8_t> b(4096);
    const ssize_t n = ::recv(m_fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }
  // While serving: the oldest frame it did not answer, waited for up to
  // ms; empty when none.
  std::vector<uint8_t> nextOther(int ms) {
    for (int i = 0; i <= ms; i += 5) {
      {
        std::lock_guard<std::mutex> l(m_lock);
        if (!m_others.empty()) {
          std::vector<uint8_t> f = std::move(m_others.front());
          m_others.erase(m_others.begin());
          return f;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
  uint8_t m_mac[6] = {};
  std::atomic<bool> m_stop{false};
  std::thread m_serving;
  std::mutex m_lock;
  std::vector<std::vector<uint8_t>> m_others;
};
