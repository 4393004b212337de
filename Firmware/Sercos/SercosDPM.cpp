/*
 * Manages telegram blocks in a DPM of 16-bit words by way of a shadow in RAM. AT blocks grow
 * upwards behind the header and the other types downwards from the end, with the free gap between
 * them. Block access works on the shadow, and the transfers copy blocks or flagged words between
 * it and the DPM. Three flag sets, indexed like the shadow, mark pointer words and the words to
 * copy each way. When the gap is too small, Alloc compacts both areas: block handles stay valid,
 * but indexes and shadow addresses taken earlier may not.
 */
#include "SercosDPM.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "SercosHAL.h"
#include "regAccess.h"

GLOBAL_SEAM_DEFINE(CL_SercosDPMNeighbours, m_pfnSercosMonitorAppend, "Sercos II monitor ring", 22,
                   E_SeamNeed::WhenProviderBuilt);

#define DPM_LOG(level, ...)                                                                                 \
  do {                                                                                                      \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                     \
      CL_GlobalDebug::Insert(CL_SercosDPM::kDebugModule, CL_SercosDPM::kDebugSubmodule, level, __LINE__, \
                             __VA_ARGS__);                                                                  \
  } while (0)

namespace {

// These patterns mark shadow words that belong to no block: never used or freed ones, and those
// vacated by Defragmentation at the low and at the high side of the gap. They are for reading a
// dump; no code here tests for them.
constexpr uint16_t kFree = 0xFFFF;
constexpr uint16_t kLowGap = 0xAAAA;
constexpr uint16_t kHighGap = 0xBBBB;

const char* TypeName(int32_t lType) {
  switch (lType) {
    case DPM_BLOCK_AT: return "AT";
    case DPM_BLOCK_MDT: return "MDT";
    case DPM_BLOCK_EM: return "EM";
    default: return nullptr;
  }
}

}  // namespace

// ---- flag sets ---------------------------------------------------------------

CL_BitSet::CL_BitSet(uint32_t ulSize) : m_ulSize(ulSize), m_pucFlags(new uint8_t[ulSize]()) {}

// An index beyond the set is ignored here and in Clr and reads as false in Get, so the block loops
// need no range check of their own.
void CL_BitSet::Set(uint32_t ul) {
  if (ul < m_ulSize) m_pucFlags[ul] = 1;
}
void CL_BitSet::Clr(uint32_t ul) {
  if (ul < m_ulSize) m_pucFlags[ul] = 0;
}
bool CL_BitSet::Get(uint32_t ul) const { return ul < m_ulSize && m_pucFlags[ul] != 0; }

void CL_BitSet::SetBlock(uint32_t ulFirst, uint32_t ulCount) {
  for (uint32_t i = 0; i < ulCount; i++) Set(ulFirst + i);
}
void CL_BitSet::ClrBlock(uint32_t ulFirst, uint32_t ulCount) {
  for (uint32_t i = 0; i < ulCount; i++) Clr(ulFirst + i);
}

// The count is cut to what both ranges have left: in a set of 100 flags, copying 10 from 95 to 80
// copies 5. Source and destination may overlap when a block moves by less than its size, hence
// memmove. The source flags outside the destination stay set.
void CL_BitSet::CopyBlock(uint32_t ulDest, uint32_t ulSource, uint32_t ulCount) {
  if (ulSource >= m_ulSize || ulDest >= m_ulSize) return;
  ulCount = std::min(ulCount, m_ulSize - ulSource);
  ulCount = std::min(ulCount, m_ulSize - ulDest);
  std::memmove(&m_pucFlags[ulDest], &m_pucFlags[ulSource], ulCount);
}

// ---- construction ------------------------------------------------------------

