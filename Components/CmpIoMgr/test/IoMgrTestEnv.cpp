/*
 * Boots real components with a few doubles around the I/O manager and lets a test watch the calls
 * that reach its drivers. Start prepares a card and its files, then Boot clears the recordings,
 * registers the doubles and loads the components; Stop runs the exit hooks, and Restart does both
 * on the same card. The doubles and the test share the flags and lists of the unnamed namespace,
 * which the accessors further down hand out. Start-up and exit run in a layer task through InTask,
 * with a ticker moving the virtual clock during the exit.
 */
#include "IoMgrTestEnv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CM.h"
#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysFile.h"
#include "SysInt.h"
#include "SysInternalLib.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTask.h"
#include "SysTime.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace iotest {

/* ---- test driver ---------------------------------------------------------- */

TestDriver::TestDriver(RTS_UI16 w, const char* pszName) : wType(w) {
  memset(&info, 0, sizeof(info));
  snprintf(info.szDriverName, sizeof(info.szDriverName), "%s", pszName);
}

// The 32-bit form of the ICmpIoDrv pointer, which IIoDrvUpdateConfiguration stores in a connector
// as its driver handle.
RTS_UI32 TestDriver::Raw() {
  RTS_UI32 ul = 0;
  Addr32From(Base(), &ul);
  return ul;
}

// With several base classes each interface has its own address inside the object, so the cast must
// match the id asked for before the pointer becomes void. The reference count rises only when an
// interface is handed out.
void* TestDriver::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  void* p = nullptr;
  if (iid == ITFID_IBase || iid == ITFID_ICmpIoDrv)
    p = static_cast<ICmpIoDrv*>(this);
  else if (iid == ITFID_ICmpIoDrvParameter)
    p = static_cast<ICmpIoDrvParameter*>(this);
  else if (iid == ITFID_ICmpIoDrvParameter2 && bParameters)
    p = static_cast<ICmpIoDrvParameter2*>(this);
  if (p != nullptr) refs++;
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
  return p;
}

// Reports ERR_OK even when bInfo is off and the caller gets a null info, so that a test can play a
// driver without one.
RTS_RESULT TestDriver::IIoDrvGetInfo(IoDrvInfo** ppInfo) {
  *ppInfo = bInfo ? &info : nullptr;
  return ERR_OK;
}

// Counts by the start of the text: "read" finds "read 1" and "read 2", while "read 2" finds only
// calls whose count starts with 2.
int TestDriver::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// Each channel of the given parameter id in the maps, with the driver's
// buffer.
template <class F>
static void Channels(IoConfigConnectorMap* pMaps, int nCount, RTS_UI32 ulParameterId, F f) {
  for (int i = 0; i < nCount; i++) {
    IoConfigChannelMap* ch = pMaps[i].pChannelMapList.get();
    for (RTS_UI32 k = 0; ch != nullptr && k < pMaps[i].dwNumOfChannels; k++)
      if (ch[k].pParameter.get() != nullptr && ch[k].pParameter->dwParameterId == ulParameterId) f(&ch[k]);
  }
}

// The call is recorded and inReads raised before the wait on the barrier, so a test can hold reads
// there and look at them. Two reads held at the same time leave maxInReads at 2.
RTS_RESULT TestDriver::IIoDrvReadInputs(IoConfigConnectorMap* pMaps, int nCount) {
  calls.push_back("read " + std::to_string(nCount));
  inReads++;
  if (inReads > maxInReads) maxInReads = inReads;
  if (barrier != nullptr) semTake(barrier, WAIT_FOREVER);
  Channels(pMaps, nCount, 1, [this](IoConfigChannelMap* ch) { IoMgrCopyInputLE(ch, in); });
  inReads--;
  return ERR_OK;
}

RTS_RESULT TestDriver::IIoDrvWriteOutputs(IoConfigConnectorMap* pMaps, int nCount) {
  calls.push_back("write " + std::to_string(nCount));
  Channels(pMaps, nCount, 2, [this](IoConfigChannelMap* ch) { IoMgrCopyOutputLE(ch, out); });
  return ERR_OK;
}

RTS_RESULT TestDriver::IIoDrvStartBusCycle(IoConfigConnector*) {
  calls.push_back("bus");
  return ERR_OK;
}

// Binding means writing the own handle into each connector of the same module type; a driver of
// type 0 binds none. The result is rConfig even when connectors were bound.
RTS_RESULT TestDriver::IIoDrvUpdateConfiguration(IoConfigConnector* pList, int nCount) {
  calls.push_back("config " + std::to_string(nCount));
  for (int i = 0; pList != nullptr && i < nCount; i++)
    if (wType != 0 && pList[i].wType == wType) pList[i].hIoDrv = Raw();
  return rConfig;
}

