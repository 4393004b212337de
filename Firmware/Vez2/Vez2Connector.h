#pragma once
// The runtime's I/O configuration seen from the maker's objects: the
// object a connector's driver instance carries, the connector of a
// logical address (or of an object's base-type address), the walk over
// the objects of one module type, and names and addresses from the
// extended configuration. Static only; the main component's base
// (CL_CmpOrimBase) shares them.

#include <cstdint>

#include "CmpIoMgr.h"
#include "Kel7LogicalAddress.h"

class CL_Kel7ObjMitPar;

class CL_Vez2Connector {
 public:
  // The connector parameter that holds an object's logical address.
  static constexpr RTS_UI32 kParIdLogAdr = 0x10000003;

  static S_LogicalAddress CreatExtLogicalAddress(uint32_t ulModuleType, uint32_t ulInstance, uint32_t ulParameter);

  static CL_Kel7ObjMitPar* GetInstanzFromConnector(IoConfigConnector* pConnector);
  static S_LogicalAddress GetLogicalAddrFromConnector(IoConfigConnector* pConnector);
  static IoConfigConnector* GetConnectorFromLogAddr(S_LogicalAddress stLogAdr);
  static IoConfigConnector* GetConnectorFromLogAddrBaseType(S_LogicalAddress stLogAdr);
  // The object of the address among those of its module type; with
  // bNext the address becomes the following one's (invalid at the end).
  static CL_Kel7ObjMitPar* GetInstanzFromLogAddr(S_LogicalAddress& rstLogAdr, bool bNext);
  static CL_Kel7ObjMitPar* GetInstanzFromLogAddr(IoConfigConnector*& rpConnector, int& rnCount,
                                                 S_LogicalAddress& rstLogAdr);
  static CL_Kel7ObjMitPar* GetInstanzFromLogAddrBaseType(S_LogicalAddress stLogAdr);
  static S_LogicalAddress GetLogicalAddressFromName(const char* pcName);
  // The entry begins with the object's name.
  static char* GetNameFromConnector(IoConfigConnector* pConnector);

  // The value of a connector parameter: held in the record itself or
  // pointed at; null without one.
  static void* ParameterValue(IoConfigParameter* pParameter);
  // The bytes that value holds: its length, at most the record's own
  // word when the value sits in the record.
  static RTS_UI32 ParameterValueBytes(const IoConfigParameter* pParameter);

 protected:
  // A connector's driver instance; null without one.
  static bool HasDriver(const IoConfigConnector* pConnector);
  static IBase* DriverOf(const IoConfigConnector* pConnector);
  static bool IsHandle(const IoDrvInfo* pInfo);
  // The object a driver instance carries.
  static CL_Kel7ObjMitPar* ObjectOf(const IoDrvInfo* pInfo);
  static S_LogicalAddress Invalid() { return cstLogicalAddressInvalid; }
  // Same module type and instance.
  static bool SameObject(const S_LogicalAddress& a, const S_LogicalAddress& b) {
    return a.ulModuleType == b.ulModuleType && a.ulInstance == b.ulInstance;
  }
};
