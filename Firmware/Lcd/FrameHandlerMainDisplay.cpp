/*
 * Fills in the dialog texts and carries out the selections that assign exchanged Sercos devices.
 * For frames 101 and 102 the information block takes the base class's lines and replaces the
 * [[...]] markers with values of one configured device and one candidate from the replacement
 * manager's two lists. Enter acts on the selector position: it opens another frame, goes back,
 * steps to the next candidate, confirms the pair or stops the replacement. Text and confirmation
 * find the pair through two indices in CL_InfoTextFDR. The blocks need their manager before frame
 * 101 can show values.
 */
#include "FrameHandlerMainDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "FastDeviceReplacementManager.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Lcd.h"
#include "LcdNeighbours.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"

// Hook through which CL_SelectionFDR::Enter saves a confirmed serial number. It can be null, so
// Enter checks it right before the call.
GLOBAL_SEAM_DEFINE(CL_LcdNeighbours, m_pfnSysSaveParByLogAddr, "parameter store of the main component", 8,
                   E_SeamNeed::AtBootEnd);

namespace {

// Reports the place of a failed check and turns it into the error code the caller returns. Callers
// pass __LINE__ of the check itself, so two checks in one method can be told apart.
int InternalError(const char* pcFunction, int lLine) {
  CL_GlobalDebug::InsertMsgInternalSoftwareError(pcFunction, lLine);
  return ERR_LCD_INTERNAL_NULLPOINTER;
}

// One row of a replacement table. pcName must not be empty: a match of length 0 would never move
// the scan forward.
struct S_Placeholder {
  const char* pcName;
  std::string sValue;
};

// Replaces every known placeholder in one scan: a replaced value is never
// searched again, so a name or serial number holding a placeholder is
// shown as written.
void ReplacePlaceholders(std::string& sLine, const std::vector<S_Placeholder>& vTable) {
  std::string sOut;
  size_t at = 0;
  while (at < sLine.size()) {
    bool bHit = false;
    // The first row that matches at this position wins. With "Dev [[x/y]]" and the value "2/5",
    // four characters are copied singly, then the marker matches at 4, "2/5" is appended and the
    // scan jumps by 7 to 11, the end: "Dev 2/5".
    for (const S_Placeholder& p : vTable) {
      const size_t n = strlen(p.pcName);
      // compare() shortens the range at the end of the line, so a marker cut off there, such as
      // "[[x", does not match and is copied as plain text.
      if (sLine.compare(at, n, p.pcName) == 0) {
        sOut += p.sValue;
        at += n;
        bHit = true;
        break;
      }
    }
    if (!bHit) sOut += sLine[at++];
  }
  sLine.swap(sOut);
}

// The dialog's block behind the selection list of frame 101 or 102.
CL_InfoTextFDR* FdrBlock(CL_InfoText* p) { return dynamic_cast<CL_InfoTextFDR*>(p); }

}  // namespace

// --- Information block of frames 101 and 102 --------------------------------

