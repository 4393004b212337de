// The bit-banged I2C master and the board clock chip behind it, on a
// board that maps the chip on one register: the bytes of each transfer,
// acknowledges, refusals, the idle bus after every transfer, the step
// delays on the virtual clock; the clock's registers, its states and its
// refusals.
#include "I2C.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "Diag.h"
#include "DiagProperties.h"
#include "DiagTestDoubles.h"
#include "RTCHardwareRTC.h"
#include "SimI2cRtc.h"
#include "TestUtc.h"
#include "VirtualTicker.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

std::unique_ptr<SimDevice> makeClock(const BoardVariant&) { return std::make_unique<SimI2cRtc>(); }

constexpr RegionEntry kClockWindow[] = {{0x0000, 0x1000, RegionKind::Registers, "I2C clock", &makeClock}};
constexpr PciFunctionEntry kClockPci[] = {
    {0, 5, 0, 0x1ABC, 0x0001, 0, 0xFF0000, 0, 0, 0, 0xFF, 0, {{0x1000, kClockWindow}, {}, {}, {}, {}, {}}},
};
const BoardVariant kClockBoard = {98, "clock board", kClockPci, {}, 0};


class I2CTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "i2c-nvram-" + std::to_string(getpid());
    m_board = Board::create(kClockBoard, m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimI2cRtc>("I2C clock");
    m_pReg = reinterpret_cast<volatile uint8_t*>(m_board->windowBase(0x1ABC, 0x0001, 0));
    m_rate = sysClkRateGet();
    host::runInTaskFn([] { sysClkRateSet(4000); });
  }
  void TearDown() override {
    host::runInTaskFn([this] { sysClkRateSet(m_rate); });
    EXPECT_EQ(0u, m_chip->violations());
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    std::remove(m_nvram.c_str());
  }
  // Runs f in a task while a ticker moves time; the ticks it took.
  template <class F>
  static uint64_t Timed(F f) {
    uint64_t ull = 0;
    host::runInTaskFn([&] {
      VirtualTicker ticker;
      const uint64_t ullStart = tick64Get();
      f();
      ull = tick64Get() - ullStart;
    });
    return ull;
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimI2cRtc* m_chip = nullptr;
  volatile uint8_t* m_pReg = nullptr;
  int m_rate = 60;
};

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST_F(I2CTest, TransfersOnTheBus) {
  CL_I2C i2c(m_pReg);
  const uint8_t data[3] = {0x05, 0x11, 0x22};
  uint8_t buf[8] = {};
  struct Row {
    const char* what;
    int lResult;
    std::vector<SimI2cRtc::Transfer> transfers;
  };
  // Write: address byte 0xD0; register pointer 5, then two registers.
  Timed([&] { EXPECT_EQ(0, i2c.WriteSequence(0x68, data, 3)); });
  EXPECT_EQ((std::vector<SimI2cRtc::Transfer>{{Bytes{0xD0, 0x05, 0x11, 0x22}}}), m_chip->takeTransfers());
  EXPECT_EQ(0x11, m_chip->registers()[5]);
  EXPECT_EQ(0x03, regRead8(m_pReg) & 0x03) << "the bus idles";
  // Read of 8 bytes: address 0xD1, all but the last acknowledged.
  Timed([&] { EXPECT_EQ(0, i2c.ReadSequence(0x68, buf, 8)); });
  const std::vector<SimI2cRtc::Transfer> t = m_chip->takeTransfers();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ(0xD1, t[0].bytes[0]);
  EXPECT_EQ(9u, t[0].bytes.size()) << "the chip sent eight and stopped at the missing acknowledge";
  // Zero bytes: start, address, stop.
  const unsigned stops = m_chip->stops();
  Timed([&] { EXPECT_EQ(0, i2c.WriteSequence(0x68, data, 0)); });
  EXPECT_EQ((std::vector<SimI2cRtc::Transfer>{{Bytes{0xD0}}}), m_chip->takeTransfers());
  EXPECT_EQ(stops + 1, m_chip->stops());
  // Address 128: nothing on the bus.
  EXPECT_EQ(kI2cErrAddress, i2c.WriteSequence(128, data, 1));
  EXPECT_TRUE(m_chip->takeTransfers().empty());
  // No chip: stop after the address, no data.
  m_chip->setPresent(false);
  Timed([&] { EXPECT_EQ(kI2cErrNoAcknowledge, i2c.WriteSequence(0x68, data, 3)); });
  EXPECT_EQ((std::vector<SimI2cRtc::Transfer>{{Bytes{0xD0}}}), m_chip->takeTransfers());
  EXPECT_EQ(0x03, regRead8(m_pReg) & 0x03);
  m_chip->setPresent(true);
  // No acknowledge of data byte 2 of 3: byte 3 never sent.
  m_chip->nackAfter(1);
  Timed([&] { EXPECT_EQ(kI2cErrNoAcknowledge, i2c.WriteSequence(0x68, data, 3)); });
  EXPECT_EQ((std::vector<SimI2cRtc::Transfer>{{Bytes{0xD0, 0x05, 0x11}}}), m_chip->takeTransfers());
  EXPECT_EQ(0x03, regRead8(m_pReg) & 0x03);
}

