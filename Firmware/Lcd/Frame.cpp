#include "Frame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "GlobalDebug.h"
#include "LanguageHandler.h"
#include "Lcd.h"
#include "XmlLanguageReader.h"

namespace {

constexpr int kDebugComponent = 53, kDebugModule = 1;

int InternalError(const char* pcFunction, int lLine) {
  CL_GlobalDebug::InsertMsgInternalSoftwareError(pcFunction, lLine);
  return ERR_LCD_INTERNAL_NULLPOINTER;
}

// One line of a debug report: on the console, or into the debug log while
// it is switched on.
void Report(int32_t lToLog, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
void Report(int32_t lToLog, const char* pcFormat, ...) {
  char ac[256];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  if (lToLog == 0) {
    fputs(ac, stdout);
    fflush(stdout);
  } else if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 0, __LINE__, "%s", ac);
  }
}

std::string Indent(uint32_t ulIndent) { return std::string(4u * std::min<uint32_t>(ulIndent, 16), ' '); }

}  // namespace

// --- Information block ------------------------------------------------------

int CL_InfoText::GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL& bWrapLines,
                         BOOL) {
  if (pLines == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pLcd == nullptr || m_pLcd->GetXmlLanguageReader() == nullptr)
    return InternalError("CL_InfoText::GetText", __LINE__);
  bWrapLines = 0;
  return m_pLcd->GetXmlLanguageReader()->GetInfoText(lFrameId, lLanguageId, pLines);
}

int CL_InfoText::ShowDebugInfo(int32_t lToLog, uint32_t ulIndent) {
  const std::string s = Indent(ulIndent);
  Report(lToLog, "%sCL_InfoText::ShowDebugInfo():\n", s.c_str());
  Report(lToLog, "%sm_pLcd=%p\n", s.c_str(), static_cast<void*>(m_pLcd));
  return 0;
}

// --- Selection list ---------------------------------------------------------

CL_Selection::CL_Selection(CL_Lcd* pLcd, CL_FrameHandler* pFrameHandler)
    : m_lSelectorPosition(0), m_pLcd(pLcd), m_pFrameHandler(pFrameHandler) {}

int CL_Selection::SetSelectorPosition(int32_t lPosition) {
  m_lSelectorPosition = lPosition < 0 ? -1 : lPosition;
  return 0;
}

int32_t CL_Selection::GetSelectorPosition() { return m_lSelectorPosition; }

int CL_Selection::Down() {
  if (m_lSelectorPosition == -1) return ERR_LCD_SELECTION_NOCURRENTSELECTION;
  ++m_lSelectorPosition;
  return 0;
}

int CL_Selection::Up() {
  if (m_lSelectorPosition == -1) return ERR_LCD_SELECTION_NOCURRENTSELECTION;
  if (m_lSelectorPosition > 0) --m_lSelectorPosition;
  return 0;
}

int32_t CL_Selection::GetSelectionEntryCount() { return static_cast<int32_t>(m_vectorOfSelectionEntries.size()); }

int CL_Selection::SetSelectionEntry(int32_t lIndex, int32_t lFrameId) {
  if (lFrameId <= 0) return ERR_LCD_WRONG_PARAMETER;
  if (lIndex < 0 || lIndex >= GetSelectionEntryCount()) return ERR_LCD_SELECTION_INVALID_ENTRY;
  m_vectorOfSelectionEntries[static_cast<size_t>(lIndex)] = lFrameId;
  return 0;
}

int CL_Selection::GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL,
                          BOOL bDecorate) {
  if (pLines == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pLcd == nullptr || m_pLcd->GetXmlLanguageReader() == nullptr)
    return InternalError("CL_Selection::GetText", __LINE__);
  const CL_XmlLanguageReader* pReader = m_pLcd->GetXmlLanguageReader();
  int r = 0;
  for (size_t k = 0; k < m_vectorOfSelectionEntries.size(); ++k) {
    std::string sText;
    const int32_t lValue = m_vectorOfSelectionEntries[k];
    const int rRead = lValue == 0
                          ? pReader->GetSelectionEntryText(lFrameId, lLanguageId, static_cast<int32_t>(k), &sText)
                          : pReader->GetFrameText(lValue, lLanguageId, &sText);
    if (rRead != 0) {
      sText.clear();
      r = rRead;
    }
    if (bDecorate) sText.insert(0, static_cast<int32_t>(k) == m_lSelectorPosition ? "> " : "  ");
    pLines->push_back(sText);
  }
  return r;
}

