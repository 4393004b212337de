#include "CmpMonitor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CM.h"
#include "CmpApp.h"
#include "CmpAppForce.h"
#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpIecTask.h"
#include "CmpIoMgr.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysTime.h"

CMP_CM_STATICS

#define CMPMONITOR_IMPORTS(I) \
  I(CM)                       \
  I(CmpApp)                   \
  I(CmpAppForce)              \
  I(CmpBinTagUtil)            \
  I(CmpEventMgr)              \
  I(CmpIecTask)               \
  I(CmpIoMgr)                 \
  I(CmpLog)                   \
  I(CmpSettings)              \
  I(CmpSrv)                   \
  I(CmpUserMgr)               \
  I(SysCpuHandling)           \
  I(SysMem)                   \
  I(SysTime)
CMP_IMPORT_POINTERS(CMPMONITOR_IMPORTS)

static RTS_I32 s_bConsistency;
static RTS_UI32 s_ulConsistencyTimeout = MONITOR_CONSISTENCY_TIMEOUT_DEFAULT;
static RTS_HANDLE s_ahEvents[4];
static RTS_UI8* s_pPropValue;
static RTS_UI32 s_ulPropValueLen;

/* ---- the datum of one expression ------------------------------------- */

// What a force needs of the expression's innermost data tag.
enum MonView { VIEW_NONE, VIEW_SIMPLE, VIEW_BIT, VIEW_RELATIVE, VIEW_PROPERTY };

typedef struct {
  RTS_UI8* pInstance;
  RTS_UI32* pGetter;  // function cells inside the code area
  RTS_UI32* pSetter;
  RTS_UI16 usSize;
  RTS_UI16 usInstanceArea;
  RTS_UI16 usCodeArea;
  RTS_UI32 ulInstanceOffset;
  RTS_UI32 ulGetterOffset;
  RTS_UI32 ulSetterOffset;
} MonPropInfo;

typedef struct {
  APPLICATION* pApp;
  RTS_UI16 usMode;
  RTS_UI8* pAddress;
  RTS_UI16 usSize;
  RTS_UI16 usForce;
  RTS_UI16 usBit;  // 0xFFFF: the whole datum
  RTS_UI16 usEcho;
  RTS_UI8* pValue;  // write and force: the value bytes in the request
  RTS_UI32 ulValueLen;
  MonView view;
  RTS_UI16 usArea;  // simple and bit view
  RTS_UI32 ulOffset;
  RTS_UI8 byBitValue;
  RTS_UI32 ulContentLen;
  // A datum of a halted call lies in that task's stack, all others in
  // the application's areas.
  bool bStack;
  RTS_UINTPTR ulStackLow;
  RTS_UINTPTR ulStackHigh;
  MonPropInfo prop;
} MonDatum;

static RTS_UI16 U16(const RTS_UI8* p) {
  RTS_UI16 v;
  memcpy(&v, p, 2);
  return v;
}
static RTS_UI32 U32(const RTS_UI8* p) {
  RTS_UI32 v;
  memcpy(&v, p, 4);
  return v;
}
static RTS_UI8* Addr(RTS_UINTPTR ul) { return reinterpret_cast<RTS_UI8*>(ul); }
static RTS_UINTPTR Num(const void* p) { return reinterpret_cast<RTS_UINTPTR>(p); }

static bool Probe(const void* p, RTS_UI32 ulSize) {
  if (p == nullptr) return false;
  if (pISysMem == nullptr) return true;
  return pISysMem->ISysMemIsValidPointer(const_cast<void*>(p), ulSize == 0 ? 1 : ulSize, 0) == ERR_OK;
}

// Whether [p, p + size) lies inside one allocated area of the application.
static bool InAreas(APPLICATION* pApp, const void* p, RTS_UI32 ulSize) {
  if (pApp == nullptr || p == nullptr) return false;
  RTS_UINTPTR a = Num(p);
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    RTS_UINTPTR base = Num(pApp->apArea[i].get());
    if (base == 0) continue;
    if (a >= base && a - base <= pApp->aulAreaSize[i] && ulSize <= pApp->aulAreaSize[i] - (a - base)) return true;
  }
  return false;
}

static bool InArea(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSize, RTS_UI8** ppAddr) {
  RTS_UI8* pBase = nullptr;
  if (usArea >= APP_NUM_OF_AREAS || pICmpApp == nullptr || pICmpApp->IAppGetAreaPointer(pApp, usArea, &pBase) != ERR_OK ||
      pBase == nullptr)
    return false;
  RTS_UI32 ulAreaSize = pApp->aulAreaSize[usArea];
  if (ulOffset > ulAreaSize || ulSize > ulAreaSize - ulOffset) return false;
  *ppAddr = pBase + ulOffset;
  return true;
}

// Where the datum may lie: in the halted task's stack, or in the areas.
static bool Usable(const MonDatum* d, const void* p, RTS_UI32 ulSize) {
  if (p == nullptr) return false;
  if (d->bStack) {
    RTS_UINTPTR a = Num(p);
    if (a < d->ulStackLow || a > d->ulStackHigh || ulSize > d->ulStackHigh - a) return false;
  } else if (!InAreas(d->pApp, p, ulSize)) {
    return false;
  }
  return Probe(p, ulSize);
}

// A function cell is called only where it lies in the code area and
// holds an entry inside that area: never through an arbitrary pointer.
static bool CellInCode(APPLICATION* pApp, RTS_UI16 usCodeArea, const RTS_UI32* pCell) {
  if (usCodeArea >= APP_NUM_OF_AREAS || pCell == nullptr) return false;
  RTS_UINTPTR base = Num(pApp->apArea[usCodeArea].get());
  RTS_UI32 ulSize = pApp->aulAreaSize[usCodeArea];
  auto inside = [&](RTS_UINTPTR a, RTS_UI32 n) { return base != 0 && a >= base && a - base <= ulSize && n <= ulSize - (a - base); };
  return inside(Num(pCell), 4) && inside(*pCell, 1);
}

// The code area of an address in the application, APP_AREA_NONE when none.
static RTS_UI16 CodeAreaOf(APPLICATION* pApp, RTS_UINTPTR a) {
  for (RTS_UI16 i = 0; i < APP_NUM_OF_AREAS; i++) {
    RTS_UINTPTR base = Num(pApp->apArea[i].get());
    if (base != 0 && a >= base && a - base < pApp->aulAreaSize[i]) return i;
  }
  return APP_AREA_NONE;
}

/* ---- the tag reader --------------------------------------------------- */

static RTS_UI8 ReaderResult(RTS_RESULT r) { return r == ERR_BT_TOO_DEEP ? MON_RESULT_TOO_DEEP : MON_RESULT_FAILED; }

// Enters the next tag on the current level.
static RTS_RESULT EnterNext(BINTAGREADER* pReader, RTS_UI32* pulTag) {
  RTS_I32 moved = 0;
  RTS_RESULT r = pICmpBinTagUtil->IBTagReaderMoveNext(pReader, &moved);
  if (r != ERR_OK) return r;
  if (moved != BTAG_MOVE_ENTERED) return ERR_FAILED;
  return pICmpBinTagUtil->IBTagReaderGetTagId(pReader, pulTag);
}

// Leaves every tag down to (and including) the one at level iDepth.
static RTS_RESULT LeaveTo(BINTAGREADER* pReader, RTS_I32 iDepth) {
  RTS_I32 moved = 0;
  while (pReader->iDepth >= iDepth) {
    RTS_RESULT r = pICmpBinTagUtil->IBTagReaderSkipContent(pReader);
    if (r == ERR_OK) r = pICmpBinTagUtil->IBTagReaderMoveNext(pReader, &moved);
    if (r != ERR_OK) return r;
    if (moved != BTAG_MOVE_LEFT) return ERR_FAILED;
  }
  return ERR_OK;
}

