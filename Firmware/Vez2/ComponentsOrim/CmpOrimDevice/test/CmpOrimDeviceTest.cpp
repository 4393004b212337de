// The device component template on the base's doubles: the rows'
// constants and plumbing, the instances made over the I/O manager's tree
// functions, subscriptions by cycle configuration, events, parameters,
// and what is left after a delete or a failed allocation.
#include "CmpOrimIOModules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "kernelHost.h"

using namespace orimtest;

// ---- a counting allocator: live blocks of one size, and one failing
// nothrow allocation on request -------------------------------------------------

namespace {
size_t g_nCountedSize = 0;
long g_lCountedLive = 0;
size_t g_nFailNothrowSize = 0;

void* Allocate(size_t n) {
  if (n != 0 && n == g_nCountedSize) g_lCountedLive++;
  void* p = std::malloc(n != 0 ? n + 16 : 16);
  if (p == nullptr) return nullptr;
  *static_cast<size_t*>(p) = n;
  return static_cast<char*>(p) + 16;
}
void Free(void* p) {
  if (p == nullptr) return;
  void* pBlock = static_cast<char*>(p) - 16;
  if (*static_cast<size_t*>(pBlock) == g_nCountedSize && g_nCountedSize != 0) g_lCountedLive--;
  std::free(pBlock);
}
}  // namespace

void* operator new(size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  if (n == g_nFailNothrowSize && n != 0) {
    g_nFailNothrowSize = 0;
    return nullptr;
  }
  return Allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

// ---- the counting objects --------------------------------------------------------

struct Made {
  S_LogicalAddress st;
  DeviceObj* pObj;
};
std::vector<Made>& MadeObjects() {
  static std::vector<Made> v;
  return v;
}
CL_Kel7ObjMitPar* NewCounted(S_LogicalAddress st) {
  auto* p = new DeviceObj(st);
  MadeObjects().push_back({st, p});
  return p;
}
CL_Kel7ObjMitPar* NewThrowing(S_LogicalAddress) { throw std::bad_alloc(); }

// A test row whose cycle configuration and factory a test sets, with
// every addition a row may make.
struct TestRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2050;
  static constexpr RTS_UI16 kModuleType = 0x8092;
  static constexpr const char* kName = "CmpOrimTestRow";
  static constexpr const char* kDriverName = "IoDrvOrimTestRow";
  static constexpr int kDebugModule = 60;
  static inline E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_NONE;
  static inline PF_CMP_ORIM_DEVICE_NEW pfNew = NewCounted;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return pfNew; }
  static inline std::vector<std::string> vAdded;
  static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
    vAdded.push_back("hook " + std::to_string(ulHook));
    return ERR_OK;
  }
  static void AfterCreate(IoDrvInfo* pInfo, int iId) {
    vAdded.push_back("create " + std::to_string(iId) + " " + pInfo->szDriverName);
  }
  static void AfterEvent(EventParam* p, IoDrvInfo*) { vAdded.push_back("event " + Hex(p->ulEvent)); }
  static RTS_RESULT ScanModules(IoDrvInfo*, IoConfigConnector*, IoConfigConnector**, int* pnCount) {
    *pnCount = 3;
    return ERR_OK;
  }
};

// The layout of the serial-port components: the I/O driver first, the own
// interface with three operations last, answered under an id of its own.
struct ComRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2051;
  static constexpr ITFID kItfId = 0x2053;
  static constexpr RTS_UI16 kModuleType = 0x8017;
  static constexpr const char* kName = "CmpOrimComRow";
  static constexpr const char* kDriverName = "IoDrvOrimComRow";
  static constexpr int kDebugModule = 61;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
  static inline PF_CMP_ORIM_DEVICE_NEW pfNew = NewCounted;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return pfNew; }
};

// Own interface first with the diagnosis operation, as the Sercos I/O
// station's component has it.
struct DiagRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2054;
  static constexpr RTS_UI16 kModuleType = 0x808C;
  static constexpr const char* kName = "CmpOrimDiagRow";
  static constexpr const char* kDriverName = "IoDrvOrimDiagRow";
  static constexpr int kDebugModule = 62;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST_DIAG;
  static inline PF_CMP_ORIM_DEVICE_NEW pfNew = NewCounted;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return pfNew; }
};

