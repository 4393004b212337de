#pragma once
// Sockets for the runtime's components and IEC applications: BSD-style
// TCP and UDP sockets on the operating system's stack with the runtime's
// address, socket-set and time records, results as RTS_RESULT codes, UDP
// sockets in one call, the controller's own addresses and ping.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysSocket 273
#define CLASSID_CSysSocket 273
#define ITFID_ISysSocket 273
#define CMP_VERSION_SysSocket 0x03040300

// Socket results beside the shared ones.
#define ERR_SOCK_NOTSUPPORTED 516   // protocol or option not supported
#define ERR_SOCK_WOULDBLOCK 518     // non-blocking socket, nothing to do now
#define ERR_SOCK_ALREADY 519        // a connect is in progress already
#define ERR_SOCK_DESTADDRREQ 521
#define ERR_SOCK_TIMEDOUT 522
#define ERR_SOCK_ISCONN 525
#define ERR_SOCK_CLOSED 529         // peer closed, or the transfer failed

// Address families, socket types, levels and options as the board's BSD
// stack numbers them; translated to the host's inside the component.
#define SOCKET_AF_INET 2
#define SOCKET_STREAM 1
#define SOCKET_DGRAM 2
#define SOCKET_RAW 3
#define SOCKET_IPPROTO_IP 0
#define SOCKET_IPPROTO_TCP 6
#define SOCKET_IPPROTO_UDP 17
#define SOCKET_SOL 0xFFFF
#define SOCKET_SO_DEBUG 0x0001
#define SOCKET_SO_REUSEADDR 0x0004
#define SOCKET_SO_KEEPALIVE 0x0008
#define SOCKET_SO_BROADCAST 0x0020
#define SOCKET_SO_LINGER 0x0080
#define SOCKET_SO_SNDBUF 0x1001
#define SOCKET_SO_RCVBUF 0x1002
#define SOCKET_TCP_NODELAY 0x0001
#define SOCKET_IP_MULTICAST_IF 9
#define SOCKET_MSG_OOB 0x01
#define SOCKET_MSG_PEEK 0x02
#define SOCKET_MSG_DONTROUTE 0x04
#define SOCKET_MSG_WAITALL 0x40
#define SOCKET_MSG_DONTWAIT 0x80
#define SOCKET_FIONREAD 1   // SysSockIoctl: bytes waiting to be read
#define SOCKET_FIONBIO 2    // SysSockIoctl: non-blocking mode on (non-zero) or off
#define SOCKET_INADDR_ANY 0u
#define SOCKET_INADDR_NONE 0xFFFFFFFFu

#define SOCKET_FD_SETSIZE 64
#define SOCKET_OS_SETSIZE 2048  // descriptors the operating system's set can name

// One IPv4 address, network byte order.
typedef struct tagINADDR {
  RTS_UI32 ulAddr;
} INADDR;

// The runtime's address record (shared with IEC applications).
typedef struct tagSOCKADDRESS {
  RTS_UI16 sin_family;   // 2 for IPv4
  RTS_UI16 sin_port;     // network byte order
  INADDR sin_addr;       // network byte order
  RTS_UI8 sin_zero[8];
} SOCKADDRESS;
static_assert(sizeof(SOCKADDRESS) == 16, "socket address record");

// A socket set: the first fd_count entries count.
typedef struct tagSOCKET_FD_SET {
  RTS_UI32 fd_count;
  RTS_I32 fd_array[SOCKET_FD_SETSIZE];
} SOCKET_FD_SET;
static_assert(sizeof(SOCKET_FD_SET) == 260, "socket set");

typedef struct tagSOCKET_TIMEVAL {
  RTS_I32 tv_sec;
  RTS_I32 tv_usec;
} SOCKET_TIMEVAL;
static_assert(sizeof(SOCKET_TIMEVAL) == 8, "socket time value");

