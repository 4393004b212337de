// The controller's device component in a booted talo4 on the default
// card: the controller object is the one its component made, the
// controller connector and its bus are that component's, not the main
// component's, the controller's diagnosis hook is linked and its reset
// runs through it, and the runtime loaded the component.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Talo4Process.h"

namespace {

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string sLine; std::getline(in, sLine);) v.push_back(sLine);
  return v;
}

// What a shell function printed, up to the line that ends it.
std::vector<std::string> RunShell(Talo4Process& t, const std::string& sCommand, const std::string& sLast) {
  const size_t from = t.output().size();
  EXPECT_EQ("value = 0 = 0x0\n", t.shell(sCommand)) << sCommand;
  EXPECT_TRUE(t.waitForOutput(sLast, 30000, from)) << t.output().substr(from);
  return Lines(t.output().substr(from));
}

// The values printed after a label, in order.
std::vector<std::string> AllAfter(const std::vector<std::string>& v, const std::string& sLabel) {
  std::vector<std::string> vOut;
  for (const std::string& s : v)
    if (s.compare(0, sLabel.size(), sLabel) == 0) vOut.push_back(s.substr(sLabel.size()));
  return vOut;
}

std::string Trimmed(const std::string& s) {
  const size_t at = s.find_first_not_of(' ');
  return at == std::string::npos ? "" : s.substr(at);
}

TEST(CmpOrimQuorvaneE2E, ControllerObjectConnectorAndDiagnosisHookAreTheComponents) {
  TempCard card;
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  std::vector<std::string> v = RunShell(t, "ShowQuorvane", "Logische Adresse : ");
  EXPECT_TRUE(t.waitForOutput("Logische Adresse : 0x3a010000\n", 10000)) << t.output();

  // The minimal configuration's controller and its bus share one driver,
  // which is not the main component's.
  v = RunShell(t, "VezShowConfigConnectors", "pConnector->wType 0xc086");
  const std::vector<std::string> vTypes = AllAfter(v, "pConnector->wType ");
  const std::vector<std::string> vDrivers = AllAfter(v, "pConnector->hIoDrv ");
  ASSERT_EQ((std::vector<std::string>{"0x1000", "0xc082", "0x8086", "0xc086"}), vTypes);
  ASSERT_EQ(4u, vDrivers.size());
  EXPECT_EQ(vDrivers[0], vDrivers[1]);
  EXPECT_NE("0x0 ", vDrivers[0]);
  EXPECT_NE(vDrivers[0], vDrivers[2]);
  v = RunShell(t, "ShowCIoDrvOrim", "static_cast<IBase *>(this) ");
  const std::vector<std::string> vMain = AllAfter(v, "static_cast<IBase *>(this) ");
  ASSERT_EQ(1u, vMain.size());
  EXPECT_NE(vMain[0] + " ", vDrivers[0]);

  v = RunShell(t, "NeighboursShow", "CL_QuorvaneNeighbours::m_pfnUserResetControllerEnable");
  const std::vector<std::string> vHook = AllAfter(v, "CL_QuorvaneNeighbours::m_pfnSetResetDeviceDiagState");
  ASSERT_EQ(1u, vHook.size());
  EXPECT_EQ("set ", Trimmed(vHook[0]).substr(0, 4)) << vHook[0];
  const std::vector<std::string> vStandIn = AllAfter(v, "CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneStandIn");
  ASSERT_EQ(1u, vStandIn.size());
  EXPECT_EQ("set ", Trimmed(vStandIn[0]).substr(0, 4)) << vStandIn[0];

  // The controller's diagnosis reset goes through its component.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("DiagQuit"));
  RunShell(t, "ShowQuorvane", "Logische Adresse : ");

  EXPECT_EQ(std::string::npos, t.output().find("<cmp>CmpOrimQuorvane</cmp> NOT loaded")) << t.output();
  EXPECT_NE(std::string::npos, t.output().find("<cmp>CmpOrimQuorvane</cmp> init")) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
