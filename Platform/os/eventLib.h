#pragma once
// Task events: 32 bits in each task's event register.

#include "vxWorks.h"

#define EVENTS_WAIT_ALL 0x00
#define EVENTS_WAIT_ANY 0x01
#define EVENTS_RETURN_ALL 0x02
#define EVENTS_KEEP_UNWANTED 0x04
#define EVENTS_FETCH 0x80

#define VXEV01 0x00000001
#define VXEV02 0x00000002
#define VXEV03 0x00000004
#define VXEV04 0x00000008

// Stands in for eventSend: also from interrupts.
STATUS eventSend(TASK_ID taskId, UINT32 events);
// Stands in for eventReceive: waits for any or all of events; on success
// the register is cleared (only the received events with
// EVENTS_KEEP_UNWANTED). ERROR with S_objLib_OBJ_TIMEOUT or
// S_objLib_OBJ_UNAVAILABLE (NO_WAIT).
STATUS eventReceive(UINT32 events, UINT8 options, _Vx_ticks_t timeout, UINT32* pEventsReceived);
// Stands in for eventClear: clears the calling task's register.
STATUS eventClear();
