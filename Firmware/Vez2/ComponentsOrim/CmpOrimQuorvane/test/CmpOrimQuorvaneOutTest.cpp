// The shell functions of the two output components, their event trace
// and the group's delete, on the base's doubles and a component manager
// whose instances and records the test registers. The console is
// compared line by line.
#include "CmpOrimQuorvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "DebugCapture.h"
#include "InstanceCM.h"
#include "GlobalDebug.h"
#include "kernelHost.h"
#include "msgQLib.h"

using namespace orimtest;

namespace {

using OutCmp = CL_CmpOrimDevice<CmpOrimQuorvaneOutRow>;
using GrpCmp = CL_CmpOrimDevice<CmpOrimQuorvaneOutGrpRow>;

// Keeps only the low 32 bits of the address, the width at which the shows print a pointer. On a
// 64-bit host 0x7f0012345678 becomes 0x12345678, so expected and printed text agree there as well.
std::string Hex32(const void* p) { return Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }

// An instance whose IBase is not its own interface, as in the components'
// layout: a plain cast of the IBase would call the wrong operation. It
// records the calls of its own interface and counts its references.
struct RecordingInstance final : public ICmpEventCallback, public ICmpOrimDeviceDiag {
  // rDiag is what the diagnosis call answers. A test gives each instance its own value, such as 7
  // and 9, to see whose result came back.
  explicit RecordingInstance(std::string sName, RTS_RESULT rDiag = ERR_OK)
      : m_sName(std::move(sName)), m_rDiag(rDiag) {}
  // The references are only counted and nothing is deleted at zero, because these instances are
  // locals of the test body.
  RTS_I32 AddRef(IBase*) override { return ++m_lRef; }
  RTS_I32 Release(IBase*) override { return --m_lRef; }
  // Each cast yields the address of that interface's part of the object, so the answer for the own
  // interface differs from the one for IBase. A hit takes one reference that the caller has to
  // release; an unknown id gives null, takes none and reports ERR_NOTIMPLEMENTED.
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    if (iid == ITFID_IBase || iid == ITFID_ICmpEventCallback) p = static_cast<ICmpEventCallback*>(this);
    // The own interface goes by the class id, so this branch matches the real id only after
    // Register has filled m_OwnItf.
    if (iid == m_OwnItf) p = static_cast<ICmpOrimDeviceDiag*>(this);
    if (p != nullptr) ++m_lRef;
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    return p;
  }
  void IEventCallback(EventParam*) override { m_vCalls.push_back("IEventCallback"); }
  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override {
    // Flags and direction become one string, for example "0x200 true", so that a single comparison
    // checks both arguments and the number of calls.
    m_vCalls.push_back(Hex(ulState) + (bSet ? " true" : " false"));
    return m_rDiag;
  }
  void IShow() override {
    m_vCalls.push_back("IShow");
    // Goes to stdout as well as into the call list, so its position among the lines of the show is
    // compared too.
    printf("IShow %s\n", m_sName.c_str());
  }
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32, bool) override {
    m_vCalls.push_back("IIoDrvReadWriteParameterById");
    return ERR_OK;
  }
  IBase* Base() { return static_cast<ICmpEventCallback*>(this); }
  void* Own() { return static_cast<ICmpOrimDeviceDiag*>(this); }

  std::string m_sName;
  RTS_RESULT m_rDiag;
  ITFID m_OwnItf = 0;
  // One reference belongs to the test itself. A count of 1 after a call therefore means that
  // whatever the call took it also gave back.
  RTS_I32 m_lRef = 1;
  std::vector<std::string> m_vCalls;
};

// The final newline adds no empty last entry: "a\nb\n" gives two strings. An empty line in the
// middle stays as an empty string.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string sLine; std::getline(in, sLine);) v.push_back(sLine);
  return v;
}

// Runs f with stdout redirected and returns what it printed as lines. The int that f returns goes
// to pResult, which may be null when only the text matters.
template <class F>
std::vector<std::string> Console(F f, int* pResult = nullptr) {
  // Text still waiting in the stdio buffer would otherwise be written after the redirection and
  // turn up as the first lines of the capture.
  fflush(stdout);
  ::testing::internal::CaptureStdout();
  const int r = f();
  fflush(stdout);
  const std::string s = ::testing::internal::GetCapturedStdout();
  if (pResult != nullptr) *pResult = r;
  return Lines(s);
}