CL_SercosDPM::CL_SercosDPM(uint16_t* puwDPM, uint16_t uwSize, CL_ErrorController* pHighPrio)
    : m_uwSize(uwSize), m_puwDPM(puwDPM), m_uwFreeHigh(uwSize) {
  // This is the only allocation whose failure throws. If the shadow or a flag set cannot be had,
  // the object still comes into being, and the other methods test these pointers before they use
  // them.
  m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_SERCOS2_HAL, 0);
  if (m_pErrorController == nullptr) throw kErrNoErrorController;
  if (pHighPrio != nullptr) m_pErrorController->RegHighPrioErrorController(pHighPrio);
  m_pOwnRAM.reset(new (std::nothrow) uint16_t[uwSize]());
  m_pPointer.reset(new (std::nothrow) CL_BitSet(uwSize));
  m_pCopyToRAM.reset(new (std::nothrow) CL_BitSet(uwSize));
  m_pCopyToDPM.reset(new (std::nothrow) CL_BitSet(uwSize));
  m_puwRAM = m_pOwnRAM.get();
  if (m_puwRAM == nullptr || !m_pPointer || !m_pCopyToRAM || !m_pCopyToDPM) {
    m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrBadAlloc));
    m_pErrorController->InsertMsgNonBlock(1, 0, "badAllocInst 0x%x", 0u);
    DPM_LOG(1, "ERROR: %s - bac alloc\n", "CL_SercosDPM");
  }
  for (uint32_t i = 0; i < uwSize; i++) {
    if (m_puwDPM != nullptr) regWrite16(&m_puwDPM[i], kFree);
    if (m_puwRAM != nullptr) m_puwRAM[i] = kFree;
  }
}

// The blocks belong to this object, so handles still held by callers are dead after this.
CL_SercosDPM::~CL_SercosDPM() {
  for (CL_SercosDPMBlock* p : m_LowBlocks) delete p;
  for (CL_SercosDPMBlock* p : m_HighBlocks) delete p;
  delete m_pErrorController;
}

void CL_SercosDPM::ResetDiag() {
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
}

void CL_SercosDPM::Report(const char* pcText) {
  if (m_pErrorController == nullptr) return;
  m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrAccess));
  m_pErrorController->InsertMsgNonBlock(1, 0, "%s", pcText);
}

void CL_SercosDPM::ReportIndex(uint32_t ulIndex) {
  if (m_pErrorController == nullptr) return;
  m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(kErrAccess));
  m_pErrorController->InsertMsgNonBlock(1, 0, "invalid index%d", static_cast<int>(ulIndex));
}

// The gate in front of each single-word access. It refuses a null block, a word outside the block
// or a missing shadow; the first two are reported and logged, the last only returns false.
bool CL_SercosDPM::BlockWord(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, const char* pcOperation) {
  if (pBlock == nullptr) {
    Report("pDPMBlock == NULL");
    DPM_LOG(1, "ERROR: %s - pDPMBlock == NULL\n", pcOperation);
    return false;
  }
  if (uwWord >= pBlock->m_uwSize) {
    ReportIndex(uwWord);
    DPM_LOG(1, "ERROR: %s - uwIndex >= pDPMBlock->m_uwSize (%d>=%d)\n", pcOperation, uwWord, pBlock->m_uwSize);
    return false;
  }
  return m_puwRAM != nullptr;
}

// The gate in front of block accesses. With word 0 and count 0 it passes for a block of whatever
// size, so callers use that form to test just the block and the shadow.
bool CL_SercosDPM::BlockRange(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount,
                              const char* pcOperation) {
  if (pBlock == nullptr) {
    Report("pDPMBlock == NULL");
    DPM_LOG(1, "ERROR: %s - pDPMBlock == NULL\n", pcOperation);
    return false;
  }
  // The sum is formed in 32 bits: word 65535 with count 2 gives 65537 and is refused, where 16
  // bits would wrap to 1 and pass.
  if (uint32_t{uwWord} + uwCount > pBlock->m_uwSize) {
    Report("DPM overflow");
    DPM_LOG(1, "ERROR: %s - uwIndex+uwWords > pDPMBlock->m_uwSize (%d+%d>%d)\n", pcOperation, uwWord, uwCount,
            pBlock->m_uwSize);
    return false;
  }
  return m_puwRAM != nullptr;
}

void CL_SercosDPM::ClearFlags(uint16_t uwFirst, uint16_t uwCount) {
  for (CL_BitSet* p : {m_pPointer.get(), m_pCopyToRAM.get(), m_pCopyToDPM.get()})
    if (p != nullptr) p->ClrBlock(uwFirst, uwCount);
}

void CL_SercosDPM::Fill(uint16_t uwFirst, uint32_t ulEnd, uint16_t uwValue) {
  if (m_puwRAM == nullptr) return;
  // ulEnd is exclusive, and a range that starts at or beyond it writes nothing, so Defragmentation
  // can pass the borders of an area that did not shrink.
  for (uint32_t i = uwFirst; i < ulEnd && i < m_uwSize; i++) m_puwRAM[i] = uwValue;
}

// ---- allocation --------------------------------------------------------------

