// The router with a fake block driver: instances from the settings, late
// interfaces, queues at busy drivers, routing up, down and across, local
// delivery, broadcasts and their loop table, parallel instances, the
// address service and the IEC functions. Time runs on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RouterTestEnv.h"
#include "TestCM.h"

using namespace routertest;

namespace {

using Bytes = std::vector<RTS_UI8>;
using Settings = std::map<std::string, std::string>;

// A fatal ASSERT inside the body returns from the lambda only, not from the test. In the tests
// that loop over cases the next case therefore still runs.
template <class F>
void InTask(F f) {
  testcm::InTask(f);
}

// Returns a copy of the i-th package the router handed to this network. at() throws when fewer
// were sent, instead of reading past the end.
Bytes Recv(const FakeNet& n, size_t i) { return n.sent.at(i).bytes; }

Bytes NetAddr(const NETWORKADDRESS& a) { return Bytes(a.address, a.address + a.nLength); }

// Names r0 to r13 cover the 14 instances the router can have at most, so a test can look up an
// instance by name even when it is only created later.
Settings Named(Settings s) {
  for (int n = 0; n < 14; n++) s[std::to_string(n) + ".Name"] = "r" + std::to_string(n);
  return s;
}

// The name matters as much as the address: settings such as MainNet and Subnet.n.Interface pick a
// network by it. The driver type is needed where a node address is calculated from type and
// address bits.
FakeNet Net(const char* name, RTS_UI32 bits, Bytes own, RTS_UI16 type = 0) {
  FakeNet n;
  n.name = name;
  n.nBits = bits;
  n.own = own;
  n.wDriverType = type;
  return n;
}

// Words of a received package, as the parser sees them.
struct Parsed {
  // These two point into the parsed package, so it must stay alive and unchanged while they are
  // used. recv and send are copies and have no such tie.
  PEERADDRESS r, s;
  int hs = 0;
  Bytes recv, send;
};
// The non-const reference keeps callers from passing a temporary, whose bytes would be gone before
// the returned addresses are read.
Parsed Parse(Bytes& p) {
  Parsed x;
  EXPECT_EQ(ERR_OK, RouterGetBlkAddresses(Pdu(p), &x.r, &x.s, &x.hs));
  const RTS_UI8* a = reinterpret_cast<const RTS_UI8*>(x.r.pAddress);
  const RTS_UI8* b = reinterpret_cast<const RTS_UI8*>(x.s.pAddress);
  x.recv.assign(a, a + 2 * x.r.addressLength);
  x.send.assign(b, b + 2 * x.s.addressLength);
  return x;
}

// The words and the payload are held by value, so braced lists work at the call and the memory
// lives until RouterSend2 returns. With bQueue 0 a busy driver's refusal comes back to the caller;
// with 1 the package may wait.
RTS_RESULT SendTo(RTS_HANDLE h, Bytes words, int proto = 0x40, Bytes payload = {1, 2, 3, 4}, int bQueue = 0) {
  return RouterSend2(h, Absolute(words), proto, 0, RP_NORMAL, Pdu(payload), bQueue);
}

/* ---- instances from the settings -------------------------------------- */

TEST(Router, SettingsClampTheInstanceCounts) {
  // The two settings limit each other: 0 routers becomes 1, anything above 14 becomes 14, and a
  // maximum below the fixed count is raised to it, so 5 with maximum 3 gives 5. Without settings
  // there is one fixed instance and up to 8 in all.
  struct Case {
    Settings s;
    int fixed;     // instances configured without any interface
    int maximum;   // interfaces that find an instance
  } cases[] = {
      {{}, 1, 8},
      {{{"NumRouters", "0"}}, 1, 8},
      {{{"NumRouters", "5"}, {"MaxRouters", "3"}}, 5, 5},
      {{{"NumRouters", "20"}}, 14, 14},
      {{{"MaxRouters", "20"}}, 1, 14},
  };
  for (Case& c : cases) {
    InTask([&] {
      Bench b(Named(c.s));
      b.Configure();
      int found = 0;
      // Counting before any interface exists shows only the fixed instances. The others appear
      // when an interface needs them.
      for (int n = 0; n < 14; n++) found += Instance(("r" + std::to_string(n)).c_str()) != RTS_INVALID_HANDLE;
      EXPECT_EQ(c.fixed, found);
      // Sixteen candidates are more than the limit of 14, so the count of accepted ones shows the
      // limit itself. The vector has its full size from the start, because Register gets the
      // address of each element.
      std::vector<FakeNet> nets(16);
      int accepted = 0;
      for (int i = 0; i < 16; i++) {
        nets[i] = Net(("Tcp" + std::to_string(i)).c_str(), 8, {0x01});
        accepted += Register(&nets[i]) == ERR_OK;
      }
      EXPECT_EQ(c.maximum, accepted);
    });
  }
}

TEST(Router, ThreeEtherNetworksGiveThreeInstances) {
  InTask([] {
    Bench b(Named({}));
    FakeNet e0 = Net("ether 0", 10, {0x01, 0x0A}), e1 = Net("ether 1", 10, {0x01, 0x0B}),
            e2 = Net("ether 2", 10, {0x01, 0x0C});
    ASSERT_EQ(ERR_OK, Register(&e0));
    ASSERT_EQ(ERR_OK, Register(&e1));
    ASSERT_EQ(ERR_OK, Register(&e2));
    b.Configure();
    // Interfaces registered before the configuration are spread over the instances in order of
    // registration. Only one instance is fixed by default, so r1 and r2 come into being because e1
    // and e2 need a main network.
    EXPECT_EQ((Bytes{0x01, 0x0A}), HostAddress(Instance("r0")));
    EXPECT_EQ((Bytes{0x01, 0x0B}), HostAddress(Instance("r1")));
    EXPECT_EQ((Bytes{0x01, 0x0C}), HostAddress(Instance("r2")));
    RTS_HANDLE h = nullptr;
    EXPECT_EQ(ERR_FAILED, RouterGetInstanceByName("r3", &h));
    // A failed lookup overwrites the handle with the invalid value and does not leave the caller's
    // old one, here null.
    EXPECT_EQ(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(Instance("r0"), Instance(nullptr));  // the default instance
    EXPECT_TRUE(Logged("Setting router <instance>1</instance> address to <address>(010b)</address>"));
  });
}

TEST(Router, EtherXTakesTheFirstInterfaceNamedEther) {
  InTask([] {
    Bench b(Named({{"0.MainNet", "ether x"}}));
    FakeNet tcp = Net("Tcp0", 8, {0x01}), eth = Net("ether 7", 16, {0x02, 0x03});
    ASSERT_EQ(ERR_OK, Register(&tcp));
    ASSERT_EQ(ERR_OK, Register(&eth));
    b.Configure();
    // Tcp0 registered first, but instance 0 asks for an ether network and passes it over. Tcp0
    // then becomes the main network of instance 1.
    EXPECT_EQ((Bytes{0x02, 0x03}), HostAddress(Instance("r0")));
    EXPECT_EQ((Bytes{0x00, 0x01}), HostAddress(Instance("r1")));  // odd length: a zero byte in front
  });
}

TEST(Router, MoreThanFifteenSubnetsAreCutWithAnError) {
  InTask([] {
    // 17 subnets are asked for and 15 can be kept, so the log must report two as ignored. The
    // selector in an address is a nibble.
    Settings s = {{"0.NumSubnets", "17"}};
    std::vector<FakeNet> subs(15);
    for (int m = 0; m < 15; m++) s["0.Subnet." + std::to_string(m) + ".Interface"] = "sub" + std::to_string(m);
    Bench b(Named(s));
    FakeNet main = Net("ether 0", 16, {0x00, 0x01});
    ASSERT_EQ(ERR_OK, Register(&main));
    for (int m = 0; m < 15; m++) {
      subs[m] = Net(("sub" + std::to_string(m)).c_str(), 8, {0x01});
      ASSERT_EQ(ERR_OK, Register(&subs[m]));
    }
    b.Configure();
    EXPECT_TRUE(Logged("exceeds the maximum number of <subnets>17</subnets> subnets. "
                       "Ignoring <subnet>2</subnet> subnet declarations"));
    // The 16-bit main network fills the first word of the address, 0x0001. In the next word 0xE
    // selects subnet 14, the last one kept, and the low byte 0x05 is the node in its 8-bit
    // network.
    EXPECT_EQ(ERR_OK, SendTo(Instance("r0"), {0x00, 0x01, 0xE0, 0x05}));
    ASSERT_EQ(1u, subs[14].sent.size());
    EXPECT_EQ((Bytes{0x05}), NetAddr(subs[14].sent[0].addr));
  });
}

TEST(Router, SubnetAddressWordsFollowTheAddressBits) {
  struct Case {
    RTS_UI32 bits;
    Bytes own, tail;  // tail: receiver words behind the instance's address
    RTS_RESULT result;
    Bytes addr;
  } cases[] = {
      {12, {0x0A, 0xBC}, {0x1A, 0xBC}, ERR_OK, {0x0A, 0xBC}},               // 1 word, mask 0xF0
      {16, {0x12, 0x34}, {0x10, 0x00, 0x12, 0x34}, ERR_OK, {0x12, 0x34}},   // 2 words, 2 leading
      {16, {0x12, 0x34}, {0x10, 0x00}, ERR_ROUTER_NOROUTE, {}},             // words missing
      {8, {0x05}, {0x10, 0x07}, ERR_OK, {0x07}},                            // 1 word, 1 leading
  };
  for (Case& c : cases) {
    InTask([&] {
      // The interface sits on subnet 1, which makes the selector nibble 1 in all the tails above.
      // Subnet 0 has no interface named for it.
      Bench b(Named({{"0.NumSubnets", "2"}, {"0.Subnet.1.Interface", "sub"}}));
      FakeNet main = Net("ether 0", 16, {0x00, 0x01}), sub = Net("sub", c.bits, c.own);
      ASSERT_EQ(ERR_OK, Register(&main));
      ASSERT_EQ(ERR_OK, Register(&sub));
      b.Configure();
      // The receiver is the instance's own word followed by the tail. Up to 12 address bits fit
      // beside the selector nibble, so 0x1ABC gives 0x0ABC. With 16 bits the selector takes a word
      // of its own, 0x1000, and the address word follows; without that second word there is no
      // route.
      Bytes recv = {0x00, 0x01};
      recv.insert(recv.end(), c.tail.begin(), c.tail.end());
      EXPECT_EQ(c.result, SendTo(Instance("r0"), recv));
      if (c.result == ERR_OK) {
        ASSERT_EQ(1u, sub.sent.size());
        EXPECT_EQ(c.addr, NetAddr(sub.sent[0].addr));
      }
      // This holds for the failing case too: a package that names a subnet is not sent to the main
      // network instead.
      EXPECT_TRUE(main.sent.empty());
    });
  }
}

/* ---- interfaces ------------------------------------------------------- */

TEST(Router, GrowingTheInterfaceTableKeepsOldHandles) {
  InTask([] {
    Bench b(Named({}));
    b.Configure();
    ASSERT_EQ(ERR_OK, RouterRegisterProtocolHandler(0x40, RecordingHandler));
    std::vector<FakeNet> nets(6);
    for (int i = 0; i < 6; i++) {
      nets[i] = Net(("Tcp" + std::to_string(i)).c_str(), 8, {0x01});
      ASSERT_EQ(ERR_OK, Register(&nets[i]));
    }
    // The table grew from 5 to 10 slots with the sixth.
    Deliver(&nets[0], AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xAB}));
    // A handle given out before the table grew must still find its interface. The package to
    // 0x0001, the own address of the first network, therefore has to arrive through r0.
    ASSERT_EQ(1u, world().received.size());
    EXPECT_EQ(Instance("r0"), world().received[0].hRouter);
    EXPECT_EQ((Bytes{0xAB}), world().received[0].payload);
    EXPECT_EQ(ERR_OK, RouterUnregisterNetworkInterface(nets[4].hInterface));
    // A handle is good for one removal. The second attempt and a handle that was never given out,
    // 99 or 0x63 in the log, both report ERR_NO_OBJECT.
    EXPECT_EQ(ERR_NO_OBJECT, RouterUnregisterNetworkInterface(nets[4].hInterface));
    EXPECT_EQ(ERR_NO_OBJECT, RouterUnregisterNetworkInterface(reinterpret_cast<RTS_HANDLE>(99)));
    EXPECT_TRUE(Logged("Tried to unregister an invalid network interface <interface>0x63</interface>"));
    EXPECT_TRUE(Logged("Network interface <interface>Tcp4</interface> unregistered"));
  });
}

