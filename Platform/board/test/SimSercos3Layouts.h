#pragma once
// Test helpers: what a master programs by hand on the core, and frames it
// sends, shared by the core's, the slaves' and the bus's tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "SimSercos3Core.h"
#include "regAccess.h"

namespace serc3test {

inline uint32_t txDescriptor(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  return a + (b << 16) + (c << 22) + (d << 27) + (e << 29);
}
inline uint32_t rxDescriptor(uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
  return a + (b << 16) + (c << 22) + (e << 29);
}

// Phase 0 on both ports: MAC 00:11:22:33:44:55, one MDT0 of 40 bytes and
// one AT0 of 1024 per port, all AT0 slots 0xFFFF; P1's AT0 counts from
// slot 1, P2's from p2Slot (bit 15 marks the S channel). Transmit RAM: P1
// from 0, P2 from 1064; P1's image at receive 0, P2's at p2Rx.
inline void layoutCp0(RegWindow c, uint8_t* tx, uint32_t p2Rx, uint16_t p2Slot = 1) {
  using Core = SimSercos3Core;
  auto put = [](uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
  };
  c.write32(Core::kMacLow, 0x33221100);
  c.write32(Core::kMacHigh, 0x5544);
  c.write32(Core::kTxDescriptors + 0, txDescriptor(39, 0, 0, 0, 2));
  c.write32(Core::kTxDescriptors + 4, txDescriptor(1023, 0, 1, 0, 6));
  std::memset(tx, 0, 2304);
  put(tx + 0, 1);  // the communication version
  put(tx + 40, 1);
  for (int i = 1; i < 512; ++i) put(tx + 40 + 2 * i, 0xFFFF);
  put(tx + 1064, 1);
  put(tx + 1104, static_cast<uint16_t>(0x8000 | p2Slot));
  for (int i = 1; i < 512; ++i) put(tx + 1104 + 2 * i, 0xFFFF);
  c.write32(Core::kTxPointers, 0 | (1064u << 16));
  c.write32(Core::kRxDescriptors + 0, rxDescriptor(0, 0, 1, 2));
  c.write32(Core::kRxDescriptors + 4, rxDescriptor(1023, 0, 1, 7));
  c.write32(Core::kRxPointers, 0 | (p2Rx << 16));
}

// Phases 1 and 2 on both ports: two MDTs and two ATs of 1280 bytes, the
// 768-byte service-channel part first. Transmit: service channel from 0,
// device control from 1536 (512 per telegram); receive the same for P1,
// P2's images p2Rx higher.
inline void layoutCp1(RegWindow c, uint32_t p2Rx) {
  using Core = SimSercos3Core;
  auto both = [](uint32_t p1, uint32_t p2) { return p1 | (p2 << 16); };
  unsigned i = 0;
  for (unsigned t = 0; t < 2; ++t) {
    c.write32(Core::kTxDescriptors + 4 * i++, txDescriptor(767, t, 0, 0, 1));
    c.write32(Core::kTxDescriptors + 4 * i++, txDescriptor(1279, t, 0, 0, 2));
  }
  for (unsigned t = 0; t < 2; ++t) {
    c.write32(Core::kTxDescriptors + 4 * i++, txDescriptor(767, t, 1, 1, 1));
    c.write32(Core::kTxDescriptors + 4 * i++, txDescriptor(1279, t, 1, 1, t == 1 ? 6 : 2));
  }
  for (unsigned t = 0; t < 2; ++t) {
    c.write32(Core::kTxPointers + 16 * t + 0, both(1536 + 512 * t, 1536 + 512 * t));
    c.write32(Core::kTxPointers + 16 * t + 8, both(768 * t, 768 * t));
    c.write32(Core::kRxDescriptors + 16 * t + 0, rxDescriptor(0, t, 1, 0));
    c.write32(Core::kRxDescriptors + 16 * t + 4, rxDescriptor(767, t, 1, 1));
    c.write32(Core::kRxDescriptors + 16 * t + 8, rxDescriptor(768, t, 1, 2));
    c.write32(Core::kRxDescriptors + 16 * t + 12, rxDescriptor(1279, t, 1, t == 1 ? 7 : 3));
    c.write32(Core::kRxPointers + 16 * t + 0, both(1536 + 512 * t, p2Rx + 1536 + 512 * t));
    c.write32(Core::kRxPointers + 16 * t + 8, both(768 * t, p2Rx + 768 * t));
  }
}

// A broadcast ARP request (60 bytes, no FCS): who has target, tell ip/mac.
inline std::vector<uint8_t> arpRequest(const uint8_t* mac, const uint8_t* ip, const uint8_t* target) {
  std::vector<uint8_t> f(60, 0);
  std::memset(f.data(), 0xFF, 6);
  std::memcpy(f.data() + 6, mac, 6);
  f[12] = 0x08;
  f[13] = 0x06;
  uint8_t* a = f.data() + 14;
  a[1] = 1;
  a[2] = 0x08;
  a[4] = 6;
  a[5] = 4;
  a[7] = 1;
  std::memcpy(a + 8, mac, 6);
  std::memcpy(a + 14, ip, 4);
  std::memcpy(a + 24, target, 4);
  return f;
}

}  // namespace serc3test
