// The interface, hardware address and route functions against the
// layer's interfaces and its routing socket, whose written messages the
// tests read back byte by byte.
#include "NetUtility.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DebugLines.h"
#include "ifLib.h"
#include "ipcomNet.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "routeSock.h"
#include "taskLib.h"

// Declared here so the tests can compare the counter with the sequence number in a written
// message.
extern std::atomic<uint32_t> overallSeqenceNumber;

namespace {

// A loaded driver "serc" 0 that only tells its hardware address, so the
// stack can attach serc0 as the IP channel's driver would.
END_OBJ s_sercEnd;
const uint8_t kSercMac[6] = {0x02, 0x54, 0x34, 0x00, 0x00, 0x02};
// Starts as zeros and is filled when the stack sets the address, so reading kSercMac back later
// shows that the address went through the driver.
uint8_t s_sercMac[6];
// Answers reading and setting the hardware address and refuses other commands with EINVAL. Both
// copy exactly six bytes, so data must have room for them.
int SercIoctl(END_OBJ*, int cmd, char* data) {
  if (cmd == EIOCGADDR) memcpy(data, s_sercMac, 6);
  else if (static_cast<unsigned>(cmd) == EIOCSADDR) memcpy(s_sercMac, data, 6);
  else return EINVAL;
  return 0;
}
int SercOk(END_OBJ*) { return OK; }
// The END object is a static one, so there is nothing to free here.
int SercUnload(END_OBJ*) { return EALREADY; }
// The entries go by position: start, stop, unload and ioctl. The rest are null, so this driver can
// be attached and asked for its address but carries no packets.
const NET_FUNCS kSercFuncs = {&SercOk,  &SercOk,  &SercUnload, &SercIoctl, nullptr, nullptr, nullptr,
                              nullptr,  nullptr,  nullptr,     nullptr,    nullptr, nullptr, nullptr};
// The MUX calls a load function twice: first with an empty string, into which the driver writes
// its name, then with the init string to get the device. An init string that arrived empty would
// be taken for the first call.
END_OBJ* SercLoad(char* s, void*) {
  if (s[0] == 0) {
    strcpy(s, "serc");
    return nullptr;
  }
  endObjInit(&s_sercEnd, nullptr, "serc", 0, &kSercFuncs, "IP channel stand-in");
  return &s_sercEnd;
}

class NetUtility : public ::testing::Test {
 protected:
  void SetUp() override {
    host::muxReset();
    host::netTablesReset();
    ASSERT_EQ(OK, ifAddrSet("fei0", "192.168.0.10"));
    ASSERT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFFFF00u)));
    // Reading the written messages also empties the list, so a test does not find those of the
    // set-up.
    host::routeSockWritten();
  }
  void TearDown() override {
    host::muxReset();
    host::netTablesReset();
  }
  // Runs f in a task, as the shell and the firmware call these.
  static void InTask(const std::function<void()>& f) { host::runInTaskFn(f); }
};

// One call and the message it must write. The length is 60 bytes of header and 16 for each address
// sent: 92 with two, 108 with three. In addrs, 1 stands for the destination, 2 for the gateway and
// 4 for the netmask, so 5 is a route without gateway.
struct Golden {
  const char* what;
  std::function<int()> call;
  uint16_t length;
  uint32_t flags;
  uint32_t addrs;
  uint16_t index;
  const char* mask;  // the netmask address sent, null for none
};

// Reads in the host's byte order, as the header fields are written; the copy avoids a misaligned
// access.
uint32_t Word(const std::vector<uint8_t>& m, size_t at) {
  uint32_t v;
  memcpy(&v, m.data() + at, 4);
  return v;
}

// Takes the bytes in the order they are sent, which for an address is network order.
std::string Dotted(const std::vector<uint8_t>& m, size_t at) {
  return std::to_string(m[at]) + "." + std::to_string(m[at + 1]) + "." + std::to_string(m[at + 2]) + "." +
         std::to_string(m[at + 3]);
}

