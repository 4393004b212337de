// The slave objects and the slave list: construction, phases, cyclic
// access, identification, the look-ups, the parallel phase tasks and the
// master's bookkeeping with real slaves.
#include "Sercos3Slave.h"

#include <atomic>
#include <cstring>
#include <string>

#include "Sercos3SlaveFixture.h"
#include "semLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

class S3Slave : public S3SlaveBus {
 protected:
  CL_Sercos3Slave* Make(uint16_t uwTopAdr, uint16_t uwSercosAdr, const char* pcSerial = "", const char* pcDevice = "") {
    CL_Sercos3Slave* p = nullptr;
    InTask([&] { p = new CL_Sercos3Slave(m_pMaster, uwTopAdr, uwSercosAdr, m_pMaster->GetErrorController()); });
    std::strncpy(p->m_szSerialNumberController, pcSerial, 80);
    std::strncpy(p->m_szVendorDeviceId, pcDevice, 40);
    return p;
  }
  void Add(CL_Sercos3Slave* p) { ASSERT_EQ(m_pMaster->AddSlave(p), 0); }
};

TEST(S3SlaveVersion, VersionTextsToNumbers) {
  struct Case {
    const char* pcText;
    int32_t lValue;
  } const aCases[] = {
      {"01.05", 105},         {"V01.02.03.04", 1020304}, {"V01.02.03.A4", -1}, {"V01.05", -1},
      {"V00.99.99.99", 999999}, {"", -1},                {"1.100", -1},        {"V01.A2.03.04", -1},
      // Only the first 24 characters count.
      {"V02.03.04.05 and a long tail of text", 2030405},
  };
  for (const Case& c : aCases) EXPECT_EQ(CL_Sercos3Slave::VersionToInt32(c.pcText), c.lValue) << c.pcText;
}

TEST_F(S3Slave, ConstructionChoosesTheTypeAndTheRequestRecord) {
  CL_Sercos3Slave* p0 = Make(0, 5);
  EXPECT_EQ(p0->m_lSlaveType, CL_Sercos3Slave::SERCOS_SLAVETYPE_INACTIVE);
  EXPECT_EQ(p0->m_pQSMD_svcMacro, nullptr);
  EXPECT_EQ(p0->m_lPhase, -1);
  EXPECT_EQ(p0->m_wAtConnectionIndex, -1);
  EXPECT_EQ(p0->m_wMdtConnectionIndex, -1);
  EXPECT_EQ(p0->ServiceTransferTimeoutGet(), 100);
  EXPECT_EQ(p0->m_ulMaxCommandExecutionCycles, 60000u);
  CL_Sercos3Slave* p3 = Make(3, 7);
  EXPECT_EQ(p3->m_lSlaveType, CL_Sercos3Slave::SERCOS_SLAVETYPE_ACTIVE);
  EXPECT_EQ(p3->m_pQSMD_svcMacro, &m_pMaster->m_arSvcMacro[2]);
  Messages();
  CL_Sercos3Slave* pNone = nullptr;
  InTask([&] { pNone = new CL_Sercos3Slave(nullptr, 4, 4, m_pMaster->GetErrorController()); });
  EXPECT_EQ(pNone->m_lSlaveType, CL_Sercos3Slave::SERCOS_SLAVETYPE_INACTIVE);
  EXPECT_EQ(pNone->m_pQSMD_svcMacro, nullptr);
  const auto v = Messages();
  EXPECT_TRUE(Has(v, "Err -468")) << ::testing::PrintToString(v);
  EXPECT_TRUE(Has(v, "pSercos3"));
  InTask([&] {
    delete p0;
    delete p3;
    delete pNone;
  });
}

