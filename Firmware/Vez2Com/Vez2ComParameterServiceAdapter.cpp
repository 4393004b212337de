// The wire form of the parameter and I/O configuration services.
#include <string>
#include <vector>

#include "CmpUserMgr.h"
#include "Vez2.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceAdapter.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComOrimBaseServiceImplementation.h"

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

VEZ2COM_SERVICE(3, GetQuorvaneParameter, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(4, GetQuorvaneParameters, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(7, GetAllConnectors, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(8, GetParametersFromConnector, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(24, ReadPlcConfigurationDevices, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(25, IIoMgrConfigGetParameter, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(26, ReadParameter, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(29, ReadParameterList, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(30, WriteParameter, "Device.PlcLogic", USERDB_RIGHT_MODIFY, false)

namespace {

void ReadArgument(CL_Vez2ComBinTagReaderWrapper* pReader, ParameterArgument_Struct* p) {
  pReader->OrimRead(&p->lParameterId);
  pReader->OrimRead(&p->wConnectorInstance);
  pReader->OrimRead(&p->lConnectorModuleType);
  pReader->OrimRead(&p->wSizeInBits);
}

// A list of bytes values.
void WriteList(CL_Vez2ComBinTagWriterWrapper* pWriter, std::vector<CL_GlobalMemBuf>& v) {
  CL_Vez2ComFrame::StartList(pWriter, static_cast<int32_t>(v.size()));
  for (CL_GlobalMemBuf& m : v) pWriter->OrimWrite(m);
  CL_Vez2ComFrame::EndList(pWriter);
}

// A list of records, each written by pfnFields inside its structure.
template <class T, class F>
void WriteRecords(CL_Vez2ComBinTagWriterWrapper* pWriter, std::vector<T>& v, F fnFields) {
  CL_Vez2ComFrame::StartList(pWriter, static_cast<int32_t>(v.size()));
  for (T& t : v) {
    CL_Vez2ComFrame::StartStruct(pWriter);
    fnFields(t);
    CL_Vez2ComFrame::EndStruct(pWriter);
  }
  CL_Vez2ComFrame::EndList(pWriter);
}

}  // namespace

void CL_Vez2ComOrimBaseServiceAdapter::GetQuorvaneParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                      CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  INT32 lLogAdr = 0;
  pReader->OrimRead(&lLogAdr);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  CL_GlobalMemBuf membuf = Impl::GetQuorvaneParameter(lLogAdr);
  pWriter->OrimWrite(membuf);
}

void CL_Vez2ComOrimBaseServiceAdapter::GetQuorvaneParametersMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                       CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::vector<UINT32> list;
  const int32_t lCount = CL_Vez2ComFrame::EnterList(pReader);
  for (int32_t i = 0; i < lCount; i++) {
    UINT32 ul = 0;
    pReader->OrimRead(&ul);
    list.push_back(ul);
  }
  CL_Vez2ComFrame::LeaveList(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  std::vector<CL_GlobalMemBuf> v = Impl::GetQuorvaneParameters(list);
  WriteList(pWriter, v);
}

void CL_Vez2ComOrimBaseServiceAdapter::GetAllConnectorsMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                  CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  // No checksum known (one that differs from the configuration's): every
  // connector.
  INT32 lHashCode = static_cast<INT32>(~CL_Vez2::GetCrcConfigAll());
  std::vector<Connector_Struct> v = Impl::GetAllConnectors(&lHashCode);
  WriteRecords(pWriter, v, [pWriter](Connector_Struct& c) {
    pWriter->OrimWrite(c.ulID);
    pWriter->OrimWrite(c.wModuleType);
    pWriter->OrimWrite(c.wDummy);
    pWriter->OrimWrite(c.lFlags);
    pWriter->OrimWrite(c.lhIoDriver);
    pWriter->OrimWrite(c.lNumberOfParameters);
    pWriter->OrimWrite(c.ulFatherId);
  });
  pWriter->OrimWrite(lHashCode);
}

void CL_Vez2ComOrimBaseServiceAdapter::GetParametersFromConnectorMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                            CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  INT32 lUnused = 0;
  UINT32 ulConnectorId = 0;
  pReader->OrimRead(&lUnused);
  pReader->OrimRead(&ulConnectorId);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  std::vector<Parameter_Struct> v = Impl::GetParametersFromConnector(lUnused, ulConnectorId);
  WriteRecords(pWriter, v, [pWriter](Parameter_Struct& p) {
    CL_GlobalMemBuf membufValue;
    if (!p.value.empty()) membufValue.Add(p.value.data(), static_cast<unsigned>(p.value.size()));
    pWriter->OrimWrite(static_cast<INT32>(p.dwParameterId));
    pWriter->OrimWrite(membufValue);
    pWriter->OrimWrite(static_cast<INT16>(p.wType));
    pWriter->OrimWrite(static_cast<INT16>(p.wLen));
    pWriter->OrimWrite(static_cast<INT32>(p.dwFlags));
    pWriter->OrimWrite(static_cast<INT32>(p.dwDriverSpecific));
    // Nothing in the system sets a new value.
    pWriter->OrimWrite(static_cast<INT32>(0));
  });
}

void CL_Vez2ComOrimBaseServiceAdapter::ReadPlcConfigurationDevicesMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                             CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  std::vector<DeviceInfo_Struct> v = Impl::ReadPlcConfigurationDevices();
  WriteRecords(pWriter, v, [pWriter](DeviceInfo_Struct& d) {
    pWriter->OrimWrite(d.strName);
    pWriter->OrimWrite(d.strDeviceIdentificationId);
    pWriter->OrimWrite(d.iDeviceIdentificationType);
    pWriter->OrimWrite(d.strDeviceIdentificationVersion);
    pWriter->OrimWrite(d.strModuleIdentificationModuleId);
    pWriter->OrimWrite(d.iConnectorID);
  });
}

void CL_Vez2ComOrimBaseServiceAdapter::IIoMgrConfigGetParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                          CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  INT32 iConnectorId = 0, iParameterId = 0;
  pReader->OrimRead(&iConnectorId);
  pReader->OrimRead(&iParameterId);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  IoParameter_Struct st = Impl::IIoMgrConfigGetParameter(iConnectorId, iParameterId);
  CL_Vez2ComFrame::StartStruct(pWriter);
  pWriter->OrimWrite(st.dwParameterId);
  pWriter->OrimWrite(st.dwValue);
  pWriter->OrimWrite(st.wType);
  pWriter->OrimWrite(st.wLen);
  pWriter->OrimWrite(st.dwFlags);
  pWriter->OrimWrite(st.dwDriverSpecific);
  pWriter->OrimWrite(st.membufValue);
  CL_Vez2ComFrame::EndStruct(pWriter);
}

void CL_Vez2ComOrimBaseServiceAdapter::ReadParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                               CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  ParameterArgument_Struct a;
  ReadArgument(pReader, &a);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  CL_GlobalMemBuf membuf =
      Impl::ReadParameter(a.lParameterId, a.wConnectorInstance, a.lConnectorModuleType, a.wSizeInBits);
  pWriter->OrimWrite(membuf);
}

void CL_Vez2ComOrimBaseServiceAdapter::ReadParameterListMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                   CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::vector<ParameterArgument_Struct> list;
  const int32_t lCount = CL_Vez2ComFrame::EnterList(pReader);
  for (int32_t i = 0; i < lCount; i++) {
    ParameterArgument_Struct a;
    CL_Vez2ComFrame::EnterStruct(pReader);
    ReadArgument(pReader, &a);
    CL_Vez2ComFrame::LeaveStruct(pReader);
    list.push_back(a);
  }
  CL_Vez2ComFrame::LeaveList(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  std::vector<CL_GlobalMemBuf> v = Impl::ReadParameterList(list);
  WriteList(pWriter, v);
}

void CL_Vez2ComOrimBaseServiceAdapter::WriteParameterMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  ParameterArgument_Struct a;
  CL_GlobalMemBuf membufValue;
  ReadArgument(pReader, &a);
  pReader->OrimRead(&membufValue);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  Impl::WriteParameter(a.lParameterId, a.wConnectorInstance, a.lConnectorModuleType, a.wSizeInBits, membufValue);
}
