#pragma once
// The type plate's hardware code and serial number as read-only text
// parameters of the owning object, taken once at registration.

#include <cstdint>

class CL_Eeprom;
class CL_ErrorController;
class CL_Kel7ObjMitPar;
class CL_Kel7StringPar;

class CL_EepromSerialHWCodeBase {
 public:
  explicit CL_EepromSerialHWCodeBase(uint32_t ulErrorBit) : m_ulErrorBit(ulErrorBit) {}
  virtual ~CL_EepromSerialHWCodeBase() = default;
  virtual CL_ErrorController* GetErrorControllerBaseRef() = 0;
  virtual CL_Eeprom* GetEepromRef() = 0;

  // An address of 0 registers no parameter of that kind; the texts are
  // the plate's (empty without one). 0.
  int32_t RegisterHWCodeSerialParameter(CL_Kel7ObjMitPar* pObject, int lHwLength, int lHwAddress,
                                        const char* pcHwAccess, const char* pcHwName, int lSnLength, int lSnAddress,
                                        const char* pcSnAccess, const char* pcSnName);

  CL_Kel7StringPar* GetHWCodePar() const { return m_pHWCodePar; }
  CL_Kel7StringPar* GetSerialNumberPar() const { return m_pSerialNumberPar; }

 private:
  uint32_t m_ulErrorBit;
  CL_Kel7StringPar* m_pHWCodePar = nullptr;
  CL_Kel7StringPar* m_pSerialNumberPar = nullptr;
};
