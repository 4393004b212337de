#pragma once
// The typed writer of base service replies: a thin layer over the
// runtime's binary-tag writer that keeps the last error code and offers
// one OrimWrite per value type. An OrimWrite writes exactly one value tag
// at the current place, its content placed so that it ends on a multiple
// of 4 (so any container can be closed after it), or raises
// CL_GlobalException: a reply that outgrows the buffer fails with 1025.
// It writes only into the buffer given and owns no memory.

#include <cstdint>
#include <string>

#include "CmpBinTagUtil.h"
#include "vxWorks.h"

class CL_GlobalMemBuf;

class CL_Vez2ComBinTagWriterWrapper {
 public:
  // Content start alignments: modulus 4, remainder 0 to 3.
  static const BTAG_ALIGNMENT ms_align_40;
  static const BTAG_ALIGNMENT ms_align_41;
  static const BTAG_ALIGNMENT ms_align_42;
  static const BTAG_ALIGNMENT ms_align_43;

  // Over the buffer (pointer and capacity; 20 bytes of it stay reserved
  // for a service header). Raises when the binary-tag utility cannot be
  // had or the buffer is unusable (none, empty, not 4-aligned).
  explicit CL_Vez2ComBinTagWriterWrapper(PROTOCOL_DATA_UNIT* pduBuffer);
  ~CL_Vez2ComBinTagWriterWrapper();
  CL_Vez2ComBinTagWriterWrapper(const CL_Vez2ComBinTagWriterWrapper&) = delete;
  CL_Vez2ComBinTagWriterWrapper& operator=(const CL_Vez2ComBinTagWriterWrapper&) = delete;

  // Forwarding operations: the utility's result, kept as the last error
  // (and printed with the print-errors flag) when not 0.
  int StartService(unsigned long ulSessionId, unsigned short usProtocolId, unsigned long ulServiceGroup,
                   unsigned short usServiceId);
  int FinishService(unsigned char** ppHeader, unsigned long* pulSize);
  int StartTag(unsigned long ulTagId, BTAG_ALIGNMENT align, unsigned long ulReservedLenBytes);
  int EndTag(unsigned long ulTagId);
  int AppendBlob(unsigned char const* pData, unsigned long ulSize);
  int AppendRaw(unsigned char** ppData, unsigned long ulSize);
  int AppendWString(unsigned short const* pwsz);
  int AppendFillBytes(unsigned char ucFill, BTAG_ALIGNMENT align);
  int AppendDummyBytes(unsigned char ucFill, unsigned long ulCount);
  int CreateSavepoint(BINTAGSAVEPOINT* pSavepoint);
  int RestoreSavepoint(BINTAGSAVEPOINT* pSavepoint);
  int SwitchBuffer(unsigned char* pNewBuffer, unsigned long ulNewSize, unsigned char** ppOldBuffer);
  unsigned long GetAvailableBuffer();
  // Start and length of what was written; 1030 while a tag is open, 1025
  // after an overflow.
  int Finish(unsigned char** ppBuffer, unsigned long* pulSize);

  int GetLastErrorCode() const { return m_lLastErrorCode; }
  void setPrintErrors(bool bPrint) { m_bPrintErrors = bPrint; }
  static std::string ErrorToString(int lErrorCode);

  void OrimWrite(INT16 sValue);
  void OrimWrite(UINT8 ucValue);
  void OrimWrite(INT8 cValue);
  // 0x00 for true, 0xFF for false.
  void OrimWrite(bool bValue);
  void OrimWrite(CL_GlobalMemBuf& value);
  void OrimWrite(long long llValue);
  void OrimWrite(UINT32 ulValue);
  void OrimWrite(INT32 lValue);
  void OrimWrite(UINT16 usValue);
  void OrimWrite(float fValue);
  void OrimWrite(unsigned long long ullValue);
  void OrimWrite(double dValue);
  // The characters up to the terminator, which is not written.
  void OrimWrite(const INT8* pcValue);
  void OrimWrite(const std::string& sValue);

 private:
  int Keep(int lResult);
  // One value tag: the tag, the bytes, fill to 4, the end; on a failure
  // the exception with pcStartPrefix when the start failed, else "6Q".
  void WriteValue(uint32_t ulTagId, BTAG_ALIGNMENT align, const void* pData, uint32_t ulSize,
                  const char* pcStartPrefix, const char* pcFunction);
  // A string or bytes value: its start placed by its length.
  void WriteBlock(uint32_t ulTagId, const void* pData, uint32_t ulSize, const char* pcFunction);

  int m_lLastErrorCode = 0;
  bool m_bPrintErrors = false;
  BINTAGWRITER m_writer{};
  ICmpBinTagUtil* m_pIBinTagUtil = nullptr;
};
