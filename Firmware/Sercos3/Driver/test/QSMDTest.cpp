// The driver's set-up on the simulated master core: initialisation, the
// hardware bring-up steps, reset, communication parameters, version texts.
#include <cstring>
#include <vector>

#include "QSMDFixture.h"

namespace {

using Core = SimSercos3Core;

// Checks the master driver's set-up calls against a simulated core and reads the results back from
// the registers, the PHYs and the driver instance. The tests follow the order of a start:
// addresses are filled and handed to the initialisation, the hardware bring-up is stepped through
// a state record, and communication parameters, version texts and reset are checked by themselves.
// Tests plant stale values first, so that a passing check proves the driver wrote the register or
// field. Calls that reach the hardware run inside InTask.
class Qsmd : public QsmdBoard {};

// The non-zero values planted at slave 254 with connection 201, at slave 3 and in the master's
// count show that the clearing reaches far into the nested arrays and not just their first
// elements.
TEST_F(Qsmd, InitializeKeepsTheAddressesAndClearsTheConfiguration) {
  m_inst->rConfiguration.arSlaveConfig[254].arConnection[201].usConnSetup = 0xC000;
  m_inst->rConfiguration.arSlaveConfig[3].usNumConnections = 7;
  m_inst->rConfiguration.usNumMasterConnections = 9;
  QSMD_HAL_ADDR a;
  QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, m_bar1);
  ASSERT_EQ(QSMD_Initialize(m_inst.get(), &a, &a), 0u);
  const QSMD_HAL_STRUCT& h = m_inst->rQSMD_HAL;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.prSERC_Reg), m_bar1 + kCore);
  EXPECT_EQ(h.prSERC_TX_Ram, tx());
  EXPECT_EQ(h.prSERC_RX_Ram, rx());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.prSERC_SVC_Ram), m_bar1 + kCore + 0x4000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.prSERC_Win2), m_bar1 + kCore + 0x18000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.prSERC_DMA_Reg), m_bar1 + 0xEA0);
  EXPECT_EQ(h.rAddr2.ulSERC_Reg, m_bar1 + kCore);
  EXPECT_EQ(h.ulTxRamSize, 8192u);
  EXPECT_EQ(h.ulRxRamSize, 16384u);
  EXPECT_EQ(m_inst->rConfiguration.arSlaveConfig[254].arConnection[201].usConnSetup, 0);
  EXPECT_EQ(m_inst->rConfiguration.arSlaveConfig[3].usNumConnections, 0);
  EXPECT_EQ(m_inst->rConfiguration.usNumMasterConnections, 0);
  const QSMD_CONFIG_ERROR& e = m_inst->rConfig_Error;
  // 0xFFFF stands for "no device" here, because 0 is itself a usable device index; the plain
  // counters start at 0.
  EXPECT_EQ(e.usDeviceIndex, 0xFFFF);
  EXPECT_EQ(e.usConnectionIndex, 0);
  EXPECT_EQ(e.usProducerDevice, 0xFFFF);
  EXPECT_EQ(e.usProducerIndex, 0);
  EXPECT_EQ(e.usConnectionNbr, 0);
  // The private part points into the same instance's device list, so an initialised instance must
  // stay at its address; a byte copy would still refer to the original's list.
  EXPECT_EQ(m_inst->rPriv.pusNumConfigDevs, &m_inst->rQSMD_DeviceList.usNumConfigDevs);
  EXPECT_EQ(QSMD_Initialize(m_inst.get(), nullptr, nullptr), QSMD_SYSTEM_ERROR);
}

