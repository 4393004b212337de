#pragma once
// The application manager: every IEC application of the controller in one
// record (tagAPPLICATION) kept in a registry that grows from the heap; the
// look-ups, sessions, identities and states of a record; its memory areas,
// segment table and the property functions of its code; the component's
// events (provider 2), settings (section "CmpApp") and IEC externals.
//
// An application handle is the address of its record; null is invalid.
// IEC code holds records, area pointers and event records in 32-bit fields,
// so their pointer fields are 32 bits wide.

#include "Addr32.h"
#include "CMUtils.h"
#include "CmpBinTagUtil.h"
#include "CmpEventMgr.h"  // CMPID_CmpApp and the two events its IEC binding opens
#include "CmpIecHandle.h"
#include "CmpItf.h"

#define CLASSID_CCmpApp 2
#define ITFID_ICmpApp 4
#define CMP_VERSION_CmpApp 0x03040300

#define APP_COMPONENT_NAME "CmpApp"
#define APP_SETTINGS_SECTION "CmpApp"

// Run states (ulState).
#define AS_NONE 0
#define AS_RUN 1
#define AS_STOP 2
#define AS_DEBUG_HALT_ON_BP 3
#define AS_DEBUG_STEP 4
#define AS_SINGLE_CYCLE 5

// Operating-state bits (ulOperatingState).
#define PLC_STATE_PROGRAM_LOADED 0x1u
#define PLC_STATE_DOWNLOAD 0x2u
#define PLC_STATE_ONLINE_CHANGE 0x4u
#define PLC_STATE_STORE_BOOTPROJECT 0x8u
#define PLC_STATE_FORCE_ACTIVE 0x10u
#define PLC_STATE_EXCEPTION 0x20u
#define PLC_STATE_RUN_AFTER_DOWNLOAD 0x40u
#define PLC_STATE_STORE_BOOTPROJECT_ONLY 0x80u
#define PLC_STATE_EXIT 0x100u
#define PLC_STATE_DELETE 0x200u
#define PLC_STATE_RESET 0x400u
#define PLC_STATE_RETAIN_MISMATCH 0x800u
#define PLC_STATE_BOOTPROJECT_VALID 0x1000u
#define PLC_STATE_FLOW_ACTIVE 0x4000u

// Retain types (ulRetainType).
#define RETAIN_TYPE_NONE 0
#define RETAIN_TYPE_IN_SRAM 1
#define RETAIN_TYPE_ON_POWERFAIL 2

// Area slots and the type bits this system reads; the other bits are the
// programming system's and only matched against masks.
#define APP_NUM_OF_AREAS 10
#define DA_RETAIN 0x20u
#define DA_CODE 0x40u
#define DA_KEEP 0x100u
#define APP_AREA_NONE 0xFFFFu

// Rights the services ask for on "Device.PlcLogic[.<app>[.<object>]]".
#define APP_OBJECT_PLCLOGIC "Device.PlcLogic"
#define APP_RIGHT_LOGIN 0x1u
#define APP_RIGHT_MODIFY 0x2u
#define APP_RIGHT_EXECUTE 0x4u
#define APP_RIGHT_CREATE 0x8u

#define APP_NAME_LEN 60
#define APP_BOOTPROJECT_LEN 315
#define APP_STATIC_APPLICATIONS 8
#define APP_STATIC_SESSIONS 5
#define APP_STATIC_PROPERTY_BUFFERS 5

// Result codes of the application services and the download's linking.
#define ERR_APP_RESET_NO_INIT 1284
#define ERR_APP_LINK_FUNCTION_NOT_FOUND 1286
#define ERR_APP_LINK_SIGNATURE_MISMATCH 1287
#define ERR_APP_LINK_VERSION_MISMATCH 1289

// Events of provider 2 (EVT_PrepareDownload and EVT_PrepareDelete come
// from the event manager's header).
#define EVT_PrepareStart 0x00010001
#define EVT_StartDone 0x00010002
#define EVT_PrepareStop 0x00010003
#define EVT_StopDone 0x00010004
#define EVT_PrepareReset 0x00010005
#define EVT_ResetDone 0x00010006
#define EVT_PrepareOnlineChange 0x00010007
#define EVT_OnlineChangeDone 0x00010008
#define EVT_DownloadDone 0x0001000A
#define EVT_CodeInitDone 0x0001000B
#define EVT_DeleteDone 0x0001000D
#define EVT_PrepareExit 0x0001000E
#define EVT_ExitDone 0x0001000F
#define EVT_CreateBootprojectDone 0x00010010
#define EVT_LoadBootprojectDone 0x00010011
#define EVT_DenyLoadBootproject 0x00010012
#define EVT_PrepareLoadBootproject 0x00010013
#define EVT_DenyStartBootproject 0x00010014
#define EVT_PrepareStartBootproject 0x00010015
#define EVT_StartBootprojectDone 0x00010016
#define EVT_DenyStart 0x00010017
#define EVT_DenyStop 0x00010018
#define EVT_AllBootprojectsLoaded 0x00010019
#define EVT_GlobalExitOnResetDone 0x0001001A
#define EVT_ExitDoneWithConfigAppInfo 0x0001001B
#define EVT_Exception 0x0008001C
#define EVT_RegisterBootproject 0x0001001D
#define EVT_CreateBootprojectFileFailed 0x0004001E
#define EVT_CreateBootprojectFailed 0x0004001F
#define EVT_OperatingStateChanged 0x00010020
#define EVT_SourceDownload 0x00010021
#define EVT_Login 0x00010022
#define EVT_Logout 0x00010023
#define EVT_DenyDelete 0x00010024
#define EVT_DenyDeleteBootproject 0x00010025
#define EVT_OEMDownloadServiceTag 0x00010027
#define EVT_OEMRegisteredIecFunction 0x00010028

