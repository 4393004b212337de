// The call of a firmware function by name through the handler: the
// descriptors become ten arguments and reply entries that share their
// bytes with what the function got; only functions the settings list are
// reached, at a priority of the band, and a faulting one ends only its
// request.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CmpSettings.h"
#include "GlobalException.h"
#include "SysBauCallAllow.h"
#include "Vez2ComOrimBaseServiceImplementation.h"
#include "Vez2ComTestBench.h"
#include "symLib.h"
#include "taskLib.h"

using namespace vez2comtest;

namespace {

// What the test functions saw.
long s_alArgs[10];
int s_nCalls = 0;
std::string s_sText;
Bytes s_bufferAtCall;

void Record(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9) {
  const long a[10] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
  for (int i = 0; i < 10; i++) s_alArgs[i] = a[i];
  s_nCalls++;
}

int G5Record(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9) {
  Record(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  return 0;
}
int G5Seven(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9) {
  Record(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  return 7;
}
// Writes 11..18 through argument 1, after noting what lay there.
int G5Fill(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9) {
  Record(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  auto* p = reinterpret_cast<uint8_t*>(a0);
  s_bufferAtCall.assign(p, p + 8);
  for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(0x11 + i);
  return 0;
}
// Returns argument 1; notes the text argument 2 points at.
int G5Echo(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9) {
  Record(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  s_sText = reinterpret_cast<const char*>(a1);
  return static_cast<int>(a0);
}
int G5Priority(long, long, long, long, long, long, long, long, long, long) {
  s_nCalls++;
  int lPriority = -1;
  taskPriorityGet(taskIdSelf(), &lPriority);
  return lPriority;
}
int G5Null(long, long, long, long, long, long, long, long, long, long) {
  s_nCalls++;
  return *static_cast<volatile int*>(nullptr);
}
int s_lData = 0;

using Fn = int (*)(long, long, long, long, long, long, long, long, long, long);
const std::map<std::string, Fn> kFunctions = {{"G5Record", &G5Record}, {"G5Seven", &G5Seven},
                                              {"G5Fill", &G5Fill},     {"G5Echo", &G5Echo},
                                              {"G5Priority", &G5Priority}, {"G5Null", &G5Null}};

void AddSymbols() {
  static const bool s_bAdded = [] {
    for (const auto& [name, fn] : kFunctions)
      symAdd(sysSymTbl, name.c_str(), reinterpret_cast<char*>(fn), SYM_GLOBAL | SYM_TEXT, 0);
    symAdd(sysSymTbl, "G5Data", reinterpret_cast<char*>(&s_lData), SYM_GLOBAL | SYM_DATA, 0);
    // Code, but not listed.
    symAdd(sysSymTbl, "G5Unlisted", reinterpret_cast<char*>(&G5Record), SYM_GLOBAL | SYM_TEXT, 0);
    return true;
  }();
  (void)s_bAdded;
}

struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};
// The section [CmpOrim] with the keys given; any other key is missing.
struct SettingsDouble final : public SettingsStub {
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue, int* piLen,
                                  const char* pszDefault, int) override {
    m_nReads++;
    auto it = m_mapKeys.find(pszKey);
    const std::string s = std::string(pszSection) == "CmpOrim" && it != m_mapKeys.end() ? it->second : pszDefault;
    snprintf(pszValue, static_cast<size_t>(*piLen), "%s", s.c_str());
    return it != m_mapKeys.end() ? ERR_OK : ERR_NO_OBJECT;
  }
  std::map<std::string, std::string> m_mapKeys;
  int m_nReads = 0;
};

// One descriptor on the wire.
struct Desc {
  int32_t lCode;
  int32_t lLength;
  Bytes data;
};
Bytes I32(int32_t l) { return Tag(15, Le(l)); }
Bytes CallRequest(int32_t lPriority, const std::string& sName, const std::vector<Desc>& descs) {
  std::vector<Bytes> list = {I32(static_cast<int32_t>(descs.size()))};
  for (const Desc& d : descs) list.push_back(Tag(0x85, Cat({I32(d.lCode), I32(d.lLength), Tag(3, d.data)})));
  return Request({I32(lPriority), S(sName), Tag(0x84, Cat(list))});
}

int32_t Int32Of(const Bytes& b) {
  int32_t l = 0;
  if (b.size() >= 4) memcpy(&l, b.data(), 4);
  return l;
}

// "ok" and each entry as "code:length:hex", or "E<code> <description>".
std::string Outcome(const Reply& r) {
  if (!r.bServed) return "not served";
  if (r.Envelope() == 0x82) {
    ErrorReply e = r.Error();
    return "E" + std::to_string(e.lCode) + " " + e.sDescription;
  }
  std::vector<RTag> v = r.Values();
  if (v.size() != 1 || v[0].ulId != 0x84 || v[0].tags.empty()) return "reply of another form";
  std::string s = "ok";
  if (Int32Of(v[0].tags[0].content) != static_cast<int32_t>(v[0].tags.size() - 1)) s += " (count differs)";
  for (size_t i = 1; i < v[0].tags.size(); i++) {
    const RTag& e = v[0].tags[i];
    if (e.ulId != 0x85 || e.tags.size() != 3) return s + " entry of another form";
    s += " " + std::to_string(Int32Of(e.tags[0].content)) + ":" + std::to_string(Int32Of(e.tags[1].content)) + ":" +
         Hex(e.tags[2].content);
  }
  return s;
}

class Vez2ComExternCall : public ::testing::Test {
 protected:
  void SetUp() override {
    AddSymbols();
    int n = 1;
    for (const auto& [name, fn] : kFunctions) m_settings.m_mapKeys["ExternCall.Allow." + std::to_string(n++)] = name;
    m_settings.m_mapKeys["ExternCall.Allow." + std::to_string(n++)] = "G5Data";
    m_settings.m_mapKeys["ExternCall.Allow." + std::to_string(n++)] = "nosuchfn";
    cmporim::pICmpSettings = &m_settings;
    SysBauCallAllowForget();
    Clear();
  }
  void TearDown() override {
    cmporim::pICmpSettings = nullptr;
    SysBauCallAllowForget();
  }
  static void Clear() {
    for (long& l : s_alArgs) l = -1;
    s_nCalls = 0;
    s_sText.clear();
    s_bufferAtCall.clear();
  }
  std::string Call(int32_t lPriority, const std::string& sName, const std::vector<Desc>& descs,
                   uint32_t ulCapacity = 4096) {
    return Outcome(m_bench.Handle(20, CallRequest(lPriority, sName, descs), ulCapacity));
  }
  SettingsDouble m_settings;
  Bench m_bench;
};

TEST_F(Vez2ComExternCall, DescriptorsBecomeArgumentsAndEntries) {
  const Bytes kText = {'a', 'b', 0};
  struct Case {
    const char* pcName;
    std::vector<Desc> descs;
    std::string sOutcome;
    std::vector<long> alArgs;  // the first ones
  } cases[] = {
      {"G5Record", {}, "ok", {}},
      {"G5Seven", {{3, 4, {}}}, "ok 3:4:07000000", {}},
      {"G5Seven", {{3, 8, {}}}, "ok 3:8:0700000000000000", {}},
      {"G5Fill", {{0, 0, {}}, {4, 8, {}}}, "ok 4:8:1112131415161718", {}},
      {"G5Echo", {{3, 4, {}}, {1, 0, {0x2A, 0, 0, 0}}, {2, 0, kText}}, "ok 3:4:2a000000", {42}},
      {"G5Record", {{0, 0, {}}, {1, 0, {0x01, 0, 0, 0}}, {3, 6, {}}}, "ok 3:6:000000000000", {1, 0}},
      {"G5Record", {{0, 0, {}}, {1, 0, {0xFE, 0xFF, 0xFF, 0xFF, 0x55}}}, "ok", {-2}},
      {"G5Record",
       {{0, 0, {}}, {1, 0, {1, 0, 0, 0}}, {1, 0, {2, 0, 0, 0}}, {1, 0, {3, 0, 0, 0}}, {1, 0, {4, 0, 0, 0}},
        {1, 0, {5, 0, 0, 0}}, {1, 0, {6, 0, 0, 0}}, {1, 0, {7, 0, 0, 0}}, {1, 0, {8, 0, 0, 0}},
        {1, 0, {9, 0, 0, 0}}, {4, 2, {}}},
       "ok 4:2:0000",
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(c.sOutcome, Call(-1, c.pcName, c.descs)) << c.pcName << " " << c.descs.size();
    ASSERT_EQ(1, s_nCalls) << c.pcName;
    // The values given, then the addresses of buffers, then zeros.
    const size_t nSet = c.descs.empty() ? 0 : c.descs.size() - 1;
    for (size_t i = 0; i < 10; i++) {
      if (i < c.alArgs.size())
        EXPECT_EQ(c.alArgs[i], s_alArgs[i]) << c.pcName << " argument " << i + 1;
      else if (i < nSet)
        EXPECT_NE(0, s_alArgs[i]) << c.pcName << " argument " << i + 1;
      else
        EXPECT_EQ(0, s_alArgs[i]) << c.pcName << " argument " << i + 1;
    }
  }
}

TEST_F(Vez2ComExternCall, BuffersAreWhatTheFunctionGot) {
  EXPECT_EQ("ok 4:8:1112131415161718", Call(-1, "G5Fill", {{0, 0, {}}, {4, 8, {}}}));
  EXPECT_NE(0, s_alArgs[0]);
  EXPECT_EQ(Bytes(8, 0), s_bufferAtCall);
  // The entries in order: the result, then the arguments' in theirs.
  EXPECT_EQ("ok 3:4:00000000 4:8:1112131415161718 3:5:0000000000",
            Call(-1, "G5Fill", {{3, 4, {}}, {4, 8, {}}, {3, 5, {}}}));
  EXPECT_EQ(0, s_alArgs[1]);
  // A text in reaches the function at its address, and an empty one as
  // an empty text.
  EXPECT_EQ("ok 3:4:2a000000", Call(-1, "G5Echo", {{3, 4, {}}, {1, 0, {0x2A, 0, 0, 0}}, {2, 0, {'a', 'b', 0}}}));
  EXPECT_EQ("ab", s_sText);
  EXPECT_EQ("ok 3:4:05000000", Call(-1, "G5Echo", {{3, 4, {}}, {1, 0, {5, 0, 0, 0}}, {2, 0, {'x', 'y'}}}));
  EXPECT_EQ("xy", s_sText);
  EXPECT_EQ("ok", Call(-1, "G5Echo", {{0, 0, {}}, {1, 0, {5, 0, 0, 0}}, {2, 0, {}}}));
  EXPECT_EQ("", s_sText);
}

TEST_F(Vez2ComExternCall, RefusedDescriptorsCallNothing) {
  std::vector<Desc> twelve(12, Desc{1, 0, {0, 0, 0, 0}});
  twelve[0] = {0, 0, {}};
  struct Case {
    const char* pcWhat;
    std::vector<Desc> descs;
    uint32_t ulCapacity;
    std::string sOutcome;
  } cases[] = {
      {"twelve", twelve, 4096, "E-1 parametercount not supported max=11 requested=12\n"},
      {"result code 1", {{1, 4, {0, 0, 0, 0}}}, 4096, "E-1 returnparametertype unknown  !\nFound Code 1\n"},
      {"result code 4", {{4, 4, {}}}, 4096, "E-1 returnparametertype unknown  !\nFound Code 4\n"},
      {"argument code 5", {{0, 0, {}}, {5, 0, {}}}, 4096, "E-1 parametertype[1] unknown  !\nFound Code 5\n"},
      {"argument code -1", {{0, 0, {}}, {-1, 0, {}}}, 4096,
       "E-1 parametertype[1] unknown  !\nFound Code 4294967295\n"},
      {"argument code 0", {{0, 0, {}}, {1, 0, {1, 0, 0, 0}}, {0, 0, {}}}, 4096,
       "E-1 parametertype[2] unknown  !\nFound Code 0\n"},
      {"value in of 3 bytes", {{0, 0, {}}, {1, 4, {1, 2, 3}}}, 4096, "E-1 parametertype[1] length 3 refused\n"},
      {"result of 3 bytes", {{3, 3, {}}}, 4096, "E-1 parametertype[0] length 3 refused\n"},
      {"value out of 2 bytes", {{0, 0, {}}, {3, 2, {}}}, 4096, "E-1 parametertype[1] length 2 refused\n"},
      {"buffer out of -1 bytes", {{0, 0, {}}, {4, -1, {}}}, 4096, "E-1 parametertype[1] length -1 refused\n"},
      {"buffer out of 2^31-1 bytes", {{0, 0, {}}, {4, 0x7FFFFFFF, {}}}, 4096,
       "E-1 iLength=2147483647 exceeds the reply buffer\n"},
      {"buffers beyond the reply", {{3, 200, {}}, {4, 200, {}}}, 512, "E-1 iLength=200 exceeds the reply buffer\n"},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(c.sOutcome, Call(-1, "G5Record", c.descs, c.ulCapacity)) << c.pcWhat;
    EXPECT_EQ(0, s_nCalls) << c.pcWhat;
  }
  // Just within the reply's room.
  EXPECT_EQ(0u, Call(-1, "G5Record", {{3, 200, {}}}, 512).rfind("ok 3:200:", 0));
}

TEST_F(Vez2ComExternCall, OnlyListedCodeIsCalled) {
  struct Case {
    const char* pcName;
    std::string sOutcome;
  } cases[] = {
      {"nosuchfn", "E-1 unknown Function nosuchfn\n"},      // listed, no symbol
      {"G5Unlisted", "E-1 unknown Function G5Unlisted\n"},  // code, not listed
      {"G5Data", "E-1 unknown Function G5Data\n"},          // listed, not code
      {"g5record", "E-1 unknown Function g5record\n"},      // names are exact
      {"", "E-1 unknown Function \n"},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(c.sOutcome, Call(-1, c.pcName, {{3, 4, {}}})) << c.pcName;
    EXPECT_EQ(0, s_nCalls) << c.pcName;
  }
}

TEST_F(Vez2ComExternCall, TheListEndsAtItsFirstGapAndIsReadOnce) {
  m_settings.m_mapKeys = {{"ExternCall.Allow.1", "G5Seven"}, {"ExternCall.Allow.3", "G5Record"}};
  SysBauCallAllowForget();
  EXPECT_EQ("ok 3:4:07000000", Call(-1, "G5Seven", {{3, 4, {}}}));
  EXPECT_EQ("E-1 unknown Function G5Record\n", Call(-1, "G5Record", {}));
  const int nReads = m_settings.m_nReads;
  EXPECT_EQ(2, nReads);
  // A key added later is not seen: the list was read at the first call.
  m_settings.m_mapKeys["ExternCall.Allow.2"] = "G5Record";
  EXPECT_EQ("E-1 unknown Function G5Record\n", Call(-1, "G5Record", {}));
  EXPECT_EQ(nReads, m_settings.m_nReads);
}

TEST_F(Vez2ComExternCall, WithoutSettingsNothingIsListed) {
  cmporim::pICmpSettings = nullptr;
  SysBauCallAllowForget();
  EXPECT_FALSE(SysBauCallAllowed("G5Seven"));
  EXPECT_EQ("E-1 unknown Function G5Seven\n", Call(-1, "G5Seven", {{3, 4, {}}}));
  EXPECT_EQ(0, s_nCalls);
}

// The function runs at the priority asked for, and the serving task has
// its own back afterwards, also when the request is refused.
TEST_F(Vez2ComExternCall, ThePriorityHoldsForTheCallOnly) {
  using Impl = CL_Vez2ComOrimBaseServiceImplementation;
  testcm::InTask([&] {
    int lBefore = 0;
    ASSERT_EQ(OK, taskPriorityGet(taskIdSelf(), &lBefore));
    auto result = [](INT32 iPriority, const char* pcName, std::vector<ExternCParameter_Struct> list) {
      std::vector<ExternCParameter_Struct> v = Impl::ExternCFunctionCall(iPriority, pcName, list);
      return v.empty() ? -1000 : Int32Of(Bytes(&v[0].aData[0], &v[0].aData[0] + 4));
    };
    auto text = [&](INT32 iPriority, const char* pcName, std::vector<ExternCParameter_Struct> list) {
      try {
        result(iPriority, pcName, list);
      } catch (const CL_GlobalException& e) {
        return std::string(e.GetDescription());
      }
      return std::string("no failure");
    };
    ExternCParameter_Struct res;
    res.iTypeCode = 3;
    res.iLength = 4;
    ExternCParameter_Struct bad;
    bad.iTypeCode = 7;
    EXPECT_EQ(200, result(200, "G5Priority", {res}));
    EXPECT_EQ(100, result(100, "G5Priority", {res}));
    EXPECT_EQ(255, result(255, "G5Priority", {res}));
    int lNow = 0;
    taskPriorityGet(taskIdSelf(), &lNow);
    EXPECT_EQ(lBefore, lNow);
    EXPECT_EQ(lBefore, result(-1, "G5Priority", {res}));
    EXPECT_EQ(lBefore, result(-7, "G5Priority", {res}));
    s_nCalls = 0;
    const struct {
      INT32 iPriority;
      const char* pcName;
      std::vector<ExternCParameter_Struct> list;
      std::string sText;
    } refusals[] = {
        {20, "G5Priority", {res}, "iPriority=20 outside 100..255\n"},
        {0, "G5Priority", {res}, "iPriority=0 outside 100..255\n"},
        {99, "G5Priority", {res}, "iPriority=99 outside 100..255\n"},
        {256, "G5Priority", {res}, "iPriority=256 outside 100..255\n"},
        {200, "nosuchfn", {res}, "unknown Function nosuchfn\n"},
        {200, "G5Priority", {res, bad}, "parametertype[1] unknown  !\nFound Code 7\n"},
    };
    for (const auto& r : refusals) {
      EXPECT_EQ(r.sText, text(r.iPriority, r.pcName, r.list)) << r.iPriority;
      taskPriorityGet(taskIdSelf(), &lNow);
      EXPECT_EQ(lBefore, lNow) << r.iPriority;
    }
    EXPECT_EQ(0, s_nCalls);
  });
}

TEST_F(Vez2ComExternCall, AFaultEndsOnlyTheRequest) {
  EXPECT_EQ("E-1 function G5Null faulted, exception 0x51\n", Call(200, "G5Null", {{3, 4, {}}}));
  EXPECT_EQ(1, s_nCalls);
  // The serving task runs on, at its own priority.
  testcm::InTask([&] {
    int lBefore = 0;
    taskPriorityGet(taskIdSelf(), &lBefore);
    using Impl = CL_Vez2ComOrimBaseServiceImplementation;
    EXPECT_THROW(Impl::ExternCFunctionCall(150, "G5Null", {}), CL_GlobalException);
    int lNow = 0;
    taskPriorityGet(taskIdSelf(), &lNow);
    EXPECT_EQ(lBefore, lNow);
  });
  EXPECT_EQ("ok 3:4:07000000", Call(-1, "G5Seven", {{3, 4, {}}}));
}

TEST_F(Vez2ComExternCall, RequestsOfAnotherFormAreRefused) {
  const Bytes desc = Tag(0x85, Cat({I32(3), I32(4), Tag(3, {})}));
  struct Case {
    const char* pcWhat;
    Bytes content;
    std::string sOutcome;
  } cases[] = {
      {"count above the list", Request({I32(-1), S("G5Seven"), Tag(0x84, Cat({I32(2), desc}))}),
       "E-1 ORIM:syntax error"},
      {"count below the list", Request({I32(-1), S("G5Seven"), Tag(0x84, Cat({I32(0), desc}))}),
       "E-1 ORIM:syntax error"},
      {"a structure for the list", Request({I32(-1), S("G5Seven"), desc}),
       "E-1 List expected, but not found !\nFound Tag 133\n"},
      {"no list", Request({I32(-1), S("G5Seven")}), "E-1 ORIM:syntax error"},
      {"a list in the list", Request({I32(-1), S("G5Seven"), Tag(0x84, Cat({I32(1), Tag(0x84, {})}))}),
       "E-1 Complex tag expected, but not found!\n Found Tag:132"},
      {"a fourth field", Request({I32(-1), S("G5Seven"),
                                  Tag(0x84, Cat({I32(1), Tag(0x85, Cat({I32(3), I32(4), Tag(3, {}), I32(0)}))}))}),
       "E-1 ORIM:syntax error. Expected Endtag, but not found."},
      {"something after the list", Request({I32(-1), S("G5Seven"), Tag(0x84, Cat({I32(0)})), I32(0)}),
       "E-1 ORIM:syntax error"},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(c.sOutcome, Outcome(m_bench.Handle(20, c.content))) << c.pcWhat;
    EXPECT_EQ(0, s_nCalls) << c.pcWhat;
  }
}

TEST_F(Vez2ComExternCall, TheRightIsModifyOnItsOwnObject) {
  m_bench.m_users.m_mapRefused["Device.ExternCall"] = 19;
  EXPECT_EQ("E19 ORIM:access denied: Device.ExternCall\n", Call(-1, "G5Seven", {{3, 4, {}}}));
  EXPECT_EQ(0, s_nCalls);
  ASSERT_FALSE(m_bench.m_users.m_vChecks.empty());
  EXPECT_EQ("Device.ExternCall 7 " + std::to_string(USERDB_RIGHT_MODIFY), m_bench.m_users.m_vChecks.back());
}

}  // namespace
