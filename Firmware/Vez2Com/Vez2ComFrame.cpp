#include "Vez2ComFrame.h"

#include "GlobalDebug.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"

namespace {
constexpr int kDebugLevel = 5;
constexpr int kDebugMask = static_cast<int>(0x80000000u);
}  // namespace

CL_Vez2ComTrace::CL_Vez2ComTrace(int lSubmodule, const char* pcName) : m_lSubmodule(lSubmodule), m_pcName(pcName) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Vez2ComFrame::kDebugModule, m_lSubmodule, kDebugLevel, kDebugMask, __LINE__,
                            "ENTRY %s\n", m_pcName);
}

CL_Vez2ComTrace::~CL_Vez2ComTrace() {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Vez2ComFrame::kDebugModule, m_lSubmodule, kDebugLevel, kDebugMask, __LINE__,
                            "EXIT  %s\n", m_pcName);
}

void CL_Vez2ComTrace::Once(int lSubmodule, const char* pcName) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Vez2ComFrame::kDebugModule, lSubmodule, kDebugLevel, kDebugMask, __LINE__,
                            "ENTRY %s and EXIT\n", pcName);
}

void CL_Vez2ComFrame::Raise(int lCode, const std::string& sDescription, const char* pcFunction, int lLine) {
  throw CL_GlobalException(lCode, sDescription.c_str(), pcFunction, lLine, nullptr);
}

void CL_Vez2ComFrame::RaiseReader(CL_Vez2ComBinTagReaderWrapper* pReader, const char* pcPrefix,
                                  const char* pcFunction, int lLine) {
  const int lCode = pReader->GetLastErrorCode();
  Raise(lCode, std::string(pcPrefix) + CL_Vez2ComBinTagReaderWrapper::ErrorToString(lCode), pcFunction, lLine);
}

namespace {

// Enters the next tag of the current level, which must be ulTagId; the
// texts of a missing tag and of another one (the id found follows it).
void EnterTag(CL_Vez2ComBinTagReaderWrapper* pReader, uint32_t ulTagId, const char* pcWrongTag,
              const char* pcFunction, bool bMessageToo = false, const char* pcWrongTagEnd = "") {
  int lLevel = 0;
  if (pReader->MoveNext(&lLevel) != 0) CL_Vez2ComFrame::RaiseReader(pReader, "6Q", pcFunction, __LINE__);
  if (lLevel != BTAG_MOVE_ENTERED) CL_Vez2ComFrame::Raise(-1, "ORIM:syntax error", pcFunction, __LINE__);
  unsigned long ulTag = 0;
  if (pReader->GetTagId(&ulTag) != 0) CL_Vez2ComFrame::RaiseReader(pReader, "6Q:", pcFunction, __LINE__);
  if (ulTag != ulTagId) {
    const std::string s = pcWrongTag + std::to_string(ulTag) + pcWrongTagEnd;
    // The envelope's text reaches the client as its message too.
    if (bMessageToo) throw CL_GlobalException(-1, s.c_str(), pcFunction, __LINE__, s.c_str());
    CL_Vez2ComFrame::Raise(-1, s, pcFunction, __LINE__);
  }
}

// The current container must end here.
void LeaveTag(CL_Vez2ComBinTagReaderWrapper* pReader, const char* pcNotEnded, const char* pcFunction) {
  int lLevel = 0;
  if (pReader->MoveNext(&lLevel) != 0) CL_Vez2ComFrame::RaiseReader(pReader, "6Q:", pcFunction, __LINE__);
  if (lLevel != BTAG_MOVE_LEFT) CL_Vez2ComFrame::Raise(-1, pcNotEnded, pcFunction, __LINE__);
}

void StartContainer(CL_Vez2ComBinTagWriterWrapper* pWriter, uint32_t ulTagId, const char* pcFunction) {
  if (pWriter->StartTag(ulTagId, CL_Vez2ComBinTagWriterWrapper::ms_align_40, 0) != 0)
    CL_Vez2ComFrame::Raise(-1, "Could not write envelope!", pcFunction, __LINE__);
}

void EndContainer(CL_Vez2ComBinTagWriterWrapper* pWriter, uint32_t ulTagId, const char* pcFunction) {
  if (pWriter->EndTag(ulTagId) != 0) {
    const int lCode = pWriter->GetLastErrorCode();
    CL_Vez2ComFrame::Raise(lCode, "6Q" + CL_Vez2ComBinTagWriterWrapper::ErrorToString(lCode), pcFunction,
                           __LINE__);
  }
}

}  // namespace

void CL_Vez2ComFrame::EnterRequest(CL_Vez2ComBinTagReaderWrapper* pReader) {
  EnterTag(pReader, kVez2ComTagRequest, "Envelope not found!!\n Found Tag:", __PRETTY_FUNCTION__, true);
}

void CL_Vez2ComFrame::LeaveRequest(CL_Vez2ComBinTagReaderWrapper* pReader) {
  LeaveTag(pReader, "ORIM:syntax error", __PRETTY_FUNCTION__);
}

int32_t CL_Vez2ComFrame::EnterList(CL_Vez2ComBinTagReaderWrapper* pReader) {
  EnterTag(pReader, kVez2ComTagList, "List expected, but not found !\nFound Tag ", __PRETTY_FUNCTION__, false,
           "\n");
  INT32 lCount = 0;
  pReader->OrimRead(&lCount);
  return lCount;
}

void CL_Vez2ComFrame::LeaveList(CL_Vez2ComBinTagReaderWrapper* pReader) {
  LeaveTag(pReader, "ORIM:syntax error", __PRETTY_FUNCTION__);
}

void CL_Vez2ComFrame::EnterStruct(CL_Vez2ComBinTagReaderWrapper* pReader) {
  EnterTag(pReader, kVez2ComTagStruct, "Complex tag expected, but not found!\n Found Tag:", __PRETTY_FUNCTION__);
}

void CL_Vez2ComFrame::LeaveStruct(CL_Vez2ComBinTagReaderWrapper* pReader) {
  LeaveTag(pReader, "ORIM:syntax error. Expected Endtag, but not found.", __PRETTY_FUNCTION__);
}

void CL_Vez2ComFrame::StartList(CL_Vez2ComBinTagWriterWrapper* pWriter, int32_t lCount) {
  StartContainer(pWriter, kVez2ComTagList, __PRETTY_FUNCTION__);
  pWriter->OrimWrite(static_cast<INT32>(lCount));
}

void CL_Vez2ComFrame::EndList(CL_Vez2ComBinTagWriterWrapper* pWriter) {
  EndContainer(pWriter, kVez2ComTagList, __PRETTY_FUNCTION__);
}

void CL_Vez2ComFrame::StartStruct(CL_Vez2ComBinTagWriterWrapper* pWriter) {
  StartContainer(pWriter, kVez2ComTagStruct, __PRETTY_FUNCTION__);
}

void CL_Vez2ComFrame::EndStruct(CL_Vez2ComBinTagWriterWrapper* pWriter) {
  EndContainer(pWriter, kVez2ComTagStruct, __PRETTY_FUNCTION__);
}
