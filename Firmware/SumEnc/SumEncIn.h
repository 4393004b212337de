#pragma once
// A sum-encoder input (type SENCIN, 0x22): a child of one sum encoder
// whose slot it takes at start-up; the application connects it to a
// logical encoder at run time. Its "Enable" switches the slot on and off.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_Kel7Par;
class CL_Kel7StringPar;
class CL_LogGeb;
class CL_ObjVerwIdContr;
class CL_SumEnc;

class CL_SumEncIn : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kParAnzahl = 4;

  CL_SumEncIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_SumEncIn() override;
  CL_SumEncIn(const CL_SumEncIn&) = delete;
  CL_SumEncIn& operator=(const CL_SumEncIn&) = delete;

  void Show() override;

  // The parent when it is one of the sum encoders, else null.
  CL_SumEnc* GetSumEnc() const;
  // Takes the next slot of the sum encoder and applies the stored
  // "Enable"; without sum encoder or free slot nothing is taken.
  void Init();
  void SetEnable(uint8_t ucEnable);
  // Connects the slot (null frees it) and names the encoder in "InObject".
  void SetLEncInstanz(CL_LogGeb* pLogGeb, int32_t lLogAdr);
  // uint8_t*: stores the flag, and passes it on once the input has a
  // slot; always 0.
  int32_t SchreibParSencinEnable(void* pBuffer);

  uint8_t m_bEnable = 1;
  CL_Kel7StringPar* m_pInObjectPar = nullptr;
  // -1 until start-up gives a slot: a write before must not reach
  // another input's slot.
  int32_t m_lIndex = -1;

 private:
};
