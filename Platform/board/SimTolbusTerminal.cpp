/*
 * Models one Tolbus terminal and parses the card text that describes such terminals. Two paths
 * reach a terminal: encoderCycles moves its inputs and output on by whole bus cycles and writes
 * three cyclic telegrams, while answer replies to a single service telegram with identification,
 * JTAG pins or encoder registers. Both share the register set, so a service write to the in/out
 * control word changes what the next cycles do. The gathering bits clear by time, which moves on
 * only when advanceTo is called; answer does that before it looks at a request. simTolbusParse
 * creates no terminals, it returns the checked settings for them.
 */
#include "SimTolbusTerminal.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Telegram record: word 0 destination / source, word 1 type / length
// field (data bytes - 1), data byte k at byte 4 + k.
constexpr unsigned kHeader = 4;
// A reply slot is 32 bytes, and the header takes 4 of them.
constexpr unsigned kMaxReplyBytes = 28;

// Carriage return counts as blank, so lines ending in CR LF parse like plain ones. Text of blanks
// alone gives an empty string.
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

const char* SimTolbusTerminal::kindName(Kind k) {
  switch (k) {
    case Kind::Dio:
      return "Dio";
    case Kind::DioTP:
      return "DioTP";
    case Kind::Encoder:
      return "Encoder";
  }
  return "?";
}

// Only the first two inputs have a serial interface, so only they can be SinCos. Their speed goes
// to the encoder model, which keeps its own position; m_position serves the incremental inputs.
SimTolbusTerminal::SimTolbusTerminal(const Settings& s) : m_s(s) {
  for (unsigned n = 0; n < 2; ++n) {
    if (m_s.input[n].kind != InputKind::SinCos) continue;
    // Detected on its interface.
    m_r.status1 = static_cast<uint8_t>(m_r.status1 | (n == 0 ? 0x02 : 0x08));
    m_uart[n].enc.setSpeed(m_s.input[n].speed);
  }
}

// Inputs count from 1 here, and a number out of range reads 0. The result wraps at 16 bits:
// position 65537.25 reads 1. Rounding is downward, so -0.5 reads 0xFFFF and the steps stay even
// across zero. Input 3 also carries the counts routed to it from the incremental output.
uint16_t SimTolbusTerminal::inputCounter(unsigned n) const {
  if (n < 1 || n > kInputs) return 0;
  const Input& in = m_s.input[n - 1];
  if (in.kind == InputKind::SinCos) return static_cast<uint16_t>(m_uart[n - 1].enc.sinCosWord() >> 16);
  const auto l = static_cast<int64_t>(std::floor(m_position[n - 1]));
  return static_cast<uint16_t>(l + (n == 3 ? m_routed : 0));
}

