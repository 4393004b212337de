#include "Kel7Identifizierbar.h"

#include "GlobalSeams.h"
#include "Kel7ParZugriffe.h"

namespace {

constexpr uint32_t kControllerType = 0x1000;
constexpr uint32_t kControllerTypeByte = 0x82;
constexpr uint32_t kMakerTypeBit = 0x8000;
constexpr uint32_t kAllBits = 0xFFFFFFFF;

}  // namespace

GLOBAL_SEAM_DEFINE(CL_Kel7Identifizierbar, m_pfnConnectorFromLogAddr, "device component base", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7Identifizierbar, m_pfnInstanzFromLogAddr, "device component base", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7Identifizierbar, m_pfnLogicalAddressFromName, "device component base", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7Identifizierbar, m_pfnLogicalAddressFromTypeName, "device component base", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7Identifizierbar, m_pObjVerwRegistry, "object registry", 7, E_SeamNeed::AtBootEnd);

CL_Kel7Identifizierbar::CL_Kel7Identifizierbar(S_LogicalAddress stLogAdr, S_LogicalAddress stLogAdrBaseType)
    : m_pstLogicalAddress(&m_stLogicalAddress),
      m_stLogicalAddress(stLogAdr),
      m_stLogicalAddressBaseType(stLogAdrBaseType),
      m_lLogAdr(StLogicalAddressToLogAdr(stLogAdr)) {}

CL_Kel7Identifizierbar::CL_Kel7Identifizierbar(S_LogicalAddress stLogAdr)
    : CL_Kel7Identifizierbar(stLogAdr, cstLogicalAddressInvalid) {}

CL_Kel7Identifizierbar::CL_Kel7Identifizierbar(int32_t lLogAdr)
    : m_pstLogicalAddress(nullptr),
      m_stLogicalAddress(LogAdrToStLogicalAddress(lLogAdr)),
      m_stLogicalAddressBaseType(cstLogicalAddressInvalid),
      m_lLogAdr(lLogAdr) {}

S_LogicalAddress CL_Kel7Identifizierbar::GibStLogAdr() const {
  return m_pstLogicalAddress != nullptr ? *m_pstLogicalAddress : LogAdrToStLogicalAddress(m_lLogAdr);
}

bool CL_Kel7Identifizierbar::IsEqualToObjectLogicalAddress(S_LogicalAddress stLogAdr) const {
  return m_pstLogicalAddress != nullptr && CompareStLogicalAddressObjIdent(*m_pstLogicalAddress, stLogAdr);
}

S_LogicalAddress CL_Kel7Identifizierbar::GetObjLogAdrByName(const char* pcName) {
  if (pcName == nullptr || pcName[0] == '\0' || !CompareName(pcName)) return cstLogicalAddressInvalid;
  return GibStLogAdr();
}

S_LogicalAddress CL_Kel7Identifizierbar::GetParLogAdrByName(const char* pcName) { return GetObjLogAdrByName(pcName); }

const char* CL_Kel7Identifizierbar::LeseName(S_LogicalAddress stLogAdr) const {
  if (CompareStLogicalAddressObjIdent(stLogAdr, GibStLogAdr()) ||
      CompareStLogicalAddressObjIdent(stLogAdr, m_stLogicalAddressBaseType))
    return GibName();
  if (m_pfnInstanzFromLogAddr != nullptr) {
    CL_Kel7ParZugriffe* pObj = m_pfnInstanzFromLogAddr(stLogAdr);
    if (pObj != nullptr && pObj != this) return pObj->LeseName(stLogAdr);
  }
  if (m_pObjVerwRegistry == nullptr) return nullptr;
  int32_t lLogAdr = StLogicalAddressToLogAdr(stLogAdr);
  CL_Kel7ParZugriffe* pContr = m_pObjVerwRegistry->ErmittleInstanzVonLogAdr(lLogAdr);
  // Only a type controller (instance byte 0) is asked for its object.
  if (pContr == nullptr || (pContr->GibLogAdr() & 0x00FF0000) != 0) return nullptr;
  CL_Kel7ParZugriffe* pObj = pContr->ErmittleInstanzVonLogAdr(lLogAdr);
  if (pObj == nullptr || pObj == this) return nullptr;
  return pObj->LeseName(LogAdrToStLogicalAddress(lLogAdr));
}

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
  if (m_pObjVerwRegistry == nullptr) return false;
  return m_pObjVerwRegistry->ErmittleInstanzVonLogAdr(StLogicalAddressToLogAdr(stLogAdr)) != nullptr;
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
