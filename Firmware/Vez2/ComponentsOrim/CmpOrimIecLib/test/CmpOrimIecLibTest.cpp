// The three IEC libraries as the component manager and IEC programs meet
// them: their component functions, their export tables, the serial-port
// functions over a test I/O configuration, the debug switch and the NVRAM
// state with its recorded call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpOrimIecLibNames.h"
#include "CmpOrimOrimOnlyIec.h"
#include "CmpOrimSystemInterfaceIec.h"
#include "CmpOrimSystemInterfaceObsIec.h"
#include "CmpOrimTestDoubles.h"
#include "ComIec.h"
#include "GlobalDebug.h"
#include "IoMgrTestEnv.h"
#include "NvramController.h"
#include "NvramSegment.h"
#include "PhyGeb.h"
#include "Sercos3DeviceIecLib.h"
#include "TestCM.h"
#include "TestIecPouCall.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"
#include "msgQLib.h"

namespace {

struct Library {
  const char* pcName;
  PF_COMPONENT_ENTRY pfEntry;
  CMPID cmpId;
  CLASSID classId;
  CmpOrimIecRows (*pfRows)();
  std::vector<std::string> vNames;  // every name the library exports once complete
};

std::vector<Library> Libraries() {
  return {
      {"CmpOrimSystemInterfaceIec", CmpOrimSystemInterfaceIec__Entry, CMPID_CmpOrimSystemInterfaceIec,
       CLASSID_CCmpOrimSystemInterfaceIec, CmpOrimSystemInterfaceIecRows, iecnames::SystemInterfaceIec()},
      {"CmpOrimOrimOnlyIec", CmpOrimOrimOnlyIec__Entry, CMPID_CmpOrimOrimOnlyIec, CLASSID_CCmpOrimOrimOnlyIec,
       CmpOrimOrimOnlyIecRows, iecnames::OrimOnlyIec()},
      {"CmpOrimSystemInterfaceObsIec", CmpOrimSystemInterfaceObsIec__Entry, CMPID_CmpOrimSystemInterfaceObsIec,
       CLASSID_CCmpOrimSystemInterfaceObsIec, CmpOrimSystemInterfaceObsIecRows, iecnames::SystemInterfaceObsIec()},
  };
}

std::vector<std::pair<CMPID, CLASSID>> s_vRegisteredClasses;
RTS_HANDLE RecordClass(CMPID cmpId, CLASSID cid) {
  s_vRegisteredClasses.push_back({cmpId, cid});
  return reinterpret_cast<RTS_HANDLE>(1);
}

}  // namespace

