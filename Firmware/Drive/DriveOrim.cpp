#include "DriveOrim.h"

CL_DriveOrim::~CL_DriveOrim() = default;
