// The drive's cyclic words without bus: the test sets the AT words of the
// receive image, reads the MDT words of the send image and calls the
// cycle in the real-time order, read then write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "AxisSm.h"
#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "TestIecPouCallContr.h"
#include "DriveOrimTorqueProfile.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// These tests drive the cyclic half of a drive object with no master behind it. A test fills the
// receive image and the reference position, runs one read and one write, then compares the send
// image and the drive's internal values with hand-computed numbers. State carries over from cycle
// to cycle (previous positions, range offsets, velocities), so the step tables are sequences and
// their rows depend on the order. Nearly all drive work runs inside the host's task through the
// wrapper here, and most tests build their drive there anew.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// Replaces the drive's simulation step by a counter, so a test can see whether the cycle asked for
// it, and no simulated motion alters the receive image behind the test's back.
class CycDrive : public TestDrive {
 public:
  void VirtualDevice() override { ++m_iVirtual; }
  int m_iVirtual = 0;
};

// Stands in for a torque profile: it counts the calls and keeps the last reference passed, without
// computing a torque.
class CountingProfile : public CL_DriveOrimTorqueProfile {
 public:
  CountingProfile() : CL_DriveOrimTorqueProfile(nullptr) {}
  void Cycle(double dRefPos) override {
    ++m_iCalls;
    m_dLast = dRefPos;
  }
  int m_iCalls = 0;
  double m_dLast = 0.0;
};

// Word i lies at byte 2 * i of the image. The copy through memcpy avoids reading the byte array
// through a pointer of another type.
uint16_t Mdt(const CL_DriveOrim& d, int i) {
  uint16_t uw;
  std::memcpy(&uw, &d.m_SendImage.aucData[2 * i], sizeof uw);
  return uw;
}

uint16_t At(const CL_DriveOrim& d, int i) {
  uint16_t uw;
  std::memcpy(&uw, &d.m_ReceiveImage.aucData[2 * i], sizeof uw);
  return uw;
}

// Word 1 is the high half and word 0 the low half. Joining them unsigned keeps the shift defined
// when the top bit is set; the cast then brings back the sign.
int32_t MdtPosition(const CL_DriveOrim& d) { return static_cast<int32_t>(uint32_t{Mdt(d, 1)} << 16 | Mdt(d, 0)); }

// Inverse of MdtPosition on the receive side: low word first. For example -2 is 0xFFFFFFFE and
// becomes the words 0xFFFE and 0xFFFF. The shift is done unsigned so that no sign bits are drawn
// in.
void SetAtPosition(CL_DriveOrim& d, int32_t l) {
  const uint16_t auw[2] = {static_cast<uint16_t>(l), static_cast<uint16_t>(static_cast<uint32_t>(l) >> 16)};
  std::memcpy(d.m_ReceiveImage.aucData, auw, sizeof auw);
}

// An AT position set before the call is seen by this cycle's read, while AT words that the write
// half produces are seen only by the next cycle's read.
void Cycle(CL_DriveOrim& d) {
  d.CycleRead();
  d.CycleWrite();
}

// An active drive on an axis in state lState.
struct ActiveDrive {
  // The default state 3 is one in which the internal acceleration word is sent; with state 2 it
  // stays 0, so tests of that word depend on this argument.
  explicit ActiveDrive(int32_t lState = 3) {
    sm.m_eState = static_cast<E_AxisState>(lState);
    axis.m_pAxisSm = &sm;
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
  }
  // The drive is declared last and so destroyed first, while the axis and the state machine it was
  // set up with still exist.
  CL_AxisSm sm;
  TestAxis axis;
  CycDrive d;
};

// Both powers of two, like all whole numbers of this size, are exact in a double, so the wrap
// tests can compare for equality without a tolerance.
constexpr double k2p31 = 2147483648.0;
constexpr double k2p32 = 4294967296.0;

// ---------------------------------------------------------------------
// The acceleration word.

