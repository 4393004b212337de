#include "Vez2ComBinTagWriterWrapper.h"

#include <cstdio>
#include <cstring>

#include "GlobalMemBuf.h"
#include "Vez2.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComFrame.h"

const BTAG_ALIGNMENT CL_Vez2ComBinTagWriterWrapper::ms_align_40 = BTAG_ALIGN(4, 0);
const BTAG_ALIGNMENT CL_Vez2ComBinTagWriterWrapper::ms_align_41 = BTAG_ALIGN(4, 1);
const BTAG_ALIGNMENT CL_Vez2ComBinTagWriterWrapper::ms_align_42 = BTAG_ALIGN(4, 2);
const BTAG_ALIGNMENT CL_Vez2ComBinTagWriterWrapper::ms_align_43 = BTAG_ALIGN(4, 3);

CL_Vez2ComBinTagWriterWrapper::CL_Vez2ComBinTagWriterWrapper(PROTOCOL_DATA_UNIT* pduBuffer) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  IBase* pBase = nullptr;
  if (!CL_Vez2::CreateInstance(CLASSID_CCmpBinTagUtil, &pBase) || pBase == nullptr) {
    printf("ERROR: Could noct create BinTagUtil instacne. Maybe CM not available.\n");
    CL_Vez2ComFrame::Raise(-1, "BinTagUtil could not be instanciated.", __PRETTY_FUNCTION__, __LINE__);
  }
  m_pIBinTagUtil = static_cast<ICmpBinTagUtil*>(pBase->QueryInterface(pBase, ITFID_ICmpBinTagUtil, nullptr));
  pBase->Release(pBase);
  if (m_pIBinTagUtil == nullptr) {
    printf("ERROR: BinTagUtil could noct be instanciated.\n");
    CL_Vez2ComFrame::Raise(-1, "BinTagUtil could not be instanciated.", __PRETTY_FUNCTION__, __LINE__);
  }
  RTS_UI8* pData = pduBuffer != nullptr ? pduBuffer->pData : nullptr;
  const RTS_UI32 ulCapacity = pduBuffer != nullptr ? pduBuffer->ulCount : 0;
  // The writer keeps 20 bytes for a service header: a smaller buffer
  // would leave it a capacity below zero.
  if (ulCapacity < BTAG_HEADER_SIZE || m_pIBinTagUtil->IBTagWriterInit(&m_writer, pData, ulCapacity) != ERR_OK) {
    printf("error.. throwing exception\n");
    m_pIBinTagUtil->Release(m_pIBinTagUtil);
    m_pIBinTagUtil = nullptr;
    CL_Vez2ComFrame::Raise(-1, "6Q:BinTagWriterInit failed", __PRETTY_FUNCTION__, __LINE__);
  }
}

CL_Vez2ComBinTagWriterWrapper::~CL_Vez2ComBinTagWriterWrapper() {
  if (m_pIBinTagUtil != nullptr) m_pIBinTagUtil->Release(m_pIBinTagUtil);
}

int CL_Vez2ComBinTagWriterWrapper::Keep(int lResult) {
  if (lResult != ERR_OK) {
    m_lLastErrorCode = lResult;
    if (m_bPrintErrors) printf("BinTagError: %s\n", ErrorToString(lResult).c_str());
  }
  return lResult;
}

std::string CL_Vez2ComBinTagWriterWrapper::ErrorToString(int lErrorCode) {
  return CL_Vez2ComBinTagReaderWrapper::ErrorToString(lErrorCode);
}

// ---- forwarding ------------------------------------------------------------------------

int CL_Vez2ComBinTagWriterWrapper::StartService(unsigned long ulSessionId, unsigned short usProtocolId,
                                                unsigned long ulServiceGroup, unsigned short usServiceId) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagWriterStartService(&m_writer, static_cast<RTS_UI32>(ulSessionId), usProtocolId,
                                                      static_cast<RTS_UI32>(ulServiceGroup), usServiceId));
}

int CL_Vez2ComBinTagWriterWrapper::FinishService(unsigned char** ppHeader, unsigned long* pulSize) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  RTS_UI32 ul = 0;
  int r = Keep(m_pIBinTagUtil->IBTagWriterFinishService(&m_writer, ppHeader, &ul));
  if (pulSize != nullptr) *pulSize = ul;
  return r;
}

int CL_Vez2ComBinTagWriterWrapper::StartTag(unsigned long ulTagId, BTAG_ALIGNMENT align,
                                            unsigned long ulReservedLenBytes) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagWriterStartTag(&m_writer, static_cast<RTS_UI32>(ulTagId), align,
                                                  static_cast<RTS_UI32>(ulReservedLenBytes)));
}

int CL_Vez2ComBinTagWriterWrapper::EndTag(unsigned long ulTagId) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagWriterEndTag(&m_writer, static_cast<RTS_UI32>(ulTagId)));
}

int CL_Vez2ComBinTagWriterWrapper::AppendBlob(unsigned char const* pData, unsigned long ulSize) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  // A block the 32-bit writer cannot count is one that cannot fit.
  if (ulSize > 0xFFFFFFFFul) return Keep(ERR_BT_OUTSIDE_BUFFER);
  return Keep(m_pIBinTagUtil->IBTagWriterAppendBlob(&m_writer, pData, static_cast<RTS_UI32>(ulSize)));
}

int CL_Vez2ComBinTagWriterWrapper::AppendRaw(unsigned char** ppData, unsigned long ulSize) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  if (ulSize > 0xFFFFFFFFul) return Keep(ERR_BT_OUTSIDE_BUFFER);
  return Keep(m_pIBinTagUtil->IBTagWriterAppendRaw(&m_writer, ppData, static_cast<RTS_UI32>(ulSize)));
}