static RTS_RESULT Content(BINTAGREADER* pReader, RTS_UI8** pp, RTS_UI32* pulLen) {
  return pICmpBinTagUtil->IBTagReaderGetContent(pReader, pp, pulLen);
}

RTS_RESULT CheckedReadNextValidDataTag(BINTAGREADER* pReader, RTS_UI32* pulLen, RTS_UI8** ppContent, RTS_UI32 ulTagId,
                                       RTS_UI32 ulMinLen) {
  RTS_UI32 ulTag = 0;
  RTS_I32 iDepth = pReader->iDepth + 1;
  RTS_RESULT r = EnterNext(pReader, &ulTag);
  if (r != ERR_OK) return r;
  if (ulTag != ulTagId) return MON_ERR_TAG_MISMATCH;
  r = Content(pReader, ppContent, pulLen);
  if (r != ERR_OK) return r;
  if (*pulLen < ulMinLen) return MON_ERR_TAG_MISMATCH;
  return LeaveTo(pReader, iDepth);
}

/* ---- expressions ------------------------------------------------------ */

static bool IsExpressionTag(RTS_UI32 ulTag) {
  switch (ulTag) {
    case MON_TAG_SIMPLE: case MON_TAG_FRAME: case MON_TAG_BIT: case MON_TAG_STATIC_PROPERTY: case MON_TAG_STACK:
    case MON_TAG_DEREF: case MON_TAG_MEMBER: case MON_TAG_ARRAY: case MON_TAG_BIT_ACCESS: case MON_TAG_PROPERTY_CALL:
      return true;
    default:
      return false;
  }
}
static bool IsProperty(RTS_UI32 ulTag) { return ulTag == MON_TAG_STATIC_PROPERTY || ulTag == MON_TAG_PROPERTY_CALL; }

static RTS_UI8 Decode(MonDatum* d, BINTAGREADER* pReader, RTS_UI32 ulTag, RTS_UI16 usMode);

// The tail of a tag after its fixed part: the echo word when reading,
// the value bytes when writing or forcing.
static void TakeTail(MonDatum* d, RTS_UI8* pc, RTS_UI32 ulLen, RTS_UI32 ulAt, bool bEcho) {
  if (d->usMode == MON_SRV_READ) {
    if (bEcho) d->usEcho = ulLen >= ulAt + 2 ? U16(pc + ulAt) : 0;
  } else if (ulLen > ulAt) {
    d->pValue = pc + ulAt;
    d->ulValueLen = ulLen - ulAt;
  } else if (bEcho) {
    d->pValue = nullptr;
    d->ulValueLen = 0;
  }
}

static RTS_UI8 SimpleOrBit(MonDatum* d, BINTAGREADER* pReader, bool bBit) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  if (Content(pReader, &pc, &ulLen) != ERR_OK) return MON_RESULT_FAILED;
  // Read and write views start 2 bytes before the content: no force command.
  RTS_UI32 ulShift = d->usMode == MON_SRV_FORCE ? 0 : 2;
  if (ulLen + ulShift < 12) return MON_RESULT_SHORT;
  RTS_UI8* v = pc - ulShift;
  if (d->usMode == MON_SRV_FORCE) d->usForce = U16(v);
  d->usArea = U16(v + 2);
  d->ulOffset = U32(v + 4);
  if (bBit) {
    d->usSize = 1;
    d->usBit = v[8];
    d->byBitValue = v[9];
    d->usEcho = 0;
    d->pValue = nullptr;
    d->ulValueLen = 0;
    d->view = VIEW_BIT;
    // The bit lies in its byte: a larger number would reach another.
    if (d->usBit > 7) return MON_RESULT_MALFORMED;
  } else {
    d->usSize = U16(v + 8);
    d->ulContentLen = ulLen;
    d->view = VIEW_SIMPLE;
    TakeTail(d, pc, ulLen, 10 - ulShift, true);
  }
  RTS_UI8* pBase = nullptr;
  if (d->usArea >= APP_NUM_OF_AREAS || pICmpApp->IAppGetAreaPointer(d->pApp, d->usArea, &pBase) != ERR_OK ||
      pBase == nullptr)
    return MON_RESULT_MALFORMED;
  // Offset and size must stay inside the area.
  if (!InArea(d->pApp, d->usArea, d->ulOffset, d->usSize, &d->pAddress)) return MON_RESULT_FAILED;
  return MON_RESULT_OK;
}

static RTS_UI8 Relative(MonDatum* d, BINTAGREADER* pReader, RTS_UI32 ulTag) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  if (Content(pReader, &pc, &ulLen) != ERR_OK) return MON_RESULT_FAILED;
  if (ulLen < 16) return MON_RESULT_SHORT;
  RTS_UI16 usCodeArea = U16(pc);
  d->usSize = U16(pc + 2);
  RTS_UI32 ulFuncOffset = U32(pc + 4), ulFuncLen = U32(pc + 8), ulRegOffset = U32(pc + 12);
  d->view = VIEW_RELATIVE;
  TakeTail(d, pc, ulLen, 16, true);
  RTS_UI8* pCode = nullptr;
  if (usCodeArea >= APP_NUM_OF_AREAS || pICmpApp->IAppGetAreaPointer(d->pApp, usCodeArea, &pCode) != ERR_OK ||
      pCode == nullptr)
    return MON_RESULT_MALFORMED;
  if (d->pApp->hDebugTask == RTS_IEC_INVALID_HANDLE || pICmpIecTask == nullptr) return MON_RESULT_NOT_HALTED;
  RTS_HANDLE hTask = FromIecHandle(d->pApp->hDebugTask);
  RegContext ctx{};
  if (pICmpIecTask->IIecTaskGetContext(hTask, &ctx) != ERR_OK) return MON_RESULT_NOT_HALTED;
  Task_Desc* pTask = pICmpIecTask->IIecTaskGetDesc(hTask);
  RTS_UINTPTR ulStart = Num(pCode) + ulFuncOffset;
  if (ctx.IP < ulStart || ctx.IP - ulStart >= ulFuncLen) return MON_RESULT_NO_ADDRESS;
  RTS_UINTPTR ulReg = ulTag == MON_TAG_FRAME ? ctx.BP : ctx.SP;
  if (ulReg == 0xFFFFFFFFu) return MON_RESULT_NO_ADDRESS;
  if (pISysCpuHandling != nullptr) pISysCpuHandling->ISysCpuGetMonitoringBase(&ulReg);
  // The stack of the halted call: from its stack pointer up by at most
  // the task's stack size.
  if (pTask == nullptr || pTask->ulStackSize == 0) return MON_RESULT_NO_ADDRESS;
  d->bStack = true;
  d->ulStackLow = ctx.SP;
  d->ulStackHigh = static_cast<RTS_UINTPTR>(ctx.SP) + pTask->ulStackSize;
  d->pAddress = Addr(static_cast<RTS_UI32>(ulReg + ulRegOffset));
  return MON_RESULT_OK;
}

// Grows the shared value buffer; false (and no buffer claimed) without memory.
static bool PropBuffer(RTS_UI32 ulSize) {
  if (ulSize <= s_ulPropValueLen && s_pPropValue != nullptr) return true;
  if (s_pPropValue != nullptr) SysMemFreeData(MONITOR_COMPONENT_NAME, s_pPropValue);
  s_pPropValue = static_cast<RTS_UI8*>(SysMemAllocData(MONITOR_COMPONENT_NAME, ulSize, nullptr));
  s_ulPropValueLen = s_pPropValue != nullptr ? ulSize : 0;
  return s_pPropValue != nullptr;
}

