#pragma once
// The encoder terminal on the Tolbus (module type 0x8072): three
// incremental channels, two sine/cosine interfaces with A/D converters
// and a UART each, and an incremental output. Three telegram pairs a bus
// cycle (type 2, one data byte, frame numbers 1, 2, 0); receive telegram 1
// carries status register 2, whose low five bits count the terminal's
// telegrams modulo 32.
//
// In every real-time cycle the terminal waits, boundedly, until the
// telegram of this bus cycle has arrived (the counter moved on by the
// Sercos cycle in ms), then checks a warning the terminal reports. The
// encoder objects below its connectors X2 to X4 read its counters and
// reach its registers through the master's service channel.
//
// Supported on hardware type 0 only: elsewhere every bus operation is
// skipped and the real-time wait answers -1106.

#include <cstdint>

#include "GlobalSeams.h"
#include "ObjVerwIdContr.h"
#include "TolbusVQ5.h"
#include "TolbusVQ5Enc1Itf.h"

class CL_TolbusVQ5Enc1 : public CL_TolbusVQ5, public CL_TolbusVQ5Enc1Itf {
 public:
  static constexpr uint32_t kModuleType = 0x8072;
  static constexpr int32_t kOwnTyp = 0x72000000;
  static constexpr int32_t kParAnzahl = 122;
  static constexpr int32_t kTelegrams = 3;
  static constexpr uint8_t kType = 2;
  static constexpr int32_t kLength = 0;
  static constexpr uint16_t kErrorMask = 0xB0;
  static constexpr uint16_t kPowerBit = 0x100;
  static constexpr double kRegisterTimeOutUs = 200.0;
  // Real-time wait: the first synchronised cycle's wait from the cycle
  // start, the limit of a wait for the counter, a warning's re-reads.
  static constexpr int32_t kFirstWaitUs = 200;
  static constexpr int32_t kMaxWaitUs = 199;
  static constexpr int32_t kWarningWaitUs = 40;
  static constexpr int32_t kCounterMask = 31;
  static constexpr int32_t kCounterModulo = 32;
  // Answers of the real-time wait.
  static constexpr int32_t kErrNotReal = -1106;
  static constexpr int32_t kErrMissing = -1108;
  static constexpr int32_t kErrNotActive = -1156;
  // The controller object's configuration error (271).
  static constexpr unsigned kControllerFpgaError = 15;
  static constexpr int kCodeFpgaNotSupported = 271;
  // Parameter ids below type byte 0x72.
  static constexpr int kParEncPowerSupply = 0x0C;
  static constexpr int kParTelCounter = 0x0D;
  static constexpr int kParStatus1 = 0x0E;
  static constexpr int kParStatus2 = 0x0F;
  static constexpr int kParWaitTime = 0x10;
  static constexpr int kParWaitDiff = 0x11;
  static constexpr int kParStatus3 = 0x12;
  static constexpr int32_t own(int lId) { return kOwnTyp | lId; }

  explicit CL_TolbusVQ5Enc1(S_LogicalAddress stLogAdr);
  ~CL_TolbusVQ5Enc1() override;
  CL_TolbusVQ5Enc1(const CL_TolbusVQ5Enc1&) = delete;
  CL_TolbusVQ5Enc1& operator=(const CL_TolbusVQ5Enc1&) = delete;

  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetParFirst() override;
  void Cycle() override {}
  void Show() override;

  // The terminal base's steps.
  int32_t TolbusInit() override;
  int32_t ConfigureModul() override;
  bool TestIsRealBusAddr() override;
  bool AnalyzeVQ5Error() override;
  void SetVQModuleTransmitReceiveRegister() override;
  void SetDiag(S_DiagMessage* pMsg) override;
  using CL_TolbusVQ5::SetDiag;
  void ResetDiag() override;
  void DisableRealtime() override;

  // The write method of "EncPowerSupply".
  int32_t SchreibeParEncPowerSupply(void* pBuffer);

