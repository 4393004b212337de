// The interface, route and host tables the firmware sees: they change
// only inside the process, and the address host sockets use stays the
// one given at start.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <ifaddrs.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bootLine.h"
#include "ifLib.h"
#include "iosLib.h"
#include "muxLib.h"
#include "routeSock.h"

namespace {

// Puts the tables into a known state before a test and again after it. Both resets are needed: as
// the end of FlagsAndBroadcastAddress shows, netTablesReset alone leaves an interface's address
// and mask as they were set.
struct Fresh {
  Fresh() {
    host::muxReset();
    host::netTablesReset();
  }
  ~Fresh() {
    // The boot line goes back before the resets, because netTablesReset fills the host table from
    // the boot line then in force. In the other order the next test would start with this test's
    // target name.
    host::bootLineSet(saved.c_str());
    host::muxReset();
    host::netTablesReset();
  }
  // Member initializers run before the constructor's body, so this copy holds the boot line as it
  // was before the test touched it.
  std::string saved = sysBootLine;
};

// Folds a failed lookup into the text "ERROR", so one comparison covers both the status and the
// address.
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
  // None of the refused calls may have touched the table, so the address from the reset must still
  // stand.
  EXPECT_EQ("127.0.0.1", AddrOf("fei0"));
  EXPECT_EQ(ERROR, ifAddrSet("eth9", "10.0.0.1"));
  // lo0 exists and its address can be read, but it cannot be changed.
  EXPECT_EQ(ERROR, ifAddrSet("lo0", "10.0.0.1"));
  EXPECT_EQ(ERROR, ifAddrSet(nullptr, "10.0.0.1"));
  EXPECT_EQ(ERROR, ifMaskSet("eth9", 0));
  EXPECT_EQ(ERROR, ifMaskSet("fei1", 0));  // fei1 has no address
  int mask;
  EXPECT_EQ(ERROR, ifMaskGet("fei1", &mask));
  EXPECT_EQ(ERROR, ifMaskGet("fei0", nullptr));
  // The same mask call that failed above succeeds once fei1 has an address, so a caller must set
  // the address first and the mask second.
  EXPECT_EQ(OK, ifAddrSet("fei1", "10.1.2.3"));
  EXPECT_EQ(OK, ifMaskSet("fei1", static_cast<int>(0xFF000000u)));
}

TEST(IfLib, InterfacesByIndexNameAndList) {
  Fresh f;
  char name[END_NAME_MAX + 8];
  ASSERT_EQ(OK, ifIndexToIfName(1, name));
  EXPECT_STREQ("lo0", name);
  ASSERT_EQ(OK, ifIndexToIfName(2, name));
  EXPECT_STREQ("fei0", name);
  // Indexes count from 1. That leaves 0 free as the "no such interface" answer of if_nametoindex
  // below.
  EXPECT_EQ(ERROR, ifIndexToIfName(0, name));
  EXPECT_EQ(ERROR, ifIndexToIfName(9, name));
  EXPECT_EQ(1u, vx::if_nametoindex("lo0"));
  EXPECT_EQ(2u, vx::if_nametoindex("fei0"));
  // The index follows the order of the list checked at the end of this test: lo0, fei0, fei1,
  // vnet0.
  EXPECT_EQ(4u, vx::if_nametoindex("vnet0"));
  EXPECT_EQ(0u, vx::if_nametoindex("xyz0"));
  EXPECT_EQ(0u, vx::if_nametoindex(nullptr));

  ASSERT_EQ(OK, ifAddrSet("fei0", "192.168.100.1"));
  ASSERT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFF0000u)));
  ifaddrs* pList = nullptr;
  ASSERT_EQ(0, vx::getifaddrs(&pList));
  std::vector<std::string> names;
  for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
    names.push_back(p->ifa_name);
    if (names.back() == "fei0") {
      ASSERT_NE(nullptr, p->ifa_addr);
      EXPECT_EQ(AF_INET, p->ifa_addr->sa_family);
      EXPECT_EQ(htonl(0xC0A86401u), reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr);
      EXPECT_EQ(htonl(0xFFFF0000u), reinterpret_cast<sockaddr_in*>(p->ifa_netmask)->sin_addr.s_addr);
      EXPECT_EQ(htonl(0xC0A8FFFFu), reinterpret_cast<sockaddr_in*>(p->ifa_broadaddr)->sin_addr.s_addr);
      EXPECT_TRUE(p->ifa_flags & IFF_UP);
    }
    // An interface without an address is still listed, with a null ifa_addr, so whoever walks the
    // list must test the pointer before reading the family.
    if (names.back() == "fei1") EXPECT_EQ(nullptr, p->ifa_addr);  // no address yet
  }
  // The names were copied into strings, so they outlive the list and can be compared after it is
  // freed.
  vx::freeifaddrs(pList);
  EXPECT_EQ((std::vector<std::string>{"lo0", "fei0", "fei1", "vnet0"}), names);
  EXPECT_EQ(-1, vx::getifaddrs(nullptr));
}

