#pragma once
// Doubles for the device component base and the main component's
// parameter interfaces: an I/O manager whose tree functions are the real
// ones and which records the diagnosis flags it sets, an event manager
// that records opens and registrations, a component manager that records
// instances, the main component's I/O driver over a test configuration,
// and a device component built as the device components are: one wrapper
// per driver instance, whose object counts its life-cycle and cycle calls.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpIoMgr.h"
#include "CmpOrimBase.h"
#include "CmpStubs.h"
#include "IoDrvOrim.h"
#include "Kel7ObjMitPar.h"
#include "Kel7TestObjects.h"

namespace orimtest {

inline std::string Hex(uint32_t ul) {
  char ac[16];
  snprintf(ac, sizeof ac, "0x%x", ul);
  return ac;
}

inline std::vector<std::string>& Log() {
  static std::vector<std::string> v;
  return v;
}

struct IoMgrStub : public CmpStubObject<ICmpIoMgr, ITFID_ICmpIoMgr> {
  CMP_STUBS(CMPIOMGR_API)
};
struct IoMgrDouble final : public IoMgrStub {
  IoConfigParameter* IIoMgrConfigGetParameter(IoConfigConnector* p, RTS_UI32 id) override {
    return ::IoMgrConfigGetParameter(p, id);
  }
  IoConfigConnector* IIoMgrConfigGetFirstConnector(IoConfigConnector* l, int* n, RTS_UI16 t) override {
    return ::IoMgrConfigGetFirstConnector(l, n, t);
  }
  IoConfigConnector* IIoMgrConfigGetNextConnector(IoConfigConnector* l, int* n, RTS_UI16 t) override {
    return ::IoMgrConfigGetNextConnector(l, n, t);
  }
  IoConfigConnector* IIoMgrConfigGetFirstChild(IoConfigConnector* l, int* n, IoConfigConnector* f) override {
    return ::IoMgrConfigGetFirstChild(l, n, f);
  }
  IoConfigConnector* IIoMgrConfigGetNextChild(IoConfigConnector* l, int* n, IoConfigConnector* f) override {
    return ::IoMgrConfigGetNextChild(l, n, f);
  }
  IoConfigConnector* IIoMgrConfigGetConnector(IoConfigConnector* l, int* n, RTS_UI16 t, int i) override {
    return l == nullptr ? nullptr : ::IoMgrConfigGetConnector(l, n, t, i);
  }
  RTS_RESULT IIoMgrConfigSetDiagnosis(IoConfigConnector* p, RTS_UI32 ul) override {
    m_vSet.push_back({p, ul});
    return ::IoMgrConfigSetDiagnosis(p, ul);
  }
  RTS_RESULT IIoMgrConfigResetDiagnosis(IoConfigConnector* p, RTS_UI32 ul) override {
    return ::IoMgrConfigResetDiagnosis(p, ul);
  }
  std::vector<std::pair<IoConfigConnector*, RTS_UI32>> m_vSet;
};

struct EventStub : public CmpStubObject<ICmpEventMgr, ITFID_ICmpEventMgr> {
  CMP_STUBS(CMPEVENTMGR_API)
};
struct EventDouble final : public EventStub {
  RTS_HANDLE IEventOpen(RTS_UI32 ulEvent, CMPID Provider, RTS_RESULT* pResult) override {
    m_vCalls.push_back("open " + Hex(ulEvent) + " " + Hex(Provider));
    const bool bFail = m_setFail.count({ulEvent, Provider}) != 0;
    if (pResult != nullptr) *pResult = bFail ? ERR_FAILED : ERR_OK;
    if (bFail) return RTS_INVALID_HANDLE;
    m_vHandles.push_back(Hex(ulEvent) + " " + Hex(Provider));
    return reinterpret_cast<RTS_HANDLE>(m_vHandles.size());
  }
  RTS_RESULT IEventRegisterCallback(RTS_HANDLE h, ICmpEventCallback*) override {
    m_vRegistered.push_back(m_vHandles[reinterpret_cast<uintptr_t>(h) - 1]);
    return ERR_OK;
  }
  std::set<std::pair<RTS_UI32, CMPID>> m_setFail;
  std::vector<std::string> m_vCalls;
  std::vector<std::string> m_vHandles;
  std::vector<std::string> m_vRegistered;
};

struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct CMDouble final : public CMStub {
  RTS_RESULT ICMRegisterInstance(CLASSID ClassId, OBJID ObjId, IBase*) override {
    m_vRegistered.push_back(Hex(ClassId) + " " + std::to_string(ObjId));
    return ERR_OK;
  }
  std::vector<std::string> m_vRegistered;
};

// A component manager that keeps its instances by class and number, as
// the device components register their driver instances.
struct DriverInstancesCM final : public CMStub {
  RTS_RESULT ICMRegisterInstance(CLASSID ClassId, OBJID ObjId, IBase* p) override {
    m_vInstances.push_back({ClassId, ObjId, p});
    return ERR_OK;
  }
  IBase* ICMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) override {
    for (const Entry& e : m_vInstances)
      if (e.ClassId == ClassId && e.ObjId == ObjId) {
        if (pResult != nullptr) *pResult = ERR_OK;
        return e.p;
      }
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return nullptr;
  }
  // The registrations as "class number", in their order.
  std::vector<std::string> Registered() const {
    std::vector<std::string> v;
    for (const Entry& e : m_vInstances) v.push_back(Hex(e.ClassId) + " " + std::to_string(e.ObjId));
    return v;
  }
  struct Entry {
    CLASSID ClassId;
    OBJID ObjId;
    IBase* p;
  };
  std::vector<Entry> m_vInstances;
};