CL_SercosDPMBlock* CL_SercosDPM::Alloc(int32_t lType, uint16_t uwSize) {
  // Both areas share the one gap. With the low border at 100 and the high one at 120, 20 words fit
  // and 21 do not. Compacting helps only if freed blocks left holes inside an area, so the same
  // test follows it once more.
  if (uint32_t{m_uwFreeLow} + uwSize > m_uwFreeHigh) {
    Defragmentation();
    if (uint32_t{m_uwFreeLow} + uwSize > m_uwFreeHigh) {
      DPM_LOG(2, "Insufficient DPM memory\n");
      return nullptr;
    }
  }
  // The type is tested before a border moves or a block is made, so a refused request takes no
  // room.
  if (TypeName(lType) == nullptr) {
    DPM_LOG(1, "Unknown DPM block type (Code %d)\n", static_cast<int>(lType));
    return nullptr;
  }
  auto* pBlock = new (std::nothrow) CL_SercosDPMBlock;
  if (pBlock == nullptr) {
    DPM_LOG(1, "Can not allocate new DPM block\n");
    return nullptr;
  }
  // Both lists stay in ascending index order, which Defragmentation relies on: a new low block is
  // the highest of its area and goes to the back, a new high block is the lowest and goes to the
  // front. With the high border at 1000, a block of 24 words starts at 976, which becomes the new
  // border.
  if (lType == DPM_BLOCK_AT) {
    pBlock->m_uwIndex = m_uwFreeLow;
    m_uwFreeLow = static_cast<uint16_t>(m_uwFreeLow + uwSize);
    m_LowBlocks.push_back(pBlock);
  } else {
    m_uwFreeHigh = static_cast<uint16_t>(m_uwFreeHigh - uwSize);
    pBlock->m_uwIndex = m_uwFreeHigh;
    m_HighBlocks.push_front(pBlock);
  }
  // Moving a block leaves its old flags behind in the gap; without this a new block placed there
  // would inherit them.
  ClearFlags(pBlock->m_uwIndex, uwSize);
  m_ulIdCounter++;
  pBlock->m_eType = static_cast<E_DPMBlockTypes>(lType);
  pBlock->m_uwSize = uwSize;
  pBlock->m_uwShift = 0;
  pBlock->m_uwId = static_cast<uint16_t>(m_ulIdCounter);
  // The shadow is filled with the low byte of the id in both halves, so a dump shows which block a
  // word belongs to: id 0x123 gives 0x2323.
  const uint16_t uwByte = static_cast<uint16_t>(m_ulIdCounter & 0xFF);
  Fill(pBlock->m_uwIndex, uint32_t{pBlock->m_uwIndex} + uwSize, static_cast<uint16_t>(uwByte << 8 | uwByte));
  return pBlock;
}

// Takes the block out of its list, marks its shadow words as free and deletes it, so the handle
// must not be used again.
void CL_SercosDPM::FreeX(CL_SercosDPMBlock* pBlock) {
  if (pBlock == nullptr) {
    Report("pDPMBlock == NULL");
    DPM_LOG(1, "ERROR: %s - pDPMBlock == NULL\n", "FreeX");
    return;
  }
  ClearFlags(pBlock->m_uwIndex, pBlock->m_uwSize);
  const auto low = std::find(m_LowBlocks.begin(), m_LowBlocks.end(), pBlock);
  const auto high = std::find(m_HighBlocks.begin(), m_HighBlocks.end(), pBlock);
  if (low != m_LowBlocks.end()) {
    // Only a block at the border widens the gap at once. With blocks of 10 words at 20 and 30 and
    // the border at 40, freeing the second moves the border to 30; freeing the first leaves it at
    // 40, and the hole stays until Defragmentation.
    if (uint32_t{pBlock->m_uwIndex} + pBlock->m_uwSize == m_uwFreeLow) m_uwFreeLow = pBlock->m_uwIndex;
    m_LowBlocks.erase(low);
  } else if (high != m_HighBlocks.end()) {
    if (pBlock->m_uwIndex == m_uwFreeHigh) m_uwFreeHigh = static_cast<uint16_t>(m_uwFreeHigh + pBlock->m_uwSize);
    m_HighBlocks.erase(high);
  } else {
    return;
  }
  Fill(pBlock->m_uwIndex, uint32_t{pBlock->m_uwIndex} + pBlock->m_uwSize, kFree);
  delete pBlock;
}

