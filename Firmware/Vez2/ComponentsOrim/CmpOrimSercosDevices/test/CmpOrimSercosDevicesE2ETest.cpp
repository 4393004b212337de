// The Sercos slaves' device components in a booted talo4: on the default
// card all five are loaded and make nothing; with the ring example's
// master and a virtual drive system supply as boot project the supply's
// instance counts its data cycles and never an axis cycle; with a servo
// drive and an integrated servo motor on the bus their axes are made from
// their connectors and reached through the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

const char* const kComponents[] = {"CmpOrimDriveKMR48", "CmpOrimDriveDX9", "CmpOrimTVR48PS", "CmpOrimSercos3IODevice",
                                   "CmpOrimSercos3SafePLC"};

// The 32-bit word a data symbol holds, from the shell's answer.
unsigned long Word(Talo4Process& t, const std::string& sSymbol) {
  const std::string s = t.shell(sSymbol);
  const size_t at = s.rfind("= 0x");
  return at == std::string::npos ? 0xDEADBEEFul : std::stoul(s.substr(at + 4), nullptr, 16);
}

std::string NotLoadedLine(const std::string& sOutput) {
  std::istringstream in(sOutput);
  for (std::string sLine; std::getline(in, sLine);)
    for (const char* pc : kComponents)
      if (sLine.find(pc) != std::string::npos && sLine.find("NOT loaded") != std::string::npos) return sLine;
  return "";
}

// VezShowConfigConnectors' whole answer (its last block ends with the
// next command's answer: asked twice).
std::string Connectors(Talo4Process& t, const std::string& sLastType) {
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("pConnector->wType " + sLastType, 30000, from)) << t.output().substr(from);
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  return t.output().substr(from);
}

