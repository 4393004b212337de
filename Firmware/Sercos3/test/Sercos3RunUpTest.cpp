// The master's run-up from phase 0 to phase 4 on the simulated bus: the
// master brought up on the core, generic drives as the configured devices
// of a test I/O configuration (so the device registry finds them)
// receiving the phase events, the test cycle stepping the driver's cyclic
// functions and the slaves' service transfers, the changes called from a
// task of their own on the virtual clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AxisCtrl.h"
#include "CyclePump.h"
#include "Diag.h"
#include "AxisSercDrv.h"
#include "DriveSercDrv.h"
#include "DriverRunUp.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "RunUpFixture.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Shell.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "SercosSlave.h"
#include "SimSercos3Bus.h"
#include "card.h"
#include "kernelHost.h"
#include "kernelHostClocked.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "tickLib.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"
#include "CmpOrimTestDoubles.h"
#include "IoDrvOrim.h"
#include "MasterRunUp.h"

namespace {

using Sim = SimSercos3Slave;
using Bus = SimSercos3Bus;

class RunUp : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "runup-card-" + std::to_string(getpid())));
  }
  void TearDown() override {
    EXPECT_EQ(m_iUnendedPhase, -1) << "the change to this phase did not end";
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    m_vSeen.clear();
    Close();
    RunUpBoard::TearDown();
  }

  // The bus, then the master's core brought up and the test cycle started.
  void OnBus(const Bus::Description& d) {
    m_bus->configure(d);
    ASSERT_EQ(InitCore(), 0);
    // The telegrams travel by the board's DMA engine, as in the controller.
    ASSERT_EQ(m_pMaster->m_rHwInit.boPciMode, 1u);
    Collect();
    m_vSeen.clear();
    ASSERT_TRUE(StartPump());
  }
  static Bus::Description Drives(unsigned n, Bus::Topology t = Bus::Topology::LineP1) {
    return DriverRunUp::Drives(n, t);
  }
  CL_AxisSercDrv* Drive(uint32_t ulInstance, int32_t lWorkingMode, int32_t lIdentMode, uint16_t uwValue) {
    CL_AxisSercDrv* d = AddDrive(ulInstance, lWorkingMode, lIdentMode, uwValue);
    EXPECT_NE(d, nullptr) << "drive " << ulInstance;
    return d;
  }
  void TwoDrivesByTopology() {
    Drive(0, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 1);
    Drive(1, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 2);
  }

  // The diagnosis texts queued since the last call, oldest first.
  static std::vector<S_DiagMessage> Queued() {
    std::vector<S_DiagMessage> v;
    S_DiagMessage st;
    while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                             NO_WAIT) == static_cast<ssize_t>(sizeof st))
      v.push_back(st);
    return v;
  }
  static std::string Text(const S_DiagMessage& m) {
    std::string s(m.acText, strnlen(m.acText, sizeof m.acText));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The run-up's information messages (diagnosis 42) in order.
  std::vector<std::string> Info() {
    std::vector<std::string> v;
    for (const S_DiagMessage& m : m_vSeen)
      if (m.lCode == 42) v.push_back(Text(m));
    return v;
  }
  void Collect() {
    for (const S_DiagMessage& m : Queued()) m_vSeen.push_back(m);
  }
  bool Seen(int lCode, const std::string& s) {
    Collect();
    for (const S_DiagMessage& m : m_vSeen)
      if ((lCode == 0 || m.lCode == lCode) && Text(m).find(s) != std::string::npos) return true;
    return false;
  }
  size_t CountSeen(int lCode, const std::string& sPrefix) {
    Collect();
    size_t n = 0;
    for (const S_DiagMessage& m : m_vSeen)
      if (m.lCode == lCode && Text(m).rfind(sPrefix, 0) == 0) n++;
    return n;
  }
  std::string Dump() {
    Collect();
    std::string s;
    for (const S_DiagMessage& m : m_vSeen) s += std::to_string(m.lCode) + " " + Text(m) + "; ";
    return s;
  }

  std::vector<S_DiagMessage> m_vSeen;
};

}  // namespace

