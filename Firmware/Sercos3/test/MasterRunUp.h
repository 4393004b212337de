#pragma once
// The master's own run-up on the simulated bus, as a test or a benchmark
// drives it: the controller object, the boot status, the I/O driver with
// its event manager, generic axes as the configured devices of a test
// I/O configuration (so the device registry finds them) receiving the
// phase events, the test cycle stepping the driver's cyclic functions and
// the slaves' service transfers, and the changes from phase 0 to 4, each
// called from a task of its own while the calling task moves the clock (on
// the real clock it only waits).
//
// Use, from outside the tasks: Open() with the board's BAR1 and a card
// folder; the bus configured; InitCore(); StartPump(); an axis per slave
// (AddDrive); Change() or Through(). At the end StopPump() in a task,
// then Close().
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AxisCtrl.h"
#include "AxisSercDrv.h"
#include "CyclePump.h"
#include "CmpOrimSercosRow.h"
#include "ObjVerwBootStatus.h"
#include "Quorvane.h"
#include "Sercos3.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"
#include "CmpOrimTestDoubles.h"
#include "IoDrvOrim.h"

namespace masterrunup {

// The controller as the boot makes it, with the axis limit of the
// hardware the test chooses.
class RunUpController final : public CL_Quorvane {
 public:
  RunUpController() : CL_Quorvane(kLogAdr, "QUORVANE") {}
  const char* GetTypeName() override { return "TEST"; }
  uintptr_t GetSerconRegBaseAddress() override { return 0; }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  int GetSerconIRQ() override { return -1; }
  void ResetHardware() override {}
  void EnableQuorvanePCSercosInt() override {}
  int GetAxisMaxCount(int) override { return m_iAxisMax; }
  int m_iAxisMax = 8;
};

// The runtime's event manager as far as the run-up uses it: the phase
// event handed to the drives as their component does, each post recorded
// with a copy of its record as the devices left it.
#define S10_DEFAULT_SLOT(ret, name, params, args) \
  ret I##name params override { return ret{}; }
struct EventMgrDefaults : public ICmpEventMgr {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return this;
  }
// The defaults take no notice of their arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
  CMPEVENTMGR_API(S10_DEFAULT_SLOT)
#pragma GCC diagnostic pop
};
#undef S10_DEFAULT_SLOT

struct Post {
  uint16_t uwKind;
  std::vector<uint8_t> record;
  template <class R>
  const R& As() const {
    return *reinterpret_cast<const R*>(record.data());
  }
};

inline size_t RecordSize(uint16_t uwKind) {
  switch (uwKind) {
    case EVTPARAMID_CmpOrimSercos3_ConnectSlaves: return sizeof(EVTPARAM_CmpOrimSercos3_ConnectSlaves);
    case EVTPARAMID_CmpOrimSercos3_DisconnectSlaves: return sizeof(EVTPARAM_CmpOrimSercos3_DisconnectSlaves);
    case EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0:
    case EVTPARAMID_CmpOrimSercos3_TasksPhase0: return sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase0);
    case EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp: return sizeof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp);
    default: return sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase1);
  }
}

struct RunUpEventMgr final : public EventMgrDefaults {
  RTS_HANDLE IEventOpen(RTS_UI32 ulEvent, CMPID provider, RTS_RESULT* pResult) override {
    const bool b = ulEvent == EVT_CmpOrimSercos3_Phase && provider == CLASSID_CCmpOrimSercos3;
    if (pResult != nullptr) *pResult = b ? ERR_OK : ERR_FAILED;
    return b ? this : RTS_INVALID_HANDLE;
  }
  RTS_RESULT IEventClose(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT IEventPost(RTS_HANDLE, EventParam* p) override {
    for (CL_AxisSercDrv* d : drives) CmpOrimSercosPhaseStep(d, p);
    for (CL_SercosDevice* d : devices) CmpOrimSercosPhaseStep(d, p);
    const auto* puc = static_cast<const uint8_t*>(p->pParamData.get());
    posts.push_back({p->usParamKind, std::vector<uint8_t>(puc, puc + RecordSize(p->usParamKind))});
    return ERR_OK;
  }
  std::vector<uint16_t> Kinds() const {
    std::vector<uint16_t> v;
    for (const Post& p : posts) v.push_back(p.uwKind);
    return v;
  }
  const Post* Last(uint16_t uwKind) const {
    for (auto it = posts.rbegin(); it != posts.rend(); ++it)
      if (it->uwKind == uwKind) return &*it;
    return nullptr;
  }
  // The rig's generic axes, which it owns.
  std::vector<CL_AxisSercDrv*> drives;
  // Devices of other kinds a test made, which it owns.
  std::vector<CL_SercosDevice*> devices;
  std::vector<Post> posts;
};

// The controller-enable logic of a drive, counting the run-up's requests.
struct EnableRecorder final : public CL_AxisCtrl {
  int32_t SercosSetControllerEnable() override { return ++nSet, 0; }
  int32_t SercosResetControllerEnable() override { return ++nReset, 0; }
  int nSet = 0;
  int nReset = 0;
};

}  // namespace masterrunup