CMP_ORIM_DEVICE_ENTRY(CmpOrimTestRow, TestRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimDiagRow, DiagRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimComRow, ComRow)

// The component manager's side of the entry and the import step.
struct Manager {
  std::vector<std::string> vRegisteredClasses;
  IBase* apProvider[3] = {};  // I/O manager, event manager, component manager
};
Manager* g_pManager = nullptr;

RTS_HANDLE RegisterClass(CMPID CmpId, CLASSID ClassId) {
  g_pManager->vRegisteredClasses.push_back(Hex(CmpId) + " " + Hex(ClassId));
  return reinterpret_cast<RTS_HANDLE>(1);
}
IBase* CreateProvider(CLASSID cid, RTS_RESULT*) {
  switch (cid) {
    case CLASSID_CCmpIoMgr: return g_pManager->apProvider[0];
    case CLASSID_CCmpEventMgr: return g_pManager->apProvider[1];
    case CLASSID_CCM: return g_pManager->apProvider[2];
    default: return nullptr;
  }
}

struct RowCase {
  const char* pcName;
  PF_COMPONENT_ENTRY pfEntry;
  CLASSID ClassId;
  ITFID OwnItf;
  RTS_UI16 usModuleType;
  const char* pcDriverName;
  int lDebugModule;
  PF_CMP_ORIM_DEVICE_NEW* ppfNew;
};
const RowCase kRows[] = {
    {"CmpOrimIOModuleIn", CmpOrimIOModuleIn__Entry, 0x201D, 0x201D, 0x8092, "IoDrvOrimIOModuleIn", 112,
     &CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleIn},
    {"CmpOrimIOModuleInG", CmpOrimIOModuleInG__Entry, 0x201A, 0x201A, 0x8090, "IoDrvOrimIOModuleInG", 111,
     &CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleInG},
    {"CmpOrimIOModuleMInG", CmpOrimIOModuleMInG__Entry, 0x201B, 0x201B, 0x808E, "IoDrvOrimIOModuleMInG", 115,
     &CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleMInG},
    {"CmpOrimIOModuleOut", CmpOrimIOModuleOut__Entry, 0x201E, 0x201E, 0x8091, "IoDrvOrimIOModuleOut", 114,
     &CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleOut},
    {"CmpOrimIOModuleOutG", CmpOrimIOModuleOutG__Entry, 0x201C, 0x201C, 0x808F, "IoDrvOrimIOModuleOutG", 113,
     &CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleOutG},
    {"test row", CmpOrimTestRow__Entry, 0x2050, 0x2050, 0x8092, "IoDrvOrimTestRow", 60, &TestRow::pfNew},
    {"diag row", CmpOrimDiagRow__Entry, 0x2054, 0x2054, 0x808C, "IoDrvOrimDiagRow", 62, &DiagRow::pfNew},
    {"com row", CmpOrimComRow__Entry, 0x2051, 0x2053, 0x8017, "IoDrvOrimComRow", 61, &ComRow::pfNew},
};
static_assert(CmpOrimIOModuleInRow::kDebugModule == 112 && CmpOrimIOModuleInGRow::kDebugModule == 111 &&
                  CmpOrimIOModuleMInGRow::kDebugModule == 115 && CmpOrimIOModuleOutRow::kDebugModule == 114 &&
                  CmpOrimIOModuleOutGRow::kDebugModule == 113,
              "debug modules of the I/O module rows");

class CmpOrimDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pConfig = &m_cfg;
    m_mgr.apProvider[0] = static_cast<ICmpIoMgr*>(&m_ioMgr);
    m_mgr.apProvider[1] = static_cast<ICmpEventMgr*>(&m_evt);
    m_mgr.apProvider[2] = static_cast<ICM*>(&m_cm);
    g_pManager = &m_mgr;
    for (const RowCase& c : kRows) *c.ppfNew = NewCounted;
    TestRow::kCycleConfig = RTP_CYCLE_CONFIG_NONE;
    TestRow::vAdded.clear();
  }
  void TearDown() override {
    for (const RowCase& c : kRows) *c.ppfNew = nullptr;
    TestRow::pfNew = NewCounted;
    ComRow::pfNew = NewCounted;
    DiagRow::pfNew = NewCounted;
    // The controller never frees its objects; the test does.
    for (const Made& m : MadeObjects()) delete m.pObj;
    MadeObjects().clear();
    g_pManager = nullptr;
    g_nCountedSize = 0;
    g_nFailNothrowSize = 0;
  }
  // The entry and the import step as the component manager runs them.
  INIT_STRUCT Load(PF_COMPONENT_ENTRY pfEntry) {
    INIT_STRUCT s{};
    s.pfCMRegisterClass = RegisterClass;
    s.pfCMCreateInstance = CreateProvider;
    EXPECT_EQ(ERR_OK, pfEntry(&s));
    EXPECT_EQ(ERR_OK, s.pfImportFunctions());
    return s;
  }
  void InitComm(const INIT_STRUCT& s) { EXPECT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0)); }
  std::vector<RTS_UI32> FlagsSetOn(IoConfigConnector* p) {
    std::vector<RTS_UI32> v;
    for (auto& e : m_ioMgr.m_vSet)
      if (e.first == p) v.push_back(e.second);
    return v;
  }
  void TwoModules() {
    m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
    m_lChild[0] = m_cfg.Add(0xC092, m_lDev[0]);
    m_lDev[1] = m_cfg.Add(0x8092, -1, 1);
    m_lChild[1] = m_cfg.Add(0xC092, m_lDev[1]);
  }
  static IBase* DriverOf(IoConfigConnector* p) {
    return p->hIoDrv == 0 ? nullptr : reinterpret_cast<IBase*>(static_cast<uintptr_t>(p->hIoDrv));
  }
  template <class Itf>
  static Itf* Query(IBase* p, ITFID iid) {
    return static_cast<Itf*>(p->QueryInterface(p, iid, nullptr));
  }

  Manager m_mgr;
  CMDouble m_cm;
  IoMgrDouble m_ioMgr;
  EventDouble m_evt;
  Config m_cfg;
  DrvDouble m_drv;
  int m_lDev[2] = {};
  int m_lChild[2] = {};
};

}  // namespace

// ---- the rows --------------------------------------------------------------------

TEST_F(CmpOrimDeviceTest, EveryRowIsAComponentOfItsConstants) {
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.pcName);
    m_mgr.vRegisteredClasses.clear();
    const INIT_STRUCT s = Load(c.pfEntry);
    EXPECT_EQ(0x10030000u | c.ClassId, s.CmpId);
    EXPECT_EQ(std::vector<std::string>{Hex(0x10030000u | c.ClassId) + " " + Hex(c.ClassId)},
              m_mgr.vRegisteredClasses);
    EXPECT_EQ(1u, s.pfGetVersion());
    EXPECT_EQ(ERR_OK, s.pfExportFunctions());

    RTS_RESULT r = 77;
    EXPECT_EQ(nullptr, s.pfCreateInstance(c.ClassId + 1, &r));
    EXPECT_EQ(77, r);

    IBase* pBase = s.pfCreateInstance(c.ClassId, &r);
    ASSERT_NE(nullptr, pBase);
    EXPECT_EQ(ERR_OK, r);
    // Id 0 and the own id give the same interface; each hit counts.
    void* pOwn = pBase->QueryInterface(pBase, c.OwnItf, &r);
    EXPECT_EQ(ERR_OK, r);
    void* pZero = pBase->QueryInterface(pBase, 0, &r);
    if (c.ClassId == ComRow::kClassId) {
      EXPECT_EQ(static_cast<void*>(Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv)), pZero);
      EXPECT_NE(pOwn, pZero);
    } else {
      EXPECT_EQ(pOwn, pZero);
    }
    if (c.ClassId == DiagRow::kClassId)
      EXPECT_EQ(ERR_OK, static_cast<ICmpOrimDeviceDiag*>(pOwn)->ISetResetDeviceDiagState(0x200, true));
    for (ITFID iid : {ITFID_ICmpIoDrv, ITFID_ICmpIoDrvParameter, ITFID_ICmpIoDrvParameter2, ITFID_ICmpEventCallback}) {
      r = 77;
      EXPECT_NE(nullptr, pBase->QueryInterface(pBase, iid, &r)) << iid;
      EXPECT_EQ(ERR_OK, r);
    }
    // 1 from the create, 2 queries above, 1 inside the com check, 4 more.
    const RTS_I32 lCount = c.ClassId == ComRow::kClassId ? 8 : 7;
    EXPECT_EQ(lCount + 1, pBase->AddRef(pBase));
    for (ITFID iid : {0x2020u, 0x2022u, 0x24u, c.OwnItf == c.ClassId ? 0x2000u : c.ClassId}) {
      r = 0;
      EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, iid, &r)) << iid;
      EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
    }
    EXPECT_EQ(lCount, pBase->Release(pBase));

    // The driver information names the row.
    auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
    ASSERT_NE(nullptr, pDrv->IIoDrvCreate(nullptr, c.ClassId, 0, &r));
    EXPECT_EQ(ERR_OK, r);
    IoDrvInfo* pInfo = nullptr;
    ASSERT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
    EXPECT_STREQ(c.pcDriverName, pInfo->szDriverName);
    EXPECT_STREQ("ORIM", pInfo->szVendorName);
    EXPECT_EQ(c.usModuleType, pInfo->wModuleType);
    EXPECT_EQ(1u, pInfo->dwVersion);
    ASSERT_FALSE(MadeObjects().empty());
    EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(MadeObjects().back().pObj)), pInfo->hSpecific);
    pDrv->IIoDrvDelete(nullptr);
    while (pBase->Release(pBase) > 0) {
    }
  }
}

