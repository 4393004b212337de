#pragma once
// One digital input of a digital terminal (type byte 0x32, "VQIN"): its
// Value is bit b of the input word in the terminal's receive telegram,
// which the FPGA refreshes every bus cycle, so a read returns the state
// of the last bus cycle and nothing is copied. Object number k is input
// (k - 1) mod 16 of the terminal its parent group hangs below.

#include <cstdint>

#include "IOGBase.h"

class CL_Kel7Bit16Par;
class CL_Tb6InG;

class CL_Tb6In : public CL_IOGIn {
 public:
  static constexpr int32_t kTyp = 0x32000000;
  static constexpr int32_t kParAnzahl = 25;
  static constexpr int32_t kParValue = 1;

  CL_Tb6In(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  ~CL_Tb6In() override;
  CL_Tb6In(const CL_Tb6In&) = delete;
  CL_Tb6In& operator=(const CL_Tb6In&) = delete;

  void RegisterBaseParameter() override;
  // Binds Value to bit lBit of the terminal's input word (the module is
  // the terminal's, which the parent chain names). Without group,
  // terminal or receive telegram Value keeps its own storage and the
  // missing link is reported once (307); -1 then, else 0.
  int32_t Init(int32_t lModule, int32_t lBit);
  CL_Tb6InG* GetTb6InG() const;
  // The terminal's bus address through the group; -1 without a group or
  // terminal.
  int32_t GetBusAddr() const;
  bool IsBound() const { return m_bBound; }
  void Show() override;

  CL_Kel7Bit16Par* m_pValue = nullptr;

 private:
  int32_t Unbound(const char* pcLink);

  bool m_bBound = false;
  bool m_bUnboundReported = false;
};
