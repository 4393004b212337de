// Message queues: order and urgent messages, counts, cut messages, timed
// sends and receives in system ticks, refused arguments, the object form.
#include "SysMsgQ.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

void Load() {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysMsgQ__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  sysClkRateSet(4000);
}

RTS_UI32 Send(RTS_HANDLE q, const char* text, RTS_UI32 prio, RTS_RESULT* pResult,
              RTS_UI32 timeout = 0) {
  return SysMsgQSend(q, text, static_cast<RTS_UI32>(strlen(text)), timeout, prio, pResult);
}

std::string Recv(RTS_HANDLE q, RTS_UI32 size = 32, RTS_RESULT* pResult = nullptr) {
  char buf[64] = {};
  RTS_UI32 n = SysMsgQRecv(q, buf, size, 0, pResult);
  return std::string(buf, n);
}

TEST(SysMsgQ, QueueOrderOtherThanFifoOrPriorityIsRefused) {
  testcm::InTask([] {
    Load();
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysMsgQCreate(4, 16, 2, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    for (RTS_UI32 order : {0u, 1u}) {
      RTS_HANDLE q = SysMsgQCreate(4, 16, order, &r);
      EXPECT_NE(RTS_INVALID_HANDLE, q);
      EXPECT_EQ(ERR_OK, r);
      EXPECT_EQ(ERR_OK, SysMsgQDelete(q));
    }
  });
}

TEST(SysMsgQ, UrgentMessageIsReceivedFirst) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE q = SysMsgQCreate(4, 16, 0, nullptr);
    RTS_RESULT r = 77;
    EXPECT_EQ(5u, Send(q, "first", 0, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(6u, Send(q, "second", 1, &r));  // any priority but 2 is normal
    EXPECT_EQ(6u, Send(q, "urgent", 2, &r));
    EXPECT_EQ("urgent", Recv(q));
    EXPECT_EQ("first", Recv(q));
    EXPECT_EQ("second", Recv(q));
    SysMsgQDelete(q);
  });
}

TEST(SysMsgQ, CountsQueuedMessagesAndAnEmptyQueueAnswersOne) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE q = SysMsgQCreate(4, 16, 0, nullptr);
    RTS_RESULT r = 77;
    EXPECT_EQ(0u, SysMsgQGetNumOfMsgs(q, &r));
    EXPECT_EQ(ERR_FAILED, r);
    Send(q, "a", 0, nullptr);
    Send(q, "b", 0, nullptr);
    EXPECT_EQ(2u, SysMsgQGetNumOfMsgs(q, &r));
    EXPECT_EQ(ERR_OK, r);
    SysMsgQDelete(q);
  });
}

TEST(SysMsgQ, ReceiveCutsToTheBufferAndAnEmptyMessageCountsAsNothing) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE q = SysMsgQCreate(4, 16, 0, nullptr);
    RTS_RESULT r = 77;
    Send(q, "abcdefgh", 0, nullptr);
    EXPECT_EQ("abc", Recv(q, 3, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(0u, SysMsgQSend(q, "", 0, 0, 0, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ("", Recv(q, 32, &r));
    EXPECT_EQ(ERR_FAILED, r);
    EXPECT_EQ("", Recv(q, 32, &r));  // nothing queued
    EXPECT_EQ(ERR_FAILED, r);
    SysMsgQDelete(q);
  });
}

TEST(SysMsgQ, OversizedMessageIsNotAccepted) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE q = SysMsgQCreate(4, 4, 0, nullptr);
    RTS_RESULT r = 77;
    EXPECT_EQ(0u, Send(q, "12345", 0, &r));
    EXPECT_EQ(ERR_FAILED, r);
    SysMsgQDelete(q);
  });
}

struct Timed {
  RTS_HANDLE q;
  bool send;
  RTS_UI32 timeout;
  RTS_RESULT result = 77;
  ULONG ticks = 0;
  bool done = false;
};

