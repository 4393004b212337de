// The integrated drives' axis containers in a booted talo4: the shell
// reaches their display, and the default card builds neither container.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(AxisIntegratedE2E, ShellShowsThatNoContainerIsBuilt) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  struct Case {
    const char* pcCommand;
    const char* pcLine;
  } const cases[] = {{"ShowAxisDx9", "No g_pAxisDx9Contr!\n"}, {"ShowAxisKMR48", "No g_pAxisKMR48Contr!\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcCommand);
    const size_t at = t.output().size();
    EXPECT_EQ(t.shell(c.pcCommand), "value = 0 = 0x0\n");
    EXPECT_NE(t.output().find(c.pcLine, at), std::string::npos) << t.output().substr(at);
  }
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
