#include "CmpOrimOrimOnlyIec.h"

#include <cstring>

#include "TestIecPouCallContr.h"

CMP_CM_STATICS

static void EnableTestIecPouCall(EnableTestIecPouCall_struct* p) {
  p->Result = CL_TestIecPouCallContr::SetTestIecPouCallEnable(p->bEnable != 0);
}

static void GetEnableTestIecPouCall(GetEnableTestIecPouCall_struct* p) {
  p->bResult = CL_TestIecPouCallContr::GetTestIecPouCallEnable() ? 1 : 0;
}

static void GetLastIecPouName(GetLastIecPouName_struct* p) {
  p->Result = CL_TestIecPouCallContr::GetLastIecPouName(p->lLogAdr, p->pcBuffer.get(), p->lBufferSize);
}

static void ClearIecPouList(ClearIecPouList_struct* p) { p->Result = CL_TestIecPouCallContr::ClearIecPouList(p->lLogAdr); }

static void CheckLastIecPouCall(CheckLastIecPouCall_struct* p) {
  // The program's string need not be terminated within its field.
  char acName[sizeof p->acName + 1];
  memcpy(acName, p->acName, sizeof p->acName);
  acName[sizeof p->acName] = '\0';
  p->Result = CL_TestIecPouCallContr::CheckLastIecPou(p->lLogAdr, acName, p->lNameSize, p->pValue.get(),
                                                      p->plSize.get());
}

/* ---- component ------------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(CMPORIMORIMONLYIEC_EXPORTS)
CMP_WRAPPER_CLASS(CCmpOrimOrimOnlyIec, ICmpOrimOrimOnlyIec, ITFID_ICmpOrimOrimOnlyIec, CMPORIMORIMONLYIEC_API)
CMP_SINGLETON(CCmpOrimOrimOnlyIec, ICmpOrimOrimOnlyIec, CLASSID_CCmpOrimOrimOnlyIec)
CMP_VERSION(CMP_VERSION_CmpOrimOrimOnlyIec)
CMP_ENTRY(CmpOrimOrimOnlyIec, CMPID_CmpOrimOrimOnlyIec, CLASSID_CCmpOrimOrimOnlyIec)
