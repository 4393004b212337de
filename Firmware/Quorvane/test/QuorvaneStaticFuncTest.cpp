// The type-plate EEPROM for IEC programs on an EEPROM whose operations
// answer what the test gives: each operation's mapping of the EEPROM's
// results, and -99 without a controller or without an EEPROM.
#include "QuorvaneStaticFunc.h"

#include <gtest/gtest.h>

#include <vector>

#include "Eeprom.h"
#include "QuorvaneTestBoard.h"

using namespace quorvanetest;

namespace {

class ScriptedEeprom final : public CL_Eeprom {
 public:
  int32_t Read(uint32_t, short* pw) override {
    *pw = 0x1234;
    return m_lResult;
  }
  int32_t ReadCRC(uint32_t, char*, uint32_t) override { return m_lResult; }
  int32_t Write(uint32_t, uint16_t) override { return m_lResult; }
  int32_t WriteCRC(uint32_t, char*, uint32_t) override { return m_lResult; }
  int32_t m_lResult = 0;
};

class EepromBoard final : public TestBoard {
 public:
  CL_Eeprom* GetEepromRef() override { return m_pEeprom; }
  CL_Eeprom* m_pEeprom = nullptr;
};

using S = CL_QuorvaneStaticFunc;

TEST_F(QuorvaneFixture, TypePlateResultsAreMappedPerOperation) {
  ScriptedEeprom eeprom;
  EepromBoard* pBoard = nullptr;
  InTask([&] { pBoard = new EepromBoard(); });
  char ac[4] = {};
  int16_t s = 0;
  const auto Results = [&] {
    return std::vector<int>{S::QuorvaneReadEeprom(3, &s), S::QuorvaneReadEepromCRC(3, ac, 4),
                            S::QuorvaneWriteEeprom(3, 7), S::QuorvaneWriteEepromCRC(3, ac, 4)};
  };
  EXPECT_EQ((std::vector<int>{-99, -99, -99, -99}), Results()) << "no EEPROM";
  pBoard->m_pEeprom = &eeprom;
  const struct {
    int32_t lEeprom;
    std::vector<int> vIec;  // read, read with check word, write, write with check word
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {ERR_EEPROM_STARTADDRESS_INVALID, {-2, -2, -2, -2}},
      {ERR_EEPROM_ENDADDRESS_INVALID, {-99, -3, -99, -3}},
      {ERR_EEPROM_NOT_READY, {-99, -99, -3, -4}},
      {ERR_EEPROM_CRC_INVALID, {-99, -4, -99, -99}},
      {-1, {-99, -99, -99, -99}},
      {-1051, {-99, -99, -99, -99}},
  };
  for (const auto& c : cases) {
    eeprom.m_lResult = c.lEeprom;
    EXPECT_EQ(c.vIec, Results()) << c.lEeprom;
  }
  EXPECT_EQ(0x1234, s);
  EXPECT_EQ(-99, S::QuorvaneReadEeprom(3, nullptr)) << "no place for the value";
  InTask([&] { delete pBoard; });
  EXPECT_EQ((std::vector<int>{-99, -99, -99, -99}), Results()) << "no controller";
}

}  // namespace
