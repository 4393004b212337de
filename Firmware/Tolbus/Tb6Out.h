#pragma once
// One output of a digital terminal (type byte 0x31, "VQOUT"): Value is
// bit b of the output word in the terminal's transmit telegram, so a
// write reaches the bus with the next bus cycle. The output's diagnosis:
// an output the terminal flags in its output status word is reported as
// open load or overload (272) on the output's own error controller,
// ranked below the terminal's power-fail message of its group of eight,
// while EnableDiagMsg (bit b of the group's DiagMask) lets it; Status
// shows the output's fault state until four fault-free evaluations.

#include <cstdint>

#include "DiagProperties.h"
#include "ErrorController.h"
#include "Kel7NumPar.h"
#include "Kel7ObjMitPar.h"

class CL_Kel7Bit16Par;
class CL_Tb6Out;
class CL_Tb6OutG;
class CL_TolbusVq5Dio;

extern const UserError ERROR_TB6_VQDIO_OUTPUT_ERRORS[32];

// Status: reads the output's fault state.
class CL_Tb6OutParStatus : public CL_Kel7Int32Par {
 public:
  CL_Tb6OutParStatus(int32_t lLogAdr, CL_Tb6Out* pOut);
  int32_t ReadStatusPar(void* pBuffer);
  // The output word of the output's terminal, its output status word
  // and its module status; null / 0 without the chain.
  volatile uint16_t* GetTolbusOutPutRef();
  uint16_t GetTolbusOutStateRef();
  uint16_t GetTolbusGetVQ5ModuleState();

 private:
  CL_Tb6Out* m_pOut;
};

class CL_Tb6Out : public CL_Kel7ObjMitPar, public CL_DiagProperties {
 public:
  static constexpr int32_t kTyp = 0x31000000;
  static constexpr int32_t kParAnzahl = 7;
  static constexpr int32_t kParValue = 1;
  static constexpr int32_t kParStatus = 2;
  static constexpr int32_t kParEnableDiagMsg = 3;
  static constexpr int32_t kParName = 7;
  static constexpr unsigned kBitOpenLoad = 0;
  static constexpr unsigned kBitOverload = 1;
  static constexpr unsigned kBitChain = 2;
  // Fault-free evaluations a reported state stays visible.
  static constexpr int32_t kAgeing = 3;

  CL_Tb6Out(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  ~CL_Tb6Out() override;
  CL_Tb6Out(const CL_Tb6Out&) = delete;
  CL_Tb6Out& operator=(const CL_Tb6Out&) = delete;

  void RegisterBaseParameter() override;
  // Binds Value to bit lBit of the terminal's output word and
  // EnableDiagMsg to bit lBit of the group's DiagMask; without them each
  // keeps its own storage.
  int32_t Init(int32_t lModule, int32_t lBit);
  // One diagnosis evaluation; bTerminalError: the board reported a
  // terminal error.
  void AnalyzeTolbusOutputState(bool bTerminalError);
  void ResetDiag() override;
  CL_Tb6OutG* GetTb6OutG() const;
  CL_TolbusVq5Dio* GetTolbusVq5Dio() const;
  // The terminal's bus address, -1 when the chain is broken.
  int32_t GetBusAddr() const;
  volatile uint16_t* GetTolbusOutPutRef(int32_t lModule) const;
  uint16_t* GetTolbusOutMaskRef(int32_t lModule) const;
  // The point of the output on its terminal, (number - 1) mod 16.
  int32_t GetBit() const { return (static_cast<int32_t>(static_cast<uint32_t>(GibLogAdr()) >> 16 & 0xFF) + 15) % 16; }
  void Show() override;

  CL_ErrorController* m_pErrorControllerOut = nullptr;
  CL_Kel7Bit16Par* m_pValue = nullptr;
  CL_Kel7Bit16Par* m_pEnableDiagMsg = nullptr;
  CL_Tb6OutParStatus* m_pStatus = nullptr;
  int32_t m_VqOutState = 0;
  int32_t m_lNoModuleErrorCount = 0;
};
