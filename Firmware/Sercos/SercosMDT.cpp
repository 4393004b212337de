#include "SercosMDT.h"

#include <cstdio>
#include <new>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "SercosDPM.h"

namespace {
// Words per container besides its data: its MISC word.
constexpr uint16_t kContainerExtra = 1;
}  // namespace

CL_SercosMDT::~CL_SercosMDT() { delete m_pDataContainerList; }

int32_t CL_SercosMDT::Init(CL_SercosHAL* pHAL, uint16_t uwDataSize, CL_ErrorController* pErrorController) {
  if (m_pDataContainerList == nullptr) m_pDataContainerList = new CL_SercosDataContainerList;
  return CL_SercosTelegram::Init(pHAL, DPM_BLOCK_MDT, static_cast<uint16_t>(uwDataSize + SERCOS_MDT_DATA),
                                 pErrorController);
}

int32_t CL_SercosMDT::AddDataContainer(uint32_t uAddress, uint16_t uwSize) {
  if (m_pDataContainerList == nullptr) m_pDataContainerList = new CL_SercosDataContainerList;
  return m_pDataContainerList->Add(uAddress, uwSize);
}

void CL_SercosMDT::RemDataContainers() {
  if (m_pDataContainerList != nullptr) m_pDataContainerList->RemAll();
}

uint32_t CL_SercosMDT::GetTotalDataContainerSize(uint16_t uwExtra) const {
  return m_pDataContainerList != nullptr ? m_pDataContainerList->GetTotalSize(uwExtra) : 0;
}

uint32_t CL_SercosMDT::GetDataContainerOffset(uint32_t uAddress) const {
  return m_pDataContainerList != nullptr ? m_pDataContainerList->GetOffset(uAddress, kContainerExtra) : 0;
}

int32_t CL_SercosMDT::InitDataContainers() {
  const uint32_t ulWords = GetTotalDataContainerSize(kContainerExtra) + SERCOS_MDT_DATA;
  if (ulWords > 0xFFFF) return kErrAlloc;
  const int32_t lResult = SetSize(DPM_BLOCK_MDT, static_cast<uint16_t>(ulWords));
  if (lResult != 0) return lResult;
  m_uwDataSize = static_cast<uint16_t>(GetTotalDataContainerSize(0));
  return 0;
}

bool CL_SercosMDT::ContainerFits(const CL_SercosDataContainer& r, uint32_t uOffset) {
  // The container's MISC word lies at 4 + offset, its last data word at
  // 4 + offset + size: every one of them must lie inside the entry.
  if (SERCOS_MDT_DATA + uOffset + r.m_uwSize + 1 <= m_uSize) return true;
  if (m_pErrorController != nullptr) {
    m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrContainer));
    m_pErrorController->InsertMsgNonBlock(1, 0, "%s", "Data container size");
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, 1, __LINE__,
                           "ERROR: %s - uwDataContainerOffset+uwDataContainerSize > m_uSize (%d+%d>%d) \n",
                           "PrepareTelegramProcessing", static_cast<int>(SERCOS_MDT_DATA + uOffset + 1),
                           static_cast<int>(r.m_uwSize), static_cast<int>(m_uSize));
  return false;
}