int CL_InfoTextFDR::GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL& bWrapLines,
                            BOOL bKeepPlaceholders) {
  if (lFrameId == 0 || pLines == nullptr) return ERR_LCD_WRONG_PARAMETER;
  // The caller's vector may already hold lines; only those appended from here on have their
  // markers replaced.
  const size_t ulFirst = pLines->size();
  const int r = CL_InfoText::GetText(lLanguageId, lFrameId, pLines, bWrapLines, bKeepPlaceholders);
  if (r != 0) return r;
  // Raw texts need no device, so this return comes before the checks and works without a manager.
  // bWrapLines then stays as the base class left it.
  if (bKeepPlaceholders) return 0;
  CL_FastDeviceReplacementManager* pM = m_pFDRManager;
  // A missing manager gives null lists, so the one check below covers the manager, the lists, both
  // indices and both entries. An empty list fails it too, as index 0 is not below size 0.
  std::vector<CL_SercosDevice*>* pLog = pM != nullptr ? pM->GetUnconnectedDevicesLog() : nullptr;
  std::vector<S_FDRDevicePhy>* pPhy = pM != nullptr ? pM->GetUnconnectedDevicesPhy() : nullptr;
  if (m_pLcd == nullptr || pLog == nullptr || pPhy == nullptr || ulCurrentDevLog >= pLog->size() ||
      (*pLog)[ulCurrentDevLog] == nullptr || ulCurrentDevPhy >= pPhy->size() ||
      (*pPhy)[ulCurrentDevPhy].pSlave == nullptr)
    return InternalError("CL_InfoTextFDR::GetText", __LINE__);
  CL_SercosDevice* pDevice = (*pLog)[ulCurrentDevLog];
  const S_FDRDevicePhy& phy = (*pPhy)[ulCurrentDevPhy];
  const char* pcName = pDevice->LeseName(pDevice->GibStLogAdr());
  // One byte longer than the stored array and zeroed, so the text ends even when the serial number
  // fills the whole array without a terminator.
  char acSerial[sizeof phy.acSerialNumber + 1] = {};
  memcpy(acSerial, phy.acSerialNumber, sizeof phy.acSerialNumber);
  // The first row is the progress of the dialog: current device 2 of 5 to replace gives "2/5". A
  // device without a name gets an empty text, because std::string must not be built from a null
  // pointer.
  const std::vector<S_Placeholder> vTable = {
      {"[[x/y]]", std::to_string(pM->GetCurrentDevice()) + "/" + std::to_string(pM->GetDevicesToReplace())},
      {"[[TAddr]]", std::to_string(phy.pSlave->m_uwTopologicalAddress)},
      {"[[log.device]]", pcName != nullptr ? pcName : ""},
      {"[[SNRC]]", acSerial},
  };
  for (size_t i = ulFirst; i < pLines->size(); ++i) ReplacePlaceholders((*pLines)[i], vTable);
  // The dialog's own flag overrides the base class's answer, so the same block is shown cut in
  // frame 101 and wrapped in frame 102.
  bWrapLines = m_bWrapLines;
  return 0;
}

// --- Selection lists --------------------------------------------------------

void CL_SelectionFDR::InsertSelectionEntries() {
  // The order is that of the DISPLAY_SELECTIONPOS_SELECTIONFDR_ constants: allow and cancel are 0
  // because Enter handles them, more leads to 102 and exit to 103. Moving an entry means changing
  // its constant as well.
  m_vectorOfSelectionEntries.insert(m_vectorOfSelectionEntries.end(),
                                    {0, 0, DISPLAY_FRAMEID_FDRVERBOSE, DISPLAY_FRAMEID_FDREXIT});
}
void CL_SelectionFDRExit::InsertSelectionEntries() {
  // Neither entry leads to a frame: Enter goes back at position 0 and stops the replacement at
  // position 1.
  m_vectorOfSelectionEntries.insert(m_vectorOfSelectionEntries.end(), {0, 0});
}
void CL_SelectionFDRStart::InsertSelectionEntries() {
  // Position 0 declines and is handled in Enter; position 1 leads to frame 101 through the base
  // class.
  m_vectorOfSelectionEntries.insert(m_vectorOfSelectionEntries.end(), {0, DISPLAY_FRAMEID_FDR});
}
void CL_SelectionFDRVerbose::InsertSelectionEntries() { m_vectorOfSelectionEntries.push_back(0); }

int CL_SelectionFDR::GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines,
                             BOOL bKeepPlaceholders, BOOL bDecorate) {
  if (lFrameId == 0 || pLines == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pInfoText == nullptr) return InternalError("CL_SelectionFDR::GetText", __LINE__);
  const size_t ulFirst = pLines->size();
  const int r = CL_Selection::GetText(lLanguageId, lFrameId, pLines, bKeepPlaceholders, bDecorate);
  if (r != 0) return r;
  if (bKeepPlaceholders) return 0;
  CL_InfoTextFDR* pInfo = FdrBlock(m_pInfoText);
  if (pInfo == nullptr || pInfo->GetFDRManager() == nullptr ||
      pInfo->GetFDRManager()->GetUnconnectedDevicesPhy() == nullptr)
    return InternalError("CL_SelectionFDR::GetText", __LINE__);
  // The marker is replaced by nothing, so it vanishes from the entry while the text around it
  // stays.
  const std::vector<S_Placeholder> vTable = {{"[[overflowsym]]", ""}};
  for (size_t i = ulFirst; i < pLines->size(); ++i) ReplacePlaceholders((*pLines)[i], vTable);
  return 0;
}