// The result is in bytes and covers the gap alone, not holes inside the areas: borders at 100 and
// 1000 give 1800.
uint32_t CL_SercosDPM::FreeSpace() const { return (uint32_t{m_uwFreeHigh} - m_uwFreeLow) * 2u; }

// ---- defragmentation ---------------------------------------------------------

void CL_SercosDPM::CorrectPointers(CL_SercosDPMBlock* pBlock, const char* pcArea) {
  if (m_puwRAM == nullptr) return;
  // Rewrites the flagged words of one block to where their targets will be: a target at 300 with a
  // shift of 40 gives 260. Targets are looked up by their old index, so this has to be finished
  // for both areas before a block moves.
  for (uint16_t w = 0; w < pBlock->m_uwSize; w++) {
    const uint16_t uwAt = static_cast<uint16_t>(pBlock->m_uwIndex + w);
    if (!IsPointer(uwAt)) continue;
    const uint16_t uwOld = m_puwRAM[uwAt];
    const CL_SercosDPMBlock* pTarget = FindDPMBlock(uwOld, false);
    if (pTarget == nullptr) continue;
    const uint16_t uwNew = static_cast<uint16_t>(pTarget->m_uwIndex - pTarget->m_uwShift);
    m_puwRAM[uwAt] = uwNew;
    DPM_LOG(25, "Adjusted %s pointer %u of %u: %d -> %d\n", pcArea, w, pBlock->m_uwIndex, uwOld, uwNew);
  }
}

void CL_SercosDPM::Move(CL_SercosDPMBlock* pBlock, const char* pcArea) {
  // The block object is updated in place, so its handle stays valid. The flags travel with the
  // words, as otherwise the transfers and the next pointer correction would work on the wrong
  // words.
  const uint16_t uwNew = static_cast<uint16_t>(pBlock->m_uwIndex - pBlock->m_uwShift);
  if (m_puwRAM != nullptr)
    std::memmove(&m_puwRAM[uwNew], &m_puwRAM[pBlock->m_uwIndex], sizeof(uint16_t) * pBlock->m_uwSize);
  for (CL_BitSet* p : {m_pPointer.get(), m_pCopyToRAM.get(), m_pCopyToDPM.get()})
    if (p != nullptr) p->CopyBlock(uwNew, pBlock->m_uwIndex, pBlock->m_uwSize);
  DPM_LOG(25, "Move %s memory %d -> %d, %d\n", pcArea, pBlock->m_uwIndex, uwNew, pBlock->m_uwSize);
  pBlock->m_uwIndex = uwNew;
  pBlock->m_uwShift = 0;
}

// Closes the holes in both areas in three passes: compute each block's shift, correct the
// pointers, then move words and flags. Only the shadow is rearranged; the DPM itself is not
// written here.
void CL_SercosDPM::Defragmentation() {
  DPM_LOG(25, "Start DPM defragmentation\n");
  bool bMoves = false;
  uint16_t uwLow = kHeaderWords;
  // Walking upwards, each low block is to start where the one before it ends. If the next free
  // start is 30 and the block lies at 45, its shift is 15.
  for (CL_SercosDPMBlock* p : m_LowBlocks) {
    p->m_uwShift = static_cast<uint16_t>(p->m_uwIndex - uwLow);
    bMoves = bMoves || p->m_uwShift != 0;
    uwLow = static_cast<uint16_t>(uwLow + p->m_uwSize);
  }
  uint32_t ulHigh = m_uwSize;
  // The high area is packed from the end downwards, so its blocks move up and the shift wraps in
  // 16 bits: from 900 to 950 it is 65486, and 900 minus 65486 is 950 again once cut to 16 bits.
  for (auto it = m_HighBlocks.rbegin(); it != m_HighBlocks.rend(); ++it) {
    ulHigh -= (*it)->m_uwSize;
    (*it)->m_uwShift = static_cast<uint16_t>((*it)->m_uwIndex - ulHigh);
    bMoves = bMoves || (*it)->m_uwShift != 0;
  }
  const uint16_t uwHigh = static_cast<uint16_t>(ulHigh);
  DPM_LOG(25, "Defragmentation: low %u (old %u), high %u (old %u)\n", uwLow, m_uwFreeLow, uwHigh, m_uwFreeHigh);
  if (bMoves) {
    for (CL_SercosDPMBlock* p : m_LowBlocks) CorrectPointers(p, "low");
    for (auto it = m_HighBlocks.rbegin(); it != m_HighBlocks.rend(); ++it) CorrectPointers(*it, "high");
    // Low blocks move down and go lowest first, high blocks move up and go highest first. Each
    // thus lands on room that is already vacated or its own; in the opposite order a move could
    // overwrite a block still waiting.
    for (CL_SercosDPMBlock* p : m_LowBlocks) Move(p, "low");
    for (auto it = m_HighBlocks.rbegin(); it != m_HighBlocks.rend(); ++it) Move(*it, "high");
    // The members still hold the old borders here, so these ranges are just what the areas gave
    // up: a low border going from 100 to 80 marks words 80 to 99. The borders may be updated only
    // after this.
    Fill(uwLow, m_uwFreeLow, kLowGap);
    Fill(m_uwFreeHigh, uwHigh, kHighGap);
  }
  m_uwFreeLow = uwLow;
  m_uwFreeHigh = uwHigh;
  if (bMoves) DPM_LOG(25, "DPM defragmentation done\n");
}

