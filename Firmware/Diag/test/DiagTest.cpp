/*
 * Drives the diagnosis manager with recording doubles and compares its reports, log lines, pending
 * state and neighbour calls with fixed expectations. A message is first queued by an insert or
 * write call; Drain or Handler then handles it in the test's own task, which puts out reports and
 * recorded calls. Where a test calls Init, TskDiag does the handling instead. The tests share the
 * global g_pDiag and the calls() list, both renewed by the fixture, so a check must follow the
 * Drain it depends on, and calls() is cleared wherever earlier steps would blur the comparison.
 */
#include "Diag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DiagLanguage.h"
#include "DiagTestDoubles.h"
#include "GlobalDebug.h"
#include "TimeConvert.h"
#include "TimeMs.h"
#include "Kel7ObjOhnePar.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

using namespace diagtest;

namespace {

// Module type, instance and parameter id, printed by adr() in hex, so kDrive shows up as
// {8084,2,0}. The three differ in how a class 3 error treats them: drive and axis can lose their
// enable, kOther does not.
constexpr S_LogicalAddress kDrive = {0x8084, 2, 0};
constexpr S_LogicalAddress kAxis = {0x8066, 1, 0};
constexpr S_LogicalAddress kOther = {0x8039, 0, 0};

}  // namespace

// Valid codes are 0 to 338. The first code past the end, 339, and -1 must give nullptr or -1
// instead of reading beyond the table.
TEST_F(DiagFixture, TheTableHas339EntriesWithTheUnusedCodesSkipped) {
  InTask([] {
    EXPECT_STREQ(g_pDiag->GetDiagText(0), "OK");
    EXPECT_STREQ(g_pDiag->GetDiagText(1), "Diagnosequittung");
    EXPECT_STREQ(g_pDiag->GetDiagText(307), "Softwarefehler entdeckt (class 3)");
    EXPECT_EQ(g_pDiag->GetDiagText(339), nullptr);
    EXPECT_EQ(g_pDiag->GetDiagText(-1), nullptr);
    EXPECT_EQ(g_pDiag->ConvertInternalCodeToDiagCode(338), 8978);
    EXPECT_EQ(g_pDiag->ConvertInternalCodeToDiagCode(339), -1);
    EXPECT_EQ(g_pDiag->ConvertInternalCodeToErrorClass(308), 4);
    // Unused codes keep their slot in the table, with class 3 and display number 0, so the codes
    // after them do not shift.
    for (int c : {189, 190}) {
      EXPECT_EQ(g_pDiag->m_alClass[c], 3);
      EXPECT_EQ(g_pDiag->m_alDisplayNumber[c], 0);
      EXPECT_STREQ(g_pDiag->GetDiagText(c), "");
    }
    // Display number 0 names no code, 8049 is not in the table.
    EXPECT_EQ(g_pDiag->DiagConfigRead(0), -1);
    EXPECT_EQ(g_pDiag->DiagConfigRead(8049), -1);
    EXPECT_EQ(g_pDiag->DiagConfigRead(8333), 3);
    g_pDiag->SetDiagSprache(1);
    // A missing text in the second language would come back as nullptr, so the whole table is
    // walked after the switch. The ASSERT leaves only the lambda.
    for (int c = 0; c < kDiagNumCodes; ++c) ASSERT_NE(g_pDiag->GetDiagText(c), nullptr);
    EXPECT_STREQ(g_pDiag->GetDiagText(61), "Motor overload");
  });
}

// One row: the message to insert, the status word the drive double answers, and what must be seen
// after handling. The status word matters for the two drive rows: with 0x8 the enable is left
// alone, with 0 it is reset.
struct ClassCase {
  const char* pcName;
  int lCode;
  S_LogicalAddress stSource;
  int lObjectClass;  // kDiagNoObjectClass: plain InsertMsg
  int32_t lStatusWord;
  int lReportClass;
  std::vector<std::string> vecExpected;  // calls besides the logs
  // Whether GetPendingError() is non-zero afterwards; expected from class 2 upwards.
  bool bPending;
};

