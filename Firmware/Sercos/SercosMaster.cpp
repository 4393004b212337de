#include "SercosMaster.h"

#include <cstdio>
#include <new>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosMDT.h"

#define MST_LOG(level, ...)                                                                                      \
  do {                                                                                                           \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                          \
      CL_GlobalDebug::Insert(CL_SercosMaster::kDebugModule, CL_SercosMaster::kDebugSubmodule, level, __LINE__, \
                             __VA_ARGS__);                                                                       \
  } while (0)

namespace {
// Every container carries its MISC word before its data.
constexpr uint16_t kContainerHeader = 1;
// The service channel's words of a container.
constexpr uint16_t kServiceChannelWords = 2;
constexpr int32_t kMDTTransmitType = 2;
}  // namespace

CL_SercosMaster::~CL_SercosMaster() {
  delete m_pErrorController;
  delete m_pMDT;
}

int32_t CL_SercosMaster::Init(CL_SercosHAL* pHAL, CL_ErrorController* pHighPrio, CL_Sercos* pSercos,
                              uint32_t ulLogicalAddress) {
  if (pHAL == nullptr) {
    MST_LOG(1, "ERROR: %s - pHAL == NULL\n", "Init");
    return kErrNoHAL;
  }
  if (pSercos == nullptr) {
    MST_LOG(1, "ERROR: %s - pSercos == NULL\n", "Init");
    return kErrNoHAL;
  }
  m_pHAL = pHAL;
  m_pSercos = pSercos;
  if (m_pErrorController == nullptr) {
    m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_SERCOS2_HAL, static_cast<int>(ulLogicalAddress));
    if (m_pErrorController == nullptr) throw kErrNoErrorController;
    if (pHighPrio != nullptr) m_pErrorController->RegHighPrioErrorController(pHighPrio);
  }
  delete m_pMDT;
  m_pMDT = new CL_SercosMDT;
  const int32_t lResult = m_pMDT->Init(pHAL, 0, m_pErrorController);
  if (lResult != 0) {
    delete m_pMDT;
    m_pMDT = nullptr;
    return lResult;
  }
  m_pMDT->SetTransmitType(kMDTTransmitType);
  m_pMDT->SetTime(kMDTTime);
  return 0;
}

int32_t CL_SercosMaster::PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex) {
  if (m_pMDT == nullptr) return CL_SercosTelegram::kErrNoPreparation;
  return m_pMDT->PrepareTelegramProcessing(pNext, puwIndex);
}

void CL_SercosMaster::SetAddress(uint32_t ulAddress) {
  if (m_pMDT != nullptr) m_pMDT->SetAddress(ulAddress);
}

bool CL_SercosMaster::AddressOk(uint32_t ulAddress, const char* pcOperation) {
  if (ulAddress >= kFirstAddress && ulAddress <= kLastAddress) return true;
  if (m_pErrorController != nullptr) {
    m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrAddress));
    m_pErrorController->InsertMsgNonBlock(1, 0, "Sl addr %d", static_cast<int>(ulAddress));
  }
  MST_LOG(1, "ERROR: %s - invalid address %d\n", pcOperation, static_cast<int>(ulAddress));
  return false;
}

void CL_SercosMaster::SetDataContainerSize(uint32_t ulAddress, uint16_t uwWords) {
  if (AddressOk(ulAddress, "SetDataContainerSize")) m_auwDataContainerSize[ulAddress] = uwWords;
}

uint16_t CL_SercosMaster::GetDataContainerSize(uint32_t ulAddress) {
  return AddressOk(ulAddress, "GetDataContainerSize") ? m_auwDataContainerSize[ulAddress] : 0;
}

void CL_SercosMaster::ClearDataContainers() {
  for (uint32_t a = kFirstAddress; a <= kLastAddress; ++a) m_auwDataContainerSize[a] = 0;
}

uint16_t CL_SercosMaster::GetTotalDataContainerSize() const {
  uint32_t ul = 0;
  for (uint32_t a = kFirstAddress; a <= kLastAddress; ++a) ul += m_auwDataContainerSize[a];
  return static_cast<uint16_t>(ul);
}

uint16_t CL_SercosMaster::GetDataContainerOffset(uint32_t ulAddress) {
  if (!AddressOk(ulAddress, "GetDataContainerOffset")) return 0;
  uint32_t ul = 0;
  for (uint32_t a = kFirstAddress; a < ulAddress; ++a) ul += m_auwDataContainerSize[a];
  return static_cast<uint16_t>(ul);
}

uint16_t CL_SercosMaster::GetDataContainerMemoryOffset(uint32_t ulAddress) {
  if (!AddressOk(ulAddress, "GetDataContainerMemoryOffset")) return 0;
  uint32_t ul = 0;
  for (uint32_t a = kFirstAddress; a < ulAddress; ++a)
    if (m_auwDataContainerSize[a] != 0) ul += m_auwDataContainerSize[a] + kContainerHeader;
  return static_cast<uint16_t>(ul);
}