struct IecTaskStub : public CmpStubObject<ICmpIecTask, ITFID_ICmpIecTask> {
  CMP_STUBS(CMPIECTASK_API)
};
// IEC tasks of the configuration application; the current one is the
// caller's while m_pCurrent is set.
struct IecTaskList : public IecTaskStub {
  RTS_HANDLE IIecTaskGetCurrent(RTS_RESULT* pResult) override {
    *pResult = m_pCurrent != nullptr ? ERR_OK : ERR_FAILED;
    return m_pCurrent;
  }
  Task_Desc* IIecTaskGetDesc(RTS_HANDLE h) override { return static_cast<Task_Desc*>(h); }
  RTS_I32 IIecTaskGetNumOfTasks(tagAPPLICATION*, RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return static_cast<RTS_I32>(m_vTasks.size());
  }
  Task_Desc* IIecTaskGetByIndex(tagAPPLICATION*, RTS_I32 i, RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return m_vTasks.at(static_cast<size_t>(i));
  }
  Task_Desc* m_pCurrent = nullptr;
  std::vector<Task_Desc*> m_vTasks;
};
// The task list, recording watchdog switches.
struct IecTaskDouble final : public IecTaskList {
  RTS_RESULT IIecTaskEnableWatchdog(RTS_HANDLE h) override {
    m_vCalls.push_back(std::string("enable ") + static_cast<Task_Desc*>(h)->pInfo->pszName.get());
    return ERR_OK;
  }
  RTS_RESULT IIecTaskDisableWatchdog(RTS_HANDLE h) override {
    m_vCalls.push_back(std::string("disable ") + static_cast<Task_Desc*>(h)->pInfo->pszName.get());
    return ERR_OK;
  }
  std::vector<std::string> m_vCalls;
};

// One connector of a test configuration with its parameters.
struct Node {
  IoConfigConnector* pC;
  std::vector<IoConfigParameter>* pPars;
};

