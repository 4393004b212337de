#include "OnlineClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace talo4client {

namespace {

// Reply blocks taken in order are acknowledged together once no more
// input waits (the controller sends what its window lets go at once, so
// that is once a burst, and a window of any size never stalls), and at
// the latest after this many, for a peer whose blocks keep coming. Each
// acknowledgement saved is a package the controller need not take and a
// wake-up less on both sides.
const size_t kAckEvery = 32;
const int kRtoMs = 1000;           // resend of the oldest unacknowledged block
const int kKeepAliveMs = 1000;     // silence after which a keep-alive goes out
const size_t kUdpWindow = 8;       // blocks in flight over UDP, where bursts are lost
const uint32_t kMaxReply = 1u << 24;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Request ids differ between clients: the controller takes an open request
// with the id of an open channel from the same address for a repeat.
OnlineClient::OnlineClient() : m_requestId(std::random_device{}()) {}

OnlineClient::~OnlineClient() { Disconnect(); }

void OnlineClient::SetAddresses(const Bytes& own, const Bytes& controller) {
  m_own = own;
  m_controller = controller;
}

bool OnlineClient::Fail(const std::string& error) {
  m_error = error;
  return false;
}

bool OnlineClient::Connect(const std::string& host, uint16_t port) {
  Disconnect();
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || res == nullptr)
    return Fail("unknown host " + host);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int r = fd >= 0 ? connect(fd, res->ai_addr, res->ai_addrlen) : -1;
  int e = errno;
  freeaddrinfo(res);
  if (r != 0) {
    if (fd >= 0) close(fd);
    return Fail("connect to " + host + ":" + std::to_string(port) + ": " + strerror(e));
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  m_fd = fd;
  m_in.clear();
  m_inPos = 0;
  m_bEnded = false;
  m_channelId = 0xFFFF;
  m_capacity = 0;
  return true;
}

namespace {

bool Resolve(const std::string& host, uint32_t* pIp) {
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return false;
  *pIp = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(res);
  return true;
}

sockaddr_in SockAddr(uint32_t ip, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(ip);
  sa.sin_port = htons(port);
  return sa;
}

// This machine's address towards the controller.
bool LocalAddressTowards(uint32_t ip, uint32_t* pLocal) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sa = SockAddr(ip, kUdpBasePort);
  socklen_t len = sizeof(sa);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
  close(fd);
  *pLocal = ntohl(sa.sin_addr.s_addr);
  return ok;
}

uint32_t ClassMask(uint32_t ip) {
  uint32_t b = ip >> 24;
  return b <= 126 ? 0xFF000000u : b == 127 ? 0xFFFFFF00u : b <= 191 ? 0xFFFF0000u : 0xFFFFFF00u;
}

}  // namespace

bool OnlineClient::ConnectUdp(const std::string& host, uint16_t port, uint32_t mask) {
  Disconnect();
  uint32_t ip = 0;
  if (!Resolve(host, &ip)) return Fail("unknown host " + host);
  if (port < kUdpBasePort || port >= kUdpBasePort + kUdpPortIndexes)
    return Fail("port " + std::to_string(port) + " is none of the UDP block driver's 1740-1743");
  const bool bLoopback = (ip >> 24) == 127;
  if (mask == 0) mask = bLoopback ? 0xFF000000u : ClassMask(ip);
  int hostBits = HostBits(mask);
  if (hostBits < 0 || hostBits > 30) return Fail("bad network mask");
  // The controller answers the node address's port, so this end must sit
  // on one of the four ports too.
  std::vector<uint32_t> candidates;
  if (bLoopback) {
    for (uint32_t h = 2; h < 255; h++)
      if ((ip & 0xFFFFFF00u) + h != ip) candidates.push_back(0x7F000000u + h);
  } else {
    uint32_t local = 0;
    if (!LocalAddressTowards(ip, &local)) return Fail("no route to " + host);
    candidates.push_back(local);
  }
  for (uint32_t local : candidates) {
    for (int index = 0; index < kUdpPortIndexes; index++) {
      int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return Fail(std::string("socket: ") + strerror(errno));
      int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
      sockaddr_in sa = SockAddr(local, static_cast<uint16_t>(kUdpBasePort + index));
      if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(fd);
        continue;
      }
      m_fd = fd;
      m_bUdp = true;
      m_localIp = local;
      m_mask = mask;
      m_peerIp = ip;
      m_peerPort = port;
      m_own = UdpNodeAddress(local, hostBits, index);
      m_controller = UdpNodeAddress(ip, hostBits, port - kUdpBasePort);
      m_in.clear();
      m_inPos = 0;
      m_bEnded = false;
      m_channelId = 0xFFFF;
      m_capacity = 0;
      return true;
    }
  }
  return Fail("no free port 1740-1743 for this client");
}

