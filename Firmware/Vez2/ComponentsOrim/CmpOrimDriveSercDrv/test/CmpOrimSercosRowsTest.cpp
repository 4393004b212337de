// The Sercos rows of the device component template on the base's doubles:
// the master's phase event created at CH_INIT2 (and a refused create
// reported), every drive instance registered on it (a refused open or
// registration reported with the drive's address), the master's steps
// handed to each instance's device with the posted record, and the
// real-time events counted.
#include "SercosDevice.h"
#include "SercosSlave.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimDriveSercDrv.h"
#include "CmpOrimSercos3Row.h"
#include "CmpOrimSercosDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "SercosSlaveTestSupport.h"
#include "kernelHost.h"

using namespace orimtest;

namespace {

// ---- doubles ------------------------------------------------------------------------

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct LogDouble final : public LogStub {
  RTS_RESULT ILogAdd(RTS_HANDLE, CMPID CmpId, int iClassID, RTS_RESULT iErrorID, int, const char* pszInfo,
                     ...) override {
    va_list ap;
    va_start(ap, pszInfo);
    char ac[256];
    vsnprintf(ac, sizeof ac, pszInfo, ap);
    va_end(ap);
    m_vLines.push_back({CmpId, iClassID, iErrorID, ac});
    return ERR_OK;
  }
  struct Line {
    CMPID CmpId;
    int iClass;
    RTS_RESULT r;
    std::string s;
  };
  std::vector<Line> m_vLines;
};

// The event manager as far as the rows use it: creates, opens and
// registrations recorded, each one refusable; a post reaches the
// callbacks registered on its event in their order.
struct PhaseEventMgr final : public EventStub {
  RTS_HANDLE IEventCreate(RTS_UI32 ulEvent, CMPID Provider, RTS_RESULT* pResult) override {
    m_vCalls.push_back("create " + Hex(ulEvent) + " " + Hex(Provider) + " preset " +
                       std::to_string(pResult != nullptr ? *pResult : -1));
    if (m_rCreate != ERR_OK) {
      if (pResult != nullptr) *pResult = m_rCreate;
      return RTS_INVALID_HANDLE;
    }
    if (pResult != nullptr) *pResult = ERR_OK;
    return Handle(ulEvent, Provider);
  }
  RTS_HANDLE IEventOpen(RTS_UI32 ulEvent, CMPID Provider, RTS_RESULT* pResult) override {
    const bool bFail = ulEvent == EVT_CmpOrimSercos3_Phase && Provider == CLASSID_CCmpOrimSercos3 && m_bFailOpen;
    if (pResult != nullptr) *pResult = bFail ? ERR_NO_OBJECT : ERR_OK;
    return bFail ? RTS_INVALID_HANDLE : Handle(ulEvent, Provider);
  }
  RTS_RESULT IEventRegisterCallback(RTS_HANDLE h, ICmpEventCallback* pCallback) override {
    if (m_bFailRegister && h == Handle(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3)) return ERR_FAILED;
    m_vRegistered.push_back({h, pCallback});
    return ERR_OK;
  }
  void Post(RTS_UI32 ulEvent, CMPID Provider, RTS_UI16 usKind, void* pRecord) {
    EventParam ep{};
    ep.ulEvent = ulEvent;
    ep.ulProvider = Provider;
    ep.usParamKind = usKind;
    ep.usParamVersion = 1;
    ASSERT_TRUE(ep.pParamData.set(pRecord));
    const RTS_HANDLE h = Handle(ulEvent, Provider);
    for (auto& [hReg, pCallback] : m_vRegistered)
      if (hReg == h) pCallback->IEventCallback(&ep);
  }
  size_t Callbacks(RTS_UI32 ulEvent, CMPID Provider) {
    size_t n = 0;
    for (auto& reg : m_vRegistered) n += reg.first == Handle(ulEvent, Provider) ? 1 : 0;
    return n;
  }
  RTS_HANDLE Handle(RTS_UI32 ulEvent, CMPID Provider) {
    const uint64_t ullKey = (static_cast<uint64_t>(Provider) << 32) | ulEvent;
    auto it = m_mapHandles.find(ullKey);
    if (it == m_mapHandles.end()) it = m_mapHandles.emplace(ullKey, m_mapHandles.size() + 1).first;
    return reinterpret_cast<RTS_HANDLE>(it->second);
  }
  RTS_RESULT m_rCreate = ERR_OK;
  bool m_bFailOpen = false;
  bool m_bFailRegister = false;
  std::vector<std::string> m_vCalls;
  std::vector<std::pair<RTS_HANDLE, ICmpEventCallback*>> m_vRegistered;
  std::map<uint64_t, uintptr_t> m_mapHandles;
};

// A drive's slave part that records the device type's share of each phase.
class RecSlave final : public CL_SercosSlave {
 public:
  RecSlave(int32_t lLogAdr, CL_SercosDevice* pDevice)
      : CL_SercosSlave(lLogAdr, false, "DRIVE-X", 5, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE, pDevice) {}
  using CL_SercosSlave::TasksBeforePhase0;
  using CL_SercosSlave::TasksPhase0;
  using CL_SercosSlave::TasksPhase1;
  using CL_SercosSlave::TasksPhase2;
  using CL_SercosSlave::TasksPhase3;
  using CL_SercosSlave::TasksPhase4;
  int32_t TasksBeforePhase0(int) override { return Rec("TasksBeforePhase0"); }
  int32_t TasksPhase0(int) override { return Rec("TasksPhase0"); }
  int32_t TasksPhase1() override { return Rec("TasksPhase1"); }
  int32_t TasksPhase2() override { return Rec("TasksPhase2"); }
  int32_t TasksPhase3() override { return Rec("TasksPhase3"); }
  int32_t TasksPhase4() override { return Rec("TasksPhase4"); }
  int32_t Rec(const char* pc) {
    m_vCalls.push_back(pc);
    return 0;
  }
  std::vector<std::string> m_vCalls;
};

class RecDevice final : public CL_SercosDevice {
 public:
  explicit RecDevice(S_LogicalAddress st) : CL_SercosDevice(st, 0xE6, nullptr, 1) {
    m_pSercosSlave = m_pRec = new RecSlave(GibLogAdr(), this);
  }
  ~RecDevice() override { delete m_pRec; }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  RecSlave* m_pRec;
};

std::vector<CL_Kel7ObjMitPar*>& Made() {
  static std::vector<CL_Kel7ObjMitPar*> v;
  return v;
}
CL_Kel7ObjMitPar* NewRecDevice(S_LogicalAddress st) {
  Made().push_back(new RecDevice(st));
  return Made().back();
}
// Instance 1 without object.
CL_Kel7ObjMitPar* NewRecDeviceFirstOnly(S_LogicalAddress st) {
  return st.ulInstance == 0 ? NewRecDevice(st) : nullptr;
}
// An object that is no Sercos device.
CL_Kel7ObjMitPar* NewPlainObject(S_LogicalAddress st) {
  Made().push_back(new DeviceObj(st));
  return Made().back();
}

// The component manager's side of the entry and the import step.
struct Manager {
  IBase* apProvider[4] = {};  // log, I/O manager, event manager, component manager
  std::vector<std::string> vRegisteredClasses;
};
Manager* g_pManager = nullptr;

RTS_HANDLE RegisterClass(CMPID CmpId, CLASSID ClassId) {
  g_pManager->vRegisteredClasses.push_back(Hex(CmpId) + " " + Hex(ClassId));
  return reinterpret_cast<RTS_HANDLE>(1);
}
IBase* CreateProvider(CLASSID cid, RTS_RESULT*) {
  switch (cid) {
    case CLASSID_CCmpLog: return g_pManager->apProvider[0];
    case CLASSID_CCmpIoMgr: return g_pManager->apProvider[1];
    case CLASSID_CCmpEventMgr: return g_pManager->apProvider[2];
    case CLASSID_CCM: return g_pManager->apProvider[3];
    default: return nullptr;
  }
}

// Every record of the phase event begins with the count of the devices
// that took it; the largest is 48 bytes. Static: the event keeps 32-bit
// pointers.
RTS_UI32 s_aulRecord[12];

// The factories of the Sercos slaves' rows beside the generic drive.
PF_CMP_ORIM_DEVICE_NEW* const kSlaveFactories[] = {
    &CL_CmpOrimSercosDeviceNeighbours::m_pfnNewAxisKMR48, &CL_CmpOrimSercosDeviceNeighbours::m_pfnNewAxisDx9,
    &CL_CmpOrimSercosDeviceNeighbours::m_pfnNewPSTvr48, &CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3IODevice,
    &CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3SafePLC};

// Every row that makes a Sercos slave: the real-time configuration it
// subscribes (5 with the axis cycle, 8 without) and its three counters.
struct SlaveRow {
  const char* pcName;
  PF_COMPONENT_ENTRY pfEntry;
  CLASSID ClassId;
  RTS_UI16 usModuleType;
  const char* pcDriverName;
  bool bAxisCycle;
  volatile RTS_UI32* apulCounters[3];
};
const SlaveRow kSlaveRows[] = {
    {"generic drive", CmpOrimDriveSercDrv__Entry, 0x2023, 0x8066, "IoDrvOrimDriveSercDrv", true,
     {&g_ulSercDrvRtpCount, &g_ulSercDrvRTDataReadRtpCount, &g_ulSercDrvRTDataWriteRtpCount}},
    {"integrated servo motor", CmpOrimDriveKMR48__Entry, 0x2029, 0x8097, "IoDrvOrimDriveKMR48", true,
     {&g_ulKMR48RtpCount, &g_ulKMR48RTDataReadRtpCount, &g_ulKMR48RTDataWriteRtpCount}},
    {"servo drive", CmpOrimDriveDX9__Entry, 0x2007, 0x8084, "IoDrvOrimDriveDX9", true,
     {&g_ulDx9RtpCount, &g_ulDx9RTDataReadRtpCount, &g_ulDx9RTDataWriteRtpCount}},
    {"drive system supply", CmpOrimTVR48PS__Entry, 0x2015, 0x8087, "IoDrvOrimTVR48PS", false,
     {&g_ulTVR48PSRtpCount, &g_ulTVR48PSRTDataReadRtpCount, &g_ulTVR48PSRTDataWriteRtpCount}},
    {"I/O station", CmpOrimSercos3IODevice__Entry, 0x2018, 0x808C, "IoDrvOrimSercos3IODevice", false,
     {&g_ulSercos3IODeviceRtpCount, &g_ulSercos3IODeviceRTDataReadRtpCount,
      &g_ulSercos3IODeviceRTDataWriteRtpCount}},
    {"safety controller", CmpOrimSercos3SafePLC__Entry, 0x2024, 0x8094, "IoDrvOrimSercos3SafePLC", false,
     {&g_ulSercos3SafePLCRtpCount, &g_ulSercos3SafePLCRTDataReadRtpCount, &g_ulSercos3SafePLCRTDataWriteRtpCount}},
};

class CmpOrimSercosRows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pConfig = &m_cfg;
    m_mgr.apProvider[0] = static_cast<ICmpLog*>(&m_log);
    m_mgr.apProvider[1] = static_cast<ICmpIoMgr*>(&m_ioMgr);
    m_mgr.apProvider[2] = static_cast<ICmpEventMgr*>(&m_evt);
    m_mgr.apProvider[3] = static_cast<ICM*>(&m_cm);
    g_pManager = &m_mgr;
    m_pfnSaved = CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive;
    CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = NewRecDevice;
    for (size_t i = 0; i < std::size(kSlaveFactories); i++) {
      m_apfnSavedSlaves[i] = *kSlaveFactories[i];
      *kSlaveFactories[i] = NewRecDevice;
    }
  }
  void TearDown() override {
    CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = m_pfnSaved;
    for (size_t i = 0; i < std::size(kSlaveFactories); i++) *kSlaveFactories[i] = m_apfnSavedSlaves[i];
    // The controller never frees its objects; the test does.
    host::runInTaskFn([] {
      for (CL_Kel7ObjMitPar* p : Made()) delete p;
    });
    Made().clear();
    g_pManager = nullptr;
  }
  INIT_STRUCT Load(PF_COMPONENT_ENTRY pfEntry) {
    INIT_STRUCT s{};
    s.pfCMRegisterClass = RegisterClass;
    s.pfCMCreateInstance = CreateProvider;
    EXPECT_EQ(ERR_OK, pfEntry(&s));
    EXPECT_EQ(ERR_OK, s.pfImportFunctions());
    return s;
  }
  RTS_RESULT Hook(const INIT_STRUCT& s, RTS_UI32 ulHook) {
    RTS_RESULT r = ERR_FAILED;
    host::runInTaskFn([&] { r = s.pfHookFunction(ulHook, 0, 0); });
    return r;
  }
  // Two drives, each a device connector 0x8066 with its own 0xC066 below.
  void TwoDrives() {
    for (uint32_t i = 0; i < 2; i++) m_cfg.Add(0xC066, m_cfg.Add(0x8066, -1, static_cast<int>(i)));
  }
  void Post(RTS_UI32 ulEvent, CMPID Provider, RTS_UI16 usKind) {
    host::runInTaskFn([&] { m_evt.Post(ulEvent, Provider, usKind, s_aulRecord); });
  }
  RecDevice* Device(size_t i) { return static_cast<RecDevice*>(Made().at(i)); }

  Manager m_mgr;
  LogDouble m_log;
  DriverInstancesCM m_cm;
  IoMgrDouble m_ioMgr;
  PhaseEventMgr m_evt;
  Config m_cfg;
  DrvDouble m_drv;
  PF_CMP_ORIM_DEVICE_NEW m_pfnSaved = nullptr;
  PF_CMP_ORIM_DEVICE_NEW m_apfnSavedSlaves[std::size(kSlaveFactories)] = {};
};

}  // namespace

