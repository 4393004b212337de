#include "Vez2ComBinTagReaderWrapper.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalMemBuf.h"
#include "Vez2.h"
#include "Vez2ComFrame.h"

// How one OrimRead member reads: its tag id, the texts of its three
// syntax failures and the prefixes of the reader's failures at its four
// steps (enter, tag id, content, leave).
struct CL_Vez2ComBinTagReaderWrapper::S_Member {
  uint32_t ulTagId;
  const char* pcMissing;
  const char* pcWrongTag;
  const char* pcNotEnded;
  const char* apcPrefix[4];
  // INT8 and bool: a failing enter is "Syntax error" and the level change
  // is not looked at; an ended container shows at the tag id.
  bool bByteMember = false;
  // UINT32: the content must be exactly the width, and a wrong tag names
  // the id found (also on the console).
  bool bExactUint32 = false;
};

namespace {

using Member = CL_Vez2ComBinTagReaderWrapper::S_Member;

const Member kBytes{3, "ORIM:Syntax error", "ORIM:Syntax error", "ORIM:Syntax error", {"6Q", "6Q", "6Q", "6Q"}};
const Member kString{2, "ORIM:Syntax error", "ORIM:Syntax error", "ORIM:Syntax error", {"6Q", "6Q", "6Q", "6Q"}};
const Member kLreal{11, "ORIM:Syntax error", "ORIM:Wrong tag id", "ORIM:Syntax Error", {"6Q", "6Q", "6Q", "6Q"}};
const Member kReal{10, "ORIM:Syntax Error", "ORIM:Syntax error", "ORIM:Syntax error", {"6Q:", "6Q", "6Q", "6Q"}};
const Member kUint64{9, "ORIM:Syntax Error", "ORIM:Wrong Tag Id", "ORIM:Syntax error", {"6Q", "6Q", "6Q", "6Q"}};
const Member kInt64{16, "ORIM:Syntax error", "ORIM:Wrong tag id", "ORIM:Syntax error", {"6Q:", "6Q", "6Q", "6Q"}};
const Member kUint32{8, "ORIM:syntax error", nullptr, "ORIM:syntax error", {"6Q", "6Q:", "6Q:", "6Q:"}, false, true};
const Member kInt32{15, "ORIM:Syntax error", "ORIM:Wrong tag ig", "ORIM:Syntax error", {"6Q", "6Q:", "6Q:", "6Q:"}};
const Member kUint16{7, "ORIM:Syntax error", "ORIM:Wrong tag id", "ORIM:Syntax error", {"6Q", "6Q:", "6Q", "6Q:"}};
const Member kInt16{14, "Syntax error", "ORIM:Syntax error", "ORIM:Syntax error", {"6Q:", "6Q:", "6Q", "6Q"}};
const Member kUint8{12, "ORIM:Syntax error", "ORIM:Wrong tag id", "syntax error", {"6Q:", "6Q:", "6Q", "6Q"}};
const Member kInt8{13, "Syntax error", "ORIM:Wrong tag id.", "ORIM:Syntax error", {"", "6Q:", "6Q:", "6Q:"}, true};

}  // namespace

CL_Vez2ComBinTagReaderWrapper::CL_Vez2ComBinTagReaderWrapper(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  IBase* pBase = nullptr;
  if (!CL_Vez2::CreateInstance(CLASSID_CCmpBinTagUtil, &pBase) || pBase == nullptr) {
    printf("ERROR: Could not create BinTagUtil instance. Maybe CM not available.\n");
    CL_Vez2ComFrame::Raise(-1, "BinTagUtil could not be instanciated.", __PRETTY_FUNCTION__, __LINE__);
  }
  m_pIBinTagUtil = static_cast<ICmpBinTagUtil*>(pBase->QueryInterface(pBase, ITFID_ICmpBinTagUtil, nullptr));
  pBase->Release(pBase);
  if (m_pIBinTagUtil == nullptr) {
    printf("ERROR: BinTagUtil could not be instanciated.\n");
    CL_Vez2ComFrame::Raise(-1, "BinTagUtil could not be instanciated.", __PRETTY_FUNCTION__, __LINE__);
  }
  const RTS_UI32 ulSize = pHeader != nullptr ? pHeader->ulContentSize : 0;
  if (m_pIBinTagUtil->IBTagReaderInit(&m_reader, pduData.pData, ulSize) != ERR_OK) {
    m_pIBinTagUtil->Release(m_pIBinTagUtil);
    m_pIBinTagUtil = nullptr;
    CL_Vez2ComFrame::Raise(-1, "6Q:BinTagReaderInit failed", __PRETTY_FUNCTION__, __LINE__);
  }
}