TEST_F(RunUp, TwoDrivesOnALineReachPhase4) {
  OnBus(Drives(2));
  TwoDrivesByTopology();
  int iFailed = -1;
  const int32_t lResult = Through(4, &iFailed);
  Collect();
  ASSERT_EQ(lResult, 0) << "phase " << iFailed << ": " << Dump();
  EXPECT_EQ(Info(), (std::vector<std::string>{"CP0", "CP1/scan=2", "CP2/use=2", "CP3/1 ms", "CP4"}));
  EXPECT_EQ(m_mgr.Kinds(), (std::vector<uint16_t>{3, 4, 9, 2, 5, 1, 6, 7, 8}));
  EXPECT_EQ(m_pMaster->m_lPhase, 4);

  const auto& prep = *m_pMaster->m_pEvtParPreparePhaseRunUp;
  EXPECT_EQ(prep.ulCount, 2u);
  EXPECT_EQ(prep.ulConfiguredReal, 2u);
  EXPECT_EQ(prep.ulIdentModeTopologyAddress, 2u);
  const auto& con = m_mgr.Last(EVTPARAMID_CmpOrimSercos3_ConnectSlaves)->As<EVTPARAM_CmpOrimSercos3_ConnectSlaves>();
  EXPECT_EQ(con.ulSlavesConnected, 2u);
  EXPECT_FALSE(con.bCheckFDRDevicesOnly);
  for (uint16_t k : {EVTPARAMID_CmpOrimSercos3_TasksPhase2, EVTPARAMID_CmpOrimSercos3_TasksPhase3,
                     EVTPARAMID_CmpOrimSercos3_TasksPhase4}) {
    const auto& r = m_mgr.Last(k)->As<EVTPARAM_CmpOrimSercos3_TasksPhase2>();
    EXPECT_EQ(r.ulCount, 2u) << k;
    EXPECT_EQ(r.ulErrors, 0u) << k;
  }

  // Connections 0/1 and 2/3; the master produces the MDTs.
  const QSMD_CONFIGURATION& cfg = m_pMaster->m_QSMD_Instance.rConfiguration;
  ASSERT_EQ(cfg.usNumMasterConnections, 4);
  for (uint16_t k = 0; k < 4; k++) {
    EXPECT_EQ(cfg.arMasterConnection[k].usConnNumber, k);
    EXPECT_EQ(cfg.arMasterConnection[k].usTelegramType, k % 2 == 0 ? 1 : 2);
    EXPECT_EQ((cfg.arMasterConnection[k].usConnSetup & 0x4000) != 0, k % 2 == 0) << k;
    // The control word, the drive's control/status word and its 32-bit value.
    EXPECT_EQ(cfg.arMasterConnection[k].usLength, 8);
  }
  EXPECT_EQ(cfg.arMasterConnection[0].aulConfigList[0], 134u);
  EXPECT_EQ(cfg.arMasterConnection[0].aulConfigList[1], 47u);
  EXPECT_EQ(cfg.arMasterConnection[1].aulConfigList[0], 135u);
  EXPECT_EQ(cfg.arMasterConnection[1].aulConfigList[1], 51u);
  EXPECT_EQ(m_pMaster->m_lConfiguredSlaves, 2);
  for (unsigned i = 0; i < 2; i++) {
    EXPECT_EQ(m_bus->slave(i)->idnValue(Sim::S(1002)), 1000000) << i;
    // The device registry found both drives in the I/O configuration:
    // enabled once at phase 4, withdrawn once at phase 0.
    EXPECT_EQ(Recorder(i).nSet, 1) << i;
    EXPECT_EQ(Recorder(i).nReset, 1) << i;
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[i] & 0x0800, 0);
  }
  EXPECT_TRUE(m_pMaster->m_bCycleWriteCheckArmed);
  EXPECT_TRUE(m_pMaster->m_bCycleExpected);
  EXPECT_TRUE(m_pMaster->m_bPhase4Reached);
  EXPECT_TRUE(m_pMaster->m_bServiceChannelUsable);
  // The end of the cycle is signalled by the core's interrupt from the
  // phase-3 switch on.
  EXPECT_TRUE(g_pSercos3Interrupt->m_bChangeToEndOfCycleSemaphore);
  EXPECT_FALSE(g_pSercos3Interrupt->m_bChangeToSystemTickCycleSemaphore);
  EXPECT_FALSE(m_pMaster->m_bVirtualRunUp);
  uint16_t uwPhase = 0;
  QSMD_GetPhase(&m_pMaster->m_QSMD_Instance, &uwPhase);
  EXPECT_EQ(uwPhase, 4);

  // The drives' values travel where their connections put them.
  // The position command and feedback are the first words of the
  // drive's list data, behind its control and status words.
  auto* s = dynamic_cast<CL_DriveSercDrv*>(m_mgr.drives[0]->m_pDriveOrim);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, m_mgr.drives[0]->GetSercosSlaveRef());
  EXPECT_EQ(s->m_uwPosCommandValOffset, 0u);
  EXPECT_EQ(s->m_uwPosFeedbackValOffset, 0u);
  EXPECT_EQ(m_pMaster->m_arMDTMgmt[0].pucData, reinterpret_cast<uint8_t*>(&s->m_SendImage));
  EXPECT_EQ(m_pMaster->m_arMDTMgmt[0].ulLength, 8u);
  EXPECT_EQ(m_pMaster->m_arATMgmt[1].pucData,
            reinterpret_cast<uint8_t*>(&m_mgr.drives[1]->GetSercosSlaveRef()->m_ReceiveImage));

  // The configuration information of the run-up.
  InTask([&] { EXPECT_EQ(m_pMaster->ConfigInfoSave("SCI.XML"), 0); });
  std::string sXml;
  {
    FILE* f = std::fopen((m_sCard + "/SCI.XML").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char ac[4096];
    size_t n;
    while ((n = std::fread(ac, 1, sizeof ac, f)) > 0) sXml.append(ac, n);
    std::fclose(f);
  }
  for (const char* pc : {"udiType=\"0x00008066\" stLogicalAddress.udiInstance=\"0x00000000\"",
                         "udiType=\"0x00008066\" stLogicalAddress.udiInstance=\"0x00000001\"",
                         "IPAddress=\"172.20.0.2\"", "IPAddress=\"172.20.0.3\""})
    EXPECT_NE(sXml.find(pc), std::string::npos) << pc << "\n" << sXml;
  size_t n = 0;
  for (size_t at = sXml.find("WorkingState=\"1\""); at != std::string::npos; at = sXml.find("WorkingState=\"1\"", at + 1)) n++;
  EXPECT_EQ(n, 2u);

  // The drives announce the IP channel themselves: each took the address
  // the configuration information names and the channel's MTU. The
  // slaves report no firmware version, which an axis takes for one below
  // 1320201: it sends the address with its lowest byte first.
  for (unsigned i = 0; i < 2; i++) {
    EXPECT_EQ(m_bus->slave(i)->idnData(Sim::S(1020)), (std::vector<uint8_t>{static_cast<uint8_t>(2 + i), 0, 20, 172}))
        << i;
    EXPECT_EQ(m_bus->slave(i)->idnValue(Sim::S(1027, 0, 1)), 576) << i;
  }
}

