// The device component template on the base's doubles: the rows'
// constants and plumbing, the instances made over the I/O manager's tree
// functions, subscriptions by cycle configuration, events, parameters,
// and what is left after a delete or a failed allocation.
#include "CmpOrimIOModules.h"

#include "CmpOrimCom.h"
#include "CmpOrimDiag.h"
#include "CmpOrimInc.h"
#include "CmpOrimQuorvane.h"
#include "CmpOrimSercosIO.h"
#include "CmpOrimSgUser.h"
#include "CmpOrimSync.h"
#include "CmpOrimTolbus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "DebugCapture.h"
#include "GlobalDebug.h"
#include "CMMain.h"
#include "Kel7Identifizierbar.h"
#include "kernelHost.h"
#include "msgQLib.h"

using namespace orimtest;

// ---- a counting allocator: live blocks of one size, and one failing
// nothrow allocation on request -------------------------------------------------

// Under AddressSanitizer the image brings its own operator new over the
// low heap; the test then counts nothing and leaves the use of freed
// objects to the sanitizer.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CMP_ORIM_DEVICE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(CMP_ORIM_DEVICE_TEST_ASAN)
// Clang reports the sanitizer through __has_feature, GCC through its own macro; the extra
// condition keeps a compiler that offers both from defining the name twice.
#define CMP_ORIM_DEVICE_TEST_ASAN 1
#endif
#ifdef CMP_ORIM_DEVICE_TEST_ASAN
constexpr bool kCounting = false;
#else
constexpr bool kCounting = true;
#endif
// Compares the live count only where this file's own operator new is in use. In a sanitizer build
// the counter never moves, so a check such as EXPECT_LIVE(1) could not hold there.
#define EXPECT_LIVE(n)                             \
  do {                                             \
    if (kCounting) {                               \
      EXPECT_EQ((n), g_lCountedLive);              \
    }                                              \
  } while (0)

namespace {
// Size in bytes of the blocks to count; zero switches the counting off. Blocks are told apart by
// size alone, so another type of equal size is counted too.
size_t g_nCountedSize = 0;
// Rises with an allocation of the counted size and falls with its release. A block made before the
// size was set and freed afterwards takes it below zero, which the output group test uses.
long g_lCountedLive = 0;
// Size of the single-object nothrow allocation that is to fail next; zero means none.
size_t g_nFailNothrowSize = 0;

#ifndef CMP_ORIM_DEVICE_TEST_ASAN
// Puts a 16-byte header with the requested size in front of the caller's block, because Free
// receives nothing but the pointer. Sixteen bytes rather than sizeof(size_t) keep a 16-byte
// alignment from malloc intact. A request for 24 bytes takes 40 and returns the address 16 bytes
// in.
void* Allocate(size_t n) {
  if (n != 0 && n == g_nCountedSize) g_lCountedLive++;
  // A request for zero bytes still gets the header, so Free finds a size there.
  void* p = std::malloc(n != 0 ? n + 16 : 16);
  if (p == nullptr) return nullptr;
  *static_cast<size_t*>(p) = n;
  return static_cast<char*>(p) + 16;
}
void Free(void* p) {
  if (p == nullptr) return;
  // Steps back to the header that Allocate wrote, so only pointers from Allocate may arrive here.
  // The stored size is compared with the size being counted now, not with the one set when the
  // block was made.
  void* pBlock = static_cast<char*>(p) - 16;
  if (*static_cast<size_t*>(pBlock) == g_nCountedSize && g_nCountedSize != 0) g_lCountedLive--;
  std::free(pBlock);
}
#endif
}  // namespace

#ifndef CMP_ORIM_DEVICE_TEST_ASAN
// New and delete have to be replaced as a set: a block from another allocator has no header, and
// Free would read whatever lies in front of it.
void* operator new(size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  // The setting is cleared before null is returned, so it fails one allocation and the next of
  // that size succeeds. The test on n keeps the idle value zero from matching a request for zero
  // bytes.
  if (n == g_nFailNothrowSize && n != 0) {
    g_nFailNothrowSize = 0;
    return nullptr;
  }
  return Allocate(n);
}
// The forced failure does not apply to array requests; they are only counted.
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
// The sized forms drop the size they are given, since the header already holds it.
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
#endif

namespace {

// ---- the counting objects --------------------------------------------------------

struct Made {
  // The address the factory was called with, kept so that a test can tell which instance the
  // object was made for.
  S_LogicalAddress st;
  // Freed by TearDown, so a test can still look into the object after the component has deleted
  // its driver block.
  DeviceObj* pObj;
};
// A function-local static exists from its first use, whatever the order of static initialisation.
// Objects stand in the order they were made; tests rely on that when they take at(0) for instance
// 0 and at(1) for instance 1.
std::vector<Made>& MadeObjects() {
  static std::vector<Made> v;
  return v;
}
// Records the object together with its address before handing it out, so whatever a component
// makes through this factory can be checked and freed later.
CL_Kel7ObjMitPar* NewCounted(S_LogicalAddress st) {
  auto* p = new DeviceObj(st);
  MadeObjects().push_back({st, p});
  return p;
}
CL_Kel7ObjMitPar* NewThrowing(S_LogicalAddress) { throw std::bad_alloc(); }

// A test row whose factory a test sets, with every kind of hook a row
// may add.
CMP_ORIM_DEVICE_ROW(TestRow, "IoDrvOrimTestRow", pfNew, 0x2050, 0x8092, 60,
                    (.pfnAfterCreate = &AfterCreate, .pfnAfterEvent = &AfterEvent, .pfnAfterHook = &AfterHook,
                     .pfnScanModules = &ScanModules),
                    static inline PF_CMP_ORIM_DEVICE_NEW pfNew = NewCounted;
                    static inline std::vector<std::string> vAdded;
                    static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
                      // The hooks append to one shared list, so a test can compare the order in
                      // which they ran as well as which of them ran.
                      vAdded.push_back("hook " + std::to_string(ulHook));
                      return ERR_OK;
                    }
                    static void AfterCreate(IoDrvInfo* pInfo, int iId, ICmpEventCallback*) {
                      vAdded.push_back("create " + std::to_string(iId) + " " + pInfo->szDriverName);
                    }
                    static bool AfterEvent(EventParam* p, IoDrvInfo*) {
                      vAdded.push_back("event " + Hex(p->ulEvent));
                      return true;
                    }
                    static RTS_RESULT ScanModules(IoDrvInfo*, IoConfigConnector*, IoConfigConnector**, int* pnCount) {
                      *pnCount = 3;
                      // The count of 3 is what the test reads back through IIoDrvScanModules as
                      // proof that the call reached this hook.
                      return ERR_OK;
                    })
using TestRow = CmpOrimTestRowRow;

