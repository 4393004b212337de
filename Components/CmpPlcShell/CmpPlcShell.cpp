#include "CmpPlcShell.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSchedule.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysMem.h"
#include "SysSem.h"

CMP_CM_STATICS

#define CMPPLCSHELL_IMPORTS(I) \
  I(CmpApp)                    \
  I(CmpBinTagUtil)             \
  I(CmpEventMgr)               \
  I(CmpLog)                    \
  I(CmpSchedule)               \
  I(CmpSrv)                    \
  I(CmpUserMgr)                \
  I(SysMem)
CMP_IMPORT_POINTERS(CMPPLCSHELL_IMPORTS)

// One registered command. An IEC function block reaches the event through
// the event manager's adapter, which is kept to take it off again.
typedef struct tagPlcShellEntry {
  char szName[PLCSHELL_NAME_LEN];
  char szHelp[PLCSHELL_HELP_LEN];
  void* pHandler;
  RTS_UI32 ulIec;
  ICmpEventCallback* pAdapter;
  bool bStatic;
  struct tagPlcShellEntry* pNext;
} PlcShellEntry;

static PlcShellEntry s_aStaticEntries[PLCSHELL_STATIC_ENTRIES];
static PlcShellEntry* s_pEntries = nullptr;  // registration order
static ISysSem* s_pLock = nullptr;
static RTS_HANDLE s_hEvent = RTS_INVALID_HANDLE;

// The response of the request being served; requests are served one at a
// time by the service server.
static char s_szResponse[PLCSHELL_RESPONSE_SIZE + 1];
static RTS_UI32 s_ulWritePos = 0;
static RTS_UI32 s_ulEndPos = 0;
static RTS_UI32 s_ulPageSize = 0;
static RTS_UI32 s_ulSessionId = 0;  // tag 17: the application session
static RTS_UI32 s_ulHeaderSession = 0;  // the request's own session, for rights
// The command record's texts, where its 32-bit pointers can name them.
static char s_szCommand[256];
static char s_szArguments[1024];

#define TAG_PLCSHELL_COMMAND 16
#define TAG_PLCSHELL_SESSION 17
#define TAG_PLCSHELL_ARGUMENTS 18
#define TAG_PLCSHELL_PAGE 19

static void Lock(void) {
  if (s_pLock != nullptr) s_pLock->ISysSemEnter();
}
static void Unlock(void) {
  if (s_pLock != nullptr) s_pLock->ISysSemLeave();
}

/* ---- the API ---------------------------------------------------------- */

static PlcShellEntry* TakeEntry(void) {
  for (PlcShellEntry& e : s_aStaticEntries)
    if (e.szName[0] == 0 && e.pHandler == nullptr) {
      memset(&e, 0, sizeof(e));
      e.bStatic = true;
      return &e;
    }
  PlcShellEntry* p = new (std::nothrow) PlcShellEntry;
  if (p != nullptr) {
    memset(p, 0, sizeof(*p));
    p->bStatic = false;
  }
  return p;
}

static void GiveEntry(PlcShellEntry* p) {
  if (p->bStatic)
    memset(p, 0, sizeof(*p));
  else
    delete p;
}

RTS_RESULT PlcShellRegister(const char* pszName, const char* pszHelp, void* pHandler, RTS_UI32 ulIec) {
  if (pszName == nullptr || pHandler == nullptr) return ERR_PARAMETER;
  Lock();
  PlcShellEntry* e = TakeEntry();
  if (e == nullptr) {
    Unlock();
    return ERR_NOMEMORY;
  }
  snprintf(e->szName, sizeof(e->szName), "%s", pszName);
  snprintf(e->szHelp, sizeof(e->szHelp), "%s", pszHelp != nullptr ? pszHelp : "");
  e->pHandler = pHandler;
  e->ulIec = ulIec;
  if (ulIec == 0 && pICmpEventMgr != nullptr && s_hEvent != RTS_INVALID_HANDLE)
    pICmpEventMgr->IEventRegisterCallbackFunction(s_hEvent, reinterpret_cast<PF_EVENTCALLBACK>(pHandler), 0);
  PlcShellEntry** pp = &s_pEntries;
  while (*pp != nullptr) pp = &(*pp)->pNext;
  *pp = e;
  Unlock();
  return ERR_OK;
}

