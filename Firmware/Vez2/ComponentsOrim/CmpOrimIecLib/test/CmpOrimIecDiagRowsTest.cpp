// The diagnosis, message-log, debug-log, event-log and Sercos II debug
// rows of the IEC libraries over the firmware's own managers: a fresh
// diagnosis manager without its task (its queue shows what a row sent),
// no logger and no Sercos II master, as in a unit test. Each row is
// called through its export table entry, as a program reaches it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CmpOrimIecLib.h"
#include "CmpOrimImports.h"
#include "CmpOrimOrimOnlyIec.h"
#include "CmpOrimSystemInterfaceIec.h"
#include "CmpStubs.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "Sercos.h"
#include "SysExcept.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "taskLib.h"
#include "wvLib.h"

namespace {

const S_CmpOrimIecRow* FindRow(CmpOrimIecRows rows, const std::string& sName) {
  for (const S_CmpOrimIecRow& row : rows)
    if (sName == row.pcName) return &row;
  return nullptr;
}

CmpOrimIecRows (*const Own)() = CmpOrimOrimOnlyIecRows;
CmpOrimIecRows (*const Sys)() = CmpOrimSystemInterfaceIecRows;

// A record as the program passes it: the row's size, every byte 0xEE
// where the program sets nothing, with room behind it that no row may
// touch.
struct Record {
  std::vector<uint8_t> v;
  template <class T>
  Record& At(size_t off, T value) {
    memcpy(v.data() + off, &value, sizeof value);
    return *this;
  }
  Record& Text(size_t off, const char* pc) {
    memcpy(v.data() + off, pc, strlen(pc) + 1);
    return *this;
  }
};

enum class E_Width { I32, U8 };

// Calls the row on the record and returns the stored result, widened.
int64_t CallRow(const S_CmpOrimIecRow& row, E_Width eWidth, Record& r) {
  if (eWidth == E_Width::U8) {
    reinterpret_cast<RTS_UI8 (*)(void*)>(row.pfFunction)(r.v.data());
    return r.v[row.ulResultOffset];
  }
  reinterpret_cast<RTS_I32 (*)(void*)>(row.pfFunction)(r.v.data());
  int32_t l = 0;
  memcpy(&l, r.v.data() + row.ulResultOffset, sizeof l);
  return l;
}

std::vector<S_DiagMessage> TakeMessages() {
  std::vector<S_DiagMessage> v;
  S_DiagMessage st;
  while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
         static_cast<ssize_t>(sizeof st))
    v.push_back(st);
  return v;
}

struct SysExceptStub : public CmpStubObject<ISysExcept, ITFID_ISysExcept> {
  CMP_STUBS(SYSEXCEPT_API)
};
struct SysExceptRecorder final : public SysExceptStub {
  RTS_RESULT ISysExceptGenerateException2(RTS_UI32 ulTask, ExceptionCode e, RegContext, RTS_I32 b) override {
    m_lMessagesBefore = g_pDiag != nullptr ? msgQNumMsgs(g_pDiag->GetMsgQueue()) : -1;
    m_vTasks.push_back(ulTask);
    m_vCodes.push_back(e.ulCode);
    m_lFlag = b;
    return ERR_OK;
  }
  std::vector<RTS_UI32> m_vTasks;
  std::vector<RTS_UI32> m_vCodes;
  int m_lMessagesBefore = -1;
  RTS_I32 m_lFlag = 0;
};

class CmpOrimIecDiagRows : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pOldDiag = g_pDiag;
    m_pDiag = new CL_Diag();
    m_ucOldLevel = CL_GlobalDebug::GetModuleLevel(118, 1);
    host::wvCallsClear();
  }
  void TearDown() override {
    CL_GlobalDebug::SetModuleLevel(118, 1, m_ucOldLevel);
    // The event log's own state stays with it: the next start replaces it.
    wvEvtLogStop();
    delete m_pDiag;
    g_pDiag = m_pOldDiag;
  }
  CL_Diag* m_pDiag = nullptr;
  CL_Diag* m_pOldDiag = nullptr;
  unsigned char m_ucOldLevel = 0;
};

struct S_Case {
  const char* pcName;
  CmpOrimIecRows (*pfRows)();
  std::function<void(Record&)> fill;
  E_Width eWidth;
  int64_t llResult;
  int lMessages;  // diagnosis messages the call queued
};

}  // namespace