// Parameter ids of the event records (version 1 unless said).
#define EVTPARAMID_CmpApp 1
#define EVTPARAMID_CmpApp_Stop 2
#define EVTPARAMID_CmpApp_Deny 3
#define EVTPARAMID_CmpApp_DenyStop 4
#define EVTPARAMID_CmpApp_AllBootprojectsLoaded 5
#define EVTPARAMID_CmpApp_DenyLoadBootproject 6
#define EVTPARAMID_CmpApp_PrepareLoadBootproject 7
#define EVTPARAMID_CmpApp_Exception 8
#define EVTPARAMID_CmpApp_RegisterBootproject 9
#define EVTPARAMID_CmpApp_OperatingStateChanged 10
#define EVTPARAMID_CmpApp_SourceDownload 11
#define EVTPARAMID_CmpApp_Session 12
#define EVTPARAMID_CmpApp_DenyDeleteBootproject 13
#define EVTPARAMID_CmpApp_DenyDelete 14
#define EVTPARAMID_CmpApp_OEMDownloadServiceTag 15
#define EVTPARAMID_CmpApp_OEMRegisteredIecFunction 16
#define EVTVERSION_CmpApp 1
#define EVTVERSION_CmpApp_Reset 2

// The file transfer's event (provider 94) that CBFileTransfer listens to.
#define APP_FILETRANSFER_CMPID 94
#define APP_EVT_FileTransfer 0x00010001
#define APP_FILE_ARCHIVE "Archive.prj"

struct RegContexttag;
struct tagAPPLICATION;

// One logged-in online session of an application.
typedef struct {
  RTS_UI32 ulSessionId;
  RTS_UI32 ulChannelId;
} APP_SESSION;

// Static room of a session pool (pool header and five blocks).
#define APP_SESSION_POOL_LEN (20 + APP_STATIC_SESSIONS * (sizeof(APP_SESSION) + 8))
// Room of a list head: a pool header and 8 bytes to spare.
#define APP_LIST_POOL_LEN 28

// Information received with the download, named after the sub-tags that
// carry them; heap strings of the component.
typedef struct {
  Ptr32<char> pInfo1;
  Ptr32<char> pInfo4;
  Ptr32<char> pInfo2;
  Ptr32<char> pInfo5;
  Ptr32<char> pInfo6;
  RTS_UI32 ulInfo3;
} APPLICATION_INFO;
static_assert(sizeof(APPLICATION_INFO) == 24, "application information");

// The application record. A record is zero when taken from the pool;
// AppInitApplication gives the fields their initial values.
typedef struct tagAPPLICATION {
  Ptr32<tagAPPLICATION> pParent;  // null for a top-level application
  RTS_I32 iId;                    // never reused
  RTS_GUID CodeGuid;
  RTS_GUID DataGuid;
  RTS_UI32 ulState;
  RTS_UI32 ulOperatingState;
  RTS_UI32 hBootproject;  // 32-bit handle field; all bits set: none
  RTS_UI32 hDebugTask;
  RTS_UI32 pfGlobalInit;  // entry address of the IEC function, 0: none
  RTS_UI32 pfGlobalExit;
  RTS_UI32 hSessionIds;
  RTS_UI32 hForceList;
  RTS_UI32 hBreakpointList;
  RTS_I32 bPersistentForce;
  char szName[APP_NAME_LEN];
  char szBootproject[APP_BOOTPROJECT_LEN];
  RTS_UI32 ulFinishInfo1;
  RTS_UI32 ulFinishInfo2;
  Ptr32<RTS_UI8> apArea[APP_NUM_OF_AREAS];
  RTS_UI16 ausAreaType[APP_NUM_OF_AREAS];
  RTS_UI32 aulAreaSize[APP_NUM_OF_AREAS];
  RTS_UI8 SessionIdPool[APP_SESSION_POOL_LEN];
  // Heads of the force, breakpoint and flow lists (pools without blocks
  // of their own) and the flow control of the debugger.
  RTS_UI8 ForceListPool[APP_LIST_POOL_LEN];
  RTS_UI8 BreakpointListPool[APP_LIST_POOL_LEN];
  RTS_UI32 hFlowList;
  RTS_UI8 FlowListPool[APP_LIST_POOL_LEN];
  Ptr32<RTS_UI8> pFlowBuffer;  // the last flow definition request
  RTS_I32 bFlowBufferFromPool;
  RTS_I32 ulFlowTaskId;
  RTS_I32 bFlowActive;
  RTS_I32 bFlowKeep;
  RTS_GUID SavedCodeGuid;
  RTS_GUID SavedDataGuid;
  RTS_UI32 ulRetainType;
  RTS_UI32 ulException;
  RTS_I32 bInvalidateByRename;
  RTS_I32 bInvalidateBySetting;
  RTS_UI32 ulConsistency;
  Ptr32<RTS_UI32> pfGetBooleanProperty;  // function cells of the code
  Ptr32<RTS_UI32> pfGetTextProperty;
  Ptr32<RTS_UI32> pfGetNumberProperty;
  Ptr32<RTS_UI32> pfGetVersionProperty;
  RTS_I32 bRetainMismatchAccepted;
  RTS_UI32 ulLinkFlags;
  RTS_UI32 ulLinkOffset;
  APPLICATION_INFO Info;
  RTS_UI16 usSegmentTable;
  RTS_UI16 usSegmentTableArea;
  RTS_UI32 ulSegmentTableOffset;
} APPLICATION;
static_assert(offsetof(APPLICATION, CodeGuid) == 8, "application record");
static_assert(offsetof(APPLICATION, ulState) == 40, "application record");
static_assert(offsetof(APPLICATION, szName) == 80, "application record");
static_assert(offsetof(APPLICATION, ulFinishInfo1) == 456, "application record");
static_assert(offsetof(APPLICATION, apArea) == 464, "application record");
static_assert(offsetof(APPLICATION, aulAreaSize) == 524, "application record");
static_assert(offsetof(APPLICATION, SessionIdPool) == 564, "application record");