// ---- look-ups ----------------------------------------------------------------

CL_SercosDPMBlock* CL_SercosDPM::FindDPMBlock(uint16_t uwIndex, bool bStartOnly) {
  // The start of a block matches in both modes. With bStartOnly false an index inside counts too:
  // a block of 10 words at 100 is found by 105, but not by 110.
  for (const std::list<CL_SercosDPMBlock*>* pList : {&m_LowBlocks, &m_HighBlocks}) {
    for (CL_SercosDPMBlock* p : *pList) {
      if (p->m_uwIndex == uwIndex) return p;
      if (!bStartOnly && uwIndex > p->m_uwIndex && uwIndex < uint32_t{p->m_uwIndex} + p->m_uwSize) {
        DPM_LOG(15, "Internal pointer into block %u\n", p->m_uwIndex);
        return p;
      }
    }
  }
  return nullptr;
}

CL_SercosDPMBlock* CL_SercosDPM::IndexToDPMBlock(uint16_t uwIndex) {
  if (uwIndex >= m_uwSize) {
    DPM_LOG(1, "ERROR: %s - invalid index (%d>=%d)\n", "IndexToDPMBlock", uwIndex, m_uwSize);
    return nullptr;
  }
  return FindDPMBlock(uwIndex, true);
}

CL_SercosDPMBlock* CL_SercosDPM::AddressToDPMBlock(const volatile void* pAddress) {
  const auto ulAt = reinterpret_cast<uintptr_t>(pAddress);
  const auto ulBase = reinterpret_cast<uintptr_t>(m_puwDPM);
  // The address must lie in the DPM, not in the shadow, and on a word boundary: 32 bytes behind
  // the base is index 16. An address in the middle of a block passes this test but finds no block,
  // as only starts are searched.
  if (m_puwDPM == nullptr || ulAt < ulBase || ulAt >= ulBase + 2u * m_uwSize || (ulAt - ulBase) % 2 != 0) {
    Report("invalid mem add");
    DPM_LOG(1, "ERROR: %s - invalid memory address %p\n", "AddressToDPMBlock", const_cast<const void*>(pAddress));
    return nullptr;
  }
  return FindDPMBlock(static_cast<uint16_t>((ulAt - ulBase) / 2), true);
}

// A refused block gives 0, which is a header index and not the start of a packed block.
uint16_t CL_SercosDPM::DPMBlockToIndex(const CL_SercosDPMBlock* pBlock) {
  if (!BlockRange(pBlock, 0, 0, "DPMBlockToIndex")) return 0;
  return pBlock->m_uwIndex;
}

uint16_t* CL_SercosDPM::DPMBlockToAddress(const CL_SercosDPMBlock* pBlock) {
  // The address returned points into the shadow, so it is no argument for AddressToDPMBlock. It
  // holds only until the block moves or is freed.
  if (!BlockRange(pBlock, 0, 0, "DPMBlockToAddress")) return nullptr;
  return &m_puwRAM[pBlock->m_uwIndex];
}

volatile uint16_t* CL_SercosDPM::GetDPMAddress(uint16_t uwIndex) {
  if (uwIndex >= m_uwSize) {
    ReportIndex(uwIndex);
    DPM_LOG(1, "ERROR: %s - uwIndex >= m_uwSize (%d>=%d)\n", "GetDPMAddress", uwIndex, m_uwSize);
    return nullptr;
  }
  return m_puwDPM != nullptr ? &m_puwDPM[uwIndex] : nullptr;
}