TEST(DriveCyclicAcceleration, SecondDifferenceSaturatesWithBitZero) {
  InTask([] {
    // The cycle time divides twice. The step from 0 to 100 gives a difference of 100 / 2 = 50 and
    // a word of (50 - 0) / 2 = 25; standing still afterwards gives (0 - 50) / 2 = -25.
    CycleTime t(2);
    ActiveDrive a;
    CycDrive& d = a.d;
    // Internal mode rewrites bit 0 every cycle, a trace start included.
    d.SetTraceStart();
    // The jump to 200100 gives a difference of 100000 and an acceleration of 50000, above 32767,
    // so the word stops at 0x7FFF. The next cycle gives -50000 and stops at 0x8000. Bit 0 marks
    // just these two cycles.
    struct Step {
      double dRef;
      int32_t lRefDiff;
      uint16_t uwWord2;
      bool bBit0;
      int32_t lPosWords;  // the previous cycle's reference
    } aSteps[] = {
        {0, 0, 0, false, 0},
        {0, 0, 0, false, 0},
        {100, 50, 25, false, 0},
        {100, 0, static_cast<uint16_t>(-25), false, 100},
        {200100, 100000, 0x7FFF, true, 100},
        {200100, 0, 0x8000, true, 200100},
        {200100, 0, 0, false, 200100},
    };
    int n = 0;
    for (const Step& s : aSteps) {
      SCOPED_TRACE(n++);
      d.m_dRefPos = s.dRef;
      Cycle(d);
      EXPECT_EQ(d.m_lRefDiff, s.lRefDiff);
      EXPECT_EQ(Mdt(d, 2), s.uwWord2);
      EXPECT_EQ((Mdt(d, 3) & 1) != 0, s.bBit0);
      EXPECT_EQ(MdtPosition(d), s.lPosWords);
      // Entry 0 is the current reference and entry 1 the one before it; in internal mode the
      // position words carry entry 1.
      EXPECT_EQ(d.m_lRefPosition[1], s.lPosWords);
    }
  });
}

TEST(DriveCyclicAcceleration, ZeroUpToPowerReadyAndWithoutAxis) {
  // Both variants must give a zero word: an axis whose state is too low, and no axis to ask for a
  // state.
  for (bool bAxis : {true, false}) {
    SCOPED_TRACE(bAxis ? "axis in state 2" : "no axis");
    InTask([&] {
      CycleTime t(1);
      ActiveDrive a(2);
      CycDrive& d = a.d;
      // A second Init takes away the axis that ActiveDrive set.
      if (!bAxis) d.Init(nullptr);
      // With a cycle time of 1, the references 0, 1000, 50000 have a second difference of 48000,
      // which would saturate the word if it were sent. The position words still follow, one cycle
      // late.
      const double adRef[] = {0, 1000, 50000, 50000, 3};
      double dPrev = 0.0;
      for (double dRef : adRef) {
        d.m_dRefPos = dRef;
        Cycle(d);
        EXPECT_EQ(d.m_lRefAccWord, 0);
        EXPECT_EQ(Mdt(d, 2), 0);
        EXPECT_EQ(MdtPosition(d), static_cast<int32_t>(dPrev));
        dPrev = dRef;
      }
    });
  }
}

TEST(DriveCyclicAcceleration, ExternalModeSendsTheCurrentPositionAndLeavesBitZero) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
    // Wider than 16 bits on purpose: external mode sends the low 16 bits, 0x2345, without
    // saturating, and leaves the value itself unchanged.
    d.m_lRefAccWord = 0x12345;
    d.SetTraceStart();
    d.m_dRefPos = 70000;
    Cycle(d);
    EXPECT_EQ(MdtPosition(d), 70000);
    EXPECT_EQ(Mdt(d, 2), 0x2345);
    EXPECT_EQ(Mdt(d, 3) & 1, 1);
    d.m_dRefPos = -5;
    // In external mode bit 0 belongs to the trace start calls, so it must stay set through the
    // first cycle and go out cleared in this one.
    d.ResetTraceStart();
    Cycle(d);
    EXPECT_EQ(MdtPosition(d), -5);
    EXPECT_EQ(Mdt(d, 3) & 1, 0);
    EXPECT_EQ(d.m_lRefAccWord, 0x12345);
  });
}

// ---------------------------------------------------------------------
// 32-bit wrap of the increments, one unit per increment.

