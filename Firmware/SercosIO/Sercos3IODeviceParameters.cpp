// The I/O station's parameter table, in its order, and its parameter
// methods.
#include <climits>
#include <cstring>
#include <new>

#include "Kel7Bit16Par.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "Sercos3IODevice.h"
#include "Sercos3Slave.h"

namespace {

// Lets a 16-bit parameter work directly on two bytes of a process image, without a copy in
// between.
uint16_t* Word(uint8_t* puc) { return reinterpret_cast<uint16_t*>(puc); }

// Copies the value out byte by byte, so the untyped buffer needs no particular alignment. There is
// no null test here; callers make it first.
template <class V>
V Get(const void* pBuffer) {
  V v;
  std::memcpy(&v, pBuffer, sizeof v);
  return v;
}

// Shared body of the range-checked write methods. Both limits are allowed values, and the target
// changes only after all tests have passed: with limits 1 and 512, writing 513 returns the error
// and the old value stays. The type named by the caller also fixes how many bytes are read from
// the buffer, so it has to match the width of the registered parameter.
template <class V>
int32_t StoreInRange(const void* pBuffer, V min, V max, V* pTarget) {
  if (pBuffer == nullptr) return CL_Sercos3IODevice::kErrOutOfLimits;
  const V v = Get<V>(pBuffer);
  if (v < min || v > max) return CL_Sercos3IODevice::kErrOutOfLimits;
  *pTarget = v;
  return 0;
}

// Writes four bytes whatever the width of the source value, as the parameters read this way are
// registered as 32-bit ones. The buffer must not be null.
void PutInt(void* pBuffer, int32_t l) { std::memcpy(pBuffer, &l, sizeof l); }

}  // namespace

void CL_Sercos3IODevice::RegisterSharedParameters() { RegisterSercosDeviceParameters("172.20.0.3", kParMACAddress, true); }

