// The base services of the Sercos III bus: service data of a slave chosen
// by its topological address, the configuration-info file and the scan
// report. The master, its slaves and its application object do the work;
// these services pass the request on and report the result. They run in
// the base-service task (their records ask for it), so a transfer or a
// scan holds only the channel that asked.

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpUserMgr.h"
#include "FileSys.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3Slave.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceAdapter.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComOrimBaseServiceImplementation.h"
#include "sysLib.h"

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

VEZ2COM_SERVICE_LATER(27, CreateSercosScanInfo, "Device", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE_LATER(28, CreateSercosConfigInfo, "Device", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE_LATER(31, SercosWriteServiceDataByTopologicalAddress, "Device", USERDB_RIGHT_MODIFY, false)
VEZ2COM_SERVICE_LATER(32, SercosReadServiceDataByTopologicalAddress, "Device", USERDB_RIGHT_VIEW, false)

namespace {

// A transfer waits this many clock ticks at most: a slave that never
// answers frees the task again.
int32_t ServiceChannelTimeout() {
  const int lRate = sysClkRateGet();
  return (lRate > 0 ? lRate : 60) * Impl::kServiceChannelTimeoutSeconds;
}

CL_Sercos3* Master(const char* pcFunction, int lLine) {
  CL_Sercos3* p = g_pSercos3;
  if (p == nullptr) CL_Vez2ComFrame::Raise(-1, "g_pSercos3 == NULL\n", pcFunction, lLine);
  return p;
}

CL_Sercos3Slave* SlaveAt(CL_Sercos3* pMaster, UINT16 usTAdr, const char* pcFunction, int lLine) {
  CL_Sercos3Slave* p = pMaster->FindSlaveByTopologicalAddress(usTAdr, nullptr);
  if (p == nullptr) CL_Vez2ComFrame::Raise(-429, "Sercos3Slave NOT FOUND\n", pcFunction, lLine);
  return p;
}

// A name the card refuses to take names no file: nothing is written.
std::string CardPath(const char* pcFileName, const char* pcFunction, int lLine) {
  std::string sPath;
  if (!Impl::CardFileName(pcFileName, &sPath)) CL_Vez2ComFrame::Raise(-1, "file name refused\n", pcFunction, lLine);
  return sPath;
}

std::string ReadFileName(CL_Vez2ComBinTagReaderWrapper* pReader) {
  CL_Vez2ComFrame::EnterRequest(pReader);
  std::string sFileName;
  pReader->OrimRead(&sFileName);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  return sFileName;
}

}  // namespace

bool CL_Vez2ComOrimBaseServiceImplementation::CardFileName(const char* pcFileName, std::string* psPath) {
  if (pcFileName == nullptr || psPath == nullptr) return false;
  static constexpr char kDevice[] = "ide0:";
  const char* pcName = pcFileName;
  if (strncasecmp(pcName, kDevice, sizeof kDevice - 1) == 0) pcName += sizeof kDevice - 1;
  // No other device, no folder, no name of dots alone, nothing unprintable.
  if (!CL_FileSys::IsStdFileName(pcName)) return false;
  bool bOnlyDots = true;
  for (const char* pc = pcName; *pc != '\0'; pc++) {
    if (static_cast<unsigned char>(*pc) < 0x20 || *pc == 0x7F) return false;
    if (*pc != '.') bOnlyDots = false;
  }
  if (bOnlyDots) return false;
  *psPath = std::string(kDevice) + "\\" + pcName;
  return true;
}

void CL_Vez2ComOrimBaseServiceImplementation::SercosReadServiceDataByTopologicalAddress(
    UINT16 usTAdr, UINT32 ulIDN, INT32 lType, CL_GlobalMemBuf* pData, UINT16 usMaxLength, UINT16* pusDataLength,
    UINT16* pusSecondLength) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  if (pData == nullptr) CL_Vez2ComFrame::Raise(-468, "pPointerToData is NULL\n", __PRETTY_FUNCTION__, __LINE__);
  CL_Sercos3* pMaster = Master(__PRETTY_FUNCTION__, __LINE__);
  // Whole words that hold the maximum length, an odd one too.
  std::vector<uint16_t> auwBuffer(usMaxLength / 2 + 1, 0);
  CL_Sercos3Slave* pSlave = SlaveAt(pMaster, usTAdr, __PRETTY_FUNCTION__, __LINE__);
  UINT16 usDataLength = 0;
  UINT16 usSecondLength = 0;
  const int32_t lResult = pSlave->ServiceDataRead(ulIDN, lType, auwBuffer.data(), usMaxLength, &usDataLength,
                                                  &usSecondLength, ServiceChannelTimeout(), false);
  if (lResult != 0)
    CL_Vez2ComFrame::Raise(lResult, "ServiceDataRead result=" + std::to_string(lResult) + "\n", __PRETTY_FUNCTION__,
                           __LINE__);
  const UINT16 usCopy = usDataLength < usMaxLength ? usDataLength : usMaxLength;
  if (usCopy > 0) pData->Add(auwBuffer.data(), usCopy);
  if (pusDataLength != nullptr) *pusDataLength = usDataLength;
  if (pusSecondLength != nullptr) *pusSecondLength = usSecondLength;
}

void CL_Vez2ComOrimBaseServiceImplementation::SercosWriteServiceDataByTopologicalAddress(UINT16 usTAdr, UINT32 ulIDN,
                                                                                       INT32 lType,
                                                                                       CL_GlobalMemBuf& data,
                                                                                       UINT16 usLength) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  CL_Sercos3* pMaster = Master(__PRETTY_FUNCTION__, __LINE__);
  CL_Sercos3Slave* pSlave = SlaveAt(pMaster, usTAdr, __PRETTY_FUNCTION__, __LINE__);
  // The length says how many bytes go to the slave: never more than the
  // request brought.
  const uint64_t udlCount = data.GetCount();
  if (usLength > udlCount)
    CL_Vez2ComFrame::Raise(-1,
                           "pPointerToData.GetCount()=" + std::to_string(udlCount) +
                               " < length=" + std::to_string(usLength) + "\n",
                           __PRETTY_FUNCTION__, __LINE__);
  // Whole words, the last one padded: the slave takes words.
  std::vector<uint16_t> auwData(usLength / 2 + 1, 0);
  if (usLength > 0) std::memcpy(auwData.data(), &data[0], usLength);
  const int32_t lResult =
      pSlave->ServiceDataWrite(ulIDN, lType, auwData.data(), usLength, ServiceChannelTimeout(), false);
  if (lResult != 0)
    CL_Vez2ComFrame::Raise(lResult, "ServiceDataWrite result=" + std::to_string(lResult) + "\n",
                           __PRETTY_FUNCTION__, __LINE__);
}

