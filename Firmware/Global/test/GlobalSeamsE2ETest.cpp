// A talo4 image that leaves one seam the boot needs unlinked: the boot's
// end names it in the runtime log with its provider and subsystem, then
// the count, and the controller otherwise boots, runs and stops as usual.
// A seam whose provider may be missing is needed as well once that
// provider linked it while the image started.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

size_t Count(const std::string& s, const std::string& sWhat) {
  size_t n = 0;
  for (size_t i = s.find(sWhat); i != std::string::npos; i = s.find(sWhat, i + 1)) n++;
  return n;
}

// The test image reads the seam's name from its environment, which
// talo4's process inherits from the test.
class ScopedUnlink {
 public:
  explicit ScopedUnlink(const char* pcName) { setenv("TALO4_UNLINK_SEAM", pcName, 1); }
  ~ScopedUnlink() { unsetenv("TALO4_UNLINK_SEAM"); }
};

struct Case {
  const char* pcSeam;
  const char* pcNeed;  // as NeighboursShow gives it
  // The runtime log's line after the seam's name.
  const char* pcReport;
};

const Case kCases[] = {
    {"CL_Sercos3App::m_pfnControllerEnableReset", "AtBootEnd", ": provider Sercos device registry (9)"},
    {"CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleIn", "WhenProviderBuilt",
     ": provider CL_IOModuleIn (14), linked at IOModuleDevices.cpp:"},
};

TEST(GlobalSeamsE2E, TheBootEndNamesASeamLeftUnlinkedAndTheControllerGoesOn) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcSeam);
    const std::string sSeam = c.pcSeam;
    ScopedUnlink unlink(sSeam.c_str());
    Talo4Process t;
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen() << t.output();
    EXPECT_EQ(t.output().find("test image: no seam"), std::string::npos) << t.output();
    // The shell lists it as the boot left it.
    const size_t nFrom = t.output().size();
    EXPECT_EQ(t.shell("NeighboursShow"), "value = 0 = 0x0\n");
    const std::string sShow = t.output().substr(nFrom);
    const size_t n = sShow.find(sSeam + " ");
    ASSERT_NE(n, std::string::npos) << sShow;
    const std::string sState = std::string("null ") + c.pcNeed + " ";
    EXPECT_EQ(sShow.compare(sShow.find_first_not_of(' ', n + sSeam.size()), sState.size(), sState), 0) << sShow;
    // The message log: the boot's end, then the seam and the count as
    // warnings (their texts cut to the log's field; the runtime log has
    // them whole). They pass the runtime log first: wait for them by time.
    std::string sMel;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      ASSERT_EQ(t.shell("MsgLogSave \"SEAMS\", 0"), "value = 0 = 0x0\n");
      sMel = Read(t.cardDir() + "/SEAMS.MEL");
      if (sMel.find("unlinked seams at") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const size_t nEnd = sMel.find(";8003;");
    ASSERT_NE(nEnd, std::string::npos) << sMel;
    const size_t nSeam = sMel.find(";2;VEZ;VEZ;", nEnd);
    ASSERT_NE(nSeam, std::string::npos) << sMel;
    EXPECT_NE(sMel.find(";CmpOrim: unlinked seam " + sSeam.substr(0, 16), nSeam), std::string::npos) << sMel;
    EXPECT_NE(sMel.find(";CmpOrim: 1 unlinked seams at", nSeam), std::string::npos) << sMel;
    EXPECT_EQ(Count(sMel, "unlinked seam"), 2u) << sMel;
    // Stopping calls the seam's caller, which finds it null and goes on.
    t.shell("exit");
    ASSERT_EQ(t.waitExit(30000), 0) << t.output();
    const std::string sCsv = Read(t.cardDir() + "/PlcLog.csv");
    EXPECT_EQ(Count(sCsv, "unlinked seam " + sSeam + c.pcReport), 1u) << sCsv;
    EXPECT_EQ(Count(sCsv, ": provider "), 1u) << sCsv;
    EXPECT_EQ(Count(sCsv, "1 unlinked seams at the boot's end"), 1u) << sCsv;
  }
}

}  // namespace
