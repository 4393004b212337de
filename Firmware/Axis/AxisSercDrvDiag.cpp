#include "AxisSercDrvDiag.h"

#include <cstdio>
#include <cstring>

#include "Axis.h"
#include "Diag.h"
#include "DriveSercDrv.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "intLib.h"
#include "semLib.h"

namespace {

// Handed to the base; the task here reports whole words instead.
constexpr int kClass1Codes[16] = {61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 0, 0};
constexpr int kClass2Codes[16] = {86, 87, 88, 89, 0, 0, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0};
constexpr uint16_t kIdnClass1 = 11;
constexpr uint16_t kIdnClass2 = 12;
constexpr uint16_t kIdnClass3 = 13;
// Bit 15 of a class word: the drive's manufacturer-specific bit.
constexpr unsigned int kManufacturerBit = 0x8000;
// Test switch bit: an acknowledgement always resets the drive.
constexpr uint32_t kTestSwitchAlwaysReset = 0x8;

}  // namespace

CL_AxisSercDrvDiag::CL_AxisSercDrvDiag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin,
                                       int lClassMax, int lClassInit, int lClassAdr, const char* pcClassAccess,
                                       const char* pcClassName, int lCodeMin, int lCodeMax, int lCodeInit,
                                       int lCodeAdr, const char* pcCodeAccess, const char* pcCodeName, int lMsgLen,
                                       int lMsgAdr, const char* pcMsgAccess, const char* pcMsgName,
                                       const char* pcMsgInit, int lExtLen, int lExtAdr, const char* pcExtAccess,
                                       const char* pcExtName, const char* pcExtInit, int lSourceAdr,
                                       const char* pcSourceAccess, const char* pcSourceName, int lFilterMask,
                                       CL_Axis* pAxis, CL_DriveSercDrv* pDrive)
    : CL_SercosDiag(lLogAdr, pOwner, bSetDiagInfo, lClassMin, lClassMax, lClassInit, lClassAdr, pcClassAccess,
                    pcClassName, lCodeMin, lCodeMax, lCodeInit, lCodeAdr, pcCodeAccess, pcCodeName, lMsgLen, lMsgAdr,
                    pcMsgAccess, pcMsgName, pcMsgInit, lExtLen, lExtAdr, pcExtAccess, pcExtName, pcExtInit,
                    lSourceAdr, pcSourceAccess, pcSourceName, lFilterMask,
                    pAxis != nullptr ? pAxis->GetSercosSlaveRef() : nullptr, kClass1Codes, kClass2Codes, nullptr, 16,
                    16, 0, kIdnClass1, kIdnClass2, kIdnClass3, false),
      m_pAxis(pAxis),
      m_pDrive(pDrive) {}

void CL_AxisSercDrvDiag::ResetDiagCallback() {
  if (m_pAxis != nullptr) m_pAxis->ResetDiag();
}

uint32_t CL_AxisSercDrvDiag::GetUserClass(unsigned int uiClass, unsigned short uwIdn) {
  if ((uiClass & kManufacturerBit) == 0 || g_pSercos3 == nullptr || g_pSercos3->m_lPhase != 4 ||
      m_pSlave == nullptr || m_pSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE)
    return 0;
  uint16_t uw = 0;
  const int32_t lError = m_pSlave->ServiceDataReadUser2(uwIdn, &uw, CL_SercosDevice::ServiceTimeout(), false);
  return lError == 0 ? uw : 0;
}

void CL_AxisSercDrvDiag::Report(int lCode, unsigned int uiWord) {
  // Cut to the buffer: the words come as 16 bits, whose four digits fit.
  char acFull[24];
  std::snprintf(acFull, sizeof acFull, "Diag=16#%04x", uiWord);
  char ac[kExtTextSize] = {};
  std::memcpy(ac, acFull, sizeof ac - 1);
  if (g_pDiag != nullptr && m_pSlave != nullptr) g_pDiag->InsertMsg(lCode, m_pSlave->m_lLogAdr, ac);
}