// Ids 1 and 2 belong to the router's own address service, which uses them for requests and
// notifications. 256 and -1 do not fit into the one byte the header has for the id. The second
// 0x40 shows that a handler is not replaced by a later one, and 0 and 255 are the valid ends.
TEST(Router, ProtocolHandlerRegistration) {
  InTask([] {
    Bench b;
    struct Case {
      int id;
      RTS_RESULT result;
    } cases[] = {{1, ERR_PARAMETER}, {2, ERR_PARAMETER}, {256, ERR_PARAMETER}, {-1, ERR_PARAMETER},
                 {0x40, ERR_OK},     {0x40, ERR_PARAMETER}, {0, ERR_OK},      {255, ERR_OK}};
    for (Case& c : cases) EXPECT_EQ(c.result, RouterRegisterProtocolHandler(c.id, RecordingHandler)) << c.id;
    // Id 3 is free at this point, so the refusal comes from the null handler alone.
    EXPECT_EQ(ERR_PARAMETER, RouterRegisterProtocolHandler(3, nullptr));
  });
}

/* ---- sizes ------------------------------------------------------------ */

TEST(Router, MessageSizes) {
  InTask([] {
    Bench b(Named({}));
    FakeNet tcp = Net("Tcp0", 8, {0x05});
    ASSERT_EQ(ERR_OK, Register(&tcp));
    b.Configure();
    RTS_HANDLE h = Instance("r0");
    ASSERT_EQ((Bytes{0x00, 0x05}), HostAddress(h));
    Bytes w(30, 0);
    auto P = [&](RTS_UI32 type, RTS_I32 off, RTS_UI32 n) {
      return PEERADDRESS{type, off, n, reinterpret_cast<ADDRESSCOMPONENT*>(w.data())};
    };
    // Each accepted size and its padded header add up to the 512 bytes of a block: 500 + 12, and
    // 472 + 40 for 38 header bytes. The last receiver has 15 words at offset 0, so the node's own
    // word comes in front and makes 16, one more than an address can have. Offset -1 takes one
    // word away first and stays at 15.
    struct Case {
      PEERADDRESS r;
      RTS_RESULT result;
      RTS_UI16 size;
    } cases[] = {
        {P(0, 0, 2), ERR_OK, 500},               // 6 + 4 + 2
        {P(0, 0, 1), ERR_OK, 500},               // 6 + 2 + 2, padded
        {P(1, -1, 15), ERR_OK, 472},             // 6 + 30 + 2, padded
        {P(1, 0, 15), ERR_ROUTER_MSGSIZE, 0},    // 16 words in absolute form
    };
    for (Case& c : cases) {
      // Starting at 0xFFFF shows that the call writes the size on failure too, where it must be 0.
      RTS_UI16 size = 0xFFFF;
      EXPECT_EQ(c.result, RouterGetMaxMessageSize(h, c.r, &size));
      EXPECT_EQ(c.size, size);
    }
    RTS_UI16 size = 0;
    EXPECT_EQ(ERR_OK, RouterGetMaxMessageSizeByAddressLength(h, 2, &size));
    EXPECT_EQ(500, size);
    RTS_UI8 n = 0;
    EXPECT_EQ(ERR_OK, RouterGetMaxAddressSize(h, P(0, 0, 1), &n));
    EXPECT_EQ(2, n);
    EXPECT_EQ(ERR_FAILED, RouterGetMaxAddressSize(h, P(0, 0, 0), &n));
    EXPECT_EQ(ERR_PARAMETER, RouterGetMaxMessageSize(RTS_INVALID_HANDLE, P(0, 0, 1), &size));

    // The header takes 12 bytes here, so 500 is the largest payload that fits and 505 is refused
    // before the driver sees it. The last send goes to the node's own address and reports directly
    // that protocol 0x41 has no handler.
    EXPECT_EQ(ERR_ROUTER_MSGSIZE, SendTo(h, {0x00, 0x06}, 0x40, Bytes(505, 0)));
    EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x06}, 0x40, Bytes(500, 0)));
    EXPECT_EQ(ERR_ROUTER_NOHANDLER, SendTo(h, {0x00, 0x05}, 0x41));
  });
}

