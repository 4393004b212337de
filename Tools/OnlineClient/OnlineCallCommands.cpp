#include "OnlineCallCommands.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace talo4client {

namespace {

constexpr uint16_t kExternCall = 20;

BaseValue Int32(int64_t l) {
  BaseValue v;
  v.kind = BaseValue::kI32;
  v.i = l;
  return v;
}
BaseValue Blob(const Bytes& b) {
  BaseValue v;
  v.kind = BaseValue::kBytes;
  v.bytes = b;
  return v;
}

BaseValue Descriptor(int32_t code, int32_t length, const Bytes& data) {
  BaseValue rec;
  rec.kind = BaseValue::kStruct;
  rec.items = {Int32(code), Int32(length), Blob(data)};
  return rec;
}

bool ParseDescriptor(const std::string& w, BaseValue* pDesc, std::string* pError) {
  const size_t colon = w.find(':');
  const std::string kind = w.substr(0, colon), text = colon == std::string::npos ? "" : w.substr(colon + 1);
  long long v = 0;
  if (w == "ret") {
    *pDesc = Descriptor(3, 4, {});
  } else if (w == "noret") {
    *pDesc = Descriptor(0, 0, {});
  } else if (kind == "v" && ParseBaseNumber(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(), &v)) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    *pDesc = Descriptor(1, 0, b);
  } else if (kind == "in" && text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    Bytes b(text.begin() + 1, text.end() - 1);
    b.push_back(0);
    *pDesc = Descriptor(2, 0, b);
  } else if (Bytes b; kind == "in" && ParseHex(text, &b)) {
    *pDesc = Descriptor(2, 0, b);
  } else if ((kind == "out" || kind == "vout") && ParseBaseNumber(text, 0, std::numeric_limits<int32_t>::max(), &v)) {
    *pDesc = Descriptor(kind == "out" ? 4 : 3, static_cast<int32_t>(v), {});
  } else {
    *pError = "not ret, noret, v:NUMBER, in:HEX, in:\"text\", out:LENGTH or vout:LENGTH: " + w;
    return false;
  }
  return true;
}

}  // namespace

bool ParseCallRequest(const std::string& priority, const std::string& name, const std::vector<std::string>& descs,
                      std::vector<BaseValue>* pValues, std::string* pError) {
  long long p = 0;
  if (!ParseBaseNumber(priority, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &p)) {
    *pError = "not a priority: " + priority;
    return false;
  }
  BaseValue list;
  list.kind = BaseValue::kList;
  for (const std::string& w : descs) {
    BaseValue d;
    if (!ParseDescriptor(w, &d, pError)) return false;
    list.items.push_back(d);
  }
  BaseValue text;
  text.kind = BaseValue::kString;
  text.bytes.assign(name.begin(), name.end());
  *pValues = {Int32(p), text, list};
  return true;
}

bool FormatCallReply(const std::vector<BaseValue>& values, std::string* pText) {
  if (values.size() != 1 || values[0].kind != BaseValue::kList) return false;
  std::string s = std::to_string(values[0].items.size()) + " entries\n";
  for (const BaseValue& e : values[0].items) {
    if (e.kind != BaseValue::kStruct || e.items.size() != 3 || e.items[0].kind != BaseValue::kI32 ||
        e.items[1].kind != BaseValue::kI32 || e.items[2].kind != BaseValue::kBytes)
      return false;
    s += "  code " + std::to_string(e.items[0].i) + " length " + std::to_string(e.items[1].i) + ":" +
         (e.items[2].bytes.empty() ? "" : " " + Hex(e.items[2].bytes)) + "\n";
  }
  *pText = s;
  return true;
}

bool CallCommandArgs(const std::string& name, int* pMin, int* pMax) {
  if (name != "base-call") return false;
  *pMin = 2;
  *pMax = -1;
  return true;
}

int RunCallCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args) {
  std::string what = name;
  for (const std::string& a : args) what += " " + a;
  std::vector<BaseValue> values;
  std::string error;
  if (!ParseCallRequest(args[0], args[1], std::vector<std::string>(args.begin() + 2, args.end()), &values, &error)) {
    fprintf(stderr, "talo4-online: %s: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  BaseReply reply;
  if (!BaseRequest(client, kExternCall, values, &reply, &error)) return -1;
  if (reply.bRefused || reply.bError) {
    printf("%s: %s\n", what.c_str(), FormatBaseError(reply).c_str());
    return 1;
  }
  std::string text;
  if (!FormatCallReply(reply.values, &text)) {
    printf("%s: unexpected reply: %s\n", what.c_str(), FormatBaseValues(reply.values).c_str());
    return 1;
  }
  printf("%s: %s", what.c_str(), text.c_str());
  return 0;
}

const char* CallCommandUsage() {
  return "  base-call PRIORITY NAME [DESC...]  calls a function the controller's settings list, at PRIORITY\n"
         "                                     (100 to 255, -1 the serving task's own); DESC: ret noret\n"
         "                                     v:NUMBER in:HEX in:\"text\" out:LENGTH vout:LENGTH, the first\n"
         "                                     for the result\n";
}

}  // namespace talo4client
