// Target identity over the real settings component on a card folder,
// with the runtime adapter's identity set as the controller firmware
// sets it.
#include "SysTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CM.h"
#include "CmpBinTagUtil.h"
#include "CmpSettings.h"
#include "SettgTestEnv.h"
#include "TestCM.h"
#include "bootLine.h"

using namespace settgtest;

namespace {

const char* kMain = "ide0:\\QSYSTEM\\talo4.cfg";
const char* kBootLine = "fei(0,0)host:talo4 e=127.0.0.1 o=fei0";
// The adapter's texts live in low memory, as its own allocation does.
char s_szDevice[100] = "KZT x00C";
char s_szVendor[100] = "Marbleton Vizurudi";

std::u16string Text(const RTS_WCHAR* p) { return std::u16string(reinterpret_cast<const char16_t*>(p)); }

class SysTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NewCard();
    testcm::Reset();
    ASSERT_EQ(testcm::Load({CM__Entry, CmpBinTagUtil__Entry, CmpSettings__Entry, SysTarget__Entry}), ERR_OK);
    InTask([] {
      SettgSetOptions(0);
      testcm::CallHook(CH_INIT_SYSTEM);
    });
    host::bootLineSet(kBootLine);
    SetAdapter(true);
  }
  void TearDown() override {
    InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
    host::bootLineSet(kBootLine);
    SetAdapter(false);
  }
  // The adapter's identity: set as before the runtime starts, or as
  // before the adapter ran.
  static void SetAdapter(bool bSet) {
    static char s_szEmpty[] = "";
    g_pcVez2CmpOrimDeviceName = bSet ? s_szDevice : s_szEmpty;
    g_pcVez2CmpOrimVendorName = bSet ? s_szVendor : s_szEmpty;
    g_lVez2CmpOrimDeviceId = bSet ? 130 : 0;
    g_lVez2CmpOrimVendorId = bSet ? 0x1003 : 0;
    g_lVez2CmpOrimDeviceVersion = bSet ? 0x01220104 : 0;
  }
  // The settings file with these lines in section SysTarget.
  static void Settings(const std::string& lines) {
    PutFile("QSYSTEM/talo4.cfg", "[SysTarget]\r\n" + lines);
    RTS_RESULT r = 1;
    InTask([&] { r = SettgSetDatabaseName(kMain); });
    ASSERT_EQ(ERR_OK, r);
  }
  static void WideSetting(const char* key, const std::u16string& value) {
    RTS_RESULT r = 1;
    InTask([&] {
      r = SettgSetWStringValue("SysTarget", key, reinterpret_cast<const RTS_WCHAR*>(value.c_str()),
                               static_cast<int>(value.size() + 1));
    });
    ASSERT_EQ(ERR_OK, r);
  }

  struct Name {
    RTS_RESULT result;
    std::u16string text;  // "<null>" when no buffer was passed
    RTS_SIZE length;
  };
  // Calls a name query with a buffer of this capacity (-1: no buffer);
  // the buffer is bigger than its stated capacity and checked for writes
  // beyond it.
  static Name Query(RTS_RESULT (*pf)(RTS_WCHAR*, RTS_SIZE*), int capacity) {
    Name n{99, u"<null>", 0};
    std::vector<RTS_WCHAR> buf(128, 0xEEEE);
    n.length = capacity < 0 ? 77 : static_cast<RTS_SIZE>(capacity);
    InTask([&] { n.result = pf(capacity < 0 ? nullptr : buf.data(), &n.length); });
    if (capacity >= 0) {
      for (size_t i = static_cast<size_t>(capacity); i < buf.size(); i++)
        EXPECT_EQ(0xEEEE, buf[i]) << "written past the capacity at " << i;
      n.text = capacity > 0 ? Text(buf.data()) : u"";
    }
    return n;
  }
};

