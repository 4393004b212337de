// The firmware's own traffic over the IP channel on a running bus: UDP
// sockets, ping and ARP, and firmware puts to a drive's TFTP server with
// the reset telegram that makes the drive take its new firmware.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DriverRunUp.h"
#include "NrtChannelFixture.h"
#include "QSMD_HAL.h"
#include "Sercos3.h"
#include "Sercos3Nrt.h"
#include "SimSercos3Bus.h"
#include "card.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "kernelHostClocked.h"
#include "routeSock.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

using Slave = SimSercos3Slave;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMasterIp = 0xAC140001;  // 172.20.0.1
constexpr uint32_t kDriveIp = 0xAC140002;   // 172.20.0.2
constexpr uint32_t kKmrIp = 0xAC140003;     // 172.20.0.3, the integrated drive

sockaddr_in Addr(uint32_t a, uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(a);
  return in;
}
const sockaddr* Sa(const sockaddr_in& in) { return reinterpret_cast<const sockaddr*>(&in); }

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A drive file: the header (its length in 16-bit words first), then the image.
Bytes DriveImage(const std::string& devType, size_t bytes, const std::string& version = "144CE4") {
  std::string h = "Version: " + version + "\nDevType: " + devType + "\nDescription: Drive Firmware\n";
  if (h.size() % 2) h += '\n';
  Bytes f = {static_cast<uint8_t>(h.size() / 2), static_cast<uint8_t>(h.size() / 2 >> 8)};
  f.insert(f.end(), h.begin(), h.end());
  for (size_t k = 0; f.size() < bytes; ++k) f.push_back(static_cast<uint8_t>(k * 13));
  return f;
}

