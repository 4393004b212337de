// The board's digital inputs and outputs and its error register in a
// booted talo4: the ring example's boot project (input group, output
// group with 16 outputs, the motion cycle that reads the error register)
// with 20 digital inputs below the input group. The shell's board words
// drive the lines and the drivers' faults as the board would. With the
// example's fast input 1 enabled on its rising edge and two touch-probe
// inputs, the shell's fast-input lines wake an IEC task on "INIRQ1" once
// per edge, the program arms a probe whose capture is aligned to the bus
// cycle, and the probe lines show in the touch-probe group.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "OnlineController.h"
#include "RingBootProject.h"

namespace {

constexpr std::chrono::seconds kSlow{60};

// The example with inputs 1 to 20 and the diagnosis of output 1 (the
// second, bound to its connector by one of its own) switched on by the
// configuration: the FPGA's status enables follow that write. The
// registry never writes the first output's switches from the
// configuration.
std::vector<CardFile> CardFiles(std::string* pName, std::string* pErr) {
  RingExtras x;
  for (int i = 0; i < 20; i++) {
    const std::string n = "DigIn" + std::to_string(i + 1);
    x.desc += "connector " + n + " 0x8044 parent=DigInGroup\n"
              "parameter " + n + " 0x10000003 28 96 var=din" + std::to_string(i + 1) + "_address\n";
    x.names.push_back(n);
    x.vars += "uint32_t din" + std::to_string(i + 1) + "_address[3] = {0x8044, " + std::to_string(i) + ", 0};\n";
  }
  x.desc += "connector DigOut2Own 0xC040 parent=DigOut2\nparameter DigOut2 3 0 8 value=1\n";
  return RingCardFiles(x, {}, pName, pErr);
}

// Fast input 1 with "Enable" and "Edge" 1, touch-probe inputs 1 and 2
// below the example's group, a task on the input's event counting its
// runs, and a logical encoder whose position probe 1 captures: the
// example's cyclic task arms it once on the rising edge (variant 0, the
// encoder's position).
std::vector<CardFile> FastCardFiles(std::string* pName, std::string* pErr) {
  RingExtras x = RingLogicalEncoder();
  x.desc +=
      "parameter FastIn1 13 0 8 value=1\n"
      "parameter FastIn1 14 0 8 value=1\n"
      "connector Probe1 0x8048 parent=TouchProbeIn\n"
      "parameter Probe1 0x10000003 28 96 var=probe1_address\n"
      "connector Probe2 0x8048 parent=TouchProbeIn\n"
      "parameter Probe2 0x10000003 28 96 var=probe2_address\n"
      "task IrqTask kind=external extevent=INIRQ1 priority=1 body=irq_cycle\n"
      "symbol Irq.runs irq_runs UDINT ro\n"
      "external TPEdge\n"
      "task ArmTask kind=cyclic interval=10000 priority=6 body=arm_cycle\n"
      "symbol Probe.armed probe_armed DINT ro\n";
  x.names.push_back("Probe1");
  x.names.push_back("Probe2");
  x.vars +=
      "uint32_t probe1_address[3] = {0x8048, 0, 0};\n"
      "uint32_t probe2_address[3] = {0x8048, 1, 0};\n"
      "uint32_t irq_runs = 0;\n"
      "void irq_cycle(const TALO4_TASK_PARAMS* p) {\n"
      "  (void)p;\n"
      "  irq_runs++;\n"
      "}\n"
      "TALO4_EXTERNAL(TPEdge);\n"
      "#pragma pack(push, 4)\n"
      "struct { uint32_t probe[3], source[3]; int32_t variant; uint8_t positive; double low, high; int32_t result; }"
      " tp_edge;\n"
      "#pragma pack(pop)\n"
      "int32_t probe_armed = 99;\n"
      "void arm_cycle(const TALO4_TASK_PARAMS* p) {\n"
      "  (void)p;\n"
      "  if (probe_armed == 0) return;\n"
      "  tp_edge.probe[0] = 0x8048; tp_edge.probe[1] = 0; tp_edge.probe[2] = 0;\n"
      "  tp_edge.source[0] = 0x800D; tp_edge.source[1] = 0; tp_edge.source[2] = 0;\n"
      "  tp_edge.variant = 0; tp_edge.positive = 1; tp_edge.low = -1e9; tp_edge.high = 1e9;\n"
      "  tp_edge.result = 99;\n"
      "  TALO4_CALL(TPEdge, &tp_edge);\n"
      "  probe_armed = tp_edge.result;\n"
      "}\n";
  return RingCardFiles(x, {}, pName, pErr);
}

// A variable read by talo4-online; -1 when it could not be read.
long long VarRead(int port, const std::string& app, const std::string& var) {
  std::string out;
  RunTool("--port " + std::to_string(port) + " login Everyone \"\" app-login " + app + " var-read " + var, &out);
  const std::string sKey = var + " = ";
  const size_t at = out.find(sKey);
  return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + sKey.size());
}

