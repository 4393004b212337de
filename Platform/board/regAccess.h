#pragma once
// The register layer: drivers reach chip registers with side effects only
// through these calls, never through a raw pointer. On the host an access
// inside a board window goes to the chip mapped there (an address in the
// window that no chip answers is recorded on the board); any other
// address is plain memory, as a register block laid over RAM when a chip
// is missing. Every access is a preemption point of the layer.

#include <cstdint>

uint8_t regRead8(const volatile void* addr);
uint16_t regRead16(const volatile void* addr);
uint32_t regRead32(const volatile void* addr);
void regWrite8(volatile void* addr, uint8_t value);
void regWrite16(volatile void* addr, uint16_t value);
void regWrite32(volatile void* addr, uint32_t value);

// A register block at a base address (a BAR value or a 32-bit address
// field); offsets are bytes from the base.
class RegWindow {
 public:
  RegWindow() = default;
  explicit RegWindow(uintptr_t base) : m_base(base) {}
  uintptr_t base() const { return m_base; }
  explicit operator bool() const { return m_base != 0; }

  uint8_t read8(uint32_t off) const { return regRead8(at(off)); }
  uint16_t read16(uint32_t off) const { return regRead16(at(off)); }
  uint32_t read32(uint32_t off) const { return regRead32(at(off)); }
  void write8(uint32_t off, uint8_t v) const { regWrite8(at(off), v); }
  void write16(uint32_t off, uint16_t v) const { regWrite16(at(off), v); }
  void write32(uint32_t off, uint32_t v) const { regWrite32(at(off), v); }

 private:
  volatile void* at(uint32_t off) const { return reinterpret_cast<volatile void*>(m_base + off); }
  uintptr_t m_base = 0;
};
