#pragma once
// A bus terminal on a Tolbus channel: what every terminal kind shares.
// Its bus address says whether it is real (1 to 99, on the bus) or
// virtual (100 to 199, telegrams in memory); the master of its channel
// (its parent) hands out one of four module slots: the telegram pairs in
// the transmit and receive areas, a configuration and an error word in
// the register area. The terminal is enabled, checked and analysed
// through these words; its error controller reports under its own
// logical address, below the master's controller.
//
// Besides its own logical address {module type, instance, 0} the terminal
// carries the generic terminal address {0x8056, instance, 0}: every
// terminal parameter is registered under type byte 0x56.
//
// CL_TolbusVQ5ContrStatic runs one step over every configured terminal of
// the three kinds, found through the I/O configuration's connectors.

#include <cstdint>

#include "DiagProperties.h"
#include "ErrorController.h"
#include "Kel7ObjMitPar.h"
#include "TolbusProtocol.h"

class CL_Kel7Par;
class CL_TolbusPC;

// 0 not operational, 1 slots assigned / being enabled, 2 the encoder
// terminal's own, 3 active.
enum ENUM_VQ_STATE_States : int32_t {
  VQ_STATE_NOT_OPERATIONAL = 0,
  VQ_STATE_INIT = 1,
  VQ_STATE_SYNC = 2,
  VQ_STATE_OPERATIONAL = 3,
};

// The terminal's configuration word: bit 0 enables the module, bits 4 to
// 7 are the error mask. Null until the slots are assigned; every accessor
// then does nothing or answers false.
class CL_TolbusVQ5Config {
 public:
  static constexpr uint16_t kEnable = 0x01;
  static constexpr uint16_t kErrorMask = 0xF0;

  void SetConfigRef(volatile uint16_t* puw) { m_puwVQ5Config = puw; }
  volatile uint16_t* GetConfigRef() const { return m_puwVQ5Config; }
  void EnableVQ5Module();
  void DisableVQ5Module();
  bool IsModuleActiv() const;
  // ORs (mask AND 0xF0) in; never clears a bit.
  void SetVQ5ErrorMask(uint16_t uwMask);
  uint16_t GetVQ5Config() const;

 protected:
  volatile uint16_t* m_puwVQ5Config = nullptr;
};

// The terminal's error word: bit 0 error, bit 1 warning, bits 4 to 7 the
// kind's own errors (bit 7 the outputs'). Null-safe like the configuration.
class CL_TolbusVQ5Error {
 public:
  static constexpr uint16_t kError = 0x01;
  static constexpr uint16_t kWarning = 0x02;
  static constexpr uint16_t kSpecific = 0xF0;
  static constexpr uint16_t kOutput = 0x80;
  static constexpr uint16_t kDefined = 0x00F3;

  void SetErrorRef(volatile uint16_t* puw) { m_puwVQ5Error = puw; }
  volatile uint16_t* GetErrorRef() const { return m_puwVQ5Error; }
  // The word in its defined bits, 0 without one.
  uint16_t GetVQ5ErrorWord() const;
  bool GetVQ5Error() const { return (GetVQ5ErrorWord() & kError) != 0; }
  uint16_t GetVQ5SpecficError() const { return static_cast<uint16_t>(GetVQ5ErrorWord() & kSpecific); }
  bool GetVQ5OutputError() const { return (GetVQ5ErrorWord() & kOutput) != 0; }
  // Bit 1 alone apart from the kind's own bits.
  static bool GetVQ5Warning(uint16_t uwWord) { return (uwWord & 0xFF0F) == kWarning; }

 protected:
  volatile uint16_t* m_puwVQ5Error = nullptr;
};

// The user errors of a terminal's main controller.
extern const UserError ERROR_JQ_VQ5_MAIN_ERRORS[32];

