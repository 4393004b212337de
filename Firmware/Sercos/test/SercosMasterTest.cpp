// The master's own part of the MDT: the container sizes per slave address,
// the offsets they give, and the MDT rebuilt from them at each phase.
#include "SercosMaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "Sercos.h"
#include "SercosErrorTexts.h"
#include "SercosHAL.h"
#include "SercosMDT.h"

using namespace diagtest;
using namespace sercostest;

namespace {

using SercosMasterData = DiagFixture;

// A master over a simulated chip, its MDT made.
struct Mst {
  // The controller, the chip access and the master are declared before m, so they are built before
  // it and destroyed after it.
  CL_ErrorController contr{kErrorTable, 0x02010000};
  CL_SercosHAL hal{nullptr, nullptr, nullptr};
  CL_Sercos sercos;
  CL_SercosMaster m;
  // A fatal ASSERT cannot be used in a constructor, hence the EXPECT.
  Mst() { EXPECT_EQ(m.Init(&hal, &contr, &sercos), 0); }
};

TEST_F(SercosMasterData, InitNeedsTheChipAccessAndTheMaster) {
  InTask([] {
    CL_SercosHAL hal(nullptr, nullptr, nullptr);
    CL_Sercos sercos;
    CL_SercosMaster m;
    // A refused Init makes no telegram, and the same object can still be initialised afterwards.
    // The error controller may be null, the other two may not.
    EXPECT_EQ(m.Init(nullptr, nullptr, &sercos), CL_SercosMaster::kErrNoHAL);
    EXPECT_EQ(m.Init(&hal, nullptr, nullptr), CL_SercosMaster::kErrNoHAL);
    EXPECT_EQ(m.GetTelegram(), nullptr);
    ASSERT_EQ(m.Init(&hal, nullptr, &sercos), 0);
    ASSERT_NE(m.GetTelegram(), nullptr);
    EXPECT_EQ(m.GetTelegram()->m_iTransmitType, 2);
    EXPECT_EQ(m.GetTelegram()->m_uwTime, 600);
    // Before the first ChangePhase the phase is -1, which is itself no phase that ChangePhase
    // accepts.
    EXPECT_EQ(m.GetPhase(), -1);
  });
}

// The memory offset counts one word more per container than the plain offset: for address 5 that
// is 3 + 5 = 8 against 2 + 4 = 6. Addresses 2 and 4 have no container and add nothing.
TEST_F(SercosMasterData, OffsetsCountTheLowerAddressesContainers) {
  InTask([] {
    Mst s;
    s.m.SetDataContainerSize(1, 2);
    s.m.SetDataContainerSize(3, 4);
    EXPECT_EQ(s.m.GetDataContainerMemoryOffset(5), 8);  // (2 + 1) + (4 + 1)
    EXPECT_EQ(s.m.GetDataContainerOffset(5), 6);
    EXPECT_EQ(s.m.GetDataContainerMemoryOffset(3), 3);
    EXPECT_EQ(s.m.GetDataContainerMemoryOffset(1), 0);
    EXPECT_EQ(s.m.GetTotalDataContainerSize(), 6);
    // Two words of each container belong to the service channel and are not real-time data.
    EXPECT_EQ(s.m.GetRealTimeDataSize(), 2);  // (2 - 2) + (4 - 2)
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosMasterData, RealTimeSizeRefusesAContainerWithoutItsServiceChannel) {
  InTask([] {
    Mst s;
    s.m.SetDataContainerSize(1, 2);
    s.m.SetDataContainerSize(2, 8);
    // Address 1 gives 2 - 2 = 0 and address 2 gives 8 - 2 = 6.
    EXPECT_EQ(s.m.GetRealTimeDataSize(), 6);
    s.m.SetDataContainerSize(9, 1);
    // One container below two words makes the whole result 0, not just its own share.
    EXPECT_EQ(s.m.GetRealTimeDataSize(), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -405", "213:Sl addr"}));
  });
}

TEST_F(SercosMasterData, AddressesOutsideTheRingAreRefused) {
  InTask([] {
    Mst s;
    s.m.SetDataContainerSize(4, 3);
    // The values are the one below the lowest address, one above the range and the largest
    // unsigned number, which the message prints as -1.
    for (uint32_t a : {0u, 255u, 0xFFFFFFFFu}) {
      s.m.SetDataContainerSize(a, 7);
      EXPECT_EQ(s.m.GetDataContainerSize(a), 0);
      EXPECT_EQ(s.m.GetDataContainerOffset(a), 0);
      EXPECT_EQ(s.m.GetDataContainerMemoryOffset(a), 0);
      const std::string sText = "213:Sl addr " + std::to_string(static_cast<int>(a));
      // The setter and the three getters each raise an error and an address message, eight texts
      // in a fixed order.
      EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -405", sText, "213:Err -405", sText, "213:Err -405", sText,
                                                   "213:Err -405", sText}));
    }
    EXPECT_EQ(s.m.GetTotalDataContainerSize(), 3) << "nothing stored";
  });
}

TEST_F(SercosMasterData, PhasesRebuildTheMDTFromTheSizes) {
  InTask([] {
    Mst s;
    CL_SercosMDT& mdt = *s.m.GetTelegram();
    s.m.SetDataContainerSize(1, 2);
    s.m.SetDataContainerSize(3, 4);
    // t2 has to be set before phase 3 is entered, because the MDT takes it over at that change.
    s.m.SetT_2(196);
    ASSERT_EQ(s.m.ChangePhase(3), 0);
    EXPECT_EQ(mdt.m_uwTime, 196);
    // The header takes 4 words and each container its size plus one: 4 + (2 + 1) + (4 + 1) = 12.
    EXPECT_EQ(mdt.GetSize(), 4 + 3 + 5);
    // Address 3 starts behind address 1's container of 2 + 1 words.
    EXPECT_EQ(mdt.GetDataContainerOffset(3), 3u);
    // Phase 4 keeps the containers and t2 of phase 3, even once the sizes change.
    s.m.SetDataContainerSize(5, 10);
    ASSERT_EQ(s.m.ChangePhase(4), 0);
    EXPECT_EQ(s.m.GetPhase(), 4);
    EXPECT_EQ(mdt.m_uwTime, 196);
    EXPECT_EQ(mdt.GetSize(), 12);
    // An unknown phase changes nothing.
    for (int iPhase : {7, -1}) {
      EXPECT_EQ(s.m.ChangePhase(iPhase), CL_SercosMaster::kErrPhase);
      // The message keeps the text's first 14 characters.
      EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -467", "213:Unhandled phas"}));
      // The refused change keeps the phase, the MDT and the stored sizes, so the 10 words for
      // address 5 are still waiting for the next rebuild.
      EXPECT_EQ(s.m.GetPhase(), 4);
      EXPECT_EQ(mdt.GetSize(), 12);
      EXPECT_EQ(s.m.GetDataContainerSize(5), 10);
    }
    struct Case {
      int iPhase;
      // Phases 5 and 6 use 210, phases 1 and 2 use 600; the stored t2 of 196 plays no part in
      // them.
      uint16_t uwTime;
    } aCases[] = {{5, 210}, {6, 210}, {1, 600}, {2, 600}};
    for (const Case& c : aCases) {
      ASSERT_EQ(s.m.ChangePhase(c.iPhase), 0);
      EXPECT_EQ(mdt.m_uwTime, c.uwTime) << c.iPhase;
      // These phases do rebuild the MDT, so address 5 now adds its 10 + 1 words and the size
      // becomes 23.
      EXPECT_EQ(mdt.GetSize(), 4 + 3 + 5 + 11) << c.iPhase;
    }
    // Phase 0 clears every size and t2: the MDT shrinks to its header.
    ASSERT_EQ(s.m.ChangePhase(0), 0);
    EXPECT_EQ(mdt.GetSize(), 4);
    EXPECT_EQ(mdt.m_uwTime, 600);
    EXPECT_EQ(s.m.GetT_2(), 0);
    EXPECT_EQ(s.m.GetTotalDataContainerSize(), 0);
  });
}

}  // namespace
