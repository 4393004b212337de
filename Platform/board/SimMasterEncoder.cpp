/*
 * Models an encoder input whose parts run on two clocks. advanceTo() replays the serial line and
 * the sine/cosine encoder up to the board's time, so it has to come before a register access for
 * the access to see current state; onTick() moves the incremental count. Bytes written to the UART
 * pass from the holding to the shift register, then to the encoder and back as an echo, and the
 * encoder's answer joins them in the same receive FIFO. Settings come from a text that parse()
 * reads and configure() applies.
 */
#include "SimMasterEncoder.h"

#include "SimDevice.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <strings.h>

namespace {

// A string of blanks alone gives an empty one. The '\r' is in the set so that lines ending in CR
// LF parse like the others.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

SimMasterEncoder::Settings SimMasterEncoder::parse(const std::string& text, std::string* errors) {
  Settings s;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  auto bad = [&](const char* what) {
    if (errors) *errors += "line " + std::to_string(n) + ": " + what + "\n";
  };
  while (std::getline(in, line)) {
    n++;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    line = trim(line);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      bad("no '='");
      continue;
    }
    const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    char* end = nullptr;
    // strtol and strtod report overflow only through errno and do not clear it, so it is reset for
    // each line. Together with the empty and *end tests this refuses "", "12x" and numbers out of
    // range.
    errno = 0;
    if (strcasecmp(key.c_str(), "kind") == 0) {
      if (strcasecmp(value.c_str(), "incremental") == 0)
        s.sinCos = false;
      else if (strcasecmp(value.c_str(), "sincos") == 0)
        s.sinCos = true;
      else
        bad("kind is incremental or sincos");
    } else if (strcasecmp(key.c_str(), "lines") == 0) {
      const long v = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || errno || v < 1 || v > 250000)
        bad("lines is 1 to 250000");
      else
        s.lines = static_cast<uint32_t>(v);
    } else if (strcasecmp(key.c_str(), "speed") == 0) {
      const double v = std::strtod(value.c_str(), &end);
      // Written as a negated comparison so that a NaN, which strtod accepts, is refused too.
      if (value.empty() || *end || errno || !(std::fabs(v) <= 1000.0))
        bad("speed is -1000 to 1000 revolutions/s");
      else
        s.speed = v;
    } else if (strcasecmp(key.c_str(), "type") == 0) {
      // Base 0 takes the prefix into account: "0x27" and "39" give the same code.
      const long v = std::strtol(value.c_str(), &end, 0);
      if (value.empty() || *end || errno || v < 0 || v > 255)
        bad("type is 0 to 255");
      else
        s.type = static_cast<uint8_t>(v);
    } else if (strcasecmp(key.c_str(), "position") == 0) {
      const double v = std::strtod(value.c_str(), &end);
      if (value.empty() || *end || errno || !(v >= 0.0 && v <= 8192.0))
        bad("position is 0 to 8192 revolutions");
      else
        s.position = v;
    } else if (strcasecmp(key.c_str(), "amplitude") == 0) {
      const double v = std::strtod(value.c_str(), &end);
      if (value.empty() || *end || errno || !(v >= 1.0 && v <= 127.0))
        bad("amplitude is 1 to 127");
      else
        s.amplitude = v;
    } else if (strcasecmp(key.c_str(), "index") == 0) {
      if (value == "0" || value == "1")
        s.index = value == "1";
      else
        bad("index is 0 or 1");
    } else if (strcasecmp(key.c_str(), "channel") == 0) {
      if (strcasecmp(value.c_str(), "answering") == 0 || strcasecmp(value.c_str(), "silent") == 0)
        s.silent = strcasecmp(value.c_str(), "silent") == 0;
      else
        bad("channel is answering or silent");
    } else {
      bad("unknown key");
    }
  }
  return s;
}

void SimMasterEncoder::configure(const Settings& s) {
  m_s = s;
  // Starts from the encoder's present settings, so fields that have no counterpart in s keep their
  // values.
  SimSinCosEncoder::Settings e = m_enc.settings();
  e.type = s.type;
  e.position = s.position;
  e.speed = s.speed;
  e.amplitude = s.amplitude;
  m_enc.configure(e);
  if (s.silent) m_enc.setFault(SimSinCosEncoder::Fault::Silent);
}

