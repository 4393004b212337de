// The network-driver multiplexer: the driver list with its three
// adapters, binding as a snarfing protocol that sees every frame,
// hardware addresses, buffer tuples and sending.
#include "muxLib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernelHost.h"

namespace {

struct Seen {
  std::string who;
  void* cookie;
  long type;
  std::vector<uint8_t> bytes;
  int pktLen;
  void* arg;
  int llType;
};
std::vector<Seen> s_seen;
int s_consumeAt = -1;  // index in s_seen whose routine consumes the frame
M_BLK_ID s_kept = nullptr;
void* s_unbindCookie = nullptr;  // unbound by the next receive routine

int record(const char* who, void* cookie, long type, M_BLK_ID m, void* arg, int llType) {
  s_seen.push_back({who, cookie, type,
                    std::vector<uint8_t>(m->mBlkHdr.mData, m->mBlkHdr.mData + m->mBlkHdr.mLen),
                    m->mBlkPktHdr.len, arg, llType});
  if (static_cast<int>(s_seen.size()) - 1 == s_consumeAt) {
    s_kept = m;
    return 1;
  }
  return 0;
}

int rcvA(void* cookie, long type, M_BLK_ID m, LL_HDR_INFO* ll, void* spare) {
  if (s_unbindCookie) {
    void* c = s_unbindCookie;
    s_unbindCookie = nullptr;
    EXPECT_EQ(muxUnbind(c, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
  }
  return record("A", cookie, type, m, spare, ll ? ll->pktType : -1);
}
int rcvB(void* cookie, long type, M_BLK_ID m, LL_HDR_INFO* ll, void* spare) {
  return record("B", cookie, type, m, spare, ll ? ll->pktType : -1);
}
int rcvTk(void* callbackId, long type, M_BLK_ID m, void*) { return record("Tk", nullptr, type, m, callbackId, -1); }

std::vector<uint8_t> frame(uint16_t etherType, size_t bytes, uint8_t fill = 0x11) {
  std::vector<uint8_t> f(bytes, fill);
  const uint8_t dst[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t src[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50};
  std::memcpy(f.data(), dst, 6);
  std::memcpy(f.data() + 6, src, 6);
  f[12] = etherType >> 8;
  f[13] = etherType & 0xFF;
  return f;
}

class Mux : public ::testing::Test {
 protected:
  void SetUp() override {
    host::muxReset();
    s_seen.clear();
    s_consumeAt = -1;
    s_kept = nullptr;
    s_unbindCookie = nullptr;
    ASSERT_EQ(muxLibInit(), 0);
  }
  void TearDown() override {
    // Every buffer went back: nothing leaks on any path a test took.
    EXPECT_EQ(host::muxFreeBuffers("fei", 0), 64);
    EXPECT_EQ(host::muxFreeBuffers("fei", 1), 64);
    host::muxReset();
  }
};

TEST_F(Mux, DriverListHoldsTheThreeAdaptersWithTheirAddresses) {
  host::runInTaskFn([] {
    END_OBJ* list[8] = {};
    ASSERT_EQ(muxEndListGet(list, 8), 3);
    EXPECT_EQ(muxEndListGet(list, 2), 2);
    EXPECT_EQ(muxEndListGet(list, 0), 0);
    struct Expect {
      const char* name;
      int unit;
      uint8_t mac[6];
    };
    const Expect expect[] = {
        {"fei", 0, {0x02, 0x54, 0x34, 0, 0, 0x01}},
        {"fei", 1, {0x02, 0x54, 0x34, 0, 0, 0x02}},
        {"vnet", 0, {0, 0, 0, 0, 0, 0}},
    };
    for (int i = 0; i < 3; ++i) {
      const Expect& e = expect[i];
      EXPECT_STREQ(list[i]->devObject.name, e.name);
      EXPECT_EQ(list[i]->devObject.unit, e.unit);
      EXPECT_GT(std::strlen(list[i]->devObject.description), 0u);
      EXPECT_NE(list[i]->pNetPool, nullptr);
      EXPECT_EQ(endFindByName(e.name, e.unit), list[i]);
      EXPECT_EQ(muxTkDrvCheck(e.name), 0);
      char mac[6] = {1, 1, 1, 1, 1, 1};
      EXPECT_EQ(muxIoctl(muxTkCookieGet(e.name, e.unit), EIOCGADDR, mac), 0);
      EXPECT_EQ(std::memcmp(mac, e.mac, 6), 0) << e.name << e.unit;
    }
    EXPECT_EQ(endFindByName("fei", 2), nullptr);
    EXPECT_EQ(endFindByName("serc", 0), nullptr);
    EXPECT_EQ(endFindByName(nullptr, 0), nullptr);
    EXPECT_EQ(muxTkDrvCheck("lo"), -1);
    EXPECT_EQ(muxTkCookieGet("fei", 7), nullptr);
    char mac[6];
    EXPECT_EQ(muxIoctl(nullptr, EIOCGADDR, mac), -1);
    EXPECT_EQ(muxIoctl(muxTkCookieGet("fei", 0), 0x1234, mac), -1);
    EXPECT_EQ(muxIoctl(muxTkCookieGet("fei", 0), EIOCGADDR, nullptr), -1);
  });
}

TEST_F(Mux, InterfaceListCarriesTheListenAddressOnFei0) {
  auto ifs = host::netIfList();
  ASSERT_EQ(ifs.size(), 3u);
  EXPECT_STREQ(ifs[0].name, "fei");
  EXPECT_EQ(ifs[0].ipAddr, 0x7F000001u);
  EXPECT_EQ(ifs[0].netmask, 0xFF000000u);
  EXPECT_EQ(ifs[1].ipAddr, 0u);
  EXPECT_TRUE(host::netIfSetAddress("fei0", "192.168.7.20", "255.255.255.0"));
  EXPECT_FALSE(host::netIfSetAddress("fei9", "1.2.3.4", "255.0.0.0"));
  EXPECT_FALSE(host::netIfSetAddress("fei", "1.2.3.4", "255.0.0.0"));
  EXPECT_FALSE(host::netIfSetAddress("fei0", "1.2.3", "255.0.0.0"));
  ifs = host::netIfList();
  EXPECT_EQ(ifs[0].ipAddr, 0xC0A80714u);
  EXPECT_EQ(ifs[0].netmask, 0xFFFFFF00u);
  host::muxReset();
  EXPECT_EQ(host::netIfList()[0].ipAddr, 0x7F000001u);
}

// The Gigabit board names its Ethernet ports gei0 and gei1; the adapter
// without hardware address keeps its name.
TEST_F(Mux, TheBoardsEthernetDriverNamesThePorts) {
  EXPECT_EQ("fei0", host::netEthernetIfName());
  EXPECT_FALSE(host::netSetEthernetDriver("gei0", "digits are the unit"));
  EXPECT_FALSE(host::netSetEthernetDriver("", "no name"));
  ASSERT_TRUE(host::netSetEthernetDriver("gei", "Intel 8254x Gigabit Ethernet"));
  EXPECT_EQ("gei0", host::netEthernetIfName());
  auto ifs = host::netIfList();
  EXPECT_STREQ(ifs[0].name, "gei");
  EXPECT_STREQ(ifs[1].name, "gei");
  EXPECT_STREQ(ifs[2].name, "vnet");
  EXPECT_TRUE(host::netIfSetAddress("gei0", "127.0.0.2", "255.0.0.0"));
  EXPECT_FALSE(host::netIfSetAddress("fei0", "127.0.0.3", "255.0.0.0"));
  EXPECT_EQ(host::netListenAddress(), 0x7F000002u);
  ASSERT_TRUE(host::netSetEthernetDriver("fei", "Intel 8255x Fast Ethernet"));
  EXPECT_EQ("fei0", host::netEthernetIfName());
}

TEST_F(Mux, SnarfingProtocolsSeeEveryFrameOfTheirAdapterInBindOrder) {
  host::runInTaskFn([] {
    void* a = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "6Qproto",
                      reinterpret_cast<void*>(5));
    void* b = muxBind("fei", 0, &rcvB, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "6Qproto",
                      reinterpret_cast<void*>(6));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    const auto ip = frame(0x0800, 60, 0x22);
    const auto odd = frame(0x9000, 1518, 0x33);
    EXPECT_TRUE(host::muxInject("fei", 0, ip.data(), ip.size()));
    EXPECT_TRUE(host::muxInject("fei", 0, odd.data(), odd.size()));
    const auto other = frame(0x0806, 42);
    EXPECT_TRUE(host::muxInject("fei", 1, other.data(), other.size()));  // not theirs
    ASSERT_EQ(s_seen.size(), 4u);
    EXPECT_EQ(s_seen[0].who, "A");
    EXPECT_EQ(s_seen[0].cookie, a);
    EXPECT_EQ(s_seen[0].arg, reinterpret_cast<void*>(5));
    EXPECT_EQ(s_seen[0].type, 0x0800);
    EXPECT_EQ(s_seen[0].llType, 0x0800);
    EXPECT_EQ(s_seen[0].bytes, ip);
    EXPECT_EQ(s_seen[0].pktLen, 60);
    EXPECT_EQ(s_seen[1].who, "B");
    EXPECT_EQ(s_seen[1].arg, reinterpret_cast<void*>(6));
    EXPECT_EQ(s_seen[2].who, "A");
    EXPECT_EQ(s_seen[2].bytes, odd);
    EXPECT_EQ(s_seen[3].who, "B");
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
    EXPECT_EQ(muxUnbind(b, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvB)), 0);
  });
}

TEST_F(Mux, AConsumingProtocolEndsTheWalkAndOwnsTheBuffer) {
  host::runInTaskFn([] {
    void* a = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr);
    void* t = muxBind("fei", 0, &rcvB, nullptr, nullptr, nullptr, 0x0800, "ip", nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(t, nullptr);
    // One protocol per frame type.
    EXPECT_EQ(muxBind("fei", 0, &rcvB, nullptr, nullptr, nullptr, 0x0800, "ip2", nullptr), nullptr);
    s_consumeAt = 0;
    const auto f = frame(0x0800, 100);
    EXPECT_TRUE(host::muxInject("fei", 0, f.data(), f.size()));
    ASSERT_EQ(s_seen.size(), 1u);
    ASSERT_NE(s_kept, nullptr);
    EXPECT_EQ(host::muxFreeBuffers("fei", 0), 63);
    netMblkClChainFree(s_kept);
    // Not consumed: the typed protocol gets frames of its type only.
    s_consumeAt = -1;
    s_seen.clear();
    const auto arp = frame(0x0806, 60);
    EXPECT_TRUE(host::muxInject("fei", 0, f.data(), f.size()));
    EXPECT_TRUE(host::muxInject("fei", 0, arp.data(), arp.size()));
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[0].who, "A");
    EXPECT_EQ(s_seen[1].who, "B");
    EXPECT_EQ(s_seen[2].who, "A");
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
    EXPECT_EQ(muxUnbind(t, 0x0800, reinterpret_cast<void*>(&rcvB)), 0);
  });
}

TEST_F(Mux, UnbindNeedsTheRightTypeAndRoutineAndStopsDelivery) {
  host::runInTaskFn([] {
    void* a = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(muxUnbind(a, 0x0800, reinterpret_cast<void*>(&rcvA)), -1);
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvB)), -1);
    EXPECT_EQ(muxUnbind(nullptr, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), -1);
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), -1);
    const auto f = frame(0x0800, 60);
    EXPECT_TRUE(host::muxInject("fei", 0, f.data(), f.size()));
    EXPECT_TRUE(s_seen.empty());
    // A stale cookie no longer speaks to the adapter.
    char mac[6];
    EXPECT_EQ(muxIoctl(a, EIOCGADDR, mac), -1);
    // Nothing binds to an unknown adapter or without a routine.
    EXPECT_EQ(muxBind("fei", 5, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr), nullptr);
    EXPECT_EQ(muxBind("fei", 0, nullptr, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr), nullptr);
  });
}

