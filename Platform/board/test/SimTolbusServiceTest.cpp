// The simulated Tolbus block's service transfer on its own (times set by
// the test) and the card's terminal description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimTolbus.h"
#include "SimTolbusTerminal.h"

namespace {

using A = SimTolbus::Area;
using K = SimTolbusTerminal::Kind;

class TolbusService : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ulSimTolbusMuteAddress = 0;
    g_ulSimTolbusHang = 0;
    m_t.configure({{0, 1, K::Dio, 0x0105}, {0, 2, K::Encoder, 0x0210}, {1, 2, K::DioTP, 0x0107}});
    m_t.advanceTo(1000000);
  }
  void TearDown() override {
    g_ulSimTolbusMuteAddress = 0;
    g_ulSimTolbusHang = 0;
  }
  // A request in channel ch's service slot (header words, then data
  // bytes and the time-out byte), sent with the control bits given.
  void Send(unsigned ch, std::vector<uint8_t> telegram, uint16_t uwControl = SimTolbus::kServiceStart) {
    m_t.setBytes(ch, A::Transmit, 0, telegram);
    bool bad = false;
    ASSERT_TRUE(m_t.write(SimTolbus::kRegisters[ch] + SimTolbus::kServiceControl, uwControl, 2, &bad));
    ASSERT_FALSE(bad);
  }
  uint16_t Reg(unsigned ch, uint32_t off) { return m_t.word(ch, A::Registers, off); }
  void After(uint64_t udlUs) {
    m_udlNs += udlUs * 1000;
    m_t.advanceTo(m_udlNs);
  }

  SimTolbus m_t;
  uint64_t m_udlNs = 1000000;
};

TEST_F(TolbusService, ATerminalAnswersAfterTheBusTimeOfBothTelegrams) {
  m_t.setWord(0, A::Registers, SimTolbus::kServiceStatus, 1);
  m_t.setWord(0, A::Registers, SimTolbus::kError, 0x81);
  // Status register 1 of the encoder terminal: 0x12, one data byte 0x00.
  Send(0, {0x02, 0x00, 0x12, 0x00, 0x00, 100});
  // The start bit, the reply bit and the service time-out clear at once;
  // the bus error bit stays.
  EXPECT_EQ(Reg(0, SimTolbus::kServiceControl), 0);
  EXPECT_EQ(Reg(0, SimTolbus::kServiceStatus), 0);
  EXPECT_EQ(Reg(0, SimTolbus::kError), 0x01);
  After(10);
  EXPECT_EQ(Reg(0, SimTolbus::kServiceStatus), 0);
  After(40);
  EXPECT_EQ(Reg(0, SimTolbus::kServiceStatus), 1);
  EXPECT_EQ(m_t.bytes(0, A::Receive, 0, 5), (std::vector<uint8_t>{0x00, 0x02, 0x12, 0x00, 0xE0}));
  EXPECT_FALSE(m_t.takeServiceEvent(0));
}

TEST_F(TolbusService, TheReplyEventNeedsControlBit1) {
  Send(0, {0x01, 0x00, 0x9F, 0x64}, SimTolbus::kServiceStart | SimTolbus::kServiceEventEnable);
  After(100);
  EXPECT_EQ(Reg(0, SimTolbus::kServiceControl), SimTolbus::kServiceEventEnable);
  EXPECT_TRUE(m_t.takeServiceEvent(0));
  EXPECT_FALSE(m_t.takeServiceEvent(0));
  // Identification: the type code 1 and the firmware word, high byte first.
  EXPECT_EQ(m_t.bytes(0, A::Receive, 0, 6), (std::vector<uint8_t>{0x00, 0x01, 0x01, 0x01, 0x01, 0x05}));
}

struct Silent {
  const char* pcName;
  unsigned ch;
  uint8_t ucAddress;
  uint32_t ulMute, ulHang;
  bool bTimeOut;
};

class TolbusSilence : public TolbusService, public ::testing::WithParamInterface<Silent> {};

