#include "Sercos3IOModule.h"

#include <cstring>

#include "GlobalDebug.h"
#include "Sercos3SafePLC.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "Vez2.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpIoMgr.h"

namespace {

// S-0-1507.s.2: the module's safety set-up, s its slice index.
constexpr uint32_t SafetySetUpIdn(uint16_t uwSlice) {
  return 1507u | 2u << 16 | static_cast<uint32_t>(uwSlice & 0xFF) << 24;
}
// Attribute bit 18: the parameter's data is of variable length.
constexpr uint32_t kAttrVariable = 0x40000;

// The bytes a parameter's value holds: its length in whole bytes, at most
// the four of a value kept in the parameter itself.
uint32_t ValueBytes(const IoConfigParameter* pPar) {
  if (pPar == nullptr) return 0;
  uint32_t ul = pPar->wLen / 8u;
  if ((pPar->dwFlags & PVF_VALUE) != 0 && ul > sizeof pPar->dwValue) ul = sizeof pPar->dwValue;
  return ul;
}

// A value kept in the parameter itself, or where its pointer points.
void* ValuePointer(IoConfigParameter* pPar) {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  if (pPar == nullptr || pIoMgr == nullptr) return nullptr;
  if ((pPar->dwFlags & PVF_VALUE) != 0) return &pPar->dwValue;
  return pIoMgr->IIoMgrConfigGetParameterValuePointer(pPar, nullptr);
}

// Up to ulMaxBytes little-endian bytes of a value, never more than it
// holds; 0 without parameter or value.
uint64_t ReadValue(IoConfigParameter* pPar, uint32_t ulMaxBytes) {
  const auto* puc = static_cast<const uint8_t*>(ValuePointer(pPar));
  if (puc == nullptr) return 0;
  const uint32_t n = ValueBytes(pPar) < ulMaxBytes ? ValueBytes(pPar) : ulMaxBytes;
  uint64_t ull = 0;
  for (uint32_t i = 0; i < n; i++) ull |= static_cast<uint64_t>(puc[i]) << (8 * i);
  return ull;
}

}  // namespace

CL_Sercos3IOModule::CL_Sercos3IOModule(tagIoConfigConnector* pConnector, uint16_t uwModuleNumber)
    : m_pConnector(pConnector) {
  ReadSafeNodeParameter();
  m_SafeNode.SetSliceIndex(uwModuleNumber);
}

IoConfigParameter* CL_Sercos3IOModule::Parameter(uint32_t ulParameter) const {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  if (m_pConnector == nullptr || pIoMgr == nullptr) return nullptr;
  return pIoMgr->IIoMgrConfigGetParameter(m_pConnector, ulParameter);
}

uint32_t CL_Sercos3IOModule::GetUINT32Parameter(uint32_t ulParameter, bool* pbExists) const {
  IoConfigParameter* pPar = Parameter(ulParameter);
  if (pbExists != nullptr) *pbExists = pPar != nullptr;
  return static_cast<uint32_t>(ReadValue(pPar, 2));
}

void CL_Sercos3IOModule::ReadSafeNodeParameter() {
  m_SafeNode.SetSafeNodeParameter(GetUINT32Parameter(kParSafeLogicID), GetUINT32Parameter(kParSafeLogicID + 1),
                                  GetUINT32Parameter(kParSafeLogicID + 2), GetUINT32Parameter(kParSafeLogicID + 3));
}

uint16_t CL_Sercos3IOModule::GetNumberOfInputs() const {
  return static_cast<uint16_t>(GetUINT32Parameter(kParNumberOfInputs));
}

uint16_t CL_Sercos3IOModule::GetNumberOfOutputs() const {
  return static_cast<uint16_t>(GetUINT32Parameter(kParNumberOfOutputs));
}

IoConfigParameter* CL_Sercos3IOModule::GetInputChannelParameter(uint16_t uwChannel) const {
  return uwChannel == 0 ? nullptr : Parameter(kParNumberOfInputs + uwChannel);
}

IoConfigParameter* CL_Sercos3IOModule::GetOutputChannelParameter(uint16_t uwChannel) const {
  return uwChannel == 0 ? nullptr : Parameter(kParNumberOfOutputs + uwChannel);
}

uint16_t CL_Sercos3IOModule::GetInputChannelLen(uint16_t uwChannel) const {
  const IoConfigParameter* pPar = GetInputChannelParameter(uwChannel);
  return pPar != nullptr ? pPar->wLen : 0;
}

uint16_t CL_Sercos3IOModule::GetOutputChannelLen(uint16_t uwChannel) const {
  const IoConfigParameter* pPar = GetOutputChannelParameter(uwChannel);
  return pPar != nullptr ? pPar->wLen : 0;
}

uint64_t CL_Sercos3IOModule::GetModuleTypeCode() const { return ReadValue(Parameter(kParModuleTypeCode), 8); }

uint16_t CL_Sercos3IOModule::GetNumberOfFunctionGroups() const {
  return static_cast<uint16_t>(GetUINT32Parameter(kParNumberOfFunctionGroups));
}

