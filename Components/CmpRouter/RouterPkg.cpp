// The router package format: writing and parsing headers, sizes, and the
// address tests. Package bytes come from outside: every length is checked
// against the bytes present before it is used.
#include "RouterPkg.h"

#include <cstring>

namespace router_pkg {

// Returns the header length in bytes, or 0 when the addresses cannot be expressed. Every refusal
// comes before the first write, so pkg is untouched on 0. The buffer's size is not passed in, so
// the caller must provide room for the fixed 6 bytes, both addresses and up to 2 bytes of padding.
RTS_UI32 InitializeHeader(RTS_UI8* pkg, const NODEADDRESS& node, const PEERADDRESS& receiver,
                          int nProtocolId, RTS_UI8 byMessageId, RouterPriority prio,
                          PEERADDRESS* pSender) {
  RTS_UI32 nRecv = receiver.addressLength;
  if (nRecv > MAX_NODEADDR_LEN || (nRecv > 0 && receiver.pAddress == nullptr)) return 0;
  if (node.nCount > MAX_NODEADDR_LEN) return 0;
  bool bRelative = receiver.addressType == ADDR_TYPE_RELATIVE;
  RTS_UI32 nSend = node.nCount;
  const RTS_UI8* pSend = Bytes(node.address);
  // The hop field of an absolute package starts at 31. A relative package carries its offset in
  // the same 5 bits instead.
  RTS_UI8 byHop = 31;
  if (bRelative) {
    // The offset travels in 5 bits, and the sender part is a tail of our
    // own address: anything else cannot be written.
    if (receiver.addressOffset < -16 || receiver.addressOffset > 15) return 0;
    // Only a negative offset sends sender words. With offset -2 and a node address of 5 words,
    // nSend is 2 and pSend moves on 2 * (5 - 2) = 6 bytes, to the last two words; the hop field
    // becomes -2 & 0x1F = 30.
    nSend = receiver.addressOffset < 0 ? static_cast<RTS_UI32>(-receiver.addressOffset) : 0;
    if (nSend > node.nCount) return 0;
    pSend += 2 * (node.nCount - nSend);
    byHop = static_cast<RTS_UI8>(receiver.addressOffset & 0x1F);
  }
  memset(pkg, 0, 6);
  pkg[0] = ROUTER_PKG_MAGIC;
  // The low bits give the fixed part in 16-bit units: 3 means 6 bytes, and RouterGetBlkAddresses
  // doubles it again to find the addresses.
  pkg[1] = static_cast<RTS_UI8>(3 | (byHop << RPH_HOP_SHIFT));
  pkg[2] = static_cast<RTS_UI8>(((prio & 3) << RPH_PRIO_SHIFT) | (bRelative ? RPH_FLAG_RELATIVE : 0));
  pkg[3] = static_cast<RTS_UI8>(nProtocolId);
  pkg[4] = byMessageId;
  // One nibble for each word count, the receiver's low and the sender's high.
  pkg[5] = static_cast<RTS_UI8>(nRecv | (nSend << 4));
  RTS_UI32 pos = 6;
  if (nRecv > 0) memcpy(pkg + pos, receiver.pAddress, 2 * nRecv);
  pos += 2 * nRecv;
  RTS_UI8* pSenderWords = pkg + pos;
  if (nSend > 0) memcpy(pSenderWords, pSend, 2 * nSend);
  pos += 2 * nSend;
  // Pads to a multiple of 4: two address words end at 10 and are filled to 12, three end at 12 and
  // need nothing.
  if (pos % 4 != 0) {
    pkg[pos++] = 0;
    pkg[pos++] = 0;
  }
  if (pSender != nullptr) {
    pSender->addressType = bRelative ? ADDR_TYPE_RELATIVE : ADDR_TYPE_ABSOLUTE;
    pSender->addressOffset = 0;
    pSender->addressLength = nSend;
    // Points into pkg, so the sender address is valid only as long as the package buffer is.
    pSender->pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(pSenderWords);
  }
  return pos;
}

RTS_UI32 InitializeBroadcastHeader(RTS_UI8* pkg, const NODEADDRESS& node, int nProtocolId,
                                   RTS_UI8 byMessageId, RouterPriority prio,
                                   RTS_UI16 usBroadcastId, PEERADDRESS* pSender) {
  // A node address that is too long is left out and the header still written, where
  // InitializeHeader would return 0.
  RTS_UI32 nSend = node.nCount <= MAX_NODEADDR_LEN ? node.nCount : 0;
  memset(pkg, 0, 8);
  pkg[0] = ROUTER_PKG_MAGIC;
  // 4 units make 8 fixed bytes; the additional two hold the broadcast id, high byte first.
  pkg[1] = static_cast<RTS_UI8>(4 | (31 << RPH_HOP_SHIFT));
  pkg[2] = static_cast<RTS_UI8>((prio & 3) << RPH_PRIO_SHIFT);
  pkg[3] = static_cast<RTS_UI8>(nProtocolId);
  pkg[4] = byMessageId;
  pkg[5] = static_cast<RTS_UI8>(nSend << 4);
  pkg[6] = static_cast<RTS_UI8>(usBroadcastId >> 8);
  pkg[7] = static_cast<RTS_UI8>(usBroadcastId & 0xFF);
  RTS_UI32 pos = 8;
  if (nSend > 0) memcpy(pkg + pos, node.address, 2 * nSend);
  pos += 2 * nSend;
  if (pos % 4 != 0) {
    pkg[pos++] = 0;
    pkg[pos++] = 0;
  }
  if (pSender != nullptr) {
    pSender->addressType = ADDR_TYPE_ABSOLUTE;
    pSender->addressOffset = 0;
    pSender->addressLength = nSend;
    pSender->pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(pkg + 8);
  }
  return pos;
}

// Counts the sender words by the same rule as InitializeHeader, so nNodeWords matters only for an
// absolute receiver. Offset -1 with two receiver words gives three address words.
RTS_UI32 CalculateHeaderSize(RTS_UI32 nNodeWords, const PEERADDRESS& receiver) {
  RTS_UI32 nSend = nNodeWords;
  if (receiver.addressType == ADDR_TYPE_RELATIVE)
    nSend = receiver.addressOffset < 0 ? static_cast<RTS_UI32>(-receiver.addressOffset) : 0;
  return PaddedHeaderSize(6, receiver.addressLength + nSend);
}

RTS_UI32 CalculateHeaderSizeByAddressLength(RTS_UI32 nAddrWords, RTS_UI32 nBase) {
  return PaddedHeaderSize(nBase, nAddrWords);
}

// The receiver read from its last byte backwards against 2^bits - 1 read
// from its least significant byte upwards; every byte takes part.
bool ReceiverAddrEqualsLocalBroadcast(const PEERADDRESS& receiver, RTS_UI32 nNodeWords,
                                      RTS_UI32 nBits) {
  if (receiver.addressLength != nNodeWords || nNodeWords == 0 || receiver.pAddress == nullptr)
    return false;
  const RTS_UI8* p = Bytes(receiver.pAddress);
  RTS_UI32 n = 2 * nNodeWords;
  for (RTS_UI32 k = 0; k < n; k++) {
    RTS_UI8 expected = 0;
    // For nBits 12 and two words the bytes must be 00 00 0F FF: k = 0 expects FF, k = 1 expects (1
    // << 4) - 1 = 0F, and the rest expect zero.
    if (k < nBits / 8) expected = 0xFF;
    else if (k == nBits / 8) expected = static_cast<RTS_UI8>((1u << (nBits % 8)) - 1);
    if (p[n - 1 - k] != expected) return false;
  }
  return true;
}

// Unlike ReceiverAddrEqualsLocalBroadcast, this ignores the bits above nBits: with 12 bits, both
// 0F FF and 3F FF match.
bool IsNetworkBroadcast(const RTS_UI8* addr, RTS_UI32 nLength, RTS_UI32 nBits) {
  RTS_UI32 nFull = nBits / 8;
  RTS_UI32 nRest = nBits % 8;
  // Zero bits would otherwise match any address, and a partial byte needs one byte beyond the full
  // ones.
  if (nBits == 0 || nFull > nLength || (nRest > 0 && nFull >= nLength)) return false;
  for (RTS_UI32 k = 0; k < nFull; k++)
    if (addr[nLength - 1 - k] != 0xFF) return false;
  if (nRest > 0) {
    RTS_UI8 mask = static_cast<RTS_UI8>((1u << nRest) - 1);
    if ((addr[nLength - 1 - nFull] & mask) != mask) return false;
  }
  return true;
}

bool RouterAddrEquals(const ADDRESSCOMPONENT* a, RTS_UI32 na, const ADDRESSCOMPONENT* b,
                      RTS_UI32 nb) {
  if (na != nb || na > MAX_NODEADDR_LEN) return false;
  // Two empty addresses are equal even when their pointers are null.
  if (na == 0) return true;
  if (a == nullptr || b == nullptr) return false;
  return memcmp(a, b, 2 * na) == 0;
}

}  // namespace router_pkg

