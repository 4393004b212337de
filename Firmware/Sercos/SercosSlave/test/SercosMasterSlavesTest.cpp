// The Sercos II master's slave list and telegram chains over slaves of the
// slave base, on a master without a chip (its simulated dual-port RAM):
// the list changes only in phase 0, the chains link AT to AT to MDT to the
// end marker, the tasks refuse unknown phases, and the master's end leaves
// the devices' slaves alive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "Sercos.h"
#include "SercosAT.h"
#include "SercosAddSlaveList.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosInterrupt.h"
#include "SercosMDT.h"
#include "SercosMaster.h"
#include "SercosSlave.h"
#include "SercosSlaveTestSupport.h"
#include "SercosTelegram.h"

using namespace diagtest;
using namespace slavetest;

namespace {

class SercosMasterSlaves : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    InTask([this] {
      m_pMaster = std::make_unique<CL_Sercos>();
      ASSERT_EQ(m_pMaster->Init(nullptr, nullptr, -1), CL_Sercos::kErrSimulation);
      ASSERT_NE(m_pMaster->m_pAddSlaveList, nullptr);
      for (uint32_t a : {3u, 7u}) {
        auto p = NewSlave(&m_dev);
        p->m_ulUserAddress = a;
        p->SetType(1);
        m_vSlaves.push_back(std::move(p));
      }
    });
    Texts();
  }
  void TearDown() override {
    InTask([this] {
      m_pMaster.reset();
      m_vSlaves.clear();
    });
    DiagFixture::TearDown();
  }
  void AddBoth() {
    m_pMaster->SetPhase(0);
    ASSERT_EQ(m_pMaster->AddSlave(m_vSlaves[0].get(), 3), 0);
    ASSERT_EQ(m_pMaster->AddSlave(m_vSlaves[1].get(), 7), 0);
  }
  uint16_t Word(uint16_t uwIndex) { return m_pMaster->m_pHAL->m_pDPM->ReadDirect(uwIndex); }

  TestDevice m_dev;
  std::unique_ptr<CL_Sercos> m_pMaster;
  std::vector<std::unique_ptr<CL_SercosSlave>> m_vSlaves;
};

TEST_F(SercosMasterSlaves, TheListChangesOnlyInPhaseZero) {
  InTask([this] {
    CL_Sercos& m = *m_pMaster;
    EXPECT_EQ(m.GetPhase(), -1);
    EXPECT_EQ(m.AddSlave(nullptr, 1), CL_Sercos::kErrNullSlave);
    EXPECT_EQ(m.AddSlave(m_vSlaves[0].get(), 3), CL_Sercos::kErrSlavePhase);
    EXPECT_EQ(m.RemoveSlave(m_vSlaves[0].get()), CL_Sercos::kErrSlavePhase);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -417", "213:RemSl,P-1"}));
    EXPECT_EQ(m.RemoveSlave(nullptr), CL_Sercos::kErrNullSlave);
    AddBoth();
    EXPECT_EQ(m.FindSlave(7), m_vSlaves[1].get());
    EXPECT_EQ(m.ExamineSlave(1), m_vSlaves[0].get());
    EXPECT_EQ(m.ExNextSlave(1, m_vSlaves[0].get()), m_vSlaves[1].get());
    EXPECT_EQ(m.CheckSlaves(), 0);
    EXPECT_EQ(m.m_wNumberOfActiveSlaves, 2);
    EXPECT_EQ(m.RemoveSlave(m_vSlaves[0].get()), 0);
    EXPECT_EQ(m.FindSlave(3), nullptr);
    EXPECT_EQ(m.RemoveSlaves(), 0);
    EXPECT_EQ(m.ExamineSlave(0), nullptr);
  });
}