// The segment table in the application's memory: a count, then the
// address of the first of its 16-byte entries.
typedef struct {
  RTS_UI16 usSegmentId;
  RTS_UI16 usArea;
  RTS_UI32 ulOffset;
  RTS_UI32 ulSize;
  RTS_UI32 ulReserved;
} APP_SEGMENT;
typedef struct {
  RTS_UI32 ulCount;
  Ptr32<APP_SEGMENT> pEntries;
} APP_SEGMENT_TABLE;
static_assert(sizeof(APP_SEGMENT) == 16, "segment table entry");
static_assert(sizeof(APP_SEGMENT_TABLE) == 8, "segment table");

// Records of the property functions of the application code: the key as
// 81 UTF-16 characters, then the value.
#define APP_PROPERTY_KEY_LEN 81
typedef struct {
  RTS_WCHAR wszKey[APP_PROPERTY_KEY_LEN];
  RTS_UI8 bValue;
  RTS_UI8 byFill;
} BOOLEANPROPERTY;
typedef struct {
  RTS_WCHAR wszKey[APP_PROPERTY_KEY_LEN];
  RTS_WCHAR wszValue[APP_PROPERTY_KEY_LEN];
} TEXTPROPERTY;
typedef struct {
  RTS_WCHAR wszKey[APP_PROPERTY_KEY_LEN];
  RTS_UI16 usFill;
  RTS_I32 iValue;
} NUMBERPROPERTY;
typedef struct {
  RTS_WCHAR wszKey[APP_PROPERTY_KEY_LEN];
  RTS_UI16 usMajor;
  RTS_UI16 usMinor;
  RTS_UI16 usServicePack;
  RTS_UI16 usPatch;
} VERSIONPROPERTY;
static_assert(sizeof(BOOLEANPROPERTY) == 164, "boolean property record");
static_assert(sizeof(TEXTPROPERTY) == 324, "text property record");
static_assert(sizeof(NUMBERPROPERTY) == 168, "number property record");
static_assert(sizeof(VERSIONPROPERTY) == 170, "version property record");

#define APP_PROJECT_INFO_LEN 81
typedef struct {
  char szProject[APP_PROJECT_INFO_LEN];
  char szTitle[APP_PROJECT_INFO_LEN];
  char szVersion[APP_PROJECT_INFO_LEN];
  char szAuthor[APP_PROJECT_INFO_LEN];
  char szDescription[APP_PROJECT_INFO_LEN];
} PROJECT_INFO;

// Event records; each begins with the application unless said.
typedef struct {
  Ptr32<APPLICATION> pApp;
} EVTPARAM_CmpApp;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 ulStopReason;
} EVTPARAM_CmpApp_Stop;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI16 usResetOption;
} EVTPARAM_CmpApp_Reset;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 bDeny;
} EVTPARAM_CmpApp_Deny;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 ulStopReason;
  RTS_UI32 bDeny;
} EVTPARAM_CmpApp_DenyStop;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_I32 bKeepData;
  RTS_UI32 bDeny;
} EVTPARAM_CmpApp_DenyDelete;
typedef struct {
  RTS_UI32 ulBootprojectsTried;
  RTS_UI32 ulBootprojectsLoaded;
} EVTPARAM_CmpApp_AllBootprojectsLoaded;
typedef struct {
  Ptr32<char> pszBootproject;
  RTS_UI32 bDeny;
} EVTPARAM_CmpApp_DenyLoadBootproject;
typedef struct {
  Ptr32<char> pszBootproject;
} EVTPARAM_CmpApp_Bootproject;  // PrepareLoadBootproject, RegisterBootproject
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<char> pszConfigApplication;
} EVTPARAM_CmpApp_ConfigAppInfo;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 hIecTask;
  RTS_UI32 ulException;
} EVTPARAM_CmpApp_Exception;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 ulOperatingStatePrev;
} EVTPARAM_CmpApp_OperatingStateChanged;
typedef struct {
  Ptr32<char> pszFileName;
  RTS_UI8 byPhase;  // 1 start, 0 end
} EVTPARAM_CmpApp_SourceDownload;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 ulSessionId;
} EVTPARAM_CmpApp_Session;  // Login, Logout
static_assert(sizeof(EVTPARAM_CmpApp_DenyStop) == 12, "DenyStop record");
static_assert(sizeof(EVTPARAM_CmpApp_SourceDownload) == 8, "SourceDownload record");

