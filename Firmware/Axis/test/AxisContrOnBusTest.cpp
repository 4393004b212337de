// The axis container over two generic axes, made by the generic drive's
// device component, on simulated drives (firmware V02.42.00.00), the bus
// run up to phase 4 and the real-time steps run at every tick of the
// virtual clock: the readiness test over both axes, a positioning job by
// address that moves only its axis, and its termination by job id; the
// drive functions by address on both axes and their drives.
#include "AxisContr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AxisCtrl.h"
#include "AxisIecRecord.h"
#include "AxisSercDrv.h"
#include "AxisSm.h"
#include "DriveSercDrv.h"
#include "DriverRunUp.h"
#include "RunUpFixture.h"
#include "Sercos3Interrupt.h"
#include "SercosDeviceStaticContr.h"
#include "SimSercos3Bus.h"
#include "TestIecPouCallContr.h"
#include "kernelHostClocked.h"
// Last: the runtime's result macros.
#include "CmpOrimDriveSercDrv.h"
#include "MasterRunUp.h"

namespace {

constexpr int kAxis1 = 0x66010000;
constexpr int kAxis2 = 0x66020000;

void ClearRegistry() {
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

class AxisContrOnBus : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    ClearRegistry();
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "axiscontr-bus-card-" + std::to_string(getpid())));
    SimSercos3Bus::Description d = DriverRunUp::Drives(2);
    for (auto& slave : d.slaves) slave.firmware = "V02.42.00.00";
    m_bus->configure(d);
    ASSERT_EQ(InitCore(), 0);
    ASSERT_TRUE(StartPump());
    InTask([&] {
      ASSERT_TRUE(Clocked([&] {
        m_pContr = new CL_AxisContr(0x66000000, 4, 4);
        for (uint32_t i = 0; i < 2; i++) {
          // Made as the generic drive's device component makes them.
          auto* p = dynamic_cast<CL_AxisSercDrv*>(
              CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive(S_LogicalAddress{0x8066, i, 0}));
          ASSERT_NE(p, nullptr);
          p->m_lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL;
          p->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
          p->m_uwConfiguredTopologyAddress = static_cast<uint16_t>(i + 1);
          m_pContr->AddObjekt(p, static_cast<unsigned>(p->GibLogAdr()));
          m_vAxes.push_back(p);
        }
      }));
    });
    for (uint32_t i = 0; i < 2; i++) AddDevice(m_vAxes[i], 0x8066, i);
    int iFailed = -1;
    ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  }
  void TearDown() override {
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    Close();
    // The container deletes its axes.
    InTask([&] { Clocked([&] { delete m_pContr; }); });
    ClearRegistry();
    RunUpBoard::TearDown();
  }
  // n ticks of the virtual clock, each with the cycle's read, the
  // container's axis cycle and the write.
  void Ticks(unsigned n) {
    InTask([&] {
      host::runClocked([&] { taskDelay(static_cast<int>(n)); }, n + 10, [&] {
        for (CL_AxisSercDrv* p : m_vAxes) p->RTDataReadCycle();
        m_pContr->Cycle();
        for (CL_AxisSercDrv* p : m_vAxes) p->RTDataWriteCycle();
        m_vMdt.push_back({Mdt(0), Mdt(1)});
      }, 150, "tWait");
    });
  }
  void Enable(int i) {
    CL_AxisCtrl& c = *m_vAxes[static_cast<size_t>(i)]->m_pAxisCtrl;
    InTask([&] {
      c.SysSetControllerEnable();
      c.UserSetControllerEnable();
      c.SercosSetControllerEnable();
      c.SysResetControllerStop();
    });
  }
  // The reference position the drive sends in its MDT.
  int32_t Mdt(int i) const {
    int32_t l = 0;
    std::memcpy(&l, m_vAxes[static_cast<size_t>(i)]->m_pDriveOrim->m_SendImage.aucData, sizeof l);
    return l;
  }
  // A call in a task with the clock running, so that its service
  // transfers complete.
  template <class R, class F>
  R Call(F fn) {
    R r{};
    InTask([&] { EXPECT_TRUE(Clocked([&] { r = fn(*m_pContr); })); });
    return r;
  }

  CL_DriveOrim& Drive(int i) { return *m_vAxes[static_cast<size_t>(i)]->m_pDriveOrim; }
  uint16_t CtrlWord(int i) { return Drive(i).m_SendImage.uwDriveWord; }
  CL_Axis* A(int i) { return m_vAxes[static_cast<size_t>(i)]; }
  std::string LastCall(int i) { return axistest::LastCall(A(i)); }
  int32_t LastInt(int i) { return axistest::LastInt(A(i)); }
  void MarkRecords() { axistest::MarkRecords({A(0), A(1)}); }
  // The IEC calls recorded on the axes from here on.
  void Recording() {
    if (g_pTestIecPouCallContr == nullptr) m_pRecords = std::make_unique<CL_TestIecPouCallContr>();
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
  }

  CL_AxisContr* m_pContr = nullptr;
  std::vector<CL_AxisSercDrv*> m_vAxes;
  std::vector<std::vector<int32_t>> m_vMdt;
  std::unique_ptr<CL_TestIecPouCallContr> m_pRecords;
};

