// The generic drive's cyclic words without bus: the test sets the AT
// words of the receive image, reads the MDT words of the send image and
// calls the cycle in the real-time order, read then write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "DriveSercDrv.h"
#include "DriveTestDrive.h"
#include "Sercos3.h"
#include "kernelHost.h"

namespace {

// The body may capture locals by reference, as the tests read their results inside it; the
// callable is forwarded, so a temporary lambda needs no copy here.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

constexpr int32_t kLogAdr = 0x66010000;
constexpr uint32_t M = 524288;
// One modulo range of 524288 increments spans 360 units, so one increment is about 0.000687 units.
constexpr double kUnits = 360.0 / 524288.0;

class SercDrvAxis : public CL_Axis {
 public:
  SercDrvAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kLogAdr), kParTableSize, nullptr, 1) {}
  // The drive is a member of the test's struct and is destroyed before the axis. Both pointers are
  // cleared here because this body runs ahead of the base destructor, which would otherwise still
  // hold the address of a dead object.
  ~SercDrvAxis() override {
    m_pDriveOrim = nullptr;
    m_pSercosSlave = nullptr;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// A generic drive past its calculation, its position words placed behind
// other words of the lists (feedback at data word 3, command at 5).
struct Cyc {
  // The axis is declared before the drive, so it exists when the constructor links the two and
  // outlives the drive on the way out.
  SercDrvAxis axis;
  CL_DriveSercDrv d{kLogAdr};
  explicit Cyc(uint32_t ulModulo = M, double dUnits = kUnits) {
    axis.m_pSercosSlave = &d;
    axis.m_pDriveOrim = &d;
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    // The cycle acts on the position words only from a late enough parameter state; with
    // E_PAR_TYPE_DRIVE_DATA_READ, as tested below, it would leave them alone.
    d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
    d.m_ulModuloValue = ulModulo;
    d.m_uwConfigurationListATLength = d.m_uwConfigurationListMDTLength = 8;
    // An offset counts the data words in front of the position. Offset 2 puts the low word at data
    // word 3 and the high word at 4; the command offset 4 gives words 5 and 6.
    d.m_uwPosFeedbackValOffset = 2;
    d.m_uwPosCommandValOffset = 4;
    d.m_dUnitsPerIncr = d.m_dUnitsPerIncrDirection = dUnits;
  }
  // Data words count from 1, so word 5 is read from bytes 8 and 9. The copy by memcpy avoids
  // reading a byte array through a uint16_t pointer.
  uint16_t Mdt(int n) const {
    uint16_t uw;
    std::memcpy(&uw, &d.m_SendImage.aucData[2 * (n - 1)], sizeof uw);
    return uw;
  }
  uint16_t At(int n) const {
    uint16_t uw;
    std::memcpy(&uw, &d.m_ReceiveImage.aucData[2 * (n - 1)], sizeof uw);
    return uw;
  }
  // The high word is widened to 32 bits unsigned before the shift, so a set top bit does not
  // overflow an int. 524287 comes back from 0x0007 in word 6 and 0xFFFF in word 5.
  int32_t Command() const { return static_cast<int32_t>(uint32_t{Mdt(6)} << 16 | Mdt(5)); }
  void Feedback(int32_t l) {
    // Low word first, as Command() reads it. The value is made unsigned before the shift so that a
    // negative position splits into its plain bit pattern.
    const uint16_t auw[2] = {static_cast<uint16_t>(l), static_cast<uint16_t>(static_cast<uint32_t>(l) >> 16)};
    std::memcpy(&d.m_ReceiveImage.aucData[2 * 2], auw, sizeof auw);
  }
  // The reference that gives p increments with the reference offset as
  // it stands.
  void Reference(double p) { d.m_dRefPos = p * d.m_dUnitsPerIncrDirection - d.m_dRefOffset; }
};

// The table of the cyclic half, one row a behaviour.
TEST(DriveSercDrvCyclic, FeedbackCommandAndTheirRanges) {
  InTask([] {
    {
      SCOPED_TRACE("feedback over the modulo boundary");
      Cyc c;
      // The drive stood at 524000 in the cycle before.
      c.d.m_lPosition[0] = 524000;
      // The position preset above matters: from the initial 0, a first reading of 524000 would be
      // a step of more than half the range and would count as -288 with a moved offset.
      c.Feedback(524000);
      c.d.CycleRead();
      const double dBefore = c.d.m_dMechPos;
      EXPECT_EQ(c.d.m_dOffset, 0.0);
      c.Feedback(100);
      c.d.CycleRead();
      // The raw step from 524000 to 100 is -523900, more than half the range, so one range is
      // added: 524288 - 523900 = 388 increments, times 256 in the 24.8 format.
      EXPECT_EQ(c.d.m_lMechVelocity24_8, 388 * 256);
      EXPECT_EQ(c.d.m_lVelocity24_8, 388 * 256);
      EXPECT_DOUBLE_EQ(c.d.m_dOffset, 524288.0 * kUnits);
      EXPECT_NEAR(c.d.m_dMechPos - dBefore, 388 * kUnits, 1e-9);
      // And back down: the offset returns, the velocity is -388.
      c.Feedback(524000);
      c.d.CycleRead();
      EXPECT_EQ(c.d.m_lMechVelocity24_8, -388 * 256);
      EXPECT_DOUBLE_EQ(c.d.m_dOffset, 0.0);
      EXPECT_DOUBLE_EQ(c.d.m_dMechPos, dBefore);
      EXPECT_DOUBLE_EQ(c.d.m_dPosition, dBefore);
    }
    {
      SCOPED_TRACE("a jump of exactly half the range");
      Cyc c;
      c.Feedback(0);
      c.d.CycleRead();
      // Half the range is 262144. A step of exactly that size still counts as it stands; the step
      // of -262145 below is beyond it and turns into 524288 - 262145 = 262143 with the offset one
      // range up.
      c.Feedback(262144);
      c.d.CycleRead();
      EXPECT_EQ(c.d.m_lMechVelocity24_8, 262144 * 256);
      EXPECT_EQ(c.d.m_dOffset, 0.0);
      c.Feedback(262145);
      c.d.CycleRead();
      c.Feedback(0);
      c.d.CycleRead();
      EXPECT_EQ(c.d.m_lMechVelocity24_8, (524288 - 262145) * 256);
      EXPECT_DOUBLE_EQ(c.d.m_dOffset, 524288.0 * kUnits);
    }
    {
      SCOPED_TRACE("commands at and beyond the modulo range");
      // The words carry whole increments, cut toward zero: 524300.5 loses one range and leaves 12,
      // -0.5 becomes 0 without moving the offset, and -1.0 gains one range and becomes 524287.
      struct Row {
        double p;
        int32_t lWords;
        double dOffsetMoves;  // modulo ranges added to the reference offset
      } aRows[] = {{524300.5, 12, -1}, {-0.5, 0, 0}, {-1.0, 524287, 1}, {1000.25, 1000, 0}};
      for (const Row& r : aRows) {
        SCOPED_TRACE(r.p);
        // With one unit per increment the offset can be read directly in increments, one modulo
        // range being 524288.0.
        Cyc c(M, 1.0);
        c.Reference(r.p);
        c.d.CycleWrite();
        EXPECT_EQ(c.Command(), r.lWords);
        EXPECT_EQ(c.d.m_lRefPosition[0], r.lWords);
        EXPECT_DOUBLE_EQ(c.d.m_dRefOffset, r.dOffsetMoves * 524288.0);
      }
      // The modulo jump shows no velocity: 524287.5 then 524288.5.
      Cyc c(M, 1.0);
      c.Reference(524287.5);
      c.d.CycleWrite();
      c.Reference(524288.5);
      c.d.CycleWrite();
      EXPECT_EQ(c.Command(), 0);
      // The command words go from 524287 to 0. Taken over the boundary that is one increment,
      // hence 256, and not -524287.
      EXPECT_EQ(c.d.m_lMechRefVelocity24_8, 256);
    }
    {
      SCOPED_TRACE("without modulo the 32-bit wrap");
      // A modulo value of 0 stands for the full 32-bit range: 0x7FFFFFF0 to 0x80000010 is 32
      // increments upward although the signed value turns negative, and the offset makes up for it
      // with 2^32.
      Cyc c(0, 1.0);
      c.Feedback(0x7FFFFFF0);
      c.d.CycleRead();
      c.Feedback(static_cast<int32_t>(0x80000010u));
      c.d.CycleRead();
      EXPECT_EQ(c.d.m_lMechVelocity24_8, 32 * 256);
      EXPECT_DOUBLE_EQ(c.d.m_dOffset, 4294967296.0);
      EXPECT_DOUBLE_EQ(c.d.m_dMechPos, 2147483664.0);
      // A step of exactly 2^31 is none.
      Cyc e(0, 1.0);
      // Both steps here, 0 to INT32_MIN and back to 0, are exactly 2^31 in size, so neither moves
      // the offset.
      e.Feedback(INT32_MIN);
      e.d.CycleRead();
      e.Feedback(0);
      e.d.CycleRead();
      EXPECT_EQ(e.d.m_dOffset, 0.0);
      c.Reference(2147483648.0);
      c.d.CycleWrite();
      EXPECT_EQ(c.Command(), INT32_MIN);
      EXPECT_DOUBLE_EQ(c.d.m_dRefOffset, -4294967296.0);
      // The offset is -2^32 from the write before, and Reference() allows for it: m_dRefPos
      // becomes 2147483647. The sum lies one below INT32_MIN, so the range is added back and the
      // offset returns to 0.
      c.Reference(-2147483649.0);
      c.d.CycleWrite();
      EXPECT_EQ(c.Command(), INT32_MAX);
      EXPECT_DOUBLE_EQ(c.d.m_dRefOffset, 0.0);
    }
    {
      SCOPED_TRACE("before the calculation nothing moves");
      Cyc c;
      c.d.m_ParType = E_PAR_TYPE_DRIVE_DATA_READ;
      // The pattern fills the first ten data words, so a write to the command words 5 and 6 would
      // show.
      std::memset(c.d.m_SendImage.aucData, 0xAA, 20);
      const uint16_t uwConnection = c.d.m_SendImage.uwConnectionControl;
      c.Feedback(5000);
      c.Reference(3000);
      c.d.CycleRead();
      c.d.CycleWrite();
      EXPECT_EQ(c.Mdt(5), 0xAAAA);
      EXPECT_EQ(c.Mdt(6), 0xAAAA);
      EXPECT_EQ(c.d.m_SendImage.uwConnectionControl, uwConnection);
      EXPECT_EQ(c.d.m_lPosition[0], 0);
      EXPECT_EQ(c.d.m_dMechPos, 0.0);
      // Calculated: the slave's write toggles the connection's word.
      c.d.m_ParType = E_PAR_TYPE_CALCULATED;
      // Feedback and reference are still those set before; the parameter state alone decides that
      // they now take effect.
      c.d.CycleRead();
      c.d.CycleWrite();
      EXPECT_EQ(c.d.m_lPosition[0], 5000);
      EXPECT_EQ(c.Command(), 3000);
      EXPECT_NE(c.d.m_SendImage.uwConnectionControl, uwConnection);
    }
    {
      SCOPED_TRACE("a drive off the bus follows its command");
      Cyc c(M, 1.0);
      c.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
      for (double p : {10.0, 2000.0, 524290.0, 7.0}) {
        c.Reference(p);
        c.d.CycleRead();
        c.d.CycleWrite();
        // The write copies the command words into the AT words, and the next read picks them up.
        // The position therefore follows one cycle late, which is why the last command 7 needs
        // another read after the loop.
        EXPECT_EQ(c.At(3), c.Mdt(5));
        EXPECT_EQ(c.At(4), c.Mdt(6));
      }
      c.d.CycleRead();
      EXPECT_EQ(c.d.m_lPosition[0], 7);
    }
    {
      SCOPED_TRACE("the encoder position within the resolution");
      Cyc c;
      c.d.m_lPosition[0] = -1;
      c.d.m_ulFeedbackResolution = 524288;
      // The position is brought into 0 to resolution - 1 before scaling: -1 becomes 524287, and
      // 524293 becomes 5.
      EXPECT_DOUBLE_EQ(c.d.GetEncoderPositionValue(), 524287 * kUnits);
      c.d.m_lPosition[0] = 524288 + 5;
      EXPECT_DOUBLE_EQ(c.d.GetEncoderPositionValue(), 5 * kUnits);
    }
  });
}

// A reference no drive can take (NaN, beyond 64 bits) keeps the command
// words and the 24.8 values of the previous cycle; the next good one goes
// on from there.
TEST(DriveSercDrvCyclic, ABadReferenceKeepsThePreviousCommand) {
  InTask([] {
    for (uint32_t ulModulo : {M, 0u}) {
      for (double dBad : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300,
                          std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(testing::Message() << dBad << " M=" << ulModulo);
        Cyc c(ulModulo, 1.0);
        // Two good writes come first so that the velocity is 10 increments and not 0; otherwise a
        // kept value could not be told from a cleared one.
        c.Reference(100.0);
        c.d.CycleWrite();
        c.Reference(110.0);
        c.d.CycleWrite();
        const int32_t lPos24 = c.d.m_lRefPos24_8;
        const int32_t lVel = c.d.m_lMechRefVelocity24_8;
        const int32_t lRefVel = c.d.m_lRefVelocity24_8;
        // Set directly, because Reference() would mix the bad value with the scaling and the
        // offset.
        c.d.m_dRefPos = dBad;
        c.d.CycleWrite();
        EXPECT_EQ(c.Command(), 110);
        EXPECT_EQ(c.d.m_lRefPosition[0], 110);
        EXPECT_EQ(c.d.m_lRefPos24_8, lPos24);
        EXPECT_EQ(c.d.m_lMechRefVelocity24_8, lVel);
        EXPECT_EQ(c.d.m_lRefVelocity24_8, lRefVel);
        EXPECT_EQ(c.d.m_dRefOffset, 0.0);
        c.Reference(120.0);
        c.d.CycleWrite();
        EXPECT_EQ(c.Command(), 120);
        // The step is taken from the last good command: 120 - 110 = 10, as if the bad cycle had
        // not been.
        EXPECT_EQ(c.d.m_lMechRefVelocity24_8, 10 * 256);
      }
    }
  });
}

TEST(DriveSercDrvCyclic, VirtualDeviceByPhaseAndControlWord) {
  InTask([] {
    // The rows reach the master through g_pSercos3, so it is made before the loop. Each row's
    // drive ends with its pass of the loop and is gone when the master is deleted.
    CL_Sercos3* pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
    // The control word counts in phase 4 alone: 0xE000 gives nothing in phase 2. In phase 4,
    // 0xFFFF acts like 0xE000, while 0xC000, with one of those three bits missing, acts like 0.
    struct Row {
      int32_t lPhase;
      uint16_t uwControl;
      uint16_t uwStatus;
      int16_t wState;
    } aRows[] = {
        {2, 0xE000, 0x0000, 0x0001}, {3, 0x0000, 0x0000, 0x0001}, {4, 0xE000, 0xC008, 0x0030},
        {4, 0xFFFF, 0xC008, 0x0030}, {4, 0xC000, 0x4000, 0x0010}, {4, 0x0000, 0x4000, 0x0010},
    };
    for (const Row& r : aRows) {
      SCOPED_TRACE(testing::Message() << r.lPhase << "/" << r.uwControl);
      Cyc c;
      g_pSercos3->m_lPhase = r.lPhase;
      c.d.m_SendImage.uwDriveWord = r.uwControl;
      c.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
      c.Feedback(0x1234);
      c.d.CycleRead();
      EXPECT_EQ(c.d.m_wSimulatedStatusWord, r.uwStatus);
      EXPECT_EQ(c.d.m_wDeviceState, r.wState);
      EXPECT_EQ(c.d.GetVirtualSercosStatusWord(), r.uwStatus);
      // The status word the slave shows next cycle; no AT word changed.
      c.d.CycleRead();
      EXPECT_EQ(c.d.GetSercosStatusWord(), r.uwStatus);
      EXPECT_EQ(c.At(3), 0x1234);
    }
    delete pMaster;
  });
}

}  // namespace