// ---- instances at CH_INIT_COMM ------------------------------------------------------

TEST_F(CmpOrimDeviceTest, InstancesFollowTheModulesOfTheConfiguration) {
  TwoModules();
  m_cfg.Add(0x8091, -1, 0);  // another module type: not ours
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  InitComm(s);
  EXPECT_EQ((std::vector<std::string>{"0x201d 0", "0x201d 1"}), m_cm.m_vRegistered);
  ASSERT_EQ(2u, MadeObjects().size());
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    const S_LogicalAddress& st = MadeObjects()[static_cast<size_t>(i)].st;
    EXPECT_EQ(0x8092u, st.ulModuleType);
    EXPECT_EQ(static_cast<uint32_t>(i), st.ulInstance);
    EXPECT_EQ(0u, st.ulParameterId);
    IoConfigConnector* pChild = m_cfg.C(m_lChild[i]);
    IoConfigConnector* pDev = m_cfg.C(m_lDev[i]);
    const std::vector<RTS_UI32> vFlags = {0x20, 0x40, 0x80, 0x10};
    EXPECT_EQ(vFlags, FlagsSetOn(pChild));
    EXPECT_EQ(vFlags, FlagsSetOn(pDev));
    IBase* pBase = DriverOf(pChild);
    ASSERT_NE(nullptr, pBase);
    EXPECT_EQ(pChild->hIoDrv, pDev->hIoDrv);
    // The handle is the instance's IBase, which also is its own interface.
    EXPECT_EQ(static_cast<void*>(pBase), pBase->QueryInterface(pBase, 0x201D, nullptr));
    EXPECT_EQ(pChild, MadeObjects()[static_cast<size_t>(i)].pObj->m_pIoDrvConnector);
  }
}

TEST_F(CmpOrimDeviceTest, NoInstanceWithoutConnectorOrClass) {
  struct Case {
    const char* pcName;
    bool bModules;
    bool bFactory;
  } cases[] = {{"no 0x8092 connector", false, true}, {"factory null", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_cfg = Config();
    m_cm.m_vRegistered.clear();
    m_evt.m_vCalls.clear();
    m_ioMgr.m_vSet.clear();
    if (c.bModules) TwoModules();
    m_cfg.Add(0x8091, -1, 0);
    CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleIn = c.bFactory ? NewCounted : nullptr;
    g_nCountedSize = sizeof(CCmpOrimIOModuleIn);
    g_lCountedLive = 0;
    const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
    InitComm(s);
    EXPECT_TRUE(m_cm.m_vRegistered.empty());
    EXPECT_TRUE(m_evt.m_vCalls.empty());
    EXPECT_TRUE(m_ioMgr.m_vSet.empty());
    EXPECT_TRUE(MadeObjects().empty());
    EXPECT_EQ(0, g_lCountedLive);
    for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->hIoDrv) << i;
  }
}