TEST_F(S3Slave, PhaseChangesByType) {
  CL_Sercos3Slave* p = Make(1, 1);
  Messages();
  EXPECT_EQ(p->ChangePhase(5), 0);
  EXPECT_EQ(p->m_lPhase, 5);
  auto v = Messages();
  EXPECT_TRUE(Has(v, "Err -461"));
  EXPECT_TRUE(Has(v, "Unhand Phase5"));
  EXPECT_EQ(p->ChangePhase(3), 0);
  EXPECT_EQ(p->m_lPhase, 3);
  EXPECT_TRUE(Messages().empty());
  p->m_lSlaveType = 6;
  EXPECT_EQ(p->ChangePhase(2), 0);
  EXPECT_EQ(p->m_lPhase, 3);
  v = Messages();
  EXPECT_TRUE(Has(v, "Err -463"));
  EXPECT_TRUE(Has(v, "Unhand Sl Type"));  // the controller keeps 14 characters
  p->m_lSlaveType = CL_Sercos3Slave::SERCOS_SLAVETYPE_DISABLED;
  EXPECT_EQ(p->ChangePhase(2), 0);
  EXPECT_EQ(p->m_lPhase, 3);
  p->m_lSlaveType = CL_Sercos3Slave::SERCOS_SLAVETYPE_VIRTUAL;
  EXPECT_EQ(p->ChangePhase(7), 0);
  EXPECT_EQ(p->m_lPhase, 7);
  EXPECT_TRUE(Messages().empty());
  InTask([&] { delete p; });
}

TEST_F(S3Slave, CyclicAccessStaysInsideTheConnection) {
  CL_Sercos3Slave* p = Make(2, 2);
  uint16_t auwAt[4] = {0x11, 0x22, 0x33, 0x44};
  uint16_t auwMdt[3] = {0x0002, 0, 0};
  EXPECT_EQ(p->GetAtCyclicDataRef(0), 0);
  EXPECT_EQ(p->GetAtManagementRef(), nullptr);
  p->m_wAtConnectionIndex = 4;
  p->m_wMdtConnectionIndex = 5;
  m_pMaster->m_arATMgmt[4] = {reinterpret_cast<uint8_t*>(auwAt), 6};
  m_pMaster->m_arMDTMgmt[5] = {reinterpret_cast<uint8_t*>(auwMdt), 6};
  EXPECT_EQ(p->GetAtManagementRef(), &m_pMaster->m_arATMgmt[4]);
  EXPECT_EQ(p->GetAtCyclicDataRef(-1), 0);
  EXPECT_EQ(p->GetAtCyclicDataRef(0), 0x33);
  EXPECT_EQ(p->GetAtCyclicDataRef(1), 0x44);
  EXPECT_EQ(p->GetAtCyclicDataRef(2), 0);
  p->CycleWrite();
  EXPECT_EQ(auwMdt[0], 0x0001);
  p->CycleWrite();
  EXPECT_EQ(auwMdt[0], 0x0003);
  EXPECT_EQ(auwMdt[1], 0);
  m_pMaster->m_QSMD_Instance.arDevStatus[1] = 0x1234;
  EXPECT_EQ(p->GetDeviceStatusWord(), 0x1234);
  EXPECT_EQ(p->Identify(true), 0u);
  EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[1] & 0x8000, 0x8000);
  EXPECT_EQ(p->GetDeviceCtrlWord() & 0x8000, 0x8000);
  EXPECT_EQ(p->Identify(false), 0u);
  EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[1] & 0x8000, 0);
  // Before the profiles are read (phase 2) the slave has none.
  EXPECT_FALSE(p->TestSCP(0x80));
  EXPECT_EQ(p->GetDeviceLogAdr(), 0);
  InTask([&] { delete p; });
}

