/*
 * Runs the driver and the router in one process against real loopback sockets and gives tests both
 * ends of each connection. Bench loads the components, takes them through their init hooks and,
 * when destroyed, through the exit hooks in reverse; Pass and AdvanceMs move the driver on in
 * between. Peer and Listener play the remote side, with Package, Frame and ParsePackage building
 * and reading the bytes. Log lines and packages that reach the test handler gather in world(),
 * which each new Bench empties. Bench measures time on the virtual clock, while the waits of Peer
 * and Listener run on the host's steady clock.
 */
#include "BdTcpTestEnv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpChecksum.h"
#include "CmpLog.h"
#include "CmpLogRecorder.h"
#include "CmpMemPool.h"
#include "CmpStubs.h"
#include "SysCpuHandling.h"
#include "SysDoubles.h"
#include "SysEvent.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysSocket.h"
#include "SysTask.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace bdtcptest {

World& world() {
  static World w;
  return w;
}

namespace {

struct LogDouble final : public CmpLogRecorder {
  void Record(RTS_HANDLE, CMPID id, int c, RTS_RESULT e, int, const char* sz) override {
    world().log.push_back({id, c, e, sz});
  }
};

LogDouble s_log;
IBase* CreateLog(CLASSID, RTS_RESULT*) { return &s_log; }

// Records each package for protocol 0x41 and answers it with its payload.
RTS_RESULT TestHandler(RTS_HANDLE hRouter, int, PEERADDRESS addrSender, PEERADDRESS, PROTOCOL_DATA_UNIT pdu,
                       RTS_UI8 byMessageId, RTS_UI32) {
  Received r;
  r.hRouter = hRouter;
  const RTS_UI8* s = reinterpret_cast<const RTS_UI8*>(addrSender.pAddress);
  // addressLength counts 2-byte words, so a length of 1 copies 2 bytes.
  r.sender.assign(s, s + 2 * addrSender.addressLength);
  r.payload.assign(pdu.pData, pdu.pData + pdu.ulCount);
  world().received.push_back(r);
  if (!world().bEcho) return ERR_OK;
  // The reply descriptor points into this local copy, which stays alive until RouterSend2 has
  // returned. The reply goes back to the sender's address under the same message id.
  Bytes copy = r.payload;
  PROTOCOL_DATA_UNIT reply = {copy.data(), static_cast<RTS_UI32>(copy.size())};
  return RouterSend2(hRouter, addrSender, kTestProtocol, byMessageId, RP_NORMAL, reply, 1);
}

// The driver's task is stopped in a task of its own while the caller
// steps the virtual clock: the stop waits for the task on that clock.
volatile bool s_bStopped = false;
int StopBody(_Vx_usr_arg_t) {
  // The flag below is set after the hook has returned, so Stop sees it once the driver's shutdown
  // is through.
  testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
  s_bStopped = true;
  return 0;
}

}  // namespace

void RunFn(void (*fn)(void*), void* arg, int iPriority) {
  testcm::EnsureKernel();
  host::runInTask(fn, arg, iPriority);
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  // Port 0 in the bind let the system pick a port, which getsockname read back. Closing the socket
  // frees that port for the driver to listen on.
  close(fd);
  return ntohs(sa.sin_port);
}

Bench::Bench(std::map<std::string, RTS_I32> ints, bool bStartMs, RTS_UI32 ulStartMs) {
  // Results of an earlier Bench go first, so log and package counts start from zero for each one.
  world() = World();
  testcm::Reset();
  sysClkRateSet(1000);
  sysdbl::Time().bUse = true;
  sysdbl::Events().bUse = true;
  sysdbl::AddDoubles();
  // Both values are widened to 64 bits before the subtraction, so a start below the current
  // reading gives a negative offset instead of a wrapped one: reading 5000, start 2000 gives
  // -3000000 microseconds. A start close to 4294967295 lets a test cross the wrap of the
  // millisecond count.
  if (bStartMs) sysdbl::Time().llOffsetUs = (static_cast<RTS_I64>(ulStartMs) - static_cast<RTS_I64>(NowMs())) * 1000;
  testcm::AddClass(CLASSID_CCmpLog, CreateLog);
  // Defaults fill in just the keys the caller left out. They are set before the map is copied to
  // the settings and before any component loads.
  if (ints.find("CmpMXBlkDrvTcp/ListenPort") == ints.end()) ints["CmpMXBlkDrvTcp/ListenPort"] = FreePort();
  if (ints.find("CmpMXBlkDrvTcp/MultiTask") == ints.end()) ints["CmpMXBlkDrvTcp/MultiTask"] = 0;
  m_iPort = ints["CmpMXBlkDrvTcp/ListenPort"];
  m_bMultiTask = ints["CmpMXBlkDrvTcp/MultiTask"] != 0;
  sysdbl::Settings().ints.insert(ints.begin(), ints.end());
  testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysInt__Entry, SysCpuHandling__Entry,
                SysEvent__Entry, SysTimer__Entry, SysTask__Entry, CmpChecksum__Entry, CmpRouter__Entry,
                SysSocket__Entry, CmpMXBlkDrvTcp__Entry});
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT);
  testcm::CallHook(CH_INIT2);
  testcm::CallHook(CH_INIT3);
  testcm::CallHook(CH_INIT_TASKS);
  // The router keeps its handlers for the life of the process.
  RouterRegisterProtocolHandler(kTestProtocol, TestHandler);
  // Comes last, so the test handler is registered before communication starts.
  testcm::CallHook(CH_INIT_COMM);
}