// Entry, CreateInstance, QueryInterface, AddRef, Release and DeleteInstance
// of each library, called as the component manager calls them.
TEST(CmpOrimIecLib, ComponentFunctionsOfEachLibrary) {
  for (const Library& lib : Libraries()) {
    SCOPED_TRACE(lib.pcName);
    INIT_STRUCT s{};
    s.pfCMRegisterClass = RecordClass;
    s_vRegisteredClasses.clear();
    ASSERT_EQ(ERR_OK, lib.pfEntry(&s));
    EXPECT_EQ(lib.cmpId, s.CmpId);
    EXPECT_EQ((std::vector<std::pair<CMPID, CLASSID>>{{lib.cmpId, lib.classId}}), s_vRegisteredClasses);
    ASSERT_NE(nullptr, s.pfCreateInstance);
    ASSERT_NE(nullptr, s.pfDeleteInstance);
    EXPECT_EQ(1u, s.pfGetVersion());
    EXPECT_EQ(ERR_OK, s.pfImportFunctions());
    EXPECT_EQ(ERR_OK, s.pfHookFunction(CH_INIT, 1, 2));

    RTS_RESULT r = 77;
    IBase* p = s.pfCreateInstance(lib.classId, &r);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(2, p->AddRef(p));  // created with count 1
    EXPECT_EQ(1, p->Release(p));
    // Another object for every caller.
    IBase* p2 = s.pfCreateInstance(lib.classId, nullptr);
    ASSERT_NE(nullptr, p2);
    EXPECT_NE(p, p2);

    r = 77;
    EXPECT_EQ(nullptr, s.pfCreateInstance(lib.classId + 1, &r));
    EXPECT_EQ(77, r);

    // IBase and its own interface count a reference; any other id does not.
    for (ITFID iid : {static_cast<ITFID>(ITFID_IBase), static_cast<ITFID>(lib.classId)}) {
      r = 77;
      EXPECT_EQ(p, p->QueryInterface(p, iid, &r)) << iid;
      EXPECT_EQ(ERR_OK, r);
    }
    EXPECT_EQ(4, p->AddRef(p));
    r = 0;
    EXPECT_EQ(nullptr, p->QueryInterface(p, 0x15, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
    EXPECT_EQ(nullptr, p->QueryInterface(p, 0x15, nullptr));
    EXPECT_EQ(3, p->Release(p));

    // DeleteInstance gives up exactly one reference.
    EXPECT_EQ(ERR_OK, s.pfDeleteInstance(p));
    EXPECT_EQ(3, p->AddRef(p));
    EXPECT_EQ(2, p->Release(p));
    EXPECT_EQ(1, p->Release(p));
    // The last one destroys the object (the sanitizer build sees a leak or
    // a second free).
    EXPECT_EQ(0, p->Release(p));
    EXPECT_EQ(0, p2->Release(p2));

    // Without a register-class function the entry still succeeds.
    INIT_STRUCT s0{};
    EXPECT_EQ(ERR_OK, lib.pfEntry(&s0));
  }
}

// Each row is offered once, as an external function without signature,
// under a name of its library; the functions that came before the table
// are all still there.
TEST(CmpOrimIecLib, EachRowIsOfferedOnceAsAnExternalFunctionOfItsLibrary) {
  testcm::InTask([] {
    for (const Library& lib : Libraries()) {
      SCOPED_TRACE(lib.pcName);
      testcm::Reset();
      ASSERT_EQ(ERR_OK, testcm::Load({lib.pfEntry}));
      RTS_RESULT r = 99;
      const std::vector<testcm::Offer> offers = testcm::Exports(lib.cmpId, &r);
      EXPECT_EQ(ERR_OK, r);
      std::multiset<std::string> offered;
      for (const testcm::Offer& o : offers) {
        offered.insert(o.name);
        EXPECT_EQ(1, o.ext) << o.name;
        EXPECT_EQ(0u, o.sig) << o.name;
        EXPECT_NE(lib.vNames.end(), std::find(lib.vNames.begin(), lib.vNames.end(), o.name)) << o.name;
      }
      size_t nLinked = 0;
      for (const S_CmpOrimIecRow& row : lib.pfRows()) {
        // A row whose callee's provider is not in this image is not offered.
        const bool bLinked = row.pfnCalleeLinked == nullptr || row.pfnCalleeLinked();
        nLinked += bLinked ? 1 : 0;
        EXPECT_EQ(bLinked ? 1u : 0u, offered.count(row.pcName)) << row.pcName;
        EXPECT_EQ(bLinked ? row.pfFunction : nullptr, testcm::Export(lib.cmpId, row.pcName)) << row.pcName;
        EXPECT_EQ(0u, row.ulRecordSize % 4) << row.pcName;
        EXPECT_LT(row.ulResultOffset, row.ulRecordSize) << row.pcName;
      }
      EXPECT_EQ(nLinked, offers.size());
    }
    testcm::Reset();
  });
  std::vector<std::string> vLanded = {"UpdateIoExtendedConfiguration", "ProfilLoad", "ProfilDelete", "ProfilCompute",
                                      "ProfilSetKoeff", "ProfilSetC", "ProfilSetLambda", "ProfilSetParam"};
#define LANDED_SERCOS3(Name, Access, Selection, Combine) vLanded.push_back(#Name);
  SERCOS3_DEVICE_IEC_FUNCTIONS(LANDED_SERCOS3)
#undef LANDED_SERCOS3
  std::set<std::string> own;
  for (const S_CmpOrimIecRow& row : CmpOrimSystemInterfaceIecRows()) own.insert(row.pcName);
  for (const std::string& s : vLanded) EXPECT_EQ(1u, own.count(s)) << s;
  std::set<std::string> orimOnly;
  for (const S_CmpOrimIecRow& row : CmpOrimOrimOnlyIecRows()) orimOnly.insert(row.pcName);
  for (const char* pc : {"EnableTestIecPouCall", "GetEnableTestIecPouCall", "GetLastIecPouName", "ClearIecPouList",
                         "CheckLastIecPouCall"})
    EXPECT_EQ(1u, orimOnly.count(pc)) << pc;
}

namespace {

int s_lRegisterCalls;
RTS_RESULT RefuseThird(const char*, RTS_VOID_FCTPTR, int, RTS_UI32) {
  return ++s_lRegisterCalls == 3 ? ERR_FAILED : ERR_OK;
}

}  // namespace

// The export stops at the first refused offer and says so; nothing is
// offered after it.
TEST(CmpOrimIecLib, ARefusedOfferStopsTheExport) {
  for (const Library& lib : Libraries()) {
    const auto rows = lib.pfRows();
    if (std::count_if(rows.begin(), rows.end(),
                      [](const S_CmpOrimIecRow& r) { return r.pfnCalleeLinked == nullptr || r.pfnCalleeLinked(); }) < 3)
      continue;
    SCOPED_TRACE(lib.pcName);
    INIT_STRUCT s{};
    s.pfCMRegisterAPI = RefuseThird;
    ASSERT_EQ(ERR_OK, lib.pfEntry(&s));
    s_lRegisterCalls = 0;
    EXPECT_EQ(1, s.pfExportFunctions());
    EXPECT_EQ(3, s_lRegisterCalls);
  }
}

/* ---- rows behind a seam ------------------------------------------------------------- */

namespace {

struct CL_IecLibTestNeighbours {
  static int32_t (*m_pfnCallee)(int32_t);
};
int32_t (*CL_IecLibTestNeighbours::m_pfnCallee)(int32_t) = nullptr;

struct Always_struct {
  RTS_I32 Result;
};
struct Seamed_struct {
  RTS_I32 lIn;
  RTS_I32 Result;
};
RTS_I32 Always(Always_struct* p) { return p->Result = 0; }
RTS_I32 Seamed(Seamed_struct* p) { return p->Result = CL_IecLibTestNeighbours::m_pfnCallee(p->lIn); }

std::vector<std::string> s_vOffered;
RTS_RESULT Collect(const char* pc, RTS_VOID_FCTPTR, int, RTS_UI32) {
  s_vOffered.push_back(pc);
  return ERR_OK;
}

}  // namespace

// A row whose callee has no provider yet is left out, so that linking it
// fails at download instead of calling nothing.
TEST(CmpOrimIecLib, ARowWhoseCalleeIsMissingIsNotOffered) {
  const S_CmpOrimIecRow aRows[] = {
      CMP_ORIM_IEC_ROW(Always, Result, Forwarder),
      CMP_ORIM_IEC_ROW_SEAM(Seamed, Result, Forwarder, CL_IecLibTestNeighbours, m_pfnCallee),
  };
  s_vOffered.clear();
  EXPECT_EQ(ERR_OK, CmpOrimIecExportRows(aRows, Collect));
  EXPECT_EQ(std::vector<std::string>{"Always"}, s_vOffered);
  CL_IecLibTestNeighbours::m_pfnCallee = [](int32_t l) { return l + 1; };
  s_vOffered.clear();
  EXPECT_EQ(ERR_OK, CmpOrimIecExportRows(aRows, Collect));
  EXPECT_EQ((std::vector<std::string>{"Always", "Seamed"}), s_vOffered);
  CL_IecLibTestNeighbours::m_pfnCallee = nullptr;
  // No manager function: nothing is offered.
  EXPECT_EQ(1, CmpOrimIecExportRows(aRows, nullptr));
}

/* ---- forwarder rows ---------------------------------------------------------------- */

namespace {

// A record of every kind of field a forwarder hands on, the program's
// STRING filled to its last byte.
struct Probe_struct {
  RTS_I16 iValue;
  Ptr32<int32_t> plCell;
  char sText[6];
  RTS_UI8 bResult;
};
struct Void_struct {
  double lrResult;
};

struct ProbeCall {
  int lValue;
  int32_t* plCell;
  std::string sText;
};
std::vector<ProbeCall> s_vProbeCalls;
int Probe(int16_t sValue, int32_t* plCell, const char* pcText) {
  s_vProbeCalls.push_back({sValue, plCell, pcText});
  return 0x1F5;
}
double Half() { return 0.5; }

struct CL_IecForwardNeighbours {
  static int (*m_pfnProbe)(int16_t sValue, int32_t* plCell, const char* pcText);
};
int (*CL_IecForwardNeighbours::m_pfnProbe)(int16_t, int32_t*, const char*) = nullptr;

using IecRecordFn = RTS_UI8 (*)(Probe_struct*);

}  // namespace

// A forwarder row's function hands the record's fields to its callee in
// the row's order, a pointer field as its pointer and a STRING as its
// text ended within the field, and stores and returns the callee's result
// in the result field's type.
TEST(CmpOrimIecLib, AForwarderRowHandsItsFieldsToItsCallee) {
  const S_CmpOrimIecRow aRows[] = {
      CMP_ORIM_IEC_FORWARD(Probe, bResult, Probe, iValue, plCell, sText),
      CMP_ORIM_IEC_FORWARD(Void, lrResult, Half),
  };
  EXPECT_STREQ("Probe", aRows[0].pcName);
  EXPECT_EQ(sizeof(Probe_struct), aRows[0].ulRecordSize);
  EXPECT_EQ(offsetof(Probe_struct, bResult), aRows[0].ulResultOffset);
  EXPECT_EQ(E_CmpOrimIecShape::Forwarder, aRows[0].eShape);
  EXPECT_EQ(nullptr, aRows[0].pfnCalleeLinked);

  // A cell of the image's data: the host's stack lies above 4 GiB.
  static int32_t lCell = 0;
  Probe_struct st{};
  st.iValue = -3;
  ASSERT_TRUE(st.plCell.set(&lCell));
  memcpy(st.sText, "ABCDEF", sizeof st.sText);
  s_vProbeCalls.clear();
  EXPECT_EQ(0xF5, reinterpret_cast<IecRecordFn>(aRows[0].pfFunction)(&st));
  EXPECT_EQ(0xF5, st.bResult);
  ASSERT_EQ(1u, s_vProbeCalls.size());
  EXPECT_EQ(-3, s_vProbeCalls[0].lValue);
  EXPECT_EQ(&lCell, s_vProbeCalls[0].plCell);
  EXPECT_EQ("ABCDE", s_vProbeCalls[0].sText);

  Void_struct stVoid{};
  EXPECT_EQ(0.5, reinterpret_cast<double (*)(Void_struct*)>(aRows[1].pfFunction)(&stVoid));
  EXPECT_EQ(0.5, stVoid.lrResult);
}

// A forwarder over a seam is offered only while the seam is linked, and
// calls whatever the seam holds at the call.
TEST(CmpOrimIecLib, AForwarderOverASeamCallsTheSeamsCallee) {
  const S_CmpOrimIecRow row = CMP_ORIM_IEC_FORWARD_SEAM(Probe, bResult, CL_IecForwardNeighbours::m_pfnProbe, iValue,
                                                        plCell, sText);
  ASSERT_NE(nullptr, row.pfnCalleeLinked);
  EXPECT_FALSE(row.pfnCalleeLinked());
  CL_IecForwardNeighbours::m_pfnProbe = Probe;
  EXPECT_TRUE(row.pfnCalleeLinked());
  Probe_struct st{};
  st.iValue = 7;
  s_vProbeCalls.clear();
  EXPECT_EQ(0xF5, reinterpret_cast<IecRecordFn>(row.pfFunction)(&st));
  CL_IecForwardNeighbours::m_pfnProbe = [](int16_t, int32_t*, const char*) { return 2; };
  EXPECT_EQ(2, reinterpret_cast<IecRecordFn>(row.pfFunction)(&st));
  EXPECT_EQ(2, st.bResult);
  ASSERT_EQ(1u, s_vProbeCalls.size());
  EXPECT_EQ(7, s_vProbeCalls[0].lValue);
  EXPECT_EQ(nullptr, s_vProbeCalls[0].plCell);
  CL_IecForwardNeighbours::m_pfnProbe = nullptr;
}

/* ---- ranges a program hands over ------------------------------------------------- */

namespace {

// A record with two buffers of one length, as a copy takes them.
typedef struct {
  Ptr32<uint8_t> pDest;
  Ptr32<const uint8_t> pSrc;
  RTS_I32 diLength;
  RTS_I32 Result;
} Copy_struct;

struct CL_IecRangeNeighbours {
  static int32_t (*m_pfnCopy)(uint8_t* pDest, const uint8_t* pSrc, int32_t lLength);
};
int32_t (*CL_IecRangeNeighbours::m_pfnCopy)(uint8_t*, const uint8_t*, int32_t) = nullptr;
int s_iCopies = 0;
int32_t CopyProbe(uint8_t*, const uint8_t*, int32_t) {
  ++s_iCopies;
  return 0;
}

// The calling application's one area, and memory beside it that is not
// the application's; both in the image's data, below 4 GiB.
constexpr size_t kAreaBytes = 64;
uint8_t s_abArea[kAreaBytes];
uint8_t s_abOther[16];

struct RangeAppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
// The manager of one application, the current one, whose range check
// knows s_abArea.
struct RangeApp final : public RangeAppStub {
  APPLICATION* IAppGetCurrent(RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return &m_app;
  }
  RTS_RESULT IAppCheckRange(const APPLICATION* pApp, const void* p, RTS_SIZE ulSize) override {
    const auto ul = reinterpret_cast<uintptr_t>(p);
    const auto ulArea = reinterpret_cast<uintptr_t>(s_abArea);
    return pApp == &m_app && ul >= ulArea && ul - ulArea <= kAreaBytes && ulSize <= kAreaBytes - (ul - ulArea)
               ? ERR_OK
               : ERR_PARAMETER;
  }
  APPLICATION m_app{};
};

}  // namespace

// A ranged forwarder calls its callee only when each of its ranges (the
// address fields over the record's length) lies in the calling
// application's own memory; else the row's code is the result and nothing
// is called. A negative length is refused; outside an application (no
// current one) every range is the caller's.
TEST(CmpOrimIecLib, ARangedForwarderCallsItsCalleeOnlyForTheProgramsOwnRanges) {
  const S_CmpOrimIecRow row = CMP_ORIM_IEC_FORWARD_RANGED2_SEAM(Copy, Result, -7, pDest, pSrc, diLength,
                                                                CL_IecRangeNeighbours::m_pfnCopy, pDest, pSrc,
                                                                diLength);
  CL_IecRangeNeighbours::m_pfnCopy = CopyProbe;
  const auto call = reinterpret_cast<RTS_I32 (*)(Copy_struct*)>(row.pfFunction);
  struct Case {
    const char* pcName;
    uint8_t* pDest;
    const uint8_t* pSrc;
    int32_t lLength;
    int32_t lResult;
  } const aCases[] = {
      {"both inside", s_abArea, s_abArea + 32, 32, 0},
      {"up to the area's end", s_abArea + 60, s_abArea, 4, 0},
      {"the destination straddling the end", s_abArea + 60, s_abArea, 5, -7},
      {"the source straddling the end", s_abArea, s_abArea + 48, 17, -7},
      {"the destination outside", s_abOther, s_abArea, 4, -7},
      {"the source outside", s_abArea, s_abOther, 4, -7},
      {"a claimed length past all memory", s_abArea, s_abArea, 0x7FFFFFFF, -7},
      {"a negative length", s_abArea, s_abArea, -1, -7},
      {"nothing to copy", s_abOther, s_abOther, 0, 0},
  };
  CL_IoDrvOrim* const pDrvBefore = g_pCIoDrvOrim;
  RangeApp app;
  auto pDrv = std::make_unique<orimtest::DrvDouble>();
  pDrv->m_pApp = &app;
  for (const Case& c : aCases) {
    Copy_struct st{};
    ASSERT_TRUE(st.pDest.set(c.pDest)) << c.pcName;
    ASSERT_TRUE(st.pSrc.set(c.pSrc)) << c.pcName;
    st.diLength = c.lLength;
    st.Result = 99;
    s_iCopies = 0;
    EXPECT_EQ(c.lResult, call(&st)) << c.pcName;
    EXPECT_EQ(c.lResult, st.Result) << c.pcName;
    EXPECT_EQ(c.lResult == 0 ? 1 : 0, s_iCopies) << c.pcName;
  }
  // No application calling: the shell's and the firmware's own ranges.
  pDrv->m_pApp = nullptr;
  Copy_struct st{};
  ASSERT_TRUE(st.pDest.set(s_abOther));
  ASSERT_TRUE(st.pSrc.set(s_abOther));
  st.diLength = 8;
  s_iCopies = 0;
  EXPECT_EQ(0, call(&st));
  EXPECT_EQ(1, s_iCopies);
  pDrv.reset();
  g_pCIoDrvOrim = pDrvBefore;
  CL_IecRangeNeighbours::m_pfnCopy = nullptr;
}

/* ---- manager forwarder and address packing --------------------------------------- */

namespace {

struct TestManager {
  int32_t Twice(int32_t l) { return 2 * l; }
};

}  // namespace

TEST(CmpOrimIecLib, AManagerCallStoresTheRowsCodeWithoutTheManager) {
  TestManager m;
  struct Case {
    TestManager* pManager;
    int32_t lExpected;
  } const aCases[] = {{nullptr, -90}, {&m, 42}};
  for (const Case& c : aCases) {
    int32_t lResult = 5;
    EXPECT_EQ(c.lExpected, CmpOrimIecManagerCall(c.pManager, lResult, int32_t{-90},
                                                 [](TestManager& r) { return r.Twice(21); }));
    EXPECT_EQ(c.lExpected, lResult);
  }
}

TEST(CmpOrimIecLib, AddressesArePackedTo32Bits) {
  struct Case {
    S_LogicalAddress st;
    uint32_t ulPacked;
  } const aCases[] = {
      {{0x1000, 0, 5}, 0x82010005u},
      {{0x8018, 1, 0xFFFFFFFFu}, 0x18020000u},
      {{0x800C, 0, 0x1234}, 0x0C011234u},
  };
  for (const Case& c : aCases)
    EXPECT_EQ(c.ulPacked, static_cast<uint32_t>(CmpOrimIecPackLogAdr(c.st))) << std::hex << c.ulPacked;
}

/* ---- serial ports ------------------------------------------------------------------ */

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> v;
  return v;
}

// The IEC side of a port that records each call with its arguments.
class RecordingPort final : public CL_ComIec {
 public:
  RecordingPort(S_LogicalAddress st, std::string sName) : CL_ComIec(st), m_sName(std::move(sName)) {}
  int32_t ComIecOpen() override { return Note("open"); }
  int32_t ComIecClose() override { return Note("close"); }
  int32_t ComIecGetReadCount() override { return Note("readcount"); }
  int32_t ComIecRead(uint8_t* pby, int32_t l) override {
    if (pby != nullptr && l > 0) pby[0] = 0x5A;
    return Note("read " + std::to_string(l));
  }
  int32_t ComIecWrite(const uint8_t* pby, int32_t l) override {
    return Note("write " + std::to_string(l) + " " + std::to_string(pby != nullptr ? pby[0] : -1));
  }
  int32_t ComIecIoctl(int32_t lRequest, int32_t lArgument) override {
    return Note("ioctl " + std::to_string(lRequest) + " " + std::to_string(lArgument));
  }
  int32_t ComIecFlush(uint8_t by1, uint8_t by2) override {
    return Note("flush " + std::to_string(by1) + " " + std::to_string(by2));
  }
  int32_t Note(const std::string& s) {
    Calls().push_back(m_sName + " " + s);
    return m_lResult;
  }
  std::string m_sName;
  int32_t m_lResult = 0;
};

// An object of another class at a serial port's address.
class OtherObject final : public CL_Kel7ObjMitPar {
 public:
  explicit OtherObject(S_LogicalAddress st) : CL_Kel7ObjMitPar(st, 0) {}
};

// A driver that answers no driver interface.
class BareDriver final : public IBase {
 public:
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 0; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* pResult) override {
    Calls().push_back("bare asked");
    if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
    return nullptr;
  }
};

class ComIecSearchTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    Fresh();
  }
  // An empty configuration.
  void Fresh() {
    m_vDrv.clear();
    m_vObj.clear();
    m_pCfg = std::make_unique<orimtest::Config>();
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pConfig = m_pCfg.get();
    Calls().clear();
  }

  // A connector of the type (a serial port's by default) whose driver
  // names the object.
  void Add(uint32_t ulInstance, std::unique_ptr<CL_Kel7ObjMitPar> pObj, RTS_UI16 usType = 0x8018) {
    const int i = m_pCfg->Add(usType, -1, static_cast<int>(ulInstance));
    auto pDrv = std::make_unique<iotest::TestDriver>(usType);
    Addr32From(pObj.get(), &pDrv->info.hSpecific);
    m_pCfg->C(i)->hIoDrv = pDrv->Raw();
    pObj->SetConnectorWithParRef(m_pCfg->C(i));
    m_vDrv.push_back(std::move(pDrv));
    m_vObj.push_back(std::move(pObj));
  }
  RecordingPort* AddPort(uint32_t ulInstance, const std::string& sName) {
    auto p = std::make_unique<RecordingPort>(S_LogicalAddress{0x8018, ulInstance, 0}, sName);
    RecordingPort* pPort = p.get();
    Add(ulInstance, std::move(p));
    return pPort;
  }
  void AddBare(uint32_t ulInstance) {
    const int i = m_pCfg->Add(0x8018, -1, static_cast<int>(ulInstance));
    Addr32From(static_cast<IBase*>(&m_bare), &m_pCfg->C(i)->hIoDrv);
  }

  orimtest::IoMgrDouble m_ioMgr;
  std::unique_ptr<orimtest::Config> m_pCfg;
  orimtest::DrvDouble m_drv;
  BareDriver m_bare;
  std::vector<std::unique_ptr<iotest::TestDriver>> m_vDrv;
  std::vector<std::unique_ptr<CL_Kel7ObjMitPar>> m_vObj;
};

