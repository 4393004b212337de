// The packet forwarder between fei0 and the bus's IP channel serc0: its
// binding, which frames it bridges, its buffer pools and its unbinding.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "DebugLines.h"
#include "NetForwarder.h"
#include "NrtChannelFixture.h"
#include "errnoLib.h"
#include "ifLib.h"

namespace {

constexpr uint8_t kPc[6] = {0x02, 0xAA, 0, 0, 0, 0x05};
constexpr uint8_t kSlave[6] = {0x02, 0xBB, 0, 0, 0, 0x06};
constexpr uint8_t kBroadcastMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint32_t kMasterIp = 0xAC140001;  // serc0: 172.20.0.1
constexpr uint32_t kSlaveIp = 0xAC140002;
constexpr uint32_t kPcIp = 0xC0A80A05;

using Frames = std::vector<std::vector<uint8_t>>;

class NetForwarder : public NrtChannel {
 protected:
  void SetUp() override {
    NrtChannel::SetUp();
    if (HasFatalFailure()) return;
    char ac[INET_ADDR_LEN];
    ASSERT_EQ(ifBroadcastGet("serc0", ac), OK);
    m_ulSercBroadcast = ntohl(inet_addr(ac));
    Drain();
  }
  void TearDown() override {
    InTask([] {
      NetForwarderUnbindProto();
      NetForwarderSetForwardAllPackets(0);
    });
    NrtChannel::TearDown();
  }
  int Bind() {
    int r = -2;
    InTask([&] { r = NetForwarderBindProto(); });
    return r;
  }
  void Drain() {
    host::muxSent("fei", 0);
    m_core->takeSent(1), m_core->takeSent(2);
    host::ipIfTaken("serc0");
  }
  // A frame from a slave on the bus; its jobs have run on return.
  void FromBus(const std::vector<uint8_t>& f) {
    m_core->inject(1, WithFcs(f));
    Interrupt();
  }
  void FromEthernet(const std::vector<uint8_t>& f) {
    InTask([&] { EXPECT_TRUE(host::muxInject("fei", 0, f.data(), f.size())); });
  }
  static bool Holds(const Frames& sent, const std::vector<uint8_t>& f) {
    for (const auto& s : sent)
      if (s.size() >= f.size() && std::equal(f.begin(), f.end(), s.begin())) return true;
    return false;
  }
  static std::vector<uint8_t> Udp(const uint8_t* src, uint32_t srcIp, uint32_t dstIp, size_t payload = 18) {
    std::vector<uint8_t> ip = {0x45, 0, 0, 0, 0, 1, 0, 0, 64, 17, 0, 0};
    Put32(ip, srcIp);
    Put32(ip, dstIp);
    const size_t total = 20 + 8 + payload;
    ip[2] = static_cast<uint8_t>(total >> 8), ip[3] = static_cast<uint8_t>(total);
    const uint16_t h = Checksum(ip);
    ip[10] = static_cast<uint8_t>(h >> 8), ip[11] = static_cast<uint8_t>(h);
    std::vector<uint8_t> udp = {0x30, 0x39, 0x30, 0x39, static_cast<uint8_t>((8 + payload) >> 8),
                                static_cast<uint8_t>(8 + payload), 0, 0};
    udp.insert(udp.end(), payload, 0x11);
    ip.insert(ip.end(), udp.begin(), udp.end());
    return Eth(kBroadcastMac, src, 0x0800, ip);
  }
  static std::string Show() {
    testing::internal::CaptureStdout();
    NetForwarderShow();
    return testing::internal::GetCapturedStdout();
  }