// The printed record of a component.
std::vector<std::string> EntryLines(const COMPONENT_ENTRY& e) {
  // Both components print under the prefix cmpentryOutGrp, so only address, id and name tell their
  // records apart. There are eight lines, and ShowOfAComponentInstanceDumpsItsBlock cuts the
  // console at that number.
  return {"cmpentryOutGrp " + Hex32(&e),
          "cmpentryOutGrp->bStaticName 0x1",
          "cmpentryOutGrp->hModule 0xffffffff",
          "cmpentryOutGrp->Id " + Hex(e.CmpId),
          "cmpentryOutGrp->iState 0x4",
          "cmpentryOutGrp->iType 0x1",
          std::string("cmpentryOutGrp->pszName ") + e.pszName,
          "cmpentryOutGrp->ulVersion 0x1"};
}

// Owns the device objects made by NewObject. The factory is a plain function without access to the
// fixture, so the list is static, and TearDown has to empty it for the next test.
std::vector<CL_Kel7ObjMitPar*>& Objects() {
  static std::vector<CL_Kel7ObjMitPar*> v;
  return v;
}
// Stands in for both object factories, the single outputs' and the group's. The component gets a
// bare pointer; the object stays in Objects() until TearDown.
CL_Kel7ObjMitPar* NewObject(S_LogicalAddress st) {
  Objects().push_back(new DeviceObj(st));
  return Objects().back();
}

// CreateProvider reads these slots by fixed index, so SetUp has to fill them in the same order and
// before it calls Load.
IBase* g_apProvider[3] = {};  // I/O manager, event manager, component manager
RTS_HANDLE RegisterClass(CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); }
// Hands out the fixture's existing doubles instead of making new ones. It takes no reference and
// leaves the result parameter unwritten; a class other than the three gives null.
IBase* CreateProvider(CLASSID cid, RTS_RESULT*) {
  switch (cid) {
    case CLASSID_CCmpIoMgr: return g_apProvider[0];
    case CLASSID_CCmpEventMgr: return g_apProvider[1];
    case CLASSID_CCM: return g_apProvider[2];
    default: return nullptr;
  }
}