static RTS_UI8 CallGetter(MonDatum* d) {
  if (!PropBuffer(d->prop.usSize)) return MON_RESULT_FAILED;
  if (pICmpApp->IAppCallGetProperty(d->prop.pInstance, d->prop.pGetter, s_pPropValue, d->prop.usSize) != ERR_OK)
    return MON_RESULT_FAILED;
  d->pAddress = s_pPropValue;
  d->usSize = d->prop.usSize;
  d->view = VIEW_PROPERTY;
  d->bStack = false;
  return MON_RESULT_OK;
}

static RTS_UI8 StaticProperty(MonDatum* d, BINTAGREADER* pReader) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  if (Content(pReader, &pc, &ulLen) != ERR_OK) return MON_RESULT_FAILED;
  if (ulLen < 22) return MON_RESULT_SHORT;
  MonPropInfo& p = d->prop;
  p = MonPropInfo{};
  d->usForce = U16(pc);
  p.usInstanceArea = U16(pc + 2);
  p.usCodeArea = U16(pc + 4);
  p.ulInstanceOffset = U32(pc + 8);
  p.ulGetterOffset = U32(pc + 12);
  p.ulSetterOffset = U32(pc + 16);
  p.usSize = U16(pc + 20);
  d->usSize = p.usSize;  // a failure entry has the value's size
  TakeTail(d, pc, ulLen, 22, true);
  if (p.usSize == 0) return MON_RESULT_SHORT;
  RTS_UI8* pInstance = nullptr;
  if (InArea(d->pApp, p.usInstanceArea, p.ulInstanceOffset, 0, &pInstance)) {
    if (!InArea(d->pApp, p.usInstanceArea, p.ulInstanceOffset, p.usSize, &pInstance) || !Probe(pInstance, p.usSize))
      return MON_RESULT_NO_ADDRESS;
    p.pInstance = pInstance;
  }
  RTS_UI8* pCode = nullptr;
  if (p.usCodeArea >= APP_NUM_OF_AREAS || pICmpApp->IAppGetAreaPointer(d->pApp, p.usCodeArea, &pCode) != ERR_OK ||
      pCode == nullptr)
    return MON_RESULT_MALFORMED;
  p.pGetter = reinterpret_cast<RTS_UI32*>(pCode + p.ulGetterOffset);
  if (p.ulGetterOffset > d->pApp->aulAreaSize[p.usCodeArea] || !CellInCode(d->pApp, p.usCodeArea, p.pGetter))
    return MON_RESULT_FAILED;
  if (p.ulSetterOffset != 0xFFFFFFFFu) {
    RTS_UI32* pSetter = reinterpret_cast<RTS_UI32*>(pCode + p.ulSetterOffset);
    if (p.ulSetterOffset <= d->pApp->aulAreaSize[p.usCodeArea] && CellInCode(d->pApp, p.usCodeArea, pSetter))
      p.pSetter = pSetter;
  }
  return CallGetter(d);
}

static RTS_UI8 EnterInner(MonDatum* d, BINTAGREADER* pReader, RTS_UI16 usMode) {
  RTS_UI32 ulInner = 0;
  RTS_RESULT r = EnterNext(pReader, &ulInner);
  if (r != ERR_OK) return ReaderResult(r);
  RTS_I32 iDepth = pReader->iDepth;
  RTS_UI8 res = Decode(d, pReader, ulInner, usMode);
  if (res != MON_RESULT_OK) return res;
  r = LeaveTo(pReader, iDepth);
  return r == ERR_OK ? MON_RESULT_OK : ReaderResult(r);
}

// Enters the sibling after the inner expression; its content in pc.
static RTS_RESULT Sibling(BINTAGREADER* pReader, RTS_UI32* pulTag, RTS_UI8** ppc, RTS_UI32* pulLen) {
  RTS_RESULT r = EnterNext(pReader, pulTag);
  if (r != ERR_OK) return r;
  if (!BTagIsDataTag(*pulTag)) {
    *ppc = nullptr;
    *pulLen = 0;
    return ERR_OK;
  }
  return Content(pReader, ppc, pulLen);
}

static RTS_UI8 PropertyCall(MonDatum* d, BINTAGREADER* pReader) {
  RTS_UI16 usMode = d->usMode;
  d->usMode = MON_SRV_READ;
  RTS_UI8 res = EnterInner(d, pReader, MON_SRV_READ);
  d->usMode = usMode;
  if (res != MON_RESULT_OK) return res;
  RTS_UI32 ulTag = 0, ulLen = 0;
  RTS_UI8* pc = nullptr;
  if (Sibling(pReader, &ulTag, &pc, &ulLen) != ERR_OK || ulTag != MON_TAG_PROPERTY_DESC || ulLen < 16)
    return MON_RESULT_FAILED;
  MonPropInfo& p = d->prop;
  p = MonPropInfo{};
  d->usForce = U16(pc);
  RTS_UI16 usInterface = U16(pc + 2);
  p.usSize = U16(pc + 4);
  RTS_UI32 ulGetSlot = U32(pc + 8), ulSetSlot = U32(pc + 12);
  if (p.usSize == 0) return MON_RESULT_SHORT;
  RTS_UI16 usInnerSize = d->usSize;
  d->usSize = p.usSize;
  RTS_UI32* pSlots = nullptr;
  if (usInterface == 0) {
    if (Usable(d, d->pAddress, usInnerSize) && Usable(d, d->pAddress, 4)) {
      p.pInstance = d->pAddress;
      pSlots = reinterpret_cast<RTS_UI32*>(Addr(U32(d->pAddress)));
    }
  } else if (Usable(d, d->pAddress, 4)) {
    RTS_UI8* pItf = Addr(U32(d->pAddress));
    if (InAreas(d->pApp, pItf, 4) && Probe(pItf, 4)) {
      pSlots = reinterpret_cast<RTS_UI32*>(Addr(U32(pItf)));
      if (InAreas(d->pApp, pSlots, 4) && Probe(pSlots, 4)) p.pInstance = pItf - *pSlots;
    }
  }
  if (p.pInstance == nullptr || !InAreas(d->pApp, p.pInstance, 1) || pSlots == nullptr) return MON_RESULT_FAILED;
  // Slot entries are used only where the slot word lies in the
  // application and points into its code.
  auto slot = [&](RTS_UI32 ulSlot) -> RTS_UI32* {
    if (ulSlot == 0xFFFFFFFFu || ulSlot > 0x3FFFFFFFu) return nullptr;
    RTS_UI32* pCell = pSlots + ulSlot;
    if (!InAreas(d->pApp, pCell, 4) || !Probe(pCell, 4)) return nullptr;
    RTS_UI16 usArea = CodeAreaOf(d->pApp, *pCell);
    if (usArea == APP_AREA_NONE || (d->pApp->ausAreaType[usArea] & DA_CODE) == 0) return nullptr;
    return pCell;
  };
  p.pGetter = slot(ulGetSlot);
  p.pSetter = slot(ulSetSlot);
  if (p.pGetter == nullptr) return MON_RESULT_FAILED;
  res = CallGetter(d);
  if (res != MON_RESULT_OK) return res;
  RTS_UI16 usArea = APP_AREA_NONE;
  RTS_UI32 ulOffset = 0;
  if (pICmpApp->IAppGetAreaOffsetByAddress(d->pApp, p.pInstance, &usArea, &ulOffset) == ERR_OK) {
    p.usInstanceArea = usArea;
    p.ulInstanceOffset = ulOffset;
    if (pICmpApp->IAppGetAreaOffsetByAddress(d->pApp, p.pGetter, &usArea, &ulOffset) == ERR_OK) {
      p.usCodeArea = usArea;
      p.ulGetterOffset = ulOffset;
      p.ulSetterOffset = 0xFFFFFFFFu;
      if (p.pSetter != nullptr && pICmpApp->IAppGetAreaOffsetByAddress(d->pApp, p.pSetter, &usArea, &ulOffset) == ERR_OK &&
          usArea == p.usCodeArea)
        p.ulSetterOffset = ulOffset;
    }
  }
  TakeTail(d, pc, ulLen, 16, true);
  return MON_RESULT_OK;
}

