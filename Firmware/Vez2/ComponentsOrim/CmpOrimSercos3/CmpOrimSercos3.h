#pragma once
// The Sercos III master's device component: for the connector of module
// type 0x8086 it creates the master object and serves it to the I/O
// manager as the driver "IoDrvOrimSercos3". At CH_INIT2 it creates the
// phase event through which the master announces each step of its run-up
// to the Sercos device components; their callbacks run in the posting
// task.

#include <cstddef>

#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"
#include "Addr32.h"
#include "Kel7LogicalAddress.h"

class CL_Sercos3;
struct tagWSMD_ConfigureSlaveStruct;

#define CMPID_CmpOrimSercos3 0x10032005
#define CLASSID_CCmpOrimSercos3 0x2005
#define ITFID_ICmpOrimSercos3 0x2005
#define CMP_VERSION_CmpOrimSercos3 1
#define EVTVERSION_CmpOrimSercos3 1

// The phase event: its id; the provider is the class id. The parameter
// id of a post names the run-up step.
constexpr RTS_UI32 EVT_CmpOrimSercos3_Phase = 0x10001;

// The records of the phase event, one per kind (the parameter id of the
// post). The master zeroes a record before it posts; every device that
// handles the event counts itself in it, and the master reads the counts
// afterwards.
enum : RTS_UI32 {
  EVTPARAMID_CmpOrimSercos3_ConnectSlaves = 1,
  EVTPARAMID_CmpOrimSercos3_DisconnectSlaves = 2,
  EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0 = 3,
  EVTPARAMID_CmpOrimSercos3_TasksPhase0 = 4,
  EVTPARAMID_CmpOrimSercos3_TasksPhase1 = 5,
  EVTPARAMID_CmpOrimSercos3_TasksPhase2 = 6,
  EVTPARAMID_CmpOrimSercos3_TasksPhase3 = 7,
  EVTPARAMID_CmpOrimSercos3_TasksPhase4 = 8,
  EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp = 9,
};
constexpr RTS_UI16 EVTPARAMVERSION_CmpOrimSercos3 = 1;

struct EVTPARAM_CmpOrimSercos3_ConnectSlaves {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_UI32 ulSlavesConnected;
  RTS_UI32 ulSlavesConnectable;
  RTS_UI32 ulSlavesConnectedWithHWAxisLimit;
  RTS_UI32 ulSlavesNotFound;
  bool bNoConnectErrors;      // a scan: no connection errors reported
  bool bCheckFDRDevicesOnly;  // only find the devices to be replaced
};
struct EVTPARAM_CmpOrimSercos3_DisconnectSlaves {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_UI32 ulSlavesDisconnected;
  RTS_UI32 ulSlavesNotConnected;
};
struct EVTPARAM_CmpOrimSercos3_TasksBeforePhase0 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
  RTS_I32 lOldPhase;  // the phase before the change
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase0 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
  RTS_I32 lOldPhase;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase1 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase2 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase3 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_TasksPhase4 {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
};
struct EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp {
  RTS_UI32 ulCount;
  RTS_UI32 ulErrors;
  RTS_I32 lLastErrorCode;
  RTS_UI32 ulConfiguredReal;
  RTS_UI32 ulConfiguredOptional;
  RTS_UI32 ulConfiguredVirtual;
  RTS_UI32 ulConfiguredDisabled;
  RTS_UI32 ulIdentModeSerialNumberController;
  RTS_UI32 ulIdentModeSerialNumberMotor;
  RTS_UI32 ulIdentModeTopologyAddress;
  RTS_UI32 ulIdentModeApplicationType;
  RTS_UI32 ulIdentModeSercosAddress;
};
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_ConnectSlaves) == 28 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_ConnectSlaves, ulSlavesNotFound) == 20 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_ConnectSlaves, bNoConnectErrors) == 24 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_ConnectSlaves, bCheckFDRDevicesOnly) == 25,
              "ConnectSlaves record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_DisconnectSlaves) == 16, "DisconnectSlaves record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_TasksBeforePhase0) == 16 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_TasksBeforePhase0, lOldPhase) == 12,
              "TasksBeforePhase0 record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase0) == 16, "TasksPhase0 record");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase1) == 12 && sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase2) == 12 &&
                  sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase3) == 12 && sizeof(EVTPARAM_CmpOrimSercos3_TasksPhase4) == 12,
              "phase task records");
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp) == 48 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp, ulConfiguredReal) == 12 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp, ulIdentModeSerialNumberController) == 28 &&
                  offsetof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp, ulIdentModeSercosAddress) == 44,
              "PreparePhaseRunUp record");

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