RTS_RESULT TestDriver::IIoDrvUpdateMapping(IoConfigTaskMap*, int nCount) {
  calls.push_back("mapping " + std::to_string(nCount));
  return rMapping;
}

RTS_RESULT TestDriver::IIoDrvWatchdogTrigger(IoConfigConnector*) {
  calls.push_back("watchdog");
  return ERR_OK;
}

RTS_RESULT TestDriver::IIoDrvReadParameter(IoConfigConnector*, IoConfigParameter*, void*, RTS_UI32, RTS_UI32) {
  return ERR_FAILED;
}
RTS_RESULT TestDriver::IIoDrvWriteParameter(IoConfigConnector*, IoConfigParameter*, void*, RTS_UI32, RTS_UI32) {
  return ERR_FAILED;
}

// Searches from the newest write back, so the last value of an id wins. At most the stored bytes
// are copied: a request for 12 bits takes up to 2 bytes, and a shorter value leaves the rest of
// pData as it was.
RTS_RESULT TestDriver::IIoDrvReadParameterById(IoConfigConnector*, RTS_UI32 ulId, void* pData, RTS_UI32 ulBits,
                                               RTS_UI32) {
  for (auto it = written.rbegin(); it != written.rend(); ++it)
    if (it->first == ulId) {
      memcpy(pData, it->second.data(), std::min<size_t>(it->second.size(), (ulBits + 7) / 8));
      return ERR_OK;
    }
  return ERR_FAILED;
}

// Each write is appended and older ones stay in the list. A single bit at offset 10 keeps 10 / 8 +
// 1 = 2 bytes, a value of 12 bits also 2.
RTS_RESULT TestDriver::IIoDrvWriteParameterById(IoConfigConnector*, RTS_UI32 ulId, void* pData, RTS_UI32 ulBits,
                                                RTS_UI32 ulOffset) {
  const RTS_UI8* p = static_cast<const RTS_UI8*>(pData);
  // A single bit is read at its offset: the bytes up to it.
  RTS_UI32 ulBytes = ulBits == 1 ? ulOffset / 8 + 1 : (ulBits + 7) / 8;
  written.push_back({ulId, std::vector<RTS_UI8>(p, p + ulBytes)});
  return ERR_OK;
}

/* ---- doubles -------------------------------------------------------------- */

namespace {

std::vector<std::string> g_log;
// Boot leaves this one alone, so the choice also holds after a restart.
CMPID g_logAlso = 0;
bool g_bExit = false;
bool g_bFailAlloc = false;

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct LogDouble final : public LogStub {
  RTS_RESULT ILogAdd(RTS_HANDLE, CMPID CmpId, int iClass, RTS_RESULT iError, int iInfo, const char* pszInfo,
                     ...) override {
    // Entries of other components are dropped but still answered with ERR_OK, so the caller sees
    // no difference.
    if (CmpId != CMPID_CmpIoMgr && (g_logAlso == 0 || CmpId != g_logAlso)) return ERR_OK;
    char sz[256];
    va_list ap;
    va_start(ap, pszInfo);
    vsnprintf(sz, sizeof(sz), pszInfo, ap);
    va_end(ap);
    g_log.push_back(std::to_string(iClass) + " " + std::to_string(iError) + " " + std::to_string(iInfo) + " " + sz);
    return ERR_OK;
  }
};
LogDouble g_logDouble;
IBase* CreateLog(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpLog*>(&g_logDouble);
}

struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct CMDouble final : public CMStub {
  RTS_RESULT ICMGetExit(void) override { return g_bExit ? 1 : 0; }
};
CMDouble g_cm;
IBase* CreateCM(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICM*>(&g_cm);
}

struct MemForward : public CmpStubObject<ISysMem, ITFID_ISysMem> {
  CMP_FORWARDERS(SYSMEM_API)
};
struct MemFailing final : public MemForward {
  // Fails only for the I/O manager's own component name; the other components can go on allocating
  // while the flag is set.
  void* ISysMemAllocData(const char* pszComponent, RTS_SIZE ulSize, RTS_RESULT* pResult) override {
    if (g_bFailAlloc && pszComponent != nullptr && strcmp(pszComponent, IOMGR_COMPONENT_NAME) == 0) {
      if (pResult != nullptr) *pResult = ERR_NOMEMORY;
      return nullptr;
    }
    return SysMemAllocData(pszComponent, ulSize, pResult);
  }
};
MemFailing g_mem;
IBase* CreateMem(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ISysMem*>(&g_mem);
}

// The application manager as it is, with the exceptions it is asked to
// raise recorded.
std::vector<std::string> g_exceptions;
struct AppForward : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_FORWARDERS(CMPAPP_API)
};
struct AppRecording final : public AppForward {
  RTS_RESULT IAppExceptionHandler(APPLICATION* pApp, RTS_UI32 ulException, RegContexttag* pContext) override {
    // "empty" needs a context that is present and has both IP and SP at 0. The exception ends here
    // and is not passed on to the real application manager.
    g_exceptions.push_back(std::string(pApp->szName) + " " + std::to_string(ulException) +
                           (pContext != nullptr && pContext->IP == 0 && pContext->SP == 0 ? " empty" : " context"));
    return ERR_OK;
  }
};
AppRecording g_app;
IBase* CreateApp(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpApp*>(&g_app);
}