// ---- the rows' constants ---------------------------------------------------------------

// Both Sercos rows in the serial port's layout: the I/O driver answers id
// 0, the own interface with the diagnosis operation its own id; the
// driver information names the row, the debug log its module and
// submodule.
TEST_F(CmpOrimSercosRows, EachRowIsAComponentOfItsConstants) {
  struct Case {
    const char* pcName;
    PF_COMPONENT_ENTRY pfEntry;
    CLASSID ClassId;
    RTS_UI16 usModuleType;
    const char* pcDriverName;
    int lDebugModule, lDebugSubmodule;
    bool bComLayout;  // else the own interface first
    bool bPhaseSteps;
  } cases[] = {
      {"master", CmpOrimSercos3__Entry, 0x2005, 0x8086, "IoDrvOrimSercos3", 95, 1, true, false},
      {"generic drive", CmpOrimDriveSercDrv__Entry, 0x2023, 0x8066, "IoDrvOrimDriveSercDrv", 89, 17, true, true},
      {"integrated servo motor", CmpOrimDriveKMR48__Entry, 0x2029, 0x8097, "IoDrvOrimDriveKMR48", 89, 19, true, true},
      {"servo drive", CmpOrimDriveDX9__Entry, 0x2007, 0x8084, "IoDrvOrimDriveDX9", 89, 8, true, true},
      {"drive system supply", CmpOrimTVR48PS__Entry, 0x2015, 0x8087, "IoDrvOrimTVR48PS", 89, 15, true, true},
      {"I/O station", CmpOrimSercos3IODevice__Entry, 0x2018, 0x808C, "IoDrvOrimSercos3IODevice", 109, 1, false,
       true},
      {"safety controller", CmpOrimSercos3SafePLC__Entry, 0x2024, 0x8094, "IoDrvOrimSercos3SafePLC", 120, 1, false,
       true},
  };
  // No master object: the row's driver information is what is looked at.
  auto pfSavedMaster = CL_CmpOrimSercos3Neighbours::m_pfnNewMaster;
  CL_CmpOrimSercos3Neighbours::m_pfnNewMaster = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_mgr.vRegisteredClasses.clear();
    const INIT_STRUCT s = Load(c.pfEntry);
    EXPECT_EQ(0x10030000u | c.ClassId, s.CmpId);
    EXPECT_EQ(std::vector<std::string>{Hex(0x10030000u | c.ClassId) + " " + Hex(c.ClassId)},
              m_mgr.vRegisteredClasses);
    EXPECT_EQ(1u, s.pfGetVersion());
    RTS_RESULT r = 77;
    EXPECT_EQ(nullptr, s.pfCreateInstance(c.ClassId + 1, &r));
    EXPECT_EQ(77, r);
    IBase* pBase = s.pfCreateInstance(c.ClassId, &r);
    ASSERT_NE(nullptr, pBase);
    EXPECT_EQ(ERR_OK, r);
    auto* pDrv = static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, &r));
    auto* pOwn = static_cast<ICmpOrimDeviceDiag*>(pBase->QueryInterface(pBase, c.ClassId, &r));
    ASSERT_NE(nullptr, pOwn);
    ASSERT_NE(nullptr, pDrv);
    // Id 0 answers the first interface of the layout.
    EXPECT_EQ(c.bComLayout, static_cast<void*>(pDrv) == static_cast<void*>(pBase));
    EXPECT_EQ(!c.bComLayout, static_cast<void*>(pOwn) == static_cast<void*>(pBase));
    for (ITFID iid : {ITFID_ICmpIoDrvParameter, ITFID_ICmpIoDrvParameter2, ITFID_ICmpEventCallback}) {
      r = 77;
      EXPECT_NE(nullptr, pBase->QueryInterface(pBase, iid, &r)) << iid;
      EXPECT_EQ(ERR_OK, r);
    }
    r = ERR_OK;
    EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, 0x2006, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);

    const size_t nPhase = m_evt.Callbacks(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3);
    host::runInTaskFn([&] { ASSERT_NE(nullptr, pDrv->IIoDrvCreate(nullptr, c.ClassId, 0, &r)); });
    // The create registers the instance on the master's phase event.
    EXPECT_EQ(nPhase + (c.bPhaseSteps ? 1 : 0), m_evt.Callbacks(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3));
    IoDrvInfo* pInfo = nullptr;
    ASSERT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
    EXPECT_STREQ(c.pcDriverName, pInfo->szDriverName);
    EXPECT_EQ(c.usModuleType, pInfo->wModuleType);
    EXPECT_EQ(1u, pInfo->dwVersion);
    {
      slavetest::DebugLines debug;
      CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(c.lDebugModule),
                                     static_cast<unsigned char>(c.lDebugSubmodule + 1), 5);
      pDrv->IIoDrvGetModuleDiagnosis(nullptr);
      EXPECT_TRUE(debug.Lines().empty());
      CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(c.lDebugModule),
                                     static_cast<unsigned char>(c.lDebugSubmodule + 1), 0);
      CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(c.lDebugModule),
                                     static_cast<unsigned char>(c.lDebugSubmodule), 5);
      pDrv->IIoDrvGetModuleDiagnosis(nullptr);
      const std::vector<std::string> v = debug.Lines();
      CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(c.lDebugModule),
                                     static_cast<unsigned char>(c.lDebugSubmodule), 0);
      ASSERT_EQ(1u, v.size());
      EXPECT_EQ(0u, v[0].find("ENTRY ")) << v[0];
      EXPECT_NE(std::string::npos, v[0].find("IIoDrvGetModuleDiagnosis")) << v[0];
    }
    pDrv->IIoDrvDelete(nullptr);
    while (pBase->Release(pBase) > 0) {
    }
  }
  CL_CmpOrimSercos3Neighbours::m_pfnNewMaster = pfSavedMaster;
}