int CL_Selection::Enter(CL_Frame* pCurrent) {
  if (m_pLcd == nullptr || m_pLcd->GetFrameHandler() == nullptr) return InternalError("CL_Selection::Enter", __LINE__);
  if (m_lSelectorPosition == -1) return ERR_LCD_SELECTION_NOCURRENTSELECTION;
  if (m_lSelectorPosition >= GetSelectionEntryCount()) return ERR_LCD_SELECTION_INVALID_ENTRY;
  const int32_t lValue = m_vectorOfSelectionEntries[static_cast<size_t>(m_lSelectorPosition)];
  if (lValue == 0) return ERR_LCD_FRAME_NO_SELECTION_TO_ENTER;
  CL_Frame* pNext = nullptr;
  if (m_pLcd->GetFrameHandler()->GetFrame(lValue, &pNext) != 0 || pNext == nullptr)
    return ERR_LCD_SELECTION_INVALID_ENTRY;
  pNext->SetPreviousFrame(pCurrent);
  m_pLcd->SetCurrentFrame(pNext);
  pNext->ResetViewPosition();
  return m_pLcd->ShowCurrentFrame();
}

int CL_Selection::ShowDebugInfo(int32_t lToLog, uint32_t ulIndent) {
  const std::string s = Indent(ulIndent);
  Report(lToLog, "%sCL_Selection::ShowDebugInfo():\n", s.c_str());
  Report(lToLog, "%sm_lSelectorPosition=%d\n", s.c_str(), m_lSelectorPosition);
  Report(lToLog, "%sm_vectorOfSelectionEntries=%p\n", s.c_str(), static_cast<void*>(&m_vectorOfSelectionEntries));
  ShowVectorOfINT32(&m_vectorOfSelectionEntries, lToLog, ulIndent + 1);
  Report(lToLog, "%sm_pLcd=%p\n", s.c_str(), static_cast<void*>(m_pLcd));
  Report(lToLog, "%sm_pInfoText=%p\n", s.c_str(), static_cast<void*>(m_pInfoText));
  Report(lToLog, "%sm_pFrameHandler=%p\n", s.c_str(), static_cast<void*>(m_pFrameHandler));
  return 0;
}

// --- Frame ------------------------------------------------------------------

CL_Frame::CL_Frame(CL_InfoText* pInfo, CL_Selection* pSelection, CL_Frame* pPrevious, CL_Lcd* pLcd)
    : m_pvOutput(new std::vector<std::string>()),
      m_pSelection(pSelection),
      m_pInfoText(pInfo),
      m_pPreviousFrame(pPrevious),
      m_pLcd(pLcd) {
  if (m_pSelection != nullptr) m_pSelection->SetInfoText(pInfo);
}

CL_Frame::~CL_Frame() { delete m_pvOutput; }

uint32_t CL_Frame::LastIndex(const std::vector<std::string>* pLines) {
  return pLines == nullptr || pLines->empty() ? 0 : static_cast<uint32_t>(pLines->size() - 1);
}

int CL_Frame::GetWrappedLinesCount(std::vector<std::string>* pLines, uint32_t ulWidth, uint32_t) {
  if (pLines == nullptr || ulWidth == 0) return ERR_LCD_WRONG_PARAMETER;
  size_t n = 0;
  for (const std::string& s : *pLines) n += (s.size() + ulWidth - 1) / ulWidth;
  return static_cast<int>(n);
}

int CL_Frame::GetWrappedLinesCount(std::vector<std::string>* pLines, uint32_t ulWidth) {
  return GetWrappedLinesCount(pLines, ulWidth, LastIndex(pLines));
}

