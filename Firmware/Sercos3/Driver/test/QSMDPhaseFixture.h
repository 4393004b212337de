#pragma once
// A driver brought up on the simulated core, with helpers that set the
// phases' telegrams as the run-up would: two slaves (addresses 1 and 2 at
// topology positions 0 and 1) and, for phases 3 and 4, one connection
// from the master to slave 0 and one from slave 0 to the master.

#include <cstring>

#include "QSMDFixture.h"

class QsmdPhase : public QsmdBoard {
 protected:
  using Core = SimSercos3Core;
  static uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
  static uint32_t Long(const uint8_t* p) { return Word(p) | static_cast<uint32_t>(Word(p + 2)) << 16; }
  static uint32_t TxDesc(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    return a + (b << 16) + (c << 22) + (d << 27) + (e << 29);
  }
  static uint32_t RxDesc(uint32_t a, uint32_t b, uint32_t c, uint32_t e) { return a + (b << 16) + (c << 22) + (e << 29); }
  static QSMD_CONNECTION Conn(uint16_t usType, uint16_t usSetup, uint16_t usNumber, uint16_t usLength,
                              uint32_t ulCycle = 1000000, uint16_t usAssign = 0) {
    QSMD_CONNECTION c{};
    c.usTelegramType = usType;
    c.usConnSetup = usSetup;
    c.usConnNumber = usNumber;
    c.usTelAssignment = usAssign;
    c.usMaxLength = usLength;
    c.usLength = usLength;
    c.ulProdCycleTime = ulCycle;
    return c;
  }

  // Hardware brought up (in a task).
  void Bring(uint32_t ulIpTime = 0, uint32_t boHotPlug = 0) {
    QSMD_FUNC_STATE s{0, 0};
    QSMD_HW_INIT p{1000000, ulIpTime, 1500, boHotPlug, 0, 1000};
    uint32_t r;
    while ((r = QSMD_InitHardware(m_inst.get(), &s, &p)) == QSMD_FUNCTION_IN_PROCESS) {
    }
    ASSERT_EQ(r, 0u);
  }
  void TwoSlaves() {
    QSMD_DEVICE_LIST& d = m_inst->rQSMD_DeviceList;
    d.usNumConfigDevs = 2;
    d.rConfigSlaveList.ausData[0] = 1;
    d.rConfigSlaveList.ausData[1] = 2;
    d.ausTopologyPosition[0] = 0;
    d.ausTopologyPosition[1] = 1;
    d.ausTopologyAddress[1] = 1;
    d.ausTopologyAddress[2] = 2;
  }
  // Phase 3/4 telegrams of 40 bytes each: MDT0 = hot-plug field, the two
  // slaves' service fields (8..19), C-DEV 0 at 20, the master's connection
  // at 22 (4 bytes), C-DEV 1 at 26; AT0 = service fields (8..19), S-DEV 0
  // at 20, slave 0's connection at 22 (4 bytes), S-DEV 1 at 26.
  void Cp3Config() {
    TwoSlaves();
    QSMD_CONFIGURATION& c = m_inst->rConfiguration;
    c.rComTiming.ulCommCycleTime_S01002 = 1000000;
    c.rComTiming.usMDT_Length_S01010[0] = 40;
    c.rComTiming.usAT_Length_S01012[0] = 40;
    c.rComTiming.usMDT_RTLength[0] = 20;
    c.rComTiming.usAT_RTLength[0] = 20;
    c.rNRT_Channel = {500000, 700000, 600000};
    c.usNumMasterConnections = 2;
    c.arMasterConnection[0] = Conn(1, QSMD_CONN_PRODUCER, 7, 4, 1000000, 2048 + 22);
    c.arMasterConnection[1] = Conn(2, QSMD_CONN_CONSUMER, 8, 4, 1000000, 22);
    QSMD_SLAVE_CONFIG& s0 = c.arSlaveConfig[0];
    s0.usNumConnections = 2;
    s0.arConnection[0] = Conn(1, QSMD_CONN_CONSUMER, 7, 4, 1000000, 2048 + 22);
    s0.arConnection[1] = Conn(2, QSMD_CONN_PRODUCER, 8, 4, 1000000, 22);
    for (uint16_t i = 0; i < 2; ++i) {
      c.arSlaveConfig[i].usOffsetC_DEV = static_cast<uint16_t>(20 + 6 * i);
      c.arSlaveConfig[i].usOffsetS_DEV = static_cast<uint16_t>(20 + 6 * i);
      c.arSlaveConfig[i].usOffsetSVC_MDT = static_cast<uint16_t>(8 + 6 * i);
      c.arSlaveConfig[i].usOffsetSVC_AT = static_cast<uint16_t>(8 + 6 * i);
    }
    ASSERT_EQ(QSMD_CheckConfiguration(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_BuildConnectionList(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_BuildCrossCopyTable(m_inst.get()), 0u);
  }
  // Phase 3 or 4 laid out and (with run) the core cycling on both ports.
  void Cp3Layout(int16_t sPhase, bool boRun) {
    m_inst->sQSMD_Phase = sPhase;
    m_inst->rPriv.aboPortActive[0] = m_inst->rPriv.aboPortActive[1] = true;
    ASSERT_EQ(QSMD_Set_Register_P3(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_TX_Tel_P3(m_inst.get()), 0u);
    ASSERT_EQ(QSMD_Config_RX_Tel_P3(m_inst.get()), 0u);
    if (boRun) {
      core().write32(Core::kPortControl, 3 | Core::kPcDescriptorUnit);
      core().write32(Core::kTimerControl, Core::kTcRun);
    }
  }
};