TEST_F(Mux, ABindingUnboundDuringADeliveryIsSkipped) {
  host::runInTaskFn([] {
    void* a = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr);
    void* a2 = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a2", nullptr);
    ASSERT_NE(a2, nullptr);
    s_unbindCookie = a2;  // the first routine unbinds the second
    const auto f = frame(0x0800, 60);
    EXPECT_TRUE(host::muxInject("fei", 0, f.data(), f.size()));
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].cookie, a);
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
  });
}

TEST_F(Mux, ToolkitBindingGetsItsCallbackIdAndPromiscuousGetsTheRest) {
  host::runInTaskFn([] {
    void* tk = muxTkBind("fei", 1, &rcvTk, nullptr, nullptr, nullptr, MUX_PROTO_PROMISC, "tk",
                         reinterpret_cast<void*>(77), nullptr, nullptr);
    void* a = muxBind("fei", 1, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr);
    ASSERT_NE(tk, nullptr);
    const auto f = frame(0x88B5, 64);
    EXPECT_TRUE(host::muxInject("fei", 1, f.data(), f.size()));
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].who, "A");  // snarfers before promiscuous ones
    EXPECT_EQ(s_seen[1].who, "Tk");
    EXPECT_EQ(s_seen[1].arg, reinterpret_cast<void*>(77));
    EXPECT_EQ(s_seen[1].type, 0x88B5);
    EXPECT_EQ(muxUnbind(tk, MUX_PROTO_PROMISC, reinterpret_cast<void*>(&rcvTk)), 0);
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
  });
}

