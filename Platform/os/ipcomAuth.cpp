/*
 * Keeps a fixed table of users in memory and checks logins against it. Adding a user takes the
 * first free slot once name and password are known to fit its arrays; deleting zeroes the slot,
 * which frees it for the next user. A login looks the name up, compares the password and reports
 * one result twice: to the callback, when given, and as the return value.
 */
#include "ipcomAuth.h"

#include <cstring>

#include "kernelHost.h"

namespace {

constexpr int kMaxUsers = 16;

struct User {
  bool used;
  char name[IPCOM_AUTH_NAME_MAX + 1];
  char password[IPCOM_AUTH_NAME_MAX + 1];
  uint32_t uid;
};

// Changed and read only by tasks, which one processor runs one at a time
// between layer calls; no host lock is needed.
User s_users[kMaxUsers];

// Reading stops after 64 bytes, so 63 characters pass and 64 do not; the strcpy calls in
// ipcom_auth_useradd depend on this check.
bool fits(const char* s) { return s != nullptr && strnlen(s, IPCOM_AUTH_NAME_MAX + 1) <= IPCOM_AUTH_NAME_MAX; }

User* find(const char* name) {
  for (User& u : s_users)
    if (u.used && strcmp(u.name, name) == 0) return &u;
  return nullptr;
}

// Compares all bytes whatever the first difference, so the time taken
// tells nothing about the password.
bool samePassword(const char* a, const char* b) {
  size_t la = strlen(a), lb = strlen(b);
  unsigned diff = static_cast<unsigned>(la ^ lb);
  // Past the end of b the index falls back to 0 to stay inside it; the differing lengths have
  // already made diff nonzero.
  for (size_t i = 0; i < la; i++) diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i < lb ? i : 0]);
  return diff == 0;
}

}  // namespace

extern "C" Ip_err ipcom_auth_useradd(const char* username, const char* password, uint32_t uid) {
  host::preemptPoint();
  if (!fits(username) || !fits(password) || username[0] == '\0') return IPCOM_ERR_INVALID_ARG;
  if (find(username) != nullptr) return IPCOM_ERR_DUPLICATE;
  for (User& u : s_users) {
    if (u.used) continue;
    u.used = true;
    strcpy(u.name, username);
    strcpy(u.password, password);
    u.uid = uid;
    return IPCOM_SUCCESS;
  }
  return IPCOM_ERR_FAILED;
}

extern "C" Ip_err ipcom_auth_userdel(const char* username) {
  host::preemptPoint();
  User* u = username != nullptr ? find(username) : nullptr;
  if (u == nullptr) return IPCOM_ERR_NOT_FOUND;
  memset(u, 0, sizeof(*u));
  return IPCOM_SUCCESS;
}

extern "C" Ip_err ipcom_auth_login(const char* username, const char* password, Ipcom_auth_login_cb cb,
                                   void* cookie, uint32_t* pUid) {
  host::preemptPoint();
  Ip_err r = IPCOM_ERR_AUTH_FAILED;
  if (fits(username) && fits(password)) {
    User* u = find(username);
    if (u != nullptr && samePassword(password, u->password)) {
      r = IPCOM_SUCCESS;
      if (pUid != nullptr) *pUid = u->uid;
    }
  }
  if (cb != nullptr) cb(cookie, r);
  return r;
}