uint16_t CL_SercosMaster::GetRealTimeDataSize() {
  uint32_t ul = 0;
  for (uint32_t a = kFirstAddress; a <= kLastAddress; ++a) {
    const uint16_t uw = m_auwDataContainerSize[a];
    if (uw == 0) continue;
    if (uw < kServiceChannelWords) {
      if (m_pErrorController != nullptr) {
        m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrAddress));
        m_pErrorController->InsertMsgNonBlock(1, 0, "%s", "Sl addr");
      }
      MST_LOG(1, "ERROR: %s - invalid container size %d\n", "GetRealTimeDataSize", static_cast<int>(uw));
      return 0;
    }
    ul += uw - kServiceChannelWords;
  }
  return static_cast<uint16_t>(ul);
}

int32_t CL_SercosMaster::GetMDTDataOffset(uint16_t* puwIndex) const {
  if (m_pMDT == nullptr) return -1;
  if (puwIndex != nullptr) *puwIndex = m_pMDT->GetMDTDataOffset();
  return 0;
}

int32_t CL_SercosMaster::ChangePhase(int iPhase) {
  if (iPhase > 6 || iPhase < 0) {
    if (m_pErrorController != nullptr) {
      m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrPhase));
      m_pErrorController->InsertMsgNonBlock(1, 0, "Unhandled phase %d", iPhase);
    }
    MST_LOG(1, "ERROR: %s - unhandled phase %d\n", "ChangePhase", iPhase);
    return kErrPhase;
  }
  if (m_pMDT == nullptr) return CL_SercosTelegram::kErrNoPreparation;
  switch (iPhase) {
    case 0:
      m_uwT_2 = 0;
      ClearDataContainers();
      m_pMDT->SetTime(kMDTTime);
      break;
    case 1:
    case 2:
      m_pMDT->SetTime(kMDTTime);
      break;
    case 3:
      m_pMDT->SetTime(m_uwT_2);
      break;
    case 4:
      // The containers of phase 3 stay.
      m_iPhase = iPhase;
      return 0;
    default:
      m_pMDT->SetTime(kMDTTimeP5);
      break;
  }
  m_pMDT->RemDataContainers();
  for (uint32_t a = kFirstAddress; a <= kLastAddress; ++a) {
    if (m_auwDataContainerSize[a] == 0) continue;
    const int32_t lResult = m_pMDT->AddDataContainer(a, m_auwDataContainerSize[a]);
    if (lResult != 0) return lResult;
  }
  const int32_t lResult = m_pMDT->InitDataContainers();
  if (lResult != 0) return lResult;
  m_iPhase = iPhase;
  MST_LOG(8, "EXIT %s changed to phase=%d\n", "ChangePhase", iPhase);
  return 0;
}

void CL_SercosMaster::ResetDiag() {
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
}

int32_t CL_SercosMaster::MDTShow() {
  if (m_pMDT == nullptr) return -1;
  m_pMDT->Print();
  return 0;
}

int32_t CL_SercosMaster::DataContainerListShow() {
  if (m_pMDT == nullptr || m_pMDT->m_pDataContainerList == nullptr) return -1;
  m_pMDT->m_pDataContainerList->Show();
  return 0;
}

int32_t CL_SercosMaster::Show() {
  const bool bDebug = CL_GlobalDebug::m_bGlobalDebug;
  CL_GlobalDebug::m_bGlobalDebug = true;
  MST_LOG(0, "%s\n", "INT32 CL_SercosMaster::Show()");
  MST_LOG(0, "- MST TotalDataContainerSize (SC+VDR) = %d WORDS\n", static_cast<int>(GetTotalDataContainerSize()));
  if (m_pMDT != nullptr) {
    const uint16_t uwIndex = m_pMDT->GetIndex();
    const void* pWord = nullptr;
    if (m_pHAL != nullptr && m_pHAL->m_pDPM != nullptr) pWord = const_cast<const uint16_t*>(m_pHAL->m_pDPM->GetDPMAddress(uwIndex));
    MST_LOG(0, "- MDT DPM: %d(0x%08x)\n", static_cast<int>(uwIndex),
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(pWord)));
  }
  MST_LOG(0, "- t2 = %uus\n", static_cast<unsigned>(m_uwT_2));
  for (uint32_t a = kFirstAddress; a <= kLastAddress; ++a)
    if (m_auwDataContainerSize[a] != 0)
      MST_LOG(0, "- AT(%d) DataContainerSize (SC+VDR) = %u WORDS\n", static_cast<int>(a),
              static_cast<unsigned>(m_auwDataContainerSize[a]));
  CL_GlobalDebug::m_bGlobalDebug = bDebug;
  return 0;
}
