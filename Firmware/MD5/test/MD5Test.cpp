// MD5 digests of texts, buffers, files and streams, and misuse refused.
#include "MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "CmpCryptMD5.h"
#include "GlobalException.h"

namespace {

std::string hexOf(const unsigned char* p) {
  std::string s;
  char b[3];
  for (int i = 0; i < 16; ++i) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

TEST(CL_MD5, TextDigestsOfTheReference) {
  EXPECT_EQ(CL_MD5(reinterpret_cast<const unsigned char*>("")).GetHexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(CL_MD5(reinterpret_cast<const unsigned char*>("abc")).GetHexDigest(), "900150983cd24fb0d6963f7d28e17f72");
  CL_MD5 md5(reinterpret_cast<const unsigned char*>("abc"));
  unsigned char* raw = md5.GetRawDigest();
  EXPECT_EQ(hexOf(raw), "900150983cd24fb0d6963f7d28e17f72");
  delete[] raw;
  std::ostringstream os;
  os << md5;
  EXPECT_EQ(os.str(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CL_MD5, PiecesOfAnySizeGiveTheWholeDigest) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 7 + 3);
  unsigned char whole[16];
  CryptMD5Digest(data.data(), data.size(), whole);
  for (unsigned piece : {1u, 55u, 56u, 63u, 64u, 65u, 1024u, 4999u}) {
    CL_MD5 md5;
    for (size_t at = 0; at < data.size(); at += piece) {
      unsigned n = static_cast<unsigned>(std::min<size_t>(piece, data.size() - at));
      md5.Update(reinterpret_cast<const unsigned char*>(data.data()) + at, n);
    }
    md5.Finalize();
    EXPECT_EQ(md5.GetHexDigest(), hexOf(whole)) << piece;
  }
  // The runtime's text form is the same core.
  char text[CRYPTMD5_TEXT_SIZE];
  EXPECT_EQ(CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>("abc"), 3, text, sizeof text), ERR_OK);
  EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CL_MD5, FilesAndStreamsAreReadToTheirEnd) {
  std::string data(3000, 'x');
  unsigned char whole[16];
  CryptMD5Digest(data.data(), data.size(), whole);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  rewind(f);
  EXPECT_EQ(CL_MD5(f).GetHexDigest(), hexOf(whole));  // closes the file
  std::istringstream is(data);
  EXPECT_EQ(CL_MD5(static_cast<std::istream&>(is)).GetHexDigest(), hexOf(whole));
  std::string path = testing::TempDir() + "/md5test.bin";
  std::ofstream(path, std::ios::binary) << data;
  std::ifstream ifs(path, std::ios::binary);
  EXPECT_EQ(CL_MD5(ifs).GetHexDigest(), hexOf(whole));
  EXPECT_FALSE(ifs.is_open());
}

TEST(CL_MD5, UpdateBufferedTakes1024BytesAtATime) {
  std::string data(2048, 'y');
  std::istringstream is(data);
  CL_MD5 md5;
  EXPECT_TRUE(md5.UpdateBuffered(is));
  EXPECT_EQ(is.tellg(), 1024);
  EXPECT_TRUE(md5.UpdateBuffered(is));
  EXPECT_TRUE(md5.UpdateBuffered(is));  // this read meets the end
  EXPECT_FALSE(md5.UpdateBuffered(is));
  md5.Finalize();
  unsigned char whole[16];
  CryptMD5Digest(data.data(), data.size(), whole);
  EXPECT_EQ(md5.GetHexDigest(), hexOf(whole));
}

TEST(CL_MD5, MisuseThrows1140) {
  struct Case {
    const char* pcName;
    void (*fn)();
    const char* pcText;
  };
  const Case cases[] = {
      {"update after finalize",
       [] {
         CL_MD5 m;
         m.Finalize();
         m.Update(reinterpret_cast<const unsigned char*>("a"), 1);
       },
       "Can't Update a Finalized Digest!"},
      {"second finalize",
       [] {
         CL_MD5 m;
         m.Finalize();
         m.Finalize();
       },
       "Already Finalized this Digest!"},
      {"hex before finalize", [] { CL_MD5().GetHexDigest(); },
       "Can't get Digest if you haven't Finalized the Digest!"},
      {"raw before finalize", [] { delete[] CL_MD5().GetRawDigest(); },
       "Can't get Digest if you haven't Finalized the Digest!"},
  };
  for (const Case& c : cases) {
    try {
      c.fn();
      ADD_FAILURE() << c.pcName << ": no exception";
    } catch (CL_GlobalException& e) {
      EXPECT_EQ(e.GetErrorNumber(), -1140) << c.pcName;
      EXPECT_STREQ(e.GetDescription(), c.pcText) << c.pcName;
      EXPECT_NE(e.GetFunction(), nullptr) << c.pcName;
    }
  }
}

}  // namespace
