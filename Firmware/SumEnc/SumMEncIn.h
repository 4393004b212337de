#pragma once
// A multi-input sum-encoder input (type SMENCIN, 0x55): a child of one
// multi-input sum encoder whose slot it takes at start-up. It carries the
// slot's enable flag and gear ratio as parameters and binds the slot to a
// source at run time.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_Kel7Par;
class CL_Kel7StringPar;
class CL_ObjVerwIdContr;
class CL_SumMEnc;

class CL_SumMEncIn : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kParAnzahl = 6;

  CL_SumMEncIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_SumMEncIn() override;
  CL_SumMEncIn(const CL_SumMEncIn&) = delete;
  CL_SumMEncIn& operator=(const CL_SumMEncIn&) = delete;

  // Takes the next slot of its sum encoder with the input's flag and
  // gear; without sum encoder or free slot it takes none.
  int32_t InitAfterSetFatherObject() override;
  void Cycle() override {}
  void Show() override;
  void ResetDiag() {}

  // The parent when it is a multi-input sum encoder, else null.
  CL_SumMEnc* GetSumMEnc() const;
  // 0 bound (0 unbinds), -2 no such or no suitable source, -1 an input
  // without slot. "InObject" names the source only once it is bound.
  int32_t SetMasterRef(int32_t lMasterId);
  void Set_InVelocity(double dValue) { m_dInVelocityUnitsSec = dValue; }

  // Write methods: uint8_t*, int32_t*, int32_t*. Without a slot the value
  // is only stored.
  int32_t SchreibeParSMEncIn_Enable(void* pBuffer);
  int32_t SchreibeParSMEncIn_GearIn(void* pBuffer);
  // -103 outside 1..999999999, nothing stored; clears the slot's remainder.
  int32_t SchreibeParSMEncIn_GearOut(void* pBuffer);

  uint8_t m_bEnable = 1;
  CL_Kel7StringPar* m_pInObject = nullptr;
  int32_t m_lGearIn = 1;
  int32_t m_lGearOut = 1;
  double m_dInVelocityUnitsSec = 0.0;
  // -1 while it has no slot: its writes must not reach another's slot.
  int32_t m_lIndex = -1;

 private:
};
