#include "CmpIecVarAccess.h"

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "CM.h"
#include "CMUtils.h"
#include "CmpApp.h"
#include "CmpChannelServer.h"
#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpIecVarAccessPriv.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTask.h"
#include "SysTime.h"

CMP_CM_STATICS

#define CMPIECVARACCESS_IMPORTS(I) \
  I(CM)                            \
  I(CmpApp)                        \
  I(CmpBinTagUtil)                 \
  I(CmpEventMgr)                   \
  I(CmpLog)                        \
  I(CmpMemPool)                    \
  I(CmpSettings)                   \
  I(CmpSrv)
CMP_IMPORT_POINTERS(CMPIECVARACCESS_IMPORTS)

/* ---- records ----------------------------------------------------------- */

// Methods of a symbol configuration, numbered by their slot in the full
// table (interface 72); the extension methods of interface 79 follow.
enum {
  M_AppendVariable = 1,
  M_BeginVariableConfiguration,
  M_BrowseDown,
  M_BrowseGetNext,
  M_BrowseGetRoot,
  M_BrowseUp,
  M_EndVariableConfiguration,
  M_GetAccessRights,
  M_GetAddress,
  M_GetAddress2,
  M_GetNode,
  M_GetNodeFullPath,
  M_GetNodeName,
  M_GetNodeType,
  M_GetSize,
  M_GetSize2,
  M_GetSwapSize,
  M_GetTypeClass,
  M_GetTypeDesc,
  M_GetTypeNode,
  M_GetTypeNode2,
  M_GetValue,
  M_RemoveVariable,
  M_SetValue,
  M_Swap,
  M_Swap2,
  X_AppendVariable3,
  X_GetAddress3,
  X_GetNode3,
  X_GetNodeFullPath3,
  X_GetNodeName3,
  X_GetSize3,
  X_GetTypeClass3,
  X_GetTypeNode3,
  X_GetValue3,
  X_RemoveVariable3,
  X_SetValue3,
  X_Swap3,
  M_COUNT
};
#define MAIN_METHODS 26
#define EXT_METHODS 12

// The slot of each main method in the tables of the three plain entry
// points (0: the table has no such method).
static const RTS_UI8 s_aSlots1[MAIN_METHODS + 1] = {0, 1, 0, 2, 3, 4, 5, 0, 6, 7, 0, 8, 9, 10, 11,
                                                    12, 0, 13, 14, 0, 0, 0, 15, 16, 17, 18, 0};
static const RTS_UI8 s_aSlots2[MAIN_METHODS + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13,
                                                    14, 0, 15, 16, 17, 18, 0, 19, 20, 21, 22, 0};
static const RTS_UI8 s_aSlots3[MAIN_METHODS + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13,
                                                    14, 15, 16, 17, 18, 19, 0, 20, 21, 22, 23, 24};
#define BASE_QUERY_SLOT 5
#define ITF_OLD 51
#define ITF_FULL 72
#define ITF_EXT 79

// One registered symbol configuration; its address is the interface handle.
typedef struct tagVarAccItf {
  RTS_UI32 ulInstance;
  RTS_UI32 ulBaseRef;
  RTS_UI32 ulQueryCell;
  RTS_UI32 aulCell[M_COUNT];
  RTS_UI32 ulItfRef;
  RTS_UI32 ulOldItfRef;
  APPLICATION* pApp;
  RTS_UI32 ulCRC;
  RTS_UI32 ulFlags;
  struct tagVarAccItf* pNext;
} VarAccItf;
#define ITF_FLAG_CONFIG_OPEN 0x1

static ISysSem* s_pSymbols = nullptr;   // serialises the services against unregistration
static ISysSem* s_pRegLock = nullptr;   // the registration pool's lock
static ISysSem* s_pListLock = nullptr;  // the list pool's lock, also over every list's variables
static RTS_HANDLE s_hItfPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hListPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hVarPool = RTS_INVALID_HANDLE;
static RTS_UI8 s_ItfPoolMemory[MEM_GET_STATIC_LEN(4, sizeof(VarAccItf))];
static RTS_UI8 s_ListPoolMemory[MEM_GET_STATIC_LEN(5, sizeof(VarAccList))];
static RTS_UI8 s_VarPoolMemory[MEM_GET_STATIC_LEN(100, sizeof(VarAccListVar))];
static VarAccItf* s_pItfs = nullptr;    // newest first
static VarAccList* s_pLists = nullptr;  // newest first
static RTS_UI32 s_ulChangeTs = 0;
static RTS_I32 s_iConsistencyEnable = 0;
static RTS_I32 s_iConsistencyTimeout = VARACC_CONSISTENCY_TIMEOUT_DEFAULT;
static RTS_I32 s_iMaxLists = VARACC_MAX_LISTS_DEFAULT;
static RTS_I32 s_iMaxVars = VARACC_MAX_VARS_DEFAULT;
static RTS_I32 s_iMaxCopyBytes = VARACC_MAX_COPY_BYTES_DEFAULT;
static RTS_HANDLE s_hEvtChannelClosed = RTS_INVALID_HANDLE;

// Each lock with the task that holds it through a guard and how deep: a
// guard inside another of the same task's takes nothing again, so that a
// request read under one hold makes no further calls for its variables.
// The owner is set and cleared only while the lock is held; another task
// reading it never finds its own id there.
struct VarAccLock {
  ISysSem** pp;
  std::atomic<RTS_UI32> ulOwner;
  int iDepth;
};
static VarAccLock s_aLocks[3] = {{&s_pSymbols, {0}, 0}, {&s_pListLock, {0}, 0}, {&s_pRegLock, {0}, 0}};

static RTS_UI32 CurrentTask() {
  RTS_UI32 ul = 0;
  return SysTaskGetCurrentOSHandle(&ul) == ERR_OK ? ul : 0;
}

VarAccGuard::VarAccGuard(int iWhich) : m_iWhich(iWhich), m_iHow(HOW_NONE) {
  if (iWhich < VARACC_LOCK_SYMBOLS || iWhich > VARACC_LOCK_REGISTRATIONS) return;
  VarAccLock& l = s_aLocks[iWhich];
  ISysSem* p = *l.pp;
  if (p == nullptr) return;
  const RTS_UI32 ulSelf = CurrentTask();
  if (ulSelf != 0 && l.ulOwner.load(std::memory_order_relaxed) == ulSelf) {
    l.iDepth++;
    m_iHow = HOW_NESTED;
    return;
  }
  if (p->ISysSemEnter() != ERR_OK) return;
  m_iHow = HOW_TOOK;
  if (ulSelf != 0) {
    l.ulOwner.store(ulSelf, std::memory_order_relaxed);
    l.iDepth = 1;
  }
}
VarAccGuard::~VarAccGuard() {
  if (m_iHow == HOW_NONE) return;
  VarAccLock& l = s_aLocks[m_iWhich];
  if (m_iHow == HOW_NESTED) {
    l.iDepth--;
    return;
  }
  if (l.ulOwner.load(std::memory_order_relaxed) != 0) {
    l.iDepth = 0;
    l.ulOwner.store(0, std::memory_order_relaxed);
  }
  if (*l.pp != nullptr) (*l.pp)->ISysSemLeave();
}

static RTS_UI32 A32(const void* p) {
  RTS_UI32 ul = 0;
  return p != nullptr && Addr32From(p, &ul) ? ul : 0;
}
static RTS_UI32* Words(RTS_UI32 ul) { return reinterpret_cast<RTS_UI32*>(static_cast<uintptr_t>(ul)); }
template <class T>
static T Fail(RTS_RESULT* pResult, RTS_RESULT r, T v) {
  if (pResult != nullptr) *pResult = r;
  return v;
}
static void Set(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
}

RTS_UI32 IecVarAccGetConfigChangedTimestamp(void) { return s_ulChangeTs; }
static void ConfigChanged(void) { s_ulChangeTs = SysTimeGetMs(); }