int CL_Frame::GetLongestLineWidth(std::vector<std::string>* pLines) {
  if (pLines == nullptr) return ERR_LCD_WRONG_PARAMETER;
  size_t n = 0;
  for (const std::string& s : *pLines) n = std::max(n, s.size());
  return static_cast<int>(n);
}

int CL_Frame::WrapLines1(std::vector<std::string>* pLines, uint32_t ulWidth, uint32_t) {
  if (pLines == nullptr || ulWidth == 0) return ERR_LCD_WRONG_PARAMETER;
  for (size_t i = 0; i < pLines->size(); ++i) {
    if ((*pLines)[i].size() <= ulWidth) continue;
    const std::string s = (*pLines)[i];
    std::vector<std::string> chunks;
    for (size_t at = 0; at < s.size(); at += ulWidth) chunks.push_back(s.substr(at, ulWidth));
    (*pLines)[i] = chunks[0];
    pLines->insert(pLines->begin() + static_cast<std::ptrdiff_t>(i) + 1, chunks.begin() + 1, chunks.end());
    i += chunks.size() - 1;
  }
  return 0;
}

int CL_Frame::WrapLines1(std::vector<std::string>* pLines, uint32_t ulWidth) {
  return WrapLines1(pLines, ulWidth, LastIndex(pLines));
}

int CL_Frame::WrapLines2(std::vector<std::string>* pLines, uint32_t ulSelectionCount, uint32_t ulLast) {
  if (pLines == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pvOutput == nullptr || m_pLcd == nullptr) return InternalError("CL_Frame::WrapLines2", __LINE__);
  const uint32_t n = m_pLcd->GetNumberOfLines();
  const uint32_t w = m_pLcd->GetLineWidth();
  if (w == 0) return ERR_LCD_WRONG_PARAMETER;
  const int lWrapped = GetWrappedLinesCount(pLines, w);
  const size_t ulAfter = pLines->empty() || ulLast >= pLines->size() ? 0 : pLines->size() - 1 - ulLast;
  const bool bScroll = static_cast<size_t>(n) < static_cast<size_t>(lWrapped) + ulAfter + ulSelectionCount;
  const uint32_t ulWidth = bScroll && w > 2 ? w - 2 : w;
  return WrapLines1(pLines, ulWidth, ulLast);
}

int CL_Frame::WrapLines2(std::vector<std::string>* pLines, uint32_t ulSelectionCount) {
  return WrapLines2(pLines, ulSelectionCount, LastIndex(pLines));
}

int CL_Frame::GenerateOutput(BOOL bKeepPlaceholders, BOOL bDecorate) {
  if (m_pvOutput == nullptr || m_pLcd == nullptr || m_pLcd->GetLanguageHandler() == nullptr ||
      m_pLcd->GetLanguageHandler()->GetLanguage() == nullptr)
    return InternalError("CL_Frame::GenerateOutput", __LINE__);
  const int32_t lLanguageId = m_pLcd->GetLanguageHandler()->GetLanguage()->lLanguageId;
  m_pvOutput->clear();
  BOOL bWrap = 0;
  if (m_pInfoText != nullptr) {
    int r = m_pInfoText->GetText(lLanguageId, m_lFrameId, m_pvOutput, bWrap, bKeepPlaceholders);
    if (r != 0) return r;
    const int32_t c = m_pSelection != nullptr ? m_pSelection->GetSelectionEntryCount() : 0;
    if (bWrap) {
      r = WrapLines2(m_pvOutput, static_cast<uint32_t>(std::max<int32_t>(c, 0)));
      if (r != 0) return r;
    }
  }
  if (m_pSelection == nullptr) return 0;
  const int32_t n = static_cast<int32_t>(m_pLcd->GetNumberOfLines());
  const int32_t s = static_cast<int32_t>(m_pvOutput->size());
  const int32_t d = n - s - 1;
  m_pSelection->SetSelectorPosition(m_lViewPosition + (d < 0 ? d : 0) + m_lSelectorOffset);
  return m_pSelection->GetText(lLanguageId, m_lFrameId, m_pvOutput, bKeepPlaceholders, bDecorate);
}