class CL_TolbusVQ5 : public CL_Kel7ObjMitPar,
                     public CL_TolbusProtocol,
                     public CL_TolbusVQ5Config,
                     public CL_TolbusVQ5Error,
                     public CL_DiagProperties {
 public:
  static constexpr uint32_t kGenericModuleType = 0x8056;
  static constexpr int32_t kTyp = 0x56000000;
  static constexpr int32_t kDefaultBusAddr = 100;
  static constexpr int32_t kMinBusAddr = 1;
  static constexpr int32_t kMaxBusAddr = 199;
  static constexpr int32_t kMaxRealBusAddr = 99;
  static constexpr int32_t kVirtualOffset = 100;
  static constexpr int32_t kTelegramBytes = 32;
  static constexpr int kFailSaveBit = 6;
  static constexpr double kFwTimeOutUs = 8000.0;
  static constexpr unsigned kFwVersionSize = 21;
  static constexpr unsigned kNameSize = 41;
  // Error bits of the main controller.
  static constexpr unsigned kBitType = 0;
  static constexpr unsigned kBitCheck = 1;
  static constexpr unsigned kBitWarning = 2;
  static constexpr unsigned kBitCyclic = 3;
  static constexpr unsigned kBitSync = 4;
  static constexpr unsigned kBitTwice = 5;
  // The controller object's configuration error (271), for a terminal
  // left without slot.
  static constexpr unsigned kControllerConfigError = 15;
  // Parameter ids.
  static constexpr int kParBusAddr = 0x01;
  static constexpr int kParDiagMsg = 0x02;
  static constexpr int kParDiagCode = 0x03;
  static constexpr int kParFailSave = 0x04;
  static constexpr int kParLastModule = 0x05;
  static constexpr int kParFwVersion = 0x0B;
  static constexpr int kParState = 0x14;
  static constexpr int kParName = 0x15;
  static constexpr int kParDiagClass = 0x77;
  static constexpr int kParDiagSource = 0x78;
  static constexpr int kParDiagExtMsg = 0x79;
  static constexpr int kParModulStatus = 0x7A;
  static constexpr int32_t par(int lId) { return kTyp | lId; }

  // lMaxTel telegram pairs a bus cycle; lLogAdr the packed own address.
  // The diagnosis properties are keyed to the generic address, or with
  // bDiagOwnAddress to the own one.
  CL_TolbusVQ5(S_LogicalAddress stLogAdr, int32_t lParAnzahl, int32_t lMaxTel, int32_t lLogAdr,
               bool bDiagOwnAddress = false);
  ~CL_TolbusVQ5() override;
  CL_TolbusVQ5(const CL_TolbusVQ5&) = delete;
  CL_TolbusVQ5& operator=(const CL_TolbusVQ5&) = delete;

  virtual int32_t TolbusInit() = 0;
  virtual int32_t TolbusInitBeforeJqStart();
  virtual int32_t ConfigureModul() = 0;
  virtual void ShowTolbusVQ5Contr() {}
  virtual bool TestIsRealBusAddr();
  // True when the terminal is real and was analysed.
  virtual bool AnalyzeVQ5Error() = 0;
  virtual void SetVQModuleTransmitReceiveRegister();
  void SetDiag(S_DiagMessage* pMsg) override;
  using CL_DiagProperties::SetDiag;
  void ResetDiagEnd() override;
  void ResetDiag() override;
  // The controller's reset stops the terminal's real-time processing.
  virtual void DisableRealtime() { m_bTolbusActiv = false; }

  int32_t InitAfterSetFatherObject() override;
  void Show() override;
  void RegisterBaseParameter() override;

  ENUM_VQ_STATE_States GetState() const { return static_cast<ENUM_VQ_STATE_States>(m_lState); }
  void SetState(ENUM_VQ_STATE_States e) { m_lState = e; }
  int32_t GetBusAddr() const { return m_lBusAddr; }
  static int GetFailSafeBitNumber() { return kFailSaveBit; }
  volatile uint16_t* GetFailSafeRef();
  // Real terminals only; both answer 0.
  int32_t ReSetParAddr(int lLogAdr, void* pAddr);
  int32_t ReSetBitNumber(int lLogAdr, int lBit);
  static void BZero16Bit(void* pData, int32_t lBytes);
  uint16_t GetVQ5ModuleState(int32_t lBusAddr) const;
  bool GetSingleTolbusError(bool bForce);
  CL_ErrorController* GetFatherErrorControllerRef() const;
  CL_ErrorController* GetErrorControllerVq5Main() const { return m_pErrorControllerVq5Main; }
  // The master of this terminal's channel: its parent, null without one.
  CL_TolbusPC* GetMaster() const;
  void SetModuleTransmitReceiveRef(volatile uint16_t* puwConfig, volatile uint16_t* puwError,
                                   QUORVANE_P_C_FPGA_TOLBUS_DATA_tag** ppTransmit,
                                   QUORVANE_P_C_FPGA_TOLBUS_DATA_tag** ppReceive);
  void ConfigureVQ5(uint8_t ucDestination, uint8_t ucType, int32_t lLength);
  bool CheckVq5Type(int16_t* pwReceivedType);
  void CheckLastModule();
  bool CheckModule();
  bool AnalyzeErrorOrWarning(uint8_t ucStatus, int32_t lBusAddr, unsigned ulErrorBit);
  void SetActiveBit();
  int32_t GetFwVersion();
  // The write method of FailSave.
  int32_t SetFailSavePar(void* pBuffer);
  const char* GetFwVersionText() const { return m_acFwVersion; }
  bool IsTolbusActiv() const { return m_bTolbusActiv; }
  // The refusal of a terminal that shares its bus address with another on
  // the same channel: no slot, state 0, reported once.
  void RefuseDuplicate();

  int32_t m_lBusAddr = kDefaultBusAddr;
  int32_t m_lModulIndex = -1;
  int32_t m_lMaxRealBusAddress = 0;
  CL_Kel7Par* m_pFailSave = nullptr;
  CL_Kel7Par* m_pLastModule = nullptr;
  CL_Kel7Par* m_pKel7StringParFW_Version = nullptr;
  char m_acFwVersion[kFwVersionSize] = "virtual";
  CL_ErrorController* m_pErrorControllerVq5Main = nullptr;
  bool m_bSetActiveBitNecessary = true;
  uint16_t m_uwVQ5ModuleStatus = 0;
  int32_t m_lState = VQ_STATE_NOT_OPERATIONAL;
  bool m_bTolbusActiv = false;
  uint16_t m_wVQ5OutputStatus = 0;

 protected:
  // Runs the base steps of the start: enable, module check, fail-safe.
  void TolbusInitBase();
  // The base's cyclic analysis; false for a terminal that is not real.
  bool AnalyzeVQ5ErrorBase();
  // The base's handling of the master's 246.
  void SetDiagBase(S_DiagMessage* pMsg);
  // Moves a bit parameter onto a word of the slot: reads it, rebinds it
  // (real terminals only) and writes the value again.
  void MoveBitPar(int lId, volatile uint16_t* puwWord, int lBit);
  // The object's own table of parameter names, there before the
  // diagnosis properties register theirs.
  static CL_Kel7ObjMitPar* OwnNameTable(CL_Kel7ObjMitPar* p, int32_t lParAnzahl);

 private:
  void FreeVirtual();

  int32_t m_lMaxTel;
  bool m_bVirtualOwned = false;
  bool m_bFailSaveMoved = false;
  bool m_bDuplicate = false;
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* m_apVirtualTransmit[kMaxTelegrams] = {};
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* m_apVirtualReceive[kMaxTelegrams] = {};
  uint16_t* m_puwVirtualConfig = nullptr;
  uint16_t* m_puwVirtualError = nullptr;
};