TEST_F(S3Slave, ListLookUps) {
  CL_Sercos3SlaveList& l = *list();
  int32_t lCount = 99;
  EXPECT_EQ(l.FindBySercosAddress(7, &lCount), nullptr);
  EXPECT_EQ(lCount, 0);
  T_Sercos3SlaveListFind f{};
  f.lKind = 2;
  f.lCount = 99;
  EXPECT_EQ(l.Find(&f), nullptr);
  EXPECT_EQ(f.lCount, 0);
  f.lKind = 1;
  f.lCount = 99;
  EXPECT_EQ(l.Find(&f), nullptr);
  EXPECT_EQ(f.lCount, 0);  // an empty list answers before the kind is looked at

  CL_Sercos3Slave* a = Make(1, 7, "SN-A", "SD-100");
  CL_Sercos3Slave* b = Make(2, 7, "SN-B", "SIO-16");
  CL_Sercos3Slave* c = Make(3, 9, "SN-C", "SD-200");
  Add(a);
  Add(b);
  Add(c);
  EXPECT_EQ(l.FindBySercosAddress(7), a);
  lCount = 0;
  EXPECT_EQ(l.FindBySercosAddress(7, &lCount), b);
  EXPECT_EQ(lCount, 2);
  EXPECT_EQ(l.FindByTopologicalAddress(3), c);
  EXPECT_EQ(l.FindBySerialNumberController("SN-B"), b);
  lCount = 99;
  EXPECT_EQ(l.FindBySerialNumberController("SN-X", &lCount), nullptr);
  EXPECT_EQ(lCount, 0);
  EXPECT_EQ(l.FindBySerialNumberMotor("SN-A"), nullptr);
  EXPECT_EQ(l.Examine(0x1234), a);
  EXPECT_EQ(l.ExNext(0, a), b);
  EXPECT_EQ(l.ExNext(0, c), nullptr);
  EXPECT_EQ(l.ExNext(0, nullptr), nullptr);

  struct Case {
    int32_t lKind;
    uint16_t uwTop, uwSercos;
    const char* pcSerial;
    bool bCheck;
    const char* pcDevice;
    CL_Sercos3Slave* pWant;
    int32_t lCount, lError;
  } const aCases[] = {
      {1, 0, 0, nullptr, false, nullptr, nullptr, 77, -1},
      {2, 2, 0, nullptr, false, nullptr, b, 1, 0},
      {2, 2, 0, nullptr, true, "SD-", nullptr, 0, 0},
      {2, 1, 0, nullptr, true, "SD-", a, 1, 0},
      {4, 0, 7, nullptr, false, nullptr, b, 2, 0},
      {4, 0, 7, nullptr, true, "SD-", a, 1, 0},
      {0, 0, 0, "SN-C", false, nullptr, c, 1, 0},
  };
  for (const Case& k : aCases) {
    SCOPED_TRACE(k.lKind);
    T_Sercos3SlaveListFind r{};
    r.lKind = k.lKind;
    r.lCount = 77;
    r.uwTopologicalAddress = k.uwTop;
    r.uwSercosAddress = k.uwSercos;
    r.pszSerialNumberController = const_cast<char*>(k.pcSerial);
    r.bCheckDeviceType = k.bCheck;
    r.pszDeviceType = const_cast<char*>(k.pcDevice);
    r.lDeviceTypeLength = k.pcDevice != nullptr ? static_cast<int32_t>(std::strlen(k.pcDevice)) : 0;
    EXPECT_EQ(l.Find(&r), k.pWant);
    EXPECT_EQ(r.lCount, k.lCount);
    EXPECT_EQ(r.lError, k.lError);
  }
  EXPECT_EQ(l.GetTotalMDTRealTimeDataSize(), 6u);
  uint16_t auw[5] = {};
  b->m_wMdtConnectionIndex = 0;
  m_pMaster->m_arMDTMgmt[0] = {reinterpret_cast<uint8_t*>(auw), 10};
  EXPECT_EQ(l.GetTotalMDTRealTimeDataSize(), 16u);
}

// A slave that notes which of its phase tasks ran.
class NotingSlave : public CL_Sercos3Slave {
 public:
  explicit NotingSlave(CL_Sercos3* p) : CL_Sercos3Slave(p, 1, 1, p->GetErrorController()) {}
  int32_t TasksBeforePhase0(int32_t lPrevious) override { return Note("B", lPrevious); }
  int32_t TasksPhase0(int32_t lPrevious) override { return Note("0", lPrevious); }
  int32_t TasksPhase1() override { return Note("1", -1); }
  int32_t TasksPhase2() override { return Note("2", -1); }
  int32_t TasksPhase3() override { return Note("3", -1); }
  int32_t TasksPhase4() override { return Note("4", -1); }
  int32_t Note(const char* pc, int32_t lPrevious) {
    m_s += pc;
    if (lPrevious >= 0) m_s += std::to_string(lPrevious);
    return -static_cast<int32_t>(m_s.size());
  }
  std::string m_s;
};

