#include "OnlineDriveCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace talo4client {

namespace {

struct DriveCommand {
  const char* name;
  int min, max;
};
const DriveCommand kCommands[] = {
    {"base-drive-info", 2, 2}, {"base-raw-read", 6, 7}, {"base-raw-write", 7, 7}, {"base-kv", 0, -1}};

// The largest file a raw write takes.
constexpr std::streamsize kMaxFileBytes = 16 << 20;

BaseValue Value(BaseValue::Kind k, int64_t i, uint64_t u = 0) {
  BaseValue v;
  v.kind = k;
  v.i = i;
  v.u = u;
  return v;
}
BaseValue Bytes_(BaseValue::Kind k, const Bytes& b) {
  BaseValue v;
  v.kind = k;
  v.bytes = b;
  return v;
}

uint32_t Le32(const Bytes& b) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | b[static_cast<size_t>(i)];
  return u;
}

}  // namespace

bool ParseKeyValues(const std::vector<std::string>& words, std::vector<BaseValue>* pValues, std::string* pError) {
  BaseValue list;
  list.kind = BaseValue::kList;
  for (const std::string& w : words) {
    const size_t a = w.find(':');
    const size_t b = a == std::string::npos ? a : w.find(':', a + 1);
    if (b == std::string::npos) {
      *pError = "not KEY:TYPE:VALUE: " + w;
      return false;
    }
    const std::string key = w.substr(0, a), type = w.substr(a + 1, b - a - 1), text = w.substr(b + 1);
    Bytes value;
    if (type == "INT32" || type == "UINT32") {
      long long v = 0;
      if (!ParseBaseNumber(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(), &v)) {
        *pError = "not a 32-bit number: " + w;
        return false;
      }
      for (int i = 0; i < 4; ++i) value.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    } else {
      value.assign(text.begin(), text.end());
    }
    BaseValue rec;
    rec.kind = BaseValue::kStruct;
    rec.items = {Bytes_(BaseValue::kString, Bytes(key.begin(), key.end())), Bytes_(BaseValue::kBytes, value),
                 Bytes_(BaseValue::kString, Bytes(type.begin(), type.end()))};
    list.items.push_back(rec);
  }
  *pValues = {list};
  return true;
}

bool KeyValueRecords(const std::vector<BaseValue>& values, std::vector<KeyValue>* pRecords) {
  if (values.size() != 1 || values[0].kind != BaseValue::kList) return false;
  for (const BaseValue& r : values[0].items) {
    if (r.kind != BaseValue::kStruct || r.items.size() != 3 || r.items[0].kind != BaseValue::kString ||
        r.items[1].kind != BaseValue::kBytes || r.items[2].kind != BaseValue::kString)
      return false;
    auto text = [](const Bytes& b) {
      std::string s(b.begin(), b.end());
      return s.substr(0, s.find('\0'));
    };
    pRecords->push_back({text(r.items[0].bytes), r.items[1].bytes, text(r.items[2].bytes)});
  }
  return true;
}

std::string FormatKeyValue(const KeyValue& kv) {
  std::string s = kv.key + " " + kv.type + " " + Hex(kv.value);
  if ((kv.type == "UINT32" || kv.type == "INT32") && kv.value.size() == 4) {
    const uint32_t u = Le32(kv.value);
    s += " (" + (kv.type == "INT32" ? std::to_string(static_cast<int32_t>(u)) : std::to_string(u)) + ")";
  } else if (kv.type == "STRING") {
    std::string t(kv.value.begin(), kv.value.end());
    t = t.substr(0, t.find('\0'));
    bool printable = true;
    for (unsigned char c : t) printable = printable && c >= 0x20 && c < 0x7F;
    if (printable) s += " \"" + t + "\"";
  }
  return s;
}

bool DriveCommandArgs(const std::string& name, int* pMin, int* pMax) {
  for (const DriveCommand& c : kCommands)
    if (name == c.name) {
      *pMin = c.min;
      *pMax = c.max;
      return true;
    }
  return false;
}

int RunDriveCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args) {
  std::string what = name, error;
  for (const std::string& a : args) what += " " + a;
  auto bad = [&](const std::string& why) {
    fprintf(stderr, "talo4-online: %s: %s\n", name.c_str(), why.c_str());
    return 1;
  };
  std::vector<BaseValue> values;
  uint16_t service = 0;
  long long n[6] = {};
  if (name == "base-drive-info" || name == "base-raw-read" || name == "base-raw-write") {
    const char* const kWhat[] = {"controller", "drive", "cylinder", "head", "sector", "count"};
    const size_t fields = name == "base-drive-info" ? 2 : 6;
    for (size_t i = 0; i < fields; ++i) {
      const bool bSigned = i < 2;
      if (!ParseBaseNumber(args[i], bSigned ? std::numeric_limits<int32_t>::min() : 0,
                  bSigned ? std::numeric_limits<int32_t>::max() : std::numeric_limits<uint32_t>::max(), &n[i]))
        return bad(std::string("not a ") + kWhat[i] + ": " + args[i]);
      values.push_back(bSigned ? Value(BaseValue::kI32, n[i]) : Value(BaseValue::kU32, 0, static_cast<uint64_t>(n[i])));
    }
    service = name == "base-drive-info" ? 23 : name == "base-raw-read" ? 18 : 19;
  } else if (name == "base-kv") {
    if (!ParseKeyValues(args, &values, &error)) return bad(error);
    service = 21;
  } else {
    return bad("unknown command");
  }
  if (name == "base-raw-write") {
    Bytes data;
    const std::string& src = args[6];
    if (!src.empty() && src[0] == '@') {
      std::ifstream f(src.substr(1), std::ios::binary);
      if (!f) return bad("cannot read " + src.substr(1));
      data.resize(static_cast<size_t>(kMaxFileBytes) + 1);
      f.read(reinterpret_cast<char*>(data.data()), kMaxFileBytes + 1);
      data.resize(static_cast<size_t>(f.gcount()));
      if (data.size() > static_cast<size_t>(kMaxFileBytes)) return bad(src.substr(1) + " larger than 16 MiB");
    } else if (!ParseHex(src, &data)) {
      return bad("not hex bytes or @FILE: " + src);
    }
    values.push_back(Bytes_(BaseValue::kBytes, data));
  }

  BaseReply reply;
  if (!BaseRequest(client, service, values, &reply, &error)) return -1;
  if (reply.bRefused || reply.bError) {
    printf("%s: %s\n", what.c_str(), FormatBaseError(reply).c_str());
    return 1;
  }
  auto unexpected = [&] {
    printf("%s: unexpected reply: %s\n", what.c_str(), FormatBaseValues(reply.values).c_str());
    return 1;
  };
  if (name == "base-raw-read") {
    if (reply.values.size() != 2 || reply.values[1].kind != BaseValue::kBytes) return unexpected();
    const Bytes& b = reply.values[1].bytes;
    if (args.size() == 7) {
      std::ofstream f(args[6], std::ios::binary | std::ios::trunc);
      if (!f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size())))
        return bad("cannot write " + args[6]);
      printf("%s: %zu bytes\n", what.c_str(), b.size());
    } else {
      printf("%s: %s\n", what.c_str(), Hex(b).c_str());
    }
    return 0;
  }
  if (name == "base-raw-write") {
    if (reply.values.size() != 1) return unexpected();
    printf("%s: done\n", what.c_str());
    return 0;
  }
  std::vector<KeyValue> recs;
  if (!KeyValueRecords(reply.values, &recs)) return unexpected();
  printf("%s: %zu records\n", what.c_str(), recs.size());
  for (const KeyValue& kv : recs) printf("  %s\n", FormatKeyValue(kv).c_str());
  return 0;
}

const char* DriveCommandUsage() {
  return "  base-drive-info CTRL DRIVE         an ATA drive's geometry and serial number\n"
         "  base-raw-read CTRL DRIVE CYL HEAD SEC COUNT [FILE]   raw sectors, as hex or into FILE\n"
         "  base-raw-write CTRL DRIVE CYL HEAD SEC COUNT HEX|@FILE   writes raw sectors\n"
         "  base-kv KEY:TYPE:VALUE...          the key/value service (VALUE an i32 number for INT32\n"
         "                                     and UINT32, else text)\n";
}

}  // namespace talo4client
