#pragma once
// The IEC system library of the maker's firmware: functions exported by
// name that IEC programs declare as external library functions. Each
// takes one parameter record, calls a firmware operation and stores the
// result in the record's last field. The component holds no state.

#include <cstddef>

#include "CmpItf.h"
#include "CmpOrim.h"
#include "CmpOrimIecLib.h"
#include "Kel7LogicalAddress.h"

#define CMPID_CmpOrimSystemInterfaceIec 0x10032001
#define CLASSID_CCmpOrimSystemInterfaceIec 0x2001
#define ITFID_ICmpOrimSystemInterfaceIec 0x2001
#define CMP_VERSION_CmpOrimSystemInterfaceIec 1

// Parameter records, a contract with compiled IEC code: each field at the
// next multiple of its size up to 4 (LREAL and ULINT at 4), STRING(n) n + 1
// bytes, a logical address 12 bytes, addresses 32 bits wide, the size a
// multiple of 4; the last field is the result.
typedef struct {
  Ptr32<IoExtendedConfiguration> pList;
  RTS_I32 diCount;
  RTS_UI8 bResult;
} UpdateIoExtendedConfiguration_struct;
static_assert(offsetof(UpdateIoExtendedConfiguration_struct, diCount) == 4, "IEC record");
static_assert(offsetof(UpdateIoExtendedConfiguration_struct, bResult) == 8, "IEC record");
static_assert(sizeof(UpdateIoExtendedConfiguration_struct) == 12, "IEC record");

// Takes over the program's extended I/O configuration: the names of its
// connectors' objects.
RTS_UI8 UpdateIoExtendedConfiguration(UpdateIoExtendedConfiguration_struct* p);

// Cam profiles through the profile table: LREAL fields are aligned to 4
// bytes, as IEC code lays them out.
#pragma pack(push, 4)
typedef struct {
  char sName[81];
  RTS_I32 diResult;
} ProfilLoad_struct;
static_assert(offsetof(ProfilLoad_struct, diResult) == 84, "IEC record");
static_assert(sizeof(ProfilLoad_struct) == 88, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  RTS_I32 diResult;
} ProfilDelete_struct;
static_assert(offsetof(ProfilDelete_struct, diResult) == 4, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrX;
  double lrX0;
  double lrY0;
  double lrXScale;
  double lrYScale;
  Ptr32<double> plrY;
  RTS_I32 diResult;
} ProfilCompute_struct;
static_assert(offsetof(ProfilCompute_struct, lrX) == 4, "IEC record");
static_assert(offsetof(ProfilCompute_struct, lrYScale) == 36, "IEC record");
static_assert(offsetof(ProfilCompute_struct, plrY) == 44, "IEC record");
static_assert(offsetof(ProfilCompute_struct, diResult) == 48, "IEC record");
static_assert(sizeof(ProfilCompute_struct) == 52, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrKoeff[5];
  RTS_I32 diResult;
} ProfilSetKoeff_struct;
static_assert(offsetof(ProfilSetKoeff_struct, lrKoeff) == 4, "IEC record");
static_assert(offsetof(ProfilSetKoeff_struct, diResult) == 44, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrC;
  RTS_I32 diResult;
} ProfilSetC_struct;
static_assert(offsetof(ProfilSetC_struct, diResult) == 12, "IEC record");
static_assert(sizeof(ProfilSetC_struct) == 16, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  double lrLambda;
  RTS_I32 diResult;
} ProfilSetLambda_struct;
static_assert(offsetof(ProfilSetLambda_struct, diResult) == 12, "IEC record");

typedef struct {
  RTS_I32 diProfileID;
  RTS_I32 diMirror;
  RTS_I32 diParamCode;
  Ptr32<double> plrValue[7];
  RTS_I32 diResult;
} ProfilSetParam_struct;
static_assert(offsetof(ProfilSetParam_struct, plrValue) == 12, "IEC record");
static_assert(offsetof(ProfilSetParam_struct, diResult) == 40, "IEC record");
static_assert(sizeof(ProfilSetParam_struct) == 44, "IEC record");
#pragma pack(pop)