TEST(IfLib, FlagsAndBroadcastAddress) {
  Fresh f;
  int flags = 0;
  ASSERT_EQ(OK, ifFlagGet("fei0", &flags));
  EXPECT_EQ(IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_SIMPLEX | IFF_MULTICAST, flags);
  ASSERT_EQ(OK, ifFlagGet("lo0", &flags));
  // Masking with both bits checks two things at once: loopback is set and broadcast is not.
  EXPECT_EQ(IFF_LOOPBACK, flags & (IFF_LOOPBACK | IFF_BROADCAST));
  // FALSE clears just the bits named in the call; the other three must survive.
  ASSERT_EQ(OK, ifFlagChange("fei0", IFF_UP | IFF_RUNNING, FALSE));
  ASSERT_EQ(OK, ifFlagGet("fei0", &flags));
  EXPECT_EQ(IFF_BROADCAST | IFF_SIMPLEX | IFF_MULTICAST, flags);
  ASSERT_EQ(OK, ifFlagChange("fei0", IFF_UP, TRUE));
  ASSERT_EQ(OK, ifFlagGet("fei0", &flags));
  // Raising IFF_UP does not bring back IFF_RUNNING, which was cleared along with it above.
  EXPECT_EQ(IFF_UP, flags & (IFF_UP | IFF_RUNNING));
  EXPECT_EQ(ERROR, ifFlagGet("xyz0", &flags));
  EXPECT_EQ(ERROR, ifFlagGet("fei0", nullptr));
  EXPECT_EQ(ERROR, ifFlagChange("xyz0", IFF_UP, TRUE));

  char ac[INET_ADDR_LEN];
  ASSERT_EQ(OK, ifAddrSet("fei0", "192.168.100.1"));
  ASSERT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFFFF00u)));
  ASSERT_EQ(OK, ifBroadcastGet("fei0", ac));
  EXPECT_STREQ("192.168.100.255", ac);
  // An address set by hand replaces the one derived from address and mask, even in the old style
  // with all host bits zero.
  ASSERT_EQ(OK, ifBroadcastSet("fei0", "192.168.100.0"));
  ASSERT_EQ(OK, ifBroadcastGet("fei0", ac));
  EXPECT_STREQ("192.168.100.0", ac);
  for (const char* bad : {"192.168.100", "192.168.100.0 up", ""}) EXPECT_EQ(ERROR, ifBroadcastSet("fei0", bad)) << bad;
  EXPECT_EQ(ERROR, ifBroadcastSet("fei1", "10.255.255.255"));  // no address
  EXPECT_EQ(ERROR, ifBroadcastGet("fei1", ac));
  EXPECT_EQ(ERROR, ifBroadcastGet("xyz0", ac));

  host::netTablesReset();
  ASSERT_EQ(OK, ifFlagGet("fei0", &flags));
  EXPECT_TRUE(flags & IFF_RUNNING);
  ASSERT_EQ(OK, ifBroadcastGet("fei0", ac));
  EXPECT_STREQ("192.168.100.255", ac);
}