/* ---- queues ----------------------------------------------------------- */

TEST(Router, BusyDriverQueuesThreePackagesThenRefuses) {
  InTask([] {
    Bench b(Named({}));
    FakeNet tcp = Net("Tcp0", 8, {0x01});
    ASSERT_EQ(ERR_OK, Register(&tcp));
    b.Configure();
    RTS_HANDLE h = Instance("r0");
    // Each attempt to send uses up one scripted answer. Forty are more than the test can use, so
    // the driver stays busy until the script is cleared.
    tcp.script.assign(40, ERR_NOBUFFER);
    // Three packages wait and report success although nothing has left yet. The fourth finds the
    // queue full, and the fifth does not ask to wait; both get ERR_NOBUFFER.
    for (RTS_UI8 k = 1; k <= 3; k++) EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x02}, 0x40, {k}, 1));
    EXPECT_EQ(ERR_NOBUFFER, SendTo(h, {0x00, 0x02}, 0x40, {4}, 1));
    EXPECT_EQ(ERR_NOBUFFER, SendTo(h, {0x00, 0x02}, 0x40, {5}, 0));
    // The limit is exclusive: at exactly 3000 ms the packages are kept, and 10 ms later they are
    // too old.
    b.AdvanceMs(3000);
    b.CommCycle();  // still busy, not yet too old
    tcp.script.clear();
    EXPECT_EQ(ERR_NOBUFFER, SendTo(h, {0x00, 0x02}, 0x40, {6}, 0));  // others wait
    // The driver has to be busy again before the cycle, or the waiting packages would be sent and
    // the test would not see them dropped by age.
    tcp.script.assign(40, ERR_NOBUFFER);
    b.AdvanceMs(10);
    b.CommCycle();  // every waiting package is older than 3000 ms now: dropped
    tcp.script.clear();
    EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x02}, 0x40, {7}, 0));
    // One package in all: 1 to 3 were dropped, 4 to 6 refused. The last byte is the payload byte
    // and identifies the 7.
    ASSERT_EQ(1u, tcp.sent.size());
    EXPECT_EQ(7, Recv(tcp, 0).back());
  });
}

TEST(Router, WaitingPackagesLeaveInOrderWhenTheDriverIsReady) {
  InTask([] {
    Bench b(Named({}));
    FakeNet tcp = Net("Tcp0", 8, {0x01});
    ASSERT_EQ(ERR_OK, Register(&tcp));
    b.Configure();
    RTS_HANDLE h = Instance("r0");
    // Only the first attempt is refused. The second package would find the driver ready, but it
    // must not overtake the one that already waits.
    tcp.script = {ERR_NOBUFFER};
    EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x02}, 0x40, {1}, 1));
    EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x02}, 0x40, {2}, 1));  // behind the first
    EXPECT_TRUE(tcp.sent.empty());
    b.CommCycle();
    ASSERT_EQ(2u, tcp.sent.size());
    EXPECT_EQ(1, Recv(tcp, 0).back());
    EXPECT_EQ(2, Recv(tcp, 1).back());
    EXPECT_EQ((Bytes{0x02}), NetAddr(tcp.sent[0].addr));
    // An unregistered interface takes its waiting packages with it.
    tcp.script = {ERR_NOBUFFER};
    // The driver would accept again on the next cycle, so an unchanged count of two shows that the
    // package went away with its interface.
    EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x02}, 0x40, {3}, 1));
    EXPECT_EQ(ERR_OK, RouterUnregisterNetworkInterface(tcp.hInterface));
    b.CommCycle();
    EXPECT_EQ(2u, tcp.sent.size());
  });
}

/* ---- routing ---------------------------------------------------------- */

TEST(Router, HopCountLimitsForwarding) {
  InTask([] {
    Bench b(Named({}));
    FakeNet tcp = Net("Tcp0", 8, {0x01});
    ASSERT_EQ(ERR_OK, Register(&tcp));
    b.Configure();
    ASSERT_EQ(ERR_OK, RouterRegisterProtocolHandler(0x40, RecordingHandler));
    // The receiver is another node on the same network, so the router would have to send the
    // package on. With a hop count of 1 it may not; with 5 it does and writes 4 into the copy.
    Deliver(&tcp, AbsPackage({0x00, 0x03}, {0x00, 0x09}, 0x40, {}, 1));  // to a third node, last hop
    EXPECT_TRUE(tcp.sent.empty());
    Deliver(&tcp, AbsPackage({0x00, 0x03}, {0x00, 0x09}, 0x40, {}, 5));
    ASSERT_EQ(1u, tcp.sent.size());
    EXPECT_EQ(4, Recv(tcp, 0)[1] >> 3);
    // The hop count limits forwarding only. A package for this node is delivered even when it
    // arrives with 0.
    Deliver(&tcp, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0x42}, 0));  // own address, no hops left
    ASSERT_EQ(1u, world().received.size());
    EXPECT_EQ((Bytes{0x00, 0x09}), world().received[0].senderWords);
    EXPECT_EQ(0x11, world().received[0].byMessageId);
    // Malformed packages and oversized blocks are dropped.
    Deliver(&tcp, {0xC4, 0xFB, 0x40, 0x40, 0, 0});
    // 12 header bytes and 510 payload bytes exceed the 512 of a block. The header itself is valid
    // and names this node, so only the size keeps the package from the handler.
    Bytes big = AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, Bytes(510, 0));
    Deliver(&tcp, big);
    EXPECT_EQ(1u, world().received.size());
  });
}

// One instance with a main network and three subnets, the stage for the broadcast tests. Build it
// inside the task, after a Bench made with Config(). It must not be copied or moved, because its
// networks are registered by address.
struct FanOut {
  Bench* b;
  FakeNet main = Net("ether 0", 16, {0x00, 0x01});
  std::vector<FakeNet> subs;
  explicit FanOut(Bench* bench) : b(bench), subs(3) {
    for (int m = 0; m < 3; m++) {
      subs[m] = Net(("sub" + std::to_string(m)).c_str(), 8, {0x01});
      EXPECT_EQ(ERR_OK, Register(&subs[m]));
    }
    // The main network registers last on purpose of the name binding: settings, not order, decide
    // which role a network gets. Configure() has to follow, when all four are known.
    EXPECT_EQ(ERR_OK, Register(&main));
    b->Configure();
    // Protocol 3 is the id that BroadcastPkg writes into byte 3. Without a handler nothing could
    // be counted as delivered here.
    EXPECT_EQ(ERR_OK, RouterRegisterProtocolHandler(3, RecordingHandler));
  }
  static Settings Config() {
    return Named({{"0.MainNet", "ether 0"}, {"0.NumSubnets", "3"}, {"0.Subnet.0.Interface", "sub0"},
                  {"0.Subnet.1.Interface", "sub1"}, {"0.Subnet.2.Interface", "sub2"}});
  }
  // Counts what left on all four networks together: a broadcast passed on adds 3, since its source
  // is left out, and one sent by this node adds 4.
  size_t Copies() const {
    size_t n = main.sent.size();
    for (auto& s : subs) n += s.sent.size();
    return n;
  }
};

