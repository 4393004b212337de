#pragma once
// The digital I/O inside a drive: it enters itself into its drive's links
// when it finds its drive, follows the drive's phase tasks, and its status
// and control words lie in the drive's telegram images (the drive's
// connection gives their places). It evaluates the drive's wiring error
// word after the drive reported a wiring error. Until the drive I/O
// objects are built into the controller its operations do nothing.

#include <cstdint>

class CL_SercosIOTvr48 {
 public:
  CL_SercosIOTvr48() = default;
  virtual ~CL_SercosIOTvr48() = default;
  CL_SercosIOTvr48(const CL_SercosIOTvr48&) = delete;
  CL_SercosIOTvr48& operator=(const CL_SercosIOTvr48&) = delete;

  // Phase steps after the drive's own; 0.
  virtual int32_t TasksBeforePhase0() { return 0; }
  virtual int32_t TasksPhase0() { return 0; }
  virtual int32_t TasksPhase1() { return 0; }
  virtual int32_t TasksPhase3() { return 0; }
  virtual int32_t TasksPhase4() { return 0; }
  // Reads the drive's wiring error word (P-0-0506); 0.
  virtual int32_t CheckWiringError() { return 0; }

  int32_t m_lParState = 0;
  uint8_t m_uiConfiguredOut = 0;
  uint16_t* m_puwATStatusRef = nullptr;
  uint16_t* m_puwMDTControlRef = nullptr;
};
