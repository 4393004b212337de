// The drives' own digital I/O without bus: the drive I/O object and the
// 8-channel module attached to an integrated drive under an axis, the
// touch probes of the drive, the service channel as a double that keeps
// the drive's parameters and the telegram words as plain words of the
// test. The port configuration, the words written, the cyclic exchange,
// the wiring and module errors and the virtual drive.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "DiagTestDoubles.h"
#include "DriveKMR48.h"
#include "ObjVerwIdContr.h"
#include "ObjVerwObjektContr.h"
#include "SercosIODriveIO.h"
#include "SercosIOMIn.h"
#include "SercosIOModuleWbmDio8.h"
#include "SercosIOTvr48.h"
#include "kernelHost.h"
#include "sysLib.h"

using namespace diagtest;
using namespace sercos_io_drive;

namespace {

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

constexpr int32_t kAxisLogAdr = static_cast<int32_t>(0x84010000u);
constexpr int32_t kModuleLogAdr = 0x7B010000;

class IntegratedAxis : public CL_Axis {
 public:
  IntegratedAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kAxisLogAdr), 0x100, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// The drive's side of the service channel: parameters it keeps and the
// order of the writes.
struct Channel {
  static Channel*& Current() {
    static Channel* p = nullptr;
    return p;
  }
  static int32_t Read(CL_SercosSlave*, uint16_t uwIdn, uint16_t* puw, int32_t lTimeout) {
    Current()->vTimeouts.push_back(lTimeout);
    Current()->vLog.push_back("R" + std::to_string(uwIdn - 0x8000));
    auto it = Current()->mapPar.find(uwIdn);
    if (it == Current()->mapPar.end()) return -1;
    *puw = it->second;
    return 0;
  }
  static int32_t Write(CL_SercosSlave*, uint16_t uwIdn, uint16_t uw, int32_t) {
    Current()->vLog.push_back("W" + std::to_string(uwIdn - 0x8000));
    Current()->mapPar[uwIdn] = uw;
    return 0;
  }
  std::map<uint16_t, uint16_t> mapPar;
  std::vector<std::string> vLog;
  std::vector<int32_t> vTimeouts;
};

// "code address text" of each queued message.
std::vector<std::string> Messages() {
  std::vector<std::string> v;
  for (const S_DiagMessage& st : TakeMessages()) {
    char ac[128];
    snprintf(ac, sizeof ac, "%d %x %s", st.lCode,
             static_cast<unsigned>(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st.stSource)), st.acText);
    v.emplace_back(ac);
  }
  return v;
}

class SercosIODriveIOTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    m_pTicker = std::make_unique<Ticker>();
    Channel::Current() = &m_channel;
    m_pfnOldRead = CL_SercosIODriveChannel::m_pfnRead;
    m_pfnOldWrite = CL_SercosIODriveChannel::m_pfnWrite;
    CL_SercosIODriveChannel::m_pfnRead = &Channel::Read;
    CL_SercosIODriveChannel::m_pfnWrite = &Channel::Write;
    m_lOldCycle = CL_ObjVerwObjektContr::s_lSercosCycleTime;
    InTask([this] {
      new CL_ObjVerwObjektContr(0);
      CL_ObjVerwObjektContr::s_lSercosCycleTime = 2;
      m_pDrive = std::make_unique<CL_DriveKMR48>(kAxisLogAdr);
      m_axis.m_pSercosSlave = m_pDrive.get();
      m_axis.m_pDriveOrim = m_pDrive.get();
      m_pDrive->Init(&m_axis);
      m_pDrive->m_lSlaveType = kRealDevice;
      m_pMInContr = std::make_unique<CL_ObjVerwIdContr>(0x43000000, 8);
      for (int i = 0; i < 2; i++) {
        const auto lLogAdr = static_cast<int32_t>(0x43000000u | (static_cast<uint32_t>(i + 1) << 16));
        m_apMIn[i] = std::make_unique<CL_SercosIOMIn>(lLogAdr, m_pMInContr.get(), true);
        m_pMInContr->AddObjekt(m_apMIn[i].get());
        m_apMIn[i]->m_pkel7parzugrParent = &m_axis;
        m_apMIn[i]->InitAfterSetFatherObject();
      }
      m_pIO = std::make_unique<CL_SercosIOTvr48>(S_LogicalAddress{CL_SercosIOTvr48::kModuleType, 0, 0});
      m_pIO->m_pkel7parzugrParent = &m_axis;
      m_pContr = std::make_unique<CL_SercosIOModuleWbmDio8Contr>(1, CL_SercosIOModuleWbmDio8Contr::kLogAdr, 0x79);
      Module().m_pkel7parzugrParent = &m_axis;
    });
  }
  void TearDown() override {
    InTask([this] {
      m_pContr.reset();
      m_pIO.reset();
      for (auto& p : m_apMIn) p.reset();
      m_pMInContr.reset();
      m_axis.m_pDriveOrim = nullptr;
      m_axis.m_pSercosSlave = nullptr;
      m_pDrive.reset();
      delete g_pObjVerwObjektContr;
    });
    CL_ObjVerwObjektContr::s_lSercosCycleTime = m_lOldCycle;
    CL_SercosIODriveChannel::m_pfnRead = m_pfnOldRead;
    CL_SercosIODriveChannel::m_pfnWrite = m_pfnOldWrite;
    Channel::Current() = nullptr;
    m_pTicker.reset();
    for (const std::string& s : Messages()) ADD_FAILURE() << s;
    DiagFixture::TearDown();
  }

  CL_SercosIOModuleWbmDio8& Module() { return *m_pContr->Objekt(0); }
  CL_SercosIOMIn& Probe(int i) { return *m_pDrive->GetSercosMIn(static_cast<uint8_t>(i)); }

  // Writes the parameter through the object's table: the write's result.
  template <class Obj, class V>
  static int32_t Set(Obj& obj, int32_t lId, V v) {
    return obj.SchreibPar(lId, &v);
  }
  template <class Obj>
  static int32_t Modes(Obj& obj, std::initializer_list<std::pair<int32_t, int32_t>> l) {
    for (auto [lChannel, lMode] : l) {
      const int32_t r = Set(obj, 0x02 + lChannel, lMode);
      if (r != 0) return r;
    }
    return 0;
  }
  // The run-up as the drive's phase tasks call it: module first.
  void RunUp(int32_t* plModulePhase1 = nullptr) {
    InTask([&] {
      EXPECT_EQ(0, m_pIO->InitAfterSetFatherObject());
      EXPECT_EQ(0, Module().InitAfterSetFatherObject());
      Module().TasksBeforePhase0();
      m_pIO->TasksBeforePhase0();
      Module().TasksPhase0();
      m_pIO->TasksPhase0();
      const int32_t l = Module().TasksPhase1();
      if (plModulePhase1 != nullptr) *plModulePhase1 = l;
      EXPECT_EQ(0, m_pIO->TasksPhase1());
      Module().TasksPhase3();
      m_pIO->TasksPhase3();
      m_pIO->m_puwATStatusRef = &m_uwAT;
      m_pIO->m_puwMDTControlRef = &m_uwMDT;
      Module().TasksPhase4();
      m_pIO->TasksPhase4();
    });
  }

  std::unique_ptr<Ticker> m_pTicker;
  Channel m_channel;
  decltype(CL_SercosIODriveChannel::m_pfnRead) m_pfnOldRead = nullptr;
  decltype(CL_SercosIODriveChannel::m_pfnWrite) m_pfnOldWrite = nullptr;
  int32_t m_lOldCycle = 1;
  uint16_t m_uwAT = 0, m_uwMDT = 0;
  IntegratedAxis m_axis;
  std::unique_ptr<CL_DriveKMR48> m_pDrive;
  std::unique_ptr<CL_ObjVerwIdContr> m_pMInContr;
  std::unique_ptr<CL_SercosIOMIn> m_apMIn[2];
  std::unique_ptr<CL_SercosIOTvr48> m_pIO;
  std::unique_ptr<CL_SercosIOModuleWbmDio8Contr> m_pContr;
};

}  // namespace