TEST_F(Mux, InjectRefusesWhatIsNoFrame) {
  const auto f = frame(0x0800, 1519);
  EXPECT_FALSE(host::muxInject("fei", 0, f.data(), 13));
  EXPECT_FALSE(host::muxInject("fei", 0, f.data(), 1519));
  EXPECT_FALSE(host::muxInject("fei", 3, f.data(), 60));
  EXPECT_FALSE(host::muxInject("fei", 0, nullptr, 60));
  EXPECT_TRUE(host::muxInject("fei", 0, f.data(), 14));  // nobody bound: dropped
}

M_BLK_ID tupleWith(const char* name, int unit, const std::vector<uint8_t>& bytes) {
  M_BLK_ID m = netTupleGet(endFindByName(name, unit)->pNetPool, 1514, M_DONTWAIT, MT_DATA, 0);
  if (!m) return nullptr;
  m->mBlkHdr.mFlags |= M_PKTHDR;
  std::memcpy(m->mBlkHdr.mData, bytes.data(), bytes.size());
  m->mBlkHdr.mLen = static_cast<int>(bytes.size());
  m->mBlkPktHdr.len = static_cast<int>(bytes.size());
  return m;
}

TEST_F(Mux, SendHandsTheFrameToTheAdapterAsGiven) {
  host::runInTaskFn([] {
    void* a = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr);
    const auto f1 = frame(0x0800, 60, 0x44);
    M_BLK_ID m = tupleWith("fei", 0, f1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pClBlk->clSize, 1536u);
    EXPECT_EQ(muxSend(a, m), 0);
    // A packet in two buffers goes out as one frame.
    const auto f2 = frame(0x9000, 200, 0x55);
    M_BLK_ID head = tupleWith("fei", 0, std::vector<uint8_t>(f2.begin(), f2.begin() + 30));
    M_BLK_ID tail = tupleWith("fei", 0, std::vector<uint8_t>(f2.begin() + 30, f2.end()));
    head->mBlkHdr.mNext = tail;
    EXPECT_EQ(muxSend(a, head), 0);
    // The toolkit send puts the header in front, with the adapter's address.
    const uint8_t payload[50] = {9, 8, 7};
    M_BLK_ID p = tupleWith("fei", 0, std::vector<uint8_t>(payload, payload + 50));
    const char dst[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(muxTkSend(a, p, dst, 0x0806, nullptr), 0);

    auto sent = host::muxSent("fei", 0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], f1);
    EXPECT_EQ(sent[1], f2);
    ASSERT_EQ(sent[2].size(), 64u);
    const uint8_t header[14] = {1, 2, 3, 4, 5, 6, 0x02, 0x54, 0x34, 0, 0, 0x01, 0x08, 0x06};
    EXPECT_EQ(std::memcmp(sent[2].data(), header, 14), 0);
    EXPECT_EQ(sent[2][14], 9);
    EXPECT_TRUE(host::muxSent("fei", 0).empty());
    EXPECT_TRUE(host::muxSent("fei", 1).empty());
    EXPECT_TRUE(s_seen.empty());  // a sent frame does not come back in
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
  });
}