static void* TakeBlock(RTS_HANDLE hPool, RTS_UI32 ulGrowth, RTS_RESULT* pResult) {
  if (pICmpMemPool == nullptr || hPool == RTS_INVALID_HANDLE) return Fail<void*>(pResult, ERR_NOMEMORY, nullptr);
  RTS_RESULT r = ERR_OK;
  void* p = pICmpMemPool->IMemPoolGetBlock(hPool, &r);
  if (p == nullptr) {
    r = pICmpMemPool->IMemPoolExtendDynamic(hPool, VARACC_COMPONENT_NAME, ulGrowth > 0 ? ulGrowth : 1);
    if (r == ERR_OK) p = pICmpMemPool->IMemPoolGetBlock(hPool, &r);
  }
  if (p == nullptr) return Fail<void*>(pResult, r != ERR_OK ? r : ERR_NOMEMORY, nullptr);
  Set(pResult, ERR_OK);
  return p;
}
static void GiveBlock(void* p) {
  if (p != nullptr && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolPutBlock(p);
}

/* ---- calling the configuration ------------------------------------------- */

// The record of a handle, only while it is registered (the caller holds
// the registration lock).
static VarAccItf* FindItf(RTS_HANDLE hItf) {
  if (hItf == RTS_INVALID_HANDLE || hItf == nullptr) return nullptr;
  for (VarAccItf* p = s_pItfs; p != nullptr; p = p->pNext)
    if (p == hItf) return p;
  return nullptr;
}

// Calls method m with {instance, arguments, return word}; false when the
// configuration lacks the method.
static bool Invoke(const VarAccItf* r, int m, const RTS_UI32* pArgs, size_t nArgs, RTS_UI32* pulReturn) {
  RTS_VOID_FCTPTR pf = r->aulCell[m] != 0 ? SysCpuIecCellEntry(Words(r->aulCell[m])) : nullptr;
  if (pf == nullptr || nArgs > 8) return false;
  RTS_UI32 aulBlock[10] = {r->ulInstance};
  if (nArgs > 0) memcpy(aulBlock + 1, pArgs, nArgs * 4);
  aulBlock[nArgs + 1] = 0;
  // The application's code, run by a client's request: guarded, so that a
  // fault in it ends the call and not the task serving the request.
  RTS_UI32 ulException = 0;
  if (SysExceptCallIecGuarded(pf, aulBlock, static_cast<int>((nArgs + 2) * 4), &ulException) == ERR_EXCEPTION)
    return false;
  if (pulReturn != nullptr) *pulReturn = aulBlock[nArgs + 1];
  return true;
}
static bool Invoke(const VarAccItf* r, int m, std::initializer_list<RTS_UI32> args, RTS_UI32* pulReturn) {
  return Invoke(r, m, args.begin(), args.size(), pulReturn);
}

// The held registration lock and the record of a handle.
class ItfCall {
 public:
  explicit ItfCall(RTS_HANDLE hItf) : m_lock(VARACC_LOCK_REGISTRATIONS), r(FindItf(hItf)) {}
  bool Has(int m) const { return r != nullptr && r->aulCell[m] != 0; }
  // Calls a method whose last argument is the address of a result word.
  RTS_UI32 CallR(int m, const RTS_UI32* pArgs, size_t nArgs, RTS_RESULT* pResult) {
    RTS_UI32 aul[8];
    RTS_RESULT res = ERR_OK;
    RTS_UI32 ulRet = 0;
    bool bOk = nArgs < 8;
    if (bOk) {
      if (nArgs > 0) memcpy(aul, pArgs, nArgs * 4);
      aul[nArgs] = A32(&res);
      bOk = Invoke(r, m, aul, nArgs + 1, &ulRet);
    }
    Set(pResult, bOk ? res : ERR_NOTIMPLEMENTED);
    return ulRet;
  }
  RTS_UI32 CallR(int m, std::initializer_list<RTS_UI32> args, RTS_RESULT* pResult) {
    return CallR(m, args.begin(), args.size(), pResult);
  }
  RTS_RESULT CallPlain(int m, std::initializer_list<RTS_UI32> args, RTS_RESULT rAbsent) {
    RTS_UI32 ulRet = 0;
    if (!Invoke(r, m, args, &ulRet)) return rAbsent;
    return static_cast<RTS_RESULT>(ulRet);
  }
  VarAccGuard m_lock;
  VarAccItf* r;
};

static RTS_UI32 NodeOut(RTS_UI32 ulNode) { return ulNode == 0 ? RTS_IEC_INVALID_HANDLE : ulNode; }

// A node-valued method on a node: the invalid node and 1 on any fault.
static RTS_UI32 NodeMethod(RTS_HANDLE hItf, int m, std::initializer_list<RTS_UI32> args, bool bNodeArg, RTS_UI32 hNode,
                           RTS_RESULT* pResult) {
  ItfCall c(hItf);
  if (c.r == nullptr || (bNodeArg && hNode == RTS_IEC_INVALID_HANDLE) || !c.Has(m))
    return Fail(pResult, ERR_FAILED, RTS_IEC_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = NodeOut(c.CallR(m, args, &r));
  if (ul == RTS_IEC_INVALID_HANDLE && r == ERR_OK) r = ERR_FAILED;
  Set(pResult, r);
  return ul;
}

RTS_UI32 IecVarAccBrowseGetRoot(RTS_HANDLE hItf, RTS_RESULT* pResult) {
  return NodeMethod(hItf, M_BrowseGetRoot, {}, false, 0, pResult);
}
RTS_UI32 IecVarAccBrowseDown(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return NodeMethod(hItf, M_BrowseDown, {hNode}, true, hNode, pResult);
}
RTS_UI32 IecVarAccBrowseUp(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return NodeMethod(hItf, M_BrowseUp, {hNode}, true, hNode, pResult);
}
RTS_UI32 IecVarAccBrowseGetNext(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return NodeMethod(hItf, M_BrowseGetNext, {hNode}, true, hNode, pResult);
}

// A word-valued method on a node; fail is the value of any fault.
static RTS_UI32 WordMethod(RTS_HANDLE hItf, int m, RTS_UI32 hNode, std::initializer_list<RTS_UI32> more, RTS_UI32 ulFail,
                           RTS_RESULT rAbsent, RTS_RESULT* pResult, RTS_RESULT rBadNode = ERR_FAILED) {
  ItfCall c(hItf);
  if (c.r == nullptr) return Fail(pResult, ERR_FAILED, ulFail);
  if (hNode == RTS_IEC_INVALID_HANDLE) return Fail(pResult, rBadNode, ulFail);
  if (!c.Has(m)) return Fail(pResult, rAbsent, ulFail);
  RTS_UI32 aul[4] = {hNode};
  size_t n = 1;
  for (RTS_UI32 ul : more) aul[n++] = ul;
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ulRet = c.CallR(m, aul, n, &r);
  Set(pResult, r);
  return r == ERR_OK ? ulRet : ulFail;
}

RTS_UI32 IecVarAccGetAccessRights(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetAccessRights, hNode, {}, 0, ERR_FAILED, pResult, ERR_PARAMETER);
}
RTS_UI32 IecVarAccGetNodeType(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetNodeType, hNode, {}, 0, ERR_FAILED, pResult);
}
RTS_UI32 IecVarAccGetSize(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetSize, hNode, {}, 0, ERR_FAILED, pResult);
}
RTS_UI32 IecVarAccGetSize2(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetSize2, hNode, {ulOffset}, 0, ERR_NOTIMPLEMENTED, pResult);
}
RTS_UI32 IecVarAccGetSize3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, RTS_RESULT* pResult) {
  ItfCall c(hItf);
  if (!c.Has(X_GetSize3) || pInfo == nullptr)
    return IecVarAccGetSize2(hItf, hNode, pInfo != nullptr ? pInfo->ulOffset : 0, pResult);
  return WordMethod(hItf, X_GetSize3, hNode, {A32(pInfo)}, 0, ERR_NOTIMPLEMENTED, pResult);
}
RTS_UI32 IecVarAccGetSwapSize(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetSwapSize, hNode, {}, 0, ERR_FAILED, pResult);
}
RTS_UI32 IecVarAccGetTypeClass(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetTypeClass, hNode, {}, 0xFFFFFFFF, ERR_FAILED, pResult);
}
RTS_UI32 IecVarAccGetTypeClass3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo,
                                RTS_RESULT* pResult) {
  return WordMethod(hItf, X_GetTypeClass3, hNode, {A32(pInfo)}, 0xFFFFFFFF, ERR_NOTIMPLEMENTED, pResult);
}

static RTS_UI8* Bytes(RTS_UI32 ul) { return reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(ul)); }

RTS_UI8* IecVarAccGetAddress(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = WordMethod(hItf, M_GetAddress, hNode, {}, 0, ERR_FAILED, &r);
  if (r == ERR_OK && ul == 0) r = ERR_FAILED;
  Set(pResult, r);
  return Bytes(ul);
}
RTS_UI8* IecVarAccGetAddress2(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_RESULT* pResult) {
  ItfCall c(hItf);
  if (!c.Has(M_GetAddress2)) {
    RTS_UI8* p = IecVarAccGetAddress(hItf, hNode, pResult);
    return p != nullptr ? p + ulOffset : nullptr;
  }
  return Bytes(WordMethod(hItf, M_GetAddress2, hNode, {ulOffset}, 0, ERR_FAILED, pResult));
}
RTS_UI8* IecVarAccGetAddress3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, RTS_RESULT* pResult) {
  ItfCall c(hItf);
  if (!c.Has(X_GetAddress3) || pInfo == nullptr)
    return IecVarAccGetAddress2(hItf, hNode, pInfo != nullptr ? pInfo->ulOffset : 0, pResult);
  return Bytes(WordMethod(hItf, X_GetAddress3, hNode, {A32(pInfo)}, 0, ERR_FAILED, pResult));
}

char* IecVarAccGetNodeName(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = WordMethod(hItf, M_GetNodeName, hNode, {}, 0, ERR_FAILED, &r);
  if (ul == 0) return Fail<char*>(pResult, r != ERR_OK ? r : ERR_FAILED, nullptr);
  Set(pResult, ERR_OK);
  return reinterpret_cast<char*>(Bytes(ul));
}
char* IecVarAccGetNodeName3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = WordMethod(hItf, X_GetNodeName3, hNode, {A32(pInfo)}, 0, ERR_NOTIMPLEMENTED, &r);
  if (ul == 0) return Fail<char*>(pResult, r != ERR_OK ? r : ERR_FAILED, nullptr);
  Set(pResult, ERR_OK);
  return reinterpret_cast<char*>(Bytes(ul));
}
RTS_UI32 IecVarAccGetNodeFullPath(RTS_HANDLE hItf, RTS_UI32 hNode, char* pszBuffer, RTS_UI32 ulSize,
                                  RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetNodeFullPath, hNode, {A32(pszBuffer), ulSize}, 0, ERR_FAILED, pResult);
}
RTS_UI32 IecVarAccGetNodeFullPath3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, char* pszBuffer,
                                   RTS_UI32 ulSize, RTS_RESULT* pResult) {
  return WordMethod(hItf, X_GetNodeFullPath3, hNode, {A32(pInfo), A32(pszBuffer), ulSize}, 0, ERR_NOTIMPLEMENTED,
                    pResult);
}

