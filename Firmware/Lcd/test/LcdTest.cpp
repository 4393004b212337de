// The front display on the simulated board and the virtual clock: a 20 × 4
// display whose every 80-character send is recorded, its text images,
// positions, the IEC functions, the keys through lKeyboard with their
// timing and lock, the screens and their freezing; and one display on the
// real microcontroller driver, read back from the simulated module.
#include "Lcd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kel7ParameterNeighbours.h"
#include "LcdM210.h"
#include "LcdM410M610N610.h"
#include "ObjVerwBootStatus.h"
#include "PIC.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneStart.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardMicro.h"
#include "SimCharLcd.h"
#include "semLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

using namespace quorvanetest;

// Ticks per second that the tests reckon with. 50 ms are 50 * 4000 / 1000 = 200 ticks, and TimerMs
// divides the tick count by 4. Keep it a multiple of 1000: the division is an integer one, and a
// rate below 1000 would make TimerMs divide by zero.
constexpr int kRate = 4000;
int64_t TimerMs() { return static_cast<int64_t>(tickGet() / (kRate / 1000)); }

// The 20 × 4 display with the microcontroller's driver replaced by a
// recorder of the 80 characters it would be handed.
class FakeLcd : public CL_LcdM410M610N610 {
 public:
  FakeLcd() : CL_LcdM410M610N610(nullptr) {}
  // Counts the call and then passes it on, so the display still acts on the keys; the menu test
  // needs that to get back to the status screen.
  int ButtonEnterAndUpClick() override {
    ++m_lEnterUp;
    return CL_LcdM410M610N610::ButtonEnterAndUpClick();
  }
  // Hands out the display's own semaphore so that a test can hold it and watch an operation run
  // into its time limit.
  SEM_ID SemDisplay() const { return m_pSemDisplay; }
  std::vector<std::string> m_sends;
  int m_lEnterUp = 0;

 protected:
  bool HasDriver() const override { return true; }
  // Copies the text by its length, not up to a zero byte. As each entry is a copy, later changes
  // to the display's image leave the recorded screens as they were.
  int SendToDriver(const char* pcText, bool) override {
    m_sends.emplace_back(pcText, kScreen);
    return 0;
  }
};

std::string Line(const std::string& s, int lLine) { return s.substr(static_cast<size_t>(lLine - 1) * 20, 20); }
// Takes at most 20 characters; with more, 20 - s.size() wraps round to a huge count and the string
// constructor throws.
std::string Pad(const std::string& s) { return s + std::string(20 - s.size(), ' '); }

// Runs f in a task (the display's semaphores need one) and gives its result.
class LcdFixture : public QuorvaneFixture {
 protected:
  template <class F>
  auto Do(F&& f) {
    // decltype only names the type and does not call f. The result type must have a default value
    // and cannot be void. r is written through a reference from the task, so this relies on InTask
    // coming back after f has ended.
    decltype(f()) r{};
    InTask([&] { r = f(); });
    return r;
  }
};

