// The Tolbus protocol: the service requests as the service channel sends
// them, which telegram a request and a reply use, the checks of a reply,
// the encoder terminal's register bits and its cyclic telegrams.
#include "TolbusProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TolbusSlotFixture.h"

namespace {

using P = CL_TolbusProtocol;
using W = std::vector<uint16_t>;

// Word i of a telegram record in memory (the shadow buffers).
uint16_t MemWord(const CL_TolbusTelegramStruct* p, int i) {
  return reinterpret_cast<const uint16_t*>(p->m_pQuorvanePCFpgaTolbusData)[i];
}

TEST(TolbusRequests, EachRequestAsTheServiceChannelSendsIt) {
  struct Case {
    const char* pcName;
    std::function<int32_t(P&)> fn;
    uint16_t uw0, uw1;
    W data;
  } const aCases[] = {
      {"status register 1", [](P& p) { return p.SetEnc1StatusReg1Request(2); }, 0x0002, 0x0012, {0x6400}},
      {"board information", [](P& p) { return p.SetEnc1BoardInfoRequest(2); }, 0x0002, 0x0012, {0x6401}},
      {"gathering / zero-track register",
       [](P& p) { return p.SetEnc1ContrRegPosGatheringZeroTrackContrRequest(2); }, 0x0002, 0x0012, {0x6403}},
      {"status register 3", [](P& p) { return p.SetEnc1StatusReg3Request(2); }, 0x0002, 0x0012, {0x6404}},
      {"in/out control register", [](P& p) { return p.SetEnc1ContrRegIncInIncOutRequest(2); }, 0x0002, 0x0012,
       {0x6408}},
      {"increments per revolution", [](P& p) { return p.SetEnc1IncOutIncPerRevInTel(2, 0x1234); }, 0x0002, 0x0212,
       {0x3410, 0x6412}},
      {"divider", [](P& p) { return p.SetEnc1IncOutDividerInTel(2, 7); }, 0x0002, 0x0112, {0x0712, 0xEE64}},
      {"in/out control register written", [](P& p) { return p.SetEnc1ContrRegIncInIncOutInTel(2, 0x0107); }, 0x0002,
       0x0212, {0x0713, 0x6401}},
      {"gathering / zero-track register written",
       [](P& p) { return p.SetEnc1ContrRegPosGatheringZeroTrackContrInTel(2, 0xA5); }, 0x0002, 0x0112,
       {0xA515, 0xEE64}},
      {"UART 1 send", [](P& p) { return p.SetEnc1UartPkSetDataRequest(2, 0x55, 1); }, 0x0002, 0x0112, {0x5520, 0xEE64}},
      {"UART 2 send", [](P& p) { return p.SetEnc1UartPkSetDataRequest(2, 0x55, 2); }, 0x0002, 0x0112, {0x5523, 0xEE64}},
      {"UART 1 receive", [](P& p) { return p.SetEnc1UartPkGetDataRequest(2, 1); }, 0x0002, 0x0012, {0x6421}},
      {"UART 2 receive", [](P& p) { return p.SetEnc1UartPkGetDataRequest(2, 2); }, 0x0002, 0x0012, {0x6424}},
      {"UART 1 line status", [](P& p) { return p.SetEnc1UartPkGetLineStatusRequest(2, 1); }, 0x0002, 0x0012, {0x6422}},
      {"UART 2 line status", [](P& p) { return p.SetEnc1UartPkGetLineStatusRequest(2, 2); }, 0x0002, 0x0012, {0x6425}},
      {"track A 1", [](P& p) { return p.SetEnc1TrackErrRegIncTrackARequest(2, 1); }, 0x0002, 0x0012, {0x6430}},
      {"track A 2", [](P& p) { return p.SetEnc1TrackErrRegIncTrackARequest(2, 2); }, 0x0002, 0x0012, {0x6432}},
      {"track A 3", [](P& p) { return p.SetEnc1TrackErrRegIncTrackARequest(2, 3); }, 0x0002, 0x0012, {0x6434}},
      {"track B 1", [](P& p) { return p.SetEnc1TrackErrRegIncTrackBRequest(2, 1); }, 0x0002, 0x0012, {0x6431}},
      {"track B 2", [](P& p) { return p.SetEnc1TrackErrRegIncTrackBRequest(2, 2); }, 0x0002, 0x0012, {0x6433}},
      {"track B 3", [](P& p) { return p.SetEnc1TrackErrRegIncTrackBRequest(2, 3); }, 0x0002, 0x0012, {0x6435}},
      {"identification", [](P& p) { return p.SetModuleIdentRequest(2); }, 0x0002, 0x649F, {}},
      {"another destination", [](P& p) { return p.SetEnc1StatusReg1Request(0x63); }, 0x0063, 0x0012, {0x6400}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    P p(1);
    // A telegram sent before: the request writes its header, data and
    // time-out byte, and leaves the bytes after them.
    const uint8_t aucOld[20] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(0, p.PrepareServiceChTelegram(0x44, 0x0F, 20, aucOld, false));
    ASSERT_EQ(0, c.fn(p));
    const CL_TolbusTelegramStruct* t = p.m_pShadowTransmitTelegramStruct[0];
    EXPECT_EQ(c.uw0, MemWord(t, 0));
    EXPECT_EQ(c.uw1, MemWord(t, 1));
    for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(c.data[i], MemWord(t, 2 + static_cast<int>(i))) << i;
  }
}

TEST(TolbusRequests, AChannelOrInterfaceOutsideTheTablePreparesNothing) {
  struct Case {
    const char* pcName;
    std::function<int32_t(P&)> fn;
  } const aCases[] = {
      {"UART send, interface 0", [](P& p) { return p.SetEnc1UartPkSetDataRequest(2, 1, 0); }},
      {"UART send, interface 3", [](P& p) { return p.SetEnc1UartPkSetDataRequest(2, 1, 3); }},
      {"UART receive, interface 3", [](P& p) { return p.SetEnc1UartPkGetDataRequest(2, 3); }},
      {"UART line status, interface -1", [](P& p) { return p.SetEnc1UartPkGetLineStatusRequest(2, -1); }},
      {"track A, channel 0", [](P& p) { return p.SetEnc1TrackErrRegIncTrackARequest(2, 0); }},
      {"track A, channel 4", [](P& p) { return p.SetEnc1TrackErrRegIncTrackARequest(2, 4); }},
      {"track B, channel 0", [](P& p) { return p.SetEnc1TrackErrRegIncTrackBRequest(2, 0); }},
      {"track B, channel 4", [](P& p) { return p.SetEnc1TrackErrRegIncTrackBRequest(2, 4); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    P p(1);
    ASSERT_EQ(0, p.SetEnc1StatusReg1Request(9));
    EXPECT_EQ(-1, c.fn(p));
    const CL_TolbusTelegramStruct* t = p.m_pShadowTransmitTelegramStruct[0];
    EXPECT_EQ(0x0009, MemWord(t, 0));
    EXPECT_EQ(0x0012, MemWord(t, 1));
    EXPECT_EQ(0x6400, MemWord(t, 2));
  }
}

TEST(TolbusProtocolViews, TelegramPairsAndTheirShadowBuffers) {
  struct Case {
    int32_t n, lCount;
  } const aCases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 4}, {100, 4}, {-1, 0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.n);
    P p(c.n);
    EXPECT_EQ(c.lCount, p.m_lMaxTelCount);
    EXPECT_FALSE(p.m_bPrioAccess);
    for (int j = 0; j < P::kMaxTelegrams; ++j) {
      const bool b = j < c.lCount;
      ASSERT_EQ(b, p.m_pTransmitTelegramStruct[j] != nullptr) << j;
      ASSERT_EQ(b, p.m_pReceiveTelegramStruct[j] != nullptr) << j;
      ASSERT_EQ(b, p.m_pShadowTransmitTelegramStruct[j] != nullptr) << j;
      ASSERT_EQ(b, p.m_pShadowReceiveTelegramStruct[j] != nullptr) << j;
      if (!b) continue;
      EXPECT_TRUE(p.m_pTransmitTelegramStruct[j]->m_bTransmitTelegram);
      EXPECT_FALSE(p.m_pReceiveTelegramStruct[j]->m_bTransmitTelegram);
      EXPECT_EQ(nullptr, p.m_pTransmitTelegramStruct[j]->m_pQuorvanePCFpgaTolbusData);
      EXPECT_EQ(nullptr, p.m_pReceiveTelegramStruct[j]->m_pQuorvanePCFpgaTolbusData);
      const auto* pTx = reinterpret_cast<const uint8_t*>(p.m_pShadowTransmitTelegramStruct[j]->m_pQuorvanePCFpgaTolbusData);
      const auto* pRx = reinterpret_cast<const uint8_t*>(p.m_pShadowReceiveTelegramStruct[j]->m_pQuorvanePCFpgaTolbusData);
      ASSERT_NE(nullptr, pTx);
      ASSERT_NE(nullptr, pRx);
      EXPECT_NE(pTx, pRx);
      for (int i = 0; i < 32; ++i) EXPECT_EQ(0, pTx[i] | pRx[i]) << i;
    }
    // A pair that does not exist is skipped when bound.
    QUORVANE_P_C_FPGA_TOLBUS_DATA_tag a{};
    p.SetTransmitReceiveTelegramStruct(&a, &a, c.lCount, -1);
  }
}

class TolbusService : public ::testing::TestWithParam<bool> {
 protected:
  TolbusService() : m_slots(GetParam()) {}
  void SetUp() override {
    ASSERT_TRUE(m_slots.ready());
    m_p.SetTransmitReceiveTelegramStruct(m_slots.slot(true, 0), m_slots.slot(false, 0), 0, 0);
  }
  // A reply in the FPGA's receive slot or in the shadow receive buffer.
  void Reply(bool bFpga, const W& w) {
    if (bFpga) {
      m_slots.set(false, 0, TolbusSlots::Words(w));
      return;
    }
    const std::vector<uint8_t> v = TolbusSlots::Words(w);
    auto* p = reinterpret_cast<uint8_t*>(m_p.m_pShadowReceiveTelegramStruct[0]->m_pQuorvanePCFpgaTolbusData);
    std::copy(v.begin(), v.end(), p);
  }
  TolbusSlots m_slots;
  P m_p{1};
};

TEST_P(TolbusService, PrepareWritesTheShadowOrWithPriorityOrDirectTheSlot) {
  struct Case {
    bool bPrio, bDirect, bSlot;
  } const aCases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
  const CL_TolbusTelegramStruct* pShadow = m_p.m_pShadowTransmitTelegramStruct[0];
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.bPrio ? "priority" : "") + (c.bDirect ? " direct" : ""));
    m_slots.set(true, 0, TolbusSlots::Words({0xAAAA, 0xAAAA, 0xAAAA}));
    const uint16_t uwOld = 0xBBBB;
    reinterpret_cast<uint16_t*>(pShadow->m_pQuorvanePCFpgaTolbusData)[1] = uwOld;
    m_p.m_bPrioAccess = c.bPrio;
    const uint8_t uc = 0x00;
    ASSERT_EQ(0, m_p.PrepareServiceChTelegram(3, 2, 1, &uc, c.bDirect));
    EXPECT_EQ(c.bSlot ? 0x0012 : 0xAAAA, m_slots.word(true, 0, 1));
    EXPECT_EQ(c.bSlot ? 0x0003 : 0xAAAA, m_slots.word(true, 0, 0));
    EXPECT_EQ(c.bSlot ? uwOld : 0x0012, MemWord(pShadow, 1));
  }
}

