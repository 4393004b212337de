#pragma once
// A physical encoder (type P_ENC, 0x0C): one sine/cosine encoder with a
// serial parameter channel on the board's master-encoder input or on a
// channel of an encoder terminal. This is the part that its register
// access and its serial channel read: the binding (board or terminal
// channel), the channel's state, the enable, the resolution shifts and
// the A/D limits with the window of the squared signal amplitude.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_Kel7Par;
class CL_ObjVerwParNameContr;
class CL_PhyGebMemory;
class CL_PhyGebProtocol;
class CL_Quorvane;
class CL_TolbusVQ5Enc1;

class CL_PhyGeb : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kTyp = 0x0C000000;
  static constexpr int32_t kParAnzahl = 124;
  static constexpr int kDebugModule = 17;

  explicit CL_PhyGeb(S_LogicalAddress stLogAdr);
  ~CL_PhyGeb() override;
  CL_PhyGeb(const CL_PhyGeb&) = delete;
  CL_PhyGeb& operator=(const CL_PhyGeb&) = delete;

  int32_t InitAfterNewObject() override;

  // Write method of SignalQualityLimit: stores with the parameter's range
  // check, then recomputes the window from the A/D limits.
  int32_t SetParSignalQualityLimit(void* pBuffer);
  // Registers a parameter object of the table; the object owns it.
  void Neu(CL_Kel7Par* pPar);
  static constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

  CL_PhyGebProtocol* GetSerial() const { return m_pSerial; }

  bool m_bEnable = true;
  int32_t m_lEncoderType = 0;
  // Until a type is read, the resolution of an unknown type (1024
  // periods, 32768 serial steps a revolution).
  int32_t m_lPositionRightShiftTo19Bit = 1;
  int32_t m_lSerialPositionRightShiftTo19Bit = -4;
  CL_Quorvane* m_pQuorvane = nullptr;
  CL_TolbusVQ5Enc1* m_pTolbusVQ5Enc1 = nullptr;
  int32_t m_lEnc1Number = 0;
  int32_t m_lState = 0;
  int32_t m_lSignalQualityLimit = 50;
  int32_t m_lSignalQualityMinLimitInternal = 0;
  int32_t m_lSignalQualityMaxLimitInternal = 0;
  int32_t m_lADWValueMin = 0;
  int32_t m_lADWValueMax = 255;
  bool m_bSinCosDetectError = false;
  CL_PhyGebProtocol* m_pSerial = nullptr;
  CL_PhyGebMemory* m_pPhyGebMemory = nullptr;

 private:
  void InitObjPars();

  CL_Kel7Par* m_pSignalQualityLimitPar = nullptr;
  CL_ObjVerwParNameContr* m_pOwnNameContr = nullptr;
  CL_Kel7Par* m_apPar[32] = {};
  int m_nPar = 0;
};