TEST_F(NetUtility, DeviceNameAndUnit) {
  // The digits after the name make the unit, and what follows them is ignored: fei12x is fei, 12.
  // Without a name or a number the call fails, hands back the whole text as the device and leaves
  // the unit at its 7.
  struct Case {
    const char* name;
    int result;
    const char* dev;
    int unit;
  } cases[] = {
      {"fei0", 0, "fei", 0}, {"serc0", 0, "serc", 0}, {"fei12x", 0, "fei", 12},
      {"abc", -1, "abc", 7}, {"0abc", -1, "0abc", 7}, {"", -1, "", 7},
  };
  for (const Case& c : cases) {
    std::string dev;
    int unit = 7;
    EXPECT_EQ(c.result, ifGetDeviceNameAndUnit(c.name, dev, unit)) << c.name;
    EXPECT_EQ(c.dev, dev) << c.name;
    EXPECT_EQ(c.unit, unit) << c.name;
  }
  std::string dev;
  int unit = 0;
  EXPECT_EQ(-1, ifGetDeviceNameAndUnit(nullptr, dev, unit));
}

TEST_F(NetUtility, HardwareAddressesComeFromTheDrivers) {
  InTask([] {
    ST_MAC_ADDRESS mac = {};
    ASSERT_EQ(0, ifGetMacAddress("fei0", mac));
    const uint8_t want[6] = {0x02, 0x54, 0x34, 0x00, 0x00, 0x01};
    EXPECT_EQ(0, memcmp(want, mac, 6));
    const uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // A changed address must show in the next call, so it cannot have been kept from the first
    // one.
    ASSERT_TRUE(host::netIfSetMac("fei0", other));
    ASSERT_EQ(0, ifGetMacAddress("fei0", mac));
    EXPECT_EQ(0, memcmp(other, mac, 6));
    // No binding, no name to split, or a driver without address to give:
    // the address stays.
    for (const char* name : {"lo0", "xyz0", "fei7", "abc", "vnet0"}) {
      ST_MAC_ADDRESS untouched = {9, 9, 9, 9, 9, 9};
      EXPECT_EQ(-1, ifGetMacAddress(name, untouched)) << name;
      EXPECT_EQ(9, untouched[0]) << name;
      EXPECT_EQ(9, untouched[5]) << name;
    }
  });
}

TEST_F(NetUtility, AttachedInterfacesByAddressAndTheirHardwareAddress) {
  InTask([] {
    char init[] = "0:";
    // The order is fixed: the driver is loaded, the stack attaches to it, and only then does serc0
    // exist for ifconfig to set up.
    void* cookie = muxDevLoad(0, &SercLoad, init, TRUE, nullptr);
    ASSERT_NE(nullptr, cookie);
    ASSERT_EQ(0, ipcom_drv_eth_init("serc", 0, nullptr));
    ASSERT_EQ(0, ifconfig("serc0 172.20.0.1 netmask 255.255.252.0 lladdr 2:54:34:0:0:2 up"));
    const rt_sockaddr_in serc{16, AF_INET, 0, htonl(0xAC140001u), {}};
    const rt_sockaddr_in none{16, AF_INET, 0, htonl(0x0A090909u), {}};
    const rt_sockaddr_in fei{16, AF_INET, 0, htonl(0xC0A8000Au), {}};
    EXPECT_EQ(static_cast<int>(vx::if_nametoindex("serc0")),
              ifIndexWithAddr(reinterpret_cast<const sockaddr*>(&serc)));
    // An unknown name also has index 0, so the comparison above would hold without any interface;
    // this line rules that out.
    EXPECT_NE(0, ifIndexWithAddr(reinterpret_cast<const sockaddr*>(&serc)));
    EXPECT_EQ(2, ifIndexWithAddr(reinterpret_cast<const sockaddr*>(&fei)));
    // Index 0 is the answer for an address nobody has and for a null pointer alike.
    EXPECT_EQ(0, ifIndexWithAddr(reinterpret_cast<const sockaddr*>(&none)));
    EXPECT_EQ(0, ifIndexWithAddr(nullptr));
    ST_MAC_ADDRESS mac = {};
    ASSERT_EQ(0, ifGetMacAddress("serc0", mac));
    EXPECT_EQ(0, memcmp(kSercMac, mac, 6));
    // The stack keeps an attached interface's state: its flags follow it.
    int flags = 0;
    ASSERT_EQ(OK, ifFlagGet("serc0", &flags));
    EXPECT_EQ(IFF_UP | IFF_RUNNING, flags & (IFF_UP | IFF_RUNNING));
    // Only IFF_UP is cleared, yet IFF_RUNNING has to go with it, and the stack's own entry must
    // change as well.
    ASSERT_EQ(OK, ifFlagChange("serc0", IFF_UP, FALSE));
    ASSERT_EQ(OK, ifFlagGet("serc0", &flags));
    EXPECT_EQ(0, flags & (IFF_UP | IFF_RUNNING));
    EXPECT_FALSE(host::ipIfList().at(0).up);
    ASSERT_EQ(OK, ifFlagChange("serc0", IFF_UP, TRUE));
    EXPECT_TRUE(host::ipIfList().at(0).up);
    char name[] = "serc";
    EXPECT_EQ(OK, muxDevUnload(name, 0));
  });
}