// A broadcast with 8 fixed bytes, the id high byte first, no receiver words and the two sender
// words 0x0007 and 0x1005. That makes 12 bytes without a pad, followed by one payload byte. The
// hop field starts at 31.
Bytes BroadcastPkg(RTS_UI16 id) {
  return {0xC5, 0xFC, 0x40, 0x03, 0x00, 0x20, static_cast<RTS_UI8>(id >> 8), static_cast<RTS_UI8>(id),
          0x00, 0x07, 0x10, 0x05, 0xEE};
}

TEST(Router, BroadcastGoesEverywhereButWhereItCameFrom) {
  InTask([] {
    Bench b(FanOut::Config());
    FanOut f(&b);
    Deliver(&f.subs[2], BroadcastPkg(0x1234));
    EXPECT_EQ(1u, f.subs[0].sent.size());
    EXPECT_EQ(1u, f.subs[1].sent.size());
    EXPECT_EQ(1u, f.main.sent.size());
    EXPECT_TRUE(f.subs[2].sent.empty());
    // An empty network address asks the driver of the main network for a broadcast. The hop field
    // goes down by one as for any forwarded package.
    EXPECT_EQ(0u, f.main.sent[0].addr.nLength);
    EXPECT_EQ(30, Recv(f.main, 0)[1] >> 3);
    ASSERT_EQ(1u, world().received.size());
    EXPECT_EQ((Bytes{0xEE}), world().received[0].payload);

    // The same id within 10 s: neither forwarded nor delivered.
    b.AdvanceMs(9000);
    // The repeat arrives through another interface and is still recognised, so the id is
    // remembered for the instance and not for each interface.
    Deliver(&f.main, BroadcastPkg(0x1234));
    EXPECT_EQ(3u, f.Copies());
    EXPECT_EQ(1u, world().received.size());
    // 10100 ms have passed since the first package but only 1100 since the repeat. Accepting the
    // id now shows that a dropped repeat does not restart the 10 seconds.
    b.AdvanceMs(1100);
    Deliver(&f.main, BroadcastPkg(0x1234));
    EXPECT_EQ(6u, f.Copies());
    EXPECT_EQ(2u, world().received.size());
  });
}

TEST(Router, OwnBroadcastIsDeliveredHereAndItsEchoDropped) {
  InTask([] {
    Bench b(FanOut::Config());
    FanOut f(&b);
    Bytes none;
    Bytes payload = {0x77};
    // An absolute receiver without words stands for a broadcast. It goes to all four networks, as
    // there is no source to leave out, and is delivered once to the local handler.
    EXPECT_EQ(ERR_OK, RouterSend2(Instance("r0"), Absolute(none), 3, 0, RP_NORMAL, Pdu(payload), 1));
    EXPECT_EQ(4u, f.Copies());
    ASSERT_EQ(1u, world().received.size());
    Bytes echo = Recv(f.subs[0], 0);
    // The id was entered into the loop table when the package was sent, so the echo is neither
    // delivered nor forwarded although it comes in on a different subnet.
    Deliver(&f.subs[1], echo);
    EXPECT_EQ(4u, f.Copies());
    EXPECT_EQ(1u, world().received.size());
  });
}

TEST(Router, LoopTableForgetsTheOldestOfTwentyIds) {
  InTask([] {
    Bench b(FanOut::Config());
    FanOut f(&b);
    // All 21 ids arrive within 210 ms, far inside the 10 seconds. Id 100 can be accepted again
    // only because the table has 20 places and id 120 took its own, while 110 is still remembered.
    for (RTS_UI16 id = 100; id < 121; id++) {  // 21 ids: the first is pushed out
      Deliver(&f.main, BroadcastPkg(id));
      b.AdvanceMs(10);
    }
    EXPECT_EQ(21u, world().received.size());
    Deliver(&f.main, BroadcastPkg(110));
    EXPECT_EQ(21u, world().received.size());
    Deliver(&f.main, BroadcastPkg(100));
    EXPECT_EQ(22u, world().received.size());
  });
}

TEST(Router, UnknownSubnetHasNoRouteEvenWithAParent) {
  InTask([] {
    Bench b(FanOut::Config());
    FanOut f(&b);
    RTS_HANDLE h = Instance("r0");
    NODEADDRESS self, parent;
    RouterGetHostAddress(h, &self);
    memset(&parent, 0, sizeof(parent));
    // The node address of the parent is the single word 0x0000, while its address on the main
    // network is 0x0009. Routing upwards needs the second one.
    parent.nCount = 1;
    NETWORKADDRESS pnet = {2, {0x00, 0x09}};
    ASSERT_EQ(ERR_OK, RouterSetHostAddress(h, &self, &parent, &pnet));
    // Selector 3 lies behind the three subnets 0 to 2. The address starts with this node's own
    // word, so it belongs below this node and must not be passed to the parent, who would only
    // send it back.
    EXPECT_EQ(ERR_ROUTER_NOROUTE, SendTo(h, {0x00, 0x01, 0x30, 0x05}));
    EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x01, 0x20, 0x05}));
    EXPECT_EQ(1u, f.subs[2].sent.size());
    // Anything not below this node goes up to the parent.
    EXPECT_EQ(ERR_OK, SendTo(h, {0x00, 0x07}));
    ASSERT_EQ(1u, f.main.sent.size());
    // The driver gets the parent's address and not 0x0007 from the receiver: with a known parent,
    // even a one-word address on the main network goes through it.
    EXPECT_EQ((Bytes{0x00, 0x09}), NetAddr(f.main.sent[0].addr));
    NODEADDRESS got;
    ASSERT_EQ(ERR_OK, RouterGetParentAddress(h, &got));
    EXPECT_EQ(1u, got.nCount);
  });
}

TEST(Router, RelativeAddressesClimbAndDescend) {
  InTask([] {
    Bench b(Named({{"0.NumSubnets", "1"}, {"0.Subnet.0.Interface", "sub"}}));
    // Both networks have 16 address bits. A node on the subnet therefore lies two words below this
    // one, selector and address, and climbing from there adds 2 to the offset.
    FakeNet main = Net("ether 0", 16, {0x00, 0x01}), sub = Net("sub", 16, {0x00, 0x01});
    ASSERT_EQ(ERR_OK, Register(&main));
    ASSERT_EQ(ERR_OK, Register(&sub));
    b.Configure();
    ASSERT_EQ(ERR_OK, RouterRegisterProtocolHandler(0x40, RecordingHandler));
    RTS_HANDLE h = Instance("r0");
    // Offset -1 coming up from a subnet of 2 words: +1, above us, dropped.
    Bytes rel = {0xC5, static_cast<RTS_UI8>(3 | (0x1F << 3)), 0x50, 0x40, 0, 0x11, 0x00, 0x05, 0x00, 0x09, 0, 0};
    Deliver(&sub, rel);
    EXPECT_TRUE(world().received.empty());
    EXPECT_TRUE(main.sent.empty());
    // Offset -2 from the subnet: 0 after the climb, then down again into
    // the subnet: the offset grows by its 2 words.
    Bytes down = {0xC5, static_cast<RTS_UI8>(3 | (0x1E << 3)), 0x50, 0x40, 0, 0x22,
                  0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00};
    // The receiver words are 0x0000 for subnet 0 and 0x0007 for the node. At offset 0 they are
    // read from this node down, and the package leaves on the subnet it came from.
    Deliver(&sub, down);
    ASSERT_EQ(1u, sub.sent.size());
    EXPECT_EQ((Bytes{0x00, 0x07}), NetAddr(sub.sent[0].addr));
    // The forwarded offset is 0 + 2, which fits the next node: it equals the receiver's two words,
    // so the package is for that node.
    EXPECT_EQ(2, Recv(sub, 0)[1] >> 3);
    // Offset equal to the receiver length: for this node; greater: no route.
    Bytes none;
    Bytes payload = {9};
    // Offset 0 and no words: the offset equals the length, so the payload goes to the local
    // handler. In the next case offset 1 exceeds length 0.
    PEERADDRESS here = {ADDR_TYPE_RELATIVE, 0, 0, nullptr};
    EXPECT_EQ(ERR_OK, RouterSend2(h, here, 0x40, 0, RP_NORMAL, Pdu(payload), 0));
    EXPECT_EQ(1u, world().received.size());
    PEERADDRESS past = {ADDR_TYPE_RELATIVE, 1, 0, nullptr};
    EXPECT_EQ(ERR_ROUTER_NOROUTE, RouterSend2(h, past, 0x40, 0, RP_NORMAL, Pdu(payload), 0));
    // Up without a known parent: no route.
    PEERADDRESS up = {ADDR_TYPE_RELATIVE, -1, 0, nullptr};
    EXPECT_EQ(ERR_ROUTER_NOROUTE, RouterSend2(h, up, 0x40, 0, RP_NORMAL, Pdu(payload), 0));
    PEERADDRESS bad = {7, 0, 0, nullptr};
    // An unknown address type is an error of its own and not a missing route, and the log names
    // the type.
    EXPECT_EQ(ERR_FAILED, RouterSend2(h, bad, 0x40, 0, RP_NORMAL, Pdu(payload), 0));
    EXPECT_TRUE(Logged("Invalid addressType <type>7</type>"));
  });
}