class LcdTest : public LcdFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    // Milliseconds come from the tick count, so the times for held keys and for the lock pass as
    // Advance moves the clock, not with the real time of the test run.
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = &TimerMs;
    ASSERT_NE(SimBoard(), nullptr);
    m_pMicro = m_pSimBoard->chip<SimBoardMicro>("board microcontroller");
    ASSERT_NE(m_pMicro, nullptr);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    InTask([this] { m_pLcd = new FakeLcd(); });
  }
  // Runs even when an ASSERT in SetUp stopped the set-up; m_pLcd is then still null and deleting
  // it does nothing. The display goes before the FPGA object that was made ahead of it.
  void TearDown() override {
    InTask([this] {
      delete m_pLcd;
      delete g_pQuorvanePCFpga;
    });
    // The pointer is static and outlives the fixture, so it is taken back here.
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = nullptr;
    QuorvaneFixture::TearDown();
  }
  void ToIec() {
    // A failed ASSERT leaves this helper, not the test that called it. The sends are cleared
    // afterwards so that the screen sent by the mode change is not counted by the test.
    ASSERT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), 0);
    m_pLcd->m_sends.clear();
  }
  // Keys held for ms, the display polled every 50 ms as its task does.
  void Hold(uint32_t ulKeys, unsigned ulMs) {
    // The keys are bits: 1 is up, 2 is down and 4 is enter, so 5 is enter with up and 7 is all
    // three.
    m_pMicro->setKeys(ulKeys);
    // The first poll comes at 0 ms and the last with the keys down one step before the end: ulMs =
    // 4900 gives 98 polls, the last at 4850 ms. A time that is no multiple of 50 is rounded up to
    // the next step.
    for (unsigned t = 0; t < ulMs; t += 50) {
      InTask([this] { m_pLcd->PollButtons(); });
      Advance(50 * kRate / 1000);
    }
    m_pMicro->setKeys(0);
    // This poll shows the display the released keys. Without it two Hold calls in a row would look
    // like one long press.
    InTask([this] { m_pLcd->PollButtons(); });
  }
  // Moves the clock without polling the keys, unlike Hold.
  void Wait(unsigned ulMs) { Advance(static_cast<ULONG>(ulMs) * kRate / 1000); }

  SimBoardMicro* m_pMicro = nullptr;
  FakeLcd* m_pLcd = nullptr;
};

TEST_F(LcdTest, PositionsAreCheckedAndTextsStayOnTheScreen) {
  struct Case {
    int lLine, lColumn;
    unsigned ulLength;
    int lResult;
  };
  const Case checks[] = {
      {4, 20, 2, -10}, {4, 20, 1, 0}, {1, 1, 80, 0}, {1, 1, 81, -10}, {0, 1, 0, -10},
      {5, 1, 0, -10},  {1, 0, 0, -10}, {1, 21, 0, -10}, {4, 19, 0, 0},
  };
  for (const Case& c : checks)
    EXPECT_EQ(m_pLcd->CheckPositionInDisplay(c.lLine, c.lColumn, c.ulLength), c.lResult)
        << c.lLine << "," << c.lColumn << "," << c.ulLength;

  EXPECT_EQ(Do([this] { return m_pLcd->SetMessage(1, 20, "AB", 0); }), 0);
  std::string s = m_pLcd->SystemText();
  EXPECT_EQ(s[19], 'A');
  EXPECT_EQ(s[20], 'B');

  InTask([this] { m_pLcd->ClearAllMessages(); });
  // Offset 78 leaves two cells: AB is written, CD is dropped, and the result is still 0.
  EXPECT_EQ(Do([this] { return m_pLcd->SetMessage(4, 19, "ABCD", 0); }), 0);
  EXPECT_EQ(m_pLcd->SystemText(), std::string(78, ' ') + "AB");

  // Off the screen or no text: -10, nothing written, nothing sent.
  InTask([this] { m_pLcd->ClearAllMessages(); });
  m_pLcd->m_sends.clear();
  EXPECT_EQ(Do([this] { return m_pLcd->Set(5, 1, "X", 0); }), -10);
  EXPECT_EQ(Do([this] { return m_pLcd->Set(1, 21, "X", 0); }), -10);
  EXPECT_EQ(Do([this] { return m_pLcd->Set(1, 1, nullptr, 0); }), -10);
  EXPECT_EQ(Do([this] { return m_pLcd->SetLine(1, nullptr, 0); }), -10);
  EXPECT_EQ(m_pLcd->SystemText(), std::string(80, ' '));
  EXPECT_TRUE(m_pLcd->m_sends.empty());

  // A length longer than its text: blanks, never bytes past the text.
  EXPECT_EQ(Do([this] { return m_pLcd->SetMessage(2, 1, "xy", 5); }), 0);
  EXPECT_EQ(Line(m_pLcd->SystemText(), 2), Pad("xy"));
}

