// Loaded END drivers: the two-pass load, start, stop and unload through
// the multiplexer, the stack's interface on a loaded driver (its table
// entry, the strict ifconfig, the ARP and echo answers), the network job
// queue and the hash tables.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "hashLib.h"
#include "ifLib.h"
#include "ipcomNet.h"
#include "jobQueueLib.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "taskLib.h"

namespace {

// A driver that keeps what it is asked to send.
struct Fake {
  END_OBJ end;  // first: the END object leads to the driver
  uint8_t mac[6];
  std::vector<std::vector<uint8_t>> sent;
  std::vector<std::string> loads;
  int unloadResult = EALREADY;
  bool up = false;
};
Fake* s_fake = nullptr;

int FakeStart(END_OBJ* p) { return reinterpret_cast<Fake*>(p)->up = true, OK; }
int FakeStop(END_OBJ* p) { return reinterpret_cast<Fake*>(p)->up = false, OK; }
int FakeUnload(END_OBJ* p) { return reinterpret_cast<Fake*>(p)->unloadResult; }
int FakeIoctl(END_OBJ* p, int cmd, char* data) {
  Fake* f = reinterpret_cast<Fake*>(p);
  switch (static_cast<unsigned>(cmd)) {
    case EIOCGADDR:
      std::memcpy(data, f->mac, 6);
      return 0;
    case EIOCSADDR:
      std::memcpy(f->mac, data, 6);
      return 0;
    case EIOCSIFMTU: {
      const long v = reinterpret_cast<long>(data);
      if (v < 1 || v > 1500) return EINVAL;
      p->mib2Tbl.ifMtu = static_cast<int>(v);
      return 0;
    }
    default:
      return EINVAL;
  }
}
int FakeSend(END_OBJ* p, M_BLK_ID m) {
  std::vector<uint8_t> b(static_cast<size_t>(netMblkChainLength(m)));
  netMblkToBufCopy(m, reinterpret_cast<char*>(b.data()), nullptr);
  reinterpret_cast<Fake*>(p)->sent.push_back(b);
  netMblkClChainFree(m);
  return OK;
}
const NET_FUNCS kFuncs = {&FakeStart, &FakeStop, &FakeUnload, &FakeIoctl, &FakeSend, nullptr, nullptr,
                          nullptr,    nullptr,   nullptr,     nullptr,    nullptr,   nullptr, nullptr};

END_OBJ* FakeLoad(char* s, void*) {
  s_fake->loads.push_back(s);
  if (s[0] == 0) {
    std::strcpy(s, "fake");
    return nullptr;
  }
  endObjInit(&s_fake->end, nullptr, "fake", 0, &kFuncs, "test driver");
  endM2Init(&s_fake->end, M2_ifType_ethernet_csmacd, s_fake->mac, 6, IFF_BROADCAST, 100000000);
  s_fake->end.mib2Tbl.ifMtu = 1500;
  endPoolCreate(16, &s_fake->end.pNetPool);
  return &s_fake->end;
}

class EndDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    s_fake = new Fake();
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x10};
    std::memcpy(s_fake->mac, mac, 6);
    host::runInTaskFn([&] {
      char init[] = "x";
      m_cookie = muxDevLoad(0, &FakeLoad, init, TRUE, nullptr);
      ASSERT_NE(m_cookie, nullptr);
      ASSERT_EQ(muxDevStart(m_cookie), OK);
      ASSERT_EQ(ipcom_drv_eth_init("fake", 0, nullptr), 0);
    });
  }
  void TearDown() override {
    host::runInTaskFn([&] {
      char name[] = "fake";
      s_fake->unloadResult = EALREADY;
      muxDevUnload(name, 0);
      endPoolDestroy(s_fake->end.pNetPool);
    });
    delete s_fake;
  }
  static host::IpIf Fake0() {
    for (const host::IpIf& i : host::ipIfList())
      if (i.name == "fake0") return i;
    return {};
  }
  void* m_cookie = nullptr;
};