TEST(Router, BroadcastToOneNetwork) {
  InTask([] {
    Bench b(Named({{"0.NumSubnets", "2"}, {"0.Subnet.1.Interface", "sub"}}));
    FakeNet main = Net("ether 0", 16, {0x00, 0x01}), sub = Net("sub", 12, {0x0A, 0xBC}),
            other = Net("Tcp9", 8, {0x01});
    ASSERT_EQ(ERR_OK, Register(&main));
    ASSERT_EQ(ERR_OK, Register(&sub));
    ASSERT_EQ(ERR_OK, Register(&other));  // the main network of instance 1
    b.Configure();
    RTS_HANDLE h = Instance("r0");
    Bytes payload = {0x55};
    EXPECT_EQ(ERR_OK, RouterBroadcastToNetwork(h, main.hInterface, 0x40, 3, RP_NORMAL, Pdu(payload)));
    ASSERT_EQ(1u, main.sent.size());
    EXPECT_EQ(0u, main.sent[0].addr.nLength);
    // 0x0B is hop count 1 with header length 3, so no receiver passes the package on. 0x10 means
    // one sender word and no receiver words; 6 + 2 = 8 bytes need no pad before the payload.
    EXPECT_EQ((Bytes{0xC5, 0x0B, 0x40, 0x40, 0x03, 0x10, 0x00, 0x01, 0x55}), Recv(main, 0));
    EXPECT_EQ(ERR_OK, RouterBroadcastToNetwork(h, sub.hInterface, 0x40, 3, RP_NORMAL, Pdu(payload)));
    ASSERT_EQ(1u, sub.sent.size());
    // On the subnet the broadcast is written as an address with all 12 bits set, 0x0FFF, where the
    // main network above got an empty one.
    EXPECT_EQ((Bytes{0x0F, 0xFF}), NetAddr(sub.sent[0].addr));
    // The interface is registered and valid, but it belongs to another instance, and an instance
    // may only use its own networks.
    EXPECT_EQ(ERR_PARAMETER, RouterBroadcastToNetwork(h, other.hInterface, 0x40, 3, RP_NORMAL, Pdu(payload)));
  });
}

/* ---- parallel instances and node addresses ---------------------------- */

TEST(Router, ParallelInstanceIsReachedUnderItsSelector) {
  InTask([] {
    Bench b(Named({{"EnableParallelRouting", "1"}}));
    FakeNet e0 = Net("ether 0", 10, {0x01, 0x0A}), e1 = Net("ether 1", 10, {0x02, 0x0B}, 1);
    ASSERT_EQ(ERR_OK, Register(&e0));
    ASSERT_EQ(ERR_OK, Register(&e1));
    b.Configure();
    // In 0x920C the selector 9 is 8 + 1, parallel instance 1, and the low 10 bits 0x20C are the
    // node in its network. The word in front is the address of instance 0.
    EXPECT_EQ(ERR_OK, SendTo(Instance("r0"), {0x01, 0x0A, 0x92, 0x0C}));
    ASSERT_EQ(1u, e1.sent.size());
    EXPECT_TRUE(e0.sent.empty());
    EXPECT_EQ((Bytes{0x02, 0x0C}), NetAddr(e1.sent[0].addr));
    Bytes p = Recv(e1, 0);
    Parsed x = Parse(p);
    // The two leading parts are used up on the way, and the receiver is the plain address on the
    // second network. The sender is rewritten to match: instance 1's address 0x020B, then 0x810A,
    // which is selector 8 for instance 0 and its own 0x10A. A reply sent there finds its way back.
    EXPECT_EQ((Bytes{0x02, 0x0C}), x.recv);
    EXPECT_EQ((Bytes{0x02, 0x0B, 0x81, 0x0A}), x.send);
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Bytes(p.begin() + x.hs, p.end()));

    NETWORKADDRESS a = {2, {0x02, 0x0C}};
    NODEADDRESS n;
    // The reverse direction: from driver type 1, 10 bits and the network address comes the node
    // address used for the send above, as seen from instance 0.
    ASSERT_EQ(ERR_OK, RouterCalculateNodeAddr(1, 10, &a, &n));
    ASSERT_EQ(2u, n.nCount);
    EXPECT_EQ(0, memcmp("\x01\x0A\x92\x0C", n.address, 4));
  });
}

TEST(Router, NodeAddressBehindADriver) {
  InTask([] {
    Bench b(Named({{"0.NumSubnets", "3"}, {"0.Subnet.2.Interface", "sub"}}));
    FakeNet main = Net("ether 0", 24, {0x0A, 0x0B, 0x0C}, 1), sub = Net("sub", 8, {0x01}, 2);
    ASSERT_EQ(ERR_OK, Register(&main));
    ASSERT_EQ(ERR_OK, Register(&sub));
    b.Configure();
    NETWORKADDRESS three = {3, {0x01, 0x02, 0x03}};
    NODEADDRESS n;
    // 24 bits need two words, so a zero byte goes in front of the three. This network is the main
    // one, so nothing else is added.
    ASSERT_EQ(ERR_OK, RouterCalculateNodeAddr(1, 24, &three, &n));
    ASSERT_EQ(2u, n.nCount);
    EXPECT_EQ(0, memcmp("\x00\x01\x02\x03", n.address, 4));
    NETWORKADDRESS one = {1, {0x05}};
    // Type 2 with 8 bits is found on subnet 2. The result is the instance's two words followed by
    // 0x2005, the selector 2 and the node 0x05 in one word.
    ASSERT_EQ(ERR_OK, RouterCalculateNodeAddr(2, 8, &one, &n));
    ASSERT_EQ(3u, n.nCount);
    EXPECT_EQ(0, memcmp("\x00\x0A\x0B\x0C\x20\x05", n.address, 6));
    // Type 0, zero bits and a missing address are bad parameters. Type 1 with 16 bits and type 7
    // are well formed but match no registered network, because type and bits have to fit together.
    struct Case {
      RTS_UI16 type;
      RTS_UI8 bits;
      NETWORKADDRESS* a;
      RTS_RESULT result;
    } cases[] = {{0, 24, &three, ERR_PARAMETER}, {1, 0, &three, ERR_PARAMETER}, {1, 24, nullptr, ERR_PARAMETER},
                 {1, 16, &three, ERR_FAILED},    {7, 24, &three, ERR_FAILED}};
    for (Case& c : cases) EXPECT_EQ(c.result, RouterCalculateNodeAddr(c.type, c.bits, c.a, &n));
    NETWORKADDRESS empty = {0, {}};
    EXPECT_EQ(ERR_PARAMETER, RouterCalculateNodeAddr(1, 24, &empty, &n));
  });
}

/* ---- connections without an instance, connections that close --------- */

