#pragma once
// talo4-online's commands on the controller's ATA drives, over the base
// service group: a drive's identity, raw sectors read and written, and
// the key/value service.

#include <string>
#include <vector>

#include "OnlineBaseCommands.h"

namespace talo4client {

// A key/value record of the group's lists.
struct KeyValue {
  std::string key;
  Bytes value;
  std::string type;
};
// The request values of the key/value service: one list of records, each
// from a "KEY:TYPE:VALUE" word (VALUE an i32 number for INT32 and UINT32,
// else its text); false with a reason on a bad word.
bool ParseKeyValues(const std::vector<std::string>& words, std::vector<BaseValue>* pValues, std::string* pError);
// The records of a reply's one list; false for another form.
bool KeyValueRecords(const std::vector<BaseValue>& values, std::vector<KeyValue>* pRecords);
// One record on a line: key, type, value in hex and as its number or text.
std::string FormatKeyValue(const KeyValue& kv);

bool DriveCommandArgs(const std::string& name, int* pMin, int* pMax);
int RunDriveCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args);
const char* DriveCommandUsage();

}  // namespace talo4client
