/*
 * Declares five device rows, each tying a driver name to the factory seam, class id and module
 * type of one kind of module.
 */
#pragma once
// The device components of the digital I/O modules: one row each.

#include "CmpOrimDevice.h"

// Two connectors of type 0x8092 give two instances of class 0x201D, numbered 0 and 1.
CMP_ORIM_DEVICE_ROW(IOModuleIn, "IoDrvOrimIOModuleIn", CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleIn, 0x201D, 0x8092,
                    112, ())
CMP_ORIM_DEVICE_ROW(IOModuleInG, "IoDrvOrimIOModuleInG", CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleInG, 0x201A,
                    0x8090, 111, ())
CMP_ORIM_DEVICE_ROW(IOModuleMInG, "IoDrvOrimIOModuleMInG", CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleMInG, 0x201B,
                    0x808E, 115, ())
CMP_ORIM_DEVICE_ROW(IOModuleOut, "IoDrvOrimIOModuleOut", CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleOut, 0x201E,
                    0x8091, 114, ())
CMP_ORIM_DEVICE_ROW(IOModuleOutG, "IoDrvOrimIOModuleOutG", CL_CmpOrimDeviceNeighbours::m_pfnNewIOModuleOutG, 0x201C,
                    0x808F, 113, ())