// Drives of other makers keep their IEC calls beside the record; the
// records are switched off before the fixture goes.
class AxisContrDriveOnBus : public AxisContrOnBus {
 protected:
  void SetUp() override {
    AxisContrOnBus::SetUp();
    if (HasFatalFailure()) return;
    Recording();
  }
  void TearDown() override {
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    AxisContrOnBus::TearDown();
    m_pRecords.reset();
  }
};

TEST_F(AxisContrOnBus, ReadinessPositioningAndTerminationByAddress) {
  Enable(0);
  Ticks(50);
  EXPECT_TRUE(Call<bool>([](CL_AxisContr& c) { return c.TestAxisReady(kAxis1); }));
  // Axis 2's enable is withheld: not every axis is ready.
  EXPECT_FALSE(Call<bool>([](CL_AxisContr& c) { return c.TestAxisReady(0); }));
  EXPECT_TRUE(Call<bool>([](CL_AxisContr& c) { return c.TestNotAxisReady(kAxis2); }));
  Enable(1);
  Ticks(50);
  ASSERT_TRUE(Call<bool>([](CL_AxisContr& c) { return c.TestAxisReady(0); }));
  ASSERT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.GetAxisState(kAxis2); }), AXIS_STATE_READY);

  // A move of axis 1 only.
  m_vMdt.clear();
  ASSERT_EQ(Call<int32_t>([](CL_AxisContr& c) {
              return c.PosStart3(kAxis1, 1000.0, 100.0, 0.0, 1000.0, 1000.0, 0.0, 10000.0, 2, 5);
            }),
            0);
  Ticks(40);
  ASSERT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.GetAxisState(kAxis1); }), AXIS_STATE_MASTER_JOB);
  ASSERT_GE(m_vMdt.size(), 20u);
  EXPECT_NE(m_vMdt.back()[0], m_vMdt.front()[0]);
  EXPECT_EQ(m_vMdt.back()[1], m_vMdt.front()[1]);
  for (size_t i = 1; i < m_vMdt.size(); i++) EXPECT_EQ(m_vMdt[i][1], m_vMdt[0][1]) << i;
  // Still moving: the last cycles changed the command.
  EXPECT_NE(m_vMdt.back()[0], m_vMdt[m_vMdt.size() - 2][0]);

  // A stale id ends nothing; the running one ends the move mid-way.
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.PosTerminate2(kAxis1, 4); }), 1);
  Ticks(5);
  EXPECT_NE(m_vMdt.back()[0], m_vMdt[m_vMdt.size() - 2][0]);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.PosTerminate2(kAxis1, 5); }), 0);
  Ticks(5);
  m_vMdt.clear();
  Ticks(20);
  ASSERT_GE(m_vMdt.size(), 10u);
  for (size_t i = 1; i < m_vMdt.size(); i++) EXPECT_EQ(m_vMdt[i][0], m_vMdt[0][0]) << i;
  EXPECT_NE(Call<int32_t>([](CL_AxisContr& c) { return c.GetAxisState(kAxis1); }), AXIS_STATE_MASTER_JOB);
}