// ---- the master's phase event --------------------------------------------------------

TEST_F(CmpOrimSercosRows, PhaseEventIsCreatedAtInit2Only) {
  struct Case {
    RTS_UI32 ulHook;
    bool bEventMgr;
    std::vector<std::string> vCalls;
  } cases[] = {
      {CH_INIT, true, {}},
      {CH_INIT2, true, {"create 0x10001 0x2005 preset 99"}},
      {CH_INIT_COMM, true, {}},
      {CH_INIT2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ulHook) + (c.bEventMgr ? "" : " without event manager"));
    m_mgr.apProvider[2] = c.bEventMgr ? static_cast<ICmpEventMgr*>(&m_evt) : nullptr;
    m_evt.m_vCalls.clear();
    const INIT_STRUCT s = Load(CmpOrimSercos3__Entry);
    // A handle kept from before: only a create replaces it.
    RTS_HANDLE hBefore = reinterpret_cast<RTS_HANDLE>(0x77);
    CmpOrimSercos3Row::s_hEventConnectSlaves = hBefore;
    EXPECT_EQ(ERR_OK, Hook(s, c.ulHook));
    EXPECT_EQ(c.vCalls, m_evt.m_vCalls);
    if (c.vCalls.empty())
      EXPECT_EQ(hBefore, CmpOrimSercos3Row::s_hEventConnectSlaves);
    else
      EXPECT_EQ(m_evt.Handle(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3),
                CmpOrimSercos3Row::s_hEventConnectSlaves);
  }
  EXPECT_TRUE(m_log.m_vLines.empty());
}

