#pragma once
// An object with a name and a logical address. The conversions of
// logical addresses are static members and need no object.

#include <cstdint>

#include "GlobalSeams.h"
#include "Kel7LogicalAddress.h"
#include "Kel7Name.h"

class CL_Kel7ParZugriffe;

class CL_Kel7Identifizierbar : public CL_Kel7Name {
 public:
  CL_Kel7Identifizierbar(S_LogicalAddress stLogAdr, S_LogicalAddress stLogAdrBaseType);
  explicit CL_Kel7Identifizierbar(S_LogicalAddress stLogAdr);
  // From a packed address: no pointer to an own copy.
  explicit CL_Kel7Identifizierbar(int32_t lLogAdr);

  // The own address (from m_pstLogicalAddress when set) when the name is
  // not empty and is the object's; else the invalid address.
  virtual S_LogicalAddress GetObjLogAdrByName(const char* pcName);
  // The name of the object with the address: this one, an object of the
  // I/O configuration, or one the registry knows; null otherwise.
  virtual const char* LeseName(S_LogicalAddress stLogAdr) const;
  virtual S_LogicalAddress GetParLogAdrByName(const char* pcName);
  using CL_Kel7Name::LeseName;

  int32_t GibLogAdr() const { return m_lLogAdr; }
  // The own address, from m_pstLogicalAddress when set, else unpacked.
  S_LogicalAddress GibStLogAdr() const;
  bool IsEqualToObjectLogicalAddress(S_LogicalAddress stLogAdr) const;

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

  // Lookups that reach the object registry and the device components,
  // set by them once they exist; null answers "none".
  using PFN_CONNECTOR_FROM_LOG_ADDR = bool (*)(const S_LogicalAddress& stLogAdr);
  using PFN_INSTANZ_FROM_LOG_ADDR = CL_Kel7ParZugriffe* (*)(const S_LogicalAddress& stLogAdr);
  // Is there an I/O-configuration connector with the address?
  static PFN_CONNECTOR_FROM_LOG_ADDR m_pfnConnectorFromLogAddr;
  // The object of the I/O configuration with the address.
  static PFN_INSTANZ_FROM_LOG_ADDR m_pfnInstanzFromLogAddr;
  // The address of the I/O-configuration connector with the name, or of
  // the first one whose object type name it is; the invalid address when
  // there is none.
  using PFN_LOG_ADDR_FROM_NAME = S_LogicalAddress (*)(const char* pcName);
  static PFN_LOG_ADDR_FROM_NAME m_pfnLogicalAddressFromName;
  static PFN_LOG_ADDR_FROM_NAME m_pfnLogicalAddressFromTypeName;
  // The object registry.
  static CL_Kel7ParZugriffe* m_pObjVerwRegistry;

  S_LogicalAddress* m_pstLogicalAddress;
  S_LogicalAddress m_stLogicalAddress;
  S_LogicalAddress m_stLogicalAddressBaseType;
  int32_t m_lLogAdr;
};

// Targets of the IEC system library's functions: plain 32-bit results.
S_LogicalAddress LogAdrToStLogicalAddressIec(int32_t lLogAdr);
int32_t StLogicalAddressToLogAdrIec(S_LogicalAddress stLogAdr);
int32_t CompareStLogicalAddressIec(S_LogicalAddress stA, S_LogicalAddress stB);
int32_t IsStLogicalAddressValidIec(S_LogicalAddress stLogAdr);
