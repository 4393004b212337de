#pragma once
// The component manager: the list of components, the start and exit
// sequences, hooks, classes and instances, functions found by name.

#include "CMUtils.h"
#include "CmpItf.h"

#define CMPID_CM 1
#define CLASSID_CCM 1
#define ITFID_ICM 1
#define CMP_VERSION_CM 0x03040315
// Version of the manager's IEC exports.
#define CM_EXPORT_VERSION 0x03040100

// Record states.
#define CM_STATE_NEW 0
#define CM_STATE_LOADED 2
#define CM_STATE_FAILED 3
#define CM_STATE_INITIALISED 4

// Record origins.
#define CM_ORIGIN_RUNTIME 0
#define CM_ORIGIN_SYSTEM 1
#define CM_ORIGIN_STATIC 2
#define CM_ORIGIN_SETTINGS 3

// The manager's record of one component; its address is the component
// handle.
typedef struct tagComponent_ENTRY {
  CMPID CmpId;
  const char* pszName;
  RTS_HANDLE hModule;  // RTS_INVALID_HANDLE: linked into the image
  RTS_UI32 ulVersion;
  PF_COMPONENT_ENTRY pfEntry;
  PF_EXPORT_FUNCTIONS pfExportFunctions;
  PF_IMPORT_FUNCTIONS pfImportFunctions;
  PF_GET_VERSION pfGetVersion;
  PF_CREATEINSTANCE pfCreateInstance;
  PF_DELETEINSTANCE pfDeleteInstance;
  PF_HOOK_FUNCTION pfHookFunction;
  RTS_UI32 iState;
  RTS_UI32 iOrigin;
  RTS_UI32 bStaticName;
} COMPONENT_ENTRY;

// An optional static component list (not used by this system's start).
typedef struct tagStaticComponent {
  const char* pszName;
  PF_COMPONENT_ENTRY pfEntry;
  int bSystemComponent;
} StaticComponent;

// A class record.
typedef struct tagCLASS_ENTRY {
  COMPONENT_ENTRY* pComponent;
  CLASSID ClassId;
  CMPID CmpId;
} CLASS_ENTRY;

#define CM_MAX_CLASSES 200
#define CM_MAX_API_NAME 63

// Events of the manager (provider component 1).
#define EVT_CM_PrepareShutdown 0x00010001
#define EVT_CM_PrepareExitComm 0x00010002
#define EVT_CM_PrepareExitTasks 0x00010003
#define EVT_CM_Exit3 0x00010004
#define EVT_CM_Exit2 0x00010005
#define EVT_CM_DisableOperation 0x00010006

// ICM slot order (followed by the CMUtl operations).
#define CM_API(X)                                                                           \
  X(RTS_RESULT, CMInit, (const char* pszSettingsFile, StaticComponent* pStaticComponents),  \
    (pszSettingsFile, pStaticComponents))                                                   \
  X(RTS_RESULT, CMInit2, (const char* pszSettingsFile, StaticComponent* pStaticComponents,  \
                          int bIgnoreNoSettings),                                           \
    (pszSettingsFile, pStaticComponents, bIgnoreNoSettings))                                \
  X(RTS_RESULT, CMExit, (void), ())                                                         \
  X(RTS_RESULT, CMSetExit, (void), ())                                                      \
  X(RTS_RESULT, CMGetExit, (void), ())                                                      \
  X(RTS_RESULT, CMRegisterAPI, (const char* pszAPIName, RTS_VOID_FCTPTR pfAPIFunction,      \
                                int bExternalLibrary, RTS_UI32 ulSignatureID),              \
    (pszAPIName, pfAPIFunction, bExternalLibrary, ulSignatureID))                           \
  X(RTS_RESULT, CMRegisterAPI2, (const char* pszAPIName, RTS_VOID_FCTPTR pfAPIFunction,     \
                                 int bExternalLibrary, RTS_UI32 ulSignatureID,              \
                                 RTS_UI32 ulVersion),                                       \
    (pszAPIName, pfAPIFunction, bExternalLibrary, ulSignatureID, ulVersion))                \
  X(RTS_RESULT, CMGetAPI, (const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,         \
                           RTS_UI32 ulSignatureID),                                         \
    (pszAPIName, ppfAPIFunction, ulSignatureID))                                            \
  X(RTS_RESULT, CMGetAPI2, (const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,        \
                            int bExternalLibrary, RTS_UI32 ulSignatureID,                   \
                            RTS_UI32 ulVersion),                                            \
    (pszAPIName, ppfAPIFunction, bExternalLibrary, ulSignatureID, ulVersion))               \
  X(RTS_RESULT, CMGetAPI3, (const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,        \
                            int bExternalLibrary, RTS_UI32* pulSignatureID,                 \
                            RTS_UI32* pulVersion),                                          \
    (pszAPIName, ppfAPIFunction, bExternalLibrary, pulSignatureID, pulVersion))             \
  X(RTS_RESULT, CMReleaseAPI, (RTS_VOID_FCTPTR pfAPIFunction), (pfAPIFunction))             \
  X(RTS_HANDLE, CMLoadComponent, (const char* pszComponentName, RTS_RESULT* pResult),       \
    (pszComponentName, pResult))                                                            \
  X(RTS_RESULT, CMInitComponent, (RTS_HANDLE hComponent), (hComponent))                     \
  X(RTS_RESULT, CMExitComponent, (RTS_HANDLE hComponent), (hComponent))                     \
  X(RTS_RESULT, CMUnloadComponent, (RTS_HANDLE hComponent), (hComponent))                   \
  X(RTS_HANDLE, CMAddComponent, (COMPONENT_ENTRY* pComponent, RTS_RESULT* pResult),         \
    (pComponent, pResult))                                                                  \
  X(RTS_RESULT, CMRemoveComponent, (RTS_HANDLE hComponent), (hComponent))                   \
  X(RTS_HANDLE, CMGetComponentByName, (const char* pszComponentName, RTS_RESULT* pResult),  \
    (pszComponentName, pResult))                                                            \
  X(RTS_RESULT, CMGetCmpId, (const char* pszComponentName, CMPID* pCmpId),                  \
    (pszComponentName, pCmpId))                                                             \
  X(RTS_RESULT, CMGetCmpName, (CMPID CmpId, char* pszName, RTS_SIZE nNameLen),              \
    (CmpId, pszName, nNameLen))                                                             \
  X(COMPONENT_ENTRY*, CMGetComponent, (CMPID CmpId), (CmpId))                               \
  X(int, CMGetNumOfComponents, (void), ())                                                  \
  X(COMPONENT_ENTRY*, CMGetComponentByIndex, (int iIndex), (iIndex))                        \
  X(COMPONENT_ENTRY*, CMGetFirstComponent, (RTS_RESULT* pResult), (pResult))                \
  X(COMPONENT_ENTRY*, CMGetNextComponent, (COMPONENT_ENTRY* pPrev, RTS_RESULT* pResult),    \
    (pPrev, pResult))                                                                       \
  X(IBase*, CMCreateInstance, (CLASSID ClassId, RTS_RESULT* pResult), (ClassId, pResult))   \
  X(RTS_RESULT, CMDeleteInstance, (IBase* pIBase), (pIBase))                                \
  X(RTS_RESULT, CMDeleteInstance2, (CLASSID ClassId, IBase* pIBase), (ClassId, pIBase))     \
  X(IBase*, CMGetInstance, (CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult),             \
    (ClassId, ObjId, pResult))                                                              \
  X(RTS_RESULT, CMRegisterInstance, (CLASSID ClassId, OBJID ObjId, IBase* pIBase),          \
    (ClassId, ObjId, pIBase))                                                               \
  X(RTS_RESULT, CMUnregisterInstance, (IBase* pIBase), (pIBase))                            \
  X(RTS_RESULT, CMGetInstanceList, (ITFID ItfId, RTS_HANDLE hPool), (ItfId, hPool))         \
  X(RTS_RESULT, CMCallHook, (RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2,   \
                             int bReverse),                                                 \
    (ulHook, ulParam1, ulParam2, bReverse))                                                 \
  X(RTS_RESULT, CMInitEnd, (void), ())                                                      \
  X(RTS_RESULT, CMCallExtraCommCycleHook, (RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2),     \
    (ulParam1, ulParam2))                                                                   \
  X(RTS_RESULT, CMIsOperationDisabled,                                                      \
    (RTS_UI32 ulOperation, RTS_UINTPTR ulParam, int* pbDisabled),                           \
    (ulOperation, ulParam, pbDisabled))