// The drive I/O object's port configuration and its touch probes.
TEST_F(SercosIODriveIOTest, DriveIOPortConfiguration) {
  struct Case {
    std::initializer_list<std::pair<int32_t, int32_t>> modes;
    uint16_t uwPort;
    uint8_t ucIn, ucOut, ucMIn;
    int32_t alUserMode[2], alChannel[2];
  };
  const Case kCases[] = {
      {{}, 0x0555, 0x3F, 0, 0, {0, 0}, {-1, -1}},
      {{{0, 1}, {1, 2}, {4, 1}, {5, 1}}, 0x0A5F, 0x0C, 0x03, 0x03, {1, 2}, {0, 1}},
      {{{0, 3}, {1, 4}, {4, 2}, {5, 4}}, 0x0555, 0x3F, 0, 0, {0, 0}, {-1, -1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.uwPort);
    ASSERT_EQ(0, Modes(*m_pIO, {{0, 0}, {1, 0}, {4, 0}, {5, 0}}));
    ASSERT_EQ(0, Modes(*m_pIO, c.modes));
    m_channel.mapPar.clear();
    RunUp();
    EXPECT_EQ(c.uwPort, m_pIO->m_uwPortConfig);
    EXPECT_EQ(c.uwPort, m_channel.mapPar[kIdnPortConfig]);
    EXPECT_EQ(c.ucIn, m_pIO->m_uiConfiguredIn);
    EXPECT_EQ(c.ucOut, m_pIO->m_uiConfiguredOut);
    EXPECT_EQ(c.ucMIn, m_pIO->m_uiConfiguredMIn);
    EXPECT_EQ(c.ucIn, m_pIO->m_uwInGActive);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(c.alUserMode[i], Probe(i).m_lUserMode) << i;
      EXPECT_EQ(c.alChannel[i], Probe(i).m_lChannel) << i;
    }
    EXPECT_EQ(4, m_pIO->m_lParState);
  }
}

// The module's port configuration: modes 1 2 0 3 1 2 4 0, and a third
// touch-probe channel that disables the module.
TEST_F(SercosIODriveIOTest, ModulePortConfiguration) {
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{1}));
  ASSERT_EQ(0, Modes(Module(), {{0, 1}, {1, 2}, {2, 0}, {3, 3}, {4, 1}, {5, 2}, {6, 4}, {7, 0}}));
  m_channel.mapPar[kIdnModuleVersion] = 0x0101;
  int32_t lPhase1 = 99;
  RunUp(&lPhase1);
  EXPECT_EQ(0, lPhase1);
  EXPECT_EQ(0x39C9, Module().m_uwPortConfig);
  EXPECT_EQ(0x11, Module().m_uiConfiguredIn);
  EXPECT_EQ(0x22, Module().m_uiConfiguredOut);
  EXPECT_EQ(0x03, Module().m_uiConfiguredMIn);
  EXPECT_EQ(3, Probe(0).m_lChannel);
  EXPECT_EQ(1, Probe(0).m_lUserMode);
  EXPECT_EQ(6, Probe(1).m_lChannel);
  EXPECT_EQ(2, Probe(1).m_lUserMode);
  EXPECT_EQ(4, Module().m_lParState);

  ASSERT_EQ(0, Modes(Module(), {{0, 3}, {1, 0}, {2, 0}, {3, 4}, {4, 0}, {5, 3}, {6, 0}, {7, 0}}));
  m_channel.vLog.clear();
  RunUp(&lPhase1);
  EXPECT_EQ(-1, lPhase1);
  EXPECT_EQ(1, Module().m_lParState);
  EXPECT_EQ(0, Module().m_uwPortConfig);
  EXPECT_EQ(0, Module().m_uiConfiguredIn | Module().m_uiConfiguredOut | Module().m_uiConfiguredMIn);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(0, Probe(i).m_lUserMode);
    EXPECT_EQ(-1, Probe(i).m_lChannel);
  }
  EXPECT_EQ(std::vector<std::string>{"271 7b010000 too many IM"}, Messages());
  // Only the drive I/O object talked to the drive.
  for (const std::string& s : m_channel.vLog) EXPECT_NE("R703", s);
}