// The effects grow with the class: 0 gives the report alone, 1 adds both logs, 2 becomes pending,
// 3 adds the LED and the device's diagnosis state and may reset the source's enable, 4 resets the
// enable under {0,ffffffff,0} whatever the source.
TEST_F(DiagFixture, EachClassActsAsTheTableSays) {
  const std::vector<ClassCase> aCases = {
      {"class 0 report only", 200, kAxis, kDiagNoObjectClass, -1, 0, {}, false},
      {"class 1 logs", 2, kAxis, kDiagNoObjectClass, -1, 1, {"Log", "RuntimeLog"}, false},
      {"class 2 properties and logs", 37, kAxis, kDiagNoObjectClass, -1, 2, {"Log", "RuntimeLog"}, true},
      {"class 3 drive stopped itself", 61, kDrive, 3, 0x8, 3,
       {"LedOn", "DeviceDiag {8084,2,0} 0x200 1", "Log", "RuntimeLog"}, true},
      {"class 3 drive to stop", 61, kDrive, 3, 0, 3,
       {"ResetEnable {8084,2,0}", "LedOn", "DeviceDiag {8084,2,0} 0x200 1", "Log", "RuntimeLog"}, true},
      {"class 3 axis", 147, kAxis, kDiagNoObjectClass, -1, 3,
       {"ResetEnable {8066,1,0}", "LedOn", "DeviceDiag {8066,1,0} 0x200 1", "Log", "RuntimeLog"}, true},
      {"class 3 other source", 147, kOther, kDiagNoObjectClass, -1, 3,
       {"LedOn", "DeviceDiag {8039,0,0} 0x200 1", "Log", "RuntimeLog"}, true},
      {"class 4 all axes", 308, kOther, kDiagNoObjectClass, -1, 4,
       {"ResetEnable {0,ffffffff,0}", "LedOn", "DeviceDiag {8039,0,0} 0x200 1", "Log", "RuntimeLog"}, true},
  };
  for (const ClassCase& c : aCases) {
    SCOPED_TRACE(c.pcName);
    // Each row needs its own manager, because a pending error or a changed class would carry over
    // to the next one. The first TearDown removes the manager the framework's SetUp made; the
    // framework's last TearDown removes that of the final row.
    TearDown();
    SetUp();
    // Must come after SetUp, which puts the status word back to -1.
    statusWord() = c.lStatusWord;
    InTask([&] {
      if (c.lObjectClass == kDiagNoObjectClass)
        g_pDiag->InsertMsg(c.lCode, c.stSource);
      else
        g_pDiag->InsertMsg(c.lCode, c.stSource, c.lObjectClass);
      // Inserting only queues the message; the report and the calls exist after it has been
      // handled.
      Drain();
      std::vector<S_DiagReport> v = TakeReports();
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].lDisplayNumber, g_pDiag->ConvertInternalCodeToDiagCode(c.lCode));
      EXPECT_EQ(v[0].lClass, c.lReportClass);
      EXPECT_EQ(v[0].lModuleType, static_cast<int32_t>(c.stSource.ulModuleType));
      EXPECT_EQ(v[0].lInstance, static_cast<int32_t>(c.stSource.ulInstance));
      // The logs by name only; their texts are checked elsewhere.
      std::vector<std::string> vecCalls;
      for (const std::string& s : calls()) {
        // rfind with position 0 tests for a prefix. A line such as "Log {8066,1,0} 8002;..." is
        // cut at its first space to "Log", while other calls keep their arguments.
        bool bLog = s.rfind("Log ", 0) == 0 || s.rfind("RuntimeLog ", 0) == 0;
        vecCalls.push_back(bLog ? s.substr(0, s.find(' ')) : s);
      }
      // Comparing whole vectors checks the order too: the enable is reset before the LED goes on,
      // and the logs come last.
      EXPECT_EQ(vecCalls, c.vecExpected);
      EXPECT_EQ(g_pDiag->GetPendingError() != 0, c.bPending);
    });
  }
}

// A later error replaces the pending one only if it is more severe: 148 leaves 147 in place, 308
// of class 4 takes over.
TEST_F(DiagFixture, TheFirstOfTwoEquallySevereErrorsStaysPending) {
  InTask([] {
    g_pDiag->InsertMsg(147, kAxis);
    g_pDiag->InsertMsg(148, kAxis);
    Drain();
    EXPECT_EQ(g_pDiag->GetPendingError(), 147);
    g_pDiag->InsertMsg(308, kAxis);
    Drain();
    EXPECT_EQ(g_pDiag->GetPendingError(), 308);
  });
}

