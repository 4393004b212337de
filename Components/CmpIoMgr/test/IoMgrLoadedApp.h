#pragma once
// An application of the application builder loaded against the I/O
// manager: its externals are the manager's by name, the task set-up is
// recorded so the first task's cycle can be run, every other external
// does nothing. For the tests that run builder applications; inline, as
// each such test binary compiles it once.

#include <cstring>
#include <string>

#include "AppTestUtil.h"
#include "CmpIoMgr.h"
#include "TestCM.h"
#include "talo4app.h"

namespace iotest {

inline uint32_t& AppTaskInfos() {
  static uint32_t s_ul = 0;
  return s_ul;
}

inline apptest::LoadedApp::IecFn ResolveIoMgr(const std::string& name) {
  if (name == "__sys__setup__tasks")
    return [](void* p) { memcpy(&AppTaskInfos(), static_cast<uint8_t*>(p) + 8, 4); };
  return reinterpret_cast<apptest::LoadedApp::IecFn>(testcm::Export(CMPID_CmpIoMgr, name.c_str()));
}

class IoLoadedApp : public apptest::LoadedApp {
 public:
  explicit IoLoadedApp(const appbuild::Image& img) : LoadedApp(img, ResolveIoMgr) {}
  // One cycle of the application's first task.
  void Cycle() {
    uint32_t ulTask = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(AppTaskInfos()))[0];
    auto* ti = reinterpret_cast<TALO4_TASK_INFO*>(static_cast<uintptr_t>(ulTask));
    uint32_t block[4] = {ulTask, 0, 0x5150, 0};
    CallCell(ti->dwTaskEntryFunctionPointer, block, 16);
  }
  void Exit(const appbuild::Image& img) {
    uint32_t none = 0;
    CallCell(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(At(*img.globalExit))), &none, 4);
  }
};

}  // namespace iotest
