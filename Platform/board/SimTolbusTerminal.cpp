#include "SimTolbusTerminal.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Telegram record: word 0 destination / source, word 1 type / length
// field (data bytes - 1), data byte k at byte 4 + k.
constexpr unsigned kHeader = 4;
constexpr unsigned kMaxReplyBytes = 28;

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

SimTolbusTerminal::SimTolbusTerminal(const Settings& s) : m_s(s) {}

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
  if (data.empty() || data.size() > kMaxReplyBytes) return false;
  for (unsigned i = 0; i < 32; ++i) reply[i] = 0;
  reply[0] = 0;  // to the master
  reply[1] = static_cast<uint8_t>(m_s.address);
  reply[2] = replyType;
  reply[3] = static_cast<uint8_t>((data.size() - 1) & 0x1F);
  for (size_t i = 0; i < data.size(); ++i) reply[kHeader + i] = data[i];
  return true;
}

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
      *out = {m_r.status1};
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
      return arg16(&m_r.incInOut);
    case 0x15:
      if (n < 2) return false;
      writeGathering(d[1], nowNs);
      *out = {0};
      return true;
    case 0x20:
    case 0x23: {
      if (n < 2) return false;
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
      const unsigned ch = (cmd - 0x30u) / 2;
      word((cmd & 1) ? m_r.trackErrB[ch] : m_r.trackErrA[ch]);
      return true;
    }
    default:
      return false;
  }
}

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
  std::snprintf(line, sizeof line,
                "    status register 1 0x%02X, board information 0x%04X, gathering / zero track 0x%02X, "
                "status register 3 0x%04X\n"
                "    incremental in/out control 0x%04X, increments per revolution %u, divider %u\n"
                "    track errors A 0x%04X 0x%04X 0x%04X, B 0x%04X 0x%04X 0x%04X\n",
                m_r.status1, m_r.boardInfo, m_r.gathering, m_r.status3, m_r.incInOut, m_r.incPerRev, m_r.divider,
                m_r.trackErrA[0], m_r.trackErrA[1], m_r.trackErrA[2], m_r.trackErrB[0], m_r.trackErrB[1],
                m_r.trackErrB[2]);
  s += line;
  return s;
}

std::vector<SimTolbusTerminal::Settings> simTolbusParse(const std::string& text, std::string* errors) {
  struct Section {
    std::string name;
    int line = 0;
    long channel = -1, address = -1, kind = -1, firmware = 0;
    bool bad = false;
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
        sections.push_back({"?", n});
        sections.back().bad = true;
        continue;
      }
      sections.push_back({trimmed(line.substr(1, line.size() - 2)), n});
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
    out.push_back(t);
  }
  return out;
}