TEST_F(SercosMasterSlaves, ChainsLinkTheDrivesToTheMDTAndTheEndMarker) {
  InTask([this] {
    CL_Sercos& m = *m_pMaster;
    // No drive: the end marker alone.
    uint16_t uw = 0;
    bool bAT = true, bMDT = true;
    ASSERT_EQ(m.PrepareTelegramProcessing(&uw, &bAT, &bMDT), 0);
    EXPECT_EQ(uw, m.m_pEM->GetIndex());
    EXPECT_FALSE(bAT || bMDT);
    AddBoth();
    ASSERT_EQ(m.InitSlaves(), 0);
    ASSERT_EQ(m.PrepareTelegramProcessing(&uw, &bAT, &bMDT), 0);
    EXPECT_TRUE(bAT && bMDT);
    const uint16_t uwAT1 = m_vSlaves[0]->GetTelegram()->GetIndex();
    const uint16_t uwAT2 = m_vSlaves[1]->GetTelegram()->GetIndex();
    const uint16_t uwMDT = m.m_pMaster->GetTelegram()->GetIndex();
    EXPECT_EQ(uw, uwAT1);
    // Word 3 of each links the next.
    EXPECT_EQ(Word(uwAT1 + SERCOS_TEL_PT), uwAT2);
    EXPECT_EQ(Word(uwAT2 + SERCOS_TEL_PT), uwMDT);
    EXPECT_EQ(Word(uwMDT + SERCOS_TEL_PT), m.m_pEM->GetIndex());
    // One slave: its AT, then the MDT addressed to it.
    uint16_t uwATIndex = 0, uwMDTIndex = 0;
    ASSERT_EQ(m.PrepareSingleSlaveTelegramProcessing(m_vSlaves[1].get(), &uwATIndex, &bAT, &bMDT, &uwMDTIndex), 0);
    EXPECT_TRUE(bAT && bMDT);
    EXPECT_EQ(uwATIndex, uwAT2);
    EXPECT_EQ(uwMDTIndex, uwMDT);
    EXPECT_EQ(Word(uwMDT) & 0xFF, 7);
    EXPECT_EQ(Word(uwAT2 + SERCOS_TEL_PT), uwMDT);
    // No slave, or one without telegrams of its own: the MDT to all (255) alone.
    for (CL_SercosSlave* p : {static_cast<CL_SercosSlave*>(nullptr), m_vSlaves[0].get()}) {
      if (p != nullptr) p->m_ulOwnTelegram = 0;
      ASSERT_EQ(m.PrepareSingleSlaveTelegramProcessing(p, &uwATIndex, &bAT, &bMDT, &uwMDTIndex), 0);
      EXPECT_FALSE(bAT);
      EXPECT_TRUE(bMDT);
      EXPECT_EQ(uwATIndex, uwMDT);
      EXPECT_EQ(Word(uwMDT) & 0xFF, 255);
    }
  });
}

TEST_F(SercosMasterSlaves, TasksOfUnknownPhasesAreRefused) {
  InTask([this] {
    struct Case {
      int iPrevious, iPhase;
      const char* pcText;
    } aCases[] = {{7, 10, "213:ExeTsk P10"}, {0, 8, "213:ExeTsk P8"}, {0, 7, "213:ExeTsk P7"}, {0, 11, "213:ExeTsk P11"}};
    for (const Case& c : aCases) {
      EXPECT_EQ(m_pMaster->ExecuteAdditionalSlaveTasks(c.iPrevious, c.iPhase), CL_Sercos::kErrAlloc);
      EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -453", c.pcText}));
    }
  });
}

// The slaves belong to their devices: the master's end takes them out of
// its list, ends their binding (their ATs lay in its dual-port RAM) and
// leaves them to their owners.
TEST_F(SercosMasterSlaves, TheMastersEndLeavesTheSlavesAlive) {
  InTask([this] {
    AddBoth();
    ASSERT_EQ(m_pMaster->InitSlaves(), 0);
    m_pMaster.reset();
    for (const auto& p : m_vSlaves) {
      EXPECT_EQ(p->next, nullptr);
      EXPECT_EQ(p->previous, nullptr);
      EXPECT_EQ(p->GetTelegram(), nullptr);
    }
  });
}

}  // namespace

