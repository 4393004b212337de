// The slave on a Sercos II ring (the test master's dual-port memory):
// binding, the cyclic write into the MDT, its service data through its own
// queue and record (the test plays the handshake engine: it takes the
// record from the queue and ends it), the drive address check and the
// accesses from outside the slave's tasks in the master's phases.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SercosAT.h"
#include "SercosScriptedRing.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosMDT.h"
#include "SercosSlaveTestSupport.h"
#include "SercosTestMaster.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

using namespace slavetest;

namespace {

// The engine's part: the next queued record, or null.
CL_ServiceTransfer* TakeRequest(CL_SercosSlave& r) {
  uint32_t ul = 0;
  if (msgQReceive(r.m_pServiceTransferMsgQueue, reinterpret_cast<char*>(&ul), sizeof ul, NO_WAIT) != 4) return nullptr;
  return reinterpret_cast<CL_ServiceTransfer*>(static_cast<uintptr_t>(ul));
}

void EndRequest(CL_SercosSlave& r, CL_ServiceTransfer* p, int32_t lError) {
  p->m_lError = lError;
  r.m_FSM.pServiceTransfer = p;
  r.m_FSM.lState = 1;
  r.ServiceTransferEnd();
}

class SercosSlaveRing : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    InTask([this] {
      m_pMaster = std::make_unique<CL_SercosTestMaster>();
      m_pMaster->SetCycleTimeMs(1);
      m_pSlave = NewSlave(&m_dev);
      m_pSlave->m_ulUserAddress = 5;
    });
  }
  void TearDown() override {
    InTask([this] {
      m_pSlave.reset();
      m_pMaster.reset();
    });
    DiagFixture::TearDown();
  }
  // Bound to the ring with the service channel open.
  void Bind() {
    ASSERT_EQ(m_pSlave->InitSlave(&m_pMaster->HAL(), nullptr, m_pMaster.get()), 0);
    m_pSlave->ServiceChannelEnable();
  }

  TestDevice m_dev;
  std::unique_ptr<CL_SercosTestMaster> m_pMaster;
  std::unique_ptr<CL_SercosSlave> m_pSlave;
};

TEST_F(SercosSlaveRing, BindingGivesADriveItsTelegramAndAClosedChannel) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    EXPECT_EQ(s.InitSlave(nullptr, nullptr, m_pMaster.get()), CL_SercosSlave::ERR_NULL);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -468", "213:pHAL"}));
    s.ResetDiag();
    EXPECT_EQ(s.InitSlave(&m_pMaster->HAL(), nullptr, nullptr), CL_SercosSlave::ERR_NULL);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -468", "213:pSercos"}));
    EXPECT_EQ(s.GetTelegram(), nullptr);

    s.bOldDX7 = true;
    CL_ErrorController high(ERROR_SERCOS_SLAVE_ERRORS, 0);
    ASSERT_EQ(s.InitSlave(&m_pMaster->HAL(), &high, m_pMaster.get()), 0);
    ASSERT_NE(s.GetTelegram(), nullptr);
    EXPECT_EQ(s.GetTelegram()->GetAddress(), 5u);
    EXPECT_EQ(s.GetTelegram()->GetTime(), 100);
    EXPECT_EQ(s.m_ulAddress, 5u);
    EXPECT_EQ(s.m_lType, CL_SercosSlave::SLAVETYPE_ACTIVE);
    EXPECT_EQ(s.ulAllowedIDNTransferRetries, 3u);
    EXPECT_EQ(s.m_pErrorController->m_pHighErrorController, &high);
    // The gate starts closed: a request cannot get through until the master opens it.
    EXPECT_NE(s.ServiceChannelReserve(NO_WAIT), OK);
    s.ServiceChannelEnable();
    EXPECT_EQ(s.ServiceChannelReserve(NO_WAIT), OK);
    for (int i = 0; i < CL_SercosSlave::kQueueMessages; ++i)
      ASSERT_NE(s.ServiceTransferRequestReadInit(1002, 5, 4), nullptr);
    EXPECT_EQ(s.ServiceTransferRequestReadInit(1002, 5, 4), nullptr);
    Texts();

    // Bound again: a new telegram and an empty queue; a virtual address gets none.
    ASSERT_EQ(s.InitSlave(&m_pMaster->HAL(), nullptr, m_pMaster.get()), 0);
    EXPECT_EQ(msgQNumMsgs(s.m_pServiceTransferMsgQueue), 0);
    s.m_ulUserAddress = 150;
    EXPECT_EQ(s.InitSlave(&m_pMaster->HAL(), nullptr, m_pMaster.get()), 0);
    EXPECT_EQ(s.GetTelegram(), nullptr);
    EXPECT_EQ(s.m_lType, CL_SercosSlave::SLAVETYPE_VIRTUAL);
  });
}