TEST(Router, ConnectionWithoutInstanceIsRefusedAtOnce) {
  InTask([] {
    Bench b(Named({}));
    b.Configure();
    std::vector<FakeNet> nets(9);
    for (int i = 0; i < 8; i++) {
      nets[i] = Net(("Tcp" + std::to_string(i)).c_str(), 8, {0x01});
      ASSERT_EQ(ERR_OK, Register(&nets[i]));
    }
    nets[8] = Net("Tcp8", 8, {0x01});
    // By default there are at most 8 instances, and each of these connections needs its own. The
    // ninth is refused at registration, so its driver learns at once that nobody will serve it.
    EXPECT_EQ(ERR_NOBUFFER, Register(&nets[8]));
    EXPECT_TRUE(Logged("No router instance free for network interface <interface>Tcp8</interface>"));
    ASSERT_EQ(ERR_OK, RouterUnregisterNetworkInterface(nets[3].hInterface));
    // Removing one connection frees its place, and the same network is accepted without a new
    // configuration.
    EXPECT_EQ(ERR_OK, Register(&nets[8]));
  });
}

TEST(Router, ReplyNeverReachesAnotherClientWhenOneCloses) {
  InTask([] {
    Bench b(Named({}));
    FakeNet udp = Net("ether 0", 10, {0x01, 0x0A});
    ASSERT_EQ(ERR_OK, Register(&udp));
    b.Configure();
    ASSERT_EQ(ERR_OK, RouterRegisterProtocolHandler(0x40, RecordingHandler));
    // All three clients use the same addresses, 0x0001 here and 0x0009 on the far side. Only the
    // router handle tells them apart, and that makes a mix-up possible in the first place.
    FakeNet a = Net("Tcp0", 8, {0x01}), c = Net("Tcp1", 8, {0x01}), d = Net("Tcp0", 8, {0x01});
    ASSERT_EQ(ERR_OK, Register(&a));
    ASSERT_EQ(ERR_OK, Register(&c));
    Deliver(&a, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xA1}), {0x01});
    Deliver(&c, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xC1}), {0x01});
    ASSERT_EQ(2u, world().received.size());
    RTS_HANDLE hA = world().received[0].hRouter, hC = world().received[1].hRouter;
    ASSERT_NE(hA, hC);

    ASSERT_EQ(ERR_OK, RouterUnregisterNetworkInterface(a.hInterface));
    // The handle still names an instance, but one without a network. The send has to fail there
    // and must not fall back to the other client or to the ether network of r0.
    EXPECT_EQ(ERR_ROUTER_NOROUTE, SendTo(hA, {0x00, 0x09}));  // A's late reply goes nowhere
    EXPECT_TRUE(c.sent.empty());
    EXPECT_EQ(ERR_OK, SendTo(hC, {0x00, 0x09}));              // C is still served
    EXPECT_EQ(1u, c.sent.size());

    // A new client does not inherit the closed client's instance.
    ASSERT_EQ(ERR_OK, Register(&d));
    Deliver(&d, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xD1}), {0x01});
    ASSERT_EQ(3u, world().received.size());
    // The new client has the name and address of the closed one and still gets an instance with
    // another handle, so a reply held back for the old client cannot reach it.
    EXPECT_NE(hA, world().received[2].hRouter);
    EXPECT_NE(hC, world().received[2].hRouter);
    EXPECT_EQ(ERR_ROUTER_NOROUTE, SendTo(hA, {0x00, 0x09}));
    EXPECT_TRUE(d.sent.empty());
    EXPECT_TRUE(udp.sent.empty());
  });
}

// What an interface-gone handler sees and may do while a connection goes.
struct GoneSeen {
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  RTS_HANDLE hInterface = RTS_INVALID_HANDLE;
  // The initial values are the opposite of what the test expects, so a handler that is not called,
  // or stops early, cannot pass by accident.
  bool bPeerBehind = false, bOwnBehind = true, bOtherNetBehind = true;
  RTS_RESULT sendResult = ERR_OK;
  RTS_RESULT lateRegister = ERR_FAILED;
  RTS_HANDLE hLateRouter = RTS_INVALID_HANDLE;
  int calls = 0;
};
// The handler is a plain function without a context argument, so what it sees is kept in globals.
// The test resets this record and sets both pointers before it removes an interface.
GoneSeen g_gone;
FakeNet* g_pGoneOther = nullptr;  // an interface of another instance
FakeNet* g_pLate = nullptr;       // registered from inside the handler

void RecordGone(RTS_HANDLE hRouter, RTS_HANDLE hInterface) {
  g_gone.calls++;
  g_gone.hRouter = hRouter;
  g_gone.hInterface = hInterface;
  // The peer is the far node of the connection, the own address that of the instance. Only the
  // first lies behind the interface, and the instance must still know this while the handler runs.
  Bytes peer = {0x00, 0x09}, own = {0x00, 0x01};
  PEERADDRESS p = Absolute(peer), o = Absolute(own);
  g_gone.bPeerBehind = RouterPeerBehindInterface(hRouter, hInterface, &p) != 0;
  g_gone.bOwnBehind = RouterPeerBehindInterface(hRouter, hInterface, &o) != 0;
  // The same peer address asked for at an interface of another instance: the answer must depend on
  // the interface as well as on the address.
  g_gone.bOtherNetBehind = RouterPeerBehindInterface(hRouter, g_pGoneOther->hInterface, &p) != 0;
  // The instance can still answer questions about its interface, but sending through it already
  // fails.
  g_gone.sendResult = SendTo(hRouter, {0x00, 0x09});
  // A connection arriving meanwhile does not get the instance.
  g_gone.lateRegister = Register(g_pLate);
  // Clearing first makes the late connection's package the only one that can be found at index 0.
  // It also removes earlier entries, so a test that needs their handles has to copy them
  // beforehand.
  world().received.clear();
  Deliver(g_pLate, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xE1}), {0x01});
  if (!world().received.empty()) g_gone.hLateRouter = world().received[0].hRouter;
}

// The layers above hear of a connection that goes before anyone else can
// arrive through its instance; by then nothing passes through it.
TEST(Router, InterfaceGoneIsToldBeforeItsInstanceIsHandedOn) {
  InTask([] {
    g_gone = GoneSeen();
    Bench b(Named({}));
    b.Configure();
    ASSERT_EQ(ERR_OK, RouterRegisterProtocolHandler(0x40, RecordingHandler));
    EXPECT_EQ(ERR_PARAMETER, RouterRegisterInterfaceGoneHandler(nullptr));
    ASSERT_EQ(ERR_OK, RouterRegisterInterfaceGoneHandler(RecordGone));
    // Registering the same handler again succeeds without a second entry; the call count of 1
    // further down depends on it.
    ASSERT_EQ(ERR_OK, RouterRegisterInterfaceGoneHandler(RecordGone));  // once only
    FakeNet a = Net("Tcp0", 8, {0x01}), c = Net("Tcp1", 8, {0x01}), late = Net("Tcp2", 8, {0x01});
    g_pGoneOther = &c;
    g_pLate = &late;
    ASSERT_EQ(ERR_OK, Register(&a));
    ASSERT_EQ(ERR_OK, Register(&c));
    Deliver(&a, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xA1}), {0x01});
    ASSERT_EQ(1u, world().received.size());
    // Copied now, because the handler empties the list of received packages during the removal.
    const RTS_HANDLE hA = world().received[0].hRouter;

    ASSERT_EQ(ERR_OK, RouterUnregisterNetworkInterface(a.hInterface));
    // The handler has finished when the unregister call returns, so its record can be checked
    // without running a cycle.
    EXPECT_EQ(1, g_gone.calls);
    EXPECT_EQ(hA, g_gone.hRouter);
    EXPECT_EQ(a.hInterface, g_gone.hInterface);
    EXPECT_TRUE(g_gone.bPeerBehind);
    EXPECT_FALSE(g_gone.bOwnBehind);
    EXPECT_FALSE(g_gone.bOtherNetBehind);
    EXPECT_EQ(ERR_ROUTER_NOROUTE, g_gone.sendResult);
    EXPECT_TRUE(a.sent.empty());
    EXPECT_EQ(ERR_OK, g_gone.lateRegister);
    EXPECT_NE(RTS_INVALID_HANDLE, g_gone.hLateRouter);
    // During the handler the closing instance is still taken, so the late connection has to be
    // given another one.
    EXPECT_NE(hA, g_gone.hLateRouter);

    // Once the handlers are done the instance is free for the next one.
    FakeNet d = Net("Tcp0", 8, {0x01});
    ASSERT_EQ(ERR_OK, Register(&d));
    world().received.clear();
    Deliver(&d, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xD1}), {0x01});
    ASSERT_EQ(1u, world().received.size());
    // The freed instance is r0, the fixed one, which is filled before others. It is handed on now,
    // but not earlier while the handler was running.
    EXPECT_EQ(hA, world().received[0].hRouter);

    // Unregistered handlers hear nothing more.
    EXPECT_EQ(ERR_OK, RouterUnregisterInterfaceGoneHandler(RecordGone));
    EXPECT_EQ(ERR_NO_OBJECT, RouterUnregisterInterfaceGoneHandler(RecordGone));
    ASSERT_EQ(ERR_OK, RouterUnregisterNetworkInterface(d.hInterface));
    // The count stays at 1 although another connection has just gone.
    EXPECT_EQ(1, g_gone.calls);
  });
}

