#pragma once
// The diagnosis of the drive system's power supply: the device's class-1
// and class-2 words (P-0-0501, P-0-0502) become controller messages by the
// tables below; its diagnosis properties live in the supply's parameters
// under type byte 0x87.

#include <cstdint>

#include "SercosDiag.h"

class CL_PSTvr48;

extern const int lZK1PSTvr48ErrTab[32];
extern const int lZK2PSTvr48ErrTab[32];
extern const int lZK3PSTvr48ErrTab[1];

class CL_PSTvr48Diag : public CL_SercosDiag {
 public:
  static constexpr uint16_t kIdnClass1 = 0x8000u | 501u;
  static constexpr uint16_t kIdnClass2 = 0x8000u | 502u;
  static constexpr uint16_t kIdnClass3 = 0x8000u | 503u;
  // The diagnosis properties' parameter numbers.
  enum : int32_t {
    PAR_DIAG_CODE = 0x0001,
    PAR_DIAG_MSG = 0x0003,
    PAR_DIAG_CLASS = 0x00CD,
    PAR_DIAG_SOURCE = 0x00CE,
    PAR_DIAG_EXT_MSG = 0x00CF,
  };
  static constexpr int kDiagMsgLength = 40;
  static constexpr int kDiagExtMsgLength = 15;
  static constexpr int32_t kTypeByte = static_cast<int32_t>(0x87000000u);
  static constexpr int kFilterMask = static_cast<int>(0xFFFF0000u);

  // lLogAdr: the packed address of type byte 0x87 with the supply's
  // instance; its parameters go into pOwner's table.
  CL_PSTvr48Diag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, CL_SercosSlave* pSlave);

  // Remembers the supply and starts the diagnosis task.
  void Init(CL_PSTvr48* pPS);
  void ResetDiagCallback() override;

  CL_PSTvr48* m_pPSTvr48 = nullptr;
};
