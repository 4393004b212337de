// The user generator on the real event manager: its event number from
// the axis's address, the event created once, a test function block
// registered as callback through the manager's IEC call, posted every
// cycle with the reference and acceleration, and unregistered when it
// ends, when a new job starts or when it gives no number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "DriveTestDrive.h"
#include "SgUser.h"
#include "TestIecPouCallContr.h"
// The runtime's headers after the firmware's (their result macros).
#include "CmpMemPool.h"
#include "CmpOrimTestDoubles.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

namespace {

// ---- the IEC side: a function block with the event-callback interface

// The instance: its interface word at offset 4 points to the method table
// {offset of that word, cell of the event method}.
struct FbInstance {
  RTS_UI32 header;
  Ptr32<RTS_UI32> itf;
};
FbInstance g_fbA, g_fbB;
RTS_UI32 g_tableA[2], g_tableB[2];
RTS_UI32 g_cells[2];

struct Call {
  RTS_UI32 ulInstance;
  EventParam param;
  S_SgUserEventData seen;  // as the callback found the block
};
std::vector<Call> g_calls;
// What the callback does to the block in its n-th call (from 1).
std::function<void(S_SgUserEventData&, int)> g_act;

void FbEvent(void* pBlock) {
  const RTS_UI32* b = static_cast<const RTS_UI32*>(pBlock);
  const EventParam* p = reinterpret_cast<const EventParam*>(static_cast<uintptr_t>(b[1]));
  S_SgUserEventData* pData = static_cast<S_SgUserEventData*>(p->pParamData.get());
  g_calls.push_back({b[0], *p, *pData});
  if (g_act) g_act(*pData, static_cast<int>(g_calls.size()));
}

RTS_UI32 Low(const void* p) { return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p)); }

void SetUpFb(FbInstance* fb, RTS_UI32* table, RTS_UI32* cell) {
  *cell = Low(reinterpret_cast<void*>(&FbEvent));
  table[0] = 4;
  table[1] = Low(cell);
  fb->itf.set(table);
}

// ---- the runtime around the generator

// The component manager's by-name lookup, over the loaded event manager.
struct ExportCM final : public orimtest::CMStub {
  RTS_RESULT ICMGetAPI(const char* pszName, RTS_VOID_FCTPTR* ppf, RTS_UI32) override {
    *ppf = testcm::Export(CMPID_CmpEventMgr, pszName);
    return *ppf != nullptr ? ERR_OK : ERR_FAILED;
  }
};

// An event manager that refuses to create events, the rest real.
struct RefusingEventMgr final : public orimtest::EventStub {
  RTS_HANDLE IEventCreate(RTS_UI32, CMPID, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return RTS_INVALID_HANDLE;
  }
};

class UserAxis : public CL_Axis {
 public:
  explicit UserAxis(uint32_t ulType, uint32_t ulInstance)
      : CL_Axis(S_LogicalAddress{ulType, ulInstance, 0}, 0xE6, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// One axis with its drive and user generator, on the heap (firmware
// memory: IEC code reaches the block by a 32-bit address).
struct Rig {
  explicit Rig(uint32_t ulType = 0x8066, uint32_t ulInstance = 1)
      : axis(ulType, ulInstance), drive(&axis), user(&axis) {
    axis.m_pDriveOrim = &drive;
    user.Init(&axis);
  }
  double Ref() { return *drive.GetRefPositionRef(); }
  UserAxis axis;
  drivetest::TestDrive drive;
  CL_SgUser user;
};

int Registered(RTS_UI32 ulEventId) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = EventOpen(ulEventId, CL_SgUser::kProvider, &r);
  return r == ERR_OK ? EventRegisteredCallbacks(h, nullptr) : -1;
}

class SgUser : public diagtest::DiagFixture {
 protected:
  void SetUp() override {
    diagtest::DiagFixture::SetUp();
    g_calls.clear();
    g_act = nullptr;
    SetUpFb(&g_fbA, g_tableA, &g_cells[0]);
    SetUpFb(&g_fbB, g_tableB, &g_cells[1]);
    InTask([this] {
      testcm::Reset();
      ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                                      CmpEventMgr__Entry}));
      testcm::CallHook(CH_INIT_SYSTEM);
      testcm::CallHook(CH_INIT);
      m_pDrvBefore = g_pCIoDrvOrim;
      m_pDrv = new orimtest::DrvDouble();
      m_pDrv->m_pCM = &m_cm;
      m_pDrv->m_pEventMgr = testcm::Get<ICmpEventMgr>(CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
      g_pCIoDrvOrim = m_pDrv;
    });
  }
  void TearDown() override {
    InTask([this] {
      g_pCIoDrvOrim = m_pDrvBefore;
      delete m_pDrv;
      testcm::CallHook(CH_EXIT, 0, 0, true);
    });
    diagtest::DiagFixture::TearDown();
  }
  // A rig whose generator has created its event.
  Rig* Ready(uint32_t ulType = 0x8066, uint32_t ulInstance = 1) {
    Rig* p = new Rig(ulType, ulInstance);
    EXPECT_EQ(p->user.Initialize(), 0);
    EXPECT_TRUE(diagtest::TakeMessages().empty());
    return p;
  }
  static S_MJobUserRefGeneratorStart Job(FbInstance& fb) { return S_MJobUserRefGeneratorStart{&fb.itf}; }

  ExportCM m_cm;
  orimtest::DrvDouble* m_pDrv = nullptr;
  CL_IoDrvOrim* m_pDrvBefore = nullptr;
};

