// The I/O manager.
//
// The registry is the used list of the driver pool, in registration
// order; changes and the walks of updates and the watchdog trigger hold
// the pool's recursive lock. The per-cycle look-up walks it without the
// lock: records are only appended, and the walk makes no layer call, so
// no task switch can meet it half way. The parameter list is the used
// list of the parameter pool under that pool's lock, which re-applying
// the list takes again.
#include "CmpIoMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "CM.h"
#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "IoMgrIec.h"
#include "IoMgrParFile.h"
#include "IoMgrService.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysInternalLib.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTask.h"
#include "SysTime.h"

// Keeps the registry of I/O drivers and passes configuration, mapping, cyclic copies, bus cycles,
// watchdog triggers and parameter access on to them. The IEC externals near the end unpack a
// parameter struct and call the IoMgr function of the same purpose; the hook function builds and
// tears down the pools, events and watchdog task that those functions share. A connector names its
// driver by a 32-bit handle, which FindDriverEntry turns into a registry record holding the driver
// interface, its properties and its busy bits. A configuration update stores the connector list
// for later look-ups, and a mapping update writes the group sizes by which the cyclic calls step
// through a task map. Pools must exist before a driver can register, and settings must be read
// before stored parameters are restored.
CMP_CM_STATICS

#define CMPIOMGR_IMPORTS(I) \
  I(CM)                     \
  I(CmpApp)                 \
  I(CmpEventMgr)            \
  I(CmpLog)                 \
  I(CmpMemPool)             \
  I(CmpSettings)            \
  I(SysCpuHandling)         \
  I(SysFile)                \
  I(SysInternalLib)         \
  I(SysMem)                 \
  I(SysTime)
CMP_IMPORT_POINTERS(CMPIOMGR_IMPORTS)

// How long an unregistration waits for calls still inside the driver.
#define IOMGR_UNREGISTER_WAIT_MS 1000

static_assert(IOMGR_DRIVER_POOL_LEN >= MEM_GET_STATIC_LEN(5, sizeof(IoMgrDriverEntry)), "five registry records");
// Both pools can still grow through IMemPoolExtendDynamic; these checks fix how many records fit
// before that is needed.
static_assert(IOMGR_PARAMETER_POOL_LEN >= MEM_GET_STATIC_LEN(10, sizeof(IoMgrParameterEntry)), "ten parameters");

// CreatePools hands this storage to the pool component, so it must stay in place for as long as
// the pool handles are in use.
alignas(8) static RTS_UI8 s_DriverPoolMemory[IOMGR_DRIVER_POOL_LEN];
alignas(8) static RTS_UI8 s_ParameterPoolMemory[IOMGR_PARAMETER_POOL_LEN];
// An invalid handle means the pool does not exist yet. CreatePools tests for it, so calling that
// function again does not build a pool twice.
static RTS_HANDLE s_hDriverPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hParameterPool = RTS_INVALID_HANDLE;

// Both switches come from the settings in HookInit2. Zero, also the value when there is no
// settings component, means maps are sorted and parameters are not stored.
static RTS_I32 s_bDisableSorting = 0;
static RTS_I32 s_bStoreParameters = 0;
// Points into the configuration application's own data; nothing is copied. Apart from the reset in
// EntryInit only StoreAndUpdate changes the pair, so pointer and count must be changed together
// there.
static IoConfigConnector* s_pConnectorList = nullptr;
static int s_nConnectors = 0;
// Name of the application that owns the I/O configuration. An empty string means there is no
// owner, and then an application of whatever name may take it.
static char s_szConfigApplication[IOMGR_CONFIG_APP_LEN];
// While this is invalid the communication cycle hook triggers the watchdogs; while it is valid the
// task does so alone.
static RTS_HANDLE s_hWatchdogTask = RTS_INVALID_HANDLE;
// Volatile because SetUpWatchdog changes it while the watchdog task reads it again on each turn of
// its loop.
static volatile RTS_UI32 s_ulWatchdogSleepMs = IOMGR_WATCHDOG_SLEEP_MS;
// Events of the application component, opened with a callback at CH_INIT3 and closed at CH_EXIT3.
static RTS_HANDLE s_hEvtPrepareStart = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtStopDone = RTS_INVALID_HANDLE;

// The order matters only in that s_ahEvents holds the handle of each id at the same index.
static const RTS_UI32 s_aulEventIds[] = {EVT_PrepareUpdateConfiguration, EVT_DoneUpdateConfiguration,
                                         EVT_ConfigAppStarted,           EVT_ConfigAppStopped,
                                         EVT_PrepareUpdateMapping,       EVT_DoneUpdateMapping};
#define IOMGR_NUM_OF_EVENTS (sizeof(s_aulEventIds) / sizeof(s_aulEventIds[0]))
// Filled in HookInit2 and invalidated at CH_EXIT2. Posting checks the entry, so an event that
// could not be created is left out without an error.
static RTS_HANDLE s_ahEvents[IOMGR_NUM_OF_EVENTS];

/* ---- helpers ------------------------------------------------------------ */

static void* DataOf(RTS_BCB* b) { return reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB); }
// Gives null for a pool that does not exist, so a walk over it makes no turn and needs no check of
// its own.
static RTS_BCB* FirstOf(RTS_HANDLE hPool) {
  return hPool != RTS_INVALID_HANDLE ? static_cast<RTS_PCB*>(hPool)->pUsed.get() : nullptr;
}
// Lets a single return statement deliver both the value and the optional result code; pResult may
// be null.
template <class T>
static T ResultValue(RTS_RESULT* pResult, RTS_RESULT r, T v) {
  if (pResult != nullptr) *pResult = r;
  return v;
}

// The handle alone is not enough: locking goes through the pool interface, which may not have been
// imported.
static bool PoolReady(RTS_HANDLE h) { return h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr; }
// Does nothing without a pool. Unlock makes the same test, so the pair stays balanced.
static void Lock(RTS_HANDLE h) {
  if (PoolReady(h)) pICmpMemPool->IMemPoolLock(h);
}
static void Unlock(RTS_HANDLE h) {
  if (PoolReady(h)) pICmpMemPool->IMemPoolUnlock(h);
}

// The handle is the driver's address in 32 bits, widened through uintptr_t so that it also
// converts where pointers are longer. Handle 0 becomes a null pointer, so callers that use the
// result directly check HasDriver first.
static IBase* DriverOf(const IoConfigConnector* pConnector) {
  return reinterpret_cast<IBase*>(static_cast<uintptr_t>(pConnector->hIoDrv));
}
// Two handle values stand for "no driver": 0 and 0xFFFFFFFF. Neither may be followed as a pointer.
static bool HasDriver(const IoConfigConnector* pConnector) {
  return pConnector != nullptr && pConnector->hIoDrv != 0 && pConnector->hIoDrv != 0xFFFFFFFFu;
}

// True only for the caller that changed the bit from 0 to 1. This is what makes a busy bit a
// try-lock: the one who gets true must reset it later.
static bool TestAndSet(RTS_UI32* pul, int iBit) {
  if (pISysCpuHandling != nullptr) return pISysCpuHandling->ISysCpuTestAndSet(pul, iBit) == ERR_OK;
  // The old value decides. With the word at 1, asking for bit 0 finds it set and gives false;
  // asking for bit 1 gives true and leaves the word at 3.
  return (__atomic_fetch_or(pul, 1u << iBit, __ATOMIC_SEQ_CST) & (1u << iBit)) == 0;
}
static void TestAndReset(RTS_UI32* pul, int iBit) {
  if (pISysCpuHandling != nullptr)
    pISysCpuHandling->ISysCpuTestAndReset(pul, iBit);
  else
    __atomic_fetch_and(pul, ~(1u << iBit), __ATOMIC_SEQ_CST);
}
// A snapshot only: another task may change the bit right after. Taking a bit needs TestAndSet.
static bool BitSet(const RTS_UI32* pul, int iBit) { return (__atomic_load_n(pul, __ATOMIC_SEQ_CST) >> iBit) & 1u; }

// Finds the handle by event id. With no event manager or an invalid handle nothing is posted, and
// the caller is not told.
static void Post(RTS_UI32 ulEventId, RTS_UI16 usParamId, void* pRecord) {
  for (size_t i = 0; i < IOMGR_NUM_OF_EVENTS; i++)
    if (s_aulEventIds[i] == ulEventId && s_ahEvents[i] != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr)
      pICmpEventMgr->IEventPost2(s_ahEvents[i], usParamId, EVTVERSION_CmpIoMgr, pRecord);
}

// Takes exactly one string argument for the format, so a message with nothing to insert still
// carries a %s and passes an empty string.
static void Log(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, const char* pszArg) {
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_CmpIoMgr, iClass, iError, iInfo, pszFormat, pszArg);
}

/* ---- registry ------------------------------------------------------------- */

static void CreatePools(void) {
  // Without the pool component the handles stay invalid, and the functions that need a pool report
  // that through PoolReady.
  if (pICmpMemPool == nullptr) return;
  // Called at CH_INIT and again from each registration, so a driver that registers before the hook
  // has run still finds a pool.
  if (s_hDriverPool == RTS_INVALID_HANDLE)
    s_hDriverPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(IoMgrDriverEntry), sizeof(s_DriverPoolMemory),
                                                       s_DriverPoolMemory, nullptr);
  if (s_hParameterPool == RTS_INVALID_HANDLE)
    s_hParameterPool = pICmpMemPool->IMemPoolCreateStatic(sizeof(IoMgrParameterEntry), sizeof(s_ParameterPoolMemory),
                                                          s_ParameterPoolMemory, nullptr);
}

// The object's base interface: the identity of a driver, whichever of its
// interfaces it was registered or named by.
static IBase* BaseOf(IBase* pIBase) {
  // Null in gives null out, so a failed query and a missing object look the same to the comparison
  // in FindDriverEntry.
  if (pIBase == nullptr) return nullptr;
  auto* p = static_cast<IBase*>(pIBase->QueryInterface(pIBase, ITFID_IBase, nullptr));
  // The query added a reference, which is given back at once. The returned pointer is borrowed and
  // serves here for comparing identities.
  if (p != nullptr) p->Release(p);
  return p;
}

// Looks a driver up in two passes, first by the exact pointer and then by object identity. It
// takes no lock itself; callers that change the list hold the lock around it. The record stays
// valid only while the driver is registered.
IoMgrDriverEntry* FindDriverEntry(IBase* pIBase, RTS_RESULT* pResult) {
  // A missing registry is reported as ERR_FAILED, an unknown driver as ERR_NO_OBJECT further down.
  if (!PoolReady(s_hDriverPool)) return ResultValue<IoMgrDriverEntry*>(pResult, ERR_FAILED, nullptr);
  for (RTS_BCB* b = FirstOf(s_hDriverPool); b != nullptr; b = b->pNext.get()) {
    IoMgrDriverEntry* e = static_cast<IoMgrDriverEntry*>(DataOf(b));
    // Comparing pointers needs no call into a driver, so the common case in the I/O cycle is
    // settled here.
    if (e->pIBase.get() == pIBase) return ResultValue(pResult, ERR_OK, e);
  }
  // A driver may name its connectors by its base interface while it was
  // registered by another of its interfaces: the same object all the same.
  for (RTS_BCB* b = pIBase != nullptr ? FirstOf(s_hDriverPool) : nullptr; b != nullptr; b = b->pNext.get()) {
    IoMgrDriverEntry* e = static_cast<IoMgrDriverEntry*>(DataOf(b));
    // Drivers flagged as IEC drivers are found by their registered pointer only; BaseOf is not
    // called on them.
    if (e->bIecDriver == 0 && BaseOf(e->pIBase.get()) == pIBase) return ResultValue(pResult, ERR_OK, e);
  }
  // A null pIBase ends here too: registration refuses null, so the first pass cannot match it, and
  // the second pass is skipped for it.
  return ResultValue<IoMgrDriverEntry*>(pResult, ERR_NO_OBJECT, nullptr);
}

RTS_HANDLE IoMgrRegisterInstance(IBase* pIBase, RTS_RESULT* pResult) {
  // Registers the object as a C driver, since the flag for IEC drivers is 0.
  return IoMgrRegisterInstance2(pIBase, 0, pResult);
}

