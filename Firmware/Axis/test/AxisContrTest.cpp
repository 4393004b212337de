// The axis container's controller stop and enable test by axis id: one
// axis, every axis (skipping empty slots), an id naming no axis; and the
// debug switches of the controller enable and stop.
#include "AxisContr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisVariantChecks.h"
#include "DiagTestDoubles.h"
#include "GlobalDebug.h"
#include "SercosDeviceStaticContr.h"
#include "msgQLib.h"

namespace {

using diagtest::DiagFixture;

// Embeds its controller as a member and points m_pAxisCtrl at it, so that what the container does
// to an axis can be read back directly from m_ctrl.
class ContrAxis final : public CL_Axis {
 public:
  explicit ContrAxis(int32_t lLogAdr)
      : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), 0xE6, nullptr, 1) {
    m_pAxisCtrl = &m_ctrl;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  CL_AxisCtrl m_ctrl;
};

// The ids have the top bit set and do not fit a positive int, hence the cast from unsigned. The
// slot is the number in bits 16 and up less one: 0x84010000 is slot 0 and 0x84030000 is slot 2.
// With 0 there, as in kAll, the id addresses every axis, and a plain 0 does the same.
constexpr int kAll = static_cast<int>(0x84000000u);
constexpr int kFirst = static_cast<int>(0x84010000u);
constexpr int kEmptySlot = static_cast<int>(0x84020000u);
constexpr int kThird = static_cast<int>(0x84030000u);

// The device table and its count are static and outlive a test. They are cleared before the axes
// are built and again after they are gone, so that no pointer to a deleted axis stays behind for
// the next test.
void ClearRegistry() {
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

// Axes in slots 0 and 2 of an axis container; slot 1 stays empty.
class AxisContrStop : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    ClearRegistry();
    InTask([this] {
      m_pContr = std::make_unique<CL_AxisContr>(CL_AxisContr::kTypeLogAdrDxS, 4, CL_AxisContr::kSelectionMaskDxS);
      m_pEmpty = std::make_unique<CL_AxisContr>(CL_AxisContr::kTypeLogAdrKMR, 4, CL_AxisContr::kSelectionMaskKMR);
      // The order here fixes the indices of m_vAxes: index 0 is the axis in slot 0, index 1 the
      // axis in slot 2. Slot 1 gets no AddObjekt and stays null.
      for (int l : {kFirst, kThird}) {
        m_vAxes.push_back(std::make_unique<ContrAxis>(l));
        m_pContr->AddObjekt(m_vAxes.back().get(), static_cast<unsigned>(l));
      }
    });
  }
  void TearDown() override {
    // The container deletes the axes it holds.
    InTask([this] {
      // Ownership is given up before the container is reset. Otherwise the unique_ptrs would
      // delete the same axes a second time.
      for (auto& p : m_vAxes) p.release();
      m_pContr.reset();
      m_pEmpty.reset();
    });
    ClearRegistry();
    DiagFixture::TearDown();
  }
  // The index counts the axes created, not the slots, so Ctrl(1) is the axis in slot 2. It must
  // not be used after TearDown has released the pointers.
  CL_AxisCtrl& Ctrl(size_t i) { return m_vAxes[i]->m_ctrl; }

  std::unique_ptr<CL_AxisContr> m_pContr;
  std::unique_ptr<CL_AxisContr> m_pEmpty;
  std::vector<std::unique_ptr<ContrAxis>> m_vAxes;
};

TEST_F(AxisContrStop, TheAxesSitInSlotsZeroAndTwo) {
  EXPECT_EQ(m_pContr->GetSercosDeviceAtIndex(0), m_vAxes[0].get());
  EXPECT_EQ(m_pContr->GetSercosDeviceAtIndex(1), nullptr);
  EXPECT_EQ(m_pContr->GetSercosDeviceAtIndex(2), m_vAxes[1].get());
}

// The stop word holds one bit per source: 1 system, 2 user, 4 diagnosis. A new axis starts at 1,
// which the first reset takes to 0 on both axes.
TEST_F(AxisContrStop, ASystemOrDiagnosisStopReachesOneAxisOrAll) {
  InTask([this] {
    m_pContr->SysResetControllerStop(0);
    EXPECT_EQ(Ctrl(0).m_ulStop, 0u);
    EXPECT_EQ(Ctrl(1).m_ulStop, 0u);
    m_pContr->SysSetControllerStop(0);
    EXPECT_EQ(Ctrl(0).m_ulStop, 1u);
    EXPECT_EQ(Ctrl(1).m_ulStop, 1u);
    // Adds bit 4 to the third axis alone, 1 + 4 = 5. The diagnosis reset for all then takes that
    // bit back and leaves the system bit, and the system reset by id clears just the first axis.
    m_pContr->DiagSetControllerStop(kThird);
    EXPECT_EQ(Ctrl(0).m_ulStop, 1u);
    EXPECT_EQ(Ctrl(1).m_ulStop, 5u);
    m_pContr->DiagResetControllerStop(kAll);
    m_pContr->SysResetControllerStop(kFirst);
    EXPECT_EQ(Ctrl(0).m_ulStop, 0u);
    EXPECT_EQ(Ctrl(1).m_ulStop, 1u);
    EXPECT_TRUE(diagtest::TakeMessages().empty());
  });
}