TEST_F(NetUtility, RouteMessagesAreLaidOutByteForByte) {
  const char* gw = "192.168.0.254";
  const Golden cases[] = {
      {"network route", [&] { return routeNetAdd("192.168.1.0", gw); }, 108, 0x841, 7, 0, "255.255.255.0"},
      {"host address", [&] { return routeNetAdd("192.168.1.5", gw); }, 92, 0x845, 3, 0, nullptr},
      {"bits outside its class", [&] { return routeNetAdd("10.1.0.0", gw); }, 92, 0x845, 3, 0, nullptr},
      {"default route", [&] { return routeNetAdd("0.0.0.0", gw); }, 108, 0x841, 7, 0, "0.0.0.0"},
      {"interface route", [] { return mRouteAdd("255.255.255.254", "192.168.0.10", 0xFFFFFFFE, 0, 0); }, 92,
       0x841, 5, 2, "255.255.255.254"},
      {"caller's flags", [&] { return mRouteAdd("10.2.0.0", gw, 0xFFFF0000, 0, RTF_GATEWAY); }, 108, 0x843, 7, 0,
       "255.255.0.0"},
      {"class D", [&] { return routeAdd("224.0.0.0", gw); }, 108, 0x841, 7, 0, "240.0.0.0"},
      {"class E", [&] { return routeAdd("240.0.0.0", gw); }, 92, 0x845, 3, 0, nullptr},
  };
  InTask([&] {
    for (const Golden& c : cases) {
      // Read before the call: the message must carry this very value, so the counter holds the
      // next number to be used.
      const uint32_t seq = overallSeqenceNumber.load();
      EXPECT_EQ(0, c.call()) << c.what;
      const std::vector<std::vector<uint8_t>> sent = host::routeSockWritten();
      // Asserted, since the code below indexes the first message; the length is asserted next for
      // the same reason.
      ASSERT_EQ(1u, sent.size()) << c.what;
      const std::vector<uint8_t>& m = sent[0];
      ASSERT_EQ(c.length, m.size()) << c.what;
      EXPECT_EQ(c.length, m[0] | m[1] << 8) << c.what;
      EXPECT_EQ(4, m[2]) << c.what;
      EXPECT_EQ(RTM_ADD, m[3]) << c.what;
      EXPECT_EQ(c.index, m[4] | m[5] << 8) << c.what;
      EXPECT_EQ(c.flags, Word(m, 8)) << c.what;
      EXPECT_EQ(c.addrs, Word(m, 12)) << c.what;
      // The message names the calling task, so the calls and this check have to run in the same
      // one.
      EXPECT_EQ(static_cast<uint32_t>(taskIdSelf()), Word(m, 16)) << c.what;
      EXPECT_EQ(seq, Word(m, 20)) << c.what;
      EXPECT_EQ(254u, Word(m, 36)) << c.what;
      // Fields the call does not fill must be sent as 0 and not as leftover memory.
      for (size_t at : {6u, 7u, 24u, 25u, 26u, 27u, 28u, 32u, 40u, 44u, 48u, 52u, 56u}) EXPECT_EQ(0, m[at]) << at;
      // The destination: 16 bytes, family 2, port 0, address in network order.
      EXPECT_EQ(0x10, m[60]) << c.what;
      EXPECT_EQ(0x02, m[61]) << c.what;
      EXPECT_EQ(0, m[62] | m[63]) << c.what;
      // The destination takes bytes 60 to 75. The next address follows without a gap, so the
      // netmask starts at 92 behind a gateway and at 76 without one.
      size_t at = 76;
      if (c.addrs & RTA_GATEWAY) {
        EXPECT_EQ(0x10, m[at]);
        EXPECT_EQ(gw, Dotted(m, at + 4)) << c.what;
        at += 16;
      }
      if (c.mask != nullptr) {
        // Length 16 and family 2, read together as one little-endian word.
        EXPECT_EQ(0x0210u, static_cast<uint32_t>(m[at] | m[at + 1] << 8)) << c.what;
        EXPECT_EQ(c.mask, Dotted(m, at + 4)) << c.what;
        at += 16;
      }
      // Nothing may follow the last address.
      EXPECT_EQ(at, m.size()) << c.what;
    }
  });
  const std::vector<host::Route> routes = host::routeList();
  // Each of the eight calls left a route of its own, in the order of the cases, so index 4 is the
  // interface route.
  ASSERT_EQ(8u, routes.size());
  EXPECT_EQ(0u, routes[4].gateway);  // the interface route leads out of fei0 itself
  EXPECT_EQ(2, routes[4].ifIndex);
}