// Host entry of SysSockGetHostByName; its lists are the component's own
// static areas, overwritten by the next call.
typedef struct tagSOCK_HOSTENT {
  Ptr32<char> h_name;
  Ptr32<Ptr32<char>> h_aliases;          // always null
  RTS_I16 h_addrtype;                    // always 2
  RTS_I16 h_length;                      // always 4
  Ptr32<Ptr32<RTS_UI32>> h_addr_list;    // null-terminated
} SOCK_HOSTENT;
static_assert(sizeof(SOCK_HOSTENT) == 16, "host entry");

// Sender of a datagram received by SysSockRecvFromUdp.
typedef struct tagUDP_REPLY {
  RTS_UI32 ulSourceAddress;   // network byte order
  char szSourceAddress[32];   // dotted text
  RTS_UI32 ulCount;           // bytes received
  RTS_UI16 usSourcePort;      // host byte order
} UDP_REPLY;
static_assert(sizeof(UDP_REPLY) == 44 && offsetof(UDP_REPLY, ulCount) == 36 &&
                  offsetof(UDP_REPLY, usSourcePort) == 40,
              "datagram sender record");

// The older sender record of the IEC function syssockrecvfromudp: a text
// of 30 characters and no port.
typedef struct tagUDP_REPLY_OLD {
  RTS_UI32 ulSourceAddress;
  char szSourceAddress[31];
  RTS_UI32 ulCount;
} UDP_REPLY_OLD;
static_assert(sizeof(UDP_REPLY_OLD) == 40 && offsetof(UDP_REPLY_OLD, ulCount) == 36,
              "older datagram sender record");

// Linger value of option 0x80 as callers pass it.
typedef struct tagSOCKET_LINGER {
  RTS_UI16 l_onoff;
  RTS_UI16 l_linger;  // seconds
} SOCKET_LINGER;

