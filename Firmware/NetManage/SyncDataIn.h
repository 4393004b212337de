#pragma once
// The encoder data subscriber SYN_DIN (type byte 0x71, at most one per
// controller): it takes the encoder data stream of one publisher, named
// by its data id, keeps the received records in a queue ordered by their
// time stamps and, every data cycle, takes out the record stamped exactly
// one configured delay before the group's millisecond time. From the
// positions taken it forms a velocity per motion cycle and integrates it
// into its own position word; a logical encoder couples to it through its
// velocity word. When records stay away it warns, then fails and runs the
// velocity down with its error deceleration.
//
// Records come from the telegram protocol's receive task (DATA_OUT of the
// slave's master) and from the controller's own publisher. The object
// registry makes it for a configuration that lists it and runs Init after
// the publisher's; the motion cycle runs Cycle at the synchronisation-
// input step. The clock master and slave read m_bEnable, m_uwDataID,
// m_lState and fold m_uwStatusWord into their own status.

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "SyncDataObject.h"

struct S_OBJVERW_CONFIGABLE_OBJECT;
class CL_Kel7ParZugriffe;
class CL_Kel7FloatPar;
class CL_SyncDataSet;
class CL_SyncDataSetDList;

// The subscriber's counters, in the order of their parameters.
struct S_SyncDataInStatistics {
  uint32_t InsertTSInvalidCnt;
  uint32_t InsertTSInvalidOverflowCnt;
  uint32_t InsertQueueFullCnt;
  uint32_t InsertFirstPosCnt;
  uint32_t InsertPosCurrentCnt;
  uint32_t InsertPosCurrentNextCnt;
  uint32_t InsertPosNextCnt;
  uint32_t InsertMoveUp;
  uint32_t InsertMoveFirst;
  uint32_t GetOKCnt;
  uint32_t GetOldTSCnt;
  uint32_t GetLaterTSCnt;
  uint32_t GetOldTSOverflowCnt;
  uint32_t GetLaterTSOverflowCnt;
  uint32_t CycleDataMiss;
};
static_assert(sizeof(S_SyncDataInStatistics) == 15 * sizeof(uint32_t));

class CL_SyncDataIn : public TC_SyncDataObject<CL_Kel7ObjMitPar> {
 public:
  static constexpr int32_t kLogAdr = 0x71010000;
  static constexpr int32_t kTypLogAdr = 0x71000000;
  static constexpr int32_t kParAnzahl = 52;
  static constexpr int kDebugSubmodule = 11;
  static constexpr int kDiagError = 191;
  static constexpr int kDiagWarning = 192;
  static constexpr uint16_t kRecords = 101;

  enum : int32_t {
    kParEnable = 1,
    kParState = 2,
    kParDataID = 3,
    kParDataCycleTime = 4,
    kParDataDelay = 5,
    kParDataCycleErrorLimit = 6,
    kParFeedConstant = 7,
    kParDirection = 8,
    kParEncoderPosition = 9,
    kParVelocity = 10,
    kParVelocity24p8 = 11,
    kParErrorDeceleration = 12,
    kParDataValid = 13,
    kParDataInBuffer = 14,
    kParDataInBufferMin = 15,
    kParUserData = 16,  // to 19
    kParLastTime = 32,
    kParLastPos = 33,
    kParResetStatistik = 34,
    kParStatistics = 35,  // to 49
    kParTestParInt32AF = 50,
    kParTestParInt32AD = 51,
    kParName = 52,
  };
  // Status word: started, publisher known, receiving, warning, error.
  enum : uint16_t {
    kStatusStarted = 0x0001,
    kStatusPublisher = 0x0002,
    kStatusReceiving = 0x0004,
    kStatusWarning = 0x2000,
    kStatusError = 0x8000,
  };
  static constexpr uint16_t kDataCycleErrorLimitMax = 100;

  CL_SyncDataIn();
  ~CL_SyncDataIn() override;
  CL_SyncDataIn(const CL_SyncDataIn&) = delete;
  CL_SyncDataIn& operator=(const CL_SyncDataIn&) = delete;