// A line of a drive (172.20.0.2) and an integrated drive "KMR48" at
// firmware V01.33.04.00 (172.20.0.3) run up to CP4, the IP channel
// configured as the master does it.
class NrtUdp : public NrtBoard {
 protected:
  void SetUp() override {
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(1000), 0);
    NrtBoard::SetUp();
    char tmpl[] = "/tmp/o3nrtudpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_card = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
    m_bus = m_board->chip<SimSercos3Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    SimSercos3Bus::Description d = DriverRunUp::Drives(2, SimSercos3Bus::Topology::LineP1);
    d.slaves[1].kind = Slave::Kind::IntegratedDrive;
    d.slaves[1].vendorDeviceId = "KMR48";
    d.slaves[1].firmware = "V01.33.04.00";
    for (uint8_t i = 0; i < 2; ++i) {
      SimSercos3Bus::SlaveSpec& s = d.slaves[i];
      s.hasIp = true;
      const uint8_t ip[4] = {172, 20, 0, static_cast<uint8_t>(2 + i)}, mask[4] = {255, 255, 252, 0};
      std::memcpy(s.ip, ip, 4);
      std::memcpy(s.mask, mask, 4);
    }
    m_bus->configure(d);
    InTask([&] {
      QSMD_HAL_ADDR a;
      QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
      ASSERT_EQ(QSMD_Initialize(&m_pMaster->m_QSMD_Instance, &a, &a), 0u);
    });
  }
  void TearDown() override {
    NrtBoard::TearDown();
    sysClkRateSet(m_lRate);
    std::system(("rm -rf " + m_card).c_str());
  }

  // Runs the bus to CP4, then body in a task of its own while the bus runs
  // and the channel's interrupt is taken every millisecond.
  void OnBus(const std::function<void()>& body, unsigned maxMs = 60000, bool backToCp0 = false) {
    InTask([&] {
      DriverRunUp::Options o;
      o.ulNrtUs = 300;
      DriverRunUp r(&m_pMaster->m_QSMD_Instance, o);
      ASSERT_EQ(r.run(DriverRunUp::kPhase2), 0u) << DriverRunUp::stepName(r.failedStep());
      g_pQSMD_InstanceForNrtDriver = &m_pMaster->m_QSMD_Instance;
      ASSERT_EQ(Sercos3NrtConfig(), 0);
      ASSERT_EQ(m_pMaster->CalcIdentificationParams(), 0);
      ASSERT_EQ(r.run(), 0u) << DriverRunUp::stepName(r.failedStep());
      if (backToCp0) {
        // As the master does before it replaces a device.
        uint16_t* pusList = nullptr;
        ASSERT_EQ(r.untilDone([&](QSMD_FUNC_STATE* st) { return QSMD_SetPhase0(&m_pMaster->m_QSMD_Instance, st, &pusList); }),
                  0u);
        uint16_t usPhase = 99;
        QSMD_GetPhase(&m_pMaster->m_QSMD_Instance, &usPhase);
        EXPECT_EQ(usPhase, 0);
      }
      EXPECT_TRUE(host::runClocked(body, maxMs, [] { Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl); }));
    });
  }
  Slave& Kmr() { return *m_bus->slave(1); }
  std::string KmrFirmware() { return Text(Kmr().idnData(Slave::S(1300, 0, 9))); }
  void WriteCard(const std::string& name, const Bytes& b) {
    std::ofstream(m_card + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A reset telegram naming mac, broadcast to the bus network's port 35021.
  static void SendReset(const Bytes& mac) {
    Bytes t = {0x50, 0x87, 0x41, 0x25, 97, 0, 0, 0, 0xE8, 0x03, 0, 0, 1, 0};
    t.insert(t.end(), mac.begin(), mac.end());
    const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ASSERT_EQ(vx::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    EXPECT_EQ(vx::sendto(s, t.data(), t.size(), 0, Sa(Addr(0xAC1403FF, 35021)), sizeof(sockaddr_in)),
              static_cast<ssize_t>(t.size()));
    vx::close(s);
  }

  SimSercos3Bus* m_bus = nullptr;
  std::string m_card;
  int m_lRate = 60;
};

TEST_F(NrtUdp, DatagramsReachADriveAndItsAnswerComesBackWithItsAddress) {
  OnBus([&] {
    const int s = vx::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    ASSERT_EQ(vx::bind(s, Sa(Addr(kMasterIp, 5000)), sizeof(sockaddr_in)), 0);
    ASSERT_EQ(vx::sendto(s, "data", 4, 0, Sa(Addr(kKmrIp, 7000)), sizeof(sockaddr_in)), 4);
    taskDelay(20);
    std::vector<Slave::Datagram> got = Kmr().udpTaken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Text(got[0].data), "data");
    EXPECT_EQ(Bytes(got[0].src, got[0].src + 4), (Bytes{172, 20, 0, 1}));
    EXPECT_EQ(got[0].srcPort, 5000);
    EXPECT_EQ(got[0].dstPort, 7000);

    const uint8_t master[4] = {172, 20, 0, 1};
    Kmr().sendUdp(master, 7000, 5000, {'o', 'k'});
    char buf[16];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ASSERT_EQ(vx::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len), 2);
    EXPECT_EQ(std::string(buf, 2), "ok");
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), kKmrIp);
    EXPECT_EQ(ntohs(from.sin_port), 7000);

    // The bus network's broadcast: refused without the option, then to everyone.
    EXPECT_EQ(vx::sendto(s, "all", 3, 0, Sa(Addr(0xAC1403FF, 7001)), sizeof(sockaddr_in)), -1);
    EXPECT_EQ(errno, EACCES);
    const int on = 1;
    ASSERT_EQ(vx::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    ASSERT_EQ(vx::sendto(s, "all", 3, 0, Sa(Addr(0xAC1403FF, 7001)), sizeof(sockaddr_in)), 3);
    taskDelay(20);
    for (size_t i = 0; i < 2; ++i) {
      got = m_bus->slave(i)->udpTaken();
      ASSERT_EQ(got.size(), 1u) << i;
      EXPECT_EQ(Text(got[0].data), "all") << i;
    }

    // A host socket on the listen address and the bus network never meet.
    const int h = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(h, 0);
    sockaddr_in lo = Addr(INADDR_LOOPBACK, 0);
    ASSERT_EQ(::bind(h, Sa(lo), sizeof lo), 0);
    socklen_t loLen = sizeof lo;
    ::getsockname(h, reinterpret_cast<sockaddr*>(&lo), &loLen);
    ::sendto(h, "x", 1, MSG_DONTWAIT, Sa(Addr(kMasterIp, 5000)), sizeof(sockaddr_in));
    EXPECT_EQ(vx::sendto(s, "x", 1, 0, Sa(lo), sizeof lo), -1);
    EXPECT_EQ(errno, ENETUNREACH);
    taskDelay(20);
    EXPECT_EQ(vx::recvfrom(s, buf, sizeof buf, MSG_DONTWAIT, nullptr, nullptr), -1);
    EXPECT_EQ(::recv(h, buf, sizeof buf, MSG_DONTWAIT), -1);
    ::close(h);
    vx::close(s);
  });
}