TEST_F(Mux, ARefusedSendLeavesTheBuffersWithTheCaller) {
  host::runInTaskFn([] {
    void* a = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr);
    M_BLK_ID runt = tupleWith("fei", 0, std::vector<uint8_t>(13, 0));
    EXPECT_EQ(muxSend(a, runt), -1);
    EXPECT_EQ(host::muxFreeBuffers("fei", 0), 63);  // still the caller's
    netMblkClChainFree(runt);
    // Oversize: two buffers of 1000 bytes.
    M_BLK_ID big = tupleWith("fei", 0, std::vector<uint8_t>(1000, 1));
    big->mBlkHdr.mNext = tupleWith("fei", 0, std::vector<uint8_t>(1000, 2));
    EXPECT_EQ(muxSend(a, big), -1);
    netMblkClChainFree(big);
    M_BLK_ID ok = tupleWith("fei", 0, frame(0x0800, 60));
    EXPECT_EQ(muxSend(nullptr, ok), -1);
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
    EXPECT_EQ(muxSend(a, ok), -1);  // stale cookie
    netMblkClChainFree(ok);
    EXPECT_TRUE(host::muxSent("fei", 0).empty());
  });
}

TEST_F(Mux, AnEmptyPoolGivesNoTupleAndDropsReceivedFrames) {
  host::runInTaskFn([] {
    NET_POOL_ID pool = endFindByName("fei", 0)->pNetPool;
    EXPECT_EQ(netTupleGet(pool, 1537, M_DONTWAIT, MT_DATA, 0), nullptr);
    EXPECT_EQ(netTupleGet(nullptr, 100, M_DONTWAIT, MT_DATA, 0), nullptr);
    std::vector<M_BLK_ID> taken;
    while (M_BLK_ID m = netTupleGet(pool, 1514, M_WAIT, MT_DATA, 0)) taken.push_back(m);
    EXPECT_EQ(taken.size(), 64u);
    void* a = muxBind("fei", 0, &rcvA, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "a", nullptr);
    const auto f = frame(0x0800, 60);
    EXPECT_FALSE(host::muxInject("fei", 0, f.data(), f.size()));
    EXPECT_TRUE(s_seen.empty());
    netMblkClFree(taken.back());
    taken.pop_back();
    EXPECT_TRUE(host::muxInject("fei", 0, f.data(), f.size()));
    EXPECT_EQ(s_seen.size(), 1u);
    for (M_BLK_ID m : taken) netMblkClFree(m);
    EXPECT_EQ(muxUnbind(a, MUX_PROTO_SNARF, reinterpret_cast<void*>(&rcvA)), 0);
  });
}

