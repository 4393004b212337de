// The system functions over objects in a booted talo4: the ring example's
// boot project with a logical encoder (L_ENC 0x800D instance 0) as one
// more connector. From the shell its position, name and feed constant
// (parameter 4, a double) are read, the constant is written, read into
// four bytes as a float, and the parameters are saved; master encoders
// and the spline calculators answer for what the image has.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "RingBootProject.h"

namespace {

// The value of a shell answer "value = N = 0x..."; LLONG_MIN when none.
long long Value(const std::string& reply) {
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex("value = (-?[0-9]+) = 0x"))) return LLONG_MIN;
  return std::stoll(m[1]);
}

// The first unit of the given width at the address, as the shell's dump
// shows it; empty when the dump did not come.
std::string Dump(Talo4Process& t, const std::string& sAddress, int iWidth) {
  size_t at = t.output().size();
  t.shell("d " + sAddress + ", 1, " + std::to_string(iWidth));
  if (!t.waitForOutputPast("*\n", &at, 10000)) return "";
  const std::string s = t.output().substr(0, at);
  const std::regex re(":  ([0-9a-f]{" + std::to_string(2 * iWidth) + "}) ");
  std::string sLast;
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) sLast = (*it)[1];
  return sLast;
}

std::string Alloc(Talo4Process& t, int iBytes) {
  std::smatch m;
  const std::string s = t.shell("calloc 1, " + std::to_string(iBytes));
  return std::regex_search(s, m, std::regex("= (0x[0-9a-f]+)")) ? std::string(m[1]) : std::string();
}

TEST(SysBauObjE2E, ALogicalEncoderFromTheShell) {
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(RingLogicalEncoder(), {}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  // Position, velocity and the address of the position.
  size_t from = t.output().size();
  EXPECT_EQ(Value(t.shell("ShowPosition 0x800D, 0, 0")), 0);
  EXPECT_TRUE(t.waitForOutput("Position 0.000000 Velocity 0.000000 Address 0x", 10000, from))
      << t.output().substr(from);
  from = t.output().size();
  EXPECT_EQ(Value(t.shell("ShowPosition 0x800D, 5, 0")), -1);
  EXPECT_TRUE(t.waitForOutput("Position 0.000000 Velocity 0.000000 Address ", 10000, from));

  // The configured name; a buffer one byte short stays empty.
  const std::string sName = Alloc(t, 40);
  ASSERT_FALSE(sName.empty());
  from = t.output().size();
  EXPECT_EQ(Value(t.shell("SysBauGetObjName 0x800D, 0, 40, " + sName)), 0);
  EXPECT_TRUE(t.waitForOutput("LogEnc1\n", 10000, from)) << t.output().substr(from);
  EXPECT_EQ(Value(t.shell("SysBauGetObjName 0x800D, 0, 7, " + sName)), -2);
  EXPECT_EQ(Dump(t, sName, 1), "00");
  EXPECT_EQ(Value(t.shell("SysBauGetObjName 0x800D, 7, 40, " + sName)), -99);

  // The feed constant: 360.0 as a double, as a float into four bytes.
  const std::string sValue = Alloc(t, 8);
  ASSERT_FALSE(sValue.empty());
  EXPECT_EQ(Value(t.shell("SysBauGetParameter 0x800D, 0, 4, " + sValue + ", 8")), 0);
  EXPECT_EQ(Dump(t, sValue, 8), "4076800000000000") << t.output();
  t.shell("memset " + sValue + ", 0, 8");
  EXPECT_EQ(Value(t.shell("SysBauGetParameter 0x800D, 0, 4, " + sValue + ", 4")), 0);
  EXPECT_EQ(Dump(t, sValue, 8), "0000000043b40000") << t.output();
  EXPECT_EQ(Value(t.shell("SysBauGetParameter 0x800D, 0, 4, " + sValue + ", 2")), -1);
  // Written with its size only; read back as written.
  t.shell("memset " + sValue + ", 0x40, 8");
  EXPECT_EQ(Value(t.shell("SysBauSetParameter 0x800D, 0, 4, " + sValue + ", 4")), -99);
  EXPECT_EQ(Value(t.shell("SysBauSetParameter 0x800D, 0, 4, " + sValue + ", 8")), 0);
  t.shell("memset " + sValue + ", 0, 8");
  EXPECT_EQ(Value(t.shell("SysBauGetParameter 0x800D, 0, 4, " + sValue + ", 8")), 0);
  EXPECT_EQ(Dump(t, sValue, 8), "4040404040404040") << t.output();
  EXPECT_EQ(Value(t.shell("SysBauGetParameter 0x800D, 5, 4, " + sValue + ", 8")), -99);
  EXPECT_EQ(Value(t.shell("SysSaveParameterIec")), 0);

  // The encoder leaves its master; no incremental outputs in the image,
  // no data output on this card, no point file.
  EXPECT_EQ(Value(t.shell("SetMasterEncoder2 0x0D010000, 0, 3")), 0);
  EXPECT_EQ(Value(t.shell("SetMasterEncoder2 0x0D060000, 0, 3")), -1);
  EXPECT_EQ(Value(t.shell("SetMasterEncoder2 0x28010000, 0x0D010000, 3")), -1);
  EXPECT_EQ(Value(t.shell("SetMasterEncoder2 0x70010000, 0x0D010000, 3")), -1);
  EXPECT_EQ(Value(t.shell("CSplineIec \"NOFILE\", \"OUT\"")), -3);
  EXPECT_EQ(Value(t.shell("CSpline2Iec \"NOFILE\", \"OUT\"")), -3);

  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