// One route message as the stack takes it: header, then the addresses
// (host order) in bit order.
std::vector<uint8_t> Message(uint8_t type, uint32_t addrs, std::vector<uint32_t> addresses, uint32_t flags = 0x803,
                             uint16_t index = 0) {
  // Zero initialization leaves the fields not set below at 0, the error field among them, so an
  // error code seen later comes from the answer.
  rt_msghdr h{};
  h.rtm_version = RTM_VERSION;
  h.rtm_type = type;
  h.rtm_index = index;
  h.rtm_flags = flags;
  h.rtm_addrs = addrs;
  // Answered looks for this sequence number in the reply, to know that it reads the answer to this
  // message.
  h.rtm_seq = 7;
  // The header takes 60 bytes and each address 16, so three addresses make 108. The count comes
  // from the list and not from the bits in addrs, which lets a test build a message where the two
  // disagree.
  h.rtm_msglen = static_cast<uint16_t>(sizeof h + 16 * addresses.size());
  std::vector<uint8_t> v(h.rtm_msglen);
  memcpy(v.data(), &h, sizeof h);
  for (size_t i = 0; i < addresses.size(); i++) {
    // The first byte of an address record is its own length, the second its family; the malformed
    // cases below patch exactly these two.
    rt_sockaddr_in sa{16, AF_INET, 0, htonl(addresses[i]), {}};
    memcpy(v.data() + sizeof h + 16 * i, &sa, sizeof sa);
  }
  return v;
}