// Takes a free block, fills it completely and only then appends it to the used list. An object
// registered twice gets two records, and look-ups return the earlier one.
RTS_HANDLE IoMgrRegisterInstance2(IBase* pIBase, int bIecDriver, RTS_RESULT* pResult) {
  if (pIBase == nullptr) return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  CreatePools();
  if (!PoolReady(s_hDriverPool)) return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  Lock(s_hDriverPool);
  // A block from IMemPoolGetBlock is not on the used list yet, so walks of the registry cannot
  // meet it half filled.
  auto* e = static_cast<IoMgrDriverEntry*>(pICmpMemPool->IMemPoolGetBlock(s_hDriverPool, nullptr));
  // When no free block is left the pool is extended and asked once more; only if that fails too is
  // the registration refused.
  if (e == nullptr && pICmpMemPool->IMemPoolExtendDynamic(s_hDriverPool, IOMGR_COMPONENT_NAME, 1) == ERR_OK)
    e = static_cast<IoMgrDriverEntry*>(pICmpMemPool->IMemPoolGetBlock(s_hDriverPool, nullptr));
  if (e == nullptr) {
    Unlock(s_hDriverPool);
    return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  // A reused block still holds the data of its last driver. Clearing it resets the busy bits,
  // properties, watchdog pointer and last trigger time.
  memset(static_cast<void*>(e), 0, sizeof(*e));
  // An object outside 32-bit memory cannot be named by a connector.
  if (!e->pIBase.set(pIBase)) {
    // The record was never appended, so giving the block back is all the undoing there is.
    pICmpMemPool->IMemPoolPutBlock(e);
    Unlock(s_hDriverPool);
    return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  }
  // The object need not offer ICmpIoDrv. Its record then keeps a null pIIoDrv, and updates and
  // cyclic calls pass it by.
  auto* pDrv = static_cast<ICmpIoDrv*>(pIBase->QueryInterface(pIBase, ITFID_ICmpIoDrv, nullptr));
  if (pDrv != nullptr) {
    e->pIIoDrv.set(pDrv);
    pIBase->Release(pIBase);  // the registry holds no reference of its own
  }
  // Reduced to 0 or 1, because NextDriver hands the stored value back to its callers.
  e->bIecDriver = bIecDriver != 0 ? 1 : 0;
  // The semaphore may be missing. Its users check for null, and EnterDriver then skips a group
  // instead of waiting for a bus cycle.
  if (s_pfCMCreateInstance != nullptr) e->pSem.set(SysSemCreateObject(s_pfCMCreateInstance, nullptr));
  // Must stay the last step on the record: FindDriverEntry walks the list without the lock and may
  // read the record as soon as it is linked.
  pICmpMemPool->IMemPoolAppendUsedBlock(e);
  Unlock(s_hDriverPool);
  // The handle is the address of the record itself, so it ends with the registration.
  return ResultValue<RTS_HANDLE>(pResult, ERR_OK, e);
}

// Takes the record off the list first, then waits for running calls, then frees it. The order
// matters: once off the list the record cannot be found by a new caller, so the busy bits can only
// run empty.
RTS_RESULT IoMgrUnregisterInstance(IBase* pIBase) {
  if (pIBase == nullptr || !PoolReady(s_hDriverPool)) return ERR_PARAMETER;
  Lock(s_hDriverPool);
  IoMgrDriverEntry* e = FindDriverEntry(pIBase, nullptr);
  if (e == nullptr) {
    Unlock(s_hDriverPool);
    return ERR_PARAMETER;
  }
  pICmpMemPool->IMemPoolRemoveUsedBlock(e);
  // The lock is released before the wait, so a task still inside the driver can use the registry
  // and finish.
  Unlock(s_hDriverPool);
  // A task may still be inside the driver with the record in hand: the
  // block goes back only once no call holds it. One that never lets go
  // keeps its block, rather than have it handed out again under it.
  for (int i = 0; i < IOMGR_UNREGISTER_WAIT_MS && (__atomic_load_n(&e->ulBusy, __ATOMIC_SEQ_CST) & 0x7u) != 0; i++)
    SysTaskWaitSleep(RTS_INVALID_HANDLE, 1);
  // The mask 0x7 covers bits 0 to 2. The result is still ERR_OK, as the driver is already off the
  // list; its semaphore is kept along with the block.
  if ((__atomic_load_n(&e->ulBusy, __ATOMIC_SEQ_CST) & 0x7u) != 0) return ERR_OK;
  // Deleted before the block goes back, because the pointer to it lives in that block.
  if (e->pSem.get() != nullptr) e->pSem->ISysSemDelete();
  pICmpMemPool->IMemPoolPutBlock(e);
  return ERR_OK;
}

// The record after pPrev (the first for null) under the lock.
static IBase* NextDriver(IBase* pPrev, bool bFirst, int* pbIecDriver, RTS_RESULT* pResult) {
  // Serves both the first and the next look-up: bFirst says whether the walk starts out as if the
  // previous driver had been passed already.
  if (!PoolReady(s_hDriverPool)) return ResultValue<IBase*>(pResult, ERR_FAILED, nullptr);
  IBase* pFound = nullptr;
  Lock(s_hDriverPool);
  // For a list A, B with pPrev A, bSeen turns true at A and B is returned on the following turn.
  // With pPrev B, or a driver not in the list, the walk runs out and the result is ERR_NO_OBJECT.
  bool bSeen = bFirst;
  for (RTS_BCB* b = FirstOf(s_hDriverPool); b != nullptr; b = b->pNext.get()) {
    IoMgrDriverEntry* e = static_cast<IoMgrDriverEntry*>(DataOf(b));
    if (bSeen) {
      pFound = e->pIBase.get();
      // Written only when a driver is found; otherwise the caller's variable keeps its value.
      if (pbIecDriver != nullptr) *pbIecDriver = static_cast<int>(e->bIecDriver);
      break;
    }
    bSeen = e->pIBase.get() == pPrev;
  }
  Unlock(s_hDriverPool);
  return ResultValue(pResult, pFound != nullptr ? ERR_OK : ERR_NO_OBJECT, pFound);
}

IBase* IoMgrGetFirstDriverInstance(int* pbIecDriver, RTS_RESULT* pResult) {
  return NextDriver(nullptr, true, pbIecDriver, pResult);
}

IBase* IoMgrGetNextDriverInstance(IBase* pIBasePrev, int* pbIecDriver, RTS_RESULT* pResult) {
  if (!PoolReady(s_hDriverPool)) return ResultValue<IBase*>(pResult, ERR_FAILED, nullptr);
  // A null predecessor is an error here and does not mean "start at the front"; that is what
  // IoMgrGetFirstDriverInstance is for.
  if (pIBasePrev == nullptr) return ResultValue<IBase*>(pResult, ERR_PARAMETER, nullptr);
  return NextDriver(pIBasePrev, false, pbIecDriver, pResult);
}

RTS_RESULT IoMgrSetDriverProperties(IBase* pIBase, RTS_UI32 ulProperties) {
  RTS_RESULT r = ERR_OK;
  // The look-up's own result is what the caller gets, so an unknown driver and a missing registry
  // can be told apart.
  IoMgrDriverEntry* e = FindDriverEntry(pIBase, &r);
  if (e != nullptr) e->ulProperties = ulProperties;
  return r;
}

RTS_RESULT IoMgrGetDriverProperties(IBase* pIBase, RTS_UI32** ppulProperties) {
  if (ppulProperties == nullptr) return ERR_FAILED;
  RTS_RESULT r = ERR_OK;
  IoMgrDriverEntry* e = FindDriverEntry(pIBase, &r);
  // Hands out the address inside the record, not a copy. Writing through it changes the driver's
  // behaviour at once, and it must not be used after the driver is unregistered.
  if (e != nullptr) *ppulProperties = &e->ulProperties;
  return r;
}

RTS_RESULT IoMgrSetDriverProperty(IBase* pIBase, RTS_UI32 ulProperty, int bSet) {
  RTS_RESULT r = ERR_OK;
  IoMgrDriverEntry* e = FindDriverEntry(pIBase, &r);
  if (e != nullptr) {
    // ulProperty is a mask and may carry several bits; the others keep their state. With
    // properties 5 and mask 4, clearing leaves 1.
    if (bSet)
      e->ulProperties |= ulProperty;
    else
      e->ulProperties &= ~ulProperty;
  }
  return r;
}

// Accepts both arguments without looking at them and reports success.
RTS_RESULT IoMgrExceptionHandler(char*, RTS_UI32) { return ERR_OK; }

// Calls f(record, driver interface) for every record with a driver
// interface, in registration order, under the pool lock.
template <class F>
static void ForEachDriver(F f) {
  if (!PoolReady(s_hDriverPool)) return;
  // The lock is held while f runs, so a driver called from here may use the registry in the same
  // task, since the lock is recursive, while changes by other tasks wait.
  Lock(s_hDriverPool);
  // The link to the next record is read after f has returned, so f must not unregister the driver
  // it is being called for.
  for (RTS_BCB* b = FirstOf(s_hDriverPool); b != nullptr; b = b->pNext.get()) {
    IoMgrDriverEntry* e = static_cast<IoMgrDriverEntry*>(DataOf(b));
    if (e->pIIoDrv.get() != nullptr) f(e, e->pIIoDrv.get());
  }
  Unlock(s_hDriverPool);
}

/* ---- parameters (declared for the updates) ------------------------------ */

static RTS_RESULT WriteParameters(void);
static RTS_RESULT DeleteParameters(void);

/* ---- configuration application ------------------------------------------ */

RTS_RESULT CheckConfigApplication(const char* pszAppName) {
  // Without an owner each name passes, even null. With an owner only the same name does; null then
  // counts as a different application.
  if (s_szConfigApplication[0] == '\0') return ERR_OK;
  return pszAppName != nullptr && strcmp(pszAppName, s_szConfigApplication) == 0 ? ERR_OK : ERR_DUPLICATE;
}

static void ResetConfigApplication(void) {
  // Must come before the name is cleared: DeleteParameters uses the name to decide whether the
  // parameter file stays.
  if (s_szConfigApplication[0] != '\0') DeleteParameters();
  s_szConfigApplication[0] = '\0';
}

// Logs the refusal only; the caller still has to return ERR_DUPLICATE itself.
static void RefuseConfig(const char* pszAppName) {
  Log(LOG_ERROR, ERR_DUPLICATE, 3, "Io-Config not possible in <app>%s</app>", pszAppName);
}

RTS_RESULT IoMgrRegisterConfigApplication(char* pszAppName) {
  if (pszAppName == nullptr) return ERR_PARAMETER;
  // The owner may register again under its own name; only another application is turned away.
  if (CheckConfigApplication(pszAppName) != ERR_OK) {
    RefuseConfig(pszAppName);
    return ERR_DUPLICATE;
  }
  CMUtlSafeStrCpy(s_szConfigApplication, sizeof(s_szConfigApplication), pszAppName);
  return ERR_OK;
}

RTS_RESULT IoMgrUnregisterConfigApplication(char* pszAppName) {
  if (pszAppName == nullptr) return ERR_PARAMETER;
  // With no owner this check passes, so unregistering is then a harmless ERR_OK.
  if (CheckConfigApplication(pszAppName) != ERR_OK) return ERR_DUPLICATE;
  ResetConfigApplication();
  return ERR_OK;
}

RTS_RESULT IoMgrGetConfigApplication(char* pszAppName, int* piLen) {
  if (piLen == nullptr) return ERR_PARAMETER;
  if (s_szConfigApplication[0] == '\0') return ERR_NO_OBJECT;
  // With a buffer, *piLen is read as its size and left alone. Without one, the needed length is
  // returned including the terminator: for "App" that is 4.
  if (pszAppName != nullptr) return CMUtlSafeStrCpy(pszAppName, static_cast<RTS_SIZE>(*piLen), s_szConfigApplication);
  *piLen = static_cast<int>(strlen(s_szConfigApplication)) + 1;
  return ERR_OK;
}

// The first application, in index order, whose operating state has one
// of the bits of ulAny and all of ulAll.
static APPLICATION* FindAppByState(RTS_UI32 ulAll, RTS_UI32 ulAny) {
  if (pICmpApp == nullptr) return nullptr;
  RTS_I32 n = pICmpApp->IAppGetNumOfApplications();
  for (RTS_I32 i = 0; i < n; i++) {
    APPLICATION* pApp = pICmpApp->IAppGetApplicationByIndex(i, nullptr);
    // An index without an application is skipped, so a gap does not end the search.
    if (pApp == nullptr) continue;
    RTS_UI32 ul = pICmpApp->IAppGetOperatingState(pApp, nullptr);
    // A ulAll of 0 is met by each state, so only ulAny then decides. With ulAll set, for instance
    // "program loaded", that bit and at least one of ulAny must be present.
    if ((ul & ulAll) == ulAll && (ul & ulAny) != 0) return pApp;
  }
  return nullptr;
}

/* ---- configuration and mapping updates ----------------------------------- */

// A driver's failed update: 29 raises the exception in the named
// application, every other result is logged with the driver's name.
static void DriverFailed(ICmpIoDrv* pDrv, RTS_RESULT r, const char* pszAppName, int iInfo, const char* pszWhat) {
  // Stays null if the driver does not fill it in, and the name then falls back to "Unknown" below.
  IoDrvInfo* pInfo = nullptr;
  pDrv->IIoDrvGetInfo(&pInfo);
  // This result leaves no log entry here. If no application name was given, or none of that name
  // exists, nothing more happens.
  if (r == ERR_IODRV_EXCEPTION) {
    APPLICATION* pApp = pszAppName != nullptr && pICmpApp != nullptr
                            ? pICmpApp->IAppFindApplicationByName(pszAppName, nullptr)
                            : nullptr;
    if (pApp != nullptr) {
      // There is no processor context for a fault reported by a driver, so the handler gets an
      // all-zero one.
      RegContext ctx = {0, 0, 0};
      pICmpApp->IAppExceptionHandler(pApp, IOMGR_EXCEPTION_CODE, &ctx);
    }
    return;
  }
  char szFormat[96];
  // The doubled percent sign survives this first formatting as a plain %s, which Log fills with
  // the driver's name.
  snprintf(szFormat, sizeof(szFormat), "%s failed from driver <iodriver>%%s</iodriver>", pszWhat);
  // sizeof does not evaluate its operand, so a null pInfo does no harm here. The extra byte leaves
  // room for a terminator after a name that fills its field.
  char szName[sizeof(pInfo->szDriverName) + 1] = "Unknown";
  if (pInfo != nullptr) CMUtlSafeStrCpy(szName, sizeof(szName), pInfo->szDriverName);
  Log(LOG_ERROR, r, iInfo, szFormat, szName);
}

static void WatchdogTask(SYS_TASK_PARAM* ptp);

// Requests the exit before waiting for it, because WatchdogTask leaves its loop only when it sees
// the exit flag. Afterwards the invalid handle passes the triggering back to the communication
// cycle.
static void EndWatchdogTask(void) {
  if (s_hWatchdogTask == RTS_INVALID_HANDLE) return;
  SysTaskSetExit(s_hWatchdogTask);
  SysTaskExit(s_hWatchdogTask, 1000);
  s_hWatchdogTask = RTS_INVALID_HANDLE;
}

// Finds the connectors whose driver wants watchdog triggers, remembers where each time is stored
// and derives how often the task must wake. Runs at the end of a configuration update.
static void SetUpWatchdog(IoConfigConnector* pList, int nCount) {
  // Starts from the default each time; otherwise a short time from an earlier configuration would
  // keep the task running fast.
  s_ulWatchdogSleepMs = IOMGR_WATCHDOG_SLEEP_MS;
  if (pList == nullptr) return;
  bool bAny = false;
  for (int i = 0; i < nCount; i++) {
    IoConfigConnector* c = &pList[i];
    if (!HasDriver(c)) continue;
    IoConfigParameter* p = IoMgrConfigGetParameter(c, IOMGR_PARAM_WATCHDOG);
    // A parameter with the right id but another type is ignored, as its value is read below as a
    // 16-bit number.
    if (p == nullptr || p->wType != IOMGR_PARAM_WATCHDOG_TYPE) continue;
    IoMgrDriverEntry* e = FindDriverEntry(DriverOf(c), nullptr);
    // The parameter alone is not enough: the driver must be registered and must have announced
    // that it handles the watchdog.
    if (e == nullptr || (e->ulProperties & DRVPROP_WATCHDOG) == 0) continue;
    bAny = true;
    // One task serves all drivers. It is created for the first connector that needs it and kept
    // across later updates.
    if (s_hWatchdogTask == RTS_INVALID_HANDLE) {
      RTS_RESULT r = ERR_FAILED;
      RTS_HANDLE h =
          SysTaskCreate(IOMGR_WATCHDOG_TASK, WatchdogTask, nullptr, IOMGR_WATCHDOG_PRIORITY, 0, 0, nullptr, &r);
      if (h == RTS_INVALID_HANDLE) {
        Log(LOG_ERROR, r, 4, "Error creating watchdog task! Task not running!%s", "");
        break;
      }
      s_hWatchdogTask = h;
      SysTaskResume(h);
    }
    // The address is kept, not the value, so TriggerWatchdog sees a time the application changes
    // later. A parameter that holds its value in place gives null here, and the driver is then not
    // triggered.
    auto* pusTime = static_cast<RTS_UI16*>(IoMgrConfigGetParameterValuePointer(p, nullptr));
    e->pusWatchdogTime.set(pusTime);
    // The task should wake at least three times within the shortest time. With a sleep of 100 ms,
    // a time of 150 is below 300 and lowers the sleep to 50; a further driver with 600 leaves it
    // at 50.
    if (pusTime != nullptr && *pusTime != 0 && *pusTime < 3 * s_ulWatchdogSleepMs) s_ulWatchdogSleepMs = *pusTime / 3;
  }
  // No connector wants the watchdog any more, so a task left from an earlier configuration is
  // ended.
  if (!bAny) EndWatchdogTask();
}

RTS_RESULT IoMgrUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) {
  // Without a name the owner is worked out from the applications' operating states.
  return IoMgrUpdateConfiguration2(pConnectorList, nCount, nullptr);
}