void CL_Sercos3IODevice::RegisterBaseParameter() {
  // IPConfigMode, IPAddress, Subnetmask, Gateway and MACAddress first,
  // with their defaults.
  RegisterSharedParameters();

  const Kel7ParMethode kNone = nullptr;
  // The top byte of the station's logical address is kept and the parameter number goes into the
  // bits below it: a station at 0x05000000 registers number 0xB5 as 0x050000B5. The mask is
  // applied unsigned so that a set top bit causes no sign trouble.
  const int32_t lBase = static_cast<int32_t>(static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u);
  auto par = [lBase](int32_t lId) { return lBase | lId; };
  auto m = [](int32_t (CL_Sercos3IODevice::*pfn)(void*)) { return Kel7Methode(pfn); };
  auto keep = [this](CL_Kel7Par* p) { Neu(p); };
  auto int32Par = [&](int32_t lId, const char* pcAccess, const char* pcName, int32_t lMin, int32_t lMax,
                      int32_t lDefault, int32_t* plVar, int32_t (CL_Sercos3IODevice::*pfnRead)(void*),
                      int32_t (CL_Sercos3IODevice::*pfnWrite)(void*)) {
    // A method and the object it is called on go together: without a method the object pointer is
    // null too.
    const Kel7ParMethode r = pfnRead != nullptr ? m(pfnRead) : kNone;
    const Kel7ParMethode w = pfnWrite != nullptr ? m(pfnWrite) : kNone;
    CL_Kel7AnyObjekt* pR = pfnRead != nullptr ? this : nullptr;
    CL_Kel7AnyObjekt* pW = pfnWrite != nullptr ? this : nullptr;
    // Without a variable the value exists only through the read method, as for OperationalHours
    // and DeviceStatusWord.
    if (plVar != nullptr)
      keep(new (std::nothrow)
               CL_Kel7Int32Par(lMin, lMax, lDefault, par(lId), pcAccess, pcName, this, plVar, r, w, pR, pW));
    else
      keep(new (std::nothrow) CL_Kel7Int32Par(lMin, lMax, lDefault, par(lId), pcAccess, pcName, this, r, w, pR, pW));
  };
  auto uint16Par = [&](int32_t lId, const char* pcAccess, const char* pcName, uint16_t uwMin, uint16_t uwMax,
                       const uint16_t* puwDefault, uint16_t* puwVar, int32_t (CL_Sercos3IODevice::*pfnWrite)(void*)) {
    const Kel7ParMethode w = pfnWrite != nullptr ? m(pfnWrite) : kNone;
    CL_Kel7AnyObjekt* pW = pfnWrite != nullptr ? this : nullptr;
    // The default comes as a pointer because 0 is a real default for many entries and could not
    // stand for none. The connection lengths pass null, since LayOutModules computes them.
    if (puwDefault != nullptr)
      keep(new (std::nothrow) CL_Kel7Uint16Par(uwMin, uwMax, *puwDefault, par(lId), pcAccess, pcName, this, puwVar,
                                               kNone, w, nullptr, pW));
    else
      keep(new (std::nothrow)
               CL_Kel7Uint16Par(uwMin, uwMax, par(lId), pcAccess, pcName, this, puwVar, kNone, w, nullptr, pW));
  };
  auto textPar = [&](int32_t lId, const char* pcAccess, const char* pcName, unsigned uSize, char* pcBuffer) {
    keep(new (std::nothrow)
             CL_Kel7StringPar(uSize, par(lId), pcAccess, pcName, this, pcBuffer, kNone, kNone, nullptr, nullptr));
  };
  // Locals are enough here: the defaults are dereferenced while the parameter is being
  // constructed, and the addresses are not kept.
  const uint16_t uw0 = 0, uw1 = 1, uw100 = 100;

  // The switch word is a set of unsigned bits registered as a signed parameter. The full signed
  // range is needed so that bit 31 can be set as well.
  int32Par(0x1A, "EF", "TestSwitch3", INT32_MIN, INT32_MAX, 0, reinterpret_cast<int32_t*>(&m_ulTestSwitch3), nullptr,
           &CL_Sercos3IODevice::WriteTestSwitch3);
  // The limits 1 and 512 stand here and again in the write method; a change must be made in both
  // places. The same holds for ConfiguredSercosAddress.
  uint16Par(0xB5, "ED", "ConfiguredTopologyAddress", 1, 512, &uw1, &m_uwConfiguredTopologyAddress,
            &CL_Sercos3IODevice::SetConfiguredRealTimeBusPosition);
  textPar(0xB4, "ED", "ConfiguredSerialNumber", sizeof m_szConfiguredSerialNumber, m_szConfiguredSerialNumber);
  textPar(0xB7, "ED", "ConfiguredApplicationType", sizeof m_szConfiguredApplicationType,
          m_szConfiguredApplicationType);
  textPar(0xB6, "AD", "ApplicationType", sizeof m_szApplicationType, m_szApplicationType);
  uint16Par(0xB9, "ED", "ConfiguredSercosAddress", 1, 512, &uw100, &m_uwConfiguredSercosAddress,
            &CL_Sercos3IODevice::SetParConfiguredSercosAddress);
  uint16Par(0xB8, "AD", "SercosAddress", 1, 299, &uw1, &m_uwSercosAddress, nullptr);
  RegisterOwnParameters();
  // The limits 0 to 5 are repeated in SetIdentificationModeUser, and those of WorkingMode in
  // SetWorkingModeUser, so each pair must be kept equal.
  int32Par(0xBE, "ED", "IdentificationMode", 0, 5, IdentificationModeDefault(), &m_lIdentificationMode, nullptr,
           &CL_Sercos3IODevice::SetIdentificationModeUser);
  int32Par(0xBF, "ED", "WorkingMode", 0, 3, 0, &m_lWorkingMode, nullptr, &CL_Sercos3IODevice::SetWorkingModeUser);
  keep(new (std::nothrow) CL_Kel7BoolPar(false, par(0x3E), "ES", "IdentifyDevice", this,
                                         reinterpret_cast<uint8_t*>(&m_bIdentifyDevice), kNone,
                                         m(&CL_Sercos3IODevice::SetIdentifyDevice), nullptr, this));
  const char* const apcMDT[4] = {"MDT_0", "MDT_1", "MDT_2", "MDT_3"};
  // The numbers 0x30 to 0x33 map to the words at bytes 0, 2, 4 and 6 of the send image's data. The
  // AT entries further down cover the same bytes of the receive image.
  for (int i = 0; i < 4; i++)
    uint16Par(0x30 + i, "ED", apcMDT[i], 0, 65535, &uw0, Word(m_SendImage.aucData + 2 * i), nullptr);
  uint16Par(0xC9, "AD", "ConnectionControlAT", 0, 65535, &uw0, &m_ReceiveImage.uwConnectionControl, nullptr);
  uint16Par(0xC8, "AD", "ConnectionControlMDT", 0, 65535, &uw0, &m_SendImage.uwConnectionControl, nullptr);
  uint16Par(0xD1, "AD", "ConnectionLengthAT", 0, 65535, nullptr, &m_uwByteSizeInputConnection, nullptr);
  uint16Par(0xD0, "AD", "ConnectionLengthMDT", 0, 65535, nullptr, &m_uwByteSizeOutputConnection, nullptr);
  // The limits are nanoseconds, 1 ms to 100 ms. A value inside them can still go unused:
  // ConfigureConnection takes it only if it is a whole multiple of the bus cycle.
  keep(new (std::nothrow) CL_Kel7Uint32Par(1000000u, 100000000u, 1000000u, par(0xD2), "ED", "ProducerCycleTime",
                                           this, &m_ulProducerCycleTime, kNone, kNone, nullptr, nullptr));
  // This is one bit of the send image's drive word; IOControlWord below shows the same word as a
  // whole.
  keep(new (std::nothrow) CL_Kel7Bit16Par(15, false, par(0x04), "EF", "OutputsActiveSet", this,
                                          &m_SendImage.uwDriveWord, kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Bit16Par(15, false, par(0x05), "AD", "OutputsActive", this,
                                          &m_ReceiveImage.uwDriveWord, kNone, kNone, nullptr, nullptr));
  // Shares the receive image's drive word with OutputsActive and IOStatusWord. A word of 0x4000
  // shows valid inputs with inactive outputs, 0xC000 shows both bits set.
  keep(new (std::nothrow) CL_Kel7Bit16Par(14, false, par(0x06), "AD", "InputsValid", this,
                                          &m_ReceiveImage.uwDriveWord, kNone, kNone, nullptr, nullptr));
  // This and the next three entries have no variable behind them; each read calls the method,
  // which asks the slave object and gives 0 if there is none.
  int32Par(0xC5, "AS", "OperationalHours", 0, -1, 0, nullptr, &CL_Sercos3IODevice::ReadOperationalHours, nullptr);
  int32Par(0xD3, "AS", "DiagnosticNumber", 0, -1, 0, nullptr, &CL_Sercos3IODevice::ReadDiagnosticNumber, nullptr);
  int32Par(0xC6, "AF", "DeviceStatusWord", 0, 65535, 0, nullptr, &CL_Sercos3IODevice::GetDeviceStatusWord, nullptr);
  int32Par(0xC7, "AF", "DeviceControlWord", 0, 65535, 0, nullptr, &CL_Sercos3IODevice::GetDeviceControlWord, nullptr);
  uint16Par(0x28, "AD", "IOStatusWord", 0, 65535, &uw0, &m_ReceiveImage.uwDriveWord, nullptr);
  uint16Par(0x29, "AD", "IOControlWord", 0, 65535, &uw0, &m_SendImage.uwDriveWord, nullptr);
  const char* const apcAT[4] = {"AT_0", "AT_1", "AT_2", "AT_3"};
  for (int i = 0; i < 4; i++)
    uint16Par(0x2C + i, "AD", apcAT[i], 0, 65535, &uw0, Word(m_ReceiveImage.aucData + 2 * i), nullptr);
  int32Par(0xC4, "AD", "WorkingState", 0, 2, 0, &m_lWorkingState, nullptr, nullptr);
  // Where a text size is a plain number instead of a sizeof, it must be kept in step with the
  // array's declaration by hand.
  textPar(0x1B, "AK", "DeviceName", 21, CL_SercosSlave::m_szControllerType);
  textPar(0x1C, "AK", "FW_Version", 21, CL_SercosSlave::m_szFW_Version);
  textPar(0x1D, "AK", "HW_Version", sizeof m_szHW_Version, m_szHW_Version);
  textPar(0x34, "AK", "BootloaderVersion", 21, CL_SercosSlave::m_szBootloaderVersion);
  textPar(0x1F, "AK", "SerialNumber", sizeof m_szSerialNumber, m_szSerialNumber);
  textPar(0x1E, "AK", "PartNumber", sizeof m_szPartNumber, m_szPartNumber);
  textPar(0xBC, "ED", "VendorDeviceId", 81, m_szExpectedVendorDeviceId);
  uint16Par(0xBA, "ED", "VendorCode", 0, 65535, &uw0, &m_uwVendorCode, nullptr);
  uint16Par(0x3A, "AD", "TopologyAddress", 0, 65535, &uw0, &m_uwPhysicalPosition, nullptr);
  // The parameter works on the object's own name buffer, which GibName hands out as const; hence
  // the cast.
  textPar(0x3D, "ED", "Name", 41, const_cast<char*>(GibName()));

  // TasksPhase0 calls the same method again at each run-up.
  ReInitMembers();
}

// --- parameter methods ----------------------------------------------------------------

int32_t CL_Sercos3IODevice::SetIdentificationModeUser(void* pBuffer) {
  return StoreInRange<int32_t>(pBuffer, 0, 5, &m_lIdentificationMode);
}

int32_t CL_Sercos3IODevice::SetWorkingModeUser(void* pBuffer) {
  return StoreInRange<int32_t>(pBuffer, 0, 3, &m_lWorkingMode);
}

int32_t CL_Sercos3IODevice::SetConfiguredRealTimeBusPosition(void* pBuffer) {
  return StoreInRange<uint16_t>(pBuffer, 1, 512, &m_uwConfiguredTopologyAddress);
}

int32_t CL_Sercos3IODevice::SetParConfiguredSercosAddress(void* pBuffer) {
  return StoreInRange<uint16_t>(pBuffer, 1, 512, &m_uwConfiguredSercosAddress);
}

int32_t CL_Sercos3IODevice::WriteTestSwitch3(void* pBuffer) {
  // Unlike the range-checked writes, a null buffer is no error here: the switches stay as they are
  // and the result is still 0. Any bit pattern is accepted. The phase tasks test the bits when
  // they run, so a change shows at the next run-up step that looks at them.
  if (pBuffer != nullptr) m_ulTestSwitch3 = Get<uint32_t>(pBuffer);
  return 0;
}

int32_t CL_Sercos3IODevice::ReadDiagnosticNumber(void* pBuffer) {
  uint32_t ul = 0;
  // The order of the tests matters: the service channel is used only for an identified, active
  // station that has a slave object. TasksPhase3 sets the identified state once the part number
  // has been read. In the other cases, and after a failed read, the value is 0. The method returns
  // 0 even then, so a caller cannot tell a failed read from a true 0.
  if (m_eParaState >= eParaStateIdentified && m_lSlaveType == SLAVETYPE_ACTIVE && m_pSercos3Slave != nullptr &&
      m_pSercos3Slave->ServiceDataReadUser4(kIdnDiagnosticNumber, &ul, TimeoutT1(), true) != 0)
    ul = 0;
  std::memcpy(pBuffer, &ul, sizeof ul);
  return 0;
}

int32_t CL_Sercos3IODevice::ReadOperationalHours(void* pBuffer) {
  uint32_t ul = 0;
  // Same conditions as for the diagnostic number; setting the value back to 0 after a failure
  // drops whatever the read may have left in it.
  if (m_eParaState >= eParaStateIdentified && m_lSlaveType == SLAVETYPE_ACTIVE && m_pSercos3Slave != nullptr &&
      m_pSercos3Slave->ServiceDataReadUser4(kIdnOperationalHours, &ul, TimeoutT1(), true) != 0)
    ul = 0;
  std::memcpy(pBuffer, &ul, sizeof ul);
  return 0;
}

int32_t CL_Sercos3IODevice::GetDeviceStatusWord(void* pBuffer) {
  // Needs no identified state, only a slave object.
  PutInt(pBuffer, m_pSercos3Slave != nullptr ? m_pSercos3Slave->GetDeviceStatusWord() : 0);
  return 0;
}

int32_t CL_Sercos3IODevice::GetDeviceControlWord(void* pBuffer) {
  PutInt(pBuffer, m_pSercos3Slave != nullptr ? m_pSercos3Slave->GetDeviceCtrlWord() : 0);
  return 0;
}
