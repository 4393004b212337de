#pragma once
// A multi-input sum encoder (type SMENC, 0x54): adds the 24.8 velocity
// words of up to 31 master sources, each through its own gear ratio, into
// one 24.8 word per real-time cycle, and in parallel their velocities in
// units per second. Its word is a master source like any encoder's. Each
// source is attached through an input (SMENCIN, 0x55) that holds one slot.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_Kel7Par;
class CL_ObjVerwIdContr;
class CL_SumMEncIn;

// Slot tables of one multi-input sum encoder; the last is never taken.
constexpr int32_t SMENCIN_SLOT_ANZ = 32;
constexpr int32_t SMENCIN_SLOT_MAX = SMENCIN_SLOT_ANZ - 1;

// What a source of the device side gives a slot: the word it reads and
// the object the conversion to units per second asks.
struct S_SumMEncSource {
  int32_t* plWord;
  void* pvObject;
};

class CL_SumMEnc : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kParAnzahl = 2;
  static constexpr uint32_t kTypVirtGeb = 0x0B000000u;
  static constexpr uint32_t kTypPhyGeb = 0x0C000000u;
  static constexpr uint32_t kTypIncIn = 0x27000000u;
  static constexpr uint32_t kTypSumMEnc = 0x54000000u;
  static constexpr uint32_t kTypAxis84 = 0x84000000u;
  static constexpr uint32_t kTypAxis97 = 0x97000000u;
  static constexpr uint32_t kTypAxis66 = 0x66000000u;

  CL_SumMEnc(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_SumMEnc() override;
  CL_SumMEnc(const CL_SumMEnc&) = delete;
  CL_SumMEnc& operator=(const CL_SumMEnc&) = delete;

  int32_t InitAfterNewObject() override;
  // Sums the enabled slots; no allocation, no lock.
  void Cycle() override;
  void Show() override;

  // Slots outside 0..31 are ignored. A denominator below 1 is refused:
  // the cycle divides by it.
  void Set_Enable(uint8_t ucValue, int32_t lSlot);
  void Set_GearIn(int32_t lValue, int32_t lSlot);
  void Set_GearOut(int32_t lValue, int32_t lSlot);
  // The next free slot, -1 once 31 are taken (the last slot is never
  // given: no input could contribute through it).
  int32_t GetNextFreeIndex();
  // Binds the source at the packed address (0 unbinds) to the slot: 0
  // bound; -2 no such or no suitable source; -1 a slot outside 0..30.
  // Nothing changes unless 0.
  int32_t SetMasterRef(int32_t lMasterId, CL_SumMEncIn* pIn, int32_t lSlot);
  // All four under the processor lock: the cycle sees the slot wholly
  // old or wholly new.
  void PutMasterVelocityAdr(int32_t* plWord, CL_SumMEncIn* pIn, void* pvMaster, uint32_t ulType, int32_t lSlot);
  // The slot's source word in units per second by its source type.
  double ConvertVelocity_24p8_to_UnitsSec(int32_t lWord, int32_t lSlot) const;
  void ResetDiag() {}

  // The device side's sources: the object at a packed address; false when
  // there is none. And the conversion of a word of such an object. Linked
  // by the modules that own them.
  static bool (*m_pfnFindPhyGeb)(int32_t lLogAdr, S_SumMEncSource* pSource);
  static double (*m_pfnPhyGebToUnits)(void* pvObject, int32_t lWord);
  static bool (*m_pfnFindIncIn)(int32_t lLogAdr, S_SumMEncSource* pSource);
  static double (*m_pfnIncInToUnits)(void* pvObject, int32_t lWord);
  // An axis without drive gives a null word (the slot then reads 0) and
  // converts to 0.0.
  static bool (*m_pfnFindAxis)(int32_t lLogAdr, S_SumMEncSource* pSource);
  static double (*m_pfnAxisToUnits)(void* pvObject, int32_t lWord);

  int32_t m_lVelocityOutput = 0;
  double m_dVelocityUnitsSec = 0.0;
  uint8_t m_AbEnable[SMENCIN_SLOT_ANZ];
  int32_t* m_AplMEncVelocitySource[SMENCIN_SLOT_ANZ];
  int32_t m_AlMEncVelocitySource[SMENCIN_SLOT_ANZ];
  int32_t m_AlGearIn[SMENCIN_SLOT_ANZ];
  int32_t m_AlGearOut[SMENCIN_SLOT_ANZ];
  int32_t m_AlRemainder[SMENCIN_SLOT_ANZ];
  int32_t m_lActInputs = 0;
  int32_t m_lDummyMaster = 0;
  void* m_pvDummyMaster = nullptr;
  CL_SumMEncIn* m_pCLSumMEncInInstance[SMENCIN_SLOT_ANZ];
  uint32_t m_ulSumMEncInMasterType[SMENCIN_SLOT_ANZ];
  void* m_pvSumMEncInMaster[SMENCIN_SLOT_ANZ];

 private:
};
