// Test binaries start the host layer in virtual-clock mode unless a test
// asks otherwise; firmware code then runs in layer tasks via runInTask.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