// Each counter's growth over one second, and the least growth a counter
// stepped once a bus cycle (1 ms) must show: the cycles the shortest of
// the counters' windows surely spans, less those the controller counted as lost in it, less a few the cycle
// task may still have to catch up on when read.
struct Growth {
  std::vector<unsigned long> v;
  unsigned long ulLeast = 0;
};
Growth GrowthInASecond(Talo4Process& t, const std::vector<std::string>& vCounters) {
  Growth g;
  const long long llLostA = RtpShowNumber(RtpShowOf(t), "cycles lost");
  // Each counter is read by a shell call of its own: its window lasts at
  // least from the end of its first read to the start of its second.
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> vReadA;
  for (const std::string& s : vCounters) {
    g.v.push_back(Word(t, s));
    vReadA.push_back(Clock::now());
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long long llWindowMs = 1000;
  for (size_t i = 0; i < vCounters.size(); i++) {
    const auto readB = Clock::now();
    llWindowMs = std::min<long long>(
        llWindowMs, std::chrono::duration_cast<std::chrono::milliseconds>(readB - vReadA[i]).count());
    g.v[i] = static_cast<uint32_t>(Word(t, vCounters[i]) - g.v[i]);
  }
  const long long llLostB = RtpShowNumber(RtpShowOf(t), "cycles lost");
  EXPECT_GE(llLostA, 0) << t.output();
  EXPECT_GE(llLostB, llLostA) << t.output();
  const long long llLost = llLostB - llLostA;
  if (llLost > 0) std::printf("%lld bus cycles lost to the host in the window.\n", llLost);
  const long long kCatchUp = 5;
  g.ulLeast = static_cast<unsigned long>(std::max(0ll, llWindowMs - llLost - kCatchUp));
  return g;
}

// A run of cycles over their time in phase 4 stops the motion steps, the
// data read among them, for the rest of the run; the test does not count
// on the read when the host's load caused it (the write still runs).
bool HostOverloadStoppedMotion(Talo4Process& t) {
  const bool b = ::HostOverloadStoppedMotion(RtpShowOf(t));
  if (b) std::printf("The host's load stopped the motion steps: the data read is not counted on.\n");
  return b;
}

TEST(CmpOrimSercosDevicesE2E, LoadedOnTheDefaultCardWithoutAnObject) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(NotLoadedLine(t.output()), "");
  // No connector of their types: nothing counts, no axis to show.
  for (const char* pc : {"g_ulKMR48RTDataReadRtpCount", "g_ulDx9RTDataReadRtpCount", "g_ulTVR48PSRTDataReadRtpCount",
                         "g_ulSercos3IODeviceRTDataReadRtpCount", "g_ulSercos3SafePLCRTDataReadRtpCount"})
    EXPECT_EQ(Word(t, pc), 0ul) << pc;
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowDriveDx9Par 1, 0"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("ShowDriveKMR48Par 1, 0"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.output().find("lLogischAdresse", from), std::string::npos) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// The drive system's supply configured virtual (WorkingMode 0): its object
// answers for the device, the instance takes the data cycles only.
TEST(CmpOrimSercosDevicesE2E, AVirtualSupplyCountsItsDataCyclesButNoAxisCycle) {
  TempCard card;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(
      0, card.workDir(), card.cardDir(),
      "connector Supply 0x8087 parent=SercosBus\nconnector SupplyBus 0xC087 parent=Supply\n"
      "parameter Supply 0x10000000 4 32 value=0x87010000\nparameter Supply 0x10000001 16 648 var=supply_type\n"
      "parameter Supply 0x10000003 28 96 var=supply_address\nparameter Supply 0xBF 8 32 value=0\n",
      "char supply_type[81] = \"TVR48PS\";\nuint32_t supply_address[3] = {0x8087, 0, 0};\n"));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(NotLoadedLine(t.output()), "");
  const std::string sOut = Connectors(t, "0xc087");
  const std::vector<std::string> vOwn = sercos3test::ConnectorHandles(sOut, "0xc087");
  // Listed once per answer.
  ASSERT_GE(vOwn.size(), 1u) << sOut;
  EXPECT_NE(vOwn[0], "0x0") << sOut;
  const Growth g = GrowthInASecond(
      t, {"g_ulTVR48PSRtpCount", "g_ulTVR48PSRTDataReadRtpCount", "g_ulTVR48PSRTDataWriteRtpCount"});
  const std::vector<unsigned long>& v = g.v;
  EXPECT_EQ(Word(t, "g_ulTVR48PSRtpCount"), 0ul);
  EXPECT_EQ(v[0], 0ul);
  if (!HostOverloadStoppedMotion(t)) {
    EXPECT_GE(v[1], g.ulLeast);
  }
  EXPECT_GE(v[2], g.ulLeast);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// One device connector of the type on the master's bus with its own
// connector below it, found by its topology address.
std::string SlaveDesc(const std::string& sName, const char* pcType, const char* pcPacked, int iAddress) {
  const std::string n = sName;
  return "connector " + n + " 0x" + pcType + " parent=SercosBus\nconnector " + n + "Bus 0xC" + (pcType + 1) +
         " parent=" + n + "\nparameter " + n + " 0x10000000 4 32 value=" + pcPacked + "\nparameter " + n +
         " 0x10000001 16 648 var=" + n + "_type\nparameter " + n + " 0x10000003 28 96 var=" + n +
         "_address\nparameter " + n + " 0xBF 8 32 value=1\nparameter " + n + " 0xBE 8 32 value=2\nparameter " + n +
         " 0xB5 3 16 value=" + std::to_string(iAddress) + "\n";
}

// A servo drive (instance 0 of type 0x8084) and an integrated servo
// motor (instance 0 of 0x8097) on a ring of the two simulated integrated
// drives: their components make their axes at the connectors, bind them,
// run them every cycle, and the shell shows each axis's drive.
TEST(CmpOrimSercosDevicesE2E, IntegratedAxesAreMadeFromTheirConnectors) {
  TempCard card;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(
      0, card.workDir(), card.cardDir(),
      SlaveDesc("ServoDrive", "8084", "0x84010000", 1) + SlaveDesc("Motor", "8097", "0x97010000", 2),
      "char ServoDrive_type[81] = \"TVR48DxS\";\nuint32_t ServoDrive_address[3] = {0x8084, 0, 0};\n"
      "char Motor_type[81] = \"KMR48\";\nuint32_t Motor_address[3] = {0x8097, 0, 0};\n"));
  std::ofstream(card.cardDir() + "/SIM/SERCOS3.INI", std::ios::binary | std::ios::trunc)
      << "[Bus]\r\nTopology=Ring\r\n[Drive1]\r\nAddress=1\r\nKind=IntegratedDrive\r\nVendorDeviceId=TVR48DxS-0002\r\n"
         "[Drive2]\r\nAddress=2\r\nKind=IntegratedDrive\r\nVendorDeviceId=KMR48-0001\r\n";
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(NotLoadedLine(t.output()), "");
  // Each axis's instance serves both its connectors.
  const std::string sOut = Connectors(t, "0xc097");
  for (const char* pcType : {"84", "97"}) {
    SCOPED_TRACE(pcType);
    const std::vector<std::string> vOwn = sercos3test::ConnectorHandles(sOut, std::string("0xc0") + pcType);
    const std::vector<std::string> vDevice = sercos3test::ConnectorHandles(sOut, std::string("0x80") + pcType);
    ASSERT_GE(vOwn.size(), 1u) << sOut;
    ASSERT_GE(vDevice.size(), 1u) << sOut;
    EXPECT_NE(vOwn[0], "0x0");
    EXPECT_EQ(vOwn[0], vDevice[0]);
  }
  const Growth g =
      GrowthInASecond(t, {"g_ulDx9RTDataWriteRtpCount", "g_ulKMR48RTDataWriteRtpCount", "g_ulDx9RtpCount",
                          "g_ulKMR48RtpCount", "g_ulDx9RTDataReadRtpCount", "g_ulKMR48RTDataReadRtpCount"});
  const std::vector<unsigned long>& v = g.v;
  EXPECT_GE(v[0], g.ulLeast);
  EXPECT_GE(v[1], g.ulLeast);
  if (!HostOverloadStoppedMotion(t)) {
    for (size_t i = 2; i < v.size(); i++) EXPECT_GE(v[i], g.ulLeast) << i;
  }
  // The shell reaches each axis's drive by the axis's number.
  struct Case {
    const char* pcCommand;
    const char* pcAddress;
    const char* pcDevice;
  } const cases[] = {{"ShowDriveDx9Par 1, 0", "lLogischAdresse= 0x84010000", "Member fuer IEC-Funktionen"},
                     {"ShowDriveKMR48Par 1, 0", "lLogischAdresse= 0x97010000", "Member fuer IEC-Funktionen"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcCommand);
    const size_t from = t.output().size();
    EXPECT_EQ(t.shell(c.pcCommand), "value = 0 = 0x0\n");
    EXPECT_TRUE(t.waitForOutput(c.pcAddress, 5000, from)) << t.output().substr(from);
    EXPECT_TRUE(t.waitForOutput(c.pcDevice, 5000, from)) << t.output().substr(from);
  }
  // No second axis of either kind.
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowDriveDx9Par 2, 0"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.output().find("lLogischAdresse", from), std::string::npos) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
