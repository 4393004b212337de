// The telegram view, the same cases on a 32-byte buffer and on a slot of
// the simulated board FPGA: the header fields each in its own bits, the
// time-out byte after the data, the limits of the slot, clearing and
// copying.
#include "TolbusTelegramStruct.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TolbusSlotFixture.h"

namespace {

using View = CL_TolbusTelegramStruct;
using W = std::vector<uint16_t>;

class TelegramView : public ::testing::TestWithParam<bool> {
 protected:
  TelegramView() : m_slots(GetParam()) {}
  void SetUp() override { ASSERT_TRUE(m_slots.ready()); }
  TolbusSlots m_slots;
};

// Header words 0x0302 0xE1FF, data words counting up: a slot whose
// every bit a wrong mask would change.
W Filled() {
  W w = {0x0302, 0xE1FF};
  for (uint16_t i = 0; i < 14; ++i) w.push_back(static_cast<uint16_t>(0x1110 * (i + 1) + i));
  return w;
}

TEST_P(TelegramView, CasesOnTheSlot) {
  struct Case {
    const char* pcName;
    W before;                         // the slot's sixteen words
    std::function<int32_t(View&)> fn;  // on a transmit view of the slot
    int32_t lResult;
    W after;
  };
  const uint16_t a13[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const uint16_t a14[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  uint8_t a28[28];
  for (int i = 0; i < 28; ++i) a28[i] = static_cast<uint8_t>(0xA0 + i);
  W w27 = {0, 0};
  for (int i = 0; i < 13; ++i) w27.push_back(static_cast<uint16_t>(a28[2 * i] | a28[2 * i + 1] << 8));
  w27.push_back(0x0000 | a28[26]);
  W w13 = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0};
  const Case aCases[] = {
      {"one data byte: the time-out byte is data byte 1", {}, [](View& v) { v.SetLengthField(0); return v.SetTimeOut(100); },
       0, {0, 0x0000, 0x6400}},
      {"no length after a clear: the time-out byte in word 1", {0x1234, 0xFFFF, 0x5555},
       [](View& v) {
         v.ClearTelegramStruct();
         v.SetTypeField(0x12);
         return v.SetTimeOut(100);
       },
       0, {0, 0x6412, 0x5555}},
      {"frame number 5 on 0x0312", {0, 0x0312}, [](View& v) { v.SetFrameNumField(5); return 0; }, 0, {0, 0xA312}},
      {"header setters keep each other's bits", {0xFFFF, 0xFFFF},
       [](View& v) {
         v.SetDestinationAddress(0x02);
         v.SetLengthField(3);
         return 0;
       },
       0, {0xFF02, 0xE3FF}},
      {"13 data words fit", {}, [&](View& v) { return v.SetDataWord(a13, 13); }, 0, w13},
      {"14 data words are refused, nothing written", Filled(), [&](View& v) { return v.SetDataWord(a14, 14); }, -1150,
       Filled()},
      {"27 data bytes fit", {}, [&](View& v) { return v.SetDataByte(a28, 27); }, 0, w27},
      {"28 data bytes are refused, nothing written", Filled(), [&](View& v) { return v.SetDataByte(a28, 28); }, -1150,
       Filled()},
      {"3 data bytes after the time-out byte at index 3", {},
       [](View& v) {
         v.SetLengthField(2);
         const int32_t l = v.SetTimeOut(100);
         const uint8_t auc[3] = {0x11, 0x22, 0x33};
         return l | v.SetDataByte(auc, 3);
       },
       0, {0, 0x0200, 0x2211, 0x6433}},
      {"a time-out byte past the slot is refused", Filled(),
       [](View& v) {
         v.SetLengthField(27);
         return v.SetTimeOut(100);
       },
       -1150, [] {
         W w = Filled();
         w[1] = 0xFBFF;
         return w;
       }()},
      {"clearing keeps the data", Filled(), [](View& v) { v.ClearTelegramStruct(); return v.m_lDataWordsLengthInByte; }, 0,
       [] {
         W w = Filled();
         w[0] = w[1] = 0;
         return w;
       }()},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    m_slots.set(true, 1, TolbusSlots::Words(c.before));
    View v(true, m_slots.slot(true, 1), false);
    EXPECT_EQ(c.lResult, c.fn(v));
    EXPECT_EQ(TolbusSlots::Words(c.after), m_slots.bytes(true, 1));
  }
}

TEST_P(TelegramView, ReadsStayInTheSlot) {
  W w = Filled();
  m_slots.set(false, 1, TolbusSlots::Words(w));
  // The next slot's first word must never show in a read of this one.
  m_slots.set(false, 2, TolbusSlots::Words({0xDEAD, 0xBEEF}));
  View v(false, m_slots.slot(false, 1), false);
  // Data bytes 26, 27 are record bytes 30, 31; 27 would reach past it.
  EXPECT_EQ(w[15], v.GetDataWord(26));
  EXPECT_EQ(0, v.GetDataWord(27));
  EXPECT_EQ(0, v.GetDataWord(-1));
  EXPECT_EQ(static_cast<uint16_t>(w[2] >> 8 | (w[3] & 0xFF) << 8), v.GetDataWord(1));

  uint16_t auw[15] = {};
  EXPECT_EQ(0, v.GetDataWords(auw, 14));
  for (int i = 0; i < 14; ++i) EXPECT_EQ(w[2 + i], auw[i]) << i;
  uint16_t auwUntouched[15] = {};
  EXPECT_EQ(-1150, v.GetDataWords(auwUntouched, 15));
  EXPECT_EQ(0, auwUntouched[0]);

  uint8_t auc[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(0, v.GetDataByte(auc, 26, 2));
  EXPECT_EQ(static_cast<uint8_t>(w[15]), auc[0]);
  EXPECT_EQ(static_cast<uint8_t>(w[15] >> 8), auc[1]);
  uint8_t aucPast[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(-1150, v.GetDataByte(aucPast, 26, 3));
  EXPECT_EQ(-1150, v.GetDataByte(aucPast, -1, 1));
  EXPECT_EQ(0xEE, aucPast[0]);

  EXPECT_EQ(nullptr, v.GetDataWordRef(14));
  EXPECT_EQ(nullptr, v.GetDataWordRefWithByteOffset(28));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m_slots.slot(false, 1)) + 4 + 27,
            reinterpret_cast<uintptr_t>(v.GetDataWordRefWithByteOffset(27)));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m_slots.slot(false, 1)) + 2, reinterpret_cast<uintptr_t>(v.GetTypeLengthFieldRef()));