TEST(DriveCyclicWrap, ReferenceCrossingTheRangeMovesTheOffset) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
    // The offset is what must be added to the reference to land in the 32-bit range: 2^31 - 2^32 =
    // -2^31. It depends on the range and not on the size of the step, as the first row shows: a
    // step from 0 to 2^31 - 1 needs no offset.
    struct Step {
      double dRef;
      int32_t lIncr;
      double dRefOffset;
    } aSteps[] = {
        {k2p31 - 1, 2147483647, 0},
        {k2p31, std::numeric_limits<int32_t>::min(), -k2p32},
        {k2p31 + 1, -2147483647, -k2p32},
        // Back below the range, then below its lower end: the offset returns and drops again.
        {k2p31 - 2, 2147483646, 0},
        {-k2p31 - 1, 2147483647, k2p32},
    };
    for (const Step& s : aSteps) {
      SCOPED_TRACE(s.dRef);
      d.m_dRefPos = s.dRef;
      Cycle(d);
      EXPECT_EQ(d.m_lRefPosition[0], s.lIncr);
      EXPECT_EQ(MdtPosition(d), s.lIncr);
      EXPECT_EQ(d.m_dRefOffset, s.dRefOffset);
    }
    // The 24.8 velocity of the wraps stays the step's.
    d.m_dRefPos = -k2p31 - 2;
    Cycle(d);
    EXPECT_EQ(d.m_lMechRefVelocity24_8, -256);
  });
}

TEST(DriveCyclicWrap, ActualWrapKeepsTheMechanicalPositionContinuous) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    // The counter steps from its highest to its lowest value as one increment up, so 2^32 is added
    // from there on: -2^31 + 2^32 = 2^31. Stepping back over the same edge takes it away again,
    // and the last rows repeat the crossing to show that nothing accumulates.
    struct Step {
      int32_t lAt;
      double dMechPos;
    } aSteps[] = {
        {2147483647, 2147483647.0},
        {std::numeric_limits<int32_t>::min(), k2p31},
        {-2147483647, k2p31 + 1},
        {2147483646, k2p31 - 2},
        {std::numeric_limits<int32_t>::min(), k2p31},
        {2147483646, k2p31 - 2},
    };
    int n = 0;
    for (const Step& s : aSteps) {
      SCOPED_TRACE(n++);
      SetAtPosition(d, s.lAt);
      // Taken before the read, which moves entry 0 to entry 1.
      const int32_t lOld = d.m_lPosition[0];
      d.CycleRead();
      EXPECT_EQ(d.m_lPosition[0], s.lAt);
      EXPECT_EQ(d.m_lPosition[1], lOld);
      // The difference is taken modulo 2^32, so the velocity is right across the edge without
      // regard to the offset.
      EXPECT_EQ(d.m_lMechVelocity24_8,
                static_cast<int32_t>((static_cast<uint32_t>(s.lAt) - static_cast<uint32_t>(lOld)) << 8));
      EXPECT_EQ(d.m_dMechPos, s.dMechPos);
      EXPECT_EQ(d.m_dPosition, s.dMechPos);
      EXPECT_EQ(d.m_lVelocity24_8, d.m_lMechVelocity24_8);
    }
  });
}

TEST(DriveCyclicWrap, ActualStepOfExactlyHalfTheRangeIsNoWrap) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    // From -2^30 to 2^30 is a step of exactly 2^31, which could be read in either direction. The
    // rule kept here is that a wrap needs a step larger than half the range.
    SetAtPosition(d, -(1 << 30));
    d.CycleRead();
    SetAtPosition(d, 1 << 30);
    d.CycleRead();
    EXPECT_EQ(d.m_dOffset, 0.0);
    EXPECT_EQ(d.m_dMechPos, 1073741824.0);
    // One more increment is a wrap downward.
    SetAtPosition(d, -(1 << 30) - 1);
    d.CycleRead();
    EXPECT_EQ(d.m_dOffset, k2p32);
    EXPECT_EQ(d.m_dMechPos, 3221225471.0);
  });
}

// ---------------------------------------------------------------------
// Position setting does not move what goes to the drive.

