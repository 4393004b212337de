// A replacement in a booted talo4: the ring example as boot project on a
// bus whose first device is an integrated drive "KMR48" on V01.33.04.00,
// a drive file T01.33.04.04 in the card's database. Started from the
// shell, the manager checks at the end of phase 2, falls back to phase 0,
// transfers the file, restarts the drive and runs the bus up again; called
// once more, the check finds nothing to do.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

constexpr int kSlowMs = 180000;

// The message log shows the replacement's progress (330) as 8970 and its
// errors (331) as 8971.
// The message log's progress and error lines of the replacement and the
// bus's phases, "code text" each, in order.
std::vector<std::string> Log(Talo4Process& t, const std::string& sCard) {
  std::vector<std::string> v;
  if (t.shell("MsgLogSave \"FDRLOG\", 0") != "value = 0 = 0x0\n") return v;
  std::istringstream in(sercos3test::FileText(sCard + "/FDRLOG.MEL"));
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> f;
    std::istringstream fs(l);
    for (std::string x; std::getline(fs, x, ';');) f.push_back(x);
    // The code, then the extended text.
    if (f.size() < 7) continue;
    v.push_back(f[5] + " " + f[6]);
  }
  return v;
}
size_t Count(const std::vector<std::string>& v, const std::string& s) {
  size_t n = 0;
  for (const std::string& x : v) n += x.find(s) != std::string::npos;
  return n;
}
// Waits until the log holds the line n times (any line containing it).
bool WaitLog(Talo4Process& t, const std::string& sCard, const std::string& s, size_t n,
             std::vector<std::string>* pLog) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
  for (;;) {
    *pLog = Log(t, sCard);
    if (Count(*pLog, s) >= n) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

class FdrRunUpE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The drive keeps the IP address it has (configuration mode 1): the
    // replacement reaches it there.
    sercos3test::PrepareRingCard(2, m_card.workDir(), m_card.cardDir(), "parameter Drive1 0xD8 8 32 value=1\n");
    WriteBus();
  }
  // The bus and the database: an integrated drive first, a drive second.
  void WriteBus() {
    std::ofstream(m_card.cardDir() + "/SIM/SERCOS3.INI", std::ios::binary | std::ios::trunc)
        << "[Bus]\r\nTopology=Ring\r\n"
           "[Drive1]\r\nAddress=1\r\nKind=IntegratedDrive\r\nVendorCode=1\r\nVendorDeviceId=KMR48\r\n"
           "Firmware=V01.33.04.00\r\nSerialNumber=SN-KMR-1\r\nIpAddress=172.20.0.2\r\nSubnetmask=255.255.252.0\r\n"
           "[Drive2]\r\nAddress=2\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n";
    std::string h = "Version: 144CE4\nDevType: KMR48/\nDescription: Drive Firmware\n";
    if (h.size() % 2) h += '\n';
    std::string f = {static_cast<char>(h.size() / 2), 0};
    f += h;
    for (int i = 0; i < 20000; i++) f += static_cast<char>(i * 7);
    std::filesystem::create_directories(m_card.cardDir() + "/QSYSTEM/FirmwareDatabase/D2");
    std::ofstream(m_card.cardDir() + "/QSYSTEM/FirmwareDatabase/D2/KMR48.dat", std::ios::binary) << f;
  }
  // talo4 booted on the card, its bus in phase 4; the phase 4 reached so far.
  size_t Boot(Talo4Process& t) {
    EXPECT_TRUE(t.started()) << t.output();
    EXPECT_TRUE(t.waitBootEnd()) << t.bootSeen();
    std::vector<std::string> v;
    EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "CP4", 1, &v)) << ::testing::PrintToString(v);
    return Count(v, "CP4");
  }
  std::vector<std::string> ArgsOfCard() const {
    return {"--card", m_card.cardDir(), "--nvram", m_card.workDir() + "/nvram.bin"};
  }
  TempCard m_card;
};

TEST_F(FdrRunUpE2E, TheShellsReplacementBringsTheDriveToTheDatabasesFirmware) {
  Talo4Process t(ArgsOfCard());
  const size_t ulCp4 = Boot(t);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> v;

  EXPECT_EQ(t.shell("ExecFastDeviceReplacementManager"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "8970 end", 1, &v)) << ::testing::PrintToString(v);
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "CP4", ulCp4 + 1, &v)) << ::testing::PrintToString(v);
  EXPECT_EQ(Count(v, "8970 start"), 1u) << ::testing::PrintToString(v);
  // The drive's new version as it reads it back after its restart.
  EXPECT_EQ(Count(v, "8970 T01.33.04.04"), 1u) << ::testing::PrintToString(v);
  EXPECT_EQ(Count(v, "8971 "), 0u) << ::testing::PrintToString(v);
  size_t at = t.output().size();
  t.shell("ShowPar 0x3A010078");
  EXPECT_TRUE(t.waitForOutput(": 4\n", 20000, at)) << t.output().substr(at);

  // Once more: the drive runs the file's version, the check finds nothing,
  // and the bus does not fall back to phase 0 for it.
  const size_t ulCp0 = Count(v, "CP0"), ulStart = Count(v, "8970 start"), ulEnd = Count(v, "8970 end");
  EXPECT_EQ(t.shell("ExecFastDeviceReplacementManager"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "8970 end", ulEnd + 1, &v)) << ::testing::PrintToString(v);
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "CP4", ulCp4 + 2, &v)) << ::testing::PrintToString(v);
  EXPECT_EQ(Count(v, "8970 start"), ulStart + 1) << ::testing::PrintToString(v);
  // The shell's own fall-back only.
  EXPECT_EQ(Count(v, "CP0"), ulCp0 + 1) << ::testing::PrintToString(v);
  EXPECT_EQ(Count(v, "8970 T01"), 1u) << ::testing::PrintToString(v);
  at = t.output().size();
  t.shell("ShowPar 0x3A010078");
  EXPECT_TRUE(t.waitForOutput(": 0\n", 20000, at)) << t.output().substr(at);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