// Settles who owns the configuration first and only then touches drivers. A refusal therefore
// returns before an event is posted or a driver is called, which StoreAndUpdate relies on.
// Failures of single drivers are reported on the way and do not change the ERR_OK at the end.
RTS_RESULT IoMgrUpdateConfiguration2(IoConfigConnector* pConnectorList, int nCount, char* pszConfigApplication) {
  if (pszConfigApplication != nullptr) {
    if (CheckConfigApplication(pszConfigApplication) != ERR_OK) {
      RefuseConfig(pszConfigApplication);
      return ERR_DUPLICATE;
    }
    // A null list under the owner's name means the configuration is being withdrawn: stored
    // parameters go and ownership ends.
    if (pConnectorList == nullptr)
      ResetConfigApplication();
    else
      CMUtlSafeStrCpy(s_szConfigApplication, sizeof(s_szConfigApplication), pszConfigApplication);
  } else if (pConnectorList != nullptr) {
    // No name was given, so the application now in download or reset is taken as the source of the
    // list.
    APPLICATION* pApp = FindAppByState(0, PLC_STATE_DOWNLOAD | PLC_STATE_RESET);
    // If no application is in such a state, the list is accepted and the owner stays as it was.
    if (pApp != nullptr) {
      if (CheckConfigApplication(pApp->szName) != ERR_OK) {
        RefuseConfig(pApp->szName);
        return ERR_DUPLICATE;
      }
      CMUtlSafeStrCpy(s_szConfigApplication, sizeof(s_szConfigApplication), pApp->szName);
    }
  } else {
    // For a withdrawal the application must be loaded and on its way out or in reset. If it is not
    // the owner, the owner's configuration stays and nothing is logged.
    APPLICATION* pApp =
        FindAppByState(PLC_STATE_PROGRAM_LOADED, PLC_STATE_EXIT | PLC_STATE_DELETE | PLC_STATE_RESET);
    if (pApp != nullptr && CheckConfigApplication(pApp->szName) != ERR_OK) return ERR_DUPLICATE;
    ResetConfigApplication();
  }

  // Lives on the stack and is shared by both events, so handlers may read it only during the post.
  EVTPARAM_CmpIoMgr ep;
  ep.pConnectorList.set(pConnectorList);
  ep.nCount = nCount;
  Post(EVT_PrepareUpdateConfiguration, EVTPARAMID_CmpIoMgr, &ep);
  // A driver that fails does not keep the following ones from getting the configuration.
  ForEachDriver([&](IoMgrDriverEntry*, ICmpIoDrv* pDrv) {
    RTS_RESULT r = pDrv->IIoDrvUpdateConfiguration(pConnectorList, nCount);
    if (r != ERR_OK) DriverFailed(pDrv, r, pszConfigApplication, 1, "Update configuration");
  });
  if (pConnectorList != nullptr) {
    // Marks each connector that names a driver, whether or not that driver is registered.
    for (int i = 0; i < nCount; i++)
      if (HasDriver(&pConnectorList[i])) pConnectorList[i].dwFlags |= CF_ENABLE;
    // A first connector without a driver is taken as the root. It and its direct children get the
    // root flags; deeper connectors do not.
    if (nCount > 0 && !HasDriver(&pConnectorList[0])) {
      pConnectorList[0].dwFlags |= CF_ROOT_FLAGS;
      for (int i = 1; i < nCount; i++)
        if (pConnectorList[i].pFather.get() == &pConnectorList[0]) pConnectorList[i].dwFlags |= CF_ROOT_FLAGS;
    }
  }
  // Comes after the drivers have taken the new list, so values written at run time override the
  // configured ones. The writes find their connector through s_pConnectorList, which must
  // therefore be set already.
  WriteParameters();
  // Runs after the drivers' update, so a watchdog property that a driver sets during it is already
  // seen.
  SetUpWatchdog(pConnectorList, nCount);
  Post(EVT_DoneUpdateConfiguration, EVTPARAMID_CmpIoMgr, &ep);
  return ERR_OK;
}

// A map without a connector gets key 0 and so sorts to the front, together with the connectors
// that have no driver.
static RTS_UI32 DriverKey(const IoConfigConnectorMap* m) {
  const IoConfigConnector* c = m->pConnector.get();
  return c != nullptr ? c->hIoDrv : 0;
}

// Cocktail-shaker sort of each task map's connector maps by driver; equal
// drivers keep their order.
static void SortMapList(IoConfigTaskMap* pTaskMapList, int nCount) {
  // Brings the maps of one driver next to each other, so that the cyclic copy can serve them with
  // a single driver call.
  for (int t = 0; t < nCount; t++) {
    IoConfigConnectorMap* m = pTaskMapList[t].pConnectorMapList.get();
    int n = pTaskMapList[t].wNumOfConnectorMap;
    if (m == nullptr || n < 2) continue;
    int lo = 0, hi = n - 1;
    bool bSwapped = true;
    auto swap = [&](int i) {
      // Only a strictly greater key moves, which is what keeps maps of the same driver in order
      // and lets the sort end.
      if (DriverKey(&m[i]) <= DriverKey(&m[i + 1])) return;
      IoConfigConnectorMap tmp = m[i];
      m[i] = m[i + 1];
      m[i + 1] = tmp;
      bSwapped = true;
    };
    // Keys 3, 1, 2: the forward pass gives 1, 2, 3 and fixes the last place; the backward pass
    // then swaps nothing, the range shrinks to one element and the loop ends.
    while (bSwapped && lo < hi) {
      bSwapped = false;
      for (int i = lo; i < hi; i++) swap(i);
      hi--;
      // A forward pass without a swap means the range is in order, so the backward pass is saved.
      if (!bSwapped) break;
      bSwapped = false;
      for (int i = hi - 1; i >= lo; i--) swap(i);
      lo++;
    }
  }
}

RTS_RESULT IoMgrUpdateMapping(IoConfigTaskMap* pTaskMapList, int nCount) {
  return IoMgrUpdateMapping2(pTaskMapList, nCount, nullptr);
}

RTS_RESULT IoMgrUpdateMapping2(IoConfigTaskMap* pTaskMapList, int nCount, char* pszConfigApplication) {
  // Sorts the application's own list in place, before the first event, so that listeners and
  // drivers see the same final order.
  if (pTaskMapList != nullptr && s_bDisableSorting == 0) SortMapList(pTaskMapList, nCount);
  EVTPARAM_CmpIoMgr_Mapping ep;
  ep.pTaskMapList.set(pTaskMapList);
  ep.nCount = nCount;
  ep.pszConfigApplication.set(pszConfigApplication);
  Post(EVT_PrepareUpdateMapping, EVTPARAMID_CmpIoMgr_Mapping, &ep);
  for (int t = 0; pTaskMapList != nullptr && t < nCount; t++) {
    IoConfigConnectorMap* m = pTaskMapList[t].pConnectorMapList.get();
    if (m == nullptr) continue;
    IoConfigConnectorMap* pFirst = nullptr;
    RTS_UI32 ulDriver = 0;
    for (int i = 0; i < pTaskMapList[t].wNumOfConnectorMap; i++) {
      // Starts a new group when the driver changes. Only the first map of a group carries the
      // count: drivers A, A, B give 2 for the first and 1 for the third, and the second map's
      // field is not written. Unsorted A, B, A makes three groups of 1.
      if (pFirst == nullptr || DriverKey(&m[i]) != ulDriver) {
        pFirst = &m[i];
        ulDriver = DriverKey(&m[i]);
        pFirst->dwIoMgrSpecific = 0;
      }
      pFirst->dwIoMgrSpecific++;
    }
  }
  // Drivers are called after the group counts are written. A null list goes to them as well, as
  // the sign that the mapping is gone.
  ForEachDriver([&](IoMgrDriverEntry*, ICmpIoDrv* pDrv) {
    RTS_RESULT r = pDrv->IIoDrvUpdateMapping(pTaskMapList, nCount);
    if (r != ERR_OK) DriverFailed(pDrv, r, pszConfigApplication, 2, "Update mapping");
  });
  Post(EVT_DoneUpdateMapping, EVTPARAMID_CmpIoMgr_Mapping, &ep);
  return ERR_OK;
}

