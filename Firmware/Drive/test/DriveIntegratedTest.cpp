// The drives with integrated I/O without bus: the connection each model
// configures for its options and inputs, the power-supply check of phase
// 2, the answer of a drive that is not on the bus, the real-time datum,
// the inputs' slots, the diagnoses passed on to the I/O objects and the
// device component, the inverter-enable check and the fan temperature.
#include "DriveIntegrated.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CmpOrimDevice.h"
#include "CmpOrimTestDoubles.h"
#include "Diag.h"
#include "DiagQueueTexts.h"
#include "DriveDx9.h"
#include "DriveKMR48.h"
#include "DriveServiceRecord.h"
#include "DriveTestDrive.h"
#include "Kel7StringPar.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "SercosIOMIn.h"
#include "SercosIOModuleWbmDio8.h"
#include "SercosIOTvr48.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// An axis of instance 1 whose table holds every drive parameter number.
constexpr int32_t kAxisLogAdr = static_cast<int32_t>(0x84010000u);
class IntegratedAxis : public CL_Axis {
 public:
  // The axis gets the same logical address that Bench hands to the drive, so both belong to one
  // instance.
  IntegratedAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kAxisLogAdr), 0x100, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// An axis with a model's drive, initialised and with its parameters.
template <class D>
struct Bench {
  // The callback runs between Init and RegisterParameter, so a test can prepare the drive and then
  // see what the registration itself changes. The axis holds its drive references before Init
  // receives the axis.
  explicit Bench(const std::function<void(D&)>& fnBeforeRegistration = nullptr) {
    InTask([&] {
      pDrive = std::make_unique<D>(kAxisLogAdr);
      axis.m_pSercosSlave = pDrive.get();
      axis.m_pDriveOrim = pDrive.get();
      pDrive->Init(&axis);
      if (fnBeforeRegistration) fnBeforeRegistration(*pDrive);
      pDrive->RegisterParameter();
    });
  }
  // The drive is destroyed explicitly inside the task; left to the implicit member destruction it
  // would go in the test's own thread. The slave pointer is cleared beforehand because a test may
  // have put a made-up address into it.
  ~Bench() {
    InTask([&] {
      axis.m_pDriveOrim = nullptr;
      axis.m_pSercos3Slave = nullptr;
      pDrive.reset();
    });
  }
  IntegratedAxis axis;
  std::unique_ptr<D> pDrive;
};

// A parameter number is the axis type's bits with the parameter's id or-ed in, so the tests name
// just the id, such as 0xCB for the power supply.
constexpr int Par(int32_t lId) { return static_cast<int>(CL_Axis::kParType | static_cast<uint32_t>(lId)); }

// The axis's PowerSupply parameter as a program reads it, through the
// axis's table and through the parameter object.
template <class D>
std::string PowerSupplyText(Bench<D>& b) {
  // One byte more than the parameter and zero-filled, so a text that fills the whole field is
  // still terminated.
  char ac[CL_DriveIntegrated::kPowerSupplyParSize + 1] = {};
  char acObject[CL_DriveIntegrated::kPowerSupplyParSize + 1] = {};
  // The bracketed texts tell the ways of failing apart in a failed comparison and cannot be taken
  // for a supply's name or an empty one.
  if (b.axis.LesePar(Par(0xCB), ac) != 0) return "<refused>";
  if (b.pDrive->m_pPowerSupplyPar == nullptr) return "<none>";
  b.pDrive->m_pPowerSupplyPar->LesePar(acObject);
  if (std::strcmp(ac, acObject) != 0) return std::string("<differ: ") + ac + " " + acObject + ">";
  return ac;
}

// The list's length is kept in bytes and an entry takes four: 20 bytes give five IDNs.
std::vector<uint32_t> List(const QSMD_CONNECTION& c) {
  return std::vector<uint32_t>(c.aulConfigList, c.aulConfigList + c.usConfigListActLength / 4);
}

// A master that tells the drive its phase.
struct MasterPhase {
  // The old master is noted before the new one is constructed, so whatever the constructor does to
  // the global, the destructor can put back the earlier pointer.
  explicit MasterPhase(int lPhase) : m_pOld(g_pSercos3) {
    InTask([&] { m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0}); });
    m_pMaster->m_lPhase = lPhase;
    g_pSercos3 = m_pMaster;
  }
  ~MasterPhase() {
    // The global goes back first, so it does not point at the master while that is being deleted.
    g_pSercos3 = m_pOld;
    InTask([&] { delete m_pMaster; });
  }
  CL_Sercos3* m_pOld;
  CL_Sercos3* m_pMaster = nullptr;
};

