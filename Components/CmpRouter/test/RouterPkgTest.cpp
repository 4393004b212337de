// The package format: headers written byte for byte as the wire carries
// them, parsed back, and outside bytes refused before any length is used.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RouterPkg.h"

using namespace router_pkg;

namespace {

// The node count is in 16-bit words, so {0x00, 0x01} gives nCount 1. The memset leaves the words
// behind the count zero. The byte list must have an even length and fit into the address array,
// since the copy takes its size from the list alone.
NODEADDRESS Node(std::vector<RTS_UI8> bytes) {
  NODEADDRESS a;
  memset(&a, 0, sizeof(a));
  a.nCount = static_cast<RTS_UI32>(bytes.size() / 2);
  memcpy(a.address, bytes.data(), bytes.size());
  return a;
}

// addressLength counts words, hence the factor 2. The result is a copy, so it can be compared with
// a plain byte list whatever later happens to the package the address points into.
std::vector<RTS_UI8> Words(const PEERADDRESS& p) {
  const RTS_UI8* b = Bytes(p.pAddress);
  return std::vector<RTS_UI8>(b, b + 2 * p.addressLength);
}

TEST(RouterPkg, AbsoluteUnicastHeaderGoldenBytes) {
  NODEADDRESS node = Node({0x00, 0x01});
  std::vector<RTS_UI8> recv = {0x00, 0x02};
  PEERADDRESS r = {ADDR_TYPE_ABSOLUTE, 0, 1, reinterpret_cast<ADDRESSCOMPONENT*>(recv.data())};
  RTS_UI8 pkg[kMaxHeader];
  PEERADDRESS sender;
  RTS_UI32 n = InitializeHeader(pkg, node, r, 0x40, 0x07, RP_NORMAL, &sender);
  // Byte 1 is 0xFB: 31 in the upper five bits and header length 3, in words, in the lower three,
  // so 6 fixed bytes. Byte 2 is priority 1 shifted left by 6. Byte 5 holds the sender's word count
  // in its high nibble and the receiver's in its low one. 6 + 2 + 2 = 10 bytes are then padded
  // with zeros to 12.
  std::vector<RTS_UI8> expected = {0xC5, 0xFB, 0x40, 0x40, 0x07, 0x11, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00};
  ASSERT_EQ(expected.size(), n);
  EXPECT_EQ(expected, std::vector<RTS_UI8>(pkg, pkg + n));
  EXPECT_EQ(ADDR_TYPE_ABSOLUTE, sender.addressType);
  EXPECT_EQ(1u, sender.addressLength);
  // The sender address is not a copy but points into the written package: 6 fixed bytes plus one
  // receiver word put it at 8.
  EXPECT_EQ(pkg + 8, Bytes(sender.pAddress));

  // Each priority lands in the top bits of byte 2.
  for (int prio = 0; prio < 4; prio++) {
    // A null sender pointer is allowed when the caller has no use for the sender words. With an
    // absolute receiver the lower six bits of byte 2 stay zero, so the whole byte can be compared.
    InitializeHeader(pkg, node, r, 3, 0, static_cast<RouterPriority>(prio), nullptr);
    EXPECT_EQ(prio << 6, pkg[2]);
  }
}

TEST(RouterPkg, RelativeHeaderCarriesOffsetAndTheTailOfTheSender) {
  NODEADDRESS node = Node({0x00, 0x01, 0x20, 0x05, 0x30, 0x07});
  std::vector<RTS_UI8> recv = {0x10, 0x09};
  PEERADDRESS r = {ADDR_TYPE_RELATIVE, -2, 1, reinterpret_cast<ADDRESSCOMPONENT*>(recv.data())};
  RTS_UI8 pkg[kMaxHeader];
  RTS_UI32 n = InitializeHeader(pkg, node, r, 0x40, 0, RP_NORMAL, nullptr);
  // Offset -2 is stored as 30 in five bits, and 30 * 8 + 3 = 0xF3. Bit 0x10 in byte 2 marks the
  // relative form. Two of the node's three words go out as sender, so the first word 0x0001 is
  // missing, and 6 + 2 + 4 = 12 needs no pad.
  std::vector<RTS_UI8> expected = {0xC5, 0xF3, 0x50, 0x40, 0x00, 0x21, 0x10, 0x09,
                                   0x20, 0x05, 0x30, 0x07};
  ASSERT_EQ(expected.size(), n);
  EXPECT_EQ(expected, std::vector<RTS_UI8>(pkg, pkg + n));
  EXPECT_EQ(30, pkg[1] >> 3);

  PEERADDRESS pr, ps;
  int hs = 0;
  ASSERT_EQ(ERR_OK, RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{pkg, n}, &pr, &ps, &hs));
  EXPECT_EQ(ADDR_TYPE_RELATIVE, pr.addressType);
  EXPECT_EQ(-2, pr.addressOffset);
  // The parser gives the sender the negated receiver offset, so a reply can be addressed with it
  // directly.
  EXPECT_EQ(2, ps.addressOffset);
  EXPECT_EQ(recv, Words(pr));
  EXPECT_EQ((std::vector<RTS_UI8>{0x20, 0x05, 0x30, 0x07}), Words(ps));
  EXPECT_EQ(12, hs);
}

