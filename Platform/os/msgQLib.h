#pragma once
// Message queues of fixed-size messages.

#include <sys/types.h>
#include "vxWorks.h"

// Queue options: order of waiting tasks.
#define MSG_Q_TYPE_MASK 0x01
#define MSG_Q_FIFO 0x00
#define MSG_Q_PRIORITY 0x01
#define MSG_Q_EVENTSEND_ERR_NOTIFY 0x02
#define MSG_Q_INTERRUPTIBLE 0x04

// Send priorities: normal messages go to the tail, urgent to the head.
#define MSG_PRI_NORMAL 0
#define MSG_PRI_URGENT 1

// Stands in for msgQCreate.
MSG_Q_ID msgQCreate(int maxMsgs, size_t maxMsgLength, int options);
// Stands in for msgQDelete: waiting tasks return ERROR with
// S_objLib_OBJ_DELETED.
STATUS msgQDelete(MSG_Q_ID msgQId);
// Stands in for msgQSend (interrupts only with NO_WAIT).
STATUS msgQSend(MSG_Q_ID msgQId, const char* buffer, size_t nBytes, _Vx_ticks_t timeout, int priority);
// Stands in for msgQReceive: the message's length (cut to maxNBytes), or
// ERROR.
ssize_t msgQReceive(MSG_Q_ID msgQId, char* buffer, size_t maxNBytes, _Vx_ticks_t timeout);
// Stands in for msgQNumMsgs: messages queued, or ERROR.
int msgQNumMsgs(MSG_Q_ID msgQId);
