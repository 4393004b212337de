#pragma once
// The type controllers of the digital terminals' outputs ("VQOUT", 0x31)
// and output groups ("VQOUTG", 0x2E), with the direct access to the
// output words of the bus master's module slots.

#include <cstdint>

#include "Tb6IOBasisContr.h"

class CL_Tb6Out;
class CL_Tb6OutG;
class CL_IOGrpBase;

class CL_Tb6OutContr : public CL_Tb6IOBasisContr {
 public:
  static constexpr int32_t kLogAdr = 0x31000000;

  CL_Tb6OutContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_Tb6OutContr() override;

  using CL_Tb6IOBasisContr::Init;
  int32_t Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) override;
  // One diagnosis evaluation of every output.
  void AnalyzeTolbusOutputState(bool bTerminalError);
  // Every digital terminal's outputs of slots 0 to 3 off.
  void ResetIO();
  // Data word 0 of the transmit telegram of slot 0 to 3, written only
  // for a digital terminal's telegram (type 1): 0; -1 without the
  // master's transmit area or for a slot outside 0 to 3 (reported).
  int32_t SetTolbusOutPut(int32_t lModulIndex, uint16_t uwValue);
  // Data word 0 of the slot's transmit telegram, the output status word
  // of its receive telegram; 0 without the area or for a bad slot
  // (reported).
  uint16_t GetTolbusOutPut(int32_t lModulIndex);
  uint16_t GetTolbusOutPutState(int32_t lModulIndex);
  // The operation on the output of the packed address, or on every
  // output for 0.
  void CallAllorLogAdrTb6Out(void (CL_Tb6Out::*pfn)(), int32_t lLogAdr);
  CL_Tb6Out* Out(int32_t lIndex) const;
  void Show();

  int32_t m_lCountOut;
  int32_t m_lMaxModulCount = kModules;
  uint16_t m_puwModulAusgangsStatus[kModules] = {};

 protected:
  int32_t ObjBusAddr(CL_Kel7ParZugriffe* pObj) override;

 private:
  void WrongSlot(int32_t lModulIndex, const char* pcWhere);
};

class CL_Tb6OutGContr : public CL_Tb6IOBasisContr {
 public:
  static constexpr int32_t kLogAdr = 0x2E000000;

  CL_Tb6OutGContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_Tb6OutGContr() override;

  using CL_Tb6IOBasisContr::Init;
  int32_t Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) override;
  // The group of the name, null for none.
  CL_Tb6OutG* GroupByName(const char* pcName) const;
  void Show();

 protected:
  int32_t ObjBusAddr(CL_Kel7ParZugriffe* pObj) override;
};

// Null while there is no such controller.
extern CL_Tb6OutContr* g_pTb6OutContr;
extern CL_Tb6OutGContr* g_pTb6OutGContr;

extern "C" {
// The outputs' controller, or "g_pTb6OutContr = 0".
int ShowTb6OutContr(void);
// Every output group, or "g_pTb6OutGContr = 0".
int pTb6OutGShow(void);
}
