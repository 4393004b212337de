#pragma once
// talo4-online's commands of the controller and application services of
// the maker's base service group: the controller's type and firmware
// version, whether it needs a reset, its reset and diagnosis
// acknowledge, and the start, stop and state of its applications.

#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

// False when the name is none of them, else their argument counts.
bool ControllerCommandArgs(const std::string& name, int* pMin, int* pMax);
// Runs one and prints the outcome: 0 done, 1 refused or failed, -1 the
// controller did not answer.
int RunControllerCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args);
const char* ControllerCommandUsage();

}  // namespace talo4client