// The layout of the serial-port components: the I/O driver first, the own
// interface with three operations last, answered under an id of its own.
CMP_ORIM_DEVICE_ROW(ComRow, "IoDrvOrimComRow", pfNew, 0x2051, 0x8017, 61,
                    (.ulItfId = 0x2053, .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM),
                    static inline PF_CMP_ORIM_DEVICE_NEW pfNew = NewCounted;)
using ComRow = CmpOrimComRowRow;

// Own interface first with the diagnosis operation, as the Sercos I/O
// station's component has it.
CMP_ORIM_DEVICE_ROW(DiagRow, "IoDrvOrimDiagRow", pfNew, 0x2054, 0x808C, 62,
                    (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST_DIAG),
                    static inline PF_CMP_ORIM_DEVICE_NEW pfNew = NewCounted;)
using DiagRow = CmpOrimDiagRowRow;

// Each entry macro provides the __Entry function that the tests hand to Load.
CMP_ORIM_DEVICE_ENTRY(CmpOrimTestRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimDiagRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimComRow)

// The test row's constants under each cycle configuration.
#define CYCLE_ROW(Name, eCycle)                                                                           \
  CMP_ORIM_DEVICE_ROW(Name, "IoDrvOrimTestRow", TestRow::pfNew, 0x2050, 0x8092, 60, (.eCycleConfig = eCycle)) \
  CMP_ORIM_DEVICE_ENTRY(CmpOrim##Name)
CYCLE_ROW(CycleNone, RTP_CYCLE_CONFIG_NONE)
CYCLE_ROW(CycleAxis, RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE)
CYCLE_ROW(CycleVerify, RTP_CYCLE_CONFIG_VERIFYRT_WAITRT)
CYCLE_ROW(CycleUnknown, static_cast<E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG>(17))
#undef CYCLE_ROW

// The rows this test makes itself; the others are the members'.
bool TestsOwnRow(const S_CmpOrimDeviceRecord* p) {
  // Rows are recognised by their entry function. A test row left out of this list would be taken
  // for a member, and the card test would then look for it in the default card.
  for (PF_COMPONENT_ENTRY pf : {CmpOrimTestRow__Entry, CmpOrimDiagRow__Entry, CmpOrimComRow__Entry,
                                CmpOrimCycleNone__Entry, CmpOrimCycleAxis__Entry, CmpOrimCycleVerify__Entry,
                                CmpOrimCycleUnknown__Entry})
    if (p->pfEntry == pf) return true;
  return false;
}

// The component manager's side of the entry and the import step.
struct Manager {
  // One string for each registration, component id before class id, for example "0x10032020
  // 0x2020".
  std::vector<std::string> vRegisteredClasses;
  // A slot left null makes CreateProvider answer null, as if that provider did not exist. SetUp
  // fills the first three; the main component is absent unless a test sets the fourth.
  IBase* apProvider[4] = {};  // I/O manager, event manager, component manager, main component
};
// The two callbacks below are plain functions without a context argument, so they find the running
// test's manager here. SetUp sets the pointer and TearDown clears it; an entry run outside that
// span would dereference null.
Manager* g_pManager = nullptr;

RTS_HANDLE RegisterClass(CMPID CmpId, CLASSID ClassId) {
  g_pManager->vRegisteredClasses.push_back(Hex(CmpId) + " " + Hex(ClassId));
  return reinterpret_cast<RTS_HANDLE>(1);
}
// The result argument is left unwritten on each path, so the returned pointer alone tells whether
// the provider exists.
IBase* CreateProvider(CLASSID cid, RTS_RESULT*) {
  switch (cid) {
    case CLASSID_CCmpIoMgr: return g_pManager->apProvider[0];
    case CLASSID_CCmpEventMgr: return g_pManager->apProvider[1];
    case CLASSID_CCM: return g_pManager->apProvider[2];
    case CLASSID_CCmpOrim: return g_pManager->apProvider[3];
    default: return nullptr;
  }
}

// The real-time events each member's instances subscribe to before the
// seven life-cycle ones. Every member row of the image is here, and only
// those.
struct MemberCase {
  const char* pcName;
  // Event ids in hex, separated by single spaces and in the order they are opened; empty for a
  // member that opens none. "0x10007 0x10006" stands for two opens.
  const char* pcRtp;
};
// The card test compares the length of this table with the number of rows that make an object, so
// a new member row needs a line here as well.
const MemberCase kMembers[] = {
    {"CmpOrimIOModuleIn", ""},
    {"CmpOrimIOModuleInG", ""},
    {"CmpOrimIOModuleMInG", ""},
    {"CmpOrimIOModuleOut", ""},
    {"CmpOrimIOModuleOutG", ""},
    {"CmpOrimCom", ""},
    {"CmpOrimComIec", ""},
    {"CmpOrimIncIn", "0x1000c"},
    {"CmpOrimIncOut", "0x1000e"},
    {"CmpOrimPhyGeb", "0x10004"},
    {"CmpOrimQuorvane", ""},
    {"CmpOrimQuorvaneOut", ""},
    {"CmpOrimQuorvaneOutGrp", ""},
    {"CmpOrimSercosIOMIn", "0x10009"},
    {"CmpOrimSercosIOTvr48", "0x10002"},
    {"CmpOrimSyncMaster", "0x1000b"},
    {"CmpOrimSyncModul", "0x1000d"},
    {"CmpOrimSyncSlave", "0x1000b"},
    {"CmpOrimTolbusPC", ""},
    {"CmpOrimTolbusVq5Dio1", ""},
    {"CmpOrimTolbusVq5DioT", ""},
    {"CmpOrimTolbusVQ5Enc1", "0x10007 0x10006"},
    {"CmpOrimTolbusVQ5Enc1X2", ""},
    {"CmpOrimTolbusVQ5Enc1X3", ""},
    {"CmpOrimTolbusVQ5Enc1X4", ""},
};
// Null means that the row is not in the table. The card test reports that as a failure, while the
// member test skips the row.
const MemberCase* MemberOf(const S_CmpOrimDeviceRecord* p) {
  for (const MemberCase& c : kMembers)
    if (std::string(c.pcName) == p->pcName) return &c;
  return nullptr;
}

// The components the default card loads, in its order.
std::vector<std::string> CardComponents() {
  // A file that cannot be opened gives an empty list and no error, so the caller has to check for
  // that before it draws conclusions.
  std::ifstream in(TALO4_CARD_TEMPLATE "/QSYSTEM/talo4.cfg");
  // Takes the word after the equals sign of lines that begin with Component, a dot and a number; a
  // line such as Component.3=CmpOrimDiag would give CmpOrimDiag.
  const std::regex re(R"(^Component\.\d+=(\w+))");
  std::vector<std::string> v;
  std::smatch m;
  for (std::string s; std::getline(in, s);)
    if (std::regex_search(s, m, re)) v.push_back(m[1]);
  return v;
}

using NQuo = CL_CmpOrimQuorvaneNeighbours;

// The controller row lets a test start a new runtime life while the
// instances of the last one are still there.
void ForgetController() {
  // Pointer and flag are statics that outlive a test, so both are reset together; otherwise the
  // instance of an earlier test would still be on record. The old component object is not freed
  // here.
  CL_CmpOrimDevice<CmpOrimQuorvaneRow>::s_pSingle = nullptr;
  CL_CmpOrimDevice<CmpOrimQuorvaneRow>::s_bSingleMade = false;
}

// Connects the doubles of the three managers to the path a component takes at start-up: Load runs
// the entry and the import step, and InitComm then makes instances from the connectors in m_cfg.
// Connectors and factories therefore have to be in place before InitComm. Instances are found
// again through the handle they leave in their connector.
class CmpOrimDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Started only if it is not yet running, because the tests of one process share the kernel.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pConfig = &m_cfg;
    // Each double is narrowed to IBase by way of the interface named in the cast, so the slot
    // holds the IBase of exactly that interface.
    m_mgr.apProvider[0] = static_cast<ICmpIoMgr*>(&m_ioMgr);
    m_mgr.apProvider[1] = static_cast<ICmpEventMgr*>(&m_evt);
    m_mgr.apProvider[2] = static_cast<ICM*>(&m_cm);
    g_pManager = &m_mgr;
    // Assigns through the reference that pfnFactory returns, so the row's factory variable itself
    // changes and not a copy. A test that wants another factory sets it after this.
    for (const S_CmpOrimDeviceRecord* p : CmpOrimDeviceRecords()) p->pfnFactory() = NewCounted;
    TestRow::vAdded.clear();
    // The controllers made by earlier tests are never destroyed.
    ForgetController();
  }
  void TearDown() override {
    for (const S_CmpOrimDeviceRecord* p : CmpOrimDeviceRecords()) p->pfnFactory() = nullptr;
    // The loop has put null into the factories of the records; the three test rows get back the
    // value they were defined with.
    TestRow::pfNew = NewCounted;
    ComRow::pfNew = NewCounted;
    DiagRow::pfNew = NewCounted;
    // The controller never frees its objects; the test does.
    for (const Made& m : MadeObjects()) delete m.pObj;
    // Without this the next TearDown would delete the same objects again.
    MadeObjects().clear();
    g_pManager = nullptr;
    // Zero switches off counting and the forced failure, so neither setting reaches the next test.
    g_nCountedSize = 0;
    g_nFailNothrowSize = 0;
  }
  // The entry and the import step as the component manager runs them.
  INIT_STRUCT Load(PF_COMPONENT_ENTRY pfEntry) {
    // The two callbacks go in before the entry runs, and the entry fills in the component's own
    // functions. The import step can therefore be called only after the entry has returned.
    INIT_STRUCT s{};
    s.pfCMRegisterClass = RegisterClass;
    s.pfCMCreateInstance = CreateProvider;
    EXPECT_EQ(ERR_OK, pfEntry(&s));
    // Providers are fetched during this step, so a test that wants one missing has to clear its
    // slot before it calls Load.
    EXPECT_EQ(ERR_OK, s.pfImportFunctions());
    return s;
  }
  // The hook also returns ERR_OK when it makes nothing, so a test has to look at what was
  // registered and bound rather than rely on this result.
  void InitComm(const INIT_STRUCT& s) { EXPECT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0)); }
  // Keeps the order of the calls, so a test can check the sequence in which flags were set and not
  // only which ones.
  std::vector<RTS_UI32> FlagsSetOn(IoConfigConnector* p) {
    std::vector<RTS_UI32> v;
    for (auto& e : m_ioMgr.m_vSet)
      if (e.first == p) v.push_back(e.second);
    return v;
  }
  // Two modules of one type as instances 0 and 1, each with its child connector. The child's type
  // is the module's with bit 14 set as well: 0x8092 | 0x4000 = 0xC092.
  void TwoModules() {
    m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
    m_lChild[0] = m_cfg.Add(0xC092, m_lDev[0]);
    m_lDev[1] = m_cfg.Add(0x8092, -1, 1);
    m_lChild[1] = m_cfg.Add(0xC092, m_lDev[1]);
  }
  // The handle is an integer holding the address of the instance's IBase; going through uintptr_t
  // turns it back into a pointer. Zero means that no driver is bound and gives null.
  static IBase* DriverOf(IoConfigConnector* p) {
    return p->hIoDrv == 0 ? nullptr : reinterpret_cast<IBase*>(static_cast<uintptr_t>(p->hIoDrv));
  }
  template <class Itf>
  static Itf* Query(IBase* p, ITFID iid) {
    // The cast from void* is right only if Itf is the type that belongs to iid; the compiler
    // cannot check it. A successful query adds a reference, which a test that follows the count
    // has to release.
    return static_cast<Itf*>(p->QueryInterface(p, iid, nullptr));
  }

  Manager m_mgr;
  CMDouble m_cm;
  IoMgrDouble m_ioMgr;
  EventDouble m_evt;
  Config m_cfg;
  DrvDouble m_drv;
  // Indexes into m_cfg, turned into pointers by m_cfg.C. Zero before they are filled is itself a
  // valid index, so they mean nothing until a test has added its connectors.
  int m_lDev[2] = {};
  int m_lChild[2] = {};
};

}  // namespace