TEST_F(RunUp, TwoMillisecondsAndARing) {
  alignas(8) static char s_acRegistry[64];
  g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(s_acRegistry);
  CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = 2000000;
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 2;
  OnBus(Drives(2, Bus::Topology::Ring));
  TwoDrivesByTopology();
  int iFailed = -1;
  const int32_t l = Through(4, &iFailed);
  g_pObjVerwObjektContr = nullptr;
  CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = 1000000;
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
  ASSERT_EQ(l, 0) << "phase " << iFailed;
  EXPECT_TRUE(Seen(42, "CP3/2 ms"));
  for (unsigned i = 0; i < 2; i++) {
    EXPECT_EQ(m_bus->slave(i)->idnValue(Sim::S(1002)), 2000000) << i;
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[i] & 0x0800, 0x0800) << i;
  }
}

// The shell's switch keeps the bus as it is.
TEST_F(RunUp, ADisabledChangeToPhase0DoesNothing) {
  OnBus(Drives(2));
  TwoDrivesByTopology();
  g_uiDisableChangeToPhase0 = 1;
  m_pMaster->m_lPhase = 2;
  m_pMaster->m_bCycleExpected = true;
  EXPECT_EQ(Change(0), 0);
  EXPECT_EQ(m_pMaster->m_lPhase, 2);
  EXPECT_TRUE(m_pMaster->m_bCycleExpected);
  EXPECT_EQ(m_pMaster->m_lRecognizedDevices, 0);
  EXPECT_TRUE(m_mgr.posts.empty());
  Collect();
  EXPECT_TRUE(Info().empty());
  EXPECT_EQ(Recorder(0).nReset, 0);
}