// A chip without room for the AT: the code of the failed set-up, and the
// slave holds no telegram, queue or gate.
TEST_F(SercosSlaveRing, ABindingWithoutAnATLeavesNothingBehind) {
  InTask([this] {
    CL_SercosHAL hal(nullptr, nullptr, nullptr);
    ASSERT_NE(hal.m_pDPM->Alloc(DPM_BLOCK_MDT, static_cast<uint16_t>(hal.m_pDPM->GetSize() - 13)), nullptr);
    CL_SercosSlave& s = *m_pSlave;
    EXPECT_EQ(s.InitSlave(&hal, nullptr, m_pMaster.get()), CL_SercosTelegram::kErrAlloc);
    EXPECT_EQ(s.GetTelegram(), nullptr);
    EXPECT_EQ(s.m_pServiceTransferMsgQueue, nullptr);
    EXPECT_EQ(s.m_pServiceChannelSem, nullptr);
    EXPECT_FALSE(Texts().empty());
    uint32_t ul = 5;
    EXPECT_EQ(s.ServiceDataReadUser4(1002, &ul, 100, false), 0);
    EXPECT_EQ(ul, 5u);
  });
}

// On a chipless layer (1024 words of RAM): the AT the binding makes, its
// size by the phase's container, and the index the preparation gives.
TEST_F(SercosSlaveRing, TheBindingsATIsSizedByThePhaseAndPreparedAtItsIndex) {
  InTask([this] {
    CL_SercosHAL hal(nullptr, nullptr, nullptr);
    std::unique_ptr<CL_SercosSlave> up = NewSlave(&m_dev);
    CL_SercosSlave& s = *up;
    s.m_ulUserAddress = 3;
    ASSERT_EQ(s.InitSlave(&hal, nullptr, m_pMaster.get()), 0);
    CL_SercosAT& at = *s.GetTelegram();
    EXPECT_EQ(at.GetSize(), 5);
    EXPECT_EQ(at.GetIndex(), 11);
    EXPECT_EQ(at.GetTime(), 100);
    // Without a container the drive's words are not there: the checked
    // access refuses them.
    EXPECT_EQ(at.ReadWord(SERCOS_AT_SERVICE_INFO), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -475", "213:invalid index8"}));
    hal.ResetDiag();
    s.SetDataContainerSize(2);
    ASSERT_EQ(s.ChangePhase(2), 0);
    EXPECT_EQ(at.GetSize(), 9) << "5 words and the container with its MISC and position";
    uint16_t uwIndex = 0;
    ASSERT_EQ(s.PrepareTelegramProcessing(nullptr, &uwIndex), 0);
    EXPECT_EQ(uwIndex, 16) << "the new block behind the old one";
    EXPECT_EQ(at.ReadWord(0), 0x1803);
    EXPECT_EQ(hal.m_pDPM->ReadDirect(16), 0x1803) << "the chip has it";
    hal.m_pDPM->Defragmentation();
    ASSERT_EQ(s.PrepareTelegramProcessing(nullptr, &uwIndex), 0);
    EXPECT_EQ(uwIndex, 11);
    EXPECT_EQ(hal.m_pDPM->ReadDirect(11), 0x1803);
    up.reset();
    Texts();
  });
}

TEST_F(SercosSlaveRing, TheCyclicWriteFillsTheSlavesPartOfTheMDT) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    Bind();
    CL_SercosMDT& mdt = m_pMaster->MDT();
    const uint16_t uwOffset = 10;
    for (uint16_t w = uwOffset; w < uwOffset + 12; w++) mdt.WriteWord(w, 0);
    s.m_pMDT = &mdt;
    s.m_uwMDTMemoryOffsetAct = uwOffset;
    s.SetMDTRealTimeDataSize(3);
    const uint16_t auw[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    memcpy(s.m_SendImage.aucData, auw, sizeof auw);
    s.SetCtrlBits(0xFFFF);
    mdt.WriteWord(uwOffset + 5, 0xFFFF);
    // Without access nothing reaches the MDT.
    s.CycleWrite();
    EXPECT_EQ(mdt.ReadWord(uwOffset + 7), 0);
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    EXPECT_EQ(s.EnableRealTimeDataAccess(), 0);
    ASSERT_TRUE(s.m_bRealTimeDataAccess);
    s.CycleWrite();
    EXPECT_EQ(mdt.ReadWord(uwOffset + 7), 0x1111);
    EXPECT_EQ(mdt.ReadWord(uwOffset + 9), 0x3333);
    EXPECT_EQ(mdt.ReadWord(uwOffset + 10), 0);
    // The service channel's bits stay, the drive's come from the control word.
    EXPECT_EQ(mdt.ReadWord(uwOffset + 5), (0xFFFF & 0x103F) | 0xE4C5);
    s.ClearCtrlBits(0xFFFF);
    mdt.WriteWord(uwOffset + 5, 0x0001);
    s.CycleWrite();
    EXPECT_EQ(mdt.ReadWord(uwOffset + 5), 0x0001);
    EXPECT_TRUE(Texts().empty());
    // Data reaching past the MDT's block are refused whole.
    const uint16_t uwLate = static_cast<uint16_t>(mdt.GetSize() - 9);
    mdt.WriteWord(uwLate + 7, 0);
    mdt.WriteWord(uwLate + 8, 0);
    s.m_uwMDTMemoryOffsetAct = uwLate;
    s.CycleWrite();
    EXPECT_EQ(mdt.ReadWord(uwLate + 7), 0);
    EXPECT_EQ(mdt.ReadWord(uwLate + 8), 0);
    EXPECT_FALSE(Texts().empty());
  });
}

