// talo4-nxfw: the default card's firmware files are the tool's own, each
// of the kind and for the channel its place asks for, and the card's
// image reader takes what the tool writes and refuses it once changed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NxFirmware.h"
#include "SimNetXImage.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Load(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs the tool; its output into *out.
int RunTool(const std::string& args, std::string* out) {
  const std::string cmd = std::string(TALO4_NXFW_BIN) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  out->clear();
  while (fgets(buf, sizeof buf, p) != nullptr) *out += buf;
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TempDir {
  TempDir() {
    char t[] = "/tmp/nxfwXXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

const fs::path kCardDir = fs::path(TALO4_CARD_TEMPLATE) / "QSYSTEM" / "FBUSFW";

// What each place of the card asks for: the kind, and a module's channel
// and field-bus type.
struct Expected {
  const char* file;
  SimNetXImageKind kind;
  uint32_t channel;
  uint32_t stack;
};
const Expected kCard[] = {
    {"NETX100-BSL.bin", SimNetXImageKind::BootLoader, kSimNetXImageNoChannel, 0},
    {"cifXrcX.nxf", SimNetXImageKind::BaseFirmwareCifX, kSimNetXImageNoChannel, 0},
    {"comXrcX.nxf", SimNetXImageKind::BaseFirmwareComX, kSimNetXImageNoChannel, 0},
    {"com_xc1.nxo", SimNetXImageKind::Module, 0, 15},
    {"com_xc2.nxo", SimNetXImageKind::Module, 1, 15},
    {"dpm_xc0.nxo", SimNetXImageKind::Module, 0, 32},
    {"dpm_xc2.nxo", SimNetXImageKind::Module, 1, 32},
    {"dps_xc0.nxo", SimNetXImageKind::Module, 0, 34},
    {"dps_xc2.nxo", SimNetXImageKind::Module, 1, 34},
    {"ecs.nxo", SimNetXImageKind::Module, 0, 66},
    {"nx100pnm.nxo", SimNetXImageKind::Module, 0, 80},
    {"pns.nxo", SimNetXImageKind::Module, 0, 83},
    {"nx100eim.nxo", SimNetXImageKind::Module, 0, 100},
    {"nx100eis.nxo", SimNetXImageKind::Module, 0, 101},
};

TEST(NxFirmware, TheCardsFilesAreTheToolsAndTakenForTheirPlaces) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(RunTool("card " + dir.path.string(), &out), 0) << out;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(kCardDir)) {
    (void)e;
    files++;
  }
  EXPECT_EQ(files, std::size(kCard)) << "the card holds files the tool does not write";
  for (const Expected& x : kCard) {
    SCOPED_TRACE(x.file);
    const std::vector<uint8_t> card = Load(kCardDir / x.file);
    EXPECT_EQ(card, Load(dir.path / x.file)) << "regenerate with: talo4-nxfw card card/QSYSTEM/FBUSFW";
    SimNetXImageInfo info;
    ASSERT_EQ(simNetXReadImage(card.data(), card.data() + card.size(), &info), SimNetXImageError::None);
    EXPECT_EQ(info.kind, x.kind);
    EXPECT_EQ(info.channel, x.channel);
    EXPECT_EQ(info.protocolStack, x.stack);
    if (x.stack == 15) {
      // The CAN data link checks these two.
      EXPECT_EQ(info.protocolClass, 4);
      EXPECT_TRUE(info.communicationClass == 2 || info.communicationClass == 3);
    }
  }
}

TEST(NxFirmware, ShowPrintsTheHeaderAndNamesAWrongChecksum) {
  std::string out;
  ASSERT_EQ(RunTool("show " + (kCardDir / "dpm_xc0.nxo").string(), &out), 0) << out;
  EXPECT_EQ(out,
            "file        : dpm_xc0.nxo\n"
            "kind        : module\n"
            "channel     : 0\n"
            "stack       : 32\n"
            "classes     : communication 2, protocol 3\n"
            "firmware    : PROFIBUS DP Master\n"
            "version     : 2.6.3.0\n"
            "date        : 2011-03-15\n"
            "payload     : 4096 bytes\n"
            "crc-32      : matches\n");

  TempDir dir;
  std::vector<uint8_t> b = Load(kCardDir / "dpm_xc0.nxo");
  b[104] ^= 0x01;
  const fs::path bad = dir.path / "bad.nxo";
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  EXPECT_EQ(RunTool("show " + bad.string(), &out), 1);
  EXPECT_NE(out.find("crc-32      : WRONG"), std::string::npos) << out;
  EXPECT_EQ(RunTool("show " + (fs::path(TALO4_CARD_TEMPLATE) / "Master.cfg").string(), &out), 1);
  EXPECT_NE(out.find("not a netX image"), std::string::npos) << out;
}

// Every change the reader must notice, on an image the tool wrote.
TEST(NxFirmware, TheReaderRefusesChangedImages) {
  nxfw::Image m = nxfw::CardSet()[3].image;  // dpm_xc0.nxo
  m.payloadBytes = 300;
  const std::vector<uint8_t> good = nxfw::Write(m);
  SimNetXImageInfo info;
  ASSERT_EQ(simNetXReadImage(good.data(), good.data() + good.size(), &info), SimNetXImageError::None);
  EXPECT_EQ(info.name, "PROFIBUS DP Master");
  EXPECT_EQ(info.payloadBytes, 300u);

  struct Case {
    const char* what;
    size_t at;  // a byte flipped (or the file cut there when cut is set)
    bool cut;
    SimNetXImageError error;
  };
  const Case kCases[] = {
      {"a payload byte", 200, false, SimNetXImageError::Crc},
      {"a CRC byte", 105, false, SimNetXImageError::Crc},
      {"the magic", 0, false, SimNetXImageError::Magic},
      {"the kind", 8, false, SimNetXImageError::Header},
      {"the payload length", 100, false, SimNetXImageError::Length},
      {"cut inside the payload", 400, true, SimNetXImageError::Length},
      {"cut inside the header", 60, true, SimNetXImageError::TooShort},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    if (c.cut) {
      b.resize(c.at);
    } else {
      b[c.at] ^= 0x40;
    }
    SimNetXImageInfo out;
    out.name = "kept";
    EXPECT_EQ(simNetXReadImage(b.data(), b.data() + b.size(), &out), c.error);
    EXPECT_EQ(out.name, "kept");
  }
  // A name that fills its field has no end inside it.
  std::vector<uint8_t> b = good;
  for (size_t i = 24; i < 88; i++) b[i] = 'A';
  EXPECT_EQ(simNetXReadImage(b.data(), b.data() + b.size(), &info), SimNetXImageError::Header);
}

TEST(NxFirmware, WriteTakesOnlyWhatAHeaderHolds) {
  TempDir dir;
  const std::string f = (dir.path / "x.nxo").string();
  std::string out;
  EXPECT_EQ(RunTool("write " + f + " --kind module --channel 1 --stack 34 --classes 3,3 --name Test --version 1.2.3.4 "
                "--date 2020-02-29 --payload 10", &out), 0) << out;
  const std::vector<uint8_t> b = Load(f);
  SimNetXImageInfo info;
  ASSERT_EQ(simNetXReadImage(b.data(), b.data() + b.size(), &info), SimNetXImageError::None);
  EXPECT_EQ(info.channel, 1u);
  EXPECT_EQ(info.version[3], 4);
  EXPECT_EQ(info.day, 29);
  // A module without its channel, a channel past the card's eight blocks,
  // a name longer than its field.
  EXPECT_EQ(RunTool("write " + f + " --kind module --name Test", &out), 2);
  EXPECT_EQ(RunTool("write " + f + " --kind module --channel 8 --name Test", &out), 2);
  EXPECT_EQ(RunTool("write " + f + " --kind cifx --name " + std::string(64, 'n'), &out), 2);
}

}  // namespace
