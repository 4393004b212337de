#include "CmpCryptMD5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Md5Text(const std::string& s) {
  char buf[CRYPTMD5_TEXT_SIZE];
  EXPECT_EQ(ERR_OK, CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>(s.data()),
                                      static_cast<RTS_I32>(s.size()), buf, sizeof buf));
  return buf;
}

struct DigestCase {
  std::string input;
  const char* digest;
};

TEST(CryptMD5, RfcTestSuiteInLowerCase) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.digest, Md5Text(c.input)) << '"' << c.input << '"';
}

// Lengths around the padding boundary: 55 fits one final block, 56 needs
// a second, 64 is a whole block followed by padding only.
TEST(CryptMD5, PaddingBoundaries) {
  const DigestCase cases[] = {
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.digest, Md5Text(c.input)) << c.input.size();
}

TEST(CryptMD5, SmallBufferGetsCutTextAndResult15) {
  char buf[32];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ERR_BUFFERSIZE, CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>("abc"), 3, buf, 32));
  EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f7", buf);

  char one[1] = {'x'};
  EXPECT_EQ(ERR_BUFFERSIZE, CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>("abc"), 3, one, 1));
  EXPECT_EQ('\0', one[0]);
}

TEST(CryptMD5, BadArgumentsAreRefused) {
  char buf[CRYPTMD5_TEXT_SIZE];
  EXPECT_EQ(ERR_PARAMETER, CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>("abc"), 3, nullptr, 33));
  EXPECT_EQ(ERR_PARAMETER, CryptMD5Calculate(nullptr, 5, buf, sizeof buf));
  EXPECT_EQ(ERR_PARAMETER, CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>("abc"), -1, buf, sizeof buf));
  // No bytes behind a null pointer is the empty message.
  EXPECT_EQ(ERR_OK, CryptMD5Calculate(nullptr, 0, buf, sizeof buf));
  EXPECT_STREQ("d41d8cd98f00b204e9800998ecf8427e", buf);
}

RTS_HANDLE RegisterClassOk(CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); }

TEST(CryptMD5, InterfaceForwardsToTheFunction) {
  INIT_STRUCT is{};
  is.pfCMRegisterClass = RegisterClassOk;
  ASSERT_EQ(ERR_OK, CmpCryptMD5__Entry(&is));
  EXPECT_EQ(static_cast<CMPID>(CMPID_CmpCryptMD5), is.CmpId);
  EXPECT_EQ(0x03040300u, is.pfGetVersion());
  EXPECT_EQ(nullptr, is.pfCreateInstance(CLASSID_CCmpCryptMD5 + 1, nullptr));
  IBase* pBase = is.pfCreateInstance(CLASSID_CCmpCryptMD5, nullptr);
  ASSERT_NE(nullptr, pBase);
  RTS_RESULT r = ERR_FAILED;
  auto* pI = static_cast<ICmpCryptMD5*>(pBase->QueryInterface(pBase, ITFID_ICmpCryptMD5, &r));
  ASSERT_NE(nullptr, pI);
  EXPECT_EQ(ERR_OK, r);
  char buf[CRYPTMD5_TEXT_SIZE];
  EXPECT_EQ(ERR_OK, pI->ICryptMD5Calculate(reinterpret_cast<const RTS_UI8*>("a"), 1, buf, sizeof buf));
  EXPECT_STREQ("0cc175b9c0f1b6a831c399e269772661", buf);
  EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, ITFID_ICmpCryptMD5 + 1, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), r);
  pI->Release(pI);
  is.pfDeleteInstance(pBase);
}

}  // namespace
