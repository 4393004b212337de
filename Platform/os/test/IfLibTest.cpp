// The interface, route and host tables the firmware sees: they change
// only inside the process, and the address host sockets use stays the
// one given at start.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bootLine.h"
#include "ifLib.h"
#include "muxLib.h"

namespace {

struct Fresh {
  Fresh() {
    host::muxReset();
    host::netTablesReset();
  }
  ~Fresh() {
    host::bootLineSet(saved.c_str());
    host::muxReset();
    host::netTablesReset();
  }
  std::string saved = sysBootLine;
};

std::string AddrOf(const char* ifName) {
  char sz[INET_ADDR_LEN] = "";
  if (ifAddrGet(ifName, sz) != OK) return "ERROR";
  return sz;
}

TEST(IfLib, AddressAndMaskChangeTheTableOnly) {
  Fresh f;
  EXPECT_EQ("127.0.0.1", AddrOf("fei0"));
  EXPECT_EQ("127.0.0.1", AddrOf("lo0"));
  EXPECT_EQ("ERROR", AddrOf("fei1"));  // no address yet
  ASSERT_EQ(OK, ifAddrSet("fei0", "192.168.100.1"));
  ASSERT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFF0000u)));
  EXPECT_EQ("192.168.100.1", AddrOf("fei0"));
  int mask = 0;
  ASSERT_EQ(OK, ifMaskGet("fei0", &mask));
  EXPECT_EQ(0xFFFF0000u, static_cast<uint32_t>(mask));
  // Host sockets keep what was given at start.
  EXPECT_EQ(0x7F000001u, host::netListenAddress());
  EXPECT_EQ(0xFF000000u, host::netListenMask());
  // The start side moves both.
  ASSERT_TRUE(host::netIfSetAddress("fei0", "127.0.0.5", "255.0.0.0"));
  EXPECT_EQ("127.0.0.5", AddrOf("fei0"));
  EXPECT_EQ(0x7F000005u, host::netListenAddress());
}

TEST(IfLib, RefusesWhatIsNoInterfaceOrNoAddress) {
  Fresh f;
  const char* bad[] = {"10.1",           "1.2.3.4 netmask 0.0.0.0",
                       "1.2.3.4;reboot", "256.1.1.1",
                       "1.2.3.4.5",      "",
                       "a.b.c.d",        " 1.2.3.4",
                       "1..2.3",         "0.0.0.0",
                       "0001.2.3.4"};
  for (const char* t : bad) EXPECT_EQ(ERROR, ifAddrSet("fei0", t)) << t;
  EXPECT_EQ("127.0.0.1", AddrOf("fei0"));
  EXPECT_EQ(ERROR, ifAddrSet("eth9", "10.0.0.1"));
  EXPECT_EQ(ERROR, ifAddrSet("lo0", "10.0.0.1"));
  EXPECT_EQ(ERROR, ifAddrSet(nullptr, "10.0.0.1"));
  EXPECT_EQ(ERROR, ifMaskSet("eth9", 0));
  EXPECT_EQ(ERROR, ifMaskSet("fei1", 0));  // fei1 has no address
  int mask;
  EXPECT_EQ(ERROR, ifMaskGet("fei1", &mask));
  EXPECT_EQ(ERROR, ifMaskGet("fei0", nullptr));
  EXPECT_EQ(OK, ifAddrSet("fei1", "10.1.2.3"));
  EXPECT_EQ(OK, ifMaskSet("fei1", static_cast<int>(0xFF000000u)));
}

