#include "PcServiceStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
  PutU16(b, static_cast<uint16_t>(v));
  PutU16(b, static_cast<uint16_t>(v >> 16));
}
void PutU64(Bytes& b, uint64_t v) {
  PutU32(b, static_cast<uint32_t>(v));
  PutU32(b, static_cast<uint32_t>(v >> 32));
}

PcServiceStandIn::PcServiceStandIn() {
  m_iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(m_iListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = 0;
  if (::bind(m_iListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(m_iListen, 4) == 0) {
    socklen_t len = sizeof sa;
    getsockname(m_iListen, reinterpret_cast<sockaddr*>(&sa), &len);
    m_iPort = ntohs(sa.sin_port);
  }
  m_thread = std::thread([this] { run(); });
}

PcServiceStandIn::~PcServiceStandIn() {
  {
    std::lock_guard<std::mutex> g(m_mutex);
    m_bStop = true;
  }
  m_cv.notify_all();
  m_thread.join();
  ::close(m_iListen);
}

void PcServiceStandIn::push(Action a) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_actions.push_back(std::move(a));
}

void PcServiceStandIn::release() {
  std::lock_guard<std::mutex> g(m_mutex);
  if (m_iConn >= 0 && !m_held.empty()) ::send(m_iConn, m_held.data(), m_held.size(), MSG_NOSIGNAL);
  m_held.clear();
}

void PcServiceStandIn::sendNow(const Bytes& b) {
  std::unique_lock<std::mutex> l(m_mutex);
  m_cv.wait_for(l, std::chrono::seconds(10), [this] { return m_iConn >= 0 || m_bStop; });
  if (m_iConn >= 0) ::send(m_iConn, b.data(), b.size(), MSG_NOSIGNAL);
}

Bytes PcServiceStandIn::received() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_received;
}

std::vector<Bytes> PcServiceStandIn::requests() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_requests;
}

int PcServiceStandIn::connections() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_iConnections;
}

bool PcServiceStandIn::waitRequests(size_t n) {
  std::unique_lock<std::mutex> l(m_mutex);
  return m_cv.wait_for(l, std::chrono::seconds(10), [&] { return m_requests.size() >= n; });
}

void PcServiceStandIn::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      if (m_bStop) return;
    }
    pollfd p{m_iListen, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(m_iListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_iConn = fd;
      m_iConnections++;
    }
    m_cv.notify_all();
    serve(fd);
    std::lock_guard<std::mutex> g(m_mutex);
    m_iConn = -1;
    m_held.clear();
    ::close(fd);
  }
}

// Requests come as header (type, length) and length bytes.
void PcServiceStandIn::serve(int fd) {
  Bytes pending;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      if (m_bStop) return;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    std::unique_lock<std::mutex> l(m_mutex);
    m_received.insert(m_received.end(), buf, buf + n);
    pending.insert(pending.end(), buf, buf + n);
    while (pending.size() >= 4) {
      size_t len = 4 + static_cast<size_t>(pending[2] | (pending[3] << 8));
      if (pending.size() < len) break;
      m_requests.emplace_back(pending.begin(), pending.begin() + static_cast<long>(len));
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(len));
      Action a{Action::Silent, {}};
      if (!m_actions.empty()) {
        a = m_actions.front();
        m_actions.pop_front();
      }
      m_cv.notify_all();
      if (a.eKind == Action::Reply) ::send(fd, a.reply.data(), a.reply.size(), MSG_NOSIGNAL);
      if (a.eKind == Action::Hold) m_held = a.reply;
      if (a.eKind == Action::Close) return;
    }
  }
}
