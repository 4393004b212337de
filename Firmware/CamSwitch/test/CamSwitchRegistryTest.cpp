// A cam switch group booted by the object registry from a configuration,
// in process on the virtual clock and the simulated board: a virtual
// encoder turning at 360 units/s, a logical encoder following it over a
// period of 360, a group, a track on the logical encoder writing bit 3 of
// the board's output group, and a window 100 -> 200. The motion cycle's
// encoder steps run every millisecond as the real-time cycle runs them;
// the FPGA's digital-output register follows the window, ahead by the
// group's switching delay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Addr32.h"
#include "Board.h"
#include "CamTrack.h"
#include "CamTrackContr.h"
#include "CamSwitchGroupContr.h"
#include "CmpIoMgr.h"
#include "CmpOrimBase.h"
#include "CmpStubs.h"
#include "DiagTestDoubles.h"
#include "IoDrvOrim.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "NvramController.h"
#include "NvramSegment.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwIECTaskContr.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwVez.h"
#include "QuorvaneOutGrp.h"
#include "SimBoardFpga.h"
#include "TimeDiff.h"
#include "Vez2.h"
#include "VirtGebContr.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "tickLib.h"

using namespace diagtest;

namespace {

constexpr double kPeriode = 360.0;
constexpr double kVelocity = 360.0;
constexpr int kRate = 4000;
constexpr uint32_t kGroupBit = 1u << 3;

struct Named {
  S_LogicalAddress st;
  const char* pcName;
};
struct Value {
  S_LogicalAddress st;
  const void* pValue;
  uint16_t usSize;
};

// The I/O configuration as the main component's driver enumerates it.
struct ConfigDouble final : public CL_IoDrvOrim {
  int IGetConnectorCount() override { return static_cast<int>(m_vObjects.size()); }
  void ResetConnectorIndex() override { m_iObj = 0; }
  bool GetObjNameWithStLogAdr(S_LogicalAddress* pst, char** ppcName, int* plLength) override {
    if (m_iObj >= m_vObjects.size()) return false;
    const Named& n = m_vObjects[m_iObj++];
    *pst = n.st;
    *ppcName = const_cast<char*>(n.pcName);
    *plLength = static_cast<int>(strlen(n.pcName));
    return m_iObj < m_vObjects.size();
  }
  bool GetObjAndParentObjWithStLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent) override {
    if (m_iObj >= m_vParents.size()) return false;
    *pstObj = m_vParents[m_iObj].first;
    *pstParent = m_vParents[m_iObj].second;
    m_iObj++;
    return m_iObj < m_vParents.size();
  }
  void ResetReadParameterIndex() override { m_iPar = 0; }
  bool GetParameterWithStLogAdr(S_LogicalAddress* pst, void** ppValue, uint16_t* pusSize,
                                uint16_t* pusType) override {
    if (m_iPar >= m_vValues.size()) return false;
    const Value& v = m_vValues[m_iPar++];
    *pst = v.st;
    *ppValue = const_cast<void*>(v.pValue);
    *pusSize = v.usSize;
    *pusType = 7;
    return m_iPar < m_vValues.size();
  }
  ICmpOrim* GetItfRef() override { return this; }
  ICmpIoMgr* GetICmpIoMgrRef() override { return m_pIoMgr; }
  IoExtendedConfiguration* IGetExtendedConfigList() override { return m_vExt.empty() ? nullptr : m_vExt.data(); }
  int IGetExtendedConfigCount() override { return static_cast<int>(m_vExt.size()); }
  ICmpIoMgr* m_pIoMgr = nullptr;
  std::vector<Named> m_vObjects;
  std::vector<std::pair<S_LogicalAddress, S_LogicalAddress>> m_vParents;
  std::vector<IoExtendedConfiguration> m_vExt;
  std::vector<Value> m_vValues;
  size_t m_iObj = 0, m_iPar = 0;
};

struct IoMgrStub : public CmpStubObject<ICmpIoMgr, ITFID_ICmpIoMgr> {
  CMP_STUBS(CMPIOMGR_API)
};
struct IoMgrDouble final : public IoMgrStub {
  IoConfigParameter* IIoMgrConfigGetParameter(IoConfigConnector* p, RTS_UI32 id) override {
    return ::IoMgrConfigGetParameter(p, id);
  }
};