// ---- the rows --------------------------------------------------------------------

// Each row of the image is a component of the default card, found there
// by its name, with a class, a name and a module type of its own; the
// members are the rows this test knows the real-time events of.
TEST_F(CmpOrimDeviceTest, EveryRowIsACardComponentFoundByItsName) {
  const std::vector<std::string> vCard = CardComponents();
  ASSERT_FALSE(vCard.empty());
  std::set<std::string> setNames;
  std::set<CLASSID> setClasses;
  std::set<RTS_UI16> setTypes;
  size_t nMembers = 0;
  for (const S_CmpOrimDeviceRecord* p : CmpOrimDeviceRecords()) {
    if (TestsOwnRow(p)) continue;
    SCOPED_TRACE(p->pcName);
    // Zero would mean that the card does not load the component, two that it lists it twice.
    EXPECT_EQ(1, std::count(vCard.begin(), vCard.end(), p->pcName));
    PF_COMPONENT_ENTRY pfEntry = nullptr;
    EXPECT_EQ(ERR_OK, MainGetComponentEntry(p->pcName, &pfEntry));
    EXPECT_EQ(p->pfEntry, pfEntry);
    // The second member of insert's result is false if the value was already there, so when two
    // rows share a name, class or module type the later one fails.
    EXPECT_TRUE(setNames.insert(p->pcName).second);
    EXPECT_TRUE(setClasses.insert(p->ClassId).second);
    // A row that makes no object is left out of the module type check and of the member count.
    if (p->pHooks->bNoObject) continue;
    EXPECT_TRUE(setTypes.insert(p->usModuleType).second);
    EXPECT_NE(nullptr, MemberOf(p));
    nMembers++;
  }
  // Closes the check in the other direction. Each row was found in the table above, so equal
  // numbers show that no line of the table lacks its row.
  EXPECT_EQ(std::size(kMembers), nMembers);
}

