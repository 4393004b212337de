#include <gtest/gtest.h>

#include <string>

#include "NetCalculator.h"

namespace {

using C = CL_NetCalculator;

S_NetCalculatorIPAddr A(const char* pc) {
  S_NetCalculatorIPAddr a{};
  EXPECT_EQ(0, C::ParseIPAddr(pc, &a)) << pc;
  return a;
}

std::string S(const S_NetCalculatorIPAddr& a) {
  char ac[16];
  C::ToString(&a, ac);
  return ac;
}

TEST(NetCalculator, ParsingTakesFourNumbersAndIgnoresWhatFollows) {
  struct Case {
    const char* pcText;
    int32_t lResult;
    int32_t lFields;
    const char* pcAddr;
  };
  const Case aCases[] = {
      {"192.168.0.1", 0, 4, "192.168.0.1"},   {"192.168.0.1xyz", 0, 4, "192.168.0.1"},
      {"192.168.0.1.7", 0, 4, "192.168.0.1"}, {"192.168.0", C::kErrNoAddress, 3, nullptr},
      {"256.1.1.1", C::kErrNoAddress, 4, nullptr}, {"", C::kErrNoAddress, 0, nullptr},
  };
  for (const Case& c : aCases) {
    S_NetCalculatorIPAddr a{1, 2, 3, 4};
    int32_t lFields = -1;
    bool b = true;
    EXPECT_EQ(0, C::IsIPAddr(c.pcText, &a, &lFields, &b)) << c.pcText;
    EXPECT_EQ(c.lFields, lFields) << c.pcText;
    S_NetCalculatorIPAddr out{9, 9, 9, 9};
    EXPECT_EQ(c.lResult, C::ParseIPAddr(c.pcText, &out)) << c.pcText;
    EXPECT_EQ(c.pcAddr != nullptr ? c.pcAddr : "9.9.9.9", S(out)) << c.pcText << ": untouched on failure";
  }
  EXPECT_EQ(C::kErrNull, C::ParseIPAddr(nullptr, nullptr));
}

TEST(NetCalculator, ValidityAndNetmaskRules) {
  bool b;
  C::IsIPAddrValid("0.0.0.0", &b);
  EXPECT_FALSE(b);
  C::IsIPAddrValid("127.0.0.1", &b);
  EXPECT_FALSE(b);
  C::IsIPAddrValid("255.255.255.255", &b);
  EXPECT_TRUE(b);
  uint32_t n = 99;
  EXPECT_EQ(0, C::ToBitCount("0.0.0.0", &n));
  EXPECT_EQ(0u, n);
  for (auto [pc, bits] : {std::pair{"255.240.0.0", 12u}, {"255.255.252.0", 22u}, {"255.255.255.0", 24u},
                          {"255.255.255.254", 31u}}) {
    EXPECT_EQ(0, C::ToBitCount(pc, &n)) << pc;
    EXPECT_EQ(bits, n) << pc;
  }
  EXPECT_EQ(C::kErrNoNetmask, C::ToBitCount("255.255.255.255", &n));
  EXPECT_EQ(C::kErrNoNetmask, C::ToBitCount("255.0.255.0", &n));
  uint32_t ulCount;
  S_NetCalculatorIPAddr m = A("0.0.0.0");
  EXPECT_EQ(0, C::GetHostAddressesCount(&m, 0, &ulCount));
  EXPECT_EQ(0xFFFFFFFEu, ulCount);
  m = A("255.255.255.254");
  EXPECT_EQ(0, C::GetHostAddressesCount(&m, 0, &ulCount));
  EXPECT_EQ(0u, ulCount);
}

TEST(NetCalculator, HostsBroadcastAndIndexesKeepTheReserve) {
  S_NetCalculatorIPAddr net = A("192.168.0.0"), mask = A("255.255.252.0"), out;
  uint32_t n;
  EXPECT_EQ(0, C::GetHostAddressesCount(&mask, 14, &n));
  EXPECT_EQ(1008u, n);
  EXPECT_EQ(0, C::GetBroadcastAddress(&net, &mask, &out));
  EXPECT_EQ("192.168.3.255", S(out));
  EXPECT_EQ(0, C::GetHostAddress(&net, &mask, 14, 1007, &out));
  EXPECT_EQ("192.168.3.240", S(out));
  EXPECT_EQ(C::kErrHostIndex, C::GetHostAddress(&net, &mask, 14, 1008, &out));
  S_NetCalculatorIPAddr host = A("192.168.0.1"), bad = A("255.255.0.255");
  EXPECT_EQ(C::kErrNoNetID, C::GetBroadcastAddress(&host, &mask, &out));
  EXPECT_EQ(C::kErrNoNetmask, C::GetBroadcastAddress(&net, &bad, &out));
  S_NetCalculatorIPAddrRange r;
  ASSERT_EQ(0, C::GetHostAddressRange(&net, &mask, 14, &r));
  char ac[32];
  C::ToString(&r, ac);
  EXPECT_STREQ("192.168.0.1-192.168.3.240", ac);
  r.bValid = 0;
  EXPECT_EQ(C::kErrRange, C::ToString(&r, ac));
}

TEST(NetCalculator, OverlapStepsAndByteOrders) {
  bool b;
  EXPECT_EQ(0, C::IsNetOverlapping("172.16.0.0", "255.255.254.0", "172.16.1.0", "255.255.255.0", &b));
  EXPECT_TRUE(b);
  EXPECT_EQ(0, C::IsNetOverlapping("172.16.0.0", "255.255.254.0", "172.16.2.0", "255.255.255.0", &b));
  EXPECT_FALSE(b);
  EXPECT_EQ(C::kErrHostIndex, C::IsNetOverlapping("172.16.0.0", "255.255.255.254", "10.0.0.0", "255.0.0.0", &b));
  S_NetCalculatorIPAddr out, net = A("172.16.0.0"), mask = A("255.255.255.0");
  C::IncrementNetID(&net, &mask, &out, 1);
  EXPECT_EQ("172.16.1.0", S(out));
  net = A("172.16.8.0"), mask = A("255.255.252.0");
  C::IncrementNetID(&net, &mask, &out, 1);
  EXPECT_EQ("172.16.12.0", S(out));
  C::IncrementNetID(&net, &mask, &out, -1);
  EXPECT_EQ("172.16.4.0", S(out));
  int32_t l;
  C::Compare("10.0.0.1", "9.255.255.255", &l);
  EXPECT_EQ(1, l);
  uint32_t v, w;
  C::ToUINT32LSBOrder("192.168.0.1", &v);
  EXPECT_EQ(0x0100A8C0u, v);
  C::ToUINT32HSBOrder(v, &w);
  EXPECT_EQ(0xC0A80001u, w);
  char ac[16];
  C::ToString(w, ac);
  EXPECT_STREQ("192.168.0.1", ac);
}

TEST(NetCalculator, WithoutTheIpChannelDriverTheMtuIsNotThere) {
  uint16_t uw = 7;
  EXPECT_EQ(-4, C::ReadMTUSerc(&uw));
  EXPECT_EQ(C::kErrNull, C::ReadMTUSerc(nullptr));
  EXPECT_EQ(C::kErrSetMTU, C::SetMTUSerc(1500));  // no serc0 in the table
}

}  // namespace
