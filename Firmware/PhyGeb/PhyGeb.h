#pragma once
// A physical encoder (type P_ENC, 0x0C): one sine/cosine encoder with a
// serial parameter channel on the board's master-encoder input or on a
// channel of an encoder terminal. It joins the absolute position read
// over the channel with the increments its register access samples every
// real-time cycle into one position in user units, and publishes the
// filtered distance moved per cycle as a 24.8 increment word (2^19
// increments a revolution) that logical and sum encoders follow.

#include <cstdint>

#include "DiagProperties.h"
#include "Kel7ObjMitPar.h"
#include "PhyGebJob.h"

class CL_EncFilter;
class CL_ErrorController;
class CL_Kel7Par;
class CL_ObjVerwParNameContr;
class CL_PhyGebMemory;
class CL_PhyGebProtocol;
class CL_Quorvane;
class CL_TolbusVQ5Enc1Itf;
struct S_DiagMessage;

// The framework object with its own table of parameter names: made by its
// device component without a type controller, it needs the table before
// the diagnosis properties register their parameters in it.
class CL_PhyGebObjMitPar : public CL_Kel7ObjMitPar {
 public:
  CL_PhyGebObjMitPar(S_LogicalAddress stLogAdr, int32_t lParAnzahl);
  ~CL_PhyGebObjMitPar() override;
  CL_PhyGebObjMitPar(const CL_PhyGebObjMitPar&) = delete;
  CL_PhyGebObjMitPar& operator=(const CL_PhyGebObjMitPar&) = delete;

 private:
  CL_ObjVerwParNameContr* m_pOwnNameContr = nullptr;
};

class CL_PhyGeb : public CL_PhyGebObjMitPar, public CL_DiagProperties {
 public:
  static constexpr int32_t kTyp = 0x0C000000;
  static constexpr int32_t kParAnzahl = 124;
  static constexpr uint32_t kModuleType = 0x800C;
  static constexpr int kDebugModule = 17;

  explicit CL_PhyGeb(S_LogicalAddress stLogAdr);
  ~CL_PhyGeb() override;
  CL_PhyGeb(const CL_PhyGeb&) = delete;
  CL_PhyGeb& operator=(const CL_PhyGeb&) = delete;

  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetPar() override;
  void Cycle() override;
  void SetDiagCodeToChildren(int lDiagCode) override;
  void Show() override;
  void ResetDiag() override;
  using CL_DiagProperties::SetDiag;
  void SetDiag(S_DiagMessage* pMsg) override;

  // Start-up.
  bool InitPhyGebMemory();
  bool InitSerialData();
  void ResetDiagVez2();
  void AsyncResetDiag();
  void ProcessPowerStatusADConverterStatus();

  // Positions and velocity in user units.
  double GetEncoderPosition() const;
  double GetInitialPosition() const;
  double GetVelocity() const;
  double TransformVelocityToUnits(int32_t lWord) const;
  uint32_t ReducePosToResolution(uint32_t ulPos) const { return ulPos & mc_ulRevolutionMask19Bit; }
  uint32_t MirrorPosToResolution(uint32_t ulPos) const;
  // The decrease of the increment word per cycle that a deceleration gives.
  int32_t DecelerationStep(float fDeceleration) const;

  void Reset();
  void SetEnable(bool bOn);
  void SetDirection(bool bForward);
  int32_t SetParSignalQualityLimit(void* pBuffer);
  int32_t SetErrorDeceleration(void* pBuffer);
  void CalcEncPara(bool bReport);
  bool GetZeroTrackDetected();

  // Queues a write of the user position p (refused: false, nothing queued,
  // outside 0 to the range end or not a number).
  bool StartWritePosition(double dPosition);

  // The IEC operations of the job server.
  uint8_t PhyEncGetCmdState2() const { return m_sJob.m_ucCmdState; }
  bool PhyEncGetType();
  bool PhyEncResetEncoder2();
  bool PhyEncGetErrorMessage(uint8_t* pucAnswer);
  bool PhyEncGetPosition2();
  bool PhyEncSetPosition2(double dPosition);

  static constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

  CL_PhyGebProtocol* GetSerial() const { return m_pSerial; }
  CL_PhyGebJob& GetJob() { return m_sJob; }
  CL_EncFilter* GetFilter() const { return m_pFilter; }
  CL_ErrorController* GetErrorController() const { return m_pErrorController; }
  int32_t* GetVelocityRef() { return &m_lVelocity24p8; }
  uint32_t InitialPosition() const;