// Each row's result as its callee gives it, in the order of the table: a
// level set by one row is read by the next.
TEST_F(CmpOrimIecDiagRows, EachRowStoresItsCalleesResult) {
  const auto I32 = E_Width::I32;
  const auto U8 = E_Width::U8;
  const auto none = [](Record&) {};
  const std::vector<S_Case> vCases = {
      {"DiagMsgWrite", Sys, [](Record& r) { r.At(0, int32_t{1}).Text(4, "T"); }, I32, 0, 1},
      {"DiagMsgWrite", Sys, [](Record& r) { r.At(0, int32_t{5}).Text(4, "T"); }, I32, -2, 0},
      {"DiagMsgWrite", Sys, [](Record& r) { r.At(0, int32_t{-1}).Text(4, "T"); }, I32, -2, 0},
      {"DiagUserMsgWrite", Sys, [](Record& r) { r.At(0, int32_t{5}).At(4, int32_t{8850}).Text(8, "U"); }, I32, -2, 0},
      {"DiagUserMsgWrite", Sys, [](Record& r) { r.At(0, int32_t{2}).At(4, int32_t{8850}).Text(8, "U"); }, I32, 0, 1},
      {"DiagUserMsgWrite", Sys, [](Record& r) { r.At(0, int32_t{2}).At(4, int32_t{1}).Text(8, "U"); }, I32, -5, 0},
      {"DiagQuit", Sys, none, I32, 0, 1},
      {"DiagFlush", Sys, none, I32, 0, 0},
      {"DiagConfigSet", Sys, [](Record& r) { r.At(0, int32_t{99999}).At(4, int32_t{1}); }, I32, -1, 0},
      {"DiagConfigSet", Sys, [](Record& r) { r.At(0, int32_t{99999}).At(4, int32_t{5}); }, I32, -2, 0},
      {"DiagConfigRead", Sys, [](Record& r) { r.At(0, int32_t{99999}); }, I32, -1, 0},
      {"DiagNoQuitSet", Sys, [](Record& r) { r.At(0, int32_t{99999}); }, I32, -1, 0},
      {"DiagNoQuitRead", Sys, [](Record& r) { r.At(0, int32_t{99999}); }, I32, -1, 0},
      {"DiagNoQuitReset", Sys, [](Record& r) { r.At(0, int32_t{99999}); }, I32, -1, 0},
      {"DiagConfigSet2", Sys, [](Record& r) { r.At(0, int32_t{99999}).At(4, int32_t{5}); }, I32, -2, 0},
      {"DiagConfigRead2", Sys, [](Record& r) { r.At(0, int32_t{99999}).At(16, 0u).At(20, 0u); }, I32, -1, 0},
      // No report is pending: no wait, -3.
      {"DiagMsgRead", Sys, [](Record& r) { r.At(0, int32_t{-1}).At(4, 0u).At(8, 0u).At(12, 0u); }, I32, -3, 0},
      // Without the logger the log's own code passes; the reset is always 0.
      {"MsgLogInsert", Sys, [](Record& r) { r.Text(0, "x"); }, I32, -1, 0},
      {"MsgLogSave", Sys, [](Record& r) { r.Text(0, "D7").At(81, uint8_t{0}); }, I32, -1, 0},
      {"MsgLogDelete", Sys, [](Record& r) { r.Text(0, "D7"); }, I32, -1, 0},
      {"MsgLogReset", Sys, none, I32, 0, 0},
      {"GlobalDebugSetModuleLevel", Own, [](Record& r) { r.At(0, uint8_t{118}).At(1, uint8_t{1}).At(2, uint8_t{8}); },
       I32, 0, 0},
      {"GlobalDebugGetModuleLevel", Own, [](Record& r) { r.At(0, uint8_t{118}).At(1, uint8_t{1}); }, U8, 8, 0},
      {"GlobalDebugGetModuleLevel", Own, [](Record& r) { r.At(0, uint8_t{200}).At(1, uint8_t{1}); }, U8, 255, 0},
      {"GlobalDebugGetModuleLevel", Own, [](Record& r) { r.At(0, uint8_t{1}).At(1, uint8_t{50}); }, U8, 255, 0},
      {"GlobalDebugSetModuleMask", Own, [](Record& r) { r.At(0, uint8_t{118}).At(1, uint8_t{1}).At(4, int32_t{6}); },
       I32, 0, 0},
      {"GlobalDebugGetModuleMask", Own, [](Record& r) { r.At(0, uint8_t{118}).At(1, uint8_t{1}); }, I32, 6, 0},
      {"GlobalDebugSetModuleMask", Own, [](Record& r) { r.At(0, uint8_t{118}).At(1, uint8_t{1}).At(4, int32_t{0}); },
       I32, 0, 0},
      {"GlobalDebugGetModuleMask", Own, [](Record& r) { r.At(0, uint8_t{200}).At(1, uint8_t{1}); }, I32, 0, 0},
      {"GlobalDebugFileClose", Own, none, U8, 1, 0},
      {"SercosEnableDbg", Own, none, I32, -1, 0},
      {"SercosDisableDbg", Own, none, I32, -1, 0},
      {"wvDoc", Own, none, I32, 0, 0},
      {"wvBuffDestroy", Own, [](Record& r) { r.At(0, int32_t{0}); }, I32, 0, 0},
      // Logging is off: the event is taken and not recorded.
      {"wvEvent", Own, [](Record& r) { r.At(0, int32_t{5}).At(4, 0u).At(8, int32_t{0}); }, I32, 0, 0},
      {"wvEvtLogStop", Own, none, I32, 0, 0},
      // No current log to start.
      {"wvEvtLogStart", Own, none, I32, -1, 0},
  };
  for (const S_Case& c : vCases) {
    SCOPED_TRACE(c.pcName);
    const S_CmpOrimIecRow* pRow = FindRow(c.pfRows(), c.pcName);
    ASSERT_NE(nullptr, pRow);
    Record r{std::vector<uint8_t>(pRow->ulRecordSize + 8, 0xEE)};
    c.fill(r);
    EXPECT_EQ(c.llResult, CallRow(*pRow, c.eWidth, r));
    for (size_t i = pRow->ulRecordSize; i < r.v.size(); i++) EXPECT_EQ(0xEE, r.v[i]) << "byte " << i;
    EXPECT_EQ(static_cast<size_t>(c.lMessages), TakeMessages().size());
  }
  // The setters of the whole table answer 0 and leave the pair read above.
  for (const char* pc : {"GlobalDebugSetLevel", "GlobalDebugSetMask", "GlobalDebugSetComponentLevel",
                         "GlobalDebugSetComponentMask"}) {
    const S_CmpOrimIecRow* pRow = FindRow(Own(), pc);
    ASSERT_NE(nullptr, pRow) << pc;
    Record r{std::vector<uint8_t>(pRow->ulRecordSize, 0)};
    r.At(0, uint8_t{129});
    EXPECT_EQ(0, CallRow(*pRow, E_Width::I32, r)) << pc;
  }
}

