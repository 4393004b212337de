#include "UdpTestEnv.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpBlkDrvUdp.h"
#include "CmpChecksum.h"
#include "CmpLog.h"
#include "CmpLogRecorder.h"
#include "CmpMemPool.h"
#include "CmpNameServiceClient.h"
#include "CmpNameServiceServer.h"
#include "CmpStubs.h"
#include "SysDoubles.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysSocket.h"
#include "SysTarget.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace udptest {

World& world() {
  static World w;
  return w;
}

namespace {

struct LogDouble final : public CmpLogRecorder {
  void Record(RTS_HANDLE, CMPID, int, RTS_RESULT, int, const char* sz) override { world().log.push_back(sz); }
};

LogDouble s_log;
IBase* CreateLog(CLASSID, RTS_RESULT*) { return &s_log; }

struct TargetStub : public CmpStubObject<ISysTarget, ITFID_ISysTarget> {
  CMP_STUBS(SYSTARGET_API)
};

RTS_RESULT Name(const char* psz, RTS_WCHAR* pwsz, RTS_SIZE* pn) {
  if (pn == nullptr) return ERR_PARAMETER;
  RTS_SIZE n = strlen(psz) + 1;
  if (pwsz != nullptr) {
    if (*pn < n) return ERR_BUFFERSIZE;
    for (RTS_SIZE i = 0; i < n; i++) pwsz[i] = static_cast<RTS_UI8>(psz[i]);
  }
  *pn = n;
  return ERR_OK;
}

// The identity of the controller under test.
struct TargetDouble final : public TargetStub {
  RTS_RESULT ISysTargetGetNodeName(RTS_WCHAR* p, RTS_SIZE* n) override { return Name(kNodeName, p, n); }
  RTS_RESULT ISysTargetGetDeviceName(RTS_WCHAR* p, RTS_SIZE* n) override {
    return Name(world().deviceName.c_str(), p, n);
  }
  RTS_RESULT ISysTargetGetVendorName(RTS_WCHAR* p, RTS_SIZE* n) override {
    return Name(world().vendorName.c_str(), p, n);
  }
  RTS_RESULT ISysTargetGetType(RTS_UI32* p) override {
    *p = 0x1000;
    return ERR_OK;
  }
  RTS_RESULT ISysTargetGetId(RTS_UI32* p) override {
    *p = 0x10030082;
    return ERR_OK;
  }
  RTS_RESULT ISysTargetGetVersion(RTS_UI32* p) override {
    *p = 0x01220104;
    return ERR_OK;
  }
};

TargetDouble s_target;
IBase* CreateTarget(CLASSID, RTS_RESULT*) { return &s_target; }

RTS_RESULT TestHandler(RTS_HANDLE, int, PEERADDRESS addrSender, PEERADDRESS, PROTOCOL_DATA_UNIT pdu, RTS_UI8,
                       RTS_UI32) {
  Received r;
  const RTS_UI8* s = reinterpret_cast<const RTS_UI8*>(addrSender.pAddress);
  r.sender.assign(s, s + 2 * addrSender.addressLength);
  r.payload.assign(pdu.pData, pdu.pData + pdu.ulCount);
  world().received.push_back(r);
  return ERR_OK;
}

sockaddr_in Loopback(RTS_UI32 ip, int portIndex) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(ip);
  sa.sin_port = htons(static_cast<uint16_t>(UDP_BASE_PORT + portIndex));
  return sa;
}

}  // namespace

Bench::Bench(std::map<std::string, std::string> strings, std::map<std::string, RTS_I32> ints) {
  world() = World();
  testcm::Reset();
  sysClkRateSet(1000);
  sysdbl::Time().bUse = true;
  sysdbl::Events().bUse = true;
  sysdbl::AddDoubles();
  sysdbl::Settings().strings.insert(strings.begin(), strings.end());
  sysdbl::Settings().ints.insert(ints.begin(), ints.end());
  testcm::AddClass(CLASSID_CCmpLog, CreateLog);
  testcm::AddClass(CLASSID_CSysTarget, CreateTarget);
  testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpChecksum__Entry, CmpRouter__Entry,
                SysSocket__Entry, CmpBlkDrvUdp__Entry, CmpNameServiceServer__Entry, CmpNameServiceClient__Entry});
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT);
  testcm::CallHook(CH_INIT2);
  testcm::CallHook(CH_INIT3);
  testcm::CallHook(CH_INIT_TASKS);
  // The router keeps its handlers for the life of the process.
  RouterRegisterProtocolHandler(kTestProtocol, TestHandler);
}

Bench::~Bench() {
  testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
  testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
  testcm::CallHook(CH_EXIT3, 0, 0, true);
  testcm::CallHook(CH_EXIT2, 0, 0, true);
  testcm::CallHook(CH_EXIT, 0, 0, true);
  testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  testcm::Reset();
  // The driver's task never ran: its sockets are closed here.
  for (auto& d : s_uddDevices) {
    if (d.hSocket != RTS_INVALID_HANDLE) SysSockClose(d.hSocket);
    if (d.hBroadcastSocket != RTS_INVALID_HANDLE) SysSockClose(d.hBroadcastSocket);
    memset(&d, 0, sizeof(d));
  }
  sysClkRateSet(4000);
}

