// Address compare and copy: counts and bytes decide, an address is a
// byte sequence, and a copy never runs past the caller's capacity.
#include "CmpCommunicationLib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestCM.h"

namespace {

// Builds an address from bytes in wire order, two per word, so four bytes give a count of 2. The
// record is zeroed first, which makes the words behind the count predictable. Callers pass at most
// 30 bytes, the size of the word array.
NODEADDRESS Node(std::vector<RTS_UI8> bytes) {
  NODEADDRESS a;
  memset(&a, 0, sizeof(a));
  a.nCount = static_cast<RTS_UI32>(bytes.size() / 2);
  memcpy(a.address, bytes.data(), bytes.size());
  return a;
}

TEST(CmpCommunicationLib, AddrEqualsComparesCountAndBytes) {
  struct Case {
    std::vector<RTS_UI8> a, b;
    bool equal;
  } cases[] = {
      {{0x00, 0x01}, {0x00, 0x01}, true},
      {{0x00, 0x01}, {0x01, 0x00}, false},  // byte order matters
      {{0x00, 0x01}, {0x00, 0x01, 0x00, 0x00}, false},
      {{}, {}, true},
      {{0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x79}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.equal, AddrEquals(Node(c.a), Node(c.b)) != 0);
  }
  // Words behind the count do not take part.
  NODEADDRESS x = Node({0x00, 0x01});
  NODEADDRESS y = Node({0x00, 0x01});
  // The spare words are made to differ, so a compare of the whole record would fail here.
  x.address[1] = 0x1111;
  y.address[1] = 0x2222;
  EXPECT_TRUE(AddrEquals(x, y));
}

TEST(CmpCommunicationLib, CountBeyondFifteenIsEqualToNothing) {
  NODEADDRESS a = Node({0x00, 0x01});
  // Both sides carry the same count of 200, so only the upper limit can make the compare fail.
  a.nCount = 200;
  EXPECT_FALSE(AddrEquals(a, a));
  ADDRESSCOMPONENT words[15] = {};
  EXPECT_FALSE(AddrEqualsBuffer(a, words, 200));
}

TEST(CmpCommunicationLib, AddrEqualsBufferTakesTheGivenCount) {
  NODEADDRESS a = Node({0x00, 0x01, 0x23, 0x0A});
  RTS_UI8 same[] = {0x00, 0x01, 0x23, 0x0A};
  RTS_UI8 other[] = {0x00, 0x01, 0x23, 0x0B};
  EXPECT_TRUE(AddrEqualsBuffer(a, reinterpret_cast<ADDRESSCOMPONENT*>(same), 2));
  EXPECT_FALSE(AddrEqualsBuffer(a, reinterpret_cast<ADDRESSCOMPONENT*>(other), 2));
  // The first word matches, but a count of 1 against 2 must not pass as a prefix match.
  EXPECT_FALSE(AddrEqualsBuffer(a, reinterpret_cast<ADDRESSCOMPONENT*>(same), 1));
}

TEST(CmpCommunicationLib, CopyRefusesASmallBufferAndLeavesItsCapacity) {
  ADDRESSCOMPONENT src[3] = {0x0100, 0x0302, 0x0504};
  ADDRESSCOMPONENT dst[3] = {0xAAAA, 0xAAAA, 0xAAAA};
  RTS_UI32 n = 2;
  // Three words do not fit a capacity of 2: neither the length nor the target may change.
  EXPECT_EQ(ERR_PARAMETER, CopyAddrToBuffer(dst, &n, src, 3));
  EXPECT_EQ(2u, n);
  EXPECT_EQ(0xAAAA, dst[0]);

  n = 3;
  EXPECT_EQ(ERR_OK, CopyAddrToBuffer(dst, &n, src, 2));
  EXPECT_EQ(2u, n);
  // Two words are four bytes; the third target word must keep its fill pattern.
  EXPECT_EQ(0, memcmp(dst, src, 4));
  EXPECT_EQ(0xAAAA, dst[2]);

  EXPECT_EQ(ERR_PARAMETER, CopyAddrToBuffer(dst, nullptr, src, 1));
}

TEST(CmpCommunicationLib, InterfaceForwardsInOrder) {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({CmpCommunicationLib__Entry}));
  auto* p = testcm::Get<ICmpCommunicationLib>(CLASSID_CCmpCommunicationLib,
                                               ITFID_ICmpCommunicationLib);
  ASSERT_NE(nullptr, p);
  NODEADDRESS a = Node({0x00, 0x07});
  EXPECT_TRUE(p->IAddrEquals(a, a));
  EXPECT_TRUE(p->IAddrEqualsBuffer(a, a.address, 1));
  ADDRESSCOMPONENT d[1];
  RTS_UI32 n = 1;
  EXPECT_EQ(ERR_OK, p->ICopyAddrToBuffer(d, &n, a.address, 1));
  // An unknown interface id must yield null, not some other interface.
  EXPECT_EQ(nullptr, testcm::Get<ICmpCommunicationLib>(CLASSID_CCmpCommunicationLib, 99));
  p->Release(p);
}

}  // namespace
