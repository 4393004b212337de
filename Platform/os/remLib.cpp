// The remote identity and the (missing) remote file device.
#include "remLib.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "checkedCopy.h"
#include "errnoLib.h"
#include "kernelHost.h"

namespace {

std::mutex s_lock;
char s_acUser[MAX_IDENTITY_LEN + 1];
char s_acPasswd[MAX_IDENTITY_LEN + 1];

size_t length(const char* p) { return p ? strnlen(p, MAX_IDENTITY_LEN + 1) : 0; }

}  // namespace

int rlogTaskPriority = 2;

STATUS remCurIdSet(const char* user, const char* passwd) {
  host::preemptPoint();
  // Both texts are copied before the lock, each with room for one byte
  // too many to tell a text that is too long.
  char acUser[MAX_IDENTITY_LEN + 2] = {};
  char acPasswd[MAX_IDENTITY_LEN + 2] = {};
  auto copy = [](const char* pc, char* ac) {
    return pc == nullptr || host::textChecked(ac, MAX_IDENTITY_LEN + 2, pc) >= 0 || errno != EFAULT;
  };
  if (!copy(user, acUser) || !copy(passwd, acPasswd)) return ERROR;
  size_t nUser = length(acUser);
  size_t nPasswd = length(acPasswd);
  if (nUser > MAX_IDENTITY_LEN || nPasswd > MAX_IDENTITY_LEN) {
    errnoSet(S_remLib_IDENTITY_TOO_BIG);
    return ERROR;
  }
  std::lock_guard<std::mutex> g(s_lock);
  std::memset(s_acUser, 0, sizeof s_acUser);
  std::memset(s_acPasswd, 0, sizeof s_acPasswd);
  if (nUser) std::memcpy(s_acUser, acUser, nUser);
  if (nPasswd) std::memcpy(s_acPasswd, acPasswd, nPasswd);
  return OK;
}

void remCurIdGet(char* user, char* passwd) {
  host::preemptPoint();
  char acUser[sizeof s_acUser];
  char acPasswd[sizeof s_acPasswd];
  {
    std::lock_guard<std::mutex> g(s_lock);
    std::memcpy(acUser, s_acUser, sizeof acUser);
    std::memcpy(acPasswd, s_acPasswd, sizeof acPasswd);
  }
  // The caller's buffers are written after the lock.
  if (user) std::memcpy(user, acUser, sizeof acUser);
  if (passwd) std::memcpy(passwd, acPasswd, sizeof acPasswd);
  std::memset(acPasswd, 0, sizeof acPasswd);
}

STATUS netDevCreate(const char* devName, const char* hostName, int protocol) {
  (void)devName;
  (void)hostName;
  (void)protocol;
  host::preemptPoint();
  errnoSet(S_netDrv_NO_SUCH_FILE_OR_DIR);
  return ERROR;
}
