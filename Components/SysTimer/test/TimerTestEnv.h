#pragma once
// The timer component loaded with its doubles, the system clock at
// 4000 Hz and the auxiliary clock off; shared by the timer tests on the
// virtual and on the real clock.

#include <gtest/gtest.h>

#include "SysTimer.h"
#include "TestCM.h"

namespace timertest {

// Source and mode are the settings' strings; null leaves the default.
void Load(const char* pszSource = nullptr, const char* pszMode = nullptr);
void Unload();

// A timer created and started, each step expected to succeed.
RTS_HANDLE NewStartedTimer(PFTIMERCALLBACK pfCallback, void* pParam, RTS_UI64 ullIntervalNs);

// Runs the body in a layer task and unloads; a fault in the body ends its
// task early, which fails the test.
template <class F>
void InTask(F f) {
  bool bEnded = false;
  testcm::InTask([&] {
    f();
    Unload();
    bEnded = true;
  });
  EXPECT_TRUE(bEnded) << "the test's task ended early (a fault)";
}

}  // namespace timertest
