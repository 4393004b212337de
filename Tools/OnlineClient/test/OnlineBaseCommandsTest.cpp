// The client's side of the base service group: values parsed from words,
// placed in the request as the controller's writer places them, and
// replies read back, the error envelope's five included.
#include <gtest/gtest.h>

#include "OnlineBaseCommands.h"
#include "OnlineCallCommands.h"

using namespace talo4client;

namespace {

Bytes Request(const std::vector<std::string>& words) {
  std::vector<BaseValue> v;
  std::string error;
  EXPECT_TRUE(ParseBaseValues(words, &v, &error)) << error;
  return EncodeBaseRequest(v);
}

// The request's one value tag: where its content starts and the content.
struct Placed {
  uint32_t id = 0;
  size_t at = 0;
  Bytes content;
};
Placed OnlyValue(const Bytes& req) {
  Placed p;
  size_t pos = 0;
  uint32_t id = 0, len = 0;
  EXPECT_TRUE(GetMbui(req, &pos, req.size(), &id) && GetMbui(req, &pos, req.size(), &len));
  EXPECT_EQ(0x80u, id);
  EXPECT_EQ(0u, pos % 4);
  EXPECT_TRUE(GetMbui(req, &pos, req.size(), &p.id) && GetMbui(req, &pos, req.size(), &len));
  p.at = pos;
  p.content.assign(req.begin() + static_cast<long>(pos), req.begin() + static_cast<long>(pos + len));
  EXPECT_EQ(req.size(), pos + len);
  return p;
}

TEST(OnlineBase, ValuesArePlacedAsTheControllersWriterPlacesThem) {
  struct Case {
    std::string word;
    uint32_t id;
    size_t startMod;
    Bytes content;
  } cases[] = {
      {"i16:-2", 14, 0, {0xFE, 0xFF, 0, 0}},
      {"u16:0x1234", 7, 2, {0x34, 0x12}},
      {"i8:-128", 13, 3, {0x80}},
      {"u8:255", 12, 3, {0xFF}},
      {"s:abc", 2, 1, {'a', 'b', 'c'}},
      {"s:", 2, 0, {}},
      {"x:0102030405060708", 3, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"x:0a0b", 3, 2, {0x0A, 0x0B}},
      {"u32:4294967295", 8, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"i32:-1", 15, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"i64:-9223372036854775808", 16, 0, {0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"u64:18446744073709551615", 9, 0, Bytes(8, 0xFF)},
      {"r32:-0", 10, 0, {0, 0, 0, 0x80}},
      {"r64:1", 11, 0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
  };
  for (const Case& c : cases) {
    Placed p = OnlyValue(Request({c.word}));
    EXPECT_EQ(c.id, p.id) << c.word;
    EXPECT_EQ(c.startMod, p.at % 4) << c.word;
    EXPECT_EQ(c.content, p.content) << c.word;
  }
}

TEST(OnlineBase, ListsCarryTheirCountAndContainersNest) {
  const Bytes req = Request({"[", "u32:5", "{", "s:a", "i8:1", "}", "]"});
  std::vector<Tag> tags;
  std::string error;
  ASSERT_TRUE(DecodeTags(req, &tags, &error)) << error;
  ASSERT_EQ(1u, tags.size());
  ASSERT_EQ(1u, tags[0].tags.size());
  const Tag& list = tags[0].tags[0];
  EXPECT_EQ(0x84u, list.id);
  ASSERT_EQ(3u, list.tags.size());
  EXPECT_EQ(15u, list.tags[0].id);
  EXPECT_EQ(Le32(2), list.tags[0].data);
  EXPECT_EQ(0x85u, list.tags[2].id);
  EXPECT_EQ(2u, list.tags[2].tags.size());

  // The reply of such values reads back as they were written.
  Bytes reply = req;
  reply[0] = 0x81;
  BaseReply r;
  ASSERT_TRUE(DecodeBaseReply(reply, &r, &error)) << error;
  EXPECT_EQ("[ u32:5 { s:\"a\" i8:1 } ]", FormatBaseValues(r.values));
}

TEST(OnlineBase, BadWordsAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"i8:128"}, {"u8:-1"}, {"u16:65536"}, {"i32:x"}, {"q:1"}, {"1"}, {"x:0"}, {"["}, {"]"}, {"{", "]"}, {"u64:-1"}};
  for (const auto& words : bad) {
    std::vector<BaseValue> v;
    std::string error;
    EXPECT_FALSE(ParseBaseValues(words, &v, &error)) << words[0];
    EXPECT_FALSE(error.empty()) << words[0];
  }
}

TEST(OnlineBase, ErrorEnvelopeAndServerRefusalAreRead) {
  std::vector<BaseValue> five;
  std::string error;
  ASSERT_TRUE(ParseBaseValues({"i32:-1", "s:msg", "s:desc\n", "s:fn", "i32:42"}, &five, &error));
  Bytes env = EncodeBaseRequest(five);
  env[0] = 0x82;
  BaseReply r;
  ASSERT_TRUE(DecodeBaseReply(env, &r, &error)) << error;
  EXPECT_TRUE(r.bError);
  EXPECT_EQ(-1, r.code);
  EXPECT_EQ("desc\n", r.description);
  EXPECT_EQ(42, r.line);
  EXPECT_EQ("error -1, message \"msg\", description \"desc\\n\", function \"fn\", line 42", FormatBaseError(r));

  Bytes refused;
  const uint8_t one[] = {1, 0};
  AppendDataTag(&refused, 0xFF7F, one, 2);
  BaseReply rr;
  ASSERT_TRUE(DecodeBaseReply(refused, &rr, &error)) << error;
  EXPECT_TRUE(rr.bRefused);
  EXPECT_EQ(1, rr.refusal);

  Bytes other = env;
  other[0] = 0x83;
  EXPECT_FALSE(DecodeBaseReply(other, &rr, &error));
}

}  // namespace