TEST_F(LcdTest, CharacterTableMapsTheModulesOwnPlaces) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0xB0, 0x80}, {0xFC, 0x7E}, {0x5C, 0xFB}, {0x00, 0x20},
                                               {0x40, 0xA0}, {0xE4, 0x7B}, {'A', 'A'},   {0x27, 0x27}};
  // Both sides are compared as unsigned bytes, since a plain char may be signed and 0xB0 would
  // then come out negative.
  for (const auto& [in, out] : cases)
    EXPECT_EQ(static_cast<uint8_t>(CL_Lcd::GetDisplayHexCodeFromAsciiCode(static_cast<char>(in))), out)
        << std::hex << int(in);
}

TEST_F(LcdTest, IecFunctionsWriteOnlyInIecModeAndCutAtTheScreen) {
  InTask([this] { m_pLcd->SetLine(2, "system", 0); });
  m_pLcd->m_sends.clear();
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayLineWrite(2, 1, "Hello"); }), -3);
  EXPECT_EQ(Line(m_pLcd->SystemText(), 2), Pad("system"));
  EXPECT_TRUE(m_pLcd->m_sends.empty());
  // Starts at 0 so that the 1 below must come from the call: DisplayRefreshed fills in the value
  // even when it returns -3.
  uint8_t by = 0;
  EXPECT_EQ(Do([&] { return CL_Lcd::DisplayRefreshed(&by); }), -3);
  EXPECT_EQ(by, 1);

  ASSERT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), 0);
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), 0);  // already there
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeGet(); }), 1);
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayMessageWrite(2, 1, "XXXXXXXXXXXXXXXXXXXX", 0); }), 0);
  m_pLcd->m_sends.clear();
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayLineWrite(2, 5, "Hello"); }), 0);
  EXPECT_EQ(Line(m_pLcd->IECText(), 2), Pad("    Hello"));
  ASSERT_FALSE(m_pLcd->m_sends.empty());
  EXPECT_EQ(m_pLcd->m_sends.back(), m_pLcd->IECText());
  EXPECT_EQ(Line(m_pLcd->SystemText(), 2), Pad("system"));  // the system image kept

  // A line write is cut at its line; a char write at the screen's end.
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayLineWrite(3, 15, "0123456789"); }), 0);
  EXPECT_EQ(Line(m_pLcd->IECText(), 3), Pad("              012345"));
  EXPECT_EQ(Line(m_pLcd->IECText(), 4), Pad(""));
  // Columns 18 to 20 of the last line take three characters; the rest of the 30000 is dropped and
  // the call still gives 0.
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayCharWrite(4, 18, '#', 30000); }), 0);
  EXPECT_EQ(Line(m_pLcd->IECText(), 4), Pad("                 ###"));
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayCharWrite(1, 1, '*', 32767); }), 0);
  EXPECT_EQ(m_pLcd->IECText(), std::string(80, '*'));
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayLineWrite(5, 1, "x"); }), -10);
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayMessageWrite(1, 1, nullptr, 1); }), -10);
  EXPECT_EQ(m_pLcd->IECText(), std::string(80, '*'));

  // The shift acts on the image on the screen, the IEC one.
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayLineShift(1); }), 0);
  EXPECT_EQ(Line(m_pLcd->IECText(), 1), Pad(""));
  EXPECT_EQ(Line(m_pLcd->SystemText(), 2), Pad("system"));
}

TEST_F(LcdTest, ModeChangeIsRefusedWhileTheBatteryScreenIsShown) {
  ToIec();
  // The battery screen takes the display out of IEC mode and freezes it; until ResetDiag below, a
  // change back to IEC mode gives -11.
  InTask([this] { m_pLcd->BatteryEmptySync(); });
  EXPECT_EQ(m_pLcd->GetInternalDisplayMode(), 0);
  EXPECT_EQ(Line(m_pLcd->m_sends.back(), 1), Pad("Empty Battery"));
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), -11);
  const size_t n = m_pLcd->m_sends.size();
  // The result is 0 although the screen is frozen, so a caller cannot tell from it whether the
  // message was sent; the unchanged number of sends shows that it was not.
  EXPECT_EQ(Do([this] { return m_pLcd->SetDisplayMessage(0x0F, "over", 1, 1, 0); }), 0);
  EXPECT_EQ(m_pLcd->m_sends.size(), n);  // frozen
  InTask([this] { m_pLcd->ResetDiag(); });
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), 0);
}