TEST(DriveCyclicNoJump, PositionSettingKeepsTheMdtWords) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    CL_PhaseSg& sg = a.axis.m_YOffsetSg;
    d.m_bYOffsetEnable = true;
    sg.m_bEnable = true;
    sg.m_lState = CL_PhaseSg::STATE_STARTED;
    // The started offset movement adds its position of 2.0 to the reference of 1000, hence the
    // 1002 expected below.
    sg.m_dPosition = 2.0;
    sg.m_dRefPos = 7.0;
    d.m_dRefPos = 1000.0;
    // Several cycles are needed to settle: the position words lag by one cycle, and a step in the
    // reference still shows in the second difference one cycle later.
    for (int i = 0; i < 4; i++) Cycle(d);
    const uint16_t auwBefore[3] = {Mdt(d, 0), Mdt(d, 1), Mdt(d, 2)};
    ASSERT_EQ(MdtPosition(d), 1002);
    struct Case {
      const char* pcName;
      void (*pfn)(CL_DriveOrim&);
    } aCases[] = {
        {"SetPosRel(10)", [](CL_DriveOrim& r) { r.SetPosRel(10); }},
        {"SetPosAbs(500)", [](CL_DriveOrim& r) { r.SetPosAbs(500); }},
        {"SetPosAbsPhase(5)", [](CL_DriveOrim& r) { r.SetPosAbsPhase(5); }},
        {"SetPosRelPhase(3)", [](CL_DriveOrim& r) { r.SetPosRelPhase(3); }},
    };
    // The shifts run one after the other on the same drive, so each starts from the result of the
    // last, and the words must still equal those from before the first.
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.pcName);
      c.pfn(d);
      Cycle(d);
      EXPECT_EQ(Mdt(d, 0), auwBefore[0]);
      EXPECT_EQ(Mdt(d, 1), auwBefore[1]);
      EXPECT_EQ(Mdt(d, 2), auwBefore[2]);
      EXPECT_EQ(d.m_lRefVelocity24_8, 0);
      EXPECT_EQ(d.m_lMechRefVelocity24_8, 0);
    }
  });
}

// ---------------------------------------------------------------------
// Slave types.

TEST(DriveCyclicSlaveType, DisabledTouchesNothing) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    d.m_dRefPos = 1234.0;
    SetAtPosition(d, 99);
    // One active cycle first, so that the values saved below are not just the initial ones and a
    // reset would be noticed as well.
    Cycle(d);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_DISABLED);
    d.m_dRefPos = 777777.0;
    SetAtPosition(d, 4444);
    // The new reference lies inside this window, so a cycle that still ran its write half would
    // set bit 2 of the control word.
    d.m_bOverload = true;
    d.m_dLowLimit = 0;
    d.m_dHighLimit = 1e9;
    S_SercosSlaveImage stSend, stReceive;
    std::memcpy(&stSend, &d.m_SendImage, sizeof stSend);
    std::memcpy(&stReceive, &d.m_ReceiveImage, sizeof stReceive);
    const int32_t alRef[5] = {d.m_lRefPosition[0], d.m_lRefPosition[1], d.m_lRefPosition[2], d.m_lRefPosition[3],
                              d.m_lRefPosition[4]};
    const double dMechPos = d.m_dMechPos, dMechRefPos = d.m_dMechRefPos, dRefPosOld = d.m_dRefPosOld;
    const int32_t lPos = d.m_lPosition[0], lVel = d.m_lMechVelocity24_8, lRefVel = d.m_lRefVelocity24_8;
    const uint16_t uwOrim = d.m_wOrimControlWord;
    const int iVirtual = d.m_iVirtual;
    for (int i = 0; i < 3; i++) Cycle(d);
    EXPECT_EQ(std::memcmp(&stSend, &d.m_SendImage, sizeof stSend), 0);
    EXPECT_EQ(std::memcmp(&stReceive, &d.m_ReceiveImage, sizeof stReceive), 0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(d.m_lRefPosition[i], alRef[i]) << i;
    EXPECT_EQ(d.m_dMechPos, dMechPos);
    EXPECT_EQ(d.m_dMechRefPos, dMechRefPos);
    EXPECT_EQ(d.m_dRefPosOld, dRefPosOld);
    EXPECT_EQ(d.m_lPosition[0], lPos);
    EXPECT_EQ(d.m_lMechVelocity24_8, lVel);
    EXPECT_EQ(d.m_lRefVelocity24_8, lRefVel);
    EXPECT_EQ(d.m_wOrimControlWord, uwOrim);
    EXPECT_EQ(d.m_iVirtual, iVirtual);
  });
}

