// The firmware's environment. A replaced value is kept until the process
// ends rather than freed, so a pointer getenv gave out never dangles while
// another task sets the variable again; the bounds on length and count
// keep that store small.
#include "envLib.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "checkedCopy.h"

namespace {

struct Variable {
  std::string name;
  const char* value;  // into s_store
};

std::mutex s_lock;
std::deque<Variable> s_vars;
std::deque<std::string> s_store;  // every value ever set; deque keeps addresses

Variable* find(const std::string& name) {
  for (Variable& v : s_vars)
    if (v.name == name) return &v;
  return nullptr;
}

}  // namespace

namespace vx {

int putenv(char* pszString) {
  char acBuf[kEnvStringMax + 1];
  // The caller's string is read through the checked copy: a bad pointer
  // from the shell or a program is refused, not followed.
  if (pszString == nullptr || host::textChecked(acBuf, sizeof acBuf, pszString) < 0) {
    errno = EINVAL;
    return -1;
  }
  const char* pEq = std::strchr(acBuf, '=');
  if (pEq == nullptr || pEq == acBuf) {
    errno = EINVAL;
    return -1;
  }
  const std::string name(acBuf, static_cast<size_t>(pEq - acBuf));
  std::lock_guard<std::mutex> g(s_lock);
  Variable* v = find(name);
  if (v == nullptr && s_vars.size() >= kEnvCountMax) {
    errno = ENOMEM;
    return -1;
  }
  // A value set again to what it holds takes no new room.
  if (v != nullptr && std::strcmp(v->value, pEq + 1) == 0) return 0;
  s_store.emplace_back(pEq + 1);
  if (v == nullptr)
    s_vars.push_back(Variable{name, s_store.back().c_str()});
  else
    v->value = s_store.back().c_str();
  return 0;
}

char* getenv(const char* pszName) {
  char acBuf[kEnvStringMax + 1];
  if (pszName == nullptr || host::textChecked(acBuf, sizeof acBuf, pszName) <= 0) return nullptr;
  std::lock_guard<std::mutex> g(s_lock);
  Variable* v = find(acBuf);
  return v == nullptr ? nullptr : const_cast<char*>(v->value);
}

}  // namespace vx
