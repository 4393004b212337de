#pragma once
// A board whose Sercos III bus carries simulated slaves, a driver instance
// on its core and the system clock at one tick a millisecond, so that the
// run-up's waits and the bus cycles keep their time.

#include "DriverRunUp.h"
#include "QSMDFixture.h"
#include "SimSercos3Bus.h"
#include "sysLib.h"

class RunUpBoard : public QsmdBoard {
 protected:
  void SetUp() override {
    m_lRate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(1000), 0);
    QsmdBoard::SetUp();
    m_bus = m_board->chip<SimSercos3Bus>("Sercos III bus");
    ASSERT_NE(m_bus, nullptr);
  }
  void TearDown() override {
    InTask([&] { core().write32(SimSercos3Core::kTimerControl, 0); });
    QsmdBoard::TearDown();
    sysClkRateSet(m_lRate);
  }
  SimSercos3Slave& slave(size_t i) { return *m_bus->slave(i); }

  SimSercos3Bus* m_bus = nullptr;
  int m_lRate = 60;
};