// Loads both components against the doubles before each test and undoes the static state they
// share afterwards. Tests either register RecordingInstance objects, which they own, or make real
// instances, which TearDown deletes through m_vCreated.
class QuorvaneOutShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel is shared by all tests of the process: the first one that finds it stopped starts
    // it, and TearDown leaves it running.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pConfig = &m_cfg;
    // The casts choose which interface's IBase is stored, since each double is handed out as the
    // interface that its class id stands for.
    g_apProvider[0] = static_cast<ICmpIoMgr*>(&m_ioMgr);
    g_apProvider[1] = static_cast<ICmpEventMgr*>(&m_evt);
    g_apProvider[2] = static_cast<ICM*>(&m_cm);
    CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOut = NewObject;
    CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOutGrp = NewObject;
    m_sOut = Load(CmpOrimQuorvaneOut__Entry);
    m_sGrp = Load(CmpOrimQuorvaneOutGrp__Entry);
    // The addresses of these records are kept while further ones are added, so Record must not
    // move earlier entries. EntryLines later prints these same addresses.
    m_pOutEntry = &m_cm.Record(0x10032004, "CmpOrimQuorvaneOut", 1);
    m_pGrpEntry = &m_cm.Record(0x10032003, "CmpOrimQuorvaneOutGrp", 1);
    // The component manager's own record, which the shows must not print.
    m_cm.Record(CMPID_CM, "CM", 1);
    m_bSavedDebug = CL_GlobalDebug::m_bGlobalDebug;
  }
  // The order matters: the instances go first, then the device objects they were given, and last
  // the factories, statics and provider slots.
  void TearDown() override {
    CL_GlobalDebug::m_bGlobalDebug = m_bSavedDebug;
    // The driver interface is fetched only to free the block, and its reference is given back
    // before the count is drained. A test may already have called IIoDrvDelete;
    // GroupDeleteFreesItsBlockOnce checks that a repeated call still succeeds.
    for (IBase* p : m_vCreated) {
      auto* pDrv = static_cast<ICmpIoDrv*>(p->QueryInterface(p, ITFID_ICmpIoDrv, nullptr));
      pDrv->IIoDrvDelete(nullptr);
      pDrv->Release(pDrv);
      // Drops whatever references are left, however many there are. Once Release has returned 0
      // the pointer is not used again.
      while (p->Release(p) > 0) {
      }
    }
    for (CL_Kel7ObjMitPar* p : Objects()) delete p;
    Objects().clear();
    CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOut = nullptr;
    CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOutGrp = nullptr;
    // OutCmp and GrpCmp are separate instantiations with their own statics, such as pICM, so each
    // needs its own reset.
    OutCmp::ResetStatics();
    GrpCmp::ResetStatics();
    for (IBase*& p : g_apProvider) p = nullptr;
  }
  // The entry function fills the table, and only then is there a pfImportFunctions to call. The
  // import uses the two functions set here to reach the doubles. EXPECT is used because ASSERT
  // cannot stand in a function that returns a value.
  static INIT_STRUCT Load(PF_COMPONENT_ENTRY pfEntry) {
    INIT_STRUCT s{};
    s.pfCMRegisterClass = RegisterClass;
    s.pfCMCreateInstance = CreateProvider;
    EXPECT_EQ(ERR_OK, pfEntry(&s));
    EXPECT_EQ(ERR_OK, s.pfImportFunctions());
    return s;
  }
  // The manager is given the IBase, not the own interface, so a show has to ask for the class id
  // to reach the right part. r is not added to m_vCreated and must outlive its use through the
  // manager.
  void Register(RecordingInstance& r, CLASSID ClassId, OBJID ObjId) {
    r.m_OwnItf = ClassId;
    m_cm.ICMRegisterInstance(ClassId, ObjId, r.Base());
  }
  // A component instance made as the I/O manager makes one, with its
  // block and object.
  IBase* NewInstance(const INIT_STRUCT& s, CLASSID ClassId, int iId) {
    // Starts as a failure so that the value is defined before the component writes its own result.
    RTS_RESULT r = ERR_FAILED;
    IBase* pBase = s.pfCreateInstance(ClassId, &r);
    EXPECT_NE(nullptr, pBase);
    if (pBase == nullptr) return nullptr;
    // Noted before the driver is set up, so TearDown also releases an instance whose later steps
    // failed.
    m_vCreated.push_back(pBase);
    auto* pDrv = static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, nullptr));
    EXPECT_NE(nullptr, pDrv->IIoDrvCreate(nullptr, ClassId, iId, &r));
    pDrv->Release(pDrv);
    return pBase;
  }

  InstanceCM m_cm;
  IoMgrDouble m_ioMgr;
  EventDouble m_evt;
  Config m_cfg;
  DrvDouble m_drv;
  INIT_STRUCT m_sOut{};
  INIT_STRUCT m_sGrp{};
  COMPONENT_ENTRY* m_pOutEntry = nullptr;
  COMPONENT_ENTRY* m_pGrpEntry = nullptr;
  // Instances that TearDown deletes. NewInstance adds its own; a test whose instances come from
  // the init hook has to add them itself.
  std::vector<IBase*> m_vCreated;
  bool m_bSavedDebug = false;
};

std::vector<std::string> Join(std::vector<std::string> v, const std::vector<std::string>& vMore) {
  v.insert(v.end(), vMore.begin(), vMore.end());
  return v;
}

}  // namespace

// ---- the shows ---------------------------------------------------------------------