// Turns the start and stop events of the application component into this component's own events,
// but only for the application that owns the configuration.
void IoMgrEventCallback(EventParam* pEventParam) {
  if (pICmpEventMgr == nullptr || pEventParam == nullptr) return;
  if (pEventParam->ulEvent != EVT_PrepareStart && pEventParam->ulEvent != EVT_StopDone) return;
  // Other kinds of event data are ignored, as the next line reads the data as a record that begins
  // with an application pointer.
  if (pEventParam->usParamKind != 1 && pEventParam->usParamKind != 2) return;
  auto* pRecord = static_cast<Ptr32<APPLICATION>*>(pEventParam->pParamData.get());
  if (pRecord == nullptr || pRecord->get() == nullptr) return;
  // Without an owner nothing is passed on; other applications may start and stop unnoticed.
  if (s_szConfigApplication[0] == '\0' || strcmp(pRecord->get()->szName, s_szConfigApplication) != 0) return;
  RTS_UI32 ulId = pEventParam->ulEvent == EVT_PrepareStart ? EVT_ConfigAppStarted : EVT_ConfigAppStopped;
  for (size_t i = 0; i < IOMGR_NUM_OF_EVENTS; i++) {
    if (s_aulEventIds[i] != ulId || s_ahEvents[i] == RTS_INVALID_HANDLE) continue;
    EVTPARAM_CmpIoMgr ep;
    // The event carries the stored list, not something from the incoming event, so it may be null
    // if no list was stored.
    ep.pConnectorList.set(s_pConnectorList);
    ep.nCount = s_nConnectors;
    EventParam p{};
    p.ulEvent = ulId;
    p.ulProvider = CMPID_CmpIoMgr;
    p.usParamKind = EVTPARAMID_CmpIoMgr;
    p.usParamVersion = EVTVERSION_CmpIoMgr;
    p.pParamData.set(&ep);
    pICmpEventMgr->IEventPost(s_ahEvents[i], &p);
  }
}

/* ---- the I/O cycle -------------------------------------------------------- */

typedef RTS_RESULT (ICmpIoDrv::*PF_IODRV_MAPS)(IoConfigConnectorMap*, int);

// Calls the driver for one group, per the busy bits: the first caller
// owns iBit, a second one bit 2 when the driver allows it; a caller that
// meets a bus-cycle start waits for it on the semaphore; else the group
// is skipped this cycle.
static void EnterDriver(IoMgrDriverEntry* e, int iBit, PF_IODRV_MAPS pf, IoConfigConnectorMap* pMaps, int n) {
  // Runs the driver's function at most once per call, whichever busy bit it obtains. The loop
  // turns again only after a wait, and bWaited allows one wait.
  ICmpIoDrv* pDrv = e->pIIoDrv.get();
  bool bWaited = false;
  for (;;) {
    if (TestAndSet(&e->ulBusy, iBit)) {
      (pDrv->*pf)(pMaps, n);
      // Must be released before the pending bus cycle is started, because that start needs this
      // same bit.
      TestAndReset(&e->ulBusy, iBit);
      IoConfigConnector* pBus = e->pBusCycleConnector.get();
      // A bus-cycle start that met a busy driver left the pending mark; the task that kept it out
      // makes up for it here. Until a first bus cycle has run there is no connector to start, and
      // the mark stays.
      if (BitSet(&e->ulBusy, IOMGR_BUSY_PENDING) && pBus != nullptr) {
        // Cleared before the start, so that a start that is refused again can set the mark anew.
        TestAndReset(&e->ulBusy, IOMGR_BUSY_PENDING);
        IoMgrStartBusCycle(pBus);
      }
      break;
    }
    // Lets a second task in while the first is still inside, only for drivers that announce they
    // can cope. The bit is released without looking at the pending mark.
    if ((e->ulProperties & DRVPROP_CONSISTENCY) != 0 && TestAndSet(&e->ulBusy, IOMGR_BUSY_SECOND)) {
      (pDrv->*pf)(pMaps, n);
      TestAndReset(&e->ulBusy, IOMGR_BUSY_SECOND);
      break;
    }
    // Only a bus-cycle start holds bit 2 under the semaphore: once we hold
    // the semaphore a bit 2 still set is a second caller's, and waiting
    // for it again would spin.
    if (!bWaited && e->pSem.get() != nullptr && BitSet(&e->ulBusy, IOMGR_BUSY_SECOND)) {
      // Blocks until the bus cycle is over, then tries again from the top with the semaphore held.
      e->pSem->ISysSemEnter();
      bWaited = true;
      continue;
    }
    // Neither bit was free, so the group is left out. Its values stay as they are until a later
    // cycle.
    break;
  }
  // The semaphore is held over the repeated attempt and the driver call, and given back at this
  // one place.
  if (bWaited) e->pSem->ISysSemLeave();
}

// Walks a task map group by group and hands each group to its driver in one call. Reading and
// writing differ only in the busy bit and the driver function passed in.
static RTS_RESULT CopyTaskMap(IoConfigTaskMap* pTaskMap, int iBit, PF_IODRV_MAPS pf) {
  if (pTaskMap == nullptr) return ERR_PARAMETER;
  IoConfigConnectorMap* m = pTaskMap->pConnectorMapList.get();
  RTS_UI16 n = m != nullptr ? pTaskMap->wNumOfConnectorMap : 0;
  for (RTS_UI16 i = 0; i < n;) {
    IoConfigConnector* c = m[i].pConnector.get();
    // A group never reaches past the task map's last connector map.
    RTS_UI32 g = m[i].dwIoMgrSpecific;
    // A count of 0 means no mapping update has written it. Each map then forms its own group, and
    // the step is never 0, so the loop always moves on.
    if (g == 0) g = 1;
    // With 5 maps, at index 3 a count of 4 is cut to 2.
    if (g > static_cast<RTS_UI32>(n - i)) g = static_cast<RTS_UI32>(n - i);
    RTS_UI16 step = static_cast<RTS_UI16>(g);
    // A map without a driver is passed over singly, so its count does not matter.
    if (c == nullptr || c->hIoDrv == 0) {
      i++;
      continue;
    }
    IoMgrDriverEntry* e = FindDriverEntry(DriverOf(c), nullptr);
    // If the driver is not registered or has no driver interface, the whole group is skipped and
    // the function still returns ERR_OK.
    if (e != nullptr && e->pIIoDrv.get() != nullptr) EnterDriver(e, iBit, pf, &m[i], step);
    i = static_cast<RTS_UI16>(i + step);
  }
  return ERR_OK;
}

RTS_RESULT IoMgrReadInputs(IoConfigTaskMap* pTaskMap) {
  // Reading and writing use different bits, so one task may read from a driver while another
  // writes to it.
  return CopyTaskMap(pTaskMap, IOMGR_BUSY_READ, &ICmpIoDrv::IIoDrvReadInputs);
}

RTS_RESULT IoMgrWriteOutputs(IoConfigTaskMap* pTaskMap) {
  return CopyTaskMap(pTaskMap, IOMGR_BUSY_WRITE, &ICmpIoDrv::IIoDrvWriteOutputs);
}

// Runs the driver's bus cycle only while no other call is inside it. It must obtain all three busy
// bits; if one is taken it leaves the pending mark and returns ERR_FAILED.
RTS_RESULT IoMgrStartBusCycle(IoConfigConnector* pConnector) {
  if (pConnector == nullptr) return ERR_PARAMETER;
  if (!HasDriver(pConnector)) return ERR_FAILED;
  RTS_RESULT r = ERR_OK;
  IoMgrDriverEntry* e = FindDriverEntry(DriverOf(pConnector), &r);
  if (e == nullptr) return r;
  ISysSem* pSem = e->pSem.get();
  // Held for the whole attempt, so that a cyclic call that finds bit 2 taken can wait for the end
  // of the bus cycle in EnterDriver.
  if (pSem != nullptr) pSem->ISysSemEnter();
  // The result unless the driver is really called below.
  r = ERR_FAILED;
  if (!TestAndSet(&e->ulBusy, IOMGR_BUSY_SECOND)) {
    TestAndSet(&e->ulBusy, IOMGR_BUSY_PENDING);
  } else {
    // Example: another task is reading inputs. Bit 2 is obtained, the read bit is not, so the mark
    // is set, bit 2 goes back and the result is ERR_FAILED; EnterDriver looks at the mark when the
    // read is done.
    if (!TestAndSet(&e->ulBusy, IOMGR_BUSY_READ)) {
      TestAndSet(&e->ulBusy, IOMGR_BUSY_PENDING);
    } else {
      if (!TestAndSet(&e->ulBusy, IOMGR_BUSY_WRITE)) {
        TestAndSet(&e->ulBusy, IOMGR_BUSY_PENDING);
      } else {
        // Remembered so that EnterDriver can start a postponed bus cycle, having no connector of
        // its own to name.
        e->pBusCycleConnector.set(pConnector);
        r = e->pIIoDrv.get() != nullptr ? e->pIIoDrv->IIoDrvStartBusCycle(pConnector) : ERR_FAILED;
        // The bits are released in the reverse order of taking them, each on the level that took
        // it, so a failed attempt gives back just what it had.
        TestAndReset(&e->ulBusy, IOMGR_BUSY_WRITE);
      }
      TestAndReset(&e->ulBusy, IOMGR_BUSY_READ);
    }
    TestAndReset(&e->ulBusy, IOMGR_BUSY_SECOND);
  }
  if (pSem != nullptr) pSem->ISysSemLeave();
  return r;
}

// The registered driver interface of the connector's driver, or null with
// the look-up result.
static ICmpIoDrv* DriverItf(IoConfigConnector* pConnector, RTS_RESULT* pResult) {
  if (pConnector == nullptr) return ResultValue<ICmpIoDrv*>(pResult, ERR_PARAMETER, nullptr);
  // A connector with handle 0 needs no check of its own: the look-up does not find it and supplies
  // the error.
  IoMgrDriverEntry* e = FindDriverEntry(DriverOf(pConnector), pResult);
  if (e == nullptr) return nullptr;
  // The object is registered but without ICmpIoDrv, which is reported differently from an unknown
  // driver.
  if (e->pIIoDrv.get() == nullptr) return ResultValue<ICmpIoDrv*>(pResult, ERR_NOTIMPLEMENTED, nullptr);
  return e->pIIoDrv.get();
}

// This and the next three functions share one pattern: if DriverItf finds no interface its result
// is returned and the driver is not called; otherwise the driver's own result is passed through.
RTS_RESULT IoMgrScanModules(IoConfigConnector* pConnector, IoConfigConnector** ppConnectorList, int* pnCount) {
  RTS_RESULT r = ERR_OK;
  ICmpIoDrv* pDrv = DriverItf(pConnector, &r);
  return pDrv != nullptr ? pDrv->IIoDrvScanModules(pConnector, ppConnectorList, pnCount) : r;
}

RTS_RESULT IoMgrGetModuleDiagnosis(IoConfigConnector* pConnector) {
  RTS_RESULT r = ERR_OK;
  ICmpIoDrv* pDrv = DriverItf(pConnector, &r);
  return pDrv != nullptr ? pDrv->IIoDrvGetModuleDiagnosis(pConnector) : r;
}

RTS_RESULT IoMgrIdentify(IoConfigConnector* pConnector) {
  RTS_RESULT r = ERR_OK;
  ICmpIoDrv* pDrv = DriverItf(pConnector, &r);
  return pDrv != nullptr ? pDrv->IIoDrvIdentify(pConnector) : r;
}

// Triggers at once for one connector. It does not touch the last trigger time, so the periodic
// triggering keeps its own rhythm.
RTS_RESULT IoMgrWatchdogTrigger(IoConfigConnector* pConnector) {
  RTS_RESULT r = ERR_OK;
  ICmpIoDrv* pDrv = DriverItf(pConnector, &r);
  return pDrv != nullptr ? pDrv->IIoDrvWatchdogTrigger(pConnector) : r;
}

