// The BIOS object over small image files on a temporary card and the
// simulated board's BIOS flash: the identity block read from images and
// from the flash, version comparison, loading refused for empty or
// missing files, images written to the flash's end and verified, images
// beyond the flash refused, the KZT board's version text and dump, the
// shell entries and the memory test without its logic.
#include "Bios.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BiosFlashCard.h"
#include "Board.h"
#include "SimBiosFlash.h"
#include "VirtualTicker.h"
#include "card.h"
#include "kernelHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An image of n bytes ending in an identity block.
Bytes Image(size_t n, const char* description, uint8_t major, uint8_t minor, const char* date, uint8_t fill = 0x5A) {
  Bytes b(n, fill);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(fill + i);
  if (n < 32) return b;
  std::memcpy(&b[n - 32], description, 4);
  b[n - 28] = minor;
  b[n - 27] = major;
  std::memcpy(&b[n - 11], date, 8);
  return b;
}

class Bios : public BiosFlashCard {
 protected:
  void SetUp() override { SetUpCard("/tmp/talo4-bios-XXXXXX"); }
  void TearDown() override {
    CL_BiosM210::m_pfnWriteInfoToLog = nullptr;
    BiosFlashCard::TearDown();
  }
  // The flash holding an image at its end (the rest 0xFF).
  void Flash(const Bytes& tail) {
    Bytes all(SimBiosFlash::kBytes, 0xFF);
    std::copy(tail.begin(), tail.end(), all.end() - static_cast<long>(tail.size()));
    m_chip->setContents(all);
  }
};

TEST_F(Bios, TheIdentityBlockGivesDescriptionVersionAndDate) {
  struct Case {
    const char* description;
    uint8_t major, minor;
    const char* date;
    const char* version;
    int orim;
  } cases[] = {
      {"ORIM", 0x01, 0x23, "05/17/07", "01.23", 1},
      {"Orim", 0x01, 0x23, "05/17/07", "01.23", 0},
      {"ORIX", 0x10, 0x02, "12/31/99", "10.02", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    Put("BIOS.BIN", Image(1024, c.description, c.major, c.minor, c.date));
    Flash(Image(64, c.description, c.major, c.minor, c.date));
    Run([&] {
      CL_BiosM210 b;
      // The board's own identity from the flash's end.
      EXPECT_STREQ(b.GetDescription(), c.description);
      EXPECT_STREQ(b.GetVersion(), c.version);
      EXPECT_STREQ(b.GetCreationTime(), c.date);
      EXPECT_EQ(b.IsOrimBios(), c.orim);
      b.SetUpdateFilename("ide0:\\BIOS.BIN");
      ASSERT_EQ(b.ReadFile(), 1);
      EXPECT_TRUE(b.IsLoaded());
      EXPECT_EQ(b.GetImageLength(), 1024u);
      EXPECT_STREQ(b.GetUpdateFileDescription(), c.description);
      EXPECT_STREQ(b.GetUpdateFileVersion(), c.version);
      EXPECT_STREQ(b.GetUpdateFileCreationTime(), c.date);
    });
  }
}

TEST_F(Bios, UpdateVersionIsHigherOnlyWhenItComparesGreater) {
  Flash(Image(64, "ORIM", 0x01, 0x23, "05/17/07"));
  struct Case {
    uint8_t major, minor;
    int higher;
  } cases[] = {{0x01, 0x24, 1}, {0x01, 0x23, 0}, {0x01, 0x22, 0}, {0x02, 0x00, 1}};
  for (const Case& c : cases) {
    Put("UPD.BIN", Image(64, "ORIM", c.major, c.minor, "05/17/07"));
    Run([&] {
      CL_BiosM210 b;
      b.SetUpdateFilename("ide0:\\UPD.BIN");
      ASSERT_EQ(b.ReadFile(), 1);
      EXPECT_EQ(b.IsUpdateFileVersionHigher(), c.higher) << b.GetUpdateFileVersion();
    });
  }
}

TEST_F(Bios, FilesThatCannotBeLoadedLeaveNothingLoaded) {
  Put("EMPTY.BIN", {});
  Put("SHORT.BIN", Bytes(10, 1));
  Put("GOOD.BIN", Image(64, "ORIM", 1, 2, "01/01/01"));
  Run([&] {
    CL_BiosM210 b;
    b.SetUpdateFilename("ide0:\\GOOD.BIN");
    ASSERT_EQ(b.ReadFile(), 1);
    for (const char* name : {"ide0:\\EMPTY.BIN", "ide0:\\MISSING.BIN", "ide0:\\..\\..\\etc\\passwd"}) {
      SCOPED_TRACE(name);
      b.SetUpdateFilename(name);
      EXPECT_EQ(b.ReadFile(), 0);
      EXPECT_FALSE(b.IsLoaded());
      EXPECT_STREQ(b.GetUpdateFileVersion(), "");
      EXPECT_EQ(b.Verify(), 0);
      EXPECT_EQ(b.Update(), 0);
      EXPECT_EQ(b.WriteFile("ide0:\\COPY.BIN"), 0);
    }
    // Shorter than the identity block: loaded, without identity.
    b.SetUpdateFilename("ide0:\\SHORT.BIN");
    EXPECT_EQ(b.ReadFile(), 1);
    EXPECT_STREQ(b.GetUpdateFileVersion(), "");
  });
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/COPY.BIN"));
  EXPECT_EQ(m_chip->pagesProgrammed(), 0u);
}

TEST_F(Bios, AnImageIsWrittenToTheFlashsEndAndVerified) {
  const Bytes before = m_chip->contents();
  const Bytes image = Image(0x10000, "ORIM", 0x02, 0x10, "06/01/08", 0x11);
  Put("UPD.BIN", image);
  Put("HUGE.BIN", Bytes(SimBiosFlash::kBytes + 128, 0));
  Run([&] {
    CL_BiosM210 b;
    b.SetUpdateFilename("ide0:\\HUGE.BIN");
    ASSERT_EQ(b.ReadFile(), 1);
    EXPECT_EQ(b.Verify(), 0);
    EXPECT_EQ(b.Update(), 0);
    b.SetUpdateFilename("ide0:\\UPD.BIN");
    ASSERT_EQ(b.ReadFile(), 1);
    EXPECT_EQ(b.Verify(), 0);
    EXPECT_EQ(b.Update(), 1);
    EXPECT_EQ(b.Verify(), 1);
    EXPECT_STREQ(b.GetVersion(), "02.10");
    EXPECT_EQ(b.WriteFile("ide0:\\COPY.BIN"), 1);
  });
  const Bytes after = m_chip->contents();
  EXPECT_EQ(Bytes(after.begin() + 0x30000, after.end()), image);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 0x30000), Bytes(before.begin(), before.begin() + 0x30000));
  std::ifstream f(m_dir + "/COPY.BIN", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(f), {}), image);
}

