#pragma once
// A PCI bus of the test's own in place of the board's configuration
// access: functions placed by hand (bridges and multi-function devices
// included, which the board does not simulate), every access logged, and
// reads or writes that fail on request.

#include <cstdint>
#include <vector>

namespace fakepci {

struct Access {
  bool write;
  int bus, device, function, offset, width;
  uint32_t value;
};

void Reset();
// A function with its header; returns its configuration bytes.
uint8_t* Add(int bus, int device, int function, uint16_t vendorId, uint16_t deviceId, uint8_t headerType);
// Reads of that bus and device (and every later one in scan order) fail.
void FailReadsFrom(int bus, int device);
// Writes at that configuration offset fail.
void FailWritesAt(int offset);
const std::vector<Access>& Log();
void ClearLog();

}  // namespace fakepci
