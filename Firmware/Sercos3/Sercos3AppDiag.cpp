// The Sercos III application's diagnosis state on the master's device
// component, and its show.
#include "Sercos3App.h"

#include <cstdint>
#include <cstdio>

#include "CM.h"
#include "Diag.h"
#include "Sercos3.h"
#include "Sercos3ComponentItf.h"
#include "Vez2.h"

namespace {

// The run-time error record is reported and cleared with the diagnosis.
constexpr uint32_t kTestSwitchRuntimeError = 1u << 16;
constexpr int kDiagRuntimeError = 51;

}  // namespace

// Finds the master's component through the instance number in its log address and passes it the
// flag to set or clear. A missing component manager, master, instance or interface only skips that
// call. m_bDeviceDiagStateSet follows bSet in every case, so the shutdown step, which runs every
// 100 ms, does this once and not on each step.
void CL_Sercos3App::SetResetDeviceDiagState(bool bSet) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM != nullptr && m_pSercos3 != nullptr) {
    RTS_RESULT r = ERR_FAILED;
    IBase* pInstance =
        pCM->ICMGetInstance(CLASSID_CCmpOrimSercos3, static_cast<OBJID>(m_pSercos3->GibStLogAdr().ulInstance), &r);
    if (pInstance != nullptr) {
      auto* pItf = static_cast<ICmpOrimSercos3*>(pInstance->QueryInterface(pInstance, ITFID_ICmpOrimSercos3, &r));
      if (pItf != nullptr) {
        pItf->ISetResetDeviceDiagState(kDeviceDiagState, bSet);
        pItf->Release(pItf);
      }
    }
  }
  m_bDeviceDiagStateSet = bSet;
  // The record is handled only with bit 16 of the test switch set and a master present.
  if ((g_ulKel7TestSwitch1 & kTestSwitchRuntimeError) == 0 || m_pSercos3 == nullptr) return;
  QSMD_RUNTIME_MSG& rRecord = m_pSercos3->m_QSMD_Instance.rPriv.rQSMD_RuntimeError;
  if (bSet && rRecord.acInfo[0] != '\0') {
    char ac[160];
    // The precision bounds the read to acInfo, so text that fills the array without a terminator
    // is not overrun. Slave index 3 with text "abc" gives "Err(3):abc".
    std::snprintf(ac, sizeof ac, "Err(%d):%.*s", static_cast<int>(rRecord.usSlaveIndex),
                  static_cast<int>(sizeof rRecord.acInfo), rRecord.acInfo);
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagRuntimeError, m_pSercos3->GibLogAdr(), ac);
  }
  // Clearing empties the record unconditionally, setting only when it held text. The empty first
  // character keeps the same text from being entered again.
  if (!bSet || rRecord.acInfo[0] != '\0') {
    rRecord.usSlaveIndex = 0;
    rRecord.acInfo[0] = '\0';
  }
}

void CL_Sercos3App::Show() {
  std::printf("CL_Sercos3App::Show()\n");
  std::printf("=====================\n");
  std::printf("m_bShutDownRequestForever = %d\n", m_bShutDownRequestForever);
  std::printf("m_bFirstStartupInProgress = %d\n", static_cast<bool>(m_bFirstStartupInProgress));
  std::printf("m_ulFirstStartupInProgressAnfTime = %u\n", m_ulFirstStartupInProgressAnfTime);
  std::printf("m_eState = %u\n", static_cast<uint32_t>(m_eState));
  std::printf("m_ulPhaseSet = %u\n", static_cast<uint32_t>(m_ulPhaseSet));
  std::printf("m_bResetUserPhaseError = %d\n", static_cast<bool>(m_bResetUserPhaseError));
  std::printf("m_pSercos3 = 0x%08X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pSercos3)));
  std::printf("m_bErrShutDownRequest = %d\n", static_cast<bool>(m_bErrShutDownRequest));
  std::printf("m_eRingState = %d\n", m_eRingState);
}