CL_Vez2ComBinTagReaderWrapper::~CL_Vez2ComBinTagReaderWrapper() {
  while (removeLastSavePoint()) {
  }
  if (m_pIBinTagUtil != nullptr) m_pIBinTagUtil->Release(m_pIBinTagUtil);
}

int CL_Vez2ComBinTagReaderWrapper::Keep(int lResult) {
  if (lResult != ERR_OK) {
    m_lLastErrorCode = lResult;
    if (m_bPrintErrors) printf("BinTagError: %s\n", ErrorToString(lResult).c_str());
  }
  return lResult;
}

// ---- forwarding ------------------------------------------------------------------------

int CL_Vez2ComBinTagReaderWrapper::PeekNext() {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  return m_pIBinTagUtil->IBTagReaderPeekNext(&m_reader);
}

int CL_Vez2ComBinTagReaderWrapper::MoveNext(int* plLevelChange) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  RTS_I32 lMoved = 0;
  int r = Keep(m_pIBinTagUtil->IBTagReaderMoveNext(&m_reader, &lMoved));
  if (plLevelChange != nullptr) *plLevelChange = lMoved;
  return r;
}

int CL_Vez2ComBinTagReaderWrapper::SkipContent() {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagReaderSkipContent(&m_reader));
}

int CL_Vez2ComBinTagReaderWrapper::GetTagId(unsigned long* pulTagId) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  RTS_UI32 ul = 0;
  int r = Keep(m_pIBinTagUtil->IBTagReaderGetTagId(&m_reader, &ul));
  if (pulTagId != nullptr) *pulTagId = ul;
  return r;
}

int CL_Vez2ComBinTagReaderWrapper::GetTagLen(unsigned long* pulLen) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  RTS_UI32 ul = 0;
  int r = Keep(m_pIBinTagUtil->IBTagReaderGetTagLen(&m_reader, &ul));
  if (pulLen != nullptr) *pulLen = ul;
  return r;
}

int CL_Vez2ComBinTagReaderWrapper::IsDataTag(int* pbDataTag) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  RTS_I32 b = 0;
  int r = Keep(m_pIBinTagUtil->IBTagReaderIsDataTag(&m_reader, &b));
  if (pbDataTag != nullptr) *pbDataTag = b;
  return r;
}

int CL_Vez2ComBinTagReaderWrapper::GetComplexContent(unsigned char** ppContent, unsigned long* pulLen) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  int r = Keep(m_pIBinTagUtil->IBTagReaderGetComplexContent(&m_reader, &p, &ul));
  if (ppContent != nullptr) *ppContent = p;
  if (pulLen != nullptr) *pulLen = ul;
  return r;
}

int CL_Vez2ComBinTagReaderWrapper::GetContent(unsigned char** ppContent, unsigned long* pulLen) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  RTS_UI8* p = nullptr;
  RTS_UI32 ul = 0;
  int r = Keep(m_pIBinTagUtil->IBTagReaderGetContent(&m_reader, &p, &ul));
  if (ppContent != nullptr) *ppContent = p;
  if (pulLen != nullptr) *pulLen = ul;
  return r;
}

int CL_Vez2ComBinTagReaderWrapper::GetString(char** ppcString, unsigned long* pulLen, int bForceTerminator) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  RTS_UI32 ul = 0;
  int r = Keep(m_pIBinTagUtil->IBTagReaderGetString(&m_reader, ppcString, &ul, bForceTerminator));
  if (pulLen != nullptr) *pulLen = ul;
  return r;
}

int CL_Vez2ComBinTagReaderWrapper::CreateSavepoint(BINTAGREADERSAVEPOINT* pSavepoint) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagReaderCreateSavepoint(&m_reader, pSavepoint));
}

