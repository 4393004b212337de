// The Sercos III master's component in a booted talo4 on the default card:
// loaded, the master created for the minimal configuration's connector and
// bound to it, the phase event created, and the boot not held up by the
// master's first run-up.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

// The 32-bit word a data symbol holds, from the shell's answer.
unsigned long Word(Talo4Process& t, const std::string& sSymbol) {
  const std::string s = t.shell(sSymbol);
  const size_t at = s.rfind("= 0x");
  return at == std::string::npos ? 0 : std::stoul(s.substr(at + 4), nullptr, 16);
}

// A function's 32-bit result, from the shell's answer.
unsigned long Result(Talo4Process& t, const std::string& sLine) { return Word(t, sLine); }

std::string Hex(unsigned long ul) {
  char ac[24];
  snprintf(ac, sizeof ac, "0x%lx", ul);
  return ac;
}

// The printed lines arrive on talo4's output, possibly after the answer.
bool Printed(Talo4Process& t, const std::string& s, size_t from = 0) { return t.waitForOutput(s, 30000, from); }

bool NotLoadedReported(const std::string& sOutput) {
  std::istringstream in(sOutput);
  for (std::string sLine; std::getline(in, sLine);)
    if (sLine.find("CmpOrimSercos3") != std::string::npos && sLine.find("NOT loaded") != std::string::npos) return true;
  return false;
}

// The driver handle VezShowConfig prints for the connector of that type.
unsigned long DriverOfConnector(Talo4Process& t, const std::string& sType) {
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("VezShowConfig"), "value = 0 = 0x0\n");
  if (!Printed(t, "pConnector->wType " + sType, from)) return 0;
  const std::string s = t.output();
  const size_t at = s.find("pConnector->wType " + sType, from);
  const std::string sDrv = "pConnector->hIoDrv 0x";
  const size_t d = s.rfind(sDrv, at);
  if (d == std::string::npos || d < from) return 0;
  return std::stoul(s.substr(d + sDrv.size()), nullptr, 16);
}

void ExpectMasterBound(Talo4Process& t) {
  // The boot ends: no first run-up of the bus holds the object registry's
  // last step.
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_FALSE(NotLoadedReported(t.output())) << t.output();
  const unsigned long ulMaster = Word(t, "g_pSercos3");
  ASSERT_NE(ulMaster, 0u) << t.output();
  // The master's connector carries the component's driver, whose object
  // is the master.
  const unsigned long ulDrv = DriverOfConnector(t, "0x8086");
  ASSERT_NE(ulDrv, 0u) << t.output();
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("_ZN14CCmpOrimDeviceI17CmpOrimSercos3RowE5IShowEv " + Hex(ulDrv)), "value = 0 = 0x0\n");
  EXPECT_TRUE(Printed(t, "pInfo->szDriverName IoDrvOrimSercos3\n", from)) << t.output().substr(from);
  EXPECT_TRUE(Printed(t, "pInfo->hSpecific " + Hex(ulMaster) + "\n", from)) << t.output().substr(from);
  EXPECT_TRUE(Printed(t, "pInfo->wModuleType 0x8086\n", from)) << t.output().substr(from);
  // ... at the logical address of the minimal configuration's connector.
  EXPECT_TRUE(Printed(t, "pKel7ObjMitPar " + Hex(ulMaster) + "\n", from)) << t.output().substr(from);
  EXPECT_TRUE(Printed(t, " logadr des Obj 0x86010000\n", from)) << t.output().substr(from);
  // The phase event exists at the runtime's event manager under the
  // component's id: an open by event and provider finds the handle kept.
  const unsigned long ulEvent = Word(t, "_ZN17CmpOrimSercos3Row21s_hEventConnectSlavesE");
  EXPECT_NE(ulEvent, 0u);
  EXPECT_NE(ulEvent, 0xFFFFFFFFu);
  EXPECT_EQ(Result(t, "_Z9EventOpenjjPj 0x10001, 0x2005, 0"), ulEvent);
  EXPECT_EQ(Result(t, "_Z9EventOpenjjPj 0x10001, 0x2006, 0"), 0xFFFFFFFFu);
}

TEST(CmpOrimSercos3E2E, DefaultCardCreatesTheMasterOnItsConnector) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ExpectMasterBound(t);
  // The master's application task brings the core up after the boot.
  unsigned long ulInstance = Word(t, "g_pQSMD_InstanceForNrtDriver");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ulInstance == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ulInstance = Word(t, "g_pQSMD_InstanceForNrtDriver");
  }
  EXPECT_NE(ulInstance, 0u);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// On the board without the master core the object exists all the same;
// no core is touched.
TEST(CmpOrimSercos3E2E, OtherHardwareTypeTouchesNoCore) {
  Talo4Process t({"--hwtype", "1"});
  ASSERT_TRUE(t.started()) << t.output();
  ExpectMasterBound(t);
  // The application task has started and stays "ready" there.
  bool bReady = false;
  for (int i = 0; i < 100 && !bReady; i++) {
    const size_t from = t.output().size();
    t.shell("ShowSercos3App");
    bReady = t.waitForOutput("m_eState = 6\n", 100, from);
  }
  EXPECT_TRUE(bReady) << t.output();
  EXPECT_EQ(Word(t, "g_pQSMD_InstanceForNrtDriver"), 0u);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
