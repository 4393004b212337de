// The slave base: address classes, the drive control and status words,
// the supervision of the received data, virtual slaves, the service
// channel's request interface and the routing of the service data.
#include "SercosSlave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SercosSlaveTestSupport.h"
#include "GlobalDebug.h"
#include "Sercos.h"
#include "Sercos3.h"
#include "SercosDevice.h"
#include "TestIecPouCallContr.h"
#include "msgQLib.h"
#include "semLib.h"
#include "sysLib.h"

using namespace slavetest;

namespace {

using SercosSlave = DiagFixture;

TEST(SercosSlaveAddress, ClassesAndSlaveTypes) {
  // Both ends of each range are tried: 1 to 99, 100 to 199 and 200 to 299. Addresses 0 and 300 lie
  // outside and give 0 for the class and for the slave type.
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
  // Each part has exactly two digits, and the value is 10000 * first + 100 * second + third:
  // "V01.23.45" gives 12345. Text after the third part is ignored, while a missing part, a third
  // digit or a letter gives -1.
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
    // The control word is the drive word of the send image itself and not a copy, so a changed
    // control bit is in the image at once, without a further step.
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
      // Rows with code 0 are unused places of the table and must not be counted or checked.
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
    // Only the bits of the mask 0xE4C5 can be set or cleared. The operation mode bits, 0x0B00, lie
    // outside it, so these two calls can never change the mode.
    EXPECT_EQ(p->m_uwCtrlWord, 0xE4C5);
    p->m_uwCtrlWord = 0xFFFF;
    p->ClearCtrlBits(0xFFFF);
    EXPECT_EQ(p->m_uwCtrlWord, 0xFFFF & ~0xE4C5);
    p->m_uwCtrlWord = 0;
    p->m_bNoDriveEnableBit = true;
    p->SetCtrlBits(0xFFFF);
    // With m_bNoDriveEnableBit set, bit 14 drops out of the mask: 0xE4C5 less 0x4000 is 0xA4C5.
    EXPECT_EQ(p->m_uwCtrlWord, 0xA4C5);

    // The mode's lower two bits go to bits 8 and 9 and its third to bit 11; bit 10 between them is
    // not part of it. Mode 7 gives 0x0300 + 0x0800 = 0x0B00. Mode 0 on 0xFFFF clears just these
    // three and leaves 0xF4FF, so a new mode replaces the old one and is not merged with it.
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
    // The control word is 0 here, so a mode read from the wrong word would show up as 0. 0x0200 is
    // bit 9 alone, which is mode 2.
    p->m_ReceiveImage.uwDriveWord = 0x0B00;
    EXPECT_EQ(p->GetOperationMode(), 7);
    p->m_ReceiveImage.uwDriveWord = 0x0200;
    EXPECT_EQ(p->GetOperationMode(), 2);

    // Recorded only while recording is on.
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    EXPECT_EQ(CL_TestIecPouCallContr::SetTestIecPouCallEnable(true), 0);
    p->SetCtrlBits(1);
    // Starts at -1 so that the 0 expected must come from the record.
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
    // ClearCtrlBits ran after recording was switched off, so the last recorded call is still
    // GetOperationMode.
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
  // Below the limit a valid cycle sets the counter back to 0, so separate runs never add up. Once
  // the limit is reached the loss is kept: in "mmvvm" with limit 2 it happens in the second cycle,
  // the shut-down is requested in cycles 2 to 5, four times, and the last miss still raises the
  // counter to 3.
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
  // The request is replaced by a counter. The hook is a plain function pointer, so the lambda may
  // capture nothing, and the count has to be a global.
  CL_SercosSlave::m_pfnErrShutDownRequest = [] { ++g_nShutDownRequests; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InTask([&] {
      TestDevice dev;
      auto p = NewSlave(&dev);
      g_uiRMISSTimeout = c.uLimit;
      g_nShutDownRequests = 0;
      pMaster->m_bCycleWriteCheckArmed = c.bArmed;
      // Active and inactive slaves are supervised alike, so both must give the same messages,
      // requests and counter.
      for (int i : {int{CL_SercosSlave::SLAVETYPE_ACTIVE}, int{CL_SercosSlave::SLAVETYPE_INACTIVE}}) {
        // The loss found with the first slave type would otherwise carry over into the second run,
        // and without the diagnosis reset its message would not be passed again.
        p->ReinitMembers();
        p->ResetDiag();
        p->SetSlaveType(i);
        g_nShutDownRequests = 0;
        for (const char* pc = c.pcCycles; *pc != '\0'; ++pc) {
          // Bit 0 of the received connection control word marks the data of the cycle as valid.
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
      // A single valid cycle is enough as a check: had the loss survived ReinitMembers, it would
      // request a shut-down here.
      p->CycleRead();
      EXPECT_EQ(g_nShutDownRequests, 0);
      EXPECT_EQ(p->m_ulConnectionErrorCounter, 0u);
    });
  }
  g_uiRMISSTimeout = 2;
  CL_SercosSlave::m_pfnErrShutDownRequest = nullptr;
  // The pointer is cleared before pMaster goes out of scope, so later tests do not meet a deleted
  // master. The limit and the hook are global as well and are put back for the same reason.
  g_pSercos3 = nullptr;
}

// Gives the virtual status word a fixed, recognisable value, so the test can tell whether
// CycleRead took it from here or from an external source.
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
    // Only the address is stored here and CycleRead reads through it, so the source has to outlive
    // the cyclic calls.
    s.m_pucExternalReceiveData = auc;
    s.m_uwExternalReceiveDataLength = sizeof auc;
    s.CycleRead();
    // The source starts at the connection control word, low byte first: 0x11, 0x22 become 0x2211,
    // the next two the status word 0x4433, and the data begin at the fifth byte. The six bytes
    // leave two for the data, so the third data byte stays 0.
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
    // The last data byte has been filled, so a source that is too long is cut to the image and not
    // refused.
    EXPECT_EQ(s.m_ReceiveImage.aucData[S_SercosSlaveImage::kDataBytes - 1], 0xA5);
    // None and disabled: cleared.
    for (int i : {int{CL_SercosSlave::SLAVETYPE_NONE}, int{CL_SercosSlave::SLAVETYPE_DISABLED}}) {
      s.SetSlaveType(i);
      // Nonzero values at the front and far back in the image show that the whole of it is cleared
      // and not just the status word.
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
    // Bit 0 is set in every cycle and bit 1 changes from cycle to cycle, starting with 1. Bit 15,
    // set beforehand, must survive, since CycleWrite shares the word with other users of its bits.
    EXPECT_EQ(words, (std::vector<uint16_t>{0x8003, 0x8001, 0x8003}));

    // Real-time data reach the ring only for an active slave with AT and MDT.
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    // The slave is active but has no telegrams. The call still returns 0, so success does not mean
    // that the access is on; the flag tells.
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
    // With this bit of the test switch set, the identification is skipped and the phase still
    // succeeds, so the count stays at 1. The switch is global and is cleared at the end.
    g_ulKel7TestSwitch = 0x800000;
    EXPECT_EQ(p->TasksPhase2(), 0);
    EXPECT_EQ(dev.m_lIdentCalls, 1);
    g_ulKel7TestSwitch = 0;
  });
}

// The request interface as the Sercos II engine sees it: a queue of 16.
TEST_F(SercosSlave, RequestsAreCheckedAndQueued) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    // Without a queue the request is refused with a null record, which callers have to check
    // before they wait on it.
    EXPECT_EQ(p->ServiceTransferRequestReadInit(4711, 5, 4), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -468", "213:m_pServiceTransferMsgQueue"}));

    // A message has 4 bytes, just enough for the record's address as the engine expects it.
    p->m_pServiceTransferMsgQueue = msgQCreate(CL_SercosSlave::kQueueMessages, 4, MSG_Q_FIFO);
    // One byte over the largest length of 1024. The refusal comes before anything is queued, so
    // neither the queue nor the counter moves.
    EXPECT_EQ(p->ServiceTransferRequestReadInit(4711, 5, 1025), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -484", "213:Len=1025 IDN=4711"}));
    EXPECT_EQ(msgQNumMsgs(p->m_pServiceTransferMsgQueue), 0);
    EXPECT_EQ(p->m_ulServiceTransferQueued, 0u);

    const uint16_t auw[2] = {0x1234, 0x5678};
    for (int i = 0; i < CL_SercosSlave::kQueueMessages; ++i) {
      CL_ServiceTransfer* t = i % 2 == 0 ? p->ServiceTransferRequestReadInit(1002, 5, 4)
                                         : p->ServiceTransferRequestWriteInit(36, 5, auw, 4);
      // All requests share the slave's one record. The queue can hold sixteen messages, yet each
      // new request overwrites the contents of the one before, so callers must take turns.
      ASSERT_EQ(t, p->m_pServiceTransfer);
    }
    // The seventeenth and eighteenth requests meet a full queue and are refused at once instead of
    // waiting. They are not counted either: the counter stays at 16.
    EXPECT_EQ(p->ServiceTransferRequestReadInit(1002, 5, 4), nullptr);
    EXPECT_EQ(p->ServiceTransferRequestWriteInit(36, 5, auw, 4), nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -444", "213:R MsgQ send", "213:Err -444", "213:W MsgQ send"}));
    EXPECT_EQ(p->m_ulServiceTransferQueued, 16u);
    // The last request stands in the record; each message is its address.
    const CL_ServiceTransfer& r = *p->m_pServiceTransfer;
    EXPECT_EQ(r.m_lDirection, CL_ServiceTransfer::kDirectionWrite);
    EXPECT_EQ(r.m_uwIDN, 36);
    EXPECT_EQ(r.m_auwData[1], 0x5678);
    // The address travels as 32 bits and is widened again for the comparison, so this holds only
    // while the record lies in the lowest 4 GB of a 64-bit host.
    uint32_t ul = 0;
    ASSERT_EQ(msgQReceive(p->m_pServiceTransferMsgQueue, reinterpret_cast<char*>(&ul), sizeof ul, NO_WAIT), 4);
    EXPECT_EQ(reinterpret_cast<CL_ServiceTransfer*>(static_cast<uintptr_t>(ul)), p->m_pServiceTransfer);
  });
}

TEST(SercosSlaveService, SlaveErrorCodesMap) {
  // The first hex digit is the element and the rest the kind of error, and only known pairs have a
  // code: 0x2001 gives -438 but 0x3001 gives -1. The digits between count too, so 0x2104 is
  // unknown although it ends in 4. An unknown code gives -1 and never 0, which would pass for
  // success.
  struct Case {
    uint16_t uw;
    int32_t l;
  } cases[] = {{0x0000, 0},    {0x0001, -434}, {0x0009, -435}, {0x1001, -436}, {0x1009, -437}, {0x2001, -438},
               {0x6001, -438}, {0x3001, -1},   {0x7001, -1},   {0x2002, -439}, {0x7002, -439}, {0x7003, -440},
               {0x4004, -441}, {0x3005, -442}, {0x7006, -443}, {0x7007, -444}, {0x7008, -428}, {0x8004, -1},
               {0x1004, -1},   {0x7009, -1},   {0x2104, -1}};
  for (const Case& c : cases) EXPECT_EQ(CL_SercosSlave::ServiceTransferErrorcode(c.uw), c.l) << std::hex << c.uw;
}

TEST(SercosSlaveService, DoneReadCopiesWhatTheSlaveSent) {
  host::runInTaskFn([] {
    CL_ServiceTransfer t(nullptr);
    ASSERT_EQ(t.InitRead(1, 1002, 5, 8), 0);
    for (int i = 0; i < 4; ++i) t.m_auwData[i] = static_cast<uint16_t>(0x1111 * (i + 1));
    // Six bytes are three words, so the fourth, 0xEEEE, must stay as it is. The lengths handed out
    // are 6 for what came and 8 for what was asked for.
    t.m_uwActLength = 6;
    t.m_lError = 0;
    uint16_t auw[4] = {0, 0, 0, 0xEEEE};
    uint16_t uwAct = 0, uwMax = 0;
    int32_t lErr = 1;
    t.DoneRead(auw, &uwAct, &uwMax, &lErr);
    EXPECT_EQ(auw[2], 0x3333);
    EXPECT_EQ(auw[3], 0xEEEE);
    EXPECT_EQ(uwAct, 6);
    EXPECT_EQ(uwMax, 8);
    EXPECT_EQ(lErr, 0);
    // A failed transfer gives its lengths and result but no data.
    t.m_lError = -436;
    uint16_t auw2[4] = {};
    // Null for the maximum length is allowed, and the last call below passes null for all three
    // results.
    t.DoneRead(auw2, &uwAct, nullptr, &lErr);
    EXPECT_EQ(auw2[0], 0);
    EXPECT_EQ(lErr, -436);
    // A reported length past the record never copies past it.
    t.m_lError = 0;
    ASSERT_EQ(t.InitRead(1, 1002, 5, 1024), 0);
    t.m_uwActLength = 0xFFFF;
    std::vector<uint16_t> big(600, 0xABCD);
    t.DoneRead(big.data(), nullptr, nullptr, nullptr);
    // The record holds 1024 bytes, that is words 0 to 511. Word 512 is the first that a copy
    // following the reported 0xFFFF would overwrite.
    EXPECT_EQ(big[512], 0xABCD);
    EXPECT_EQ(t.InitWrite(big.data(), 2, 1, 5, 1025), CL_ServiceTransfer::kErrLength);
    // A stale signal of a late transfer is taken away by the next request.
    t.Signal();
    ASSERT_EQ(t.InitRead(1, 1002, 5, 2), 0);
    EXPECT_NE(t.Wait(0), 0);
  });
}

// Shared between the test and the waiting task, which keeps a pointer to it, so it must stay alive
// until bDone is set.
struct Waiter {
  CL_SercosSlave* pSlave;
  int32_t lTicks;
  bool bResult = false;
  bool bDone = false;
};

int WaitForTransfer(Waiter* w) {
  // The result is stored before bDone, so a reader that sees bDone also finds the result.
  w->bResult = w->pSlave->ServiceTransferWait(w->pSlave->m_pServiceTransfer, w->lTicks);
  w->bDone = true;
  return 0;
}

// Returns nothing because the ASSERT macros need a void function. A failed spawn ends only this
// helper, and the caller then sees bDone stay false.
void SpawnWaiter(Waiter* w) {
  ASSERT_NE(taskSpawn("tSvcWait", 90, 0, 20000,
                      reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&WaitForTransfer)),
                      static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(w))),
            ERROR);
}

