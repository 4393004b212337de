#pragma once
// The runtime's start and main loop, and the operating-system binding of
// components: entry functions and plain functions found by name.

#include "CmpStd.h"

// Shell and start functions (called by name from the kernel shell and the
// firmware's boot task, so they keep C++ linkage with these plain names).
int PlcStart(const char* pszSettingsFile);
int PlcMain(void);
int PlcExit(void);
int PlcMainExit(void);
RTS_RESULT MainExitLoop(void);
int MainLoop(const char* pszSettingsFile);
int CommControlLoop(void);

// Entry function <Name>__Entry(tagINIT_STRUCT*) of a component, by name.
RTS_RESULT MainGetComponentEntry(const char* pszComponentName, PF_COMPONENT_ENTRY* ppfEntry);
// As above; the module handle stays as the caller set it (every component
// is linked into the image).
RTS_RESULT MainLoadComponent(const char* pszComponentName, RTS_HANDLE* phModule,
                             PF_COMPONENT_ENTRY* ppfEntry);
RTS_RESULT MainUnloadComponent(const char* pszComponentName, RTS_HANDLE hModule);
// A plain C function by name.
RTS_RESULT MainGetFunctionPointer(const char* pszFunctionName, RTS_VOID_FCTPTR* ppfFunction);

// The UDP block driver's device table as the communication control task
// reads it: the driver keeps its five entries under the data symbol
// "s_uddDevices". An entry whose address is 0 is free; a socket handle of
// all bits set is not open.
#define UDD_DEVICE_TABLE_SYMBOL "s_uddDevices"
#define UDD_MAX_DEVICES 5
typedef struct tag_UDPDDEVICEDESC {
  RTS_UI32 ulIpAddress;  // host order; 0: the entry is free
  RTS_UI32 ulHostMask;   // the host bits set
  RTS_UI16 usAddressLength;
  RTS_UI16 usHostBits;
  RTS_UI32 ulDeviceIndex;
  RTS_HANDLE hInterface;  // the router's handle of the interface
  RTS_HANDLE hSocket;     // unicast
  RTS_HANDLE hBroadcastSocket;
  RTS_I32 iPortIndex;
  RTS_UI32 ulPPPRemoteAddress;
  RTS_I32 iConfigIndex;
  char szName[24];
} _UDPDDEVICEDESC;
