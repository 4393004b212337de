#pragma once
// The controller's one synchronisation data input (type byte 0x71), as
// far as the system functions and the telegram protocol reach it: the
// user data of the telegram it last received, the published data and the
// publisher's timing handed to it, its status word and diagnosis. Until
// the controller synchronisation builds the input no data moves (-1), the
// hand-overs do nothing, and g_pSyncDataIn stays null.

#include <cstdint>

// States of the data publisher and subscriber; 1 is not used.
enum E_SYNC_DATA_STATES : int32_t {
  eSyncDataState_disabled = 0,
  eSyncDataState_waitSync = 2,
  eSyncDataState_synchronized = 3,
  eSyncDataState_waitData = 4,
  eSyncDataState_active = 5,
  eSyncDataState_error = 6,
};

class CL_SyncDataIn {
 public:
  virtual ~CL_SyncDataIn() = default;
  virtual int32_t ReadDataInUserData(void* pBuffer, uint16_t usLength) {
    (void)pBuffer, (void)usLength;
    return -1;
  }
  // A DATA_OUT telegram of the slave's master.
  virtual void InsertData(uint16_t uiID, uint32_t ulLastSendTime, uint32_t ulLastSendPos, const uint32_t* pulUserData) {
    (void)uiID, (void)ulLastSendTime, (void)ulLastSendPos, (void)pulUserData;
  }
  // A PUBLISHER_CONFIG telegram of the publisher of DataID.
  virtual void SetSyncDataOutInfo(uint16_t uiSyncDataCycleTime, uint16_t uiSyncDataDelay) {
    (void)uiSyncDataCycleTime, (void)uiSyncDataDelay;
  }
  virtual void ResetDiag() {}

  uint8_t m_bEnable = 0;
  uint16_t m_uwDataID = 0;
  uint16_t m_uwStatusWord = 0;
  E_SYNC_DATA_STATES m_eState = eSyncDataState_disabled;
};

// Null while the controller has no synchronisation data input.
inline CL_SyncDataIn* g_pSyncDataIn = nullptr;
