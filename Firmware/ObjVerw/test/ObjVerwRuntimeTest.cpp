// The registry's view of the runtime: the adapter's answers once linked,
// those of a runtime never started without it.
#include "ObjVerwRuntime.h"

#include <gtest/gtest.h>

#include "Vez2.h"

namespace {

// Compares the runtime's answers with the static flags of CL_Vez2, first through the linked
// adapter and then with the adapter pointer cleared. The flags and the pointer are shared by the
// whole program, so the fixture saves them in its const members and TearDown puts them back.
class ObjVerwRuntimeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CL_Vez2::m_bIsStarted = m_bStarted;
    CL_Vez2::m_bIsConfigOK = m_bConfigOK;
    CL_ObjVerwRuntime::m_pAdapter = m_pAdapter;
  }
  // Initialised when the fixture is constructed, which happens anew for each test and before its
  // body changes the statics.
  const bool m_bStarted = CL_Vez2::m_bIsStarted;
  const bool m_bConfigOK = CL_Vez2::m_bIsConfigOK;
  CL_ObjVerwRuntime* const m_pAdapter = CL_ObjVerwRuntime::m_pAdapter;
};

}  // namespace

TEST_F(ObjVerwRuntimeTest, TheAdaptersFlagsReachTheRegistryEach) {
  ASSERT_NE(CL_ObjVerwRuntime::m_pAdapter, nullptr) << "linked by the adapter's module";
  // The two mixed cases matter most: they would fail if one flag were reported in place of the
  // other.
  struct Case {
    bool bStarted, bConfigOK;
  } const aCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : aCases) {
    CL_Vez2::m_bIsStarted = c.bStarted;
    CL_Vez2::m_bIsConfigOK = c.bConfigOK;
    EXPECT_EQ(ObjVerwRuntime().IsStarted(), c.bStarted) << c.bStarted << c.bConfigOK;
    EXPECT_EQ(ObjVerwRuntime().IsConfigOK(), c.bConfigOK) << c.bStarted << c.bConfigOK;
  }
}

// Without the adapter nothing is started, found or stored, and waiting
// returns at once.
TEST_F(ObjVerwRuntimeTest, WithoutTheAdapterTheRuntimeWasNeverStarted) {
  // Both flags are true, so the false answers below can come from the missing adapter alone.
  CL_Vez2::m_bIsStarted = true;
  CL_Vez2::m_bIsConfigOK = true;
  CL_ObjVerwRuntime::m_pAdapter = nullptr;
  CL_ObjVerwRuntime& r = ObjVerwRuntime();
  EXPECT_FALSE(r.IsStarted());
  EXPECT_FALSE(r.IsConfigOK());
  EXPECT_EQ(r.WaitOnVezReady(), 0);
  EXPECT_EQ(r.GetICmpIoMgrRef(), nullptr);
  EXPECT_EQ(r.GetExtendedConfigCount(), 0);
  EXPECT_NE(r.StoreParameters(), 0) << "no store is no success";
  const S_LogicalAddress st = r.GetLogicalAddrFromConnector(nullptr);
  EXPECT_EQ(st.ulModuleType, cstLogicalAddressInvalid.ulModuleType);
  EXPECT_EQ(r.GetConnectorFromLogAddr({0x8086, 0, 1}), nullptr);
  EXPECT_EQ(r.GetOrimComponentId(), 0x10032000u);
}
