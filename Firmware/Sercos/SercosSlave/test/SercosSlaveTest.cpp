// The slave base: address classes, the drive control and status words,
// the supervision of the received data, virtual slaves, the service
// channel's request interface and the routing of the service data.
#include "SercosSlave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "GlobalDebug.h"
#include "Sercos.h"
#include "Sercos3.h"
#include "SercosDevice.h"
#include "TestIecPouCallContr.h"
#include "msgQLib.h"
#include "semLib.h"
#include "sysLib.h"

using namespace diagtest;

namespace {

constexpr int32_t kLogAdr = 0x84000001;

// A device with nothing but what its slave part reaches.
class TestDevice : public CL_SercosDevice {
 public:
  TestDevice() : CL_SercosDevice(kLogAdr) {}
  int32_t CalcIdentificationParams() override {
    ++m_lIdentCalls;
    return 0;
  }
  int m_lIdentCalls = 0;
};

std::unique_ptr<CL_SercosSlave> NewSlave(CL_SercosDevice* pDevice) {
  return std::make_unique<CL_SercosSlave>(kLogAdr, false, "DRIVE-X", 5, true, false,
                                          CL_SercosSlave::DEVICE_SERCOS_DRIVE, pDevice);
}

// "code:text" of every queued diagnosis message.
std::vector<std::string> Texts() {
  std::vector<std::string> v;
  for (const S_DiagMessage& m : TakeMessages()) v.push_back(std::to_string(m.lCode) + ":" + m.acText);
  return v;
}

// The slave code's debug lines, caught in a queue of the test's own.
class DebugLines {
 public:
  DebugLines() {
    m_pSaved = CL_GlobalDebug::m_pMsgQueue;
    CL_GlobalDebug::m_pMsgQueue = m_pQueue = msgQCreate(200, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    CL_GlobalDebug::SetModuleLevel(5, 2, 8);
    CL_GlobalDebug::m_bGlobalDebug = true;
  }
  ~DebugLines() {
    CL_GlobalDebug::m_bGlobalDebug = false;
    CL_GlobalDebug::SetModuleLevel(5, 2, 0);
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    S_GlobalDebugMsg msg;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) ==
           static_cast<ssize_t>(sizeof msg))
      v.push_back(msg.acText);
    return v;
  }
  bool Has(const std::string& s) {
    for (const std::string& l : Lines())
      if (l.find(s) != std::string::npos) return true;
    return false;
  }

 private:
  MSG_Q_ID m_pQueue = nullptr;
  MSG_Q_ID m_pSaved = nullptr;
};

using SercosSlave = DiagFixture;

TEST(SercosSlaveAddress, ClassesAndSlaveTypes) {
  struct Case {
    uint32_t ulAddress;
    int32_t lClass, lSlaveType;
  } cases[] = {{1, 1, 1}, {99, 1, 1}, {100, 3, 4}, {199, 3, 4}, {200, 8, 8}, {299, 8, 8}, {300, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CL_SercosSlave::ComputeSercosAddressType(c.ulAddress), c.lClass) << c.ulAddress;
    EXPECT_EQ(CL_SercosSlave::ComputeSlaveType(c.ulAddress), c.lSlaveType) << c.ulAddress;
  }
}

TEST(SercosSlaveVersion, TextsConvert) {
  struct Case {
    const char* pc;
    int32_t l;
  } cases[] = {{"V01.23.45", 12345}, {"V99.99.99", 999999}, {"V01.00.00 Mx00", 10000}, {"V01.100.00", -1},
               {"V01.2x.00", -1},    {"V01.23", -1},        {"", -1},                 {"V1", -1}};
  for (const Case& c : cases) EXPECT_EQ(CL_SercosSlave::VersionToInt32(c.pc), c.l) << c.pc;
  EXPECT_EQ(CL_SercosSlave::VersionToInt32(nullptr), -1);
}

TEST_F(SercosSlave, ImagesLieContiguousAndStartCleared) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    EXPECT_EQ(p->m_pucReceiveData, p->m_ReceiveImage.aucData);
    EXPECT_EQ(p->m_pucSendData, p->m_SendImage.aucData);
    EXPECT_EQ(&p->m_uwCtrlWord, &p->m_SendImage.uwDriveWord);
    EXPECT_EQ(p->m_lPhase, -1);
    EXPECT_EQ(p->t_1, 100);
    EXPECT_EQ(p->m_FSM.uwHandshake, 1);
    EXPECT_EQ(p->m_ulMaxServiceBusyCycles, 100u);
    EXPECT_EQ(p->m_ulMaxCommandExecutionCycles, 100u);
    EXPECT_EQ(std::string(p->m_szExpectedVendorDeviceId), "DRIVE-X");
    EXPECT_TRUE(p->m_bFirmwareCheckSkipOnce);
    // The table: 19 rows, bit 16 the only blocking one, bit 1 a detail text.
    int nUsed = 0;
    for (const UserError& e : ERROR_SERCOS_SLAVE_ERRORS) {
      if (e.lInternalCode == 0) continue;
      ++nUsed;
      EXPECT_EQ(e.eBlockingError == BLOCKING_ERROR, e.ulErrorBitNumber == 16) << e.ulErrorBitNumber;
      EXPECT_EQ(e.ulPriority, 1u);
    }
    EXPECT_EQ(nUsed, 19);
    EXPECT_EQ(ERROR_SERCOS_SLAVE_ERRORS[1].eMsgType, GLOBAL_MSG_TYPE_0X4000);
  });
}

