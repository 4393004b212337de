#pragma once
// The common base of the touch-probe inputs' type controllers; it holds
// nothing of its own.

class CL_IOMInContrBase {
 public:
  CL_IOMInContrBase();
};