RTS_UI32 IecVarAccGetTypeNode(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = NodeOut(WordMethod(hItf, M_GetTypeNode, hNode, {}, 0, ERR_FAILED, &r));
  if (ul == RTS_IEC_INVALID_HANDLE) r = ERR_FAILED;
  Set(pResult, r);
  return ul;
}
RTS_UI32 IecVarAccGetTypeNode2(RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = NodeOut(WordMethod(hItf, M_GetTypeNode2, hNode, {ulOffset}, 0, ERR_FAILED, &r));
  if (ul == RTS_IEC_INVALID_HANDLE && r == ERR_OK) r = ERR_FAILED;
  Set(pResult, r);
  return ul;
}
RTS_UI32 IecVarAccGetTypeNode3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo,
                               RTS_RESULT* pResult) {
  ItfCall c(hItf);
  if (!c.Has(M_GetTypeNode2)) return Fail(pResult, ERR_FAILED, RTS_IEC_INVALID_HANDLE);
  if (!c.Has(X_GetTypeNode3)) return Fail(pResult, ERR_NOTIMPLEMENTED, RTS_IEC_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = NodeOut(WordMethod(hItf, X_GetTypeNode3, hNode, {A32(pInfo)}, 0, ERR_FAILED, &r));
  if (ul == RTS_IEC_INVALID_HANDLE && r == ERR_OK) r = ERR_FAILED;
  Set(pResult, r);
  return ul;
}
RTS_RESULT IecVarAccGetTypeDesc(RTS_HANDLE hItf, RTS_UI32 hTypeNode, TypeDescAsUnion* pDesc) {
  ItfCall c(hItf);
  if (c.r == nullptr || hTypeNode == RTS_IEC_INVALID_HANDLE) return ERR_FAILED;
  RTS_RESULT r = c.CallPlain(M_GetTypeDesc, {hTypeNode, A32(pDesc)}, ERR_FAILED);
  return r == ERR_OK ? ERR_OK : ERR_FAILED;
}

RTS_UI32 IecVarAccGetValue(RTS_HANDLE hItf, RTS_UI32 hNode, void* pBuffer, RTS_UI32 ulOffset, RTS_UI32 ulSize,
                           RTS_RESULT* pResult) {
  return WordMethod(hItf, M_GetValue, hNode, {A32(pBuffer), ulOffset, ulSize}, 0, ERR_FAILED, pResult);
}
RTS_UI32 IecVarAccGetValue3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, void* pBuffer,
                            RTS_UI32 ulSize, RTS_RESULT* pResult) {
  ItfCall c(hItf);
  if (!c.Has(X_GetValue3) || pInfo == nullptr)
    return IecVarAccGetValue(hItf, hNode, pBuffer, pInfo != nullptr ? pInfo->ulOffset : 0, ulSize, pResult);
  return WordMethod(hItf, X_GetValue3, hNode, {A32(pInfo), A32(pBuffer), ulSize}, 0, ERR_FAILED, pResult);
}
RTS_RESULT IecVarAccSetValue(RTS_HANDLE hItf, RTS_UI32 hNode, void* pValue, RTS_UI32 ulOffset, RTS_UI32 ulSize,
                             RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = WordMethod(hItf, M_SetValue, hNode, {A32(pValue), ulOffset, ulSize}, ERR_FAILED, ERR_FAILED, &r);
  if (r == ERR_OK) r = static_cast<RTS_RESULT>(ul);
  Set(pResult, r);
  return r;
}
RTS_RESULT IecVarAccSetValue3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, void* pValue,
                              RTS_UI32 ulSize, RTS_RESULT* pResult) {
  ItfCall c(hItf);
  if (!c.Has(X_SetValue3) || pInfo == nullptr)
    return IecVarAccSetValue(hItf, hNode, pValue, pInfo != nullptr ? pInfo->ulOffset : 0, ulSize, pResult);
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = WordMethod(hItf, X_SetValue3, hNode, {A32(pInfo), A32(pValue), ulSize}, ERR_FAILED, ERR_FAILED, &r);
  if (r == ERR_OK) r = static_cast<RTS_RESULT>(ul);
  Set(pResult, r);
  return r;
}
RTS_RESULT IecVarAccSwap(RTS_HANDLE hItf, RTS_UI32 hNode, void* pValue, RTS_UI32 ulSize, int bSwap,
                         RTS_RESULT* pResult) {
  if (!bSwap) return Fail(pResult, ERR_OK, ERR_OK);
  RTS_RESULT r = ERR_OK;
  WordMethod(hItf, M_Swap, hNode, {A32(pValue), ulSize, 1}, 0, ERR_FAILED, &r);
  Set(pResult, r);
  return r;
}
RTS_RESULT IecVarAccSwap2(RTS_HANDLE hItf, RTS_UI32 hNode, void* pValue, RTS_UI32, int bSwap, RTS_UI32 ulOffset,
                          RTS_RESULT* pResult) {
  if (!bSwap) return Fail(pResult, ERR_OK, ERR_OK);
  RTS_RESULT r = ERR_OK;
  WordMethod(hItf, M_Swap2, hNode, {A32(pValue), ulOffset, 1}, 0, ERR_NOTIMPLEMENTED, &r);
  Set(pResult, r);
  return r;
}
RTS_RESULT IecVarAccSwap3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, void* pValue,
                          RTS_UI32 ulSize, int bSwap, RTS_RESULT* pResult) {
  if (!bSwap) return Fail(pResult, ERR_OK, ERR_OK);
  ItfCall c(hItf);
  if (!c.Has(X_Swap3) || pInfo == nullptr)
    return IecVarAccSwap2(hItf, hNode, pValue, ulSize, bSwap, pInfo != nullptr ? pInfo->ulOffset : 0, pResult);
  RTS_RESULT r = ERR_OK;
  WordMethod(hItf, X_Swap3, hNode, {A32(pInfo), A32(pValue), 1}, 0, ERR_FAILED, &r);
  Set(pResult, r);
  return r;
}

static RTS_RESULT PlainMethod(RTS_HANDLE hItf, int m, std::initializer_list<RTS_UI32> args, bool bNodeArg,
                              RTS_UI32 hNode, RTS_RESULT rAbsent) {
  ItfCall c(hItf);
  if (c.r == nullptr || (bNodeArg && hNode == RTS_IEC_INVALID_HANDLE)) return ERR_FAILED;
  return c.CallPlain(m, args, rAbsent);
}
RTS_RESULT IecVarAccBeginVariableConfiguration(RTS_HANDLE hItf) {
  return PlainMethod(hItf, M_BeginVariableConfiguration, {1}, false, 0, ERR_FAILED);
}
RTS_RESULT IecVarAccEndVariableConfiguration(RTS_HANDLE hItf) {
  return PlainMethod(hItf, M_EndVariableConfiguration, {}, false, 0, ERR_FAILED);
}
RTS_RESULT IecVarAccAppendVariable(RTS_HANDLE hItf, RTS_UI32 hNode) {
  return PlainMethod(hItf, M_AppendVariable, {hNode}, true, hNode, ERR_FAILED);
}
RTS_RESULT IecVarAccAppendVariable3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo) {
  return PlainMethod(hItf, X_AppendVariable3, {hNode, A32(pInfo)}, true, hNode, ERR_NOTIMPLEMENTED);
}
RTS_RESULT IecVarAccRemoveVariable(RTS_HANDLE hItf, RTS_UI32 hNode) {
  return PlainMethod(hItf, M_RemoveVariable, {hNode}, true, hNode, ERR_FAILED);
}
RTS_RESULT IecVarAccRemoveVariable3(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo) {
  return PlainMethod(hItf, X_RemoveVariable3, {hNode, A32(pInfo)}, true, hNode, ERR_NOTIMPLEMENTED);
}

/* ---- configurations and applications -------------------------------------- */

RTS_RESULT IecVarAccGetApplicationName(RTS_HANDLE hItf, char* pszName, RTS_SIZE size) {
  if (pszName == nullptr || size == 0) return ERR_PARAMETER;
  pszName[0] = 0;
  RTS_RESULT r = ERR_OK;
  RTS_UI32 hRoot = IecVarAccBrowseGetRoot(hItf, &r);
  if (hRoot == RTS_IEC_INVALID_HANDLE) return r != ERR_OK ? r : ERR_FAILED;
  const char* psz = IecVarAccGetNodeName(hItf, hRoot, &r);
  if (psz == nullptr) return r != ERR_OK ? r : ERR_FAILED;
  snprintf(pszName, size, "%s", psz);
  return ERR_OK;
}

// Looks the record's application up unless it has one; false when the
// configuration's root name cannot be read.
static bool Bind(VarAccItf* r) {
  if (r->pApp != nullptr) return true;
  char szName[APP_NAME_LEN];
  if (IecVarAccGetApplicationName(r, szName, sizeof(szName)) != ERR_OK) return false;
  r->pApp = pICmpApp != nullptr ? pICmpApp->IAppFindApplicationByName(szName, nullptr) : nullptr;
  return true;
}

APPLICATION* VarAccApplicationOf(RTS_HANDLE hItf) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  VarAccItf* r = FindItf(hItf);
  if (r == nullptr) return nullptr;
  Bind(r);
  return r->pApp;
}

RTS_HANDLE IecVarAccGetFirstInterface(RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  for (VarAccItf* r = s_pItfs; r != nullptr; r = r->pNext)
    if (Bind(r)) return Fail<RTS_HANDLE>(pResult, ERR_OK, r);
  return Fail(pResult, ERR_NO_OBJECT, RTS_INVALID_HANDLE);
}

RTS_HANDLE IecVarAccGetNextInterface(RTS_HANDLE hItf, RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  VarAccItf* r = FindItf(hItf);
  if (r == nullptr || r->pNext == nullptr) return Fail(pResult, ERR_NO_OBJECT, RTS_INVALID_HANDLE);
  return Fail<RTS_HANDLE>(pResult, ERR_OK, r->pNext);
}

