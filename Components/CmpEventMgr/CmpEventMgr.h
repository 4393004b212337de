#pragma once
// The event manager: events created per provider and event id, callbacks
// registered on them (functions, interfaces, IEC functions and IEC
// function blocks), posting in the posting task, wildcard registrations
// over groups of events, and the clean-up of an IEC application's
// registrations when it is downloaded anew or deleted.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_CmpEventMgr 91
#define CLASSID_CCmpEventMgr 45
#define ITFID_ICmpEventMgr 36
#define CLASSID_CCmpEventCallbackIec 46
#define ITFID_ICmpEventCallback 37
#define CMP_VERSION_CmpEventMgr 0x03040300

// An event id: class in the high 16 bits, event number in the low 16;
// 0xFFFF in either half means "any" in a wildcard registration.
#define EVENT_ANY 0xFFFF
#define EVENT_CLASS(id) ((RTS_UI16)((id) >> 16))
#define EVENT_NUMBER(id) ((RTS_UI16)((id) & 0xFFFF))

// The manager's own events (provider 91), each posted with parameter
// kind 1, version 1 and the record EVTPARAM_CmpEventMgr.
#define EVT_EventCreate 0x00010001
#define EVT_EventDelete 0x00010002
#define EVT_EventOpen 0x00010003
#define EVT_EventClose 0x00010004
#define EVT_EventCommCycle 0x00010005

// The application manager's events the IEC binding listens to (provider 2).
#define CMPID_CmpApp 2
#define EVT_PrepareDownload 0x00010009
#define EVT_PrepareDelete 0x0001000C

// The record handed to every callback; IEC code reads it too, so its
// pointers are 32 bits wide.
typedef struct tagEventParam {
  RTS_UI32 ulEvent;
  RTS_UI32 ulProvider;
  RTS_UI16 usParamKind;
  RTS_UI16 usParamVersion;
  Ptr32<void> pParamData;
  Ptr32<void> pUserData;  // set per callback to its registration's user data
} EventParam;
static_assert(sizeof(EventParam) == 20, "EventParam");
static_assert(offsetof(EventParam, pParamData) == 12, "EventParam");

typedef struct {
  RTS_UI32 ulEventId;
  RTS_UI32 ulProvider;
} EVTPARAM_CmpEventMgr;

// A function callback.
typedef void (*PF_EVENTCALLBACK)(EventParam* pEventParam);

// An interface callback.
struct ICmpEventCallback : public IBase {
  virtual void IEventCallback(EventParam* pEventParam) = 0;
};

struct tagAPPLICATION;

#define CMPEVENTMGR_API(X)                                                                     \
  X(RTS_HANDLE, EventCreate, (RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT * pResult),  \
    (ulEventId, CmpIdProvider, pResult))                                                       \
  X(RTS_HANDLE, EventCreate2,                                                                  \
    (RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_I32 iMaxCallbacks, RTS_RESULT * pResult),    \
    (ulEventId, CmpIdProvider, iMaxCallbacks, pResult))                                        \
  X(RTS_RESULT, EventDelete, (RTS_HANDLE hEvent), (hEvent))                                    \
  X(RTS_RESULT, EventDeleteAll, (void), ())                                                    \
  X(RTS_HANDLE, EventOpen, (RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT * pResult),    \
    (ulEventId, CmpIdProvider, pResult))                                                       \
  X(RTS_RESULT, EventClose, (RTS_HANDLE hEvent), (hEvent))                                     \
  X(RTS_UI16, EventGetEvent, (RTS_UI32 ulEventId), (ulEventId))                                \
  X(RTS_UI16, EventGetClass, (RTS_UI32 ulEventId), (ulEventId))                                \
  X(RTS_RESULT, EventRegisterCallback, (RTS_HANDLE hEvent, ICmpEventCallback * pICallback),    \
    (hEvent, pICallback))                                                                      \
  X(RTS_RESULT, EventRegisterCallback2,                                                        \
    (RTS_HANDLE hEvent, ICmpEventCallback * pICallback, void* pUserData),                      \
    (hEvent, pICallback, pUserData))                                                           \
  X(RTS_RESULT, EventRegisterCallback3,                                                        \
    (RTS_HANDLE hEvent, ICmpEventCallback * pICallback, int bIec, void* pUserData),            \
    (hEvent, pICallback, bIec, pUserData))                                                     \
  X(RTS_RESULT, EventUnregisterCallback, (RTS_HANDLE hEvent, ICmpEventCallback * pICallback),  \
    (hEvent, pICallback))                                                                      \
  X(RTS_RESULT, EventRegisterCallbackFunction,                                                 \
    (RTS_HANDLE hEvent, PF_EVENTCALLBACK pfCallbackFunction, int bIec),                        \
    (hEvent, pfCallbackFunction, bIec))                                                        \
  X(RTS_RESULT, EventRegisterCallbackFunction2,                                                \
    (RTS_HANDLE hEvent, PF_EVENTCALLBACK pfCallbackFunction, int bIec, void* pUserData),       \
    (hEvent, pfCallbackFunction, bIec, pUserData))                                             \
  X(RTS_RESULT, EventUnregisterCallbackFunction,                                               \
    (RTS_HANDLE hEvent, PF_EVENTCALLBACK pfCallbackFunction), (hEvent, pfCallbackFunction))    \
  X(RTS_I32, EventRegisteredCallbacks, (RTS_HANDLE hEvent, RTS_RESULT * pResult),              \
    (hEvent, pResult))                                                                         \
  X(RTS_RESULT, EventPost, (RTS_HANDLE hEvent, EventParam * pEventParam), (hEvent, pEventParam))\
  X(RTS_RESULT, EventPost2,                                                                    \
    (RTS_HANDLE hEvent, RTS_UI16 usParamKind, RTS_UI16 usParamVersion, void* pParamData),      \
    (hEvent, usParamKind, usParamVersion, pParamData))                                         \
  X(RTS_RESULT, EventPostByEvent,                                                              \
    (RTS_UI32 ulEventId, CMPID CmpIdProvider, EventParam * pEventParam),                       \
    (ulEventId, CmpIdProvider, pEventParam))

