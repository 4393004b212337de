#pragma once
// The clock master's remote-controller modules: the telegrams their
// controllers send back, and the operations the master runs on all of
// them while it configures and supervises the group. Until the
// controller synchronisation builds the modules the hand-overs do
// nothing, the operations answer as with no module enabled, and
// g_pSyncModulContr stays null.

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

  // The master's operations on all modules. IP addresses are numbers in
  // network order; 0 means every enabled module.
  virtual int32_t Init() { return 0; }
  virtual void ResetDiag() {}
  virtual bool CheckModEnable() { return false; }
  // True when no two enabled modules share an IP address.
  virtual bool CheckDoubleIPAddress() { return true; }
  virtual int32_t PingModule(unsigned int ulIPAdd) { return (void)ulIPAdd, 0; }
  virtual int32_t SetModuleEtherAdd() { return 0; }
  virtual int32_t AskModuleProtVersion(unsigned int ulIPAdd) { return (void)ulIPAdd, 0; }
  virtual bool CheckModuleProtVersion() { return true; }
  virtual bool VerifyModuleProtVersion(unsigned short uwVersion) { return (void)uwVersion, true; }
  virtual int32_t SetUserSlaveCycleTime(unsigned int ulMs) { return (void)ulMs, 0; }
  virtual int32_t CheckSlaveConfiguration() { return 0; }
  virtual int32_t CheckSlaveCrtState(unsigned int ulTimeoutMs) { return (void)ulTimeoutMs, -1; }
  virtual int32_t GetSlaveConfiguration(unsigned int ulTimeoutMs, unsigned int* pulIPAdd) {
    (void)ulTimeoutMs, (void)pulIPAdd;
    return 0;
  }
  // Bits 0 to 2 all modules agree on, bits 13 to 15 any module reports.
  virtual int32_t GetSlaveStatus(unsigned short& ruwStatus) {
    ruwStatus = 7;
    return 0;
  }

  // The master configuration sent to every module; the slave cycle time
  // is filled per module.
  inline static SyncDataMasterConfig m_MasterConfig{};
};

// Null while the controller has no remote-controller modules.
inline CL_SyncModulContr* g_pSyncModulContr = nullptr;
