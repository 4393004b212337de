#pragma once
// Menu frames of the front display. A frame is one page: an information
// block, a selection list and the frame it was entered from. On every show
// it fetches its texts in the current language, wraps or cuts them to the
// display, marks the selected entry, adds a scroll column when the page is
// longer than the display and hands the visible window to the display.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vxWorks.h"

class CL_Lcd;
class CL_Frame;
class CL_FrameHandler;

// The information block of a frame.
class CL_InfoText {
 public:
  CL_InfoText() = default;
  explicit CL_InfoText(CL_Lcd* pLcd) : m_pLcd(pLcd) {}

  virtual int replacePlaceholder() { return 0; }
  // Appends the frame's information lines; bWrapLines says whether the
  // frame wraps them.
  virtual int GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL& bWrapLines,
                      BOOL bKeepPlaceholders);

  int ShowDebugInfo(int32_t lToLog, uint32_t ulIndent);
  CL_Lcd* GetLcd() const { return m_pLcd; }

 protected:
  CL_Lcd* m_pLcd = nullptr;
};

// The selection list of a frame: one value per entry, the frame the entry
// leads to or 0 when the list's class handles it.
class CL_Selection {
 public:
  CL_Selection() = default;
  CL_Selection(CL_Lcd* pLcd, CL_FrameHandler* pFrameHandler);

  virtual int GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL bKeepPlaceholders,
                      BOOL bDecorate);
  virtual int Down();
  virtual int Up();
  virtual int SetSelectorPosition(int32_t lPosition);
  virtual int32_t GetSelectorPosition();
  virtual int Enter(CL_Frame* pCurrent);

  void SetInfoText(CL_InfoText* p) { m_pInfoText = p; }
  void SetFrameHandler(CL_FrameHandler* p) { m_pFrameHandler = p; }
  void SetLcd(CL_Lcd* p) { m_pLcd = p; }
  CL_Lcd* GetLcd() const { return m_pLcd; }
  CL_InfoText* GetInfoText() const { return m_pInfoText; }
  int32_t GetSelectionEntryCount();
  int SetSelectionEntry(int32_t lIndex, int32_t lFrameId);
  int ShowDebugInfo(int32_t lToLog, uint32_t ulIndent);

 protected:
  int32_t m_lSelectorPosition = -1;
  std::vector<int32_t> m_vectorOfSelectionEntries;
  CL_Lcd* m_pLcd = nullptr;
  CL_InfoText* m_pInfoText = nullptr;
  CL_FrameHandler* m_pFrameHandler = nullptr;
};

class CL_Frame {
 public:
  CL_Frame(CL_InfoText* pInfo, CL_Selection* pSelection, CL_Frame* pPrevious, CL_Lcd* pLcd);
  ~CL_Frame();
  CL_Frame(const CL_Frame&) = delete;
  CL_Frame& operator=(const CL_Frame&) = delete;

  int Show(BOOL bKeepPlaceholders, BOOL bDecorate, BOOL bToDisplay);
  int Show() { return Show(0, 1, 1); }
  int GenerateOutput(BOOL bKeepPlaceholders, BOOL bDecorate);
  int ScrollDown(BOOL bKeepPlaceholders, BOOL bDecorate, BOOL bToDisplay);
  int ScrollDown() { return ScrollDown(0, 1, 1); }
  int ScrollUp(BOOL bKeepPlaceholders, BOOL bDecorate, BOOL bToDisplay);
  int ScrollUp() { return ScrollUp(0, 1, 1); }
  int ResetViewPosition();
  int Enter(CL_Frame* pCurrent);
  int Enter() { return Enter(this); }
  int Return();

  // Cuts every line longer than ulWidth into chunks of ulWidth.
  static int WrapLines1(std::vector<std::string>* pLines, uint32_t ulWidth, uint32_t ulLast);
  static int WrapLines1(std::vector<std::string>* pLines, uint32_t ulWidth);
  // Wraps to the display width, less the scroll column when the wrapped
  // lines and ulSelectionCount entries do not fit the display.
  int WrapLines2(std::vector<std::string>* pLines, uint32_t ulSelectionCount, uint32_t ulLast);
  int WrapLines2(std::vector<std::string>* pLines, uint32_t ulSelectionCount);
  static int GetWrappedLinesCount(std::vector<std::string>* pLines, uint32_t ulWidth, uint32_t ulLast);
  static int GetWrappedLinesCount(std::vector<std::string>* pLines, uint32_t ulWidth);
  static int GetLongestLineWidth(std::vector<std::string>* pLines);

  int ShowDebugInfo(int32_t lToLog, uint32_t ulIndent);

  int32_t GetFrameId() const { return m_lFrameId; }
  void SetFrameId(int32_t l) { m_lFrameId = l; }
  const std::vector<std::string>* GetOutput() const { return m_pvOutput; }
  int32_t GetViewPosition() const { return m_lViewPosition; }
  int32_t GetSelectorOffset() const { return m_lSelectorOffset; }
  CL_Selection* GetSelection() const { return m_pSelection; }
  CL_InfoText* GetInfoText() const { return m_pInfoText; }
  CL_Frame* GetPreviousFrame() const { return m_pPreviousFrame; }
  void SetPreviousFrame(CL_Frame* p) { m_pPreviousFrame = p; }

 private:
  static uint32_t LastIndex(const std::vector<std::string>* pLines);

  int32_t m_lFrameId = 0;
  std::vector<std::string>* m_pvOutput;
  int32_t m_lViewPosition = 0;
  int32_t m_lSelectorOffset = 0;
  CL_Selection* m_pSelection;
  CL_InfoText* m_pInfoText;
  CL_Frame* m_pPreviousFrame;
  CL_Lcd* m_pLcd;
};

// The frames of a display by id; it does not own them.
class CL_FrameHandler {
 public:
  explicit CL_FrameHandler(CL_Lcd* pLcd);
  virtual ~CL_FrameHandler();
  CL_FrameHandler(const CL_FrameHandler&) = delete;
  CL_FrameHandler& operator=(const CL_FrameHandler&) = delete;

  int AddFrame(int32_t lId, CL_Frame* pFrame);
  int GetFrame(int32_t lId, CL_Frame** ppFrame);
  int GetFrameIds(std::vector<int32_t>* pIds, int32_t lSort);

 private:
  std::map<int32_t, CL_Frame*>* m_pMapFrames;
};

// Debug printing of the frames' lists.
int ShowVectorOfString(std::vector<std::string>* pVector, int32_t lToLog, uint32_t ulIndent);
int ShowVectorOfINT32(std::vector<int32_t>* pVector, int32_t lToLog, uint32_t ulIndent);
