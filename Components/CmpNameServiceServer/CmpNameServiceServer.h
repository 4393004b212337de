#pragma once
// The name service's server side: a node that scans the network, or looks
// for a controller by name or address, broadcasts a request (router
// protocol 3); this controller answers a matching request with its
// identification (protocol 4) to the requester: names, target identity,
// the channels of its channel server and its parent router's address.
//
// Numbers are little-endian; names are 16-bit characters, zero-ended,
// their lengths counted without the terminator.

#include "CmpItf.h"
#include "CmpRouter.h"

#define CMPID_CmpNameServiceServer 22
#define CLASSID_CCmpNameServiceServer 24
#define ITFID_ICmpNameServiceServer 25
#define CMP_VERSION_CmpNameServiceServer 0x03040300

// Request kinds and the answer's mark.
#define NS_RESOLVE_NAME 0xC201
#define NS_RESOLVE_ADDRESS 0xC202
#define NS_IDENTIFICATION 0xC280
// The version this system speaks; answers of the second form go to
// requesters of 0x0102 and later.
#define NS_VERSION 0x0103
#define NS_VERSION_FORM2 0x0102

#define NS_REQUEST_SIZE 8
#define NS_NODE_NAME_CHARS 100
#define NS_TYPE_NAME_CHARS 31
#define NS_DUMMY_TYPE_NAME "Dummy type name"

// The request header (a resolve-name request continues with the name).
typedef struct tagNSREQUEST {
  RTS_UI16 wKind;
  RTS_UI16 wVersion;
  RTS_UI32 ulRequestId;
} NSREQUEST;
static_assert(sizeof(NSREQUEST) == 8, "name service request");

// The answer of the second form up to the parent address; then the parent
// address words and the node, device and vendor names. From wChannels on
// it is NODEINFOPACKED2.
typedef struct tagNSIDENTIFICATIONPKG2 {
  RTS_UI16 wMark;
  RTS_UI16 wVersion;
  RTS_UI32 ulRequestId;
  RTS_UI16 wChannels;
  RTS_UI8 byFlag;             // 1
  RTS_UI8 byOwnWords;         // the node's address words below its parent
  RTS_UI16 wParentWords;
  RTS_UI16 wNodeNameLength;
  RTS_UI16 wDeviceNameLength;
  RTS_UI16 wVendorNameLength;
  RTS_UI32 ulTargetType;
  RTS_UI32 ulTargetId;
  RTS_UI32 ulTargetVersion;
} NSIDENTIFICATIONPKG2;
static_assert(sizeof(NSIDENTIFICATIONPKG2) == 32 && offsetof(NSIDENTIFICATIONPKG2, byOwnWords) == 11 &&
                  offsetof(NSIDENTIFICATIONPKG2, ulTargetType) == 20,
              "identification, second form");

// The answer of the first form, for requesters older than 0x0102; then
// the parent address words, the node name and the type name. From
// ulTargetId on it is NODEINFOPACKED.
typedef struct __attribute__((packed)) tagNSIDENTIFICATIONPKG {
  RTS_UI16 wMark;
  RTS_UI16 wVersion;
  RTS_UI32 ulRequestId;
  RTS_UI32 ulTargetId;
  RTS_UI16 wChannels;
  RTS_UI8 byFlag;             // 1
  RTS_UI8 byReserved;
  RTS_UI16 wParentWords;
  RTS_UI16 wNodeNameLength;
  RTS_UI16 wTypeNameLength;
} NSIDENTIFICATIONPKG;
static_assert(sizeof(NSIDENTIFICATIONPKG) == 22 && offsetof(NSIDENTIFICATIONPKG, wTypeNameLength) == 20,
              "identification, first form");

// No operations beyond the base interface.
#define CMPNAMESERVICESERVER_API(X)

CMP_DECLARE_ITF(ICmpNameServiceServer, CMPNAMESERVICESERVER_API)
CMP_DECLARE_ENTRY(CmpNameServiceServer)

// The protocol handler of protocol 3: 2 for another protocol, 1 for a
// request under 8 bytes, else 0.
RTS_RESULT NSServerHandleData(RTS_HANDLE hRouter, int nProtocolId, PEERADDRESS addrSender,
                              PEERADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData, RTS_UI8 byMessageId,
                              RTS_UI32 ulValue);