  // Flags are bytes: the framework's boolean parameters read and write one.
  uint8_t m_bEnable = 1;
  uint8_t m_bDirection = 1;
  uint8_t m_bCheckOff = 0;
  int32_t m_lEncoderType = 0;
  int32_t m_lPositionRightShiftTo19Bit = 1;
  int32_t m_lSerialPositionRightShiftTo19Bit = -4;
  uint32_t m_ulRevolutionEnc = 1;
  uint32_t mc_ulSinCosPeriodPerRevoEnc = 1024;
  uint32_t mc_ulInkrPerRevoEnc = 32768;
  uint32_t mc_ulInkrProUmdr = 1024 << 10;
  uint32_t mc_ulInkrProUmdr19Bit = 1 << 19;
  double mc_dUmdrProInkr = 0.0;
  double mc_dUmdrProInkr19Bit = 1.0 / (1 << 19);
  double mc_dFactorVelocity24_8 = 0.0;
  uint32_t mc_ulRevolutionMask19Bit = (1u << 19) - 1;
  float m_rFeedConstant = 360.0f;
  float m_rErrorDeceleration = 0.0f;
  int32_t m_lEncoderPositionInkr19Bit = 0;
  int32_t m_lVelocity24p8 = 0;
  int32_t m_lIncr19Bit = 0;
  uint32_t m_ulPosition = 0;
  uint32_t m_ulLastPosition = 0;
  uint8_t m_bWaitForResetDiag = 0;
  uint8_t m_bSinCosDetectError = 0;
  uint8_t m_bADConvErrorAndTolbusError = 0;
  // Registered as the Int32 FirstCycle: the bytes above the flag stay 0.
  union {
    uint8_t m_bFirstCycle;
    int32_t m_lFirstCycleWord = 0;
  };
  uint8_t m_bHwDetected = 0;
  volatile uint8_t b_bInitReady = 1;
  CL_Quorvane* m_pQuorvane = nullptr;
  CL_TolbusVQ5Enc1Itf* m_pTolbusVQ5Enc1 = nullptr;
  int32_t m_lEnc1Number = 0;
  int32_t m_lSignalQualityLimit = 50;
  int32_t m_lSignalQualityMinLimitInternal = 0;
  int32_t m_lSignalQualityMaxLimitInternal = 0;
  int32_t m_lADWValueMin = 0;
  int32_t m_lADWValueMax = 255;
  volatile int32_t m_lState = 0;
  CL_PhyGebProtocol* m_pSerial = nullptr;
  CL_PhyGebMemory* m_pPhyGebMemory = nullptr;
  // The parent was neither the board's nor a terminal's connector: the
  // object is kept without hardware.
  uint8_t m_bWrongParent = 0;
  volatile uint8_t m_bAsyncRunning = 0;

  // Physical encoders bound to the controller board's connector.
  static int32_t m_slEncCountOnQuorvaneCon;

 private:
  void InitObjPars();
  void Coast(bool bSync);
  void RedetectAfterReset();
  void ZeroTrackRebase(bool& rbValid);
  uint32_t ScaleHw(int32_t lRaw) const;
  void Report(int lCode, const char* pcExt = nullptr);
  bool OnRealTerminal() const;

  CL_ErrorController* m_pErrorController = nullptr;
  CL_EncFilter* m_pFilter = nullptr;
  CL_PhyGebJob m_sJob;
  CL_Kel7Par* m_pSignalQualityLimitPar = nullptr;
  CL_Kel7Par* m_pErrorDecelerationPar = nullptr;
};

// The board's first enabled physical encoder and the shell's and the
// system's operations on every one.
class CL_PhyGebContr {
 public:
  CL_PhyGebContr() = delete;
  // The address of the increment word of the encoder at that address; null
  // when there is none.
  static int32_t* GetVelocityRef(S_LogicalAddress stLogAdr);
  static CL_PhyGeb* GetPhyGeb(S_LogicalAddress stLogAdr);
  // By the type and instance bytes of a packed address.
  static CL_PhyGeb* GetPhyGeb(int32_t lLogAdr);
  // The objects cycle one by one through the real-time event.
  static void Cycle() {}
  static void ProcessPowerStatusADConverterStatus();
  static CL_PhyGeb* GetInstFromPcDriveFather();
  // The controller board's encoder: 0 / false without one.
  static int PhyEncGetCmdState();
  static bool PhyEncResetEncoder();
  static bool PhyEncGetPosition();
  static bool PhyEncSetPosition(double dPosition);
  // The job servers' priority; the last result, -1 without any encoder.
  static int SetPriority(int lPriority);
};

extern "C" {
// Shell: the controller board's encoder. The shell passes integers only:
// the position to set is given in whole user units.
int PhyEncGetCmdState(void);
int PhyEncResetEncoder(void);
int PhyEncGetPosition(void);
int PhyEncSetPosition(int lPosition);
// Shell: the job servers' task priority.
int PhyGebSetPriority(int lPriority);
// Shell: every physical encoder's dump.
int PhyGebShow(void);
}