// The record of the file transfer's event as CBFileTransfer reads it.
typedef struct {
  Ptr32<char> pszFileName;
  Ptr32<void> pFileInfo;
  RTS_UI16 usDirection;  // 1 to the controller, 0 from it
  RTS_UI8 byPhase;       // 1 start, 0 end
} EVTPARAM_AppFileTransfer;
static_assert(sizeof(EVTPARAM_AppFileTransfer) == 12, "file-transfer record");

// The interface, in slot order. IAppExceptionHandler does not pass the
// register context on. AppCheckRange: whether a program's range
// [p, p + ulSize) lies inside one of the application's areas (or an area
// of the application it derives from): ERR_OK, or ERR_PARAMETER for a
// range that starts, ends or runs outside them. A system function taking
// an address and a length from a program asks this before it reads or
// writes a byte there; a size the program claims is never trusted instead.
#define CMPAPP_API(X)                                                                             \
  X(APPLICATION*, AppCreateApplication,                                                           \
    (const char* pszAppName, const char* pszParentName, RTS_RESULT* pResult),                     \
    (pszAppName, pszParentName, pResult))                                                         \
  X(RTS_RESULT, AppPrepareDownload, (APPLICATION * pApp, int bOnlineChange, int bCreateBootproject), \
    (pApp, bOnlineChange, bCreateBootproject))                                                    \
  X(RTS_RESULT, AppAppendCode, (APPLICATION * pApp, void* pCode, RTS_UI32 ulSize), (pApp, pCode, ulSize)) \
  X(RTS_RESULT, AppCompleteDownload, (APPLICATION * pApp), (pApp))                                \
  X(APPLICATION*, AppFindApplicationByName, (const char* pszAppName, RTS_RESULT* pResult),       \
    (pszAppName, pResult))                                                                        \
  X(APPLICATION*, AppFindApplicationByBootproject, (const char* pszBootproject, RTS_RESULT* pResult), \
    (pszBootproject, pResult))                                                                    \
  X(APPLICATION*, AppFindApplicationBySessionId, (RTS_UI32 ulSessionId, RTS_RESULT* pResult),    \
    (ulSessionId, pResult))                                                                       \
  X(APPLICATION*, AppFindApplicationById, (RTS_I32 iId, RTS_RESULT* pResult), (iId, pResult))    \
  X(RTS_I32, AppGetNumOfApplications, (void), ())                                                 \
  X(APPLICATION*, AppGetApplicationByIndex, (RTS_I32 iIndex, RTS_RESULT* pResult), (iIndex, pResult)) \
  X(APPLICATION*, AppGetApplicationByAreaAddress, (void* pAddress, RTS_RESULT* pResult),         \
    (pAddress, pResult))                                                                          \
  X(RTS_RESULT, AppGetAreaPointer, (APPLICATION * pApp, RTS_I32 iArea, RTS_UI8** ppArea),        \
    (pApp, iArea, ppArea))                                                                        \
  X(RTS_RESULT, AppGetAreaPointerByType,                                                          \
    (const char* pszAppName, RTS_I32 iArea, RTS_UI16 usType, RTS_UI8** ppArea),                   \
    (pszAppName, iArea, usType, ppArea))                                                          \
  X(RTS_RESULT, AppHasAddress, (APPLICATION * pApp, void* pAddress), (pApp, pAddress))            \
  X(RTS_RESULT, AppIsProgramLoaded, (APPLICATION * pApp, int* pbLoaded), (pApp, pbLoaded))        \
  X(RTS_RESULT, AppSetProgramLoaded, (APPLICATION * pApp, int bLoaded), (pApp, bLoaded))          \
  X(RTS_RESULT, AppSingleCycle, (APPLICATION * pApp), (pApp))                                     \
  X(RTS_RESULT, AppSetState, (APPLICATION * pApp, RTS_UI32 ulState), (pApp, ulState))             \
  X(RTS_UI32, AppGetState, (APPLICATION * pApp, RTS_RESULT * pResult), (pApp, pResult))           \
  X(RTS_RESULT, AppSetOperatingState, (APPLICATION * pApp, RTS_UI32 ulBits), (pApp, ulBits))      \
  X(RTS_RESULT, AppResetOperatingState, (APPLICATION * pApp, RTS_UI32 ulBits), (pApp, ulBits))    \
  X(RTS_UI32, AppGetOperatingState, (APPLICATION * pApp, RTS_RESULT * pResult), (pApp, pResult))  \
  X(RTS_RESULT, AppSetCodeGuid, (APPLICATION * pApp, const RTS_GUID* pGuid), (pApp, pGuid))       \
  X(RTS_RESULT, AppGetCodeGuid, (APPLICATION * pApp, RTS_GUID * pGuid), (pApp, pGuid))            \
  X(RTS_RESULT, AppSetDataGuid, (APPLICATION * pApp, const RTS_GUID* pGuid), (pApp, pGuid))       \
  X(RTS_RESULT, AppGetDataGuid, (APPLICATION * pApp, RTS_GUID * pGuid), (pApp, pGuid))            \
  X(RTS_RESULT, AppGetBootprojectGuids, (APPLICATION * pApp, RTS_GUID * pCodeGuid, RTS_GUID * pDataGuid), \
    (pApp, pCodeGuid, pDataGuid))                                                                 \
  X(RTS_RESULT, AppExceptionHandler,                                                              \
    (APPLICATION * pApp, RTS_UI32 ulException, RegContexttag * pContext), (pApp, ulException, ((void)pContext, nullptr))) \
  X(RTS_RESULT, AppReset, (APPLICATION * pApp, RTS_UI16 usResetOption, RTS_UI32 ulSessionId),     \
    (pApp, usResetOption, ulSessionId))                                                           \
  X(RTS_RESULT, AppResetAllApplications, (RTS_UI16 usResetOption), (usResetOption))               \
  X(RTS_RESULT, AppLoadBootproject, (const char* pszAppName, const char* pszPath), (pszAppName, pszPath)) \
  X(RTS_RESULT, AppStartApplications, (void), ())                                                 \
  X(RTS_RESULT, AppStartApplication, (APPLICATION * pApp), (pApp))                                \
  X(RTS_RESULT, AppStopApplications, (RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason), (iTimeoutMs, ulStopReason)) \
  X(RTS_RESULT, AppStopApplication, (APPLICATION * pApp, RTS_I32 iTimeoutMs, RTS_UI32 ulStopReason), \
    (pApp, iTimeoutMs, ulStopReason))                                                             \
  X(RTS_RESULT, AppExitApplication, (APPLICATION * pApp, int bKeepData), (pApp, bKeepData))       \
  X(RTS_RESULT, AppDeleteApplication, (APPLICATION * pApp, int bKeepData), (pApp, bKeepData))     \
  X(RTS_RESULT, AppDeleteApplications, (int bKeepData), (bKeepData))                              \
  X(RTS_RESULT, AppDeleteBootproject, (APPLICATION * pApp), (pApp))                               \
  X(RTS_RESULT, AppAddAddrDataSrv, (void* pAddrDataSrv), (pAddrDataSrv))                          \
  X(RTS_RESULT, AppRemoveAddrDataSrv, (void* pAddrDataSrv), (pAddrDataSrv))                       \
  X(RTS_HANDLE, AppGetFirstAddrDataSrv, (void** ppAddrDataSrv, RTS_RESULT* pResult),             \
    (ppAddrDataSrv, pResult))                                                                     \
  X(RTS_HANDLE, AppGetNextAddrDataSrv, (RTS_HANDLE hPrev, void** ppAddrDataSrv, RTS_RESULT* pResult), \
    (hPrev, ppAddrDataSrv, pResult))                                                              \
  X(RTS_HANDLE, AppConsistencyCheckBegin, (APPLICATION * pApp, RTS_RESULT * pResult), (pApp, pResult)) \
  X(RTS_RESULT, AppConsistencyCheckEnd, (RTS_HANDLE hConsistency), (hConsistency))                \
  X(RTS_RESULT, AppConsistencyCheckAll, (void), ())                                               \
  X(APPLICATION*, AppGetFirstApp, (RTS_RESULT * pResult), (pResult))                              \
  X(APPLICATION*, AppGetNextApp, (APPLICATION * pApp, RTS_RESULT * pResult), (pApp, pResult))     \
  X(RTS_RESULT, AppStoreRetainsInFile, (APPLICATION * pApp, const char* pszFile), (pApp, pszFile)) \
  X(RTS_RESULT, AppRestoreRetainsFromFile, (APPLICATION * pApp, const char* pszFile), (pApp, pszFile)) \
  X(RTS_RESULT, AppRestoreRetainsFromFile2, (APPLICATION * pApp, const char* pszFile, int bException), \
    (pApp, pszFile, bException))                                                                  \
  X(RTS_RESULT, AppSaveRetainAreas, (APPLICATION * pApp), (pApp))                                 \
  X(RTS_UI32, AppGetAreaSize, (APPLICATION * pApp, RTS_UI16 usType, RTS_RESULT * pResult),        \
    (pApp, usType, pResult))                                                                      \
  X(RTS_UI8*, AppGetAreaAddress, (APPLICATION * pApp, RTS_UI16 usType, RTS_RESULT * pResult),     \
    (pApp, usType, pResult))                                                                      \
  X(APP_SEGMENT*, AppGetSegment, (APPLICATION * pApp, RTS_UI16 usSegmentId, RTS_RESULT * pResult), \
    (pApp, usSegmentId, pResult))                                                                 \
  X(APP_SEGMENT*, AppGetSegmentByAddress, (APPLICATION * pApp, void* pAddress, RTS_RESULT* pResult), \
    (pApp, pAddress, pResult))                                                                    \
  X(RTS_UI32, AppGetSegmentSize, (APPLICATION * pApp, RTS_UI16 usSegmentId, RTS_RESULT * pResult), \
    (pApp, usSegmentId, pResult))                                                                 \
  X(RTS_UI8*, AppGetSegmentAddress, (APPLICATION * pApp, RTS_UI16 usSegmentId, RTS_RESULT * pResult), \
    (pApp, usSegmentId, pResult))                                                                 \
  X(RTS_RESULT, AppRegisterPropAccessFunctions,                                                   \
    (APPLICATION * pApp, RTS_UI32 * pfGetBooleanProperty, RTS_UI32 * pfGetTextProperty,           \
     RTS_UI32 * pfGetNumberProperty, RTS_UI32 * pfGetVersionProperty),                            \
    (pApp, pfGetBooleanProperty, pfGetTextProperty, pfGetNumberProperty, pfGetVersionProperty))   \
  X(RTS_RESULT, AppGetProjectInformation, (APPLICATION * pApp, PROJECT_INFO * pInfo), (pApp, pInfo)) \
  X(RTS_RESULT, AppGetBooleanProperty, (APPLICATION * pApp, BOOLEANPROPERTY * pProperty), (pApp, pProperty)) \
  X(RTS_RESULT, AppGetTextProperty, (APPLICATION * pApp, TEXTPROPERTY * pProperty), (pApp, pProperty)) \
  X(RTS_RESULT, AppGetNumberProperty, (APPLICATION * pApp, NUMBERPROPERTY * pProperty), (pApp, pProperty)) \
  X(RTS_RESULT, AppGetVersionProperty, (APPLICATION * pApp, VERSIONPROPERTY * pProperty), (pApp, pProperty)) \
  X(APPLICATION*, AppGetCurrent, (RTS_RESULT * pResult), (pResult))                               \
  X(RTS_RESULT, AppCheckFileConsistency,                                                          \
    (APPLICATION * pApp, RTS_UI32 * pulBootprojectState, RTS_UI32 * pulArchiveState),             \
    (pApp, pulBootprojectState, pulArchiveState))                                                 \
  X(RTS_RESULT, AppGenerateException, (APPLICATION * pApp, RTS_UI32 ulException), (pApp, ulException)) \
  X(RTS_RESULT, AppRegisterBootproject, (const char* pszAppName), (pszAppName))                   \
  X(RTS_RESULT, AppUnregisterBootproject, (const char* pszAppName), (pszAppName))                 \
  X(RTS_RESULT, AppCallGetProperty, (void* pInstance, RTS_UI32* pfCell, void* pData, RTS_UI32 ulSize), \
    (pInstance, pfCell, pData, ulSize))                                                           \
  X(RTS_RESULT, AppCallSetProperty, (void* pInstance, RTS_UI32* pfCell, void* pData, RTS_UI32 ulSize), \
    (pInstance, pfCell, pData, ulSize))                                                           \
  X(RTS_RESULT, AppGetAreaOffsetByAddress,                                                        \
    (APPLICATION * pApp, void* pAddress, RTS_UI16* pusArea, RTS_UI32* pulOffset),                 \
    (pApp, pAddress, pusArea, pulOffset))                                                         \
  X(APPLICATION*, AppSrvGetApplication,                                                           \
    (PROTOCOL_DATA_UNIT * pduSendBuffer, BINTAGREADER * pReader, BINTAGWRITER * pWriter,          \
     RTS_UI32 ulSessionId),                                                                       \
    (pduSendBuffer, pReader, pWriter, ulSessionId))                                               \
  X(RTS_RESULT, AppHasAccessRights,                                                               \
    (const char* pszAppName, const char* pszObject, RTS_UI32 ulRights, RTS_UI32 ulSessionId,      \
     BINTAGWRITER* pWriter),                                                                      \
    (pszAppName, pszObject, ulRights, ulSessionId, pWriter))                                      \
  X(APPLICATION_INFO*, AppGetApplicationInfo, (APPLICATION * pApp, RTS_RESULT * pResult), (pApp, pResult)) \
  X(RTS_RESULT, AppCheckRange, (const APPLICATION* pApp, const void* p, RTS_SIZE ulSize), (pApp, p, ulSize))