void CL_AxisSercDrvDiag::CheckNewZK(unsigned int uiClass, unsigned int uiUserClass, unsigned int* puiClass,
                                    unsigned int* puiUserClass, int lCode, int lDetailCode) {
  if (puiClass == nullptr || puiUserClass == nullptr) return;
  if (*puiClass == uiClass && *puiUserClass == uiUserClass) return;
  if (uiClass != *puiClass) {
    if ((uiClass & ~*puiClass) != 0) Report(lCode, uiClass);
    *puiClass = uiClass;
  }
  if ((uiUserClass & ~*puiUserClass) != 0) {
    Report(lDetailCode, uiUserClass);
    *puiUserClass = uiUserClass;
  }
}

void CL_AxisSercDrvDiag::AcknowledgeWords() {
  const bool bCode = GetDiagCode() != 0 || (g_ulKel7TestSwitch & kTestSwitchAlwaysReset) != 0;
  if (m_ulLastClass1 != 0 || m_ulLastClass2 != 0 || m_ulLastClass3 != 0 || m_uiUserClass1 != 0 ||
      m_uiUserClass2 != 0 || m_uiUserClass3 != 0 || bCode) {
    if (m_pSlave != nullptr) m_pSlave->ResetZK1();
    m_ulLastClass1 = m_ulLastClass2 = m_ulLastClass3 = 0;
    m_uiUserClass1 = m_uiUserClass2 = m_uiUserClass3 = 0;
  }
  int lKey = intLock();
  m_lResetPending = m_lResetPending - 1;
  intUnlock(lKey);
}

void CL_AxisSercDrvDiag::Run() {
  m_lZKPollTime = WAIT_FOREVER;
  while (!m_bStop) {
    m_bWaiting = true;
    semTake(m_pSemZK, m_lZKPollTime);
    m_bWaiting = false;
    if (m_bStop) break;
    if (m_lResetPending > 0) AcknowledgeWords();
    if (m_pSlave == nullptr) continue;
    const uint16_t uwFlags = static_cast<uint16_t>(m_pSlave->GetSercosStatusWord() & 0x3800);
    if ((uwFlags & kStatusClass1) != 0) {
      const unsigned int c = static_cast<uint32_t>(GetClass1());
      const unsigned int u = GetUserClass(c, kIdnUserClass1);
      CheckNewZK(c, u, &m_ulLastClass1, &m_uiUserClass1, 124, 125);
      // Polled while the bit stays: a drive keeps it set as its word changes.
      m_lZKPollTime = Sercos3ClockRate() / 10;
    } else {
      if ((uwZKFlags & kStatusClass1) != 0) {
        int lKey = intLock();
        uwZKFlags = static_cast<uint16_t>(uwZKFlags & ~kStatusClass1);
        intUnlock(lKey);
      }
      m_lZKPollTime = WAIT_FOREVER;
      m_ulLastClass1 = 0;
      m_uiUserClass1 = 0;
    }
    if ((uwFlags & kStatusClass2) != 0) {
      const unsigned int c = static_cast<uint32_t>(GetClass2());
      const unsigned int u = GetUserClass(c, kIdnUserClass2);
      CheckNewZK(c, u, &m_ulLastClass2, &m_uiUserClass2, 126, 127);
      int lKey = intLock();
      uwZKFlags = static_cast<uint16_t>(uwZKFlags & ~kStatusClass2);
      intUnlock(lKey);
    }
    if ((uwFlags & kStatusClass3) != 0) {
      const unsigned int c = static_cast<uint32_t>(GetClass3());
      const unsigned int u = GetUserClass(c, kIdnUserClass3);
      CheckNewZK(c, u, &m_ulLastClass3, &m_uiUserClass3, 128, 129);
      int lKey = intLock();
      uwZKFlags = static_cast<uint16_t>(uwZKFlags & ~kStatusClass3);
      intUnlock(lKey);
    }
  }
}
