#pragma once
// The controller's one synchronisation data input (type byte 0x71), as
// far as the system functions reach it: the user data of the telegram it
// last received. Until the controller synchronisation builds the input
// no data moves (-1), and g_pSyncDataIn stays null.

#include <cstdint>

class CL_SyncDataIn {
 public:
  virtual ~CL_SyncDataIn() = default;
  virtual int32_t ReadDataInUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }
};

// Null while the controller has no synchronisation data input.
inline CL_SyncDataIn* g_pSyncDataIn = nullptr;