using namespace router_pkg;

// Both addresses point into the package data; nothing is copied. The outputs are written only once
// all checks have passed.
RTS_RESULT RouterGetBlkAddresses(PROTOCOL_DATA_UNIT pduData, PEERADDRESS* pAddrReceiver,
                                 PEERADDRESS* pAddrSender, int* pnHeaderSize) {
  if (pAddrReceiver == nullptr || pAddrSender == nullptr) return ERR_PARAMETER;
  const RTS_UI8* p = pduData.pData;
  if (p == nullptr || pduData.ulCount < 6 || p[0] != ROUTER_PKG_MAGIC) return ERR_FAILED;
  RTS_UI32 nFixed = 2 * (p[1] & RPH_HEADERLEN_MASK);
  // Byte 5 is read as part of the fixed header, so a shorter claimed length would lay the
  // addresses over it.
  if (nFixed < 6) return ERR_FAILED;
  RTS_UI32 nRecv = p[5] & 0x0F;
  RTS_UI32 nSend = p[5] >> 4;
  RTS_UI32 nHeader = PaddedHeaderSize(nFixed, nRecv + nSend);
  // This bound covers both addresses, so the pointers formed below stay inside the received bytes.
  if (nHeader > pduData.ulCount) return ERR_FAILED;
  bool bRelative = (p[2] & RPH_FLAG_RELATIVE) != 0;
  RTS_I32 o = bRelative ? SignedOffset(p[1]) : 0;
  RTS_UI8* pWords = pduData.pData + nFixed;
  pAddrReceiver->addressType = bRelative ? ADDR_TYPE_RELATIVE : ADDR_TYPE_ABSOLUTE;
  pAddrReceiver->addressOffset = o;
  pAddrReceiver->addressLength = nRecv;
  pAddrReceiver->pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(pWords);
  pAddrSender->addressType = pAddrReceiver->addressType;
  // The offset is seen from the other end: -2 towards the receiver is 2 for the sender.
  pAddrSender->addressOffset = -o;
  pAddrSender->addressLength = nSend;
  pAddrSender->pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(pWords + 2 * nRecv);
  if (pnHeaderSize != nullptr) *pnHeaderSize = static_cast<int>(nHeader);
  return ERR_OK;
}

RTS_BOOL RouterCompareAddresses(PEERADDRESS* pAddr1, PEERADDRESS* pAddr2) {
  if (pAddr1 == nullptr || pAddr2 == nullptr) return 0;
  // Offsets count only when the first address is relative.
  if (pAddr1->addressType == ADDR_TYPE_RELATIVE && pAddr1->addressOffset != pAddr2->addressOffset)
    return 0;
  return RouterAddrEquals(pAddr1->pAddress, pAddr1->addressLength, pAddr2->pAddress,
                          pAddr2->addressLength);
}
