// The drives' touch-probe inputs without bus: an integrated drive under an
// axis, the inputs attached to it, a logical encoder as the capture's
// source in the registry and the input's two telegram words as plain
// words of the test. The slots and the MDT bits, the check of a reported
// capture against the arming and its age, the run-up states, the
// counter, the settings and the type controller.
#include "SercosIOMIn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "DiagTestDoubles.h"
#include "DriveKMR48.h"
#include "IOModule.h"
#include "Kel7NumPar.h"
#include "ObjVerwIdContr.h"
#include "ObjVerwObjektContr.h"
#include "Sercos.h"
#include "Sercos3.h"
#include "SercosIOMInContr.h"
#include "TimeDiff.h"
#include "kernelHost.h"

using namespace diagtest;

namespace {

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

constexpr int32_t kAxisLogAdr = static_cast<int32_t>(0x84010000u);
constexpr int32_t kEncoder = 0x0D010000;
constexpr double kPosition = 100.0, kVelocity = 360.0;

class IntegratedAxis : public CL_Axis {
 public:
  IntegratedAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kAxisLogAdr), 0x100, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// A logical encoder whose position (0x09) and velocity (0x07) the test sets.
class Encoder final : public CL_Kel7ObjMitPar {
 public:
  explicit Encoder(CL_ObjVerwIdContr* pContr)
      : CL_Kel7ObjMitPar(kEncoder, 0x10, pContr),
        m_Pos(-1e300, 1e300, kPosition, 0x0D000009, "AD", "Pos", this, &m_dPos, nullptr, nullptr, nullptr, nullptr),
        m_Vel(-1e300, 1e300, kVelocity, 0x0D000007, "AD", "Vel", this, &m_dVel, nullptr, nullptr, nullptr,
              nullptr) {}
  double m_dPos = 0.0, m_dVel = 0.0;
  CL_Kel7DFloatPar m_Pos, m_Vel;
};

// An I/O module above an input.
class Module final : public CL_IOModule {
 public:
  Module() : CL_IOModule(S_LogicalAddress{0x8095, 1, 0}, 0x20) {}
};

class SercosIOMInTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    m_pTicker = std::make_unique<Ticker>();
    m_ullOldPerClock = CL_TimeDiff::m_udlTimeNsPerClockInt;
    m_pOldStart = CL_SercosIOMInNeighbours::m_pulCycleStartTsc;
    m_lOldCycle = CL_ObjVerwObjektContr::s_lSercosCycleTime;
    // 1 ns per clock in 16.16.
    CL_TimeDiff::m_udlTimeNsPerClockInt = 65536;
    CL_SercosIOMInNeighbours::m_pulCycleStartTsc = &m_ulCycleStart;
    InTask([this] {
      new CL_ObjVerwObjektContr(0);
      CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
      m_pEncContr = std::make_unique<CL_ObjVerwIdContr>(0x0D000000, 4);
      g_pObjVerwObjektContr->AddObjekt(m_pEncContr.get(), 0x0D000000u);
      m_pEncoder = std::make_unique<Encoder>(m_pEncContr.get());
      m_pInContr = std::make_unique<CL_ObjVerwIdContr>(0x43000000, 32);
      ASSERT_EQ(kEncoder, m_pEncContr->AddObjekt(m_pEncoder.get()));
      m_pDrive = std::make_unique<CL_DriveKMR48>(kAxisLogAdr);
      m_axis.m_pSercosSlave = m_pDrive.get();
      m_axis.m_pDriveOrim = m_pDrive.get();
      m_pDrive->Init(&m_axis);
      m_pDrive->m_bPosDelayDataFromSercos = 0;
      m_pDrive->m_dPositionToSercosDelayMsConst = 0.25;
      m_pDrive->m_lSlaveType = 1;
      m_pOldMaster = g_pSercos3;
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pMaster->m_QSMD_Instance.rConfiguration.rComTiming.ulEndofAT = 120000;
      g_pSercos3 = m_pMaster;
    });
  }
  void TearDown() override {
    InTask([this] {
      m_vInputs.clear();
      m_pInContr.reset();
      g_pSercos3 = m_pOldMaster;
      delete m_pMaster;
      m_axis.m_pDriveOrim = nullptr;
      m_axis.m_pSercosSlave = nullptr;
      m_pDrive.reset();
      m_pEncoder.reset();
      m_pEncContr.reset();
      delete g_pObjVerwObjektContr;
    });
    CL_ObjVerwObjektContr::s_lSercosCycleTime = m_lOldCycle;
    CL_SercosIOMInNeighbours::m_pulCycleStartTsc = m_pOldStart;
    CL_TimeDiff::m_udlTimeNsPerClockInt = m_ullOldPerClock;
    m_pTicker.reset();
    for (const S_DiagMessage& st : TakeMessages()) ADD_FAILURE() << st.lCode << " " << st.acText;
    DiagFixture::TearDown();
  }

  // An input of a type controller, under pParent; the first lends the
  // others its name table.
  CL_SercosIOMIn& Input(CL_Kel7ParZugriffe* pParent) {
    const auto lLogAdr = static_cast<int32_t>(0x43000000u | (static_cast<uint32_t>(m_vInputs.size() + 1) << 16));
    InTask([&] {
      m_vInputs.push_back(std::make_unique<CL_SercosIOMIn>(lLogAdr, m_pInContr.get(), true));
      EXPECT_EQ(lLogAdr, m_pInContr->AddObjekt(m_vInputs.back().get()));
    });
    m_vInputs.back()->m_pkel7parzugrParent = pParent;
    return *m_vInputs.back();
  }
  // Both slots of the drive free again for new inputs.
  void FreeSlots() { m_pDrive->m_pSercosMIn0 = m_pDrive->m_pSercosMIn1 = nullptr; }
  // An input attached to the drive and taken through the run-up in a
  // mode, its words those of the test.
  CL_SercosIOMIn& Operational(int32_t lMode) {
    CL_SercosIOMIn& in = Input(&m_axis);
    EXPECT_EQ(0, in.InitAfterSetFatherObject());
    Run(in, lMode);
    return in;
  }
  void Run(CL_SercosIOMIn& in, int32_t lMode) {
    in.ChangeToPhase0Callback();
    EXPECT_EQ(0, in.SetUserMode(&lMode));
    in.ChangeToPhase1Callback();
    in.m_puwATRef = &m_uwAT;
    in.m_puwMDTControlRef = &m_uwMDT;
    in.ChangeToPhase4Callback();
  }
  int32_t Arm(CL_SercosIOMIn& in, bool bRising) { return in.TPEdge(0, kEncoder, 0, bRising, -1e6, 1e6); }
  static int32_t Int(CL_SercosIOMIn& in, int32_t lPar) {
    int32_t l = -99;
    EXPECT_EQ(0, in.LesePar(lPar, &l));
    return l;
  }
  static double Real(CL_SercosIOMIn& in, int32_t lPar) {
    double d = -99;
    EXPECT_EQ(0, in.LesePar(lPar, &d));
    return d;
  }
  static uint8_t Bit(CL_SercosIOMIn& in, int32_t lPar) {
    uint8_t uc = 0xEE;
    EXPECT_EQ(0, in.LesePar(lPar, &uc));
    return uc;
  }

  std::unique_ptr<Ticker> m_pTicker;
  uint64_t m_ullOldPerClock = 0;
  const uint32_t* m_pOldStart = nullptr;
  int32_t m_lOldCycle = 1;
  uint32_t m_ulCycleStart = 0;
  uint16_t m_uwAT = 0, m_uwMDT = 0;
  IntegratedAxis m_axis;
  std::unique_ptr<CL_DriveKMR48> m_pDrive;
  std::unique_ptr<CL_ObjVerwIdContr> m_pEncContr;
  std::unique_ptr<Encoder> m_pEncoder;
  CL_Sercos3* m_pMaster = nullptr;
  CL_Sercos3* m_pOldMaster = nullptr;
  std::unique_ptr<CL_ObjVerwIdContr> m_pInContr;
  std::vector<std::unique_ptr<CL_SercosIOMIn>> m_vInputs;
};

}  // namespace

