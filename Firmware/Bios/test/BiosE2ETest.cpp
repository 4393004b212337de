// The BIOS of a booted talo4: its version in the firmware identification,
// the flash saved to the card, an update image written from the card that
// survives a restart, and an erase killed midway that leaves the identity
// in the flash's last page as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SimBiosFlash.h"
#include "Talo4Process.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void ExpectInOrder(Talo4Process& t, size_t* pAt, std::initializer_list<const char*> texts, int timeoutMs = 60000) {
  for (const char* pc : texts)
    EXPECT_TRUE(t.waitForOutputPast(pc, pAt, timeoutMs)) << pc << "\n" << t.output().substr(*pAt);
}

}  // namespace

TEST(BiosE2E, VersionSaveUpdateAndAnInterruptedErase) {
  Bytes image(0x10000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
  std::memcpy(&image[image.size() - 32], "ORIM", 4);
  image[image.size() - 28] = 0x10;
  image[image.size() - 27] = 0x02;
  std::memcpy(&image[image.size() - 11], "07/01/09", 8);

  // The first process's folder holds the NVRAM image and its flash file
  // for the restarts.
  Talo4Process first;
  std::string sNvram = first.workDir() + "/nvram.bin";
  {
    Talo4Process& t = first;
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    size_t at = t.output().size();
    const std::string par = t.shell("ShowPar 0x3A010050");
    EXPECT_TRUE(par.find("/BIOS=V1.20 280307") != std::string::npos ||
                t.waitForOutputPast("/BIOS=V1.20 280307", &at, 10000))
        << par << t.output().substr(at);

    EXPECT_EQ(t.shell("SaveFlashEeprom \"BIOS.BIN\""), "value = 1 = 0x1\n");
    EXPECT_EQ(std::filesystem::file_size(t.cardDir() + "/BIOS.BIN"), SimBiosFlash::kBytes);

    WriteAll(t.cardDir() + "/BIOSUPD.BIN", image);
    at = t.output().size();
    EXPECT_EQ(t.shell("UpdateBiosM210 \"BIOSUPD.BIN\""), "value = 1 = 0x1\n");
    ExpectInOrder(t, &at, {"UpdateBiosM210=1\n", "GetMaxTries="});
    // A page is written again where its check failed: on a busy host the
    // writing task can be held past the chip's load window (the unit tests
    // on the virtual clock hold the driver to no second write).
    EXPECT_LT(std::atoi(t.output().c_str() + at), 5) << t.output().substr(at);  // the driver's limit of tries
    at = t.output().size();
    t.shell("ShowBiosM210");
    ExpectInOrder(t, &at, {"GetVersion=02.10\n"});
    t.console("exit\n");
    ASSERT_NE(t.waitExit(30000), -1);
  }
  Bytes flash = ReadAll(sNvram + ".bios");
  ASSERT_EQ(flash.size(), SimBiosFlash::kBytes);
  EXPECT_EQ(Bytes(flash.end() - 0x10000, flash.end()), image);

  // Something to erase in the low pages, so that the erase is seen going.
  std::fill(flash.begin(), flash.begin() + 0x20000, 0x00);
  WriteAll(sNvram + ".bios", flash);
  {
    Talo4Process t({"--nvram", sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    size_t at = t.output().size();
    t.shell("ShowBiosM210");
    ExpectInOrder(t, &at, {"GetVersion=02.10\n"});
    ASSERT_TRUE(t.console("EraseFlashEeprom\n"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool going = false;
    while (!going && std::chrono::steady_clock::now() < until) {
      const Bytes now = ReadAll(sNvram + ".bios");
      going = now.size() == SimBiosFlash::kBytes && now[0] == 0xFF;
      if (!going) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(going) << "the erase did not start";
    t.kill(SIGKILL);
    t.waitExit(30000);
  }
  {
    Talo4Process t({"--nvram", sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    size_t at = t.output().size();
    t.shell("ShowBiosM210");
    ExpectInOrder(t, &at, {"GetVersion=02.10\n", "GetDescription=ORIM\n"});
  }
}