// I/O objects inside the drive that count their checks.
struct IoModule final : CL_SercosIOModuleWbmDio8 {
  IoModule() : CL_SercosIOModuleWbmDio8(0x7B010000, nullptr) {}
  int32_t CheckWiringError() override {
    m_pLog->push_back("module wiring");
    return 0;
  }
  int32_t CheckModuleError() override {
    m_pLog->push_back("module error");
    return 0;
  }
  int32_t TasksPhase1() override {
    m_pLog->push_back("module phase 1");
    // Deliberately not 0, like the 9 of the drive I/O below: the phase test can then tell whether
    // such a result leaks into the drive's own answer.
    return 7;
  }
  // The pointer has no initial value, so a test must set it before anything calls one of the
  // logging methods.
  std::vector<std::string>* m_pLog;
};
struct DriveIo final : CL_SercosIOTvr48 {
  DriveIo() : CL_SercosIOTvr48(S_LogicalAddress{CL_SercosIOTvr48::kModuleType, 0, 0}) {}
  int32_t CheckWiringError() override {
    m_pLog->push_back("io wiring");
    return 0;
  }
  int32_t TasksPhase1() override {
    m_pLog->push_back("io phase 1");
    return 9;
  }
  std::vector<std::string>* m_pLog;
};

// ---------------------------------------------------------------------

TEST(DriveIntegrated, ConnectionFollowsOptionsAndInputs) {
  // Lengths are in bytes and count two more than the data. Without options the AT has 10 data
  // bytes, so 12, and the MDT 12, so 14. Each active input adds 2 to the AT, while the control
  // word 0x819B is shared and adds 2 to the MDT once. Switch bit 0x10 adds the trace's 128 bytes,
  // 12 to 140; bit 0x40 adds the torque word 0x842D, but not yet at firmware 1330000.
  struct Case {
    const char* pcName;
    bool bConfigure;
    int32_t lTestSwitch3;
    int32_t lFW;
    int lMode0, lMode1;  // -1: no input in the slot
    std::vector<uint32_t> vAT;
    uint16_t uwATLength;
    std::vector<uint32_t> vMDT;
    uint16_t uwMDTLength;
  } const aCases[] = {
      {"no options", true, 0, 1340000, -1, -1, {0x87, 0x33, 0x819A, 0x825B}, 12,
       {0x86, 0x2F, 0x81A0, 0x8199, 0x80D0}, 14},
      {"touch probe in slot 1", true, 0, 1340000, -1, 1, {0x87, 0x33, 0x819A, 0x825B, 0x819D}, 14,
       {0x86, 0x2F, 0x81A0, 0x8199, 0x819B, 0x80D0}, 16},
      {"trace and torque above 1330000", true, 0x50, 1330001, -1, -1, {0x87, 0x33, 0x819A, 0x825B, 0xA82AC}, 140,
       {0x86, 0x2F, 0x81A0, 0x8199, 0x842D, 0x80D0}, 16},
      {"torque at 1330000", true, 0x40, 1330000, -1, -1, {0x87, 0x33, 0x819A, 0x825B}, 12,
       {0x86, 0x2F, 0x81A0, 0x8199, 0x80D0}, 14},
      {"capture in slot 0, touch probe in slot 1", true, 0, 1340000, 2, 1,
       {0x87, 0x33, 0x819A, 0x825B, 0x819E, 0x819D}, 16, {0x86, 0x2F, 0x81A0, 0x8199, 0x819B, 0x80D0}, 16},
      {"touch probe in slot 0, capture in slot 1", true, 0, 1340000, 1, 2,
       {0x87, 0x33, 0x819A, 0x825B, 0x819C, 0x819F}, 16, {0x86, 0x2F, 0x81A0, 0x8199, 0x819B, 0x80D0}, 16},
      {"input in mode 0", true, 0, 1340000, -1, 0, {0x87, 0x33, 0x819A, 0x825B}, 12,
       {0x86, 0x2F, 0x81A0, 0x8199, 0x80D0}, 14},
      {"not configured", false, 0x50, 1340000, -1, 1, {}, 140, {}, 14},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    Bench<CL_DriveKMR48> b;
    CL_DriveKMR48& d = *b.pDrive;
    d.m_lTestSwitch3 = c.lTestSwitch3;
    d.m_lFWVersion = c.lFW;
    CL_SercosIOMIn in0(S_LogicalAddress{0x8093, 1, 0}, true), in1(S_LogicalAddress{0x8093, 2, 0}, true);
    // The first input attached takes slot 1.
    if (c.lMode1 >= 0) {
      // The mode has to stand before ConfigureConnection, which picks the IDN from mode and slot:
      // mode 1 gives 0x819C in slot 0 and 0x819D in slot 1, mode 2 gives 0x819E and 0x819F.
      in1.m_lMode = c.lMode1;
      ASSERT_EQ(d.SetSercosMIn(&in1), 1);
    }
    if (c.lMode0 >= 0) {
      in0.m_lMode = c.lMode0;
      ASSERT_EQ(d.SetSercosMIn(&in0), 0);
    }
    QSMD_CONNECTION mdt{}, at{};
    bool bFlag = true;
    d.ConfigureConnection(c.bConfigure, &mdt, &at, &bFlag);
    EXPECT_EQ(List(at), c.vAT);
    EXPECT_EQ(List(mdt), c.vMDT);
    EXPECT_EQ(at.usConfigListMaxLength, at.usConfigListActLength);
    EXPECT_EQ(at.usLength, c.uwATLength);
    EXPECT_EQ(at.usMaxLength, c.uwATLength);
    EXPECT_EQ(mdt.usLength, c.uwMDTLength);
    EXPECT_EQ(mdt.usMaxLength, c.uwMDTLength);
    EXPECT_EQ(at.usConnSetup, c.bConfigure ? 0x8000 : 0x8010);
    EXPECT_EQ(d.GetRealTimeDataSize(), c.uwATLength);
    EXPECT_EQ(d.GetMDTRealTimeDataSize(), c.uwMDTLength);
    // An unconfigured connection has empty lists and hands the input no word, yet it still reports
    // lengths: 140 and 14, as the trace switch gives them in the preliminary calculation.
    if (!c.bConfigure) {
      EXPECT_EQ(in1.m_puwATRef, nullptr);
      continue;
    }
    // The user current limit is the MDT's last word, an input's word the
    // one its IDN brought, the TP/PC control word shared.
    EXPECT_EQ(d.m_puwUserCurrentLimitRef, d.MdtDataWord(static_cast<uint16_t>(c.uwMDTLength - 4)));
    // With an MDT of 16 the limit lies at 12 and the control word just before it at 10. The
    // address is compared only for an active input, whose presence puts that word there.
    const uint16_t* puwTPControl = d.MdtDataWord(static_cast<uint16_t>(c.uwMDTLength - 6));
    // The fixed AT entries end at byte 10. The loop takes slot 0 first, so a lone input in slot 1
    // also gets word 10, and with both active slot 1 moves to 12.
    uint16_t uwAt = 10;
    for (CL_SercosIOMIn* p : {&in0, &in1}) {
      // An attached input in mode 0 counts as not taken, just like an empty slot marked -1.
      const bool bTaken = (p == &in0 ? c.lMode0 : c.lMode1) >= 1;
      if (!bTaken) {
        EXPECT_EQ(p->m_puwATRef, nullptr);
        EXPECT_EQ(p->m_puwMDTControlRef, nullptr);
        continue;
      }
      EXPECT_EQ(p->m_puwATRef, d.AtDataWord(uwAt));
      EXPECT_EQ(p->m_puwMDTControlRef, puwTPControl);
      uwAt = static_cast<uint16_t>(uwAt + 2);
    }
  }
}