RTS_RESULT PlcShellUnregister(void* pHandler) {
  Lock();
  PlcShellEntry** pp = &s_pEntries;
  while (*pp != nullptr) {
    PlcShellEntry* e = *pp;
    if (e->pHandler != pHandler) {
      pp = &e->pNext;
      continue;
    }
    *pp = e->pNext;
    if (pICmpEventMgr != nullptr && s_hEvent != RTS_INVALID_HANDLE) {
      if (e->ulIec == 0)
        pICmpEventMgr->IEventUnregisterCallbackFunction(s_hEvent, reinterpret_cast<PF_EVENTCALLBACK>(pHandler));
      else if (e->pAdapter != nullptr)
        pICmpEventMgr->IEventUnregisterCallback(s_hEvent, e->pAdapter);
    }
    if (e->pAdapter != nullptr) e->pAdapter->Release(e->pAdapter);
    GiveEntry(e);
  }
  Unlock();
  return ERR_OK;
}

RTS_RESULT PlcShellSetEof(RTS_UI32 ulPosition) {
  if (s_ulEndPos == 0) s_ulEndPos = ulPosition != 0 ? ulPosition : s_ulWritePos;
  return ERR_OK;
}

RTS_RESULT PlcShellSkip(RTS_UI32 ulPage) {
  s_ulWritePos = ulPage * s_ulPageSize;
  return ERR_OK;
}

// Only the characters of the requested page are kept.
RTS_RESULT PlcShellAppend(const char* pszText, RTS_UI32 ulPage) {
  if (pszText == nullptr) return ERR_PARAMETER;
  RTS_UI32 n = static_cast<RTS_UI32>(strlen(pszText));
  RTS_UI32 p = s_ulWritePos;
  if (s_ulPageSize > 0 && ulPage >= p / s_ulPageSize && ulPage <= (p + n) / s_ulPageSize) {
    for (RTS_UI32 i = 0; i < n; i++)
      if ((p + i) / s_ulPageSize == ulPage) s_szResponse[(p + i) % s_ulPageSize] = pszText[i];
  }
  s_ulWritePos += n;
  return ERR_OK;
}

/* ---- built-in commands ------------------------------------------------ */

RTS_UI32 convertStringToUINT(const char* psz) {
  RTS_UI32 ulBase = 10, ulValue = 0;
  for (const char* p = psz; p != nullptr && *p != 0; p++) {
    RTS_UI32 d;
    if (*p >= '0' && *p <= '9')
      d = static_cast<RTS_UI32>(*p - '0');
    else if (ulBase == 16 && *p >= 'a' && *p <= 'f')
      d = static_cast<RTS_UI32>(*p - 'a' + 10);
    else if (ulBase == 16 && *p >= 'A' && *p <= 'F')
      d = static_cast<RTS_UI32>(*p - 'A' + 10);
    else if (*p == '#') {
      ulBase = ulValue;
      ulValue = 0;
      continue;
    } else {
      break;
    }
    ulValue = ulValue * ulBase + d;
  }
  return ulValue;
}

static const EVTPARAM_PlcShellCommand* CommandOf(EventParam* pEventParam, const char* pszName) {
  if (pEventParam == nullptr || pEventParam->ulEvent != EVT_PlcShellCommand) return nullptr;
  const auto* p = static_cast<const EVTPARAM_PlcShellCommand*>(pEventParam->pParamData.get());
  if (p == nullptr || p->pszCommand.get() == nullptr || strcmp(p->pszCommand.get(), pszName) != 0) return nullptr;
  return p;
}

static const char* Args(const EVTPARAM_PlcShellCommand* p) {
  return p->pszArguments.get() != nullptr ? p->pszArguments.get() : "";
}