class MasterRunUp {
 public:
  // Globals set for the bus in BAR1, the card folder made the card's
  // root, the objects created and the registry's look-ups installed.
  bool Open(uintptr_t ulBar1, const std::string& sCard);
  // The master's objects, the drives and the card removed, the globals
  // restored. StopPump() first, in a task.
  void Close();
  // The master's core brought up (InitSercon100M); its result, -1 when
  // it did not end.
  int32_t InitCore();
  // The test cycle started on the master's driver (in a task of the caller's).
  bool StartPump();
  void StopPump();
  // A generic axis at the instance (the stand-alone form, in no
  // container), configured with the working mode, its identification
  // (mode and the value that goes with it) and the lists of its position
  // command (MDT S-0-0047) and feedback (AT S-0-0051), and taken through
  // the start-up's steps as the boot takes a configured axis. Made in a
  // task on the moved clock; null when it could not be made or
  // configured (the caller deletes what it got).
  CL_AxisSercDrv* MakeAxis(uint32_t ulInstance, int32_t lWorkingMode, int32_t lIdentMode, uint16_t uwValue,
                           bool* pbConfigured);
  // Such an axis at the instance of a connector of the I/O configuration,
  // owned by the rig; its controller-enable logic counts the requests
  // (Recorder). Null when it could not be made or configured.
  CL_AxisSercDrv* AddDrive(uint32_t ulInstance, int32_t lWorkingMode, int32_t lIdentMode, uint16_t uwValue);
  // A device the test made and configured, at a connector of its module
  // type and instance, receiving the phase events; the test deletes it
  // after Close().
  void AddDevice(CL_SercosDevice* pDevice, uint32_t ulModuleType, uint32_t ulInstance);
  // A change in a task of its own while this task moves the clock; a
  // change that did not end leaves its phase in m_iUnendedPhase.
  int32_t Change(int iPhase);
  // Phases 0 to iLast; the first result that is not 0 (with its phase).
  int32_t Through(int iLast, int* piFailed = nullptr);
  bool Clocked(const std::function<void()>& f, unsigned uMaxTicks = 200000);
  masterrunup::EnableRecorder& Recorder(size_t i) { return *m_vRecorders[i]; }

  CL_Sercos3* m_pMaster = nullptr;
  masterrunup::RunUpController* m_pController = nullptr;
  CL_ObjVerwBootStatus* m_pBoot = nullptr;
  orimtest::DrvDouble* m_pDrv = nullptr;
  masterrunup::RunUpEventMgr m_mgr;
  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_cfg;
  std::vector<std::unique_ptr<orimtest::ConnectorDrv>> m_vConnectorDrvs;
  std::unique_ptr<CyclePump> m_pump;
  std::vector<std::unique_ptr<masterrunup::EnableRecorder>> m_vRecorders;
  std::map<CL_AxisSercDrv*, CL_AxisCtrl*> m_apOwnCtrl;
  int m_iUnendedPhase = -1;
  // The card's root folder.
  std::string m_sCard;

 private:
  // The device at a connector of its module type and instance.
  void Connect(CL_SercosDevice* pDevice, uint32_t ulModuleType, uint32_t ulInstance);
  int32_t m_lSavedBase = 0;
  int32_t m_lSavedFind = 0;
  bool m_bOpen = false;
};
