// When the retain data are initialised, and the card's record that keeps
// mode 3 to once per project and controller.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Kel7ObjMitPar.h"
#include "Kel7StringPar.h"
#include "QuorvaneHwType.h"
#include "QuorvaneTestBoard.h"

using namespace quorvanetest;

namespace {

// Stands in for the object registry's LesePar: the serial number at
// 0x82000041 and the Ethernet address at parameter 6.
class RegistryStandIn : public CL_Kel7ObjMitPar {
 public:
  // Creates both parameters with the texts that kRecord and the Ethernet test expect, so a fresh
  // fixture already matches the record of a type-0 board.
  RegistryStandIn() : CL_Kel7ObjMitPar(static_cast<int32_t>(0x82010000), 0x50, nullptr) {
    m_pSerial = new CL_Kel7StringPar(32, static_cast<int32_t>(0x82000041), "AD", "SerialNumber", this, nullptr,
                                     nullptr, nullptr, nullptr);
    m_pEthernet = new CL_Kel7StringPar(20, static_cast<int32_t>(0x82000006), "AD", "EthernetAdr", this, nullptr,
                                       nullptr, nullptr, nullptr);
    Set(m_pSerial, "SN-4711");
    Set(m_pEthernet, "00:11:22:33:44:55");
  }
  ~RegistryStandIn() override {
    delete m_pSerial;
    delete m_pEthernet;
  }
  static void Set(CL_Kel7StringPar* p, const char* pc) {
    // SchreibPar gets a writable copy. The buffer is longer than either parameter and zeroed, so
    // only zeros follow the text; snprintf cuts at 63 characters.
    char ac[64] = {};
    snprintf(ac, sizeof ac, "%s", pc);
    p->SchreibPar(ac);
  }
  CL_Kel7StringPar* m_pSerial;
  CL_Kel7StringPar* m_pEthernet;
};

// Size of the retain data in use, as the hook reports it. It is a static because the hook's lambda
// cannot capture; SetUp sets it to 100 for each test.
uint32_t s_ulRetainUsed = 0;

class RetainInitTest : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    s_ulRetainUsed = 100;
    CL_QuorvaneNeighbours::m_pfnVezUserGetIECRetainSizeUsed = [] { return s_ulRetainUsed; };
    SetHwType(GLOBAL_HW_TYPE_0);
    q = Board();
    InTask([&] { q->InitAfterNewObject(); });
    m_pRegistry = new RegistryStandIn();
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = m_pRegistry;
    SetProject("Line1");
  }
  void TearDown() override {
    // The global pointer is cleared before the registry is deleted, so that no lookup can reach a
    // dead object. The base's TearDown comes last.
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = nullptr;
    delete m_pRegistry;
    SetHwType(GLOBAL_HW_TYPE_0);
    QuorvaneFixture::TearDown();
  }
  void SetProject(const char* pc) {
    // The setter takes a non-const pointer, hence the writable copy of the literal.
    std::string s = pc;
    q->SetProjectInfoName(s.data());
  }
  void SetMode(int32_t l) { ASSERT_EQ(q->SchreibPar(CL_Quorvane::kParRetainInit, &l), 0); }
  // Codes of the queued messages; each must be 60 "initialized" at 0.
  int Messages() {
    int n = 0;
    for (const S_DiagMessage& st : TakeMessages()) {
      EXPECT_EQ(st.lCode, 60);
      EXPECT_STREQ(st.acText, "initialized");
      EXPECT_EQ(st.stSource.ulModuleType, 0u);
      ++n;
    }
    return n;
  }
  // A missing file gives an empty string, so a search for an element in it fails instead of
  // passing by accident.
  std::string File() {
    std::ifstream f(CardFile("retinit.sav"), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void WriteFile(const std::string& s) { std::ofstream(CardFile("retinit.sav"), std::ios::binary) << s; }
  // Runs one of the controller's decisions, given as a member pointer, inside a kernel task and
  // brings its answer out.
  template <class F>
  bool Ask(F f) {
    bool b = false;
    InTask([&] { b = (q->*f)(); });
    return b;
  }

  CL_Quorvane* q = nullptr;
  RegistryStandIn* m_pRegistry = nullptr;
};

// The record as a type-0 board writes it, compared byte for byte, line ends included.
const std::string kRecord =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<retaininit>\n  <projectname>Line1</projectname>\n"
    "  <serialnumber>SN-4711</serialnumber>\n</retaininit>\n";

}  // namespace