TEST_F(DiagFixture, AcknowledgementResetsEverythingInOrderAndShowsTheNoQuitMessageAgain) {
  InTask([this] {
    Owner o(0x27010000);
    CL_DiagProperties* p = NewProperties(&o);
    // 149 "faulty configuration file" cannot be acknowledged.
    g_pDiag->InsertMsg(149, kAxis, "cfg.txt");
    Drain();
    TakeReports();
    EXPECT_EQ(g_pDiag->GetPendingNoQuitMsg().lCode, 149);
    // Drops the calls made for 149, so the list below holds those of the acknowledgement alone.
    calls().clear();
    // With this bit set the manager also prints its reset steps to the console. It is taken back
    // right after the capture.
    g_ulKel7TestSwitch = 0x2;
    testing::internal::CaptureStdout();
    g_pDiag->ResetDiag(kOther);
    // One Handler call, not Drain: the acknowledgement puts 149 back into the queue, and Drain
    // would handle that as well, leaving an error pending and no message for TakeMessages below.
    g_pDiag->Handler();
    std::string sConsole = testing::internal::GetCapturedStdout();
    g_ulKel7TestSwitch = 0;
    EXPECT_EQ(sConsole,
              "CL_Diag:: g_pSercos3App->ResetDiag()\nCL_Diag:: g_pRtp->ResetDiag()\n"
              "CL_Diag:: g_pGlobalMemory->ResetDiag()\nCL_Diag:: g_pCamSwitchGroupContr->ResetDiag()\n"
              "CL_Diag:: VezTaskResetDiag()\nCL_Diag::reportLogger AnwCode: 8001\n");
    // The callback comes first, from ResetDiag itself; the rest follows when the queued
    // acknowledgement is handled. Enables and stop are released before the subsystems are reset,
    // and the LED and the device state are cleared after the logs.
    std::vector<std::string> vecExpected = {"QuitCallback {8039,0,0}",
                                            "SetEnable {0,ffffffff,0}",
                                            "ResetStop 0",
                                            "Sercos3App",
                                            "Rtp",
                                            "GlobalMemory",
                                            "CamSwitchGroup",
                                            "VezTask",
                                            "Log {8039,0,0} 8001;Error Quit;Diagnosequittung 1",
                                            "RuntimeLog 1 0 10 0x8039 0x2 8001;Error Quit;Diagnosequittung",
                                            "LedOff",
                                            "DeviceDiag {8039,0,0} 0x200 0"};
    EXPECT_EQ(calls(), vecExpected);
    std::vector<S_DiagReport> v = TakeReports();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lDisplayNumber, 8001);
    // Nothing is pending for the moment, although 149 already waits in the queue again.
    EXPECT_EQ(g_pDiag->GetPendingError(), 0);
    EXPECT_EQ(p->GetDiagCode(), 0);
    EXPECT_STREQ(p->GetDiagMsg(), "OK");
    // The message that cannot be acknowledged was queued again.
    std::vector<S_DiagMessage> vMsg = TakeMessages();
    ASSERT_EQ(vMsg.size(), 1u);
    EXPECT_EQ(vMsg[0].lCode, 149);
    EXPECT_EQ(adr(vMsg[0].stSource), adr(kAxis));
    EXPECT_STREQ(vMsg[0].acText, "cfg.txt");
    // Handled anew it is the pending error again.
    g_pDiag->HandleMessage(&vMsg[0]);
    EXPECT_EQ(g_pDiag->GetPendingError(), 149);
    (void)this;
    // p was made with a pointer to o, so it has to go while o still exists.
    delete p;
  });
}

TEST_F(DiagFixture, AcknowledgementWithoutErrorLeavesLedAndEnablesAlone) {
  InTask([] {
    Owner o(0x27010000);
    CL_DiagProperties* p = NewProperties(&o);
    // This source is the logical form of the owner's address 0x27010000: the top byte 0x27 becomes
    // type 0x8027, and the next byte, 1, becomes instance 0. That is how the message reaches p.
    g_pDiag->InsertMsg(37, S_LogicalAddress{0x8027, 0, 0});
    Drain();
    EXPECT_EQ(p->GetDiagCode(), 8037);
    // The warning is pending; acknowledged, then nothing is.
    g_pDiag->ResetDiag(kOther);
    Drain();
    calls().clear();
    // The second acknowledgement finds nothing pending. The subsystem resets still run, but
    // enables, stop, LED and device state are not touched.
    g_pDiag->ResetDiag(kOther);
    Drain();
    EXPECT_FALSE(hasCall("SetEnable"));
    EXPECT_FALSE(hasCall("ResetStop"));
    EXPECT_FALSE(hasCall("LedOff"));
    EXPECT_FALSE(hasCall("DeviceDiag"));
    EXPECT_TRUE(hasCall("Rtp"));
    EXPECT_TRUE(hasCall("VezTask"));
    EXPECT_EQ(p->GetDiagCode(), 0);
    delete p;
  });
}

