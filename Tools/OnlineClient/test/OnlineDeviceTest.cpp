// The device service's side of the client: password scrambling, and the
// replies it reads, refused where their lengths do not hold.
#include "OnlineDevice.h"

#include <gtest/gtest.h>

using namespace talo4client;

namespace {

const std::string kKey = "Kq3.Zr8_Wm5-Tx1Lb7Hv2Pn9Fd4Gs6Jc";

Bytes U16(uint16_t v) {
  Bytes b;
  Put16(&b, v);
  return b;
}

// A name tag's content: byte count, 16-bit characters, terminator.
Bytes Name(const std::u16string& s, uint32_t count = 0xFFFFFFFF) {
  Bytes b;
  Put32(&b, count != 0xFFFFFFFF ? count : static_cast<uint32_t>(s.size() * 2 + 2));
  for (char16_t ch : s) Put16(&b, static_cast<uint16_t>(ch));
  Put16(&b, 0);
  return b;
}

Bytes Str(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

}  // namespace

TEST(OnlineDevice, ScrambledLengthsAndRoundTrip) {
  struct Case {
    size_t chars;
    size_t bytes;
  } cases[] = {{0, 32}, {5, 32}, {31, 32}, {32, 36}, {35, 36}, {36, 40}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chars);
    Bytes password(k.chars, 'p');
    Bytes out, back;
    ASSERT_TRUE(ScramblePassword(password, kKey, 0x12345678, &out));
    EXPECT_EQ(k.bytes, out.size());
    // Only the challenge's lowest byte takes part.
    Bytes other;
    ASSERT_TRUE(ScramblePassword(password, kKey, 0xABCDEF78, &other));
    EXPECT_EQ(out, other);
    // The same call unscrambles: the password, its terminator and zero
    // fill (the bytes it adds beyond them are cut off).
    ASSERT_TRUE(ScramblePassword(out, kKey, 0x78, &back));
    back.resize(k.bytes);
    Bytes expected(password);
    expected.resize(k.bytes, 0);
    EXPECT_EQ(expected, back);
  }
  // Past the password each byte is the key's, the challenge added every
  // fourth byte.
  Bytes out;
  ASSERT_TRUE(ScramblePassword(Bytes{'a', 'b'}, kKey, 0x05, &out));
  EXPECT_EQ(static_cast<uint8_t>('a' ^ static_cast<uint8_t>(kKey[0] + 5)), out[0]);
  EXPECT_EQ(static_cast<uint8_t>(kKey[3]), out[3]);
  EXPECT_EQ(static_cast<uint8_t>(kKey[4] + 5), out[4]);
  EXPECT_FALSE(ScramblePassword(Bytes{'a'}, "too short", 0, &out));
}