  uint32_t m_ulSercBroadcast = 0;
};

TEST_F(NetForwarder, BindsBothInterfacesAndShowsWhereEachForwardsTo) {
  ASSERT_EQ(Bind(), 0);
  EXPECT_NE(g_NetForwarderIfs[0].pCookie, nullptr);
  EXPECT_NE(g_NetForwarderIfs[1].pCookie, nullptr);
  EXPECT_NE(g_NetForwarderIfs[1].pNetpoolId, nullptr);
  const std::string s = Show();
  const size_t fei = s.find("network interface: fei0, lIfId=0");
  const size_t serc = s.find("network interface: serc0, lIfId=1");
  ASSERT_NE(fei, std::string::npos) << s;
  ASSERT_NE(serc, std::string::npos) << s;
  EXPECT_NE(s.find("forward-to: serc0", fei), std::string::npos);
  EXPECT_LT(s.find("forward-to: serc0", fei), serc);
  EXPECT_NE(s.find("forward-to: fei0", serc), std::string::npos);
  EXPECT_NE(s.find("pNetpoolName=\"NetForwarder(serc0)\", lNetpoolTupleCount=16;"), std::string::npos);
  EXPECT_NE(s.find("bForwardingBroadcasts=false"), std::string::npos);
  EXPECT_EQ(s.find(std::string(89, '-') + "\n"), 0u);
}

TEST_F(NetForwarder, BindingAgainKeepsTheOneBindingPerInterface) {
  ASSERT_EQ(Bind(), 0);
  void* pFei = g_NetForwarderIfs[0].pCookie;
  void* pSerc = g_NetForwarderIfs[1].pCookie;
  ASSERT_EQ(Bind(), 0);
  EXPECT_EQ(g_NetForwarderIfs[0].pCookie, pFei);
  EXPECT_EQ(g_NetForwarderIfs[1].pCookie, pSerc);
  InTask([] { NetForwarderSetForwardBroadcasts(1); });
  DebugLines log(121, 1, 8);
  const std::vector<uint8_t> f = Udp(kSlave, kSlaveIp, 0xFFFFFFFF);
  FromBus(f);
  EXPECT_EQ(host::muxSent("fei", 0).size(), 1u);
  EXPECT_EQ(log.Take().find("not found. Packet can not be forwarded."), std::string::npos);
}

TEST_F(NetForwarder, WithoutTheIpChannelBindingFailsAndLeavesFei0Unbound) {
  InTask([] { ASSERT_EQ(Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr), OK); });
  ASSERT_EQ(endFindByName("serc", 0), nullptr);
  DebugLines log(121, 1, 8);
  EXPECT_EQ(Bind(), -1);
  EXPECT_NE(log.Take().find("error: interface serc0 not found (endFindByName)."), std::string::npos);
  for (const S_NetForwarderIf& r : g_NetForwarderIfs) {
    EXPECT_EQ(r.pCookie, nullptr);
    EXPECT_EQ(r.pNetpoolId, nullptr);
  }
  // fei0's frames reach no forwarder.
  FromEthernet(Udp(kPc, kPcIp, 0xFFFFFFFF));
  EXPECT_EQ(log.Take().find("BROADCAST"), std::string::npos);
}

struct Case {
  const char* what;
  bool fromBus;  // else from the Ethernet
  int kind;
  bool broadcastsOn, allOn;
  bool forwarded;
};

enum Kind { kLimited, kSercBroadcast, kUnicast, kArpLimited, kArpSercBroadcast, kArpHost, kOtherType, kLong, kShortIp };

class NetForwarderTable : public NetForwarder, public testing::WithParamInterface<Case> {};

