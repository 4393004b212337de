#pragma once
// Network scans for IEC programs: a program opens a client, starts a scan
// with a callback of its own, gets one call per answering node and a last
// one when the scan time is over, and closes the client. A thin layer over
// the name service client's scan. Callbacks run in the task that received
// the answer, or in the main loop for the last call.

#include "CmpItf.h"
#include "CmpNameServiceClient.h"

#define CMPID_CmpNameServiceClientIec 285
#define CLASSID_CCmpNameServiceClientIec 57
#define ITFID_ICmpNameServiceClientIec 66
#define CMP_VERSION_CmpNameServiceClientIec 0x03040300

#define NSCIEC_STATIC_CLIENTS 5
#define NSCIEC_CALL_IEC 1

// One client; its handle is the record's address.
typedef struct {
  RTS_UI32 ulRequestId;        // of the running scan, 0 for none
  RTS_UI32 ulUserValue;
  Ptr32<RTS_UI32> pCallback;   // the cell holding the IEC function's entry
  RTS_UI32 ulCallKind;         // NSCIEC_CALL_IEC
} NSCIEC_CLIENT;
static_assert(sizeof(NSCIEC_CLIENT) == 16, "name service IEC client record");

// The answering node, valid during the call only.
typedef struct nsclientnodeinfopacked_struct {
  RTS_UI16 wChannels;
  RTS_UI8 byFlag;
  RTS_UI8 byReserved;
  RTS_UI16 wParentAddrLen;
  RTS_UI16 wNodeNameLen;
  RTS_UI16 wDeviceNameLen;
  RTS_UI16 wVendorNameLen;
  RTS_UI32 ulTargetType;
  RTS_UI32 ulTargetId;
  RTS_UI32 ulTargetVersion;
  Ptr32<RTS_UI8> pData;        // parent address words, then the names
} NSCIEC_NODEINFO;
static_assert(sizeof(NSCIEC_NODEINFO) == 28, "IEC node information record");

// Passed to the IEC callback.
typedef struct {
  RTS_RESULT nResult;          // 0 an answer, 5 the end of the scan
  RTS_UI32 nAddrWords;
  RTS_UI16 awAddress[MAX_NODEADDR_LEN];
  RTS_UI16 wPad;
  Ptr32<NSCIEC_NODEINFO> pNodeInfo;   // null when the result is not 0
  RTS_UI16 wVersion;
  RTS_UI16 wPad2;
  RTS_UI32 ulUserValue;
  RTS_UI8 bComplete;
  RTS_UI8 abyPad[3];
} NSCIEC_CALLBACK;
static_assert(sizeof(NSCIEC_CALLBACK) == 56, "IEC callback record");
static_assert(offsetof(NSCIEC_CALLBACK, pNodeInfo) == 40, "IEC callback record");

typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hClient;
} nsclientopen_struct;

typedef struct {
  RTS_UI32 hClient;
  RTS_RESULT Result;
} nsclientclose_struct;

typedef struct {
  RTS_UI32 hClient;
  RTS_UI32 ulUserValue;
  Ptr32<RTS_UI32> pCallback;
  RTS_RESULT Result;
} nsclientresolveall_struct;

#define CMPNAMESERVICECLIENTIEC_EXPORTS(E) \
  E(nsclientopen, 0, 0)                    \
  E(nsclientclose, 0, 0)                   \
  E(nsclientresolveall, 0, 0)

// No operations of its own.
#define CMPNAMESERVICECLIENTIEC_API(X)
CMP_DECLARE_ITF(ICmpNameServiceClientIec, CMPNAMESERVICECLIENTIEC_API)
CMP_DECLARE_ENTRY(CmpNameServiceClientIec)