// The results tell the reasons apart: -1 for a display number the table does not know, -2 for a
// class outside 0 to 4.
TEST_F(DiagFixture, ConfigurationRefusesUnknownNumbersAndClassesOutside0To4) {
  InTask([] {
    EXPECT_EQ(g_pDiag->DiagConfigSet(8000, 2), -1);
    EXPECT_EQ(g_pDiag->DiagConfigSet(8037, 5), -2);
    EXPECT_EQ(g_pDiag->DiagConfigSet(8037, -1), -2);
    EXPECT_EQ(g_pDiag->DiagConfigSet2(8037, -1, kAxis, 0), -2);
    EXPECT_EQ(g_pDiag->DiagMsgWrite(-1, "x"), -2);
    EXPECT_EQ(g_pDiag->DiagUserMsgWrite(-1, 8850, "x"), -2);
    EXPECT_EQ(g_pDiag->DiagMsgWrite(5, "x"), -2);
    // The refused writes above must not have queued anything.
    EXPECT_EQ(msgQNumMsgs(g_pDiag->GetMsgQueue()), 0);
    EXPECT_EQ(g_pDiag->DiagConfigRead(8037), 2);
    EXPECT_EQ(g_pDiag->DiagConfigSet(8037, 4), 0);
    EXPECT_EQ(g_pDiag->DiagConfigRead(8037), 4);
    EXPECT_EQ(g_pDiag->DiagConfigAxisSet(kAxis, 8037, 2), -1);
    EXPECT_EQ(g_pDiag->DiagNoQuitRead(8202), 1);
    EXPECT_EQ(g_pDiag->DiagNoQuitRead(9999), -1);
    // The mark can be set at run time: 8037, which can normally be acknowledged, is then kept as
    // the pending no-quit message once it is handled.
    EXPECT_EQ(g_pDiag->DiagNoQuitSet(8037), 0);
    EXPECT_EQ(g_pDiag->DiagNoQuitRead(8037), 1);
    g_pDiag->InsertMsg(37, kAxis);
    Drain();
    EXPECT_EQ(g_pDiag->GetPendingNoQuitMsg().lCode, 37);
    // Clearing the mark of the pending code clears the pending message.
    EXPECT_EQ(g_pDiag->DiagNoQuitReset(8037), 0);
    EXPECT_EQ(g_pDiag->GetPendingNoQuitMsg().lCode, 0);
    // Instead of a source of zeros, the cleared message carries module type 0xFFFFFFFF.
    EXPECT_EQ(g_pDiag->GetPendingNoQuitMsg().stSource.ulModuleType, 0xFFFFFFFFu);
  });
}

TEST_F(DiagFixture, PerObjectClassesGoThroughTheDevicesSubClass) {
  // Static, so that the double below can reach it without a capture; cleared because it outlives a
  // single run of the test.
  static std::vector<int> s_vecSub;
  s_vecSub.clear();
  CL_DiagNeighbours::m_pfnDiagConfigSubClassSet = [](S_LogicalAddress, int lDisplay, int lSub) {
    s_vecSub.push_back(lDisplay);
    s_vecSub.push_back(lSub);
    // Sub class 7 plays the device's refusal.
    return lSub == 7 ? -9 : 0;
  };
  CL_DiagNeighbours::m_pfnDiagConfigSubClassRead = [](S_LogicalAddress, int, int* pl) {
    *pl = 6;
    return 0;
  };
  InTask([] {
    // The sub class the device must receive for a requested pair. Class 2 with 9 is sent as 2, the
    // class itself; 3 with 2 and 4 with 4 are sent as 5; 3 with 4 and 4 with 6 go through
    // unchanged.
    struct {
      int lClass, lSub, lExpectedSub;
    } aCases[] = {{2, 9, 2}, {3, 2, 5}, {3, 4, 4}, {4, 4, 5}, {4, 6, 6}};
    for (auto& c : aCases) {
      s_vecSub.clear();
      EXPECT_EQ(g_pDiag->DiagConfigSet2(8100, c.lClass, kDrive, c.lSub), 0);
      EXPECT_EQ(s_vecSub, (std::vector<int>{8100, c.lExpectedSub}));
      // Display number 8100 belongs to code 61; the class table is indexed by code, not by display
      // number.
      EXPECT_EQ(g_pDiag->m_alClass[61], c.lClass);
    }
    // A refusal of the device is passed on and the table stays.
    EXPECT_EQ(g_pDiag->DiagConfigSet2(8100, 3, kDrive, 7), -9);
    // The 4 is what the last row of the loop left behind.
    EXPECT_EQ(g_pDiag->m_alClass[61], 4);
    // Codes without object class are set directly.
    s_vecSub.clear();
    EXPECT_EQ(g_pDiag->DiagConfigSet2(8037, 3, kDrive, 0), 0);
    EXPECT_TRUE(s_vecSub.empty());
    // Start values no call would return, so an untouched output shows: for 8037, which has no
    // object class, lSub keeps its -7.
    int lClass = -7, lSub = -7;
    EXPECT_EQ(g_pDiag->DiagConfigRead2(8037, kDrive, &lClass, &lSub), 0);
    EXPECT_EQ(lClass, 3);
    EXPECT_EQ(lSub, -7);
    EXPECT_EQ(g_pDiag->DiagConfigRead2(8100, kDrive, &lClass, &lSub), 0);
    EXPECT_EQ(lSub, 6);
    EXPECT_EQ(lClass, 3);
    EXPECT_EQ(DiagConfigRead2Iec(8049, kDrive, &lClass, &lSub), -1);
  });
}

