#include "CmpBinTagUtilIec.h"

#include <cstring>

#include "CmpIecHandle.h"
#include "SysMem.h"

#define BTAGIEC_CMP_NAME "CmpBinTagUtilIec"

CMP_CM_STATICS

#define CMPBINTAGUTILIEC_IMPORTS(I) I(CmpBinTagUtil) I(SysMem)
CMP_IMPORT_POINTERS(CMPBINTAGUTILIEC_IMPORTS)

/* ---- handles ----------------------------------------------------------------- */

// The record inside a block; nullptr for the handles 0 and -1.
template <class T>
static T* Record(RTS_UI32 hHandle) {
  if (hHandle == 0 || hHandle == RTS_IEC_INVALID_HANDLE) return nullptr;
  return reinterpret_cast<T*>(static_cast<RTS_UI8*>(FromIecHandle(hHandle)) + 4);
}

static RTS_UI32* FlagOf(RTS_UI32 hHandle) { return static_cast<RTS_UI32*>(FromIecHandle(hHandle)); }

static void SetResult(Ptr32<RTS_RESULT> p, RTS_RESULT r) {
  if (p) *p.get() = r;
}

// A block from the heap with flag 1, as a handle; -1 on failure.
static RTS_UI32 CreateDynamic(RTS_UI32 ulSize, RTS_RESULT* pResult) {
  if (pISysMem == nullptr) {
    *pResult = ERR_NOTIMPLEMENTED;
    return RTS_IEC_INVALID_HANDLE;
  }
  RTS_RESULT r = ERR_OK;
  void* p = pISysMem->ISysMemAllocData(BTAGIEC_CMP_NAME, ulSize, &r);
  if (p == nullptr) {
    *pResult = ERR_NOMEMORY;
    return RTS_IEC_INVALID_HANDLE;
  }
  memset(p, 0, ulSize);
  *static_cast<RTS_UI32*>(p) = BTAGIEC_HEAP;
  *pResult = ERR_OK;
  return ToIecHandleOrUndo(p, [](RTS_HANDLE h) { pISysMem->ISysMemFreeData(BTAGIEC_CMP_NAME, h); }, pResult,
                           ERR_NOMEMORY);
}

// A block in the program's memory with flag 0; -1 on failure.
static RTS_UI32 CreateStatic(RTS_UI8* pMemory, RTS_UI32 ulSize, RTS_UI32 ulNeed, RTS_RESULT* pResult) {
  if (pMemory == nullptr) {
    *pResult = ERR_PARAMETER;
    return RTS_IEC_INVALID_HANDLE;
  }
  if (ulSize < ulNeed) {
    *pResult = ERR_NOMEMORY;
    return RTS_IEC_INVALID_HANDLE;
  }
  memset(pMemory, 0, ulNeed);
  *reinterpret_cast<RTS_UI32*>(pMemory) = BTAGIEC_PROGRAM;
  *pResult = ERR_OK;
  return ToIecHandle(pMemory);
}

// A heap block is freed; the program's own memory is left alone.
static RTS_RESULT Destroy(RTS_UI32 hHandle) {
  if (hHandle == 0 || hHandle == RTS_IEC_INVALID_HANDLE) return ERR_PARAMETER;
  if (*FlagOf(hHandle) != BTAGIEC_HEAP) return ERR_OK;
  if (pISysMem == nullptr) return ERR_NOTIMPLEMENTED;
  return pISysMem->ISysMemFreeData(BTAGIEC_CMP_NAME, FlagOf(hHandle));
}

static bool Tags(void) { return pICmpBinTagUtil != nullptr; }

// An output pointer written as a 32-bit address.
static void Out(Ptr32<Ptr32<RTS_UI8>> pp, RTS_UI8* p) {
  if (pp) pp.get()->set(p);
}

/* ---- writer ------------------------------------------------------------------ */

static void btagwritercreatedynamic(btagcreatedynamic_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->hHandle = CreateDynamic(BTAGIEC_WRITER_SIZE, &r);
  SetResult(p->pResult, r);
}

static void btagwritercreate(btagcreate_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->hHandle = CreateStatic(p->pMemory.get(), p->ulSize, BTAGIEC_WRITER_SIZE, &r);
  SetResult(p->pResult, r);
}

static void btagwriterdestroy(btaghandle_struct* p) { p->Result = Destroy(p->hHandle); }

// The writer of a record's handle, or the record's result 2 (or 12
// without the tag component).
#define BTAGIEC_WRITER(p, h)                             \
  BINTAGWRITER* pWriter = Record<BINTAGWRITER>(h);       \
  if (pWriter == nullptr || !Tags()) {                   \
    (p)->Result = Tags() ? ERR_PARAMETER : ERR_NOTIMPLEMENTED; \
    return;                                              \
  }
#define BTAGIEC_READER(p, h)                             \
  BINTAGREADER* pReader = Record<BINTAGREADER>(h);       \
  if (pReader == nullptr || !Tags()) {                   \
    (p)->Result = Tags() ? ERR_PARAMETER : ERR_NOTIMPLEMENTED; \
    return;                                              \
  }

