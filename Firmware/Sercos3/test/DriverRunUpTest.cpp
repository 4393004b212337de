// The driver alone from phase 0 to phase 4 on simulated drives: every
// step, the cyclic data of phase 4, the transition commands on the slaves
// and the capture of the whole run.
#include "DriverRunUp.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "RunUpFixture.h"
#include "kernelHost.h"
#include "tickLib.h"

namespace {

using Topology = SimSercos3Bus::Topology;
using Slave = SimSercos3Slave;

// Runs tshark through the shell and collects its standard output. Standard error is thrown away,
// so notices printed there cannot disturb a comparison with the empty string. If the pipe cannot
// be opened the result is empty too.
std::string tshark(const std::string& args) {
  std::string out;
  FILE* p = popen(("tshark " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct Bus {
  Topology topology;
  uint32_t ulCycleNs;
};

class DriverRunUpTest : public RunUpBoard, public ::testing::WithParamInterface<Bus> {
 protected:
  // True when each slave got S-0-0127 and S-0-0128 set (3) and cleared (0),
  // in this order.
  static bool CommandsSetAndCleared(Slave& s) {
    std::vector<std::pair<uint32_t, uint16_t>> seen;
    for (const Slave::Written& w : s.written()) {
      // The value has its low byte first, so data 03 00 gives 3. Writes shorter than two bytes are
      // not listed.
      if ((w.idn == Slave::S(127) || w.idn == Slave::S(128)) && w.data.size() >= 2)
        seen.emplace_back(w.idn, static_cast<uint16_t>(w.data[0] | w.data[1] << 8));
    }
    // Three writes for each command, 0, 3 and 0, those of 127 complete before those of 128. The
    // lists must be equal, so a repeated, missing or swapped write fails as well.
    const std::vector<std::pair<uint32_t, uint16_t>> want = {{127, 0}, {127, 3}, {127, 0},
                                                             {128, 0}, {128, 3}, {128, 0}};
    return seen == want;
  }
};

TEST_P(DriverRunUpTest, EveryStepSucceedsAndTheDrivesFollowTheirCommands) {
  const Bus run = GetParam();
  SimSercos3Bus::Description d = DriverRunUp::Drives(3, run.topology);
  d.p2First = 2;  // a double line: D1 and D2 on P1, D3 on P2
  m_bus->configure(d);
  InTask([&] {
    DriverRunUp::Options o;
    o.ulCycleNs = run.ulCycleNs;
    DriverRunUp r(m_inst.get(), o);
    const uint32_t ulResult = r.run();
    // Steps after a failed one were not run and still hold their initial 0, so this names just the
    // step that failed. It comes before the assertion because that one leaves the lambda.
    for (int i = 0; i < DriverRunUp::kSteps; ++i) EXPECT_EQ(r.result(i), 0u) << DriverRunUp::stepName(i);
    ASSERT_EQ(ulResult, 0u) << DriverRunUp::stepName(r.failedStep());
    EXPECT_EQ(r.recognised(), 3);
    const uint16_t usTopology = run.topology == Topology::Ring         ? QSMD_TOPOLOGY_RING
                                : run.topology == Topology::LineP2     ? QSMD_TOPOLOGY_LINE_P2
                                : run.topology == Topology::DoubleLine ? QSMD_TOPOLOGY_DOUBLE_LINE
                                                                       : QSMD_TOPOLOGY_LINE_P1;
    EXPECT_EQ(m_inst->usQSMD_Topology, usTopology);
    uint16_t usPhase = 0;
    ASSERT_EQ(QSMD_GetPhase(m_inst.get(), &usPhase), 0u);
    EXPECT_EQ(usPhase, 4);
    // Pump cycles before this count belong to the run-up and are left out of the telegram check at
    // the end.
    const uint64_t ullRunEnd = r.pump().cycles();
    // 100000, 200000 and 300000: different for each slave, so that data landing at the wrong drive
    // shows.
    for (uint16_t s = 0; s < 3; ++s) r.setCommand(s, 100000 * (s + 1));
    r.sleepMs(20 * run.ulCycleNs / 1000);
    for (uint16_t s = 0; s < 3; ++s) {
      SCOPED_TRACE(s);
      // Slave index s is the one at its configured address (Dn at n):
      // on a line on P2 the far end of the ring order comes first.
      const uint16_t usAddress = m_inst->rQSMD_DeviceList.rConfigSlaveList.ausData[s];
      // Checked before use because the bus counts slaves from 0 and the addresses start at 1:
      // address 3 is slave(2), and address 0 would wrap the unsigned subtraction.
      ASSERT_TRUE(usAddress >= 1 && usAddress <= 3) << usAddress;
      Slave& sim = *m_bus->slave(usAddress - 1u);
      EXPECT_EQ(sim.idnValue(Slave::S(47)), 100000 * (s + 1));
      EXPECT_EQ(r.feedbackControl(s) & 1, 1);
      // The drive model lags behind its command.
      EXPECT_GT(r.feedback(s), 0);
      EXPECT_LE(r.feedback(s), 100000 * (s + 1));
      EXPECT_EQ(r.feedback(s), sim.idnValue(Slave::S(51)));
      EXPECT_TRUE(CommandsSetAndCleared(sim));
      EXPECT_EQ(sim.phase(), 4);
    }
    // No telegram is lost in phase 4.
    for (const CyclePump::Record& c : r.pump().records()) {
      if (c.ullCycle >= ullRunEnd) {
        ASSERT_EQ(c.ulReadAT, 0u) << c.ullCycle;
      }
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Buses, DriverRunUpTest,
                         ::testing::Values(Bus{Topology::LineP1, 1000000}, Bus{Topology::Ring, 1000000},
                                           Bus{Topology::LineP1, 2000000}, Bus{Topology::Ring, 2000000},
                                           Bus{Topology::LineP1, 4000000}, Bus{Topology::Ring, 4000000},
                                           Bus{Topology::DoubleLine, 1000000}, Bus{Topology::LineP2, 1000000}),
                         [](const ::testing::TestParamInfo<Bus>& i) {
                           const char* pc = "Line";
                           switch (i.param.topology) {
                             case Topology::Ring: pc = "Ring"; break;
                             // The trailing underscore keeps the port number apart from the cycle
                             // time: LineOnP2_1ms.
                             case Topology::LineP2: pc = "LineOnP2_"; break;
                             case Topology::DoubleLine: pc = "DoubleLine"; break;
                             default: break;
                           }
                           // The division drops fractions, so cycles must be whole milliseconds to
                           // keep the test names distinct: 2000000 on a ring gives Ring2ms.
                           return std::string(pc) + std::to_string(i.param.ulCycleNs / 1000000) + "ms";
                         });

// Takes over the fixture but is used with TEST_F, so without a parameter: GetParam() must not be
// called in these tests.
class DriverRunUpCapture : public DriverRunUpTest {};

// On the real clock: the waits are real time, the cycle the core's.
TEST_F(DriverRunUpCapture, RealClockLineOfThreeRunsUp) {
  if (host::kernelClockMode() != host::ClockMode::Real) { GTEST_SKIP() << "needs the real clock"; }
  m_bus->configure(DriverRunUp::Drives(3));
  InTask([&] {
    DriverRunUp r(m_inst.get());
    // The elapsed ticks are compared with the tick rate, which is one second's worth: 1000 ticks
    // in this fixture.
    const uint64_t ullStart = tick64Get();
    ASSERT_EQ(r.run(), 0u) << DriverRunUp::stepName(r.failedStep());
    // The phase switches alone wait well over a second.
    EXPECT_GT(tick64Get() - ullStart, static_cast<uint64_t>(sysClkRateGet()));
    r.setCommand(1, 5000);
    r.sleepMs(50);
    EXPECT_GT(r.feedback(1), 0);
  });
}

TEST_F(DriverRunUpCapture, TheCaptureOfTheRunDissectsCleanly) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark is not installed (scripts/setup installs it): capture not dissected";
  }
  m_bus->configure(DriverRunUp::Drives(3));
  // The process id keeps test processes running side by side from writing the same file.
  const std::string file = ::testing::TempDir() + "runup-" + std::to_string(getpid()) + ".pcap";
  // Started before the run-up, since the check at the end also wants telegrams of phase 0.
  ASSERT_TRUE(m_bus->startCapture(file));
  InTask([&] {
    DriverRunUp r(m_inst.get());
    ASSERT_EQ(r.run(), 0u) << DriverRunUp::stepName(r.failedStep());
    r.sleepMs(10);
  });
  m_bus->stopCapture();
  EXPECT_EQ(tshark("-r " + file + " -Y '_ws.malformed || _ws.expert.severity >= error'"), "");
  std::istringstream in(tshark("-r " + file + " -T fields -e siii.type -e siii.mst.phase"));
  std::string line;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // Base 0 accepts both 0x04 and 4. Type 1 with phase 0x04 becomes 1/4, while 0x84 is skipped. A
    // frame without the two fields yields /0, which no lookup below asks for.
    const unsigned long ulPhase = std::strtoul(line.c_str() + tab + 1, nullptr, 0);
    if (ulPhase & 0x80) continue;  // announcements
    seen.insert(line.substr(0, tab) + "/" + std::to_string(ulPhase & 0x0F));
  }
  for (const char* type : {"0", "1"}) {
    // Ten pairs are required, 0/0 to 0/4 and 1/0 to 1/4; others in the set are not looked at.
    for (int ph = 0; ph <= 4; ++ph) EXPECT_EQ(seen.count(std::string(type) + "/" + std::to_string(ph)), 1u) << type << " " << ph;
  }
  std::remove(file.c_str());
}

}  // namespace
