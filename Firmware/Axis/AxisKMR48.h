#pragma once
// The axis of an integrated servo motor ("KMR48", type byte 0x97): it
// makes the drive object of its family and the diagnosis that reads the
// drive's own diagnostic words, and runs the drive's cyclic read and
// write in the real-time cycle.

#include <cstdint>

#include "Axis.h"

class CL_AxisKMR48 : public CL_Axis {
 public:
  static constexpr uint32_t kTypeByte = 0x97;
  static constexpr int kDebugSubmodule = 22;

  CL_AxisKMR48(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pObjVerwIdContr);
  // The diagnosis task uses the drive's slave part: it ends first.
  ~CL_AxisKMR48() override;

  // The drive's read, once the master's core is initialised.
  void RTDataReadCycle() override;
  void RTDataWriteCycle() override { CycleWriteData(); }
  void Show() override;
  int32_t InitObjects() override;
};