TEST_F(CmpOrimDeviceTest, EveryRowIsAComponentOfItsConstants) {
  for (const S_CmpOrimDeviceRecord* p : CmpOrimDeviceRecords()) {
    // The diagnosis component makes no object: a test of its own.
    if (p->pHooks->bNoObject) continue;
    const S_CmpOrimDeviceRecord& c = *p;
    // The layout decides what is expected below. With COM the I/O driver comes first and answers
    // id 0, in the other layouts the own interface does. The diagnosis operation is there in all
    // but OWN_FIRST.
    const bool bIoDrvFirst = c.pHooks->eLayout == E_CMP_ORIM_DEVICE_LAYOUT::COM;
    const bool bDiagOp = c.pHooks->eLayout != E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST;
    SCOPED_TRACE(c.pcName);
    // The rows share one manager, so the previous row's registration has to go before the list is
    // compared.
    m_mgr.vRegisteredClasses.clear();
    const INIT_STRUCT s = Load(c.pfEntry);
    // The component id is the class id with 0x10030000 above it: class 0x201D gives 0x1003201D.
    EXPECT_EQ(0x10030000u | c.ClassId, s.CmpId);
    EXPECT_EQ(std::vector<std::string>{Hex(0x10030000u | c.ClassId) + " " + Hex(c.ClassId)},
              m_mgr.vRegisteredClasses);
    EXPECT_EQ(1u, s.pfGetVersion());
    EXPECT_EQ(ERR_OK, s.pfExportFunctions());

    // 77 is a marker. A create for another class id returns null and must leave the caller's
    // result as it was.
    RTS_RESULT r = 77;
    EXPECT_EQ(nullptr, s.pfCreateInstance(c.ClassId + 1, &r));
    EXPECT_EQ(77, r);

    IBase* pBase = s.pfCreateInstance(c.ClassId, &r);
    ASSERT_NE(nullptr, pBase);
    EXPECT_EQ(ERR_OK, r);
    // Id 0 and the own id give the same interface; each hit counts.
    void* pOwn = pBase->QueryInterface(pBase, c.ItfId, &r);
    EXPECT_EQ(ERR_OK, r);
    void* pZero = pBase->QueryInterface(pBase, 0, &r);
    if (bIoDrvFirst) {
      EXPECT_EQ(static_cast<void*>(Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv)), pZero);
      // In the COM layout the own interface is a later base of the object, so its address differs
      // from the one that id 0 gives.
      EXPECT_NE(pOwn, pZero);
    } else {
      EXPECT_EQ(pOwn, pZero);
    }
    if (bDiagOp) {
      EXPECT_EQ(ERR_OK, static_cast<ICmpOrimDeviceDiag*>(pOwn)->ISetResetDeviceDiagState(0x200, true));
    }
    for (ITFID iid : {ITFID_ICmpIoDrv, ITFID_ICmpIoDrvParameter, ITFID_ICmpIoDrvParameter2, ITFID_ICmpEventCallback}) {
      r = 77;
      EXPECT_NE(nullptr, pBase->QueryInterface(pBase, iid, &r)) << iid;
      EXPECT_EQ(ERR_OK, r);
    }
    // 1 from the create, 2 queries above, 1 inside the com check, 4 more.
    const RTS_I32 lCount = bIoDrvFirst ? 8 : 7;
    // AddRef returns the count after the increment: 7 becomes 8, or 8 becomes 9 with COM. The
    // Release after the loop must give the old value again, which shows that the refused queries
    // took no reference.
    EXPECT_EQ(lCount + 1, pBase->AddRef(pBase));
    // Ids that must be refused. The class id is among them only if the row answers under a
    // different interface id; if the two are equal, 0x2000 takes its place. A fixed id that
    // happens to be the row's own is skipped below.
    for (ITFID iid : {0x2020u, 0x2022u, 0x24u, c.ItfId == c.ClassId ? 0x2000u : c.ClassId}) {
      if (iid == c.ItfId) continue;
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
    // hSpecific holds the object's address in 32 bits, so the pointer is cut to the same width
    // before the comparison.
    EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(MadeObjects().back().pObj)), pInfo->hSpecific);
    pDrv->IIoDrvDelete(nullptr);
    // The number of references held differs with the layout, so they are released until the count
    // reaches zero rather than a fixed number of times.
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
  // Class id and instance number, one entry for each 0x8092 connector and none for the 0x8091 one.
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
    // The comparison includes the order: 0x10 is set last. Together the four flags make 0xF0.
    const std::vector<RTS_UI32> vFlags = {0x20, 0x40, 0x80, 0x10};
    EXPECT_EQ(vFlags, FlagsSetOn(pChild));
    EXPECT_EQ(vFlags, FlagsSetOn(pDev));
    IBase* pBase = DriverOf(pChild);
    ASSERT_NE(nullptr, pBase);
    // Module and child carry the same handle, so one instance serves both.
    EXPECT_EQ(pChild->hIoDrv, pDev->hIoDrv);
    // The handle is the instance's IBase, which also is its own interface.
    EXPECT_EQ(static_cast<void*>(pBase), pBase->QueryInterface(pBase, 0x201D, nullptr));
    // The object is tied to the child connector and not to the module above it.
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
    // Both cases run in one fixture, so each starts with an empty configuration and empty logs.
    m_cfg = Config();
    m_cm.m_vRegistered.clear();
    m_evt.m_vCalls.clear();
    m_ioMgr.m_vSet.clear();
    if (c.bModules) TwoModules();
    m_cfg.Add(0x8091, -1, 0);
    // With the factory set in the first case, the missing connector is the only reason left for
    // making no instance; the second case turns this round.
    CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleIn = c.bFactory ? NewCounted : nullptr;
    // Counts the component class itself, so an instance that was made and then left behind unbound
    // would show as well.
    g_nCountedSize = sizeof(CCmpOrimIOModuleIn);
    g_lCountedLive = 0;
    const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
    InitComm(s);
    EXPECT_TRUE(m_cm.m_vRegistered.empty());
    EXPECT_TRUE(m_evt.m_vCalls.empty());
    EXPECT_TRUE(m_ioMgr.m_vSet.empty());
    EXPECT_TRUE(MadeObjects().empty());
    EXPECT_LIVE(0);
    for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->hIoDrv) << i;
  }
}

