// The byte buffer: growth steps, bounds, equality and shared storage.
#include "GlobalMemBuf.h"

#include <gtest/gtest.h>

#include <string>

#include "GlobalException.h"

namespace {

std::string Bytes(CL_GlobalMemBuf& b) {
  std::string s;
  for (uint64_t i = 0; i < b.GetCount(); ++i) s.push_back(b[i]);
  return s;
}

TEST(GlobalMemBuf, IntGoesLeastSignificantByteFirstIntoTheFirstHundredBytes) {
  CL_GlobalMemBuf b;
  b.Add(258);
  EXPECT_EQ(Bytes(b), std::string("\x02\x01\x00\x00", 4));
  EXPECT_EQ(b.GetCount(), 4u);
  EXPECT_EQ(b.GetCapacity(), 100u);
}

TEST(GlobalMemBuf, SingleBytesGrowByAHundredOnlyWhenFull) {
  CL_GlobalMemBuf b;
  for (int i = 0; i < 100; ++i) b.Add(static_cast<char>(i));
  EXPECT_EQ(b.GetCapacity(), 100u);
  b.Add('x');
  EXPECT_EQ(b.GetCapacity(), 200u);
  EXPECT_EQ(b.GetCount(), 101u);
  EXPECT_EQ(b[99], 99);
  EXPECT_EQ(b[100], 'x');
}

struct GrowthCase {
  const char* name;
  void (*append)(CL_GlobalMemBuf&);
  uint64_t count;
  uint64_t capacity;
};

const GrowthCase kGrowth[] = {
    {"zero data past the first hundred", [](CL_GlobalMemBuf& b) { b.AddZeroData(150); }, 150, 350},
    {"string with its terminator", [](CL_GlobalMemBuf& b) { b.Add("abc"); }, 4, 100},
    {"long string into an empty buffer",
     [](CL_GlobalMemBuf& b) { b.Add(std::string(150, 'a').c_str()); }, 151, 351},
    {"bytes from memory", [](CL_GlobalMemBuf& b) { b.Add("0123456789", 10u); }, 10, 100},
    {"fixed size over the edge",
     [](CL_GlobalMemBuf& b) {
       b.AddZeroData(98);
       b.Add(1.5);
     },
     106, 200},
    {"short, float and long long", [](CL_GlobalMemBuf& b) {
       b.Add(static_cast<short>(1));
       b.Add(1.0f);
       b.Add(1LL);
     }, 14, 100},
};

TEST(GlobalMemBuf, AppendsGrowByTheirRules) {
  for (const GrowthCase& c : kGrowth) {
    CL_GlobalMemBuf b;
    c.append(b);
    EXPECT_EQ(b.GetCount(), c.count) << c.name;
    EXPECT_EQ(b.GetCapacity(), c.capacity) << c.name;
  }
}

TEST(GlobalMemBuf, ZeroDataIsZero) {
  CL_GlobalMemBuf b;
  b.AddZeroData(150);
  EXPECT_EQ(Bytes(b), std::string(150, '\0'));
}

TEST(GlobalMemBuf, OutOfBoundsThrowsAndRemovingTheCountEmpties) {
  CL_GlobalMemBuf b;
  b.Add("abc");
  try {
    b.RemoveFromEnd(b.GetCount() + 1);
    FAIL() << "no exception";
  } catch (const CL_GlobalException& e) {
    EXPECT_EQ(e.GetErrorNumber(), -1);
    EXPECT_STREQ(e.GetDescription(), "OUT_OF_BOUNDS");
    EXPECT_NE(std::string(e.GetFunction()).find("RemoveFromEnd"), std::string::npos);
    EXPECT_GT(e.GetLine(), 0);
  }
  try {
    b[b.GetCount()];
    FAIL() << "no exception";
  } catch (const CL_GlobalException& e) {
    EXPECT_EQ(e.GetErrorNumber(), -1);
    EXPECT_STREQ(e.GetDescription(), "index out of range");
  }
  EXPECT_EQ(b.GetCount(), 4u);
  b.RemoveFromEnd(b.GetCount());
  EXPECT_EQ(b.GetCount(), 0u);
  EXPECT_EQ(b.GetCapacity(), 100u);
  EXPECT_THROW(b[0], CL_GlobalException);
}

TEST(GlobalMemBuf, EqualMeansSameCountAndBytes) {
  CL_GlobalMemBuf a, b, e1, e2;
  EXPECT_TRUE(e1 == e2);
  a.Add("ab", 2u);
  b.Add("ab", 2u);
  EXPECT_TRUE(a == b);
  b.Add('\0');
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a == b);
  b.RemoveFromEnd(1);
  b[1] = 'c';
  EXPECT_TRUE(a != b);
}

TEST(GlobalMemBuf, ACopySharesTheStorageAndOutlivesTheFirst) {
  auto* pFirst = new CL_GlobalMemBuf;
  pFirst->Add("hello");
  CL_GlobalMemBuf copy(*pFirst);
  EXPECT_EQ(copy.GetShareCount(), 2u);
  // A write through the index shows in both: the storage is shared.
  copy[0] = 'j';
  EXPECT_EQ((*pFirst)[0], 'j');
  delete pFirst;
  EXPECT_EQ(copy.GetShareCount(), 1u);
  EXPECT_EQ(Bytes(copy), std::string("jello\0", 6));
}

TEST(GlobalMemBuf, AssignmentDropsItsOwnShareAndSelfAssignmentKeepsAll) {
  CL_GlobalMemBuf a, b;
  a.Add('a');
  b.Add('b');
  CL_GlobalMemBuf c(b);
  c = a;
  EXPECT_EQ(b.GetShareCount(), 1u);
  EXPECT_EQ(a.GetShareCount(), 2u);
  c = c;
  EXPECT_EQ(a.GetShareCount(), 2u);
  EXPECT_EQ(c[0], 'a');
}

// Two sharers appending at their own counts would write into the same
// storage (and growth would move it under the other): each appends into
// a private copy instead.
TEST(GlobalMemBuf, AppendsOfTwoSharersKeepTheirOwnBytes) {
  CL_GlobalMemBuf a;
  a.Add('x');
  CL_GlobalMemBuf b(a);
  a.Add('1');
  b.Add('2');
  EXPECT_EQ(Bytes(a), "x1");
  EXPECT_EQ(Bytes(b), "x2");
  EXPECT_EQ(a.GetShareCount(), 1u);
  EXPECT_EQ(b.GetShareCount(), 1u);
  // The same when the append grows the storage, and for a copy of an
  // empty buffer.
  CL_GlobalMemBuf c(a);
  c.AddZeroData(500);
  EXPECT_EQ(Bytes(a), "x1");
  CL_GlobalMemBuf e;
  CL_GlobalMemBuf f(e);
  f.Add('f');
  EXPECT_EQ(e.GetCount(), 0u);
  EXPECT_EQ(f.GetCount(), 1u);
}

}  // namespace
