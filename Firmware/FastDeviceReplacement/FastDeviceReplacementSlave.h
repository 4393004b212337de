#pragma once
// The replacement work for one device, as a job in a task of its own: on
// the exchange's command it puts the chosen firmware file to the device
// by TFTP, waits after the common restart until the device answers pings
// again and reports its new version, and reports its errors.

#include <atomic>
#include <cstdint>
#include <string>

#include "AsyncJob.h"
#include "Kel7LogicalAddress.h"
#include "semLib.h"

class CL_FastDeviceReplacementBaseFile;

// The remote file name that makes a device take the file as its update.
extern const char* const pszFDR_D1_COMMAND_UPDATE_1;

class CL_FastDeviceReplacementSlave : public CL_AsyncJob {
 public:
  enum E_FDR_D1_SLAVE_STATE : uint16_t {
    FDR_D1_SLAVE_STATE_NONE = 0,
    FDR_D1_SLAVE_STATE_IDLE = 1,
    FDR_D1_SLAVE_STATE_TRANSFER = 2,
    FDR_D1_SLAVE_STATE_RESTARTED = 3,
    FDR_D1_SLAVE_STATE_WAIT_FOR_RESTART = 4,
    FDR_D1_SLAVE_STATE_ERROR = 5,
    FDR_D1_SLAVE_STATE_FINISH = 6,
  };
  enum E_FDR_SLAVE_JOB : uint16_t {
    FDR_SLAVE_JOB_TRANSFER = 1,
    FDR_SLAVE_JOB_WAIT_FOR_RESTART = 2,
    FDR_SLAVE_JOB_FINISH = 3,
    FDR_SLAVE_JOB_NONE = 4,
  };
  static constexpr uint32_t kRunPeriodMs = 10;
  static constexpr int32_t kMaxPings = 1200;
  static constexpr int32_t kDiagVersion = 330;

  // The file is the family's; the semaphore the family's transfer
  // semaphore, held for each transfer and each ping.
  CL_FastDeviceReplacementSlave(std::string strIPAddress, std::string strMACAddress,
                                CL_FastDeviceReplacementBaseFile* pFirmwareFile, S_LogicalAddress stLogicalAddress,
                                SEM_ID pSemTransfer);
  ~CL_FastDeviceReplacementSlave() override;

  // Taken only while idle and for a job of 1 to 4.
  void SetNewJob(uint16_t uwJob);
  uint16_t GetOnRunState() const { return m_uwOnRunState.load(); }
  // Whether a job waits that the job task has not taken up yet.
  bool HasPendingJob() const { return m_uwNewJob.load() != FDR_SLAVE_JOB_NONE; }
  int32_t GetError() const { return m_lError.load(); }
  void nextStateIdle();
  // The six MAC bytes; null when the MAC text gave none.
  void GetMACAddress(unsigned char*& rpucMACAddress);
  std::string GetMACAddress() const { return m_strMACAddress; }
  std::string GetIPAddress() const { return m_strIPAddress; }
  int32_t GetPingCount() const { return m_lPingCount.load(); }
  S_LogicalAddress GetLogicalAddress() const { return m_stLogicalAddress; }

  // One transfer under the transfer semaphore: 0 done, else the client's
  // error.
  int32_t tftpPutFile(const std::string& strLocalPath, const std::string& strRemoteName, bool bOctet);
  void initMACAddressByteArray();

 protected:
  void OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwState) override;

 private:
  void setOnRunState(uint16_t uwState) { m_uwOnRunState.store(uwState); }
  void StepTransfer();
  void StepRestarted();
  void StepWaitForRestart();
  void StepError();

  std::string m_strIPAddress;
  std::string m_strMACAddress;
  S_LogicalAddress m_stLogicalAddress;
  std::atomic<uint16_t> m_uwOnRunState{FDR_D1_SLAVE_STATE_IDLE};
  std::atomic<uint16_t> m_uwNewJob{FDR_SLAVE_JOB_NONE};
  std::atomic<int32_t> m_lError{0};
  CL_FastDeviceReplacementBaseFile* m_pFirmwareFile;
  std::atomic<int32_t> m_lPingCount{0};
  unsigned char m_aucMACAddress[6] = {};
  SEM_ID m_pSemTransfer;
  bool m_bMACAddressValid = false;
};

// Shell: the slaves' debug lines (module 107, submodule 10).
int FastDeviceReplacementSlaveDebugOn(void);
int FastDeviceReplacementSlaveDebugOff(void);
