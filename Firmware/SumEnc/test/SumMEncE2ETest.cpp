// Multi-input sum encoders in a booted talo4: the ring example's boot
// project (controller and Sercos master, so the motion cycle runs) with
// one multi-input sum encoder and two inputs below it, all named in the
// program's extended configuration. The inputs' "GearIn" 1 and -1 come
// from the connectors, after the inputs have taken their slots.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RingBootProject.h"

namespace {

// The boot project's files for the card, the multi-input sum encoder and
// its two inputs as the ring example's last connectors; the inputs'
// "GearIn" comes with the connectors. Empty on a build failure.
std::vector<CardFile> BootFiles(std::string* pName, std::string* pErr) {
  const RingExtras x{"connector SMEnc1 0x8054\n"
                     "parameter SMEnc1 0x10000003 28 96 var=smenc1_address\n"
                     "connector SMIn1 0x8055 parent=SMEnc1\n"
                     "parameter SMIn1 0x10000003 28 96 var=smin1_address\n"
                     "parameter SMIn1 3 4 32 var=smin1_gearin\n"
                     "connector SMIn2 0x8055 parent=SMEnc1\n"
                     "parameter SMIn2 0x10000003 28 96 var=smin2_address\n"
                     "parameter SMIn2 3 4 32 var=smin2_gearin\n",
                     {"SMEnc1", "SMIn1", "SMIn2"},
                     "uint32_t smenc1_address[3] = {0x8054, 0, 0};\n"
                     "uint32_t smin1_address[3] = {0x8055, 0, 0};\n"
                     "uint32_t smin2_address[3] = {0x8055, 1, 0};\n"
                     "int32_t smin1_gearin = 1;\n"
                     "int32_t smin2_gearin = -1;\n"};
  return RingCardFiles(x, {}, pName, pErr);
}

}  // namespace

TEST(SumMEncE2E, ConfiguredInputsTakeTheirSlotsWithTheirGearsAndTheShellShowsThem) {
  std::string name, err;
  const std::vector<CardFile> files = BootFiles(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // The slots are taken once the registry's start-up is through; until
  // then the shell may find no controller yet.
  size_t nAt = 0;
  const bool bSlots = ShellUntilShown(t, "ShowSumMEnc", "m_AlGearIn[1] = -1\n", &nAt, std::chrono::seconds(60));
  ASSERT_TRUE(bSlots) << t.output();
  const std::string out = t.output();
  for (const char* pc : {"CL_SumMEnc::Show\n", "Name = SMEnc1\n", "m_lActInputs = 2\n", "m_AlGearIn[0] = 1\n",
                         "m_AbEnable[0] = 1\n", "m_AbEnable[1] = 1\n"})
    EXPECT_NE(std::string::npos, out.find(pc)) << pc << "\n" << out;

  t.shell("ShowSumMEncIn");
  const size_t iList = nAt;
  EXPECT_TRUE(WaitFor(t, "Name = SMIn2\n", &nAt, std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(WaitFor(t, "m_dInVelocityUnitsSec = ", &nAt, std::chrono::seconds(20))) << t.output();
  const std::string list = t.output().substr(iList);
  for (const char* pc : {"Log Addr = 0x55010000\nName = SMIn1\n", "Log Addr = 0x55020000\nName = SMIn2\n",
                         "Parent Log Addr = 0x54010000\nParent Name = SMEnc1\n", "m_lIndex = 0\n",
                         "m_lIndex = 1\n", "m_lGearIn = -1\n"})
    EXPECT_NE(std::string::npos, list.find(pc)) << pc << "\n" << list;

  t.shell("ShowPar 0x55020003");
  EXPECT_TRUE(WaitFor(t, "Name: GearIn\n", &nAt, std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(WaitFor(t, "Par Content: -1\n", &nAt, std::chrono::seconds(20))) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
