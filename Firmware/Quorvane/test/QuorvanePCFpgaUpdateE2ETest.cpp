// The board FPGA's update in a booted talo4 on a copy of the default card
// (pin-out 0): an update file programmed at the boot and removed, the
// cold reset at the start's end, the next start on the new configuration
// with the type plate as it was; an update cut by a kill, which leaves the
// FPGA without configuration and off PCI until the next start programs
// the file again through its activation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SimDataFlash.h"
#include "SimFpgaConfig.h"
#include "Talo4Process.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr unsigned kP = SimDataFlash::kPageBytes;
constexpr int kColdReset = 3;
// What the Sercos III master says when the board FPGA holds no core.
constexpr const char* kNoSercosCore = "ERROR g_pSercos3->InitSercon100M()";

Bytes ReadFile(const std::string& s) {
  std::ifstream in(s, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An update file: a 74-byte header, then an image of data pages.
std::string UpdateFile(const Bytes& image) {
  std::string s(73, 'H');
  s += '\n';
  s.append(image.begin(), image.end());
  return s;
}

Bytes Image(unsigned uiPages, uint8_t ucSeed) {
  Bytes data(uiPages * kP - simfpga::kFrameBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + ucSeed + (i >> 8));
  return simfpga::image(data);
}

bool FlashHolds(const std::string& sFlash, const Bytes& image) {
  const Bytes f = ReadFile(sFlash);
  return f.size() >= image.size() && std::equal(image.begin(), image.end(), f.begin());
}

Bytes Plate(const std::string& sFlash) {
  const Bytes f = ReadFile(sFlash);
  const size_t at = SimDataFlash::kTypePlatePage * kP;
  return f.size() >= at + kP ? Bytes(f.begin() + at, f.begin() + at + kP) : Bytes{};
}

// The message log's lines holding the text, saved as the user saves it.
std::string LogLinesWith(Talo4Process& t, const std::string& sCard, const std::string& sText) {
  if (t.shell("MsgLogSave \"FPGAUPD\", 0") != "value = 0 = 0x0\n") return "";
  std::ifstream in(sCard + "/FPGAUPD.MEL");
  std::string sLine, sOut;
  while (std::getline(in, sLine))
    if (sLine.find(sText) != std::string::npos) sOut += sLine + "\n";
  return sOut;
}

// A start that must come up normally on the configuration in the flash.
void ExpectNormalStart(TempCard& card, const Bytes& plate) {
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(t.output().find("FPGA update"), std::string::npos) << t.output();
  EXPECT_EQ(t.output().find(kNoSercosCore), std::string::npos) << t.output();
  size_t at = t.output().size();
  t.shell("NvramShow");
  EXPECT_TRUE(t.waitForOutputPast("Size              = 131068", &at, 10000)) << t.output();
  at = t.output().size();
  t.shell("ShowEepromSpiBus");
  EXPECT_TRUE(t.waitForOutputPast("GetFirstReservedPageAddr() = 2044", &at, 10000)) << t.output();
  EXPECT_EQ(Plate(card.workDir() + "/nvram.bin.dataflash"), plate);
  t.console("exit\n");
  EXPECT_NE(t.waitExit(30000), -1);
}

}  // namespace

TEST(FpgaUpdateE2E, TheBootProgramsTheFileRemovesItAndColdResets) {
  TempCard card;
  const std::string sFlash = card.workDir() + "/nvram.bin.dataflash";
  const Bytes image = Image(20, 0x5A);
  {
    std::ofstream(card.cardDir() + "/MX3_A012.BIN", std::ios::binary) << UpdateFile(image);
  }
  Bytes plate;
  {
    Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
    ASSERT_TRUE(t.started()) << t.output();
    EXPECT_EQ(t.waitExit(Talo4Process::kBootEndMs), kColdReset) << t.output();
  }
  EXPECT_FALSE(std::filesystem::exists(card.cardDir() + "/MX3_A012.BIN"));
  EXPECT_TRUE(FlashHolds(sFlash, image));
  plate = Plate(sFlash);
  EXPECT_EQ(plate, SimDataFlash::defaultTypePlatePage());
  ExpectNormalStart(card, plate);
  // The update's diagnosis, kept in the message log across the reset.
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sLines = LogLinesWith(t, card.cardDir(), "MX3_A012.BIN");
  EXPECT_NE(sLines.find(";8046;MX3_A012.BIN;FPGA Firmware-Download"), std::string::npos) << sLines;
  // The shell's view of the search, as the next start would take it.
  for (const char* pc : {"MX3_A012.BIN", "MX3_A099.BIN"}) std::ofstream(card.cardDir() + "/" + pc) << "x";
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("TB6FPGASearchShow \"MX3_.0\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("MX3_A099.BIN", &at, 10000)) << t.output().substr(at);
  EXPECT_NE(t.shell("TB6FPGASearchShow \"MX3_.5\""), "value = 0 = 0x0\n");
  std::filesystem::remove(card.cardDir() + "/MX3_A012.BIN");
  std::filesystem::remove(card.cardDir() + "/MX3_A099.BIN");
}

TEST(FpgaUpdateE2E, ACutUpdateIsProgrammedAgainThroughTheActivation) {
  TempCard card;
  const std::string sFlash = card.workDir() + "/nvram.bin.dataflash";
  const Bytes image = Image(400, 0x33);
  const std::string sFile = card.cardDir() + "/MX3_A012.BIN";
  {
    std::ofstream(sFile, std::ios::binary) << UpdateFile(image);
  }
  const Bytes plate = SimDataFlash::defaultTypePlatePage();
  {
    Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
    ASSERT_TRUE(t.started()) << t.output();
    // Killed once the new image's first page is in the flash.
    const Bytes first(image.begin(), image.begin() + kP);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!FlashHolds(sFlash, first) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(FlashHolds(sFlash, first));
    t.kill(9);
    t.waitExit(30000);
  }
  ASSERT_FALSE(FlashHolds(sFlash, image)) << "the kill came after the last page";
  const Bytes cut = ReadFile(sFlash);
  EXPECT_FALSE(simfpga::valid(cut.data(), cut.size()));
  ASSERT_TRUE(std::filesystem::exists(sFile));
  {
    Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
    ASSERT_TRUE(t.started()) << t.output();
    EXPECT_EQ(t.waitExit(Talo4Process::kBootEndMs), kColdReset) << t.output();
    // The FPGA was off PCI for this start: no Sercos III core in it.
    EXPECT_NE(t.output().find(kNoSercosCore), std::string::npos) << t.output();
  }
  EXPECT_FALSE(std::filesystem::exists(sFile));
  EXPECT_TRUE(FlashHolds(sFlash, image));
  EXPECT_EQ(Plate(sFlash), plate);
  ExpectNormalStart(card, plate);
}
