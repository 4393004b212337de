#include "Vez2ComServiceManager.h"

#include <cstdio>
#include <memory>
#include <new>

#include "GlobalException.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"

CL_Vez2ComServiceManager* CL_Vez2ComServiceManager::ms_hInstance = nullptr;

CL_Vez2ComServiceManager* CL_Vez2ComServiceManager::GetInstance() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubManager, __PRETTY_FUNCTION__);
  // Made once even when two serving tasks ask first at the same time.
  static CL_Vez2ComServiceManager* const s_pInstance = ms_hInstance = new CL_Vez2ComServiceManager();
  return s_pInstance;
}

bool CL_Vez2ComServiceManager::WriteErrorEnvelope(const CL_GlobalException& e, PROTOCOL_DATA_UNIT* pduReply) {
  const char* pcMessage = e.GetMessage() != nullptr    ? e.GetMessage()
                          : e.GetDescription() != nullptr ? e.GetDescription()
                                                          : "NO MESSAGE";
  const char* pcDescription = e.GetDescription() != nullptr ? e.GetDescription() : "NO DESCRIPTION";
  const char* pcFunction = e.GetFunction() != nullptr ? e.GetFunction() : "";
  try {
    CL_Vez2ComBinTagWriterWrapper writer(pduReply);
    if (writer.StartTag(kVez2ComTagError, CL_Vez2ComBinTagWriterWrapper::ms_align_40, 0) != 0) return false;
    writer.OrimWrite(static_cast<INT32>(e.GetErrorNumber()));
    writer.OrimWrite(reinterpret_cast<const INT8*>(pcMessage));
    writer.OrimWrite(reinterpret_cast<const INT8*>(pcDescription));
    writer.OrimWrite(reinterpret_cast<const INT8*>(pcFunction));
    writer.OrimWrite(static_cast<INT32>(e.GetLine()));
    if (writer.EndTag(kVez2ComTagError) != 0) return false;
    unsigned char* p = nullptr;
    unsigned long ulLen = 0;
    if (writer.Finish(&p, &ulLen) != 0) return false;
    pduReply->pData = p;
    pduReply->ulCount = static_cast<RTS_UI32>(ulLen);
    return true;
  } catch (...) {
    // The error does not fit the reply buffer: the request ends unanswered.
    return false;
  }
}

bool CL_Vez2ComServiceManager::HandleServiceGroup(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest,
                                                  PROTOCOL_DATA_UNIT* pduReply) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubManager, __PRETTY_FUNCTION__);
  if (pHeader == nullptr || pduRequest == nullptr || pduReply == nullptr) return false;
  // The error reply starts again where the reply buffer was handed over.
  PROTOCOL_DATA_UNIT pduGiven = *pduReply;
  std::unique_ptr<CL_Vez2ComBinTagReaderWrapper> pReader;
  std::unique_ptr<CL_Vez2ComBinTagWriterWrapper> pWriter;
  try {
    pReader = std::make_unique<CL_Vez2ComBinTagReaderWrapper>(pHeader, *pduRequest);
    pWriter = std::make_unique<CL_Vez2ComBinTagWriterWrapper>(pduReply);
  } catch (...) {
    // Without the binary-tag utility (or memory) nothing can be answered.
    return false;
  }
  auto fail = [&](const CL_GlobalException& e) {
    pWriter.reset();
    PROTOCOL_DATA_UNIT pdu = pduGiven;
    if (!WriteErrorEnvelope(e, &pdu)) return false;
    *pduReply = pdu;
    return true;
  };
  try {
    if (pWriter->StartTag(kVez2ComTagReply, CL_Vez2ComBinTagWriterWrapper::ms_align_40, 0) != 0) {
      const int lCode = pWriter->GetLastErrorCode();
      CL_Vez2ComFrame::Raise(lCode, "6Q" + CL_Vez2ComBinTagWriterWrapper::ErrorToString(lCode), __PRETTY_FUNCTION__,
                             __LINE__);
    }
    const S_Vez2ComServiceRecord* pRow =
        CL_Vez2ComOrimBaseServiceDispatcher::Find(pHeader->usServiceGroup, pHeader->usServiceId);
    if (pRow != nullptr) CL_Vez2ComOrimBaseServiceDispatcher::CheckRights(*pRow, pHeader->ulSessionId, pReader.get());
    const bool bServed = CL_Vez2ComOrimBaseServiceDispatcher::Dispatch(
        pHeader->usServiceGroup, pHeader->usServiceId, pReader.get(), pWriter.get());
    // A tag that cannot be closed makes the finish fail.
    pWriter->EndTag(kVez2ComTagReply);
    if (!bServed) return false;
    unsigned char* p = nullptr;
    unsigned long ulLen = 0;
    if (pWriter->Finish(&p, &ulLen) != 0)
      CL_Vez2ComFrame::Raise(-1, "ORIM:finish failed.", __PRETTY_FUNCTION__, __LINE__);
    pduReply->pData = p;
    pduReply->ulCount = static_cast<RTS_UI32>(ulLen);
    return true;
  } catch (CL_GlobalException& e) {
    printf("Cought exception. Forwarding to calling Zentar-Application.\n");
    e.Show();
    return fail(e);
  } catch (...) {
    // Anything else (memory exhausted, say) must not end the serving task.
    printf("Cought exception. Forwarding to calling Zentar-Application.\n");
    return fail(CL_GlobalException(-1, "ORIM:internal error", __PRETTY_FUNCTION__, __LINE__, nullptr));
  }
}