TEST_F(DiagFixture, IecUserMessagesReportTheirOwnNumber) {
  InTask([] {
    // 8848 and 8900 lie outside the numbers open to user messages and are refused with -5; 8850
    // lies inside.
    EXPECT_EQ(g_pDiag->DiagUserMsgWrite(2, 8848, "x"), -5);
    EXPECT_EQ(g_pDiag->DiagUserMsgWrite(2, 8900, "x"), -5);
    EXPECT_EQ(g_pDiag->DiagUserMsgWrite(2, 8850, "x"), 0);
    Drain();
    std::vector<S_DiagReport> v = TakeReports();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lDisplayNumber, 8850);
    EXPECT_EQ(v[0].lClass, 2);
    EXPECT_EQ(v[0].lModuleType, 0x8013);
    // The calling task's id serves as the instance, so a message can be traced to the task that
    // wrote it.
    EXPECT_EQ(v[0].lInstance, taskIdSelf());
    std::vector<std::string> vLog = callsOf("Log ");
    ASSERT_EQ(vLog.size(), 1u);
    // Log lines read display number, extra text, message text, divided by semicolons. The extra
    // text is empty here, and the recorder appends the class, 2.
    EXPECT_EQ(vLog[0], "Log " + adr(S_LogicalAddress{0x8013, static_cast<uint32_t>(taskIdSelf()), 0}) +
                           " 8850;;x 2");
    ASSERT_EQ(callsOf("RuntimeLog").size(), 1u);
    EXPECT_EQ(callsOf("RuntimeLog")[0], "RuntimeLog 1 0 10 0x8013 0x4 8850;;x");
    EXPECT_EQ(CL_Diag::IecDiagMsgWrite(3, const_cast<char*>("abc")), 0);
    // Taken raw from the queue, without handling, to see the code and type the write call filled
    // in.
    std::vector<S_DiagMessage> vMsg = TakeMessages();
    ASSERT_EQ(vMsg.size(), 1u);
    EXPECT_EQ(vMsg[0].lCode, 203);
    EXPECT_EQ(vMsg[0].eMsgType, 4u);
  });
}

TEST_F(DiagFixture, AFullQueueLosesTheMessageAndTheAcknowledgementWaitsForRoom) {
  // Priority 50: TskDiag (99) runs only while this task waits.
  InTask(
      [] {
        // The queue holds 200 messages; the next insert returns -1 at once instead of waiting.
        for (int i = 0; i < 200; ++i) ASSERT_EQ(g_pDiag->InsertMsg(2, kAxis), 0);
        EXPECT_EQ(g_pDiag->InsertMsg(2, kAxis), -1);
        EXPECT_EQ(g_pDiag->InsertMsgText(2, kAxis, GLOBAL_MSG_TYPE_DEFAULT, "t"), -1);
        // From here on TskDiag empties the queue, but not before this more urgent task waits,
        // hence still 200 messages on the next line.
        g_pDiag->Init();
        EXPECT_EQ(msgQNumMsgs(g_pDiag->GetMsgQueue()), 200);
        // Blocks until TskDiag has taken one message, then goes in.
        EXPECT_EQ(g_pDiag->ResetDiag(kOther), 0);
        // The acknowledgement is still behind the other messages here, so the callback was made by
        // ResetDiag and not by the handler.
        EXPECT_TRUE(hasCall("QuitCallback"));
        // Without a moving clock the taskDelay calls below would not return under virtual time.
        Ticker t;
        for (int i = 0; i < 1000 && msgQNumMsgs(g_pDiag->GetMsgQueue()) > 0; ++i) taskDelay(1);
        // An empty queue only shows that the last message was taken; the extra ticks let TskDiag
        // finish handling it.
        taskDelay(2);
        EXPECT_EQ(msgQNumMsgs(g_pDiag->GetMsgQueue()), 0);
        // 200 messages of class 1 and the acknowledgement.
        EXPECT_EQ(callsOf("Log ").size(), 201u);
        EXPECT_EQ(callsOf("Log ").back(), "Log {8039,0,0} 8001;Error Quit;Diagnosequittung 1");
      },
      50);
}

