#pragma once
// An output group of a digital terminal (type byte 0x2E, "VQOUTG", below
// a 0x802B or 0x802C terminal): Bit0_15 is the terminal's whole output
// word, DiagMask (bit b for output b) which outputs are diagnosed. Cam
// tracks switch the group's bits through its group word.

#include <cstdint>

#include "IOGrpBase.h"
#include "Kel7ObjMitPar.h"

class CL_Kel7Uint16Par;
class CL_TolbusVq5Dio;

class CL_Tb6OutG : public CL_Kel7ObjMitPar, public CL_IOGrpBase {
 public:
  static constexpr int32_t kTyp = 0x2E000000;
  static constexpr int32_t kParAnzahl = 8;
  static constexpr int32_t kParBit0_15 = 3;
  static constexpr int32_t kParDiagMask = 4;
  static constexpr int32_t kParName = 8;
  static constexpr uint32_t kLow2HighDelay = 65;
  static constexpr uint32_t kHigh2LowDelay = 90;
  // The terminal's configuration bit that makes it report output faults.
  static constexpr uint16_t kConfigOutputFaults = 0x80;

  CL_Tb6OutG(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr);
  ~CL_Tb6OutG() override;
  CL_Tb6OutG(const CL_Tb6OutG&) = delete;
  CL_Tb6OutG& operator=(const CL_Tb6OutG&) = delete;

  void RegisterBaseParameter() override;
  // Binds Bit0_15 to the terminal's output word, applies DiagMask again
  // and sets the switching delays; both arguments are ignored.
  int32_t Init(int32_t lModule, int32_t lBit);
  // DiagMask's write: a mask other than 0 makes the terminal report its
  // output faults (never undone here); then the normal write.
  int32_t SetOutPutStateEnableMask(void* pBuffer);
  CL_TolbusVq5Dio* GetTolbusVq5Dio() const;
  volatile uint16_t* GetTolbusOutPutRef() const;
  uint16_t* GetTolbusOutMaskRef() { return &m_uwDiagMask; }
  // The terminal's bus address, -1 without a terminal.
  int32_t GetBusAddr() const;
  void Show() override;

  uint16_t m_uwDiagMask = 0xFFFF;
  CL_Kel7Uint16Par* m_pBit0_15 = nullptr;
  CL_Kel7Uint16Par* m_pDiagMask = nullptr;
};
