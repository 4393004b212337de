#pragma once
// The typed reader of base service requests: a thin layer over the
// runtime's binary-tag reader that keeps the last error code, a stack of
// save points, and one OrimRead per value type. An OrimRead takes exactly
// one value tag of the current container or raises CL_GlobalException:
// the request is then answered with the error envelope.
//
// Value tags: 2 string, 3 bytes, 7 UINT16, 8 UINT32, 9 UINT64, 10 REAL,
// 11 LREAL, 12 UINT8, 13 INT8 and bool (0x00 true, anything else false),
// 14 INT16, 15 INT32, 16 INT64; little-endian, read from the first bytes
// of the content wherever it starts. A content shorter than its type is
// refused; a UINT32 content must be exactly 4 bytes.

#include <cstdint>
#include <string>

#include "CmpBinTagUtil.h"
#include "GlobalStack.h"
#include "vxWorks.h"

class CL_GlobalMemBuf;

class CL_Vez2ComBinTagReaderWrapper {
 public:
  // Over the request content: pduData's pointer, the header's content
  // size (which the caller has checked against the bytes received).
  // Raises when the binary-tag utility cannot be had or the reader cannot
  // be set up.
  CL_Vez2ComBinTagReaderWrapper(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData);
  ~CL_Vez2ComBinTagReaderWrapper();
  CL_Vez2ComBinTagReaderWrapper(const CL_Vez2ComBinTagReaderWrapper&) = delete;
  CL_Vez2ComBinTagReaderWrapper& operator=(const CL_Vez2ComBinTagReaderWrapper&) = delete;

  // Forwarding operations: the utility's result, kept as the last error
  // when not 0.
  int PeekNext();
  int MoveNext(int* plLevelChange);
  int SkipContent();
  int GetTagId(unsigned long* pulTagId);
  int GetTagLen(unsigned long* pulLen);
  int IsDataTag(int* pbDataTag);
  int GetComplexContent(unsigned char** ppContent, unsigned long* pulLen);
  int GetContent(unsigned char** ppContent, unsigned long* pulLen);
  int GetString(char** ppcString, unsigned long* pulLen, int bForceTerminator);
  int CreateSavepoint(BINTAGREADERSAVEPOINT* pSavepoint);
  int RestoreSavepoint(BINTAGREADERSAVEPOINT* pSavepoint);

  int GetLastErrorCode() const { return m_lLastErrorCode; }
  // The text of a binary-tag error code.
  static std::string ErrorToString(int lErrorCode);

  // The save point stack: a point taken and pushed (false when it could
  // not be taken); the newest one restored and dropped (false on an empty
  // stack or a failed restore); the newest one dropped.
  bool createNewSavePoint();
  bool restoreLastSavePoint();
  bool removeLastSavePoint();
  uint32_t getNumberOfSavePoints() const { return m_stackSavePoints.getNumberOfElements(); }

  void OrimRead(CL_GlobalMemBuf* pValue);  // appended to what it holds
  void OrimRead(std::string* pValue);      // up to the first zero byte
  // A new array of the content's length plus a terminator; the caller
  // frees it with delete[].
  void OrimRead(INT8** ppValue);
  void OrimRead(double* pValue);
  void OrimRead(float* pValue);
  void OrimRead(unsigned long long* pValue);
  void OrimRead(long long* pValue);
  void OrimRead(UINT32* pValue);
  void OrimRead(INT32* pValue);
  void OrimRead(UINT16* pValue);
  void OrimRead(INT16* pValue);
  void OrimRead(UINT8* pValue);
  void OrimRead(INT8* pValue);
  void OrimRead(bool* pValue);

  // How one member reads: its tag and texts.
  struct S_Member;

 private:
  int Keep(int lResult);
  // Steps of every OrimRead: the next value tag entered and checked, its
  // content, the tag left; raises on each failure.
  void ReadValue(const S_Member& m, const char* pcFunction, uint8_t** ppContent, uint32_t* pulLen);
  // Content at least ulWidth bytes long, else the member's missing-value text.
  void TakeFixed(const S_Member& m, const char* pcFunction, void* pValue, uint32_t ulWidth);
  template <class T>
  void ReadFixed(const S_Member& m, const char* pcFunction, T* pValue);

  BINTAGREADER m_reader{};
  TC_GlobalStack<void*> m_stackSavePoints;
  ICmpBinTagUtil* m_pIBinTagUtil = nullptr;
  int m_lLastErrorCode = 0;
  bool m_bPrintErrors = false;
};