TEST_F(SysTargetTest, IdentityFromTheAdapterWithoutSettings) {
  Settings("");
  RTS_UI32 v = 0;
  InTask([&] {
    EXPECT_EQ(ERR_OK, SysTargetGetId(&v));
    EXPECT_EQ(0x10030082u, v);
    EXPECT_EQ(ERR_OK, SysTargetGetType(&v));
    EXPECT_EQ(0x1000u, v);
    EXPECT_EQ(ERR_OK, SysTargetGetVersion(&v));
    EXPECT_EQ(0x01220104u, v);
    EXPECT_EQ(ERR_OK, SysTargetGetOperatingSystemId(&v));
    EXPECT_EQ(6u, v);
    EXPECT_EQ(ERR_OK, SysTargetGetProcessorId(&v));
    EXPECT_EQ(1u, v);
    RTS_UI16 mask = 0xFFFF;
    EXPECT_EQ(ERR_OK, SysTargetGetDeviceMask(&mask));
    EXPECT_EQ(0, mask);
    char* serial = reinterpret_cast<char*>(0x1234);
    RTS_I32 len = 50;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), SysTargetGetSerialNumber(&serial, &len));
    EXPECT_EQ(0, len);
    EXPECT_EQ(reinterpret_cast<char*>(0x1234), serial);
  });
  Name d = Query(SysTargetGetDeviceName, 100);
  EXPECT_EQ(ERR_OK, d.result);
  EXPECT_EQ(u"KZT x00C", d.text);
  EXPECT_EQ(9u, d.length);
  Name vn = Query(SysTargetGetVendorName, 100);
  EXPECT_EQ(u"Marbleton Vizurudi", vn.text);
  EXPECT_EQ(19u, vn.length);
}

TEST_F(SysTargetTest, BeforeTheAdapterRanIdsAreZeroAndNamesEmpty) {
  Settings("");
  SetAdapter(false);
  RTS_UI32 v = 99;
  InTask([&] { SysTargetGetId(&v); });
  EXPECT_EQ(0u, v);
  Name d = Query(SysTargetGetDeviceName, 100);
  EXPECT_EQ(u"", d.text);
  EXPECT_EQ(1u, d.length);
}

TEST_F(SysTargetTest, NullResultPointersAreRefused) {
  Settings("");
  InTask([] {
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), SysTargetGetType(nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), SysTargetGetId(nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), SysTargetGetVersion(nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), SysTargetGetOperatingSystemId(nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), SysTargetGetProcessorId(nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), SysTargetGetDeviceMask(nullptr));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), SysTargetGetSerialNumber(nullptr, nullptr));
    RTS_WCHAR buf[8];
    for (auto pf : {SysTargetGetNodeName, SysTargetGetConfiguredNodeName, SysTargetGetDeviceName,
                    SysTargetGetVendorName})
      EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), pf(buf, nullptr));
  });
}

TEST_F(SysTargetTest, VersionFromTheSettingsWins) {
  Settings("TargetVersion=0x03050100\r\n");
  RTS_UI32 v = 0;
  InTask([&] { SysTargetGetVersion(&v); });
  EXPECT_EQ(0x03050100u, v);
}

