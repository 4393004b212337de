#pragma once
// The device components of the digital I/O modules: one row each.

#include "CmpOrimDevice.h"

#define CMP_ORIM_IO_MODULE_ROW(Name, ClassIdV, ModuleTypeV, DebugV)                                   \
  struct S_Cmp##Name##Row : public S_CmpOrimDeviceRowDefaults {                                     \
    static constexpr CLASSID kClassId = ClassIdV;                                                   \
    static constexpr RTS_UI16 kModuleType = ModuleTypeV;                                            \
    static constexpr const char* kName = "CmpOrim" #Name;                                               \
    static constexpr const char* kDriverName = "IoDrvOrim" #Name;                                       \
    static constexpr int kDebugModule = DebugV;                                                     \
    static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimDeviceNeighbours::m_pfnNew##Name; } \
  };

// Named without the maker's prefix in the factory: m_pfnNewIOModuleIn.
#define CMP_ORIM_IO_MODULE_ROWS(R)      \
  R(IOModuleIn, 0x201D, 0x8092, 112)    \
  R(IOModuleInG, 0x201A, 0x8090, 111)   \
  R(IOModuleMInG, 0x201B, 0x808E, 115)  \
  R(IOModuleOut, 0x201E, 0x8091, 114)   \
  R(IOModuleOutG, 0x201C, 0x808F, 113)

CMP_ORIM_IO_MODULE_ROWS(CMP_ORIM_IO_MODULE_ROW)

using CmpOrimIOModuleInRow = S_CmpIOModuleInRow;
using CmpOrimIOModuleInGRow = S_CmpIOModuleInGRow;
using CmpOrimIOModuleMInGRow = S_CmpIOModuleMInGRow;
using CmpOrimIOModuleOutRow = S_CmpIOModuleOutRow;
using CmpOrimIOModuleOutGRow = S_CmpIOModuleOutGRow;

using ICmpOrimIOModuleIn = ICmpOrimDevice;
using ICmpOrimIOModuleInG = ICmpOrimDevice;
using ICmpOrimIOModuleMInG = ICmpOrimDevice;
using ICmpOrimIOModuleOut = ICmpOrimDevice;
using ICmpOrimIOModuleOutG = ICmpOrimDevice;
using CCmpOrimIOModuleIn = CCmpOrimDevice<CmpOrimIOModuleInRow>;
using CCmpOrimIOModuleInG = CCmpOrimDevice<CmpOrimIOModuleInGRow>;
using CCmpOrimIOModuleMInG = CCmpOrimDevice<CmpOrimIOModuleMInGRow>;
using CCmpOrimIOModuleOut = CCmpOrimDevice<CmpOrimIOModuleOutRow>;
using CCmpOrimIOModuleOutG = CCmpOrimDevice<CmpOrimIOModuleOutGRow>;

CMP_DECLARE_ENTRY(CmpOrimIOModuleIn)
CMP_DECLARE_ENTRY(CmpOrimIOModuleInG)
CMP_DECLARE_ENTRY(CmpOrimIOModuleMInG)
CMP_DECLARE_ENTRY(CmpOrimIOModuleOut)
CMP_DECLARE_ENTRY(CmpOrimIOModuleOutG)