  uint8_t ucDest = 0, ucSource = 0, ucType = 0, ucLength = 0, ucFrame = 0;
  uint16_t uwTypeLength = 0;
  v.GetDestinationAddress(&ucDest);
  v.GetSourceAddress(&ucSource);
  v.GetTypeField(&ucType);
  v.GetLengthField(&ucLength);
  v.GetFrameNumField(&ucFrame);
  v.GetTypeLengthField(&uwTypeLength);
  EXPECT_EQ(0x02, ucDest);
  EXPECT_EQ(0x03, ucSource);
  EXPECT_EQ(0xFF, ucType);
  EXPECT_EQ(0x01, ucLength);
  EXPECT_EQ(0x07, ucFrame);
  EXPECT_EQ(0xE1FF, uwTypeLength);
}

TEST_P(TelegramView, WithoutASlotNothingIsTouched) {
  m_slots.set(true, 1, TolbusSlots::Words(Filled()));
  View v(true, nullptr, true);
  v.SetDestinationAddress(1);
  v.SetSourceAddress(1);
  v.SetTypeField(0x12);
  v.SetLengthField(4);
  v.SetFrameNumField(1);
  const uint16_t auw[1] = {7};
  EXPECT_EQ(0, v.SetDataWord(auw, 1));
  EXPECT_EQ(0, v.SetTimeOut(100));
  // The type and the length are kept also without a slot.
  EXPECT_EQ(0x12, v.m_ucTypeCode);
  EXPECT_EQ(5, v.m_lDataWordsLengthInByte);
  EXPECT_EQ(0, v.GetDataWord(0));
  uint8_t uc = 0x5A;
  uint16_t uw = 0x5A5A;
  v.GetDestinationAddress(&uc);
  v.GetTypeField(&uc);
  v.GetLengthField(&uc);
  v.GetTypeLengthField(&uw);
  EXPECT_EQ(0x5A, uc);
  EXPECT_EQ(0x5A5A, uw);
  EXPECT_EQ(nullptr, v.GetTypeLengthFieldRef());
  EXPECT_EQ(nullptr, v.GetDataWordRef(0));
  // A copy from or into it changes nothing either.
  View slot(false, m_slots.slot(true, 1), false);
  v.CopyTo(&slot);
  EXPECT_EQ(TolbusSlots::Words(Filled()), m_slots.bytes(true, 1));
  // Rebinding clears the header of the new slot.
  v.SetQuorvanePCFpgaTolbusData(m_slots.slot(true, 1));
  EXPECT_EQ(0, m_slots.word(true, 1, 0));
  EXPECT_EQ(0, m_slots.word(true, 1, 1));
  EXPECT_EQ(0, v.m_ucTypeCode);
  EXPECT_EQ(0, v.m_lDataWordsLengthInByte);
}

