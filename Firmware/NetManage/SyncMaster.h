#pragma once
// The controller's side as synchronisation master, as far as the system
// functions reach it: the short user data it sends to its slaves. Until
// the controller synchronisation builds the master no data moves (-1).

#include <cstdint>

class CL_SyncMaster {
 public:
  virtual ~CL_SyncMaster() = default;
  virtual int32_t WriteMasterUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }
};

// Null while the controller is no synchronisation master; the motion
// cycle, which waits for the master's cycle, holds it.
extern CL_SyncMaster* g_pSyncMaster;