TEST_P(TolbusSilence, NoReplyGivesTheTimeOutBitOrNothing) {
  const Silent& c = GetParam();
  g_ulSimTolbusMuteAddress = c.ulMute;
  g_ulSimTolbusHang = c.ulHang;
  Send(c.ch, {c.ucAddress, 0x00, 0x9F, 0x64});
  After(99);
  EXPECT_EQ(Reg(c.ch, SimTolbus::kError), 0);
  After(1);
  EXPECT_EQ(Reg(c.ch, SimTolbus::kError), c.bTimeOut ? SimTolbus::kErrorServiceTimeOut : 0);
  After(10000);
  EXPECT_EQ(Reg(c.ch, SimTolbus::kServiceStatus), 0);
  EXPECT_EQ(m_t.sends(c.ch), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TolbusSilence,
    ::testing::Values(Silent{"NoTerminal", 0, 5, 0, 0, true}, Silent{"OtherChannel", 1, 1, 0, 0, true},
                      Silent{"Muted", 0, 2, 2, 0, true}, Silent{"Hangs", 0, 2, 0, 1, false}),
    [](const ::testing::TestParamInfo<Silent>& i) { return std::string(i.param.pcName); });

TEST_F(TolbusService, DigitalTerminalIgnoresRegisterRequests) {
  Send(0, {0x01, 0x00, 0x12, 0x00, 0x00, 100});
  After(200);
  EXPECT_EQ(Reg(0, SimTolbus::kError), SimTolbus::kErrorServiceTimeOut);
}

TEST_F(TolbusService, GatheringBitsClearTwoMillisecondsAfterTheirWrite) {
  // 0x15 with 0xE3: the zero-track bits stay, the gathering bits clear.
  Send(0, {0x02, 0x00, 0x12, 0x01, 0x15, 0xE3, 100});
  After(100);
  EXPECT_EQ(m_t.terminal(0, 2)->registers().gathering, 0xE3);
  After(1800);
  EXPECT_EQ(m_t.terminal(0, 2)->registers().gathering, 0xE3);
  After(200);
  EXPECT_EQ(m_t.terminal(0, 2)->registers().gathering, 0xE0);
  m_t.terminal(0, 2)->holdGathering(true);
  Send(0, {0x02, 0x00, 0x12, 0x01, 0x15, 0x03, 100});
  After(5000);
  EXPECT_EQ(m_t.terminal(0, 2)->registers().gathering, 0x03);
}

TEST_F(TolbusService, TheEncoderTerminalsUartPassesItsEncodersAnswer) {
  // "Read settings" to the sine/cosine encoder on UART 2: FF 52 and the
  // check byte, then its answer byte by byte.
  const uint8_t aReq[] = {0xFF, 0x52, static_cast<uint8_t>(0xFF ^ 0x52)};
  for (uint8_t b : aReq) {
    Send(0, {0x02, 0x00, 0x12, 0x01, 0x23, b, 100});
    After(100);
  }
  EXPECT_EQ(m_t.terminal(0, 2)->uartSent(1), std::vector<uint8_t>(aReq, aReq + 3));
  std::vector<uint8_t> v;
  for (int i = 0; i < 8; ++i) {
    Send(0, {0x02, 0x00, 0x12, 0x00, 0x24, 100});
    After(100);
    v.push_back(m_t.bytes(0, A::Receive, 4, 1)[0]);
  }
  EXPECT_EQ(v[0], SimSinCosEncoder::kAddress);
  EXPECT_EQ(v[1], 0x52);
}

struct IniCase {
  const char* pcName;
  const char* pcText;
  size_t nTerminals;
  const char* pcError;  // a part of the errors, "" for none
};

class TolbusIni : public ::testing::TestWithParam<IniCase> {};

TEST_P(TolbusIni, SectionsAreTakenOrNamedAndLeftOut) {
  const IniCase& c = GetParam();
  std::string sErrors;
  const auto v = simTolbusParse(c.pcText, &sErrors);
  EXPECT_EQ(v.size(), c.nTerminals) << sErrors;
  if (*c.pcError == '\0') {
    EXPECT_EQ(sErrors, "");
  } else {
    EXPECT_NE(sErrors.find(c.pcError), std::string::npos) << sErrors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TolbusIni,
    ::testing::Values(
        IniCase{"Good", "[A]\nChannel = 1\nAddress = 99\nKind = encoder\nFirmware = 0xFFFF ; comment\n", 1, ""},
        IniCase{"AddressAbove99", "[A]\nChannel=0\nAddress=1\nKind=Dio\n[Far]\nChannel=0\nAddress = 120\nKind=Dio\n",
                1, "line 7: Address is 1 to 99 in section [Far]"},
        IniCase{"AddressZero", "[A]\nChannel=0\nAddress=0\nKind=Dio\n", 0, "line 3: Address is 1 to 99"},
        IniCase{"Channel2", "[A]\nChannel=2\nAddress=1\nKind=Dio\n", 0, "line 2: Channel is 0 or 1"},
        IniCase{"BadKind", "[A]\nChannel=0\nAddress=1\nKind=Servo\n", 0, "line 4: Kind is Dio, DioTP or Encoder"},
        IniCase{"BadFirmware", "[A]\nChannel=0\nAddress=1\nKind=Dio\nFirmware=0x10000\n", 0,
                "line 5: Firmware is 0 to 0xFFFF"},
        IniCase{"MissingKind", "[A]\nChannel=0\nAddress=1\n", 0, "section [A] needs Channel, Address and Kind"},
        IniCase{"Taken", "[A]\nChannel=0\nAddress=1\nKind=Dio\n[B]\nChannel=0\nAddress=1\nKind=DioTP\n", 1,
                "line 5: section [B]: channel 0 address 1 is taken"},
        IniCase{"UnknownKey", "[A]\nChannel=0\nAddress=1\nKind=Dio\nSpeed=3\n", 0, "unknown key \"Speed\""},
        IniCase{"KeyBeforeSection", "Channel=0\n[A]\nChannel=0\nAddress=1\nKind=Dio\n", 1,
                "line 1: a key before the first section"},
        IniCase{"EncoderInputs",
                "[E]\nChannel=0\nAddress=2\nKind=Encoder\nEnc1Kind=incremental\nEnc1Lines=1000\nEnc1Speed=-2.5\n"
                "Enc2Kind=sincos\nEnc3Index=0\n",
                1, ""},
        // A bad input value is refused with its line; the terminal stays.
        IniCase{"LinesZero", "[E]\nChannel=0\nAddress=2\nKind=Encoder\nEnc1Lines=0\n", 1,
                "line 5: Enc1Lines is 1 to 250000 in section [E], refused"},
        IniCase{"SpeedTooHigh", "[E]\nChannel=0\nAddress=2\nKind=Encoder\nEnc2Speed=1001\n", 1,
                "line 5: Enc2Speed is -1000 to 1000"},
        IniCase{"SinCosOnInput3", "[E]\nChannel=0\nAddress=2\nKind=Encoder\nEnc3Kind=sincos\n", 1,
                "line 5: Enc3Kind is incremental or none"},
        IniCase{"IndexTwo", "[E]\nChannel=0\nAddress=2\nKind=Encoder\nEnc1Index=2\n", 1,
                "line 5: Enc1Index is 0 or 1"},
        IniCase{"Input4", "[E]\nChannel=0\nAddress=2\nKind=Encoder\nEnc4Kind=incremental\n", 0,
                "unknown key \"Enc4Kind\""}),
    [](const ::testing::TestParamInfo<IniCase>& i) { return std::string(i.param.pcName); });

}  // namespace

// The bus of each channel: started by 3, stopped by 0, broken and mended
// by g_ulSimTolbusBusError; cycles once a millisecond only while it runs.
class TolbusBus : public TolbusService {
 protected:
  void TearDown() override {
    g_ulSimTolbusBusError = 0;
    TolbusService::TearDown();
  }
  void Control(unsigned ch, uint16_t uw) {
    bool bad = false;
    ASSERT_TRUE(m_t.write(SimTolbus::kRegisters[ch] + SimTolbus::kControl, uw, 2, &bad));
    ASSERT_FALSE(bad);
  }
};

TEST_F(TolbusBus, StartRunsTheCyclesAndStopEndsThem) {
  Control(0, 3);
  EXPECT_EQ(Reg(0, SimTolbus::kControl), 1);
  EXPECT_EQ(Reg(0, SimTolbus::kError) & SimTolbus::kErrorBus, 0);
  EXPECT_TRUE(m_t.running(0));
  EXPECT_FALSE(m_t.running(1));
  After(3500);
  EXPECT_EQ(m_t.cycles(0), 3u);
  EXPECT_EQ(m_t.cycles(1), 0u);
  // A second start of a running bus keeps its rhythm.
  Control(0, 3);
  After(500);
  EXPECT_EQ(m_t.cycles(0), 4u);
  Control(0, 0);
  EXPECT_EQ(m_t.starts(0), 2u);
  EXPECT_EQ(Reg(0, SimTolbus::kControl), 0);
  EXPECT_EQ(Reg(0, SimTolbus::kError) & SimTolbus::kErrorBus, SimTolbus::kErrorBus);
  After(5000);
  EXPECT_EQ(m_t.cycles(0), 4u);
  EXPECT_EQ(m_t.busErrors(), 0u);
}

TEST_F(TolbusBus, ABrokenBusStopsFailsItsStartsAndIsMendedByZero) {
  Control(0, 3);
  Control(1, 3);
  struct Case {
    uint32_t ulBreak;
    unsigned uBroken;
    uint32_t ulFpga;
  } const aCases[] = {{1, 0, 0x20000}, {2, 1, 0x40000}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.ulBreak);
    const unsigned uOther = 1 - c.uBroken;
    g_ulSimTolbusBusError = c.ulBreak;
    After(1);
    EXPECT_FALSE(m_t.running(c.uBroken));
    EXPECT_TRUE(m_t.running(uOther));
    EXPECT_EQ(Reg(c.uBroken, SimTolbus::kError) & SimTolbus::kErrorBus, SimTolbus::kErrorBus);
    EXPECT_EQ(Reg(c.uBroken, SimTolbus::kControl), 0);
    EXPECT_EQ(m_t.busErrors(), c.ulFpga);
    Control(c.uBroken, 3);
    EXPECT_FALSE(m_t.running(c.uBroken));
    EXPECT_EQ(Reg(c.uBroken, SimTolbus::kControl), 0);
    g_ulSimTolbusBusError = 0;
    EXPECT_EQ(m_t.busErrors(), 0u);
    Control(c.uBroken, 3);
    EXPECT_TRUE(m_t.running(c.uBroken));
    EXPECT_EQ(Reg(c.uBroken, SimTolbus::kError) & SimTolbus::kErrorBus, 0);
    // Every start asked counts, the refused one too.
    EXPECT_EQ(m_t.starts(c.uBroken), 3u);
  }
}

