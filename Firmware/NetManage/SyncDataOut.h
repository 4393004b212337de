#pragma once
// The encoder data publisher SYN_DOUT (type byte 0x70, at most one per
// controller): a logical encoder that integrates its master's movement
// into a position word and, once the group is synchronised, publishes
// that word with the group's millisecond time and 16 bytes of user data
// once per data cycle as a DATA_OUT telegram to the group, and hands the
// same record to the controller's own data subscriber.
//
// The object registry makes it for a configuration that lists it and
// runs Init at its start-up; the motion cycle runs Cycle at the
// synchronisation-output step. Of the position-setting operations only
// SetPosAbs acts. The clock master and slave read m_bEnable and fold
// m_uwStatusWord into their own status.

#include <cstdint>

#include "LogGebBasic.h"
#include "SetposBasis.h"
#include "SyncDataIn.h"
#include "SyncDataObject.h"

struct S_OBJVERW_CONFIGABLE_OBJECT;
class CL_Kel7ParZugriffe;

class CL_SyncDataOut : public TC_SyncDataObject<CL_LogGebBasic>, public CL_SetposBasis {
 public:
  static constexpr int32_t kLogAdr = 0x70010000;
  static constexpr int32_t kTypLogAdr = 0x70000000;
  static constexpr int32_t kParAnzahl = 30;
  static constexpr int kDebugSubmodule = 10;
  static constexpr uint16_t kSendErrorFactor = 5;
  static constexpr int kDiagCode = 191;

  enum : int32_t {
    kParEnable = 1,
    kParState = 2,
    kParDataID = 3,
    kParDataCycleTime = 4,
    kParDataDelay = 5,
    kParInObject = 6,
    kParFeedConstant = 7,
    kParDirection = 8,
    kParEncoderPosition = 9,
    kParVelocity = 10,
    kParVelocity24p8 = 11,
    kParUserData = 12,  // to 15
    kParLastSendPos = 28,
    kParLastSendTime = 29,
    kParName = 30,
  };
  // Status word: started, publishing, error.
  enum : uint16_t { kStatusStarted = 0x0001, kStatusPublishing = 0x0006, kStatusError = 0x8000 };

  CL_SyncDataOut();
  ~CL_SyncDataOut() override;
  CL_SyncDataOut(const CL_SyncDataOut&) = delete;
  CL_SyncDataOut& operator=(const CL_SyncDataOut&) = delete;

  void Cycle() override;
  // Takes no lock: the set-position service holds it.
  void SetPosAbs(double dPos) override;

  void Init();
  int32_t SetDataDelay(int32_t lDelay);
  // In [0, feed constant).
  double GetEncoderPosition() const;
  int32_t SetMasterEncoderSyncDataOut(int32_t lMasterAdr);
  // 1 to 16 bytes from pulSource: 0; -1 for a null source or another size.
  int32_t WriteDataOutUserData(const uint32_t* pulSource, uint16_t usBytes);
  void PublishData();
  void ResetDiag();
  void ReInitData();
  // pcText at most 15 characters.
  void SetErrorState(const char* pcText, bool bReport);

  // Whether this object is the controller's publisher (a second one is
  // not, and has no parameters).
  bool IsPublisher() const { return m_bPublisher; }

  // The registry's factory and start-up step.
  static CL_Kel7ParZugriffe* Make(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);
  static void Start();

  uint32_t m_ulLastSendTime = 0;
  uint32_t m_ulLastSendPos = 0;
  uint16_t m_uwSendErrorFactor = kSendErrorFactor;
  uint32_t m_ulEncoderPositionInc = 0;

 private:
  int32_t SetParDataDelay(void* pValue);
  int32_t GetParEncoderPosition(void* pValue);
  void RegisterParameters();
  void SetState(int32_t lState);
  void Announce();
  void PublicationStep(uint32_t ulNow);

  bool m_bPublisher = false;
  char m_acName[41] = {};
};

// Null while the controller has no publisher.
extern CL_SyncDataOut* g_pSyncDataOut;

extern "C" {
// The publisher's address for the shell; 0 (and a line) without one.
void* DataOutStatus(void);
int SdoShow(void);
int SendPub(void);
int SyncDataOutDebugHighOn(void);
int SyncDataOutDebugLowOn(void);
int SyncDataOutDebugOff(void);
}
