#pragma once
// An identifiable object of the maker's firmware; the conversions of
// logical addresses are its static members and need no object.

#include <cstdint>

#include "Kel7LogicalAddress.h"

class CL_Kel7Identifizierbar {
 public:
  // Packs an address; 0xFFFFFFFF (-1) when it cannot be packed, 0 for
  // module type 0.
  static int32_t StLogicalAddressToLogAdr(S_LogicalAddress stLogAdr);
  // Unpacks; -1 gives the invalid address.
  static S_LogicalAddress LogAdrToStLogicalAddress(int32_t lLogAdr);
  static bool CompareStLogicalAddress(S_LogicalAddress stA, S_LogicalAddress stB);
  // Module type and instance only.
  static bool CompareStLogicalAddressObjIdent(S_LogicalAddress stA, S_LogicalAddress stB);
  static void SetLogicalAddressInValid(S_LogicalAddress& stLogAdr);
  static S_LogicalAddress SetStLogicalAddressToReturnValue(S_LogicalAddress stLogAdr);
  // True when an I/O connector carries the address or the registry holds
  // an object under its type byte.
  static bool IsLogicalAddressValid(S_LogicalAddress stLogAdr);

  // The lookups behind IsLogicalAddressValid, set by the device component
  // base and the object registry once they exist; null answers "none".
  using PFN_CONNECTOR_FROM_LOG_ADDR = bool (*)(const S_LogicalAddress& stLogAdr);
  using PFN_INSTANZ_VON_LOG_ADR = void* (*)(int32_t lLogAdr);
  static PFN_CONNECTOR_FROM_LOG_ADDR m_pfnConnectorFromLogAddr;
  static PFN_INSTANZ_VON_LOG_ADR m_pfnRegistryInstanzVonLogAdr;
};

// Targets of the IEC system library's functions: plain 32-bit results.
S_LogicalAddress LogAdrToStLogicalAddressIec(int32_t lLogAdr);
int32_t StLogicalAddressToLogAdrIec(S_LogicalAddress stLogAdr);
int32_t CompareStLogicalAddressIec(S_LogicalAddress stA, S_LogicalAddress stB);
int32_t IsStLogicalAddressValidIec(S_LogicalAddress stLogAdr);
