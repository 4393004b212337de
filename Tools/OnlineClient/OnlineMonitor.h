#pragma once
// The monitoring service (group 3) as the programming system speaks it:
// monitoring blocks of a session tag and expressions, read (1), written
// (2) and forced (3); the reply's entries or its error code.

#include <cstdint>
#include <vector>

#include "OnlineClient.h"
#include "OnlineCodec.h"

namespace talo4client {

const uint32_t kGroupMonitoring = 3;
const uint16_t kMonRead = 1, kMonWrite = 2, kMonForce = 3;
const uint16_t kForceRelease = 0, kForceReleaseWrite = 1, kForceSet = 0xFFFF;

// The session tag: the application session and its data GUID.
Tag MonSession(uint32_t appSession, const Bytes& dataGuid);
// Simple data: the datum at offset in an area, of size bytes; in a read
// the echo word follows, in a write the value, in a force the command
// comes first and the value follows.
Tag MonRead(uint16_t area, uint32_t offset, uint16_t size, uint16_t echo);
Tag MonWrite(uint16_t area, uint32_t offset, const Bytes& value);
Tag MonForce(uint16_t command, uint16_t area, uint32_t offset, const Bytes& value);
// An element of an array of elementSize-byte elements with bounds
// lower..upper, its index the operand given (a constant or operator tag).
Tag MonArrayElement(const Tag& array, uint32_t elementSize, int32_t lower, int32_t upper, const Tag& index);
Tag MonConstant(int32_t value);
// A property of the instance at instanceOffset in instanceArea whose
// getter (and setter, or none) the cells at those offsets of the code
// area name; the tail is the echo word (read) or the value (write).
Tag MonStaticProperty(uint16_t instanceArea, uint32_t instanceOffset, uint16_t codeArea, uint32_t getterCell,
                      uint32_t setterCell, uint16_t size, const Bytes& tail);
Tag MonOperator(uint16_t op, const std::vector<Tag>& operands);

struct MonitorReply {
  bool bError = false;   // the error tag replaced the reply
  uint16_t error = 0;
  bool bRefused = false;  // the access-error fragment came instead
  Bytes data;             // the entries of tag 1
  std::vector<Tag> tags;
};
// One request of one block; false when nothing came back.
bool MonitorCall(OnlineClient& c, uint16_t service, const std::vector<Tag>& block, MonitorReply* pReply);

}  // namespace talo4client
