// The boot state of a booted talo4 in its NVRAM file: it survives a
// killed process, and an allocation that fails halts talo4 with the
// out-of-memory state, which the next start reports.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

// Where the boot-state words lie in the NVRAM file, and the check words
// of the states tested (the maker's 16-bit check word).
constexpr long kBootStateOffset = 0x7FFFC;

uint16_t Crc(uint16_t uwState) {
  const unsigned char a[2] = {static_cast<unsigned char>(uwState & 0xFF), static_cast<unsigned char>(uwState >> 8)};
  uint16_t w = a[0];
  uint16_t t = static_cast<uint16_t>(w << 1);
  if (w & 0x8000) t ^= 0x8005;
  return static_cast<uint16_t>(t ^ ((a[0] << 8) | a[1]));
}

bool ReadWords(const std::string& sFile, uint16_t* puwState, uint16_t* puwCrc) {
  std::ifstream f(sFile, std::ios::binary);
  uint16_t auw[2];
  if (!f.seekg(kBootStateOffset) || !f.read(reinterpret_cast<char*>(auw), sizeof auw)) return false;
  *puwState = auw[0];
  *puwCrc = auw[1];
  return true;
}

// The 32-bit word a data symbol holds, from the shell's answer.
unsigned long Word(Talo4Process& t, const std::string& sSymbol) {
  std::string s = t.shell(sSymbol);
  size_t at = s.rfind("= 0x");
  return at == std::string::npos ? 0 : std::stoul(s.substr(at + 4), nullptr, 16);
}

class BootStatusE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-bootstate-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_sDir = tmpl;
    m_sNvram = m_sDir + "/nvram.bin";
  }
  void TearDown() override { std::filesystem::remove_all(m_sDir); }
  std::string m_sDir;
  std::string m_sNvram;
};

TEST_F(BootStatusE2E, AStateWrittenRightBeforeAKillIsReadByTheNextStart) {
  {
    Talo4Process t({"--nvram", m_sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    unsigned long ulBootStatus = Word(t, "g_pObjVerwBootStatus");
    ASSERT_NE(ulBootStatus, 0u);
    // The member function by its symbol, on the object.
    t.shell("_ZN20CL_ObjVerwBootStatus3SetEt " + std::to_string(ulBootStatus) + " 11");
    t.kill(SIGKILL);
    EXPECT_EQ(t.waitExit(10000), 128 + SIGKILL);
  }
  uint16_t uwState = 0, uwCrc = 0;
  ASSERT_TRUE(ReadWords(m_sNvram, &uwState, &uwCrc));
  EXPECT_EQ(uwState, 0x000B);
  EXPECT_EQ(uwCrc, Crc(0x000B));

  Talo4Process t({"--nvram", m_sNvram});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  t.shell("BootStatusShow");
  std::string sOut = t.output();
  EXPECT_NE(sOut.find("m_uwInitStatus =0xb\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("m_bCrcOk =0x1\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("m_bBootAbgeschlossen =0x0\n"), std::string::npos) << sOut;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
  ASSERT_TRUE(ReadWords(m_sNvram, &uwState, &uwCrc));
  EXPECT_EQ(uwState, 0xF000);
  EXPECT_EQ(uwCrc, 0x00F0);
}

TEST_F(BootStatusE2E, AFailedAllocationHaltsWithTheOutOfMemoryState) {
  {
    Talo4Process t({"--nvram", m_sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    unsigned long ulPart = Word(t, "memSysPartId");
    ASSERT_NE(ulPart, 0u);
    t.shell("_ZN4host20memPartAllocFailNextEv");
    t.shell("memPartAlloc " + std::to_string(ulPart) + " 100");
    EXPECT_EQ(t.waitExit(20000), 3) << t.output();
  }
  uint16_t uwState = 0, uwCrc = 0;
  ASSERT_TRUE(ReadWords(m_sNvram, &uwState, &uwCrc));
  EXPECT_EQ(uwState, 0xF0F0);
  EXPECT_EQ(uwCrc, Crc(0xF0F0));

  Talo4Process t({"--nvram", m_sNvram});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  t.shell("BootStatusShow");
  std::string sOut = t.output();
  EXPECT_NE(sOut.find(" GetOutOfMemory() =1\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("m_bBootAbgeschlossen =0x0\n"), std::string::npos) << sOut;
}

}  // namespace
