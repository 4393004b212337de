#pragma once
// The diagnosis of a double or single servo drive's axis: the Sercos
// device diagnosis on the drive's own diagnostic words (P-0-0501,
// P-0-0502, P-0-0503) with the drive's bit-to-message tables. An acknowledgement
// resets the axis's diagnosis.

#include "SercosDiag.h"

class CL_Axis;
class CL_DriveDx9;

class CL_AxisDx9Diag : public CL_SercosDiag {
 public:
  CL_AxisDx9Diag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin, int lClassMax,
                   int lClassInit, int lClassAdr, const char* pcClassAccess, const char* pcClassName, int lCodeMin,
                   int lCodeMax, int lCodeInit, int lCodeAdr, const char* pcCodeAccess, const char* pcCodeName,
                   int lMsgLen, int lMsgAdr, const char* pcMsgAccess, const char* pcMsgName, const char* pcMsgInit,
                   int lExtLen, int lExtAdr, const char* pcExtAccess, const char* pcExtName, const char* pcExtInit,
                   int lSourceAdr, const char* pcSourceAccess, const char* pcSourceName, int lFilterMask,
                   CL_Axis* pAxis, CL_DriveDx9* pDrive);

  void ResetDiagCallback() override;

  CL_Axis* m_pAxis;
  CL_DriveDx9* m_pDrive;
};