TEST(IfLib, HardwareAddresses) {
  Fresh f;
  unsigned char mac[6] = {};
  ASSERT_EQ(OK, ifGetMacAddress("fei0", mac));
  const unsigned char want[6] = {0x02, 0x54, 0x34, 0x00, 0x00, 0x01};
  EXPECT_EQ(0, memcmp(want, mac, 6));
  EXPECT_EQ(ERROR, ifGetMacAddress("vnet0", mac));  // an adapter without one
  EXPECT_EQ(ERROR, ifGetMacAddress("lo0", mac));
  EXPECT_EQ(ERROR, ifGetMacAddress("xyz0", mac));
  char name[END_NAME_MAX + 8];
  ASSERT_EQ(OK, ifIndexToIfName(1, name));
  EXPECT_STREQ("lo0", name);
  ASSERT_EQ(OK, ifIndexToIfName(2, name));
  EXPECT_STREQ("fei0", name);
  EXPECT_EQ(ERROR, ifIndexToIfName(0, name));
  EXPECT_EQ(ERROR, ifIndexToIfName(9, name));
}

TEST(IfLib, DefaultRouteNeedsAReachableGateway) {
  Fresh f;
  ASSERT_EQ(OK, ifAddrSet("fei0", "192.168.100.1"));
  ASSERT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFF0000u)));
  EXPECT_EQ(ERROR, mRouteAdd("0.0.0.0", "10.0.0.1", 0, 0, RTF_GATEWAY));  // on no network
  ASSERT_EQ(OK, mRouteAdd("0.0.0.0", "192.168.0.254", 0, 0, RTF_GATEWAY));
  EXPECT_EQ(ERROR, mRouteAdd("0.0.0.0", "192.168.0.254", 0, 0, RTF_GATEWAY));  // there already
  ASSERT_EQ(1u, host::routeList().size());
  EXPECT_EQ(0u, host::routeList()[0].dest);
  EXPECT_EQ(0xC0A800FEu, host::routeList()[0].gateway);
  EXPECT_EQ(RTF_GATEWAY, host::routeList()[0].flags);
  EXPECT_EQ(ERROR, routeDelete("0.0.0.0", "192.168.0.1"));
  EXPECT_EQ(ERROR, mRouteAdd("0.0.0.0", "192.168.0", 0, 0, RTF_GATEWAY));
  ASSERT_EQ(OK, routeDelete("0.0.0.0", "192.168.0.254"));
  EXPECT_TRUE(host::routeList().empty());
  EXPECT_EQ(ERROR, routeDelete("0.0.0.0", "192.168.0.254"));
}

TEST(IfLib, HostTableStartsWithTheTargetName) {
  Fresh f;
  char name[64];
  ASSERT_EQ(OK, vx::gethostname(name, sizeof(name)));
  EXPECT_STREQ("talo4", name);
  EXPECT_EQ(ERROR, vx::gethostname(name, 5));  // no room for the terminator
  EXPECT_EQ(static_cast<int>(htonl(0x7F000001u)), hostGetByName("talo4"));
  EXPECT_EQ(static_cast<int>(htonl(0x7F000001u)), hostGetByName("localhost"));
  EXPECT_EQ(ERROR, hostGetByName("www.example.com"));  // never asked outside
  EXPECT_EQ(ERROR, hostDelete("talo4", "10.0.0.1"));
  ASSERT_EQ(OK, hostDelete("talo4", "127.0.0.1"));
  EXPECT_EQ(ERROR, hostGetByName("talo4"));
  ASSERT_EQ(OK, hostAdd("press7", "10.0.0.7"));
  EXPECT_EQ(ERROR, hostAdd("press7", "10.0.0.7"));
  EXPECT_EQ(ERROR, hostAdd("press8", "10.0.0"));
  EXPECT_EQ(static_cast<int>(htonl(0x0A000007u)), hostGetByName("press7"));

  ASSERT_TRUE(host::bootLineSet("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 h=127.0.0.1 tn=press9 o=fei0"));
  host::netTablesReset();
  ASSERT_EQ(OK, vx::gethostname(name, sizeof(name)));
  EXPECT_STREQ("press9", name);
  EXPECT_NE(ERROR, hostGetByName("press9"));
  EXPECT_EQ(ERROR, hostGetByName("press7"));
  ASSERT_TRUE(host::bootLineSet("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 o=fei0"));
  ASSERT_EQ(OK, vx::gethostname(name, sizeof(name)));
  EXPECT_STREQ("vxTarget", name);
}

}  // namespace