int CL_Frame::Show(BOOL bKeepPlaceholders, BOOL bDecorate, BOOL bToDisplay) {
  if (m_pLcd == nullptr || m_pvOutput == nullptr) return InternalError("CL_Frame::Show", __LINE__);
  const int r = GenerateOutput(bKeepPlaceholders, bDecorate);
  if (r != 0) return r;
  const size_t n = m_pLcd->GetNumberOfLines();
  const size_t w = m_pLcd->GetLineWidth();
  std::vector<std::string>& v = *m_pvOutput;
  const size_t s = v.size();
  const bool bScroll = s > n;
  const size_t e = bScroll && w >= 2 ? w - 2 : w;
  if (bDecorate && s > 0) {
    for (std::string& line : v) {
      if (line.size() > e) line = line.substr(0, e >= 2 ? e - 2 : 0) + std::string(e >= 2 ? 2 : e, '.');
      if (line.size() < e) line.append(e - line.size(), ' ');
    }
    if (bScroll) {
      const size_t view = static_cast<size_t>(std::max<int32_t>(m_lViewPosition, 0));
      if (view > 0) {
        if (view < s) v[view] += " ^";
        if (view + 1 < s) v[view + 1] += " |";
      }
      if (view + n < s && n >= 2) {
        v[view + n - 2] += " |";
        v[view + n - 1] += " v";
      }
      for (std::string& line : v)
        if (line.size() < e + 2) line += "  ";
    }
  }
  if (!bToDisplay) return 0;
  return m_pLcd->SetDisplayOutput(m_pvOutput, static_cast<uint32_t>(std::max<int32_t>(m_lViewPosition, 0)),
                                  static_cast<uint32_t>(n));
}

int CL_Frame::ScrollDown(BOOL bKeepPlaceholders, BOOL bDecorate, BOOL bToDisplay) {
  if (m_pLcd == nullptr || m_pvOutput == nullptr) return InternalError("CL_Frame::ScrollDown", __LINE__);
  const int32_t s = static_cast<int32_t>(m_pvOutput->size());
  const int32_t n = static_cast<int32_t>(m_pLcd->GetNumberOfLines());
  const int32_t c = m_pSelection != nullptr ? m_pSelection->GetSelectionEntryCount() : 0;
  if (m_lViewPosition < s - n)
    ++m_lViewPosition;
  else if (m_lViewPosition == 0 && m_lSelectorOffset + 1 < c)
    ++m_lSelectorOffset;
  return Show(bKeepPlaceholders, bDecorate, bToDisplay);
}

int CL_Frame::ScrollUp(BOOL bKeepPlaceholders, BOOL bDecorate, BOOL bToDisplay) {
  if (m_lViewPosition > 0)
    --m_lViewPosition;
  else if (m_lSelectorOffset > 0)
    --m_lSelectorOffset;
  return Show(bKeepPlaceholders, bDecorate, bToDisplay);
}

int CL_Frame::ResetViewPosition() {
  m_lViewPosition = 0;
  m_lSelectorOffset = 0;
  if (m_pSelection != nullptr) m_pSelection->SetSelectorPosition(0);
  return 0;
}

int CL_Frame::Enter(CL_Frame* pCurrent) {
  if (m_pSelection == nullptr) return ERR_LCD_FRAME_NO_SELECTION_TO_ENTER;
  return m_pSelection->Enter(pCurrent);
}

int CL_Frame::Return() {
  if (m_pLcd == nullptr) return InternalError("CL_Frame::Return", __LINE__);
  if (m_pPreviousFrame == nullptr) return ERR_LCD_FRAME_NO_PREVIOUS_FRAME;
  m_pLcd->SetCurrentFrame(m_pPreviousFrame);
  m_pPreviousFrame->ResetViewPosition();
  return m_pLcd->ShowCurrentFrame();
}

