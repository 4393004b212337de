#pragma once
// A master with its driver on the simulated core, slaves on the board's
// bus run up by the driver alone, the master's slave objects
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
#include "DriverRunUp.h"
#include "Diag.h"
#include "DiagQueueTexts.h"
#include "ErrorController.h"
#include "QSMDFixture.h"
#include "Sercos3.h"
#include "Sercos3ServiceTransfer.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "SimSercos3Bus.h"
#include "kernelHostClocked.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"

class S3SlaveBus : public QsmdBoard {
 protected:
  using Core = SimSercos3Core;
  using Bus = SimSercos3Bus;
  using Sim = SimSercos3Slave;

  void SetUp() override {
    // One tick a millisecond: the run-up's waits and the bus cycles keep
    // their time.
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(1000), 0);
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
      m_runUp.reset();
      core().write32(Core::kTimerControl, 0);
      delete m_pMaster;
      m_pMaster = nullptr;
      delete g_pDiag;
    });
    g_ulKel7TestSwitch1 = 0;
    QsmdBoard::TearDown();
    sysClkRateSet(m_lRate);
  }

  QSMD_INSTANCE* inst() { return &m_pMaster->m_QSMD_Instance; }
  CL_Sercos3SlaveList* list() { return m_pMaster->m_pSlaveList; }
  Sim& sim(size_t i) { return *m_bus->slave(i); }
  CL_Sercos3Slave* slave(uint16_t uwTopAdr) { return m_pMaster->GetSlaveFromTAdr(uwTopAdr); }

  // n slaves with addresses 1..n on a line at P1.
  void Slaves(unsigned n) {
    m_bus->configure(DriverRunUp::Drives(n));
    m_nSlaves = n;
  }

  // The driver run up to a phase on the master's instance, the master's
  // slave objects for the recognised slaves, initialised and in that
  // phase, channels open, the cycle stepping their transfers (in a task).
  void MasterIn(int iLastStep = DriverRunUp::kPhase2, int32_t lPhase = 2) {
    QSMD_HAL_ADDR a;
    QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
    ASSERT_EQ(QSMD_Initialize(inst(), &a, &a), 0u);
    m_runUp = std::make_unique<DriverRunUp>(inst());
    ASSERT_EQ(m_runUp->run(iLastStep), 0u) << DriverRunUp::stepName(m_runUp->failedStep());
    for (unsigned i = 0; i < m_runUp->recognised(); ++i) {
      auto* p = new CL_Sercos3Slave(m_pMaster, static_cast<uint16_t>(i + 1),
                                    inst()->rQSMD_DeviceList.rConfigSlaveList.ausData[i],
                                    m_pMaster->GetErrorController());
      ASSERT_EQ(m_pMaster->AddSlave(p), 0);
    }
    ASSERT_EQ(m_pMaster->InitSlaves(), 0);
    ASSERT_EQ(list()->ChangePhase(lPhase), 0);
    m_pMaster->m_lPhase = lPhase;
    ASSERT_EQ(m_pMaster->ServiceChannelEnable(), 0);
    m_runUp->pump().setSlaveList(list());
  }
  CyclePump& pump() { return m_runUp->pump(); }

  // Runs f in a task of its own at priority 120 while this task moves the
  // clock one tick at a time (on the real clock: waits a tick at a time), at most uMaxTicks, calling onTick after
  // each; true when f ended.
  bool Clocked(const std::function<void()>& f, unsigned uMaxTicks = 20000,
               const std::function<void()>& onTick = nullptr) {
    return host::runClocked(f, uMaxTicks, onTick, 120, "tS3Req");
  }

  // The queued diagnosis texts (code and text), oldest first.
  static std::vector<std::string> Messages() { return TakeQueuedDiagTexts(); }
  static bool Has(const std::vector<std::string>& v, const std::string& s) { return AnyTextHas(v, s); }
  static size_t CountOf(const std::vector<std::string>& v, const std::string& s) {
    size_t n = 0;
    for (const std::string& m : v)
      if (m.find(s) != std::string::npos) ++n;
    return n;
  }

  Bus* m_bus = nullptr;
  unsigned m_nSlaves = 0;
  CL_Sercos3* m_pMaster = nullptr;
  std::unique_ptr<DriverRunUp> m_runUp;
  int m_lRate = 60;
};
