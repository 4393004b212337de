#include "CamSwitchGroup.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CamTrack.h"
#include "Global.h"
#include "IOGrpBase.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "Kel7TSCPar.h"


namespace {

constexpr unsigned kNameSize = 41;
constexpr int32_t par(int lNummer) { return CL_CamSwitchGroup::kTyp | lNummer; }

}  // namespace

CL_CamSwitchGroup::CL_CamSwitchGroup(int32_t lLogAdr, int32_t /*lIndex*/, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  SchreibName(kTyp, "CAMGRP");
  const Kel7ParMethode kNone = nullptr;
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(1), "EF", "Enable", this, &m_ucEnable, kNone, kNone, nullptr,
                                        nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.05, 10000.0, 10.0, par(2), "EF", "Interval", this, &m_dInterval, kNone,
                                          kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 2, 0, par(3), "EF", "Priority", this, &m_lPriority, kNone, kNone,
                                         nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 31, 31, par(4), "EF", "IECTaskPriority", this, &m_lIecTaskPriority,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(5), "EF", "CamTrackEnable", this,
                                          &m_ulCamTrackEnable, kNone,
                                          Kel7Methode(&CL_CamSwitchGroup::SchreibParCamTrackEnable), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(6), "EF", "CamTrackCheck", this,
                                          &m_ulCamTrackCheck, kNone,
                                          Kel7Methode(&CL_CamSwitchGroup::SchreibParCamTrackCheck), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(7), "AD", "CamTrackValid", this,
                                          &m_ulCamTrackValid, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(8), "EF", "EnableLoad", this, &m_ucEnableLoad, kNone, kNone,
                                        nullptr, nullptr));
  static const char* const kLoad[] = {"Load", "Cycle", "MaxLoad", "LoadEff", "MaxLoadEff"};
  for (int i = 0; i < 5; i++)
    Neu(new (std::nothrow) CL_Kel7TSCPar(0u, 0xFFFFFFFFu, 0u, par(9 + i), "AF", kLoad[i], this, &m_audlLoad[i],
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(14), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
}

CL_CamSwitchGroup::~CL_CamSwitchGroup() {
  for (int i = 0; i < m_nPar; i++) delete m_apPar[i];
}

void CL_CamSwitchGroup::Neu(CL_Kel7Par* pPar) {
  if (pPar == nullptr) {
    _assert_suspend("CL_CamSwitchGroup: no memory for a parameter\n");
    return;
  }
  if (m_nPar < kParAnzahl) m_apPar[m_nPar++] = pPar;
}

int32_t CL_CamSwitchGroup::SetCamTrack(CL_CamTrack* pTrack) {
  if (m_lTrackCount >= kCamTracksPerGroup) return -1;
  m_apTrack[m_lTrackCount] = pTrack;
  return m_lTrackCount++;
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackEnable(void* pBuffer) {
  uint32_t ul;
  std::memcpy(&ul, pBuffer, sizeof ul);
  return SchreibParCamTrackEnable(ul);
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackEnable(uint32_t ulMask) {
  const uint32_t ulChanged = m_ulCamTrackEnable ^ ulMask;
  for (int32_t i = 0; i < kCamTracksPerGroup; i++) {
    if (((ulChanged >> i) & 1u) == 0 || m_apTrack[i] == nullptr) continue;
    if (m_apTrack[i]->SchreibEnable((ulMask >> i) & 1u) == -1) ulMask &= ~(1u << i);
  }
  m_ulCamTrackEnable = ulMask;
  return 0;
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackCheck(void* pBuffer) {
  uint32_t ul;
  std::memcpy(&ul, pBuffer, sizeof ul);
  return SchreibParCamTrackCheck(ul);
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackCheck(uint32_t ulMask) {
  for (int32_t i = 0; i < kCamTracksPerGroup; i++)
    if (m_apTrack[i] != nullptr) m_apTrack[i]->SchreibCheck((ulMask >> i) & 1u);
  m_ulCamTrackCheck = ulMask;
  return 0;
}

void CL_CamSwitchGroup::ReadCamTrackState() {
  uint32_t ul = 0;
  for (int32_t i = 0; i < kCamTracksPerGroup && m_apTrack[i] != nullptr; i++)
    if (m_apTrack[i]->m_lState == 0) ul |= 1u << i;
  m_ulCamTrackValid = ul;
}

void CL_CamSwitchGroup::WriteIOGrpAdr(int32_t lSlot, CL_IOGrpBase* pGrp) {
  if (lSlot >= 0 && lSlot < kCamOutSlots) m_apOutGrp[lSlot] = pGrp;
}

void CL_CamSwitchGroup::SetSetOutBit(int32_t lSlot, uint32_t ulBit) {
  if (lSlot >= 0 && lSlot < kCamOutSlots) m_auwSetMask[lSlot] |= static_cast<uint16_t>(1u << (ulBit % 32u));
}

void CL_CamSwitchGroup::SetResetOutBit(int32_t lSlot, uint32_t ulBit) {
  if (lSlot >= 0 && lSlot < kCamOutSlots) m_auwResetMask[lSlot] |= static_cast<uint16_t>(1u << (ulBit % 32u));
}

void CL_CamSwitchGroup::CleanSROut() {
  std::memset(m_auwSetMask, 0, sizeof m_auwSetMask);
  std::memset(m_auwResetMask, 0, sizeof m_auwResetMask);
}

// Sets before resets: two tracks disagreeing on one bit leave it cleared.
void CL_CamSwitchGroup::WriteOutputs() {
  for (int32_t i = 0; i < kCamOutSlots; i++) {
    if (m_apOutGrp[i] == nullptr) continue;
    if (m_auwSetMask[i] != 0) m_apOutGrp[i]->Set16Bits(m_auwSetMask[i], 0);
    if (m_auwResetMask[i] != 0) m_apOutGrp[i]->Reset16Bits(m_auwResetMask[i], 0);
  }
}

void CL_CamSwitchGroup::SetEnableXchg(bool bOn) {
  for (int32_t i = 0; i < m_lTrackCount; i++)
    if (m_apTrack[i] != nullptr) m_apTrack[i]->SetEnableXchg(bOn);
}