TEST_F(CmpOrimDeviceTest, FailedOpenEndsTheSubscriptionsOnly) {
  TwoModules();
  // The pair is event id and provider class, and it fails for both instances.
  m_evt.m_setFail.insert({0x10002, 0x2000});  // the third open
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  InitComm(s);
  const std::vector<std::string> vOpens = {"open 0x10001 0x2000", "open 0x10003 0x2000", "open 0x10002 0x2000"};
  std::vector<std::string> vBoth = vOpens;
  // Each instance stops at its failed open and tries none of the later events, so the same three
  // lines appear twice.
  vBoth.insert(vBoth.end(), vOpens.begin(), vOpens.end());
  EXPECT_EQ(vBoth, m_evt.m_vCalls);
  // Two opens succeed in each instance before the failure, 2 x 2 = 4. Registration and binding go
  // on all the same.
  EXPECT_EQ(4u, m_evt.m_vRegistered.size());
  EXPECT_EQ((std::vector<std::string>{"0x201d 0", "0x201d 1"}), m_cm.m_vRegistered);
  EXPECT_NE(0u, m_cfg.C(m_lChild[0])->hIoDrv);
  EXPECT_NE(0u, m_cfg.C(m_lChild[1])->hIoDrv);
}

TEST_F(CmpOrimDeviceTest, OpensFollowTheCycleConfiguration) {
  // The life-cycle events in the order they are opened, which is not numeric: 0x10003 comes before
  // 0x10002.
  const std::vector<std::string> vLife = {"0x10001 0x2000", "0x10003 0x2000", "0x10002 0x2000", "0x10004 0x2000",
                                          "0x10005 0x2000", "0x10006 0x2000", "0x10007 0x2000"};
  struct Case {
    PF_COMPONENT_ENTRY pfEntry;
    std::vector<std::string> vRtp;
  } cases[] = {
      {CmpOrimCycleNone__Entry, {}},
      {CmpOrimCycleAxis__Entry, {"0x10001 0x2009", "0x10002 0x2009", "0x10003 0x2009"}},
      {CmpOrimCycleVerify__Entry, {"0x10007 0x2009", "0x10006 0x2009"}},
      {CmpOrimCycleUnknown__Entry, {}},
  };
  m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
  m_cfg.Add(0xC092, m_lDev[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vRtp.size());
    m_evt.m_vRegistered.clear();
    const INIT_STRUCT s = Load(c.pfEntry);
    InitComm(s);
    // Real-time events come first, then the seven life-cycle ones. The axis configuration thus
    // gives 3 + 7 = 10 opens; the unknown value 17 is treated like none and gives 7.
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
  // The create addition runs while CH_INIT_COMM is still at work and the hook addition at its end,
  // so create stands before hook. The event line comes from the callback made just above.
  EXPECT_EQ((std::vector<std::string>{"create 0 IoDrvOrimTestRow", "hook " + std::to_string(CH_INIT_COMM),
                                      "event 0x10001"}),
            TestRow::vAdded);
  // The shell handled the event too, and once: the row's hook adds to the shell's work and does
  // not replace it.
  EXPECT_EQ(std::vector<std::string>{"InitAfterNewObject"}, MadeObjects().at(0).pObj->m_vCalls);
  // Starts at zero, so the 3 can only come from the row's ScanModules.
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
  // This row answers under 0x2053, the interface id set in its hooks, and not under its class id
  // 0x2051.
  auto* pOwn = Query<ICmpOrimDeviceDiag>(pBase, ComRow::kItfId);
  ASSERT_NE(nullptr, pOwn);
  // Binding has already set flags and filled the log. Taking the flags now and clearing the log
  // leaves only the effect of the diagnosis call to be compared.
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
  // The update reports success although there is no manager to work with; only the handles,
  // checked next, show that nothing was bound.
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
  // A null event has to be ignored; the checks after the loop show that it reached no object.
  pCb->IEventCallback(nullptr);
  // Both ids are life-cycle events of provider 0x2000 but arrive here from other providers, so a
  // match on the id alone must not reach the object.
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
  // The callback belonged to the first instance, so the second one's object must be untouched.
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

  // The fill pattern shows where a copy ends: bytes outside the requested range have to keep 0xAA.
  unsigned char auc[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // Length and offset count bits: 16 bits from bit 8 are bytes 1 and 2 of the value, and they land
  // at the start of the buffer.
  EXPECT_EQ(ERR_OK, pPar2->IIoDrvReadParameterById(pDev, 0x10000003, auc, 16, 8));
  EXPECT_EQ(pucAddr[1], auc[0]);
  EXPECT_EQ(pucAddr[2], auc[1]);
  EXPECT_EQ(0xAA, auc[2]);
  // A range beyond the 12 bytes of the value: refused, nothing copied.
  memset(auc, 0xAA, sizeof auc);
  // 80 + 32 = 112 bits, while the value has 96.
  EXPECT_EQ(ERR_PARAMETER, pPar2->IIoDrvReadParameterById(pDev, 0x10000003, auc, 32, 80));
  EXPECT_EQ(0xAA, auc[0]);
  // An id of this kind that the connector lacks gets an error of its own, distinct from the one
  // for a bad range.
  EXPECT_EQ(CL_CmpOrimBase::kErrNoConfigParameter, pPar2->IIoDrvReadParameterById(pDev, 0x10000099, auc, 8, 0));

  DeviceObj* pObj = MadeObjects().at(1).pObj;
  int32_t l = 0;
  // Ids such as 1 and 2 are answered by the object and not by the connector. The write below lands
  // in m_alVar[0], so id 1 is index 0.
  EXPECT_EQ(ERR_OK, pPar2->IIoDrvReadParameterById(pDev, 2, &l, 32, 0));
  EXPECT_EQ(0x22222222, l);
  l = 0x5A5A;
  EXPECT_EQ(ERR_OK, pPar2->IIoDrvWriteParameterById(pDev, 1, &l, 32, 0));
  EXPECT_EQ(0x5A5A, pObj->m_alVar[0]);
  int32_t lExpected = 0;
  // The object is asked directly first. The driver has to pass on the same result, whatever the
  // object answers for an id it does not know.
  const int32_t lUnknown = pObj->LesePar(7, &lExpected, 32, 0);
  EXPECT_EQ(lUnknown, pPar2->IIoDrvReadParameterById(pDev, 7, &l, 32, 0));
  EXPECT_EQ(ERR_PARAMETER, pPar->IIoDrvReadParameter(pDev, nullptr, auc, 8, 0));
  EXPECT_EQ(ERR_PARAMETER, pPar->IIoDrvWriteParameter(pDev, nullptr, auc, 8, 0));
}

// ---- before the create, after the delete ----------------------------------------------

TEST_F(CmpOrimDeviceTest, BeforeTheCreateThereIsNoBlock) {
  const INIT_STRUCT s = Load(CmpOrimIOModuleIn__Entry);
  // Makes the component object alone; the driver block comes with IIoDrvCreate, which is not
  // called here.
  IBase* pBase = s.pfCreateInstance(0x201D, nullptr);
  ASSERT_NE(nullptr, pBase);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  IoDrvInfo* pInfo = nullptr;
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  // The invalid handle marks a missing block while the call itself returns OK, so callers have to
  // look at the pointer and not at the result.
  EXPECT_EQ(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), pInfo);
  ::testing::internal::CaptureStdout();
  // Without a block there are no fields to print. The whole output is compared, so any line after
  // the marker would fail the test.
  static_cast<ICmpOrimIOModuleIn*>(pBase)->IShow();
  const std::string sOut = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("CL_CmpOrimBase::IShow\npInfo 0xffffffff\n", sOut);
  // Two references are held here, one from the create and one from the query for the driver.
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
  // The interfaces are fetched while the block still exists; their calls after the delete then
  // have to cope without it.
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  auto* pPar = Query<ICmpIoDrvParameter>(pBase, ITFID_ICmpIoDrvParameter);
  auto* pPar2 = Query<ICmpIoDrvParameter2>(pBase, ITFID_ICmpIoDrvParameter2);
  auto* pCb = Query<ICmpEventCallback>(pBase, ITFID_ICmpEventCallback);
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));  // a second delete frees nothing twice
  IoDrvInfo* pInfo = nullptr;
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  EXPECT_EQ(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), pInfo);
  // This event would normally initialise the object. With the block gone, the instance no longer
  // finds its way to it.
  EventParam ep{CL_CmpOrimBase::kEvtAfterCreateObject, CL_CmpOrimBase::kProviderOrim, 0, 0, {}, {}};
  pCb->IEventCallback(&ep);
  DeviceObj* pObj = MadeObjects().at(0).pObj;
  EXPECT_TRUE(pObj->m_vCalls.empty());
  // A marker that the refused reads have to leave alone. In the same way the object's unchanged
  // 0x11111111 shows that no write came through.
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
  EXPECT_LIVE(1);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);  // the holder's reference
  RTS_RESULT r = 1;
  pDrv->IIoDrvCreate(nullptr, TestRow::kClassId, 0, &r);
  // Gives up the reference from the create; the one from the driver query keeps the object alive.
  EXPECT_EQ(ERR_OK, s.pfDeleteInstance(pBase));
  EXPECT_LIVE(1);
  auto* pCb = Query<ICmpEventCallback>(static_cast<IBase*>(pDrv), ITFID_ICmpEventCallback);
  EventParam ep{CL_CmpOrimBase::kEvtAfterCreateObject, CL_CmpOrimBase::kProviderOrim, 0, 0, {}, {}};
  pCb->IEventCallback(&ep);
  EXPECT_EQ(std::vector<std::string>{"InitAfterNewObject"}, MadeObjects().at(0).pObj->m_vCalls);
  IoDrvInfo* pInfo = nullptr;
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  EXPECT_STREQ("IoDrvOrimTestRow", pInfo->szDriverName);
  pDrv->IIoDrvDelete(nullptr);
  // IIoDrvCreate took no reference. After DeleteInstance the count was 1 and the callback query
  // made it 2, so this release returns 1 and the next one 0.
  EXPECT_EQ(1, pCb->Release(pCb));
  EXPECT_EQ(0, pDrv->Release(pDrv));
  EXPECT_LIVE(0);
}

