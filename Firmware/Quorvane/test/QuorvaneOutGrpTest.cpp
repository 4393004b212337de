// The board's output group on the diagnosis manager: a message of the
// group's module type marks instance 0 of its device component, the
// acknowledgement clears it, and nothing else reaches the component.
#include "QuorvaneOutGrp.h"
#include "QuorvaneOut.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CmpOrimQuorvane.h"
#include "CmpOrimTestDoubles.h"
#include "DiagTestDoubles.h"

using namespace diagtest;

namespace {

// Instance 0 of the group's component as the component manager holds
// it: its IBase is not its own interface.
struct RecordingInstance final : public ICmpEventCallback, public ICmpOrimDeviceDiag {
  RTS_I32 AddRef(IBase*) override { return ++m_lRef; }
  RTS_I32 Release(IBase*) override { return --m_lRef; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    if (iid == ITFID_IBase || iid == ITFID_ICmpEventCallback) p = static_cast<ICmpEventCallback*>(this);
    if (iid == 0x2003 || iid == 0x2004) p = static_cast<ICmpOrimDeviceDiag*>(this);
    if (p != nullptr) ++m_lRef;
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    return p;
  }
  void IEventCallback(EventParam*) override { m_vCalls.push_back("IEventCallback"); }
  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override {
    m_vCalls.push_back(orimtest::Hex(ulState) + (bSet ? " true" : " false"));
    return ERR_OK;
  }
  void IShow() override { m_vCalls.push_back("IShow"); }
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32, bool) override {
    return ERR_OK;
  }
  RTS_I32 m_lRef = 1;
  std::vector<std::string> m_vCalls;
};

struct InstanceCM final : public orimtest::CMStub {
  IBase* ICMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) override {
    auto it = m_mInstances.find({ClassId, ObjId});
    IBase* p = it != m_mInstances.end() ? it->second : nullptr;
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_FAILED;
    return p;
  }
  std::map<std::pair<CLASSID, OBJID>, IBase*> m_mInstances;
};

class QuorvaneOutGrpDiag : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    m_drv.m_pCM = &m_cm;
    m_cm.m_mInstances[{0x2003, 0}] = static_cast<ICmpEventCallback*>(&m_grp0);
    m_cm.m_mInstances[{0x2003, 1}] = static_cast<ICmpEventCallback*>(&m_grp1);
    m_cm.m_mInstances[{0x2004, 0}] = static_cast<ICmpEventCallback*>(&m_out0);
  }
  void Clear() {
    for (RecordingInstance* p : {&m_grp0, &m_grp1, &m_out0}) p->m_vCalls.clear();
  }
  void ExpectCalls(const std::vector<std::string>& vGrp0) {
    EXPECT_EQ(vGrp0, m_grp0.m_vCalls);
    EXPECT_TRUE(m_grp1.m_vCalls.empty());
    EXPECT_TRUE(m_out0.m_vCalls.empty());
    for (RecordingInstance* p : {&m_grp0, &m_grp1, &m_out0}) EXPECT_EQ(1, p->m_lRef);
  }

  RecordingInstance m_grp0, m_grp1, m_out0;
  InstanceCM m_cm;
  orimtest::DrvDouble m_drv;
};

}  // namespace

// Whatever the instance in the message's address: the board has one
// group, so its component's instance 0 is told.
TEST_F(QuorvaneOutGrpDiag, MessageOfTheGroupTypeMarksInstanceZero) {
  struct Case {
    const char* pcName;
    S_LogicalAddress stSource;
    std::vector<std::string> vCalls;
  } cases[] = {
      {"the group", {0x803E, 0, 0}, {"0x200 true"}},
      {"another instance of the type", {0x803E, 4, 0}, {"0x200 true"}},
      {"a single output", {0x8040, 0, 0}, {}},
      {"the controller", {0x1000, 0, 0}, {}},
  };
  InTask([&] {
    CL_QuorvaneOutGrp grp;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcName);
      Clear();
      g_pDiag->InsertMsg(147, c.stSource, "x");
      Drain();
      ExpectCalls(c.vCalls);
    }
    Clear();
    g_pDiag->ResetDiag(S_LogicalAddress{0x1000, 0, 0});
    Drain();
    ExpectCalls({"0x200 false"});
  });
}

// Without the component manager or without instance 0 a message and its
// acknowledgement reach nothing and harm nothing.
TEST_F(QuorvaneOutGrpDiag, WithoutInstanceNothingIsCalled) {
  InTask([&] {
    CL_QuorvaneOutGrp grp;
    for (bool bManager : {false, true}) {
      SCOPED_TRACE(bManager ? "no instance 0" : "no component manager");
      m_drv.m_pCM = bManager ? &m_cm : nullptr;
      m_cm.m_mInstances.erase({0x2003, 0});
      Clear();
      g_pDiag->InsertMsg(147, S_LogicalAddress{0x803E, 0, 0}, "x");
      Drain();
      g_pDiag->ResetDiag(S_LogicalAddress{0x1000, 0, 0});
      Drain();
      ExpectCalls({});
    }
  });
}

// A deleted group leaves the register: later messages find no object.
TEST_F(QuorvaneOutGrpDiag, DeletedGroupIsNoLongerReached) {
  InTask([&] {
    const int32_t lBefore = m_pContr->entries();
    {
      CL_QuorvaneOutGrp grp;
      EXPECT_EQ(lBefore + 1, m_pContr->entries());
      EXPECT_EQ(static_cast<CL_DiagProperties*>(&grp), m_pContr->FindDiagProperties(CL_QuorvaneOutGrp::kLogAdr));
    }
    EXPECT_EQ(lBefore, m_pContr->entries());
    Clear();
    g_pDiag->InsertMsg(147, S_LogicalAddress{0x803E, 0, 0}, "x");
    Drain();
    ExpectCalls({});
  });
}

// A single output: only a message of the outputs' type for its own
// address marks its component's instance; the acknowledgement clears the
// mark, its status and its error controller.
TEST_F(QuorvaneOutGrpDiag, MessageForAnOutputMarksItsOwnInstanceOnly) {
  struct Case {
    const char* pcName;
    S_LogicalAddress stSource;
    std::vector<std::string> vCalls;
  } cases[] = {
      {"the output", {0x8040, 0, 0}, {"0x200 true"}},
      {"the output's parameter", {0x8040, 0, 3}, {"0x200 true"}},
      {"another output", {0x8040, 1, 0}, {}},
      {"the group", {0x803E, 0, 0}, {}},
  };
  InTask([&] {
    CL_QuorvaneOut out(S_LogicalAddress{0x8040, 0, 0}, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcName);
      Clear();
      g_pDiag->InsertMsg(147, c.stSource, "x");
      Drain();
      EXPECT_EQ(c.vCalls, m_out0.m_vCalls);
    }
    out.m_lOpenOverloadStatus = 3;
    out.m_pErrorController->InsertMsg(CL_QuorvaneOut::kErrorOverload);
    Drain();
    Clear();
    g_pDiag->ResetDiag(S_LogicalAddress{0x1000, 0, 0});
    Drain();
    EXPECT_EQ((std::vector<std::string>{"0x200 false"}), m_out0.m_vCalls);
    EXPECT_EQ(0, out.m_lOpenOverloadStatus);
    EXPECT_FALSE(out.m_pErrorController->TestState(CL_QuorvaneOut::kErrorOverload));
  });
}
