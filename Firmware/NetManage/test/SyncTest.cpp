// The synchronisation object base: its enable and words, the answers to
// REQUEST telegrams in its real-time step, the group addresses, the last
// diagnosis, and the one-object rule.
#include "Sync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ErrorController.h"
#include "SyncBench.h"
#include "taskLib.h"

namespace {

// SetEnable(0) drops m_bActive together with the enable, while a nonzero value leaves m_bActive as
// it was. SetParEnable takes the same value through a pointer, and it too must not raise m_bActive
// by itself.
TEST(SyncBase, EnableZeroClearsActiveOneOnlyTheEnableValue) {
  host::runInTaskFn([] {
    TestSync s;
    s.m_bActive = 1;
    s.SetEnable(1);
    EXPECT_EQ(s.m_bEnable, 1);
    EXPECT_EQ(s.m_bActive, 1);
    s.SetEnable(0);
    EXPECT_EQ(s.m_bEnable, 0);
    EXPECT_EQ(s.m_bActive, 0);
    unsigned char uc = 1;
    s.SetParEnable(&uc);
    EXPECT_EQ(s.m_bEnable, 1);
    EXPECT_EQ(s.m_bActive, 0);  // active follows in the derived job
  });
}

// One group number with the address text expected for it.
struct GroupCase {
  unsigned short uwGroup;
  const char* pcAddress;
};

TEST(SyncBase, GroupAddressPutsTheLowByteThirdAndTheHighByteFourth) {
  // 0x1234 shows the byte order best: the low byte 0x34 is 52 and comes third, the high byte 0x12
  // is 18 and comes fourth. 255 and 256 sit on either side of the step from the low byte to the
  // high one.
  const GroupCase cases[] = {
      {1, "224.100.1.0"}, {255, "224.100.255.0"}, {256, "224.100.0.1"}, {0, "224.100.0.0"}, {0x1234, "224.100.52.18"}};
  for (const GroupCase& c : cases) {
    // Sixteen bytes hold the longest dotted address, 15 characters and the terminator.
    char ac[16] = {};
    EXPECT_EQ(CL_Sync::GetGroupAdd(c.uwGroup, ac), 0);
    EXPECT_STREQ(ac, c.pcAddress) << c.uwGroup;
  }
}

TEST(SyncBase, LastDiagnosisTextKeepsFifteenBytes) {
  host::runInTaskFn([] {
    TestSync s;
    // The text has 20 letters, so the last five, p to t, must be cut off.
    s.SetLastDiagCode(193, "abcdefghijklmnopqrst");
    unsigned short uw = 0;
    char ac[16] = {};
    s.GetLastDiagCode(uw, ac);
    EXPECT_EQ(uw, 193);
    EXPECT_EQ(std::string(ac), "abcdefghijklmno");
    // Code 0 with a null text is the way to clear the entry. All 15 bytes are compared afterwards,
    // because a check of the first one alone would miss remains of the older text.
    s.SetLastDiagCode(0, nullptr);
    s.GetLastDiagCode(uw, ac);
    EXPECT_EQ(uw, 0);
    EXPECT_EQ(std::string(ac, 15), std::string(15, '\0'));
  });
}

TEST(SyncBase, RelativeOffsetIsZeroWithoutAnInitialisedMasterCore) {
  host::runInTaskFn([] { EXPECT_EQ(GetRelOffset(), 0); });
}

TEST(SyncBase, SecondObjectReportsSyncExistAndLeavesTheFirst) {
  host::runInTaskFn([] {
    TestSync first;
    ASSERT_EQ(g_pSync, &first);
    EXPECT_STREQ(first.MultiCastAddress, "224.100.000.000");
    // g_pSync is already taken by the first object, so this one must not replace it. It reports
    // the conflict in its own error controller only and gets no multicast address.
    TestSync second(0x70020000);
    EXPECT_EQ(g_pSync, &first);
    ASSERT_NE(second.GetErrorController(), nullptr);
    EXPECT_TRUE(second.GetErrorController()->TestState(0));
    EXPECT_TRUE(second.GetErrorController()->TestState(1));
    EXPECT_FALSE(first.GetErrorController()->TestState(1));
    EXPECT_STREQ(second.MultiCastAddress, "");
  });
  // Both objects ended with the lambda, the second before the first. The pointer has to be null
  // again, or later tests would reach a dead object.
  EXPECT_EQ(g_pSync, nullptr);
}

TEST(SyncBase, ShellWordsChangeTheStatusAndControlWords) {
  host::runInTaskFn([] {
    TestSync s;
    // The status word goes 0x00F0, 0x00F1, 0x00E1. ResetStatusBit also acts on the actual status
    // word, which goes from 0x0011 to 0x0001.
    SetStatus(0x00F0);
    SetStatusBit(0x0001);
    s.SetActualSyncStatusBit(0x0011);
    ResetStatusBit(0x0010);
    EXPECT_EQ(s.m_uwStatusWord, 0x00E1);
    EXPECT_EQ(s.m_uwActualStatusWord, 0x0001);
    // The control word goes 0x0F00, 0x0F03, 0x0E03.
    SetControl(0x0F00);
    SetControlBit(0x0003);
    ResetControlBit(0x0100);
    EXPECT_EQ(s.m_uwControlWord, 0x0E03);
    // Seen from here, SendSync(1) sets the enable, m_ulDebug and bEnableDbg, and ReadDataIn(0)
    // takes the two debug values back to zero.
    SendSync(1);
    EXPECT_EQ(s.m_bEnable, 1);
    EXPECT_EQ(s.m_ulDebug, 1u);
    EXPECT_EQ(bEnableDbg, 1);
    ReadDataIn(0);
    EXPECT_EQ(s.m_ulDebug, 0u);
    EXPECT_EQ(bEnableDbg, 0);
  });
  // Without an object the words do nothing.
  host::runInTaskFn([] { EXPECT_EQ(SetStatus(1), 0); });
}

// An object destroyed right after its start takes its application task
// with it: the task never runs on the freed object.
TEST(SyncBase, ObjectDestroyedRightAfterItsStartLeavesNoApplicationTask) {
  (void)s_syncBenchRealClock;
  for (int i = 0; i < 3; ++i) {
    host::runInTaskFn([] {
      host::muxReset();
      TestSync* p = new TestSync;
      p->InitAfterSetFatherObject();
      // The task must be found by name first, otherwise its absence after the delete would prove
      // nothing.
      EXPECT_NE(taskNameToId("TskSyncApp"), TASK_ID_ERROR);
      delete p;
      EXPECT_EQ(taskNameToId("TskSyncApp"), TASK_ID_ERROR);
    });
  }
}

using SyncAnswers = SyncBench;

// A diagnosis request waits while the object is inactive; once active
// it is answered with the code and 15 text bytes, and bits 13 to 15 of
// the status words are cleared.
TEST_F(SyncAnswers, DiagnosisRequestWaitsUntilActiveThenClearsTheStatusBits) {
  DataInDouble in;
  // 0xE00F has bits 13 to 15 set above four low bits that must survive, so 0x000F is left. The
  // object's own word goes from 0xA003 to 0x0003 in the same way.
  in.m_uwStatusWord = 0xE00F;
  g_pSyncDataIn = &in;
  m_pSync->SetSyncStatus(0xA003);
  m_pSync->SetLastDiagCode(57, "clock lost");
  m_pSync->RequestTel(SYNC_DIAGNOSIS_TEL_CODE, kPeerMac);
  // Two cycles, to show that the request stays pending and is not dropped after a first attempt.
  Cycle();
  Cycle();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(m_pSync->m_uwRequestedTel, SYNC_DIAGNOSIS_TEL_CODE);
  m_pSync->m_bActive = 1;
  Cycle();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The data starts at byte 28 and is 17 bytes long: two for the code, low byte first, and 15 for
  // the text.
  ASSERT_EQ(sent[0].size(), 28u + 17u);
  EXPECT_EQ(std::vector<uint8_t>(sent[0].begin(), sent[0].begin() + 6), std::vector<uint8_t>(kPeerMac, kPeerMac + 6));
  EXPECT_EQ(sent[0][24], SYNC_DIAGNOSIS_TEL_CODE);
  EXPECT_EQ(sent[0][28] | sent[0][29] << 8, 57);
  char acText[16] = {};
  std::memcpy(acText, &sent[0][30], 15);
  EXPECT_STREQ(acText, "clock lost");
  EXPECT_EQ(m_pSync->m_uwRequestedTel, 0);
  EXPECT_EQ(m_pSync->m_uwStatusWord, 0x0003);
  EXPECT_EQ(in.m_uwStatusWord, 0x000F);
  // The answered request is used up, so a further cycle sends nothing.
  Cycle();
  EXPECT_TRUE(Sent().empty());
}

// A request code with the active state in which it is sent.
struct AnswerCase {
  uint16_t uwCode;
  uint8_t bActive;
};

// Protocol version and clock state are answered active or not.
TEST_F(SyncAnswers, VersionAndStateAreAnsweredEitherWay) {
  const AnswerCase cases[] = {{12, 0}, {12, 1}, {13, 0}, {13, 1}};
  m_pSync->SetClockState(SYNC_CLOCK_STATE_SYNCHRONISED);
  for (const AnswerCase& c : cases) {
    m_pSync->m_bActive = c.bActive;
    m_pSync->RequestTel(c.uwCode, kPeerMac);
    Cycle();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << c.uwCode;
    EXPECT_EQ(sent[0][24], c.uwCode);
    // Code 12 is answered with a 16-bit value and code 13 with a 32-bit one, both low byte first.
    const uint32_t ulValue = c.uwCode == 12 ? static_cast<uint32_t>(sent[0][28] | sent[0][29] << 8)
                                            : static_cast<uint32_t>(sent[0][28] | sent[0][29] << 8 |
                                                                    sent[0][30] << 16 | sent[0][31] << 24);
    EXPECT_EQ(ulValue, c.uwCode == 12 ? 0x0101u : 3u) << c.uwCode;
    EXPECT_EQ(m_pSync->m_uwRequestedTel, 0) << c.uwCode;
  }
}

// A clock state answer that finds no buffer goes out in the next cycle;
// a version answer is given up.
TEST_F(SyncAnswers, StateAnswerWithoutBufferIsTriedAgainNextCycle) {
  m_pSync->SetClockState(SYNC_CLOCK_STATE_RUNNING);
  DrainPool();
  m_pSync->RequestTel(SYNC_CRT_STATE_TEL_CODE, kPeerMac);
  Cycle();
  EXPECT_EQ(m_pSync->m_uwRequestedTel, SYNC_CRT_STATE_TEL_CODE);
  RefillPool();
  // The cycle without a buffer sent nothing, and refilling the pool does not send by itself.
  EXPECT_TRUE(Sent().empty());
  Cycle();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][24], SYNC_CRT_STATE_TEL_CODE);
  EXPECT_EQ(sent[0][28], 5);
  EXPECT_EQ(m_pSync->m_uwRequestedTel, 0);

  DrainPool();
  m_pSync->RequestTel(SYNC_PROT_VER_TEL_CODE, kPeerMac);
  Cycle();
  // The request is cleared although no answer went out, so the cycle after the refill stays
  // silent.
  EXPECT_EQ(m_pSync->m_uwRequestedTel, 0);
  RefillPool();
  Cycle();
  EXPECT_TRUE(Sent().empty());
}

