// The clock slave in a booted talo4: the ring example's boot project (the
// motion cycle runs) with a SYN_S connector, enabled, on a card whose
// Sercos III master core runs 20 ppm fast and whose fei0 shares a segment
// with a clock master the test scripts. The master answers ARP and ping,
// sends its configuration and then one clock telegram per millisecond of
// the host's clock: the slave synchronises (state 3), trims its cycle by
// 1 µs now and then and keeps the residual small, where without the trim
// the fast crystal would run 20 µs a second away. When the master stops,
// "No Sync:" comes in the message log and the slave goes to state 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "RingBootProject.h"
#include "SegmentMember.h"

namespace {

constexpr uint8_t kTalo4Mac[6] = {0x02, 0x54, 0x34, 0x00, 0x07, 0x01};
constexpr uint8_t kMasterMac[6] = {0x02, 0x54, 0x34, 0x00, 0x07, 0x02};
constexpr uint8_t kGroup3[6] = {0x01, 0x00, 0x5E, 0x64, 0x03, 0x00};
constexpr uint32_t kMasterIp = 0xC0A80B02;  // 192.168.11.2

void Put16(std::vector<uint8_t>& f, uint16_t w) {
  f.push_back(static_cast<uint8_t>(w));
  f.push_back(static_cast<uint8_t>(w >> 8));
}
void Put32(std::vector<uint8_t>& f, uint32_t l) {
  Put16(f, static_cast<uint16_t>(l));
  Put16(f, static_cast<uint16_t>(l >> 16));
}

// A synchronisation telegram of the master: tagged frame of type 0x9000,
// the five header words and the payload.
std::vector<uint8_t> Telegram(const uint8_t* pDest, uint16_t uwCode, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f(pDest, pDest + 6);
  f.insert(f.end(), kMasterMac, kMasterMac + 6);
  f.insert(f.end(), {0x81, 0x00, 0xE0, 0x00, 0x90, 0x00});
  const uint16_t uwLen = static_cast<uint16_t>(payload.size());
  for (uint16_t w : {uint16_t(0x0101), uint16_t(1), uwLen, uwCode, uwLen}) Put16(f, w);
  f.insert(f.end(), payload.begin(), payload.end());
  while (f.size() < 60) f.push_back(0);
  return f;
}

std::vector<uint8_t> MasterConfig() {
  std::vector<uint8_t> p;
  for (uint16_t w : {uint16_t(1), uint16_t(1), uint16_t(3), uint16_t(100)}) Put16(p, w);
  const std::string ip = "192.168.11.2";
  p.insert(p.end(), ip.begin(), ip.end());
  p.resize(24, 0);
  return p;
}

std::vector<uint8_t> Clock(uint32_t ulTimeStampUs, uint16_t uwCount, uint32_t ulTimer) {
  std::vector<uint8_t> p;
  Put32(p, ulTimeStampUs);
  Put16(p, 1);  // control word: synchronisation started
  Put16(p, uwCount);
  for (int i = 0; i < 4; ++i) Put32(p, 0);
  Put32(p, ulTimer);
  return p;
}

uint16_t Code(const std::vector<uint8_t>& f) {
  return f.size() >= 30 && f[12] == 0x81 && f[16] == 0x90 ? static_cast<uint16_t>(f[24] | f[25] << 8) : 0;
}

// The value ShowPar prints for a parameter ("Par Content: n", for the
// 16-bit types "Par content n"); def when it prints none.
long Par(Talo4Process& t, const char* pcAddress, long def = -99999) {
  const size_t from = t.output().size();
  t.shell(std::string("ShowPar ") + pcAddress);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  do {
    const std::string out = t.output().substr(from);
    for (const char* pc : {"Par Content: ", "Par content "}) {
      const size_t n = out.find(pc);
      if (n != std::string::npos && out.find('\n', n) != std::string::npos)
        return std::strtol(out.c_str() + n + std::strlen(pc), nullptr, 10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  return def;
}

TEST(SyncSlaveE2E, SlaveFollowsAFastCrystalsDriftAndStopsWithItsMaster) {
  Member master;
  const int own = FreeUdpPort();
  const std::string ini = "[fei0]\nMac = 02:54:34:00:07:01\nSegment = " + std::to_string(own) +
                          "\nPeers = " + std::to_string(master.port()) + "\n";
  const std::string bus = ReadWholeFile(std::string(TALO4_CARD_TEMPLATE) + "/SIM/SERCOS3.INI");
  ASSERT_NE(bus.find("[Bus]\n"), std::string::npos);
  std::string fast = bus;
  fast.insert(fast.find("[Bus]\n") + 6, "ClockPpm=20\n");
  RingExtras x{"connector SyncS 0x806E parent=ControllerBus\n"
               "parameter SyncS 0x10000003 28 96 var=sync_address\n"
               "parameter SyncS 1 0 8 value=1\n"
               "connector SyncSOwn 0xC06E parent=SyncS\n",
               {"SyncS"},
               "uint32_t sync_address[3] = {0x806E, 0, 0};\n"};
  std::string name, err;
  const std::vector<CardFile> files =
      RingCardFiles(x, {{"SIM/ETHERNET.INI", ini}, {"SIM/SERCOS3.INI", fast}}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({},
                 {{"CmpApp", "Application.1", name},
                  {"CmpOrim", "IpAddress", "192.168.11.1"},
                  {"CmpOrim", "SubnetMask", "255.255.255.0"},
                  {"CmpOrim", "GatewayAddress", "192.168.11.254"}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  master.serve(kMasterIp, kMasterMac, static_cast<uint16_t>(own));
  // The card's ClockPpm is the shell's word.
  EXPECT_NE(t.shell("g_lSimSercos3ClockPpm").find("= 20 = 0x14"), std::string::npos);

  // What the slave sends the master, counted apart from the sending.
  std::atomic<bool> bStop{false};
  std::atomic<bool> bConfigured{false};
  std::atomic<int> lSlaveClocks{0};
  std::vector<uint8_t> slaveConfig;
  std::thread listen([&] {
    while (!bStop) {
      std::vector<uint8_t> f = master.nextOther(50);
      const uint16_t uw = Code(f);
      if (uw == 8 && !bConfigured) {
        slaveConfig = std::move(f);
        bConfigured = true;
      }
      if (uw == 2) ++lSlaveClocks;
    }
  });
  // The configuration until the slave answers with its own; then the
  // clock, one telegram per millisecond of the host's clock. The limit
  // of 100 cycles rides out a host that holds talo4 back for a moment.
  std::thread script([&] {
    const auto t0 = std::chrono::steady_clock::now();
    while (!bStop && !bConfigured) {
      master.sendTo(static_cast<uint16_t>(own), Telegram(kTalo4Mac, 7, MasterConfig()));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(60)) return;
    }
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    for (uint32_t n = 0; !bStop; ++n) {
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
      const auto us =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      master.sendTo(static_cast<uint16_t>(own),
                    Telegram(kGroup3, 1, Clock(static_cast<uint32_t>(us), static_cast<uint16_t>(n), n)));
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
  } joiner{bStop, script, listen};

  size_t at = 0;
  EXPECT_EQ("Par Content: 3\n", AskUntil(t, "ShowPar 0x6E010002", {"Par Content: 3\n"}, std::chrono::seconds(90), &at))
      << "state " << Par(t, "0x6E010002") << " configured " << bConfigured << " residual "
      << Par(t, "0x6E010030") - Par(t, "0x6E010036") << "\n"
      << t.output().substr(t.output().size() > 20000 ? t.output().size() - 20000 : 0);
  ASSERT_TRUE(bConfigured);
  EXPECT_GT(lSlaveClocks.load(), 0);
  // The slave's configuration: its address and its firmware version, as
  // the boot's first message names it, without a subscriber's data id.
  ASSERT_GE(slaveConfig.size(), 28u + 40u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&slaveConfig[28])), "192.168.11.1");
  const std::string fw(reinterpret_cast<const char*>(&slaveConfig[44]),
                       strnlen(reinterpret_cast<const char*>(&slaveConfig[44]), 22));
  EXPECT_FALSE(fw.empty());
  EXPECT_NE(t.output().find(";" + fw.substr(0, fw.find(' ')) + ";"), std::string::npos) << fw;
  EXPECT_EQ(slaveConfig[66] | slaveConfig[67] << 8, 0);
  // Synchronised, the trim has drawn the residual in; from then on it
  // stays within 150 µs for 30 s, where the fast crystal alone would take
  // it 600 µs away, the trim seen at work. A busy host hands talo4 its
  // ticks and the telegrams in bursts now and then, and a cycle without a
  // fresh telegram does not trim: some samples may lie further out, none
  // beyond the window's 400 µs, and their middle stays within 100 µs.
  bool bTrimSeen = false;
  long lWorst = 0;
  const long lOffset = Par(t, "0x6E010036");
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long lResidual = Par(t, "0x6E010030") - lOffset;
  while (std::labs(lResidual) > 100 && std::chrono::steady_clock::now() < settle)
    lResidual = Par(t, "0x6E010030") - lOffset;
  ASSERT_LE(std::labs(lResidual), 100);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<long> samples;
  while (std::chrono::steady_clock::now() < until) {
    const long lAdj = Par(t, "0x6E010037");
    bTrimSeen = bTrimSeen || lAdj == -1 || lAdj == 1;
    lResidual = Par(t, "0x6E010030") - lOffset;
    samples.push_back(lResidual);
    if (std::labs(lResidual) > std::labs(lWorst)) lWorst = lResidual;
  }
  size_t ulOutside = 0;
  for (long l : samples) ulOutside += std::labs(l) > 150;
  std::vector<long> sorted = samples;
  std::sort(sorted.begin(), sorted.end());
  const long lMiddle = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  // What the slave reported meanwhile, should it have left its state.
  std::string sReports;
  for (size_t n = t.output().find("0x806e"); n != std::string::npos; n = t.output().find("0x806e", n + 1))
    sReports += t.output().substr(n, t.output().find('\n', n) - n) + "\n";
  EXPECT_EQ(Par(t, "0x6E010036"), lOffset);  // fixed once
  EXPECT_TRUE(bTrimSeen);
  ASSERT_GT(samples.size(), 100u);
  EXPECT_LE(std::labs(lMiddle), 100) << lMiddle;
  EXPECT_LE(ulOutside, samples.size() / 5) << ulOutside << " of " << samples.size() << ", worst " << lWorst;
  EXPECT_LE(std::labs(lWorst), 400) << lWorst << "\n" << sReports;
  EXPECT_GT(Par(t, "0x6E010006"), 0);
  EXPECT_EQ(Par(t, "0x6E010002"), 3);
  EXPECT_TRUE(AskUntil(t, "ShowSyncSlave", "SyncSlave data:", std::chrono::seconds(10)));

  // The master stops: the slave reports it and stops.
  bStop = true;
  script.join();
  listen.join();
  const std::string log = SavedLogUntil(t, "SYNS", "No Sync:", std::chrono::seconds(20));
  EXPECT_NE(log.find(";SyncS;"), std::string::npos) << log;
  EXPECT_NE(log.find("No Sync:"), std::string::npos) << log;
  EXPECT_EQ("Par Content: 6\n", AskUntil(t, "ShowPar 0x6E010002", {"Par Content: 6\n"}, std::chrono::seconds(10), &at));
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
