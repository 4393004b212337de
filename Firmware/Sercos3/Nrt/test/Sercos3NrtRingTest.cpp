// The IP channel over a running bus: a ring of two simulated drives run up
// to CP4 by the master driver, the channel configured in phase 2 as the
// master does it, then ARP and ping both ways through serc0, with the
// ring whole and broken (the cycle finding the break), captured at the
// core's ports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "DriverRunUp.h"
#include "NrtChannelFixture.h"
#include "QSMD_HAL.h"
#include "Sercos3.h"
#include "Sercos3Nrt.h"
#include "Sercos3CaptureCheck.h"
#include "SimSercos3Bus.h"
#include "ipcomNet.h"
#include "muxLib.h"
#include "sysLib.h"
#include "sysOrim.h"

namespace {

using Slave = SimSercos3Slave;
using Frames = std::vector<std::vector<uint8_t>>;

constexpr uint32_t kMasterIp = 0xAC140001;  // 172.20.0.1
constexpr uint8_t kMasterIpBytes[4] = {172, 20, 0, 1};

std::string Tshark(const std::string& args) { return sercos3test::RunCommand("tshark " + args + " 2>/dev/null"); }

bool IsFrom(const std::vector<uint8_t>& f, const std::vector<uint8_t>& mac, uint16_t type) {
  return f.size() >= 14 && std::equal(mac.begin(), mac.end(), f.begin() + 6) && (f[12] << 8 | f[13]) == type;
}

// A ring of two drives on the board's bus, the clock at one tick a
// millisecond, the master's driver instance initialised on the core.
class NrtRing : public NrtBoard {
 protected:
  void SetUp() override {
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(1000), 0);
    NrtBoard::SetUp();
    m_bus = m_board->chip<SimSercos3Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    m_bus->configure(DriverRunUp::Drives(2, SimSercos3Bus::Topology::Ring));
    InTask([&] {
      QSMD_HAL_ADDR a;
      QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
      ASSERT_EQ(QSMD_Initialize(&m_pMaster->m_QSMD_Instance, &a, &a), 0u);
    });
  }
  void TearDown() override {
    NrtBoard::TearDown();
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
  int m_lRate = 60;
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
    const uint32_t ip0 = 0xAC140002, ip1 = 0xAC140003;

    // ARP from serc0 for the first drive.
    ASSERT_EQ(host::ipIfSend("serc0", ArpRequest(kChannelMac, kMasterIp, ip0)), OK);
    Run(r, 30);
    Frames taken = host::ipIfTaken("serc0");
    int lArp = 0;
    for (const auto& f : taken) lArp += IsFrom(f, mac0, 0x0806) && f[21] == 2;
    EXPECT_GE(lArp, 1) << taken.size();

    // Pings to both drives; each answers, and is learned on the port it
    // answered from.
    auto ping = [&](uint16_t seq) {
      EXPECT_EQ(host::ipIfSend("serc0", EchoRequest(mac0.data(), kChannelMac, kMasterIp, ip0, seq)), OK);
      Run(r, 10);
      EXPECT_EQ(host::ipIfSend("serc0", EchoRequest(mac1.data(), kChannelMac, kMasterIp, ip1, seq)), OK);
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
    m_bus->slave(1)->sendEchoRequest(kMasterIpBytes, 0x99, 1);
    Run(r, 40);
    EXPECT_EQ(m_bus->slave(1)->echoReplies(), 1u);

    // The ring broken between the drives: the replies still arrive.
    g_lSercos3NrtErrno_Sercos3NrtTalveraS3EventFromISR = -99;
    g_szSercos3NrtErrnoDesc_Sercos3NrtTalveraS3EventFromISR[0] = '\0';
    ASSERT_GT(Sercos3NrtPortTblCount(), 0);
    ASSERT_TRUE(m_bus->setCable(1, false));
    Run(r, 20);
    // The cycle's topology check has seen the double line and told the
    // channel through the callback it registered with the driver: the
    // port table was emptied.
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.usQSMD_Topology, QSMD_TOPOLOGY_DOUBLE_LINE);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3EventFromISR, 0);
    EXPECT_EQ(Sercos3NrtPortTblCount(), 0);
    ping(2);
    // Each drive is now reached on its own side only, and learned there.
    EXPECT_EQ(PortOf(mac0), 1);
    EXPECT_EQ(PortOf(mac1), 2);
    m_bus->slave(0)->sendEchoRequest(kMasterIpBytes, 0x99, 2);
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