TEST(Router, LateInterfaceFillsTheFixedInstanceFirst) {
  InTask([] {
    Bench b(Named({}));
    b.Configure();
    FakeNet t = Net("Tcp0", 8, {0x02});
    ASSERT_EQ(ERR_OK, Register(&t));
    EXPECT_EQ((Bytes{0x00, 0x02}), HostAddress(Instance("r0")));
    // One interface does not create a second instance as long as the fixed one has no main
    // network.
    EXPECT_EQ(RTS_INVALID_HANDLE, Instance("r1"));
    EXPECT_TRUE(Logged("Network interface <interface>Tcp0</interface> registered"));
  });
}

/* ---- address service -------------------------------------------------- */

Bytes Notification(Bytes parent, RTS_UI8 subnetByte, RTS_UI8 version = 1, size_t size = 42) {
  // Builds the 42-byte notification body: version, the parent's word count at 3, its words from 4,
  // and the subnet byte at 34. The space between holds 15 words.
  Bytes p(42, 0);
  p[0] = version;
  p[1] = 1;
  p[2] = 4;
  p[3] = static_cast<RTS_UI8>(parent.size() / 2);
  std::copy(parent.begin(), parent.end(), p.begin() + 4);
  p[34] = subnetByte;
  p[38] = 4;
  p[39] = 6;
  // The size is cut last, so a 41-byte body is valid in every other byte and can be refused for
  // its length alone.
  p.resize(size);
  return p;
}

TEST(Router, AddressNotificationFromTheParent) {
  struct Case {
    RTS_UI32 bits;
    Bytes own;
    Bytes notification;
    Bytes address;
  } cases[] = {
      {10, {0x03, 0x0A}, Notification({0x00, 0x01}, 0x20), {0x00, 0x01, 0x23, 0x0A}},
      {16, {0x12, 0x34}, Notification({0x00, 0x01}, 0x20), {0x00, 0x01, 0x20, 0x00, 0x12, 0x34}},
      {10, {0x03, 0x0A}, Notification({0x00, 0x01}, 0x20, 1, 41), {0x03, 0x0A}},
      {10, {0x03, 0x0A}, Notification({0x00, 0x01}, 0x20, 2), {0x03, 0x0A}},
      {16, {0x12, 0x34}, Notification(Bytes(28, 1), 0x20), {0x12, 0x34}},  // 14 + 2 words: too long
  };
  for (Case& c : cases) {
    InTask([&] {
      Bench b(Named({}));
      FakeNet udp = Net("ether 0", c.bits, c.own);
      ASSERT_EQ(ERR_OK, Register(&udp));
      b.Configure();
      // Hop count 1 keeps the package on this network. Byte 3 is protocol 2, a notification, and
      // with one sender word the header is 8 bytes long without a pad, so the body can be appended
      // directly.
      Bytes hdr = {0xC5, 0x0B, 0x40, 0x02, 0x00, 0x10, 0x00, 0x01};
      hdr.insert(hdr.end(), c.notification.begin(), c.notification.end());
      Deliver(&udp, hdr, {0x00, 0x07});
      EXPECT_EQ(c.address, HostAddress(Instance("r0")));
    });
  }
  InTask([] {
    Bench b(Named({}));
    FakeNet udp = Net("ether 0", 10, {0x03, 0x0A});
    ASSERT_EQ(ERR_OK, Register(&udp));
    b.Configure();
    Bytes hdr = {0xC5, 0x0B, 0x40, 0x02, 0x00, 0x10, 0x00, 0x01};
    Bytes n = Notification({0x00, 0x01}, 0x20);
    hdr.insert(hdr.end(), n.begin(), n.end());
    Deliver(&udp, hdr, {0x00, 0x07});
    EXPECT_TRUE(Logged("Setting router <instance>0</instance> address to <address>(0001:230a)</address>"));
    EXPECT_EQ(6u, RouterGetAvailableSubnetBits(Instance("r0")));
    // Everything not below this node now goes to the parent's address.
    EXPECT_EQ(ERR_OK, SendTo(Instance("r0"), {0x00, 0x05}));
    ASSERT_EQ(1u, udp.sent.size());
    // The address 0x0007 is the sender the driver named at delivery. The package itself gives the
    // parent's node address, 0x0001, which the driver could not use.
    EXPECT_EQ((Bytes{0x00, 0x07}), NetAddr(udp.sent[0].addr));
  });
}

// Once an instance has a parent, only that parent's network address may
// move it: a notification from another sender on the main network is
// dropped, while the parent is followed when its own address changes.
TEST(Router, AddressNotificationOnlyFromTheParentOnceItHasOne) {
  InTask([] {
    Bench b(Named({}));
    FakeNet udp = Net("ether 0", 10, {0x03, 0x0A});
    ASSERT_EQ(ERR_OK, Register(&udp));
    b.Configure();
    // The two arguments are independent: the first is the node address the notification claims for
    // the parent, the second the network address the driver reports as its sender. Only the second
    // decides whether it is accepted.
    auto notify = [&](Bytes parent, Bytes senderNet) {
      Bytes pkg = {0xC5, 0x0B, 0x40, 0x02, 0x00, 0x10, 0x00, 0x01};
      Bytes n = Notification(parent, 0x20);
      pkg.insert(pkg.end(), n.begin(), n.end());
      Deliver(&udp, pkg, senderNet);
    };
    notify({0x00, 0x01}, {0x00, 0x07});  // first assignment: taken from any sender
    EXPECT_EQ((Bytes{0x00, 0x01, 0x23, 0x0A}), HostAddress(Instance("r0")));
    notify({0x00, 0x09}, {0x00, 0x08});  // another node claims to be parent
    // Both parts have to stay: the node address here, and the route upwards, which the send below
    // checks at the driver.
    EXPECT_EQ((Bytes{0x00, 0x01, 0x23, 0x0A}), HostAddress(Instance("r0")));
    EXPECT_EQ(ERR_OK, SendTo(Instance("r0"), {0x00, 0x05}));
    ASSERT_EQ(1u, udp.sent.size());
    EXPECT_EQ((Bytes{0x00, 0x07}), NetAddr(udp.sent[0].addr));  // still the parent's
    notify({0x00, 0x02}, {0x00, 0x07});  // the parent under a new address
    // Only the parent's word changes, from 0x0001 to 0x0002. The lower word 0x230A comes from the
    // subnet byte and the own network address, and both are as before.
    EXPECT_EQ((Bytes{0x00, 0x02, 0x23, 0x0A}), HostAddress(Instance("r0")));
  });
}

