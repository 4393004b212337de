#pragma once
// The controller's side as a synchronisation slave, as far as the
// system functions and the telegram protocol reach it: the short user
// data it sends to its master and the master's user data it last
// received, the queue of its master's clock telegrams and the
// configuration and diagnosis its master sends. Until the controller
// synchronisation builds the slave no data moves (-1), the hand-overs
// do nothing, and g_pSyncSlave stays null.

#include <cstdint>

#include "SyncQueue.h"
#include "SyncTelegrams.h"

class CL_SyncSlave {
 public:
  virtual ~CL_SyncSlave() = default;
  virtual int32_t WriteSlaveUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }
  virtual int32_t ReadMasterUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }
  // A MASTER_CONFIG telegram of the master.
  virtual void SetMasterConfig(const SyncDataMasterConfig* pConfig) { (void)pConfig; }
  // A DIAGNOSIS telegram.
  virtual void SetDiagCode(const SyncSubTelDataDiagnosis* pDiag) { (void)pDiag; }

  // The master's CLOCK_MASTER telegrams, newest kept; null while none.
  CL_SyncQueue<SyncClockDataMaster>* m_pMasterClockQueue = nullptr;
};

// Null while the controller is no synchronisation slave.
inline CL_SyncSlave* g_pSyncSlave = nullptr;