// With a base of 0 the DMA address has to stay 0. Adding the block's offset regardless would give
// 0xEA0, a non-null pointer to nowhere, and the null checks behind the DMA calls below would not
// catch it.
TEST_F(Qsmd, FpgaBaseZeroGivesNoDmaBlock) {
  QSMD_HAL_ADDR a;
  QSMD_HAL_FillAddresses(&a, m_bar1 + kCore, 0);
  EXPECT_EQ(a.ulSERC_DMA_Reg, 0u);
  ASSERT_EQ(QSMD_Initialize(m_inst.get(), &a, &a), 0u);
  EXPECT_EQ(hal()->prSERC_DMA_Reg, nullptr);
  InTask([&] {
    EXPECT_NE(QSMD_HAL_CheckDMA_PCIVersion(hal()), 0u);
    EXPECT_FALSE(QSMD_HAL_IsBusy_DMA_Transfer(hal()));
    EXPECT_EQ(QSMD_HAL_CheckDMAInt(hal()), 0u);
    QSMD_HAL_ConfigDMA(hal(), 1, 1, 0);  // nothing to start
    // The fifth field asks for DMA. Without a DMA block that is a system error, unlike the
    // wrong-version result for a block that is there but has another version.
    QSMD_HW_INIT p{2000000, 0, 1500, 0, 1, 1000};
    EXPECT_EQ(QSMD_SetCommParam(m_inst.get(), &p), QSMD_SYSTEM_ERROR);
  });
}

// The caller keeps the state record between calls: step 0 leads to 1, 1 to 5 and 5 to done, and
// the first two each ask for a wait of 2 before the next call.
TEST_F(Qsmd, InitHardwareBringsTheCoreUpInThreeSteps) {
  InTask([&] {
    core().write32(Core::kGeneralControl, 0xA000);
    core().write32(Core::kIntEnable0, 0x1);
    core().write32(Core::kPortControl, 0x102);
    QSMD_FUNC_STATE s{0, 0};
    QSMD_HW_INIT p{2000000, 300, 1500, 0, 0, 1000};
    EXPECT_EQ(QSMD_InitHardware(m_inst.get(), &s, &p), QSMD_FUNCTION_IN_PROCESS);
    EXPECT_EQ(s.usStep, 1);
    EXPECT_EQ(s.ulWaitTime, 2u);
    // The reset bit reset the core (it reads back 0) and kept the rest.
    EXPECT_EQ(core().read32(Core::kIntEnable0), 0u);
    EXPECT_EQ(core().read32(Core::kGeneralControl), 0xA000u);
    EXPECT_EQ(m_inst->rPriv.boDMAInt, 1u);
    EXPECT_EQ(m_inst->prTelBuffer, nullptr);

    // Step 0 has already zeroed these registers through the core's reset, so they are set again;
    // otherwise the checks after step 1 would pass without that step clearing anything.
    core().write32(Core::kIntEnable0, 0x3);
    core().write32(Core::kTimerControl, 0x1);
    EXPECT_EQ(QSMD_InitHardware(m_inst.get(), &s, &p), QSMD_FUNCTION_IN_PROCESS);
    EXPECT_EQ(s.usStep, 5);
    EXPECT_EQ(s.ulWaitTime, 2u);
    // The preset 0xA000 survives and 0x500 is added: the step sets bits in the control register
    // and does not overwrite it.
    EXPECT_EQ(core().read32(Core::kGeneralControl), 0xA500u);
    EXPECT_EQ(core().read32(Core::kIntEnable0), 0u);
    EXPECT_EQ(core().read32(Core::kIntEnable1), 0u);
    EXPECT_EQ(core().read32(Core::kPortControl) & 0x307, 4u);
    EXPECT_EQ(core().read32(Core::kTimerControl) & 0xFFFF, 0u);
    for (int phy : {1, 2}) {
      EXPECT_EQ(m_core->phyReg(phy, 4), 0x0181) << phy;
      // The restart of auto-negotiation (bit 9) clears itself.
      EXPECT_EQ(m_core->phyReg(phy, 0), 0x3300 & ~0x0200) << phy;
    }

    // A phase other than -1 is planted so that the -1 below can only come from the last step.
    m_inst->sQSMD_Phase = 3;
    EXPECT_EQ(QSMD_InitHardware(m_inst.get(), &s, &p), QSMD_NO_ERROR);
    EXPECT_EQ(s.usStep, QSMD_STEP_DONE);
    EXPECT_EQ(m_inst->sQSMD_Phase, -1);
    EXPECT_EQ(m_inst->rPriv.ulDelayMaster, 700u);
    EXPECT_EQ(m_inst->rPriv.ulDelaySlave, 700u);
    EXPECT_EQ(m_inst->rPriv.ulDelayCable, 700u);
    EXPECT_EQ(m_inst->rPriv.ulActCycleTime, 2000000u);
    EXPECT_EQ(m_inst->rPriv.aucComVersion[0], 1);
    EXPECT_EQ(m_inst->rPriv.rHW_Init_Struct.ulQSMD_IPChannelTime, 300u);

    // 7 is none of the steps seen above, and an unknown step is refused instead of being taken for
    // the nearest one.
    s.usStep = 7;
    EXPECT_EQ(QSMD_InitHardware(m_inst.get(), &s, &p), QSMD_ILLEGAL_CASE);
  });
}

