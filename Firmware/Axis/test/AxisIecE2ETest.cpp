// The axis's IEC handlers in a booted talo4: the ring example's boot
// project and a task that calls the axis functions by name on a generic
// axis. With Drive1's Y offset enabled by a connector parameter, the Y
// offset start moves the position command Drive1 gets over the bus, not
// the axis's own reference and not Drive2, and its stop brakes it short of
// a further target; a positioning runs until the termination names its
// job.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OnlineController.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

// The program is a step machine run every 10 ms. Step 0 repeats the enable until the axis reports
// state 3, step 1 runs once, and from step 2 on a cycle reads both drives' commands before it
// acts. The offset started in step 1 has 390 ms until step 40 samples it and starts the next; step
// 45 stops that one 50 ms later. Results begin at 99 or -1, so a call that wrote nothing shows.
// Packing by 4 puts YSTART's double at offset 12: 12 + 8 + 12 + 2 + 2 padding + 4 = 40.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ControllerEnableSet);\n"
    "TALO4_EXTERNAL(GetAxisState);\n"
    "TALO4_EXTERNAL(AxisBufSetMaxEntries);\n"
    "TALO4_EXTERNAL(AxisBufGetMaxEntries);\n"
    "TALO4_EXTERNAL(AxisYOffsetStart);\n"
    "TALO4_EXTERNAL(AxisYOffsetStop);\n"
    "TALO4_EXTERNAL(GetRefPosition);\n"
    "TALO4_EXTERNAL(FC_SercosReadServiceData);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { uint32_t type, instance, parameter; } ADDR;\n"
    "typedef struct { ADDR adr; int32_t result; } R32;\n"
    "typedef struct { ADDR adr; int32_t value; int32_t result; } SETMAX;\n"
    "typedef struct { ADDR adr; double pos; float vel, acc, dec; uint16_t mode; int32_t result; } YSTART;\n"
    "typedef struct { ADDR adr; double result; } RDBL;\n"
    "typedef struct { ADDR adr; float dec; int32_t result; } YSTOP;\n"
    "typedef struct { ADDR adr; uint32_t idn; int32_t element; uint32_t data; uint16_t length;\n"
    "  uint32_t act_length, max_length; int32_t result; } READ;\n"
    "#pragma pack(pop)\n"
    "TALO4_STATIC_ASSERT(sizeof(YSTART) == 40, \"AxisYOffsetStart record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(READ) == 40, \"FC_SercosReadServiceData record\");\n"
    "static const ADDR axis1 = {0x8066, 0, 0};\n"
    "static const ADDR axis2 = {0x8066, 1, 0};\n"
    "int32_t step, enable_result = 99, state = -1, setmax_result = 99, getmax = -1;\n"
    "int32_t start_result = 99, start4_result = 99, read1_result = 99, read2_result = 99;\n"
    "int32_t cmd1_before, cmd2_before, cmd1, cmd2;\n"
    "int32_t restart_result = 99, stop_result = 99, cmd1_offset, cmd1_stopped, cmd1_end;\n"
    "double refpos = -1.0;\n"
    "static int32_t command(ADDR a, int32_t* result) {\n"
    "  static int32_t value; static uint16_t act, max;\n"
    "  READ r = {a, 47, 5, TALO4_A32(&value), 4, TALO4_A32(&act), TALO4_A32(&max), 99};\n"
    "  value = 0;\n"
    "  TALO4_CALL(FC_SercosReadServiceData, &r);\n"
    "  *result = r.result;\n"
    "  return value;\n"
    "}\n"
    "static YSTART ystart(double pos, uint16_t mode) {\n"
    "  YSTART y = {axis1, pos, 100.0f, 1000.0f, 1000.0f, mode, 99};\n"
    "  TALO4_CALL(AxisYOffsetStart, &y);\n"
    "  return y;\n"
    "}\n"
    "void axis_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  R32 r = {axis1, 99};\n"
    "  RDBL d = {axis1, -1.0};\n"
    "  if (step == 0) {\n"
    "    TALO4_CALL(ControllerEnableSet, &r); enable_result = r.result;\n"
    "    r.result = -1; TALO4_CALL(GetAxisState, &r); state = r.result;\n"
    "    if (state == 3) step = 1;\n"
    "  } else if (step == 1) {\n"
    "    SETMAX s = {axis1, 3, 99};\n"
    "    TALO4_CALL(AxisBufSetMaxEntries, &s); setmax_result = s.result;\n"
    "    r.result = -1; TALO4_CALL(AxisBufGetMaxEntries, &r); getmax = r.result;\n"
    "    cmd1_before = command(axis1, &read1_result);\n"
    "    cmd2_before = command(axis2, &read2_result);\n"
    "    start_result = ystart(10.0, 0).result;\n"
    "    start4_result = ystart(10.0, 4).result;\n"
    "    step = 2;\n"
    "  } else {\n"
    "    TALO4_CALL(GetRefPosition, &d); refpos = d.result;\n"
    "    cmd1 = command(axis1, &read1_result);\n"
    "    cmd2 = command(axis2, &read2_result);\n"
    "    if (step == 40) {\n"
    "      cmd1_offset = cmd1; restart_result = ystart(110.0, 0).result;\n"
    "    } else if (step == 45) {\n"
    "      YSTOP y = {axis1, 1000.0f, 99};\n"
    "      TALO4_CALL(AxisYOffsetStop, &y); stop_result = y.result;\n"
    "    } else if (step == 100) {\n"
    "      cmd1_stopped = cmd1;\n"
    "    } else if (step == 110) {\n"
    "      cmd1_end = cmd1;\n"
    "    }\n"
    "    step++;\n"
    "  }\n"
    "}\n";