TEST(Router, AddressRequestOnASubnetIsAnswered) {
  InTask([] {
    Bench b(Named({{"0.NumSubnets", "2"}, {"0.Subnet.1.Interface", "sub"},
                   {"0.Subnet.1.AddressUpdateInterval", "0"}}));
    FakeNet main = Net("ether 0", 16, {0x00, 0x01}), sub = Net("sub", 10, {0x01, 0x0A});
    ASSERT_EQ(ERR_OK, Register(&main));
    ASSERT_EQ(ERR_OK, Register(&sub));
    b.Configure();
    // Time and a cycle pass before the request, so the single package counted later is the answer
    // and not a periodic notification.
    b.AdvanceMs(2000);
    b.CommCycle();
    EXPECT_TRUE(sub.sent.empty());  // interval 0: no periodic notification
    // Protocol 1 is the address request, sent by node 0x010B of the subnet. The answer carries
    // protocol 2 and the same 42-byte body that an instance accepts from its parent.
    Deliver(&sub, {0xC5, 0x0B, 0x40, 0x01, 0x00, 0x10, 0x01, 0x0B}, {0x01, 0x0B});
    ASSERT_EQ(1u, sub.sent.size());
    Bytes p = Recv(sub, 0);
    Parsed x = Parse(p);
    EXPECT_EQ(2, p[3]);
    ASSERT_EQ(static_cast<size_t>(x.hs) + 42, p.size());
    EXPECT_EQ(1, p[x.hs + 3]);                 // parent address: 1 word
    // In its answer this node is the parent: it sends its own one-word address and the selector of
    // the subnet in the high nibble of byte 34.
    EXPECT_EQ(0x10, p[x.hs + 34]);             // subnet 1
    // Notifications count only from the main network. One that comes up from a subnet is reported
    // in the log.
    Deliver(&sub, {0xC5, 0x0B, 0x40, 0x02, 0x00, 0x10, 0x01, 0x0B});
    EXPECT_TRUE(Logged("Received an addressnotification from subnet <name>sub</name>"));
  });
}

/* ---- IEC functions ---------------------------------------------------- */

TEST(Router, IecFunctions) {
  InTask([] {
    Bench b(Named({}));
    FakeNet t = Net("Tcp0", 8, {0x05});
    ASSERT_EQ(ERR_OK, Register(&t));
    b.Configure();
    auto offers = testcm::Exports(CMPID_CmpRouter);
    ASSERT_EQ(4u, offers.size());
    // The functions are offered under lower-case names, and the lookups below have to use the same
    // spelling.
    EXPECT_EQ("routergethostaddress", offers[0].name);
    EXPECT_EQ(0xC47F4C13u, offers[0].sig);
    EXPECT_EQ(0x03020000u, offers[0].ver);
    EXPECT_EQ("routergetinstancebyname", offers[3].name);

    static char name[] = "r0";
    static RTS_RESULT res;
    routergetinstancebyname_struct byName;
    // The IEC call takes one structure with inputs and outputs. This function returns the handle
    // in the member named after it and the result code through pResult, so both have to be
    // checked.
    byName.pszName.set(name);
    byName.pResult.set(&res);
    reinterpret_cast<void (*)(routergetinstancebyname_struct*)>(
        testcm::Export(CMPID_CmpRouter, "routergetinstancebyname"))(&byName);
    EXPECT_EQ(ERR_OK, res);
    EXPECT_EQ(reinterpret_cast<RTS_UINTPTR>(Instance("r0")), byName.RouterGetInstanceByName);

    static tagRTR_NodeAddress out;
    // The pattern 0xAA makes leftovers visible: the zero found behind the single address word must
    // have been written by the call.
    memset(&out, 0xAA, sizeof(out));
    routergethostaddress_struct host;
    host.hRouter = byName.RouterGetInstanceByName;
    host.pAddr.set(&out);
    auto pfHost = reinterpret_cast<void (*)(routergethostaddress_struct*)>(
        testcm::Export(CMPID_CmpRouter, "routergethostaddress"));
    pfHost(&host);
    EXPECT_EQ(ERR_OK, host.RouterGetHostAddress);
    EXPECT_EQ(1u, out.nCount);
    EXPECT_EQ(0, memcmp("\x00\x05", out.address, 2));
    EXPECT_EQ(0, out.address[1]);
    // 0xFFFFFFFF is the invalid handle in its IEC form. The call fails and also sets the count to
    // 0, so the address from the call before is not taken for a new one.
    host.hRouter = 0xFFFFFFFFu;
    pfHost(&host);
    EXPECT_EQ(ERR_PARAMETER, host.RouterGetHostAddress);
    EXPECT_EQ(0u, out.nCount);

    static char buf[8];
    routergetname_struct gn;
    gn.hRouter = byName.RouterGetInstanceByName;
    gn.pszName.set(buf);
    // The buffer size goes along with the pointer; "r0" and its end mark fit into the 8 bytes.
    gn.nMaxLen = sizeof(buf);
    reinterpret_cast<void (*)(routergetname_struct*)>(testcm::Export(CMPID_CmpRouter, "routergetname"))(&gn);
    EXPECT_EQ(ERR_OK, gn.RouterGetName);
    EXPECT_STREQ("r0", buf);

    static char unknown[] = "nope";
    byName.pszName.set(unknown);
    reinterpret_cast<void (*)(routergetinstancebyname_struct*)>(
        testcm::Export(CMPID_CmpRouter, "routergetinstancebyname"))(&byName);
    // For an unknown name the result code reports the failure and the handle becomes invalid,
    // replacing the good one left in the structure by the first call.
    EXPECT_EQ(ERR_FAILED, res);
    EXPECT_EQ(0xFFFFFFFFu, byName.RouterGetInstanceByName);
  });
}

}  // namespace

// A connection's instance and the peer its driver names, for the logs of
// the services that answer through the instance: the name goes with the
// interface, and a network without one is named by itself.
TEST(Router, InstanceAndPeerOfAConnection) {
  InTask([] {
    Bench b(Named({}));
    b.Configure();
    ASSERT_EQ(ERR_OK, RouterRegisterProtocolHandler(0x40, RecordingHandler));
    FakeNet a = Net("Tcp0", 8, {0x01}), c = Net("Tcp1", 8, {0x01});
    ASSERT_EQ(ERR_OK, Register(&a));
    ASSERT_EQ(ERR_OK, Register(&c));
    // Only the first interface gets a peer name, so the two lookups below show both cases: the
    // name that was set, and for c the interface's own name Tcp1.
    EXPECT_EQ(ERR_OK, RouterSetInterfacePeer(a.hInterface, "127.0.0.1:50001"));
    Deliver(&a, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xA1}), {0x01});
    Deliver(&c, AbsPackage({0x00, 0x01}, {0x00, 0x09}, 0x40, {0xC1}), {0x01});
    ASSERT_EQ(2u, world().received.size());
    // Both packages carry the same addresses, so the order of delivery decides which handle
    // belongs to which connection.
    const RTS_HANDLE hA = world().received[0].hRouter, hC = world().received[1].hRouter;
    EXPECT_EQ(hA, RouterInstanceOfInterface(a.hInterface));
    EXPECT_EQ(hC, RouterInstanceOfInterface(c.hInterface));
    char sz[ROUTER_PEER_NAME_SIZE];
    ASSERT_EQ(ERR_OK, RouterGetPeerName(hA, sz, sizeof(sz)));
    EXPECT_STREQ("127.0.0.1:50001", sz);
    ASSERT_EQ(ERR_OK, RouterGetPeerName(hC, sz, sizeof(sz)));
    EXPECT_STREQ("Tcp1", sz);

    // Gone with its interface: a next connection on the slot is no one's peer.
    ASSERT_EQ(ERR_OK, RouterUnregisterNetworkInterface(a.hInterface));
    EXPECT_EQ(RTS_INVALID_HANDLE, RouterInstanceOfInterface(a.hInterface));
    // The instance handle is the old one, but its network is gone. The call fails and still writes
    // an empty string, so a log line cannot show the name left in the buffer.
    EXPECT_NE(ERR_OK, RouterGetPeerName(hA, sz, sizeof(sz)));
    EXPECT_STREQ("", sz);
    EXPECT_NE(ERR_OK, RouterSetInterfacePeer(a.hInterface, "x"));
  });
}
