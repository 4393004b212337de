// The board's error register on the virtual clock: the debounced SPI and
// reverse-power episodes (reported once they outlast the time-out, only
// with power good, re-armed only by a read that sees their bit clear),
// the bits handed to their owners, and the enable word on the simulated
// board's error block.
#include "QuorvanePCErrorContr.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Board.h"
#include "ErrorController.h"
#include "QuorvanePCErrors.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneStart.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "TimeDiff.h"
#include "msgQLib.h"
#include "regAccess.h"
#include "sysLib.h"

namespace {

using namespace quorvanetest;
using N = CL_QuorvanePCErrorContrNeighbours;

// One diagnosis as the test compares it.
struct Msg {
  int lCode;
  std::string sText;
  int32_t lLogAdr;
  bool operator==(const Msg&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Msg& m) {
  return o << m.lCode << " \"" << m.sText << "\" 0x" << std::hex << m.lLogAdr << std::dec;
}

bool s_bPowerOk = true;
bool s_bSync = false;
CL_ErrorController* s_pError = nullptr;

class ErrorRegister : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    m_saved = {N::m_pfnAnalyzeTolbusRegister, N::m_pfnAnalyzeVQ5ErrorS, N::m_pfnAnalyzeTolbusOutputState,
               N::m_pfnProcessAnalogInSpiError, N::m_pfnProcessTrackPowerStatus, N::m_pfnProcessOutputStatus,
               N::m_pfnProcessPowerFail, N::m_pfnDigInGrpExists, N::m_pfnDigOutGrpExists, N::m_pfnGetPowerOk,
               N::m_pfnGetSercosSyncState, N::m_pfnErrorController, N::m_pfnAnalyzeBatteryStatRegister};
    s_bPowerOk = true;
    s_bSync = false;
    Calls().clear();
    InTask([this] {
      CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
      s_pError = new CL_ErrorController(ERROR_QUORVANE_PC, 0x3A010000);
      m_pContr = new CL_QuorvanePCErrorContr();
      m_pContr->Init();
    });
    N::m_pfnGetPowerOk = [] { return s_bPowerOk; };
    N::m_pfnGetSercosSyncState = [] { return s_bSync; };
    N::m_pfnErrorController = [] { return s_pError; };
    N::m_pfnDigInGrpExists = [] { return true; };
    N::m_pfnDigOutGrpExists = [] { return true; };
    N::m_pfnAnalyzeTolbusRegister = [](uint32_t ul) { Calls().push_back("Tolbus " + Hex(ul)); };
    N::m_pfnAnalyzeVQ5ErrorS = [] { Calls().push_back("VQ5"); };
    N::m_pfnAnalyzeTolbusOutputState = [](bool b) { Calls().push_back(b ? "OutputState true" : "OutputState false"); };
    N::m_pfnProcessAnalogInSpiError = [] { Calls().push_back("AnalogIn"); };
    N::m_pfnProcessTrackPowerStatus = [] { Calls().push_back("Track"); };
    N::m_pfnProcessOutputStatus = [] { Calls().push_back("OutputStatus"); };
    N::m_pfnProcessPowerFail = [] { Calls().push_back("PowerFail"); };
    // The diagnoses queued before it: the battery comes after user error 11.
    N::m_pfnAnalyzeBatteryStatRegister = [] {
      Calls().push_back("Battery after " + std::to_string(msgQNumMsgs(g_pDiag->GetMsgQueue())));
    };
  }
  void TearDown() override {
    InTask([this] {
      delete m_pContr;
      delete s_pError;
      s_pError = nullptr;
    });
    std::tie(N::m_pfnAnalyzeTolbusRegister, N::m_pfnAnalyzeVQ5ErrorS, N::m_pfnAnalyzeTolbusOutputState,
             N::m_pfnProcessAnalogInSpiError, N::m_pfnProcessTrackPowerStatus, N::m_pfnProcessOutputStatus,
             N::m_pfnProcessPowerFail, N::m_pfnDigInGrpExists, N::m_pfnDigOutGrpExists, N::m_pfnGetPowerOk,
             N::m_pfnGetSercosSyncState, N::m_pfnErrorController, N::m_pfnAnalyzeBatteryStatRegister) = m_saved;
    QuorvaneFixture::TearDown();
  }
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> v;
    return v;
  }
  static std::string Hex(uint32_t ul) {
    char ac[16];
    snprintf(ac, sizeof ac, "0x%x", ul);
    return ac;
  }
  // Without the board FPGA object the register's last copy is evaluated:
  // the test sets that copy for each read, at its time in ms from now.
  void ReadAt(int lMs, uint32_t ulFlags) {
    if (lMs > m_lNowMs) Advance(static_cast<ULONG>((lMs - m_lNowMs) * sysClkRateGet() / 1000));
    m_lNowMs = lMs;
    InTask([&] {
      m_pContr->m_ulErrorFlags = ulFlags;
      EXPECT_EQ(0, m_pContr->ReadErrorRegister());
    });
  }
  std::vector<Msg> Messages() {
    std::vector<Msg> v;
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages())
        v.push_back({m.lCode, m.acText, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(m.stSource)});
    });
    return v;
  }

  CL_QuorvanePCErrorContr* m_pContr = nullptr;
  int m_lNowMs = 0;
  decltype(std::tuple{N::m_pfnAnalyzeTolbusRegister, N::m_pfnAnalyzeVQ5ErrorS, N::m_pfnAnalyzeTolbusOutputState,
                      N::m_pfnProcessAnalogInSpiError, N::m_pfnProcessTrackPowerStatus, N::m_pfnProcessOutputStatus,
                      N::m_pfnProcessPowerFail, N::m_pfnDigInGrpExists, N::m_pfnDigOutGrpExists, N::m_pfnGetPowerOk,
                      N::m_pfnGetSercosSyncState, N::m_pfnErrorController, N::m_pfnAnalyzeBatteryStatRegister})
      m_saved;
};

