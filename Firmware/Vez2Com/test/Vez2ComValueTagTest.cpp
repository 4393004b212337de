// The typed value tags: the writer's bytes and placement, the reader's
// values and its refusals with the texts clients are given.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "GlobalMemBuf.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComTestBench.h"

using namespace vez2comtest;

namespace {

alignas(4) uint8_t s_acOut[4096];
alignas(4) uint8_t s_acIn[4096];

using Writer = CL_Vez2ComBinTagWriterWrapper;
using Reader = CL_Vez2ComBinTagReaderWrapper;

// What a write left in the buffer, finished.
Bytes Written(uint32_t ulCapacity, const std::function<void(Writer&)>& f) {
  Bytes b;
  testcm::InTask([&] {
    PROTOCOL_DATA_UNIT pdu{s_acOut, ulCapacity};
    Writer w(&pdu);
    f(w);
    unsigned char* p = nullptr;
    unsigned long n = 0;
    EXPECT_EQ(0, w.Finish(&p, &n));
    b.assign(p, p + n);
  });
  return b;
}

std::string Failure(const CL_GlobalException& e) {
  return "E" + std::to_string(e.GetErrorNumber()) + " " + (e.GetDescription() ? e.GetDescription() : "-");
}

// The outcome of reading inside a request envelope holding the bytes:
// the value's text, or "E<code> <description>".
std::string ReadIn(const Bytes& inner, const std::function<std::string(Reader&)>& f) {
  const Bytes req = Request({inner});
  memcpy(s_acIn, req.data(), req.size());
  std::string s;
  testcm::InTask([&] {
    HEADER_TAG h{};
    h.ulContentSize = static_cast<RTS_UI32>(req.size());
    try {
      Reader r(&h, PROTOCOL_DATA_UNIT{s_acIn, h.ulContentSize});
      CL_Vez2ComFrame::EnterRequest(&r);
      s = f(r);
    } catch (const CL_GlobalException& e) {
      s = Failure(e);
    }
  });
  return s;
}

template <class T>
std::function<std::string(Reader&)> As() {
  return [](Reader& r) {
    T v{};
    r.OrimRead(&v);
    if constexpr (std::is_same_v<T, std::string>)
      return v;
    else
      return std::to_string(v);
  };
}

class Vez2ComValueTag : public ::testing::Test {
 protected:
  Bench m_bench;
};

TEST_F(Vez2ComValueTag, WriterPlacesEachValueAsClientsExpect) {
  CL_GlobalMemBuf eight;
  for (int i = 0; i < 8; i++) eight.Add(static_cast<char>(i + 1));
  struct Case {
    const char* pcName;
    std::function<void(Writer&)> write;
    uint32_t ulTag;
    size_t ulStartMod4;
    Bytes content;
  } cases[] = {
      {"INT16", [](Writer& w) { w.OrimWrite(static_cast<INT16>(-2)); }, 14, 0, {0xFE, 0xFF, 0, 0}},
      {"UINT16", [](Writer& w) { w.OrimWrite(static_cast<UINT16>(0x1234)); }, 7, 2, {0x34, 0x12}},
      {"bool true", [](Writer& w) { w.OrimWrite(true); }, 13, 3, {0x00}},
      {"bool false", [](Writer& w) { w.OrimWrite(false); }, 13, 3, {0xFF}},
      {"INT8", [](Writer& w) { w.OrimWrite(static_cast<INT8>(-128)); }, 13, 3, {0x80}},
      {"UINT8", [](Writer& w) { w.OrimWrite(static_cast<UINT8>(0xAB)); }, 12, 3, {0xAB}},
      {"string abc", [](Writer& w) { w.OrimWrite(reinterpret_cast<const INT8*>("abc")); }, 2, 1, Str("abc")},
      {"string empty", [](Writer& w) { w.OrimWrite(reinterpret_cast<const INT8*>("")); }, 2, 0, {}},
      {"std::string to its zero", [](Writer& w) { w.OrimWrite(std::string("ab\0c", 4)); }, 2, 2, Str("ab")},
      {"8 bytes", [&](Writer& w) { w.OrimWrite(eight); }, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"UINT32", [](Writer& w) { w.OrimWrite(static_cast<UINT32>(0x01020304)); }, 8, 0, {4, 3, 2, 1}},
      {"INT32", [](Writer& w) { w.OrimWrite(static_cast<INT32>(-1)); }, 15, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"INT64", [](Writer& w) { w.OrimWrite(-2LL); }, 16, 0, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"UINT64", [](Writer& w) { w.OrimWrite(1ULL); }, 9, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"REAL", [](Writer& w) { w.OrimWrite(-0.0f); }, 10, 0, {0, 0, 0, 0x80}},
      {"LREAL", [](Writer& w) { w.OrimWrite(1.0); }, 11, 0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
  };
  for (const Case& c : cases) {
    const Bytes b = Written(4096, c.write);
    std::vector<RTag> t = Parse(b);
    ASSERT_EQ(1u, t.size()) << c.pcName;
    EXPECT_EQ(c.ulTag, t[0].ulId) << c.pcName;
    EXPECT_EQ(c.ulStartMod4, t[0].ulContentAt % 4) << c.pcName;
    EXPECT_EQ(c.content, t[0].content) << c.pcName;
    EXPECT_EQ(0u, b.size() % 4) << c.pcName;
  }
}

TEST_F(Vez2ComValueTag, ListClosesAfterOneValueOfEachMember) {
  CL_GlobalMemBuf three;
  three.Add("ab");
  const Bytes b = Written(4096, [&](Writer& w) {
    CL_Vez2ComFrame::StartList(&w, 14);
    w.OrimWrite(static_cast<INT16>(1));
    w.OrimWrite(static_cast<UINT8>(2));
    w.OrimWrite(static_cast<INT8>(3));
    w.OrimWrite(true);
    w.OrimWrite(three);
    w.OrimWrite(4LL);
    w.OrimWrite(static_cast<UINT32>(5));
    w.OrimWrite(static_cast<INT32>(6));
    w.OrimWrite(static_cast<UINT16>(7));
    w.OrimWrite(8.0f);
    w.OrimWrite(9ULL);
    w.OrimWrite(10.0);
    w.OrimWrite(reinterpret_cast<const INT8*>("x"));
    w.OrimWrite(std::string("yz"));
    CL_Vez2ComFrame::EndList(&w);
  });
  std::vector<RTag> t = Parse(b);
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ(0x84u, t[0].ulId);
  EXPECT_EQ(0u, t[0].ulContentAt % 4);
  ASSERT_EQ(15u, t[0].tags.size());
  EXPECT_EQ(Le<int32_t>(14), t[0].tags[0].content);
  EXPECT_EQ(Bytes({'a', 'b', 0}), t[0].tags[5].content);
}

TEST_F(Vez2ComValueTag, ValueBeyondTheBufferRaises1025AndFinishFails) {
  testcm::InTask([] {
    PROTOCOL_DATA_UNIT pdu{s_acOut, 64};
    Writer w(&pdu);
    CL_GlobalMemBuf big;
    big.AddZeroData(100);
    try {
      w.OrimWrite(big);
      ADD_FAILURE() << "no exception";
    } catch (const CL_GlobalException& e) {
      EXPECT_EQ("E1025 6QA tag reaches beyond the end of the buffer", Failure(e));
    }
    unsigned char* p = nullptr;
    unsigned long n = 1;
    EXPECT_EQ(1025, w.Finish(&p, &n));
    EXPECT_EQ(0u, n);
  });
}

TEST_F(Vez2ComValueTag, ReaderTakesValuesAndRefusesWithItsTexts) {
  const Bytes kFeFf = {0xFE, 0xFF, 0, 0};
  struct Case {
    const char* pcName;
    Bytes inner;
    std::function<std::string(Reader&)> read;
    std::string sExpected;
  } cases[] = {
      {"UINT16", Tag(7, {0x34, 0x12}), As<UINT16>(), "4660"},
      {"UINT16 under UINT32's tag", Tag(8, {0x34, 0x12, 0, 0}), As<UINT16>(), "E-1 ORIM:Wrong tag id"},
      {"UINT32 under INT32's tag", Tag(15, {1, 0, 0, 0}), As<UINT32>(),
       "E-1 ORIM:wrong tag id. Exspected 0x08. Recieved 15"},
      {"UINT32 as a list", Tag(0x84, {}), As<UINT32>(), "E-1 ORIM:wrong tag id. Exspected 0x08. Recieved 132"},
      {"bool 01", Tag(13, {0x01}), As<bool>(), "0"},
      {"bool 00", Tag(13, {0x00}), As<bool>(), "1"},
      {"string abc", Tag(2, Str("abc")), As<std::string>(), "abc"},
      {"string abc and zero", Tag(2, {'a', 'b', 'c', 0}), As<std::string>(), "abc"},
      {"string to its first zero", Tag(2, {'a', 'b', 0, 'c'}), As<std::string>(), "ab"},
      {"INT16 of four bytes", Tag(14, kFeFf), As<INT16>(), "-2"},
      {"INT64 extreme", Tag(16, Le(std::numeric_limits<long long>::min())), As<long long>(),
       "-9223372036854775808"},
      {"UINT32 after the envelope's end", {}, As<UINT32>(), "E-1 ORIM:syntax error"},
      {"INT32 after the envelope's end", {}, As<INT32>(), "E-1 ORIM:Syntax error"},
      {"INT8 after the envelope's end", {}, As<INT8>(),
       "E1027 6Q:No current tag - reader/writer is at the toplevel."},
      {"bool after the envelope's end", {}, As<bool>(),
       "E1027 6Q:No current tag - reader/writer is at the toplevel."},
      {"INT8 inside an ended list", Tag(0x84, {}),
       [](Reader& r) {
         int l = 0;
         r.MoveNext(&l);
         INT8 c = 0;
         r.OrimRead(&c);
         return std::to_string(c);
       },
       "E-1 ORIM:Wrong tag id."},
      // Contents shorter than their type are refused, never read past.
      {"UINT16 of one byte", Tag(7, {0x34}), As<UINT16>(), "E-1 ORIM:Syntax error"},
      {"INT16 of one byte", Tag(14, {0x34}), As<INT16>(), "E-1 Syntax error"},
      {"LREAL of four bytes", Tag(11, {0, 0, 0, 0}), As<double>(), "E-1 ORIM:Syntax error"},
      {"UINT64 empty", Tag(9, {}), As<unsigned long long>(), "E-1 ORIM:Syntax Error"},
      {"INT8 empty", Tag(13, {}), As<INT8>(), "E-1 Syntax error"},
      {"UINT32 of two bytes", Tag(8, {1, 2}), As<UINT32>(), "E-1 ORIM:syntax error"},
      {"UINT32 of five bytes", Tag(8, {1, 2, 3, 4, 5}), As<UINT32>(), "E-1 ORIM:syntax error"},
      // A length past the request: the reader's own error.
      {"UINT32 past the request", Bytes{8, 9, 1, 2}, As<UINT32>(),
       "E1024 6QA nested tag reaches beyond the end of the surrounding tag"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sExpected, ReadIn(c.inner, c.read)) << c.pcName;
}

TEST_F(Vez2ComValueTag, WrongUint32TagIsAlsoPrinted) {
  testing::internal::CaptureStdout();
  ReadIn(Tag(15, {1, 0, 0, 0}), As<UINT32>());
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStdout().find("ORIM:wrong tag id. Exspected 0x08. Recieved 15\n"));
}

TEST_F(Vez2ComValueTag, BytesAppendAndStringArraysAreOwnedCopies) {
  EXPECT_EQ("01 0a 0b", ReadIn(Tag(3, {0x0A, 0x0B}), [](Reader& r) {
              CL_GlobalMemBuf m;
              m.Add(static_cast<char>(1));
              r.OrimRead(&m);
              char ac[16];
              snprintf(ac, sizeof ac, "%02x %02x %02x", static_cast<uint8_t>(m[0]), static_cast<uint8_t>(m[1]),
                       static_cast<uint8_t>(m[2]));
              return m.GetCount() == 3 ? std::string(ac) : "count " + std::to_string(m.GetCount());
            }));
  EXPECT_EQ("ab|3", ReadIn(Tag(2, Str("ab")), [](Reader& r) {
              INT8* pc = nullptr;
              r.OrimRead(&pc);
              std::string s = reinterpret_cast<char*>(pc);
              s += "|" + std::to_string(sizeof(INT8) * (strlen(reinterpret_cast<char*>(pc)) + 1));
              delete[] pc;
              return s;
            }));
}

TEST_F(Vez2ComValueTag, SavePointsReadTheSameValueAgain) {
  EXPECT_EQ("4660 4660 0 0", ReadIn(Tag(7, {0x34, 0x12}), [](Reader& r) {
              UINT16 a = 0, b = 0;
              EXPECT_TRUE(r.createNewSavePoint());
              EXPECT_EQ(1u, r.getNumberOfSavePoints());
              r.OrimRead(&a);
              const bool bRestored = r.restoreLastSavePoint();
              r.OrimRead(&b);
              return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(r.getNumberOfSavePoints()) +
                     " " + std::to_string(static_cast<int>(!bRestored || r.removeLastSavePoint()));
            }));
}

TEST_F(Vez2ComValueTag, ErrorTextsOfTheCodes) {
  EXPECT_EQ("A tag reaches beyond the end of the buffer", Reader::ErrorToString(1025));
  EXPECT_EQ("Invalid alignment", Writer::ErrorToString(1031));
  EXPECT_EQ("No Bintag error", Reader::ErrorToString(0));
  EXPECT_EQ("No Bintag error", Reader::ErrorToString(1032));
}

}  // namespace

namespace {

// A list of records as the frame reads it: the count, then per entry the
// structure's fields; the texts of each misshapen form.
std::string ReadListOfRecords(Reader& r) {
  const int32_t lCount = CL_Vez2ComFrame::EnterList(&r);
  std::string s = std::to_string(lCount) + ":";
  for (int32_t i = 0; i < lCount; i++) {
    CL_Vez2ComFrame::EnterStruct(&r);
    UINT32 ul = 0;
    r.OrimRead(&ul);
    CL_Vez2ComFrame::LeaveStruct(&r);
    s += " " + std::to_string(ul);
  }
  CL_Vez2ComFrame::LeaveList(&r);
  return s;
}

TEST_F(Vez2ComValueTag, ListsOfRecordsAreReadByTheirCount) {
  const Bytes rec5 = Tag(0x85, U32(5)), rec6 = Tag(0x85, U32(6));
  struct Case {
    const char* pcName;
    Bytes inner;
    std::string sExpected;
  } cases[] = {
      {"two records", Tag(0x84, Cat({Tag(15, Le<int32_t>(2)), rec5, rec6})), "2: 5 6"},
      {"empty list", Tag(0x84, Tag(15, Le<int32_t>(0))), "0:"},
      {"negative count", Tag(0x84, Tag(15, Le<int32_t>(-3))), "-3:"},
      {"more entries than counted", Tag(0x84, Cat({Tag(15, Le<int32_t>(1)), rec5, rec6})), "E-1 ORIM:syntax error"},
      {"fewer entries than counted", Tag(0x84, Cat({Tag(15, Le<int32_t>(2)), rec5})), "E-1 ORIM:syntax error"},
      {"a structure for the list", Tag(0x85, {}), "E-1 List expected, but not found !\nFound Tag 133\n"},
      {"a value for a record", Tag(0x84, Cat({Tag(15, Le<int32_t>(1)), U32(5)})),
       "E-1 Complex tag expected, but not found!\n Found Tag:8"},
      {"a record of two fields", Tag(0x84, Cat({Tag(15, Le<int32_t>(1)), Tag(0x85, Cat({U32(5), U32(6)}))})),
       "E-1 ORIM:syntax error. Expected Endtag, but not found."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sExpected, ReadIn(c.inner, ReadListOfRecords)) << c.pcName;
}

}  // namespace
