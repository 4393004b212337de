// The marker, log-file and self-test services through the handler: what
// reaches the area, the files and the reply, and what is refused.
#include <gtest/gtest.h>

#include <limits>

#include "Vez2ComNeighbours.h"
#include "Vez2ComTestBench.h"

using namespace vez2comtest;

namespace {

// Each test sends a request to the bench by service number and compares the reply as one short
// string from Outcome. m_original holds the marker area as it should be, so a refused request can
// be shown to have changed nothing.
class Vez2ComServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each byte holds its own index, so data read from a wrong offset is noticed.
    for (size_t i = 0; i < m_bench.m_merker.size(); i++) m_bench.m_merker[i] = static_cast<uint8_t>(i);
    m_original = m_bench.m_merker;
  }
  // The hook is static and outlives the test; left set, it would give the next test a safety
  // controller.
  void TearDown() override { CL_Vez2ComNeighbours::m_pfnSafetyLoggerSave = nullptr; }
  // The reply's one bytes value of a read, or the error's description.
  std::string ReadOutcome(const std::string& sApp, unsigned long long ullOffset, uint32_t ulCount) {
    Reply r = m_bench.Handle(16, Request({S(sApp), U64(ullOffset), U32(ulCount)}));
    return Outcome(r);
  }
  std::string WriteOutcome(const std::string& sApp, const Bytes& data, unsigned long long ullOffset) {
    // The order of the values is part of the request's form: name, data under tag 3, then the
    // offset.
    Reply r = m_bench.Handle(17, Request({S(sApp), Tag(3, data), U64(ullOffset)}));
    return Outcome(r);
  }
  // An error becomes E, its code and its description; a good reply becomes ok followed by id:size
  // for each value. Four marker bytes under tag 3 read as "ok 3:4". The contents are not part of
  // the string, so tests that care about them compare them on their own.
  static std::string Outcome(const Reply& r) {
    if (!r.bServed) return "not served";
    if (r.Envelope() == 0x82) {
      ErrorReply e = r.Error();
      return "E" + std::to_string(e.lCode) + " " + e.sDescription;
    }
    std::string s = "ok";
    for (const RTag& t : r.Values()) s += " " + std::to_string(t.ulId) + ":" + std::to_string(t.content.size());
    return s;
  }
  Bench m_bench;
  Bytes m_original;
};