// A drive on the ring reaches its parameters through its own queue and
// record: read and write pass, the slave's result comes back, a closed
// gate and an engine that never answers end in their codes.
TEST_F(SercosSlaveRing, ServiceDataGoThroughTheSlavesOwnChannel) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    Bind();
    uint32_t ulValue = 0;
    Requester rd{[&] { return s.ServiceDataReadUser4(1002, &ulValue, 1000, false); }};
    rd.Spawn();
    CL_ServiceTransfer* p = TakeRequest(s);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_lDirection, CL_ServiceTransfer::kDirectionRead);
    EXPECT_EQ(p->m_uwIDN, 1002);
    EXPECT_EQ(p->m_lType, CL_SercosSlave::TYPE_DATA);
    EXPECT_EQ(p->m_uwLength, 4);
    p->m_auwData[0] = 1000;
    p->m_auwData[1] = 0;
    EXPECT_FALSE(rd.bDone);
    EndRequest(s, p, 0);
    host::vclockAdvance(1);
    ASSERT_TRUE(rd.bDone);
    EXPECT_EQ(rd.lResult, 0);
    EXPECT_EQ(ulValue, 1000u);

    // A 32-bit IDN travels in its low 16 bits; the slave's error is the result.
    uint16_t auw[2] = {7, 8};
    Requester wr{[&] { return s.ServiceDataWrite(0x00020024, 5, auw, 4, 1000, false); }};
    wr.Spawn();
    p = TakeRequest(s);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_lDirection, CL_ServiceTransfer::kDirectionWrite);
    EXPECT_EQ(p->m_uwIDN, 0x0024);
    EXPECT_EQ(p->m_auwData[1], 8);
    EndRequest(s, p, -441);
    host::vclockAdvance(1);
    ASSERT_TRUE(wr.bDone);
    EXPECT_EQ(wr.lResult, -441);

    // An engine that never ends it: the enlarged time-out, then -445; the
    // gate is free again.
    Requester late{[&] { return s.ServiceDataReadUser4(1002, &ulValue, 10, false); }};
    late.Spawn();
    const int lEnlarged = 10 + sysClkRateGet() * 100 / 1000;
    host::vclockAdvance(static_cast<uint64_t>(lEnlarged - 1));
    EXPECT_FALSE(late.bDone);
    host::vclockAdvance(2);
    ASSERT_TRUE(late.bDone);
    EXPECT_EQ(late.lResult, CL_SercosSlave::ERR_TIMEOUT);
    EXPECT_EQ(s.ServiceChannelReserve(NO_WAIT), OK);

    // Gate held (channel closed): -431 after one second, nothing queued.
    TakeRequest(s);
    Requester shut{[&] { return s.ServiceDataReadUser4(1002, &ulValue, 1000, false); }};
    shut.Spawn();
    host::vclockAdvance(static_cast<uint64_t>(sysClkRateGet() + 1));
    ASSERT_TRUE(shut.bDone);
    EXPECT_EQ(shut.lResult, CL_SercosSlave::ERR_GATE);
    EXPECT_EQ(TakeRequest(s), nullptr);
  });
}

