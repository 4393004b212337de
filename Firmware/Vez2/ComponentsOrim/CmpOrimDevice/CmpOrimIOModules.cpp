#include "CmpOrimIOModules.h"

#include "GlobalSeams.h"

// Set by the I/O objects' module once their classes are in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleIn, "CL_IOModuleIn", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleInG, "CL_IOModuleInG", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleMInG, "CL_IOModuleMInG", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleOut, "CL_IOModuleOut", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleOutG, "CL_IOModuleOutG", 14,
                   E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleIn, CmpOrimIOModuleInRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleInG, CmpOrimIOModuleInGRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleMInG, CmpOrimIOModuleMInGRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleOut, CmpOrimIOModuleOutRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimIOModuleOutG, CmpOrimIOModuleOutGRow)