// A program's message is the firmware's message: class 1 as code 201 from
// the IEC source, the text as given; a refused class queues nothing.
TEST_F(CmpOrimIecDiagRows, AMessageWrittenByTheProgramIsQueuedWithItsClassAndText) {
  const S_CmpOrimIecRow* pWrite = FindRow(Sys(), "DiagMsgWrite");
  const S_CmpOrimIecRow* pUser = FindRow(Sys(), "DiagUserMsgWrite");
  ASSERT_NE(nullptr, pWrite);
  ASSERT_NE(nullptr, pUser);
  Record r{std::vector<uint8_t>(pWrite->ulRecordSize, 0)};
  r.At(0, int32_t{1}).Text(4, "T");
  EXPECT_EQ(0, CallRow(*pWrite, E_Width::I32, r));
  Record u{std::vector<uint8_t>(pUser->ulRecordSize, 0)};
  u.At(0, int32_t{5}).At(4, int32_t{8850}).Text(8, "U");
  EXPECT_EQ(-2, CallRow(*pUser, E_Width::I32, u));
  const std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(201, v[0].lCode);
  EXPECT_EQ(CL_Diag::kIecModuleType, v[0].stSource.ulModuleType);
  EXPECT_EQ("T", std::string(v[0].acText));

  // A text that fills its field without a terminator still ends in it.
  memset(r.v.data() + 4, 'x', 81);
  EXPECT_EQ(0, CallRow(*pWrite, E_Width::I32, r));
  const std::vector<S_DiagMessage> w = TakeMessages();
  ASSERT_EQ(1u, w.size());
  EXPECT_LE(strlen(w[0].acText), size_t{80});
  EXPECT_EQ('x', w[0].acText[0]);
}

