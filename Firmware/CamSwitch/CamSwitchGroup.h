#pragma once
// A cam switch group: owns the enable, check and valid masks of up to 32
// cam tracks and collects the bits they address in output groups, which
// it writes once per cycle after all tracks.

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "ObjVerwIdContr.h"
#include "semLib.h"
#include "taskLib.h"

class CL_CamTrack;
class CL_IOGrpBase;
class CL_TimeDiff;
class CL_TimeMess;

constexpr int32_t CAMGRP_OBJ_ANZMAX = 2;
constexpr int32_t kCamTracksPerGroup = 32;
constexpr int32_t kCamOutSlots = 5;

class CL_CamSwitchGroup : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kTyp = 0x33000000;
  static constexpr int kParAnzahl = 14;

  CL_CamSwitchGroup(int32_t lLogAdr, int32_t lIndex, CL_ObjVerwIdContr* pContr);
  ~CL_CamSwitchGroup() override;

  // The Sercos III master: 10 ms steps since its first start-up began (0
  // without a master); overruns are reported only after one second.
  static uint32_t (*m_pfnFirstStartupTime10MS)();

  // False when the semaphores or the measurement could not be made: such
  // a group cannot run and is not added.
  bool Usable() const;
  // Ticks per second: the controller object's, else the system's.
  static int32_t ClkRate();

  int32_t InitAfterSetPar() override;
  void Init();
  void CreateTask();
  int32_t SetTaskPriority();
  int32_t SchreibParEnable(void* pBuffer);
  int32_t SchreibParEnable(uint8_t ucValue);
  int32_t SchreibParInterval(void* pBuffer);
  int32_t SchreibParInterval(double dValue);
  int32_t SchreibParPriority(void* pBuffer);
  int32_t SchreibParIecTaskPriority(void* pBuffer);
  int32_t SchreibParEnableLoad(void* pBuffer);
  void StartTask();
  void StopTask();
  void ResetDiag();
  // The task's body; never returns.
  void Run();
  // One pass: the tracks of the run mask, the outputs, the trigger.
  void RunPass();
  // A pass that ended ulGoneTicks after it was due, begun at ullBeginTsc
  // and ended at ullEndTsc (time-stamp clocks): late by talo4's own work,
  // not only by what the host took.
  bool LateByOwnWork(uint32_t ulGoneTicks, uint64_t ullBeginTsc, uint64_t ullEndTsc) const;
  void NoteHostAtPassEnd();
  static int CamSwitchGroupFunc(_Vx_usr_arg_t arg);
  // Released after every pass's outputs; the IEC task bound to the
  // group's trigger waits on it.
  SEM_ID GetTriggerSem() const { return m_semTrigger; }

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
  TASK_ID m_tid = 0;
  uint32_t m_ulBeginTimeTicks = 0;
  uint32_t m_ulTsc = 0;
  bool m_bInitDone = false;
  uint8_t m_ucEnableBuffered = 0;
  uint8_t m_ucEnable = 0;
  double m_dIntervalLatch = 0.0;
  double m_dInterval = 10.0;
  int32_t m_lPriority = 0;
  int32_t m_lIecTaskPriority = 31;
  uint32_t m_ulCamTrackEnable = 0;
  uint32_t m_ulCamTrackCheck = 0;
  uint32_t m_ulCamTrackValid = 0;
  uint32_t m_ulTaskIntervalTicks = 0;
  int32_t m_lTaskPriority = 255;
  int32_t m_lTrackCount = 0;
  CL_CamTrack* m_apTrack[kCamTracksPerGroup] = {};
  uint32_t m_ulRunLetzterDurchlauf = 0;
  CL_TimeMess* m_pTimeMess = nullptr;
  CL_TimeDiff* m_pTimeDiff = nullptr;
  bool m_bOverrunReported = false;
  // What the host had taken of talo4's time, and how long the task had
  // held the processor, at the end of the last pass (see LateByOwnWork).
  uint64_t m_ullHostNsAtEnd = 0;
  uint64_t m_ullHeldTscAtEnd = 0;
  int32_t m_lHeldSlot = -1;
  bool m_bStart = false;
  volatile bool m_bLast = false;
  bool m_bLastWork = false;
  SEM_ID SemCamGroupAktiv = nullptr;

 private:
  SEM_ID m_semTrigger = nullptr;
};