// A refused create leaves no handle to post on, and says so once.
TEST_F(CmpOrimSercosRows, RefusedCreateKeepsTheHandleNullAndIsLogged) {
  m_evt.m_rCreate = ERR_NOMEMORY;
  const INIT_STRUCT s = Load(CmpOrimSercos3__Entry);
  EXPECT_EQ(ERR_OK, Hook(s, CH_INIT2));
  EXPECT_EQ(nullptr, CmpOrimSercos3Row::s_hEventConnectSlaves);
  ASSERT_EQ(1u, m_log.m_vLines.size());
  EXPECT_EQ(static_cast<CMPID>(CMPID_CmpOrimSercos3), m_log.m_vLines[0].CmpId);
  EXPECT_EQ(LOG_ERROR, m_log.m_vLines[0].iClass);
  EXPECT_EQ("Sercos III phase event 0x10001 of 0x2005 not created (result " + std::to_string(ERR_NOMEMORY) + ")",
            m_log.m_vLines[0].s);
}

// ---- the drive instances on the phase event ---------------------------------------------

TEST_F(CmpOrimSercosRows, EveryDriveInstanceRegistersOnThePhaseEvent) {
  TwoDrives();
  const INIT_STRUCT s = Load(CmpOrimDriveSercDrv__Entry);
  EXPECT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
  EXPECT_EQ(2u, m_evt.Callbacks(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3));
  // The axis cycle and both data events, as configuration 5 has them.
  for (RTS_UI32 ul : {0x10001u, 0x10002u, 0x10003u}) EXPECT_EQ(2u, m_evt.Callbacks(ul, 0x2009)) << ul;
  EXPECT_EQ(0u, m_evt.Callbacks(0x10004, 0x2009));
  EXPECT_EQ((std::vector<std::string>{"0x2023 0", "0x2023 1"}), m_cm.Registered());
  EXPECT_TRUE(m_log.m_vLines.empty());
}