int CL_Vez2ComBinTagReaderWrapper::RestoreSavepoint(BINTAGREADERSAVEPOINT* pSavepoint) {
  CL_Vez2ComTrace::Once(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  return Keep(m_pIBinTagUtil->IBTagReaderRestoreSavepoint(&m_reader, pSavepoint));
}

std::string CL_Vez2ComBinTagReaderWrapper::ErrorToString(int lErrorCode) {
  switch (lErrorCode) {
    case ERR_BT_OUTSIDE_TAG:
      return "A nested tag reaches beyond the end of the surrounding tag";
    case ERR_BT_OUTSIDE_BUFFER:
      return "A tag reaches beyond the end of the buffer";
    case ERR_BT_TOO_DEEP:
      return "The number of nested tags exceeds the maximum nesting depth";
    case ERR_BT_NO_TAG:
      return "No current tag - reader/writer is at the toplevel.";
    case ERR_BT_NOT_DATA:
      return "The current tag is not a data tag";
    case ERR_BT_IN_DATA:
      return "The operation is allowed only on a container tag not on a data tag";
    case ERR_BT_TAGS_OPEN:
      return "Operation only allowed on toplevel (not inside a tag)";
    case ERR_BT_ALIGNMENT:
      return "Invalid alignment";
    default:
      return "No Bintag error";
  }
}

// ---- save points -----------------------------------------------------------------------

bool CL_Vez2ComBinTagReaderWrapper::createNewSavePoint() {
  auto* pSave = new (std::nothrow) BINTAGREADERSAVEPOINT;
  if (pSave == nullptr) return false;
  if (CreateSavepoint(pSave) != ERR_OK) {
    delete pSave;
    return false;
  }
  try {
    m_stackSavePoints.Push(pSave);
  } catch (const CL_GlobalException&) {
    delete pSave;
    return false;
  }
  return true;
}

bool CL_Vez2ComBinTagReaderWrapper::restoreLastSavePoint() {
  if (m_stackSavePoints.isEmpty()) return false;
  auto* pSave = static_cast<BINTAGREADERSAVEPOINT*>(m_stackSavePoints.Pop());
  const bool bOk = RestoreSavepoint(pSave) == ERR_OK;
  delete pSave;
  return bOk;
}

bool CL_Vez2ComBinTagReaderWrapper::removeLastSavePoint() {
  if (m_stackSavePoints.isEmpty()) return false;
  delete static_cast<BINTAGREADERSAVEPOINT*>(m_stackSavePoints.Pop());
  return true;
}

// ---- typed reads -----------------------------------------------------------------------

void CL_Vez2ComBinTagReaderWrapper::ReadValue(const S_Member& m, const char* pcFunction, uint8_t** ppContent,
                                              uint32_t* pulLen) {
  int lLevel = 0;
  if (MoveNext(&lLevel) != ERR_OK) {
    if (m.bByteMember) CL_Vez2ComFrame::Raise(-1, "Syntax error", pcFunction, __LINE__);
    CL_Vez2ComFrame::RaiseReader(this, m.apcPrefix[0], pcFunction, __LINE__);
  }
  if (!m.bByteMember && lLevel != BTAG_MOVE_ENTERED) CL_Vez2ComFrame::Raise(-1, m.pcMissing, pcFunction, __LINE__);
  unsigned long ulTag = 0;
  if (GetTagId(&ulTag) != ERR_OK) CL_Vez2ComFrame::RaiseReader(this, m.apcPrefix[1], pcFunction, __LINE__);
  if (ulTag != m.ulTagId) {
    if (m.bExactUint32) {
      char ac[80];
      snprintf(ac, sizeof ac, "ORIM:wrong tag id. Exspected 0x08. Recieved %ld", static_cast<long>(ulTag));
      printf("%s\n", ac);
      CL_Vez2ComFrame::Raise(-1, ac, pcFunction, __LINE__);
    }
    CL_Vez2ComFrame::Raise(-1, m.pcWrongTag, pcFunction, __LINE__);
  }
  unsigned char* p = nullptr;
  unsigned long ulLen = 0;
  if (GetContent(&p, &ulLen) != ERR_OK) CL_Vez2ComFrame::RaiseReader(this, m.apcPrefix[2], pcFunction, __LINE__);
  if (MoveNext(&lLevel) != ERR_OK) CL_Vez2ComFrame::RaiseReader(this, m.apcPrefix[3], pcFunction, __LINE__);
  if (lLevel != BTAG_MOVE_LEFT) CL_Vez2ComFrame::Raise(-1, m.pcNotEnded, pcFunction, __LINE__);
  *ppContent = p;
  *pulLen = static_cast<uint32_t>(ulLen);
}

void CL_Vez2ComBinTagReaderWrapper::TakeFixed(const S_Member& m, const char* pcFunction, void* pValue,
                                              uint32_t ulWidth) {
  uint8_t* p = nullptr;
  uint32_t ulLen = 0;
  ReadValue(m, pcFunction, &p, &ulLen);
  // A content shorter than the type would be read past its end; a UINT32
  // of another length is a different value than the client meant.
  if (ulLen < ulWidth || (m.bExactUint32 && ulLen != ulWidth))
    CL_Vez2ComFrame::Raise(-1, m.pcMissing, pcFunction, __LINE__);
  memcpy(pValue, p, ulWidth);
}

void CL_Vez2ComBinTagReaderWrapper::OrimRead(CL_GlobalMemBuf* pValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  uint8_t* p = nullptr;
  uint32_t ulLen = 0;
  ReadValue(kBytes, __PRETTY_FUNCTION__, &p, &ulLen);
  if (pValue != nullptr && ulLen != 0) pValue->Add(p, ulLen);
}

void CL_Vez2ComBinTagReaderWrapper::OrimRead(std::string* pValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  uint8_t* p = nullptr;
  uint32_t ulLen = 0;
  ReadValue(kString, __PRETTY_FUNCTION__, &p, &ulLen);
  const void* pZero = ulLen != 0 ? memchr(p, 0, ulLen) : nullptr;
  const size_t n = pZero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(pZero) - p) : ulLen;
  if (pValue != nullptr) pValue->assign(reinterpret_cast<const char*>(p), n);
}