TEST_F(LcdTest, SetDisplayOutputClearsThenWritesTheStringsFromFirst) {
  std::vector<std::string> v = {"zero", "one", "two"};
  EXPECT_EQ(Do([&] { return m_pLcd->SetDisplayOutput(&v, 1, 4); }), 0);
  const std::string s = m_pLcd->SystemText();
  EXPECT_EQ(Line(s, 1), Pad("one"));
  EXPECT_EQ(Line(s, 2), Pad("two"));
  EXPECT_EQ(Line(s, 3), Pad(""));
  EXPECT_EQ(Do([&] { return m_pLcd->SetDisplayOutput(nullptr, 0, 1); }), ERR_LCD_WRONG_PARAMETER);
}

TEST_F(LcdTest, AllKeysHeldSwitchTheModeAndLockTheApplicationOut) {
  InTask([this] { *m_pLcd->Delay3ButtonsPressRef() = 5000; });
  // With the delay at 5000 ms, the last poll with the keys down is at 4850 ms, so the mode stays.
  // The next Hold polls from 0 again and passes the delay with its polls up to 5100 ms.
  Hold(7, 4900);
  EXPECT_EQ(m_pLcd->GetInternalDisplayMode(), 0);
  Hold(7, 5150);
  EXPECT_EQ(m_pLcd->GetInternalDisplayMode(), 1);
  // Within the lock the application cannot go back; the keys can.
  Wait(1000);
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(0); }), -11);
  Hold(7, 5150);
  EXPECT_EQ(m_pLcd->GetInternalDisplayMode(), 0);
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), -11);
  // The clock goes on by 30.1 s, after which the call refused just before gets through.
  Wait(30100);
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), 0);
}

TEST_F(LcdTest, CombinationsActOncePerPress) {
  Hold(3, 500);  // up and down: nothing
  EXPECT_EQ(m_pLcd->m_lEnterUp, 0);
  EXPECT_EQ(m_pLcd->GetInternalDisplayMode(), 0);
  // Ten polls see the keys down but the click is counted once; the release at the end of Hold
  // makes the next press count anew.
  Hold(5, 500);
  EXPECT_EQ(m_pLcd->m_lEnterUp, 1);
  Hold(5, 200);
  EXPECT_EQ(m_pLcd->m_lEnterUp, 2);
  // Disabled from the shell: keys are read but not acted on.
  m_pLcd->m_bSystemMenueDisabled = true;
  Hold(5, 200);
  EXPECT_EQ(m_pLcd->m_lEnterUp, 2);
}

TEST_F(LcdTest, MenuOpensWithEnterAndClosesWithTheBackKey) {
  InTask([this] { m_pLcd->Init(); });
  // Kept to compare the whole screen once the menu has closed.
  const std::string sStatus = m_pLcd->SystemText();
  Hold(4, 100);
  EXPECT_EQ(m_pLcd->GetPositionMenue(), 1);
  EXPECT_EQ(Line(m_pLcd->SystemText(), 1), Pad("> Versions"));
  Hold(2, 100);
  EXPECT_EQ(m_pLcd->GetPositionMenue(), 2);
  EXPECT_EQ(Line(m_pLcd->SystemText(), 2), Pad("> HCode/SerialNo"));
  EXPECT_EQ(Line(m_pLcd->SystemText(), 1), Pad("  Versions"));
  Hold(5, 100);
  EXPECT_EQ(m_pLcd->GetPositionMenue(), 0);
  EXPECT_EQ(m_pLcd->SystemText(), sStatus);
}

