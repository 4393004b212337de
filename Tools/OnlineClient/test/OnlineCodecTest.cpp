// The client's own codec against the wire formats: golden bytes of tags,
// the service header, router packages, channel packages and frames, and
// the refusals of malformed input.
#include "OnlineCodec.h"

#include <gtest/gtest.h>

#include <string>

using namespace talo4client;

TEST(OnlineCodec, MbuiMinimalPaddedAndRefused) {
  struct Case {
    uint32_t value;
    size_t width;
    Bytes bytes;
  } cases[] = {
      {0, 0, {0x00}},
      {0x7F, 0, {0x7F}},
      {0x80, 0, {0x80, 0x01}},
      {5, 3, {0x85, 0x80, 0x00}},
      {0xFF7F, 0, {0xFF, 0xFE, 0x03}},
      {0xFFFFFFFF, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const Case& c : cases) {
    Bytes b;
    PutMbui(&b, c.value, c.width);
    EXPECT_EQ(c.bytes, b) << c.value;
    size_t pos = 0;
    uint32_t v = 1;
    ASSERT_TRUE(GetMbui(b, &pos, b.size(), &v));
    EXPECT_EQ(c.value, v);
    EXPECT_EQ(b.size(), pos);
  }
  const Bytes bad[] = {
      {0xFF, 0xFF, 0xFF, 0xFF, 0x1F},        // beyond 32 bits
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x01},  // a sixth group with a value
      {0x80, 0x80},                          // runs past the end
  };
  for (const Bytes& b : bad) {
    size_t pos = 0;
    uint32_t v;
    EXPECT_FALSE(GetMbui(b, &pos, b.size(), &v)) << Hex(b);
  }
}

TEST(OnlineCodec, TagsAreWrittenAlignedAndReadBack) {
  // A data tag: one id byte, a three-byte length holding 4, content, fill.
  EXPECT_EQ(Bytes({0x01, 0x84, 0x80, 0x00, 0x34, 0x12, 0x00, 0x00}), EncodeTags({DataTag(1, {0x34, 0x12})}));
  // A container's id 0x81 takes two bytes; its length two more.
  Bytes doc = EncodeTags({Container(0x81, {DataTag(1, {0x34, 0x12})})});
  EXPECT_EQ(Bytes({0x81, 0x01, 0x88, 0x00, 0x01, 0x84, 0x80, 0x00, 0x34, 0x12, 0x00, 0x00}), doc);

  std::vector<Tag> tags;
  ASSERT_TRUE(DecodeTags(doc, &tags));
  ASSERT_EQ(1u, tags.size());
  EXPECT_TRUE(tags[0].IsContainer());
  ASSERT_EQ(1u, tags[0].tags.size());
  EXPECT_EQ(1u, tags[0].tags[0].id);
  EXPECT_EQ(Bytes({0x34, 0x12, 0x00, 0x00}), tags[0].tags[0].data);

  // 0x101 is a data tag although its first byte is 0x81.
  ASSERT_TRUE(DecodeTags(EncodeTags({DataTag(0x101, {9})}), &tags));
  EXPECT_FALSE(tags[0].IsContainer());
  EXPECT_EQ(0x101u, tags[0].id);

  // The service server's error tag with 769, as the controller writes it.
  ASSERT_TRUE(DecodeTags({0xFF, 0xFE, 0x03, 0x82, 0x80, 0x00, 0x01, 0x03}, &tags));
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0xFF7Fu, tags[0].id);
  EXPECT_EQ(Bytes({0x01, 0x03}), tags[0].data);
  EXPECT_EQ("tag 0xff7f data (2): 01 03\n", FormatTags(tags));
}

