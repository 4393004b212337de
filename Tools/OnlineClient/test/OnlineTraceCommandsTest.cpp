// The trace command's own parts: the variables it is given, the CSV it
// writes from the samples read back and the picture gnuplot draws of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OnlineTraceCommands.h"
#include "OnlineTracePlot.h"

using namespace talo4client;

TEST(TraceCommand, VariablesAreNamedWithAreaOffsetClassAndSize) {
  struct Case {
    const char* text;
    bool ok;
    size_t n;
  } cases[] = {{"speed@0:4:8:4", true, 1},       {"a@1:0x10:14:4,b@0:0:0:1", true, 2},
               {"speed@0:4:8", false, 0},        {"@0:4:8:4", false, 0},
               {"speed@0:4:8:9", false, 0},      {"speed@0:4:8:0", false, 0},
               {"speed@0:4:8:4:1", false, 0},    {"speed@x:4:8:4", false, 0},
               {"", false, 0}};
  for (const Case& k : cases) {
    std::vector<TraceVar> v;
    EXPECT_EQ(k.ok, ParseTraceVars(k.text, &v)) << k.text;
    if (k.ok) {
      EXPECT_EQ(k.n, v.size()) << k.text;
    }
  }
  std::vector<TraceVar> v;
  ASSERT_TRUE(ParseTraceVars("a@1:0x10:14:4", &v));
  EXPECT_EQ("a", v[0].name);
  EXPECT_EQ(1u, v[0].area);
  EXPECT_EQ(16u, v[0].offset);
  EXPECT_EQ(14u, v[0].typeClass);
}

TEST(TraceCommand, SamplesAreWrittenByTheirType) {
  std::vector<TraceVar> vars;
  ASSERT_TRUE(ParseTraceVars("d@0:0:8:4,i@0:4:7:2,r@0:8:14:4,u@0:12:12:4,big@0:16:14:4,l@0:20:15:8", &vars));
  float f = 1.5f, big = 16777215.0f;
  double l = 0.1;
  Bytes real(4), bigReal(4), lreal(8);
  memcpy(real.data(), &f, 4);
  memcpy(bigReal.data(), &big, 4);
  memcpy(lreal.data(), &l, 8);
  std::vector<TraceSample> s = {{0, 10, {0xFB, 0xFF, 0xFF, 0xFF}},
                                {1, 10, {0xFB, 0xFF}},
                                {2, 20, real},
                                {3, 30, {0xFF, 0xFF, 0xFF, 0xFF}},
                                {4, 30, bigReal},
                                {5, 40, lreal}};
  // Reals in every digit they hold, so that a column reads back exactly.
  EXPECT_EQ("variable,timestamp,value\nd,10,-5\ni,10,-5\nr,20,1.5\nu,30,4294967295\nbig,30,16777215.0\nl,40,0.1\n",
            TraceCsv(vars, s));
}

// The picture's script carries each variable's samples as a data block
// headed by its name; a variable without samples draws no line.
TEST(TracePlot, TheScriptDrawsEachVariableWithSamplesOverItsTimeStamps) {
  std::vector<TraceVar> vars;
  ASSERT_TRUE(ParseTraceVars("pos@1:0:15:8,none@1:8:8:4,odd\"\tname@1:12:8:4", &vars));
  double a = 0.0, b = 1000.0;
  Bytes pa(8), pb(8);
  memcpy(pa.data(), &a, 8);
  memcpy(pb.data(), &b, 8);
  std::vector<TraceSample> s = {{0, 3, pa}, {2, 3, {0xFF, 0xFF, 0xFF, 0xFF}}, {0, 4, pb}};
  const std::string script = TracePlotScript(vars, s);
  EXPECT_NE(std::string::npos, script.find("set terminal pngcairo")) << script;
  EXPECT_NE(std::string::npos, script.find("$V0 << EOD\ntime\tpos\n3\t0.0\n4\t1000.0\nEOD\n")) << script;
  EXPECT_NE(std::string::npos, script.find("$V2 << EOD\ntime\todd__name\n3\t-1\nEOD\n")) << script;
  EXPECT_EQ(std::string::npos, script.find("$V1")) << script;
  EXPECT_NE(std::string::npos, script.find("plot $V0 using 1:2 with lines linewidth 2 title columnheader(2), $V2 using"))
      << script;
  EXPECT_EQ("", TracePlotScript(vars, {}));
}

namespace {

std::string TempName(const char* pcWhat) {
  return (std::filesystem::temp_directory_path() / ("talo4-plot-" + std::to_string(getpid()) + "-" + pcWhat)).string();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// gnuplot draws the PNG; a script it fails on, or no gnuplot at all,
// leaves the file there was and says why.
TEST(TracePlot, GnuplotDrawsThePngOrLeavesTheFileAsItWas) {
  std::vector<TraceVar> vars;
  ASSERT_TRUE(ParseTraceVars("counter@1:0:12:4", &vars));
  std::vector<TraceSample> s;
  for (uint32_t t = 0; t < 50; t++) s.push_back({0, t * 10, {static_cast<uint8_t>(t * 3), 0, 0, 0}});
  const std::string png = TempName("counter.png");
  std::string why;
  ASSERT_TRUE(RunGnuplot(TracePlotScript(vars, s), png, &why)) << why;
  const std::string drawn = Slurp(png);
  EXPECT_EQ(0u, drawn.find("\x89PNG\r\n\x1a\n"));
  EXPECT_GT(drawn.size(), 2000u);
  EXPECT_FALSE(std::filesystem::exists(png + ".part"));

  EXPECT_FALSE(RunGnuplot("plot $NoSuchBlock using 1:2\n", png, &why));
  EXPECT_NE(std::string::npos, why.find("gnuplot failed")) << why;
  EXPECT_EQ(drawn, Slurp(png));
  EXPECT_FALSE(std::filesystem::exists(png + ".part"));

  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(RunGnuplot(TracePlotScript(vars, s), png, &why));
  setenv("PATH", path.c_str(), 1);
  EXPECT_NE(std::string::npos, why.find("gnuplot not found")) << why;
  EXPECT_EQ(drawn, Slurp(png));
  std::filesystem::remove(png);
}