// The axis's event as IEC code opens it.
constexpr RTS_UI32 kEvent66_1 = 0x10000000 | (2 * 1024 + 1);

}  // namespace

TEST(SgUserEvent, NumberFollowsTheObjectTypeAndInstance) {
  struct Case {
    uint32_t ulType;
    uint32_t ulInstance;
    uint16_t uwEvent;
  } cases[] = {
      {0x8084, 0, 0x0000},
      {0x8084, 1, 0x0001},
      {0x8084, 0x401, 0xFFFF},
      {0x8097, 1, 0x0401},
      {0x66, 1023, 3071},
      {0x8087, 2, 3 * 1024 + 2},
      {0x808C, 0, 4 * 1024},
      {0x8094, 7, 5 * 1024 + 7},
      {0x8041, 0, 0xFFFF},
      {0x8066, 1024, 0xFFFF},
      // Only the low 8 bits name the type.
      {0x12345666, 5, 2 * 1024 + 5},
  };
  for (const Case& c : cases) {
    S_LogicalAddress st{c.ulType, c.ulInstance, 0};
    EXPECT_EQ(CL_SgUser::GetEventFromLogicalAddress(&st), c.uwEvent) << std::hex << c.ulType << " " << c.ulInstance;
  }
  EXPECT_EQ(CL_SgUser::GetEventFromLogicalAddress(nullptr), 0xFFFF);
  EXPECT_EQ(CL_SgUser::getModuleTypeID(0x97), 1);
  EXPECT_EQ(CL_SgUser::getModuleTypeID(0x41), 65535);
}

// Every way to miss the event: diagnosis 309 at 0x39000000, -1, and the
// generator writes nothing and keeps its state.
TEST_F(SgUser, WithoutEventInitializeReportsAndCycleWritesNothing) {
  InTask([this] {
    RefusingEventMgr refusing;
    struct Case {
      const char* pcName;
      uint32_t ulType;
      ICmpEventMgr* pMgr;
    } cases[] = {
        {"no event manager", 0x8066, nullptr},
        {"unknown type", 0x8041, m_pDrv->m_pEventMgr},
        {"creation refused", 0x8066, &refusing},
    };
    ICmpEventMgr* pReal = m_pDrv->m_pEventMgr;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcName);
      m_pDrv->m_pEventMgr = c.pMgr;
      Rig* p = new Rig(c.ulType, 1);
      diagtest::TakeMessages();
      EXPECT_EQ(p->user.Initialize(), -1);
      std::vector<S_DiagMessage> v = diagtest::TakeMessages();
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].lCode, CL_SgUser::kDiagNoEvent);
      EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource), 0x39000000);
      EXPECT_FALSE(p->user.HasEvent());
      *p->drive.GetRefPositionRef() = 3.0;
      p->user.m_lState = 7;
      EXPECT_EQ(p->user.Cycle(), 7);
      EXPECT_EQ(p->Ref(), 3.0);
      S_MJobUserRefGeneratorStart job = Job(g_fbA);
      m_pDrv->m_pEventMgr = pReal;
      // The start finds nothing to register on.
      EXPECT_NE(p->user.Start(&job), 0);
      EXPECT_EQ(p->Ref(), 3.0);
      EXPECT_TRUE(g_calls.empty());
      delete p;
    }
  });
}

