// The whole image in process on the virtual clock: a copy of the default
// card with the master's connectors and one safety controller connector as
// boot project, a simulated ring holding one I/O device. The safety
// controller's object is made by the test's factory (a controller with a
// slave part whose connections carry two input words and one output
// word), the bus runs up by itself, and after phase 4 a 10 ms task reads
// the device's input data through its channel offsets and writes its
// output into the device's output data.
#include "Sercos3SafePLC.h"
#include "SercosSlave.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercosDevices.h"
#include "Vez2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Board.h"
#include "CMMain.h"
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

}  // namespace

TEST(SercosIOInProcess, TheSafetyControllersChannelsMoveItsDeviceDataAfterTheRunUp) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) GTEST_SKIP() << "virtual clock only";
  sercos3test::InProcessRing ring;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareInProcessRing(0, &ring, kSafetyDesc, kSafetySource,
                                                            "[Bus]\r\nTopology=Ring\r\n[Safety]\r\nAddress=1\r\nKind=Io\r\n"));

  // The device's inputs: a second word beside its own, each a value whose
  // bytes differ from every other and from the output.
  auto* pBus = Board::current()->chip<SimSercos3Bus>("Sercos III bus");
  ASSERT_NE(pBus, nullptr);
  ASSERT_EQ(pBus->slaveCount(), 1u);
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
  const ULONG ulRunUpTicks = sercos3test::BootToPhase4(400);
  ASSERT_TRUE(sercos3test::RunningInPhase4()) << "after " << ulRunUpTicks << " ticks";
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

  host::runInTaskFn(
      [] {
        for (int i = 0; i < 200 && taskNameToId(const_cast<char*>("MainLoop")) != TASK_ID_ERROR; i++) {
          PlcExit();
          host::vclockAdvance(4);
        }
      },
      255);
  fs::remove_all(ring.sWork);
}
