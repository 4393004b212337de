// The board's NVRAM segment in a booted talo4 on an NVRAM file: the
// message log's entries survive a killed process and an orderly exit,
// the start-up check never finds the file damaged, and the shell lists
// the one segment.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "Talo4Process.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class NvramSegmentE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-nvramseg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_sDir = tmpl;
    m_sNvram = m_sDir + "/nvram.bin";
  }
  void TearDown() override { std::filesystem::remove_all(m_sDir); }

  // The log saved once the boot has handed the logger its log (the
  // boot's end message is in it); the file's text, empty when it never
  // came.
  static std::string SaveWhenReady(Talo4Process& t, const std::string& sName, std::string sCard = "") {
    if (sCard.empty()) sCard = t.cardDir();
    for (int i = 0; i < 300; i++) {
      if (t.shell("MsgLogSave \"" + sName + "\", 0") == "value = 0 = 0x0\n") {
        std::string s = Read(sCard + "/" + sName + ".MEL");
        if (s.find(";8003;") != std::string::npos) return s;
      }
      usleep(100 * 1000);
    }
    return "";
  }
  // The value a shell call answers, or the word a data symbol holds.
  static unsigned long Word(Talo4Process& t, const std::string& sSymbol) {
    const std::string s = t.shell(sSymbol);
    const size_t at = s.rfind("= 0x");
    return at == std::string::npos ? 0 : std::stoul(s.substr(at + 4), nullptr, 16);
  }
  // What a shell command prints on talo4's console, up to a last text.
  static std::string Printed(Talo4Process& t, const std::string& sCommand, const std::string& sLast) {
    const size_t at = t.output().size();
    t.shell(sCommand);
    std::string s;
    for (int i = 0; i < 250 && s.find(sLast) == std::string::npos; i++) {
      s = t.output().substr(at);
      if (s.find(sLast) == std::string::npos) usleep(20 * 1000);
    }
    return s;
  }
  // What a start shows of the segment: one, the board's, sound.
  static void ExpectOneSoundSegment(Talo4Process& t) {
    const std::string sShow = Printed(t, "NvramShow", "NvramLog::Show()");
    EXPECT_NE(sShow.find("Show all registered Nvram-Segments!"), std::string::npos) << sShow;
    EXPECT_NE(sShow.find("Segment 1:"), std::string::npos) << sShow;
    EXPECT_EQ(sShow.find("Segment 2:"), std::string::npos) << sShow;
    EXPECT_NE(sShow.find("LogAdr            = 0x82010000"), std::string::npos) << sShow;
    // The board's segment lies 384 KB into the NVRAM window.
    EXPECT_EQ(Word(t, "GetNvramStartAdr") - Word(t, "g_iOrimDevBaseAddr2"), 393216UL);
    // The controller parameter names the segment after the board object.
    const std::string sPar = Printed(t, "ShowPar 0x3A01002E", "Par content");
    EXPECT_NE(sPar.find("Par content KZTx00C.Quorvane3\n"), std::string::npos) << sPar;
    EXPECT_EQ(sPar.find("Nvram Simulation"), std::string::npos) << sPar;
  }

  std::string m_sDir;
  std::string m_sNvram;
};

