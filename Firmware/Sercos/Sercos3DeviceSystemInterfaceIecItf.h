#pragma once
// The interface through which IEC programs reach a Sercos III device: one
// handler per IEC function, each taking the function's parameter record.
// The record starts with the logical address the program gave; its
// arguments follow from byte 12 and its result comes last. A default
// writes only the failure value into the result.
//
// Here are the handlers every Sercos device answers itself (controller
// enable, service data, diagnosis configuration), in their order among the
// others; the remaining handlers of the family and their records join
// with the IEC function library.

#include <cstddef>
#include <cstdint>

#include "Addr32.h"
#include "Kel7LogicalAddress.h"

struct AxisBufClear_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct AxisBufSetMaxEntries_struct {
  S_LogicalAddress stLogAdr;
  int32_t lNumberOfEntries;
  int32_t Result;
};
struct ControllerEnableReset_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct ControllerEnableSet_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct DiagConfigFatalErrorRead_struct {
  S_LogicalAddress stLogAdr;
  Ptr32<int32_t> plValue;
  int32_t Result;
};
struct DiagConfigFatalErrorSet_struct {
  S_LogicalAddress stLogAdr;
  int32_t lValue;
  int32_t Result;
};
struct DiagConfigSubClassRead_struct {
  S_LogicalAddress stLogAdr;
  uint16_t uwDiagNumber;
  Ptr32<int32_t> plSubClass;
  int32_t Result;
};
struct DiagConfigSubClassSet_struct {
  S_LogicalAddress stLogAdr;
  uint16_t uwDiagNumber;
  int32_t lSubClass;
  int32_t Result;
};
struct JobClear_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct OverloadOff_struct {
  S_LogicalAddress stLogAdr;
  int32_t Result;
};
struct FC_SercosReadServiceData_struct {
  S_LogicalAddress stLogAdr;
  uint32_t ulIDN;
  int32_t lElement;
  Ptr32<uint16_t> puwData;
  uint16_t uwLength;
  Ptr32<uint16_t> puwActLength;
  Ptr32<uint16_t> puwMaxLength;
  int32_t Result;
};
struct FC_SercosWriteServiceData_struct {
  S_LogicalAddress stLogAdr;
  uint32_t ulIDN;
  int32_t lElement;
  Ptr32<uint16_t> puwData;
  uint16_t uwLength;
  int32_t Result;
};

static_assert(sizeof(AxisBufClear_struct) == 16 && offsetof(AxisBufClear_struct, Result) == 12);
static_assert(sizeof(AxisBufSetMaxEntries_struct) == 20 && offsetof(AxisBufSetMaxEntries_struct, lNumberOfEntries) == 12 &&
              offsetof(AxisBufSetMaxEntries_struct, Result) == 16);
static_assert(sizeof(JobClear_struct) == 16 && offsetof(JobClear_struct, Result) == 12);
static_assert(sizeof(OverloadOff_struct) == 16 && offsetof(OverloadOff_struct, Result) == 12);
static_assert(sizeof(ControllerEnableReset_struct) == 16 && offsetof(ControllerEnableReset_struct, Result) == 12);
static_assert(sizeof(ControllerEnableSet_struct) == 16 && offsetof(ControllerEnableSet_struct, Result) == 12);
static_assert(sizeof(DiagConfigFatalErrorRead_struct) == 20 && offsetof(DiagConfigFatalErrorRead_struct, plValue) == 12 &&
              offsetof(DiagConfigFatalErrorRead_struct, Result) == 16);
static_assert(sizeof(DiagConfigFatalErrorSet_struct) == 20 && offsetof(DiagConfigFatalErrorSet_struct, lValue) == 12 &&
              offsetof(DiagConfigFatalErrorSet_struct, Result) == 16);
static_assert(sizeof(DiagConfigSubClassRead_struct) == 24 &&
              offsetof(DiagConfigSubClassRead_struct, uwDiagNumber) == 12 &&
              offsetof(DiagConfigSubClassRead_struct, plSubClass) == 16 &&
              offsetof(DiagConfigSubClassRead_struct, Result) == 20);
static_assert(sizeof(DiagConfigSubClassSet_struct) == 24 && offsetof(DiagConfigSubClassSet_struct, uwDiagNumber) == 12 &&
              offsetof(DiagConfigSubClassSet_struct, lSubClass) == 16 &&
              offsetof(DiagConfigSubClassSet_struct, Result) == 20);
static_assert(sizeof(FC_SercosReadServiceData_struct) == 40 && offsetof(FC_SercosReadServiceData_struct, ulIDN) == 12 &&
              offsetof(FC_SercosReadServiceData_struct, lElement) == 16 &&
              offsetof(FC_SercosReadServiceData_struct, puwData) == 20 &&
              offsetof(FC_SercosReadServiceData_struct, uwLength) == 24 &&
              offsetof(FC_SercosReadServiceData_struct, puwActLength) == 28 &&
              offsetof(FC_SercosReadServiceData_struct, puwMaxLength) == 32 &&
              offsetof(FC_SercosReadServiceData_struct, Result) == 36);
static_assert(sizeof(FC_SercosWriteServiceData_struct) == 32 &&
              offsetof(FC_SercosWriteServiceData_struct, ulIDN) == 12 &&
              offsetof(FC_SercosWriteServiceData_struct, lElement) == 16 &&
              offsetof(FC_SercosWriteServiceData_struct, puwData) == 20 &&
              offsetof(FC_SercosWriteServiceData_struct, uwLength) == 24 &&
              offsetof(FC_SercosWriteServiceData_struct, Result) == 28);

class CL_Sercos3DeviceSystemInterfaceIecItf {
 public:
  virtual ~CL_Sercos3DeviceSystemInterfaceIecItf() = default;

  virtual void AxisBufClear(AxisBufClear_struct* p) { p->Result = -1; }
  virtual void AxisBufSetMaxEntries(AxisBufSetMaxEntries_struct* p) { p->Result = -1; }
  virtual void ControllerEnableReset(ControllerEnableReset_struct* p) { p->Result = -1; }
  virtual void ControllerEnableSet(ControllerEnableSet_struct* p) { p->Result = -1; }
  virtual void DiagConfigFatalErrorRead(DiagConfigFatalErrorRead_struct* p) { p->Result = -1; }
  virtual void DiagConfigFatalErrorSet(DiagConfigFatalErrorSet_struct* p) { p->Result = -1; }
  virtual void DiagConfigSubClassRead(DiagConfigSubClassRead_struct* p) { p->Result = -1; }
  virtual void DiagConfigSubClassSet(DiagConfigSubClassSet_struct* p) { p->Result = -1; }
  virtual void JobClear(JobClear_struct* p) { p->Result = -1; }
  virtual void OverloadOff(OverloadOff_struct* p) { p->Result = -1; }
  virtual void FC_SercosReadServiceData(FC_SercosReadServiceData_struct* p) { p->Result = -1; }
  virtual void FC_SercosWriteServiceData(FC_SercosWriteServiceData_struct* p) { p->Result = -1; }
};