// The first input gets slot 1 (MDT bits 2, 3, 6, 7), the second slot 0, a
// third none; an arming in slot 0 changes bits 0-1 only.
TEST_F(SercosIOMInTest, SlotsAndTheirBitsOfTheSharedControlWord) {
  CL_SercosIOMIn& a = Input(&m_axis);
  CL_SercosIOMIn& b = Input(&m_axis);
  CL_SercosIOMIn& c = Input(&m_axis);
  EXPECT_EQ(0, a.InitAfterSetFatherObject());
  EXPECT_EQ(0, b.InitAfterSetFatherObject());
  EXPECT_EQ(-1, c.InitAfterSetFatherObject());
  EXPECT_TRUE(a.IsIM1());
  EXPECT_FALSE(b.IsIM1());
  EXPECT_EQ(&a, m_pDrive->GetSercosMIn(1));
  EXPECT_EQ(&b, m_pDrive->GetSercosMIn(0));
  EXPECT_EQ(nullptr, c.m_pDriveIntegrated);
  Run(a, 1);
  Run(b, 1);
  m_uwMDT = 0x00C8;
  EXPECT_EQ(0, Arm(b, true));
  EXPECT_EQ(0x00C9, m_uwMDT);
  EXPECT_EQ(1, Int(b, CL_IOMInBase::kParCaptureState));
  // Slot 1's bits become its own image (rising edge, counter off), slot
  // 0's stay.
  EXPECT_EQ(0, Arm(a, true));
  EXPECT_EQ(0x0005, m_uwMDT);
  // No axis above, or an axis without drive.
  IntegratedAxis noDrive;
  EXPECT_EQ(-1, Input(nullptr).InitAfterSetFatherObject());
  EXPECT_EQ(-1, Input(&noDrive).InitAfterSetFatherObject());
}

