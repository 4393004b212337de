// The axes of the integrated drives on a simulated integrated drive of the
// bus: what they make and register, their real-time read, their diagnosis
// tables read from the drive's own diagnostic words by the diagnosis task
// on the virtual clock, the acknowledgement, and their type containers
// over driver instances at the component manager, and the drive
// functions of a test container over two of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AxisDx9.h"
#include "AxisDx9Contr.h"
#include "AxisDx9Diag.h"
#include "AxisIecRecord.h"
#include "AxisKMR48.h"
#include "AxisKMR48Contr.h"
#include "AxisKMR48Diag.h"
#include "AxisSm.h"
#include "AxisVariantChecks.h"
#include "Diag.h"
#include "DiagTestDoubles.h"
#include "DriveDx9.h"
#include "DriveKMR48.h"
#include "DriveOrimTorqueProfile.h"
#include "DriverRunUp.h"
#include "Kel7Par.h"
#include "SercosIOModuleWbmDio8.h"
#include "SgCam.h"
#include "SercosIOTvr48.h"
#include "SercosDeviceStaticContr.h"
#include "Sercos3SlaveFixture.h"
#include "TestIecPouCallContr.h"
#include "msgQLib.h"
// Last: the runtime's result macros.
#include "CmpOrimSercosDevices.h"
#include "CmpOrimTestDoubles.h"
#include "Vez2.h"

namespace {

using S = SimSercos3Slave;

using axistest::Msg;
using axistest::TakeMessages;

// I/O objects inside the drive that log their checks.
struct IoModule final : CL_SercosIOModuleWbmDio8 {
  IoModule() : CL_SercosIOModuleWbmDio8(0x7B010000, nullptr) {}
  // The overrides log and return 0 without calling the base check, so no real wiring or module
  // state is looked at. The log is the only trace a check leaves.
  int32_t CheckWiringError() override {
    m_sLog += "module wiring;";
    return 0;
  }
  int32_t CheckModuleError() override {
    m_sLog += "module error;";
    return 0;
  }
  // Each check appends a fixed text ending in a semicolon, so one string compare shows which
  // checks ran and how often. The diagnosis test joins this log ahead of the log of DriveIo; the
  // expected "module wiring;io wiring;" therefore tells nothing about the order between the two
  // objects.
  std::string m_sLog;
};
struct DriveIo final : CL_SercosIOTvr48 {
  // The address is built from the class's own module type, with instance 0.
  DriveIo() : CL_SercosIOTvr48(S_LogicalAddress{CL_SercosIOTvr48::kModuleType, 0, 0}) {}
  int32_t CheckWiringError() override {
    m_sLog += "io wiring;";
    return 0;
  }
  std::string m_sLog;
};

void ClearRegistry() {
  // The table and its count are static and outlive a fixture, so they are cleared together around
  // each container. Nothing is deleted here: whoever built a container still has to delete it, or
  // hold its pointer, before the slots go to null.
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

// This choice of axis class is separate from S::Kind, which selects what the simulated slave is.
// Both kinds here run on the same simulated IntegratedDrive.
enum class Kind { KMR48, Dx9 };

const char* Name(Kind k) { return k == Kind::KMR48 ? "KMR48" : "Dx9"; }
// The byte is the low byte of the module type Build passes (0x8097, 0x8084) and becomes the top
// byte of the logical address. Instance 0 carries 1 in the next byte, so KMR48 gives 0x97 << 24 |
// 0x00010000 = 0x97010000. The result is unsigned so that shifting it by 24 stays defined.
uint32_t TypeByte(Kind k) { return k == Kind::KMR48 ? 0x97 : 0x84; }

// One integrated drive on the bus, the master in phase 4 with its service
// channel, the axis of the kind bound to the bus's slave.
class IntegratedAxisOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // asked for here before the bus is touched. The same query follows each step below that can
    // fail fatally.
    if (HasFatalFailure()) return;
    SimSercos3Bus::Description d = DriverRunUp::Drives(1);
    // The description must name the slave an integrated drive before configure() takes it, and the
    // bus is configured before MasterIn() runs on it.
    d.slaves[0].kind = S::Kind::IntegratedDrive;
    m_bus->configure(d);
    m_nSlaves = 1;
    InTask([&] { MasterIn(); });
    if (HasFatalFailure()) return;
    // The phase and its flag are set by hand in place of a run-up, so the drive's own parameter
    // state is not advanced by it. Tests that need a drive with its data written set m_ParType
    // themselves. TearDown puts the phase back to 2.
    m_pMaster->m_lPhase = 4;
    m_pMaster->m_bPhase4Reached = true;
    // Messages queued during the setup are dropped, so a test's exact message counts start from an
    // empty queue.
    TakeMessages();
  }
  void TearDown() override {
    g_ulKel7TestSwitch = 0;
    // The axis goes first, in a task and with the clock served, while the master still stands in
    // phase 4; only then is the phase lowered and the bus taken down. If the test has already
    // reset or released m_pAxis, the reset does nothing.
    InTask([&] { Clocked([&] { m_pAxis.reset(); }); });
    m_pMaster->m_lPhase = 2;
    S3SlaveBus::TearDown();
  }
  void Build(Kind k) {
    m_kind = k;
    InTask([&] {
      // ASSERT_TRUE leaves only this lambda, and an ASSERT in Build leaves only Build. Callers
      // therefore have to check HasFatalFailure() after Build before they use the axis.
      ASSERT_TRUE(Clocked([&] {
        if (k == Kind::KMR48)
          m_pAxis = std::make_unique<CL_AxisKMR48>(S_LogicalAddress{0x8097, 0, 0}, nullptr);
        else
          m_pAxis = std::make_unique<CL_AxisDx9>(S_LogicalAddress{0x8084, 0, 0}, nullptr);
      }));
    });
    ASSERT_NE(m_pAxis, nullptr);
    // The slave is bound only after construction, so the constructor runs without it. The drive
    // reached here as slave(1) is the one the tests fill and read as sim(0).
    m_pAxis->m_pSercos3Slave = slave(1);
    InTask([&] { Drive().SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE); });
  }
  // The cast is unchecked and relies on both axis kinds making a drive derived from
  // CL_DriveIntegrated. The reference, like that of Diag(), ends with the axis, so it must be
  // fetched again after each Build.
  CL_DriveIntegrated& Drive() { return *static_cast<CL_DriveIntegrated*>(m_pAxis->m_pDriveOrim); }
  CL_SercosDiag& Diag() { return *m_pAxis->m_pSercosDiag; }
  void Ticks(unsigned n) {
    // The delay runs in a task while Clocked serves the clock. The limit of n + 5 leaves a small
    // margin over the delay itself, so Ticks(10) works with 15.
    InTask([&] { Clocked([&] { taskDelay(static_cast<int>(n)); }, n + 5); });
  }
  // Moves the clock until at least n messages are queued (at most uMax ticks).
  std::vector<Msg> UntilMessages(size_t n, unsigned uMax = 1000) {
    // Each round moves 10 ticks and then empties the whole queue, so the result can hold more than
    // n messages when several arrive in one step. After uMax ticks, 100 rounds by default, it
    // returns what has come, possibly nothing. Callers must check the size.
    std::vector<Msg> v;
    for (unsigned i = 0; i < uMax && v.size() < n; i += 10) {
      Ticks(10);
      for (const Msg& m : TakeMessages()) v.push_back(m);
    }
    return v;
  }
  // The drive's word of the class (1, 2, 3) holds ulWord, its status word
  // the class's change bit; the cycle notices it.
  void Raise(int iClass, uint32_t ulWord) {
    // The word has to be in place before Cycle() sees the change bit, because the diagnosis task
    // then reads it from the drive. For class 2 and bit 3, the value 0x8 goes to S::P(502) and the
    // drive word becomes 0x1000. The assignment replaces the whole drive word, so other status
    // bits set before are lost.
    sim(0).setIdnValue(S::P(static_cast<uint16_t>(500 + iClass)), ulWord);
    Drive().m_ReceiveImage.uwDriveWord = iClass == 1 ? 0x2000 : iClass == 2 ? 0x1000 : 0x0800;
    InTask([&] { Diag().Cycle(); });
  }
  // The change bits drop and the stored words go, as after an
  // acknowledgement.
  void Quiet() {
    // Three places hold a class's state: the change bit, the word stored in the drive, and the
    // diagnosis's copy of the last word. All are cleared, since a leftover copy could make the
    // next case start from the previous case's bits. Queued messages are not touched.
    Drive().m_ReceiveImage.uwDriveWord = 0;
    for (int i = 1; i <= 3; i++) sim(0).setIdnValue(S::P(static_cast<uint16_t>(500 + i)), 0);
    Diag().m_ulLastClass1 = Diag().m_ulLastClass2 = Diag().m_ulLastClass3 = 0;
  }

  Kind m_kind = Kind::Dx9;
  // The fixture owns the axis until a test hands it to a container. Since a container deletes its
  // axes, such a test must call release(), or the axis would be deleted twice.
  std::unique_ptr<CL_Axis> m_pAxis;
};

}  // namespace

