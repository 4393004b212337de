/*
 * Simulates the encoder in two halves that share the position in m_s. One half turns a position in
 * revolutions into track bytes and a quarter count; the other collects request bytes in receive,
 * and a complete frame goes to answer, which leaves its reply for takeAnswer. The type code sets
 * the scale of both, so a position written over the channel also moves the tracks.
 */
#include "SimSinCosEncoder.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

uint8_t Xor(const std::vector<uint8_t>& v, size_t n, uint8_t start) {
  uint8_t x = start;
  for (size_t i = 0; i < n; i++) x ^= v[i];
  return x;
}

// Bytes of a request: command 0x43 carries four position bytes and the
// access code.
size_t RequestLength(uint8_t command) { return command == 0x43 ? 8 : 3; }

}  // namespace

SimSinCosEncoder::Resolution SimSinCosEncoder::resolutionOf(uint8_t type) {
  switch (type) {
    case 0x02: return {1, 512, 16384};
    case 0x07: return {4096, 512, 16384};
    case 0x22: return {1, 1024, 32768};
    case 0x27: return {4096, 1024, 32768};
    case 0x32: return {1, 128, 4096};
    case 0x37: return {4096, 128, 4096};
    case 0x42: return {1, 16, 512};
    case 0x82: return {8192, 512, 16384};
    default: return {1, 1024, 32768};
  }
}

void SimSinCosEncoder::advance(double seconds) {
  const double revs = resolutionOf(m_s.type).revolutions;
  // fmod keeps the sign of its first argument, so turning backwards needs the range added: with
  // 4096 revolutions, 0.25 - 0.5 gives -0.25 and then 4095.75.
  m_s.position = std::fmod(m_s.position + m_s.speed * seconds, revs);
  if (m_s.position < 0) m_s.position += revs;
}

// The amplitude must already lie within 0 to 127, or a track value spills out of its byte;
// sinCosWord clamps it first.
uint32_t SimSinCosEncoder::sinCosWordOf(double periods, double amplitude) {
  const double whole = std::floor(periods);
  const double phase = (periods - whole) * kTwoPi;
  const long s = std::lround(amplitude * std::sin(phase));
  const long c = std::lround(amplitude * std::cos(phase));
  // The comparators take the mid value 128 as high: the quarter changes
  // where a track's byte falls below 128 or reaches it.
  const bool a = s >= 0, b = c >= 0;
  const int byBytes = a ? (b ? 0 : 1) : (b ? 3 : 2);
  const int byPhase = static_cast<int>(std::floor((periods - whole) * 4.0)) & 3;
  // Near a period's end the bytes may already show the next quarter 0.
  int d = (byBytes - byPhase) & 3;
  // A difference of 3 means one quarter behind. At 0.9995 periods and amplitude 100 the sine
  // rounds to 0, so the bytes show quarter 0 while the phase gives 3: d is 1 and the count 4.
  if (d == 3) d = -1;
  const int64_t count = static_cast<int64_t>(whole) * 4 + byPhase + d;
  return static_cast<uint32_t>(128 + s) | static_cast<uint32_t>(128 + c) << 8 |
         static_cast<uint32_t>(static_cast<uint64_t>(count) & 0xFFFF) << 16;
}

uint32_t SimSinCosEncoder::sinCosWord(double dt) const {
  const Resolution r = resolutionOf(m_s.type);
  double p = m_s.position + m_s.speed * dt;
  p = std::fmod(p, r.revolutions);
  if (p < 0) p += r.revolutions;
  double a = m_s.amplitude;
  if (a < 0) a = 0;
  if (a > 127) a = 127;
  return sinCosWordOf(p * r.periods, a);
}

uint32_t SimSinCosEncoder::serialPosition() const {
  const Resolution r = resolutionOf(m_s.type);
  const double steps = std::floor(m_s.position * r.steps);
  const uint64_t range = uint64_t(r.revolutions) * r.steps;
  // The modulo turns a position rounded up to the full range into step 0.
  return static_cast<uint32_t>(static_cast<uint64_t>(steps) % range);
}

bool SimSinCosEncoder::receive(uint8_t b) {
  // A request starts with the address byte for any encoder.
  if (m_frame.empty() && b != 0xFF) return false;
  m_frame.push_back(b);
  // The size test comes first because the length depends on the command byte.
  if (m_frame.size() < 2 || m_frame.size() < RequestLength(m_frame[1])) return false;
  m_requests.push_back(m_frame);
  answer(m_frame);
  m_frame.clear();
  return true;
}

std::vector<uint8_t> SimSinCosEncoder::takeAnswer() {
  std::vector<uint8_t> v;
  v.swap(m_answer);
  return v;
}

void SimSinCosEncoder::answer(const std::vector<uint8_t>& f) {
  // An answer not yet taken is lost here, even if the new request gets none.
  m_answer.clear();
  if (Xor(f, f.size() - 1, 0) != f.back()) return;
  const uint8_t cmd = f[1];
  std::vector<uint8_t> a{kAddress, cmd};
  switch (cmd) {
    case 0x42: {
      const uint32_t p = serialPosition();
      a.insert(a.end(), {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      break;
    }
    case 0x43: {
      if (f[6] != kAccessCode) {
        m_errorCode = kErrorAccess;
        return;
      }
      const Resolution r = resolutionOf(m_s.type);
      const uint32_t p = uint32_t(f[2]) << 24 | uint32_t(f[3]) << 16 | uint32_t(f[4]) << 8 | f[5];
      m_s.position = static_cast<double>(p % (uint64_t(r.revolutions) * r.steps)) / r.steps;
      break;
    }
    case 0x50:
      a.push_back(m_errorCode);
      break;
    case 0x52:
      a.insert(a.end(), {0x00, m_s.type, 0x00, 0x00});
      break;
    case 0x53:
      m_resets++;
      m_errorCode = m_fault == Fault::ErrorCode ? m_faultCode : 0;
      return;
    default:
      return;
  }
  // Faults act after the command, so a position write takes effect even when its answer is
  // dropped.
  if (m_fault == Fault::Silent) return;
  if (m_fault == Fault::EverySecond && (m_answered++ & 1) == 1) return;
  // Shortening before the check byte is added keeps that byte right; the two-byte write answer
  // stays whole.
  if (m_fault == Fault::Truncated && a.size() > 2) a.pop_back();
  a.push_back(Xor(a, a.size(), 0));
  if (m_fault == Fault::BadCheck) a.back() ^= 0x01;
  m_answer = a;
}