// Mode 0 initialises at download and at program reset, mode 1 at download alone, mode 2 at
// neither, and none of them at boot. A download queues its message itself. The reset's decision
// queues none, since that message comes from InsertMsgRetainInitReset.
TEST_F(RetainInitTest, ModesZeroToTwoDecidePerOccasion) {
  struct Case {
    int32_t lMode;
    bool bDownload, bReset, bBoot;
    int iDownloadMsgs, iResetMsgs;
  } cases[] = {{0, true, true, false, 1, 0}, {1, true, false, false, 1, 0}, {2, false, false, false, 0, 0}};
  for (const Case& c : cases) {
    SetMode(c.lMode);
    EXPECT_EQ(Ask(&CL_Quorvane::GetRetainInitPrgDownload), c.bDownload) << c.lMode;
    EXPECT_EQ(Messages(), c.iDownloadMsgs) << c.lMode;
    EXPECT_EQ(Ask(&CL_Quorvane::GetRetainInitPrgReset), c.bReset) << c.lMode;
    EXPECT_EQ(Messages(), c.iResetMsgs) << c.lMode;
    EXPECT_EQ(Ask(&CL_Quorvane::GetRetainInitControllerBoot), c.bBoot) << c.lMode;
    // The legacy layer's program reset: the message only in mode 0.
    InTask([&] { q->InsertMsgRetainInitReset(); });
    EXPECT_EQ(Messages(), c.lMode == 0 ? 1 : 0) << c.lMode;
  }
  // No retain data in use: no message.
  s_ulRetainUsed = 0;
  SetMode(0);
  // The decision stays true with nothing in use; the size affects the message alone.
  EXPECT_TRUE(Ask(&CL_Quorvane::GetRetainInitPrgDownload));
  EXPECT_EQ(Messages(), 0);
  // Modes 0 to 2 decide without the record and must not create one.
  EXPECT_FALSE(std::filesystem::exists(CardFile("retinit.sav")));
}

TEST_F(RetainInitTest, ModeThreeInitialisesOncePerProjectAndController) {
  SetMode(3);
  // No record yet: initialise, and the record names project and board.
  EXPECT_TRUE(Ask(&CL_Quorvane::GetRetainInitControllerBoot));
  EXPECT_EQ(Messages(), 1);
  EXPECT_EQ(File(), kRecord);
  // The same project and controller: nothing, and no write.
  WriteFile(kRecord + "<!-- kept -->\n");
  // The trailing XML comment is a marker: the record still reads as valid and matching, while a
  // rewrite would drop it. Finding it afterwards proves that nothing was written.
  EXPECT_FALSE(Ask(&CL_Quorvane::GetRetainInitPrgDownload));
  EXPECT_FALSE(Ask(&CL_Quorvane::GetRetainInitPrgReset));
  EXPECT_EQ(Messages(), 0);
  EXPECT_EQ(File(), kRecord + "<!-- kept -->\n");
  // Another project: once, and the record names it.
  SetProject("Line10");
  EXPECT_TRUE(Ask(&CL_Quorvane::GetRetainInitPrgDownload));
  EXPECT_EQ(Messages(), 1);
  EXPECT_NE(File().find("<projectname>Line10</projectname>"), std::string::npos);
  // The download has already renewed the record, and the occasions share it, so the reset that
  // follows finds a match.
  EXPECT_FALSE(Ask(&CL_Quorvane::GetRetainInitPrgReset));
  // Another controller.
  RegistryStandIn::Set(m_pRegistry->m_pSerial, "SN-4712");
  // The project is still Line10; a changed serial number alone is enough to initialise again.
  EXPECT_TRUE(Ask(&CL_Quorvane::GetRetainInitPrgReset));
  EXPECT_NE(File().find("<serialnumber>SN-4712</serialnumber>"), std::string::npos);
}

