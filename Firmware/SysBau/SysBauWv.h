#pragma once
// Event logging in one call each: wvOn1 starts a recording into a ring
// buffer of its own, wvOff1 stops it and writes the log to a file. The
// buffer stays allocated until the next wvOn1 frees it. wvOn1 and wvOff1
// are serialised by a lock of their own: two tasks starting at once must
// not free one buffer twice or lose one.
//
// Sizes and names come from programs: a block size the ring buffer
// refuses leaves logging off (-1), file names go through the card layer.

#include "rBuffLib.h"

extern "C" {

// The ring buffer's settings, set by wvConfig.
extern int g_WvDefaultBufSize;
extern int g_WvDefaultBufMax;
extern int g_WvDefaultBufMin;
extern int g_WvDefaultBufThresh;
extern int g_WvDefaultBufOptions;
extern rBuffCreateParamsType g_WvDefaultRBuffParams;

// The ring buffer's error handler: nothing to do; 0.
int wvRBuffErrorHandler(void);
// Block size (0: 32768), threshold half of it, options (-1: 1), and the
// creation record filled from them; 0.
int wvConfig(int lSize, int lOptions);
// wvConfig(0, -1), then a buffer from the record; its id or null.
RBUFF_ID wvBuffCreate(void);
// Destroys a buffer that is not null; 0.
int wvBuffDestroy(RBUFF_ID pBuffId);
// Stops logging; 0.
int wvSysBauEvtLogStop(void);
// No effect; 0.
int wvDoc(void);
// Starts a recording of the event class in blocks of lSize bytes (0:
// 32768); non-zero priorities go to the ring buffer's manager task and
// the upload task. 0, or -1 with logging off and nothing left allocated
// when the buffer, the log or the start fails.
int wvOn1(int lEvtClass, int lSize, int lMgrPriority, int lUploadPriority);
int wvOn1Iec(int lEvtClass, int lSize, int lMgrPriority, int lUploadPriority);
// Stops the recording and writes the log to the file. 0, or -1 when the
// file cannot be opened or the upload fails.
int wvOff1(const char* pcFile);
int wvOff1Iec(const char* pcFile);

// Shell: configures the upload task (stack 5000, priority 255) and starts
// logging of the class with an upload path to the file; wvOn's result.
int wvEvtLogEnableT(int lEvtClass, const char* pcFile, int lSize);
// Shell: stops logging and uploads to the file given at the start;
// wvOff's result (0 once the file is written).
int wvEvtLogDisableT(void);
// Shell: logging of class 0 into "ide0:log.wvr" in blocks of 512 bytes.
int Dummy(void);

}  // extern "C"

// The library's wvEvent for programs: the operating system's wvEvent
// with the id as a 16-bit number, the buffer an address below 4 GiB.
int wvEvent(int lEventId, int lBuffer, int lLength);
