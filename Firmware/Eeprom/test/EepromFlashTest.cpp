// The BIOS flash EEPROM object over the simulated board's flash: the
// software ID, page writes with their rewrites and the unrepairable page,
// the chipset's write enable held clear, ranges that leave the device,
// saving to and programming from files on a temporary card, and the
// real-time side running between pages.
#include "EepromFlash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BiosFlashCard.h"
#include "Board.h"
#include "DebugLogLines.h"
#include "PciConfigAccess.h"
#include "SimBiosFlash.h"
#include "VirtualTicker.h"
#include "card.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The configuration space with the BIOS control byte stuck: writes to it
// are dropped, as on a chipset that guards the BIOS area.
int OutByteGuarded(int b, int d, int f, int o, uint8_t v) {
  if (b == 0 && d == 31 && f == 0 && o == 0xDC) return 0;
  return pciConfigOutByte(b, d, f, o, v);
}

class FlashEeprom : public BiosFlashCard {
 protected:
  void SetUp() override { SetUpCard("/tmp/talo4-biosflash-XXXXXX"); }
  void TearDown() override {
    g_ulSimBiosFailPage = 0;
    PciConfigSetDouble(nullptr);
    BiosFlashCard::TearDown();
  }
  Bytes Get(const std::string& name) {
    std::ifstream f(m_dir + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  static Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
  }
};

TEST_F(FlashEeprom, ExistsAndEmptyRangesSucceed) {
  Run([&] {
    CL_EepromFlash_SST29EE020 f;
    EXPECT_TRUE(f.Exists());
    EXPECT_TRUE(f.IsMemoryRangeUnprotected());
    EXPECT_EQ(f.Verify(nullptr, 0, 0), 1);
    EXPECT_EQ(f.Write(nullptr, 0, 0), 1);
    // The software ID was left: the flash reads its bytes again.
    unsigned char ac[12] = {};
    f.Read(ac, SimBiosFlash::kVersionOffset, sizeof ac);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ac), sizeof ac), SimBiosFlash::kVersionText);
  });
  EXPECT_EQ(m_chip->pagesProgrammed(), 0u);
}