TEST_F(NrtUdp, PingAndArpReachTheDrivesOnly) {
  OnBus([&] {
    EXPECT_EQ(ping("-silent 172.20.0.3", 1, 0), OK);
    ULONG start = tickGet();
    EXPECT_EQ(ping("-silent 172.20.0.200", 1, 0), ERROR);
    EXPECT_GE(tickGet() - start, 1000u);
    EXPECT_LE(tickGet() - start, 1020u);
    char a0[] = "ping", a1[] = "-silent", a2[] = "172.20.0.2";
    char* argv[] = {a0, a1, a2};
    EXPECT_EQ(ipnet_cmd_ping(3, argv), 0);
    host::arpCacheFlush();
    char mac[6] = {};
    ASSERT_EQ(arpResolve("172.20.0.3", mac, 1, 20), OK);
    EXPECT_EQ(Bytes(mac, mac + 6), Kmr().idnData(Slave::S(1019)));
    start = tickGet();
    EXPECT_EQ(arpResolve("172.20.0.200", mac, 1, 1), ERROR);
    EXPECT_LE(tickGet() - start, 2u);
    EXPECT_EQ(ping("-silent 127.0.0.1", 1, 0), ERROR);  // the host is no network of the stack
  });
}

TEST_F(NrtUdp, InPhase0ADriveStillAnswersPing) {
  OnBus([] { EXPECT_EQ(ping("-silent 172.20.0.3", 1, 0), OK); }, 5000, true);
}