uint16_t* CL_SercosDPM::GetRAMAddress(uint16_t uwIndex) {
  if (uwIndex >= m_uwSize) {
    ReportIndex(uwIndex);
    DPM_LOG(1, "ERROR: %s - uwIndex >= m_uwSize (%d>=%d)\n", "GetRAMAddress", uwIndex, m_uwSize);
    return nullptr;
  }
  return m_puwRAM != nullptr ? &m_puwRAM[uwIndex] : nullptr;
}

// ---- word access on the shadow -----------------------------------------------

uint16_t CL_SercosDPM::Read(const CL_SercosDPMBlock* pBlock, uint16_t uwWord) {
  // A refused access reads as 0, which the caller cannot tell from a stored 0 except by the error
  // report.
  return BlockWord(pBlock, uwWord, "Read") ? m_puwRAM[pBlock->m_uwIndex + uwWord] : 0;
}

void CL_SercosDPM::Write(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwValue) {
  if (BlockWord(pBlock, uwWord, "Write")) m_puwRAM[pBlock->m_uwIndex + uwWord] = uwValue;
}

void CL_SercosDPM::Set(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwBits) {
  if (BlockWord(pBlock, uwWord, "Set")) m_puwRAM[pBlock->m_uwIndex + uwWord] |= uwBits;
}

void CL_SercosDPM::Clear(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwBits) {
  if (BlockWord(pBlock, uwWord, "Clear")) m_puwRAM[pBlock->m_uwIndex + uwWord] &= static_cast<uint16_t>(~uwBits);
}

void CL_SercosDPM::MaskSet(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwMask, uint16_t uwValue) {
  if (!BlockWord(pBlock, uwWord, "MaskSet")) return;
  uint16_t& rw = m_puwRAM[pBlock->m_uwIndex + uwWord];
  // The value is not cut to the mask, so its bits have to lie inside it: 0x1234 with mask 0x00FF
  // and value 0x0056 gives 0x1256.
  rw = static_cast<uint16_t>((rw & ~uwMask) | uwValue);
}

void CL_SercosDPM::WritePointer(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, const CL_SercosDPMBlock* pTarget) {
  if (!BlockWord(pBlock, uwWord, "WritePointer")) return;
  const uint16_t uwAt = static_cast<uint16_t>(pBlock->m_uwIndex + uwWord);
  // A null target only ends the pointer marking; the word keeps its last value.
  if (pTarget == nullptr) {
    if (m_pPointer) m_pPointer->Clr(uwAt);
    return;
  }
  // The flag is what lets Defragmentation find this word and correct it when the target moves. An
  // index stored with plain Write would go stale.
  if (m_pPointer) m_pPointer->Set(uwAt);
  m_puwRAM[uwAt] = pTarget->m_uwIndex;
}

void CL_SercosDPM::ClearBlock(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount) {
  if (BlockRange(pBlock, uwWord, uwCount, "ClearBlock"))
    std::fill_n(&m_puwRAM[pBlock->m_uwIndex + uwWord], uwCount, uint16_t{0});
}

void CL_SercosDPM::WriteBlock(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, const uint16_t* puwSource,
                              uint16_t uwCount) {
  if (puwSource != nullptr && BlockRange(pBlock, uwWord, uwCount, "WriteBlock"))
    std::memcpy(&m_puwRAM[pBlock->m_uwIndex + uwWord], puwSource, sizeof(uint16_t) * uwCount);
}

void CL_SercosDPM::ReadBlock(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t* puwDest, uint16_t uwCount) {
  if (puwDest != nullptr && BlockRange(pBlock, uwWord, uwCount, "ReadBlock"))
    std::memcpy(puwDest, &m_puwRAM[pBlock->m_uwIndex + uwWord], sizeof(uint16_t) * uwCount);
}

void CL_SercosDPM::MarkCopyToDPM(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount) {
  // The flag takes effect in the RAMToDPM without arguments; marking copies nothing by itself.
  if (BlockRange(pBlock, uwWord, uwCount, "MarkCopyToDPM") && m_pCopyToDPM)
    m_pCopyToDPM->SetBlock(pBlock->m_uwIndex + uwWord, uwCount);
}

void CL_SercosDPM::MarkCopyToRAM(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount) {
  if (BlockRange(pBlock, uwWord, uwCount, "MarkCopyToRAM") && m_pCopyToRAM)
    m_pCopyToRAM->SetBlock(pBlock->m_uwIndex + uwWord, uwCount);
}

