#pragma once
// The runtime as the registry reaches it: through the runtime adapter,
// which builds on the registry and links its view (CmpOrimObjVerwRuntime.cpp)
// while the image starts. Without the adapter in the image the registry
// sees this base: a runtime that was never started, with no interfaces,
// configuration or connectors.

#include <cstddef>
#include <cstdint>

#include "Kel7LogicalAddress.h"

struct ICM;
struct ICmpApp;
struct ICmpIoMgr;
struct ICmpLog;
struct tagIoConfigConnector;

class CL_ObjVerwRuntime {
 public:
  static constexpr uint32_t kOrimComponentId = 0x10032000;
  virtual ~CL_ObjVerwRuntime() = default;

  // Started, and with a configuration the I/O driver holds connectors of.
  virtual bool IsStarted() { return false; }
  virtual bool IsConfigOK() { return false; }
  // Waits for the runtime's first cycle while it is started; 0 when
  // ready or not started.
  virtual int WaitOnVezReady() { return 0; }
  virtual ICM* GetIComponentManagerRef() { return nullptr; }
  virtual ICmpApp* GetICmpAppRef() { return nullptr; }
  virtual ICmpIoMgr* GetICmpIoMgrRef() { return nullptr; }
  virtual ICmpLog* GetICmpLogOrimRef() { return nullptr; }
  // The main component's id (also without the component: its fixed id).
  virtual uint32_t GetOrimComponentId() { return kOrimComponentId; }
  // The main component's extended configuration: its entries, and of
  // entry i the connector and the name, copied whole and terminated
  // after its field; false for no such entry.
  static constexpr size_t kExtendedConfigNameSize = 81;
  virtual int GetExtendedConfigCount() { return 0; }
  virtual bool GetExtendedConfigEntry(int, tagIoConfigConnector**, char (&)[kExtendedConfigNameSize + 1]) {
    return false;
  }
  virtual void ReplaceExternVezEvents() {}

  // The I/O configuration's parameters, objects and names, read in turn
  // after a reset of each reading's index.
  virtual int GetParameterFromLogAdr(S_LogicalAddress, void*, uint32_t, uint16_t*, uint16_t*) { return -1; }
  virtual void ResetReadObjAndParentObjIndex() {}
  virtual bool GetObjAndParentObjWithLogAdr(S_LogicalAddress*, S_LogicalAddress*) { return false; }
  virtual void ResetReadObjNameIndex() {}
  virtual bool GetObjNameWithLogAdr(S_LogicalAddress*, char**, int*) { return false; }
  virtual void ResetReadParameterIndex() {}
  virtual int GetParameterWithLogAdr(S_LogicalAddress*, void**, uint16_t*, uint16_t*) { return 0; }
  virtual bool GetConnectorCountWithType(uint16_t, int*) { return false; }

  // The main component's parameter store: a value added, then all stored
  // in its file (without the adapter nothing is stored: 1, failed).
  virtual int32_t AddParameter(uint32_t, uint32_t, uint32_t, const void*, int32_t, int32_t, bool) { return 1; }
  virtual int32_t StoreParameters() { return 1; }

  // Connectors by address, an address by connector (the invalid address
  // without one), a connector's object type name.
  virtual tagIoConfigConnector* GetConnectorFromLogAddr(S_LogicalAddress) { return nullptr; }
  virtual tagIoConfigConnector* GetConnectorFromLogAddrBaseType(S_LogicalAddress) { return nullptr; }
  virtual S_LogicalAddress GetLogicalAddrFromConnector(tagIoConfigConnector*) { return cstLogicalAddressInvalid; }
  virtual bool GetObjTypeNameFromConnector(tagIoConfigConnector*, char**) { return false; }

  // The adapter's view, else this base's.
  static CL_ObjVerwRuntime& Get();
  // Linked by the adapter; null while it is not in the image.
  static CL_ObjVerwRuntime* m_pAdapter;
};

inline CL_ObjVerwRuntime& ObjVerwRuntime() { return CL_ObjVerwRuntime::Get(); }
