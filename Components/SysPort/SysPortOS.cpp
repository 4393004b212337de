// Operating-system part of the port component: the board support
// package's port functions.
#include "SysPort.h"

#include "portIo.h"

// pResult is optional and receives ERR_OK before the read; it does not tell whether a chip
// answered.
RTS_UI8 SysPortIn(RTS_UI32 ulPort, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return sysInByte(ulPort);
}

RTS_UI16 SysPortInW(RTS_UI32 ulPort, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return sysInWord(ulPort);
}

// With no chip at the port, the tests get 0xFFFFFFFF together with ERR_OK.
RTS_UI32 SysPortInD(RTS_UI32 ulPort, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return sysInLong(ulPort);
}

// ERR_OK means the write was issued, not that a device took it.
RTS_RESULT SysPortOut(RTS_UI32 ulPort, RTS_UI8 byValue) {
  sysOutByte(ulPort, byValue);
  return ERR_OK;
}

RTS_RESULT SysPortOutW(RTS_UI32 ulPort, RTS_UI16 usValue) {
  sysOutWord(ulPort, usValue);
  return ERR_OK;
}

RTS_RESULT SysPortOutD(RTS_UI32 ulPort, RTS_UI32 ulValue) {
  sysOutLong(ulPort, ulValue);
  return ERR_OK;
}