// No real and no optional device: phases 3 and 4 pass without switching
// the bus, which goes back to scanning in phase 0; the write check stays
// unarmed. The cycle is expected from phase 3 on and no longer once the
// bus is shut down to phase 0.
TEST_F(RunUp, WithoutRealDevicesTheRunUpIsVirtual) {
  OnBus(Drives(2));
  Drive(0, CL_SercosDevice::WORKINGMODE_VIRTUAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 1);
  Drive(1, CL_SercosDevice::WORKINGMODE_VIRTUAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 2);
  int iFailed = -1;
  ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed << ": " << Dump();
  EXPECT_TRUE(m_pMaster->m_bVirtualRunUp);
  EXPECT_FALSE(m_pMaster->m_bCycleWriteCheckArmed);
  EXPECT_TRUE(m_pMaster->m_bCycleExpected);
  EXPECT_EQ(m_pMaster->m_lPhase, 4);
  EXPECT_LT(m_pMaster->m_QSMD_Instance.sQSMD_Phase, 1);
  EXPECT_EQ(m_pMaster->m_lConfiguredSlaves, 0);
  EXPECT_TRUE(Seen(42, "CP4"));
  EXPECT_EQ(Change(0), 0);
  EXPECT_FALSE(m_pMaster->m_bCycleExpected);
  EXPECT_FALSE(m_pMaster->m_bVirtualRunUp);
}

// An open line (nothing answers) without a real device is a virtual
// run-up, not an error.
TEST_F(RunUp, AnOpenLineWithoutRealDevicesIsVirtual) {
  Bus::Description d;
  d.topology = Bus::Topology::None;
  OnBus(d);
  Drive(0, CL_SercosDevice::WORKINGMODE_VIRTUAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 1);
  EXPECT_EQ(Change(0), 0);
  EXPECT_EQ(Change(1), 0) << Dump();
  EXPECT_TRUE(m_pMaster->m_bVirtualRunUp);
  EXPECT_TRUE(Seen(42, "CP1/scan=0"));
  EXPECT_FALSE(Seen(213, "C_SP0"));
}

// A bus with more slaves than the master keeps is refused in phase 0 with
// its own diagnosis and the count; 255 are scanned as they answer.
TEST_F(RunUp, MoreSlavesThanTheMasterKeepsAreRefusedBeforePhaseOne) {
  struct Case {
    Bus::Topology topology;
    unsigned uSlaves;
    bool bRefused;
  };
  const Case acases[] = {
      {Bus::Topology::LineP1, 300, true},
      {Bus::Topology::Ring, 256, true},
      {Bus::Topology::LineP1, 255, false},
  };
  for (const Case& c : acases) {
    SCOPED_TRACE(std::to_string(c.uSlaves) + " slaves");
    if (m_bus->slaveCount() == 0) {
      OnBus(Drives(c.uSlaves, c.topology));
    } else {
      m_bus->configure(Drives(c.uSlaves, c.topology));
    }
    m_vSeen.clear();
    Queued();
    EXPECT_EQ(Change(0), 0) << Dump();
    const std::string sCount = "Slaves 255/" + std::to_string(c.uSlaves);
    if (c.bRefused) {
      EXPECT_NE(Change(1), 0);
      EXPECT_TRUE(Seen(222, sCount)) << Dump();
      EXPECT_FALSE(Seen(213, "C_SP0")) << Dump();
      EXPECT_FALSE(Seen(42, "CP1/scan")) << Dump();
      EXPECT_EQ(m_pMaster->m_lPhase, 0);
      EXPECT_EQ(m_pMaster->ExamineSlave(0), nullptr);
    } else {
      EXPECT_EQ(Change(1), 0) << Dump();
      EXPECT_TRUE(Seen(42, "CP1/scan=" + std::to_string(c.uSlaves))) << Dump();
      EXPECT_FALSE(Seen(222, "Slaves")) << Dump();
      EXPECT_EQ(m_pMaster->m_lPhase, 1);
      EXPECT_NE(m_pMaster->GetSlaveFromTAdr(static_cast<uint16_t>(c.uSlaves)), nullptr);
    }
  }
}

