// The diagnosis object of a Sercos device over a slave without bus: the
// bits of a class word to messages, the Sercos III single-bit checks, the
// cycle's wake-up, the acknowledgement and the task's life.
#include "SercosDiag.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "Sercos3.h"
#include "SercosSlaveTestSupport.h"
#include "semLib.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

using namespace slavetest;

class DiagSlave final : public CL_SercosSlave {
 public:
  explicit DiagSlave(CL_SercosDevice* pDevice)
      : CL_SercosSlave(kLogAdr, false, "", 0, false, false, DEVICE_SERCOS_DRIVE, pDevice) {}
  void DoAdditionalDiag(int lCode) override { additional.push_back(lCode); }
  void SetResetDeviceDiagState(bool b) override { resetStates.push_back(b); }
  std::vector<int> additional;
  std::vector<bool> resetStates;
};

std::unique_ptr<CL_SercosDiag> NewDiag(CL_SercosSlave* pSlave, std::vector<int> v1, bool bSercos3,
                                       int32_t lLogAdr = kLogAdr) {
  return std::make_unique<CL_SercosDiag>(lLogAdr, nullptr, true, 0, 4, 0, 0, "", "", 0, 338, 0, 0, "", "", 0, 0, "",
                                         "", "", 0, 0, "", "", "", 0, "", "", 0, pSlave, v1.data(), nullptr, nullptr,
                                         static_cast<int>(v1.size()), 0, 0, 11, 12, 13, bSercos3);
}

struct Msg {
  int32_t lCode;
  std::string text;
  uint32_t eType;
};

class SercosDiagTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    InTask([&] {
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pDevice = std::make_unique<TestDevice>();
      m_pSlave = std::make_unique<DiagSlave>(m_pDevice.get());
    });
  }
  void TearDown() override {
    InTask([&] {
      m_pSlave.reset();
      m_pDevice.reset();
      delete m_pMaster;
    });
    DiagFixture::TearDown();
  }
  std::vector<Msg> Messages() {
    std::vector<Msg> v;
    S_DiagMessage m{};
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) == sizeof m)
      v.push_back({m.lCode, std::string(m.acText, strnlen(m.acText, sizeof m.acText)), m.eMsgType});
    return v;
  }
  // Runs f in a task of its own while this one moves the clock.
  static void Clocked(const std::function<void()>& f) {
    volatile bool bDone = false;
    auto fn = [&] {
      f();
      bDone = true;
    };
    std::function<void()> job = fn;
    taskSpawn("tDiagJob", 120, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(+[](long a) {
                (*reinterpret_cast<std::function<void()>*>(a))();
                return 0;
              }),
              reinterpret_cast<long>(&job));
    for (int i = 0; i < 20000 && !bDone; i++) host::vclockAdvance(1);
    ASSERT_TRUE(bDone);
  }
  CL_Sercos3* m_pMaster = nullptr;
  std::unique_ptr<TestDevice> m_pDevice;
  std::unique_ptr<DiagSlave> m_pSlave;
};

}  // namespace

TEST_F(SercosDiagTest, NewBitsOfAClassWordBecomeMessagesByTheTable) {
  InTask([&] {
    auto p = NewDiag(m_pSlave.get(), {1001, 0, 1003}, false);
    // The table is the object's own copy.
    p->DoZK(0x5, p->m_lClass1Count, p->m_plClass1Codes, &p->m_ulLastClass1, 3);
    auto v = Messages();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].lCode, 1001);
    EXPECT_EQ(v[0].text, "3");
    EXPECT_EQ(v[1].lCode, 1003);
    EXPECT_EQ(v[1].text, "3");
    EXPECT_EQ(p->m_ulLastClass1, 0x5u);
    p->DoZK(0x7, p->m_lClass1Count, p->m_plClass1Codes, &p->m_ulLastClass1, 3);
    v = Messages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 307);
    EXPECT_EQ(v[0].text, "ZK1 Bit 1");
    EXPECT_EQ(v[0].eType, 2u);
    // Bits going away raise nothing.
    p->DoZK(0x1, p->m_lClass1Count, p->m_plClass1Codes, &p->m_ulLastClass1, 3);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(p->m_ulLastClass1, 0x1u);
  });
}