// One cycle is one millisecond. tx and rx point at the first of three telegrams lying
// kTelegramStep apart. With cycles 0 nothing moves, but the telegrams are still written from the
// present state. With freeze set the state moves on and rx keeps its old bytes.
void SimTolbusTerminal::encoderCycles(uint64_t cycles, const uint8_t* tx, uint8_t* rx, bool freeze) {
  // Taken before the inputs move, since the output may have to repeat the counts input 2 makes in
  // this call.
  const uint16_t in2Before = inputCounter(2);
  for (unsigned n = 0; n < kInputs; ++n) {
    const Input& in = m_s.input[n];
    if (in.kind == InputKind::None || cycles == 0) continue;
    const double ms = static_cast<double>(cycles);
    if (in.kind == InputKind::SinCos) {
      m_uart[n].enc.advance(ms / 1000.0);
      continue;
    }
    // Four counts a line: 1000 lines at 2 rev/s over 5 cycles add 4000 * 2 * 5 / 1000 = 40 counts.
    // The position stays fractional, so slow speeds lose nothing between calls.
    const double perRev = 4.0 * in.lines;
    const double before = m_position[n];
    m_position[n] += perRev * in.speed * ms / 1000.0;
    // A zero track is passed when the whole-revolution number changes, in either direction. The
    // flags are 0x20, 0x40 and 0x80 for inputs 1 to 3, above the five bits of the telegram counter
    // they share a byte with.
    if (in.index && std::floor(before / perRev) != std::floor(m_position[n] / perRev))
      m_zeroTracks = static_cast<uint8_t>(m_zeroTracks | (0x20u << n));
  }
  // The incremental output, on the counts of this telegram.
  if ((m_r.incInOut & 0x400) != 0 && cycles != 0) {
    int32_t counts;
    // Bit 0x200 makes the output follow input 2; otherwise it follows the frequency in the
    // transmit telegrams. The signed 16-bit difference survives a counter wrap: 0xFFFE to 0x0003
    // gives 5.
    if ((m_r.incInOut & 0x200) != 0) {
      counts = static_cast<int16_t>(static_cast<uint16_t>(inputCounter(2) - in2Before));
    } else {
      // The signed frequency is split: its high byte is the first data byte of telegram 1, its low
      // byte that of telegram 2. A value of 8192 gives 1000 counts a cycle. The remainder is
      // carried on, so a value of 1 gives its first count in the ninth cycle, with 808 left over.
      const auto freq = static_cast<int16_t>(static_cast<uint16_t>(tx[4] << 8 | tx[kTelegramStep + 4]));
      const int64_t ll = static_cast<int64_t>(freq) * static_cast<int64_t>(cycles) * 1000 + m_outFraction;
      // Rounds down for negative sums too, which keeps the remainder in 0 to 8191. A sum of -1000
      // gives -1 count and remainder 7192.
      const int64_t whole = ll >= 0 ? ll / 8192 : -((-ll + 8191) / 8192);
      m_outFraction = static_cast<int32_t>(ll - whole * 8192);
      counts = static_cast<int32_t>(whole);
    }
    m_outEmitted += counts;
    if ((m_r.incInOut & 0x800) != 0) m_routed += counts;
  }
  // Steps before the freeze check, so lost telegrams show as a gap in the counter. It wraps at 32:
  // 30 plus 3 cycles gives 1.
  m_telCounter = static_cast<uint8_t>((m_telCounter + cycles) & 0x1F);
  // Leaving here also keeps m_zeroTracks, so a zero track passed during a lost cycle is reported
  // in the next telegram that is written.
  if (freeze) return;
  uint8_t ad[2][2] = {{128, 128}, {128, 128}};
  for (unsigned n = 0; n < 2; ++n) {
    if (m_s.input[n].kind != InputKind::SinCos) continue;
    const uint32_t w = m_uart[n].enc.sinCosWord();
    ad[n][0] = static_cast<uint8_t>(w);
    ad[n][1] = static_cast<uint8_t>(w >> 8);
  }
  const uint16_t c1 = inputCounter(1), c2 = inputCounter(2), c3 = inputCounter(3);
  // Counters go low byte first. The two A/D bytes of input 1 are split over telegrams 1 and 2,
  // while those of input 2 sit together in telegram 3. An input that is not SinCos shows 128 in
  // its A/D bytes.
  const uint8_t data[3][4] = {
      {0x00, static_cast<uint8_t>(c1), static_cast<uint8_t>(c1 >> 8), ad[0][0]},
      {static_cast<uint8_t>(c2), static_cast<uint8_t>(c2 >> 8), ad[0][1],
       static_cast<uint8_t>(m_telCounter | m_zeroTracks)},
      {static_cast<uint8_t>(c3), static_cast<uint8_t>(c3 >> 8), ad[1][0], ad[1][1]},
  };
  // A zero track shows in the telegram of the cycle it passed in.
  m_zeroTracks = 0;
  for (unsigned j = 0; j < 3; ++j) {
    uint8_t* r = rx + kTelegramStep * j;
    r[0] = 0;
    r[1] = static_cast<uint8_t>(m_s.address);
    r[2] = typeCode(m_s.kind);
    r[3] = 3;  // four data bytes
    for (unsigned k = 0; k < 4; ++k) r[4 + k] = data[j][k];
  }
}

