// The drive group of a power supply: the integrated drives on its DC bus,
// collected once from the I/O configuration by the supply name each drive
// is configured with. In every cycle the supply passes the group's state
// to the drives (MDT_3 bit 8), the drive-enable bit while its DC bus is up,
// and its own request bit while a connected drive asks for the DC bus.
#include <cstring>

#include "Axis.h"
#include "AxisSm.h"
#include "DriveIntegrated.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "PS.h"
#include "Sercos3Slave.h"
#include "Vez2.h"
#include "Vez2Connector.h"
#include "taskLib.h"

static_assert(CL_PS::kNameSize >= CL_DriveIntegrated::kPowerSupplyNameSize,
              "a drive's PowerSupply parameter reads its whole name field from the supply's name");

namespace {

uint16_t& Mdt3(CL_DriveIntegrated* p) { return *p->MdtDataWord(CL_PS::kMdt3Offset); }
uint16_t At2(CL_DriveIntegrated* p) { return *p->AtDataWord(CL_PS::kAt2Offset); }
bool DriveConnected(const CL_DriveIntegrated* p) { return p->m_lSlaveType == CL_SercosSlave::SLAVETYPE_ACTIVE; }

bool AxisReady(CL_DriveIntegrated* p) {
  return p->m_pAxis != nullptr && p->m_pAxis->m_pAxisSm != nullptr && p->m_pAxis->m_pAxisSm->GetAxisReady();
}

}  // namespace

// --- registration --------------------------------------------------------------

void CL_PS::RegisterDrive(CL_DriveIntegrated* pDrive) {
  if (pDrive == nullptr) return;
  // Registered twice (the parameters applied again), a drive would be
  // counted twice by the final check and step its words twice per cycle.
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i)
    if (m_DriveList[i] == pDrive) return;
  m_DriveList += pDrive;
}

int32_t CL_PS::InitAfterSetPar() {
  for (uint32_t ulType : arrConnectableDrivesType) RegisterDrivesOfType(ulType);
  return 0;
}

void CL_PS::RegisterDrivesOfType(uint32_t ulModuleType) {
  const char* pcOwnName = CL_Vez2Connector::GetNameFromConnector(m_pConnector);
  S_LogicalAddress st = CL_Vez2Connector::CreatExtLogicalAddress(ulModuleType, 0, 0);
  IoConfigConnector* pConnector = CL_Vez2::GetConnentorList();
  int n = CL_Vez2::GetConnectorCount();
  // Each step moves on by at least one connector; the count bounds a
  // configuration whose addresses repeat.
  for (int i = 0, nMax = n; i < nMax; ++i) {
    CL_Kel7ObjMitPar* pObj = CL_Vez2Connector::GetInstanzFromLogAddr(pConnector, n, st);
    if (pObj == nullptr) break;
    auto* pAxis = dynamic_cast<CL_Axis*>(pObj);
    auto* pDrive = pAxis != nullptr ? dynamic_cast<CL_DriveIntegrated*>(pAxis->m_pDriveOrim) : nullptr;
    if (pDrive == nullptr || pcOwnName == nullptr) continue;
    const char* pcWanted = pDrive->m_szConfiguredPowerSupply;
    const bool bNamed = std::strncmp(pcWanted, pcOwnName, sizeof pDrive->m_szConfiguredPowerSupply) == 0;
    const bool bFirst = pcWanted[0] == '\0' && GibStLogAdr().ulInstance == 0;
    if (!bNamed && !bFirst) continue;
    std::strncpy(m_szName, pcOwnName, sizeof m_szName - 1);
    m_szName[sizeof m_szName - 1] = '\0';
    RegisterDrive(pDrive);
    pDrive->SetPowerSupplyStringRef(m_szName);
  }
}

namespace {

// The Sercos address of the bus slave a device was bound to; -1 while it
// is bound to none (it takes no part in the bus's addresses then).
int32_t BoundAddress(const CL_SercosDevice* pDevice) {
  if (pDevice == nullptr || pDevice->m_pSercos3Slave == nullptr) return -1;
  return pDevice->m_pSercos3Slave->m_uwSercosAddress;
}

}  // namespace

// The address check: a supply above the old address range cannot group
// drives inside it; the group then never leaves state 2. The addresses
// are those of the bus slaves the supply and its drives were bound to,
// which the run-up does on its way to phase 2: phase 1 only clears the
// last run-up's verdict, phase 2 checks.
int32_t CL_PS::TasksPhase1() {
  m_bDeviceTypesValid = true;
  return 0;
}

void CL_PS::CheckGroupAddresses() {
  m_bDeviceTypesValid = true;
  const int32_t lOwn = BoundAddress(this);
  if (lOwn < 0 || lOwn <= static_cast<int32_t>(kLastLowAddress)) return;
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i) {
    const int32_t lDrive = BoundAddress(m_DriveList[i]->m_pSercosDevice);
    if (lDrive >= 0 && lDrive <= static_cast<int32_t>(kLastLowAddress)) m_bDeviceTypesValid = false;
  }
}

// --- cyclic group steps ---------------------------------------------------------

// The drive sends its ORIM control word as MDT_3 in each cycle's write:
// the group's bits go there, and into the image until that write.
void CL_PS::CopyInfoToDrives(bool bEnabled) {
  const uint16_t uwSet = bEnabled ? kMdt3GroupEnabled : 0;
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i) {
    CL_DriveIntegrated* p = m_DriveList[i];
    taskLock();
    p->m_wOrimControlWord = static_cast<uint16_t>((p->m_wOrimControlWord & ~kMdt3GroupBits) | uwSet);
    taskUnlock();
    uint16_t& uw = Mdt3(p);
    uw = static_cast<uint16_t>((uw & ~kMdt3GroupBits) | uwSet);
  }
}