TEST(OnlineDevice, IdentificationReplies) {
  Bytes ident = Le32(0x1000);
  Bytes more = Le32(0x10030082);
  ident.insert(ident.end(), more.begin(), more.end());
  more = Le32(0x01220104);
  ident.insert(ident.end(), more.begin(), more.end());
  DeviceIdentity d;
  std::string error;
  Bytes good = EncodeTags({DataTag(5, U16(31)), DataTag(1, ident), DataTag(2, Name(u"KZT")),
                           DataTag(3, Name(u"M\u00e4rz \u20ac")), DataTag(4, Name(u""))});
  ASSERT_TRUE(DecodeIdentifyReply(good, &d, &error)) << error;
  EXPECT_EQ(31, d.checkResult);
  EXPECT_TRUE(d.bIdent);
  EXPECT_EQ(0x10030082u, d.ident.id);
  EXPECT_EQ("KZT", d.deviceName);
  EXPECT_EQ("M\xc3\xa4rz \xe2\x82\xac", d.vendorName);
  EXPECT_EQ("", d.nodeName);

  // The check result alone: the controller could not tell its identity.
  ASSERT_TRUE(DecodeIdentifyReply(EncodeTags({DataTag(5, U16(2))}), &d, &error)) << error;
  EXPECT_EQ(2, d.checkResult);
  EXPECT_FALSE(d.bIdent);

  struct Bad {
    const char* what;
    Bytes reply;
  } bad[] = {
      {"count past the tag", EncodeTags({DataTag(5, U16(0)), DataTag(1, ident), DataTag(2, Name(u"KZT", 400)),
                                         DataTag(3, Name(u"")), DataTag(4, Name(u""))})},
      {"odd count", EncodeTags({DataTag(5, U16(0)), DataTag(1, ident), DataTag(2, Name(u"KZT", 7)),
                                DataTag(3, Name(u"")), DataTag(4, Name(u""))})},
      {"name missing", EncodeTags({DataTag(5, U16(0)), DataTag(1, ident), DataTag(2, Name(u"KZT"))})},
      {"identity short", EncodeTags({DataTag(5, U16(0)), DataTag(1, Le32(1))})},
      {"no check result", EncodeTags({DataTag(1, ident)})},
      {"the server's error tag", EncodeTags({DataTag(0xFF7F, U16(770))})},
      {"not tags", Bytes{0x05, 0x40}},
  };
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(DecodeIdentifyReply(b.reply, &d, &error)) << b.what;
    EXPECT_FALSE(error.empty()) << b.what;
  }
}

TEST(OnlineDevice, LoginAndLogoutReplies) {
  LoginReply r;
  std::string error;
  ASSERT_TRUE(DecodeLoginReply(
      EncodeTags({Container(0x82, {DataTag(0x20, U16(0)), DataTag(0x24, Le32(3)), DataTag(0x21, Le32(0x4711))})}), &r,
      &error))
      << error;
  EXPECT_TRUE(r.LoggedIn());
  EXPECT_EQ(3u, r.features);
  EXPECT_EQ(0x4711u, r.sessionId);

  // The access-error fragment: type and challenge, result, object and right.
  Bytes refused = EncodeTags({DataTag(0x22, Le32(1)), DataTag(0x23, Le32(0xC0FFEE)), Container(0x82, {DataTag(0x20, U16(25))}),
                              Container(0x83, {DataTag(3, Str("Device")), DataTag(8, Le32(1))})});
  ASSERT_TRUE(DecodeLoginReply(refused, &r, &error)) << error;
  EXPECT_TRUE(r.bRefused);
  EXPECT_FALSE(r.bSession);
  EXPECT_FALSE(r.LoggedIn());
  EXPECT_EQ(25, r.result);
  EXPECT_EQ(25, r.error.result);
  EXPECT_EQ("Device", r.error.object);
  EXPECT_EQ(1u, r.error.rights);
  EXPECT_TRUE(r.error.bChallenge);
  EXPECT_EQ(1u, r.error.cryptType);
  EXPECT_EQ(0xC0FFEEu, r.error.challenge);

  // A session tag too short for its number is no session.
  // (Written by hand: the encoder fills every data tag to 4 bytes.)
  const Bytes shortSession = {0x82, 0x01, 0x08, 0x20, 0x02, 0x00, 0x00, 0x21, 0x02, 0x05, 0x00};
  ASSERT_TRUE(DecodeLoginReply(shortSession, &r, &error)) << error;
  EXPECT_FALSE(r.bSession);
  EXPECT_FALSE(r.LoggedIn());

  EXPECT_FALSE(DecodeLoginReply(EncodeTags({DataTag(0xFF7F, U16(770))}), &r, &error));
  EXPECT_NE(std::string::npos, error.find("770")) << error;
  EXPECT_FALSE(DecodeLoginReply(EncodeTags({DataTag(0x21, Le32(5))}), &r, &error));

  uint16_t result = 99;
  ASSERT_TRUE(DecodeLogoutReply(EncodeTags({DataTag(0, U16(2))}), &result, &error)) << error;
  EXPECT_EQ(2, result);
  EXPECT_FALSE(DecodeLogoutReply({}, &result, &error));
}
