#pragma once
// A synchronisation object of the tests' own on fei0, with its telegram
// protocol bound and the recording doubles linked. The binary runs on
// the real clock: the receive task and the network task run beside the
// test as on the controller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Sync.h"
#include "SyncCommProt.h"
#include "SyncDoubles.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "taskLib.h"

// Chosen before the test main starts the kernel.
inline const int s_syncBenchRealClock = setenv("TALO4_CLOCK", "real", 1);

constexpr uint8_t kPeerMac[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x02};

// A telegram as another controller sends it, header words little-endian;
// the lengths are the payload's unless given.
inline std::vector<uint8_t> SyncFrame(const uint8_t* pDest, const uint8_t* pSource, uint16_t uwCode,
                                      const std::vector<uint8_t>& payload, bool bTagged = true, int lLength = -1) {
  std::vector<uint8_t> f(pDest, pDest + 6);
  f.insert(f.end(), pSource, pSource + 6);
  if (bTagged) f.insert(f.end(), {0x81, 0x00, 0xE0, 0x00});
  f.insert(f.end(), {0x90, 0x00});
  const uint16_t uwLen = lLength < 0 ? static_cast<uint16_t>(payload.size()) : static_cast<uint16_t>(lLength);
  for (uint16_t w : {uint16_t(0x0101), uint16_t(7), uwLen, uwCode, uwLen}) f.insert(f.end(), {uint8_t(w), uint8_t(w >> 8)});
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

template <class T>
std::vector<uint8_t> Bytes(const T& t) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
  return std::vector<uint8_t>(p, p + sizeof t);
}

// Waits up to ms (real time) for the condition.
template <class F>
bool WaitUntil(F f, int ms = 3000) {
  for (int i = 0; i < ms; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return f();
}

class SyncBench : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)s_syncBenchRealClock;
    ASSERT_EQ(host::kernelClockMode(), host::ClockMode::Real);
    handOvers().Clear();
    g_pSyncModulContr = &m_modules;
    host::runInTaskFn([] { host::muxReset(); });
    BeforeStart();
    if (HasFatalFailure()) return;
    host::runInTaskFn([this] {
      m_pSync = new TestSync;
      m_pSync->InitAfterSetFatherObject();
    });
    ASSERT_EQ(g_pSync, m_pSync);
    ASSERT_NE(m_pSync->GetSyncCommProt(), nullptr);
    ASSERT_NE(m_pSync->GetSyncCommProt()->GetMuxCookie(), nullptr);
    std::memcpy(m_abOwn, m_pSync->GetSyncCommProt()->GetOwnEtherAdd(), 6);
    host::muxSent("fei", 0);
  }
  // What a fixture puts on fei0 before the object binds to it.
  virtual void BeforeStart() {}
  void TearDown() override {
    host::runInTaskFn([this] { delete m_pSync; });
    m_pSync = nullptr;
    g_pSyncModulContr = nullptr;
    g_pSyncSlave = nullptr;
    g_pSyncMaster = nullptr;
    g_pSyncDataIn = nullptr;
    bEnableDbg = 0;
    host::runInTaskFn([] { host::muxReset(); });
  }
  CL_SyncCommProt* Prot() { return m_pSync->GetSyncCommProt(); }
  // The frame as fei0's card receives it, in the network task's place.
  bool Inject(const std::vector<uint8_t>& f) {
    bool b = false;
    host::runInTaskFn([&] { b = host::muxInject("fei", 0, f.data(), f.size()); });
    return b;
  }
  void Cycle() {
    host::runInTaskFn([this] { m_pSync->Cycle(); }, 32);
  }
  // The synchronisation frames sent on fei0 since the last call.
  std::vector<std::vector<uint8_t>> Sent() {
    std::vector<std::vector<uint8_t>> v;
    for (auto& f : host::muxSent("fei", 0))
      if (f.size() >= 18 && f[12] == 0x81 && f[13] == 0x00 && f[16] == 0x90 && f[17] == 0x00) v.push_back(f);
    return v;
  }
  // Takes every tuple of fei0's pool until given back: sends then find no
  // buffer.
  void DrainPool() {
    host::runInTaskFn([this] {
      END_OBJ* p = endFindByName("fei", 0);
      ASSERT_NE(p, nullptr);
      while (M_BLK_ID m = netTupleGet(p->pNetPool, 64, M_DONTWAIT, MT_DATA, 0)) m_drained.push_back(m);
    });
  }
  void RefillPool() {
    host::runInTaskFn([this] {
      for (M_BLK_ID m : m_drained) netMblkClChainFree(m);
    });
    m_drained.clear();
  }
  size_t HandedOver(const char* pcWhat) {
    size_t n = 0;
    for (const HandOver& h : handOvers().Get()) n += std::strcmp(h.pcWhat, pcWhat) == 0;
    return n;
  }

  TestSync* m_pSync = nullptr;
  ModulContrDouble m_modules;
  uint8_t m_abOwn[6] = {};
  std::vector<M_BLK_ID> m_drained;
};