static void Out(const EVTPARAM_PlcShellCommand* p, const char* psz) { PlcShellAppend(psz, p->ulPage); }

static void PlcCmdHelp(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "?");
  if (p == nullptr) return;
  Lock();
  for (PlcShellEntry* e = s_pEntries; e != nullptr; e = e->pNext) {
    Out(p, e->szHelp);
    Out(p, "\r\n");
  }
  Unlock();
}

static void PlcCmdGetCmdList(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "getcmdlist");
  if (p == nullptr) return;
  Lock();
  for (PlcShellEntry* e = s_pEntries; e != nullptr; e = e->pNext) {
    if (e != s_pEntries) Out(p, "\r\n");
    Out(p, e->szName);
  }
  Unlock();
}

// Reading memory is reading the device: it takes the request's session's
// right to view the device when users are configured.
static void PlcCmdMem(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "mem");
  if (p == nullptr) return;
  if (pICmpUserMgr != nullptr &&
      pICmpUserMgr->IUserMgrHasAccessRights("Device", s_ulHeaderSession, USERDB_RIGHT_VIEW) != ERR_OK) {
    Out(p, "Access denied\r\n");
    return;
  }
  const char* pszArgs = Args(p);
  RTS_UI32 ulAddress = convertStringToUINT(pszArgs);
  const char* pSpace = strchr(pszArgs, ' ');
  RTS_UI32 ulSize = pSpace != nullptr ? convertStringToUINT(pSpace + 1) : 16;
  RTS_UI32 ulStart = ulAddress & ~0xFu;
  char szLine[17];
  char sz[32];
  for (RTS_UI32 i = 0; i < ulSize; i++) {
    RTS_UI8* pb = reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(ulStart + i));
    if (i % 16 == 0) {
      snprintf(sz, sizeof(sz), "\r\n%08X  ", ulStart + i);
      Out(p, sz);
    }
    if (pISysMem == nullptr || pISysMem->ISysMemIsValidPointer(pb, 4, 0) != ERR_OK) {
      Out(p, "\r\n<an exception occurred>\r\n");
      return;
    }
    RTS_UI8 b = *pb;
    snprintf(sz, sizeof(sz), "%02X", b);
    Out(p, sz);
    szLine[i % 16] = b >= 34 && b <= 126 ? static_cast<char>(b) : '.';
    if (i % 4 == 3) Out(p, " ");
    if (i % 16 == 15) {
      szLine[16] = 0;
      Out(p, " ");
      Out(p, szLine);
    }
  }
}

static void PlcCmdReflect(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "reflect");
  if (p == nullptr) return;
  Out(p, "reflect ");
  Out(p, Args(p));
}

static void PlcCmdAppList(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "applist");
  if (p == nullptr) return;
  RTS_I32 n = pICmpApp != nullptr ? pICmpApp->IAppGetNumOfApplications() : 0;
  if (n <= 0) {
    Out(p, "No Application loaded\r\n");
    return;
  }
  Out(p, "Applications:\r\n");
  for (RTS_I32 i = 0; i < n; i++) {
    APPLICATION* pApp = pICmpApp->IAppGetApplicationByIndex(i, nullptr);
    if (pApp == nullptr) continue;
    Out(p, "- ");
    Out(p, pApp->szName);
    Out(p, "\r\n");
  }
}

// The application the argument names (by name, else by index), or null
// for all of them.
static APPLICATION* Selected(const EVTPARAM_PlcShellCommand* p) {
  const char* pszArgs = Args(p);
  if (pICmpApp == nullptr || pszArgs[0] == 0) return nullptr;
  APPLICATION* pApp = pICmpApp->IAppFindApplicationByName(pszArgs, nullptr);
  if (pApp == nullptr)
    pApp = pICmpApp->IAppGetApplicationByIndex(static_cast<RTS_I32>(convertStringToUINT(pszArgs)), nullptr);
  return pApp;
}

