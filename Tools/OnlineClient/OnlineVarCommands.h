#pragma once
// talo4-online's variable commands, run on an open channel: variables of
// the applications' symbol configurations browsed, read and written by
// name.

#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

// The number of arguments the command takes, -1 when it is none of these.
int VarCommandArgs(const std::string& name);
// Runs it and prints the outcome: 0 done, 1 refused or failed, -1 the
// controller did not answer (client.Error() tells why). A read prints the
// value as its type reads, with bRaw its bytes behind it.
int RunVarCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args, bool bRaw);
// The usage lines of these commands.
const char* VarCommandUsage();

}  // namespace talo4client
