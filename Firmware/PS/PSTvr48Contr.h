#pragma once
// The container of the drive system's power supplies. No component makes
// one: the supplies are made by their device component without a
// container. Deleting it deletes the supplies it holds.

#include <cstdint>

#include "PSContr.h"

class CL_PSTvr48;

class CL_PSTvr48Contr : public CL_PSContr {
 public:
  explicit CL_PSTvr48Contr(int lMaxAnzahl);
  ~CL_PSTvr48Contr() override;

  // Device id: the supply's packed address. -1 without a drive-system
  // supply there.
  int32_t BleederThermalParametersSet(int lDeviceId, float fResistance, float fCapacity, float fMaxTemperature) override;
  int32_t BleederThermalParametersGet(int lDeviceId, float* pfResistance, float* pfCapacity,
                                      float* pfMaxTemperature) override;
  void CycleRead() override;
  void CycleWrite();
  void ShowProperties();

  CL_PSTvr48* Tvr48At(int32_t lIndex) const;
};

// The container ShowPSTvr48 shows; nothing sets it, so the command prints
// nothing unless a test sets it.
extern CL_PSTvr48Contr* g_pPSTvr48Contr;
