// The slave's show functions and the debug switches of the slave code.
#include <cstdio>

#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "ObjVerwObjektContr.h"
#include "SercosAT.h"
#include "SercosDataContainerList.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "msgQLib.h"

namespace {

const char* SlaveTypeText(int32_t lType) {
  switch (lType) {
    case CL_SercosSlave::SLAVETYPE_NONE:
      return "none";
    case CL_SercosSlave::SLAVETYPE_ACTIVE:
      return "active";
    case CL_SercosSlave::SLAVETYPE_INACTIVE:
      return "inactive";
    case CL_SercosSlave::SLAVETYPE_VIRTUAL:
      return "virtual";
    case CL_SercosSlave::SLAVETYPE_DISABLED:
      return "disabled";
    default:
      return nullptr;
  }
}

void SetSlaveDebug(bool bOn, unsigned char ucLevel) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  CL_GlobalDebug::SetModuleLevel(5, 2, ucLevel);
}

}  // namespace

int32_t CL_SercosSlave::Show() {
  std::printf("Slave:");
  std::printf("log address:0x%8x\n", static_cast<unsigned>(m_lLogAdr));
  std::printf(" Type            : ");
  if (const char* pc = SlaveTypeText(m_lSlaveType))
    std::printf("%s\n", pc);
  else
    std::printf("unknown (Code %d)\n", static_cast<int>(m_lSlaveType));
  std::printf("m_eDeviceType=%d m_szExpectedVendorDeviceId=%s\n", static_cast<int>(m_eDeviceType),
              m_szExpectedVendorDeviceId);
  std::printf(" Address         : %d\n", static_cast<int>(m_ulAddress));
  if (m_pAT != nullptr) {
    const int32_t lIndex = m_pAT->GetDPMBlock() != nullptr ? m_pAT->GetIndex() : -1;
    std::printf(" AT              : index %d (0x%x), data size %u words\n", static_cast<int>(lIndex),
                static_cast<unsigned>(m_pAT->GetAddress()), static_cast<unsigned>(m_pAT->GetSize()));
  }
  std::printf(" MDT             : %d, data offset %u, data size %u words, memory offset %u\n", m_pMDT != nullptr ? 1 : 0,
              static_cast<unsigned>(m_uwMDTDataOffsetAct), static_cast<unsigned>(m_uwMDTDataContainerSizeAct),
              static_cast<unsigned>(m_uwMDTMemoryOffsetAct));
  std::printf(" Service transfer: ");
  const int32_t lDirection = m_FSM.pServiceTransfer != nullptr ? m_FSM.pServiceTransfer->m_lDirection : 0;
  switch (lDirection) {
    case 0:
      std::printf("none");
      break;
    case 1:
      std::printf("read");
      break;
    case 2:
      std::printf("write");
      break;
    default:
      std::printf("unknown (Code %d)", static_cast<int>(lDirection));
      break;
  }
  const int iQueued = m_pServiceTransferMsgQueue != nullptr ? msgQNumMsgs(m_pServiceTransferMsgQueue) : 0;
  std::printf(", state %d, count %d, queued %d", static_cast<int>(m_FSM.lState), static_cast<int>(m_FSM.ulCycles),
              iQueued > 0 ? iQueued : 0);
  std::printf(", total %u/%u\n", m_ulServiceTransferQueued, m_ulServiceTransferTaken);
  std::printf(" t_1min          : %4uus     t_1: %4uus\n", t_1min, t_1);
  std::printf(" t_atmt          : %4uus     t_2: %4uus\n", t_atmt, t_2);
  std::printf(" t_atat          : %4uus     t_3: %4uus\n", t_atat, t_3);
  std::printf(" t_mtsy          : %4uus     t_4: %4uus\n", t_mtsy, t_4);
  std::printf(" t_mtsg          : %4uus     t_5: %4uus\n", t_mtsg, t_5);
  return 0;
}

int32_t CL_SercosSlave::ATShow() {
  if (m_pAT == nullptr) return -1;
  m_pAT->Print();
  return 0;
}

int32_t CL_SercosSlave::DataContainerListShow() {
  if (m_pAT == nullptr) return -1;
  m_pAT->GetDataContainerList().Show();
  return 0;
}

int32_t CL_SercosSlave::SlaveBugfixShow() {
  std::printf("%s\n", __func__);
  std::printf("LogAdr                              =%08x\n", static_cast<unsigned>(m_lLogAdr));
  std::printf("bOldDX7                             =%s\n", bOldDX7 ? "true" : "false");
  std::printf("ulAllowedIDNTransferRetries         =%d\n", static_cast<int>(ulAllowedIDNTransferRetries));
  std::printf("bIgnoreIDNTransActualLengthFromSlave=%d\n", bIgnoreIDNTransActualLengthFromSlave ? 1 : 0);
  std::printf("\n");
  if (CL_GlobalDebug::m_bGlobalDebug) {
    const char* pcName =
        g_pObjVerwObjektContr != nullptr
            ? g_pObjVerwObjektContr->LeseObjIdName(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(m_lLogAdr))
            : nullptr;
    CL_GlobalDebug::InsertM(5, 2, 7, static_cast<int>(0x80000000u), __LINE__, "Device Name                         =%s\n",
                            pcName != nullptr ? pcName : "");
  }
  return 0;
}

extern "C" {

int SercosSlaveDebugOff() {
  SetSlaveDebug(false, 0);
  return 0;
}

int SercosSlaveDebugErrorHighOn() {
  SetSlaveDebug(true, 2);
  return 0;
}

int SercosSlaveDebugInfoLowOn() {
  SetSlaveDebug(true, 8);
  return 0;
}

int SercosSlaveDebugLowOn() {
  SetSlaveDebug(true, 8);
  return 0;
}

}  // extern "C"