// Value reads the slot's bit of the module's input words, or the drive's
// status word (bit instance - 1) without a module; Active the module's.
TEST_F(SercosIOMInTest, ValueAndActiveFollowTheModuleOrTheDrive) {
  Module module;
  module.m_pkel7parzugrParent = &m_axis;
  CL_SercosIOMIn& a = Input(&module);
  CL_SercosIOMIn& b = Input(&m_axis);
  ASSERT_EQ(0, a.InitAfterSetFatherObject());
  ASSERT_EQ(0, b.InitAfterSetFatherObject());
  EXPECT_EQ(&module, static_cast<CL_Kel7ParZugriffe*>(a.m_pIOModule));
  EXPECT_EQ(nullptr, b.m_pIOModule);
  module.m_uwMInGValue = 0x0002;
  module.m_uwMInGActive = 0x0001;
  EXPECT_EQ(1, Bit(a, 1));
  EXPECT_EQ(0, Bit(a, CL_SercosIOMIn::kParActive));
  module.m_uwMInGValue = 0x0001;
  module.m_uwMInGActive = 0x0002;
  EXPECT_EQ(0, Bit(a, 1));
  EXPECT_EQ(1, Bit(a, CL_SercosIOMIn::kParActive));
  // b is instance 2: bit 1 of the status word.
  *m_pDrive->AtDataWord(0) = 0x0002;
  EXPECT_EQ(1, Bit(b, 1));
  *m_pDrive->AtDataWord(0) = 0x0001;
  EXPECT_EQ(0, Bit(b, 1));
}

