#pragma once
// The type controller of the logical encoders (0x0D000000, "L_ENC"):
// creates them, initialises and cycles them in instance order and finds
// the encoder at a packed address for the functions that address one.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "ObjVerwNContr.h"

class CL_LogGeb;

constexpr int32_t L_ENC_OBJ_ANZMAX = 200;

class CL_LogGebContr : public TC_ObjVerwNContr<CL_LogGeb> {
 public:
  static constexpr int32_t kLogAdr = 0x0D000000;

  // Creates lAnzahl encoders with instances 1, 2, ...; more than 200
  // makes none (logged). Sets g_pLogGebContr.
  explicit CL_LogGebContr(int32_t lAnzahl);
  ~CL_LogGebContr() override;

  void Init();
  void Cycle() override;
  void Show();
  // The encoder at the packed address; null for another type or no
  // such instance.
  CL_LogGeb* GetInstanz(int32_t lLogAdr) const;
  double* GetPositionRef(int32_t lLogAdr) const;
  double GetPosDelayMS(int32_t lLogAdr) const;
  // -1 for a target of another type or without instance, else the
  // encoder's result.
  int32_t SetMasterEncoder(int32_t lLogAdr, int32_t lMasterAdr);
  int32_t SetMasterEncoder2(int32_t lLogAdr, int32_t lMasterAdr, int32_t lMode);
  void PutMasterAdr(int32_t lIndex, int32_t* plWord);
  // -1 without such an encoder, else the encoder's PhaseStart result.
  int32_t LEncPhaseStart(int32_t lLogAdr, double dPos, float fVel, float fAcc, float fDec, int32_t lMode);
  // -2 without such an encoder, else 0.
  int32_t LEncPhaseStop(int32_t lLogAdr, float fDec);
};

extern CL_LogGebContr* g_pLogGebContr;
extern CL_LogGeb* g_pLogGeb[L_ENC_OBJ_ANZMAX];
extern double* g_pLogGebPosition[L_ENC_OBJ_ANZMAX];

// For IEC programs. Start: -1 for an address of another type, -2 without
// type controller, else the controller's result; the mode is a signed
// 16-bit value. Stop: -2 for another type or without type controller.
int32_t LEncPhaseStartIec(S_LogicalAddress stLogAdr, double dPos, float fVel, float fAcc, float fDec, uint16_t uwMode);
int32_t LEncPhaseStopIec(S_LogicalAddress stLogAdr, float fDec);

// Shell: every logical encoder's state.
int LogGebShow(void);