// A block that cannot be allocated: 17, no object, null; the hook gives
// back the references it holds, so the component object goes too.
TEST_F(CmpOrimDeviceTest, FailedBlockAllocationMakesNothingAndLeaksNothing) {
  if (!kCounting) { GTEST_SKIP() << "needs the test's own operator new"; }
  const INIT_STRUCT s = Load(CmpOrimTestRow__Entry);
  IBase* pBase = s.pfCreateInstance(TestRow::kClassId, nullptr);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  // Armed after the component object exists, so the failure strikes the driver block that
  // IIoDrvCreate allocates.
  g_nFailNothrowSize = sizeof(IoDrvInfo);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(nullptr, pDrv->IIoDrvCreate(nullptr, TestRow::kClassId, 0, &r));
  EXPECT_EQ(ERR_NOMEMORY, r);
  // The factory was not called: without a block the create ends before it gets that far.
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
  // Has to be armed again because the first failure used the setting up. This time the whole
  // start-up step meets it, and a live count of zero shows that the component object was released
  // again.
  g_nFailNothrowSize = sizeof(IoDrvInfo);
  InitComm(s);
  EXPECT_LIVE(0);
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
  // The instance is registered all the same; what it lacks is its object.
  EXPECT_EQ(std::vector<std::string>{"0x2050 0"}, m_cm.m_vRegistered);
}

// ---- the members' rows ---------------------------------------------------------------

namespace {

// Splits at single spaces. An empty string gives no words, and two spaces in a row would give an
// empty one. The last word has no space behind it, so it takes the rest of the string and ends the
// loop.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at < s.size()) {
    const size_t e = s.find(' ', at);
    v.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
    at = e == std::string::npos ? s.size() : e + 1;
  }
  return v;
}

// The connector a row serves: the device and, for a module type with bit
// 15, its own child below it.
int AddDevice(Config& cfg, RTS_UI16 usType, int lInstance) {
  const int lDev = cfg.Add(usType, -1, lInstance);
  // Types without bit 15, such as the controller's 0x1000, have no child, so the device connector
  // itself is the one served.
  if ((usType & 0x8000) == 0) return lDev;
  // Sets the two top bits for the child's type: 0x803E becomes 0xC03E.
  return cfg.Add(static_cast<RTS_UI16>(usType | 0xC000), lDev);
}

}  // namespace