// The companion interface of the connector's driver object (with the
// reference the query added released), or null with the query's result.
template <class Itf>
static Itf* Companion(IoConfigConnector* pConnector, ITFID iid, RTS_RESULT* pResult) {
  // The handle is followed as a pointer right below, so both "no driver" values must be refused
  // here.
  if (!HasDriver(pConnector)) return ResultValue<Itf*>(pResult, ERR_PARAMETER, nullptr);
  // Asks the object the connector names, not the registry, so a driver can be reached here without
  // being registered.
  IBase* pBase = DriverOf(pConnector);
  RTS_RESULT r = ERR_NOTIMPLEMENTED;
  auto* p = static_cast<Itf*>(pBase->QueryInterface(pBase, iid, &r));
  // A query that gives null but claims success is still reported as an error, so callers may rely
  // on the result alone.
  if (p == nullptr) return ResultValue<Itf*>(pResult, r != ERR_OK ? r : ERR_NOTIMPLEMENTED, nullptr);
  // The returned pointer carries no reference. It is good for the immediate call, not for keeping.
  pBase->Release(pBase);
  return ResultValue(pResult, ERR_OK, p);
}

RTS_RESULT IoMgrNominate(IoConfigConnector* pConnector) {
  RTS_RESULT r = ERR_OK;
  auto* p = Companion<ICmpIoDrvProfinet>(pConnector, ITFID_ICmpIoDrvProfinet, &r);
  return p != nullptr ? p->IIoDrvProfinet_Nominate(pConnector) : r;
}

// Called by the watchdog task, or by the communication cycle when there is no task. It decides for
// each driver whether a trigger is due, so calling it more often than needed does no harm.
RTS_RESULT TriggerWatchdog(void) {
  if (!PoolReady(s_hDriverPool)) return ERR_FAILED;
  RTS_UI32 ulNow = pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0;
  ForEachDriver([ulNow](IoMgrDriverEntry* e, ICmpIoDrv* pDrv) {
    RTS_UI16* pusTime = e->pusWatchdogTime.get();
    // The time is read through the pointer on each call, so the application can stop the
    // triggering by setting it to 0.
    if (pusTime == nullptr || *pusTime == 0 || (e->ulProperties & DRVPROP_WATCHDOG) == 0) return;
    // A last trigger "after" now means the counter wrapped: trigger at once.
    RTS_I32 iSince = static_cast<RTS_I32>(ulNow - e->ulLastWatchdogTrigger);
    // Due after more than half the time. With 500 ms nothing happens up to 250 ms since the last
    // trigger, and from 251 ms on the driver is triggered.
    if (iSince >= 0 && static_cast<RTS_UI32>(iSince) <= static_cast<RTS_UI32>(*pusTime / 2)) return;
    // No connector is passed: the time is kept per driver, so the trigger is meant for the driver
    // as a whole.
    pDrv->IIoDrvWatchdogTrigger(nullptr);
    e->ulLastWatchdogTrigger = ulNow;
  });
  return ERR_OK;
}

static void WatchdogTask(SYS_TASK_PARAM* ptp) {
  // The task parameter carries the handle in its IEC form, while the task functions take the
  // native one.
  RTS_HANDLE hTask = FromIecHandle(ptp->hTask);
  SysTaskEnter(hTask);
  while (!ptp->bExit) {
    TriggerWatchdog();
    // Read anew on each turn, so a shorter sleep set by an update holds from the next wait on.
    SysTaskWaitSleep(hTask, s_ulWatchdogSleepMs);
  }
  SysTaskLeave(hTask);
  SysTaskEnd(hTask, 0);
}

RTS_UI32 IoMgrGetWatchdogSleepTime(void) { return s_ulWatchdogSleepMs; }
int IoMgrWatchdogTaskRunning(void) { return s_hWatchdogTask != RTS_INVALID_HANDLE; }

/* ---- channel copies ------------------------------------------------------ */

static void CopyBit(const RTS_UI8* pSrc, int iSrcBit, RTS_UI8* pDst, int iDstBit) {
  // The target bit is changed atomically, because its neighbours in the same byte may belong to
  // channels that another task copies; a plain read and write back could undo their change.
  int bValue = (*pSrc >> iSrcBit) & 1;
  if (pISysCpuHandling != nullptr)
    pISysCpuHandling->ISysCpuTestAndSetBit(pDst, 1, iDstBit, bValue);
  else if (bValue)
    __atomic_fetch_or(pDst, static_cast<RTS_UI8>(1u << iDstBit), __ATOMIC_SEQ_CST);
  else
    __atomic_fetch_and(pDst, static_cast<RTS_UI8>(~(1u << iDstBit)), __ATOMIC_SEQ_CST);
}

// Copies a channel byte by byte in the same order. bInput true copies from the driver to the IEC
// side, false the other way.
static void CopyLE(IoConfigChannelMap* pChannel, void* pAddress, bool bInput) {
  if (pChannel == nullptr || pAddress == nullptr || pChannel->pbyIecAddress.get() == nullptr) return;
  // The offsets count bits: 19 means byte 2, bit 3.
  RTS_UI8* pIec = pChannel->pbyIecAddress.get() + pChannel->wIecAddressBitOffset / 8;
  RTS_UI8* pDrv = static_cast<RTS_UI8*>(pAddress) + pChannel->wParameterBitOffset / 8;
  int iIecBit = pChannel->wIecAddressBitOffset % 8, iDrvBit = pChannel->wParameterBitOffset % 8;
  // Only a single-bit channel uses the bit remainders; larger ones start at the byte.
  if (pChannel->wSize == 1) {
    if (bInput)
      CopyBit(pDrv, iDrvBit, pIec, iIecBit);
    else
      CopyBit(pIec, iIecBit, pDrv, iDrvBit);
    return;
  }
  // Whole bytes only: a size of 16 copies two bytes, and a size below 8 other than 1 copies
  // nothing.
  for (int i = 0; i < pChannel->wSize / 8; i++) {
    if (bInput)
      pIec[i] = pDrv[i];
    else
      pDrv[i] = pIec[i];
  }
}

// Copies a channel whose driver side has the bytes of each element in reverse order. The element
// size t comes from the channel's base type and decides which bytes are mirrored with each other.
static void CopyBE(IoConfigChannelMap* pChannel, void* pAddress, bool bInput) {
  if (pChannel == nullptr || pAddress == nullptr || pChannel->pbyIecAddress.get() == nullptr) return;
  int t = pISysInternalLib != nullptr ? static_cast<int>(pISysInternalLib->ISysGetTypeSize(pChannel->wBaseTypeClass & 0xFF))
                                      : 0;
  // A type without size has no byte order to mirror.
  if (t <= 0) t = 1;
  int d = pChannel->wParameterBitOffset, e = pChannel->wIecAddressBitOffset, s = pChannel->wSize;
  // Splits the driver offset into the element it lies in and the byte within that. With t = 4 and
  // bit offset 40, o is 5, base is 4 and r is 1.
  int o = d / 8, base = (o / t) * t, r = o % t;
  RTS_UI8* pDrv = static_cast<RTS_UI8*>(pAddress) + base;
  RTS_UI8* pIec = pChannel->pbyIecAddress.get() + e / 8;
  if (s == 1) {
    // The byte within the element is mirrored, the bit within the byte is not. With t = 2 and bit
    // offset 3 the bit is bit 3 of the element's second byte.
    RTS_UI8* pByte = pDrv + t - r - 1;
    if (bInput)
      CopyBit(pByte, d % 8, pIec, e % 8);
    else
      CopyBit(pIec, e % 8, pByte, d % 8);
    return;
  }
  // Rounds a size up to whole elements. With t = 2, 32 bits give 25 / 16 + 1 = 2 elements and 16
  // bits give 9 / 16 + 1 = 1.
  int nElements = (s - 7) / (8 * t) + 1;
  // A channel smaller than its type copies only its own bytes: 8 bits of a 2-byte type give 1.
  int nBytes = t < s / 8 ? t : s / 8;
  for (int k = 0; k < nElements; k++)
    for (int j = 0; j < nBytes; j++) {
      // With t = 2, r = 0 and 32 bits, IEC bytes 0, 1, 2, 3 pair with driver bytes 1, 0, 3, 2.
      RTS_UI8* pD = pDrv + k * t + t - r - 1 - j;
      RTS_UI8* pI = pIec + k * t + j;
      if (bInput)
        *pI = *pD;
      else
        *pD = *pI;
    }
}

void IoMgrCopyInputLE(IoConfigChannelMap* pChannel, void* pAddress) { CopyLE(pChannel, pAddress, true); }
void IoMgrCopyInputBE(IoConfigChannelMap* pChannel, void* pAddress) { CopyBE(pChannel, pAddress, true); }
void IoMgrCopyOutputLE(IoConfigChannelMap* pChannel, void* pAddress) { CopyLE(pChannel, pAddress, false); }
void IoMgrCopyOutputBE(IoConfigChannelMap* pChannel, void* pAddress) { CopyBE(pChannel, pAddress, false); }

/* ---- the configuration tree ---------------------------------------------- */

IoConfigParameter* IoMgrConfigGetParameter(IoConfigConnector* pConnector, RTS_UI32 dwParameterId) {
  // A connector without a parameter list has no parameters; that is the same null as an unknown
  // id.
  if (pConnector == nullptr || pConnector->pParameterList.get() == nullptr) return nullptr;
  IoConfigParameter* p = pConnector->pParameterList.get();
  for (RTS_UI32 i = 0; i < pConnector->dwNumOfParameters; i++)
    if (p[i].dwParameterId == dwParameterId) return &p[i];
  return nullptr;
}

// A parameter either holds its value in dwValue or holds there the 32-bit address of the value;
// the flags tell which. If both flags are set, the value in place wins.
static const void* ValueAddress(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  if (pParameter == nullptr) return ResultValue<const void*>(pResult, ERR_PARAMETER, nullptr);
  if (pParameter->dwFlags & PVF_VALUE) return ResultValue<const void*>(pResult, ERR_OK, &pParameter->dwValue);
  if (pParameter->dwFlags & PVF_POINTER)
    return ResultValue<const void*>(pResult, ERR_OK, reinterpret_cast<void*>(static_cast<uintptr_t>(pParameter->dwValue)));
  // With neither flag dwValue has no known meaning, so it is not interpreted.
  return ResultValue<const void*>(pResult, ERR_FAILED, nullptr);
}

template <class T>
static T ValueOf(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  const void* p = ValueAddress(pParameter, pResult);
  // What the caller gets when there is no value, so 0 is ambiguous without looking at the result.
  T v = 0;
  // Copies just the size of the wanted type, and works for an address that is not aligned for it.
  // A dword 0x00010002 read as a word on a little-endian machine gives 2.
  if (p != nullptr) memcpy(&v, p, sizeof(v));
  return v;
}

RTS_UI32 IoMgrConfigGetParameterValueDword(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  return ValueOf<RTS_UI32>(pParameter, pResult);
}
RTS_UI16 IoMgrConfigGetParameterValueWord(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  return ValueOf<RTS_UI16>(pParameter, pResult);
}
RTS_UI8 IoMgrConfigGetParameterValueByte(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  return ValueOf<RTS_UI8>(pParameter, pResult);
}

void* IoMgrConfigGetParameterValuePointer(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  if (pParameter == nullptr) return ResultValue<void*>(pResult, ERR_PARAMETER, nullptr);
  // Stricter than ValueAddress: a value held in place is refused. SetUpWatchdog and the last step
  // of IoMgrReadParameter therefore work only for parameters given by address.
  if ((pParameter->dwFlags & PVF_POINTER) == 0) return ResultValue<void*>(pResult, ERR_FAILED, nullptr);
  return ResultValue<void*>(pResult, ERR_OK, reinterpret_cast<void*>(static_cast<uintptr_t>(pParameter->dwValue)));
}

// The first connector from pList on (at most *pnCount) that matches; the
// count shrinks by the found one's index.
template <class F>
static IoConfigConnector* FindFrom(IoConfigConnector* pList, int* pnCount, F match) {
  if (pList == nullptr || pnCount == nullptr) return nullptr;
  // The count then covers the found connector and those after it: in a list of 5 with the match at
  // index 2 it becomes 3. Without a match it is left alone.
  for (int i = 0; i < *pnCount; i++)
    if (match(&pList[i])) {
      *pnCount -= i;
      return &pList[i];
    }
  return nullptr;
}

