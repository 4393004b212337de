// The wire form of the controller and application services.
#include <string>

#include "CmpUserMgr.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceAdapter.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComOrimBaseServiceImplementation.h"

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

VEZ2COM_SERVICE(0, ResetController, "Device", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE(2, NeedsReset, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(5, GetControllerType, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(6, GetFirmwareVersion, "Device", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(9, StopAllIECPrograms, "Device.PlcLogic", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE(10, StartAllIECPrograms, "Device.PlcLogic", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE(11, DiagQuit, "Device", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE(12, StopApplication, "Device.PlcLogic", USERDB_RIGHT_MODIFY, true)
VEZ2COM_SERVICE(13, StartApplication, "Device.PlcLogic", USERDB_RIGHT_MODIFY, true)
VEZ2COM_SERVICE(14, IsEveryApplicationStopped, "Device.PlcLogic", USERDB_RIGHT_VIEW, false)
VEZ2COM_SERVICE(15, IsApplicationRunning, "Device.PlcLogic", USERDB_RIGHT_VIEW, true)
VEZ2COM_SERVICE(22, IsEveryApplicationRunning, "Device.PlcLogic", USERDB_RIGHT_VIEW, false)

namespace {

// A service without arguments: the empty request envelope.
void NoArguments(CL_Vez2ComBinTagReaderWrapper* pReader) {
  CL_Vez2ComFrame::EnterRequest(pReader);
  CL_Vez2ComFrame::LeaveRequest(pReader);
}

std::string ApplicationArgument(CL_Vez2ComBinTagReaderWrapper* pReader) {
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::string sName;
  pReader->OrimRead(&sName);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  return sName;
}

}  // namespace

void CL_Vez2ComOrimBaseServiceAdapter::GetControllerTypeMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                   CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  pWriter->OrimWrite(Impl::GetControllerType());
}

void CL_Vez2ComOrimBaseServiceAdapter::GetFirmwareVersionMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                    CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  pWriter->OrimWrite(Impl::GetFirmwareVersion());
}

void CL_Vez2ComOrimBaseServiceAdapter::NeedsResetMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                            CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  pWriter->OrimWrite(Impl::NeedsReset());
}

void CL_Vez2ComOrimBaseServiceAdapter::ResetControllerMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                 CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  UINT32 ulDelayMs = 0;
  pReader->OrimRead(&ulDelayMs);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  Impl::ResetController(ulDelayMs);
}

void CL_Vez2ComOrimBaseServiceAdapter::DiagQuitMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                          CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  Impl::DiagQuit();
}

void CL_Vez2ComOrimBaseServiceAdapter::IsApplicationRunningMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                      CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  const std::string sName = ApplicationArgument(pReader);
  pWriter->OrimWrite(Impl::IsApplicationRunning(sName.c_str()));
}

void CL_Vez2ComOrimBaseServiceAdapter::StartApplicationMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                  CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  const std::string sName = ApplicationArgument(pReader);
  Impl::StartApplication(sName.c_str());
}

void CL_Vez2ComOrimBaseServiceAdapter::StopApplicationMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                 CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  const std::string sName = ApplicationArgument(pReader);
  Impl::StopApplication(sName.c_str());
}

void CL_Vez2ComOrimBaseServiceAdapter::IsEveryApplicationRunningMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                           CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  pWriter->OrimWrite(Impl::IsEveryApplicationRunning());
}

void CL_Vez2ComOrimBaseServiceAdapter::IsEveryApplicationStoppedMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                           CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  pWriter->OrimWrite(Impl::IsEveryApplicationStopped());
}

void CL_Vez2ComOrimBaseServiceAdapter::StartAllIECProgramsMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                     CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  Impl::StartAllIECPrograms();
}

void CL_Vez2ComOrimBaseServiceAdapter::StopAllIECProgramsMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                    CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  NoArguments(pReader);
  Impl::StopAllIECPrograms();
}
