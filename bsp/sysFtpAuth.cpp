// The FTP server's login check against the network stack's user database.
#include "sysOrim.h"

#include "ipcomAuth.h"

extern "C" int OrimAuthenticateFTPS(Ipftps_session* session, char* password) {
  // A login without a record or password is refused, never passed on.
  if (session == nullptr || password == nullptr) return 1;
  return ipcom_auth_login(session->username, password, nullptr, nullptr, nullptr) == IPCOM_SUCCESS ? 0 : 1;
}
