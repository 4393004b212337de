/*
 * Builds a Sercos III master with the objects it needs and takes it through phases 0 to 4 on the
 * simulated bus. Open redirects the hardware globals and creates the objects; InitCore, StartPump
 * and AddDrive add the running core, the cyclic calls and the axes; Change and Through then switch
 * the phases. The pump and the master meet in two file-wide pointer tables that a hook refills.
 * Close stops the pump before it deletes what the pump points to, then restores the globals.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "Diag.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Shell.h"
#include "Sercos3SlaveList.h"
#include "card.h"
#include "kernelHost.h"
#include "kernelHostClocked.h"
#include "sysOrim.h"
#include "tickLib.h"
// Last: it brings the runtime's result macros.
#include "MasterRunUp.h"

namespace {

// The telegram pointers handed to the driver each cycle, from the
// master's management tables.
uint16_t* s_apusAT[CL_Sercos3::kMaxSlaves];
const uint16_t* s_apusMDT[CL_Sercos3::kMaxSlaves];
// Copies the pointers afresh, so a buffer the master assigns during a phase change reaches the
// driver without restarting the pump. All kMaxSlaves entries are copied, unused ones too.
void RefreshTelegramPointers(void* pvMaster, uint64_t) {
  auto* p = static_cast<CL_Sercos3*>(pvMaster);
  for (int i = 0; i < CL_Sercos3::kMaxSlaves; i++) {
    s_apusAT[i] = reinterpret_cast<uint16_t*>(p->m_arATMgmt[i].pucData);
    s_apusMDT[i] = reinterpret_cast<const uint16_t*>(p->m_arMDTMgmt[i].pucData);
  }
}

}  // namespace

bool MasterRunUp::Open(uintptr_t ulBar1, const std::string& sCard) {
  m_lSavedBase = g_iOrimDevBaseAddr1;
  m_lSavedFind = g_iOrimPciFindDeviceMx03;
  // The global has 32 bits, so the BAR address must fit in them.
  g_iOrimDevBaseAddr1 = static_cast<int32_t>(ulBar1);
  g_iOrimPciFindDeviceMx03 = 0;
  m_sCard = sCard;
  // Set before the first step that can return false, so that Close restores the globals even then.
  m_bOpen = true;
  ::mkdir(m_sCard.c_str(), 0755);
  if (!host::cardSetRoot(m_sCard.c_str())) return false;
  host::runInTaskFn([&] {
    CL_Diag::Create();
    m_pController = new masterrunup::RunUpController();
    m_pBoot = new CL_ObjVerwBootStatus();
    m_pDrv = new orimtest::DrvDouble();
    // The driver double is given plain addresses of this object's members, so the rig must not
    // move while it is open.
    m_pDrv->m_pEventMgr = &m_mgr;
    m_pDrv->m_pIoMgr = &m_ioMgr;
    m_pDrv->m_pConfig = &m_cfg;
    m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
    m_pMaster->InitAfterNewObject();
  });
  CL_CmpOrimBase::InstallLookups();
  return true;
}

void MasterRunUp::Close() {
  if (!m_bOpen) return;
  host::runInTaskFn([&] {
    // Comes first because the pump and its hook hold pointers into the master deleted below.
    StopPump();
    for (CL_AxisSercDrv* d : m_mgr.drives) {
      // The recorder belongs to m_vRecorders, so each axis gets back the object it was created
      // with before it is deleted.
      d->m_pAxisCtrl = m_apOwnCtrl[d];
      delete d;
    }
    m_mgr.drives.clear();
    m_mgr.devices.clear();
    m_mgr.posts.clear();
    m_apOwnCtrl.clear();
    m_vRecorders.clear();
    // The configuration is emptied before the connector drivers go, since its connectors hold
    // their addresses.
    m_cfg = orimtest::Config();
    m_vConnectorDrvs.clear();
    delete m_pMaster;
    delete m_pDrv;
    delete m_pBoot;
    delete m_pController;
    delete g_pDiag;
    m_pMaster = nullptr;
    m_pDrv = nullptr;
    m_pBoot = nullptr;
    m_pController = nullptr;
  });
  g_ulKel7TestSwitch1 = 0;
  g_uiDisableChangeToPhase0 = 0;
  g_bConSlTest = false;
  g_iOrimDevBaseAddr1 = m_lSavedBase;
  g_iOrimPciFindDeviceMx03 = m_lSavedFind;
  const std::string sRm = "rm -rf '" + m_sCard + "'";
  (void)std::system(sRm.c_str());
  m_bOpen = false;
}

int32_t MasterRunUp::InitCore() {
  int32_t lInit = -1;
  host::runInTaskFn([&] {
    if (!Clocked([&] { lInit = m_pMaster->InitSercon100M(); }, 5000)) lInit = -1;
  });
  return lInit;
}

bool MasterRunUp::StartPump() {
  bool b = false;
  host::runInTaskFn([&] {
    m_pump = std::make_unique<CyclePump>(&m_pMaster->m_QSMD_Instance);
    // Pointers, hook and slave list are set before start(), so the first cycle already finds them.
    m_pump->setConnections(s_apusAT, s_apusMDT);
    m_pump->setHook(RefreshTelegramPointers, m_pMaster);
    m_pump->setSlaveList(m_pMaster->m_pSlaveList);
    b = m_pump->start();
  });
  return b;
}

void MasterRunUp::StopPump() {
  if (m_pump) m_pump->stop();
  m_pump.reset();
}

void MasterRunUp::Connect(CL_SercosDevice* pDevice, uint32_t ulModuleType, uint32_t ulInstance) {
  const int iConnector = m_cfg.Add(static_cast<RTS_UI16>(ulModuleType), -1, static_cast<int>(ulInstance));
  // Allocated one by one, so the address stored in the connector stays valid when the vector
  // grows.
  m_vConnectorDrvs.push_back(std::make_unique<orimtest::ConnectorDrv>());
  // The casts choose the base class whose address is stored; with several bases it can differ from
  // the address of the object itself.
  Addr32From(static_cast<CL_Kel7ObjMitPar*>(pDevice), &m_vConnectorDrvs.back()->m_info.hSpecific);
  Addr32From(static_cast<IBase*>(m_vConnectorDrvs.back().get()), &m_cfg.C(iConnector)->hIoDrv);
  pDevice->SetConnectorWithParRef(m_cfg.C(iConnector));
}

void MasterRunUp::AddDevice(CL_SercosDevice* pDevice, uint32_t ulModuleType, uint32_t ulInstance) {
  Connect(pDevice, ulModuleType, ulInstance);
  m_mgr.devices.push_back(pDevice);
}

CL_AxisSercDrv* MasterRunUp::MakeAxis(uint32_t ulInstance, int32_t lWorkingMode, int32_t lIdentMode, uint16_t uwValue,
                                      bool* pbConfigured) {
  CL_AxisSercDrv* p = nullptr;
  bool bOk = false;
  host::runInTaskFn([&] {
    if (!Clocked([&] { p = new CL_AxisSercDrv(S_LogicalAddress{0x8066, ulInstance, 0}, nullptr); }) || p == nullptr)
      return;
    // uwValue goes to the parameter that belongs to the identification mode; a mode other than the
    // Sercos address is taken as topology address.
    const int32_t lPar = lIdentMode == CL_SercosDevice::IDENTMODE_SERCOS_ADDRESS
                             ? CL_SercosDevice::PAR_CONFIGURED_SERCOS_ADDRESS
                             : CL_SercosDevice::PAR_CONFIGURED_TOPOLOGY_ADDRESS;
    // The position command and feedback as IDN texts, with no length
    // of their own.
    char acMdt[100] = "S-0-0047.0.0", acAt[100] = "S-0-0051.0.0";
    uint16_t uwLength = 0;
    bOk = p->SchreibPar(CL_SercosDevice::PAR_WORKING_MODE, &lWorkingMode) == 0 &&
          p->SchreibPar(CL_SercosDevice::PAR_IDENTIFICATION_MODE, &lIdentMode) == 0 &&
          p->SchreibPar(lPar, &uwValue) == 0 && p->SchreibPar(0x93, acMdt) == 0 && p->SchreibPar(0x92, acAt) == 0 &&
          p->SchreibPar(0x95, &uwLength) == 0 && p->SchreibPar(0x94, &uwLength) == 0;
    // The steps run in this order up to the first that fails, and not at all if a parameter was
    // refused.
    bOk = bOk && p->InitAfterNewObject() == 0 && p->InitAfterSetFatherObject() == 0 &&
          p->InitAfterSetParFirst() == 0 && p->InitAfterSetPar() == 0 && p->InitAfterIecProgLoaded() == 0;
  });
  if (pbConfigured != nullptr) *pbConfigured = bOk;
  return p;
}

CL_AxisSercDrv* MasterRunUp::AddDrive(uint32_t ulInstance, int32_t lWorkingMode, int32_t lIdentMode,
                                      uint16_t uwValue) {
  bool bConfigured = false;
  CL_AxisSercDrv* d = MakeAxis(ulInstance, lWorkingMode, lIdentMode, uwValue, &bConfigured);
  if (d == nullptr) return nullptr;
  Connect(d, 0x8066, ulInstance);
  auto* pRec = new masterrunup::EnableRecorder();
  m_apOwnCtrl[d] = d->m_pAxisCtrl;
  d->m_pAxisCtrl = pRec;
  m_vRecorders.emplace_back(pRec);
  // An axis that could not be configured is kept as well, so Close deletes it though the caller
  // gets null. Recorder indices therefore count it too.
  m_mgr.drives.push_back(d);
  return bConfigured ? d : nullptr;
}

int32_t MasterRunUp::Change(int iPhase) {
  // Starts as 1 so that a change which delivers no result counts as failed in Through.
  int32_t l = 1;
  host::runInTaskFn([&] {
    const bool b = Clocked([&] {
      switch (iPhase) {
        case 0: l = m_pMaster->ChangeToPhase0(); break;
        case 1: l = m_pMaster->ChangeToPhase1(); break;
        case 2: l = m_pMaster->ChangeToPhase2(false); break;
        case 3: l = m_pMaster->ChangeToPhase3(); break;
        default: l = m_pMaster->ChangeToPhase4(); break;
      }
    });
    if (!b && m_iUnendedPhase < 0) m_iUnendedPhase = iPhase;
    if (std::getenv("S10_TRACE") != nullptr) {
      std::printf("phase %d -> %d at tick %llu\n", iPhase, static_cast<int>(l),
                  static_cast<unsigned long long>(tick64Get()));
      const QSMD_PHASE_ERROR_LIST& e = m_pMaster->m_QSMD_Instance.rPriv.rPhaseErrors;
      std::printf("errors %u:", e.usCount);
      for (unsigned i = 0; i < e.usCount && i < 8; i++) std::printf(" %u/%X", e.ausSlaveIndex[i], e.aulCode[i]);
      const uint8_t* puc = m_pMaster->m_QSMD_Instance.rQSMD_HAL.prSERC_RX_Ram;
      std::printf("\nAT0:");
      // Low byte first: 34 12 in memory prints as 1234.
      for (unsigned i = 0; i < 8; i++) std::printf(" %04X", puc[2 * i] | puc[2 * i + 1] << 8);
      std::printf(" sQSMD_Phase %d\n", m_pMaster->m_QSMD_Instance.sQSMD_Phase);
    }
  });
  return l;
}

// Stops at the first phase that fails and writes piFailed only then; with a negative iLast nothing
// runs and the result is 0.
int32_t MasterRunUp::Through(int iLast, int* piFailed) {
  for (int i = 0; i <= iLast; i++) {
    const int32_t l = Change(i);
    if (l != 0) {
      if (piFailed != nullptr) *piFailed = i;
      return l;
    }
  }
  return 0;
}

// False tells the caller that f did not end within uMaxTicks. The callers here are already inside
// a task.
bool MasterRunUp::Clocked(const std::function<void()>& f, unsigned uMaxTicks) {
  return host::runClocked(f, uMaxTicks, nullptr, 120, "tRunUp");
}
