#pragma once
// Checks of a capture of the simulated bus with tshark: nothing malformed
// or in error, MDTs and ATs of phases 0 to 4 on both channels (bit 7 set
// while a switch is announced), the last telegram in phase 4. Skips the
// test when tshark is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sercos3test {

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return out;
  char ac[4096];
  size_t n;
  while ((n = fread(ac, 1, sizeof ac, f)) > 0) out.append(ac, n);
  pclose(f);
  return out;
}

// The frames of a classic pcap file, in the file's order; empty when the
// file is not one (either byte order, micro- or nanosecond stamps).
inline std::vector<std::vector<uint8_t>> CaptureFrames(const std::string& sCapture) {
  std::ifstream in(sCapture, std::ios::binary);
  const std::vector<uint8_t> v((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<uint8_t>> frames;
  if (v.size() < 24) return frames;
  const uint32_t ulMagic = static_cast<uint32_t>(v[0] | v[1] << 8 | v[2] << 16) | static_cast<uint32_t>(v[3]) << 24;
  bool bSwap;
  if (ulMagic == 0xA1B2C3D4u || ulMagic == 0xA1B23C4Du)
    bSwap = false;
  else if (ulMagic == 0xD4C3B2A1u || ulMagic == 0x4D3CB2A1u)
    bSwap = true;
  else
    return frames;
  auto u32 = [&](size_t at) {
    const uint32_t le = static_cast<uint32_t>(v[at] | v[at + 1] << 8 | v[at + 2] << 16) |
                        static_cast<uint32_t>(v[at + 3]) << 24;
    return bSwap ? __builtin_bswap32(le) : le;
  };
  for (size_t at = 24; at + 16 <= v.size();) {
    const uint32_t ulLen = u32(at + 8);
    at += 16;
    if (ulLen > v.size() - at) break;
    frames.emplace_back(v.begin() + static_cast<std::ptrdiff_t>(at), v.begin() + static_cast<std::ptrdiff_t>(at + ulLen));
    at += ulLen;
  }
  return frames;
}

// A Sercos III telegram of a capture: Ethernet header, the MST (type byte:
// bit 7 the secondary channel, bit 6 an AT, bits 0..1 the telegram number;
// phase byte: bit 7 a switch announced, bits 4..6 the cycle count, bits
// 0..3 the phase) and the data the telegram assignments count from.
struct CaptureTelegram {
  static constexpr size_t kDataStart = 14 + 6;
  const std::vector<uint8_t>* pFrame = nullptr;
  bool IsSercos() const {
    return pFrame->size() >= kDataStart && (*pFrame)[12] == 0x88 && (*pFrame)[13] == 0xCD;
  }
  bool IsAt() const { return ((*pFrame)[14] & 0x40) != 0; }
  unsigned Number() const { return (*pFrame)[14] & 3u; }
  // The phase with bit 7 (a switch announced), without the cycle count.
  unsigned Phase() const { return (*pFrame)[15] & 0x8Fu; }
  // The little-endian value of n bytes at a data offset; false when the
  // telegram is shorter.
  bool Read(size_t ulOffset, size_t n, int64_t* pll) const {
    if (n == 0 || n > 8 || kDataStart + ulOffset + n > pFrame->size()) return false;
    uint64_t u = 0;
    for (size_t i = 0; i < n; i++) u |= static_cast<uint64_t>((*pFrame)[kDataStart + ulOffset + i]) << (8 * i);
    // Sign-extended from its length.
    if (n < 8 && (u >> (8 * n - 1)) != 0) u |= ~uint64_t{0} << (8 * n);
    *pll = static_cast<int64_t>(u);
    return true;
  }
};

inline bool HaveTshark() { return std::system("tshark -v >/dev/null 2>&1") == 0; }

inline void ExpectCaptureDissects(const std::string& sCapture) {
  if (!HaveTshark()) { GTEST_SKIP() << "tshark is missing: the capture is not dissected"; }
  EXPECT_EQ(RunCommand("tshark -r '" + sCapture + "' -Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null"),
            "");
  // The three fields as the summary's columns, unresolved: the values
  // "-T fields" prints, one frame a line, in a fifth of its time.
  const std::string sFields = RunCommand(
      "tshark -n -r '" + sCapture +
      "' -o 'gui.column.format:\"P\",\"%Cus:siii.mst.phase:0:U\",\"T\",\"%Cus:siii.type:0:U\",\"C\",\"%Cus:siii.channel:0:U\"'"
      " 2>/dev/null");
  std::set<std::string> phases, types, channels;
  std::string sLastPhase;
  std::istringstream in(sFields);
  for (std::string l; std::getline(in, l);) {
    std::istringstream f(l);
    std::string p, ty, ch;
    if (!(f >> p >> ty >> ch)) continue;
    phases.insert(p);
    types.insert(ty);
    channels.insert(ch);
    sLastPhase = p;
  }
  for (const char* pc : {"0x00", "0x01", "0x02", "0x03", "0x04"})
    EXPECT_EQ(phases.count(pc), 1u) << pc << sFields.substr(0, 400);
  // Phases 0 to 4 only, bit 7 set while a switch is announced; every
  // switch up to phase 4 was announced.
  for (const std::string& p : phases) EXPECT_LE(std::strtoul(p.c_str(), nullptr, 16) & 0x7Fu, 4u) << p;
  for (const char* pc : {"0x81", "0x82", "0x83", "0x84"})
    EXPECT_EQ(phases.count(pc), 1u) << pc << " never announced";
  EXPECT_EQ(types, (std::set<std::string>{"0", "1"}));
  EXPECT_EQ(channels, (std::set<std::string>{"0", "1"}));
  EXPECT_EQ(sLastPhase, "0x04");
}

}  // namespace sercos3test