TEST(DriveIntegrated, ConnectionGivesTheDriveIoItsWordsByItsState) {
  Bench<CL_DriveDx9> b;
  CL_DriveDx9& d = *b.pDrive;
  DriveIo io;
  d.m_pSercosIO = &io;
  QSMD_CONNECTION mdt{}, at{};
  d.ConfigureConnection(true, &mdt, &at, nullptr);
  // Not yet parameterised, no outputs configured: not the drive's words
  // (the object's own spare words).
  EXPECT_NE(io.m_puwATStatusRef, d.AtDataWord(6));
  EXPECT_NE(io.m_puwMDTControlRef, d.MdtDataWord(8));
  EXPECT_NE(io.m_puwATStatusRef, nullptr);
  // The drive I/O is now parameterised and has an output configured. The connection is configured
  // again because that call hands out the words.
  io.m_lParState = 2;
  io.m_uiConfiguredOut = 0x01;
  d.ConfigureConnection(true, &mdt, &at, nullptr);
  EXPECT_EQ(io.m_puwATStatusRef, d.AtDataWord(6));
  EXPECT_EQ(io.m_puwMDTControlRef, d.MdtDataWord(8));
}

// The drive's cycle writes its ORIM control word after the drive I/O set
// its outputs in bits 14 and 15 of the same telegram word: it keeps them
// while the drive I/O has the word, and clears them once the I/O object
// let go of it (a new run-up's phase 0).
TEST(DriveIntegrated, CycleKeepsTheOutputsTheDriveIoWritesIntoTheControlWord) {
  Bench<CL_DriveDx9> b;
  CL_DriveDx9& d = *b.pDrive;
  DriveIo io;
  d.m_pSercosIO = &io;
  io.m_lParState = 2;
  io.m_uiConfiguredOut = 0x03;
  QSMD_CONNECTION mdt{}, at{};
  d.ConfigureConnection(true, &mdt, &at, nullptr);
  ASSERT_EQ(io.m_puwMDTControlRef, d.MdtDataWord(8));
  // Set by hand, since no run-up has brought the I/O object to its configured state here.
  io.m_eInternalState = CL_SercosIOTvr48::kInternalConfigured;
  InTask([&] {
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    // A bit of the drive's own beside the outputs.
    d.SetOrimControlWordBits(0x1000);
    // The two outputs shift up by 14 bits beside the drive's own 0x1000: 2 becomes 0x8000 and
    // gives 0x9000, 3 gives 0xD000. The row with 0 follows the one with both set, so it also
    // proves that old output bits go away.
    const struct {
      uint16_t uwOut;
      uint16_t uwWord;
    } aCases[] = {{0x2, 0x9000}, {0x3, 0xD000}, {0x0, 0x1000}, {0x1, 0x5000}};
    for (const auto& c : aCases) {
      io.m_uwOutGValue = c.uwOut;
      // The I/O object writes before the drive does; in the opposite order the test could not
      // notice the drive overwriting the outputs.
      io.Cycle();
      d.CycleWrite();
      EXPECT_EQ(c.uwWord, *d.MdtDataWord(8)) << "outputs " << c.uwOut;
    }
    // The last row left bit 14 set, so the word has to fall from 0x5000 to 0x1000 through the
    // drive's write alone.
    io.TasksPhase0();
    d.CycleWrite();
    EXPECT_EQ(0x1000, *d.MdtDataWord(8));
  });
}

