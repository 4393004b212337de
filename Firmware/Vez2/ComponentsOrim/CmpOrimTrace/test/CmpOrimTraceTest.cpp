// The motion trace component on the real trace and event managers: the
// motion trace follows the complete "SystemMotionTask" packets, a running
// motion packet loses its untraceable parameters, and the shell dump.
#include "CmpOrimTrace.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "CmpMemPool.h"
#include "CmpOrimRtp.h"
#include "CmpSettings.h"
#include "DiagTestDoubles.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwTestObj.h"
#include "ObjVerwTestObjContr.h"
#include "SettgTestEnv.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

using namespace diagtest;

namespace {

// Counts calls instead of sampling, so a test sees whether a cycle would have traced.
int g_nUpdates = 0;
RTS_RESULT CountUpdate(const char*) {
  g_nUpdates++;
  return ERR_OK;
}

// A test object's parameter that may not be traced, with a name longer
// than a message carries.
int32_t g_lSecret = 0;
// Two parameters of the same module type and instance that differ in the parameter number only.
constexpr S_LogicalAddress kAS{0x803C, 1, 1};
constexpr S_LogicalAddress kAD{0x803C, 1, 2};

// Loads the real managers with the component, runs their init hooks in order inside a task, and
// then builds an object registry with one owner that has a traceable and an untraceable parameter.
// TearDown undoes this in reverse.
class CmpOrimTraceTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    settgtest::NewCard();
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpSettings]\r\n");
    testcm::Reset();
    settgtest::AddDoubles(true);
    g_nUpdates = 0;
    // Replaces the real sampling function for the test; TearDown puts TraceMgrDeviceTaskUpdate
    // back.
    CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate = CountUpdate;
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    SysFile__Entry, CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpTraceMgr__Entry,
                                    CmpOrimRtp__Entry, CmpOrimTrace__Entry}));
    Ticker ticker;
    InTask([] {
      testcm::CallHook(CH_INIT_SYSTEM);
      SettgSetDatabaseName("ide0:/QSYSTEM/talo4.cfg");
      testcm::CallHook(CH_INIT_SYSTEM2);
      testcm::CallHook(CH_INIT);
      testcm::CallHook(CH_INIT2);
      testcm::CallHook(CH_INIT3);
      testcm::CallHook(CH_INIT_COMM);
      new CL_ObjVerwObjektContr(0);
      // g_pObjVerwObjektContr is already in use here, so the constructor above must have set it.
      // TearDown deletes the registry through the same global.
      g_pObjVerwObjektContr->AddObjekt(new CL_ObjVerwTestObjContr(3), 0x0E000000);
      g_pObjVerwTestObj[1]->SchreibName("Tester2");
      s_pOwner = new Owner(0x3C020000);
      // An "AS" parameter is read through a method of its own.
      s_pSecret = new CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0x3C000001, "AS", "DIntValueSecret", s_pOwner,
                                      &g_lSecret, Kel7Methode(&CL_Kel7Par::LesePar), nullptr, nullptr, nullptr);
      // Shares its value with s_pSecret. The two differ in the access text and the read method, so
      // a different outcome cannot come from the value.
      s_pKept = new CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0x3C000002, "AD", "DIntValueKept", s_pOwner, &g_lSecret,
                                    nullptr, nullptr, nullptr, nullptr);
      g_pObjVerwObjektContr->AddObjekt(s_pOwner, 0x3C020000);
      s_pOwner->SchreibName("Secret");
      // The owner is found as a device component's object.
      CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr = [](const S_LogicalAddress& st) -> CL_Kel7ParZugriffe* {
        // Looks at the module type only; any other type has no object behind it.
        return st.ulModuleType == kAS.ulModuleType ? s_pOwner : nullptr;
      };
    });
    // Drops the messages of the boot, so a test counts just its own.
    TakeMessages();
  }
  void TearDown() override {
    InTask([] {
      // Asks for the first packet again each round, because the handle just deleted cannot be used
      // to step on. The packets go before the exit hooks, while the component still receives their
      // deletion.
      for (RTS_RESULT r = ERR_FAILED;;) {
        RTS_HANDLE h = TraceMgrPacketGetFirst(&r);
        if (h == nullptr || r != ERR_OK) break;
        TraceMgrPacketDelete(h);
      }
      // The parameters were built with a pointer to the owner, so they go before it, and the owner
      // goes before the registry it was added to.
      delete s_pSecret;
      delete s_pKept;
      delete s_pOwner;
      delete g_pObjVerwTestObjContr;
      delete g_pObjVerwObjektContr;
      CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr = nullptr;
      // The exit hooks mirror the init hooks in reverse order.
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
    CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate = TraceMgrDeviceTaskUpdate;
    DiagFixture::TearDown();
  }

  // A record to create. The address matters only with TRACE_ADDR_IOPARAMETER; the other kinds pass
  // an empty one.
  struct Rec {
    const char* pcName;
    RTS_UI32 ulFlags;
    S_LogicalAddress st;
  };
  // A packet of the task with the records; the trace manager copies the
  // configuration.
  RTS_HANDLE Packet(const char* pcName, const char* pcTask, std::vector<Rec> vRecs = {}) {
    // Room for eight records with names of up to 63 characters. A test that passes more records
    // must enlarge acVar, since the loop below does not check the index.
    static char acName[64], acTask[64], acVar[8][64];
    snprintf(acName, sizeof acName, "%s", pcName);
    snprintf(acTask, sizeof acTask, "%s", pcTask);
    RTS_HANDLE h = nullptr;
    InTask([&] {
      TracePacketConfiguration c;
      memset(static_cast<void*>(&c), 0, sizeof c);
      c.pszName.set(acName);
      c.pszIecTaskName.set(acTask);
      c.BufferEntries = 4;
      RTS_RESULT r = ERR_FAILED;
      h = TraceMgrPacketCreate(&c, &r);
      ASSERT_EQ(ERR_OK, r);
      for (size_t i = 0; i < vRecs.size(); i++) {
        snprintf(acVar[i], sizeof acVar[i], "%s", vRecs[i].pcName);
        TraceRecordConfiguration rc;
        memset(static_cast<void*>(&rc), 0, sizeof rc);
        rc.pszVariableName.set(acVar[i]);
        rc.Address.AddrFlags = vRecs[i].ulFlags;
        rc.Address.IoParameter.ParameterID = vRecs[i].st.ulParameterId;
        rc.Address.IoParameter.ModuleType = vRecs[i].st.ulModuleType;
        rc.Address.IoParameter.Instance = vRecs[i].st.ulInstance;
        rc.Class = 8;
        rc.Size = 4;
        TraceMgrRecordAdd(h, &rc, &r);
        ASSERT_EQ(ERR_OK, r) << vRecs[i].pcName;
      }
    });
    return h;
  }
  // Runs one packet operation inside a task and expects it to succeed.
  void Do(RTS_RESULT (*pf)(RTS_HANDLE), RTS_HANDLE h) {
    InTask([&] { EXPECT_EQ(ERR_OK, pf(h)); });
  }
  // Posts one real-time cycle's motion trace; the samples seen since.
  int Cycle() {
    // Reset before the call, so the result covers this one cycle: 1 when the motion trace is
    // hooked in, 0 when it is not.
    g_nUpdates = 0;
    InTask([] { MyPostTrace(); });
    return g_nUpdates;
  }
  // The names left in the packet, in the trace manager's order, so a test can compare the whole
  // list.
  std::vector<std::string> Records(RTS_HANDLE h) {
    std::vector<std::string> v;
    InTask([&] {
      RTS_RESULT r = ERR_FAILED;
      for (RTS_HANDLE hr = TraceMgrRecordGetFirst(h, &r); hr != nullptr && r == ERR_OK;
           hr = TraceMgrRecordGetNext(h, hr, &r)) {
        TraceRecordConfiguration c;
        TraceMgrRecordGetConfig(h, hr, &c);
        v.emplace_back(c.pszVariableName.get());
      }
    });
    return v;
  }
  // Static, because the lambdas in SetUp capture nothing, and the one stored in a function pointer
  // must not.
  static inline CL_Kel7Int32Par* s_pSecret = nullptr;
  static inline CL_Kel7Int32Par* s_pKept = nullptr;
  static inline Owner* s_pOwner = nullptr;
};

// Creating the packet is not enough; the cycle samples only between completion and deletion. The
// count goes 0, 1, still 1 after the second completion, and back to 0.
TEST_F(CmpOrimTraceTest, MotionPacketSwitchesTheMotionTraceOnAndOff) {
  EXPECT_EQ(0, Cycle());
  RTS_HANDLE h = Packet("Motion", "SystemMotionTask");
  EXPECT_EQ(0, Cycle());
  Do(TraceMgrPacketComplete, h);
  EXPECT_EQ(1, s_lTraceSystemMotionTask);
  EXPECT_EQ(1, Cycle());
  // Completed again it still counts once.
  Do(TraceMgrPacketComplete, h);
  EXPECT_EQ(1, s_lTraceSystemMotionTask);
  Do(TraceMgrPacketDelete, h);
  EXPECT_EQ(0, s_lTraceSystemMotionTask);
  EXPECT_EQ(0, Cycle());
}

TEST_F(CmpOrimTraceTest, PacketOfAnIecTaskIsNoMotionPacket) {
  RTS_HANDLE h = Packet("Iec", "SystemMotionTask");
  // Bound to an IEC task of that name.
  static_cast<TracePacket*>(h)->hTask = reinterpret_cast<RTS_HANDLE>(0x1234);
  EXPECT_FALSE(isTaskSystemMotionTask(static_cast<TracePacket*>(h)));
  Do(TraceMgrPacketComplete, h);
  EXPECT_EQ(0, Cycle());
  EXPECT_EQ(0, s_lTraceSystemMotionTask);
  static_cast<TracePacket*>(h)->hTask = RTS_INVALID_HANDLE;
  EXPECT_TRUE(isTaskSystemMotionTask(static_cast<TracePacket*>(h)));
  // Fifteen characters, one short of the prefix that is compared.
  RTS_HANDLE hOther = Packet("Other", "SystemMotionTas");
  EXPECT_FALSE(isTaskSystemMotionTask(static_cast<TracePacket*>(hOther)));
}

// Counting every packet left the motion packet unsampled behind another
// complete packet, and any deletion at count 1 stopped it.
TEST_F(CmpOrimTraceTest, OnlyCompleteMotionPacketsCount) {
  RTS_HANDLE hIec = Packet("Iec", "MainTask");
  Do(TraceMgrPacketComplete, hIec);
  RTS_HANDLE hMotion = Packet("Motion", "SystemMotionTask");
  Do(TraceMgrPacketComplete, hMotion);
  EXPECT_EQ(1, Cycle());
  RTS_HANDLE hMeanwhile = Packet("Meanwhile", "MainTask");
  // Neither of these two packets was counted, one being incomplete and both having another task
  // name, so deleting them must leave the count at 1.
  Do(TraceMgrPacketDelete, hMeanwhile);
  Do(TraceMgrPacketDelete, hIec);
  EXPECT_EQ(1, Cycle());
  // A second motion packet keeps the trace after the first goes.
  RTS_HANDLE hMotion2 = Packet("Motion2", "SystemMotionTask");
  Do(TraceMgrPacketComplete, hMotion2);
  EXPECT_EQ(2, s_lTraceSystemMotionTask);
  Do(TraceMgrPacketDelete, hMotion);
  EXPECT_EQ(1, Cycle());
  Do(TraceMgrPacketDelete, hMotion2);
  EXPECT_EQ(0, Cycle());
}

// Four records cover the outcomes: "secret" is removed, "kept" is traceable, "Nobody.Nothing"
// resolves to no valid address, and "PLC_PRG.x" is an area address that is not checked.
TEST_F(CmpOrimTraceTest, RunningMotionPacketLosesItsUntraceableParameters) {
  RTS_HANDLE h = Packet("Motion", "SystemMotionTask",
                        {{"secret", TRACE_ADDR_IOPARAMETER, kAS},
                         {"kept", TRACE_ADDR_IOPARAMETER, kAD},
                         {"Nobody.Nothing", TRACE_ADDR_PROPERTY, {}},
                         {"PLC_PRG.x", TRACE_ADDR_AREA, {}}});
  // Not complete: nothing.
  Do(TraceMgrPacketStart, h);
  EXPECT_EQ(4u, Records(h).size());
  // Stopped first, so the next start is a change of state again and raises the event that triggers
  // the check.
  Do(TraceMgrPacketStop, h);
  Do(TraceMgrPacketComplete, h);
  TakeMessages();
  Do(TraceMgrPacketStart, h);
  EXPECT_EQ((std::vector<std::string>{"kept", "Nobody.Nothing", "PLC_PRG.x"}), Records(h));
  std::vector<S_DiagMessage> v = TakeMessages();
  // One message for the removed record. The unresolved property name must not add a second one.
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(322, v[0].lCode);
  EXPECT_EQ("{803c,1,1}", adr(v[0].stSource));
  // The registry knows no name for this owner's parameter.
  EXPECT_LE(strlen(v[0].acText), 14u);
}

// Three direct calls give two messages: 437 for the missing object and 488 for the refused
// removal. The third address fails the validity test before anything is reported.
TEST_F(CmpOrimTraceTest, FailuresAreReportedAsSoftwareErrors) {
  RTS_HANDLE h = Packet("Motion", "SystemMotionTask");
  // No parameter object at a valid address.
  InTask([&] { deleteIfNotTraceableParameter(static_cast<TracePacket*>(h), nullptr, {0x800E, 1, 0x3F}); });
  // A removal the trace manager refuses.
  InTask([&] { deleteIfNotTraceableParameter(static_cast<TracePacket*>(h), nullptr, kAS); });
  // An invalid address: nothing.
  InTask([&] { deleteIfNotTraceableParameter(static_cast<TracePacket*>(h), nullptr, {0x8077, 9, 1}); });
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(307, v[0].lCode);
  EXPECT_STREQ("437", v[0].acText);
  EXPECT_EQ("{0,ffffffff,0}", adr(v[0].stSource));  // packed 0
  EXPECT_EQ(2u, v[0].eMsgType);
  EXPECT_STREQ("488", v[1].acText);
}

// Each record takes its own path to the missing registry: the I/O parameter gets as far as
// deleteIfNotTraceableParameter and gives 442, the property stops in CheckRecord with 539. The
// messages follow the order of the records.
TEST_F(CmpOrimTraceTest, WithoutRegistryTheRecordsStayAndErrorsAreReported) {
  RTS_HANDLE h = Packet("Motion", "SystemMotionTask",
                        {{"secret", TRACE_ADDR_IOPARAMETER, kAS}, {"Secret.DIntValueSecret", TRACE_ADDR_PROPERTY, {}}});
  Do(TraceMgrPacketComplete, h);
  CL_ObjVerwObjektContr* pReg = g_pObjVerwObjektContr;
  g_pObjVerwObjektContr = nullptr;
  TakeMessages();
  Do(TraceMgrPacketStart, h);
  // Put back before anything else, since TearDown deletes the registry through this pointer.
  g_pObjVerwObjektContr = pReg;
  EXPECT_EQ(2u, Records(h).size());
  std::vector<S_DiagMessage> v = TakeMessages();
  std::vector<std::string> vTexts;
  for (const S_DiagMessage& m : v) vTexts.emplace_back(m.acText);
  EXPECT_EQ((std::vector<std::string>{"442", "539"}), vTexts);
}

TEST_F(CmpOrimTraceTest, TracesShowDumpsPacketsAndRecords) {
  testing::internal::CaptureStdout();
  InTask([] { TracesShow(); });
  EXPECT_EQ(std::string(59, '=') + "\n", testing::internal::GetCapturedStdout());
  Packet("Motion", "SystemMotionTask", {{"secret", TRACE_ADDR_IOPARAMETER, kAS}, {"kept", TRACE_ADDR_IOPARAMETER, kAD}});
  testing::internal::CaptureStdout();
  InTask([] { TracesShow(); });
  const std::string s = testing::internal::GetCapturedStdout();
  // Position 0 shows that nothing is printed ahead of the first packet.
  EXPECT_EQ(0u, s.find("====== Packet Motion =======\n")) << s;
  EXPECT_NE(std::string::npos, s.find("\n====== Record secret =======\n"));
  EXPECT_NE(std::string::npos, s.find("\n====== Record kept =======\n"));
  EXPECT_NE(std::string::npos, s.find("TRACE_VAR_ADDRESS_FLAGS_IOCONFIG\n"));
  EXPECT_NE(std::string::npos, s.find("systemParameter.ulID         = 0x1\n"));
  // The closing line is 59 characters and a newline, so finding it 60 from the end proves that it
  // ends the dump.
  EXPECT_EQ(s.size() - 60, s.rfind(std::string(59, '=') + "\n"));
}

TEST_F(CmpOrimTraceTest, WrapperAnswersItsInterfacesOnly) {
  ASSERT_NE(nullptr, s_pCCmpOrimTrace);
  // The pointer taken at CH_INIT2 must be the callback side of this very wrapper, as it is the one
  // registered for the real-time cycle.
  EXPECT_EQ(static_cast<ICmpEventCallback*>(s_pCCmpOrimTrace), s_pICallback);
  IBase* pBase = static_cast<ICmpEventCallback*>(s_pCCmpOrimTrace);
  RTS_RESULT r = ERR_OK;
  // An id the wrapper does not know gives null and an error result.
  EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, 99, &r));
  EXPECT_EQ(12, r);
  EXPECT_EQ(static_cast<void*>(static_cast<ICmpOrimTrace*>(s_pCCmpOrimTrace)),
            pBase->QueryInterface(pBase, 0x2006, &r));
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(static_cast<void*>(pBase), pBase->QueryInterface(pBase, 0, &r));
  // Only one wrapper.
  EXPECT_EQ(nullptr, testcm::CreateInstance(CLASSID_CCmpOrimTrace, &r));
}

}  // namespace
