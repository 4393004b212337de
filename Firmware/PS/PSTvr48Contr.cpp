/*
 * Bleeder calls go to the one supply found by its device id, while the cycle and show calls walk
 * the slots up to the last index. Both ways narrow the entry with dynamic_cast, so a supply of
 * another type gives kNotFound or is passed over.
 */
#include "PSTvr48Contr.h"

#include <cstdio>

#include "PSTvr48.h"

CL_PSTvr48Contr::CL_PSTvr48Contr(int lMaxAnzahl) : CL_PSContr(kTypeLogAdr, lMaxAnzahl, kSelectionMask) {}

CL_PSTvr48Contr::~CL_PSTvr48Contr() {
  // Runs to the capacity, not to m_lLetzteObjIndex as the other loops do; deleting a null entry
  // does nothing.
  for (int32_t i = 0; i < m_lMaxAnzahl; ++i) delete SupplyAt(i);
}

// A null entry stays null through the cast, so callers need one test for both cases.
CL_PSTvr48* CL_PSTvr48Contr::Tvr48At(int32_t lIndex) const { return dynamic_cast<CL_PSTvr48*>(SupplyAt(lIndex)); }

int32_t CL_PSTvr48Contr::BleederThermalParametersSet(int lDeviceId, float fResistance, float fCapacity,
                                                     float fMaxTemperature) {
  auto* p = dynamic_cast<CL_PSTvr48*>(SupplyOf(lDeviceId));
  return p != nullptr ? p->BleederThermalParametersSet(fResistance, fCapacity, fMaxTemperature) : kNotFound;
}

int32_t CL_PSTvr48Contr::BleederThermalParametersGet(int lDeviceId, float* pfResistance, float* pfCapacity,
                                                     float* pfMaxTemperature) {
  auto* p = dynamic_cast<CL_PSTvr48*>(SupplyOf(lDeviceId));
  return p != nullptr ? p->BleederThermalParametersGet(pfResistance, pfCapacity, pfMaxTemperature) : kNotFound;
}

void CL_PSTvr48Contr::CycleRead() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i)
    if (CL_PSTvr48* p = Tvr48At(i)) p->CycleRead();
}

void CL_PSTvr48Contr::CycleWrite() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i)
    if (CL_PSTvr48* p = Tvr48At(i)) p->CycleWrite();
}

void CL_PSTvr48Contr::ShowProperties() {
  std::printf("Properties of all PSTvr48\n");
  std::printf("=====================\n\n");
  // The index is inclusive: 2 prints 3, counting entries Tvr48At turns away.
  std::printf("Number of PSTvr48's: %d\n", static_cast<int>(m_lLetzteObjIndex + 1));
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    std::printf(" PSTvr48 Number: %d\n", static_cast<int>(i + 1));
    if (CL_PSTvr48* p = Tvr48At(i)) p->ShowProperties();
  }
}