int TimedBody(_Vx_usr_arg_t a) {
  Timed* t = reinterpret_cast<Timed*>(a);
  ULONG t0 = tickGet();
  char buf[8];
  if (t->send)
    SysMsgQSend(t->q, "x", 1, t->timeout, 0, &t->result);
  else
    SysMsgQRecv(t->q, buf, sizeof buf, t->timeout, &t->result);
  t->ticks = tickGet() - t0;
  t->done = true;
  return 0;
}

class SysMsgQTimeout : public ::testing::TestWithParam<bool> {};

TEST_P(SysMsgQTimeout, GivesUpAfterTheConvertedTicks) {
  bool bSend = GetParam();
  testcm::InTask([bSend] {
    Load();
    RTS_HANDLE q = SysMsgQCreate(1, 4, 0, nullptr);
    if (bSend) Send(q, "full", 0, nullptr);
    Timed t{q, bSend, 10};  // 40 ticks at 4000 Hz
    taskSpawn("tTimed", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TimedBody),
              reinterpret_cast<_Vx_usr_arg_t>(&t));
    host::vclockAdvance(39);
    EXPECT_FALSE(t.done);
    host::vclockAdvance(1);
    ASSERT_TRUE(t.done);
    EXPECT_EQ(ERR_FAILED, t.result);
    EXPECT_EQ(40u, t.ticks);
    SysMsgQDelete(q);
  });
}

INSTANTIATE_TEST_SUITE_P(SendAndReceive, SysMsgQTimeout, ::testing::Values(true, false));

TEST(SysMsgQ, WaitingReceiverGetsTheMessageSent) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE q = SysMsgQCreate(1, 4, 1, nullptr);
    Timed t{q, false, 0xFFFFFFFFu};
    taskSpawn("tTimed", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TimedBody),
              reinterpret_cast<_Vx_usr_arg_t>(&t));
    host::vclockAdvance(1000);
    EXPECT_FALSE(t.done);
    Send(q, "go", 0, nullptr);
    ASSERT_TRUE(t.done);
    EXPECT_EQ(ERR_OK, t.result);
    SysMsgQDelete(q);
  });
}

TEST(SysMsgQ, InvalidHandleAndMissingBufferAreRefused) {
  testcm::InTask([] {
    Load();
    RTS_RESULT r = 77;
    char buf[4];
    EXPECT_EQ(ERR_PARAMETER, SysMsgQDelete(RTS_INVALID_HANDLE));
    EXPECT_EQ(0u, SysMsgQSend(RTS_INVALID_HANDLE, "a", 1, 0, 0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0u, SysMsgQRecv(RTS_INVALID_HANDLE, buf, 4, 0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0u, SysMsgQGetNumOfMsgs(RTS_INVALID_HANDLE, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    RTS_HANDLE q = SysMsgQCreate(2, 4, 0, nullptr);
    EXPECT_EQ(0u, SysMsgQSend(q, nullptr, 4, 0, 0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0u, SysMsgQRecv(q, nullptr, 4, 0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0u, SysMsgQGetNumOfMsgs(q, nullptr));
    SysMsgQDelete(q);
  });
}

TEST(SysMsgQ, ObjectFormCarriesItsOwnQueue) {
  testcm::InTask([] {
    Load();
    ISysMsgQ* p = testcm::Get<ISysMsgQ>(CLASSID_CSysMsgQ, ITFID_ISysMsgQ);
    ASSERT_NE(nullptr, p);
    RTS_RESULT r = 77;
    EXPECT_EQ(p, p->ISysMsgQCreate(2, 8, 0, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(3u, p->ISysMsgQSend("abc", 3, 0, 0, &r));
    EXPECT_EQ(1u, p->ISysMsgQGetNumOfMsgs(&r));
    char buf[8] = {};
    EXPECT_EQ(3u, p->ISysMsgQRecv(buf, sizeof buf, 0, &r));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(ERR_OK, p->ISysMsgQDelete());
  });
}

}  // namespace