template <class F>
static void ForSelected(const EVTPARAM_PlcShellCommand* p, F f) {
  if (pICmpApp == nullptr) return;
  APPLICATION* pApp = Selected(p);
  if (pApp != nullptr) {
    f(pApp);
    return;
  }
  RTS_I32 n = pICmpApp->IAppGetNumOfApplications();
  for (RTS_I32 i = 0; i < n; i++) {
    pApp = pICmpApp->IAppGetApplicationByIndex(i, nullptr);
    if (pApp != nullptr) f(pApp);
  }
}

static void AppLine(const EVTPARAM_PlcShellCommand* p, const char* pszName) {
  Out(p, "Application: ");
  Out(p, pszName);
}

static void OkLine(const EVTPARAM_PlcShellCommand* p, const char* pszName, RTS_RESULT r) {
  AppLine(p, pszName);
  Out(p, r == ERR_OK ? " [OK]\r\n" : " [Failed]\r\n");
}

// Controlling an application takes the rights of the request's session
// on it, as the application services do, when users are configured.
static RTS_RESULT MayControl(const APPLICATION* pApp, RTS_UI32 ulRights) {
  if (pICmpUserMgr == nullptr) return ERR_OK;
  char szObject[sizeof(APP_OBJECT_PLCLOGIC) + APP_NAME_LEN + 1];
  snprintf(szObject, sizeof(szObject), "%s.%.*s", APP_OBJECT_PLCLOGIC, APP_NAME_LEN, pApp->szName);
  return pICmpUserMgr->IUserMgrHasAccessRights(szObject, s_ulHeaderSession, ulRights);
}

static void PlcCmdStartPrg(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "startprg");
  if (p == nullptr) return;
  Out(p, "Start Application:\r\n\r\n");
  ForSelected(p, [p](APPLICATION* pApp) {
    RTS_RESULT r = MayControl(pApp, APP_RIGHT_EXECUTE);
    if (r == ERR_OK) r = pICmpApp->IAppStartApplication(pApp);
    OkLine(p, pApp->szName, r);
  });
}

static void PlcCmdStopPrg(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "stopprg");
  if (p == nullptr) return;
  Out(p, "Stop Application:\r\n\r\n");
  ForSelected(p, [p](APPLICATION* pApp) {
    RTS_RESULT r = MayControl(pApp, APP_RIGHT_EXECUTE);
    if (r == ERR_OK) r = pICmpApp->IAppStopApplication(pApp, 5000, 4);
    OkLine(p, pApp->szName, r);
  });
}

static void Reset(EventParam* pEventParam, const char* pszName, const char* pszTitle, RTS_UI16 usOption) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, pszName);
  if (p == nullptr) return;
  Out(p, pszTitle);
  ForSelected(p, [p, usOption](APPLICATION* pApp) {
    RTS_RESULT r = MayControl(pApp, APP_RIGHT_EXECUTE);
    if (r == ERR_OK) r = pICmpApp->IAppReset(pApp, usOption, s_ulSessionId);
    OkLine(p, pApp->szName, r);
  });
}

static void PlcCmdResetPrg(EventParam* pEventParam) {
  Reset(pEventParam, "resetprg", "Reset Application:\r\n\r\n", 0);
}

static void PlcCmdResetPrgCold(EventParam* pEventParam) {
  Reset(pEventParam, "resetprgcold", "Reset Application cold:\r\n\r\n", 1);
}

static void PlcCmdReload(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "reload");
  if (p == nullptr) return;
  Out(p, "Reload Application:\r\n\r\n");
  ForSelected(p, [p](APPLICATION* pApp) {
    // The record goes with the deletion: its names are copied first.
    char szName[APP_NAME_LEN + 1], szBoot[APP_BOOTPROJECT_LEN + 1];
    snprintf(szName, sizeof(szName), "%.*s", APP_NAME_LEN, pApp->szName);
    snprintf(szBoot, sizeof(szBoot), "%.*s", APP_BOOTPROJECT_LEN, pApp->szBootproject);
    RTS_RESULT r = MayControl(pApp, APP_RIGHT_MODIFY);
    if (r == ERR_OK) r = pICmpApp->IAppSaveRetainAreas(pApp);
    if (r == ERR_OK || r == ERR_NOT_SUPPORTED) r = pICmpApp->IAppDeleteApplication(pApp, 1);
    if (r == ERR_OK) r = pICmpApp->IAppLoadBootproject(szBoot, nullptr);
    OkLine(p, szName, r);
  });
}

