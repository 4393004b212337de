// Functions by name looked up by two tasks at once: a component's export
// function stops in the middle of its offers, the second lookup starts
// meanwhile, and each caller must still link the function it asked for.
#include <gtest/gtest.h>

#include <string>

#include "CM.h"
#include "CMMain.h"
#include "CmDoubles.h"
#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"

using namespace cmtest;

namespace {

const char* const kCfg = "ide0:\\QSYSTEM\\talo4.cfg";

int s_iCalled;
void LookupOne() { s_iCalled = 1; }
void LookupTwo() { s_iCalled = 2; }

PF_REGISTER_API2 s_pfRegisterAPI2;
PF_GET_API2 s_pfGetAPI2;
SEM_ID s_semGate;        // the export function waits here once when armed
bool s_bGateArmed;
int s_iWaitingInExport;  // the export function is held at the gate

RTS_RESULT LookupProbeExport(void) {
  s_pfRegisterAPI2("lookupone", reinterpret_cast<RTS_VOID_FCTPTR>(LookupOne), 1, 0, 0);
  if (s_bGateArmed) {
    s_bGateArmed = false;
    s_iWaitingInExport = 1;
    semTake(s_semGate, WAIT_FOREVER);
    s_iWaitingInExport = 0;
  }
  s_pfRegisterAPI2("lookuptwo", reinterpret_cast<RTS_VOID_FCTPTR>(LookupTwo), 1, 0, 0);
  return ERR_OK;
}

}  // namespace

RTS_RESULT CmpLookupProbe__Entry(INIT_STRUCT* s) {
  world().entries.push_back("CmpLookupProbe");
  s->CmpId = 0x7300;
  s->pfExportFunctions = LookupProbeExport;
  s_pfRegisterAPI2 = s->pfCMRegisterAPI2;
  s_pfGetAPI2 = s->pfCMGetAPI2;
  return ERR_OK;
}

// A plain C function, found in the symbol table by its bare name.
extern "C" void CmLookupPlainFunction(void) { s_iCalled = 3; }

namespace {

enum class Path { GetAPI3, GetAPI2FromInitStruct, GetAPI, FunctionPointer };

struct Lookup {
  Path path;
  const char* pszName;
  RTS_VOID_FCTPTR pf;
  RTS_RESULT result;
  bool bDone;
};
// Static: a lookup task still blocked after a failed case must not write
// into a finished test's stack.
Lookup s_first, s_second;

int LookupTask(_Vx_usr_arg_t arg) {
  Lookup* l = reinterpret_cast<Lookup*>(arg);
  switch (l->path) {
    case Path::GetAPI3:
      l->result = CMGetAPI3(l->pszName, &l->pf, 1, nullptr, nullptr);
      break;
    case Path::GetAPI2FromInitStruct:
      l->result = s_pfGetAPI2(l->pszName, &l->pf, 1, 0, 0);
      break;
    case Path::GetAPI:
      l->result = CMGetAPI(l->pszName, &l->pf, 0);
      break;
    case Path::FunctionPointer:
      l->result = MainGetFunctionPointer(l->pszName, &l->pf);
      break;
  }
  l->bDone = true;
  return 0;
}

TASK_ID SpawnLookup(const char* pszTask, int iPriority, Lookup* l) {
  return taskSpawn(pszTask, iPriority, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(LookupTask),
                   reinterpret_cast<_Vx_usr_arg_t>(l));
}

class CMLookupTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    resetWorld();
    world().settingsFiles.insert(kCfg);
    setting("ComponentManager", "Component.1", "CmpTestA");
    setting("ComponentManager", "Component.2", "CmpLookupProbe");
    RTS_RESULT r = 99;
    host::runInTaskFn([&] { r = CMInit(kCfg, nullptr); });
    ASSERT_EQ(ERR_OK, r);
  }
  void TearDown() override {
    host::runInTaskFn([] { CMExit(); });
  }
};

}  // namespace

TEST_F(CMLookupTasks, EachOfTwoOverlappingLookupsLinksItsOwnFunction) {
  struct Case {
    const char* what;
    Path second;
    const char* pszSecondName;
    RTS_VOID_FCTPTR pfSecond;
  } cases[] = {
      {"CMGetAPI3", Path::GetAPI3, "lookuptwo", reinterpret_cast<RTS_VOID_FCTPTR>(LookupTwo)},
      {"CMGetAPI2 of the init structure", Path::GetAPI2FromInitStruct, "LOOKUPTWO",
       reinterpret_cast<RTS_VOID_FCTPTR>(LookupTwo)},
      {"CMGetAPI, exact case", Path::GetAPI, "lookuptwo",
       reinterpret_cast<RTS_VOID_FCTPTR>(LookupTwo)},
      {"MainGetFunctionPointer", Path::FunctionPointer, "CmLookupPlainFunction",
       reinterpret_cast<RTS_VOID_FCTPTR>(CmLookupPlainFunction)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_first = {Path::GetAPI3, "lookupone", nullptr, 99, false};
    s_second = {c.second, c.pszSecondName, nullptr, 99, false};
    bool bFirstHeld = false;
    host::runInTaskFn(
        [&] {
          s_semGate = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
          s_bGateArmed = true;
          // The first lookup runs until the probe's export function stops
          // it between its two offers.
          SpawnLookup("tLookup1", 100, &s_first);
          bFirstHeld = s_iWaitingInExport == 1 && !s_first.bDone;
          // The second, of higher priority, starts while the first is in
          // progress; then the first goes on.
          SpawnLookup("tLookup2", 90, &s_second);
          host::vclockAdvance(1);
          semGive(s_semGate);
          for (int i = 0; i < 50 && !(s_first.bDone && s_second.bDone); i++) host::vclockAdvance(1);
          semDelete(s_semGate);
          s_semGate = nullptr;
        },
        200);
    ASSERT_TRUE(bFirstHeld);
    ASSERT_TRUE(s_first.bDone);
    ASSERT_TRUE(s_second.bDone);
    EXPECT_EQ(ERR_OK, s_first.result);
    EXPECT_EQ(reinterpret_cast<RTS_VOID_FCTPTR>(LookupOne), s_first.pf);
    EXPECT_EQ(ERR_OK, s_second.result);
    EXPECT_EQ(c.pfSecond, s_second.pf);
  }
}