int CL_SelectionFDRExit::GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines,
                                 BOOL bKeepPlaceholders, BOOL bDecorate) {
  return CL_Selection::GetText(lLanguageId, lFrameId, pLines, bKeepPlaceholders, bDecorate);
}
int CL_SelectionFDRStart::GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines,
                                  BOOL bKeepPlaceholders, BOOL bDecorate) {
  return CL_Selection::GetText(lLanguageId, lFrameId, pLines, bKeepPlaceholders, bDecorate);
}
int CL_SelectionFDRVerbose::GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines,
                                    BOOL bKeepPlaceholders, BOOL bDecorate) {
  return CL_Selection::GetText(lLanguageId, lFrameId, pLines, bKeepPlaceholders, bDecorate);
}

// Lets the base class follow the entry first, which opens frame 101 for position 1, and then
// handles the refusal at position 0 by stopping the replacement.
int CL_SelectionFDRStart::Enter(CL_Frame* pCurrent) {
  if (pCurrent == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pLcd == nullptr || m_pLcd->GetCurrentFrame() == nullptr)
    return InternalError("CL_SelectionFDRStart::Enter", __LINE__);
  const int r = CL_Selection::Enter(pCurrent);
  // An entry with value 0 has no frame to enter. That result is expected here and must not end the
  // method before the position is looked at.
  if (r != 0 && r != ERR_LCD_FRAME_NO_SELECTION_TO_ENTER) return r;
  if (m_lSelectorPosition == DISPLAY_SELECTIONPOS_SELECTIONFDRSTART_NO) {
    auto* pInfo = dynamic_cast<CL_InfoTextFDRStart*>(m_pInfoText);
    if (pInfo == nullptr || pInfo->GetFDRManager() == nullptr)
      return InternalError("CL_SelectionFDRStart::Enter", __LINE__);
    return pInfo->GetFDRManager()->StopFDR(1, 1, 0);
  }
  return r;
}

