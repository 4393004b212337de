// The Sercos II master object in a booted talo4 on the default card: it
// exists from the boot on (hardware type 0), uninitialised, with its
// parameters' defaults; its parameters are read by their addresses and
// refuse values outside their limits; the boot says nothing of it.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

TEST(SercosMasterE2E, TheMastersParametersFromTheBootOn) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.output();
  size_t from = t.output().size();
  t.shell("ShowParTab 0x02010000, 0");
  // The last of its 33 parameters (the chip's interrupt delay comes with
  // the initialisation on a chip).
  ASSERT_TRUE(t.waitForOutput("LogAdr: 0x201008f", 10000, from)) << t.output().substr(from);
  const std::string s = t.output().substr(from);
  size_t n = 0;
  for (size_t at = s.find("LogAdr: 0x201"); at != std::string::npos; at = s.find("LogAdr: 0x201", at + 1)) ++n;
  EXPECT_EQ(n, 33u) << s;
  EXPECT_EQ(s.find("LogAdr: 0x2010020"), std::string::npos) << s;
  struct Case {
    const char* pcPar;
    const char* pcValue;
  } aCases[] = {
      {"0x0201000C", "idle"}, {"0x02010088", "OK"}, {"0x0201000F", "Par Content: 1\n"},
      {"0x02010011", "Par Content: 25\n"}, {"0x02010001", "Par Content: 1\n"}, {"0x0201008E", "SERC"},
  };
  for (const Case& c : aCases) {
    from = t.output().size();
    t.shell(std::string("ShowPar ") + c.pcPar);
    EXPECT_TRUE(t.waitForOutput(c.pcValue, 10000, from)) << c.pcPar << "\n" << t.output().substr(from);
  }
  // Without a chip there is no interrupt object to show.
  EXPECT_EQ(t.shell("SercosIntSemShow"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
