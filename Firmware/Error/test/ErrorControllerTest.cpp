#include "ErrorController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "Error.h"
#include "sysLib.h"
#include "tickLib.h"

using namespace diagtest;

namespace {

constexpr int kOwn = 0x27010000;

// Bits 0 (priority 1), 1 (priority 2), 2 (blocking, priority 1), then the end.
const UserError kTable[32] = {
    {0, 61, "ext0", NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {1, 62, nullptr, NON_BLOCKING_ERROR, 2, GLOBAL_MSG_TYPE_0X4000},
    {2, 63, nullptr, BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

std::vector<S_DiagMessage> Messages() { return TakeMessages(); }

std::vector<std::string> Texts(const std::vector<S_DiagMessage>& v) {
  std::vector<std::string> vs;
  for (const S_DiagMessage& m : v) vs.push_back(std::to_string(m.lCode) + ":" + m.acText);
  return vs;
}

}  // namespace

using ErrorControllerTest = DiagFixture;

TEST_F(ErrorControllerTest, TheSameBitIsReportedOnceUntilResetOrNonBlock) {
  InTask([] {
    CL_ErrorController c(kTable, kOwn);
    EXPECT_EQ(c.m_lNumOfErrors, 3);
    EXPECT_EQ(c.m_ulBlockingErrorState, 0x4u);
    EXPECT_TRUE(c.InsertMsg(0u));
    EXPECT_FALSE(c.InsertMsg(0u));
    EXPECT_TRUE(c.TestState(0));
    c.Reset();
    EXPECT_TRUE(c.InsertMsg(0u, 0x27020000));
    EXPECT_TRUE(c.InsertMsgNonBlock(0, kOwn, "n%d", 7));
    std::vector<S_DiagMessage> v = Messages();
    EXPECT_EQ(Texts(v), (std::vector<std::string>{"61:ext0", "61:ext0", "61:n7"}));
    EXPECT_EQ(adr(v[1].stSource), "{8027,1,0}");
    EXPECT_EQ(v[0].lKind, DIAG_KIND_EXTMSG);
  });
}

TEST_F(ErrorControllerTest, LowerPrioritiesAreSuppressedUnlessSelfNonBlocking) {
  InTask([] {
    CL_ErrorController c(kTable, kOwn);
    EXPECT_TRUE(c.InsertMsg(1, kOwn, "p2"));
    EXPECT_EQ(c.m_ulActualMsgPriority, 2u);
    EXPECT_TRUE(c.TestHigherErrorState(0));
    EXPECT_FALSE(c.InsertMsg(0u, kOwn, "p1"));
    EXPECT_TRUE(c.InsertMsgText(0, kOwn, false, true, "free %s", "text"));
    std::vector<S_DiagMessage> v = Messages();
    EXPECT_EQ(Texts(v), (std::vector<std::string>{"62:p2", "61:free text"}));
    EXPECT_EQ(v[0].eMsgType, 0x4000u);
    EXPECT_EQ(v[1].lKind, DIAG_KIND_TEXT);
  });
}

TEST_F(ErrorControllerTest, ABlockingErrorAboveSuppressesTheLowerController) {
  InTask([] {
    CL_ErrorController high(kTable, 0x28010000);
    CL_ErrorController low(kTable, kOwn);
    low.RegHighPrioErrorController(&high);
    low.RegHighPrioErrorController(nullptr);
    EXPECT_EQ(low.m_pHighErrorController, &high);
    // The lower one's own blocking error does not stop its reports.
    EXPECT_TRUE(low.InsertMsg(2u));
    EXPECT_TRUE(low.CheckOwnBlockErrors());
    EXPECT_TRUE(low.InsertMsg(0u));
    EXPECT_TRUE(high.InsertMsg(2u));
    EXPECT_TRUE(low.TestBlockingError());
    low.Reset();
    EXPECT_FALSE(low.InsertMsg(0u));
    EXPECT_TRUE(low.InsertMsgText(0, kOwn, false, true, "forced"));
    EXPECT_EQ(Messages().size(), 4u);
  });
}

TEST_F(ErrorControllerTest, TableRowsAreCheckedAsTheyAreRegistered) {
  InTask([] {
    UserError a[32] = {};
    a[0] = {0, 61, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    a[1] = {1, 62, nullptr, BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    {
      // Rows 2 to 31 all zero: two errors, nothing reported.
      CL_ErrorController c(a, kOwn);
      EXPECT_EQ(c.m_lNumOfErrors, 2);
      EXPECT_TRUE(Messages().empty());
    }
    a[2] = {40, 63, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    a[3] = {1, 64, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    a[4] = {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT};
    a[5] = {5, 65, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    CL_ErrorController c(a, kOwn);
    EXPECT_EQ(c.m_lNumOfErrors, 2);
    EXPECT_EQ(c.GetError(5), nullptr);
    std::vector<S_DiagMessage> v = Messages();
    EXPECT_EQ(Texts(v), (std::vector<std::string>{"308:ErrMsk=0 40"}));
    EXPECT_EQ(v[0].stSource.ulModuleType, 0x8027u);
    // Bit 1 again in row 3 while slot 3 holds bit 3's error: reported;
    // bit 3 again in row 4, whose slot is empty: not.
    a[3] = {1, 64, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    a[2] = {3, 63, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    a[4] = {3, 66, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT};
    a[5] = {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT};
    CL_ErrorController c2(a, kOwn);
    EXPECT_EQ(Texts(Messages()), (std::vector<std::string>{"308:d Msk 1on3"}));
  });
}

TEST_F(ErrorControllerTest, UnknownBitsAreSoftwareErrors) {
  InTask([] {
    CL_ErrorController c(kTable, kOwn);
    EXPECT_FALSE(c.InsertMsg(5, kOwn, "x%d", 1));
    EXPECT_FALSE(c.InsertMsg(5u));
    EXPECT_FALSE(c.InsertMsg(5u, 0x27020000));
    EXPECT_FALSE(c.InsertMsg(32u));
    EXPECT_FALSE(c.InsertMsg(32u, "x"));
    EXPECT_FALSE(c.InsertMsgText(40, kOwn, false, true, "x"));
    // Software errors carry 14 characters.
    std::vector<S_DiagMessage> v = Messages();
    EXPECT_EQ(Texts(v), (std::vector<std::string>{"308:no Err    5", "308:Error n.exist", "308:Error n.exist",
                                                   "308:ErrC 40 > max3"}));
    for (const S_DiagMessage& m : v) EXPECT_EQ(adr(m.stSource), "{8027,0,0}");
  });
}

TEST_F(ErrorControllerTest, BitsAndMasks) {
  CL_Error e(UserError{7, 61, nullptr, NON_BLOCKING_ERROR, 3, GLOBAL_MSG_TYPE_DEFAULT});
  EXPECT_EQ(e.GetBitNumber(), 7u);
  EXPECT_EQ(e.GetError().ulErrorBitMask, 0x80u);
  EXPECT_STREQ(e.GetExtDiagCode(), "");
  EXPECT_TRUE(e.IsOwnPrioHigherOrEqual(3));
  EXPECT_FALSE(e.IsOwnPrioHigherOrEqual(4));
  EXPECT_EQ(CL_ErrorController::GetBitMask(31), 0x80000000u);
  EXPECT_EQ(CL_ErrorController::GetBitMask(32), 0u);
  EXPECT_EQ(CL_ErrorController::GetIntFromBitMask(0x100), 8u);
}

TEST_F(ErrorControllerTest, TextsAreCutWhereTheQueueTakesThem) {
  InTask([] {
    CL_ErrorController c(kTable, kOwn);
    // Formatted into 14 characters first, never formatted a second time.
    EXPECT_TRUE(c.InsertMsg(0, "%s", "%d%d%d%d%d 0123456789"));
    c.Reset();
    EXPECT_TRUE(c.InsertMsgText(0, kOwn, false, "%s", std::string(80, 'a').c_str()));
    // A text argument stays an argument: neither format nor forcing.
    EXPECT_FALSE(c.InsertMsgText(0, kOwn, false, "%s", "100%n%s"));
    c.Reset();
    EXPECT_TRUE(c.InsertMsgText(0, kOwn, false, "%s %d", "100%n%s", 5));
    std::vector<S_DiagMessage> v = Messages();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_STREQ(v[0].acText, "%d%d%d%d%d 012");
    EXPECT_EQ(std::string(v[1].acText), std::string(54, 'a'));
    EXPECT_STREQ(v[2].acText, "100%n%s 5");
  });
}

TEST_F(ErrorControllerTest, WaitingReportReturns10msLater) {
  InTask([] {
    int lRate = sysClkRateGet();
    sysClkRateSet(4000);
    CL_ErrorController c(kTable, kOwn);
    {
      Ticker t;
      ULONG ulStart = tickGet();
      EXPECT_TRUE(c.InsertMsgText(0, S_LogicalAddress{0x8027, 0, 0}, true, false, "w"));
      ULONG ulTicks = tickGet() - ulStart;
      if (host::kernelClockMode() == host::ClockMode::Virtual)
        EXPECT_EQ(ulTicks, 40u);
      else
        EXPECT_GE(ulTicks, 40u);
    }
    sysClkRateSet(lRate);
    EXPECT_EQ(Messages().size(), 1u);
  });
}

TEST_F(ErrorControllerTest, TestSwitchShowsEachReport) {
  InTask([] {
    CL_ErrorController c(kTable, kOwn);
    g_ulKel7TestSwitch = 0x2;
    testing::internal::CaptureStdout();
    c.InsertMsg(0u);
    c.ShowErrorController();
    std::string s = testing::internal::GetCapturedStdout();
    g_ulKel7TestSwitch = 0;
    EXPECT_NE(s.find("CL_ErrorController::SendMsgToDiag\n                  ulErrorBitNumber= 0\n"
                     "                  lLogAdr= 0x27010000\n                  sMessage= ext0\n"
                     "                  ErrorControllerDiagMsgText= 0\n"),
              std::string::npos);
    EXPECT_NE(s.find("m_ulErrorState 0x1\nm_ulBlockingErrorState 0x4\nm_ulActualMsgPriority 1\n"
                     "m_lLogAdr 0x27010000\nm_lNumOfErrors 3\n"),
              std::string::npos);
  });
}
