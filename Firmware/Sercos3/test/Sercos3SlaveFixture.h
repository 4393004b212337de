#pragma once
// A master with its driver on the simulated core, slaves on the board's
// bus brought into phase 2 as the run-up does, the master's slave objects
// for them with their channels open, and the test cycle stepping their
// service transfers. Requests run in tasks of their own while the test's
// task moves the virtual clock.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CyclePump.h"
#include "Diag.h"
#include "ErrorController.h"
#include "QSMDFixture.h"
#include "Sercos3.h"
#include "Sercos3ServiceTransfer.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "SimSercos3Bus.h"
#include "msgQLib.h"
#include "taskLib.h"

class S3SlaveBus : public QsmdBoard {
 protected:
  using Core = SimSercos3Core;
  using Bus = SimSercos3Bus;
  using Sim = SimSercos3Slave;

  void SetUp() override {
    QsmdBoard::SetUp();
    m_bus = m_board->chip<Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
    InTask([&] {
      CL_Diag::Create();
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pMaster->InitAfterNewObject();
    });
    Messages();
  }
  void TearDown() override {
    InTask([&] {
      if (m_pump) m_pump->stop();
      m_pump.reset();
      core().write32(Core::kTimerControl, 0);
      delete m_pMaster;
      m_pMaster = nullptr;
      delete g_pDiag;
    });
    g_ulKel7TestSwitch1 = 0;
    QsmdBoard::TearDown();
  }

  QSMD_INSTANCE* inst() { return &m_pMaster->m_QSMD_Instance; }
  CL_Sercos3SlaveList* list() { return m_pMaster->m_pSlaveList; }
  Sim& sim(size_t i) { return *m_bus->slave(i); }
  CL_Sercos3Slave* slave(uint16_t uwTopAdr) { return m_pMaster->GetSlaveFromTAdr(uwTopAdr); }

  // n slaves with addresses 1..n on a line at P1.
  void Slaves(unsigned n) {
    Bus::Description d;
    d.topology = Bus::Topology::LineP1;
    for (unsigned a = 1; a <= n; ++a) {
      Bus::SlaveSpec s;
      s.section = "S" + std::to_string(a);
      s.address = static_cast<uint16_t>(a);
      d.slaves.push_back(s);
    }
    m_bus->configure(d);
    m_nSlaves = n;
  }

  // Core and slaves into phase 2 on the master's driver instance (in a task).
  void IntoCp2() {
    QSMD_INSTANCE* I = inst();
    QSMD_HAL_ADDR a;
    QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
    ASSERT_EQ(QSMD_Initialize(I, &a, &a), 0u);
    QSMD_FUNC_STATE s{0, 0};
    QSMD_HW_INIT p{1000000, 0, 1500, 0, 0, 1000};
    uint32_t r;
    while ((r = QSMD_InitHardware(I, &s, &p)) == QSMD_FUNCTION_IN_PROCESS) {
    }
    ASSERT_EQ(r, 0u);
    QSMD_DEVICE_LIST& d = I->rQSMD_DeviceList;
    d.usNumConfigDevs = static_cast<uint16_t>(m_nSlaves);
    for (unsigned i = 0; i < m_nSlaves; ++i) {
      d.rConfigSlaveList.ausData[i] = static_cast<uint16_t>(i + 1);
      d.ausTopologyPosition[i] = static_cast<uint16_t>(i + 1);
      d.ausTopologyAddress[i + 1] = static_cast<uint16_t>(i + 1);
    }
    I->rPriv.aboPortActive[0] = true;
    ASSERT_EQ(QSMD_Set_Register_P0(I), 0u);
    ASSERT_EQ(QSMD_Config_TX_Tel_P0(I), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P0(I), 0u);
    core().write32(Core::kPhase, 0);
    Run();
    host::vclockAdvance(3);
    ASSERT_EQ(QSMD_Set_Register_P1(I), 0u);
    ASSERT_EQ(QSMD_Config_TX_Tel_P1(I), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P1(I), 0u);
    Run();
    Phase(1);
    I->sQSMD_Phase = 2;
    ASSERT_EQ(QSMD_Config_TX_Tel_P2(I), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P2(I), 0u);
    Phase(2);
    ASSERT_EQ(QSMD_Init_Soft_SVC(I), 0u);
  }

  // The master's slave objects for the bus's slaves, initialised, in
  // phase 2, channels open, and the cycle running (in a task).
  void MasterInCp2() {
    IntoCp2();
    for (unsigned i = 0; i < m_nSlaves; ++i) {
      auto* p = new CL_Sercos3Slave(m_pMaster, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1),
                                    m_pMaster->GetErrorController());
      ASSERT_EQ(m_pMaster->AddSlave(p), 0);
    }
    ASSERT_EQ(m_pMaster->InitSlaves(), 0);
    ASSERT_EQ(list()->ChangePhase(2), 0);
    m_pMaster->m_lPhase = 2;
    ASSERT_EQ(m_pMaster->ServiceChannelEnable(), 0);
    m_pump = std::make_unique<CyclePump>(inst());
    m_pump->setSlaveList(list());
    ASSERT_TRUE(m_pump->start());
  }

  // Runs f in a task of its own at priority 120 while this task moves the
  // clock one tick at a time, at most uMaxTicks, calling onTick after
  // each; true when f ended.
  bool Clocked(const std::function<void()>& f, unsigned uMaxTicks = 20000,
               const std::function<void()>& onTick = nullptr) {
    struct Job {
      std::function<void()> fn;
      volatile bool bDone = false;
    };
    auto* pJob = new Job{f};
    const TASK_ID tid = taskSpawn("tS3Req", 120, VX_FP_TASK, 256 * 1024,
                                  reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) {
                                    auto* j = reinterpret_cast<Job*>(a);
                                    j->fn();
                                    j->bDone = true;
                                    return 0;
                                  }),
                                  reinterpret_cast<_Vx_usr_arg_t>(pJob));
    if (tid == TASK_ID_ERROR) return false;
    for (unsigned i = 0; i < uMaxTicks && !pJob->bDone; ++i) {
      host::vclockAdvance(1);
      if (onTick) onTick();
    }
    const bool bDone = pJob->bDone;
    // A job that did not end keeps its record: its task may still use it.
    if (bDone) delete pJob;
    return bDone;
  }

  // The queued diagnosis texts (code and text), oldest first.
  static std::vector<std::string> Messages() {
    std::vector<std::string> v;
    S_DiagMessage st;
    while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                             NO_WAIT) == static_cast<ssize_t>(sizeof st)) {
      std::string s(st.acText, strnlen(st.acText, sizeof st.acText));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      v.push_back(s);
    }
    return v;
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& m : v)
      if (m.find(s) != std::string::npos) return true;
    return false;
  }
  static size_t CountOf(const std::vector<std::string>& v, const std::string& s) {
    size_t n = 0;
    for (const std::string& m : v)
      if (m.find(s) != std::string::npos) ++n;
    return n;
  }

  void Run() {
    core().write32(Core::kPortControl, 3 | Core::kPcDescriptorUnit | Core::kPcDescriptorUnit2);
    core().write32(Core::kTimerControl, Core::kTcRun);
  }
  void Phase(uint32_t ulPhase) {
    core().write32(Core::kPhase, 0x80 | ulPhase);
    host::vclockAdvance(2);
    core().write32(Core::kPhase, ulPhase);
    host::vclockAdvance(2);
  }

  Bus* m_bus = nullptr;
  unsigned m_nSlaves = 0;
  CL_Sercos3* m_pMaster = nullptr;
  std::unique_ptr<CyclePump> m_pump;
};