static void btagwriterinit(btaginit_struct* p) {
  BTAGIEC_WRITER(p, p->hHandle)
  p->Result = pICmpBinTagUtil->IBTagWriterInit(pWriter, p->pBuffer.get(), p->ulSize);
}

static void btagwriterinit2(btagwriterinit2_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  p->Result = pICmpBinTagUtil->IBTagWriterInit2(pWriter, p->pBuffer.get(), p->ulSize, p->bSwap);
}

static void btagwriterstarttag(btagwriterstarttag_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  p->Result = pICmpBinTagUtil->IBTagWriterStartTag(pWriter, p->ulTagId, p->align, p->ulMinLenBytes);
}

static void btagwriterappendblob(btagwriterappendblob_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  p->Result = pICmpBinTagUtil->IBTagWriterAppendBlob(pWriter, p->pData.get(), p->ulSize);
}

static void btagwriterappendraw(btagwriterappendraw_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  RTS_UI8* pData = nullptr;
  p->Result = pICmpBinTagUtil->IBTagWriterAppendRaw(pWriter, p->ppData ? &pData : nullptr, p->ulSize);
  Out(p->ppData, pData);
}

static void btagwriterappendwstring(btagwriterappendwstring_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  p->Result = pICmpBinTagUtil->IBTagWriterAppendWString(pWriter, p->pwsz.get());
}

static void btagwriterappendfillbytes(btagwriterfill_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  p->Result = pICmpBinTagUtil->IBTagWriterAppendFillBytes(pWriter, p->ucFill, p->ulValue);
}

static void btagwriterappenddummybytes(btagwriterfill_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  p->Result = pICmpBinTagUtil->IBTagWriterAppendDummyBytes(pWriter, p->ucFill, p->ulValue);
}

static void btagwriterendtag(btagwriterendtag_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  p->Result = pICmpBinTagUtil->IBTagWriterEndTag(pWriter, p->ulTagId);
}

static void btagwriterswitchbuffer(btagwriterswitchbuffer_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  RTS_UI8* pOld = nullptr;
  p->Result = pICmpBinTagUtil->IBTagWriterSwitchBuffer(pWriter, p->pNewBuffer.get(), p->ulNewSize,
                                                      p->ppOldBuffer ? &pOld : nullptr);
  Out(p->ppOldBuffer, pOld);
}

static void btagwriterfinish(btagpointerlength_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  RTS_UI8* pBuffer = nullptr;
  p->Result = pICmpBinTagUtil->IBTagWriterFinish(pWriter, p->ppBuffer ? &pBuffer : nullptr, p->pulSize.get());
  Out(p->ppBuffer, pBuffer);
}

/* ---- writer save points ---------------------------------------------------------- */

// A save point of the writer in a new block (from the heap without
// memory); -1 and the block given back when either fails.
static RTS_UI32 CreateSavepoint(RTS_UI32 hWriter, RTS_UI8* pMemory, RTS_UI32 ulSize, Ptr32<RTS_RESULT> pResult) {
  BINTAGWRITER* pWriter = Record<BINTAGWRITER>(hWriter);
  if (pWriter == nullptr || !Tags()) {
    SetResult(pResult, Tags() ? ERR_PARAMETER : ERR_NOTIMPLEMENTED);
    return RTS_IEC_INVALID_HANDLE;
  }
  RTS_RESULT r = ERR_OK;
  RTS_UI32 h = pMemory == nullptr && ulSize == 0 ? CreateDynamic(BTAGIEC_SAVEPOINT_SIZE, &r)
                                                 : CreateStatic(pMemory, ulSize, BTAGIEC_SAVEPOINT_SIZE, &r);
  if (r == ERR_OK) {
    r = pICmpBinTagUtil->IBTagWriterCreateSavepoint(pWriter, Record<BINTAGSAVEPOINT>(h));
    if (r != ERR_OK) {
      Destroy(h);
      h = RTS_IEC_INVALID_HANDLE;
    }
  }
  SetResult(pResult, r);
  return h;
}

static void btagwritercreatesavepointdynamic(btagwritercreatesavepointdynamic_struct* p) {
  p->hSavepoint = CreateSavepoint(p->hWriter, nullptr, 0, p->pResult);
}

static void btagwritercreatesavepoint(btagwritercreatesavepoint_struct* p) {
  // Null memory of the program is refused, never taken from the heap.
  RTS_UI32 ulSize = p->pMemory ? p->ulSize : 1;
  p->hSavepoint = CreateSavepoint(p->hWriter, p->pMemory.get(), ulSize, p->pResult);
}

static void btagwriterdestroysavepoint(btaghandle_struct* p) { p->Result = Destroy(p->hHandle); }

static void btagwriterrestoresavepoint(btagwriterrestoresavepoint_struct* p) {
  BTAGIEC_WRITER(p, p->hWriter)
  BINTAGSAVEPOINT* pSave = Record<BINTAGSAVEPOINT>(p->hSavepoint);
  p->Result = pSave == nullptr ? ERR_PARAMETER : pICmpBinTagUtil->IBTagWriterRestoreSavepoint(pWriter, pSave);
}

