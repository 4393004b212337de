// The exchange of all devices on a running bus back in phase 0: three
// simulated integrated drives take one drive file over TFTP, restart at
// the reset telegram and are pinged back, each reporting its version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "DriverRunUp.h"
#include "FastDeviceReplacementD1D2.h"
#include "FastDeviceReplacementExchange.h"
#include "FastDeviceReplacementSlave.h"
#include "FastDeviceReplacementUtility.h"
#include "FdrTestSupport.h"
#include "NrtChannelFixture.h"
#include "QSMD_HAL.h"
#include "Sercos3Nrt.h"
#include "Sercos3CaptureCheck.h"
#include "SimSercos3Bus.h"
#include "card.h"
#include "ipcomNet.h"
#include "kernelHostClocked.h"
#include "semLib.h"
#include "sysLib.h"

namespace {

using SimSlave = SimSercos3Slave;
using Slave = CL_FastDeviceReplacementSlave;
using U = CL_FastDeviceReplacementUtility;
using Bytes = std::vector<uint8_t>;

constexpr const char* kFileDir = "ide0:\\QSYSTEM\\FirmwareDatabase/D2";
constexpr uint32_t kFileVersion = 0x144CE4;  // T01.33.04.04

// A drive file: the header (its length in 16-bit words first), then the image.
Bytes DriveImage(size_t bytes) {
  std::string h = "Version: 144CE4\nDevType: KMR48/\nDescription: Drive Firmware\n";
  if (h.size() % 2) h += '\n';
  Bytes f = {static_cast<uint8_t>(h.size() / 2), static_cast<uint8_t>(h.size() / 2 >> 8)};
  f.insert(f.end(), h.begin(), h.end());
  for (size_t k = 0; f.size() < bytes; ++k) f.push_back(static_cast<uint8_t>(k * 13));
  return f;
}

// The ping command, with one device that never answers.
const char* s_pcSilent = nullptr;
int PingButOne(int argc, char** argv) {
  if (argc == 3 && s_pcSilent != nullptr && std::strcmp(argv[2], s_pcSilent) == 0) return -1;
  return ipnet_cmd_ping(argc, argv);
}

struct Case {
  const char* pcWhat;
  int lCutIndex;        // the device whose transfer is cut, -1 none
  int lSilentIndex;     // the device that never answers, -1 none
  bool bSuccess;
  const char* apcFirmware[3];  // S-0-1300.0.9 at the end
  const char* apcReport[3];    // the message for each device
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.pcWhat; }

// Three integrated drives "KMR48" at V01.33.04.00 (172.20.0.2 to .4, each
// with a firmware store), run up to CP4 and back to CP0 as the master does
// before a replacement, one drive file on the card.
class FdrOnBus : public NrtBoard, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(1000), 0);
    NrtBoard::SetUp();
    char tmpl[] = "/tmp/o7fdrbusXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_card = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
    std::system(("mkdir -p " + m_card + "/QSYSTEM/FirmwareDatabase/D2").c_str());
    m_file = DriveImage(70000);
    std::ofstream(m_card + "/QSYSTEM/FirmwareDatabase/D2/KMR48.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(m_file.data()), static_cast<std::streamsize>(m_file.size()));
    m_bus = m_board->chip<SimSercos3Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    SimSercos3Bus::Description d = DriverRunUp::Drives(3, SimSercos3Bus::Topology::LineP1);
    for (uint8_t i = 0; i < 3; ++i) {
      SimSercos3Bus::SlaveSpec& s = d.slaves[i];
      s.kind = SimSlave::Kind::IntegratedDrive;
      s.vendorDeviceId = "KMR48";
      s.firmware = "V01.33.04.00";
      s.serialNumber = "SN" + std::to_string(i);
      s.hasIp = true;
      const uint8_t ip[4] = {172, 20, 0, static_cast<uint8_t>(2 + i)}, mask[4] = {255, 255, 252, 0};
      std::memcpy(s.ip, ip, 4);
      std::memcpy(s.mask, mask, 4);
      Adjust(s, i);
    }
    m_bus->keepStateBeside((m_card + "/nvram.bin").c_str());
    m_bus->configure(d);
    InTask([&] {
      QSMD_HAL_ADDR a;
      QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
      ASSERT_EQ(QSMD_Initialize(&m_pMaster->m_QSMD_Instance, &a, &a), 0u);
      m_pController = std::make_unique<fdrtest::Controller>();
    });
  }
  void TearDown() override {
    U::s_pfnPingCommand = ipnet_cmd_ping;
    s_pcSilent = nullptr;
    g_ulSimSercos3TftpCutAddress = 0;
    InTask([&] { m_pController.reset(); });
    NrtBoard::TearDown();
    sysClkRateSet(m_lRate);
    std::system(("rm -rf " + m_card).c_str());
  }

  // What a fixture of its own changes of drive i.
  virtual void Adjust(SimSercos3Bus::SlaveSpec&, uint8_t) {}

  // Runs the bus to CP4 and back to CP0, then body in a task of its own
  // while the channel's interrupt is taken every millisecond.
  void InPhase0(const std::function<void()>& body, unsigned maxMs) {
    InTask([&] {
      DriverRunUp::Options o;
      o.ulNrtUs = 300;
      DriverRunUp r(&m_pMaster->m_QSMD_Instance, o);
      ASSERT_EQ(r.run(DriverRunUp::kPhase2), 0u) << DriverRunUp::stepName(r.failedStep());
      g_pQSMD_InstanceForNrtDriver = &m_pMaster->m_QSMD_Instance;
      ASSERT_EQ(Sercos3NrtConfig(), 0);
      ASSERT_EQ(m_pMaster->CalcIdentificationParams(), 0);
      ASSERT_EQ(r.run(), 0u) << DriverRunUp::stepName(r.failedStep());
      uint16_t* pusList = nullptr;
      ASSERT_EQ(r.untilDone([&](QSMD_FUNC_STATE* st) { return QSMD_SetPhase0(&m_pMaster->m_QSMD_Instance, st, &pusList); }),
                0u);
      EXPECT_TRUE(host::runClocked(body, maxMs, [] { Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl); }));
    });
  }
  std::string Firmware(int i) {
    const Bytes b = m_bus->slave(static_cast<size_t>(i))->idnData(SimSlave::S(1300, 0, 9));
    return std::string(b.begin(), b.end());
  }
  // The MAC text the configuration information gives for a device.
  std::string MacText(int i) {
    const Bytes m = m_bus->slave(static_cast<size_t>(i))->idnData(SimSlave::S(1019));
    char ac[32] = {};
    if (m.size() >= 6) std::snprintf(ac, sizeof ac, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return ac;
  }
  std::string Store(int i) {
    std::ifstream f(m_card + "/nvram.bin.fw-SN" + std::to_string(i), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  SimSercos3Bus* m_bus = nullptr;
  std::string m_card;
  Bytes m_file;
  std::unique_ptr<fdrtest::Controller> m_pController;
  int m_lRate = 60;
};

TEST_P(FdrOnBus, EveryDeviceTakesTheFileAndReportsItsVersion) {
  const Case& c = GetParam();
  if (c.lSilentIndex >= 0) {
    static std::string s_strSilent;
    s_strSilent = "172.20.0." + std::to_string(2 + c.lSilentIndex);
    s_pcSilent = s_strSilent.c_str();
    U::s_pfnPingCommand = PingButOne;
  }
  if (c.lCutIndex >= 0) g_ulSimSercos3TftpCutAddress = static_cast<uint32_t>(c.lCutIndex + 1);
  fdrtest::TestFile file(kFileVersion, "KMR48.dat", kFileDir);
  SEM_ID sem = semCCreate(SEM_Q_PRIORITY, 9);
  CL_FastDeviceReplacementExchange x;
  const std::string strCapture = m_card + "/bus.pcap";
  const bool bCapture = c.lCutIndex < 0 && c.lSilentIndex < 0;
  ::testing::internal::CaptureStdout();
  InPhase0(
      [&] {
        if (bCapture) {
          ASSERT_TRUE(m_bus->startCapture(strCapture));
        }
        std::vector<Slave*> v;
        for (uint32_t i = 0; i < 3; i++)
          v.push_back(new Slave("172.20.0." + std::to_string(2 + i), MacText(static_cast<int>(i)), &file,
                                S_LogicalAddress{0x8097, i + 1, 0}, sem));
        fdrtest::Messages();
        EXPECT_TRUE(x.OnPhase0(v));
        for (Slave* p : v) delete p;
        if (bCapture) m_bus->stopCapture();
      },
      c.lSilentIndex >= 0 ? 400000 : 120000);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(x.GetSuccess(), c.bSuccess);
  std::vector<std::string> vExpected;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Firmware(i), c.apcFirmware[i]) << i;
    vExpected.push_back(c.apcReport[i]);
    if (Firmware(i) == "T01.33.04.04") {
      // The device holds the file byte for byte.
      const std::string strStore = Store(i);
      EXPECT_EQ(strStore, "T01.33.04.04\n" + std::string(m_file.begin(), m_file.end())) << i;
    }
  }
  // A device whose transfer failed is not restarted for nothing.
  EXPECT_EQ(out.find("firmware kept: no image"), std::string::npos) << out;
  std::vector<std::string> vGot = fdrtest::Messages();
  std::sort(vGot.begin(), vGot.end());
  std::sort(vExpected.begin(), vExpected.end());
  EXPECT_EQ(vGot, vExpected);
  int lTokens = 0;
  while (semTake(sem, NO_WAIT) == OK) lTokens++;
  EXPECT_EQ(lTokens, 9);
  semDelete(sem);
  if (bCapture) {
    // One reset telegram of 32 bytes to 172.20.3.255:35021 naming the
    // three devices in list order (a frame shows at every port it passes).
    Bytes vExpected = {0x50, 0x87, 0x41, 0x25, 97, 0, 0, 0, 0xE8, 0x03, 0, 0, 3, 0};
    for (int i = 0; i < 3; i++) {
      const Bytes m = m_bus->slave(static_cast<size_t>(i))->idnData(SimSlave::S(1019));
      vExpected.insert(vExpected.end(), m.begin(), m.end());
    }
    std::set<std::vector<uint8_t>> sResets;
    for (const std::vector<uint8_t>& f : sercos3test::CaptureFrames(strCapture)) {
      // Ethernet, IPv4 (no options), UDP to port 35021.
      if (f.size() < 42 || f[12] != 0x08 || f[13] != 0x00 || f[23] != 17 || f[36] != 0x88 || f[37] != 0xCD) continue;
      EXPECT_EQ(Bytes(f.begin() + 30, f.begin() + 34), (Bytes{172, 20, 3, 255}));
      sResets.insert(std::vector<uint8_t>(f.begin() + 42, f.begin() + 42 + (f[38] << 8 | f[39]) - 8));
    }
    EXPECT_EQ(sResets, std::set<std::vector<uint8_t>>{vExpected});
  }
}