S_LogicalAddress Port(uint32_t ulInstance) { return {0x8018, ulInstance, 0}; }

// The program's buffer lies in firmware memory, as its data area does.
uint8_t s_abyBuffer[8];

}  // namespace

// Each function reaches the object at its address among the 0x8018
// connectors, with the record's further fields.
TEST_F(ComIecSearchTest, EachFunctionReachesTheAddressedPort) {
  AddPort(0, "first");
  RecordingPort* pSecond = AddPort(1, "second");
  pSecond->m_lResult = 7;
  struct Case {
    const char* pcCall;
    std::function<RTS_I32(RTS_I32*)> call;  // the function's return; the stored result out
  } const aCases[] = {
      {"second open",
       [](RTS_I32* pl) {
         ComIecOpen_struct r{Port(1), 0};
         const RTS_I32 l = ComIecOpen(&r);
         *pl = r.Result;
         return l;
       }},
      {"second close",
       [](RTS_I32* pl) {
         ComIecClose_struct r{Port(1), 0};
         const RTS_I32 l = ComIecClose(&r);
         *pl = r.Result;
         return l;
       }},
      {"second readcount",
       [](RTS_I32* pl) {
         ComIecGetReadCount_struct r{Port(1), 0};
         const RTS_I32 l = ComIecGetReadCount(&r);
         *pl = r.Result;
         return l;
       }},
      {"second read 8",
       [](RTS_I32* pl) {
         ComIecRead_struct r{Port(1), {}, 8, 0};
         r.pbyBuffer.set(s_abyBuffer);
         const RTS_I32 l = ComIecRead(&r);
         *pl = r.Result;
         return s_abyBuffer[0] == 0x5A ? l : -100;
       }},
      {"second write 3 66",
       [](RTS_I32* pl) {
         s_abyBuffer[0] = 66;
         ComIecWrite_struct r{Port(1), {}, 3, 0};
         r.pbyBuffer.set(s_abyBuffer);
         const RTS_I32 l = ComIecWrite(&r);
         *pl = r.Result;
         return l;
       }},
      {"second ioctl 4 -9",
       [](RTS_I32* pl) {
         ComIecIoctl_struct r{Port(1), 4, -9, 0};
         const RTS_I32 l = ComIecIoctl(&r);
         *pl = r.Result;
         return l;
       }},
      {"second flush 1 0",
       [](RTS_I32* pl) {
         ComIecFlush_struct r{Port(1), 1, 0, 0};
         const RTS_I32 l = ComIecFlush(&r);
         *pl = r.Result;
         return l;
       }},
  };
  for (const Case& c : aCases) {
    Calls().clear();
    RTS_I32 lStored = 0;
    EXPECT_EQ(7, c.call(&lStored)) << c.pcCall;
    EXPECT_EQ(7, lStored) << c.pcCall;
    EXPECT_EQ(std::vector<std::string>{c.pcCall}, Calls());
  }
}