static RTS_UI8 Array(MonDatum* d, BINTAGREADER* pReader) {
  RTS_UI8 res = EnterInner(d, pReader, d->usMode);
  if (res != MON_RESULT_OK) return res;
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  RTS_RESULT r = CheckedReadNextValidDataTag(pReader, &ulLen, &pc, MON_TAG_ARRAY_HEADER, 6);
  if (r != ERR_OK) return ReaderResult(r);
  RTS_I16 iDims;
  memcpy(&iDims, pc, 2);
  RTS_UI32 ulElement = U32(pc + 2);
  if (iDims < 0) return MON_RESULT_MALFORMED;
  if (d->usMode == MON_SRV_FORCE) return MON_RESULT_FAILED;
  if (d->usMode == MON_SRV_WRITE && ulLen - 6 >= ulElement) {
    d->pValue = pc + 6;
    d->ulValueLen = ulLen - 6;
  }
  RTS_I64 llStride = ulElement, llOffset = 0;
  for (RTS_I16 i = 0; i < iDims; i++) {
    r = CheckedReadNextValidDataTag(pReader, &ulLen, &pc, MON_TAG_DIM_BOUNDS, 8);
    if (r != ERR_OK) return ReaderResult(r);
    RTS_I32 iLower, iUpper;
    memcpy(&iLower, pc, 4);
    memcpy(&iUpper, pc + 4, 4);
    RTS_UI32 ulTag = 0;
    r = EnterNext(pReader, &ulTag);
    if (r != ERR_OK) return ReaderResult(r);
    if (ulTag != MON_TAG_INDEX) return MON_RESULT_FAILED;
    RTS_I32 iDepth = pReader->iDepth;
    RTS_UI32 ulOperand = 0;
    r = EnterNext(pReader, &ulOperand);
    if (r != ERR_OK) return ReaderResult(r);
    RTS_I32 iIndex = 0;
    res = EvaluateMonitoringValueToInteger(d->pApp, ulOperand, pReader, 1, &iIndex);
    if (res != MON_RESULT_OK) return res;
    r = LeaveTo(pReader, iDepth);
    if (r != ERR_OK) return ReaderResult(r);
    if (iIndex < iLower || iIndex > iUpper) return MON_RESULT_INDEX;
    llOffset += (static_cast<RTS_I64>(iIndex) - iLower) * llStride;
    llStride *= static_cast<RTS_I64>(iUpper) - iLower + 1;
    // Beyond 4 GiB the element can lie in no area: stop the growth there.
    if (llOffset > 0xFFFFFFFFll || llStride > 0xFFFFFFFFll) return MON_RESULT_FAILED;
  }
  d->pAddress = Addr(Num(d->pAddress) + static_cast<RTS_UINTPTR>(llOffset));
  return MON_RESULT_OK;
}

static RTS_UI8 Container(MonDatum* d, BINTAGREADER* pReader, RTS_UI32 ulTag) {
  if (ulTag == MON_TAG_ARRAY) return Array(d, pReader);
  if (ulTag == MON_TAG_PROPERTY_CALL) return PropertyCall(d, pReader);
  RTS_UI8 res = EnterInner(d, pReader, d->usMode);
  if (res != MON_RESULT_OK) return res;
  d->view = VIEW_NONE;
  RTS_UI32 ulSib = 0, ulLen = 0;
  RTS_UI8* pc = nullptr;
  RTS_RESULT r = ulTag == MON_TAG_DEREF && pICmpBinTagUtil->IBTagReaderPeekNext(pReader) != BTAG_MOVE_ENTERED
                     ? ERR_OK
                     : Sibling(pReader, &ulSib, &pc, &ulLen);
  if (r != ERR_OK) return ulTag == MON_TAG_DEREF ? ReaderResult(r) : MON_RESULT_MALFORMED;
  switch (ulTag) {
    case MON_TAG_DEREF: {
      RTS_UI32 ulOffset = 0;
      if (ulSib != 0) {
        if (ulSib != MON_TAG_DEREF_OFFSET || ulLen < 4) return MON_RESULT_FAILED;
        if (d->usMode == MON_SRV_FORCE) return MON_RESULT_FAILED;
        ulOffset = U32(pc);
        if (d->usMode == MON_SRV_WRITE && ulLen > 4) TakeTail(d, pc, ulLen, 4, false);
      }
      if (!Usable(d, d->pAddress, 4)) return MON_RESULT_NO_ADDRESS;
      // The pointer's target must lie in the application.
      d->pAddress = Addr(static_cast<RTS_UI32>(U32(d->pAddress) + ulOffset));
      d->bStack = false;
      return MON_RESULT_OK;
    }
    case MON_TAG_MEMBER:
      if (ulSib != MON_TAG_MEMBER_OFFSET || ulLen < 4) return MON_RESULT_MALFORMED;
      if (!Usable(d, d->pAddress, d->usSize)) return MON_RESULT_NO_ADDRESS;
      d->pAddress = Addr(Num(d->pAddress) + U32(pc));
      if (ulLen > 4) TakeTail(d, pc, ulLen, 4, false);
      return MON_RESULT_OK;
    default:  // bit access
      if (ulSib != MON_TAG_BIT_NUMBER || ulLen < 2) return MON_RESULT_MALFORMED;
      d->usBit = U16(pc);
      if (d->usBit >= 8u * d->usSize) return MON_RESULT_MALFORMED;
      if (ulLen > 2) TakeTail(d, pc, ulLen, 2, false);
      return MON_RESULT_OK;
  }
}

static RTS_UI8 Decode(MonDatum* d, BINTAGREADER* pReader, RTS_UI32 ulTag, RTS_UI16 usMode) {
  RTS_UI16 usSaved = d->usMode;
  d->usMode = usMode;
  RTS_UI8 res;
  switch (ulTag) {
    case MON_TAG_SIMPLE: res = SimpleOrBit(d, pReader, false); break;
    case MON_TAG_BIT: res = SimpleOrBit(d, pReader, true); break;
    case MON_TAG_FRAME: case MON_TAG_STACK: res = Relative(d, pReader, ulTag); break;
    case MON_TAG_STATIC_PROPERTY: res = StaticProperty(d, pReader); break;
    case MON_TAG_DEREF: case MON_TAG_MEMBER: case MON_TAG_ARRAY: case MON_TAG_BIT_ACCESS: case MON_TAG_PROPERTY_CALL:
      res = Container(d, pReader, ulTag);
      break;
    default: res = MON_RESULT_NO_ADDRESS; break;
  }
  d->usMode = usSaved;
  if (res == MON_RESULT_OK && d->pAddress == nullptr) res = MON_RESULT_NO_ADDRESS;
  return res;
}

static void InitDatum(MonDatum* d, APPLICATION* pApp, RTS_UI16 usMode) {
  memset(d, 0, sizeof(*d));
  d->pApp = pApp;
  d->usMode = usMode;
  d->usBit = 0xFFFF;
}

/* ---- integers --------------------------------------------------------- */

