#pragma once
// Shared between the manager's sources only.

#include "CM.h"

struct ICmpLog;
struct ISysOut;
extern ICmpLog* pICmpLog;
extern ISysOut* pISysOut;

// Logs to the standard logger as component 1; nothing while the logger
// is not known yet.
void CMLog(int iClass, RTS_RESULT iErrorId, int iInfoId, const char* pszFormat, ...);

#define CM_LOG_INFO 1
#define CM_LOG_ERROR 4
#define CM_LOG_DEBUG 16
#define CM_LOG_PRINT 32
// The byte-order checks' store; a test may replace it to see them fail.
struct CMNeighbours {
  static void (*m_pfnStoreLE)(void* pDest, RTS_UI32 ulValue, int iBytes);
};

// 0 = keep running, 1 = leave the main loop. A plain aligned word: a
// reader may see the change one pass late.
extern volatile RTS_I32 s_bExitLoop;
