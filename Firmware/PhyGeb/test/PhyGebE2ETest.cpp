// The physical encoder in a booted talo4: the ring example's boot project
// (controller and Sercos master, so the motion cycle runs) with a P_ENC
// connector below the controller, named in the program's extended
// configuration. The card's simulated sine/cosine encoder is of type 0x27
// at 2.25 revolutions: the encoder starts on it, reads its type and
// position, and the shell's functions queue jobs; a silent encoder is
// said in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "RingBootProject.h"

namespace {

// The ring example with the encoder as its last connector (and, when
// asked, an enabled incremental input below the controller beside it);
// the simulated encoder's settings on the card.
std::vector<CardFile> CardFiles(const std::string& sEncoder, std::string* pName, std::string* pErr,
                                bool bIncIn = false) {
  RingExtras x{"connector PEnc1 0x800C parent=ControllerBus\n"
               "parameter PEnc1 0x10000003 28 96 var=penc_address\n"
               "connector PEnc1Own 0xC00C parent=PEnc1\n",
               {"PEnc1"},
               "uint32_t penc_address[3] = {0x800C, 0, 0};\n"};
  if (bIncIn) {
    x.desc += "connector IncIn1 0x8027 parent=ControllerBus\n"
              "parameter IncIn1 0x10000003 28 96 var=incin_address\n"
              "parameter IncIn1 1 0 8 var=incin_enable\n"
              "connector IncIn1Own 0xC027 parent=IncIn1\n";
    x.names.push_back("IncIn1");
    x.vars += "uint32_t incin_address[3] = {0x8027, 0, 0};\nuint8_t incin_enable = 1;\n";
  }
  return RingCardFiles(x, {{"SIM/MASTERENC.INI", sEncoder}}, pName, pErr);
}

}  // namespace

// Both on the board's master-encoder input, as the README describes them:
// the sine/cosine encoder fitted, the incremental input switches itself
// off and the physical encoder runs on its samples.
TEST(PhyGebE2E, TheBoardsEncoderRunsBesideAnIncrementalInput) {
  std::string name, err;
  const std::vector<CardFile> files =
      CardFiles("kind = sincos\ntype = 0x27\nposition = 2.25\nspeed = 0.5\n", &name, &err, true);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t nAt = 0;
  EXPECT_EQ("Par content 0\n", AskUntil(t, "ShowPar 0x27010001", {"Par content 0\n"}, std::chrono::seconds(30), &nAt))
      << "the incremental input is off" << t.output();
  EXPECT_EQ("Par Content: 10\n",
            AskUntil(t, "ShowPar 0x0C010024", {"Par Content: 10\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // Half a revolution a second of 360 units, as PhyGebShow gives it.
  double dVelocity = 0.0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && !(std::fabs(dVelocity - 180.0) < 5.0)) {
    const size_t n = t.output().size();
    t.shell("PhyGebShow");
    std::smatch m;
    const std::string sShow = t.output().substr(n);
    if (std::regex_search(sShow, m, std::regex("m_lVelocity24p8 -?[0-9]+ Velocity (-?[0-9.]+)")))
      dVelocity = std::stod(m[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NEAR(180.0, dVelocity, 5.0) << t.output();
  // No lost signal (224, shown as 8601) for the encoder.
  const std::string log = SavedLogUntil(t, "PENC", ";8003;", std::chrono::seconds(20));
  EXPECT_NE(std::string::npos, log.find(";8003;")) << log;
  EXPECT_EQ(std::string::npos, log.find(";PEnc1;8601;")) << log;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(PhyGebE2E, TheBoardsEncoderStartsOnTheCardsEncoderAndTakesJobsFromTheShell) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles("kind = sincos\ntype = 0x27\nposition = 2.25\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t nAt = 0;
  EXPECT_EQ("Par Content: 39\n", AskUntil(t, "ShowPar 0x0C010008", {"Par Content: 39\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // 2.25 revolutions of 2^19 increments.
  EXPECT_EQ("Par Content: 1179648\n",
            AskUntil(t, "ShowPar 0x0C01000D", {"Par Content: 1179648\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  EXPECT_TRUE(ShellUntil(t, "PhyEncGetCmdState", "value = 1 = 0x1\n", std::chrono::seconds(30))) << t.output();
  EXPECT_EQ("value = 1 = 0x1\n", t.shell("PhyEncGetPosition"));
  EXPECT_TRUE(ShellUntil(t, "PhyEncGetCmdState", "value = 1 = 0x1\n", std::chrono::seconds(30))) << t.output();
  // A quarter revolution set from the shell, in whole units. An overload
  // the controller counts the host's (a host that stalled talo4 for tenths
  // of a second) stops the motion steps, and with them the encoder, until
  // it is acknowledged, as a user would: then the position is set again.
  for (int iTry = 1;; iTry++) {
    EXPECT_EQ("value = 1 = 0x1\n", t.shell("PhyEncSetPosition 90"));
    EXPECT_TRUE(ShellUntil(t, "PhyEncGetCmdState", "value = 1 = 0x1\n", std::chrono::seconds(30))) << t.output();
    const bool bSet =
        AskUntil(t, "ShowPar 0x0C01000D", {"Par Content: 131072\n"}, std::chrono::seconds(30), &nAt) != "";
    if (!bSet && iTry < 3 && HostOverloadStoppedMotion(RtpShowOf(t))) {
      std::printf("The host's load stopped the motion steps: acknowledged, set again.\n");
      AcknowledgeOverload(t);
      continue;
    }
    EXPECT_TRUE(bSet) << t.output();
    break;
  }
  // The task priority of kind 26 is the job server's.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("SetTaskPriorityIec 26, 40"));
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(PhyGebE2E, ASilentEncoderIsInTheLog) {
  std::string name, err;
  const std::vector<CardFile> files =
      CardFiles("kind = sincos\ntype = 0x27\nposition = 2.25\nchannel = silent\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  // Message 223 for the encoder: the log shows its number 8600 and the
  // connector's name.
  const std::string kSilent = ";PEnc1;8600;";
  const std::string log = SavedLogUntil(t, "PENC", kSilent, std::chrono::seconds(30));
  EXPECT_NE(std::string::npos, log.find(kSilent)) << log << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
