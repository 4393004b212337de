#pragma once
// The clock master's remote-controller modules, as far as the telegram
// protocol reaches them: the telegrams their controllers send back.
// Until the controller synchronisation builds the modules the hand-overs
// do nothing and g_pSyncModulContr stays null.

#include <cstdint>

#include "SyncTelegrams.h"

class CL_SyncModulContr {
 public:
  virtual ~CL_SyncModulContr() = default;
  // Source addresses are Ethernet addresses as numbers, the first byte
  // in the lowest byte.
  virtual void SetSyncSlaveClock(const SyncClockDataSlave* pClock, uint64_t udlSource) {
    (void)pClock, (void)udlSource;
  }
  virtual void SetSlaveConfig(const SyncDataSlaveConfig* pConfig, uint32_t ulLocalTimeStamp) {
    (void)pConfig, (void)ulLocalTimeStamp;
  }
  virtual void SetDiagCode(const SyncSubTelDataDiagnosis* pDiag, uint64_t udlSource) { (void)pDiag, (void)udlSource; }
  virtual void SetProtVersion(uint64_t udlSource, uint16_t uwVersion) { (void)udlSource, (void)uwVersion; }
  virtual void SetCrtState(uint64_t udlSource, uint32_t ulState) { (void)udlSource, (void)ulState; }
};

// Null while the controller has no remote-controller modules.
inline CL_SyncModulContr* g_pSyncModulContr = nullptr;