// Returns how many virtual milliseconds the shutdown took. The unsigned difference stays right
// when the 32-bit count wraps in between: from 4294967290 to 4 gives 10.
RTS_UI32 Bench::Stop() {
  m_bStopped = true;
  RTS_UI32 ulStart = NowMs();
  if (m_bMultiTask) {
    s_bStopped = false;
    taskSpawn("tBdStop", 101, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(StopBody), 0);
    // The rate is 1000 ticks a second, so each step is 1 ms. The bound ends the wait after 100000
    // steps, 100 virtual seconds, if the task does not stop.
    for (int i = 0; i < 100000 && !s_bStopped; i++) host::vclockAdvance(1);
  } else {
    testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
  }
  return NowMs() - ulStart;
}

Bench::~Bench() {
  // A test that already called Stop must not run CH_EXIT_COMM a second time.
  if (!m_bStopped) Stop();
  testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
  testcm::CallHook(CH_EXIT3, 0, 0, true);
  testcm::CallHook(CH_EXIT2, 0, 0, true);
  testcm::CallHook(CH_EXIT, 0, 0, true);
  testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  testcm::Reset();
  sysClkRateSet(4000);
}

void Bench::Pass() { testcm::CallHook(CH_COMM_CYCLE); }

void Bench::AdvanceMs(RTS_UI32 ms) {
  // Rounds up to whole ticks, so at least the requested time passes: 1 ms at 4000 ticks a second
  // is 4999 / 1000 = 4 ticks. A request of 0 ms still advances one tick.
  UINT64 ticks = (static_cast<UINT64>(ms) * static_cast<UINT64>(sysClkRateGet()) + 999) / 1000;
  host::vclockAdvance(ticks > 0 ? ticks : 1);
}

RTS_UI32 Bench::NowMs() { return static_cast<RTS_UI32>(sysdbl::TimeNowUs() / 1000); }