// The callbacks of the Part's table, through the real manager.
TEST_F(SgUser, CallbackComputesTheReferenceUntilItEnds) {
  InTask([this] {
    struct Case {
      const char* pcName;
      std::function<void(S_SgUserEventData&, int)> act;
      std::vector<int32_t> vCycles;  // the answers of the cycles after the start
      double dRefDelta;
    } cases[] = {
        {"ends at once", [](S_SgUserEventData& d, int) { d.m_bContinue = 0; }, {}, 0.0},
        {"ten steps of 0.5",
         [](S_SgUserEventData& d, int n) {
           d.m_dRefPos += 0.5;
           if (n == 10) d.m_bContinue = 0;
         },
         {1, 1, 1, 1, 1, 1, 1, 1, 0},
         5.0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcName);
      Rig* p = Ready();
      *p->drive.GetRefPositionRef() = 12.25;
      g_calls.clear();
      g_act = c.act;
      S_MJobUserRefGeneratorStart job = Job(g_fbA);
      ASSERT_EQ(p->user.Start(&job), 0);
      ASSERT_EQ(g_calls.size(), 1u);
      EXPECT_EQ(g_calls[0].seen.m_bFirstCall, 1);
      EXPECT_EQ(g_calls[0].seen.m_bContinue, 1);
      EXPECT_EQ(g_calls[0].seen.m_dRefPos, 12.25);
      EXPECT_EQ(p->user.m_lState, c.vCycles.empty() ? 0 : 1);
      std::vector<int32_t> v;
      while (v.size() < 100 && (v.empty() || v.back() == 1) && p->user.m_lState == 1) v.push_back(p->user.Cycle());
      EXPECT_EQ(v, c.vCycles);
      EXPECT_EQ(g_calls.size(), 1 + c.vCycles.size());
      for (size_t i = 1; i < g_calls.size(); i++) EXPECT_EQ(g_calls[i].seen.m_bFirstCall, 0) << i;
      EXPECT_DOUBLE_EQ(p->Ref(), 12.25 + c.dRefDelta);
      // Ended: unregistered, and a further cycle reaches no callback.
      EXPECT_EQ(Registered(kEvent66_1), 0);
      EXPECT_EQ(p->user.m_bRegistered, 0);
      const size_t lCalls = g_calls.size();
      EXPECT_EQ(p->user.Cycle(), 0);
      EXPECT_EQ(g_calls.size(), lCalls);
      delete p;
    }
  });
}

// The posted record and the instance the block method gets.
TEST_F(SgUser, PostedRecordNamesTheAxisEventAndTheBlock) {
  InTask([this] {
    Rig* p = new Rig();
    ASSERT_EQ(p->user.Initialize(), 0);
    g_act = [](S_SgUserEventData& d, int) { d.m_bContinue = 0; };
    S_MJobUserRefGeneratorStart job = Job(g_fbA);
    ASSERT_EQ(p->user.Start(&job), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    const EventParam& e = g_calls[0].param;
    EXPECT_EQ(e.ulEvent, kEvent66_1);
    EXPECT_EQ(e.ulProvider, 8215u);
    EXPECT_EQ(e.usParamKind, 8);
    EXPECT_EQ(e.usParamVersion, 1);
    EXPECT_EQ(e.pParamData.get(), static_cast<S_SgUserEventData*>(&p->user));
    EXPECT_EQ(g_calls[0].ulInstance, Low(&g_fbA));
    delete p;
  });
}

// RefAcc reaches the MDT acceleration word only in the job's mode 1.
TEST_F(SgUser, AccelerationIsWrittenInExternalModeOnly) {
  InTask([this] {
    struct Case {
      E_REF_ACCELERATION_MODE eMode;
      int32_t lWord;
    } cases[] = {{REF_ACCELERATION_MODE_EXTERNAL, static_cast<int32_t>(2000.0 * 3.7)},
                 {REF_ACCELERATION_MODE_INTERNAL, 11}};
    for (const Case& c : cases) {
      Rig* p = new Rig();
      ASSERT_EQ(p->user.Initialize(), 0);
      p->drive.m_dAccUnitsToDrive = 3.7;
      p->drive.m_dAccDriveToUnits = 0.5;
      p->drive.m_lRefAccWord = 11;
      p->drive.SetRefAccelerationMode(c.eMode);
      g_calls.clear();
      g_act = [](S_SgUserEventData& d, int) {
        d.m_dRefAcc = 2000.0;
        d.m_bContinue = 0;
      };
      S_MJobUserRefGeneratorStart job = Job(g_fbA);
      ASSERT_EQ(p->user.Start(&job), 0);
      EXPECT_EQ(p->drive.m_lRefAccWord, c.lWord) << c.eMode;
      // The callback was handed the drive's acceleration: in mode 1 the
      // word's, 11 × 0.5.
      if (c.eMode == REF_ACCELERATION_MODE_EXTERNAL) {
        EXPECT_DOUBLE_EQ(g_calls[0].seen.m_dRefAcc, 5.5);
      }
      delete p;
    }
  });
}

// The drive's reference acceleration in units/s² by mode.
TEST(SgUserDrive, RefAccelerationByMode) {
  host::runInTaskFn([] {
    drivetest::TestAxis axis;
    drivetest::TestDrive d(&axis);
    d.m_lRefAccWord = -40;
    d.m_dAccDriveToUnits = 0.25;
    d.m_lRefAcceleration24_8 = 512;
    d.m_dUnitsSecSecPerIncrCycCyc = 3.0;
    double dAcc = 0.0;
    d.SetRefAccelerationMode(REF_ACCELERATION_MODE_EXTERNAL);
    EXPECT_EQ(d.GetRefAccelerationInUnitsPerS2(&dAcc), 0);
    EXPECT_DOUBLE_EQ(dAcc, -10.0);
    d.SetRefAccelerationMode(REF_ACCELERATION_MODE_INTERNAL);
    EXPECT_EQ(d.GetRefAccelerationInUnitsPerS2(&dAcc), 0);
    EXPECT_DOUBLE_EQ(dAcc, 6.0);
  });
}

// A second start drops the first job's callback before it registers.
TEST_F(SgUser, SecondJobReplacesTheFirstCallback) {
  InTask([this] {
    Rig* p = new Rig();
    ASSERT_EQ(p->user.Initialize(), 0);
    S_MJobUserRefGeneratorStart jobA = Job(g_fbA), jobB = Job(g_fbB);
    ASSERT_EQ(p->user.Start(&jobA), 0);
    EXPECT_EQ(Registered(kEvent66_1), 1);
    ASSERT_EQ(p->user.Start(&jobB), 0);
    EXPECT_EQ(Registered(kEvent66_1), 1);
    g_calls.clear();
    EXPECT_EQ(p->user.Cycle(), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].ulInstance, Low(&g_fbB));
    delete p;
  });
}

