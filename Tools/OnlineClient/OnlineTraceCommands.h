#pragma once
// talo4-online's trace command: records variables of an application's
// task through service group 15 for a while and writes the samples as CSV.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

// One traced variable: "NAME@AREA:OFFSET:CLASS:SIZE" (CLASS the type
// class, 8 DINT, 14 REAL, ...).
struct TraceVar {
  std::string name;
  uint32_t area = 0;
  uint32_t offset = 0;
  uint32_t typeClass = 0;
  uint32_t size = 0;
};
// Parses a comma-separated list of variables; false on a malformed one.
bool ParseTraceVars(const std::string& text, std::vector<TraceVar>* pOut);

// One sample of a record as read back.
struct TraceSample {
  size_t record = 0;
  uint32_t timestamp = 0;
  Bytes value;
};
// A sample's value as a number, so that a file of them reads as columns
// of numbers: signed by the signed classes, REAL and LREAL in digits that
// read back as the same value, every other class as the unsigned number
// its bytes make.
std::string TraceSampleText(uint32_t typeClass, const Bytes& value);
// The CSV text: a header line, then "record,timestamp,value" lines.
std::string TraceCsv(const std::vector<TraceVar>& vars, const std::vector<TraceSample>& samples);

// The number of arguments the command takes, -1 when it is not "trace".
int TraceCommandArgs(const std::string& name);
// Runs "trace APP TASK MS FILE VARS", and with a sixth argument draws the
// samples into that PNG file: 0 done, 1 refused or failed, -1 the
// controller did not answer.
int RunTraceCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args);
const char* TraceCommandUsage();

}  // namespace talo4client