int CL_Frame::ShowDebugInfo(int32_t lToLog, uint32_t ulIndent) {
  const std::string s = Indent(ulIndent);
  Report(lToLog, "%sCL_Frame::ShowDebugInfo():\n", s.c_str());
  Report(lToLog, "%sm_lFrameId=%d\n", s.c_str(), m_lFrameId);
  Report(lToLog, "%sm_pvOutput=%p\n", s.c_str(), static_cast<void*>(m_pvOutput));
  ShowVectorOfString(m_pvOutput, lToLog, ulIndent + 1);
  Report(lToLog, "%sm_lViewPosition=%d\n", s.c_str(), m_lViewPosition);
  Report(lToLog, "%sm_pSelection=%p\n", s.c_str(), static_cast<void*>(m_pSelection));
  if (m_pSelection != nullptr) m_pSelection->ShowDebugInfo(lToLog, ulIndent + 1);
  Report(lToLog, "%sm_pInfoText=%p\n", s.c_str(), static_cast<void*>(m_pInfoText));
  if (m_pInfoText != nullptr) m_pInfoText->ShowDebugInfo(lToLog, ulIndent + 1);
  Report(lToLog, "%sm_pPreviousFrame=%p\n", s.c_str(), static_cast<void*>(m_pPreviousFrame));
  Report(lToLog, "%sm_pLcd=%p\n", s.c_str(), static_cast<void*>(m_pLcd));
  return 0;
}

// --- Frame handler ----------------------------------------------------------

CL_FrameHandler::CL_FrameHandler(CL_Lcd*) : m_pMapFrames(new std::map<int32_t, CL_Frame*>()) {}

CL_FrameHandler::~CL_FrameHandler() { delete m_pMapFrames; }

int CL_FrameHandler::AddFrame(int32_t lId, CL_Frame* pFrame) {
  if (lId < 1 || pFrame == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pMapFrames == nullptr) return InternalError("CL_FrameHandler::AddFrame", __LINE__);
  if (!m_pMapFrames->emplace(lId, pFrame).second) return ERR_LCD_FRAME_ALREADY_REGISTERED;
  pFrame->SetFrameId(lId);
  return 0;
}

int CL_FrameHandler::GetFrame(int32_t lId, CL_Frame** ppFrame) {
  if (lId < 1 || ppFrame == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pMapFrames == nullptr) return InternalError("CL_FrameHandler::GetFrame", __LINE__);
  const auto it = m_pMapFrames->find(lId);
  if (it == m_pMapFrames->end()) return ERR_LCD_FRAME_NOT_FOUND;
  *ppFrame = it->second;
  return 0;
}

int CL_FrameHandler::GetFrameIds(std::vector<int32_t>* pIds, int32_t lSort) {
  if (pIds == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (m_pMapFrames == nullptr) return InternalError("CL_FrameHandler::GetFrameIds", __LINE__);
  pIds->clear();
  for (const auto& entry : *m_pMapFrames) pIds->push_back(entry.first);
  if (lSort != 0) std::sort(pIds->begin(), pIds->end());
  return 0;
}

// --- Debug lists ------------------------------------------------------------

int ShowVectorOfString(std::vector<std::string>* pVector, int32_t lToLog, uint32_t ulIndent) {
  if (pVector == nullptr) {
    Report(lToLog, "Wrong parameter! pvstrVector == NULL!\n");
    return -1;
  }
  const std::string s = Indent(ulIndent);
  for (size_t i = 0; i < pVector->size(); ++i)
    Report(lToLog, "%spvstrVector at pos %d = \"%s\";\n", s.c_str(), static_cast<int>(i), (*pVector)[i].c_str());
  return 0;
}

int ShowVectorOfINT32(std::vector<int32_t>* pVector, int32_t lToLog, uint32_t ulIndent) {
  if (pVector == nullptr) {
    Report(lToLog, "Wrong parameter! pvstrVector == NULL!\n");
    return -1;
  }
  const std::string s = Indent(ulIndent);
  for (size_t i = 0; i < pVector->size(); ++i)
    Report(lToLog, "%spvlVector at pos %d = %d;\n", s.c_str(), static_cast<int>(i), (*pVector)[i]);
  return 0;
}
