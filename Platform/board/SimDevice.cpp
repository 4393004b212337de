/*
 * Supplies what simulated chips share: a lock whose release delivers a pending interrupt, defaults
 * for chips without timing or stored state, and the reporting of undefined accesses.
 */
#include "SimDevice.h"

#include <cstdarg>
#include <cstdio>

#include "Board.h"
#include "kernelHost.h"

SimDevice::SimDevice(const char* name) : m_name(name) {}
SimDevice::~SimDevice() = default;

// A chip that keeps no time: the ticks pass it by.
void SimDevice::onTick(uint64_t) { tickDue(kTickNone); }
void SimDevice::keepStateBeside(const char*) {}

SimDevice::Guard::Guard(SimDevice& d) : m_d(d) { m_d.m_lock.lock(); }

SimDevice::Guard::~Guard() {
  // The request is taken and cleared under the lock, so several raiseIrq calls within one access
  // give a single interrupt; without a line (-1) it is discarded.
  const bool raise = m_d.m_irqPending && m_d.m_irq >= 0;
  m_d.m_irqPending = false;
  const int irq = m_d.m_irq;
  m_d.m_lock.unlock();
  // Outside the lock: the interrupt routine runs at once and may access
  // this chip again.
  if (raise) host::intSimRaise(kBoardIrqVectorBase + irq);
}

uint32_t SimDevice::undefinedRead(uint32_t off, unsigned width) {
  violation("read of undefined register +0x%x (width %u)", off, width);
  // Width 4 is handled apart because shifting a 32-bit value by 32 is undefined; width 2 gives
  // 0xFFFF.
  return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

void SimDevice::undefinedWrite(uint32_t off, uint32_t val, unsigned width) {
  violation("write of 0x%x to undefined register +0x%x (width %u)", val, off, width);
}

void SimDevice::violation(const char* fmt, ...) {
  char text[256];
  int n = std::snprintf(text, sizeof text, "%s: ", m_name);
  if (n < 0 || n >= static_cast<int>(sizeof text)) n = 0;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text + n, sizeof text - n, fmt, ap);
  va_end(ap);
  if (m_board) {
    m_board->addViolation(text);
  } else {
    std::fprintf(stderr, "board: %s\n", text);
  }
}

void SimDevice::raiseIrq() { m_irqPending = true; }