// Each drive function by address on the two generic axes in phase 4:
// what the container answers itself, and what it hands the drive or its
// slave. The ready option is written only to a drive the slave detection
// marked (a Sercos II bus), so both drives are marked here.
TEST_F(AxisContrDriveOnBus, DriveFunctionsAnswerByAddress) {
  constexpr uint32_t kReadyOption = SimSercos3Slave::P(624);
  constexpr uint32_t kUzkInfluence = SimSercos3Slave::P(22);
  for (size_t i = 0; i < 2; i++) {
    for (uint32_t ulIdn : {kReadyOption, kUzkInfluence}) {
      SimSercos3Slave::Idn idn;
      idn.name = "option";
      idn.data = {0x5A, 0x5A};
      slave(i).defineIdn(ulIdn, idn);
    }
  }
  InTask([&] {
    Drive(0).SetType(1);
    Drive(1).SetType(1);
  });
  int16_t wTemp = 0x7777;
  int32_t lDatum = 0x7777;
  struct Case {
    const char* pcName;
    std::function<double(CL_AxisContr&)> fn;
    double dResult;
    // What the call must leave; checked after it.
    std::function<void()> check;
  };
  const int kNone = 0x66030000;
  auto recorded = [&](int i, const char* pcName, int32_t l) { return axistest::Recorded(A(i), pcName, l); };
  auto nothing = [&] { return axistest::NothingRecorded({A(0), A(1)}); };
  auto option = [&](uint32_t ulIdn, int64_t l1, int64_t l2) {
    return [=, this] {
      EXPECT_EQ(slave(0).idnValue(ulIdn), l1);
      EXPECT_EQ(slave(1).idnValue(ulIdn), l2);
    };
  };
  const Case aCases[] = {
      {"OverloadLimit in order", [](CL_AxisContr& c) { return c.OverloadLimit(kAxis1, 1.0, 2.0); }, 0,
       [&] {
         EXPECT_EQ(Drive(0).m_dLowLimit, 1.0);
         EXPECT_EQ(Drive(0).m_dHighLimit, 2.0);
       }},
      {"OverloadLimit lower = upper", [](CL_AxisContr& c) { return c.OverloadLimit(kAxis1, 5.0, 5.0); }, -2,
       [&] {
         recorded(0, "OverloadLimit", -2)();
         EXPECT_EQ(Drive(0).m_dLowLimit, 1.0);
         EXPECT_EQ(Drive(0).m_dHighLimit, 2.0);
       }},
      {"Overload second above third", [](CL_AxisContr& c) { return c.Overload(kAxis1, 100.0, 3.0, 2.0, 0); }, -2,
       [&] {
         recorded(0, "Overload", -2)();
         EXPECT_FALSE(Drive(0).m_bOverload);
       }},
      {"SetReadyOption unknown", [](CL_AxisContr& c) { return c.SetReadyOption(kNone, true); }, 0,
       [&] {
         nothing()();
         option(kReadyOption, 0x5A5A, 0x5A5A)();
       }},
      {"SetReadyOption all", [](CL_AxisContr& c) { return c.SetReadyOption(0, true); }, 0,
       option(kReadyOption, 1, 1)},
      {"UzkInfluenceSet unknown", [](CL_AxisContr& c) { return c.UzkInfluenceSet(kNone, true); }, 0,
       option(kUzkInfluence, 0x5A5A, 0x5A5A)},
      {"UzkInfluenceSet one", [](CL_AxisContr& c) { return c.UzkInfluenceSet(kAxis2, true); }, 0,
       option(kUzkInfluence, 0x5A5A, 1)},
      {"TorqueProfileOn without profile", [](CL_AxisContr& c) { return c.TorqueProfileOn(kAxis1); }, -3, nothing()},
      {"TorqueProfileOff all", [](CL_AxisContr& c) { return c.TorqueProfileOff(0); }, 0, nothing()},
      {"TorqueProfileState", [](CL_AxisContr& c) { return c.TorqueProfileState(kAxis2); }, -3, nothing()},
      {"SercosSetOperationMode 8", [](CL_AxisContr& c) { return c.SercosSetOperationMode(kAxis1, 8); }, -1,
       [&] { EXPECT_EQ(CtrlWord(0) & 0x0B00, 0); }},
      {"SercosSetOperationMode -1", [](CL_AxisContr& c) { return c.SercosSetOperationMode(kAxis1, -1); }, -1,
       [&] { EXPECT_EQ(CtrlWord(0) & 0x0B00, 0); }},
      {"SercosSetCtrlBits type 0x97",
       [](CL_AxisContr& c) { return c.SercosSetCtrlBits(static_cast<int>(0x97010000u), 0x0004); }, -1,
       [&] { EXPECT_EQ(CtrlWord(0) & 0x0004, 0); }},
      {"SercosSetCtrlBits 0x0004", [](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis1, 0x0004); }, 0,
       [&] {
         EXPECT_EQ(CtrlWord(0) & 0x0004, 0x0004);
         EXPECT_EQ(CtrlWord(1) & 0x0004, 0);
       }},
      {"SercosSetCtrlBits outside the mask", [](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis1, 0x0100); },
       0, [&] { EXPECT_EQ(CtrlWord(0) & 0x0100, 0); }},
      {"SercosClearCtrlBits 0x0004", [](CL_AxisContr& c) { return c.SercosClearCtrlBits(kAxis1, 0x0004); }, 0,
       [&] { EXPECT_EQ(CtrlWord(0) & 0x0004, 0); }},
      {"GetDriveRefPosDelayMS unknown", [](CL_AxisContr& c) { return c.GetDriveRefPosDelayMS(kNone); }, 0.0,
       nothing()},
      {"GetPosDelayMS unknown", [](CL_AxisContr& c) { return c.GetPosDelayMS(kNone); }, 0.0, nothing()},
      {"OverloadErrorOn", [](CL_AxisContr& c) { return c.OverloadErrorOn(kAxis1); }, -1, nothing()},
      {"OverloadErrorOff", [](CL_AxisContr& c) { return c.OverloadErrorOff(kAxis1); }, -1, nothing()},
      {"SercosCalculateParams", [](CL_AxisContr& c) { return c.SercosCalculateParams(kAxis1); }, -1, nothing()},
      {"EncoderTempGet generic", [&](CL_AxisContr& c) { return c.EncoderTempGet(kAxis1, &wTemp); }, -1,
       [&] {
         recorded(0, "EncoderTempGet", -1)();
         EXPECT_EQ(wTemp, 0x7777);
       }},
      {"PATempGet generic", [&](CL_AxisContr& c) { return c.PATempGet(kAxis2, &wTemp); }, -1,
       recorded(1, "PATempGet", -1)},
      {"BoardTempGet generic", [&](CL_AxisContr& c) { return c.BoardTempGet(kAxis1, &wTemp); }, -1,
       recorded(0, "BoardTempGet", -1)},
      {"BoardTempGet unknown", [&](CL_AxisContr& c) { return c.BoardTempGet(kNone, &wTemp); }, -1, nothing()},
      {"MotorlessSet generic", [](CL_AxisContr& c) { return c.MotorlessSet(kAxis1, 1); }, -1, nothing()},
      {"RtDriveDataDintGet generic", [&](CL_AxisContr& c) { return c.RtDriveDataDintGet(kAxis1, 0, &lDatum); }, -1,
       [&] {
         recorded(0, "GetRtDriveDataDint", -1)();
         EXPECT_EQ(lDatum, 0x7777);
       }},
      {"RtDriveDataTypeGet without pointer",
       [](CL_AxisContr& c) { return c.RtDriveDataTypeGet(kAxis1, 0, nullptr); }, -1, nothing()},
      {"DriveStopModeSet unknown", [](CL_AxisContr& c) { return c.DriveStopModeSet(kNone, 1, 0, 0); }, -1,
       nothing()},
      {"OverloadOff unknown", [](CL_AxisContr& c) { return c.OverloadOff(kNone); }, 0, nothing()},
      {"TorqueCamSet unknown", [](CL_AxisContr& c) { return c.TorqueCamSet(kNone, 1, 2, 3); }, -1, nothing()},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] { MarkRecords(); });
    EXPECT_EQ(Call<double>(c.fn), c.dResult);
    c.check();
  }
}

