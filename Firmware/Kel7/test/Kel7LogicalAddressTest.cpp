// Packing and unpacking logical addresses, comparison and validity.
#include <gtest/gtest.h>

#include "Kel7Identifizierbar.h"
#include "Kel7TestObjects.h"

namespace {

using K = CL_Kel7Identifizierbar;

S_LogicalAddress adr(uint32_t t, uint32_t i, uint32_t p) { return S_LogicalAddress{t, i, p}; }

bool same(S_LogicalAddress a, S_LogicalAddress b) { return K::CompareStLogicalAddress(a, b); }

TEST(Kel7LogicalAddress, Packing) {
  struct Case {
    S_LogicalAddress st;
    uint32_t ulPacked;
  };
  const Case cases[] = {
      {adr(0x8084, 3, 5), 0x84040005},
      {adr(0x8084, 0xFFFFFFFF, 6), 0x84000006},
      {adr(0x1000, 0, 88), 0x82010058},
      {adr(0x8084, 254, 88), 0x84FF0058},
      {adr(0x8084, 255, 88), 0xFFFFFFFF},
      {adr(0x8084, 3, 0x10000), 0xFFFFFFFF},
      {adr(0x0084, 3, 5), 0xFFFFFFFF},
      {adr(0x8084, 3, 0xFFFFFFFF), 0x84040000},
      {adr(0x8082, 0, 1), 0x82010001},
      {adr(0, 5, 88), 0},
      {adr(0x8000, 5, 88), 0},
      {adr(0xFFFFFFFF, 3, 5), 0xFF040005},
      {adr(0x18084, 3, 5), 0x84040005},
      {adr(0x8184, 3, 5), 0x84040005},
      {adr(0x8084, 0xFFFFFFFE, 5), 0xFFFFFFFF},
      {cstLogicalAddressInvalid, 0xFFFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(K::StLogicalAddressToLogAdr(c.st)), c.ulPacked)
        << std::hex << c.st.ulModuleType << " " << c.st.ulInstance << " " << c.st.ulParameterId;
}

TEST(Kel7LogicalAddress, Unpacking) {
  struct Case {
    uint32_t ulPacked;
    S_LogicalAddress st;
  };
  const Case cases[] = {
      {0x84040005, adr(0x8084, 3, 5)},         {0x84000006, adr(0x8084, 0xFFFFFFFF, 6)},
      {0x82010058, adr(0x1000, 0, 88)},        {0x82010001, adr(0x1000, 0, 1)},
      {0, adr(0, 0xFFFFFFFF, 0)},              {0xFFFFFFFF, cstLogicalAddressInvalid},
      {0xFF040005, adr(0x80FF, 3, 5)},         {0x84FF0058, adr(0x8084, 254, 88)},
  };
  for (const Case& c : cases) {
    S_LogicalAddress st = K::LogAdrToStLogicalAddress(static_cast<int32_t>(c.ulPacked));
    EXPECT_TRUE(same(st, c.st)) << std::hex << c.ulPacked << " -> " << st.ulModuleType << " " << st.ulInstance
                                << " " << st.ulParameterId;
  }
}

TEST(Kel7LogicalAddress, UnpackThenPackKeepsEveryValueWithATypeByte) {
  for (uint32_t v : {0x84040005u, 0x01000000u, 0x82FF1234u, 0xFE00FFFFu, 0x7F7F7F7Fu})
    EXPECT_EQ(static_cast<uint32_t>(K::StLogicalAddressToLogAdr(K::LogAdrToStLogicalAddress(static_cast<int32_t>(v)))),
              v)
        << std::hex << v;
  EXPECT_EQ(K::StLogicalAddressToLogAdr(K::LogAdrToStLogicalAddress(0x00040005)), 0);
}

TEST(Kel7LogicalAddress, ComparisonsAndTheInvalidAddress) {
  EXPECT_TRUE(K::CompareStLogicalAddressObjIdent(adr(0x8084, 3, 5), adr(0x8084, 3, 7)));
  EXPECT_FALSE(K::CompareStLogicalAddress(adr(0x8084, 3, 5), adr(0x8084, 3, 7)));
  EXPECT_FALSE(K::CompareStLogicalAddressObjIdent(adr(0x8084, 3, 5), adr(0x8084, 4, 5)));
  EXPECT_EQ(CompareStLogicalAddressIec(adr(1, 2, 3), adr(1, 2, 3)), 1);
  EXPECT_EQ(CompareStLogicalAddressIec(adr(1, 2, 3), adr(1, 2, 4)), 0);
  S_LogicalAddress st = adr(1, 2, 3);
  K::SetLogicalAddressInValid(st);
  EXPECT_TRUE(same(st, cstLogicalAddressInvalid));
  EXPECT_TRUE(same(K::SetStLogicalAddressToReturnValue(adr(4, 5, 6)), adr(4, 5, 6)));
  EXPECT_EQ(StLogicalAddressToLogAdrIec(adr(0x8084, 3, 5)), static_cast<int32_t>(0x84040005));
  EXPECT_TRUE(same(LogAdrToStLogicalAddressIec(0x000000), adr(0, 0xFFFFFFFF, 0)));
}

// Doubles of the connector lookup and the registry.
bool s_bConnector = false;

// A registry that holds an object under type byte 0x84 only.
struct TestRegistry : TestObj {
  TestRegistry() : TestObj(0x02010000) {}
  CL_Kel7ParZugriffe* ErmittleInstanzVonLogAdr(int lLogAdr) override {
    m_lAsked = lLogAdr;
    return (lLogAdr >> 24 & 0xFF) == 0x84 ? this : nullptr;
  }
  int32_t m_lAsked = 0;
};

class Kel7ValidityTest : public ::testing::Test {
 protected:
  void SetUp() override { s_bConnector = false; }
  void TearDown() override {
    K::m_pfnConnectorFromLogAddr = nullptr;
    K::m_pObjVerwRegistry = nullptr;
  }
  TestRegistry m_registry;
};

TEST_F(Kel7ValidityTest, NothingIsValidWithoutConnectorsOrRegistry) {
  EXPECT_FALSE(K::IsLogicalAddressValid(adr(0x8084, 3, 5)));
  EXPECT_EQ(IsStLogicalAddressValidIec(adr(0x8084, 3, 5)), 0);
}

TEST_F(Kel7ValidityTest, ConnectorFirstThenTheRegistryByPackedAddress) {
  K::m_pfnConnectorFromLogAddr = [](const S_LogicalAddress&) { return s_bConnector; };
  K::m_pObjVerwRegistry = &m_registry;
  EXPECT_TRUE(K::IsLogicalAddressValid(adr(0x8084, 3, 5)));
  EXPECT_EQ(m_registry.m_lAsked, static_cast<int32_t>(0x84040005));
  EXPECT_EQ(IsStLogicalAddressValidIec(adr(0x8085, 0, 1)), 0);
  s_bConnector = true;
  EXPECT_TRUE(K::IsLogicalAddressValid(adr(0x8085, 0, 1)));
  // The invalid address never, whatever the lookups say.
  EXPECT_FALSE(K::IsLogicalAddressValid(cstLogicalAddressInvalid));
}

}  // namespace