// Topologies phase 2 refuses: a double line, and a line on port 2 while
// devices are identified by topology address. A line on port 2 with
// devices identified by Sercos address runs up to phase 4.
TEST_F(RunUp, TopologiesOtherThanALineOnP1) {
  struct Case {
    Bus::Topology topology;
    int32_t lIdentMode;
    uint16_t uwDriverTopology;
    int32_t lResult;
  };
  const int32_t lTopo = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, lSerc = CL_SercosDevice::IDENTMODE_SERCOS_ADDRESS;
  for (const Case& c : {Case{Bus::Topology::DoubleLine, lTopo, QSMD_TOPOLOGY_DOUBLE_LINE, -487},
                        Case{Bus::Topology::DoubleLine, lSerc, QSMD_TOPOLOGY_DOUBLE_LINE, -487},
                        Case{Bus::Topology::LineP2, lTopo, QSMD_TOPOLOGY_LINE_P2, -487},
                        Case{Bus::Topology::LineP2, lSerc, QSMD_TOPOLOGY_LINE_P2, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.topology) * 10 + c.lIdentMode);
    TearDown();
    SetUp();
    Bus::Description d = Drives(2, c.topology);
    d.p2First = 1;  // a double line: one drive on each port
    OnBus(d);
    Drive(0, CL_SercosDevice::WORKINGMODE_REAL, c.lIdentMode, 1);
    Drive(1, CL_SercosDevice::WORKINGMODE_REAL, c.lIdentMode, 2);
    int iFailed = -1;
    EXPECT_EQ(Through(4, &iFailed), c.lResult) << "phase " << iFailed << ": " << Dump();
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.usQSMD_Topology, c.uwDriverTopology);
    EXPECT_TRUE(Seen(42, "CP1/scan=2"));
    EXPECT_EQ(Seen(213, "Wrong Topology"), c.lResult != 0);
    if (c.lResult != 0) {
      EXPECT_EQ(iFailed, 2);
      EXPECT_TRUE(Seen(42, "CP2/-487"));
      // Nothing connected.
      EXPECT_EQ(m_mgr.Last(EVTPARAMID_CmpOrimSercos3_ConnectSlaves), nullptr);
      continue;
    }
    EXPECT_EQ(Info(), (std::vector<std::string>{"CP0", "CP1/scan=2", "CP2/use=2", "CP3/1 ms", "CP4"}));
    uint16_t uwPhase = 0;
    QSMD_GetPhase(&m_pMaster->m_QSMD_Instance, &uwPhase);
    EXPECT_EQ(uwPhase, 4);
    for (unsigned i = 0; i < 2; i++) {
      EXPECT_EQ(m_bus->slave(i)->idnValue(Sim::S(1002)), 1000000) << i;
      EXPECT_EQ(m_bus->slave(i)->phase(), 4) << i;
      EXPECT_EQ(Recorder(i).nSet, 1) << i;
    }
    EXPECT_TRUE(m_pMaster->m_bCycleWriteCheckArmed);
  }
}

// Phase 2's checks of what the devices connected.
TEST_F(RunUp, ConnectionChecks) {
  // A real device whose slave is not on the bus.
  OnBus(Drives(2));
  Drive(0, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 1);
  Drive(1, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS, 3);
  EXPECT_EQ(Through(2), -409) << Dump();

  // More axes than the hardware allows; the shell variable lets them pass.
  TearDown();
  SetUp();
  OnBus(Drives(2));
  TwoDrivesByTopology();
  for (CL_AxisSercDrv* d : m_mgr.drives) d->m_bConnectedWithHWAxisLimit = 1;
  m_pController->m_iAxisMax = 1;
  EXPECT_EQ(Through(2), -477);
  EXPECT_TRUE(Seen(222, "HW  1/2")) << Dump();
  g_bConSlTest = true;
  EXPECT_EQ(Through(2), 0) << Dump();
  g_bConSlTest = false;

  // The test switch compares recognised and connected slaves.
  TearDown();
  SetUp();
  OnBus(Drives(3));
  TwoDrivesByTopology();
  g_ulKel7TestSwitch1 |= 1u << 19;
  EXPECT_EQ(Through(2), -476);
  EXPECT_TRUE(Seen(222, "CHK 3!=2")) << Dump();
  g_ulKel7TestSwitch1 = 0;
  EXPECT_EQ(Through(4), 0) << Dump();
}

