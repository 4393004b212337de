#include "CmpOrimOrimOnlyIec.h"

#include <cstring>

#include "GlobalDebug.h"
#include "TestIecPouCallContr.h"

static RTS_I32 EnableTestIecPouCall(EnableTestIecPouCall_struct* p) {
  p->Result = CL_TestIecPouCallContr::SetTestIecPouCallEnable(p->bEnable != 0);
  return p->Result;
}

static RTS_UI8 GetEnableTestIecPouCall(GetEnableTestIecPouCall_struct* p) {
  p->bResult = CL_TestIecPouCallContr::GetTestIecPouCallEnable() ? 1 : 0;
  return p->bResult;
}

static RTS_I32 GetLastIecPouName(GetLastIecPouName_struct* p) {
  p->Result = CL_TestIecPouCallContr::GetLastIecPouName(p->lLogAdr, p->pcBuffer.get(), p->lBufferSize);
  return p->Result;
}

static RTS_I32 ClearIecPouList(ClearIecPouList_struct* p) {
  p->Result = CL_TestIecPouCallContr::ClearIecPouList(p->lLogAdr);
  return p->Result;
}

static RTS_I32 CheckLastIecPouCall(CheckLastIecPouCall_struct* p) {
  // The program's string need not be terminated within its field.
  char acName[sizeof p->acName + 1];
  memcpy(acName, p->acName, sizeof p->acName);
  acName[sizeof p->acName] = '\0';
  p->Result = CL_TestIecPouCallContr::CheckLastIecPou(p->lLogAdr, acName, p->lNameSize, p->pValue.get(),
                                                      p->plSize.get());
  return p->Result;
}

static RTS_UI8 GlobalDebugGetGlobalDebug(GlobalDebugGetGlobalDebug_struct* p) {
  p->bResult = CL_GlobalDebug::m_bGlobalDebug ? 1 : 0;
  return p->bResult;
}

static RTS_I32 GlobalDebugSetGlobalDebug(GlobalDebugSetGlobalDebug_struct* p) {
  CL_GlobalDebug::m_bGlobalDebug = p->bSwitch != 0;
  p->Result = CL_GlobalDebug::m_bGlobalDebug ? 1 : 0;
  return p->Result;
}

/* ---- component ------------------------------------------------------------------- */

static const S_CmpOrimIecRow s_aCmpOrimOrimOnlyIecRows[] = {
    CMP_ORIM_IEC_ROW(EnableTestIecPouCall, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GetEnableTestIecPouCall, bResult, FlagAccess),
    CMP_ORIM_IEC_ROW(GetLastIecPouName, Result, Forwarder),
    CMP_ORIM_IEC_ROW(ClearIecPouList, Result, Forwarder),
    CMP_ORIM_IEC_ROW(CheckLastIecPouCall, Result, Forwarder),
    CMP_ORIM_IEC_ROW(GlobalDebugGetGlobalDebug, bResult, FlagAccess),
    CMP_ORIM_IEC_ROW(GlobalDebugSetGlobalDebug, Result, FlagAccess),
};

CmpOrimIecRows CmpOrimOrimOnlyIecRows() { return s_aCmpOrimOrimOnlyIecRows; }

CMP_ORIM_IEC_LIBRARY(CmpOrimOrimOnlyIec, CCmpOrimOrimOnlyIec, ICmpOrimOrimOnlyIec, CmpOrimOrimOnlyIecRows())
