#pragma once
// The IP stack's system variables: named text values in one table. The
// TCP keep-alive values ("iptcp.KeepIdle" seconds, "iptcp.KeepIntvl"
// seconds, "iptcp.KeepCnt" probes) apply to every TCP socket that switches
// keep-alive on.

// Flag of ipcom_sysvar_set: replace a value that exists.
constexpr int IPCOM_SYSVAR_FLAG_OVERWRITE = 1;
constexpr int IPCOM_SUCCESS = 0;
constexpr int IPCOM_ERR_DUPLICATE = -1;
constexpr int IPCOM_ERR_INVALID_ARG = -2;

extern "C" {

// Stands in for ipcom_sysvar_set: 0; IPCOM_ERR_DUPLICATE when the name
// exists and the overwrite flag is missing; IPCOM_ERR_INVALID_ARG for a
// null or empty name or a null value.
int ipcom_sysvar_set(const char* name, const char* value, int flags);
// Stands in for ipcom_sysvar_get_as_int0: the value as a number, or
// defaultValue when the name is unknown or its text no number.
int ipcom_sysvar_get_as_int0(const char* name, int defaultValue);

}  // extern "C"

namespace host {

// Applies the table's TCP keep-alive values to a host TCP socket that
// has just switched keep-alive on; values not in the table stay the
// host's. False when the host refused one.
bool ipcomApplyKeepAlive(int fd);
// Test side: empties the table.
void ipcomSysvarClear();

}  // namespace host