// An id with no axis behind it must leave both axes as they were and report itself once, with the
// name of the called operation at the end of the text.
TEST_F(AxisContrStop, AnIdNamingNoAxisRaisesWrongAxisId) {
  struct Case {
    const char* pcName;
    std::function<void(CL_AxisContr&, int)> fn;
  } aCases[] = {
      {"SysSetControllerStop", [](CL_AxisContr& c, int l) { c.SysSetControllerStop(l); }},
      {"SysResetControllerStop", [](CL_AxisContr& c, int l) { c.SysResetControllerStop(l); }},
      {"DiagSetControllerStop", [](CL_AxisContr& c, int l) { c.DiagSetControllerStop(l); }},
      {"DiagResetControllerStop", [](CL_AxisContr& c, int l) { c.DiagResetControllerStop(l); }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      c.fn(*m_pContr, kEmptySlot);
      // Taking the messages also empties the store, which is why each of the four cases can expect
      // exactly one.
      std::vector<S_DiagMessage> v = diagtest::TakeMessages();
      // Guards the access to v[0]. A failure leaves this lambda only, so the remaining cases still
      // run.
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].lCode, 307);
      EXPECT_EQ(std::string(v[0].acText), std::string("Wrong Axis_ID ") + c.pcName);
      EXPECT_EQ(v[0].eMsgType, 2u);
      EXPECT_EQ(v[0].stSource.ulModuleType, 0x8084u);
      EXPECT_EQ(v[0].stSource.ulInstance, 0xFFFFFFFFu);
      // Both words still hold the system stop from construction, so neither the set nor the reset
      // operations touched an axis.
      EXPECT_EQ(Ctrl(0).m_ulStop, 1u);
      EXPECT_EQ(Ctrl(1).m_ulStop, 1u);
    });
  }
}

TEST_F(AxisContrStop, UserStopsAnswerTheAxisOrMinusOne) {
  InTask([this] {
    // For a single axis the container hands on the axis's own result. Here that is -2, because 150
    // percent is above the limit, yet the stop is requested all the same: 1 + 2 = 3.
    EXPECT_EQ(m_pContr->UserSetControllerStop(kFirst, 150.0f), -2);
    EXPECT_EQ(Ctrl(0).m_ulStop, 3u);
    EXPECT_EQ(Ctrl(1).m_ulStop, 1u);
    // For all axes the answer is 0. The share is given in percent and kept as a fraction, 50 as
    // 0.5.
    EXPECT_EQ(m_pContr->UserSetControllerStop2(kAll, 150.0, 50.0), 0);
    EXPECT_EQ(Ctrl(1).m_ulStop, 3u);
    EXPECT_DOUBLE_EQ(Ctrl(1).m_dStopShare, 0.5);
    EXPECT_EQ(m_pContr->UserResetControllerStop(kThird), 0);
    EXPECT_EQ(Ctrl(1).m_ulStop, 1u);
    EXPECT_EQ(Ctrl(0).m_ulStop, 3u);
    // The user operations answer an unknown id with -1 and raise no message, unlike the system and
    // diagnosis ones.
    EXPECT_EQ(m_pContr->UserSetControllerStop(kEmptySlot, 50.0f), -1);
    EXPECT_EQ(m_pContr->UserSetControllerStop2(kEmptySlot, 50.0, 50.0), -1);
    EXPECT_EQ(m_pContr->UserResetControllerStop(kEmptySlot), -1);
    EXPECT_TRUE(diagtest::TakeMessages().empty());
    // Addressing all axes of an empty container is no error: there is nothing to do and the answer
    // is 0.
    EXPECT_EQ(m_pEmpty->UserSetControllerStop(0, 50.0f), 0);
    EXPECT_EQ(m_pEmpty->UserSetControllerStop2(0, 50.0, 50.0), 0);
    EXPECT_EQ(m_pEmpty->UserResetControllerStop(0), 0);
  });
}

TEST_F(AxisContrStop, EnableNotSetHoldsUntilAnAxisIsEnabled) {
  InTask([this] {
    // With id 0 the test asks whether no axis at all is enabled, which holds for an empty
    // container. An id that names no axis gives false instead, so false does not prove that an
    // axis is enabled.
    EXPECT_TRUE(m_pEmpty->TestControllerEnableNotSet(0));
    EXPECT_FALSE(m_pEmpty->TestControllerEnableNotSet(static_cast<int>(0x97010000u)));
    EXPECT_TRUE(m_pContr->TestControllerEnableNotSet(0));
    EXPECT_FALSE(m_pContr->TestControllerEnableNotSet(kEmptySlot));
    // A new axis is blocked by three sources, and all three must be released before it counts as
    // enabled. From then on the question for all axes is answered false, although the first axis
    // is still blocked.
    Ctrl(1).SercosSetControllerEnable();
    Ctrl(1).SysSetControllerEnable();
    Ctrl(1).UserSetControllerEnable();
    EXPECT_FALSE(m_pContr->TestControllerEnableNotSet(0));
    EXPECT_FALSE(m_pContr->TestControllerEnableNotSet(kThird));
    EXPECT_TRUE(m_pContr->TestControllerEnableNotSet(kFirst));
  });
}

