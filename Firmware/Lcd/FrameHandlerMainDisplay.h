/*
 * Declares the dialogs as pairs of an information block and a selection list, joined into frames
 * by CL_FrameHandlerMainDisplay, which owns them all. Blocks supply text and the pointer to the
 * replacement manager; lists decide what a selection does and reach the manager through their
 * block. Frames 101 and 102 share one CL_InfoTextFDR, which carries the current device pair and
 * the wrap flag between them.
 */
#pragma once
// The frames of the main display: the dialogs that assign exchanged Sercos
// devices. 104 asks whether to start, 101 shows one configured device and
// one candidate, 102 shows the same wrapped, 103 asks whether to give up.

#include <memory>

#include "Frame.h"

class CL_FastDeviceReplacementManager;

// These ids are the keys given to AddFrame and also the targets stored in the selection lists, so
// each must be unique and not 0, which marks an entry without a frame.
constexpr int32_t DISPLAY_FRAMEID_FDR = 101;
constexpr int32_t DISPLAY_FRAMEID_FDRVERBOSE = 102;
constexpr int32_t DISPLAY_FRAMEID_FDREXIT = 103;
constexpr int32_t DISPLAY_FRAMEID_FDRSTART = 104;

// Positions count from 0 in the order in which InsertSelectionEntries of the matching class adds
// its entries.
constexpr int32_t DISPLAY_SELECTIONPOS_SELECTIONFDR_ALLOW = 0;
constexpr int32_t DISPLAY_SELECTIONPOS_SELECTIONFDR_CANCEL = 1;
constexpr int32_t DISPLAY_SELECTIONPOS_SELECTIONFDR_MORE = 2;
constexpr int32_t DISPLAY_SELECTIONPOS_SELECTIONFDR_EXIT = 3;
constexpr int32_t DISPLAY_SELECTIONPOS_SELECTIONFDREXIT_CANCEL = 0;
constexpr int32_t DISPLAY_SELECTIONPOS_SELECTIONFDRSTART_NO = 0;
constexpr int32_t DISPLAY_SELECTIONPOS_SELECTIONFDRVERBOSE_BACK = 0;

// The parameter of a Sercos device that stores its configured serial number.
constexpr uint32_t kFdrSerialNumberParameter = 180;

// Frames 101 and 102: the device being replaced and one candidate.
class CL_InfoTextFDR : public CL_InfoText {
 public:
  CL_InfoTextFDR() = default;
  CL_InfoTextFDR(CL_Lcd* pLcd, BOOL bWrap) : CL_InfoText(pLcd), m_bWrapLines(bWrap) {}

  int GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL& bWrapLines,
              BOOL bKeepPlaceholders) override;

  CL_FastDeviceReplacementManager* GetFDRManager() const { return m_pFDRManager; }
  void SetFDRManager(CL_FastDeviceReplacementManager* p) { m_pFDRManager = p; }

  // Indices into the manager's lists of configured devices and of candidates. They are
  // independent: cancel moves only the second, allow sets both back to 0.
  uint32_t ulCurrentDevLog = 0;
  uint32_t ulCurrentDevPhy = 0;
  int32_t m_lActive = 0;
  // Set to 1 by the "more" entry of frame 101 and back to 0 by the "back" entry of frame 102;
  // GetText passes it on to the frame.
  BOOL m_bWrapLines = 0;

 private:
  // Not owned, and null until SetFDRManager is called; until then GetText succeeds only when
  // placeholders are kept.
  CL_FastDeviceReplacementManager* m_pFDRManager = nullptr;
};

// Adds only the manager to the base block, so that CL_SelectionFDRExit::Enter can stop the
// replacement.
class CL_InfoTextFDRExit : public CL_InfoText {
 public:
  CL_InfoTextFDRExit() = default;
  // The second argument is accepted but ignored.
  CL_InfoTextFDRExit(CL_Lcd* pLcd, int32_t) : CL_InfoText(pLcd) {}
  CL_FastDeviceReplacementManager* GetFDRManager() const { return m_pFDRManager; }
  void SetFDRManager(CL_FastDeviceReplacementManager* p) { m_pFDRManager = p; }

