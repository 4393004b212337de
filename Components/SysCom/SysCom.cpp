// Common part of the serial-port component: opening by port number with
// the device from the settings and the open events, the port object, the
// IEC wrappers, hooks and entry.
#include "SysCom.h"

#include <cstdio>

#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysTime.h"

// Opens serial ports and routes every other operation to the operating-system part in
// SysComOS.cpp. An open turns the port number into a device name, posts an event, opens the device
// and posts a second event; SysComOpen2 then applies the settings as well. The port object and the
// IEC wrappers are thin layers over the same functions. The event handles and imported interfaces
// are shared static state: the entry clears them, the import fills the interfaces, and the
// CH_INIT2 hook creates the events.
CMP_CM_STATICS

#define SYSCOM_IMPORTS(I) I(CmpLog) I(CmpSettings) I(CmpEventMgr) I(CM) I(SysTime)
CMP_IMPORT_POINTERS(SYSCOM_IMPORTS)

static RTS_HANDLE s_hEventSysComOpenBefore = RTS_INVALID_HANDLE;
// Both handles stay invalid until CH_INIT2, so a port opened earlier posts nothing.
static RTS_HANDLE s_hEventSysComOpenAfter = RTS_INVALID_HANDLE;

// Posts one open event, or nothing when the event manager or the event is missing. The parameter
// points at the name buffer of the running SysComOpen, so a receiver that needs the name after
// that call must copy it.
static void ComPostOpenEvent(RTS_HANDLE hEvent, char* pszDevice) {
  if (pICmpEventMgr == nullptr || hEvent == RTS_INVALID_HANDLE) return;
  EVTPARAM_SysCom param;
  param.pszDevice.set(pszDevice);
  pICmpEventMgr->IEventPost2(hEvent, 1, 1, &param);
}

// No configuration here: the device keeps its current options and rate.
RTS_HANDLE SysComOpen(RTS_I16 sPort, RTS_RESULT* pResult) {
  // Ports count from 1, so zero and negative numbers are refused before any setting is read or
  // event posted.
  if (sPort <= 0) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return RTS_INVALID_HANDLE;
  }
  // Devices count from 0: port 1 gives n = 0, the key "Com.0.Device" and the default "/tyCo/0".
  int n = sPort - 1;
  char szKey[32];
  char szDefault[SYSCOM_DEVICE_NAME_SIZE];
  char szDevice[SYSCOM_DEVICE_NAME_SIZE];
  snprintf(szKey, sizeof(szKey), SYSCOM_KEY_DEVICE, n);
  snprintf(szDefault, sizeof(szDefault), SYSCOM_DEFAULT_DEVICE, n);
  // The default goes in first, so that the name is usable when there is no settings component.
  snprintf(szDevice, sizeof(szDevice), "%s", szDefault);
  if (pICmpSettings != nullptr) {
    int iLen = sizeof(szDevice);
    // The result is not checked, because a missing key is no error here: the default is passed
    // along for that case.
    pICmpSettings->ISettgGetStringValue(SYSCOM_SETTINGS_SECTION, szKey, szDevice, &iLen, szDefault, 0);
    // Ends the string whatever was written, which limits a configured name to 31 characters.
    szDevice[sizeof(szDevice) - 1] = '\0';
  }
  // Sent before the open is tried, so a device that cannot be opened still produces this first
  // event but not the second.
  ComPostOpenEvent(s_hEventSysComOpenBefore, szDevice);
  RTS_HANDLE hCom = SysComOSOpenDevice(szDevice);
  if (hCom == RTS_INVALID_HANDLE) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return RTS_INVALID_HANDLE;
  }
  ComPostOpenEvent(s_hEventSysComOpenAfter, szDevice);
  if (pResult != nullptr) *pResult = ERR_OK;
  return hCom;
}

