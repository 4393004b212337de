#pragma once
// What the fuzz targets that boot the runtime share: the components of the
// default card's runtime, and the stop at a broken assumption of the
// target itself.
#include <cstdlib>

// A check of the target's own set-up or of a property: a failure is a
// finding, so it stops the run where libFuzzer sees it.
inline void Check(bool ok) {
  if (!ok) abort();
}

inline const char* const kFuzzRuntimeComponents[] = {
    "CmpEventMgr",   "SysCpuHandling",  "SysInt",         "SysExcept",        "SysInternalLib",
    "SysTask",       "SysTimer",        "SysEvent",       "SysMsgQ",          "CmpBinTagUtil",
    "CmpSrv",        "CmpCryptMD5",     "CmpUserDB",      "SysTimeRtc",       "SysPort",
    "SysShm",        "SysProcess",      "SysDir",         "SysModule",        "SysSocket",
    "CmpCommunicationLib", "CmpRouter", "CmpChannelMgr",  "CmpChannelServer", "CmpUserMgr",
    "CmpDevice",     "CmpApp",          "CmpRetain",      "CmpIecTask",       "CmpSchedule",
    "CmpIoMgr",      "CmpBinTagUtilIec", "CmpFileTransfer", "CmpPlcShell",     "CmpAsyncMgr",
    "CmpIoDrvC",     "CmpIoDrvIec",     "CmpTraceMgr",    "CmpAppBP",         "CmpAppForce",
    "CmpMonitor",    "CmpIecVarAccess"};
