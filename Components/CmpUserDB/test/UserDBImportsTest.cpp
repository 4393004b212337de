// The database's views of its imported interfaces must call the same
// slots as the real interfaces.
#include <gtest/gtest.h>

#include <cstring>

#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysFile.h"
#include "SysMem.h"
#include "UserDBImports.h"

namespace {

// The vtable slot of a virtual member function (Itanium ABI: the pointer
// part holds 1 + the slot's byte offset).
template <class P>
long Slot(P p) {
  long v[2];
  static_assert(sizeof p == sizeof v, "pointer to member function");
  memcpy(v, &p, sizeof v);
  return (v[0] - 1) / static_cast<long>(sizeof(void*));
}

#define USERDB_SAME_SLOT(Itf, M) EXPECT_EQ(Slot(&::Itf::M), Slot(&userdbimp::Itf::M)) << #M;

TEST(UserDBImports, ViewsCallTheRealSlots) {
  USERDB_SAME_SLOT(ICmpMemPool, IMemPoolCreateStatic)
  USERDB_SAME_SLOT(ICmpMemPool, IMemPoolDelete)
  USERDB_SAME_SLOT(ICmpMemPool, IMemPoolGetBlock2)
  USERDB_SAME_SLOT(ICmpMemPool, IMemPoolPutBlock)
  USERDB_SAME_SLOT(ICmpMemPool, IMemPoolLock)
  USERDB_SAME_SLOT(ICmpMemPool, IMemPoolUnlock)
  USERDB_SAME_SLOT(ISysMem, ISysMemAllocData)
  USERDB_SAME_SLOT(ISysMem, ISysMemFreeData)
  USERDB_SAME_SLOT(ISysFile, ISysFileOpen)
  USERDB_SAME_SLOT(ISysFile, ISysFileClose)
  USERDB_SAME_SLOT(ISysFile, ISysFileRead)
  USERDB_SAME_SLOT(ISysFile, ISysFileWrite)
  USERDB_SAME_SLOT(ICmpSettings, ISettgGetStringValue)
  EXPECT_EQ(static_cast<RTS_UI32>(CLASSID_CSysFile), static_cast<RTS_UI32>(userdbimp::kClassSysFile));
  EXPECT_EQ(static_cast<RTS_UI32>(AM_WRITE), static_cast<RTS_UI32>(userdbimp::kAmWrite));
}

}  // namespace