// The switches for every axis call every drive and pass the first
// refusal on: drive 1 lacks the ready option, drive 2 still takes it.
TEST_F(AxisContrDriveOnBus, EveryAxisIsCalledAndTheFirstRefusalIsTheAnswer) {
  constexpr uint32_t kReadyOption = SimSercos3Slave::P(624);
  SimSercos3Slave::Idn idn;
  idn.name = "Ready option";
  idn.data = {0x5A, 0x5A};
  slave(1).defineIdn(kReadyOption, idn);
  InTask([&] {
    Drive(0).SetType(1);
    Drive(1).SetType(1);
  });
  int32_t lDirect = 0;
  InTask([&] { Clocked([&] { lDirect = Drive(0).SetReadyOption(true); }); });
  ASSERT_NE(lDirect, 0);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SetReadyOption(0, true); }), lDirect);
  EXPECT_EQ(slave(1).idnValue(kReadyOption), 1);
  EXPECT_EQ(LastCall(1), "SetReadyOption");
  EXPECT_EQ(LastInt(1), 0);
}

// The run on the ring: control bits and operation mode reach the
// drive's telegram, the drive encoder only its drive, the drives' refusal
// of a stop mode reaches the caller after both were called, and an enable
// bit is refused while the axis's enable is blocked.
TEST_F(AxisContrDriveOnBus, ControlWordModeEncoderAndStopModeReachTheirDrives) {
  Enable(0);
  Enable(1);
  Ticks(50);
  ASSERT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.GetAxisState(kAxis2); }), AXIS_STATE_READY);
  constexpr uint32_t kControlWord = SimSercos3Slave::S(134);
  const int64_t lCtrl2 = slave(1).idnValue(kControlWord);
  EXPECT_EQ(slave(0).idnValue(kControlWord) & 0x0004, 0);

  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis1, 0x0004); }), 0);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosSetOperationMode(kAxis2, 3); }), 0);
  Ticks(5);
  EXPECT_EQ(slave(0).idnValue(kControlWord) & 0x0004, 0x0004);
  EXPECT_EQ(slave(1).idnValue(kControlWord) & 0x0004, 0);
  EXPECT_EQ(slave(1).idnValue(kControlWord) & ~0x0B00, lCtrl2 & ~0x0B00);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosGetOperationMode(kAxis2); }), 3);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosGetOperationMode(kAxis1); }), 0);

  constexpr uint32_t kEncoderPosition = SimSercos3Slave::P(122);
  slave(0).setIdnValue(kEncoderPosition, 0);
  slave(1).setIdnValue(kEncoderPosition, 0);
  const double dUnitsPerIncr = Drive(0).m_dUnitsPerIncr;
  EXPECT_EQ(Call<int32_t>([&](CL_AxisContr& c) { return c.DrvEncSetPosition(kAxis1, 1000.0 * dUnitsPerIncr); }), 0);
  EXPECT_EQ(slave(0).idnValue(kEncoderPosition), 1000);
  EXPECT_EQ(slave(1).idnValue(kEncoderPosition), 0);

  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.TorqueCamSet(kAxis1, 2.0, 1.0, 3.0); }), -3);
  EXPECT_EQ(Call<double>([](CL_AxisContr& c) { return c.GetDriveRefPosDelayMS(kAxis1); }),
            Drive(0).GetDriveRefPosDelayMS());
  EXPECT_EQ(Call<double>([](CL_AxisContr& c) { return c.GetDrivePosDelayMS(kAxis2); }),
            Drive(1).GetDrivePosDelayMS());

  // Both drives refuse mode 3; both were asked.
  InTask([&] { MarkRecords(); });
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.DriveStopModeSet(0, 3, 0, 0); }), -2);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(LastCall(i), "SetStopMode") << i;
    EXPECT_EQ(LastInt(i), -2) << i;
  }
  // The container's own address stands for every axis too.
  InTask([&] { MarkRecords(); });
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.DriveStopModeSet(0x66000000, 1, 0, 0); }), 0);
  EXPECT_EQ(LastCall(0), "SetStopMode");
  EXPECT_EQ(LastCall(1), "SetStopMode");
  EXPECT_EQ(Drive(1).m_wStopMode, 1);

  // The diagnosis blocks axis 2's enable: the enable bits stay off.
  InTask([&] { m_vAxes[1]->m_pAxisCtrl->DiagResetControllerEnable(); });
  Ticks(2);
  const uint16_t uwBlocked = CtrlWord(1);
  ASSERT_EQ(uwBlocked & 0xA000, 0);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis2, 0x8000); }), -1);
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis2, 0x2004); }), -1);
  EXPECT_EQ(CtrlWord(1), uwBlocked);
  Ticks(2);
  EXPECT_EQ(slave(1).idnValue(kControlWord) & 0xA000, 0);
  // Bits that do not switch the drive on still pass.
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis2, 0x0004); }), 0);
  EXPECT_EQ(CtrlWord(1) & 0x0004, 0x0004);
  // Released again, the bits are the caller's.
  InTask([&] { m_vAxes[1]->m_pAxisCtrl->DiagSetControllerEnable(); });
  InTask([&] { m_vAxes[1]->m_pAxisCtrl->SercosResetControllerEnable(); });
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis2, 0x8000); }), -1);
  InTask([&] { m_vAxes[1]->m_pAxisCtrl->SercosSetControllerEnable(); });
  EXPECT_EQ(Call<int32_t>([](CL_AxisContr& c) { return c.SercosSetCtrlBits(kAxis2, 0x8000); }), 0);
}

