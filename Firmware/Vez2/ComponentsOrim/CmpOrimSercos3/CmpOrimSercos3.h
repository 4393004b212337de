#pragma once
// The Sercos III master's device component: for the connector of module
// type 0x8086 it creates the master object and serves it to the I/O
// manager as the driver "IoDrvOrimSercos3". At CH_INIT2 it creates the
// phase event through which the master announces each step of its run-up
// to the Sercos device components; their callbacks run in the posting
// task.

#include <cstddef>

#include "Addr32.h"
#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"
#include "Kel7LogicalAddress.h"
#include "Sercos3PhaseEvent.h"

class CL_Sercos3;
struct tagWSMD_ConfigureSlaveStruct;

// The component's own view of an instance; the master's application
// calls it by this name.
struct ICmpOrimSercos3 : public IBase {
  // Sets or clears a diagnosis flag of the instance's connectors.
  virtual RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) = 0;
  virtual void IShow() = 0;
  virtual RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset, bool bRead) = 0;
};

// The component object, the template's with this component's row, and
// the phase event's handle: CmpOrimSercos3Row.h.

CMP_DECLARE_ENTRY(CmpOrimSercos3)

// Builds the master at the address; throws as its constructor does.
// Tests put a failing one here.
struct CL_CmpOrimSercos3Neighbours {
  static CL_Sercos3* (*m_pfnNewMaster)(S_LogicalAddress stLogAdr);
};

// The records of the IEC functions an IEC-side master library calls: the
// input first, the result last; addresses 32 bits wide.
typedef struct {
  RTS_I32 lInstance;
  RTS_I32 Result;
} WSMD_BeforeInitialize_struct;
static_assert(sizeof(WSMD_BeforeInitialize_struct) == 8 && offsetof(WSMD_BeforeInitialize_struct, Result) == 4,
              "IEC record");
typedef struct {
  RTS_I32 Result;
} WSMD_AfterInitialize_struct, WSMD_FB_Exit_struct, WSMD_BeforeSercosInterruptHandler_struct,
    WSMD_AfterSercosInterruptHandler_struct;
static_assert(sizeof(WSMD_AfterInitialize_struct) == 4, "IEC record");
typedef struct {
  RTS_UI16 wState;
  RTS_I32 Result;
} WSMD_BeforeSercosDoCycle_struct, WSMD_AfterSercosDoCycle_struct;
static_assert(sizeof(WSMD_BeforeSercosDoCycle_struct) == 8 && offsetof(WSMD_BeforeSercosDoCycle_struct, Result) == 4,
              "IEC record");
typedef struct {
  Ptr32<tagWSMD_ConfigureSlaveStruct> pConfig;
  RTS_I32 Result;
} wsmd_configureslave_struct;
static_assert(sizeof(wsmd_configureslave_struct) == 8 && offsetof(wsmd_configureslave_struct, Result) == 4,
              "IEC record");

#define CMPORIMSERCOS3_EXPORTS(E)              \
  E(WSMD_BeforeInitialize, 0, 0)               \
  E(WSMD_AfterInitialize, 0, 0)                \
  E(WSMD_BeforeSercosDoCycle, 0, 0)            \
  E(WSMD_AfterSercosDoCycle, 0, 0)             \
  E(WSMD_FB_Exit, 0, 0)                        \
  E(WSMD_BeforeSercosInterruptHandler, 0, 0)   \
  E(WSMD_AfterSercosInterruptHandler, 0, 0)    \
  E(wsmd_configureslave, 0, 0)

void WSMD_BeforeInitialize(WSMD_BeforeInitialize_struct* p);
void WSMD_AfterInitialize(WSMD_AfterInitialize_struct* p);
void WSMD_BeforeSercosDoCycle(WSMD_BeforeSercosDoCycle_struct* p);
void WSMD_AfterSercosDoCycle(WSMD_AfterSercosDoCycle_struct* p);
void WSMD_FB_Exit(WSMD_FB_Exit_struct* p);
void WSMD_BeforeSercosInterruptHandler(WSMD_BeforeSercosInterruptHandler_struct* p);
void WSMD_AfterSercosInterruptHandler(WSMD_AfterSercosInterruptHandler_struct* p);
void wsmd_configureslave(wsmd_configureslave_struct* p);