// A socket handle is the operating system's descriptor; the invalid
// handle (all bits set) means "no socket".
#define SYSSOCKET_API(X)                                                                       \
  X(RTS_HANDLE, SysSockCreate,                                                                 \
    (RTS_I32 iAddressFamily, RTS_I32 diType, RTS_I32 diProtocol, RTS_RESULT* pResult),         \
    (iAddressFamily, diType, diProtocol, pResult))                                             \
  X(RTS_RESULT, SysSockClose, (RTS_HANDLE hSocket), (hSocket))                                 \
  X(RTS_RESULT, SysSockSetOption,                                                              \
    (RTS_HANDLE hSocket, RTS_I32 diLevel, RTS_I32 diOption, const char* pcOptionValue,         \
     RTS_I32 diOptionLen),                                                                     \
    (hSocket, diLevel, diOption, pcOptionValue, diOptionLen))                                  \
  X(RTS_RESULT, SysSockGetOption,                                                              \
    (RTS_HANDLE hSocket, RTS_I32 diLevel, RTS_I32 diOption, char* pcOptionValue,               \
     RTS_I32* pdiOptionLen),                                                                   \
    (hSocket, diLevel, diOption, pcOptionValue, pdiOptionLen))                                 \
  X(RTS_RESULT, SysSockBind, (RTS_HANDLE hSocket, SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize), \
    (hSocket, pSockAddr, diSockAddrSize))                                                      \
  X(RTS_RESULT, SysSockGetHostName, (char* pszHostName, RTS_I32 diNameLength),                 \
    (pszHostName, diNameLength))                                                               \
  X(RTS_RESULT, SysSockGetHostByName, (const char* pszHostName, SOCK_HOSTENT* pHost),          \
    (pszHostName, pHost))                                                                      \
  X(RTS_RESULT, SysSockInetNtoa, (INADDR * pInAddr, char* pszIPADDR, RTS_I32 diIPAddrSize),    \
    (pInAddr, pszIPADDR, diIPAddrSize))                                                        \
  X(RTS_RESULT, SysSockInetAddr, (const char* pszIPAddress, RTS_UI32* pInAddr),                \
    (pszIPAddress, pInAddr))                                                                   \
  X(RTS_UI16, SysSockHtons, (RTS_UI16 wHost), (wHost))                                         \
  X(RTS_UI32, SysSockHtonl, (RTS_UI32 dwHost), (dwHost))                                       \
  X(RTS_UI16, SysSockNtohs, (RTS_UI16 wNet), (wNet))                                           \
  X(RTS_UI32, SysSockNtohl, (RTS_UI32 dwNet), (dwNet))                                         \
  X(RTS_RESULT, SysSockListen, (RTS_HANDLE hSocket, RTS_I32 diMaxConnections),                 \
    (hSocket, diMaxConnections))                                                               \
  X(RTS_HANDLE, SysSockAccept,                                                                 \
    (RTS_HANDLE hSocket, SOCKADDRESS* pSockAddr, RTS_I32* pdiSockAddrSize, RTS_RESULT* pResult), \
    (hSocket, pSockAddr, pdiSockAddrSize, pResult))                                            \
  X(RTS_RESULT, SysSockSetIPAddress, (const char* pszCard, const char* pszIPAddress),          \
    (pszCard, pszIPAddress))                                                                   \
  X(RTS_RESULT, SysSockConnect,                                                                \
    (RTS_HANDLE hSocket, SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize),                      \
    (hSocket, pSockAddr, diSockAddrSize))                                                      \
  X(RTS_RESULT, SysSockSelect,                                                                 \
    (RTS_I32 diWidth, SOCKET_FD_SET* fdRead, SOCKET_FD_SET* fdWrite, SOCKET_FD_SET* fdExcept,  \
     SOCKET_TIMEVAL* ptvTimeout, RTS_I32* pnReady),                                            \
    (diWidth, fdRead, fdWrite, fdExcept, ptvTimeout, pnReady))                                 \
  X(RTS_RESULT, SysSockShutdown, (RTS_HANDLE hSocket, RTS_I32 diHow), (hSocket, diHow))        \
  X(RTS_RESULT, SysSockIoctl, (RTS_HANDLE hSocket, RTS_I32 diCommand, RTS_I32* pdiParameter),  \
    (hSocket, diCommand, pdiParameter))                                                        \
  X(RTS_I32, SysSockRecv,                                                                      \
    (RTS_HANDLE hSocket, char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,               \
     RTS_RESULT* pResult),                                                                     \
    (hSocket, pbyBuffer, diBufferSize, diFlags, pResult))                                      \
  X(RTS_I32, SysSockSend,                                                                      \
    (RTS_HANDLE hSocket, const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,         \
     RTS_RESULT* pResult),                                                                     \
    (hSocket, pbyBuffer, diBufferSize, diFlags, pResult))                                      \
  X(RTS_I32, SysSockRecvFrom,                                                                  \
    (RTS_HANDLE hSocket, char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,               \
     SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize, RTS_RESULT* pResult),                     \
    (hSocket, pbyBuffer, diBufferSize, diFlags, pSockAddr, diSockAddrSize, pResult))           \
  X(RTS_I32, SysSockSendTo,                                                                    \
    (RTS_HANDLE hSocket, const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,         \
     SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize, RTS_RESULT* pResult),                     \
    (hSocket, pbyBuffer, diBufferSize, diFlags, pSockAddr, diSockAddrSize, pResult))           \
  X(RTS_HANDLE, SysSockCreateUdp, (RTS_I32 iSendPort, RTS_I32 iRecvPort, RTS_RESULT* pResult), \
    (iSendPort, iRecvPort, pResult))                                                           \
  X(RTS_RESULT, SysSockCloseUdp, (RTS_HANDLE hSocket), (hSocket))                              \
  X(RTS_I32, SysSockSendToUdp,                                                                 \
    (RTS_HANDLE hSocket, RTS_UI16 usPort, const char* pszDestAddress, const RTS_UI8* pbyData,  \
     RTS_I32 diDataSize, RTS_RESULT* pResult),                                                 \
    (hSocket, usPort, pszDestAddress, pbyData, diDataSize, pResult))                           \
  X(RTS_I32, SysSockRecvFromUdp,                                                               \
    (RTS_HANDLE hSocket, RTS_UI8* pbyData, RTS_I32 diDataSize, UDP_REPLY* pReply,              \
     RTS_RESULT* pResult),                                                                     \
    (hSocket, pbyData, diDataSize, pReply, pResult))                                           \
  X(RTS_I32, SysSockGetRecvSizeUdp, (RTS_HANDLE hSocket, RTS_I32 diTimeout, RTS_RESULT* pResult), \
    (hSocket, diTimeout, pResult))                                                             \
  X(RTS_HANDLE, SysSockGetOSHandle, (RTS_HANDLE hSocket), (hSocket))                           \
  X(RTS_RESULT, SysSockPing, (const char* pszIPAddress, RTS_UI32 ulTimeout, RTS_UI32* pulReplyTime), \
    (pszIPAddress, ulTimeout, pulReplyTime))                                                   \
  X(RTS_RESULT, SysSockSetSubnetMask, (const char* pszIPAddress, const char* pszSubnetMask),  \
    (pszIPAddress, pszSubnetMask))                                                             \
  X(RTS_RESULT, SysSockGetSubnetMask,                                                          \
    (const char* pszIPAddress, char* pszSubnetMask, RTS_I32 diMaskLength),                     \
    (pszIPAddress, pszSubnetMask, diMaskLength))                                               \
  X(RTS_I32, SysSockFdIsset, (RTS_HANDLE hSocket, SOCKET_FD_SET* pfs), (hSocket, pfs))         \
  X(void, SysSockFdInit, (RTS_HANDLE hSocket, SOCKET_FD_SET* pfs), (hSocket, pfs))             \
  X(void, SysSockFdZero, (SOCKET_FD_SET * pfs), (pfs))