TEST_F(LcdTest, StatusScreenAndBootState) {
  InTask([this] { m_pLcd->Init(); });
  // The first send, the one Init made; at() throws if there was none.
  const std::string s = m_pLcd->m_sends.at(0);
  EXPECT_EQ(Line(s, 1).substr(0, std::strlen(GetHwTypeString()) + 10),
            std::string(GetHwTypeString()) + " V1.34.1.4");
  EXPECT_EQ(Line(s, 3), Pad(""));
  char ac[8];
  snprintf(ac, sizeof ac, "%.4X", 0u);
  EXPECT_EQ(Line(s, 4).substr(4, 1), "-");

  InTask([this] { m_pLcd->SetPredefinedDisplayMessages(eRefreshBootState, 0x0085, ""); });
  // The boot state is shown in decimal: 0x0085 is 8 * 16 + 5 = 133. The value 0xF000 below blanks
  // the place instead.
  EXPECT_EQ(Line(m_pLcd->m_sends.back(), 3), Pad("133"));
  InTask([this] { m_pLcd->SetPredefinedDisplayMessages(eRefreshBootState, 0xF000, ""); });
  EXPECT_EQ(Line(m_pLcd->m_sends.back(), 3).substr(0, 4), "    ");
}

TEST_F(LcdTest, WarningsAndUpdateEndsFreezeTheScreenUntilResetOrDefault) {
  InTask([this] { m_pLcd->SetPredefinedDisplayMessages(eTempWarning, 0, ""); });
  ASSERT_FALSE(m_pLcd->m_sends.empty());
  const std::string sWarn = m_pLcd->m_sends.back();
  EXPECT_EQ(Line(sWarn, 1), Pad("temperature warning"));
  // The literal is split because a hex escape takes in every hex digit that follows: in one piece,
  // C would be read as part of the number. The recorder sees 0xB0 itself, so the character table
  // has not been applied at this point.
  EXPECT_EQ(Line(sWarn, 3), Pad("     Temp < 5\xB0" "C"));
  const size_t n = m_pLcd->m_sends.size();
  InTask([this] { m_pLcd->TempWarning("", "again"); });
  EXPECT_EQ(m_pLcd->m_sends.size(), n);
  InTask([this] { m_pLcd->ResetDiag(); });
  EXPECT_GT(m_pLcd->m_sends.size(), n);
  EXPECT_EQ(Line(m_pLcd->m_sends.back(), 1), Line(m_pLcd->SystemText(), 1));
  EXPECT_NE(Line(m_pLcd->m_sends.back(), 1), Pad("temperature warning"));

  InTask([this] { m_pLcd->SetPredefinedDisplayMessages(eFPGAUpdateEnd, 0, ""); });
  const std::string sEnd = m_pLcd->m_sends.back();
  EXPECT_EQ(Line(sEnd, 1), Pad("FPGA-Update"));
  EXPECT_EQ(Line(sEnd, 2), Pad("successful"));
  InTask([this] { m_pLcd->SetDisplayMessage(0x0F, "later", 1, 1, 0); });
  EXPECT_EQ(m_pLcd->m_sends.back(), sEnd);
  // Unlike the message before it, the software reset screen gets through the freeze of the
  // update's end.
  InTask([this] { m_pLcd->Softwarereset(); });
  EXPECT_EQ(Line(m_pLcd->m_sends.back(), 2), Pad("SoftwareReset"));
}

TEST_F(LcdTest, ClearLineMaskClearsItsLinesAndSendsTwice) {
  InTask([this] { m_pLcd->SetDisplayMessage(0, 0x0F, "one", "two", "three", "four"); });
  m_pLcd->m_sends.clear();
  InTask([this] { m_pLcd->SetPredefinedDisplayMessages(eClearLine, 0x5, ""); });
  EXPECT_EQ(m_pLcd->m_sends.size(), 2u);
  const std::string s = m_pLcd->m_sends.back();
  EXPECT_EQ(Line(s, 1), Pad(""));
  EXPECT_EQ(Line(s, 2), Pad("two"));
  EXPECT_EQ(Line(s, 3), Pad(""));
  EXPECT_EQ(Line(s, 4), Pad("four"));
}