// From pConnector on: the first match is the current one, the next match
// is returned; the count shrinks by the distance.
template <class F>
static IoConfigConnector* FindNext(IoConfigConnector* pConnector, int* pnCount, F match) {
  // Takes the connector and count that the previous call left, so a loop can pass them straight
  // back in.
  IoConfigConnector* pCurrent = FindFrom(pConnector, pnCount, match);
  // A count of 1 means the current match is the last connector, so there is nothing to search
  // behind it.
  if (pCurrent == nullptr || *pnCount <= 1) return nullptr;
  // A copy, so that an unsuccessful search leaves the caller's count at the current match. If the
  // current one has 4 left and the next match directly follows, the count becomes 3.
  int n = *pnCount - 1;
  IoConfigConnector* pNext = FindFrom(pCurrent + 1, &n, match);
  if (pNext != nullptr) *pnCount -= static_cast<int>(pNext - pCurrent);
  return pNext;
}

IoConfigConnector* IoMgrConfigGetFirstConnector(IoConfigConnector* pConnectorList, int* pnCount, RTS_UI16 wType) {
  return FindFrom(pConnectorList, pnCount, [wType](IoConfigConnector* c) { return c->wType == wType; });
}
IoConfigConnector* IoMgrConfigGetNextConnector(IoConfigConnector* pConnectorList, int* pnCount, RTS_UI16 wType) {
  return FindNext(pConnectorList, pnCount, [wType](IoConfigConnector* c) { return c->wType == wType; });
}
IoConfigConnector* IoMgrConfigGetFirstChild(IoConfigConnector* pConnectorList, int* pnCount,
                                            IoConfigConnector* pFather) {
  // Without this check a null father would match the connectors that have no father.
  if (pFather == nullptr) return nullptr;
  return FindFrom(pConnectorList, pnCount, [pFather](IoConfigConnector* c) { return c->pFather.get() == pFather; });
}
IoConfigConnector* IoMgrConfigGetNextChild(IoConfigConnector* pConnectorList, int* pnCount,
                                           IoConfigConnector* pFather) {
  if (pFather == nullptr) return nullptr;
  return FindNext(pConnectorList, pnCount, [pFather](IoConfigConnector* c) { return c->pFather.get() == pFather; });
}

RTS_RESULT IoMgrConfigGetConnectorList(IoConfigConnector** ppConnectorList, int* pnCount) {
  // The count is required, while the list pointer may be null for a caller that wants only the
  // number.
  if (pnCount == nullptr) return ERR_PARAMETER;
  // This is the stored list itself, so changes made through it change the active configuration.
  if (ppConnectorList != nullptr) *ppConnectorList = s_pConnectorList;
  *pnCount = s_nConnectors;
  return ERR_OK;
}

IoConfigConnector* IoMgrConfigGetConnector(IoConfigConnector* pConnectorList, int* pnCount, RTS_UI16 wType,
                                           int nIndex) {
  int n = 0;
  // A given list needs its count. Without a list the stored configuration is searched, and pnCount
  // may then be null.
  if (pConnectorList != nullptr) {
    if (pnCount == nullptr) return nullptr;
    n = *pnCount;
  } else {
    pConnectorList = s_pConnectorList;
    n = s_nConnectors;
  }
  if (pConnectorList == nullptr) return nullptr;
  for (int i = 0; i < n; i++) {
    // The index is counted down only for connectors of the right type, because the second test is
    // skipped for others. With nIndex 1 the first match is passed over and the second is returned.
    if (pConnectorList[i].wType != wType || nIndex-- != 0) continue;
    if (pnCount != nullptr) *pnCount -= i;
    return &pConnectorList[i];
  }
  return nullptr;
}

IoConfigConnector* IoMgrConfigGetConnectorByDriver(IBase* pIBase, int nIndex, RTS_RESULT* pResult) {
  if (pIBase == nullptr) return ResultValue<IoConfigConnector*>(pResult, ERR_PARAMETER, nullptr);
  // No configuration is not an error: null with ERR_OK. A driver without a connector at that index
  // gives ERR_PARAMETER.
  if (s_pConnectorList == nullptr) return ResultValue<IoConfigConnector*>(pResult, ERR_OK, nullptr);
  // Compares the exact pointer in the connector; a different interface of the same object is not
  // recognised here, unlike in FindDriverEntry.
  for (int i = 0; i < s_nConnectors; i++)
    if (HasDriver(&s_pConnectorList[i]) && DriverOf(&s_pConnectorList[i]) == pIBase && nIndex-- == 0)
      return ResultValue(pResult, ERR_OK, &s_pConnectorList[i]);
  return ResultValue<IoConfigConnector*>(pResult, ERR_PARAMETER, nullptr);
}

IBase* IoMgrConfigGetDriver(IoConfigConnector* pConnector, RTS_RESULT* pResult) {
  if (pConnector == nullptr) return ResultValue<IBase*>(pResult, ERR_PARAMETER, nullptr);
  // Not looked up in the registry, so a connector with handle 0 gives a null driver together with
  // ERR_OK.
  return ResultValue(pResult, ERR_OK, DriverOf(pConnector));
}

RTS_RESULT IoMgrConfigSetDiagnosis(IoConfigConnector* pConnector, RTS_UI32 dwFlags) {
  if (pConnector == nullptr) return ERR_PARAMETER;
  pConnector->dwFlags |= dwFlags;
  return ERR_OK;
}

RTS_RESULT IoMgrConfigResetDiagnosis(IoConfigConnector* pConnector, RTS_UI32 dwFlags) {
  if (pConnector == nullptr) return ERR_PARAMETER;
  pConnector->dwFlags &= ~dwFlags;
  return ERR_OK;
}

/* ---- parameters ---------------------------------------------------------- */

static bool StoreOn(void) { return s_bStoreParameters != 0; }

// The parameter file: the file component's object stands for one open
// file, and its close gives the object back.
static ISysFile* OpenFile(RTS_ACCESS_MODE am) {
  IBase* pBase = s_pfCMCreateInstance(CLASSID_CSysFile, nullptr);
  if (pBase == nullptr) return nullptr;
  auto* pFile = static_cast<ISysFile*>(pBase->QueryInterface(pBase, ITFID_ISysFile, nullptr));
  // Drops the reference from the creation; the one added by the query keeps the object alive for
  // the caller.
  pBase->Release(pBase);
  if (pFile == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  pFile->ISysFileOpen(IOMGR_PARAMETER_FILE, am, &r);
  if (r != ERR_OK) {
    // An open that failed will not be followed by a close, so the object has to be given back
    // here.
    pFile->Release(pFile);
    return nullptr;
  }
  return pFile;
}
static void WriteText(ISysFile* pFile, const char* psz, size_t n) {
  pFile->ISysFileWrite(reinterpret_cast<const unsigned char*>(psz), n, nullptr);
}
// OpenFile calls the create function without checking it, so this test must come before each use
// of OpenFile.
static bool FilesOn(void) { return StoreOn() && s_pfCMCreateInstance != nullptr && pISysFile != nullptr; }

static RTS_UI8* EntryValue(IoMgrParameterEntry* e) {
  // Values up to 32 bits lie in ulValue itself; for larger ones ulValue is the 32-bit address of a
  // buffer. AddParameter and ClearParameters use the same limit and must change with it.
  if (e->ulBitSize > 32) return reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(e->ulValue));
  return reinterpret_cast<RTS_UI8*>(&e->ulValue);
}
// Bytes of a value of that bit size and offset as the list keeps it.
static RTS_UI32 ValueBytes(RTS_UI32 ulBitSize, RTS_UI32 ulBitOffset) {
  // A single bit is kept with all bytes up to the one that holds it: offset 10 gives 2. The cap of
  // 4 is the room in ulValue, where such a value always lies.
  if (ulBitSize == 1) return ulBitOffset / 8 + 1 < 4 ? ulBitOffset / 8 + 1 : 4;
  return ulBitSize / 8;
}

// Rewrites the whole file from the list on each call: one header naming the owner, then one line
// per entry.
static RTS_RESULT StoreParameters(void) {
  if (!FilesOn()) return ERR_NOT_SUPPORTED;
  ISysFile* pFile = OpenFile(AM_WRITE);
  if (pFile == nullptr) return ERR_FAILED;
  std::string s = IoParHeader(s_szConfigApplication);
  WriteText(pFile, s.data(), s.size());
  // Held over the file access, so the entries cannot change or vanish between two lines.
  Lock(s_hParameterPool);
  for (RTS_BCB* b = FirstOf(s_hParameterPool); b != nullptr; b = b->pNext.get()) {
    auto* e = static_cast<IoMgrParameterEntry*>(DataOf(b));
    s = IoParRecordLine(*e, EntryValue(e));
    WriteText(pFile, s.data(), s.size());
  }
  Unlock(s_hParameterPool);
  return pFile->ISysFileClose();
}

// Adds a value to the list or updates the entry with the same module type, instance and parameter
// id. The first write fixes the size and offset of an entry; later writes only change its value.
static RTS_RESULT AddParameter(RTS_UI32 ulModuleType, RTS_UI32 ulInstance, RTS_UI32 ulParameterId, const void* pData,
                               RTS_UI32 ulBitSize, RTS_UI32 ulBitOffset, bool bStore) {
  if (!StoreOn()) return ERR_NOT_SUPPORTED;
  if (!PoolReady(s_hParameterPool) || pData == nullptr) return ERR_PARAMETER;
  Lock(s_hParameterPool);
  IoMgrParameterEntry* e = nullptr;
  for (RTS_BCB* b = FirstOf(s_hParameterPool); b != nullptr && e == nullptr; b = b->pNext.get()) {
    auto* p = static_cast<IoMgrParameterEntry*>(DataOf(b));
    if (p->ulModuleType == ulModuleType && p->ulInstance == ulInstance && p->ulParameterId == ulParameterId) e = p;
  }
  if (e == nullptr) {
    e = static_cast<IoMgrParameterEntry*>(pICmpMemPool->IMemPoolGetBlock(s_hParameterPool, nullptr));
    if (e == nullptr && pICmpMemPool->IMemPoolExtendDynamic(s_hParameterPool, IOMGR_COMPONENT_NAME, 1) == ERR_OK)
      e = static_cast<IoMgrParameterEntry*>(pICmpMemPool->IMemPoolGetBlock(s_hParameterPool, nullptr));
    void* pBuffer = nullptr;
    // The buffer is obtained before the entry is filled in and linked, so a lack of memory needs
    // no more than giving the block back.
    if (e != nullptr && ulBitSize > 32) {
      pBuffer = pISysMem != nullptr ? pISysMem->ISysMemAllocData(IOMGR_COMPONENT_NAME, ulBitSize / 8, nullptr) : nullptr;
      RTS_UI32 ul = 0;
      // The entry keeps the address in 32 bits, so a buffer outside that range is as useless as
      // none and is freed again.
      if (pBuffer == nullptr || !Addr32From(pBuffer, &ul)) {
        if (pBuffer != nullptr) pISysMem->ISysMemFreeData(IOMGR_COMPONENT_NAME, pBuffer);
        pICmpMemPool->IMemPoolPutBlock(e);
        e = nullptr;
      }
    }
    if (e == nullptr) {
      Unlock(s_hParameterPool);
      return ERR_NOMEMORY;
    }
    memset(static_cast<void*>(e), 0, sizeof(*e));
    e->ulModuleType = ulModuleType;
    e->ulInstance = ulInstance;
    e->ulParameterId = ulParameterId;
    e->ulBitSize = ulBitSize;
    e->ulBitOffset = ulBitOffset;
    if (pBuffer != nullptr) Addr32From(pBuffer, &e->ulValue);
    // Linked only when complete, so a walk never meets an entry without its buffer.
    pICmpMemPool->IMemPoolAppendUsedBlock(e);
  }
  // Never more than the caller gave: a later write may be shorter than the
  // first one that sized the entry.
  RTS_UI32 ulBytes = ValueBytes(e->ulBitSize, e->ulBitOffset);
  RTS_UI32 ulGiven = ValueBytes(ulBitSize, ulBitOffset);
  // Source and target may be the same memory, because WriteParameters passes the entry's own value
  // back through IoMgrWriteParameter; memmove allows that.
  memmove(EntryValue(e), pData, ulBytes < ulGiven ? ulBytes : ulGiven);
  Unlock(s_hParameterPool);
  // Off while the list is being restored from the file, which is then still open for reading.
  if (bStore) StoreParameters();
  return ERR_OK;
}

