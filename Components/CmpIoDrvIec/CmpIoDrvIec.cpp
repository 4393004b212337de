// The IEC I/O driver adapter.
#include "CmpIoDrvIec.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "CmpIecHandle.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "SysMem.h"

// Makes I/O drivers written as IEC function blocks callable through the C driver interfaces.
// Registration takes an adapter from a memory pool, fills its record with the block's instance
// address and method words, and hands the adapter to the I/O manager. A C method on the adapter
// goes through IecCall, which packs 32-bit arguments and runs the block's method guarded.
// QueryInterface may ask the block and copies granted methods into the record. The pool's used
// list is the register of live adapters, so CH_INIT must create the pool before anything
// registers.
CMP_CM_STATICS

#define CMPIODRVIEC_IMPORTS(I) \
  I(CmpIoMgr)                  \
  I(CmpMemPool)                \
  I(SysCpuHandling)            \
  I(SysMem)
CMP_IMPORT_POINTERS(CMPIODRVIEC_IMPORTS)

class CCmpIoDrvIec;
static RTS_RESULT IecCall(IoDrvIecRecord* pRec, int iWord, std::initializer_list<RTS_UI32> args);
static void* BaseQueryInterface(IoDrvIecRecord* pRec, ITFID iid, RTS_RESULT* pResult);

static RTS_UI32 A32(const void* p) {
  RTS_UI32 ul = 0;
  Addr32From(p, &ul);
  return ul;
}
// A block's interface value needs this twice: the word it points at is the address of the method
// table, and Words of that word is the table T itself.
static RTS_UI32* Words(RTS_UI32 ul) { return reinterpret_cast<RTS_UI32*>(static_cast<uintptr_t>(ul)); }