// The phase dispatch: phase 10 stands for the step before phase 0;
// phases without work keep the last result.
TEST_F(S3Slave, PhaseDispatch) {
  InTask([&] {
    NotingSlave s(m_pMaster);
    std::strcpy(s.m_szFW_Version, "x");
    struct Case {
      int32_t lPhase;
      const char* pcNoted;
      int32_t lResult;
    } const aCases[] = {
        {10, "B7", -2}, {0, "B707", -4}, {1, "B7071", -5}, {3, "B70713", -6}, {4, "B707134", -7}, {5, "B707134", -7},
        {11, "B707134", -7},
    };
    for (const Case& c : aCases) {
      s.ExecuteAdditionalTasks(7, c.lPhase);
      EXPECT_EQ(s.m_s, c.pcNoted) << c.lPhase;
      EXPECT_EQ(s.GetTaskResult(), c.lResult) << c.lPhase;
    }
    // Phase 0's own share forgets the identity first.
    EXPECT_STREQ(s.m_szFW_Version, "");
  });
}

// ---- Parallel phase tasks ----------------------------------------------------------

struct SpawnLog {
  std::vector<std::string> names;
  std::vector<int> priorities;
  int iFailAt = -1;  // the call that fails, counted from 0
};
SpawnLog* g_pSpawnLog = nullptr;

TASK_ID RecordingSpawn(const char* pcName, int iPriority, int iOptions, size_t uStack, FUNCPTR pEntry, _Vx_usr_arg_t a1,
                       _Vx_usr_arg_t a2, _Vx_usr_arg_t a3, _Vx_usr_arg_t a4) {
  const int i = static_cast<int>(g_pSpawnLog->names.size());
  g_pSpawnLog->names.push_back(pcName);
  g_pSpawnLog->priorities.push_back(iPriority);
  if (i == g_pSpawnLog->iFailAt) return TASK_ID_ERROR;
  return taskSpawn(pcName, iPriority, iOptions, uStack, pEntry, a1, a2, a3, a4);
}

// A slave whose phase-4 task gives a chosen result, or waits on a gate.
class TaskSlave : public CL_Sercos3Slave {
 public:
  TaskSlave(CL_Sercos3* p, uint16_t uw, int32_t lResult, SEM_ID pGate = nullptr)
      : CL_Sercos3Slave(p, uw, uw, p->GetErrorController()), m_lResult(lResult), m_pGate(pGate) {}
  int32_t TasksPhase4() override {
    if (m_pGate != nullptr) semTake(m_pGate, WAIT_FOREVER);
    m_bRan = true;
    return m_lResult;
  }
  int32_t m_lResult;
  SEM_ID m_pGate;
  std::atomic<bool> m_bRan{false};
};

class S3ParallelTasks : public S3Slave {
 protected:
  void SetUp() override {
    S3Slave::SetUp();
    g_pSpawnLog = &m_log;
    CL_Sercos3SlaveList::m_pfnSpawn = &RecordingSpawn;
  }
  void TearDown() override {
    CL_Sercos3SlaveList::m_pfnSpawn = m_pfnSaved;
    g_pSpawnLog = nullptr;
    S3Slave::TearDown();
  }
  // Runs the phase tasks from a task of priority 200 while the clock
  // moves; the result, and the ticks it took.
  int32_t Parallel(int32_t lPhase, uint64_t* pullTicks = nullptr, unsigned uMaxTicks = 5000) {
    int32_t lResult = 12345;
    const uint64_t ullStart = tickGet();
    EXPECT_TRUE(Clocked([&] { lResult = list()->ExecuteAdditionalTasksInParallel(lPhase - 1, lPhase); }, uMaxTicks));
    if (pullTicks != nullptr) *pullTicks = tickGet() - ullStart;
    return lResult;
  }
  SpawnLog m_log;
  CL_Sercos3SlaveList::SpawnFunction m_pfnSaved = CL_Sercos3SlaveList::m_pfnSpawn;
};