TEST_P(TolbusService, PrepareRefusesMoreDataThanTheSlotHolds) {
  uint8_t auc[28];
  for (int i = 0; i < 28; ++i) auc[i] = static_cast<uint8_t>(i + 1);
  m_slots.set(true, 0, TolbusSlots::Words({0xAAAA, 0xAAAA}));
  EXPECT_EQ(-1150, m_p.PrepareServiceChTelegram(3, 2, 28, auc, true));
  EXPECT_EQ(-1150, m_p.PrepareServiceChTelegram(3, 2, -1, auc, true));
  EXPECT_EQ(0xAAAA, m_slots.word(true, 0, 0));
  EXPECT_EQ(0xAAAA, m_slots.word(true, 0, 1));
  // 27 bytes and the time-out byte fill the slot to its last byte.
  EXPECT_EQ(0, m_p.PrepareServiceChTelegram(3, 2, 27, auc, true));
  EXPECT_EQ(0x1A12, m_slots.word(true, 0, 1));
  EXPECT_EQ(0x641B, m_slots.word(true, 0, 15));
}

TEST_P(TolbusService, RepliesAreReadFromTheShadowOrWithPriorityFromTheSlot) {
  struct Case {
    const char* pcName;
    W reply;
    std::function<int32_t(P&, uint32_t*)> fn;
    int32_t lResult;
    uint32_t ulValue;  // the output after the call (preset 0xA5A5)
  } const aCases[] = {
      {"one byte", {0x0002, 0x0012, 0x00E0},
       [](P& p, uint32_t* pul) {
         uint8_t uc = 0xA5;
         const int32_t l = p.GetEnc1StatusReg1FromTel(&uc);
         *pul = uc;
         return l;
       },
       0, 0xE0},
      {"two bytes to a one-byte request", {0x0002, 0x0112, 0x00E0},
       [](P& p, uint32_t* pul) {
         uint8_t uc = 0xA5;
         const int32_t l = p.GetEnc1StatusReg1FromTel(&uc);
         *pul = uc;
         return l;
       },
       -1150, 0xA5},
      {"the type without the reply bit", {0x0002, 0x0002, 0x00E0},
       [](P& p, uint32_t* pul) {
         uint8_t uc = 0xA5;
         const int32_t l = p.GetEnc1UartPkDataFromTel(&uc);
         *pul = uc;
         return l;
       },
       -1154, 0xA5},
      {"two bytes low first", {0x0002, 0x0112, 0x0201},
       [](P& p, uint32_t* pul) {
         uint16_t uw = 0xA5A5;
         const int32_t l = p.GetEnc1StatusReg3FromTel(&uw);
         *pul = uw;
         return l;
       },
       0, 0x0201},
      {"identification, first byte high", {0x0002, 0x0101, 0x3412},
       [](P& p, uint32_t* pul) {
         uint16_t uw = 0xA5A5;
         const int32_t l = p.GetModulFirmwareFromReg(&uw, 1);
         *pul = uw;
         return l;
       },
       0, 0x1234},
      {"identification of another type", {0x0002, 0x0111, 0x3412},
       [](P& p, uint32_t* pul) {
         uint16_t uw = 0xA5A5;
         const int32_t l = p.GetModulFirmwareFromReg(&uw, 1);
         *pul = uw;
         return l;
       },
       -1154, 0},
      {"a reply claiming more bytes than the slot holds", {0x0002, 0x1F12},
       [](P& p, uint32_t* pul) {
         uint8_t auc[32] = {};
         *pul = 0xA5A5;
         return p.GetReceivedServiceChTelegram(2, 32, auc, false);
       },
       -1150, 0xA5A5},
  };
  for (bool bPrio : {false, true}) {
    for (const Case& c : aCases) {
      SCOPED_TRACE(std::string(c.pcName) + (bPrio ? ", priority" : ""));
      // The reply where it must be read, another where it must not.
      Reply(bPrio, c.reply);
      Reply(!bPrio, {0x0002, 0x00FF});
      m_p.m_bPrioAccess = bPrio;
      uint32_t ul = 0;
      EXPECT_EQ(c.lResult, c.fn(m_p, &ul));
      EXPECT_EQ(c.ulValue, ul);
    }
  }
}