// A one-byte result is one byte: the bytes after it keep what the program
// had there.
TEST_F(CmpOrimIecDiagRows, AOneByteResultWritesOnlyItsByte) {
  CL_GlobalDebug::SetModuleLevel(118, 1, 8);
  const S_CmpOrimIecRow* pLevel = FindRow(Own(), "GlobalDebugGetModuleLevel");
  const S_CmpOrimIecRow* pClose = FindRow(Own(), "GlobalDebugFileClose");
  ASSERT_NE(nullptr, pLevel);
  ASSERT_NE(nullptr, pClose);
  EXPECT_EQ(2u, pLevel->ulResultOffset);
  EXPECT_EQ(0u, pClose->ulResultOffset);
  Record r{std::vector<uint8_t>(8, 0xEE)};
  r.At(0, uint8_t{118}).At(1, uint8_t{1});
  reinterpret_cast<RTS_UI8 (*)(void*)>(pLevel->pfFunction)(r.v.data());
  EXPECT_EQ((std::vector<uint8_t>{118, 1, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), r.v);
  Record c{std::vector<uint8_t>(8, 0xEE)};
  reinterpret_cast<RTS_UI8 (*)(void*)>(pClose->pfFunction)(c.v.data());
  EXPECT_EQ((std::vector<uint8_t>{1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), c.v);
}

// The user call stack queues diagnosis 26 with the value for the calling
// task before it raises the task's exception, and answers FALSE.
TEST_F(CmpOrimIecDiagRows, UserCallStackQueuesDiagnosis26ThenRaisesTheException) {
  SysExceptRecorder exc;
  ISysExcept* pOld = pISysExcept;
  pISysExcept = &exc;
  const S_CmpOrimIecRow* pRow = FindRow(Sys(), "SysUserCallStack");
  ASSERT_NE(nullptr, pRow);
  Record r{std::vector<uint8_t>(pRow->ulRecordSize, 0xEE)};
  r.At(0, int32_t{7});
  TASK_ID tid = TASK_ID_NULL;
  int64_t llResult = -1;
  host::runInTaskFn([&] {
    tid = taskIdSelf();
    llResult = CallRow(*pRow, E_Width::U8, r);
  });
  pISysExcept = pOld;
  EXPECT_EQ(0, llResult);
  EXPECT_EQ(1, exc.m_lMessagesBefore);
  EXPECT_EQ((std::vector<RTS_UI32>{0xFFFFFFFFu}), exc.m_vTasks);
  EXPECT_EQ(1u, exc.m_vCodes.size());
  const std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(26, v[0].lCode);
  EXPECT_EQ("7", std::string(v[0].acText));
  EXPECT_EQ(static_cast<uint32_t>(tid), v[0].stSource.ulInstance);
}

// The event markers reach the event log as the program gives them: the
// id cut to 16 bits, the buffer at the program's address; a buffer id the
// log never made is refused by it, not freed.
TEST_F(CmpOrimIecDiagRows, EventMarkersReachTheEventLog) {
  const S_CmpOrimIecRow* pOn = FindRow(Own(), "wvOn1");
  const S_CmpOrimIecRow* pEvent = FindRow(Own(), "wvEvent");
  const S_CmpOrimIecRow* pClass = FindRow(Own(), "wvEvtClassGet");
  const S_CmpOrimIecRow* pCreate = FindRow(Own(), "wvBuffCreate");
  const S_CmpOrimIecRow* pDestroy = FindRow(Own(), "wvBuffDestroy");
  ASSERT_TRUE(pOn && pEvent && pClass && pCreate && pDestroy);
  Record on{std::vector<uint8_t>(pOn->ulRecordSize, 0)};
  on.At(0, int32_t{3});
  int64_t llOn = -1;
  // The recording's lock is a task's.
  host::runInTaskFn([&] { llOn = CallRow(*pOn, E_Width::I32, on); });
  ASSERT_EQ(0, llOn);
  Record cls{std::vector<uint8_t>(pClass->ulRecordSize, 0)};
  EXPECT_EQ(3, CallRow(*pClass, E_Width::I32, cls));

  static char s_ac[4] = "abc";
  uint32_t ulBuffer = 0;
  ASSERT_TRUE(Addr32From(s_ac, &ulBuffer));
  Record ev{std::vector<uint8_t>(pEvent->ulRecordSize, 0)};
  ev.At(0, int32_t{0x10005}).At(4, ulBuffer).At(8, int32_t{3});
  EXPECT_EQ(0, CallRow(*pEvent, E_Width::I32, ev));
  bool bSeen = false;
  for (const host::WvCall& call : host::wvCalls())
    if (call.name == "wvEvent") {
      bSeen = true;
      ASSERT_FALSE(call.args.empty());
      EXPECT_EQ(5, call.args[0]);
      EXPECT_EQ("abc", call.text);
    }
  EXPECT_TRUE(bSeen);

  Record create{std::vector<uint8_t>(pCreate->ulRecordSize, 0)};
  const int64_t llId = CallRow(*pCreate, E_Width::I32, create);
  EXPECT_NE(0, llId);
  const int lLive = host::rBuffLiveCount();
  Record destroy{std::vector<uint8_t>(pDestroy->ulRecordSize, 0)};
  destroy.At(0, static_cast<int32_t>(llId));
  EXPECT_EQ(0, CallRow(*pDestroy, E_Width::I32, destroy));
  EXPECT_EQ(lLive - 1, host::rBuffLiveCount());
  // The same id again names no live buffer.
  EXPECT_EQ(0, CallRow(*pDestroy, E_Width::I32, destroy));
  EXPECT_EQ(lLive - 1, host::rBuffLiveCount());
}