TEST_F(CmpOrimDeviceTest, FailedOpenEndsTheSubscriptionsOnly) {
  TwoModules();
  m_evt.m_setFail.insert({0x10002, 0x2000});  // the third open
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  InitComm(s);
  const std::vector<std::string> vOpens = {"open 0x10001 0x2000", "open 0x10003 0x2000", "open 0x10002 0x2000"};
  std::vector<std::string> vBoth = vOpens;
  vBoth.insert(vBoth.end(), vOpens.begin(), vOpens.end());
  EXPECT_EQ(vBoth, m_evt.m_vCalls);
  EXPECT_EQ(4u, m_evt.m_vRegistered.size());
  EXPECT_EQ((std::vector<std::string>{"0x201d 0", "0x201d 1"}), m_cm.m_vRegistered);
  EXPECT_NE(0u, m_cfg.C(m_lChild[0])->hIoDrv);
  EXPECT_NE(0u, m_cfg.C(m_lChild[1])->hIoDrv);
}

TEST_F(CmpOrimDeviceTest, OpensFollowTheCycleConfiguration) {
  const std::vector<std::string> vLife = {"0x10001 0x2000", "0x10003 0x2000", "0x10002 0x2000", "0x10004 0x2000",
                                          "0x10005 0x2000", "0x10006 0x2000", "0x10007 0x2000"};
  struct Case {
    E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG e;
    std::vector<std::string> vRtp;
  } cases[] = {
      {RTP_CYCLE_CONFIG_NONE, {}},
      {RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE, {"0x10001 0x2009", "0x10002 0x2009", "0x10003 0x2009"}},
      {RTP_CYCLE_CONFIG_VERIFYRT_WAITRT, {"0x10007 0x2009", "0x10006 0x2009"}},
      {static_cast<E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG>(17), {}},
  };
  m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
  m_cfg.Add(0xC092, m_lDev[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.e));
    TestRow::kCycleConfig = c.e;
    m_evt.m_vRegistered.clear();
    const INIT_STRUCT s = Load(CmpOrimTestRow__Entry);
    InitComm(s);
    std::vector<std::string> v = c.vRtp;
    v.insert(v.end(), vLife.begin(), vLife.end());
    EXPECT_EQ(v, m_evt.m_vRegistered);
  }
}

// A row's own steps run after the shell's.
TEST_F(CmpOrimDeviceTest, RowAdditionsRunAfterTheShell) {
  m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
  m_lChild[0] = m_cfg.Add(0xC092, m_lDev[0]);
  const INIT_STRUCT s = Load(CmpOrimTestRow__Entry);
  InitComm(s);
  auto* pCb = Query<ICmpEventCallback>(DriverOf(m_cfg.C(m_lChild[0])), ITFID_ICmpEventCallback);
  EventParam ep{CL_CmpOrimBase::kEvtAfterCreateObject, CL_CmpOrimBase::kProviderOrim, 0, 0, {}, {}};
  pCb->IEventCallback(&ep);
  EXPECT_EQ((std::vector<std::string>{"create 0 IoDrvOrimTestRow", "hook " + std::to_string(CH_INIT_COMM),
                                      "event 0x10001"}),
            TestRow::vAdded);
  EXPECT_EQ(std::vector<std::string>{"InitAfterNewObject"}, MadeObjects().at(0).pObj->m_vCalls);
  int n = 0;
  EXPECT_EQ(ERR_OK, Query<ICmpIoDrv>(DriverOf(m_cfg.C(m_lChild[0])), ITFID_ICmpIoDrv)->IIoDrvScanModules(nullptr,
                                                                                                     nullptr, &n));
  EXPECT_EQ(3, n);
}

