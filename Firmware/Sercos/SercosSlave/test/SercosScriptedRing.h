#pragma once
// Tests on a Sercos II ring of scripted drives: the test master with its
// additional-slave list, drive slaves bound to their own AT and part of
// the MDT, one scripted drive per slave answering on those words, and one
// bus cycle = every drive's step, then the master's cycle end (the
// engines' step). Requesters that block run in tasks of their own.

#include <functional>
#include <memory>
#include <vector>

#include "SercosAT.h"
#include "SercosAddSlaveList.h"
#include "SercosScriptedDrive.h"
#include "SercosSlaveTestSupport.h"
#include "SercosTestMaster.h"
#include "taskLib.h"

namespace slavetest {

// The drive control bits above the service channel's, as the cyclic write leaves them.
constexpr uint16_t kDriveBits = 0xE400;
// A ring drive's AT container: its status word and service info.
constexpr uint16_t kATContainerWords = 2;

class ScriptedRing : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    InTask([this] {
      m_pMaster = std::make_unique<CL_SercosTestMaster>();
      m_pMaster->SetCycleTimeMs(1);
      m_pMaster->SetPhase(4);
      m_pList = std::make_unique<CL_SercosAddSlaveList>(nullptr);
      m_pList->Init(&m_pMaster->HAL());
      m_pMaster->m_pAddSlaveList = m_pList.get();
      m_pMaster->StartTelegramProcessing();
    });
  }
  void TearDown() override {
    InTask([this] {
      m_drives.clear();
      m_pMaster->m_pAddSlaveList = nullptr;
      m_pList.reset();
      m_pMaster.reset();
    });
    DiagFixture::TearDown();
  }

  // A drive at this address on the ring, registered with the application:
  // its own AT from the master's allocator, with a container for its
  // status word and service info, its part of the MDT (by lIndex), phase
  // 4, the channel opened by the master, and the scripted drive answering
  // on its words.
  CL_SercosSlave& AddDrive(uint32_t ulAddress, int32_t lIndex) {
    std::unique_ptr<CL_SercosSlave> up = NewSlave(&m_dev);
    CL_SercosSlave& s = *up;
    s.m_ulUserAddress = ulAddress;
    EXPECT_EQ(s.InitSlave(&m_pMaster->HAL(), nullptr, m_pMaster.get()), 0);
    s.SetDataContainerSize(kATContainerWords);
    EXPECT_EQ(s.GetTelegram()->AddDataContainer(kATContainerWords), 0);
    EXPECT_EQ(s.GetTelegram()->InitDataContainers(), 0);
    const uint32_t ulOffset = 40u * static_cast<uint32_t>(lIndex) + 3u;
    s.m_pMDT = &m_pMaster->MDT();
    s.m_uwMDTMemoryOffsetAct = static_cast<uint16_t>(ulOffset);
    s.m_lPhase = 4;
    // As the telegram preparation leaves it: the master's handshake 1, element 0.
    m_pMaster->MDT().SetControlWord(ulOffset, kDriveBits | 0x0001);
    EXPECT_TRUE(m_pList->Add(up.release()));
    m_pMaster->App().RegisterSlave(&s);
    m_drives.push_back(std::make_unique<CL_SercosScriptedDrive>(s.GetTelegram(), s.m_pMDT, ulOffset));
    m_pMaster->ServiceChannelEnable();
    return s;
  }
  CL_SercosScriptedDrive& Drive(size_t i = 0) { return *m_drives[i]; }

  // One bus cycle: the drives answer what the master sent, then the
  // master's cycle end steps the engines.
  void Cycle() {
    for (auto& d : m_drives) d->Step();
    m_pMaster->RunCycle();
  }
  // Cycles until the slave's engine is idle again; the calls made.
  int RunUntilIdle(CL_SercosSlave& s, int lMax = 1000) {
    int n = 0;
    do {
      Cycle();
      ++n;
    } while (s.m_FSM.lState != CL_SercosSlave::FSMSTATE_IDLE && n < lMax);
    return n;
  }
  // Cycles until bDone, at most lMax; true when it came.
  bool CycleUntil(const volatile bool& bDone, int lMax = 10000) {
    for (int i = 0; i < lMax && !bDone; ++i) Cycle();
    return bDone;
  }

  TestDevice m_dev;
  std::unique_ptr<CL_SercosTestMaster> m_pMaster;
  std::unique_ptr<CL_SercosAddSlaveList> m_pList;
  std::vector<std::unique_ptr<CL_SercosScriptedDrive>> m_drives;
};

// A requester in a task of its own, above the test's priority, so that it
// runs until it blocks as soon as it is spawned.
struct Requester {
  std::function<int32_t()> fn;
  int32_t lResult = 1;
  volatile bool bDone = false;
  static int Run(Requester* p) {
    p->lResult = p->fn();
    p->bDone = true;
    return 0;
  }
  void Spawn() {
    ASSERT_NE(taskSpawn("tSvcReq", 90, 0, 65536, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&Run)),
                        static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this))),
              ERROR);
  }
};

}  // namespace slavetest