// An instance left without phase steps says so, naming its drive; it is
// an I/O driver all the same.
TEST_F(CmpOrimSercosRows, RefusedOpenOrRegistrationIsLoggedPerInstance) {
  struct Case {
    bool bFailOpen, bFailRegister;
    const char* pcStep;
    RTS_RESULT r;
  } cases[] = {{true, false, "open", ERR_NO_OBJECT}, {false, true, "registration", ERR_FAILED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcStep);
    m_cfg = Config();
    TwoDrives();
    m_log.m_vLines.clear();
    m_cm.m_vInstances.clear();
    m_evt.m_vRegistered.clear();
    m_evt.m_bFailOpen = c.bFailOpen;
    m_evt.m_bFailRegister = c.bFailRegister;
    const INIT_STRUCT s = Load(CmpOrimDriveSercDrv__Entry);
    EXPECT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
    EXPECT_EQ(0u, m_evt.Callbacks(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3));
    EXPECT_EQ(2u, m_evt.Callbacks(0x10001, 0x2009));
    EXPECT_EQ((std::vector<std::string>{"0x2023 0", "0x2023 1"}), m_cm.Registered());
    ASSERT_EQ(2u, m_log.m_vLines.size());
    for (int i = 0; i < 2; i++) {
      const LogDouble::Line& l = m_log.m_vLines[static_cast<size_t>(i)];
      EXPECT_EQ(static_cast<CMPID>(CMPID_CmpOrimDriveSercDrv), l.CmpId);
      EXPECT_EQ(LOG_ERROR, l.iClass);
      EXPECT_EQ("IoDrvOrimDriveSercDrv " + std::to_string(i) + ": logical address {0x8066, " + std::to_string(i) +
                    ", 0} gets no Sercos III phase steps (" + c.pcStep + ": result " + std::to_string(c.r) + ")",
                l.s);
    }
  }
}

// Each step reaches the operation its parameter id names once per drive,
// with the record the master posted.
TEST_F(CmpOrimSercosRows, PhaseStepsReachEveryDriveWithThePostedRecord) {
  TwoDrives();
  const INIT_STRUCT s = Load(CmpOrimDriveSercDrv__Entry);
  ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
  ASSERT_EQ(2u, Made().size());
  struct Case {
    RTS_UI16 usKind;
    const char* pcSlaveCall;  // the device type's share, where the step reaches it without master
  } cases[] = {{1, nullptr},
               {2, nullptr},
               {3, "TasksBeforePhase0"},
               {4, nullptr},
               {5, "TasksPhase1"},
               {6, nullptr},
               {7, "TasksPhase3"},
               {8, "TasksPhase4"},
               {9, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usKind);
    std::memset(s_aulRecord, 0, sizeof s_aulRecord);
    for (size_t i = 0; i < 2; i++) Device(i)->m_pRec->m_vCalls.clear();
    Post(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, c.usKind);
    EXPECT_EQ(2u, s_aulRecord[0]);
    for (size_t i = 0; i < 2 && c.pcSlaveCall != nullptr; i++)
      EXPECT_EQ(std::vector<std::string>{c.pcSlaveCall}, Device(i)->m_pRec->m_vCalls) << i;
  }
  // Which step: the connect and the disconnect each count the missing
  // master as an error, the preparation counts the real drives.
  for (RTS_UI16 us : {1, 2}) {
    std::memset(s_aulRecord, 0, sizeof s_aulRecord);
    Post(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, us);
    EXPECT_EQ(2u, s_aulRecord[1]) << us;
  }
  std::memset(s_aulRecord, 0, sizeof s_aulRecord);
  Post(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, 9);
  auto* pPrepare = reinterpret_cast<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp*>(s_aulRecord);
  EXPECT_EQ(2u, pPrepare->ulConfiguredReal + pPrepare->ulConfiguredOptional + pPrepare->ulConfiguredVirtual +
                    pPrepare->ulConfiguredDisabled);
}

