/*
 * Declares what the clock master keeps for each remote controller and how it reaches all of them
 * at once. A CL_SyncModul holds the values set for its controller beside those received from it,
 * and a link to the next module, so the modules form a chain walked with First and Next. Telegram
 * hand-overs reach CL_SyncModulList through the CL_SyncModulContr interface; most of them name the
 * sender by its Ethernet address as a number, not by an object. SyncModulDevices.cpp makes the
 * modules and routes the system functions' read of user data to the list's static
 * ReadSlaveUserData.
 */
#pragma once
// One remote controller of the clock master's group: a module object of
// type 0x806F per connector of the I/O configuration. It keeps the
// remote controller's configuration (Enable, address, slave cycle time,
// error limit) and what it reports (CLOCK_SLAVE, PROT_VER, CRT_STATE,
// SLAVE_CONFIG, DIAGNOSIS), and supervises its CLOCK_SLAVE telegrams in
// every real-time cycle.
//
// CL_SyncModulList is the master's view of all module objects, in the
// order they were made (the connector order); the first module object
// installs it as g_pSyncModulContr.

#include <cstdint>

#include "DiagProperties.h"
#include "Kel7LogicalAddress.h"
#include "Kel7ObjMitPar.h"
#include "Sync.h"
#include "SyncModulContr.h"
#include "SyncTelegrams.h"

// A declaration is enough because this header handles pointers to the class; code that calls
// through GetErrorController has to include ErrorController.h itself.
class CL_ErrorController;

class CL_SyncModul : public CL_Kel7ObjMitPar, public CL_DiagProperties {
 public:
  static constexpr int kDebugSubmodule = 18;
  static constexpr int kParTableSize = 121;
  static constexpr uint16_t kLocalProtVersion = 0x0101;

  // Bit numbers, not masks: 3, 9 and 12 are no single bits, so or-ing these values together would
  // mix them up.
  enum : unsigned int { kBitState = 2, kBitDiag57 = 3, kBitSync = 9, kBitDisturbance = 12 };

  enum : int {
    kParEnable = 0x01,
    kParState = 0x02,
    kParSlaveIPAddress = 0x03,
    kParSlaveCycleTime = 0x04,
    kParSlaveCycleErrorLimit = 0x05,
    kParSyncQuality = 0x06,
    kParDiagCode = 0x07,
    kParDiagMsg = 0x09,
    kParSlaveUserData = 0x0A,
    kParSlaveDataTimestamp = 0x1A,
    kParStatusWord = 0x1B,
    kParName = 0x1C,
    kParDiagClass = 0x77,
    kParDiagSource = 0x78,
    kParDiagExtMsg = 0x79,
  };

  explicit CL_SyncModul(S_LogicalAddress stLogAdr);
  ~CL_SyncModul() override;
  // A copy would duplicate m_pNext and m_pError, leaving two objects with the same place in the
  // chain and the same error controller.
  CL_SyncModul(const CL_SyncModul&) = delete;
  CL_SyncModul& operator=(const CL_SyncModul&) = delete;

  int32_t InitAfterNewObject() override { return 0; }
  void Cycle() override;
  void Show() override;
  void ResetDiag() override;

  int32_t SetEnable(unsigned char b);
  // The setters with a void pointer give the compiler no chance to check the value's type: the
  // caller must point to the type that the setter reads.
  int32_t SetParEnable(void* pValue);
  int32_t SetSlaveCycleTime(void* pValue);
  int32_t SetParSlaveCycleErrorLimit(void* pValue);
  int32_t SetIPAddressString(void* pValue);
  int32_t GetIPAddress(char* pcAddress) const;
  uint32_t GetIPAddress() const;
  int32_t InitModule();
  int32_t SetUserSlaveCycleTime(unsigned int ulMs);
  int32_t ReadSlaveUserData(unsigned int* pulBuffer, unsigned short usLength);
  int32_t SetSyncSlaveClock(const SyncClockDataSlave* pClock);
  int32_t SetSlaveConfig(const SyncDataSlaveConfig* pConfig);
  int32_t SetDiagCode(const SyncSubTelDataDiagnosis& stDiag);
  bool VerifyModuleProtVersion(unsigned short uwVersion);
  bool VerifyModuleCrtState(SYNC_CLOCK_STATE_States eState);
  void SetDiagDuplicateAddress();
  int32_t SupervizeSlaveTelegrams();

  // Null until an error controller has been attached, since m_pError starts as null; test it
  // before use.
  CL_ErrorController* GetErrorController() const { return m_pError; }
  // The next module object in the connector order; null after the last.
  CL_SyncModul* Next() const { return m_pNext; }
  // Start of a walk over the modules: take First, then follow Next until it gives null.
  static CL_SyncModul* First();

