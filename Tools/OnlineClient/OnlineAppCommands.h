#pragma once
// talo4-online's application commands, run on an open channel: a login
// to an application gives the session that the commands after it use.

#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

// The application session of a run.
struct AppCommandState {
  uint32_t session = 0;
  std::string app;
};

// The arguments the command takes at least and at most; false when it is
// none of these.
bool AppCommandArgs(const std::string& name, int* pMin, int* pMax);
// Runs it and prints the outcome: 0 done, 1 refused or failed, -1 the
// controller did not answer (client.Error() tells why).
int RunAppCommand(OnlineClient& client, AppCommandState& state, const std::string& name,
                  const std::vector<std::string>& args);
// The usage lines of these commands.
const char* AppCommandUsage();

}  // namespace talo4client