TEST(OnlineCodec, MalformedDocumentsAreRefused) {
  struct Case {
    const char* what;
    Bytes doc;
  } cases[] = {
      {"inner length past its container", {0x81, 0x01, 0x84, 0x00, 0x01, 0x88, 0x80, 0x00}},
      {"length past the document", {0x01, 0x85, 0x80, 0x00, 0x00}},
      {"header cut off", {0x01, 0x80}},
      {"length beyond 32 bits", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    std::vector<Tag> tags = {DataTag(5, {})};
    std::string error;
    EXPECT_FALSE(DecodeTags(c.doc, &tags, &error)) << c.what;
    EXPECT_TRUE(tags.empty()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Nesting: containers of containers, one byte of length each, 102 deep.
  Bytes nested;
  for (int i = 0; i < 102; i++) {
    Bytes outer = {0x80};
    PutMbui(&outer, static_cast<uint32_t>(nested.size()));
    outer.insert(outer.end(), nested.begin(), nested.end());
    nested = outer;
  }
  std::vector<Tag> tags;
  EXPECT_FALSE(DecodeTags(nested, &tags));
}

TEST(OnlineCodec, ServiceHeaderBothWays) {
  ServiceHeader h;
  h.serviceGroup = 0x10030001;
  h.serviceId = 5;
  h.sessionId = 7;
  Bytes msg = EncodeService(h, {0xAA, 0xBB, 0xCC, 0xDD});
  EXPECT_EQ(Bytes({0x55, 0xCD, 0x10, 0x00, 0x01, 0x00, 0x05, 0x00, 0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                   0x03, 0x10, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD}),
            msg);
  ServiceHeader d;
  Bytes content;
  ASSERT_TRUE(DecodeService(msg, &d, &content));
  EXPECT_EQ(0x10030001u, d.serviceGroup);
  EXPECT_EQ(Bytes({0xAA, 0xBB, 0xCC, 0xDD}), content);

  // Header size 12: no high word, the content 16 bytes on.
  Bytes short12 = {0x55, 0xCD, 0x0C, 0x00, 0x02, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0x02, 0, 0, 0, 0xEE, 0xFF};
  ASSERT_TRUE(DecodeService(short12, &d, &content));
  EXPECT_EQ(2u, d.serviceGroup);
  EXPECT_EQ(Bytes({0xEE, 0xFF}), content);

  // Content announced past the message.
  msg.pop_back();
  EXPECT_FALSE(DecodeService(msg, &d, &content));
}

TEST(OnlineCodec, RouterPackageGoldenAndRefusals) {
  RouterPackage p;
  p.protocolId = 0x40;
  p.messageId = 3;
  p.receiver = {0x00, 0x01};
  p.sender = {0x00, 0x02};
  p.payload = {0x11, 0x22};
  Bytes pkg = EncodePackage(p);
  EXPECT_EQ(Bytes({0xC5, 0xFB, 0x40, 0x40, 0x03, 0x11, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x11, 0x22}), pkg);
  RouterPackage d;
  ASSERT_TRUE(DecodePackage(pkg, &d));
  EXPECT_EQ(p.receiver, d.receiver);
  EXPECT_EQ(p.sender, d.sender);
  EXPECT_EQ(p.payload, d.payload);
  EXPECT_EQ(1, d.priority);
  EXPECT_EQ(12u, PackageHeaderSize(1, 1));
  EXPECT_EQ(12u, PackageHeaderSize(0, 2));

  Bytes five(pkg.begin(), pkg.begin() + 5), c4 = pkg, hl2 = pkg;
  c4[0] = 0xC4;
  hl2[1] = static_cast<uint8_t>((hl2[1] & 0xF8) | 2);
  EXPECT_FALSE(DecodePackage(five, &d));
  EXPECT_FALSE(DecodePackage(c4, &d));
  EXPECT_FALSE(DecodePackage(hl2, &d));
}

// The CRC, folded and by the tables, equals the bit-by-bit one at every
// length and alignment around the fold's edges (its first 64 bytes, its
// 16-byte steps, the rest left to the tables), and in pieces equals it in
// one go.
TEST(OnlineCodec, Crc32OfEveryLengthAndSplitMatchesTheBitwiseOne) {
  auto bitwise = [](const uint8_t* p, size_t n) {
    uint32_t crc = ~0u;
    for (size_t i = 0; i < n; i++) {
      crc ^= p[i];
      for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  Bytes b(70000);
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i * 37 + (i >> 8) + 11);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
  for (size_t n : {511, 512, 513, 4095, 4096, 4097, 65535, 65536, 65537}) lengths.push_back(n);
  for (size_t at = 0; at < 17; at++)
    for (size_t n : lengths) {
      if (at + n > b.size() || (n > 300 && at % 5 != 0)) continue;
      const uint32_t want = bitwise(b.data() + at, n);
      ASSERT_EQ(want, Crc32(b.data() + at, n)) << at << " " << n;
      ASSERT_EQ(want, Crc32ByTable(b.data() + at, n)) << at << " " << n;
      size_t part = n / 3 + 1 < n ? n / 3 + 1 : n;
      ASSERT_EQ(want, Crc32(b.data() + at + part, n - part, Crc32(b.data() + at, part))) << at << " " << n;
    }
}

TEST(OnlineCodec, ChannelPackages) {
  const char* digits = "123456789";
  EXPECT_EQ(0xCBF43926u, Crc32(reinterpret_cast<const uint8_t*>(digits), 9));

  Bytes open = OpenRequest(0x01020304, 1000, 1);
  ASSERT_EQ(20u, open.size());
  EXPECT_EQ(Bytes({0xC3, 0x00, 0x01, 0x01}), Bytes(open.begin(), open.begin() + 4));
  EXPECT_EQ(0x01020304u, Get32(open, 8));
  EXPECT_EQ(1000u, Get32(open, 12));
  EXPECT_EQ(1, open[16]);
  EXPECT_TRUE(MetaChecksumOk(open));
  open[13] ^= 1;
  EXPECT_FALSE(MetaChecksumOk(open));

  Bytes close = CloseRequest(20, 0);
  EXPECT_EQ(12u, close.size());
  EXPECT_EQ(0xC4, close[0]);
  EXPECT_EQ(20, Get16(close, 8));

  DataBlock b;
  b.flags = kFlagToServer | kFlagFirst;
  b.channelId = 10;
  b.blockNr = 1;
  b.ack = 0;
  b.msgSize = 3;
  b.msgCrc = 0xAABBCCDD;
  b.data = {1, 2, 3};
  Bytes l4 = EncodeBlock(b);
  EXPECT_EQ(Bytes({0x01, 0x81, 0x0A, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 1, 2, 3}), l4);
  DataBlock d;
  ASSERT_TRUE(DecodeBlock(l4, &d));
  EXPECT_EQ(b.data, d.data);
  EXPECT_EQ(3u, d.msgSize);
  EXPECT_EQ(Bytes({0x02, 0x80, 0x0A, 0x00, 0x05, 0, 0, 0}), Ack(10, 5));
  EXPECT_EQ(Bytes({0x03, 0x80, 0x0A, 0x00}), KeepAlive(10));

  Bytes frame = Frame(Bytes(258, 0xAB));
  EXPECT_EQ(262u, frame.size());
  EXPECT_EQ(Bytes({0, 0, 1, 2, 0xAB}), Bytes(frame.begin(), frame.begin() + 5));
}

TEST(OnlineCodec, HexText) {
  Bytes b;
  EXPECT_TRUE(ParseHex("01 84:80-00,3412", &b));
  EXPECT_EQ(Bytes({0x01, 0x84, 0x80, 0x00, 0x34, 0x12}), b);
  EXPECT_FALSE(ParseHex("012", &b));
  EXPECT_FALSE(ParseHex("0x12", &b));
  EXPECT_EQ("01 84", Hex({0x01, 0x84}));
}