// Each show prints its own component's record, then walks or looks up
// the instances: shown ones through their own interface, a missing one
// with its result and null pointers, and nothing called on it.
TEST_F(QuorvaneOutShell, ShowsPrintTheOwnRecordAndTheInstances) {
  RecordingInstance out0("out 0"), out1("out 1"), grp0("grp 0"), grp1("grp 1");
  // Expects the IBase in the first line and the own interface in the second. The two addresses
  // differ, so a show that merely casts the IBase fails here.
  const auto Shown = [](RecordingInstance& r, const std::string& sIndex) {
    return std::vector<std::string>{"Index " + sIndex + " Result 0x0 pibaseOutGrp " + Hex32(r.Base()),
                                    "pIcmpoutgrp " + Hex32(r.Own()), "IShow " + r.m_sName};
  };
  // The text ends after the null pointer: a missing instance must not produce an IShow line.
  const auto Missing = [](const std::string& sIndex, const std::string& sResult) {
    return std::vector<std::string>{"Index " + sIndex + " Result " + sResult + " pibaseOutGrp 0x0",
                                    "pIcmpoutgrp 0x0"};
  };
  const std::vector<std::string> vOut = EntryLines(*m_pOutEntry);
  const std::vector<std::string> vGrp = EntryLines(*m_pGrpEntry);
  struct Case {
    const char* pcName;
    int (*pf)(int);
    int iArg;
    int nOutInstances;
    bool bNoPool;
    std::vector<std::string> vExpected;
    // The instances expected to receive exactly one IShow. All four are checked in every case, and
    // those not listed must have no call at all.
    std::vector<const RecordingInstance*> vShown;
  } cases[] = {
      {"index 0 walks up to the first missing", ShowCmpOrimQuorvaneOut, 0, 2, false,
       Join(Join(Join(vOut, Shown(out0, "0")), Shown(out1, "1")), Missing("2", "0x1")), {&out0, &out1}},
      {"index 5 of two", ShowCmpOrimQuorvaneOut, 5, 2, false, Join(vOut, Missing("5", "0x1")), {}},
      {"index 1 alone", ShowCmpOrimQuorvaneOut, 1, 2, false, Join(vOut, Shown(out1, "1")), {&out1}},
      {"a negative index only looks up", ShowCmpOrimQuorvaneOut, -1, 2, false, Join(vOut, Missing("-1", "0x1")), {}},
      {"no instance pool yet", ShowCmpOrimQuorvaneOut, 0, 2, true, Join(vOut, Missing("0", "0x1869f")), {}},
      {"the group's instance 0", [](int) { return ShowCmpOrimQuorvaneOutGrp(); }, 0, 0, false,
       Join(vGrp, {"Result 0x0", "pibaseOutGrp " + Hex32(grp0.Base()), "pIcmpoutgrp " + Hex32(grp0.Own()),
                   "IShow grp 0"}),
       {&grp0}},
      {"the group without instance pool", [](int) { return ShowCmpOrimQuorvaneOutGrp(); }, 0, 0, true,
       Join(vGrp, {"Result 0x1869f", "pibaseOutGrp 0x0", "pIcmpoutgrp 0x0"}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    // Instances registered by the previous case would otherwise still be found, and the walk would
    // end at a different index.
    m_cm.m_mInstances.clear();
    // In the cases without a pool the instances are registered all the same, so the result 0x1869f
    // must come from the missing pool and not from an empty table.
    m_cm.m_bNoPool = c.bNoPool;
    RecordingInstance* apOut[] = {&out0, &out1};
    for (int i = 0; i < c.nOutInstances; i++) Register(*apOut[i], 0x2004, static_cast<OBJID>(i));
    // Both group instances are there in every case. This catches a show of the outputs that looks
    // under the wrong class, and a group show that goes on to instance 1.
    Register(grp0, 0x2003, 0);
    Register(grp1, 0x2003, 1);
    for (RecordingInstance* p : {&out0, &out1, &grp0, &grp1}) p->m_vCalls.clear();
    // No expected result is -1, so a value that was never stored cannot pass for the 0 expected
    // below.
    int r = -1;
    EXPECT_EQ(c.vExpected, Console([&] { return c.pf(c.iArg); }, &r));
    EXPECT_EQ(0, r);
    for (RecordingInstance* p : {&out0, &out1, &grp0, &grp1}) {
      bool bShown = false;
      for (const RecordingInstance* q : c.vShown) bShown = bShown || q == p;
      EXPECT_EQ(bShown ? std::vector<std::string>{"IShow"} : std::vector<std::string>{}, p->m_vCalls) << p->m_sName;
      // The lookup and the query for the own interface may each take a reference; the show must
      // have returned all of them.
      EXPECT_EQ(1, p->m_lRef) << p->m_sName;
    }
  }
}

// Without the component manager's interface (the component not started)
// the record and the instance are both missing.
TEST_F(QuorvaneOutShell, ShowBeforeTheImportPrintsNullsOnly) {
  // SetUp has already run the import, so the pointer is taken away again to get the state before
  // it. Only the outputs' statics are touched, and TearDown resets them.
  OutCmp::pICM = nullptr;
  EXPECT_EQ((std::vector<std::string>{"cmpentryOutGrp 0x0", "Index 0 Result 0x1869f pibaseOutGrp 0x0",
                                      "pIcmpoutgrp 0x0"}),
            Console([] { return ShowCmpOrimQuorvaneOut(0); }));
  // The double is still alive and would have noted a lookup, so an empty list shows that it was
  // not asked.
  EXPECT_TRUE(m_cm.m_vAsked.empty());
}

// The real instances: the IBase the manager holds is the I/O driver
// interface; the show reaches the block through the own interface.
TEST_F(QuorvaneOutShell, ShowOfAComponentInstanceDumpsItsBlock) {
  IBase* pBase = NewInstance(m_sGrp, 0x2003, 0);
  ASSERT_NE(nullptr, pBase);
  m_cm.ICMRegisterInstance(0x2003, 0, pBase);
  // The class id 0x2003 serves as the interface id here. The query is only for the address, and
  // its reference is returned two lines below.
  void* pOwn = pBase->QueryInterface(pBase, 0x2003, nullptr);
  // If both addresses were equal, a show that casts the IBase would pass unnoticed, so the test
  // stops here.
  ASSERT_NE(static_cast<void*>(pBase), pOwn);
  // Release returns the count that remains, which is the reference level before the show.
  const RTS_I32 lRefs = pBase->Release(pBase);
  const std::vector<std::string> v = Console([] { return ShowCmpOrimQuorvaneOutGrp(); });
  // Eight record lines and four lines of lookup and heading are cut out below; a shorter list
  // would make those iterators run past the end.
  ASSERT_GE(v.size(), 14u);
  EXPECT_EQ(EntryLines(*m_pGrpEntry), std::vector<std::string>(v.begin(), v.begin() + 8));
  EXPECT_EQ((std::vector<std::string>{"Result 0x0", "pibaseOutGrp " + Hex32(pBase), "pIcmpoutgrp " + Hex32(pOwn),
                                      "CL_CmpOrimBase::IShow"}),
            std::vector<std::string>(v.begin() + 8, v.begin() + 12));
  // The block's dump is searched for two entries instead of being compared in full, so other lines
  // in it may change without breaking this test.
  const std::string sAll = ::testing::PrintToString(v);
  EXPECT_NE(std::string::npos, sAll.find("pInfo->szDriverName IoDrvOrimQuorvaneOutGrp")) << sAll;
  EXPECT_NE(std::string::npos, sAll.find("pInfo->wModuleType 0x803e")) << sAll;
  // The show gave its reference back.
  EXPECT_EQ(lRefs + 1, pBase->AddRef(pBase));
  pBase->Release(pBase);
}

// ---- the diagnosis flags -------------------------------------------------------------

// Set and reset reach instance 0 of their own class only, with the flags
// as given, and pass its result on.
TEST_F(QuorvaneOutShell, DiagFlagsCallInstanceZeroOfTheirClass) {
  // 7 and 9 differ from each other and from the ERR_OK of the two instances numbered 1, so the
  // returned value identifies the instance that was called.
  RecordingInstance out0("out 0", 7), out1("out 1"), grp0("grp 0", 9), grp1("grp 1");
  Register(out0, 0x2004, 0);
  Register(out1, 0x2004, 1);
  Register(grp0, 0x2003, 0);
  Register(grp1, 0x2003, 1);
  struct Case {
    const char* pcName;
    int (*pf)(RTS_UI32);
    RTS_UI32 ulFlags;
    RecordingInstance* pCalled;
    const char* pcCall;
    int lResult;
  } cases[] = {
      {"set", SetCmpOrimQuorvaneOutDiagFlags, 0x200, &out0, "0x200 true", 7},
      {"reset", ResetCmpOrimQuorvaneOutDiagFlags, 0x200, &out0, "0x200 false", 7},
      {"group set", SetCmpOrimQuorvaneOutGrpDiagFlags, 0x200, &grp0, "0x200 true", 9},
      {"group reset", ResetCmpOrimQuorvaneOutGrpDiagFlags, 0xFFFFFFFF, &grp0, "0xffffffff false", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    for (RecordingInstance* p : {&out0, &out1, &grp0, &grp1}) p->m_vCalls.clear();
    int r = -1;
    // The printed result is that of the lookup, 0x0, while the function returns the result of the
    // diagnosis call, 7 or 9. The two must not be mixed up.
    EXPECT_EQ((std::vector<std::string>{"Result 0x0", "pibaseOutGrp " + Hex32(c.pCalled->Base()),
                                        "pIcmpoutgrp " + Hex32(c.pCalled->Own())}),
              Console([&] { return c.pf(c.ulFlags); }, &r));
    EXPECT_EQ(c.lResult, r);
    for (RecordingInstance* p : {&out0, &out1, &grp0, &grp1}) {
      // Exactly one call on the expected instance and none on the other three; a second call would
      // make the list longer and fail as well.
      EXPECT_EQ(p == c.pCalled ? std::vector<std::string>{c.pcCall} : std::vector<std::string>{}, p->m_vCalls)
          << p->m_sName;
      EXPECT_EQ(1, p->m_lRef) << p->m_sName;
    }
  }
}

TEST_F(QuorvaneOutShell, DiagFlagsWithoutInstanceCallNothingAndReturnZero) {
  RecordingInstance out1("out 1");
  // With only index 1 present, a function that took the first instance it found would leave a call
  // in out1.
  Register(out1, 0x2004, 1);  // not instance 0
  struct Case {
    const char* pcName;
    int (*pf)(RTS_UI32);
    bool bNoPool;
    const char* pcResult;
  } cases[] = {
      {"set, none registered", SetCmpOrimQuorvaneOutDiagFlags, false, "Result 0x1"},
      {"reset, none registered", ResetCmpOrimQuorvaneOutDiagFlags, false, "Result 0x1"},
      {"group set, none registered", SetCmpOrimQuorvaneOutGrpDiagFlags, false, "Result 0x1"},
      {"set, no instance pool", SetCmpOrimQuorvaneOutDiagFlags, true, "Result 0x1869f"},
      {"group reset, no instance pool", ResetCmpOrimQuorvaneOutGrpDiagFlags, true, "Result 0x1869f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_cm.m_bNoPool = c.bNoPool;
    int r = -1;
    EXPECT_EQ((std::vector<std::string>{c.pcResult, "pibaseOutGrp 0x0", "pIcmpoutgrp 0x0"}),
              Console([&] { return c.pf(0x200); }, &r));
    // The return value is 0 although nothing was called, so only the printed result tells a
    // missing instance from a successful call.
    EXPECT_EQ(0, r);
    EXPECT_TRUE(out1.m_vCalls.empty());
  }
}

// On the component's own instances: the call is the empty hook, so no
// connector's diagnosis changes.
TEST_F(QuorvaneOutShell, DiagFlagsOnTheComponentChangeNoConnector) {
  // Two devices of type 0x8040, the first with a child connector, so that start-up has more than
  // one output instance to make.
  const int lDev = m_cfg.Add(0x8040, -1, 0);
  m_cfg.Add(0xC040, lDev);
  m_cfg.Add(0x8040, -1, 1);
  EXPECT_EQ(ERR_OK, m_sOut.pfHookFunction(CH_INIT_COMM, 0, 0));
  // One instance for each 0x8040 connector; the child 0xC040 gets none. The test stops on another
  // count because the lookup below relies on instance 0.
  ASSERT_EQ(2u, m_cm.m_mInstances.size());
  IBase* pBase = m_cm.m_mInstances.at({0x2004, 0});
  // Start-up may have set diagnosis states of its own. The list is emptied and the flags are
  // copied only now, so that later changes come from the calls under test.
  m_ioMgr.m_vSet.clear();
  std::vector<RTS_UI32> vFlags;
  for (int i = 0; i < m_cfg.Count(); i++) vFlags.push_back(m_cfg.C(i)->dwFlags);
  void* pOwn = pBase->QueryInterface(pBase, 0x2004, nullptr);
  pBase->Release(pBase);
  for (auto pf : {SetCmpOrimQuorvaneOutDiagFlags, ResetCmpOrimQuorvaneOutDiagFlags}) {
    int r = -1;
    EXPECT_EQ((std::vector<std::string>{"Result 0x0", "pibaseOutGrp " + Hex32(pBase), "pIcmpoutgrp " + Hex32(pOwn)}),
              Console([&] { return pf(0x200); }, &r));
    EXPECT_EQ(0, r);
  }
  EXPECT_TRUE(m_ioMgr.m_vSet.empty());
  for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(vFlags[static_cast<size_t>(i)], m_cfg.C(i)->dwFlags) << i;
  // The hook made these instances, not NewInstance, so they are handed over here for TearDown to
  // delete.
  for (auto& e : m_cm.m_mInstances) m_vCreated.push_back(e.second);
}

// ---- the debug switches --------------------------------------------------------------

TEST_F(QuorvaneOutShell, DebugSwitchesSetTheGlobalSwitchAndTheirOwnLevel) {
  struct Case {
    const char* pcName;
    int (*pf)();
    bool bOn;
    int lSubmodule;
  } cases[] = {
      {"outputs on", CmpOrimQuorvaneOutDebugOn, true, 3},
      {"outputs off", CmpOrimQuorvaneOutDebugOff, false, 3},
      {"group on", CmpOrimQuorvaneOutGrpDebugOn, true, 2},
      {"group off", CmpOrimQuorvaneOutGrpDebugOff, false, 2},
  };
  // The levels are process-wide, so they are saved here and put back at the end. TearDown restores
  // the global switch.
  const unsigned char ucSaved2 = CL_GlobalDebug::GetModuleLevel(89, 2);
  const unsigned char ucSaved3 = CL_GlobalDebug::GetModuleLevel(89, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    // Submodule 3 belongs to the outputs and 2 to the group; the one not under test must keep its
    // level.
    const int lOther = c.lSubmodule == 3 ? 2 : 3;
    // Preset to the opposite of the expected state, so a function that leaves the switch alone
    // fails.
    CL_GlobalDebug::m_bGlobalDebug = !c.bOn;
    // 7 is neither the 255 of on nor the 0 of off, so both directions have to write the level to
    // pass.
    CL_GlobalDebug::SetModuleLevel(89, static_cast<unsigned char>(c.lSubmodule), 7);
    CL_GlobalDebug::SetModuleLevel(89, static_cast<unsigned char>(lOther), 7);
    EXPECT_EQ(0, c.pf());
    EXPECT_EQ(c.bOn, CL_GlobalDebug::m_bGlobalDebug);
    EXPECT_EQ(c.bOn ? 255 : 0, CL_GlobalDebug::GetModuleLevel(89, static_cast<unsigned char>(c.lSubmodule)));
    EXPECT_EQ(7, CL_GlobalDebug::GetModuleLevel(89, static_cast<unsigned char>(lOther)));
  }
  CL_GlobalDebug::SetModuleLevel(89, 2, ucSaved2);
  CL_GlobalDebug::SetModuleLevel(89, 3, ucSaved3);
}

// ---- the event trace -----------------------------------------------------------------


// The trace after the base's dispatch: real-time cycle events are not
// the outputs' and are reported as an unknown provider; the single
// outputs name an unknown life-cycle event by its id.
TEST_F(QuorvaneOutShell, EventTraceReportsWhatTheOutputsDoNotHandle) {
  // The escape fixes the byte 0xFC whatever encoding this source is saved in. Outputs and group
  // share this text, whereas their reports on an unknown event differ: only the outputs' one
  // includes the id.
  const std::string sProvider = "CmpIdProvider nicht unterst\xFC" "tzt\n";
  struct Case {
    const char* pcName;
    bool bGroup;
    RTS_UI32 ulProvider;
    RTS_UI32 ulEvent;
    std::string sReport;  // empty: none
  } cases[] = {
      {"outputs, unknown life-cycle id", false, 0x2000, 0x10003, "EventId 0x10003 nicht unterst\xFC" "tzt\n"},
      {"outputs, unknown id past the range", false, 0x2000, 0x10008, "EventId 0x10008 nicht unterst\xFC" "tzt\n"},
      {"outputs, handled id", false, 0x2000, 0x10006, ""},
      {"outputs, axis cycle", false, 0x2009, 0x10001, sProvider},
      {"outputs, write cycle", false, 0x2009, 0x10003, sProvider},
      {"outputs, other provider", false, 0x2005, 0x10001, sProvider},
      {"group, unknown life-cycle id", true, 0x2000, 0x10004, "EventId nicht unterst\xFC" "tzt\n"},
      {"group, handled id", true, 0x2000, 0x10001, ""},
      {"group, read cycle", true, 0x2009, 0x10002, sProvider},
  };
  IBase* pOut = NewInstance(m_sOut, 0x2004, 0);
  IBase* pGrp = NewInstance(m_sGrp, 0x2003, 0);
  ASSERT_TRUE(pOut != nullptr && pGrp != nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    IBase* pBase = c.bGroup ? pGrp : pOut;
    auto* pCb = static_cast<ICmpEventCallback*>(pBase->QueryInterface(pBase, ITFID_ICmpEventCallback, nullptr));
    std::vector<std::string> v;
    {
      // Captures the submodule that belongs to the chosen instance. The lines are copied to v
      // before the block ends and the capture goes away.
      DebugCapture log(89, c.bGroup ? 2 : 3, 8);
      // EventParam takes the event first and then the provider, the reverse of the order in the
      // case table.
      EventParam ep{c.ulEvent, c.ulProvider, 0, 0, {}, {}};
      pCb->IEventCallback(&ep);
      v = log.Lines();
    }
    pCb->Release(pCb);
    std::vector<std::string> vReports;
    // The trace also prints the event's fields, so only the reports are picked out. The search
    // text stops before the 0xFC byte and fits both kinds of report.
    for (const std::string& s : v)
      if (s.find("nicht unterst") != std::string::npos) vReports.push_back(s);
    EXPECT_EQ(c.sReport.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sReport}, vReports)
        << ::testing::PrintToString(v);
    // The trace itself ran.
    EXPECT_NE(std::string::npos, ::testing::PrintToString(v).find("pEventParam->EventId")) << c.pcName;
  }
}

// ---- the group's delete --------------------------------------------------------------

// The group frees its block as the single outputs do: once, and the
// instance then has none.
TEST_F(QuorvaneOutShell, GroupDeleteFreesItsBlockOnce) {
  // The same steps run for both components, so a difference between the group's delete and the
  // outputs' shows up as a failure of one pass.
  for (const INIT_STRUCT* ps : {&m_sGrp, &m_sOut}) {
    const CLASSID cid = ps == &m_sGrp ? 0x2003 : 0x2004;
    SCOPED_TRACE(Hex(cid));
    IBase* pBase = NewInstance(*ps, cid, 0);
    ASSERT_NE(nullptr, pBase);
    auto* pDrv = static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, nullptr));
    EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));
    // The second call finds no block and must still answer ERR_OK. TearDown depends on this, as it
    // deletes every created instance once more.
    EXPECT_EQ(ERR_OK, pDrv->IIoDrvDelete(nullptr));
    IoDrvInfo* pInfo = nullptr;
    EXPECT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
    // A freed block is marked by the invalid handle and not by null, so callers of IIoDrvGetInfo
    // have to compare with RTS_INVALID_HANDLE before they use the pointer.
    EXPECT_EQ(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE), pInfo);
    // Without block the show prints the handle only.
    m_cm.ICMRegisterInstance(cid, 0, pBase);
    const std::vector<std::string> v =
        Console([cid] { return cid == 0x2003 ? ShowCmpOrimQuorvaneOutGrp() : ShowCmpOrimQuorvaneOut(0); });
    const auto it = std::find(v.begin(), v.end(), "CL_CmpOrimBase::IShow");
    ASSERT_NE(v.end(), it) << ::testing::PrintToString(v);
    // The heading could be the last line, and the line after it is read next.
    ASSERT_NE(v.end(), it + 1);
    EXPECT_EQ("pInfo 0xffffffff", *(it + 1));
    pDrv->Release(pDrv);
  }
}
