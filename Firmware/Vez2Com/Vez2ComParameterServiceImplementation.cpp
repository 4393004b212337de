// The parameter and I/O configuration services: connector parameters
// through the I/O manager, object parameters of the registry, and the
// connectors and devices of the loaded configuration.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CmpIoMgr.h"
#include "CmpOrim.h"
#include "Kel7Identifizierbar.h"
#include "ObjVerwBasisContr.h"
#include "SysMem.h"
#include "Vez2.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceImplementation.h"

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

namespace {

std::string Hex(uint64_t ull) {
  char ac[24];
  snprintf(ac, sizeof ac, "%" PRIx64, ull);
  return ac;
}

ICmpIoMgr* IoMgrOrRaise(const char* pcFunction) {
  ICmpIoMgr* p = CL_Vez2::GetICmpIoMgrRef();
  if (p == nullptr)
    CL_Vez2ComFrame::Raise(-1, "(CL_Vez2::GetICmpIoMgrRef()) = 0 (0x" + Hex(0) + "\n", pcFunction, __LINE__);
  return p;
}

// The fields a parameter's failure text names.
std::string ParameterText(INT32 lParameterId, UINT16 wConnectorInstance, INT32 lConnectorModuleType,
                          UINT16 wSizeInBits) {
  return " lParameterId=0x" + Hex(static_cast<uint32_t>(lParameterId)) + " wConnectorInstance=0x" +
         Hex(wConnectorInstance) + " lConnectorModuleType=0x" + Hex(static_cast<uint32_t>(lConnectorModuleType)) +
         " wSizeInBits=" + std::to_string(wSizeInBits);
}

// A module type beyond 16 bits names no connector: answered as the I/O
// manager answers one it does not find, never cut to another type.
RTS_RESULT CallIoMgr(RTS_RESULT (ICmpIoMgr::*pfn)(RTS_UI16, RTS_UI32, RTS_UI32, void*, RTS_UI32, RTS_UI32),
                     ICmpIoMgr* pIoMgr, INT32 lParameterId, UINT16 wConnectorInstance, INT32 lConnectorModuleType,
                     void* pData, UINT16 wSizeInBits) {
  if (static_cast<uint32_t>(lConnectorModuleType) > 0xFFFFu) return ERR_PARAMETER;
  return (pIoMgr->*pfn)(static_cast<RTS_UI16>(lConnectorModuleType), wConnectorInstance,
                        static_cast<RTS_UI32>(lParameterId), pData, wSizeInBits, 0);
}

// The value bytes of a parameter record: through the value word only
// where the record says it refers to them (and they can be read); else
// the value word's own bytes, at most its four.
std::vector<uint8_t> RecordValue(const IoConfigParameter& p) {
  uint32_t ulBytes = p.wLen / 8u;
  if ((p.dwFlags & PVF_POINTER) == 0) {
    if (ulBytes > sizeof p.dwValue) ulBytes = sizeof p.dwValue;
    const auto* pc = reinterpret_cast<const uint8_t*>(&p.dwValue);
    return std::vector<uint8_t>(pc, pc + ulBytes);
  }
  auto* pValue = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p.dwValue));
  if (ulBytes == 0 || pValue == nullptr || SysMemIsValidPointer(pValue, ulBytes, 0) != ERR_OK) return {};
  return std::vector<uint8_t>(pValue, pValue + ulBytes);
}

// One read of the registry; the bytes it delivered, at most the buffer's.
int32_t ReadObjectParameter(INT32 lLogAdr, std::vector<uint8_t>* pBuffer) {
  int lSize = static_cast<int>(pBuffer->size());
  const int32_t r = CL_Kel7Identifizierbar::m_pObjVerwRegistry->LeseParCom(lLogAdr, pBuffer->data(), &lSize);
  if (lSize < 0) lSize = 0;
  if (static_cast<size_t>(lSize) < pBuffer->size()) pBuffer->resize(static_cast<size_t>(lSize));
  return r;
}