// Unlike the other lists, this one calls the base class only for the entries that lead to a frame.
// Allow and cancel change the device pair and show the current frame again.
int CL_SelectionFDR::Enter(CL_Frame* pCurrent) {
  if (pCurrent == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pLcd == nullptr || m_pLcd->GetCurrentFrame() == nullptr)
    return InternalError("CL_SelectionFDR::Enter", __LINE__);
  CL_InfoTextFDR* pInfo = FdrBlock(m_pInfoText);
  switch (m_lSelectorPosition) {
    case DISPLAY_SELECTIONPOS_SELECTIONFDR_ALLOW: {
      CL_FastDeviceReplacementManager* pM = pInfo != nullptr ? pInfo->GetFDRManager() : nullptr;
      std::vector<CL_SercosDevice*>* pLog = pM != nullptr ? pM->GetUnconnectedDevicesLog() : nullptr;
      std::vector<S_FDRDevicePhy>* pPhy = pM != nullptr ? pM->GetUnconnectedDevicesPhy() : nullptr;
      if (pM == nullptr || pM->GetWaitSemaphore() == nullptr || pLog == nullptr || pPhy == nullptr ||
          pInfo->ulCurrentDevLog >= pLog->size() || pInfo->ulCurrentDevPhy >= pPhy->size())
        return InternalError("CL_SelectionFDR::Enter", __LINE__);
      CL_SercosDevice* pDevice = (*pLog)[pInfo->ulCurrentDevLog];
      S_FDRDevicePhy& phy = (*pPhy)[pInfo->ulCurrentDevPhy];
      if (pDevice == nullptr || phy.pSlave == nullptr) return InternalError("CL_SelectionFDR::Enter", __LINE__);
      // The field is cleared first so that no tail of a longer old number remains. strnlen stops
      // at the end of the source array, and n - 1 keeps the last byte as terminator; a longer
      // number is cut.
      constexpr size_t n = sizeof pDevice->m_szConfiguredSerialNumber;
      memset(pDevice->m_szConfiguredSerialNumber, 0, n);
      memcpy(pDevice->m_szConfiguredSerialNumber, phy.acSerialNumber,
             std::min(strnlen(phy.acSerialNumber, sizeof phy.acSerialNumber), n - 1));
      if (CL_LcdNeighbours::m_pfnSysSaveParByLogAddr == nullptr)
        return InternalError("CL_SelectionFDR::Enter", __LINE__);
      // A local copy of the device's address, so setting the parameter number here does not alter
      // the device's own address.
      S_LogicalAddress stPar = pDevice->GibStLogAdr();
      stPar.ulParameterId = kFdrSerialNumberParameter;
      const int rSave = CL_LcdNeighbours::m_pfnSysSaveParByLogAddr(&stPar);
      // The lists are changed only after the save succeeded. On an error the pair keeps its place
      // and can be confirmed again.
      if (rSave != 0) return rSave;
      // Both halves of the pair leave their lists together. The reference phy points into the
      // second list and must not be used after its erase.
      pLog->erase(pLog->begin() + static_cast<std::ptrdiff_t>(pInfo->ulCurrentDevLog));
      pPhy->erase(pPhy->begin() + static_cast<std::ptrdiff_t>(pInfo->ulCurrentDevPhy));
      // The old indices may lie past the end of the shortened lists, so the next pair starts at
      // the front of both.
      pInfo->ulCurrentDevLog = 0;
      pInfo->ulCurrentDevPhy = 0;
      // Moves the counter shown for [[x/y]], for example from "1/3" to "2/3".
      pM->SetCurrentDevice(pM->GetCurrentDevice() + 1);
      m_pLcd->GetCurrentFrame()->ResetViewPosition();
      // The configured devices decide whether the dialog goes on: while one is left the frame is
      // shown with the next pair, otherwise the replacement is stopped.
      if (!pLog->empty()) return m_pLcd->ShowCurrentFrame();
      return pM->StopFDR(1, 0, 0);
    }
    case DISPLAY_SELECTIONPOS_SELECTIONFDR_CANCEL: {
      CL_FastDeviceReplacementManager* pM = pInfo != nullptr ? pInfo->GetFDRManager() : nullptr;
      std::vector<S_FDRDevicePhy>* pPhy = pM != nullptr ? pM->GetUnconnectedDevicesPhy() : nullptr;
      if (pPhy == nullptr) return InternalError("CL_SelectionFDR::Enter", __LINE__);
      // Rejects only the candidate; the configured device stays. With three candidates index 2
      // becomes 3 and wraps to 0, and with an empty list the index also ends at 0.
      ++pInfo->ulCurrentDevPhy;
      if (pInfo->ulCurrentDevPhy >= pPhy->size()) pInfo->ulCurrentDevPhy = 0;
      m_pLcd->GetCurrentFrame()->ResetViewPosition();
      return m_pLcd->ShowCurrentFrame();
    }
    case DISPLAY_SELECTIONPOS_SELECTIONFDR_MORE: {
      if (pInfo == nullptr) return InternalError("CL_SelectionFDR::Enter", __LINE__);
      // Set before the frame is entered, because frame 102 reads the flag from this shared block
      // when it fetches its text.
      pInfo->m_bWrapLines = 1;
      const int r = CL_Selection::Enter(pCurrent);
      return r == ERR_LCD_FRAME_NO_SELECTION_TO_ENTER ? 0 : r;
    }
    case DISPLAY_SELECTIONPOS_SELECTIONFDR_EXIT: {
      const int r = CL_Selection::Enter(pCurrent);
      return r == ERR_LCD_FRAME_NO_SELECTION_TO_ENTER ? 0 : r;
    }
    // Also reached when nothing is selected, as the selector position starts at -1.
    default:
      return 0;
  }
}

int CL_SelectionFDRVerbose::Enter(CL_Frame* pCurrent) {
  if (pCurrent == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pLcd == nullptr || m_pLcd->GetCurrentFrame() == nullptr || m_pInfoText == nullptr)
    return InternalError("CL_SelectionFDRVerbose::Enter", __LINE__);
  const int r = CL_Selection::Enter(pCurrent);
  if (r != 0 && r != ERR_LCD_FRAME_NO_SELECTION_TO_ENTER) return r;
  if (m_lSelectorPosition != DISPLAY_SELECTIONPOS_SELECTIONFDRVERBOSE_BACK) return r;
  CL_InfoTextFDR* pInfo = FdrBlock(m_pInfoText);
  CL_Frame* pFrame = m_pLcd->GetCurrentFrame();
  if (pInfo == nullptr || pFrame->GetPreviousFrame() == nullptr)
    return InternalError("CL_SelectionFDRVerbose::Enter", __LINE__);
  // Cleared before going back, so that frame 101 shows the shared block unwrapped again.
  pInfo->m_bWrapLines = 0;
  return pFrame->Return();
}