// Modes outside 0 to 4 and IOReset outside 0 to 3 are refused, unchanged.
TEST_F(SercosIODriveIOTest, LimitsOfTheSettings) {
  for (int32_t l : {-1, 5}) {
    EXPECT_EQ(-103, Set(*m_pIO, CL_SercosIOTvr48::kParIO4Mode, l));
    EXPECT_EQ(-103, Set(Module(), CL_SercosIOModuleWbmDio8::kParIO0Mode + 7, l));
  }
  EXPECT_EQ(0, m_pIO->m_alIOMode[4]);
  EXPECT_EQ(0, Module().m_alIOMode[7]);
  EXPECT_EQ(0, Set(*m_pIO, CL_SercosIOTvr48::kParIOReset, int32_t{3}));
  EXPECT_EQ(-103, Set(*m_pIO, CL_SercosIOTvr48::kParIOReset, int32_t{4}));
  EXPECT_EQ(3, m_pIO->GetIOResetMode());
}

// The words written at phase 3, in their order, and a later setting
// written at once; before phase 3 a setting changes the word only.
TEST_F(SercosIODriveIOTest, ValuesWrittenAndTheirOrder) {
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{1}));
  ASSERT_EQ(0, Modes(Module(), {{0, 2}, {1, 2}}));
  ASSERT_EQ(0, Modes(*m_pIO, {{4, 1}, {5, 1}}));
  EXPECT_EQ(0, Set(*m_pIO, CL_SercosIOTvr48::kParFailSave, uint8_t{1}));
  EXPECT_EQ(2, m_pIO->m_uwIOModuleConfig);
  EXPECT_TRUE(m_channel.vLog.empty());
  m_pIO->m_uwOutGOpenloadDiagMask = 0x01;
  m_pIO->m_uwOutGOverloadDiagMask = 0x03;
  m_pIO->m_uwInGFilter = 0xFFFF;
  Module().m_uwInGFilter = 0x1234;
  m_channel.mapPar[kIdnModuleVersion] = 0x1A2B;
  RunUp();
  const std::vector<std::string> kOrder = {"R703", "W701", "W702", "W704", "W705", "W701", "W702", "W704", "W705"};
  EXPECT_EQ(kOrder, m_channel.vLog);
  EXPECT_EQ(0x0005, Module().m_uwIOModuleConfig);
  EXPECT_EQ(0x34, Module().m_uwInputFilter);
  EXPECT_EQ(2, m_channel.mapPar[kIdnModuleConfig]);
  EXPECT_EQ(0x3F, m_channel.mapPar[kIdnInputFilter]);
  EXPECT_EQ(0x0301, m_channel.mapPar[kIdnOpenOverload]);
  EXPECT_STREQ("1A", Module().m_szHWVersion);
  EXPECT_STREQ("2B", Module().m_szFPGAVersion);
  // Service channel time-out: clock rate times the cycle of 2 ms.
  ASSERT_FALSE(m_channel.vTimeouts.empty());
  EXPECT_EQ(2 * sysClkRateGet(), m_channel.vTimeouts[0]);
  m_channel.vLog.clear();
  EXPECT_EQ(0, Set(*m_pIO, CL_SercosIOTvr48::kParFailSave, uint8_t{0}));
  EXPECT_EQ(0, Module().SetOutGOverloadDiagBitMask(0x02));
  EXPECT_EQ((std::vector<std::string>{"W701", "W705"}), m_channel.vLog);
  EXPECT_EQ(0, m_channel.mapPar[kIdnModuleConfig]);
  EXPECT_EQ(0x0200, m_channel.mapPar[kIdnOpenOverload]);
}