// A configuration whose records stay where they are.
class Config {
 public:
  // Room for the connectors it will hold: beyond it they would move.
  explicit Config(size_t nConnectors = 64) { m_aConnectors.reserve(nConnectors); }
  // A connector; a device connector (bit 15 set, bit 14 clear) carries its
  // object's logical address {type, instance, 0}.
  int Add(RTS_UI16 usType, int lFather = -1, int lInstance = -1) {
    IoConfigConnector c{};
    c.wType = usType;
    if (lFather >= 0) c.pFather.set(&m_aConnectors[static_cast<size_t>(lFather)]);
    m_aConnectors.push_back(c);
    m_aPars.emplace_back();
    m_aAddr.push_back(S_LogicalAddress{usType, static_cast<uint32_t>(lInstance), 0});
    if (lInstance >= 0) AddPointer(Index(), CL_CmpOrimBase::kParIdLogAdr, &m_aAddr.back(), 96);
    return Index();
  }
  int Index() const { return static_cast<int>(m_aConnectors.size()) - 1; }
  // A parameter whose value lives at p.
  void AddPointer(int i, RTS_UI32 id, void* p, RTS_UI16 usBits, RTS_UI16 usType = 4) {
    IoConfigParameter par{id, 0, usType, usBits, PVF_POINTER, 0};
    Addr32From(p, &par.dwValue);
    Pars(i).push_back(par);
    Fix(i);
  }
  std::vector<IoConfigParameter>& Pars(int i) { return m_aPars[static_cast<size_t>(i)]; }
  void Fix(int i) {
    IoConfigConnector& c = m_aConnectors[static_cast<size_t>(i)];
    c.dwNumOfParameters = static_cast<RTS_UI32>(Pars(i).size());
    c.pParameterList.set(Pars(i).data());
  }
  IoConfigConnector* C(int i) { return &m_aConnectors[static_cast<size_t>(i)]; }
  IoConfigConnector* List() { return m_aConnectors.empty() ? nullptr : m_aConnectors.data(); }
  int Count() const { return static_cast<int>(m_aConnectors.size()); }
  S_LogicalAddress& Addr(int i) { return m_aAddr[static_cast<size_t>(i)]; }

 private:
  std::vector<IoConfigConnector> m_aConnectors;
  std::vector<std::vector<IoConfigParameter>> m_aPars;
  std::deque<S_LogicalAddress> m_aAddr;
};

// The main component's I/O driver over a test configuration.
struct DrvDouble final : public CL_IoDrvOrim {
  ICM* GetIComponentManagerRef() override { return m_pCM; }
  ICmpIoMgr* GetICmpIoMgrRef() override { return m_pIoMgr; }
  ICmpEventMgr* GetICmpEventMgrRef() override { return m_pEventMgr; }
  ICmpIecTask* GetICmpIecTask() override { return m_pIecTask; }
  ICmpApp* GetICmpAppRef() override { return m_pApp; }
  IoConfigConnector* IGetConnentorList() override { return m_pConfig != nullptr ? m_pConfig->List() : nullptr; }
  int IGetConnectorCount() override { return m_pConfig != nullptr ? m_pConfig->Count() : 0; }
  IoExtendedConfiguration* IGetExtendedConfigList() override { return m_vExt.empty() ? nullptr : m_vExt.data(); }
  int IGetExtendedConfigCount() override { return static_cast<int>(m_vExt.size()); }
  bool GetConnectorCountWithType(uint16_t usType, int* pl) override {
    *pl = 0;
    for (int i = 0; i < IGetConnectorCount(); i++) *pl += m_pConfig->C(i)->wType == usType ? 1 : 0;
    return IGetConnentorList() != nullptr;
  }
  ICM* m_pCM = nullptr;
  ICmpIoMgr* m_pIoMgr = nullptr;
  ICmpEventMgr* m_pEventMgr = nullptr;
  ICmpIecTask* m_pIecTask = nullptr;
  ICmpApp* m_pApp = nullptr;
  Config* m_pConfig = nullptr;
  std::vector<IoExtendedConfiguration> m_vExt;
};