// The call stack travels as a second message of type 0x8000. It is logged with "CallStack" as
// extra text but makes no report, so one error still counts once.
TEST_F(DiagFixture, StackInfoGivesTwoMessagesAndOneReport) {
  InTask([] {
    EXPECT_EQ(g_pDiag->InsertMsgStackInfo(307, 0x27010000, GLOBAL_MSG_TYPE_DEFAULT, "ext",
                                          "0x1234 0x5678 0x9abc 0xdef0 0x1111 0x2222 0x3333"),
              0);
    std::vector<S_DiagMessage> v = TakeMessages();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[0].acText, "ext");
    EXPECT_EQ(v[1].eMsgType, 0x8000u);
    // The text is cut at 39 characters: five groups of seven make 35, and "0x22" fills the rest.
    EXPECT_EQ(strlen(v[1].acText), 39u);
    for (S_DiagMessage& m : v) g_pDiag->HandleMessage(&m);
    EXPECT_EQ(TakeReports().size(), 1u);
    std::vector<std::string> vLog = callsOf("Log ");
    ASSERT_EQ(vLog.size(), 2u);
    EXPECT_EQ(vLog[0], "Log {8027,0,0} 8903;ext;Softwarefehler entdeckt (class 3) 3");
    EXPECT_EQ(vLog[1], "Log {8027,0,0} 8903;CallStack;0x1234 0x5678 0x9abc 0xdef0 0x1111 0x22 3");
  });
}

TEST_F(DiagFixture, ShellTestQueuesFourMessagesCutTo14Characters) {
  InTask([] {
    EXPECT_EQ(ExecTestInsertMsg(), 0);
    std::vector<S_DiagMessage> v = TakeMessages();
    ASSERT_EQ(v.size(), 4u);
    const char* apc[] = {"1234567890", "1234567890123", "12345678901234", "12345678901234"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v[i].lCode, 331);
      EXPECT_EQ(v[i].eMsgType, 1u);
      EXPECT_EQ(adr(v[i].stSource), "{82000000,1,0}");
      EXPECT_STREQ(v[i].acText, apc[i]);
    }
  });
}

TEST_F(DiagFixture, LanguageSwitchesTheTexts) {
  // Static, so that the display double can store the language it was asked for without a capture.
  static int s_lAsked = -1;
  InTask([] {
    CL_DiagLanguage* p = g_pDiag->GetLanguageRef();
    EXPECT_STREQ(g_pDiag->GetDiagText(37), "Batterie leer");
    int32_t l = 1;
    EXPECT_EQ(p->SchreibLanguage(&l), 0);
    EXPECT_STREQ(g_pDiag->GetDiagText(37), "Battery low");
    EXPECT_EQ(p->GibLanguage(), 1);
    // Time texts follow the diagnosis language.
    char ac[40];
    CL_TimeConvert c;
    EXPECT_EQ(c.ConvertSecToTimeString(ac, 31, 0x4962FB60u), 0);
    // The slash shows that the date is written in the form of language 1.
    EXPECT_NE(strchr(ac, '/'), nullptr) << ac;
    l = 2;
    // An unknown language is refused with -103, and texts and stored language stay as they were.
    EXPECT_EQ(p->SchreibLanguage(&l), -103);
    EXPECT_STREQ(g_pDiag->GetDiagText(37), "Battery low");
    EXPECT_EQ(p->GibLanguage(), 1);
    // A display that lacks the language: the texts switch all the same.
    CL_DiagNeighbours::m_pfnLcdIsLanguageAvailable = [](int lLang) {
      s_lAsked = lLang;
      return -6401;
    };
    l = 0;
    EXPECT_EQ(p->SchreibPar(&l), -6401);
    EXPECT_EQ(s_lAsked, 0);
    EXPECT_STREQ(g_pDiag->GetDiagText(37), "Batterie leer");
    // Once the display has the language, SchreibPar returns the result of setting it there, here
    // 5.
    CL_DiagNeighbours::m_pfnLcdIsLanguageAvailable = [](int) { return 0; };
    CL_DiagNeighbours::m_pfnLcdSetLanguage = [](int) { return 5; };
    l = 1;
    EXPECT_EQ(p->SchreibPar(&l), 5);
  });
}