// Each answers -90 while no profile table exists.
RTS_I32 ProfilLoad(ProfilLoad_struct* p);
RTS_I32 ProfilDelete(ProfilDelete_struct* p);
RTS_I32 ProfilCompute(ProfilCompute_struct* p);
RTS_I32 ProfilSetKoeff(ProfilSetKoeff_struct* p);
RTS_I32 ProfilSetC(ProfilSetC_struct* p);
RTS_I32 ProfilSetLambda(ProfilSetLambda_struct* p);
RTS_I32 ProfilSetParam(ProfilSetParam_struct* p);

// The NVRAM's state: TRUE when the controller's active segment reports
// its state good. The call is recorded for the IEC call test.
typedef struct alignas(4) {
  RTS_UI8 bResult;
} GetNVRamStatus_struct;
static_assert(offsetof(GetNVRamStatus_struct, bResult) == 0 && sizeof(GetNVRamStatus_struct) == 4, "IEC record");
RTS_UI8 GetNVRamStatus(GetNVRamStatus_struct* p);

// Serial ports: the record's address names the IEC side of a port
// (0x8018, instance); -1 while no such object is configured or no port is
// bound to it.
typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_I32 Result;
} ComIecOpen_struct, ComIecClose_struct, ComIecGetReadCount_struct;
static_assert(offsetof(ComIecOpen_struct, Result) == 12 && sizeof(ComIecOpen_struct) == 16, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  Ptr32<RTS_UI8> pbyBuffer;
  RTS_I32 lLength;
  RTS_I32 Result;
} ComIecRead_struct, ComIecWrite_struct;
static_assert(offsetof(ComIecRead_struct, pbyBuffer) == 12, "IEC record");
static_assert(offsetof(ComIecRead_struct, lLength) == 16, "IEC record");
static_assert(offsetof(ComIecRead_struct, Result) == 20 && sizeof(ComIecRead_struct) == 24, "IEC record");

typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_I32 lRequest;
  RTS_I32 lArgument;
  RTS_I32 Result;
} ComIecIoctl_struct;
static_assert(offsetof(ComIecIoctl_struct, lRequest) == 12, "IEC record");
static_assert(offsetof(ComIecIoctl_struct, lArgument) == 16, "IEC record");
static_assert(offsetof(ComIecIoctl_struct, Result) == 20 && sizeof(ComIecIoctl_struct) == 24, "IEC record");

// Each flag 1 clears that buffer, in the order of the port's flush.
typedef struct {
  S_LogicalAddress stLogAdr;
  RTS_UI8 byFirst;
  RTS_UI8 bySecond;
  RTS_I32 Result;
} ComIecFlush_struct;
static_assert(offsetof(ComIecFlush_struct, byFirst) == 12, "IEC record");
static_assert(offsetof(ComIecFlush_struct, bySecond) == 13, "IEC record");
static_assert(offsetof(ComIecFlush_struct, Result) == 16 && sizeof(ComIecFlush_struct) == 20, "IEC record");

RTS_I32 ComIecOpen(ComIecOpen_struct* p);
RTS_I32 ComIecClose(ComIecClose_struct* p);
RTS_I32 ComIecGetReadCount(ComIecGetReadCount_struct* p);
RTS_I32 ComIecRead(ComIecRead_struct* p);
RTS_I32 ComIecWrite(ComIecWrite_struct* p);
RTS_I32 ComIecIoctl(ComIecIoctl_struct* p);
RTS_I32 ComIecFlush(ComIecFlush_struct* p);

// The library's export table: its own functions, then those of the
// Sercos III devices.
CmpOrimIecRows CmpOrimSystemInterfaceIecRows();

// No operations of its own.
#define CMPORIMSYSTEMINTERFACEIEC_API(X)
CMP_DECLARE_ITF(ICmpOrimSystemInterfaceIec, CMPORIMSYSTEMINTERFACEIEC_API)
CMP_DECLARE_ENTRY(CmpOrimSystemInterfaceIec)

class CCmpOrimSystemInterfaceIec final
    : public CCmpOrimIecObject<ICmpOrimSystemInterfaceIec, ITFID_ICmpOrimSystemInterfaceIec> {};