CMP_DECLARE_API(SYSSOCKET_API)
CMP_DECLARE_ENTRY(SysSocket)

// One object per socket: create it through the component manager (class
// 273), then ISysSockCreate or ISysSockCreateUdp; the operations on one
// socket use the object's handle.
struct ISysSocket : public IBase {
  // Creates the socket into this object and returns the object, also when
  // creation failed (the result tells).
  virtual ISysSocket* ISysSockCreate(RTS_I32 iAddressFamily, RTS_I32 diType, RTS_I32 diProtocol,
                                     RTS_RESULT* pResult) = 0;
  // Closes the socket and releases the object.
  virtual RTS_RESULT ISysSockClose(void) = 0;
  virtual RTS_RESULT ISysSockSetOption(RTS_I32 diLevel, RTS_I32 diOption, const char* pcOptionValue,
                                       RTS_I32 diOptionLen) = 0;
  virtual RTS_RESULT ISysSockGetOption(RTS_I32 diLevel, RTS_I32 diOption, char* pcOptionValue,
                                       RTS_I32* pdiOptionLen) = 0;
  virtual RTS_RESULT ISysSockBind(SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize) = 0;
  virtual RTS_RESULT ISysSockGetHostName(char* pszHostName, RTS_I32 diNameLength) = 0;
  virtual RTS_RESULT ISysSockGetHostByName(const char* pszHostName, SOCK_HOSTENT* pHost) = 0;
  virtual RTS_RESULT ISysSockInetNtoa(INADDR* pInAddr, char* pszIPADDR, RTS_I32 diIPAddrSize) = 0;
  virtual RTS_RESULT ISysSockInetAddr(const char* pszIPAddress, RTS_UI32* pInAddr) = 0;
  virtual RTS_UI16 ISysSockHtons(RTS_UI16 wHost) = 0;
  virtual RTS_UI32 ISysSockHtonl(RTS_UI32 dwHost) = 0;
  virtual RTS_UI16 ISysSockNtohs(RTS_UI16 wNet) = 0;
  virtual RTS_UI32 ISysSockNtohl(RTS_UI32 dwNet) = 0;
  virtual RTS_RESULT ISysSockListen(RTS_I32 diMaxConnections) = 0;
  // The accepted socket comes back as a plain handle, not an object.
  virtual RTS_HANDLE ISysSockAccept(SOCKADDRESS* pSockAddr, RTS_I32* pdiSockAddrSize,
                                    RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysSockSetIPAddress(const char* pszCard, const char* pszIPAddress) = 0;
  virtual RTS_RESULT ISysSockConnect(SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize) = 0;
  virtual RTS_RESULT ISysSockSelect(RTS_I32 diWidth, SOCKET_FD_SET* fdRead, SOCKET_FD_SET* fdWrite,
                                    SOCKET_FD_SET* fdExcept, SOCKET_TIMEVAL* ptvTimeout,
                                    RTS_I32* pnReady) = 0;
  virtual RTS_RESULT ISysSockShutdown(RTS_I32 diHow) = 0;
  virtual RTS_RESULT ISysSockIoctl(RTS_I32 diCommand, RTS_I32* pdiParameter) = 0;
  virtual RTS_I32 ISysSockRecv(char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                               RTS_RESULT* pResult) = 0;
  virtual RTS_I32 ISysSockSend(const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                               RTS_RESULT* pResult) = 0;
  virtual RTS_I32 ISysSockRecvFrom(char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                                   SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize,
                                   RTS_RESULT* pResult) = 0;
  virtual RTS_I32 ISysSockSendTo(const char* pbyBuffer, RTS_I32 diBufferSize, RTS_I32 diFlags,
                                 SOCKADDRESS* pSockAddr, RTS_I32 diSockAddrSize,
                                 RTS_RESULT* pResult) = 0;
  virtual ISysSocket* ISysSockCreateUdp(RTS_I32 iSendPort, RTS_I32 iRecvPort, RTS_RESULT* pResult) = 0;
  // Closes the socket only; the object lives until it is released.
  virtual RTS_RESULT ISysSockCloseUdp(void) = 0;
  virtual RTS_I32 ISysSockSendToUdp(RTS_UI16 usPort, const char* pszDestAddress, const RTS_UI8* pbyData,
                                    RTS_I32 diDataSize, RTS_RESULT* pResult) = 0;
  virtual RTS_I32 ISysSockRecvFromUdp(RTS_UI8* pbyData, RTS_I32 diDataSize, UDP_REPLY* pReply,
                                      RTS_RESULT* pResult) = 0;
  virtual RTS_I32 ISysSockGetRecvSizeUdp(RTS_I32 diTimeout, RTS_RESULT* pResult) = 0;
  virtual RTS_HANDLE ISysSockGetOSHandle(void) = 0;
  virtual RTS_RESULT ISysSockPing(const char* pszIPAddress, RTS_UI32 ulTimeout,
                                  RTS_UI32* pulReplyTime) = 0;
  virtual RTS_RESULT ISysSockSetSubnetMask(const char* pszIPAddress, const char* pszSubnetMask) = 0;
  virtual RTS_RESULT ISysSockGetSubnetMask(const char* pszIPAddress, char* pszSubnetMask,
                                           RTS_I32 diMaskLength) = 0;
  virtual RTS_I32 ISysSockFdIsset(SOCKET_FD_SET* pfs) = 0;
  virtual void ISysSockFdInit(SOCKET_FD_SET* pfs) = 0;
  virtual void ISysSockFdZero(SOCKET_FD_SET* pfs) = 0;
};

/* ---- IEC-callable wrappers: one record each, the result in the last field. Handles and
 * pointers are 32 bits wide; a handle of all bits set is the invalid handle. ------------ */

typedef struct {
  Ptr32<SOCKET_FD_SET> pfs;
  RTS_UI32 SysSockFdZero;
} syssockfdzero_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<SOCKET_FD_SET> pfs;
  RTS_UI32 SysSockFdInit;
} syssockfdinit_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<SOCKET_FD_SET> pfs;
  RTS_I32 SysSockFdIsset;
} syssockfdisset_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_I32 diHow;
  RTS_RESULT SysSockShutdown;
} syssockshutdown_struct;

