#pragma once
// Test bench of the I/O manager: the component on the real memory, pool,
// settings, file, CPU, event, task, time, operator-library and
// application components, started through the small test component
// manager, with doubles of the log and the component manager, and test
// drivers that record what the manager asks of them. Test binaries only.

#include <string>
#include <vector>

#include "CmpIoMgr.h"
#include "semLib.h"

namespace iotest {

// A C driver with the parameter interfaces; it binds itself to the
// connectors of its module type and copies the channels of parameter 1
// (inputs) and 2 (outputs) from and to its own buffers.
class TestDriver final : public ICmpIoDrv, public ICmpIoDrvParameter, public ICmpIoDrvParameter2 {
 public:
  explicit TestDriver(RTS_UI16 wType = 0, const char* pszName = "IoDrvTest");
  RTS_I32 AddRef(IBase*) override { return ++refs; }
  RTS_I32 Release(IBase*) override { return --refs; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override;
  IBase* Base() { return static_cast<ICmpIoDrv*>(this); }
  RTS_UI32 Raw();

  RTS_HANDLE IIoDrvCreate(RTS_HANDLE, CLASSID, int, RTS_RESULT*) override { return RTS_INVALID_HANDLE; }
  RTS_RESULT IIoDrvDelete(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override;
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector*) override { return 77; }
  RTS_RESULT IIoDrvIdentify(IoConfigConnector*) override { return 78; }
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap* pMaps, int nCount) override;
  RTS_RESULT IIoDrvScanModules(IoConfigConnector*, IoConfigConnector**, int*) override { return 79; }
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector*) override;
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector* pList, int nCount) override;
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap*, int) override;
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector*) override;
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap* pMaps, int nCount) override;
  RTS_RESULT IIoDrvReadParameter(IoConfigConnector*, IoConfigParameter*, void*, RTS_UI32, RTS_UI32) override;
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector*, IoConfigParameter*, void*, RTS_UI32, RTS_UI32) override;
  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32) override;
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32) override;

  RTS_UI16 wType;
  IoDrvInfo info;
  bool bInfo = true;
  bool bParameters = true;  // offers ICmpIoDrvParameter2
  RTS_RESULT rConfig = ERR_OK, rMapping = ERR_OK;
  RTS_I32 refs = 0;
  // Calls seen: "read <count>", "write <count>", "bus", "config <count>",
  // "mapping <count>", "watchdog".
  std::vector<std::string> calls;
  int inReads = 0;      // reads running now
  int maxInReads = 0;   // most reads running at once
  SEM_ID barrier = nullptr;  // a read waits on it when set
  RTS_UI8 in[16] = {};
  RTS_UI8 out[16] = {};
  // Parameters written by id: the last value's bytes, per parameter id.
  std::vector<std::pair<RTS_UI32, std::vector<RTS_UI8>>> written;
  int Count(const std::string& prefix) const;
};

// The log double's entries: "<class> <error> <info> <text>".
std::vector<std::string>& Log();
// Also keeps the entries of this component in the log double (0: none).
void LogAlso(CMPID cmpId);
// The exceptions the application manager was asked to raise:
// "<application> <code> empty|context".
std::vector<std::string>& Exceptions();
// The component manager double's exit flag.
void SetExit(bool bExit);
// Makes allocations under "CmpIoMgr" fail.
void FailAllocations(bool bFail);

// Components started together with the I/O manager by the next Start.
void SetExtraComponents(const std::vector<PF_COMPONENT_ENTRY>& entries);

// Starts the components on a fresh card with those settings lines of
// section CmpIoMgr (and an optional parameter file); Stop ends them.
void Start(const std::string& ioSettings = "", const std::string& parFile = "");
void Stop();
// Starts them again on the same card (a restart of the runtime).
void Restart(const std::string& ioSettings);

// Runs the body in a layer task.
void RunFn(void (*fn)(void*), void* arg);
template <class F>
void InTask(F&& f) {
  RunFn([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

// A layer task at low priority that advances the virtual clock while
// the others wait: sleeps and time-outs then end.
void TickerStart();
void TickerStop();

}  // namespace iotest
