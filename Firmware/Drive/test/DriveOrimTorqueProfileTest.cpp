// The drive's torque profile: its state machine over the drive's status
// words, its IEC operations (not available), its reset and the write of
// the profile to the drive.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "DriveOrim.h"
#include "DriveOrimTorqueProfile.h"
#include "DriveTestDrive.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// Takes f by forwarding reference, so the lambdas below are passed on without a copy being made
// here. Their reference captures stay valid because the caller's frame waits for the call.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// The bit of the ORIM control word that the profile owns. In the table it is set on entering state
// 20, kept through the running states and cleared on every way out of them.
constexpr uint16_t kBit7 = 0x0080;
// Both top bits of the drive word have to be set: the table treats 0x8000 and 0x4000 alone as not
// ready.
constexpr uint16_t kReady = 0xC000;
// The drive's ORIM status: bit 9 the profile running, bits 13..10 its state.
constexpr uint16_t Running(int iState) { return static_cast<uint16_t>(0x0200 | iState << 10); }
// Running(3) is 0x0E00 and Stopped(14) is 0x3800. The state has four bits, so iState must stay
// within 0 to 15, or it would run into the bits above.
constexpr uint16_t Stopped(int iState) { return static_cast<uint16_t>(iState << 10); }

struct Bench {
  Bench() : p(&d) {
    // The reset sets the limits to ±999999.999, so the window of 10 to 20 has to be written after
    // it.
    p.ReInitMembers();
    p.m_dProfileLowLimit = 10.0;
    p.m_dProfileHighLimit = 20.0;
    d.SetEnableTorqueProfile(true);
  }
  // The ORIM status is copied to byte 4 of the received data, in the host's byte order. memcpy is
  // used because a byte array gives no promise of alignment for a 16-bit access.
  void Status(uint16_t uwSercos, uint16_t uwOrim) {
    d.m_ReceiveImage.uwDriveWord = uwSercos;
    std::memcpy(d.m_ReceiveImage.aucData + 4, &uwOrim, sizeof uwOrim);
  }
  // The order of these two members matters: d is constructed first, so p gets the address of a
  // finished drive, and p is destroyed before it.
  TestDrive d;
  CL_DriveOrimTorqueProfile p;
};

