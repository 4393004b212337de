// The whole image in process on the virtual clock: a copy of the default
// card with the master's connectors, one safety controller connector and
// two I/O station connectors as boot project, a simulated ring holding
// one I/O device and two I/O stations. The devices' objects are made by
// the test's factories (a controller and stations with a slave part), the
// bus runs up by itself once for every test of the binary, and after
// phase 4 a 10 ms task reads the safety controller's input data through
// its channel offsets and writes its output into its output data, and the
// stations' modules write their parameters and safety set-up through the
// stations' service channels.
#include "Sercos3IOModule.h"
#include "Sercos3IODevice.h"
#include "Sercos3SafePLC.h"
#include "Sercos3Slave.h"
#include "SercosSlave.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercosDevices.h"
#include "Vez2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "CMMain.h"
#include "CmpOrimTestDoubles.h"
#include "Sercos3.h"
#include "Sercos3InProcessRing.h"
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

// The I/O stations: their slave part's connections carry the connection
// control word, the I/O word and the station's input or output bytes.
constexpr uint16_t kStationInputs = 4;
constexpr uint16_t kStationOutputs = 2;

class StationSlave final : public CL_SercosSlave {
 public:
  using CL_SercosSlave::CL_SercosSlave;
  void CalculateRealTimeDataSize() override {
    m_uwATRealTimeDataSize = 4 + kStationInputs;
    m_uwMDTRealTimeDataSize = 4 + kStationOutputs;
  }
};

class TestStation final : public CL_Sercos3IODevice {
 public:
  explicit TestStation(S_LogicalAddress st) : CL_Sercos3IODevice(st, 0xDC, nullptr, 1) {
    m_pSercosSlave = new StationSlave(GibLogAdr(), false, "", 0, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE,
                                      this);
    RegisterBaseParameter();
  }
  ~TestStation() override { delete m_pSercosSlave; }
  void RTDataReadCycle() override {
    if (g_pSercos3 == nullptr || !g_pSercos3->IsSerconInitialised()) return;
    if (m_pSercosSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_DISABLED) m_pSercosSlave->CycleRead();
  }
  void RTDataWriteCycle() override {
    if (m_pSercosSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_DISABLED) m_pSercosSlave->CycleWrite();
  }
};

std::vector<TestStation*> s_vStations;

CL_Kel7ObjMitPar* NewTestStation(S_LogicalAddress st) {
  s_vStations.push_back(new TestStation(st));
  return s_vStations.back();
}

// Two stations found by their topological addresses 2 and 3.
std::string StationDesc(const char* pcName, int iInstance, int iTopology) {
  const std::string n = pcName;
  char acAdr[16];
  std::snprintf(acAdr, sizeof acAdr, "0x8C%02X0000", iInstance + 1);
  return "connector " + n + " 0x808C parent=SercosBus\nconnector " + n + "Bus 0xC08C parent=" + n + "\n" +
         "parameter " + n + " 0x10000000 4 32 value=" + acAdr + "\n" + "parameter " + n +
         " 0x10000001 16 648 var=station_type\n" + "parameter " + n + " 0x10000003 28 96 var=station_address" +
         std::to_string(iInstance) + "\n" + "parameter " + n + " 0xBF 8 32 value=1\nparameter " + n +
         " 0xBE 8 32 value=2\nparameter " + n + " 0xB5 3 16 value=" + std::to_string(iTopology) + "\n";
}
const std::string kStationSource =
    "char station_type[81] = \"S3IO\";\nuint32_t station_address0[3] = {0x808C, 0, 0};\n"
    "uint32_t station_address1[3] = {0x808C, 1, 0};\n";
// The ring: the safety controller, station A (firmware 0.54, two modules)
// at Sercos address 5 and station B (0.55, three modules) at address 7,
// third in the ring; both with the images of the stations' slave part.
const char* const kRingIni =
    "[Bus]\r\nTopology=Ring\r\n[Safety]\r\nAddress=1\r\nKind=Io\r\n"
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
    const std::string sDesc = kSafetyDesc + StationDesc("StationA", 0, 2) + StationDesc("StationB", 1, 3);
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
    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3IODevice = NewTestStation;
    // Some of the task's cycles after the run-up.
    s_ulRunUpTicks = sercos3test::BootToPhase4(400);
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
    if (host::kernelClockMode() != host::ClockMode::Virtual) GTEST_SKIP() << "virtual clock only";
    ASSERT_TRUE(sercos3test::RunningInPhase4()) << "after " << s_ulRunUpTicks << " ticks";
  }
  static SimSercos3Bus* Bus() { return Board::current()->chip<SimSercos3Bus>("Sercos III bus"); }

  static sercos3test::InProcessRing s_ring;
  static ULONG s_ulRunUpTicks;
};
sercos3test::InProcessRing SercosIOInProcess::s_ring;
ULONG SercosIOInProcess::s_ulRunUpTicks = 0;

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