TEST(RouterPkg, HeadersThatCannotBeWrittenAreRefused) {
  NODEADDRESS node = Node({0x00, 0x01});
  // 32 bytes really back the 16-word receiver below, so that case is refused for its count alone:
  // a nibble holds at most 15. The last two offsets lie just outside the signed 5-bit range of -16
  // to 15.
  std::vector<RTS_UI8> recv(32, 0);
  RTS_UI8 pkg[kMaxHeader];
  struct Case {
    PEERADDRESS r;
  } cases[] = {
      {{ADDR_TYPE_ABSOLUTE, 0, 16, reinterpret_cast<ADDRESSCOMPONENT*>(recv.data())}},  // 16 words
      {{ADDR_TYPE_ABSOLUTE, 0, 1, nullptr}},                                            // no words
      {{ADDR_TYPE_RELATIVE, -2, 1, reinterpret_cast<ADDRESSCOMPONENT*>(recv.data())}},  // sender tail > own
      {{ADDR_TYPE_RELATIVE, -17, 1, reinterpret_cast<ADDRESSCOMPONENT*>(recv.data())}}, // not 5 bits
      {{ADDR_TYPE_RELATIVE, 16, 1, reinterpret_cast<ADDRESSCOMPONENT*>(recv.data())}},
  };
  for (const Case& c : cases) EXPECT_EQ(0u, InitializeHeader(pkg, node, c.r, 0x40, 0, RP_NORMAL, nullptr));
}

TEST(RouterPkg, BroadcastHeaderCarriesItsIdHighByteFirst) {
  NODEADDRESS node = Node({0x00, 0x01, 0x23, 0x0A});
  RTS_UI8 pkg[kMaxHeader];
  PEERADDRESS sender;
  RTS_UI32 n = InitializeBroadcastHeader(pkg, node, 3, 9, RP_NORMAL, 0xBEEF, &sender);
  // 0xFC carries header length 4, so the fixed part has 8 bytes and the id takes bytes 6 and 7.
  // Byte 5 is 0x20 because a broadcast has no receiver words, only the two of the sender.
  std::vector<RTS_UI8> expected = {0xC5, 0xFC, 0x40, 0x03, 0x09, 0x20, 0xBE, 0xEF,
                                   0x00, 0x01, 0x23, 0x0A};
  ASSERT_EQ(expected.size(), n);
  EXPECT_EQ(expected, std::vector<RTS_UI8>(pkg, pkg + n));
  EXPECT_EQ(2u, sender.addressLength);
  EXPECT_EQ(pkg + 8, Bytes(sender.pAddress));
}

