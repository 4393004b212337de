#pragma once
// The handler of the maker's base service group (0x10030001): frames each
// request's reply in the reply envelope (0x81), checks the right the
// service needs, hands the request to the dispatcher, and turns every
// failure into the error envelope (0x82) of five values: code, message,
// description, function and line. Nothing survives from one request to
// the next.

#include "CmpBinTagUtil.h"
#include "GlobalArray.h"

class CL_GlobalException;
class CL_Vez2ComBinTagWriterWrapper;

class CL_Vez2ComServiceManager {
 public:
  static CL_Vez2ComServiceManager* GetInstance();

  // pduReply: the free space behind the reply header; on true rewritten
  // to the start and length of the reply content (the reply envelope, or
  // the error envelope). False: no service of that id, or no reply could
  // be made (no binary-tag utility, no room for the error envelope).
  bool HandleServiceGroup(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply);

  // Writes the error envelope of the exception from the start of the
  // buffer; false when it does not fit.
  static bool WriteErrorEnvelope(const CL_GlobalException& e, PROTOCOL_DATA_UNIT* pduReply);

  static CL_Vez2ComServiceManager* ms_hInstance;

 private:
  CL_Vez2ComServiceManager() = default;
  CL_GlobalArray<void*> m_arrayUnused;
};