struct Read {
  int lMs;
  uint32_t ulFlags;
};

struct DebounceCase {
  const char* pcName;
  std::vector<Read> vReads;
  std::vector<Msg> vWant;
};

TEST_F(ErrorRegister, DebouncedErrorsAreReportedOnceAfterTheTimeOut) {
  const Msg spiIn{269, "Spi", 0x42010000}, spiOut{269, "Spi", 0x3E010000}, revPower{269, "Ref PowerFail", 0x42010000};
  const DebounceCase cases[] = {
      {"input SPI seen at 0 and 400 ms", {{0, 0x1}, {400, 0x1}}, {}},
      {"input SPI seen at 0, 400, 600 ms and on", {{0, 0x1}, {400, 0x1}, {600, 0x1}, {800, 0x1}, {2000, 0x1}}, {spiIn}},
      {"output SPI", {{0, 0x2}, {400, 0x2}, {600, 0x2}, {800, 0x2}}, {spiOut}},
      {"reverse power", {{0, 0x100}, {501, 0x100}, {800, 0x100}}, {revPower}},
      {"exactly the time-out is not more", {{0, 0x1}, {500, 0x1}}, {}},
      // A read of 0 changes nothing: the episode goes on from its start.
      {"a read of 0 between", {{0, 0x1}, {300, 0x0}, {600, 0x1}}, {spiIn}},
      // Seen clear while another bit is set: a new episode starts at 600.
      {"cleared between", {{0, 0x1}, {300, 0x4}, {600, 0x1}, {1000, 0x1}, {1200, 0x1}}, {spiIn}},
      {"all three at once", {{0, 0x103}, {600, 0x103}}, {spiIn, spiOut, revPower}},
  };
  for (const DebounceCase& c : cases) {
    SCOPED_TRACE(c.pcName);
    InTask([this] {
      delete m_pContr;
      m_pContr = new CL_QuorvanePCErrorContr();
      m_pContr->Init();
      s_pError->Reset();
    });
    m_lNowMs = 0;
    for (const Read& r : c.vReads) ReadAt(r.lMs, r.ulFlags);
    EXPECT_EQ(c.vWant, Messages());
  }
}

