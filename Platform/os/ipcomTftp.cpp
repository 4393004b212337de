// The stack's TFTP client: a write request and its data blocks over one of
// the stack's UDP sockets, lock-step (one block outstanding).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card.h"
#include "ifLib.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "ipcomStack.h"
#include "routeSock.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

constexpr uint16_t kServerPort = 69;
constexpr size_t kBlock = 512;
constexpr int kTries = 5;
constexpr size_t kMaxName = 255;
constexpr int kNoAnswer = 9;
constexpr int kNotSent = -1;
constexpr unsigned kProgressBlocks = 64;

enum : uint16_t { kWrq = 2, kData = 3, kAck = 4, kError = 5 };

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}

// The local file, read block by block; netascii turns LF into CR LF and
// CR into CR NUL on the way.
class Source {
 public:
  Source(int fd, bool octet) : m_fd(fd), m_octet(octet) {}
  // The next block (at most kBlock bytes); false on a read error.
  bool next(std::vector<uint8_t>& out) {
    out.clear();
    while (out.size() < kBlock) {
      if (m_pending >= 0) {
        out.push_back(static_cast<uint8_t>(m_pending));
        m_pending = -1;
        continue;
      }
      if (m_pos == m_len) {
        if (m_eof) break;
        const ssize_t n = vx::read(m_fd, m_buf, sizeof m_buf);
        if (n < 0) return false;
        if (n == 0) {
          m_eof = true;
          break;
        }
        m_pos = 0;
        m_len = static_cast<size_t>(n);
      }
      const uint8_t c = m_buf[m_pos++];
      if (!m_octet && c == '\n') {
        out.push_back('\r');
        m_pending = '\n';
      } else if (!m_octet && c == '\r') {
        out.push_back('\r');
        m_pending = 0;
      } else {
        out.push_back(c);
      }
    }
    return true;
  }

 private:
  int m_fd;
  bool m_octet;
  uint8_t m_buf[4096];
  size_t m_pos = 0, m_len = 0;
  bool m_eof = false;
  int m_pending = -1;
};

// Opens name for reading when it is a plain file on the card: no device,
// no other volume.
int OpenOnCard(const char* name) {
  char path[PATH_MAX];
  const char* root = host::cardRoot();
  const size_t rootLen = std::strlen(root);
  if (rootLen == 0 || !host::cardHostPath(name, path, sizeof path) || std::strncmp(path, root, rootLen) != 0 ||
      (path[rootLen] != '/' && path[rootLen] != 0))
    return -1;
  const int fd = vx::open(name, O_RDONLY);
  if (fd < 0) return -1;
  struct stat st;
  if (vx::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    vx::close(fd);
    return -1;
  }
  return fd;
}

// The server's error code as the client's result: 1 to 8 as they are,
// anything else 9.
int ErrorResult(const uint8_t* p, size_t n) {
  if (n < 4) return kNoAnswer;
  const uint16_t code = Get16(p + 2);
  return code >= 1 && code <= 8 ? code : kNoAnswer;
}

class Transfer {
 public:
  Transfer(int sock, uint32_t server) : m_sock(sock), m_server(server) {}

  // Sends packet to the server's port and waits for the answer that
  // accepts it: the acknowledgement of block. 0, or the result to give.
  int exchange(const std::vector<uint8_t>& packet, uint16_t block) {
    const unsigned long ulSecond = static_cast<unsigned long>(sysClkRateGet() > 0 ? sysClkRateGet() : 1);
    for (int t = 0; t < kTries; ++t) {
      if (!send(packet, m_tid != 0 ? m_tid : kServerPort)) return kNoAnswer;
      const ULONG ulStart = tickGet();
      for (;;) {
        const ULONG ulGone = tickGet() - ulStart;
        if (ulGone >= ulSecond) break;
        uint8_t in[kBlock + 4];
        uint32_t src = 0;
        uint16_t port = 0;
        const long n = host::ipstack::recvFor(m_sock, in, sizeof in, &src, &port, ulSecond - ulGone);
        if (n < 0) {
          if (errno == ETIMEDOUT) break;
          return kNoAnswer;
        }
        if (src != m_server) continue;
        if (m_tid != 0 && port != m_tid) {
          // Another transfer's packet: told so, and otherwise ignored.
          std::vector<uint8_t> e;
          Put16(e, kError);
          Put16(e, 5);
          const char kText[] = "Unknown transfer ID";
          e.insert(e.end(), kText, kText + sizeof kText);
          send(e, port);
          continue;
        }
        if (n < 4) continue;
        const uint16_t op = Get16(in);
        if (op == kError) return ErrorResult(in, static_cast<size_t>(n));
        // A late acknowledgement of the previous block is no reason to send
        // again: only the awaited one counts.
        if (op != kAck || Get16(in + 2) != block) continue;
        m_tid = port;
        return 0;
      }
    }
    return kNoAnswer;
  }

 private:
  bool send(const std::vector<uint8_t>& p, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(m_server);
    return vx::sendto(m_sock, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(p.size());
  }

  int m_sock;
  uint32_t m_server;
  uint16_t m_tid = 0;  // the server's port for this transfer, once known
};

int Put(int sock, uint32_t server, int fd, const char* remoteFile, bool octet, bool progress) {
  Transfer t(sock, server);
  std::vector<uint8_t> p;
  Put16(p, kWrq);
  p.insert(p.end(), remoteFile, remoteFile + std::strlen(remoteFile) + 1);
  const char* mode = octet ? "octet" : "netascii";
  p.insert(p.end(), mode, mode + std::strlen(mode) + 1);
  if (const int r = t.exchange(p, 0)) return r;
  Source src(fd, octet);
  std::vector<uint8_t> data;
  uint16_t block = 0;
  for (unsigned n = 1;; ++n) {
    if (!src.next(data)) return kNoAnswer;
    ++block;
    p.clear();
    Put16(p, kData);
    Put16(p, block);
    p.insert(p.end(), data.begin(), data.end());
    if (const int r = t.exchange(p, block)) return r;
    if (progress && n % kProgressBlocks == 0) std::printf("tftp: %u blocks sent\n", n);
    if (data.size() < kBlock) return 0;
  }
}

}  // namespace

extern "C" int iptftp_client_put(const char* server, const char* localFile, const char* remoteFile, int bOctet,
                                 int bProgress) {
  host::preemptPoint();
  if (server == nullptr || localFile == nullptr || remoteFile == nullptr) return kNotSent;
  const size_t nameLen = strnlen(remoteFile, kMaxName + 1);
  if (nameLen == 0 || nameLen > kMaxName) return kNotSent;
  uint32_t addr;
  if (!ipParseOctets(server, &addr)) {
    const int a = hostGetByName(server);
    if (a == ERROR) return kNotSent;
    addr = ntohl(static_cast<uint32_t>(a));
  }
  // Only files on the card leave the controller.
  const int fd = OpenOnCard(localFile);
  if (fd < 0) return kNotSent;
  host::ipstack::Route r;
  int result = kNoAnswer;
  if (host::ipstack::route(addr, 0, &r) && !r.broadcast && !r.local) {
    const int sock = vx::socket(AF_INET, SOCK_DGRAM, 0);
    if (sock >= 0) {
      result = Put(sock, addr, fd, remoteFile, bOctet != 0, bProgress != 0);
      vx::close(sock);
    }
  }
  vx::close(fd);
  if (bProgress) std::printf("tftp: put %s to %s:%s: %s\n", localFile, server, remoteFile, result == 0 ? "done" : "failed");
  std::fflush(stdout);
  return result;
}
