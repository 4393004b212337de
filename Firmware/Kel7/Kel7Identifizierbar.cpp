#include "Kel7Identifizierbar.h"

namespace {

constexpr uint32_t kControllerType = 0x1000;
constexpr uint32_t kControllerTypeByte = 0x82;
constexpr uint32_t kMakerTypeBit = 0x8000;
constexpr uint32_t kAllBits = 0xFFFFFFFF;

}  // namespace

CL_Kel7Identifizierbar::PFN_CONNECTOR_FROM_LOG_ADDR CL_Kel7Identifizierbar::m_pfnConnectorFromLogAddr = nullptr;
CL_Kel7Identifizierbar::PFN_INSTANZ_VON_LOG_ADR CL_Kel7Identifizierbar::m_pfnRegistryInstanzVonLogAdr = nullptr;

int32_t CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(S_LogicalAddress st) {
  // The steps run in this order; a later one overrides an earlier result.
  uint32_t ulTypeByte = st.ulModuleType == kControllerType ? kControllerTypeByte : (st.ulModuleType & 0xFF);
  uint32_t ulResult = 0;
  if (ulTypeByte != 0) {
    uint32_t ulPar = st.ulParameterId == kAllBits ? 0 : (st.ulParameterId & 0xFFFF);
    ulResult = ulTypeByte << 24 | ((st.ulInstance + 1) & 0xFF) << 16 | ulPar;
  }
  if (!(st.ulModuleType & kMakerTypeBit) && st.ulModuleType != kControllerType && ulResult != 0) ulResult = kAllBits;
  int32_t lInstance = static_cast<int32_t>(st.ulInstance);
  if (lInstance < -1 || lInstance > 254) ulResult = kAllBits;
  int32_t lPar = static_cast<int32_t>(st.ulParameterId);
  if (lPar < -1 || lPar > 65535) ulResult = kAllBits;
  if (CompareStLogicalAddress(st, cstLogicalAddressInvalid)) ulResult = kAllBits;
  return static_cast<int32_t>(ulResult);
}

S_LogicalAddress CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(int32_t lLogAdr) {
  uint32_t v = static_cast<uint32_t>(lLogAdr);
  if (v == kAllBits) return cstLogicalAddressInvalid;
  uint32_t ulTypeByte = v >> 24;
  S_LogicalAddress st;
  st.ulModuleType = ulTypeByte == 0 ? 0 : ulTypeByte == kControllerTypeByte ? kControllerType : kMakerTypeBit + ulTypeByte;
  st.ulInstance = ((v >> 16) & 0xFF) - 1;
  st.ulParameterId = v & 0xFFFF;
  return st;
}

bool CL_Kel7Identifizierbar::CompareStLogicalAddress(S_LogicalAddress stA, S_LogicalAddress stB) {
  return stA.ulModuleType == stB.ulModuleType && stA.ulInstance == stB.ulInstance &&
         stA.ulParameterId == stB.ulParameterId;
}

bool CL_Kel7Identifizierbar::CompareStLogicalAddressObjIdent(S_LogicalAddress stA, S_LogicalAddress stB) {
  return stA.ulModuleType == stB.ulModuleType && stA.ulInstance == stB.ulInstance;
}

void CL_Kel7Identifizierbar::SetLogicalAddressInValid(S_LogicalAddress& stLogAdr) {
  stLogAdr = cstLogicalAddressInvalid;
}

S_LogicalAddress CL_Kel7Identifizierbar::SetStLogicalAddressToReturnValue(S_LogicalAddress stLogAdr) {
  return stLogAdr;
}

bool CL_Kel7Identifizierbar::IsLogicalAddressValid(S_LogicalAddress stLogAdr) {
  if (CompareStLogicalAddress(stLogAdr, cstLogicalAddressInvalid)) return false;
  if (m_pfnConnectorFromLogAddr != nullptr && m_pfnConnectorFromLogAddr(stLogAdr)) return true;
  if (m_pfnRegistryInstanzVonLogAdr == nullptr) return false;
  return m_pfnRegistryInstanzVonLogAdr(StLogicalAddressToLogAdr(stLogAdr)) != nullptr;
}

S_LogicalAddress LogAdrToStLogicalAddressIec(int32_t lLogAdr) {
  return CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr);
}

int32_t StLogicalAddressToLogAdrIec(S_LogicalAddress stLogAdr) {
  return CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr);
}

int32_t CompareStLogicalAddressIec(S_LogicalAddress stA, S_LogicalAddress stB) {
  return CL_Kel7Identifizierbar::CompareStLogicalAddress(stA, stB) ? 1 : 0;
}

int32_t IsStLogicalAddressValidIec(S_LogicalAddress stLogAdr) {
  return CL_Kel7Identifizierbar::IsLogicalAddressValid(stLogAdr) ? 1 : 0;
}