// Asks one configuration for a node by name, with the information record
// or the plain offset word.
static RTS_UI32 AskNode(VarAccItf* r, const char* pszName, VariableInformationStruct* pInfo, RTS_UI32* pulOffset,
                        RTS_RESULT* pResult) {
  ItfCall c(r);
  Bind(r);
  if (pInfo != nullptr && c.Has(X_GetNode3))
    return NodeOut(c.CallR(X_GetNode3, {A32(pszName), A32(pInfo)}, pResult));
  if (!c.Has(M_GetNode)) return Fail(pResult, ERR_FAILED, RTS_IEC_INVALID_HANDLE);
  RTS_UI32* pul = pInfo != nullptr ? &pInfo->ulOffset : pulOffset;
  return NodeOut(c.CallR(M_GetNode, {A32(pszName), A32(pul)}, pResult));
}

static RTS_UI32 FindNode(const char* pszName, RTS_HANDLE* phItf, VariableInformationStruct* pInfo,
                         RTS_UI32* pulOffset, RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  VarAccItf* r = phItf != nullptr ? FindItf(*phItf) : nullptr;
  if (r != nullptr) {
    RTS_RESULT res = ERR_OK;
    RTS_UI32 h = AskNode(r, pszName, pInfo, pulOffset, &res);
    if (h == RTS_IEC_INVALID_HANDLE && res == ERR_OK) res = ERR_FAILED;
    return Fail(pResult, res, h);
  }
  for (r = s_pItfs; r != nullptr; r = r->pNext) {
    RTS_RESULT res = ERR_OK;
    RTS_UI32 h = AskNode(r, pszName, pInfo, pulOffset, &res);
    if (h != RTS_IEC_INVALID_HANDLE && res == ERR_OK) {
      if (phItf != nullptr) *phItf = r;
      return Fail(pResult, ERR_OK, h);
    }
  }
  return Fail(pResult, ERR_FAILED, RTS_IEC_INVALID_HANDLE);
}

RTS_UI32 IecVarAccGetNode(const char* pszName, RTS_UI32* pulOffset, RTS_HANDLE* phItf, RTS_RESULT* pResult) {
  if (pszName == nullptr) return Fail(pResult, ERR_PARAMETER, RTS_IEC_INVALID_HANDLE);
  if (pulOffset != nullptr) *pulOffset = 0;
  return FindNode(pszName, phItf, nullptr, pulOffset, pResult);
}

RTS_UI32 IecVarAccGetNode3(const char* pszName, RTS_HANDLE* phItf, VariableInformationStruct* pInfo,
                           RTS_RESULT* pResult) {
  if (pszName == nullptr || pInfo == nullptr) return Fail(pResult, ERR_PARAMETER, RTS_IEC_INVALID_HANDLE);
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->usSize = sizeof(VariableInformationStruct);
  return FindNode(pszName, phItf, pInfo, nullptr, pResult);
}

RTS_RESULT IecVarAccGetAddressInfo(RTS_HANDLE hItf, RTS_UI32 hNode, VariableInformationStruct* pInfo, char* pszBuffer,
                                   RTS_UI32* pulLen) {
  APPLICATION* pApp = nullptr;
  {
    VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
    VarAccItf* r = FindItf(hItf);
    if (r == nullptr || hNode == RTS_IEC_INVALID_HANDLE || pulLen == nullptr) return ERR_PARAMETER;
    Bind(r);
    pApp = r->pApp;
  }
  RTS_RESULT r = ERR_OK;
  RTS_UI8* pAddr = pInfo != nullptr ? IecVarAccGetAddress3(hItf, hNode, pInfo, &r) : IecVarAccGetAddress(hItf, hNode, &r);
  if (pAddr == nullptr || pICmpApp == nullptr) return ERR_FAILED;
  APP_SEGMENT* pSeg = pICmpApp->IAppGetSegmentByAddress(pApp, pAddr, &r);
  if (pSeg == nullptr) return ERR_FAILED;
  const char* pszPrefix = (pSeg->usSegmentId & 0x4) ? "%I" : (pSeg->usSegmentId & 0x8) ? "%Q"
                                                         : (pSeg->usSegmentId & 0x10) ? "%M" : nullptr;
  if (pszPrefix == nullptr) return ERR_NO_OBJECT;
  RTS_UI8* pStart = pICmpApp->IAppGetSegmentAddress(pApp, pSeg->usSegmentId, &r);
  long lOffset = static_cast<long>(pAddr - pStart);
  bool bBit = pInfo != nullptr && (pInfo->usFlags & VARINFO_FLAG_BIT);
  // A configuration without the information methods still knows the
  // class of the whole node: a WORD is no byte for its lack of them.
  RTS_UI32 ulClass = pInfo != nullptr ? IecVarAccGetTypeClass3(hItf, hNode, pInfo, &r) : IecVarAccGetTypeClass(hItf, hNode, &r);
  if (pInfo != nullptr && r == ERR_NOTIMPLEMENTED) ulClass = IecVarAccGetTypeClass(hItf, hNode, &r);
  const char* pszSize = "B";
  switch (ulClass) {
    case 0:
    case 2:
      pszSize = bBit ? "X" : "B";
      break;
    case 1:
      pszSize = "X";
      break;
    case 3:
    case 7:
    case 11:
      pszSize = "W";
      lOffset /= 2;
      break;
    case 4:
    case 8:
    case 12:
      pszSize = "D";
      lOffset /= 4;
      break;
    default:
      break;
  }
  char szText[64];
  int n = snprintf(szText, sizeof(szText), "%s%s%ld", pszPrefix, pszSize, lOffset);
  if (bBit) n += snprintf(szText + n, sizeof(szText) - static_cast<size_t>(n), ".%d", pInfo->byBit);
  if (pszBuffer == nullptr) {
    *pulLen = static_cast<RTS_UI32>(n) + 1;
    return ERR_OK;
  }
  if (*pulLen == 0) return ERR_PARAMETER;
  RTS_UI32 ulCopy = static_cast<RTS_UI32>(n) < *pulLen ? static_cast<RTS_UI32>(n) : *pulLen - 1;
  memcpy(pszBuffer, szText, ulCopy);
  pszBuffer[ulCopy] = 0;
  *pulLen = ulCopy + 1;
  return ERR_OK;
}

/* ---- registration ------------------------------------------------------ */

static VarAccItf* NewItf(RTS_RESULT* pResult) {
  auto* r = static_cast<VarAccItf*>(TakeBlock(s_hItfPool, 1, pResult));
  if (r != nullptr) memset(r, 0, sizeof(*r));
  return r;
}

static void CopyCells(VarAccItf* r, const RTS_UI32* pTable, const RTS_UI8* pSlots) {
  for (int m = 1; m <= MAIN_METHODS; m++)
    if (pSlots == nullptr || pSlots[m] != 0) r->aulCell[m] = pTable[pSlots != nullptr ? pSlots[m] : m];
}

