#include "Vez2ComOrimBaseServiceAdapter.h"

#include <string>

#include "CmpUserMgr.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComOrimBaseServiceImplementation.h"

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

VEZ2COM_SERVICE(1, CreateMessageLogger, "Device", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE(16, ReadMerker, "Device.PlcLogic", USERDB_RIGHT_VIEW, true)
VEZ2COM_SERVICE(17, WriteMerker, "Device.PlcLogic", USERDB_RIGHT_MODIFY, true)
VEZ2COM_SERVICE(33, CreateSafetyLogger, "Device", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE(99, SelfTestCommunicationMiddleware, "Device", USERDB_RIGHT_VIEW, false)

void CL_Vez2ComOrimBaseServiceAdapter::CreateMessageLoggerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                     CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::string sFileName;
  UINT8 ucClear = 0;
  pReader->OrimRead(&sFileName);
  pReader->OrimRead(&ucClear);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  Impl::CreateMessageLogger(sFileName.c_str(), ucClear);
}

void CL_Vez2ComOrimBaseServiceAdapter::ReadMerkerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                            CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::string sApplication;
  unsigned long long ullOffset = 0;
  UINT32 ulCount = 0;
  pReader->OrimRead(&sApplication);
  pReader->OrimRead(&ullOffset);
  pReader->OrimRead(&ulCount);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  CL_GlobalMemBuf membuf = Impl::ReadMerker(sApplication.c_str(), ullOffset, ulCount);
  pWriter->OrimWrite(membuf);
}

void CL_Vez2ComOrimBaseServiceAdapter::WriteMerkerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                             CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::string sApplication;
  CL_GlobalMemBuf membufData;
  unsigned long long ullOffset = 0;
  pReader->OrimRead(&sApplication);
  pReader->OrimRead(&membufData);
  pReader->OrimRead(&ullOffset);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  Impl::WriteMerker(sApplication.c_str(), membufData, ullOffset);
}

void CL_Vez2ComOrimBaseServiceAdapter::CreateSafetyLoggerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                    CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::string sFileName;
  UINT32 ulValue = 0;
  pReader->OrimRead(&sFileName);
  pReader->OrimRead(&ulValue);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  Impl::CreateSafetyLogger(sFileName.c_str(), ulValue);
}

void CL_Vez2ComOrimBaseServiceAdapter::SelfTestCommunicationMiddlewareMarshaller(
    CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  CL_Vez2ComFrame::EnterStruct(pReader);
  SelfTestStruct st;
  pReader->OrimRead(&st.cInt8);
  pReader->OrimRead(&st.ucUint8);
  pReader->OrimRead(&st.sInt16);
  pReader->OrimRead(&st.usUint16);
  pReader->OrimRead(&st.lInt32);
  pReader->OrimRead(&st.ulUint32);
  pReader->OrimRead(&st.llInt64);
  pReader->OrimRead(&st.ullUint64);
  pReader->OrimRead(&st.fReal);
  pReader->OrimRead(&st.dLreal);
  pReader->OrimRead(&st.strString);
  pReader->OrimRead(&st.membufBytes);
  pReader->OrimRead(&st.lInt32Last);
  CL_Vez2ComFrame::LeaveStruct(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  SelfTestStruct stReply = Impl::SelfTestCommunicationMiddleware(st);
  CL_Vez2ComFrame::StartStruct(pWriter);
  pWriter->OrimWrite(stReply.cInt8);
  pWriter->OrimWrite(stReply.ucUint8);
  pWriter->OrimWrite(stReply.sInt16);
  pWriter->OrimWrite(stReply.usUint16);
  pWriter->OrimWrite(stReply.lInt32);
  pWriter->OrimWrite(stReply.ulUint32);
  pWriter->OrimWrite(stReply.llInt64);
  pWriter->OrimWrite(stReply.ullUint64);
  pWriter->OrimWrite(stReply.fReal);
  pWriter->OrimWrite(stReply.dLreal);
  pWriter->OrimWrite(stReply.strString);
  pWriter->OrimWrite(stReply.membufBytes);
  pWriter->OrimWrite(stReply.lInt32Last);
  CL_Vez2ComFrame::EndStruct(pWriter);
}
