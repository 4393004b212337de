/*
 * Routes each port access by width to the chip whose port range holds it. The six entry points
 * funnel into inAny and outAny, which fetch the current board, let route pick the range and pass
 * the chip an offset from that range's base. When route finds none, unclaimed reports the access,
 * on stderr if there is no board.
 */
#include "portIo.h"

#include <cstdio>

#include "Board.h"
#include "BoardInternal.h"
#include "SimDevice.h"
#include "kernelHost.h"

namespace {

// Width 4 is a case of its own because shifting a 32-bit value by 32 is undefined; width 2 gives
// 0xFFFF.
uint32_t allOnes(unsigned width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

void unclaimed(Board* b, uint32_t port, unsigned width, bool write, uint32_t value) {
  char text[128];
  if (write) {
    std::snprintf(text, sizeof text, "port 0x%x: write of 0x%x (width %u) that no chip answers", port, value,
                  width);
  } else {
    std::snprintf(text, sizeof text, "port 0x%x: read (width %u) that no chip answers", port, width);
  }
  if (b) {
    b->addViolation(text);
  } else {
    std::fprintf(stderr, "board: %s (no board)\n", text);
  }
}

const Board::PortRange* route(Board* b, uint32_t port, unsigned width) {
  if (!b || port > 0xFFFF) return nullptr;
  const Board::PortRange* p = b->findPorts(port);
  // The whole access must fit: with base 0x300 and count 8, four bytes at 0x306 end at 0x30A, past
  // 0x308, so it counts as unclaimed.
  if (!p || port + width > p->base + p->count) return nullptr;
  return p;
}

uint32_t inAny(uint32_t port, unsigned width) {
  host::preemptPoint();
  Board* b = Board::current();
  const Board::PortRange* p = route(b, port, width);
  if (!p) {
    unclaimed(b, port, width, false, 0);
    return allOnes(width);
  }
  return b->chipRead(*p->chip, port - p->base, width) & allOnes(width);
}

void outAny(uint32_t port, uint32_t value, unsigned width) {
  host::preemptPoint();
  Board* b = Board::current();
  const Board::PortRange* p = route(b, port, width);
  if (!p) {
    unclaimed(b, port, width, true, value);
    return;
  }
  b->chipWrite(*p->chip, port - p->base, value, width);
}

}  // namespace

extern "C" {

uint8_t sysInByte(uint32_t port) { return static_cast<uint8_t>(inAny(port, 1)); }
uint16_t sysInWord(uint32_t port) { return static_cast<uint16_t>(inAny(port, 2)); }
uint32_t sysInLong(uint32_t port) { return inAny(port, 4); }
void sysOutByte(uint32_t port, uint8_t data) { outAny(port, data, 1); }
void sysOutWord(uint32_t port, uint16_t data) { outAny(port, data, 2); }
void sysOutLong(uint32_t port, uint32_t data) { outAny(port, data, 4); }

}  // extern "C"