TEST_F(NetUtility, RouteErrorsAreTheStacksAndBadTextSendsNothing) {
  InTask([] {
    // An unknown command takes its sequence number and sends nothing.
    const uint32_t seq = overallSeqenceNumber.load();
    // Clears the error number, so that the value checked below comes from this call.
    errnoSet(0);
    EXPECT_EQ(-1, routeCmdExecute(3, 0, 0, htonl(0xC0A800FEu), 0, 0, 1));
    EXPECT_EQ(35, errnoGet());
    EXPECT_EQ(seq + 1, overallSeqenceNumber.load());

    EXPECT_EQ(0, mRouteAdd("10.1.0.0", "192.168.0.254", 0xFFFF0000, 0, 0));
    errnoSet(0);
    EXPECT_EQ(-1, mRouteAdd("10.1.0.0", "192.168.0.254", 0xFFFF0000, 0, 0));
    EXPECT_EQ(EEXIST, errnoGet());
    EXPECT_EQ(-1, mRouteAdd("0.0.0.0", "10.9.9.9", 0, 0, RTF_GATEWAY));  // on no network
    EXPECT_EQ(ENETUNREACH, errnoGet());
    EXPECT_EQ(0, mRouteDelete("10.1.0.0", 0xFFFF0000, 0, 0));
    errnoSet(0);
    EXPECT_EQ(-1, mRouteDelete("10.1.0.0", 0xFFFF0000, 0, 0));
    EXPECT_EQ(ESRCH, errnoGet());
    EXPECT_EQ(0, routeNetAdd("0.0.0.0", "192.168.0.254"));
    EXPECT_EQ(-1, routeDelete("0.0.0.0", "192.168.0.1"));  // another gateway's route
    EXPECT_EQ(ESRCH, errnoGet());
    EXPECT_EQ(0, routeDelete("0.0.0.0", "192.168.0.254"));
    // The unknown command and the eight route calls took one number each, whether they succeeded
    // or not.
    EXPECT_EQ(seq + 9, overallSeqenceNumber.load());
    // Drops the messages sent so far; the check for an empty list below depends on it.
    host::routeSockWritten();

    // The whole text has to be an address: anything behind the fourth number is refused, be it a
    // blank and words, a semicolon or a fifth number.
    const char* bad[] = {"10.1", "10.1.0.0 netmask 0", "10.1.0.0;reboot", "256.1.0.0", "", "a.b.c.d",
                         "10.1.0.0.1"};
    for (const char* t : bad) {
      EXPECT_EQ(-1, mRouteAdd(t, "192.168.0.254", 0, 0, 0)) << t;
      EXPECT_EQ(-1, mRouteAdd("10.1.0.0", t, 0, 0, 0)) << t;
      EXPECT_EQ(-1, mRouteDelete(t, 0, 0, 0)) << t;
      EXPECT_EQ(-1, routeNetAdd(t, "192.168.0.254")) << t;
      EXPECT_EQ(-1, routeDelete("10.0.0.0", t)) << t;
    }
    EXPECT_EQ(-1, mRouteAdd(nullptr, "192.168.0.254", 0, 0, 0));
    // The limited broadcast address is no destination to delete.
    EXPECT_EQ(-1, mRouteDelete("255.255.255.255", 0, 0, 0));
    EXPECT_TRUE(host::routeSockWritten().empty());
    // The counter has not moved, so the text is checked before a sequence number is taken.
    EXPECT_EQ(seq + 9, overallSeqenceNumber.load());
    EXPECT_TRUE(host::routeList().empty());
  });
}

