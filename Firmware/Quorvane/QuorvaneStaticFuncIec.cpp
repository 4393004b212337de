// The type-plate EEPROM's operations for IEC programs, by the IEC
// library's functions and by name through the system builder's table.
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "QuorvaneStaticFunc.h"
#include "SysBauTable.h"

using S = CL_QuorvaneStaticFunc;

// These four are linked without a cast, so their parameter types stay known on this path.
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnQuorvaneReadEeprom, &S::QuorvaneReadEeprom);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnQuorvaneWriteEeprom, &S::QuorvaneWriteEeprom);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnQuorvaneReadEepromCRC, &S::QuorvaneReadEepromCRC);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnQuorvaneWriteEepromCRC, &S::QuorvaneWriteEepromCRC);
// The builder's table has one function type for its entries, so the cast drops the parameter
// types. An entry must be called with the function's real signature, and a changed parameter list
// here goes unnoticed by the compiler.
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnQuorvaneReadEeprom, reinterpret_cast<T_SysBauFn>(&S::QuorvaneReadEeprom));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnQuorvaneWriteEeprom,
                 reinterpret_cast<T_SysBauFn>(&S::QuorvaneWriteEeprom));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnQuorvaneReadEepromCRC,
                 reinterpret_cast<T_SysBauFn>(&S::QuorvaneReadEepromCRC));
GLOBAL_SEAM_LINK(CL_SysBauTableNeighbours, m_pfnQuorvaneWriteEepromCRC,
                 reinterpret_cast<T_SysBauFn>(&S::QuorvaneWriteEepromCRC));