bool OnlineClient::SendDatagram(const Bytes& pkg, uint32_t ip, uint16_t port) {
  if (m_fd < 0) return Fail("not connected");
  sockaddr_in sa = SockAddr(ip, port);
  ssize_t n = sendto(m_fd, pkg.data(), pkg.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  if (n != static_cast<ssize_t>(pkg.size())) return Fail(std::string("sendto: ") + strerror(errno));
  return true;
}

bool OnlineClient::Scan(int ms, std::vector<ScanResult>* pResults) {
  pResults->clear();
  if (!m_bUdp) return Fail("a scan needs the UDP transport");
  const uint32_t requestId = ++m_requestId;
  RouterPackage p;
  p.protocolId = kProtocolNsRequest;
  p.sender = m_own;  // receiver empty: all nodes
  p.payload = NsResolveAddressRequest(requestId);
  Bytes pkg = EncodePackage(p);
  // The network's broadcast address; on loopback the controller's own.
  uint32_t target = (m_peerIp >> 24) == 127 ? m_peerIp : (m_localIp | ~m_mask);
  for (int index = 0; index < kUdpPortIndexes; index++)
    if (!SendDatagram(pkg, target, static_cast<uint16_t>(kUdpBasePort + index))) return false;
  int64_t until = NowMs() + ms;
  for (;;) {
    int left = static_cast<int>(until - NowMs());
    if (left <= 0) return true;
    pollfd pf = {m_fd, POLLIN, 0};
    int r = poll(&pf, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return true;
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = recvfrom(m_fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    RouterPackage answer;
    ScanResult result;
    if (!DecodePackage(Bytes(buf, buf + n), &answer) || answer.protocolId != kProtocolNsAnswer ||
        answer.receiver != m_own || !DecodeNsAnswer(answer.payload, kNsVersion, &result.answer) ||
        result.answer.requestId != requestId)
      continue;
    result.ip = ntohl(from.sin_addr.s_addr);
    result.port = ntohs(from.sin_port);
    result.address = answer.sender;
    pResults->push_back(result);
  }
}

void OnlineClient::UseNode(const ScanResult& node) {
  m_peerIp = node.ip;
  m_peerPort = node.port;
  m_controller = node.address;
}

void OnlineClient::Disconnect() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_bUdp = false;
  m_in.clear();
  m_inPos = 0;
  m_channelId = 0xFFFF;
}

std::string OnlineClient::LocalAddress() const {
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  socklen_t len = sizeof(sa);
  if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return "";
  char sz[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &sa.sin_addr, sz, sizeof(sz));
  return std::string(sz) + ":" + std::to_string(ntohs(sa.sin_port));
}

bool OnlineClient::SendRaw(const Bytes& bytes) {
  if (m_fd < 0) return Fail("not connected");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_bEnded = true;
      return Fail(std::string("send: ") + strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool OnlineClient::SendL4(const Bytes& l4) {
  // The router's head is the same for every package to this controller.
  if (m_head.empty() || m_headReceiver != m_controller || m_headSender != m_own) {
    RouterPackage p;
    p.protocolId = kProtocolChannel;
    p.receiver = m_controller;
    p.sender = m_own;
    m_head = EncodePackage(p);
    m_headReceiver = m_controller;
    m_headSender = m_own;
  }
  const size_t n = m_head.size() + l4.size();
  if (n > kMaxPackage) return Fail("package larger than 512 bytes");
  m_lastSendMs = NowMs();
  // A datagram carries one package, without a frame.
  Bytes* pOut = m_bUdp || !m_bGather ? &m_frame : &m_out;
  if (pOut == &m_frame) m_frame.clear();
  if (!m_bUdp) {
    const uint8_t len[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n)};
    pOut->insert(pOut->end(), len, len + 4);
  }
  pOut->insert(pOut->end(), m_head.begin(), m_head.end());
  pOut->insert(pOut->end(), l4.begin(), l4.end());
  if (m_bUdp) return SendDatagram(m_frame, m_peerIp, m_peerPort);
  return pOut == &m_frame ? SendRaw(m_frame) : true;
}

bool OnlineClient::FlushOut() {
  if (m_out.empty()) return true;
  bool ok = SendRaw(m_out);
  m_out.clear();
  return ok;
}

// The next datagram from the controller.
bool OnlineClient::RecvDatagram(Bytes* pPackage, int64_t until, int ms, bool* pbTimeout) {
  for (;;) {
    if (m_fd < 0) return Fail("not connected");
    int left = static_cast<int>(until - NowMs());
    pollfd p = {m_fd, POLLIN, 0};
    int r = poll(&p, 1, left > 0 ? left : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      *pbTimeout = true;
      return Fail("no answer within " + std::to_string(ms) + " ms");
    }
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = recvfrom(m_fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(std::string("recvfrom: ") + strerror(errno));
    // Another node's datagrams are not this channel's.
    if (ntohl(from.sin_addr.s_addr) != m_peerIp || ntohs(from.sin_port) != m_peerPort) continue;
    pPackage->assign(buf, buf + n);
    return true;
  }
}

bool OnlineClient::RecvFrame(Bytes* pPackage, int ms, bool* pbTimeout) {
  *pbTimeout = false;
  int64_t until = NowMs() + (ms > 0 ? ms : 0);
  if (m_bUdp) return RecvDatagram(pPackage, until, ms, pbTimeout);
  for (;;) {
    if (m_in.size() - m_inPos >= 4) {
      const uint8_t* in = m_in.data() + m_inPos;
      uint32_t n = (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
                   (static_cast<uint32_t>(in[2]) << 8) | in[3];
      // The controller never sends more than one 512-byte package a frame.
      if (n > kMaxPackage) return Fail("frame of " + std::to_string(n) + " bytes from the controller");
      if (m_in.size() - m_inPos >= 4 + static_cast<size_t>(n)) {
        pPackage->assign(in + 4, in + 4 + n);
        m_inPos += 4 + n;
        if (n == 0) continue;
        return true;
      }
    }
    if (m_fd < 0) return Fail("not connected");
    if (m_bEnded) return Fail("connection ended by the controller");
    int left = static_cast<int>(until - NowMs());
    if (left < 0) left = 0;
    pollfd p = {m_fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      *pbTimeout = true;
      return Fail("no answer within " + std::to_string(ms) + " ms");
    }
    // What is taken goes; a part of a frame moves to the front.
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(m_inPos));
    m_inPos = 0;
    uint8_t buf[65536];
    ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_bEnded = true;
      return Fail("connection ended by the controller");
    }
    m_in.insert(m_in.end(), buf, buf + n);
  }
}

bool OnlineClient::InputPending() {
  if (!m_bUdp && m_in.size() - m_inPos >= 4) return true;
  if (m_fd < 0) return false;
  pollfd p = {m_fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

bool OnlineClient::RecvL4(Bytes* pL4, int ms, bool* pbTimeout) {
  int64_t until = NowMs() + ms;
  for (;;) {
    int left = static_cast<int>(until - NowMs());
    // The package and its parts keep their room from one to the next.
    Bytes& pkg = m_rxPackage;
    if (!RecvFrame(&pkg, left > 0 ? left : 0, pbTimeout)) return false;
    RouterPackage& p = m_rxRouter;
    // Other protocols (the router's address service) and packages for
    // other nodes are not this client's business.
    if (!DecodePackage(pkg, &p) || p.protocolId != kProtocolChannel || p.relative || p.receiver != m_own)
      continue;
    if (p.payload.size() < 2) continue;
    pL4->swap(p.payload);
    return true;
  }
}

void OnlineClient::HandleMeta(const Bytes& l4) {
  if (l4[0] == kL4CloseNotify && l4.size() >= 12 && MetaChecksumOk(l4) && Get16(l4, 8) == m_channelId) {
    m_bClosedByController = true;
    m_closeReason = Get16(l4, 10);
  }
}

bool OnlineClient::ClosedByController(uint16_t* pReason) const {
  if (pReason != nullptr) *pReason = m_closeReason;
  return m_bClosedByController;
}

bool OnlineClient::KeepAlive() { return SendOwedAck() && SendL4(talo4client::KeepAlive(m_channelId)); }

bool OnlineClient::SendOwedAck() {
  if (!m_bAckOwed) return true;
  m_bAckOwed = false;
  return SendL4(Ack(m_channelId, m_lastInOrder));
}

bool OnlineClient::Info(uint16_t* pValue) {
  if (!SendL4(InfoRequest())) return false;
  int64_t until = NowMs() + m_timeoutMs;
  for (;;) {
    Bytes l4;
    bool bTimeout;
    if (!RecvL4(&l4, static_cast<int>(until - NowMs()), &bTimeout)) return false;
    if (l4[0] == kL4InfoResp && l4.size() >= 10 && MetaChecksumOk(l4)) {
      if (pValue != nullptr) *pValue = Get16(l4, 8);
      return true;
    }
  }
}

bool OnlineClient::OpenChannel(uint32_t maxSize, OpenResponse* pResponse) {
  const uint32_t requestId = ++m_requestId;
  Bytes req = OpenRequest(requestId, maxSize, static_cast<uint8_t>(m_own.size() / 2));
  if (!SendL4(req)) return false;
  int64_t start = NowMs();
  int64_t lastSend = start;
  for (;;) {
    int64_t now = NowMs();
    if (now - start >= m_timeoutMs) return Fail("no answer to the open request within " + std::to_string(m_timeoutMs) + " ms");
    // A lost request is repeated with the same id: the controller
    // answers a repeated open with the same channel.
    if (now - lastSend >= kRtoMs) {
      if (!SendL4(req)) return false;
      lastSend = now;
    }
    int wait = static_cast<int>(std::min<int64_t>(kRtoMs - (now - lastSend), m_timeoutMs - (now - start)));
    Bytes l4;
    bool bTimeout = false;
    if (!RecvL4(&l4, wait, &bTimeout)) {
      if (bTimeout) continue;
      return false;
    }
    OpenResponse r;
    if (!DecodeOpenResponse(l4, &r) || r.requestId != requestId) continue;
    if (pResponse != nullptr) *pResponse = r;
    if (r.result == 0) {
      m_channelId = r.channelId;
      m_capacity = r.capacity;
      m_nextBlock = 1;
      m_lastInOrder = 0;
      m_bClosedByController = false;
      m_closeReason = 0;
      m_bAckOwed = false;
      // A session belongs to the channel it was drawn on.
      m_sessionId = 0;
    }
    return true;
  }
}

void OnlineClient::UseChannel(const ChannelState& state) {
  m_channelId = state.channelId;
  m_capacity = state.capacity;
  m_nextBlock = state.nextBlock;
  m_lastInOrder = state.lastInOrder;
  m_bClosedByController = false;
  m_bAckOwed = false;
}

bool OnlineClient::Listen(int ms, std::vector<Bytes>* pL4) {
  if (!SendOwedAck()) return false;
  int64_t until = NowMs() + ms;
  for (;;) {
    int left = static_cast<int>(until - NowMs());
    if (left <= 0) return true;
    Bytes l4;
    bool bTimeout = false;
    if (!RecvL4(&l4, left, &bTimeout)) return bTimeout;
    pL4->push_back(l4);
  }
}

bool OnlineClient::CloseChannel(uint16_t reason) {
  if (m_channelId == 0xFFFF) return Fail("no channel open");
  bool ok = SendOwedAck() && SendL4(CloseRequest(m_channelId, reason));
  m_channelId = 0xFFFF;
  m_capacity = 0;
  return ok;
}

size_t OnlineClient::BlockPayload(bool first) const {
  size_t l4 = kMaxPackage - PackageHeaderSize(m_controller.size() / 2, m_own.size() / 2);
  return l4 - (first ? 20 : 12);
}

bool OnlineClient::Exchange(const Bytes& request, Bytes* pReply) {
  if (m_channelId == 0xFFFF) return Fail("no channel open");
  if (request.empty()) return Fail("empty message");
  if (request.size() > m_capacity)
    return Fail("message of " + std::to_string(request.size()) + " bytes exceeds the channel's " +
                std::to_string(m_capacity));

  // The request cut into blocks, numbered on from the last message; a
  // block's bytes stay in the request until it is sent.
  struct Out {
    DataBlock block;  // without data
    size_t at = 0;
    size_t size = 0;
    int64_t sentMs = 0;
  };
  std::vector<Out> out;
  out.reserve(request.size() / BlockPayload(false) + 2);
  const uint32_t crc = Crc32(request.data(), request.size());
  for (size_t at = 0; at < request.size();) {
    Out o;
    o.block.flags = kFlagToServer;
    o.block.channelId = m_channelId;
    o.block.blockNr = m_nextBlock++;
    if (at == 0) {
      o.block.flags |= kFlagFirst;
      o.block.msgSize = static_cast<uint32_t>(request.size());
      o.block.msgCrc = crc;
    }
    o.at = at;
    o.size = std::min(BlockPayload(at == 0), request.size() - at);
    at += o.size;
    out.push_back(o);
  }

  size_t firstUnacked = 0, next = 0;
  Bytes reply;
  uint32_t replySize = 0, replyCrc = 0;
  bool replyStarted = false;
  std::map<uint32_t, DataBlock> early;  // reply blocks ahead of the next in order
  int64_t lastHeard = NowMs();

  Bytes l4Out;
  auto sendBlock = [&](Out& o) {
    o.block.ack = m_lastInOrder;
    m_bAckOwed = false;
    o.sentMs = NowMs();
    EncodeBlockInto(&l4Out, o.block, request.data() + o.at, o.size);
    return SendL4(l4Out);
  };
  auto takeAck = [&](uint32_t a) {
    while (firstUnacked < next && out[firstUnacked].block.blockNr <= a) firstUnacked++;
  };
  // Takes a reply block in order; false on a protocol error.
  auto takeInOrder = [&](const DataBlock& b) {
    if (!replyStarted) {
      if (!(b.flags & kFlagFirst)) return Fail("reply block " + std::to_string(b.blockNr) + " without a start");
      if (b.msgSize == 0 || b.msgSize > kMaxReply) return Fail("reply of " + std::to_string(b.msgSize) + " bytes");
      replyStarted = true;
      replySize = b.msgSize;
      replyCrc = b.msgCrc;
      reply.reserve(replySize);
    }
    if (reply.size() + b.data.size() > replySize) return Fail("reply longer than announced");
    reply.insert(reply.end(), b.data.begin(), b.data.end());
    m_lastInOrder = b.blockNr;
    return true;
  };

  // The controller takes every block in order and keeps early ones for as
  // many blocks as its channel buffer holds, so a whole message may be in
  // flight over a stream.
  Bytes l4;     // the package received last and its block: their room is kept
  DataBlock b;
  size_t unacked = 0;  // reply blocks taken in order since the last acknowledgement
  const size_t window = m_bUdp ? kUdpWindow : std::max<size_t>(kUdpWindow, m_capacity / BlockPayload(false));
  for (;;) {
    // The blocks the window lets go leave together, as one send.
    m_bGather = !m_bUdp;
    while (next < out.size() && next - firstUnacked < window) {
      if (!sendBlock(out[next])) {
        m_bGather = false;
        m_out.clear();
        return false;
      }
      next++;
    }
    m_bGather = false;
    if (!FlushOut()) return false;
    int64_t now = NowMs();
    if (now - lastHeard >= m_timeoutMs) return Fail("no answer within " + std::to_string(m_timeoutMs) + " ms");
    if (firstUnacked < next && now - out[firstUnacked].sentMs >= kRtoMs) {
      if (!sendBlock(out[firstUnacked])) return false;
    }
    if (now - m_lastSendMs >= kKeepAliveMs && !KeepAlive()) return false;

    // Reply blocks taken in order are acknowledged together once no more
    // input waits: the controller refills its window from one
    // acknowledgement, and every package it need not take is time saved.
    if (unacked > 0 && !InputPending()) {
      if (!SendL4(Ack(m_channelId, m_lastInOrder))) return false;
      unacked = 0;
    }
    bool bTimeout = false;
    if (!RecvL4(&l4, 100, &bTimeout)) {
      if (bTimeout) continue;
      return false;
    }
    if (l4[0] & 0x80) {
      HandleMeta(l4);
      if (m_bClosedByController) {
        m_channelId = 0xFFFF;
        return Fail("channel closed by the controller, reason " + std::to_string(m_closeReason));
      }
      continue;
    }
    if (l4.size() < 4 || Get16(l4, 2) != m_channelId || (l4[1] & kFlagToServer)) continue;
    lastHeard = NowMs();
    if (l4[0] == kL4Ack && l4.size() >= 8) {
      takeAck(Get32(l4, 4));
      continue;
    }
    if (l4[0] != kL4Data) continue;
    if (!DecodeBlock(l4, &b)) continue;
    takeAck(b.ack);
    const bool bInOrder = b.blockNr == m_lastInOrder + 1;
    if (bInOrder) {
      if (!takeInOrder(b)) return false;
      for (auto it = early.find(m_lastInOrder + 1); it != early.end(); it = early.find(m_lastInOrder + 1)) {
        if (!takeInOrder(it->second)) return false;
        early.erase(it);
      }
    } else if (b.blockNr > m_lastInOrder + 1 && b.blockNr - m_lastInOrder < 4096) {
      early[b.blockNr] = b;
    }
    const bool bComplete = replyStarted && reply.size() == replySize;
    // A repeated or early block is acknowledged at once, every few blocks
    // in order too; the reply's last one perhaps by the next request.
    if (m_bAcknowledge && bComplete && m_bAckWithNext) {
      m_bAckOwed = true;
      unacked = 0;
    } else if (m_bAcknowledge && (!bInOrder || bComplete || ++unacked >= kAckEvery)) {
      if (!SendL4(Ack(m_channelId, m_lastInOrder))) return false;
      unacked = 0;
    }
    if (bComplete) {
      if (Crc32(reply.data(), reply.size()) != replyCrc) return Fail("reply fails its CRC");
      *pReply = std::move(reply);
      return true;
    }
  }
}

bool OnlineClient::Request(const ServiceHeader& header, const Bytes& content, ServiceHeader* pReplyHeader,
                           Bytes* pReplyContent) {
  Bytes reply;
  if (!Exchange(EncodeService(header, content), &reply)) return false;
  ServiceHeader h;
  Bytes c;
  if (!DecodeService(reply, &h, &c)) return Fail("reply with a broken service header: " + Hex(reply));
  if (pReplyHeader != nullptr) *pReplyHeader = h;
  if (pReplyContent != nullptr) *pReplyContent = std::move(c);
  return true;
}

bool OnlineClient::Call(uint32_t group, uint16_t service, const Bytes& content, Bytes* pReplyContent) {
  ServiceHeader h;
  h.serviceGroup = group;
  h.serviceId = service;
  h.sessionId = m_sessionId;
  ServiceHeader reply;
  if (!Request(h, content, &reply, pReplyContent)) return false;
  if (reply.serviceId != service || (reply.serviceGroup & ~0x80u) != group) {
    char sz[96];
    snprintf(sz, sizeof(sz), "reply for group 0x%x service %u to a request of group 0x%x service %u",
             reply.serviceGroup, reply.serviceId, group, service);
    return Fail(sz);
  }
  return true;
}

bool OnlineClient::Identify(DeviceIdentity* pIdent, const TargetIdent* pExpected) {
  Bytes content;
  std::string error;
  if (!Call(kGroupDevice, kDevIdentify, IdentifyRequest(pExpected), &content)) return false;
  if (!DecodeIdentifyReply(content, pIdent, &error)) return Fail("identification: " + error);
  return true;
}

bool OnlineClient::Login(const std::string& user, const std::string& password, LoginReply* pReply) {
  Bytes content;
  std::string error;
  Bytes plain(password.begin(), password.end());
  if (m_key.empty()) {
    plain.push_back(0);
    if (!Call(kGroupDevice, kDevLogin, LoginRequest(user, &plain), &content)) return false;
  } else {
    if (m_key.size() != kTransferKeyLength)
      return Fail("the transfer key has " + std::to_string(m_key.size()) + " characters, not " +
                  std::to_string(kTransferKeyLength));
    // Without a password the controller refuses and hands out the
    // challenge to scramble with; a user without password is in at once.
    if (!Call(kGroupDevice, kDevLogin, LoginRequest(user, nullptr), &content)) return false;
    if (!DecodeLoginReply(content, pReply, &error)) return Fail("login: " + error);
    if (!pReply->bRefused) {
      if (pReply->LoggedIn()) m_sessionId = pReply->sessionId;
      return true;
    }
    const AccessError& e = pReply->error;
    if (!e.bChallenge) return Fail("login refused without a challenge to scramble with");
    if (e.cryptType != kCryptXor) return Fail("the controller asks for scrambling type " + std::to_string(e.cryptType));
    Bytes scrambled;
    ScramblePassword(plain, m_key, e.challenge, &scrambled);
    if (!Call(kGroupDevice, kDevLogin, ScrambledLoginRequest(user, scrambled, e.cryptType, e.challenge), &content))
      return false;
  }
  if (!DecodeLoginReply(content, pReply, &error)) return Fail("login: " + error);
  if (pReply->LoggedIn()) m_sessionId = pReply->sessionId;
  return true;
}

bool OnlineClient::Logout(uint16_t* pResult) {
  Bytes content;
  std::string error;
  if (!Call(kGroupDevice, kDevLogout, LogoutRequest(m_sessionId), &content)) return false;
  if (!DecodeLogoutReply(content, pResult, &error)) return Fail("logout: " + error);
  if (*pResult == 0) m_sessionId = 0;
  return true;
}

}  // namespace talo4client