TEST_F(EndDriver, LoadIsTwoPassesAndTheDriverJoinsTheAdapters) {
  host::runInTaskFn([&] {
    EXPECT_EQ(s_fake->loads, (std::vector<std::string>{"", "0:x"}));
    EXPECT_TRUE(s_fake->up);
    EXPECT_EQ(endFindByName("fake", 0), &s_fake->end);
    EXPECT_EQ(muxTkCookieGet("fake", 0), m_cookie);
    EXPECT_EQ(muxTkDrvCheck("fake"), 0);
    char init[] = "";
    EXPECT_EQ(muxDevLoad(0, &FakeLoad, init, TRUE, nullptr), nullptr);  // loaded already
    EXPECT_EQ(muxDevStop(m_cookie), OK);
    EXPECT_FALSE(s_fake->up);
    // An unload the driver refuses keeps the device.
    s_fake->unloadResult = ERROR;
    char name[] = "fake";
    EXPECT_EQ(muxDevUnload(name, 0), ERROR);
    EXPECT_EQ(endFindByName("fake", 0), &s_fake->end);
    s_fake->unloadResult = EALREADY;
    EXPECT_EQ(muxDevUnload(name, 0), OK);
    EXPECT_EQ(endFindByName("fake", 0), nullptr);
    EXPECT_TRUE(Fake0().name.empty());  // the stack's interface went with it
  });
}

TEST_F(EndDriver, IfconfigTakesOnlyItsThreeFormsAndAppliesNothingElse) {
  host::runInTaskFn([] {
    ASSERT_EQ(ifconfig("fake0 10.1.2.3 netmask 255.255.255.0 lladdr 0:11:22:33:44:0 up"), 0);
    char ac[INET_ADDR_LEN];
    EXPECT_EQ(ifAddrGet("fake0", ac), OK);
    EXPECT_STREQ(ac, "10.1.2.3");
    int mask = 0;
    EXPECT_EQ(ifMaskGet("fake0", &mask), OK);
    EXPECT_EQ(static_cast<uint32_t>(mask), 0xFFFFFF00u);
    uint8_t mac[6];
    EXPECT_EQ(muxIoctl(muxTkCookieGet("fake", 0), EIOCGADDR, reinterpret_cast<char*>(mac)), OK);
    EXPECT_EQ(mac[1], 0x11);
    EXPECT_EQ(s_fake->mac[2], 0x22);  // through the driver
    const char* aBad[] = {
        "",
        "fake0",
        "fake0 up now",
        "fake1 up",
        "fake0 10.1.2.3 netmask 255.255.255.0 lladdr 0:11:22:33:44:0",
        "fake0 10.1.2.300 netmask 255.255.255.0 lladdr 0:11:22:33:44:0 up",
        "fake0 10.9.9.9 netmask 255.0.255.0 lladdr 0:11:22:33:44:0 up",
        "fake0 10.9.9.9 netmask 255.255.255.0 lladdr 0:11:22:33:44:0:5 up",
        "fake0 10.9.9.9 netmask 255.255.255.0 lladdr 0:11:22:33:44:123 up",
        "fake0 10.9.9.9;reboot netmask 255.255.255.0 lladdr 0:11:22:33:44:0 up",
        "fake0 10.9.9.9 netmask 255.255.255.0 lladdr 0:11:22:33:44:0 down extra",
        "fake0 MTU 12x",
        "fake0 MTU -5",
        "fake0 MTU 1501",  // the driver refuses
        "fake0 mtu 1400",
    };
    for (const char* pc : aBad) {
      EXPECT_EQ(ifconfig(pc), -1) << pc;
      const host::IpIf i = Fake0();
      EXPECT_EQ(i.addr, 0x0A010203u) << pc;
      EXPECT_EQ(i.mtu, 1500) << pc;
      EXPECT_TRUE(i.up) << pc;
    }
    EXPECT_EQ(ifconfig("fake0 MTU 1400"), 0);
    EXPECT_EQ(Fake0().mtu, 1400);
    EXPECT_EQ(ifconfig("fake0 down"), 0);
    EXPECT_FALSE(Fake0().up);
  });
}

std::vector<uint8_t> Frame(std::initializer_list<uint8_t> head, size_t pad) {
  std::vector<uint8_t> f(head);
  f.resize(f.size() + pad, 0);
  return f;
}

