// The Sercos II chip access and its telegrams: AT blocks by slave index,
// the AT's words as the chip reads them, its data containers inside its
// block, and the MDT's per-slave control and service words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "SercosErrorTexts.h"
#include "SercosAT.h"
#include "SercosHALStandIn.h"
#include "SercosMDT.h"

using namespace diagtest;
using namespace sercostest;

namespace {

using SercosTelegramTest = DiagFixture;

TEST_F(SercosTelegramTest, ChipAccessKeepsItsBlocksInsideTheMemory) {
  std::vector<uint16_t> mem(256, 0);
  CL_SercosHALStandIn hal(mem.data(), 256, nullptr);
  EXPECT_TRUE(hal.SetATArea(16, 20, 8));
  EXPECT_FALSE(hal.SetATArea(100, 20, 8));  // 260 words: past the memory, area kept
  S_SercosDPMBlock b{};
  ASSERT_TRUE(hal.GetATBlock(7, &b));
  EXPECT_EQ(b.m_ulStart, 16u + 7 * 20);
  EXPECT_EQ(b.m_ulLength, 20u);
  EXPECT_FALSE(hal.GetATBlock(8, &b));
  EXPECT_FALSE(hal.GetATBlock(-1, &b));
  EXPECT_FALSE(hal.SetMDTArea(200, 57));
  EXPECT_TRUE(hal.SetMDTArea(200, 56));
  EXPECT_EQ(hal.GetMDTBlock().m_ulStart, 200u);
  CL_SercosHALStandIn none(nullptr, 256, nullptr);
  EXPECT_FALSE(none.SetATArea(0, 1, 1));
}

TEST_F(SercosTelegramTest, ATWritesItsHeaderTimeAndClearedWords) {
  InTask([] {
    CL_ErrorController err(kErrorTable, 0);
    std::vector<uint16_t> mem(256, 0xFFFF);
    CL_SercosHALStandIn hal(mem.data(), 256, &err);
    ASSERT_TRUE(hal.SetATArea(16, 20, 8));
    CL_SercosAT at;
    EXPECT_EQ(at.Init(nullptr, 0, &err), CL_SercosAT::kErrNoChip);
    ASSERT_EQ(at.Init(&hal, 2, &err), 0);
    at.SetAddress(0x1234);  // only the low byte goes into the header
    at.SetAddressCheck(1);
    at.SetTimeCheck(1);
    at.SetTime(250);
    uint16_t uwSize = 0;
    ASSERT_EQ(at.PrepareTelegramProcessing(nullptr, &uwSize), 0);
    const uint32_t ulBase = 16 + 2 * 20;
    EXPECT_EQ(mem[ulBase + SERCOS_AT_HEADER], 0x34 | SERCOS_AT_HDR_ACHK | SERCOS_AT_HDR_TCHK);
    EXPECT_EQ(mem[ulBase + SERCOS_AT_TIME], 250);
    EXPECT_EQ(mem[ulBase + SERCOS_AT_STATUS], 0);
    EXPECT_EQ(mem[ulBase + SERCOS_AT_SERVICE_INFO], 0);
    EXPECT_EQ(mem[ulBase - 1], 0xFFFF);  // the neighbours' words stay
    EXPECT_EQ(uwSize, SERCOS_AT_DATA);
    EXPECT_EQ(at.GetSize(), SERCOS_AT_DATA);
    // The drive's status word as the chip receives it.
    mem[ulBase + SERCOS_AT_STATUS] = 0x0B25;
    EXPECT_EQ(at.ReadWord(SERCOS_AT_STATUS), 0x0B25);
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosTelegramTest, DataContainersMustFitTheATsBlock) {
  InTask([] {
    CL_ErrorController err(kErrorTable, 0);
    std::vector<uint16_t> mem(256, 0);
    CL_SercosHALStandIn hal(mem.data(), 256, &err);
    ASSERT_TRUE(hal.SetATArea(0, 20, 4));
    CL_SercosAT at;
    ASSERT_EQ(at.Init(&hal, 0, &err), 0);
    EXPECT_EQ(at.AddDataContainer(4), 0);
    EXPECT_EQ(at.AddDataContainer(7), 0);  // 9 + 11 = 20 words: exactly the block
    EXPECT_EQ(at.InitDataContainers(), 0);
    EXPECT_EQ(at.GetSize(), 20);
    EXPECT_EQ(at.GetDataContainerList().Offset(1), 4u);
    EXPECT_EQ(at.AddDataContainer(1), 0);
    EXPECT_EQ(at.InitDataContainers(), CL_SercosDPMWords::kErrIndex);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"61:Err -475", "62:invalid index20"}));
    EXPECT_EQ(at.GetSize(), 20);  // the last size that fitted
    at.RemDataContainers();
    for (int i = 0; i < CL_SercosDataContainerList::kMaxContainers; ++i) EXPECT_EQ(at.AddDataContainer(0), 0);
    EXPECT_EQ(at.AddDataContainer(0), CL_SercosDataContainerList::kErrFull);
    // An index past the chip's AT area (reported on a fresh controller: a
    // set error bit is not reported again).
    CL_ErrorController err2(kErrorTable, 0);
    CL_SercosAT past;
    EXPECT_EQ(past.Init(&hal, 4, &err2), CL_SercosDPMWords::kErrIndex);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"61:Err -475", "62:invalid index4"}));
    // Unbound, nothing is written.
    uint16_t uwSize = 7;
    EXPECT_EQ(past.PrepareTelegramProcessing(nullptr, &uwSize), CL_SercosDPMWords::kErrIndex);
    EXPECT_EQ(uwSize, 7);
  });
}

TEST_F(SercosTelegramTest, MDTHoldsEachSlavesControlAndServiceWords) {
  InTask([] {
    CL_ErrorController err(kErrorTable, 0);
    std::vector<uint16_t> mem(256, 0);
    CL_SercosHALStandIn hal(mem.data(), 256, &err);
    ASSERT_TRUE(hal.SetMDTArea(128, 64));
    CL_SercosMDT mdt;
    EXPECT_EQ(mdt.Init(nullptr, &err), CL_SercosMDT::kErrNoChip);
    ASSERT_EQ(mdt.Init(&hal, &err), 0);
    EXPECT_EQ(mdt.GetSize(), 64);
    mdt.SetControlWord(7, 0xE000);
    mdt.SetServiceInfo(7, 0x0042);
    EXPECT_EQ(mem[128 + 7 + 5], 0xE000);
    EXPECT_EQ(mem[128 + 7 + 6], 0x0042);
    EXPECT_EQ(mdt.GetControlWord(7), 0xE000);
    mdt.SetControlWord(60, 1);  // word 65: past the MDT
    EXPECT_EQ(mem[128 + 65], 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"61:Err -475", "62:invalid index"}));
  });
}

}  // namespace