// The wait adds the engine's longest busy time: at 4000 ticks per second,
// 100 busy cycles of 1 ms are 400 ticks more.
TEST_F(SercosSlave, TheWaitAddsTheLongestBusyTime) {
  const int lRate = sysClkRateGet();
  ASSERT_EQ(sysClkRateSet(4000), 0);
  const int32_t lCycleMs = CL_Sercos::m_lActiveCycleTimeMs;
  CL_Sercos::m_lActiveCycleTimeMs = 1;
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    // 4000 ticks asked for plus 400 for the busy time make 4400. At 4399 the task must still wait,
    // and at 4401 it has given up, with false as its result.
    Waiter w{p.get(), 4000};
    SpawnWaiter(&w);
    host::vclockAdvance(4399);
    EXPECT_FALSE(w.bDone);
    host::vclockAdvance(2);
    EXPECT_TRUE(w.bDone);
    EXPECT_FALSE(w.bResult);
    // For ever stays for ever; the end of the transfer wakes it.
    Waiter w2{p.get(), -1};
    SpawnWaiter(&w2);
    host::vclockAdvance(100000);
    EXPECT_FALSE(w2.bDone);
    // A running transfer is set up by hand. ServiceTransferEnd then has to detach the record, go
    // back to idle and signal the waiter, all of which is checked below.
    p->m_FSM.pServiceTransfer = p->m_pServiceTransfer;
    p->m_FSM.lState = 3;
    EXPECT_TRUE(p->ServiceTransferRunning());
    p->ServiceTransferEnd();
    EXPECT_FALSE(p->ServiceTransferRunning());
    EXPECT_EQ(p->m_FSM.pServiceTransfer, nullptr);
    host::vclockAdvance(1);
    EXPECT_TRUE(w2.bDone);
    EXPECT_TRUE(w2.bResult);
    // A sum past the largest time-out becomes the largest.
    DebugLines dbg;
    // Signalled beforehand so that the wait returns at once; otherwise the test would sleep for
    // the largest time-out.
    p->m_pServiceTransfer->Signal();
    // 0x7FFFFF00 is 255 below the largest value and 400 are added, so the sum would overflow and
    // turn negative without the limit.
    EXPECT_TRUE(p->ServiceTransferWait(p->m_pServiceTransfer, 0x7FFFFF00));
    EXPECT_TRUE(dbg.Has("Enlarge timeout overflow. Set timeout to 2147483647ms"));
  });
  CL_Sercos::m_lActiveCycleTimeMs = lCycleMs;
  sysClkRateSet(lRate);
}