// Returns false, with reply untouched, when this kind of terminal does not know the request or the
// register command fails. Time is advanced first, so gathering bits that are due have cleared
// before a read of them.
bool SimTolbusTerminal::answer(const uint8_t* request, uint8_t* reply, uint64_t nowNs) {
  advanceTo(nowNs);
  const uint8_t type = request[2];
  // A telegram without data carries its time-out byte in place of the
  // length: only the identification is sent so.
  std::vector<uint8_t> data;
  uint8_t replyType = type;
  if (type == kTypeIdent) {
    replyType = typeCode(m_s.kind);
    data = {static_cast<uint8_t>(m_s.firmware >> 8), static_cast<uint8_t>(m_s.firmware)};
  } else if (type == (typeCode(m_s.kind) | kTypeJtag)) {
    // The data byte is the new pin state. Only a change of bit 0 from 0 to 1 clocks the JTAG
    // model, so repeating 0x01 does not clock again. The answer echoes the pins with bit 2
    // replaced by the model's output after that clock.
    const uint8_t ucPins = request[kHeader];
    if ((ucPins & 0x01) != 0 && (m_jtagPins & 0x01) == 0) m_jtag.clock((ucPins & 0x02) != 0, (ucPins & 0x08) != 0);
    m_jtagPins = ucPins;
    data = {static_cast<uint8_t>((ucPins & ~0x04) | (m_jtag.tdo() ? 0x04 : 0))};
  } else if (type == kTypeEnc1 && m_s.kind == Kind::Encoder) {
    const unsigned n = ((request[3] & 0x1F) + 1u);
    if (!encoderReply(request + kHeader, n, &data, nowNs)) return false;
  } else {
    return false;
  }
  // An empty answer cannot be sent, as the length field holds the size minus 1.
  if (data.empty() || data.size() > kMaxReplyBytes) return false;
  for (unsigned i = 0; i < 32; ++i) reply[i] = 0;
  reply[0] = 0;  // to the master
  reply[1] = static_cast<uint8_t>(m_s.address);
  reply[2] = replyType;
  reply[3] = static_cast<uint8_t>((data.size() - 1) & 0x1F);
  for (size_t i = 0; i < data.size(); ++i) reply[kHeader + i] = data[i];
  return true;
}

