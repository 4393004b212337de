// The display's language files on a card folder: which files are loaded
// and which section of a frame applies, the built-in fall-back and its
// diagnosis, the texts, and the current language's choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Diag.h"
#include "DiagLanguage.h"
#include "DiagMessage.h"
#include "DiagPropertiesContr.h"
#include "LanguageHandler.h"
#include "QuorvaneHwType.h"
#include "XmlLanguageReader.h"
#include "card.h"
#include "kernelHost.h"
#include "msgQLib.h"

namespace {

std::string Language(int lId, const std::string& sName, const std::string& sFrames) {
  return "<?xml version=\"1.0\"?>\n<language id=\"" + std::to_string(lId) + "\" name=\"" + sName + "\"><display>" +
         sFrames + "</display></language>\n";
}

std::string Frame(const std::string& sId, const std::string& sBody, const std::string& sName = "f") {
  return "<frame id=\"" + sId + "\" name=\"" + sName + "\">" + sBody + "</frame>";
}

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    char tmpl[] = "/tmp/talo4-language-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    SetHwType(GLOBAL_HW_TYPE_0);
    host::runInTaskFn([this] {
      if (g_pDiagPropertiesContr == nullptr) m_pContr = new CL_DiagPropertiesContr();
      CL_Diag::Create();
    });
  }
  void TearDown() override {
    host::runInTaskFn([this] {
      delete g_pDiag;
      delete m_pContr;
    });
    SetHwType(GLOBAL_HW_TYPE_0);
    std::filesystem::remove_all(m_dir);
  }
  void Folder() { std::filesystem::create_directories(m_dir + "/QSYSTEM/languages"); }
  void File(const std::string& sName, const std::string& sText) {
    Folder();
    std::ofstream(m_dir + "/QSYSTEM/languages/" + sName, std::ios::binary) << sText;
  }
  // The reader made in a task; the messages 293 it queued counted.
  std::unique_ptr<CL_XmlLanguageReader> Read(int* pl293 = nullptr) {
    std::unique_ptr<CL_XmlLanguageReader> p;
    host::runInTaskFn([&] {
      p = std::make_unique<CL_XmlLanguageReader>();
      int n = 0;
      S_DiagMessage m;
      while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) == sizeof m)
        if (m.lCode == CL_XmlLanguageReader::kDiagBuiltIn && std::string(m.acText).find("language file") == 0) ++n;
      if (pl293 != nullptr) *pl293 = n;
    });
    return p;
  }
  static std::map<int32_t, std::string> Names(const CL_XmlLanguageReader& r) {
    std::map<int32_t, std::string> m;
    EXPECT_EQ(r.GetAvailableLanguageNames(&m), 0);
    return m;
  }

  std::string m_dir;
  CL_DiagPropertiesContr* m_pContr = nullptr;
};

const std::string kBody101 =
    "<hardware type=\"all\"><infoText><line id=\"0\">a</line><line id=\"1\"/><line id=\"9\">c</line></infoText>"
    "<selectionText><line id=\"1\">one</line><line id=\"0\">zero</line><line id=\"2\"/></selectionText></hardware>";

