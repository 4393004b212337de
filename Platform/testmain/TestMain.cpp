// Test binaries start the host layer in virtual-clock mode unless
// TALO4_CLOCK=real asks otherwise; firmware code then runs in layer tasks
// via runInTask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kernelHost.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* c = std::getenv("TALO4_CLOCK");
  host::kernelStart(c && std::strcmp(c, "real") == 0 ? host::ClockMode::Real
                                                     : host::ClockMode::Virtual);
  int rc = RUN_ALL_TESTS();
  host::kernelShutdown();
  return rc;
}
