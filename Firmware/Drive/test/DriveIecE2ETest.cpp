// The drive functions in a booted talo4: the ring example's boot project
// with Drive1 on firmware 2.42 and a task that calls the drive functions
// by name on axis 1 before and after enabling it; the power-stage
// frequency it sets is read back from the simulated drive over the
// service channel by name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OnlineController.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

// A C program and its task description go onto a ring card, run in a booted controller and are
// judged by the variables the program leaves behind. The program is a state machine driven by
// step: 0 polls OverloadState until it stops answering -1, 1 requests the enable until
// GetAxisState gives 3, 2 makes the drive calls in a single cycle, and later cycles just count up.
// The test polls until step has passed 3, then compares the results. They start at 99, which no
// check expects, so a call that left its record untouched shows up.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ControllerEnableSet);\n"
    "TALO4_EXTERNAL(GetAxisState);\n"
    "TALO4_EXTERNAL(OverloadState);\n"
    "TALO4_EXTERNAL(OverloadLimit);\n"
    "TALO4_EXTERNAL(PowerStageFrequencySet);\n"
    "TALO4_EXTERNAL(TorqueCamSet);\n"
    "TALO4_EXTERNAL(DrvEncSetPosition);\n"
    "TALO4_EXTERNAL(FC_SercosReadServiceData);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { uint32_t type, instance, parameter; } ADDR;\n"
    "typedef struct { ADDR adr; int32_t result; } R32;\n"
    "typedef struct { ADDR adr; double low, high; int32_t result; } LIMIT;\n"
    "typedef struct { ADDR adr; uint32_t frequency; int32_t result; } FREQ;\n"
    "typedef struct { ADDR adr; double t1, t2, t3; int32_t result; } CAM;\n"
    "typedef struct { ADDR adr; double position; int32_t result; } ENC;\n"
    "typedef struct { ADDR adr; uint32_t idn; int32_t element; uint32_t data; uint16_t length;\n"
    "  uint32_t act_length, max_length; int32_t result; } READ;\n"
    "#pragma pack(pop)\n"
    "TALO4_STATIC_ASSERT(sizeof(LIMIT) == 32, \"OverloadLimit record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(CAM) == 40, \"TorqueCamSet record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(ENC) == 24, \"DrvEncSetPosition record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(READ) == 40, \"FC_SercosReadServiceData record\");\n"
    "static const ADDR axis1 = {0x8066, 0, 0};\n"
    "int32_t step, state = -1, ov_before = 99, ov_after = 99, limit_result = 99, freq_result = 99;\n"
    "int32_t cam_result = 99, enc_result = 99, read_result = 99, frequency = -1;\n"
    "static int32_t overload_state(void) {\n"
    "  R32 r = {axis1, 99};\n"
    "  TALO4_CALL(OverloadState, &r);\n"
    "  return r.result;\n"
    "}\n"
    "void drive_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  R32 r = {axis1, 99};\n"
    // The first cycles may come before the ring's axes exist (-1).
    "  if (step == 0) {\n"
    "    ov_before = overload_state();\n"
    "    if (ov_before != -1) step = 1;\n"
    "  } else if (step == 1) {\n"
    "    TALO4_CALL(ControllerEnableSet, &r);\n"
    "    r.result = -1; TALO4_CALL(GetAxisState, &r); state = r.result;\n"
    "    if (state == 3) step = 2;\n"
    "  } else if (step == 2) {\n"
    "    LIMIT l = {axis1, 5.0, 5.0, 99};\n"
    "    FREQ f = {axis1, 2, 99};\n"
    "    CAM c = {axis1, 2.0, 1.0, 3.0, 99};\n"
    // One increment below 0 at 360 units a turn of 524288 increments.
    "    ENC e = {axis1, -360.0 / 524288.0, 99};\n"
    "    static uint16_t value, act, max;\n"
    "    READ rd = {axis1, 0x8000 + 1040, 5, TALO4_A32(&value), 2, TALO4_A32(&act), TALO4_A32(&max), 99};\n"
    "    ov_after = overload_state();\n"
    "    TALO4_CALL(OverloadLimit, &l); limit_result = l.result;\n"
    "    TALO4_CALL(PowerStageFrequencySet, &f); freq_result = f.result;\n"
    "    TALO4_CALL(TorqueCamSet, &c); cam_result = c.result;\n"
    "    TALO4_CALL(DrvEncSetPosition, &e); enc_result = e.result;\n"
    "    TALO4_CALL(FC_SercosReadServiceData, &rd); read_result = rd.result; frequency = value;\n"
    "    step = 3;\n"
    "  } else {\n"
    "    step++;\n"
    "  }\n"
    "}\n";