TEST_F(SercosSlave, AFailedCheckOfPhaseFourIsReportedUnlessDisabled) {
  struct Case {
    int32_t lType;
    uint16_t uwIDN;
    int32_t lError;
    bool bDisable;
    std::vector<std::string> want;
  } cases[] = {
      {7, 128, -445, false, {"208:W S0128 efe43"}},
      {7, 128, -445, true, {}},
      {7, 128, 0, false, {}},
      {8, 128, -445, false, {}},
      {7, 127, -445, false, {}},
  };
  for (const Case& c : cases) {
    InTask([&] {
      TestDevice dev;
      auto p = NewSlave(&dev);
      CL_ServiceTransfer& t = *p->m_pServiceTransfer;
      t.m_lType = c.lType;
      t.m_uwIDN = c.uwIDN;
      t.m_lError = c.lError;
      int32_t lErr = 1;
      p->ServiceTransferRequestWriteDone(&t, &lErr, c.bDisable);
      // The result reaches the caller in every case; disabling takes away only the message.
      EXPECT_EQ(lErr, c.lError);
      EXPECT_EQ(Texts(), c.want) << c.lType << " " << c.uwIDN << " " << c.bDisable;
    });
  }
}

TEST_F(SercosSlave, BusyLimitsAreSetTogetherAndNeverBelowOne) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    // A limit of 0 is refused as a whole: both limits keep their 100, and the refused call is
    // still recorded with its result of -2.
    EXPECT_EQ(p->ServiceTransferTimeoutSet(0), -2);
    EXPECT_EQ(p->m_ulMaxServiceBusyCycles, 100u);
    EXPECT_EQ(p->m_ulMaxCommandExecutionCycles, 100u);
    int32_t lValue = 0;
    int32_t lSize = 4;
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "ServiceTransferTimeoutSet", 30, &lValue, &lSize), 0);
    EXPECT_EQ(lValue, -2);
    EXPECT_EQ(p->ServiceTransferTimeoutSet(250), 0);
    // One call sets the service and the command limit together, so the two cannot drift apart
    // through this interface.
    EXPECT_EQ(p->m_ulMaxCommandExecutionCycles, 250u);
    EXPECT_EQ(p->ServiceTransferTimeoutGet(), 250);
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "ServiceTransferTimeoutGet", 30, &lValue, &lSize), 0);
    EXPECT_EQ(lValue, 250);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
  });
}