// ---- transfers ---------------------------------------------------------------

void CL_SercosDPM::RAMToDPM(const CL_SercosDPMBlock* pBlock, uint16_t, uint16_t) {
  // The whole block is copied, whatever the two unnamed arguments say and whatever is flagged. The
  // same holds for the block form of DPMToRAM.
  if (!BlockRange(pBlock, 0, 0, "RAMToDPM") || m_puwDPM == nullptr) return;
  for (uint32_t i = pBlock->m_uwIndex; i < uint32_t{pBlock->m_uwIndex} + pBlock->m_uwSize && i < m_uwSize; i++)
    regWrite16(&m_puwDPM[i], m_puwRAM[i]);
}

void CL_SercosDPM::DPMToRAM(const CL_SercosDPMBlock* pBlock, uint16_t, uint16_t) {
  if (!BlockRange(pBlock, 0, 0, "DPMToRAM") || m_puwDPM == nullptr) return;
  for (uint32_t i = pBlock->m_uwIndex; i < uint32_t{pBlock->m_uwIndex} + pBlock->m_uwSize && i < m_uwSize; i++)
    m_puwRAM[i] = regRead16(&m_puwDPM[i]);
}

void CL_SercosDPM::RAMToDPM() {
  if (m_puwDPM == nullptr || m_puwRAM == nullptr) return;
  // Only the high area is sent, so a copy flag in an AT block has no effect here. Unflagged words
  // keep their value in the DPM.
  for (uint32_t i = m_uwFreeHigh; i < m_uwSize; i++)
    if (IsCopyToDPM(static_cast<uint16_t>(i))) regWrite16(&m_puwDPM[i], m_puwRAM[i]);
}

void CL_SercosDPM::DPMToRAM() {
  if (m_puwDPM == nullptr || m_puwRAM == nullptr) return;
  // The counterpart for the low area: it starts behind the header and ends at the free border, so
  // flags left in the gap by a move are not followed.
  for (uint32_t i = kHeaderWords; i < m_uwFreeLow; i++)
    if (IsCopyToRAM(static_cast<uint16_t>(i))) m_puwRAM[i] = regRead16(&m_puwDPM[i]);
}

uint16_t CL_SercosDPM::ReadDirect(uint16_t uwIndex) {
  if (uwIndex >= m_uwSize) {
    ReportIndex(uwIndex);
    DPM_LOG(1, "ERROR: %s - uwIndex >= m_uwSize (%d>=%d)\n", "ReadDirect", uwIndex, m_uwSize);
    return 0;
  }
  if (m_puwDPM == nullptr || m_puwRAM == nullptr) {
    Report(m_puwDPM == nullptr ? "m_puwDPM == NULL" : "m_puwRAM == NULL");
    DPM_LOG(1, m_puwDPM == nullptr ? "ERROR: %s - m_puwDPM == NULL\n" : "ERROR: %s - m_puwRAM == NULL\n", "ReadDirect");
    return 0;
  }
  // The shadow is brought up to date along with the read, so a value written there and not yet
  // transferred is lost.
  m_puwRAM[uwIndex] = regRead16(&m_puwDPM[uwIndex]);
  return m_puwRAM[uwIndex];
}

void CL_SercosDPM::WriteHeader(uint16_t uwIndex, uint16_t uwValue) {
  if (uwIndex >= kHeaderWords) {
    Report("invalid index");
    DPM_LOG(1, "ERROR: %s - invalid index\n", "WriteHeader");
    return;
  }
  if (m_puwDPM == nullptr) {
    Report("m_puwDPM == NULL");
    DPM_LOG(1, "ERROR: %s - m_puwDPM == NULL\n", "WriteHeader");
    return;
  }
  // The header bypasses the shadow, whose words at these indexes keep their old value;
  // GetRAMAddress therefore does not show what was written.
  regWrite16(&m_puwDPM[uwIndex], uwValue);
}

// ---- diagnosis ---------------------------------------------------------------