// The external lines repeat the names the source declares with TALO4_EXTERNAL, and each symbol
// line gives a program variable the Drive. name that var-read asks for. A new result needs its
// symbol line here and its name in the test's list, or Dint answers INT32_MIN for it.
const char kDesc[] =
    "source drive.c\n"
    "external ControllerEnableSet\nexternal GetAxisState\nexternal OverloadState\nexternal OverloadLimit\n"
    "external PowerStageFrequencySet\nexternal TorqueCamSet\nexternal DrvEncSetPosition\n"
    "external FC_SercosReadServiceData\n"
    "task DriveTask kind=cyclic interval=10000 priority=5 body=drive_cycle\n"
    "symbol Drive.step step DINT ro\n"
    "symbol Drive.state state DINT ro\n"
    "symbol Drive.ov_before ov_before DINT ro\n"
    "symbol Drive.ov_after ov_after DINT ro\n"
    "symbol Drive.limit_result limit_result DINT ro\n"
    "symbol Drive.freq_result freq_result DINT ro\n"
    "symbol Drive.cam_result cam_result DINT ro\n"
    "symbol Drive.enc_result enc_result DINT ro\n"
    "symbol Drive.read_result read_result DINT ro\n"
    "symbol Drive.frequency frequency DINT ro\n";

// The value var-read printed for a symbol as a signed 32-bit number;
// INT32_MIN when it printed none.
int32_t Dint(const std::string& sOut, const std::string& sName) {
  // The separator belongs to the key, so a name that is just the beginning of a longer one does
  // not match.
  const std::string sKey = sName + " = ";
  const size_t at = sOut.find(sKey);
  if (at == std::string::npos) return INT32_MIN;
  const size_t from = at + sKey.size();
  // When neither blank nor line end follows, find_first_of gives npos, and npos - from still
  // exceeds the rest, so substr takes the text to its end.
  const std::string s = sOut.substr(from, sOut.find_first_of(" \n", from) - from);
  // An unsigned print of a negative DINT comes back with its sign: 4294967294 becomes -2. Text
  // that is no number makes stoul throw.
  return s.empty() ? INT32_MIN : static_cast<int32_t>(static_cast<uint32_t>(std::stoul(s)));
}

TEST(DriveIecE2E, AProgramReachesTheDriveFunctionsOfAGenericAxisByName) {
  TempCard card;
  std::ofstream(card.workDir() + "/drive.c", std::ios::binary | std::ios::trunc) << kSource;
  // The description names drive.c, so the source is written to the work directory before the card
  // is prepared from it.
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(), kDesc));
  // Drive1 on firmware 2.42.
  const std::string sIniPath = card.cardDir() + "/SIM/SERCOS3.INI";
  std::string sIni = sercos3test::FileText(sIniPath);
  const std::string sSection = "[Drive1]\r\n";
  const size_t at = sIni.find(sSection);
  ASSERT_NE(at, std::string::npos) << sIni;
  // Placed right behind the section header, the key belongs to Drive1 whatever keys follow. The
  // binary streams keep the CR LF line ends that the search for the header relies on.
  sIni.insert(at + sSection.size(), "Firmware=V02.42.00.00\r\n");
  std::ofstream(sIniPath, std::ios::binary | std::ios::trunc) << sIni;
  for (const CardFile& f : UserCard())
    std::ofstream(std::filesystem::path(card.cardDir()) / f.path, std::ios::binary) << f.content;
  // The port found here goes into the configuration, to the start and into the tool's arguments;
  // the three must agree for the tool to reach this controller.
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)));
  std::unique_ptr<Talo4Process> p = StartOnCard(card, port, "nvram-drive.bin");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->waitBootEnd()) << p->bootSeen();

  std::string sArgs = "--port " + std::to_string(port) + " login alice secret1";
  // A single tool run logs in and reads all the variables, so one output text holds a whole set of
  // results.
  for (const char* pc : {"step", "state", "ov_before", "ov_after", "limit_result", "freq_result", "cam_result",
                         "enc_result", "read_result", "frequency"})
    sArgs += std::string(" var-read Drive.") + pc;
  std::string sOut;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    sOut.clear();
    RunTool(sArgs, &sOut);
    // A tool run without a value yields INT32_MIN, which counts as not ready and leads to another
    // try. A step above 3 also means that a further cycle began after the one that stored the
    // results.
    if (Dint(sOut, "Drive.step") > 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < end);
  ASSERT_GT(Dint(sOut, "Drive.step"), 3) << sOut << p->output();

  EXPECT_EQ(Dint(sOut, "Drive.ov_before"), 0) << sOut;
  EXPECT_EQ(Dint(sOut, "Drive.state"), 3) << sOut;
  // Ready with power on, monitoring off.
  EXPECT_EQ(Dint(sOut, "Drive.ov_after"), 1) << sOut;
  // The negative answers are wanted: they replace the 99 and so show that the function was reached
  // by name and wrote its result into the record at the expected place.
  EXPECT_EQ(Dint(sOut, "Drive.limit_result"), -2) << sOut;
  EXPECT_EQ(Dint(sOut, "Drive.freq_result"), 0) << sOut;
  EXPECT_EQ(Dint(sOut, "Drive.cam_result"), -3) << sOut;
  EXPECT_EQ(Dint(sOut, "Drive.enc_result"), -2) << sOut;
  // The program's read buffer is static and starts at 0, so the 16 checked below cannot be a
  // leftover of its own.
  EXPECT_EQ(Dint(sOut, "Drive.read_result"), 0) << sOut;
  // Code 2: 16 kHz in the drive.
  EXPECT_EQ(Dint(sOut, "Drive.frequency"), 16) << sOut;
  p->shell("exit");
  EXPECT_EQ(p->waitExit(20000), 0);
}

}  // namespace