TEST_F(IntegratedAxisOnBus, MakesItsDriveAndDiagnosisAndRegistersTheirRows) {
  // Both kinds run in one test on the same bus. The axis is destroyed at the end of each round,
  // inside a task, so the next kind finds the slave and the diagnosis without a predecessor.
  for (Kind k : {Kind::KMR48, Kind::Dx9}) {
    SCOPED_TRACE(Name(k));
    Build(k);
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t ulType = TypeByte(k);
    CL_DriveOrim* pDrive = m_pAxis->m_pDriveOrim;
    if (k == Kind::KMR48) {
      EXPECT_NE(dynamic_cast<CL_DriveKMR48*>(pDrive), nullptr);
      EXPECT_NE(dynamic_cast<CL_AxisKMR48Diag*>(m_pAxis->m_pSercosDiag), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<CL_DriveDx9*>(pDrive), nullptr);
      EXPECT_NE(dynamic_cast<CL_AxisDx9Diag*>(m_pAxis->m_pSercosDiag), nullptr);
    }
    // The addresses have the top bit set (0x97010000, 0x84010000), so the unsigned sum is cast to
    // int to match the signed value GibLogAdr() returns. The drive and the diagnosis must carry
    // the same address as the axis.
    EXPECT_EQ(m_pAxis->GibLogAdr(), static_cast<int>(ulType << 24 | 0x00010000u));
    EXPECT_EQ(static_cast<uint32_t>(pDrive->m_lLogAdr), ulType << 24 | 0x00010000u);
    EXPECT_EQ(m_pAxis->GetSercosSlaveRef(), static_cast<CL_SercosSlave*>(pDrive));
    CL_SercosDiag& d = Diag();
    EXPECT_EQ(d.m_pSlave, static_cast<CL_SercosSlave*>(pDrive));
    EXPECT_NE(d.m_tid, 0);
    EXPECT_EQ(d.GetLogAdr(), static_cast<int>(ulType << 24 | 0x00010000u));
    // 0x81F5 is 0x8000 + 501, and the next two follow with 502 and 503: the numbers Raise() writes
    // through S::P(500 + class). If these drifted apart, the diagnosis would read a different word
    // from the one the test fills.
    EXPECT_EQ(d.m_uwClass1IDN, 0x81F5);
    EXPECT_EQ(d.m_uwClass2IDN, 0x81F6);
    EXPECT_EQ(d.m_uwClass3IDN, 0x81F7);
    EXPECT_EQ(d.m_lClass1Count, 32);
    EXPECT_EQ(d.m_lClass2Count, 32);
    // The class-3 table has 7 entries, for bits 0 to 6, while the other two cover a full 32-bit
    // word. The class-3 cases of the diagnosis test stay within that, with bits 0 and 5.
    EXPECT_EQ(d.m_lClass3Count, 7);
    EXPECT_FALSE(d.m_bSercos3Device);
    // Rows of the axis type carry its type byte on top, so "DiagClass" is 0x970000CD for KMR48 and
    // 0x840000CD for Dx9. The 0x39 rows have the same number for both kinds.
    axistest::ExpectRows(m_pAxis.get(), {{ulType << 24 | 0xCD, "DiagClass"},
                                         {ulType << 24 | 0x02, "DiagCode"},
                                         {ulType << 24 | 0x01, "DiagMsg"},
                                         {ulType << 24 | 0xCF, "DiagExtMsg"},
                                         {ulType << 24 | 0xCE, "DiagSource"},
                                         {0x390000AD, "Name"},
                                         // The integrated drive's rows under the axis type.
                                         {0x390000CB, "PowerSupply"}});
    InTask([&] { Clocked([&] { m_pAxis.reset(); }); });
  }
}

TEST_F(IntegratedAxisOnBus, TheReadWaitsForTheMastersCore) {
  for (Kind k : {Kind::KMR48, Kind::Dx9}) {
    SCOPED_TRACE(Name(k));
    Build(k);
    ASSERT_FALSE(HasFatalFailure());
    CL_DriveIntegrated& d = Drive();
    InTask([&] {
      // The receive image is made fully usable first, with the drive data written, a status word
      // and a raw position of 4321. The master's flag is then the one thing that differs between
      // the two reads.
      d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
      d.m_ReceiveImage.uwDriveWord = 0xC008;
      const uint32_t ulPos = 4321;
      std::memcpy(d.m_ReceiveImage.aucData, &ulPos, sizeof ulPos);
      d.m_lPosition[0] = 0;
      // With the flag false the read must leave the position at the 0 set above. The second read,
      // on the unchanged image, must move it. Without that second half, the first would also pass
      // for a read that never works. The result is only compared with 0, so no scaling is fixed
      // here.
      m_pMaster->m_bSerconInitialised = false;
      m_pAxis->RTDataReadCycle();
      EXPECT_EQ(d.m_lPosition[0], 0);
      m_pMaster->m_bSerconInitialised = true;
      m_pAxis->RTDataReadCycle();
      EXPECT_NE(d.m_lPosition[0], 0);
    });
    InTask([&] { Clocked([&] { m_pAxis.reset(); }); });
  }
}

