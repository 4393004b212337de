#pragma once
// Serial ports: a port opened by its runtime number on an operating-system
// serial device (by default "/tyCo/<n>"), baud rate and raw mode set, bytes
// read and written with a time-out.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysCom 256
#define CLASSID_CSysCom 256
#define ITFID_ISysCom 256
#define CMP_VERSION_SysCom 0x03040300

// Events of provider 256 around every open, posted with parameter kind 1,
// version 1 and the device name.
#define EVT_SysCom_OpenBefore 0x00010001
#define EVT_SysCom_OpenAfter 0x00010002

#define SYSCOM_SETTINGS_SECTION "SysCom"
#define SYSCOM_KEY_DEVICE "Com.%d.Device"    // n = port number - 1
#define SYSCOM_DEFAULT_DEVICE "/tyCo/%d"
#define SYSCOM_DEVICE_NAME_SIZE 32
#define SYSCOM_BUFFER_SIZE 1024              // read and write buffers of an opened port

// Port settings (shared with IEC applications). Only the port number and
// the baud rate are read here; the serial-port library fills the rest.
typedef struct tagCOM_Settings {
  RTS_I16 sPort;  // counted from 1
  RTS_UI8 byStopBits;
  RTS_UI8 byParity;
  RTS_UI32 ulBaudrate;  // bits per second
  RTS_UI32 ulTimeout;
  RTS_UI32 ulBufferSize;
} COM_Settings;
static_assert(offsetof(COM_Settings, ulBaudrate) == 4, "the baud rate is the second word");

// Extended settings: passed on, never read.
typedef struct tagCOM_SettingsEx {
  RTS_UI8 abyReserved[16];
} COM_SettingsEx;

// Parameter of the open events.
typedef struct {
  Ptr32<char> pszDevice;
} EVTPARAM_SysCom;

// A port handle is the descriptor of the open device; the invalid handle
// (all bits set) means "none".
#define SYSCOM_API(X)                                                                              \
  X(RTS_HANDLE, SysComOpen, (RTS_I16 sPort, RTS_RESULT* pResult), (sPort, pResult))                \
  X(RTS_HANDLE, SysComOpen2, (COM_Settings * pSettings, COM_SettingsEx* pSettingsEx, RTS_RESULT* pResult), \
    (pSettings, pSettingsEx, pResult))                                                             \
  X(RTS_RESULT, SysComSetSettings,                                                                 \
    (RTS_HANDLE hCom, COM_Settings * pSettings, COM_SettingsEx * pSettingsEx),                     \
    (hCom, pSettings, pSettingsEx))                                                                \
  X(RTS_RESULT, SysComGetSettings,                                                                 \
    (RTS_HANDLE hCom, COM_Settings * pSettings, COM_SettingsEx * pSettingsEx),                     \
    (hCom, pSettings, pSettingsEx))                                                                \
  X(RTS_RESULT, SysComClose, (RTS_HANDLE hCom), (hCom))                                            \
  X(RTS_UI32, SysComRead,                                                                          \
    (RTS_HANDLE hCom, RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout, RTS_RESULT* pResult), \
    (hCom, pbyBuffer, ulSize, ulTimeout, pResult))                                                 \
  X(RTS_UI32, SysComWrite,                                                                         \
    (RTS_HANDLE hCom, const RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout,              \
     RTS_RESULT* pResult),                                                                         \
    (hCom, pbyBuffer, ulSize, ulTimeout, pResult))                                                 \
  X(RTS_RESULT, SysComPurge, (RTS_HANDLE hCom), (hCom))                                            \
  X(RTS_RESULT, SysComSetTimeout, (RTS_HANDLE hCom, RTS_UI32 ulTimeout), (hCom, ulTimeout))

CMP_DECLARE_API(SYSCOM_API)
CMP_DECLARE_ENTRY(SysCom)

// One object per port: create it through the component manager (class
// 256), then ISysComOpen or ISysComOpen2; the other operations use the
// object's port.
struct ISysCom : public IBase {
  // Opens the port into this object and returns the object, also when the
  // open failed (the result tells).
  virtual ISysCom* ISysComOpen(RTS_I16 sPort, RTS_RESULT* pResult) = 0;
  virtual ISysCom* ISysComOpen2(COM_Settings* pSettings, COM_SettingsEx* pSettingsEx,
                                RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysComSetSettings(COM_Settings* pSettings, COM_SettingsEx* pSettingsEx) = 0;
  virtual RTS_RESULT ISysComGetSettings(COM_Settings* pSettings, COM_SettingsEx* pSettingsEx) = 0;
  // Closes the port and releases the object.
  virtual RTS_RESULT ISysComClose(void) = 0;
  virtual RTS_UI32 ISysComRead(RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout,
                               RTS_RESULT* pResult) = 0;
  virtual RTS_UI32 ISysComWrite(const RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout,
                                RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysComPurge(void) = 0;
  virtual RTS_RESULT ISysComSetTimeout(RTS_UI32 ulTimeout) = 0;
};

// Operating-system part.
RTS_RESULT SysComOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysComOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// Opens the device for reading and writing; the invalid handle on failure.
RTS_HANDLE SysComOSOpenDevice(const char* pszDevice);

/* ---- IEC-callable wrappers: handles and pointers 32 bits wide, the result last ---------- */

typedef struct {
  Ptr32<COM_Settings> pSettings;
  Ptr32<COM_SettingsEx> pSettingsEx;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysComOpen2;
} syscomopen2_struct;

typedef struct {
  RTS_UI32 hCom;
  Ptr32<COM_Settings> pSettings;
  Ptr32<COM_SettingsEx> pSettingsEx;
  RTS_RESULT SysComSetSettings;
} syscomsetsettings_struct;

typedef struct {
  RTS_UI32 hCom;
  Ptr32<COM_Settings> pSettings;
  Ptr32<COM_SettingsEx> pSettingsEx;
  RTS_RESULT SysComGetSettings;
} syscomgetsettings_struct;

typedef struct {
  RTS_UI32 hCom;
  RTS_UI32 ulTimeout;
  RTS_RESULT SysComSetTimeout;
} syscomsettimeout_struct;

typedef struct {
  RTS_I16 sPort;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysComOpen;
} syscomopen_struct;
static_assert(offsetof(syscomopen_struct, pResult) == 4, "syscomopen record");

typedef struct {
  RTS_UI32 hCom;
  Ptr32<RTS_UI8> pbyBuffer;
  RTS_UI32 ulSize;
  RTS_UI32 ulTimeout;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysComWrite;
} syscomwrite_struct;

typedef struct {
  RTS_UI32 hCom;
  RTS_RESULT SysComClose;
} syscomclose_struct;

typedef struct {
  RTS_UI32 hCom;
  Ptr32<RTS_UI8> pbyBuffer;
  RTS_UI32 ulSize;
  RTS_UI32 ulTimeout;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysComRead;
} syscomread_struct;

typedef struct {
  RTS_UI32 hCom;
  RTS_RESULT SysComPurge;
} syscompurge_struct;

#define SYSCOM_EXPORTS(E)     \
  E(syscomopen2, 0, 0)        \
  E(syscomsetsettings, 0, 0)  \
  E(syscomgetsettings, 0, 0)  \
  E(syscomsettimeout, 0, 0)   \
  E(syscomopen, 0, 0)         \
  E(syscomwrite, 0, 0)        \
  E(syscomclose, 0, 0)        \
  E(syscomread, 0, 0)         \
  E(syscompurge, 0, 0)