// The cyclic exchange of both objects.
TEST_F(SercosIODriveIOTest, CyclicExchange) {
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{1}));
  ASSERT_EQ(0, Modes(*m_pIO, {{4, 1}, {5, 1}}));
  ASSERT_EQ(0, Modes(Module(), {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {1, 2}, {3, 3}, {7, 4}}));
  m_channel.mapPar[kIdnModuleVersion] = 0x0101;
  // At phase 3 the outputs already go out; bits 0 to 13 stay.
  InTask([&] {
    m_pIO->InitAfterSetFatherObject();
    Module().InitAfterSetFatherObject();
    m_pIO->TasksPhase0();
    Module().TasksPhase0();
    m_pIO->TasksPhase1();
    Module().TasksPhase1();
    m_pIO->TasksPhase3();
    Module().TasksPhase3();
  });
  m_pIO->m_puwMDTControlRef = &m_uwMDT;
  m_pIO->m_puwATStatusRef = &m_uwAT;
  m_uwMDT = 0x1234;
  m_pIO->m_uwOutGValue = 0x3;
  m_pIO->Cycle();
  EXPECT_EQ(0xD234, m_uwMDT);
  InTask([&] {
    m_pIO->TasksPhase4();
    Module().TasksPhase4();
  });
  m_uwAT = 0xFC00;
  m_pIO->m_uwInGActive = 0x0C;
  m_pIO->m_uwOutGValue = 0x1;
  m_pIO->Cycle();
  EXPECT_EQ(0x0C, m_pIO->m_uwInGValue);
  EXPECT_EQ(0x5234, m_uwMDT);
  // The module: inputs from the low byte, touch-probe states from the high.
  CL_SercosIOModuleWbmDio8& m = Module();
  *m.m_puwATStatusRef = 0x8155;
  m.m_uwOutGValue = 0xFF;
  m.Cycle();
  EXPECT_EQ(0x55 & m.m_uwInGActive, m.m_uwInGValue);
  EXPECT_EQ(0x55, m.m_uwInGActive);
  EXPECT_EQ(0x01, m.m_uwMInGValue);
  EXPECT_EQ(0x02, *m.m_puwMDTControlRef);
}

// Wiring errors: reported once per bit until the diagnosis reset, at the
// output channel objects; without them only the statuses change.
TEST_F(SercosIODriveIOTest, WiringErrors) {
  ASSERT_EQ(0, Modes(*m_pIO, {{4, 1}}));
  RunUp();
  m_channel.mapPar[kIdnWiringError] = 0x0101;
  m_pIO->m_lOutGChildMinLogAdr = 0x0B010000;
  const std::vector<std::string> kBoth = {"272 b010000 Openload", "272 b010000 Overload"};
  InTask([&] { m_pIO->CheckWiringError(); });
  EXPECT_EQ(kBoth, Messages());
  InTask([&] { m_pIO->CheckWiringError(); });
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(0x01, m_pIO->m_uwOutGOpenloadStatus);
  EXPECT_EQ(0x01, m_pIO->m_uwOutGOverloadStatus);
  InTask([&] {
    m_pIO->ResetDiag();
    m_pIO->CheckWiringError();
  });
  EXPECT_EQ(kBoth, Messages());
  m_pIO->m_lOutGChildMinLogAdr = 0;
  m_channel.mapPar[kIdnWiringError] = 0x0202;
  InTask([&] { m_pIO->CheckWiringError(); });
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(0x02, m_pIO->m_uwOutGOpenloadStatus);
  // An unread word counts as 0.
  m_channel.mapPar.erase(kIdnWiringError);
  InTask([&] { m_pIO->CheckWiringError(); });
  EXPECT_EQ(0, m_pIO->m_uwOutGOpenloadStatus | m_pIO->m_uwOutGOverloadStatus);
}

// The module's errors, each bit once.
TEST_F(SercosIODriveIOTest, ModuleErrors) {
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{1}));
  m_channel.mapPar[kIdnModuleVersion] = 0x0101;
  RunUp();
  m_channel.mapPar[kIdnModuleError] = 0x000F;
  InTask([&] {
    Module().CheckModuleError();
    Module().CheckModuleError();
  });
  const std::vector<std::string> kAll = {"272 7b010000 Overload", "271 7b010000 PowerFail0-7",
                                         "274 7b010000 Com. IOModule", "274 7b010000 DIVCLK"};
  EXPECT_EQ(kAll, Messages());
}

