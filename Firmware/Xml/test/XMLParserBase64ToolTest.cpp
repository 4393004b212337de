/*
 * Checks the Base64 tool from both directions: known text pairs, a 1000-byte round trip, the
 * length formula, and the errors for bad input or a small buffer. Most checks go through tool
 * objects, whose calls return pointers, while the size and caller-buffer checks use the static
 * functions.
 */
#include "XMLParserBase64Tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(XMLParserBase64Tool, EncodesTheStandardVectors) {
  struct Case {
    const char* pcIn;
    const char* pcOut;
  };
  const Case aCases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                         {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  XMLParserBase64Tool tool;
  for (const Case& c : aCases) {
    std::vector<unsigned char> in = Bytes(c.pcIn);
    EXPECT_STREQ(tool.encode(in.data(), static_cast<int>(in.size())), c.pcOut) << c.pcIn;
    XMLParserBase64Tool dec;
    // Both outputs start with values that a successful decode must replace, so the empty string
    // also proves that size and error are written.
    int lSize = -1;
    XMLError e = eXMLErrorNoXMLData;
    unsigned char* puc = dec.decode(c.pcOut, &lSize, &e);
    EXPECT_EQ(lSize, static_cast<int>(in.size())) << c.pcIn;
    EXPECT_EQ(e, eXMLErrorNone) << c.pcIn;
    if (!in.empty()) {
      ASSERT_NE(puc, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(puc), static_cast<size_t>(lSize)), c.pcIn);
    }
  }
}

TEST(XMLParserBase64Tool, AllByteValuesRoundTrip) {
  std::vector<unsigned char> in;
  // 1000 is 3 * 333 + 1, so the last group holds a single byte and the round trip covers padding
  // too.
  for (int i = 0; i < 1000; i++) in.push_back(static_cast<unsigned char>(i * 7 + (i >> 3)));
  XMLParserBase64Tool enc, dec;
  std::string text = enc.encode(in.data(), static_cast<int>(in.size()));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  int lSize = 0;
  unsigned char* puc = dec.decode(text.c_str(), &lSize);
  ASSERT_NE(puc, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(puc, puc + lSize), in);
}

TEST(XMLParserBase64Tool, LengthsAndFormattedLineEnds) {
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(0), 5);
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(3), 5);
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(4), 9);
  // The length counts the terminating zero: 54 bytes make 18 groups, so 72 characters, one line
  // end and the zero give 74. The string below measures 73 because size() leaves the zero out.
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(54, 1), 4 * 17 + 5 + 1);
  std::vector<unsigned char> in(54, 0xA5);
  XMLParserBase64Tool tool;
  std::string text = tool.encode(in.data(), 54, 1);
  ASSERT_EQ(text.size(), 73u);
  EXPECT_EQ(text.find('\n'), 72u);
}

TEST(XMLParserBase64Tool, DecodeReportsSizeErrorsAndTruncation) {
  struct Case {
    const char* pcIn;
    int lSize;
    XMLError eSize;
  };
  // White space does not count towards the size. Three characters carry 18 bits, hence 2 whole
  // bytes plus an error, whereas an illegal character after a good group brings the size to 0.
  const Case aCases[] = {{"Zg==", 1, eXMLErrorNone},
                         {" Zm\n9v\t", 3, eXMLErrorNone},
                         {"Zm9", 2, eXMLErrorBase64DataSizeIsNotMultipleOf4},
                         {"Zm9v!", 0, eXMLErrorBase64DecodeIllegalCharacter},
                         {"", 0, eXMLErrorNone}};
  for (const Case& c : aCases) {
    XMLError e = eXMLErrorNone;
    EXPECT_EQ(XMLParserBase64Tool::decodeSize(c.pcIn, &e), c.lSize) << c.pcIn;
    EXPECT_EQ(e, c.eSize) << c.pcIn;
  }
  unsigned char auc[4] = {};
  XMLError e = eXMLErrorNone;
  // The text holds 4 bytes and the buffer is given as 3, so the call returns 0.
  EXPECT_EQ(XMLParserBase64Tool::decode("Zm9vYg==", auc, 3, &e), 0);
  EXPECT_EQ(e, eXMLErrorBase64DecodeBufferTooSmall);
  EXPECT_EQ(XMLParserBase64Tool::decode("Zg==", auc, 2, &e), 1);
  EXPECT_EQ(e, eXMLErrorBase64DecodeTruncatedData);
  EXPECT_EQ(XMLParserBase64Tool::decode("Zg==", auc, 1, &e), 2);
  EXPECT_EQ(XMLParserBase64Tool::decode("Z$==", auc, 1, &e), 0);
  EXPECT_EQ(e, eXMLErrorBase64DecodeIllegalCharacter);
  XMLParserBase64Tool tool;
  EXPECT_EQ(tool.decode("Zm9v!"), nullptr);
}

}  // namespace