TEST_P(NetForwarderTable, ForwardsWhatTheSwitchesSayAndTheStackStillGetsTheFrame) {
  const Case& c = GetParam();
  ASSERT_EQ(Bind(), 0);
  InTask([&] {
    NetForwarderSetForwardBroadcasts(c.broadcastsOn);
    NetForwarderSetForwardAllPackets(c.allOn);
  });
  const uint8_t* src = c.fromBus ? kSlave : kPc;
  const uint32_t srcIp = c.fromBus ? kSlaveIp : kPcIp;
  std::vector<uint8_t> f;
  switch (c.kind) {
    case kLimited: f = Udp(src, srcIp, 0xFFFFFFFF); break;
    case kSercBroadcast: f = Udp(src, srcIp, m_ulSercBroadcast); break;
    case kUnicast: f = Udp(src, srcIp, 0xC0A80A63); break;
    case kArpLimited: f = ArpRequest(src, srcIp, 0xFFFFFFFF); break;
    case kArpSercBroadcast: f = ArpRequest(src, srcIp, m_ulSercBroadcast); break;
    case kArpHost: f = ArpRequest(src, srcIp, 0xC0A80A63); break;
    case kOtherType: f = Eth(kBroadcastMac, src, 0x88CD, std::vector<uint8_t>(60, 0x22)); break;
    case kLong: f = Udp(src, srcIp, 0xFFFFFFFF, 1514 - 42); break;
    case kShortIp: f = Eth(kBroadcastMac, src, 0x0800, {0x45, 0}); break;
  }
  DebugLines log(121, 1, 8);
  if (c.fromBus)
    FromBus(f);
  else
    FromEthernet(f);
  const std::string lines = log.Take();
  if (c.fromBus) {
    EXPECT_EQ(Holds(host::muxSent("fei", 0), f), c.forwarded) << lines;
  } else {
    Frames s1 = m_core->takeSent(1), s2 = m_core->takeSent(2);
    s1.insert(s1.end(), s2.begin(), s2.end());
    EXPECT_EQ(Holds(s1, f), c.forwarded) << lines;
  }
  if (c.kind == kOtherType && !c.allOn) {
    EXPECT_NE(lines.find("PROTOCOL unknown!"), std::string::npos);
  }
  if (c.kind == kLong) {
    EXPECT_NE(lines.find("error: packetsize=1514 => >NETFORWARDER_PACKETMAXSIZE(1500)."), std::string::npos);
  }
  // The frame itself goes on to serc0's stack.
  if (c.fromBus) {
    EXPECT_TRUE(Holds(host::ipIfTaken("serc0"), f));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, NetForwarderTable,
    testing::Values(Case{"LimitedBroadcastFromTheBus", true, kLimited, true, false, true},
                    Case{"LimitedBroadcastFromTheBusAll", true, kLimited, false, true, true},
                    Case{"Serc0BroadcastFromTheBus", true, kSercBroadcast, true, false, true},
                    Case{"Serc0BroadcastFromTheBusAll", true, kSercBroadcast, false, true, true},
                    Case{"UnicastWithBroadcasts", true, kUnicast, true, false, false},
                    Case{"UnicastWithAll", true, kUnicast, false, true, true},
                    Case{"ArpForLimitedBroadcast", false, kArpLimited, true, false, true},
                    Case{"ArpForSerc0Broadcast", false, kArpSercBroadcast, true, false, true},
                    Case{"ArpForSerc0BroadcastAll", false, kArpSercBroadcast, false, true, true},
                    Case{"ArpForAHost", false, kArpHost, true, false, false},
                    Case{"ArpForAHostAll", false, kArpHost, false, true, true},
                    Case{"OtherTypeWithBroadcasts", false, kOtherType, true, false, false},
                    Case{"OtherTypeWithAll", false, kOtherType, false, true, true},
                    Case{"LongFrameWithBroadcasts", true, kLong, true, false, false},
                    Case{"LongFrameWithAll", true, kLong, false, true, false},
                    Case{"ShortIpv4FrameHasNoAddresses", false, kShortIp, true, false, false},
                    Case{"BothSwitchesOff", true, kLimited, false, false, false},
                    Case{"BothSwitchesOffFromTheEthernet", false, kArpLimited, false, false, false}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.what); });

TEST_F(NetForwarder, TheStackStillAnswersAnEchoRequestWhileForwarding) {
  ASSERT_EQ(Bind(), 0);
  InTask([] { NetForwarderSetForwardAllPackets(1); });
  const unsigned before = host::ipIfAnswered("serc0");
  const std::vector<uint8_t> f = EchoRequest(kChannelMac, kSlave, kSlaveIp, kMasterIp, 3);
  FromBus(f);
  EXPECT_EQ(host::ipIfAnswered("serc0"), before + 1);
  EXPECT_TRUE(Holds(host::muxSent("fei", 0), f));
}

