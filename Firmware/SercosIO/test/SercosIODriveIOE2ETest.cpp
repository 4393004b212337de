// A servo drive's own digital I/O in a booted talo4: the ring example's
// master with a supply ("PS1") and a servo drive's axis on a simulated
// supply and integrated drive, below the axis its drive I/O (IO1 a touch
// probe in capture mode, IO4 an output) with input and output points and
// one 0x8093 touch probe, and a task that reads the point of IO2, writes
// the point of IO4 from a variable the client sets, and arms the touch
// probe once it is ready; the application's stop resets the output. The simulated drive's inputs, outputs and latch
// are set and read from the kernel shell.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SercosIODriveBoot.h"

namespace {

constexpr std::chrono::seconds kSlow{120};

// The drive I/O's outputs reset also when the application stops (IOReset
// 3).
const char kDioTaskDesc[] =
    "parameter Dio 0x12 8 32 value=3\n"
    "external SetParameter\n"
    "task DioTask kind=cyclic interval=10000 priority=5 body=dio_cycle\n"
    "symbol Dio.in dio_in DINT ro\n"
    "symbol Dio.in_r dio_in_r DINT ro\n"
    "symbol Dio.out dio_out DINT\n"
    "symbol Dio.out_r dio_out_r DINT ro\n"
    "symbol Dio.edge dio_edge DINT ro\n"
    "symbol Dio.state dio_state DINT ro\n"
    "symbol Dio.state_r dio_state_r DINT ro\n";

// Each cycle: "Value" of the input point of IO2 into dio_in, dio_out into
// "Value" of the output point of IO4, the touch probe's "CaptureState"
// into dio_state; the probe armed for a rising edge on the axis the first
// time it reads ready (0), the arming's answer in dio_edge.
const char kDioSource[] =
    "TALO4_EXTERNAL(SetParameter);\n"
    "typedef struct { PROBE_ADDR adr; uint32_t buffer; int32_t size; int32_t result; } DIO_PAR;\n"
    "struct { PROBE_ADDR probe; PROBE_ADDR source; int32_t edge; uint8_t variant; double low; double high;\n"
    "         int32_t result; } dio_edge_call;\n"
    "int32_t dio_in = -1, dio_in_r = 99, dio_out = 0, dio_out_r = 99, dio_edge = 99, dio_state = -1,\n"
    "        dio_state_r = 99;\n"
    "static int32_t dio_par(uint32_t ext, PROBE_ADDR adr, void* p, int32_t size) {\n"
    "  DIO_PAR c = {adr, TALO4_A32(p), size, 99};\n"
    "  if (ext) TALO4_CALL(SetParameter, &c); else TALO4_CALL(GetParameter, &c);\n"
    "  return c.result;\n"
    "}\n"
    "void dio_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  PROBE_ADDR in2 = {0x8092, 2, 1}, out0 = {0x8091, 0, 1}, state = {0x8093, 0, 5};\n"
    "  uint8_t b = 0xEE;\n"
    "  dio_in_r = dio_par(0, in2, &b, 1);\n"
    "  dio_in = b;\n"
    "  b = dio_out != 0;\n"
    "  dio_out_r = dio_par(1, out0, &b, 1);\n"
    "  int32_t s = -1;\n"
    "  dio_state_r = dio_par(0, state, &s, 4);\n"
    "  dio_state = s;\n"
    "  if (dio_edge == 99 && dio_state_r == 0 && s == 0) {\n"
    "    PROBE_ADDR probe = {0x8093, 0, 0}, axis = {0x8084, 0, 0};\n"
    "    dio_edge_call.probe = probe; dio_edge_call.source = axis; dio_edge_call.edge = 0;\n"
    "    dio_edge_call.variant = 1; dio_edge_call.low = -1000.0; dio_edge_call.high = 1000.0;\n"
    "    dio_edge_call.result = 99;\n"
    "    TALO4_CALL(TPEdge, &dio_edge_call);\n"
    "    dio_edge = dio_edge_call.result;\n"
    "  }\n"
    "}\n";

class DriveIO {
 public:
  explicit DriveIO(int lPort)
      : m_lPort(lPort), m_sLogin("--port " + std::to_string(lPort) + " login Everyone \"\" app-login SercosRing ") {}
  int64_t Read(const std::string& sName) { return sercosiotest::ReadSymbol(m_lPort, sName, &m_sOut); }
  // Reads until the variable holds the value or the time is up; the last
  // value read.
  int64_t ReadUntil(const std::string& sName, int64_t llWant, std::chrono::seconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    int64_t ll = Read(sName);
    while (ll != llWant && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ll = Read(sName);
    }
    return ll;
  }
  int Write(const std::string& sName, int64_t llValue) {
    return RunTool(m_sLogin + "var-write " + sName + " " + std::to_string(llValue), &m_sOut);
  }
  int Stop() { return RunTool(m_sLogin + "app-stop", &m_sOut); }
  const std::string& out() const { return m_sOut; }