TEST(DriveCyclicSlaveType, WhoIsSimulated) {
  // Slaves of type virtual and none are simulated whatever the parameter type. An active slave is
  // simulated for the parameter types 1 to 3 and not for 0, 4 and 7.
  struct Case {
    int32_t lSlaveType;
    int32_t lParType;
    bool bVirtual;
  } aCases[] = {
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 0, true},  {CL_SercosSlave::SLAVETYPE_NONE, 7, true},
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 1, true},   {CL_SercosSlave::SLAVETYPE_ACTIVE, 2, true},
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 3, true},   {CL_SercosSlave::SLAVETYPE_ACTIVE, 0, false},
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 4, false},  {CL_SercosSlave::SLAVETYPE_ACTIVE, 7, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lSlaveType << "/" << c.lParType);
    InTask([&] {
      ActiveDrive a;
      CycDrive& d = a.d;
      d.SetSlaveType(c.lSlaveType);
      d.m_ParType = c.lParType;
      // External mode puts the current reference into the position words, so the AT words can be
      // compared within the same cycle.
      d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
      d.m_dRefPos = 300000.0;
      d.CycleRead();
      EXPECT_EQ(d.m_iVirtual, c.bVirtual ? 1 : 0);
      d.CycleWrite();
      // Off the bus the AT position is this cycle's MDT position.
      if (c.lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) {
        EXPECT_EQ(At(d, 0), Mdt(d, 0));
        EXPECT_EQ(At(d, 1), Mdt(d, 1));
        if (c.lSlaveType == CL_SercosSlave::SLAVETYPE_VIRTUAL) {
          // The write half has looped the position back, so the next read finds 300000, sent as
          // the words 0x93E0 and 0x0004.
          d.CycleRead();
          EXPECT_EQ(d.m_lPosition[0], 300000);
        }
      } else {
        // For an active slave the AT words come from the bus, so the write half must leave them as
        // they are, even where the drive asked for simulation.
        EXPECT_EQ(At(d, 0), 0);
        EXPECT_EQ(At(d, 1), 0);
      }
    });
  }
}

// ---------------------------------------------------------------------
// Velocities and the position record.

TEST(DriveCyclicVelocity, ActualVelocityWrapsAt32Bits) {
  // In 24.8 format one increment is 256, so 10 increments are 2560. A step of 0x01000000 shifted
  // by 8 bits is 2^32 and leaves 0; half of it is 2^31 and reads as the lowest negative number.
  struct Case {
    int32_t lOld, lNew, lVel;
  } aCases[] = {
      {0, 10, 2560},
      {-5, 5, 2560},
      {10, 0, -2560},
      {2147483647, std::numeric_limits<int32_t>::min(), 256},
      {0, 0x01000000, 0},
      {0, 0x00800000, std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lOld << " -> " << c.lNew);
    InTask([&] {
      ActiveDrive a;
      CycDrive& d = a.d;
      SetAtPosition(d, c.lOld);
      d.CycleRead();
      SetAtPosition(d, c.lNew);
      d.CycleRead();
      EXPECT_EQ(d.m_lMechVelocity24_8, c.lVel);
    });
  }
}

// A fixed, easily recognised time stamp that the record must carry unchanged.
uint32_t ClockBegin() { return 0xC0FFEE01u; }

