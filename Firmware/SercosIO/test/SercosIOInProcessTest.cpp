// The whole image in process on the virtual clock: a copy of the default
// card with the master's connectors, one safety controller connector and
// two I/O station connectors as boot project, a simulated ring holding
// one I/O device and two I/O stations with their modules. The safety
// controller is made by the test's factory, the stations by their own;
// the bus runs up by itself once for every test of the binary, the
// stations writing their settings in its phases, and after phase 4 a
// 10 ms task reads the safety controller's input data through its channel
// offsets and writes its output into its output data, and the stations'
// modules write their parameters and safety set-up through the stations'
// service channels.
#include "Sercos3IOModule.h"
#include "Sercos3IODevice.h"
#include "Sercos3SafePLC.h"
#include "Sercos3Slave.h"
#include "SercosSlave.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercosDevices.h"
#include "Vez2.h"
#include "Vez2ComNeighbours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "CMMain.h"
#include "CmpOrimTestDoubles.h"
#include "GlobalDebug.h"
#include "ModuleConnector.h"
#include "Sercos3.h"
#include "Sercos3InProcessRing.h"
#include "Sercos3SlaveList.h"
#include "SimSercos3Bus.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace fs = std::filesystem;

namespace {

using Sim = SimSercos3Slave;

constexpr uint32_t kInputWord1 = Sim::P(1003);  // device input bytes 0 and 1
constexpr uint32_t kInputWord2 = Sim::P(1004);  // device input bytes 2 and 3
constexpr uint32_t kOutputWord = Sim::P(1002);  // device output bytes 0 and 1
constexpr uint8_t kOutputValue = 0xC3;

// The controller's slave part: its connections carry the connection
// control word and then the values of its IDN lists, which are the
// device's input and output data.
class SafetySlave final : public CL_SercosSlave {
 public:
  using CL_SercosSlave::CL_SercosSlave;
  void CalculateRealTimeDataSize() override {
    m_uwATRealTimeDataSize = sizeof m_ReceiveImage.uwConnectionControl;
    m_uwMDTRealTimeDataSize = sizeof m_SendImage.uwConnectionControl;
  }
  int32_t ConfigureConnection(bool bFixed, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT, bool* pbMasterFirst) override {
    const int32_t lResult = CL_SercosSlave::ConfigureConnection(bFixed, pMDT, pAT, pbMasterFirst);
    if (pMDT == nullptr || pAT == nullptr) return lResult;
    AddAdditionalIDNList(pMDT, pAT);
    m_uwMDTRealTimeDataSize = pMDT->usLength;
    m_uwATRealTimeDataSize = pAT->usLength;
    return lResult;
  }
};

// The safety controller as the test's factory makes it until the
// controller's own factory comes: the slave part runs every cycle, and
// the device data are the connections' values once they exist.
class TestSafePLC final : public CL_Sercos3SafePLC {
 public:
  explicit TestSafePLC(S_LogicalAddress st) : CL_Sercos3SafePLC(st, 0xE6, nullptr, 1) {
    m_pSercosSlave = new SafetySlave(GibLogAdr(), false, "", 0, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE,
                                     this);
    std::snprintf(m_pSercosSlave->m_szAdditionalATList, sizeof m_pSercosSlave->m_szAdditionalATList,
                  "P-0-1003.0.0;P-0-1004.0.0");
    std::snprintf(m_pSercosSlave->m_szAdditionalMDTList, sizeof m_pSercosSlave->m_szAdditionalMDTList,
                  "P-0-1002.0.0");
    RegisterBaseParameter();
  }
  ~TestSafePLC() override { delete m_pSercosSlave; }

  void RTDataReadCycle() override {
    if (g_pSercos3 == nullptr || !g_pSercos3->IsSerconInitialised()) return;
    CL_SercosSlave* pSlave = m_pSercosSlave;
    if (pSlave->m_lSlaveType == CL_SercosSlave::SLAVETYPE_DISABLED) return;
    pSlave->CycleRead();
    TakeData();
  }
  void RTDataWriteCycle() override {
    CL_SercosSlave* pSlave = m_pSercosSlave;
    if (pSlave->m_lSlaveType == CL_SercosSlave::SLAVETYPE_DISABLED) return;
    TakeData();
    pSlave->CycleWrite();
  }