// A symbol line gives the published name, the C variable behind it and its type. A variable that
// Run is to read needs its line here, otherwise Value finds nothing for it. The task interval is
// in microseconds: 10000 is the 10 ms on which the step numbers in the source rely.
const char kDesc[] =
    "source axis.c\n"
    "external ControllerEnableSet\nexternal GetAxisState\nexternal AxisBufSetMaxEntries\n"
    "external AxisBufGetMaxEntries\nexternal AxisYOffsetStart\nexternal AxisYOffsetStop\nexternal GetRefPosition\n"
    "external FC_SercosReadServiceData\n"
    "task AxisTask kind=cyclic interval=10000 priority=5 body=axis_cycle\n"
    // Drive1's YOffsetEnable.
    "parameter Drive1 0x53 0 8 value=1\n"
    "symbol Axis.step step DINT ro\n"
    "symbol Axis.enable_result enable_result DINT ro\n"
    "symbol Axis.state state DINT ro\n"
    "symbol Axis.setmax_result setmax_result DINT ro\n"
    "symbol Axis.getmax getmax DINT ro\n"
    "symbol Axis.start_result start_result DINT ro\n"
    "symbol Axis.start4_result start4_result DINT ro\n"
    "symbol Axis.read1_result read1_result DINT ro\n"
    "symbol Axis.read2_result read2_result DINT ro\n"
    "symbol Axis.cmd1_before cmd1_before DINT ro\n"
    "symbol Axis.cmd2_before cmd2_before DINT ro\n"
    "symbol Axis.cmd1 cmd1 DINT ro\n"
    "symbol Axis.cmd2 cmd2 DINT ro\n"
    "symbol Axis.refpos refpos LREAL ro\n"
    "symbol Axis.restart_result restart_result DINT ro\n"
    "symbol Axis.stop_result stop_result DINT ro\n"
    "symbol Axis.cmd1_offset cmd1_offset DINT ro\n"
    "symbol Axis.cmd1_stopped cmd1_stopped DINT ro\n"
    "symbol Axis.cmd1_end cmd1_end DINT ro\n";

// The value var-read printed for a symbol; "" when it printed none.
std::string Value(const std::string& sOut, const std::string& sName) {
  // The " = " belongs to the key because some names begin with others: "Axis.cmd1 = " does not
  // match the line of Axis.cmd1_offset.
  const std::string sKey = sName + " = ";
  const size_t at = sOut.find(sKey);
  if (at == std::string::npos) return "";
  const size_t from = at + sKey.size();
  // When neither a blank nor a newline follows, find_first_of gives npos; the length is then huge
  // and substr cuts it at the end of the text.
  return sOut.substr(from, sOut.find_first_of(" \n", from) - from);
}

// Takes a negative number in either notation: "4294967292" and "-4" both become 4294967292 as
// uint32_t and then -4. A missing value gives INT32_MIN, which lies below any step count, so the
// polling in Run goes on.
int32_t Dint(const std::string& sOut, const std::string& sName) {
  const std::string s = Value(sOut, sName);
  return s.empty() ? INT32_MIN : static_cast<int32_t>(static_cast<uint32_t>(std::stoul(s)));
}