TEST_F(SercosSlave, ControlWordKeepsToItsMaskAndRecordsTheCall) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    p->SetCtrlBits(0xFFFF);
    EXPECT_EQ(p->m_uwCtrlWord, 0xE4C5);
    p->m_uwCtrlWord = 0xFFFF;
    p->ClearCtrlBits(0xFFFF);
    EXPECT_EQ(p->m_uwCtrlWord, 0xFFFF & ~0xE4C5);
    p->m_uwCtrlWord = 0;
    p->m_bNoDriveEnableBit = true;
    p->SetCtrlBits(0xFFFF);
    EXPECT_EQ(p->m_uwCtrlWord, 0xA4C5);

    struct Mode {
      int lMode;
      uint16_t uwFrom, uwWant;
    } modes[] = {{7, 0x0000, 0x0B00}, {4, 0x0B00, 0x0800}, {3, 0x0800, 0x0300}, {0, 0xFFFF, 0xF4FF}};
    for (const Mode& m : modes) {
      p->m_uwCtrlWord = m.uwFrom;
      p->SetOperationMode(m.lMode);
      EXPECT_EQ(p->m_uwCtrlWord, m.uwWant) << m.lMode;
    }
    // The mode the drive acknowledges, from the status word only.
    p->m_uwCtrlWord = 0;
    p->m_ReceiveImage.uwDriveWord = 0x0B00;
    EXPECT_EQ(p->GetOperationMode(), 7);
    p->m_ReceiveImage.uwDriveWord = 0x0200;
    EXPECT_EQ(p->GetOperationMode(), 2);

    // Recorded only while recording is on.
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    EXPECT_EQ(CL_TestIecPouCallContr::SetTestIecPouCallEnable(true), 0);
    p->SetCtrlBits(1);
    int32_t lValue = -1;
    int32_t lSize = 4;
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "SetCtrlBits", 12, &lValue, &lSize), 0);
    EXPECT_EQ(lValue, 0);
    p->m_ReceiveImage.uwDriveWord = 0x0900;
    EXPECT_EQ(p->GetOperationMode(), 5);
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "GetOperationMode", 17, &lValue, &lSize), 0);
    EXPECT_EQ(lValue, 5);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    p->ClearCtrlBits(1);
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "GetOperationMode", 17, &lValue, &lSize), 0);
  });
}

// Supervision of the received data: a table of cycle sequences. 'm' is a
// cycle without valid data, 'v' one with; after the sequence, the messages,
// the shut-down requests and the counter.
int g_nShutDownRequests = 0;

TEST_F(SercosSlave, MissingCyclesAreCountedWhileTheWriteCheckIsArmed) {
  struct Case {
    const char* name;
    unsigned uLimit;
    bool bArmed;
    const char* pcCycles;
    std::vector<std::string> want;
    int nShutDowns;
    uint32_t ulCounter;
  };
  const Case cases[] = {
      {"one miss", 2, true, "mv", {"210:RERR=1"}, 0, 0},
      {"valid only", 2, true, "vvv", {}, 0, 0},
      // Lost once: raised in every later cycle, valid or not.
      {"two misses", 2, true, "mmvvm", {"211:RERR=2"}, 4, 3},
      {"not armed", 2, false, "mmmm", {}, 0, 0},
      // Misses below the limit never add up.
      {"spread misses", 3, true, "mmvmmvmv", {"210:RERR=2"}, 0, 0},
      {"limit 3 reached", 3, true, "mmmv", {"211:RERR=3"}, 2, 3},
  };
  auto pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
  g_pSercos3 = pMaster.get();
  CL_SercosSlave::m_pfnErrShutDownRequest = [] { ++g_nShutDownRequests; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InTask([&] {
      TestDevice dev;
      auto p = NewSlave(&dev);
      g_uiRMISSTimeout = c.uLimit;
      g_nShutDownRequests = 0;
      pMaster->m_bCycleWriteCheckArmed = c.bArmed;
      for (int i : {int{CL_SercosSlave::SLAVETYPE_ACTIVE}, int{CL_SercosSlave::SLAVETYPE_INACTIVE}}) {
        p->ReinitMembers();
        p->ResetDiag();
        p->SetSlaveType(i);
        g_nShutDownRequests = 0;
        for (const char* pc = c.pcCycles; *pc != '\0'; ++pc) {
          p->m_ReceiveImage.uwConnectionControl = *pc == 'v' ? 1 : 0;
          p->CycleRead();
        }
        EXPECT_EQ(Texts(), c.want) << i;
        EXPECT_EQ(g_nShutDownRequests, c.nShutDowns) << i;
        EXPECT_EQ(p->m_ulConnectionErrorCounter, c.ulCounter) << i;
      }
      // Set up again, the slave starts afresh.
      p->ReinitMembers();
      p->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      g_nShutDownRequests = 0;
      p->m_ReceiveImage.uwConnectionControl = 1;
      p->CycleRead();
      EXPECT_EQ(g_nShutDownRequests, 0);
      EXPECT_EQ(p->m_ulConnectionErrorCounter, 0u);
    });
  }
  g_uiRMISSTimeout = 2;
  CL_SercosSlave::m_pfnErrShutDownRequest = nullptr;
  g_pSercos3 = nullptr;
}