 private:
  void TakeData() {
    CL_SercosSlave* pSlave = m_pSercosSlave;
    if (pSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE || pSlave->m_pucAdditionalATData == nullptr ||
        pSlave->m_pucAdditionalMDTData == nullptr)
      return;
    constexpr uint16_t kControlWord = 2;
    m_ulATDataBytes = pSlave->GetRealTimeDataSize() - kControlWord;
    m_ulMDTDataBytes = pSlave->GetMDTRealTimeDataSize() - kControlWord;
    m_pucATData = pSlave->m_pucAdditionalATData;
    m_pucMDTData = pSlave->m_pucAdditionalMDTData;
  }
};

TestSafePLC* s_pMade = nullptr;

CL_Kel7ObjMitPar* NewTestSafePLC(S_LogicalAddress st) {
  s_pMade = new TestSafePLC(st);
  return s_pMade;
}

// The ring example without its drives and one safety controller
// connector (block 1: two 8-bit channels of the first group and one
// 16-bit channel of the third; block 2: one 8-bit channel) with a 10 ms
// task. The builder hands the task's one map to both the input and the
// output copy, so every channel is copied in and out: the output's
// channel comes last, so that its value is the last one written at its
// offset, and the body sets it again after the input copy.
const char* const kSafetyDesc =
    "task SafetyTask kind=cyclic interval=10000 priority=5 body=safety_cycle\n"
    "connector Safety 0x8094 parent=SercosBus\nconnector SafetyBus 0xC094 parent=Safety\n"
    "parameter Safety 0x10000000 4 32 value=0x94010000\n"
    "parameter Safety 0x10000001 16 648 var=safety_type\n"
    "parameter Safety 0x10000003 28 96 var=safety_address\n"
    "parameter Safety 0xBF 8 32 value=1\nparameter Safety 0xBE 8 32 value=2\nparameter Safety 0xB5 3 16 value=1\n"
    "parameter Safety 220 4 32 value=2\nparameter Safety 221 4 32 value=0\nparameter Safety 222 3 16 value=1\n"
    "parameter Safety 223 3 16 value=0\nparameter Safety 224 3 16 value=0\nparameter Safety 225 4 32 value=1\n"
    "parameter Safety 0x2000001 3 8 value=0\nparameter Safety 0x2000002 3 8 value=0\n"
    "parameter Safety 0x200002D 3 16 value=0\nparameter Safety 0x2000078 3 8 value=0\n"
    "channel SafetyTask Safety 0x2000001 safety_in1 8 0 3\n"
    "channel SafetyTask Safety 0x2000002 safety_in2 8 0 3\n"
    "channel SafetyTask Safety 0x200002D safety_in3 16 0 3\n"
    "channel SafetyTask Safety 0x2000078 safety_out 8 0 3\n";
const std::string kSafetySource =
    "char safety_type[81] = \"SafePLC\";\nuint32_t safety_address[3] = {0x8094, 0, 0};\n"
    "uint8_t safety_in1, safety_in2, safety_out;\nuint16_t safety_in3;\n"
    "void safety_cycle(const TALO4_TASK_PARAMS* p) { (void)p; safety_out = " +
    std::to_string(kOutputValue) + "; }\n";

// The IEC memory a channel of the safety connector maps, from the task
// maps the I/O manager holds; null when there is none.
const uint8_t* IecAddressOf(uint32_t ulParameterId) {
  IoConfigTaskMap* pTaskMaps = CL_Vez2::GetTaskMapList();
  for (int t = 0; pTaskMaps != nullptr && t < CL_Vez2::GetTaskMapListCount(); t++) {
    IoConfigConnectorMap* pMaps = pTaskMaps[t].pConnectorMapList.get();
    for (int m = 0; pMaps != nullptr && m < pTaskMaps[t].wNumOfConnectorMap; m++) {
      IoConfigConnector* pConnector = pMaps[m].pConnector.get();
      if (pConnector == nullptr || pConnector->wType != 0x8094) continue;
      IoConfigChannelMap* pChannels = pMaps[m].pChannelMapList.get();
      for (RTS_UI32 c = 0; pChannels != nullptr && c < pMaps[m].dwNumOfChannels; c++) {
        const IoConfigParameter* pPar = pChannels[c].pParameter.get();
        if (pPar != nullptr && pPar->dwParameterId == ulParameterId) return pChannels[c].pbyIecAddress.get();
      }
    }
  }
  return nullptr;
}

// The I/O stations' images: 4 input and 2 output bytes each.
constexpr uint16_t kStationInputs = 4;
constexpr uint16_t kStationOutputs = 2;

// Two stations found by their topological addresses 2 and 3, each with
// its module group and one module connector per type code: the first
// with four 8-bit inputs and two 8-bit outputs, as the station's images
// are long, the others without channels; the second a safety module
// when a safety logic id is given.
std::string StationDesc(const char* pcName, int iInstance, int iTopology, const std::vector<const char*>& vCodes,
                        int iVendorCode, uint32_t ulTestSwitch3, int iSafeLogicId) {
  const std::string n = pcName;
  char acAdr[16];
  std::snprintf(acAdr, sizeof acAdr, "0x8C%02X0000", iInstance + 1);
  std::string s = "connector " + n + " 0x808C parent=SercosBus\nconnector " + n + "Bus 0xC08C parent=" + n + "\n" +
                  "parameter " + n + " 0x10000000 4 32 value=" + acAdr + "\n" + "parameter " + n +
                  " 0x10000001 16 648 var=station_type\n" + "parameter " + n + " 0x10000003 28 96 var=station_address" +
                  std::to_string(iInstance) + "\n" + "parameter " + n + " 0xBF 8 32 value=1\nparameter " + n +
                  " 0xBE 8 32 value=2\nparameter " + n + " 0xB5 3 16 value=" + std::to_string(iTopology) + "\n" +
                  "parameter " + n + " 0xBA 3 16 value=" + std::to_string(iVendorCode) + "\n" + "parameter " + n +
                  " 0x1A 8 32 value=" + std::to_string(ulTestSwitch3) + "\n" + "connector " + n +
                  "Modules 74 parent=" + n + "\n";
  for (size_t i = 0; i < vCodes.size(); i++) {
    const std::string m = n + "Module" + std::to_string(i + 1);
    s += "connector " + m + " 72 parent=" + n + "Modules\nparameter " + m + " 0x10000 4 64 var=" + vCodes[i] + "\n";
    if (i == 1 && iSafeLogicId != 0)
      s += "parameter " + m + " 0x80000000 4 16 value=" + std::to_string(iSafeLogicId) + "\n";
    if (i != 0) continue;
    s += "parameter " + m + " 0x2000000 4 16 value=" + std::to_string(kStationInputs) + "\n";
    for (int c = 1; c <= kStationInputs; c++) s += "parameter " + m + " 0x200000" + std::to_string(c) + " 3 8 value=0\n";
    s += "parameter " + m + " 0x1000000 4 16 value=" + std::to_string(kStationOutputs) + "\n";
    for (int c = 1; c <= kStationOutputs; c++) s += "parameter " + m + " 0x100000" + std::to_string(c) + " 3 8 value=0\n";
  }
  return s;
}
const std::string kStationSource =
    "char station_type[81] = \"S3IO\";\nuint32_t station_address0[3] = {0x808C, 0, 0};\n"
    "uint32_t station_address1[3] = {0x808C, 1, 0};\n"
    "uint32_t code_11[2] = {0x11, 0}, code_12[2] = {0x12, 0}, code_b1[2] = {3, 0x22}, code_21[2] = {0x21, 0},\n"
    "  code_23[2] = {0x23, 0};\n";
// The ring: the safety controller, station A (firmware 0.54, two modules)
// at Sercos address 5 and station B (0.55, three modules) at address 7,
// third in the ring; both with the images of the stations' slave part.
const char* const kRingIni =
    "[Bus]\r\nTopology=Ring\r\n[Safety]\r\nAddress=1\r\nKind=Safety\r\nSafeOut=7\r\n"
    "[StationA]\r\nAddress=5\r\nKind=IoStation\r\nFirmware=0.54\r\nModules=0x11,0x12\r\nInputBytes=4\r\n"
    "OutputBytes=2\r\n"
    "[StationB]\r\nAddress=7\r\nKind=IoStation\r\nVendorCode=1\r\nFirmware=0.55\r\nCouplerCode=0x5A\r\n"
    "Modules=0x0000002200000003,0x21,0x23\r\nInputBytes=4\r\nOutputBytes=2\r\n";

}  // namespace

// One boot for the binary's tests: the ring runs up with the safety
// controller's device data and both stations, and the tests then look.
class SercosIOInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (host::kernelClockMode() != host::ClockMode::Virtual) return;
    // Station A without the CP2 start time and the long configuration
    // command; station B with a safety module.
    const std::string sDesc = kSafetyDesc + StationDesc("StationA", 0, 2, {"code_11", "code_12"}, 0, 0x108, 0) +
                              StationDesc("StationB", 1, 3, {"code_b1", "code_21", "code_23"}, 1, 0, 5);
    ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareInProcessRing(0, &s_ring, sDesc, kSafetySource + kStationSource,
                                                              kRingIni));
    // The device's inputs: a second word beside its own, each a value whose
    // bytes differ from every other and from the output.
    auto* pBus = Board::current()->chip<SimSercos3Bus>("Sercos III bus");
    ASSERT_NE(pBus, nullptr);
    ASSERT_EQ(pBus->slaveCount(), 3u);
    Sim* pSim = pBus->slave(0);
    Sim::Idn input;
    input.attribute = Sim::kAttrLength2;
    input.name = "Input data 2";
    pSim->defineIdn(kInputWord2, input);
    // A device of fixed configuration: the master takes its connections'
    // lengths from it, so its input connection carries both words.
    std::vector<uint8_t> vList(8);
    std::memcpy(vList.data(), &kInputWord1, 4);
    std::memcpy(vList.data() + 4, &kInputWord2, 4);
    pSim->setIdnData(Sim::S(1050, 2, 6), vList);
    pSim->setIdnValue(Sim::S(1050, 2, 5), 2 + 4);
    pSim->setIdnValue(kInputWord1, 0xA55A);
    pSim->setIdnValue(kInputWord2, 0x1234);

    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3SafePLC = NewTestSafePLC;
    // Some of the task's cycles after the run-up.
    s_ulRunUpTicks = sercos3test::BootToPhase4(400);
    s_vRunUpA = pBus->slave(1)->written();
    s_vRunUpB = pBus->slave(2)->written();
  }
  static void TearDownTestSuite() {
    if (s_ring.sWork.empty()) return;
    host::runInTaskFn(
        [] {
          for (int i = 0; i < 200 && taskNameToId(const_cast<char*>("MainLoop")) != TASK_ID_ERROR; i++) {
            PlcExit();
            host::vclockAdvance(4);
          }
        },
        255);
    fs::remove_all(s_ring.sWork);
  }
  void SetUp() override {
    if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "virtual clock only"; }
    ASSERT_TRUE(sercos3test::RunningInPhase4()) << "after " << s_ulRunUpTicks << " ticks";
  }
  static SimSercos3Bus* Bus() { return Board::current()->chip<SimSercos3Bus>("Sercos III bus"); }

  static sercos3test::InProcessRing s_ring;
  static ULONG s_ulRunUpTicks;
  // What the stations took over the service channel in the run-up.
  static std::vector<Sim::Written> s_vRunUpA, s_vRunUpB;
};
sercos3test::InProcessRing SercosIOInProcess::s_ring;
ULONG SercosIOInProcess::s_ulRunUpTicks = 0;
std::vector<Sim::Written> SercosIOInProcess::s_vRunUpA, SercosIOInProcess::s_vRunUpB;