// The diagnosis operation of the three-operation interface passes to the
// base, which marks nothing.
TEST_F(CmpOrimDeviceTest, ComLayoutDiagnosisOperationChangesNothing) {
  m_lDev[0] = m_cfg.Add(0x8017, -1, 0);
  m_lChild[0] = m_cfg.Add(0xC017, m_lDev[0]);
  const INIT_STRUCT s = Load(CmpOrimComRow__Entry);
  InitComm(s);
  IBase* pBase = DriverOf(m_cfg.C(m_lChild[0]));
  ASSERT_NE(nullptr, pBase);
  EXPECT_EQ(static_cast<void*>(pBase), Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv));
  auto* pOwn = Query<ICmpOrimDeviceDiag>(pBase, ComRow::kItfId);
  ASSERT_NE(nullptr, pOwn);
  const RTS_UI32 ulFlags = m_cfg.C(m_lChild[0])->dwFlags;
  m_ioMgr.m_vSet.clear();
  EXPECT_EQ(ERR_OK, pOwn->ISetResetDeviceDiagState(0x200, true));
  EXPECT_EQ(ulFlags, m_cfg.C(m_lChild[0])->dwFlags);
  EXPECT_TRUE(m_ioMgr.m_vSet.empty());
}

// Without I/O manager the instances are made but bound to nothing, and a
// connector parameter cannot be found.
TEST_F(CmpOrimDeviceTest, WithoutIoManagerNothingIsBound) {
  TwoModules();
  m_mgr.apProvider[0] = nullptr;
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  RTS_RESULT r = ERR_OK;
  IBase* pBase = s.pfCreateInstance(0x201D, &r);
  ASSERT_NE(nullptr, pBase);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  ASSERT_NE(nullptr, pDrv->IIoDrvCreate(nullptr, 0x201D, 0, &r));
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvUpdateConfiguration(m_cfg.List(), m_cfg.Count()));
  for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->hIoDrv) << i;
  EXPECT_TRUE(m_ioMgr.m_vSet.empty());
  unsigned char auc[2] = {};
  EXPECT_EQ(CL_CmpOrimBase::kErrNoConfigParameter,
            Query<ICmpIoDrvParameter2>(pBase, ITFID_ICmpIoDrvParameter2)
                ->IIoDrvReadParameterById(m_cfg.C(m_lDev[0]), 0x10000003, auc, 16, 0));
  pDrv->IIoDrvDelete(nullptr);
  while (pBase->Release(pBase) > 0) {
  }
}

// ---- events and parameters of a bound instance ----------------------------------------

TEST_F(CmpOrimDeviceTest, EventsReachTheObjectByClassAndId) {
  TwoModules();
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  InitComm(s);
  DeviceObj* pObj = MadeObjects().at(0).pObj;
  auto* pCb = Query<ICmpEventCallback>(DriverOf(m_cfg.C(m_lChild[0])), ITFID_ICmpEventCallback);
  ASSERT_NE(nullptr, pCb);
  pCb->IEventCallback(nullptr);
  for (auto [ulEvent, ulProvider] : {std::pair<RTS_UI32, RTS_UI32>{0x10005, 0x2009}, {0x10001, 0x2001}}) {
    EventParam ep{ulEvent, ulProvider, 0, 0, {}, {}};
    pCb->IEventCallback(&ep);
  }
  EXPECT_TRUE(pObj->m_vCalls.empty());
  EXPECT_FALSE(pObj->m_bInitAfterNewObjectDone);
  EventParam ep{CL_CmpOrimBase::kEvtAfterCreateObject, CL_CmpOrimBase::kProviderOrim, 0, 0, {}, {}};
  pCb->IEventCallback(&ep);
  EXPECT_EQ(std::vector<std::string>{"InitAfterNewObject"}, pObj->m_vCalls);
  EXPECT_TRUE(pObj->m_bInitAfterNewObjectDone);
  EXPECT_TRUE(MadeObjects().at(1).pObj->m_vCalls.empty());
}

