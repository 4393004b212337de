// The wire form of the drive services: identity, raw sectors and the
// key/value service.
#include <string>
#include <vector>

#include "CmpUserMgr.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceAdapter.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComOrimBaseServiceImplementation.h"

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

VEZ2COM_SERVICE(23, GetDriveInfo, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(18, ReadAtaRawIo, "Device.RawDrive", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(19, WriteAtaRawIo, "Device.RawDrive", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE(21, GenericService, "Device", USERDB_RIGHT_VIEW, false)

namespace {

// Room the reply keeps for the tags around a read's bytes: the bool's
// tag and the bytes' tag header with its alignment.
constexpr unsigned long kReadReplyTags = 32;

void WriteKeyValues(CL_Vez2ComBinTagWriterWrapper* pWriter, std::vector<KeyValueDataType_Struct>& v) {
  CL_Vez2ComFrame::StartList(pWriter, static_cast<int32_t>(v.size()));
  for (KeyValueDataType_Struct& kv : v) {
    CL_Vez2ComFrame::StartStruct(pWriter);
    pWriter->OrimWrite(kv.sKey);
    pWriter->OrimWrite(kv.aValue);
    pWriter->OrimWrite(kv.sDatatype);
    CL_Vez2ComFrame::EndStruct(pWriter);
  }
  CL_Vez2ComFrame::EndList(pWriter);
}

struct RawArguments {
  INT32 lCtrl = 0, lDrive = 0;
  UINT32 ulCylinder = 0, ulHead = 0, ulSector = 0, ulNSecs = 0;
};

RawArguments ReadRawArguments(CL_Vez2ComBinTagReaderWrapper* pReader) {
  RawArguments a;
  pReader->OrimRead(&a.lCtrl);
  pReader->OrimRead(&a.lDrive);
  pReader->OrimRead(&a.ulCylinder);
  pReader->OrimRead(&a.ulHead);
  pReader->OrimRead(&a.ulSector);
  pReader->OrimRead(&a.ulNSecs);
  return a;
}

}  // namespace

void CL_Vez2ComOrimBaseServiceAdapter::GetDriveInfoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                              CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  INT32 iIdeController = 0, iDrive = 0;
  pReader->OrimRead(&iIdeController);
  pReader->OrimRead(&iDrive);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  std::vector<KeyValueDataType_Struct> v = Impl::GetDriveInfo(iIdeController, iDrive);
  WriteKeyValues(pWriter, v);
}

void CL_Vez2ComOrimBaseServiceAdapter::ReadAtaRawIoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                              CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  const RawArguments a = ReadRawArguments(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  const unsigned long ulFree = pWriter->GetAvailableBuffer();
  CL_GlobalMemBuf membuf;
  const bool b = Impl::ReadAtaRawIo(a.lCtrl, a.lDrive, a.ulCylinder, a.ulHead, a.ulSector, a.ulNSecs, &membuf,
                                    ulFree > kReadReplyTags ? ulFree - kReadReplyTags : 0);
  pWriter->OrimWrite(b);
  pWriter->OrimWrite(membuf);
}

void CL_Vez2ComOrimBaseServiceAdapter::WriteAtaRawIoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                               CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  const RawArguments a = ReadRawArguments(pReader);
  CL_GlobalMemBuf membuf;
  pReader->OrimRead(&membuf);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  const bool b = Impl::WriteAtaRawIo(a.lCtrl, a.lDrive, a.ulCylinder, a.ulHead, a.ulSector, a.ulNSecs, membuf);
  pWriter->OrimWrite(b);
}

void CL_Vez2ComOrimBaseServiceAdapter::GenericServiceMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::vector<KeyValueDataType_Struct> list;
  const int32_t lCount = CL_Vez2ComFrame::EnterList(pReader);
  for (int32_t i = 0; i < lCount; i++) {
    KeyValueDataType_Struct kv;
    CL_Vez2ComFrame::EnterStruct(pReader);
    pReader->OrimRead(&kv.sKey);
    pReader->OrimRead(&kv.aValue);
    pReader->OrimRead(&kv.sDatatype);
    CL_Vez2ComFrame::LeaveStruct(pReader);
    list.push_back(kv);
  }
  CL_Vez2ComFrame::LeaveList(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  std::vector<KeyValueDataType_Struct> v = Impl::GenericService(list);
  WriteKeyValues(pWriter, v);
}