// The extended configuration's records: each connector carries its
// object's logical address, by which the boot names the object.
struct Names {
  explicit Names(const std::vector<Named>& v) : m_vAddr(v.size()), m_aPar(v.size()), m_aConnector(v.size()) {
    for (size_t i = 0; i < v.size(); i++) {
      m_vAddr[i] = v[i].st;
      m_aPar[i] = IoConfigParameter{CL_CmpOrimBase::kParIdLogAdr, 0, 4, 96, PVF_POINTER, 0};
      Addr32From(&m_vAddr[i], &m_aPar[i].dwValue);
      m_aConnector[i].wType = static_cast<RTS_UI16>(m_vAddr[i].ulModuleType);
      m_aConnector[i].pParameterList.set(&m_aPar[i]);
      m_aConnector[i].dwNumOfParameters = 1;
      IoExtendedConfiguration r{};
      strncpy(r.szName, v[i].pcName, sizeof r.szName - 1);
      r.pConnector.set(&m_aConnector[i]);
      m_vExt.push_back(r);
    }
  }
  std::vector<S_LogicalAddress> m_vAddr;
  std::vector<IoConfigParameter> m_aPar;
  std::vector<IoConfigConnector> m_aConnector;
  std::vector<IoExtendedConfiguration> m_vExt;
};

bool g_bRegistryDone = false;

// The main component's side of the registry's start-up, in its own task.
int MainSide(long) {
  while (g_pObjVerwObjektContr == nullptr) taskDelay(10);
  semGive(g_pObjVerwObjektContr->m_pSemErsterZyklus);
  for (int n = 0; n < CL_ObjVerwObjektContr::kPhases; n++) {
    semTake(g_pObjVerwObjektContr->m_pSemPhaseStart[n], WAIT_FOREVER);
    // The output group's device component runs its object's step.
    if (n == 2 && g_pQuorvaneOutGrp != nullptr) g_pQuorvaneOutGrp->InitAfterSetFatherObject();
    semGive(g_pObjVerwObjektContr->m_pSemPhaseEnde[n]);
  }
  return 0;
}

int Registry(long) {
  new CL_ObjVerwObjektContr(0);
  g_bRegistryDone = true;
  return 0;
}

// The motion cycle's encoder steps every millisecond, in the order of the
// real-time cycle; each logical-encoder record is kept.
struct Motion {
  std::vector<tPOS_VEL_TSC> records;
  volatile bool bRun = true;
};

int MotionCycle(_Vx_usr_arg_t a) {
  auto* m = reinterpret_cast<Motion*>(a);
  const int lTicks = kRate / 1000;
  while (m->bRun) {
    taskDelay(lTicks);
    g_pVirtGebContr->Cycle();
    g_pLogGebContr->Cycle();
    auto* p = dynamic_cast<CL_LogGeb*>(g_pLogGebContr->ErmittleInstanzVonLogAdr(0x0D010000));
    if (p == nullptr) continue;
    tPOS_VEL_TSC r{};
    p->GetPosVelTscXchg().Get(r);
    m->records.push_back(r);
  }
  return 0;
}

class CamSwitchRegistry : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    m_sDir = "/tmp/talo4-camregistry-" + std::to_string(getpid());
    std::remove((m_sDir + ".bin").c_str());
    m_board = Board::create(*boardVariant(0), (m_sDir + ".bin").c_str());
    ASSERT_NE(m_board, nullptr);
    m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    // What the board start's PCI search finds.
    m_lSavedBase1 = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_board->windowBase(0x10EE, 0x0302, 1));
    g_iOrimPciFindDeviceMx03 = 0;
    g_iOrimDevBaseAddr2 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_board->nvram()));
    CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
    InTask([this] {
      m_lSavedRate = sysClkRateGet();
      sysClkRateSet(kRate);
      new CL_NvramController();
      g_pNvramController->RegisterSegment(g_iOrimDevBaseAddr2 + 0x60000, 0x20000, 19,
                                          CL_NvramController::kLogAdrBoardNvram, nullptr, nullptr);
      g_pNvramController->At(0)->Reset();
      // A finished previous boot: this one is full.
      const uint16_t uw = 0xF000;
      *g_pNvramController->m_pwNvramBootState = uw;
      *g_pNvramController->m_pwNvramBootStateCRC = CL_ObjVerwBootStatus::Crc(uw);
      new CL_ObjVerwBootStatus();
      g_pObjVerwBootStatus->DetectBootState();
    });
    CL_Vez2::m_bIsStarted = true;
    CL_Vez2::m_bIsActiv = CL_Vez2::m_bIsConfigOK = false;
    g_lCycleHookCount = 1;
  }
  void TearDown() override {
    InTask([this] {
      if (m_tidMotion != 0) taskDelete(m_tidMotion);
      delete g_pObjVerwObjektContr;
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
      delete g_pObjVerwBootStatus;
      delete m_pOut;
      delete m_pDrv;
      sysClkRateSet(m_lSavedRate);
    });
    CL_Vez2::m_bIsStarted = CL_Vez2::m_bIsActiv = CL_Vez2::m_bIsConfigOK = false;
    g_lCycleHookCount = 0;
    g_iOrimDevBaseAddr1 = m_lSavedBase1;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    g_iOrimDevBaseAddr2 = 0;
    m_board.reset();
    delete g_pNvramController;
    std::remove((m_sDir + ".bin").c_str());
    DiagFixture::TearDown();
  }

  std::string m_sDir;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_pFpga = nullptr;
  int32_t m_lSavedBase1 = 0, m_lSavedFind = 0;
  int m_lSavedRate = 60;
  ConfigDouble* m_pDrv = nullptr;
  CL_QuorvaneOutGrp* m_pOut = nullptr;
  TASK_ID m_tidMotion = 0;
};