// A missing value becomes NaN, for which the comparisons in the tests are false, so it fails them
// instead of passing as 0.
double Lreal(const std::string& sOut, const std::string& sName) {
  const std::string s = Value(sOut, sName);
  return s.empty() ? std::nan("") : std::stod(s);
}

// talo4 on a copy of the default card with the ring example and the
// program as boot project; once it runs, the named variables of the
// program (Axis.<name>) as var-read gives them, read until its step
// counter passes lSteps.
class RingProgram {
 public:
  // The ASSERTs only leave this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE; without
  // that a test would go on to compare an empty or incomplete output.
  void Run(const char* pcSource, const char* pcDesc, const std::vector<std::string>& vNames, int32_t lSteps,
           std::string* pOut) {
    // The description names axis.c as its source, so the file is written before PrepareRingCard
    // gets the work directory. The stream is a temporary: it is flushed and closed at the end of
    // this statement.
    std::ofstream(m_card.workDir() + "/axis.c", std::ios::binary | std::ios::trunc) << pcSource;
    ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, m_card.workDir(), m_card.cardDir(), pcDesc));
    // Written after the ring card is prepared, so these files replace any of the same path.
    for (const CardFile& f : UserCard())
      std::ofstream(std::filesystem::path(m_card.cardDir()) / f.path, std::ios::binary) << f.content;
    // The one port goes to three places that must agree: the card's configuration, StartOnCard and
    // the tool's command line.
    const int port = FreeTcpPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(
        SetIniValue(m_card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)));
    m_p = StartOnCard(m_card, port, "nvram-axis.bin");
    ASSERT_TRUE(m_p);
    ASSERT_TRUE(m_p->waitBootEnd()) << m_p->bootSeen();
    // The step counter and the values are asked for in one tool run, so the output that ends the
    // polling also holds the results.
    std::string sArgs = "--port " + std::to_string(port) + " login alice secret1 var-read Axis.step";
    for (const std::string& s : vNames) sArgs += " var-read Axis." + s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      // Value takes the first match in the text, so output of an earlier poll must not stay in
      // front of the new one.
      pOut->clear();
      RunTool(sArgs, pOut);
      // Strictly greater, because the program raises step at the end of a cycle: a step of 111
      // means that the work of step 110 is done.
      if (Dint(*pOut, "Axis.step") > lSteps) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    // The loop also ends at the 60 s deadline, so the condition is checked once more here, with
    // the tool's and the controller's output as the message.
    ASSERT_GT(Dint(*pOut, "Axis.step"), lSteps) << *pOut << m_p->output();
  }
  // m_p is still empty when Run failed before the start; there is nothing to shut down then.
  // Otherwise the controller has to leave by itself within 20 s and with exit code 0, which makes
  // a bad shutdown fail the test too.
  ~RingProgram() {
    if (!m_p) return;
    m_p->shell("exit");
    EXPECT_EQ(m_p->waitExit(20000), 0);
  }

 private:
  // Declared before the process, so it is destroyed after it: the card outlives the process that
  // was started on it.
  TempCard m_card;
  std::unique_ptr<Talo4Process> m_p;
};