TEST_F(CmpOrimDeviceTest, ParametersComeFromConnectorOrObject) {
  TwoModules();
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  InitComm(s);
  IBase* pBase = DriverOf(m_cfg.C(m_lChild[1]));
  auto* pPar2 = Query<ICmpIoDrvParameter2>(pBase, ITFID_ICmpIoDrvParameter2);
  auto* pPar = Query<ICmpIoDrvParameter>(pBase, ITFID_ICmpIoDrvParameter);
  IoConfigConnector* pDev = m_cfg.C(m_lDev[1]);
  const auto* pucAddr = reinterpret_cast<const unsigned char*>(&m_cfg.Addr(m_lDev[1]));

  unsigned char auc[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(ERR_OK, pPar2->IIoDrvReadParameterById(pDev, 0x10000003, auc, 16, 8));
  EXPECT_EQ(pucAddr[1], auc[0]);
  EXPECT_EQ(pucAddr[2], auc[1]);
  EXPECT_EQ(0xAA, auc[2]);
  // A range beyond the 12 bytes of the value: refused, nothing copied.
  memset(auc, 0xAA, sizeof auc);
  EXPECT_EQ(ERR_PARAMETER, pPar2->IIoDrvReadParameterById(pDev, 0x10000003, auc, 32, 80));
  EXPECT_EQ(0xAA, auc[0]);
  EXPECT_EQ(CL_CmpOrimBase::kErrNoConfigParameter, pPar2->IIoDrvReadParameterById(pDev, 0x10000099, auc, 8, 0));

  DeviceObj* pObj = MadeObjects().at(1).pObj;
  int32_t l = 0;
  EXPECT_EQ(ERR_OK, pPar2->IIoDrvReadParameterById(pDev, 2, &l, 32, 0));
  EXPECT_EQ(0x22222222, l);
  l = 0x5A5A;
  EXPECT_EQ(ERR_OK, pPar2->IIoDrvWriteParameterById(pDev, 1, &l, 32, 0));
  EXPECT_EQ(0x5A5A, pObj->m_alVar[0]);
  int32_t lExpected = 0;
  const int32_t lUnknown = pObj->LesePar(7, &lExpected, 32, 0);
  EXPECT_EQ(lUnknown, pPar2->IIoDrvReadParameterById(pDev, 7, &l, 32, 0));
  EXPECT_EQ(ERR_PARAMETER, pPar->IIoDrvReadParameter(pDev, nullptr, auc, 8, 0));
  EXPECT_EQ(ERR_PARAMETER, pPar->IIoDrvWriteParameter(pDev, nullptr, auc, 8, 0));
}

// ---- before the create, after the delete ----------------------------------------------

TEST_F(CmpOrimDeviceTest, BeforeTheCreateThereIsNoBlock) {
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  IBase* pBase = s.pfCreateInstance(0x201D, nullptr);
  ASSERT_NE(nullptr, pBase);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  IoDrvInfo* pInfo = nullptr;
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  EXPECT_EQ(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), pInfo);
  ::testing::internal::CaptureStdout();
  static_cast<ICmpOrimIOModuleIn*>(pBase)->IShow();
  const std::string sOut = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("CL_CmpOrimBase::IShow\npInfo 0xffffffff\n", sOut);
  pBase->Release(pBase);
  pBase->Release(pBase);
}

// The block goes and the field forgets it: nothing afterwards reads the
// freed block.
TEST_F(CmpOrimDeviceTest, DeleteLeavesNoFreedBlockBehind) {
  TwoModules();
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  InitComm(s);
  IBase* pBase = DriverOf(m_cfg.C(m_lChild[0]));
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  auto* pPar = Query<ICmpIoDrvParameter>(pBase, ITFID_ICmpIoDrvParameter);
  auto* pPar2 = Query<ICmpIoDrvParameter2>(pBase, ITFID_ICmpIoDrvParameter2);
  auto* pCb = Query<ICmpEventCallback>(pBase, ITFID_ICmpEventCallback);
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));  // a second delete frees nothing twice
  IoDrvInfo* pInfo = nullptr;
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  EXPECT_EQ(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), pInfo);
  EventParam ep{CL_CmpOrimBase::kEvtAfterCreateObject, CL_CmpOrimBase::kProviderOrim, 0, 0, {}, {}};
  pCb->IEventCallback(&ep);
  DeviceObj* pObj = MadeObjects().at(0).pObj;
  EXPECT_TRUE(pObj->m_vCalls.empty());
  int32_t l = 0x77;
  IoConfigParameter par{1, 0, 4, 32, 0, 0};
  EXPECT_EQ(ERR_FAILED, pPar2->IIoDrvReadParameterById(m_cfg.C(m_lDev[0]), 1, &l, 32, 0));
  EXPECT_EQ(ERR_FAILED, pPar2->IIoDrvWriteParameterById(m_cfg.C(m_lDev[0]), 1, &l, 32, 0));
  EXPECT_EQ(ERR_FAILED, pPar->IIoDrvReadParameter(m_cfg.C(m_lDev[0]), &par, &l, 32, 0));
  EXPECT_EQ(ERR_FAILED, pPar->IIoDrvWriteParameter(m_cfg.C(m_lDev[0]), &par, &l, 32, 0));
  EXPECT_EQ(0x77, l);
  EXPECT_EQ(0x11111111, pObj->m_alVar[0]);
}