TEST(DriveIntegrated, PreliminarySizesFollowTheTraceSwitch) {
  Bench<CL_DriveKMR48> b;
  b.pDrive->CalculateRealTimeDataSize();
  EXPECT_EQ(b.pDrive->GetRealTimeDataSize(), 12);
  EXPECT_EQ(b.pDrive->GetMDTRealTimeDataSize(), 12);
  // The trace bit lifts the AT from 12 by 128 to 140 and the preliminary MDT from 12 to 14.
  b.pDrive->m_lTestSwitch3 = 0x10;
  b.pDrive->CalculateRealTimeDataSize();
  EXPECT_EQ(b.pDrive->GetRealTimeDataSize(), 140);
  EXPECT_EQ(b.pDrive->GetMDTRealTimeDataSize(), 14);
  EXPECT_EQ(b.pDrive->m_uwTraceDataSize, 128);
}

TEST(DriveIntegrated, PhaseTwoFailsUntilAPowerSupplyAdoptsTheDrive) {
  {
    // The diagnosis after the registration: this axis is no registered
    // axis type, whose reports would wait on the clock.
    Bench<CL_DriveDx9> b;
    InTask([] { CL_Diag::Create(); });
    CL_DriveDx9& d = *b.pDrive;
    int32_t l = 0;
    InTask([&] { l = d.TasksPhase2(); });
    EXPECT_EQ(l, CL_DriveIntegrated::kErrNoPowerSupply);
    // The parameter state moves on although the phase fails, so the missing supply shows in the
    // result and the diagnosis, not in this state.
    EXPECT_EQ(d.m_ParType, E_PAR_TYPE_DRIVE_VERSION_READ);
    // Taking the texts also empties the queue; otherwise the check after the successful phase 2
    // would find this message again.
    EXPECT_TRUE(AnyTextHas(TakeQueuedDiagTexts(), "NoPS connected"));
    EXPECT_EQ(PowerSupplyText(b), "");

    char acSupply[CL_DriveIntegrated::kPowerSupplyNameSize] = "PS1";
    d.SetPowerSupplyStringRef(acSupply);
    InTask([&] { l = d.TasksPhase2(); });
    EXPECT_EQ(l, 0);
    EXPECT_EQ(PowerSupplyText(b), "PS1");
    EXPECT_FALSE(AnyTextHas(TakeQueuedDiagTexts(), "NoPS connected"));

    // With the supply withdrawn the failure must return: phase 2 looks anew each time and does not
    // remember its earlier success. The parameter's text is empty even before that phase runs.
    d.SetPowerSupplyStringRef(nullptr);
    EXPECT_EQ(PowerSupplyText(b), "");
    InTask([&] { l = d.TasksPhase2(); });
    EXPECT_EQ(l, CL_DriveIntegrated::kErrNoPowerSupply);
  }
  // The inner block has ended, so the drive was destroyed while the diagnosis object still
  // existed.
  InTask([] { delete g_pDiag; });
}

TEST(DriveIntegrated, RegistrationClearsTheImageWords) {
  // Non-zero marks are planted after Init, so finding zeros afterwards shows that the registration
  // did the clearing.
  Bench<CL_DriveKMR48> b([](CL_DriveKMR48& d) {
    *d.AtDataWord(8) = 0x1234;
    *d.MdtDataWord(10) = 0x5678;
  });
  CL_DriveKMR48& d = *b.pDrive;
  EXPECT_EQ(*d.AtDataWord(8), 0);
  EXPECT_EQ(*d.MdtDataWord(10), 0);
  EXPECT_EQ(d.m_lNomVoltage, 400);
  EXPECT_EQ(d.m_lInverterEnableConfig, 1);
  // -1 stands apart from 0 and 1, the values that phase 3 leaves in the state.
  EXPECT_EQ(d.m_lInverterEnableState, -1);
}

