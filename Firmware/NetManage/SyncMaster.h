#pragma once
// The controller's side as synchronisation master, as far as the system
// functions and the telegram protocol reach it: the short user data it
// sends to its slaves and the Ethernet address of its group. Until the
// controller synchronisation builds the master no data moves (-1).

#include <cstdint>

class CL_SyncMaster {
 public:
  virtual ~CL_SyncMaster() = default;
  virtual int32_t WriteMasterUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }

  // The Ethernet multicast address of the master's group: a clock
  // telegram sent to it by another controller means the group number is
  // used twice.
  uint8_t m_psz_MasterEtherGroupAdd[6] = {};
};

// Null while the controller is no synchronisation master; the motion
// cycle, which waits for the master's cycle, holds it.
extern CL_SyncMaster* g_pSyncMaster;