int CL_SelectionFDRExit::Enter(CL_Frame* pCurrent) {
  if (pCurrent == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pLcd == nullptr || m_pLcd->GetCurrentFrame() == nullptr)
    return InternalError("CL_SelectionFDRExit::Enter", __LINE__);
  const int r = CL_Selection::Enter(pCurrent);
  if (r != 0 && r != ERR_LCD_FRAME_NO_SELECTION_TO_ENTER) return r;
  switch (m_lSelectorPosition) {
    case DISPLAY_SELECTIONPOS_SELECTIONFDREXIT_CANCEL: {
      CL_Frame* pFrame = m_pLcd->GetCurrentFrame();
      // Going back needs the frame this one was entered from. The constructor creates the frames
      // without one.
      if (pFrame->GetPreviousFrame() == nullptr) return InternalError("CL_SelectionFDRExit::Enter", __LINE__);
      return pFrame->Return();
    }
    // Giving up is confirmed: the same StopFDR call as for a refusal in frame 104.
    case 1: {
      auto* pInfo = dynamic_cast<CL_InfoTextFDRExit*>(m_pInfoText);
      if (pInfo == nullptr || pInfo->GetFDRManager() == nullptr)
        return InternalError("CL_SelectionFDRExit::Enter", __LINE__);
      return pInfo->GetFDRManager()->StopFDR(1, 1, 0);
    }
    default:
      return r;
  }
}

// --- The main display's frames ----------------------------------------------

CL_FrameHandlerMainDisplay::CL_FrameHandlerMainDisplay(CL_Lcd* pLcd) : CL_FrameHandler(pLcd) {
  // Each block and list is created before the frame that receives its raw pointer, and a frame is
  // registered under the id used in the selection lists.
  try {
    m_pInfoStart = std::make_unique<CL_InfoTextFDRStart>(pLcd);
    m_pSelStart = std::make_unique<CL_SelectionFDRStart>(pLcd, this);
    m_pFrames[0] = std::make_unique<CL_Frame>(m_pInfoStart.get(), m_pSelStart.get(), nullptr, pLcd);
    AddFrame(DISPLAY_FRAMEID_FDRSTART, m_pFrames[0].get());
    m_pInfoFdr = std::make_unique<CL_InfoTextFDR>(pLcd, 0);
    m_pSelFdr = std::make_unique<CL_SelectionFDR>(pLcd, this);
    m_pFrames[1] = std::make_unique<CL_Frame>(m_pInfoFdr.get(), m_pSelFdr.get(), nullptr, pLcd);
    AddFrame(DISPLAY_FRAMEID_FDR, m_pFrames[1].get());
    m_pSelVerbose = std::make_unique<CL_SelectionFDRVerbose>(pLcd, this);
    // Takes the block of frame 101 rather than one of its own, so both frames show the same pair
    // and a changed index or wrap flag counts for both.
    m_pFrames[2] = std::make_unique<CL_Frame>(m_pInfoFdr.get(), m_pSelVerbose.get(), nullptr, pLcd);
    AddFrame(DISPLAY_FRAMEID_FDRVERBOSE, m_pFrames[2].get());
    m_pInfoExit = std::make_unique<CL_InfoTextFDRExit>(pLcd, 0);
    m_pSelExit = std::make_unique<CL_SelectionFDRExit>(pLcd, this);
    m_pFrames[3] = std::make_unique<CL_Frame>(m_pInfoExit.get(), m_pSelExit.get(), nullptr, pLcd);
    AddFrame(DISPLAY_FRAMEID_FDREXIT, m_pFrames[3].get());
    // Without a display the frames are still created and registered, but none becomes current.
    if (pLcd != nullptr) {
      pLcd->SetCurrentFrame(m_pFrames[0].get());
      pLcd->ShowCurrentFrame();
    }
  } catch (const std::exception& e) {
    // The exception ends here, so the object still counts as constructed and keeps the frames
    // registered up to that point.
    printf("%s\n", e.what());
    fflush(stdout);
  }
}

CL_FrameHandlerMainDisplay::~CL_FrameHandlerMainDisplay() = default;