TEST_F(SysTargetTest, NodeName) {
  struct Case {
    const char* what;
    std::string lines;       // 8-bit settings
    std::u16string unicode;  // NodeNameUnicode, when not empty
    const char* targetName;  // tn= of the boot line, null: none
    int capacity;            // -1: no buffer
    std::u16string text;
    RTS_SIZE length;
  } cases[] = {
      {"no host name", "", u"", nullptr, 100, u"VxWorks.x86 ", 13},
      {"host name vxTarget", "", u"", "vxTarget", 100, u"VxWorks.x86 ", 13},
      {"length only", "", u"", nullptr, -1, u"<null>", 13},
      {"capacity 10", "", u"", nullptr, 10, u"VxWorks.", 9},
      {"capacity 13", "", u"", nullptr, 13, u"VxWorks.x86 ", 13},
      {"capacity 5", "", u"", nullptr, 5, u"VxWo", 5},
      {"capacity 0", "", u"", nullptr, 0, u"", 1},
      {"longer than vxTarget", "", u"", "vxTarget2", 100, u"vxTarget2", 10},
      {"host name, length only", "", u"", "plc7", -1, u"<null>", 5},
      {"host name cut", "", u"", "plc7", 3, u"pl", 3},
      {"8-bit setting", "NodeName=Press1\r\n", u"", "plc7", 100, u"Press1", 7},
      {"8-bit setting cut", "NodeName=Press1\r\n", u"", nullptr, 4, u"Pre", 4},
      {"16-bit setting wins", "NodeName=Press1\r\n", u"Pr\u00e9sse 2", "plc7", 100, u"Pr\u00e9sse 2", 9},
      {"16-bit, length only", "", u"Press 2", nullptr, -1, u"<null>", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings(c.lines);
    if (!c.unicode.empty()) WideSetting("NodeNameUnicode", c.unicode);
    host::bootLineSet(c.targetName ? (std::string(kBootLine) + " tn=" + c.targetName).c_str() : kBootLine);
    Name n = Query(SysTargetGetNodeName, c.capacity);
    EXPECT_EQ(ERR_OK, n.result);
    EXPECT_TRUE(n.text == c.text) << std::string(n.text.begin(), n.text.end());
    EXPECT_EQ(c.length, n.length);
  }
}

TEST_F(SysTargetTest, ConfiguredNodeNameComesOnlyFromTheSettings) {
  Settings("");
  host::bootLineSet((std::string(kBootLine) + " tn=plc7").c_str());
  Name n = Query(SysTargetGetConfiguredNodeName, 100);
  EXPECT_NE(ERR_OK, n.result);
  EXPECT_EQ(100u, n.length);  // left as it was

  Settings("NodeName=Press1\r\n");
  n = Query(SysTargetGetConfiguredNodeName, 100);
  EXPECT_EQ(ERR_OK, n.result);
  EXPECT_TRUE(n.text == u"Press1");
  EXPECT_EQ(7u, n.length);
}

TEST_F(SysTargetTest, DeviceAndVendorName) {
  struct Case {
    const char* what;
    RTS_RESULT (*pf)(RTS_WCHAR*, RTS_SIZE*);
    std::string lines;
    const char* wideKey;
    std::u16string unicode;
    int capacity;
    std::u16string text;
    RTS_SIZE length;
  } cases[] = {
      {"device: adapter", SysTargetGetDeviceName, "", nullptr, u"", 100, u"KZT x00C", 9},
      // The adapter's text reports its full length even when cut.
      {"device: adapter cut", SysTargetGetDeviceName, "", nullptr, u"", 4, u"KZT", 9},
      {"device: adapter, length only", SysTargetGetDeviceName, "", nullptr, u"", -1, u"<null>", 9},
      {"device: 8-bit setting", SysTargetGetDeviceName, "DeviceName=Saw\r\n", nullptr, u"", 100, u"Saw", 4},
      {"device: 8-bit setting cut", SysTargetGetDeviceName, "DeviceName=Sawmill\r\n", nullptr, u"", 4, u"Saw", 4},
      {"device: 16-bit wins", SysTargetGetDeviceName, "DeviceName=Saw\r\n", "DeviceNameUnicode", u"S\u00e4ge", 100,
       u"S\u00e4ge", 5},
      {"vendor: adapter", SysTargetGetVendorName, "", nullptr, u"", 100, u"Marbleton Vizurudi", 19},
      {"vendor: 8-bit setting", SysTargetGetVendorName, "VendorName=Acme\r\n", nullptr, u"", 100, u"Acme", 5},
      {"vendor: 16-bit, length only", SysTargetGetVendorName, "", "VendorNameUnicode", u"Acme 2", -1, u"<null>", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings(c.lines);
    if (c.wideKey != nullptr) WideSetting(c.wideKey, c.unicode);
    Name n = Query(c.pf, c.capacity);
    EXPECT_EQ(ERR_OK, n.result);
    EXPECT_TRUE(n.text == c.text) << std::string(n.text.begin(), n.text.end());
    EXPECT_EQ(c.length, n.length);
  }
}

// A key changed at run time is seen by the next call: nothing is cached.
TEST_F(SysTargetTest, SettingsAreReadAtEveryCall) {
  Settings("DeviceName=Saw\r\n");
  EXPECT_TRUE(Query(SysTargetGetDeviceName, 100).text == u"Saw");
  InTask([] { SettgSetStringValue("SysTarget", "DeviceName", "Drill", 5); });
  EXPECT_TRUE(Query(SysTargetGetDeviceName, 100).text == u"Drill");
}

TEST_F(SysTargetTest, ObjectForwardsToTheFunctions) {
  Settings("");
  InTask([] {
    RTS_RESULT r = 99;
    EXPECT_EQ(nullptr, testcm::CreateInstance(275, &r));
    IBase* p = testcm::CreateInstance(CLASSID_CSysTarget, &r);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    auto* itf = static_cast<ISysTarget*>(p->QueryInterface(p, ITFID_ISysTarget, &r));
    ASSERT_NE(nullptr, itf);
    RTS_UI32 id = 0;
    EXPECT_EQ(ERR_OK, itf->ISysTargetGetId(&id));
    EXPECT_EQ(0x10030082u, id);
    RTS_WCHAR buf[16];
    RTS_SIZE len = 16;
    EXPECT_EQ(ERR_OK, itf->ISysTargetGetDeviceName(buf, &len));
    EXPECT_EQ(9u, len);
    r = 0;
    EXPECT_EQ(nullptr, p->QueryInterface(p, 12345, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), r);
    // The same shared object for everybody.
    EXPECT_EQ(p, testcm::CreateInstance(CLASSID_CSysTarget, nullptr));
  });
}

TEST_F(SysTargetTest, IecFunctionsAreOfferedInOrderAndFillTheirRecords) {
  Settings("");
  RTS_RESULT r = 99;
  auto offers = testcm::Exports(CMPID_SysTarget, &r);
  EXPECT_EQ(ERR_OK, r);
  struct Expect {
    const char* name;
    RTS_UI32 sig;
  } expect[] = {{"systargetgetvendorname", 0xc7c8ef60}, {"systargetgetid2", 0xea1e39c4},
                {"systargetgetdevicename", 0x2defea3d}, {"systargetgetversion2", 0x183560b4},
                {"systargetgetversion", 0x03c80949},    {"systargetgettype", 0x4ad38850},
                {"systargetgetnodename", 0xa0044621},   {"systargetgetdevicename2", 0x332f9af1},
                {"systargetgetvendorname2", 0xeca5949d}, {"systargetgetprocessorid", 0x1c22a79f},
                {"systargetgetoperatingsystemid", 0xc12147f5}, {"systargetgetid", 0x02ed027a},
                {"systargetgetserialnumber", 0x0db18ce9}, {"systargetgetnodename2", 0x72b60f75},
                {"systargetgettype2", 0x5f20d079}};
  ASSERT_EQ(sizeof(expect) / sizeof(expect[0]), offers.size());
  for (size_t i = 0; i < offers.size(); i++) {
    EXPECT_EQ(expect[i].name, offers[i].name);
    EXPECT_EQ(expect[i].sig, offers[i].sig);
    EXPECT_EQ(1, offers[i].ext);
    EXPECT_EQ(0x03040000u, offers[i].ver);
  }
  testcm::FailOfferAfter(3);
  auto partial = testcm::Exports(CMPID_SysTarget, &r);
  testcm::FailOfferAfter(-1);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), r);
  EXPECT_EQ(3u, partial.size());

  // IEC records hold 32-bit addresses: statics, in low memory.
  static RTS_WCHAR s_name[32];
  static RTS_UI32 s_len;
  static systargetgetname2_struct s_rec2;
  s_len = 32;
  s_rec2 = {};
  s_rec2.pwszName.set(s_name);
  s_rec2.pnMaxLength.set(&s_len);
  s_rec2.Result = 99;
  static RTS_UI32 s_id;
  static systargetgetvalue_struct s_val;
  s_val = {};
  s_val.pulValue.set(&s_id);
  s_val.Result = 99;
  static systargetgetvalue_struct s_null;
  s_null = {};
  s_null.Result = 99;
  InTask([] {
    reinterpret_cast<void (*)(systargetgetname2_struct*)>(testcm::Export(CMPID_SysTarget, "systargetgetdevicename2"))(&s_rec2);
    reinterpret_cast<void (*)(systargetgetvalue_struct*)>(testcm::Export(CMPID_SysTarget, "systargetgetid"))(&s_val);
    reinterpret_cast<void (*)(systargetgetvalue_struct*)>(testcm::Export(CMPID_SysTarget, "systargetgettype"))(&s_null);
  });
  EXPECT_EQ(ERR_OK, s_rec2.Result);
  EXPECT_TRUE(Text(s_name) == u"KZT x00C");
  EXPECT_EQ(9u, s_len);
  EXPECT_EQ(ERR_OK, s_val.Result);
  EXPECT_EQ(0x10030082u, s_id);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), s_null.Result);
}

}  // namespace