typedef struct {
  Ptr32<char> pszIPAddress;
  Ptr32<char> pszSubnetMask;
  RTS_RESULT SysSockSetSubnetMask;
} syssocksetsubnetmask_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_I32 diLevel;
  RTS_I32 diOption;
  Ptr32<char> pcOptionValue;
  RTS_I32 diOptionLen;
  RTS_RESULT SysSockSetOption;
} syssocksetoption_struct;

typedef struct {
  Ptr32<char> pszCard;
  Ptr32<char> pszIPAddress;
  RTS_RESULT SysSockSetIPAddress;
} syssocksetipaddress_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_UI16 usPort;
  Ptr32<char> pszDestAddress;
  Ptr32<RTS_UI8> pbyData;
  RTS_I32 diDataSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockSendToUdp;
} syssocksendtoudp_struct;
static_assert(offsetof(syssocksendtoudp_struct, pszDestAddress) == 8, "syssocksendtoudp record");

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<char> pbyBuffer;
  RTS_I32 diBufferSize;
  RTS_I32 diFlags;
  Ptr32<SOCKADDRESS> pSockAddr;
  RTS_I32 diSockAddrSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockSendTo;
} syssocksendto_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<char> pbyBuffer;
  RTS_I32 diBufferSize;
  RTS_I32 diFlags;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockSend;
} syssocksend_struct;