  void Cycle() override;

  void Init();
  // The receive path's and the local publisher's hand-overs; virtual so
  // that the protocol's tests stand in for the subscriber.
  // 0 accepted; -1 for a data cycle that is no whole multiple of the
  // cycle, nothing changed.
  virtual int32_t SetSyncDataOutInfo(int32_t lDataCycleTime, int32_t lDataDelay);
  // pulUserData: 16 bytes, or null.
  virtual void InsertData(uint16_t uwID, uint32_t ulTimeStamp, uint32_t ulPosition, const uint32_t* pulUserData);
  // 0 taken; -1 queue empty; -2, -4 old records dropped; -3, -5 the head
  // is not yet due.
  int32_t GetEncoderData(uint32_t ulTime, uint32_t* pulPosition, uint32_t* pulUserData);
  double GetEncoderPosition() const;
  // 1 to 16 bytes of the last record's user data: 0; -1 for a null
  // destination or another count.
  virtual int32_t ReadDataInUserData(void* pDestination, uint16_t usBytes);
  int32_t SetErrorDeceleration(const float* pfValue);
  // The velocity change per motion cycle a deceleration gives (24.8).
  int32_t DecelerationStep(float fDeceleration) const;
  void ResetStatisticCounters();
  virtual void ResetDiag();
  void ReInitData();
  void SetWarning(const char* pcText);
  void SetErrorState(const char* pcText, bool bReport);

  void ShowStatisticCounters();
  // n > 0: the first n records; else all.
  void ShowDataSetList(int lCount);
  void ShowDataSetListPointer();

  bool IsSubscriber() const { return m_bSubscriber; }
  CL_SyncDataSetDList* List() const { return m_pList; }

  // The registry's factory and start-up step.
  static CL_Kel7ParZugriffe* Make(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);
  static void Start();

  CL_SyncDataSetDList* m_pList = nullptr;
  uint8_t m_bDataValid = 0;
  uint16_t m_uwDataInBuffer = 0;
  uint16_t m_uwDataInBufferMin = 0;
  uint32_t m_ulLastTime = 0;
  uint32_t m_ulLastPos = 0;
  uint16_t m_uwMissCount = 0;
  uint16_t m_uiDataCycleErrorLimit = 1;
  uint8_t m_bFirstData = 1;
  uint32_t m_ulPosition = 0;
  float m_rErrorDeceleration = 10000.0f;
  CL_Kel7FloatPar* m_pErrorDecelerationPar = nullptr;
  uint8_t m_bResetStatistik = 0;
  S_SyncDataInStatistics m_stStat = {};
  int32_t m_lPublisherInfo = 0;
  int32_t m_lWarningArmed = 1;

 private:
  int32_t SetParDataCycleErrorLimit(void* pValue);
  int32_t SetParErrorDeceleration(void* pValue);
  int32_t SetParResetStatistik(void* pValue);
  int32_t GetParEncoderPosition(void* pValue);
  int32_t GetParTestParInt32AF(void* pValue);
  void RegisterParameters();
  void SetState(int32_t lState);
  void ActiveStep();
  void Decelerate();
  void NoDataText(char (&ac)[16]) const;

  bool m_bSubscriber = false;
  int32_t m_lTestParInt32AD = 0;
  char m_acName[41] = {};
};

// Null while the controller has no subscriber.
inline CL_SyncDataIn* g_pSyncDataIn = nullptr;

extern "C" {
// The subscriber's address for the shell; 0 (and a line) without one.
void* DataInStatus(void);
int SdiShow(void);
int SdiShowList(int lCount);
int SdiShowPointer(void);
int SyncDataInDebugHighOn(void);
int SyncDataInDebugLowOn(void);
int SyncDataInDebugOff(void);
int SyncDataSetDebugHighOn(void);
int SyncDataSetDebugLowOn(void);
int SyncDataSetDebugOff(void);
}