// Remove: -1 without callback, 0 for one, recorded as "Remove".
TEST_F(SgUser, RemoveAnswersAndIsRecorded) {
  InTask([this] {
    Rig* p = new Rig();
    ASSERT_EQ(p->user.Initialize(), 0);
    auto recorded = [&] {
      int32_t l = 99;
      EXPECT_EQ(std::string(p->axis.GetLastIecPouName()), "Remove");
      std::memcpy(&l, p->axis.GetLastIecPouReturn(), sizeof l);
      return l;
    };
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    EXPECT_EQ(p->user.Remove(), -1);
    EXPECT_EQ(recorded(), -1);
    S_MJobUserRefGeneratorStart job = Job(g_fbA);
    ASSERT_EQ(p->user.Start(&job), 0);
    EXPECT_EQ(p->user.Remove(), 0);
    EXPECT_EQ(recorded(), 0);
    EXPECT_EQ(Registered(kEvent66_1), 0);
    EXPECT_EQ(p->user.Remove(), -1);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    delete p;
  });
}

// A refused registration: its result, nothing run, and the other axis's
// job keeps its callback and its reference.
TEST_F(SgUser, RefusedStartTouchesNoOtherJob) {
  InTask([this] {
    Rig* pOther = Ready(0x8066, 2);
    Rig* p = Ready();
    S_MJobUserRefGeneratorStart jobA = Job(g_fbA);
    ASSERT_EQ(pOther->user.Start(&jobA), 0);
    *pOther->drive.GetRefPositionRef() = 4.0;
    *p->drive.GetRefPositionRef() = 9.0;
    g_calls.clear();
    FbInstance empty{};  // no method table
    S_MJobUserRefGeneratorStart bad{&empty.itf};
    EXPECT_EQ(p->user.Start(&bad), ERR_PARAMETER);
    EXPECT_EQ(p->user.m_lState, 0);
    EXPECT_EQ(p->user.m_bRegistered, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(p->Ref(), 9.0);
    EXPECT_EQ(Registered(0x10000000 | (2 * 1024 + 2)), 1);
    EXPECT_EQ(pOther->user.Cycle(), 1);
    EXPECT_EQ(pOther->Ref(), 4.0);
    delete p;
    delete pOther;
  });
}

// A value that is no number is not written: the reference keeps its last
// value and the job ends, unregistered.
TEST_F(SgUser, NotANumberEndsTheJobAndKeepsTheReference) {
  InTask([this] {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    struct Case {
      double dPos;
      double dAcc;
    } cases[] = {{kNaN, 0.0}, {kInf, 0.0}, {1.0, -kInf}, {1.0, kNaN}};
    for (const Case& c : cases) {
      Rig* p = Ready();
      p->drive.m_dAccUnitsToDrive = 1.0;
      p->drive.SetRefAccelerationMode(REF_ACCELERATION_MODE_EXTERNAL);
      p->drive.m_lRefAccWord = 17;
      *p->drive.GetRefPositionRef() = 2.0;
      static Case s_c;
      s_c = c;
      g_act = [](S_SgUserEventData& d, int n) {
        d.m_dRefPos += 0.5;
        if (n == 3) {
          d.m_dRefPos = s_c.dPos;
          d.m_dRefAcc = s_c.dAcc;
        }
      };
      g_calls.clear();
      S_MJobUserRefGeneratorStart job = Job(g_fbA);
      ASSERT_EQ(p->user.Start(&job), 0);
      EXPECT_EQ(p->user.Cycle(), 1);
      EXPECT_EQ(p->user.Cycle(), 0);
      EXPECT_EQ(p->Ref(), 3.0);
      EXPECT_EQ(p->drive.m_lRefAccWord, 0);  // the two good cycles wrote RefAcc 0
      EXPECT_EQ(Registered(kEvent66_1), 0);
      EXPECT_EQ(p->user.Cycle(), 0);
      EXPECT_EQ(g_calls.size(), 3u);
      delete p;
    }
  });
}

// A callback that is gone from the manager ends the job instead of
// holding the axis in the job for ever.
TEST_F(SgUser, DroppedCallbackEndsTheJob) {
  InTask([this] {
    Rig* p = Ready();
    S_MJobUserRefGeneratorStart job = Job(g_fbA);
    ASSERT_EQ(p->user.Start(&job), 0);
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = EventOpen(kEvent66_1, CL_SgUser::kProvider, &r);
    ASSERT_EQ(r, ERR_OK);
    ASSERT_EQ(EventRegisteredCallbacks(h, nullptr), 1);
    // The registration goes without the generator's doing.
    ASSERT_EQ(EventDelete(h), ERR_OK);
    *p->drive.GetRefPositionRef() = 6.0;
    const size_t n = g_calls.size();
    EXPECT_EQ(p->user.Cycle(), 0);
    EXPECT_EQ(g_calls.size(), n);
    EXPECT_EQ(p->Ref(), 6.0);
    delete p;
  });
}

// An event lost after a first start-up (the second one found no event
// manager): a registration still succeeds on the old event, but nothing
// would post it, so the start unregisters it and fails instead of
// answering 0 for a job that never runs.
TEST_F(SgUser, StartWithoutEventHandleUnregistersAndFails) {
  InTask([this] {
    Rig* p = Ready();
    ICmpEventMgr* pReal = m_pDrv->m_pEventMgr;
    m_pDrv->m_pEventMgr = nullptr;
    EXPECT_EQ(p->user.Initialize(), -1);
    diagtest::TakeMessages();
    m_pDrv->m_pEventMgr = pReal;
    S_MJobUserRefGeneratorStart job = Job(g_fbA);
    EXPECT_EQ(p->user.Start(&job), -1);
    EXPECT_EQ(Registered(kEvent66_1), 0);
    EXPECT_EQ(p->user.m_bRegistered, 0);
    EXPECT_TRUE(g_calls.empty());
    delete p;
  });
}

// A callback value that points where nothing can be read is refused with
// the registration's parameter error before anything reads it in the
// real-time task; the generator does not run.
TEST_F(SgUser, UnreadableCallbackIsRefused) {
  bool bEnded = false;
  InTask([&] {
    Rig* p = Ready();
    static RTS_UI32 s_aTable[2] = {4, 16};  // the method's cell unmapped
    static FbInstance s_fb;
    s_fb.itf.set(s_aTable);
    void* const apBad[] = {reinterpret_cast<void*>(uintptr_t{16}), reinterpret_cast<void*>(uintptr_t{0x1002}),
                           &s_fb.itf};
    for (void* pBad : apBad) {
      S_MJobUserRefGeneratorStart job{pBad};
      EXPECT_EQ(p->user.Start(&job), ERR_PARAMETER) << pBad;
      EXPECT_EQ(p->user.m_lState, 0);
      EXPECT_EQ(Registered(kEvent66_1), 0);
    }
    EXPECT_TRUE(g_calls.empty());
    delete p;
    bEnded = true;
  });
  EXPECT_TRUE(bEnded) << "the starting task ran on";
}