// Kept until it is replaced, so Restart loads these components again as well.
std::vector<PF_COMPONENT_ENTRY> g_extra;

// The settings file is written before the components load. SysMem and CmpApp are loaded first and
// their classes are then registered anew with the doubles, before the components that follow are
// loaded; the I/O manager comes last, together with the extra components.
void Boot(const std::string& ioSettings) {
  settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpIoMgr]\r\n" + ioSettings);
  g_log.clear();
  g_exceptions.clear();
  g_bExit = false;
  g_bFailAlloc = false;
  testcm::Reset();
  settgtest::AddDoubles(true);
  testcm::AddClass(CLASSID_CCM, CreateCM);
  testcm::AddClass(CLASSID_CCmpLog, CreateLog);
  testcm::Load({SysMem__Entry});
  testcm::AddClass(CLASSID_CSysMem, CreateMem);
  testcm::Load({SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry, SysCpuHandling__Entry,
                CmpBinTagUtil__Entry, CmpEventMgr__Entry, SysInt__Entry, SysTime__Entry, SysEvent__Entry,
                SysTimer__Entry, SysTask__Entry, SysExcept__Entry, SysInternalLib__Entry, CmpApp__Entry});
  testcm::AddClass(CLASSID_CCmpApp, CreateApp);
  std::vector<PF_COMPONENT_ENTRY> io = {CmpIoMgr__Entry};
  io.insert(io.end(), g_extra.begin(), g_extra.end());
  testcm::Load(io);
  InTask([] {
    testcm::StartUp(SettgSetDatabaseName, CH_INIT_TASKS);
  });
}

// Lets Stop be called without a start or twice in a row: it then does nothing.
bool g_bStarted = false;

}  // namespace

std::vector<std::string>& Log() { return g_log; }
void LogAlso(CMPID cmpId) { g_logAlso = cmpId; }
std::vector<std::string>& Exceptions() { return g_exceptions; }
void SetExit(bool bExit) { g_bExit = bExit; }
void FailAllocations(bool bFail) { g_bFailAlloc = bFail; }

void SetExtraComponents(const std::vector<PF_COMPONENT_ENTRY>& entries) { g_extra = entries; }

void RunFn(void (*fn)(void*), void* arg) { settgtest::RunFn(fn, arg); }

void Start(const std::string& ioSettings, const std::string& parFile) {
  settgtest::NewCard();
  if (!parFile.empty()) settgtest::PutFile(IOMGR_PARAMETER_FILE, parFile);
  Boot(ioSettings);
  g_bStarted = true;
}

// The ticker must run before the exit hooks do, because a hook that waits with a time-out on the
// virtual clock would otherwise not come back.
void Stop() {
  if (!g_bStarted) return;
  g_bStarted = false;
  TickerStart();
  InTask([] {
    for (RTS_UI32 h : {CH_EXIT_COMM, CH_EXIT_TASKS, CH_EXIT3, CH_EXIT2, CH_EXIT, CH_EXIT_SYSTEM})
      testcm::CallHook(h, 0, 0, true);
  });
  TickerStop();
}

// The card keeps its files, except that Boot writes the settings file again with the new lines.
void Restart(const std::string& ioSettings) {
  Stop();
  Boot(ioSettings);
  g_bStarted = true;
}

namespace {
volatile bool g_bTick = false;
SEM_ID g_tickDone = nullptr;
// Leaves its loop once TickerStop has cleared the flag, then gives the semaphore as a sign that it
// will not touch the clock again.
void Ticker() {
  while (g_bTick) host::vclockAdvance(1);
  semGive(g_tickDone);
}
}  // namespace

// Does nothing if a ticker runs already or the kernel uses the real clock, where time passes by
// itself. The semaphore is created once, empty, and used again by later tickers.
void TickerStart() {
  if (g_bTick || host::kernelClockMode() == host::ClockMode::Real) return;
  g_bTick = true;
  InTask([] {
    if (g_tickDone == nullptr) g_tickDone = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    taskSpawn(const_cast<char*>("tIoTick"), 250, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Ticker));
  });
}

// Waits until the ticker has left its loop, so a new one can be started right after this returns.
void TickerStop() {
  if (!g_bTick) return;
  g_bTick = false;
  InTask([] { semTake(g_tickDone, WAIT_FOREVER); });
}

}  // namespace iotest
