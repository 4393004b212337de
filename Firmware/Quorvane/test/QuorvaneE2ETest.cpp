// The boot sequence and the controller's shell entries in a booted
// talo4, whose clock runs the controller's tick hook. While the board
// classes are missing the controller object is the boot's stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "OnlineController.h"
#include "SharedTalo4.h"
#include "Talo4Process.h"

namespace {

// The boot state's two words: the last four bytes of the NVRAM segment
// 128 KB long, 384 KB into the window.
constexpr long kBootStateOffset = 0x60000 + 0x20000 - 4;

bool WaitFor(Talo4Process& t, const std::string& s) { return t.waitForOutput(s, 60000); }

// The boot state and its check word in the NVRAM file, which talo4 keeps
// up to date while it runs.
uint32_t NvramBootWords(const Talo4Process& t) {
  std::ifstream nv(t.workDir() + "/nvram.bin", std::ios::binary);
  nv.seekg(kBootStateOffset);
  unsigned char auc[4] = {};
  if (!nv.read(reinterpret_cast<char*>(auc), 4)) return 0;
  return static_cast<uint32_t>(auc[0] | auc[1] << 8) << 16 | (auc[2] | auc[3] << 8);
}

// The boot has ended and the NVRAM file holds the end state with its
// check word (the file follows the window a little later).
bool WaitBootEnd(Talo4Process& t) {
  if (!t.waitBootEnd()) {
    ADD_FAILURE() << t.bootSeen();
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (NvramBootWords(t) != 0xF00000F0u && std::chrono::steady_clock::now() < until)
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
  // A reset of the controller restarts the board through its
  // microcontroller (the warm-start command, not a halt): talo4 ends with
  // the restart's status.
  t.shell("TestAsyncReset 10");
  EXPECT_EQ(t.waitExit(10000), 3);
  EXPECT_NE(t.output().find("board microcontroller: the board restarts\n"), std::string::npos) << t.output();
}

// The I/O-area reset registry holds the controller object, of mode 2;
// AllResetIO resets it with the registry's trace on and ends with the
// debug switch off.
TEST(QuorvaneShell, TheResetRegistryListsTheControllerAndAllResetIOLeavesTheSwitchOff) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t));
  EXPECT_EQ(t.shell("SetIOAreaResetGlobalDebug"), "value = 0 = 0x0\n");
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowIOAreaResetController"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("m_lIOReset 2\n", 20000, from)) << t.output().substr(from);
  const std::string sShow = t.output().substr(from);
  const size_t at = sShow.find("CL_IOAreaResetController::ShowAllIOAreaReset\n" + std::string(44, '=') +
                               "\nNum of all IOAreaResets: 1\n\nIOAreaResets No.: 0\n");
  ASSERT_NE(std::string::npos, at) << sShow;
  EXPECT_NE(std::string::npos, sShow.find(std::string(50, '*') + "\n", at)) << sShow;
  const size_t from2 = t.output().size();
  EXPECT_EQ(t.shell("AllResetIO"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("ENTRY virtual void CL_IOAreaResetRefObject::ResetIO()", 20000, from2))
      << t.output().substr(from2);
  EXPECT_EQ(t.shell("GetGlobalDebug"), "value = 0 = 0x0\n");
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

// The board object's Sercos III answers: the master core's window 64 KiB
// up in the FPGA's BAR1 on both hardware types, no interrupt line of its
// own, and the board's interrupt routine connected on type 0 only.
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
    snprintf(ac, sizeof ac, "GetSerconRegBaseAddress() : 0x%lx\n", ulBar1 + 0x10000);
    EXPECT_NE(t.output().find(ac), std::string::npos) << pcType << t.output();
    EXPECT_NE(t.output().find("GetSerconIRQ() : -1\n"), std::string::npos) << t.output();
    // The boot made the board's interrupt controller on both types and
    // connected its routine to the FPGA function's line on type 0 only.
    const std::string sIntContr = t.shell("g_pQuorvanePCIntContr");
    ASSERT_NE(sIntContr.find(": value = "), std::string::npos) << sIntContr;
    EXPECT_EQ(sIntContr.find(": value = 0 = 0x0"), std::string::npos) << pcType << sIntContr;
    const size_t nShow = t.output().size();
    t.shell("ShowQuorvanePCIntContr");
    const std::string sShow = t.output().substr(nShow);
    EXPECT_NE(sShow.find("m_lActualInterrupt           = 11\n"), std::string::npos) << sShow;
    const bool bConnected = sShow.find("routine connected to interrupt line 11\n") != std::string::npos;
    EXPECT_EQ(bConnected, std::string(pcType) == "0") << pcType << sShow;
    t.shell("exit");
    EXPECT_EQ(t.waitExit(10000), 0);
  }
}