TEST_F(SercosIOInProcess, TheSafetyControllersChannelsMoveItsDeviceDataAfterTheRunUp) {
  Sim* pSim = Bus()->slave(0);
  ASSERT_NE(s_pMade, nullptr);
  ASSERT_NE(s_pMade->m_pucATData, nullptr);
  EXPECT_EQ(s_pMade->m_ulATDataBytes, 4u);
  EXPECT_EQ(s_pMade->m_ulMDTDataBytes, 2u);

  // Offsets 0 and 8 of the first group, 16 of the third; the task's
  // output at offset 0 of the second block, in the device's output data
  // and on the bus.
  const uint8_t* pucIn1 = IecAddressOf(0x2000001);
  const uint8_t* pucIn2 = IecAddressOf(0x2000002);
  const uint8_t* pucIn3 = IecAddressOf(0x200002D);
  ASSERT_NE(pucIn1, nullptr);
  ASSERT_NE(pucIn2, nullptr);
  ASSERT_NE(pucIn3, nullptr);
  uint16_t uwIn3 = 0;
  std::memcpy(&uwIn3, pucIn3, sizeof uwIn3);
  EXPECT_EQ(*pucIn1, 0x5A);
  EXPECT_EQ(*pucIn2, 0xA5);
  EXPECT_EQ(uwIn3, 0x1234);
  EXPECT_EQ(s_pMade->m_pucMDTData[0], kOutputValue);
  EXPECT_EQ(pSim->idnValue(kOutputWord) & 0xFF, kOutputValue);
}

namespace {

// Runs fn in a task of its own while the clock moves from the lowest
// priority, as a phase task's service transfers need; true when it ended
// within 10 s.
struct BusJob {
  const std::function<void()>* pFn;
  std::atomic<bool> bDone{false};
};
int RunBusJob(long lJob) {
  auto* pJob = reinterpret_cast<BusJob*>(lJob);
  (*pJob->pFn)();
  pJob->bDone = true;
  return 0;
}
bool OnBus(const std::function<void()>& fn) {
  BusJob job{&fn};
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("TskModuleTest"), 100, VX_FP_TASK, 64000, reinterpret_cast<FUNCPTR>(RunBusJob),
                  reinterpret_cast<long>(&job), 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!job.bDone && tickGet() - ulStart < 10u * 4000u) host::vclockAdvance(4);
      },
      255);
  return job.bDone;
}
void Advance(ULONG ulTicks) {
  host::runInTaskFn([&] { host::vclockAdvance(ulTicks); }, 255);
}

// The station object whose slave sits at a topological address.
CL_Sercos3IODevice* StationAt(uint16_t uwTopology) {
  const CL_Sercos3SlaveList* pList = g_pSercos3 != nullptr ? g_pSercos3->m_pSlaveList : nullptr;
  for (CL_Sercos3Slave* p = pList != nullptr ? pList->Examine() : nullptr; p != nullptr; p = pList->ExNext(0, p))
    if (p->m_uwTopologicalAddress == uwTopology) return dynamic_cast<CL_Sercos3IODevice*>(p->m_pDevice);
  return nullptr;
}

std::vector<uint32_t> WrittenIdns(Sim* pSim) {
  std::vector<uint32_t> v;
  for (const Sim::Written& w : pSim->written()) v.push_back(w.idn);
  return v;
}

// A safety controller that records the safety modules offered to it.
class RecordingSafePLC final : public CL_Sercos3SafePLC {
 public:
  RecordingSafePLC() : CL_Sercos3SafePLC(S_LogicalAddress{0x8094, 9, 0}, 0xE6, nullptr, 1) {}
  int32_t AddSafeNode(CL_Sercos3SafeNode* pNode) override {
    m_vOffered.push_back(pNode);
    return 1;
  }
  std::vector<CL_Sercos3SafeNode*> m_vOffered;
};

using Module = CL_Sercos3IOModule;

}  // namespace

