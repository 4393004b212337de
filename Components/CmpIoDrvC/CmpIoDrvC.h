#pragma once
// IEC access to I/O drivers written in C: an IEC function block holds the
// IBase of a C driver object, and its methods are the externals
// cmpiodrvc__<method>, which ask the driver for the method's interface
// and call the operation.

#include "CmpIoMgr.h"
#include "CmpItf.h"

#define CMPID_CmpIoDrvC 102
#define CLASSID_CCmpIoDrvC 58
#define ITFID_ICmpIoDrvC 65
#define CMP_VERSION_CmpIoDrvC 0x03040300
// Version of the block layout and of the externals' registration.
#define IODRVC_BLOCK_VERSION 0x03010302u
// The block instance: the layout word, and where the driver's IBase lies
// for this layout and for older ones.
#define IODRVC_OFFSET_VERSION 24
#define IODRVC_OFFSET_IBASE 28
#define IODRVC_OFFSET_IBASE_OLD 20

// The component object answers only the base operations.
#define CMPIODRVC_API(X)
CMP_DECLARE_ITF(ICmpIoDrvC, CMPIODRVC_API)
CMP_DECLARE_ENTRY(CmpIoDrvC)

/* ---- IEC records: the block instance, the arguments as 32-bit fields,
 * then the result ------------------------------------------------------- */

typedef struct {
  Ptr32<RTS_UI8> pInstance;
} cmpiodrvc_base_struct;  // main, addref, release
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<Ptr32<IoDrvInfo>> ppInfo;
  RTS_RESULT Result;
} cmpiodrvc__iodrvgetinfo_struct;
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<IoConfigConnector> pConnector;
  RTS_RESULT Result;
} cmpiodrvc_connector_struct;  // getmodulediagnosis, identify, startbuscycle, watchdogtrigger
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<IoConfigConnectorMap> pConnectorMapList;
  RTS_I32 nCount;
  RTS_RESULT Result;
} cmpiodrvc_maps_struct;  // readinputs, writeoutputs
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<IoConfigConnector> pConnector;
  Ptr32<Ptr32<IoConfigConnector>> ppConnectorList;
  Ptr32<RTS_I32> pnCount;
  RTS_RESULT Result;
} cmpiodrvc__iodrvscanmodules_struct;
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<IoConfigConnector> pConnectorList;
  RTS_I32 nCount;
  RTS_RESULT Result;
} cmpiodrvc__iodrvupdateconfiguration_struct;
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<IoConfigTaskMap> pTaskMapList;
  RTS_I32 nCount;
  RTS_RESULT Result;
} cmpiodrvc__iodrvupdatemapping_struct;
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<IoConfigConnector> pConnector;
  Ptr32<IoConfigParameter> pParameter;
  Ptr32<void> pData;
  RTS_UI32 dwBitSize;
  RTS_UI32 dwBitOffset;
  RTS_RESULT Result;
} cmpiodrvc_parameter_struct;  // readparameter, writeparameter
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  Ptr32<void> pRequest;
  RTS_RESULT Result;
} cmpiodrvc_dpv1_struct;
typedef struct {
  Ptr32<RTS_UI8> pInstance;
  RTS_UI32 ItfId;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<void> Result;
} cmpiodrvc__queryinterface_struct;
static_assert(sizeof(cmpiodrvc_parameter_struct) == 28, "IEC record of the parameter methods");
static_assert(sizeof(cmpiodrvc__queryinterface_struct) == 16, "IEC record of queryinterface");

#define CMPIODRVC_EXPORTS(E)                                      \
  E(cmpiodrvc__iodrvdpv1_c1_m_write, 0, IODRVC_BLOCK_VERSION)     \
  E(cmpiodrvc__addref, 0, IODRVC_BLOCK_VERSION)                   \
  E(cmpiodrvc__iodrvreadinputs, 0, IODRVC_BLOCK_VERSION)          \
  E(cmpiodrvc__iodrvupdatemapping, 0, IODRVC_BLOCK_VERSION)       \
  E(cmpiodrvc__iodrvdpv1_c2_m_read, 0, IODRVC_BLOCK_VERSION)      \
  E(cmpiodrvc__iodrvdpv1_c2_m_initiate, 0, IODRVC_BLOCK_VERSION)  \
  E(cmpiodrvc__iodrvwatchdogtrigger, 0, IODRVC_BLOCK_VERSION)     \
  E(cmpiodrvc__iodrvgetinfo, 0, IODRVC_BLOCK_VERSION)             \
  E(cmpiodrvc__iodrvdpv1_c2_m_write, 0, IODRVC_BLOCK_VERSION)     \
  E(cmpiodrvc__iodrvscanmodules, 0, IODRVC_BLOCK_VERSION)         \
  E(cmpiodrvc__queryinterface, 0, IODRVC_BLOCK_VERSION)           \
  E(cmpiodrvc__iodrvwriteparameter, 0, IODRVC_BLOCK_VERSION)      \
  E(cmpiodrvc__iodrvupdateconfiguration, 0, IODRVC_BLOCK_VERSION) \
  E(cmpiodrvc__iodrvstartbuscycle, 0, IODRVC_BLOCK_VERSION)       \
  E(cmpiodrvc__iodrvdpv1_c1_m_status, 0, IODRVC_BLOCK_VERSION)    \
  E(cmpiodrvc__iodrvdpv1_c2_m_abort, 0, IODRVC_BLOCK_VERSION)     \
  E(cmpiodrvc__iodrvdpv1_c1_m_read, 0, IODRVC_BLOCK_VERSION)      \
  E(cmpiodrvc__iodrvgetmodulediagnosis, 0, IODRVC_BLOCK_VERSION)  \
  E(cmpiodrvc__iodrvwriteoutputs, 0, IODRVC_BLOCK_VERSION)        \
  E(cmpiodrvc__iodrvreadparameter, 0, IODRVC_BLOCK_VERSION)       \
  E(cmpiodrvc__release, 0, IODRVC_BLOCK_VERSION)                  \
  E(cmpiodrvc__iodrvdpv1_c1_m_alarmack, 0, IODRVC_BLOCK_VERSION)  \
  E(cmpiodrvc__iodrvidentify, 0, IODRVC_BLOCK_VERSION)            \
  E(cmpiodrvc__iodrvdpv1_c1_m_alarm, 0, IODRVC_BLOCK_VERSION)     \
  E(cmpiodrvc__main, 0, IODRVC_BLOCK_VERSION)