typedef struct {
  RTS_I32 diWidth;
  Ptr32<SOCKET_FD_SET> fdRead;
  Ptr32<SOCKET_FD_SET> fdWrite;
  Ptr32<SOCKET_FD_SET> fdExcept;
  Ptr32<SOCKET_TIMEVAL> ptvTimeout;
  Ptr32<RTS_I32> pnReady;
  RTS_RESULT SysSockSelect;
} syssockselect_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<RTS_UI8> pbyData;
  RTS_I32 diDataSize;
  Ptr32<UDP_REPLY> pRecvFromUdpReply;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockRecvFromUdp2;
} syssockrecvfromudp2_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<RTS_UI8> pbyData;
  RTS_I32 diDataSize;
  Ptr32<UDP_REPLY_OLD> pRecvFromUdpReply;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockRecvFromUdp;
} syssockrecvfromudp_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<char> pbyBuffer;
  RTS_I32 diBufferSize;
  RTS_I32 diFlags;
  Ptr32<SOCKADDRESS> pSockAddr;
  RTS_I32 diSockAddrSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockRecvFrom;
} syssockrecvfrom_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<char> pbyBuffer;
  RTS_I32 diBufferSize;
  RTS_I32 diFlags;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockRecv;
} syssockrecv_struct;

typedef struct {
  Ptr32<char> pszIPAddress;
  RTS_UI32 ulTimeout;
  Ptr32<RTS_UI32> pulReplyTime;
  RTS_RESULT SysSockPing;
} syssockping_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_I32 diMaxConnections;
  RTS_RESULT SysSockListen;
} syssocklisten_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_I32 diCommand;
  Ptr32<RTS_I32> pdiParameter;
  RTS_RESULT SysSockIoctl;
} syssockioctl_struct;

typedef struct {
  Ptr32<INADDR> pInAddr;
  Ptr32<char> pszIPADDR;
  RTS_I32 diIPAddrSize;
  RTS_RESULT SysSockInetNtoa;
} syssockinetntoa_struct;

typedef struct {
  Ptr32<char> pszIPAddress;
  Ptr32<RTS_UI32> pInAddr;
  RTS_RESULT SysSockInetAddr;
} syssockinetaddr_struct;

typedef struct {
  Ptr32<char> pszIPAddress;
  Ptr32<char> pszSubnetMask;
  RTS_I32 diMaskLength;
  RTS_RESULT SysSockGetSubnetMask;
} syssockgetsubnetmask_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_I32 diTimeout;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysSockGetRecvSizeUdp;
} syssockgetrecvsizeudp_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_UI32 SysSockGetOSHandle;
} syssockgetoshandle_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_I32 diLevel;
  RTS_I32 diOption;
  Ptr32<char> pcOptionValue;
  Ptr32<RTS_I32> pdiOptionLen;
  RTS_RESULT SysSockGetOption;
} syssockgetoption_struct;

typedef struct {
  Ptr32<char> pszHostName;
  RTS_I32 diNameLength;
  RTS_RESULT SysSockGetHostName;
} syssockgethostname_struct;