static IoConfigConnector* ParameterConnector(RTS_UI16 wModuleType, RTS_UI32 dwInstance, void* pData,
                                             RTS_RESULT* pResult) {
  if (pData == nullptr) return ResultValue<IoConfigConnector*>(pResult, ERR_PARAMETER, nullptr);
  // Without a configuration there is nothing to address, which is told apart from a wrong module
  // type or instance.
  if (s_pConnectorList == nullptr) return ResultValue<IoConfigConnector*>(pResult, ERR_FAILED, nullptr);
  // The instance is an index among the connectors of that module type: instance 0 is the first of
  // its type, wherever it stands in the list.
  IoConfigConnector* c = IoMgrConfigGetConnector(nullptr, nullptr, wModuleType, static_cast<int>(dwInstance));
  return ResultValue(pResult, c != nullptr ? ERR_OK : ERR_PARAMETER, c);
}

// Asks the driver first, by id and then by parameter record, and falls back to the configured
// value. Each step is tried only if the one before was missing or failed.
RTS_RESULT IoMgrReadParameter(RTS_UI16 wModuleType, RTS_UI32 dwInstance, RTS_UI32 dwParameterId, void* pData,
                              RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  RTS_RESULT r = ERR_OK;
  IoConfigConnector* c = ParameterConnector(wModuleType, dwInstance, pData, &r);
  if (c == nullptr) return r;
  if (HasDriver(c)) {
    r = ERR_FAILED;
    auto* p2 = Companion<ICmpIoDrvParameter2>(c, ITFID_ICmpIoDrvParameter2, nullptr);
    if (p2 != nullptr) r = p2->IIoDrvReadParameterById(c, dwParameterId, pData, dwBitSize, dwBitOffset);
    if (r == ERR_OK) return r;
    auto* p1 = Companion<ICmpIoDrvParameter>(c, ITFID_ICmpIoDrvParameter, nullptr);
    if (p1 != nullptr) {
      IoConfigParameter* pPar = IoMgrConfigGetParameter(c, dwParameterId);
      // A driver with the older interface can be asked only about configured parameters, so an
      // unknown id ends the read here.
      if (pPar == nullptr) return ERR_PARAMETER;
      // wLen is compared in bits: a 16-bit parameter allows 16 bits at offset 0 or 8 bits at
      // offset 8, but not 16 at 8.
      r = pPar->wLen >= dwBitSize + dwBitOffset ? p1->IIoDrvReadParameter(c, pPar, pData, dwBitSize, dwBitOffset)
                                                 : ERR_PARAMETER;
      if (r == ERR_OK) return r;
    }
  }
  IoConfigParameter* pPar = IoMgrConfigGetParameter(c, dwParameterId);
  if (pPar == nullptr || pPar->wLen < dwBitSize + dwBitOffset) return ERR_PARAMETER;
  auto* pValue = static_cast<RTS_UI8*>(IoMgrConfigGetParameterValuePointer(pPar, &r));
  if (pValue == nullptr) return ERR_FAILED;
  // Works in whole bytes: 16 bits at offset 8 copy two bytes starting at the second.
  memcpy(pData, pValue + dwBitOffset / 8, dwBitSize / 8);
  return ERR_OK;
}

RTS_RESULT IoMgrWriteParameter(RTS_UI16 wModuleType, RTS_UI32 dwInstance, RTS_UI32 dwParameterId, void* pData,
                               RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  RTS_RESULT r = ERR_OK;
  IoConfigConnector* c = ParameterConnector(wModuleType, dwInstance, pData, &r);
  if (c == nullptr) return r;
  // Unlike reading, writing has no fallback to the configured data; only a driver can accept a
  // value.
  if (!HasDriver(c)) return ERR_FAILED;
  r = ERR_FAILED;
  auto* p2 = Companion<ICmpIoDrvParameter2>(c, ITFID_ICmpIoDrvParameter2, nullptr);
  if (p2 != nullptr) r = p2->IIoDrvWriteParameterById(c, dwParameterId, pData, dwBitSize, dwBitOffset);
  // The interface that takes a parameter record is used when the one by id is missing or has
  // refused.
  if (r != ERR_OK) {
    auto* p1 = Companion<ICmpIoDrvParameter>(c, ITFID_ICmpIoDrvParameter, nullptr);
    if (p1 != nullptr) {
      IoConfigParameter* pPar = IoMgrConfigGetParameter(c, dwParameterId);
      if (pPar == nullptr || pPar->wLen < dwBitSize + dwBitOffset) return ERR_PARAMETER;
      r = p1->IIoDrvWriteParameter(c, pPar, pData, dwBitSize, dwBitOffset);
    }
  }
  if (r != ERR_OK) return r;
  // Only a value the driver accepted is remembered. The outcome is ignored, so a write counts as
  // done even when storing is switched off or fails.
  AddParameter(wModuleType, dwInstance, dwParameterId, pData, dwBitSize, dwBitOffset, true);
  return ERR_OK;
}

// Applies the remembered values again after a configuration update. A value that is refused does
// not stop the rest; the last error is returned.
static RTS_RESULT WriteParameters(void) {
  if (!StoreOn()) return ERR_NOT_SUPPORTED;
  RTS_RESULT rLast = ERR_OK;
  // IoMgrWriteParameter reaches AddParameter, which takes this lock again in the same task. It
  // finds the entry there already, so the list does not grow during the walk.
  Lock(s_hParameterPool);
  for (RTS_BCB* b = FirstOf(s_hParameterPool); b != nullptr; b = b->pNext.get()) {
    auto* e = static_cast<IoMgrParameterEntry*>(DataOf(b));
    RTS_RESULT r = IoMgrWriteParameter(static_cast<RTS_UI16>(e->ulModuleType), e->ulInstance, e->ulParameterId,
                                       EntryValue(e), e->ulBitSize, e->ulBitOffset);
    if (r != ERR_OK) rLast = r;
  }
  Unlock(s_hParameterPool);
  return rLast;
}

static void ClearParameters(void) {
  if (!PoolReady(s_hParameterPool)) return;
  Lock(s_hParameterPool);
  RTS_BCB* b;
  // Takes the head again each time, because the current block leaves the list within the turn.
  while ((b = FirstOf(s_hParameterPool)) != nullptr) {
    auto* e = static_cast<IoMgrParameterEntry*>(DataOf(b));
    pICmpMemPool->IMemPoolRemoveUsedBlock(e);
    // The buffer goes before the block, since the block holds its only address.
    if (e->ulBitSize > 32 && pISysMem != nullptr) pISysMem->ISysMemFreeData(IOMGR_COMPONENT_NAME, EntryValue(e));
    pICmpMemPool->IMemPoolPutBlock(e);
  }
  Unlock(s_hParameterPool);
}

// Empties the list in each case where storing is on, but may leave the file in place.
static RTS_RESULT DeleteParameters(void) {
  if (!StoreOn()) return ERR_NOT_SUPPORTED;
  ClearParameters();
  // At shutdown the file stays while the owner's boot project does: the
  // next start brings both back.
  if (IoParKeepForBootProject(pICM, pICmpApp, pISysFile, s_szConfigApplication)) return ERR_OK;
  if (pISysFile != nullptr) pISysFile->ISysFileDelete(IOMGR_PARAMETER_FILE);
  return ERR_OK;
}

#define IOMGR_LINE_LEN 255

static void RestoreLine(char* pszLine) {
  // Lines that carry no record are passed over before the parser sees them.
  if (IoParIsSkipLine(pszLine)) return;
  IoMgrParameterEntry e{};
  RTS_UI8 abyValue[IOMGR_LINE_LEN] = {};
  // A line this file's writer cannot have written is dropped.
  if (!IoParParseRecord(pszLine, &e, abyValue, sizeof abyValue)) return;
  // Passes false for storing: RestoreParameters is still reading the file these lines come from.
  AddParameter(e.ulModuleType, e.ulInstance, e.ulParameterId, abyValue, e.ulBitSize, e.ulBitOffset, false);
}

static RTS_RESULT RestoreParameters(void) {
  if (!FilesOn()) return ERR_NOT_SUPPORTED;
  ISysFile* pFile = OpenFile(AM_READ);
  if (pFile == nullptr) return ERR_FAILED;
  char szLine[IOMGR_LINE_LEN];
  size_t n = 0;
  unsigned char abyBlock[256];
  RTS_SIZE nRead;
  // The file arrives in blocks of 256 bytes. The line buffer and its fill count live outside the
  // loop, so a line may run across two blocks.
  while ((nRead = pFile->ISysFileRead(abyBlock, sizeof(abyBlock), nullptr)) > 0) {
    for (RTS_SIZE i = 0; i < nRead; i++) {
      // A line is evaluated when its newline arrives, and the count then starts again for the next
      // one.
      if (abyBlock[i] == '\n') {
        szLine[n] = '\0';
        RestoreLine(szLine);
        n = 0;
      } else if (n < sizeof(szLine) - 1) {
        szLine[n++] = static_cast<char>(abyBlock[i]);  // the rest of an overlong line is dropped
      }
    }
  }
  return pFile->ISysFileClose();
}

/* ---- IEC externals -------------------------------------------------------- */