TEST_F(Mux, FreeingABufferTwiceDoesNotHandItOutTwice) {
  NET_POOL_ID pool = endFindByName("fei", 1)->pNetPool;
  M_BLK_ID m = netTupleGet(pool, 100, M_DONTWAIT, MT_DATA, 0);
  ASSERT_NE(m, nullptr);
  netMblkClFree(m);
  netMblkClFree(m);
  EXPECT_EQ(host::muxFreeBuffers("fei", 1), 64);
  M_BLK_ID x = netTupleGet(pool, 100, M_DONTWAIT, MT_DATA, 0);
  M_BLK_ID y = netTupleGet(pool, 100, M_DONTWAIT, MT_DATA, 0);
  EXPECT_NE(x, y);
  netMblkClFree(x);
  netMblkClFree(y);
  M_BLK foreign{};
  netMblkClFree(&foreign);  // not from a pool: ignored
}

// A port with VLAN attached hands a tagged frame to the binding of its
// inner type, with the outer type; before that, and for another inner
// type, the inner type's binding sees nothing.
TEST_F(Mux, AttachedVlanHandsTaggedFramesToTheBindingOfTheirInnerType) {
  auto tagged = [](uint16_t inner) {
    std::vector<uint8_t> f = frame(0x8100, 64);
    f[14] = 0x00, f[15] = 0x05;  // priority 0, VLAN 5
    f[16] = static_cast<uint8_t>(inner >> 8), f[17] = static_cast<uint8_t>(inner);
    return f;
  };
  host::runInTaskFn([&] {
    void* b = muxBind("fei", 0, &rcvB, nullptr, nullptr, nullptr, 0x9000, "sync", nullptr);
    ASSERT_NE(b, nullptr);
    const auto sync = tagged(0x9000);
    EXPECT_TRUE(host::muxInject("fei", 0, sync.data(), sync.size()));
    EXPECT_TRUE(s_seen.empty());

    for (const char* bad : {"vlandev fei0", "vlandev vnet0 attach", "vlandev fei7 attach", "vlan fei0 attach",
                            "vlandev fei0 attach now"})
      EXPECT_EQ(l2config(bad), -1) << bad;
    EXPECT_EQ(l2config(nullptr), -1);
    EXPECT_EQ(l2config("vlandev fei0 attach"), 0);

    struct Case {
      std::vector<uint8_t> f;
      bool seen;
      long type;
    } cases[] = {{tagged(0x9000), true, 0x8100}, {frame(0x9000, 60), true, 0x9000}, {tagged(0x0800), false, 0}};
    for (const Case& c : cases) {
      s_seen.clear();
      EXPECT_TRUE(host::muxInject("fei", 0, c.f.data(), c.f.size()));
      ASSERT_EQ(s_seen.size(), c.seen ? 1u : 0u);
      if (!c.seen) continue;
      EXPECT_EQ(s_seen[0].type, c.type);
      EXPECT_EQ(s_seen[0].llType, c.type);
      EXPECT_EQ(s_seen[0].bytes, c.f);
    }
    // Only fei0 has it attached.
    void* b1 = muxBind("fei", 1, &rcvB, nullptr, nullptr, nullptr, 0x9000, "sync", nullptr);
    s_seen.clear();
    EXPECT_TRUE(host::muxInject("fei", 1, sync.data(), sync.size()));
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(muxUnbind(b, 0x9000, reinterpret_cast<void*>(&rcvB)), 0);
    EXPECT_EQ(muxUnbind(b1, 0x9000, reinterpret_cast<void*>(&rcvB)), 0);
  });
}