[[noreturn]] void RaiseObjectParameter(int32_t r, INT32 lLogAdr, const char* pcFunction) {
  CL_Vez2ComFrame::Raise(
      -1, "LeseParCom result=" + std::to_string(r) + " LogAdr=0x" + Hex(static_cast<uint32_t>(lLogAdr)) + "\n",
      pcFunction, __LINE__);
}

CL_GlobalMemBuf MemBufOf(const std::vector<uint8_t>& v) {
  CL_GlobalMemBuf m;
  if (!v.empty()) m.Add(v.data(), static_cast<unsigned>(v.size()));
  return m;
}

std::string Text(const char* pc, size_t ulMax) { return std::string(pc, strnlen(pc, ulMax)); }

}  // namespace

CL_GlobalMemBuf CL_Vez2ComOrimBaseServiceImplementation::ReadParameter(INT32 lParameterId, UINT16 wConnectorInstance,
                                                                      INT32 lConnectorModuleType,
                                                                      UINT16 wSizeInBits) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  ICmpIoMgr* pIoMgr = IoMgrOrRaise(__PRETTY_FUNCTION__);
  // A driver writes every bit asked for, the last byte's too when it is
  // partly asked; the reply carries the whole bytes only.
  std::vector<uint8_t> buffer(std::max(1u, (wSizeInBits + 7u) / 8u), 0);
  const RTS_RESULT r = CallIoMgr(&ICmpIoMgr::IIoMgrReadParameter, pIoMgr, lParameterId, wConnectorInstance,
                                 lConnectorModuleType, buffer.data(), wSizeInBits);
  if (r != ERR_OK)
    CL_Vez2ComFrame::Raise(-1,
                           "IIoMgrConfigGetParameterEx rtsresult = " + std::to_string(r) +
                               ParameterText(lParameterId, wConnectorInstance, lConnectorModuleType, wSizeInBits) +
                               "\n",
                           __PRETTY_FUNCTION__, __LINE__);
  buffer.resize(wSizeInBits / 8u);
  return MemBufOf(buffer);
}

void CL_Vez2ComOrimBaseServiceImplementation::WriteParameter(INT32 lParameterId, UINT16 wConnectorInstance,
                                                             INT32 lConnectorModuleType, UINT16 wSizeInBits,
                                                             CL_GlobalMemBuf& membufValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  ICmpIoMgr* pIoMgr = IoMgrOrRaise(__PRETTY_FUNCTION__);
  const uint64_t udlCount = membufValue.GetCount();
  if (udlCount < wSizeInBits / 8u)
    CL_Vez2ComFrame::Raise(-1,
                           "membufValue.GetCount()=" + std::to_string(udlCount) +
                               " < wSizeInBits/8=" + std::to_string(wSizeInBits / 8u) + "\n",
                           __PRETTY_FUNCTION__, __LINE__);
  // The driver reads the last, partly written byte too: it reads a copy,
  // never beyond the value's bytes.
  std::vector<uint8_t> value(std::max(1u, (wSizeInBits + 7u) / 8u), 0);
  if (udlCount > 0)
    memcpy(value.data(), &membufValue[0], udlCount < value.size() ? static_cast<size_t>(udlCount) : value.size());
  const RTS_RESULT r = CallIoMgr(&ICmpIoMgr::IIoMgrWriteParameter, pIoMgr, lParameterId, wConnectorInstance,
                                 lConnectorModuleType, value.data(), wSizeInBits);
  if (r != ERR_OK)
    CL_Vez2ComFrame::Raise(
        -1,
        "IIoMgrWriteParameter rtsresult = " + std::to_string(r) +
            ParameterText(lParameterId, wConnectorInstance, lConnectorModuleType, wSizeInBits) +
            " membufValue.GetCount()=" + std::to_string(udlCount) + " membufValue.GetDataRef()=0x" +
            Hex(udlCount > 0 ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&membufValue[0])) : 0) + "\n",
        __PRETTY_FUNCTION__, __LINE__);
}