// Where no object of the class sits at the address the result stays -1.
TEST_F(ComIecSearchTest, WithoutAMatchingPortTheResultStaysMinusOne) {
  struct Case {
    const char* pcWhat;
    std::function<void(ComIecSearchTest&)> arrange;
    S_LogicalAddress stAsked;
    std::vector<std::string> vCalls;
  } const aCases[] = {
      {"a driver without the driver interface",
       [](ComIecSearchTest& t) { t.AddBare(1); },
       Port(1),
       {"bare asked"}},
      {"an object of another class",
       [](ComIecSearchTest& t) { t.Add(1, std::make_unique<OtherObject>(Port(1))); },
       Port(1),
       {}},
      {"a port object with no port bound",
       [](ComIecSearchTest& t) { t.Add(1, std::make_unique<CL_ComIec>(Port(1))); },
       Port(1),
       {}},
      {"another instance", [](ComIecSearchTest& t) { t.AddPort(0, "zero"); }, Port(2), {}},
      {"another module type", [](ComIecSearchTest& t) { t.AddPort(0, "zero"); }, S_LogicalAddress{0x800C, 0, 0}, {}},
      {"no I/O manager",
       [](ComIecSearchTest& t) {
         t.AddPort(1, "one");
         t.m_drv.m_pIoMgr = nullptr;
       },
       Port(1),
       {}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    Fresh();
    c.arrange(*this);
    ComIecOpen_struct r{c.stAsked, 55};
    EXPECT_EQ(-1, ComIecOpen(&r));
    EXPECT_EQ(-1, r.Result);
    EXPECT_EQ(c.vCalls, Calls());
  }
}

// Opening a ComIec object by its address takes the same search: the
// object at the address among the 0x8018 connectors, of that class only.
TEST_F(ComIecSearchTest, OpenByAddressOpensTheAddressedPortOnly) {
  AddPort(0, "first");
  AddPort(1, "second")->m_lResult = 7;
  Add(2, std::make_unique<OtherObject>(Port(2)));
  EXPECT_EQ(7, ComIecOpenIec(Port(1)));
  EXPECT_EQ(std::vector<std::string>{"second open"}, Calls());
  Calls().clear();
  EXPECT_EQ(-1, ComIecOpenIec(Port(2)));
  EXPECT_EQ(-1, ComIecOpenIec(Port(5)));
  EXPECT_TRUE(Calls().empty());
}

// The physical encoder's functions reach the object among the 0x800C
// connectors and answer its byte; anything else leaves the preset 0xFF.
TEST_F(ComIecSearchTest, PhysicalEncoderFunctionsAnswerTheObjectsByte) {
  constexpr RTS_UI16 kPhyGeb = 0x800C;
  const S_LogicalAddress stEnc{kPhyGeb, 1, 0};
  auto Calls = [&stEnc]() {
    PhyEncGetCmdState2_struct st{stEnc, 0};
    PhyEncSetPosition2_struct stSet{stEnc, -5.0, 0};  // refused by any encoder: outside its range
    PhyEncGetErrorMessage_struct stMsg{stEnc, {}, 0};  // no buffer: refused
    std::vector<int> v = {PhyEncGetCmdState2(&st), st.bResult, PhyEncSetPosition2(&stSet), stSet.bResult,
                          PhyEncGetErrorMessage(&stMsg), stMsg.bResult};
    return v;
  };
  const std::vector<int> vNone(6, 0xFF);
  EXPECT_EQ(vNone, Calls()) << "no connector";
  Add(1, std::make_unique<OtherObject>(stEnc), kPhyGeb);
  EXPECT_EQ(vNone, Calls()) << "an object of another class";
  Fresh();
  Add(0, std::make_unique<CL_PhyGeb>(S_LogicalAddress{kPhyGeb, 0, 0}), kPhyGeb);
  EXPECT_EQ(vNone, Calls()) << "another instance";
  auto pEnc = std::make_unique<CL_PhyGeb>(stEnc);
  CL_PhyGeb* pPhy = pEnc.get();
  pPhy->GetJob().m_ucCmdState = 7;
  Add(1, std::move(pEnc), kPhyGeb);
  EXPECT_EQ((std::vector<int>{7, 7, 0, 0, 0xFF, 0xFF}), Calls());
}

namespace {

// The library's debug lines, caught in a queue of the test's own.
class DebugLines {
 public:
  DebugLines() {
    m_pSaved = CL_GlobalDebug::m_pMsgQueue;
    CL_GlobalDebug::m_pMsgQueue = m_pQueue = msgQCreate(200, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    CL_GlobalDebug::SetModuleLevel(kCmpOrimIecDebugModule, 1, 8);
    CL_GlobalDebug::m_bGlobalDebug = true;
  }
  ~DebugLines() {
    CL_GlobalDebug::m_bGlobalDebug = false;
    CL_GlobalDebug::SetModuleLevel(kCmpOrimIecDebugModule, 1, 0);
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    S_GlobalDebugMsg msg;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) ==
           static_cast<ssize_t>(sizeof msg))
      v.push_back(msg.acText);
    return v;
  }

 private:
  MSG_Q_ID m_pQueue = nullptr;
  MSG_Q_ID m_pSaved = nullptr;
};

bool Starts(const std::vector<std::string>& v, size_t i, const std::string& s) {
  return i < v.size() && v[i].rfind(s, 0) == 0;
}

}  // namespace