 private:
  int m_lPort;
  std::string m_sLogin;
  std::string m_sOut;
};

// The shell variable's value, -1 when the answer holds none.
long ShellValue(Talo4Process& t, const std::string& sName) {
  const std::string s = t.shell(sName);
  const size_t at = s.find("value = ");
  return at == std::string::npos ? -1 : std::stol(s.substr(at + 8));
}

// Reads g_ulSimSercos3DriveOutBits until it holds the value or 20 s are
// up; the last value read.
long OutBitsUntil(Talo4Process& t, long lWant) {
  long l = ShellValue(t, "g_ulSimSercos3DriveOutBits");
  for (int i = 0; i < 100 && l != lWant; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    l = ShellValue(t, "g_ulSimSercos3DriveOutBits");
  }
  return l;
}

}  // namespace

TEST(SercosIODriveIOE2E, InputsOutputsAndTheTouchProbeOfTheDrivesOwnIO) {
  std::string sName, sErr;
  const std::vector<CardFile> files = sercosiotest::DriveCardFiles(
      std::string(sercosiotest::kProbeDevices) + sercosiotest::kDriveIODesc + kDioTaskDesc,
      std::string(sercosiotest::kProbeData) + sercosiotest::kDriveIOData + kDioSource, &sName, &sErr);
  ASSERT_FALSE(files.empty()) << sErr;
  const int lPort = FreeTcpPort();
  Talo4Process t(std::vector<std::string>{}, sercosiotest::DriveBootSettings(sName, lPort), files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  DriveIO io(lPort);

  // The touch probe of IO1 is ready once the bus runs: the task's arming
  // is taken and waits for the edge.
  ASSERT_NE(99, io.ReadUntil("Dio.edge", 0, kSlow)) << io.out() << t.output();
  EXPECT_EQ(0, io.Read("Dio.edge")) << io.out();
  EXPECT_EQ(1, io.Read("Dio.state")) << io.out();

  // IO2 is an input: the drive's input bit 12 shows in its point.
  EXPECT_EQ(0, io.Read("Dio.in_r")) << io.out();
  EXPECT_EQ(0, io.Read("Dio.in")) << io.out();
  t.shell("g_ulSimSercos3DriveInBits = 0x1000");
  t.shell("g_ulSimSercos3DriveInAddress = 2");
  EXPECT_EQ(1, io.ReadUntil("Dio.in", 1, std::chrono::seconds(20))) << io.out();

  // IO4 is an output: its point written 1 by the task sets the drive's
  // output bit 14.
  EXPECT_EQ(0, io.Read("Dio.out_r")) << io.out();
  EXPECT_EQ(0, ShellValue(t, "g_ulSimSercos3DriveOutBits"));
  ASSERT_EQ(0, io.Write("Dio.out", 1)) << io.out();
  EXPECT_EQ(0x4000, OutBitsUntil(t, 0x4000));

  // The drive's latch at 291 us of its cycle: the armed probe takes it.
  t.shell("g_ulSimSercos3DriveLatchUs = 291");
  t.shell("g_ulSimSercos3DriveLatchAddress = 2");
  EXPECT_EQ(2, io.ReadUntil("Dio.state", 2, std::chrono::seconds(20))) << io.out();

  // The application's stop resets the output the task left at 1.
  ASSERT_EQ(0, io.Stop()) << io.out();
  EXPECT_EQ(1, io.Read("Dio.out")) << io.out();
  EXPECT_EQ(0, OutBitsUntil(t, 0));

  // The run-up reported no drive I/O error.
  const std::string sLog = SavedLogUntil(t, "DIO", "", std::chrono::seconds(20));
  for (const char* pc : {"drive disabled", "int. error", "too many IM", "Openload", "Overload"})
    EXPECT_EQ(std::string::npos, sLog.find(pc)) << pc << "\n" << sLog;
  // The built-in table makes no 8-channel modules: the shell says so.
  size_t from = t.output().size();
  t.shell("ShowSercosIOModuleWbmDio8");
  EXPECT_TRUE(t.waitForOutput("No g_pSercosIOModuleWbmDio8Contr!", 10000, from)) << t.output().substr(from);
  from = t.output().size();
  t.shell("WbmDio8SetVirtualIOStatus 0x7B010000, 3");
  EXPECT_TRUE(t.waitForOutput("No g_pSercosIOModuleWbmDio8Contr!", 10000, from)) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