void SimMasterEncoder::advanceTo(uint64_t nowNs) {
  // The first call only sets the origin; otherwise the encoder would turn for the whole board time
  // that went by before it.
  if (!m_timeKnown) {
    m_timeKnown = true;
    m_nowNs = nowNs;
  }
  if (nowNs < m_nowNs) nowNs = m_nowNs;  // time never runs back
  // The line, event by event: a byte leaving the shift register, an
  // answer byte arriving.
  for (;;) {
    const uint64_t shiftAt = m_shifting ? m_shiftEndNs : ~0ull;
    const uint64_t answerAt = m_answer.empty() ? ~0ull : m_answerNextNs;
    // The earlier event goes first. On a tie the shifted byte wins, so its echo enters the FIFO
    // before the answer byte.
    const uint64_t at = shiftAt < answerAt ? shiftAt : answerAt;
    if (at > nowNs) break;
    if (at == shiftAt) {
      m_shifting = false;
      simKeepRecord(m_sent, m_shift);
      // The half-duplex line brings every sent byte back.
      pushRx(m_shift, false);
      if (m_enc.receive(m_shift)) {
        const std::vector<uint8_t> a = m_enc.takeAnswer();
        m_answer.assign(a.begin(), a.end());
        m_answerIndex = 0;
        // The first answer byte is complete after the delay plus one byte time: 100000 + 1145833 =
        // 1245833 ns after the request's last byte.
        m_answerNextNs = at + kAnswerDelayNs + kByteNs;
      }
      if (m_holdingFull) {
        m_holdingFull = false;
        m_shift = m_holding;
        m_shifting = true;
        // Counted from the event and not from nowNs, so bytes stay back to back however rarely
        // advanceTo() is called.
        m_shiftEndNs = at + kByteNs;
      }
    } else {
      const uint8_t b = m_answer.front();
      m_answer.pop_front();
      ++m_answerIndex;
      // m_answerIndex counts from 1 within an answer; the request is cleared once it hits, so one
      // byte is marked.
      const bool framing = m_lineErrorAt != 0 && m_answerIndex == m_lineErrorAt;
      if (framing) m_lineErrorAt = 0;
      pushRx(b, framing);
      m_answerNextNs = at + kByteNs;
    }
  }
  m_enc.advance(static_cast<double>(nowNs - m_nowNs) * 1e-9);
  m_nowNs = nowNs;
}

void SimMasterEncoder::sercosCycle(uint64_t startNs, int64_t conClkNs) {
  m_cycleStartNs = startNs;
  m_conClkNs = conClkNs;
}

void SimMasterEncoder::pushRx(uint8_t b, bool framing) {
  // A full FIFO keeps its 16 older bytes and drops the new one; lineStatus() reports the loss
  // once.
  if (m_rx.size() >= kRxFifo) {
    m_overrun = true;
    return;
  }
  m_rx.push_back({b, framing});
}

uint8_t SimMasterEncoder::lineStatus() {
  uint8_t lsr = 0;
  if (!m_rx.empty()) {
    lsr |= kLsrReady;
    if (m_rx.front().framing) lsr |= kLsrFraming;
  }
  if (m_overrun) lsr |= kLsrOverrun;
  m_overrun = false;
  if (!m_threStuck && !m_holdingFull) {
    lsr |= kLsrThre;
    if (!m_shifting) lsr |= kLsrTemt;
  }
  return lsr;
}

void SimMasterEncoder::injectTrackError() {
  if (m_errorEnable & kErrorTrack) m_errorValue |= kErrorTrack;
}