// A port whose settings cannot be applied is not handed out: the caller
// would work on a line of unknown rate and mode.
RTS_HANDLE SysComOpen2(COM_Settings* pSettings, COM_SettingsEx* pSettingsEx, RTS_RESULT* pResult) {
  if (pSettings == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return RTS_INVALID_HANDLE;
  }
  // SysComOpen needs its own result variable here because pResult may be null.
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE hCom = SysComOpen(pSettings->sPort, &r);
  if (hCom == RTS_INVALID_HANDLE) {
    if (pResult != nullptr) *pResult = r;
    return RTS_INVALID_HANDLE;
  }
  // The after-open event has already been posted by now, so a port refused for its settings has
  // still produced both events.
  r = SysComSetSettings(hCom, pSettings, pSettingsEx);
  if (r != ERR_OK) {
    // The caller gets no handle to close, so the port must be closed here or its descriptor would
    // stay open. The result of the close is dropped, and the caller sees why the settings failed.
    SysComClose(hCom);
    if (pResult != nullptr) *pResult = r;
    return RTS_INVALID_HANDLE;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  return hCom;
}

RTS_RESULT SysComGetSettings(RTS_HANDLE, COM_Settings*, COM_SettingsEx*) { return ERR_NOTIMPLEMENTED; }

RTS_RESULT SysComSetTimeout(RTS_HANDLE, RTS_UI32) { return ERR_NOTIMPLEMENTED; }

/* ---- The port object -------------------------------------------------------------------- */

class CSysCom final : public ISysCom {
 public:
  // Until an open succeeds the handle is invalid, and the operations refuse it: a read, for
  // example, gives 0 bytes and ERR_PARAMETER.
  CSysCom() : m_hCom(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysCom, ITFID_ISysCom)

  ISysCom* ISysComOpen(RTS_I16 sPort, RTS_RESULT* pResult) override {
    m_hCom = SysComOpen(sPort, pResult);
    return this;
  }
  ISysCom* ISysComOpen2(COM_Settings* pSettings, COM_SettingsEx* pSettingsEx, RTS_RESULT* pResult) override {
    m_hCom = SysComOpen2(pSettings, pSettingsEx, pResult);
    return this;
  }
  RTS_RESULT ISysComSetSettings(COM_Settings* pSettings, COM_SettingsEx* pSettingsEx) override {
    return SysComSetSettings(m_hCom, pSettings, pSettingsEx);
  }
  RTS_RESULT ISysComGetSettings(COM_Settings* pSettings, COM_SettingsEx* pSettingsEx) override {
    return SysComGetSettings(m_hCom, pSettings, pSettingsEx);
  }
  RTS_RESULT ISysComClose(void) override {
    RTS_RESULT r = SysComClose(m_hCom);
    // The handle is cleared and the result kept in a local before Release, since the object may no
    // longer exist afterwards. The reference is given back even when the close failed.
    m_hCom = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_UI32 ISysComRead(RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout, RTS_RESULT* pResult) override {
    return SysComRead(m_hCom, pbyBuffer, ulSize, ulTimeout, pResult);
  }
  RTS_UI32 ISysComWrite(const RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout,
                        RTS_RESULT* pResult) override {
    return SysComWrite(m_hCom, pbyBuffer, ulSize, ulTimeout, pResult);
  }
  RTS_RESULT ISysComPurge(void) override { return SysComPurge(m_hCom); }
  RTS_RESULT ISysComSetTimeout(RTS_UI32 ulTimeout) override { return SysComSetTimeout(m_hCom, ulTimeout); }

  RTS_HANDLE m_hCom;
};

/* ---- IEC wrappers ----------------------------------------------------------------------- */

static void syscomopen2(syscomopen2_struct* p) {
  // The record carries the arguments in and the result out, in the field named like the function.
  // The handle is converted to its 32-bit IEC form.
  p->SysComOpen2 = ToIecHandle(SysComOpen2(p->pSettings.get(), p->pSettingsEx.get(), p->pResult.get()));
}

static void syscomsetsettings(syscomsetsettings_struct* p) {
  p->SysComSetSettings = SysComSetSettings(FromIecHandle(p->hCom), p->pSettings.get(), p->pSettingsEx.get());
}

static void syscomgetsettings(syscomgetsettings_struct* p) {
  p->SysComGetSettings = SysComGetSettings(FromIecHandle(p->hCom), p->pSettings.get(), p->pSettingsEx.get());
}

static void syscomsettimeout(syscomsettimeout_struct* p) {
  p->SysComSetTimeout = SysComSetTimeout(FromIecHandle(p->hCom), p->ulTimeout);
}

static void syscomopen(syscomopen_struct* p) { p->SysComOpen = ToIecHandle(SysComOpen(p->sPort, p->pResult.get())); }

static void syscomwrite(syscomwrite_struct* p) {
  p->SysComWrite = SysComWrite(FromIecHandle(p->hCom), p->pbyBuffer.get(), p->ulSize, p->ulTimeout, p->pResult.get());
}

static void syscomclose(syscomclose_struct* p) { p->SysComClose = SysComClose(FromIecHandle(p->hCom)); }

static void syscomread(syscomread_struct* p) {
  // The field receives the number of bytes read; the error code goes separately through pResult.
  p->SysComRead = SysComRead(FromIecHandle(p->hCom), p->pbyBuffer.get(), p->ulSize, p->ulTimeout, p->pResult.get());
}

static void syscompurge(syscompurge_struct* p) { p->SysComPurge = SysComPurge(FromIecHandle(p->hCom)); }

/* ---- Hooks, import, instances, entry ---------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  switch (ulHook) {
    case CH_INIT2:
      // Created once; they stay until the runtime ends.
      if (pICmpEventMgr != nullptr) {
        // Created in this hook rather than in the entry, because the event manager's interface
        // must have been imported first.
        s_hEventSysComOpenBefore = pICmpEventMgr->IEventCreate(EVT_SysCom_OpenBefore, CMPID_SysCom, nullptr);
        s_hEventSysComOpenAfter = pICmpEventMgr->IEventCreate(EVT_SysCom_OpenAfter, CMPID_SysCom, nullptr);
      }
      break;
    default:
      break;
  }
  // Every hook is passed on, since the operating-system part imports its own interfaces in
  // CH_INIT_SYSTEM; its answer is the component's answer.
  return SysComOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(SYSCOM_IMPORTS);
  return ERR_OK;
}

// Every request makes a new object, one per port.
CMP_OBJECT_PER_INSTANCE(CSysCom, ISysCom, CLASSID_CSysCom)

// A new start forgets the interfaces and events of the last one.
static void ComEntryInit(INIT_STRUCT* pInitStruct) {
  CMP_IMPORT_RESET(SYSCOM_IMPORTS);
  s_hEventSysComOpenBefore = RTS_INVALID_HANDLE;
  s_hEventSysComOpenAfter = RTS_INVALID_HANDLE;
  // The operating-system part keeps a second set of interface pointers, which has to be cleared
  // along with this one.
  SysComOSInit(pInitStruct);
}

// Offers the wrappers under their own names in the order of the list in SysCom.h, which the tests
// compare name by name.
CMP_EXPORTS(SYSCOM_EXPORTS)
CMP_VERSION(CMP_VERSION_SysCom)

RTS_RESULT SysCom__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysCom, CLASSID_CSysCom, ComEntryInit(pInitStruct))