TEST(RouterPkg, ParserRefusesMalformedPackages) {
  struct Case {
    const char* what;
    std::vector<RTS_UI8> bytes;
  } cases[] = {
      {"5 bytes", {0xC5, 0xFB, 0x40, 0x40, 0x00}},
      {"first byte 0xC4", {0xC4, 0xFB, 0x40, 0x40, 0x00, 0x00}},
      {"header length 2", {0xC5, 0xFA, 0x40, 0x40, 0x00, 0x00}},
      {"header length 0", {0xC5, 0xF8, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00}},
      {"words past the end", {0xC5, 0xFB, 0x40, 0x40, 0x00, 0x11, 0x00, 0x02, 0x00, 0x01}},
      {"pad past the end", {0xC5, 0xFB, 0x40, 0x40, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01}},
      {"fixed header 14 past the end", {0xC5, 0xFF, 0x40, 0x40, 0x00, 0x00, 0, 0, 0, 0, 0, 0}},
  };
  for (Case& c : cases) {
    PEERADDRESS r, s;
    // A refused package must leave the header size untouched, so -1 has to survive the call. In
    // both 10-byte cases the two address words give 6 + 4 = 10, which rounds up to 12 and exceeds
    // the input. Length 7 means 14 fixed bytes, more than the 12 supplied.
    int hs = -1;
    EXPECT_EQ(ERR_FAILED,
              RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{c.bytes.data(), static_cast<RTS_UI32>(c.bytes.size())},
                                    &r, &s, &hs))
        << c.what;
    EXPECT_EQ(-1, hs) << c.what;
  }
  PEERADDRESS r;
  std::vector<RTS_UI8> ok = {0xC5, 0xFB, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00};
  // A missing output pointer is a caller error, while a null package with valid outputs counts as
  // a bad package. The header size pointer is null in both calls and does not change that.
  EXPECT_EQ(ERR_PARAMETER, RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{ok.data(), 8}, &r, nullptr, nullptr));
  EXPECT_EQ(ERR_FAILED, RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{nullptr, 8}, &r, &r, nullptr));
}

TEST(RouterPkg, HeaderSizesArePaddedToFourBytes) {
  // Receiver 0 words, sender 2 words, 6-byte fixed header: 10, padded to 12.
  std::vector<RTS_UI8> p = {0xC5, 0xFB, 0x40, 0x40, 0x00, 0x20, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00};
  PEERADDRESS r, s;
  int hs = 0;
  ASSERT_EQ(ERR_OK, RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{p.data(), 12}, &r, &s, &hs));
  EXPECT_EQ(12, hs);
  EXPECT_EQ(0u, r.addressLength);
  EXPECT_EQ(2u, s.addressLength);
  // A 14-byte fixed header (length 7, accepted) puts the words at 14.
  std::vector<RTS_UI8> q = {0xC5, 0xFF, 0x40, 0x40, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
  // 14 fixed bytes and one receiver word make 16, already a multiple of four. Reading the words
  // from byte 6 would return zeros instead of 0xAA, 0xBB.
  ASSERT_EQ(ERR_OK, RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{q.data(), 16}, &r, &s, &hs));
  EXPECT_EQ(16, hs);
  EXPECT_EQ((std::vector<RTS_UI8>{0xAA, 0xBB}), Words(r));

  std::vector<RTS_UI8> w(4);
  PEERADDRESS abs2 = {ADDR_TYPE_ABSOLUTE, 0, 2, reinterpret_cast<ADDRESSCOMPONENT*>(w.data())};
  EXPECT_EQ(12u, CalculateHeaderSize(1, abs2));   // 6 + 4 + 2
  EXPECT_EQ(16u, CalculateHeaderSize(2, abs2));   // 6 + 4 + 4 = 14, padded
  // For a relative receiver the sender part has -offset words, here one, so the five words of the
  // node do not enter the sum.
  PEERADDRESS rel = {ADDR_TYPE_RELATIVE, -1, 2, reinterpret_cast<ADDRESSCOMPONENT*>(w.data())};
  EXPECT_EQ(12u, CalculateHeaderSize(5, rel));    // 6 + 4 + 2
  EXPECT_EQ(8u, CalculateHeaderSizeByAddressLength(1, 6));
  EXPECT_EQ(12u, CalculateHeaderSizeByAddressLength(2, 6));
}