// What keeps an object from running: no drive, a drive neither real nor
// virtual, a module of version 0, a disabled module.
TEST_F(SercosIODriveIOTest, ConfigurationErrors) {
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{1}));
  InTask([&] {
    m_pIO->TasksPhase0();
    EXPECT_EQ(0, m_pIO->TasksPhase1());
  });
  EXPECT_EQ(1, m_pIO->m_lParState);
  EXPECT_EQ(std::vector<std::string>{"274 8d010000 int. error -1"}, Messages());
  // Reported again after the diagnosis reset.
  InTask([&] { m_pIO->ResetDiag(); });
  EXPECT_EQ(std::vector<std::string>{"274 8d010000 int. error -1"}, Messages());

  m_pDrive->m_lSlaveType = 2;
  RunUp();
  EXPECT_EQ(1, m_pIO->m_lParState);
  EXPECT_EQ(1, Module().m_lParState);
  EXPECT_EQ((std::vector<std::string>{"274 7b010000 drive disabled", "274 8d010000 drive disabled"}), Messages());

  m_pDrive->m_lSlaveType = kRealDevice;
  RunUp();
  EXPECT_EQ(1, Module().m_lParState);
  EXPECT_EQ(std::vector<std::string>{"236 7b010000 "}, Messages());
  EXPECT_EQ(1, Module().m_eInternalState);

  // Past phase 0 a change of Enable waits for the next run-up.
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{0}));
  EXPECT_EQ(1, Module().m_lParState);
  m_channel.vLog.clear();
  RunUp();
  EXPECT_EQ(0, Module().m_lParState);
  for (const std::string& s : m_channel.vLog) EXPECT_EQ(std::string::npos, s.find("703"));
}

// On a Sercos III drive the module tests the slave type the run-up
// fills (the Sercos II type member stays 0) and runs.
TEST_F(SercosIODriveIOTest, ModuleOnSercos3DriveRuns) {
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{1}));
  m_channel.mapPar[kIdnModuleVersion] = 0x0101;
  ASSERT_EQ(0, m_pDrive->m_lType);
  RunUp();
  EXPECT_EQ(4, Module().m_lParState);
  EXPECT_EQ(3, Module().m_eInternalState);
}

// A virtual drive: nothing goes through the service channel, the inputs
// come of SetVirtualIOStatus; on a real drive that is refused.
TEST_F(SercosIODriveIOTest, VirtualDrive) {
  ASSERT_EQ(0, Set(Module(), CL_SercosIOModuleWbmDio8::kParEnable, uint8_t{1}));
  ASSERT_EQ(0, Modes(Module(), {{0, 1}, {1, 1}}));
  m_pDrive->m_lSlaveType = kVirtualDevice;
  RunUp();
  EXPECT_TRUE(m_channel.vLog.empty());
  EXPECT_EQ(3, Module().m_lParState);
  EXPECT_EQ(3, m_pIO->m_lParState);
  EXPECT_STREQ("virtual", Module().m_szFPGAVersion);
  EXPECT_STREQ("virtual", Module().m_szHWVersion);
  EXPECT_EQ(0, m_pContr->SetVirtualIOStatus(kModuleLogAdr, 0x0003));
  EXPECT_EQ(-1, m_pContr->SetVirtualIOStatus(kModuleLogAdr + (1 << 16), 0x0003));
  m_pContr->Cycle();
  EXPECT_EQ(0x03, Module().m_uwInGValue);
  EXPECT_EQ(0, m_pIO->SetVirtualIOStatus(0xFC00));

  m_pDrive->m_lSlaveType = kRealDevice;
  m_channel.mapPar[kIdnModuleVersion] = 0x0101;
  RunUp();
  EXPECT_EQ(-1, m_pContr->SetVirtualIOStatus(kModuleLogAdr, 0x0003));
  EXPECT_EQ(-1, m_pIO->SetVirtualIOStatus(0xFC00));
}