// A slave refusing the transition check of phase 3: with test switch 16
// the IDNs it names are reported one by one.
TEST_F(RunUp, ARefusedTransitionCheckListsTheSlavesIdns) {
  OnBus(Drives(2));
  TwoDrivesByTopology();
  ASSERT_EQ(Through(2), 0) << Dump();
  Sim& s = *m_bus->slave(1);
  s.setCommandFault(Sim::S(127), Sim::CommandFault::Fail);
  // What the drive names as invalid: S-0-0047, P-0-1040.3.1.
  s.setIdnData(Sim::S(21), {0x2F, 0, 0, 0, 0x10, 0x84, 0x01, 0x03});
  g_ulKel7TestSwitch1 |= 1u << 16;
  EXPECT_EQ(Change(3), -1);
  EXPECT_TRUE(Seen(213, "C_SP3=20027")) << Dump();
  EXPECT_TRUE(Seen(51, "ERROR: TransitionCheckCP3 with 2 IDN:")) << Dump();
  EXPECT_TRUE(Seen(51, "ERROR IDN[0]=S-0-47.0.0"));
  EXPECT_TRUE(Seen(51, "ERROR IDN[1]=P-0-1040.3.1"));
  EXPECT_EQ(CountSeen(51, "ERROR IDN["), 2u);
}

// Two slaves at one address which ignore a new one: phase 3 asks them for
// new addresses in list order, past the address a device fixed, and
// wants a new run-up; the third time it gives up.
TEST_F(RunUp, DuplicateAddressesAreReconfiguredTwice) {
  Bus::Description d = Drives(3);
  d.slaves[0].address = 5;
  d.slaves[1].address = 5;
  d.slaves[2].address = 2;
  OnBus(d);
  for (unsigned i = 0; i < 2; i++) {
    Sim::Faults f = m_bus->slave(i)->faults();
    f.ignoreNewAddress = true;
    m_bus->slave(i)->setFaults(f);
  }
  Drive(0, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_SERCOS_ADDRESS, 2);
  for (int32_t lExpected : {-410, -410, -1}) {
    SCOPED_TRACE(lExpected);
    int iFailed = -1;
    EXPECT_EQ(Through(3, &iFailed), lExpected) << Dump();
    EXPECT_EQ(iFailed, 3);
    EXPECT_EQ(m_bus->slave(0)->idnValue(Sim::S(1040)), 1);
    EXPECT_EQ(m_bus->slave(1)->idnValue(Sim::S(1040)), 3);
    // The device's slave keeps the address it is identified by.
    EXPECT_EQ(m_bus->slave(2)->address(), 2);
  }
  EXPECT_EQ(CountSeen(42, "ReconfSercAddr"), 2u);
  EXPECT_EQ(CountSeen(213, "ReconfSercAddr"), 1u);
  EXPECT_EQ(m_pMaster->m_ulReconfRetryCount, 0u);
}

// The slaves' own tasks exist for phases 0 to 4 and before phase 0 (10)
// after phases 0 to 4.
TEST_F(RunUp, SlaveTasksOfUnknownPhasesAreRefused) {
  OnBus(Drives(1));
  struct Case {
    int lPrevious, lPhase;
    const char* pcText;
  };
  for (const Case& c : {Case{7, 10, "ExeTsk P10"}, Case{0, 5, "ExeTsk P5"}, Case{-1, 10, "ExeTsk P10"}}) {
    int32_t l = 0;
    InTask([&] { l = m_pMaster->ExecuteAdditionalSlaveTasks(c.lPrevious, c.lPhase); });
    EXPECT_EQ(l, -467);
    EXPECT_TRUE(Seen(213, "Err -453"));
    EXPECT_TRUE(Seen(213, c.pcText)) << Dump();
    m_vSeen.clear();
  }
  for (const Case& c : {Case{0, 10, ""}, Case{4, 10, ""}, Case{0, 1, ""}, Case{1, 4, ""}}) {
    int32_t l = 1;
    InTask([&] { EXPECT_TRUE(Clocked([&] { l = m_pMaster->ExecuteAdditionalSlaveTasks(c.lPrevious, c.lPhase); })); });
    EXPECT_EQ(l, 0) << c.lPrevious << "/" << c.lPhase;
  }
}
