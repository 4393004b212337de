// Handles in 32-bit IEC fields, as every component's IEC wrappers convert
// them.
#include "CmpIecHandle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

RTS_HANDLE HandleAt(uintptr_t v) { return reinterpret_cast<RTS_HANDLE>(v); }

TEST(IecHandle, ConversionsBothWays) {
  struct Case {
    RTS_HANDLE h;
    RTS_UI32 field;
    bool roundTrip;
  } cases[] = {
      {RTS_INVALID_HANDLE, RTS_IEC_INVALID_HANDLE, true},
      {HandleAt(0), 0u, true},
      {HandleAt(0x1000), 0x1000u, true},
      {HandleAt(0xFFFFFFFEu), 0xFFFFFFFEu, true},
      // Too wide for the field: invalid there, never cut to some other
      // object's address.
      {HandleAt(0x100001000ull), RTS_IEC_INVALID_HANDLE, false},
      {HandleAt(0xFFFFFFFFull), RTS_IEC_INVALID_HANDLE, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field, ToIecHandle(c.h)) << c.h;
    if (c.roundTrip) {
      EXPECT_EQ(c.h, FromIecHandle(c.field)) << c.h;
    }
  }
  EXPECT_EQ(RTS_INVALID_HANDLE, FromIecHandle(RTS_IEC_INVALID_HANDLE));
}

TEST(IecHandle, NewObjectThatCannotBeNamedIsGivenBack) {
  std::vector<RTS_HANDLE> undone;
  auto undo = [&](RTS_HANDLE h) { undone.push_back(h); };

  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(0x2000u, ToIecHandleOrUndo(HandleAt(0x2000), undo, &r));
  EXPECT_EQ(ERR_OK, r);
  EXPECT_TRUE(undone.empty());

  // A failed creation keeps its own result and has nothing to give back.
  r = ERR_NOMEMORY;
  EXPECT_EQ(RTS_IEC_INVALID_HANDLE, ToIecHandleOrUndo(RTS_INVALID_HANDLE, undo, &r));
  EXPECT_EQ(ERR_NOMEMORY, r);
  EXPECT_TRUE(undone.empty());

  RTS_HANDLE hWide = HandleAt(0x100002000ull);
  EXPECT_EQ(RTS_IEC_INVALID_HANDLE, ToIecHandleOrUndo(hWide, undo, &r));
  EXPECT_EQ(ERR_FAILED, r);
  ASSERT_EQ(1u, undone.size());
  EXPECT_EQ(hWide, undone[0]);

  EXPECT_EQ(RTS_IEC_INVALID_HANDLE, ToIecHandleOrUndo(hWide, undo, &r, ERR_NOMEMORY));
  EXPECT_EQ(ERR_NOMEMORY, r);
  EXPECT_EQ(RTS_IEC_INVALID_HANDLE, ToIecHandleOrUndo(hWide, undo, nullptr));
  EXPECT_EQ(3u, undone.size());
}

}  // namespace