static void PlcCmdGetPrgProp(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "getprgprop");
  if (p != nullptr) Out(p, "Not implemented\r\n");
}

static const char* StateName(RTS_UI32 ulState) {
  switch (ulState) {
    case AS_NONE:
      return "None";
    case AS_RUN:
      return "Run";
    case AS_STOP:
      return "Stop";
    case AS_DEBUG_HALT_ON_BP:
      return "Debug - Halt on BP";
    case AS_DEBUG_STEP:
      return "Debug - Step";
    case AS_SINGLE_CYCLE:
      return "Single cycle";
    case 0xFFFFFFFFu:
      return "System application";
    default:
      return "<unknown>";
  }
}

static void PlcCmdGetPrgStat(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "getprgstat");
  if (p == nullptr) return;
  Out(p, "Application Status:\r\n\r\n");
  ForSelected(p, [p](APPLICATION* pApp) {
    AppLine(p, pApp->szName);
    Out(p, " [");
    Out(p, StateName(pICmpApp->IAppGetState(pApp, nullptr)));
    Out(p, "]\r\n");
  });
}

static void PlcCmdPinf(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "pinf");
  if (p == nullptr) return;
  Out(p, "Project Informations:\r\n\r\n");
  ForSelected(p, [p](APPLICATION* pApp) {
    AppLine(p, pApp->szName);
    Out(p, "\r\n");
    PROJECT_INFO info;
    memset(&info, 0, sizeof(info));
    if (pICmpApp->IAppGetProjectInformation(pApp, &info) != ERR_OK) {
      Out(p, "<No Project Informations saved>\r\n");
      return;
    }
    info.szProject[APP_PROJECT_INFO_LEN - 1] = info.szTitle[APP_PROJECT_INFO_LEN - 1] = 0;
    info.szVersion[APP_PROJECT_INFO_LEN - 1] = info.szAuthor[APP_PROJECT_INFO_LEN - 1] = 0;
    info.szDescription[APP_PROJECT_INFO_LEN - 1] = 0;
    const char* apsz[] = {"Project:\r\n- Name: ", info.szProject, "\r\n- Title: ", info.szTitle,
                          "\r\n- Version: ", info.szVersion, "\r\n- Author: ", info.szAuthor,
                          "\r\n- Description: ", info.szDescription, "\r\n\r\n"};
    for (const char* psz : apsz) Out(p, psz);
  });
}

static void PlcCmdPid(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "pid");
  if (p == nullptr) return;
  Out(p, "Project Identification:\r\n\r\n");
  ForSelected(p, [p](APPLICATION* pApp) {
    char sz[32];
    AppLine(p, pApp->szName);
    Out(p, "\r\n");
    snprintf(sz, sizeof(sz), "Code GUID:0x%08x\r\n", pApp->CodeGuid.Data1);
    Out(p, sz);
    snprintf(sz, sizeof(sz), "Data GUID:0x%08x\r\n", pApp->DataGuid.Data1);
    Out(p, sz);
    Out(p, "\r\n");
  });
}

static void PlcCmdPlcLoad(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "plcload");
  if (p == nullptr) return;
  RTS_UI32 ulLoad = 0;
  if (pICmpSchedule != nullptr) ulLoad = pICmpSchedule->ISchedGetProcessorLoad(nullptr);
  char sz[48];
  snprintf(sz, sizeof(sz), "PLC Load: %u%%\r\n", ulLoad);
  Out(p, sz);
}

static void PlcCmdRtsInfo(EventParam* pEventParam) {
  const EVTPARAM_PlcShellCommand* p = CommandOf(pEventParam, "rtsinfo");
  if (p != nullptr) Out(p, "RTS Version: 3.4.3.21\r\n");
}

