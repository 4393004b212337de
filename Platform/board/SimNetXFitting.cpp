// The option slots' fitting from the card's SIM/NETX.INI.
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "Board.h"
#include "SimNetX.h"
#include "card.h"

namespace {

constexpr long kMaxFittingBytes = 64 * 1024;

std::string stripped(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool moduleOf(const std::string& v, SimNetXSlotModule* m) {
  static const struct {
    const char* text;
    SimNetXSlotModule module;
  } kModules[] = {{"none", SimNetXSlotModule::None},
                  {"XQ-NE", SimNetXSlotModule::XqNe},
                  {"XQ-C", SimNetXSlotModule::XqC},
                  {"XQ-P", SimNetXSlotModule::XqP}};
  for (const auto& k : kModules) {
    if (strcasecmp(v.c_str(), k.text) == 0) {
      *m = k.module;
      return true;
    }
  }
  return false;
}

bool smallNumber(const std::string& v, long lo, long hi, long* out) {
  if (v.empty()) return false;
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 0);
  if (*end != '\0' || n < lo || n > hi) return false;
  *out = n;
  return true;
}

}  // namespace

SimNetXFitting simNetXParseFitting(const std::string& text, int hwType, std::vector<std::string>* errors) {
  SimNetXFitting f;
  enum class Section { None, Onboard, Left, Right, Unknown } section = Section::None;
  size_t at = 0;
  unsigned lineNo = 0;
  auto fail = [&](const std::string& line, const char* why) {
    if (errors != nullptr) errors->push_back("line " + std::to_string(lineNo) + ": " + line + ": " + why);
  };
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    lineNo++;
    const size_t c = line.find_first_of(";#");
    if (c != std::string::npos) line.resize(c);
    line = stripped(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      const std::string name = line.back() == ']' ? stripped(line.substr(1, line.size() - 2)) : "";
      if (strcasecmp(name.c_str(), "Onboard") == 0) {
        section = Section::Onboard;
      } else if (strcasecmp(name.c_str(), "Left") == 0) {
        section = Section::Left;
      } else if (strcasecmp(name.c_str(), "Right") == 0) {
        section = Section::Right;
      } else {
        section = Section::Unknown;
        fail(line, "unknown section (Onboard, Left, Right)");
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      fail(line, "not key = value");
      continue;
    }
    const std::string key = stripped(line.substr(0, eq));
    const std::string value = stripped(line.substr(eq + 1));
    long n = 0;
    if (section == Section::Onboard && strcasecmp(key.c_str(), "Present") == 0) {
      if (smallNumber(value, 0, 1, &n)) {
        f.onboard = n != 0;
      } else {
        fail(line, "0 or 1");
      }
    } else if ((section == Section::Left || section == Section::Right) && strcasecmp(key.c_str(), "Module") == 0) {
      SimNetXSlotModule m = SimNetXSlotModule::None;
      if (!moduleOf(value, &m)) {
        fail(line, "unknown module (none, XQ-NE, XQ-C, XQ-P)");
      } else if (section == Section::Right && hwType == 1 && m != SimNetXSlotModule::None) {
        fail(line, "the right window holds the FPGA's CAN controller on this board");
      } else {
        (section == Section::Left ? f.left : f.right) = m;
      }
    } else if ((section == Section::Left || section == Section::Right) &&
               strcasecmp(key.c_str(), "Revision") == 0) {
      if (smallNumber(value, 0, 15, &n)) {
        (section == Section::Left ? f.leftRevision : f.rightRevision) = static_cast<uint8_t>(n);
      } else {
        fail(line, "0 to 15");
      }
    } else if (section != Section::Unknown) {
      fail(line, "unknown key");
    }
  }
  return f;
}

SimNetXFitting simNetXCardFitting(int hwType, std::vector<std::string>* errors) {
  char path[PATH_MAX];
  if (*host::cardRoot() == '\0' || !host::cardHostPath("/ata0a/SIM/NETX.INI", path, sizeof path)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(static_cast<size_t>(kMaxFittingBytes) + 1, '\0');
  in.read(text.data(), kMaxFittingBytes + 1);
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > static_cast<size_t>(kMaxFittingBytes)) {
    if (errors != nullptr) errors->push_back("larger than 65536 bytes, not read");
    return {};
  }
  return simNetXParseFitting(text, hwType, errors);
}

bool simNetXOnboardFitted(const BoardVariant& v) { return simNetXCardFitting(v.hwType, nullptr).onboard; }
