#pragma once
// Ring buffers of the event log: blocks of one size taken from a memory
// partition, at least the minimum count from the start, more up to the
// maximum as events fill them; with the maximum in use, a new block
// reuses the oldest and the events in it are dropped.

#include "memPartLib.h"
#include "vxWorks.h"

typedef struct rbuff* RBUFF_ID;

// The creation record, in the operating system's field order.
typedef struct {
  PART_ID sourcePartition;  // only memSysPartId exists on the host
  int minimum;              // blocks taken at creation, at least 1
  int maximum;              // blocks at most, at least the minimum
  int buffSize;             // bytes per block
  int threshold;            // fill at which an upload is due (kept)
  FUNCPTR errorHandler;     // called when a full ring drops its oldest block; may be null
  int options;              // kept
} rBuffCreateParamsType;

// Stands in for rBuffCreate: null (errno S_rBuffLib_INVALID_PARAMS) for a
// null record, another partition, a block size below 1 or counts out of
// order; null (errno ENOMEM) when the blocks do not fit with room to
// spare for the firmware (the size comes from programs).
RBUFF_ID rBuffCreate(const rBuffCreateParamsType* pParams);
// Stands in for rBuffDestroy: frees the blocks; a log on the buffer is
// deleted with it (logging stops when it was the current log). ERROR
// (errno S_objLib_OBJ_ID_ERROR) for an id that names no live buffer.
STATUS rBuffDestroy(RBUFF_ID rBuffId);

#define M_rBuffLib (0x1f << 16)
#define S_rBuffLib_INVALID_PARAMS (M_rBuffLib | 1)
