#pragma once
// The name service's client side: the runtime looks for other nodes by
// name, by node address, by the network address behind a block driver, or
// all at once. Requests (router protocol 3) go out through the default
// router instance; each identification that answers (protocol 4) is
// reported to the caller's callback, and every request that no answer
// completed ends after the scan time with result 5.

#include "CmpItf.h"
#include "CmpNameServiceServer.h"
#include "CmpRouter.h"

#define CMPID_CmpNameServiceClient 21
#define CLASSID_CCmpNameServiceClient 23
#define ITFID_ICmpNameServiceClient 64
#define CMP_VERSION_CmpNameServiceClient 0x03040300

#define NSC_SECTION "CmpNameServiceClient"
#define NSC_KEY_SCAN_TIME "ScanTimeSeconds"
#define NSC_DEFAULT_SCAN_TIME 10
#define NSC_MAX_SCAN_TIME 100
#define NSC_MAX_REQUESTS 8
#define NSC_ANSWER_BUFFER 540

// Results of this component besides the shared ones.
#define ERR_NSC_NO_ANSWER 5     // the request ended without (further) answer
#define ERR_NSC_LIST_FULL 11    // the request could not be recorded

// Request types.
#define NSC_BY_NAME 0
#define NSC_BY_ADDRESS 1
#define NSC_ALL 2
#define NSC_BY_BLKDRV_ADDRESS 3

// The node information of an answer, from its offset 8 on, as callbacks
// get it; the version of the answer tells which form it is.
typedef struct tagNODEINFOPACKED NODEINFOPACKED;    // first form, from the target id on
typedef struct tagNODEINFOPACKED2 NODEINFOPACKED2;  // second form, from the channels on

typedef void (*PFNSCALLBACK)(RTS_RESULT nResult, NODEADDRESS addrNode, NODEINFOPACKED* pNodeInfo,
                             RTS_UI16 wVersion, RTS_UI32 ulUserData, int bComplete);
typedef void (*PFNSCALLBACK2)(RTS_RESULT nResult, NODEADDRESS addrNode, NODEINFOPACKED2* pNodeInfo,
                              RTS_UI16 wVersion, RTS_UI32 ulUserData, int bComplete);

#define CMPNAMESERVICECLIENT_API(X)                                                           \
  X(RTS_RESULT, NSResolveName, (const RTS_WCHAR* pwszName, RTS_UI32 ulUserData, PFNSCALLBACK pfCallback), \
    (pwszName, ulUserData, pfCallback))                                                       \
  X(RTS_RESULT, NSResolveAddress, (NODEADDRESS addrNode, RTS_UI32 ulUserData, PFNSCALLBACK pfCallback), \
    (addrNode, ulUserData, pfCallback))                                                       \
  X(RTS_RESULT, NSResolveAddress2, (NODEADDRESS addrNode, RTS_UI32 ulUserData, PFNSCALLBACK2 pfCallback), \
    (addrNode, ulUserData, pfCallback))                                                       \
  X(RTS_RESULT, NSResolveBlkDrvAddress2,                                                      \
    (RTS_UI8 byBlkDrvType, RTS_UI8 byUnused, RTS_UI8 byAddrBitCount, NETWORKADDRESS* pNetworkAddr, \
     RTS_UI32 ulUserData, PFNSCALLBACK2 pfCallback),                                          \
    (byBlkDrvType, byUnused, byAddrBitCount, pNetworkAddr, ulUserData, pfCallback))           \
  X(RTS_RESULT, NSResolveAll, (RTS_UI32 ulUserData, PFNSCALLBACK pfCallback), (ulUserData, pfCallback)) \
  X(RTS_RESULT, NSResolveAll2, (RTS_UI32 ulUserData, PFNSCALLBACK2 pfCallback), (ulUserData, pfCallback))

CMP_DECLARE_API(CMPNAMESERVICECLIENT_API)
CMP_DECLARE_ITF(ICmpNameServiceClient, CMPNAMESERVICECLIENT_API)
CMP_DECLARE_ENTRY(CmpNameServiceClient)

// Checks an identification. 0: sound, *ppInfo points at its node
// information (offset 8), for the second form in pCopy (540 bytes), where
// the parent address is rewritten as seen from this node; 16: not an
// identification (ignored); 1: malformed.
RTS_RESULT NSCheckAnswer(const RTS_UI8* pAnswer, RTS_UI32 ulSize, const PEERADDRESS* pSender, RTS_UI8* pCopy,
                         const RTS_UI8** ppInfo);

// The protocol handler of protocol 4.
RTS_RESULT NSClientHandleData(RTS_HANDLE hRouter, int nProtocolId, PEERADDRESS addrSender,
                              PEERADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData, RTS_UI8 byMessageId,
                              RTS_UI32 ulValue);
