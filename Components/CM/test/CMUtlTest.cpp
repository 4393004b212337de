// Bounded copies, comparisons, number and GUID formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CMUtils.h"

namespace {
std::u16string U(const char* s) {
  std::u16string r;
  while (*s) r.push_back(static_cast<char16_t>(*s++));
  return r;
}
}  // namespace

TEST(CMUtl, SafeStrCpyCutsAndAlwaysTerminates) {
  struct Case {
    size_t size;
    const char* src;
    RTS_RESULT result;
    const char* text;
  } cases[] = {
      {3, "abc", ERR_BUFFERSIZE, "ab"},
      {4, "abc", ERR_OK, "abc"},
      {1, "abc", ERR_BUFFERSIZE, ""},
      {8, "", ERR_OK, ""},
  };
  for (const Case& c : cases) {
    char buf[8];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(c.result, CMUtlSafeStrCpy(buf, c.size, c.src)) << c.size << c.src;
    EXPECT_STREQ(c.text, buf);
  }
  char buf[4] = "zz";
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), CMUtlSafeStrCpy(buf, 0, "abc"));
  EXPECT_STREQ("zz", buf);  // size 0 writes nothing
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), CMUtlSafeStrCpy(nullptr, 4, "abc"));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), CMUtlSafeStrCpy(buf, 4, nullptr));
}

TEST(CMUtl, CaseInsensitiveCompareAndSearch) {
  EXPECT_LT(CMUtlStrICmp("ABC", "abd"), 0);
  EXPECT_EQ(0, CMUtlStrICmp("abc", "ABC"));
  EXPECT_EQ(-1, CMUtlStrICmp("ab", "abc"));
  EXPECT_EQ(1, CMUtlStrICmp("abc", "ab"));
  EXPECT_EQ(-1, CMUtlStrICmp(nullptr, "a"));
  EXPECT_EQ(0, CMUtlStrNICmp("abcX", "ABCy", 3));
  EXPECT_NE(0, CMUtlStrNICmp("abcX", "ABCy", 4));
  char text[] = "Hello World";
  EXPECT_EQ(text + 6, CMUtlStrIStr(text, "wORLD"));
  EXPECT_EQ(nullptr, CMUtlStrIStr(text, "worlds"));
  char s[] = "a/b/c";
  EXPECT_EQ(s + 3, CMUtlStrRChr(s, s + 4, '/'));
  EXPECT_EQ(nullptr, CMUtlStrRChr(s + 2, s + 2, '/'));  // the match lies before the start
  EXPECT_EQ(s + 1, CMUtlStrRChr(s, s + 2, '/'));        // nothing beyond the search position
  char ws[] = " \t x";
  EXPECT_EQ(ws + 3, CMUtlSkipWhiteSpace(ws));
}

TEST(CMUtl, NumbersToText) {
  struct Case {
    bool bSigned;
    RTS_I64 value;
    size_t size;
    int radix;
    RTS_RESULT result;
    const char* text;
  } cases[] = {
      {false, 4294967295LL, 11, 10, ERR_OK, "4294967295"},
      {false, 4294967295LL, 10, 10, ERR_PARAMETER, nullptr},
      {false, 5, 33, 2, ERR_OK, "101"},
      {false, 0, 33, 2, ERR_OK, "0"},
      {false, 5, 32, 2, ERR_PARAMETER, nullptr},
      {false, 5, 20, 8, ERR_PARAMETER, nullptr},
      {false, 255, 11, 16, ERR_OK, "0xFF"},
      {true, -5, 11, 10, ERR_OK, "-5"},
      {true, -1000000000, 11, 10, ERR_PARAMETER, nullptr},  // eleven characters do not fit
      {true, -1000000000, 12, 10, ERR_OK, "-1000000000"},
      {true, -1, 11, 16, ERR_OK, "0xFFFFFFFF"},
      {true, -1, 33, 2, ERR_OK, "11111111111111111111111111111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " r" + std::to_string(c.radix));
    char buf[40];
    strcpy(buf, "unchanged");
    RTS_RESULT r = 99;
    char* end = c.bSigned ? CMUtlLtoa(static_cast<RTS_I32>(c.value), buf, c.size, c.radix, &r)
                          : CMUtlUltoa(static_cast<RTS_UI32>(c.value), buf, c.size, c.radix, &r);
    EXPECT_EQ(c.result, r);
    if (c.text != nullptr) {
      EXPECT_STREQ(c.text, buf);
      EXPECT_EQ(buf + strlen(c.text) + 1, end);  // texts can be chained
    } else {
      EXPECT_STREQ("unchanged", buf);
      EXPECT_EQ(buf, end);
    }
  }
  RTS_RESULT r = 0;
  EXPECT_EQ(nullptr, CMUtlUltoa(1, nullptr, 11, 10, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
}

TEST(CMUtl, GuidText) {
  RTS_GUID g = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 0xA5, 0xB6, 0xC7, 0xD8}};
  char buf[38];
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), CMUtlGUIDToString(&g, buf, 37));
  ASSERT_EQ(ERR_OK, CMUtlGUIDToString(&g, buf, 38));
  EXPECT_STREQ("{12345678-9abcdef0-01020304-a5b6c7d8}", buf);
  EXPECT_EQ(37u, strlen(buf));
}