TEST_F(SercosSlave, NameAndUnitAccessIsNotOffered) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    char ac[8] = "keep";
    uint16_t uw = 3;
    CL_SercosSlave& r = *p;
    struct Case {
      const char* pcDetail;
      // One signature for four calls with different parameters: each lambda uses what it needs,
      // and having no captures it converts to a plain function pointer.
      int32_t (*pfn)(CL_SercosSlave& r, char* pc, uint16_t& uw);
    } cases[] = {
        {"SDWU", [](CL_SercosSlave& r, char*, uint16_t&) { return r.ServiceDataWriteUnit(1, "mm", 2, 10); }},
        {"SDWN", [](CL_SercosSlave& r, char*, uint16_t&) { return r.ServiceDataWriteName(1, "x", 10); }},
        {"SDRU",
         [](CL_SercosSlave& r, char* pc, uint16_t& uw) { return r.ServiceDataReadUnit(1, pc, uw, nullptr, 10, false); }},
        {"SDRN",
         [](CL_SercosSlave& r, char* pc, uint16_t& uw) { return r.ServiceDataReadName(1, pc, uw, nullptr, 10, false); }},
    };
    std::vector<std::string> want;
    for (const Case& c : cases) {
      EXPECT_EQ(c.pfn(r, ac, uw), -1);
      want.push_back("213:Err -411");
      want.push_back(std::string("213:") + c.pcDetail);
      // The controller passes a bit once until it is reset.
      r.ResetDiag();
    }
    // Texts() is read only once, after the loop, and has to hold all four pairs: ResetDiag lets
    // new messages through but does not remove those already collected.
    EXPECT_EQ(Texts(), want);
    EXPECT_EQ(std::string(ac), "keep");
  });
}

