#pragma once
// talo4-online's commands on the Sercos III services of the maker's base
// service group: service data of a slave by its topological address, the
// configuration-info file and the scan report.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineBaseCommands.h"

namespace talo4client {

// An IDN as a number (decimal or 0x) or as "S-<set>-<number>" /
// "P-<set>-<number>" (set 0 to 7, number 0 to 4095); false when it is none.
bool ParseSercosIdn(const std::string& text, uint32_t* pIdn);

// The requests' values (false with a reason on a bad argument).
bool SercosReadRequest(const std::vector<std::string>& args, std::vector<BaseValue>* pValues, std::string* pError);
bool SercosWriteRequest(const std::vector<std::string>& args, std::vector<BaseValue>* pValues, std::string* pError);

// As BaseCommandArgs and RunBaseCommand, for base-sercos-read,
// base-sercos-write, base-sercos-configinfo and base-sercos-scan.
bool SercosCommandArgs(const std::string& name, int* pMin, int* pMax);
int RunSercosCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args);
const char* SercosCommandUsage();

}  // namespace talo4client
