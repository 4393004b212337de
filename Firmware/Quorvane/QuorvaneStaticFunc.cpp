/*
 * Runs one EEPROM access for a caller that needs to know neither the controller object nor the
 * driver's result codes. An operation looks up the EEPROM anew, calls the matching driver method
 * and passes its result through Map with the table for that operation. No state is kept here
 * between calls, so a controller object set up or removed later is noticed at the next call.
 */
#include "QuorvaneStaticFunc.h"

#include "Eeprom.h"
#include "Quorvane.h"

namespace {

// The IEC codes of the four EEPROM results an operation maps: start
// address, end address, not ready, check word; 0 stays 0, anything else
// is -99.
struct S_Map {
  int lStart, lEnd, lNotReady, lCrc;
};

int Map(int32_t lResult, const S_Map& m) {
  switch (lResult) {
    case 0: return 0;
    case ERR_EEPROM_STARTADDRESS_INVALID: return m.lStart;
    case ERR_EEPROM_ENDADDRESS_INVALID: return m.lEnd;
    case ERR_EEPROM_NOT_READY: return m.lNotReady;
    case ERR_EEPROM_CRC_INVALID: return m.lCrc;
    default: return CL_QuorvaneStaticFunc::kErrNoEeprom;
  }
}

// Fills the slots of results that an operation doesn't tell apart: through kRead a not-ready
// EEPROM gives -99, just as an unknown result does.
constexpr int kNo = CL_QuorvaneStaticFunc::kErrNoEeprom;
constexpr S_Map kRead{-2, kNo, kNo, kNo};
constexpr S_Map kReadCrc{-2, -3, kNo, -4};
constexpr S_Map kWrite{-2, kNo, -3, kNo};
constexpr S_Map kWriteCrc{-2, -3, -4, kNo};

}  // namespace

CL_Eeprom* CL_QuorvaneStaticFunc::Eeprom() {
  CL_Quorvane* p = g_pQuorvane;
  return p != nullptr ? p->GetEepromRef() : nullptr;
}

int CL_QuorvaneStaticFunc::QuorvaneReadEeprom(uint32_t ulWordAddr, int16_t* psValue) {
  CL_Eeprom* p = Eeprom();
  // A null target is refused before the EEPROM is accessed.
  if (p == nullptr || psValue == nullptr) return kErrNoEeprom;
  return Map(p->Read(ulWordAddr, psValue), kRead);
}

int CL_QuorvaneStaticFunc::QuorvaneWriteEeprom(uint32_t ulWordAddr, uint16_t uwValue) {
  CL_Eeprom* p = Eeprom();
  if (p == nullptr) return kErrNoEeprom;
  return Map(p->Write(ulWordAddr, uwValue), kWrite);
}

int CL_QuorvaneStaticFunc::QuorvaneReadEepromCRC(uint32_t ulAddr, void* pBuffer, uint32_t ulLength) {
  CL_Eeprom* p = Eeprom();
  if (p == nullptr) return kErrNoEeprom;
  return Map(p->ReadCRC(ulAddr, static_cast<char*>(pBuffer), ulLength), kReadCrc);
}

int CL_QuorvaneStaticFunc::QuorvaneWriteEepromCRC(uint32_t ulAddr, void* pBuffer, uint32_t ulLength) {
  CL_Eeprom* p = Eeprom();
  if (p == nullptr) return kErrNoEeprom;
  return Map(p->WriteCRC(ulAddr, static_cast<char*>(pBuffer), ulLength), kWriteCrc);
}