TEST_P(TolbusService, JtagTelegramAndReplyInTheSlot) {
  ASSERT_EQ(0, m_p.SetJtagSignalPrepareTelegram(5, 1));
  m_p.SetJtagSignalSetValue(0xB2);
  EXPECT_EQ(0x0005, m_slots.word(true, 0, 0));
  EXPECT_EQ(0x0021, m_slots.word(true, 0, 1));
  EXPECT_EQ(0x64B2, m_slots.word(true, 0, 2));
  uint8_t uc = 0xA5;
  m_slots.set(false, 0, TolbusSlots::Words({0x0005, 0x0121, 0x0404}));
  EXPECT_EQ(-1150, m_p.GetJtagSignalFromReg(&uc));
  EXPECT_EQ(0xA5, uc);
  // The type is not compared.
  m_slots.set(false, 0, TolbusSlots::Words({0x0005, 0x0077, 0x0004}));
  EXPECT_EQ(0, m_p.GetJtagSignalFromReg(&uc));
  EXPECT_EQ(0x04, uc);
}

INSTANTIATE_TEST_SUITE_P(Media, TolbusService, ::testing::Bool(), MediumName);

TEST(TolbusService, WithoutTheViewNothingIsPreparedOrRead) {
  P none(0);
  const uint8_t uc = 0;
  EXPECT_EQ(-1, none.PrepareServiceChTelegram(2, 2, 1, &uc, false));
  EXPECT_EQ(-1, none.SetEnc1StatusReg1Request(2));
  EXPECT_EQ(-1, none.SetModuleIdentRequest(2));
  uint8_t ucOut = 0xA5;
  EXPECT_EQ(-1, none.GetEnc1StatusReg1FromTel(&ucOut));
  EXPECT_EQ(-1, none.GetJtagSignalFromReg(&ucOut));
  EXPECT_EQ(-1, none.SetJtagSignalPrepareTelegram(2, 1));
  none.SetJtagSignalSetValue(1);
  EXPECT_EQ(0xA5, ucOut);
  // A pair whose FPGA view is not bound: direct and priority requests
  // have nowhere to go.
  P unbound(1);
  EXPECT_EQ(-1, unbound.PrepareServiceChTelegram(2, 2, 1, &uc, true));
  unbound.m_bPrioAccess = true;
  EXPECT_EQ(-1, unbound.SetEnc1StatusReg1Request(2));
  EXPECT_EQ(-1, unbound.GetEnc1StatusReg1FromTel(&ucOut));
}