// Such codes are replaced by the internal software error, code 307, hence display number 8903 and
// class 3 for all three.
TEST_F(DiagFixture, CodesOutsideTheTableAreNeverUsedAsIndex) {
  InTask([] {
    for (int lCode : {400, -1, 339}) {
      g_pDiag->InsertMsg(lCode, kAxis);
      Drain();
      std::vector<S_DiagReport> v = TakeReports();
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].lDisplayNumber, 8903);
      EXPECT_EQ(v[0].lClass, 3);
    }
    // Clears the error left by the loop, so the pending code checked below can only come from the
    // next message.
    g_pDiag->ResetDiag(kOther);
    Drain();
    TakeReports();
    // Kind 3 with class 9: code 201, handled as the most severe class.
    g_pDiag->InsertMsgText(8860, 9, kAxis, GLOBAL_MSG_TYPE_DEFAULT, "text", "ext");
    calls().clear();
    Drain();
    EXPECT_EQ(g_pDiag->GetPendingError(), 201);
    std::vector<S_DiagReport> v = TakeReports();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lDisplayNumber, 8860);
    // The report and the log keep the class as sent, 9, while the actions are those of class 4.
    EXPECT_EQ(v[0].lClass, 9);
    EXPECT_TRUE(hasCall("ResetEnable {0,ffffffff,0}"));
    EXPECT_EQ(callsOf("Log ")[0], "Log {8066,1,0} 8860;ext;text 9");
  });
}

// Handling writes the sender's class into the table, where it stays for later messages. Class 0
// counts as given too and is stored like the others.
TEST_F(DiagFixture, ObjectClassCodesTakeTheClassTheSenderGives) {
  InTask([] {
    g_pDiag->InsertMsg(86, kDrive, 3);
    Drain();
    EXPECT_EQ(g_pDiag->m_alClass[86], 3);
    // A sender that names no class leaves the class as it is.
    g_pDiag->InsertMsg(86, kDrive);
    Drain();
    EXPECT_EQ(g_pDiag->m_alClass[86], 3);
    g_pDiag->InsertMsg(86, kDrive, 0);
    Drain();
    EXPECT_EQ(g_pDiag->m_alClass[86], 0);
  });
}

TEST_F(DiagFixture, ReadingReportsWaitsAsTheTimeoutSays) {
  InTask([] {
    // Start values other than the expected ones show that the outputs are overwritten even when no
    // report is there.
    int lDisplay = 7, lClass = 7;
    S_LogicalAddress st = {7, 7, 7};
    // Timeout -1 does not wait, a positive value waits that many ticks, and 0 waits without limit.
    EXPECT_EQ(g_pDiag->DiagMsgRead(-1, &lDisplay, &lClass, &st), -3);
    EXPECT_EQ(lDisplay, 0);
    EXPECT_EQ(lClass, 0);
    EXPECT_EQ(st.ulModuleType, 0u);
    EXPECT_EQ(st.ulInstance, 0xFFFFFFFFu);
    {
      // The clock has to move while the read sleeps, or its five ticks would not pass.
      Ticker t;
      ULONG ulStart = tickGet();
      EXPECT_EQ(DiagMsgReadIec(5, &lDisplay, &lClass, &st), -3);
      EXPECT_GE(tickGet() - ulStart, 5u);
    }
    g_pDiag->InsertMsg(37, kAxis);
    g_pDiag->InsertMsg(2, kAxis);
    Drain();
    EXPECT_EQ(g_pDiag->DiagMsgRead(-1, &lDisplay, &lClass, &st), 0);
    EXPECT_EQ(lDisplay, 8037);
    EXPECT_EQ(lClass, 2);
    EXPECT_EQ(adr(st), adr(kAxis));
    // The report of code 2 is still queued here; the flush drops it, so the next read finds
    // nothing.
    EXPECT_EQ(CL_Diag::IecDiagFlush(), 0);
    EXPECT_EQ(g_pDiag->DiagMsgRead(-1, &lDisplay, &lClass, &st), -3);
    // Timeout 0 waits until TskDiag has produced a record.
    g_pDiag->Init();
    g_pDiag->InsertMsg(3, kAxis);
    EXPECT_EQ(g_pDiag->DiagMsgRead(0, &lDisplay, &lClass, &st), 0);
    EXPECT_EQ(lDisplay, 8003);
  });
}