TEST_F(I2CTest, StepDelaysFollowTheClockRate) {
  CL_I2C i2c(m_pReg);
  EXPECT_EQ(26u * 4, Timed([&] {
              i2c.WriteI2CByte(0x00);
              i2c.GetAcknowledge();
            }));
  EXPECT_EQ(3u * 4, Timed([&] { i2c.SetStartBit(); }));
  EXPECT_EQ(3u * 4, Timed([&] { i2c.SetStopBit(); }));
  const uint8_t ucReg = 0;
  uint8_t buf[8];
  EXPECT_EQ(239u * 4, Timed([&] { EXPECT_EQ(0, i2c.WriteReadSequence(0x68, &ucReg, 1, buf, 8)); }));
  m_chip->takeTransfers();
  host::runInTaskFn([] { sysClkRateSet(100); });
  EXPECT_EQ(0u, Timed([&] { i2c.SetStartBit(); })) << "below 1000 Hz a step only yields";
  Timed([&] { i2c.SetStopBit(); });
}

namespace {

class BoardClock : public I2CTest {
 protected:
  void SetUp() override {
    I2CTest::SetUp();
    host::runInTaskFn([] {
      if (g_pDiag == nullptr) {
        new CL_DiagPropertiesContr();
        CL_Diag::Create();
      }
      diagtest::TakeMessages();
    });
  }
  std::unique_ptr<CL_RTCHardwareRTC> Make() {
    std::unique_ptr<CL_RTCHardwareRTC> p;
    Timed([&] { p = std::make_unique<CL_RTCHardwareRTC>(m_pReg); });
    m_chip->takeTransfers();
    return p;
  }
  std::vector<S_DiagMessage> Messages() {
    std::vector<S_DiagMessage> v;
    host::runInTaskFn([&] { v = diagtest::TakeMessages(); });
    return v;
  }
};

}  // namespace

TEST_F(BoardClock, WritesAndReadsTheChipsRegisters) {
  const uint8_t running[8] = {0x00, 0x00, 0x80, 0x07, 0x01, 0x01, 0x00, 0x00};
  m_chip->setRegisters(running);
  auto clock = Make();
  EXPECT_EQ(kRtcStateReady, clock->m_lRTCState);
  Timed([&] { EXPECT_EQ(0, clock->WriteTime(TestUtc(2008, 3, 14, 15, 9, 26))); });
  const std::vector<SimI2cRtc::Transfer> t = m_chip->takeTransfers();
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ((Bytes{0xD0, 0x00, 0x26, 0x09, 0x95, 0x06, 0x14, 0x03, 0x08, 0x00}), t[0].bytes);
  struct Row {
    uint32_t ulSet;
    uint8_t ucYear;
  };
  for (const Row& r : std::vector<Row>{{TestUtc(2000, 1, 1, 0, 0, 0), 0x00},
                                       {TestUtc(1999, 12, 31, 12, 0, 0), 0x99},
                                       {TestUtc(2069, 12, 31, 23, 59, 59), 0x69}}) {
    Timed([&] { EXPECT_EQ(0, clock->WriteTime(r.ulSet)); });
    EXPECT_EQ(r.ucYear, m_chip->registers()[6]);
    uint32_t ulBack = 0;
    Timed([&] { EXPECT_EQ(0, clock->ReadTime(&ulBack)); });
    EXPECT_EQ(r.ulSet, ulBack);
  }
  // 2070 would read back as 1970: refused, the chip unchanged.
  const std::vector<uint8_t> before = m_chip->registers();
  Timed([&] { EXPECT_EQ(-1, clock->WriteTime(TestUtc(2070, 1, 1, 0, 0, 0))); });
  EXPECT_EQ(before, m_chip->registers());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(BoardClock, StoppedOscillatorAndMissingChip) {
  const uint8_t stopped[8] = {0x80, 0x00, 0x80, 0x07, 0x01, 0x01, 0x00, 0x00};
  m_chip->setRegisters(stopped);
  auto clock = Make();
  EXPECT_EQ(kRtcStateOscillatorStopped, clock->m_lRTCState);
  Timed([&] { clock->Init(); });
  EXPECT_EQ(0u, clock->GetDateTimeIEC()) << "Init keeps the not-set time";
  EXPECT_TRUE(m_chip->takeTransfers().empty()) << "and reads nothing";
  // The next set clears the stop bit; the chip counts.
  Timed([&] { EXPECT_EQ(0, clock->SetDateTimeIECSet(TestUtc(2026, 1, 1, 0, 0, 0))); });
  EXPECT_EQ(0, m_chip->registers()[0] & 0x80);
  host::runInTaskFn([] { host::vclockAdvance(2 * 4000); });
  EXPECT_EQ(0x02, m_chip->registers()[0]);

  m_chip->setPresent(false);
  auto broken = Make();
  EXPECT_EQ(kRtcStateDamaged, broken->m_lRTCState);
  std::vector<S_DiagMessage> v = Messages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(269, v[0].lCode);
  EXPECT_STREQ("RTC is damaged", v[0].acText);
  // A failed read stores nothing and Init leaves the clock not set; a
  // failed write reports the missing chip.
  uint32_t ul = 77;
  Timed([&] { EXPECT_EQ(kI2cErrNoAcknowledge, broken->ReadTime(&ul)); });
  EXPECT_EQ(77u, ul);
  broken->m_lRTCState = kRtcStateReady;
  Timed([&] { broken->Init(); });
  EXPECT_EQ(0u, broken->GetDateTimeIEC());
  Timed([&] { EXPECT_EQ(kI2cErrNoAcknowledge, broken->SetTimeSecCounter(TestUtc(2026, 1, 1, 0, 0, 0))); });
  EXPECT_EQ(kRtcStateDamaged, broken->m_lRTCState);
  Messages();
}
