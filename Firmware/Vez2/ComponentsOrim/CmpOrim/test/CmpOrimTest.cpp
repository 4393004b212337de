// The main component's I/O driver and the line format of its parameter
// file: interfaces, the reset decision, the I/O copies, the enumeration's
// look-ahead, and the refusal of lines whose sizes would copy outside
// their fields.
#include "CmpOrim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IoDrvOrim.h"
#include "IoMgrParFile.h"

namespace {

class CmpOrimTest : public ::testing::Test {
 protected:
  void TearDown() override { delete m_pDrv; }
  CL_IoDrvOrim* m_pDrv = new CL_IoDrvOrim();
};

TEST_F(CmpOrimTest, QueryInterfaceAnswersItsViewsOnly) {
  struct Case {
    ITFID iid;
    void* expected;
  } cases[] = {
      {0, static_cast<ICmpLogBackend*>(m_pDrv)},       {22, static_cast<ICmpLogBackend*>(m_pDrv)},
      {16, static_cast<ICmpIoDrv*>(m_pDrv)},           {35, static_cast<ICmpIoDrvParameter*>(m_pDrv)},
      {37, static_cast<ICmpEventCallback*>(m_pDrv)},   {57, static_cast<ICmpIoDrvParameter2*>(m_pDrv)},
      {0x2000, static_cast<ICmpOrim*>(m_pDrv)},        {99, nullptr},
  };
  for (const Case& c : cases) {
    RTS_RESULT r = -7;
    EXPECT_EQ(c.expected, m_pDrv->QueryInterface(nullptr, c.iid, &r)) << c.iid;
    EXPECT_EQ(c.expected != nullptr ? ERR_OK : 12, r) << c.iid;
  }
  EXPECT_EQ(7, m_pDrv->iRefCount);
  m_pDrv->iRefCount = 0;
}

TEST_F(CmpOrimTest, SecondInstanceIsRefused) {
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(RTS_INVALID_HANDLE, m_pDrv->IIoDrvCreate(nullptr, 0x2000, 2, &r));
  EXPECT_EQ(17, r);
  IoDrvInfo* pInfo = nullptr;
  EXPECT_EQ(ERR_PARAMETER, m_pDrv->IIoDrvGetInfo(&pInfo));
}

TEST_F(CmpOrimTest, ResetDecision) {
  struct Case {
    uint32_t ulTypes, ulTypesOld;
    bool bFlag;
    bool bReset;
  } cases[] = {
      {5, 5, false, false},            // values changed only
      {5, 6, false, true},             // a new module type
      {5, 0xFFFFFFFFu, false, false},  // configured during the boot
      {5, 5, true, true},              // reset-relevant flag
  };
  for (const Case& c : cases) {
    m_pDrv->m_ulCrcConfigAll = 1;
    m_pDrv->m_ulCrcConfigResetRelevant = c.ulTypes;
    m_pDrv->m_ulCrcConfigResetRelevantOld = c.ulTypesOld;
    m_pDrv->m_bResetRelevant = c.bFlag;
    EXPECT_EQ(c.bReset, m_pDrv->ConfigChangeNeedsReset()) << c.ulTypes << " " << c.ulTypesOld << " " << c.bFlag;
  }
}

TEST_F(CmpOrimTest, ChecksumsTellTypeChangesFromValueChanges) {
  static uint32_t s_ulValue = 1;
  static IoConfigParameter s_par{};
  s_par.dwParameterId = 1;
  Addr32From(&s_ulValue, &s_par.dwValue);
  s_par.wLen = 32;
  IoConfigConnector c[1] = {};
  c[0].wType = 0x8039;
  c[0].dwNumOfParameters = 1;
  c[0].pParameterList.set(&s_par);
  m_pDrv->ICalcCrcConfigAll(c, 1);
  s_ulValue = 2;
  m_pDrv->ICalcCrcConfigAll(c, 1);
  EXPECT_FALSE(m_pDrv->ConfigChangeNeedsReset());
  EXPECT_NE(m_pDrv->m_ulCrcConfigParaAll, m_pDrv->m_ulCrcConfigParaAllOld);
  c[0].wType = 0x8084;
  m_pDrv->ICalcCrcConfigAll(c, 1);
  EXPECT_TRUE(m_pDrv->ConfigChangeNeedsReset());
}

TEST_F(CmpOrimTest, InputCopyTakesBytesFromDeviceMemoryAtTheBitOffset) {
  static uint8_t s_device[8];
  static uint8_t s_iec[4];
  static IoConfigParameter s_par{};
  static IoConfigChannelMap s_ch[2];
  const uint8_t init[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  memcpy(s_device, init, sizeof s_device);
  memset(s_iec, 0, sizeof s_iec);
  Addr32From(s_device, &s_par.dwDriverSpecific);
  s_ch[0] = IoConfigChannelMap{};
  s_ch[0].pParameter.set(&s_par);
  s_ch[0].pbyIecAddress.set(s_iec);
  s_ch[0].wParameterBitOffset = 16;
  s_ch[0].wSize = 16;
  s_ch[1] = s_ch[0];
  s_ch[1].pbyIecAddress.set(s_iec + 2);
  s_ch[1].wSize = 1;  // fewer than 8 bits: nothing
  IoConfigConnectorMap map{};
  map.dwNumOfChannels = 2;
  map.pChannelMapList.set(s_ch);
  EXPECT_EQ(ERR_OK, m_pDrv->IIoDrvReadInputs(&map, 1));
  EXPECT_EQ(3, s_iec[0]);
  EXPECT_EQ(4, s_iec[1]);
  EXPECT_EQ(0, s_iec[2]);
  s_iec[0] = 0xAA;
  EXPECT_EQ(ERR_OK, m_pDrv->IIoDrvWriteOutputs(&map, 1));
  EXPECT_EQ(0xAA, s_device[2]);
  EXPECT_EQ(ERR_PARAMETER, m_pDrv->IIoDrvReadInputs(nullptr, 1));
  EXPECT_EQ(ERR_PARAMETER, m_pDrv->IIoDrvWriteOutputs(nullptr, 1));
}

// Three connectors: a maker's, one whose address parameter has no value,
// another maker's.
TEST_F(CmpOrimTest, EnumerationSkipsConnectorsWithoutAddressAndLooksAhead) {
  static S_LogicalAddress s_st[3] = {{0x8039, 0, 0}, {0x8039, 1, 0}, {0x8039, 2, 0}};
  static IoConfigParameter s_pars[3];
  static IoConfigConnector s_c[3];
  for (int i = 0; i < 3; i++) {
    s_pars[i] = IoConfigParameter{};
    s_pars[i].dwParameterId = CMPORIM_PAR_STLOGADR;
    if (i != 1) Addr32From(&s_st[i], &s_pars[i].dwValue);
    s_c[i] = IoConfigConnector{};
    s_c[i].wType = 0x8039;
    s_c[i].dwNumOfParameters = 1;
    s_c[i].pParameterList.set(&s_pars[i]);
  }
  m_pDrv->m_pConnectorList = s_c;
  m_pDrv->m_lConnectorCount = 3;
  S_LogicalAddress stGot{}, stNext{};
  IoConfigConnector* p = nullptr;
  EXPECT_TRUE(m_pDrv->GetConnectorWithStLogicalAddress(&stGot, &p, false, &stNext));
  EXPECT_EQ(&s_c[0], p);
  EXPECT_EQ(2u, stNext.ulInstance);
  EXPECT_TRUE(m_pDrv->GetConnectorWithStLogicalAddress(&stGot, &p, true, nullptr));
  EXPECT_EQ(&s_c[2], p);
  EXPECT_FALSE(m_pDrv->GetConnectorWithStLogicalAddress(&stGot, &p, false, nullptr));
  EXPECT_EQ(2u, stGot.ulInstance);
  EXPECT_FALSE(m_pDrv->GetConnectorWithStLogicalAddress(&stGot, &p, false, nullptr));
  m_pDrv->m_pConnectorList = nullptr;
  m_pDrv->m_lConnectorCount = 0;
}

TEST(IoParFile, RecordLineAndBackByteExact) {
  IoMgrParameterEntry e{0x8012, 0, 5, 32, 0, 0};
  const uint32_t ul = 0x12345678;
  EXPECT_EQ("32786, 0, 5, 32, 0, 12345678\n", IoParRecordLine(e, reinterpret_cast<const RTS_UI8*>(&ul)));
  const uint64_t ull = 0x0102030405060708ull;
  IoMgrParameterEntry e64{0x8039, 1, 7, 64, 0, 0};
  std::string s = IoParRecordLine(e64, reinterpret_cast<const RTS_UI8*>(&ull));
  EXPECT_EQ("32825, 1, 7, 64, 0, 0102030405060708\n", s);
  s.pop_back();
  IoMgrParameterEntry back{};
  uint64_t ullBack = 0;
  ASSERT_TRUE(IoParParseRecord(s.data(), &back, reinterpret_cast<RTS_UI8*>(&ullBack), sizeof ullBack));
  EXPECT_EQ(ull, ullBack);
  EXPECT_EQ(64u, back.ulBitSize);
  EXPECT_EQ(";Parameter storage\n;ConfigApplication=\n\nModuleType, Instance, ParameterId, BitSize, BitOffset, Value\n",
            IoParHeader(""));
}

// Lines whose fields are missing or whose value does not match its size
// are refused, never read past.
TEST(IoParFile, BadLinesAreRefused) {
  const char* bad[] = {
      "32786, 0, 5",                     // fewer than six fields
      "32786, 0, 5, 32, 0, 1234",        // too few digits
      "32786, 0, 5, 32, 0, 1234567890",  // too many digits
      "32786, 0, 5, -8, 0, ",            // negative size
      "32786, 0, 5, 32, 0, 1234567g",    // no hexadecimal digit
      "32786, x, 5, 32, 0, 12345678",    // no number
      "32786, 0, 5, 800, 0, ",           // value larger than the buffer
  };
  for (const char* pc : bad) {
    std::string s(pc);
    IoMgrParameterEntry e{};
    uint8_t ab[8] = {};
    EXPECT_FALSE(IoParParseRecord(s.data(), &e, ab, sizeof ab)) << pc;
  }
  std::string one = "32786, 0, 5, 1, 9, ";
  IoMgrParameterEntry e{};
  uint8_t ab[4] = {};
  EXPECT_TRUE(IoParParseRecord(one.data(), &e, ab, sizeof ab)) << "a one-bit line of an older file";
  EXPECT_EQ(9u, e.ulBitOffset);
  std::string odd = "32786, 0, 5, 1, 9, 02";
  EXPECT_FALSE(IoParParseRecord(odd.data(), &e, ab, sizeof ab)) << "a one-bit value is two bytes at offset 9";
}

// A one-bit value keeps the bytes up to the one holding its bit, in the
// file too, so that the bit survives a restart.
TEST(IoParFile, BitValuesRoundTrip) {
  struct Case {
    uint32_t ulOffset;
    uint32_t ulValue;
    const char* pszLine;
  };
  const Case cases[] = {
      {0, 0x01, "32786, 0, 5, 1, 0, 01\n"},
      {9, 0x0200, "32786, 0, 5, 1, 9, 0200\n"},
      {31, 0x80000000, "32786, 0, 5, 1, 31, 80000000\n"},
  };
  for (const Case& c : cases) {
    IoMgrParameterEntry e{0x8012, 0, 5, 1, c.ulOffset, 0};
    std::string s = IoParRecordLine(e, reinterpret_cast<const RTS_UI8*>(&c.ulValue));
    EXPECT_EQ(c.pszLine, s);
    IoMgrParameterEntry back{};
    uint32_t ul = 0;
    ASSERT_TRUE(IoParParseRecord(s.data(), &back, reinterpret_cast<RTS_UI8*>(&ul), sizeof ul)) << c.pszLine;
    EXPECT_EQ(c.ulValue, ul) << c.pszLine;
  }
}

TEST(IoParFile, GetNextValueStopsAtTheEndOfTheText) {
  char ac[] = "1, 2";
  char* p = ac;
  bool b = false;
  EXPECT_STREQ("1", IoParGetNextValue(&p, &b));
  EXPECT_TRUE(b);
  EXPECT_STREQ("2", IoParGetNextValue(&p, &b));
  EXPECT_TRUE(b);
  EXPECT_STREQ("", IoParGetNextValue(&p, &b));
  EXPECT_FALSE(b);
  EXPECT_EQ(ac + 4, p);
}

}  // namespace
