// The safety logic controller on its own, without a bus: its safe data
// sizes, its parameter limits, the safe node list and what it does
// without a connected device.
#include "Sercos3SafePLC.h"
// Behind the firmware's headers: the runtime's result macros.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "QSMD.h"
#include "Sercos3SafeNode.h"

namespace {

using Plc = CL_Sercos3SafePLC;

class SafePLC : public ::testing::Test {
 protected:
  void SetUp() override {
    m_p = std::make_unique<Plc>(S_LogicalAddress{Plc::kModuleType, 0, 0}, 0, nullptr, 1);
    m_p->RegisterParameter(Plc::kTypeByte);
    m_p->m_bInitialised = true;
  }
  int Par(int32_t lId) const {
    return static_cast<int>((static_cast<uint32_t>(m_p->GibLogAdr()) & 0xFFFF0000u) | static_cast<uint32_t>(lId));
  }
  int32_t Write(int32_t lId, uint32_t ulValue) { return m_p->SchreibPar(Par(lId), &ulValue); }
  std::unique_ptr<Plc> m_p;
};

CL_Sercos3SafeNode Node(uint32_t ulLogic, uint32_t ulModule, int32_t lSlaveIndex, uint32_t ulIn = 2,
                        uint32_t ulOut = 2) {
  CL_Sercos3SafeNode n;
  n.SetSafeNodeParameter(ulLogic, ulModule, ulIn, ulOut);
  n.SetSercosSlaveIndex(lSlaveIndex);
  return n;
}

}  // namespace

TEST_F(SafePLC, EveryConstructorMakesItTheSafetyController) {
  EXPECT_EQ(g_pWtq, m_p.get());
  Plc other(S_LogicalAddress{Plc::kModuleType, 1, 0}, 0, nullptr, 1);
  EXPECT_EQ(g_pWtq, &other);
  EXPECT_TRUE(other.IsSafetyController());
  EXPECT_EQ(other.TypeByte(), Plc::kTypeByte);
}