TEST(DriveIntegrated, VirtualDeviceFollowsMasterPhaseAndControlWord) {
  // In phase 2 the control word has no effect on status and device state; in phase 4, 0xE000 gives
  // 0xC008 and 0x8000 gives 0x4000. The brake bit appears when the release is set or when phase 4
  // meets 0xE000, which is why the second row has the same control word as the third but no bit.
  struct Case {
    int lPhase;
    uint16_t uwControl;
    uint16_t uwBrakeRelease;
    uint16_t uwStatus, uwDeviceState;
    bool bBrakeBit;
  } const aCases[] = {
      {2, 0xE000, 1, 0x0000, 0x0001, true},  {2, 0xE000, 0, 0x0000, 0x0001, false},
      {4, 0xE000, 0, 0xC008, 0x00C1, true},  {4, 0x8000, 0, 0x4000, 0x00A1, false},
      {4, 0x8000, 1, 0x4000, 0x00A1, true},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lPhase << " " << std::hex << c.uwControl << " " << c.uwBrakeRelease);
    Bench<CL_DriveKMR48> b;
    CL_DriveKMR48& d = *b.pDrive;
    // Declared after the bench and so destroyed before it: the old master is back in place when
    // the drive goes.
    MasterPhase master(c.lPhase);
    d.InitOrimStatuswort();
    *d.MdtDataWord(0) = c.uwControl;
    d.m_wBrakeRelease = c.uwBrakeRelease;
    d.VirtualDevice();
    EXPECT_EQ(d.m_wSimulatedStatusWord, c.uwStatus);
    EXPECT_EQ(static_cast<uint16_t>(d.m_wDeviceState), c.uwDeviceState);
    EXPECT_EQ((*d.AtDataWord(6) & 0x8) != 0, c.bBrakeBit);
    // The rest of the ORIM status word stays.
    EXPECT_EQ(*d.AtDataWord(6) & ~0x8, 0x0012);
  }
}

TEST(DriveIntegrated, AxisSeesReceivedStatusOnlyWhileTheLibraryConnectedAndNotSwitchedOff) {
  struct Case {
    bool bConnected;
    int32_t lTestSwitch3;
    uint16_t uwExpected;
  } const aCases[] = {{true, 0, 0xC00B}, {true, 0x8, 0x4000}, {false, 0, 0x4000}};
  for (const Case& c : aCases) {
    Bench<CL_DriveDx9> b;
    CL_DriveDx9& d = *b.pDrive;
    // The received and the simulated word differ, so the answer reveals its source. Bit 0x8 of the
    // test switch selects the simulated word even on a connected drive.
    d.m_ReceiveImage.uwDriveWord = 0xC00B;
    d.m_wSimulatedStatusWord = 0x4000;
    d.m_bConnectedByIecLib = c.bConnected;
    d.m_lTestSwitch3 = c.lTestSwitch3;
    EXPECT_EQ(d.GetVirtualSercosStatusWord(), c.uwExpected) << c.bConnected << " " << c.lTestSwitch3;
  }
}

TEST(DriveIntegrated, RealTimeDatumByType) {
  Bench<CL_DriveKMR48> b;
  CL_DriveKMR48& d = *b.pDrive;
  *d.AtDataWord(8) = 0xFFFE;
  // The image word 0xFFFE is extended without sign, so the types that use it give 65534 and not
  // -2. The other types answer 0 and still report success.
  struct Case {
    int16_t wType;
    int32_t lExpected;
  } const aCases[] = {{9, 65534}, {3, 65534}, {12, 65534}, {13, 0}, {0, 0}, {-1, 0}};
  for (const Case& c : aCases) {
    d.m_wRT_DriveDataType = c.wType;
    // A start value of 77 shows that even the 0 was really written.
    int32_t l = 77;
    EXPECT_EQ(d.GetRtDriveDataDint(0, &l), 0) << c.wType;
    EXPECT_EQ(l, c.lExpected) << c.wType;
  }
  int32_t l = 77;
  d.m_wRT_DriveDataType = 9;
  // An index other than 0 is refused and leaves the caller's variable alone; the refused type
  // change below likewise leaves the type as it was.
  EXPECT_EQ(d.GetRtDriveDataDint(1, &l), -3);
  EXPECT_EQ(l, 77);
  EXPECT_EQ(d.SetRtDriveDataType(0, 3), -4);
  EXPECT_EQ(d.m_wRT_DriveDataType, 9);
}