TEST(DriveCyclicVelocity, ReferenceVelocityAccelerationAndTheRecord) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    d.m_dUnitsSecPerIncrCyc = 1000.0;
    d.m_dIncr2Unit = 1000.0;
    // The clock hook is a static member shared by all drives, so it is set back to null at the end
    // of this test.
    CL_DriveOrim::m_pfnCycleClockBegin = &ClockBegin;
    d.m_PosVelXchg.SetUserEnable(true);
    // Constant acceleration: 2 increments per cycle².
    const double adRef[] = {0, 1, 4, 9, 16};
    // The reference steps are 1, 3, 5 and 7 increments, times 256. Their differences of 2 give the
    // acceleration of 512, which holds from the third cycle on, when two real steps exist.
    const int32_t alVel[] = {0, 256, 768, 1280, 1792};
    for (int n = 0; n < 5; n++) {
      SCOPED_TRACE(n);
      d.m_dRefPos = adRef[n];
      SetAtPosition(d, static_cast<int32_t>(adRef[n]));
      Cycle(d);
      EXPECT_EQ(d.m_lRefVelocity24_8, alVel[n]);
      EXPECT_EQ(d.m_lMechRefVelocity24_8, alVel[n]);
      if (n >= 2) { EXPECT_EQ(d.m_lRefAcceleration24_8, 512); }
      tPOS_VEL_TSC st{};
      d.m_PosVelXchg.Get(st);
      EXPECT_EQ(st.dRefVelocity, (n > 0 ? adRef[n] - adRef[n - 1] : 0.0) * 1000.0);
      EXPECT_EQ(st.dMechRefPos, d.m_dMechRefPos);
      EXPECT_EQ(st.dShaftMechRefPos, d.m_dShaftMechRefPos);
      EXPECT_EQ(st.dMechPos, adRef[n]);
      EXPECT_EQ(st.dShaftMechPos, d.m_dShaftMechPos);
      // The 24.8 velocity is brought back to increments per cycle by 256 and then scaled: 768
      // gives 3 * 1000 = 3000.
      EXPECT_EQ(st.dMechVelocity, alVel[n] * 1000.0 / 256.0);
      EXPECT_EQ(st.ulTsc, 0xC0FFEE01u);
    }
    // Disabled: the last record stays.
    d.m_PosVelXchg.SetUserEnable(false);
    // The marker is a value this cycle would not produce, so finding it again proves that the
    // cycle wrote no record.
    tPOS_VEL_TSC stMark{};
    stMark.dMechRefPos = -42.0;
    d.m_PosVelXchg.Put(stMark);
    d.m_dRefPos = 30;
    Cycle(d);
    tPOS_VEL_TSC st{};
    d.m_PosVelXchg.Get(st);
    EXPECT_EQ(st.dMechRefPos, -42.0);
    CL_DriveOrim::m_pfnCycleClockBegin = nullptr;
  });
}

TEST(DriveCyclicShaft, ReferenceExtrapolatesFromTwoCyclesBack) {
  InTask([] {
    CycleTime t(1);
    ActiveDrive a;
    CycDrive& d = a.d;
    d.m_dUnitsSecPerIncrCyc = 1000.0;
    // Without an extrapolation set, the shaft reference equals the mechanical one. These cycles
    // also fill the history with a steady speed of one increment per cycle.
    for (int n = 0; n < 8; n++) {
      d.m_dRefPos = n;
      Cycle(d);
      EXPECT_EQ(d.m_dShaftMechRefPos, d.m_dMechRefPos) << n;
    }
    // One increment per cycle is 1000 units per second here, so -0.0009 s makes -0.9. Added to the
    // position two cycles back, n - 2, that gives n - 2.9.
    d.m_dShaftRefExtrapolation = -0.0009;
    for (int n = 8; n < 14; n++) {
      d.m_dRefPos = n;
      Cycle(d);
      EXPECT_NEAR(d.m_dShaftMechRefPos, n - 2.9, 1e-9) << n;
    }
  });
}

// ---------------------------------------------------------------------
// ORIM control word.

TEST(DriveCyclicOrim, OverloadWindowInclusive) {
  // Both limits belong to the window. A reference that is no number fails every comparison and so
  // counts as outside.
  struct Case {
    bool bOverload;
    double dRef;
    bool bBit2;
  } aCases[] = {
      {true, 9.999, false}, {true, 10, true},     {true, 15, true},  {true, 20, true},
      {true, 20.001, false}, {false, 15, false}, {true, std::nan(""), false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.bOverload << " " << c.dRef);
    InTask([&] {
      ActiveDrive a;
      CycDrive& d = a.d;
      d.m_bOverload = c.bOverload;
      d.m_dLowLimit = 10;
      d.m_dHighLimit = 20;
      // The cycle writes the bit both ways.
      if (c.bBit2) d.ResetOrimControlWordBits(0x0004);
      else d.SetOrimControlWordBits(0x0004);
      d.m_dRefPos = c.dRef;
      Cycle(d);
      EXPECT_EQ((d.m_wOrimControlWord & 4) != 0, c.bBit2);
      EXPECT_EQ((Mdt(d, 3) & 4) != 0, c.bBit2);
    });
  }
}