bool SimMasterEncoder::read(uint32_t off, unsigned width, uint32_t* val) {
  // The counter is sampled by its low half alone: one 16-bit access.
  if (off == kInc && width == 2) {
    *val = m_count & 0xFFFF;
    return true;
  }
  if (width != 4) return false;
  switch (off) {
    case kConfig:
      *val = m_config;
      return true;
    case kStatus:
      *val = m_s.sinCos ? 1u : 0u;
      return true;
    case kInc:
      *val = m_count & 0xFFFF;
      return true;
    case kSinCos:
      *val = 0;
      if (!m_s.sinCos || m_config != kConfigSinCos) return true;
      if (m_conClkNs < 0) {
        *val = m_enc.sinCosWord();
        return true;
      }
      {
        // A cycle started at 1000000 with CON_CLK at 200000 is sampled at 1230000. The first read
        // past that point takes the sample, reaching back from now by a negative time, and later
        // reads in the cycle repeat it.
        const uint64_t point = m_cycleStartNs + static_cast<uint64_t>(m_conClkNs) + kSampleBehindConClkNs;
        if (m_nowNs >= point && m_sampleCycle != m_cycleStartNs) {
          m_sample = m_enc.sinCosWord(-static_cast<double>(m_nowNs - point) * 1e-9);
          m_sampleCycle = m_cycleStartNs;
        }
      }
      *val = m_sample;
      return true;
    case kUart:
      if (!m_rx.empty()) {
        m_rxLast = m_rx.front().b;
        m_rx.pop_front();
      }
      *val = m_rxLast;
      return true;
    case kLineStatus:
      *val = lineStatus();
      return true;
    case kErrorEnable:
      *val = m_errorEnable;
      return true;
    case kErrorValue:
      *val = m_errorValue;
      m_errorValue = 0;
      return true;
    case kEvent:
      *val = m_event;
      return true;
    default:
      return false;
  }
}

bool SimMasterEncoder::write(uint32_t off, uint32_t val, unsigned width, bool* bad) {
  *bad = false;
  if (width != 4) return false;
  switch (off) {
    case kConfig:
      m_config = val;
      if (!(val & kConfigArm)) m_event &= ~kEventZeroTrack;
      return true;
    case kInc:
      if (val != 0)
        *bad = true;
      else
        m_count = 0;
      return true;
    case kErrorEnable:
      m_errorEnable = val;
      return true;
    case kUart:
      // A byte written while the holding register is full replaces it.
      if (!m_shifting && !m_threStuck) {
        m_shift = static_cast<uint8_t>(val);
        m_shifting = true;
        m_shiftEndNs = m_nowNs + kByteNs;
      } else {
        m_holding = static_cast<uint8_t>(val);
        m_holdingFull = true;
      }
      return true;
    case kSinCos:
    case kLineStatus:
    case kStatus:
    case kErrorValue:
    case kEvent:
      *bad = true;
      return true;
    default:
      return false;
  }
}

void SimMasterEncoder::onTick(int ticksPerSecond) {
  if (m_s.sinCos || m_s.lines == 0 || m_s.speed == 0.0 || ticksPerSecond <= 0) return;
  const double perRev = 4.0 * m_s.lines;
  const double before = m_position;
  // With 1000 lines, 2 revolutions/s and 1000 ticks/s this adds 4000 * 2 / 1000 = 8 counts a tick.
  const double after = before + perRev * m_s.speed / ticksPerSecond;
  // Counts move in whole edges; the fraction waits for the next tick.
  const double edges = std::floor(after) - std::floor(before);
  // Bits 3 and 4 arm and check; the low bits select the input.
  const bool counting = (m_config & 0x3) == kConfigIncremental;
  // Backward motion wraps in 16 bits: a count of 2 and -5 edges give 0xFFFD.
  if (counting) m_count = static_cast<uint32_t>(m_count + static_cast<int64_t>(edges)) & 0xFFFF;
  // The index passes once a revolution, where the revolution wraps,
  // either way. Armed, the first index latches the event and restarts the
  // counter there: it then reads the edges travelled from the index.
  const double revBefore = std::floor(before / perRev);
  const bool wrapped = std::floor(after / perRev) != revBefore;
  if (wrapped && m_s.index && (m_config & kConfigArm) && !(m_event & kEventZeroTrack)) {
    m_event |= kEventZeroTrack;
    // The index lies on the boundary just crossed. With 4000 counts a revolution, going from 3998
    // to 4003 puts it at 4000 and the counter at 3; going from 2 to -3 puts it at 0 and the
    // counter at 0xFFFD.
    const double index = after > before ? (revBefore + 1.0) * perRev : revBefore * perRev;
    if (counting) m_count = static_cast<uint32_t>(static_cast<int64_t>(std::floor(after) - index)) & 0xFFFF;
  }
  m_position = std::fmod(after, perRev);
  // fmod keeps the sign, so -3 becomes 3997.
  if (m_position < 0) m_position += perRev;
}