  // What the encoder objects use.
  int32_t GetState() override { return m_lState; }
  int32_t GetBusAddr() override { return m_lBusAddr; }
  bool HasMaster() override { return GetMaster() != nullptr; }
  int32_t GetMasterBusState() override;
  CL_ErrorController* GetErrorController() override { return m_pErrorControllerVq5Main; }
  bool GetTolbusActiv() override { return m_bTolbusActiv; }
  bool IsModuleActiv() override { return CL_TolbusVQ5Config::IsModuleActiv(); }
  // This cycle's telegram arrived: the last wait compared the counter and
  // found it, and the terminal runs.
  bool GetRealtimeDataReceived() override { return m_bWaitInADValueActiv && m_bTolbusActiv; }
  int32_t WaitOnRealtimeDataReceivied() override;
  void VerifyRealtimeData() override;
  volatile uint16_t* GetEnc1IncCounterRef(int32_t n) override { return CL_TolbusProtocol::GetEnc1IncCounterRef(n); }
  uint16_t GetEnc1IncCounter(int32_t n) override { return CL_TolbusProtocol::GetEnc1IncCounter(n); }
  void GetEnc1SinCosAdwReg(int32_t n, uint8_t* pucSin, uint8_t* pucCos) override;
  void SetEnc1IncOutFrequency(uint16_t uwFreq) override { CL_TolbusProtocol::SetEnc1IncOutFrequency(uwFreq); }
  // Service-channel transactions on this terminal; -1 without master or
  // off hardware type 0.
  int32_t GetEnc1StatusReg1(uint8_t* pucStatus, uint32_t ulTimeoutUs) override;
  int32_t GetEnc1ContrRegIncInIncOutSave(uint16_t* puwContr, uint32_t ulTimeoutUs) override;
  int32_t ResetEnc1ContrRegIncInIncOut(uint16_t uwBits, uint16_t uwMask, uint32_t ulTimeoutUs) override;
  int32_t SetEnc1ContrRegZeroTrackContr(uint8_t ucBits, uint8_t ucMask, uint32_t ulTimeoutUs) override;
  int32_t SetEnc1ContrRegPosGathering(uint8_t ucValue, uint32_t ulTimeoutUs) override;
  int32_t SetEnc1IncOutIncPerRev(uint16_t uwIncPerRev, uint32_t ulTimeoutUs) override;
  int32_t SetEnc1IncOutDivider(uint8_t ucDivider, uint32_t ulTimeoutUs) override;
  int32_t GetEnc1UartPkData(int32_t n, uint8_t* pucByte, uint32_t ulTimeoutUs) override;
  int32_t SetEnc1UartPkData(uint8_t ucByte, int32_t n, uint8_t* pucLineStatus, uint32_t ulTimeoutUs) override;
  int32_t GetEnc1UartPkGetLineStatus(int32_t n, uint8_t* pucLineStatus, uint32_t ulTimeoutUs) override;

  // The cycle's start on the time-stamp counter (its low 32 bits), and the
  // Sercos III master core's cycle timer in ns (0 while its core is not
  // initialised); set by the modules of the cycle and the master, null
  // without them.
  static uint32_t (*m_pfnCycleStartClock)();
  static uint32_t (*m_pfnSercosCycleTimerNs)();
  // The time-stamp counter and its nanoseconds a count: the processor's,
  // a test may put its own in place.
  static uint32_t (*m_pfnClock)();
  static double (*m_pfnNsPerClock)();

  uint8_t m_ucLastCycleCounter = 0;
  uint16_t m_uwWaitTimeStamp = 0;
  int32_t m_lWaitDiff = 0;
  uint8_t m_iecboolPowerSup = 0;
  bool m_bTolbusFpgaCompatible = false;
  bool m_bFirstTolbusActiv = true;
  bool m_bWaitInADValueActiv = false;
  bool m_bLastTolbusActiv = false;

 private:
  // The terminal's own parameters, under its own type byte (the base's
  // go under the generic one).
  void RegisterOwnParameter();
  // A real bus address, the master, hardware type 0.
  bool CanTalk() { return TestIsRealBusAddr() && GetMaster() != nullptr && m_bTolbusFpgaCompatible; }
  // The microseconds since a count of the time-stamp counter.
  static int32_t UsSince(uint32_t ulStart);
  // Busy-waits lUs re-reading status register 2.
  void SpinReadingStatus2(int32_t lUs);

  // The last wait lost the telegram and cleared m_bTolbusActiv itself:
  // the next cycle takes the terminal up again and re-synchronises.
  bool m_bLostTelegram = false;
};

// The encoder terminals. No start-up step creates it: the terminals are
// found through the I/O configuration.
class CL_TolbusVQ5Enc1Contr : public CL_ObjVerwIdContr, public CL_TolbusVQ5ContrStatic {
 public:
  CL_TolbusVQ5Enc1Contr(int32_t lMaxAnzahl);
  ~CL_TolbusVQ5Enc1Contr() override;
  CL_TolbusVQ5Enc1Contr(const CL_TolbusVQ5Enc1Contr&) = delete;
  CL_TolbusVQ5Enc1Contr& operator=(const CL_TolbusVQ5Enc1Contr&) = delete;

  // With 0: some terminal is real; with the packed address of a bus
  // master (type byte 0x53): some terminal of that master is; false for
  // any other address.
  bool GetRealBusAddrExist(int32_t lMasterLogAdr);
  // The member function on the terminal of the address (nothing when
  // there is none), with 0 on every terminal.
  void CallAllorLogAdrTolbusVQ5Enc1(void (CL_TolbusVQ5Enc1::*pfn)(), int32_t lLogAdr);
  CL_TolbusVQ5Enc1* Terminal(int lIndex) const;
};

extern CL_TolbusVQ5Enc1Contr* g_pTolbusVQ5Enc1Contr;