namespace {

// A descriptor word as the request carries it: code, length, bytes.
std::string DescriptorOf(const std::string& word) {
  std::vector<BaseValue> v;
  std::string error;
  if (!ParseCallRequest("-1", "f", {word}, &v, &error)) return "refused: " + error;
  EXPECT_EQ(3u, v.size());
  if (v.size() != 3 || v[2].items.size() != 1) return "other form";
  const BaseValue& d = v[2].items[0];
  return std::to_string(d.items[0].i) + " " + std::to_string(d.items[1].i) + " " + Hex(d.items[2].bytes);
}

TEST(OnlineBaseCall, DescriptorWordsBecomeTheirStructures) {
  struct Case {
    const char* pcWord;
    std::string sDesc;
  } cases[] = {
      {"ret", "3 4 "},
      {"noret", "0 0 "},
      {"v:42", "1 0 2a 00 00 00"},
      {"v:-1", "1 0 ff ff ff ff"},
      {"v:0xFFFFFFFF", "1 0 ff ff ff ff"},
      {"in:0a0b", "2 0 0a 0b"},
      {"in:\"CLOG\"", "2 0 43 4c 4f 47 00"},
      {"in:\"\"", "2 0 00"},
      {"out:8", "4 8 "},
      {"vout:6", "3 6 "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sDesc, DescriptorOf(c.pcWord)) << c.pcWord;
  for (const char* pcBad : {"v:", "v:0x100000000", "out:-1", "vout:x", "in:0", "in:\"open", "res", "out:2147483648"})
    EXPECT_EQ(0u, DescriptorOf(pcBad).rfind("refused: ", 0)) << pcBad;
  std::vector<BaseValue> v;
  std::string error;
  EXPECT_FALSE(ParseCallRequest("high", "f", {}, &v, &error));
  ASSERT_TRUE(ParseCallRequest("200", "sysClkRateGet", {"ret", "v:1"}, &v, &error));
  EXPECT_EQ(BaseValue::kI32, v[0].kind);
  EXPECT_EQ(200, v[0].i);
  EXPECT_EQ(Bytes({'s', 'y', 's', 'C', 'l', 'k', 'R', 'a', 't', 'e', 'G', 'e', 't'}), v[1].bytes);
  EXPECT_EQ(2u, v[2].items.size());
}

TEST(OnlineBaseCall, EachReplyEntryIsPrintedWithItsCodeAndLength) {
  std::vector<BaseValue> v;
  std::string error;
  ASSERT_TRUE(ParseCallRequest("-1", "f", {"ret", "out:0"}, &v, &error));
  // A reply is a list of the same structures.
  std::vector<BaseValue> reply = {v[2]};
  reply[0].items[0].items[2].bytes = {0xa0, 0x0f, 0, 0};
  std::string text;
  ASSERT_TRUE(FormatCallReply(reply, &text));
  EXPECT_EQ("2 entries\n  code 3 length 4: a0 0f 00 00\n  code 4 length 0:\n", text);
  EXPECT_FALSE(FormatCallReply({}, &text));
  EXPECT_FALSE(FormatCallReply({v[0]}, &text));
}

}  // namespace