// With the debug switch on the search says where it enters, what it walks
// and, when nothing matched, where it leaves.
TEST_F(ComIecSearchTest, TheSearchTracesItsStepsWhileTheDebugSwitchIsOn) {
  AddPort(0, "zero");
  std::vector<std::string> v;
  {
    DebugLines lines;
    ComIecOpen_struct r{Port(3), 0};
    ComIecOpen(&r);
    v = lines.Lines();
  }
  ASSERT_GE(v.size(), 4u);
  EXPECT_EQ("ENTRY RTS_I32 ComIecOpen(ComIecOpen_struct*)\n", v.front()) << v.front();
  EXPECT_TRUE(Starts(v, 1, "ulConnectorType 0x8018 ")) << v[1];
  EXPECT_TRUE(Starts(v, 2, "pConnector      0x")) << v[2];
  for (const char* pc : {"pIBase 0x", "pICmpIoDrv 0x", "pInfo 0x", "pKel7ObjMitPar 0x"})
    EXPECT_NE(v.end(), std::find_if(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(pc, 0) == 0; }))
        << pc;
  EXPECT_EQ("EXIT  RTS_I32 ComIecOpen(ComIecOpen_struct*)\n", v.back()) << v.back();

  // A match ends the search without its exit line; nothing while the switch is off.
  {
    DebugLines lines;
    ComIecOpen_struct r{Port(0), 0};
    ComIecOpen(&r);
    v = lines.Lines();
  }
  ASSERT_FALSE(v.empty());
  EXPECT_TRUE(Starts(v, v.size() - 1, "next pKel7ObjMitPar->GibLogAdr() 0x")) << v.back();
  {
    DebugLines lines;
    CL_GlobalDebug::m_bGlobalDebug = false;
    ComIecOpen_struct r{Port(3), 0};
    ComIecOpen(&r);
    EXPECT_TRUE(lines.Lines().empty());
  }
}

