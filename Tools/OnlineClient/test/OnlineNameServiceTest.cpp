// The client's name-service codec: UDP node addresses, requests, and
// identifications of both forms, whole and cut short.
#include <gtest/gtest.h>

#include "OnlineNameService.h"

using namespace talo4client;

namespace {

TEST(OnlineNameService, UdpNodeAddresses) {
  struct Case {
    uint32_t ip, mask;
    int index;
    Bytes words;
  } cases[] = {
      {0x7F000002, 0xFF000000, 0, {0x00, 0x00, 0x00, 0x02}},
      {0x7F000001, 0xFF000000, 1, {0x01, 0x00, 0x00, 0x01}},
      {0xC0A8010A, 0xFFFFFF00, 1, {0x01, 0x0A}},
      {0xAC10020A, 0xFFFF0000, 2, {0x00, 0x02, 0x02, 0x0A}},  // 3 bytes right-aligned in 2 words
  };
  for (const Case& c : cases) EXPECT_EQ(c.words, UdpNodeAddress(c.ip, HostBits(c.mask), c.index));
  EXPECT_EQ(-1, HostBits(0xFF00FF00));
}

TEST(OnlineNameService, RequestsAndAnswers) {
  EXPECT_EQ((Bytes{0x02, 0xC2, 0x03, 0x01, 0x05, 0, 0, 0}), NsResolveAddressRequest(5));
  EXPECT_EQ((Bytes{0x01, 0xC2, 0x02, 0x01, 0x06, 0, 0, 0, 'a', 0, 0, 0}), NsResolveNameRequest(6, "a", 0x0102));

  Bytes second = {0x80, 0xC2, 0x03, 0x01, 9, 0, 0, 0, 10, 0, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0,
                  0, 0x10, 0, 0, 0x82, 0, 3, 0x10, 4, 1, 0x22, 1, 0xAA, 0xBB, 'n', 0, 0, 0, 'd', 0, 0, 0, 0, 0};
  NsAnswer a;
  ASSERT_TRUE(DecodeNsAnswer(second, 0x0103, &a));
  EXPECT_TRUE(a.secondForm);
  EXPECT_EQ(9u, a.requestId);
  EXPECT_EQ(10, a.channels);
  EXPECT_EQ(1, a.ownWords);
  EXPECT_EQ((Bytes{0xAA, 0xBB}), a.parent);
  EXPECT_EQ("n", a.nodeName);
  EXPECT_EQ("d", a.deviceName);
  EXPECT_EQ("", a.vendorName);
  EXPECT_EQ(0x1000u, a.targetType);
  EXPECT_EQ(0x10030082u, a.targetId);
  EXPECT_EQ(0x01220104u, a.targetVersion);
  for (size_t cut = 0; cut < second.size(); cut++)
    EXPECT_FALSE(DecodeNsAnswer(Bytes(second.begin(), second.begin() + static_cast<long>(cut)), 0x0103, &a)) << cut;

  Bytes first = {0x80, 0xC2, 0x03, 0x01, 1, 0, 0, 0, 0x82, 0, 3, 0x10, 10, 0, 1, 0, 0, 0, 1, 0, 1, 0,
                 'n', 0, 0, 0, 't', 0, 0, 0};
  ASSERT_TRUE(DecodeNsAnswer(first, 0x0101, &a));
  EXPECT_FALSE(a.secondForm);
  EXPECT_EQ(0x10030082u, a.targetId);
  EXPECT_EQ("n", a.nodeName);
  EXPECT_EQ("t", a.deviceName);  // the type name
}

}  // namespace