TEST_F(LcdTest, IecModeBringsBackWhatTheApplicationLeftAndSystemMessagesTakeOver) {
  ToIec();
  InTask([] { CL_Lcd::DisplayLineWrite(1, 1, "from the program"); });
  // A system message ends IEC mode by itself, while the application's image is kept for the change
  // back.
  InTask([this] { m_pLcd->SetDisplayMessage(0x0F, "system", 1, 1, 0); });
  EXPECT_EQ(m_pLcd->GetInternalDisplayMode(), 0);
  EXPECT_EQ(Line(m_pLcd->m_sends.back(), 1), Pad("system"));
  // Cleared so that the change back can be seen to send exactly one screen, already with the
  // application's text.
  m_pLcd->m_sends.clear();
  EXPECT_EQ(Do([] { return CL_Lcd::DisplayModeSet_IEC(1); }), 0);
  ASSERT_EQ(m_pLcd->m_sends.size(), 1u);
  EXPECT_EQ(Line(m_pLcd->m_sends[0], 1), Pad("from the program"));
}

TEST_F(LcdTest, OperationWhoseSemaphoreStaysTakenGivesUpAfterASecond) {
  const std::string sBefore = m_pLcd->SystemText();
  InTask([this] { semTake(m_pLcd->SemDisplay(), WAIT_FOREVER); });
  int r = 0;
  // The waiting operation gives up by the clock, so the clock must run meanwhile. The ticks used
  // must lie from 4000 up to but not including 8000, that is, at least one second and less than
  // two.
  const ULONG ulTicks = RunWithClock([&] { r = m_pLcd->SetDisplayMessage(0x0F, "blocked", 1, 1, 0); });
  EXPECT_EQ(r, -1);
  EXPECT_GE(ulTicks, static_cast<ULONG>(kRate));
  EXPECT_LT(ulTicks, static_cast<ULONG>(2 * kRate));
  RunWithClock([&] { r = m_pLcd->SetPredefinedDisplayMessages(eShutdown, 0, ""); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(m_pLcd->SystemText(), sBefore);
  EXPECT_TRUE(m_pLcd->m_sends.empty());
  // Given back before TearDown deletes the display.
  InTask([this] { semGive(m_pLcd->SemDisplay()); });
}

// The 20 × 4 display as the boot makes it, on the real driver and the
// simulated module: the boot's screens queued, the board's update screen
// shown at once, the queuing over with the boot's end state.
class LcdBootTest : public LcdFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    ASSERT_NE(SimBoard(), nullptr);
    m_pMicro = m_pSimBoard->chip<SimBoardMicro>("board microcontroller");
    ASSERT_NE(m_pMicro, nullptr);
    // The hardware type is set before the objects below are made.
    SetHwType(GLOBAL_HW_TYPE_0);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    InTask([] { sysClkRateSet(kRate); });
    // The result of new is not kept: g_pPIC is set afterwards, and TearDown deletes through the
    // globals.
    RunWithClock([] { new CL_PIC(); });
    ASSERT_NE(g_pPIC, nullptr);
    InTask([] { new CL_ObjVerwBootStatus(); });
  }
  void TearDown() override {
    // Deletes in the reverse order of creation, the display first and the FPGA object last.
    InTask([] {
      delete g_pLcd;
      delete g_pObjVerwBootStatus;
      delete g_pPIC_PointerBootloaderAndFwImageMode;
      delete g_pQuorvanePCFpga;
    });
    QuorvaneFixture::TearDown();
  }
  // Joins the module's lines into one string so that Line can pick from it as from a recorded
  // send.
  std::string Shown() {
    std::string s;
    for (const std::string& l : m_pMicro->displayLines()) s += l;
    return s;
  }
  SimBoardMicro* m_pMicro = nullptr;
};

