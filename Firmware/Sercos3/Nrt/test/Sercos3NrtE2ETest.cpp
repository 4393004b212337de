// talo4's boot registers the IP channel's network driver on the board's
// bus and loads and starts it under the multiplexer, all inside the
// process: the host's interfaces stay as they were.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "Sercos3CaptureCheck.h"
#include "Talo4Process.h"

namespace {

std::set<std::string> HostInterfaces() {
  std::set<std::string> s;
  if (DIR* d = opendir("/sys/class/net")) {
    while (dirent* e = readdir(d)) s.insert(e->d_name);
    closedir(d);
  }
  return s;
}

TEST(Sercos3NrtBoot, TheDriverIsRegisteredLoadedAndStartedWithoutAHostInterface) {
  const std::set<std::string> before = HostInterfaces();
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The boot goes on after the shell answers: wait for its board step.
  // First step, second step, multiplexer connect.
  auto done = [](const std::string& s) { return s.find("value = 7 = 0x7\n") != std::string::npos; };
  std::string ok;
  for (int i = 0; i < 100 && !done(ok); ++i) {
    ok = t.shell("g_ulSercos3NrtDriverOk");
    if (!done(ok)) usleep(100000);
  }
  EXPECT_TRUE(done(ok)) << ok;
  // Registration, the three steps, connect, load and start.
  const std::string state = t.shell("g_ulSercos3NrtState");
  const size_t at = state.find("value = ");
  ASSERT_NE(at, std::string::npos) << state;
  const unsigned long ul = std::stoul(state.substr(at + 8));
  EXPECT_EQ(ul & 0x54F, 0x54Fu) << state;
  // No master has initialised the core yet: nothing to configure.
  EXPECT_EQ(t.shell("Sercos3NrtConfig"), "value = -4 = 0xfffffffc\n");
  EXPECT_EQ(HostInterfaces(), before);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Sercos3NrtBoot, TheShowPrintsTheRecordsOfAFreshProcess) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("Sercos3NrtShow"), "value = 0 = 0x0\n");
  // Functions nothing has called yet.
  for (const char* pc : {"Sercos3NrtShowTest", "Sercos3NrtEndPollSend", "Sercos3NrtEndPollReceive",
                         "Sercos3NrtSERCONInitialize", "Sercos3NrtTalveraS3EventFromISR"}) {
    const std::string line = std::string("Function ") + pc + "() ERRNO = NOT_SET (0);\n";
    EXPECT_TRUE(t.waitForOutput(line, 5000, from)) << line << t.output();
  }
  from = t.output().size();
  EXPECT_EQ(t.shell("Sercos3NrtShowTest"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("Function Sercos3NrtShowTest() ERRNO = SERCOS3NRT_ERR_PARAMETER (-2);\n", 5000, from))
      << t.output();
  EXPECT_NE(t.output().find("__XSTRING(SERCOS3NRT_DEBUGLEVEL_COMMON)=\"SERCOS3NRT_DEBUGLEVEL_COMMON\";\n", from),
            std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// A drive file: the header (its length in 16-bit words first), then the image.
std::string DriveImage(size_t bytes) {
  std::string h = "Version: 144CE4\nDevType: KMR48/\nDescription: Drive Firmware\n";
  if (h.size() % 2) h += '\n';
  std::string f = {static_cast<char>(h.size() / 2), static_cast<char>(h.size() / 2 >> 8)};
  f += h;
  for (size_t k = 0; f.size() < bytes; ++k) f.push_back(static_cast<char>(k * 13));
  return f;
}

// The default card's bus with an integrated drive added, captured.
std::string BusWithKmr() {
  std::ifstream in(std::string(TALO4_CARD_TEMPLATE) + "/SIM/SERCOS3.INI");
  std::stringstream s;
  s << in.rdbuf();
  std::string ini = s.str();
  const size_t at = ini.find("[Bus]\n");
  if (at != std::string::npos) ini.insert(at + 6, "Capture=BUS.PCAP\n");
  return ini +
         "\n[Kmr]\nAddress=3\nKind=IntegratedDrive\nVendorDeviceId=KMR48\nFirmware=V01.33.04.00\n"
         "SerialNumber=SN20\nIpAddress=172.20.0.20\nSubnetmask=255.255.252.0\n";
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The master gives the drives it does not use addresses of its dynamic
// range in bus order: the integrated drive, third, is 172.20.0.4.
TEST(Sercos3NrtBoot, TheShellPingsADrivePutsItsFirmwareAndTheBusCaptureShowsIt) {
  Talo4Process t({}, {}, {{"SIM/SERCOS3.INI", BusWithKmr()}, {"FW.DAT", DriveImage(100000)}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(t.shell("ping \"172.20.0.4\", 1"), "value = 0 = 0x0\n") << t.output();
  EXPECT_EQ(t.shell("ping \"172.20.0.200\", 1"), "value = -1 = 0xffffffff\n");
  EXPECT_TRUE(t.waitForOutput("no answer from 172.20.0.200\n")) << t.output();
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("iptftp_client_put \"172.20.0.4\", \"FW.DAT\", \"OrimTftpCommand_Update\", 1, 0"),
            "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("Sercos III slave 3: firmware T01.33.04.04 received, taken at the next reset\n", 5000,
                              from))
      << t.output().substr(from);
  // Held beside the installed firmware, which it has not replaced.
  EXPECT_TRUE(Exists(t.workDir() + "/nvram.bin.fw-SN20.new"));
  EXPECT_FALSE(Exists(t.workDir() + "/nvram.bin.fw-SN20"));
  from = t.output().size();
  EXPECT_NE(t.shell("g_ulSimSercos3TftpCutAddress = 3").find("value = 3 = 0x3"), std::string::npos);
  EXPECT_EQ(t.shell("iptftp_client_put \"172.20.0.4\", \"FW.DAT\", \"OrimTftpCommand_Update\", 1, 0"),
            "value = 9 = 0x9\n");
  EXPECT_TRUE(t.waitForOutput("Sercos III slave 3: firmware kept: time-out\n", 10000, from)) << t.output().substr(from);
  EXPECT_EQ(t.shell("iptftp_client_put \"172.20.0.4\", \"../FW.DAT\", \"OrimTftpCommand_Update\", 1, 0"),
            "value = -1 = 0xffffffff\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);

  if (!sercos3test::HaveTshark()) { GTEST_SKIP() << "tshark is missing: the capture is not dissected"; }
  const std::string cap = t.cardDir() + "/BUS.PCAP";
  auto count = [&](const std::string& filter) {
    const std::string out = sercos3test::RunCommand("tshark -r '" + cap + "' -Y '" + filter + "' 2>/dev/null | wc -l");
    return std::stol(out.empty() ? "0" : out);
  };
  EXPECT_GT(count("arp.opcode == 1 && arp.dst.proto_ipv4 == 172.20.0.4"), 0);
  EXPECT_GT(count("arp.opcode == 2 && arp.src.proto_ipv4 == 172.20.0.4"), 0);
  EXPECT_GT(count("icmp.type == 8 && ip.dst == 172.20.0.4"), 0);
  EXPECT_GT(count("icmp.type == 0 && ip.src == 172.20.0.4"), 0);
  EXPECT_GT(count("tftp.opcode == 2 && tftp.destination_file == \"OrimTftpCommand_Update\""), 0);
  EXPECT_GT(count("tftp.opcode == 3"), 196);  // the blocks of the whole image, and of the cut one
  EXPECT_GT(count("tftp.opcode == 4"), 196);
  EXPECT_EQ(count("_ws.malformed"), 0);
}

// A transfer cut by killing talo4 leaves the drive's installed firmware;
// the firmware it took at a restart comes back from its store.
TEST(Sercos3NrtBoot, AKilledTransferLeavesTheInstalledFirmware) {
  TempCard card;
  {
    std::ofstream(card.cardDir() + "/SIM/SERCOS3.INI") << BusWithKmr();
    std::ofstream(card.cardDir() + "/BIG.DAT", std::ios::binary) << DriveImage(4u << 20);
  }
  const std::string nvram = card.workDir() + "/nvram.bin";
  int runs = 0;
  auto run = [&](const std::string& script, bool kill) {
    const std::string out = card.workDir() + "/out" + std::to_string(++runs) + ".txt";
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = SpawnTalo4({"--card", card.cardDir(), "--nvram", nvram}, fds[0], out, out);
    ::close(fds[0]);
    auto read = [&] {
      std::ifstream f(out);
      std::stringstream s;
      s << f.rdbuf();
      return s.str();
    };
    for (int i = 0; i < 1200 && read().find("Steuerungshochlauf beendet") == std::string::npos; ++i) usleep(100000);
    EXPECT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    if (kill) {
      // Well into the 4 MB, far from its end.
      usleep(3000000);
      ::kill(pid, SIGKILL);
      EXPECT_EQ(WaitTalo4(pid, 20000), 128 + SIGKILL);
    } else {
      ::close(fds[1]);
      EXPECT_EQ(WaitTalo4(pid, 60000), 0);
    }
    if (kill) ::close(fds[1]);
    return read();
  };
  std::string log = run("iptftp_client_put \"172.20.0.4\", \"BIG.DAT\", \"OrimTftpCommand_Update\", 1, 0\n", true);
  EXPECT_EQ(log.find("firmware T01.33.04.04 received"), std::string::npos) << log;
  EXPECT_FALSE(Exists(nvram + ".fw-SN20"));
  // Started again: the section's firmware, no installed one.
  log = run("ping \"172.20.0.4\", 1\nexit\n", false);
  EXPECT_EQ(log.find("installed firmware"), std::string::npos) << log;
  EXPECT_NE(log.find("value = 0 = 0x0"), std::string::npos) << log;
}

}  // namespace