std::vector<CL_GlobalMemBuf> CL_Vez2ComOrimBaseServiceImplementation::ReadParameterList(
    const std::vector<ParameterArgument_Struct>& list) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  std::vector<CL_GlobalMemBuf> v;
  v.reserve(list.size());
  for (const ParameterArgument_Struct& a : list)
    v.push_back(ReadParameter(a.lParameterId, a.wConnectorInstance, a.lConnectorModuleType, a.wSizeInBits));
  return v;
}

CL_GlobalMemBuf CL_Vez2ComOrimBaseServiceImplementation::GetQuorvaneParameter(INT32 lLogAdr) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  if (CL_Kel7Identifizierbar::m_pObjVerwRegistry == nullptr) RaiseObjectParameter(-1, lLogAdr, __PRETTY_FUNCTION__);
  std::vector<uint8_t> buffer(kParameterBufferSize, 0);
  int32_t r = ReadObjectParameter(lLogAdr, &buffer);
  if (r == kBufferTooSmall) {
    // Longer than the first buffer: again, into one of the parameter's size.
    const int32_t lSize =
        CL_ObjVerwBasisContr::ErmittleParSize(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr));
    if (lSize <= kParameterBufferSize) RaiseObjectParameter(r, lLogAdr, __PRETTY_FUNCTION__);
    buffer.assign(static_cast<size_t>(lSize), 0);
    r = ReadObjectParameter(lLogAdr, &buffer);
  }
  if (r != 0) RaiseObjectParameter(r, lLogAdr, __PRETTY_FUNCTION__);
  return MemBufOf(buffer);
}

std::vector<CL_GlobalMemBuf> CL_Vez2ComOrimBaseServiceImplementation::GetQuorvaneParameters(
    const std::vector<UINT32>& list) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  std::vector<CL_GlobalMemBuf> v;
  v.reserve(list.size());
  for (UINT32 ul : list) v.push_back(GetQuorvaneParameter(static_cast<INT32>(ul)));
  return v;
}

UINT32 CL_Vez2ComOrimBaseServiceImplementation::IdOfConnector(const IoConfigConnector* pConnector) {
  return static_cast<UINT32>(reinterpret_cast<uintptr_t>(pConnector));
}

IoConfigConnector* CL_Vez2ComOrimBaseServiceImplementation::ConnectorOfId(UINT32 ulConnectorId) {
  ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
  IoConfigConnector* pList = pOrim != nullptr ? pOrim->IGetConnentorList() : nullptr;
  const int n = pList != nullptr ? pOrim->IGetConnectorCount() : 0;
  if (ulConnectorId == 0) return nullptr;
  for (int i = 0; i < n; i++)
    if (IdOfConnector(&pList[i]) == ulConnectorId) return &pList[i];
  return nullptr;
}

IoParameter_Struct CL_Vez2ComOrimBaseServiceImplementation::IIoMgrConfigGetParameter(INT32 iConnectorId,
                                                                                    INT32 iParameterId) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  IoParameter_Struct st;
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  IoConfigConnector* pConnector = ConnectorOfId(static_cast<UINT32>(iConnectorId));
  if (pIoMgr == nullptr || pConnector == nullptr) return st;
  IoConfigParameter* p = pIoMgr->IIoMgrConfigGetParameter(pConnector, static_cast<RTS_UI32>(iParameterId));
  if (p == nullptr) return st;
  st.dwParameterId = p->dwParameterId;
  st.dwValue = p->dwValue;
  st.wType = p->wType;
  st.wLen = p->wLen;
  st.dwFlags = p->dwFlags;
  st.dwDriverSpecific = p->dwDriverSpecific;
  st.membufValue = MemBufOf(RecordValue(*p));
  return st;
}