long long IrqRuns(int port, const std::string& app) { return VarRead(port, app, "Irq.runs"); }

size_t Count(const std::string& s, const std::string& sPart) {
  size_t n = 0;
  for (size_t i = s.find(sPart); i != std::string::npos; i = s.find(sPart, i + 1)) n++;
  return n;
}

}  // namespace

TEST(QuorvaneInOutE2E, InputsOutputsAndTheErrorRegisterFollowTheBoard) {
  std::string sName, sErr;
  const std::vector<CardFile> files = CardFiles(&sName, &sErr);
  ASSERT_FALSE(files.empty()) << sErr;
  Talo4Process t({}, {{"CmpApp", "Application.1", sName}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t nAt = 0;

  // Lines 1 and 17: bit 0 of each of the two words.
  t.shell("g_ulSimDigIn = 0x10001");
  EXPECT_EQ("Par content 1\n", AskUntil(t, "ShowPar 0x44010001", {"Par content 1\n"}, kSlow, &nAt)) << t.output();
  EXPECT_EQ("Par content 1\n", AskUntil(t, "ShowPar 0x44110001", {"Par content 1\n"}, kSlow, &nAt)) << t.output();

  // Output 0 on from the shell.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("SetOutputGroup 1"));
  EXPECT_EQ("lValue 0x0001\n", AskUntil(t, "ShowQuorvaneOutGrp", {"lValue 0x0001\n"}, kSlow, &nAt)) << t.output();
  // Output 1 on, then overloaded: its status and one message.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("SetOutputGroup 2"));
  t.shell("g_ulSimDigOutOverload = 2");
  const std::string sOverload = SavedLogUntil(t, "DOUT", ";Overload;", kSlow);
  EXPECT_EQ(1u, Count(sOverload, ";Overload;")) << sOverload;
  EXPECT_EQ("Par Content: 2\n", AskUntil(t, "ShowPar 0x40020002", {"Par Content: 2\n"}, kSlow, &nAt)) << t.output();
  t.shell("g_ulSimDigOutOverload = 0");
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("DiagQuit"));
  EXPECT_EQ("Par Content: 0\n", AskUntil(t, "ShowPar 0x40020002", {"Par Content: 0\n"}, kSlow, &nAt)) << t.output();
  EXPECT_EQ(std::string::npos, sOverload.find("Not save")) << sOverload;

  // The inputs' SPI error held for a second: reported once.
  t.shell("g_ulSimFpgaErrorRaise = 1");
  const std::string sSpi = SavedLogUntil(t, "DINSPI", ";Spi;", kSlow);
  EXPECT_NE(std::string::npos, sSpi.find(";Spi;")) << sSpi;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  t.shell("g_ulSimFpgaErrorRaise = 0");
  const std::string sAfter = SavedLogUntil(t, "DINSPI2", ";Spi;", kSlow);
  EXPECT_EQ(1u, Count(sAfter, ";Spi;")) << sAfter;

  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

TEST(QuorvaneInOutE2E, FastInputWakesItsTaskAndTheProbeLinesShowInTheirGroup) {
  std::string sName, sErr;
  const std::vector<CardFile> files = FastCardFiles(&sName, &sErr);
  ASSERT_FALSE(files.empty()) << sErr;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  Talo4Process t({}, {{"CmpApp", "Application.1", sName}, {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t nAt = 0;

  // The configuration wrote both parameters: the interrupt is enabled.
  EXPECT_EQ("Par content 1\n", AskUntil(t, "ShowPar 0x4501000D", {"Par content 1\n"}, kSlow, &nAt)) << t.output();
  long long lRuns = -1;
  const auto until = std::chrono::steady_clock::now() + kSlow;
  while (lRuns < 0 && std::chrono::steady_clock::now() < until) {
    lRuns = IrqRuns(port, sName);
    if (lRuns < 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(0, lRuns) << t.output();
  std::string out;
  RunTool("--port " + std::to_string(port) + " login Everyone \"\" app-login " + sName + " app-start app-state", &out);
  ASSERT_NE(std::string::npos, out.find("app-state: run")) << out;

  // 0 -> 1 -> 0 -> 1: two rising edges, each seen before the next line.
  const struct {
    const char* pcLine;
    const char* pcCounter;
  } steps[] = {{"g_ulSimFastIn = 1", "Par Content: 1\n"},
               {"g_ulSimFastIn = 0", "Par Content: 1\n"},
               {"g_ulSimFastIn = 1", "Par Content: 2\n"}};
  for (const auto& st : steps) {
    t.shell(st.pcLine);
    EXPECT_EQ(st.pcCounter, AskUntil(t, "ShowPar 0x4501000C", {st.pcCounter}, kSlow, &nAt)) << st.pcLine << t.output();
  }
  const auto until2 = std::chrono::steady_clock::now() + kSlow;
  while ((lRuns = IrqRuns(port, sName)) < 2 && std::chrono::steady_clock::now() < until2)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(2, lRuns);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(2, IrqRuns(port, sName)) << "one run per edge";

  // The two configured probes, and the group following the lines.
  EXPECT_EQ("m_uwCounterResolutionUs = 10", AskUntil(t, "ShowQuorvaneMIn", {"m_uwCounterResolutionUs = 10"}, kSlow, &nAt));
  EXPECT_EQ("Touch probe 0x48020000 Probe2",
            AskUntil(t, "ShowQuorvaneMIn", {"Touch probe 0x48020000 Probe2"}, kSlow, &nAt));
  EXPECT_EQ(std::string::npos, t.output().find("Touch probe 0x48030000"));

  // Probe 1 armed by the program: its rising edge is captured with its
  // distance to the next bus cycle start (raw, "CounterHW"), and the
  // aligned count is the rest of the 1 ms cycle in 10 us ticks.
  const auto until3 = std::chrono::steady_clock::now() + kSlow;
  long long lArmed = -1;
  while ((lArmed = VarRead(port, sName, "Probe.armed")) != 0 && std::chrono::steady_clock::now() < until3)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(0, lArmed) << t.output();
  EXPECT_EQ("Par Content: 1\n", AskUntil(t, "ShowPar 0x48010005", {"Par Content: 1\n"}, kSlow, &nAt));
  t.shell("g_ulSimTouchProbeIn = 0x8001");
  EXPECT_EQ("Par Content: 2\n", AskUntil(t, "ShowPar 0x48010005", {"Par Content: 2\n"}, kSlow, &nAt)) << t.output();
  EXPECT_EQ("Par content 1\n", AskUntil(t, "ShowPar 0x48010002", {"Par content 1\n"}, kSlow, &nAt));
  const auto ParValue = [&](const char* pcCmd) {
    const size_t n = t.output().size();
    AskUntil(t, pcCmd, {"Par content "}, kSlow, &nAt);
    const std::string sOut = t.output().substr(n);
    const size_t at = sOut.rfind("Par content ");
    return at == std::string::npos ? -1L : std::atol(sOut.c_str() + at + 12);
  };
  const long lHw = ParValue("ShowPar 0x4801000F");
  const long lTp = ParValue("ShowPar 0x48010006");
  EXPECT_GE(lHw, 0);
  EXPECT_LE(lHw, 100);
  EXPECT_EQ(100, lHw + lTp) << "raw " << lHw << ", aligned " << lTp;
  // Probe 2 is not armed: the capture was probe 1's alone.
  EXPECT_EQ("Par Content: 0\n", AskUntil(t, "ShowPar 0x48020005", {"Par Content: 0\n"}, kSlow, &nAt));
  EXPECT_EQ("Par content 32769\n", AskUntil(t, "ShowQuorvaneMInGrp", {"Par content 32769\n"}, kSlow, &nAt))
      << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
