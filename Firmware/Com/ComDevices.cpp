// The serial port objects the serial-port device components make, one
// per connector of the I/O configuration, and the opening of a ComIec
// object by its address.
#include "CmpOrimCom.h"
#include "CmpOrimIecLib.h"
#include "ComCom.h"
#include "ComIec.h"
#include "GlobalSeams.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewComCom(S_LogicalAddress stLogAdr) { return new CL_ComCom(stLogAdr); }
CL_Kel7ObjMitPar* NewComIec(S_LogicalAddress stLogAdr) { return new CL_ComIec(stLogAdr); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimComNeighbours, m_pfnNewComCom, &NewComCom);
GLOBAL_SEAM_LINK(CL_CmpOrimComNeighbours, m_pfnNewComIec, &NewComIec);

int32_t ComIecOpenIec(S_LogicalAddress stLogAdr) {
  CL_ComIec* p = CmpOrimIecFindObject<CL_ComIec>(__PRETTY_FUNCTION__, static_cast<RTS_UI16>(CL_ComIec::kModuleType),
                                                 stLogAdr);
  return p == nullptr ? CL_ComIec::kNoneBound : p->ComIecOpen();
}