TEST_F(LcdBootTest, TheBootQueuesItsScreensButShowsAnUpdateAtOnce) {
  ASSERT_NE(CL_QuorvaneStartNeighbours::m_pfnLcdCreate, nullptr);
  ASSERT_NE(CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages, nullptr);
  // An ASSERT in a lambda leaves the lambda alone, so after a failure here the test would go on.
  InTask([] { ASSERT_TRUE(CL_QuorvaneStartNeighbours::m_pfnLcdCreate(nullptr)); });
  EXPECT_NE(g_pPIC->m_bForceAsyncOutput, 0);
  const std::string sBlank = Shown();

  // A boot state waits in the driver's queue; the boot task sent nothing.
  m_pMicro->takeWire();
  RunWithClock([] { g_pObjVerwBootStatus->Set(0x85); });
  EXPECT_NE(g_pPIC->m_cIECDisplayState, 0);
  EXPECT_EQ(std::string(g_pPIC->m_sIECDisplayString, 80).substr(40, 20), Pad("133"));
  EXPECT_TRUE(m_pMicro->takeWire().empty());
  EXPECT_EQ(Shown(), sBlank);

  // The board's update screen is on the module when the call returns.
  RunWithClock([] { CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages(eFPGAUpdateStart, 0, "F.BIN"); });
  EXPECT_EQ(Line(Shown(), 1), Pad("FPGA-Update"));
  // Showing the update at once does not end the queuing; SetEnd below does.
  EXPECT_NE(g_pPIC->m_bForceAsyncOutput, 0);

  // The end state ends the boot's queuing.
  RunWithClock([] { g_pObjVerwBootStatus->SetEnd(); });
  EXPECT_EQ(g_pPIC->m_bForceAsyncOutput, 0);
}

// The 16 × 2 module of hardware type 1 on its two registers.
class LcdM210Test : public LcdFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    SetHwType(GLOBAL_HW_TYPE_1);
    m_pSimBoard = ::Board::create(*boardVariant(1), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    m_pChip = m_pSimBoard->chip<SimCharLcd>("character display");
    ASSERT_NE(m_pChip, nullptr);
    // The two registers are neighbouring bytes, p and p + 1. They are volatile so that the
    // compiler keeps each access.
    auto* p = reinterpret_cast<volatile uint8_t*>(m_pSimBoard->isaWindowBase() + CL_LcdM210::kRegOffset);
    InTask([&] { m_pLcd = new CL_LcdM210(p, p + 1, nullptr); });
  }
  void TearDown() override {
    InTask([this] { delete m_pLcd; });
    QuorvaneFixture::TearDown();
  }
  SimCharLcd* m_pChip = nullptr;
  CL_LcdM210* m_pLcd = nullptr;
};

TEST_F(LcdM210Test, ConstructorSwitchesTheModuleOnAndClearsIt) {
  const std::vector<uint8_t> c = m_pChip->commands();
  // Keeps begin() + 4 below within the vector. The comparison covers the first four commands, so
  // more may follow them.
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 4), (std::vector<uint8_t>{0x38, 0x0C, 0x80, 0xC0}));
  EXPECT_TRUE(m_pChip->displayOn());
  EXPECT_EQ(m_pChip->lines(), (std::vector<std::string>{std::string(16, ' '), std::string(16, ' ')}));
}

TEST_F(LcdM210Test, TextsRunOnToLineTwoAndAreCutAtTheScreen) {
  EXPECT_EQ(Do([this] { return m_pLcd->Set(1, 10, "ABCDEFGHIJ", 0); }), 0);
  EXPECT_EQ(m_pChip->lines()[0].substr(9), "ABCDEFG");
  EXPECT_EQ(m_pChip->lines()[1].substr(0, 3), "HIJ");
  EXPECT_EQ(m_pLcd->SystemText().substr(9, 10), "ABCDEFGHIJ");

  InTask([this] { m_pLcd->ClearCompleteDisplay(); });
  const std::string s40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  EXPECT_EQ(Do([&] { return m_pLcd->SetDisplayMessage(0, s40.c_str(), 2, 10, 0); }), 0);
  EXPECT_EQ(m_pChip->lines()[1], std::string(9, ' ') + "0123456");
  EXPECT_EQ(m_pLcd->SystemText(), std::string(16 + 9, ' ') + "0123456");

  InTask([this] { m_pLcd->RefreshBootState(133); });
  EXPECT_EQ(m_pChip->lines()[0].substr(10), "133   ");
  InTask([this] { m_pLcd->RefreshBootState(0xF000); });
  EXPECT_EQ(m_pChip->lines()[0].substr(10), "      ");
}

}  // namespace