CMP_DECLARE_API(CMPEVENTMGR_API)
CMP_DECLARE_ITF(ICmpEventMgr, CMPEVENTMGR_API)
CMP_DECLARE_ENTRY(CmpEventMgr)

// IEC binding: removes every IEC registration whose code lies in the
// application; 0.
RTS_RESULT EventUnregisterAllIEC(tagAPPLICATION* pApp);
// The manager's own callback on the application manager's events.
void CBAppEvent(EventParam* pEventParam);

// The application manager's address check, found by name: 0 when the
// address lies in one of the application's areas.
typedef RTS_RESULT (*PF_APP_HAS_ADDRESS)(tagAPPLICATION* pApp, void* pAddress);

// IEC-callable wrappers: handles and pointers are 32-bit fields.
typedef struct {
  RTS_UI32 ulEventId;
  RTS_UI32 CmpIdProvider;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 EventCreate;
} eventcreate_struct;
typedef eventcreate_struct eventopen_struct;

typedef struct {
  RTS_UI32 ulEventId;
  RTS_UI32 CmpIdProvider;
  RTS_I32 iMaxCallbacks;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 EventCreate2;
} eventcreate2_struct;

typedef struct {
  RTS_UI32 hEvent;
  RTS_RESULT Result;
} eventhandle_struct;  // eventdelete, eventclose
typedef eventhandle_struct eventdelete_struct;
typedef eventhandle_struct eventclose_struct;

typedef struct {
  RTS_UI32 ulEventId;
  RTS_UI16 Result;
} eventidhalf_struct;  // eventgetevent, eventgetclass
typedef eventidhalf_struct eventgetevent_struct;
typedef eventidhalf_struct eventgetclass_struct;

// The IEC interface reference is the address of the word in the function
// block instance that points to the interface table.
typedef struct {
  RTS_UI32 hEvent;
  Ptr32<Ptr32<RTS_UI32>> pItfRef;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<ICmpEventCallback> pICallback;
} eventregistercallback_struct;

typedef struct {
  RTS_UI32 hEvent;
  Ptr32<Ptr32<RTS_UI32>> pItfRef;
  Ptr32<void> pUserData;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<ICmpEventCallback> pICallback;
} eventregistercallback2_struct;

typedef struct {
  RTS_UI32 hEvent;
  Ptr32<ICmpEventCallback> pICallback;
  RTS_RESULT Result;
} eventunregistercallback_struct;

// The function reference is the address of the IEC function's cell.
typedef struct {
  RTS_UI32 hEvent;
  Ptr32<RTS_UI32> pfCell;
  RTS_RESULT Result;
} eventregistercallbackfunction_struct;
typedef eventregistercallbackfunction_struct eventunregistercallbackfunction_struct;

typedef struct {
  RTS_UI32 hEvent;
  Ptr32<RTS_UI32> pfCell;
  Ptr32<void> pUserData;
  RTS_RESULT Result;
} eventregistercallbackfunction2_struct;

typedef struct {
  RTS_UI32 hEvent;
  RTS_RESULT Result;
  RTS_I32 EventRegisteredCallbacks;
} eventregisteredcallbacks_struct;

typedef struct {
  RTS_UI32 hEvent;
  Ptr32<EventParam> pEventParam;
  RTS_RESULT Result;
} eventpost_struct;

typedef struct {
  RTS_UI32 ulEventId;
  RTS_UI32 CmpIdProvider;
  Ptr32<EventParam> pEventParam;
  RTS_RESULT Result;
} eventpostbyevent_struct;

static_assert(sizeof(eventregistercallback2_struct) == 20, "IEC record of eventregistercallback2");
static_assert(sizeof(eventgetevent_struct) == 8, "IEC record of eventgetevent");

#define CMPEVENTMGR_EXPORTS(E)                  \
  E(eventpostbyevent, 0, 0)                     \
  E(eventpost, 0, 0)                            \
  E(eventregisteredcallbacks, 0, 0)             \
  E(eventunregistercallbackfunction, 0, 0)      \
  E(eventregistercallbackfunction2, 0, 0)       \
  E(eventregistercallbackfunction, 0, 0)        \
  E(eventunregistercallback, 0, 0)              \
  E(eventregistercallback2, 0, 0)               \
  E(eventregistercallback, 0, 0)                \
  E(eventgetclass, 0, 0)                        \
  E(eventgetevent, 0, 0)                        \
  E(eventclose, 0, 0)                           \
  E(eventopen, 0, 0)                            \
  E(eventdelete, 0, 0)                          \
  E(eventcreate2, 0, 0)                         \
  E(eventcreate, 0, 0)