int32_t CL_SercosMDT::PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex) {
  CL_SercosDPM* pDPM = DPM();
  if (pDPM == nullptr) return CL_SercosDPM::kErrAccess;
  const uint16_t uwMisc = static_cast<uint16_t>(
      SERCOS_TEL_KIND_MDT | ((m_iTransmitType << SERCOS_MDT_HDR_EN_SHIFT) & SERCOS_MDT_HDR_EN_MASK) |
      (m_uAddress & 0xFF));
  WriteWord(SERCOS_TEL_MISC, uwMisc);
  if (m_uSize >= 3) WriteWord(SERCOS_TEL_TLEN, m_uwDataSize);
  if (m_uSize >= 2) WriteWord(SERCOS_TEL_TRT, m_uwTime);
  if (m_uSize >= 4) Link(pNext);
  if (m_pDataContainerList != nullptr) {
    for (const CL_SercosDataContainer* p = m_pDataContainerList->First(); p != nullptr; p = p->m_pNext) {
      const uint32_t uOffset = p->GetOffset(kContainerExtra);
      if (!ContainerFits(*p, uOffset)) return kErrContainer;
      uint16_t uw = static_cast<uint16_t>(SERCOS_DC_SCMASTER | (p->m_uwSize & SERCOS_DC_LEN_MASK));
      if (p->m_pNext == nullptr) uw |= SERCOS_DC_LASTDC;
      WriteWord(static_cast<uint16_t>(SERCOS_MDT_CONTAINER_MISC + uOffset), uw);
    }
  }
  CopyToChip();
  if (m_pDataContainerList != nullptr) {
    for (const CL_SercosDataContainer* p = m_pDataContainerList->First(); p != nullptr; p = p->m_pNext) {
      const uint32_t uOffset = p->GetOffset(kContainerExtra);
      if (!ContainerFits(*p, uOffset)) return kErrContainer;
      if (p->m_uwSize != 0)
        pDPM->MarkCopyToDPM(m_pDPMBlock, static_cast<uint16_t>(SERCOS_MDT_CONTROL + uOffset), p->m_uwSize);
    }
  }
  if (puwIndex != nullptr) *puwIndex = GetIndex();
  return 0;
}

void CL_SercosMDT::Print() {
  std::printf("MDT header: %d\n", GetIndex());
  const uint16_t uwMisc = ReadWord(SERCOS_TEL_MISC);
  std::printf(" MISC 0x%04x: ADR=%d EN=%d", uwMisc, uwMisc & 0xFF,
              (uwMisc & SERCOS_MDT_HDR_EN_MASK) >> SERCOS_MDT_HDR_EN_SHIFT);
  if ((uwMisc & SERCOS_AT_HDR_DMA) != 0) std::printf(" DMA");
  if ((uwMisc & SERCOS_AT_HDR_DBUF) != 0) std::printf(" DBUF");
  if ((uwMisc & SERCOS_AT_HDR_VAL) != 0) std::printf(" VAL");
  std::printf("\n");
  const uint16_t uwTime = ReadWord(SERCOS_TEL_TRT);
  std::printf(" TRT  0x%04x: %dus\n", uwTime, uwTime);
  PrintHeaderWord("TLEN", SERCOS_TEL_TLEN, "");
  PrintHeaderWord("PT", SERCOS_TEL_PT, "");
  std::printf("MDT data: %d\n", GetIndex() + SERCOS_MDT_DATA);
  if (m_pDataContainerList == nullptr) return;
  for (const CL_SercosDataContainer* p = m_pDataContainerList->First(); p != nullptr; p = p->m_pNext) {
    const uint32_t uOffset = p->GetOffset(kContainerExtra);
    if (SERCOS_MDT_DATA + uOffset >= m_uSize) break;
    const uint16_t uw = ReadWord(static_cast<uint16_t>(SERCOS_MDT_CONTAINER_MISC + uOffset));
    std::printf(" MISC 0x%04x: LEN=%d", uw, uw & SERCOS_DC_LEN_MASK);
    if ((uw & SERCOS_DC_SVFL) != 0) std::printf(" SVFL NVS=%d", (uw & SERCOS_DC_NVS_MASK) >> SERCOS_DC_NVS_SHIFT);
    if ((uw & SERCOS_DC_SCMASTER) != 0) std::printf(" SCMASTER");
    if ((uw & SERCOS_DC_LASTDC) != 0) std::printf(" LASTDC");
    std::printf("\n");
    PrintData(static_cast<uint16_t>(SERCOS_MDT_CONTROL + uOffset), p->m_uwSize);
  }
}
