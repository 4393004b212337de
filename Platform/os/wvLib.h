#pragma once
// Event logging: events go into the ring buffer of the current log while
// logging is on, and an upload writes the log to a file on the card. The
// host has no kernel instrumentation: kernel event classes are accepted
// and kept as the class only, so a log holds the user events of wvEvent.
//
// Each recorded event keeps its 16-bit id, the system tick, the
// time-stamp counter, the calling task and its bytes. An upload takes the
// events out of the buffer and writes them as text, a header line first:
//
//   # event log: class 0x00000003, 2 events, 0 dropped
//   event 7 tick 1200 tsc 120000123 task 0x0034a000 len 3 "abc"
//   event 65535 tick 1201 tsc 120100456 task 0x0034a000 len 2 "\x00\x22"
//
// one line per event, oldest first; in the quoted bytes, '"', '\' and
// bytes outside printable ASCII are written \xNN. "dropped" counts the
// events a full ring let go since the last upload.
//
// Uploads run in the calling task: wvUploadStart writes what the log
// holds, wvUploadStop (for a continuous upload also writing what came
// since) gives the upload's result. The settings of the operating
// system's manager and upload tasks are kept for whoever asks.

#include <cstddef>
#include <string>
#include <vector>

#include "rBuffLib.h"
#include "vxWorks.h"

typedef unsigned short event_t;
typedef struct wv_log_list* WV_LOG_LIST_ID;
typedef struct wv_log* WV_LOG_ID;
typedef struct wv_upload_path* UPLOAD_ID;
typedef struct wv_upload* WV_UPLOADTASK_ID;

#define M_wvLib (0x1e << 16)
#define S_wvLib_NO_LOG (M_wvLib | 1)          // no current log, or it has no buffer
#define S_wvLib_EVENT_TOO_BIG (M_wvLib | 2)   // an event longer than a block holds
#define S_wvLib_BAD_ARGUMENT (M_wvLib | 3)    // a priority, size, flag or buffer refused
#define S_wvLib_UPLOAD_FAILED (M_wvLib | 4)   // the file took fewer bytes than written

// Kernel event classes, accepted as numbers.
#define WV_CLASS_1 0x00000001
#define WV_CLASS_2 0x00000003
#define WV_CLASS_3 0x00000007

// Stands in for wvRBuffMgrPrioritySet: keeps the priority (0 to 255).
STATUS wvRBuffMgrPrioritySet(int priority);
// Stands in for wvUploadTaskConfig: keeps stack size (above 0) and
// priority (0 to 255).
STATUS wvUploadTaskConfig(int stackSize, int priority);
// Stands in for wvPartitionSet: only memSysPartId exists on the host.
STATUS wvPartitionSet(PART_ID partId);
// Stands in for wvLogListCreate: an empty list of logs.
WV_LOG_LIST_ID wvLogListCreate(void);
// Stands in for wvLogCreate: a log on the buffer, added to the list and
// made the current log. Null (errno S_objLib_OBJ_ID_ERROR) for a list or
// buffer that is not live, or a buffer that already carries a log.
WV_LOG_ID wvLogCreate(WV_LOG_LIST_ID logList, RBUFF_ID rBuffId);
// The current log, or null.
WV_LOG_ID wvCurrentLogGet(void);
// Stands in for wvLogDelete: takes the log out of its list and frees it
// (its buffer stays); logging stops when it was the current log. ERROR
// when the log is not in that list.
STATUS wvLogDelete(WV_LOG_LIST_ID logList, WV_LOG_ID log);
// Stand in for wvEvtClassSet and wvEvtClassGet.
STATUS wvEvtClassSet(UINT32 classDescription);
UINT32 wvEvtClassGet(void);
// Stands in for wvEvtLogStart: ERROR (errno S_wvLib_NO_LOG) without a
// current log on a live buffer.
STATUS wvEvtLogStart(void);
// Stands in for wvEvtLogStop.
STATUS wvEvtLogStop(void);
// Stands in for wvEvent: records the event while logging is on (OK and
// nothing recorded while it is off). ERROR for a null buffer with bytes,
// or an event longer than one block holds.
STATUS wvEvent(event_t usrEventId, char* buffer, size_t bufSize);
// Stand in for wvObjInstModeSet, wvObjInst and wvSigInst: the host has
// no object or signal instrumentation; the calls are kept, OK.
STATUS wvObjInstModeSet(int mode);
STATUS wvObjInst(int objType, void* objId, BOOL evtLoggingOn);
STATUS wvSigInst(int mode);

// Stands in for wvFileUploadPathCreate: opens the card file for writing
// with the board's open flags (create 0x200, truncate 0x400, append 0x8,
// exclusive 0x800; access bits are ignored, any other bit is refused).
// Without append the file is cut to what the uploads write: a shorter log
// never leaves the tail of an older one behind. Null with errno set when
// the name is refused by the card or the file cannot be opened.
UPLOAD_ID wvFileUploadPathCreate(const char* fname, int openFlags);
// Stands in for fileUploadPathClose.
STATUS fileUploadPathClose(UPLOAD_ID pathId);
// Stands in for wvUploadStart: uploads the current log through the path;
// null (errno S_wvLib_NO_LOG) without a current log. Continuous, the
// upload stays with the log until wvUploadStop.
WV_UPLOADTASK_ID wvUploadStart(UPLOAD_ID pathId, BOOL uploadContinuously);
// Stands in for wvUploadStop: waits for the upload to end and frees it;
// ERROR (errno S_wvLib_UPLOAD_FAILED) when a write failed.
STATUS wvUploadStop(WV_UPLOADTASK_ID upTaskId);

// Stands in for wvOn: starts a log of the class in a buffer of blocks of
// bufferSize bytes (4 to 10, threshold half a block) with an upload path
// to fileName; mode must be 0. ERROR with nothing left allocated when a
// step fails, or while an earlier wvOn is still on.
STATUS wvOn(UINT32 evtClass, const char* fileName, int bufferSize, int mode);
// Stands in for wvOff: stops logging, uploads the wvOn log to its file in
// one pass and frees path, log and buffer. ERROR without wvOn, or when
// the upload failed.
STATUS wvOff(void);

namespace host {

// Test side: every call of the functions above but wvCurrentLogGet,
// the newest 4096 of them, in order, with its numeric arguments
// (rBuffCreate: the record's seven fields; pointers as numbers), its text
// (a file name; the first 256 bytes of a recorded event) and its result.
struct WvCall {
  std::string name;
  std::vector<long long> args;
  std::string text;
  long long result;  // the value returned (an id as a number)
};
std::vector<WvCall> wvCalls();
void wvCallsClear();
// Test side: the next call of that name fails as when its resource is
// missing (no memory, no file); null stops.
void wvFailNext(const char* name);
// Test side: called in the caller's task at the start of each recorded
// call, before it acts; null stops.
void wvCallHookSet(void (*hook)(const char* name, void* ctx), void* ctx);
// Test side: the ring buffers alive now; the kept task settings.
int rBuffLiveCount();
int wvUploadTaskStackGet();
int wvUploadTaskPriorityGet();
int wvRBuffMgrPriorityGet();
// Test side: logging off, every buffer, list, log and path freed.
void wvReset();

}  // namespace host