 private:
  CL_FastDeviceReplacementManager* m_pFDRManager = nullptr;
};

class CL_InfoTextFDRStart : public CL_InfoText {
 public:
  CL_InfoTextFDRStart() = default;
  explicit CL_InfoTextFDRStart(CL_Lcd* pLcd) : CL_InfoText(pLcd) {}
  CL_FastDeviceReplacementManager* GetFDRManager() const { return m_pFDRManager; }
  void SetFDRManager(CL_FastDeviceReplacementManager* p) { m_pFDRManager = p; }

 private:
  CL_FastDeviceReplacementManager* m_pFDRManager = nullptr;
};

class CL_SelectionFDR : public CL_Selection {
 public:
  CL_SelectionFDR(CL_Lcd* pLcd, CL_FrameHandler* pHandler) : CL_Selection(pLcd, pHandler) { InsertSelectionEntries(); }
  int GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL bKeepPlaceholders,
              BOOL bDecorate) override;
  int Enter(CL_Frame* pCurrent) override;
  // Appends without clearing, and the constructor already calls it. A second call would give eight
  // entries, of which Enter handles only 0 to 3.
  void InsertSelectionEntries();
};

class CL_SelectionFDRExit : public CL_Selection {
 public:
  CL_SelectionFDRExit(CL_Lcd* pLcd, CL_FrameHandler* pHandler) : CL_Selection(pLcd, pHandler) {
    InsertSelectionEntries();
  }
  int GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL bKeepPlaceholders,
              BOOL bDecorate) override;
  int Enter(CL_Frame* pCurrent) override;
  void InsertSelectionEntries();
};

class CL_SelectionFDRStart : public CL_Selection {
 public:
  CL_SelectionFDRStart(CL_Lcd* pLcd, CL_FrameHandler* pHandler) : CL_Selection(pLcd, pHandler) {
    InsertSelectionEntries();
  }
  int GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL bKeepPlaceholders,
              BOOL bDecorate) override;
  int Enter(CL_Frame* pCurrent) override;
  void InsertSelectionEntries();
};

class CL_SelectionFDRVerbose : public CL_Selection {
 public:
  CL_SelectionFDRVerbose(CL_Lcd* pLcd, CL_FrameHandler* pHandler) : CL_Selection(pLcd, pHandler) {
    InsertSelectionEntries();
  }
  int GetText(int32_t lLanguageId, int32_t lFrameId, std::vector<std::string>* pLines, BOOL bKeepPlaceholders,
              BOOL bDecorate) override;
  int Enter(CL_Frame* pCurrent) override;
  void InsertSelectionEntries();
};

// Owns what the base class and the frames hold as raw pointers.
class CL_FrameHandlerMainDisplay : public CL_FrameHandler {
 public:
  explicit CL_FrameHandlerMainDisplay(CL_Lcd* pLcd);
  ~CL_FrameHandlerMainDisplay() override;

 private:
  // The blocks, lists and frames, as long as the display lives.
  std::unique_ptr<CL_InfoTextFDRStart> m_pInfoStart;
  std::unique_ptr<CL_InfoTextFDR> m_pInfoFdr;
  std::unique_ptr<CL_InfoTextFDRExit> m_pInfoExit;
  std::unique_ptr<CL_SelectionFDRStart> m_pSelStart;
  std::unique_ptr<CL_SelectionFDR> m_pSelFdr;
  std::unique_ptr<CL_SelectionFDRVerbose> m_pSelVerbose;
  std::unique_ptr<CL_SelectionFDRExit> m_pSelExit;
  // Declared last and therefore destroyed first, while the lists and blocks the frames point to
  // still exist.
  std::unique_ptr<CL_Frame> m_pFrames[4];
};
