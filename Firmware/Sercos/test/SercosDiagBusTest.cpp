// The diagnosis task of a drive on the simulated bus: it reads the
// drive's class-1 word (S-0-0011) and extended text (P-0-0504) over the
// service channel, polls while the class bit stays set, and resets the
// drive's diagnosis (S-0-0099) on acknowledgement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Sercos3SlaveFixture.h"
#include "SercosDiag.h"
#include "SercosSlaveTestSupport.h"
#include "SercosSlave.h"

namespace {

using S = SimSercos3Slave;

struct Msg {
  int32_t lCode;
  std::string text;
  uint32_t eType;
};

class SercosDiagOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(); });
    // A run-up that failed leaves no slave to bind to.
    if (HasFatalFailure()) return;
    m_pMaster->m_lPhase = 4;
    m_pMaster->m_bPhase4Reached = true;
    m_pDevice = std::make_unique<slavetest::TestDevice>(0x84000001);
    m_pDevice->m_pSercos3Slave = slave(1);
    InTask([&] {
      m_pSlave = std::make_unique<CL_SercosSlave>(0x84000001, false, "", 0, false, false,
                                                  CL_SercosSlave::DEVICE_SERCOS_DRIVE, m_pDevice.get());
      m_pSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    });
    Codes();
  }
  void TearDown() override {
    // The task ends at its next wake-up; the clock moves while it does.
    InTask([&] { Clocked([&] { m_pDiag.reset(); }); });
    InTask([&] {
      m_pSlave.reset();
      m_pDevice.reset();
    });
    m_pMaster->m_lPhase = 2;
    S3SlaveBus::TearDown();
  }
  void Start(std::vector<int> v1) {
    InTask([&] {
      m_pDiag = std::make_unique<CL_SercosDiag>(0x84000001, nullptr, true, 0, 4, 0, 0, "", "", 0, 338, 0, 0, "", "",
                                                0, 0, "", "", "", 0, 0, "", "", "", 0, "", "", 0, m_pSlave.get(),
                                                v1.data(), nullptr, nullptr, static_cast<int>(v1.size()), 0, 0, 11,
                                                12, 13, false);
      ASSERT_NE(m_pDiag->Init(), 0);
    });
  }
  // Moves the clock n ticks.
  void Ticks(unsigned n) {
    InTask([&] { Clocked([&] { taskDelay(static_cast<int>(n)); }, n + 5); });
  }
  // Moves the clock until at least n messages are queued (at most uMax ticks).
  std::vector<Msg> UntilMessages(size_t n, unsigned uMax = 2000) {
    std::vector<Msg> v;
    for (unsigned i = 0; i < uMax && v.size() < n; i += 10) {
      Ticks(10);
      for (const Msg& m : Codes()) v.push_back(m);
    }
    return v;
  }
  static std::vector<Msg> Codes() {
    std::vector<Msg> v;
    S_DiagMessage m{};
    while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m,
                                             NO_WAIT) == static_cast<ssize_t>(sizeof m))
      v.push_back({m.lCode, std::string(m.acText, strnlen(m.acText, sizeof m.acText)), m.eMsgType});
    return v;
  }
  void Wake(uint16_t uwStatus) {
    m_pSlave->m_ReceiveImage.uwDriveWord = uwStatus;
    InTask([&] { m_pDiag->Cycle(); });
  }
  // A drive of firmware 2180 whose P-0-0504 holds sText, its diagnosis
  // task started with entry 133 at bit 4, and that bit raised.
  void RaiseExtendedText(const std::string& sText) {
    S::Idn def;
    def.attribute = S::kAttrList1 | S::kAttrText;
    def.listMax = 200;
    sim(0).defineIdn(S::P(504), def);
    sim(0).setIdnData(S::P(504), std::vector<uint8_t>(sText.begin(), sText.end()));
    m_pSlave->m_lFWVersion = 2180;
    Start({0, 0, 0, 0, 133});
    sim(0).setIdnValue(S::S(11), 0x10);
    Wake(0x2000);
  }

  std::unique_ptr<CL_SercosDevice> m_pDevice;
  std::unique_ptr<CL_SercosSlave> m_pSlave;
  std::unique_ptr<CL_SercosDiag> m_pDiag;
};

}  // namespace