RTS_UI8 EvaluateMonitoringDataToInteger(const RTS_UI8* p, RTS_UI16 usSize, RTS_I32 bSigned, RTS_I32* piValue) {
  *piValue = 0;
  switch (usSize) {
    case 1: *piValue = bSigned ? static_cast<RTS_I8>(p[0]) : p[0]; return MON_RESULT_OK;
    case 2: {
      RTS_UI16 v = U16(p);
      *piValue = bSigned ? static_cast<RTS_I16>(v) : v;
      return MON_RESULT_OK;
    }
    case 4: {
      RTS_UI32 v = U32(p);
      if (!bSigned && (v & 0x80000000u) != 0) return MON_RESULT_SHORT;
      *piValue = static_cast<RTS_I32>(v);
      return MON_RESULT_OK;
    }
    case 8: {
      RTS_UI32 lo = U32(p), hi = U32(p + 4);
      bool bFits = (hi == 0 && (lo & 0x80000000u) == 0) || (bSigned && hi == 0xFFFFFFFFu && (lo & 0x80000000u) != 0);
      if (!bFits) return MON_RESULT_SHORT;
      *piValue = static_cast<RTS_I32>(lo);
      return MON_RESULT_OK;
    }
    default:
      return MON_RESULT_SHORT;
  }
}

static RTS_UI8 EvaluateSignedConstantToInteger(BINTAGREADER* pReader, RTS_I32* piValue) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  if (Content(pReader, &pc, &ulLen) != ERR_OK || ulLen < 8) return MON_RESULT_FAILED;
  if (U32(pc) != 4) return MON_RESULT_SHORT;
  memcpy(piValue, pc + 4, 4);
  return MON_RESULT_OK;
}

// Folds one operand into the accumulator; false where the operation has
// no result (division by zero, the one overflowing quotient, overflow).
static bool Combine(RTS_UI16 usOp, RTS_I32* piAcc, RTS_I32 iValue) {
  RTS_I64 a = *piAcc, b = iValue, r;
  switch (usOp) {
    case MON_OP_ADD: r = a + b; break;
    case MON_OP_SUB: r = a - b; break;
    case MON_OP_MUL: r = a * b; break;
    case MON_OP_DIV: if (b == 0) return false; r = a / b; break;
    case MON_OP_MOD: if (b == 0) return false; r = a % b; break;
    default: return false;
  }
  if (r < INT32_MIN || r > INT32_MAX) return false;
  *piAcc = static_cast<RTS_I32>(r);
  return true;
}

static RTS_UI8 EvaluateOperatorExpressionToInteger(APPLICATION* pApp, BINTAGREADER* pReader, RTS_I32* piValue) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  if (CheckedReadNextValidDataTag(pReader, &ulLen, &pc, MON_TAG_OPERATOR, 2) != ERR_OK) return MON_RESULT_FAILED;
  RTS_UI16 usOp = U16(pc);
  if (usOp == 0 || usOp > MON_OP_UNSIGNED) return MON_RESULT_OPERATOR;
  RTS_UI8 res = MON_RESULT_FAILED;
  RTS_I32 iAcc = 0;
  int nOperands = 0;
  RTS_I32 iDepth = pReader->iDepth + 1;
  while (pICmpBinTagUtil->IBTagReaderPeekNext(pReader) == BTAG_MOVE_ENTERED) {
    RTS_UI32 ulTag = 0;
    if (EnterNext(pReader, &ulTag) != ERR_OK) return MON_RESULT_FAILED;
    RTS_I32 iValue = 0;
    RTS_UI8 r = EvaluateMonitoringValueToInteger(pApp, ulTag, pReader, usOp != MON_OP_UNSIGNED, &iValue);
    if (LeaveTo(pReader, iDepth) != ERR_OK) return MON_RESULT_FAILED;
    nOperands++;
    if (r != MON_RESULT_OK) {
      res = r;
    } else if (nOperands == 1) {
      iAcc = iValue;
      res = MON_RESULT_OK;
    } else if (usOp == MON_OP_UNSIGNED) {
      res = MON_RESULT_OPERATOR;
    } else if (!Combine(usOp, &iAcc, iValue)) {
      res = MON_RESULT_SHORT;
    }
  }
  if (res == MON_RESULT_OK) *piValue = iAcc;
  return res;
}

RTS_UI8 EvaluateMonitoringValueToInteger(APPLICATION* pApp, RTS_UI32 ulTag, BINTAGREADER* pReader, RTS_I32 bSigned,
                                         RTS_I32* piValue) {
  *piValue = 0;
  if (ulTag == MON_TAG_OPERATOR_EXPR) return EvaluateOperatorExpressionToInteger(pApp, pReader, piValue);
  if (ulTag == MON_TAG_CONSTANT) return EvaluateSignedConstantToInteger(pReader, piValue);
  MonDatum d;
  InitDatum(&d, pApp, MON_SRV_READ);
  RTS_UI8 res = Decode(&d, pReader, ulTag, MON_SRV_READ);
  if (res != MON_RESULT_OK) return res;
  if (!IsProperty(ulTag) && !Usable(&d, d.pAddress, d.usSize)) return MON_RESULT_FAILED;
  if (d.usSize == 0) {
    if (pICmpLog != nullptr)
      pICmpLog->ILogAdd(nullptr, CMPID_CmpMonitor, LOG_ERROR, 1, 1, "Evaluation: DataSize is 0. No answer generated");
    return MON_RESULT_SIZE_ZERO;
  }
  return EvaluateMonitoringDataToInteger(d.pAddress, d.usSize, bSigned, piValue);
}

/* ---- the service ------------------------------------------------------ */

#define MON_OPERATION_WRITE 4
#define MON_OPERATION_FORCE 5
#define MON_FAILURE 0x8000u
// The disabling component id that stands for an IEC application.
#define MON_REFUSED_BY_IEC 0x1000

typedef struct {
  RTS_UI32 ulChannelId;
  HEADER_TAG* pHeader;
  PROTOCOL_DATA_UNIT pduRequest;
  PROTOCOL_DATA_UNIT pduReply;
  RTS_UI16 usService;
  BINTAGREADER r;
  BINTAGWRITER w;
  APPLICATION* pApp;
  RTS_HANDLE hConsistency;
  bool bFinished;
} MonRequest;

static void Log(int iClass, int iInfo, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpMonitor, iClass, 1, iInfo, pszFormat, ap);
  va_end(ap);
}

static void Post(int iEvent, RTS_UI16 usParamId, void* pParam) {
  if (pICmpEventMgr != nullptr && s_ahEvents[iEvent] != RTS_INVALID_HANDLE)
    pICmpEventMgr->IEventPost2(s_ahEvents[iEvent], usParamId, EVTVERSION_CmpMonitor, pParam);
}

static void PostWrite(int iEvent, MonDatum* d) {
  EVTPARAM_CmpMonitor_WriteVariable p{};
  p.usSize = d->usSize;
  p.pAddress.set(d->pAddress);
  p.pValue.set(d->pValue);
  Post(iEvent, EVTPARAMID_CmpMonitor_WriteVariable, &p);
}

static void PostForce(int iEvent, RTS_UI16 usCommand, tagVarDataRef* pRef, APPLICATION* pApp) {
  EVTPARAM_CmpMonitor_ForceVariable p{};
  p.usForceCommand = usCommand;
  p.pRef.set(pRef);
  p.pApp.set(pApp);
  Post(iEvent, EVTPARAMID_CmpMonitor_ForceVariable, &p);
}