CMP_DECLARE_API(CMPAPP_API)
CMP_DECLARE_ITF(ICmpApp, CMPAPP_API)
CMP_DECLARE_ENTRY(CmpApp)

/* ---- not in the interface ---------------------------------------------- */

RTS_RESULT AppInitApplication(APPLICATION* pApp, const char* pszAppName, const char* pszParentName);
RTS_RESULT AppSetParent(APPLICATION* pApp, const char* pszParentName);
RTS_RESULT DeleteApplicationInfo(APPLICATION* pApp);
// The last step of a deletion: the record leaves the registry, its
// session pool goes, its name and identities are cleared and the block
// returns to the pool (its result).
RTS_RESULT AppRemoveApplication(APPLICATION* pApp);
APPLICATION* AppFindApplicationByChannelId(RTS_UI32 ulChannelId, RTS_UI32* pulSessionId, RTS_RESULT* pResult);
// The channel that logged the session in; 1 when the application has no such session.
RTS_RESULT AppGetSessionChannel(APPLICATION* pApp, RTS_UI32 ulSessionId, RTS_UI32* pulChannelId);
RTS_RESULT AppAddSessionId(APPLICATION* pApp, RTS_UI32 ulSessionId, RTS_UI32 ulChannelId);
RTS_RESULT AppRemoveSessionId(APPLICATION* pApp, RTS_UI32 ulSessionId);
RTS_RESULT AppRemoveAllSessionIds(APPLICATION* pApp);
RTS_I32 AppNumOfSessions(APPLICATION* pApp);
RTS_RESULT AppSetGlobalInit(APPLICATION* pApp, RTS_VOID_FCTPTR pfGlobalInit);
RTS_RESULT AppGetGlobalInit(APPLICATION* pApp, RTS_VOID_FCTPTR* ppfGlobalInit);
RTS_RESULT AppSetGlobalExit(APPLICATION* pApp, RTS_VOID_FCTPTR pfGlobalExit);
RTS_RESULT AppGetGlobalExit(APPLICATION* pApp, RTS_VOID_FCTPTR* ppfGlobalExit);
RTS_RESULT AppInitDerivedApplications(APPLICATION* pParent, RTS_UI16 usResetOption);
RTS_I32 AppHasOperatingState(APPLICATION* pApp, RTS_UI32 ulBits, RTS_RESULT* pResult);
RTS_RESULT AppGetAreaArray(const char* pszAppName, Ptr32<RTS_UI8>** ppapArea);