// The identification is checked before anything else is done: the step stays 0, so the same state
// record can be used for another attempt.
TEST_F(Qsmd, InitHardwareRefusesAnUnknownCore) {
  m_core->setIdentification(0x12340063);
  InTask([&] {
    QSMD_FUNC_STATE s{0, 0};
    EXPECT_EQ(QSMD_InitHardware(m_inst.get(), &s, nullptr), QSMD_WRONG_VERSION);
    EXPECT_EQ(s.usStep, 0);
  });
}

// Starting at step 5 goes straight to the part that applies the parameters. The cycle of 1.1 ms is
// refused there, its code comes back unchanged and the step does not advance.
TEST_F(Qsmd, InitHardwarePassesOnTheParameterError) {
  InTask([&] {
    QSMD_FUNC_STATE s{5, 0};
    QSMD_HW_INIT p{1100000, 0, 0, 0, 0, 0};
    EXPECT_EQ(QSMD_InitHardware(m_inst.get(), &s, &p), QSMD_INVALID_CYCLE_TIME);
    EXPECT_EQ(s.usStep, 5);
  });
}

TEST_F(Qsmd, VersionTexts) {
  struct Case {
    uint32_t ulIdent;
    const char* pcHardware;
  };
  const Case cases[] = {
      {0x88CD0063, "FPGA 03V03"},
      {0x88CD0863, "FPGA 03V03.T2"},
      {0x88CD0065, "FPGA 03V05"},
      {0x12340063, "No controller!"},
  };
  for (const Case& c : cases) {
    m_core->setIdentification(c.ulIdent);
    QSMD_VERSION v;
    // The 0x55 filling makes the zero tails checked below meaningful: without it they could be
    // left over from the stack.
    std::memset(&v, 0x55, sizeof v);
    InTask([&] { EXPECT_EQ(QSMD_Version(m_inst.get(), &v), 0u); });
    EXPECT_STREQ(v.caHardware, c.pcHardware);
    EXPECT_STREQ(v.caDriverVersion, "Talvera 04V1.4.003");
    EXPECT_STREQ(v.caDriverDate, "Apr 14 2011");
    // The rest of each text is zero.
    EXPECT_EQ(v.caHardware[15], 0);
    EXPECT_EQ(v.caDriverVersion[31], 0);
    EXPECT_EQ(v.caDriverDate[15], 0);
    EXPECT_EQ(v.usCoreIdent, c.ulIdent >> 16);
    EXPECT_EQ(v.usDriverMajor, 4);
    EXPECT_EQ(v.usDriverMinor, 14);
    EXPECT_EQ(v.usDriverBuild, 3);
  }
}

// A null record and a cycle of 0 both fall back to 1 ms. A refused cycle is still stored, as
// 1100000 shows. A zero MTU becomes 1500 only when a record was given; with the null record it
// stays 0.
TEST_F(Qsmd, SetCommParamTable) {
  struct Case {
    const char* pcName;
    bool bNull;
    QSMD_HW_INIT rParam;
    uint32_t ulDmaVersion;
    uint32_t ulResult;
    uint32_t ulCycleUsed;
  };
  const Case cases[] = {
      {"null record", true, {}, 4, 0, 1000000},
      {"cycle 0", false, {0, 0, 0, 0, 0, 0}, 4, 0, 1000000},
      {"1.1 ms", false, {1100000, 0, 0, 0, 0, 0}, 4, QSMD_INVALID_CYCLE_TIME, 1100000},
      {"70 ms", false, {70000000, 0, 0, 0, 0, 0}, 4, QSMD_INVALID_CYCLE_TIME, 70000000},
      {"2 ms", false, {2000000, 0, 0, 0, 0, 0}, 4, 0, 2000000},
      {"DMA", false, {2000000, 0, 0, 0, 1, 0}, 4, 0, 2000000},
      {"DMA version 3", false, {2000000, 0, 0, 0, 1, 0}, 3, QSMD_WRONG_VERSION, 2000000},
  };
  for (const Case& c : cases) {
    m_fpga->setDmaVersion(c.ulDmaVersion);
    InTask([&] {
      EXPECT_EQ(QSMD_SetCommParam(m_inst.get(), c.bNull ? nullptr : &c.rParam), c.ulResult) << c.pcName;
    });
    const QSMD_HW_INIT& s = m_inst->rPriv.rHW_Init_Struct;
    EXPECT_EQ(s.ulQSMD_CycleTimeP0_P2, c.ulCycleUsed) << c.pcName;
    EXPECT_EQ(s.ulSVC_BusyTimeout, 1000u) << c.pcName;
    EXPECT_EQ(s.usQSMD_IP_MTU_P34, c.bNull ? 0 : 1500) << c.pcName;
  }
}