typedef struct {
  const char* pszName;
  const char* pszHelp;
  PF_EVENTCALLBACK pfHandler;
} PlcCmd;

static const PlcCmd s_PlcCmdTable[] = {
    {"?", "?\r\n\tPrints list of available commands.", PlcCmdHelp},
    {"getcmdlist", "getcmdlist\r\n\tUsed internally to display all available commands.", PlcCmdGetCmdList},
    {"mem", "mem <address> [<size>]\r\n\tPrint Hexdump of spezified memory region.", PlcCmdMem},
    {"reflect", "reflect\r\n\tJust Reply the command which was entered (for testing the connection).",
     PlcCmdReflect},
    {"applist", "applist\r\n\tPrint List of currently loaded applications.", PlcCmdAppList},
    {"pid", "pid [<app name>|<app index>]\r\n\tDump Guids of one specific or all loaded applications.", PlcCmdPid},
    {"pinf", "pinf [<app name>|<app index>]\r\n\tDump Project informations of one specific or all loaded applications.",
     PlcCmdPinf},
    {"startprg", "startprg [<app name>|<app index>]\r\n\tStart one specific or all loaded applications.",
     PlcCmdStartPrg},
    {"stopprg", "stopprg [<app name>|<app index>]\r\n\tStop one specific or all loaded applications.", PlcCmdStopPrg},
    {"resetprg", "resetprg [<app name>|<app index>]\r\n\tReset one specific or all loaded applications.",
     PlcCmdResetPrg},
    {"resetprgcold",
     "resetprgcold [<app name>|<app index>]\r\n\tPerform a cold reset one specific or all loaded applications.",
     PlcCmdResetPrgCold},
    {"reload",
     "reload [<app name>|<app index>]\r\n\tReload one specific or all loaded applications from their bootprojects.",
     PlcCmdReload},
    {"getprgprop", "getprgprop\r\n\t[not implemented, yet]", PlcCmdGetPrgProp},
    {"getprgstat", "getprgstat [<app name>|<app index>]\r\n\tGet the status of one specific or all loaded applications.",
     PlcCmdGetPrgStat},
    {"plcload", "plcload\r\n\tGet the Processor load of the PLC.", PlcCmdPlcLoad},
    {"rtsinfo", "rtsinfo\r\n\tPrint Runtime System Informations, like Processor and Runtime Version.", PlcCmdRtsInfo},
};

/* ---- the service ------------------------------------------------------ */

static void TagText(BINTAGREADER* pReader, char* pszOut, RTS_SIZE size) {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  pszOut[0] = 0;
  if (pICmpBinTagUtil->IBTagReaderGetContent(pReader, &p, &n) != ERR_OK || p == nullptr) return;
  RTS_SIZE k = strnlen(reinterpret_cast<const char*>(p), n);
  if (k >= size) k = size - 1;
  memcpy(pszOut, p, k);
  pszOut[k] = 0;
}

static RTS_UI32 TagU32(BINTAGREADER* pReader) {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0, v = 0;
  if (pICmpBinTagUtil->IBTagReaderGetContent(pReader, &p, &n) == ERR_OK && p != nullptr && n >= 4) memcpy(&v, p, 4);
  return v;
}

