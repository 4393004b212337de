#pragma once
// The monitoring service: service group 3 reads, writes and forces data of
// a running IEC application by monitoring expressions. Other components
// reach one expression's datum through its interface: the debugger's
// flow control reads and writes the variables of its flow points.

#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpMonitor 20
#define CLASSID_CCmpMonitor 22
#define ITFID_ICmpMonitor 14
#define CMP_VERSION_CmpMonitor 0x03040300

#define MONITOR_SETTINGS_SECTION "CmpMonitor"

// The one feature offered (bit 0 of the mask).
#define MONITORING_FEATURE_READ_WRITE 0x1u

// Events of provider 20.
#define EVT_PrepareWriteVariable 0x00010001
#define EVT_WriteVariableDone 0x00010002
#define EVT_PrepareForceVariable 0x00010003
#define EVT_ForceVariableDone 0x00010004

struct tagAPPLICATION;

// The interface, in slot order. The reader stands before a monitoring
// expression; 1 when it enters no expression tag or the application is
// null, else the monitoring result.
#define CMPMONITOR_API(X)                                                                        \
  X(RTS_RESULT, MonitoringHasFeature, (RTS_UI32 ulFeatures), (ulFeatures))                       \
  X(RTS_RESULT, MonitoringReadValue,                                                             \
    (struct tagAPPLICATION * pApp, BINTAGREADER * pReader, void* pBuffer, RTS_UI16 usSize),      \
    (pApp, pReader, pBuffer, usSize))                                                            \
  X(RTS_RESULT, MonitoringWriteValue,                                                            \
    (struct tagAPPLICATION * pApp, BINTAGREADER * pReader, void* pValue, RTS_UI16 usSize),       \
    (pApp, pReader, pValue, usSize))

CMP_DECLARE_API(CMPMONITOR_API)
CMP_DECLARE_ITF(ICmpMonitor, CMPMONITOR_API)
CMP_DECLARE_ENTRY(CmpMonitor)