// Each member row over one connector of its type: nothing while its
// class is not in the image; with a factory one instance, subscribed to
// its real-time events, registered, bound, its object at (type, 0, 0),
// tracing under its own debug module and submodule.
TEST_F(CmpOrimDeviceTest, EveryMemberRowServesItsConnectorOnceItsClassIsThere) {
  const std::vector<std::string> vLife = {"0x10001 0x2000", "0x10003 0x2000", "0x10002 0x2000", "0x10004 0x2000",
                                          "0x10005 0x2000", "0x10006 0x2000", "0x10007 0x2000"};
  for (const S_CmpOrimDeviceRecord* p : CmpOrimDeviceRecords()) {
    const MemberCase* pMember = MemberOf(p);
    if (pMember == nullptr || TestsOwnRow(p)) continue;
    const S_CmpOrimDeviceRecord& c = *p;
    const bool bIoDrvFirst = c.pHooks->eLayout == E_CMP_ORIM_DEVICE_LAYOUT::COM;
    SCOPED_TRACE(c.pcName);
    for (bool bFactory : {false, true}) {
      SCOPED_TRACE(bFactory ? "factory set" : "factory null");
      // One fixture serves all rows and both passes. Without a new configuration, the connectors
      // of one row would still be there for the next.
      m_cfg = Config();
      m_cm.m_vRegistered.clear();
      m_evt.m_vCalls.clear();
      m_evt.m_vRegistered.clear();
      m_ioMgr.m_vSet.clear();
      MadeObjects().clear();
      ForgetController();
      const int lOwn = AddDevice(m_cfg, c.usModuleType, 0);
      c.pfnFactory() = bFactory ? NewCounted : nullptr;
      const INIT_STRUCT s = Load(c.pfEntry);
      InitComm(s);
      if (!bFactory) {
        EXPECT_TRUE(m_cm.m_vRegistered.empty());
        EXPECT_TRUE(m_evt.m_vCalls.empty());
        EXPECT_TRUE(MadeObjects().empty());
        for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->hIoDrv) << i;
        continue;
      }
      EXPECT_EQ(std::vector<std::string>{Hex(c.ClassId) + " 0"}, m_cm.m_vRegistered);
      // Real-time events are opened at provider 0x2009 and life-cycle events at 0x2000. For
      // CmpOrimIncIn the list starts with "0x1000c 0x2009" and the seven follow.
      std::vector<std::string> vOpens;
      for (const std::string& sEvent : Words(pMember->pcRtp)) vOpens.push_back(sEvent + " 0x2009");
      vOpens.insert(vOpens.end(), vLife.begin(), vLife.end());
      EXPECT_EQ(vOpens, m_evt.m_vRegistered);
      ASSERT_EQ(1u, MadeObjects().size());
      const S_LogicalAddress st = MadeObjects()[0].st;
      EXPECT_EQ((std::vector<uint32_t>{c.usModuleType, 0, 0}),
                (std::vector<uint32_t>{st.ulModuleType, st.ulInstance, st.ulParameterId}));
      IBase* pBase = DriverOf(m_cfg.C(lOwn));
      ASSERT_NE(nullptr, pBase);
      EXPECT_EQ(MadeObjects()[0].pObj->m_pIoDrvConnector, m_cfg.C(lOwn));
      auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
      // In the COM layout the driver interface is the object's first and shares its address with
      // the IBase in the handle; in the other layouts the two addresses must differ.
      EXPECT_EQ(bIoDrvFirst, static_cast<void*>(pDrv) == static_cast<void*>(pBase));
      {
        // The call is made for its trace alone. The capture listens to the row's own module and
        // submodule, so a component tracing under other numbers would leave the list empty.
        DebugCapture log(c.lDebugModule, c.pHooks->lDebugSubmodule);
        pDrv->IIoDrvGetModuleDiagnosis(nullptr);
        const std::vector<std::string> v = log.Lines();
        ASSERT_EQ(1u, v.size());
        EXPECT_EQ(0u, v[0].find("ENTRY ")) << v[0];
        EXPECT_NE(std::string::npos, v[0].find("IIoDrvGetModuleDiagnosis")) << v[0];
      }
      pDrv->Release(pDrv);
    }
  }
}

// The controller: one instance without a controller connector, and one
// only with two; a further CreateInstance is refused.
TEST_F(CmpOrimDeviceTest, ControllerHasExactlyOneInstance) {
  // No connector and two connectors are the telling cases: with one, an instance for each
  // connector would look the same as a single instance.
  for (int nConnectors : {0, 2}) {
    SCOPED_TRACE(nConnectors);
    m_cfg = Config();
    m_cm.m_vRegistered.clear();
    MadeObjects().clear();
    ForgetController();
    for (int i = 0; i < nConnectors; i++) m_cfg.Add(0x1000, -1, i);
    NQuo::m_pfnNewQuorvaneMx03 = NewCounted;
    const INIT_STRUCT s = Load(CmpOrimQuorvane__Entry);
    InitComm(s);
    EXPECT_EQ(std::vector<std::string>{"0x200d 0"}, m_cm.m_vRegistered);
    ASSERT_EQ(1u, MadeObjects().size());
    EXPECT_EQ(0x1000u, MadeObjects()[0].st.ulModuleType);
    EXPECT_EQ(0u, MadeObjects()[0].st.ulInstance);
    // A marker again: the refused create must leave the caller's result unwritten.
    RTS_RESULT r = 4711;
    EXPECT_EQ(nullptr, s.pfCreateInstance(0x200D, &r));
    EXPECT_EQ(4711, r);
    if (nConnectors == 2) {
      // The single instance is bound to the first connector; the second stays without a driver.
      EXPECT_NE(0u, m_cfg.C(0)->hIoDrv);
      EXPECT_EQ(0u, m_cfg.C(1)->hIoDrv);
    }
  }
}

// Every output group instance holds the board's one group object at its
// fixed address; a delete frees its own block once.
TEST_F(CmpOrimDeviceTest, OutputGroupInstancesShareTheGroupAddress) {
  // 0x803E has bit 15 set, so these are the indexes of the child connectors, the ones the objects
  // are tied to.
  const int alOwn[2] = {AddDevice(m_cfg, 0x803E, 0), AddDevice(m_cfg, 0x803E, 1)};
  NQuo::m_pfnNewQuorvaneOutGrp = NewCounted;
  const INIT_STRUCT s = Load(CmpOrimQuorvaneOutGrp__Entry);
  InitComm(s);
  EXPECT_EQ((std::vector<std::string>{"0x2003 0", "0x2003 1"}), m_cm.m_vRegistered);
  ASSERT_EQ(2u, MadeObjects().size());
  // The address is packed into one number, which must be the same for both objects although their
  // instances are numbered 0 and 1.
  for (const Made& m : MadeObjects())
    EXPECT_EQ(0x3E010000, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(m.st));
  EXPECT_EQ(MadeObjects()[1].pObj->m_pIoDrvConnector, m_cfg.C(alOwn[1]));
  auto* pDrv = Query<ICmpIoDrv>(DriverOf(m_cfg.C(alOwn[1])), ITFID_ICmpIoDrv);
  // Counting starts after the blocks were made, so freeing one takes the counter from 0 to -1. The
  // second delete has to leave it there.
  g_nCountedSize = sizeof(IoDrvInfo);
  g_lCountedLive = 0;
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));
  EXPECT_LIVE(-1);
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));
  EXPECT_LIVE(-1);
  IoDrvInfo* pInfo = nullptr;
  // The other instance still has its block: the address is shared, the driver blocks are not.
  auto* pOther = Query<ICmpIoDrv>(DriverOf(m_cfg.C(alOwn[0])), ITFID_ICmpIoDrv);
  ASSERT_EQ(ERR_OK, pOther->IIoDrvGetInfo(&pInfo));
  EXPECT_STREQ("IoDrvOrimQuorvaneOutGrp", pInfo->szDriverName);
}