// The copy from an offset walks a chain of buffers.
TEST_F(Mux, OffsetCopyTakesBytesAcrossTheBuffersOfAChain) {
  host::runInTaskFn([] {
    NET_POOL_ID pool = endFindByName("fei", 0)->pNetPool;
    M_BLK_ID first = netTupleGet(pool, 10, M_DONTWAIT, MT_DATA, 1);
    M_BLK_ID second = netTupleGet(pool, 10, M_DONTWAIT, MT_DATA, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int i = 0; i < 10; ++i) first->mBlkHdr.mData[i] = static_cast<char>(i), second->mBlkHdr.mData[i] = static_cast<char>(10 + i);
    first->mBlkHdr.mLen = second->mBlkHdr.mLen = 10;
    first->mBlkHdr.mNext = second;
    struct Case {
      int offset, len, n, firstByte;
    } cases[] = {{0, 4, 4, 0}, {8, 4, 4, 8}, {10, 3, 3, 10}, {15, 10, 5, 15}, {20, 4, 0, -1}, {-1, 4, 0, -1}};
    for (const Case& c : cases) {
      char buf[32] = {};
      EXPECT_EQ(netMblkOffsetToBufCopy(first, c.offset, buf, c.len, nullptr), c.n) << c.offset;
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(buf[i], c.firstByte + i) << c.offset;
    }
    netMblkClChainFree(first);
  });
}

}  // namespace