TEST(AxisIecE2E, AProgramStartsTheYOffsetOfAGenericAxisByName) {
  RingProgram ring;
  std::string sOut;
  // The offset takes 0.2 s; the task reads the commands every 10 ms and
  // starts the second move at 400 ms.
  ASSERT_NO_FATAL_FAILURE(ring.Run(kSource, kDesc,
                                   {"enable_result", "state", "setmax_result", "getmax", "start_result",
                                    "start4_result", "read1_result", "read2_result", "cmd1_before", "cmd2_before",
                                    "cmd1", "cmd2", "refpos", "restart_result", "stop_result", "cmd1_offset",
                                    "cmd1_stopped", "cmd1_end"},
                                   110, &sOut));
  // 99 here would mean that the call never wrote its result.
  EXPECT_EQ(Dint(sOut, "Axis.enable_result"), 0) << sOut;
  // The program reads the state only in step 0, so this is the 3 that let it go on, not the state
  // during the moves.
  EXPECT_EQ(Dint(sOut, "Axis.state"), 3) << sOut;
  EXPECT_EQ(Dint(sOut, "Axis.setmax_result"), 0) << sOut;
  EXPECT_EQ(Dint(sOut, "Axis.getmax"), 3) << sOut;
  EXPECT_EQ(Dint(sOut, "Axis.start_result"), 0) << sOut;
  // Mode 4 is refused, and the refusal must not disturb the move accepted just before it in the
  // same cycle: the 14563 increments below still have to come out.
  EXPECT_EQ(Dint(sOut, "Axis.start4_result"), -4) << sOut;
  // Each cycle overwrites the two read results, so these are the answers of the latest reads.
  EXPECT_EQ(Dint(sOut, "Axis.read1_result"), 0) << sOut;
  EXPECT_EQ(Dint(sOut, "Axis.read2_result"), 0) << sOut;
  // The axis's own reference stays: the offset goes to the drive only.
  EXPECT_EQ(Value(sOut, "Axis.refpos"), "0.0") << sOut;
  // 10 units with feed 360 and 524288 increments a turn: 14563.
  EXPECT_EQ(Dint(sOut, "Axis.cmd1_offset") - Dint(sOut, "Axis.cmd1_before"), 14563) << sOut;
  // Drive2 is compared with its own command from before the start, so its absolute position does
  // not matter.
  EXPECT_EQ(Dint(sOut, "Axis.cmd2") - Dint(sOut, "Axis.cmd2_before"), 0) << sOut;
  // A move towards 110 stopped after 50 ms: it brakes to a standstill
  // short of the target, and the drive's command stays there.
  EXPECT_EQ(Dint(sOut, "Axis.restart_result"), 0) << sOut;
  // The stop comes in step 45, five cycles after the restart in step 40, while the offset is still
  // far from 110.
  EXPECT_EQ(Dint(sOut, "Axis.stop_result"), 0) << sOut;
  // Counted from the command before the first move, so the 14563 increments of the first 10 units
  // are included. Nominally 50 ms at 1000 units/s² give 50 units/s and 1.25 units, and braking
  // takes another 1.25: about 12.5 units or 18204 increments in all.
  const int32_t lStopped = Dint(sOut, "Axis.cmd1_stopped") - Dint(sOut, "Axis.cmd1_before");
  EXPECT_GT(lStopped, 14563) << sOut;
  // Half of the way to 110 units, 80099 increments in integer arithmetic. The wide bound leaves
  // room for cycles that pass before the stop takes effect.
  EXPECT_LT(lStopped, 110 * 524288 / 360 / 2) << sOut;
  // The two samples are ten cycles apart, so equal values mean that the command stands.
  EXPECT_EQ(Dint(sOut, "Axis.cmd1_end"), Dint(sOut, "Axis.cmd1_stopped")) << sOut;
}

// A positioning of 3600 units at 360 units/s, queued by name: a
// termination with a stale job id leaves it running, the running job's id
// ends it where it is.
const char kPosSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ControllerEnableSet);\n"
    "TALO4_EXTERNAL(GetAxisState);\n"
    "TALO4_EXTERNAL(PosStart3);\n"
    "TALO4_EXTERNAL(PosTerminate2);\n"
    "TALO4_EXTERNAL(GetRefPosition);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { uint32_t type, instance, parameter; } ADDR;\n"
    "typedef struct { ADDR adr; int32_t result; } R32;\n"
    "typedef struct { ADDR adr; double pos; float vel, endvel, acc, dec, endacc, jerk; uint16_t mode;\n"
    "  uint32_t job; int32_t result; } POS3;\n"
    "typedef struct { ADDR adr; int32_t job; int32_t result; } TERM;\n"
    "typedef struct { ADDR adr; double result; } RDBL;\n"
    "#pragma pack(pop)\n"
    "TALO4_STATIC_ASSERT(sizeof(POS3) == 56, \"PosStart3 record\");\n"
    "static const ADDR axis1 = {0x8066, 0, 0};\n"
    "int32_t step, state = -1, state_max = -1, state_end = -1, start_result = 99;\n"
    "int32_t term_stale = 99, term_running = 99;\n"
    "double ref_stale, ref_before_term, ref_after_term, ref_end;\n"
    "static int32_t terminate(int32_t job) {\n"
    "  TERM t = {axis1, job, 99};\n"
    "  TALO4_CALL(PosTerminate2, &t);\n"
    "  return t.result;\n"
    "}\n"
    "void axis_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  R32 r = {axis1, -1};\n"
    "  RDBL d = {axis1, -1.0};\n"
    "  TALO4_CALL(GetAxisState, &r); state = r.result;\n"
    "  if (state > state_max) state_max = state;\n"
    "  TALO4_CALL(GetRefPosition, &d);\n"
    "  if (step == 0) {\n"
    "    r.result = 99; TALO4_CALL(ControllerEnableSet, &r);\n"
    "    if (state == 3) step = 1;\n"
    "    return;\n"
    "  }\n"
    "  if (step == 1) {\n"
    "    POS3 s = {axis1, 3600.0, 360.0f, 0.0f, 3600.0f, 3600.0f, 0.0f, 36000.0f, 0, 5, 99};\n"
    "    TALO4_CALL(PosStart3, &s); start_result = s.result;\n"
    "  } else if (step == 20) {\n"
    "    term_stale = terminate(4); ref_stale = d.result;\n"
    "  } else if (step == 30) {\n"
    "    ref_before_term = d.result; term_running = terminate(5);\n"
    "  } else if (step == 35) {\n"
    "    ref_after_term = d.result;\n"
    "  } else if (step == 60) {\n"
    "    ref_end = d.result; state_end = state;\n"
    "  }\n"
    "  step++;\n"
    "}\n";

