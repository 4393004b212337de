#pragma once
// The read and write methods of a virtual encoder's parameters. A write
// is tested whole before anything changes; the 24.8 target, the ramp step
// and the stored value change together under the processor lock, so the
// real-time cycle never sees a new target with an old feed constant's
// step.

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_VirtGeb;

class CL_VirtGebPar : public CL_Kel7AnyObjekt {
 public:
  explicit CL_VirtGebPar(CL_VirtGeb* pVirtGeb) : m_pVirtGeb(pVirtGeb) {}

  // float*: 0, -1000 out of range, -1003, -1004, -1005.
  int32_t SchreibParNachPruefungFeedConstant(void* pBuffer);
  // double*: 0, -1001 out of range, -1003 8000 revolutions/s or more.
  int32_t SchreibParNachPruefungRefVelocity(void* pBuffer);
  // float*: 0, -1002 out of range, -1004, -1005.
  int32_t SchreibParNachPruefungAcceleration(void* pBuffer);
  // double*: the current velocity in units per second.
  int32_t LeseParVelocityNachUmrechnung(void* pBuffer);

  CL_VirtGeb* m_pVirtGeb;
};