// The drive's diagnostic words read over the service channel and their
// bits turned into the kind's messages.
TEST_F(IntegratedAxisOnBus, DiagnosisWordsBecomeTheKindsMessages) {
  struct Case {
    Kind kind;
    int iClass;
    int iBit;
    int32_t lCode;     // the message raised; 0: none
    // This field has two uses, chosen by lCode. With a code it is the message text, and for code
    // 307 that text names class and bit, as in "ZK1 Bit 4". With code 0 it is the module's log
    // followed by that of the drive's I/O object.
    const char* pcText;  // of the message; else the I/O objects' checks
  };
  const Case cases[] = {
      {Kind::KMR48, 1, 27, 334, "3"},       {Kind::Dx9, 1, 27, 67, "3"},
      {Kind::KMR48, 1, 0, 61, "3"},         {Kind::Dx9, 1, 31, 143, "3"},
      {Kind::KMR48, 1, 4, 307, "ZK1 Bit 4"}, {Kind::Dx9, 1, 4, 307, "ZK1 Bit 4"},
      {Kind::KMR48, 2, 3, 122, "2"},        {Kind::Dx9, 2, 3, 122, "2"},
      {Kind::Dx9, 2, 22, 335, "2"},         {Kind::KMR48, 2, 4, 307, "ZK2 Bit 4"},
      // The drive's I/O checks in place of a message.
      {Kind::KMR48, 2, 27, 0, "module wiring;io wiring;"}, {Kind::Dx9, 2, 27, 0, "module wiring;io wiring;"},
      {Kind::Dx9, 3, 5, 0, "module error;"},               {Kind::KMR48, 3, 5, 0, "module error;"},
      {Kind::Dx9, 3, 0, 307, "ZK3 Bit 0"},
  };
  for (Kind k : {Kind::KMR48, Kind::Dx9}) {
    Build(k);
    ASSERT_FALSE(HasFatalFailure());
    IoModule module;
    DriveIo io;
    // The two objects are locals of this round and the drive only gets their addresses. They stay
    // attached for all cases of the kind, and their logs are cleared before each case.
    Drive().m_pSercosIOModule = &module;
    Drive().m_pSercosIO = &io;
    for (const Case& c : cases) {
      // The table mixes both kinds, and rows of the other kind are passed over. The same bit can
      // mean different messages: class 1, bit 27 raises 334 on KMR48 and 67 on Dx9.
      if (c.kind != k) continue;
      module.m_sLog.clear();
      io.m_sLog.clear();
      SCOPED_TRACE(std::string(Name(k)) + " class " + std::to_string(c.iClass) + " bit " + std::to_string(c.iBit));
      Quiet();
      // The flag is lowered before each case, so finding it set in a case without message proves
      // that this case set it.
      Diag().m_bResetNeeded = false;
      std::vector<Msg> v;
      if (c.iClass == 3) {
        // The base task reads no class-3 word (it reads 0): the table is
        // the one the base's bit walk is handed.
        CL_SercosDiag& d = Diag();
        // DoZK is handed the word, the length of the table, the table and the diagnosis's last
        // word directly. It runs to its end inside the task, so the messages can be taken at once
        // without moving the clock.
        InTask([&] { d.DoZK(1u << c.iBit, d.m_lClass3Count, d.m_plClass3Codes, &d.m_ulLastClass3, 1); });
        v = TakeMessages();
      } else {
        // The shift is made on an unsigned 1 because the table goes up to bit 31, where the word
        // is 0x80000000 and a signed shift would not fit.
        Raise(c.iClass, 1u << c.iBit);
        // An expected message ends the wait as soon as it arrives. Where none is expected there is
        // nothing to wait for, so 200 ticks pass to give the diagnosis task time to read the word
        // and run the checks; only then does an empty queue mean something.
        if (c.lCode != 0)
          v = UntilMessages(1);
        else
          Ticks(200);
      }
      // In these cases the I/O checks stand in for a message, yet the diagnosis must still ask for
      // a reset. TakeMessages() is called again because v was never filled in the waiting branch.
      if (c.lCode == 0) {
        EXPECT_TRUE(TakeMessages().empty());
        EXPECT_TRUE(v.empty());
        EXPECT_TRUE(Diag().m_bResetNeeded);
        EXPECT_EQ(module.m_sLog + io.m_sLog, c.pcText);
        continue;
      }
      EXPECT_EQ(module.m_sLog + io.m_sLog, "");
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].lCode, c.lCode);
      EXPECT_EQ(v[0].sText, c.pcText);
    }
    Quiet();
    // The module and the I/O object live on this round's stack. They are detached before the axis
    // is destroyed, so that nothing the drive does in its destruction can reach them.
    Drive().m_pSercosIOModule = nullptr;
    Drive().m_pSercosIO = nullptr;
    InTask([&] { Clocked([&] { m_pAxis.reset(); }); });
  }
}

// An acknowledgement resets the drive's class-1 diagnosis and the axis's;
// the motor checks its inverter-enable setting again.
TEST_F(IntegratedAxisOnBus, AcknowledgementChecksTheMotorsInverterEnableAgain) {
  for (Kind k : {Kind::KMR48, Kind::Dx9}) {
    SCOPED_TRACE(Name(k));
    Build(k);
    ASSERT_FALSE(HasFatalFailure());
    // State 0 against setting 1 is a mismatch, which the motor must report when it checks again.
    // Only the KMR48 drive is cast and prepared this way; the Dx9 round serves as the counterpart
    // that must stay silent.
    if (k == Kind::KMR48) {
      auto& d = static_cast<CL_DriveKMR48&>(Drive());
      d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
      d.m_lInverterEnableState = 0;
      d.m_lInverterEnableConfig = 1;
    }
    // Class 1, bit 0 gives the acknowledgement something to clear. Its message is taken out of the
    // queue here, so that whatever is found after the reset was caused by the reset.
    Raise(1, 1u << 0);
    ASSERT_EQ(UntilMessages(1).size(), 1u);
    // The cams may send their missing-profile message again.
    m_pAxis->m_pSgMCam->m_bNoProfilMsg = true;
    m_pAxis->m_pSgSCam->m_bNoProfilMsg = true;
    InTask([&] {
      ASSERT_TRUE(Clocked([&] {
        // The two halves of the reset run in this order within one task. The 50 ticks after it let
        // a message that is sent later still reach the queue before it is read.
        Diag().ResetDiag();
        Diag().ResetDiagEnd();
      }));
    });
    Ticks(50);
    const std::vector<Msg> v = TakeMessages();
    EXPECT_EQ(Diag().m_ulLastClass1, 0u);
    EXPECT_FALSE(m_pAxis->m_pSgMCam->m_bNoProfilMsg);
    EXPECT_FALSE(m_pAxis->m_pSgSCam->m_bNoProfilMsg);
    if (k == Kind::KMR48) {
      // Exactly one message is allowed: the inverter-enable one. A second entry would mean that
      // the cleared class-1 word was reported again.
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].lCode, CL_DriveKMR48::kDiagInverterEnableConfig);
    } else {
      EXPECT_TRUE(v.empty());
    }
    Quiet();
    InTask([&] { Clocked([&] { m_pAxis.reset(); }); });
  }
}

namespace {

using InstanceCM = orimtest::DriverInstancesCM;

// A bare axis of either kind that counts the container's calls.
template <class A>
class CountingAxis final : public A {
 public:
  // The packed address is turned back into its structure for the base class. This constructor
  // takes other arguments than the one Build uses, so these axes need neither a bus nor a slave.
  explicit CountingAxis(int lLogAdr)
      : A(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), 0xE6, nullptr, 1) {}
  // The base's Cycle() is not called, so a container's cycle costs the axis nothing but the count.
  // In the same way InitAfterNewObject() hands back whatever the test has put into m_lInitResult.
  void Cycle() override { ++m_iCycles; }
  int32_t InitAfterNewObject() override { return m_lInitResult; }
  int m_iCycles = 0;
  int32_t m_lInitResult = 0;
};

