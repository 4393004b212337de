// talo4 on a copy of the default card: the Tolbus blocks of the board
// FPGA answer the dump of every channel and touch-probe module, and the
// board records no access that no chip answers; with the tolbus example
// as boot project the master of channel 0 starts the bus, reaches the
// card's encoder terminal, reports a silent one and restarts the bus at
// the acknowledgement; its digital terminals run, and their errors and
// the bus's reach the message log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "RingBootProject.h"
#include "Talo4Process.h"

namespace {

std::string Shell(Talo4Process& t, const std::string& sCommand) {
  const size_t nFrom = t.output().size();
  t.shell(sCommand);
  return t.output().substr(nFrom);
}

TEST(TolbusE2E, TheDumpOfEveryBlockIsAnsweredByTheBoard) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("boardViolationsShow")) << t.output();
  const std::string s = Shell(t, "TolbusShow 0");
  for (const char* pc : {"Tolbus0DataTransmit", "Tolbus0DataReceive", "Tolbus0", "Tolbus1DataTransmit",
                         "Tolbus1DataReceive", "Tolbus1"})
    EXPECT_NE(std::string::npos, s.find(std::string("\n  ") + pc + "\n")) << pc << s;
  for (int c = 0; c < 2; ++c) {
    for (int m = 0; m < 4; ++m) {
      const std::string sModule = "TolbusMessIn channel " + std::to_string(c) + " module " + std::to_string(m) + "\n";
      EXPECT_NE(std::string::npos, s.find(sModule)) << sModule << s;
    }
  }
  // The bus is stopped and nothing was sent: every word reads 0, none
  // the all-ones of an access nobody answers.
  EXPECT_EQ(std::string::npos, s.find("= 0xFFFF")) << s;
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("boardViolationsShow")) << t.output();
  // The dump of the whole object reads the same blocks: whatever else it
  // reads that no chip answers yet, none of it lies in them.
  Shell(t, "ShowQuorvanePCFpga");
  const std::string sRecorded = Shell(t, "boardViolationsShow");
  const std::regex re("board FPGA: [^\n]*\\+0x([0-9a-f]+)");
  for (auto it = std::sregex_iterator(sRecorded.begin(), sRecorded.end(), re); it != std::sregex_iterator(); ++it) {
    const unsigned long ulOff = std::stoul((*it)[1].str(), nullptr, 16);
    EXPECT_FALSE(ulOff >= 0x400 && ulOff < 0xE00) << (*it)[0].str();
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// The simulated terminals of the default card, and a section the board
// refuses: named on the console, left out.
TEST(TolbusE2E, SimTolbusShowListsTheCardsTerminals) {
  {
    Talo4Process t;
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
    const size_t nFrom = t.output().size();
    EXPECT_EQ("value = 3 = 0x3\n", t.shell("SimTolbusShow"));
    const std::string s = t.output().substr(nFrom);
    EXPECT_NE(std::string::npos, s.find("SimTolbus: 3 terminals\n")) << s;
    for (const char* pc : {"channel 0 address 1 Dio (0x802B)", "channel 0 address 2 Encoder (0x8072)",
                           "channel 0 address 3 DioTP (0x802C)", "status register 1 0xE0"})
      EXPECT_NE(std::string::npos, s.find(pc)) << pc << s;
    EXPECT_EQ(std::string::npos, t.output().find("SIM/TOLBUS.INI:")) << t.output();
    t.shell("exit");
    EXPECT_EQ(t.waitExit(10000), 0);
  }
  Talo4Process t({}, {},
                 {{"SIM/TOLBUS.INI", "[Enc]\nChannel = 0\nAddress = 2\nKind = Encoder\nFirmware = 0x0210\n"
                                     "[Far]\nChannel = 0\nAddress = 120\nKind = Dio\n"}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_NE(std::string::npos, t.output().find("SIM/TOLBUS.INI: line 8: Address is 1 to 99 in section [Far]"))
      << t.output();
  EXPECT_NE(std::string::npos, t.output().find("SIM/TOLBUS.INI: line 6: section [Far] left out")) << t.output();
  const std::string s = Shell(t, "SimTolbusShow");
  EXPECT_NE(std::string::npos, s.find("SimTolbus: 1 terminals\n")) << s;
  EXPECT_EQ(std::string::npos, s.find("address 120")) << s;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// The tolbus example's boot project, as files for the card.
std::vector<CardFile> TolbusExample(std::string* pName, std::string* pErr) {
  const std::filesystem::path example = std::filesystem::path(appbuild::ExamplePath("tolbus")).parent_path();
  return BootProjectFiles(ReadWholeFile(example / "tolbus.desc"), "tolbus.c", ReadWholeFile(example / "tolbus.c"),
                          pName, pErr);
}

// The number of starts SimTolbusShow gives for channel 0.
long Channel0Starts(Talo4Process& t) {
  const std::string s = Shell(t, "SimTolbusShow");
  std::smatch m;
  if (!std::regex_search(s, m, std::regex("channel 0 bus [a-z]+, ([0-9]+) starts"))) return -1;
  return std::stol(m[1]);
}

TEST(TolbusE2E, TheMasterStartsTheBusAndReachesTheEncoderTerminal) {
  std::string name, err;
  const std::vector<CardFile> files = TolbusExample(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowTolbusPC", "m_pTolbusRegister->uwTolbusControl: 1\n", std::chrono::seconds(30)))
      << t.output();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x53010006", "Par Content: 2\n", std::chrono::seconds(10))) << t.output();
  // The example's incremental input has switched channel 1 on: its power
  // is OK, that of the other two reads 0.
  // The transfer's time-outs run on the processor's clock, the terminal on
  // the board's: a host that stalls talo4's clock tick may cost one try.
  EXPECT_TRUE(AskUntil(t, "SetTolbusSCEnc1Test 0, 2", "ucStatusReg1=0x20  lResult=0\n", std::chrono::seconds(10)))
      << t.output();

  // A terminal that stays silent: the FPGA's time-out, five sends, and
  // the channel's bus error with the terminal's address.
  t.shell("g_ulSimTolbusMuteAddress = 2");
  EXPECT_TRUE(AskUntil(t, "SetTolbusSCEnc1Test 0, 2", "lResult=-1157\n", std::chrono::seconds(10))) << t.output();
  // 246 shows as 8733, the channel's fatal bus error.
  const std::string log = SavedLogUntil(t, "TOLBUS", ";8733;M=2 n.res SC;", std::chrono::seconds(20));
  EXPECT_NE(log.find(";JQ;TolbusMaster;8733;M=2 n.res SC;"), std::string::npos) << log;
  t.shell("g_ulSimTolbusMuteAddress = 0");
  EXPECT_TRUE(AskUntil(t, "SetTolbusSCEnc1Test 0, 2", "ucStatusReg1=0x20  lResult=0\n", std::chrono::seconds(10)))
      << t.output();

  // The acknowledgement starts the bus again.
  const long lStarts = Channel0Starts(t);
  ASSERT_GT(lStarts, 0) << t.output();
  t.shell("DiagQuit");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Channel0Starts(t) == lStarts && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Channel0Starts(t), lStarts + 1) << t.output();

  Shell(t, "StopTolbusBus");
  EXPECT_NE(Shell(t, "ShowTolbusPC").find("m_pTolbusRegister->uwTolbusControl: 0\n"), std::string::npos);
  Shell(t, "StartTolbusBus");
  EXPECT_NE(Shell(t, "ShowTolbusPC").find("m_pTolbusRegister->uwTolbusControl: 1\n"), std::string::npos);

  // A broken bus reaches the master through the board's error register;
  // with the example's terminal at bus address 1 it is reported (without
  // a real terminal it is only copied, as the master's own tests show).
  t.shell("g_ulSimTolbusBusError = 1");
  EXPECT_TRUE(AskUntil(t, "ShowTolbusPC", "m_wTolbusStateRegister: 1\n", std::chrono::seconds(10))) << t.output();
  t.shell("g_ulSimTolbusBusError = 0");
  const std::string sAfter = SavedLogUntil(t, "TOLBUS2", ";8733;clock miss;", std::chrono::seconds(20));
  EXPECT_NE(sAfter.find(";JQ;TolbusMaster;8733;clock miss;"), std::string::npos) << sAfter;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(TolbusE2E, WithoutAMasterTheWordsSaySo) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_NE(Shell(t, "ShowTolbusPC").find("No g_pTolbusPC!\n"), std::string::npos) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace

namespace {

// The tolbus example's digital terminals: the real one at bus address 1
// runs, the virtual one stays in memory; an error the terminal reports
// takes it down until the acknowledgement, a broken bus takes down the
// master only.
TEST(TolbusE2E, TheDigitalTerminalsRunAndAreAnalysed) {
  std::string name, err;
  const std::vector<CardFile> files = TolbusExample(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2B010014", "Par Content: 3\n", std::chrono::seconds(30))) << t.output();
  const std::string s = Shell(t, "ShowAllVq5Contr");
  EXPECT_NE(s.find("Max Num of VQ5Contr 3\n"), std::string::npos) << s;
  EXPECT_NE(s.find("DigTerm1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("DigTermV\n"), std::string::npos) << s;
  EXPECT_NE(s.find("m_lBusAddr: 1\nm_pErrorControllerVq5Main"), std::string::npos) << s;
  EXPECT_NE(s.find("m_lModulIndex: 0\n"), std::string::npos) << s;
  // The card's terminal at address 1 has the firmware word 0x0105.
  EXPECT_NE(Shell(t, "ShowPar 0x2B01000B").find("Par content 105\n"), std::string::npos) << t.output();
  EXPECT_NE(Shell(t, "ShowPar 0x2B020014").find("Par Content: 1\n"), std::string::npos) << t.output();
  EXPECT_NE(Shell(t, "ShowPar 0x2B02000B").find("Par content virtual\n"), std::string::npos) << t.output();
  // A sound start says nothing about the terminals.
  EXPECT_EQ(t.output().find("M=1 "), std::string::npos) << t.output();

  // The terminal reports an error: 246 (8733 in the log), State 0.
  t.shell("g_ulSimTolbusErrorAddress = 1");
  t.shell("g_ulSimTolbusErrorBits = 1");
  const std::string log = SavedLogUntil(t, "TBDIO", ";8733;M=1 n.res;", std::chrono::seconds(20));
  EXPECT_NE(log.find("DigTerm1;8733;M=1 n.res;"), std::string::npos) << log;
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2B010014", "Par Content: 0\n", std::chrono::seconds(10))) << t.output();
  // The master of the terminal's channel shows the terminal's message.
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x53010079", "Par content M=1 n.res\n", std::chrono::seconds(10))) << t.output();
  t.shell("g_ulSimTolbusErrorBits = 0");
  t.shell("DiagQuit");
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2B010014", "Par Content: 3\n", std::chrono::seconds(20))) << t.output();

  // A broken bus: the master reports it, the terminal keeps its State;
  // mended and acknowledged, both run again.
  t.shell("g_ulSimTolbusBusError = 1");
  const std::string log2 = SavedLogUntil(t, "TBDIO2", ";8733;clock miss;", std::chrono::seconds(20));
  EXPECT_NE(log2.find(";JQ;TolbusMaster;8733;clock miss;"), std::string::npos) << log2;
  EXPECT_NE(Shell(t, "ShowPar 0x2B010014").find("Par Content: 3\n"), std::string::npos) << t.output();
  t.shell("g_ulSimTolbusBusError = 0");
  t.shell("DiagQuit");
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x53010006", "Par Content: 2\n", std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2B010014", "Par Content: 3\n", std::chrono::seconds(20))) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace

namespace {

// The byte at an address, as the shell's memory display shows it; -1
// when the display did not come.
int ByteAt(Talo4Process& t, const std::string& sAddress) {
  size_t at = t.output().size();
  t.shell("d " + sAddress + ", 1, 1");
  if (!t.waitForOutputPast("*\n", &at, 10000)) return -1;
  std::smatch m;
  const std::string s = t.output().substr(0, at);
  int iLast = -1;
  const std::regex re(":  ([0-9a-f]{2}) ");
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) iLast = std::stoi((*it)[1], nullptr, 16);
  return iLast;
}

// The example's input group below the terminal at bus address 1 and its
// 16 inputs follow the terminal's lines, through the parameter words and
// the system function an application reads them with.
TEST(TolbusE2E, TheTerminalsInputsReachTheirObjects) {
  std::string name, err;
  const std::vector<CardFile> files = TolbusExample(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2B010014", "Par Content: 3\n", std::chrono::seconds(30))) << t.output();
  // Every input found its group and terminal: no software error (307,
  // 8903 in the log) at the start.
  const std::string sBoot = SavedLogUntil(t, "TB6IN", "Steuerungshochlauf beendet", std::chrono::seconds(10));
  EXPECT_NE(sBoot.find("Steuerungshochlauf beendet"), std::string::npos) << sBoot;
  EXPECT_EQ(sBoot.find(";8903;"), std::string::npos) << sBoot;

  std::smatch m;
  const std::string sAlloc = t.shell("calloc 1, 4");
  ASSERT_TRUE(std::regex_search(sAlloc, m, std::regex("= (0x[0-9a-f]+)"))) << sAlloc;
  const std::string sBuffer = m[1];
  const std::string sGet = "SysBauGetParameter 0x8032, 5, 1, " + sBuffer + ", 1";

  t.shell("g_ulSimTolbusInAddress = 1");
  t.shell("g_ulSimTolbusIn = 0x20");
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2D010003", "Par content 32\n", std::chrono::seconds(10))) << t.output();
  EXPECT_EQ(t.shell(sGet), "value = 0 = 0x0\n");
  EXPECT_EQ(ByteAt(t, sBuffer), 1) << t.output();
  t.shell("g_ulSimTolbusIn = 0");
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2D010003", "Par content 0\n", std::chrono::seconds(10))) << t.output();
  EXPECT_EQ(t.shell(sGet), "value = 0 = 0x0\n");
  EXPECT_EQ(ByteAt(t, sBuffer), 0) << t.output();

  const std::string sIn = Shell(t, "Tb6InShow");
  size_t nInputs = 0;
  for (size_t at = sIn.find("CL_Tb6In:: Show\n"); at != std::string::npos; at = sIn.find("CL_Tb6In:: Show\n", at + 1))
    ++nInputs;
  EXPECT_EQ(nInputs, 16u) << sIn;
  for (const char* pc : {"LogAdr 0x32010000 TermIn1\n", "LogAdr 0x32100000 TermIn16\n", "Group 0x2d010000 TermInGroup\n"})
    EXPECT_NE(sIn.find(pc), std::string::npos) << pc << sIn;
  const std::string sG = Shell(t, "ShowTb6IngProperties");
  EXPECT_NE(sG.find("CL_Tb6InG::ShowTb6Ing 0x2d010000 TermInGroup\n"), std::string::npos) << sG;
  EXPECT_NE(sG.find("Name: Bit0_15 LogAdr: 0x2d010003\n"), std::string::npos) << sG;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace

namespace {

// The example's output group below the terminal at bus address 1 and its
// 16 outputs: a value an application writes reaches the simulated
// terminal, a fault the terminal flags is reported on the output, and the
// I/O reset switches the outputs off.
TEST(TolbusE2E, TheTerminalsOutputsSwitchAndAreDiagnosed) {
  std::string name, err;
  const std::vector<CardFile> files = TolbusExample(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2B010014", "Par Content: 3\n", std::chrono::seconds(30))) << t.output();

  std::smatch m;
  const std::string sAlloc = t.shell("calloc 1, 4");
  ASSERT_TRUE(std::regex_search(sAlloc, m, std::regex("= (0x[0-9a-f]+)"))) << sAlloc;
  const std::string sBuffer = m[1];
  t.shell("memset " + sBuffer + ", 1, 1");
  // Output 2 (instance 1) is line 1 of the terminal.
  EXPECT_EQ(t.shell("SysBauSetParameter 0x8031, 1, 1, " + sBuffer + ", 1"), "value = 0 = 0x0\n");
  EXPECT_NE(Shell(t, "ShowPar 0x2E010003").find("Par content 2\n"), std::string::npos) << t.output();
  EXPECT_TRUE(AskUntil(t, "SimTolbusShow", "address 1 Dio (0x802B) firmware 0x0105\n    outputs 0x0002\n",
                       std::chrono::seconds(10)))
      << t.output();

  // An overload on the output switched on: 272 (8788 in the log) for the
  // output, and its Status 2.
  t.shell("g_ulSimTolbusOutAddress = 1");
  t.shell("g_ulSimTolbusOverload = 2");
  const std::string log = SavedLogUntil(t, "TB6OUT", ";8788;Overload;", std::chrono::seconds(20));
  EXPECT_NE(log.find("TermOut2;8788;Overload;"), std::string::npos) << log;
  // The master of the output's channel shows it.
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x53010079", "Par content Overload\n", std::chrono::seconds(10))) << t.output();
  t.shell("memset " + sBuffer + ", 0, 4");
  EXPECT_EQ(t.shell("SysBauGetParameter 0x8031, 1, 2, " + sBuffer + ", 4"), "value = 0 = 0x0\n");
  EXPECT_EQ(ByteAt(t, sBuffer), 2) << t.output();
  t.shell("g_ulSimTolbusOverload = 0");

  // The I/O reset switches the terminal's outputs off.
  Shell(t, "AllResetIO");
  EXPECT_TRUE(AskUntil(t, "SimTolbusShow", "address 1 Dio (0x802B) firmware 0x0105\n    outputs 0x0000\n",
                       std::chrono::seconds(10)))
      << t.output();
  EXPECT_NE(Shell(t, "ShowPar 0x2E010003").find("Par content 0\n"), std::string::npos) << t.output();
  EXPECT_NE(Shell(t, "ShowTb6OutContr").find("CL_Tb6Out:: Show 0x31020000 TermOut2\n"), std::string::npos);
  EXPECT_NE(Shell(t, "pTb6OutGShow").find("LogAdr 0x2e010000 TermOutGroup\n"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace

namespace {

size_t Count(const std::string& s, const std::string& sPart) {
  size_t n = 0;
  for (size_t at = s.find(sPart); at != std::string::npos; at = s.find(sPart, at + 1)) ++n;
  return n;
}

// The tolbus example's encoder terminal at bus address 2 with the card's
// encoder on input 1 (1000 lines, one revolution a second): the terminal
// synchronises to the motion cycle and the incremental input below its
// connector X2 counts 4 counts a 1-ms cycle; lost telegrams are reported
// once and the terminal takes them up again by itself; the encoder power
// switch reaches the terminal's control register.
TEST(TolbusE2E, TheEncoderTerminalFeedsTheIncrementalInputBelowX2) {
  std::string name, err;
  const std::vector<CardFile> files = TolbusExample(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x72010014", "Par Content: 3\n", std::chrono::seconds(30))) << t.output();
  size_t nAt = 0;
  EXPECT_NE("", AskUntil(t, "ShowPar 0x2701007F", {"Par Content: 134144\n", "Par Content: 134400\n"},
                         std::chrono::seconds(60), &nAt))
      << t.output();
  // The connector below the terminal, and the terminal above the input.
  const std::string sX2 = Shell(t, "ShowPar 0x730100AD");
  EXPECT_NE(sX2.find("Par content EncX2\n"), std::string::npos) << sX2;
  // A sound boot says nothing about the terminal or the input; a host
  // that held the controller for several bus cycles makes the terminal
  // miss them, which it reports as lost telegrams: those lines are the
  // host's, not a fault of the boot.
  const std::string sLog = SavedLogUntil(t, "TBENC0", ";8003;", std::chrono::seconds(20));
  EXPECT_NE(sLog.find(";8003;"), std::string::npos) << sLog;
  std::string sBoot;
  for (size_t at = 0; at < sLog.size();) {
    const size_t end = std::min(sLog.find('\n', at), sLog.size());
    const std::string sLine = sLog.substr(at, end - at);
    if (sLine.find(";M=2 sync;") == std::string::npos) sBoot += sLine + "\n";
    at = end + 1;
  }
  for (const char* pc : {";EncTerm;", ";EncIncIn;", ";EncX2;", "WrgAdr"})
    EXPECT_EQ(sBoot.find(pc), std::string::npos) << pc << sLog;
  EXPECT_EQ(t.output().find("IncIn<-"), std::string::npos) << t.output();

  // Five lost bus cycles: the wait gives up, once in the log, and the
  // terminal runs on.
  const size_t nBefore = Count(sLog, ";8733;M=2 sync;");
  t.shell("g_ulSimTolbusLoseCycles = 5");
  const std::string log = SavedLogUntil(t, "TBENC", ";8733;M=2 sync;", std::chrono::seconds(20));
  EXPECT_EQ(Count(log, ";8733;M=2 sync;"), nBefore + 1) << log;
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x72010014", "Par Content: 3\n", std::chrono::seconds(10))) << t.output();
  EXPECT_NE("", AskUntil(t, "ShowPar 0x2701007F", {"Par Content: 134144\n", "Par Content: 134400\n"},
                         std::chrono::seconds(30), &nAt))
      << t.output();

  // "EncPowerSupply" 1: bit 8 of the in/out control register.
  std::smatch m;
  const std::string sBuf = t.shell("calloc 1, 4");
  ASSERT_TRUE(std::regex_search(sBuf, m, std::regex("= (0x[0-9a-f]+)"))) << sBuf;
  const std::string sAddr = m[1];
  t.shell("memset " + sAddr + ", 1, 1");
  EXPECT_NE(t.shell("SysBauSetParameter 0x8072, 0, 0x0C, " + sAddr + ", 1").find("value = 0 = 0x0"),
            std::string::npos)
      << t.output();
  const std::string sReg = Shell(t, "SetTolbusSCEnc1Test 13, 2");
  ASSERT_TRUE(std::regex_search(sReg, m, std::regex("uwRegIncInIncOut=0x([0-9a-f]+)  lResult=0"))) << sReg;
  const unsigned long ulReg = std::stoul(m[1], nullptr, 16);
  EXPECT_EQ(ulReg & 0x100, 0x100u) << sReg;
  // Input 1 stays switched on.
  EXPECT_EQ(ulReg & 0x1, 0x1u) << sReg;

  // The encoder supply fails: the terminal's power error has it read its
  // status register 1, the input below X2 reports it, and the terminal
  // keeps the message of its own input.
  t.shell("g_ulSimTolbusEncPowerFail = 2");
  const std::string sPower = SavedLogUntil(t, "TBENC2", ";EncIncIn;", std::chrono::seconds(20));
  EXPECT_NE(sPower.find(";EncIncIn;"), std::string::npos) << sPower;
  EXPECT_NE(sPower.find("PowerFail"), std::string::npos) << sPower;
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x72010079", "Par content PowerFail\n", std::chrono::seconds(10))) << t.output();
  t.shell("g_ulSimTolbusEncPowerFail = 0");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace

namespace {

// The example's touch-probe terminal at bus address 3: its group and
// input are bound at the start to the terminal's line and latch block,
// and the input's value follows the line.
TEST(TolbusE2E, TheTouchProbeInputIsBoundToItsTerminal) {
  std::string name, err;
  const std::vector<CardFile> files = TolbusExample(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2C010014", "Par Content: 3\n", std::chrono::seconds(30))) << t.output();
  const std::string sBoot = SavedLogUntil(t, "TB6MIN", "Steuerungshochlauf beendet", std::chrono::seconds(10));
  EXPECT_NE(sBoot.find("Steuerungshochlauf beendet"), std::string::npos) << sBoot;
  EXPECT_EQ(sBoot.find(";8903;"), std::string::npos) << sBoot;

  const std::string s = Shell(t, "ShowTb6MIn");
  for (const char* pc : {"CL_Tb6IOBasisContr::Show", "LogAdr 0x30010000 TermProbe1\n", "Group 0x2f010000 TermProbeGroup\n",
                         "GetTolbusIndex()   = 0\n", "CaptureState 0"})
    EXPECT_NE(s.find(pc), std::string::npos) << pc << s;
  EXPECT_EQ(s.find("GetVq5ModulIndex() = -1152"), std::string::npos) << s;
  t.shell("g_ulSimTolbusInAddress = 3");
  t.shell("g_ulSimTolbusIn = 1");
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x2F010003", "Par content 1\n", std::chrono::seconds(10))) << t.output();
  EXPECT_NE(Shell(t, "ShowPar 0x30010001").find("Par content 1\n"), std::string::npos) << t.output();
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("boardViolationsShow")) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