/* ---- the debug switch and the NVRAM state ------------------------------------------ */

namespace {

RTS_VOID_FCTPTR Fn(CMPID cmpId, const char* pc) {
  RTS_VOID_FCTPTR pf = nullptr;
  testcm::InTask([&] {
    testcm::Reset();
    testcm::Load({CmpOrimSystemInterfaceIec__Entry, CmpOrimOrimOnlyIec__Entry});
    pf = testcm::Export(cmpId, pc);
    testcm::Reset();
  });
  return pf;
}

}  // namespace

TEST(CmpOrimIecLib, TheDebugSwitchIsSetAndRead) {
  auto pfSet = reinterpret_cast<RTS_I32 (*)(GlobalDebugSetGlobalDebug_struct*)>(
      Fn(CMPID_CmpOrimOrimOnlyIec, "GlobalDebugSetGlobalDebug"));
  auto pfGet = reinterpret_cast<RTS_UI8 (*)(GlobalDebugGetGlobalDebug_struct*)>(
      Fn(CMPID_CmpOrimOrimOnlyIec, "GlobalDebugGetGlobalDebug"));
  ASSERT_NE(nullptr, pfSet);
  ASSERT_NE(nullptr, pfGet);
  struct Case {
    RTS_UI8 bSwitch;
    RTS_I32 lResult;
  } const aCases[] = {{2, 1}, {0, 0}, {1, 1}, {255, 1}, {0, 0}};
  for (const Case& c : aCases) {
    GlobalDebugSetGlobalDebug_struct s{c.bSwitch, 99};
    EXPECT_EQ(c.lResult, pfSet(&s)) << int(c.bSwitch);
    EXPECT_EQ(c.lResult, s.Result);
    EXPECT_EQ(c.lResult != 0, CL_GlobalDebug::m_bGlobalDebug);
    GlobalDebugGetGlobalDebug_struct g{99};
    EXPECT_EQ(c.lResult, pfGet(&g));
    EXPECT_EQ(c.lResult, g.bResult);
  }
  CL_GlobalDebug::m_bGlobalDebug = false;
}

