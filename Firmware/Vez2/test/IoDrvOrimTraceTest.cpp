// The main component's trace cleanup on the real trace manager: before an
// application reset the maker's parameters leave every trace, and a
// packet triggered by one of them is stopped, its trigger reset, and
// started again.
#include <gtest/gtest.h>

#include <cstring>

#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpTraceMgr.h"
#include "IoDrvOrim.h"
#include "SettgTestEnv.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

using settgtest::InTask;

namespace {

class IoDrvOrimTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    settgtest::NewCard();
    // Has to be on the card before the start below, which brings up the settings component.
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpSettings]\r\n");
    testcm::Reset();
    settgtest::AddDoubles(true);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpTraceMgr__Entry}));
    InTask([] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT3);
    });
  }
  void TearDown() override {
    InTask([] {
      // The exit stages run from CH_EXIT3 down to CH_EXIT_SYSTEM, inside a task like the start.
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }
};

// A packet with two records: a maker parameter (property address) and a
// variable of the application.
RTS_HANDLE Packet(const char* pcName, RTS_UI32 ulTriggerFlags) {
  // Static, so that the pointers put into the configurations stay valid after this function has
  // returned.
  static char s_acVar[] = "Axis.Position", s_acOther[] = "PLC_PRG.counter", s_acTrigger[] = "Axis.State";
  static char s_acNames[2][16];
  static TraceTrigger s_trig[2];
  // One slot for trigger flag 64 and one for any other value. A further packet with the same
  // choice would overwrite the name and trigger of the earlier one, so a test can use one of each.
  const int i = ulTriggerFlags == 64 ? 0 : 1;
  snprintf(s_acNames[i], sizeof s_acNames[i], "%s", pcName);
  TracePacketConfiguration c;
  // Fields not set below reach the trace manager as 0.
  memset(static_cast<void*>(&c), 0, sizeof c);
  c.pszName.set(s_acNames[i]);
  c.BufferEntries = 4;
  memset(static_cast<void*>(&s_trig[i]), 0, sizeof s_trig[i]);
  s_trig[i].Variable.pszName.set(s_acTrigger);
  s_trig[i].Flags = ulTriggerFlags;
  // Edge, position and update count are nonzero on purpose: the test can then see them go back to
  // 0 in the reset packet and stay in the other.
  s_trig[i].Edge = TRACE_EDGE_RISING;
  s_trig[i].Position = 50;
  s_trig[i].UpdatesAfterTrigger = 3;
  c.pTrigger.set(&s_trig[i]);
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = TraceMgrPacketCreate(&c, &r);
  EXPECT_EQ(ERR_OK, r);
  for (bool bProperty : {true, false}) {
    TraceRecordConfiguration rc;
    memset(static_cast<void*>(&rc), 0, sizeof rc);
    rc.pszVariableName.set(bProperty ? s_acVar : s_acOther);
    // The address flag separates the two records, not the name: the one with TRACE_ADDR_PROPERTY
    // is expected to be removed, the absolute one to stay.
    rc.Address.AddrFlags = bProperty ? TRACE_ADDR_PROPERTY : TRACE_ADDR_ABSOLUTE;
    rc.Class = 8;
    rc.Size = 4;
    TraceMgrRecordAdd(h, &rc, &r);
    EXPECT_EQ(ERR_OK, r);
  }
  return h;
}

std::vector<std::string> Records(RTS_HANDLE hPacket) {
  std::vector<std::string> v;
  RTS_RESULT r = ERR_FAILED;
  // Ends at the invalid handle or at the first result other than ERR_OK; a packet without records
  // gives an empty list.
  for (RTS_HANDLE h = TraceMgrRecordGetFirst(hPacket, &r); h != RTS_INVALID_HANDLE && r == ERR_OK;
       h = TraceMgrRecordGetNext(hPacket, h, &r)) {
    TraceRecordConfiguration rc{};
    TraceMgrRecordGetConfig(hPacket, h, &rc);
    v.push_back(rc.pszVariableName.get());
  }
  return v;
}

}  // namespace

TEST_F(IoDrvOrimTrace, MakerParametersLeaveEveryTraceAndTheirTriggerIsReset) {
  InTask([] {
    RTS_HANDLE hOn = Packet("OnProperty", 64);
    RTS_HANDLE hOther = Packet("Other", 4);
    ASSERT_EQ(ERR_OK, TraceMgrPacketComplete(hOn));
    ASSERT_EQ(ERR_OK, TraceMgrPacketComplete(hOther));
    // The result is 0 here, where two records go, as well as below, where none are left: it is no
    // count of removals.
    EXPECT_EQ(0, CL_IoDrvOrim::deleteAllPropertiesfromTrace());
    EXPECT_EQ((std::vector<std::string>{"PLC_PRG.counter"}), Records(hOn));
    // This packet loses its property record too; what it keeps is its trigger, since flag 4 is not
    // the property flag 64.
    EXPECT_EQ((std::vector<std::string>{"PLC_PRG.counter"}), Records(hOther));
    // The packet handle is the address of the TracePacket itself, which lets the test look at the
    // trigger and the state directly.
    auto* pOn = static_cast<TracePacket*>(hOn);
    EXPECT_STREQ("", pOn->Trigger.Variable.pszName.get());
    // The reset trigger is not simply zeroed: flags, class and size have values of their own,
    // while edge, position and update count become 0.
    EXPECT_EQ(1u, pOn->Trigger.Flags);
    EXPECT_EQ(0, pOn->Trigger.Edge);
    EXPECT_EQ(0, pOn->Trigger.Position);
    EXPECT_EQ(0u, pOn->Trigger.UpdatesAfterTrigger);
    EXPECT_EQ(29u, pOn->Trigger.Variable.Class);
    EXPECT_EQ(0x0FFFFFFFu, pOn->Trigger.Variable.Size);
    EXPECT_EQ(3u, pOn->ulState) << "started again";
    // Any other trigger stays as it was.
    auto* pOther = static_cast<TracePacket*>(hOther);
    EXPECT_STREQ("Axis.State", pOther->Trigger.Variable.pszName.get());
    EXPECT_EQ(4u, pOther->Trigger.Flags);
    EXPECT_EQ(50, pOther->Trigger.Position);
    // Nothing left: nothing removed.
    EXPECT_EQ(0, CL_IoDrvOrim::deleteAllPropertiesfromTrace());
  });
}

TEST_F(IoDrvOrimTrace, NoPacketNothingToDo) {
  // An empty packet list is a success, not an error, so the reset path needs no check of its own
  // beforehand.
  InTask([] { EXPECT_EQ(0, CL_IoDrvOrim::deleteAllPropertiesfromTrace()); });
}