typedef struct {
  Ptr32<char> pszHostName;
  Ptr32<SOCK_HOSTENT> pHost;
  RTS_RESULT SysSockGetHostByName;
} syssockgethostbyname_struct;

typedef struct {
  RTS_I32 iSendPort;
  RTS_I32 iRecvPort;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysSockCreateUdp;
} syssockcreateudp_struct;

typedef struct {
  RTS_I16 iAddressFamily;
  RTS_I32 diType;
  RTS_I32 diProtocol;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysSockCreate;
} syssockcreate_struct;
static_assert(offsetof(syssockcreate_struct, diType) == 4 && sizeof(syssockcreate_struct) == 20,
              "syssockcreate record");

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<SOCKADDRESS> pSockAddr;
  RTS_I32 diSockAddrSize;
  RTS_RESULT SysSockConnect;
} syssockconnect_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_RESULT SysSockCloseUdp;
} syssockcloseudp_struct;

typedef struct {
  RTS_UI32 hSocket;
  RTS_RESULT SysSockClose;
} syssockclose_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<SOCKADDRESS> pSockAddr;
  Ptr32<RTS_I32> pdiSockAddrSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysSockAccept;
} syssockaccept_struct;

typedef struct {
  RTS_UI32 hSocket;
  Ptr32<SOCKADDRESS> pSockAddr;
  RTS_I32 diSockAddrSize;
  RTS_RESULT SysSockBind;
} syssockbind_struct;

typedef struct {
  RTS_UI32 dwHost;
  RTS_UI32 SysSockHtonl;
} syssockhtonl_struct;

typedef struct {
  RTS_UI16 wNet;
  RTS_UI16 SysSockNtohs;
} syssockntohs_struct;

typedef struct {
  RTS_UI32 dwNet;
  RTS_UI32 SysSockNtohl;
} syssockntohl_struct;

typedef struct {
  RTS_UI16 wHost;
  RTS_UI16 SysSockHtons;
} syssockhtons_struct;

#define SYSSOCKET_EXPORTS(E)                   \
  E(syssockfdzero, 0xD6D9FDA1, 0x03040000)     \
  E(syssockfdinit, 0x09C72D7D, 0x03040000)     \
  E(syssockfdisset, 0x25248CA6, 0x03040000)    \
  E(syssockshutdown, 0, 0)                     \
  E(syssocksetsubnetmask, 0, 0)                \
  E(syssocksetoption, 0, 0)                    \
  E(syssocksetipaddress, 0, 0)                 \
  E(syssocksendtoudp, 0, 0)                    \
  E(syssocksendto, 0, 0)                       \
  E(syssocksend, 0, 0)                         \
  E(syssockselect, 0, 0)                       \
  E(syssockrecvfromudp2, 0, 0)                 \
  E(syssockrecvfromudp, 0, 0)                  \
  E(syssockrecvfrom, 0, 0)                     \
  E(syssockrecv, 0, 0)                         \
  E(syssockping, 0, 0)                         \
  E(syssocklisten, 0, 0)                       \
  E(syssockioctl, 0, 0)                        \
  E(syssockinetntoa, 0, 0)                     \
  E(syssockinetaddr, 0, 0)                     \
  E(syssockgetsubnetmask, 0, 0)                \
  E(syssockgetrecvsizeudp, 0, 0)               \
  E(syssockgetoshandle, 0, 0)                  \
  E(syssockgetoption, 0, 0)                    \
  E(syssockgethostname, 0, 0)                  \
  E(syssockgethostbyname, 0, 0)                \
  E(syssockcreateudp, 0, 0)                    \
  E(syssockcreate, 0, 0)                       \
  E(syssockconnect, 0, 0)                      \
  E(syssockcloseudp, 0, 0)                     \
  E(syssockclose, 0, 0)                        \
  E(syssockaccept, 0, 0)                       \
  E(syssockbind, 0, 0)                         \
  E(syssockhtonl, 0, 0)                        \
  E(syssockntohs, 0, 0)                        \
  E(syssockntohl, 0, 0)                        \
  E(syssockhtons, 0, 0)
