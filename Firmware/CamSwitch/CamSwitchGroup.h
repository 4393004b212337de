#pragma once
// A cam switch group: owns the enable, check and valid masks of up to 32
// cam tracks and collects the bits they address in output groups, which
// it writes once per cycle after all tracks.

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "ObjVerwIdContr.h"

class CL_CamTrack;
class CL_IOGrpBase;

constexpr int32_t CAMGRP_OBJ_ANZMAX = 2;
constexpr int32_t kCamTracksPerGroup = 32;
constexpr int32_t kCamOutSlots = 5;

class CL_CamSwitchGroup : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kTyp = 0x33000000;
  static constexpr int kParAnzahl = 14;

  CL_CamSwitchGroup(int32_t lLogAdr, int32_t lIndex, CL_ObjVerwIdContr* pContr);
  ~CL_CamSwitchGroup() override;

  int32_t SetCamTrack(CL_CamTrack* pTrack);
  int32_t SchreibParCamTrackEnable(void* pBuffer);
  int32_t SchreibParCamTrackEnable(uint32_t ulMask);
  int32_t SchreibParCamTrackCheck(void* pBuffer);
  int32_t SchreibParCamTrackCheck(uint32_t ulMask);
  void ReadCamTrackState();
  void WriteIOGrpAdr(int32_t lSlot, CL_IOGrpBase* pGrp);
  void SetSetOutBit(int32_t lSlot, uint32_t ulBit);
  void SetResetOutBit(int32_t lSlot, uint32_t ulBit);
  void CleanSROut();
  void WriteOutputs();
  void SetEnableXchg(bool bOn);

  uint16_t m_auwSetMask[kCamOutSlots] = {};
  uint16_t m_auwResetMask[kCamOutSlots] = {};
  CL_IOGrpBase* m_apOutGrp[kCamOutSlots] = {};
  uint8_t m_ucEnable = 0;
  double m_dInterval = 10.0;
  int32_t m_lPriority = 0;
  int32_t m_lIecTaskPriority = 31;
  uint32_t m_ulCamTrackEnable = 0;
  uint32_t m_ulCamTrackCheck = 0;
  uint32_t m_ulCamTrackValid = 0;
  uint8_t m_ucEnableLoad = 0;
  uint64_t m_audlLoad[5] = {};
  int32_t m_lTaskPriority = 255;
  int32_t m_lTrackCount = 0;
  CL_CamTrack* m_apTrack[kCamTracksPerGroup] = {};

 private:
  void Neu(CL_Kel7Par* pPar);
  CL_Kel7Par* m_apPar[kParAnzahl] = {};
  int m_nPar = 0;
};