struct IoDrvStub : public CmpStubObject<ICmpIoDrv, ITFID_ICmpIoDrv> {
  CMP_STUBS(CMPIODRV_API)
};
// The driver a connector names: its information's handle is the object
// the connector stands for (set it with Addr32From).
struct ConnectorDrv final : public IoDrvStub {
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override {
    *ppInfo = &m_info;
    return ERR_OK;
  }
  IoDrvInfo m_info{};
};

// The maker object of a test device: parameters 1 and 2 (four bytes
// each) and a record of the operations called on it.
class DeviceObj : public CL_Kel7ObjMitPar {
 public:
  explicit DeviceObj(S_LogicalAddress st) : CL_Kel7ObjMitPar(st, 30) {
    m_pPar1 = new TestPar(1, "ED", "Par1", this, &m_alVar[0]);
    m_pPar2 = new TestPar(2, "ED", "Par2", this, &m_alVar[1]);
  }
  ~DeviceObj() override {
    delete m_pPar1;
    delete m_pPar2;
  }
  int32_t InitAfterNewObject() override { return Note("InitAfterNewObject"); }
  int32_t InitAfterSetFatherObject() override { return Note("InitAfterSetFatherObject"); }
  int32_t InitAfterSetParFirst() override { return Note("InitAfterSetParFirst"); }
  int32_t InitAfterSetPar() override { return Note("InitAfterSetPar"); }
  int32_t InitAfterIecProgLoaded() override { return Note("InitAfterIecProgLoaded"); }
  void Cycle() override { Note("Cycle"); }
  void RTDataReadCycle() override { Note("RTDataReadCycle"); }
  void RTDataWriteCycle() override { Note("RTDataWriteCycle"); }
  void IOMInCycle() override { Note("IOMInCycle"); }
  int32_t Note(const char* pc) {
    m_vCalls.emplace_back(pc);
    return 0;
  }
  TestPar* m_pPar1;
  TestPar* m_pPar2;
  int32_t m_alVar[2] = {0x11111111, 0x22222222};
  std::vector<std::string> m_vCalls;
};

// A device component as subsystem 15 builds one: its create-instance
// function makes a wrapper for each driver instance; the wrapper makes the
// object and forwards to the base.
struct DeviceCmp {
  static CLASSID& ClassId() {
    static CLASSID c = 0x2050;
    return c;
  }
  static RTS_UI16& ModuleType() {
    static RTS_UI16 us = 0x8092;
    return us;
  }
  // The row's choice for a device without a connector of its own.
  static bool& DeviceConnector() {
    static bool b = false;
    return b;
  }
  static ICmpIoMgr*& IoMgr() {
    static ICmpIoMgr* p = nullptr;
    return p;
  }
};

