#pragma once
// What the encoder data publisher and subscriber share: a position word of
// 27 bits that one feed constant turns into user units, its velocity per
// motion cycle, the data stream's id, cycle and delay, the switches, the
// state and the status word the clock objects fold into their own, the
// user data, and how a warning or an error is reported.

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_Sync;

// States of the data publisher and subscriber; 1 is not used.
enum E_SYNC_DATA_STATES : int32_t {
  eSyncDataState_disabled = 0,
  eSyncDataState_waitSync = 2,
  eSyncDataState_synchronized = 3,
  eSyncDataState_waitData = 4,
  eSyncDataState_active = 5,
  eSyncDataState_error = 6,
};

const char* SyncDataStateName(int32_t lState);
// Synchronised, data ready or running; false without a group.
bool SyncGroupSynchronised(const CL_Sync* pSync);

// TBase: the object's parameter-owning base, a plain object with
// parameters or a logical encoder (both made in SyncDataObject.cpp).
template <class TBase>
class TC_SyncDataObject : public TBase {
 public:
  using TBase::TBase;

  void SetData();
  int32_t SetEnable(uint8_t bEnable);
  int32_t SetFeedConstant(float fFeedConstant);
  int32_t SetDirection(uint8_t bDirection);
  // The group's millisecond timer; 0 without synchronisation object.
  uint32_t GetSyncTimer() const;
  // User units per second.
  float GetVelocity() const;

  uint8_t m_bEnable = 1;
  float m_fFeedConstant = 360.0f;
  uint16_t m_uwDataID = 1;
  uint8_t m_bDirection = 1;
  int32_t m_lState = eSyncDataState_disabled;
  uint32_t m_aulUserData[4] = {};
  double m_dVelocityFactor = 0.0;
  double m_dPositionFactor = 0.0;
  int32_t m_lCycleTime = 1;
  int32_t m_lDataCycleTime = 1;
  int32_t m_lDataDelay = 10;
  int32_t m_lVelocity = 0;
  uint16_t m_uwStatusWord = 0;

 protected:
  static constexpr float kFeedMin = 0.01f;
  static constexpr float kFeedMax = 1000000.0f;

  // The debug submodule and the word that opens a status-word line.
  void SetLogging(int iSubmodule, int iStatusLevel, const char* pcStatusWord);
  // Both cycles become the controller's motion cycle; below 1 ms it counts
  // as 1 ms, as the factors and the data cycle's modulo need one. Clears
  // the status word.
  void TakeCycleTime();
  // In [0, feed constant).
  double PositionOf(uint32_t ulPositionWord) const;
  void SetStatusBits(uint16_t uwSet, uint16_t uwClear);
  // pcText at most a diagnosis text's 15 characters: to the group's last
  // diagnosis (bReport), then the status bits, then to the diagnosis list
  // (bReport), and a debug line "<pcWord>: <text>".
  void Report(int iCode, const char* pcText, bool bReport, uint16_t uwSet, uint16_t uwClear, const char* pcWord);

  // Enable, State, DataID, DataCycleTime, DataDelay (read-only without a
  // setter).
  void RegisterStreamParameters(int32_t lTypLogAdr, int32_t lDataCycleMax, Kel7ParMethode pfnSetDelay);
  // FeedConstant, Direction, EncoderPosition, Velocity, Velocity24p8.
  void RegisterMotionParameters(int32_t lTypLogAdr, Kel7ParMethode pfnGetEncoderPosition);
  void RegisterUserData(int32_t lFirstParAdr, const char* pcKind);

  int32_t SetParEnable(void* pValue);
  int32_t SetParFeedConstant(void* pValue);
  int32_t SetParDirection(void* pValue);
  int32_t GetParVelocity(void* pValue);

  int m_iSubmodule = 0;
  int m_iStatusLevel = 3;
  const char* m_pcStatusWord = "SyncDataStatusBit";
};
