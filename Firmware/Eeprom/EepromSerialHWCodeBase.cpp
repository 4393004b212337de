#include "EepromSerialHWCodeBase.h"

#include <algorithm>
#include <new>
#include <string>

#include "Eeprom.h"
#include "Kel7StringPar.h"

namespace {

// A text field of the plate up to its first zero byte, never past the
// field (a full field has none) nor past the parameter's length.
std::string FieldText(const char* pc, size_t nField, int lMax) {
  const size_t nLimit = std::min(nField, lMax > 0 ? static_cast<size_t>(lMax) : 0);
  size_t n = 0;
  while (n < nLimit && pc[n] != '\0') n++;
  return std::string(pc, n);
}

}  // namespace

int32_t CL_EepromSerialHWCodeBase::RegisterHWCodeSerialParameter(CL_Kel7ObjMitPar* pObject, int lHwLength,
                                                                 int lHwAddress, const char* pcHwAccess,
                                                                 const char* pcHwName, int lSnLength, int lSnAddress,
                                                                 const char* pcSnAccess, const char* pcSnName) {
  if (lHwAddress != 0)
    m_pHWCodePar = new (std::nothrow) CL_Kel7StringPar(static_cast<unsigned>(lHwLength), lHwAddress, pcHwAccess,
                                                       pcHwName, pObject, nullptr, nullptr, nullptr, nullptr);
  if (lSnAddress != 0)
    m_pSerialNumberPar = new (std::nothrow) CL_Kel7StringPar(static_cast<unsigned>(lSnLength), lSnAddress,
                                                             pcSnAccess, pcSnName, pObject, nullptr, nullptr, nullptr,
                                                             nullptr);
  CL_Eeprom* pEeprom = GetEepromRef();
  S_EepromTypePlate st{};
  if (pEeprom != nullptr) st = pEeprom->GetTypePlate();
  std::string sHw = pEeprom != nullptr ? FieldText(st.pcHWCode, sizeof st.pcHWCode, lHwLength) : "";
  std::string sSn = pEeprom != nullptr ? FieldText(st.pcSerialNumber, sizeof st.pcSerialNumber, lSnLength) : "";
  if (m_pHWCodePar != nullptr) m_pHWCodePar->SchreibPar(sHw.data());
  if (m_pSerialNumberPar != nullptr) m_pSerialNumberPar->SchreibPar(sSn.data());
  return 0;
}
