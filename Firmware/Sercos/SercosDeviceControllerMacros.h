#pragma once
// Kept with the Sercos device containers; it carries no behaviour and its
// constructor does nothing.

class CL_SercosDeviceControllerMacros {
 public:
  CL_SercosDeviceControllerMacros();
};