TEST_F(Vez2ComServices, MarkerReadsTakeTheAreaWithinItsBounds) {
  // The lower-case name finds the application too, because the double compares names without
  // regard to case.
  Reply r = m_bench.Handle(16, Request({S("app"), U64(0), U32(64)}));
  ASSERT_EQ(1u, r.Values().size());
  EXPECT_EQ(3u, r.Values()[0].ulId);
  EXPECT_EQ(m_original, r.Values()[0].content);
  // Offset plus count may reach 64 but not pass it: 60 + 4 is served and 62 + 4 = 66 is refused.
  // An empty read right at the end, 64 + 0, is served. The largest offset plus 2 would wrap round
  // to 1 in 64 bits, so that case shows that the refusal does not rest on the wrapped sum.
  struct Case {
    std::string sApp;
    unsigned long long ullOffset;
    uint32_t ulCount;
    std::string sOutcome;
  } cases[] = {
      {"APP", 60, 4, "ok 3:4"},
      {"APP", 64, 0, "ok 3:0"},
      {"APP", 0, 65, "E-1 ulAreaSize(64) >= (lOffset(0) + lLength(65))\n"},
      {"APP", 62, 4, "E-1 ulAreaSize(64) >= (lOffset(62) + lLength(4))\n"},
      {"APP", std::numeric_limits<unsigned long long>::max(), 2,
       "E-1 ulAreaSize(64) >= (lOffset(18446744073709551615) + lLength(2))\n"},
      {"APP", 0, std::numeric_limits<uint32_t>::max(), "E-1 ulAreaSize(64) >= (lOffset(0) + lLength(4294967295))\n"},
      {"nope", 0, 1, "E-1 ReadMerker(nope) failed pAPPLICATION=0\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sOutcome, ReadOutcome(c.sApp, c.ullOffset, c.ulCount)) << c.sApp << " " << c.ullOffset;
}

TEST_F(Vez2ComServices, MarkerWritesChangeOnlyTheirBytes) {
  EXPECT_EQ("ok", WriteOutcome("APP", {0xA1, 0xA2, 0xA3, 0xA4}, 10));
  // The expected area is the old one with only bytes 10 to 13 replaced, so a stray write before or
  // behind them fails the comparison.
  Bytes expected = m_original;
  for (int i = 0; i < 4; i++) expected[10 + i] = static_cast<uint8_t>(0xA1 + i);
  EXPECT_EQ(expected, m_bench.m_merker);
  // From here on the area after the good write is the state that the refused writes have to leave
  // alone.
  m_original = m_bench.m_merker;
  // The first case wraps as in the read test, the second passes the end by one byte (63 + 2 = 65),
  // and the third is one byte larger than the whole area.
  struct Case {
    std::string sApp;
    Bytes data;
    unsigned long long ullOffset;
    std::string sOutcome;
  } cases[] = {
      {"APP", {1, 2}, std::numeric_limits<unsigned long long>::max(),
       "E-1 ulAreaSize(64) >= (lOffset(18446744073709551615) + membufData.GetCount()(2))\n"},
      {"APP", {1, 2}, 63, "E-1 ulAreaSize(64) >= (lOffset(63) + membufData.GetCount()(2))\n"},
      {"APP", Bytes(65, 1), 0, "E-1 ulAreaSize(64) >= (lOffset(0) + membufData.GetCount()(65))\n"},
      {"nope", {1}, 0, "E-1 ReadMerker(nope) failed pAPPLICATION=0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sOutcome, WriteOutcome(c.sApp, c.data, c.ullOffset)) << c.ullOffset;
  EXPECT_EQ(m_original, m_bench.m_merker);
}

TEST_F(Vez2ComServices, ApplicationWithoutMarkerAreaIsRefused) {
  m_bench.m_app.m_mapAreas.erase(0x10);
  // The same memory is offered under another area type, so the refusal shows that the area is
  // looked up by type and that having some area is not enough.
  m_bench.m_app.m_mapAreas[0x08] = &m_bench.m_merker;
  EXPECT_EQ("E-1 ReadMerker failed !\nlResultGetAppArea=  1\n", ReadOutcome("APP", 0, 1));
  EXPECT_EQ("E-1 ReadMerker failed !\nlResultGetAppArea=  1\n", WriteOutcome("APP", {1}, 0));
  EXPECT_EQ(m_original, m_bench.m_merker);
}

TEST_F(Vez2ComServices, MarkerRequestsOfAnotherFormAreRefused) {
  // One case has a value of the wrong width, one lacks a value, one has a value too many, and one
  // carries a string where the write expects its data. The texts are compared exactly, including
  // the capital letter in which the answers of 16 and 17 differ.
  struct Case {
    uint16_t usId;
    Bytes content;
    std::string sOutcome;
  } cases[] = {
      {16, Request({S("APP"), U32(0), U32(1)}), "E-1 ORIM:Wrong Tag Id"},
      {16, Request({S("APP"), U64(0)}), "E-1 ORIM:syntax error"},
      {16, Request({S("APP"), U64(0), U32(1), U32(1)}), "E-1 ORIM:syntax error"},
      {17, Request({S("APP"), S("x"), U64(0)}), "E-1 ORIM:Syntax error"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sOutcome, Outcome(m_bench.Handle(c.usId, c.content))) << c.usId;
  EXPECT_EQ(m_original, m_bench.m_merker);
}

TEST_F(Vez2ComServices, SelfTestEchoesEveryValueBitForBit) {
  // The bytes value is empty here, so a value of length 0 has to come back as well.
  const std::vector<Bytes> fields = SelfTestFields({});
  Reply r = m_bench.Handle(99, SelfTestRequest(fields));
  ASSERT_EQ(0x81u, r.Envelope());
  std::vector<RTag> v = r.Values();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(0x85u, v[0].ulId);
  // This is an ASSERT because the loop indexes the record's tags by the number of fields sent.
  ASSERT_EQ(13u, v[0].tags.size());
  for (size_t i = 0; i < fields.size(); i++) {
    // The sent field is parsed again to get its id and content. Comparing bytes rather than
    // numbers also catches a lost sign on -0.0, which equals 0.0 as a number.
    std::vector<RTag> sent = Parse(fields[i]);
    const RTag& got = v[0].tags[i];
    EXPECT_EQ(sent[0].ulId, got.ulId) << i;
    // An INT16 comes back with its two fill bytes; every other value as sent.
    Bytes value = got.content;
    // The comparison covers as many bytes as were sent: all four when the fill bytes were part of
    // the request, otherwise only the two of the value.
    if (got.ulId == 14) value.resize(sent[0].content.size() == 4 ? 4 : 2);
    EXPECT_EQ(sent[0].content, value) << i;
  }
}

TEST_F(Vez2ComServices, SelfTestRecordOfAnotherFormIsRefused) {
  // SelfTestFields gives 13 values, so one more makes 14 here and one fewer makes 12 below.
  std::vector<Bytes> more = SelfTestFields({1});
  more.push_back(Tag(15, Le<int32_t>(0)));
  std::vector<Bytes> fewer = SelfTestFields({1});
  fewer.pop_back();
  struct Case {
    const char* pcName;
    Bytes content;
    std::string sOutcome;
  } cases[] = {
      {"a fourteenth value", SelfTestRequest(more), "E-1 ORIM:syntax error. Expected Endtag, but not found."},
      {"twelve values", SelfTestRequest(fewer), "E-1 ORIM:Syntax error"},
      {"a list for the record", Request({Tag(0x84, Cat(SelfTestFields({})))}),
       "E-1 Complex tag expected, but not found!\n Found Tag:132"},
      {"no record", Request({}), "E-1 ORIM:syntax error"},
      {"something after the record", Cat({Tag(0x80, Cat({Tag(0x85, Cat(SelfTestFields({}))), U32(1)}))}),
       "E-1 ORIM:syntax error"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sOutcome, Outcome(m_bench.Handle(99, c.content))) << c.pcName;
}

// The safety controller's side of service 33.
std::vector<std::string> s_vSaved;
// SaveDouble is installed as a plain function pointer and cannot carry state, so its answers and
// its record of calls are kept in statics that the test sets before each request.
int s_lSaveResult = 0;
bool s_bController = true;
// The call is noted first, so it counts even when no controller is reported. The return value says
// whether there is a controller, and *plResult carries the result of saving.
bool SaveDouble(const char* pcName, uint32_t ulValue, int* plResult) {
  s_vSaved.push_back(std::string(pcName) + " " + std::to_string(ulValue));
  *plResult = s_lSaveResult;
  return s_bController;
}

TEST_F(Vez2ComServices, SafetyLogbookIsSavedWhereAControllerIs) {
  const Bytes req = Request({S("SLC1"), U32(5)});
  // With no hook set the answer is the same as with a hook that finds no controller.
  EXPECT_EQ("E-6701 Unable to find RQ8CWTQx00FS\n", Outcome(m_bench.Handle(33, req)));
  CL_Vez2ComNeighbours::m_pfnSafetyLoggerSave = &SaveDouble;
  s_vSaved.clear();
  struct Case {
    bool bController;
    int lResult;
    std::string sName, sOutcome;
    // The number of calls that reach the controller: 0 for a name with a drive or folder, which is
    // refused before the hook is called.
    size_t nSaved;
  } cases[] = {
      {false, 0, "SLC1", "E-6701 Unable to find RQ8CWTQx00FS\n", 1},
      {true, 0, "SLC1", "ok", 1},
      {true, -3, "SLC1", "E-3 SaveLogger result=-3\n", 1},
      {true, 0, "../SLC1", "E-1 CreateSafetyLogger: only a file name without drive or folder is allowed\n", 0},
      {true, 0, "ide0:/QSYSTEM/talo4.cfg", "E-1 CreateSafetyLogger: only a file name without drive or folder is allowed\n",
       0},
  };
  for (const Case& c : cases) {
    // The record is emptied for each case, so nSaved counts the calls of that case alone.
    s_vSaved.clear();
    s_bController = c.bController;
    s_lSaveResult = c.lResult;
    EXPECT_EQ(c.sOutcome, Outcome(m_bench.Handle(33, Request({S(c.sName), U32(5)})))) << c.sName;
    EXPECT_EQ(c.nSaved, s_vSaved.size()) << c.sName;
    // The first entry is read only when a call is expected; in the refused cases the vector is
    // empty.
    if (c.nSaved == 1) { EXPECT_EQ(c.sName + " 5", s_vSaved[0]); }
  }
}

TEST_F(Vez2ComServices, MessageLogWithoutLoggerIsAFailure) {
  EXPECT_EQ("E-1 lResultLoggerSave!=SYS_BAU_OK = -1\n",
            Outcome(m_bench.Handle(1, Request({S("LOG1"), Tag(12, {1})}))));
}

}  // namespace