static void CloseConsistency(MonRequest* q, RTS_RESULT* pDisturbed) {
  RTS_RESULT r = 1;
  if (q->hConsistency != RTS_INVALID_HANDLE && pICmpApp != nullptr) r = pICmpApp->IAppConsistencyCheckEnd(q->hConsistency);
  q->hConsistency = RTS_INVALID_HANDLE;
  if (pDisturbed != nullptr) *pDisturbed = r;
}

static void Finish(MonRequest* q) {
  // An open consistency section never outlives its request.
  CloseConsistency(q, nullptr);
  PROTOCOL_DATA_UNIT pdu = {q->pduReply.pData, 0};
  RTS_UI8* p = nullptr;
  if (pICmpBinTagUtil->IBTagWriterFinish(&q->w, &p, &pdu.ulCount) != ERR_OK || q->w.bError) pdu.ulCount = 0;
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(q->ulChannelId, pdu);
  q->bFinished = true;
}

static void ErrorReply(MonRequest* q, RTS_UI16 usCode) {
  pICmpBinTagUtil->IBTagWriterInit(&q->w, q->pduReply.pData, q->pduReply.ulCount);
  pICmpBinTagUtil->IBTagWriteSingleTag(&q->w, MON_TAG_ERROR, BTAG_ALIGN(4, 2), 0, &usCode, sizeof(usCode));
  Finish(q);
}

static void Entry(MonRequest* q, RTS_UI16 usEcho, const void* pData, RTS_UI16 usSize) {
  pICmpBinTagUtil->IBTagWriterAppendBlob(&q->w, &usEcho, sizeof(usEcho));
  pICmpBinTagUtil->IBTagWriterAppendBlob(&q->w, pData, usSize);
}

static void FailEntry(MonRequest* q, RTS_UI16 usEcho, RTS_UI8 byFill, RTS_UI16 usSize) {
  RTS_UI16 us = static_cast<RTS_UI16>(usEcho | MON_FAILURE);
  pICmpBinTagUtil->IBTagWriterAppendBlob(&q->w, &us, sizeof(us));
  pICmpBinTagUtil->IBTagWriterAppendDummyBytes(&q->w, byFill, usSize);
}

// Sets or clears one bit of the datum with the atomic bit operations of
// the aligned word that holds it.
static void WriteBit(RTS_UI8* pAddress, RTS_UI16 usBit, bool bSet) {
  RTS_UINTPTR a = Num(pAddress) + usBit / 8;
  RTS_UI32* pWord = reinterpret_cast<RTS_UI32*>(a & ~static_cast<RTS_UINTPTR>(3));
  int iBit = static_cast<int>(usBit % 8 + 8 * (a % 4));
  if (pISysCpuHandling == nullptr) return;
  if (bSet)
    pISysCpuHandling->ISysCpuTestAndSet(pWord, iBit);
  else
    pISysCpuHandling->ISysCpuTestAndReset(pWord, iBit);
}

// 0 when the operation is allowed, else the id of the component that
// disabled it.
static int OperationDisabled(RTS_UI32 ulOperation) {
  int iDisabled = 0;
  if (pICM == nullptr || pICM->ICMIsOperationDisabled(ulOperation, CMPID_CmpApp, &iDisabled) != ERR_OK) return 0;
  return iDisabled;
}

static void LogDenied(bool bForce, APPLICATION* pApp, int iDisabled) {
  char szFormat[96];
  snprintf(szFormat, sizeof szFormat, "%s denied on <app>%%s</app> from <cmpid>%s0x%%08x</cmpid>",
           bForce ? "Forcing" : "Writing", iDisabled == MON_REFUSED_BY_IEC ? "IEC=" : "");
  Log(LOG_ERROR | LOG_USER_NOTIFY, bForce ? 3 : 2, szFormat, pApp->szName, static_cast<unsigned>(iDisabled));
}

static bool Session(MonRequest* q) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  APPLICATION* pApp = nullptr;
  if (Content(&q->r, &pc, &ulLen) == ERR_OK && ulLen >= 4 + sizeof(RTS_GUID))
    pApp = pICmpApp != nullptr ? pICmpApp->IAppFindApplicationBySessionId(U32(pc), nullptr) : nullptr;
  if (pApp == nullptr) {
    ErrorReply(q, MON_ERR_NO_SESSION);
    return false;
  }
  if (q->usService != MON_SRV_READ) {
    bool bForce = q->usService == MON_SRV_FORCE;
    int iDisabled = OperationDisabled(bForce ? MON_OPERATION_FORCE : MON_OPERATION_WRITE);
    if (iDisabled != 0) {
      LogDenied(bForce, pApp, iDisabled);
      if (pICmpSrv == nullptr) {
        ErrorReply(q, MON_ERR_DISABLED);
        return false;
      }
      pICmpSrv->ISrvGetUserNotificationService(&q->w, &q->pduReply);
      Finish(q);
      return false;
    }
  }
  RTS_UI32 ulRights = q->usService == MON_SRV_READ ? APP_RIGHT_LOGIN : (APP_RIGHT_LOGIN | APP_RIGHT_MODIFY);
  if (pICmpApp->IAppHasAccessRights(pApp->szName, nullptr, ulRights, q->pHeader->ulSessionId, &q->w) != ERR_OK) {
    Finish(q);
    return false;
  }
  RTS_GUID guid{};
  if (pICmpApp->IAppGetDataGuid(pApp, &guid) != ERR_OK || memcmp(&guid, pc + 4, sizeof(guid)) != 0) {
    ErrorReply(q, MON_ERR_DATA_GUID);
    return false;
  }
  if (s_bConsistency) {
    CloseConsistency(q, nullptr);
    q->hConsistency = pICmpApp->IAppConsistencyCheckBegin(pApp, nullptr);
  }
  q->pApp = pApp;
  return true;
}

static void Write(MonRequest* q, MonDatum* d, RTS_UI32 ulTag, bool bBare) {
  if (ulTag == MON_TAG_BIT) {
    WriteBit(d->pAddress, d->usBit, d->byBitValue == 1);
    return;
  }
  // A bare simple-data tag without its whole value is passed over.
  if (bBare && ulTag == MON_TAG_SIMPLE && d->ulContentLen < 8u + d->usSize) return;
  // The value must lie in the request: never read past it.
  if (d->pAddress == nullptr || d->pValue == nullptr || d->ulValueLen < d->usSize) {
    FailEntry(q, 0, 0xFF, d->usSize);
    return;
  }
  PostWrite(0, d);
  bool bOk = true;
  if (d->view == VIEW_PROPERTY) {
    void* pInstance = Probe(d->prop.pInstance, d->usSize) ? d->prop.pInstance : nullptr;
    bOk = d->prop.pSetter != nullptr &&
          pICmpApp->IAppCallSetProperty(pInstance, d->prop.pSetter, d->pValue, d->usSize) == ERR_OK;
  } else if (d->usBit != 0xFFFF) {
    WriteBit(d->pAddress, d->usBit, d->pValue[0] == 1);
  } else {
    memcpy(d->pAddress, d->pValue, d->usSize);
  }
  if (!bOk) FailEntry(q, 0, 0xFF, d->usSize);
  PostWrite(1, d);
}

static bool ForceRef(const MonDatum* d, tagVarDataRef* pRef) {
  memset(pRef, 0, sizeof(*pRef));
  switch (d->view) {
    case VIEW_PROPERTY:
      pRef->usPropSize = d->prop.usSize;
      pRef->usInstanceArea = d->prop.usInstanceArea;
      pRef->usMethodArea = d->prop.usCodeArea;
      pRef->ulInstanceOffset = d->prop.ulInstanceOffset;
      pRef->ulGetterOffset = d->prop.ulGetterOffset;
      pRef->ulSetterOffset = d->prop.ulSetterOffset;
      pRef->ulKind = FORCE_KIND_PROPERTY;
      return true;
    case VIEW_BIT:
      pRef->usArea = d->usArea;
      pRef->ulOffset = d->ulOffset * 8 + d->usBit;
      pRef->usSize = 0;
      pRef->ulKind = FORCE_KIND_VARIABLE;
      return d->ulOffset < 0x20000000u;
    case VIEW_SIMPLE:
      pRef->usArea = d->usArea;
      pRef->ulOffset = d->ulOffset;
      pRef->usSize = d->usSize;
      pRef->ulKind = FORCE_KIND_VARIABLE;
      return true;
    default:
      return false;
  }
}