TEST(DriveCyclicOrim, BitsWordsAndTorqueProfile) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    // Internal mode rewrites bit 0 in each cycle; external mode leaves the control word to the
    // calls tested here.
    d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
    // Setting ORs and resetting masks: 0x0090 with 0x0010 stays 0x0090, without 0x0080 it is
    // 0x0010, and the trace start adds bit 0 to make 0x0011.
    d.SetOrimControlWordBits(0x0090);
    d.SetOrimControlWordBits(0x0010);
    d.ResetOrimControlWordBits(0x0080);
    d.SetTraceStart();
    EXPECT_EQ(d.m_wOrimControlWord, 0x0011);
    d.ResetTraceStart();
    EXPECT_EQ(d.m_wOrimControlWord, 0x0010);
    // The four MDT words lie one after the other from word 0.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(d.GetMdtCyclicDataRef()), d.m_SendImage.aucData);
    CountingProfile profile;
    d.m_pTorqueProfile = &profile;
    d.m_dRefPos = 12.5;
    Cycle(d);
    // A profile alone is not enough; it is called only once the enable flag is set too.
    EXPECT_EQ(profile.m_iCalls, 0);
    EXPECT_EQ(d.GetMdtCyclicDataRef()[3], 0x0010);
    d.m_bEnableTorqueProfile = true;
    Cycle(d);
    EXPECT_EQ(profile.m_iCalls, 1);
    EXPECT_EQ(profile.m_dLast, 12.5);
    // The flag stays on while the pointer is null, and the cycle has to pass over the call. It
    // also means the drive no longer points to the profile when that goes out of scope.
    d.m_pTorqueProfile = nullptr;
    Cycle(d);
    // AT word 2 is the drive's signal word.
    const uint16_t uwSignal = 0x3E0A;
    std::memcpy(&d.m_ReceiveImage.aucData[4], &uwSignal, 2);
    EXPECT_EQ(d.GetSignalStatusWord(), 0x3E0A);
  });
}

TEST(DriveCyclicOrim, DataTypeAndDeviceWords) {
  InTask([] {
    TestAxis axis;
    CycDrive d;
    d.Init(&axis);
    d.m_wRT_DriveDataType = 7;
    int16_t w = -1;
    EXPECT_EQ(d.GetRtDriveDataType(0, &w), 0);
    EXPECT_EQ(w, 7);
    // Recording is on only for the failing call, so the name and the result read back below are
    // those of that call. The switch is static and must be turned off again for later tests.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    w = -1;
    EXPECT_EQ(d.GetRtDriveDataType(1, &w), -3);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    // A refused index leaves the output variable untouched.
    EXPECT_EQ(w, -1);
    ASSERT_NE(axis.GetLastIecPouName(), nullptr);
    EXPECT_STREQ(axis.GetLastIecPouName(), "GetRtDriveDataType");
    // An output the program left out is skipped.
    EXPECT_EQ(d.GetRtDriveDataType(0, nullptr), 0);
    EXPECT_EQ(d.GetRtDriveDataType(2, nullptr), -3);
    int32_t lRecorded = 0;
    ASSERT_EQ(axis.GetSizeOfLastIecPouReturn(), 4);
    std::memcpy(&lRecorded, axis.GetLastIecPouReturn(), 4);
    EXPECT_EQ(lRecorded, -3);
    // No Sercos III slave: 0.
    uint16_t uw = 0xFFFF;
    EXPECT_EQ(d.GetDeviceControlWord(&uw), 0);
    EXPECT_EQ(uw, 0);
    uw = 0xFFFF;
    EXPECT_EQ(d.GetDeviceStatusWord(&uw), 0);
    EXPECT_EQ(uw, 0);
  });
}

// ---------------------------------------------------------------------
// References the cycle cannot represent as they come.