// The record's texts must equal the current ones: a prefix is another
// project or controller.
TEST_F(RetainInitTest, OnlyEqualTextsMatch) {
  // 0 means both texts match, -2 a readable record that does not name this project and controller,
  // and a positive value is the parser's own error code. Line10 and Line test the prefix in both
  // directions; empty or missing elements and a wrong root count as no match.
  struct Case {
    const char* pcProject;  // current
    std::string sFile;
    int32_t lResult;
  } cases[] = {
      {"Line1", kRecord, 0},
      {"Line10", kRecord, -2},
      {"Line", kRecord, -2},
      {"Line1",
       "<?xml version=\"1.0\"?><retaininit><projectname></projectname><serialnumber></serialnumber></retaininit>",
       -2},
      {"Line1", "<?xml version=\"1.0\"?><retaininit><projectname>Line1</projectname></retaininit>", -2},
      {"Line1", "<?xml version=\"1.0\"?><other><projectname>Line1</projectname>"
                "<serialnumber>SN-4711</serialnumber></other>", -2},
      {"Line1", "<?xml version=\"1.0\"?><retaininit><projectname>Line1</projectname>"
                "<serialnumber>SN-47</serialnumber></retaininit>", -2},
      {"Line1", "<retaininit><projectname>Line1", 3 /* expat: no element found */},
  };
  for (const Case& c : cases) {
    SetProject(c.pcProject);
    WriteFile(c.sFile);
    // 99 is no expected result, so a call that did not run cannot pass.
    int32_t r = 99;
    InTask([&] { r = q->ReadRetainInitFile(); });
    EXPECT_EQ(r, c.lResult) << c.pcProject << " " << c.sFile;
  }
}

TEST_F(RetainInitTest, NamesOutsideAsciiAndMarkupSurviveTheRecord) {
  // 0xE4 is a single byte in ISO-8859-1, the encoding the record declares. It must reach the file
  // unchanged while the markup characters are escaped, and reading must undo both, or the
  // comparison below would not give 0.
  SetProject("B\xE4nder & <Rollen>");
  int32_t r = 99;
  InTask([&] { r = q->WriteRetainInitFile(); });
  EXPECT_EQ(r, 0);
  EXPECT_NE(File().find("B\xE4nder &amp; &lt;Rollen&gt;"), std::string::npos);
  InTask([&] { r = q->ReadRetainInitFile(); });
  EXPECT_EQ(r, 0);
}

// With type 1 the Ethernet address takes the place of the serial number. A record that holds a
// serial number is then no match, although its project is the same.
TEST_F(RetainInitTest, OtherHardwareTypesNameTheEthernetAddress) {
  SetHwType(GLOBAL_HW_TYPE_1);
  int32_t r = 99;
  InTask([&] { r = q->WriteRetainInitFile(); });
  EXPECT_EQ(r, 0);
  EXPECT_NE(File().find("<ethernetaddress>00:11:22:33:44:55</ethernetaddress>"), std::string::npos);
  EXPECT_EQ(File().find("serialnumber"), std::string::npos);
  InTask([&] { r = q->ReadRetainInitFile(); });
  EXPECT_EQ(r, 0);
  // A record of a type-0 board does not name this controller.
  WriteFile(kRecord);
  InTask([&] { r = q->ReadRetainInitFile(); });
  EXPECT_EQ(r, -2);
}

TEST_F(RetainInitTest, WithoutRegistryBothOperationsFail) {
  CL_Kel7Identifizierbar::m_pObjVerwRegistry = nullptr;
  // Both start at 0, the value for success, so each -1 must come from its call.
  int32_t rRead = 0;
  int32_t rWrite = 0;
  InTask([&] {
    rRead = q->ReadRetainInitFile();
    rWrite = q->WriteRetainInitFile();
  });
  EXPECT_EQ(rRead, -1);
  EXPECT_EQ(rWrite, -1);
  EXPECT_FALSE(std::filesystem::exists(CardFile("retinit.sav")));
  // Mode 3 then initialises every time.
  SetMode(3);
  EXPECT_TRUE(Ask(&CL_Quorvane::GetRetainInitPrgDownload));
  // The first attempt could not leave a record, so the second finds none either and initialises
  // again.
  EXPECT_TRUE(Ask(&CL_Quorvane::GetRetainInitPrgDownload));
}

// The record goes in place whole: an unwritable card leaves the old one.
TEST_F(RetainInitTest, AFailedWriteKeepsTheOldRecord) {
  WriteFile(kRecord);
  SetProject("Other");
  // 16 bytes are less than the record needs, so the write breaks off partway.
  host::cardLimitFileSize(16);
  int32_t r = 0;
  InTask([&] { r = q->WriteRetainInitFile(); });
  host::cardLimitFileSize(-1);
  // A failed write gives a positive code, unlike the -1 for a missing registry.
  EXPECT_GT(r, 0);
  EXPECT_EQ(File(), kRecord);
  // The new text goes to this second name first; after a failure no partial file may stay on the
  // card.
  EXPECT_FALSE(std::filesystem::exists(CardFile("retinit.sa_")));
}
