#pragma once
// Symbolic variable access (service group 9) as the programming system
// speaks it: the symbol configurations, browsing, variable lists made by
// name, read and written by their handles, and deleted.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

const uint32_t kGroupVarAccess = 9;
enum : uint16_t {
  kVarCreateList = 1,
  kVarDeleteLists = 2,
  kVarRead = 3,
  kVarWrite = 4,
  kVarConfigs = 7,
  kVarBrowse = 8,
  kVarAddresses = 10,
};

// What came back besides the service's own tags: the access error of a
// refused request, or the service server's error tag.
struct VarReply {
  bool bRefused = false;
  AccessError error;
  bool bServiceError = false;
  uint16_t serviceError = 0;
  uint16_t status = 0xFFFF;  // the last status tag 0x14, when one came
  std::vector<Tag> tags;
  bool Answered() const { return !bRefused && !bServiceError; }
};

struct VarConfig {
  std::string name;
  uint32_t handle = 0;
  Bytes dataGuid;
  uint32_t changed = 0;  // the configurations' change time stamp
};

struct VarNode {
  std::string name;
  bool bVariable = false;
  uint32_t typeClass = 0, rights = 0, size = 0;
};

// A variable of a new list: its handle, type class and size, or the
// result that refused it.
struct VarEntry {
  uint16_t result = 0;
  uint32_t typeClass = 0, size = 0, handle = 0;
};

// One variable of a read: its value (with the read state), or the result
// that came instead.
struct VarValue {
  bool bValue = false;
  uint32_t state = 0;
  Bytes value;  // the value and its fill to 4
  uint16_t result = 0;
};

// Each runs one request; false when the controller did not answer
// (client.Error() tells why).
bool VarListConfigs(OnlineClient& c, VarReply* r, std::vector<VarConfig>* pConfigs);
bool VarBrowseNode(OnlineClient& c, const std::string& node, VarReply* r, std::vector<VarNode>* pNodes);
bool VarMakeList(OnlineClient& c, const std::vector<std::string>& names, uint32_t flags, VarReply* r,
                 uint32_t* pList, std::vector<VarEntry>* pEntries);
bool VarReadList(OnlineClient& c, uint32_t list, VarReply* r, std::vector<VarValue>* pValues);
// Writes each value to the variable of its handle; the results in order.
bool VarWriteValues(OnlineClient& c, const std::vector<std::pair<uint32_t, Bytes>>& values, VarReply* r,
                    std::vector<uint16_t>* pResults);
bool VarDeleteList(OnlineClient& c, uint32_t list, VarReply* r);
// The direct addresses (%IW3, %QX2.5, ...) of variables by name; a name
// without one fails the whole request (r->status 16, no texts).
bool VarAddressTexts(OnlineClient& c, const std::vector<std::string>& names, VarReply* r,
                     std::vector<std::string>* pTexts);

}  // namespace talo4client