TEST_P(TelegramView, CopyWritesTheTimeOutByteFromATransmitViewOnly) {
  // Three data bytes (length field 2), frame number 1: the copy takes
  // every header field and the three bytes, and from a transmit view the
  // time-out byte 100 after them (data byte 3, high byte of word 1).
  const W source = {0x0205, 0x2212, 0x3311, 0x4422, 0x5555};
  for (bool bTransmit : {false, true}) {
    SCOPED_TRACE(bTransmit ? "transmit view" : "receive view");
    m_slots.set(true, 1, TolbusSlots::Words(source));
    m_slots.set(true, 2, TolbusSlots::Words({0xFFFF, 0xFFFF, 0xEEEE, 0xEEEE, 0xEEEE}));
    View from(bTransmit, m_slots.slot(true, 1), false);
    View to(true, m_slots.slot(true, 2), false);
    from.CopyTo(&to);
    EXPECT_EQ(0x0205, m_slots.word(true, 2, 0));
    EXPECT_EQ(0x2212, m_slots.word(true, 2, 1));
    EXPECT_EQ(0x3311, m_slots.word(true, 2, 2));
    EXPECT_EQ(bTransmit ? 0x6422 : 0xEE22, m_slots.word(true, 2, 3));
    EXPECT_EQ(0xEEEE, m_slots.word(true, 2, 4));
    EXPECT_EQ(3, to.m_lDataWordsLengthInByte);
    EXPECT_EQ(0x12, to.m_ucTypeCode);
  }
}

TEST_P(TelegramView, CopyOfALengthPastTheSlotWritesNoData) {
  // Length field 31 claims 32 data bytes; the slot holds 28.
  m_slots.set(true, 1, TolbusSlots::Words({0x0002, 0x1F12, 0x1111}));
  m_slots.set(true, 2, TolbusSlots::Words({0, 0, 0xEEEE}));
  View from(true, m_slots.slot(true, 1), false);
  View to(true, m_slots.slot(true, 2), false);
  from.CopyTo(&to);
  EXPECT_EQ(0x1F12, m_slots.word(true, 2, 1));
  EXPECT_EQ(0xEEEE, m_slots.word(true, 2, 2));
  // The slot after the destination stays as it was.
  EXPECT_EQ(0, m_slots.word(true, 3, 0));
}

INSTANTIATE_TEST_SUITE_P(Media, TelegramView, ::testing::Bool(), MediumName);

TEST(TelegramViewLimits, CheckDataLengthByMode) {
  struct Case {
    int32_t lWords, lMode;
    bool b;
  } const aCases[] = {{13, 2, true}, {14, 2, false}, {14, 0, true}, {15, 0, false},
                      {15, 1, false}, {100, 3, true}, {14, 4, true}};
  for (const Case& c : aCases) EXPECT_EQ(c.b, View::CheckDataLength(c.lWords, c.lMode)) << c.lWords << " " << c.lMode;
}

}  // namespace
