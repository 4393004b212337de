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
