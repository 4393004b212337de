#pragma once
// A log laid over a byte image with guard bytes on both sides, and the
// helpers the log's tests share.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NvramLog.h"
#include "card.h"
#include "sysLib.h"

namespace nvramtest {

constexpr int kLogBytes = 46519;  // 500 entries
constexpr size_t kGuard = 256;
constexpr unsigned char kGuardByte = 0xEE;

// The image: guard, log, guard.
class Image {
 public:
  explicit Image(int lBytes) : m_vec(kGuard + static_cast<size_t>(lBytes > 0 ? lBytes : 0) + kGuard, kGuardByte) {
    std::fill(m_vec.begin() + kGuard, m_vec.end() - kGuard, 0);
    m_log.SetSize(lBytes);
    m_log.SetStartAddr(reinterpret_cast<char*>(Start()));
  }
  unsigned char* Start() { return m_vec.data() + kGuard; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; i++)
      if (m_vec[i] != kGuardByte || m_vec[m_vec.size() - 1 - i] != kGuardByte) return false;
    return true;
  }
  CL_NvramLog& Log() { return m_log; }
  std::vector<unsigned char> m_vec;

 private:
  CL_NvramLog m_log;
};

// A fresh card in a temporary folder; the clock rate a test sets is
// restored.
class CardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-nvramlog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    m_lRate = sysClkRateGet();
  }
  void TearDown() override {
    sysClkRateSet(m_lRate);
    std::filesystem::remove_all(m_dir);
  }
  std::string m_dir;
  int m_lRate = 0;
};

inline std::string Text(int n) { return "entry " + std::to_string(n); }

// Entry n: time n ms (relative), object {0x8066, n, 0}, text "entry n", type 1.
inline void Add(CL_NvramLog& log, int n) {
  CL_NvramTime time((1ull << 42) | static_cast<uint64_t>(n));
  CL_NvramInstance inst(S_LogicalAddress{0x8066, static_cast<uint32_t>(n), 0});
  CL_NvramMsg msg(Text(n).c_str());
  log.Append(time, inst, msg, CL_NvramType(1));
}

// The texts of the used entries, oldest first, read from the slots.
inline std::vector<std::string> Texts(const CL_NvramLog& log) {
  std::vector<std::string> v;
  const int lCount = log.GetNumberOfEntries();
  for (int i = 0; i < lCount; i++)
    v.push_back(log.GetEntry((log.GetReadIndex() + i) % log.m_lMaxEntries).GetMsg().m_acMsg);
  return v;
}

inline std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

// The last field of a saved line: the entry's text.
inline std::string TextOfLine(const std::string& s) {
  size_t p = 0;
  for (int f = 0; f < 5; f++) {
    p = s.find(';', p);
    if (p == std::string::npos) return "";
    p++;
  }
  return s.substr(p);
}

}  // namespace nvramtest