class IntegratedAxisContainers : public diagtest::DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    ClearRegistry();
    InTask([&] { m_pDrv = new orimtest::DrvDouble(); });
    // The driver double gets the component manager before any container is built, because a
    // container looks up the driver instances in its constructor and does not search again later
    // in these tests.
    m_pDrv->m_pCM = &m_cm;
  }
  void TearDown() override {
    InTask([&] { delete m_pDrv; });
    ClearRegistry();
    DiagFixture::TearDown();
  }
  // Driver instance i of the class made the axis.
  void Instance(CLASSID ClassId, int i, CL_Axis* pAxis, orimtest::ConnectorDrv& drv) {
    // The address stored is that of the CL_Kel7ObjMitPar part, the type in which
    // GetDriverInstanceObject() hands it back. Storing the address of the derived object could
    // point elsewhere if that base is not at its start.
    Addr32From(static_cast<CL_Kel7ObjMitPar*>(pAxis), &drv.m_info.hSpecific);
    m_cm.ICMRegisterInstance(ClassId, static_cast<OBJID>(i), static_cast<ICmpIoDrv*>(&drv));
  }
  InstanceCM m_cm;
  orimtest::DrvDouble* m_pDrv = nullptr;
};

}  // namespace

TEST_F(IntegratedAxisContainers, OnlyExistingDriverInstancesFillTheirSlots) {
  // Driver instance 1 only: its axis (instance byte 2) sits in slot 1.
  auto* pAxis = new CountingAxis<CL_AxisDx9>(static_cast<int>(0x84020000u));
  orimtest::ConnectorDrv drv;
  Instance(CL_AxisDx9Contr::kComponentClass, 1, pAxis, drv);
  // An instance of the other kind's class is not this container's.
  orimtest::ConnectorDrv other;
  // The address 0x84010000 would fit slot 0 of the Dx9 container. The axis is registered under the
  // KMR48 class, though, so an empty slot 0 below shows that the class of the driver instance
  // decides, not the address.
  auto* pOther = new CountingAxis<CL_AxisDx9>(static_cast<int>(0x84010000u));
  Instance(CL_AxisKMR48Contr::kComponentClass, 0, pOther, other);
  InTask([&] {
    auto* pContr = new CL_AxisDx9Contr(2);
    EXPECT_EQ(g_pAxisDx9Contr, pContr);
    EXPECT_EQ(pContr->GibMaxAnzahl(), 2);
    EXPECT_EQ(pContr->ErmittleInstanzVonIndexOT(0), nullptr);
    EXPECT_EQ(pContr->ErmittleInstanzVonIndexOT(1), pAxis);
    EXPECT_STREQ(pContr->LeseName(pContr->GibLogAdr()), "TVR48DxS");
    pContr->Cycle();
    pContr->Cycle();
    EXPECT_EQ(pAxis->m_iCycles, 2);
    EXPECT_EQ(pContr->InitAfterNewObject(), 0);
    // The container passes on its axis's result: 0 at first, then -7 once the axis answers that.
    // The empty slot 0 must not disturb either call.
    pAxis->m_lInitResult = -7;
    EXPECT_EQ(pContr->InitAfterNewObject(), -7);
    // The container takes its axes with it.
    delete pContr;
    EXPECT_EQ(g_pAxisDx9Contr, nullptr);
    // No container adopted this axis, so the test has to delete it. The adopted one must not be
    // deleted here, as it went with the container.
    delete pOther;
  });
  // Whatever references were taken on the driver instance during the lookup have been given back
  // by the time the container is gone.
  EXPECT_EQ(drv.m_iStubRefs, 0);
}

namespace {

// Bare axes at the address the component gives; instance 0 without one
// where the case asks.
bool s_bNoFirst = false;
template <class A>
CL_Kel7ObjMitPar* NewBareAxis(S_LogicalAddress st) {
  // The function is called through a plain function pointer and cannot capture anything, which is
  // why the case's wish reaches it through the file-level flag. Returning null leaves the driver
  // instance in place but without an object.
  if (s_bNoFirst && st.ulInstance == 0) return nullptr;
  return new CountingAxis<A>(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st));
}

}  // namespace