static RTS_HANDLE RegisterTable(RTS_UI32 ulItf, const RTS_UI8* pSlots, bool bRecord, RTS_RESULT* pResult) {
  if (ulItf == 0 || Words(ulItf)[0] == 0) return Fail(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  const RTS_UI32* pTable = Words(Words(ulItf)[0]);
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  VarAccItf* r = NewItf(pResult);
  if (r == nullptr) return RTS_INVALID_HANDLE;
  r->ulInstance = ulItf - pTable[0];
  CopyCells(r, pTable, pSlots);
  if (bRecord) r->ulItfRef = ulItf;
  r->pNext = s_pItfs;
  s_pItfs = r;
  return Fail<RTS_HANDLE>(pResult, ERR_OK, r);
}

// Asks a base registration for an interface and takes its methods.
static RTS_RESULT QueryItf(VarAccItf* r, RTS_UI32 ulId) {
  RTS_VOID_FCTPTR pf = r->ulQueryCell != 0 ? SysCpuIecCellEntry(Words(r->ulQueryCell)) : nullptr;
  if (pf == nullptr) return ERR_FAILED;
  RTS_RESULT res = ERR_OK;
  RTS_UI32 aulBlock[4] = {r->ulInstance, ulId, A32(&res), 0};
  RTS_UI32 ulException = 0;
  if (SysExceptCallIecGuarded(pf, aulBlock, sizeof(aulBlock), &ulException) == ERR_EXCEPTION) return ERR_FAILED;
  RTS_UI32 ulRef = aulBlock[3];
  if (ulRef == 0 || Words(ulRef)[0] == 0) return res != ERR_OK ? res : ERR_FAILED;
  const RTS_UI32* pTable = Words(Words(ulRef)[0]);
  switch (ulId) {
    case ITF_OLD:
      r->ulOldItfRef = ulRef;
      CopyCells(r, pTable, s_aSlots3);
      return ERR_OK;
    case ITF_FULL:
      r->ulItfRef = ulRef;
      CopyCells(r, pTable, nullptr);
      return ERR_OK;
    case ITF_EXT:
      r->ulItfRef = ulRef;
      for (int i = 1; i <= EXT_METHODS; i++) r->aulCell[MAIN_METHODS + i] = pTable[i];
      return ERR_OK;
    default:
      return ERR_FAILED;
  }
}

static RTS_HANDLE RegisterBase(RTS_UI32 ulBase, RTS_RESULT* pResult) {
  if (ulBase == 0 || Words(ulBase)[0] == 0) return Fail(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  const RTS_UI32* pTable = Words(Words(ulBase)[0]);
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  for (VarAccItf* p = s_pItfs; p != nullptr; p = p->pNext)
    if (p->ulBaseRef == ulBase) return Fail<RTS_HANDLE>(pResult, ERR_DUPLICATE, p);
  VarAccItf* r = NewItf(pResult);
  if (r == nullptr) return RTS_INVALID_HANDLE;
  r->ulBaseRef = ulBase;
  r->ulInstance = ulBase - pTable[0];
  r->ulQueryCell = pTable[BASE_QUERY_SLOT];
  ConfigChanged();
  RTS_RESULT res = QueryItf(r, ITF_FULL);
  if (res != ERR_OK) {
    GiveBlock(r);
    return Fail(pResult, res, RTS_INVALID_HANDLE);
  }
  QueryItf(r, ITF_EXT);
  r->pNext = s_pItfs;
  s_pItfs = r;
  Bind(r);
  return Fail<RTS_HANDLE>(pResult, ERR_OK, r);
}

static void InvalidateVarsOf(VarAccItf* r);

static RTS_RESULT Unregister(RTS_HANDLE hItf) {
  VarAccItf* r = nullptr;
  {
    VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
    r = FindItf(hItf);
    if (r == nullptr) return ERR_NO_OBJECT;
    for (VarAccItf** pp = &s_pItfs; *pp != nullptr; pp = &(*pp)->pNext)
      if (*pp == r) {
        *pp = r->pNext;
        break;
      }
  }
  InvalidateVarsOf(r);
  GiveBlock(r);
  ConfigChanged();
  return ERR_OK;
}

// The reference iteration from IEC returns for a record.
static RTS_UI32 IecRefOf(VarAccItf* r, RTS_RESULT* pResult) {
  Set(pResult, ERR_OK);
  if (r->ulBaseRef == 0) return r->ulItfRef;
  if (r->ulOldItfRef == 0) Set(pResult, QueryItf(r, ITF_OLD));
  return r->ulOldItfRef;
}

/* ---- IEC-callable functions ---------------------------------------------- */

static void PutResult(const Ptr32<RTS_RESULT>& p, RTS_RESULT r) {
  if (p.get() != nullptr) *p.get() = r;
}
static void RegisterFrom(iecvaraccregisterinstance_struct* p, const RTS_UI8* pSlots, bool bRecord) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = RegisterTable(p->ulItf, pSlots, bRecord, &r);
  p->ulReturn = ToIecHandle(h);
  PutResult(p->pResult, r);
}
static void iecvaraccregisterinstance(iecvaraccregisterinstance_struct* p) { RegisterFrom(p, s_aSlots1, false); }
static void iecvaraccregisterinstance2(iecvaraccregisterinstance2_struct* p) { RegisterFrom(p, s_aSlots2, true); }
static void iecvaraccregisterinstance3(iecvaraccregisterinstance3_struct* p) { RegisterFrom(p, s_aSlots3, true); }
static void iecvaraccregisterinstancebase(iecvaraccregisterinstancebase_struct* p) {
  RTS_RESULT r = ERR_OK;
  p->ulReturn = ToIecHandle(RegisterBase(p->ulItf, &r));
  PutResult(p->pResult, r);
}
static void iecvaraccunregisterinstance(iecvaraccunregisterinstance_struct* p) {
  p->ulReturn = static_cast<RTS_UI32>(Unregister(FromIecHandle(p->hInterface)));
}
static void iecvaraccsetsymbolconfigcrc(iecvaraccsetsymbolconfigcrc_struct* p) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  VarAccItf* r = FindItf(FromIecHandle(p->hInterface));
  if (r == nullptr) {
    p->ulReturn = ERR_PARAMETER;
    return;
  }
  if (r->ulCRC != p->ulCRC) ConfigChanged();
  r->ulCRC = p->ulCRC;
  p->ulReturn = ERR_OK;
}
static void iecvaraccgetfirstinterface(iecvaraccgetfirstinterface_struct* p) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  auto* r = static_cast<VarAccItf*>(IecVarAccGetFirstInterface(nullptr));
  if (r == RTS_INVALID_HANDLE || r == nullptr) {
    p->ulReturn = 0;
    PutResult(p->pResult, ERR_FAILED);
    return;
  }
  RTS_RESULT res = ERR_OK;
  p->ulReturn = IecRefOf(r, &res);
  PutResult(p->pResult, res);
}
static void iecvaraccgetnextinterface(iecvaraccgetnextinterface_struct* p) {
  p->ulReturn = 0;
  if (p->ulItf == 0 || p->ulItf == RTS_IEC_INVALID_HANDLE) return PutResult(p->pResult, ERR_PARAMETER);
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  for (VarAccItf* r = s_pItfs; r != nullptr; r = r->pNext) {
    RTS_UI32 ulRef = r->ulBaseRef != 0 ? r->ulOldItfRef : r->ulItfRef;
    if (ulRef == p->ulItf && r->pNext != nullptr) {
      RTS_RESULT res = ERR_OK;
      p->ulReturn = IecRefOf(r->pNext, &res);
      return PutResult(p->pResult, res);
    }
  }
  PutResult(p->pResult, ERR_NO_OBJECT);
}
static void iecvaraccgetfirstinterface2(iecvaraccgetfirstinterface2_struct* p) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  auto* r = static_cast<VarAccItf*>(IecVarAccGetFirstInterface(nullptr));
  bool bNone = r == RTS_INVALID_HANDLE || r == nullptr;
  p->ulReturn = bNone ? 0 : r->ulBaseRef;
  PutResult(p->pResult, bNone ? ERR_FAILED : ERR_OK);
}
static void iecvaraccgetnextinterface2(iecvaraccgetnextinterface2_struct* p) {
  p->ulReturn = 0;
  if (p->ulItf == 0 || p->ulItf == RTS_IEC_INVALID_HANDLE) return PutResult(p->pResult, ERR_PARAMETER);
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  for (VarAccItf* r = s_pItfs; r != nullptr; r = r->pNext)
    if (r->ulBaseRef == p->ulItf && r->pNext != nullptr) {
      p->ulReturn = r->pNext->ulBaseRef;
      return PutResult(p->pResult, ERR_OK);
    }
  PutResult(p->pResult, ERR_NO_OBJECT);
}

/* ---- lists ---------------------------------------------------------------- */

static VarAccList* FindList(RTS_HANDLE hList) {
  if (hList == RTS_INVALID_HANDLE || hList == nullptr) return nullptr;
  for (VarAccList* l = s_pLists; l != nullptr; l = l->pNext)
    if (l == hList) return l;
  return nullptr;
}
// A variable only while it belongs to a live list (of that list, when one
// is named): handles come from outside and are never dereferenced first.
static VarAccListVar* FindVar(VarAccList* l, RTS_HANDLE hVar) {
  if (hVar == RTS_INVALID_HANDLE || hVar == nullptr) return nullptr;
  for (VarAccList* p = l != nullptr ? l : s_pLists; p != nullptr; p = l != nullptr ? nullptr : p->pNext)
    for (VarAccListVar* v = p->pFirst; v != nullptr; v = v->pNext)
      if (v == hVar) return v;
  return nullptr;
}

VarAccList* VarAccFindList(RTS_HANDLE hList, RTS_UI32 ulChannelId) {
  VarAccList* l = FindList(hList);
  return l != nullptr && VarAccSameChannel(l->ulOwner, ulChannelId) ? l : nullptr;
}
static VarAccListVar* FirstVarFrom(VarAccList* l, RTS_UI32 ulChannelId) {
  for (; l != nullptr; l = l->pNext)
    if (VarAccSameChannel(l->ulOwner, ulChannelId) && l->pFirst != nullptr) return l->pFirst;
  return nullptr;
}
VarAccListVar* VarAccFirstVarOf(RTS_UI32 ulChannelId) { return FirstVarFrom(s_pLists, ulChannelId); }
VarAccListVar* VarAccNextVarOf(VarAccListVar* v, RTS_UI32 ulChannelId) {
  return v->pNext != nullptr ? v->pNext : FirstVarFrom(v->pList->pNext, ulChannelId);
}

VarAccListVar* VarAccFindVar(RTS_UI32 ulVar, RTS_UI32 ulChannelId) {
  if (ulVar == RTS_IEC_INVALID_HANDLE) return nullptr;
  for (VarAccListVar* v = VarAccFirstVarOf(ulChannelId); v != nullptr; v = VarAccNextVarOf(v, ulChannelId))
    if (ToIecHandle(v) == ulVar) return v;
  return nullptr;
}

bool VarAccSameChannel(RTS_UI32 ulOwner, RTS_UI32 ulChannelId) {
  if ((ulChannelId >> 16) == 0xFFFF) return (ulOwner & 0xFFFF) == (ulChannelId & 0xFFFF);
  return ulOwner == ulChannelId;
}

// What the client of a channel holds in lists now. Caller holds the list lock.
struct ClientUse {
  RTS_UI32 ulLists = 0, ulVars = 0, ulCopyBytes = 0;
};
static ClientUse UseOf(RTS_UI32 ulOwner) {
  ClientUse u;
  for (VarAccList* l = s_pLists; l != nullptr; l = l->pNext)
    if (VarAccSameChannel(l->ulOwner, ulOwner)) {
      u.ulLists++;
      u.ulVars += l->ulCount;
      u.ulCopyBytes += l->ulCopyBytes;
    }
  return u;
}
static bool Below(RTS_UI32 ulUsed, RTS_UI32 ulMore, RTS_I32 iLimit) {
  return iLimit > 0 && ulMore <= static_cast<RTS_UI32>(iLimit) && ulUsed <= static_cast<RTS_UI32>(iLimit) - ulMore;
}

