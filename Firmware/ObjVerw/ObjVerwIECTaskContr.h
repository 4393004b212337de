#pragma once
// The IEC task registry: one parameterless object per task of the legacy
// layer's task configuration, at type byte 0x13 ("IECPRG"), so that
// diagnosis messages and queries can name the tasks by logical address.
// The legacy layer sizes it (ReSizeTab), adds its tasks in order and
// empties it again when it releases its configuration.

#include <cstdint>

#include "ObjVerwIdContr.h"

class CL_ObjVerwIECTaskContr : public CL_ObjVerwIdContr {
 public:
  static constexpr int32_t kLogAdr = 0x13000000;
  static constexpr unsigned char kNameKapazitaet = 80;

  // An empty table of 0 entries; sets g_pObjVerwIECTaskContr.
  CL_ObjVerwIECTaskContr();
  // Deletes the task objects still entered.
  ~CL_ObjVerwIECTaskContr() override;

  // A new task object named pcName; its packed address, -1 when it could
  // not be entered.
  int32_t AddTask(const char* pcName);
  // Deletes every task object and empties the table's bookkeeping; 0.
  int32_t ResetIECTab();
};

extern CL_ObjVerwIECTaskContr* g_pObjVerwIECTaskContr;