TEST(TolbusBits, RegisterFieldsOfTheEncoderTerminal) {
  struct Case {
    const char* pcName;
    uint32_t ulCopy;                             // before
    std::function<uint32_t(uint32_t&)> fn;       // the answer
    uint32_t ulAnswer, ulAfter;
  } const aCases[] = {
      {"zero-track control 2 on clears bit 6", 0xFF,
       [](uint32_t& ul) {
         uint8_t uc = static_cast<uint8_t>(ul);
         const uint8_t a = P::SetEnc1ZeroTrackContr(uc, true, 2);
         ul = uc;
         return a;
       },
       0x40, 0xBF},
      {"zero-track control 2 off sets it", 0x00,
       [](uint32_t& ul) {
         uint8_t uc = static_cast<uint8_t>(ul);
         const uint8_t a = P::SetEnc1ZeroTrackContr(uc, false, 2);
         ul = uc;
         return a;
       },
       0x40, 0x40},
      {"zero-track monitoring 1", 0x0000,
       [](uint32_t& ul) {
         uint16_t uw = static_cast<uint16_t>(ul);
         const uint16_t a = P::SetEnc1IncZeroTrackActiv(uw, true, 1);
         ul = uw;
         return a;
       },
       0x08, 0x08},
      {"channel 4 active: mask 0, copy kept", 0x1234,
       [](uint32_t& ul) {
         uint16_t uw = static_cast<uint16_t>(ul);
         const uint16_t a = P::SetEnc1IncActiv(uw, true, 4);
         ul = uw;
         return a;
       },
       0, 0x1234},
      {"channel 0 track-error monitoring: mask 0", 0x0000,
       [](uint32_t& ul) {
         uint16_t uw = static_cast<uint16_t>(ul);
         const uint16_t a = P::SetEnc1IncTrackErrorActiv(uw, true, 0);
         ul = uw;
         return a;
       },
       0, 0},
      {"power on", 0x0000,
       [](uint32_t& ul) {
         uint16_t uw = static_cast<uint16_t>(ul);
         const uint16_t a = P::SetEnc1Power(uw, 1);
         ul = uw;
         return a;
       },
       0x100, 0x100},
      {"power off", 0xFFFF,
       [](uint32_t& ul) {
         uint16_t uw = static_cast<uint16_t>(ul);
         const uint16_t a = P::SetEnc1Power(uw, 0);
         ul = uw;
         return a;
       },
       0x100, 0xFEFF},
      {"power 2 leaves the copy", 0x0001,
       [](uint32_t& ul) {
         uint16_t uw = static_cast<uint16_t>(ul);
         const uint16_t a = P::SetEnc1Power(uw, 2);
         ul = uw;
         return a;
       },
       0x100, 0x0001},
      {"all track errors cleared", 0xFF,
       [](uint32_t& ul) {
         uint8_t uc = static_cast<uint8_t>(ul);
         const uint8_t a = P::ClearAllTrackErrors(uc);
         ul = uc;
         return a;
       },
       0xEA, 0xEA},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    uint32_t ul = c.ulCopy;
    EXPECT_EQ(c.ulAnswer, c.fn(ul));
    EXPECT_EQ(c.ulAfter, ul);
  }
}