static void Force(MonRequest* q, MonDatum* d) {
  tagVarDataRef ref;
  if (!ForceRef(d, &ref)) {
    FailEntry(q, 0, 0xFF, d->usSize);
    return;
  }
  PostForce(2, d->usForce, &ref, q->pApp);
  switch (d->usForce) {
    case 0:
    case 1:
      if (pICmpAppForce == nullptr || pICmpAppForce->IAppReleaseForceValue(q->pApp, &ref, d->usForce) != ERR_OK)
        FailEntry(q, 0, 0xFF, d->usSize);
      break;
    case 0xFFFF: {
      tagVarValue value{};
      bool bValue = true;
      if (d->view == VIEW_BIT) {
        value.abyValue[0] = d->byBitValue == 1 ? 1 : 0;
      } else if (d->pValue == nullptr || d->ulValueLen < d->usSize) {
        bValue = false;
      } else if (d->usSize > sizeof(value.abyValue)) {
        value.usByReference = 1;
        Ptr32<RTS_UI8> p;
        p.set(d->pValue);
        memcpy(value.abyValue, &p, sizeof(p));
      } else {
        memcpy(value.abyValue, d->pValue, d->usSize);
      }
      if (pICmpAppForce == nullptr)
        FailEntry(q, 0, 0, d->usSize);
      else if (!bValue || pICmpAppForce->IAppAddForceValue(q->pApp, &ref, &value) != ERR_OK)
        FailEntry(q, 0, 0xFF, d->usSize);
      break;
    }
    default:
      break;
  }
  PostForce(3, d->usForce, &ref, q->pApp);
}

static void LogSizeZero(void) {
  Log(LOG_ERROR, 1, "Monitoring (Tag SimpleData): DataSize is 0. No answer generated");
}

static bool Expression(MonRequest* q, RTS_UI32 ulTag) {
  if (q->pApp == nullptr) {
    ErrorReply(q, MON_ERR_NO_SESSION);
    return false;
  }
  MonDatum d;
  InitDatum(&d, q->pApp, q->usService);
  RTS_UI8 res = Decode(&d, &q->r, ulTag, q->usService);
  RTS_UI16 usEcho = q->usService == MON_SRV_READ ? d.usEcho : 0;
  if (res == MON_RESULT_OK && !IsProperty(ulTag) && !Usable(&d, d.pAddress, d.usSize)) res = MON_RESULT_FAILED;
  if (res != MON_RESULT_OK) {
    FailEntry(q, usEcho, res, d.usSize);
    return true;
  }
  if (d.usSize == 0) {
    LogSizeZero();
    return true;
  }
  switch (q->usService) {
    case MON_SRV_READ: Entry(q, usEcho, d.pAddress, d.usSize); break;
    case MON_SRV_WRITE: Write(q, &d, ulTag, true); break;
    default: Force(q, &d); break;
  }
  return true;
}

// I/O parameters and connector states need the session tag and its
// rights as expressions do: they change or show the machine's I/O.
static bool IoParameter(MonRequest* q) {
  if (q->pApp == nullptr) {
    ErrorReply(q, MON_ERR_NO_SESSION);
    return false;
  }
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  if (Content(&q->r, &pc, &ulLen) != ERR_OK || ulLen < 18) return true;
  RTS_UI16 usType = static_cast<RTS_UI16>(U32(pc));
  RTS_UI32 ulInstance = U32(pc + 4), ulId = U32(pc + 8), ulOffset = U32(pc + 12);
  RTS_UI16 usSize = U16(pc + 16);
  RTS_UI16 usEcho = ulLen >= 20 ? U16(pc + 18) : 0;
  RTS_RESULT r = ERR_NOTIMPLEMENTED;
  if (q->usService == MON_SRV_WRITE) {
    if (pICmpIoMgr != nullptr && ulLen - 18 >= usSize)
      r = pICmpIoMgr->IIoMgrWriteParameter(usType, ulInstance, ulId, pc + 18, usSize * 8u, ulOffset * 8u);
    if (r != ERR_OK) FailEntry(q, usEcho, 0xFF, usSize);
    return true;
  }
  RTS_UI8* pEntry = nullptr;
  if (pICmpBinTagUtil->IBTagWriterAppendRaw(&q->w, &pEntry, 2u + usSize) != ERR_OK || pEntry == nullptr) return true;
  if (pICmpIoMgr != nullptr) r = pICmpIoMgr->IIoMgrReadParameter(usType, ulInstance, ulId, pEntry + 2, usSize * 8u, ulOffset * 8u);
  if (r != ERR_OK) {
    usEcho |= MON_FAILURE;
    memset(pEntry + 2, 0xFF, usSize);
  }
  memcpy(pEntry, &usEcho, 2);
  return true;
}

static bool ConnectorState(MonRequest* q) {
  if (q->pApp == nullptr) {
    ErrorReply(q, MON_ERR_NO_SESSION);
    return false;
  }
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  if (Content(&q->r, &pc, &ulLen) != ERR_OK || ulLen < 10) return true;
  RTS_UI16 usEcho = U16(pc + 8);
  IoConfigConnector* pConnector = pICmpIoMgr != nullptr
      ? pICmpIoMgr->IIoMgrConfigGetConnector(nullptr, nullptr, static_cast<RTS_UI16>(U32(pc)), static_cast<int>(U32(pc + 4)))
      : nullptr;
  if (pConnector == nullptr)
    FailEntry(q, usEcho, 0xFF, 4);
  else
    Entry(q, usEcho, &pConnector->dwFlags, 4);
  return true;
}

// One monitoring block; false when the request was finished inside it.
static bool Block(MonRequest* q) {
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, &q->r, 1, &ulTag)) {
    bool bGoOn = true;
    if (ulTag == MON_TAG_SESSION)
      bGoOn = Session(q);
    else if (ulTag == MON_TAG_IO_PARAMETER)
      bGoOn = IoParameter(q);
    else if (ulTag == MON_TAG_CONNECTOR_STATE)
      bGoOn = ConnectorState(q);
    else if (IsExpressionTag(ulTag))
      bGoOn = Expression(q, ulTag);
    if (!bGoOn) return false;
  }
  return true;
}

static void Start(MonRequest* q) {
  pICmpBinTagUtil->IBTagWriterInit(&q->w, q->pduReply.pData, q->pduReply.ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&q->r, q->pduRequest.pData, q->pHeader->ulContentSize);
  pICmpBinTagUtil->IBTagWriterStartTag(&q->w, MON_TAG_REPLY, BTAG_ALIGN(4, 0), 1);
  q->pApp = nullptr;
  q->hConsistency = RTS_INVALID_HANDLE;
}