RTS_HANDLE IecVarAccCreateVarList(RTS_UI32 ulChannelId, RTS_UI32 ulFlags, RTS_UI32 ulClientValue,
                                  RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  if (!Below(UseOf(ulChannelId).ulLists, 1, s_iMaxLists)) return Fail(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  auto* l = static_cast<VarAccList*>(TakeBlock(s_hListPool, 1, &r));
  if (l == nullptr) return Fail(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  memset(l, 0, sizeof(*l));
  l->ulOwner = ulChannelId;
  l->ulFlags = ulFlags;
  l->ulClientValue = ulClientValue;
  l->ulEstimate = 34;
  l->ulTimestamp = s_ulChangeTs;
  l->pNext = s_pLists;
  s_pLists = l;
  return Fail<RTS_HANDLE>(pResult, ERR_OK, l);
}

RTS_RESULT IecVarAccIsVarListValid(RTS_HANDLE hList) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  return FindList(hList) != nullptr ? ERR_OK : ERR_FAILED;
}
RTS_RESULT IecVarAccVarListGetFlags(RTS_HANDLE hList, RTS_UI32* pulFlags) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  if (l == nullptr || pulFlags == nullptr) return ERR_PARAMETER;
  *pulFlags = l->ulFlags;
  return ERR_OK;
}
RTS_RESULT IecVarAccVarListSetConfigChangedTimestamp(RTS_HANDLE hList, RTS_UI32 ulTimestamp) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  if (l == nullptr) return ERR_PARAMETER;
  l->ulTimestamp = ulTimestamp;
  return ERR_OK;
}
RTS_RESULT IecVarAccVarListGetConfigChangedTimestamp(RTS_HANDLE hList, RTS_UI32* pulTimestamp) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  if (l == nullptr || pulTimestamp == nullptr) return ERR_PARAMETER;
  *pulTimestamp = l->ulTimestamp;
  return ERR_OK;
}
RTS_UI32 IecVarAccVarListGetEstimate(RTS_HANDLE hList) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  return l != nullptr ? l->ulEstimate : 0;
}

RTS_RESULT IecVarAccBeginAppend(RTS_HANDLE hItf) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  VarAccItf* r = FindItf(hItf);
  if (r == nullptr) return ERR_PARAMETER;
  if (r->ulFlags & ITF_FLAG_CONFIG_OPEN) return ERR_OK;
  IecVarAccBeginVariableConfiguration(r);
  r->ulFlags |= ITF_FLAG_CONFIG_OPEN;
  return ERR_OK;
}
RTS_RESULT IecVarAccEndAppend(void) {
  VarAccGuard g(VARACC_LOCK_REGISTRATIONS);
  for (VarAccItf* r = s_pItfs; r != nullptr; r = r->pNext)
    if (r->ulFlags & ITF_FLAG_CONFIG_OPEN) {
      IecVarAccEndVariableConfiguration(r);
      r->ulFlags &= ~ITF_FLAG_CONFIG_OPEN;
      return ERR_OK;
    }
  return ERR_FAILED;
}

static RTS_UI32 SizeOf(IecVarAccVar* v, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ul = IecVarAccGetSize3(v->hItf, v->hNode, &v->info, &r);
  if (r == ERR_NOTIMPLEMENTED) ul = IecVarAccGetSize(v->hItf, v->hNode, &r);
  Set(pResult, r);
  return ul;
}

RTS_UI32 VarAccSizeOf(IecVarAccVar* v) { return SizeOf(v, nullptr); }

// A variable found by name over every configuration (for the request
// that names it, or a parser entry); its lookup result tells a failure.
void VarAccLookUp(IecVarAccVar* v, const char* pszName, RTS_UI32 ulUserData) {
  memset(v, 0, sizeof(*v));
  v->hItf = RTS_INVALID_HANDLE;
  v->ulUserData = ulUserData;
  RTS_RESULT r = ERR_OK;
  v->hNode = IecVarAccGetNode3(pszName, &v->hItf, &v->info, &r);
  if (v->hNode == RTS_IEC_INVALID_HANDLE) {
    v->hItf = RTS_INVALID_HANDLE;
    v->info.usSize = sizeof(VariableInformationStruct);
    v->lookupResult = r != ERR_OK ? r : ERR_NO_OBJECT;
    return;
  }
  v->ulSize = SizeOf(v, nullptr);
}

