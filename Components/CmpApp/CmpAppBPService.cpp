// The debugging services of group 18 (and the ids that group 2 forwards):
// set and delete breakpoints, read the call stack, set the next statement,
// run a single cycle, define flow control and read flow values.
#include <cstring>

#include "CM.h"
#include "CmpAppBPInt.h"
#include "CmpAppService.h"
#include "CmpIecTask.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSrv.h"
#include "SysMem.h"

#define APPBP_ERR_HALTED 1291

namespace {

// One request in service: its reader, the reply's writer and what the
// session tag named.
struct BPRequest {
  HEADER_TAG* pHeader = nullptr;
  PROTOCOL_DATA_UNIT request{};
  PROTOCOL_DATA_UNIT* pduReply = nullptr;
  BINTAGREADER reader;
  BINTAGWRITER writer;
  APPLICATION* pApp = nullptr;
  bool bSession = false;
  bool bEnded = false;  // the reply is finished: the service stops
  RTS_UI32 ulSessionId = 0;
};

// A breakpoint location of tag 0x12.
struct Location {
  bool bValid = false;
  RTS_UI16 usArea = 0;
  RTS_UI16 usCount = 0;
  RTS_UI32 ulTemporary = 0;
  RTS_UI32 ulOffset = 0;
  RTS_UI32 aulNext[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

// The condition of tag 0x13.
struct Condition {
  bool bValid = false;
  RTS_I32 lHitCountValue = -1;
  RTS_UI16 usCondition = 0;
  RTS_UI16 usInstanceArea = APP_AREA_NONE;
  RTS_UI32 ulInstanceOffset = 0xFFFFFFFFu;
  RTS_UI32 ulInstanceFrameOffset = 0xFFFFFFFFu;
  RTS_UI32 ulTaskMask = 0;
};

}  // namespace

static RTS_UI16 Get16(const RTS_UI8* p) { return static_cast<RTS_UI16>(p[0] | (p[1] << 8)); }
static RTS_UI32 Get32(const RTS_UI8* p) {
  return static_cast<RTS_UI32>(p[0]) | (static_cast<RTS_UI32>(p[1]) << 8) | (static_cast<RTS_UI32>(p[2]) << 16) |
         (static_cast<RTS_UI32>(p[3]) << 24);
}

static ICmpBinTagUtil* BT() { return AppBPBinTagUtil(); }

static void Finish(BPRequest* q) {
  RTS_UI8* p = nullptr;
  BT()->IBTagWriterFinish(&q->writer, &p, &q->pduReply->ulCount);
  q->bEnded = true;
}

static void WriteWord(BPRequest* q, RTS_UI32 ulTag, RTS_UI16 us) {
  BT()->IBTagWriteSingleTag(&q->writer, ulTag, BTAG_ALIGN(4, 2), 0, &us, sizeof(us));
}

// The session tag: the application and the rights; false when the reply
// has become the error of one of the checks.
static bool TakeSession(BPRequest* q, const RTS_UI8* pc, RTS_UI32 ulLen, RTS_UI32 ulRights) {
  if (ulLen < 4) return false;
  q->ulSessionId = Get32(pc);
  APPLICATION* pApp = AppSrvGetApplication(q->pduReply, &q->reader, &q->writer, q->ulSessionId);
  if (pApp == nullptr) {
    q->bEnded = true;
    return false;
  }
  if (AppHasAccessRights(pApp->szName, nullptr, ulRights, q->pHeader->ulSessionId, &q->writer) != ERR_OK) {
    Finish(q);
    return false;
  }
  q->pApp = pApp;
  q->bSession = true;
  return true;
}

static void ReadLocation(const RTS_UI8* pc, RTS_UI32 ulLen, Location* pLoc) {
  if (ulLen < 12) return;
  pLoc->usArea = Get16(pc);
  pLoc->usCount = Get16(pc + 2);
  pLoc->ulTemporary = Get32(pc + 4);
  pLoc->ulOffset = Get32(pc + 8);
  pLoc->aulNext[0] = pLoc->aulNext[1] = 0xFFFFFFFFu;
  // Only one or two next statements set anything, each inside the tag.
  pLoc->bValid = (pLoc->usCount == 1 || pLoc->usCount == 2) && ulLen >= 12u + 4u * pLoc->usCount;
  for (RTS_UI16 i = 0; pLoc->bValid && i < pLoc->usCount; i++) pLoc->aulNext[i] = Get32(pc + 12 + 4 * i);
}

static void ReadCondition(const RTS_UI8* pc, RTS_UI32 ulLen, Condition* pCond) {
  if (ulLen < 20) return;
  pCond->bValid = true;
  pCond->lHitCountValue = static_cast<RTS_I32>(Get32(pc));
  pCond->usCondition = Get16(pc + 4);
  pCond->usInstanceArea = Get16(pc + 6);
  pCond->ulInstanceOffset = Get32(pc + 8);
  pCond->ulInstanceFrameOffset = Get32(pc + 12);
  pCond->ulTaskMask = Get32(pc + 16);
}

// Calls f(tag, content, length) for each data tag of the top-level
// container 0x81 (level 1), and, where enter(tag) says so, of a container
// inside it (level 2) until the reply is finished.
template <class F, class E>
static void WalkRequest(BPRequest* q, F f, E enter) {
  ICmpBinTagUtil* bt = BT();
  RTS_UI32 ulTop = 0;
  while (!q->bEnded && BTagEnterNext(bt, &q->reader, 0, &ulTop)) {
    if (ulTop != 0x81) continue;
    RTS_UI32 ulTag = 0;
    while (!q->bEnded && BTagEnterNext(bt, &q->reader, 1, &ulTag)) {
      RTS_UI8* pc = nullptr;
      RTS_UI32 ulLen = 0;
      if (!BTagIsDataTag(ulTag)) {
        if (!enter(ulTag)) continue;
        RTS_UI32 ulInner = 0;
        while (!q->bEnded && BTagEnterNext(bt, &q->reader, 2, &ulInner))
          if (BTagIsDataTag(ulInner) && bt->IBTagReaderGetContent(&q->reader, &pc, &ulLen) == ERR_OK && pc != nullptr)
            f(ulInner, pc, ulLen, 2);
        continue;
      }
      if (bt->IBTagReaderGetContent(&q->reader, &pc, &ulLen) == ERR_OK && pc != nullptr) f(ulTag, pc, ulLen, 1);
    }
  }
}

template <class F>
static void WalkRequest(BPRequest* q, F f) {
  WalkRequest(q, f, [](RTS_UI32) { return false; });
}

/* ---- services --------------------------------------------------------------- */

static void LogSetDenied(APPLICATION* pApp, int iRefusing) {
  const char* pszFormat = iRefusing == 0x1000 ? "Set breakpoint denied on <app>%s</app> from <cmpid>IEC=0x%08x</cmpid>"
                                              : "Set breakpoint denied on <app>%s</app> from <cmpid>0x%08x</cmpid>";
  AppBPLog(LOG_ERROR | LOG_USER_NOTIFY, 1, 4, pszFormat, pApp->szName, static_cast<unsigned>(iRefusing));
}

static void AppSrvSetBP(BPRequest* q) {
  Location loc;
  Condition cond;
  RTS_UI16 usResult = 0;
  WalkRequest(q, [&](RTS_UI32 ulTag, const RTS_UI8* pc, RTS_UI32 ulLen, int) {
    if (ulTag == 0x11) {
      if (!TakeSession(q, pc, ulLen, APP_RIGHT_MODIFY | APP_RIGHT_EXECUTE)) return;
      int iRefusing = 0;
      ICM* pCM = AppBPCM();
      if (pCM != nullptr &&
          pCM->ICMIsOperationDisabled(APP_OPERATION_SET_BREAKPOINT, CMPID_CmpApp, &iRefusing) == ERR_OK &&
          iRefusing != 0) {
        LogSetDenied(q->pApp, iRefusing);
        if (AppBPSrv() != nullptr) {
          AppBPSrv()->ISrvGetUserNotificationService(&q->writer, q->pduReply);
          Finish(q);
          return;
        }
        usResult = ERR_WRITE_PROTECTED;
      }
      WriteWord(q, 0x00, usResult);
    } else if (ulTag == 0x12) {
      ReadLocation(pc, ulLen, &loc);
    } else if (ulTag == 0x13) {
      ReadCondition(pc, ulLen, &cond);
    }
  });
  if (q->bEnded) return;
  APPLICATION* pApp = q->pApp;
  if (loc.bValid && pApp != nullptr && q->bSession && usResult == 0) {
    RTS_UI8* pCode = AppBPCodeAddress(pApp, loc.usArea, loc.ulOffset, SYSCPU_BREAKPOINT_SIZE);
    RTS_UI8 abyCode[BP_MAX_CODE];
    RTS_I32 iSize = 0;
    Breakpoint* pBP = nullptr;
    // A task that reaches the new breakpoint looks it up only once its
    // condition is in place.
    AppBPDebugLock(true);
    if (pCode != nullptr && AppBPGetCode(pCode, abyCode, &iSize) == ERR_OK &&
        AppBPSet(pApp, loc.usArea, loc.ulOffset, loc.aulNext[0], loc.usCount == 2 ? loc.aulNext[1] : 0xFFFFFFFFu,
                 loc.ulTemporary != 0 ? BP_TEMPORARY : BP_NORMAL, iSize, abyCode, q->ulSessionId, &pBP) == ERR_OK &&
        pBP != nullptr) {
      if (cond.bValid) {
        pBP->lHitCountValue = cond.lHitCountValue;
        pBP->usCondition = cond.usCondition;
        pBP->usInstanceArea = cond.usInstanceArea;
        pBP->ulInstanceOffset = cond.ulInstanceOffset;
        pBP->ulInstanceFrameOffset = cond.ulInstanceFrameOffset;
        pBP->ulTaskMask = cond.ulTaskMask;
      }
      pApp->bFlowActive = 1;
    }
    AppBPDebugLock(false);
  }
  Finish(q);
}

// A plain position of tag 0x12: area, then the offset at byte 2.
static bool ReadPosition(const RTS_UI8* pc, RTS_UI32 ulLen, RTS_UI16* pusArea, RTS_UI32* pulOffset) {
  if (ulLen < 6) return false;
  *pusArea = Get16(pc);
  *pulOffset = Get32(pc + 2);
  return true;
}

static void AppSrvDeleteBP(BPRequest* q) {
  RTS_UI16 usArea = APP_AREA_NONE;
  RTS_UI32 ulOffset = 0xFFFFFFFFu;
  WalkRequest(q, [&](RTS_UI32 ulTag, const RTS_UI8* pc, RTS_UI32 ulLen, int) {
    if (ulTag == 0x11) {
      if (TakeSession(q, pc, ulLen, APP_RIGHT_MODIFY | APP_RIGHT_EXECUTE)) WriteWord(q, 0x00, 0);
    } else if (ulTag == 0x12) {
      ReadPosition(pc, ulLen, &usArea, &ulOffset);
    }
  });
  if (q->bEnded) return;
  if (q->pApp != nullptr && q->bSession && usArea != APP_AREA_NONE && ulOffset != 0xFFFFFFFFu)
    AppBPDelete(q->pApp, usArea, ulOffset, q->ulSessionId);
  Finish(q);
}

static void WriteAreaOffset(BPRequest* q, RTS_UI32 ulTag, RTS_UI16 usArea, RTS_UI32 ulOffset) {
  RTS_UI8 ab[6];
  memcpy(ab, &usArea, 2);
  memcpy(ab + 2, &ulOffset, 4);
  BT()->IBTagWriteSingleTag(&q->writer, ulTag, BTAG_ALIGN(4, 2), 0, ab, sizeof(ab));
}

static void AppSrvReadCallstack(BPRequest* q) {
  WalkRequest(q, [&](RTS_UI32 ulTag, const RTS_UI8* pc, RTS_UI32 ulLen, int) {
    if (ulTag != 0x11 || !TakeSession(q, pc, ulLen, APP_RIGHT_LOGIN)) return;
    BT()->IBTagWriterStartTag(&q->writer, 0x82, BTAG_ALIGN(4, 0), 0);
    RTS_UI32 ulFrame = 0;
    CallstackEntry e;
    RTS_RESULT r = AppBPGetFirstCallstackEntry(q->pApp, &ulFrame, &e);
    // A broken chain of frames must not keep the service walking.
    for (int i = 0; r == ERR_OK && i < 1000; i++) {
      WriteAreaOffset(q, 0x14, e.usCodeArea, e.ulCodeOffset);
      WriteAreaOffset(q, 0x16, e.usInstanceArea, e.ulInstanceOffset);
      r = AppBPGetNextCallstackEntry(q->pApp, &ulFrame, &e);
    }
    BT()->IBTagWriterEndTag(&q->writer, 0x82);
  });
  if (!q->bEnded) Finish(q);
}

static void AppSrvSetNextStatement(BPRequest* q) {
  RTS_UI16 usArea = APP_AREA_NONE;
  RTS_UI32 ulOffset = 0;
  bool bPosition = false;
  WalkRequest(q, [&](RTS_UI32 ulTag, const RTS_UI8* pc, RTS_UI32 ulLen, int) {
    if (ulTag == 0x11)
      TakeSession(q, pc, ulLen, APP_RIGHT_MODIFY | APP_RIGHT_EXECUTE);
    else if (ulTag == 0x12)
      bPosition = ReadPosition(pc, ulLen, &usArea, &ulOffset);
  });
  if (q->bEnded) return;
  ICmpIecTask* pTask = AppBPIecTask();
  APPLICATION* pApp = q->pApp;
  RegContext ctx;
  if (bPosition && pApp != nullptr && pTask != nullptr &&
      pTask->IIecTaskGetContext(FromIecHandle(pApp->hDebugTask), &ctx) == ERR_OK) {
    // The halted task goes only to an instruction of the application's code.
    RTS_UI8* pNext = AppBPCodeAddress(pApp, usArea, ulOffset, 1);
    RTS_UI32 ulNext = 0;
    ISysMem* pMem = AppBPSysMem();
    if (pNext != nullptr && Addr32From(pNext, &ulNext) &&
        (pMem == nullptr || pMem->ISysMemIsValidPointer(pNext, 4, 0) == ERR_OK)) {
      ctx.IP = ulNext;
      pTask->IIecTaskSetContext(FromIecHandle(pApp->hDebugTask), &ctx);
    }
  }
  Finish(q);
}

static void AppSrvSingleCycle(BPRequest* q) {
  WalkRequest(q, [&](RTS_UI32 ulTag, const RTS_UI8* pc, RTS_UI32 ulLen, int) {
    if (ulTag != 0x11 || !TakeSession(q, pc, ulLen, APP_RIGHT_EXECUTE)) return;
    if (AppGetState(q->pApp, nullptr) == AS_DEBUG_HALT_ON_BP) {
      WriteWord(q, TAG_APP_ERROR, APPBP_ERR_HALTED);
      Finish(q);
    }
  });
  if (q->bEnded) return;
  if (q->pApp != nullptr) WriteWord(q, 0x01, static_cast<RTS_UI16>(AppSingleCycle(q->pApp)));
  Finish(q);
}

// The flow buffer for a definition of ulSize bytes: a pool block up to
// its size (kept from one definition to the next), heap memory above.
static RTS_RESULT ProvideFlowBuffer(APPLICATION* pApp, RTS_UI32 ulSize) {
  ICmpMemPool* pPool = AppBPMemPool();
  ISysMem* pMem = AppBPSysMem();
  if (ulSize <= BP_FLOW_BUFFER_SIZE && pApp->pFlowBuffer.get() != nullptr) return ERR_OK;
  if (pApp->pFlowBuffer.get() != nullptr) {
    if (pApp->bFlowBufferFromPool != 0 && pPool != nullptr) {
      pPool->IMemPoolRemoveUsedBlockFromPool(pApp->pFlowBuffer.get(), AppBPFlowServicePool());
      pPool->IMemPoolPutBlock(pApp->pFlowBuffer.get());
    } else if (pMem != nullptr) {
      pMem->ISysMemFreeData(APPBP_COMPONENT_NAME, pApp->pFlowBuffer.get());
    }
    pApp->pFlowBuffer.setRaw(0);
    pApp->bFlowBufferFromPool = 0;
  }
  RTS_UI8* p = nullptr;
  if (ulSize > BP_FLOW_BUFFER_SIZE) {
    if (pMem == nullptr) return ERR_NOMEMORY;
    p = static_cast<RTS_UI8*>(pMem->ISysMemAllocData(APPBP_COMPONENT_NAME, ulSize, nullptr));
    if (p == nullptr) return ERR_NOMEMORY;
    if (!pApp->pFlowBuffer.set(p)) {
      pMem->ISysMemFreeData(APPBP_COMPONENT_NAME, p);
      return ERR_NOMEMORY;
    }
    return ERR_OK;
  }
  if (pPool == nullptr) return ERR_NOMEMORY;
  RTS_RESULT r = ERR_OK;
  p = static_cast<RTS_UI8*>(pPool->IMemPoolGetBlock2(AppBPFlowServicePool(), 0, APPBP_COMPONENT_NAME, &r));
  if (p == nullptr) return r != ERR_OK ? r : ERR_NOMEMORY;
  pPool->IMemPoolAddUsedBlock(p);
  pApp->pFlowBuffer.set(p);
  pApp->bFlowBufferFromPool = 1;
  return ERR_OK;
}

static void SlotCallbacks(APPLICATION* pApp, bool bRegister) {
  ICmpIecTask* pTask = AppBPIecTask();
  if (pTask == nullptr) return;
  void* pfBefore = reinterpret_cast<void*>(AppFlowBeforeTask);
  void* pfAfter = reinterpret_cast<void*>(AppFlowAfterTask);
  if (bRegister) {
    pTask->IIecTaskRegisterSlotCallbacks(pApp, IECTASK_SLOT_AFTER_READ_INPUTS, pfBefore, 0);
    pTask->IIecTaskRegisterSlotCallbacks(pApp, IECTASK_SLOT_BEFORE_WRITE_OUTPUTS, pfAfter, 0);
  } else {
    pTask->IIecTaskUnregisterSlotCallbacks(pApp, IECTASK_SLOT_AFTER_READ_INPUTS, pfBefore, 0);
    pTask->IIecTaskUnregisterSlotCallbacks(pApp, IECTASK_SLOT_BEFORE_WRITE_OUTPUTS, pfAfter, 0);
  }
}

static void KeepFlowAlive(APPLICATION* pApp) {
  pApp->bFlowActive = 1;
  if (AppGetState(pApp, nullptr) == AS_DEBUG_HALT_ON_BP) pApp->bFlowKeep = 1;
}

static void AppSrvDefineFlow(BPRequest* q) {
  bool bWasEmpty = true;
  bool bBuffer = false;
  Location loc;
  Condition cond;
  WalkRequest(
      q,
      [&](RTS_UI32 ulTag, const RTS_UI8* pc, RTS_UI32 ulLen, int iLevel) {
        APPLICATION* pApp = q->pApp;
        if (iLevel == 1 && ulTag == 0x11) {
          if (!TakeSession(q, pc, ulLen, APP_RIGHT_MODIFY | APP_RIGHT_EXECUTE)) return;
          pApp = q->pApp;
          ICmpIecTask* pTask = AppBPIecTask();
          RTS_I32 iIndex = ulLen >= 8 ? static_cast<RTS_I32>(Get32(pc + 4)) : 0;
          if (pTask != nullptr) pApp->ulFlowTaskId = pTask->IIecTaskCalculateId(pApp, iIndex, nullptr);
          bWasEmpty = AppFlowListEmpty(pApp);
          AppDeleteAllFlowpointsFromBreakpoints(pApp);
          AppFlowDeleteAll(pApp);
          RTS_UI32 ulSize = q->pHeader->ulContentSize;
          RTS_RESULT r = ProvideFlowBuffer(pApp, ulSize);
          if (r == ERR_OK) {
            memcpy(pApp->pFlowBuffer.get(), q->request.pData, ulSize);
            bBuffer = true;
          }
          WriteWord(q, 0x00, static_cast<RTS_UI16>(r));
        } else if (iLevel == 2 && ulTag == 0x13) {
          ReadCondition(pc, ulLen, &cond);
        } else if (iLevel == 2 && ulTag == 0x12) {
          ReadLocation(pc, ulLen, &loc);
        } else if (iLevel == 2 && ulTag == 0x15 && loc.bValid && pApp != nullptr && q->bSession && bBuffer) {
          RTS_UI8* pCode = AppBPCodeAddress(pApp, loc.usArea, loc.ulOffset, SYSCPU_BREAKPOINT_SIZE);
          RTS_UI8 abyCode[BP_MAX_CODE];
          RTS_I32 iSize = 0;
          Flowpoint* pFlow = nullptr;
          if (pCode == nullptr || AppBPGetCode(pCode, abyCode, &iSize) != ERR_OK ||
              AppFlowSet(pApp, loc.usArea, loc.ulOffset, loc.aulNext[0],
                         loc.usCount == 2 ? loc.aulNext[1] : 0xFFFFFFFFu, BP_FLOW, iSize, abyCode, q->ulSessionId,
                         &pFlow) != ERR_OK)
            return;
          Addr32From(pApp->pFlowBuffer.get() + (pc - q->request.pData), &pFlow->ulHitCount);
          pFlow->lHitCountValue = static_cast<RTS_I32>(ulLen);
          if (cond.bValid) {
            pFlow->usInstanceArea = cond.usInstanceArea;
            pFlow->ulInstanceOffset = cond.ulInstanceOffset;
            pFlow->ulInstanceFrameOffset = cond.ulInstanceFrameOffset;
            pFlow->ulTaskMask = cond.ulTaskMask;
          }
        }
      },
      [](RTS_UI32 ulTag) { return ulTag == 0x82; });
  if (q->bEnded) return;
  Finish(q);
  APPLICATION* pApp = q->pApp;
  if (pApp == nullptr || !q->bSession) return;
  bool bHas = !AppFlowListEmpty(pApp);
  if (bWasEmpty && bHas) {
    AppSetOperatingState(pApp, PLC_STATE_FLOW_ACTIVE);
    SlotCallbacks(pApp, true);
  } else if (!bWasEmpty && !bHas) {
    SlotCallbacks(pApp, false);
    AppResetOperatingState(pApp, PLC_STATE_FLOW_ACTIVE);
  }
  if (bHas) KeepFlowAlive(pApp);
}

static void AppSrvReadFlowValues(BPRequest* q) {
  WalkRequest(q, [&](RTS_UI32 ulTag, const RTS_UI8* pc, RTS_UI32 ulLen, int) {
    if (ulTag == 0x11) {
      TakeSession(q, pc, ulLen, APP_RIGHT_LOGIN);
      return;
    }
    if (ulTag != 0x16) return;
    // Values of no application: the reply ends empty.
    if (!q->bSession) {
      Finish(q);
      return;
    }
    if (ulLen < 12) return;
    RTS_UI16 usArea = Get16(pc);
    if (AppBPCodeAddress(q->pApp, usArea, 0, 1) == nullptr) return;
    Flowpoint* pFlow = GetFlowByAreaOffset(q->pApp, usArea, Get32(pc + 4), Get16(pc + 2), Get32(pc + 8));
    if (pFlow == nullptr || pFlow->ulType != BP_FLOW || pFlow->ulHitCount == 0 || pFlow->lHitCountValue <= 0) return;
    BINTAGREADER r;
    BT()->IBTagReaderInit(&r, static_cast<RTS_UI8*>(reinterpret_cast<void*>(static_cast<uintptr_t>(pFlow->ulHitCount))),
                          static_cast<RTS_UI32>(pFlow->lHitCountValue));
    ReadFlowMonitoringValues(q->pApp, &r, &q->writer, pFlow->usHit);
  });
  if (q->bEnded) return;
  Finish(q);
  if (q->pApp != nullptr) KeepFlowAlive(q->pApp);
}

/* ---- dispatch ---------------------------------------------------------------- */

RTS_RESULT AppBPServiceHandler2(RTS_HANDLE, RTS_UI32, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduRequest,
                                PROTOCOL_DATA_UNIT* pduReply) {
  if (pHeader == nullptr || pduReply == nullptr || pduRequest.ulCount < pHeader->ulContentSize) return ERR_PARAMETER;
  void (*pfService)(BPRequest*) = nullptr;
  switch (pHeader->usServiceId) {
    case APPBP_SRV_SET_BP:
      pfService = AppSrvSetBP;
      break;
    case APPBP_SRV_DELETE_BP:
      pfService = AppSrvDeleteBP;
      break;
    case APPBP_SRV_READ_CALLSTACK:
      pfService = AppSrvReadCallstack;
      break;
    case APPBP_SRV_SET_NEXT_STATEMENT:
      pfService = AppSrvSetNextStatement;
      break;
    case APPBP_SRV_SINGLE_CYCLE:
      pfService = AppSrvSingleCycle;
      break;
    case APPBP_SRV_DEFINE_FLOW:
      pfService = AppSrvDefineFlow;
      break;
    case APPBP_SRV_READ_FLOW_VALUES:
      pfService = AppSrvReadFlowValues;
      break;
    default:
      return ERR_NOT_SUPPORTED;
  }
  if (BT() == nullptr) return ERR_NOTINITIALIZED;
  BPRequest q;
  q.pHeader = pHeader;
  q.request = pduRequest;
  q.pduReply = pduReply;
  BT()->IBTagWriterInit(&q.writer, pduReply->pData, pduReply->ulCount);
  BT()->IBTagReaderInit(&q.reader, pduRequest.pData, pHeader->ulContentSize);
  pfService(&q);
  return ERR_OK;
}

RTS_RESULT AppBPServiceHandler(RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG* pHeader,
                               PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply) {
  PROTOCOL_DATA_UNIT pduLocal = pduReply;
  RTS_RESULT r = AppBPServiceHandler2(hContext, ulChannelId, pHeader, pduRequest, &pduLocal);
  if (r == ERR_OK && AppBPSrv() != nullptr) AppBPSrv()->IServerFinishRequest(ulChannelId, pduLocal);
  return r;
}