// The first number after the label in text (from npos: not found).
long NumberAfter(const std::string& s, const std::string& label, int base = 10) {
  const size_t n = s.find(label);
  return n == std::string::npos ? -1 : std::stol(s.substr(n + label.size()), nullptr, base);
}

// Three cases below (the interrupt controller, the seams, the framework's
// links) look at a booted talo4 and change nothing the others look at:
// they share one (SharedTalo4.h), which "exit" ends with status 0 after
// the last case.

// The board's interrupt controller on the default card: the FPGA
// function's line, no error, the Sercos interrupt counted with the running
// bus; a fast analog flag latched from the shell is read and counted by
// the next run of the routine, which the bus's own interrupts start. The
// communication window lies over the FPGA function's two windows.
TEST(QuorvaneShell, InterruptControllerAndCommunicationWindowOfTheBoard) {
  Talo4Process& t = talo4test::SharedTalo4();
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  auto Show = [&t](const char* pcWord) {
    const size_t nFrom = t.output().size();
    t.shell(pcWord);
    return t.output().substr(nFrom);
  };
  const std::string s1 = Show("ShowQuorvanePCIntContr");
  EXPECT_NE(s1.find("CL_QuorvanePCIntContr::Show()\n"), std::string::npos) << s1;
  EXPECT_EQ(NumberAfter(s1, "GetIntNumber()               = "), 11) << s1;
  EXPECT_EQ(NumberAfter(s1, "m_lActualInterrupt           = "), 11) << s1;
  EXPECT_EQ(NumberAfter(s1, "m_lStatus                    = "), 0) << s1;
  EXPECT_EQ(NumberAfter(s1, "m_ulFastAnalogCounter        = "), 0) << s1;
  EXPECT_NE(s1.find("QUORVANEINTCONTR_SERCOS_INT0_INT     aktiviert\n"), std::string::npos) << s1;
  const long lFirst = NumberAfter(s1, "m_ulSercosInt0Counter        = ");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(NumberAfter(Show("ShowQuorvanePCIntContr"), "m_ulSercosInt0Counter        = "), lFirst);

  EXPECT_NE(t.shell("g_ulSimFpgaIntRaise = 0x1000").find("value = 4096 = 0x1000"), std::string::npos);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string s2;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s2 = Show("ShowQuorvanePCIntContr");
  } while (NumberAfter(s2, "m_ulFastAnalogCounter        = ") == 0 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(NumberAfter(s2, "m_ulFastAnalogCounter        = "), 1) << s2;
  // The shell's counters are the board object's: the fast analog flag
  // once, the Sercos interrupts growing with the bus.
  EXPECT_EQ(t.shell("QuorvanePIntHandlerGetCount 6"), "value = 1 = 0x1\n");
  const auto Count0 = [&t] {
    const std::string s = t.shell("QuorvanePIntHandlerGetCount 0");
    return NumberAfter(s, "value = ");
  };
  const long lCount0 = Count0();
  EXPECT_GT(lCount0, 0);
  const auto until0 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Count0() <= lCount0 && std::chrono::steady_clock::now() < until0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(Count0(), lCount0);
  EXPECT_EQ(t.shell("QuorvaneCSerc0En"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("DebugTestFuncQuorvanePCIntContr 65,1"), "value = 65 = 0x41\n");
  EXPECT_EQ(t.shell("DebugTestFuncQuorvanePCOrfbusQk1Serc 66,1"), "value = 66 = 0x42\n");

  const std::string sPci = Show("ShowOrimPci");
  const long lBar0 = NumberAfter(sPci, "BaseAddr0(BAR[0]) 0x", 16);
  const long lBar1 = NumberAfter(sPci, "BaseAddr1(BAR[1]) 0x", 16);
  ASSERT_GT(lBar0, 0) << sPci;
  ASSERT_GT(lBar1, 0) << sPci;
  const std::string s3 = Show("ShowQuorvanePCOrfbusQk1Serc");
  char ac[80];
  snprintf(ac, sizeof ac, "m_pOrimFieldBus1Reg  = 0x%08lX (+0x08000)\n", lBar0 + 0x8000);
  EXPECT_NE(s3.find(ac), std::string::npos) << s3;
  snprintf(ac, sizeof ac, "m_pSercos3Reg        = 0x%08lX (+0x00000)\n", lBar1 + 0x10000);
  EXPECT_NE(s3.find(ac), std::string::npos) << s3;
  EXPECT_NE(s3.find("m_pSercos3Reg ulVersion       = 0x88CD0063\n"), std::string::npos) << s3;
}

// Every seam once, with its state, need, provider and subsystem: each seam
// the boot must link is set once the boot has ended; only a seam whose
// provider the image does not build yet may be null.
TEST(NeighboursShell, EverySeamTheBootNeedsIsSet) {
  Talo4Process& t = talo4test::SharedTalo4();
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  const size_t nFrom = t.output().size();
  EXPECT_EQ(t.shell("NeighboursShow"), "value = 0 = 0x0\n");
  const std::string s = t.output().substr(nFrom);
  ASSERT_NE(s.find("NeighboursShow\n"), std::string::npos) << s;
  // "<owner>::<seam>   set|null AtBootEnd|WhenProviderBuilt|HasDefault <provider> (<subsystem>)[, default <f>]"
  const std::regex line(
      R"(^(\S+::\S+) +(set|null) +(AtBootEnd|WhenProviderBuilt|HasDefault) +.+ \((\d+)\)(, default \S+)?$)");
  std::map<std::string, int> seen;
  size_t nSet = 0;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    EXPECT_EQ(seen[m[1]]++, 0) << m[1] << " listed twice";
    if (m[2] == "set") nSet++;
    EXPECT_FALSE(m[2] == "null" && m[3] != "WhenProviderBuilt") << l;
  }
  // Seams of the four kinds of owner: a record of neighbours, a class's
  // own pointer, a Sercos link and a former global; hooks with a default,
  // of the firmware and of a runtime component.
  for (const char* pc : {"CL_QuorvaneStartNeighbours::m_pfnRtpCreate", "CL_SercosSlave::m_pfnErrShutDownRequest",
                         "CL_SercosListNeighbours::m_pfnRunUpStep", "CL_Sercos3IntNeighbours::m_pfnNrtEndInt",
                         "CL_GlobalMemory::m_pfnHalt", "CL_CmpOrimSercos3Neighbours::m_pfnNewMaster",
                         "AppNeighbours::m_pfnDeleteBootproject", "CMNeighbours::m_pfnStoreLE"})
    EXPECT_EQ(seen.count(pc), 1u) << pc << s;
  EXPECT_NE(s.find("set  HasDefault        processor halt (17), default sysCpuHalt\n"), std::string::npos) << s;
  // Some of the links whose providers talo4 builds.
  EXPECT_GT(nSet, 0u);
  for (const char* pc : {"CL_Kel7Identifizierbar::m_pObjVerwRegistry", "CL_DiagNeighbours::m_pfnRuntimeLogAdd",
                         "CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs", "CL_TimeDiff::m_pfnRtpGibZeitProClock",
                         "CL_Kel7Com1Neighbours::m_pfnTicksPerSecond", "CL_DriveOrim::m_pfnCycleClockBegin"}) {
    const std::string sName(pc);
    const size_t n = s.find(sName + " ");
    ASSERT_NE(n, std::string::npos) << sName;
    EXPECT_EQ(s.compare(s.find_first_not_of(' ', n + sName.size()), 4, "set "), 0) << sName;
  }
}

