/*
 * Simulates the sensor's register access as a small state machine over SMBus transfers. Each start
 * takes a fresh reading and clears the per-transfer state; the first byte written then picks a
 * register, and further bytes, written or read, work on that register. The pick outlives the
 * transfer, so a read can follow in a transfer of its own. The test-side calls work on the same
 * state under a Guard.
 */
#include "SimLm75.h"

int32_t g_iSimSmbusTemperature = 70;

namespace {

// Clamps before masking to nine bits: 70 gives 0x046, -1 gives 0x1FF, and -300 becomes -256 and
// gives 0x100.
uint16_t toWord(int halfDegrees) {
  if (halfDegrees < -256) halfDegrees = -256;
  if (halfDegrees > 255) halfDegrees = 255;
  return static_cast<uint16_t>(halfDegrees & 0x1FF);
}

}  // namespace

SimLm75::SimLm75()
    : SimSmbusSlave("temperature sensor", kAddress),
      m_control(__atomic_load_n(&g_iSimSmbusTemperature, __ATOMIC_RELAXED)) {}

// The sensor converts all the time; what the shell set is taken at the
// next access, which is all a reader can tell apart.
void SimLm75::sample() {
  const int32_t control = __atomic_load_n(&g_iSimSmbusTemperature, __ATOMIC_RELAXED);
  // Only a changed shell word counts, so a value from setTemperature() stands until the shell sets
  // another one.
  if (control != m_control) {
    m_control = control;
    m_halfDegrees = control;
  }
  if (!(m_configuration & kShutDown)) m_temperatureWord = toWord(m_halfDegrees);
}

uint16_t SimLm75::word(uint8_t index) const {
  switch (index) {
    case kTemperature:
      return m_temperatureWord;
    case kConfiguration:
      return m_configuration;
    case kHysteresis:
      return m_hysteresis;
    default:
      return m_overTemperature;
  }
}

bool SimLm75::onStart(bool) {
  sample();
  m_pointerWritten = false;
  m_byte = 0;
  return true;
}

bool SimLm75::onWrite(uint8_t byte) {
  if (!m_pointerWritten) {
    m_pointerWritten = true;
    if (byte > kOverTemperature) {
      violation("pointer 0x%02x: the sensor has four registers", byte);
      return false;
    }
    m_pointer = byte;
    return true;
  }
  switch (m_pointer) {
    case kTemperature:
      violation("write of 0x%02x to the read-only temperature register", byte);
      return false;
    case kConfiguration:
      if (m_byte++ != 0) {
        violation("second byte 0x%02x written to the configuration byte", byte);
        return false;
      }
      m_configuration = byte & kConfigurationMask;
      return true;
    default:
      if (m_byte == 0) {
        m_pending = byte;
      } else if (m_byte == 1) {
        // The register changes only with the second byte: 0x96 then 0x00 stores 150, while a lone
        // first byte stores nothing.
        const uint16_t w = static_cast<uint16_t>((m_pending | byte << 8) & 0x1FF);
        (m_pointer == kHysteresis ? m_hysteresis : m_overTemperature) = w;
      } else {
        violation("third byte 0x%02x written to a temperature register", byte);
        return false;
      }
      ++m_byte;
      return true;
  }
}

uint8_t SimLm75::onRead() {
  const uint16_t w = word(m_pointer);
  const unsigned i = m_byte++;
  // A register read past its bytes starts over, as the chip repeats it.
  if (m_pointer == kConfiguration) return static_cast<uint8_t>(w);
  return static_cast<uint8_t>(i % 2 == 0 ? w & 0xFF : w >> 8);
}

void SimLm75::setTemperature(int halfDegrees) {
  Guard g(*this);
  m_halfDegrees = halfDegrees;
  sample();
}

int SimLm75::temperature() {
  Guard g(*this);
  return m_halfDegrees;
}

uint16_t SimLm75::reg(uint8_t index) {
  Guard g(*this);
  sample();
  // 0xFFFF cannot be mistaken for a register, since the words are masked to nine bits.
  return index <= kOverTemperature ? word(index) : 0xFFFF;
}
