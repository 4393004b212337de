#pragma once
// The router package format: header writers, sizes and the address tests
// that work on an instance's node address. Internal to the router and
// its tests.

#include "CmpRouter.h"

namespace router_pkg {

// Room for the largest header: 8 fixed bytes, 15 receiver and 15 sender
// words, 2 pad bytes.
constexpr RTS_UI32 kMaxHeader = 8 + 2 * MAX_NODEADDR_LEN * 2 + 2;

inline const RTS_UI8* Bytes(const ADDRESSCOMPONENT* p) { return reinterpret_cast<const RTS_UI8*>(p); }
inline RTS_UI8* Bytes(ADDRESSCOMPONENT* p) { return reinterpret_cast<RTS_UI8*>(p); }

// The 5-bit field of byte 1 read as a signed number.
inline RTS_I32 SignedOffset(RTS_UI8 byte1) {
  RTS_I32 v = byte1 >> RPH_HOP_SHIFT;
  return v >= 16 ? v - 32 : v;
}

// Writes a unicast header for the receiver into pkg (kMaxHeader bytes).
// Sender words: the whole node address (absolute) or its last -offset
// words (relative). Returns the header size, or 0 when the receiver or
// the sender words cannot be written.
RTS_UI32 InitializeHeader(RTS_UI8* pkg, const NODEADDRESS& node, const PEERADDRESS& receiver,
                          int nProtocolId, RTS_UI8 byMessageId, RouterPriority prio,
                          PEERADDRESS* pSender);

// Writes a broadcast header carrying the broadcast id; returns its size.
RTS_UI32 InitializeBroadcastHeader(RTS_UI8* pkg, const NODEADDRESS& node, int nProtocolId,
                                   RTS_UI8 byMessageId, RouterPriority prio,
                                   RTS_UI16 usBroadcastId, PEERADDRESS* pSender);

// Header size for a receiver, seen from an instance of nNodeWords words.
RTS_UI32 CalculateHeaderSize(RTS_UI32 nNodeWords, const PEERADDRESS& receiver);
RTS_UI32 CalculateHeaderSizeByAddressLength(RTS_UI32 nAddrWords, RTS_UI32 nBase);

// Header size of a package from its fixed header length and word counts.
inline RTS_UI32 PaddedHeaderSize(RTS_UI32 nFixed, RTS_UI32 nWords) {
  RTS_UI32 n = nFixed + 2 * nWords;
  return n % 4 != 0 ? n + 2 : n;
}

// The local broadcast address of an instance of nNodeWords words whose
// main network has nBits address bits.
bool ReceiverAddrEqualsLocalBroadcast(const PEERADDRESS& receiver, RTS_UI32 nNodeWords,
                                      RTS_UI32 nBits);

// The broadcast address of a network with nBits address bits.
bool IsNetworkBroadcast(const RTS_UI8* addr, RTS_UI32 nLength, RTS_UI32 nBits);

// Two word arrays: equal counts and equal bytes.
bool RouterAddrEquals(const ADDRESSCOMPONENT* a, RTS_UI32 na, const ADDRESSCOMPONENT* b,
                      RTS_UI32 nb);

}  // namespace router_pkg
