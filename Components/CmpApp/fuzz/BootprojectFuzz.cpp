// The boot-project loader on arbitrary files: the runtime's components
// come up in this process from a card with the default card's component
// list (without the maker's components, which need the board), and each
// input is the ".app" file of a registered boot project, with a matching
// ".crc" file so that the loader reads past the checksum, loaded as at
// start-up. Properties: no file reaches the allocation that halts the
// controller; a load that fails leaves no application behind; one that
// succeeds leaves the application, which then goes again.
//
// The loader is under test, not the application: the checksum that guards
// a real boot project is made up here, so the code in an input is noise.
// Each call of application code (relocation, initialisation, global init
// and exit) hands its parameter block to the processor call with a
// function that does nothing, and answers success.
//
// With BOOTPROJECT_FUZZ_SEEDS naming a folder, the builder's counter
// application is written there as seeds (as downloaded, and for another
// target), then the target runs as usual.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppBuilder.h"
#include "CM.h"
#include "CmpApp.h"
#include "CmpAppLifeCycle.h"
#include "FuzzRuntime.h"
#include "SysCpuHandling.h"
#include "SysTarget.h"
#include "card.h"
#include "kernelHost.h"
#include "lowmem.h"

namespace {

std::string* g_pCardDir;
std::string* g_pName;

// The board halts when an allocation fails; here that is the finding.
void OutOfMemory() {
  fprintf(stderr, "a boot project reached the allocation that halts the controller\n");
  abort();
}

void NoCode(void*) {}

// The stand-in for the application's code: its block is copied in and
// back as for the real call.
RTS_RESULT CallNoCode(RTS_VOID_FCTPTR, void* pParam, int iSize) {
  return SysCpuCallIecFuncWithParams(reinterpret_cast<RTS_VOID_FCTPTR>(&NoCode), pParam, iSize);
}

void RemoveCard() { std::filesystem::remove_all(*g_pCardDir); }

void WriteFile(const std::string& path, const appbuild::Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                  static_cast<std::streamsize>(b.size()));
}

void StartRuntime() {
  char tmpl[] = "/tmp/talo4-bpfuzzXXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  g_pCardDir = new std::string(tmpl);
  atexit(RemoveCard);
  const std::string& dir = *g_pCardDir;
  std::filesystem::create_directories(dir + "/QSYSTEM");
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  Check(appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err) && appbuild::Build(desc, {}, &img, &err));
  g_pName = new std::string(img.name);
  if (const char* seeds = getenv("BOOTPROJECT_FUZZ_SEEDS")) {
    WriteFile(std::string(seeds) + "/counter", appbuild::BootProject(img, {}));
    appbuild::BootOptions other;
    other.targetId = 0x10030099;
    WriteFile(std::string(seeds) + "/other-target", appbuild::BootProject(img, other));
  }
  std::string cfg = "[ComponentManager]\r\n";
  int n = 1;
  for (const char* psz : kFuzzRuntimeComponents) cfg += "Component." + std::to_string(n++) + "=" + psz + "\r\n";
  cfg += "[CmpLog]\r\nLogger.0.Name=PlcLog\r\nLogger.0.Enable=1\r\nLogger.0.MaxEntries=100\r\n";
  cfg += "[CmpIecTask]\r\nSimple_Cycle=1\r\n";
  // Registered, so that the guard around a load finds its setting; no
  // file yet, so that the start-up loads nothing.
  std::ofstream(dir + "/QSYSTEM/talo4.cfg", std::ios::binary) << appbuild::RegisterBootProject(cfg, img.name, false);
  Check(host::cardSetRoot(dir.c_str()));
  g_lVez2CmpOrimVendorId = static_cast<RTS_I32>(appbuild::kDefaultTargetId >> 16);
  g_lVez2CmpOrimDeviceId = static_cast<RTS_I32>(appbuild::kDefaultTargetId & 0xFFFF);
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  RTS_RESULT r = ERR_FAILED;
  host::runInTaskFn([&] { r = CMInit("ide0:\\QSYSTEM\\talo4.cfg", nullptr); });
  Check(r == ERR_OK);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartRuntime();
  lowmem::heapSetObserver(nullptr, OutOfMemory);
  AppSetCallIecHook(CallNoCode);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pCardDir == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size > 256 * 1024) return 0;
  appbuild::Bytes app(data, data + size);
  const std::string base = *g_pCardDir + "/" + *g_pName;
  WriteFile(base + ".app", app);
  WriteFile(base + ".crc", appbuild::CrcFile(app, *g_pName));
  host::runInTaskFn([&] {
    Check(AppGetFirstApp(nullptr) == nullptr);
    RTS_RESULT r = AppLoadBootproject(g_pName->c_str(), nullptr);
    APPLICATION* pApp = AppFindApplicationByName(g_pName->c_str(), nullptr);
    if (r != ERR_OK) Check(AppGetFirstApp(nullptr) == nullptr);
    if (pApp != nullptr) Check(AppDeleteApplications(0) == ERR_OK);
    Check(AppGetFirstApp(nullptr) == nullptr);
  });
  return 0;
}