RTS_RESULT PlcShellServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                  PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pHeaderTag == nullptr || pHeaderTag->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  s_ulWritePos = s_ulEndPos = 0;
  BINTAGWRITER writer;
  BINTAGREADER reader;
  pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&reader, pduData.pData, pHeaderTag->ulContentSize);
  RTS_UI32 ulFree = pICmpBinTagUtil->IBTagWriterGetAvailableBuffer(&writer);
  // A reply without room for a page cannot carry any output.
  if (ulFree <= 32) return ERR_BUFFERSIZE;
  s_ulPageSize = ulFree - 32 < PLCSHELL_RESPONSE_SIZE ? ulFree - 32 : PLCSHELL_RESPONSE_SIZE;
  memset(s_szResponse, 0, s_ulPageSize + 1);
  if (pHeaderTag->usServiceId != PLCSHELL_SRV_COMMAND) return ERR_NO_APPLICATION_SERVICE;

  s_szCommand[0] = s_szArguments[0] = 0;
  s_ulSessionId = 0;
  s_ulHeaderSession = pHeaderTag->ulSessionId;
  RTS_UI32 ulPage = 0;
  RTS_RESULT rRead = ERR_OK;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, &reader, 0, &ulTag)) {
    if (ulTag == TAG_PLCSHELL_COMMAND)
      TagText(&reader, s_szCommand, sizeof(s_szCommand));
    else if (ulTag == TAG_PLCSHELL_SESSION)
      s_ulSessionId = TagU32(&reader);
    else if (ulTag == TAG_PLCSHELL_ARGUMENTS)
      TagText(&reader, s_szArguments, sizeof(s_szArguments));
    else if (ulTag == TAG_PLCSHELL_PAGE)
      ulPage = TagU32(&reader);
    else {
      // The command still runs; the reply then is the server's error.
      rRead = ERR_PARAMETER;
      break;
    }
  }

  EVTPARAM_PlcShellCommand cmd;
  cmd.pszCommand.set(s_szCommand);
  cmd.pszArguments.set(s_szArguments);
  cmd.ulPage = ulPage;
  cmd.ulPageSize = s_ulPageSize;
  if (pICmpEventMgr != nullptr && s_hEvent != RTS_INVALID_HANDLE) {
    EventParam ep;
    ep.ulEvent = EVT_PlcShellCommand;
    ep.ulProvider = CMPID_CmpPlcShell;
    ep.usParamKind = EVTPARAMID_PlcShellCommand;
    ep.usParamVersion = EVTVERSION_PlcShellCommand;
    ep.pParamData.set(&cmd);
    ep.pUserData.set(nullptr);
    pICmpEventMgr->IEventPost(s_hEvent, &ep);
  }
  PlcShellSetEof(0);
  bool bLast = s_ulWritePos >= s_ulEndPos && s_ulEndPos / s_ulPageSize == ulPage;
  RTS_UI32 ulTop = bLast ? TAG_PLCSHELL_LAST : TAG_PLCSHELL_MORE;
  s_szResponse[s_ulPageSize] = 0;
  pICmpBinTagUtil->IBTagWriterStartTag(&writer, ulTop, BTAG_ALIGN(4, 0), 0);
  pICmpBinTagUtil->IBTagWriterStartTag(&writer, TAG_PLCSHELL_TEXT, BTAG_ALIGN(4, 2), 0);
  pICmpBinTagUtil->IBTagWriterAppendBlob(&writer, s_szResponse, static_cast<RTS_UI32>(strlen(s_szResponse) + 1));
  pICmpBinTagUtil->IBTagWriterAppendFillBytes(&writer, 0, BTAG_ALIGN(4, 0));
  pICmpBinTagUtil->IBTagWriterEndTag(&writer, TAG_PLCSHELL_TEXT);
  pICmpBinTagUtil->IBTagWriterEndTag(&writer, ulTop);
  PROTOCOL_DATA_UNIT pdu = {pduSendBuffer.pData, 0};
  RTS_UI8* pEnd = nullptr;
  pICmpBinTagUtil->IBTagWriterFinish(&writer, &pEnd, &pdu.ulCount);
  if (rRead != ERR_OK) return rRead;
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pdu);
  return ERR_OK;
}

/* ---- IEC functions ---------------------------------------------------- */

typedef void (*PF_EVENTREGISTERCALLBACK)(eventregistercallback_struct*);

