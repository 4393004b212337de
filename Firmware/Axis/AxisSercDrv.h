#pragma once
// The axis of a Sercos drive of another maker: it makes the generic drive
// object and the diagnosis that reports the drive's whole diagnostic
// words, and runs the drive's cyclic read and write in the real-time
// cycle. The generic drive's device component makes one per connector.

#include <cstdint>

#include "Axis.h"

class CL_AxisSercDrv : public CL_Axis {
 public:
  static constexpr uint32_t kTypeByte = 0x66;
  static constexpr int kDebugSubmodule = 11;

  CL_AxisSercDrv(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pObjVerwIdContr);
  // The diagnosis task uses the drive's slave part: it ends first.
  ~CL_AxisSercDrv() override;

  // The drive's read, once the master's core is initialised.
  void RTDataReadCycle() override;
  void RTDataWriteCycle() override { CycleWriteData(); }
  int32_t InitObjects() override;

  // Told of an axis that goes, so that a container that entered it
  // forgets it; linked by the generic drive's device component.
  static void (*m_pfnGone)(CL_AxisSercDrv* pAxis);
};