// DeleteInstance gives up the caller's reference only: the event manager's
// and the connectors' references still reach a live object, and the last
// Release destroys it once.
TEST_F(CmpOrimDeviceTest, DeleteInstanceKeepsTheObjectForOtherHolders) {
  g_nCountedSize = sizeof(CCmpOrimDevice<TestRow>);
  g_lCountedLive = 0;
  const INIT_STRUCT s = Load(CmpOrimTestRow__Entry);
  IBase* pBase = s.pfCreateInstance(TestRow::kClassId, nullptr);
  ASSERT_NE(nullptr, pBase);
  EXPECT_EQ(1, g_lCountedLive);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);  // the holder's reference
  RTS_RESULT r = 1;
  pDrv->IIoDrvCreate(nullptr, TestRow::kClassId, 0, &r);
  EXPECT_EQ(ERR_OK, s.pfDeleteInstance(pBase));
  EXPECT_EQ(1, g_lCountedLive);
  auto* pCb = Query<ICmpEventCallback>(static_cast<IBase*>(pDrv), ITFID_ICmpEventCallback);
  EventParam ep{CL_CmpOrimBase::kEvtAfterCreateObject, CL_CmpOrimBase::kProviderOrim, 0, 0, {}, {}};
  pCb->IEventCallback(&ep);
  EXPECT_EQ(std::vector<std::string>{"InitAfterNewObject"}, MadeObjects().at(0).pObj->m_vCalls);
  IoDrvInfo* pInfo = nullptr;
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  EXPECT_STREQ("IoDrvOrimTestRow", pInfo->szDriverName);
  pDrv->IIoDrvDelete(nullptr);
  EXPECT_EQ(1, pCb->Release(pCb));
  EXPECT_EQ(0, pDrv->Release(pDrv));
  EXPECT_EQ(0, g_lCountedLive);
}

// A block that cannot be allocated: 17, no object, null; the hook gives
// back the references it holds, so the component object goes too.
TEST_F(CmpOrimDeviceTest, FailedBlockAllocationMakesNothingAndLeaksNothing) {
  const INIT_STRUCT s = Load(CmpOrimTestRow__Entry);
  IBase* pBase = s.pfCreateInstance(TestRow::kClassId, nullptr);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  g_nFailNothrowSize = sizeof(IoDrvInfo);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(nullptr, pDrv->IIoDrvCreate(nullptr, TestRow::kClassId, 0, &r));
  EXPECT_EQ(ERR_NOMEMORY, r);
  EXPECT_TRUE(MadeObjects().empty());
  IoDrvInfo* pInfo = nullptr;
  pDrv->IIoDrvGetInfo(&pInfo);
  EXPECT_EQ(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), pInfo);
  pDrv->Release(pDrv);
  pBase->Release(pBase);

  m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
  m_cfg.Add(0xC092, m_lDev[0]);
  g_nCountedSize = sizeof(CCmpOrimDevice<TestRow>);
  g_lCountedLive = 0;
  g_nFailNothrowSize = sizeof(IoDrvInfo);
  InitComm(s);
  EXPECT_EQ(0, g_lCountedLive);
  EXPECT_TRUE(m_cm.m_vRegistered.empty());
  EXPECT_TRUE(m_evt.m_vCalls.empty());
  EXPECT_TRUE(MadeObjects().empty());
}

// A factory that throws leaves the instance without object; the start-up
// goes on.
TEST_F(CmpOrimDeviceTest, ThrowingFactoryIsCaught) {
  m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
  m_cfg.Add(0xC092, m_lDev[0]);
  TestRow::pfNew = NewThrowing;
  const INIT_STRUCT s = Load(CmpOrimTestRow__Entry);
  ::testing::internal::CaptureStdout();
  InitComm(s);
  const std::string sOut = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, sOut.find("IoDrvOrimTestRow 0: no object (out of memory)")) << sOut;
  EXPECT_EQ(std::vector<std::string>{"0x2050 0"}, m_cm.m_vRegistered);
}
