#include "OnlineMonitor.h"

#include <cstring>

namespace talo4client {

namespace {
template <class T>
void Put(Bytes* b, T v) {
  const size_t n = b->size();
  b->resize(n + sizeof(T));
  memcpy(b->data() + n, &v, sizeof(T));
}
Bytes Simple(uint16_t area, uint32_t offset, uint16_t size) {
  Bytes b;
  Put(&b, area);
  Put(&b, offset);
  Put(&b, size);
  return b;
}
}  // namespace

Tag MonSession(uint32_t appSession, const Bytes& dataGuid) {
  Bytes b;
  Put(&b, appSession);
  b.insert(b.end(), dataGuid.begin(), dataGuid.end());
  return DataTag(16, b);
}

Tag MonRead(uint16_t area, uint32_t offset, uint16_t size, uint16_t echo) {
  Bytes b = Simple(area, offset, size);
  Put(&b, echo);
  return DataTag(17, b);
}

Tag MonWrite(uint16_t area, uint32_t offset, const Bytes& value) {
  Bytes b = Simple(area, offset, static_cast<uint16_t>(value.size()));
  b.insert(b.end(), value.begin(), value.end());
  return DataTag(17, b);
}

Tag MonForce(uint16_t command, uint16_t area, uint32_t offset, const Bytes& value) {
  Bytes b;
  Put(&b, command);
  Bytes s = Simple(area, offset, static_cast<uint16_t>(value.size()));
  b.insert(b.end(), s.begin(), s.end());
  b.insert(b.end(), value.begin(), value.end());
  return DataTag(17, b);
}

Tag MonArrayElement(const Tag& array, uint32_t elementSize, int32_t lower, int32_t upper, const Tag& index) {
  Bytes header, bounds;
  Put(&header, static_cast<int16_t>(1));
  Put(&header, elementSize);
  Put(&bounds, lower);
  Put(&bounds, upper);
  return Container(132, {array, DataTag(33, header), DataTag(34, bounds), Container(133, {index})});
}

Tag MonConstant(int32_t value) {
  Bytes b;
  Put(&b, static_cast<uint32_t>(4));
  Put(&b, value);
  return DataTag(36, b);
}

Tag MonStaticProperty(uint16_t instanceArea, uint32_t instanceOffset, uint16_t codeArea, uint32_t getterCell,
                      uint32_t setterCell, uint16_t size, const Bytes& tail) {
  Bytes b;
  Put(&b, static_cast<uint16_t>(0));
  Put(&b, instanceArea);
  Put(&b, codeArea);
  Put(&b, static_cast<uint16_t>(0));
  Put(&b, instanceOffset);
  Put(&b, getterCell);
  Put(&b, setterCell);
  Put(&b, size);
  b.insert(b.end(), tail.begin(), tail.end());
  return DataTag(32, b);
}

Tag MonOperator(uint16_t op, const std::vector<Tag>& operands) {
  Bytes b;
  Put(&b, op);
  std::vector<Tag> tags{DataTag(35, b)};
  tags.insert(tags.end(), operands.begin(), operands.end());
  return Container(134, tags);
}

bool MonitorCall(OnlineClient& c, uint16_t service, const std::vector<Tag>& block, MonitorReply* pReply) {
  *pReply = MonitorReply{};
  Bytes reply;
  if (!c.Call(kGroupMonitoring, service, EncodeTags({Container(129, block)}), &reply) ||
      !DecodeTags(reply, &pReply->tags))
    return false;
  for (const Tag& t : pReply->tags) {
    if (t.id == 0xFF7F && t.data.size() >= 2) {
      pReply->bError = true;
      pReply->error = static_cast<uint16_t>(t.data[0] | (t.data[1] << 8));
    } else if (t.id == 1) {
      pReply->data = t.data;
    } else {
      pReply->bRefused = true;
    }
  }
  return true;
}

}  // namespace talo4client
