// A terminal's bus address refuses what names no terminal on the bus and
// what is outside its limits, and keeps the old address then.
#include "TolbusParBusAddr.h"

#include <gtest/gtest.h>

namespace {

int32_t Write(CL_TolbusParBusAddr& p, int32_t l) { return p.WriteBusAddrPar(&l); }

TEST(TolbusParBusAddr, RefusesWhatNamesNoTerminalAndWhatIsOutOfRange) {
  int32_t lMaxReal = 4;
  int32_t lAddr = 0;
  CL_TolbusParBusAddr p(1, 199, 100, 0x72000004, "ER", "BusAddr", nullptr, &lAddr, &lMaxReal);
  EXPECT_EQ(lAddr, 100);
  struct Case {
    int32_t lValue;
    int32_t lResult;
  } const aCases[] = {{4, 0}, {5, -103}, {99, -103}, {100, 0}, {1, 0}, {199, 0}, {200, -103}, {0, -103}, {-1, -103}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lValue);
    const int32_t lOld = lAddr;
    EXPECT_EQ(Write(p, c.lValue), c.lResult);
    EXPECT_EQ(lAddr, c.lResult == 0 ? c.lValue : lOld);
  }
  // The highest real address is the owner's as of the write.
  lMaxReal = 6;
  EXPECT_EQ(Write(p, 5), 0);
  EXPECT_EQ(lAddr, 5);
}

}  // namespace