TEST_F(FlashEeprom, WritesAndRewritesPages) {
  struct Case {
    uint32_t failCount;
    int result;
    int mostTries;
    bool firstWritten, secondWritten;
    const char* line;  // the debug line, or null
  } cases[] = {
      {0, 1, 0, true, true, nullptr},
      {3, 1, 3, true, true, nullptr},
      {5, 1, 5, true, true, nullptr},
      {6, 0, 5, false, false, "Nicht reparabler Schreibfehler: ulOffset=0x0 : 6. Versuch\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failCount);
    m_chip->setContents(SimBiosFlash::biosImage());
    const Bytes before = m_chip->contents();
    const Bytes data = Pattern(256, static_cast<uint8_t>(c.failCount));
    DebugLogLines log(CL_EepromFlash_SST29::kDebugComponent, CL_EepromFlash_SST29::kDebugModuleWrite);
    g_ulSimBiosFailPage = c.failCount;
    int r = -1, most = -1;
    Run([&] {
      CL_EepromFlash_SST29EE020 f;
      r = f.Write(data.data(), 0x1000, 256);
      most = f.GetMaxTries();
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(most, c.mostTries);
    const Bytes after = m_chip->contents();
    EXPECT_EQ(Bytes(after.begin() + 0x1000, after.begin() + 0x1080) == Bytes(data.begin(), data.begin() + 128),
              c.firstWritten);
    EXPECT_EQ(Bytes(after.begin() + 0x1080, after.begin() + 0x1100) == Bytes(data.begin() + 128, data.end()),
              c.secondWritten);
    if (!c.secondWritten) {
      EXPECT_EQ(Bytes(after.begin() + 0x1080, after.begin() + 0x1100),
                Bytes(before.begin() + 0x1080, before.begin() + 0x1100));
    }
    const auto lines = log.Lines();
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(FlashEeprom, RangesOutsideTheDeviceOrAGuardedChipsetWriteNothing) {
  const Bytes before = m_chip->contents();
  const Bytes data = Pattern(0x40, 1);
  Run([&] {
    CL_EepromFlash_SST29EE020 f;
    EXPECT_EQ(f.Write(data.data(), 0x3FFF0, 0x20), 0);
    EXPECT_EQ(f.Verify(data.data(), 0x3FFF0, 0x20), 0);
    EXPECT_EQ(f.Write(data.data(), 0xFFFFFFF0u, 0x20), 0);
    unsigned char ac[0x20] = {0x5A};
    f.Read(ac, 0x3FFF0, 0x20);
    EXPECT_EQ(ac[0], 0x5A);
  });
  static const S_PciConfigRoutines guarded = [] {
    S_PciConfigRoutines r = PciConfig();
    r.pfnOutByte = &OutByteGuarded;
    return r;
  }();
  PciConfigSetDouble(&guarded);
  Run([&] {
    CL_EepromFlash_SST29EE020 f;
    EXPECT_EQ(f.DisableRomWriteProtect(), 0);
    EXPECT_EQ(f.Write(data.data(), 0, 0x40), 0);
  });
  EXPECT_EQ(m_chip->contents(), before);
  EXPECT_EQ(m_chip->pagesProgrammed(), 0u);
}

TEST_F(FlashEeprom, APartOfAPageKeepsTheRestOfIt) {
  const Bytes before = m_chip->contents();
  const Bytes data = Pattern(10, 0x40);
  Run([&] {
    CL_EepromFlash_SST29EE020 f;
    EXPECT_EQ(f.Write(data.data(), 0x3FFFA - 10, 10), 1);
  });
  Bytes want = before;
  std::copy(data.begin(), data.end(), want.begin() + 0x3FFFA - 10);
  EXPECT_EQ(m_chip->contents(), want);
}

TEST_F(FlashEeprom, SavedFileProgramsTheSameContentAndWrongSizesAreRefused) {
  Bytes image = Pattern(SimBiosFlash::kBytes, 3);
  m_chip->setContents(image);
  Run([&] { EXPECT_EQ(SaveFlashEeprom(const_cast<char*>("ide0:\\BIOS.BIN")), 1); });
  EXPECT_EQ(Get("BIOS.BIN"), image);
  Put("SHORT.BIN", Bytes(SimBiosFlash::kBytes - 1, 0));
  Put("LONG.BIN", Bytes(SimBiosFlash::kBytes + 1, 0));
  Run([&] {
    for (const char* name : {"ide0:\\SHORT.BIN", "ide0:\\LONG.BIN", "ide0:\\MISSING.BIN", "ide0:\\..\\x"})
      EXPECT_EQ(ProgramFlashEeprom(const_cast<char*>(name)), 0) << name;
  });
  EXPECT_EQ(m_chip->pagesProgrammed(), 0u);
  m_chip->setContents(SimBiosFlash::biosImage());
  Run([&] { EXPECT_EQ(ProgramFlashEeprom(const_cast<char*>("ide0:\\BIOS.BIN")), 1); });
  EXPECT_EQ(m_chip->contents(), image);
  Run([&] { EXPECT_EQ(EraseFlashEeprom(), 1); });
  EXPECT_EQ(m_chip->contents(), Bytes(SimBiosFlash::kBytes, 0xFF));
}

// A task above the writer gets the processor between pages: the lock
// covers one page's command and load only.
TEST_F(FlashEeprom, OtherTasksRunBetweenPages) {
  std::atomic<bool> done{false};
  std::atomic<int> seenBetween{0};
  SimBiosFlash* chip = m_chip;
  const uint64_t start = chip->pagesProgrammed();
  struct Ctx {
    std::atomic<bool>* done;
    std::atomic<int>* seen;
    SimBiosFlash* chip;
    uint64_t start;
  } ctx{&done, &seenBetween, chip, start};
  const Bytes data = Pattern(16 * 128, 9);
  Run([&] {
    taskSpawn("tWatch", 100, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Ctx* c) {
                while (!c->done->load()) {
                  const uint64_t n = c->chip->pagesProgrammed() - c->start;
                  if (n > 0 && n < 16) ++*c->seen;
                  taskDelay(1);
                }
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&ctx));
    CL_EepromFlash_SST29EE020 f;
    EXPECT_EQ(f.Write(data.data(), 0, static_cast<unsigned>(data.size())), 1);
    done = true;
    taskDelay(2);
  });
  EXPECT_GT(seenBetween.load(), 0);
}

}  // namespace