TEST(DriveCyclicRange, FarAndNonFiniteReferencesGiveDefinedWords) {
  InTask([] {
    ActiveDrive a;
    CycDrive& d = a.d;
    d.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
    d.m_dRefPos = 100.0;
    Cycle(d);
    d.m_dRefPos = 1e10;
    Cycle(d);
    // 1e10 = 2 * 2^32 + 1410065408: two wraps at once.
    EXPECT_EQ(d.m_lRefPosition[0], 1410065408);
    EXPECT_EQ(MdtPosition(d), 1410065408);
    EXPECT_EQ(d.m_dRefOffset, -2 * k2p32);
    // The step is too large for 24.8, so the expected value is its low 32 bits: 9999999900 * 256 =
    // 2559999974400, which leaves 199465984 after 596 * 2^32.
    EXPECT_EQ(d.m_lRefVelocity24_8, static_cast<int32_t>(static_cast<uint32_t>(
                                        static_cast<uint64_t>((1e10 - 100.0) * 256.0))));
    // No number: the last position again, the 24.8 values as they were.
    const int32_t lVel = d.m_lRefVelocity24_8, lMechRefVel = d.m_lMechRefVelocity24_8, lPos = d.m_lRefPos24_8;
    const int32_t lAcc = d.m_lRefAcceleration24_8;
    for (double dBad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
      d.m_dRefPos = dBad;
      Cycle(d);
      EXPECT_EQ(d.m_lRefPosition[0], 1410065408);
      EXPECT_EQ(MdtPosition(d), 1410065408);
      EXPECT_EQ(d.m_lRefVelocity24_8, lVel);
      EXPECT_EQ(d.m_lMechRefVelocity24_8, lMechRefVel);
      EXPECT_EQ(d.m_lRefPos24_8, lPos);
      EXPECT_EQ(d.m_lRefAcceleration24_8, lAcc);
      EXPECT_EQ(d.m_dRefOffset, -2 * k2p32);
    }
    // Far below and beyond any 64-bit count: still within the words.
    for (double dFar : {-1e10, 1e300, -1e300}) {
      SCOPED_TRACE(dFar);
      d.m_dRefPos = dFar;
      Cycle(d);
      // An infinite offset would spoil every later cycle, because the offset is carried on from
      // one to the next.
      EXPECT_TRUE(std::isfinite(d.m_dRefOffset));
      EXPECT_EQ(MdtPosition(d), d.m_lRefPosition[0]);
    }
    // The huge references above may leave an arbitrary offset. Starting from 0 makes the expected
    // two wraps exact again.
    d.m_dRefOffset = 0.0;
    d.m_dRefPos = -1e10;
    Cycle(d);
    // -1e10 = -2 * 2^32 - 1410065408.
    EXPECT_EQ(d.m_lRefPosition[0], -1410065408);
    EXPECT_EQ(d.m_dRefOffset, 2 * k2p32);
  });
}

// The internal mode's acceleration word from references that jump by
// more than any word, or are no number: a saturated word carries bit 0,
// and the position words are always the last cycle's position.
TEST(DriveCyclicRange, InternalModeWordsOfAnyJumpAreSaturatedOrExact) {
  InTask([] {
    CycleTime t(2);
    ActiveDrive a;
    CycDrive& d = a.d;
    for (double dRef : {0.0, 1e10, std::nan(""), -1e300, std::numeric_limits<double>::infinity(), 1e300, 0.0, 5.0}) {
      SCOPED_TRACE(dRef);
      // Read before the cycle moves the history on; it is what the position words must carry next,
      // whatever the new reference is.
      const int32_t lSent = d.m_lRefPosition[0];
      d.m_dRefPos = dRef;
      Cycle(d);
      EXPECT_EQ(MdtPosition(d), lSent);
      EXPECT_TRUE(std::isfinite(d.m_dRefOffset));
      const int32_t lAcc = d.m_lRefAccWord;
      // The end values 32767 and -32768 still fit the word and do not count as saturated.
      const bool bSaturated = lAcc > 32767 || lAcc < -32768;
      EXPECT_EQ(Mdt(d, 2), lAcc > 32767 ? 0x7FFF : lAcc < -32768 ? 0x8000 : static_cast<uint16_t>(lAcc));
      EXPECT_EQ((Mdt(d, 3) & CL_DriveOrim::kOrimTraceStart) != 0, bSaturated);
    }
    // Back at 0 and then 5 increments: the words are exact again.
    EXPECT_EQ(d.m_lRefPosition[0], 5);
  });
}

}  // namespace
