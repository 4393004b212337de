#pragma once
// The task manager and the scheduler on the real task, timer, event,
// queue, exception, memory, settings and application components, started
// through the small test component manager on a fresh card; doubles of
// the log (entries kept as text) and of the application manager's
// exception and stop calls (recorded, the rest forwarded). Task code of
// the test applications is C++ in a section that the host layer knows as
// IEC code, so the kernel preempts it as it preempts downloaded code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpIecTask.h"
#include "CmpSchedule.h"

#define SCHED_TEST_IEC __attribute__((section("talo4_iec_sched_test"), noinline))

namespace schedtest {

// The log entries as "<component>/<info id>: <text>".
std::vector<std::string>& Log();
bool LogHas(const std::string& text);

// What the application manager's double saw.
struct AppCalls {
  std::vector<RTS_UI32> exceptions;  // codes handed to AppExceptionHandler
  int stops = 0;
};
AppCalls& App();

// One test task: its record in the application's memory, its code cell
// and, when asked for, a jitter distribution.
struct TestTask {
  Task_Info info{};
  RTS_UI32 ulCell = 0;
  RTS_UI32 ulEventCell = 0;
  JitterDistribution dist[4]{};
  char szName[32] = "";
};

// Gives the record its name, code, kind, interval (µs) and priority.
void InitTask(TestTask* t, const char* pszName, void (*pfCode)(void*), RTS_I16 kind, RTS_UI32 ulIntervalUs,
              RTS_I16 nPriority = 1);

// The current time of the runtime, µs.
RTS_UI64 NowUs();
// Lets the virtual clock run for that many µs (from a layer task).
void RunFor(RTS_UI64 ullUs);

// The components loaded and started on a card with these settings (the
// text of talo4.cfg); the application "App" created, loaded and running.
class SchedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void Start(const std::string& cfg = "", const char* pszApp = "App");
  void TearDown() override;
  // __sys__setup__tasks for the application "App" with these tasks.
  void Setup(std::vector<TestTask*> tasks);
  // The application's download is done: the I/O slot callbacks register.
  void DownloadDone();
  // Lets the clock run for that many µs, from a layer task.
  void Run(RTS_UI64 ullUs);
  APPLICATION* m_pApp = nullptr;
  bool m_bStarted = false;
};

// Steps the virtual clock whenever every other task waits, while it
// lives: lets a scenario wait for tasks that sleep.
class Ticker {
 public:
  Ticker();
  ~Ticker();

 private:
  long m_tid = 0;  // the ticker's task
};

// Runs the body in a layer task below every IEC task.
void InTask(void (*fn)(void*), void* arg);
template <class F>
void InTask(F&& f) {
  InTask([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace schedtest
