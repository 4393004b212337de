// The Tolbus and physical-encoder components over the board fixture: the
// encoder terminal component's two cycle steps on a scripted terminal,
// and which of the family's objects the real-time events they subscribe
// reach.
#include "CmpOrimTolbus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugCapture.h"
#include "OrimComponentFixture.h"
#include "ScriptedEncTerminal.h"

using namespace orimtest;

namespace {

using N = CL_CmpOrimTolbusNeighbours;
using B = CL_CmpOrimBase;

std::vector<CL_Kel7ObjMitPar*>& Made() {
  static std::vector<CL_Kel7ObjMitPar*> v;
  return v;
}
CL_Kel7ObjMitPar* NewTerminal(S_LogicalAddress st) {
  Made().push_back(new ScriptedEncTerminal(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st)));
  return Made().back();
}
CL_Kel7ObjMitPar* NewNothing(S_LogicalAddress) { return nullptr; }
// An object without parameters that counts its cyclic operations.
class CycleObj final : public CL_Kel7ObjMitPar {
 public:
  explicit CycleObj(S_LogicalAddress st) : CL_Kel7ObjMitPar(st, 1) {}
  void Cycle() override { m_vCalls.emplace_back("Cycle"); }
  void RTDataReadCycle() override { m_vCalls.emplace_back("RTDataReadCycle"); }
  void RTDataWriteCycle() override { m_vCalls.emplace_back("RTDataWriteCycle"); }
  void IOMInCycle() override { m_vCalls.emplace_back("IOMInCycle"); }
  std::vector<std::string> m_vCalls;
};
CL_Kel7ObjMitPar* NewDevice(S_LogicalAddress st) {
  Made().push_back(new CycleObj(st));
  return Made().back();
}

class CmpOrimTolbusTest : public quorvanetest::OrimComponentFixture {
 protected:
  void TearDown() override {
    Forget();
    N::m_pfnNewTolbusVQ5Enc1 = nullptr;
    OrimComponentFixture::TearDown();
  }
  void Forget() {
    InTask([this] {
      ReleaseInstances();
      for (CL_Kel7ObjMitPar* p : Made()) delete p;
    });
    Made().clear();
    m_vInstances.clear();
    m_vCallbacks.clear();
    m_evt.m_vRegistered.clear();
    m_cfg = Config();
  }
  // One device connector of the type with its own connector below it;
  // the component started over it. The object of its instance.
  CL_Kel7ObjMitPar* StartOver(PF_COMPONENT_ENTRY pfEntry, RTS_UI16 usType) {
    const int lDev = m_cfg.Add(usType, -1, 0);
    const int lOwn = m_cfg.Add(static_cast<RTS_UI16>(usType | 0xC000), lDev);
    INIT_STRUCT s = Init();
    EXPECT_EQ(ERR_OK, pfEntry(&s));
    EXPECT_EQ(ERR_OK, s.pfImportFunctions());
    InTask([&] { EXPECT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0)); });
    CL_Kel7ObjMitPar* pObj = nullptr;
    AddInstance(lOwn, &pObj);
    return pObj;
  }
  // The debug lines of the terminal component for one post, but for the
  // callback's entry line.
  std::vector<std::string> Traced(RTS_UI32 ulProvider, RTS_UI32 ulEvent) {
    DebugCapture log(100, 1, 8);
    InTask([&] { Post(ulEvent, ulProvider); });
    std::vector<std::string> v;
    for (const std::string& s : log.Lines())
      if (s.rfind("ENTRY ", 0) != 0) v.push_back(s);
    return v;
  }
  static std::vector<std::string> Reports(const std::vector<std::string>& v) {
    std::vector<std::string> vOut;
    for (const std::string& s : v)
      if (s.find("nicht unterst") != std::string::npos) vOut.push_back(s);
    return vOut;
  }
  static std::vector<std::string> Steps(const ScriptedEncTerminal& t) {
    std::vector<std::string> v;
    for (const ScriptedEncTerminal::Call& c : t.m_calls)
      if (c.what == "WaitOnRealtimeDataReceivied" || c.what == "VerifyRealtimeData") v.push_back(c.what);
    return v;
  }
};

}  // namespace

