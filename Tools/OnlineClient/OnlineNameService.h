#pragma once
// The name service and the UDP transport as a programming system speaks
// them: resolve requests (router protocol 3), the identifications that
// answer them (protocol 4), and the network addresses of nodes on a UDP
// network (port index above the host part of the IP address).

#include <cstdint>
#include <string>

#include "OnlineCodec.h"

namespace talo4client {

const uint16_t kUdpBasePort = 1740;
const int kUdpPortIndexes = 4;
const uint8_t kProtocolNsRequest = 3;
const uint8_t kProtocolNsAnswer = 4;
const uint16_t kNsResolveName = 0xC201;
const uint16_t kNsResolveAddress = 0xC202;
const uint16_t kNsIdentification = 0xC280;
const uint16_t kNsVersion = 0x0103;

// Host bits of a network mask (host order); -1 when they are no run of
// low bits.
int HostBits(uint32_t mask);
// The node address words of a node (IP address in host order) on a UDP
// network: its network address, (host bits + 9) / 8 bytes, right-aligned
// in whole words.
Bytes UdpNodeAddress(uint32_t ip, int hostBits, int portIndex);

// Requests: resolve-address (all nodes when broadcast) and resolve-name.
Bytes NsResolveAddressRequest(uint32_t requestId, uint16_t version = kNsVersion);
Bytes NsResolveNameRequest(uint32_t requestId, const std::string& name, uint16_t version = kNsVersion);

// An identification of either form. The first form has no device and
// vendor names, its type name stands in deviceName and its target id in
// targetId; byte 11 of the second form is ownWords.
struct NsAnswer {
  uint16_t version = 0;
  uint32_t requestId = 0;
  bool secondForm = false;
  uint16_t channels = 0;
  uint8_t ownWords = 0;
  Bytes parent;  // address words as bytes
  uint32_t targetType = 0, targetId = 0, targetVersion = 0;
  std::string nodeName, deviceName, vendorName;
};
// An identification answering a request of that version (the form
// follows it); false when it is none or a length runs past its end.
bool DecodeNsAnswer(const Bytes& payload, uint16_t requestVersion, NsAnswer* answer);

}  // namespace talo4client
