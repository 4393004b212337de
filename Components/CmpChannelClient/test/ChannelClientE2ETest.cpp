// Two talo4 processes, each on its own card, on loopback over the runtime
// TCP block driver: B opens a channel to A and exchanges a request (A's
// device service identifies itself) and its reply. B is driven from its
// kernel shell, which calls the channel client's functions by name; the
// peer address record travels on the stack as the processor's calling
// convention passes a record of that size, and the results are read back
// from B's memory with an atomic add of 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "OnlineCodec.h"
#include "OnlineDevice.h"
#include "Talo4Process.h"

namespace {

using talo4client::Bytes;

std::vector<CardSetting> TcpCard(int iPort) {
  return {{"ComponentManager", "Component.38", "CmpBlkDrvTcp"},
          {"CmpBlkDrvTcp", "ListenPort", std::to_string(iPort)},
          {"CmpBlkDrvTcp", "ipaddress", "127.0.0.1"},
          {"CmpRouter", "0.MainNet", "BlkDrvTcp"},
          {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(FreeTcpPort())}};
}

// The value a shell call printed ("value = N = 0x..."); -1 when none.
long Value(const std::string& answer) {
  size_t p = answer.rfind("value = ");
  if (p == std::string::npos) return -1;
  return std::stol(answer.substr(p + 8));
}

// A shell string of any bytes.
std::string Quoted(const Bytes& b) {
  std::string s = "\"";
  for (uint8_t c : b) {
    switch (c) {
      case 0: s += "\\0"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      default: s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

struct Shell {
  Talo4Process& p;
  long Call(const std::string& line) { return Value(p.shell(line)); }
  long Word(long addr) { return Call("SysCpuAtomicAdd " + std::to_string(addr) + ", 0, 0"); }
  void Put(long addr, const Bytes& b) {
    Call("memcpy " + std::to_string(addr) + ", " + Quoted(b) + ", " + std::to_string(b.size()));
  }
};

bool WaitFor(const std::function<bool()>& f, int ms) {
  for (int i = 0; i < ms / 50; i++) {
    if (f()) return true;
    usleep(50 * 1000);
  }
  return f();
}

}  // namespace

TEST(ChannelClientE2E, OneControllerOpensAChannelToTheOtherAndGetsItsReply) {
  int iPortA = FreeTcpPort();
  int iPortB = FreeTcpPort();
  Talo4Process a({}, TcpCard(iPortA));
  Talo4Process b({}, TcpCard(iPortB));
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(b.started());
  // The router and the block driver take their network only late in the
  // start: B opens its channel once both boots are over.
  ASSERT_TRUE(a.waitBootEnd()) << a.bootSeen();
  ASSERT_TRUE(b.waitBootEnd()) << b.bootSeen();
  Shell s{b};

  // B's work area: A's node address (its port and IP address), the
  // outputs, then the request.
  long m = s.Call("SysMemAllocData \"e2e\", 1024, 0");
  ASSERT_GT(m, 0);
  Bytes area(64, 0);
  area[0] = static_cast<uint8_t>(iPortA >> 8);
  area[1] = static_cast<uint8_t>(iPortA);
  area[2] = 127;
  area[5] = 1;
  s.Put(m, area);
  talo4client::ServiceHeader h;
  h.serviceGroup = talo4client::kGroupDevice;
  h.serviceId = talo4client::kDevIdentify;
  Bytes request = talo4client::EncodeService(h, talo4client::IdentifyRequest());
  s.Put(m + 64, request);

  // NetClientOpenChannel(PEERADDRESS {absolute, 0, 3 words, m}, 4096, &id):
  // the capacity and the id pointer in the first two registers, the
  // 24-byte address record in the first three stack words.
  // The shell answers before the start is over: until the channel client
  // is initialised it refuses with 3.
  long r = 3;
  ASSERT_TRUE(WaitFor(
      [&] {
        r = s.Call("NetClientOpenChannel 4096, " + std::to_string(m + 16) + ", 0, 0, 0, 0, 0, 3, " +
                   std::to_string(m));
        return r != 3;
      },
      15000));
  ASSERT_EQ(10, r) << b.output();
  long id = s.Word(m + 16);
  long result = 10;
  ASSERT_TRUE(WaitFor(
      [&] {
        result = s.Call("NetClientOpenChannelResult " + std::to_string(id) + ", " + std::to_string(m + 20) + ", " +
                        std::to_string(m + 24) + ", " + std::to_string(m + 28));
        return result != 10;
      },
      15000));
  ASSERT_EQ(0, result) << b.output();
  long handle = s.Word(m + 20) & 0xFFFF;
  EXPECT_GE(s.Word(m + 24), static_cast<long>(request.size()));
  // The console lines come by the log's own task, maybe after the result.
  std::string connecting =
      "Connecting to address <ipaddress>127.0.0.1</ipaddress>, port <port>" + std::to_string(iPortA) + "</port>";
  EXPECT_TRUE(WaitFor([&] { return b.output().find(connecting) != std::string::npos; }, 5000));
  EXPECT_TRUE(WaitFor(
      [&] {
        return a.output().find("Accept connection from address <ipaddress>127.0.0.1</ipaddress>") !=
               std::string::npos;
      },
      5000));

  // The request, and the reply: the channel is ready for the next request
  // only once A's whole reply has arrived with a matching checksum.
  std::string send = "NetClientSend " + std::to_string(handle) + ", " + std::to_string(m + 64) + ", " +
                     std::to_string(request.size());
  ASSERT_EQ(0, s.Call(send));
  std::string status = "NetClientGetStatus " + std::to_string(handle) + ", " + std::to_string(m + 32) + ", " +
                       std::to_string(m + 36) + ", " + std::to_string(m + 40) + ", " + std::to_string(m + 44);
  EXPECT_TRUE(WaitFor([&] { return s.Call(status) == 0 && (s.Word(m + 32) & 0xFFFF) == 1; }, 15000)) << b.output();
  EXPECT_EQ(0, s.Call(send));
  EXPECT_EQ(0, s.Call("NetClientCloseChannel " + std::to_string(handle)));
  EXPECT_EQ(1, s.Call("NetClientCloseChannel " + std::to_string(handle)));
}