TEST_F(NetForwarder, AnEmptyPoolDropsTheCopyWithoutWaiting) {
  ASSERT_EQ(Bind(), 0);
  InTask([] { NetForwarderSetForwardBroadcasts(1); });
  std::vector<M_BLK_ID> taken;
  for (int i = 0; i < 16; ++i) taken.push_back(netTupleGet(g_NetForwarderIfs[0].pNetpoolId, 100, M_DONTWAIT, MT_DATA, 1));
  for (M_BLK_ID m : taken) ASSERT_NE(m, nullptr);
  EXPECT_EQ(netTupleGet(g_NetForwarderIfs[0].pNetpoolId, 100, M_DONTWAIT, MT_DATA, 1), nullptr);
  DebugLines log(121, 1, 8);
  const std::vector<uint8_t> f = Udp(kSlave, kSlaveIp, 0xFFFFFFFF);
  FromBus(f);
  EXPECT_NE(log.Take().find("error: netTupleGet() failed. errno="), std::string::npos);
  EXPECT_FALSE(Holds(host::muxSent("fei", 0), f));
  EXPECT_TRUE(Holds(host::ipIfTaken("serc0"), f));
  // A pool with buffers out is not released: unbinding keeps it.
  InTask([] { NetForwarderUnbindProto(); });
  EXPECT_NE(g_NetForwarderIfs[0].pNetpoolId, nullptr);
  for (M_BLK_ID m : taken) netMblkClChainFree(m);
  // Sent buffers go back to the pool: with all back, it is released.
  InTask([] { EXPECT_EQ(NetForwarderUnbindProto(), 0); });
  EXPECT_EQ(g_NetForwarderIfs[0].pNetpoolId, nullptr);
}

TEST_F(NetForwarder, ForwardedCopiesGoBackToThePool) {
  ASSERT_EQ(Bind(), 0);
  InTask([] { NetForwarderSetForwardAllPackets(1); });
  for (int i = 0; i < 40; ++i) FromBus(Udp(kSlave, kSlaveIp, 0xC0A80A63));
  EXPECT_EQ(host::muxSent("fei", 0).size(), 40u);
  EXPECT_EQ(endPoolFreeCount(g_NetForwarderIfs[0].pNetpoolId), 16);
}

TEST_F(NetForwarder, ASendTheBusRefusesForNowFreesItsCopyUntilTheDriverRestarts) {
  ASSERT_EQ(Bind(), 0);
  InTask([] { NetForwarderSetForwardAllPackets(1); });
  Port1Busy();
  const std::vector<uint8_t> park = Eth(kSlave, kChannelMac, 0x88B5, std::vector<uint8_t>(50, 0x5A));
  InTask([&] {
    EXPECT_EQ(host::ipIfSend("serc0", park), OK);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(host::ipIfSend("serc0", park), OK) << i;
  });
  // Every copy is refused with "blocked": each goes back to the pool.
  for (int i = 0; i < 20; ++i) FromEthernet(Udp(kPc, kPcIp, 0xC0A80A63));
  EXPECT_EQ(endPoolFreeCount(g_NetForwarderIfs[1].pNetpoolId), 16);
  EXPECT_EQ(g_NetForwarderIfs[1].bBlocked, 1);
  InTask([] {
    host::vclockAdvance(1);  // the window opens; the driver may send again
    Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl);
  });
  EXPECT_EQ(g_NetForwarderIfs[1].bBlocked, 0);
}

TEST_F(NetForwarder, UnbindingClearsTheBroadcastSwitchButKeepsAllFrames) {
  ASSERT_EQ(Bind(), 0);
  InTask([] {
    NetForwarderSetForwardBroadcasts(1);
    NetForwarderSetForwardAllPackets(1);
    NetForwarderSetForwardToTunnels(1);
    EXPECT_EQ(NetForwarderUnbindProto(), 0);
  });
  for (const S_NetForwarderIf& r : g_NetForwarderIfs) {
    EXPECT_EQ(r.pCookie, nullptr);
    EXPECT_EQ(r.pEnd, nullptr);
    EXPECT_EQ(r.pNetpoolId, nullptr);
    EXPECT_EQ(r.bForwardingBroadcasts, 0);
    EXPECT_EQ(r.bForwardToTunnels, 0);
    EXPECT_EQ(r.bForwardAllPackets, 1);
  }
  // Nothing is forwarded once unbound.
  const std::vector<uint8_t> f = Udp(kSlave, kSlaveIp, 0xFFFFFFFF);
  FromBus(f);
  EXPECT_FALSE(Holds(host::muxSent("fei", 0), f));
  // Bound again, the kept switch acts.
  ASSERT_EQ(Bind(), 0);
  FromBus(f);
  EXPECT_TRUE(Holds(host::muxSent("fei", 0), f));
}

