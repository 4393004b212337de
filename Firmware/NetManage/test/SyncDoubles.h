#pragma once
// A synchronisation object of the tests' own, as a clock master or slave
// derives it, and recording doubles for the master, the slave, the
// remote-controller modules and the data input, which take what the
// receive task hands over. No test framework here: the fuzz target uses
// them too.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Sync.h"
#include "SyncDataIn.h"
#include "SyncMaster.h"
#include "SyncModulContr.h"
#include "SyncSlave.h"
#include "kernelHost.h"

// Init creates the protocol and the application task.
class TestSync : public CL_Sync {
 public:
  explicit TestSync(int lLogAdr = 0x70010000)
      : CL_Sync(lLogAdr, nullptr, false, 0, 0, 0, 0, "", "", 0, 0, 0, 0, "", "", 0, 0, "", "", "", 0, 0, "", "", "",
                0, "", "", 16) {
    if (g_pSync == nullptr) g_pSync = this;
  }
  int32_t Init() override { return InitSyncCommProtInterface(); }
};

// A real clock master made and deleted in a task, beside the tests' own
// synchronisation object, which stays in g_pSync; g_pSyncMaster is the
// caller's to set.
struct MasterDeleter {
  void operator()(CL_SyncMaster* p) const {
    host::runInTaskFn([p] { delete p; });
  }
};
using MasterPtr = std::unique_ptr<CL_SyncMaster, MasterDeleter>;
inline MasterPtr MasterBeside() {
  CL_SyncMaster* p = nullptr;
  host::runInTaskFn([&p] {
    CL_Sync* pKeep = g_pSync;
    p = new CL_SyncMaster(S_LogicalAddress{0x806D, 0, 0});
    g_pSync = pKeep;
    g_pSyncMaster = nullptr;
  });
  return MasterPtr(p);
}

// What a double was handed: the hand-over, the source address, a value
// and the payload bytes.
struct HandOver {
  const char* pcWhat;
  uint64_t udlSource;
  uint32_t ulValue;
  std::vector<uint8_t> payload;
};

class HandOvers {
 public:
  void Add(const char* pcWhat, uint64_t udlSource, uint32_t ulValue, const void* p, size_t n) {
    std::lock_guard<std::mutex> l(m_lock);
    const uint8_t* pb = static_cast<const uint8_t*>(p);
    m_list.push_back({pcWhat, udlSource, ulValue, std::vector<uint8_t>(pb, pb + n)});
  }
  std::vector<HandOver> Get() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_list;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_lock);
    m_list.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<HandOver> m_list;
};

inline HandOvers& handOvers() {
  static HandOvers s;
  return s;
}

class ModulContrDouble : public CL_SyncModulContr {
 public:
  void SetSyncSlaveClock(const SyncClockDataSlave* p, uint64_t udl) override {
    handOvers().Add("SetSyncSlaveClock", udl, p->stSlave.ulState, p, sizeof *p);
  }
  void SetSlaveConfig(const SyncDataSlaveConfig* p, uint32_t ul) override {
    handOvers().Add("SetSlaveConfig", 0, ul, p, sizeof *p);
  }
  void SetDiagCode(const SyncSubTelDataDiagnosis* p, uint64_t udl) override {
    handOvers().Add("Modul.SetDiagCode", udl, p->uwDiagCode, p, sizeof *p);
  }
  void SetProtVersion(uint64_t udl, uint16_t uw) override { handOvers().Add("SetProtVersion", udl, uw, nullptr, 0); }
  void SetCrtState(uint64_t udl, uint32_t ul) override { handOvers().Add("SetCrtState", udl, ul, nullptr, 0); }
};

class SlaveDouble : public CL_SyncSlaveHandOver {
 public:
  void SetMasterConfig(const SyncDataMasterConfig* p) override {
    handOvers().Add("SetMasterConfig", 0, p->uwMasterID, p, sizeof *p);
  }
  void SetDiagCode(const SyncSubTelDataDiagnosis* p) override {
    handOvers().Add("Slave.SetDiagCode", 0, p->uwDiagCode, p, sizeof *p);
  }
};

class DataInDouble : public CL_SyncDataIn {
 public:
  void InsertData(uint16_t uiID, uint32_t ulTime, uint32_t ulPos, const uint32_t* pul) override {
    handOvers().Add("InsertData", uiID, ulPos, pul, 16);
    (void)ulTime;
  }
  int32_t SetSyncDataOutInfo(int32_t lCycle, int32_t lDelay) override {
    handOvers().Add("SetSyncDataOutInfo", static_cast<uint64_t>(lCycle), static_cast<uint32_t>(lDelay), nullptr, 0);
    return 0;
  }
};