// The MDT carries 4 bytes of words and the controller's data, the AT the
// safety controller's; each made even. The device's check takes the data
// bytes alone.
TEST_F(SafePLC, SafeDataSizesFollowTheCounts) {
  struct Case {
    const char* pcName;
    uint32_t ulBools, ulBoolsExt, ulInts, ulUints, ulUdints;  // both directions' counts: out, then in
    uint32_t ulInBools, ulInUdints;
    uint16_t uwMDT, uwAT;
    uint32_t ulOut, ulIn;
  } const cases[] = {
      {"all 0", 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0},
      {"3 BOOLs and a UDINT out", 3, 0, 0, 0, 1, 0, 0, 12, 4, 7, 0},
      {"every kind out, 2 BOOLs in", 1, 2, 1, 1, 1, 2, 0, 16, 6, 11, 2},
      {"the limits", 12, 32, 30, 30, 15, 12, 15, 228, 76, 224, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    ASSERT_EQ(Write(0xE1, c.ulBools), 0);
    ASSERT_EQ(Write(0xE2, c.ulBoolsExt), 0);
    ASSERT_EQ(Write(0xE3, c.ulInts), 0);
    ASSERT_EQ(Write(0xE4, c.ulUints), 0);
    ASSERT_EQ(Write(0xE5, c.ulUdints), 0);
    ASSERT_EQ(Write(0xDC, c.ulInBools), 0);
    ASSERT_EQ(Write(0xE0, c.ulInUdints), 0);
    QSMD_CONNECTION mdt{}, at{};
    bool bFirst = true;
    ASSERT_EQ(m_p->ConfigureConnection(false, &mdt, &at, &bFirst), 0);
    EXPECT_EQ(m_p->GetMDTRealTimeDataSize(), c.uwMDT);
    EXPECT_EQ(m_p->GetRealTimeDataSize(), c.uwAT);
    EXPECT_EQ(mdt.usLength, c.uwMDT);
    EXPECT_EQ(at.usLength, c.uwAT);
    EXPECT_EQ(m_p->ConfiguredOutputBytes(), c.ulOut);
    EXPECT_EQ(m_p->ConfiguredInputBytes(), c.ulIn);
  }
}

// A count beyond its limit is refused and leaves the count as it was.
TEST_F(SafePLC, CountsAreBoundedByTheirLimits) {
  // Registered with their defaults: logic id 1, IP settings by software.
  EXPECT_EQ(m_p->m_uwSafeLogicId, 1);
  EXPECT_EQ(m_p->m_lIPConfigMode, 2);
  EXPECT_STREQ(m_p->m_szIPAddress, "172.20.0.2");
  EXPECT_EQ(m_p->m_lIdentificationMode, 2);
  struct Case {
    int32_t lId;
    uint32_t ulMax;
  } const cases[] = {{0xDC, 12}, {0xDD, 32}, {0xDE, 30}, {0xDF, 30}, {0xE0, 15},
                     {0xE1, 12}, {0xE2, 32}, {0xE3, 30}, {0xE4, 30}, {0xE5, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lId);
    EXPECT_EQ(Write(c.lId, c.ulMax), 0);
    EXPECT_NE(Write(c.lId, c.ulMax + 1), 0);
  }
  EXPECT_EQ(m_p->m_ulKZT2WTQ_NumberOfBOOLs, 12u);
  EXPECT_EQ(m_p->m_uwWTQ2KZT_NumberOfUDINTs, 15u);
  EXPECT_NE(Write(0xD4, 0), 0);
  EXPECT_NE(Write(0xD4, 1001), 0);
  EXPECT_EQ(Write(0xD4, 1000), 0);
  EXPECT_EQ(m_p->m_uwSafeLogicId, 1000);
}

TEST_F(SafePLC, UpdateConfigurationClearsTheBitCounts) {
  m_p->m_ulNumberOfInputBits = 17;
  m_p->m_ulNumberOfOutputBits = 9;
  EXPECT_EQ(m_p->UpdateConfiguration(), 0);
  EXPECT_EQ(m_p->m_ulNumberOfInputBits, 0u);
  EXPECT_EQ(m_p->m_ulNumberOfOutputBits, 0u);
  EXPECT_EQ(m_p->GetNumberOfModules(), 0u);
}

// Only nodes of the controller's logic id are kept; the list sorts them
// by their module id and counts the stations they sit in.
TEST_F(SafePLC, NodesOfItsLogicIdAreKeptAndSorted) {
  m_p->m_uwSafeLogicId = 1;
  CL_Sercos3SafeNode a = Node(1, 7, 1), b = Node(1, 3, 2), c = Node(1, 5, 1), other = Node(2, 1, 1);
  EXPECT_EQ(m_p->AddSafeNode(&a), 1);
  EXPECT_EQ(m_p->AddSafeNode(&b), 1);
  EXPECT_EQ(m_p->AddSafeNode(&other), 0);
  EXPECT_EQ(m_p->AddSafeNode(nullptr), 0);
  EXPECT_EQ(m_p->AddSafeNode(&c), 1);
  Plc::CL_SafeNodeList& list = m_p->m_SafeNodeList;
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetNumberOfStations(), 2);
  EXPECT_FALSE(list.IsSorted());
  list.SortList();
  EXPECT_TRUE(list.IsSorted());
  EXPECT_EQ(list.GetSafeNode(0), &b);
  EXPECT_EQ(list.GetSafeNode(1), &c);
  EXPECT_EQ(list.GetSafeNode(2), &a);
  EXPECT_EQ(list.GetSafeNode(3), nullptr);
  EXPECT_EQ(list.GetSafeNode(-1), nullptr);
  // Phase 1 empties it.
  EXPECT_EQ(m_p->TasksPhase1(), 0);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetNumberOfStations(), 0);
  EXPECT_TRUE(list.IsSorted());
  EXPECT_EQ(list.GetSafeNode(0), nullptr);
}

TEST_F(SafePLC, TheHundredAndFirstNodeIsRefused) {
  m_p->m_uwSafeLogicId = 1;
  std::vector<CL_Sercos3SafeNode> v(Plc::CL_SafeNodeList::kMaxNodes + 1, Node(1, 1, 1));
  for (int i = 0; i < Plc::CL_SafeNodeList::kMaxNodes; i++) ASSERT_EQ(m_p->AddSafeNode(&v[i]), 1);
  EXPECT_EQ(m_p->AddSafeNode(&v.back()), -1);
  EXPECT_EQ(m_p->m_SafeNodeList.GetCount(), Plc::CL_SafeNodeList::kMaxNodes);
  EXPECT_EQ(m_p->m_SafeNodeList.GetNumberOfStations(), 1);
}

// Without a connected device there is nothing to connect and nothing to
// write; the phase tasks without modules do nothing.
TEST_F(SafePLC, WithoutADeviceNoConnectionsAreAdded) {
  m_p->m_uwSafeLogicId = 1;
  CL_Sercos3SafeNode a = Node(1, 7, 1);
  ASSERT_EQ(m_p->AddSafeNode(&a), 1);
  EXPECT_EQ(m_p->ConfigureCrossCommunication(10), 0);
  EXPECT_FALSE(a.IsConfigured());
  EXPECT_EQ(m_p->TasksPhase4(), 0);
  EXPECT_EQ(m_p->TasksPhase2(), 0);
  EXPECT_FALSE(m_p->m_pSafetyLogger->IsLoggerActive());
}

TEST_F(SafePLC, SaveLoggerWritesThroughItsLogbook) {
  EXPECT_EQ(m_p->SaveLogger(nullptr, 0), 0);
  delete m_p->m_pSafetyLogger;
  m_p->m_pSafetyLogger = nullptr;
  EXPECT_EQ(m_p->SaveLogger("ide0:\\SAFE1.XML", 0), 0);
}
