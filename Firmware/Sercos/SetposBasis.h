#pragma once
// The interface through which an object that delivers a position others
// follow (a drive, a logical or sum encoder, the synchronisation output)
// has that position set, shifted or given a phase offset. It holds no
// data; an implementation overrides what it supports and keeps the base's
// empty answer for the rest.

#include <cstdint>

// What a set-position entry does to such an object with its value v.
// Relative modes are negated in reverse mode, the phase and coupling
// shifts are not.
enum E_SetPosMode : int16_t {
  SETPOS_NONE = 0,          // nothing
  SETPOS_ABS = 1,           // SetPosAbs(v)
  SETPOS_REL = 2,           // SetPosRel(v)
  SETPOS_ABS_VIRT = 3,      // SetPosAbs(v), then SetPosAbsVirtuell(0.0)
  SETPOS_REL_VIRT = 4,      // SetPosRel(v), then SetPosAbsVirtuell(0.0)
  SETPOS_ABS_PHASE = 5,     // SetPosAbsPhase(v)
  SETPOS_REL_PHASE = 6,     // SetPosRelPhase(v)
  SETPOS_ABS_COUPLING = 7,  // SetPosAbsCoupling(v)
  SETPOS_REL_COUPLING = 8,  // SetPosRelCoupling(v)
};
static_assert(sizeof(E_SetPosMode) == 2, "set-position mode is 16 bits");

class CL_SetposBasis {
 public:
  CL_SetposBasis() = default;
  virtual ~CL_SetposBasis();

  // Make the actual position the value; everything derived from it moves
  // along, so nothing moves.
  virtual void SetPosAbs(double dPos);
  // Shift the actual position (and everything derived from it).
  virtual void SetPosRel(double dDelta);
  // Set the virtual position kept beside the actual one.
  virtual void SetPosAbsVirtuell(double dPos);
  // Set or shift the phase offset without moving the resulting position.
  virtual void SetPosAbsPhase(double dPos);
  virtual void SetPosRelPhase(double dDelta);
  // Set or shift the coupling position.
  virtual void SetPosAbsCoupling(double dPos);
  virtual void SetPosRelCoupling(double dDelta);
  // The position value followers keep the address of; null where the
  // object has none.
  virtual double* GetPositionRef();
  // The position value; 0.0 where the object has none.
  virtual double GetPositionData();
};