TEST_F(CmpOrimSercosRows, OtherStepsAndObjectsCallNothing) {
  struct Case {
    const char* pcName;
    PF_CMP_ORIM_DEVICE_NEW pfNew;
    RTS_UI32 ulEvent;
    RTS_UI16 usKind;
    RTS_UI32 ulExpected;  // devices that took the step
  } cases[] = {
      {"parameter id 0", NewRecDevice, EVT_CmpOrimSercos3_Phase, 0, 0},
      {"parameter id 10", NewRecDevice, EVT_CmpOrimSercos3_Phase, 10, 0},
      {"event 0x10002", NewRecDevice, 0x10002, 3, 0},
      {"an instance without object", NewRecDeviceFirstOnly, EVT_CmpOrimSercos3_Phase, 3, 1},
      {"objects that are no Sercos device", NewPlainObject, EVT_CmpOrimSercos3_Phase, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_cfg = Config();
    TwoDrives();
    m_evt.m_vRegistered.clear();
    CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = c.pfNew;
    // Whatever the step, a registration on the event it names.
    const INIT_STRUCT s = Load(CmpOrimDriveSercDrv__Entry);
    ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
    for (auto& reg : std::vector<std::pair<RTS_HANDLE, ICmpEventCallback*>>(m_evt.m_vRegistered))
      if (reg.first == m_evt.Handle(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3) && c.ulEvent != 0x10001)
        m_evt.m_vRegistered.push_back({m_evt.Handle(c.ulEvent, CLASSID_CCmpOrimSercos3), reg.second});
    std::memset(s_aulRecord, 0, sizeof s_aulRecord);
    Post(c.ulEvent, CLASSID_CCmpOrimSercos3, c.usKind);
    EXPECT_EQ(c.ulExpected, s_aulRecord[0]);
    for (CL_Kel7ObjMitPar* p : Made()) {
      if (auto* pDev = dynamic_cast<RecDevice*>(p)) {
        EXPECT_EQ(c.ulExpected != 0 ? 1u : 0u, pDev->m_pRec->m_vCalls.size());
      }
    }
    host::runInTaskFn([] {
      for (CL_Kel7ObjMitPar* p : Made()) delete p;
    });
    Made().clear();
  }
}

// ---- the real-time counters -----------------------------------------------------------

TEST_F(CmpOrimSercosRows, RealTimeEventsAreCountedPerInstanceAndWrap) {
  CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = NewPlainObject;
  TwoDrives();
  const INIT_STRUCT s = Load(CmpOrimDriveSercDrv__Entry);
  ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
  volatile RTS_UI32* apul[3] = {&g_ulSercDrvRtpCount, &g_ulSercDrvRTDataReadRtpCount,
                                &g_ulSercDrvRTDataWriteRtpCount};
  for (volatile RTS_UI32* p : apul) *p = 0;
  constexpr RTS_UI32 kPosts = 5;
  for (RTS_UI32 n = 0; n < kPosts; n++)
    for (RTS_UI32 ul : {0x10001u, 0x10002u, 0x10003u}) Post(ul, 0x2009, 0);
  // Other real-time events and the life-cycle events count nothing.
  Post(0x10004, 0x2009, 0);
  Post(0x10005, 0x2000, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(2 * kPosts, *apul[i]) << i;
  // The objects did their cyclic work on the same events.
  for (CL_Kel7ObjMitPar* p : Made()) {
    const std::vector<std::string>& v = static_cast<DeviceObj*>(p)->m_vCalls;
    for (const char* pc : {"Cycle", "RTDataReadCycle", "RTDataWriteCycle"})
      EXPECT_EQ(kPosts, static_cast<RTS_UI32>(std::count(v.begin(), v.end(), pc))) << pc;
  }
  for (volatile RTS_UI32* p : apul) *p = 0xFFFFFFFEu;
  for (RTS_UI32 ul : {0x10001u, 0x10002u, 0x10003u}) Post(ul, 0x2009, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(0u, *apul[i]) << i;
}

// ---- the debug log's verdicts ------------------------------------------------------------

// What a drive instance does not handle it names in the debug log, under
// its own module: a phase step it does not know, another event of the
// master, a real-time or life-cycle event without action, another
// provider; the master's events are never "not supported" as a provider.
TEST_F(CmpOrimSercosRows, UnhandledEventsAreJudgedInTheDebugLog) {
  CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = NewPlainObject;
  TwoDrives();
  const INIT_STRUCT s = Load(CmpOrimDriveSercDrv__Entry);
  ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
  ASSERT_FALSE(m_evt.m_vRegistered.empty());
  ICmpEventCallback* pCallback = m_evt.m_vRegistered.front().second;
  const std::string kParam = "ParamId nicht unterst\xFCtzt\n";
  const std::string kEvent = "EventId nicht unterst\xFCtzt\n";
  const std::string kProvider = "CmpIdProvider nicht unterst\xFCtzt\n";
  struct Case {
    RTS_UI32 ulProvider, ulEvent;
    RTS_UI16 usKind;
    std::string sVerdict;  // empty: none
  } cases[] = {
      {0x2005, 0x10001, 10, kParam}, {0x2005, 0x10001, 0, kParam}, {0x2005, 0x10001, 3, ""},
      {0x2005, 0x10002, 3, kEvent},  {0x2009, 0x10004, 0, kEvent}, {0x2009, 0x10002, 0, ""},
      {0x2000, 0x10003, 0, kEvent},  {0x2000, 0x10005, 0, ""},     {0x2001, 0x10001, 0, kProvider},
  };
  slavetest::DebugLines debug;
  CL_GlobalDebug::SetModuleLevel(CmpOrimDriveSercDrvRow::kDebugModule, CmpOrimDriveSercDrvRow::kDebugSubmodule, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.ulProvider) + " " + Hex(c.ulEvent) + " " + std::to_string(c.usKind));
    std::memset(s_aulRecord, 0, sizeof s_aulRecord);
    EventParam ep{c.ulEvent, c.ulProvider, c.usKind, 1, {}, {}};
    ASSERT_TRUE(ep.pParamData.set(s_aulRecord));
    host::runInTaskFn([&] { pCallback->IEventCallback(&ep); });
    std::vector<std::string> vVerdicts;
    for (const std::string& l : debug.Lines())
      if (l.find("nicht unterst") != std::string::npos && l.find('\xC3') == std::string::npos) vVerdicts.push_back(l);
    if (c.sVerdict.empty()) {
      EXPECT_TRUE(vVerdicts.empty()) << vVerdicts.front();
    } else {
      ASSERT_EQ(1u, vVerdicts.size());
      EXPECT_NE(std::string::npos, vVerdicts[0].find(c.sVerdict)) << vVerdicts[0];
    }
  }
  CL_GlobalDebug::SetModuleLevel(CmpOrimDriveSercDrvRow::kDebugModule, CmpOrimDriveSercDrvRow::kDebugSubmodule, 0);
}

// ---- every Sercos slave's row ----------------------------------------------------------

namespace {

// One device connector of the row's type with its own connector below it.
void OneSlave(Config& rCfg, RTS_UI16 usModuleType) {
  rCfg.Add(static_cast<RTS_UI16>(usModuleType | 0xC000), rCfg.Add(usModuleType, -1, 0));
}

}  // namespace

// Each instance subscribes the real-time events of its configuration (5:
// axis cycle, read and write; 8: read and write), the seven life-cycle
// events, and the master's phase event; it is registered under its class
// and number.
TEST_F(CmpOrimSercosRows, EverySlaveRowSubscribesItsCycleEventsAndThePhaseEvent) {
  for (const SlaveRow& row : kSlaveRows) {
    SCOPED_TRACE(row.pcName);
    m_cfg = Config();
    OneSlave(m_cfg, row.usModuleType);
    m_evt.m_vRegistered.clear();
    m_cm.m_vInstances.clear();
    const INIT_STRUCT s = Load(row.pfEntry);
    ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
    for (RTS_UI32 ul = 0x10001; ul <= 0x1000E; ul++) {
      const bool bWanted = ul == 0x10002 || ul == 0x10003 || (ul == 0x10001 && row.bAxisCycle);
      EXPECT_EQ(bWanted ? 1u : 0u, m_evt.Callbacks(ul, 0x2009)) << Hex(ul);
    }
    for (RTS_UI32 ul = 0x10001; ul <= 0x10007; ul++) EXPECT_EQ(1u, m_evt.Callbacks(ul, 0x2000)) << Hex(ul);
    EXPECT_EQ(1u, m_evt.Callbacks(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3));
    EXPECT_EQ(std::vector<std::string>{Hex(row.ClassId) + " 0"}, m_cm.Registered());
  }
  EXPECT_TRUE(m_log.m_vLines.empty());
}

// One instance of each row, N real-time cycles: the axes count all three
// events, the other slaves never see an axis cycle.
// The I/O station and the safety controller have no object class in the
// image yet: their connectors get no instance, no subscription and no
// driver.
TEST_F(CmpOrimSercosRows, SlaveRowsWithoutObjectClassLeaveTheirConnectorsAlone) {
  for (const SlaveRow& row : kSlaveRows) {
    if (row.ClassId != CLASSID_CCmpOrimSercos3IODevice && row.ClassId != CLASSID_CCmpOrimSercos3SafePLC) continue;
    SCOPED_TRACE(row.pcName);
    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3IODevice = nullptr;
    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3SafePLC = nullptr;
    m_cfg = Config();
    OneSlave(m_cfg, row.usModuleType);
    m_evt.m_vRegistered.clear();
    m_cm.m_vInstances.clear();
    const INIT_STRUCT s = Load(row.pfEntry);
    ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
    EXPECT_TRUE(m_cm.m_vInstances.empty());
    EXPECT_TRUE(m_evt.m_vRegistered.empty());
    for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->hIoDrv) << i;
    EXPECT_TRUE(Made().empty());
  }
}