void CL_Vez2ComOrimBaseServiceImplementation::CreateSercosConfigInfo(const char* pcFileName) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  CL_Sercos3* pMaster = Master(__PRETTY_FUNCTION__, __LINE__);
  const std::string sPath = CardPath(pcFileName, __PRETTY_FUNCTION__, __LINE__);
  const int32_t lResult = pMaster->ConfigInfoSave(sPath.c_str());
  if (lResult != 0)
    CL_Vez2ComFrame::Raise(lResult, "CreateSercosConfigInfo result=" + std::to_string(lResult) + "\n",
                           __PRETTY_FUNCTION__, __LINE__);
}

void CL_Vez2ComOrimBaseServiceImplementation::CreateSercosScanInfo(const char* pcFileName) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  CL_Sercos3App* pApp = g_pSercos3App;
  if (pApp == nullptr) CL_Vez2ComFrame::Raise(-1, "g_pSercos3App == NULL\n", __PRETTY_FUNCTION__, __LINE__);
  const std::string sPath = CardPath(pcFileName, __PRETTY_FUNCTION__, __LINE__);
  const int32_t lResult = pApp->Scan(sPath.c_str());
  if (lResult != 0)
    CL_Vez2ComFrame::Raise(lResult, "CreateSercosScanInfo result=" + std::to_string(lResult) + "\n",
                           __PRETTY_FUNCTION__, __LINE__);
}

void CL_Vez2ComOrimBaseServiceAdapter::SercosReadServiceDataByTopologicalAddressMarshaller(
    CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  UINT16 usTAdr = 0;
  UINT32 ulIDN = 0;
  INT32 lType = 0;
  UINT16 usMaxLength = 0;
  pReader->OrimRead(&usTAdr);
  pReader->OrimRead(&ulIDN);
  pReader->OrimRead(&lType);
  pReader->OrimRead(&usMaxLength);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  CL_GlobalMemBuf membuf;
  UINT16 usDataLength = 0;
  UINT16 usSecondLength = 0;
  Impl::SercosReadServiceDataByTopologicalAddress(usTAdr, ulIDN, lType, &membuf, usMaxLength, &usDataLength,
                                                  &usSecondLength);
  pWriter->OrimWrite(membuf);
  pWriter->OrimWrite(usDataLength);
  pWriter->OrimWrite(usSecondLength);
}

void CL_Vez2ComOrimBaseServiceAdapter::SercosWriteServiceDataByTopologicalAddressMarshaller(
    CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  CL_Vez2ComFrame::EnterRequest(pReader);
  UINT16 usTAdr = 0;
  UINT32 ulIDN = 0;
  INT32 lType = 0;
  CL_GlobalMemBuf membufData;
  UINT16 usLength = 0;
  pReader->OrimRead(&usTAdr);
  pReader->OrimRead(&ulIDN);
  pReader->OrimRead(&lType);
  pReader->OrimRead(&membufData);
  pReader->OrimRead(&usLength);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  Impl::SercosWriteServiceDataByTopologicalAddress(usTAdr, ulIDN, lType, membufData, usLength);
}

void CL_Vez2ComOrimBaseServiceAdapter::CreateSercosConfigInfoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                        CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  const std::string sFileName = ReadFileName(pReader);
  Impl::CreateSercosConfigInfo(sFileName.c_str());
}

void CL_Vez2ComOrimBaseServiceAdapter::CreateSercosScanInfoMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader,
                                                                      CL_Vez2ComBinTagWriterWrapper*) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubMarshaller, __PRETTY_FUNCTION__);
  const std::string sFileName = ReadFileName(pReader);
  Impl::CreateSercosScanInfo(sFileName.c_str());
}
