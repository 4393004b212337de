// The wire form of the call of a firmware function by name: INT32
// priority, string name, a list of descriptor structures; the list of
// reply entries.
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

// Served in the base-service task: the function may take its time, and
// runs at its priority there, never under the service server's lock.
VEZ2COM_SERVICE_LATER(20, ExternCFunctionCall, "Device.ExternCall", USERDB_RIGHT_MODIFY, false)

void CL_Vez2ComOrimBaseServiceAdapter::ExternCFunctionCallMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                     CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  INT32 iPriority = 0;
  std::string sFunctionName;
  pReader->OrimRead(&iPriority);
  pReader->OrimRead(&sFunctionName);
  std::vector<ExternCParameter_Struct> list;
  const int32_t lCount = CL_Vez2ComFrame::EnterList(pReader);
  for (int32_t i = 0; i < lCount; i++) {
    ExternCParameter_Struct p;
    CL_Vez2ComFrame::EnterStruct(pReader);
    pReader->OrimRead(&p.iTypeCode);
    pReader->OrimRead(&p.iLength);
    pReader->OrimRead(&p.aData);
    CL_Vez2ComFrame::LeaveStruct(pReader);
    list.push_back(p);
  }
  CL_Vez2ComFrame::LeaveList(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  std::vector<ExternCParameter_Struct> v =
      Impl::ExternCFunctionCall(iPriority, sFunctionName, list, pWriter->GetAvailableBuffer());
  CL_Vez2ComFrame::StartList(pWriter, static_cast<int32_t>(v.size()));
  for (ExternCParameter_Struct& e : v) {
    CL_Vez2ComFrame::StartStruct(pWriter);
    pWriter->OrimWrite(e.iTypeCode);
    pWriter->OrimWrite(e.iLength);
    pWriter->OrimWrite(e.aData);
    CL_Vez2ComFrame::EndStruct(pWriter);
  }
  CL_Vez2ComFrame::EndList(pWriter);
}
