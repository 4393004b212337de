#pragma once
// Remote file access: the identity used for remote files and the remote
// file device. The host has no remote file device, so netDevCreate always
// answers ERROR; the identity is kept for whoever asks for it.

#include "vxWorks.h"

// Longest user name or password, terminator excluded.
#define MAX_IDENTITY_LEN 100

// Remote device protocols.
#define PROTO_RSH 0
#define PROTO_FTP 1

#define M_remLib (0x33 << 16)
#define S_remLib_IDENTITY_TOO_BIG (M_remLib | 2)
#define M_netDrv (0x34 << 16)
#define S_netDrv_NO_SUCH_FILE_OR_DIR (M_netDrv | 3)

// Stands in for remCurIdSet: keeps user and password (null counts as
// empty); ERROR (nothing kept) when either is longer than
// MAX_IDENTITY_LEN. The password is never printed or logged.
STATUS remCurIdSet(const char* user, const char* passwd);
// Stands in for remCurIdGet: copies the kept user and password into
// buffers of MAX_IDENTITY_LEN + 1 bytes (either may be null).
void remCurIdGet(char* user, char* passwd);
// Stands in for rlogTaskPriority: the priority of rlogin tasks created
// from now on (the host runs no rlogin server; the value is kept).
extern int rlogTaskPriority;
// Stands in for netDevCreate: ERROR, there is no remote file device here.
STATUS netDevCreate(const char* devName, const char* hostName, int protocol);
