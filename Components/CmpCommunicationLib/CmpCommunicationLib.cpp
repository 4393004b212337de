/*
 * Compares and copies node addresses as plain byte sequences, two bytes per address word. Counts
 * are checked before any word is touched, so a bad count ends in "not equal" or ERR_PARAMETER. No
 * state is kept between calls.
 */
#include "CmpCommunicationLib.h"

#include <cstring>

CMP_CM_STATICS

// A count above 15 would compare or copy past the record: such an address
// is equal to nothing.
RTS_BOOL AddrEquals(NODEADDRESS addr1, NODEADDRESS addr2) {
  if (addr1.nCount != addr2.nCount || addr1.nCount > MAX_NODEADDR_LEN) return 0;
  // Only counted words are compared; two empty addresses are equal.
  return memcmp(addr1.address, addr2.address, 2 * addr1.nCount) == 0;
}

RTS_BOOL AddrEqualsBuffer(NODEADDRESS addr, const ADDRESSCOMPONENT* pAddr, RTS_UI32 nCount) {
  if (addr.nCount != nCount || nCount > MAX_NODEADDR_LEN) return 0;
  // Decided before the null check, so an empty address matches a null buffer.
  if (nCount == 0) return 1;
  if (pAddr == nullptr) return 0;
  return memcmp(addr.address, pAddr, 2 * nCount) == 0;
}

RTS_RESULT CopyAddrToBuffer(ADDRESSCOMPONENT* pBuffer, RTS_UI32* pnBufferLen,
                            const ADDRESSCOMPONENT* pAddr, RTS_UI32 nCount) {
  // The length is capacity on entry and words copied on success; a refusal leaves it unchanged.
  if (pnBufferLen == nullptr || *pnBufferLen < nCount) return ERR_PARAMETER;
  if (nCount > 0) {
    if (pBuffer == nullptr || pAddr == nullptr) return ERR_PARAMETER;
    // memmove allows overlapping buffers, and widening first keeps the doubled count from wrapping
    // at 32 bits.
    memmove(pBuffer, pAddr, 2 * static_cast<size_t>(nCount));
  }
  *pnBufferLen = nCount;
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpCommunicationLib, ICmpCommunicationLib, ITFID_ICmpCommunicationLib,
                  CMPCOMMUNICATIONLIB_API)
CMP_SINGLETON(CCmpCommunicationLib, ICmpCommunicationLib, CLASSID_CCmpCommunicationLib)
CMP_VERSION(CMP_VERSION_CmpCommunicationLib)
CMP_ENTRY(CmpCommunicationLib, CMPID_CmpCommunicationLib, CLASSID_CCmpCommunicationLib)