// Every slave row says so when its instance gets no phase steps, naming
// its driver and its object's address.
TEST_F(CmpOrimSercosRows, EverySlaveRowReportsARefusedPhaseRegistration) {
  m_evt.m_bFailOpen = true;
  for (const SlaveRow& row : kSlaveRows) {
    SCOPED_TRACE(row.pcName);
    m_cfg = Config();
    OneSlave(m_cfg, row.usModuleType);
    m_log.m_vLines.clear();
    const INIT_STRUCT s = Load(row.pfEntry);
    ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
    ASSERT_EQ(1u, m_log.m_vLines.size());
    EXPECT_EQ(0x10030000u | row.ClassId, m_log.m_vLines[0].CmpId);
    char ac[128];
    snprintf(ac, sizeof ac, "%s 0: logical address {0x%x, 0, 0} gets no Sercos III phase steps (open: result %d)",
             row.pcDriverName, row.usModuleType, static_cast<int>(ERR_NO_OBJECT));
    EXPECT_EQ(ac, m_log.m_vLines[0].s);
  }
}

TEST_F(CmpOrimSercosRows, EverySlaveRowCountsTheCyclesItSubscribed) {
  CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = NewPlainObject;
  for (PF_CMP_ORIM_DEVICE_NEW* p : kSlaveFactories) *p = NewPlainObject;
  for (const SlaveRow& row : kSlaveRows) OneSlave(m_cfg, row.usModuleType);
  for (const SlaveRow& row : kSlaveRows) {
    const INIT_STRUCT s = Load(row.pfEntry);
    ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
    for (volatile RTS_UI32* p : row.apulCounters) *p = 0;
  }
  ASSERT_EQ(std::size(kSlaveRows), Made().size());
  constexpr RTS_UI32 kCycles = 7;
  for (RTS_UI32 n = 0; n < kCycles; n++)
    for (RTS_UI32 ul : {0x10001u, 0x10002u, 0x10003u}) Post(ul, 0x2009, 0);
  for (const SlaveRow& row : kSlaveRows) {
    SCOPED_TRACE(row.pcName);
    EXPECT_EQ(row.bAxisCycle ? kCycles : 0u, *row.apulCounters[0]);
    EXPECT_EQ(kCycles, *row.apulCounters[1]);
    EXPECT_EQ(kCycles, *row.apulCounters[2]);
  }
}

