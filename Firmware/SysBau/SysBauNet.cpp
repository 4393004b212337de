// Sockets: thin pass-throughs; levels, options and message flags arrive
// in the board stack's numbers and go through the layer's maps. A socket
// is its opener's (SysBauOwner): the calls reach no other descriptor.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "SysBau.h"
#include "SysBauCaller.h"
#include "iosLib.h"
#include "sockLib.h"

extern "C" int NetSocket(int lDomain, int lType, int lProtocol) {
  const int lSocket = ::socket(lDomain, lType, lProtocol);
  if (lSocket < 0 || iosOwnerAdopt(SysBauOwner(), lSocket) >= 0) return lSocket;
  ::close(lSocket);
  return -1;
}

extern "C" int NetConnectWithTimeout(int lSocket, uint8_t byFamily, uint16_t usPort, uint32_t ulAddress,
                                     int lTimeout) {
  // The board stack's IPv4 record: length, family, port and address in
  // network order, eight zeros. The layer translates it.
  unsigned char abAddr[16] = {};
  abAddr[0] = sizeof abAddr;
  abAddr[1] = byFamily;
  abAddr[2] = static_cast<unsigned char>(usPort >> 8);
  abAddr[3] = static_cast<unsigned char>(usPort);
  abAddr[4] = static_cast<unsigned char>(ulAddress >> 24);
  abAddr[5] = static_cast<unsigned char>(ulAddress >> 16);
  abAddr[6] = static_cast<unsigned char>(ulAddress >> 8);
  abAddr[7] = static_cast<unsigned char>(ulAddress);
  timeval stTime{};
  stTime.tv_sec = lTimeout;
  stTime.tv_usec = 0;
  IosOwnerHold hold(SysBauOwner(), lSocket);
  if (!hold) return -1;
  return CL_SysBauNeighbours::m_pfnConnectWithTimeout(lSocket, reinterpret_cast<const sockaddr*>(abAddr),
                                                      sizeof abAddr, &stTime);
}

extern "C" int NetSend(int lSocket, const void* pBuffer, int lLength, int lFlags) {
  int lHostFlags = 0;
  if (lLength < 0 || (pBuffer == nullptr && lLength > 0) || !host::sockFlagsToHost(lFlags, &lHostFlags) ||
      !SysBauCallerOwns(pBuffer, static_cast<size_t>(lLength)))
    return -1;
  IosOwnerHold hold(SysBauOwner(), lSocket);
  if (!hold) return -1;
  return static_cast<int>(host::socketSend(lSocket, pBuffer, static_cast<size_t>(lLength), lHostFlags));
}

extern "C" int NetRecv(int lSocket, void* pBuffer, int lLength, int lFlags) {
  int lHostFlags = 0;
  if (lLength < 0 || (pBuffer == nullptr && lLength > 0) || !host::sockFlagsToHost(lFlags, &lHostFlags) ||
      !SysBauCallerOwns(pBuffer, static_cast<size_t>(lLength)))
    return -1;
  IosOwnerHold hold(SysBauOwner(), lSocket);
  if (!hold) return -1;
  return static_cast<int>(host::socketRecv(lSocket, pBuffer, static_cast<size_t>(lLength), lHostFlags));
}

extern "C" int NetSetsockopt(int lSocket, int lLevel, int lOption, const void* pValue, int lLength) {
  int lHostLevel = 0, lHostOption = 0;
  if (lLength < 0 || (pValue == nullptr && lLength > 0) ||
      !host::sockOptionToHost(lLevel, lOption, &lHostLevel, &lHostOption))
    return -1;
  IosOwnerHold hold(SysBauOwner(), lSocket);
  if (!hold) return -1;
  return ::setsockopt(lSocket, lHostLevel, lHostOption, pValue, static_cast<socklen_t>(lLength));
}

extern "C" int NetGetsockopt(int lSocket, int lLevel, int lOption, void* pValue, int32_t* plLength) {
  int lHostLevel = 0, lHostOption = 0;
  if (plLength == nullptr || *plLength < 0 || (pValue == nullptr && *plLength > 0) ||
      !host::sockOptionToHost(lLevel, lOption, &lHostLevel, &lHostOption))
    return -1;
  IosOwnerHold hold(SysBauOwner(), lSocket);
  if (!hold) return -1;
  socklen_t len = static_cast<socklen_t>(*plLength);
  const int r = ::getsockopt(lSocket, lHostLevel, lHostOption, pValue, &len);
  if (r == 0) *plLength = static_cast<int32_t>(len);
  return r;
}

extern "C" int NetShutdown(int lSocket, int lHow) {
  IosOwnerHold hold(SysBauOwner(), lSocket);
  if (!hold) return -1;
  return ::shutdown(lSocket, lHow);
}

extern "C" int NetClose(int lSocket) { return iosOwnerClose(SysBauOwner(), lSocket); }
