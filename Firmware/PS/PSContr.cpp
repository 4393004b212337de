#include "PSContr.h"

#include "PS.h"
#include "SercosDiag.h"

CL_PSContr::CL_PSContr(int lTypeLogAdr, int lMaxAnzahl, unsigned int ulDeviceClass)
    : CL_SercosDeviceContr(lTypeLogAdr, lMaxAnzahl, ulDeviceClass) {}

CL_PSContr::CL_PSContr(int32_t lMaxAnzahl) : CL_PSContr(kTypeLogAdr, lMaxAnzahl, kSelectionMask) {}

CL_PSContr::~CL_PSContr() = default;

CL_PS* CL_PSContr::SupplyAt(int32_t lIndex) const {
  return dynamic_cast<CL_PS*>(ErmittleInstanzVonIndexOT(lIndex));
}

CL_PS* CL_PSContr::SupplyOf(int lDeviceId) { return dynamic_cast<CL_PS*>(ErmittleInstanzVonLogAdr(lDeviceId)); }

int32_t CL_PSContr::InitAfterNewObject() {
  for (int32_t i = 0; i < m_lMaxAnzahl; ++i)
    if (CL_PS* p = SupplyAt(i)) p->InitAfterNewObject();
  return 0;
}

int32_t CL_PSContr::InitAfterSetFatherObject() {
  for (int32_t i = 0; i < m_lMaxAnzahl; ++i)
    if (CL_PS* p = SupplyAt(i)) p->InitAfterSetFatherObject();
  return 0;
}

void CL_PSContr::ResetDiag() {
  for (int32_t i = 0; i < m_lMaxAnzahl; ++i)
    if (CL_PS* p = SupplyAt(i)) p->ResetDiag();
}

void CL_PSContr::Show() {
  ShowDevices("CL_PSContr");
  for (int32_t i = 0; i < m_lMaxAnzahl; ++i)
    if (CL_PS* p = SupplyAt(i)) p->Show();
}

bool CL_PSContr::SetPriority(int32_t lPriority) {
  bool bAll = true;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    CL_PS* p = SupplyAt(i);
    if (p == nullptr) continue;
    if (p->m_pSercosDiag == nullptr || !p->m_pSercosDiag->SetPriority(lPriority)) bAll = false;
  }
  return bAll;
}

int32_t CL_PSContr::SetReadyOption(int lDeviceId, bool bOption) {
  if (lDeviceId == 0) {
    for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i)
      if (CL_PS* p = SupplyAt(i)) p->SetReadyOption(bOption);
    return 0;
  }
  if (CL_PS* p = SupplyOf(lDeviceId)) p->SetReadyOption(bOption);
  return 0;
}

int32_t CL_PSContr::SercosChangeToPhase3FinalCheck() {
  int32_t lResult = 0;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    CL_PS* p = SupplyAt(i);
    if (p == nullptr) {
      lResult = CL_PS::kErrEmptySlot;
      continue;
    }
    const int32_t l = p->SercosChangeToPhase3FinalCheck();
    if (l != 0) lResult = l;
  }
  return lResult;
}

int32_t CL_PSContr::RtDriveDataTypeSet(int lDeviceId, int32_t lChannel, int16_t wType) {
  CL_PS* p = SupplyOf(lDeviceId);
  return p != nullptr ? p->SetRtDriveDataType(lChannel, wType) : kNotFound;
}

int32_t CL_PSContr::RtDriveDataTypeGet(int lDeviceId, int32_t lChannel, int16_t* pwType) {
  CL_PS* p = SupplyOf(lDeviceId);
  return p != nullptr ? p->GetRtDriveDataType(lChannel, pwType) : kNotFound;
}

int32_t CL_PSContr::RtDriveDataDintGet(int lDeviceId, int32_t lChannel, int32_t* plValue) {
  CL_PS* p = SupplyOf(lDeviceId);
  return p != nullptr ? p->GetRtDriveDataDint(lChannel, plValue) : kNotFound;
}
