// The drive services in a booted talo4 on a copy of the default card,
// through talo4-online: the default drive's identity, a sector written
// from a file landing in the drive's image beside the NVRAM file and read
// back, the key/value service, the shell's fail counter, and raw access
// without a login refused on its own object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Vez2ComOnlineE2E.h"

namespace {

namespace fs = std::filesystem;

class Vez2ComDriveE2E : public Vez2ComOnlineE2E<Vez2ComDriveE2E> {
 protected:
  fs::path Work() const { return fs::path(m_ctl.CardDir()).parent_path(); }
};

const char kIdentity[] =
    ": 5 records\n"
    "  Sectors UINT32 3f 00 00 00 (63)\n"
    "  Heads UINT32 10 00 00 00 (16)\n"
    "  Cylinders UINT32 40 00 00 00 (64)\n"
    "  BytesSector UINT32 00 02 00 00 (512)\n"
    "  SerialNumber STRING 53 49 4d 43 41 52 44 30 30 30 31 20 20 20 20 20 20 20 20 20 00 \"SIMCARD0001         \"\n";

TEST_F(Vez2ComDriveE2E, TheDefaultDriveTellsItsIdentity) {
  int lStatus = -1;
  std::string out = Run("base-drive-info 0 0", true, &lStatus);
  EXPECT_EQ(lStatus, 0) << out;
  EXPECT_NE(out.find(std::string("base-drive-info 0 0") + kIdentity), std::string::npos) << out;
  out = Run("base-kv ServiceName:STRING:GetAtaInformation Controller:INT32:0 Drive:INT32:0", true, &lStatus);
  EXPECT_EQ(lStatus, 0) << out;
  EXPECT_NE(out.find(kIdentity), std::string::npos) << out;
  out = Run("base-kv ServiceName:STRING:GetAtaInformation Controller:INT32:0", true, &lStatus);
  EXPECT_NE(out.find(": 0 records\n"), std::string::npos) << out;
  out = Run("base-drive-info 0 1", true, &lStatus);
  EXPECT_EQ(lStatus, 1) << out;
  EXPECT_NE(out.find("no drive at ctrl=0 drive=1"), std::string::npos) << out;
}

TEST_F(Vez2ComDriveE2E, ASectorWrittenFromAFileLandsInTheImageAndReadsBack) {
  std::string sector(512, '\0');
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<char>(i * 5 + 1);
  const fs::path file = Work() / "sector.bin", back = Work() / "back.bin";
  std::ofstream(file, std::ios::binary) << sector;
  int lStatus = -1;
  std::string out = Run("base-raw-write 0 0 1 2 3 1 @" + file.string() + " base-raw-read 0 0 1 2 3 1 " + back.string(),
                        true, &lStatus);
  EXPECT_EQ(lStatus, 0) << out;
  EXPECT_NE(out.find("base-raw-read 0 0 1 2 3 1 " + back.string() + ": 512 bytes"), std::string::npos) << out;
  std::ifstream fb(back, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fb), {}), sector);
  // The drive's image lies beside the NVRAM file, outside the card.
  std::ifstream img(Work() / "nvram.bin.ata00", std::ios::binary);
  ASSERT_TRUE(img) << "no image beside the NVRAM file";
  std::string at(512, '\0');
  img.seekg(581632);
  img.read(at.data(), 512);
  EXPECT_EQ(at, sector);
  EXPECT_EQ(fs::file_size(Work() / "nvram.bin.ata00"), 33030144u);
  for (const auto& e : fs::recursive_directory_iterator(m_ctl.CardDir()))
    EXPECT_EQ(e.path().filename().string().find(".ata"), std::string::npos) << e.path();
  // Sizes that do not match are refused.
  out = Run("base-raw-write 0 0 0 0 1 2 00112233", true, &lStatus);
  EXPECT_EQ(lStatus, 1) << out;
  EXPECT_NE(out.find("Found pBuf->GetCount() = 4 ulSizeWriteInByte = 1024"), std::string::npos) << out;
}

TEST_F(Vez2ComDriveE2E, TheShellsFailCounterFailsTheNextRead) {
  int lStatus = -1;
  EXPECT_NE(m_ctl.Shell("g_ulSimAtaFailCount = 1").find(": value = 1 = 0x1\n"), std::string::npos);
  std::string out = Run("base-raw-read 0 0 0 0 1 1 base-raw-read 0 0 0 0 1 1", true, &lStatus);
  EXPECT_EQ(lStatus, 1) << out;
  const size_t fail = out.find("base-raw-read 0 0 0 0 1 1: ");
  ASSERT_NE(fail, std::string::npos) << out;
  EXPECT_NE(out.find("wrong parameters for ataRawio", fail), std::string::npos) << out;
  EXPECT_NE(out.find("base-raw-read 0 0 0 0 1 1: 00 00", fail + 1), std::string::npos) << out;
}

TEST_F(Vez2ComDriveE2E, RawAccessWithoutALoginIsRefusedOnItsObject) {
  int lStatus = -1;
  std::string out = Run("base-raw-read 0 0 0 0 1 1", false, &lStatus);
  EXPECT_EQ(lStatus, 1) << out;
  EXPECT_NE(out.find("ORIM:access denied: Device.RawDrive"), std::string::npos) << out;
}

}  // namespace