class VirtualStatus : public CL_SercosSlave {
 public:
  explicit VirtualStatus(CL_SercosDevice* pDevice)
      : CL_SercosSlave(kLogAdr, false, "", 0, false, false, DEVICE_SERCOS_DRIVE, pDevice) {}
  uint16_t GetVirtualSercosStatusWord() override { return 0x0B08; }
};

TEST_F(SercosSlave, CyclicReadBySlaveTypeAndTheToggleOfTheWrite) {
  InTask([] {
    TestDevice dev;
    VirtualStatus s(&dev);
    // Without an external source: the virtual status word, the data stay.
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
    s.m_ReceiveImage.aucData[0] = 0x5A;
    s.CycleRead();
    EXPECT_EQ(s.GetSercosStatusWord(), 0x0B08);
    EXPECT_EQ(s.m_ReceiveImage.aucData[0], 0x5A);
    // With one: its bytes from the connection control word on.
    const uint8_t auc[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    s.m_pucExternalReceiveData = auc;
    s.m_uwExternalReceiveDataLength = sizeof auc;
    s.CycleRead();
    EXPECT_EQ(s.m_ReceiveImage.uwConnectionControl, 0x2211);
    EXPECT_EQ(s.GetSercosStatusWord(), 0x4433);
    EXPECT_EQ(s.m_ReceiveImage.aucData[0], 0x55);
    EXPECT_EQ(s.m_ReceiveImage.aucData[1], 0x66);
    EXPECT_EQ(s.m_ReceiveImage.aucData[2], 0);
    // A source longer than the image fills the image and no more.
    std::vector<uint8_t> big(3000, 0xA5);
    s.m_pucExternalReceiveData = big.data();
    s.m_uwExternalReceiveDataLength = static_cast<uint16_t>(big.size());
    s.CycleRead();
    EXPECT_EQ(s.m_ReceiveImage.aucData[S_SercosSlaveImage::kDataBytes - 1], 0xA5);
    // None and disabled: cleared.
    for (int i : {int{CL_SercosSlave::SLAVETYPE_NONE}, int{CL_SercosSlave::SLAVETYPE_DISABLED}}) {
      s.SetSlaveType(i);
      s.m_ReceiveImage.uwDriveWord = 7;
      s.m_ReceiveImage.aucData[1499] = 7;
      s.CycleRead();
      EXPECT_EQ(s.GetSercosStatusWord(), 0);
      EXPECT_EQ(s.m_ReceiveImage.aucData[1499], 0);
    }

    s.m_SendImage.uwConnectionControl = 0x8000;
    std::vector<uint16_t> words;
    for (int i = 0; i < 3; ++i) {
      s.CycleWrite();
      words.push_back(s.m_SendImage.uwConnectionControl);
    }
    EXPECT_EQ(words, (std::vector<uint16_t>{0x8003, 0x8001, 0x8003}));

    // Real-time data reach the ring only for an active slave with AT and MDT.
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    EXPECT_EQ(s.EnableRealTimeDataAccess(), 0);
    EXPECT_FALSE(s.m_bRealTimeDataAccess);
  });
}

TEST_F(SercosSlave, PhaseTwoLetsTheDeviceComputeItsIdentification) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    EXPECT_EQ(p->TasksPhase2(), 0);
    EXPECT_EQ(dev.m_lIdentCalls, 1);
    g_ulKel7TestSwitch = 0x800000;
    EXPECT_EQ(p->TasksPhase2(), 0);
    EXPECT_EQ(dev.m_lIdentCalls, 1);
    g_ulKel7TestSwitch = 0;
  });
}

}  // namespace
