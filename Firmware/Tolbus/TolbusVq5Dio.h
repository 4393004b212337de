#pragma once
// The digital I/O terminal on the Tolbus (module types 0x802B, plain
// inputs, and 0x802C, touch-probe inputs): 16 outputs and 16 inputs in one
// telegram pair a bus cycle, power-fail diagnosis of its two groups of
// eight points, and the output fault state its output objects read.
//
// Transmit telegram: type 1, length field 1, data word 0 the outputs.
// Receive telegram: data byte 0 the module status (bit 0 last module, bit
// 7 an output fault, with bit 1 an overload, else an open load), bytes 1
// and 2 the output status word, bytes 3 and 4 the inputs.

#include <cstdint>

#include "TolbusVQ5.h"

extern const UserError ERROR_TB6_VQDIO_POWERFAIL0_7_ERRORS[32];
extern const UserError ERROR_TB6_VQDIO_POWERFAIL8_15_ERRORS[32];

class CL_TolbusVq5Dio : public CL_TolbusVQ5 {
 public:
  static constexpr int32_t kParAnzahl = 122;
  static constexpr int32_t kTelegrams = 1;
  static constexpr uint8_t kType = 1;
  static constexpr int32_t kLength = 1;
  static constexpr int kParDiagPF0_7Enable = 0x06;
  static constexpr int kParDiagPF8_15Enable = 0x07;
  static constexpr int kBitPF0_7 = 4;
  static constexpr int kBitPF8_15 = 5;
  static constexpr uint32_t kOutputModuleType = 0x8031;
  // m_VqOutState.
  static constexpr int32_t kOutNone = 0;
  static constexpr int32_t kOutOpenLoad = 1;
  static constexpr int32_t kOutOverload = 2;

  explicit CL_TolbusVq5Dio(S_LogicalAddress stLogAdr);
  ~CL_TolbusVq5Dio() override;
  CL_TolbusVq5Dio(const CL_TolbusVq5Dio&) = delete;
  CL_TolbusVq5Dio& operator=(const CL_TolbusVq5Dio&) = delete;

  void RegisterBaseParameter() override;
  int32_t TolbusInit() override;
  int32_t ConfigureModul() override;
  bool AnalyzeVQ5Error() override;
  void SetDiag(S_DiagMessage* pMsg) override;
  using CL_TolbusVQ5::SetDiag;
  void ResetDiag() override;

  // The output word in the transmit telegram, the input word in the
  // receive telegram; null without the telegram.
  volatile uint16_t* GetVqDioOutPutRef();
  volatile uint8_t* GetVqDioInputRef();
  // The power-fail controller of the point's group of eight; null for a
  // point outside 0 to 15.
  CL_ErrorController* GetErrorControllerVqDioPowFailRef(int32_t lPoint) const;
  volatile uint16_t* GetDiagEnPowerFail07Ref() { return GetConfigRef(); }
  volatile uint16_t* GetDiagEnPowerFail815Ref() { return GetConfigRef(); }
  static int GetDiagEnPowerFail07BitNumber() { return kBitPF0_7; }
  static int GetDiagEnPowerFail815BitNumber() { return kBitPF8_15; }
  void RegisterErrorController();
  void SwitchParameterAddress();
  void AnalyzePowerFailure(uint8_t ucModuleStatus);
  void ShowVqDio();

  CL_ErrorController* m_pErrorControllerVqDioPowFail07 = nullptr;
  CL_ErrorController* m_pErrorControllerVqDioPowFail815 = nullptr;
  CL_Kel7Par* m_pDiagPF0_7Enable = nullptr;
  CL_Kel7Par* m_pDiagPF8_15Enable = nullptr;
  int32_t m_VqOutState = kOutNone;
};