// Each real-time cycle waits for the terminal's telegram, then verifies
// it, also when the wait reports a fault; the other cycle events and the
// life-cycle events call neither step, and the trace names the unknown.
TEST_F(CmpOrimTolbusTest, EncoderTerminalWaitsThenVerifiesInEveryCycle) {
  N::m_pfnNewTolbusVQ5Enc1 = NewTerminal;
  auto* pTerminal = dynamic_cast<ScriptedEncTerminal*>(StartOver(CmpOrimTolbusVQ5Enc1__Entry, 0x8072));
  ASSERT_NE(nullptr, pTerminal);
  const std::string sEventId = "EventId nicht unterst\xFC" "tzt\n";
  struct Case {
    const char* pcName;
    RTS_UI32 ulProvider, ulEvent;
    int32_t lWaitResult;
    std::vector<std::string> vSteps;
    std::string sReport;  // empty: none
  } cases[] = {
      {"wait", 0x2009, 0x10006, 0, {"WaitOnRealtimeDataReceivied"}, ""},
      {"verify", 0x2009, 0x10007, 0, {"VerifyRealtimeData"}, ""},
      {"wait, telegram missing", 0x2009, 0x10006, -1108, {"WaitOnRealtimeDataReceivied"}, ""},
      {"verify after the missing telegram", 0x2009, 0x10007, -1108, {"VerifyRealtimeData"}, ""},
      {"wait, terminal not ready", 0x2009, 0x10006, -1106, {"WaitOnRealtimeDataReceivied"}, ""},
      {"physical encoder cycle", 0x2009, 0x10004, 0, {}, sEventId},
      {"Tolbus master cycle", 0x2009, 0x10005, 0, {}, sEventId},
      {"axis cycle", 0x2009, 0x10001, 0, {}, ""},
      {"cyclic read", 0x2009, 0x10002, 0, {}, ""},
      {"cyclic write", 0x2009, 0x10003, 0, {}, ""},
      {"life cycle, after parameters", 0x2000, 0x10006, 0, {}, ""},
      {"life cycle, end", 0x2000, 0x10007, 0, {}, ""},
      {"life cycle, set parameters", 0x2000, 0x10004, 0, {}, sEventId},
      {"another provider", 0x2005, 0x10006, 0, {}, "CmpIdProvider nicht unterst\xFC" "tzt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    pTerminal->m_calls.clear();
    pTerminal->m_lWaitResult = c.lWaitResult;
    const std::vector<std::string> v = Traced(c.ulProvider, c.ulEvent);
    EXPECT_EQ(c.vSteps, Steps(*pTerminal));
    EXPECT_EQ(c.sReport.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sReport}, Reports(v))
        << ::testing::PrintToString(v);
  }
  // The cycle as the real-time cycle posts it, three times over.
  pTerminal->m_calls.clear();
  InTask([&] {
    for (int i = 0; i < 3; i++)
      for (RTS_UI32 ul : {B::kEvtRTDataReadCycle, B::kEvtWaitOnRealtimeDataReceiviedCycle,
                          B::kEvtVerifyRealtimeDataCycle, B::kEvtRTDataWriteCycle})
        Post(ul, B::kProviderRtp);
  });
  EXPECT_EQ((std::vector<std::string>{"WaitOnRealtimeDataReceivied", "VerifyRealtimeData",
                                      "WaitOnRealtimeDataReceivied", "VerifyRealtimeData",
                                      "WaitOnRealtimeDataReceivied", "VerifyRealtimeData"}),
            Steps(*pTerminal));
}

// An instance whose terminal could not be made lets the cycle pass: no
// call, not a line of trace.
TEST_F(CmpOrimTolbusTest, InstanceWithoutTerminalIgnoresTheCycle) {
  N::m_pfnNewTolbusVQ5Enc1 = NewNothing;
  EXPECT_EQ(nullptr, StartOver(CmpOrimTolbusVQ5Enc1__Entry, 0x8072));
  ASSERT_EQ(1u, m_vCallbacks.size());
  for (RTS_UI32 ul : {B::kEvtWaitOnRealtimeDataReceiviedCycle, B::kEvtVerifyRealtimeDataCycle, B::kEvtPEncCycle}) {
    SCOPED_TRACE(Hex(ul));
    EXPECT_EQ(std::vector<std::string>{}, Traced(B::kProviderRtp, ul));
  }
}

// Delivered as each member subscribes: the physical encoder's object
// cycles once per cycle; the terminal's connectors, the digital terminals
// and the bus master are never called from the real-time cycle.
TEST_F(CmpOrimTolbusTest, OnlyThePhysicalEncoderCyclesOnTheRealTimeEvents) {
  struct Case {
    const char* pcName;
    PF_COMPONENT_ENTRY pfEntry;
    PF_CMP_ORIM_DEVICE_NEW* ppfNew;
    RTS_UI16 usType;
    int nCycles;
  } cases[] = {
      {"physical encoder", CmpOrimPhyGeb__Entry, &N::m_pfnNewPhyGeb, 0x800C, 3},
      {"X2", CmpOrimTolbusVQ5Enc1X2__Entry, &N::m_pfnNewTolbusVQ5Enc1X2, 0x8073, 0},
      {"X3", CmpOrimTolbusVQ5Enc1X3__Entry, &N::m_pfnNewTolbusVQ5Enc1X3, 0x8074, 0},
      {"X4", CmpOrimTolbusVQ5Enc1X4__Entry, &N::m_pfnNewTolbusVQ5Enc1X4, 0x8075, 0},
      {"digital terminal", CmpOrimTolbusVq5Dio1__Entry, &N::m_pfnNewTolbusVq5Dio, 0x802B, 0},
      {"digital terminal T", CmpOrimTolbusVq5DioT__Entry, &N::m_pfnNewTolbusVq5Dio, 0x802C, 0},
      {"bus master", CmpOrimTolbusPC__Entry, &N::m_pfnNewTolbusPC, 0x8053, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    *c.ppfNew = NewDevice;
    auto* pObj = dynamic_cast<CycleObj*>(StartOver(c.pfEntry, c.usType));
    *c.ppfNew = nullptr;
    ASSERT_NE(nullptr, pObj);
    std::vector<RTS_UI32> vSubscribed;
    for (const std::string& s : m_evt.m_vRegistered)
      if (s.find(" 0x2009") != std::string::npos) vSubscribed.push_back(std::stoul(s, nullptr, 16));
    pObj->m_vCalls.clear();
    InTask([&] {
      for (int i = 0; i < 3; i++)
        for (RTS_UI32 ul : vSubscribed) Post(ul, B::kProviderRtp);
    });
    EXPECT_EQ(std::vector<std::string>(static_cast<size_t>(c.nCycles), "Cycle"), pObj->m_vCalls);
    Forget();
  }
}
