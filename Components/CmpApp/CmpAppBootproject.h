#pragma once
// Boot projects: an application kept on the card as the service requests
// that created and downloaded it ("<base>.app", its CRC-32 in
// "<base>.crc"), registered under "Application.<n>" of section "CmpApp"
// and replayed through the service dispatch at start-up. The base is the
// application's boot-project name. A boot project is marked invalid
// around its load, so one whose load crashed the controller is not loaded
// again; and a running application can have its boot project written
// from its memory (service 35).

#include "CmpApp.h"
#include "CmpAppService.h"

#define APP_SRV_CREATE_BOOTPROJECT 35
#define APP_SRV_LOAD_BOOTPROJECT 38
#define APP_SRV_REGISTER_BOOTPROJECT 39
#define APP_SRV_CHECK_FILE_CONSISTENCY 40

#define ERR_APP_CREATE_BOOTPROJECT_FAILED 0x050C
#define APP_BOOTPROJECT_BASE_LEN 95  // characters of the base in a file name
#define APP_TARGET_ID_MISMATCH 33

// Tags of the header of a ".app" file and of the ".crc" file.
#define TAG_BP_HEADER 0x81
#define TAG_BP_NAME 0x70
#define TAG_BP_GUIDS 0x71
#define TAG_BP_PARENT 0x72
#define TAG_BP_PARENT_GUIDS 0x73
#define TAG_BP_SESSION 0x74
#define TAG_BP_TARGET 0x75
#define TAG_BP_OLD_HEADER 0xB30
#define TAG_BP_CRC 0xD31
#define TAG_BP_LOAD_FLAGS 0xD32

// The file of a boot project: created with its header (current form, the
// value for the session tag) or the older form, opened, appended to and
// closed (with the error flag: the temporary file goes; without: renamed
// into place, validated, its CRC written).
RTS_RESULT AppCreateBootproject2(APPLICATION* pApp, RTS_UI32 ulSessionId);
RTS_RESULT AppCreateBootproject(APPLICATION* pApp);
RTS_RESULT AppOpenBootproject(APPLICATION* pApp, int iAccessMode);
RTS_RESULT AppAppendToBootproject(APPLICATION* pApp, const void* pData, RTS_UI32 ulSize);
RTS_RESULT AppCloseBootproject(APPLICATION* pApp, int bError);
RTS_RESULT WriteBootprojectHeader(APPLICATION* pApp, RTS_UI32 ulSessionId);
RTS_RESULT AppGenerateCreateAppService2(APPLICATION* pApp, RTS_HANDLE hFile);
RTS_RESULT AppWriteCRC(APPLICATION* pApp, RTS_UI32 ulCRC);
// Patches the GUIDs in the header of the open file (null: left as they are).
RTS_RESULT UpdateGuidsInBootproject(APPLICATION* pApp, const RTS_GUID* pCodeGuid, const RTS_GUID* pDataGuid);
// Gives a download that a replay drives the GUIDs of the file's header.
RTS_RESULT SetSafedGuids(APPLICATION* pApp);

// The list of registered boot projects and the guard around a load.
RTS_RESULT AppAddBootprojectSettings(APPLICATION* pApp);
RTS_RESULT AppRemoveBootprojectSettings(APPLICATION* pApp);
RTS_RESULT AppRemoveBootprojectSettingsByIndex(RTS_I32 iIndex);
RTS_RESULT AppDisableBootprojects(void);
RTS_RESULT AppValidateBootproject(const char* pszAppName, const char* pszBootproject, const char* pszPath);
// Names the file to load in pszFile (null: none wanted).
RTS_RESULT AppInvalidateBootproject(const char* pszAppName, const char* pszBootproject, const char* pszPath,
                                    char* pszFile, RTS_SIZE ulFileLen);
RTS_RESULT AppDeleteBootprojects(void);
RTS_RESULT AppDeleteDerivedBootprojects(APPLICATION* pParent);

// Loading at start-up and on request.
RTS_RESULT AppLoadBootprojects(void);
RTS_RESULT AppLoadBootprojectService(const char* pszFile, const char* pszBootproject, RTS_UI8 byLoadFlags);
RTS_RESULT AppStartBootprojects(void);

// Writes ulSize bytes of code from pCode into the writer's open data tag,
// with every breakpoint's saved bytes in place of its patch.
RTS_RESULT WritePOUCode(APPLICATION* pApp, BINTAGWRITER* pWriter, const RTS_UI8* pCode, RTS_UI32 ulSize);

// The session ulSessionId of the application has ended: a series of
// create-boot-project requests that it began is ended, its file discarded.
RTS_RESULT AppBootprojectSessionEnded(APPLICATION* pApp, RTS_UI32 ulSessionId);

// The services of the group.
RTS_RESULT AppSrvCreateBootproject(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvLoadBootproject(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvRegisterBootproject(APPSRV_SERVICE_ARGS);
RTS_RESULT AppSrvCheckFileConsistency(APPSRV_SERVICE_ARGS);

// The boot-project part's imports, reset at the entry and taken at the import step.
void AppBootprojectReset(PF_CREATEINSTANCE pfCreateInstance);
void AppBootprojectImport(void);
