#pragma once
// I/O drivers written in IEC: a function block of an IEC library that
// implements the driver methods as an IEC interface is wrapped into an
// adapter object with the C driver interfaces, which calls the block's
// methods through the IEC call and is registered with the I/O manager
// as an IEC driver.
//
// An IEC interface value is a 32-bit pointer P into the block instance;
// the word at P points to the interface table T: T[0] is the offset of
// the interface in the instance (the instance is P - T[0]), T[1], T[2],
// ... reference the methods in the alphabetical order of their names,
// and a method reference's first word is the code address. A method gets
// one block of 32-bit words: the instance, its arguments, its result.

#include "CmpIoMgr.h"
#include "CmpItf.h"

#define CMPID_CmpIoDrvIec 90
#define CLASSID_CCmpIoDrvIec 44
#define CLASSID_CCmpIoDrvIecAdapter 59
#define ITFID_ICmpIoDrvIec 34
#define CMP_VERSION_CmpIoDrvIec 0x0304030A
#define IODRVIEC_COMPONENT_NAME "CmpIoDrvIec"

// The IEC driver record: 32-bit words.
#define IODRVIEC_W_BASE_T1 0
#define IODRVIEC_W_BASE_T6 1
#define IODRVIEC_W_QUERYINTERFACE 2  // the block's QueryInterface method
#define IODRVIEC_W_INTERFACE 3       // the interface value given at registration
#define IODRVIEC_W_GETINFO 6         // to 15: the ten driver methods
#define IODRVIEC_W_READPARAMETER 16
#define IODRVIEC_W_WRITEPARAMETER 17
#define IODRVIEC_W_READPARAMETERBYID 18
#define IODRVIEC_W_WRITEPARAMETERBYID 19
#define IODRVIEC_W_NOMINATE 21
#define IODRVIEC_W_INSTANCE 33
#define IODRVIEC_W_FORM1 34
typedef struct {
  RTS_UI32 aulWord[35];
} IoDrvIecRecord;
static_assert(sizeof(IoDrvIecRecord) == 140, "IEC driver record");

// Slots of ICmpIoDrvIec; the records are the I/O manager's externals'.
#define CMPIODRVIEC_API(X)                                                                         \
  X(RTS_RESULT, IoDrvRegisterInstance, (iomgrregisterinstance_struct * p), (p))                    \
  X(RTS_RESULT, IoDrvRegisterInstance2, (iomgrregisterinstance2_struct * p), (p))                  \
  X(RTS_RESULT, IoDrvUnregisterInstance, (iomgrunregisterinstance_struct * p), (p))                \
  X(RTS_UI32, IoDrvGetIecInterface, (RTS_HANDLE hIoDrv, RTS_RESULT * pResult), (hIoDrv, pResult))
CMP_DECLARE_API(CMPIODRVIEC_API)
CMP_DECLARE_ITF(ICmpIoDrvIec, CMPIODRVIEC_API)
CMP_DECLARE_ENTRY(CmpIoDrvIec)
