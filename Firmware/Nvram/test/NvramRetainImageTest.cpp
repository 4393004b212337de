// Retain image files of the active area on a temporary card: name
// preparation, the file's bytes, loading with its refusals, the record
// for IEC programs, the identity check and the shell dump of the blocks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpStubs.h"
#include "Diag.h"
#include "FileSys.h"
#include "MD5.h"
#include "NvramAppl.h"
#include "NvramController.h"
#include "NvramSegment.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "XMLParserBase64Tool.h"
#include "card.h"
#include "kernelHost.h"

namespace {

// These tests save, load, query and identity-check a retain image through CL_NvramController, with
// a temporary folder as the card and a heap buffer as the NVRAM. SetUp builds the objects and
// fills the active area with a pattern; Save, Load, Info and Check run the controller calls inside
// a task and hand back the result code. Tests then edit the file with Get and Put, or change the
// application double s_app, and compare codes and area bytes. The area is 262144 - 4 - 46519 =
// 215621 bytes, the number expected in the file's imagesize.
constexpr int kArea = 262144 - 4 - 46519;

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
// Overrides the two calls that yield the program identity and leaves the rest to the stubs. With
// m_bApp false the first call returns null and result 16. The handle is just the address of
// m_stApp, and IAppGetDataGuid ignores the one it is given.
struct AppDouble final : public AppStub {
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = m_bApp ? ERR_OK : 16;
    return m_bApp ? reinterpret_cast<APPLICATION*>(&m_stApp) : nullptr;
  }
  RTS_RESULT IAppGetDataGuid(APPLICATION*, RTS_GUID* pGuid) override {
    *pGuid = m_stGuid;
    return ERR_OK;
  }
  bool m_bApp = true;
  // The zeros leading 0x0DEF and 0x01 are there on purpose: the identity text drops them, so a
  // padded format would fail the comparison.
  RTS_GUID m_stGuid = {0x12345678, 0x9ABC, 0x0DEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  char m_stApp[64] = {};
};
AppDouble s_app;
ICmpApp* App() { return &s_app; }

class NvramRetainImageTest : public ::testing::Test {
 protected:
  // The order matters: the kernel must run before InTask is used, and the card root is set before
  // CL_FileSys is created. The objects are built in a task and the controller comes last, after
  // the diagnosis, file system and object manager.
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    char tmpl[] = "/tmp/talo4-retainimage-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_sDir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_sDir.c_str()));
    // s_app is shared by the tests, so it is put back to its defaults here; otherwise a changed
    // GUID or a false m_bApp would carry over into the next test.
    s_app = AppDouble();
    CL_NvramAppl::m_pfnGetICmpAppRef = &App;
    m_pcNvram = new char[262144]();
    InTask([this] {
      CL_Diag::Create();
      new CL_FileSys();
      new CL_ObjVerwObjektContr(0);
      new CL_NvramController();
      g_pNvramController->RegisterSegment(static_cast<int>(reinterpret_cast<uintptr_t>(m_pcNvram)), 262144, 19,
                                          CL_NvramController::kLogAdrBoardNvram, nullptr, nullptr);
      g_pNvramController->InitQuorvane();
    });
    ASSERT_NE(Area(), nullptr);
    ASSERT_EQ(g_pNvramController->GetActualNvramSegApplSize(), kArea);
    // The second term keeps the pattern from repeating every 256 bytes: index 0 holds 0, and index
    // 256 holds 3328 + 1, which is 1 as a byte. Data shifted by 256 bytes therefore does not
    // compare equal.
    for (int i = 0; i < kArea; i++) Area()[i] = static_cast<char>(i * 13 + (i >> 8));
  }
  // Deletes the objects in the reverse order of their creation. The NVRAM buffer is freed after
  // the controller, which was registered on its address, and the folder goes last.
  void TearDown() override {
    InTask([] {
      delete g_pNvramController;
      delete g_pObjVerwObjektContr;
      delete g_pFileSys;
      delete g_pDiag;
    });
    CL_NvramAppl::m_pfnGetICmpAppRef = nullptr;
    delete[] m_pcNvram;
    std::filesystem::remove_all(m_sDir);
  }
  template <class F>
  void InTask(F&& f) {
    host::runInTaskFn(std::forward<F>(f));
  }
  static char* Area() { return g_pNvramController->GetActiveSegmentApplStartAddr(); }
  // Reads in binary mode so that offsets and sizes match the file exactly. A missing file gives an
  // empty string, not an error.
  std::string Get(const std::string& s) {
    std::ifstream f(std::filesystem::path(m_sDir) / s, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Replaces the whole file. The stream is a temporary, so it is closed at the end of the
  // statement and the bytes are written out before the next controller call reads them.
  void Put(const std::string& s, const std::string& sBytes) {
    std::ofstream(std::filesystem::path(m_sDir) / s, std::ios::binary) << sBytes;
  }
  // Carries the result out through a captured reference to l, which relies on runInTaskFn
  // returning only when f has finished.
  int Call(const std::function<int()>& f) {
    int l = 0;
    InTask([&] { l = f(); });
    return l;
  }
  int Save(const char* pcName, const char* pcUser = "") {
    return Call([&] { return g_pNvramController->RetainImageSave(pcName, pcUser); });
  }
  int Load(const char* pcName, unsigned char uc) {
    return Call([&] { return g_pNvramController->RetainImageLoad(pcName, uc); });
  }
  int Check(const char* pcName) { return Call([&] { return g_pNvramController->CheckProgramIdent(pcName); }); }
  int Info(const char* pcName, S_RetainImageInfoIEC* p) {
    return Call([&] { return g_pNvramController->GetRetainImageInfo(pcName, p); });
  }
  // Digest over the raw area bytes, not over their base64 text; this is the value the file's
  // md5sum must hold.
  static std::string Md5(const char* p, int l) {
    CL_MD5 md5;
    md5.Update(reinterpret_cast<const unsigned char*>(p), static_cast<unsigned>(l));
    md5.Finalize();
    return md5.GetHexDigest();
  }
  // Changes the first occurrence only. A pattern that is not found is a test failure, so a case
  // cannot pass on a file that was never edited. The assertion leaves this helper only; the caller
  // carries on.
  static void Replace(std::string& s, const std::string& sFrom, const std::string& sTo) {
    size_t at = s.find(sFrom);
    ASSERT_NE(at, std::string::npos) << sFrom;
    s.replace(at, sFrom.size(), sTo);
  }

  std::string m_sDir;
  char* m_pcNvram = nullptr;
};

// Fills a buffer 8 bytes longer than the name size with Z, so a terminator or character written
// one past the limit shows. On a refusal it returns an empty string whatever the buffer holds,
// which is why refused cases list an empty prepared name.
std::string Prepared(const char* pcName, int* plResult) {
  char ac[CL_NvramController::kRetainImageNameSize + 8];
  memset(ac, 'Z', sizeof ac);
  *plResult = CL_NvramController::PrepareRetainImageFileName(pcName, ac);
  EXPECT_EQ(ac[CL_NvramController::kRetainImageNameSize], 'Z') << "written past the prepared name";
  return *plResult == 0 ? ac : "";
}

// A bare name gets the card's root in front, and .ret behind unless it already ends so in either
// case; a full path gets .ret even after .ret. The given name may have 255 characters: 255 pass
// and become 6 + 255 + 4 = 265, while 256, or 255 behind a folder, give -1. Path refusals give -2.
TEST_F(NvramRetainImageTest, NamesArePreparedOntoTheCard) {
  std::filesystem::create_directories(std::filesystem::path(m_sDir) / "IEC");
  // This folder exists, so the -2 for a path through it does not come from a missing folder.
  std::filesystem::create_directories(std::filesystem::path(m_sDir) / "A.B");
  const std::string s255(255, 'n');
  struct Case {
    std::string sName;
    int lResult;
    std::string sPrepared;
  };
  const std::vector<Case> vecCases = {
      {"Machine1", 0, "ide0:\\Machine1.ret"},
      {"ide0:\\IEC\\Machine1", 0, "ide0:\\IEC\\Machine1.ret"},
      {"ide0:\\Missing\\Machine1", -2, ""},
      {"ide0:\\A.B\\Machine1", -2, ""},
      {"a:\\Machine1", -2, ""},
      {"ide0:\\I*\\Machine1", -2, ""},
      {"IEC\\Machine1", -1, ""},
      {"a:b", -1, ""},
      {"", -1, ""},
      {"x.ret", 0, "ide0:\\x.ret"},
      {"X.RET", 0, "ide0:\\X.RET"},
      {"x.abc", 0, "ide0:\\x.abc.ret"},
      {"ide0:\\x.ret", 0, "ide0:\\x.ret.ret"},
      {s255, 0, "ide0:\\" + s255 + ".ret"},
      {s255 + "n", -1, ""},
      {"ide0:\\IEC\\" + s255, -1, ""},
  };
  InTask([&] {
    for (const Case& c : vecCases) {
      int l = 1;
      // Prepared sets l, so this comparison has to come before the check of the code.
      EXPECT_EQ(Prepared(c.sName.c_str(), &l), c.sPrepared) << c.sName;
      EXPECT_EQ(l, c.lResult) << c.sName;
    }
  });
}

// The four operations report the missing file system with four different codes. Info also clears
// the structure: it is filled with 0x55 first, so the empty name and zero size must have been
// written by the call.
TEST_F(NvramRetainImageTest, WithoutFileSystemEveryOperationSaysSo) {
  InTask([] { delete g_pFileSys; });
  S_RetainImageInfoIEC st;
  memset(&st, 0x55, sizeof st);
  EXPECT_EQ(Save("Machine1"), -3);
  EXPECT_EQ(Load("Machine1", 1), -8);
  EXPECT_EQ(Info("Machine1", &st), -4);
  EXPECT_EQ(st.szFileName[0], '\0');
  EXPECT_EQ(st.lImageSize, 0);
  EXPECT_EQ(Check("Machine1"), -6);
  // Puts the file system back so that TearDown again has an object to delete.
  InTask([] { new CL_FileSys(); });
}

// The static entries are called with the global pointer null and must answer with the same codes
// as without a file system: -3, -8, -4 and -6. The pointer is restored at the end, because
// TearDown deletes the controller through it; the checks are EXPECTs, so a failed one still
// reaches that line.
TEST_F(NvramRetainImageTest, WithoutControllerTheEntriesAnswerTheirOwnCodes) {
  CL_NvramController* p = g_pNvramController;
  g_pNvramController = nullptr;
  char acName[] = "Machine1";
  S_RetainImageInfoIEC st;
  EXPECT_EQ(CL_NvramController::IecRetainImageSave(acName, acName), -3);
  EXPECT_EQ(CL_NvramController::IecRetainImageLoad(acName, 1), -8);
  EXPECT_EQ(CL_NvramController::IecGetRetainImageInfo(acName, &st), -4);
  EXPECT_EQ(CL_NvramController::IecCheckProgramIdent(acName), -6);
  EXPECT_EQ(CL_NvramController::ST_RETAIN_IMAGE_INFOinit(nullptr, 0), 1);
  g_pNvramController = p;
}

// 0x9ABC and 0x0DEF are printed one after the other as 9abc and def, giving 9abcdef. Without an
// application, or without the access function, GetDataGuid gives -1; the text is checked to be
// empty for the first of these.
TEST_F(NvramRetainImageTest, ProgramIdentityIsTheDataGuidWithoutLeadingZeros) {
  CL_NvramAppl appl;
  EXPECT_EQ(appl.GetDataGuidAsString(), "12345678-9abcdef-1234567-89abcdef");
  s_app.m_bApp = false;
  RTS_GUID st;
  EXPECT_EQ(appl.GetDataGuid(&st), -1);
  EXPECT_EQ(appl.GetDataGuidAsString(), "");
  CL_NvramAppl::m_pfnGetICmpAppRef = nullptr;
  EXPECT_EQ(appl.GetDataGuid(&st), -1);
}

TEST_F(NvramRetainImageTest, SavedFileHasTheLayoutByteForByte) {
  ASSERT_EQ(Save("Machine1", "A&B <x> \"q\" 'a'"), 0);
  const std::string s = Get("Machine1.ret");
  std::string sSource = g_pNvramController->m_szActualSegmentName;
  std::string sExpected = std::string("\xEF\xBB\xBF") + "<?xml version=\"1.0\"?>\n<retaindata>\n\t<imageinfo>\n";
  // Appends one element in the file's layout: the text on its own line, indented by three tabs, or
  // a self-closed element when the text is empty.
  auto el = [&](const std::string& n, const std::string& t) {
    sExpected += t.empty() ? "\t\t<" + n + "/>\n" : "\t\t<" + n + ">\n\t\t\t" + t + "\n\t\t</" + n + ">\n";
  };
  el("filename", "ide0:\\Machine1.ret");
  el("date", "0");
  el("hardwaretype", GetHwTypeString());
  el("userinfo", "A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos;");
  // 215621 / 1024 is 210.57, and the fraction is dropped.
  el("iecsize", "210 KByte");
  el("iecretainsource", sSource);
  el("programident", "12345678-9abcdef-1234567-89abcdef");
  el("md5sum", Md5(Area(), kArea));
  el("imagesize", "215621");
  sExpected += "\t</imageinfo>\n\t<data>\n\t\t";
  // Stops here when the file is too short, because the substr calls below rely on its length.
  ASSERT_LT(sExpected.size(), s.size());
  EXPECT_EQ(s.substr(0, sExpected.size()), sExpected);
  // The closing text is 24 characters long, the number also used below to cut out the data.
  EXPECT_EQ(s.substr(s.size() - 24), "\n\t</data>\n</retaindata>\n");
  const std::string sData = s.substr(sExpected.size(), s.size() - 24 - sExpected.size());
  // Base64 turns each started group of 3 bytes into 4 characters: 215621 bytes make 71874 groups,
  // so 287496 characters, and the next check wants them on a single line.
  EXPECT_EQ(sData.size(), 4u * ((kArea + 2) / 3));
  EXPECT_EQ(sData.find_first_of("\n\r\t "), std::string::npos);

  S_RetainImageInfoIEC st;
  EXPECT_EQ(Info("Machine1", &st), 0);
  EXPECT_STREQ(st.szFileName, "ide0:\\Machine1.ret");
  EXPECT_STREQ(st.szIecSize, "210 KByte");
  // The escaped characters in the file come back as the text that was passed to Save.
  EXPECT_STREQ(st.szUserInfo, "A&B <x> \"q\" 'a'");
  EXPECT_EQ(std::string(st.szMd5Sum), Md5(Area(), kArea));
  EXPECT_EQ(st.lImageSize, 215621);
  EXPECT_EQ(st.lDate, 0);
  EXPECT_EQ(Check("Machine1"), 0);
}

TEST_F(NvramRetainImageTest, AnEightyCharacterNameIsOneFileForAllFourOperations) {
  const std::string sName(80, 'm');
  ASSERT_EQ(Save(sName.c_str()), 0);
  // An empty text is an empty element.
  EXPECT_NE(Get(sName + ".ret").find("\n\t\t<userinfo/>\n\t\t<iecsize>\n"), std::string::npos);
  S_RetainImageInfoIEC st;
  EXPECT_EQ(Info(sName.c_str(), &st), 0);
  EXPECT_EQ(std::string(st.szFileName), "ide0:\\" + sName + ".ret");
  EXPECT_EQ(Check(sName.c_str()), 0);
  const std::vector<char> vecSaved(Area(), Area() + kArea);
  // Flips one bit after the save, so a Load that returned 0 without writing the area would be
  // caught.
  Area()[5] ^= 0x40;
  EXPECT_EQ(Load(sName.c_str(), 1), 0);
  EXPECT_TRUE(std::equal(vecSaved.begin(), vecSaved.end(), Area()));
}

// Each case edits a fresh copy of the saved file, damages the area and loads. Success must restore
// the whole area; a refusal must leave it exactly as it was, with no partial write. With ucCheck 1
// the program identity counts, so another GUID gives -4; with 0 the same image loads.
TEST_F(NvramRetainImageTest, LoadRestoresOnlyWholeMatchingImages) {
  ASSERT_EQ(Save("Machine1"), 0);
  const std::string sFile = Get("Machine1.ret");
  const std::vector<char> vecSaved(Area(), Area() + kArea);
  const std::string sMd5 = Md5(Area(), kArea);
  struct Case {
    const char* pcWhat;
    std::function<void(std::string&)> edit;
    unsigned char ucCheck;
    bool bOtherGuid;
    int lResult;
  };
  auto md5Of = [](const std::vector<char>& v) { return Md5(v.data(), static_cast<int>(v.size())); };
  // Swaps the base64 text for that of v, between the 9 characters of the opening tag with its
  // indentation and the closing tag. Renewing the md5sum as well leaves the length as the only
  // mismatch, so the case gets -5 and not the -6 of a wrong digest.
  auto withData = [&](std::string& s, const std::vector<char>& v, bool bMatchMd5) {
    XMLParserBase64Tool tool;
    std::string sData = tool.encode(reinterpret_cast<const unsigned char*>(v.data()), static_cast<int>(v.size()));
    size_t b = s.find("<data>\n\t\t") + 9;
    size_t e = s.find("\n\t</data>");
    s.replace(b, e - b, sData);
    if (bMatchMd5) Replace(s, sMd5, md5Of(v));
  };
  // The same malformed file gives -7 with check 0 but -5 with check 1, which is also the code
  // CheckProgramIdent returns for a malformed file. The md5sum case swaps the first digit for a or
  // b, whichever surely differs.
  const std::vector<Case> vecCases = {
      {"unchanged image, check 1", [](std::string&) {}, 1, false, 0},
      {"another data GUID, check 1", [](std::string&) {}, 1, true, -4},
      {"another data GUID, check 0", [](std::string&) {}, 0, true, 0},
      {"md5sum character changed", [&](std::string& s) { Replace(s, sMd5, std::string(sMd5).replace(0, 1, sMd5[0] == 'a' ? "b" : "a")); }, 1, false, -6},
      {"imagesize other", [](std::string& s) { Replace(s, "\t\t\t215621\n", "\t\t\t215620\n"); }, 1, false, -5},
      {"data shorter", [&](std::string& s) { withData(s, std::vector<char>(vecSaved.begin(), vecSaved.end() - 7), true); }, 1, false, -5},
      {"data longer", [&](std::string& s) { std::vector<char> v = vecSaved; v.push_back(1); withData(s, v, true); }, 1, false, -5},
      {"malformed", [](std::string& s) { Replace(s, "</imageinfo>", "</imageinf>"); }, 0, false, -7},
      {"malformed, check 1", [](std::string& s) { Replace(s, "</imageinfo>", "</imageinf>"); }, 1, false, -5},
      {"no data", [](std::string& s) { s.erase(s.find("\t<data>"), s.find("</retaindata>") - s.find("\t<data>")); }, 0, false, -7},
      {"no md5sum", [](std::string& s) { s.erase(s.find("\t\t<md5sum>"), s.find("\t\t<imagesize>") - s.find("\t\t<md5sum>")); }, 0, false, -7},
      {"no imagesize", [](std::string& s) { s.erase(s.find("\t\t<imagesize>"), s.find("\t</imageinfo>") - s.find("\t\t<imagesize>")); }, 0, false, -7},
      {"re-indented with other white space", [](std::string& s) { Replace(s, "\n\t<imageinfo>\n\t\t<filename>", "\r\n  <imageinfo>  <filename>"); }, 1, false, 0},
  };
  for (const Case& c : vecCases) {
    std::string s = sFile;
    c.edit(s);
    Put("Machine1.ret", s);
    // The damage is computed from vecSaved, not from the area itself. Inverting in place would
    // undo the damage whenever the case before was refused and had left it standing.
    for (int i = 0; i < kArea; i += 997) Area()[i] = static_cast<char>(~vecSaved[i]);
    const std::vector<char> vecBefore(Area(), Area() + kArea);
    if (c.bOtherGuid) s_app.m_stGuid.Data1 = 0xCAFE;
    EXPECT_EQ(Load("Machine1", c.ucCheck), c.lResult) << c.pcWhat;
    // Back to the GUID the file was saved with, so the next case starts from a matching program.
    s_app.m_stGuid.Data1 = 0x12345678;
    const std::vector<char> vecAfter(Area(), Area() + kArea);
    EXPECT_TRUE(c.lResult == 0 ? vecAfter == vecSaved : vecAfter == vecBefore) << c.pcWhat;
  }
  EXPECT_EQ(Load("Missing", 0), -3);
  s_app.m_bApp = false;
  EXPECT_EQ(Load("Machine1", 1), -8);
}

TEST_F(NvramRetainImageTest, InfoAndCheckOnMissingOrMalformedFiles) {
  ASSERT_EQ(Save("Machine1"), 0);
  std::string s = Get("Machine1.ret");
  S_RetainImageInfoIEC st;
  memset(&st, 0x55, sizeof st);
  EXPECT_EQ(Info("Missing", &st), -3);
  EXPECT_EQ(Check("Missing"), -3);
  // Half the file ends inside the base64 text, so the elements are left open. Info then gives -4
  // and, unlike the call without a file system, does not touch the structure.
  Put("Bad.ret", s.substr(0, s.size() / 2));
  EXPECT_EQ(Info("Bad", &st), -4);
  EXPECT_EQ(static_cast<unsigned char>(st.szFileName[0]), 0x55);
  EXPECT_EQ(Check("Bad"), -5);
  // Texts longer than their fields are cut and terminated.
  Replace(s, "\t\t\tide0:\\Machine1.ret\n", "\t\t\t" + std::string(300, 'f') + "\n");
  // Puts 100 characters in front of the real type, so the text surely exceeds the 80 that the
  // field keeps.
  Replace(s, "<hardwaretype>\n\t\t\t", "<hardwaretype>\n\t\t\t" + std::string(100, 'h'));
  Put("Long.ret", s);
  EXPECT_EQ(Info("Long", &st), 0);
  EXPECT_EQ(std::string(st.szFileName), std::string(255, 'f'));
  EXPECT_EQ(strlen(st.szHardwareType), 80u);
  EXPECT_EQ(st.lImageSize, 215621);
  // One changed byte, the GUID's last, is enough for Check to refuse the program.
  s_app.m_stGuid.Data4[7] = 0;
  EXPECT_EQ(Check("Machine1"), -4);
  s_app.m_bApp = false;
  EXPECT_EQ(Check("Machine1"), -6);
  // Saving needs the identity too, and its refusal must not leave a file behind.
  EXPECT_EQ(Save("Machine2"), -3);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_sDir) / "Machine2.ret"));
}