// The program behind these symbols starts job 5 in step 1, tries to end job 4 in step 20 and ends
// job 5 in step 30. Steps 35 and 60 sample the position afterwards.
const char kPosDesc[] =
    "source axis.c\n"
    "external ControllerEnableSet\nexternal GetAxisState\nexternal PosStart3\nexternal PosTerminate2\n"
    "external GetRefPosition\n"
    "task AxisTask kind=cyclic interval=10000 priority=5 body=axis_cycle\n"
    "symbol Axis.step step DINT ro\n"
    "symbol Axis.state_max state_max DINT ro\n"
    "symbol Axis.state_end state_end DINT ro\n"
    "symbol Axis.start_result start_result DINT ro\n"
    "symbol Axis.term_stale term_stale DINT ro\n"
    "symbol Axis.term_running term_running DINT ro\n"
    "symbol Axis.ref_stale ref_stale LREAL ro\n"
    "symbol Axis.ref_before_term ref_before_term LREAL ro\n"
    "symbol Axis.ref_after_term ref_after_term LREAL ro\n"
    "symbol Axis.ref_end ref_end LREAL ro\n";

// At 360 units/s the 3600 units take about 10 s, but the last sample is taken some 0.6 s after the
// start. The axis can therefore stand by then only because the termination worked, not because it
// arrived.
TEST(AxisIecE2E, AProgramEndsThePositioningOfAGenericAxisByItsJobId) {
  RingProgram ring;
  std::string sOut;
  // Step 60 stores the last samples and leaves the counter at 61; waiting for it to pass 61 adds
  // one more cycle.
  ASSERT_NO_FATAL_FAILURE(ring.Run(kPosSource, kPosDesc,
                                   {"state_max", "state_end", "start_result", "term_stale", "term_running",
                                    "ref_stale", "ref_before_term", "ref_after_term", "ref_end"},
                                   61, &sOut));
  EXPECT_EQ(Dint(sOut, "Axis.start_result"), 0) << sOut;
  // The program keeps the highest state over all cycles, since the state is back at 3 when the
  // variables are read.
  EXPECT_EQ(Dint(sOut, "Axis.state_max"), 5) << sOut;
  // Answer 1 tells that id 4 is not the running job, answer 0 that id 5 was.
  EXPECT_EQ(Dint(sOut, "Axis.term_stale"), 1) << sOut;
  EXPECT_EQ(Dint(sOut, "Axis.term_running"), 0) << sOut;
  // Moving after the stale id, standing after the running one, short of
  // the target.
  const double dStale = Lreal(sOut, "Axis.ref_stale"), dBefore = Lreal(sOut, "Axis.ref_before_term");
  // Taken 25 cycles apart, both after the termination.
  const double dAfter = Lreal(sOut, "Axis.ref_after_term"), dEnd = Lreal(sOut, "Axis.ref_end");
  // The program presets the position with -1 before it reads it, so a read that failed does not
  // pass here.
  EXPECT_GT(dStale, 0.0) << sOut;
  // The stale sample was read before the call with id 4, so a greater value ten cycles later shows
  // that the job went on.
  EXPECT_GT(dBefore, dStale) << sOut;
  // The position in step 30 is read ahead of the termination in the same cycle; whether the axis
  // still moves a little after it is left open.
  EXPECT_GE(dAfter, dBefore) << sOut;
  // Exact equality is meant: a standing axis prints the same number twice.
  EXPECT_EQ(dEnd, dAfter) << sOut;
  EXPECT_LT(dEnd, 3600.0) << sOut;
  EXPECT_EQ(Dint(sOut, "Axis.state_end"), 3) << sOut;
}

}  // namespace