void Bench::StartComm() { testcm::CallHook(CH_INIT_COMM); }

void Bench::CommCycle() { testcm::CallHook(CH_COMM_CYCLE); }

void Bench::AdvanceMs(RTS_UI32 ms) {
  UINT64 ticks = (static_cast<UINT64>(ms) * static_cast<UINT64>(sysClkRateGet()) + 999) / 1000;
  host::vclockAdvance(ticks > 0 ? ticks : 1);
}

int Bench::PortIndex() const {
  for (const auto& d : s_uddDevices)
    if (d.ulIpAddress == kLoopback) return d.iPortIndex;
  return -1;
}

Bytes Bench::NodeAddress() const {
  NODEADDRESS a;
  memset(&a, 0, sizeof(a));
  RouterGetHostAddress(Router(), &a);
  const RTS_UI8* p = reinterpret_cast<const RTS_UI8*>(a.address);
  return Bytes(p, p + 2 * a.nCount);
}

RTS_HANDLE Bench::Router() const {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  RouterGetInstanceByName(nullptr, &h);
  return h;
}

Bytes Package(const Bytes& receiver, const Bytes& sender, int nProtocol, const Bytes& payload) {
  size_t rw = receiver.size() / 2, sw = sender.size() / 2;
  Bytes p = {ROUTER_PKG_MAGIC, static_cast<RTS_UI8>((31 << 3) | 3), static_cast<RTS_UI8>(1 << 6),
             static_cast<RTS_UI8>(nProtocol), 0, static_cast<RTS_UI8>((sw << 4) | rw)};
  p.insert(p.end(), receiver.begin(), receiver.end());
  p.insert(p.end(), sender.begin(), sender.end());
  if (p.size() % 4 != 0) p.insert(p.end(), {0, 0});
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

bool ParsePackage(const Bytes& pkg, int* pnProtocol, Bytes* pReceiver, Bytes* pSender, Bytes* pPayload) {
  if (pkg.size() < 6 || pkg[0] != ROUTER_PKG_MAGIC) return false;
  size_t rw = pkg[5] & 0x0F, sw = pkg[5] >> 4;
  size_t at = 2 * (pkg[1] & 0x07);
  size_t header = at + 2 * (rw + sw);
  if (header % 4 != 0) header += 2;
  if (header > pkg.size()) return false;
  *pnProtocol = pkg[3];
  pReceiver->assign(pkg.begin() + static_cast<long>(at), pkg.begin() + static_cast<long>(at + 2 * rw));
  pSender->assign(pkg.begin() + static_cast<long>(at + 2 * rw), pkg.begin() + static_cast<long>(at + 2 * (rw + sw)));
  pPayload->assign(pkg.begin() + static_cast<long>(header), pkg.end());
  return true;
}

PEERADDRESS Absolute(Bytes& words) {
  PEERADDRESS a;
  a.addressType = ADDR_TYPE_ABSOLUTE;
  a.addressOffset = 0;
  a.addressLength = static_cast<RTS_UI32>(words.size() / 2);
  a.pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(words.data());
  return a;
}

Bytes LoopbackNode(RTS_UI32 ip, int portIndex) {
  NETWORKADDRESS a;
  UdpNetworkAddress(ip, 24, portIndex, &a);
  return Bytes(a.address, a.address + a.nLength);
}

Peer::Peer(RTS_UI32 ip, int portIndex) : m_ip(ip), m_index(portIndex) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Loopback(ip, portIndex);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    close(fd);
    return;
  }
  m_fd = fd;
}

Peer::~Peer() {
  if (m_fd >= 0) close(m_fd);
}

Bytes Peer::Node() const { return LoopbackNode(m_ip, m_index); }

void Peer::SendTo(int portIndex, const Bytes& pkg) {
  sockaddr_in sa = Loopback(kLoopback, portIndex);
  sendto(m_fd, pkg.data(), pkg.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
}

bool Peer::Recv(Bytes* pPkg, int ms, int* pPort) {
  pollfd p = {m_fd, POLLIN, 0};
  host::hostWaitBegin();
  int r = poll(&p, 1, ms);
  host::hostWaitEnd();
  if (r <= 0) return false;
  RTS_UI8 buf[2048];
  sockaddr_in from{};
  socklen_t len = sizeof(from);
  ssize_t n = recvfrom(m_fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return false;
  pPkg->assign(buf, buf + n);
  if (pPort != nullptr) *pPort = ntohs(from.sin_port);
  return true;
}

int FreePeerIndex(int driverIndex) {
  for (int i = 0; i < UDP_PORT_INDEXES; i++) {
    if (i == driverIndex) continue;
    Peer p(kLoopback, i);
    if (p.Bound()) return i;
  }
  return -1;
}

bool Logged(const std::string& part) {
  for (const auto& l : world().log)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace udptest
