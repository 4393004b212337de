#include "EepromNvramBase.h"

#include "Eeprom.h"
#include "ErrorController.h"
#include "GlobalDebug.h"

namespace {

constexpr int kDebugComponent = 29;
constexpr int kDebugModule = 4;

}  // namespace

CL_EepromNvramBase::CL_EepromNvramBase(uint32_t ulErrorBit, bool bInsertNow)
    : m_ulErrorBit(ulErrorBit), m_bInsertNow(bInsertNow) {}

bool CL_EepromNvramBase::TestNvramSize(int32_t lSize) {
  const int32_t n = GetNvramSizeArrayLength();
  for (int32_t i = 0; i < n; i++)
    if (GetNvramSizeOfIndex(i) == lSize) return true;
  return false;
}

int32_t CL_EepromNvramBase::GetNvramSizeFromEeprom(CL_Eeprom* pEeprom) {
  if (pEeprom == nullptr) return 0;
  m_wNvramSize = static_cast<int16_t>(pEeprom->GetTypePlate().wNVRamPart1);
  return 0;
}

int32_t CL_EepromNvramBase::GetNvramSize() {
  CL_Eeprom* pEeprom = GetEepromRef();
  if (pEeprom != nullptr) {
    if (GetNvramSizeFromEeprom(pEeprom) != 0) {
      InsertErrorMessage(kMsgSizeNotRead);
    } else if (TestNvramSize(m_wNvramSize)) {
      return m_wNvramSize;
    } else {
      InsertErrorMessage(kMsgSizeNotPermitted);
    }
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 5, __LINE__, "NVRAM size %d: default %d\n", m_wNvramSize,
                           GetNvramSizeOfIndex(1));
  return GetNvramSizeOfIndex(1);
}

void CL_EepromNvramBase::InsertErrorMessage(int32_t lCode) {
  CL_ErrorController* pErr = GetErrorControllerBaseRef();
  if (!m_bInsertNow) {
    m_lDeferredMsg = lCode;
    return;
  }
  if (pErr == nullptr) return;
  if (lCode == kMsgSizeNotPermitted)
    pErr->InsertMsg(m_ulErrorBit, "EEPROM S %4d", m_wNvramSize);
  else if (lCode == kMsgSizeNotRead)
    pErr->InsertMsg(m_ulErrorBit);
}

void CL_EepromNvramBase::ProcessErrorMsgAfterInit() {
  if (m_bInsertNow && m_lDeferredMsg != 0) InsertErrorMessage(m_lDeferredMsg);
}
