// Console lines of log entries, and the console as the standard logger's
// back-end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CmpBinTagUtil.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SettgTestEnv.h"
#include "SysOut.h"
#include "TestCM.h"

using namespace settgtest;

// Builds one entry and its logger options and returns the text SysOutFormatLogEntry makes of them.
// The text must fit szInfo with its terminator, because strcpy copies it whole.
static std::string Line(RTS_UI32 cmpId, RTS_I32 cls, RTS_UI32 err, RTS_I32 info, const char* text,
                        RTS_UI64 ts, RTS_UI32 type) {
  // Both records are zeroed first, so fields a case does not set reach the formatter as 0 and the
  // result depends on the arguments alone.
  LogOptions o;
  memset(&o, 0, sizeof(o));
  o.uiType = type;
  LogEntry e;
  memset(&e, 0, sizeof(e));
  e.tTimestamp = ts;
  e.CmpId = cmpId;
  e.iClassId = cls;
  e.iErrorId = err;
  e.iInfoId = info;
  strcpy(e.szInfo, text);
  char buf[256];
  SysOutFormatLogEntry(&o, &e, buf, sizeof(buf));
  // The return type copies the characters into a std::string before buf goes out of scope.
  return buf;
}

// The class is printed as the decimal value of its combined bits: exception 8 with error 4 gives
// 12. The mark before the text follows a precedence, error before exception and error before
// warning, so 12 and 6 both show ****. The last two rows use the timestamp 0x100000007: type
// 0x2000 prints it whole as 4294967303 in 20 digits, while type 0x10 prints the low 32 bits, 7, in
// 8 digits.
TEST(SysOut, ConsoleLineOfAnEntry) {
  struct {
    RTS_UI32 cmp;
    RTS_I32 cls;
    RTS_UI64 ts;
    RTS_UI32 type;
    const char* line;
  } cases[] = {
      {0xBEEF, LOG_ERROR, 1234, 0x314,
       "00001234: Cmp=***, Class=4, Error=5, Info=0, pszInfo=**** text\n"},
      {0xBEEF, LOG_ERROR | LOG_WARNING, 1, 0x314,
       "00000001: Cmp=***, Class=6, Error=5, Info=0, pszInfo=**** text\n"},
      {0xBEEF, LOG_EXCEPTION | LOG_ERROR, 1, 0x314,
       "00000001: Cmp=***, Class=12, Error=5, Info=0, pszInfo=**** text\n"},
      {0xBEEF, LOG_EXCEPTION, 1, 0x314,
       "00000001: Cmp=***, Class=8, Error=5, Info=0, pszInfo=#### text\n"},
      {0xBEEF, LOG_WARNING, 1, 0x314,
       "00000001: Cmp=***, Class=2, Error=5, Info=0, pszInfo=!!!! text\n"},
      {0xBEEF, LOG_INFO, 1, 0x314, "00000001: Cmp=***, Class=1, Error=5, Info=0, pszInfo= text\n"},
      {0xBEEF, LOG_ERROR | LOG_USER_NOTIFY, 1, 0x314,
       "00000001: Cmp=***, Class=65540, Error=5, Info=0, pszInfo=**** text\n"},
      {0xBEEF, LOG_PRINT, 1, 0x314, "text\n"},
      {0xBEEF, LOG_INFO, 0x100000000ull + 7, 0x2000,
       "00000000004294967303: Cmp=***, Class=1, Error=5, Info=0, pszInfo= text\n"},
      {0xBEEF, LOG_INFO, 0x100000000ull + 7, 0x10,
       "00000007: Cmp=***, Class=1, Error=5, Info=0, pszInfo= text\n"},
  };
  for (auto& c : cases) EXPECT_EQ(Line(c.cmp, c.cls, 5, 0, "text", c.ts, c.type), c.line);
}

TEST(SysOut, ConsoleIsTheStandardLoggersBackendWhenTheSettingsNameNone) {
  NewCard();
  testcm::Reset();
  AddDoubles(false);
  ASSERT_EQ(testcm::Load({CmpBinTagUtil__Entry, CmpSettings__Entry, CmpLog__Entry, SysOut__Entry}),
            ERR_OK);
  // The section is there but holds no keys, so no back-end is named.
  PutFile("QSYSTEM/talo4.cfg", "[CmpLog]\r\n");
  // Capturing begins before start-up because one of the lines expected below is logged by the
  // start-up itself.
  testing::internal::CaptureStdout();
  InTask([] {
    testcm::StartUp(SettgSetDatabaseName, CH_INIT_SYSTEM2);
    // The console announces itself; the logger takes it up.
    IBase* p = testcm::CreateInstance(CLASSID_CSysOut, nullptr);
    testcm::CallHook(CH_ON_REGISTER_INSTANCE, CLASSID_CSysOut, reinterpret_cast<RTS_UINTPTR>(p));
    LogAdd(nullptr, 0xBEEF, LOG_ERROR, 3, 4, "disk %s", "full");
    LogAdd(nullptr, 0xBEEF, LOG_PRINT, 0, 0, "plain");
    // Cycles and the exit hook run before the capture is read, so entries handed on later than
    // LogAdd still count.
    for (int i = 0; i < 10; i++) testcm::CallHook(CH_COMM_CYCLE);
    p->Release(p);
    testcm::CallHook(CH_EXIT_SYSTEM);
  });
  std::string out = testing::internal::GetCapturedStdout();
  // The search begins after the timestamp, which differs from run to run.
  EXPECT_NE(out.find(": Cmp=***, Class=4, Error=3, Info=4, pszInfo=**** disk full\n"),
            std::string::npos);
  // The newline in front proves that a LOG_PRINT entry gets no prefix.
  EXPECT_NE(out.find("\nplain\n"), std::string::npos);
  EXPECT_NE(out.find("pszInfo= <logoptions>\n"), std::string::npos);
}

TEST(SysOut, PrintfReturnsAndInterfaceSlots) {
  testing::internal::CaptureStdout();
  RTS_RESULT r1 = SysOutPrintf("a%d", 1);
  RTS_RESULT r2 = SysOutDebug("b%s", "2");
  IBase* p = nullptr;
  testcm::Reset();
  ASSERT_EQ(testcm::Load({SysOut__Entry}), ERR_OK);
  p = testcm::CreateInstance(CLASSID_CSysOut, nullptr);
  ASSERT_NE(p, nullptr);
  auto* out = static_cast<ISysOut*>(p->QueryInterface(p, ITFID_ISysOut, nullptr));
  // The slot returns 1 although its text is printed, unlike the two functions above, which return
  // ERR_OK.
  RTS_RESULT r3 = out->ISysOutPrintf("c");
  auto* be = static_cast<ICmpLogBackend*>(p->QueryInterface(p, ITFID_ICmpLogBackend, nullptr));
  EXPECT_NE(be, nullptr);
  RTS_RESULT r4 = 0;
  EXPECT_EQ(p->QueryInterface(p, 999, &r4), nullptr);
  EXPECT_EQ(r4, ERR_NOTIMPLEMENTED);
  std::string s = testing::internal::GetCapturedStdout();
  // The pieces join without separators: no call adds a newline of its own.
  EXPECT_EQ(s, "a1b2c");
  EXPECT_EQ(r1, ERR_OK);
  EXPECT_EQ(r2, ERR_OK);
  EXPECT_EQ(r3, 1u);
  // Each interface pointer obtained by QueryInterface is released besides the instance itself.
  be->Release(be);
  out->Release(out);
  p->Release(p);
}