// The address must have as many words as the instance, all zero except the last, which has exactly
// the network's bits set. Ten bits give 0x03FF; 0x07FF has one bit too many, and a nonzero leading
// word names another node.
TEST(RouterPkg, LocalBroadcastAddressOfAnInstance) {
  struct Case {
    std::vector<RTS_UI8> recv;
    RTS_UI32 nodeWords, bits;
    bool is;
  } cases[] = {
      {{0x00, 0x00, 0x03, 0xFF}, 2, 10, true},
      {{0x00, 0x00, 0x07, 0xFF}, 2, 10, false},
      {{0x00, 0x01, 0x03, 0xFF}, 2, 10, false},
      {{0x03, 0xFF}, 2, 10, false},          // length differs from the instance's
      {{0x00, 0xFF}, 1, 8, true},
      {{0xFF, 0xFF}, 1, 16, true},
  };
  for (Case& c : cases) {
    PEERADDRESS r = {ADDR_TYPE_ABSOLUTE, 0, static_cast<RTS_UI32>(c.recv.size() / 2),
                     reinterpret_cast<ADDRESSCOMPONENT*>(c.recv.data())};
    EXPECT_EQ(c.is, ReceiverAddrEqualsLocalBroadcast(r, c.nodeWords, c.bits));
  }
}

// All address bits must be one: with 10 bits 0x03FF matches, while 0x02FF lacks bit 8. An address
// too short to hold the bits never matches.
TEST(RouterPkg, NetworkBroadcastAddress) {
  struct Case {
    std::vector<RTS_UI8> addr;
    RTS_UI32 bits;
    bool is;
  } cases[] = {
      {{0x03, 0xFF}, 10, true},  {{0x02, 0xFF}, 10, false}, {{0x01, 0x0A}, 10, false},
      {{0xFF}, 8, true},         {{0xFF, 0xFF}, 16, true},  {{0x7F, 0xFF}, 16, false},
      {{0xFF}, 10, false},  // fewer bytes than bits
  };
  for (Case& c : cases)
    EXPECT_EQ(c.is, IsNetworkBroadcast(c.addr.data(), static_cast<RTS_UI32>(c.addr.size()), c.bits));
}

TEST(RouterPkg, CompareAddresses) {
  std::vector<RTS_UI8> a = {0x00, 0x01, 0x02, 0x03};
  std::vector<RTS_UI8> b = {0x00, 0x01, 0x02, 0x03};
  std::vector<RTS_UI8> c = {0x00, 0x01, 0x02, 0x04};
  // The address points into the vector passed in, so a, b and c must outlive every address built
  // from them.
  auto P = [](RTS_UI32 type, RTS_I32 off, std::vector<RTS_UI8>& w) {
    return PEERADDRESS{type, off, static_cast<RTS_UI32>(w.size() / 2), reinterpret_cast<ADDRESSCOMPONENT*>(w.data())};
  };
  PEERADDRESS x = P(0, 0, a), y = P(0, 0, b), z = P(0, 0, c);
  EXPECT_TRUE(RouterCompareAddresses(&x, &y));
  EXPECT_FALSE(RouterCompareAddresses(&x, &z));
  EXPECT_FALSE(RouterCompareAddresses(&x, nullptr));
  PEERADDRESS r1 = P(1, -1, a), r2 = P(1, -2, b), r3 = P(0, -2, b);
  EXPECT_FALSE(RouterCompareAddresses(&r1, &r2));  // relative: offsets differ
  // Offsets -2 and -1 differ here as well, yet the absolute first address is compared by its words
  // only.
  EXPECT_TRUE(RouterCompareAddresses(&r3, &r1));   // the types are not compared
}

}  // namespace