// A device neither on a Sercos III slave nor on the Sercos II ring (a
// virtual one): nothing is transferred, nothing of the caller's changes.
TEST_F(SercosSlave, WithoutABusEveryAccessSucceedsUntouched) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    // Every variable starts with a value that none of the calls would leave by chance, so even a
    // cleared length or data word is noticed.
    uint16_t auw[4] = {1, 2, 3, 4};
    uint16_t uwAct = 9, uwMax = 9;
    uint32_t ul = 77;
    uint16_t uw = 55;
    double d = 1.5;
    const int32_t results[] = {
        p->ServiceDataWriteVariableUser(36, auw, 8, 100),
        p->ServiceDataWriteUser(36, auw, 8, 100),
        p->ServiceDataWriteUser8(36, 1, 100),
        p->ServiceDataWriteUser4(36, 1, 100),
        p->ServiceDataWriteUser2(36, 1, 100),
        p->ServiceDataWriteMax(36, auw, 4, 100),
        p->ServiceDataWriteMin(36, auw, 4, 100),
        p->ServiceDataWriteAttribute(36, 1, 100),
        p->ServiceDataReadVariableUser(36, auw, 8, &uwAct, &uwMax, 100, false),
        p->ServiceDataReadUser(36, auw, 8, 100, false),
        p->ServiceDataReadUser8(36, &d, 100, false),
        p->ServiceDataReadUser4(36, &ul, 100, false),
        p->ServiceDataReadUser2(36, &uw, 100, false),
        p->ServiceDataReadMax(36, auw, 8, 100, false),
        p->ServiceDataReadMin(36, auw, 8, 100, false),
        p->ServiceDataReadAttribute(36, ul, 100, false),
        p->ServiceDataRead(0x01020024, 5, auw, 8, &uwAct, &uwMax, 100, false),
        p->ServiceDataWrite(0x01020024, 5, auw, 8, 100, false),
    };
    // Success with nothing transferred is the rule for a device without a bus, so a caller cannot
    // tell from the 0 that a value was read.
    for (int32_t l : results) EXPECT_EQ(l, 0);
    EXPECT_EQ(auw[0], 1);
    EXPECT_EQ(auw[3], 4);
    EXPECT_EQ(uwAct, 9);
    EXPECT_EQ(uwMax, 9);
    EXPECT_EQ(ul, 77u);
    EXPECT_EQ(uw, 55);
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosSlave, CommandsOnSlavesOffTheBusAreIgnored) {
  // Slaves that are absent or disabled are passed over silently, and inactive and virtual ones
  // leave a debug line. The unknown type 3 is reported as a diagnosis, yet the command returns 0
  // there too.
  struct Case {
    int32_t lSlaveType;
    const char* pcLine;
    std::vector<std::string> want;
  } cases[] = {
      {CL_SercosSlave::SLAVETYPE_NONE, nullptr, {}},
      {CL_SercosSlave::SLAVETYPE_DISABLED, nullptr, {}},
      {CL_SercosSlave::SLAVETYPE_INACTIVE, "Execute command 99 for inactive slave #12 - ignored", {}},
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, "Execute command 99 for virtual slave #12 - ignored", {}},
      {3, nullptr, {"213:Err -463", "213:Unhand Sl Type5"}},
  };
  for (const Case& c : cases) {
    InTask([&] {
      TestDevice dev;
      auto p = NewSlave(&dev);
      // The address appears as "#12" in the expected lines, so it has to be set before the command
      // runs.
      p->m_ulAddress = 12;
      p->SetSlaveType(c.lSlaveType);
      DebugLines dbg;
      EXPECT_EQ(p->ExecuteCommand(99, 10000, false), 0);
      if (c.pcLine != nullptr) {
        EXPECT_TRUE(dbg.Has(c.pcLine)) << c.lSlaveType;
      }
      EXPECT_EQ(Texts(), c.want);
    });
  }
}

TEST_F(SercosSlave, AddressCheckOnlyForDrives) {
  InTask([] {
    TestDevice dev;
    auto p = NewSlave(&dev);
    // Both fields hold old findings at first. For an address that is no drive, GetDriveAddress
    // must clear them as well as return 0, or a duplicate found earlier would stay on record.
    p->m_lErrDuplicateAddress = 2;
    p->m_uwPhysicalPosition = 3;
    p->SetType(CL_SercosSlave::ADDRESS_VIRTUAL);
    EXPECT_EQ(p->GetDriveAddress(), 0);
    EXPECT_EQ(p->m_lErrDuplicateAddress, 0);
    EXPECT_EQ(p->m_uwPhysicalPosition, 0);
  });
}

}  // namespace