static void plcshellregister(tagplcshellregister_struct* p) {
  void* pRef = p->pItfRef.get();
  p->Result = PlcShellRegister(p->pszName.get(), p->pszHelp.get(), pRef, 1);
  if (p->Result != ERR_OK) return;
  // The event manager wraps the block into its adapter.
  RTS_VOID_FCTPTR pf = nullptr;
  eventregistercallback_struct r{};
  r.pItfRef = p->pItfRef;
  r.hEvent = ToIecHandle(s_hEvent);
  RTS_RESULT rr = ERR_NOT_SUPPORTED;
  r.pResult.set(&rr);
  if (s_pfCMGetAPI2 != nullptr && s_pfCMGetAPI2("eventregistercallback", &pf, 1, 0, 0) == ERR_OK && pf != nullptr)
    reinterpret_cast<PF_EVENTREGISTERCALLBACK>(pf)(&r);
  p->Result = rr;
  Lock();
  for (PlcShellEntry* e = s_pEntries; e != nullptr; e = e->pNext)
    if (e->pHandler == pRef && e->ulIec == 1 && e->pAdapter == nullptr) e->pAdapter = r.pICallback.get();
  Unlock();
  if (rr != ERR_OK) PlcShellUnregister(pRef);
}

static void plcshellunregister(tagplcshellunregister_struct* p) {
  bool bFound = false;
  Lock();
  for (PlcShellEntry* e = s_pEntries; e != nullptr; e = e->pNext) bFound = bFound || e->pHandler == p->pItfRef.get();
  Unlock();
  PlcShellUnregister(p->pItfRef.get());
  p->Result = bFound ? ERR_OK : ERR_NO_OBJECT;
}

static void plcshellappend(tagplcshellappend_struct* p) {
  PlcShellAppend(p->pszText.get(), p->ulPage);
  p->Result = ERR_OK;
}

static void plcshellskip(tagplcshellskip_struct* p) {
  PlcShellSkip(p->ulPage);
  p->Result = ERR_OK;
}

static void plcshellseteof(tagplcshellseteof_struct* p) {
  PlcShellSetEof(0);
  p->Result = ERR_OK;
}

/* ---- hooks ------------------------------------------------------------ */

static void HookInit2(void) {
  RTS_RESULT r = ERR_OK;
  if (pICmpEventMgr != nullptr) s_hEvent = pICmpEventMgr->IEventCreate(EVT_PlcShellCommand, CMPID_CmpPlcShell, &r);
  if (s_hEvent == RTS_INVALID_HANDLE && pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpPlcShell, LOG_ERROR, ERR_FAILED, 1,
                      "Registration of the Command Handler Event failed");
  for (const PlcCmd& c : s_PlcCmdTable)
    PlcShellRegister(c.pszName, c.pszHelp, reinterpret_cast<void*>(c.pfHandler), 0);
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_PLCSHELL, PlcShellServiceHandler);
}

static void HookExit2(void) {
  if (pICmpSrv != nullptr) pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_PLCSHELL, PlcShellServiceHandler);
  for (const PlcCmd& c : s_PlcCmdTable) PlcShellUnregister(reinterpret_cast<void*>(c.pfHandler));
  if (s_hEvent != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(s_hEvent);
  s_hEvent = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      if (s_pLock == nullptr) s_pLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
      break;
    case CH_INIT2:
      HookInit2();
      break;
    case CH_EXIT2:
      HookExit2();
      break;
    case CH_EXIT:
      while (s_pEntries != nullptr) PlcShellUnregister(s_pEntries->pHandler);
      if (s_pLock != nullptr) s_pLock->ISysSemDelete();
      s_pLock = nullptr;
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPPLCSHELL_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPPLCSHELL_IMPORTS);
  memset(s_aStaticEntries, 0, sizeof(s_aStaticEntries));
  s_pEntries = nullptr;
  s_pLock = nullptr;
  s_hEvent = RTS_INVALID_HANDLE;
}

CMP_EXPORTS(CMPPLCSHELL_EXPORTS)
CMP_WRAPPER_CLASS(CCmpPlcShell, ICmpPlcShell, ITFID_ICmpPlcShell, CMPPLCSHELL_API)
CMP_SINGLETON(CCmpPlcShell, ICmpPlcShell, CLASSID_CCmpPlcShell)
CMP_VERSION(CMP_VERSION_CmpPlcShell)
CMP_ENTRY_WITH(CmpPlcShell, CMPID_CmpPlcShell, CLASSID_CCmpPlcShell, EntryInit)
