#include "NetManageTool.h"

#include <cctype>
#include <cstring>
#include <fstream>

namespace netmanage {

namespace {

void Scramble(const std::vector<uint8_t>& key, std::vector<uint8_t>& v) {
  for (size_t i = 0; i < v.size(); ++i) v[i] ^= key[i % kKeyBytes];
}

// The Internet checksum over 16-bit little-endian words, stored
// little-endian.
uint16_t Checksum(const std::vector<uint8_t>& v) {
  uint64_t sum = 0;
  for (size_t i = 0; i < v.size(); i += 2) sum += v[i] | (i + 1 < v.size() ? v[i + 1] << 8 : 0);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

void PutLe(std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

}  // namespace

bool ParseKey(const std::string& sHex, std::vector<uint8_t>* pKey) {
  if (sHex.size() != 2 * kKeyBytes) return false;
  std::vector<uint8_t> k(kKeyBytes);
  for (size_t i = 0; i < kKeyBytes; ++i) {
    const char h[3] = {sHex[2 * i], sHex[2 * i + 1], 0};
    if (!std::isxdigit(static_cast<unsigned char>(h[0])) || !std::isxdigit(static_cast<unsigned char>(h[1])))
      return false;
    k[i] = static_cast<uint8_t>(std::strtoul(h, nullptr, 16));
  }
  *pKey = k;
  return true;
}

bool CardKey(const std::string& sCardDir, std::vector<uint8_t>* pKey, std::string* pWhy) {
  const std::string file = sCardDir + "/QSYSTEM/talo4.cfg";
  std::ifstream in(file);
  if (!in) {
    *pWhy = "cannot read " + file;
    return false;
  }
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t eq = line.find('=');
    if (section == "CmpOrim" && eq != std::string::npos && Trim(line.substr(0, eq)) == "NetManageKey") {
      if (ParseKey(Trim(line.substr(eq + 1)), pKey)) return true;
      *pWhy = "NetManageKey in " + file + " is no 59-byte hexadecimal key";
      return false;
    }
  }
  *pWhy = "no [CmpOrim] NetManageKey in " + file;
  return false;
}

std::vector<uint8_t> Request(const std::vector<uint8_t>& key, const std::string& sTo, uint32_t ulCommand,
                             const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& c : cells) text += c + "\n";
  std::vector<uint8_t> v(36 + text.size() + 1, 0);
  std::memcpy(v.data(), sTo.data(), sTo.size() < 17 ? sTo.size() : 17);
  PutLe(v, 18, ulCommand, 4);
  PutLe(v, 22, 2, 2);
  PutLe(v, 26, static_cast<uint32_t>(v.size()), 4);
  PutLe(v, 30, static_cast<uint32_t>(text.size() + 7), 4);
  std::memcpy(&v[36], text.data(), text.size());
  PutLe(v, 24, Checksum(v), 2);
  Scramble(key, v);
  return v;
}

bool ParseAnnouncement(const std::vector<uint8_t>& key, std::vector<uint8_t> v, Announcement* pOut,
                       std::string* pWhy) {
  Scramble(key, v);
  if (v.size() < 37) return *pWhy = "shorter than a header and a block", false;
  if (Le32(v, 26) != v.size()) return *pWhy = "total length " + std::to_string(Le32(v, 26)) + " of " +
                                              std::to_string(v.size()) + " bytes", false;
  const uint16_t stored = static_cast<uint16_t>(v[24] | v[25] << 8);
  v[24] = v[25] = 0;
  if (Checksum(v) != stored) return *pWhy = "checksum wrong", false;
  if (Le32(v, 18) != 0) return *pWhy = "command " + std::to_string(Le32(v, 18)) + ", no announcement", false;
  const uint32_t block = Le32(v, 30);
  if (block < 7 || 30 + static_cast<size_t>(block) > v.size()) return *pWhy = "block size wrong", false;
  const std::string text(reinterpret_cast<const char*>(&v[36]), block - 7);
  pOut->cells.assign(1, "");
  size_t at = 0;
  for (size_t lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) pOut->cells.push_back(text.substr(at, lf - at));
  return true;
}

const char* CellName(size_t i) {
  static const char* const kNames[] = {"",
                                       "mac",
                                       "signal",
                                       "controller",
                                       "uptime",
                                       "address",
                                       "netmask",
                                       "gateway",
                                       "netbios",
                                       "reserved",
                                       "firmware",
                                       "kernel",
                                       "type",
                                       "type1",
                                       "project",
                                       "projectdate",
                                       "projectversion",
                                       "projectauthor",
                                       "projectdescription",
                                       "remoteaccess",
                                       "info1",
                                       "info2",
                                       "info3",
                                       "info4",
                                       "info5",
                                       "info6",
                                       "programmingsystem"};
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "cell";
}

}  // namespace netmanage
