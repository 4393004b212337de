// The boot sequence and the controller's shell entries in a booted
// talo4, whose clock runs the controller's tick hook. While the board
// classes are missing the controller object is the boot's stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

// The boot state's two words: the last four bytes of the NVRAM segment
// 128 KB long, 384 KB into the window.
constexpr long kBootStateOffset = 0x60000 + 0x20000 - 4;

bool WaitFor(const Talo4Process& t, const std::string& s) {
  for (int i = 0; i < 1500 && t.output().find(s) == std::string::npos; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return t.output().find(s) != std::string::npos;
}

// The boot state and its check word in the NVRAM file, which talo4 keeps
// up to date while it runs.
uint32_t NvramBootWords(const Talo4Process& t) {
  std::ifstream nv(t.workDir() + "/nvram.bin", std::ios::binary);
  nv.seekg(kBootStateOffset);
  unsigned char auc[4] = {};
  if (!nv.read(reinterpret_cast<char*>(auc), 4)) return 0;
  return static_cast<uint32_t>(auc[0] | auc[1] << 8) << 16 | (auc[2] | auc[3] << 8);
}

// Once the runtime is ready the boot is past its first states: the end
// state with its check word means the boot has ended.
bool WaitBootEnd(const Talo4Process& t) {
  if (!WaitFor(t, "Kavanel Control ready")) return false;
  for (int i = 0; i < 1500 && NvramBootWords(t) != 0xF00000F0u; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return NvramBootWords(t) == 0xF00000F0u;
}

TEST(QuorvaneBootE2E, BootsToItsEndAndAProgrammingSystemConnects) {
  const int lPort = FreeTcpPort();
  Talo4Process t({}, {{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitFor(t, "Server successfully created on port " + std::to_string(lPort))) << t.output();
  const std::string s = t.output();
  EXPECT_NE(s.find("QuorvaneIII ORIM GmbH Version: V01.34.01.04 Jul 12 2011 11:27:50\n"), std::string::npos) << s;
  EXPECT_NE(s.find("HwType: KZT"), std::string::npos) << s;
  // The TCP driver joins a finished start: its init hooks come after it.
  const size_t nReady = s.find("Kavanel Control ready");
  ASSERT_NE(nReady, std::string::npos);
  EXPECT_NE(s.find("Call <cmp>CmpMXBlkDrvTcp</cmp> init hooks", nReady), std::string::npos) << s;
  // Its hooks ran once: one server, no second try.
  const size_t nServer = s.find("Server successfully created");
  EXPECT_EQ(s.find("Server successfully created", nServer + 1), std::string::npos) << s;
  EXPECT_EQ(s.find("Error while creating a server"), std::string::npos) << s;
  std::string out;
  EXPECT_EQ(0, RunTool("--port " + std::to_string(lPort) + " identify", &out)) << out;
  EXPECT_NE(out.find("identity:"), std::string::npos) << out;
  EXPECT_TRUE(WaitBootEnd(t)) << std::hex << NvramBootWords(t);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
  EXPECT_EQ(NvramBootWords(t), 0xF00000F0u);
}

// A card whose list lacks the main component: the registry does not wait
// for it, and the boot still ends.
TEST(QuorvaneBootE2E, BootEndsWithoutTheMainComponent) {
  Talo4Process t({}, {{"ComponentManager", "Component.49", "CmpLog"}});
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_TRUE(WaitBootEnd(t)) << std::hex << NvramBootWords(t) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// A block driver that cannot be loaded is named on the console; the boot
// still ends. Here the card's own list loaded the TCP driver already.
TEST(QuorvaneBootE2E, AFailedBlockDriverLoadIsShownAndTheBootEnds) {
  Talo4Process t({}, {{"ComponentManager", "Component.50", "CmpMXBlkDrvTcp"}});
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_TRUE(WaitBootEnd(t)) << std::hex << NvramBootWords(t) << t.output();
  EXPECT_TRUE(WaitFor(t, "CMLoadComponent(\"CmpMXBlkDrvTcp\", lResLoadCmpMXBlkDrvTcp) failed... ret=0x")) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// The second serial port exists on hardware type 0 only, made by the boot.
TEST(QuorvaneBootE2E, SecondSerialPortOnHardwareTypeZeroOnly) {
  for (const char* pcType : {"0", "1"}) {
    Talo4Process t({"--hwtype", pcType});
    ASSERT_TRUE(t.started()) << t.output();
    EXPECT_TRUE(WaitBootEnd(t)) << std::hex << NvramBootWords(t) << t.output();
    const std::string sOpen = t.shell("open \"/tyCo/1\", 2, 0");
    if (std::string(pcType) == "0")
      EXPECT_EQ(sOpen.find("value = -1"), std::string::npos) << sOpen;
    else
      EXPECT_NE(sOpen.find("value = -1"), std::string::npos) << sOpen;
    t.shell("exit");
    EXPECT_EQ(t.waitExit(10000), 0);
  }
}

TEST(QuorvaneShell, VersionAndTheStandInControllerObject) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  t.shell("ShowVersion");
  EXPECT_NE(t.output().find("Quorvane3 version: V01.34.01.04 Jul 12 2011 11:27:50\n\nMakro _VERSION_ gesetzt"),
            std::string::npos)
      << t.output();
  ASSERT_TRUE(WaitBootEnd(t));
  t.shell("ShowQuorvane");
  EXPECT_NE(t.output().find("CL_Quorvane::Show"), std::string::npos) << t.output();
  EXPECT_EQ(t.shell("QuorvaneGetDiagCodeIec"), "value = 0 = 0x0\n");
  // The boot made the real-time cycle object; without a Sercos III master
  // its task keeps waiting and the boot went on.
  t.shell("RtpShow");
  EXPECT_NE(t.output().find("m_lZeitReadReserve"), std::string::npos) << t.output();
  // A reset of the controller stops the board: talo4 ends as halted.
  t.shell("TestAsyncReset 10");
  EXPECT_EQ(t.waitExit(10000), 3);
}

// The board's Sercos III answers: on hardware type 0 the master core's
// window 64 KiB up in the FPGA's BAR1, no interrupt line of its own, and
// the board's interrupt routine connected; hardware type 1 has no core.
TEST(QuorvaneShell, SercosWindowOfTheBoard) {
  for (const char* pcType : {"0", "1"}) {
    Talo4Process t({"--hwtype", pcType});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(WaitBootEnd(t)) << t.output();
    t.shell("ShowOrimPci");
    const std::string sPci = t.output();
    const size_t n = sPci.find("BaseAddr1(BAR[1]) 0x");
    ASSERT_NE(n, std::string::npos) << sPci;
    const unsigned long ulBar1 = std::stoul(sPci.substr(n + 20), nullptr, 16);
    t.shell("ShowQuorvane");
    char ac[80];
    snprintf(ac, sizeof ac, "GetSerconRegBaseAddress() : 0x%lx\n", std::string(pcType) == "0" ? ulBar1 + 0x10000 : 0ul);
    EXPECT_NE(t.output().find(ac), std::string::npos) << pcType << t.output();
    EXPECT_NE(t.output().find("GetSerconIRQ() : -1\n"), std::string::npos) << t.output();
    // The boot connected the board's interrupt routine on type 0 only.
    const std::string sIntContr = t.shell("g_pQuorvanePCIntContr");
    ASSERT_NE(sIntContr.find(": value = "), std::string::npos) << sIntContr;
    const bool bConnected = sIntContr.find(": value = 0 = 0x0") == std::string::npos;
    EXPECT_EQ(bConnected, std::string(pcType) == "0") << pcType << sIntContr;
    t.shell("exit");
    EXPECT_EQ(t.waitExit(10000), 0);
  }
}

}  // namespace
