#include "OnlineSercosCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "OnlineCodec.h"

namespace talo4client {

namespace {

struct SercosCommand {
  const char* name;
  uint16_t service;
  int min, max;
};
const SercosCommand kCommands[] = {{"base-sercos-read", 32, 4, 4},
                                   {"base-sercos-write", 31, 4, 5},
                                   {"base-sercos-configinfo", 28, 1, 1},
                                   {"base-sercos-scan", 27, 1, 1}};

const SercosCommand* Find(const std::string& name) {
  for (const SercosCommand& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

bool Number(const std::string& s, int64_t min, int64_t max, int64_t* pValue) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(s.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v < min || v > max) return false;
  *pValue = v;
  return true;
}

BaseValue Value(BaseValue::Kind kind, int64_t v) {
  BaseValue b;
  b.kind = kind;
  if (kind == BaseValue::kI32)
    b.i = v;
  else
    b.u = static_cast<uint64_t>(v);
  return b;
}

BaseValue Text(BaseValue::Kind kind, const Bytes& bytes) {
  BaseValue b;
  b.kind = kind;
  b.bytes = bytes;
  return b;
}

// Topological address, IDN and element type: the first three of both.
bool Address(const std::vector<std::string>& args, std::vector<BaseValue>* pValues, std::string* pError) {
  int64_t tadr = 0, type = 0;
  uint32_t idn = 0;
  if (!Number(args[0], 0, 0xFFFF, &tadr)) return *pError = "not a topological address: " + args[0], false;
  if (!ParseSercosIdn(args[1], &idn)) return *pError = "not an IDN: " + args[1], false;
  if (!Number(args[2], INT32_MIN, INT32_MAX, &type)) return *pError = "not an element type: " + args[2], false;
  *pValues = {Value(BaseValue::kU16, tadr), Value(BaseValue::kU32, idn), Value(BaseValue::kI32, type)};
  return true;
}

}  // namespace

bool ParseSercosIdn(const std::string& text, uint32_t* pIdn) {
  int64_t v = 0;
  if (Number(text, 0, 0xFFFFFFFF, &v)) {
    *pIdn = static_cast<uint32_t>(v);
    return true;
  }
  if (text.size() < 5 || (text[0] != 'S' && text[0] != 'P' && text[0] != 's' && text[0] != 'p') || text[1] != '-')
    return false;
  const size_t dash = text.find('-', 2);
  if (dash == std::string::npos) return false;
  int64_t set = 0, number = 0;
  const std::string sSet = text.substr(2, dash - 2), sNumber = text.substr(dash + 1);
  // Decimal only: "S-0-0010" is number 10.
  auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
  if (!digits(sSet) || !digits(sNumber)) return false;
  set = strtoll(sSet.c_str(), nullptr, 10);
  number = sNumber.size() <= 5 ? strtoll(sNumber.c_str(), nullptr, 10) : 99999;
  if (sSet.size() > 1 || set > 7 || number > 4095) return false;
  *pIdn = static_cast<uint32_t>((text[0] == 'P' || text[0] == 'p' ? 0x8000 : 0) | (set << 12) | number);
  return true;
}

bool SercosReadRequest(const std::vector<std::string>& args, std::vector<BaseValue>* pValues, std::string* pError) {
  if (args.size() != 4) return *pError = "TADR IDN TYPE MAX expected", false;
  if (!Address(args, pValues, pError)) return false;
  int64_t max = 0;
  if (!Number(args[3], 0, 0xFFFF, &max)) return *pError = "not a maximum length: " + args[3], false;
  pValues->push_back(Value(BaseValue::kU16, max));
  return true;
}

bool SercosWriteRequest(const std::vector<std::string>& args, std::vector<BaseValue>* pValues, std::string* pError) {
  if (args.size() != 4 && args.size() != 5) return *pError = "TADR IDN TYPE HEX [LENGTH] expected", false;
  if (!Address(args, pValues, pError)) return false;
  Bytes data;
  // "-" stands for no bytes at all.
  if (args[3] != "-" && !ParseHex(args[3], &data)) return *pError = "not hex bytes: " + args[3], false;
  int64_t length = static_cast<int64_t>(data.size());
  if (args.size() == 5 && !Number(args[4], 0, 0xFFFF, &length)) return *pError = "not a length: " + args[4], false;
  if (length > 0xFFFF) return *pError = "more than 65535 bytes", false;
  pValues->push_back(Text(BaseValue::kBytes, data));
  pValues->push_back(Value(BaseValue::kU16, length));
  return true;
}

bool SercosCommandArgs(const std::string& name, int* pMin, int* pMax) {
  const SercosCommand* p = Find(name);
  if (p == nullptr) return false;
  *pMin = p->min;
  *pMax = p->max;
  return true;
}

int RunSercosCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args) {
  const SercosCommand* pCommand = Find(name);
  std::string what = name;
  for (const std::string& a : args) what += " " + a;
  std::vector<BaseValue> values;
  std::string error;
  bool bOk = pCommand != nullptr;
  if (!bOk)
    error = "unknown command";
  else if (pCommand->service == 32)
    bOk = SercosReadRequest(args, &values, &error);
  else if (pCommand->service == 31)
    bOk = SercosWriteRequest(args, &values, &error);
  else
    values = {Text(BaseValue::kString, Bytes(args[0].begin(), args[0].end()))};
  if (!bOk) {
    fprintf(stderr, "talo4-online: %s: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  BaseReply reply;
  if (!BaseRequest(client, pCommand->service, values, &reply, &error)) return -1;
  if (reply.bRefused || reply.bError) {
    printf("%s: %s\n", what.c_str(), FormatBaseError(reply).c_str());
    return 1;
  }
  if (pCommand->service != 32) {
    printf("%s: done\n", what.c_str());
    return 0;
  }
  const std::vector<BaseValue>& v = reply.values;
  if (v.size() != 3 || v[0].kind != BaseValue::kBytes || v[1].kind != BaseValue::kU16 ||
      v[2].kind != BaseValue::kU16) {
    printf("%s: unexpected reply: %s\n", what.c_str(), FormatBaseValues(v).c_str());
    return 1;
  }
  printf("%s: %s (data length %u, second length %u)\n", what.c_str(), Hex(v[0].bytes).c_str(),
         static_cast<unsigned>(v[1].u), static_cast<unsigned>(v[2].u));
  return 0;
}

const char* SercosCommandUsage() {
  return "  base-sercos-read TADR IDN TYPE MAX  an element (TYPE 0-10, 5 the value) of an IDN of the\n"
         "                                     Sercos III slave at topological address TADR, at most\n"
         "                                     MAX bytes; IDN a number, S-0-1040 or P-0-1031\n"
         "  base-sercos-write TADR IDN TYPE HEX [LENGTH]  writes the bytes (- for none) as that\n"
         "                                     element, LENGTH of them (all)\n"
         "  base-sercos-configinfo NAME        the bus's configuration-info file into NAME on the card\n"
         "  base-sercos-scan NAME              scans the bus (in phase 0) and writes the report to NAME\n";
}

}  // namespace talo4client