RTS_RESULT MonitoringServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData,
                                    PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pHeader == nullptr || pHeader->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  if (pHeader->usServiceId < MON_SRV_READ || pHeader->usServiceId > MON_SRV_FORCE) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  MonRequest q{};
  q.ulChannelId = ulChannelId;
  q.pHeader = pHeader;
  q.pduRequest = pduData;
  q.pduReply = pduSendBuffer;
  q.usService = pHeader->usServiceId;
  Start(&q);
  RTS_UI32 ulStart = pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, &q.r, 0, &ulTag)) {
    if (ulTag != MON_TAG_BLOCK) continue;
    if (!Block(&q)) return ERR_OK;
    pICmpBinTagUtil->IBTagWriterAppendFillBytes(&q.w, 0, BTAG_ALIGN(4, 0));
    if (!s_bConsistency) continue;
    RTS_RESULT rDisturbed = 0;
    CloseConsistency(&q, &rDisturbed);
    if (rDisturbed == 0) continue;
    RTS_UI32 ulNow = pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : ulStart + s_ulConsistencyTimeout;
    if (ulNow - ulStart >= s_ulConsistencyTimeout) {
      ErrorReply(&q, MON_ERR_CONSISTENCY);
      return ERR_OK;
    }
    Start(&q);
  }
  pICmpBinTagUtil->IBTagWriterEndTag(&q.w, MON_TAG_REPLY);
  Finish(&q);
  return ERR_OK;
}

/* ---- the API ---------------------------------------------------------- */

RTS_RESULT MonitoringHasFeature(RTS_UI32 ulFeatures) {
  return (ulFeatures & MONITORING_FEATURE_READ_WRITE) != 0 ? ERR_OK : ERR_NOTIMPLEMENTED;
}

// Enters the expression and decodes it in read mode; 1 when there is
// none, else the monitoring result. A usable datum is in *d.
static RTS_RESULT ValueDatum(APPLICATION* pApp, BINTAGREADER* pReader, MonDatum* d, bool bWrite, bool* pbDone) {
  *pbDone = true;
  RTS_UI32 ulTag = 0;
  if (pICmpBinTagUtil == nullptr || pReader == nullptr || EnterNext(pReader, &ulTag) != ERR_OK) return ERR_FAILED;
  RTS_I32 iDepth = pReader->iDepth;
  if (bWrite) {
    int iDisabled = pApp != nullptr ? OperationDisabled(MON_OPERATION_WRITE) : 0;
    if (iDisabled != 0) {
      LogDenied(false, pApp, iDisabled);
      LeaveTo(pReader, iDepth);
      return MON_ERR_DISABLED;
    }
  }
  if (!IsExpressionTag(ulTag) || ulTag == MON_TAG_BIT || pApp == nullptr) {
    LeaveTo(pReader, iDepth);
    return ERR_FAILED;
  }
  InitDatum(d, pApp, MON_SRV_READ);
  RTS_UI8 res = Decode(d, pReader, ulTag, MON_SRV_READ);
  LeaveTo(pReader, iDepth);
  if (res == MON_RESULT_OK && !IsProperty(ulTag) && !Usable(d, d->pAddress, d->usSize)) res = MON_RESULT_FAILED;
  if (res != MON_RESULT_OK) return res;
  if (d->usSize == 0) {
    LogSizeZero();
    return ERR_OK;
  }
  *pbDone = false;
  return ERR_OK;
}

RTS_RESULT MonitoringReadValue(APPLICATION* pApp, BINTAGREADER* pReader, void* pBuffer, RTS_UI16 usSize) {
  MonDatum d;
  bool bDone = true;
  RTS_RESULT r = ValueDatum(pApp, pReader, &d, false, &bDone);
  if (bDone) return r;
  // Never beyond the caller's buffer.
  if (pBuffer == nullptr || d.usSize > usSize) return MON_RESULT_SHORT;
  memcpy(pBuffer, d.pAddress, d.usSize);
  return ERR_OK;
}

RTS_RESULT MonitoringWriteValue(APPLICATION* pApp, BINTAGREADER* pReader, void* pValue, RTS_UI16 usSize) {
  MonDatum d;
  bool bDone = true;
  RTS_RESULT r = ValueDatum(pApp, pReader, &d, true, &bDone);
  if (bDone) return r;
  if (pValue == nullptr) return ERR_PARAMETER;
  const RTS_UI8* pv = static_cast<const RTS_UI8*>(pValue);
  if (d.view == VIEW_PROPERTY) {
    if (d.prop.pSetter == nullptr) return ERR_FAILED;
    if (usSize < d.usSize) return MON_RESULT_SHORT;
    void* pInstance = Probe(d.prop.pInstance, d.usSize) ? d.prop.pInstance : nullptr;
    return pICmpApp->IAppCallSetProperty(pInstance, d.prop.pSetter, const_cast<RTS_UI8*>(pv), d.usSize);
  }
  if (d.usBit != 0xFFFF) {
    if (usSize < 1) return MON_RESULT_SHORT;
    WriteBit(d.pAddress, d.usBit, pv[0] == 1);
    return ERR_OK;
  }
  // Never more than the caller gave.
  if (usSize < d.usSize) return MON_RESULT_SHORT;
  memcpy(d.pAddress, pv, d.usSize);
  return ERR_OK;
}

/* ---- hooks ------------------------------------------------------------ */

static void ReadSettings(void) {
  RTS_I32 iEnable = 0, iTimeout = MONITOR_CONSISTENCY_TIMEOUT_DEFAULT;
  if (pICmpSettings != nullptr) {
    pICmpSettings->ISettgGetIntValue(MONITOR_SETTINGS_SECTION, MONITOR_KEY_CONSISTENCY_ENABLE, &iEnable, 0, 0);
    pICmpSettings->ISettgGetIntValue(MONITOR_SETTINGS_SECTION, MONITOR_KEY_CONSISTENCY_TIMEOUT, &iTimeout,
                                     MONITOR_CONSISTENCY_TIMEOUT_DEFAULT, 0);
  }
  s_bConsistency = iEnable != 0;
  s_ulConsistencyTimeout = iTimeout > 0 ? static_cast<RTS_UI32>(iTimeout) : 0;
}

static const RTS_UI32 s_aulEventIds[4] = {EVT_PrepareWriteVariable, EVT_WriteVariableDone, EVT_PrepareForceVariable,
                                          EVT_ForceVariableDone};

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT2:
      ReadSettings();
      for (int i = 0; i < 4; i++)
        if (pICmpEventMgr != nullptr)
          s_ahEvents[i] = pICmpEventMgr->IEventCreate(s_aulEventIds[i], CMPID_CmpMonitor, nullptr);
      return pICmpSrv != nullptr ? pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_MONITORING, MonitoringServiceHandler)
                                 : ERR_OK;
    case CH_EXIT2:
      for (RTS_HANDLE& h : s_ahEvents) {
        if (h != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(h);
        h = RTS_INVALID_HANDLE;
      }
      if (pICmpSrv != nullptr) pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_MONITORING, MonitoringServiceHandler);
      if (s_pPropValue != nullptr) SysMemFreeData(MONITOR_COMPONENT_NAME, s_pPropValue);
      s_pPropValue = nullptr;
      s_ulPropValueLen = 0;
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPMONITOR_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPMONITOR_IMPORTS);
  for (RTS_HANDLE& h : s_ahEvents) h = RTS_INVALID_HANDLE;
  s_bConsistency = 0;
  s_ulConsistencyTimeout = MONITOR_CONSISTENCY_TIMEOUT_DEFAULT;
  s_pPropValue = nullptr;
  s_ulPropValueLen = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpMonitor, ICmpMonitor, ITFID_ICmpMonitor, CMPMONITOR_API)
CMP_SINGLETON(CCmpMonitor, ICmpMonitor, CLASSID_CCmpMonitor)
CMP_VERSION(CMP_VERSION_CmpMonitor)
CMP_ENTRY_WITH(CmpMonitor, CMPID_CmpMonitor, CLASSID_CCmpMonitor, EntryInit)