TEST_F(SercosDiagTest, AdditionalDiagnosisEntriesAskForAResetAndNeverStay) {
  InTask([&] {
    auto p = NewDiag(m_pSlave.get(), {272, 274, 0, 0, 133}, false);
    p->DoZK(0x13, p->m_lClass1Count, p->m_plClass1Codes, &p->m_ulLastClass1, 3);
    EXPECT_EQ(m_pSlave->additional, (std::vector<int>{272, 274}));
    EXPECT_TRUE(p->m_bResetNeeded);
    // Bit 4 (133) is taken out too: without a bus in phase 4 no text is read.
    EXPECT_EQ(p->m_ulLastClass1, 0u);
    EXPECT_TRUE(Messages().empty());
  });
}

TEST_F(SercosDiagTest, SercosIIIDeviceReportsOneMessagePerClass) {
  InTask([&] {
    auto p = NewDiag(m_pSlave.get(), {}, true);
    // Status bit 13 and device-status bit 7 together: 124 once.
    EXPECT_TRUE(p->CheckDiag(0x2080, 0x2000, &p->m_ulLastClass1, 124));
    EXPECT_TRUE(p->CheckDiag(0x2080, 0x80, &p->m_ulLastClass1, 124));
    auto v = Messages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 124);
    // Bit 13 clears while bit 7 stays: nothing new.
    EXPECT_FALSE(p->CheckDiag(0x0080, 0x2000, &p->m_ulLastClass1, 124));
    EXPECT_FALSE(p->CheckDiag(0x0080, 0x80, &p->m_ulLastClass1, 124));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(p->uwZKFlags & 0x2000, 0);
    // Class 2.
    EXPECT_TRUE(p->CheckDiag(0x1000, 0x1000, &p->m_ulLastClass2, 126));
    v = Messages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 126);
  });
}

TEST_F(SercosDiagTest, CycleWakesTheTaskOnlyInPhaseFourAndOncePerChange) {
  InTask([&] {
    auto p = NewDiag(m_pSlave.get(), {1}, false);
    m_pSlave->m_ReceiveImage.uwDriveWord = 0x2000;
    p->Cycle();
    EXPECT_EQ(semTake(p->m_pSemZK, NO_WAIT), ERROR);
    m_pMaster->m_bPhase4Reached = true;
    p->Cycle();
    p->Cycle();
    EXPECT_EQ(semTake(p->m_pSemZK, NO_WAIT), OK);
    EXPECT_EQ(semTake(p->m_pSemZK, NO_WAIT), ERROR);
    EXPECT_EQ(p->uwZKFlags, 0x2000);
    m_pSlave->m_ReceiveImage.uwDriveWord = 0x3000;
    p->Cycle();
    EXPECT_EQ(semTake(p->m_pSemZK, NO_WAIT), OK);
  });
}

TEST_F(SercosDiagTest, TaskNameDefaultPriorityAndCooperativeEnd) {
  // The task runs at 110, below this test's task: the clock moves while
  // the acknowledgement and the end wait for it.
  InTask([&] {
    auto p = NewDiag(m_pSlave.get(), {1}, false, 0x66010000);
    EXPECT_FALSE(p->SetPriority(50));
    const int tid = p->Init();
    ASSERT_NE(tid, 0);
    EXPECT_EQ(taskNameToId(const_cast<char*>("TskSercosD_102.1")), tid);
    int lPriority = 0;
    taskPriorityGet(tid, &lPriority);
    EXPECT_EQ(lPriority, 110);
    EXPECT_TRUE(p->SetPriority(120));
    // The acknowledgement with nothing to reset: taken by the task, no
    // reset of the drive, the slave told the state is reset.
    p->ResetDiag();
    Clocked([&] { p->ResetDiagEnd(); });
    EXPECT_EQ(p->m_lResetPending, 0);
    EXPECT_EQ(m_pSlave->resetStates, (std::vector<bool>{false}));
    Clocked([&] { p.reset(); });
    EXPECT_EQ(taskNameToId(const_cast<char*>("TskSercosD_102.1")), TASK_ID_ERROR);
  });
}

TEST_F(SercosDiagTest, AcknowledgementWithoutTaskDoesNotHang) {
  InTask([&] {
    auto p = NewDiag(m_pSlave.get(), {1}, false);
    p->ResetDiag();
    p->ResetDiagEnd();
    EXPECT_EQ(m_pSlave->resetStates, (std::vector<bool>{false}));
  });
}
