/*
 * Sorts each register access by its address into chip, plain memory or nothing. The regRead and
 * regWrite calls go through readAny and writeAny, which act on what route returns: a chip gets the
 * offset within its region, plain memory is copied directly, and an unanswered access reads as all
 * ones or drops the write.
 */
#include "regAccess.h"

#include <cstdio>
#include <cstring>

#include "Board.h"
#include "BoardInternal.h"
#include "kernelHost.h"

namespace {

uint32_t allOnes(unsigned width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// Where an access lands: a chip (returns it), plain memory (returns
// null, *plain true) or nothing (recorded, *plain false).
SimDevice* route(Board* b, uintptr_t a, unsigned width, bool write, uint32_t value,
                 uint32_t* off, bool* plain) {
  *plain = true;
  // The plain flag is still true here, so without a board an address is used as ordinary memory.
  if (!b) return nullptr;
  const Board::Window* w;
  const Board::Region* r = b->findRegion(a, &w);
  if (!w) return nullptr;
  // An access must end inside its region, memory regions included: four bytes at 0xFFE of a
  // 0x1000-byte region end at 0x1002 and are recorded as unanswered.
  if (r && a + width <= r->begin + r->bytes) {
    if (r->kind != RegionKind::Registers) return nullptr;
    *off = static_cast<uint32_t>(a - r->begin);
    *plain = false;
    return r->chip;
  }
  *plain = false;
  char text[160];
  if (write) {
    std::snprintf(text, sizeof text, "%s +0x%lx: write of 0x%x (width %u) that no chip answers",
                  w->label.c_str(), static_cast<unsigned long>(a - w->base), value, width);
  } else {
    std::snprintf(text, sizeof text, "%s +0x%lx: read (width %u) that no chip answers", w->label.c_str(),
                  static_cast<unsigned long>(a - w->base), width);
  }
  b->addViolation(text);
  return nullptr;
}

uint32_t readAny(const volatile void* addr, unsigned width) {
  host::preemptPoint();
  Board* b = Board::current();
  uint32_t off = 0;
  bool plain;
  SimDevice* chip = route(b, reinterpret_cast<uintptr_t>(addr), width, false, 0, &off, &plain);
  if (chip) return b->chipRead(*chip, off, width) & allOnes(width);
  if (!plain) return allOnes(width);
  // Cleared first because memcpy fills only width bytes; a narrow read would otherwise return
  // stray bytes in the rest.
  uint32_t v = 0;
  std::memcpy(&v, const_cast<const void*>(addr), width);
  return v;
}

void writeAny(volatile void* addr, uint32_t value, unsigned width) {
  host::preemptPoint();
  Board* b = Board::current();
  uint32_t off = 0;
  bool plain;
  SimDevice* chip = route(b, reinterpret_cast<uintptr_t>(addr), width, true, value, &off, &plain);
  // For an unanswered write neither branch runs, as route has already recorded it.
  if (chip) {
    b->chipWrite(*chip, off, value, width);
  } else if (plain) {
    std::memcpy(const_cast<void*>(addr), &value, width);
  }
}

}  // namespace

uint8_t regRead8(const volatile void* addr) { return static_cast<uint8_t>(readAny(addr, 1)); }
uint16_t regRead16(const volatile void* addr) { return static_cast<uint16_t>(readAny(addr, 2)); }
uint32_t regRead32(const volatile void* addr) { return readAny(addr, 4); }
void regWrite8(volatile void* addr, uint8_t value) { writeAny(addr, value, 1); }
void regWrite16(volatile void* addr, uint16_t value) { writeAny(addr, value, 2); }
void regWrite32(volatile void* addr, uint32_t value) { writeAny(addr, value, 4); }