// The module types of the terminals, in the order every static step
// visits them.
extern const uint32_t g_arrTolbusVq5ConnectorTypes[3];

class CL_TolbusVQ5ContrStatic {
 public:
  static constexpr uint32_t kEncoderType = 0x8072;

  static void SetVQModuleTransmitReceiveRegisterS();
  static void ConfigureModuleS();
  static void TolbusInitBeforeJqStartS();
  static void TolbusInitS();
  static void AnalyzeVQ5ErrorS();
  static bool GetRealBusAddrExistS();
  static void Disable();
  static void ShowTolbusVQ5ContrS();
  // Every configured terminal of the three types, in table order.
  template <class F>
  static void ForEach(F&& f);
  // Every configured terminal of one module type.
  static int Collect(uint32_t ulModuleType, CL_TolbusVQ5** ppOut, int lMax);

  // The evaluations after all terminals: the incremental inputs' track
  // and power status, the physical encoders' power and converter status;
  // set where the terminals join the device components.
  static void (*m_pfnProcessTrackPowerStatusVq5)();
  static void (*m_pfnProcessPowerStatusADConverterStatus)();
  // A test's own list of terminals in place of the I/O configuration's
  // (null: the configuration's).
  static int (*m_pfnCollect)(uint32_t ulModuleType, CL_TolbusVQ5** ppOut, int lMax);
};

template <class F>
void CL_TolbusVQ5ContrStatic::ForEach(F&& f) {
  constexpr int kMax = 64;
  for (uint32_t ulType : g_arrTolbusVq5ConnectorTypes) {
    CL_TolbusVQ5* ap[kMax];
    const int n = Collect(ulType, ap, kMax);
    for (int i = 0; i < n; ++i) f(ap[i]);
  }
}

extern "C" {
// Shell: every terminal of the three types.
int ShowAllVq5Contr(void);
}