// The serial port imports everything but the main component; its IEC
// side imports that too.
TEST_F(CmpOrimDeviceTest, SerialPortDoesNotImportTheMainComponent) {
  // Knows a single interface id and keeps no reference count, as it lives on the stack of this
  // test.
  struct OrimProvider final : public IBase {
    RTS_I32 AddRef(IBase*) override { return 1; }
    RTS_I32 Release(IBase*) override { return 1; }
    void* QueryInterface(IBase*, ITFID iid, RTS_RESULT*) override { return iid == ITFID_ICmpOrim ? this : nullptr; }
  } orim;
  m_mgr.apProvider[3] = &orim;
  // The imported pointers are statics and keep their values between tests; clearing them shows
  // what Load itself sets.
  CL_CmpOrimDevice<CmpOrimComRow>::pICmpOrim = nullptr;
  CL_CmpOrimDevice<CmpOrimComIecRow>::pICmpOrim = nullptr;
  Load(CmpOrimCom__Entry);
  Load(CmpOrimComIec__Entry);
  EXPECT_EQ(nullptr, CL_CmpOrimDevice<CmpOrimComRow>::pICmpOrim);
  // Proves that the import step ran for the serial port, so the null above is not the result of an
  // import that did nothing.
  EXPECT_NE(nullptr, CL_CmpOrimDevice<CmpOrimComRow>::pICmpIoMgr);
  EXPECT_EQ(static_cast<void*>(&orim), static_cast<void*>(CL_CmpOrimDevice<CmpOrimComIecRow>::pICmpOrim));
  // The provider is a local object, so its address must not stay behind in a static.
  CL_CmpOrimDevice<CmpOrimComIecRow>::pICmpOrim = nullptr;
}

// The diagnosis component answers under 0x2022, never makes an instance
// or an object, and its driver operations bind and deliver nothing.
TEST_F(CmpOrimDeviceTest, DiagnosisComponentMakesNoInstance) {
  TwoModules();
  // A connector whose type equals this component's class id; a mistaken binding would show on it.
  m_cfg.Add(0x2020, -1, 0);
  m_mgr.vRegisteredClasses.clear();
  const INIT_STRUCT s = Load(CmpOrimDiag__Entry);
  EXPECT_EQ(0x10032020u, s.CmpId);
  EXPECT_EQ(std::vector<std::string>{"0x10032020 0x2020"}, m_mgr.vRegisteredClasses);
  for (RTS_UI32 ulHook : {CH_INIT, CH_INIT2, CH_INIT_COMM, CH_EXIT_COMM})
    EXPECT_EQ(ERR_OK, s.pfHookFunction(ulHook, 0, 0));
  EXPECT_TRUE(m_cm.m_vRegistered.empty());
  EXPECT_TRUE(m_evt.m_vCalls.empty());
  for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->hIoDrv) << i;

  RTS_RESULT r = 77;
  // 0x2022 is the interface id and 0x2020 the class id, and they are not interchangeable: the
  // create accepts only the class id, the query below refuses it.
  EXPECT_EQ(nullptr, s.pfCreateInstance(0x2022, &r));
  EXPECT_EQ(77, r);
  IBase* pBase = s.pfCreateInstance(0x2020, &r);
  ASSERT_NE(nullptr, pBase);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(static_cast<void*>(pBase), pBase->QueryInterface(pBase, 0x2022, &r));
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, 0x2020, &r));
  EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
  auto* pDrv = Query<ICmpIoDrv>(pBase, ITFID_ICmpIoDrv);
  // The 3 passed as instance number comes back in wId below. A driver block is made, but no
  // factory is called.
  EXPECT_EQ(static_cast<void*>(pBase), pDrv->IIoDrvCreate(nullptr, 0x2020, 3, &r));
  EXPECT_EQ(ERR_OK, r);
  EXPECT_TRUE(MadeObjects().empty());
  IoDrvInfo* pInfo = nullptr;
  ASSERT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
  ASSERT_NE(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), pInfo);
  EXPECT_EQ(3, pInfo->wId);
  EXPECT_STREQ("", pInfo->szDriverName);
  EXPECT_EQ(0u, pInfo->hSpecific);
  EXPECT_EQ(ERR_OK, pDrv->IIoDrvUpdateConfiguration(m_cfg.List(), m_cfg.Count()));
  for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->hIoDrv) << i;
  EXPECT_TRUE(m_ioMgr.m_vSet.empty());
  {
    DebugCapture log(118, 1);
    CL_GlobalDebug::SetModuleLevel(118, 1, 8);
    EventParam ep{CL_CmpOrimBase::kEvtAfterCreateObject, CL_CmpOrimBase::kProviderOrim, 0, 0, {}, {}};
    Query<ICmpEventCallback>(pBase, ITFID_ICmpEventCallback)->IEventCallback(&ep);
    const std::vector<std::string> v = log.Lines();
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(0u, v[0].find("ENTRY ")) << v[0];
    EXPECT_EQ(0u, v[1].find("pEventParam  ")) << v[1];
    EXPECT_EQ("pEventParam->EventId        10001\n", v[3]);
  }
  pDrv->IIoDrvDelete(nullptr);
  while (pBase->Release(pBase) > 0) {
  }
}

// The user setpoint generator's shell: class 0x2017, its single
// interface, and an object that lives as long as any holder.
TEST_F(CmpOrimDeviceTest, UserSetpointShellIsEmptyAndCounted) {
  m_mgr.vRegisteredClasses.clear();
  // With all three providers gone, the import step that Load runs must still return OK.
  m_mgr.apProvider[0] = m_mgr.apProvider[1] = m_mgr.apProvider[2] = nullptr;
  const INIT_STRUCT s = Load(CmpOrimSgUser__Entry);
  EXPECT_EQ(0x10032017u, s.CmpId);
  EXPECT_EQ(std::vector<std::string>{"0x10032017 0x2017"}, m_mgr.vRegisteredClasses);
  EXPECT_EQ(1u, s.pfGetVersion());
  EXPECT_EQ(ERR_OK, s.pfExportFunctions());
  TwoModules();
  for (RTS_UI32 ulHook : {CH_INIT, CH_INIT2, CH_INIT_COMM}) EXPECT_EQ(ERR_OK, s.pfHookFunction(ulHook, 0, 0));
  EXPECT_TRUE(m_cm.m_vRegistered.empty());

  RTS_RESULT r = 77;
  EXPECT_EQ(nullptr, s.pfCreateInstance(0x2018, &r));
  EXPECT_EQ(77, r);
  g_nCountedSize = sizeof(CCmpOrimSgUser);
  g_lCountedLive = 0;
  IBase* pBase = s.pfCreateInstance(0x2017, &r);
  ASSERT_NE(nullptr, pBase);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_LIVE(1);
  EXPECT_EQ(2, pBase->AddRef(pBase));  // count 1 after the create: a second holder
  r = 0;
  EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, &r));
  EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
  void* pOwn = pBase->QueryInterface(pBase, 0x2017, &r);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(static_cast<void*>(pBase), pOwn);
  // The shell never had a driver block, so the handle shows the invalid marker.
  EXPECT_EQ(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), static_cast<CCmpOrimSgUser*>(pBase)->m_hIoDrv);
  EXPECT_EQ(ERR_OK, s.pfDeleteInstance(pBase));
  EXPECT_LIVE(1);
  // The count was 1 after the create, 2 after AddRef, 3 after the successful query and 2 after
  // DeleteInstance; the refused query added nothing. The two releases therefore return 1 and 0,
  // and the object goes with the second.
  EXPECT_EQ(1, pBase->Release(pBase));
  EXPECT_LIVE(1);
  EXPECT_EQ(0, pBase->Release(pBase));
  EXPECT_LIVE(0);
}
