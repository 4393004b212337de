#pragma once
// The Sercos II master's run-up record: the slaves found in phase 2 with
// the times of the run-up, written as a text file on request (the shell's
// scis, through CL_Sercos::ConfigInfoSave). The run-up fills it at the end
// of its phase changes; one lock makes every clear and copy whole.

#include <cstdint>
#include <cstdio>

#include "semLib.h"

class CL_Sercos;
class CL_SercosSlave;

class CL_SercosConfigInfo {
 public:
  static constexpr int kEntries = 200;
  static constexpr int kText = 41;
  static constexpr int32_t kErrOpen = -485;
  static constexpr int32_t kErrNoMemory = -9999;
  static constexpr int kSavePriority = 255;
  static constexpr int32_t kDeviceTypeTwoRings = 6;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 16;

  struct tSercosConfigInfoEntry {
    CL_SercosSlave* pSlave;  // not saved
    uint32_t ulDeviceType;
    uint16_t uwPhysicalPosition;
    uint32_t ulLogAdr;
    uint16_t uwSercosAddress;
    char ControllerType[kText];
    char FW_Version[kText];
    char MotorType[kText];
    char SerialNumberController[kText];
    char SerialNumberMotor[kText];
    char HW_Version[kText];
    char BootloaderVersion[kText];
    uint32_t ulFPGA_Version;  // 0: none
    uint16_t uwRDISTCounter;
    uint16_t uwRERRCounter;
    uint16_t uwFIBBRCounter;
    uint16_t uwMSTLateCounter;
    uint16_t uwMSTEarlyCounter;
    uint16_t uwRDISTCounterS;
    uint16_t uwFIBBRCounterS;
  };
  struct tSercosConfigInfo {
    uint16_t NumOfEntries;
    uint16_t PhaseRunUpCount;  // kept when the record is cleared
    uint64_t TimePhase2;       // ms of the controller clock
    uint64_t TimePhase3;       // 0 until phase 3
    tSercosConfigInfoEntry aEntry[kEntries];
  };

  explicit CL_SercosConfigInfo(CL_Sercos* pMaster);
  ~CL_SercosConfigInfo();
  CL_SercosConfigInfo(const CL_SercosConfigInfo&) = delete;
  CL_SercosConfigInfo& operator=(const CL_SercosConfigInfo&) = delete;

  // Empties the record; the run-up count stays.
  void ClearSCI();
  void CopySCI(const tSercosConfigInfo& rSource, tSercosConfigInfo& rDestination);

  // The run-up calls these at the end of its changes to each phase.
  void ChangeToPhase1Callback();
  // The snapshot of the master's slaves (the first 200) and the time.
  void ChangeToPhase2Callback();
  // The master's phase-3 start time.
  void ChangeToPhase3Callback();
  void ChangeToPhase4Callback();

  // 0, or -9999 when the working copy cannot be had.
  int32_t Save(FILE* pFile);
  // A card name: Save's result, or -485 when it cannot be opened.
  int32_t Save(const char* pcFileName);
  void Show();

  // The record as it is now (a copy under the lock).
  void Get(tSercosConfigInfo& rDestination) { CopySCI(m_SCI, rDestination); }

 private:
  CL_Sercos* m_pMaster;
  tSercosConfigInfo m_SCI;
  SEM_ID m_pLock;
};
