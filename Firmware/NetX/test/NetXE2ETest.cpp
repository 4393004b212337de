// The on-board netX from the shell of a booted talo4 on the default
// card: its PCI function with the dual-port memory window and line 7,
// and one measured copy into each of the two spans the card leaves free.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

void ExpectInOrder(Talo4Process& t, size_t* pAt, std::initializer_list<const char*> texts) {
  for (const char* pc : texts) EXPECT_TRUE(t.waitForOutputPast(pc, pAt, 10000)) << pc << "\n" << t.output().substr(*pAt);
}

}  // namespace

TEST(NetXE2E, TheNetxFunctionAndTheCopyMeasurementFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t at = t.output().size();
  const size_t atDump = at;
  t.shell("ShowPciDevice 0,0x15CF,0");
  ExpectInOrder(t, &at, {"m_bFindState : true\n", "base address 0 =              0x", "base address 1 =              0x00000000\n",
                         "interrupt line =              0x07\n"});
  const std::string dump = t.output().substr(atDump, at - atDump);
  const std::string bar0 = "base address 0 =              0x";
  const size_t i = dump.find(bar0);
  ASSERT_NE(i, std::string::npos) << dump;
  EXPECT_NE(dump.substr(i + bar0.size(), 8), "00000000") << dump;

  EXPECT_EQ(t.shell("ExecOs_memcpy"), "value = 0 = 0x0\n");
  for (int k = 0; k < 2; k++)
    ExpectInOrder(t, &at, {"write\n", "pvDest    : 0x", "pvSrc     : 0x", "dDiffTimeNsOS_MemcpyWrite  : ", " ns\n",
                           "read\n", "dDiffTimeNsOS_MemcpyRead  : "});
  EXPECT_EQ(t.shell("ExecPrintMeasureOS_memcpy"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}
