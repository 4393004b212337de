#pragma once
// An input group of a digital terminal: "VQING" (type byte 0x2D, below a
// 0x802B terminal) or "VQMING" (0x2F, below a 0x802C terminal, whose
// inputs are touch probes). Its parameters lie in the input-group table
// (type byte 0x46); Bit0_15 is the terminal's whole input word in the
// receive telegram (input b = bit b).

#include <cstdint>

#include "IOGBase.h"

class CL_Kel7Uint16Par;
class CL_TolbusVq5Dio;

class CL_Tb6InG : public CL_IOGInGrp {
 public:
  static constexpr int32_t kParBit0_15 = 3;
  static constexpr int32_t kParAnzahl = 19;

  // lLogAdr is the group's own address (0x2D or 0x2F); the parameters
  // register under 0x46.
  CL_Tb6InG(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  ~CL_Tb6InG() override;
  CL_Tb6InG(const CL_Tb6InG&) = delete;
  CL_Tb6InG& operator=(const CL_Tb6InG&) = delete;

  void RegisterBaseParameter() override;
  // Binds Bit0_15 to the terminal's input word; both arguments are
  // ignored. Without terminal or receive telegram Bit0_15 keeps its own
  // storage and the missing link is reported once (307); -1 then.
  int32_t Init(int32_t lModule, int32_t lBit);
  CL_TolbusVq5Dio* GetTolbusVq5Dio() const;
  // The input word of the terminal, null without terminal or telegram.
  volatile uint16_t* GetInPutBit015Ref() const;
  // The terminal's bus address, -1 without a terminal.
  int32_t GetBusAddr() const;
  bool IsBound() const { return m_bBound; }
  void Show() override;
  void ShowTb6Ing();

  CL_Kel7Uint16Par* m_pBit0_15 = nullptr;

 private:
  int32_t Unbound(const char* pcLink);

  bool m_bBound = false;
  bool m_bUnboundReported = false;
};