// Mode 0 takes multiples of 250 us from 1 ms to 65 ms: 1,250,000 is 5 x 250,000 and passes,
// 1,100,000 is 4.4 x 250,000 and does not. Mode 1 refuses 1 ms but takes 2 ms. Zero is refused
// here, although QSMD_SetCommParam replaces it by its default before it gets this far.
TEST_F(Qsmd, CycleTimeCheck) {
  struct Case {
    uint16_t usMode;
    uint32_t ulNs;
    uint32_t ulResult;
  };
  const Case cases[] = {{0, 1000000, 0},         {0, 999999, 0x20018},  {0, 1250000, 0},
                        {0, 1100000, 0x20018},   {0, 65000000, 0},      {0, 65250000, 0x20018},
                        {1, 1000000, 0x20018},   {1, 2000000, 0},       {0, 0, 0x20018}};
  for (const Case& c : cases) EXPECT_EQ(QSMD_CheckcycleTime_CP12(c.usMode, c.ulNs), c.ulResult) << c.ulNs;
}

TEST_F(Qsmd, ResetHardwareStopsTheCore) {
  InTask([&] {
    RegWindow r = core();
    // Each register gets its own non-zero value, so a loop in the reset that stops short or skips
    // an entry shows up with its index.
    for (uint32_t i = 0; i < 16; ++i) {
      r.write32(Core::kTxDescriptors + 4 * i, 0x100 + i);
      r.write32(Core::kRxDescriptors + 4 * i, 0x200 + i);
    }
    for (uint32_t i = 0; i < 32; ++i) r.write32(Core::kEvents + 4 * i, 0x300 + i);
    r.write32(Core::kIntEnable0, 0x301);
    r.write32(Core::kIntEnable1, 0x1);
    r.write32(Core::kPortControl, 0x102);
    r.write32(Core::kPhase, 0x82);
    r.write32(Core::kCycClkValue, 77);
    m_inst->sQSMD_Phase = 2;
    m_inst->usQSMD_Topology = QSMD_TOPOLOGY_RING;
    m_inst->rPriv.aboPortActive[0] = true;
    EXPECT_EQ(QSMD_ResetHardware(m_inst.get()), 0u);
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(r.read32(Core::kTxDescriptors + 4 * i), 0u) << i;
      EXPECT_EQ(r.read32(Core::kRxDescriptors + 4 * i), 0u) << i;
    }
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(r.read32(Core::kEvents + 4 * i), 0u) << i;
    EXPECT_EQ(r.read32(Core::kIntEnable0), 0u);
    EXPECT_EQ(r.read32(Core::kIntEnable1), 0u);
    // Of the bits under the mask only bit 2 is left, the same port state that the second bring-up
    // step produces.
    EXPECT_EQ(r.read32(Core::kPortControl) & 0x307, 4u);
    EXPECT_EQ(r.read32(Core::kPhase), 0u);
    EXPECT_EQ(r.read32(Core::kCycClkValue), 0u);
    EXPECT_EQ(m_inst->sQSMD_Phase, -1);
    EXPECT_EQ(m_inst->usQSMD_Topology, 0);
    EXPECT_FALSE(m_inst->rPriv.aboPortActive[0]);
  });
}


}  // namespace