#define ICM_SLOTS(X) CM_API(X) CMUTILS_API(X)

CMP_DECLARE_API(CM_API)
CMP_DECLARE_ITF(ICM, ICM_SLOTS)
struct ICmpMgrBasicChecks : public IBase {};
CMP_DECLARE_ENTRY(CM)

// Not in the interface.
RTS_HANDLE CMRegisterClass(CMPID CmpId, CLASSID ClassId);
RTS_RESULT CMUnregisterClass(RTS_HANDLE hClass);
CLASS_ENTRY* CMGetClass(CLASSID ClassId, RTS_RESULT* pResult);
RTS_RESULT UpdateClasses(void);
RTS_RESULT CMRemoveComponentById(CMPID CmpId);
RTS_RESULT CMInitializeComponent(COMPONENT_ENTRY* pComponent);
RTS_RESULT CMHelpCallInitComponent(PF_COMPONENT_ENTRY pfEntry, COMPONENT_ENTRY* pComponent);
// 1 from the end of CMInitEnd ("ready", CH_INIT_COMM delivered) until the
// exit begins: a component loaded at run time then joins a finished start.
int CMIsStarted(void);
RTS_RESULT FUNCTION_NOTIMPLEMENTED(void);
RTS_RESULT FUNCTION_NOTIMPLEMENTED2(void);

// The manager's object: ICM (ids 0 and 1), ICMUtils (42) and
// ICmpMgrBasicChecks (43).
class CCM final : public ICM, public ICMUtils, public ICmpMgrBasicChecks {
 public:
  CCM() : m_hInstance(RTS_INVALID_HANDLE), m_iRefCount(0) {}
  RTS_I32 AddRef(IBase*) override { return ++m_iRefCount; }
  RTS_I32 Release(IBase*) override;
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override;
  CMP_FORWARDERS(CM_API)
  CMP_FORWARDERS(CMUTILS_API)
  int ICMBasicChecks() { return CMBasicChecks(); }
  RTS_HANDLE m_hInstance;
  RTS_I32 m_iRefCount;
};

// IEC-callable wrappers of the manager: arguments as 32-bit fields in
// order, then the result.
typedef struct {
  Ptr32<const char> pszComponentName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hComponent;
} cmloadcomponent_struct;
typedef struct {
  RTS_UI32 hComponent;
  RTS_RESULT Result;
} cmcomponent_struct;  // cmunload/init/exit/removecomponent
typedef struct {
  Ptr32<const char> pszComponentName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hComponent;
} cmgetcomponentbyname_struct;
typedef struct {
  Ptr32<const char> pszComponentName;
  RTS_UI32 CmpId;
  RTS_UI32 ulVersion;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 hComponent;
} cmaddcomponent_struct;
typedef struct {
  RTS_UI32 dummy;
  RTS_RESULT Result;
} cmshutdown_struct;
static_assert(sizeof(cmaddcomponent_struct) == 20, "five 32-bit fields");