void CL_Vez2ComBinTagReaderWrapper::OrimRead(INT8** ppValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  uint8_t* p = nullptr;
  uint32_t ulLen = 0;
  ReadValue(kString, __PRETTY_FUNCTION__, &p, &ulLen);
  if (ppValue == nullptr) return;
  auto* pc = new INT8[static_cast<size_t>(ulLen) + 1];
  if (ulLen != 0) memcpy(pc, p, ulLen);
  pc[ulLen] = 0;
  *ppValue = pc;
}

// One fixed-width value: traced, taken, handed over where there is a cell.
template <class T>
void CL_Vez2ComBinTagReaderWrapper::ReadFixed(const S_Member& m, const char* pcFunction, T* pValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubReader, pcFunction);
  T v = 0;
  TakeFixed(m, pcFunction, &v, sizeof v);
  if (pValue != nullptr) *pValue = v;
}

void CL_Vez2ComBinTagReaderWrapper::OrimRead(double* pValue) { ReadFixed(kLreal, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(float* pValue) { ReadFixed(kReal, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(unsigned long long* pValue) {
  ReadFixed(kUint64, __PRETTY_FUNCTION__, pValue);
}

void CL_Vez2ComBinTagReaderWrapper::OrimRead(long long* pValue) { ReadFixed(kInt64, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(UINT32* pValue) { ReadFixed(kUint32, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(INT32* pValue) { ReadFixed(kInt32, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(UINT16* pValue) { ReadFixed(kUint16, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(INT16* pValue) { ReadFixed(kInt16, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(UINT8* pValue) { ReadFixed(kUint8, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(INT8* pValue) { ReadFixed(kInt8, __PRETTY_FUNCTION__, pValue); }

void CL_Vez2ComBinTagReaderWrapper::OrimRead(bool* pValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubReader, __PRETTY_FUNCTION__);
  INT8 c = 0;
  OrimRead(&c);
  // The wire's bool is inverted: 0x00 is true.
  if (pValue != nullptr) *pValue = c == 0;
}