S_Sercos3IO_InOutChannel* CL_Sercos3IOModule::GetFunctionGroupRef(uint16_t uwGroup) const {
  if (uwGroup < 1 || uwGroup > kMaxFunctionGroup) return nullptr;
  return static_cast<S_Sercos3IO_InOutChannel*>(ValuePointer(Parameter(kParNumberOfFunctionGroups + uwGroup)));
}

uint32_t CL_Sercos3IOModule::GetNumberOfParameters(uint32_t ulBase) const { return GetUINT32Parameter(ulBase); }

int32_t CL_Sercos3IOModule::GetParameterStruct(S_Sercos3IO_Parameter* pParameter, uint32_t ulBase,
                                               uint32_t ulIndex) const {
  if (pParameter == nullptr) return -1;
  std::memset(pParameter, 0, sizeof *pParameter);
  if (ulIndex > kMaxPhaseParameterIndex) return 0;
  pParameter->pParameterInfo =
      static_cast<S_Sercos3IO_ParameterInfo*>(ValuePointer(Parameter(ulBase + 2 * ulIndex + 1)));
  pParameter->puwData = static_cast<uint16_t*>(ValuePointer(Parameter(ulBase + 2 * ulIndex + 2)));
  return 0;
}

int32_t CL_Sercos3IOModule::TasksPhase2(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber) {
  return WriteSercosParameter(pSlave, uwModuleNumber, kParPhase2);
}

int32_t CL_Sercos3IOModule::TasksPhase3(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber) {
  return WriteSercosParameter(pSlave, uwModuleNumber, kParPhase3);
}

int32_t CL_Sercos3IOModule::TasksPhase4(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber) {
  return WriteSercosParameter(pSlave, uwModuleNumber, kParPhase4);
}

void CL_Sercos3IOModule::writeModuleConfiguration(CL_Sercos3Slave* pSlave, uint16_t) {
  if (!m_SafeNode.IsSafeNodeAvailable()) return;
  ReadSafeNodeParameter();
  if (pSlave == nullptr) return;
  m_SafeNode.SetSercosAddress(pSlave->m_uwSercosAddress);
  // The slave's number is its place in the master's slave table, which is
  // its topological address.
  m_SafeNode.SetSercosSlaveIndex(static_cast<int32_t>(pSlave->m_uwTopologicalAddress) - 1);
  const uint16_t uwSetUp = kSafetySetUp;
  pSlave->ServiceDataWrite(SafetySetUpIdn(m_SafeNode.GetSliceIndex()), CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_DATA,
                           &uwSetUp, sizeof uwSetUp, CL_SercosDevice::ServiceTimeout(), false);
  if (g_pWtq != nullptr) g_pWtq->AddSafeNode(&m_SafeNode);
}

int32_t CL_Sercos3IOModule::WriteSercosParameter(CL_Sercos3Slave* pSlave, uint16_t uwModuleNumber, uint32_t ulBase) {
  if (pSlave == nullptr) return 0;
  const uint32_t ulCount = GetNumberOfParameters(ulBase);
  const int32_t lTimeout = CL_SercosDevice::ServiceTimeout();
  for (uint32_t i = 0; i < ulCount && i <= kMaxPhaseParameterIndex; i++) {
    S_Sercos3IO_Parameter st;
    GetParameterStruct(&st, ulBase, i);
    S_Sercos3IO_ParameterInfo* pInfo = st.pParameterInfo;
    if (pInfo == nullptr || st.puwData == nullptr) continue;
    // The record and the data come from the configuration: a record that
    // does not fit its parameter, or a length that passes the data's
    // parameter, would have the module read or write past them.
    const uint32_t ulInfoBytes = ValueBytes(Parameter(ulBase + 2 * i + 1));
    const uint32_t ulDataBytes = ValueBytes(Parameter(ulBase + 2 * i + 2));
    if (ulInfoBytes < sizeof *pInfo || pInfo->uwDataLength > ulDataBytes) {
      if (!m_bOversizeLogged && CL_GlobalDebug::m_bGlobalDebug) {
        m_bOversizeLogged = true;
        CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 1, 0x80000000, __LINE__,
                                "ERROR %s: parameter 0x%x skipped: record %u bytes, data %u of %u bytes\n",
                                __func__, static_cast<unsigned>(ulBase + 2 * i + 1), static_cast<unsigned>(ulInfoBytes),
                                ulInfoBytes < sizeof *pInfo ? 0u : static_cast<unsigned>(pInfo->uwDataLength),
                                static_cast<unsigned>(ulDataBytes));
      }
      continue;
    }
    pInfo->ulEIDN = (pInfo->ulEIDN & 0x00FFFFFFu) | static_cast<uint32_t>(uwModuleNumber & 0xFF) << 24;
    if (pInfo->ulAttribute == 0) {
      uint32_t ulAttribute = 0;
      pSlave->ServiceDataReadAttribute(pInfo->ulEIDN, ulAttribute, lTimeout, false);
      pInfo->ulAttribute = ulAttribute;
    }
    const int32_t lType = (pInfo->ulAttribute & kAttrVariable) != 0 ? CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_VARIABLE
                                                                     : CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_DATA;
    pSlave->ServiceDataWrite(pInfo->ulEIDN, lType, st.puwData, pInfo->uwDataLength, lTimeout, false);
  }
  return 0;
}
