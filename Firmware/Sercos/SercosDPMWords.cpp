/*
 * Gives word access to one slave's block of the dual-port memory. Read, Write and WriteBlock go
 * through Check before they touch the memory, then add m_ulStart to the index within the block.
 * The writes return nothing, so a caller learns of a dropped write from the error controller and
 * the debug log. No state is held here; the memory, the limits and the place for faults come with
 * the S_SercosDPMBlock.
 */
#include "SercosDPMWords.h"

#include "ErrorController.h"
#include "GlobalDebug.h"

namespace {
constexpr int kDebugComponent = 5;  // the Sercos slave code
constexpr int kDebugModule = 2;
constexpr int kDebugLevel = 1;
}  // namespace

bool CL_SercosDPMWords::Check(const S_SercosDPMBlock& rBlock, uint32_t ulIndex, bool bShowIndex) {
  const char* pcWhy = nullptr;
  if (rBlock.m_puwDPM == nullptr)
    pcWhy = "m_puwDPM == NULL";
  else if (ulIndex >= rBlock.m_ulLength)
    pcWhy = "invalid index";
  if (pcWhy == nullptr) return true;
  if (rBlock.m_pErrorContr != nullptr) {
    rBlock.m_pErrorContr->InsertMsg(0, 0, "Err %d", kErrIndex);
    // The place goes as free text: the extended message holds 14 characters.
    if (bShowIndex && rBlock.m_puwDPM != nullptr)
      rBlock.m_pErrorContr->InsertMsgText(1, 0, false, false, "invalid index%u", static_cast<unsigned>(ulIndex));
    else
      rBlock.m_pErrorContr->InsertMsgText(1, 0, false, false, "%s", pcWhy);
  }
  CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, 0, __LINE__, "CL_SercosDPMWords: %s (%u of %u)\n",
                          pcWhy, static_cast<unsigned>(ulIndex), static_cast<unsigned>(rBlock.m_ulLength));
  return false;
}

uint16_t CL_SercosDPMWords::Read(const S_SercosDPMBlock& rBlock, uint32_t ulIndex) {
  if (!Check(rBlock, ulIndex, false)) return 0;
  return rBlock.m_puwDPM[rBlock.m_ulStart + ulIndex];
}

void CL_SercosDPMWords::Write(const S_SercosDPMBlock& rBlock, uint32_t ulIndex, uint16_t uwValue) {
  if (Check(rBlock, ulIndex, false)) rBlock.m_puwDPM[rBlock.m_ulStart + ulIndex] = uwValue;
}

void CL_SercosDPMWords::WriteBlock(const S_SercosDPMBlock& rBlock, uint32_t ulFirst, const uint16_t* puwWords,
                              uint32_t ulCount) {
  // With ulFirst 0 and count 0 the last index below would wrap round and be reported as a fault,
  // although there is nothing to write.
  if (ulCount == 0) return;
  // The last word decides: a block write never reaches past its block.
  const uint64_t ullLast = uint64_t(ulFirst) + ulCount - 1;
  // The sum needs 64 bits: ulFirst 0xFFFFFFFF with two words would wrap to index 0 in 32 bits and
  // pass. Cut to UINT32_MAX it fails for every length.
  if (!Check(rBlock, ullLast > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ullLast), true)) return;
  for (uint32_t i = 0; i < ulCount; ++i) rBlock.m_puwDPM[rBlock.m_ulStart + ulFirst + i] = puwWords[i];
}

int32_t CL_SercosDPMWords::DPMBlockToIndex(const S_SercosDPMBlock& rBlock) {
  // Only the memory is checked here: an empty block has an index too.
  if (rBlock.m_puwDPM == nullptr && !Check(rBlock, 0, false)) return -1;
  return static_cast<int32_t>(rBlock.m_ulStart);
}
