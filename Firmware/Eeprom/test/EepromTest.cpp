// The NVRAM size and the hardware-code parameters taken from a type
// plate: permitted and refused sizes, reports now or deferred, and the
// plate's text fields cut at their ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DiagTestDoubles.h"
#include "Eeprom.h"
#include "EepromNvramBase.h"
#include "EepromSerialHWCodeBase.h"
#include "ErrorController.h"
#include "Kel7ObjMitPar.h"
#include "Kel7StringPar.h"

namespace {

constexpr uint32_t kBit = 7;
constexpr int32_t kOwner = 0x82010000;
const UserError kErrors[32] = {
    {kBit, 174, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {8, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

// A plate with the fields a test sets.
CL_Eeprom* Plate(uint16_t wPart1, const char* pcHw = "", const char* pcSn = "") {
  auto* p = new CL_Eeprom();
  S_EepromTypePlate st{};
  st.wNVRamPart1 = wPart1;
  memcpy(st.pcHWCode, pcHw, std::min(strlen(pcHw), sizeof st.pcHWCode));
  memcpy(st.pcSerialNumber, pcSn, std::min(strlen(pcSn), sizeof st.pcSerialNumber));
  memcpy(p->m_aucTypePlate, &st, sizeof st);
  return p;
}

class Sizes : public CL_EepromNvramBase {
 public:
  Sizes(CL_Eeprom* pEeprom, CL_ErrorController* pErr, bool bInsertNow)
      : CL_EepromNvramBase(kBit, bInsertNow), m_pEeprom(pEeprom), m_pErr(pErr) {}
  CL_ErrorController* GetErrorControllerBaseRef() override { return m_pErr; }
  CL_Eeprom* GetEepromRef() override { return m_pEeprom; }
  int32_t GetNvramSizeArrayLength() override { return 4; }
  int32_t GetNvramSizeOfIndex(int32_t i) override {
    static const int32_t al[4] = {256, 128, 512, 1024};
    return al[i];
  }
  CL_Eeprom* m_pEeprom;
  CL_ErrorController* m_pErr;
};

class EepromTest : public diagtest::DiagFixture {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    DiagFixture::SetUp();
    InTask([this] { m_pErr = new CL_ErrorController(kErrors, kOwner); });
    diagtest::TakeMessages();
  }
  void TearDown() override {
    InTask([this] { delete m_pErr; });
    DiagFixture::TearDown();
  }
  // The queued diagnoses as "code text".
  static std::vector<std::string> Messages() {
    std::vector<std::string> v;
    for (const S_DiagMessage& m : diagtest::TakeMessages()) v.push_back(std::to_string(m.lCode) + " " + m.acText);
    return v;
  }
  CL_ErrorController* m_pErr = nullptr;
};

TEST_F(EepromTest, ThePlatesSizeIsTakenWhenPermittedElseTheDefault) {
  struct Case {
    const char* name;
    bool plate;
    uint16_t size;
    bool err;
    bool now;
    int32_t want;
    std::vector<std::string> msgs;
    int32_t deferred;
  } cases[] = {
      {"permitted 512", true, 512, true, true, 512, {}, 0},
      {"no plate", false, 0, true, true, 128, {}, 0},
      {"100 reported now", true, 100, true, true, 128, {"174 EEPROM S  100"}, 0},
      {"100 deferred", true, 100, true, false, 128, {}, CL_EepromNvramBase::kMsgSizeNotPermitted},
      {"no error controller", true, 100, false, true, 128, {}, 0},
  };
  for (const Case& c : cases) {
    CL_Eeprom* pEeprom = c.plate ? Plate(c.size) : nullptr;
    Sizes s(pEeprom, c.err ? m_pErr : nullptr, c.now);
    int32_t l = 0;
    InTask([&] { l = s.GetNvramSize(); });
    EXPECT_EQ(l, c.want) << c.name;
    EXPECT_EQ(Messages(), c.msgs) << c.name;
    EXPECT_EQ(s.GetDeferredMessage(), c.deferred) << c.name;
    m_pErr->Reset();
    delete pEeprom;
  }
}

TEST_F(EepromTest, ADeferredReportIsInsertedOnceReportsAreAllowed) {
  CL_Eeprom* pEeprom = Plate(100);
  Sizes s(pEeprom, m_pErr, false);
  InTask([&] {
    s.GetNvramSize();
    s.ProcessErrorMsgAfterInit();
  });
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  s.SetInsertNow(true);
  InTask([&] { s.ProcessErrorMsgAfterInit(); });
  EXPECT_EQ(Messages(), (std::vector<std::string>{"174 EEPROM S  100"}));
  EXPECT_TRUE(s.TestNvramSize(1024));
  EXPECT_FALSE(s.TestNvramSize(192));
  delete pEeprom;
}

class Codes : public CL_EepromSerialHWCodeBase {
 public:
  explicit Codes(CL_Eeprom* p) : CL_EepromSerialHWCodeBase(7), m_p(p) {}
  CL_ErrorController* GetErrorControllerBaseRef() override { return nullptr; }
  CL_Eeprom* GetEepromRef() override { return m_p; }
  CL_Eeprom* m_p;
};

std::string Text(CL_Kel7StringPar* p) {
  char ac[64] = {};
  p->LesePar(ac);
  return ac;
}

TEST_F(EepromTest, CodeAndSerialNumberStopAtTheirFields) {
  // 17 characters without a zero byte run straight into the serial number.
  CL_Eeprom* pEeprom = Plate(128, "ABCDEFGHIJKLMNOPQ", "SN-0042");
  InTask([&] {
    diagtest::Owner obj(0x3A010000);
    Codes codes(pEeprom);
    codes.RegisterHWCodeSerialParameter(&obj, 21, 0x3A000040, "AK", "HW_Code", 21, 0x3A000041, "AK", "SerialNumber");
    ASSERT_NE(codes.GetHWCodePar(), nullptr);
    ASSERT_NE(codes.GetSerialNumberPar(), nullptr);
    EXPECT_EQ(Text(codes.GetHWCodePar()), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(Text(codes.GetSerialNumberPar()), "SN-0042");
    // Without an address no parameter; without a plate empty texts.
    Codes none(nullptr);
    diagtest::Owner obj2(0x3A020000);
    none.RegisterHWCodeSerialParameter(&obj2, 21, 0, "AK", "HW_Code", 21, 0x3A000041, "AK", "SerialNumber");
    EXPECT_EQ(none.GetHWCodePar(), nullptr);
    ASSERT_NE(none.GetSerialNumberPar(), nullptr);
    EXPECT_EQ(Text(none.GetSerialNumberPar()), "");
  });
  delete pEeprom;
}

}  // namespace
