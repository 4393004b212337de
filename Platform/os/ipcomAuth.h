#pragma once
// The network stack's user database, through which its FTP and telnet
// servers check logins. talo4 on the host runs no such server; the
// database holds the users added to it (none at start), so that the
// board's login check can be called and tested as on the target.

#include <cstdint>

typedef int Ip_err;
#define IPCOM_SUCCESS 0
#define IPCOM_ERR_FAILED (-1000)
#define IPCOM_ERR_AUTH_FAILED (-1001)
#define IPCOM_ERR_DUPLICATE (-1002)
#define IPCOM_ERR_NOT_FOUND (-1003)
#define IPCOM_ERR_INVALID_ARG (-1004)

// Longest user name and password the database keeps.
#define IPCOM_AUTH_NAME_MAX 63

// What the FTP server hands its authentication hook: the connection's
// record, which holds the user name given with USER.
typedef struct Ipftps_session {
  char username[IPCOM_AUTH_NAME_MAX + 1];
  uint32_t peerAddress;  // network order
} Ipftps_session;

// The FTP server's authentication hook: 0 accepts the login.
typedef int (*Ipftps_authenticate_hook)(Ipftps_session* session, char* password);

// Called with the result of a login when one is given.
typedef void (*Ipcom_auth_login_cb)(void* cookie, Ip_err result);

extern "C" {
// Stands in for ipcom_auth_useradd: a user with a password (names and
// passwords longer than IPCOM_AUTH_NAME_MAX are refused).
Ip_err ipcom_auth_useradd(const char* username, const char* password, uint32_t uid);
// Stands in for ipcom_auth_userdel.
Ip_err ipcom_auth_userdel(const char* username);
// Stands in for ipcom_auth_login: IPCOM_SUCCESS when the user exists and
// the password is its own; *pUid (when given) gets the user's id.
Ip_err ipcom_auth_login(const char* username, const char* password, Ipcom_auth_login_cb cb,
                        void* cookie, uint32_t* pUid);
}
