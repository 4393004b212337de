#pragma once
// The time module's empty class.

class CL_Time {
 public:
  CL_Time();
};