void CL_PS::CheckAndSetDrivesReady() {
  bool bRequest = false;
  for (uint32_t i = 0; i < m_DriveList.GetCount() && !bRequest; ++i) {
    CL_DriveIntegrated* p = m_DriveList[i];
    bRequest = (At2(p) & kAt2Request) != 0 && DriveConnected(p);
  }
  const bool bDcBus = (StatusWord() & kStatusDcBus) != 0;
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i) {
    CL_DriveIntegrated* p = m_DriveList[i];
    // Without the DC bus no drive may keep its drive enable.
    if (!bDcBus)
      p->ClearCtrlBits(kDriveEnable);
    else if (!p->m_bNoDriveEnableBit)
      p->SetCtrlBits(kDriveEnable);
  }
  const bool bSet = (m_uwCtrlWord & kCtrlDriveRequest) != 0;
  if (bSet == bRequest) return;
  taskCpuLock();
  m_uwCtrlWord = static_cast<uint16_t>(bRequest ? m_uwCtrlWord | kCtrlDriveRequest : m_uwCtrlWord & ~kCtrlDriveRequest);
  taskCpuUnlock();
}

bool CL_PS::CheckDrivesDeviceReady() {
  if (m_DriveList.GetCount() == 0) return false;
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i) {
    CL_DriveIntegrated* p = m_DriveList[i];
    if (!AxisReady(p) && p->m_lSlaveType != SLAVETYPE_DISABLED) return false;
  }
  return true;
}

void CL_PS::SetNextState(GROUPSTATE_States eState) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugModule, kDebugPS, 5, static_cast<int>(0x80000000u), __LINE__,
                            "ENTRY %s change state from %d to %d\n", __func__, static_cast<int>(m_eGroupState),
                            static_cast<int>(eState));
  m_eGroupState = eState;
}

void CL_PS::GroupDown(GROUPSTATE_States eState) {
  CopyInfoToDrives(false);
  m_bGroupReady = false;
  SetNextState(eState);
}

void CL_PS::StateMachine() {
  const uint16_t uwStatus = StatusWord();
  const uint16_t s = uwStatus & kStatusGroupBits;
  const bool bBit15 = (uwStatus & kStatusBit15) != 0;
  switch (m_eGroupState) {
    case GROUPSTATE_0:
      m_bGroupReady = false;
      SetNextState(GROUPSTATE_WAIT_BIT15);
      break;
    case GROUPSTATE_WAIT_BIT15:
      CopyInfoToDrives(false);
      CheckAndSetDrivesReady();
      if (bBit15) {
        m_bGroupReady = false;
        SetNextState(GROUPSTATE_WAIT_BOTH);
      }
      break;
    case GROUPSTATE_WAIT_BOTH:
      if (!bBit15) {
        GroupDown(GROUPSTATE_WAIT_BIT15);
        break;
      }
      CheckAndSetDrivesReady();
      if (s == kStatusGroupBits && m_bDeviceTypesValid) {
        CopyInfoToDrives(true);
        m_bGroupReady = false;
        SetNextState(GROUPSTATE_ENABLED);
      }
      break;
    case GROUPSTATE_ENABLED:
    case GROUPSTATE_READY:
      if (s == 0) {
        GroupDown(GROUPSTATE_WAIT_BIT15);
      } else if (s != kStatusGroupBits) {
        GroupDown(GROUPSTATE_WAIT_BOTH);
      } else if (CheckDrivesDeviceReady()) {
        if (m_eGroupState == GROUPSTATE_READY) {
          CheckAndSetDrivesReady();
        } else {
          m_bGroupReady = true;
          SetNextState(GROUPSTATE_READY);
        }
      } else if (m_eGroupState == GROUPSTATE_READY) {
        // Bit 8 stays given: the group is still enabled.
        m_bGroupReady = false;
        SetNextState(GROUPSTATE_ENABLED);
      } else {
        CheckAndSetDrivesReady();
      }
      break;
    default:
      break;
  }
}

// --- phase 3 --------------------------------------------------------------------

int32_t CL_PS::WriteMainsVoltageMode(int32_t lMode) {
  if (Connected() && StateAtLeast(4)) Write2(IDN_MAINS_VOLTAGE_MODE, static_cast<uint16_t>(m_lMainsVoltageMode));
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i) {
    CL_DriveIntegrated* p = m_DriveList[i];
    if (DriveConnected(p)) p->WriteMainsVoltageMode(lMode);
  }
  return 0;
}

int32_t CL_PS::SercosChangeToPhase3FinalCheck() {
  if (m_DriveList.GetCount() == 0 || !Connected()) return 0;
  int32_t n = 0;
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i) n += DriveConnected(m_DriveList[i]) ? 1 : 0;
  if (n == 0) return 0;
  const int32_t lPos = m_uwPhysicalPosition;
  const int32_t lLow = m_bDrivesAfterSupply ? lPos + 1 : lPos - n;
  const int32_t lHigh = m_bDrivesAfterSupply ? lPos + n : lPos - 1;
  if ((m_lTestSwitch3 & kTestSkipDrivePositionCheck) != 0) return 0;
  int32_t lResult = 0;
  for (uint32_t i = 0; i < m_DriveList.GetCount(); ++i) {
    CL_DriveIntegrated* p = m_DriveList[i];
    if (!DriveConnected(p)) continue;
    const int32_t lDrive = p->m_uwPhysicalPosition;
    if (lDrive >= lLow && lDrive <= lHigh) continue;
    if (p->m_pErrorController != nullptr)
      p->m_pErrorController->InsertMsg(kUserErrorDrivePosition, p->m_lLogAdr, "%s", m_szName);
    lResult = kErrDrivePosition;
  }
  return lResult;
}
