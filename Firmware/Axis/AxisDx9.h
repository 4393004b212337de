#pragma once
// The axis of a Dx9 drive. What an IEC library's master configuration
// hook hands over lives on the axis's drive (CL_DriveIntegrated). Until
// the Dx9 axes are built into the controller no such object exists.

#include "Axis.h"

class CL_AxisDx9 : public CL_Axis {
 public:
  using CL_Axis::CL_Axis;
};
