// Common part of the PCI component: the IEC wrappers, the component's one
// object, hooks and entry.
#include "SysPci.h"

#include "CmpLog.h"
#include "CmpSettings.h"

CMP_CM_STATICS

#define SYSPCI_IMPORTS(I) I(CmpLog) I(CmpSettings)
CMP_IMPORT_POINTERS(SYSPCI_IMPORTS)

static void syspcireadvalue(syspcireadvalue_struct* p) {
  p->SysPciReadValue =
      SysPciReadValue(p->usBus, p->usDevice, p->usFunction, p->usAddress, p->pData.get(), p->usSize);
}

// The record holds pData as a 32-bit field, which get() turns back into a native pointer. The
// result goes into the record because the caller reads it there; null and zero size are refused by
// SysPciWriteValue.
static void syspciwritevalue(syspciwritevalue_struct* p) {
  p->SysPciWriteValue =
      SysPciWriteValue(p->usBus, p->usDevice, p->usFunction, p->usAddress, p->pData.get(), p->usSize);
}

static void syspcisetconfigentry(syspcisetconfigentry_struct* p) {
  p->SysPciSetConfigEntry = SysPciSetConfigEntry(p->usBus, p->usDevice, p->usFunction, p->pPciInfo.get());
}

static void syspcigetconfigentry(syspcigetconfigentry_struct* p) {
  p->SysPciGetConfigEntry = SysPciGetConfigEntry(p->usBus, p->usDevice, p->usFunction, p->pPciInfo.get());
}

static void syspcigetcardinfo(syspcigetcardinfo_struct* p) {
  p->SysPciGetCardInfo = SysPciGetCardInfo(p->usVendorId, p->usDeviceId, p->usIndex, p->pPciInfo.get());
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysPciOSHookFunction(ulHook, ulParam1, ulParam2);
}

// These import pointers are separate from the static ones in SysPciOS.cpp, which that file fills
// itself at CH_INIT_SYSTEM.
static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(SYSPCI_IMPORTS);
  return ERR_OK;
}

// SysPciOSInit also clears the scan flag and the address offset, so after a new entry call the
// next table query scans again. Its result can be dropped, as it returns nothing but ERR_OK.
static void EntryInit(INIT_STRUCT* pInitStruct) {
  CMP_IMPORT_RESET(SYSPCI_IMPORTS);
  SysPciOSInit(pInitStruct);
}

CMP_EXPORTS(SYSPCI_EXPORTS)
CMP_WRAPPER_CLASS(CSysPci, ISysPci, ITFID_ISysPci, SYSPCI_API)
CMP_SINGLETON(CSysPci, ISysPci, CLASSID_CSysPci)
CMP_VERSION(CMP_VERSION_SysPci)

RTS_RESULT SysPci__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysPci, CLASSID_CSysPci, EntryInit(pInitStruct))