// One class for the service object (no record) and the adapters.
class CCmpIoDrvIec final : public ICmpIoDrvIec,
                           public ICmpIoDrv,
                           public ICmpIoDrvParameter,
                           public ICmpIoDrvParameter2,
                           public ICmpIoDrvProfinet,
                           public ICmpIoDrvDPV1C2Master,
                           public ICmpIoDrvDPV1C1Master {
 public:
  // The argument is ignored, as one count serves all interfaces of the object.
  RTS_I32 AddRef(IBase*) override { return ++m_iRefCount; }
  // Adapters go back to the pool at their unregistration, the service
  // object lives as long as the runtime: nothing is deleted here.
  RTS_I32 Release(IBase*) override { return --m_iRefCount; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override;
  // This exact address becomes the handle IEC code holds and is what AdapterOf compares. The
  // address of another interface of the same object need not match it.
  IBase* Base() { return static_cast<ICmpIoDrvIec*>(this); }

  // These four work on the argument record and the pool, not on this object's fields, so it does
  // not matter on which instance they are called.
  RTS_RESULT IIoDrvRegisterInstance(iomgrregisterinstance_struct* p) override { return IoDrvRegisterInstance(p); }
  RTS_RESULT IIoDrvRegisterInstance2(iomgrregisterinstance2_struct* p) override { return IoDrvRegisterInstance2(p); }
  RTS_RESULT IIoDrvUnregisterInstance(iomgrunregisterinstance_struct* p) override { return IoDrvUnregisterInstance(p); }
  RTS_UI32 IIoDrvGetIecInterface(RTS_HANDLE h, RTS_RESULT* pResult) override { return IoDrvGetIecInterface(h, pResult); }

  // Adapters arise from registration or from CreateInstance, so creating one through the driver
  // interface is refused.
  RTS_HANDLE IIoDrvCreate(RTS_HANDLE, CLASSID, int, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  RTS_RESULT IIoDrvDelete(RTS_HANDLE) override { return ERR_FAILED; }
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override {
    Ptr32<IoDrvInfo> info;  // the method writes a 32-bit pointer
    RTS_RESULT r = IecCall(m_pRec, IODRVIEC_W_GETINFO, {A32(&info)});
    if (ppInfo != nullptr) *ppInfo = info.get();
    return r;
  }
  // The literal words 7 to 15 are the nine driver methods that CopyWords places after GETINFO.
  // They have to keep the order of the block's method table, or a call lands in another method.
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector* c) override { return IecCall(m_pRec, 7, {A32(c)}); }
  RTS_RESULT IIoDrvIdentify(IoConfigConnector* c) override { return IecCall(m_pRec, 8, {A32(c)}); }
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap* m, int n) override {
    return IecCall(m_pRec, 9, {A32(m), static_cast<RTS_UI32>(n)});
  }
  RTS_RESULT IIoDrvScanModules(IoConfigConnector* c, IoConfigConnector** ppList, int* pn) override {
    // The block writes 32-bit values into locals, which are copied out afterwards. That bridges
    // the pointer width and lets callers pass null for either out argument.
    Ptr32<IoConfigConnector> list;
    RTS_I32 n = 0;
    RTS_RESULT r = IecCall(m_pRec, 10, {A32(c), A32(&list), A32(&n)});
    if (ppList != nullptr) *ppList = list.get();
    if (pn != nullptr) *pn = n;
    return r;
  }
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector* c) override { return IecCall(m_pRec, 11, {A32(c)}); }
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector* c, int n) override {
    // Parameter and PROFINET methods the block offers are bound before its
    // configuration runs.
    for (ITFID iid : {ITFID_ICmpIoDrvParameter, ITFID_ICmpIoDrvParameter2, ITFID_ICmpIoDrvProfinet})
      BaseQueryInterface(m_pRec, iid, nullptr);
    // The outcome of the bindings above is not needed: words of an interface the block does not
    // grant stay as registration left them, and a call through an empty word answers
    // ERR_NOTIMPLEMENTED.
    return IecCall(m_pRec, 12, {A32(c), static_cast<RTS_UI32>(n)});
  }
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap* t, int n) override {
    return IecCall(m_pRec, 13, {A32(t), static_cast<RTS_UI32>(n)});
  }
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector* c) override { return IecCall(m_pRec, 14, {A32(c)}); }
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap* m, int n) override {
    return IecCall(m_pRec, 15, {A32(m), static_cast<RTS_UI32>(n)});
  }
  RTS_RESULT IIoDrvReadParameter(IoConfigConnector* c, IoConfigParameter* p, void* d, RTS_UI32 b, RTS_UI32 o) override {
    // The order of the list is the order of the fields in the block's argument record; pointers go
    // as 32-bit addresses, size and offset by value.
    return IecCall(m_pRec, IODRVIEC_W_READPARAMETER, {A32(c), A32(p), A32(d), b, o});
  }
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector* c, IoConfigParameter* p, void* d, RTS_UI32 b, RTS_UI32 o) override {
    return IecCall(m_pRec, IODRVIEC_W_WRITEPARAMETER, {A32(c), A32(p), A32(d), b, o});
  }
  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector* c, RTS_UI32 id, void* d, RTS_UI32 b, RTS_UI32 o) override {
    return IecCall(m_pRec, IODRVIEC_W_READPARAMETERBYID, {A32(c), id, A32(d), b, o});
  }
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector* c, RTS_UI32 id, void* d, RTS_UI32 b, RTS_UI32 o) override {
    return IecCall(m_pRec, IODRVIEC_W_WRITEPARAMETERBYID, {A32(c), id, A32(d), b, o});
  }
  RTS_RESULT IIoDrvProfinet_Nominate(IoConfigConnector* c) override { return IecCall(m_pRec, IODRVIEC_W_NOMINATE, {A32(c)}); }
  // Never granted to an IEC driver: BaseQueryInterface refuses them.
  RTS_RESULT IIoDrvDPV1_C1_M_Read(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C1_M_Write(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C1_M_Alarm(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C1_M_AlarmAck(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C1_M_Status(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C2_M_Initiate(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C2_M_Abort(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C2_M_Read(void*) override { return ERR_NOTIMPLEMENTED; }
  RTS_RESULT IIoDrvDPV1_C2_M_Write(void*) override { return ERR_NOTIMPLEMENTED; }

  // Null for the service object and for an adapter not yet registered; QueryInterface then grants
  // every interface, while IecCall answers ERR_NOTIMPLEMENTED. The adapter owns the record, which
  // FreeAdapter or CH_EXIT gives back.
  IoDrvIecRecord* m_pRec = nullptr;
  RTS_I32 m_iRefCount = 0;
};

static CCmpIoDrvIec* s_pService = nullptr;
// RTS_INVALID_HANDLE means there is no pool; NewAdapter and AdapterOf test for it before touching
// the pool.
static RTS_HANDLE s_hPool = RTS_INVALID_HANDLE;
// Static room for two adapters; NewAdapter extends the pool by one block whenever it runs out.
static RTS_UI8 s_PoolMemory[MEM_GET_STATIC_LEN(2, sizeof(CCmpIoDrvIec))];

/* ---- calling the block ---------------------------------------------------- */

static RTS_RESULT CallThroughCpuHandling(RTS_VOID_FCTPTR pf, void* pParam, int iSize) {
  // A plain function in the shape SysExceptCallIecFor takes as its callback. pISysCpuHandling must
  // be set, which both users of CallGuarded test beforehand.
  return pISysCpuHandling->ISysCpuCallIecFuncWithParams(pf, pParam, iSize);
}

// The block is code of an application and runs guarded: a fault ends the
// call with ERR_EXCEPTION, the application goes to exception and the
// calling task (a request's, the I/O manager's) runs on.
static RTS_RESULT CallGuarded(RTS_VOID_FCTPTR pf, RTS_UI32* pBlock, int iSize) {
  return SysExceptCallIecFor("as an I/O driver", pf, pBlock, iSize, CallThroughCpuHandling);
}

// Calls the method of the record's word with {instance, arguments,
// result}; the method's result, 12 when the block has no such method, or
// ERR_EXCEPTION when it faulted.
static RTS_RESULT IecCall(IoDrvIecRecord* pRec, int iWord, std::initializer_list<RTS_UI32> args) {
  if (pRec == nullptr || pISysCpuHandling == nullptr) return ERR_NOTIMPLEMENTED;
  // The record keeps words from the method table, not entry points, so the entry is resolved anew
  // at each call.
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(Words(pRec->aulWord[iWord]));
  if (pf == nullptr) return ERR_NOTIMPLEMENTED;
  // Eight words hold the instance, at most six arguments and the result; a longer list would write
  // past the end. The parameter methods pass five, so the result lies in aulBlock[6] and the size
  // is (6 + 1) * 4 = 28 bytes, the length of the IEC record for these methods.
  RTS_UI32 aulBlock[8] = {pRec->aulWord[IODRVIEC_W_INSTANCE]};
  size_t n = 1;
  for (RTS_UI32 ul : args) aulBlock[n++] = ul;
  // Set beforehand, so a method that returns without writing a result reads as failed rather than
  // as ERR_OK.
  aulBlock[n] = ERR_FAILED;
  // After a fault the result word says nothing about the call, so it is not read. The size counts
  // the result too: one argument gives n = 2 and 12 bytes.
  if (CallGuarded(pf, aulBlock, static_cast<int>((n + 1) * 4)) == ERR_EXCEPTION) return ERR_EXCEPTION;
  return static_cast<RTS_RESULT>(aulBlock[n]);
}

// Returns null so that callers can store the reason and leave in one statement; pResult may be
// null.
static void* Refuse(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return nullptr;
}

// T[0] is not a method but the interface's offset within the instance, so iFrom is at least 1 for
// all callers.
static void CopyWords(IoDrvIecRecord* pRec, int iWord, const RTS_UI32* T, int iFrom, int n) {
  for (int i = 0; i < n; i++) pRec->aulWord[iWord + i] = T[iFrom + i];
}

// The interfaces a block can grant, and the record words their methods
// (T[1], T[2], ...) are copied to.
struct Bound {
  ITFID iid;
  int iWord;
  int n;
};
// n is the number of methods in the interface's table, and the word ranges of the rows must not
// overlap. The DP-V1 interfaces have no row, which is why an IEC driver is refused them whatever
// its block answers.
static const Bound s_aBound[] = {{ITFID_ICmpIoDrv, IODRVIEC_W_GETINFO, 10},
                                 {ITFID_ICmpIoDrvParameter, IODRVIEC_W_READPARAMETER, 2},
                                 {ITFID_ICmpIoDrvParameter2, IODRVIEC_W_READPARAMETERBYID, 2},
                                 {ITFID_ICmpIoDrvProfinet, IODRVIEC_W_NOMINATE, 1}};
static const Bound* BoundOf(ITFID iid) {
  for (const Bound& b : s_aBound)
    if (b.iid == iid) return &b;
  return nullptr;
}

// Asks the block for an interface and, if granted, copies its methods into the record, so later
// IecCalls reach them. Callers depend on this side effect as much as on the answer.
static void* BaseQueryInterface(IoDrvIecRecord* pRec, ITFID iid, RTS_RESULT* pResult) {
  if (pRec == nullptr || iid == 0) return Refuse(pResult, ERR_FAILED);
  RTS_RESULT rBlock = ERR_OK;
  // Laid out as the block's method expects: instance, interface id, address for the status,
  // result. The result starts at 0, so a method that writes nothing counts as a refusal.
  RTS_UI32 aulBlock[4] = {pRec->aulWord[IODRVIEC_W_INSTANCE], static_cast<RTS_UI32>(iid), A32(&rBlock), 0};
  RTS_VOID_FCTPTR pf = SysCpuIecCellEntry(Words(pRec->aulWord[IODRVIEC_W_QUERYINTERFACE]));
  if (pf == nullptr || pISysCpuHandling == nullptr) return Refuse(pResult, ERR_FAILED);
  // The returned interface alone decides; the status the block writes to rBlock is not consulted.
  if (CallGuarded(pf, aulBlock, sizeof(aulBlock)) == ERR_EXCEPTION || aulBlock[3] == 0)
    return Refuse(pResult, ERR_FAILED);
  const Bound* pBound = BoundOf(iid);
  if (pBound == nullptr) return Refuse(pResult, ERR_FAILED);
  // aulBlock[3] points at a word that holds the table's address, hence the two steps. Asking again
  // overwrites the same words, so repeated queries do no harm.
  CopyWords(pRec, pBound->iWord, Words(*Words(aulBlock[3])), 1, pBound->n);
  if (pResult != nullptr) *pResult = ERR_OK;
  // This is the block's interface, not a C++ object. Callers may only compare it with null and
  // must not call through it.
  return Words(aulBlock[3]);
}

// Without a QueryInterface method (registration form 1) the adapter
// answers from the methods copied at registration.
static bool Copied(IoDrvIecRecord* pRec, ITFID iid) {
  const Bound* pBound = BoundOf(iid);
  // The first word stands for the whole interface, as registration copies either all its methods
  // or none. A block registered in form 1 with ITFID_ICmpIoDrv has READPARAMETER at 0, so the
  // parameter interface is refused.
  return pBound != nullptr && pRec->aulWord[pBound->iWord] != 0;
}

// The switch picks the matching C++ interface of this object; whether an adapter may hand it out
// is decided afterwards from its record. Callers thus get an interface whose methods go through
// IecCall, not the block's own pointer.
void* CCmpIoDrvIec::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  void* pPart = nullptr;
  switch (iid) {
    case ITFID_IBase:
    case ITFID_ICmpIoDrvIec:
      AddRef(nullptr);
      if (pResult != nullptr) *pResult = ERR_OK;
      return static_cast<ICmpIoDrvIec*>(this);
    case ITFID_ICmpIoDrv:
      pPart = static_cast<ICmpIoDrv*>(this);
      break;
    case ITFID_ICmpIoDrvParameter:
      pPart = static_cast<ICmpIoDrvParameter*>(this);
      break;
    case ITFID_ICmpIoDrvParameter2:
      pPart = static_cast<ICmpIoDrvParameter2*>(this);
      break;
    case ITFID_ICmpIoDrvProfinet:
      pPart = static_cast<ICmpIoDrvProfinet*>(this);
      break;
    case ITFID_ICmpIoDrvDPV1C2Master:
      pPart = static_cast<ICmpIoDrvDPV1C2Master*>(this);
      break;
    case ITFID_ICmpIoDrvDPV1C1Master:
      pPart = static_cast<ICmpIoDrvDPV1C1Master*>(this);
      break;
    default:
      return Refuse(pResult, ERR_NOTIMPLEMENTED);
  }
  if (m_pRec == nullptr) {
    AddRef(nullptr);
    if (pResult != nullptr) *pResult = ERR_OK;
    return pPart;
  }
  // The QUERYINTERFACE word tells the registration forms apart: form 2 fills it and the block is
  // asked, which also binds the methods; in form 1 it is 0 and the copied words decide.
  bool bOffered = m_pRec->aulWord[IODRVIEC_W_QUERYINTERFACE] != 0 ? BaseQueryInterface(m_pRec, iid, nullptr) != nullptr
                                                                    : Copied(m_pRec, iid);
  if (!bOffered) return Refuse(pResult, ERR_FAILED);
  if (pResult != nullptr) *pResult = ERR_OK;
  return pPart;
}

/* ---- adapters ------------------------------------------------------------- */

static CCmpIoDrvIec* NewAdapter(RTS_RESULT* pResult) {
  if (pICmpMemPool == nullptr || s_hPool == RTS_INVALID_HANDLE) return static_cast<CCmpIoDrvIec*>(Refuse(pResult, ERR_FAILED));
  RTS_RESULT r = ERR_OK;
  void* pBlock = pICmpMemPool->IMemPoolGetBlock(s_hPool, &r);
  // An exhausted pool is extended by a single block and asked once more; a second failure is
  // final.
  if (pBlock == nullptr) {
    r = pICmpMemPool->IMemPoolExtendDynamic(s_hPool, IODRVIEC_COMPONENT_NAME, 1);
    if (r == ERR_OK) pBlock = pICmpMemPool->IMemPoolGetBlock(s_hPool, &r);
  }
  // The pool may give no block and still leave r at ERR_OK; that becomes ERR_NOMEMORY, so a null
  // adapter does not come with a success code.
  if (pBlock == nullptr) return static_cast<CCmpIoDrvIec*>(Refuse(pResult, r != ERR_OK ? r : ERR_NOMEMORY));
  if (pResult != nullptr) *pResult = ERR_OK;
  // Pool memory is raw or left over from an earlier adapter, so the object is constructed in
  // place. It is not on the used list yet, and AdapterOf cannot find it before Register has run.
  return new (pBlock) CCmpIoDrvIec();
}

// The adapter must be off the used list, or never have been on it. The record goes first because
// its pointer lives in the adapter, and the destructor runs before the block returns to the pool,
// where it can be reused.
static void FreeAdapter(CCmpIoDrvIec* pAdapter) {
  if (pAdapter->m_pRec != nullptr && pISysMem != nullptr)
    pISysMem->ISysMemFreeData(IODRVIEC_COMPONENT_NAME, pAdapter->m_pRec);
  pAdapter->~CCmpIoDrvIec();
  pICmpMemPool->IMemPoolPutBlock(pAdapter);
}

// An adapter lies directly behind its block's control header; this steps from the header to the
// object.
static CCmpIoDrvIec* AdapterIn(RTS_BCB* b) {
  return reinterpret_cast<CCmpIoDrvIec*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
}

// The adapter behind a handle IEC code holds; null for anything that is
// not an adapter in use.
static CCmpIoDrvIec* AdapterOf(RTS_HANDLE h) {
  // Without a pool there is no list to search, so the handle counts as unknown.
  if (h == RTS_INVALID_HANDLE || h == nullptr || s_hPool == RTS_INVALID_HANDLE || pICmpMemPool == nullptr)
    return nullptr;
  CCmpIoDrvIec* pFound = nullptr;
  pICmpMemPool->IMemPoolLock(s_hPool);
  for (RTS_BCB* b = static_cast<RTS_PCB*>(s_hPool)->pUsed.get(); b != nullptr; b = b->pNext.get()) {
    // The handle is only compared, not followed, so a stale or invented value simply matches
    // nothing.
    if (AdapterIn(b)->Base() == static_cast<IBase*>(h)) pFound = AdapterIn(b);
  }
  pICmpMemPool->IMemPoolUnlock(s_hPool);
  return pFound;
}

static RTS_RESULT SetResult(Ptr32<RTS_RESULT> p, RTS_RESULT r) {
  if (p.get() != nullptr) *p.get() = r;
  return r;
}

// Steps shared by both forms once the record is filled: register with
// the I/O manager as an IEC driver and list the adapter as used.
static void Register(CCmpIoDrvIec* pAdapter, Ptr32<RTS_RESULT> pResult, RTS_UI32* phIoDrv) {
  *phIoDrv = ToIecHandle(pAdapter->Base());
  RTS_RESULT rLocal = ERR_NOTIMPLEMENTED;
  // The I/O manager gets a valid place for its status even if the IEC caller passed none. The
  // value set beforehand remains when there is no I/O manager.
  RTS_RESULT* pr = pResult.get() != nullptr ? pResult.get() : &rLocal;
  *pr = ERR_NOTIMPLEMENTED;
  // The manager's status goes to *pr only; the adapter is listed as used either way, so its handle
  // can be unregistered later.
  if (pICmpIoMgr != nullptr) pICmpIoMgr->IIoMgrRegisterInstance2(pAdapter->Base(), 1, pr);
  pICmpMemPool->IMemPoolAddUsedBlock(pAdapter);
}

// Common start of both registration forms. The handle is made invalid first, so each failure path
// leaves it that way, and an adapter already taken is given back when the record cannot be
// allocated.
static CCmpIoDrvIec* NewRegistration(RTS_UI32 ulItf, Ptr32<RTS_RESULT> pResult, RTS_UI32* phIoDrv) {
  *phIoDrv = RTS_IEC_INVALID_HANDLE;
  RTS_RESULT r = ERR_OK;
  CCmpIoDrvIec* pAdapter = NewAdapter(&r);
  if (pAdapter == nullptr) {
    SetResult(pResult, r);
    return nullptr;
  }
  auto* pRec = pISysMem != nullptr ? static_cast<IoDrvIecRecord*>(pISysMem->ISysMemAllocData(
                                         IODRVIEC_COMPONENT_NAME, sizeof(IoDrvIecRecord), nullptr))
                                   : nullptr;
  if (pRec == nullptr) {
    FreeAdapter(pAdapter);
    SetResult(pResult, ERR_NOMEMORY);
    return nullptr;
  }
  // Zero means "no such method" to IecCall and Copied, so the record must be cleared before any
  // word is filled in.
  memset(pRec, 0, sizeof(*pRec));
  pAdapter->m_pRec = pRec;
  const RTS_UI32* T = Words(*Words(ulItf));
  // T[0] is the offset of the interface inside the instance. An interface at 0x1010 with T[0] =
  // 0x10 gives the instance address 0x1000, which each method receives as its first argument.
  pRec->aulWord[IODRVIEC_W_INSTANCE] = ulItf - T[0];
  pRec->aulWord[IODRVIEC_W_INTERFACE] = ulItf;
  return pAdapter;
}

RTS_RESULT IoDrvRegisterInstance2(iomgrregisterinstance2_struct* p) {
  // Tested before NewRegistration, which reads the method table through this address.
  if (p->pItf == 0) {
    p->hIoDrv = RTS_IEC_INVALID_HANDLE;
    return SetResult(p->pResult, ERR_FAILED);
  }
  CCmpIoDrvIec* pAdapter = NewRegistration(p->pItf, p->pResult, &p->hIoDrv);
  // NewRegistration has already written the reason to *pResult where there is one; without it only
  // ERR_FAILED can be told.
  if (pAdapter == nullptr) return p->pResult.get() != nullptr ? *p->pResult.get() : ERR_FAILED;
  IoDrvIecRecord* pRec = pAdapter->m_pRec;
  const RTS_UI32* T = Words(*Words(p->pItf));
  pRec->aulWord[IODRVIEC_W_BASE_T1] = T[1];
  pRec->aulWord[IODRVIEC_W_BASE_T6] = T[6];
  // T[5] is the block's QueryInterface. It has to be stored before the next step, which calls the
  // block through this word.
  pRec->aulWord[IODRVIEC_W_QUERYINTERFACE] = T[5];
  // Binds the ten driver methods before Register, so that they are in place when the I/O manager
  // learns of the adapter. A refusal does not stop the registration; the methods then answer
  // ERR_NOTIMPLEMENTED.
  BaseQueryInterface(pRec, ITFID_ICmpIoDrv, nullptr);
  Register(pAdapter, p->pResult, &p->hIoDrv);
  return ERR_OK;
}

RTS_RESULT IoDrvRegisterInstance(iomgrregisterinstance_struct* p) {
  // Form 1 has no query method, so the id must say how the table is laid out; only these two
  // layouts are known.
  if (p->pItf == 0 || (p->ItfId != ITFID_ICmpIoDrv && p->ItfId != ITFID_ICmpIoDrvParameter)) {
    p->hIoDrv = RTS_IEC_INVALID_HANDLE;
    return SetResult(p->pResult, ERR_FAILED);
  }
  CCmpIoDrvIec* pAdapter = NewRegistration(p->pItf, p->pResult, &p->hIoDrv);
  if (pAdapter == nullptr) return p->pResult.get() != nullptr ? *p->pResult.get() : ERR_FAILED;
  IoDrvIecRecord* pRec = pAdapter->m_pRec;
  const RTS_UI32* T = Words(*Words(p->pItf));
  if (p->ItfId == ITFID_ICmpIoDrv) {
    // The driver methods are T[4] to T[13] and fill the ten words from GETINFO on.
    CopyWords(pRec, IODRVIEC_W_GETINFO, T, 4, 10);
  } else {
    // The parameter methods stand between the driver methods in
    // alphabetical order.
    CopyWords(pRec, IODRVIEC_W_GETINFO, T, 4, 4);
    // T[4] to T[7] went to the first four words, T[8] is read parameter, T[9] to T[14] fill the
    // other six and T[15] is write parameter. The record thus has the same order as for a plain
    // driver table, and the word numbers in the class fit both.
    CopyWords(pRec, IODRVIEC_W_GETINFO + 4, T, 9, 6);
    pRec->aulWord[IODRVIEC_W_READPARAMETER] = T[8];
    pRec->aulWord[IODRVIEC_W_WRITEPARAMETER] = T[15];
  }
  pRec->aulWord[IODRVIEC_W_FORM1] = 0;
  Register(pAdapter, p->pResult, &p->hIoDrv);
  return ERR_OK;
}

RTS_RESULT IoDrvUnregisterInstance(iomgrunregisterinstance_struct* p) {
  if (p->hIoDrv == 0) return p->Result = ERR_PARAMETER;
  CCmpIoDrvIec* pAdapter = AdapterOf(FromIecHandle(p->hIoDrv));
  // Covers handles that were never issued as well as adapters already unregistered, so a second
  // call for the same handle ends here.
  if (pAdapter == nullptr) return p->Result = ERR_PARAMETER;
  // Off the list first, so no later lookup finds the adapter while it is taken down. If the
  // removal fails, nothing else has been touched.
  RTS_RESULT r = pICmpMemPool->IMemPoolRemoveUsedBlock(pAdapter);
  if (r != ERR_OK) return p->Result = r;
  // The I/O manager has to let go of the adapter before its memory returns to the pool.
  if (pICmpIoMgr != nullptr) pICmpIoMgr->IIoMgrUnregisterInstance(pAdapter->Base());
  FreeAdapter(pAdapter);
  return p->Result = ERR_OK;
}

RTS_UI32 IoDrvGetIecInterface(RTS_HANDLE hIoDrv, RTS_RESULT* pResult) {
  CCmpIoDrvIec* pAdapter = AdapterOf(hIoDrv);
  if (pAdapter == nullptr) {
    if (pResult != nullptr) *pResult = ERR_PARAMETER;
    return 0;
  }
  if (pResult != nullptr) *pResult = ERR_OK;
  // The record exists here, because adapters reach the used list only through Register, after
  // NewRegistration has given them one.
  return pAdapter->m_pRec->aulWord[IODRVIEC_W_INTERFACE];
}

/* ---- component frame ------------------------------------------------------ */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      // The handle test keeps a repeated CH_INIT from building a second pool over the same static
      // memory.
      if (s_hPool == RTS_INVALID_HANDLE && pICmpMemPool != nullptr)
        s_hPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(CCmpIoDrvIec), sizeof(s_PoolMemory), s_PoolMemory, nullptr);
      return ERR_OK;
    case CH_EXIT:
      if (s_hPool != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) {
        // Adapters still registered give their records back with the pool.
        for (RTS_BCB* b = static_cast<RTS_PCB*>(s_hPool)->pUsed.get(); b != nullptr; b = b->pNext.get()) {
          CCmpIoDrvIec* p = AdapterIn(b);
          if (p->m_pRec != nullptr && pISysMem != nullptr) pISysMem->ISysMemFreeData(IODRVIEC_COMPONENT_NAME, p->m_pRec);
          // Cleared so that the freed record cannot be reached or freed again through the adapter.
          p->m_pRec = nullptr;
        }
        // Deleted only after the walk, because the used list lives in the pool's own blocks.
        pICmpMemPool->IMemPoolDelete(s_hPool, IODRVIEC_COMPONENT_NAME);
      }
      // From here on NewAdapter and AdapterOf refuse, and a later CH_INIT can create the pool
      // again.
      s_hPool = RTS_INVALID_HANDLE;
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPIODRVIEC_IMPORTS);
  return ERR_OK;
}

static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid == CLASSID_CCmpIoDrvIec) {
    // Created on the first request and shared afterwards: later requests get the same object with
    // one more reference.
    if (s_pService == nullptr) s_pService = new (std::nothrow) CCmpIoDrvIec();
    if (s_pService == nullptr) return static_cast<IBase*>(Refuse(pResult, ERR_NOMEMORY));
    return static_cast<IBase*>(s_pService->QueryInterface(nullptr, ITFID_IBase, pResult));
  }
  if (cid == CLASSID_CCmpIoDrvIecAdapter) {
    // Such an adapter has no record and is not on the used list, so AdapterOf does not accept its
    // address as a handle.
    CCmpIoDrvIec* p = NewAdapter(pResult);
    return p != nullptr ? p->Base() : nullptr;
  }
  return static_cast<IBase*>(Refuse(pResult, ERR_FAILED));
}

static RTS_RESULT DeleteInstance(IBase* pIBase) {
  // Only the reference is dropped; Release frees nothing, so the service object stays for the next
  // CreateInstance.
  if (pIBase != nullptr) pIBase->Release(pIBase);
  return ERR_OK;
}

static void EntryInit(void) {
  // Runs at the component's entry, before the hooks: CH_INIT creates the pool only if it finds the
  // handle invalid.
  CMP_IMPORT_RESET(CMPIODRVIEC_IMPORTS);
  s_hPool = RTS_INVALID_HANDLE;
}

CMP_NO_EXPORTS
CMP_VERSION(CMP_VERSION_CmpIoDrvIec)
CMP_ENTRY_WITH(CmpIoDrvIec, CMPID_CmpIoDrvIec, CLASSID_CCmpIoDrvIec, EntryInit)
