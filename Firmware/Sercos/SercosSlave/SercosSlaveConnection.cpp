// The slave's connections on Sercos III: the default pair every slave
// contributes to the master's connection configuration, and the IDN lists
// that device types add to them from configured texts.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "ObjVerwObjektContr.h"
#include "QSMD.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "SercosSlave.h"

namespace {

constexpr uint16_t kTelegramMDT = 1;
constexpr uint16_t kTelegramAT = 2;
constexpr uint16_t kSetupFixed = 0x8000;
constexpr uint16_t kSetupVariable = 0x8010;
constexpr uint16_t kOptionFixed = 7;
constexpr uint32_t kDefaultCycleNs = 1000000;
// The longest result text, without its terminator.
constexpr size_t kResultChars = 254;
// An IDN keeps its number in the low 12 bits, so a larger one would spill into the set bits above
// it.
constexpr uint32_t kMaxBlock = 0xFFF;
// Instance and element each fill one byte of the IDN; 255 is refused although it would fit.
constexpr uint32_t kMaxStructure = 254;

uint32_t SercosCycleNs() {
  return g_pObjVerwObjektContr != nullptr ? static_cast<uint32_t>(CL_ObjVerwObjektContr::s_lSercosCycleTimeNs)
                                          : kDefaultCycleNs;
}

// The device layer's time-out of its own service accesses, in ticks.
int32_t ServiceTimeoutTicks() {
  // The time-out grows with the bus cycle: a 2 ms cycle gives twice the clock rate in ticks.
  // Raising values below 1 keeps the result from becoming 0 or negative, since -1 would wait for
  // ever.
  int32_t lCycleMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  if (lCycleMs < 1) lCycleMs = 1;
  return Sercos3ClockRate() * lCycleMs;
}

void DefaultConnection(QSMD_CONNECTION* p, uint16_t uwType, bool bFixed, uint16_t uwLength) {
  // Clearing the whole record also empties its IDN list, so lists can be added only after the
  // defaults are set.
  std::memset(p, 0, sizeof *p);
  p->usTelegramType = uwType;
  p->usConnSetup = bFixed ? kSetupFixed : kSetupVariable;
  p->usConnOption = bFixed ? kOptionFixed : 0;
  p->usMaxLength = p->usLength = uwLength;
  p->ulProdCycleTime = SercosCycleNs();
  p->usAllowedLosses = 1;
}

// Appends to a result text of at most 254 characters.
void Append(char* pcText, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
void Append(char* pcText, const char* pcFormat, ...) {
  // The search stops at 254, so the size left for vsnprintf is at least 1. Text that does not fit
  // is cut off, and a full buffer stays unchanged.
  const size_t n = strnlen(pcText, kResultChars);
  va_list args;
  va_start(args, pcFormat);
  std::vsnprintf(pcText + n, kResultChars + 1 - n, pcFormat, args);
  va_end(args);
}

// A decimal number of at least iMinDigits digits at pc, no larger than
// ulMax; advances pc. False when there is none or it is too large.
bool Number(const char*& pc, int iMinDigits, uint32_t ulMax, uint32_t* pulValue) {
  uint32_t ul = 0;
  int iDigits = 0;
  while (*pc >= '0' && *pc <= '9') {
    ul = ul * 10 + static_cast<uint32_t>(*pc - '0');
    // Checking after each digit stops long digit strings before the 32-bit value can overflow; the
    // output is then left unwritten.
    if (ul > ulMax) return false;
    ++pc;
    ++iDigits;
  }
  *pulValue = ul;
  return iDigits >= iMinDigits;
}

// One item "X-d-n.i.e" at pc into its IDN; pc then stands on the ";" or
// the end. False for a syntax error.
bool ParseItem(const char*& pc, uint32_t* pulIdn) {
  // The IDN is packed from kind, set, number, element and instance: "P-1-1040.2.3" gives 0x8000 +
  // 0x1000 + 0x410, element 3 in bits 16 to 23 and instance 2 in bits 24 to 31, together
  // 0x02039410. After a failure pc may already be past the terminator, so the caller must stop
  // parsing.
  const char cKind = *pc++;
  if (cKind != 'S' && cKind != 'P') return false;
  if (*pc++ != '-') return false;
  if (*pc < '0' || *pc > '7') return false;
  const uint32_t ulSet = static_cast<uint32_t>(*pc++ - '0');
  if (*pc++ != '-') return false;
  uint32_t ulBlock = 0, ulInstance = 0, ulElement = 0;
  if (!Number(pc, 1, kMaxBlock, &ulBlock) || ulBlock == 0) return false;
  if (*pc++ != '.') return false;
  // No digits are required here or for the element, so "S-0-47.." is accepted with both as 0; the
  // two dots must be present.
  if (!Number(pc, 0, kMaxStructure, &ulInstance)) return false;
  if (*pc++ != '.') return false;
  if (!Number(pc, 0, kMaxStructure, &ulElement)) return false;
  if (*pc != ';' && *pc != '\0') return false;
  *pulIdn = ulBlock | ulSet << 12 | (cKind == 'P' ? 0x8000u : 0u) | ulElement << 16 | ulInstance << 24;
  return true;
}

}  // namespace

int32_t CL_SercosSlave::ConfigureConnection(bool bFixed, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT, bool*) {
  // Sizing comes first because both connections take their lengths from it. The call is virtual,
  // so a device type changes the lengths by overriding it alone.
  CalculateRealTimeDataSize();
  if (pMDT != nullptr) DefaultConnection(pMDT, kTelegramMDT, bFixed, m_uwMDTRealTimeDataSize);
  if (pAT != nullptr) DefaultConnection(pAT, kTelegramAT, bFixed, m_uwATRealTimeDataSize);
  return 0;
}

void CL_SercosSlave::CalculateRealTimeDataSize() {
  m_uwATRealTimeDataSize = 0;
  m_uwMDTRealTimeDataSize = 0;
}

int32_t CL_SercosSlave::AddIDNFromString(QSMD_CONNECTION* pConnection, const char* pcList, char* pcResult,
                                         uint16_t uwPresetLength) {
  char acOwnResult[kResultChars + 1] = {};
  if (pcResult == nullptr) pcResult = acOwnResult;
  if (pConnection == nullptr || pcList == nullptr) return 0;
  const size_t ulTextLength = std::strlen(pcList);
  // Without a preset length, a text under five characters counts as empty and gives 0; with one it
  // goes to the parser and can end in -1.
  if (ulTextLength == 0 || (uwPresetLength == 0 && ulTextLength < 5)) return 0;

  // The list length is in bytes, four per IDN. New IDNs go behind those already there, and the
  // clamp keeps the index inside the array.
  const uint32_t ulBefore = std::min<uint32_t>(pConnection->usConfigListActLength / 4u, QSMD_MAX_CONN_IDNS);
  uint32_t ulAdded = 0;
  uint32_t ulBytes = 0;
  bool bSyntaxError = false;
  const char* pc = pcList;
  while (*pc != '\0') {
    uint32_t ulIdn = 0;
    if (!ParseItem(pc, &ulIdn)) {
      bSyntaxError = true;
      Append(pcResult, "ERROR parsing IDN-List!");
      break;
    }
    if (*pc == ';') ++pc;
    // The list holds 21 IDNs: the items beyond are left out.
    if (ulBefore + ulAdded >= QSMD_MAX_CONN_IDNS) break;
    if (uwPresetLength == 0) {
      CL_Sercos3Slave* pSlave = m_pSercosDevice != nullptr ? m_pSercosDevice->m_pSercos3Slave : nullptr;
      // Without a connected slave no length can be read, so the item is left out, but the rest of
      // the text is still parsed.
      if (pSlave == nullptr) continue;
      uint32_t ulAttribute = 0;
      const int32_t lRead = pSlave->ServiceDataReadAttribute(ulIdn, ulAttribute, ServiceTimeoutTicks(), false);
      if (lRead != 0) {
        Append(pcResult, "ERROR read attribute (0x%X);", static_cast<unsigned>(lRead));
        continue;
      }
      static constexpr uint32_t kLengths[8] = {0, 2, 4, 8, 0, 0, 0, 0};
      // Bits 16 to 18 of the attribute select the length: 1, 2 and 3 mean 2, 4 and 8 bytes. The
      // other codes yield 0 here and the IDN is left out, as its share of the connection would be
      // unknown.
      const uint32_t ulLength = kLengths[(ulAttribute >> 16) & 7u];
      if (ulLength == 0) {
        Append(pcResult, "ERROR wrong attribute (0x%X);", static_cast<unsigned>(ulAttribute));
        continue;
      }
      ulBytes += ulLength;
      Append(pcResult, "%u;", static_cast<unsigned>(ulLength));
    }
    pConnection->aulConfigList[ulBefore + ulAdded++] = ulIdn;
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(5, 2, 8, static_cast<int>(0x80000000u), __LINE__,
                              "Configure Connection: add IDN 0x%.8X\n", static_cast<unsigned>(ulIdn));
  }
  // The preset covers the whole list: three IDNs with a preset of 8 add 8 bytes, not 24.
  if (uwPresetLength != 0 && ulAdded != 0) ulBytes = uwPresetLength;
  if (ulBytes != 0 || ulAdded != 0) {
    const uint16_t uwListBytes = static_cast<uint16_t>(4u * (ulBefore + ulAdded));
    pConnection->usConfigListActLength = pConnection->usConfigListMaxLength = uwListBytes;
    pConnection->usMaxLength = static_cast<uint16_t>(pConnection->usMaxLength + ulBytes);
    pConnection->usLength = static_cast<uint16_t>(pConnection->usLength + ulBytes);
  }
  // IDNs accepted before a syntax error stay in the list and in the lengths, even when -1 is
  // returned. Without a preset the error shows only in the result text.
  return bSyntaxError && uwPresetLength != 0 ? -1 : static_cast<int32_t>(ulAdded);
}

void CL_SercosSlave::AddAdditionalIDNList(QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT) {
  if (pMDT == nullptr || pAT == nullptr) return;
  // Both lengths must be saved before the lists are added, because adding them increases usLength
  // and the new data start at the old end.
  const uint16_t uwATBefore = pAT->usLength;
  const uint16_t uwMDTBefore = pMDT->usLength;
  // The images hold the connection from its control word on.
  auto* pucReceive = reinterpret_cast<uint8_t*>(&m_ReceiveImage);
  auto* pucSend = reinterpret_cast<uint8_t*>(&m_SendImage);
  // AT data arrive in the receive image, MDT data leave from the send image. A former length of 4
  // puts the added data at the start of aucData; if no IDN was added, the pointer keeps its value.
  if (AddIDNFromString(pAT, m_szAdditionalATList, m_szAdditionalATListResult, 0) > 0 &&
      uwATBefore < sizeof m_ReceiveImage)
    m_pucAdditionalATData = pucReceive + uwATBefore;
  if (AddIDNFromString(pMDT, m_szAdditionalMDTList, m_szAdditionalMDTListResult, 0) > 0 &&
      uwMDTBefore < sizeof m_SendImage)
    m_pucAdditionalMDTData = pucSend + uwMDTBefore;
}
