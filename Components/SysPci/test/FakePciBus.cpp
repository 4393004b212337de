/*
 * Stands in for the board's configuration access by defining the pciConfigIn and pciConfigOut
 * functions over an in-memory map of 256-byte register blocks. They all funnel into one read and
 * one write routine, which log the access first and then apply the requested failures. The state
 * is global, so a test calls Reset before it places its functions.
 */
#include "FakePciBus.h"

#include <cstring>
#include <map>
#include <tuple>

#include "pciConfigLib.h"

namespace fakepci {
namespace {

// Keyed by bus, device and function. A map does not move its elements, so a pointer returned by
// Add stays good while other functions are added.
std::map<std::tuple<int, int, int>, std::vector<uint8_t>> s_functions;
std::vector<Access> s_log;
// Position in scan order, so bus 2, device 0 is 64; -1 means that no read fails.
int s_failFrom = -1;  // bus * 32 + device
int s_failWriteAt = -1;

uint32_t Read(int bus, int device, int function, int offset, int width, int* pStatus) {
  s_log.push_back({false, bus, device, function, offset, width, 0});
  *pStatus = 0;
  // Logged above before failing, so a test can see which read ended a scan.
  if (s_failFrom >= 0 && bus * 32 + device >= s_failFrom) {
    *pStatus = -1;
    return 0xFFFFFFFFu;
  }
  auto it = s_functions.find({bus, device, function});
  // An absent function reads as all ones with status 0, as an empty slot does; it is not an error.
  if (it == s_functions.end() || offset < 0 || offset + width > 256) return 0xFFFFFFFFu;
  uint32_t v = 0;
  // Lowest offset is the lowest byte: 34 12 reads as 0x1234.
  for (int i = 0; i < width; i++) v |= static_cast<uint32_t>(it->second[offset + i]) << (8 * i);
  return v;
}

int Write(int bus, int device, int function, int offset, int width, uint32_t value) {
  s_log.push_back({true, bus, device, function, offset, width, value});
  // Matched by the starting offset alone, on whatever function is addressed.
  if (offset == s_failWriteAt) return -1;
  auto it = s_functions.find({bus, device, function});
  // Writes to an absent function are dropped but succeed.
  if (it == s_functions.end() || offset < 0 || offset + width > 256) return 0;
  for (int i = 0; i < width; i++) it->second[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  return 0;
}

}  // namespace

void Reset() {
  s_functions.clear();
  s_log.clear();
  s_failFrom = -1;
  s_failWriteAt = -1;
}

uint8_t* Add(int bus, int device, int function, uint16_t vendorId, uint16_t deviceId, uint8_t headerType) {
  std::vector<uint8_t>& c = s_functions[{bus, device, function}];
  // Adding a function again wipes its earlier registers.
  c.assign(256, 0);
  c[0] = vendorId & 0xFF;
  c[1] = vendorId >> 8;
  c[2] = deviceId & 0xFF;
  c[3] = deviceId >> 8;
  c[0x0E] = headerType;
  return c.data();
}

void FailReadsFrom(int bus, int device) { s_failFrom = bus * 32 + device; }
void FailWritesAt(int offset) { s_failWriteAt = offset; }
const std::vector<Access>& Log() { return s_log; }
void ClearLog() { s_log.clear(); }

}  // namespace fakepci

extern "C" {

int pciConfigInByte(int busNo, int deviceNo, int funcNo, int offset, uint8_t* pData) {
  int st;
  *pData = static_cast<uint8_t>(fakepci::Read(busNo, deviceNo, funcNo, offset, 1, &st));
  return st;
}

int pciConfigInWord(int busNo, int deviceNo, int funcNo, int offset, uint16_t* pData) {
  int st;
  *pData = static_cast<uint16_t>(fakepci::Read(busNo, deviceNo, funcNo, offset, 2, &st));
  return st;
}

int pciConfigInLong(int busNo, int deviceNo, int funcNo, int offset, uint32_t* pData) {
  int st;
  *pData = fakepci::Read(busNo, deviceNo, funcNo, offset, 4, &st);
  return st;
}

int pciConfigOutByte(int busNo, int deviceNo, int funcNo, int offset, uint8_t data) {
  return fakepci::Write(busNo, deviceNo, funcNo, offset, 1, data);
}

int pciConfigOutWord(int busNo, int deviceNo, int funcNo, int offset, uint16_t data) {
  return fakepci::Write(busNo, deviceNo, funcNo, offset, 2, data);
}

int pciConfigOutLong(int busNo, int deviceNo, int funcNo, int offset, uint32_t data) {
  return fakepci::Write(busNo, deviceNo, funcNo, offset, 4, data);
}

}  // extern "C"
