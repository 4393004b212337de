/*
 * Checks the IPv4 calculator's results and error codes through its static functions, then the text
 * and return values of its shell functions. A turns dotted text into an address and S turns one
 * back, so expected addresses can be written as text. Printed runs a shell function with standard
 * output captured. The last test moves the debug log to a queue of its own through DebugLines and
 * checks which lines a level lets through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DebugLines.h"
#include "NetCalculator.h"

namespace {

using C = CL_NetCalculator;

// A failed parse marks the test as failed but lets it go on, with an address that started as all
// zeros.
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
    // The scan returns 0 even for text that is no address and reports how many numbers it read: 3
    // for 192.168.0, but 4 for 256.1.1.1. The refusal comes from ParseIPAddr below.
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
  // A start value other than 0 shows that the zero for a mask without ones is really written.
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
  // 2^32 addresses less the network and the broadcast address, which still fits 32 bits.
  EXPECT_EQ(0xFFFFFFFEu, ulCount);
  m = A("255.255.255.254");
  EXPECT_EQ(0, C::GetHostAddressesCount(&m, 0, &ulCount));
  // Two addresses less the same two leave 0, which is a count and no error.
  EXPECT_EQ(0u, ulCount);
}

TEST(NetCalculator, HostsBroadcastAndIndexesKeepTheReserve) {
  S_NetCalculatorIPAddr net = A("192.168.0.0"), mask = A("255.255.252.0"), out;
  uint32_t n;
  // 22 mask bits leave 1024 addresses; without network, broadcast and the reserve of 14 there are
  // 1008.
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
  // Two addresses of up to 15 characters, the dash and the terminator need all 32 bytes.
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
  // A network without a single host gives an error here instead of a plain false.
  EXPECT_EQ(C::kErrHostIndex, C::IsNetOverlapping("172.16.0.0", "255.255.255.254", "10.0.0.0", "255.0.0.0", &b));
  S_NetCalculatorIPAddr out, net = A("172.16.0.0"), mask = A("255.255.255.0");
  C::IncrementNetID(&net, &mask, &out, 1);
  EXPECT_EQ("172.16.1.0", S(out));
  // One step is the size of the network: 1024 addresses, or 4 in the third number, so 8 becomes
  // 12, and a step of -1 gives 4.
  net = A("172.16.8.0"), mask = A("255.255.252.0");
  C::IncrementNetID(&net, &mask, &out, 1);
  EXPECT_EQ("172.16.12.0", S(out));
  C::IncrementNetID(&net, &mask, &out, -1);
  EXPECT_EQ("172.16.4.0", S(out));
  int32_t l;
  // The order is that of the numbers; compared as text, the 9 would come out greater.
  C::Compare("10.0.0.1", "9.255.255.255", &l);
  EXPECT_EQ(1, l);
  uint32_t v, w;
  // The first number goes into the lowest byte, so C0 A8 00 01 reads 0x0100A8C0; the call after it
  // swaps the bytes back.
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
  // The driver is missing here too, so this code shows that a null pointer is reported ahead of
  // that.
  EXPECT_EQ(C::kErrNull, C::ReadMTUSerc(nullptr));
  EXPECT_EQ(C::kErrSetMTU, C::SetMTUSerc(1500));  // no serc0 in the table
}

// What a shell function prints to standard output.
std::string Printed(const std::function<int()>& f, int* plResult = nullptr) {
  // GoogleTest allows one capture of standard output at a time, so f must not call Printed itself.
  testing::internal::CaptureStdout();
  const int lResult = f();
  if (plResult != nullptr) *plResult = lResult;
  return testing::internal::GetCapturedStdout();
}

TEST(NetCalculatorShell, BaseSplitAndHostCount) {
  EXPECT_EQ(Printed([] { return NetCalculatorShowIPAddrBase("192.168.5.1"); }),
            "ucNet1=192, ucHost1=0, ucByte1=192;\n"
            "ucNet2=168, ucHost2=0, ucByte2=168;\n"
            "ucNet3=4, ucHost3=1, ucByte3=5;\n"
            "ucNet4=0, ucHost4=1, ucByte4=1;\n");
  struct Case {
    const char* pcMask;
    int lResult;
    const char* pcPrinted;
  } aCases[] = {
      {"255.255.255.0", 0, "GetHostAddressesCount(\"255.255.255.0\")=254;\n"},
      {"255.255.255.254", 0, "GetHostAddressesCount(\"255.255.255.254\")=0;\n"},
      {"abc", -6206, "ParseIPAddr(pszNetmask=\"abc\") failed... lRet=-6206;\n"},
      {nullptr, -6201, "ParseIPAddr(pszNetmask=\"NULL\") failed... lRet=-6201;\n"},
      {"255.0.255.0", -6204, "GetHostAddressesCount(\"255.0.255.0\") failed... lRet=-6204;\n"},
  };
  for (const Case& c : aCases) {
    // No case returns 1, so an expected 0 has to come from the function.
    int lResult = 1;
    EXPECT_EQ(c.pcPrinted, Printed([&] { return NetCalculatorShowHostaddressCount(c.pcMask); }, &lResult));
    EXPECT_EQ(c.lResult, lResult);
  }
  int lResult = 0;
  EXPECT_EQ("ParseIPAddr(pszIPAddr=\"192.168\") failed... lRet=-6206;\n",
            Printed([] { return NetCalculatorShowIPAddrBase("192.168"); }, &lResult));
  EXPECT_EQ(-6206, lResult);
}

TEST(NetCalculatorShell, TheWorkedExample) {
  const std::string s = Printed(NetCalculatorShow);
  // Each line is looked up by itself, so neither the order nor the text between them is checked.
  for (const char* pcLine : {
           "IPAddr=\"192.168.5.1\", ulValue=0xC0A80501, ucAddr1=192, ucAddr2=168, ucAddr3=5, ucAddr4=1;\n",
           "IsNetID(\"192.168.5.1\", \"255.255.252.0\")=FALSE;\n",
           "IsNetID(\"192.168.0.0\", \"255.255.252.0\")=TRUE;\n",
           "ucNet3=4, ucHost3=1, ucByte3=5;\n",
           "GetHostAddressesCount(\"255.255.252.0\", 14)=1008;\n",
           "GatewayIndex=0, GatewayIP=\"192.168.0.1\";\n",
           "BroadcastIndex=1009, Broadcast=\"192.168.3.255\";\n",
           "IsNetmask(\"255.255.252.0\")=TRUE;\n",
           "IsNetmask(\"192.168.5.1\")=FALSE;\n",
           "ToUINT32LSBOrder(\"192.168.0.1\")=0x0100A8C0, ToUINT32HSBOrder()=0xC0A80001;\n",
       })
    EXPECT_NE(std::string::npos, s.find(pcLine)) << pcLine;
  // The leading line break makes the address a whole line, and it has to be the last one.
  EXPECT_TRUE(s.ends_with("\n192.168.0.1\n")) << s;
}

TEST(NetCalculatorShell, TextChecks) {
  struct Case {
    const char* pcText;
    const char* pcFirst;
    const char* pcScan;
  } aCases[] = {
      {"192.168.0.1", "IsIPAddrValid(\"192.168.0.1\", &lFields, &bValid)=0, lFields=4, bValid=TRUE;\n",
       "IsIPAddr(\"192.168.0.1\")=0, lFields=4, ucAddr1=192, ucAddr2=168, ucAddr3=0, ucAddr4=1, bResult=TRUE;\n"},
      {"127.0.0.1", "IsIPAddrValid(\"127.0.0.1\", &lFields, &bValid)=0, lFields=4, bValid=FALSE;\n",
       "IsIPAddr(\"127.0.0.1\")=0, lFields=4, ucAddr1=127, ucAddr2=0, ucAddr3=0, ucAddr4=1, bResult=TRUE;\n"},
      {"10.1", "IsIPAddrValid(\"10.1\", &lFields, &bValid)=-6206, lFields=2, bValid=FALSE;\n",
       "IsIPAddr(\"10.1\")=0, lFields=2, ucAddr1=0, ucAddr2=0, ucAddr3=0, ucAddr4=0, bResult=FALSE;\n"},
  };
  for (const Case& c : aCases) {
    const std::string s = Printed([&] { return netcalculator_test(c.pcText); });
    EXPECT_EQ(0u, s.find(c.pcFirst)) << s;
    EXPECT_NE(std::string::npos, s.find(c.pcScan)) << s;
  }
  EXPECT_NE(std::string::npos, Printed([] { return netcalculator_test(nullptr); }).find("=-6201"));
}

TEST(NetCalculatorShell, EntryAndExitAtLevelFiveValuesAtEight) {
  S_NetCalculatorIPAddr a{};
  {
    // One DebugLines lives at a time: its destructor switches the debug log off and sets the
    // module's level to 0, which would silence a second one.
    DebugLines lines(122, 1, 5);
    EXPECT_EQ(0, C::ParseIPAddr("10.0.0.1", &a));
    const std::string s = lines.Take();
    EXPECT_EQ(0u, s.find("ENTRY ")) << s;
    EXPECT_NE(std::string::npos, s.find("ParseIPAddr")) << s;
    EXPECT_NE(std::string::npos, s.find("\nEXIT  ")) << s;
    EXPECT_EQ(std::string::npos, s.find("lTokenCount")) << s;  // a level-8 line
    EXPECT_EQ(0, C::ToIPAddr(0x0A000002u, &a));
    // The Take above emptied the queue, so these lines belong to ToIPAddr alone.
    EXPECT_NE(std::string::npos, lines.Take().find("ToIPAddr")) << s;
  }
  {
    DebugLines lines(122, 1, 8);
    EXPECT_EQ(0, C::ToIPAddr(0x0A000002u, &a));
    EXPECT_NE(std::string::npos, lines.Take().find("ucAddr1=10, ucAddr2=0, ucAddr3=0, ucAddr4=2;\n"));
  }
  {
    // One level below entry and exit, the same call leaves the queue empty.
    DebugLines lines(122, 1, 4);
    EXPECT_EQ(0, C::ParseIPAddr("10.0.0.1", &a));
    EXPECT_EQ("", lines.Take());
  }
}

}  // namespace
