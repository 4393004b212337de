// The marker-area write window: it never reaches past the 64 KiB area,
// also where start + count would wrap around 32 bits.
#include "VezSrv.h"

#include <gtest/gtest.h>

namespace {

TEST(VezSrv, WriteWindowStaysInsideTheMarkerArea) {
  struct Case {
    unsigned start, count;
    int result;
  } cases[] = {
      {0, 0x10000, 0},       {0x100, 0x20, 0},         {0x10000, 0, 0},
      {0xFFFF, 2, -1},       {0x10001, 0, -1},         {0, 0x10001, -1},
      {0xFFFFFFF0, 0x20, -1}, {0x20, 0xFFFFFFF0, -1},
  };
  for (const Case& c : cases) {
    CL_VezSrv::MAreaWriteAccessParSet(0x40, 0x10);
    EXPECT_EQ(c.result, CL_VezSrv::MAreaWriteAccessParSet(c.start, c.count)) << c.start << " " << c.count;
    unsigned start = 0, count = 0;
    EXPECT_EQ(0, CL_VezSrv::MAreaWriteAccessParGet(start, count));
    EXPECT_EQ(c.result == 0 ? c.start : 0x40u, start);
    EXPECT_EQ(c.result == 0 ? c.count : 0x10u, count);
  }
  EXPECT_EQ(0, CL_VezSrv::MAreaWriteAccessParReset());
  EXPECT_EQ(0u, CL_VezSrv::m_ulCstServiceMAreaWriteAddr);
  EXPECT_EQ(0x10000u, CL_VezSrv::m_ulCstServiceMAreaWriteByteCount);
}

}  // namespace
