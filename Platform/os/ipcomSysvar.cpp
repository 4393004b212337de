#include "ipcomSysvar.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "checkedCopy.h"
#include "kernelHost.h"

namespace {

std::mutex s_lock;
std::map<std::string, std::string> s_vars;

// A caller's text, read before the lock; false when it cannot be read.
bool Text(const char* pc, std::string* p) {
  char ac[1024];
  if (host::textChecked(ac, sizeof ac, pc) < 0) return false;
  *p = ac;
  return true;
}

bool Lookup(const std::string& name, int* pValue) {
  std::lock_guard<std::mutex> g(s_lock);
  auto it = s_vars.find(name);
  if (it == s_vars.end()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 0);
  if (end == it->second.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *pValue = static_cast<int>(v);
  return true;
}

}  // namespace

extern "C" int ipcom_sysvar_set(const char* name, const char* value, int flags) {
  std::string sName, sValue;
  if (name == nullptr || value == nullptr || !Text(name, &sName) || sName.empty() || !Text(value, &sValue))
    return IPCOM_ERR_INVALID_ARG;
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  auto it = s_vars.find(sName);
  if (it != s_vars.end() && !(flags & IPCOM_SYSVAR_FLAG_OVERWRITE)) return IPCOM_ERR_DUPLICATE;
  s_vars[sName] = sValue;
  return IPCOM_SUCCESS;
}

extern "C" int ipcom_sysvar_get_as_int0(const char* name, int defaultValue) {
  std::string sName;
  if (name == nullptr || !Text(name, &sName)) return defaultValue;
  int v;
  return Lookup(sName, &v) ? v : defaultValue;
}

namespace host {

bool ipcomApplyKeepAlive(int fd) {
  static const struct {
    const char* name;
    int option;
  } kKeepAlive[] = {{"iptcp.KeepIdle", TCP_KEEPIDLE}, {"iptcp.KeepIntvl", TCP_KEEPINTVL}, {"iptcp.KeepCnt", TCP_KEEPCNT}};
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return true;
  bool ok = true;
  for (const auto& k : kKeepAlive) {
    int v;
    if (Lookup(k.name, &v) && setsockopt(fd, IPPROTO_TCP, k.option, &v, sizeof v) != 0) ok = false;
  }
  return ok;
}

void ipcomSysvarClear() {
  std::lock_guard<std::mutex> g(s_lock);
  s_vars.clear();
}

}  // namespace host