// The containers over the axes that the device components made for their
// connectors: each slot holds the object of the driver instance of that
// number, found through the component manager and the instance's driver
// information; an instance without object leaves its slot empty.
TEST_F(IntegratedAxisContainers, ContainersAdoptTheAxesTheirDeviceComponentsMade) {
  struct Case {
    const char* pcName;
    PF_COMPONENT_ENTRY pfEntry;
    CLASSID ClassId;
    // A pointer to the static factory hook, so that the loop can swap it for the case and put the
    // old value back.
    PF_CMP_ORIM_DEVICE_NEW* ppfFactory;
    RTS_UI16 usModuleType;
    bool bNoFirst;
  };
  using N = CL_CmpOrimSercosDeviceNeighbours;
  const Case cases[] = {
      {"servo drives", CmpOrimDriveDX9__Entry, CL_AxisDx9Contr::kComponentClass, &N::m_pfnNewAxisDx9, 0x8084, false},
      {"integrated servo motors", CmpOrimDriveKMR48__Entry, CL_AxisKMR48Contr::kComponentClass,
       &N::m_pfnNewAxisKMR48, 0x8097, false},
      {"servo drives, instance 0 without axis", CmpOrimDriveDX9__Entry, CL_AxisDx9Contr::kComponentClass,
       &N::m_pfnNewAxisDx9, 0x8084, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    orimtest::IoMgrDouble ioMgr;
    orimtest::EventDouble evt;
    orimtest::ImportProviders providers{&ioMgr, &evt, &m_cm};
    s_bNoFirst = c.bNoFirst;
    // The component manager belongs to the fixture and keeps its instances between cases. Without
    // clearing, the previous case's instances would still be counted and found.
    m_cm.m_vInstances.clear();
    orimtest::Config cfg;
    // Each round adds two entries. The inner Add makes the device with parent -1 and number i, and
    // its return value is the parent of the outer entry, the connector. The connector's type is
    // the device's with 0xC000 set, so 0x8084 gives 0xC084.
    for (int i = 0; i < 2; i++)
      cfg.Add(static_cast<RTS_UI16>(c.usModuleType | 0xC000), cfg.Add(c.usModuleType, -1, i));
    m_pDrv->m_pConfig = &cfg;
    m_pDrv->m_pIoMgr = &ioMgr;
    m_pDrv->m_pEventMgr = &evt;
    // The hook is static and shared with other tests, so its value is kept. It only needs to be
    // replaced until the init hook below has run, since that is where the instances and their axes
    // are made.
    const PF_CMP_ORIM_DEVICE_NEW pfSaved = *c.ppfFactory;
    // Bare axes: the containers take any axis of the instance.
    *c.ppfFactory = NewBareAxis<CL_AxisDx9>;
    const INIT_STRUCT st = providers.Load(c.pfEntry);
    InTask([&] { EXPECT_EQ(st.pfHookFunction(CH_INIT_COMM, 0, 0), ERR_OK); });
    *c.ppfFactory = pfSaved;
    // Both driver instances must exist even when the first has no axis. The case with bNoFirst is
    // thus about an instance without object, unlike the test above, where no instance 0 exists for
    // the class.
    ASSERT_EQ(m_cm.m_vInstances.size(), 2u);
    CL_Kel7ObjMitPar* apObj[2] = {};
    for (int i = 0; i < 2; i++) apObj[i] = CL_Vez2::GetDriverInstanceObject(&m_cm, c.ClassId, i);
    EXPECT_EQ(apObj[0] == nullptr, c.bNoFirst);
    ASSERT_NE(apObj[1], nullptr);
    InTask([&] {
      CL_AxisContr* pContr = nullptr;
      if (c.usModuleType == 0x8084)
        pContr = new CL_AxisDx9Contr(2);
      else
        pContr = new CL_AxisKMR48Contr(2);
      // The slots are compared with what the component manager itself returns for the same number.
      // A missing first axis must therefore show as null in slot 0 and must not move the second
      // axis forward.
      for (int i = 0; i < 2; i++)
        EXPECT_EQ(pContr->ErmittleInstanzVonIndexOT(i), apObj[i]) << i;
      pContr->Cycle();
      for (CL_Kel7ObjMitPar* p : apObj) {
        // The cast holds for the KMR48 case too, because the replaced factory makes
        // CountingAxis<CL_AxisDx9> for each case.
        if (p != nullptr) { EXPECT_EQ(static_cast<CountingAxis<CL_AxisDx9>*>(p)->m_iCycles, 1); }
      }
      // The container takes its axes with it.
      delete pContr;
    });
    m_pDrv->m_pConfig = nullptr;
  }
  s_bNoFirst = false;
}

TEST_F(IntegratedAxisContainers, CountIsCutTo254AndShowNamesTheMissingContainer) {
  struct Case {
    int lCount;
    // The count is limited at both ends: 300 becomes 254, 254 stays, and -5 becomes 0 instead of
    // turning into a large unsigned number.
    int32_t lExpected;
  } const cases[] = {{300, 254}, {254, 254}, {0, 0}, {-5, 0}};
  InTask([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.lCount);
      auto* pDx9 = new CL_AxisDx9Contr(c.lCount);
      auto* pKMR = new CL_AxisKMR48Contr(c.lCount);
      EXPECT_EQ(pDx9->GibMaxAnzahl(), c.lExpected);
      EXPECT_EQ(pKMR->GibMaxAnzahl(), c.lExpected);
      EXPECT_EQ(g_pAxisKMR48Contr, pKMR);
      EXPECT_STREQ(pKMR->LeseName(pKMR->GibLogAdr()), "KMR48");
      delete pDx9;
      delete pKMR;
      // The next pair has the same types and addresses, so it must find an empty registry, as the
      // first one did.
      ClearRegistry();
    }
  });
  EXPECT_EQ(g_pAxisDx9Contr, nullptr);
  EXPECT_EQ(g_pAxisKMR48Contr, nullptr);
  // Without a container the functions still return 0 and write their line to standard output, not
  // to the debug log. With containers it is the other way round, as
  // ShowWritesTheCountToTheDebugLog checks.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ShowAxisDx9(), 0);
  EXPECT_EQ(ShowAxisKMR48(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No g_pAxisDx9Contr!\nNo g_pAxisKMR48Contr!\n");
}

// A container built over the driver instance of a real axis of its kind
// answers the readiness tests by that axis's state, and takes the axis
// with it.
TEST_F(IntegratedAxisOnBus, ContainersAnswerTheReadinessTestsOfTheirAxes) {
  for (Kind k : {Kind::KMR48, Kind::Dx9}) {
    SCOPED_TRACE(Name(k));
    ClearRegistry();
    Build(k);
    ASSERT_FALSE(HasFatalFailure());
    InstanceCM cm;
    orimtest::ConnectorDrv drv;
    orimtest::DrvDouble* pDrv = nullptr;
    InTask([&] { pDrv = new orimtest::DrvDouble(); });
    pDrv->m_pCM = &cm;
    Addr32From(static_cast<CL_Kel7ObjMitPar*>(m_pAxis.get()), &drv.m_info.hSpecific);
    const CLASSID ClassId = k == Kind::KMR48 ? CL_AxisKMR48Contr::kComponentClass : CL_AxisDx9Contr::kComponentClass;
    cm.ICMRegisterInstance(ClassId, 0, static_cast<ICmpIoDrv*>(&drv));
    CL_AxisContr* pContr = nullptr;
    InTask([&] {
      if (k == Kind::KMR48)
        pContr = new CL_AxisKMR48Contr(1);
      else
        pContr = new CL_AxisDx9Contr(1);
    });
    // The pointer compare shows that the container took the fixture's axis itself. From here until
    // the release() below, both the container and m_pAxis refer to it, and only one may delete it.
    ASSERT_EQ(pContr->ErmittleInstanzVonIndexOT(0), m_pAxis.get());
    // For KMR48 these are 0x97000000, the bare type address, and 0x97010000, its first axis.
    // Address 0 in the calls below asks about all axes.
    const int lAll = static_cast<int>(TypeByte(k) << 24);
    const int lOne = lAll | 0x00010000;
    InTask([&] {
      // Before the state is set, the single axis is not ready, so the question for all and the
      // question for this one are both false, while TestNotAxisReady(0) is true. After the change
      // each of these answers must turn round.
      EXPECT_FALSE(pContr->TestAxisReady(0));
      EXPECT_FALSE(pContr->TestAxisReady(lOne));
      EXPECT_TRUE(pContr->TestNotAxisReady(0));
      // In state 3, with the readiness the state machine keeps beside it.
      m_pAxis->m_pAxisSm->m_eState = AXIS_STATE_READY;
      m_pAxis->m_pAxisSm->m_bAxisReady = true;
      EXPECT_TRUE(pContr->TestStateLTReady(0));
      EXPECT_TRUE(pContr->TestAxisReady(0));
      EXPECT_TRUE(pContr->TestAxisReady(lOne));
      EXPECT_FALSE(pContr->TestNotAxisReady(0));
      // The type address names no axis.
      EXPECT_FALSE(pContr->TestAxisReady(lAll));
      // An instance the container does not hold.
      EXPECT_FALSE(pContr->TestAxisReady(lAll | 0x00020000));
    });
    // The ownership passes to the container before it is deleted. The deletion runs with the clock
    // served, as for other real axes, because it destroys the axis and its diagnosis.
    m_pAxis.release();
    InTask([&] { Clocked([&] { delete pContr; }); });
    // The two globals have different pointer types, so both branches are cast to void* to give the
    // conditional expression one type.
    EXPECT_EQ(k == Kind::KMR48 ? static_cast<void*>(g_pAxisKMR48Contr) : static_cast<void*>(g_pAxisDx9Contr), nullptr);
    InTask([&] { delete pDrv; });
    ClearRegistry();
  }
}

// The constructor's and InitObjects' debug lines under the kind's
// sub-module, and the display's head.
TEST_F(IntegratedAxisOnBus, DebugLinesAndDisplayNameTheKind) {
  struct Case {
    Kind kind;
    int iSubmodule;
    const char* pcLines;
    const char* pcShow;
  } const cases[] = {
      {Kind::KMR48, 22,
       "ENTRY CL_AxisKMR48::CL_AxisKMR48(S_LogicalAddress, CL_ObjVerwIdContr*)\nlLogAddr: 0x97010000\n"
       "ENTRY virtual INT32 CL_AxisKMR48::InitObjects()\nEXIT  CL_AxisKMR48\n",
       "CL_AxisKMR48::Show\n==================================\n"},
      {Kind::Dx9, 19,
       "ENTRY CL_AxisDx9::CL_AxisDx9(S_LogicalAddress, CL_ObjVerwIdContr*)\nlLogAddr: 0x84010000\n"
       "ENTRY virtual INT32 CL_AxisDx9::InitObjects()\nEXIT  CL_AxisDx9\n",
       "CL_AxisDx9::Show\n==================================\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.kind));
    std::string sLines;
    {
      // The capture lives in its own block, so it has ended before standard output is captured for
      // Show().
      axistest::DebugCapture cap;
      // The level has to be raised before Build, since the expected lines are written during
      // construction. It is a global setting and goes back to 0 even if Build failed, because the
      // fatal-failure check comes after the block.
      CL_GlobalDebug::SetModuleLevel(3, c.iSubmodule, 5);
      Build(c.kind);
      sLines = cap.Lines();
      CL_GlobalDebug::SetModuleLevel(3, c.iSubmodule, 0);
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(sLines, c.pcLines);
    testing::internal::CaptureStdout();
    InTask([&] { m_pAxis->Show(); });
    const std::string sShow = testing::internal::GetCapturedStdout();
    // Only the head is compared exactly. What follows depends on the parameter values, so one row
    // name is enough to show that the table is there.
    EXPECT_EQ(sShow.substr(0, std::strlen(c.pcShow)), c.pcShow);
    // The parameter table follows.
    EXPECT_NE(sShow.find("DiagClass"), std::string::npos) << sShow;
    InTask([&] { Clocked([&] { m_pAxis.reset(); }); });
  }
}

TEST_F(IntegratedAxisContainers, ShowWritesTheCountToTheDebugLog) {
  InTask([&] {
    axistest::DebugCapture cap;
    // Sub-modules 20 and 23 belong to the containers of Dx9 and KMR48, next to 19 and 22 used for
    // the axes in the test above.
    CL_GlobalDebug::SetModuleLevel(3, 20, 8);
    CL_GlobalDebug::SetModuleLevel(3, 23, 8);
    auto* pDx9 = new CL_AxisDx9Contr(3);
    auto* pKMR = new CL_AxisKMR48Contr(2);
    // Lines() hands out what has gathered and empties the capture. This call throws away what the
    // constructors wrote, so the compare below sees only the two Show functions.
    cap.Lines();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShowAxisDx9(), 0);
    EXPECT_EQ(ShowAxisKMR48(), 0);
    // The captured standard output must stay empty, as the count goes only to the debug log when a
    // container exists.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cap.Lines(), "Number of DX9: 3\nNumber of KMR48: 2\n");
    CL_GlobalDebug::SetModuleLevel(3, 20, 0);
    CL_GlobalDebug::SetModuleLevel(3, 23, 0);
    delete pDx9;
    delete pKMR;
  });
}

namespace {

// A test container of the integrated servo motors' type over two of their
// axes: axis 1 on the bus's drive, axis 2 without a device; both drives
// as the run-up leaves them (data written, firmware 2420000), IEC calls
// recorded.
class IntegratedAxisDriveFunctions : public IntegratedAxisOnBus {
 protected:
  static constexpr int kOne = static_cast<int>(0x97010000u);
  static constexpr int kTwo = static_cast<int>(0x97020000u);
  // The address has the right type byte but no axis was added for it. It separates the answer for
  // an unknown axis from that for a foreign type such as 0x66010000.
  static constexpr int kNone = static_cast<int>(0x97030000u);

  void SetUp() override {
    IntegratedAxisOnBus::SetUp();
    if (HasFatalFailure()) return;
    ClearRegistry();
    Build(Kind::KMR48);
    if (HasFatalFailure()) return;
    CL_Axis* pTwo = nullptr;
    InTask([&] {
      // Instance 1 gives the second address byte 2, so this axis answers to kTwo. No slave is
      // bound to it, so cases that need values from the device use axis 1.
      ASSERT_TRUE(Clocked([&] { pTwo = new CL_AxisKMR48(S_LogicalAddress{0x8097, 1, 0}, nullptr); }));
      m_pContr = new CL_AxisContr(static_cast<int32_t>(0x97000000u), 4, 0x20);
      // The container becomes the owner and m_pAxis is null from here on. Tests of this fixture
      // must therefore use D(i) and not Drive() or Diag(), which go through m_pAxis.
      m_apAxis[0] = m_pAxis.release();
      m_apAxis[1] = pTwo;
      for (CL_Axis* p : m_apAxis) {
        m_pContr->AddObjekt(p, static_cast<unsigned>(p->GibLogAdr()));
        p->m_pDriveOrim->m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
        p->m_pDriveOrim->m_lFWVersion = 2420000;
      }
    });
    // The record container is global. It is made, and later deleted, only if none exists yet;
    // otherwise m_pRecords stays null and the existing one is left alone.
    if (g_pTestIecPouCallContr == nullptr) m_pRecords = std::make_unique<CL_TestIecPouCallContr>();
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    TakeMessages();
  }
  void TearDown() override {
    // Recording stops first, then the container goes with its axes, and only then the record
    // container. The base TearDown comes last because it takes down the bus that axis 1 is bound
    // to; its own reset of m_pAxis finds null.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    // The container deletes its axes.
    InTask([&] { Clocked([&] { delete m_pContr; }); });
    m_pRecords.reset();
    ClearRegistry();
    IntegratedAxisOnBus::TearDown();
  }
  CL_DriveIntegrated& D(int i) { return *static_cast<CL_DriveIntegrated*>(m_apAxis[i]->m_pDriveOrim); }
  std::string LastCall(int i) { return axistest::LastCall(m_apAxis[i]); }
  int32_t LastInt(int i) { return axistest::LastInt(m_apAxis[i]); }
  // Runs one call on the container in a task with the clock served, as some functions wait for the
  // service channel. The result starts at zero, so a call that does not finish in time returns 0
  // beside a failed expectation.
  template <class R, class F>
  R Call(F fn) {
    R r{};
    InTask([&] { EXPECT_TRUE(Clocked([&] { r = fn(*m_pContr); })); });
    return r;
  }

  CL_AxisContr* m_pContr = nullptr;
  CL_Axis* m_apAxis[2] = {};
  std::unique_ptr<CL_TestIecPouCallContr> m_pRecords;
};

// Each drive function by address: what the container answers itself and
// what reaches the integrated drive, its torque profile or nothing (the
// control-word functions are a generic drive's only).
TEST_F(IntegratedAxisDriveFunctions, DriveFunctionsAnswerByAddress) {
  // Axis 2's drive goes without torque profile.
  InTask([&] {
    // The profile is deleted, so it does not leak, and the pointer is nulled, so neither a later
    // call nor the drive's destructor uses it. With it gone, TorqueProfileOn(kTwo) must answer -3.
    delete D(1).m_pTorqueProfile;
    D(1).m_pTorqueProfile = nullptr;
  });
  // The drive's encoder, power-stage and board temperatures.
  for (auto [ulIdn, lTemp] : {std::pair{S::P(642), 41}, {S::P(641), 42}, {S::P(640), 43}}) {
    // Each temperature has its own value, so a function reading the wrong parameter is noticed.
    // The data is two bytes, low byte first: 41 is stored as {41, 0}.
    S::Idn idn;
    idn.name = "temperature";
    idn.data = {static_cast<uint8_t>(lTemp), 0};
    sim(0).defineIdn(ulIdn, idn);
  }
  // 0x7777 marks the output variables as untouched. The real-time datum is checked for it after a
  // refused call.
  int16_t wTemp = 0x7777;
  int32_t lDatum = 0x7777;
  int16_t wType = 0x7777;
  // The drive word is noted before the table runs. The control-word functions must answer -1 and
  // leave exactly this value.
  const uint16_t uwCtrl = D(0).m_SendImage.uwDriveWord;
  struct Case {
    const char* pcName;
    // All results go through double so that INT32 and DFLOAT functions fit one table. Each 32-bit
    // integer is exact in a double, so the compare with EXPECT_EQ stays exact.
    std::function<double(CL_AxisContr&)> fn;
    // The result, unless the case computes it before the call.
    double dResult;
    std::function<void()> check;
    // If this is set, its value replaces dResult, and the 0 given in such a row has no meaning. It
    // serves answers that belong to the drive, such as its delays, which the container must pass
    // on unchanged.
    std::function<double()> expected = nullptr;
  };
  // This builds a check without running it. Rows with a single check store it directly, while rows
  // with further expectations call it on the spot, which is the reason for the second pair of
  // parentheses.
  auto recorded = [&](int i, const char* pcName, int32_t l) { return axistest::Recorded(m_apAxis[i], pcName, l); };
  auto nothing = [&] { return axistest::NothingRecorded({m_apAxis[0], m_apAxis[1]}); };
  auto ctrlUnchanged = [&] { EXPECT_EQ(D(0).m_SendImage.uwDriveWord, uwCtrl); };
  // The rows run in order on the same two axes and some depend on earlier ones. The refused
  // OverloadLimit(5.0, 5.0) expects the limits 1.0 and 2.0 that the row before it has set, so rows
  // cannot be moved freely.
  const Case aCases[] = {
      {"OverloadLimit in order", [](CL_AxisContr& c) { return c.OverloadLimit(kOne, 1.0, 2.0); }, 0,
       recorded(0, "OverloadLimit", 0)},
      {"OverloadLimit lower = upper", [](CL_AxisContr& c) { return c.OverloadLimit(kOne, 5.0, 5.0); }, -2,
       [&] {
         recorded(0, "OverloadLimit", -2)();
         EXPECT_EQ(D(0).m_dLowLimit, 1.0);
         EXPECT_EQ(D(0).m_dHighLimit, 2.0);
       }},
      {"Overload second above third", [](CL_AxisContr& c) { return c.Overload(kTwo, 100.0, 3.0, 2.0, 0); }, -2,
       [&] {
         recorded(1, "Overload", -2)();
         EXPECT_FALSE(D(1).m_bOverload);
       }},
      {"SetReadyOption unknown", [](CL_AxisContr& c) { return c.SetReadyOption(kNone, true); }, 0, nothing()},
      {"SetReadyOption all", [](CL_AxisContr& c) { return c.SetReadyOption(0, true); }, 0,
       [&] {
         // Address 0 reaches each axis, and both must hold their own record.
         recorded(0, "SetReadyOption", 0)();
         recorded(1, "SetReadyOption", 0)();
       }},
      {"TorqueProfileState forwarded", [](CL_AxisContr& c) { return c.TorqueProfileState(kOne); }, 0, nothing(),
       [&] { return static_cast<double>(D(0).m_pTorqueProfile->TorqueProfileState()); }},
      {"TorqueProfileOn without profile", [](CL_AxisContr& c) { return c.TorqueProfileOn(kTwo); }, -3, nothing()},
      {"TorqueProfileLimit unknown", [](CL_AxisContr& c) { return c.TorqueProfileLimit(kNone, 1, 2); }, -3,
       nothing()},
      {"TorqueProfileOff all", [](CL_AxisContr& c) { return c.TorqueProfileOff(0); }, 0, nothing()},
      {"SercosSetOperationMode", [](CL_AxisContr& c) { return c.SercosSetOperationMode(kOne, 3); }, -1,
       ctrlUnchanged},
      {"SercosSetCtrlBits type 0x97", [](CL_AxisContr& c) { return c.SercosSetCtrlBits(kOne, 0x0004); }, -1,
       ctrlUnchanged},
      {"SercosClearCtrlBits type 0x97", [](CL_AxisContr& c) { return c.SercosClearCtrlBits(kOne, 0xFFFF); }, -1,
       ctrlUnchanged},
      {"SercosGetOperationMode type 0x97", [](CL_AxisContr& c) { return c.SercosGetOperationMode(kOne); }, -1,
       nothing()},
      {"SercosSetCtrlBits generic address",
       [](CL_AxisContr& c) { return c.SercosSetCtrlBits(0x66010000, 0x0004); }, -1, ctrlUnchanged},
      {"GetDriveRefPosDelayMS unknown", [](CL_AxisContr& c) { return c.GetDriveRefPosDelayMS(kNone); }, 0.0,
       nothing()},
      {"GetDriveRefPosDelayMS", [](CL_AxisContr& c) { return c.GetDriveRefPosDelayMS(kOne); }, 0, nothing(),
       [&] { return D(0).GetDriveRefPosDelayMS(); }},
      {"GetPosDelayMS", [](CL_AxisContr& c) { return c.GetPosDelayMS(kTwo); }, 0, nothing(),
       [&] { return D(1).GetPosDelayMS(); }},
      {"OverloadErrorOn", [](CL_AxisContr& c) { return c.OverloadErrorOn(kOne); }, -1, nothing()},
      {"OverloadErrorOff", [](CL_AxisContr& c) { return c.OverloadErrorOff(kOne); }, -1, nothing()},
      {"SercosCalculateParams", [](CL_AxisContr& c) { return c.SercosCalculateParams(kOne); }, -1, nothing()},
      {"EncoderTempGet", [&](CL_AxisContr& c) { return c.EncoderTempGet(kOne, &wTemp); }, 0,
       [&] {
         // The name recorded for a served read differs from the container's function name. Further
         // down, the call without pointer is recorded as "EncoderTempGet" with -1, so the name
         // shows which way the call went.
         recorded(0, "GetEncoderTemp", 0)();
         EXPECT_EQ(wTemp, 41);
       }},
      {"PATempGet", [&](CL_AxisContr& c) { return c.PATempGet(kOne, &wTemp); }, 0,
       [&] {
         recorded(0, "GetPaTemp", 0)();
         EXPECT_EQ(wTemp, 42);
       }},
      {"BoardTempGet", [&](CL_AxisContr& c) { return c.BoardTempGet(kOne, &wTemp); }, 0,
       [&] {
         recorded(0, "GetBoardTemp", 0)();
         EXPECT_EQ(wTemp, 43);
       }},
      {"EncoderTempGet without pointer", [](CL_AxisContr& c) { return c.EncoderTempGet(kOne, nullptr); }, -1,
       recorded(0, "EncoderTempGet", -1)},
      {"PATempGet unknown", [&](CL_AxisContr& c) { return c.PATempGet(kNone, &wTemp); }, -1, nothing()},
      {"RtDriveDataDintGet channel 1", [&](CL_AxisContr& c) { return c.RtDriveDataDintGet(kOne, 1, &lDatum); }, -3,
       [&] {
         recorded(0, "GetRtDriveDataDint", -3)();
         // A refused channel must leave the caller's variable alone, so the marker is still there.
         EXPECT_EQ(lDatum, 0x7777);
       }},
      {"RtDriveDataTypeGet", [&](CL_AxisContr& c) { return c.RtDriveDataTypeGet(kTwo, 0, &wType); }, 0,
       [&] { EXPECT_EQ(wType, D(1).m_wRT_DriveDataType); }},
      {"MotorlessSet", [](CL_AxisContr& c) { return c.MotorlessSet(kTwo, 5); }, 0,
       [&] {
         recorded(1, "MotorlessUserSet", 0)();
         // The drive keeps the switch as 0 or 1, so the 5 passed in ends as 1.
         EXPECT_EQ(D(1).m_lMotorlessUser, 1);
       }},
      {"MotorlessSet unknown", [](CL_AxisContr& c) { return c.MotorlessSet(kNone, 1); }, -1, nothing()},
      {"BrakeReleaseSet", [](CL_AxisContr& c) { return c.BrakeReleaseSet(kOne, 7); }, 0,
       [&] {
         recorded(0, "BrakeReleaseSet", 0)();
         // The value is read back from the simulated drive, so the call must have reached the
         // device. The 7 passed in arrives as 1.
         EXPECT_EQ(sim(0).idnValue(S::P(617)), 1);
       }},
      {"DriveStopModeSet own address", [](CL_AxisContr& c) { return c.DriveStopModeSet(0x97000000, 3, 0, 0); }, -2,
       [&] {
         // The container's own address stands for all its axes, so the refusal of mode 3 is
         // recorded on both of them.
         recorded(0, "SetStopMode", -2)();
         recorded(1, "SetStopMode", -2)();
       }},
      {"DriveStopModeSet one", [](CL_AxisContr& c) { return c.DriveStopModeSet(kTwo, 1, 1, 0); }, 0,
       [&] {
         // Only the addressed axis may be called, so axis 1 still carries the marker. The
         // arguments 1, 1, 0 are combined into stop mode 3 on axis 2.
         EXPECT_EQ(LastCall(0), "none");
         EXPECT_EQ(D(1).m_wStopMode, 3);
       }},
      {"UzkInfluenceSet unknown", [](CL_AxisContr& c) { return c.UzkInfluenceSet(kNone, true); }, 0, nothing()},
      {"OverloadOff all", [](CL_AxisContr& c) { return c.OverloadOff(0); }, 0,
       [&] {
         recorded(0, "OverloadOff", 0)();
         recorded(1, "OverloadOff", 0)();
       }},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    double dExpected = c.dResult;
    InTask([&] {
      // What the receiver answers itself may go over the service channel.
      if (c.expected) { EXPECT_TRUE(Clocked([&] { dExpected = c.expected(); })); }
      // The marker is set after the expected value is computed, because that computation calls the
      // drive too and might leave a record. What the check finds afterwards can only come from the
      // container's call.
      axistest::MarkRecords({m_apAxis[0], m_apAxis[1]});
    });
    EXPECT_EQ(Call<double>(c.fn), dExpected);
    c.check();
  }
}

// The brake's release is the drive's answer: a drive that refuses it is
// not reported as released.
TEST_F(IntegratedAxisDriveFunctions, TheDrivesRefusalOfTheBrakeReleaseIsTheAnswer) {
  // The simulated drive now answers access to this parameter with an error. The test asks only for
  // a non-zero result, but the record must hold the same number the caller got.
  sim(0).setIdnError(S::P(617), 0x7005);
  const int32_t l = Call<int32_t>([](CL_AxisContr& c) { return c.BrakeReleaseSet(kOne, 1); });
  EXPECT_NE(l, 0);
  EXPECT_EQ(LastCall(0), "BrakeReleaseSet");
  EXPECT_EQ(LastInt(0), l);
  // The error is taken away and the same call must succeed, which shows that the refusal came from
  // the drive and left nothing behind.
  sim(0).setIdnError(S::P(617), 0);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.BrakeReleaseSet(kOne, 1); }), 0);
}