/* ---- reader -------------------------------------------------------------------- */

static void btagreadercreatedynamic(btagcreatedynamic_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->hHandle = CreateDynamic(BTAGIEC_READER_SIZE, &r);
  SetResult(p->pResult, r);
}

static void btagreadercreate(btagcreate_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->hHandle = CreateStatic(p->pMemory.get(), p->ulSize, BTAGIEC_READER_SIZE, &r);
  SetResult(p->pResult, r);
}

static void btagreaderdestroy(btaghandle_struct* p) { p->Result = Destroy(p->hHandle); }

static void btagreaderinit(btaginit_struct* p) {
  BTAGIEC_READER(p, p->hHandle)
  p->Result = pICmpBinTagUtil->IBTagReaderInit(pReader, p->pBuffer.get(), p->ulSize);
}

// An invalid handle gives 2, which a program cannot tell from the move
// result 2 (end of data).
static void btagreaderpeeknext(btagreaderpeeknext_struct* p) {
  BTAGIEC_READER(p, p->hReader)
  p->Result = pICmpBinTagUtil->IBTagReaderPeekNext(pReader);
}

static void btagreadermovenext(btagreadervalue_struct* p) {
  BTAGIEC_READER(p, p->hReader)
  p->Result = pICmpBinTagUtil->IBTagReaderMoveNext(pReader, reinterpret_cast<RTS_I32*>(p->pulValue.get()));
}

static void btagreaderskipcontent(btaghandle_struct* p) {
  BTAGIEC_READER(p, p->hHandle)
  p->Result = pICmpBinTagUtil->IBTagReaderSkipContent(pReader);
}

static void btagreadergettagid(btagreadervalue_struct* p) {
  BTAGIEC_READER(p, p->hReader)
  p->Result = pICmpBinTagUtil->IBTagReaderGetTagId(pReader, p->pulValue.get());
}

static void btagreadergettaglen(btagreadervalue_struct* p) {
  BTAGIEC_READER(p, p->hReader)
  p->Result = pICmpBinTagUtil->IBTagReaderGetTagLen(pReader, p->pulValue.get());
}

static void btagreaderisdatatag(btagreaderisdatatag_struct* p) {
  BTAGIEC_READER(p, p->hReader)
  if (!p->pbData) {
    p->Result = ERR_PARAMETER;
    return;
  }
  RTS_I32 bData = 0;
  p->Result = pICmpBinTagUtil->IBTagReaderIsDataTag(pReader, &bData);
  *p->pbData.get() = bData != 0 ? 1 : 0;
}

static void btagreadergetcontent(btagpointerlength_struct* p) {
  BTAGIEC_READER(p, p->hWriter)
  RTS_UI8* pContent = nullptr;
  p->Result = pICmpBinTagUtil->IBTagReaderGetContent(pReader, p->ppBuffer ? &pContent : nullptr, p->pulSize.get());
  Out(p->ppBuffer, pContent);
}

static void btagreadergetcomplexcontent(btagpointerlength_struct* p) {
  BTAGIEC_READER(p, p->hWriter)
  RTS_UI8* pContent = nullptr;
  p->Result =
      pICmpBinTagUtil->IBTagReaderGetComplexContent(pReader, p->ppBuffer ? &pContent : nullptr, p->pulSize.get());
  Out(p->ppBuffer, pContent);
}

static void btagreadergetstring(btagreadergetstring_struct* p) {
  BTAGIEC_READER(p, p->hReader)
  char* psz = nullptr;
  p->Result = pICmpBinTagUtil->IBTagReaderGetString(pReader, p->ppsz ? &psz : nullptr, p->pulLen.get(),
                                                   p->bTerminate != 0);
  if (p->ppsz) p->ppsz.get()->set(psz);
}

static void btagswapheader(btagswapheader_struct* p) {
  p->Result = Tags() ? pICmpBinTagUtil->IBTagSwapHeader(p->pHeader.get(), p->bSwap) : ERR_NOTIMPLEMENTED;
}

/* ---- component ------------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPBINTAGUTILIEC_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) { CMP_IMPORT_RESET(CMPBINTAGUTILIEC_IMPORTS); }

CMP_EXPORTS(CMPBINTAGUTILIEC_EXPORTS)
CMP_WRAPPER_CLASS(CCmpBinTagUtilIec, ICmpBinTagUtilIec, ITFID_ICmpBinTagUtilIec, CMPBINTAGUTILIEC_API)
CMP_SINGLETON(CCmpBinTagUtilIec, ICmpBinTagUtilIec, CLASSID_CCmpBinTagUtilIec)
CMP_VERSION(CMP_VERSION_CmpBinTagUtilIec)
CMP_ENTRY_WITH(CmpBinTagUtilIec, CMPID_CmpBinTagUtilIec, CLASSID_CCmpBinTagUtilIec, EntryInit)