// One slave of each of the six kinds on the master's phase event: each
// step the master announces reaches every one of them once, an unknown
// step none.
TEST_F(CmpOrimSercosRows, PhaseStepsReachOneSlaveOfEachKind) {
  for (const SlaveRow& row : kSlaveRows) OneSlave(m_cfg, row.usModuleType);
  for (const SlaveRow& row : kSlaveRows) {
    const INIT_STRUCT s = Load(row.pfEntry);
    ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
  }
  ASSERT_EQ(std::size(kSlaveRows), Made().size());
  ASSERT_EQ(std::size(kSlaveRows), m_evt.Callbacks(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3));
  const RTS_UI32 nAll = static_cast<RTS_UI32>(std::size(kSlaveRows));
  struct Case {
    RTS_UI16 usKind;
    RTS_UI32 ulTook;
    const char* pcSlaveCall;  // the slave part's share, where the step reaches it without master
  } const cases[] = {{9, nAll, nullptr}, {5, nAll, "TasksPhase1"}, {1, nAll, nullptr}, {0, 0, nullptr},
                     {10, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usKind);
    std::memset(s_aulRecord, 0, sizeof s_aulRecord);
    for (size_t i = 0; i < Made().size(); i++) Device(i)->m_pRec->m_vCalls.clear();
    Post(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, c.usKind);
    EXPECT_EQ(c.ulTook, s_aulRecord[0]);
    for (size_t i = 0; i < Made().size(); i++) {
      const std::vector<std::string> vWant =
          c.pcSlaveCall != nullptr ? std::vector<std::string>{c.pcSlaveCall} : std::vector<std::string>{};
      EXPECT_EQ(vWant, Device(i)->m_pRec->m_vCalls) << kSlaveRows[i].pcName;
    }
    if (c.usKind == 9) {
      auto* pPrepare = reinterpret_cast<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp*>(s_aulRecord);
      EXPECT_EQ(nAll, pPrepare->ulConfiguredReal + pPrepare->ulConfiguredOptional + pPrepare->ulConfiguredVirtual +
                          pPrepare->ulConfiguredDisabled);
    }
  }
}

// What a slave's object calls when its diagnosis is set or reset: the own
// interface of its instance, found by class id and number, answers 0 and
// leaves the connectors' diagnosis flags as they are.
TEST_F(CmpOrimSercosRows, DiagnosisCallbackOfEverySlaveRowAnswersZeroAndChangesNoConnector) {
  for (const SlaveRow& row : kSlaveRows) OneSlave(m_cfg, row.usModuleType);
  for (const SlaveRow& row : kSlaveRows) {
    const INIT_STRUCT s = Load(row.pfEntry);
    ASSERT_EQ(ERR_OK, Hook(s, CH_INIT_COMM));
  }
  std::vector<RTS_UI32> vFlags;
  for (int i = 0; i < m_cfg.Count(); i++) vFlags.push_back(m_cfg.C(i)->dwFlags);
  const size_t nSet = m_ioMgr.m_vSet.size();
  for (const SlaveRow& row : kSlaveRows) {
    SCOPED_TRACE(row.pcName);
    RTS_RESULT r = ERR_FAILED;
    IBase* pInstance = m_cm.ICMGetInstance(row.ClassId, 0, &r);
    ASSERT_NE(nullptr, pInstance);
    auto* pOwn = static_cast<ICmpOrimDeviceDiag*>(pInstance->QueryInterface(pInstance, row.ClassId, &r));
    ASSERT_NE(nullptr, pOwn);
    EXPECT_EQ(ERR_OK, pOwn->ISetResetDeviceDiagState(0x200, true));
    EXPECT_EQ(ERR_OK, pOwn->ISetResetDeviceDiagState(0x200, false));
    pOwn->Release(pOwn);
    // No instance 1.
    EXPECT_EQ(nullptr, m_cm.ICMGetInstance(row.ClassId, 1, &r));
  }
  EXPECT_EQ(nSet, m_ioMgr.m_vSet.size());
  for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(vFlags[static_cast<size_t>(i)], m_cfg.C(i)->dwFlags) << i;
}