// Memory areas: allocated for a download (the old data GUID by value, the
// boot-project flag set while a boot project is loaded), freed one by one
// (keep-retain leaves the stored retain data, release frees kept areas
// too), with the areas of the derived applications, which are freed first.
RTS_RESULT AppAllocateArea(const char* pszAppName, RTS_I32 iArea, RTS_UI32 ulSize, RTS_UI16 usType,
                           RTS_GUID OldDataGuid, RTS_GUID* pNewDataGuid, int bBootproject);
RTS_RESULT FreeArea(APPLICATION* pApp, RTS_I32 iArea, int bKeepRetain, int bRelease);
RTS_RESULT AppFreeAreas(APPLICATION* pApp, int bKeepRetain, int bRelease);
RTS_RESULT AppFreeDerivedAreas(APPLICATION* pApp, int bKeepRetain, int bRelease);
// Retain areas: the data-GUID stamps (a download's end, a cold reset), the
// check of a loaded boot project (0, 16 none checked, 1290 mismatch), saving
// at exit and the retain file deleted with the boot project.
RTS_RESULT AppSetDataGuidInRetainArea(APPLICATION* pApp, RTS_UI8* pArea, RTS_UI16 usType);
RTS_RESULT AppSetDataGuidInRetainAreas(APPLICATION* pApp);
RTS_RESULT AppCheckRetains(APPLICATION* pApp);
// The retain step of a boot-project load: the check with its log entries;
// a mismatch stamps the current data GUID and fails the load with 1290.
RTS_RESULT AppCheckBootprojectRetains(APPLICATION* pApp);
RTS_RESULT AppSaveAllRetainAreas(void);
RTS_RESULT AppDeleteRetainFile(APPLICATION* pApp);
// The area part's imports, reset at the entry and taken at the import step.
void AppAreaReset(PF_CREATEINSTANCE pfCreateInstance);
void AppAreaImport(void);
// Logs the application session out (post Logout, remove the session);
// with a writer the result goes into the reply. 0x0502 for an unknown one.
RTS_RESULT AppLogoutApplicationHandler(RTS_UI32 ulSessionId, BINTAGWRITER* pWriter);
// Finds an exported function for the download's linking: 1287 other
// signature, 1289 other version, 1286 not found.
RTS_RESULT AppGetAPI(const char* pszName, RTS_VOID_FCTPTR* ppfFunction, RTS_UI32* pulSignature, RTS_UI32* pulVersion);
RTS_RESULT AppCallHook(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2, int bReverse);
void CBChannelClosed(EventParam* pEventParam);
void CBFileTransfer(EventParam* pEventParam);
// The component's own event of that id, RTS_INVALID_HANDLE when not created.
RTS_HANDLE AppGetEvent(RTS_UI32 ulEventId);
// Settings read at CH_INIT2, for the download and service parts.
RTS_I32 AppGetWaitForTaskGapTimeout(void);
RTS_I32 AppGetAsyncServices(void);