// The drive family of the integrated drives on the same bus, from the
// devices' own identification: the first drive, on a firmware too old to
// report its MAC, answers the third ping and is resolved by ARP; the
// second already runs the file's version; the third reports its MAC.
class FdrDatabaseOnBus : public FdrOnBus {
 protected:
  void Adjust(SimSercos3Bus::SlaveSpec& s, uint8_t i) override {
    s.vendorCode = 1;
    s.firmware = i == 0 ? "V01.33.03.00" : i == 1 ? "T01.33.04.04" : "V01.33.04.00";
  }
  // The entry the configuration information holds for drive i.
  void Fill(tSercos3ConfigInfoEntry& e, int i) {
    const Bytes vVendor = m_bus->slave(static_cast<size_t>(i))->idnData(SimSlave::S(1300, 0, 3));
    const Bytes vId = m_bus->slave(static_cast<size_t>(i))->idnData(SimSlave::S(1300, 0, 5));
    e.stLogicalAddress = S_LogicalAddress{0x8097, static_cast<uint32_t>(i + 1), 0};
    e.VendorCode = static_cast<uint16_t>(vVendor.size() >= 2 ? vVendor[0] | vVendor[1] << 8 : 0);
    e.WorkingState = 1;
    std::snprintf(e.VendorDeviceId, sizeof e.VendorDeviceId, "%s", std::string(vId.begin(), vId.end()).c_str());
    std::snprintf(e.FW_Version, sizeof e.FW_Version, "%s", Firmware(i).c_str());
    std::snprintf(e.IPAddress, sizeof e.IPAddress, "172.20.0.%d", (2 + i) & 0xFF);
    // What a drive of older firmware reports is no address.
    std::snprintf(e.MACAddress, sizeof e.MACAddress, "%s", i == 0 ? "" : MacText(i).c_str());
  }
};