TEST_F(S3ParallelTasks, AnEmptyListStartsNoTask) {
  InTask([&] {
    uint64_t ull = 99;
    EXPECT_EQ(Parallel(2, &ull), 0);
    EXPECT_LE(ull, 1u);
  });
  EXPECT_TRUE(m_log.names.empty());
}

TEST_F(S3ParallelTasks, OneTaskPerSlaveNamedByPhaseAndAddress) {
  for (uint16_t uw = 1; uw <= 3; ++uw) Add(Make(uw, uw));
  InTask([&] { EXPECT_EQ(Parallel(2), 0); });
  EXPECT_EQ(m_log.names, (std::vector<std::string>{"TskSerc201", "TskSerc202", "TskSerc203"}));
  EXPECT_EQ(m_log.priorities, (std::vector<int>{251, 251, 251}));
  // Phase 2 without an open channel: every identification read fails, the
  // texts stay empty and the task still succeeds.
  for (CL_Sercos3Slave* p = list()->Examine(); p != nullptr; p = list()->ExNext(0, p)) {
    EXPECT_EQ(p->GetTaskResult(), 0);
    EXPECT_STREQ(p->m_szFW_Version, "");
  }
}

TEST_F(S3ParallelTasks, TheFirstFailingSlaveGivesTheResult) {
  InTask([&] {
    Add(new TaskSlave(m_pMaster, 1, 0));
    Add(new TaskSlave(m_pMaster, 2, -5));
    Add(new TaskSlave(m_pMaster, 3, -7));
    EXPECT_EQ(Parallel(4), -5);
  });
}

// A spawn that fails counts its slave down, so the run-up does not wait
// the full 600 s, and the failure is the result even when the started
// tasks succeed.
TEST_F(S3ParallelTasks, AFailedSpawnIsCountedDownAndReported) {
  m_log.iFailAt = 1;
  InTask([&] {
    for (uint16_t uw = 1; uw <= 3; ++uw) Add(new TaskSlave(m_pMaster, uw, 0));
    Messages();
    uint64_t ull = 0;
    EXPECT_EQ(Parallel(4, &ull), CL_Sercos3SlaveList::kErrSpawn);
    EXPECT_LT(ull, 100u);
  });
  const auto v = Messages();
  EXPECT_TRUE(Has(v, "Err -447"));
  EXPECT_TRUE(Has(v, "TaskSp 2"));
  EXPECT_FALSE(Has(v, "-466"));
  EXPECT_TRUE(static_cast<TaskSlave*>(list()->FindByTopologicalAddress(3))->m_bRan);
}

// A task that never ends: the wait gives up after 600 s with -466, the
// slaves' results stand, and the task ending later finds its shared
// record still alive.
TEST_F(S3ParallelTasks, ATaskThatNeverEndsTimesOutAfterSixHundredSeconds) {
  SEM_ID pGate = nullptr;
  TaskSlave* pHanging = nullptr;
  InTask([&] {
    pGate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    Add(new TaskSlave(m_pMaster, 1, 0));
    pHanging = new TaskSlave(m_pMaster, 2, 0, pGate);
    Add(pHanging);
    Messages();
    uint64_t ull = 0;
    const unsigned uLimit = 600u * static_cast<unsigned>(sysClkRateGet());
    EXPECT_EQ(Parallel(4, &ull, uLimit + 100), 0);
    EXPECT_GE(ull, uLimit);
    EXPECT_FALSE(pHanging->m_bRan);
    semGive(pGate);
    host::vclockAdvance(5);
    EXPECT_TRUE(pHanging->m_bRan);
  });
  const auto v = Messages();
  EXPECT_TRUE(Has(v, "Err -466"));
  EXPECT_TRUE(Has(v, "AllTasksExit"));
  EXPECT_FALSE(Has(v, "Err -469"));
  InTask([&] {
    m_pMaster->RemoveAndDeleteSlaves();
    semDelete(pGate);
  });
}