// The phase parameters of a module connector go to station B with the
// module's number as their instance, fixed or variable by their attribute
// (read from the station once when unknown); a record whose length passes
// its data's parameter is skipped, nothing read past the data.
TEST_F(SercosIOInProcess, PhaseParametersGoToTheStationAsTheirAttributeSays) {
  CL_Sercos3IODevice* pStation = StationAt(3);
  ASSERT_NE(pStation, nullptr);
  CL_Sercos3Slave* pSlave = pStation->m_pSercos3Slave;
  Sim* pSim = Bus()->slave(2);
  ASSERT_EQ(pSim->address(), 7);
  ASSERT_EQ(pSlave->m_uwSercosAddress, 7);
  Sim::Idn list;
  list.attribute = Sim::kAttrList1;
  list.name = "Module list parameter";
  list.listMax = 16;
  pSim->defineIdn(0x020084D3, list);
  Sim::Idn readOnly;
  readOnly.name = "Module status";
  readOnly.readOnly = true;
  pSim->defineIdn(0x020084D6, readOnly);

  sercosiotest::ModuleConnector m;
  constexpr uint32_t kBase = Module::kParPhase2;
  m.Value(kBase, 5, 32);
  struct Case {
    uint32_t eidn;
    uint16_t length;
    uint32_t attribute;
    std::vector<uint8_t> data;
    uint32_t sentIdn;  // 0: not sent
    std::vector<uint8_t> sent;  // empty: the station refuses it
    uint32_t attributeAfter;
  } const cases[] = {
      {0x000084D2, 2, 0x10000, {0x34, 0x12}, 0x020084D2, {0x34, 0x12}, 0x10000},
      {0x000084D3, 3, 0x40000, {1, 2, 3}, 0x020084D3, {3, 0, 3, 0, 1, 2, 3}, 0x40000},
      {0x000084D4, 2, 0, {7, 0}, 0x020084D4, {7, 0}, Sim::kAttrLength2},  // read from the station
      {0x000084D5, 64, 0x10000, {9, 9}, 0, {}, 0x10000},                  // longer than its data
      {0x000084D6, 2, 0x10000, {1, 0}, 0x020084D6, {}, 0x10000},          // refused: the result stays 0
  };
  std::vector<S_Sercos3IO_ParameterInfo*> vInfo;
  for (uint32_t i = 0; i < std::size(cases); i++) {
    auto* pInfo = reinterpret_cast<S_Sercos3IO_ParameterInfo*>(m.Pointer(kBase + 2 * i + 1, 20, 160));
    pInfo->ulEIDN = cases[i].eidn;
    pInfo->uwDataLength = cases[i].length;
    pInfo->ulAttribute = cases[i].attribute;
    vInfo.push_back(pInfo);
    const std::vector<uint8_t>& d = cases[i].data;
    std::memcpy(m.Pointer(kBase + 2 * i + 2, d.size(), static_cast<RTS_UI16>(8 * d.size())), d.data(), d.size());
  }
  Module module(m.Connector(), 2);
  pSim->clearWritten();
  // The skipped record is logged once, as the module's debug lines go.
  CL_GlobalDebug::SetModuleLevel(Module::kDebugModule, Module::kDebugSubmodule, 1);
  CL_GlobalDebug::SetGlobalDebug(true);
  ::testing::internal::CaptureStdout();
  int32_t lResult = -1;
  ASSERT_TRUE(OnBus([&] { lResult = module.TasksPhase2(pSlave, 2); }));
  EXPECT_EQ(lResult, 0);
  const std::vector<Sim::Written> vWritten = pSim->written();
  size_t w = 0;
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(vInfo[i]->ulEIDN, c.sentIdn != 0 ? c.sentIdn : c.eidn);
    EXPECT_EQ(vInfo[i]->ulAttribute, c.attributeAfter);
    if (c.sentIdn == 0 || c.sent.empty()) continue;
    ASSERT_LT(w, vWritten.size());
    EXPECT_EQ(vWritten[w].idn, c.sentIdn);
    // The channel carries four bytes a step; a list's maximum length
    // (bytes 2 and 3) is the master's to choose.
    std::vector<uint8_t> d = vWritten[w].data;
    ASSERT_GE(d.size(), c.sent.size());
    d.resize(c.sent.size());
    if ((c.attribute & 0x40000) != 0) std::copy(c.sent.begin() + 2, c.sent.begin() + 4, d.begin() + 2);
    EXPECT_EQ(d, c.sent);
    w++;
  }
  EXPECT_EQ(w, vWritten.size());

  // The attribute once read stays: a station that changed it is not asked
  // again.
  pSim->setIdnAttribute(0x020084D4, Sim::kAttrLength4);
  pSim->clearWritten();
  ASSERT_TRUE(OnBus([&] { lResult = module.TasksPhase2(pSlave, 2); }));
  EXPECT_EQ(vInfo[2]->ulAttribute, Sim::kAttrLength2);
  EXPECT_EQ(WrittenIdns(pSim), (std::vector<uint32_t>{0x020084D2, 0x020084D3, 0x020084D4}));
  Advance(40);  // the debug task prints
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(Module::kDebugModule, Module::kDebugSubmodule, 0);
  const std::string sPrinted = ::testing::internal::GetCapturedStdout();
  size_t nLogged = 0;
  for (size_t at = sPrinted.find("parameter 0x10000007 skipped: record 20 bytes, data 64 of 2 bytes");
       at != std::string::npos; at = sPrinted.find("parameter 0x10000007 skipped", at + 1))
    nLogged++;
  EXPECT_EQ(nLogged, 1u) << sPrinted;

  // A record whose parameter holds less than a whole record is skipped
  // too: neither its EIDN nor its attribute is written past it.
  sercosiotest::ModuleConnector shortRecord;
  shortRecord.Value(kBase, 1, 32);
  uint8_t* pucShort = shortRecord.Pointer(kBase + 1, 8, 64);
  const uint32_t ulShortIdn = 0x000084D7;
  std::memcpy(pucShort + 4, &ulShortIdn, 4);
  shortRecord.Pointer(kBase + 2, 2, 16)[0] = 1;
  Module shortModule(shortRecord.Connector(), 2);
  pSim->clearWritten();
  ASSERT_TRUE(OnBus([&] { EXPECT_EQ(shortModule.TasksPhase2(pSlave, 2), 0); }));
  EXPECT_TRUE(pSim->written().empty());
  uint32_t ulIdnAfter = 0;
  std::memcpy(&ulIdnAfter, pucShort + 4, 4);
  EXPECT_EQ(ulIdnAfter, ulShortIdn);

  // No parameters in phase 3, no slave: no traffic.
  pSim->clearWritten();
  ASSERT_TRUE(OnBus([&] {
    EXPECT_EQ(module.TasksPhase3(pSlave, 2), 0);
    EXPECT_EQ(module.TasksPhase4(nullptr, 2), 0);
    EXPECT_EQ(module.TasksPhase2(nullptr, 2), 0);
  }));
  EXPECT_TRUE(pSim->written().empty());
}