int s_lFailedPings = 0;
int PingAnsweringTheThird(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[2], "172.20.0.2") == 0 && s_lFailedPings < 2) {
    s_lFailedPings++;
    return -1;
  }
  return ipnet_cmd_ping(argc, argv);
}

TEST_F(FdrDatabaseOnBus, TheDriveFamilyFindsTheDrivesThatNeedTheCardsFile) {
  auto pSci = std::make_unique<tSercos3ConfigInfo>();
  pSci->NumOfEntries = 3;
  s_lFailedPings = 0;
  U::s_pfnPingCommand = PingAnsweringTheThird;
  std::vector<std::string> vSlaves;
  bool bResult = false;
  InPhase0(
      [&] {
        for (int i = 0; i < 3; i++) Fill(pSci->aSCIEntry[i], i);
        std::vector<std::string> vIds = {strVENDOR_DEVICE_ID_INTEGRATED_TESSAL_48_DRIVE};
        fdrtest::Messages();
        CL_FastDeviceReplacementD1D2 family("ide0:\\QSYSTEM\\FirmwareDatabase/D2", strDEV_TYPE_IN_FW_FILE_KMR48,
                                            strD1D2_FILE_SUFFIX, vIds, pSci.get());
        bResult = family.OnPhase2();
        for (Slave* p : family.GetSlaves()) {
          vSlaves.push_back(p->GetIPAddress() + " " + p->GetMACAddress() + " " +
                            U::VersionToString(p->GetFirmwareFile()->GetVersion()));
          delete p;
        }
      },
      60000);
  EXPECT_TRUE(bResult);
  EXPECT_EQ(s_lFailedPings, 2);
  EXPECT_EQ(vSlaves, (std::vector<std::string>{"172.20.0.2 " + MacText(0) + " T01.33.04.04",
                                               "172.20.0.4 " + MacText(2) + " T01.33.04.04"}));
  EXPECT_EQ(fdrtest::Messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdrOnBus,
    ::testing::Values(
        Case{"all", -1, -1, true,
             {"T01.33.04.04", "T01.33.04.04", "T01.33.04.04"},
             {"330 {8097,1,0} 1 T01.33.04.04", "330 {8097,2,0} 1 T01.33.04.04", "330 {8097,3,0} 1 T01.33.04.04"}},
        Case{"one never answers", -1, 1, true,
             {"T01.33.04.04", "T01.33.04.04", "T01.33.04.04"},
             {"330 {8097,1,0} 1 T01.33.04.04", "331 {8097,2,0} 1 no ping/13", "330 {8097,3,0} 1 T01.33.04.04"}},
        Case{"one transfer cut", 1, -1, false,
             {"T01.33.04.04", "V01.33.04.00", "T01.33.04.04"},
             {"330 {8097,1,0} 1 T01.33.04.04", "331 {8097,2,0} 1 tftp err/09", "330 {8097,3,0} 1 T01.33.04.04"}}),
    [](const ::testing::TestParamInfo<Case>& i) {
      std::string s = i.param.pcWhat;
      std::replace(s.begin(), s.end(), ' ', '_');
      return s;
    });

}  // namespace