// Steps 5 to 9 of an append, the node found: size, copy buffer, the
// configuration's consent, the list's books.
static RTS_HANDLE FinishAppend(VarAccList* l, VarAccListVar* v, RTS_UI32 ulSize, RTS_RESULT* pResult) {
  v->v.ulSize = ulSize != 0xFFFFFFFF ? ulSize : SizeOf(&v->v, nullptr);
  // The size may be the client's own: the copy is bounded by the client's
  // share and by what the heap can spare, and refused with 17 beyond.
  bool bCopy = (l->ulFlags & VARACC_FLAG_CHANGED_ONLY) && v->v.ulSize > sizeof(v->abyCopy);
  ClientUse u = UseOf(l->ulOwner);
  if (!Below(u.ulVars, 1, s_iMaxVars) || (bCopy && !Below(u.ulCopyBytes, v->v.ulSize, s_iMaxCopyBytes))) {
    GiveBlock(v);
    return Fail(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  if (bCopy) {
    RTS_RESULT r = ERR_OK;
    v->pCopy = static_cast<RTS_UI8*>(SysMemTryAllocData(VARACC_COMPONENT_NAME, v->v.ulSize, &r));
    if (v->pCopy == nullptr) {
      GiveBlock(v);
      return Fail(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
    }
    memset(v->pCopy, 0, v->v.ulSize);
    v->usBuffer = 1;
  }
  IecVarAccBeginAppend(v->v.hItf);
  RTS_RESULT r = IecVarAccAppendVariable(v->v.hItf, v->v.hNode);
  if (r != ERR_OK) {
    if (v->usBuffer) SysMemFreeData(VARACC_COMPONENT_NAME, v->pCopy);
    GiveBlock(v);
    return Fail(pResult, r, RTS_INVALID_HANDLE);
  }
  l->ulCount++;
  if (v->usBuffer) l->ulCopyBytes += v->v.ulSize;
  l->ulEstimate += 24 + (v->v.ulSize & ~3u) + 4;
  v->pList = l;
  if (l->pLast != nullptr) l->pLast->pNext = v;
  else l->pFirst = v;
  l->pLast = v;
  return Fail<RTS_HANDLE>(pResult, ERR_OK, v);
}

static VarAccListVar* NewVar(RTS_UI32 ulGrowth, RTS_UI32 ulUserData, RTS_RESULT* pResult) {
  auto* v = static_cast<VarAccListVar*>(TakeBlock(s_hVarPool, ulGrowth, pResult));
  if (v == nullptr) return Fail<VarAccListVar*>(pResult, ERR_NOMEMORY, nullptr);
  memset(v, 0, sizeof(*v));
  v->v.hItf = RTS_INVALID_HANDLE;
  v->v.hNode = RTS_IEC_INVALID_HANDLE;
  v->v.ulUserData = ulUserData;
  v->v.info.usSize = sizeof(VariableInformationStruct);
  return v;
}

RTS_HANDLE IecVarAccAppendVar3(RTS_HANDLE hList, const char* pszName, RTS_UI32 ulSize, RTS_UI32 ulUserData,
                               RTS_UI32 ulGrowth, RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  if (l == nullptr || pszName == nullptr) return Fail(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  VarAccListVar* v = NewVar(ulGrowth, ulUserData, pResult);
  if (v == nullptr) return RTS_INVALID_HANDLE;
  RTS_RESULT r = ERR_OK;
  v->v.hNode = IecVarAccGetNode3(pszName, &v->v.hItf, &v->v.info, &r);
  if (v->v.hNode == RTS_IEC_INVALID_HANDLE || r != ERR_OK) {
    GiveBlock(v);
    return Fail(pResult, ERR_NO_OBJECT, RTS_INVALID_HANDLE);
  }
  return FinishAppend(l, v, ulSize, pResult);
}
RTS_HANDLE IecVarAccAppendVar(RTS_HANDLE hList, const char* pszName, RTS_UI32 ulSize, RTS_UI32 ulUserData,
                              RTS_RESULT* pResult) {
  return IecVarAccAppendVar3(hList, pszName, ulSize, ulUserData, 1, pResult);
}
RTS_HANDLE IecVarAccAppendVar2(RTS_HANDLE hList, RTS_HANDLE hItf, RTS_UI32 hNode, RTS_UI32 ulOffset, RTS_UI32 ulSize,
                               RTS_UI32 ulUserData, RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  if (l == nullptr || hItf == RTS_INVALID_HANDLE || hNode == RTS_IEC_INVALID_HANDLE)
    return Fail(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  VarAccListVar* v = NewVar(1, ulUserData, pResult);
  if (v == nullptr) return RTS_INVALID_HANDLE;
  v->v.hItf = hItf;
  v->v.hNode = hNode;
  v->v.info.ulOffset = ulOffset;
  return FinishAppend(l, v, ulSize, pResult);
}

RTS_RESULT IecVarAccRemoveVar(RTS_HANDLE hList, RTS_HANDLE hVar) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  VarAccListVar* v = l != nullptr ? FindVar(l, hVar) : nullptr;
  if (v == nullptr) return ERR_PARAMETER;
  VarAccListVar* pPrev = nullptr;
  for (VarAccListVar* p = l->pFirst; p != v; p = p->pNext) pPrev = p;
  if (pPrev != nullptr) pPrev->pNext = v->pNext;
  else l->pFirst = v->pNext;
  if (l->pLast == v) l->pLast = pPrev;
  if (v->usBuffer) {
    SysMemFreeData(VARACC_COMPONENT_NAME, v->pCopy);
    l->ulCopyBytes -= l->ulCopyBytes >= v->v.ulSize ? v->v.ulSize : l->ulCopyBytes;
  }
  RTS_RESULT r = IecVarAccRemoveVariable(v->v.hItf, v->v.hNode);
  GiveBlock(v);
  if (r == ERR_OK && l->ulCount > 0) l->ulCount--;
  return r;
}

RTS_RESULT IecVarAccDeleteVarList(RTS_HANDLE hList) {
  if (hList == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  if (l == nullptr) return ERR_PARAMETER;
  while (l->pFirst != nullptr) IecVarAccRemoveVar(l, l->pFirst);
  for (VarAccList** pp = &s_pLists; *pp != nullptr; pp = &(*pp)->pNext)
    if (*pp == l) {
      *pp = l->pNext;
      break;
    }
  GiveBlock(l);
  return ERR_OK;
}

RTS_RESULT IecVarAccDeleteVarLists(RTS_UI32 ulChannelId) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  for (bool bFound = true; bFound;) {
    bFound = false;
    for (VarAccList* l = s_pLists; l != nullptr; l = l->pNext)
      if (VarAccSameChannel(l->ulOwner, ulChannelId)) {
        IecVarAccDeleteVarList(l);
        bFound = true;
        break;
      }
  }
  return ERR_OK;
}

RTS_RESULT IecVarAccDeleteAllLists(void) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  while (s_pLists != nullptr) IecVarAccDeleteVarList(s_pLists);
  return ERR_OK;
}

RTS_HANDLE IecVarAccGetFirstVar(RTS_HANDLE hList, RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  if (l == nullptr) return Fail(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  if (l->ulCount == 0) return Fail(pResult, ERR_NO_OBJECT, RTS_INVALID_HANDLE);
  if (l->pFirst == nullptr) return Fail(pResult, ERR_FAILED, RTS_INVALID_HANDLE);
  return Fail<RTS_HANDLE>(pResult, ERR_OK, l->pFirst);
}
RTS_HANDLE IecVarAccGetNextVar(RTS_HANDLE hList, RTS_HANDLE hVar, RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccList* l = FindList(hList);
  VarAccListVar* v = l != nullptr ? FindVar(l, hVar) : nullptr;
  if (v == nullptr) return Fail(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  if (v->pNext == nullptr) return Fail(pResult, ERR_END_OF_OBJECT, RTS_INVALID_HANDLE);
  return Fail<RTS_HANDLE>(pResult, ERR_OK, v->pNext);
}

RTS_RESULT IecVarAccInvalidateVar(RTS_HANDLE, RTS_HANDLE hVar) {
  VarAccGuard s(VARACC_LOCK_SYMBOLS);
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccListVar* v = FindVar(nullptr, hVar);
  if (v == nullptr) return ERR_PARAMETER;
  v->v.hItf = RTS_INVALID_HANDLE;
  v->v.hNode = RTS_IEC_INVALID_HANDLE;
  return ERR_OK;
}

static void InvalidateVarsOf(VarAccItf* r) {
  VarAccGuard s(VARACC_LOCK_SYMBOLS);
  VarAccGuard g(VARACC_LOCK_LISTS);
  for (VarAccList* l = s_pLists; l != nullptr; l = l->pNext)
    for (VarAccListVar* v = l->pFirst; v != nullptr; v = v->pNext)
      if (v->v.hItf == r) v->v.hItf = RTS_INVALID_HANDLE;
}

static void iecvaraccinvalidatenode(iecvaraccinvalidatenode_struct* p) {
  p->ulReturn = ERR_PARAMETER;
  if (p->hNode == RTS_IEC_INVALID_HANDLE) return;
  VarAccGuard s(VARACC_LOCK_SYMBOLS);
  VarAccGuard g(VARACC_LOCK_LISTS);
  for (VarAccList* l = s_pLists; l != nullptr; l = l->pNext)
    for (VarAccListVar* v = l->pFirst; v != nullptr; v = v->pNext)
      if (v->v.hNode == p->hNode) {
        p->ulReturn = static_cast<RTS_UI32>(IecVarAccInvalidateVar(l, v));
        return;
      }
}

/* ---- reading and writing one variable ------------------------------------ */

RTS_UI32 VarAccReadCore(IecVarAccVar* v, void* pBuffer, RTS_UI32 ulSize, RTS_UI32* pulState, int bSwap,
                        RTS_RESULT* pResult) {
  if (pBuffer == nullptr) return Fail<RTS_UI32>(pResult, ERR_PARAMETER, 0);
  if (v->hItf == RTS_INVALID_HANDLE || v->hNode == RTS_IEC_INVALID_HANDLE)
    return Fail<RTS_UI32>(pResult, ERR_INVALID_HANDLE, 0);
  if (ulSize == 0) return Fail<RTS_UI32>(pResult, ERR_PARAMETER, 0);
  if (ulSize == 0xFFFFFFFF) {
    ulSize = SizeOf(v, nullptr);
    if (ulSize == 0) return Fail<RTS_UI32>(pResult, ERR_FAILED, 0);
  } else if (ulSize > v->ulSize) {
    ulSize = v->ulSize;
  }
  RTS_RESULT r = ERR_OK;
  RTS_UI32 n = IecVarAccGetValue3(v->hItf, v->hNode, &v->info, pBuffer, ulSize, &r);
  if (r == ERR_OK) {
    RTS_RESULT rs = IecVarAccSwap3(v->hItf, v->hNode, &v->info, pBuffer, n, bSwap, nullptr);
    if (rs == ERR_NOTIMPLEMENTED) IecVarAccSwap(v->hItf, v->hNode, pBuffer, n, bSwap, nullptr);
  }
  if (pulState != nullptr) *pulState = r == ERR_OK ? 0 : r == ERR_WRITE_PROTECTED ? 3 : r == 257 ? 1 : 2;
  Set(pResult, r);
  return r == ERR_OK ? n : 0;
}

RTS_UI32 IecVarAccReadVar(RTS_HANDLE hVar, void* pBuffer, RTS_UI32 ulSize, RTS_UI32* pulState, int bSwap,
                          RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccListVar* v = FindVar(nullptr, hVar);
  if (v == nullptr) return Fail<RTS_UI32>(pResult, ERR_NO_OBJECT, 0);
  return VarAccReadCore(&v->v, pBuffer, ulSize, pulState, bSwap, pResult);
}

// Writing variables is the application manager's operation: its
// listeners are asked with its class, as for the monitoring service.
static bool WritesDisabled(void) {
  int bDisabled = 0;
  if (pICM == nullptr || pICM->ICMIsOperationDisabled(VARACC_OPERATION_WRITE, CMPID_CmpApp, &bDisabled) != ERR_OK)
    return false;
  return bDisabled != 0;
}

RTS_RESULT VarAccWriteCore(IecVarAccVar* v, void* pValue, RTS_UI32 ulSize, int bSwap, RTS_RESULT* pResult) {
  if (pValue == nullptr) return Fail(pResult, ERR_PARAMETER, ERR_PARAMETER);
  if (v->hItf == RTS_INVALID_HANDLE || v->hNode == RTS_IEC_INVALID_HANDLE)
    return Fail(pResult, ERR_INVALID_HANDLE, ERR_INVALID_HANDLE);
  if (WritesDisabled()) return Fail(pResult, ERR_WRITE_PROTECTED, ERR_WRITE_PROTECTED);
  RTS_RESULT r = ERR_OK;
  RTS_UI32 ulVarSize = SizeOf(v, &r);
  if (ulVarSize == 0 || r != ERR_OK) return Fail(pResult, ERR_FAILED, ERR_FAILED);
  if (ulSize == 0 || ulSize != ulVarSize) return Fail(pResult, ERR_BUFFERSIZE, ERR_BUFFERSIZE);
  r = IecVarAccSwap3(v->hItf, v->hNode, &v->info, pValue, ulSize, bSwap, nullptr);
  if (r == ERR_NOTIMPLEMENTED) r = IecVarAccSwap(v->hItf, v->hNode, pValue, ulSize, bSwap, nullptr);
  if (r != ERR_OK) return Fail(pResult, r, r);
  RTS_RESULT rSet = ERR_OK;
  r = IecVarAccSetValue3(v->hItf, v->hNode, &v->info, pValue, ulSize, &rSet);
  if (r == ERR_OK) r = rSet;
  Set(pResult, r);
  return r;
}

RTS_RESULT IecVarAccWriteVar(RTS_HANDLE hVar, void* pValue, RTS_UI32 ulSize, int bSwap, RTS_RESULT* pResult) {
  VarAccGuard g(VARACC_LOCK_LISTS);
  VarAccListVar* v = FindVar(nullptr, hVar);
  if (v == nullptr) return Fail(pResult, ERR_PARAMETER, ERR_PARAMETER);
  return VarAccWriteCore(&v->v, pValue, ulSize, bSwap, pResult);
}

/* ---- optimised variable list ------------------------------------------------ */

static void LogError(RTS_RESULT iError, int iInfo, const char* psz) {
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_CmpIecVarAccess, LOG_ERROR, iError, iInfo, psz);
}

RTS_RESULT IecVarAccessOptVarListParserInit(OptVarListParser* p, const char* pszText) {
  if (p == nullptr || pszText == nullptr) return ERR_PARAMETER;
  p->ulActive = 1;
  p->pszText = pszText;
  p->ulLen = static_cast<RTS_UI32>(strlen(pszText));
  p->aulPrefix[0] = 0;
  p->ulDepth = 1;
  p->ulPos = 0;
  return ERR_OK;
}

// Logs why the text cannot be read on and ends the parse.
static IecVarAccVar* StopParse(OptVarListParser* p, RTS_RESULT iError, int iInfo, const char* psz) {
  LogError(iError, iInfo, psz);
  p->ulPos = p->ulLen;
  return nullptr;
}

static bool Delimiter(char c) { return c == '{' || c == ';' || c == '}' || c == '#'; }

IecVarAccVar* IecVarAccessOptVarListParserGetNext(OptVarListParser* p) {
  if (p == nullptr || !p->ulActive) return nullptr;
  RTS_UI32 ulPrefix = p->aulPrefix[p->ulDepth - 1];
  bool bSkip = true;
  RTS_UI32 i = p->ulPos;
  const char* t = p->pszText;
  while (i < p->ulLen) {
    char c = t[i];
    if (c == '}' || c == ';') {
      if (p->ulDepth < 2) return StopParse(p, ERR_FAILED, 1, "Invalid optimized variable request");
      p->ulDepth--;
      ulPrefix = p->aulPrefix[p->ulDepth - 1];
      if (c == ';') bSkip = false;
      i++;
      continue;
    }
    if (bSkip) i++;
    bSkip = true;
    RTS_UI32 ulStart = i;
    while (i < p->ulLen && !Delimiter(t[i])) i++;
    RTS_UI32 ulName = i - ulStart;
    if (ulName >= OPTVAR_NAME_LEN) return StopParse(p, ERR_NOBUFFER, 2, "Too few memory to parse optimized variable request");
    // The prefix never passes the buffer: a longer name is cut, and a
    // variable with a cut name is not looked up.
    RTS_UI32 ulCopy = ulName < OPTVAR_NAME_LEN - 1 - ulPrefix ? ulName : OPTVAR_NAME_LEN - 1 - ulPrefix;
    memcpy(p->szName + ulPrefix, t + ulStart, ulCopy);
    RTS_UI32 ulEnd = ulPrefix + ulCopy;
    p->szName[ulEnd] = 0;
    IecVarAccVar* pEntry = nullptr;
    if (i < p->ulLen && t[i] == '#') {
      RTS_UI32 ulDigits = ++i;
      while (i < p->ulLen && !Delimiter(t[i])) i++;
      if (i - ulDigits >= OPTVAR_NAME_LEN)
        return StopParse(p, ERR_NOBUFFER, 2, "Too few memory to parse optimized variable request");
      char szHex[OPTVAR_NAME_LEN];
      memcpy(szHex, t + ulDigits, i - ulDigits);
      szHex[i - ulDigits] = 0;
      pEntry = &p->entry;
      RTS_UI32 ulUserData = static_cast<RTS_UI32>(strtoul(szHex, nullptr, 16));
      // A full name that did not fit the buffer is not looked up.
      VarAccLookUp(pEntry, ulPrefix + ulName > OPTVAR_NAME_LEN - 2 ? nullptr : p->szName, ulUserData);
      if (pEntry->lookupResult == ERR_PARAMETER) pEntry->lookupResult = ERR_NOBUFFER;
    } else if (ulEnd + 1 >= OPTVAR_NAME_LEN) {
      return StopParse(p, ERR_NOBUFFER, 2, "Too few memory to parse optimized variable request");
    }
    if (ulEnd + 1 < OPTVAR_NAME_LEN) {
      p->szName[ulEnd++] = '.';
      p->szName[ulEnd] = 0;
    }
    if (p->ulDepth >= OPTVAR_MAX_DEPTH) return StopParse(p, ERR_FAILED, 3, "Optimized varlist request too nested");
    p->aulPrefix[p->ulDepth++] = ulEnd;
    ulPrefix = ulEnd;
    if (pEntry != nullptr) {
      p->ulPos = i;
      return pEntry;
    }
  }
  p->ulPos = i;
  return nullptr;
}

/* ---- hooks ------------------------------------------------------------------ */

ICmpBinTagUtil* VarAccBinTag(void) { return pICmpBinTagUtil; }
ICmpApp* VarAccApp(void) { return pICmpApp; }
ICmpSrv* VarAccSrv(void) { return pICmpSrv; }
RTS_I32 VarAccConsistencyEnabled(void) { return s_iConsistencyEnable; }
RTS_I32 VarAccConsistencyTimeout(void) { return s_iConsistencyTimeout; }

static void CBCloseChannel(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->ulEvent != EVT_ChannelClosed ||
      pEventParam->usParamVersion != EVTVERSION_ChannelClosed)
    return;
  const auto* p = static_cast<const EVTPARAM_CmpChannelServer_ChannelClosed*>(pEventParam->pParamData.get());
  if (p != nullptr) IecVarAccDeleteVarLists(p->ulChannelHandle);
}

static RTS_HANDLE CreatePool(RTS_SIZE ulBlock, RTS_SIZE ulMem, void* pMem) {
  if (pICmpMemPool == nullptr) return RTS_INVALID_HANDLE;
  return pICmpMemPool->IMemPoolCreateStatic(ulBlock, ulMem, pMem, nullptr);
}

static void HookInit(void) {
  if (s_hItfPool == RTS_INVALID_HANDLE) s_hItfPool = CreatePool(sizeof(VarAccItf), sizeof(s_ItfPoolMemory), s_ItfPoolMemory);
  if (s_hListPool == RTS_INVALID_HANDLE)
    s_hListPool = CreatePool(sizeof(VarAccList), sizeof(s_ListPoolMemory), s_ListPoolMemory);
  if (s_hVarPool == RTS_INVALID_HANDLE)
    s_hVarPool = CreatePool(sizeof(VarAccListVar), sizeof(s_VarPoolMemory), s_VarPoolMemory);
  if (s_pSymbols == nullptr) s_pSymbols = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
  if (s_pRegLock == nullptr) s_pRegLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
  if (s_pListLock == nullptr) s_pListLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
}

static void HookInit2(void) {
  if (pICmpSettings != nullptr) {
    pICmpSettings->ISettgGetIntValue(VARACC_SETTINGS_SECTION, VARACC_KEY_CONSISTENCY_ENABLE, &s_iConsistencyEnable, 0, 0);
    pICmpSettings->ISettgGetIntValue(VARACC_SETTINGS_SECTION, VARACC_KEY_CONSISTENCY_TIMEOUT, &s_iConsistencyTimeout,
                                     VARACC_CONSISTENCY_TIMEOUT_DEFAULT, 0);
    pICmpSettings->ISettgGetIntValue(VARACC_SETTINGS_SECTION, VARACC_KEY_MAX_LISTS, &s_iMaxLists,
                                     VARACC_MAX_LISTS_DEFAULT, 0);
    pICmpSettings->ISettgGetIntValue(VARACC_SETTINGS_SECTION, VARACC_KEY_MAX_VARS, &s_iMaxVars,
                                     VARACC_MAX_VARS_DEFAULT, 0);
    pICmpSettings->ISettgGetIntValue(VARACC_SETTINGS_SECTION, VARACC_KEY_MAX_COPY_BYTES, &s_iMaxCopyBytes,
                                     VARACC_MAX_COPY_BYTES_DEFAULT, 0);
  }
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_VARACCESS, IecVarAccessServiceHandler);
}

static void HookInit3(void) {
  if (pICmpEventMgr == nullptr) return;
  s_hEvtChannelClosed = pICmpEventMgr->IEventOpen(EVT_ChannelClosed, CMPID_CmpChannelServer, nullptr);
  if (s_hEvtChannelClosed != RTS_INVALID_HANDLE)
    pICmpEventMgr->IEventRegisterCallbackFunction(s_hEvtChannelClosed, CBCloseChannel, 0);
}

static void HookExit3(void) {
  if (s_hEvtChannelClosed != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) {
    pICmpEventMgr->IEventUnregisterCallbackFunction(s_hEvtChannelClosed, CBCloseChannel);
    pICmpEventMgr->IEventClose(s_hEvtChannelClosed);
  }
  s_hEvtChannelClosed = RTS_INVALID_HANDLE;
}

static void DeleteSem(ISysSem*& p) {
  if (p != nullptr) p->ISysSemDelete();
  p = nullptr;
}
static void DeletePool(RTS_HANDLE& h) {
  if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolDelete(h, VARACC_COMPONENT_NAME);
  h = RTS_INVALID_HANDLE;
}

// Lists go with their pools, without calls into configurations whose
// code may be gone by now.
static void HookExit(void) {
  for (VarAccList* l = s_pLists; l != nullptr; l = l->pNext)
    for (VarAccListVar* v = l->pFirst; v != nullptr; v = v->pNext)
      if (v->usBuffer) SysMemFreeData(VARACC_COMPONENT_NAME, v->pCopy);
  s_pLists = nullptr;
  s_pItfs = nullptr;
  DeletePool(s_hVarPool);
  DeletePool(s_hListPool);
  DeletePool(s_hItfPool);
  DeleteSem(s_pListLock);
  DeleteSem(s_pRegLock);
  DeleteSem(s_pSymbols);
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      HookInit();
      break;
    case CH_INIT2:
      HookInit2();
      break;
    case CH_INIT3:
      HookInit3();
      break;
    case CH_EXIT3:
      HookExit3();
      break;
    case CH_EXIT2:
      if (pICmpSrv != nullptr) pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_VARACCESS, IecVarAccessServiceHandler);
      break;
    case CH_EXIT:
      HookExit();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPIECVARACCESS_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPIECVARACCESS_IMPORTS);
  s_pSymbols = s_pRegLock = s_pListLock = nullptr;
  s_hItfPool = s_hListPool = s_hVarPool = RTS_INVALID_HANDLE;
  s_pItfs = nullptr;
  s_pLists = nullptr;
  s_ulChangeTs = 0;
  s_iConsistencyEnable = 0;
  s_iConsistencyTimeout = VARACC_CONSISTENCY_TIMEOUT_DEFAULT;
  s_hEvtChannelClosed = RTS_INVALID_HANDLE;
}

CMP_EXPORTS(CMPIECVARACCESS_EXPORTS)
CMP_WRAPPER_CLASS(CCmpIecVarAccess, ICmpIecVarAccess3, ITFID_ICmpIecVarAccess3, CMPIECVARACCESS_API)
CMP_SINGLETON(CCmpIecVarAccess, ICmpIecVarAccess3, CLASSID_CCmpIecVarAccess)
CMP_VERSION(CMP_VERSION_CmpIecVarAccess)
CMP_ENTRY_WITH(CmpIecVarAccess, CMPID_CmpIecVarAccess, CLASSID_CCmpIecVarAccess, EntryInit)
