// The IP channel over a running bus: a ring of two simulated drives run up
// to CP4 by the master driver, the channel configured in phase 2 as the
// master does it, then ARP and ping both ways through serc0, with the
// ring whole and broken, captured at the core's ports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "DriverRunUp.h"
#include "QSMDFixture.h"
#include "QSMD_HAL.h"
#include "Sercos3.h"
#include "Sercos3Nrt.h"
#include "SimSercos3Bus.h"
#include "ipcomNet.h"
#include "muxLib.h"
#include "sysLib.h"
#include "sysOrim.h"

namespace {

using Slave = SimSercos3Slave;
using Frames = std::vector<std::vector<uint8_t>>;

constexpr uint8_t kFeiMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0xFF};
constexpr uint8_t kChannelMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x00};
constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::string Tshark(const std::string& args) {
  std::string out;
  FILE* p = popen(("tshark " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

void Put32(std::vector<uint8_t>& v, const uint8_t* p) { v.insert(v.end(), p, p + 4); }

std::vector<uint8_t> Eth(const uint8_t* dst, uint16_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f(dst, dst + 6);
  f.insert(f.end(), kChannelMac, kChannelMac + 6);
  f.push_back(static_cast<uint8_t>(type >> 8));
  f.push_back(static_cast<uint8_t>(type));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

uint16_t Checksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

const uint8_t kMasterIp[4] = {172, 20, 0, 1};

std::vector<uint8_t> ArpFor(const uint8_t* ip) {
  std::vector<uint8_t> p = {0, 1, 8, 0, 6, 4, 0, 1};
  p.insert(p.end(), kChannelMac, kChannelMac + 6);
  Put32(p, kMasterIp);
  p.insert(p.end(), 6, 0);
  Put32(p, ip);
  return Eth(kBroadcast, 0x0806, p);
}

std::vector<uint8_t> EchoTo(const uint8_t* mac, const uint8_t* ip, uint16_t seq) {
  std::vector<uint8_t> v = {0x45, 0, 0, 48, 0, 1, 0, 0, 64, 1, 0, 0};
  Put32(v, kMasterIp);
  Put32(v, ip);
  const uint16_t h = Checksum(v.data(), 20);
  v[10] = static_cast<uint8_t>(h >> 8), v[11] = static_cast<uint8_t>(h);
  std::vector<uint8_t> icmp = {8, 0, 0, 0, 0x43, 0x21, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
  icmp.resize(28, 0x61);
  const uint16_t s = Checksum(icmp.data(), icmp.size());
  icmp[2] = static_cast<uint8_t>(s >> 8), icmp[3] = static_cast<uint8_t>(s);
  v.insert(v.end(), icmp.begin(), icmp.end());
  return Eth(mac, 0x0800, v);
}

bool IsFrom(const std::vector<uint8_t>& f, const std::vector<uint8_t>& mac, uint16_t type) {
  return f.size() >= 14 && std::equal(mac.begin(), mac.end(), f.begin() + 6) && (f[12] << 8 | f[13]) == type;
}

class NrtRing : public QsmdBoard {
 protected:
  void SetUp() override {
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(1000), 0);
    QsmdBoard::SetUp();
    m_bus = m_board->chip<SimSercos3Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    m_bus->configure(DriverRunUp::Drives(2, SimSercos3Bus::Topology::Ring));
    m_lSavedBase = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
    g_iOrimPciFindDeviceMx03 = 0;
    host::vxbReset();
    host::muxReset();
    host::netIfSetMac("fei0", kFeiMac);
    InTask([&] {
      CL_Diag::Create();
      m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
      Sercos3NrtRegister();
      QSMD_HAL_ADDR a;
      QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
      ASSERT_EQ(QSMD_Initialize(&m_pMaster->m_QSMD_Instance, &a, &a), 0u);
    });
    ASSERT_NE(g_pSercos3NrtDrvCtrl, nullptr);
  }
  void TearDown() override {
    InTask([&] {
      core().write32(SimSercos3Core::kTimerControl, 0);
      if (g_pSercos3NrtDev != nullptr && g_pSercos3NrtDrvCtrl != nullptr) Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr);
      m_pMaster.reset();
      delete g_pDiag;
    });
    host::vxbReset();
    host::muxReset();
    g_iOrimDevBaseAddr1 = m_lSavedBase;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    QsmdBoard::TearDown();
    sysClkRateSet(m_lRate);
  }
  // Lets the bus run: the channel's interrupt is taken every millisecond.
  static void Run(DriverRunUp& r, uint32_t ulMs) {
    for (uint32_t i = 0; i < ulMs; ++i) {
      Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl);
      r.sleepMs(1);
    }
  }
  static uint16_t PortOf(const std::vector<uint8_t>& mac) {
    char acKey[18];
    Sercos3NrtMacToKey(mac.data(), acKey);
    uint16_t us = 0;
    Sercos3NrtPortTblFind(g_pSercos3NrtPortTbl, acKey, &us);
    return us;
  }

  SimSercos3Bus* m_bus = nullptr;
  std::unique_ptr<CL_Sercos3> m_pMaster;
  int m_lRate = 60;
  int32_t m_lSavedBase = 0;
  int32_t m_lSavedFind = 0;
};

TEST_F(NrtRing, ArpAndPingCrossTheBusBothWaysWholeAndBroken) {
  const bool bTshark = std::system("command -v tshark >/dev/null 2>&1") == 0;
  const std::string file = ::testing::TempDir() + "nrt-ring-" + std::to_string(getpid()) + ".pcap";
  ASSERT_TRUE(m_bus->startCapture(file));
  InTask([&] {
    DriverRunUp::Options o;
    o.ulNrtUs = 300;  // the IP channel's share of each cycle
    DriverRunUp r(&m_pMaster->m_QSMD_Instance, o);
    ASSERT_EQ(r.run(DriverRunUp::kPhase2), 0u) << DriverRunUp::stepName(r.failedStep());
    // Phase 2 as the master does it: the core is the channel's, the
    // channel is configured, the addresses follow from NetID; the slaves
    // get theirs.
    g_pQSMD_InstanceForNrtDriver = &m_pMaster->m_QSMD_Instance;
    ASSERT_EQ(Sercos3NrtConfig(), 0);
    ASSERT_EQ(m_pMaster->CalcIdentificationParams(), 0);
    for (uint8_t i = 0; i < 2; ++i) {
      m_bus->slave(i)->setIdnData(Slave::S(1020), {172, 20, 0, static_cast<uint8_t>(2 + i)});
      m_bus->slave(i)->setIdnData(Slave::S(1021), {255, 255, 252, 0});
      m_bus->slave(i)->setIdnData(Slave::S(1022), {172, 20, 0, 1});
    }
    ASSERT_EQ(r.run(), 0u) << DriverRunUp::stepName(r.failedStep());
    uint16_t usPhase = 0;
    QSMD_GetPhase(&m_pMaster->m_QSMD_Instance, &usPhase);
    ASSERT_EQ(usPhase, 4);
    host::ipIfTaken("serc0");

    const std::vector<uint8_t> mac0 = m_bus->slave(0)->idnData(Slave::S(1019));
    const std::vector<uint8_t> mac1 = m_bus->slave(1)->idnData(Slave::S(1019));
    const uint8_t ip0[4] = {172, 20, 0, 2}, ip1[4] = {172, 20, 0, 3};

    // ARP from serc0 for the first drive.
    ASSERT_EQ(host::ipIfSend("serc0", ArpFor(ip0)), OK);
    Run(r, 30);
    Frames taken = host::ipIfTaken("serc0");
    int lArp = 0;
    for (const auto& f : taken) lArp += IsFrom(f, mac0, 0x0806) && f[21] == 2;
    EXPECT_GE(lArp, 1) << taken.size();

    // Pings to both drives; each answers, and is learned on the port it
    // answered from.
    auto ping = [&](uint16_t seq) {
      EXPECT_EQ(host::ipIfSend("serc0", EchoTo(mac0.data(), ip0, seq)), OK);
      Run(r, 10);
      EXPECT_EQ(host::ipIfSend("serc0", EchoTo(mac1.data(), ip1, seq)), OK);
      Run(r, 30);
      int n0 = 0, n1 = 0;
      for (const auto& f : host::ipIfTaken("serc0")) {
        if (IsFrom(f, mac0, 0x0800) && f.size() > 34 && f[34] == 0) n0++;
        if (IsFrom(f, mac1, 0x0800) && f.size() > 34 && f[34] == 0) n1++;
      }
      // In the ring a frame to an address not learned yet reaches its host
      // from both sides: one answer at least.
      EXPECT_GE(n0, 1) << seq;
      EXPECT_GE(n1, 1) << seq;
    };
    ping(1);
    const uint16_t p0 = PortOf(mac0), p1 = PortOf(mac1);
    EXPECT_TRUE(p0 == 1 || p0 == 2) << p0;
    EXPECT_TRUE(p1 == 1 || p1 == 2) << p1;

    // A drive pings the master: serc0 answers.
    m_bus->slave(1)->sendEchoRequest(kMasterIp, 0x99, 1);
    Run(r, 40);
    EXPECT_EQ(m_bus->slave(1)->echoReplies(), 1u);

    // The ring broken between the drives: the replies still arrive.
    ASSERT_TRUE(m_bus->setCable(1, false));
    Run(r, 20);
    // The cycle's topology check reports the break through the callback
    // the channel registered with the driver; the driver's check does not
    // see breaks yet, so the test raises it as that check will.
    QSMD_INSTANCE& inst = m_pMaster->m_QSMD_Instance;
    inst.usQSMD_Topology = QSMD_TOPOLOGY_DOUBLE_LINE;
    QSMD_SIII_EVENT ev{QSMD_SIII_RING_BREAK};
    ASSERT_NE(inst.rPriv.rDriverCB.fnTopologyEvent, nullptr);
    inst.rPriv.rDriverCB.fnTopologyEvent(inst.rPriv.pvUserArg, &ev);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3EventFromISR, 0);
    EXPECT_EQ(Sercos3NrtPortTblCount(), 0);
    ping(2);
    // Each drive is now reached on its own side only, and learned there.
    EXPECT_EQ(PortOf(mac0), 1);
    EXPECT_EQ(PortOf(mac1), 2);
    m_bus->slave(0)->sendEchoRequest(kMasterIp, 0x99, 2);
    Run(r, 40);
    EXPECT_EQ(m_bus->slave(0)->echoReplies(), 1u);
  });
  m_bus->stopCapture();
  if (!bTshark) {
    std::remove(file.c_str());
    GTEST_SKIP() << "tshark is not installed: capture not dissected";
  }
  EXPECT_EQ(Tshark("-r " + file + " -Y '_ws.malformed || _ws.expert.severity >= error'"), "");
  const std::string arp = Tshark("-r " + file + " -Y arp -T fields -e arp.opcode");
  const std::string icmp = Tshark("-r " + file + " -Y icmp -T fields -e icmp.type");
  EXPECT_NE(arp.find("1\n"), std::string::npos) << arp;
  EXPECT_NE(arp.find("2\n"), std::string::npos) << arp;
  EXPECT_NE(icmp.find("8\n"), std::string::npos) << icmp;
  EXPECT_NE(icmp.find("0\n"), std::string::npos) << icmp;
  std::remove(file.c_str());
}

}  // namespace