TEST(TolbusBits, Decoders) {
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(P::GetEnc1PowerOk(0xE0, n)) << n;
  EXPECT_FALSE(P::GetEnc1PowerOk(0xE0, 4));
  // Status register 3 has the two sine/cosine interfaces only.
  EXPECT_TRUE(P::GetEnc1ADConverterError(0x1, 1));
  EXPECT_TRUE(P::GetEnc1ADConverterError(0x2, 2));
  EXPECT_FALSE(P::GetEnc1ADConverterError(0xFFFF, 3));
  EXPECT_FALSE(P::GetEnc1ADConverterError(0xFFFF, 0));
  EXPECT_TRUE(P::GetEnc1PosSync(0x2, 2));
  EXPECT_FALSE(P::GetEnc1PosSync(0x2, 1));
  EXPECT_FALSE(P::GetEnc1PosSync(0xFF, 3));
  struct Case {
    uint16_t uwError;
    bool bTrack, bStatus3, bPower;
  } const aCases[] = {{0x0010, true, false, false}, {0x0020, false, true, false}, {0x0080, false, false, true},
                      {0xFF4F, false, false, false}, {0x00B0, true, true, true}};
  for (const Case& c : aCases) {
    EXPECT_EQ(c.bTrack, P::GetEnc1GlobalTrackError(c.uwError)) << c.uwError;
    EXPECT_EQ(c.bStatus3, P::GetEnc1GlobalStatus3Error(c.uwError)) << c.uwError;
    EXPECT_EQ(c.bPower, P::GetEnc1GlobalPowerError(c.uwError)) << c.uwError;
  }
}