void CL_SercosDPM::Show(bool bFlags) {
  uint32_t ulLowWords = 0, ulHighWords = 0;
  for (const CL_SercosDPMBlock* p : m_LowBlocks) ulLowWords += p->m_uwSize;
  for (const CL_SercosDPMBlock* p : m_HighBlocks) ulHighWords += p->m_uwSize;
  std::printf("DPM values:\n");
  std::printf(" DPM base address    : %p\n", const_cast<const uint16_t*>(m_puwDPM));
  std::printf(" RAM base address    : %p\n", static_cast<const void*>(m_puwRAM));
  std::printf(" Size                : %u\n", m_uwSize);
  std::printf(" Free low index      : %u\n", m_uwFreeLow);
  std::printf(" Free high index     : %u\n", m_uwFreeHigh);
  std::printf(" Low blocks          : %u, %u words\n", static_cast<unsigned>(m_LowBlocks.size()),
              static_cast<unsigned>(ulLowWords));
  std::printf(" High blocks         : %u, %u words\n", static_cast<unsigned>(m_HighBlocks.size()),
              static_cast<unsigned>(ulHighWords));
  std::printf(" Id counter          : %u\n", static_cast<unsigned>(m_ulIdCounter));
  // Prints one area; with bFlags it adds the flagged words of each block as offsets within the
  // block. The pointer list at the end of Show gives indexes into the whole DPM instead.
  const auto list = [&](const char* pcHead, const auto& blocks) {
    std::printf("%s\n", pcHead);
    int n = 0;
    for (const CL_SercosDPMBlock* p : blocks) {
      std::printf("  %2d: ", n++);
      if (const char* pcType = TypeName(p->m_eType)) {
        std::printf("Type=%s,", pcType);
      } else {
        std::printf("Type=unknown (Code %d),", static_cast<int>(p->m_eType));
      }
      std::printf(" Id=%d, Index=%u, Size=%u\n", p->m_uwId, p->m_uwIndex, p->m_uwSize);
      if (!bFlags) continue;
      std::printf("      read :");
      for (uint16_t w = 0; w < p->m_uwSize; w++)
        if (IsCopyToRAM(static_cast<uint16_t>(p->m_uwIndex + w))) std::printf(" %u", w);
      std::printf("\n      write:");
      for (uint16_t w = 0; w < p->m_uwSize; w++)
        if (IsCopyToDPM(static_cast<uint16_t>(p->m_uwIndex + w))) std::printf(" %u", w);
      std::printf("\n");
    }
  };
  list(" Low blocks:", m_LowBlocks);
  list(" High blocks:", m_HighBlocks);
  std::printf("DPM pointers:");
  for (uint32_t i = 0; i < m_uwSize; i++)
    if (IsPointer(static_cast<uint16_t>(i))) std::printf(" %u", static_cast<unsigned>(i));
  std::printf("\n");
}

void CL_SercosDPM::PrintContent() {
  if (m_puwRAM == nullptr) return;
  for (uint32_t i = 0; i < m_uwSize; i++) std::printf("%04x ", m_puwRAM[i]);
  std::printf("\n");
}

void CL_SercosDPM::AppendToSercosMonitor() {
  if (CL_SercosDPMNeighbours::m_pfnSercosMonitorAppend == nullptr || m_puwRAM == nullptr) return;
  S_SercosDPMSnapshot st{};
  // These two words are read from the DPM itself, as the header is not kept current in the shadow;
  // without a DPM they are 0.
  st.uwCompt0 = m_puwDPM != nullptr ? regRead16(&m_puwDPM[0]) : 0;
  st.uwNmsterr = m_puwDPM != nullptr ? regRead16(&m_puwDPM[kWordNmsterr]) : 0;
  st.uwLowCount = static_cast<uint16_t>(std::min<uint32_t>(m_uwFreeLow - kHeaderWords, kMonitorWords));
  // The snapshot carries pointers into the live shadow, not copies of its words.
  st.puwLow = &m_puwRAM[kHeaderWords];
  // Fewer than two high words give no high words (no wrap below zero).
  const uint32_t ulHigh = std::min<uint32_t>(uint32_t{m_uwSize} - m_uwFreeHigh, kMonitorWords);
  // The count is two below the limited size of the high area: 10 words give 8, and 1 word gives 0
  // instead of wrapping to 65535.
  st.uwHighCount = static_cast<uint16_t>(ulHigh >= 2 ? ulHigh - 2 : 0);
  // With an empty high area the border equals the size, and there is no word to point to.
  st.puwHigh = m_uwFreeHigh < m_uwSize ? &m_puwRAM[m_uwFreeHigh] : nullptr;
  CL_SercosDPMNeighbours::m_pfnSercosMonitorAppend(st);
}