// An address naming no axis (another type byte, the type address, an
// instance past the table) reaches no drive: each function answers its
// no-axis result, nothing is recorded and no control word changes.
TEST_F(AxisContrDriveOnBus, AnAddressNamingNoAxisAnswersTheNoAxisResult) {
  int16_t w = 0;
  int32_t l = 0;
  struct Case {
    const char* pcName;
    std::function<double(CL_AxisContr&, int)> fn;
    double dNone;
  };
  const Case aCases[] = {
      {"OverloadOn", [](CL_AxisContr& c, int a) { return c.OverloadOn(a); }, -1},
      {"OverloadOff", [](CL_AxisContr& c, int a) { return c.OverloadOff(a); }, 0},
      {"OverloadState", [](CL_AxisContr& c, int a) { return c.OverloadState(a); }, -1},
      {"OverloadErrorQuit", [](CL_AxisContr& c, int a) { return c.OverloadErrorQuit(a, 1); }, -1},
      {"OverloadLimit", [](CL_AxisContr& c, int a) { return c.OverloadLimit(a, 1, 2); }, -1},
      {"OverloadLimit out of order", [](CL_AxisContr& c, int a) { return c.OverloadLimit(a, 2, 1); }, -1},
      {"Overload", [](CL_AxisContr& c, int a) { return c.Overload(a, 1, 1, 2, 0); }, -1},
      {"SpeedTorqueCurveOn", [](CL_AxisContr& c, int a) { return c.SpeedTorqueCurveOn(a); }, -1},
      {"SpeedTorqueCurveOff", [](CL_AxisContr& c, int a) { return c.SpeedTorqueCurveOff(a); }, -1},
      {"SpeedTorqueCurve", [](CL_AxisContr& c, int a) { return c.SpeedTorqueCurve(a, 1, 2, 3, 1); }, -1},
      {"SpeedTorqueCurveSet", [](CL_AxisContr& c, int a) { return c.SpeedTorqueCurveSet(a, 1, 1, 2, 3, 1); }, -1},
      {"TorqueCamGet", [](CL_AxisContr& c, int a) { return c.TorqueCamGet(a); }, -1},
      {"TorqueCamSet", [](CL_AxisContr& c, int a) { return c.TorqueCamSet(a, 1, 2, 3); }, -1},
      {"TorqueProfile", [](CL_AxisContr& c, int a) { return c.TorqueProfile(a, 0, nullptr, 1, 2); }, -3},
      {"TorqueProfileOn", [](CL_AxisContr& c, int a) { return c.TorqueProfileOn(a); }, -3},
      {"TorqueProfileOff", [](CL_AxisContr& c, int a) { return c.TorqueProfileOff(a); }, -3},
      {"TorqueProfileState", [](CL_AxisContr& c, int a) { return c.TorqueProfileState(a); }, -3},
      {"TorqueProfileLimit", [](CL_AxisContr& c, int a) { return c.TorqueProfileLimit(a, 1, 2); }, -3},
      {"BrakeReleaseSet", [](CL_AxisContr& c, int a) { return c.BrakeReleaseSet(a, 1); }, -1},
      {"BrakingJerkLimitSet", [](CL_AxisContr& c, int a) { return c.BrakingJerkLimitSet(a, 1, 10); }, -1},
      {"CoastOptionSet", [](CL_AxisContr& c, int a) { return c.CoastOptionSet(a, 1, 1, 1); }, -1},
      {"SetReadyOption", [](CL_AxisContr& c, int a) { return c.SetReadyOption(a, true); }, 0},
      {"UzkInfluenceSet", [](CL_AxisContr& c, int a) { return c.UzkInfluenceSet(a, true); }, 0},
      {"MotorlessSet", [](CL_AxisContr& c, int a) { return c.MotorlessSet(a, 1); }, -1},
      {"EncoderTempGet", [&](CL_AxisContr& c, int a) { return c.EncoderTempGet(a, &w); }, -1},
      {"PATempGet", [&](CL_AxisContr& c, int a) { return c.PATempGet(a, &w); }, -1},
      {"BoardTempGet", [&](CL_AxisContr& c, int a) { return c.BoardTempGet(a, &w); }, -1},
      {"RtDriveDataDintGet", [&](CL_AxisContr& c, int a) { return c.RtDriveDataDintGet(a, 0, &l); }, -1},
      {"RtDriveDataTypeGet", [&](CL_AxisContr& c, int a) { return c.RtDriveDataTypeGet(a, 0, &w); }, -1},
      {"RtDriveDataTypeSet", [](CL_AxisContr& c, int a) { return c.RtDriveDataTypeSet(a, 0, 1); }, -1},
      {"DrvEncPositionGetState", [](CL_AxisContr& c, int a) { return c.DrvEncPositionGetState(a); }, -1},
      {"DrvEncSetPosition", [](CL_AxisContr& c, int a) { return c.DrvEncSetPosition(a, 1.0); }, -1},
      {"SetMotorNomCurrFactor", [](CL_AxisContr& c, int a) { return c.SetMotorNomCurrFactor(a, 100); }, -1},
      {"SercosGetOperationMode", [](CL_AxisContr& c, int a) { return c.SercosGetOperationMode(a); }, -1},
      {"SercosSetOperationMode", [](CL_AxisContr& c, int a) { return c.SercosSetOperationMode(a, 3); }, -1},
      {"SercosSetCtrlBits", [](CL_AxisContr& c, int a) { return c.SercosSetCtrlBits(a, 0xFFFF); }, -1},
      {"SercosClearCtrlBits", [](CL_AxisContr& c, int a) { return c.SercosClearCtrlBits(a, 0xFFFF); }, -1},
      {"GetPosDelayMS", [](CL_AxisContr& c, int a) { return c.GetPosDelayMS(a); }, 0.0},
      {"GetDrivePosDelayMS", [](CL_AxisContr& c, int a) { return c.GetDrivePosDelayMS(a); }, 0.0},
      {"GetDriveRefPosDelayMS", [](CL_AxisContr& c, int a) { return c.GetDriveRefPosDelayMS(a); }, 0.0},
  };
  const int alAddresses[] = {static_cast<int>(0x84010000u), 0x66000000, 0x66030000};
  const uint16_t auwCtrl[] = {CtrlWord(0), CtrlWord(1)};
  const uint16_t uwMode = Drive(1).m_wStopMode;
  for (const Case& c : aCases) {
    for (int a : alAddresses) {
      SCOPED_TRACE(std::string(c.pcName) + " at " + std::to_string(static_cast<unsigned>(a)));
      InTask([&] { MarkRecords(); });
      EXPECT_EQ(Call<double>([&](CL_AxisContr& r) { return c.fn(r, a); }), c.dNone);
      EXPECT_EQ(LastCall(0), "none");
      EXPECT_EQ(LastCall(1), "none");
      EXPECT_EQ(CtrlWord(0), auwCtrl[0]);
      EXPECT_EQ(CtrlWord(1), auwCtrl[1]);
    }
  }
  // The stop mode takes the type address for every axis; another type's
  // and an instance past the table reach none.
  for (int a : {static_cast<int>(0x84000000u), 0x66030000})
    EXPECT_EQ(Call<int32_t>([&](CL_AxisContr& c) { return c.DriveStopModeSet(a, 1, 1, 0); }), -1);
  EXPECT_EQ(Drive(1).m_wStopMode, uwMode);
}

}  // namespace