// On either clock: a drive whose engine never answers gets -445 no sooner
// than the time-out plus the longest busy time, and soon after it.
TEST_F(SercosSlaveRing, ServiceTimeOutRunsOnTheClock) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    Bind();
    uint32_t ulValue = 0;
    const int lTicks = 20;
    const uint64_t ullEnlarged = static_cast<uint64_t>(lTicks + sysClkRateGet() * 100 / 1000);
    const uint64_t ullStart = tick64Get();
    Requester late{[&] { return s.ServiceDataReadUser4(1002, &ulValue, lTicks, false); }};
    late.Spawn();
    for (uint64_t i = 0; i < 4 * ullEnlarged && !late.bDone; ++i) {
      if (host::kernelClockMode() == host::ClockMode::Virtual)
        host::vclockAdvance(1);
      else
        taskDelay(1);
    }
    ASSERT_TRUE(late.bDone);
    const uint64_t ullElapsed = tick64Get() - ullStart;
    EXPECT_EQ(late.lResult, CL_SercosSlave::ERR_TIMEOUT);
    EXPECT_GE(ullElapsed, ullEnlarged);
    EXPECT_LE(ullElapsed, 2 * ullEnlarged);
  });
}

TEST_F(SercosSlaveRing, TheDriveAddressCheckFindsTheSlavesOwnAddress) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    Bind();
    struct Case {
      std::vector<uint16_t> list;
      int32_t lError, lDuplicate;
      uint16_t uwPosition;
    } cases[] = {{{3, 5, 7}, 0, 2, 4}, {{3, 4}, 0, 1, 3}, {{3, 5}, -436, 0, 0}};
    for (const Case& c : cases) {
      DebugLines dbg;
      Requester rq{[&] { return s.GetDriveAddress(); }};
      rq.Spawn();
      CL_ServiceTransfer* p = TakeRequest(s);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->m_uwIDN, 274);
      EXPECT_EQ(p->m_lType, CL_SercosSlave::TYPE_VARIABLE);
      EXPECT_EQ(p->m_uwLength, 200);
      for (size_t i = 0; i < c.list.size(); ++i) p->m_auwData[i] = c.list[i];
      p->m_uwActLength = static_cast<uint16_t>(2 * c.list.size());
      EndRequest(s, p, c.lError);
      host::vclockAdvance(1);
      ASSERT_TRUE(rq.bDone);
      EXPECT_EQ(rq.lResult, 0);
      EXPECT_EQ(s.m_lErrDuplicateAddress, c.lDuplicate);
      EXPECT_EQ(s.m_uwPhysicalPosition, c.uwPosition);
      if (c.lError != 0) {
        EXPECT_TRUE(dbg.Has("optional ServiceDataReadVariableUser(lItemtNumber=274,...) warning=-436"));
      } else {
        EXPECT_EQ(s.m_uwDriveAddressListLength, c.list.size());
      }
    }
  });
}