TEST_F(Bios, TheKztBoardReadsItsVersionTextAndUpdatesNothing) {
  Put("BiosK2", Image(64, "ORIM", 1, 0x23, "05/17/07"));
  testing::internal::CaptureStdout();
  Run([&] {
    CL_BiosKZTx00C b;
    EXPECT_EQ(g_pBios, &b);
    EXPECT_STREQ(b.GetVersion(), "V1.20 280307");
    EXPECT_STREQ(CL_BiosKZTx00C::RegisteredVersion(), "V1.20 280307");
    b.SetUpdateFilename("ide0:\\BiosK2");
    EXPECT_EQ(b.ReadFile(), 1);
    EXPECT_EQ(b.Verify(), 0);
    EXPECT_EQ(b.Update(), 0);
    b.Show();
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_pBios, nullptr);
  EXPECT_NE(out.find("GetVersion=V1.20 280307\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Update-Datei ist vorhanden\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Verify war NICHT erfolgreich\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Datei 'ide0:\\BiosK2' enth\xC3\xA4lt keine h\xC3\xB6here Version\n"), std::string::npos) << out;
}

TEST_F(Bios, ShellEntriesPrintTheirLinesAndKeepTheRegisteredObject) {
  Put("UPD.BIN", Image(0x10000, "ORIM", 0x02, 0x10, "06/01/08"));
  testing::internal::CaptureStdout();
  CL_BiosKZTx00C* registered = nullptr;
  int r = -1, rMissing = -1, rMem = 0;
  Run([&] {
    registered = new CL_BiosKZTx00C();
    r = UpdateBiosM210(const_cast<char*>("ide0:\\UPD.BIN"));
    rMissing = UpdateBiosM210(const_cast<char*>("ide0:\\NONE.BIN"));
    ShowBiosM210();
    rMem = MemTest(0, 1, 1);
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, 1);
  EXPECT_EQ(rMissing, 0);
  EXPECT_EQ(rMem, -1);
  EXPECT_EQ(g_pBios, registered);
  delete registered;
  const std::string sep = "*" + std::string(63, '+') + "\n";
  EXPECT_NE(out.find(sep + "UpdateBiosM210=1\nGetMaxTries=0\n" + sep), std::string::npos) << out;
  EXPECT_NE(out.find("GetVersion=02.10\n"), std::string::npos) << out;
  EXPECT_NE(out.find("UpdateFilename=ide0:\\BiosK2\nUpdate-Datei ist NICHT vorhanden\n"), std::string::npos) << out;
  EXPECT_NE(out.find("#### Test_MemoryReadWrite_0"), std::string::npos) << out;
}

TEST_F(Bios, BatchTaskExecutionWritesItsLogLine) {
  static std::vector<std::string> s_lines;
  s_lines.clear();
  CL_BiosM210::m_pfnWriteInfoToLog = [](CL_BatchTask*, const char* pcLine) { s_lines.push_back(pcLine); };
  Run([&] {
    CL_BiosM210 b;
    EXPECT_EQ(b.OnBatchTaskExecute(nullptr), 1);
  });
  EXPECT_EQ(s_lines, std::vector<std::string>{"CL_BiosM210::OnBatchTaskExecute wird ausgef\xC3\xBChrt"});
}

}  // namespace