TEST_F(EndDriver, TheStackAnswersArpAndEchoForItsAddressAndPassesTheRest) {
  host::runInTaskFn([] {
    ASSERT_EQ(ifconfig("fake0 10.1.2.3 netmask 255.255.255.0 lladdr 2:0:0:0:0:10 up"), 0);
    auto deliver = [](const std::vector<uint8_t>& f) {
      M_BLK_ID m = netTupleGet(s_fake->end.pNetPool, static_cast<int>(f.size()), M_DONTWAIT, MT_DATA, 1);
      std::memcpy(m->mBlkHdr.mData, f.data(), f.size());
      m->mBlkHdr.mLen = static_cast<int>(f.size());
      s_fake->end.receiveRtn(&s_fake->end, m);
    };
    // ARP: who has 10.1.2.3, tell 10.1.2.9.
    std::vector<uint8_t> arp = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0x99, 8, 6,
                                0,    1,    8,    0,    6,    4,    0, 1, 2, 0, 0, 0, 0, 0x99,
                                10,   1,    2,    9,    0,    0,    0, 0, 0, 0, 10, 1, 2, 3};
    deliver(arp);
    ASSERT_EQ(s_fake->sent.size(), 1u);
    EXPECT_EQ(s_fake->sent[0][21], 2);
    EXPECT_EQ(std::vector<uint8_t>(s_fake->sent[0].begin() + 28, s_fake->sent[0].begin() + 32),
              (std::vector<uint8_t>{10, 1, 2, 3}));
    // ARP for another address and any other frame reach the test side.
    arp[41] = 4;
    deliver(arp);
    deliver(Frame({2, 0, 0, 0, 0, 0x10, 2, 0, 0, 0, 0, 0x99, 0x88, 0xB5}, 46));
    EXPECT_EQ(host::ipIfTaken("fake0").size(), 2u);
    EXPECT_EQ(s_fake->sent.size(), 1u);
    EXPECT_EQ(host::ipIfAnswered("fake0"), 1u);
    // Down: nothing answered, nothing passed on.
    ASSERT_EQ(ifconfig("fake0 down"), 0);
    arp[41] = 3;
    deliver(arp);
    EXPECT_EQ(s_fake->sent.size(), 1u);
    EXPECT_TRUE(host::ipIfTaken("fake0").empty());
    EXPECT_EQ(host::ipIfSend("fake0", arp), ERROR);
    ASSERT_EQ(ifconfig("fake0 up"), 0);
    EXPECT_EQ(host::ipIfSend("fake0", arp), OK);
    EXPECT_EQ(s_fake->sent.size(), 2u);
  });
}

TEST(JobQueue, JobsRunInPostingOrderInTheNetworkTask) {
  static std::vector<int> s_ran;
  host::runInTaskFn([] {
    ASSERT_EQ(netJobQueueInit(), OK);
    struct Job {
      QJOB q;
      int n;
    };
    static Job a{{nullptr, [](void* p) { s_ran.push_back(static_cast<Job*>(p)->n); }, 16}, 1};
    static Job b{{nullptr, [](void* p) { s_ran.push_back(static_cast<Job*>(p)->n); }, 16}, 2};
    taskLock();
    EXPECT_EQ(jobQueuePost(netJobQueueId, &a.q), OK);
    EXPECT_EQ(jobQueuePost(netJobQueueId, &b.q), OK);
    EXPECT_EQ(jobQueueStdPost(netJobQueueId, 16, [](void* p) { s_ran.push_back(*static_cast<int*>(p)); },
                              new int(3)),
              OK);
    EXPECT_TRUE(s_ran.empty());
    taskUnlock();
    EXPECT_TRUE(host::netJobQueueDrain(0));
    EXPECT_EQ(s_ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(jobQueuePost(nullptr, &a.q), ERROR);
  });
}

struct Node {
  HASH_NODE node;
  const char* key;
};

TEST(HashTable, StringKeysFindRemoveAndAWalkThatRemoves) {
  HASH_ID h = hashTblCreate(4, &hashKeyStrCmp, &hashFuncIterScale, 0);
  ASSERT_NE(h, nullptr);
  std::vector<Node> nodes(40);
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("k" + std::to_string(i));
  for (int i = 0; i < 40; ++i) {
    nodes[i].key = keys[i].c_str();
    EXPECT_EQ(hashTblPut(h, &nodes[i].node), OK);
  }
  Node probe{{nullptr}, "k17"};
  EXPECT_EQ(hashTblFind(h, &probe.node, 0), &nodes[17].node);
  EXPECT_EQ(hashTblRemove(h, &nodes[17].node), OK);
  EXPECT_EQ(hashTblFind(h, &probe.node, 0), nullptr);
  EXPECT_EQ(hashTblRemove(h, &nodes[17].node), ERROR);
  static int s_count;
  s_count = 0;
  EXPECT_EQ(hashTblEach(h,
                        [](HASH_NODE* p, _Vx_usr_arg_t a) {
                          s_count++;
                          hashTblRemove(reinterpret_cast<HASH_ID>(a), p);
                          return TRUE;
                        },
                        reinterpret_cast<_Vx_usr_arg_t>(h)),
            nullptr);
  EXPECT_EQ(s_count, 39);
  EXPECT_EQ(hashTblFind(h, &nodes[3].node, 0), nullptr);
  EXPECT_EQ(hashTblDelete(h), OK);
  EXPECT_EQ(hashTblCreate(0, &hashKeyStrCmp, &hashFuncIterScale, 0), nullptr);
}

}  // namespace