// d[0] is the register command and n counts it too. Words are answered low byte first, and
// register writes are acknowledged with one zero byte. A telegram too short for its command, or an
// unknown command, returns false and changes no register.
bool SimTolbusTerminal::encoderReply(const uint8_t* d, unsigned n, std::vector<uint8_t>* out, uint64_t nowNs) {
  auto word = [&](uint16_t v) { *out = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  auto arg16 = [&](uint16_t* p) {
    if (n < 3) return false;
    *p = static_cast<uint16_t>(d[1] | d[2] << 8);
    *out = {0};
    return true;
  };
  const uint8_t cmd = d[0];
  switch (cmd) {
    case 0x00:
      *out = {status1()};
      return true;
    case 0x01:
      word(m_r.boardInfo);
      return true;
    case 0x03:
      *out = {m_r.gathering};
      return true;
    case 0x04:
      word(m_r.status3);
      return true;
    case 0x08:
      word(m_r.incInOut);
      return true;
    case 0x10:
      return arg16(&m_r.incPerRev);
    case 0x12:
      if (n < 2) return false;
      m_r.divider = d[1];
      *out = {0};
      return true;
    case 0x13:
      if (!arg16(&m_r.incInOut)) return false;
      // The low three control bits are mirrored into bits 5 to 7 of status register 1, and the low
      // five bits, with the detection flags, stay. Control 0x0605 over status 0x02 gives 0xA2.
      m_r.status1 = static_cast<uint8_t>((m_r.status1 & 0x1F) | ((m_r.incInOut & 0x7u) << 5));
      return true;
    case 0x15:
      if (n < 2) return false;
      writeGathering(d[1], nowNs);
      *out = {0};
      return true;
    case 0x20:
    case 0x23: {
      if (n < 2) return false;
      // Commands 0x20 to 0x22 serve the first interface, 0x23 to 0x25 the second. The log of sent
      // bytes drops its oldest beyond 4096, and answer bytes beyond 256 waiting ones are lost. The
      // line status is read last, after any answer has been queued.
      Uart& u = m_uart[cmd == 0x20 ? 0 : 1];
      u.sent.push_back(d[1]);
      if (u.sent.size() > 4096) u.sent.erase(u.sent.begin());
      if (u.enc.receive(d[1])) {
        for (uint8_t b : u.enc.takeAnswer())
          if (u.rx.size() < 256) u.rx.push_back(b);
      }
      *out = {u.lineStatus()};
      return true;
    }
    case 0x21:
    case 0x24: {
      Uart& u = m_uart[cmd == 0x21 ? 0 : 1];
      uint8_t b = 0;
      // An empty queue reads as 0, which looks the same as a received zero byte.
      if (!u.rx.empty()) {
        b = u.rx.front();
        u.rx.pop_front();
      }
      *out = {b};
      return true;
    }
    case 0x22:
    case 0x25:
      *out = {m_uart[cmd == 0x22 ? 0 : 1].lineStatus()};
      return true;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35: {
      // Even commands read track error A, odd ones B, a pair for each input: 0x33 gives index 1,
      // word B.
      const unsigned ch = (cmd - 0x30u) / 2;
      word((cmd & 1) ? m_r.trackErrB[ch] : m_r.trackErrA[ch]);
      return true;
    }
    default:
      return false;
  }
}

// Each write restarts the delay. One without the gathering bits cancels a pending clear.
void SimTolbusTerminal::writeGathering(uint8_t v, uint64_t nowNs) {
  m_r.gathering = v;
  m_gatheringDue = (v & kGatheringBits) != 0;
  m_gatheringDueNs = nowNs + kGatheringClearNs;
}

void SimTolbusTerminal::advanceTo(uint64_t nowNs) {
  // Bits the test side set count from when the terminal first sees them.
  if (!m_gatheringDue && (m_r.gathering & kGatheringBits)) {
    m_gatheringDue = true;
    m_gatheringDueNs = nowNs + kGatheringClearNs;
  }
  // While m_holdGathering is set the bits stay past their due time; the first call after its
  // release clears them. The other bits of the register are kept.
  if (!m_gatheringDue || m_holdGathering || nowNs < m_gatheringDueNs) return;
  m_r.gathering &= static_cast<uint8_t>(~kGatheringBits);
  m_gatheringDue = false;
}

std::string SimTolbusTerminal::describe() const {
  char line[512];
  std::snprintf(line, sizeof line, "  channel %u address %u %s (0x%04X) firmware 0x%04X\n", m_s.channel, m_s.address,
                kindName(m_s.kind), static_cast<unsigned>(m_s.kind), m_s.firmware);
  std::string s = line;
  const std::string sJtag = "    JTAG " + m_jtag.describe() + "\n";
  if (m_s.kind != Kind::Encoder) {
    std::snprintf(line, sizeof line, "    outputs 0x%04X%s\n", m_dio.outputs, m_dio.failSafe ? ", fail-safe" : "");
    return s + line + sJtag;
  }
  s += sJtag;
  for (unsigned n = 1; n <= kInputs; ++n) {
    const Input& in = m_s.input[n - 1];
    if (in.kind == InputKind::None) continue;
    std::snprintf(line, sizeof line, "    input %u %s, %u lines, %g rev/s, index %d, counter %u\n", n,
                  in.kind == InputKind::SinCos ? "sincos" : "incremental", static_cast<unsigned>(in.lines), in.speed,
                  in.index ? 1 : 0, static_cast<unsigned>(inputCounter(n)));
    s += line;
  }
  std::snprintf(line, sizeof line,
                "    telegram counter %u, output emitted %lld%s\n", static_cast<unsigned>(m_telCounter),
                static_cast<long long>(m_outEmitted), m_powerFail ? ", power failed" : "");
  s += line;
  std::snprintf(line, sizeof line,
                "    status register 1 0x%02X (reads 0x%02X), board information 0x%04X, gathering / zero track 0x%02X, "
                "status register 3 0x%04X\n"
                "    incremental in/out control 0x%04X, increments per revolution %u, divider %u\n"
                "    track errors A 0x%04X 0x%04X 0x%04X, B 0x%04X 0x%04X 0x%04X\n",
                m_r.status1, status1(), m_r.boardInfo, m_r.gathering, m_r.status3, m_r.incInOut, m_r.incPerRev, m_r.divider,
                m_r.trackErrA[0], m_r.trackErrA[1], m_r.trackErrA[2], m_r.trackErrB[0], m_r.trackErrB[1],
                m_r.trackErrB[2]);
  s += line;
  return s;
}

// Works in two passes: the lines are gathered into sections, then each section is checked and
// turned into settings. A fault never stops the parse, it costs at most its own section. errors
// may be null, and the messages are then dropped.
std::vector<SimTolbusTerminal::Settings> simTolbusParse(const std::string& text, std::string* errors) {
  struct Section {
    std::string name;
    int line = 0;
    // -1 marks a key not given, since 0 is a valid channel. Firmware is optional and stays 0.
    long channel = -1, address = -1, kind = -1, firmware = 0;
    bool bad = false;
    SimTolbusTerminal::Input input[SimTolbusTerminal::kInputs];
  };
  std::vector<SimTolbusTerminal::Settings> out;
  std::vector<Section> sections;
  auto fault = [&](int n, const std::string& what) {
    if (errors) *errors += "line " + std::to_string(n) + ": " + what + "\n";
  };
  std::istringstream in(text);
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    n++;
    const size_t c = raw.find_first_of("#;");
    std::string line = trimmed(c == std::string::npos ? raw : raw.substr(0, c));
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        fault(n, "a section is \"[name]\"");
        // The broken header still opens a section, already marked bad, so that the keys below it
        // do not land in the section before.
        sections.emplace_back();
        sections.back().name = "?";
        sections.back().line = n;
        sections.back().bad = true;
        continue;
      }
      sections.emplace_back();
      sections.back().name = trimmed(line.substr(1, line.size() - 2));
      sections.back().line = n;
      continue;
    }
    if (sections.empty()) {
      fault(n, "a key before the first section");
      continue;
    }
    Section& s = sections.back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      fault(n, "no '=' in section [" + s.name + "]");
      s.bad = true;
      continue;
    }
    const std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it. Base 0 accepts 0x for hexadecimal and
    // reads a leading 0 as octal: 010 is 8, and 08 is no number because the 8 is left over.
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 0);
    const bool number = !value.empty() && *end == '\0' && errno == 0;
    if (strcasecmp(key.c_str(), "Channel") == 0) {
      if (!number || v < 0 || v > 1) {
        fault(n, "Channel is 0 or 1 in section [" + s.name + "]");
        s.bad = true;
      } else {
        s.channel = v;
      }
    } else if (strcasecmp(key.c_str(), "Address") == 0) {
      if (!number || v < 1 || v > 99) {
        fault(n, "Address is 1 to 99 in section [" + s.name + "]");
        s.bad = true;
      } else {
        s.address = v;
      }
    } else if (strcasecmp(key.c_str(), "Kind") == 0) {
      if (strcasecmp(value.c_str(), "Dio") == 0)
        s.kind = static_cast<long>(SimTolbusTerminal::Kind::Dio);
      else if (strcasecmp(value.c_str(), "DioTP") == 0)
        s.kind = static_cast<long>(SimTolbusTerminal::Kind::DioTP);
      else if (strcasecmp(value.c_str(), "Encoder") == 0)
        s.kind = static_cast<long>(SimTolbusTerminal::Kind::Encoder);
      else {
        fault(n, "Kind is Dio, DioTP or Encoder in section [" + s.name + "]");
        s.bad = true;
      }
    } else if (strcasecmp(key.c_str(), "Firmware") == 0) {
      if (!number || v < 0 || v > 0xFFFF) {
        fault(n, "Firmware is 0 to 0xFFFF in section [" + s.name + "]");
        s.bad = true;
      } else {
        s.firmware = v;
      }
    } else if (key.size() > 4 && strncasecmp(key.c_str(), "Enc", 3) == 0 && key[3] >= '1' && key[3] <= '3') {
      // Enc2Lines gives input index 1 and the name Lines. A bad value for a known name is only
      // reported and the earlier setting stays, whereas an unknown name spoils the whole section.
      const unsigned in = static_cast<unsigned>(key[3] - '1');
      const std::string what = key.substr(4);
      SimTolbusTerminal::Input& r = s.input[in];
      const std::string where = " in section [" + s.name + "], refused";
      if (strcasecmp(what.c_str(), "Kind") == 0) {
        if (strcasecmp(value.c_str(), "incremental") == 0)
          r.kind = SimTolbusTerminal::InputKind::Incremental;
        else if (strcasecmp(value.c_str(), "sincos") == 0 && in < 2)
          r.kind = SimTolbusTerminal::InputKind::SinCos;
        else if (strcasecmp(value.c_str(), "none") == 0)
          r.kind = SimTolbusTerminal::InputKind::None;
        else
          fault(n, key + (in < 2 ? " is incremental, sincos or none" : " is incremental or none") + where);
      } else if (strcasecmp(what.c_str(), "Lines") == 0) {
        if (!number || v < 1 || v > 250000)
          fault(n, key + " is 1 to 250000" + where);
        else
          r.lines = static_cast<uint32_t>(v);
      } else if (strcasecmp(what.c_str(), "Speed") == 0) {
        char* e = nullptr;
        // Speed may be a fraction, so it is parsed again as floating point; infinity and NaN are
        // refused.
        const double d = std::strtod(value.c_str(), &e);
        if (value.empty() || *e != '\0' || !std::isfinite(d) || std::fabs(d) > 1000)
          fault(n, key + " is -1000 to 1000 revolutions a second" + where);
        else
          r.speed = d;
      } else if (strcasecmp(what.c_str(), "Index") == 0) {
        if (!number || (v != 0 && v != 1))
          fault(n, key + " is 0 or 1" + where);
        else
          r.index = v == 1;
      } else {
        fault(n, "unknown key \"" + key + "\" in section [" + s.name + "]");
        s.bad = true;
      }
    } else {
      fault(n, "unknown key \"" + key + "\" in section [" + s.name + "]");
      s.bad = true;
    }
  }
  for (const Section& s : sections) {
    if (!s.bad && (s.channel < 0 || s.address < 0 || s.kind < 0)) {
      fault(s.line, "section [" + s.name + "] needs Channel, Address and Kind");
      continue;
    }
    if (s.bad) {
      fault(s.line, "section [" + s.name + "] left out");
      continue;
    }
    bool taken = false;
    // The first section in the file keeps an address, and the same address on the other channel is
    // free. A section left out earlier takes no address, as only accepted ones are compared.
    for (const auto& t : out) taken |= t.channel == unsigned(s.channel) && t.address == unsigned(s.address);
    if (taken) {
      fault(s.line, "section [" + s.name + "]: channel " + std::to_string(s.channel) + " address " +
                        std::to_string(s.address) + " is taken, left out");
      continue;
    }
    SimTolbusTerminal::Settings t;
    t.channel = static_cast<unsigned>(s.channel);
    t.address = static_cast<unsigned>(s.address);
    t.kind = static_cast<SimTolbusTerminal::Kind>(s.kind);
    t.firmware = static_cast<uint16_t>(s.firmware);
    for (unsigned i = 0; i < SimTolbusTerminal::kInputs; ++i) t.input[i] = s.input[i];
    out.push_back(t);
  }
  return out;
}