// A safety module at place 3 of station B (Sercos address 7, third slave)
// learns its station's place, sets its S-0-1507.3.2 and is offered to the
// safety logic controller once it exists; a module that is no safety
// module does nothing.
TEST_F(SercosIOInProcess, SafetyModuleIsSetUpAtItsStationAndOffered) {
  CL_Sercos3Slave* pSlave = StationAt(3) != nullptr ? StationAt(3)->m_pSercos3Slave : nullptr;
  ASSERT_NE(pSlave, nullptr);
  Sim* pSim = Bus()->slave(2);
  sercosiotest::ModuleConnector m;
  m.Value(Module::kParSafeLogicID, 5, 16);
  m.Value(Module::kParSafeLogicID + 1, 9, 16);
  m.Value(Module::kParSafeLogicID + 2, 2, 16);
  m.Value(Module::kParSafeLogicID + 3, 1, 16);
  Module safe(m.Connector(), 3);
  sercosiotest::ModuleConnector plain;
  Module none(plain.Connector(), 1);
  RecordingSafePLC wtq;
  CL_Sercos3SafePLC* pBefore = g_pWtq;
  safe.SafeNode().SetConfigured(true);

  struct Case {
    Module* pModule;
    CL_Sercos3SafePLC* pWtq;
    std::vector<uint32_t> written;
    size_t offered;
  } const cases[] = {
      {&safe, &wtq, {0x030205E3}, 1},
      {&safe, nullptr, {0x030205E3}, 1},  // no safety controller: no offer
      {&none, &wtq, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    g_pWtq = c.pWtq;
    pSim->clearWritten();
    ASSERT_TRUE(OnBus([&] { c.pModule->writeModuleConfiguration(pSlave, 0); }));
    EXPECT_EQ(WrittenIdns(pSim), c.written);
    for (const Sim::Written& x : pSim->written()) EXPECT_EQ(x.data, (std::vector<uint8_t>{27, 0, 0, 0}));
    EXPECT_EQ(wtq.m_vOffered.size(), c.offered);
  }
  g_pWtq = pBefore;
  ASSERT_EQ(wtq.m_vOffered.size(), 1u);
  EXPECT_EQ(wtq.m_vOffered[0], &safe.SafeNode());
  const CL_Sercos3SafeNode& n = safe.SafeNode();
  EXPECT_EQ(n.GetSercosAddress(), 7);
  EXPECT_EQ(n.GetSercosSlaveIndex(), 2);
  EXPECT_EQ(n.GetSliceIndex(), 3);
  EXPECT_FALSE(n.IsConfigured());
  EXPECT_EQ(n.GetSafeModuleID(), 9u);
  EXPECT_EQ(none.SafeNode().GetSercosSlaveIndex(), -1);
}

// What the master reads of the stations: the type-code lists (the coupler
// first only on station B's firmware) and the refusal of a module the
// station does not have; the stations' images in the slave part's images.
TEST_F(SercosIOInProcess, StationsAnswerTheMasterAndCarryTheirImages) {
  CL_Sercos3Slave* pA = StationAt(2) != nullptr ? StationAt(2)->m_pSercos3Slave : nullptr;
  CL_Sercos3IODevice* pB = StationAt(3);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  struct Case {
    CL_Sercos3Slave* pSlave;
    std::vector<uint64_t> codes;
  } const cases[] = {{pB->m_pSercos3Slave, {0x5A, 0x0000002200000003, 0x21, 0x23}}, {pA, {0x11, 0x12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pSlave->m_uwTopologicalAddress);
    uint64_t aull[255] = {};
    uint16_t uwAct = 0, uwMax = 0;
    int32_t lResult = -1;
    ASSERT_TRUE(OnBus([&] {
      lResult = c.pSlave->ServiceDataRead(Sim::S(1500, 0, 3), CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_VARIABLE,
                                          reinterpret_cast<uint16_t*>(aull), sizeof aull, &uwAct, &uwMax,
                                          CL_SercosDevice::ServiceTimeout(), false);
    }));
    EXPECT_EQ(lResult, 0);
    ASSERT_EQ(uwAct, 8 * c.codes.size());
    EXPECT_EQ(std::vector<uint64_t>(aull, aull + c.codes.size()), c.codes);
  }
  int32_t lRefused = 0;
  const uint16_t uw27 = 27;
  ASSERT_TRUE(OnBus([&] {
    lRefused = pA->ServiceDataWrite(Sim::S(1507, 3, 2), CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_DATA, &uw27, 2,
                                    CL_SercosDevice::ServiceTimeout(), true);
  }));
  EXPECT_EQ(lRefused, 0x1001);

  // Inputs in, outputs out, the status word's bits from CP4 and from the
  // outputs' enable.
  Sim* pSim = Bus()->slave(2);
  const uint8_t aucIn[kStationInputs] = {0x5A, 0xA5, 0x01, 0x80};
  for (size_t i = 0; i < kStationInputs; i++) ASSERT_TRUE(pSim->setInputByte(i, aucIn[i]));
  CL_SercosSlave* pPart = pB->GetSercosSlaveRef();
  pPart->m_SendImage.aucData[0] = 0xC3;
  pPart->m_SendImage.aucData[1] = 0x3C;
  for (const uint16_t uwControl : {0x8000, 0x0000}) {
    SCOPED_TRACE(uwControl);
    pPart->m_SendImage.uwDriveWord = uwControl;
    Advance(40);
    EXPECT_EQ(std::vector<uint8_t>(pPart->m_ReceiveImage.aucData, pPart->m_ReceiveImage.aucData + kStationInputs),
              std::vector<uint8_t>(aucIn, aucIn + kStationInputs));
    EXPECT_EQ(pPart->m_ReceiveImage.uwDriveWord, 0x4000 | uwControl);
    EXPECT_EQ(pSim->outputBytes(), (std::vector<uint8_t>{0xC3, 0x3C}));
  }
}

namespace {

// The station's own writes of a run-up (the master's connection and
// timing parameters left out), in order, with their data.
std::vector<Sim::Written> StationWrites(const std::vector<Sim::Written>& v) {
  const uint32_t aulOwn[] = {Sim::S(1305, 0, 128), Sim::S(1305, 0, 129), Sim::S(1500, 0, 12), Sim::S(99),
                             Sim::P(1500, 0, 7),   Sim::P(1500, 0, 8),   Sim::P(1500, 0, 9)};
  std::vector<Sim::Written> vOwn;
  for (const Sim::Written& w : v)
    if (std::find(std::begin(aulOwn), std::end(aulOwn), w.idn) != std::end(aulOwn) || (w.idn & 0xFFFF) == 1507)
      vOwn.push_back(w);
  return vOwn;
}
std::vector<uint32_t> Idns(const std::vector<Sim::Written>& v) {
  std::vector<uint32_t> vIdns;
  for (const Sim::Written& w : v) vIdns.push_back(w.idn);
  return vIdns;
}
uint32_t Value32(const Sim::Written& w) {
  uint32_t ul = 0;
  std::memcpy(&ul, w.data.data(), std::min<size_t>(w.data.size(), 4));
  return ul;
}

}  // namespace

// The run-up as the stations saw it: the CP2 start time (8 bytes), the
// configuration command, the safety module's S-0-1507.2.2, the command
// again for firmware 0.54 and 0.55, the logbook settings of a station
// with a safety module (address 172.20.0.1 here, slave 3 in the tag's top
// byte, enabled), the CP3 start time and S-0-0099; station A's test
// switches leave out the CP2 start time and the long command. Both
// stations passed the type-code comparison, their lengths follow their
// modules and every station names its parameters.
TEST_F(SercosIOInProcess, TheStationsRunUpWritesTheirSettingsInOrder) {
  // A procedure command is written twice: set, then cleared.
  const uint32_t kCmd = Sim::S(1500, 0, 12);
  const uint32_t kReset = Sim::S(99);
  const std::vector<Sim::Written> vB = StationWrites(s_vRunUpB);
  EXPECT_EQ(Idns(vB), (std::vector<uint32_t>{Sim::S(1305, 0, 128), kCmd, kCmd, Sim::S(1507, 2, 2), kCmd, kCmd,
                                             Sim::P(1500, 0, 8), Sim::P(1500, 0, 9), Sim::P(1500, 0, 7),
                                             Sim::S(1305, 0, 129), kReset, kReset}));
  if (vB.size() == 12) {
    EXPECT_EQ(vB[0].data.size(), 8u);
    EXPECT_EQ(Value32(vB[3]), 27u);
    EXPECT_EQ(Value32(vB[6]), 0xAC140001u);
    EXPECT_EQ(Value32(vB[7]), 0x030385DCu);
    EXPECT_EQ(Value32(vB[8]), 1u);
  }
  EXPECT_EQ(Idns(StationWrites(s_vRunUpA)), (std::vector<uint32_t>{kCmd, kCmd, Sim::S(1305, 0, 129), kReset, kReset}));

  for (uint16_t uwTopology : {2, 3}) {
    SCOPED_TRACE(uwTopology);
    CL_Sercos3IODevice* p = StationAt(uwTopology);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_eParaState, CL_Sercos3IODevice::eParaStatePhase3Done);
    EXPECT_EQ(p->GetRealTimeDataSize(), 4 + kStationInputs);
    EXPECT_EQ(p->GetMDTRealTimeDataSize(), 4 + kStationOutputs);
    EXPECT_STREQ(p->m_szPartNumber, "S3IO-0001");
    EXPECT_EQ(p->GetParLogAdrByName("ConnectionLengthAT").ulParameterId, 0xD1u);
  }
  EXPECT_EQ(StationAt(3)->m_ulModuleCount, 4u);
  EXPECT_EQ(StationAt(3)->m_uwNumberOfSafetyModules, 1);
}

// Phase 2 against station A's type codes: a list one code short or a
// module of another code fail it with -1, unless the test switch's bit 2
// has the difference only logged; the count read is the list's. Station
// B's list leads with its coupler's code. (The texts reported are the
// boot's end-to-end test's.)
TEST_F(SercosIOInProcess, PhaseTwoComparesTheStationsTypeCodes) {
  CL_Sercos3IODevice* pStation = StationAt(2);
  ASSERT_NE(pStation, nullptr);
  Sim* pSim = Bus()->slave(1);
  const Sim::Station plugged = pSim->station();
  const uint32_t ulSwitches = pStation->m_ulTestSwitch3;
  struct Case {
    const char* pcName;
    std::vector<uint64_t> vModules;
    uint32_t ulTestSwitch3;
    int32_t lResult;
  } const cases[] = {
      {"as configured", {0x11, 0x12}, 0, 0},
      {"one short", {0x11}, 0, -1},
      {"one more", {0x11, 0x12, 0x13}, 0, -1},
      {"second other", {0x11, 0x13}, 0, -1},
      {"second other, logged only", {0x11, 0x13}, 0x4, 0},
      {"one short, logged only", {0x11}, 0x4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    Sim::Station st = plugged;
    st.modules = c.vModules;
    pSim->setStation(st);
    pStation->m_ulTestSwitch3 = ulSwitches | c.ulTestSwitch3;
    int32_t lResult = 1;
    ASSERT_TRUE(OnBus([&] { lResult = pStation->TasksPhase2(); }));
    EXPECT_EQ(lResult, c.lResult);
    EXPECT_EQ(pStation->m_ulModuleCount, c.vModules.size());
    EXPECT_EQ(pStation->m_eParaState, CL_Sercos3IODevice::eParaStatePhase2Done);
  }
  pSim->setStation(plugged);
  pStation->m_ulTestSwitch3 = ulSwitches;

  // Station B (vendor code 1, firmware 0.55) lists its coupler first: its
  // three modules pass against four codes, and with bit 5, which expects
  // no coupler's code, the list is one too long.
  CL_Sercos3IODevice* pB = StationAt(3);
  ASSERT_NE(pB, nullptr);
  for (const auto& [ulSwitch, lResult] : {std::pair<uint32_t, int32_t>{0, 0}, {0x20, -1}}) {
    SCOPED_TRACE(ulSwitch);
    pB->m_ulTestSwitch3 = ulSwitch;
    int32_t l = 1;
    ASSERT_TRUE(OnBus([&] { l = pB->TasksPhase2(); }));
    EXPECT_EQ(l, lResult);
    EXPECT_EQ(pB->m_ulModuleCount, 4u);
  }
  pB->m_ulTestSwitch3 = 0;
}

// In phase 4 the virtual status says inputs valid, and outputs active
// once they are set active; the diagnosis number and the operating hours
// come from the station once its part number has been read, 0 before.
TEST_F(SercosIOInProcess, StatusAndDiagnosisOfAStationInPhaseFour) {
  CL_Sercos3IODevice* pStation = StationAt(2);
  ASSERT_NE(pStation, nullptr);
  const uint16_t uwControl = pStation->m_SendImage.uwDriveWord;
  const uint16_t uwStatus = pStation->m_ReceiveImage.uwDriveWord;
  pStation->m_SendImage.uwDriveWord = 0;
  pStation->VirtualDevice();
  EXPECT_EQ(pStation->m_ReceiveImage.uwDriveWord, 0x4000);
  EXPECT_EQ(pStation->GetVirtualSercosStatusWord(), 0x4000);
  pStation->m_SendImage.uwDriveWord = 0x8000;
  pStation->VirtualDevice();
  EXPECT_EQ(pStation->m_ReceiveImage.uwDriveWord, pStation->GetSercosStatusWord() | 0xC000);
  EXPECT_EQ(pStation->GetVirtualSercosStatusWord(), 0xC000);
  pStation->m_SendImage.uwDriveWord = uwControl;
  pStation->m_ReceiveImage.uwDriveWord = uwStatus;

  Bus()->slave(1)->setIdnValue(Sim::S(390), 0x1234);
  const int32_t lState = pStation->m_eParaState;
  struct Case {
    int32_t lState;
    int32_t lDiagnosis, lHours;
  } const cases[] = {{CL_Sercos3IODevice::eParaStateIdentified, 0x1234, 42},
                     {CL_Sercos3IODevice::eParaStateReadPartNumber, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lState);
    pStation->m_eParaState = c.lState;
    int32_t lDiagnosis = -1, lHours = -1;
    ASSERT_TRUE(OnBus([&] {
      pStation->LesePar(static_cast<int>(0x8C0100D3u), &lDiagnosis);
      pStation->LesePar(static_cast<int>(0x8C0100C5u), &lHours);
    }));
    EXPECT_EQ(lDiagnosis, c.lDiagnosis);
    EXPECT_EQ(lHours, c.lHours);
  }
  pStation->m_eParaState = lState;
}

namespace {

CL_Sercos3Slave* SlaveAt(uint16_t uwTopology) {
  const CL_Sercos3SlaveList* pList = g_pSercos3 != nullptr ? g_pSercos3->m_pSlaveList : nullptr;
  for (CL_Sercos3Slave* p = pList != nullptr ? pList->Examine() : nullptr; p != nullptr; p = pList->ExNext(0, p))
    if (p->m_uwTopologicalAddress == uwTopology) return p;
  return nullptr;
}

CL_Sercos3SafeNode SafeNode(uint32_t ulModuleId, uint32_t ulIn, uint32_t ulOut, uint16_t uwAddress,
                            int32_t lSlaveIndex, uint16_t uwSlice) {
  CL_Sercos3SafeNode n;
  n.SetSafeNodeParameter(1, ulModuleId, ulIn, ulOut);
  n.SetSercosAddress(uwAddress);
  n.SetSercosSlaveIndex(lSlaveIndex);
  n.SetSliceIndex(uwSlice);
  return n;
}

// The last written value of an IDN, little-endian, or -1.
int64_t WrittenValue(Sim* pSim, uint32_t ulIdn) {
  int64_t ll = -1;
  for (const Sim::Written& w : pSim->written()) {
    if (w.idn != ulIdn) continue;
    uint32_t ul = 0;
    std::memcpy(&ul, w.data.data(), std::min<size_t>(w.data.size(), 4));
    ll = ul;
  }
  return ll;
}

// The master's connection tables of the first three slaves, put back
// when the test ends: the run-up's own stay as they were.
class SavedTables {
 public:
  SavedTables() { std::memcpy(m_a, Table(), sizeof m_a); }
  ~SavedTables() { std::memcpy(Table(), m_a, sizeof m_a); }
  static QSMD_SLAVE_CONFIG* Table() { return g_pSercos3->m_QSMD_Instance.rConfiguration.arSlaveConfig; }

 private:
  QSMD_SLAVE_CONFIG m_a[3];
};

}  // namespace

// A safety controller of a test, made as the registry makes one; the
// controller the global named before is named again at the end.
class OwnedSafePLC {
 public:
  OwnedSafePLC() : m_p(std::make_unique<CL_Sercos3SafePLC>(S_LogicalAddress{0x8094, 9, 0}, 0, nullptr, 1)) {}
  ~OwnedSafePLC() {
    Destroy();
    g_pWtq = m_pBefore;
  }
  OwnedSafePLC(const OwnedSafePLC&) = delete;
  OwnedSafePLC& operator=(const OwnedSafePLC&) = delete;
  void Destroy() {
    if (m_p) host::runInTaskFn([&] { m_p.reset(); });
  }
  CL_Sercos3SafePLC* operator->() const { return m_p.get(); }
  CL_Sercos3SafePLC* get() const { return m_p.get(); }

 private:
  CL_Sercos3SafePLC* m_pBefore = g_pWtq;
  std::unique_ptr<CL_Sercos3SafePLC> m_p;
};

// Station X (A, address 5) with nodes of PDIN 3 and 2 / PDOUT 1 and 4,
// station Y (B, address 7) with one of PDIN 2 / PDOUT 2, first connection
// 10: X gets 10 and 11, Y 12 and 13, each node its safe channel in the
// safety controller and in its station.
TEST_F(SercosIOInProcess, CrossCommunicationConnectsEachStationsSafeNodes) {
  CL_Sercos3Slave* pOwn = SlaveAt(1);
  ASSERT_NE(pOwn, nullptr);
  OwnedSafePLC pPlc;
  pPlc->m_uwSafeLogicId = 1;
  pPlc->m_pSercos3Slave = pOwn;
  CL_Sercos3SafeNode x1 = SafeNode(4, 3, 1, 5, 1, 2), x2 = SafeNode(6, 2, 4, 5, 1, 3), y = SafeNode(5, 2, 2, 7, 2, 3);
  ASSERT_EQ(pPlc->AddSafeNode(&y), 1);
  ASSERT_EQ(pPlc->AddSafeNode(&x2), 1);
  ASSERT_EQ(pPlc->AddSafeNode(&x1), 1);
  SavedTables saved;
  QSMD_SLAVE_CONFIG* pTables = SavedTables::Table();
  const uint16_t auwBefore[3] = {pTables[0].usNumConnections, pTables[1].usNumConnections,
                                 pTables[2].usNumConnections};
  for (uint32_t i = 0; i < 3; i++) Bus()->slave(i)->clearWritten();
  int32_t lAdded = 0;
  ASSERT_TRUE(OnBus([&] { lAdded = pPlc->ConfigureCrossCommunication(10); }));
  EXPECT_EQ(lAdded, 4);
  // Sorted: x1 (k = 1), y (2), x2 (3).
  ASSERT_EQ(pTables[0].usNumConnections, auwBefore[0] + 4);
  ASSERT_EQ(pTables[1].usNumConnections, auwBefore[1] + 2);
  ASSERT_EQ(pTables[2].usNumConnections, auwBefore[2] + 2);
  const QSMD_CONNECTION* pOwnAdded = &pTables[0].arConnection[auwBefore[0]];
  const QSMD_CONNECTION* pX = &pTables[1].arConnection[auwBefore[1]];
  const QSMD_CONNECTION* pY = &pTables[2].arConnection[auwBefore[2]];
  struct Expected {
    const QSMD_CONNECTION* p;
    uint16_t uwSetup, uwNumber, uwLength, uwList;
    std::vector<uint32_t> vList;
  } const expected[] = {
      // P1, P2 of X in the safety controller's table; S1, S2 in X's.
      {&pOwnAdded[0], 0xC000, 10, 8, 8, {0x010905E3, 0x030905E3}},
      {&pX[0], 0x8000, 10, 8, 8, {0x020505E3, 0x030505E3}},
      {&pX[1], 0xC000, 11, 8, 8, {0x020905E3, 0x030905E3}},
      {&pOwnAdded[1], 0x8000, 11, 8, 8, {0x010505E3, 0x030505E3}},
      {&pOwnAdded[2], 0xC000, 12, 4, 4, {0x020905E3}},
      {&pY[0], 0x8000, 12, 4, 4, {0x030505E3}},
      {&pY[1], 0xC000, 13, 4, 4, {0x030905E3}},
      {&pOwnAdded[3], 0x8000, 13, 4, 4, {0x020505E3}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(&e - expected);
    EXPECT_EQ(e.p->usTelegramType, 2);
    EXPECT_EQ(e.p->usConnSetup, e.uwSetup);
    EXPECT_EQ(e.p->usConnNumber, e.uwNumber);
    EXPECT_EQ(e.p->usLength, e.uwLength);
    EXPECT_EQ(e.p->usMaxLength, e.uwLength);
    EXPECT_EQ(e.p->usConfigListActLength, e.uwList);
    EXPECT_EQ(e.p->usConfigListMaxLength, e.uwList);
    EXPECT_EQ(std::vector<uint32_t>(e.p->aulConfigList, e.p->aulConfigList + e.vList.size()), e.vList);
    EXPECT_EQ(e.p->usAllowedLosses, 1);
  }
  EXPECT_TRUE(x1.IsConfigured() && x2.IsConfigured() && y.IsConfigured());
  // The safe channels: y is k = 2 at slice 3 of address 7.
  Sim* pSimOwn = Bus()->slave(0);
  Sim* pSimY = Bus()->slave(2);
  EXPECT_EQ(WrittenValue(pSimOwn, 0x028205E3), 1);
  EXPECT_EQ(WrittenValue(pSimOwn, 0x028305E3), 7);
  EXPECT_EQ(WrittenValue(pSimOwn, 0x028405E3), 0x038005E3);
  EXPECT_EQ(WrittenValue(pSimY, 0x038205E3), 1);
  EXPECT_EQ(WrittenValue(pSimY, 0x038305E3), pOwn->m_uwSercosAddress);
  EXPECT_EQ(WrittenValue(pSimY, 0x038405E3), 0x028005E3);
  // A second pass over configured nodes adds nothing.
  int32_t lAgain = -1;
  ASSERT_TRUE(OnBus([&] { lAgain = pPlc->ConfigureCrossCommunication(20); }));
  EXPECT_EQ(lAgain, 0);
  EXPECT_EQ(pTables[0].usNumConnections, auwBefore[0] + 4);
}

// A node whose station the master does not know gets its channel in the
// safety controller only; test switch bit 4 and slave number 0 build
// nothing.
TEST_F(SercosIOInProcess, SafeChannelsOnlyWhereTheStationIsFound) {
  CL_Sercos3Slave* pOwn = SlaveAt(1);
  ASSERT_NE(pOwn, nullptr);
  OwnedSafePLC pPlc;
  pPlc->m_uwSafeLogicId = 1;
  pPlc->m_pSercos3Slave = pOwn;
  CL_Sercos3SafeNode lost = SafeNode(1, 2, 2, 99, 1, 3);
  ASSERT_EQ(pPlc->AddSafeNode(&lost), 1);
  SavedTables saved;
  for (uint32_t i = 0; i < 3; i++) Bus()->slave(i)->clearWritten();
  ASSERT_TRUE(OnBus([&] { pPlc->ConfigureSSDO(); }));
  EXPECT_EQ(WrittenIdns(Bus()->slave(0)), (std::vector<uint32_t>{0x018205E3, 0x018305E3, 0x018405E3}));
  EXPECT_TRUE(Bus()->slave(1)->written().empty());
  EXPECT_TRUE(Bus()->slave(2)->written().empty());

  pPlc->m_ulTestSwitch3 = CL_Sercos3SafePLC::kTestSwitch3NoSafeConnections;
  Bus()->slave(0)->clearWritten();
  int32_t l = -1;
  ASSERT_TRUE(OnBus([&] { l = pPlc->ConfigureCrossCommunication(10); }));
  EXPECT_EQ(l, 0);
  EXPECT_TRUE(Bus()->slave(0)->written().empty());
  EXPECT_FALSE(lost.IsConfigured());
}

// Phase 2 points the device's logbook at the controller and starts the
// logbook task once; from firmware 71 on the device's safe data sizes are
// compared with the counts (3 BOOLs and a UDINT out: 7 bytes).
TEST_F(SercosIOInProcess, PhaseTwoChecksTheSafeDataSizesAndSetsTheLogbook) {
  CL_Sercos3Slave* pOwn = SlaveAt(1);
  ASSERT_NE(pOwn, nullptr);
  Sim* pSim = Bus()->slave(0);
  const uint32_t ulOut = CL_Sercos3SafePLC::kIdnOutputSize, ulIn = CL_Sercos3SafePLC::kIdnInputSize;
  OwnedSafePLC pPlc;
  pPlc->m_pSercos3Slave = pOwn;
  pPlc->m_ulTestSwitch3 = CL_Sercos3IODevice::kTestSwitch3NoStartTimeCP2;
  pPlc->m_ulKZT2WTQ_NumberOfBOOLs = 3;
  pPlc->m_uwKZT2WTQ_NumberOfUDINTs = 1;
  struct Case {
    const char* pcName;
    int32_t lFirmware;
    uint16_t uwOut;
    bool bDefineIn;
    int32_t lResult;
  } const cases[] = {
      {"no input size to read", 71, 7, false, -1},
      {"firmware 70: no check", 70, 9, true, 0},
      {"sizes agree", 71, 7, true, 0},
      {"another output size", 71, 8, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    if (c.bDefineIn) {
      pSim->restoreIdn(ulIn);
    } else {
      pSim->removeIdn(ulIn);
    }
    pSim->setIdnValue(ulOut, c.uwOut);
    pSim->clearWritten();
    pPlc->m_lFWVersion = c.lFirmware;
    int32_t lResult = 1;
    ASSERT_TRUE(OnBus([&] { lResult = pPlc->TasksPhase2(); }));
    EXPECT_EQ(lResult, c.lResult);
    EXPECT_EQ(WrittenIdns(pSim), (std::vector<uint32_t>{CL_Sercos3IODevice::kIdnLogbookAddress,
                                                         CL_Sercos3IODevice::kIdnLogbookTag,
                                                         CL_Sercos3IODevice::kIdnLogbookEnable}));
    EXPECT_EQ(WrittenValue(pSim, CL_Sercos3IODevice::kIdnLogbookTag), 0x010385DC);
    EXPECT_EQ(WrittenValue(pSim, CL_Sercos3IODevice::kIdnLogbookEnable), 1);
    EXPECT_TRUE(pPlc->m_pSafetyLogger->IsLoggerActive());
    EXPECT_EQ(pPlc->m_eParaState, CL_Sercos3IODevice::eParaStatePhase2Done);
  }
}

// The base service's save reaches the safety controller's logbook and
// writes the bare name's file onto the card; without a safety controller
// it says so.
TEST_F(SercosIOInProcess, TheBaseServiceSavesTheLogbookOntoTheCard) {
  ASSERT_NE(CL_Vez2ComNeighbours::m_pfnSafetyLoggerSave, nullptr);
  OwnedSafePLC pPlc;
  std::vector<uint8_t> v(52);
  const uint32_t aulHead[5] = {1, 0x53, 0, 0x050385DC, 32};
  std::memcpy(v.data(), aulHead, sizeof aulHead);
  v[31] = 3;
  pPlc->m_pSafetyLogger->SetSender(0xAC140002);
  ASSERT_TRUE(pPlc->m_pSafetyLogger->TakeDatagram(v.data(), v.size(), 0xAC140002));
  int lResult = -1;
  bool bFound = false;
  host::runInTaskFn([&] { bFound = CL_Vez2ComNeighbours::m_pfnSafetyLoggerSave("SAFE1.XML", 0, &lResult); });
  EXPECT_TRUE(bFound);
  EXPECT_EQ(lResult, 0);
  std::ifstream f(s_ring.sCard + "/SAFE1.XML");
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_NE(ss.str().find("<station>0x50385dc </station>"), std::string::npos) << ss.str();
  EXPECT_NE(ss.str().find("<msg>1</msg>"), std::string::npos);
  fs::remove(s_ring.sCard + "/SAFE1.XML");
  pPlc.Destroy();
  host::runInTaskFn([&] { bFound = CL_Vez2ComNeighbours::m_pfnSafetyLoggerSave("SAFE1.XML", 0, &lResult); });
  EXPECT_FALSE(bFound);
}

// A connection table without room for two more records: the station it
// would reach stays unconnected and its nodes unconfigured; the result
// counts what was added.
TEST_F(SercosIOInProcess, AFullConnectionTableTakesNoMoreRecords) {
  CL_Sercos3Slave* pOwn = SlaveAt(1);
  ASSERT_NE(pOwn, nullptr);
  OwnedSafePLC pPlc;
  pPlc->m_uwSafeLogicId = 1;
  pPlc->m_pSercos3Slave = pOwn;
  pPlc->m_ulTestSwitch3 = 0;
  CL_Sercos3SafeNode x = SafeNode(1, 2, 2, 5, 1, 2), y = SafeNode(2, 2, 2, 7, 2, 3);
  ASSERT_EQ(pPlc->AddSafeNode(&x), 1);
  ASSERT_EQ(pPlc->AddSafeNode(&y), 1);
  SavedTables saved;
  QSMD_SLAVE_CONFIG* pTables = SavedTables::Table();
  // Room for X's two records, none for Y's.
  pTables[2].usNumConnections = QSMD_MAX_CONN_PER_SLAVE - 1;
  const uint16_t uwOwn = pTables[0].usNumConnections;
  int32_t l = -1;
  ASSERT_TRUE(OnBus([&] { l = pPlc->ConfigureCrossCommunication(10); }));
  EXPECT_EQ(l, 2);
  EXPECT_EQ(pTables[0].usNumConnections, uwOwn + 2);
  EXPECT_EQ(pTables[2].usNumConnections, QSMD_MAX_CONN_PER_SLAVE - 1);
  EXPECT_TRUE(x.IsConfigured());
  EXPECT_FALSE(y.IsConfigured());
}