// Which files of the folder become languages; an empty result gives the
// built-in set and one message.
TEST_F(LanguageTest, FilesOfTheFolder) {
  struct Case {
    const char* pcWhat;
    std::vector<std::pair<std::string, std::string>> vFiles;
    bool bFolder;
    std::map<int32_t, std::string> names;
    int l293;
  } cases[] = {
      {"no folder", {}, false, {{1, "English"}}, 1},
      {"empty folder", {}, true, {{1, "English"}}, 1},
      {"not XML", {{"a.xml", "this is no XML at all"}}, true, {{1, "English"}}, 1},
      {"unmatched end tag", {{"a.xml", Language(3, "x", "") + "</frame>"}}, true, {{1, "English"}}, 1},
      {"no language element", {{"a.xml", "<lang id=\"3\"><display/></lang>"}}, true, {{1, "English"}}, 1},
      {"language without id", {{"a.xml", "<language name=\"x\"><display/></language>"}}, true, {{1, "English"}}, 1},
      {"two languages, any extension",
       {{"de.txt", Language(0, "Deutsch", "")}, {"en", Language(2, "Second", "")}},
       true,
       {{0, "Deutsch"}, {2, "Second"}},
       0},
      {"a broken one beside a good one",
       {{"bad.xml", "<language id=\"4\">"}, {"good.xml", Language(2, "Second", "")}},
       true,
       {{2, "Second"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcWhat);
    std::filesystem::remove_all(m_dir + "/QSYSTEM");
    if (c.bFolder) Folder();
    for (const auto& [sName, sText] : c.vFiles) File(sName, sText);
    int l293 = -1;
    const auto p = Read(&l293);
    EXPECT_EQ(Names(*p), c.names);
    EXPECT_EQ(l293, c.l293);
  }
  // A directory inside the folder is no file.
  std::filesystem::remove_all(m_dir + "/QSYSTEM");
  std::filesystem::create_directories(m_dir + "/QSYSTEM/languages/sub.xml");
  EXPECT_EQ(Names(*Read()), (std::map<int32_t, std::string>{{1, "English"}}));
}

// Two files of one id: the one the directory lists first.
TEST_F(LanguageTest, FirstFileOfAnIdWins) {
  File("b.xml", Language(2, "from b", ""));
  File("a.xml", Language(2, "from a", ""));
  std::string sFirst;
  host::runInTaskFn([&] {
    DIR* pDir = vx::opendir("ide0:/QSystem/languages/");
    ASSERT_NE(pDir, nullptr);
    while (const dirent* pEntry = vx::readdir(pDir)) {
      const std::string s = pEntry->d_name;
      if (s == "a.xml" || s == "b.xml") {
        sFirst = s;
        break;
      }
    }
    vx::closedir(pDir);
  });
  ASSERT_FALSE(sFirst.empty());
  EXPECT_EQ(Names(*Read()).at(2), sFirst == "a.xml" ? "from a" : "from b");
}

TEST_F(LanguageTest, TextsOfAFrame) {
  File("l.xml", Language(2, "L",
                         Frame("0101", "<hardware type=\"all\"><infoText><line>wrong</line></infoText></hardware>") +
                             Frame("101", kBody101) + Frame("101", "") + Frame("7", kBody101, "") + "<frame id=\"8\">" +
                             kBody101 + "</frame>"));
  const auto p = Read();
  // Appended to what the list holds, in document order, ids not read.
  std::vector<std::string> v = {"before"};
  EXPECT_EQ(p->GetInfoText(101, 2, &v), 0);
  EXPECT_EQ(v, (std::vector<std::string>{"before", "a", "", "c"}));
  std::string s;
  EXPECT_EQ(p->GetSelectionEntryText(101, 2, 0, &s), 0);
  EXPECT_EQ(s, "zero");
  EXPECT_EQ(p->GetSelectionEntryText(101, 2, 1, &s), 0);
  EXPECT_EQ(s, "one");
  EXPECT_EQ(p->GetSelectionEntryText(101, 2, 2, &s), ERR_LANGUAGE_LINE_NOT_FOUND);
  EXPECT_EQ(p->GetSelectionEntryText(101, 2, 3, &s), ERR_LANGUAGE_LINE_NOT_FOUND);
  EXPECT_EQ(p->GetFrameText(101, 2, &s), 0);
  EXPECT_EQ(s, "f");
  EXPECT_EQ(p->GetFrameText(7, 2, &s), 0);
  EXPECT_EQ(s, "");
  EXPECT_EQ(p->GetFrameText(8, 2, &s), -1);
  EXPECT_EQ(p->GetFrameText(9, 2, &s), -1);

  struct Case {
    int r;
    int lGot;
  } cases[] = {
      {p->GetInfoText(102, 2, &v), ERR_LANGUAGE_SECTION_NOT_FOUND},
      {p->GetInfoText(101, 3, &v), ERR_LANGUAGE_WRONG_PARAMETER},
      {p->GetInfoText(-1, 2, &v), ERR_LANGUAGE_WRONG_PARAMETER},
      {p->GetInfoText(101, 2, nullptr), ERR_LANGUAGE_WRONG_PARAMETER},
      {p->GetSelectionEntryText(101, 3, 0, &s), ERR_LANGUAGE_NOT_AVAILABLE},
      {p->GetSelectionEntryText(101, 2, -1, &s), ERR_LANGUAGE_WRONG_PARAMETER},
      {p->GetFrameText(101, 3, &s), ERR_LANGUAGE_NOT_AVAILABLE},
      {p->GetFrameText(101, -2, &s), ERR_LANGUAGE_WRONG_PARAMETER},
      {p->IsLanguageAvailable(2), 0},
      {p->IsLanguageAvailable(3), ERR_LANGUAGE_NOT_AVAILABLE},
      {p->IsLanguageAvailable(-1), ERR_LANGUAGE_WRONG_PARAMETER},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].r, cases[i].lGot) << i;
}

// The first hardware element that applies and holds the section asked for.
TEST_F(LanguageTest, HardwareSections) {
  File("l.xml",
       Language(2, "L",
                Frame("5",
                      "<hardware type=\"KZTx01C\"><infoText><line>one</line></infoText></hardware>"
                      "<hardware type=\"all\"><infoText><line>all</line></infoText>"
                      "<selectionText><line id=\"0\">s</line></selectionText></hardware>") +
                    Frame("6",
                          "<hardware type=\"all\"><infoText><line>i</line></infoText><selectionText/></hardware>"
                          "<hardware type=\"kztx00c\"><selectionText><line id=\"0\">x</line></selectionText>"
                          "</hardware>")));
  const auto p = Read();
  for (const auto& [eType, sLine] : {std::pair{GLOBAL_HW_TYPE_1, "one"}, std::pair{GLOBAL_HW_TYPE_0, "all"}}) {
    SetHwType(eType);
    std::vector<std::string> v;
    EXPECT_EQ(p->GetInfoText(5, 2, &v), 0);
    EXPECT_EQ(v, std::vector<std::string>{sLine});
    std::string s;
    EXPECT_EQ(p->GetSelectionEntryText(5, 2, 0, &s), 0) << "the first hardware has no selection";
    EXPECT_EQ(s, "s");
  }
  SetHwType(GLOBAL_HW_TYPE_0);
  XMLNode section;
  EXPECT_EQ(p->GetXmlNode(6, 2, eSelectionText, &section), ERR_LANGUAGE_SECTION_NOT_FOUND);
  EXPECT_EQ(p->GetXmlNode(6, 2, eInfoText, &section), 0);
  EXPECT_EQ(p->GetXmlNode(6, 2, eInfoText, nullptr), ERR_LANGUAGE_WRONG_PARAMETER);

  struct Type {
    const char* pc;
    E_GlobalHwType eType;
    bool b;
  } types[] = {{"all", GLOBAL_HW_TYPE_1, true},       {"KZTx00C", GLOBAL_HW_TYPE_0, true},
               {"KZTx00C", GLOBAL_HW_TYPE_1, false},  {"KZTx01C", GLOBAL_HW_TYPE_1, true},
               {"KZTx01C ", GLOBAL_HW_TYPE_1, false}, {"ALL", GLOBAL_HW_TYPE_0, false},
               {nullptr, GLOBAL_HW_TYPE_0, false}};
  for (const Type& t : types) {
    SetHwType(t.eType);
    EXPECT_EQ(CL_XmlLanguageReader::IsOutputForCurrentHardware(t.pc), t.b) << (t.pc ? t.pc : "null");
  }
}

// The built-in set holds the replacement dialog's frames.
TEST_F(LanguageTest, BuiltInSet) {
  const auto p = Read();
  std::vector<std::string> v;
  EXPECT_EQ(p->GetInfoText(104, 1, &v), 0);
  EXPECT_EQ(v, (std::vector<std::string>{"WARNING", "SercosSl.not found", "Activate FDR?"}));
  std::string s;
  EXPECT_EQ(p->GetSelectionEntryText(101, 1, 1, &s), 0);
  EXPECT_EQ(s, "next physical[[overflowsym]]");
  EXPECT_EQ(p->GetFrameText(101, 1, &s), 0);
  EXPECT_EQ(s, "yes");
  EXPECT_EQ(p->GetFrameText(1, 1, &s), 0);
  EXPECT_EQ(s, "boot progress");
}

TEST_F(LanguageTest, SetLanguage) {
  struct Case {
    const char* pcWhat;
    std::vector<int> vLoaded;
    int lSet, r, lId;
    const char* pcName;
  } cases[] = {
      {"loaded", {1, 2}, 2, 0, 2, "L2"},
      {"fall back to 1", {1, 2}, 5, ERR_LANGUAGE_NOT_AVAILABLE, 1, "L1"},
      {"no 1 to fall back to", {2}, 5, -1, -1, ""},
      {"1 itself missing", {2}, 1, -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcWhat);
    std::filesystem::remove_all(m_dir + "/QSYSTEM");
    for (int l : c.vLoaded) File(std::to_string(l) + ".xml", Language(l, "L" + std::to_string(l), ""));
    const auto p = Read();
    host::runInTaskFn([&] {
      // Without a diagnosis manager the handler starts on language 1.
      CL_Diag* pDiag = g_pDiag;
      g_pDiag = nullptr;
      CL_LanguageHandler h(p.get());
      g_pDiag = pDiag;
      std::string sBefore;
      const int32_t lBefore = h.GetLanguageCopy(&sBefore);
      EXPECT_EQ(h.SetLanguage(c.lSet), c.r);
      std::string sName;
      const int32_t lId = h.GetLanguageCopy(&sName);
      if (c.lId == -1) {
        EXPECT_EQ(lId, lBefore);
        EXPECT_EQ(sName, sBefore);
      } else {
        EXPECT_EQ(lId, c.lId);
        EXPECT_EQ(sName, c.pcName);
        EXPECT_EQ(h.GetLanguage()->lLanguageId, c.lId);
      }
    });
  }
  host::runInTaskFn([] {
    CL_LanguageHandler h(nullptr);
    EXPECT_EQ(h.SetLanguage(1), -6502);
    EXPECT_EQ(h.GetLanguage()->lLanguageId, -1);
  });
}

// The start language is the diagnosis language when the display has it.
TEST_F(LanguageTest, StartsWithTheDiagnosisLanguage) {
  File("0.xml", Language(0, "Deutsch", ""));
  File("1.xml", Language(1, "English", ""));
  const auto p = Read();
  host::runInTaskFn([&] {
    ASSERT_NE(g_pDiag->GetLanguageRef(), nullptr);
    CL_LanguageHandler h(p.get());
    std::string s;
    EXPECT_EQ(h.GetLanguageCopy(&s), g_pDiag->GetLanguageRef()->GibLanguage());
  });
}

}  // namespace
