#pragma once
// The device work of one replacement run, in the phase-0 part: one job
// task per slave, every slave's firmware transfer, the reset telegrams
// that restart all devices at once, 15 s, every slave's wait for its
// device, the end of the jobs. It tells whether it ran and succeeded.

#include <cstdint>
#include <utility>
#include <vector>

#include "FastDeviceReplacementSlave.h"
#include "FastDeviceReplacementUtility.h"

class CL_FastDeviceReplacementExchange {
 public:
  static constexpr uint16_t kResetPort = 35021;
  static constexpr uint32_t kResetMagic = 0x25418750;
  static constexpr uint32_t kHeaderBytes = 14;
  static constexpr uint32_t kMacBytes = 6;
  static constexpr uint32_t kMacsPerTelegram = 85;
  static constexpr uint16_t kJobPriority = 254;
  static constexpr uint32_t kJobPeriodMs = 10;
  static constexpr int32_t kJobStack = 10000;
  static constexpr int kRestartWaitS = 15;
  static constexpr int kPollTicks = 100;

  CL_FastDeviceReplacementExchange();
  virtual ~CL_FastDeviceReplacementExchange();
  CL_FastDeviceReplacementExchange(const CL_FastDeviceReplacementExchange&) = delete;
  CL_FastDeviceReplacementExchange& operator=(const CL_FastDeviceReplacementExchange&) = delete;

  // The whole run over the slaves (not owned); error 10 thrown without
  // the controller object. True once it ran.
  bool OnPhase0(std::vector<CL_FastDeviceReplacementSlave*> vecSlaves);
  bool GetSuccess() const { return m_bSuccess; }

  // The reset telegrams.
  static void convertUINT32ToINT8ArrLSB(uint32_t ulValue, char* pcBuffer);
  static void convertUINT16ToINT8ArrLSB(uint16_t uwValue, char* pcBuffer);
  static uint32_t writeHeaderToBuffer(uint16_t uwCount, char* pcBuffer);
  // One entry (length only) per telegram for the n slaves whose transfer
  // did not fail: n / 85 of 524 bytes, then one of 14 + 6 x (n mod 85).
  void getBufferLen(std::vector<CL_FastDeviceReplacementUtility::S_UDPSendBuffer>& vecBuffers) const;
  // Header and MACs into each allocated buffer; error 15 for a missing
  // buffer or a slave without MAC bytes.
  void getSendBuffers(std::vector<CL_FastDeviceReplacementUtility::S_UDPSendBuffer>* pvecBuffers) const;
  // The bus network's broadcast address, first octet in the low byte;
  // error 15 without master, 23 when it cannot be worked out.
  static uint32_t getBroadcastAddress();

  // For tests: the slaves of the run.
  void SetSlaves(std::vector<CL_FastDeviceReplacementSlave*> vecSlaves) { m_vecSlaves = std::move(vecSlaves); }
  const std::vector<int32_t>& GetJobIds() const { return m_vecJobIds; }
  // True when every slave's error is 0.
  bool errorsDetected() const;

 private:
  void startTasks();
  bool download();
  bool reset();
  void cleanup();
  void setNewJobForSlave(CL_FastDeviceReplacementSlave::E_FDR_SLAVE_JOB eJob);
  void waitForSlaveState(CL_FastDeviceReplacementSlave::E_FDR_D1_SLAVE_STATE eState);
  // The slaves the reset telegrams name, in list order.
  std::vector<CL_FastDeviceReplacementSlave*> slavesToRestart() const;

  bool m_bExecuted = false;
  bool m_bSuccess = true;
  std::vector<int32_t> m_vecJobIds;
  std::vector<CL_FastDeviceReplacementSlave*> m_vecSlaves;
};

// Shell: the exchange's debug lines (module 107, submodule 11).
int FastDeviceReplacementExchangeDebugOn(void);
int FastDeviceReplacementExchangeDebugOff(void);