// The error code of the answer to a message written on fd; -1 when the
// write is refused, -2 when no answer came.
int Answered(int fd, const std::vector<uint8_t>& msg) {
  if (vx::write(fd, msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) return -1;
  uint8_t reply[RT_MSG_MAX];
  // An answer is the question sent back with its error and flags filled in, so it must have the
  // same length.
  if (vx::read(fd, reply, sizeof reply) != static_cast<ssize_t>(msg.size())) return -2;
  // Copied out because a byte buffer need not be aligned for the header type.
  rt_msghdr h;
  memcpy(&h, reply, sizeof h);
  EXPECT_EQ(7u, h.rtm_seq);
  EXPECT_TRUE(h.rtm_flags & RTF_DONE);
  return static_cast<int>(h.rtm_errno);
}

struct RouteSocket : Fresh {
  RouteSocket() {
    EXPECT_EQ(OK, ifAddrSet("fei0", "192.168.100.1"));
    EXPECT_EQ(OK, ifMaskSet("fei0", static_cast<int>(0xFFFF0000u)));
    fd = vx::socket(PF_ROUTE, SOCK_RAW, 0);
    EXPECT_GE(fd, 0);
    // Called for its effect: it empties the record of written messages, so that a test can count
    // its own from zero.
    host::routeSockWritten();
  }
  ~RouteSocket() { vx::close(fd); }
  int fd;
};

TEST(RouteSock, RoutesAreAddedAndDeletedWithTheirErrorsInTheAnswers) {
  RouteSocket s;
  // Addresses follow the order of the bits, so every list sent with kAll reads destination,
  // gateway, netmask.
  const uint32_t kAll = RTA_DST | RTA_GATEWAY | RTA_NETMASK;
  // The default route through a gateway on fei0's network; not twice.
  EXPECT_EQ(0, Answered(s.fd, Message(RTM_ADD, kAll, {0, 0xC0A800FEu, 0})));
  EXPECT_EQ(EEXIST, Answered(s.fd, Message(RTM_ADD, kAll, {0, 0xC0A800FEu, 0})));
  EXPECT_EQ(EEXIST, Answered(s.fd, Message(RTM_ADD, kAll, {0, 0xC0A80001u, 0})));  // one per destination
  EXPECT_EQ(ENETUNREACH, Answered(s.fd, Message(RTM_ADD, kAll, {0x0A000000u, 0x0A000001u, 0xFF000000u})));
  // A host route (no netmask) and an interface route (fei0's index).
  EXPECT_EQ(0, Answered(s.fd, Message(RTM_ADD, RTA_DST | RTA_GATEWAY, {0x0A010000u, 0xC0A800FEu}, 0x807)));
  EXPECT_EQ(0, Answered(s.fd, Message(RTM_ADD, RTA_DST | RTA_NETMASK, {0xFFFFFFFEu, 0xFFFFFFFEu}, 0x801, 2)));
  // Without a gateway the message must name an interface. This one has index 0, unlike the one
  // before it, so there is nowhere to send.
  EXPECT_EQ(ENETUNREACH, Answered(s.fd, Message(RTM_ADD, RTA_DST | RTA_NETMASK, {0x0B000000u, 0xFF000000u}, 0x801)));
  // A type that is neither add nor delete is still accepted by the write; the refusal comes in the
  // answer's error field.
  EXPECT_EQ(EOPNOTSUPP, Answered(s.fd, Message(5, kAll, {0, 0xC0A800FEu, 0})));
  const std::vector<host::Route> routes = host::routeList();
  // Eight messages were answered, but the three that reported 0 are the ones that left a route.
  ASSERT_EQ(3u, routes.size());
  EXPECT_EQ(0u, routes[0].mask);
  EXPECT_EQ(0xC0A800FEu, routes[0].gateway);
  EXPECT_EQ(RTF_GATEWAY, routes[0].flags);  // up and static go without saying
  EXPECT_EQ(0x0A010000u, routes[1].dest);
  // The message for this host route carried no netmask; the table stores it as all ones.
  EXPECT_EQ(0xFFFFFFFFu, routes[1].mask);
  EXPECT_EQ(RTF_GATEWAY | RTF_HOST, routes[1].flags);
  EXPECT_EQ(0u, routes[2].gateway);
  EXPECT_EQ(2, routes[2].ifIndex);

  // A delete names the gateway or not; the route must be there.
  EXPECT_EQ(ESRCH, Answered(s.fd, Message(RTM_DELETE, kAll, {0, 0xC0A80001u, 0})));
  EXPECT_EQ(0, Answered(s.fd, Message(RTM_DELETE, kAll, {0, 0xC0A800FEu, 0})));
  EXPECT_EQ(ESRCH, Answered(s.fd, Message(RTM_DELETE, kAll, {0, 0xC0A800FEu, 0})));
  EXPECT_EQ(0, Answered(s.fd, Message(RTM_DELETE, RTA_DST, {0x0A010000u}, 0x805)));
  EXPECT_EQ(1u, host::routeList().size());
  // Messages that ended in an error count too: eight before the deletes and four deletes.
  EXPECT_EQ(12u, host::routeSockWritten().size());

  // Every route through fei0 goes with ifAllRoutesDelete.
  EXPECT_EQ(0, Answered(s.fd, Message(RTM_ADD, kAll, {0, 0xC0A800FEu, 0})));
  EXPECT_EQ(ERROR, ifAllRoutesDelete("xyz", 0));
  EXPECT_EQ(0, ifAllRoutesDelete("fei", 1));
  // Two routes use fei0: the interface route from above and the default route just added again,
  // whose gateway is on fei0's network. The result is the number of routes removed.
  EXPECT_EQ(2, ifAllRoutesDelete("fei", 0));
  EXPECT_TRUE(host::routeList().empty());
}

TEST(RouteSock, MalformedMessagesAreRefusedBeforeTheTable) {
  RouteSocket s;
  const uint32_t kAll = RTA_DST | RTA_GATEWAY | RTA_NETMASK;
  // Changes one byte of a message that would otherwise be accepted, so a refusal can only come
  // from that byte.
  auto patched = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> m = Message(RTM_ADD, kAll, {0, 0xC0A800FEu, 0});
    m[at] = v;
    return m;
  };
  std::vector<uint8_t> longer = Message(RTM_ADD, kAll, {0, 0xC0A800FEu, 0});
  longer.resize(RT_MSG_MAX + 4, 0);
  // The length field is made to agree with the real size, low byte first. Otherwise the message
  // would be refused for the mismatch and the size limit would go untested.
  longer[0] = static_cast<uint8_t>(longer.size());
  longer[1] = static_cast<uint8_t>(longer.size() >> 8);
  // Three address bits but two addresses. The length field is right for two, so just the missing
  // netmask is wrong.
  std::vector<uint8_t> fewer = Message(RTM_ADD, kAll, {0, 0xC0A800FEu});
  struct Case {
    const char* what;
    std::vector<uint8_t> msg;
  } cases[] = {
      {"version 3", patched(2, 3)},
      {"length field short", patched(0, 92)},
      {"no destination", Message(RTM_ADD, RTA_GATEWAY | RTA_NETMASK, {0xC0A800FEu, 0})},
      {"an address kind beyond eight", Message(RTM_ADD, RTA_DST | 0x100, {0, 0})},
      {"fewer addresses than bits", fewer},
      {"address of 8 bytes", patched(60 + 16, 8)},
      {"family 1", patched(60 + 17, 1)},
      {"longer than any message", longer},
      {"header cut short", std::vector<uint8_t>(20, 0)},
  };
  // Unlike a route that cannot be added, a malformed message fails the write itself and leaves no
  // answer to read.
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(-1, vx::write(s.fd, c.msg.data(), c.msg.size())) << c.what;
    EXPECT_EQ(EINVAL, errno) << c.what;
  }
  uint8_t reply[RT_MSG_MAX];
  EXPECT_EQ(-1, vx::read(s.fd, reply, sizeof reply));  // nothing answered, nothing waits
  EXPECT_EQ(EWOULDBLOCK, errno);
  EXPECT_TRUE(host::routeList().empty());
  EXPECT_EQ(-1, vx::socket(PF_ROUTE, SOCK_DGRAM, 0));
}