TEST(CMUtl, WideStringsBothFamilies) {
  using Cpy = RTS_RESULT (*)(RTS_WCHAR*, RTS_SIZE, const RTS_WCHAR*);
  using NCpy = RTS_RESULT (*)(RTS_WCHAR*, RTS_SIZE, const RTS_WCHAR*, RTS_SIZE);
  struct Family {
    Cpy cpy, cat;
    NCpy ncpy;
  } families[] = {{CMUtlwstrcpy, CMUtlwstrcat, CMUtlwstrncpy},
                  {CMUtlcwstrcpy, CMUtlcwstrcat, CMUtlcwstrncpy}};
  for (const Family& f : families) {
    std::u16string abc = U("abc"), de = U("de");
    auto* src = reinterpret_cast<const RTS_WCHAR*>(abc.c_str());
    RTS_WCHAR buf[8] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ERR_OK, f.cpy(buf, 1, src));  // room only for the terminator
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(ERR_OK, f.cpy(buf, 3, src));  // cut, still 0
    EXPECT_EQ(U("ab"), std::u16string(reinterpret_cast<char16_t*>(buf)));

    RTS_WCHAR d[8];
    f.cpy(d, 8, src);
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER),
              f.cat(d, 5, reinterpret_cast<const RTS_WCHAR*>(de.c_str())));
    EXPECT_EQ(U("abc"), std::u16string(reinterpret_cast<char16_t*>(d)));  // unchanged
    EXPECT_EQ(ERR_OK, f.cat(d, 6, reinterpret_cast<const RTS_WCHAR*>(de.c_str())));
    EXPECT_EQ(U("abcde"), std::u16string(reinterpret_cast<char16_t*>(d)));

    EXPECT_EQ(ERR_OK, f.ncpy(buf, 8, src, 2));
    EXPECT_EQ(U("ab"), std::u16string(reinterpret_cast<char16_t*>(buf)));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), f.ncpy(buf, 8, src, 5));  // source ended
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), f.ncpy(buf, 3, src, 3));  // room ran out
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), f.ncpy(nullptr, 3, src, 3));
    EXPECT_EQ(ERR_OK, f.ncpy(nullptr, 3, src, 0));
  }
  std::u16string mixed = U("aBc-Z");
  std::u16string m2 = mixed;
  EXPECT_EQ(U("abc-z"), std::u16string(reinterpret_cast<char16_t*>(
                            CMUtlwtolower(reinterpret_cast<RTS_WCHAR*>(mixed.data())))));
  EXPECT_EQ(U("ABC-Z"), std::u16string(reinterpret_cast<char16_t*>(
                            CMUtlcwtoupper(reinterpret_cast<RTS_WCHAR*>(m2.data())))));
  EXPECT_EQ(0u, CMUtlwstrlen(nullptr));
  RTS_WCHAR w[4];
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), CMUtlStrToW("abcd", w, 4));
  EXPECT_EQ(U("abc"), std::u16string(reinterpret_cast<char16_t*>(w)));
  char n[3];
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_FAILED), CMUtlWToStr(w, n, 3));
  EXPECT_STREQ("ab", n);
}

TEST(CMUtl, BasicChecksPassOnThisBuild) {
  EXPECT_EQ(1, CheckBasicTypes());
  EXPECT_EQ(1, CheckSwapping());
  EXPECT_EQ(1, CMBasicChecks());
}
