// The remote identity is kept whole or not at all; there is no remote
// file device on the host.
#include "remLib.h"

#include <gtest/gtest.h>

#include <string>

TEST(RemLib, IdentityIsKeptAndATooLongOneIsRefused) {
  char user[MAX_IDENTITY_LEN + 1], pw[MAX_IDENTITY_LEN + 1];
  ASSERT_EQ(remCurIdSet("target", "secret"), OK);
  remCurIdGet(user, pw);
  EXPECT_STREQ(user, "target");
  EXPECT_STREQ(pw, "secret");
  const std::string longest(MAX_IDENTITY_LEN, 'u');
  const std::string tooLong(MAX_IDENTITY_LEN + 1, 'p');
  EXPECT_EQ(remCurIdSet(longest.c_str(), nullptr), OK);
  remCurIdGet(user, pw);
  EXPECT_EQ(user, longest);
  EXPECT_STREQ(pw, "");
  EXPECT_EQ(remCurIdSet("other", tooLong.c_str()), ERROR);
  EXPECT_EQ(errnoGet(), S_remLib_IDENTITY_TOO_BIG);
  remCurIdGet(user, nullptr);
  EXPECT_EQ(user, longest);
}

TEST(RemLib, ThereIsNoRemoteFileDevice) {
  EXPECT_EQ(netDevCreate("host:", "10.0.0.1", PROTO_FTP), ERROR);
  EXPECT_EQ(netDevCreate("host:", "10.0.0.1", PROTO_RSH), ERROR);
}