TEST(DriveIntegrated, InputsTakeSlotOneThenZeroThenNone) {
  Bench<CL_DriveDx9> b;
  CL_DriveDx9& d = *b.pDrive;
  CL_SercosIOMIn a(S_LogicalAddress{0x8093, 1, 0}, true), c(S_LogicalAddress{0x8093, 2, 0}, true),
      e(S_LogicalAddress{0x8093, 3, 0}, true);
  EXPECT_EQ(d.SetSercosMIn(&a), 1);
  EXPECT_EQ(d.GetSercosMIn(0), nullptr);
  EXPECT_EQ(d.GetSercosMIn(1), &a);
  EXPECT_EQ(d.SetSercosMIn(&c), 0);
  // A third input is turned away without disturbing the two in place, and asking for a slot beyond
  // them gives null.
  EXPECT_EQ(d.SetSercosMIn(&e), -1);
  EXPECT_EQ(d.GetSercosMIn(0), &c);
  EXPECT_EQ(d.GetSercosMIn(1), &a);
  EXPECT_EQ(d.GetSercosMIn(2), nullptr);
}

TEST(DriveIntegrated, DiagnosesReachTheIoObjectsAndPhasesRunDriveFirst) {
  Bench<CL_DriveKMR48> b;
  CL_DriveKMR48& d = *b.pDrive;
  std::vector<std::string> v;
  IoModule module;
  DriveIo io;
  module.m_pLog = &v;
  io.m_pLog = &v;
  // With no I/O object attached yet, these calls show that the drive copes with both references
  // being null.
  d.DoAdditionalDiag(272);
  d.DoAdditionalDiag(274);
  EXPECT_TRUE(v.empty());
  d.m_pSercosIOModule = &module;
  d.m_pSercosIO = &io;
  d.DoAdditionalDiag(272);
  EXPECT_EQ(v, (std::vector<std::string>{"module wiring", "io wiring"}));
  v.clear();
  // Number 272 concerns the wiring and goes to both objects, module first; 274 is a module error
  // and reaches the module alone; 133 goes to neither.
  d.DoAdditionalDiag(274);
  EXPECT_EQ(v, (std::vector<std::string>{"module error"}));
  v.clear();
  d.DoAdditionalDiag(133);
  EXPECT_TRUE(v.empty());
  // The I/O objects' results are not the drive's.
  int32_t l = -1;
  InTask([&] { l = d.TasksPhase1(); });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(v, (std::vector<std::string>{"module phase 1", "io phase 1"}));
}

// A device component instance that records its diagnosis calls.
struct DiagComponent final : CmpStubObject<ICmpOrimDeviceDiag, 0x2029> {
  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override {
    m_v.push_back({ulState, bSet});
    return ERR_OK;
  }
  void IShow() override {}
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32, bool) override {
    return ERR_OK;
  }
  std::vector<std::pair<RTS_UI32, bool>> m_v;
};

struct InstanceCM final : orimtest::CMStub {
  // Answers for object 0 of one chosen class. As long as m_p is null every request fails, which
  // plays a component without an instance. The result pointer may be null.
  IBase* ICMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) override {
    const bool b = m_p != nullptr && ClassId == m_ClassId && ObjId == 0;
    if (pResult != nullptr) *pResult = b ? ERR_OK : ERR_FAILED;
    return b ? m_p : nullptr;
  }
  CLASSID m_ClassId = 0;
  IBase* m_p = nullptr;
};

TEST(DriveIntegrated, DeviceDiagnosisReachesTheModelsComponent) {
  orimtest::DrvDouble* pDrv = nullptr;
  InstanceCM cm;
  DiagComponent comp;
  InTask([&] { pDrv = new orimtest::DrvDouble(); });
  pDrv->m_pCM = &cm;
  {
    Bench<CL_DriveKMR48> b;
    b.pDrive->SetResetDeviceDiagState(true);  // no instance: nothing
    cm.m_ClassId = 0x2029;
    cm.m_p = &comp;
    b.pDrive->SetResetDeviceDiagState(true);
    b.pDrive->SetResetDeviceDiagState(false);
    // Two entries for three calls: the one made before the instance existed left no trace.
    ASSERT_EQ(comp.m_v.size(), 2u);
    EXPECT_EQ(comp.m_v[0], (std::pair<RTS_UI32, bool>{0x200, true}));
    EXPECT_EQ(comp.m_v[1], (std::pair<RTS_UI32, bool>{0x200, false}));
    // References taken on the component during these calls have been given back.
    EXPECT_EQ(comp.m_iStubRefs, 0);
    // The servo drive asks for its own class.
    Bench<CL_DriveDx9> c;
    c.pDrive->SetResetDeviceDiagState(true);
    // Still two: the instance is offered for class 0x2029, and the servo drive's request does not
    // match it.
    EXPECT_EQ(comp.m_v.size(), 2u);
  }
  InTask([&] { delete pDrv; });
}