TEST(RouteSock, EveryOpenSocketSeesTheAnswer) {
  RouteSocket s;
  const int other = vx::socket(PF_ROUTE, SOCK_RAW, 0);
  ASSERT_GE(other, 0);
  const std::vector<uint8_t> m = Message(RTM_ADD, RTA_DST | RTA_GATEWAY | RTA_NETMASK, {0, 0xC0A800FEu, 0});
  EXPECT_EQ(0, Answered(s.fd, m));
  uint8_t reply[RT_MSG_MAX];
  // A short buffer takes the first bytes; the rest of that answer is gone.
  EXPECT_EQ(8, vx::read(other, reply, 8));
  // This byte is the low byte of the length, which the answer shares with the message.
  EXPECT_EQ(m[0], reply[0]);
  EXPECT_EQ(-1, vx::read(other, reply, sizeof reply));
  // A socket nobody reads keeps only its latest answers.
  for (int i = 0; i < 70; i++) vx::write(s.fd, m.data(), m.size());
  int n = 0;
  while (vx::read(other, reply, sizeof reply) > 0) n++;
  // The 70 repeated adds all fail as duplicates, yet each one is answered. The queue holds 64, so
  // six answers are lost.
  EXPECT_EQ(64, n);
  EXPECT_EQ(0, vx::close(other));
}

TEST(IfLib, HostTableStartsWithTheTargetName) {
  Fresh f;
  char name[64];
  ASSERT_EQ(OK, vx::gethostname(name, sizeof(name)));
  EXPECT_STREQ("talo4", name);
  // "talo4" needs six bytes with its terminator.
  EXPECT_EQ(ERROR, vx::gethostname(name, 5));  // no room for the terminator
  EXPECT_EQ(static_cast<int>(htonl(0x7F000001u)), hostGetByName("talo4"));
  EXPECT_EQ(static_cast<int>(htonl(0x7F000001u)), hostGetByName("localhost"));
  EXPECT_EQ(ERROR, hostGetByName("www.example.com"));  // never asked outside
  // A delete must match both the name and the address; a known name with another address removes
  // nothing.
  EXPECT_EQ(ERROR, hostDelete("talo4", "10.0.0.1"));
  ASSERT_EQ(OK, hostDelete("talo4", "127.0.0.1"));
  EXPECT_EQ(ERROR, hostGetByName("talo4"));
  ASSERT_EQ(OK, hostAdd("press7", "10.0.0.7"));
  EXPECT_EQ(ERROR, hostAdd("press7", "10.0.0.7"));
  EXPECT_EQ(ERROR, hostAdd("press8", "10.0.0"));
  EXPECT_EQ(static_cast<int>(htonl(0x0A000007u)), hostGetByName("press7"));

  ASSERT_TRUE(host::bootLineSet("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 h=127.0.0.1 tn=press9 o=fei0"));
  // The rebuilt host table takes its target name from tn= in the boot line, and entries added by
  // hand, such as press7, are gone.
  host::netTablesReset();
  ASSERT_EQ(OK, vx::gethostname(name, sizeof(name)));
  EXPECT_STREQ("press9", name);
  EXPECT_NE(ERROR, hostGetByName("press9"));
  EXPECT_EQ(ERROR, hostGetByName("press7"));
  ASSERT_TRUE(host::bootLineSet("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 o=fei0"));
  // No table reset comes before this call: gethostname follows the boot line at once, and without
  // a tn= field it falls back to a default name.
  ASSERT_EQ(OK, vx::gethostname(name, sizeof(name)));
  EXPECT_STREQ("vxTarget", name);
}

}  // namespace