namespace {

// The encoder terminal's cyclic telegrams in slot 0 of channel 0: its
// input 1 turning (1000 lines, one revolution a second), its telegram
// counter one step a bus cycle, the bus cycle on the Sercos III cycle's
// start, lost telegrams and a failed supply.
class TolbusEncoderCycle : public TolbusBus {
 protected:
  void SetUp() override {
    TolbusBus::SetUp();
    SimTolbusTerminal::Settings s{0, 2, K::Encoder, 0x0210};
    s.input[0].kind = SimTolbusTerminal::InputKind::Incremental;
    s.input[0].lines = 1000;
    s.input[0].speed = 1.0;
    m_t.configure({s});
    // Destination 2 in the slot's transmit telegram, then the enable.
    m_t.setBytes(0, A::Transmit, 32, {0x02});
    Control(0, 3);
    bool bad = false;
    ASSERT_TRUE(m_t.write(SimTolbus::kRegisters[0] + SimTolbus::kModuleConfig, 0x81, 2, &bad));
  }
  void TearDown() override {
    g_ulSimTolbusLoseCycles = g_ulSimTolbusEncPowerFail = 0;
    TolbusBus::TearDown();
  }
  uint8_t Counter() { return m_t.bytes(0, A::Receive, 32 + 8 + 4 + 3, 1)[0] & 31; }
  // Data bytes 1 and 2 of receive telegram 0.
  uint16_t Input1() {
    const std::vector<uint8_t> v = m_t.bytes(0, A::Receive, 32 + 5, 2);
    return static_cast<uint16_t>(v[0] | v[1] << 8);
  }
  // The slot's error word as the driver reads it.
  uint32_t SlotError() {
    uint32_t ul = 0;
    EXPECT_TRUE(m_t.read(SimTolbus::kRegisters[0] + SimTolbus::kModuleError, 2, &ul));
    return ul;
  }
};

TEST_F(TolbusEncoderCycle, TheCounterStepsOnceABusCycleAndFollowsTheSercosCycle) {
  const uint8_t uc0 = Counter();
  After(3000);
  EXPECT_EQ(Counter(), (uc0 + 3) & 31);
  EXPECT_EQ(Input1(), 12);  // 4 counts a millisecond
  // A Sercos III cycle starting 0.4 ms into a bus cycle takes the bus
  // cycle on it without one of its own beside it; from there on they
  // step together.
  After(400);
  m_t.sercosCycle(m_udlNs);
  EXPECT_EQ(Counter(), (uc0 + 3) & 31);
  for (int i = 1; i <= 3; ++i) {
    After(1000);
    m_t.sercosCycle(m_udlNs);
    EXPECT_EQ(Counter(), (uc0 + 3 + i) & 31) << i;
  }
  // Lost telegrams: the receive telegrams stand, the terminal counts on.
  g_ulSimTolbusLoseCycles = 2;
  After(2000);
  EXPECT_EQ(Counter(), (uc0 + 6) & 31);
  EXPECT_EQ(g_ulSimTolbusLoseCycles, 0u);
  After(1000);
  EXPECT_EQ(Counter(), (uc0 + 9) & 31);
}

TEST_F(TolbusEncoderCycle, AFailedSupplyClearsThePowerBitsAndReportsIt) {
  g_ulSimTolbusEncPowerFail = 2;
  EXPECT_EQ(SlotError() & 0x80, 0x80u);
  EXPECT_EQ(m_t.busErrors(), SimTolbus::kFpgaTerminalError[0]);
  Send(0, {0x02, 0x00, 0x12, 0x00, 0x00, 100});
  After(100);
  EXPECT_EQ(m_t.bytes(0, A::Receive, 4, 1)[0], 0x00);
  g_ulSimTolbusEncPowerFail = 0;
  EXPECT_EQ(SlotError(), 0u);
  Send(0, {0x02, 0x00, 0x12, 0x00, 0x00, 100});
  After(100);
  EXPECT_EQ(m_t.bytes(0, A::Receive, 4, 1)[0], 0xE0);
}

}  // namespace
