#pragma once
// The address records of the router network and the three address
// functions every layer around the router shares.
//
// A node address is 1 to 15 address words; a word is two bytes, the
// first the more significant, so an address is compared and copied as a
// byte sequence.

#include "CmpItf.h"

#define CMPID_CmpCommunicationLib 12
#define CLASSID_CCmpCommunicationLib 12
#define ITFID_ICmpCommunicationLib 23
#define CMP_VERSION_CmpCommunicationLib 0x03040300

#define MAX_NODEADDR_LEN 15       // address words of a node address
#define MAX_NETWORKADDR_LEN 8     // bytes of a network address

// One address word, kept as its two bytes in wire order.
typedef RTS_UI16 ADDRESSCOMPONENT;

typedef struct tagNODEADDRESS {
  RTS_UI32 nCount;                            // valid words, 0 to 15
  ADDRESSCOMPONENT address[MAX_NODEADDR_LEN];
} NODEADDRESS;
static_assert(sizeof(NODEADDRESS) == 36, "node address record");
static_assert(offsetof(NODEADDRESS, address) == 4, "node address words at 4");

// The same record as IEC programs see it.
typedef NODEADDRESS tagRTR_NodeAddress;

#define ADDR_TYPE_ABSOLUTE 0
#define ADDR_TYPE_RELATIVE 1

// An address inside a package, passed by value.
typedef struct tagPEERADDRESS {
  RTS_UI32 addressType;      // ADDR_TYPE_ABSOLUTE or ADDR_TYPE_RELATIVE
  RTS_I32 addressOffset;     // relative only: words to go up (negative)
  RTS_UI32 addressLength;    // words at pAddress; 0 in a receiver: broadcast
  ADDRESSCOMPONENT* pAddress;
} PEERADDRESS;

// An address on one network as its block driver defines it; length 0 is
// the broadcast on that network.
typedef struct tagNETWORKADDRESS {
  RTS_UI32 nLength;
  RTS_UI8 address[MAX_NETWORKADDR_LEN];
} NETWORKADDRESS;
static_assert(sizeof(NETWORKADDRESS) == 12, "network address record");

#define CMPCOMMUNICATIONLIB_API(X)                                                        \
  X(RTS_BOOL, AddrEquals, (NODEADDRESS addr1, NODEADDRESS addr2), (addr1, addr2))         \
  X(RTS_BOOL, AddrEqualsBuffer,                                                           \
    (NODEADDRESS addr, const ADDRESSCOMPONENT* pAddr, RTS_UI32 nCount),                   \
    (addr, pAddr, nCount))                                                                \
  X(RTS_RESULT, CopyAddrToBuffer,                                                         \
    (ADDRESSCOMPONENT * pBuffer, RTS_UI32 * pnBufferLen, const ADDRESSCOMPONENT* pAddr,   \
     RTS_UI32 nCount),                                                                    \
    (pBuffer, pnBufferLen, pAddr, nCount))

CMP_DECLARE_API(CMPCOMMUNICATIONLIB_API)
CMP_DECLARE_ITF(ICmpCommunicationLib, CMPCOMMUNICATIONLIB_API)
CMP_DECLARE_ENTRY(CmpCommunicationLib)