TEST_F(NvramRetainImageTest, RetainShowWalksTheBlocksAndStopsAtTheAreasEnd) {
  // A block header is six 32-bit words, 24 bytes, of which the dump shows the first three; the
  // block's data follows directly.
  auto header = [](char* p, uint32_t ulTag, uint32_t ulSize, uint32_t ulGuid) {
    uint32_t aul[6] = {ulTag, ulSize, ulGuid, 0, 0, 0};
    memcpy(p, aul, sizeof aul);
  };
  auto shown = [](int lAddr) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RetainShow(lAddr), 0);
    return testing::internal::GetCapturedStdout();
  };
  auto lines = [](const std::string& sText) { return std::count(sText.begin(), sText.end(), '\n'); };
  char* p = Area();
  const int lAddr = static_cast<int>(reinterpret_cast<uintptr_t>(p));
  header(p, 0xABACADAE, 8, 0x11);
  // The first block takes 24 + 8 bytes, so the next header lies at 32; that one takes 24 + 100,
  // which puts the third at 156. Its unknown tag ends the walk without a row: three heading lines
  // and two blocks make the 5 lines expected.
  header(p + 32, 0xEBECEDEE, 100, 0x22);
  header(p + 156, 0x12345678, 0, 0);
  std::string s = shown(lAddr);
  EXPECT_EQ(s.find("Retain Areas\n     Addr. |                  Tag |       Size |       GUID\n"
                   "-----------+----------------------+------------+------------\n"),
            0u)
      << s;
  EXPECT_NE(s.find("|                 used |          8 | 0x00000011\n"), std::string::npos) << s;
  EXPECT_NE(s.find("|                 free |        100 | 0x00000022\n"), std::string::npos) << s;
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 5);
  // A size running past the area, and one that wraps: the walk ends there.
  header(p + 32, 0xEBECEDEE, 0xFFFFFFF0u, 0x22);
  EXPECT_EQ(lines(shown(lAddr)), 5);
  header(p + kArea - 24, 0xFBFCFDFE, 0, 0);
  // Places the next header at 32 + 24 + 215541 = 215597, exactly 24 bytes before the area's end.
  // That is the last place where a header fits, so it must still be shown as the sixth line.
  header(p + 32, 0xEBECEDEE, static_cast<uint32_t>(kArea - 24 - 32 - 24), 0x22);
  EXPECT_EQ(lines(shown(lAddr)), 6);
  // The runtime's first block sits on the area's first 4-byte boundary.
  char* pAligned = p + ((4 - (reinterpret_cast<uintptr_t>(p) & 3)) & 3);
  header(pAligned, 0xFBFDFEFF, 0, 0x33);
  testing::internal::CaptureStdout();
  // This variant takes no address and has to find the aligned first block by itself.
  EXPECT_EQ(RetainShow2(), 0);
  std::string s2 = testing::internal::GetCapturedStdout();
  EXPECT_NE(s2.find("|  persistent reserved |          0 | 0x00000033\n"), std::string::npos) << s2;
  EXPECT_EQ(NvramApplDebugOn(), 0);
  EXPECT_EQ(NvramApplDebugOff(), 0);
}

}  // namespace
