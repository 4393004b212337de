/*
 * Sets up an AT telegram in its DPM block: collects the data containers, sizes the block, writes
 * its words and marks those to be copied back every cycle. Containers are added first;
 * InitDataContainers then derives the block size and m_uwDataSize from the list, and
 * PrepareTelegramProcessing uses that size for the length words and the copy range. Print shows
 * the words as they stand. The container list is created on first use and owned by the telegram.
 */
#include "SercosAT.h"

#include <cstdio>

#include "SercosDPM.h"

namespace {
// Words per container besides its data: its MISC word and the position.
constexpr uint16_t kContainerExtra = 2;
// The header, the error counter.
constexpr uint16_t kFixedWords = 5;
// The one container an AT has.
constexpr uint32_t kContainerAddress = 0;

// One shared empty list, so GetDataContainerList can return a reference even before a list exists.
const CL_SercosDataContainerList& Empty() {
  static const CL_SercosDataContainerList s_empty;
  return s_empty;
}
}  // namespace

CL_SercosAT::~CL_SercosAT() { delete m_pDataContainerList; }

const CL_SercosDataContainerList& CL_SercosAT::GetDataContainerList() const {
  return m_pDataContainerList != nullptr ? *m_pDataContainerList : Empty();
}

// An existing list is kept, so containers added before Init, or before a second Init, survive it.
int32_t CL_SercosAT::Init(CL_SercosHAL* pHAL, uint16_t uwDataSize, CL_ErrorController* pErrorController) {
  if (m_pDataContainerList == nullptr) m_pDataContainerList = new CL_SercosDataContainerList;
  return CL_SercosTelegram::Init(pHAL, DPM_BLOCK_AT, static_cast<uint16_t>(uwDataSize + kFixedWords),
                                 pErrorController);
}

// Works before Init too, as it creates the list itself. All containers go under the same address.
int32_t CL_SercosAT::AddDataContainer(uint16_t uwSize) {
  if (m_pDataContainerList == nullptr) m_pDataContainerList = new CL_SercosDataContainerList;
  return m_pDataContainerList->Add(kContainerAddress, uwSize);
}

void CL_SercosAT::RemDataContainers() {
  if (m_pDataContainerList != nullptr) m_pDataContainerList->RemAll();
}

uint32_t CL_SercosAT::GetDataContainerSize() const {
  return m_pDataContainerList != nullptr ? m_pDataContainerList->GetTotalSize(0) : 0;
}

int32_t CL_SercosAT::InitDataContainers() {
  // One container of 10 data words needs 10 + 2 + 5 = 17 words in the block.
  const uint32_t ulWords =
      (m_pDataContainerList != nullptr ? m_pDataContainerList->GetTotalSize(kContainerExtra) : 0) + kFixedWords;
  // Checked in 32 bits before the cast; 0x10001 words would otherwise become 1.
  if (ulWords > 0xFFFF) return kErrAlloc;
  const int32_t lResult = SetSize(DPM_BLOCK_AT, static_cast<uint16_t>(ulWords));
  if (lResult != 0) return lResult;
  // Updated only once the block has its new size, so a failed resize leaves the old data size in
  // force.
  m_uwDataSize = static_cast<uint16_t>(GetDataContainerSize());
  return 0;
}

int32_t CL_SercosAT::PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex) {
  CL_SercosDPM* pDPM = DPM();
  if (pDPM == nullptr) return CL_SercosDPM::kErrAccess;
  // The address takes the low eight bits of the word; the check flags are added to it.
  uint16_t uwMisc = static_cast<uint16_t>(m_uAddress & 0xFF);
  if (m_bAddressCheck) uwMisc |= SERCOS_AT_HDR_ACHK;
  if (m_bTimeCheck) uwMisc |= SERCOS_AT_HDR_TCHK;
  WriteWord(SERCOS_TEL_MISC, uwMisc);
  WriteWord(SERCOS_TEL_TLEN, m_uwDataSize);
  WriteWord(SERCOS_TEL_TRT, m_uwTime);
  Link(pNext);
  WriteWord(SERCOS_AT_NERR, 0);
  // The length is masked so that it cannot spill into the flag bits.
  WriteWord(SERCOS_AT_DATA_MISC, static_cast<uint16_t>(SERCOS_DC_LASTDC | SERCOS_DC_SCMASTER |
                                                       (m_uwDataSize & SERCOS_DC_LEN_MASK)));
  WriteWord(SERCOS_AT_POS, m_uwPosition);
  // Comes after the last WriteWord, so the copy carries the complete set of words.
  CopyToChip();
  // The received status, the error counter and the slave's data come back every cycle.
  pDPM->MarkCopyToRAM(m_pDPMBlock, SERCOS_TEL_MISC, 1);
  pDPM->MarkCopyToRAM(m_pDPMBlock, SERCOS_AT_NERR, 1);
  // Without data there is no range to mark.
  if (m_uwDataSize != 0) pDPM->MarkCopyToRAM(m_pDPMBlock, SERCOS_AT_DATA, m_uwDataSize);
  if (puwIndex != nullptr) *puwIndex = GetIndex();
  return 0;
}

void CL_SercosAT::Print() {
  std::printf("AT header: %d\n", GetIndex());
  const uint16_t uwMisc = ReadWord(SERCOS_TEL_MISC);
  std::printf(" MISC 0x%04x: ADR=%d", uwMisc, uwMisc & 0xFF);
  const struct {
    uint16_t uwBit;
    const char* pcName;
  } flags[] = {{SERCOS_AT_HDR_DMA, "DMA"},   {SERCOS_AT_HDR_DBUF, "DBUF"}, {SERCOS_AT_HDR_VAL, "VAL"},
               {SERCOS_AT_HDR_ACHK, "ACHK"}, {SERCOS_AT_HDR_TCHK, "TCHK"}, {SERCOS_AT_HDR_RERR, "RERR"}};
  for (const auto& f : flags)
    if ((uwMisc & f.uwBit) != 0) std::printf(" %s", f.pcName);
  std::printf("\n");
  const uint16_t uwTime = ReadWord(SERCOS_TEL_TRT);
  std::printf(" TRT  0x%04x: %dus\n", uwTime, uwTime);
  PrintHeaderWord("TLEN", SERCOS_TEL_TLEN, "");
  PrintHeaderWord("PT", SERCOS_TEL_PT, "");
  PrintHeaderWord("NERR", SERCOS_AT_NERR, "");
  std::printf("AT data: %d\n", GetIndex() + SERCOS_AT_DATA_MISC);
  const uint16_t uw = ReadWord(SERCOS_AT_DATA_MISC);
  std::printf(" MISC 0x%04x: LEN=%d", uw, uw & SERCOS_DC_LEN_MASK);
  if ((uw & SERCOS_DC_SVFL) != 0) std::printf(" SVFL NVS=%d", (uw & SERCOS_DC_NVS_MASK) >> SERCOS_DC_NVS_SHIFT);
  if ((uw & SERCOS_DC_SCMASTER) != 0) std::printf(" SCMASTER");
  if ((uw & SERCOS_DC_LASTDC) != 0) std::printf(" LASTDC");
  std::printf("\n");
  PrintHeaderWord("POS", SERCOS_AT_POS, "");
  // The extent comes from m_uwDataSize, not from the LEN bits printed above.
  PrintData(SERCOS_AT_DATA, m_uwDataSize);
}