int CL_Vez2ComBinTagWriterWrapper::AppendWString(unsigned short const* pwsz) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagWriterAppendWString(&m_writer, reinterpret_cast<const RTS_WCHAR*>(pwsz)));
}

int CL_Vez2ComBinTagWriterWrapper::AppendFillBytes(unsigned char ucFill, BTAG_ALIGNMENT align) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagWriterAppendFillBytes(&m_writer, ucFill, align));
}

int CL_Vez2ComBinTagWriterWrapper::AppendDummyBytes(unsigned char ucFill, unsigned long ulCount) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  if (ulCount > 0xFFFFFFFFul) return Keep(ERR_BT_OUTSIDE_BUFFER);
  return Keep(m_pIBinTagUtil->IBTagWriterAppendDummyBytes(&m_writer, ucFill, static_cast<RTS_UI32>(ulCount)));
}

int CL_Vez2ComBinTagWriterWrapper::CreateSavepoint(BINTAGSAVEPOINT* pSavepoint) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagWriterCreateSavepoint(&m_writer, pSavepoint));
}

int CL_Vez2ComBinTagWriterWrapper::RestoreSavepoint(BINTAGSAVEPOINT* pSavepoint) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagWriterRestoreSavepoint(&m_writer, pSavepoint));
}

int CL_Vez2ComBinTagWriterWrapper::SwitchBuffer(unsigned char* pNewBuffer, unsigned long ulNewSize,
                                                unsigned char** ppOldBuffer) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  if (ulNewSize > 0xFFFFFFFFul) return Keep(ERR_PARAMETER);
  return Keep(m_pIBinTagUtil->IBTagWriterSwitchBuffer(&m_writer, pNewBuffer, static_cast<RTS_UI32>(ulNewSize),
                                                      ppOldBuffer));
}

unsigned long CL_Vez2ComBinTagWriterWrapper::GetAvailableBuffer() {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  return m_pIBinTagUtil->IBTagWriterGetAvailableBuffer(&m_writer);
}

int CL_Vez2ComBinTagWriterWrapper::Finish(unsigned char** ppBuffer, unsigned long* pulSize) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  int r = Keep(m_pIBinTagUtil->IBTagWriterFinish(&m_writer, &p, &ul));
  if (ppBuffer != nullptr) *ppBuffer = p;
  if (pulSize != nullptr) *pulSize = ul;
  return r;
}

// ---- typed writes ----------------------------------------------------------------------

void CL_Vez2ComBinTagWriterWrapper::WriteValue(uint32_t ulTagId, BTAG_ALIGNMENT align, const void* pData,
                                               uint32_t ulSize, const char* pcStartPrefix, const char* pcFunction) {
  const char* pcPrefix = "6Q";
  int r = StartTag(ulTagId, align, 0);
  if (r != ERR_OK) {
    pcPrefix = pcStartPrefix;
  } else {
    r = ulSize != 0 ? AppendBlob(static_cast<const unsigned char*>(pData), ulSize) : ERR_OK;
    if (r == ERR_OK) r = AppendFillBytes(0, ms_align_40);
    if (r == ERR_OK) r = EndTag(ulTagId);
  }
  if (r != ERR_OK)
    CL_Vez2ComFrame::Raise(m_lLastErrorCode, std::string(pcPrefix) + ErrorToString(m_lLastErrorCode), pcFunction,
                           __LINE__);
}

void CL_Vez2ComBinTagWriterWrapper::WriteBlock(uint32_t ulTagId, const void* pData, uint32_t ulSize,
                                               const char* pcFunction) {
  // The content starts where n bytes end it on a multiple of 4.
  static const BTAG_ALIGNMENT s_aAlign[4] = {ms_align_40, ms_align_43, ms_align_42, ms_align_41};
  WriteValue(ulTagId, s_aAlign[ulSize % 4], pData, ulSize, "6Q:", pcFunction);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(INT16 sValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(14, ms_align_40, &sValue, sizeof sValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(UINT8 ucValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(12, ms_align_43, &ucValue, sizeof ucValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(INT8 cValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(13, ms_align_43, &cValue, sizeof cValue, "6Q:", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(bool bValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  OrimWrite(static_cast<INT8>(bValue ? 0x00 : 0xFF));
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(CL_GlobalMemBuf& value) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  const uint32_t ulCount = static_cast<uint32_t>(value.GetCount());
  WriteBlock(3, ulCount != 0 ? &value[0] : nullptr, ulCount, __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(long long llValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(16, ms_align_40, &llValue, sizeof llValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(UINT32 ulValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(8, ms_align_40, &ulValue, sizeof ulValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(INT32 lValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(15, ms_align_40, &lValue, sizeof lValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(UINT16 usValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(7, ms_align_42, &usValue, sizeof usValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(float fValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(10, ms_align_40, &fValue, sizeof fValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(unsigned long long ullValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(9, ms_align_40, &ullValue, sizeof ullValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(double dValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  WriteValue(11, ms_align_40, &dValue, sizeof dValue, "6Q", __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(const INT8* pcValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  const char* pc = pcValue != nullptr ? reinterpret_cast<const char*>(pcValue) : "";
  WriteBlock(2, pc, static_cast<uint32_t>(strlen(pc)), __PRETTY_FUNCTION__);
}

void CL_Vez2ComBinTagWriterWrapper::OrimWrite(const std::string& sValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubWriter, __PRETTY_FUNCTION__);
  // Up to the first zero byte, as the text form reads it.
  const size_t n = strnlen(sValue.c_str(), sValue.size());
  WriteBlock(2, sValue.data(), static_cast<uint32_t>(n), __PRETTY_FUNCTION__);
}