// An encoder terminal's three pairs on module slots 0 to 2.
class TolbusCyclic : public ::testing::TestWithParam<bool> {
 protected:
  TolbusCyclic() : m_slots(GetParam()) {}
  void SetUp() override {
    ASSERT_TRUE(m_slots.ready());
    for (int j = 0; j < 3; ++j) m_p.SetTransmitReceiveTelegramStruct(m_slots.slot(true, 1 + j), m_slots.slot(false, 1 + j), j, j);
  }
  TolbusSlots m_slots;
  P m_p{3};
};

TEST_P(TolbusCyclic, FrequencyBytesKeepTheTimeOutBytes) {
  for (int j = 0; j < 2; ++j) {
    CL_TolbusTelegramStruct* t = m_p.m_pTransmitTelegramStruct[j];
    t->SetTypeField(2);
    t->SetLengthField(0);
    t->SetTimeOut(100);
  }
  m_p.SetEnc1IncOutFrequency(0x1234);
  EXPECT_EQ(0x6412, m_slots.word(true, 1, 2));
  EXPECT_EQ(0x6434, m_slots.word(true, 2, 2));
  EXPECT_EQ(0x0002, m_slots.word(true, 1, 1));
}

TEST_P(TolbusCyclic, CountersAdBytesAndStatusFromTheReceiveTelegrams) {
  // Receive 0: module status, counter 1, A/D 1A; receive 1: counter 2,
  // A/D 1B, status 2; receive 2: counter 3, A/D 2A, 2B.
  m_slots.set(false, 1, TolbusSlots::Words({0, 0x0312, 0x3480, 0xA112}));
  m_slots.set(false, 2, TolbusSlots::Words({0, 0x0312, 0x5678, 0xE0B1}));
  m_slots.set(false, 3, TolbusSlots::Words({0, 0x0312, 0x9ABC, 0xB2A2}));
  EXPECT_EQ(0x1234, m_p.GetEnc1IncCounter(1));
  EXPECT_EQ(0x5678, m_p.GetEnc1IncCounter(2));
  EXPECT_EQ(0x9ABC, m_p.GetEnc1IncCounter(3));
  EXPECT_EQ(0, m_p.GetEnc1IncCounter(4));
  const uintptr_t ulRx0 = reinterpret_cast<uintptr_t>(m_slots.slot(false, 1));
  EXPECT_EQ(ulRx0 + 5, reinterpret_cast<uintptr_t>(m_p.GetEnc1IncCounterRef(1)));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m_slots.slot(false, 3)) + 4, reinterpret_cast<uintptr_t>(m_p.GetEnc1IncCounterRef(3)));
  EXPECT_EQ(nullptr, m_p.GetEnc1IncCounterRef(0));
  uint8_t ucA = 0, ucB = 0;
  m_p.GetEnc1SinCosAdwReg(1, &ucA, &ucB);
  EXPECT_EQ(0xA1, ucA);
  EXPECT_EQ(0xB1, ucB);
  m_p.GetEnc1SinCosAdwReg(2, &ucA, &ucB);
  EXPECT_EQ(0xA2, ucA);
  EXPECT_EQ(0xB2, ucB);
  ucA = ucB = 0x5A;
  m_p.GetEnc1SinCosAdwReg(3, &ucA, &ucB);
  EXPECT_EQ(0x5A, ucA);
  EXPECT_EQ(0x5A, ucB);
  EXPECT_EQ(0xE0, m_p.GetEnc1StatusReg2());
  EXPECT_EQ(-128, m_p.GetVQ5ReceivedModuleStatus());
  EXPECT_EQ(0x1234, m_p.GetVQ5Dio1ReceivedOutputStatus());
}

