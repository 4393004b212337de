// The drive's display in a booted talo4: the ring example's generic axes,
// enabled by their application, shown by level through the kernel shell.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

// Saves the message log until it holds the text, at most ms long.
bool LogHolds(Talo4Process& t, const std::string& sCard, const std::string& sText, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (t.shell("MsgLogSave \"DRVSHOW\", 0") == "value = 0 = 0x0\n" &&
        sercos3test::FileText(sCard + "/DRVSHOW.MEL").find(sText) != std::string::npos)
      return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// What one shell command printed, up to and including the text it ends
// with ("" when that did not come).
std::string Printed(Talo4Process& t, const std::string& sCommand, const std::string& sLast) {
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell(sCommand), "value = 0 = 0x0\n") << sCommand;
  if (!t.waitForOutput(sLast, 5000, from)) return "";
  const std::string s = t.output().substr(from);
  return s.substr(0, s.find(sLast) + sLast.size());
}

TEST(DriveShowE2E, TheRingAxisDriveByLevel) {
  TempCard card;
  sercos3test::WriteAxesApp(card.workDir());
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(), sercos3test::kAxesDesc));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  ASSERT_TRUE(LogHolds(t, card.cardDir(), "CP4", 30000));
  // Axis 1 stands under control.
  bool bStands = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!bStands && std::chrono::steady_clock::now() < end) {
    const size_t from = t.output().size();
    t.shell("DriveSercDrvShow 0");
    bStands = t.waitForOutput(" axisState=", 3000, from) &&
              t.output().find("slaveType=1 axisState=3", from) != std::string::npos;
    if (!bStands) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(bStands) << t.output();

  const std::string sHeader =
      "\n-------------------------------------\nlLogischAdresse= 0x66010000\n-------------------------------------\n";
  std::string s = Printed(t, "ShowDriveOrimPar 0x66010000, 0x100", "m_ulDrivePosDelayNS= ");
  EXPECT_NE(s.find(sHeader + "GetEncoderPosition()= "), std::string::npos) << s;
  EXPECT_NE(s.find("\nm_dRefPos= 0.000000\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("Konstanten"), std::string::npos) << s;

  s = Printed(t, "ShowDriveOrimPar 0x66010000, 0x400", "Simuliertes Statuswort= 0x");
  EXPECT_NE(s.find("Statuswort      P(405)= 0xC008\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("lLogischAdresse"), std::string::npos) << s;

  s = Printed(t, "ShowDriveOrimPar 0x66010000, 0x200", "SSLAVE_HW_VERSION_DEFAULT= HW_VERSION_DEFAULT  \n");
  EXPECT_NE(s.find("Konstanten\n"), std::string::npos) << s;
  EXPECT_NE(s.find("\nDRV_FEEDBACKRESOLUTION_DEFAULT= 524288\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("lLogischAdresse"), std::string::npos) << s;

  // Level 0: every section, the header first.
  s = Printed(t, "ShowDriveOrimPar 0x66010000, 0", "Simuliertes Statuswort= 0x");
  EXPECT_NE(s.find(sHeader + "interne Member\n"), std::string::npos) << s;
  for (const char* pc : {"Umrechungsfaktoren\n", "Overload\nm_bOverload= false\n", "GetEncoderPosition()= ",
                         "Konstanten\n", "Steuerwort      P(402)= 0x"})
    EXPECT_NE(s.find(pc), std::string::npos) << pc << "\n" << s;

  // No axis 9: nothing, up to the next command's answer.
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowDriveOrimPar 0x66090000, 0x100"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("DriveSercDrvShow 0"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput(" axisState=", 3000, from));
  EXPECT_EQ(t.output().find("lLogischAdresse", from), std::string::npos) << t.output().substr(from);

  // The generic drive's own section follows the drive object's.
  s = Printed(t, "ShowDriveSercDrv 1, 0x100", "Primary Operation Mode=");
  const size_t atPosition = s.find("GetEncoderPosition()= ");
  ASSERT_NE(atPosition, std::string::npos) << s;
  EXPECT_NE(s.find("####### DriveSercDrv::Show() #######", atPosition), std::string::npos) << s;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