// Each row runs one Cycle from a preset state. -1 is off, 0 requested, 19 waiting for the drive,
// 20 started, 17 finished and 18 stopped. While running, the state is the drive's own plus one:
// Running(3) gives 4 and Running(15) gives 16. A cycle makes one step: from 19 a ready drive leads
// back to 0, not straight to 20.
TEST(DriveTorqueProfile, CycleStates) {
  struct Case {
    const char* pcName;
    int32_t lState;
    bool bOn;
    uint16_t uwSercos;
    uint16_t uwOrim;
    double dRefPos;
    bool bBit7Before;
    int32_t lWant;
    bool bBit7After;
    // Goes false in just one case, state -1 without a request. Switching off therefore takes two
    // cycles: the first clears the bit and goes to -1, the next one drops the enable.
    bool bEnableAfter;
  } const cases[] = {
      {"abort clears the bit", -2, true, kReady, 0, 15.0, true, -1, false, true},
      {"off and not requested: the drive stops calling", -1, false, kReady, 0, 15.0, false, -1, false, false},
      {"off and requested", -1, true, kReady, 0, 15.0, false, 0, false, true},
      {"requested, switched off", 0, false, kReady, 0, 15.0, false, -1, false, true},
      {"requested, drive not ready", 0, true, 0x8000, 0, 15.0, false, 19, false, true},
      {"requested, inside: started", 0, true, kReady, 0, 15.0, false, 20, true, true},
      {"requested, at the lower end: started", 0, true, kReady, 0, 10.0, false, 20, true, true},
      {"requested, outside: waits", 0, true, kReady, 0, 20.5, false, 0, false, true},
      {"waiting for the drive, ready again", 19, true, kReady, 0, 15.0, false, 0, false, true},
      {"waiting for the drive, still not ready", 19, true, 0x4000, 0, 15.0, false, 19, false, true},
      {"waiting for the drive, switched off", 19, false, 0, 0, 15.0, false, -1, false, true},
      {"started, the drive reports state 3", 20, true, kReady, Running(3), 15.0, true, 4, true, true},
      {"started, no report yet", 20, true, kReady, Stopped(14), 15.0, true, 20, true, true},
      {"started, leaving the window while running", 20, true, kReady, Running(3), 9.5, true, 18, false, true},
      {"started, drive not ready", 20, true, 0x8000, Running(3), 15.0, true, 18, false, true},
      {"started, switched off", 20, false, kReady, Running(3), 15.0, true, -1, false, true},
      {"running, the drive goes on", 5, true, kReady, Running(6), 15.0, true, 7, true, true},
      {"running, the drive finished", 5, true, kReady, Stopped(14), 15.0, true, 17, false, true},
      {"running, the drive stopped", 5, true, kReady, Stopped(3), 15.0, true, 18, false, true},
      {"running, leaving the window", 5, true, kReady, Running(6), 21.0, true, 18, false, true},
      {"running, switched off", 5, false, kReady, Running(6), 15.0, true, -1, false, true},
      {"running at the last state", 16, true, kReady, Running(15), 15.0, true, 16, true, true},
      {"finished stays", 17, true, kReady, 0, 15.0, false, 17, false, true},
      {"finished, switched off", 17, false, kReady, 0, 15.0, false, -1, false, true},
      {"stopped stays", 18, true, 0, 0, 0.0, false, 18, false, true},
      {"stopped, switched off", 18, false, 0, 0, 0.0, false, -1, false, true},
      {"another state changes nothing", 21, false, kReady, Running(3), 15.0, true, 21, true, true},
      {"another negative state changes nothing", -3, false, kReady, 0, 15.0, true, -3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    bool bDone = false;  // a task that ends early has skipped checks
    InTask([&] {
      Bench b;
      // The state is written directly, so a row does not depend on the transitions that would
      // normally lead to it. The same Stopped(14) word leaves state 20 waiting, since it may be a
      // leftover report, but ends state 5 as finished.
      b.p.m_lState = c.lState;
      b.p.m_bOn = c.bOn;
      b.Status(c.uwSercos, c.uwOrim);
      // Bit 7 shares the word with the drive's other bits: they stay.
      b.d.m_wOrimControlWord = static_cast<uint16_t>(0x0011 | (c.bBit7Before ? kBit7 : 0));
      b.p.Cycle(c.dRefPos);
      EXPECT_EQ(b.p.m_lState, c.lWant);
      EXPECT_EQ(b.d.m_wOrimControlWord, static_cast<uint16_t>(0x0011 | (c.bBit7After ? kBit7 : 0)));
      EXPECT_EQ(b.d.m_bEnableTorqueProfile, c.bEnableAfter);
      EXPECT_EQ(b.p.m_dProfileLowLimit, 10.0);
      EXPECT_EQ(b.p.m_dProfileHighLimit, 20.0);
      bDone = true;
    });
    EXPECT_TRUE(bDone);
  }
}

TEST(DriveTorqueProfile, IecOperationsAreNotAvailableAndChangeNothing) {
  InTask([] {
    // Both values of the switch are needed: an On that worked would show with false, an Off that
    // worked with true.
    for (bool bOn : {false, true}) {
      Bench b;
      b.p.m_bOn = bOn;
      b.p.m_lState = 5;
      DRIVE_ORIM_TORQUE_PROFILE_POINT pt{{1, 2}};
      // The limits passed, -1 and 1, differ from the 10 and 20 in place, so a call that stored
      // them before returning -80 would show below.
      EXPECT_EQ(b.p.TorqueProfile(1, &pt, -1.0, 1.0), -80);
      EXPECT_EQ(b.p.TorqueProfileLimit(-1.0, 1.0), -80);
      EXPECT_EQ(b.p.TorqueProfileOn(), -80);
      EXPECT_EQ(b.p.TorqueProfileOff(), -80);
      EXPECT_EQ(b.p.TorqueProfileState(), -80);
      EXPECT_EQ(b.p.m_bOn, bOn);
      EXPECT_EQ(b.p.m_lState, 5);
      EXPECT_EQ(b.p.m_dProfileLowLimit, 10.0);
      EXPECT_EQ(b.p.m_dProfileHighLimit, 20.0);
      EXPECT_EQ(pt.aulWord[0], 1u);
      EXPECT_TRUE(b.d.m_bEnableTorqueProfile);
    }
  });
}

// The reset is the drive's: a profile left running is off afterwards, and
// its first cycle switches the drive's profile enable off.
TEST(DriveTorqueProfile, ResetThenTheFirstCycleSwitchesTheDriveOff) {
  InTask([] {
    Bench b;
    b.p.m_bOn = true;
    b.p.m_lState = 7;
    b.p.m_dPointPosition[15] = 3.0;
    b.p.m_SCD_TorqueProfil[0] = 9;
    // The drive resets the profile through this pointer, so it must be set before ReInitMembers.
    // It is taken away again right after, because in Bench the profile is destroyed before the
    // drive.
    b.d.m_pTorqueProfile = &b.p;
    b.d.ReInitMembers();
    b.d.m_pTorqueProfile = nullptr;
    EXPECT_FALSE(b.p.m_bOn);
    EXPECT_EQ(b.p.m_lState, -1);
    EXPECT_EQ(b.p.m_dProfileLowLimit, -999999.999);
    EXPECT_EQ(b.p.m_dProfileHighLimit, 999999.999);
    for (double d : b.p.m_dPointPosition) EXPECT_EQ(d, 0.0);
    for (uint32_t ul : b.p.m_SCD_TorqueProfil) EXPECT_EQ(ul, 0u);
    // Enabled again by hand, so that the false seen after Cycle comes from the cycle and not from
    // the reset.
    b.d.SetEnableTorqueProfile(true);
    b.p.Cycle(0.0);
    EXPECT_FALSE(b.d.m_bEnableTorqueProfile);
    EXPECT_EQ(b.p.m_lState, -1);
  });
}

TEST(DriveTorqueProfile, ReInitWritesTheProfileFromFirmware1190) {
  struct Sent {
    uint32_t ulIdn;
    CL_DriveOrim::S_DriveServiceData::E_Kind eKind;
    std::vector<uint8_t> bytes;
  };
  // Static because the hook below is a plain function pointer: the lambda cannot capture, but it
  // can use a static local. As the list outlives the test, it is cleared for each firmware
  // version.
  static std::vector<Sent> s_sent;
  auto* pfnOld = CL_DriveOrim::m_pfnServiceData;
  CL_DriveOrim::m_pfnServiceData = [](CL_DriveOrim*, CL_DriveOrim::S_DriveServiceData& rst) -> int32_t {
    const uint8_t* puc = static_cast<const uint8_t*>(rst.pData);
    // The bytes are copied during the call, so the later comparison does not depend on how long
    // pData stays valid.
    s_sent.push_back({rst.ulIdn, rst.eKind, {puc, puc + rst.uwLength}});
    // An unusual result that must come back unchanged from TorqueProfileReInit.
    return -7;
  };
  for (int32_t lFW : {1189, 1190}) {
    SCOPED_TRACE(lFW);
    s_sent.clear();
    InTask([&] {
      Bench b;
      b.d.m_lFWVersion = lFW;
      // Each word gets its own value, from 0x01010101 up to 0x10101010, so a missing or swapped
      // word shows in the comparison.
      for (int i = 0; i < 16; i++) b.p.m_SCD_TorqueProfil[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
      const int32_t l = b.p.TorqueProfileReInit();
      if (lFW < 1190) {
        EXPECT_EQ(l, 0);
        EXPECT_TRUE(s_sent.empty());
      } else {
        EXPECT_EQ(l, -7);
        // Ends the lambda if nothing was sent, since the lines below index the first entry. The
        // hook is still put back after the loop.
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(s_sent[0].ulIdn, 0x8000u + 29);
        EXPECT_EQ(s_sent[0].eKind, CL_DriveOrim::S_DriveServiceData::WRITE);
        // The whole array goes out in one write: 16 words of 4 bytes.
        ASSERT_EQ(s_sent[0].bytes.size(), 64u);
        EXPECT_EQ(std::memcmp(s_sent[0].bytes.data(), b.p.m_SCD_TorqueProfil, 64), 0);
      }
    });
  }
  CL_DriveOrim::m_pfnServiceData = pfnOld;
}

// The third word guards the end: one point is two words, and clearing more would destroy the 7. A
// null list is accepted and also returns true.
TEST(DriveTorqueProfile, ListInitClearsTheFirstTwoWords) {
  uint32_t aul[3] = {5, 6, 7};
  auto* pPoint = reinterpret_cast<DRIVE_ORIM_TORQUE_PROFILE_POINT*>(aul);
  EXPECT_TRUE(CL_DriveOrimTorqueProfile::TorqueProfileListInit(pPoint, true));
  EXPECT_EQ(aul[0], 0u);
  EXPECT_EQ(aul[1], 0u);
  EXPECT_EQ(aul[2], 7u);
  EXPECT_TRUE(CL_DriveOrimTorqueProfile::TorqueProfileListInit(nullptr, false));
}

}  // namespace