  uint8_t Enable = 0;
  // 16 bytes hold the longest dotted IPv4 text, 15 characters, and its terminator.
  char m_psz_IPAddress[16] = {};
  char m_psz_UserIPAddress[16] = {};
  uint32_t m_ulIPAddress = 0;
  // Same form as the source address of the hand-overs, so the two compare as plain numbers: the
  // bytes 01 02 03 04 05 06 make 0x060504030201.
  uint64_t m_udlEtherAddress = 0;
  SYNC_CLOCK_STATE_States m_lState = SYNC_CLOCK_STATE_IDLE;
  uint16_t m_uwSyncQuality = 0;
  uint16_t SyncStatusWord = 0;
  uint32_t SlaveUserData[4] = {};
  uint32_t m_ulLastTS = 0;
  uint16_t m_uwPublisherID = 0;
  char m_psz_SlaveFW_Version[22] = {};
  // The user value starts at 10 and its copy at 1, so the two differ until one of them is written;
  // the error limit pair below starts apart as well, at 10 and 0.
  int32_t m_lSlaveCycleTime = 1;
  int32_t m_lUserSlaveCycleTime = 10;
  int32_t m_lCopyUserSlaveCycleTime = 1;
  uint32_t m_bUpdateSlaveConfig = 0;
  uint32_t m_ulSlaveDataTimestamp = 0;
  uint16_t m_uiLocalProtocolVersion = kLocalProtVersion;
  uint16_t m_uiRemoteProtocolVersion = 0;
  uint32_t m_eRemoteCrtState = 0;
  uint16_t m_uwTimerUpdateDiag = 0;
  uint16_t m_uwModuleTimerDiag = 0;
  uint32_t m_ulReceivedTimer1 = 0;
  uint16_t m_uiSlaveCycleErrorLimit = 0;
  uint16_t m_uiSlaveCycleWarningLimit = 0;
  uint16_t m_uiUserSlaveCycleErrorLimit = 10;
  uint16_t m_uiCopyUserSlaveCycleErrorLimit = 0;
  uint32_t m_bActualizeDataErr = 1;
  uint32_t m_bActualizeDataWarning = 1;

 private:
  static int32_t ShareNames(CL_Kel7ObjMitPar* pSelf, int32_t lLogAdr);
  void RegisterParameters(int32_t lBase);
  void Report(unsigned int ulBit, const char* pcFormat, const char* pcText);

  CL_ErrorController* m_pError = nullptr;
  CL_SyncModul* m_pNext = nullptr;
  // Room for 40 characters and the terminator.
  char m_acName[41] = {};
};

// The master's operations over every module object.
class CL_SyncModulList : public CL_SyncModulContr {
 public:
  void SetSyncSlaveClock(const SyncClockDataSlave* pClock, uint64_t udlSource) override;
  void SetSlaveConfig(const SyncDataSlaveConfig* pConfig, uint32_t ulLocalTimeStamp) override;
  void SetDiagCode(const SyncSubTelDataDiagnosis* pDiag, uint64_t udlSource) override;
  void SetProtVersion(uint64_t udlSource, uint16_t uwVersion) override;
  void SetCrtState(uint64_t udlSource, uint32_t ulState) override;

  int32_t Init() override;
  void ResetDiag() override;
  bool CheckModEnable() override;
  bool CheckDoubleIPAddress() override;
  int32_t PingModule(unsigned int ulIPAdd) override;
  int32_t SetModuleEtherAdd() override;
  int32_t AskModuleProtVersion(unsigned int ulIPAdd) override;
  bool CheckModuleProtVersion() override;
  bool VerifyModuleProtVersion(unsigned short uwVersion) override;
  int32_t SetUserSlaveCycleTime(unsigned int ulMs) override;
  int32_t CheckSlaveConfiguration() override;
  int32_t CheckSlaveCrtState(unsigned int ulTimeoutMs) override;
  int32_t GetSlaveConfiguration(unsigned int ulTimeoutMs, unsigned int* pulIPAdd) override;
  int32_t GetSlaveStatus(unsigned short& ruwStatus) override;

  // Overload for a single module beside the member that takes just the timeout; being static, it
  // works on the module passed in and needs no list object.
  static int32_t CheckSlaveCrtState(CL_SyncModul* pModul, unsigned int ulTimeoutMs);
  static int32_t SendMasterConfig(unsigned int ulIPAdd, SyncDataMasterConfig& rstConfig);
  static int32_t AskSlaveConfiguration(CL_SyncModul* pModul, unsigned int ulTimeoutMs);
  // Static because the caller has a logical address and no object. SyncModulDevices.cpp casts a
  // void pointer to the buffer type, so the buffer must be aligned for unsigned int.
  static int32_t ReadSlaveUserData(S_LogicalAddress stLogAdr, unsigned int* pulBuffer, unsigned short usLength);
  static int32_t GetDiagTimers();
  static int32_t Show();

  static CL_SyncModulList& Instance();
};

// The numeric form of a dotted address in network order; all ones when
// the text is no address.
uint32_t SyncAddressNumber(const char* pcAddress);

extern "C" {
// C linkage keeps these names unmangled, so that they can be called by their plain names, as from
// a target shell.
int PingSyncModule(unsigned int ulIPAdd);
int DiagTimers(void);
int ShowSyncModul(void);
int SyncModulDebugHighOn(void);
int SyncModulDebugLowOn(void);
int SyncModulDebugOff(void);
int SyncModulContrDebugHighOn(void);
int SyncModulContrDebugLowOn(void);
int SyncModulContrDebugOff(void);
}
