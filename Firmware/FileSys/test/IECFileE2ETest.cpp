// The IEC file handles, the file request handlers and the RAM disk in a
// booted talo4 on a copy of the default card, from its shell; the RAM
// disk is empty again after a restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(IECFileShell, FilesRequestsAndARamDiskThatARestartEmpties) {
  char tmpl[] = "/tmp/talo4-ramdisk-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path work = tmpl;
  const std::string sNvram = (work / "nvram.bin").string();
  const fs::path ram = sNvram + ".ram0";
  {
    Talo4Process t({"--nvram", sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    EXPECT_EQ(t.shell("IecOpen_WriteFile \"ide0:\\\\V1B.DAT\""), "value = 1000000 = 0xf4240\n");
    EXPECT_EQ(t.shell("IecWriteToFile 1000000, \"abc\", 3"), "value = 0 = 0x0\n");
    EXPECT_EQ(t.shell("IecCloseFile 1000000"), "value = 0 = 0x0\n");
    EXPECT_EQ(Read(fs::path(t.cardDir()) / "V1B.DAT"), "abc");
    EXPECT_EQ(t.shell("IecOpen_WriteFile \"ide0:\\\\QSystem\\\\talo4.sys\""), "value = -5 = 0xfffffffb\n");
    EXPECT_EQ(t.shell("IecCloseFile 1000010"), "value = -3 = 0xfffffffd\n");

    size_t ulAt = t.output().size();
    EXPECT_EQ(t.shell("FileRequest \"FileDir\", \"ide0:\\\\*\""), "value = 0 = 0x0\n");
    EXPECT_TRUE(t.waitForOutputPast("FileDir: status 0", &ulAt)) << t.output();
    EXPECT_TRUE(t.waitForOutputPast("V1B.DAT size 3 ", &ulAt)) << t.output();
    // The system directory is no request's to remove.
    EXPECT_EQ(t.shell("FileRequest \"FileDelete\", \"ide0:\\\\QSYSTEM\\\\talo4.cfg\", 0"),
              "value = 128 = 0x80\n");
    EXPECT_TRUE(fs::exists(fs::path(t.cardDir()) / "QSYSTEM" / "talo4.cfg"));

    // ram0: has the size parameter's default, 1024 KiB: one 8-byte word.
    long long llBuffer = 0;
    ASSERT_EQ(sscanf(t.shell("calloc 1, 8").c_str(), "value = %lld", &llBuffer), 1);
    EXPECT_EQ(t.shell("GetTotalDiskSpaceIec \"ram0:\", " + std::to_string(llBuffer)), "value = 0 = 0x0\n");
    ulAt = t.output().size();
    t.shell("d " + std::to_string(llBuffer) + ", 1, 8");
    EXPECT_TRUE(t.waitForOutputPast(":  0000000000100000", &ulAt, 10000)) << t.output();

    // ram0: lies beside the NVRAM image, not in the card.
    EXPECT_EQ(t.shell("copy \"ide0:\\\\V1B.DAT\", \"ram0:\\\\V1B.DAT\""), "value = 0 = 0x0\n");
    EXPECT_EQ(Read(ram / "V1B.DAT"), "abc");
    ulAt = t.output().size();
    EXPECT_EQ(t.shell("FileRequest \"FileDir\", \"ram0:\\\\*\""), "value = 0 = 0x0\n");
    EXPECT_TRUE(t.waitForOutputPast("1 entries\nV1B.DAT size 3 ", &ulAt)) << t.output();
    t.shell("exit");
    EXPECT_EQ(t.waitExit(20000), 0);
  }
  {
    Talo4Process t({"--nvram", sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    size_t ulAt = t.output().size();
    EXPECT_EQ(t.shell("FileRequest \"FileDir\", \"ram0:\\\\*\""), "value = 0 = 0x0\n");
    EXPECT_TRUE(t.waitForOutputPast("FileDir: status 0, 4 bytes\n0 entries\n", &ulAt)) << t.output();
    EXPECT_TRUE(fs::is_empty(ram));
    t.shell("exit");
    EXPECT_EQ(t.waitExit(20000), 0);
  }
  fs::remove_all(work);
}

}  // namespace