#define APP_SRV_UNKNOWN_SESSION 0x0502

/* ---- IEC externals: arguments as 32-bit fields, then the result ---------- */

typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<APPLICATION_INFO> AppGetApplicationInfo;
} appgetapplicationinfo_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<void> pAddress;
  Ptr32<RTS_UI16> pusArea;
  Ptr32<RTS_UI32> pulOffset;
  RTS_RESULT AppGetAreaOffsetByAddress;
} appgetareaoffsetbyaddress_struct;
typedef struct {
  Ptr32<void> pInstance;
  Ptr32<RTS_UI32> pfCell;
  Ptr32<void> pData;
  RTS_UI32 ulSize;
  RTS_RESULT Result;
} appcallproperty_struct;
typedef appcallproperty_struct appcallsetproperty_struct;
typedef appcallproperty_struct appcallgetproperty_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI32 ulException;
  RTS_RESULT AppGenerateException;
} appgenerateexception_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<RTS_UI32> pulBootprojectState;
  Ptr32<RTS_UI32> pulArchiveState;
  RTS_RESULT AppCheckFileConsistency;
} appcheckfileconsistency_struct;
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  Ptr32<APPLICATION> App;
} appresultapp_struct;  // appgetcurrent, appgetfirstapp
typedef appresultapp_struct appgetcurrent_struct;
typedef appresultapp_struct appgetfirstapp_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<PROJECT_INFO> pInfo;
  RTS_RESULT AppGetProjectInformation;
} appgetprojectinformation_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<RTS_UI32> pfGetBooleanProperty;
  Ptr32<RTS_UI32> pfGetTextProperty;
  Ptr32<RTS_UI32> pfGetNumberProperty;
  Ptr32<RTS_UI32> pfGetVersionProperty;
  RTS_RESULT AppRegisterPropAccessFunctions;
} appregisterpropaccessfunctions_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI16 usSegmentId;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 Value;
} appsegment_struct;  // appgetsegmentaddress, appgetsegmentsize
typedef appsegment_struct appgetsegmentaddress_struct;
typedef appsegment_struct appgetsegmentsize_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI16 usType;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 Value;
} apparea_struct;  // appgetareaaddress, appgetareasize
typedef apparea_struct appgetareaaddress_struct;
typedef apparea_struct appgetareasize_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<char> pszFile;
  RTS_RESULT Result;
} appretainfile_struct;  // apprestoreretainsfromfile, appstoreretainsinfile
typedef appretainfile_struct apprestoreretainsfromfile_struct;
typedef appretainfile_struct appstoreretainsinfile_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<APPLICATION> AppGetNextApp;
} appgetnextapp_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_RESULT Result;
} appapp_struct;  // appstopapplication, appstartapplication
typedef appapp_struct appstopapplication_struct;
typedef appapp_struct appstartapplication_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  RTS_UI16 usResetOption;
  RTS_RESULT AppReset;
} appreset_struct;
typedef struct {
  Ptr32<APPLICATION> pApp;
  Ptr32<RTS_UI32> pulSessions;
  RTS_RESULT AppNumOfActiveSessions;
} appnumofactivesessions_struct;
typedef struct {
  Ptr32<void> pAddress;
  Ptr32<APPLICATION> AppGetApplicationByAreaAddress;
} appgetapplicationbyareaaddress_struct;
typedef struct {
  Ptr32<char> pszAppName;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<APPLICATION> AppFindApplicationByName;
} appfindapplicationbyname_struct;
static_assert(sizeof(appcallproperty_struct) == 20, "IEC record of appcallgetproperty");
static_assert(sizeof(appsegment_struct) == 16, "IEC record of appgetsegmentsize");
static_assert(sizeof(appregisterpropaccessfunctions_struct) == 24, "IEC record of appregisterpropaccessfunctions");