// From outside the slave's tasks, by the master's phase.
TEST_F(SercosSlaveRing, ExternAccessPreparesTheRingFirst) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    Bind();
    CL_SercosTestMaster& m = *m_pMaster;
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    uint16_t auw[2] = {1, 2};
    for (int lPhase : {0, 1, 5, 6}) {
      m.SetPhase(lPhase);
      EXPECT_EQ(s.ServiceDataExternRead(1002, 5, auw, 4, nullptr, nullptr, 1000, false), CL_SercosSlave::ERR_PHASE);
      int32_t lValue = 0;
      int32_t lSize = 4;
      EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "ServiceDataExternRead", 30, &lValue, &lSize), 0);
      EXPECT_EQ(lValue, CL_SercosSlave::ERR_PHASE);
    }
    EXPECT_TRUE(m.Events().empty());
    EXPECT_EQ(TakeRequest(s), nullptr);

    // Phase 2 with the extern channel held elsewhere: -1 after 4 s, and
    // the holder keeps it.
    m.SetPhase(2);
    m.ServiceChannelExternCP2Enable(true);
    ASSERT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    Requester held{[&] { return s.ServiceDataExternWrite(36, 5, auw, 4, 1000, false); }};
    held.Spawn();
    host::vclockAdvance(static_cast<uint64_t>(4 * sysClkRateGet() + 1));
    ASSERT_TRUE(held.bDone);
    EXPECT_EQ(held.lResult, -1);
    EXPECT_TRUE(m.Events().empty());
    EXPECT_NE(m.ServiceChannelExternCP2Reserve(0), 0);
    m.ServiceChannelExternCP2Release();

    // Phase 2: reserve, start this slave's telegrams, transfer, stop, release.
    Requester ok{[&] { return s.ServiceDataExternWrite(36, 5, auw, 4, 1000, false); }};
    ok.Spawn();
    CL_ServiceTransfer* p = TakeRequest(s);
    ASSERT_NE(p, nullptr);
    std::vector<std::string> during;
    for (const CL_SercosTestMaster::Event& e : m.Events()) during.push_back(e.sWhat);
    EXPECT_EQ(during, (std::vector<std::string>{"Phase2Stop", "Prepare", "Start", "Phase2Start"}));
    EXPECT_EQ(m.Events()[1].pSlave, &s);
    EndRequest(s, p, 0);
    host::vclockAdvance(1);
    ASSERT_TRUE(ok.bDone);
    EXPECT_EQ(ok.lResult, 0);
    EXPECT_EQ(m.Events().back().sWhat, "Phase2Stop");
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    m.ServiceChannelExternCP2Release();

    // A failed start: no transfer, -1, the channel released.
    m.ClearEvents();
    m.FailPreparation(-475);
    EXPECT_EQ(s.ServiceDataExternWrite(36, 5, auw, 4, 1000, false), -1);
    EXPECT_EQ(TakeRequest(s), nullptr);
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    m.ServiceChannelExternCP2Release();
    m.FailPreparation(0);
    Texts();

    // Phases 3 and 4: the plain call.
    m.ClearEvents();
    m.SetPhase(4);
    Requester direct{[&] { return s.ServiceDataExternRead(1002, 5, auw, 4, nullptr, nullptr, 1000, false); }};
    direct.Spawn();
    p = TakeRequest(s);
    ASSERT_NE(p, nullptr);
    p->m_auwData[0] = 0xBEEF;
    EndRequest(s, p, 0);
    host::vclockAdvance(1);
    ASSERT_TRUE(direct.bDone);
    EXPECT_EQ(direct.lResult, 0);
    EXPECT_EQ(auw[0], 0xBEEF);
    EXPECT_TRUE(m.Events().empty());
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
  });
}

// A slave the Sercos II master never bound (a Sercos III device's) is not
// held to that ring's phases: with the master in any phase the call is plain.
TEST_F(SercosSlaveRing, ASlaveNotOnTheRingIgnoresItsPhases) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    uint16_t auw[2] = {1, 2};
    for (int lPhase : {-1, 0, 1, 2, 5}) {
      m_pMaster->SetPhase(lPhase);
      EXPECT_EQ(s.ServiceDataExternRead(1002, 5, auw, 4, nullptr, nullptr, 1000, false), 0) << lPhase;
      EXPECT_EQ(s.ServiceDataExternWrite(36, 5, auw, 4, 1000, false), 0) << lPhase;
    }
    EXPECT_TRUE(m_pMaster->Events().empty()) << "no ring telegrams prepared";
  });
}

// Without a Sercos II master the extern access is the plain call.
TEST(SercosSlaveExtern, WithoutARingMasterTheCallIsPlain) {
  host::runInTaskFn([] {
    ASSERT_EQ(g_pSercos, nullptr);
    TestDevice dev;
    auto p = NewSlave(&dev);
    uint16_t auw[2] = {1, 2};
    EXPECT_EQ(p->ServiceDataExternRead(1002, 5, auw, 4, nullptr, nullptr, 1000, false), 0);
    EXPECT_EQ(p->ServiceDataExternWrite(36, 5, auw, 4, 1000, false), 0);
    EXPECT_EQ(auw[0], 1);
  });
}

}  // namespace