TEST_F(NvramSegmentE2E, LoggedTextsSurviveAKillAndAnExit) {
  const struct {
    const char* text;
    bool kill;
  } rounds[] = {{"k-killed", true}, {"k-exited", false}};
  for (const auto& r : rounds) {
    Talo4Process t({"--nvram", m_sNvram});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_NE(SaveWhenReady(t, "BEFORE"), "") << t.output();
    ExpectOneSoundSegment(t);
    ASSERT_EQ(t.shell(std::string("MsgLogInsert \"") + r.text + "\""), "value = 0 = 0x0\n");
    // Done after every earlier job, the insert among them.
    ASSERT_EQ(t.shell("MsgLogSave \"ACK\", 0"), "value = 0 = 0x0\n");
    ASSERT_NE(Read(t.cardDir() + "/ACK.MEL").find(r.text), std::string::npos);
    if (r.kill) {
      t.kill(SIGKILL);
      EXPECT_EQ(t.waitExit(10000), 128 + SIGKILL);
    } else {
      t.shell("exit");
      EXPECT_EQ(t.waitExit(10000), 0);
    }
    EXPECT_EQ(t.output().find("Nvram damaged"), std::string::npos) << t.output();
  }
  Talo4Process t({"--nvram", m_sNvram});
  ASSERT_TRUE(t.started()) << t.output();
  const std::string sLog = SaveWhenReady(t, "AFTER");
  EXPECT_NE(sLog.find("k-killed"), std::string::npos) << sLog;
  EXPECT_NE(sLog.find("k-exited"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("Nvram damaged"), std::string::npos) << sLog;
  ExpectOneSoundSegment(t);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

// The boot state left at 11 by a killed start: the marker file on the
// card makes the next start count the boot as finished; without it the
// next start is a minimal one.
TEST_F(NvramSegmentE2E, TheMarkerFileCountsAKilledBootAsFinished) {
  const struct {
    bool marker;
    const char* state;
    const char* finished;
  } cases[] = {{true, "m_uwInitStatus =0xf000", "m_bBootAbgeschlossen =0x1"},
               {false, "m_uwInitStatus =0xb", "m_bBootAbgeschlossen =0x0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker ? "with SimQvneP" : "without");
    std::filesystem::remove(m_sNvram);
    {
      Talo4Process t({"--nvram", m_sNvram});
      ASSERT_TRUE(t.started()) << t.output();
      ASSERT_NE(SaveWhenReady(t, "BOOT"), "") << t.output();
      const unsigned long ulBootStatus = Word(t, "g_pObjVerwBootStatus");
      ASSERT_NE(ulBootStatus, 0UL);
      t.shell("_ZN20CL_ObjVerwBootStatus3SetEt " + std::to_string(ulBootStatus) + " 11");
      t.kill(SIGKILL);
      EXPECT_EQ(t.waitExit(10000), 128 + SIGKILL);
    }
    std::vector<CardFile> files;
    if (c.marker) files.push_back(CardFile{"SimQvneP", ""});
    Talo4Process t({"--nvram", m_sNvram}, {}, files);
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_NE(SaveWhenReady(t, "AFTER"), "") << t.output();
    const std::string sShow = Printed(t, "BootStatusShow", "sizeof(CL_ObjVerwBootStatus)");
    EXPECT_NE(sShow.find(c.state), std::string::npos) << sShow;
    EXPECT_NE(sShow.find(c.finished), std::string::npos) << sShow;
    t.shell("exit");
    t.waitExit(10000);
  }
}


// A boot application whose configuration names no I/O: the segment keeps
// the board object's name, in the controller parameter and in a saved
// retain image.
TEST_F(NvramSegmentE2E, TheSegmentKeepsItsNameWithABootApplication) {
  TempCard card;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, card.cardDir(), &err)) << err;
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(Read(sCfg), desc.name, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;
  Talo4Process t({"--card", card.cardDir(), "--nvram", m_sNvram});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_NE(SaveWhenReady(t, "BOOT", card.cardDir()), "") << t.output();
  ASSERT_TRUE(t.waitForOutput("Application <app>" + desc.name + "</app> started", 30000)) << t.output();
  // The application names no controller: the segment keeps the name the
  // board object has without one, and so does the retain image's source.
  const std::string sPar = Printed(t, "ShowPar 0x3A01002E", "Par content");
  EXPECT_NE(sPar.find("Par content KZTx00C.KZTx00C\n"), std::string::npos) << sPar;
  ASSERT_EQ(t.shell("_ZN18CL_NvramController18IecRetainImageSaveEPcS0_ \"Image1\", \"e2e\""), "value = 0 = 0x0\n")
      << t.output();
  const std::string sImage = Read(card.cardDir() + "/Image1.ret");
  EXPECT_NE(sImage.find("<iecretainsource>\n\t\t\tKZTx00C.KZTx00C\n"), std::string::npos)
      << sImage.substr(0, 1500);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
