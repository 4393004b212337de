// The remote identity and the (missing) remote file device.
#include "remLib.h"

#include <cerrno>
#include <cstring>
#include <mutex>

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
  size_t nUser = length(user);
  size_t nPasswd = length(passwd);
  if (nUser > MAX_IDENTITY_LEN || nPasswd > MAX_IDENTITY_LEN) {
    errnoSet(S_remLib_IDENTITY_TOO_BIG);
    return ERROR;
  }
  std::lock_guard<std::mutex> g(s_lock);
  std::memset(s_acUser, 0, sizeof s_acUser);
  std::memset(s_acPasswd, 0, sizeof s_acPasswd);
  if (nUser) std::memcpy(s_acUser, user, nUser);
  if (nPasswd) std::memcpy(s_acPasswd, passwd, nPasswd);
  return OK;
}

void remCurIdGet(char* user, char* passwd) {
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  if (user) std::memcpy(user, s_acUser, sizeof s_acUser);
  if (passwd) std::memcpy(passwd, s_acPasswd, sizeof s_acPasswd);
}

STATUS netDevCreate(const char* devName, const char* hostName, int protocol) {
  (void)devName;
  (void)hostName;
  (void)protocol;
  host::preemptPoint();
  errnoSet(S_netDrv_NO_SUCH_FILE_OR_DIR);
  return ERROR;
}