Bytes Package(const Bytes& payload, int nProtocol, RTS_UI8 byMessageId) {
  // Absolute unicast, priority 1, one word each way, two pad bytes.
  Bytes p = {ROUTER_PKG_MAGIC, static_cast<RTS_UI8>((31 << 3) | 3), static_cast<RTS_UI8>(1 << 6),
             static_cast<RTS_UI8>(nProtocol), byMessageId, 0x11, kServerWord[0], kServerWord[1],
             kPeerWord[0], kPeerWord[1], 0, 0};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// The size is not checked against the driver's limit, so a test can build an oversized frame: 600
// bytes give the length word 00 00 02 58. An empty package gives four zero bytes, the frame of
// length 0.
Bytes Frame(const Bytes& package) {
  RTS_UI32 n = static_cast<RTS_UI32>(package.size());
  Bytes f = {static_cast<RTS_UI8>(n >> 24), static_cast<RTS_UI8>(n >> 16), static_cast<RTS_UI8>(n >> 8),
             static_cast<RTS_UI8>(n)};
  f.insert(f.end(), package.begin(), package.end());
  return f;
}

bool ParsePackage(const Bytes& package, int* pnProtocol, Bytes* pPayload) {
  // Six bytes are needed because the address lengths sit in byte 5. On failure neither output is
  // touched.
  if (package.size() < 6 || package[0] != ROUTER_PKG_MAGIC) return false;
  size_t words = (package[5] & 0x0F) + (package[5] >> 4);
  // The low three bits of byte 1 give the fixed part in words, and the two halves of byte 5 the
  // address words. For a package from Package() that is 2 * 3 + 2 * 2 = 10, padded to 12 so that
  // the payload starts on a multiple of 4.
  size_t header = 2 * (package[1] & 0x07) + 2 * words;
  if (header % 4 != 0) header += 2;
  if (header > package.size()) return false;
  *pnProtocol = package[3];
  pPayload->assign(package.begin() + static_cast<long>(header), package.end());
  return true;
}

/* ---- peers ---------------------------------------------------------------- */

namespace {

// Clamped at 0 because poll takes a negative timeout as a wait without end.
int RemainingMs(std::chrono::steady_clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll with the processor given up.
int WaitFd(int fd, short events, int ms) {
  pollfd p = {fd, events, 0};
  // The driver's tasks run in this same process; without giving up the processor they could not
  // produce the data waited for.
  host::hostWaitBegin();
  int r = poll(&p, 1, ms);
  host::hostWaitEnd();
  return r;
}

}  // namespace

Peer::~Peer() { Close(); }

bool Peer::Connect(int port) {
  Close();
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  host::hostWaitBegin();
  int r = connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  host::hostWaitEnd();
  return r == 0;
}

// Takes ownership of the descriptor: Close or the destructor closes it.
void Peer::Adopt(int fd) {
  Close();
  m_fd = fd;
}

int Peer::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

void Peer::Send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    host::hostWaitBegin();
    // A send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed by
    // the driver into an error return instead of a signal that would end the test process; the
    // rest of the bytes is then dropped silently.
    ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    host::hostWaitEnd();
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool Peer::Fill(int ms) {
  if (m_bEnd) return false;
  if (WaitFd(m_fd, POLLIN, ms) <= 0) return false;
  RTS_UI8 buf[4096];
  ssize_t n = recv(m_fd, buf, sizeof(buf), MSG_DONTWAIT);
  if (n <= 0) {
    // A count of 0 is the orderly close by the other side. EAGAIN merely means nothing was there
    // after all, so the connection still counts as open.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_bEnd = true;
    return false;
  }
  m_in.insert(m_in.end(), buf, buf + n);
  return true;
}

// Takes what has arrived without waiting and returns the number of new bytes. They stay in m_in,
// where RecvFrame still finds them.
size_t Peer::Drain() {
  size_t before = m_in.size();
  while (Fill(0)) {
  }
  return m_in.size() - before;
}

bool Peer::RecvFrame(Bytes* pPackage, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The buffer is looked at before the socket, so frames that arrived ahead of a close are still
    // delivered. Bytes after the first frame stay for the next call; a frame of length 0 succeeds
    // with an empty package.
    if (m_in.size() >= 4) {
      size_t n = (static_cast<size_t>(m_in[0]) << 24) | (static_cast<size_t>(m_in[1]) << 16) |
                 (static_cast<size_t>(m_in[2]) << 8) | m_in[3];
      if (m_in.size() >= 4 + n) {
        pPackage->assign(m_in.begin() + 4, m_in.begin() + 4 + static_cast<long>(n));
        m_in.erase(m_in.begin(), m_in.begin() + 4 + static_cast<long>(n));
        return true;
      }
    }
    // A fill that brought bytes goes round again even at the deadline, as they may complete the
    // frame.
    if (!Fill(RemainingMs(until)) && (m_bEnd || RemainingMs(until) == 0)) return false;
  }
}

bool Peer::RecvPayload(Bytes* pPayload, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  Bytes pkg;
  while (RecvFrame(&pkg, RemainingMs(until))) {
    int nProtocol = 0;
    // Frames of other protocols and empty frames are consumed and dropped here. After a false
    // return the payload may hold that of a skipped package.
    if (ParsePackage(pkg, &nProtocol, pPayload) && nProtocol == kTestProtocol) return true;
  }
  return false;
}

// Data that arrives during the wait is buffered, since the close becomes visible only after the
// bytes in front of it are read.
bool Peer::SeesClose(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!m_bEnd) {
    Fill(RemainingMs(until));
    if (RemainingMs(until) == 0) break;
  }
  return m_bEnd;
}

void Peer::SetReceiveBuffer(int bytes) { setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)); }

void Peer::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_in.clear();
  m_bEnd = false;
}

Listener::Listener(int backlog) {
  m_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  listen(m_fd, backlog);
  socklen_t len = sizeof(sa);
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
  m_iPort = ntohs(sa.sin_port);
}

// The accepted peers belong to the listener, so pointers from Accept are invalid once it is gone.
Listener::~Listener() {
  for (Peer* p : m_peers) delete p;
  if (m_fd >= 0) close(m_fd);
}

Peer* Listener::Accept(int ms) {
  if (WaitFd(m_fd, POLLIN, ms) <= 0) return nullptr;
  int fd = accept(m_fd, nullptr, nullptr);
  if (fd < 0) return nullptr;
  Peer* p = new Peer();
  p->Adopt(fd);
  m_peers.push_back(p);
  return p;
}

bool Logged(const std::string& part) { return CountLogged(part) > 0; }

// Counts log lines, not occurrences: a line that contains the text twice counts once.
int CountLogged(const std::string& part) {
  int n = 0;
  for (const LogLine& l : world().log)
    if (l.text.find(part) != std::string::npos) n++;
  return n;
}

REMOTETCPCONNECTION_INFO2 Info(RTS_UI32 ulIndex, RTS_RESULT* pResult) {
  REMOTETCPCONNECTION_INFO2 info;
  // The fill pattern makes fields the driver leaves unwritten stand out; zeroed memory could pass
  // for a real port or request count.
  memset(&info, 0xEE, sizeof(info));
  RTS_RESULT r = GetRemoteTcpConnectionInfo2(ulIndex, &info);
  if (pResult != nullptr) *pResult = r;
  return info;
}

}  // namespace bdtcptest
