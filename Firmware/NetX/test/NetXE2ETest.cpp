// The on-board netX from the shell of a booted talo4 on the default
// card: its PCI function with the dual-port memory window and line 7,
// one measured copy into each of the two spans the card leaves free, and
// the driver object's slots, records and a security zone; without the
// on-board netX its shell functions print nothing.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

// The search position carries over from one text to the next and back to the caller, so the texts
// must come in this order and a repeated one needs a further occurrence. Other output may lie
// between them. EXPECT rather than ASSERT keeps going after a miss, and each miss prints what
// followed the last match.
void ExpectInOrder(Talo4Process& t, size_t* pAt, std::initializer_list<const char*> texts) {
  for (const char* pc : texts) EXPECT_TRUE(t.waitForOutputPast(pc, pAt, 10000)) << pc << "\n" << t.output().substr(*pAt);
}

}  // namespace

TEST(NetXE2E, TheNetxFunctionAndTheCopyMeasurementFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t at = t.output().size();
  // Keeps the start of the dump, since at moves on with each text found.
  const size_t atDump = at;
  t.shell("ShowPciDevice 0,0x15CF,0");
  ExpectInOrder(t, &at, {"m_bFindState : true\n", "base address 0 =              0x", "base address 1 =              0x00000000\n",
                         "interrupt line =              0x07\n"});
  // Ends where the interrupt line was matched, so the search for the base address below can't run
  // into later output.
  const std::string dump = t.output().substr(atDump, at - atDump);
  const std::string bar0 = "base address 0 =              0x";
  const size_t i = dump.find(bar0);
  ASSERT_NE(i, std::string::npos) << dump;
  // The eight hex digits after "0x" are the window's address, which may vary; it just must not be
  // zero as base address 1 is.
  EXPECT_NE(dump.substr(i + bar0.size(), 8), "00000000") << dump;

  EXPECT_EQ(t.shell("ExecOs_memcpy"), "value = 0 = 0x0\n");
  // One round for each free span. The times themselves differ from run to run, so only their
  // labels are awaited.
  for (int k = 0; k < 2; k++)
    ExpectInOrder(t, &at, {"write\n", "pvDest    : 0x", "pvSrc     : 0x", "dDiffTimeNsOS_MemcpyWrite  : ", " ns\n",
                           "read\n", "dDiffTimeNsOS_MemcpyRead  : "});
  EXPECT_EQ(t.shell("ExecPrintMeasureOS_memcpy"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}

TEST(NetXE2E, TheDriverObjectShowsItsSlotsRecordsAndASecurityZone) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t at = t.output().size();
  t.shell("ShowNetXDevInfo");
  // Slot 1 is not awaited here, and its line may stand between those of slots 0 and 2.
  ExpectInOrder(t, &at, {"lIndex = 0 ", "OnBoard ", "Basisadresse: 0x", "lIndex = 2 ", "Right   XQ-NE", "lIndex = 3 ",
                         "Left    XQ-C", "=============ShowDevInstanceInfo=============",
                         "m_arrptDevInstance PCICard 1\n", "IrqNumber 7\n", "Name PCI-netX\n", "Alias Onboard\n",
                         "m_arrptDevInstance PCICard 0\n", "Name XQ-NE_R\n", "Alias XQ-NE-Right\n"});
  t.shell("ShowGetSecurityZone1");
  ExpectInOrder(t, &at, {"Dest   : 0x", "DestID : 0x00000000      Cmd  : 0x00001EBD\n", "Data:\n", "01 00 00 00 "});
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}

TEST(NetXE2E, WithoutTheOnboardNetxTheShellFunctionsPrintNothing) {
  Talo4Process t({}, {}, {{"SIM/NETX.INI", "[Onboard]\nPresent=0\n[Right]\nModule=XQ-NE\n"}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  for (const char* pc : {"ShowNetXDevInfo", "ShowGetSecurityZone1", "ShowChannelDemoDrv", "ShowBlockDemoDrv"}) {
    // Taken anew before each command, so that output of an earlier one doesn't count.
    const size_t at = t.output().size();
    const std::string answer = t.shell(pc);
    // The return value must be there, or a shell that gave no answer at all would pass the two
    // checks below.
    EXPECT_NE(answer.find("value = "), std::string::npos) << pc << ": " << answer;
    EXPECT_EQ(answer.find("lIndex"), std::string::npos) << answer;
    EXPECT_EQ(t.output().find("lIndex", at), std::string::npos) << t.output().substr(at);
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}