using axistest::DebugCapture;

TEST_F(AxisContrStop, DebugLinesNameTheOperationAndEachAxisBySlot) {
  InTask([this] {
    DebugCapture cap;
    CL_GlobalDebug::SetModuleLevel(3, 2, 8);
    m_pContr->DiagSetControllerStop(0);
    // Lines() hands over what was written since the last call, so each expectation covers one
    // operation. The empty slot 1 gets no line.
    EXPECT_EQ(cap.Lines(),
              "ENTRY void CL_AxisContr::DiagSetControllerStop(int)\nlAxisId 0x0\nAlle Achsen \n"
              "l: 0 gef. Achsen LogAdr: 0x84010000\nl: 2 gef. Achsen LogAdr: 0x84030000\n"
              "EXIT  DiagSetControllerStop\n");
    m_pContr->DiagResetControllerStop(kThird);
    EXPECT_EQ(cap.Lines(),
              "ENTRY void CL_AxisContr::DiagResetControllerStop(int)\nlAxisId 0x84030000\n"
              "Axis with lAxisId 0x84030000 was found\nEXIT  DiagResetControllerStop\n");
    m_pContr->UserSetControllerStop2(kFirst, 50.0, 25.0);
    EXPECT_EQ(cap.Lines(),
              "ENTRY INT32 CL_AxisContr::UserSetControllerStop2(int, double, double)\n"
              "lAxisId 0x84010000; 50.000000; 25.000000\n");
    // The enable test writes at level 5 only.
    CL_GlobalDebug::SetModuleLevel(3, 2, 4);
    m_pContr->TestControllerEnableNotSet(0);
    EXPECT_EQ(cap.Lines(), "");
    CL_GlobalDebug::SetModuleLevel(3, 2, 5);
    m_pContr->TestControllerEnableNotSet(0);
    EXPECT_EQ(cap.Lines(), "ENTRY bool CL_AxisContr::TestControllerEnableNotSet(int)\nlAxisId: 0x0\n");
    // The system stop writes no line at the level at which the enable test does.
    m_pContr->SysSetControllerStop(0);
    EXPECT_EQ(cap.Lines(), "");
    // The level is static. Left raised, it would reach other tests in the same process, such as
    // the check below that module 3, 2 is at 0.
    CL_GlobalDebug::SetModuleLevel(3, 2, 0);
  });
}

TEST(AxisCtrlShell, DebugSwitchesSetLevelMaskAndTheGlobalFlag) {
  struct Case {
    const char* pcName;
    int (*pfn)();
    unsigned char ucLevel;
    // The module mask holds the blocked bits, so the expected mask is the complement of this
    // value. The combined switches pass two bits: 36 is 32 + 4, 18 is 16 + 2.
    uint32_t ulPassing;  // the bits that pass
  } aCases[] = {
      {"GdmRead", &AxisCtrlDebugGdmReadOn, 8, 4},
      {"GdmWrite", &AxisCtrlDebugGdmWriteOn, 8, 2},
      {"GdmDriveReadParOrSercosRead", &AxisCtrlDebugGdmDriveReadParOrSercosReadOn, 8, 36},
      {"GdmAxisWriteParOrSercosWrite", &AxisCtrlDebugGdmAxisWriteParOrSercosWriteOn, 8, 18},
      {"GdmSercosRead", &AxisCtrlDebugGdmSercosReadOn, 8, 32},
      {"GdmSercosWrite", &AxisCtrlDebugGdmSercosWriteOn, 8, 16},
  };
  const bool bOld = CL_GlobalDebug::GetGlobalDebug();
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    // Switching off first gives each case a cleared level, mask and flag, so that nothing from the
    // previous switch can satisfy the checks.
    EXPECT_EQ(AxisCtrlDebugOff(), 0);
    EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(3, 10), 0);
    EXPECT_EQ(CL_GlobalDebug::GetModuleMask(3, 10), 0u);
    EXPECT_EQ(c.pfn(), 0);
    EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(3, 10), c.ucLevel);
    EXPECT_EQ(CL_GlobalDebug::GetModuleMask(3, 10), ~c.ulPassing);
    // Another module keeps its own switches.
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(3, 2), 0);
  }
  // CyclicHigh raises the level only.
  AxisCtrlDebugGdmReadOn();
  // Starts from the read switch at level 8: the level goes to 10 while the mask stays at ~4.
  EXPECT_EQ(AxisCtrlDebugCyclicHighOn(), 0);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(3, 10), 10);
  EXPECT_EQ(CL_GlobalDebug::GetModuleMask(3, 10), ~4u);
  // The flag is restored last because switching off clears it too.
  AxisCtrlDebugOff();
  CL_GlobalDebug::SetGlobalDebug(bOld);
}

}  // namespace