TEST_F(NrtUdp, AFirmwarePutIsTakenOnlyWholeChecked) {
  const struct {
    const char* what;
    Bytes image;
    const char* local;
    const char* remote;
    bool cut;
    bool reset;
    int result;
    const char* console;  // said by the drive, or ""
    const char* firmware;  // S-0-1300.0.9 at the end
  } cases[] = {
      {"taken at the reset", DriveImage("KMR48/", 100000), "FW.DAT", "OrimTftpCommand_Update", false, true, 0,
       "firmware T01.33.04.04 taken", "T01.33.04.04"},
      {"no reset", DriveImage("KMR48/", 100000), "FW.DAT", "OrimTftpCommand_Update", false, false, 0, "",
       "V01.33.04.00"},
      {"another family", DriveImage("TVR48/", 20000), "FW.DAT", "OrimTftpCommand_Update", false, true, 0,
       "firmware kept: family", "V01.33.04.00"},
      {"no header", Bytes(3000, 0x41), "FW.DAT", "OrimTftpCommand_Update", false, true, 0, "firmware kept: image",
       "V01.33.04.00"},
      {"another file name", DriveImage("KMR48/", 2000), "FW.DAT", "fw.bin", false, false, 2, "", "V01.33.04.00"},
      {"cut", DriveImage("KMR48/", 100000), "FW.DAT", "OrimTftpCommand_Update", true, true, 9,
       "firmware kept: time-out", "V01.33.04.00"},
      {"not a card file", DriveImage("KMR48/", 2000), "../x", "OrimTftpCommand_Update", false, false, -1, "",
       "V01.33.04.00"},
  };
  OnBus(
      [&] {
        for (const auto& c : cases) {
          Kmr().setIdnData(Slave::S(1300, 0, 9), {'V', '0', '1', '.', '3', '3', '.', '0', '4', '.', '0', '0'});
          WriteCard("FW.DAT", c.image);
          if (c.cut) {
            g_ulSimSercos3TftpCutAddress = 2;
            taskDelay(2);  // the bus looks at its controls every tick
          }
          ::testing::internal::CaptureStdout();
          EXPECT_EQ(iptftp_client_put("172.20.0.3", c.local, c.remote, 1, 0), c.result) << c.what;
          taskDelay(5100);  // past the drive's transfer time-out
          if (c.reset) {
            SendReset(Kmr().idnData(Slave::S(1019)));
            taskDelay(100);
            if (c.result == 0 && std::string(c.console).find("taken") != std::string::npos) {
              EXPECT_TRUE(Kmr().restarting()) << c.what;
              EXPECT_NE(ping("-silent 172.20.0.3", 1, 0), OK) << c.what;  // no IP while it restarts
            }
            taskDelay(5000);
          }
          const std::string out = ::testing::internal::GetCapturedStdout();
          if (*c.console) {
            EXPECT_NE(out.find(c.console), std::string::npos) << c.what << ": " << out;
          }
          EXPECT_EQ(out.find("firmware kept") != std::string::npos,
                    std::string(c.console).find("kept") != std::string::npos)
              << c.what << ": " << out;
          EXPECT_EQ(KmrFirmware(), c.firmware) << c.what;
          EXPECT_FALSE(Kmr().restarting()) << c.what;
        }
      },
      400000);
  EXPECT_EQ(Kmr().ipDropped(), 0u);
}

TEST_F(NrtUdp, TheTakenFirmwareComesBackFromItsStoreWhenTheDriveStartsAgain) {
  const std::string nvram = m_card + "/nvram.bin";
  SimSercos3Bus::Description d = DriverRunUp::Drives(2, SimSercos3Bus::Topology::LineP1);
  d.slaves[1].kind = Slave::Kind::IntegratedDrive;
  d.slaves[1].vendorDeviceId = "KMR48";
  d.slaves[1].firmware = "V01.33.04.00";
  d.slaves[1].serialNumber = "SN7";
  d.slaves[1].hasIp = true;
  const uint8_t ip[4] = {172, 20, 0, 3}, mask[4] = {255, 255, 252, 0};
  std::memcpy(d.slaves[1].ip, ip, 4);
  std::memcpy(d.slaves[1].mask, mask, 4);
  d.slaves[1].restartMs = 1000;
  m_bus->keepStateBeside(nvram.c_str());
  m_bus->configure(d);
  WriteCard("FW.DAT", DriveImage("KMR48/", 30000));
  OnBus([&] {
    ASSERT_EQ(iptftp_client_put("172.20.0.3", "FW.DAT", "OrimTftpCommand_Update", 1, 0), 0);
    EXPECT_TRUE(std::ifstream(nvram + ".fw-SN7.new").good());
    EXPECT_FALSE(std::ifstream(nvram + ".fw-SN7").good());
    SendReset(Kmr().idnData(Slave::S(1019)));
    taskDelay(500);
    EXPECT_EQ(KmrFirmware(), "V01.33.04.00");  // still restarting
    taskDelay(600);
    EXPECT_EQ(KmrFirmware(), "T01.33.04.04");
  });
  std::ifstream f(nvram + ".fw-SN7", std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(f, line));
  EXPECT_EQ(line, "T01.33.04.04");
  EXPECT_FALSE(std::ifstream(nvram + ".fw-SN7.new").good());
  // Built anew from the same description: the store's firmware, not the section's.
  m_bus->configure(d);
  EXPECT_EQ(KmrFirmware(), "T01.33.04.04");
}

}  // namespace
