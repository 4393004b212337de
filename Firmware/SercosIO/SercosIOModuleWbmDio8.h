#pragma once
// The 8-channel I/O module of the integrated servo motor: it enters
// itself into its drive's links when it finds its drive, follows the
// drive's phase tasks and evaluates the drive's wiring and module error
// words after the drive reported them. Until the drive I/O objects are
// built into the controller its operations do nothing.

#include <cstdint>

class CL_SercosIOModuleWbmDio8 {
 public:
  CL_SercosIOModuleWbmDio8() = default;
  virtual ~CL_SercosIOModuleWbmDio8() = default;
  CL_SercosIOModuleWbmDio8(const CL_SercosIOModuleWbmDio8&) = delete;
  CL_SercosIOModuleWbmDio8& operator=(const CL_SercosIOModuleWbmDio8&) = delete;

  // Phase steps after the drive's own; 0.
  virtual int32_t TasksBeforePhase0() { return 0; }
  virtual int32_t TasksPhase0() { return 0; }
  virtual int32_t TasksPhase1() { return 0; }
  virtual int32_t TasksPhase3() { return 0; }
  virtual int32_t TasksPhase4() { return 0; }
  // Read the drive's wiring (P-0-0506) and module (P-0-0505) error words; 0.
  virtual int32_t CheckWiringError() { return 0; }
  virtual int32_t CheckModuleError() { return 0; }
};