bool WaitFile(const std::string& path, const std::string& s) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().find(s) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// What the tests of the single classes set by hand the boot sets in
// talo4: the registry behind every access by address, the message logger
// in it, the diagnosis reaching the runtime's log, the controller as the
// source of software errors and the cycle object's clock behind the
// timers.
TEST(QuorvaneShell, TheBootLinksTheFrameworkToItsProviders) {
  Talo4Process& t = talo4test::SharedTalo4();
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  // {type, 0, 0} goes in two registers: the first word pair and the third.
  for (const char* pcType : {"0x8012", "0x8013", "0x803A"})
    EXPECT_EQ(t.shell(std::string("IsStLogicalAddressValidIec ") + pcType + ", 0"), "value = 1 = 0x1\n") << pcType;
  EXPECT_EQ(t.shell("CL_ObjVerwBasisContr::ErmittleParSize 0x803A, 0x73"), "value = 41 = 0x29\n");
  // The message logger is the registry's entry of type 0x11 (in what this
  // case's ShowTab printed: the talo4 is shared).
  const size_t nTab = t.output().size();
  t.shell("ShowTab 0x11000000, 1");
  EXPECT_NE(t.output().find("pObj 0x", nTab), std::string::npos) << t.output();

  EXPECT_EQ(t.shell("CL_Diag::IecDiagUserMsgWrite 2, 8851, \"text\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFor(t, "Cmp=CmpOrim, Class=1, Error=0, Info=10, pszInfo= 0x8013 0x4 8851;;text")) << t.output();
  EXPECT_TRUE(WaitFile(t.cardDir() + "/PlcLog.csv", "0x8013 0x4 8851;;text"));
  EXPECT_EQ(t.shell("MsgLogSave \"Q\", 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFile(t.cardDir() + "/Q.MEL", ";8851;;text"));

  EXPECT_EQ(t.shell("CL_GlobalDebug::InsertMsgInternalSoftwareError \"void f()\", 12"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFor(t, "0x803a 0x2 8903;;12: void f()")) << t.output();

  // FastTimer against the wall clock, read into a counter the shell can
  // show: the read does not use its object. The layer's counter drops
  // the ticks of a host that stood still for long: a loaded host gets a
  // second and a third try.
  auto fastTimer = [&t] {
    t.shell("CL_Kel7Parameter::LeseFastTimer 0, g_ulGlobalDebugDelayInMs5");
    const std::string s = t.shell("g_ulGlobalDebugDelayInMs5");
    return static_cast<uint32_t>(std::stoul(s.substr(s.find("0x", s.find("value ="))), nullptr, 16));
  };
  double dRatio = 0;
  for (int i = 0; i < 3 && std::abs(dRatio - 1.0) > 0.01; i++) {
    const auto tStart = std::chrono::steady_clock::now();
    const uint32_t ulStart = fastTimer();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const uint32_t ulEnd = fastTimer();
    dRatio = static_cast<double>(ulEnd - ulStart) /
             std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tStart).count();
  }
  EXPECT_NEAR(dRatio, 1.0, 0.01);
}

}  // namespace

namespace {

// The value the board FPGA's dump shows for a field.
std::string DumpValue(const std::string& sDump, const std::string& sField) {
  const std::regex re("\\n +" + sField + " +0x[0-9A-F]+ \\(\\+0x[0-9A-F]+\\) = (0x[0-9A-F]+)\\n");
  std::smatch m;
  return std::regex_search(sDump, m, re) ? m[1].str() : std::string("none");
}

std::string Shell(Talo4Process& t, const std::string& sCommand) {
  const size_t nFrom = t.output().size();
  t.shell(sCommand);
  return t.output().substr(nFrom);
}

// The board FPGA object in the boot: its blocks over the window, the
// watchdog triggered by the cycle, the model from the type plate, its
// seams, the diagnosis task running the boot's messages into the log,
// and the software reset's disable.
TEST(QuorvanePCFpgaE2E, TheBootMakesTheBoardFpgaObjectAndTheCycleTriggersTheWatchdog) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  std::string s = Shell(t, "ShowQuorvanePCFpga");
  EXPECT_NE(s.find("CL_QuorvanePCFpga::Show"), std::string::npos) << s;
  for (const char* pc : {"DigOut", "MasterEnc", "AnalogInOut", "Tolbus1", "PowerLedWatchdogSercSync", "Firmware"})
    EXPECT_NE(s.find(std::string("\n  ") + pc + "\n"), std::string::npos) << pc << s;
  EXPECT_EQ(DumpValue(s, "lWatchdog"), "0x00000003") << s;
  EXPECT_NE(s.find("m_bEnableWD     = 1"), std::string::npos) << s;
  EXPECT_NE(Shell(t, "ShowPar 0x3A01003D").find("KZT 300C/"), std::string::npos) << t.output();
  s = Shell(t, "NeighboursShow");
  for (const char* pc : {"CL_QuorvaneStartNeighbours::m_pfnBoardObjectsCreate", "CL_QuorvanePCNvramNeighbours::m_pfnFpgaView",
                         "CL_QuorvaneStartNeighbours::m_pfnFpgaExists", "CL_QuorvaneStartNeighbours::m_pfnWatchdogEnable",
                         "CL_ObjVerwObjektContr::m_pfnFpgaExists"}) {
    const std::string sName(pc);
    const size_t n = s.find(sName + " ");
    ASSERT_NE(n, std::string::npos) << sName << s;
    EXPECT_EQ(s.compare(s.find_first_not_of(' ', n + sName.size()), 4, "set "), 0) << sName;
  }
  // The boot's messages went through the diagnosis task into the log.
  EXPECT_EQ(t.shell("MsgLogSave \"B\", 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFile(t.cardDir() + "/B.MEL", "V01.34.01.04")) << t.output();
  // The software reset's disable: 8, and the cycle triggers no more.
  t.shell("DisAbleQrvPc");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s = Shell(t, "ShowQuorvanePCFpga");
  EXPECT_EQ(DumpValue(s, "lWatchdog"), "0x00000008") << s;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(QuorvanePCFpgaE2E, NoWDInTheBootLineLeavesTheWatchdogUntriggered) {
  Talo4Process t({"--bootline", "fei(0,0)host:talo4 e=127.0.0.1 o=fei0;noWD"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string s = Shell(t, "ShowQuorvanePCFpga");
  EXPECT_EQ(DumpValue(s, "lWatchdog"), "0x00000000") << s;
  EXPECT_NE(s.find("m_bEnableWD     = 0"), std::string::npos) << s;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// The microcontroller restarts the board on a warm start: talo4 ends with
// status 3, and the next start on the same NVRAM finds the messages the
// first one logged there.
TEST(QuorvanePCResetE2E, AWarmStartRestartsTheBoardWhichKeepsItsNvram) {
  char tmpl[] = "/tmp/talo4-warmstart-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string sDir = tmpl, sNvram = sDir + "/nvram.bin";
  {
    Talo4Process t({"--nvram", sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    EXPECT_EQ(t.shell("CL_Diag::IecDiagUserMsgWrite 2, 8851, \"before the restart\""), "value = 0 = 0x0\n");
    ASSERT_TRUE(WaitFor(t, "8851;;before the restart")) << t.output();
    EXPECT_EQ(t.shell("MsgLogSave \"A\", 0"), "value = 0 = 0x0\n");
    ASSERT_TRUE(WaitFile(t.cardDir() + "/A.MEL", ";8851;;before the restart")) << t.output();
    t.shell("WarmStart");
    EXPECT_EQ(t.waitExit(20000), 3) << t.output();
    EXPECT_NE(t.output().find("board microcontroller: the board restarts\n"), std::string::npos) << t.output();
  }
  Talo4Process t({"--nvram", sNvram});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(t.shell("MsgLogSave \"B\", 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFile(t.cardDir() + "/B.MEL", ";8851;;before the restart")) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
  std::filesystem::remove_all(sDir);
}

TEST(QuorvanePCResetE2E, AShutdownSwitchesTheBoardOff) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  t.shell("Shutdown");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
  EXPECT_NE(t.output().find("board microcontroller: the board is switched off\n"), std::string::npos) << t.output();
}

// A microcontroller that ignores the switch-off: after its ten seconds
// the shut-down reports it and talo4 runs on; the shell's arguments change
// nothing. The seams of the controller's shut-down and the boot's cold
// reset are linked.
TEST(QuorvanePCResetE2E, AnIgnoredShutdownIsReportedAndTheControllerRunsOn) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  const std::string s = Shell(t, "NeighboursShow");
  for (const char* pc : {"CL_QuorvaneNeighbours::m_pfnShutdownM410610", "CL_QuorvaneStartNeighbours::m_pfnColdReset"}) {
    const std::string sName(pc);
    const size_t n = s.find(sName + " ");
    ASSERT_NE(n, std::string::npos) << sName << s;
    EXPECT_EQ(s.compare(s.find_first_not_of(' ', n + sName.size()), 4, "set "), 0) << sName;
  }
  EXPECT_NE(t.shell("g_ulSimPicIgnoreCommands = 1").find(": value = 1 = 0x1\n"), std::string::npos);
  // The console's shell waits the ten seconds, the socket's stays free.
  const auto start = std::chrono::steady_clock::now();
  const size_t nFrom = t.output().size();
  ASSERT_TRUE(t.console("Shutdown 7, 99\nstrlen \"the shut-down returned\"\n"));
  ASSERT_TRUE(t.waitForOutput("value = 22 = 0x16\n", 60000, nFrom)) << t.output();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
  EXPECT_EQ(t.shell("MsgLogSave \"S\", 0"), "value = 0 = 0x0\n");
  // Diagnosis 308 is the controller's message 8904.
  EXPECT_TRUE(WaitFile(t.cardDir() + "/S.MEL", ";8904;;Shutdown failed")) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}


// The lines of a file that hold the text.
int CountInFile(const std::string& path, const std::string& s) {
  std::ifstream in(path);
  int n = 0;
  for (std::string sLine; std::getline(in, sLine);)
    if (sLine.find(s) != std::string::npos) ++n;
  return n;
}

// The board object the controller's component makes on the default card:
// its dump with those of its parts, the type plate's texts and the
// firmware word as parameters, the battery-low report of the simulated
// board once in the message log, its interrupt counters, the type plate's
// operations for IEC programs linked, and the reset through the
// microcontroller.
TEST(QuorvaneBoardE2E, TheComponentsBoardObjectAnswersForTheBoard) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitBootEnd(t)) << t.output();
  std::string s = Shell(t, "QvcShow");
  size_t at = s.find("CL_QuorvaneC::Show\n");
  ASSERT_NE(at, std::string::npos) << s;
  for (const char* pc : {"CL_Quorvane::Show", "CL_QuorvanePCFpga::Show", "CL_QuorvanePCNvram", "m_pSercos3Reg",
                         "CL_QuorvanePCIntContr::Show()", "CL_QuorvanePCErrorContr", "CL_QuorvanePCEventContr::Show",
                         "m_bEnableWD"}) {
    const size_t n = s.find(pc, at);
    EXPECT_NE(n, std::string::npos) << pc << s;
    if (n != std::string::npos) at = n;
  }
  EXPECT_NE(Shell(t, "ShowPar 0x3A010040").find("SIM-HW-0001"), std::string::npos) << t.output();
  EXPECT_NE(Shell(t, "ShowPar 0x3A010041").find("SIM00000001"), std::string::npos) << t.output();
  EXPECT_NE(Shell(t, "ShowPar 0x3A010050").find("FPGA=1010"), std::string::npos) << t.output();

  EXPECT_NE(t.shell("g_ulSimBatteryRaise = 1").find(": value = 1 = 0x1\n"), std::string::npos);
  // The report reaches the log from the diagnosis task: saved until it
  // is there; a second report would come with the same cycle's reads.
  const std::string sMel = t.cardDir() + "/L.MEL";
  const auto untilMel = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    EXPECT_EQ(t.shell("MsgLogSave \"L\", 0"), "value = 0 = 0x0\n");
    WaitFile(sMel, "Logging");
  } while (CountInFile(sMel, ";8037;") == 0 && std::chrono::steady_clock::now() < untilMel);
  EXPECT_EQ(t.shell("MsgLogSave \"L\", 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitFile(sMel, "Logging"));
  EXPECT_EQ(CountInFile(sMel, ";8037;"), 1) << t.output();

  const auto Count0 = [&t] { return NumberAfter(t.shell("QuorvanePIntHandlerGetCount 0"), "value = "); };
  const long lCount0 = Count0();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Count0() <= lCount0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(Count0(), lCount0);

  s = Shell(t, "NeighboursShow");
  for (const char* pcOwner : {"CL_CmpOrimIecNeighbours", "CL_SysBauTableNeighbours"})
    for (const char* pc : {"m_pfnQuorvaneReadEeprom", "m_pfnQuorvaneWriteEeprom", "m_pfnQuorvaneReadEepromCRC",
                           "m_pfnQuorvaneWriteEepromCRC"}) {
      const std::string sName = std::string(pcOwner) + "::" + pc;
      const size_t n = s.find(sName + " ");
      ASSERT_NE(n, std::string::npos) << sName << s;
      EXPECT_EQ(s.compare(s.find_first_not_of(' ', n + sName.size()), 4, "set "), 0) << sName;
    }
  EXPECT_EQ(t.shell("DebugTestFuncQuorvaneC 65,1"), "value = 65 = 0x41\n");
  EXPECT_EQ(t.shell("QuorvanePCShowLpc"), "value = 0 = 0x0\n");
  t.shell("TestAsyncReset 10");
  EXPECT_EQ(t.waitExit(10000), 3);
  EXPECT_NE(t.output().find("board microcontroller: the board restarts\n"), std::string::npos) << t.output();
}

}  // namespace
