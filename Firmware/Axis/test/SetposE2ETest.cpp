// The position setting in a booted talo4: the ring example's boot project
// with a logical encoder (L_ENC 0x800D instance 0) as one more connector.
// The shell reaches the encoder through the same lookup that sets its
// position (the logical encoders' link in the image), leaves its target
// alone for an address without object, and switches the debug lines.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "RingBootProject.h"

namespace {

// The eight bytes of the double at the address, as the shell's dump shows
// them (one 64-bit unit); empty when the dump did not come.
std::string Dump(Talo4Process& t, const std::string& sAddress) {
  size_t at = t.output().size();
  t.shell("d " + sAddress + ", 1, 8");
  if (!t.waitForOutputPast("*\n", &at, 10000)) return "";
  const std::string s = t.output().substr(0, at);
  const std::regex re(":  ([0-9a-f]{16}) ");
  std::string sLast;
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) sLast = (*it)[1];
  return sLast;
}

TEST(SetposE2E, ShellReachesALogicalEncoderThroughTheLookup) {
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(RingLogicalEncoder(), {}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  // The shell user's double: memory the shell allocates, filled with a
  // known pattern.
  std::smatch m;
  const std::string sAlloc = t.shell("calloc 1, 8");
  ASSERT_TRUE(std::regex_search(sAlloc, m, std::regex("= (0x[0-9a-f]+)"))) << sAlloc;
  const std::string sTarget = m[1];
  EXPECT_EQ(t.shell("memset " + sTarget + ", 0x5a, 8"), sAlloc);
  const std::string kPattern = "5a5a5a5a5a5a5a5a";
  ASSERT_EQ(Dump(t, sTarget), kPattern) << t.output();

  // No encoder at instance 5, no object of type 0x41: nothing written.
  EXPECT_EQ(t.shell("ShowSetpos 0x800D, 5, 0, " + sTarget), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("ShowSetpos 0x8041, 0, 0, " + sTarget), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(Dump(t, sTarget), kPattern) << t.output();

  // The encoder is found and its position value written: a logical
  // encoder gives the interface's 0.0 (its position is read by reference).
  EXPECT_EQ(t.shell("ShowSetpos 0x800D, 0, 0, " + sTarget), "value = 0 = 0x0\n");
  EXPECT_EQ(Dump(t, sTarget), "0000000000000000") << t.output();

  EXPECT_EQ(t.shell("SetposDebugOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("SetposDebugOff"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
