// The client's Sercos III commands: IDNs in their written forms, and the
// requests' values with the arguments refused before anything is sent.
#include <gtest/gtest.h>

#include "OnlineSercosCommands.h"

using namespace talo4client;

namespace {

TEST(OnlineSercosCommands, IdnsAreNumbersOrTheirWrittenForm) {
  struct Case {
    const char* pcText;
    bool bOk;
    uint32_t ulIdn;
  } const kCases[] = {
      {"S-0-1040", true, 0x410},  {"P-0-1031", true, 0x8407}, {"S-0-0010", true, 10},
      {"p-7-4095", true, 0xFFFF}, {"S-1-0001", true, 0x1001}, {"0x410", true, 0x410},
      {"1040", true, 1040},       {"S-8-1", false, 0},        {"S-0-4096", false, 0},
      {"S-0-", false, 0},         {"X-0-1", false, 0},        {"S-0-1x", false, 0},
      {"S--1-1", false, 0},       {"-1", false, 0},           {"0x100000000", false, 0},
      {"", false, 0},
  };
  for (const Case& c : kCases) {
    uint32_t ul = 0xDEAD;
    EXPECT_EQ(c.bOk, ParseSercosIdn(c.pcText, &ul)) << c.pcText;
    if (c.bOk) { EXPECT_EQ(c.ulIdn, ul) << c.pcText; }
  }
}

TEST(OnlineSercosCommands, RequestsCarryTheServicesValuesInOrder) {
  std::vector<BaseValue> v;
  std::string error;
  ASSERT_TRUE(SercosReadRequest({"1", "S-0-1040", "5", "2"}, &v, &error)) << error;
  ASSERT_EQ(4u, v.size());
  EXPECT_EQ(BaseValue::kU16, v[0].kind);
  EXPECT_EQ(1u, v[0].u);
  EXPECT_EQ(BaseValue::kU32, v[1].kind);
  EXPECT_EQ(0x410u, v[1].u);
  EXPECT_EQ(BaseValue::kI32, v[2].kind);
  EXPECT_EQ(5, v[2].i);
  EXPECT_EQ(BaseValue::kU16, v[3].kind);
  EXPECT_EQ(2u, v[3].u);

  ASSERT_TRUE(SercosWriteRequest({"1", "P-0-1031", "5", "78563412"}, &v, &error)) << error;
  ASSERT_EQ(5u, v.size());
  EXPECT_EQ(BaseValue::kBytes, v[3].kind);
  EXPECT_EQ((Bytes{0x78, 0x56, 0x34, 0x12}), v[3].bytes);
  EXPECT_EQ(4u, v[4].u);  // the length defaults to the bytes'
  ASSERT_TRUE(SercosWriteRequest({"1", "P-0-1031", "5", "-", "0"}, &v, &error)) << error;
  EXPECT_TRUE(v[3].bytes.empty());
  EXPECT_EQ(0u, v[4].u);
  // A length beyond the bytes is the controller's to refuse.
  ASSERT_TRUE(SercosWriteRequest({"1", "P-0-1031", "5", "01", "4"}, &v, &error)) << error;
  EXPECT_EQ(4u, v[4].u);
}

TEST(OnlineSercosCommands, BadArgumentsAreRefusedWithTheirReason) {
  struct Case {
    bool bRead;
    std::vector<std::string> args;
    const char* pcReason;
  } const kCases[] = {
      {true, {"65536", "S-0-1040", "5", "2"}, "not a topological address: 65536"},
      {true, {"1", "S-9-1040", "5", "2"}, "not an IDN: S-9-1040"},
      {true, {"1", "S-0-1040", "x", "2"}, "not an element type: x"},
      {true, {"1", "S-0-1040", "5", "65536"}, "not a maximum length: 65536"},
      {false, {"1", "P-0-1031", "5", "7"}, "not hex bytes: 7"},
      {false, {"1", "P-0-1031", "5", "00", "-1"}, "not a length: -1"},
  };
  for (const Case& c : kCases) {
    std::vector<BaseValue> v;
    std::string error;
    EXPECT_FALSE(c.bRead ? SercosReadRequest(c.args, &v, &error) : SercosWriteRequest(c.args, &v, &error));
    EXPECT_EQ(c.pcReason, error);
  }
  int lMin = 0, lMax = 0;
  EXPECT_TRUE(SercosCommandArgs("base-sercos-write", &lMin, &lMax));
  EXPECT_EQ(4, lMin);
  EXPECT_EQ(5, lMax);
  EXPECT_FALSE(SercosCommandArgs("base-sercos", &lMin, &lMax));
}

}  // namespace