// The drive stops answering partway through the transfer: the error is
// reported for it, the replacement ends with errors, the drive keeps its
// firmware and the bus runs up again.
TEST_F(FdrRunUpE2E, ACutTransferIsReportedAndTheBusRunsUpAgain) {
  Talo4Process t(ArgsOfCard());
  const size_t ulCp4 = Boot(t);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> v;
  EXPECT_NE(t.shell("g_ulSimSercos3TftpCutAddress = 1").find("value = 1"), std::string::npos);
  EXPECT_EQ(t.shell("ExecFastDeviceReplacementManager"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "8970 end", 1, &v)) << ::testing::PrintToString(v);
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "CP4", ulCp4 + 1, &v)) << ::testing::PrintToString(v);
  EXPECT_EQ(Count(v, "8971 tftp err/09"), 1u) << ::testing::PrintToString(v);
  EXPECT_EQ(Count(v, "8970 T01"), 0u) << ::testing::PrintToString(v);
  const size_t at = t.output().size();
  t.shell("ShowPar 0x3A010078");
  EXPECT_TRUE(t.waitForOutput(": 5\n", 20000, at)) << t.output().substr(at);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

// The drive is configured by its serial number "SN-OLD" and has been
// exchanged for one with "SN-KMR-1"; start mode 2 comes with the boot
// project, so the boot's run-up offers the identity dialog on the front
// display ("Activate FDR?", in the card's German).
class FdrExchangedE2E : public FdrRunUpE2E {
 protected:
  void SetUp() override {
    FdrRunUpE2E::SetUp();
    sercos3test::PrepareRingCard(2, m_card.workDir(), m_card.cardDir(),
                                 "parameter Controller 0x77 8 32 value=2\n"
                                 "parameter Drive1 0xD8 8 32 value=1\nparameter Drive1 0xBE 8 32 value=0\n"
                                 "parameter Drive1 0xB4 16 648 var=drive1_serial\n",
                                 "char drive1_serial[81] = \"SN-OLD\";\n");
    FdrRunUpE2E::WriteBus();
  }
};

// The display's lines as SimLcdShow prints them, since at.
std::string Screen(Talo4Process& t) {
  const size_t at = t.output().size();
  t.shell("SimLcdShow 0");
  return t.output().substr(at);
}
bool WaitScreen(Talo4Process& t, const std::string& s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
  while (Screen(t).find(s) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}
void Press(Talo4Process& t, int lMask) {
  EXPECT_EQ(t.shell("SimPicKeys " + std::to_string(lMask) + ", 300"), "value = 0 = 0x0\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
}

TEST_F(FdrExchangedE2E, TheDialogAssignsTheNewSerialNumberAndTheBusRunsUp) {
  Talo4Process t(ArgsOfCard());
  ASSERT_TRUE(t.started()) << t.output();
  // Start mode 2 from the boot project: the boot's run-up offers it.
  ASSERT_TRUE(WaitScreen(t, "FDR aktivieren?")) << Screen(t);  // the card's language
  Press(t, 2);  // down to "yes"
  Press(t, 4);
  ASSERT_TRUE(WaitScreen(t, "SN-KMR-1")) << Screen(t);
  Press(t, 4);  // assign device
  // The run-up goes on with the new serial number, through the firmware
  // step, to phase 4.
  std::vector<std::string> v;
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "8970 T01.33.04.04", 1, &v)) << ::testing::PrintToString(v);
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "CP4", 1, &v)) << ::testing::PrintToString(v);
  size_t at = t.output().size();
  t.shell("ShowPar 0x660100B4");
  EXPECT_TRUE(t.waitForOutput("SN-KMR-1", 20000, at)) << t.output().substr(at);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

// Declining on the start frame: the configured serial number stays, and the
// run-up reports the missing drive as without the dialog.
TEST_F(FdrExchangedE2E, DecliningLeavesTheConfigurationAndTheRunUpMissesTheDrive) {
  Talo4Process t(ArgsOfCard());
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitScreen(t, "FDR aktivieren?")) << Screen(t);
  Press(t, 4);  // "no"
  std::vector<std::string> v;
  EXPECT_TRUE(WaitLog(t, m_card.cardDir(), "CP2/-", 1, &v)) << ::testing::PrintToString(v);
  EXPECT_EQ(Count(v, "CP4"), 0u) << ::testing::PrintToString(v);
  EXPECT_EQ(Screen(t).find("FDR aktivieren?"), std::string::npos);
  const size_t at = t.output().size();
  t.shell("ShowPar 0x660100B4");
  EXPECT_TRUE(t.waitForOutput("SN-OLD", 20000, at)) << t.output().substr(at);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