// T = 1000 us, position delay 0.25 ms, AT end 120000 ns, 1 ns per clock.
TEST_F(SercosIOMInTest, AReportIsCheckedAgainstTheArmingAndBecomesAPosition) {
  const struct Case {
    const char* pcName;
    bool bRising;
    uint16_t uwAT;
    bool bPending;      // within the countdown after the arming
    int64_t llAfter;    // the cycle start in clocks after the arming
    bool bTaken;
    uint16_t uwAge;
  } aCases[] = {
      {"rising, countdown over", true, 0xA123, false, 0, true, 1079},
      {"a cycle earlier", true, 0xE123, false, 0, true, 2079},
      {"falling armed", false, 0xA123, false, 0, false, 0},
      {"no capture", true, 0x2123, false, 0, false, 0},
      // Age 250 + 1000 - 291 = 959 us: the capture came before the arming.
      {"older than the arming", true, 0xA123, true, 500000, false, 0},
      {"after the arming", true, 0xA123, true, 2000000, true, 1079},
      // The instant 200 us after or before the arming.
      {"200 us after", true, 0xA123, true, 959000 + 200000, true, 1079},
      {"200 us before", true, 0xA123, true, 959000 - 200000, false, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    FreeSlots();
    CL_SercosIOMIn& in = Operational(1);
    m_uwAT = 0;
    ASSERT_EQ(0, Arm(in, c.bRising));
    m_ulCycleStart = static_cast<uint32_t>(in.m_ulArmingTsc + static_cast<uint32_t>(c.llAfter));
    if (!c.bPending)
      for (int i = 0; i < CL_SercosIOMIn::kValidityCycles; i++) in.Cycle();
    ASSERT_EQ(1, Int(in, CL_IOMInBase::kParCaptureState));
    m_uwAT = c.uwAT;
    in.Cycle();
    if (!c.bTaken) {
      EXPECT_EQ(1, Int(in, CL_IOMInBase::kParCaptureState)) << "still armed";
      EXPECT_EQ(0, Bit(in, 2));
      continue;
    }
    EXPECT_EQ(2, Int(in, CL_IOMInBase::kParCaptureState));
    EXPECT_EQ(1, Bit(in, 2));
    EXPECT_EQ(c.uwAge, in.GetCounter());
    int16_t wAge = 0;
    EXPECT_EQ(0, in.LesePar(6, &wAge));
    EXPECT_EQ(c.uwAge, static_cast<uint16_t>(wAge));
    EXPECT_NEAR(kPosition - c.uwAge * 1e-6 * kVelocity, Real(in, 3), 1e-9);
  }
}

// Phase 1 on a virtual drive, a slot in counter mode, an arming before
// phase 4; TPReset and TPOff outside touch-probe operation.
TEST_F(SercosIOMInTest, AnInputThatCannotCaptureSaysWhyAndChangesNothing) {
  m_pDrive->m_lSlaveType = 4;
  CL_SercosIOMIn& virt = Operational(1);
  EXPECT_EQ(6, Int(virt, CL_IOMInBase::kParCaptureState));
  EXPECT_EQ(CL_SercosIOMIn::kInternalPhase1, virt.GetInternalState());
  EXPECT_EQ(-6, Arm(virt, true));
  m_pDrive->m_lSlaveType = 1;
  CL_SercosIOMIn& counter = Operational(2);
  EXPECT_EQ(4, Int(counter, CL_IOMInBase::kParCaptureState));
  EXPECT_EQ(-7, Arm(counter, true));
  // Before phase 4.
  FreeSlots();
  CL_SercosIOMIn& early = Input(&m_axis);
  ASSERT_EQ(0, early.InitAfterSetFatherObject());
  int32_t lMode = 1;
  early.SetUserMode(&lMode);
  early.ChangeToPhase1Callback();
  early.m_puwMDTControlRef = &m_uwMDT;
  m_uwMDT = 0x1234;
  EXPECT_EQ(5, Int(early, CL_IOMInBase::kParCaptureState));
  EXPECT_EQ(-5, Arm(early, true));
  EXPECT_EQ(0x1234, m_uwMDT);
  EXPECT_EQ(5, Int(early, CL_IOMInBase::kParCaptureState));
  early.m_iecboolCaptureOK = 1;
  EXPECT_EQ(0, early.TPReset(0));
  EXPECT_EQ(0, early.m_iecboolCaptureOK);
  EXPECT_EQ(5, Int(early, CL_IOMInBase::kParCaptureState));
  EXPECT_EQ(0, early.TPOff(0));
  EXPECT_EQ(5, Int(early, CL_IOMInBase::kParCaptureState));
  // Operational: TPReset re-arms through the base, TPOff switches off.
  CL_SercosIOMIn& tp = Operational(1);
  ASSERT_EQ(0, Arm(tp, true));
  EXPECT_EQ(0, tp.TPOff(0));
  EXPECT_EQ(0, Int(tp, CL_IOMInBase::kParCaptureState));
}

// The start command in the first operational cycle, counting from the
// fifth cycle after it, the wrap, the stop; the counted edge.
TEST_F(SercosIOMInTest, TheCounterStartsCountsWrapsAndStops) {
  CL_SercosIOMIn& in = Operational(2);
  // Slot 1: edge bits 2-3, counter bits 6-7; phase 4 set rising and stop.
  EXPECT_EQ(0, Int(in, CL_SercosIOMIn::kParCounterState));
  EXPECT_EQ(0x0084, in.m_uwMDTData);
  uint8_t ucTrue = 1, ucFalse = 0;
  EXPECT_EQ(0, in.SchreibPar(CL_SercosIOMIn::kParCounterStart, &ucTrue));
  in.Cycle();
  EXPECT_EQ(0x0044, m_uwMDT & 0x00CC) << "start";
  for (int i = 1; i <= 5; i++) {
    EXPECT_EQ(0, Int(in, CL_SercosIOMIn::kParCounterState)) << i;
    in.Cycle();
  }
  EXPECT_EQ(1, Int(in, CL_SercosIOMIn::kParCounterState));
  m_uwAT = 0xFFF0;
  in.Cycle();
  m_uwAT = 0x0005;
  in.Cycle();
  uint32_t ulValue = 0;
  EXPECT_EQ(0, in.LesePar(CL_SercosIOMIn::kParCounterValue, &ulValue));
  EXPECT_EQ(0x00010005u, ulValue);
  EXPECT_EQ(0, in.SchreibPar(CL_SercosIOMIn::kParCounterStart, &ucFalse));
  in.Cycle();
  EXPECT_EQ(0x0084, m_uwMDT & 0x00CC) << "stop";
  EXPECT_EQ(0, Int(in, CL_SercosIOMIn::kParCounterState));
  EXPECT_EQ(0, in.SchreibPar(CL_SercosIOMIn::kParCounterEdge, &ucFalse));
  EXPECT_EQ(0x0008, in.m_uwMDTData & 0x000C) << "falling edge";
}

TEST_F(SercosIOMInTest, SettingsRefuseANullValue) {
  CL_SercosIOMIn& in = Operational(2);
  const uint16_t uwMDTData = in.m_uwMDTData;
  EXPECT_EQ(-1, in.SetUserMode(nullptr));
  EXPECT_EQ(-1, in.SetCounterStart(nullptr));
  EXPECT_EQ(-1, in.SetCounterEdge(nullptr));
  EXPECT_EQ(2, in.m_lUserMode);
  EXPECT_EQ(0, in.m_bCounterStart);
  EXPECT_EQ(1, in.m_bCounterEdge);
  EXPECT_EQ(uwMDTData, in.m_uwMDTData);
}

// The controller of type byte 0x43 makes and publishes its inputs; built
// for another type byte it stays empty. By address only its own inputs.
TEST_F(SercosIOMInTest, TheControllerTakesItsOwnAddressesOnly) {
  std::unique_ptr<CL_SercosIOMInContr> pOther, pContr;
  InTask([&] {
    pOther = std::make_unique<CL_SercosIOMInContr>(2, 0x44000000, 0x19);
    pContr = std::make_unique<CL_SercosIOMInContr>(2, 0x43000000, 0x19);
  });
  EXPECT_EQ(nullptr, pOther->Objekt(0));
  ASSERT_EQ(pContr.get(), g_pSercosIOMInContrM_IN3);
  EXPECT_STREQ("M_IN3", pContr->LeseName(0x43000000));
  ASSERT_NE(nullptr, pContr->Objekt(1));
  EXPECT_EQ(0x43020000, pContr->Objekt(1)->GibLogAdr());
  EXPECT_EQ(4, Int(*pContr->Objekt(1), CL_IOMInBase::kParCaptureState));
  for (int i = 0; i < 2; i++) pContr->Objekt(i)->m_pkel7parzugrParent = &m_axis;
  EXPECT_EQ(0, pContr->InitAfterSetFatherObject());
  const struct {
    int32_t lLogAdr;
    int32_t lResult;
  } aCases[] = {{0x43010000, -7}, {0x43020000, -7}, {0x43030000, -1}, {0x44010000, -1}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.lLogAdr);
    EXPECT_EQ(c.lResult, pContr->TPEdge(c.lLogAdr, kEncoder, 0, true, 0, 1));
    EXPECT_EQ(c.lResult == -1 ? -1 : 0, pContr->TPReset(c.lLogAdr));
    EXPECT_EQ(c.lResult == -1 ? -1 : 0, pContr->TPOff(c.lLogAdr));
  }
  // The run-up's phases through the ring master's seam.
  ASSERT_EQ(&SercosIOMInPhaseCallback, CL_SercosNeighbours::m_pfnIOMInPhaseCallback);
  int32_t lMode = 1;
  for (int i = 0; i < 2; i++) pContr->Objekt(i)->SetUserMode(&lMode);
  for (int32_t lPhase : {0, 1, 4}) CL_SercosNeighbours::m_pfnIOMInPhaseCallback(lPhase);
  EXPECT_EQ(CL_SercosIOMIn::kInternalOperational, pContr->Objekt(0)->GetInternalState());
  EXPECT_EQ(0, pContr->TPEdge(0x43010000, kEncoder, 0, true, 0, 1));
  InTask([&] {
    pContr.reset();
    pOther.reset();
  });
  EXPECT_EQ(nullptr, g_pSercosIOMInContrM_IN3);
  EXPECT_EQ(nullptr, m_pDrive->GetSercosMIn(0));
  EXPECT_EQ(nullptr, m_pDrive->GetSercosMIn(1));
}

TEST_F(SercosIOMInTest, ShowNamesTheMissingControllers) {
  testing::internal::CaptureStdout();
  ShowSercosIOMIn();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, s.find("No g_pSercosIOMInContrM_IN_VRQ!\n")) << s;
  EXPECT_NE(std::string::npos, s.find("No g_pSercosIOMInContrM_IN3!\n")) << s;
  CL_SercosIOMIn& in = Operational(1);
  testing::internal::CaptureStdout();
  in.Show();
  const std::string sShow = testing::internal::GetCapturedStdout();
  for (const char* pc : {"CL_SercosIOMIn::Show", "Log Addr           = 0x", "IM=IM1", "*pAT: 0x",
                         "m_eInternalState: 2", "GetMode(): 1"})
    EXPECT_NE(std::string::npos, sShow.find(pc)) << pc << "\n" << sShow;
}