// The group timer runs only while the clock runs with a valid offset.
TEST_F(SyncAnswers, GlobalTimerFollowsTheLocalTimerOnlyWithAValidOffset) {
  m_pSync->m_bActive = 1;
  m_pSync->m_Sync_Timer1Offset = 0;
  m_pSync->m_ulClockRunning = 1;
  // A leftover value shows that the cycle actively writes zero while the offset is not valid, even
  // with the clock running.
  m_pSync->GlobalTimer1 = 99;
  Cycle();
  EXPECT_EQ(m_pSync->GlobalTimer1, 0u);
  m_pSync->m_bTimerOffsetValid = 1;
  // The offset is subtracted from the local timer, so -100000 moves the group timer ahead by
  // 100000. Only a lower bound is checked because the local timer adds its own count.
  m_pSync->m_Sync_Timer1Offset = -100000;
  Cycle();
  EXPECT_GE(m_pSync->GlobalTimer1, 100000u);
}

TEST_F(SyncAnswers, ResetDiagClearsTheLastDiagnosisAndTheErrors) {
  // SetErrorState also stores the code and text as the last diagnosis, so ResetDiag has two places
  // to clear.
  m_pSync->SetErrorState(m_pSync->GetErrorController(), 2, 193, 0, "no master");
  unsigned short uw = 0;
  char ac[16] = {};
  m_pSync->GetLastDiagCode(uw, ac);
  EXPECT_EQ(uw, 193);
  EXPECT_STREQ(ac, "no master");
  EXPECT_TRUE(m_pSync->GetErrorController()->TestState(2));
  host::runInTaskFn([this] { m_pSync->ResetDiag(); });
  m_pSync->GetLastDiagCode(uw, ac);
  EXPECT_EQ(uw, 0);
  EXPECT_FALSE(m_pSync->GetErrorController()->TestState(2));
}

}  // namespace