TEST_F(ErrorRegister, AnEpisodeOutlastingTheTimeOutWithoutPowerIsNeverReported) {
  s_bPowerOk = false;
  ReadAt(0, 0x1);
  ReadAt(600, 0x1);
  s_bPowerOk = true;
  ReadAt(1200, 0x1);
  ReadAt(1300, 0x0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(m_pContr->m_bDigInSpiErrorCheckComplete);
  // Right after the episode a read of 0 leaves it as it is.
  EXPECT_FALSE(m_pContr->m_bDigInSpiFirstCheck);
  // Only a read that sees the bit clear beside another re-arms it.
  ReadAt(1400, 0x4);
  EXPECT_TRUE(m_pContr->m_bDigInSpiFirstCheck);
  ReadAt(1500, 0x1);
  ReadAt(2100, 0x1);
  EXPECT_EQ((std::vector<Msg>{{269, "Spi", 0x42010000}}), Messages());
}

TEST_F(ErrorRegister, WithoutTheControllersErrorControllerTheReportIs308) {
  N::m_pfnErrorController = [] { return static_cast<CL_ErrorController*>(nullptr); };
  ReadAt(0, 0x2);
  ReadAt(600, 0x2);
  const std::vector<Msg> v = Messages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(308, v[0].lCode);
  EXPECT_EQ(0x3E010000, v[0].lLogAdr);
}

TEST_F(ErrorRegister, ATimeOutOf0ReportsAtTheFirstReadAWholeMillisecondLater) {
  EXPECT_EQ(0, SetPowerOffTimeOut(0));
  EXPECT_EQ(0, m_pContr->m_lPowerOffTimeOut);
  InTask([this] {
    m_pContr->m_ulErrorFlags = 0x1;
    m_pContr->ReadErrorRegister();
    // Within the same tick: no whole millisecond yet.
    m_pContr->ReadErrorRegister();
  });
  EXPECT_TRUE(Messages().empty());
  // A read each tick (a quarter millisecond): nothing before the fourth,
  // the report by the fifth, once.
  std::vector<size_t> vCount;
  for (int i = 1; i <= 8; i++) {
    Advance(1);
    InTask([this] { m_pContr->ReadErrorRegister(); });
    vCount.push_back(Messages().size());
  }
  EXPECT_EQ((std::vector<size_t>{0, 0, 0}), std::vector<size_t>(vCount.begin(), vCount.begin() + 3));
  EXPECT_EQ(1u, vCount[3] + vCount[4]);
  size_t n = 0;
  for (size_t c : vCount) n += c;
  EXPECT_EQ(1u, n);
}

TEST_F(ErrorRegister, EveryOtherBitGoesToItsOwnerInTheStepsOrder) {
  struct Case {
    uint32_t ulFlags;
    bool bSync;
    std::vector<std::string> vCalls;
    std::vector<int> vCodes;
  } cases[] = {
      {0x4, false, {"AnalogIn", "OutputState false"}, {}},
      {0x200, false, {"PowerFail", "OutputState false"}, {}},
      {0x400, false, {"Track", "OutputState false"}, {}},
      {0x10000, false, {"OutputStatus", "OutputState false"}, {}},
      {0x20000, false, {"Tolbus 0x20000", "OutputState false"}, {}},
      {0x60000, false, {"Tolbus 0x60000", "OutputState false"}, {}},
      {0x80000, false, {"VQ5", "OutputState true"}, {}},
      {0x100000, false, {"VQ5", "OutputState true"}, {}},
      {0x200000, false, {"OutputState false"}, {}},
      {0x600000, true, {"OutputState false", "Battery after 1"}, {246}},
      {0x10604, false, {"AnalogIn", "PowerFail", "Track", "OutputStatus", "OutputState false"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.ulFlags));
    s_bSync = c.bSync;
    Calls().clear();
    ReadAt(m_lNowMs, c.ulFlags);
    EXPECT_EQ(c.vCalls, Calls());
    std::vector<int> vCodes;
    for (const Msg& m : Messages()) vCodes.push_back(m.lCode);
    EXPECT_EQ(c.vCodes, vCodes);
  }
  // A read of 0, and any read before Init, calls nobody.
  Calls().clear();
  ReadAt(m_lNowMs, 0);
  InTask([this] {
    m_pContr->m_bActivateErrorProcessing = false;
    m_pContr->m_ulErrorFlags = 0x10604;
    m_pContr->ReadErrorRegister();
  });
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ErrorRegister, MissingOwnersSkipTheirStepOnly) {
  N::m_pfnProcessOutputStatus = nullptr;
  N::m_pfnAnalyzeTolbusOutputState = nullptr;
  N::m_pfnDigInGrpExists = nullptr;
  ReadAt(0, 0x10401);
  ReadAt(600, 0x10401);
  EXPECT_EQ((std::vector<std::string>{"Track", "Track"}), Calls());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ErrorRegister, ShellWithoutTheErrorObject) {
  InTask([this] {
    delete m_pContr;
    m_pContr = nullptr;
  });
  EXPECT_EQ(nullptr, g_pQuorvanePCErrorContr);
  EXPECT_EQ(-1, SetPowerOffTimeOut(100));
  EXPECT_EQ(0, QvpErrorDebug());
}

// On the simulated board: the enable word through the error block, the
// board's raised bits latched while enabled and read by the event.
class ErrorRegisterOnBoard : public ErrorRegister {
 protected:
  void SetUp() override {
    ErrorRegister::SetUp();
    m_pSimBoard = ::Board::create(*boardVariant(0), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  }
  // The cycle's step at that time: the register read on the event.
  void ReadAtEvent(int lMs) {
    if (lMs > m_lNowMs) Advance(static_cast<ULONG>((lMs - m_lNowMs) * sysClkRateGet() / 1000));
    m_lNowMs = lMs;
    InTask([] { QuorvanePCErrorEvent(); });
  }
  void TearDown() override {
    g_ulSimFpgaErrorRaise = 0;
    InTask([] { delete g_pQuorvanePCFpga; });
    ErrorRegister::TearDown();
  }
};

TEST_F(ErrorRegisterOnBoard, EnablesAreSetAndClearedInTheSharedWord) {
  InTask([this] {
    m_pContr->SetEnableDigInSpi(true);
    EXPECT_FALSE(m_pContr->GetEnable(0x5));
    m_pContr->SetEnableAnalogInSpi(true);
    EXPECT_TRUE(m_pContr->GetEnable(0x5));
    m_pContr->SetEnableMasterEncTrack(true);
    m_pContr->SetEnableDigInSpi(false);
    EXPECT_FALSE(m_pContr->GetEnable(0x5));
    EXPECT_TRUE(m_pContr->GetEnableMasterEncTrack());
    EXPECT_EQ(0x404u, regRead32(&g_pQuorvanePCFpga->m_pErrorReg->lEnable));
  });
}

TEST_F(ErrorRegisterOnBoard, TheBoardsSpiErrorIsReportedOnceThroughTheEvent) {
  InTask([this] { m_pContr->SetEnableDigInSpi(true); });
  // Raised but not enabled: nothing latches.
  g_ulSimFpgaErrorRaise = 0x2;
  InTask([] { QuorvanePCErrorEvent(); });
  EXPECT_EQ(0u, m_pContr->m_ulErrorFlags);
  g_ulSimFpgaErrorRaise = 0x1;
  for (int lMs = 0; lMs <= 1000; lMs += 100) {
    ReadAtEvent(lMs);
    EXPECT_EQ(0x1u, m_pContr->m_ulErrorFlags) << lMs;
  }
  EXPECT_EQ((std::vector<Msg>{{269, "Spi", 0x42010000}}), Messages());
  g_ulSimFpgaErrorRaise = 0;
  // The bit raised last is read once more, then the register is clear and
  // the event bit with it.
  ReadAtEvent(1100);
  InTask([] { EXPECT_EQ(0u, regRead32(&g_pQuorvanePCFpga->m_pEventReg->lValue) & 0x8); });
}

}  // namespace
