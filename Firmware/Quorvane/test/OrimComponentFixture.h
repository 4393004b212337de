#pragma once
// A device component loaded as talo4 loads it, over the board fixture: the
// component manager, I/O manager, event manager and configuration are
// doubles, plugged in before each test and taken away after it. The
// component's instances are made from their own connectors, and the
// registry's events reach them as its main component posts them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "QuorvaneTestBoard.h"
#include "sysOrim.h"

namespace quorvanetest {

// CMT: the component manager double.
template <class CMT>
class OrimComponentFixtureWith : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pConfig = &m_cfg;
    Providers()[0] = static_cast<ICmpIoMgr*>(&m_ioMgr);
    Providers()[1] = static_cast<ICmpEventMgr*>(&m_evt);
    Providers()[2] = static_cast<ICM*>(&m_cm);
  }
  void TearDown() override {
    for (IBase*& p : Providers()) p = nullptr;
    QuorvaneFixture::TearDown();
  }

  // The component manager's side of the entry and the import step.
  static RTS_HANDLE RegisterClass(CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); }
  static IBase* CreateProvider(CLASSID cid, RTS_RESULT*) {
    switch (cid) {
      case CLASSID_CCmpIoMgr: return Providers()[0];
      case CLASSID_CCmpEventMgr: return Providers()[1];
      case CLASSID_CCM: return Providers()[2];
      default: return nullptr;
    }
  }
  // The entry's structure with the component manager's functions.
  static INIT_STRUCT Init() {
    INIT_STRUCT s{};
    s.pfCMRegisterClass = RegisterClass;
    s.pfCMCreateInstance = CreateProvider;
    return s;
  }

  // The instance the component made for its own connector lOwn: kept for
  // the events and the tear-down; its object in *ppObj.
  void AddInstance(int lOwn, CL_Kel7ObjMitPar** ppObj) {
    const RTS_UI32 hDrv = m_cfg.C(lOwn)->hIoDrv;
    ASSERT_NE(0u, hDrv);
    IBase* pBase = reinterpret_cast<IBase*>(static_cast<uintptr_t>(hDrv));
    m_vInstances.push_back(pBase);
    m_vCallbacks.push_back(
        static_cast<ICmpEventCallback*>(pBase->QueryInterface(pBase, ITFID_ICmpEventCallback, nullptr)));
    ASSERT_NE(nullptr, m_vCallbacks.back());
    auto* pDrv = static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, nullptr));
    ASSERT_NE(nullptr, pDrv);
    IoDrvInfo* pInfo = nullptr;
    ASSERT_EQ(ERR_OK, pDrv->IIoDrvGetInfo(&pInfo));
    *ppObj = reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific));
  }
  // Deletes the drivers and releases the instances; the component leaves
  // its objects to whoever made the configuration. In a task.
  void ReleaseInstances() {
    for (IBase* p : m_vInstances) {
      auto* pDrv = static_cast<ICmpIoDrv*>(p->QueryInterface(p, ITFID_ICmpIoDrv, nullptr));
      if (pDrv != nullptr) pDrv->IIoDrvDelete(nullptr);
      while (p->Release(p) > 0) {
      }
    }
  }

  // The board with the master encoder that pcIni (the text of
  // "SIM/MASTERENC.INI" on the card) describes, the board's FPGA as the
  // one the encoder drivers find; ReleaseMasterEncoder checks the
  // board's accesses and forgets the FPGA again.
  void BoardWithMasterEncoder(const char* pcIni) {
    std::filesystem::create_directories(m_dir + "/SIM");
    std::ofstream(m_dir + "/SIM/MASTERENC.INI") << pcIni;
    Board();
    ASSERT_NE(SimBoard(), nullptr);
    g_iOrimPciFindDeviceMx03 = 0;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_pSimBoard->windowBase(0x10EE, 0x0302, 1));
  }
  void ReleaseMasterEncoder() {
    for (const std::string& v : m_pSimBoard->takeViolations()) ADD_FAILURE() << v;
    g_iOrimPciFindDeviceMx03 = -1;
    g_iOrimDevBaseAddr1 = 0;
  }

  // The event to every instance.
  void Post(RTS_UI32 ulEvent, CMPID provider) {
    EventParam ep{ulEvent, provider, 0, 0, {}, {}};
    for (ICmpEventCallback* p : m_vCallbacks) p->IEventCallback(&ep);
  }
  // The registry's start-up steps, as the main component posts them.
  void LifeCycle() {
    using B = CL_CmpOrimBase;
    InTask([&] {
      for (RTS_UI32 ul : {B::kEvtAfterCreateObject, B::kEvtSetFatherObject, B::kEvtAfterSetFatherObject,
                          B::kEvtSetPar, B::kEvtAfterSetParFirst})
        Post(ul, B::kProviderOrim);
    });
    RunWithClock([&] { Post(B::kEvtAfterSetPar, B::kProviderOrim); });
    InTask([&] { Post(B::kEvtAfterSetParEnd, B::kProviderOrim); });
  }

  CMT m_cm;
  orimtest::IoMgrDouble m_ioMgr;
  orimtest::EventDouble m_evt;
  orimtest::Config m_cfg;
  orimtest::DrvDouble m_drv;
  std::vector<IBase*> m_vInstances;
  std::vector<ICmpEventCallback*> m_vCallbacks;

 private:
  // I/O manager, event manager, component manager.
  using ProviderTable = IBase* [3];
  static ProviderTable& Providers() {
    static ProviderTable s_ap = {};
    return s_ap;
  }
};

class OrimComponentFixture : public OrimComponentFixtureWith<orimtest::CMDouble> {};

}  // namespace quorvanetest
