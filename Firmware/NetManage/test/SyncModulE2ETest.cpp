// The clock master's remote-controller modules in a booted talo4: the
// ring example's boot project with a SYN_M connector, its data publisher
// SYN_DOUT and two 0x806F connectors, both enabled, one for a controller
// the test scripts on fei0's segment (it answers ARP and ping for
// 192.168.10.2) and one for an address nobody has (192.168.10.9). The
// modules take their parameters from the configuration, each with its
// own name and the type's parameter names; the master's configuration
// run takes their addresses into use, and the shell reaches them.
//
// Then the group's run up to its synchronisation with a publisher that
// follows a virtual encoder: first with a scripted controller that
// answers as a clock slave would (protocol version, clock state 1, its
// slave configuration, a clock telegram each millisecond), then with a
// second booted talo4 as the clock slave and a member that only
// listens. The master and the publisher reach their states, the
// publisher announces itself once and publishes once each cycle, and the
// two controllers' clock telegrams carry the same group time. Last a
// group of three booted controllers with their data subscribers, which
// take the same positions at the same group time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RingBootProject.h"
#include "SegmentMember.h"

namespace {

constexpr uint8_t kPeerMac[6] = {0x02, 0x54, 0x34, 0x00, 0x08, 0x02};
constexpr uint32_t kPeerIp = 0xC0A80A02;  // 192.168.10.2

// A module connector without a connector of its own below it: enabled,
// its address text, slave cycle time 10.
std::string Module(const std::string& n) {
  return "connector " + n + " 0x806F parent=ControllerBus\n" + "parameter " + n + " 0x10000003 28 96 var=" + n +
         "_address\n" + "parameter " + n + " 1 0 8 value=1\n" + "parameter " + n + " 3 16 128 var=" + n + "_ip\n" +
         "parameter " + n + " 4 12 32 value=10\n";
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

TEST(SyncModulE2E, TwoModulesFromTheConfigurationAnswerTheShell) {
  Member peer;
  const int own = FreeUdpPort();
  const std::string ini = "[fei0]\nMac = 02:54:34:00:08:01\nSegment = " + std::to_string(own) +
                          "\nPeers = " + std::to_string(peer.port()) + "\n";
  RingExtras x{"connector SyncM 0x806D parent=ControllerBus\n"
               "parameter SyncM 0x10000003 28 96 var=sync_address\n"
               "parameter SyncM 4 11 16 value=3\n"
               "parameter SyncM 1 0 8 value=1\n"
               "connector SyncMOwn 0xC06D parent=SyncM\n"
               "connector SyncOut 0x8070 parent=SyncM\n"
               "parameter SyncOut 0x10000003 28 96 var=out_address\n" +
                   Module("ModB") + Module("ModC"),
               {"SyncM", "SyncOut", "ModB", "ModC"},
               "uint32_t sync_address[3] = {0x806D, 0, 0};\n"
               "uint32_t out_address[3] = {0x8070, 0, 0};\n"
               "uint32_t ModB_address[3] = {0x806F, 0, 0};\n"
               "uint32_t ModC_address[3] = {0x806F, 1, 0};\n"
               "char ModB_ip[16] = \"192.168.10.2\";\n"
               "char ModC_ip[16] = \"192.168.10.9\";\n"};
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(x, {{"SIM/ETHERNET.INI", ini}}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({},
                 {{"CmpApp", "Application.1", name},
                  {"CmpOrim", "IpAddress", "192.168.10.1"},
                  {"CmpOrim", "SubnetMask", "255.255.255.0"},
                  {"CmpOrim", "GatewayAddress", "192.168.10.254"}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  peer.serve(kPeerIp, kPeerMac, static_cast<uint16_t>(own));

  size_t at = 0;
  ASSERT_EQ("Anzahl Module: 2", AskUntil(t, "ShowSyncModul", {"Anzahl Module: 2"}, std::chrono::seconds(20), &at))
      << t.output();
  const std::string show = t.output();
  EXPECT_NE(show.find("Modul 1: CL_SyncModul::Show"), std::string::npos) << show;
  EXPECT_NE(show.find("Modul 2: CL_SyncModul::Show"), std::string::npos) << show;
  EXPECT_NE(show.find("m_psz_UserIPAddress: 192.168.10.2\n"), std::string::npos) << show;
  EXPECT_NE(show.find("m_psz_UserIPAddress: 192.168.10.9\n"), std::string::npos) << show;
  EXPECT_NE(show.find("m_lUserSlaveCycleTime: 10\n"), std::string::npos) << show;
  // The second module names its parameters through the first one's table.
  EXPECT_EQ(show.find("Not save ParName"), std::string::npos) << show;
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x6F020001", "Name: Enable\n", std::chrono::seconds(10)));
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x6F02001C", "Par content SYN_MOD2\n", std::chrono::seconds(10)));

  // The master's configuration pings its modules: one of them is absent.
  EXPECT_EQ(t.shell("PingSyncModule 0"), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("PingSyncModule 0x020AA8C0"), "value = 0 = 0x0\n");

  // Three lines for each enabled module.
  at = t.output().size();
  t.shell("DiagTimers");
  ASSERT_TRUE(WaitFor(t, "GetReceivedTimer1:", &at, std::chrono::seconds(5)));
  ASSERT_TRUE(WaitFor(t, "GetReceivedTimer1:", &at, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string timers = t.output().substr(show.size());
  EXPECT_EQ(Count(timers, "GetTimerUpdateDiag:  "), 2u) << timers;
  EXPECT_EQ(Count(timers, "GetModuleUpdateDiag: "), 2u) << timers;
  EXPECT_EQ(Count(timers, "GetReceivedTimer1:      "), 2u) << timers;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

constexpr uint8_t kTalo4Mac[6] = {0x02, 0x54, 0x34, 0x00, 0x08, 0x01};

void Put16(std::vector<uint8_t>& f, uint16_t w) {
  f.push_back(static_cast<uint8_t>(w));
  f.push_back(static_cast<uint8_t>(w >> 8));
}
void Put32(std::vector<uint8_t>& f, uint32_t l) {
  Put16(f, static_cast<uint16_t>(l));
  Put16(f, static_cast<uint16_t>(l >> 16));
}
uint16_t Get16(const std::vector<uint8_t>& f, size_t i) { return static_cast<uint16_t>(f[i] | f[i + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& f, size_t i) { return Get16(f, i) | static_cast<uint32_t>(Get16(f, i + 2)) << 16; }

// A telegram of the scripted controller to talo4: tagged frame of type
// 0x9000, the five header words and the payload.
std::vector<uint8_t> FromPeer(uint16_t uwCode, const std::vector<uint8_t>& payload) {
  static uint16_t s_uwCounter = 0;
  std::vector<uint8_t> f(kTalo4Mac, kTalo4Mac + 6);
  f.insert(f.end(), kPeerMac, kPeerMac + 6);
  f.insert(f.end(), {0x81, 0x00, 0xE0, 0x00, 0x90, 0x00});
  const uint16_t uwLen = static_cast<uint16_t>(payload.size());
  for (uint16_t w : {uint16_t(0x0101), ++s_uwCounter, uwLen, uwCode, uwLen}) Put16(f, w);
  f.insert(f.end(), payload.begin(), payload.end());
  while (f.size() < 60) f.push_back(0);
  return f;
}

// The type code of a synchronisation telegram; 0 for any other frame.
uint16_t CodeOf(const std::vector<uint8_t>& f) {
  return f.size() >= 30 && f[12] == 0x81 && f[13] == 0x00 && f[16] == 0x90 && f[17] == 0x00 ? Get16(f, 24) : 0;
}

// What ShowPar prints as the value ("Par Content: n" or "Par content n");
// empty when it prints none in time.
std::string ParText(Talo4Process& t, const std::string& sAddress) {
  const size_t from = t.output().size();
  t.shell("ShowPar " + sAddress);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  do {
    const std::string out = t.output().substr(from);
    for (const char* pc : {"Par Content: ", "Par content "}) {
      const size_t n = out.find(pc);
      const size_t e = n != std::string::npos ? out.find('\n', n) : std::string::npos;
      if (e != std::string::npos) return out.substr(n + std::strlen(pc), e - n - std::strlen(pc));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  return {};
}

long ParValue(Talo4Process& t, const std::string& sAddress) {
  const std::string s = ParText(t, sAddress);
  return s.empty() ? -99999 : std::strtol(s.c_str(), nullptr, 10);
}

bool ParUntil(Talo4Process& t, const std::string& sAddress, long lWant, std::chrono::seconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    if (ParValue(t, sAddress) == lWant) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The master's boot project: SYN_M of group 3, its publisher SYN_DOUT
// coupled by a program's task to a virtual encoder turning at 360
// units/s, and one module for the controller at 192.168.10.2.
RingExtras MasterWithPublisher() {
  return {"connector VirtEnc1 0x800B\n"
               "parameter VirtEnc1 0x10000003 28 96 var=venc_address\n"
               "parameter VirtEnc1 1 14 32 var=f360\n"
               "parameter VirtEnc1 3 15 64 var=d360\n"
               "connector SyncM 0x806D parent=ControllerBus\n"
               "parameter SyncM 0x10000003 28 96 var=sync_address\n"
               "parameter SyncM 4 11 16 value=3\n"
               "parameter SyncM 1 0 8 value=1\n"
               "connector SyncMOwn 0xC06D parent=SyncM\n"
               "connector SyncOut 0x8070 parent=SyncM\n"
               "parameter SyncOut 0x10000003 28 96 var=out_address\n" +
                   Module("ModB") +
                   "external SetMasterEncoder\n"
                   "task OutTask kind=cyclic interval=10000 priority=5 body=out_cycle\n",
               {"VirtEnc1", "SyncM", "SyncOut", "ModB"},
               "uint32_t venc_address[3] = {0x800B, 0, 0};\n"
               "uint32_t sync_address[3] = {0x806D, 0, 0};\n"
               "uint32_t out_address[3] = {0x8070, 0, 0};\n"
               "uint32_t ModB_address[3] = {0x806F, 0, 0};\n"
               "char ModB_ip[16] = \"192.168.10.2\";\n"
               "float f360 = 360.0f;\n"
               "double d360 = 360.0;\n"
               "TALO4_EXTERNAL(SetMasterEncoder);\n"
               "struct { uint32_t slave[3], master[3]; int32_t result; } out_link;\n"
               "int32_t out_linked = 99;\n"
               "/* Couples the publisher to the virtual encoder, once it can. */\n"
               "void out_cycle(const TALO4_TASK_PARAMS* p) {\n"
               "  (void)p;\n"
               "  if (out_linked == 0) return;\n"
               "  out_link.slave[0] = 0x8070; out_link.slave[1] = 0; out_link.slave[2] = 0;\n"
               "  out_link.master[0] = 0x800B; out_link.master[1] = 0; out_link.master[2] = 0;\n"
               "  out_link.result = 99;\n"
               "  TALO4_CALL(SetMasterEncoder, &out_link);\n"
               "  out_linked = out_link.result;\n"
               "}\n"};
}

struct DataOut {
  uint16_t uwId;
  uint32_t ulTime;
  uint32_t ulPos;
  uint32_t ulMasterTimer;  // the group timer of the last clock telegram before it
};

TEST(SyncDataOutE2E, PublisherFollowsAVirtualEncoderAndPublishesEveryMillisecond) {
  Member peer;
  const int own = FreeUdpPort();
  const std::string ini = "[fei0]\nMac = 02:54:34:00:08:01\nSegment = " + std::to_string(own) +
                          "\nPeers = " + std::to_string(peer.port()) + "\n";
  const RingExtras x = MasterWithPublisher();
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(x, {{"SIM/ETHERNET.INI", ini}}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({},
                 {{"CmpApp", "Application.1", name},
                  {"CmpApp", name + ".Start", "1"},
                  {"CmpOrim", "IpAddress", "192.168.10.1"},
                  {"CmpOrim", "SubnetMask", "255.255.255.0"},
                  {"CmpOrim", "GatewayAddress", "192.168.10.254"}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  peer.serve(kPeerIp, kPeerMac, static_cast<uint16_t>(own));

  // The scripted controller B: answers the master's requests and
  // configuration, then sends its clock telegram, synchronised, each
  // millisecond; records what the group receives.
  std::atomic<bool> bStop{false};
  std::atomic<bool> bConfigured{false};
  std::atomic<uint32_t> ulMasterTimer{0};
  std::mutex lock;
  std::vector<DataOut> outs;
  size_t nMasters = 0;
  std::vector<std::vector<uint8_t>> announcements;
  std::thread listen([&] {
    while (!bStop) {
      const std::vector<uint8_t> f = peer.nextOther(20);
      switch (CodeOf(f)) {
        case 5:  // REQUEST
          if (Get16(f, 28) == 12) peer.sendTo(static_cast<uint16_t>(own), FromPeer(12, {0x01, 0x01}));
          if (Get16(f, 28) == 13) peer.sendTo(static_cast<uint16_t>(own), FromPeer(13, {1, 0, 0, 0}));
          break;
        case 7: {  // MASTER_CONFIG
          std::vector<uint8_t> p(40, 0);
          const std::string ip = "192.168.10.2", fw = "B 01.00";
          std::memcpy(p.data(), ip.data(), ip.size());
          std::memcpy(p.data() + 16, fw.data(), fw.size());
          peer.sendTo(static_cast<uint16_t>(own), FromPeer(8, p));
          bConfigured = true;
          break;
        }
        case 1: {  // CLOCK_MASTER, one each cycle
          std::lock_guard<std::mutex> l(lock);
          ulMasterTimer = Get32(f, 28 + 24);
          ++nMasters;
          break;
        }
        case 4: {  // DATA_OUT
          std::lock_guard<std::mutex> l(lock);
          outs.push_back({Get16(f, 28), Get32(f, 30), Get32(f, 34), ulMasterTimer.load()});
          break;
        }
        case 9: {  // PUBLISHER_CONFIG
          std::lock_guard<std::mutex> l(lock);
          announcements.push_back(f);
          break;
        }
        default:
          break;
      }
    }
  });
  std::thread clock([&] {
    while (!bStop && !bConfigured) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (!bStop) {
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
      const auto us =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      std::vector<uint8_t> p;
      Put32(p, static_cast<uint32_t>(us));
      Put16(p, 0x0001);  // synchronised
      Put16(p, 0);
      Put32(p, 3);
      Put32(p, 100);
      for (int i = 0; i < 4; ++i) Put32(p, 0);
      Put32(p, ulMasterTimer.load());
      peer.sendTo(static_cast<uint16_t>(own), FromPeer(2, p));
    }
  });
  struct Joiner {
    std::atomic<bool>& b;
    std::thread& a;
    std::thread& c;
    ~Joiner() {
      b = true;
      if (a.joinable()) a.join();
      if (c.joinable()) c.join();
    }
  } joiner{bStop, listen, clock};

  // The master started its configuration before the bus reached phase 4
  // (which the boot's end waits for); acknowledged, it runs it again.
  for (int i = 0; i < 3 && ParValue(t, "0x6D010002") == 6; ++i) {
    t.shell("DiagQuit");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_TRUE(ParUntil(t, "0x6D010002", 3, std::chrono::seconds(60)))
      << "master state " << ParValue(t, "0x6D010002") << " configured " << bConfigured << "\n"
      << t.output().substr(t.output().size() > 20000 ? t.output().size() - 20000 : 0);
  ASSERT_TRUE(ParUntil(t, "0x70010002", 5, std::chrono::seconds(10))) << "publisher " << ParValue(t, "0x70010002");
  EXPECT_EQ(ParText(t, "0x70010006"), "VirtEnc1");
  // The virtual encoder's 360 units/s: 0.36 of 360 units (2^27) each
  // 1 ms cycle.
  EXPECT_NEAR(ParValue(t, "0x7001000B"), 134217, 2);

  {
    std::lock_guard<std::mutex> l(lock);
    outs.clear();
    nMasters = 0;
  }
  // LastSendTime follows the milliseconds passed.
  const long lSent0 = ParValue(t, "0x7001001D");
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long lSent1 = ParValue(t, "0x7001001D");
  const long lPassed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NEAR(lSent1 - lSent0, lPassed, 300) << lSent0 << " " << lSent1;
  {
    std::lock_guard<std::mutex> l(lock);
    ASSERT_EQ(announcements.size(), 1u);
    const std::vector<uint8_t>& a = announcements[0];
    EXPECT_EQ(Get16(a, 28), 1);
    EXPECT_EQ(Get16(a, 30), 1);
    EXPECT_EQ(Get16(a, 32), 10);
    ASSERT_GT(outs.size(), 1000u);
    // One publication each cycle, as many as the master's clock
    // telegrams, each in a millisecond of its own of the group's time,
    // with id 1 and the time of the group's clock telegrams, its position
    // on the move. A busy host may hold a cycle back now and then: the
    // group's time then moves on by more than one millisecond at once.
    size_t nSteps = 0, nNear = 0, nBackwards = 0, nSame = 0, nIds = 0;
    for (size_t i = 1; i < outs.size(); ++i) {
      nIds += outs[i].uwId == 1;
      ++nSteps;
      const uint32_t ulStep = outs[i].ulTime - outs[i - 1].ulTime;
      nBackwards += ulStep > 0x80000000u;
      nSame += ulStep == 0;
      const uint32_t d = outs[i].ulTime - outs[i].ulMasterTimer;
      nNear += d <= 1 || d >= 0xFFFFFFFFu;
    }
    EXPECT_EQ(nIds, nSteps);
    EXPECT_EQ(nBackwards, 0u);
    // Two cycles the host ran within one millisecond of the group's time
    // publish the same time.
    EXPECT_LE(nSame * 20, nSteps) << nSame << " of " << nSteps;
    EXPECT_GE(outs.size() * 10, nMasters * 9) << outs.size() << " for " << nMasters << " clock telegrams";
    EXPECT_LE(outs.size(), nMasters + 10);
    EXPECT_GE(nNear * 10, nSteps * 9) << nNear << " of " << nSteps;
    EXPECT_NE(outs.back().ulPos, outs.front().ulPos);
  }
  bStop = true;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// Acknowledges the diagnosis of a clock object that started before its
// bus reached phase 4 (state 6): it runs its configuration again.
void RestartIfStopped(Talo4Process& t, const std::string& sState) {
  for (int i = 0; i < 3 && ParValue(t, sState) == 6; ++i) {
    t.shell("DiagQuit");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// The group of two controllers on one segment: A, the clock master with
// the publisher and a module for B, and B, a clock slave; a third member
// only listens. Both reach state 3, A publishes once each millisecond of
// the group's time, and A's clock telegrams and B's carry the same group
// time.
TEST(SyncDataOutE2E, TwoControllersSynchroniseAndThePublisherPublishes) {
  Member listener;
  const int portA = FreeUdpPort();
  int portB = FreeUdpPort();
  while (portB == portA) portB = FreeUdpPort();
  const std::string onlineA = std::to_string(FreeTcpPort());
  std::string onlineB = std::to_string(FreeTcpPort());
  while (onlineB == onlineA) onlineB = std::to_string(FreeTcpPort());
  auto ini = [&](const char* pcMac, int own, int other) {
    return "[fei0]\nMac = " + std::string(pcMac) + "\nSegment = " + std::to_string(own) +
           "\nPeers = " + std::to_string(other) + ", " + std::to_string(listener.port()) + "\n";
  };
  std::string nameA, nameB, err;
  const std::vector<CardFile> filesA =
      RingCardFiles(MasterWithPublisher(), {{"SIM/ETHERNET.INI", ini("02:54:34:00:09:01", portA, portB)}}, &nameA, &err);
  ASSERT_FALSE(filesA.empty()) << err;
  const RingExtras slave{"connector SyncS 0x806E parent=ControllerBus\n"
                         "parameter SyncS 0x10000003 28 96 var=sync_address\n"
                         "parameter SyncS 1 0 8 value=1\n"
                         "connector SyncSOwn 0xC06E parent=SyncS\n",
                         {"SyncS"},
                         "uint32_t sync_address[3] = {0x806E, 0, 0};\n"};
  const std::vector<CardFile> filesB =
      RingCardFiles(slave, {{"SIM/ETHERNET.INI", ini("02:54:34:00:09:02", portB, portA)}}, &nameB, &err);
  ASSERT_FALSE(filesB.empty()) << err;
  auto settings = [](const std::string& name, const char* pcIp, const std::string& online) {
    return std::vector<CardSetting>{{"CmpApp", "Application.1", name},
                                    {"CmpApp", name + ".Start", "1"},
                                    {"CmpOrim", "IpAddress", pcIp},
                                    {"CmpOrim", "SubnetMask", "255.255.255.0"},
                                    {"CmpOrim", "GatewayAddress", "192.168.10.254"},
                                    {"CmpMXBlkDrvTcp", "ListenPort", online}};
  };
  Talo4Process b({}, settings(nameB, "192.168.10.2", onlineB), filesB);
  ASSERT_TRUE(b.started()) << b.output();
  Talo4Process a({}, settings(nameA, "192.168.10.1", onlineA), filesA);
  ASSERT_TRUE(a.started()) << a.output();
  ASSERT_TRUE(b.waitBootEnd()) << b.bootSeen();
  ASSERT_TRUE(a.waitBootEnd()) << a.bootSeen();

  // What the segment carries, as the listener records it.
  std::atomic<bool> bStop{false};
  std::mutex lock;
  std::vector<DataOut> outs;
  std::vector<std::vector<uint8_t>> announcements;
  std::atomic<uint32_t> ulMasterTimer{0};
  size_t nClockPairs = 0, nClockNear = 0, nMasters = 0, nNearInARow = 0;
  std::thread listen([&] {
    while (!bStop) {
      const std::vector<uint8_t> f = listener.next(20);
      const uint16_t uw = CodeOf(f);
      std::lock_guard<std::mutex> l(lock);
      if (uw == 1) {
        ulMasterTimer = Get32(f, 28 + 24);
        ++nMasters;
      }
      if (uw == 2 && Get16(f, 28 + 4) & 1 && ulMasterTimer != 0) {
        const uint32_t d = Get32(f, 28 + 32) - ulMasterTimer;
        const bool bNear = d <= 1 || d >= 0xFFFFFFFFu;
        ++nClockPairs;
        nClockNear += bNear;
        nNearInARow = bNear ? nNearInARow + 1 : 0;
      }
      if (uw == 4) outs.push_back({Get16(f, 28), Get32(f, 30), Get32(f, 34), ulMasterTimer.load()});
      if (uw == 9) announcements.push_back(f);
    }
  });
  struct Joiner {
    std::atomic<bool>& b;
    std::thread& t;
    ~Joiner() {
      b = true;
      if (t.joinable()) t.join();
    }
  } joiner{bStop, listen};

  RestartIfStopped(b, "0x6E010002");
  RestartIfStopped(a, "0x6D010002");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool bBoth = false;
  while (!bBoth && std::chrono::steady_clock::now() < until) {
    bBoth = ParValue(a, "0x6D010002") == 3 && ParValue(b, "0x6E010002") == 3;
    if (!bBoth) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(bBoth) << "master " << ParValue(a, "0x6D010002") << " slave " << ParValue(b, "0x6E010002") << "\n"
                     << a.output().substr(a.output().size() > 8000 ? a.output().size() - 8000 : 0) << "\n"
                     << b.output().substr(b.output().size() > 8000 ? b.output().size() - 8000 : 0);
  ASSERT_TRUE(ParUntil(a, "0x70010002", 5, std::chrono::seconds(10))) << "publisher " << ParValue(a, "0x70010002");
  // B's group timer catches up with the master's after its offset is
  // fixed: then its clock telegrams carry the master's millisecond.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      std::lock_guard<std::mutex> l(lock);
      if (nNearInARow >= 50) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), settle) << "B's group timer does not follow the master's";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  {
    std::lock_guard<std::mutex> l(lock);
    outs.clear();
    nClockPairs = nClockNear = nMasters = 0;
  }
  const long lSent0 = ParValue(a, "0x7001001D");
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const long lSent1 = ParValue(a, "0x7001001D");
  const long lPassed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The group's time runs with the master's cycles, which a host busy
  // with two controllers holds back now and then.
  EXPECT_GE(lSent1 - lSent0, lPassed / 2) << lSent0 << " " << lSent1;
  EXPECT_LE(lSent1 - lSent0, lPassed + 300) << lSent0 << " " << lSent1;
  {
    std::lock_guard<std::mutex> l(lock);
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(Get16(announcements[0], 28), 1);
    EXPECT_EQ(Get16(announcements[0], 30), 1);
    EXPECT_EQ(Get16(announcements[0], 32), 10);
    ASSERT_GT(outs.size(), 1000u);
    // Publications with id 1, in the order of the group's time.
    size_t nIds = 0, nBackwards = 0;
    for (size_t i = 1; i < outs.size(); ++i) {
      nIds += outs[i].uwId == 1;
      nBackwards += outs[i].ulTime - outs[i - 1].ulTime > 0x80000000u;
    }
    EXPECT_EQ(nIds, outs.size() - 1);
    EXPECT_EQ(nBackwards, 0u);
    EXPECT_LE(outs.size(), nMasters + 10);
    // The same millisecond of the group on both sides.
    // B answers once each slave cycle of 10 ms.
    ASSERT_GT(nClockPairs, 100u);
    EXPECT_GE(nClockNear * 10, nClockPairs * 9) << nClockNear << " of " << nClockPairs;
  }
  bStop = true;
  a.shell("exit");
  b.shell("exit");
  EXPECT_EQ(a.waitExit(20000), 0);
  EXPECT_EQ(b.waitExit(20000), 0);
}

// A ShowPar value as a 32-bit word, whatever its sign; false when none
// comes in time.
bool Word32(Talo4Process& t, const std::string& sAddress, uint32_t* pul) {
  const std::string s = ParText(t, sAddress);
  if (s.empty()) return false;
  *pul = static_cast<uint32_t>(std::strtoll(s.c_str(), nullptr, 10));
  return true;
}

// The subscriber's (LastTime, LastPos) as one SdiShow prints them, one
// right after the other; false when they do not come in time.
bool LastPair(Talo4Process& t, uint32_t* pulTime, uint32_t* pulPos) {
  const size_t from = t.output().size();
  t.shell("SdiShow");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  auto value = [](const std::string& out, const char* pcName, uint32_t* pul) {
    const size_t n = out.find(std::string("LogAdr() ") + pcName + "\n");
    if (n == std::string::npos) return false;
    for (const char* pc : {"Par Content: ", "Par content "}) {
      const size_t c = out.find(pc, n);
      const size_t e = c != std::string::npos ? out.find('\n', c) : std::string::npos;
      if (e == std::string::npos || out.find("LogAdr() ", n + 9) < c) continue;
      *pul = static_cast<uint32_t>(std::strtoll(out.c_str() + c + std::strlen(pc), nullptr, 10));
      return true;
    }
    return false;
  };
  do {
    const std::string out = t.output().substr(from);
    if (value(out, "0x71010020", pulTime) && value(out, "0x71010021", pulPos)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// A DATA_OUT of another member of the segment, to one controller.
std::vector<uint8_t> DataOutTo(const uint8_t (&dest)[6], uint16_t uwId, uint32_t ulTime, uint32_t ulPos) {
  std::vector<uint8_t> p;
  Put16(p, uwId);
  Put32(p, ulTime);
  Put32(p, ulPos);
  for (int i = 0; i < 4; ++i) Put32(p, 0xA5A5A5A5u);
  std::vector<uint8_t> f = FromPeer(4, p);
  std::memcpy(f.data(), dest, 6);
  return f;
}

// The group of three controllers on one segment, each on its own card,
// ports and SIM/ETHERNET.INI: A the clock master with the publisher
// following a virtual encoder at 360 units/s, a subscriber and a module
// each for B and C; B and C clock slaves with subscribers, B's master
// core 20 ppm fast, C's 20 ppm slow. Every controller's own Sercos III
// core runs on its own clock; only the slaves' trim ties their cycles
// to A's telegrams. All reach the running state, every subscriber takes
// records, and the three take the same position at the same group time:
// their (LastTime, LastPos) pairs lie on one line of the encoder's speed.
// A DATA_OUT of a fourth member, not B's master, changes nothing at B.
// Three controllers' motion cycles on one host are held back in bursts:
// the subscribers allow ten missing data cycles in a row
// (DataCycleErrorLimit from the configuration).
TEST(SyncDataInE2E, AGroupOfThreeTakesTheSamePositionsAtTheSameMoment) {
  Member fourth;
  int ports[3];
  for (int i = 0; i < 3; ++i) {
    do ports[i] = FreeUdpPort();
    while ((i > 0 && ports[i] == ports[0]) || (i > 1 && ports[i] == ports[1]));
  }
  std::string online[3];
  for (int i = 0; i < 3; ++i) {
    do online[i] = std::to_string(FreeTcpPort());
    while ((i > 0 && online[i] == online[0]) || (i > 1 && online[i] == online[1]));
  }
  static const uint8_t kMacs[3][6] = {{0x02, 0x54, 0x34, 0x00, 0x0A, 0x01},
                                      {0x02, 0x54, 0x34, 0x00, 0x0A, 0x02},
                                      {0x02, 0x54, 0x34, 0x00, 0x0A, 0x03}};
  auto ini = [&](int own) {
    char ac[24];
    std::snprintf(ac, sizeof ac, "%02X:%02X:%02X:%02X:%02X:%02X", kMacs[own][0], kMacs[own][1], kMacs[own][2],
                  kMacs[own][3], kMacs[own][4], kMacs[own][5]);
    std::string peers;
    for (int i = 0; i < 3; ++i)
      if (i != own) peers += std::to_string(ports[i]) + ", ";
    return "[fei0]\nMac = " + std::string(ac) + "\nSegment = " + std::to_string(ports[own]) + "\nPeers = " + peers +
           std::to_string(fourth.port()) + "\n";
  };
  const std::string bus = ReadWholeFile(std::string(TALO4_CARD_TEMPLATE) + "/SIM/SERCOS3.INI");
  ASSERT_NE(bus.find("[Bus]\n"), std::string::npos);
  auto crystal = [&](int ppm) {
    std::string s = bus;
    s.insert(s.find("[Bus]\n") + 6, "ClockPpm=" + std::to_string(ppm) + "\n");
    return s;
  };
  RingExtras master = MasterWithPublisher();
  master.desc += Module("ModC") +
                    "connector SyncIn 0x8071 parent=SyncM\n"
                    "parameter SyncIn 0x10000003 28 96 var=in_address\n"
                    "parameter SyncIn 6 11 16 value=10\n";
  // A name for every connector, in their order: each names its own.
  master.names = {"VirtEnc1", "SyncM", "SyncMOwn", "SyncOut", "ModB", "ModC", "SyncIn"};
  master.vars +=
      "uint32_t ModC_address[3] = {0x806F, 1, 0};\n"
      "char ModC_ip[16] = \"192.168.10.3\";\n"
      "uint32_t in_address[3] = {0x8071, 0, 0};\n";
  const RingExtras slave{"connector SyncS 0x806E parent=ControllerBus\n"
                         "parameter SyncS 0x10000003 28 96 var=sync_address\n"
                         "parameter SyncS 1 0 8 value=1\n"
                         "connector SyncSOwn 0xC06E parent=SyncS\n"
                         "connector SyncIn 0x8071 parent=SyncS\n"
                         "parameter SyncIn 0x10000003 28 96 var=in_address\n"
                         "parameter SyncIn 6 11 16 value=10\n",
                         {"SyncS", "SyncSOwn", "SyncIn"},
                         "uint32_t sync_address[3] = {0x806E, 0, 0};\n"
                         "uint32_t in_address[3] = {0x8071, 0, 0};\n"};
  std::string names[3], err;
  std::vector<CardFile> files[3];
  files[0] = RingCardFiles(master, {{"SIM/ETHERNET.INI", ini(0)}}, &names[0], &err);
  ASSERT_FALSE(files[0].empty()) << err;
  files[1] = RingCardFiles(slave, {{"SIM/ETHERNET.INI", ini(1)}, {"SIM/SERCOS3.INI", crystal(20)}}, &names[1], &err);
  ASSERT_FALSE(files[1].empty()) << err;
  files[2] = RingCardFiles(slave, {{"SIM/ETHERNET.INI", ini(2)}, {"SIM/SERCOS3.INI", crystal(-20)}}, &names[2], &err);
  ASSERT_FALSE(files[2].empty()) << err;
  auto settings = [](const std::string& name, const std::string& ip, const std::string& port) {
    return std::vector<CardSetting>{{"CmpApp", "Application.1", name},
                                    {"CmpApp", name + ".Start", "1"},
                                    {"CmpOrim", "IpAddress", ip},
                                    {"CmpOrim", "SubnetMask", "255.255.255.0"},
                                    {"CmpOrim", "GatewayAddress", "192.168.10.254"},
                                    {"CmpMXBlkDrvTcp", "ListenPort", port}};
  };
  Talo4Process c({}, settings(names[2], "192.168.10.3", online[2]), files[2]);
  ASSERT_TRUE(c.started()) << c.output();
  Talo4Process b({}, settings(names[1], "192.168.10.2", online[1]), files[1]);
  ASSERT_TRUE(b.started()) << b.output();
  Talo4Process a({}, settings(names[0], "192.168.10.1", online[0]), files[0]);
  ASSERT_TRUE(a.started()) << a.output();
  ASSERT_TRUE(c.waitBootEnd()) << c.bootSeen();
  ASSERT_TRUE(b.waitBootEnd()) << b.bootSeen();
  ASSERT_TRUE(a.waitBootEnd()) << a.bootSeen();
  Talo4Process* members[3] = {&a, &b, &c};
  const char* states[3] = {"0x6D010002", "0x6E010002", "0x6E010002"};

  auto tail = [](Talo4Process& t) { return t.output().substr(t.output().size() > 6000 ? t.output().size() - 6000 : 0); };
  auto allRunning = [&] {
    for (int i = 0; i < 3; ++i)
      if (ParValue(*members[i], states[i]) != 5 || ParValue(*members[i], "0x71010002") != 5) return false;
    return true;
  };
  // Up to state 5 everywhere. A clock object that stopped (state 6: the
  // boot's master began before its bus's phase 4, or a run-up a loaded
  // host held back) is acknowledged there, as an operator does.
  auto runUp = [&](std::chrono::seconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      if (allRunning()) return true;
      for (int i = 0; i < 3; ++i)
        if (ParValue(*members[i], states[i]) == 6) members[i]->shell("DiagQuit");
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return allRunning();
  };
  // On a quiet host the group runs within 90 s; three controllers' run-ups
  // that a loaded host holds back may each need another try.
  bool bAll = runUp(std::chrono::seconds(150));
  ASSERT_TRUE(bAll) << "clocks " << ParValue(a, states[0]) << " " << ParValue(b, states[1]) << " "
                    << ParValue(c, states[2]) << " subscribers " << ParValue(a, "0x71010002") << " "
                    << ParValue(b, "0x71010002") << " " << ParValue(c, "0x71010002") << "\n"
                    << tail(a) << "\n" << tail(b) << "\n" << tail(c);

  for (Talo4Process* p : members) EXPECT_EQ(ParValue(*p, "0x71010006"), 10);

  // The virtual encoder turns 360 units, 2^27 increments, a second. A
  // record taken a millisecond off another would lie 134218 increments
  // off the line; within a pair's reading the velocity word rounds by
  // one increment a cycle at most.
  // A motion cycle may fall between the two lines of a pair now and
  // then: of five rounds, four agree at least.
  constexpr double kPerMs = 134217.728;
  int nOnLine[3] = {};
  std::string sPairs;
  for (int lRound = 0; lRound < 5; ++lRound) {
    uint32_t aulTime[3], aulPos[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(LastPair(*members[i], &aulTime[i], &aulPos[i])) << i << tail(*members[i]);
    for (int i = 1; i < 3; ++i) {
      const int32_t lDt = static_cast<int32_t>(aulTime[i] - aulTime[0]);
      const int32_t lDp = static_cast<int32_t>(aulPos[i] - aulPos[0]);
      ASSERT_LT(std::abs(lDt), 10000) << aulTime[0] << " " << aulTime[i];
      nOnLine[i] += std::abs(static_cast<double>(lDp) - kPerMs * lDt) <= 2.0 + std::abs(lDt);
      sPairs += "A (" + std::to_string(aulTime[0]) + ", " + std::to_string(aulPos[0]) + ") " + std::to_string(i) +
                " (" + std::to_string(aulTime[i]) + ", " + std::to_string(aulPos[i]) + ")\n";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_GE(nOnLine[1], 4) << sPairs;
  EXPECT_GE(nOnLine[2], 4) << sPairs;

  // A DATA_OUT with id 1 from the fourth member: B takes only its
  // master's, so a stamp far outside its window is not even counted.
  EXPECT_EQ(ParValue(b, "0x71010002"), 5) << tail(b);
  uint32_t ulInvalid0 = 0, ulInvalid1 = 0, ulTime = 0;
  ASSERT_TRUE(Word32(b, "0x71010023", &ulInvalid0));
  ASSERT_TRUE(Word32(b, "0x71010020", &ulTime));
  for (int i = 0; i < 20; ++i) fourth.sendTo(static_cast<uint16_t>(ports[1]), DataOutTo(kMacs[1], 1, ulTime + 50000, 7));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(Word32(b, "0x71010023", &ulInvalid1));
  EXPECT_LT(ulInvalid1 - ulInvalid0, 20u);
  EXPECT_EQ(ParValue(b, "0x71010002"), 5) << tail(b);

  // For 30 s the slaves' residual (SyncSlaveAvDelay - SyncSlaveDelayOffset)
  // stays within 150 µs, where their crystals alone would drift 600 µs,
  // the trim (SyncSerconAdj) seen at work. As on the slave's own run, a
  // busy host delays telegrams in bursts: some samples may lie further
  // out, their middle stays within 100 µs.
  {
    long alOffset[3] = {};
    std::vector<long> samples[3];
    bool abTrim[3] = {};
    for (int i = 1; i < 3; ++i) alOffset[i] = ParValue(*members[i], "0x6E010036");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 1; i < 3; ++i) {
        const long lAdj = ParValue(*members[i], "0x6E010037");
        abTrim[i] = abTrim[i] || lAdj == -1 || lAdj == 1;
        samples[i].push_back(ParValue(*members[i], "0x6E010030") - alOffset[i]);
      }
    }
    for (int i = 1; i < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_GT(samples[i].size(), 50u);
      size_t nOutside = 0;
      for (long l : samples[i]) nOutside += std::labs(l) > 150;
      std::vector<long> sorted = samples[i];
      std::sort(sorted.begin(), sorted.end());
      EXPECT_LE(std::labs(sorted[sorted.size() / 2]), 100);
      EXPECT_LE(nOutside, samples[i].size() / 5) << nOutside << " of " << samples[i].size();
      EXPECT_TRUE(abTrim[i]);
      EXPECT_EQ(ParValue(*members[i], "0x6E010036"), alOffset[i]);  // fixed once
    }
  }

  // B's link cut: B misses its master's telegrams and fails, A misses B's
  // and the group fails; both clocks stop and B's quality reads 0. With
  // the link back, an acknowledgement on each runs the group up again.
  b.shell("g_ulSimEthernetLinkDown = 1");
  EXPECT_TRUE(ParUntil(b, states[1], 6, std::chrono::seconds(20))) << tail(b);
  EXPECT_TRUE(ParUntil(a, states[0], 6, std::chrono::seconds(20))) << tail(a);
  EXPECT_TRUE(ParUntil(b, "0x6E010006", 0, std::chrono::seconds(5)));
  const std::string sLogB = b.output();
  EXPECT_NE(sLogB.find("No Sync:"), std::string::npos);
  EXPECT_NE(a.output().find("No Sync:"), std::string::npos);
  b.shell("g_ulSimEthernetLinkDown = 0");
  bAll = runUp(std::chrono::seconds(150));
  EXPECT_TRUE(bAll) << "clocks " << ParValue(a, states[0]) << " " << ParValue(b, states[1]) << " "
                    << ParValue(c, states[2]) << " subscribers " << ParValue(a, "0x71010002") << " "
                    << ParValue(b, "0x71010002") << " " << ParValue(c, "0x71010002");

  for (Talo4Process* p : members) p->shell("exit");
  for (Talo4Process* p : members) EXPECT_EQ(p->waitExit(20000), 0);
}

}  // namespace