std::vector<Parameter_Struct> CL_Vez2ComOrimBaseServiceImplementation::GetParametersFromConnector(
    INT32, UINT32 ulConnectorId) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
  // An id that names no connector of the configuration is answered as 0.
  IoConfigConnector* pConnector = pOrim != nullptr ? ConnectorOfId(ulConnectorId) : nullptr;
  if (pConnector == nullptr)
    CL_Vez2ComFrame::Raise(-1, "pICmpOrim && connectorId=0\n", __PRETTY_FUNCTION__, __LINE__);
  std::vector<Parameter_Struct> v;
  pOrim->IGetParametersFromConnector(pConnector, &v);
  // The values as the records give them: through the value word only
  // where it refers to them.
  const IoConfigParameter* pPars = pConnector->pParameterList.get();
  for (size_t i = 0; i < v.size(); i++)
    if (pPars != nullptr && i < pConnector->dwNumOfParameters && pPars[i].dwParameterId == v[i].dwParameterId)
      v[i].value = RecordValue(pPars[i]);
    else if ((v[i].dwFlags & PVF_POINTER) == 0)
      v[i].value.clear();
  return v;
}

std::vector<Connector_Struct> CL_Vez2ComOrimBaseServiceImplementation::GetAllConnectors(INT32* plHashCode) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
  IoConfigConnector* pList = pOrim != nullptr ? pOrim->IGetConnentorList() : nullptr;
  if (pList == nullptr)
    CL_Vez2ComFrame::Raise(-1, "(pICmpOrim) && pICmpOrim->IGetConnentorList()=0\n", __PRETTY_FUNCTION__,
                           __LINE__);
  if (plHashCode == nullptr) CL_Vez2ComFrame::Raise(-1, "hashCode=0\n", __PRETTY_FUNCTION__, __LINE__);
  const int n = pOrim->IGetConnectorCount();
  const INT32 lCrc = static_cast<INT32>(CL_Vez2::GetCrcConfigAll());
  std::vector<Connector_Struct> v;
  const bool bUnchanged = *plHashCode == lCrc && n > 0;
  *plHashCode = lCrc;
  if (bUnchanged) return v;
  for (int i = 0; i < n; i++) {
    const IoConfigConnector& c = pList[i];
    Connector_Struct s;
    s.ulID = IdOfConnector(&c);
    s.wModuleType = static_cast<INT16>(c.wType);
    s.wDummy = static_cast<INT16>(c.wOptions);
    s.lFlags = static_cast<INT32>(c.dwFlags);
    s.lhIoDriver = static_cast<INT32>(c.hIoDrv);
    s.lNumberOfParameters = static_cast<INT32>(c.dwNumOfParameters);
    s.ulFatherId = c.pFather.raw();
    v.push_back(s);
  }
  return v;
}

std::vector<DeviceInfo_Struct> CL_Vez2ComOrimBaseServiceImplementation::ReadPlcConfigurationDevices() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  auto* pList = static_cast<IoExtendedConfiguration*>(CL_Vez2::GetExtendedConfigList());
  int n = pList != nullptr ? CL_Vez2::GetExtendedConfigCount() : 0;
  // The application hands list and count over unchecked: a list that
  // cannot be read whole counts as none.
  if (n < 0 || (n > 0 && SysMemIsValidPointer(pList, static_cast<RTS_SIZE>(n) * sizeof *pList, 0) != ERR_OK)) n = 0;
  std::vector<DeviceInfo_Struct> v;
  for (int i = 0; i < n; i++) {
    const IoExtendedConfiguration& e = pList[i];
    DeviceInfo_Struct s;
    s.strName = Text(e.szName, sizeof e.szName);
    s.strDeviceIdentificationId = Text(e.szVendorDevice, sizeof e.szVendorDevice);
    s.iDeviceIdentificationType = static_cast<int16_t>(e.wType);
    s.strDeviceIdentificationVersion = Text(e.szVersion, sizeof e.szVersion);
    s.strModuleIdentificationModuleId = Text(e.szName2, sizeof e.szName2);
    s.iConnectorID = static_cast<INT32>(e.pConnector.raw());
    v.push_back(std::move(s));
  }
  return v;
}
