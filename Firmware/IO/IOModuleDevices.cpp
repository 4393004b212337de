// The I/O-module objects that the device components make, one per module
// connector of the I/O configuration.
#include "CmpOrimIOModules.h"
#include "GlobalSeams.h"
#include "IOModuleIn.h"
#include "IOModuleInG.h"
#include "IOModuleMInG.h"
#include "IOModuleOut.h"
#include "IOModuleOutG.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
template <class Obj>
CL_Kel7ObjMitPar* NewIOModuleObject(S_LogicalAddress stLogAdr) {
  return new Obj(stLogAdr);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleIn, &NewIOModuleObject<CL_IOModuleIn>);
GLOBAL_SEAM_LINK(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleInG, &NewIOModuleObject<CL_IOModuleInG>);
GLOBAL_SEAM_LINK(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleMInG, &NewIOModuleObject<CL_IOModuleMInG>);
GLOBAL_SEAM_LINK(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleOut, &NewIOModuleObject<CL_IOModuleOut>);
GLOBAL_SEAM_LINK(CL_CmpOrimDeviceNeighbours, m_pfnNewIOModuleOutG, &NewIOModuleObject<CL_IOModuleOutG>);