// A task that finds the counter at 0 reports it and still gives the lock
// back, so the others are not held up.
TEST_F(S3ParallelTasks, ACounterAlreadyZeroGivesTheLockBack) {
  InTask([&] {
    TaskSlave s(m_pMaster, 1, 0);
    SEM_ID pLock = semBCreate(SEM_Q_FIFO, SEM_FULL);
    SEM_ID pExit = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    uint32_t ulCounter = 0;
    Messages();
    S3SlaveTasks(&s, 3, 4, ulCounter, pLock, pExit);
    EXPECT_EQ(ulCounter, 0u);
    EXPECT_EQ(semTake(pLock, NO_WAIT), OK);
    EXPECT_NE(semTake(pExit, NO_WAIT), OK);
    const auto v = Messages();
    EXPECT_TRUE(Has(v, "Err -474"));
    EXPECT_TRUE(Has(v, "counter <= 0"));
    ulCounter = 1;
    semGive(pLock);
    S3SlaveTasks(&s, 3, 4, ulCounter, pLock, pExit);
    EXPECT_EQ(ulCounter, 0u);
    EXPECT_EQ(semTake(pExit, NO_WAIT), OK);
    semDelete(pLock);
    semDelete(pExit);
  });
}

// ---- The master's bookkeeping ---------------------------------------------------------

TEST_F(S3Slave, MasterBookkeepingWithSlaves) {
  CL_Sercos3Slave* a = Make(1, 1);
  CL_Sercos3Slave* b = Make(2, 2);
  Add(a);
  Add(b);
  EXPECT_EQ(m_pMaster->GetSlaveFromTAdr(2), b);
  EXPECT_EQ(m_pMaster->ExamineSlave(0), a);
  EXPECT_EQ(m_pMaster->ExNextSlave(0, a), b);
  m_pMaster->m_lPhase = 1;
  CL_Sercos3Slave* c = Make(3, 3);
  EXPECT_EQ(m_pMaster->AddSlave(c), -417);
  m_pMaster->m_lPhase = 2;
  Messages();
  EXPECT_EQ(m_pMaster->RemoveSlave(a), -417);
  auto v = Messages();
  EXPECT_TRUE(Has(v, "RemSl,P2"));
  EXPECT_EQ(m_pMaster->RemoveAndDeleteSlaves(), -417);
  EXPECT_EQ(list()->Count(), 2);
  m_pMaster->m_lPhase = 0;
  InTask([&] {
    EXPECT_EQ(m_pMaster->InitSlaves(), 0);
    // Every gate starts closed.
    for (CL_Sercos3Slave* p : {a, b}) {
      EXPECT_NE(p->m_pServiceChannelSem, nullptr);
      EXPECT_NE(p->m_pServiceTransferMsgQueue, nullptr);
      EXPECT_NE(p->ServiceChannelReserve(NO_WAIT), 0);
    }
    EXPECT_EQ(m_pMaster->ServiceChannelEnable(), 0);
    EXPECT_TRUE(m_pMaster->m_bServiceChannelEnabled);
    EXPECT_EQ(m_pMaster->ServiceChannelReserveAll(), 0);
    EXPECT_EQ(m_pMaster->ServiceChannelReleaseAll(), 0);
    EXPECT_EQ(m_pMaster->ServiceChannelDisable(), 0);
    EXPECT_FALSE(m_pMaster->m_bServiceChannelEnabled);
    EXPECT_NE(a->ServiceChannelReserve(NO_WAIT), 0);
    // Closed channels: reserving them all waits 10 s for each and fails.
    int32_t lReserve = 0;
    EXPECT_TRUE(Clocked([&] { lReserve = m_pMaster->ServiceChannelReserveAll(); }, 30000));
    EXPECT_EQ(lReserve, -469);
    EXPECT_EQ(m_pMaster->RemoveAndDeleteSlaves(), 0);
    EXPECT_EQ(list()->Count(), 0);
    EXPECT_EQ(m_pMaster->GetSlaveFromTAdr(1), nullptr);
    delete c;
  });
}

}  // namespace
