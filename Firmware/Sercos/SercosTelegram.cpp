#include "SercosTelegram.h"

#include <cstdio>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "intLib.h"

#define TEL_LOG(level, ...)                                                                                         \
  do {                                                                                                              \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                             \
      CL_GlobalDebug::Insert(CL_SercosTelegram::kDebugModule, CL_SercosTelegram::kDebugSubmodule, level, __LINE__, \
                             __VA_ARGS__);                                                                          \
  } while (0)

CL_SercosTelegram::~CL_SercosTelegram() {
  if (m_pDPMBlock != nullptr && m_pHAL != nullptr && m_pHAL->m_pDPM != nullptr) m_pHAL->m_pDPM->FreeX(m_pDPMBlock);
  m_pDPMBlock = nullptr;
}

CL_SercosDPM* CL_SercosTelegram::DPM() const {
  if (m_pHAL != nullptr && m_pHAL->m_pDPM != nullptr) return m_pHAL->m_pDPM;
  if (m_pErrorController != nullptr) {
    m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(CL_SercosDPM::kErrAccess));
    m_pErrorController->InsertMsgNonBlock(1, 0, "%s", "m_puwDPM == NULL");
  }
  return nullptr;
}

int32_t CL_SercosTelegram::Init(CL_SercosHAL* pHAL, int32_t lType, uint16_t uwSize,
                                CL_ErrorController* pErrorController) {
  if (m_pDPMBlock != nullptr && m_pHAL != nullptr && m_pHAL->m_pDPM != nullptr) m_pHAL->m_pDPM->FreeX(m_pDPMBlock);
  m_pDPMBlock = nullptr;
  m_pErrorController = pErrorController;
  m_pHAL = pHAL;
  m_uSize = uwSize;
  if (pHAL != nullptr && pHAL->m_pDPM != nullptr) m_pDPMBlock = pHAL->m_pDPM->Alloc(lType, uwSize);
  if (m_pDPMBlock == nullptr) {
    m_uSize = 0;
    TEL_LOG(2, "Can not allocate DPM for telegram\n");
    return kErrAlloc;
  }
  return 0;
}

int32_t CL_SercosTelegram::SetSize(int32_t lType, uint16_t uwSize) {
  if (m_pDPMBlock != nullptr && uwSize == m_uSize) return 0;
  CL_SercosDPM* pDPM = DPM();
  if (pDPM == nullptr) return kErrAlloc;
  CL_SercosDPMBlock* pNew = pDPM->Alloc(lType, uwSize);
  if (pNew == nullptr) return kErrAlloc;
  // The allocation may have moved the old block; it is read where it is now.
  if (m_pDPMBlock != nullptr) {
    const uint16_t uwKeep = static_cast<uint16_t>(m_uSize < uwSize ? m_uSize : uwSize);
    for (uint16_t w = 0; w < uwKeep; w++) pDPM->Write(pNew, w, pDPM->Read(m_pDPMBlock, w));
    pDPM->FreeX(m_pDPMBlock);
  }
  m_pDPMBlock = pNew;
  m_uSize = uwSize;
  return 0;
}

uint16_t CL_SercosTelegram::GetIndex() const { return m_pDPMBlock != nullptr ? m_pDPMBlock->m_uwIndex : 0; }

uint16_t CL_SercosTelegram::ReadWord(uint16_t uwWord) const {
  CL_SercosDPM* pDPM = DPM();
  return pDPM != nullptr ? pDPM->Read(m_pDPMBlock, uwWord) : 0;
}

void CL_SercosTelegram::WriteWord(uint16_t uwWord, uint16_t uwValue) const {
  if (CL_SercosDPM* pDPM = DPM()) pDPM->Write(m_pDPMBlock, uwWord, uwValue);
}

void CL_SercosTelegram::CopyToChip() const {
  CL_SercosDPM* pDPM = DPM();
  if (pDPM == nullptr) return;
  const int lKey = intLock();
  pDPM->RAMToDPM(m_pDPMBlock);
  intUnlock(lKey);
}

void CL_SercosTelegram::Link(CL_SercosTelegram* pNext) const {
  CL_SercosDPM* pDPM = DPM();
  if (pDPM == nullptr) return;
  // An entry without a next one keeps its word 3 but drops the pointer
  // flag, so that a defragmentation leaves it alone.
  pDPM->WritePointer(m_pDPMBlock, SERCOS_TEL_PT, pNext != nullptr ? pNext->m_pDPMBlock : nullptr);
}

int32_t CL_SercosTelegram::PrepareTelegramProcessing(CL_SercosTelegram*, uint16_t* puwIndex) {
  if (puwIndex != nullptr) *puwIndex = 0;
  return kErrNoPreparation;
}

void CL_SercosTelegram::PrintHeaderWord(const char* pcName, uint16_t uwWord, const char* pcUnit) const {
  const uint16_t uw = ReadWord(uwWord);
  std::printf(" %-4s 0x%04x: %d%s\n", pcName, uw, uw, pcUnit);
}

void CL_SercosTelegram::PrintData(uint16_t uwFirst, uint16_t uwCount) {
  CL_SercosDPM* pDPM = DPM();
  if (pDPM == nullptr || m_pDPMBlock == nullptr) return;
  std::printf(" DATA 0x%04x:", uwFirst);
  for (uint16_t i = 0; i < uwCount; i++) {
    const uint32_t ulWord = uint32_t{uwFirst} + i;
    // Only words of the entry are read from the chip.
    if (ulWord >= m_pDPMBlock->m_uwSize) break;
    if (i != 0 && i % 8 == 0) std::printf("\n           ");
    std::printf(" 0x%04x", pDPM->ReadDirect(static_cast<uint16_t>(m_pDPMBlock->m_uwIndex + ulWord)));
  }
  std::printf("\n");
}

// ---- end marker --------------------------------------------------------------

int32_t CL_SercosEM::Init(CL_SercosHAL* pHAL, CL_ErrorController* pErrorController) {
  const int32_t lResult = CL_SercosTelegram::Init(pHAL, DPM_BLOCK_EM, kWords, pErrorController);
  if (lResult != 0) return lResult;
  WriteWord(SERCOS_TEL_MISC, SERCOS_TEL_KIND_EM);
  WriteWord(SERCOS_EM_TEND, 0);
  return 0;
}

int32_t CL_SercosEM::PrepareTelegramProcessing(CL_SercosTelegram*, uint16_t* puwIndex) {
  WriteWord(SERCOS_EM_TEND, m_uwTime);
  CopyToChip();
  if (puwIndex != nullptr) *puwIndex = GetIndex();
  return 0;
}

void CL_SercosEM::Print() {
  std::printf("EM: %d\n", GetIndex());
  std::printf(" MISC 0x%04x:\n", ReadWord(SERCOS_TEL_MISC));
  const uint16_t uw = ReadWord(SERCOS_EM_TEND);
  std::printf(" TEND 0x%04x: %dus\n", uw, uw);
}