namespace {

// A SERCON410B's register window as plain memory (ring delay 12 µs) and
// the master's parts over it, as its initialisation would make them.
struct PlainChip {
  std::vector<uint16_t> regs = std::vector<uint16_t>(CL_SercosHAL::kLastRegister + 1, 0);
  std::vector<uint16_t> dpm = std::vector<uint16_t>(1024, 0);
  std::unique_ptr<CL_SercosHAL> pHAL;
  std::unique_ptr<CL_SercosEM> pEM;
  std::unique_ptr<CL_SercosMaster> pMdt;
  std::unique_ptr<CL_SercosInterrupt> pInt;
  std::unique_ptr<CL_Sercos> pMaster;
  PlainChip() {
    regs[SERCON_REG_ID] = 2;
    regs[SERCON_REG_RINGDELAY] = 12;
    pMaster = std::make_unique<CL_Sercos>();
    pHAL = std::make_unique<CL_SercosHAL>(regs.data(), dpm.data(), pMaster->m_pErrorController);
    pEM = std::make_unique<CL_SercosEM>();
    EXPECT_EQ(pEM->Init(pHAL.get(), nullptr), 0);
    pMdt = std::make_unique<CL_SercosMaster>();
    EXPECT_EQ(pMdt->Init(pHAL.get(), nullptr, pMaster.get()), 0);
    pInt = std::make_unique<CL_SercosInterrupt>(pHAL.get(), CL_SercosInterrupt::kNoLine, pEM.get(), 4000);
    pMaster->m_pHAL = pHAL.get();
    pMaster->m_pEM = pEM.get();
    pMaster->m_pMaster = pMdt.get();
    pMaster->m_pInterrupt = pInt.get();
  }
  ~PlainChip() { pMaster.reset(); }
};

TEST_F(SercosMasterSlaves, RingPreparationsSetTheChipUp) {
  InTask([] {
    Ticker tick;
    PlainChip c;
    CL_Sercos& m = *c.pMaster;
    // Looking for a break: 2 MBd, the fibre-break cycle, 1 ms.
    c.regs[SERCON_REG_CONTROL] = 0x0106;
    EXPECT_EQ(m.PrepareDetectFIBBR(), 0);
    EXPECT_EQ(c.regs[SERCON_REG_CYCLE], 0x21);
    EXPECT_EQ(c.regs[SERCON_REG_CONTROL] & 0x0100, 0);
    EXPECT_EQ(m.m_ulBaudRateBps, 2000000u);
    EXPECT_EQ(c.regs[SERCON_REG_TSCYC0], 1000);
    EXPECT_EQ(CL_Sercos::m_lActiveCycleTimeMs, 1);
    EXPECT_TRUE(m.m_bRingDetectionPrepared);
    // The ring check: phase 0, the ring check's cycle started, the
    // fibre-break supervision afresh.
    m.SetPhase(4);
    c.pInt->m_uwFibreBreakCount1 = 3;
    c.pInt->m_wFibreBreakPosition = 5;
    EXPECT_EQ(m.PrepareCheckFIBBR(), 0);
    EXPECT_EQ(m.GetPhase(), 0);
    EXPECT_EQ(c.regs[SERCON_REG_ATEND], 500);
    EXPECT_EQ(c.regs[SERCON_REG_CYCLE], 0xF423);
    EXPECT_EQ(c.regs[SERCON_REG_CONTROL] & 0x0100, 0x0100);
    EXPECT_EQ(c.pInt->m_uwFibreBreakCount2, 10);
    EXPECT_EQ(c.pInt->m_uwFibreBreakCount1, 100);
    EXPECT_EQ(c.pInt->m_wFibreBreakPosition, 0);
    EXPECT_FALSE(c.pInt->m_bFibreBreakFound);
    EXPECT_TRUE(m.m_bRingCheckPrepared);
    EXPECT_EQ(m.m_pEM->GetTime(), 700);
    // Back to the set-up of phase 0.
    m.ReconfigSercosDriver4Phase0();
    EXPECT_EQ(c.regs[SERCON_REG_ATEND], 15);
    EXPECT_EQ(c.regs[SERCON_REG_TSCYC0], 4000);
    EXPECT_EQ(c.regs[SERCON_REG_CYCLE], 0xF423);
    EXPECT_EQ(m.m_ulBaudRateBps, 4000000u);  // BaudRate 1
  });
}

}  // namespace
