// The simulated board microcontroller from the shell of a booted talo4 on
// the default card: its state, a temperature the SMBus sensor shares,
// the timers a mains loss runs and their reload, and its settings file
// kept from one start to the next.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "Talo4Process.h"

namespace {

// SimPicShow's printout, through its last line.
std::string Show(Talo4Process& t) {
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("SimPicShow"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("EEPROM checksum: 0x", &at, 10000)) << t.output();
  t.waitForOutputPast("\n", &at, 10000);
  const std::string s = t.output();
  const size_t b = s.rfind("board microcontroller: ", at);
  return b == std::string::npos ? std::string() : s.substr(b, at - b);
}

std::string Checksum(const std::string& show) {
  const size_t n = show.find("EEPROM checksum: ");
  return n == std::string::npos ? std::string() : show.substr(n, 23);
}

}  // namespace

TEST(PICE2E, TheMicrocontrollersStateTimersAndSettingsFromTheShell) {
  Talo4Process first;
  ASSERT_TRUE(first.started()) << first.output();
  ASSERT_TRUE(first.waitBootEnd()) << first.bootSeen();
  const std::string sNvram = first.workDir() + "/nvram.bin";
  ASSERT_TRUE(std::filesystem::exists(sNvram + ".pic"));
  EXPECT_EQ(std::filesystem::file_size(sNvram + ".pic"), 256u);

  std::string s = Show(first);
  EXPECT_NE(s.find("cyclic traffic"), std::string::npos) << s;
  EXPECT_NE(s.find("mains:        on"), std::string::npos) << s;
  EXPECT_NE(s.find("battery:      27000 mV, charging"), std::string::npos) << s;
  const std::string sSum = Checksum(s);
  ASSERT_FALSE(sSum.empty()) << s;

  // The I/O board's sensor is the SMBus's LM75.
  EXPECT_EQ(first.shell("SimPicTemp 1, 30"), "value = 0 = 0x0\n");
  s = Show(first);
  EXPECT_NE(s.find("LM75 30 C"), std::string::npos) << s;
  size_t at = first.output().size();
  EXPECT_EQ(first.shell("LM7582801DeviceShow 0x4A"), "value = 0 = 0x0\n");
  EXPECT_TRUE(first.waitForOutputPast("Aktuelle Temperatur             =30.0 Grad Celsius\n", &at, 10000));
  EXPECT_EQ(first.shell("SimPicTemp 7, 30"), "value = -1 = 0xffffffff\n");

  // Mains lost: the battery timer of the EEPROM's 0:02, then its
  // shutdown timer of 0:24; mains back before the end reloads both.
  EXPECT_EQ(first.shell("SimPicMains 0"), "value = 0 = 0x0\n");
  s = Show(first);
  EXPECT_NE(s.find("mains:        off"), std::string::npos) << s;
  EXPECT_NE(s.find("battery shutdown timer: running, 0:0"), std::string::npos) << s;
  EXPECT_NE(s.find("shutdown timer:         stopped, 0:24"), std::string::npos) << s;
  bool bShutdownRuns = false;
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!bShutdownRuns && std::chrono::steady_clock::now() < tEnd) {
    s = Show(first);
    bShutdownRuns = s.find("shutdown timer:         running, 0:2") != std::string::npos;
  }
  ASSERT_TRUE(bShutdownRuns) << s;
  EXPECT_NE(s.find("battery shutdown timer: stopped, 0:00"), std::string::npos) << s;
  EXPECT_EQ(first.shell("SimPicMains 1"), "value = 0 = 0x0\n");
  s = Show(first);
  EXPECT_NE(s.find("battery shutdown timer: stopped, 0:02"), std::string::npos) << s;
  EXPECT_NE(s.find("shutdown timer:         stopped, 0:24"), std::string::npos) << s;
  // The temperature functions of programs and of the system builder's
  // table are the driver's.
  at = first.output().size();
  EXPECT_EQ(first.shell("NeighboursShow"), "value = 0 = 0x0\n");
  first.waitForOutputPast("\nvalue = ", &at, 10000);
  const std::string sShow = first.output();
  for (const char* pc : {"CL_CmpOrimIecNeighbours::m_pfnLM75TempGet", "CL_CmpOrimIecNeighbours::m_pfnCPUTempGet",
                         "CL_CmpOrimIecNeighbours::m_pfnBatteryTempGet", "CL_SysBauTableNeighbours::m_pfnLM75TempGet",
                         "CL_SysBauTableNeighbours::m_pfnCPUTempGet", "CL_SysBauTableNeighbours::m_pfnBatteryTempGet"}) {
    const size_t n = sShow.rfind(std::string(pc) + " ");
    ASSERT_NE(n, std::string::npos) << pc;
    EXPECT_EQ(sShow.compare(sShow.find_first_not_of(' ', n + strlen(pc)), 4, "set "), 0) << sShow.substr(n, 120);
  }
  first.console("exit\n");
  ASSERT_NE(first.waitExit(30000), -1);
  EXPECT_EQ(first.output().find("board power cut"), std::string::npos);

  // The settings file is kept: the same checksum on the next start.
  Talo4Process second({"--nvram", sNvram});
  ASSERT_TRUE(second.started()) << second.output();
  ASSERT_TRUE(second.waitBootEnd()) << second.bootSeen();
  EXPECT_EQ(Checksum(Show(second)), sSum);
  second.console("exit\n");
  ASSERT_NE(second.waitExit(30000), -1);
}
