// The service handlers themselves on arbitrary requests: the runtime's
// components come up in this process from a card whose component list is
// the default card's (without the maker's components, which need the
// board), and each input is a few requests handed to the service server
// as the channel server hands them in. A card without users lets every
// session in with full rights; the builder's counter application is its
// boot project, so that its variables, tasks and areas are there to be
// named. Properties: no request reaches the
// allocation that halts the controller, the server takes every request,
// and after each input an identify is still served.
//
// Input: requests one after another, each a u16 length (little-endian)
// and that many bytes (a service header and its tags).
//
// The requests of an input are handed to one service task that lives as
// long as the process, as the channel server's task does: a task made
// per request costs a host thread each time.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AppBuilder.h"
#include "CM.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "FuzzRuntime.h"
#include "SysTarget.h"
#include "card.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "taskLib.h"

namespace {

const size_t kPage = 4096;
const size_t kMax = 64 * 1024;
const RTS_UI32 kReply = 64 * 1024;
const int kMaxRequests = 8;
RTS_UI8* g_pRegion;
RTS_UI8* g_pReply;
RTS_UI32 g_ulSession;

// The board halts when an allocation fails; here that is the finding.
void OutOfMemory() {
  fprintf(stderr, "a request reached the allocation that halts the controller\n");
  abort();
}

std::string* g_pCardDir;
void RemoveCard() { std::filesystem::remove_all(*g_pCardDir); }

void StartRuntime() {
  char tmpl[] = "/tmp/talo4-srvfuzzXXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  std::string dir = tmpl;
  g_pCardDir = new std::string(dir);
  atexit(RemoveCard);
  std::filesystem::create_directories(dir + "/QSYSTEM");
  std::ofstream cfg(dir + "/QSYSTEM/talo4.cfg", std::ios::binary);
  cfg << "[ComponentManager]\r\n";
  int n = 1;
  for (const char* psz : kFuzzRuntimeComponents) cfg << "Component." << n++ << "=" << psz << "\r\n";
  cfg << "[CmpLog]\r\nLogger.0.Name=PlcLog\r\nLogger.0.Enable=1\r\nLogger.0.MaxEntries=100\r\n";
  cfg << "[CmpIecTask]\r\nSimple_Cycle=1\r\n";
  cfg.close();
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  Check(appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err) && appbuild::Build(desc, {}, &img, &err) &&
        appbuild::WriteBootProject(img, {}, dir, &err));
  std::ifstream in(dir + "/QSYSTEM/talo4.cfg", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(dir + "/QSYSTEM/talo4.cfg", std::ios::binary | std::ios::trunc)
      << appbuild::RegisterBootProject(text, img.name, true);
  Check(host::cardSetRoot(dir.c_str()));
  // The device the boot project was built for: the maker's ids, which its
  // firmware sets on the board.
  g_lVez2CmpOrimVendorId = static_cast<RTS_I32>(appbuild::kDefaultTargetId >> 16);
  g_lVez2CmpOrimDeviceId = static_cast<RTS_I32>(appbuild::kDefaultTargetId & 0xFFFF);
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  RTS_RESULT r = ERR_FAILED;
  host::runInTaskFn([&] {
    r = CMInit("ide0:\\QSYSTEM\\talo4.cfg", nullptr);
    // A session of a user with every right: requests that name session 0
    // run in it.
    RTS_RESULT rUser = ERR_FAILED;
    RTS_HANDLE hUser = UserMgrLogin("Everyone", &rUser);
    if (hUser != RTS_INVALID_HANDLE) UserMgrAddSessionId(hUser, &g_ulSession);
  });
  Check(r == ERR_OK);
}

// The service task: runs each job handed over, one at a time. Plain
// pthread objects: they need no destructor at exit, while the task still
// waits on them.
pthread_mutex_t g_jobLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_jobCv = PTHREAD_COND_INITIALIZER;
const std::function<void()>* g_pJob;
bool g_bJobDone;

int ServiceTask(_Vx_usr_arg_t) {
  for (;;) {
    host::hostWaitBegin();
    pthread_mutex_lock(&g_jobLock);
    while (g_pJob == nullptr) pthread_cond_wait(&g_jobCv, &g_jobLock);
    const std::function<void()>* pJob = g_pJob;
    pthread_mutex_unlock(&g_jobLock);
    host::hostWaitEnd();
    (*pJob)();
    host::hostWaitBegin();
    pthread_mutex_lock(&g_jobLock);
    g_pJob = nullptr;
    g_bJobDone = true;
    pthread_cond_broadcast(&g_jobCv);
    pthread_mutex_unlock(&g_jobLock);
    host::hostWaitEnd();
  }
  return 0;
}

void StartServiceTask() {
  Check(taskSpawn("tFuzzSrv", 100, VX_FP_TASK, 256 * 1024, reinterpret_cast<FUNCPTR>(ServiceTask), 0, 0, 0, 0, 0,
                  0, 0, 0, 0, 0) != TASK_ID_ERROR);
}

// Runs the job in the service task and returns when it is done.
void InServiceTask(const std::function<void()>& job) {
  host::hostWaitBegin();
  pthread_mutex_lock(&g_jobLock);
  g_bJobDone = false;
  g_pJob = &job;
  pthread_cond_broadcast(&g_jobCv);
  while (!g_bJobDone) pthread_cond_wait(&g_jobCv, &g_jobLock);
  pthread_mutex_unlock(&g_jobLock);
  host::hostWaitEnd();
}

// One request through the server, as the channel server hands it in; in
// the service task.
void Serve(const RTS_UI8* p, size_t n) {
  RTS_UI8* at = g_pRegion + kMax - n;
  memcpy(at, p, n);
  RTS_UI32 ulSession = 0;
  if (n >= 12 && (memcpy(&ulSession, at + 8, 4), ulSession == 0)) memcpy(at + 8, &g_ulSession, 4);
  PROTOCOL_DATA_UNIT req{at, static_cast<RTS_UI32>(n)};
  PROTOCOL_DATA_UNIT reply{g_pReply, kReply};
  ServerAppHandleRequest2(RTS_INVALID_HANDLE, 1, req, reply);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RTS_UI8* block = static_cast<RTS_UI8*>(lowmem::allocPages(kMax + kPage));
  g_pReply = static_cast<RTS_UI8*>(lowmem::allocPages(kReply));
  Check(block != nullptr && g_pReply != nullptr);
  Check(mprotect(block + kMax, kPage, PROT_NONE) == 0);
  g_pRegion = block;
  StartRuntime();
  StartServiceTask();
  lowmem::heapSetObserver(nullptr, OutOfMemory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  InServiceTask([&] {
    size_t at = 0;
    for (int i = 0; i < kMaxRequests && at + 2 <= size; i++) {
      size_t n = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8);
      at += 2;
      if (n > size - at) n = size - at;
      if (n > kMax) n = kMax;
      Serve(data + at, n);
      at += n;
    }
    // The device's identify (group 1, service 1) is served after it all.
    static const RTS_UI8 kIdentify[] = {0x55, 0xCD, 16, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    memset(g_pReply, 0, 32);
    Serve(kIdentify, sizeof(kIdentify));
  });
  // The server builds the reply in the channel's buffer: the header of
  // the device's answer, the group with the reply bit.
  RTS_UI16 usGroup = 0;
  memcpy(&usGroup, g_pReply + 4, 2);
  Check(usGroup == 0x81);
  return 0;
}