static void iomgrsetdriverproperties(iomgrsetdriverproperties_struct* p) {
  // Pattern of the externals below: take 32-bit pointers and values from the IEC struct, call the
  // C function, and write its result back into the struct.
  p->Result = IoMgrSetDriverProperties(p->pIBase.get(), p->ulProperties);
}
static void iomgrgetdriverproperties(iomgrgetdriverproperties_struct* p) {
  // The C function writes a native pointer, which may be wider than the IEC field, so it goes
  // through a local variable. On failure the caller's field is left unchanged.
  RTS_UI32* pul = nullptr;
  p->Result = p->ppulProperties.get() != nullptr ? IoMgrGetDriverProperties(p->pIBase.get(), &pul) : ERR_FAILED;
  if (pul != nullptr) p->ppulProperties.get()->set(pul);
}
static void iomgrsetdriverproperty(iomgrsetdriverproperty_struct* p) {
  p->Result = IoMgrSetDriverProperty(p->pIBase.get(), p->ulProperty, p->bSet);
}
static void iomgrregisterconfigapplication(iomgrconfigapplication_struct* p) {
  p->Result = IoMgrRegisterConfigApplication(p->pszAppName.get());
}
static void iomgrunregisterconfigapplication(iomgrconfigapplication_struct* p) {
  p->Result = IoMgrUnregisterConfigApplication(p->pszAppName.get());
}
static void iomgrgetconfigapplication(iomgrgetconfigapplication_struct* p) {
  p->Result = IoMgrGetConfigApplication(p->pszAppName.get(), p->piLen.get());
}
// The configuration is stored before the update, which reads it back
// through the look-ups. An update that another application's ownership
// refuses puts the owner's configuration back: the refused one is never
// used and is freed with its application.
static RTS_RESULT StoreAndUpdate(IoConfigConnector* pList, int nCount, char* pszConfigApplication) {
  // Restoring the pair is enough after a refusal, because ERR_DUPLICATE is returned before the
  // update has posted an event or called a driver.
  IoConfigConnector* pKept = s_pConnectorList;
  int nKept = s_nConnectors;
  s_pConnectorList = pList;
  s_nConnectors = nCount;
  RTS_RESULT r = IoMgrUpdateConfiguration2(pList, nCount, pszConfigApplication);
  if (r == ERR_DUPLICATE) {
    s_pConnectorList = pKept;
    s_nConnectors = nKept;
  }
  return r;
}
static void iomgrupdateconfiguration(iomgrupdateconfiguration_struct* p) {
  p->Result = StoreAndUpdate(p->pConnectorList.get(), p->nCount, nullptr);
}
static void iomgrupdateconfiguration2(iomgrupdateconfiguration2_struct* p) {
  p->Result = StoreAndUpdate(p->pConnectorList.get(), p->nCount, p->pszConfigApplication.get());
}
static void iomgrupdatemapping(iomgrupdatemapping_struct* p) {
  p->Result = IoMgrUpdateMapping(p->pTaskMapList.get(), p->nCount);
}
static void iomgrupdatemapping2(iomgrupdatemapping2_struct* p) {
  p->Result = IoMgrUpdateMapping2(p->pTaskMapList.get(), p->nCount, p->pszConfigApplication.get());
}
static void iomgrreadinputs(iomgrtaskmap_struct* p) { p->Result = IoMgrReadInputs(p->pTaskMap.get()); }
static void iomgrwriteoutputs(iomgrtaskmap_struct* p) { p->Result = IoMgrWriteOutputs(p->pTaskMap.get()); }
static void iomgrstartbuscycle(iomgrconnector_struct* p) { p->Result = IoMgrStartBusCycle(p->pConnector.get()); }
static void iomgrgetmodulediagnosis(iomgrconnector_struct* p) {
  p->Result = IoMgrGetModuleDiagnosis(p->pConnector.get());
}
static void iomgridentify(iomgrconnector_struct* p) { p->Result = IoMgrIdentify(p->pConnector.get()); }
static void iomgrwatchdogtrigger(iomgrconnector_struct* p) { p->Result = IoMgrWatchdogTrigger(p->pConnector.get()); }
static void iomgrscanmodules(iomgrscanmodules_struct* p) {
  // Stays null if the scan does not fill it, and that null is then passed to the caller's list
  // pointer.
  IoConfigConnector* pList = nullptr;
  p->Result = IoMgrScanModules(p->pConnector.get(), &pList, p->pnCount.get());
  if (p->ppConnectorList.get() != nullptr) p->ppConnectorList.get()->set(pList);
}
static void iomgrconfiggetparameter(iomgrconfiggetparameter_struct* p) {
  p->Result.set(IoMgrConfigGetParameter(p->pConnector.get(), p->dwParameterId));
}
static void iomgrconfiggetparametervaluedword(iomgrconfiggetparametervalue_struct* p) {
  p->Result = IoMgrConfigGetParameterValueDword(p->pParameter.get(), p->pResult.get());
}
static void iomgrconfiggetparametervalueword(iomgrconfiggetparametervalue_struct* p) {
  p->Result = IoMgrConfigGetParameterValueWord(p->pParameter.get(), p->pResult.get());
}
static void iomgrconfiggetparametervaluebyte(iomgrconfiggetparametervalue_struct* p) {
  p->Result = IoMgrConfigGetParameterValueByte(p->pParameter.get(), p->pResult.get());
}
static void iomgrconfiggetparametervaluepointer(iomgrconfiggetparametervalue_struct* p) {
  // The result field is a 32-bit address, so the native pointer is converted rather than assigned.
  Addr32From(IoMgrConfigGetParameterValuePointer(p->pParameter.get(), p->pResult.get()), &p->Result);
}
static void iomgrconfiggetfirstconnector(iomgrconfiggetconnectorbytype_struct* p) {
  p->Result.set(IoMgrConfigGetFirstConnector(p->pConnectorList.get(), p->pnCount.get(), p->wType));
}
static void iomgrconfiggetnextconnector(iomgrconfiggetconnectorbytype_struct* p) {
  p->Result.set(IoMgrConfigGetNextConnector(p->pConnectorList.get(), p->pnCount.get(), p->wType));
}
static void iomgrconfiggetfirstchild(iomgrconfiggetchild_struct* p) {
  p->Result.set(IoMgrConfigGetFirstChild(p->pConnectorList.get(), p->pnCount.get(), p->pFather.get()));
}
static void iomgrconfiggetnextchild(iomgrconfiggetchild_struct* p) {
  p->Result.set(IoMgrConfigGetNextChild(p->pConnectorList.get(), p->pnCount.get(), p->pFather.get()));
}
static void iomgrconfiggetconnectorlist(iomgrconfiggetconnectorlist_struct* p) {
  IoConfigConnector* pList = nullptr;
  p->Result = IoMgrConfigGetConnectorList(&pList, p->pnCount.get());
  if (p->ppConnectorList.get() != nullptr) p->ppConnectorList.get()->set(pList);
}
static void iomgrconfiggetconnector(iomgrconfiggetconnector_struct* p) {
  p->Result.set(IoMgrConfigGetConnector(p->pConnectorList.get(), p->pnCount.get(), p->wType, p->nIndex));
}
static void iomgrconfigsetdiagnosis(iomgrconfigdiagnosis_struct* p) {
  p->Result = IoMgrConfigSetDiagnosis(p->pConnector.get(), p->dwFlags);
}
static void iomgrconfigresetdiagnosis(iomgrconfigdiagnosis_struct* p) {
  p->Result = IoMgrConfigResetDiagnosis(p->pConnector.get(), p->dwFlags);
}
static void iomgrreadparameter(iomgrparameter_struct* p) {
  p->Result = IoMgrReadParameter(p->wModuleType, p->dwInstance, p->dwParameterId, p->pData.get(), p->dwBitSize,
                                 p->dwBitOffset);
}
static void iomgrwriteparameter(iomgrparameter_struct* p) {
  p->Result = IoMgrWriteParameter(p->wModuleType, p->dwInstance, p->dwParameterId, p->pData.get(), p->dwBitSize,
                                  p->dwBitOffset);
}
// The copy functions return nothing, so this one and the next three report ERR_OK even when a null
// pointer made the copy do nothing.
static void iomgrcopyinputle(iomgrcopy_struct* p) {
  IoMgrCopyInputLE(p->pChannel.get(), p->pAddress.get());
  p->Result = ERR_OK;
}
static void iomgrcopyinputbe(iomgrcopy_struct* p) {
  IoMgrCopyInputBE(p->pChannel.get(), p->pAddress.get());
  p->Result = ERR_OK;
}
static void iomgrcopyoutputle(iomgrcopy_struct* p) {
  IoMgrCopyOutputLE(p->pChannel.get(), p->pAddress.get());
  p->Result = ERR_OK;
}
static void iomgrcopyoutputbe(iomgrcopy_struct* p) {
  IoMgrCopyOutputBE(p->pChannel.get(), p->pAddress.get());
  p->Result = ERR_OK;
}

/* ---- hooks -------------------------------------------------------------- */

static RTS_I32 GetInt(const char* pszKey) {
  // Remains 0 without a settings component; 0 is also passed as the default.
  RTS_I32 i = 0;
  if (pICmpSettings != nullptr) pICmpSettings->ISettgGetIntValue(IOMGR_SETTINGS_SECTION, pszKey, &i, 0, 0);
  return i;
}

static RTS_RESULT HookInit2(void) {
  // Both settings must be known before RestoreParameters runs, since that does nothing unless
  // storing is on.
  s_bDisableSorting = GetInt(IOMGR_KEY_DISABLE_SORTING);
  s_bStoreParameters = GetInt(IOMGR_KEY_STORE_PARAMETERS);
  if (pICmpEventMgr != nullptr)
    for (size_t i = 0; i < IOMGR_NUM_OF_EVENTS; i++)
      s_ahEvents[i] = pICmpEventMgr->IEventCreate(s_aulEventIds[i], CMPID_CmpIoMgr, nullptr);
  // The result is ignored: a missing parameter file or storing switched off is no reason to fail
  // the start.
  RestoreParameters();
  IoMgrServiceRegister(true);
  return ERR_OK;
}

// Uses the event manager unchecked; its caller at CH_INIT3 has tested it.
static void OpenAppEvent(RTS_HANDLE* ph, RTS_UI32 ulEventId) {
  *ph = pICmpEventMgr->IEventOpen(ulEventId, CMPID_CmpApp, nullptr);
  if (*ph != RTS_INVALID_HANDLE) pICmpEventMgr->IEventRegisterCallbackFunction(*ph, IoMgrEventCallback, 0);
}

// Undoes OpenAppEvent in reverse: the callback is removed before the event is closed. The handle
// is invalid afterwards, so a second call does nothing.
static void CloseAppEvent(RTS_HANDLE* ph) {
  if (*ph != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) {
    pICmpEventMgr->IEventUnregisterCallbackFunction(*ph, IoMgrEventCallback);
    pICmpEventMgr->IEventClose(*ph);
  }
  *ph = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookExit(void) {
  // Must run before the pools are deleted, because the entries hold the only addresses of their
  // separate value buffers.
  ClearParameters();
  for (RTS_HANDLE* ph : {&s_hDriverPool, &s_hParameterPool}) {
    if (PoolReady(*ph)) {
      // Records still registered give their semaphores back first.
      if (*ph == s_hDriverPool)
        for (RTS_BCB* b = FirstOf(*ph); b != nullptr; b = b->pNext.get()) {
          auto* e = static_cast<IoMgrDriverEntry*>(DataOf(b));
          if (e->pSem.get() != nullptr) e->pSem->ISysSemDelete();
          // Cleared so that the record no longer points to a deleted semaphore.
          e->pSem.setRaw(0);
        }
      pICmpMemPool->IMemPoolDelete(*ph, IOMGR_COMPONENT_NAME);
    }
    *ph = RTS_INVALID_HANDLE;
  }
  return ERR_OK;
}

// An object that offers ICmpIoDrv is registered as a C driver.
static void OnInstance(IBase* pIBase, bool bRegistered) {
  if (pIBase == nullptr) return;
  // The query is only a test for the interface; the reference it adds is released right after, and
  // registration asks again itself.
  void* pDrv = pIBase->QueryInterface(pIBase, ITFID_ICmpIoDrv, nullptr);
  if (pDrv == nullptr) return;
  pIBase->Release(pIBase);
  if (bRegistered)
    IoMgrRegisterInstance(pIBase, nullptr);
  else
    IoMgrUnregisterInstance(pIBase);
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR ulParam2) {
  switch (ulHook) {
    case CH_INIT:
      // The pools come up in the first stage, so drivers that start later can register.
      CreatePools();
      return ERR_OK;
    case CH_INIT2:
      return HookInit2();
    case CH_INIT3:
      if (pICmpEventMgr != nullptr) {
        OpenAppEvent(&s_hEvtPrepareStart, EVT_PrepareStart);
        OpenAppEvent(&s_hEvtStopDone, EVT_StopDone);
      }
      return ERR_OK;
    case CH_COMM_CYCLE:
      // Without a watchdog task this cycle does the triggering, so it is then only as punctual as
      // the cycle itself.
      if (s_hWatchdogTask == RTS_INVALID_HANDLE) TriggerWatchdog();
      return ERR_OK;
    case CH_EXIT3:
      // Ended first, so that no trigger reaches a driver while the following exit stages take
      // things apart.
      EndWatchdogTask();
      CloseAppEvent(&s_hEvtPrepareStart);
      CloseAppEvent(&s_hEvtStopDone);
      return ERR_OK;
    case CH_EXIT2:
      IoMgrServiceRegister(false);
      // The handles are invalidated even without an event manager, so a later Post finds nothing
      // to use.
      for (size_t i = 0; i < IOMGR_NUM_OF_EVENTS; i++) {
        if (pICmpEventMgr != nullptr && s_ahEvents[i] != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(s_ahEvents[i]);
        s_ahEvents[i] = RTS_INVALID_HANDLE;
      }
      return ERR_OK;
    case CH_EXIT:
      return HookExit();
    case CH_ON_REGISTER_INSTANCE:
      // The second hook parameter is the object that has just been created; the same holds when it
      // goes away.
      OnInstance(reinterpret_cast<IBase*>(ulParam2), true);
      return ERR_OK;
    case CH_ON_UNREGISTER_INSTANCE:
      OnInstance(reinterpret_cast<IBase*>(ulParam2), false);
      return ERR_OK;
    default:
      // Hooks this component has no use for are answered with success.
      return ERR_OK;
  }
}

/* ---- entry ---------------------------------------------------------------- */

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPIOMGR_IMPORTS);
  // The service and IEC parts keep import pointers of their own, which must be filled here along
  // with these.
  IoMgrServiceImport(s_pfCMCreateInstance);
  IoMgrIecImport(s_pfCMCreateInstance);
  return ERR_OK;
}

// Puts the static state back to its starting values, so the component can be started again in the
// same process without handles, owner or connector list from the last run.
static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPIOMGR_IMPORTS);
  IoMgrServiceReset();
  IoMgrIecReset();
  s_hDriverPool = RTS_INVALID_HANDLE;
  s_hParameterPool = RTS_INVALID_HANDLE;
  s_bDisableSorting = 0;
  s_bStoreParameters = 0;
  s_pConnectorList = nullptr;
  s_nConnectors = 0;
  s_szConfigApplication[0] = '\0';
  s_hWatchdogTask = RTS_INVALID_HANDLE;
  s_ulWatchdogSleepMs = IOMGR_WATCHDOG_SLEEP_MS;
  s_hEvtPrepareStart = RTS_INVALID_HANDLE;
  s_hEvtStopDone = RTS_INVALID_HANDLE;
  // Needed even at the first start: static memory begins as zero, while the checks compare with
  // RTS_INVALID_HANDLE.
  for (RTS_HANDLE& h : s_ahEvents) h = RTS_INVALID_HANDLE;
}

CMP_EXPORTS(CMPIOMGR_EXPORTS)
CMP_WRAPPER_CLASS(CCmpIoMgr, ICmpIoMgr, ITFID_ICmpIoMgr, CMPIOMGR_API)
CMP_SINGLETON(CCmpIoMgr, ICmpIoMgr, CLASSID_CCmpIoMgr)
CMP_VERSION(CMP_VERSION_CmpIoMgr)
CMP_ENTRY_WITH(CmpIoMgr, CMPID_CmpIoMgr, CLASSID_CCmpIoMgr, EntryInit)