TEST(DriveKMR48, InverterEnableMismatchQueuesDiagnosis338) {
  {
    Bench<CL_DriveKMR48> b;
    InTask([] { CL_Diag::Create(); });
    CL_DriveKMR48& d = *b.pDrive;
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    d.m_lInverterEnableState = 1;
    // Before the drive's data are read nothing is checked.
    d.m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3;
    EXPECT_EQ(d.CheckInverterEnableConfig(), 1);
    d.m_ParType = E_PAR_TYPE_DRIVE_DATA_READ;
    EXPECT_EQ(d.CheckInverterEnableConfig(), 1);  // equal
    EXPECT_TRUE(TakeQueuedDiagTexts().empty());
    int32_t l = 0;
    // Writing the parameter runs the check by itself: state 1 against the new setting 0 queues the
    // text, with no further call from here.
    EXPECT_EQ(b.axis.SchreibPar(Par(0xB1), &l), 0);
    EXPECT_EQ(d.m_lInverterEnableConfig, 0);
    EXPECT_TRUE(AnyTextHas(TakeQueuedDiagTexts(), "1(HW)!=0(Cfg)"));
    // A value outside 0..1 is refused and not checked.
    l = 5;
    EXPECT_NE(b.axis.SchreibPar(Par(0xB1), &l), 0);
    EXPECT_EQ(d.m_lInverterEnableConfig, 0);
    EXPECT_TRUE(TakeQueuedDiagTexts().empty());
  }
  InTask([] { delete g_pDiag; });
}

TEST(DriveKMR48, InverterEnableTextIsCutToItsField) {
  // The field holds 14 characters and the terminator. A mismatch of 0 and 1 needs 13 and fits
  // whole; 65535 needs 17 and loses its last three.
  struct Case {
    int32_t lState, lConfig;
    const char* pcText;
  } const aCases[] = {{0, 1, "0(HW)!=1(Cfg)"}, {1, 0, "1(HW)!=0(Cfg)"}, {65535, 1, "65535(HW)!=1(C"},
                      {-2147483647 - 1, 1, "-2147483648(HW"}};
  for (const Case& c : aCases) {
    // Four bytes beyond the field are filled with x, so writing past its end would show. The cast
    // below presents the larger buffer as an array of exactly the size the function takes.
    char ac[CL_DriveKMR48::kDiagTextSize + 4];
    std::memset(ac, 'x', sizeof ac);
    CL_DriveKMR48::FormatInverterEnableText(reinterpret_cast<char(&)[CL_DriveKMR48::kDiagTextSize]>(ac), c.lState,
                                            c.lConfig);
    EXPECT_STREQ(ac, c.pcText);
    for (size_t i = CL_DriveKMR48::kDiagTextSize; i < sizeof ac; i++) EXPECT_EQ(ac[i], 'x');
  }
}

// The drive's P-0-0240 as a fake channel answers it.
struct InverterEnableChannel {
  // Other IDNs are answered with 0 and their data left alone, so phase 3 can run through while
  // just the inverter enable is counted. A failing answer writes no data, and the state is static
  // because the hook is a plain function pointer.
  static int32_t OnData(CL_DriveOrim*, CL_DriveOrim::S_DriveServiceData& r) {
    if (r.ulIdn != CL_DriveKMR48::kIdnInverterEnable) return 0;
    ++s_nCalls;
    if (s_lResult == 0) *static_cast<uint16_t*>(r.pData) = 0;
    return s_lResult;
  }
  static inline int32_t s_lResult = 0;
  static inline int s_nCalls = 0;
};

TEST(DriveKMR48, PhaseThreeReadsTheInverterEnableSetting) {
  using Fake = InverterEnableChannel;
  Bench<CL_DriveKMR48> b;
  CL_DriveKMR48& d = *b.pDrive;
  // Without the axis's Sercos III slave the drive counts as enabled.
  int32_t l = -1;
  InTask([&] { l = d.TasksPhase3(); });
  EXPECT_EQ(d.m_lInverterEnableState, 1);

  auto* pOld = CL_DriveOrim::m_pfnServiceData;
  CL_DriveOrim::m_pfnServiceData = &Fake::OnData;
  // The address merely has to be non-null so that the drive takes the reading path; the hook
  // answers in place of the real channel.
  b.axis.m_pSercos3Slave = reinterpret_cast<CL_Sercos3Slave*>(0x1000);
  InTask([&] { l = d.TasksPhase3(); });
  EXPECT_EQ(Fake::s_nCalls, 1);
  EXPECT_EQ(d.m_lInverterEnableState, 0);
  // The drive held 0 from the last read. A failed read must bring it back to 1, the enabled
  // default, and not keep the older value.
  Fake::s_lResult = -445;
  InTask([&] { l = d.TasksPhase3(); });
  EXPECT_EQ(d.m_lInverterEnableState, 1);
  // The phase's answer is not compared for equality: the test asks that bits of the error show in
  // it and that it is not 0.
  EXPECT_NE(l & -445, 0);
  EXPECT_NE(l, 0);
  b.axis.m_pSercos3Slave = nullptr;
  // The hook is shared by all drives, so it has to be restored for the tests that follow.
  CL_DriveOrim::m_pfnServiceData = pOld;
}