// The position a record stands for at a time-stamp count, in the period.
double PositionAt(const std::vector<tPOS_VEL_TSC>& v, uint32_t ulTsc) {
  const tPOS_VEL_TSC* pLast = nullptr;
  for (const tPOS_VEL_TSC& r : v)
    if (static_cast<int32_t>(ulTsc - r.ulTsc) >= 0) pLast = &r;
  if (pLast == nullptr) return std::nan("");
  const double dS = static_cast<int32_t>(ulTsc - pLast->ulTsc) * CL_TimeDiff::GetNsPerClock() * 1e-9;
  return CL_CamTrack::Reduce(pLast->dMechRefPos + dS * pLast->dRefVelocity, kPeriode);
}

}  // namespace

TEST_F(CamSwitchRegistry, BootedTrackSwitchesTheBoardOutputAheadByItsDelay) {
  const std::vector<Named> objects = {{{0x8082, 0, 0}, "Controller"}, {{0x800B, 0, 0}, "VEnc"},
                                      {{0x800D, 0, 0}, "LEnc"},       {{0x8033, 0, 0}, "Group"},
                                      {{0x8034, 0, 0}, "Track"},      {{0x8035, 0, 0}, "Window"},
                                      {{0x803E, 0, 0}, "DigOut"}};
  Names names(objects);
  IoMgrDouble ioMgr;
  const double dVelocity = kVelocity, dPeriode = kPeriode, dInterval = 1.0, dOn = 100.0, dOff = 200.0;
  const float fAcceleration = 999999.0f;
  const uint8_t ucOne = 1;
  const int32_t lPositionType = 4;
  const uint16_t uwBitno = 3;
  char acSource[CL_CamTrack::kTextSize] = "LEnc", acDestination[CL_CamTrack::kTextSize] = "DigOut";
  InTask([&] {
    m_pDrv = new ConfigDouble();
    m_pDrv->m_pIoMgr = &ioMgr;
    m_pDrv->m_vObjects = objects;
    m_pDrv->m_vExt = names.m_vExt;
    m_pDrv->m_vParents = {{{0x8034, 0, 0}, {0x8033, 0, 0}}, {{0x8035, 0, 0}, {0x8034, 0, 0}}};
    m_pDrv->m_vValues = {
        {{0x800B, 0, 3}, &dVelocity, 8},   {{0x800B, 0, 4}, &fAcceleration, 4}, {{0x800D, 0, 8}, &dPeriode, 8},
        {{0x8033, 0, 2}, &dInterval, 8},   {{0x8033, 0, 1}, &ucOne, 1},         {{0x8034, 0, 4}, acSource, 64},
        {{0x8034, 0, 15}, &lPositionType, 4}, {{0x8034, 0, 5}, &dPeriode, 8},   {{0x8034, 0, 6}, acDestination, 64},
        {{0x8034, 0, 7}, &uwBitno, 2},     {{0x8034, 0, 1}, &ucOne, 1},         {{0x8035, 0, 3}, &dOn, 8},
        {{0x8035, 0, 4}, &dOff, 8},        {{0x8035, 0, 1}, &ucOne, 1}};
    // The board's output group, as its device component makes it; its
    // name is its connector's in the configuration.
    m_pOut = new CL_QuorvaneOutGrp();
    m_pOut->InitAfterNewObject();
  });
  InTask(
      [] {
        g_bRegistryDone = false;
        taskSpawn("MainLoop", 254, 0, 65536, reinterpret_cast<FUNCPTR>(&MainSide));
        taskSpawn("TskKEl7", 220, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(&Registry));
        for (int i = 0; i < 400 && !g_bRegistryDone; i++) host::vclockAdvance(10);
      },
      100);
  ASSERT_TRUE(g_bRegistryDone);
  EXPECT_STREQ("DigOut", m_pOut->GibName());
  ASSERT_NE(g_pCamTrack[0], nullptr);
  ASSERT_NE(g_pCamSwitchGroup[0], nullptr);
  EXPECT_EQ(g_pCamTrack[0]->m_lState, 0);
  EXPECT_EQ(g_pCamTrack[0]->m_ucEnable, 1);
  EXPECT_EQ(g_pCamSwitchGroup[0]->m_ulTaskIntervalTicks, 4u);
  EXPECT_EQ(g_pCamSwitchGroup[0]->m_ucEnable, 1);
  EXPECT_EQ(g_pCamTrack[0]->m_stAktiv.ulOnDelay, CL_QuorvaneOutGrp::kDelayUs);
  // What the runtime adapter and the diagnosis handler see of the groups.
  int32_t lTicks = 0;
  ASSERT_NE(CL_IoDrvOrim::m_pfnCamSwitchGroupTicks, nullptr);
  EXPECT_TRUE(CL_IoDrvOrim::m_pfnCamSwitchGroupTicks(0, &lTicks));
  EXPECT_EQ(lTicks, 4);
  EXPECT_FALSE(CL_IoDrvOrim::m_pfnCamSwitchGroupTicks(1, &lTicks));
  EXPECT_NE(CL_DiagNeighbours::m_pfnCamSwitchGroupResetDiag, nullptr);

  Motion motion;
  int nDisagree = 0;
  InTask([&] {
    // The program's coupling of the logical encoder to the virtual one.
    ASSERT_EQ(0, g_pLogGebContr->SetMasterEncoder(0x0D010000, 0x0B010000));
    m_tidMotion = taskSpawn("tMotion", 30, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(&MotionCycle),
                            reinterpret_cast<_Vx_usr_arg_t>(&motion));
    // Two and a half revolutions; the track's value agrees with the
    // register after each tick.
    for (int i = 0; i < kRate * 5 / 2; i++) {
      host::vclockAdvance(1);
      uint8_t uc = 0;
      g_pCamTrack[0]->LesePar(12, &uc);
      if (((m_pFpga->digOut() & kGroupBit) != 0) != (uc == 1)) nDisagree++;
    }
    motion.bRun = false;
    host::vclockAdvance(8);
    m_tidMotion = 0;
  });
  EXPECT_EQ(nDisagree, 0);
  ASSERT_GT(motion.records.size(), 2000u);
  // The velocity word's resolution leaves a few thousandths.
  EXPECT_NEAR(motion.records.back().dRefVelocity, kVelocity, 0.01);

  // Up at 100 and down at 200, 100 us early at 360 units/s (0.036), within
  // one pass (1 ms: 0.36) of that position; once each per revolution.
  int nUp = 0, nDown = 0;
  for (const SimBoardFpga::DigOutChange& c : m_pFpga->digOutChanges()) {
    EXPECT_EQ(c.value & ~kGroupBit, 0u);
    const bool bUp = (c.value & kGroupBit) != 0;
    const double dEdge = (bUp ? 100.0 : 200.0) - kVelocity * 100e-6;
    const double dAt = PositionAt(motion.records, static_cast<uint32_t>(c.tsc));
    EXPECT_GE(dAt, dEdge - 1e-6) << (bUp ? "rise" : "fall") << " at tick " << c.tick;
    EXPECT_LT(dAt, dEdge + kVelocity * 1e-3 + 1e-6) << (bUp ? "rise" : "fall") << " at tick " << c.tick;
    (bUp ? nUp : nDown)++;
  }
  EXPECT_GE(nUp, 2);
  EXPECT_LE(nUp, 3);
  EXPECT_GE(nDown, 2);
  EXPECT_LE(nDown, 3);
  EXPECT_TRUE(m_board->takeViolations().empty());
}