#define APP_PROJECT_INFO_SIGNATURE 0xA736D4E6
#define CMPAPP_EXPORTS(E)                                                   \
  E(appgetapplicationinfo, 0, 0)                                            \
  E(appgetareaoffsetbyaddress, 0, 0)                                        \
  E(appcallsetproperty, 0, 0)                                               \
  E(appcallgetproperty, 0, 0)                                               \
  E(appgenerateexception, 0, 0)                                             \
  E(appcheckfileconsistency, 0, 0)                                          \
  E(appgetcurrent, 0, 0)                                                    \
  E(appgetprojectinformation, APP_PROJECT_INFO_SIGNATURE, CMP_VERSION_CmpApp) \
  E(appregisterpropaccessfunctions, 0, 0)                                   \
  E(appgetsegmentaddress, 0, 0)                                             \
  E(appgetsegmentsize, 0, 0)                                                \
  E(appgetareaaddress, 0, 0)                                                \
  E(appgetareasize, 0, 0)                                                   \
  E(apprestoreretainsfromfile, 0, 0)                                        \
  E(appstoreretainsinfile, 0, 0)                                            \
  E(appgetnextapp, 0, 0)                                                    \
  E(appgetfirstapp, 0, 0)                                                   \
  E(appstopapplication, 0, 0)                                               \
  E(appstartapplication, 0, 0)                                              \
  E(appreset, 0, 0)                                                         \
  E(appnumofactivesessions, 0, 0)                                           \
  E(appgetapplicationbyareaaddress, 0, 0)                                   \
  E(appfindapplicationbyname, 0, 0)