TEST_F(NetForwarder, AnInterfaceWhoseUnbindingFailsKeepsItsPool) {
  ASSERT_EQ(Bind(), 0);
  void* pCookie = g_NetForwarderIfs[0].pCookie;
  NET_POOL_ID pPool = g_NetForwarderIfs[0].pNetpoolId;
  // Unbound behind the forwarder's back: its own unbinding then fails.
  InTask([&] { ASSERT_EQ(muxUnbind(pCookie, MUX_PROTO_SNARF, reinterpret_cast<void*>(&NetForwarderReceiveRtn)), OK); });
  DebugLines log(121, 1, 8);
  InTask([] { EXPECT_EQ(NetForwarderUnbindProto(), 0); });
  EXPECT_NE(log.Take().find("error: failed unbinding protocol."), std::string::npos);
  EXPECT_EQ(g_NetForwarderIfs[0].pNetpoolId, pPool);
  EXPECT_EQ(endPoolFreeCount(pPool), 16);
  // serc0 went on to unbind and release.
  EXPECT_EQ(g_NetForwarderIfs[1].pCookie, nullptr);
  EXPECT_EQ(g_NetForwarderIfs[1].pNetpoolId, nullptr);
  g_NetForwarderIfs[0].pCookie = nullptr;
  InTask([] { NetForwarderUnbindProto(); });
  EXPECT_EQ(g_NetForwarderIfs[0].pNetpoolId, nullptr);
}

TEST_F(NetForwarder, TheDriversShutDownUnbindsBothInterfaces) {
  ASSERT_EQ(Bind(), 0);
  InTask([] { ASSERT_EQ(Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr), OK); });
  for (const S_NetForwarderIf& r : g_NetForwarderIfs) {
    EXPECT_EQ(r.pCookie, nullptr);
    EXPECT_EQ(r.pNetpoolId, nullptr);
  }
}

TEST_F(NetForwarder, BroadcastAddressesComeFromTheStacksInterfaceTable) {
  int32_t lSerc = 0, lNone = 0;
  int bSerc = 0, bLimited = 0, bHost = 0;
  InTask([&] {
    lSerc = NetForwarderGetBroadcastIPAddr("serc0");
    lNone = NetForwarderGetBroadcastIPAddr("nope7");
    bSerc = NetForwarderIPAddressIsBroadcast(htonl(m_ulSercBroadcast));
    bLimited = NetForwarderIPAddressIsBroadcast(0xFFFFFFFF);
    bHost = NetForwarderIPAddressIsBroadcast(htonl(kSlaveIp));
  });
  EXPECT_EQ(static_cast<uint32_t>(lSerc), htonl(m_ulSercBroadcast));
  EXPECT_EQ(lNone, -1);
  EXPECT_EQ(bSerc, 1);
  EXPECT_EQ(bLimited, 1);
  EXPECT_EQ(bHost, 0);
}

TEST_F(NetForwarder, PoolsAreCheckedAndKeptWhileABufferIsOut) {
  EXPECT_EQ(NetForwarderPoolCreate(0, 1500, "x"), nullptr);
  EXPECT_EQ(NetForwarderPoolCreate(4, -1, "x"), nullptr);
  NET_POOL_ID p = NetForwarderPoolCreate(2, 1500, "x");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(netTupleGet(p, 1501, M_DONTWAIT, MT_DATA, 1), nullptr);
  M_BLK_ID m = netTupleGet(p, 1500, M_DONTWAIT, MT_DATA, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(netPoolRelease(p, 0), ERROR);
  EXPECT_EQ(errnoGet(), EBUSY);
  netMblkClChainFree(m);
  EXPECT_EQ(netPoolRelease(p, 0), OK);
  // No cluster class: buffers of no bytes only.
  NET_POOL_ID q = NetForwarderPoolCreate(2, 0, "y");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(netTupleGet(q, 1, M_DONTWAIT, MT_DATA, 1), nullptr);
  EXPECT_EQ(netPoolRelease(q, 0), OK);
  EXPECT_EQ(NetForwarderMblkCopy(nullptr, m), -1);
}

}  // namespace