// The trace of the forms with their own lines; the Sercos and real-time
// data functions write none.
TEST_F(IntegratedAxisDriveFunctions, TraceLines) {
  InTask([&] {
    delete D(1).m_pTorqueProfile;
    D(1).m_pTorqueProfile = nullptr;
  });
  axistest::DebugCapture cap;
  // The level is raised only after the profile was removed and the capture set up, so the first
  // case starts with an empty log.
  CL_GlobalDebug::SetModuleLevel(3, 2, 5);
  struct Case {
    std::function<void(CL_AxisContr&)> fn;
    // The complete trace of one call. Some lines print the address as signed decimal: 0x97010000
    // is 2533425152, and less 2^32 that is -1761542144. An empty string means that nothing may be
    // written.
    const char* pcLines;
  } const aCases[] = {
      {[](CL_AxisContr& c) { c.DriveStopModeSet(0x97000000, 1, 0, 0); },
       "ENTRY virtual INT32 CL_AxisContr::DriveStopModeSet(INT32, UINT16, UINT16, UINT16)\n"
       "Alle Achsen (0x97000000)\nl: 0 gef. Achsen LogAdr: 0x97010000\nl: 1 gef. Achsen LogAdr: 0x97020000\n"
       "EXIT  DriveStopModeSet\n"},
      {[](CL_AxisContr& c) { c.DriveStopModeSet(kNone, 1, 0, 0); },
       "ENTRY virtual INT32 CL_AxisContr::DriveStopModeSet(INT32, UINT16, UINT16, UINT16)\n"
       "Eine Achse: 0x97030000\nAxis with lAxisId 0x97030000 not found\nEXIT  DriveStopModeSet\n"},
      {[](CL_AxisContr& c) { c.DriveStopModeSet(kTwo, 1, 0, 0); },
       "ENTRY virtual INT32 CL_AxisContr::DriveStopModeSet(INT32, UINT16, UINT16, UINT16)\n"
       "Eine Achse: 0x97020000\nAxis with lAxisId 0x97020000 was found\nEXIT  DriveStopModeSet\n"},
      {[](CL_AxisContr& c) { c.TorqueProfileOn(kTwo); },
       "ENTRY virtual INT32 CL_AxisContr::TorqueProfileOn(INT32)\nEXIT  TorqueProfileOn\n"},
      {[](CL_AxisContr& c) { c.TorqueProfileOff(kOne); },
       "ENTRY virtual INT32 CL_AxisContr::TorqueProfileOff(INT32)\n\nlAxisId: -1761542144\n"
       "EXIT  TorqueProfileOff\n"},
      {[](CL_AxisContr& c) { c.TorqueProfileLimit(kOne, 1.5, 2.0); },
       "ENTRY virtual INT32 CL_AxisContr::TorqueProfileLimit(INT32, DFLOAT, DFLOAT)\n"
       "\nlAxisId: -1761542144; dLowLimit: 1.500000 ; dHighLimit: 2.000000 \n"},
      {[](CL_AxisContr& c) { c.MotorlessSet(kOne, 1); },
       "ENTER virtual INT32 CL_AxisContr::MotorlessSet(INT32, BOOL) lAxisId: 0x97010000\n"},
      {[](CL_AxisContr& c) {
         int16_t w = 0;
         c.BoardTempGet(kTwo, &w);
       },
       "ENTER virtual INT32 CL_AxisContr::BoardTempGet(INT32, INT16*) lAxisId: 0x97020000\n"},
      {[](CL_AxisContr& c) { c.OverloadOff(kOne); },
       "ENTRY virtual INT32 CL_AxisContr::OverloadOff(INT32)\nlAxisId 0x97010000\n"},
      {[](CL_AxisContr& c) { c.OverloadErrorOff(kOne); },
       "ENTRY virtual INT32 CL_AxisContr::OverloadErrorOff(INT32)\n"},
      {[](CL_AxisContr& c) { c.OverloadOn(kOne); },
       "ENTRY virtual INT32 CL_AxisContr::OverloadOn(INT32)\nlAxisId: 0x97010000\n"},
      {[](CL_AxisContr& c) {
         // Four functions run in one case, since each is expected to write nothing; a line from
         // any of them makes the compare fail.
         int32_t l = 0;
         c.OverloadErrorOn(kOne);
         c.RtDriveDataDintGet(kOne, 0, &l);
         c.SercosSetCtrlBits(kOne, 4);
         c.GetDrivePosDelayMS(kOne);
       },
       ""},
  };
  for (const Case& c : aCases) {
    InTask([&] { Clocked([&] { c.fn(*m_pContr); }); });
    // Lines() empties the capture at each compare, so a case is held only against its own lines.
    EXPECT_EQ(cap.Lines(), c.pcLines);
  }
  CL_GlobalDebug::SetModuleLevel(3, 2, 0);
}

}  // namespace