TEST_F(DiagFixture, LogTextsAreCutTo60Characters) {
  InTask([] {
    g_pDiag->InsertMsgText(2, kAxis, GLOBAL_MSG_TYPE_DEFAULT,
                           "0123456789012345678901234567890123456789012345678901234567890123");
    Drain();
    std::vector<std::string> v = callsOf("Log ");
    ASSERT_EQ(v.size(), 1u);
    // The 60 characters include the number and separators: "8002;;" takes 6, which leaves 54 of
    // the 64 characters of text. The final 1 is the class added by the recorder.
    EXPECT_EQ(v[0], "Log {8066,1,0} 8002;;012345678901234567890123456789012345678901234567890123 1");
    g_pDiag->SetDiagSprache(1);
    g_pDiag->InsertMsg(311, kAxis, "e");
    Drain();
    std::string s = callsOf("Log ")[1];
    // Here "8951;e;" takes 7 characters, so 53 of the text remain and it ends after "V".
    EXPECT_EQ(s, "Log {8066,1,0} 8951;e;SERCOSIII NRT Channel Treiber has been connected to V 2");
  });
}

namespace {
uint64_t s_udlClockMs = 0;
}

// The queue may hold messages long (at boot until the bus's first run-up,
// before the calendar is set): each keeps the time it was raised, given
// on the calendar the manager finds when it takes it.
TEST_F(DiagFixture, MessagesCarryTheTimeTheyWereRaised) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
  CL_TimeMs::m_pfnDateTimeMilliSec = [] { return s_udlClockMs; };
  InTask([] {
    // SetUp does not clear this list, so times from earlier tests may still be in it.
    logTimes().clear();
    // Ticks per second, so each advance below is a whole number of seconds.
    const uint64_t ullTick = static_cast<uint64_t>(sysClkRateGet());
    s_udlClockMs = 0;  // not set yet
    g_pDiag->InsertMsg(311, kAxis, "CP0");
    host::vclockAdvance(ullTick);
    g_pDiag->InsertMsgText(2, kAxis, GLOBAL_MSG_TYPE_DEFAULT, "CP1");
    host::vclockAdvance(4 * ullTick);
    // The calendar is set only now, five seconds after CP0 and four after CP1 were raised.
    // Counting back from ...169000 gives ...164000 and ...165000.
    s_udlClockMs = 1797575169000ull;
    Drain();
    EXPECT_EQ(logTimes(), (std::vector<uint64_t>{1797575164000ull, 1797575165000ull}));
  });
  // The fixture clears the hooks of CL_DiagNeighbours but not this one, so it is taken back here
  // for the tests that follow.
  CL_TimeMs::m_pfnDateTimeMilliSec = nullptr;
}

// Address 0 means there is no controller to name as the source, and the call fails with -1, as it
// does for a null text. Of the five calls one succeeds, so exactly one message may be queued.
TEST_F(DiagFixture, InternalSoftwareErrorsComeFromTheControllerOnceItExists) {
  InTask([] {
    EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), -1);
    CL_Diag::SetControllerLogAdr(0x3A010000);
    EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), 0);
    EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError(nullptr, 12), -1);
    CL_Diag::SetControllerLogAdr(0);
    EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), -1);
    ExpectOneMessage(307, DIAG_KIND_TEXT, "{803a,0,0}", "12: void f()");
  });
}

TEST_F(DiagFixture, ObjectsWithoutParametersReportWrongAccesses) {
  InTask([] {
    CL_Kel7ObjOhnePar o(0x27020000);
    int32_t l = 0;
    EXPECT_EQ(o.LesePar(5, &l), -106);
    // The text gives the parameter number as eight hex digits. Address 0x27020000 becomes instance
    // 1, since its second byte counts from 1.
    ExpectOneMessage(307, DIAG_KIND_EXTMSG, "{8027,1,0}", "UA L=00000005");
  });
}

TEST_F(DiagFixture, ErrorQueryReadsTheControllersDiagCode) {
  InTask([] {
    Owner o(0x3A010000);
    CL_DiagProperties* p = NewProperties(&o);
    EXPECT_FALSE(g_pDiag->Error());
    // The source names parameter 3, yet the error must still reach the controller's properties,
    // which were made for 0x3A010000.
    g_pDiag->InsertMsg(147, S_LogicalAddress{0x803A, 0, 3});
    Drain();
    EXPECT_TRUE(g_pDiag->Error());
    delete p;
  });
}