class DeviceWrapper final : public ICmpIoDrv, public ICmpEventCallback {
 public:
  DeviceWrapper(CLASSID ClassId, RTS_UI16 usModuleType) : m_ClassId(ClassId), m_usModuleType(usModuleType) {}
  ~DeviceWrapper() override {
    if (m_pInfo != reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE)) {
      delete ObjectOf();
      delete m_pInfo;
    }
  }
  RTS_I32 AddRef(IBase*) override { return ++m_iRef; }
  RTS_I32 Release(IBase*) override { return --m_iRef; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    if (iid == ITFID_IBase || iid == ITFID_ICmpIoDrv) p = static_cast<ICmpIoDrv*>(this);
    if (iid == ITFID_ICmpEventCallback) p = static_cast<ICmpEventCallback*>(this);
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    if (p != nullptr) ++m_iRef;
    return p;
  }
  RTS_HANDLE IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) override {
    if (CL_CmpOrimBase::IoDrvCreatePrepare(m_pInfo, hIoDrv, ClassId, iId, pResult) == nullptr) return nullptr;
    auto* pObj = new DeviceObj(CL_CmpOrimBase::CreatExtLogicalAddress(m_usModuleType, static_cast<uint32_t>(iId), 0));
    CL_CmpOrimBase::IoDrvCreateEnd(m_pInfo, pObj, m_usModuleType, 1, "IoDrvOrimTest", DeviceCmp::IoMgr());
    return static_cast<IBase*>(static_cast<ICmpIoDrv*>(this));
  }
  RTS_RESULT IIoDrvDelete(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override {
    *ppInfo = m_pInfo;
    return ERR_OK;
  }
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector*) override { return ERR_OK; }
  RTS_RESULT IIoDrvIdentify(IoConfigConnector*) override { return ERR_OK; }
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap*, int) override { return ERR_OK; }
  RTS_RESULT IIoDrvScanModules(IoConfigConnector*, IoConfigConnector**, int*) override { return ERR_OK; }
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector*) override { return ERR_OK; }
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector* pList, int nCount) override {
    return CL_CmpOrimBase::IIoDrvUpdateConfiguration(m_usModuleType, DeviceCmp::IoMgr(), m_pInfo,
                                                     static_cast<ICmpIoDrv*>(this), pList, nCount,
                                                     DeviceCmp::DeviceConnector());
  }
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap*, int) override { return ERR_OK; }
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector*) override { return ERR_OK; }
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap*, int) override { return ERR_OK; }
  void IEventCallback(EventParam* p) override {
    CL_CmpOrimBase::EventCallback(p, m_ClassId, m_usModuleType, nullptr, m_pInfo);
  }
  DeviceObj* ObjectOf() const {
    if (m_pInfo == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE)) return nullptr;
    return reinterpret_cast<DeviceObj*>(static_cast<uintptr_t>(m_pInfo->hSpecific));
  }
  IBase* Base() { return static_cast<ICmpIoDrv*>(this); }
  IoDrvInfo* m_pInfo = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
  CLASSID m_ClassId;
  RTS_UI16 m_usModuleType;
  RTS_I32 m_iRef = 1;
};

inline std::vector<DeviceWrapper*>& Wrappers() {
  static std::vector<DeviceWrapper*> v;
  return v;
}

inline IBase* DeviceCreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != DeviceCmp::ClassId()) return nullptr;
  auto* p = new DeviceWrapper(cid, DeviceCmp::ModuleType());
  Wrappers().push_back(p);
  if (pResult != nullptr) *pResult = ERR_OK;
  return p->Base();
}

inline void DeleteWrappers() {
  for (DeviceWrapper* p : Wrappers()) delete p;
  Wrappers().clear();
}

// The component manager's side of a device component's entry and import
// step: the providers it hands out by class (no log).
struct ImportProviders {
  ICmpIoMgr* pIoMgr = nullptr;
  ICmpEventMgr* pEventMgr = nullptr;
  ICM* pCM = nullptr;

  // The entry and the import step of the component, importing these.
  INIT_STRUCT Load(PF_COMPONENT_ENTRY pfEntry) {
    Current() = this;
    INIT_STRUCT s{};
    s.pfCMRegisterClass = [](CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); };
    s.pfCMCreateInstance = Create;
    EXPECT_EQ(pfEntry(&s), ERR_OK);
    EXPECT_EQ(s.pfImportFunctions(), ERR_OK);
    Current() = nullptr;
    return s;
  }

 private:
  static ImportProviders*& Current() {
    static ImportProviders* p = nullptr;
    return p;
  }
  static IBase* Create(CLASSID cid, RTS_RESULT*) {
    ImportProviders* p = Current();
    if (p == nullptr) return nullptr;
    switch (cid) {
      case CLASSID_CCmpIoMgr: return p->pIoMgr;
      case CLASSID_CCmpEventMgr: return p->pEventMgr;
      case CLASSID_CCM: return p->pCM;
      default: return nullptr;
    }
  }
};

}  // namespace orimtest