INSTANTIATE_TEST_SUITE_P(Media, TolbusCyclic, ::testing::Bool(), MediumName);

TEST(TolbusCyclic, WithoutThePairTheAccessorsAnswerTheirDefaults) {
  P none(0);
  EXPECT_EQ(-1, none.GetVQ5ReceivedModuleStatus());
  EXPECT_EQ(0xFFFF, none.GetVQ5Dio1ReceivedOutputStatus());
  EXPECT_EQ(0, none.GetEnc1StatusReg2());
  none.SetEnc1IncOutFrequency(0x1234);
  // One pair, bound: channel 2 and the status register 2 lie in pair 1.
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag tx{}, rx{};
  rx.uwDataWord[0] = 0xFFFF;
  rx.uwDataWord[1] = 0xFFFF;
  P one(1);
  one.SetTransmitReceiveTelegramStruct(&tx, &rx, 0, 0);
  EXPECT_EQ(0, one.GetEnc1StatusReg2());
  EXPECT_EQ(0, one.GetEnc1IncCounter(2));
  EXPECT_EQ(nullptr, one.GetEnc1IncCounterRef(2));
  EXPECT_EQ(0xFFFF, one.GetEnc1IncCounter(1));
  one.SetEnc1IncOutFrequency(0x1234);
  EXPECT_EQ(0x0012, tx.uwDataWord[0]);
}

TEST(TolbusShow, DumpsEveryPairWithItsShadow) {
  P p(2);
  p.SetEnc1StatusReg1Request(2);
  testing::internal::CaptureStdout();
  p.Show();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, s.find("\nCL_TolbusProtocol::Show\n----------------------\nm_lMaxTelCount  =2\n")) << s;
  size_t n = 0;
  for (size_t at = s.find("CL_TolbusProtocol::ShowTransmitTelegram"); at != std::string::npos;
       at = s.find("CL_TolbusProtocol::ShowTransmitTelegram", at + 1))
    ++n;
  EXPECT_EQ(2u, n) << s;
  // The shadow request: type 0x12, one data byte, then its time-out byte.
  EXPECT_NE(std::string::npos, s.find("Type Field: 0x12\nLength Field: 0x0\nFrameNum Field: 0x0\n")) << s;
  EXPECT_NE(std::string::npos, s.find("DataBytes[0] 0x0\nDataBytes[1] 0x64\n")) << s;
  EXPECT_NE(std::string::npos, s.find("CL_TolbusProtocol::ShowReceiveTelegram")) << s;
}

}  // namespace
