#pragma once
// The IEC-callable wrappers of the master's hooks for an IEC-side Sercos
// III master library, and the record through which such a library hands
// a Dx9 drive its AT and MDT buffers.

#include <cstddef>
#include <cstdint>

#include "Addr32.h"

class CL_Kel7ObjMitPar;
struct tagIoConfigConnector;

// One cyclic buffer of the library: its data and its length in bytes.
struct tagWSMD_Management {
  Ptr32<uint8_t> pData;
  uint16_t wLen;
};
static_assert(sizeof(tagWSMD_Management) == 8, "pointer and length");
static_assert(offsetof(tagWSMD_Management, wLen) == 4, "length after the pointer");

struct tagWSMD_ConfigureSlaveStruct {
  Ptr32<tagWSMD_Management> pMdtManagement;
  Ptr32<tagWSMD_Management> pAtManagement;
  Ptr32<tagIoConfigConnector> pConnector;
  uint16_t wSercosAddress;
  uint16_t wSercosTopologyAddress;
  uint16_t wSercosIndex;
  bool bSlaveActive;
};
static_assert(sizeof(tagWSMD_ConfigureSlaveStruct) == 20, "three pointers, three words and a flag");
static_assert(offsetof(tagWSMD_ConfigureSlaveStruct, pAtManagement) == 4 &&
                  offsetof(tagWSMD_ConfigureSlaveStruct, pConnector) == 8 &&
                  offsetof(tagWSMD_ConfigureSlaveStruct, wSercosAddress) == 12 &&
                  offsetof(tagWSMD_ConfigureSlaveStruct, wSercosTopologyAddress) == 14 &&
                  offsetof(tagWSMD_ConfigureSlaveStruct, wSercosIndex) == 16 &&
                  offsetof(tagWSMD_ConfigureSlaveStruct, bSlaveActive) == 18,
              "field order");

// Each returns -1 without master object ("ERROR <name>: g_pSercos3==NULL"),
// else the master operation's result.
int32_t WSMD_BeforeInitializeIec(int32_t lInstance);
int32_t WSMD_AfterInitializeIec();
int32_t WSMD_BeforeSercosDoCycleIec(uint16_t uwState);
int32_t WSMD_AfterSercosDoCycleIec(uint16_t uwState);
int32_t WSMD_FB_ExitIec();
// Hands the Dx9 drive whose connector the record names its own receive
// and transmit buffers in place of the library's; 0 in every case.
int32_t wsmd_configureslaveIec(tagWSMD_ConfigureSlaveStruct* pConfig);

// The device object of the Dx9 axis driver instance (component class
// 0x2007) whose connector is the given one ("Connector found"); null when
// none is. The lookup wsmd_configureslaveIec uses; tests put their own.
CL_Kel7ObjMitPar* WsmdFindDx9DeviceObject(tagIoConfigConnector* pConnector);
struct CL_Sercos3IecHooksNeighbours {
  static CL_Kel7ObjMitPar* (*m_pfnWsmdFindDx9DeviceObject)(tagIoConfigConnector* pConnector);
};