// The NVRAM state, and the call recorded on the recorder's object without
// address while recording is on.
TEST(CmpOrimIecLib, TheNvramStateIsReadAndItsCallRecorded) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  auto pfStatus =
      reinterpret_cast<RTS_UI8 (*)(GetNVRamStatus_struct*)>(Fn(CMPID_CmpOrimSystemInterfaceIec, "GetNVRamStatus"));
  ASSERT_NE(nullptr, pfStatus);
  ASSERT_EQ(nullptr, g_pNvramController);
  // The recorder as the registry makes it, linked as at boot.
  auto pDefault = std::make_unique<CL_TestIecPouCall>(-1);
  ASSERT_NE(nullptr, g_pTestIecPouCallContr);
  g_pTestIecPouCallDefaultObjectWithoutLogAddr = pDefault.get();
  CL_NvramController::m_pfnRecordIecCall = TestIecPouCallRecordWithoutObject;
  auto Check = [](RTS_UI8* pbyValue) {
    int32_t lSize = 1;
    return CL_TestIecPouCallContr::CheckLastIecPou(-1, "GetNVRamStatus", 83, pbyValue, &lSize);
  };

  struct Case {
    const char* pcWhat;
    bool bController;
    bool bStateOk;
    bool bRecording;
    RTS_UI8 bResult;
  } const aCases[] = {
      {"no controller, recording", false, false, true, 0},
      {"no controller, not recording", false, false, false, 0},
      {"active segment not OK", true, false, true, 0},
      {"active segment OK", true, true, true, 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    std::unique_ptr<CL_NvramController> pCtl;
    CL_NvramSegment seg;
    if (c.bController) {
      pCtl = std::make_unique<CL_NvramController>();
      seg.SetNvramStateOk(c.bStateOk);
      pCtl->m_pActualSegment = &seg;
    }
    pDefault->ClearTestIecPou();
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(c.bRecording);
    GetNVRamStatus_struct r{77};
    EXPECT_EQ(c.bResult, pfStatus(&r));
    EXPECT_EQ(c.bResult, r.bResult);
    RTS_UI8 byRecorded = 99;
    if (c.bRecording) {
      EXPECT_EQ(0, Check(&byRecorded));
      EXPECT_EQ(c.bResult, byRecorded);
    } else {
      EXPECT_NE(0, Check(&byRecorded));
      EXPECT_EQ(99, byRecorded);
    }
    if (pCtl) pCtl->m_pActualSegment = nullptr;
  }
  CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
  CL_NvramController::m_pfnRecordIecCall = nullptr;
  g_pTestIecPouCallDefaultObjectWithoutLogAddr = nullptr;
}
