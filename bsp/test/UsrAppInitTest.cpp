// The start hook: the optional module from the card, the boot-line flag
// that keeps the firmware from starting, and the boot task.
#include "usrAppInit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bootLine.h"
#include "card.h"
#include "kernelHost.h"
#include "loadLib.h"
#include "taskLib.h"

namespace fs = std::filesystem;

namespace {

struct BootTask {
  int runs = 0;
  int priority = -1;
  int options = 0;
  std::string name;
};
BootTask s_boot;
std::atomic<int> s_optModuleRan;

const char* kBootLine = "fei(0,0)host:talo4 e=127.0.0.1 o=fei0";

}  // namespace

// The firmware's boot task body as the start hook finds it by name.
extern "C" void QuorvaneStart(void) {
  s_boot.runs++;
  taskPriorityGet(taskIdSelf(), &s_boot.priority);
  taskOptionsGet(taskIdSelf(), &s_boot.options);
  s_boot.name = taskName(taskIdSelf());
}

// Called by the optional module that succeeds.
extern "C" void BspTestOptModuleRan(void) { s_optModuleRan++; }

namespace {

class UsrAppInit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    char tmpl[] = "/tmp/talo4-bsp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir + "/QSystem");
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    host::bootLineSet(kBootLine);
    s_boot = BootTask();
    s_optModuleRan = 0;
  }
  void TearDown() override {
    host::bootLineSet(kBootLine);
    fs::remove_all(m_dir);
  }
  // Runs the start hook at the root task's priority and lets the boot
  // task, if one was spawned, run to its end. Returns the console output.
  static std::string Boot() {
    testing::internal::CaptureStdout();
    host::runInTaskFn(
        [] {
          usrAppInit();
          // Below the boot task's priority: it runs now.
          taskPrioritySet(taskIdSelf(), 250);
          // A module stays loaded on the board; here the next case loads
          // another file of the same name.
          MODULE_ID m = moduleFindByName("OptModule.o");
          if (m != nullptr) unld(m, 0);
        },
        0);
    return testing::internal::GetCapturedStdout();
  }
  void PutModule(const char* built) {
    fs::copy_file(std::string(TALO4_OPTMODULE_DIR) + "/" + built, m_dir + "/QSystem/OptModule.o",
                  fs::copy_options::overwrite_existing);
  }
  std::string m_dir;
};

TEST_F(UsrAppInit, BootTaskRunsTheFirmwareStart) {
  std::string out = Boot();
  EXPECT_EQ(1, s_boot.runs);
  EXPECT_EQ("TskKEl7", s_boot.name);
  EXPECT_EQ(220, s_boot.priority);
  EXPECT_NE(0, s_boot.options & VX_FP_TASK);
  // Without a module on the card nothing is said about one.
  EXPECT_EQ(std::string::npos, out.find("OptModule")) << out;
}

TEST_F(UsrAppInit, NoStartInTheOtherFieldKeepsTheFirmwareFromStarting) {
  struct Case {
    const char* other;
    bool started;
  } cases[] = {
      {"fei0;WDDisabled", true},
      {"fei0;noStart", false},
      {"fei0;WDDisabled;noStart", false},
      {"fei0;noStartX", false},  // a piece that begins with the flag
      {"noStart", true},         // the first piece is the device, not a flag
      {"fei0;nostart", true},
      {"fei0; noStart", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    s_boot = BootTask();
    ASSERT_TRUE(host::bootLineSet((std::string("fei(0,0)host:talo4 e=127.0.0.1 o=") + c.other).c_str()));
    int found = -1;
    host::runInTaskFn([&] { found = bootlineSearchOther("noStart"); });
    EXPECT_EQ(c.started ? 0 : 1, found);
    Boot();
    EXPECT_EQ(c.started ? 1 : 0, s_boot.runs);
  }
}

TEST_F(UsrAppInit, OptionalModuleIsReportedRunAndNeverStopsTheStart) {
  struct Case {
    const char* what;
    const char* built;  // null: the text below as the file
    const char* message;
    int ran;
  } cases[] = {
      {"succeeds", "OptModuleOk.o", nullptr, 1},
      {"fails", "OptModuleFails.o", "OptModuleFunc fehlerhaft ausgefuehrt\n", 0},
      {"first byte 0", "OptModuleZero.o", "OptModuleFunc nicht gestartet\n", 0},
      {"no entry point", "OptModuleNone.o", "OptModuleFunc nicht gefunden\n", 0},
      {"no module", nullptr, "OptModuleFunc konnte nicht geladen werden\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_boot = BootTask();
    s_optModuleRan = 0;
    if (c.built)
      PutModule(c.built);
    else
      std::ofstream(m_dir + "/QSystem/OptModule.o", std::ios::trunc) << "123456789";
    std::string out = Boot();
    EXPECT_EQ(c.ran, s_optModuleRan.load());
    for (const char* m : {"OptModuleFunc fehlerhaft ausgefuehrt\n", "OptModuleFunc nicht gestartet\n",
                          "OptModuleFunc nicht gefunden\n", "OptModuleFunc konnte nicht geladen werden\n"})
      EXPECT_EQ(c.message != nullptr && std::string(m) == c.message, out.find(m) != std::string::npos)
          << m << " in: " << out;
    // What came from the card is on record before it is loaded and run.
    size_t report = out.find("OptModule ide0:/QSystem/OptModule.o: ");
    EXPECT_EQ(0u, report) << out;
    if (!c.built) {
      EXPECT_NE(std::string::npos, out.find(": 9 bytes, CRC-32 0xcbf43926\n")) << out;
    }
    // The firmware starts in every case.
    EXPECT_EQ(1, s_boot.runs);
  }
}

// A real module spans several of the report's reads: its CRC-32 carries
// across them, as a bit-wise one over the whole file gives it.
TEST_F(UsrAppInit, ReportGivesTheModulesSizeAndCrc) {
  PutModule("OptModuleOk.o");
  auto size = fs::file_size(m_dir + "/QSystem/OptModule.o");
  std::ifstream in(m_dir + "/QSystem/OptModule.o", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char want[32];
  std::snprintf(want, sizeof want, "CRC-32 0x%08x\n", static_cast<unsigned>(~crc));
  std::string out = Boot();
  EXPECT_NE(std::string::npos, out.find(": " + std::to_string(size) + " bytes, CRC-32 0x")) << out;
  EXPECT_GT(bytes.size(), 4096u) << "the module fits one read";
  EXPECT_NE(std::string::npos, out.find(want)) << want << " in: " << out;
  EXPECT_EQ(1, s_optModuleRan.load());
}

}  // namespace