TEST(DriveDx9, FanTemperatureIsClampedAndSentOnceTheVersionIsKnown) {
  // The range is 10 to 75. Four bytes are sent, two words with the low byte first: the temperature
  // and the temperature less 10, so 75 goes out as 75 and 65. Before the version is read in phase
  // 3 even 80 is kept as given and nothing is sent; a virtual drive limits the value but sends
  // nothing either.
  struct Case {
    int32_t lParType;
    int32_t lSlaveType;
    int32_t lSet;
    int32_t lKept;
    std::vector<uint8_t> vSent;  // empty: nothing sent
  } const aCases[] = {
      {E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3, CL_SercosSlave::SLAVETYPE_ACTIVE, 5, 10, {10, 0, 0, 0}},
      {E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3, CL_SercosSlave::SLAVETYPE_ACTIVE, 80, 75, {75, 0, 65, 0}},
      {E_PAR_TYPE_CALCULATED, CL_SercosSlave::SLAVETYPE_ACTIVE, 40, 40, {40, 0, 30, 0}},
      {E_PAR_TYPE_DRIVE_VERSION_READ, CL_SercosSlave::SLAVETYPE_ACTIVE, 80, 80, {}},
      {E_PAR_TYPE_CALCULATED, CL_SercosSlave::SLAVETYPE_VIRTUAL, 80, 75, {}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lParType << " " << c.lSet);
    Bench<CL_DriveDx9> b;
    CL_DriveDx9& d = *b.pDrive;
    d.m_ParType = c.lParType;
    d.SetSlaveType(c.lSlaveType);
    ServiceRecord rec(&d);
    int32_t l = -1;
    InTask([&] { l = d.FanTempSet(c.lSet); });
    // The answer is 0 in every row, so a caller cannot tell from it whether the value was limited
    // or sent.
    EXPECT_EQ(l, 0);
    EXPECT_EQ(d.FanTempGet(), c.lKept);
    const std::vector<Transfer> v = rec.Take();
    if (c.vSent.empty()) {
      EXPECT_TRUE(v.empty());
      continue;
    }
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].ulIdn, CL_DriveDx9::kIdnFanTemp);
    EXPECT_TRUE(v[0].bWrite);
    EXPECT_EQ(v[0].value, c.vSent);
  }
}

TEST(DriveIntegrated, ModelsInitialiseTheirFamily) {
  Bench<CL_DriveKMR48> k;
  Bench<CL_DriveDx9> x;
  // The casts give both list entries the common base type, which the loop needs to deduce one
  // element type.
  for (CL_DriveIntegrated* p : {static_cast<CL_DriveIntegrated*>(k.pDrive.get()),
                                static_cast<CL_DriveIntegrated*>(x.pDrive.get())}) {
    EXPECT_EQ(p->m_ParType, E_PAR_TYPE_DEFAULT_INITIALIZED);
    EXPECT_EQ(p->m_lFanTemp, 75);
    EXPECT_EQ(p->m_dNormVelConst, 2000.0);
    EXPECT_EQ(p->m_dSercosToRefpos2DelayMsConst, 3.14);
    EXPECT_NE(p->m_pTorqueProfile, nullptr);
    // This compares addresses, not texts: the drive must hand out its own buffer.
    EXPECT_EQ(p->GetPowerSupplyString(), p->m_szPowerSupply);
  }
  EXPECT_STREQ(k.pDrive->m_szExpectedVendorDeviceId, "KMR48");
  EXPECT_EQ(k.pDrive->E_DeviceType, CL_SercosSlave::DEVICE_DRIVE_MODEL_11);
  EXPECT_STREQ(x.pDrive->m_szExpectedVendorDeviceId, "TVR48DxS");
  EXPECT_EQ(x.pDrive->E_DeviceType, CL_SercosSlave::DEVICE_DRIVE_MODEL_7);
}

TEST(DriveIntegrated, ShellDisplayWithoutSuchAxisPrintsNothing) {
  testing::internal::CaptureStdout();
  // Neither call finds a matching axis here; both still answer 0, so a missing axis is no error to
  // the shell.
  EXPECT_EQ(ShowDriveKMR48Par(1, 0), 0);
  EXPECT_EQ(ShowDriveDx9Par(1, 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DriveIntegrated, MotorlessUserIsKeptAndRecorded) {
  Bench<CL_DriveDx9> b;
  // The setting is accepted on a drive that has not run through any phase.
  EXPECT_EQ(b.pDrive->MotorlessUserSet(1), 0);
  EXPECT_EQ(b.pDrive->m_lMotorlessUser, 1);
}

}  // namespace