TEST_F(NetUtility, ReplacingTheDefaultRouteAsTheGatewayParameterDoes) {
  InTask([] {
    ASSERT_EQ(0, mRouteAdd("0.0.0.0", "192.168.0.254", 0, 0, RTF_GATEWAY));
    // Adding does not replace: the second call fails and one route remains. A new gateway
    // therefore needs the old route deleted first, with the old gateway named.
    EXPECT_EQ(-1, mRouteAdd("0.0.0.0", "192.168.0.254", 0, 0, RTF_GATEWAY));
    ASSERT_EQ(1u, host::routeList().size());
    EXPECT_EQ(0u, host::routeList()[0].dest);
    EXPECT_EQ(0xC0A800FEu, host::routeList()[0].gateway);
    EXPECT_EQ(RTF_GATEWAY, host::routeList()[0].flags);
    ASSERT_EQ(0, routeDelete("0.0.0.0", "192.168.0.254"));
    ASSERT_EQ(0, mRouteAdd("0.0.0.0", "192.168.0.1", 0, 0, RTF_GATEWAY));
    ASSERT_EQ(1u, host::routeList().size());
    EXPECT_EQ(0xC0A80001u, host::routeList()[0].gateway);
  });
}

TEST_F(NetUtility, TheDebugAgentHasNoPacketDevice) {
  InTask([] {
    // A missing address is told from a missing device: null gives EINVAL, a good address ENXIO.
    EXPECT_EQ(-1, wdbEndIfAddrSet(nullptr));
    EXPECT_EQ(EINVAL, errnoGet());
    EXPECT_EQ(-1, wdbEndIfAddrSet("192.168.0.20"));
    EXPECT_EQ(ENXIO, errnoGet());
  });
}

TEST_F(NetUtility, FailedLookupsAreTracedAsModule88) {
  InTask([] {
    DebugLines lines(88, 1, 8);
    std::string dev;
    int unit = 0;
    EXPECT_EQ(-1, ifGetDeviceNameAndUnit("abc", dev, unit));
    // Take returns all that is queued, so comparing the whole text also shows that nothing else
    // was logged.
    EXPECT_EQ("Token nicht gefunden\n", lines.Take());
    ST_MAC_ADDRESS mac;
    EXPECT_EQ(-1, ifGetMacAddress("lo0", mac));
    EXPECT_EQ("pCookie == NULL\n", lines.Take());
    EXPECT_EQ(0, mRouteAdd("10.1.0.0", "192.168.0.254", 0xFFFF0000, 0, 0));
    EXPECT_EQ(-1, mRouteAdd("10.1.0.0", "192.168.0.254", 0xFFFF0000, 0, 0));
    EXPECT_EQ("", lines.Take());  // route functions log nothing
  });
}

}  // namespace