TEST_F(SercosDiagOnBus, ClassOneWordIsReadAndPolledWhileItsBitStays) {
  Start({1001, 0, 1003});
  sim(0).setIdnValue(S::S(11), 0x5);
  Wake(0x2000);
  auto v = UntilMessages(2);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].lCode, 1001);
  EXPECT_EQ(v[0].text, "3");
  EXPECT_EQ(v[1].lCode, 1003);
  EXPECT_EQ(v[1].text, "3");
  // The word is read again a tenth of a second (100 ticks) later.
  sim(0).setIdnValue(S::S(11), 0x7);
  v = UntilMessages(1, 300);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lCode, 307);
  EXPECT_EQ(v[0].text, "ZK1 Bit 1");
  EXPECT_EQ(m_pDiag->m_lZKPollTime, 100);
  // Bit 13 clear: back to waiting for ever, the last word forgotten.
  m_pSlave->m_ReceiveImage.uwDriveWord = 0;
  sim(0).setIdnValue(S::S(11), 0xF);
  Ticks(300);
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(m_pDiag->m_lZKPollTime, -1);
  EXPECT_EQ(m_pDiag->m_ulLastClass1, 0u);
  EXPECT_EQ(m_pDiag->uwZKFlags & 0x2000, 0);
}

TEST_F(SercosDiagOnBus, ExtendedTextIsReadOnEveryReadWithItsBit) {
  const std::string sText = "Motor overtemperature, winding sensor 2";
  RaiseExtendedText(sText);
  auto v = UntilMessages(1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lCode, 133);
  EXPECT_EQ(v[0].eType, 0x4000u);
  EXPECT_EQ(v[0].text, sText);
  // Bit 4 never stays in the last word: the next poll reads the text again.
  v = UntilMessages(1, 300);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lCode, 133);
  // An older drive firmware has no such text.
  m_pSlave->m_lFWVersion = 2179;
  Ticks(300);
  EXPECT_TRUE(Codes().empty());
}

// A text longer than the 56 characters read: the message carries its
// beginning, as much as a free text holds.
TEST_F(SercosDiagOnBus, ALongExtendedTextIsCutToWhatAMessageHolds) {
  std::string sText;
  for (int i = 0; sText.size() < 120; i++) sText += "word" + std::to_string(i) + " ";
  RaiseExtendedText(sText);
  auto v = UntilMessages(1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lCode, 133);
  static_assert(kDiagFreeTextChars <= CL_SercosDiag::kExtendedTextChars);
  EXPECT_EQ(v[0].text, sText.substr(0, kDiagFreeTextChars));
}

TEST_F(SercosDiagOnBus, AcknowledgementResetsTheDriveOnlyWhenSomethingIsSet) {
  Start({1001});
  // Nothing reported, code 0: no S-0-0099.
  sim(0).setIdnValue(S::S(11), 0x10);
  InTask([&] { m_pDiag->ResetDiag(); });
  InTask([&] { ASSERT_TRUE(Clocked([&] { m_pDiag->ResetDiagEnd(); })); });
  EXPECT_EQ(sim(0).idnValue(S::S(11)), 0x10);
  // A word reported: S-0-0099 runs and the words are cleared.
  sim(0).setIdnValue(S::S(11), 0x1);
  Wake(0x2000);
  ASSERT_EQ(UntilMessages(1).size(), 1u);
  m_pSlave->m_ReceiveImage.uwDriveWord = 0;
  Ticks(200);
  m_pDiag->m_ulLastClass1 = 0x1;
  InTask([&] { m_pDiag->ResetDiag(); });
  InTask([&] { ASSERT_TRUE(Clocked([&] { m_pDiag->ResetDiagEnd(); })); });
  EXPECT_EQ(m_pDiag->m_lResetPending, 0);
  EXPECT_EQ(m_pDiag->m_ulLastClass1, 0u);
  EXPECT_EQ(sim(0).idnValue(S::S(11)), 0);
  // Nothing reported, but an additional diagnosis asked for a reset.
  sim(0).setIdnValue(S::S(11), 0x10);
  m_pDiag->m_bResetNeeded = true;
  InTask([&] { m_pDiag->ResetDiag(); });
  InTask([&] { ASSERT_TRUE(Clocked([&] { m_pDiag->ResetDiagEnd(); })); });
  EXPECT_EQ(sim(0).idnValue(S::S(11)), 0);
  EXPECT_FALSE(m_pDiag->m_bResetNeeded);
}
