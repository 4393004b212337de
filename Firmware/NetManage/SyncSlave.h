#pragma once
// The controller's side as a synchronisation slave, as far as the
// system functions reach it: the short user data it sends to its master
// and the master's user data it last received. Until the controller
// synchronisation builds the slave no data moves (-1), and g_pSyncSlave
// stays null.

#include <cstdint>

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
};

// Null while the controller is no synchronisation slave.
inline CL_SyncSlave* g_pSyncSlave = nullptr;
